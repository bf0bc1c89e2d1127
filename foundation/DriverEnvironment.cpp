/*
 * Finds an installed printer driver's programs, libraries and profile from a driver name, a model
 * ID and an optional printer name. Most look-ups go through GetDriverDatString, which reads one
 * value below the driver's key; GetInstallPath checks the folder found that way, and
 * InstallFolderFile puts file names behind it. The library getters first need GetProfilePath, then
 * take a file name from the profile and join it to the install folder. No result is kept between
 * calls, so each call reads the set-up data again.
 */
#include "DriverEnvironment.h"

#include "DatReader.h"
#include "LmwUiResource.h"
#include "ModelProfile.h"
#include "PrinterAccess.h"
#include "SystemHelpers.h"

#include <string>

// The extern declarations in the header give these const arrays external linkage; without them
// they would be local to this file.
const wchar_t kDriverKeyBase[] = L"Software\\KAVRI\\JOV3\\Driver\\";
const wchar_t kProfileKeyPath[] = L"Software\\KAVRI\\JOV3\\Profile";

namespace {

const int kKeyPathMax = 260;

bool IsEmptyText(const wchar_t* text)
{
    return text == nullptr || text[0] == L'\0';
}

// Accepts a null or zero-sized output, so getters can call it before they check their other
// arguments.
void ClearOut(wchar_t* out, int size)
{
    if (out != nullptr && size > 0) {
        out[0] = L'\0';
    }
}

// "Software\KAVRI\JOV3\Driver\" + driver; false when it exceeds 260 characters.
bool DriverKeyPath(const wchar_t* driverName, std::wstring& keyPath)
{
    keyPath = std::wstring(kDriverKeyBase) + driverName;
    // The terminator is not counted. The base takes 27 characters, which leaves 233 for the driver
    // name.
    return keyPath.size() <= static_cast<size_t>(kKeyPathMax);
}

// A set-up data string, by printer when one is named, else by driver.
CWideString ReadDatString(const wchar_t* keyPath, const wchar_t* valueName, const wchar_t* driverName,
                          const wchar_t* printerName)
{
    CDatReader cDatReader;
    // A named printer wins; driverName then plays no part in the look-up itself.
    if (!IsEmptyText(printerName)) {
        return cDatReader.GetPrivateRegString(printerName, keyPath, valueName);
    }
    return cDatReader.GetPrivateRegStringByDriver(driverName, keyPath, valueName);
}

// The common exit of the getters: empty text, or text that CopyTextBounded refuses, clears the
// output, so no partial path is left behind.
int CopyResult(wchar_t* out, int size, const wchar_t* text)
{
    if (IsEmptyText(text) || !CopyTextBounded(out, size, text)) {
        ClearOut(out, size);
        return 0;
    }
    return 1;
}

// The install folder (ending with "\") followed by a file name; 0 when
// there is no install folder, so that a library is never looked for in
// the current folder or along the search path.
int InstallFolderFile(wchar_t* out, int size, const wchar_t* fileName, const wchar_t* driverName,
                      const wchar_t* modelId, const wchar_t* printerName)
{
    wchar_t installPath[MAX_PATH] = L"";
    if (IsEmptyText(fileName) || !GetInstallPath(installPath, MAX_PATH, driverName, modelId, printerName)) {
        ClearOut(out, size);
        return 0;
    }
    // Joined without a length limit; CopyResult then checks the whole path against the caller's
    // buffer.
    std::wstring path = std::wstring(installPath) + fileName;
    return CopyResult(out, size, path.c_str());
}

// Reads a library's file name from the profile, where the model ID is the section and valueName
// the key, and places it in the install folder.
int ProfileDllPath(wchar_t* out, int size, const wchar_t* valueName, const wchar_t* driverName,
                   const wchar_t* modelId, const wchar_t* printerName)
{
    ClearOut(out, size);
    wchar_t profile[MAX_PATH] = L"";
    // This also refuses a missing model ID, which matters below: with a null section
    // GetPrivateProfileStringW would return the list of section names.
    if (!GetProfilePath(profile, MAX_PATH, driverName, modelId, printerName)) {
        return 0;
    }
    wchar_t value[MAX_PATH] = L"";
    DWORD n = GetPrivateProfileStringW(modelId, valueName, L"", value, MAX_PATH, profile);
    // A truncated value is reported as 259 characters, the buffer size less one. A length of 259
    // is therefore refused, and 258 is the longest name accepted.
    if (n == 0 || n + 1 >= MAX_PATH) {
        return 0;
    }
    return InstallFolderFile(out, size, value, driverName, modelId, printerName);
}

} // namespace

bool IsFileExist(const wchar_t* path)
{
    if (IsEmptyText(path)) {
        return false;
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path, &data);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Only the fact of a match counts, so the search handle is closed at once.
    FindClose(find);
    return true;
}

// modelId must be given but does not take part in the look-up, which depends on the value name,
// the driver and the printer.
int GetDriverDatString(wchar_t* out, int size, const wchar_t* valueName, const wchar_t* driverName,
                       const wchar_t* modelId, const wchar_t* printerName)
{
    ClearOut(out, size);
    std::wstring keyPath;
    // DriverKeyPath comes last because it appends driverName to a string and must not be given
    // null.
    if (IsEmptyText(valueName) || IsEmptyText(driverName) || IsEmptyText(modelId) ||
        !DriverKeyPath(driverName, keyPath)) {
        return 0;
    }
    CWideString value = ReadDatString(keyPath.c_str(), valueName, driverName, printerName);
    return CopyResult(out, size, value);
}

// Needs no model ID. Without a driver name, the driver is looked up from the printer, and a failed
// look-up gives 0.
int GetZxApiVersion(const wchar_t* driverName, const wchar_t* printerName)
{
    wchar_t driver[MAX_PATH] = L"";
    if (!IsEmptyText(driverName)) {
        if (!CopyTextBounded(driver, MAX_PATH, driverName)) {
            return 0;
        }
    } else if (!GetPrinterDriverName(printerName, driver, MAX_PATH)) {
        return 0;
    }
    std::wstring keyPath;
    if (!DriverKeyPath(driver, keyPath)) {
        return 0;
    }
    CDatReader cDatReader;
    int32_t version = !IsEmptyText(printerName)
                          ? cDatReader.GetPrivateRegDword(printerName, keyPath.c_str(), L"ZXAPI_VERSION")
                          : cDatReader.GetPrivateRegDwordByDriver(driver, keyPath.c_str(), L"ZXAPI_VERSION");
    // -1 is taken as "no value", so callers see 0 both for a missing version and for a stored 0.
    return version == -1 ? 0 : version;
}

int GetInstallPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                   const wchar_t* printerName)
{
    wchar_t value[MAX_PATH + 2] = L"";
    if (!GetDriverDatString(value, MAX_PATH, L"InstallPath", driverName, modelId, printerName)) {
        ClearOut(out, size);
        return 0;
    }
    std::wstring folder = value;
    // FindFirstFileW fails on a path that ends with a backslash, so it is removed for the test and
    // put back afterwards. "C:\Drv" and "C:\Drv\" both give "C:\Drv\".
    if (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    if (folder.empty() || !IsFileExist(folder.c_str())) {
        ClearOut(out, size);
        return 0;
    }
    folder += L'\\';
    return CopyResult(out, size, folder.c_str());
}

// The value is used as a complete path, while defaultFile is a name inside the install folder. A
// value that names no existing file is passed over in favour of the default.
int GetDriverExePath(wchar_t* out, int size, const wchar_t* valueName, const wchar_t* defaultFile,
                     const wchar_t* driverName, const wchar_t* modelId, const wchar_t* printerName)
{
    wchar_t value[MAX_PATH] = L"";
    if (GetDriverDatString(value, MAX_PATH, valueName, driverName, modelId, printerName) && IsFileExist(value)) {
        // Once the value names an existing file the choice is final: if it does not fit the
        // output, the result is 0 and the default is not tried.
        return CopyResult(out, size, value);
    }
    ClearOut(out, size);
    if (IsEmptyText(defaultFile)) {
        return 0;
    }
    wchar_t fallback[MAX_PATH] = L"";
    if (!InstallFolderFile(fallback, MAX_PATH, defaultFile, driverName, modelId, printerName) ||
        !IsFileExist(fallback)) {
        return 0;
    }
    return CopyResult(out, size, fallback);
}

int GetIconExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                   const wchar_t* printerName)
{
    return GetDriverExePath(out, size, L"Z_KICN", L"vormicon.EXE", driverName, modelId, printerName);
}

int GetRunExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName)
{
    return GetDriverExePath(out, size, L"Z_KRUN", L"vormrun.EXE", driverName, modelId, printerName);
}

int GetEnvExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName)
{
    // Shares its fallback program with GetRunExePath; only the value name differs.
    return GetDriverExePath(out, size, L"Z_KENV", L"vormrun.EXE", driverName, modelId, printerName);
}

int GetServerExePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                     const wchar_t* printerName)
{
    wchar_t name[MAX_PATH] = L"";
    // The value is a bare file name, since the install folder is put in front of it. A missing or
    // empty value leads to the default name.
    if (!GetDriverDatString(name, MAX_PATH, L"JOVSRV_NAME", driverName, modelId, printerName)) {
        wcscpy(name, L"vormsrv.EXE");
    }
    return InstallFolderFile(out, size, name, driverName, modelId, printerName);
}

int GetProfilePath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                   const wchar_t* printerName)
{
    ClearOut(out, size);
    if (IsEmptyText(driverName) || IsEmptyText(modelId)) {
        return 0;
    }
    // The null default switches off the install folder fallback, so a missing file leads on to the
    // shared profile key.
    if (GetDriverExePath(out, size, L"Profile", nullptr, driverName, modelId, printerName)) {
        return 1;
    }
    // Here the model ID is the value name under a key common to all drivers. Unlike the first way,
    // this path is returned without testing that the file exists.
    CWideString value = ReadDatString(kProfileKeyPath, modelId, driverName, printerName);
    return CopyResult(out, size, value);
}

int GetPrnDllPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName)
{
    return ProfileDllPath(out, size, L"PrnDll", driverName, modelId, printerName);
}

int GetBmpDllPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                  const wchar_t* printerName)
{
    return ProfileDllPath(out, size, L"BmpDll", driverName, modelId, printerName);
}

int GetResPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
               const wchar_t* printerName)
{
    ClearOut(out, size);
    {
        CLmwUiResource lmw(printerName, driverName, modelId);
        if (lmw.IsReady()) {
            wchar_t path[MAX_PATH] = L"";
            DWORD pathSize = MAX_PATH;
            // Only a full path that exists is taken from the module.
            if (lmw.GetUiResourcePath(path, &pathSize) == 1 && IsFullPath(path) && IsFileExist(path)) {
                // A path accepted here is final; if it does not fit the output, the second way is
                // not tried.
                return CopyResult(out, size, path);
            }
        }
    }
    return GetLanguageResPath(out, size, driverName, modelId, printerName);
}

int GetLanguageResPath(wchar_t* out, int size, const wchar_t* driverName, const wchar_t* modelId,
                       const wchar_t* printerName)
{
    ClearOut(out, size);
    wchar_t profile[MAX_PATH] = L"";
    if (!GetProfilePath(profile, MAX_PATH, driverName, modelId, printerName)) {
        return 0;
    }
    wchar_t resDll[MAX_PATH] = L"";
    // Success is 0 here, the reverse of the getters in this file.
    if (GetLanguageValue(L"ResDll", resDll, MAX_PATH, profile) != 0) {
        return 0;
    }
    return InstallFolderFile(out, size, resDll, driverName, modelId, printerName);
}

// Takes the printer name before the driver name, unlike the path getters. Since the result does
// not show a failure, callers must test modelId for being empty.
int GetDriverModelID(const wchar_t* printerName, const wchar_t* driverName, CWideString& modelId)
{
    // Cleared first, so a string used before does not keep an older ID when the early return is
    // taken.
    modelId.Clear();
    std::wstring keyPath;
    if (IsEmptyText(driverName) || !DriverKeyPath(driverName, keyPath)) {
        return 1;
    }
    modelId = ReadDatString(keyPath.c_str(), L"ModelID", driverName, printerName);
    return 1;
}
