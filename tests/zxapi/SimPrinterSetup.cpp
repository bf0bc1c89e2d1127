/*
 * Gives a test its own temporary folder with a printer description and a call journal, and
 * publishes both paths through environment variables. The description is written before the
 * variables are set and the library path is overridden; the destructor clears those settings
 * before it deletes the files. Count works on the text that Journal reads afresh at each call.
 * Variables and override belong to the whole process, so a second live object would replace the
 * settings of the first.
 */
#include "SimPrinterSetup.h"

#include "ZxApiBase.h"

#include <sstream>

namespace {
// Together with the process ID this keeps folder names distinct between objects of one run and
// between programs running side by side.
int g_serial = 0;

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}
} // namespace

std::wstring SimPrinterSetup::BinFile(const wchar_t* name)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path = exe;
    // Keeps the trailing backslash: C:\t\a.exe becomes C:\t\, ready for the file name.
    path.erase(path.find_last_of(L'\\') + 1);
    return path + name;
}

SimPrinterSetup::SimPrinterSetup(const char* description, const wchar_t* library)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    m_folder = std::wstring(temp) + L"jovtest_zxapi_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(++g_serial);
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_printerFile = m_folder + L"\\printers.txt";
    m_journalFile = m_folder + L"\\journal.txt";
    WriteFileBytes(m_printerFile, description);
    // Process IDs get reused, so a journal left by an earlier run could otherwise add to the
    // counts.
    DeleteFileW(m_journalFile.c_str());
    SetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", m_printerFile.c_str());
    SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", m_journalFile.c_str());
    UseLibrary(library);
}

SimPrinterSetup::~SimPrinterSetup()
{
    CZxApiBase::SetLibraryPathOverride(nullptr);
    SetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", nullptr);
    SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", nullptr);
    DeleteFileW(m_printerFile.c_str());
    DeleteFileW(m_journalFile.c_str());
    // RemoveDirectoryW removes only an empty folder, so both files have to go first.
    RemoveDirectoryW(m_folder.c_str());
}

void SimPrinterSetup::UseLibrary(const wchar_t* name)
{
    m_library = BinFile(name);
    CZxApiBase::SetLibraryPathOverride(m_library.c_str());
}

std::string SimPrinterSetup::Journal() const
{
    std::string text;
    // Full sharing lets the journal be read while another handle still has it open for writing.
    HANDLE h = CreateFileW(m_journalFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

int SimPrinterSetup::Count(const char* entry, const char* name, bool sizeQueries) const
{
    std::istringstream lines(Journal());
    std::string line;
    int count = 0;
    // The space stops a longer entry name with the same beginning from matching; a line holding
    // just the name is accepted separately.
    const std::string head = std::string(entry) + " ";
    while (std::getline(lines, line)) {
        if (line.compare(0, head.size(), head) != 0 && line != entry && line != std::string(entry) + "\r")
            continue;
        // The closing quote matters: Alpha must not count lines for "Alpha Two".
        if (name && line.find(std::string(" name=\"") + name + "\"") == std::string::npos)
            continue;
        if (sizeQueries && line.find(" buffer=0") == std::string::npos)
            continue;
        ++count;
    }
    return count;
}
