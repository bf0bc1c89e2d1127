// CWideString: reference-counted UTF-16 text with a shared empty instance.
#include "WideString.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace {

// The shared empty instance. It lives in read-only data: nothing may ever
// write it, and any attempt faults at once instead of corrupting every
// empty string of the module.
struct SharedEmptyBlock {
    WideStringHeader header;
    wchar_t text[2];
};
// A reference count of -1 marks this block as shared and uncounted; length and capacity are 0, so
// reads see an ordinary empty text.
const SharedEmptyBlock g_sharedEmpty = { { -1, 0, 0 }, { 0, 0 } };
// Header() finds the header by stepping back from the text, so padding between the two would make
// it read the wrong bytes.
static_assert(offsetof(SharedEmptyBlock, text) == sizeof(WideStringHeader),
              "the text follows the header directly");

wchar_t* SharedEmptyText()
{
    // The const is cast away only so that m_text can have one type. Code that writes through
    // m_text must rule this block out first, by its count or its length.
    return const_cast<wchar_t*>(g_sharedEmpty.text);
}

// Largest capacity a block may have; keeps the byte size within 32 bits.
const int kMaxCapacity = 0x3FFFFFF0;

// Callers go on to use the new block without a test, so this must not return. ExitProcess stands
// behind FatalAppExitW to make sure of that.
[[noreturn]] void OutOfMemory()
{
    FatalAppExitW(0, L"Out of memory: a text buffer could not be allocated.");
    ExitProcess(ERROR_NOT_ENOUGH_MEMORY);
}

HINSTANCE volatile g_stringModule = nullptr;

int SafeLength(const wchar_t* text)
{
    return text ? static_cast<int>(wcslen(text)) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Block management

WideStringHeader* CWideString::Header() const
{
    // m_text points at the characters, not at the start of the heap block; the header lies
    // directly in front of them. Any address given to HeapFree must therefore be this one.
    return reinterpret_cast<WideStringHeader*>(m_text) - 1;
}

bool CWideString::IsSharedEmpty() const
{
    return Header()->refCount < 0;
}

// Points the string at a new private block of the given capacity, with
// length = capacity and the terminator there. The old block is not released.
void CWideString::AllocBlock(int capacity)
{
    // Checked before the size is computed, so that a negative or huge capacity never becomes a
    // wrong byte count.
    if (capacity < 0 || capacity > kMaxCapacity)
        OutOfMemory();
    // The extra character is the terminator, which capacity does not count: capacity 5 takes the
    // header plus 12 bytes.
    SIZE_T bytes = sizeof(WideStringHeader) + (static_cast<SIZE_T>(capacity) + 1) * sizeof(wchar_t);
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
    if (!block)
        OutOfMemory();
    WideStringHeader* header = static_cast<WideStringHeader*>(block);
    header->refCount = 1;
    // The length starts at the full capacity. A caller that fills in less must set the length
    // afterwards.
    header->length = capacity;
    header->capacity = capacity;
    m_text = reinterpret_cast<wchar_t*>(header + 1);
    m_text[capacity] = 0;
}

// Gives up this string's share of its block and frees the block with the last share. The string
// then points at the shared empty, so it stays usable and a second release does nothing.
void CWideString::ReleaseBlock()
{
    WideStringHeader* header = Header();
    if (header->refCount >= 0) {
        if (InterlockedDecrement(&header->refCount) <= 0)
            HeapFree(GetProcessHeap(), 0, header);
    }
    m_text = SharedEmptyText();
}

// Gives the string a block of its own when it shares one with other strings.
void CWideString::MakePrivate()
{
    WideStringHeader* header = Header();
    // The shared empty, with -1, also returns here without getting a block. Callers about to write
    // must therefore have checked that the text is not empty.
    if (header->refCount <= 1)
        return;
    wchar_t* old = m_text;
    int length = header->length;
    // This moves m_text, so pointers into the text taken before the call are stale. The new
    // capacity is just the length, and spare room is not carried over.
    AllocBlock(length);
    memcpy(m_text, old, static_cast<size_t>(length) * sizeof(wchar_t));
    // The other holders may have let go during the copy; then this is the last share and the old
    // block has to be freed here.
    if (InterlockedDecrement(&header->refCount) <= 0)
        HeapFree(GetProcessHeap(), 0, header);
}

// Replaces the whole text. The source may lie inside the string's own block.
void CWideString::AssignText(const wchar_t* text, int length)
{
    if (!text || length < 0)
        length = 0;
    WideStringHeader* header = Header();
    // A block may be rewritten in place only when no other string shares it. memmove is needed
    // because the source may overlap it.
    if (header->refCount == 1 && header->capacity >= length) {
        if (length > 0)
            memmove(m_text, text, static_cast<size_t>(length) * sizeof(wchar_t));
        header->length = length;
        m_text[length] = 0;
        return;
    }
    // An empty result needs no block, so the share is simply given back.
    if (length == 0) {
        ReleaseBlock();
        return;
    }
    CWideString fresh;
    // The new block is filled before the old one is released, since the source may lie in the old
    // one.
    fresh.AllocBlock(length);
    memcpy(fresh.m_text, text, static_cast<size_t>(length) * sizeof(wchar_t));
    ReleaseBlock();
    m_text = fresh.m_text;
    // The block now belongs to this string; without this line the destructor of fresh would free
    // it.
    fresh.m_text = SharedEmptyText();
}

// ---------------------------------------------------------------------------
// Construction and assignment

CWideString::CWideString() : m_text(SharedEmptyText()) {}

CWideString::CWideString(const CWideString& other) : m_text(SharedEmptyText())
{
    WideStringHeader* header = other.Header();
    // Copying shares the block and raises its count, with no characters copied. The shared empty
    // is not counted, as its memory is read-only.
    if (header->refCount >= 0) {
        InterlockedIncrement(&header->refCount);
        m_text = other.m_text;
    }
}

CWideString::CWideString(CWideString&& other) noexcept : m_text(other.m_text)
{
    // The share moves over, so the count stays as it is and the source is left as a valid empty
    // string.
    other.m_text = SharedEmptyText();
}

CWideString::CWideString(const wchar_t* text) : m_text(SharedEmptyText())
{
    // A nonnull pointer value below 0x10000 is a string resource number, as made by
    // MAKEINTRESOURCE: the value 101 loads string 101. If loading fails, the string stays empty
    // and a debug message is sent.
    if (text && (reinterpret_cast<ULONG_PTR>(text) >> 16) == 0) {
        UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text) & 0xFFFF);
        if (!LoadFromResource(id)) {
            wchar_t message[64];
            _snwprintf(message, 63, L"Warning: implicit LoadString(%u) failed\n", id);
            message[63] = 0;
            OutputDebugStringW(message);
        }
        return;
    }
    AssignText(text, SafeLength(text));
}

CWideString::CWideString(const char* ansi) : m_text(SharedEmptyText())
{
    *this = ansi;
}

CWideString::CWideString(wchar_t ch, int count) : m_text(SharedEmptyText())
{
    if (count <= 0)
        return;
    AllocBlock(count);
    for (int i = 0; i < count; ++i)
        m_text[i] = ch;
}

CWideString::~CWideString()
{
    ReleaseBlock();
}

CWideString& CWideString::operator=(const CWideString& other)
{
    // Equal pointers mean the same block, which covers self-assignment and two strings that are
    // both at the shared empty.
    if (m_text == other.m_text)
        return *this;
    WideStringHeader* source = other.Header();
    if (source->refCount < 0) {
        // Emptied by the shared empty: a block of our own may stay for
        // reuse, but a block shared with other strings must not be touched.
        WideStringHeader* own = Header();
        if (own->refCount == 1) {
            own->length = 0;
            m_text[0] = 0;
        } else {
            ReleaseBlock();
        }
        return *this;
    }
    InterlockedIncrement(&source->refCount);
    ReleaseBlock();
    m_text = other.m_text;
    return *this;
}

CWideString& CWideString::operator=(CWideString&& other) noexcept
{
    // An empty source takes the copying path, which may keep this string's own block for reuse.
    if (other.Header()->refCount < 0)
        return *this = static_cast<const CWideString&>(other);
    if (this != &other) {
        ReleaseBlock();
        m_text = other.m_text;
        other.m_text = SharedEmptyText();
    }
    return *this;
}

CWideString& CWideString::operator=(const wchar_t* text)
{
    // Unlike the constructor, assignment does not take small pointer values as resource numbers:
    // the text must be null or readable.
    AssignText(text, SafeLength(text));
    return *this;
}

CWideString& CWideString::operator=(const char* ansi)
{
    if (!ansi || !*ansi) {
        AssignText(nullptr, 0);
        return *this;
    }
    // The count includes the terminator: the single-byte text "abc" gives 4, so the block gets
    // capacity 3 and the second call may fill all 4 places.
    int needed = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (needed <= 1) {
        AssignText(nullptr, 0);
        return *this;
    }
    CWideString fresh;
    fresh.AllocBlock(needed - 1);
    int written = MultiByteToWideChar(CP_ACP, 0, ansi, -1, fresh.m_text, needed);
    // -1 measures the converted text; when the conversion failed, 0 makes the result empty.
    fresh.CloseBuffer(written > 0 ? -1 : 0);
    *this = static_cast<CWideString&&>(fresh);
    return *this;
}

CWideString& CWideString::operator=(const unsigned char* ansi)
{
    return *this = reinterpret_cast<const char*>(ansi);
}

CWideString& CWideString::operator=(wchar_t ch)
{
    // The length is given as 1, so even a NUL is stored as one character.
    AssignText(&ch, 1);
    return *this;
}

void CWideString::Clear()
{
    // Gives the block back, whereas assigning an empty text may keep it for reuse.
    ReleaseBlock();
}

// ---------------------------------------------------------------------------
// Appending and joining

CWideString& CWideString::operator+=(const CWideString& other)
{
    // Copy the other first: it may be this very string.
    CWideString keep(other);
    int count = keep.GetLength();
    if (count == 0)
        return *this;
    WideStringHeader* header = Header();
    int length = header->length;
    // Written as a subtraction because length + count could overflow an int.
    if (count > kMaxCapacity - length)
        OutOfMemory();
    // Appending a string to itself cannot come this way: keep shares the block, so its count is at
    // least 2 and a new block is built.
    if (header->refCount == 1 && header->capacity >= length + count) {
        memmove(m_text + length, keep.m_text, static_cast<size_t>(count) * sizeof(wchar_t));
        header->length = length + count;
        m_text[length + count] = 0;
        return *this;
    }
    CWideString fresh;
    fresh.AllocBlock(length + count);
    memcpy(fresh.m_text, m_text, static_cast<size_t>(length) * sizeof(wchar_t));
    memcpy(fresh.m_text + length, keep.m_text, static_cast<size_t>(count) * sizeof(wchar_t));
    *this = static_cast<CWideString&&>(fresh);
    return *this;
}

CWideString& CWideString::operator+=(const wchar_t* text)
{
    // The text is measured up to its first NUL, while the CWideString form appends by stored
    // length and keeps embedded NULs.
    int count = SafeLength(text);
    if (count == 0)
        return *this;
    WideStringHeader* header = Header();
    int length = header->length;
    if (count > kMaxCapacity - length)
        OutOfMemory();
    if (header->refCount == 1 && header->capacity >= length + count) {
        // The source may be part of our own text; it ends before our end.
        memmove(m_text + length, text, static_cast<size_t>(count) * sizeof(wchar_t));
        header->length = length + count;
        m_text[length + count] = 0;
        return *this;
    }
    // The text may be part of this string, so both parts are copied into the new block before the
    // old one is released.
    CWideString fresh;
    fresh.AllocBlock(length + count);
    memcpy(fresh.m_text, m_text, static_cast<size_t>(length) * sizeof(wchar_t));
    memcpy(fresh.m_text + length, text, static_cast<size_t>(count) * sizeof(wchar_t));
    *this = static_cast<CWideString&&>(fresh);
    return *this;
}

CWideString& CWideString::operator+=(wchar_t ch)
{
    wchar_t text[2] = { ch, 0 };
    if (ch == 0) {
        // A NUL character cannot pass as text; append it directly.
        int length = GetLength();
        // The length is read before this call, and Header() again after it, because the buffer may
        // move. With capacity length + 1, the terminator at index length + 1 still fits in the
        // extra place.
        wchar_t* buffer = OpenBuffer(length + 1);
        buffer[length] = 0;
        Header()->length = length + 1;
        buffer[length + 1] = 0;
        return *this;
    }
    return *this += static_cast<const wchar_t*>(text);
}

CWideString& CWideString::operator+=(char ch)
{
    // Going through unsigned char makes byte 0xE9 become 0x00E9 instead of 0xFFE9. The ANSI code
    // page is not consulted.
    return *this += static_cast<wchar_t>(static_cast<unsigned char>(ch));
}

namespace {

// Joins by the given lengths rather than by terminators, so NULs inside a CWideString survive. A
// null text is accepted with length 0, because the copy is then skipped.
CWideString JoinTexts(const wchar_t* a, int lengthA, const wchar_t* b, int lengthB)
{
    CWideString result;
    if (lengthA + lengthB == 0)
        return result;
    if (lengthB > kMaxCapacity - lengthA)
        OutOfMemory();
    wchar_t* buffer = result.OpenBufferSetLength(lengthA + lengthB);
    if (lengthA)
        memcpy(buffer, a, static_cast<size_t>(lengthA) * sizeof(wchar_t));
    if (lengthB)
        memcpy(buffer + lengthA, b, static_cast<size_t>(lengthB) * sizeof(wchar_t));
    return result;
}

} // namespace

CWideString ConcatWideStrings(const CWideString& a, const CWideString& b)
{
    return JoinTexts(a.GetText(), a.GetLength(), b.GetText(), b.GetLength());
}

CWideString ConcatWideStringText(const CWideString& a, const wchar_t* b)
{
    return JoinTexts(a.GetText(), a.GetLength(), b, SafeLength(b));
}

CWideString ConcatWideStringText(const wchar_t* a, const CWideString& b)
{
    return JoinTexts(a, SafeLength(a), b.GetText(), b.GetLength());
}

// ---------------------------------------------------------------------------
// Reading and searching

int CWideString::GetLength() const
{
    return Header()->length;
}

bool CWideString::IsEmpty() const
{
    return Header()->length == 0;
}

wchar_t CWideString::CharAt(int index) const
{
    // The index equal to the length is allowed and yields the terminator; anything beyond yields 0
    // without touching memory.
    if (index < 0 || index > GetLength())
        return 0;
    return m_text[index];
}

// Compares UTF-16 units as unsigned numbers, without regard to language, and answers -1, 0 or 1.
// It stops at the first NUL, so characters behind an embedded NUL do not count. Null compares as
// an empty text.
int CWideString::Compare(const wchar_t* text) const
{
    const wchar_t* a = m_text;
    const wchar_t* b = text ? text : L"";
    for (;; ++a, ++b) {
        unsigned ca = static_cast<unsigned short>(*a);
        unsigned cb = static_cast<unsigned short>(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

// Folds only A-Z, so accented letters must match exactly. The result is the difference of the
// first unlike units, not just a sign: "Ab" against "aC" gives 98 - 99 = -1.
int CWideString::CompareIgnoreCase(const wchar_t* text) const
{
    const wchar_t* a = m_text;
    const wchar_t* b = text ? text : L"";
    for (;; ++a, ++b) {
        int ca = static_cast<unsigned short>(*a);
        int cb = static_cast<unsigned short>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

bool WideStringEquals(const CWideString& a, const CWideString& b)
{
    // The length test is quick, and it also separates texts that Compare cannot: "a", NUL, "b" and
    // plain "a" compare as equal but have lengths 3 and 1.
    return a.GetLength() == b.GetLength() && a.Compare(b.GetText()) == 0;
}

bool WideStringEqualsText(const CWideString& a, const wchar_t* b)
{
    return a.Compare(b) == 0;
}

bool WideStringEqualsText(const wchar_t* a, const CWideString& b)
{
    return b.Compare(a) == 0;
}

bool WideStringDiffers(const CWideString& a, const CWideString& b)
{
    return !WideStringEquals(a, b);
}

bool WideStringDiffersText(const CWideString& a, const wchar_t* b)
{
    return !WideStringEqualsText(a, b);
}

bool WideStringDiffersText(const wchar_t* a, const CWideString& b)
{
    return !WideStringEqualsText(a, b);
}

int CWideString::FindChar(wchar_t ch) const
{
    // The search runs by stored length, so looking for NUL finds an embedded one but not the
    // terminator.
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        if (m_text[i] == ch)
            return i;
    }
    return -1;
}

int CWideString::FindLastChar(wchar_t ch) const
{
    for (int i = GetLength() - 1; i >= 0; --i) {
        if (m_text[i] == ch)
            return i;
    }
    return -1;
}

int CWideString::FindText(const wchar_t* text) const
{
    return FindTextFrom(text, 0);
}

int CWideString::FindTextFrom(const wchar_t* text, int start) const
{
    int length = GetLength();
    // A negative start means the beginning. A start equal to the length is still valid: there an
    // empty text is found, and a longer one is not.
    if (start < 0)
        start = 0;
    if (start > length)
        return -1;
    int count = SafeLength(text);
    // The bound keeps the comparison inside the text: with length 6 and count 2 the last position
    // tried is 4.
    for (int i = start; i + count <= length; ++i) {
        if (wmemcmp(m_text + i, text, static_cast<size_t>(count)) == 0)
            return i;
    }
    return -1;
}

// Cuts the range to what exists instead of failing: "abcdef" with index 4 and count 10 gives "ef".
// A negative index becomes 0 without shortening the count, so -2 with count 3 gives "abc".
CWideString CWideString::SubString(int index, int count) const
{
    int length = GetLength();
    if (index < 0)
        index = 0;
    if (count < 0)
        count = 0;
    if (index >= length || count == 0)
        return CWideString();
    // The subtraction avoids the overflow that index + count could have with a very large count.
    if (count > length - index)
        count = length - index;
    // The whole text is returned as a shared block, without copying characters.
    if (index == 0 && count == length)
        return *this;
    CWideString result;
    result.AssignText(m_text + index, count);
    return result;
}

CWideString CWideString::SubStringFrom(int index) const
{
    // The full length is more than remains after a positive index; SubString cuts it down.
    return SubString(index, GetLength());
}

CWideString CWideString::HeadPart(int count) const
{
    return SubString(0, count);
}

CWideString CWideString::TailPart(int count) const
{
    int length = GetLength();
    if (count < 0)
        count = 0;
    if (count > length)
        count = length;
    // For "abcdef" and a count of 2 this starts at index 4 and gives "ef". The count was limited
    // first, so the start is not negative.
    return SubString(length - count, count);
}

// ---------------------------------------------------------------------------
// Changing in place

void CWideString::SetCharAt(int index, wchar_t ch)
{
    // The terminator's place is refused as well, so a text cannot lose its end. An empty text has
    // no valid index, which keeps the shared empty away from the write below.
    if (index < 0 || index >= GetLength())
        return;
    // Other strings may share the block and must not see the change.
    MakePrivate();
    m_text[index] = ch;
}

void CWideString::ToUpper()
{
    int length = GetLength();
    if (length == 0)
        return;
    MakePrivate();
    for (int i = 0; i < length; ++i) {
        // Only a-z change; other letters stay as they are, whatever the locale.
        if (m_text[i] >= L'a' && m_text[i] <= L'z')
            m_text[i] = static_cast<wchar_t>(m_text[i] - (L'a' - L'A'));
    }
}

void CWideString::StripTrailingSpace()
{
    int length = GetLength();
    int end = length;
    while (end > 0 && iswspace(m_text[end - 1]))
        --end;
    // Returning when nothing was stripped avoids a needless copy of a shared block. It also covers
    // the empty text, which must not be written.
    if (end == length)
        return;
    MakePrivate();
    Header()->length = end;
    m_text[end] = 0;
}

void CWideString::StripLeadingSpace()
{
    int length = GetLength();
    int start = 0;
    while (start < length && iswspace(m_text[start]))
        ++start;
    if (start == 0)
        return;
    MakePrivate();
    // The ranges overlap, so memmove is required. For two blanks and "ab", length 4 and start 2,
    // two characters move to the front and the new length is 2.
    memmove(m_text, m_text + start, static_cast<size_t>(length - start) * sizeof(wchar_t));
    Header()->length = length - start;
    m_text[length - start] = 0;
}

// Returns a writable buffer with room for minChars characters and a terminator, keeping the
// present text and length. The pointer holds until the string next changes its block. After
// writing, the caller must set the length, usually through CloseBuffer, because GetLength does not
// notice what was written.
wchar_t* CWideString::OpenBuffer(int minChars)
{
    if (minChars < 0)
        minChars = 0;
    WideStringHeader* header = Header();
    // A shared block and the shared empty (-1) both fail the first test, so the caller gets a
    // block of its own even for a request of 0.
    if (header->refCount != 1 || header->capacity < minChars) {
        int length = header->length;
        wchar_t* old = m_text;
        CWideString fresh;
        // The block is never smaller than the present text, even when fewer characters are asked
        // for.
        fresh.AllocBlock(minChars > length ? minChars : length);
        memcpy(fresh.m_text, old, static_cast<size_t>(length) * sizeof(wchar_t));
        fresh.Header()->length = length;
        fresh.m_text[length] = 0;
        *this = static_cast<CWideString&&>(fresh);
    }
    return m_text;
}

void CWideString::CloseBuffer(int newLength)
{
    WideStringHeader* header = Header();
    if (header->refCount < 0)
        return; // never write into the shared empty
    int capacity = header->capacity;
    // -1 means "measure up to the first NUL". The search stops at the capacity, so a buffer filled
    // without a terminator is not overrun.
    if (newLength == -1)
        newLength = static_cast<int>(wcsnlen(m_text, static_cast<size_t>(capacity)));
    if (newLength < 0)
        newLength = 0;
    // A length beyond the block is cut, since the terminator would otherwise be written outside
    // it.
    if (newLength > capacity)
        newLength = capacity;
    header->length = newLength;
    m_text[newLength] = 0;
}

// For callers that know the final length beforehand: it is set at once and no CloseBuffer is
// needed. They must fill all of it, because a reused or enlarged block may hold old or zero
// characters.
wchar_t* CWideString::OpenBufferSetLength(int length)
{
    if (length < 0)
        length = 0;
    wchar_t* buffer = OpenBuffer(length);
    Header()->length = length;
    m_text[length] = 0;
    return buffer;
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

// Reads decimal digits and leaves p behind them; no digits give 0. A large number is held at
// 0x7FFFFFFF while its remaining digits are still skipped, so the walk through the format stays in
// step.
int ReadNumber(const wchar_t*& p)
{
    long long value = 0;
    while (*p >= L'0' && *p <= L'9') {
        if (value < 0x7FFFFFFF)
            value = value * 10 + (*p - L'0');
        ++p;
    }
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value);
}

// An upper bound of the characters that formatting the arguments with this
// format produces; -1 when it is too large for a string.
long long FormatBound(const wchar_t* format, va_list args)
{
    va_list walk;
    // Walking a copy leaves the caller's list at its first argument, ready for the real
    // formatting.
    va_copy(walk, args);
    long long total = 0;
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%' || p[1] == L'%') {
            // A literal character (or "%%") yields one character.
            p += (*p == L'%') ? 2 : 1;
            total += 1;
            continue;
        }
        ++p; // past '%'
        long long item = 0;
        int width = 0;
        int precision = -1;
        for (;; ++p) {
            // "#" can add a prefix of two characters, such as "0x".
            if (*p == L'#')
                item += 2;
            else if (*p != L'-' && *p != L'+' && *p != L'0' && *p != L' ')
                break;
        }
        if (*p == L'*') {
            width = va_arg(walk, int);
            // A negative "*" width means left-aligned in its absolute value. INT_MIN has no
            // positive counterpart, so the largest int stands in for it.
            if (width < 0)
                width = width == INT_MIN ? 0x7FFFFFFF : -width;
            ++p;
        } else {
            width = ReadNumber(p);
        }
        if (*p == L'.') {
            ++p;
            if (*p == L'*') {
                precision = va_arg(walk, int);
                ++p;
            } else {
                precision = ReadNumber(p);
            }
            // A negative precision from "*" counts as none given.
            if (precision < 0)
                precision = -1;
        }
        // Size prefixes: "h" narrow, "l" / "w" wide, and the integer sizes.
        bool narrow = false;
        bool wide = false;
        bool size64 = false;
        // The prefixes decide which type is taken from the argument list. A wrong size here would
        // shift the arguments that follow, and a later "%s" could then read a number as a pointer.
        for (;;) {
            if (*p == L'h') {
                narrow = true;
                ++p;
            } else if (*p == L'l') {
                if (p[1] == L'l') {
                    size64 = true;
                    p += 2;
                } else {
                    wide = true;
                    ++p;
                }
            } else if (*p == L'w') {
                wide = true;
                ++p;
            } else if (*p == L'I') {
                if (p[1] == L'6' && p[2] == L'4') {
                    size64 = true;
                    p += 3;
                } else if (p[1] == L'3' && p[2] == L'2') {
                    p += 3;
                } else {
                    // A bare "I" means pointer size: 64 bits in a 64-bit build, 32 bits otherwise.
                    size64 = sizeof(void*) == 8;
                    ++p;
                }
            } else if (*p == L'F' || *p == L'L' || *p == L'N') {
                ++p;
            } else if (*p == L'z' || *p == L't' || *p == L'j') {
                size64 = sizeof(void*) == 8 || *p == L'j';
                ++p;
            } else {
                break;
            }
        }
        wchar_t conversion = *p;
        // A format that ends inside an item leaves p on the terminator, so the loop ends there.
        if (conversion)
            ++p;
        switch (conversion) {
        case L'c':
        case L'C':
            (void)va_arg(walk, int);
            item += 2;
            if (item < width)
                item = width;
            break;
        case L's':
        case L'S': {
            // As in the Windows wide printf family, "%s" is wide unless marked "h", and "%S" is
            // narrow unless marked "l" or "w".
            bool isWide = (conversion == L's') ? !narrow : wide;
            long long length;
            if (isWide) {
                const wchar_t* text = va_arg(walk, const wchar_t*);
                // Six characters stand for the "(null)" that is printed. With a precision the text
                // may lack a terminator, so no more than that many characters are looked at.
                if (!text)
                    length = 6;
                else if (precision >= 0)
                    length = static_cast<long long>(wcsnlen(text, static_cast<size_t>(precision)));
                else
                    length = static_cast<long long>(wcslen(text));
            } else {
                const char* text = va_arg(walk, const char*);
                if (!text)
                    length = 6;
                else if (precision >= 0)
                    length = static_cast<long long>(strnlen(text, static_cast<size_t>(precision)));
                else
                    length = static_cast<long long>(strlen(text));
            }
            if (length < 1)
                length = 1;
            if (precision >= 0 && length > precision)
                length = precision;
            // The width is a minimum: "%8s" with "abc" counts 8, and with a text of ten characters
            // 10.
            if (length < width)
                length = width;
            item += length;
            break;
        }
        case L'd':
        case L'i':
        case L'u':
        case L'o':
        case L'x':
        case L'X':
        case L'p': {
            if (conversion == L'p')
                (void)va_arg(walk, void*);
            else if (size64)
                (void)va_arg(walk, long long);
            else
                (void)va_arg(walk, int);
            long long need = static_cast<long long>(width) + (precision > 0 ? precision : 0);
            // A 64-bit number takes at most 22 digits, in octal, so 32 is ample for a plain item.
            item += need > 32 ? need : 32;
            break;
        }
        case L'e':
        case L'E':
        case L'f':
        case L'g':
        case L'G':
        case L'a':
        case L'A': {
            (void)va_arg(walk, double);
            long long need = static_cast<long long>(width) + (precision > 0 ? precision : 0);
            // A fixed-point double can have up to 309 integer digits.
            item += (need > 128 ? need : 128) + 320;
            break;
        }
        case L'n':
            (void)va_arg(walk, void*);
            break;
        default:
            break;
        }
        total += item;
        // Tested after each item, so a huge width is caught before totals can pile up and before
        // any memory is asked for.
        if (total > kMaxCapacity) {
            va_end(walk);
            return -1;
        }
    }
    va_end(walk);
    return total;
}

} // namespace

void CWideString::Printf(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

void CWideString::VPrintf(const wchar_t* format, va_list args)
{
    if (!format || !*format) {
        AssignText(nullptr, 0);
        return;
    }
    long long bound = FormatBound(format, args);
    // A bound of 0 or -1 ends the same way: the string becomes empty and nothing is formatted.
    if (bound <= 0) {
        AssignText(nullptr, 0);
        return;
    }
    // Format into a new block: the format or an argument may be our own text.
    CWideString fresh;
    fresh.AllocBlock(static_cast<int>(bound));
    va_list copy;
    va_copy(copy, args);
    // The size counts the terminator's place, which the block has beyond its capacity.
    int written = _vsnwprintf(fresh.m_text, static_cast<size_t>(bound) + 1, format, copy);
    va_end(copy);
    // A negative result means that formatting failed or the text did not fit; the string is
    // emptied rather than left with part of the text.
    if (written <= 0 || written > bound) {
        AssignText(nullptr, 0);
        return;
    }
    // The length is the real one while the capacity stays at the bound: "%d" with 7 gives length 1
    // and capacity 32, room that later appends can use.
    fresh.Header()->length = written;
    fresh.m_text[written] = 0;
    *this = static_cast<CWideString&&>(fresh);
}

void CWideString::PrintfResource(UINT formatId, ...)
{
    CWideString format;
    // A format that cannot be loaded is empty, and VPrintf then empties this string.
    format.LoadFromResource(formatId);
    va_list args;
    va_start(args, formatId);
    VPrintf(format.GetText(), args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Resources and windows

void SetStringResourceModule(HINSTANCE module)
{
    g_stringModule = module;
}

HINSTANCE GetStringResourceModule()
{
    return g_stringModule;
}

bool CWideString::LoadFromResource(UINT id, HINSTANCE module)
{
    // A null module means the process-wide one from SetStringResourceModule.
    if (!module)
        module = GetStringResourceModule();
    wchar_t buffer[512];
    int loaded = LoadStringW(module, id, buffer, 512);
    if (loaded < 0)
        loaded = 0;
    // 511 characters fill the buffer, so that count may be a cut text; anything shorter is
    // complete. A string that was not found gives 0 and empties this one.
    if (loaded < 511) {
        AssignText(buffer, loaded);
        return loaded > 0;
    }
    // The text may have been cut: load again into a larger buffer of our own
    // until at least two characters of it stay free.
    int size = 512;
    for (;;) {
        // The first size tried here is 768, then 1024 and so on. A text of 600 characters leaves
        // 168 places free in the first round and ends the loop.
        size += 256;
        wchar_t* own = OpenBuffer(size - 1);
        loaded = LoadStringW(module, id, own, size);
        if (loaded < 0)
            loaded = 0;
        // One free place is just the terminator and could mean a cut text; two prove that all of
        // it arrived. The size test ends the growth before OpenBuffer would exceed the largest
        // capacity.
        if (size - loaded >= 2 || size > kMaxCapacity - 256)
            break;
    }
    // The buffer was filled behind the string's back, so its length is measured now.
    CloseBuffer(-1);
    if (IsEmpty())
        Clear();
    return GetLength() > 0;
}

BOOL CWideString::ShowInDlgItem(HWND dialog, int itemId) const
{
    // m_text is never null, since an empty string points at the shared empty text, so it can be
    // passed on directly.
    return SetDlgItemTextW(dialog, itemId, m_text);
}

BOOL CWideString::ShowInWindow(HWND window) const
{
    return SetWindowTextW(window, m_text);
}

// ---------------------------------------------------------------------------
// Plain-text helpers

int GetTextLength(const wchar_t* text)
{
    return SafeLength(text);
}

int WideToAnsi(char* out, const wchar_t* text, int outSize)
{
    if (!text)
        text = L"";
    // Without an output buffer the result is the number of bytes needed, terminator included.
    // Callers use this to size the buffer for the second call.
    if (!out)
        return WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (outSize <= 0)
        return 0;
    int written = WideCharToMultiByte(CP_ACP, 0, text, -1, out, outSize, nullptr, nullptr);
    if (written > 0)
        return written;
    // Too long: take the longest leading run of whole characters that fits.
    int low = 0;
    int high = static_cast<int>(wcslen(text));
    // Binary search over the character count: low is known to fit and nothing above high does. The
    // byte count cannot be computed from the character count, because one character may take
    // several bytes.
    while (low < high) {
        // Rounding up is needed for progress: with low 3 and high 4 the middle is 4, while
        // rounding down would give 3 again and again.
        int middle = low + (high - low + 1) / 2;
        int needed = WideCharToMultiByte(CP_ACP, 0, text, middle, nullptr, 0, nullptr, nullptr);
        // One byte is kept back for the terminator.
        if (needed > 0 && needed <= outSize - 1)
            low = middle;
        else
            high = middle - 1;
    }
    if (low > 0 && text[low - 1] >= 0xD800 && text[low - 1] <= 0xDBFF)
        --low; // never end on half of a surrogate pair
    int bytes = low > 0 ? WideCharToMultiByte(CP_ACP, 0, text, low, out, outSize - 1, nullptr, nullptr) : 0;
    if (bytes < 0)
        bytes = 0;
    // An explicit source length makes the conversion write no terminator, so it is added here. The
    // result counts it, as in the case where the whole text fits.
    out[bytes] = 0;
    return bytes + 1;
}

int AnsiToWide(wchar_t* out, const char* text, int outSize)
{
    if (!text)
        text = "";
    if (!out)
        return MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (outSize <= 0)
        return 0;
    int written = MultiByteToWideChar(CP_ACP, 0, text, -1, out, outSize);
    if (written > 0)
        return written;
    // Too long: convert whole and keep what fits.
    CWideString whole(text);
    int count = whole.GetLength();
    // With outSize 4 and "hello", three characters and the terminator are stored and the result is
    // 4.
    if (count > outSize - 1)
        count = outSize - 1;
    // A leading surrogate at the cut has lost its second half, so it is dropped too.
    if (count > 0 && whole.CharAt(count - 1) >= 0xD800 && whole.CharAt(count - 1) <= 0xDBFF)
        --count;
    if (count > 0)
        memcpy(out, whole.GetText(), static_cast<size_t>(count) * sizeof(wchar_t));
    out[count] = 0;
    return count + 1;
}
