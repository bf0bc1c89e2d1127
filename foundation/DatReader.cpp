/*
 * Turns a printer or driver name into values from the driver's set-up data file. The spooler gives
 * the driver's data file and folder, a profile entry in that data file names the set-up file,
 * CDatFile reads it and CDatRegistry parses it. Printer names go through LocateByPrinter and
 * driver names through GetDriverFiles; both routes meet in DatPathFromDataFile. Load runs the
 * whole chain, Query adds the lookup of one value, and the GetPrivateReg methods turn a failure
 * into an empty text or -1.
 */
#include "DatReader.h"

#include "DatRegistry.h"
#include "PrinterAccess.h"

#include <string>
#include <vector>

namespace {

// Driver information level 3 of a printer (opened and closed here); empty
// on failure. A buffer that usually fits is tried first: every spooler call
// costs a good many registry requests, the size query as much as the read.
std::vector<BYTE> ReadDriverInfo3(const wchar_t* printerName)
{
    std::vector<BYTE> buffer;
    HANDLE printer = nullptr;
    if (!OpenPrinterForUse(printerName, &printer)) {
        return buffer;
    }
    // On success the buffer keeps its full 4096 bytes, so its size is not the size of the data;
    // callers test only whether it is empty.
    const DWORD kFirstTry = 4096;
    buffer.resize(kFirstTry);
    DWORD needed = 0;
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), kFirstTry, &needed)) {
        buffer.clear();
        // Retry only when the buffer was too small, with the size the spooler asked for. If the
        // second call fails too, for instance because the driver information grew in between, the
        // result is empty.
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed >= sizeof(DRIVER_INFO_3W)) {
            buffer.resize(needed);
            if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) {
                buffer.clear();
            }
        }
    }
    ClosePrinter(printer);
    return buffer;
}

std::wstring DirectoryOf(const wchar_t* path)
{
    // A null path becomes an empty text. "C:\drv\a.dll" gives "C:\drv", and a path without a
    // backslash comes back whole.
    std::wstring text = path != nullptr ? path : L"";
    size_t slash = text.find_last_of(L'\\');
    return slash == std::wstring::npos ? text : text.substr(0, slash);
}

std::wstring JoinBare(const wchar_t* file, const std::wstring& directory)
{
    std::wstring name = file != nullptr ? file : L"";
    // A name with a backslash already carries a path and stays as it is. A bare one needs the
    // folder, because the profile functions look for a file without a path in the Windows folder.
    if (name.empty() || name.find(L'\\') != std::wstring::npos || directory.empty()) {
        return name;
    }
    return directory + L"\\" + name;
}

// What one driver information read says of a printer's driver files.
struct DriverFiles {
    CWideString dataFile;  // joined to the driver folder when bare; empty: none
    CWideString directory; // without a trailing "\"; empty: none
    CWideString name;
};

bool ReadDriverFiles(const wchar_t* printerName, DriverFiles& files)
{
    std::vector<BYTE> info = ReadDriverInfo3(printerName);
    if (info.empty()) {
        return false;
    }
    // The string pointers in this structure point into info, so they may be used only while info
    // is alive and unchanged.
    const DRIVER_INFO_3W* d = reinterpret_cast<const DRIVER_INFO_3W*>(info.data());
    const std::wstring directory = DirectoryOf(d->pDriverPath);
    files.directory = directory.c_str();
    if (d->pDataFile != nullptr && d->pDataFile[0] != L'\0') {
        files.dataFile = JoinBare(d->pDataFile, directory).c_str();
    }
    if (d->pName != nullptr && d->pName[0] != L'\0') {
        files.name = d->pName;
    }
    // True means that the driver information was read, not that the members are filled. Callers
    // test the member they need.
    return true;
}

bool IsNt()
{
    return DatOsInfo::Current().platformId == VER_PLATFORM_WIN32_NT;
}

} // namespace

int CDatReader::GetDriverDirectory(const CWideString& printerName, CWideString& directory) const
{
    directory.Clear();
    DriverFiles files;
    // The name is tested first, so an empty one costs no spooler call. GetDataFilePath and
    // GetDriverName follow the same pattern, and each call makes its own driver information read.
    if (printerName.IsEmpty() || !ReadDriverFiles(printerName, files)) {
        return 0;
    }
    directory = files.directory;
    return directory.IsEmpty() ? 0 : 1;
}

int CDatReader::GetDataFilePath(const CWideString& printerName, CWideString& dataFile) const
{
    dataFile.Clear();
    DriverFiles files;
    if (printerName.IsEmpty() || !ReadDriverFiles(printerName, files)) {
        return 0;
    }
    dataFile = files.dataFile;
    return dataFile.IsEmpty() ? 0 : 1;
}

int CDatReader::GetDriverName(const CWideString& printerName, CWideString& driverName) const
{
    driverName.Clear();
    DriverFiles files;
    if (printerName.IsEmpty() || !ReadDriverFiles(printerName, files)) {
        return 0;
    }
    driverName = files.name;
    return driverName.IsEmpty() ? 0 : 1;
}

int CDatReader::GetDriverFiles(const CWideString& driverName, CWideString& dataFile, CWideString& directory) const
{
    dataFile.Clear();
    directory.Clear();
    if (driverName.IsEmpty()) {
        return 0;
    }
    DWORD needed = 0;
    DWORD count = 0;
    // This call only asks for the size and is expected to fail, so its result is ignored. A size
    // below one structure means that there is nothing to list or that the query failed.
    EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    if (needed < sizeof(DRIVER_INFO_3W)) {
        return 0;
    }
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) {
        return 0;
    }
    const DRIVER_INFO_3W* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const DRIVER_INFO_3W& d = drivers[i];
        if (!DriverNamesEqual(d.pName, driverName)) {
            continue;
        }
        std::wstring dir = DirectoryOf(d.pDriverPath);
        // The first driver of that name settles the search: without a data file or folder the
        // answer is 0, and later entries are not tried. A result of 1 therefore guarantees a
        // non-empty folder.
        if (d.pDataFile == nullptr || d.pDataFile[0] == L'\0' || dir.empty()) {
            return 0;
        }
        dataFile = JoinBare(d.pDataFile, dir).c_str();
        directory = dir.c_str();
        return 1;
    }
    return 0;
}

int CDatReader::DatPathFromDataFile(const wchar_t* dataFile, const wchar_t* driverName, const wchar_t* directory,
                                    CWideString& datPath)
{
    datPath.Clear();
    if (dataFile == nullptr || dataFile[0] == L'\0') {
        return 0;
    }
    std::wstring value;
    // The platform decides where the name is kept. On NT it is one fixed section and key, and
    // driverName plays no part; elsewhere the section is named after the driver.
    if (IsNt()) {
        // Room for 64 characters and the terminator; the same 65 is passed as the size below, so
        // the two must change together.
        wchar_t buffer[65] = L"";
        GetPrivateProfileStringW(L"User Mode Printer Driver Information", L"SADatI", L"", buffer, 65, dataFile);
        value = buffer;
    } else {
        wchar_t buffer[MAX_PATH] = L"";
        GetPrivateProfileStringW(driverName != nullptr ? driverName : L"", L"52", L"", buffer, MAX_PATH, dataFile);
        value = buffer;
        // Only the text before the first comma is the file name: "X.DAT,1" gives "X.DAT". A value
        // that starts with a comma becomes empty and counts as no name.
        size_t comma = value.find(L',');
        if (comma != std::wstring::npos) {
            value.erase(comma);
        }
    }
    if (value.empty()) {
        return 0;
    }
    std::wstring dir = directory != nullptr ? directory : L"";
    // With the folder "C:\drv" and the value "X.DAT" the result is "C:\drv\X.DAT". The backslash
    // is added here, so the folder must come without one.
    datPath = (dir.empty() ? value : dir + L"\\" + value).c_str();
    return 1;
}

int CDatReader::LocateByPrinter(const CWideString& printerName, CWideString& datPath, CWideString& directory) const
{
    datPath.Clear();
    directory.Clear();
    // The data file, the folder and the name come from one read of the
    // driver's information.
    DriverFiles files;
    if (printerName.IsEmpty() || !ReadDriverFiles(printerName, files) || files.dataFile.IsEmpty()) {
        return 0;
    }
    directory = files.directory;
    return DatPathFromDataFile(files.dataFile, files.name, files.directory, datPath);
}

int CDatReader::GetDatFilePath(const CWideString& printerName, CWideString& datPath) const
{
    CWideString directory;
    return LocateByPrinter(printerName, datPath, directory);
}

int CDatReader::GetDatFilePathByDriver(const CWideString& driverName, CWideString& datPath) const
{
    datPath.Clear();
    CWideString dataFile;
    CWideString directory;
    // GetDriverFiles also rejects an empty driver name, so no separate test is needed here.
    if (!GetDriverFiles(driverName, dataFile, directory)) {
        return 0;
    }
    return DatPathFromDataFile(dataFile, driverName, directory, datPath);
}

bool CDatReader::Load(Source source, const CWideString& name, CDatRegistry& registry) const
{
    // Cleared before the first test, so that no early return leaves values from an earlier load in
    // the caller's registry.
    registry.Clear();
    if (name.IsEmpty()) {
        return false;
    }
    CWideString datPath;
    CWideString directory;
    bool located;
    bool directoryKnown;
    if (source == ByPrinter) {
        located = LocateByPrinter(name, datPath, directory) != 0;
        // A printer's set-up file can be located while its driver folder is unknown, so the two
        // facts are kept apart.
        directoryKnown = located && !directory.IsEmpty();
    } else {
        CWideString dataFile;
        located = GetDatFilePathByDriver(name, datPath) != 0;
        // GetDatFilePathByDriver does not hand back the folder, so the installed drivers are
        // listed a second time to get it.
        directoryKnown = located && GetDriverFiles(name, dataFile, directory) != 0;
    }
    if (!located) {
        return false;
    }
    CDatFile file;
    if (!file.Load(datPath)) {
        return false;
    }
    // A null folder makes Parse skip the value lines, and a parse without values fails. Load
    // therefore succeeds only when the folder is known.
    return registry.Parse(file, directoryKnown ? directory.GetText() : nullptr, DatOsInfo::Current()) != FALSE;
}

bool CDatReader::LoadPrinterData(const CWideString& printerName, CDatRegistry& registry) const
{
    return Load(ByPrinter, printerName, registry);
}

// wantNumber selects the output that is written: number when true, text when false. The selected
// pointer must not be null; the other one is not touched, so callers pass null for it.
bool CDatReader::Query(Source source, const CWideString& name, const CWideString& keyPath,
                       const CWideString& valueName, bool wantNumber, CWideString* text, int32_t* number) const
{
    if (name.IsEmpty() || keyPath.IsEmpty() || valueName.IsEmpty()) {
        return false;
    }
    CDatRegistry registry;
    if (!Load(source, name, registry)) {
        return false;
    }
    // The lookup checks the stored type as well, so asking for a number where the file has a
    // string returns false.
    if (wantNumber) {
        return registry.FindNumber(keyPath, valueName, *number);
    }
    std::wstring found;
    if (!registry.FindString(keyPath, valueName, found)) {
        return false;
    }
    *text = found.c_str();
    return true;
}

CWideString CDatReader::GetPrivateRegString(const CWideString& printerName, const CWideString& keyPath,
                                            const CWideString& valueName) const
{
    CWideString text;
    if (!Query(ByPrinter, printerName, keyPath, valueName, false, &text, nullptr)) {
        text.Clear();
    }
    return text;
}

int32_t CDatReader::GetPrivateRegDword(const CWideString& printerName, const CWideString& keyPath,
                                       const CWideString& valueName) const
{
    // A stored value of -1 gives the same result as a failure. A caller that must tell them apart
    // can use LoadPrinterData and the result of FindNumber.
    int32_t number = -1;
    if (!Query(ByPrinter, printerName, keyPath, valueName, true, nullptr, &number)) {
        return -1;
    }
    return number;
}

CWideString CDatReader::GetPrivateRegStringByDriver(const CWideString& driverName, const CWideString& keyPath,
                                                    const CWideString& valueName) const
{
    CWideString text;
    if (!Query(ByDriver, driverName, keyPath, valueName, false, &text, nullptr)) {
        text.Clear();
    }
    return text;
}

int32_t CDatReader::GetPrivateRegDwordByDriver(const CWideString& driverName, const CWideString& keyPath,
                                               const CWideString& valueName) const
{
    int32_t number = -1;
    if (!Query(ByDriver, driverName, keyPath, valueName, true, nullptr, &number)) {
        return -1;
    }
    return number;
}
