/*
 * Derives the library's path in two steps: a From method caches a directory and a data-file path,
 * then BuildLibraryPath joins the directory with a name read from the data file. Each From method
 * clears that cache first, so a failed lookup leaves nothing of an earlier one and a build after
 * it yields an empty path.
 */
#include "DrvRegPathW.h"
#include "SystemHelpers.h"

#include <winspool.h>
#include <vector>

namespace {

const wchar_t kSection[] = L"User Mode Printer Driver Information";
const wchar_t kValueName[] = L"QDRGIO01";
const wchar_t kDefaultName[] = L"DRVREGIO.DLL";

// The text up to its last "\"; empty when it holds none.
std::wstring DirectoryOf(const wchar_t* path)
{
    if (!path)
        return std::wstring();
    const wchar_t* last = wcsrchr(path, L'\\');
    if (!last)
        return std::wstring();
    // For C:\drv\a.dll the result is C:\drv, without the trailing backslash.
    return std::wstring(path, last - path);
}

} // namespace

void CDrvRegPathW::SetFromDriverFiles(const wchar_t* driverPath, const wchar_t* dataFile)
{
    m_driverDir = DirectoryOf(driverPath);
    m_dataFile.clear();
    if (dataFile && dataFile[0]) {
        // A bare name such as a.dat, with the directory C:\drv, becomes C:\drv\a.dat; without a
        // directory it is dropped.
        if (wcschr(dataFile, L'\\'))
            m_dataFile = dataFile;
        else if (!m_driverDir.empty())
            m_dataFile = m_driverDir + L"\\" + dataFile;
    }
}

bool CDrvRegPathW::FromPrinter(const wchar_t* printer)
{
    m_driverDir.clear();
    m_dataFile.clear();
    if (!printer || !printer[0])
        return false;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer), &handle, nullptr))
        return false;
    bool found = false;
    DWORD needed = 0;
    // This call has no buffer and is expected to fail, but it reports the size in bytes that the
    // second one needs.
    GetPrinterDriverW(handle, nullptr, 3, nullptr, 0, &needed);
    if (needed > 0) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterDriverW(handle, nullptr, 3, buffer.data(), needed, &needed)) {
            const DRIVER_INFO_3W* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
            // The strings lie inside buffer, so they are copied into the members before it goes
            // away.
            SetFromDriverFiles(info->pDriverPath, info->pDataFile);
            found = true;
        }
    }
    ClosePrinter(handle);
    return found;
}

bool CDrvRegPathW::FromDriver(const wchar_t* driver)
{
    m_driverDir.clear();
    m_dataFile.clear();
    if (!driver || !driver[0])
        return false;
    DWORD needed = 0, count = 0;
    EnumPrinterDriversW(nullptr, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0)
        return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, nullptr, 2, buffer.data(), needed, &needed, &count))
        return false;
    const DRIVER_INFO_2W* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        // The comparison ignores case, and the first match ends the search.
        if (info[i].pName && lstrcmpiW(info[i].pName, driver) == 0) {
            SetFromDriverFiles(info[i].pDriverPath, info[i].pDataFile);
            return true;
        }
    }
    return false;
}

bool CDrvRegPathW::FromDataFile(const wchar_t* dataFile)
{
    m_driverDir.clear();
    m_dataFile.clear();
    if (!dataFile || !dataFile[0])
        return false;
    m_driverDir = DirectoryOf(dataFile);
    m_dataFile = dataFile;
    return true;
}

const std::wstring& CDrvRegPathW::BuildLibraryPath()
{
    m_libraryPath.clear();
    // A relative directory would resolve against the current folder: refuse.
    if (m_driverDir.empty() || !::IsFullPath(m_driverDir.c_str()))
        return m_libraryPath;

    wchar_t value[64] = {0};
    // Given a bare file name, the profile call would look in the Windows directory, so only a full
    // path is read. A missing file or entry leaves value empty, which selects the default name
    // below; a name over 63 characters is cut.
    if (!m_dataFile.empty() && ::IsFullPath(m_dataFile.c_str()))
        GetPrivateProfileStringW(kSection, kValueName, L"", value, 64, m_dataFile.c_str());

    m_libraryPath = m_driverDir + L"\\" + (value[0] ? value : kDefaultName);
    return m_libraryPath;
}
