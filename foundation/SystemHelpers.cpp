/*
 * Starts programs from a separate path and arguments or from one raw command line, and answers
 * small questions about paths and ANSI text. Both ways of starting end in one helper that puts the
 * program in quotes. The raw form must first find where the program ends, for which it uses the
 * full-path test and a look at the disk. No state is kept between calls.
 */
#include "SystemHelpers.h"

#include <string>

namespace {

bool IsExistingFile(const std::wstring& path)
{
    // A folder does not count, so "C:\My" is passed over when it is a folder beside "C:\My App".
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Starts "\"program\"" followed by `tail` (which carries its own separator).
int StartQuoted(const std::wstring& program, const std::wstring& tail)
{
    // A quote inside the name would end the quoting early and turn the rest of the name into
    // arguments.
    if (program.empty() || program.find(L'"') != std::wstring::npos)
        return 0;
    std::wstring line = L"\"" + program + L"\"" + tail;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof(process));
    // CreateProcessW may write into the command line, so it gets a writable buffer. With no
    // application name given, the program is read from the quoted first part.
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0;
    // Closing the handles does not end the new process; keeping them would leak two for each
    // start.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

} // namespace

int ExecCommandLine(const wchar_t* program, const wchar_t* arguments)
{
    if (!program)
        return 0;
    std::wstring tail;
    if (arguments && arguments[0])
        tail = std::wstring(L" ") + arguments;
    return StartQuoted(program, tail);
}

int ExecCommandLine(wchar_t* commandLine)
{
    if (!commandLine)
        return 0;
    std::wstring line(commandLine);
    size_t start = line.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return 0;
    line.erase(0, start);

    if (line[0] == L'"') {
        size_t close = line.find(L'"', 1);
        if (close == std::wstring::npos)
            return 0;
        return StartQuoted(line.substr(1, close - 1), line.substr(close + 1));
    }

    // Longest prefix that ends at a blank (or the end) and names a file.
    // No ".exe" is added: "C:\Program" + ".exe" is what must never start.
    size_t end = line.size();
    // For "C:\My App\x.exe /q" the whole line is tried first and names no file; the cut at the
    // last blank leaves "C:\My App\x.exe", and " /q" becomes the tail.
    for (;;) {
        std::wstring candidate = line.substr(0, end);
        if (IsFullPath(candidate.c_str()) && IsExistingFile(candidate))
            return StartQuoted(candidate, line.substr(end));
        if (end == 0)
            break;
        // Searching from end - 1 steps past the character at the last cut, so the candidate
        // shrinks each round and the loop ends.
        size_t blank = line.find_last_of(L" \t", end - 1);
        if (blank == std::wstring::npos || blank == 0)
            break;
        end = blank;
    }
    // A full path that names no file fails: starting its first blank-free
    // part would run whatever program lies at the cut path.
    if (IsFullPath(line.c_str()))
        return 0;
    size_t blank = line.find_first_of(L" \t");
    if (blank == std::wstring::npos)
        return StartQuoted(line, std::wstring());
    return StartQuoted(line.substr(0, blank), line.substr(blank));
}

bool IsFullPath(const wchar_t* path)
{
    if (!path)
        return false;
    if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':'
        && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    return path[0] == L'\\' && path[1] == L'\\' && path[2] != 0;
}

bool IsChmFile(const wchar_t* path)
{
    if (!path)
        return false;
    const wchar_t* dot = wcsrchr(path, L'.');
    if (!dot)
        return false;
    static const wchar_t kExtension[] = L".chm";
    // A shorter ending such as ".ch" fails on its NUL, so nothing past the terminator is read.
    for (int i = 0; i < 4; ++i) {
        wchar_t c = dot[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != kExtension[i])
            return false;
    }
    return true;
}

int CompareAnsiIgnoreCase(const char* a, const char* b, int count)
{
    // A null text sorts before a real one, and two nulls are equal.
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        // Unsigned bytes make 0x80 and above sort after ASCII.
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            break;
    }
    return 0;
}
