// One BER element (tag, length field, content) taken from a reply that came
// over the network, with its children when it is constructed. Parsing
// checks every length against the bytes it has: a truncated or hostile
// element is refused, never read beyond.
#pragma once

#include "NodeList.h"

#include <windows.h>

struct BerLength {
    int byteCount;   // length bytes as read: 1 short form, 1 + n long form
    BYTE bytes[5];   // the first length byte and up to four more
    DWORD value;
};

class BerNode {
public:
    // Deepest nesting accepted; deeper elements are refused.
    enum { MaxDepth = 32 };

    BerNode();
    ~BerNode();
    BerNode(const BerNode&) = delete;
    BerNode& operator=(const BerNode&) = delete;

    // Keeps a copy of the element's raw bytes (tag, length field, content
    // and, for the outermost element, anything after it). False when no
    // memory could be had.
    bool SetRaw(const BYTE* bytes, int length);
    // Reads the raw bytes: the element's own length (header and content)
    // on success, -1 for a malformed element, 0 for fewer than 2 bytes.
    int Parse(int depth = 0);

    BYTE GetTag() const { return m_tag; }
    const BerLength& GetLengthField() const { return m_length; }
    const BYTE* GetContent() const { return m_content; }
    int GetContentLength() const { return m_contentLength; }
    const BYTE* GetRaw() const { return m_raw; }
    int GetRawLength() const { return m_rawLength; }
    bool IsConstructed() const { return IsConstructedTag(m_tag); }
    static bool IsConstructedTag(BYTE tag) { return tag == 0x30 || (tag & 0xA0) == 0xA0; }

    int GetChildCount() const { return m_children.GetCount(); }
    BerNode* GetChild(int index) const;
    BerNode* GetLastChild() const;
    // Takes a child out of the tree; the caller owns it then.
    BerNode* DetachChild(int index);

private:
    void FreeChildren();

    BYTE m_tag;
    BerLength m_length;
    BYTE* m_content;
    int m_contentLength;
    BYTE* m_raw;
    int m_rawLength;
    CNodeList m_children;
};
