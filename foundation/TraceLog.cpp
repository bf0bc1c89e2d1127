// The engine's trace log (UTF-16LE, one scope object per traced method) and
// the tray program's narrow-text log lines.
#include "TraceLog.h"

#include <shlobj.h>
#include <share.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// The switches are tested without a lock and changed by an interlocked exchange, so a change
// reaches other threads at their next test.
LONG volatile g_traceEnable = 0;
LONG volatile g_trayEnable = 0;
// Nesting depth per trace level, shared by all threads of the process.
LONG volatile g_depth[3] = { 0, 0, 0 };
TraceTickSource volatile g_tickSource = nullptr;

// The log paths: set by start-up code or tests, else the default under the
// common application-data folder (worked out once, when first needed).
SRWLOCK g_pathLock = SRWLOCK_INIT;
CWideString g_tracePath;
CWideString g_trayPath;
bool g_tracePathSet = false;
bool g_trayPathSet = false;

// The relative part must start with its own backslash, because it is appended straight to the
// folder. The fallback is used when the shell reports no folder.
CWideString DefaultLogPath(const wchar_t* relative, const wchar_t* fallback)
{
    wchar_t folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) && folder[0])
        return CWideString(folder) + relative;
    return CWideString(fallback);
}

// Returns a copy of the path, so callers use it without the lock. The usual case needs just the
// shared lock; when no path is set, the default is worked out with no lock held, since it asks the
// shell, and is then stored under the exclusive lock.
CWideString ReadPath(CWideString& path, bool& set, const wchar_t* relative, const wchar_t* fallback)
{
    AcquireSRWLockShared(&g_pathLock);
    CWideString result;
    bool known = set;
    if (known)
        result = path;
    ReleaseSRWLockShared(&g_pathLock);
    if (known)
        return result;
    CWideString computed = DefaultLogPath(relative, fallback);
    AcquireSRWLockExclusive(&g_pathLock);
    // Between the two locks another thread may have set a path; that one is kept and the computed
    // default is dropped.
    if (!set) {
        path = computed;
        set = true;
    }
    result = path;
    ReleaseSRWLockExclusive(&g_pathLock);
    return result;
}

// Null clears the set flag, so the next ReadPath works out the default again. An empty text does
// count as set, and the writers then refuse to write.
void WritePath(CWideString& path, bool& set, const wchar_t* value)
{
    CWideString copy(value);
    AcquireSRWLockExclusive(&g_pathLock);
    path = copy;
    set = value != nullptr;
    ReleaseSRWLockExclusive(&g_pathLock);
}

DWORD TickNow()
{
    // Read once into a local, so that a source reset to null between the test and the call does no
    // harm.
    TraceTickSource source = g_tickSource;
    return source ? source() : GetTickCount();
}

// Reads a value of at most four bytes; 0 when it is missing or longer.
DWORD ReadUserSwitch(const wchar_t* keyPath, const wchar_t* valueName, bool requireDword, bool& keyOpened)
{
    HKEY key = nullptr;
    // The flag lets the caller tell a missing key from a missing or zero value.
    keyOpened = RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (!keyOpened)
        return 0;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG rc = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (requireDword && type != REG_DWORD))
        return 0;
    return value;
}

int LevelIndex(int level)
{
    // An unknown level falls back to 0, which keeps the index inside the three depth counters.
    return (level >= 0 && level <= 2) ? level : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Engine trace switch and path

void SetTraceEnable(int enable)
{
    InterlockedExchange(&g_traceEnable, enable ? 1 : 0);
}

int GetTraceEnable()
{
    return g_traceEnable;
}

void SetTraceLogPath(const wchar_t* path)
{
    WritePath(g_tracePath, g_tracePathSet, path);
}

CWideString GetTraceLogPath()
{
    return ReadPath(g_tracePath, g_tracePathSet, L"\\KAVRI\\JOV3\\JOV4.LOG", L"C:\\JOV4.LOG");
}

void InitTraceFromRegistry()
{
    bool opened = false;
    DWORD value = ReadUserSwitch(L"Software\\Kavri\\JOV3", L"log", true, opened);
    // Without the key the switch keeps its state; a key without a usable value turns tracing off.
    if (opened)
        SetTraceEnable(value != 0 ? 1 : 0);
}

void SetTraceTickSource(TraceTickSource source)
{
    g_tickSource = source;
}

// ---------------------------------------------------------------------------
// Trace scopes

CTraceLog::CTraceLog(const wchar_t* scopeName, int level)
    : m_level(0), m_processId(0), m_threadId(0), m_active(false)
{
    // A scope made while tracing is off stays inactive for its whole life, even if the switch goes
    // on later.
    if (!GetTraceEnable())
        return;
    // The path is copied once, so the scope goes on writing to the same file after a path change.
    m_path = GetTraceLogPath();
    m_processId = GetCurrentProcessId();
    m_threadId = GetCurrentThreadId();
    m_level = LevelIndex(level);
    // This must come before the heading lines, because Printf writes nothing for an inactive
    // scope.
    m_active = true;
    Printf(L"\n");
    Printf(L"---\n");
    if (scopeName)
        Printf(L"%s\n", scopeName);
    // Raised after the heading, so the scope's name stands at the outer depth and the lines that
    // follow are indented one step more.
    InterlockedIncrement(&g_depth[m_level]);
}

CTraceLog::~CTraceLog()
{
    // Undo exactly what the constructor did, even when the switch has
    // changed since.
    if (m_active)
        InterlockedDecrement(&g_depth[m_level]);
}

int CTraceLog::GetDepth(int level)
{
    return g_depth[LevelIndex(level)];
}

int CTraceLog::Printf(const wchar_t* format, ...)
{
    if (!GetTraceEnable() || !m_active || !format)
        return 0;
    CWideString text;
    va_list args;
    va_start(args, format);
    text.VPrintf(format, args);
    va_end(args);
    return WriteText(text.GetText());
}

int CTraceLog::WriteText(const wchar_t* text)
{
    if (!GetTraceEnable() || !m_active || m_path.IsEmpty())
        return 0;
    // The file is opened and closed for each line. Others may read it meanwhile, but a second
    // writer's open fails and its line is dropped with a result of 0.
    HANDLE file = CreateFileW(m_path.GetText(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    LARGE_INTEGER size = {};
    // A new or empty file first gets the UTF-16LE byte order mark.
    if (GetFileSizeEx(file, &size) && size.QuadPart == 0) {
        static const BYTE bom[2] = { 0xFF, 0xFE };
        WriteFile(file, bom, 2, &written, nullptr);
    }
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(file, zero, nullptr, FILE_END)) {
        CloseHandle(file);
        return 0;
    }
    DWORD tick = TickNow();
    CWideString line;
    // The tick prints as minutes, seconds and milliseconds: 3725042 gives "   62:05.042".
    line.Printf(L"%04X;%04X;%5u:%02u.%03u; ", m_processId, m_threadId, tick / 60000, (tick / 1000) % 60,
                tick % 1000);
    LONG depth = g_depth[m_level];
    if (depth > 0)
        line += CWideString(L' ', 2 * depth);
    line += text;
    DWORD bytes = static_cast<DWORD>(line.GetLength()) * sizeof(wchar_t);
    BOOL ok = WriteFile(file, line.GetText(), bytes, &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes ? 1 : 0;
}

void CTraceLog::ByteToHex(unsigned char value, wchar_t out[2])
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    // The high half comes first: 0xA7 gives 'A' and '7'. No terminator is written.
    out[0] = digits[value >> 4];
    out[1] = digits[value & 0x0F];
}

// Writes the label and then the bytes as one line: the label "R:" with bytes 01 and FF gives "R:01
// FF" and a newline. Each byte takes three characters, two digits and a separator, so the text is
// exactly labelLength + 3 * count long.
void CTraceLog::DumpBytes(const void* data, int count, int mode, const wchar_t* label)
{
    if (!GetTraceEnable() || !m_active || !data || count <= 0 || !label || !*label)
        return;
    int labelLength = GetTextLength(label);
    // Dividing instead of multiplying avoids overflow and keeps the total within the largest
    // capacity a CWideString accepts.
    if (count > (0x3FFFFFF0 - labelLength) / 3)
        return;
    CWideString text;
    wchar_t* buffer = text.OpenBufferSetLength(labelLength + 3 * count);
    wmemcpy(buffer, label, static_cast<size_t>(labelLength));
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    wchar_t* p = buffer + labelLength;
    for (int i = 0; i < count; ++i) {
        ByteToHex(bytes[i], p);
        p[2] = (i + 1 < count) ? L' ' : L'\n';
        p += 3;
    }
    // The dump is data: it is written as it stands, never read as a format.
    WriteText(text.GetText());
}

void CTraceLog::DumpStatusReply(const void* data, int count, int mode)
{
    DumpBytes(data, count, mode, L"Binary Status Reply:");
}

// ---------------------------------------------------------------------------
// Tray program log

void SetTrayLogEnable(int enable)
{
    InterlockedExchange(&g_trayEnable, enable ? 1 : 0);
}

void SetTrayLogPath(const wchar_t* path)
{
    WritePath(g_trayPath, g_trayPathSet, path);
}

int InitTraceLog(const wchar_t* logPath, const wchar_t* switchValue)
{
    SetTrayLogEnable(0);
    // An empty path, unlike null, is no request for the default: until a path is set, tray lines
    // go nowhere.
    SetTrayLogPath(L"");
    if (logPath == nullptr || logPath[0] == L'\0' || wcslen(logPath) > MAX_PATH - 1)
        return 0;
    SetTrayLogPath(logPath);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\KAVRI\\JOV3", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    LONG rc = RegQueryValueExW(key, switchValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || value == 0)
        return 0;
    SetTrayLogEnable(1);
    return 1;
}

namespace {

// Appends one line (prefix + text) to the tray log as narrow text; the
// stream's text mode turns each "\n" into CR LF.
int WriteTrayLine(const wchar_t* text)
{
    CWideString path = ReadPath(g_trayPath, g_trayPathSet, L"\\KAVRI\\JOV3\\Z_K40IC.LOG", L"C:\\Z_K40IC.LOG");
    if (path.IsEmpty())
        return 0;
    // The size includes the terminator, so prefixLength + needed bytes hold the finished line and
    // its NUL.
    int needed = WideToAnsi(nullptr, text, 0);
    if (needed <= 0)
        return 0;
    char prefix[48];
    DWORD tick = TickNow();
    _snprintf(prefix, sizeof prefix - 1, "%04X;%5u:%02u.%03u; ", static_cast<unsigned>(GetCurrentProcessId()),
              static_cast<unsigned>(tick / 60000), static_cast<unsigned>((tick / 1000) % 60),
              static_cast<unsigned>(tick % 1000));
    // _snprintf adds no terminator when the text fills its limit, so the last byte is set by hand.
    prefix[sizeof prefix - 1] = 0;
    size_t prefixLength = strlen(prefix);
    char* line = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, prefixLength + static_cast<size_t>(needed)));
    if (!line)
        return 0;
    memcpy(line, prefix, prefixLength);
    WideToAnsi(line + prefixLength, text, needed);
    FILE* file = _wfsopen(path.GetText(), L"a+", _SH_DENYNO);
    int result = 0;
    if (file) {
        result = fputs(line, file) >= 0 ? 1 : 0;
        // The text may reach the disk only when the stream closes, so a failed close also means a
        // lost line.
        if (fclose(file) != 0)
            result = 0;
    }
    HeapFree(GetProcessHeap(), 0, line);
    return result;
}

} // namespace

int TrayLogWrite(const wchar_t* text)
{
    if (!g_trayEnable || !text)
        return 0;
    return WriteTrayLine((CWideString(text) + L"\n").GetText());
}

int TrayLogWriteText(const wchar_t* label, const wchar_t* text)
{
    if (!g_trayEnable || !label || !text)
        return 0;
    return WriteTrayLine((CWideString(label) + L" : " + text + L"\n").GetText());
}

int TrayLogWriteNumber(const wchar_t* label, int number)
{
    if (!g_trayEnable || !label)
        return 0;
    wchar_t digits[16];
    // The longest int, "-2147483648", takes 11 characters and fits.
    _snwprintf(digits, 15, L"%d", number);
    digits[15] = 0;
    return WriteTrayLine((CWideString(label) + L" : " + digits + L"\n").GetText());
}
