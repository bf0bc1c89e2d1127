/*
 * Turns the raw bytes of a BER element into a tree of BerNode objects. SetRaw must come first: it
 * empties the node and copies the bytes, and Parse then reads the header, copies the content and,
 * for a constructed tag, creates a child for each inner element and parses it in turn. A node owns
 * its raw bytes, its content copy and its children, so deleting the root frees the tree except for
 * children taken out with DetachChild.
 */
#include "BerNode.h"

#include <cstring>
#include <new>

namespace {
// Reads the length field at raw[1]: the number of length bytes, or 0 when
// the field is malformed (indefinite, over four bytes, or cut off).
int ReadLength(const BYTE* raw, int rawLength, BerLength& out)
{
    out = BerLength{};
    if (rawLength < 2)
        return 0;
    BYTE first = raw[1];
    out.bytes[0] = first;
    if (first < 0x80) {
        out.byteCount = 1;
        out.value = first;
        return 1;
    }
    // In the long form the low bits count the length bytes that follow. Example: 82 01 2C has two
    // of them, giving value 300 and byteCount 3. 80, the indefinite form, gives 0 and is refused.
    int extra = first - 0x80;
    if (extra < 1 || extra > 4 || rawLength - 2 < extra)
        return 0;
    DWORD value = 0;
    for (int i = 0; i < extra; ++i) {
        out.bytes[1 + i] = raw[2 + i];
        value = (value << 8) | raw[2 + i];
    }
    out.byteCount = 1 + extra;
    out.value = value;
    return out.byteCount;
}
} // namespace

BerNode::BerNode()
    : m_tag(0), m_length{}, m_content(nullptr), m_contentLength(0), m_raw(nullptr), m_rawLength(0), m_children(10)
{
}

BerNode::~BerNode()
{
    FreeChildren();
    delete[] m_content;
    delete[] m_raw;
}

void BerNode::FreeChildren()
{
    // The list holds plain pointers, so the children are deleted before RemoveAll drops the
    // entries.
    for (CNodeList::Node* n = m_children.GetHead(); n; n = n->next)
        delete static_cast<BerNode*>(n->data);
    m_children.RemoveAll();
}

bool BerNode::SetRaw(const BYTE* bytes, int length)
{
    // The old buffers are freed before the copy, so bytes must not point into this node's own
    // data. Null or an empty length just leaves the node empty and counts as success.
    FreeChildren();
    delete[] m_content;
    m_content = nullptr;
    m_contentLength = 0;
    delete[] m_raw;
    m_raw = nullptr;
    m_rawLength = 0;
    m_tag = 0;
    m_length = BerLength{};
    if (!bytes || length <= 0)
        return true;
    m_raw = new (std::nothrow) BYTE[static_cast<size_t>(length)];
    if (!m_raw)
        return false;
    std::memcpy(m_raw, bytes, static_cast<size_t>(length));
    m_rawLength = length;
    return true;
}

int BerNode::Parse(int depth)
{
    // Parse may be repeated on the same raw bytes. After a failure, children already added stay in
    // the list until the next Parse, SetRaw or the destructor frees them.
    FreeChildren();
    delete[] m_content;
    m_content = nullptr;
    m_contentLength = 0;
    if (!m_raw || m_rawLength < 2)
        return 0;
    if (depth > MaxDepth)
        return -1;
    m_tag = m_raw[0];
    if (!ReadLength(m_raw, m_rawLength, m_length))
        return -1;
    const int header = 1 + m_length.byteCount;
    // The content must lie inside the bytes we have (64-bit sum: the value
    // may be as large as 0xFFFFFFFF).
    const long long end = static_cast<long long>(header) + m_length.value;
    if (end > m_rawLength)
        return -1;
    const int contentLength = static_cast<int>(m_length.value);
    if (contentLength > 0) {
        m_content = new (std::nothrow) BYTE[static_cast<size_t>(contentLength)];
        if (!m_content)
            return -1;
        std::memcpy(m_content, m_raw + header, static_cast<size_t>(contentLength));
        m_contentLength = contentLength;
    }

    if (IsConstructed()) {
        // Children are read up to the end of the content, not of the raw bytes, so trailing bytes
        // never become children. Example: 30 06 02 01 05 02 01 07 has children at offsets 2 and 5,
        // and the loop ends at 8.
        int offset = header;
        const int contentEnd = static_cast<int>(end);
        while (offset < contentEnd) {
            BerLength childLength;
            if (!ReadLength(m_raw + offset, contentEnd - offset, childLength))
                return -1;
            const long long childSize = 1LL + childLength.byteCount + childLength.value;
            if (childSize > contentEnd - offset)
                return -1;
            BerNode* child = new (std::nothrow) BerNode;
            if (!child)
                return -1;
            if (!child->SetRaw(m_raw + offset, static_cast<int>(childSize)) || !m_children.AddTail(child)) {
                // A child that did not get into the list has no other owner. Once added it belongs
                // to the list, so the failure below must not delete it.
                delete child;
                return -1;
            }
            if (child->Parse(depth + 1) < 0)
                return -1;
            offset += static_cast<int>(childSize);
        }
    }
    return static_cast<int>(end);
}

BerNode* BerNode::GetChild(int index) const
{
    if (index < 0)
        return nullptr;
    CNodeList::Node* n = m_children.GetHead();
    for (int i = 0; n && i < index; ++i)
        n = n->next;
    return n ? static_cast<BerNode*>(n->data) : nullptr;
}

BerNode* BerNode::GetLastChild() const
{
    CNodeList::Node* n = m_children.GetTail();
    return n ? static_cast<BerNode*>(n->data) : nullptr;
}

BerNode* BerNode::DetachChild(int index)
{
    BerNode* wanted = GetChild(index);
    if (!wanted)
        return nullptr;
    // The list has no removal of a middle node: rebuild it without the child.
    const int count = m_children.GetCount();
    // The array is allocated before the list is touched, so running out of memory returns null
    // with the tree unchanged.
    BerNode** keep = new (std::nothrow) BerNode*[static_cast<size_t>(count)];
    if (!keep)
        return nullptr;
    int kept = 0;
    for (CNodeList::Node* n = m_children.GetHead(); n; n = n->next)
        if (n->data != wanted)
            keep[kept++] = static_cast<BerNode*>(n->data);
    m_children.RemoveAll();
    for (int i = 0; i < kept; ++i)
        m_children.AddTail(keep[i]);
    delete[] keep;
    return wanted;
}
