/*
 * Carries one set of command switches between programs, as text on a command line or in a
 * temporary command file. For writing, BuildParamFile reserves a file name, stores the printer's
 * names and writes the members out as switch lines. For reading, the constructor hands its text to
 * ParseCommandLine: ParseText takes it apart switch by switch, stores the values in the same
 * members and follows a file named by /FU, whose text replaces m_szCmdLine. Driver, port and model
 * that are still empty are then looked up from the printer name. Switch names in FormatParamText
 * and ParseParam have to agree, or a value is lost on the way.
 */
#include "CmdInfo.h"
#include "DriverEnvironment.h"
#include "PrinterAccess.h"
#include "TempFile.h"
#include "TraceLog.h"

#include <climits>
#include <cwchar>
#include <string>

namespace {

// A line may have 275 characters. /P with its blank, quotes and line feed uses 6 of them, which
// leaves 269 for a printer name; a longer one makes FormatParamText fail.
const int kLineBuffer = 276;   // characters per formatted line, terminator included
const int kMaxPath = 260;

// Full means a drive with a separator, or two leading backslashes. "C:name" depends on the drive's
// current folder and "\name" on the current drive, so both are refused.
bool IsFullPath(const wchar_t* name)
{
    if (name == nullptr) {
        return false;
    }
    bool drive = ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z')) && name[1] == L':' &&
                 (name[2] == L'\\' || name[2] == L'/');
    bool unc = name[0] == L'\\' && name[1] == L'\\';
    return drive || unc;
}

// A name that can be joined to a folder without leading out of it: no separator, no colon, and
// neither "." nor "..".
bool IsBareName(const wchar_t* name)
{
    if (name == nullptr || name[0] == L'\0') {
        return false;
    }
    for (const wchar_t* p = name; *p; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':') {
            return false;
        }
    }
    return !(wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0);
}

bool FileExists(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The user's temporary folder ending with "\", or empty.
std::wstring TempFolder()
{
    wchar_t buffer[kMaxPath + 1] = L"";
    DWORD n = GetTempPathW(kMaxPath, buffer);
    // When the buffer is too small, GetTempPathW returns the size it needs, so a large result is a
    // failure and not a length.
    if (n == 0 || n >= kMaxPath) {
        return std::wstring();
    }
    std::wstring folder = buffer;
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

// One line into the text; false when it exceeds the line buffer.
bool AppendLine(std::wstring& text, const wchar_t* format, ...)
{
    wchar_t line[kLineBuffer];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(line, kLineBuffer, format, args);
    va_end(args);
    // _vsnwprintf returns a negative number when the line is too long, and exactly kLineBuffer
    // when it fits without its terminator; both are refused, and the text stays as it was.
    if (n < 0 || n > kLineBuffer - 1) {
        return false;
    }
    text.append(line, static_cast<size_t>(n));
    return true;
}

// A value that holds a quote or a line break would end its quotes early or
// start a line of its own in the file: refused.
bool ValueIsSafe(const CWideString& value)
{
    for (const wchar_t* p = value.GetText(); *p; ++p) {
        if (*p == L'"' || *p == L'\n' || *p == L'\r') {
            return false;
        }
    }
    return true;
}

} // namespace

CCmdInfo::CCmdInfo()
{
    Reset();
}

// The result of the parse isn't passed on: after a failure the members keep what was read until
// then.
CCmdInfo::CCmdInfo(const wchar_t* commandLine)
{
    Reset();
    m_szCmdLine = commandLine != nullptr ? commandLine : L"";
    ParseCommandLine();
}

CCmdInfo::~CCmdInfo()
{
    Destroy();
}

void CCmdInfo::Destroy()
{
    Reset();
    m_szCmdLine.Clear();
}

// Leaves m_szCmdLine as it is; Destroy clears that separately.
void CCmdInfo::Reset()
{
    m_szTempDir.Clear();
    m_fRemove = 0;
    m_fOptS = 0;
    m_fPreference = 0;
    m_fOptC = 0;
    m_fOptU = 0;
    m_szPrinterName.Clear();
    m_szDriverName.Clear();
    m_szPortName.Clear();
    m_szModelID.Clear();
    m_szParamFile.Clear();
    m_szTempFileName.Clear();
    m_szOptJ.Clear();
    m_szOptQDM.Clear();
    m_fIconInstall = 0;
    // 0 means that no /EF was read, and ParseText then deletes a command file after use; 1 and 2
    // keep it.
    m_IconFrom = 0;
    m_fOptSPL = 0;
    m_nHwnd = 0;
    m_fOptDP = 0;
    m_fOptA = 0;
    m_szOptT.Clear();
    m_szOptL.Clear();
    m_szOptN.Clear();
    m_szOptIC.Clear();
    m_szOptCN.Clear();
    m_fOptASMRT = 0;
    m_szOptTC.Clear();
    m_fPopup = 0;
    m_szOptX.Clear();
    m_szOptPS.Clear();
    m_fOptBSR = 0;
    m_szOptRP.Clear();
    m_fEntryIconDlg = 0;
}

int CCmdInfo::MakeTempFileName()
{
    m_szTempFileName.Clear();
    std::wstring folder = TempFolder();
    if (folder.empty()) {
        // With no temporary folder the file goes to the current one. DeleteParamFile doesn't
        // accept this relative folder and asks for the temporary folder again.
        folder = L".\\";
    }
    m_szTempDir = folder.c_str();
    wchar_t name[MAX_PATH + 1] = L"";
    // With 0 as its number GetTempFileNameW also creates the file, empty, to reserve the name.
    // From here on a failure has to delete that file.
    if (GetTempFileNameW(folder.c_str(), L"Z_K", 0, name) == 0) {
        return 0;
    }
    const wchar_t* slash = wcsrchr(name, L'\\');
    // The folder is kept apart in m_szTempDir with its closing backslash, so joining the two gives
    // the path.
    m_szTempFileName = slash != nullptr ? slash + 1 : name;
    return m_szTempFileName.IsEmpty() ? 0 : 1;
}

// Gives the whole record or nothing. The first value that is refused or too long clears ok, and
// the remaining helpers then do nothing. /EF and /FU aren't written.
bool CCmdInfo::FormatParamText(CWideString& result) const
{
    std::wstring text;
    bool ok = true;
    // An empty value writes no line; the name Office under P gives /P "Office" on a line of its
    // own.
    auto text_switch = [&](const wchar_t* name, const CWideString& value) {
        if (!ok || value.IsEmpty()) {
            return;
        }
        ok = ValueIsSafe(value) && AppendLine(text, L"/%s \"%s\"\n", name, value.GetText());
    };
    auto flag_nonzero = [&](const wchar_t* name, int32_t flag) {
        if (ok && flag != 0) {
            ok = AppendLine(text, L"/%s\n", name);
        }
    };
    // Unlike flag_nonzero, writes the switch for exactly 1: a flag of 2 would be written there but
    // not here.
    auto flag_one = [&](const wchar_t* name, int32_t flag) {
        if (ok && flag == 1) {
            ok = AppendLine(text, L"/%s\n", name);
        }
    };

    text_switch(L"P", m_szPrinterName);
    text_switch(L"D", m_szDriverName);
    text_switch(L"O", m_szPortName);
    text_switch(L"M", m_szModelID);
    text_switch(L"J", m_szOptJ);
    flag_nonzero(L"S", m_fOptS);
    flag_nonzero(L"R", m_fRemove);
    flag_nonzero(L"E", m_fPreference);
    flag_nonzero(L"U", m_fOptU);
    flag_nonzero(L"C", m_fOptC);
    text_switch(L"QDM", m_szOptQDM);
    flag_nonzero(L"I", m_fIconInstall);
    if (ok && m_nHwnd != 0) {
        // Written in decimal, as ParseParam reads it back: a handle of 0x1A2B becomes /HWND
        // "6699".
        ok = AppendLine(text, L"/HWND \"%d\"\n", static_cast<int>(m_nHwnd));
    }
    flag_nonzero(L"SPL", m_fOptSPL);
    flag_one(L"DP", m_fOptDP);
    flag_one(L"A", m_fOptA);
    text_switch(L"T", m_szOptT);
    text_switch(L"L", m_szOptL);
    text_switch(L"N", m_szOptN);
    text_switch(L"IC", m_szOptIC);
    text_switch(L"CN", m_szOptCN);
    flag_one(L"ASMRT", m_fOptASMRT);
    text_switch(L"TC", m_szOptTC);
    flag_one(L"PPOP", m_fPopup);
    text_switch(L"X", m_szOptX);
    text_switch(L"PS", m_szOptPS);
    flag_one(L"BSR", m_fOptBSR);
    text_switch(L"RP", m_szOptRP);
    flag_one(L"TD", m_fEntryIconDlg);

    if (!ok) {
        result.Clear();
        return false;
    }
    result = text.c_str();
    return true;
}

// Needs the name from MakeTempFileName; without one nothing is written.
int CCmdInfo::WriteParamFile()
{
    if (m_szTempFileName.IsEmpty()) {
        return 0;
    }
    std::wstring path = std::wstring(m_szTempDir.GetText()) + m_szTempFileName.GetText();
    if (path.size() > kMaxPath) {
        return 0;
    }
    CWideString text;
    bool formatted = FormatParamText(text);
    if (!formatted) {
        // Nothing of a refused record may remain, not even the empty file.
        DeleteFileW(path.c_str());
        return 0;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // The text goes out as plain UTF-16 without byte-order mark or terminator, so 5 characters
    // make 10 bytes.
    DWORD bytes = static_cast<DWORD>(text.GetLength()) * sizeof(wchar_t);
    DWORD written = 0;
    // An empty record skips the write and still counts as success, since 0 bytes were wanted and 0
    // written.
    BOOL ok = bytes == 0 || WriteFile(file, text.GetText(), bytes, &written, nullptr);
    // CloseHandle stands first so that the handle is closed even after a failed write. A file
    // written only in part is deleted below.
    ok = CloseHandle(file) && ok && written == bytes;
    if (!ok) {
        DeleteFileW(path.c_str());
        return 0;
    }
    return 1;
}

int CCmdInfo::DeleteParamFile(const wchar_t* fileName)
{
    if (fileName == nullptr || fileName[0] == L'\0') {
        return 0;
    }
    // A full path is deleted wherever it points; the limit to the temporary folder holds for bare
    // names.
    if (IsFullPath(fileName)) {
        return FileExists(fileName) && DeleteFileW(fileName) ? 1 : 0;
    }
    // A bare name is looked for in the temporary folder only, never in the
    // current folder.
    if (!IsBareName(fileName)) {
        return 0;
    }
    // m_szTempDir can be empty or the relative ".\" from an earlier step; the real temporary
    // folder then replaces it.
    if (m_szTempDir.IsEmpty() || !IsFullPath(m_szTempDir)) {
        std::wstring folder = TempFolder();
        if (folder.empty()) {
            return 0;
        }
        m_szTempDir = folder.c_str();
    }
    std::wstring path = std::wstring(m_szTempDir.GetText()) + fileName;
    if (path.size() > kMaxPath) {
        return 0;
    }
    return FileExists(path.c_str()) && DeleteFileW(path.c_str()) ? 1 : 0;
}

// Switches already set in the members are written along with these three names. A null name
// becomes empty and so has no line in the file.
int CCmdInfo::BuildParamFile(const wchar_t* printerName, const wchar_t* portName, const wchar_t* modelId)
{
    if (!MakeTempFileName()) {
        return 0;
    }
    m_szPrinterName = printerName != nullptr ? printerName : L"";
    m_szPortName = portName != nullptr ? portName : L"";
    m_szModelID = modelId != nullptr ? modelId : L"";
    if (!WriteParamFile()) {
        // WriteParamFile can fail without deleting the reserved file, for example when it can't be
        // opened. Deleting it a second time does no harm.
        std::wstring path = std::wstring(m_szTempDir.GetText()) + m_szTempFileName.GetText();
        DeleteFileW(path.c_str());
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Reading side: tokenizer, switch table, command files.

namespace {

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// A switch name ends before a digit (its length prefix), a quote, the next
// switch, a blank or a line end.
bool EndsSwitchName(wchar_t c)
{
    return IsAsciiDigit(c) || c == L'"' || c == L'/' || c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' ||
           c == L'\0';
}

// Folds A to Z alone, so comparing switch names doesn't depend on the user's language settings.
wchar_t FoldAscii(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool EqualsIgnoreAsciiCase(const wchar_t* a, const wchar_t* b)
{
    for (; *a && *b; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) {
            return false;
        }
    }
    // The loop ends when one text does, so they are equal only if both have ended: "D" and "DP"
    // differ here.
    return *a == *b;
}

// Copies count characters from text into a buffer of size characters; false
// (buffer emptied) when they do not fit with the terminator.
bool CopyChars(wchar_t* out, int size, const wchar_t* text, long long count)
{
    if (count < 0 || count > size - 1) {
        out[0] = L'\0';
        return false;
    }
    if (count > 0) {
        memcpy(out, text, static_cast<size_t>(count) * sizeof(wchar_t));
    }
    out[count] = L'\0';
    return true;
}

// Whether the bytes read from a command file are UTF-16LE text of switches:
// an even size, no UTF-8 or big-endian byte-order mark, NUL characters only
// as padding at the end, and at least one '/' (a narrow-text file never
// holds the character U+002F, whose high byte is 0).
bool IsUtf16SwitchText(const BYTE* data, DWORD size)
{
    if (data == nullptr || size == 0 || (size % 2) != 0) {
        return false;
    }
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        return false;
    }
    if (data[0] == 0xFE && data[1] == 0xFF) {
        return false;
    }
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data);
    DWORD count = size / 2;
    bool slash = false;
    bool ended = false;
    for (DWORD i = 0; i < count; ++i) {
        if (text[i] == L'\0') {
            ended = true;
        } else if (ended) {
            // Text after a NUL is refused, because the content is later used as a terminated
            // string and would stop there.
            return false;
        } else if (text[i] == L'/') {
            slash = true;
        }
    }
    return slash;
}

// Reads a command file under exactly this name (CTempFile reads full paths
// only), refusing files that are too large or are not UTF-16 text.
bool ReadCommandFile(CTempFile& file, const wchar_t* path, const wchar_t** text)
{
    *text = nullptr;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    // The size is checked before reading so that a huge file isn't loaded, and again afterwards,
    // because the file can change in between.
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &attributes) ||
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || attributes.nFileSizeHigh != 0 ||
        attributes.nFileSizeLow > CCmdInfo::kMaxFileBytes) {
        return false;
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!file.ReadAll(path, &data, &size)) {
        return false;
    }
    if (size > CCmdInfo::kMaxFileBytes || !IsUtf16SwitchText(data, size)) {
        return false;
    }
    *text = reinterpret_cast<const wchar_t*>(data);
    return true;
}

} // namespace

// Collects the digits between a switch name and its quote; other characters, such as blanks, are
// passed over. 0 means no prefix.
int CCmdInfo::GetLengthPrefix(const wchar_t* text, int length, int& position)
{
    long long prefix = 0;
    int j = position;
    while (j < length && text[j] != L'\0' && text[j] != L'\n' && text[j] != L'"' && text[j] != L'/') {
        if (IsAsciiDigit(text[j])) {
            prefix = prefix * 10 + (text[j] - L'0');
            if (prefix > INT_MAX) {
                prefix = INT_MAX; // a hostile length: far past any text
            }
        }
        ++j;
    }
    if (j > position) {
        // Ends on the last character before the stop: in /P12"..." it comes in at index 2, stops
        // at the quote at 4 and leaves 3. When nothing was passed over, position stays on the stop
        // itself, and GetToken handles both cases.
        position = j - 1;
    }
    return static_cast<int>(prefix);
}

// Finds switch n, counted from 0, by scanning the text from its start on each call, so no state is
// kept between calls. Returns the value's length, 0 for a switch without a value, and -1 when
// there is no such switch or its value doesn't fit the buffer.
int CCmdInfo::GetToken(int n, wchar_t* name, int nameSize, wchar_t* value, int valueSize) const
{
    if (name == nullptr || value == nullptr || nameSize <= 0 || valueSize <= 0) {
        return -1;
    }
    name[0] = L'\0';
    value[0] = L'\0';
    if (n < 0) {
        return -1;
    }
    const wchar_t* t = m_szCmdLine.GetText();
    const int length = lstrlenW(t);
    bool outside = true;
    int lastPrefix = 0;
    int count = 0;
    // Wider than int because a prefix can be as large as INT_MAX, and adding it to a position
    // would overflow.
    long long i = 0;
    while (i < length) {
        if (!(outside && t[i] == L'/')) {
            // Quotes count only after a switch without a length prefix. A prefixed value may
            // contain quotes itself, so they must not change what is inside and outside.
            if (lastPrefix == 0 && t[i] == L'"') {
                outside = !outside;
            }
            ++i;
            continue;
        }
        const int nameStart = static_cast<int>(i) + 1;
        int q = nameStart;
        while (q < length && !EndsSwitchName(t[q])) {
            ++q;
        }
        int a = q;
        const int prefix = GetLengthPrefix(t, length, a);
        lastPrefix = prefix;
        if (count < n) {
            ++count;
            if (prefix > 0) {
                // Jump over the value of prefix characters; the closing
                // quote, if any, toggles nothing.
                i = static_cast<long long>(a) + prefix + 2;
            } else {
                if (t[a] == L'"') {
                    // The next line steps over this quote, so it has to be counted here; otherwise
                    // a '/' inside the value would pass for a switch. A quote further on is
                    // counted by the main loop.
                    outside = !outside;
                }
                i = static_cast<long long>(a) + 1;
            }
            continue;
        }

        // The n-th switch.
        long long result;
        if (prefix > 0) {
            result = prefix;
            // A prefix that reaches past the end leaves the value empty, though the prefix is
            // still returned, so the switch itself counts.
            if (static_cast<long long>(a) + prefix + 1 < length) {
                const wchar_t* quote = wcschr(t + a, L'"');
                if (quote == nullptr) {
                    value[0] = L'\0';
                    return -1;
                }
                // Exactly prefix characters are taken, whatever they are: /P5"a/b"c" gives a/b"c.
                // When skipped, the same switch has a = 2, and 2 + 5 + 2 = 9 is its closing quote.
                long long start = (quote - t) + 1;
                // Only a value that lies wholly within the text is taken.
                if (start + prefix <= length && !CopyChars(value, valueSize, t + start, prefix)) {
                    return -1;
                }
            }
        } else {
            int m = 0;
            int opened = -1;
            for (int j = a; j < length; ++j) {
                wchar_t c = t[j];
                // A '/' before an opening quote starts the next switch, so in /S /P "x" the S gets
                // no value. Inside the quotes it is an ordinary character.
                if (c == L'\0' || c == L'\n' || (opened < 0 && c == L'/')) {
                    break;
                }
                if (c == L'"') {
                    if (opened >= 0) {
                        break;
                    }
                    opened = j;
                } else if (opened >= 0) {
                    ++m;
                }
            }
            result = m;
            if (m > 0 && static_cast<long long>(a) + m + 1 < length &&
                !CopyChars(value, valueSize, t + opened + 1, m)) {
                return -1;
            }
        }
        int nameLength = q - nameStart;
        // A longer name is cut, not refused, so reading goes on with the switches after it.
        if (nameLength > kMaxSwitchName) {
            nameLength = kMaxSwitchName;
        }
        if (!CopyChars(name, nameSize, t + nameStart, nameLength)) {
            value[0] = L'\0';
            return -1;
        }
        return static_cast<int>(result);
    }
    return -1;
}

// Stores one switch. Names are compared without regard to case, an unknown one is ignored, and a
// repeated text switch replaces the earlier value.
void CCmdInfo::ParseParam(const wchar_t* name, const wchar_t* value)
{
    if (name == nullptr) {
        return;
    }
    if (value == nullptr) {
        value = L"";
    }
    struct TextSwitch {
        const wchar_t* name;
        CWideString CCmdInfo::*member;
    };
    struct FlagSwitch {
        const wchar_t* name;
        int32_t CCmdInfo::*member;
    };
    static const TextSwitch texts[] = {
        {L"P", &CCmdInfo::m_szPrinterName}, {L"D", &CCmdInfo::m_szDriverName}, {L"O", &CCmdInfo::m_szPortName},
        {L"M", &CCmdInfo::m_szModelID},     {L"J", &CCmdInfo::m_szOptJ},       {L"QDM", &CCmdInfo::m_szOptQDM},
        {L"T", &CCmdInfo::m_szOptT},        {L"L", &CCmdInfo::m_szOptL},       {L"N", &CCmdInfo::m_szOptN},
        {L"IC", &CCmdInfo::m_szOptIC},      {L"CN", &CCmdInfo::m_szOptCN},     {L"TC", &CCmdInfo::m_szOptTC},
        {L"X", &CCmdInfo::m_szOptX},        {L"PS", &CCmdInfo::m_szOptPS},     {L"RP", &CCmdInfo::m_szOptRP},
    };
    static const FlagSwitch flags[] = {
        {L"R", &CCmdInfo::m_fRemove},      {L"S", &CCmdInfo::m_fOptS},          {L"U", &CCmdInfo::m_fOptU},
        {L"C", &CCmdInfo::m_fOptC},        {L"E", &CCmdInfo::m_fPreference},    {L"I", &CCmdInfo::m_fIconInstall},
        {L"SPL", &CCmdInfo::m_fOptSPL},    {L"DP", &CCmdInfo::m_fOptDP},        {L"A", &CCmdInfo::m_fOptA},
        {L"ASMRT", &CCmdInfo::m_fOptASMRT}, {L"PPOP", &CCmdInfo::m_fPopup},     {L"BSR", &CCmdInfo::m_fOptBSR},
        {L"TD", &CCmdInfo::m_fEntryIconDlg},
    };
    for (const TextSwitch& s : texts) {
        if (EqualsIgnoreAsciiCase(name, s.name)) {
            this->*s.member = value;
            return;
        }
    }
    for (const FlagSwitch& s : flags) {
        if (EqualsIgnoreAsciiCase(name, s.name)) {
            // The presence of the switch sets the flag and its value isn't looked at: /S "0" also
            // gives 1.
            this->*s.member = 1;
            if (s.member == &CCmdInfo::m_fOptSPL) {
                TrayLogWrite(L"/SPL");
            }
            return;
        }
    }
    // Another value than these two leaves m_IconFrom as it was.
    if (EqualsIgnoreAsciiCase(name, L"EF")) {
        if (EqualsIgnoreAsciiCase(value, L"HKCU")) {
            m_IconFrom = 1;
        } else if (EqualsIgnoreAsciiCase(value, L"HKLM")) {
            m_IconFrom = 2;
        }
        return;
    }
    if (EqualsIgnoreAsciiCase(name, L"HWND")) {
        // Text that doesn't begin with a number gives 0, which FormatParamText treats as no
        // window.
        m_nHwnd = static_cast<int32_t>(wcstol(value, nullptr, 10));
        TrayLogWriteNumber(L"/HWND", m_nHwnd);
        return;
    }
}

// Applies the switches of m_szCmdLine, then those of the file it names, one level deeper. Returns
// 0 when a named file can't be used; the switches read before that remain set.
int CCmdInfo::ParseText(int depth)
{
    wchar_t name[kTokenBuffer];
    wchar_t value[kTokenBuffer];
    bool fileNamed = false;
    // The limit bounds the work, since GetToken starts over for each n. A value too long for the
    // buffer also gives -1 and so ends the reading there.
    for (int n = 0; n < kMaxSwitches && GetToken(n, name, kTokenBuffer, value, kTokenBuffer) != -1; ++n) {
        ParseParam(name, value);
        // Only noted here: the file is read after the last switch of this text, so its values
        // replace those of the command line. If /FU is repeated, the last one counts.
        if (EqualsIgnoreAsciiCase(name, L"FU")) {
            m_szParamFile = value;
            fileNamed = true;
        }
    }
    if (!fileNamed) {
        return 1;
    }
    // A file that names itself, or a chain of files, ends here.
    if (depth >= kMaxFileDepth) {
        return 0;
    }

    CWideString fileName = m_szParamFile;
    CTempFile file;
    const wchar_t* text = nullptr;
    if (!ReadCommandFile(file, fileName, &text)) {
        // A bare name is looked for in the temporary folder, never in the
        // current folder.
        std::wstring folder = TempFolder();
        m_szTempDir = folder.empty() ? L".\\" : folder.c_str();
        if (folder.empty() || !IsBareName(fileName)) {
            return 0;
        }
        std::wstring path = folder + fileName.GetText();
        if (path.size() > kMaxPath - 1) {
            return 0;
        }
        if (!ReadCommandFile(file, path.c_str(), &text)) {
            // A file in the temporary folder that can't be read or is refused is deleted. One
            // given by its full path returned above and stays.
            DeleteParamFile(path.c_str());
            return 0;
        }
    }
    // The recursive call reads m_szCmdLine, so the file's text has to take its place first;
    // afterwards the original command line is gone.
    m_szCmdLine = text;
    int result = ParseText(depth + 1);
    // An autostart command file (/EF) stays for the next start.
    if (m_IconFrom != 1 && m_IconFrom != 2) {
        // A command file is used once, and it goes even when a file named inside it failed.
        file.Delete();
    }
    return result;
}

int CCmdInfo::ParseCommandLine()
{
    if (!ParseText(0)) {
        return 0;
    }
    // The printer comes first because the model is looked up by the driver name found here. A
    // failed lookup doesn't fail the parse; the members concerned stay empty.
    FillPrinterInfo();
    FillModelID();
    return 1;
}

int CCmdInfo::FillPrinterInfo()
{
    // With both names given the spooler isn't asked. If one is missing, its answer replaces the
    // given one too, wherever it isn't empty.
    if (!m_szDriverName.IsEmpty() && !m_szPortName.IsEmpty()) {
        return 1;
    }
    if (m_szPrinterName.IsEmpty()) {
        return 0;
    }
    wchar_t driver[kMaxPath] = L"";
    wchar_t port[kMaxPath] = L"";
    if (!GetPrinterDriverAndPort(m_szPrinterName, driver, kMaxPath, port, kMaxPath)) {
        return 0;
    }
    // A name the spooler could not give keeps what the command line said.
    if (driver[0] != L'\0') {
        m_szDriverName = driver;
    }
    if (port[0] != L'\0') {
        m_szPortName = port;
    }
    return (!m_szDriverName.IsEmpty() && !m_szPortName.IsEmpty()) ? 1 : 0;
}

// A model from the command line or file wins over the lookup. Without a driver name there is
// nothing to look up by.
int CCmdInfo::FillModelID()
{
    if (!m_szModelID.IsEmpty()) {
        return 1;
    }
    if (m_szDriverName.IsEmpty()) {
        return 0;
    }
    CWideString modelId;
    GetDriverModelID(m_szPrinterName, m_szDriverName, modelId);
    m_szModelID = modelId;
    // Success is judged by the text that arrived, not by the result of the call.
    return m_szModelID.IsEmpty() ? 0 : 1;
}
