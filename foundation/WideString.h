// CWideString: the reference-counted UTF-16 string of the engine and the
// tray program. One pointer to NUL-terminated text; a WideStringHeader
// (reference count, length, capacity) sits just before the characters.
// Copies share one block until one of them is changed (copy before write).
#pragma once

#include <windows.h>
#include <cstdarg>
#include <cstdint>

struct WideStringHeader {
    LONG refCount;   // -1 marks the shared empty instance
    int32_t length;  // characters, terminator not counted
    int32_t capacity; // characters, terminator not counted
};
static_assert(sizeof(WideStringHeader) == 12, "WideStringHeader is three 32-bit fields");

class CWideString {
public:
    CWideString();
    CWideString(const CWideString& other);
    CWideString(CWideString&& other) noexcept;
    // A non-null pointer whose upper bits are 0 is a string-resource id.
    CWideString(const wchar_t* text);
    CWideString(const char* ansi);
    CWideString(wchar_t ch, int count);
    ~CWideString();

    CWideString& operator=(const CWideString& other);
    CWideString& operator=(CWideString&& other) noexcept;
    CWideString& operator=(const wchar_t* text);
    CWideString& operator=(const char* ansi);
    CWideString& operator=(const unsigned char* ansi);
    CWideString& operator=(wchar_t ch);
    void Clear();

    CWideString& operator+=(const CWideString& other);
    CWideString& operator+=(const wchar_t* text);
    CWideString& operator+=(wchar_t ch);
    CWideString& operator+=(char ch);

    int GetLength() const;
    bool IsEmpty() const;
    wchar_t CharAt(int index) const;
    wchar_t operator[](int index) const { return CharAt(index); }
    int Compare(const wchar_t* text) const;
    int CompareIgnoreCase(const wchar_t* text) const;
    int FindChar(wchar_t ch) const;
    int FindLastChar(wchar_t ch) const;
    int FindText(const wchar_t* text) const;
    int FindTextFrom(const wchar_t* text, int start) const;
    CWideString SubString(int index, int count) const;
    CWideString SubStringFrom(int index) const;
    CWideString HeadPart(int count) const;
    CWideString TailPart(int count) const;

    void SetCharAt(int index, wchar_t ch);
    void ToUpper();
    void StripTrailingSpace();
    void StripLeadingSpace();
    wchar_t* OpenBuffer(int minChars);
    void CloseBuffer(int newLength = -1);
    wchar_t* OpenBufferSetLength(int length);

    // printf-style formatting with the Windows meanings: in the wide format
    // "%s" is a wide text, "%S" / "%hs" a narrow one.
    void Printf(const wchar_t* format, ...);
    void VPrintf(const wchar_t* format, va_list args);
    void PrintfResource(UINT formatId, ...);
    bool LoadFromResource(UINT id, HINSTANCE module = nullptr);

    BOOL ShowInDlgItem(HWND dialog, int itemId) const;
    BOOL ShowInWindow(HWND window) const;

    const wchar_t* GetText() const { return m_text; }
    operator const wchar_t*() const { return m_text; }

    // Whether this string points at the shared empty instance (for tests).
    bool IsSharedEmpty() const;

private:
    WideStringHeader* Header() const;
    void AssignText(const wchar_t* text, int length);
    void MakePrivate();
    void ReleaseBlock();
    void AllocBlock(int capacity);

    wchar_t* m_text;
};

CWideString ConcatWideStrings(const CWideString& a, const CWideString& b);
CWideString ConcatWideStringText(const CWideString& a, const wchar_t* b);
CWideString ConcatWideStringText(const wchar_t* a, const CWideString& b);
inline CWideString operator+(const CWideString& a, const CWideString& b) { return ConcatWideStrings(a, b); }
inline CWideString operator+(const CWideString& a, const wchar_t* b) { return ConcatWideStringText(a, b); }
inline CWideString operator+(const wchar_t* a, const CWideString& b) { return ConcatWideStringText(a, b); }

bool WideStringEquals(const CWideString& a, const CWideString& b);
bool WideStringEqualsText(const CWideString& a, const wchar_t* b);
bool WideStringEqualsText(const wchar_t* a, const CWideString& b);
bool WideStringDiffers(const CWideString& a, const CWideString& b);
bool WideStringDiffersText(const CWideString& a, const wchar_t* b);
bool WideStringDiffersText(const wchar_t* a, const CWideString& b);
inline bool operator==(const CWideString& a, const CWideString& b) { return WideStringEquals(a, b); }
inline bool operator==(const CWideString& a, const wchar_t* b) { return WideStringEqualsText(a, b); }
inline bool operator==(const wchar_t* a, const CWideString& b) { return WideStringEqualsText(a, b); }
inline bool operator!=(const CWideString& a, const CWideString& b) { return WideStringDiffers(a, b); }
inline bool operator!=(const CWideString& a, const wchar_t* b) { return WideStringDiffersText(a, b); }
inline bool operator!=(const wchar_t* a, const CWideString& b) { return WideStringDiffersText(a, b); }

// The process-wide default module for string resources (the model's
// resource module); 0 until set.
void SetStringResourceModule(HINSTANCE module);
HINSTANCE GetStringResourceModule();

// Plain-text helpers.
int GetTextLength(const wchar_t* text);
// Convert with the ANSI code page. Always terminate within outSize; return
// the units written including the terminator, the needed size when out is
// null, 0 when a non-null out has size 0.
int WideToAnsi(char* out, const wchar_t* text, int outSize);
int AnsiToWide(wchar_t* out, const char* text, int outSize);
