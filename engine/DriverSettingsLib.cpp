/*
 * Loads a printer driver's settings library from its install folder, binds its entry points and
 * finds the help file to open. The constructor does the loading and binding, and the destructor
 * undoes it in reverse order, as the entry points are usable only while the module is loaded. The
 * help file search works without the library: it needs only the stored names, a profile and the
 * spooler's driver information.
 */
#include "DriverSettingsLib.h"

#include "DriverEnvironment.h"
#include "ModelProfile.h"
#include "PrinterAccess.h"

#include <winspool.h>

#include <cwchar>
#include <vector>

namespace {

const wchar_t kSettingsLibFile[] = L"qdset32.dll";
const wchar_t kDriverInfoSection[] = L"User Mode Printer Driver Information";

const wchar_t* OrEmpty(const wchar_t* text) { return text != nullptr ? text : L""; }

// Driver information of the given level for the printer; empty on failure.
std::vector<BYTE> ReadDriverInfo(const wchar_t* printerName, DWORD level)
{
    // The returned bytes begin with a DRIVER_INFO structure whose string pointers lead into the
    // same buffer. Callers must keep the vector alive while they read those strings.
    std::vector<BYTE> buffer;
    HANDLE printer = nullptr;
    if (!OpenPrinterForUse(printerName, &printer)) {
        return buffer;
    }
    DWORD needed = 0;
    // Asks only for the size; the call fails by design and leaves the byte count in needed.
    GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed);
    if (needed > 0) {
        buffer.resize(needed);
        if (!GetPrinterDriverW(printer, nullptr, level, buffer.data(), needed, &needed)) {
            // Drops the zero bytes of a failed read, so the callers' size tests reject it.
            buffer.clear();
        }
    }
    ClosePrinter(printer);
    return buffer;
}

} // namespace

CDriverSettingsLib::CDriverSettingsLib(const wchar_t* driverName, const wchar_t* modelId,
                                       const wchar_t* printerName, const wchar_t* portName)
    : m_loaded(0),
      m_module(nullptr),
      m_pfnOpen(nullptr),
      m_pfnGetDriverInfo(nullptr),
      m_pfnGetCommandLevel(nullptr),
      m_pfnGetRange(nullptr),
      m_pfnGetData(nullptr),
      m_pfnSetData(nullptr),
      m_pfnCreateDc(nullptr),
      m_pfnResetDc(nullptr),
      m_pfnDeleteDc(nullptr),
      m_pfnGetDevMode(nullptr),
      m_pfnUpdateDevMode(nullptr),
      m_pfnClose(nullptr),
      m_settings(nullptr),
      m_dc(nullptr),
      m_driverName(OrEmpty(driverName)),
      m_modelId(OrEmpty(modelId)),
      m_printerName(OrEmpty(printerName)),
      m_portName(OrEmpty(portName))
{
    wchar_t install[MAX_PATH] = L"";
    // Without an install folder there is no full path, and the library is
    // not looked for anywhere else.
    if (!GetInstallPath(install, MAX_PATH, m_driverName, m_modelId, m_printerName)) {
        return;
    }
    wchar_t path[MAX_PATH];
    // No separator is put in, so the folder text has to end with a backslash: "C:\Drv\" becomes
    // "C:\Drv\qdset32.dll".
    int n = _snwprintf(path, MAX_PATH, L"%s%s", install, kSettingsLibFile);
    // _snwprintf gives a negative number when the text is cut and exactly MAX_PATH when it fits
    // without room for the terminating zero. Both are refused, as the path would be incomplete or
    // unterminated.
    if (n < 0 || n >= MAX_PATH) {
        return;
    }
    m_module = LoadLibraryW(path);
    // A library that lacks an entry point stays loaded until the destructor, but m_loaded remains
    // 0.
    if (m_module != nullptr && Load() == 1) {
        m_loaded = 1;
    }
}

CDriverSettingsLib::~CDriverSettingsLib()
{
    // The device context goes first because deleting it needs the settings handle, which Close
    // sets to null. The module goes last, since both calls run code inside it.
    if (m_dc != nullptr) {
        DeleteDC();
    }
    if (m_settings != nullptr) {
        Close();
    }
    if (m_module != nullptr) {
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

int CDriverSettingsLib::Load()
{
    if (m_module == nullptr) {
        return 0;
    }
    // Each slot points at a member of this object, so the loop below fills the members directly.
    struct Binding {
        const char* name;
        FARPROC* slot;
    };
    const Binding bindings[] = {
        {"QDDM_OpenW", &m_pfnOpen},
        {"QDDM_GetDriverInfo", &m_pfnGetDriverInfo},
        {"QDDM_GetCommandLevel", &m_pfnGetCommandLevel},
        {"QDDM_GetRange", &m_pfnGetRange},
        {"QDDM_GetData", &m_pfnGetData},
        {"QDDM_SetData", &m_pfnSetData},
        {"QDDM_CreateDC", &m_pfnCreateDc},
        {"QDDM_ResetDC", &m_pfnResetDc},
        {"QDDM_DeleteDC", &m_pfnDeleteDc},
        {"QDDM_GetDevMode", &m_pfnGetDevMode},
        {"QDDM_UpdateDevMode", &m_pfnUpdateDevMode},
        {"QDDM_Close", &m_pfnClose},
    };
    for (const Binding& binding : bindings) {
        *binding.slot = GetProcAddress(m_module, binding.name);
        // The missing entry's own slot is now null. If the third name is missing on a first load,
        // two slots are bound and GetBoundCount gives 2.
        if (*binding.slot == nullptr) {
            return 0;
        }
    }
    return 1;
}

int CDriverSettingsLib::GetBoundCount() const
{
    const FARPROC slots[] = {m_pfnOpen,     m_pfnGetDriverInfo, m_pfnGetCommandLevel, m_pfnGetRange,
                             m_pfnGetData,  m_pfnSetData,       m_pfnCreateDc,        m_pfnResetDc,
                             m_pfnDeleteDc, m_pfnGetDevMode,    m_pfnUpdateDevMode,   m_pfnClose};
    int count = 0;
    for (FARPROC slot : slots) {
        count += slot != nullptr ? 1 : 0;
    }
    return count;
}

int CDriverSettingsLib::DeleteDC()
{
    if (m_pfnDeleteDc == nullptr) {
        return 0;
    }
    if (m_settings == nullptr || m_dc == nullptr) {
        return 1;
    }
    // FARPROC carries no usable signature, so the pointer is cast to the declared __cdecl type
    // before the call.
    int result = reinterpret_cast<DeleteDcProc>(reinterpret_cast<void*>(m_pfnDeleteDc))(m_settings, m_dc);
    // Cleared whatever the result, so a second call returns 1 and does not delete the context
    // twice.
    m_dc = nullptr;
    return result;
}

int CDriverSettingsLib::Close()
{
    if (m_pfnClose == nullptr) {
        return 0;
    }
    if (m_settings == nullptr) {
        return 1;
    }
    int result = reinterpret_cast<CloseProc>(reinterpret_cast<void*>(m_pfnClose))(m_settings);
    // Also cleared on a failing result, which keeps the destructor from closing the handle again.
    m_settings = nullptr;
    return result;
}

CWideString CDriverSettingsLib::GetHelpFileName(const wchar_t* profilePath)
{
    wchar_t helpName[MAX_PATH + 1] = L"";
    if (profilePath != nullptr && profilePath[0] != L'\0') {
        wchar_t keyName[MAX_PATH] = L"";
        // A return of 0 counts as success here. The text found is not the file name itself but the
        // key to look up in the driver's data file.
        if (GetLanguageString(L"VifHelpFile", keyName, MAX_PATH, profilePath) == 0 && keyName[0] != L'\0') {
            // Level 2 is enough for this step, as it already carries the data file's path; the
            // help file's path comes only with level 3.
            std::vector<BYTE> info = ReadDriverInfo(m_printerName, 2);
            if (info.size() >= sizeof(DRIVER_INFO_2W)) {
                const auto* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
                if (driver->pDataFile != nullptr && driver->pDataFile[0] != L'\0') {
                    // The data file is read as an INI file. A missing key leaves helpName empty,
                    // which leads to the driver's own help file below.
                    GetPrivateProfileStringW(kDriverInfoSection, keyName, L"", helpName, MAX_PATH,
                                             driver->pDataFile);
                }
            }
        }
    }
    if (helpName[0] != L'\0') {
        // Only as a full path: without an install folder the driver's own
        // help file is taken instead of a bare name.
        wchar_t install[MAX_PATH] = L"";
        if (GetInstallPath(install, MAX_PATH, m_driverName, m_modelId, m_printerName)) {
            // With the folder "C:\Drv\" and the value "abc.hlp" the result is "C:\Drv\abc.hlp".
            // Whether that file exists is not tested.
            return CWideString(install) + helpName;
        }
    }
    // The printer driver's own help file.
    std::vector<BYTE> info = ReadDriverInfo(m_printerName, 3);
    // An empty buffer from a failed read also ends here, so the structure is touched only when it
    // is there in full.
    if (info.size() >= sizeof(DRIVER_INFO_3W)) {
        const auto* driver = reinterpret_cast<const DRIVER_INFO_3W*>(info.data());
        if (driver->pHelpFile != nullptr) {
            return CWideString(driver->pHelpFile);
        }
    }
    return CWideString();
}
