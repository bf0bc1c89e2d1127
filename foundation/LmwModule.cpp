/*
 * Finds, loads and initialises the driver's LMW library in the constructor and undoes this in the
 * destructor. Load follows a chain: printer to data file, data file to module name, install folder
 * to full path, then entry points and handle. A failed step returns early and leaves m_ready
 * false, so callers have to check the state instead of expecting an error.
 */
#include "LmwModule.h"

#include "DriverEnvironment.h"
#include "PrinterAccess.h"

#include <string>
#include <vector>

CLmwModule::CLmwModule(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* modelId)
    : m_ready(false),
      m_module(nullptr),
      m_lmwHandle(nullptr),
      m_haveHandle(false),
      m_pfnInitialize(nullptr),
      m_pfnUnInitialize(nullptr),
      m_pfnGetLibraryPath(nullptr),
      m_pfnGetInformation(nullptr)
{
    m_printerName = printerName != nullptr ? printerName : L"";
    m_driverName = driverName != nullptr ? driverName : L"";
    m_modelId = modelId != nullptr ? modelId : L"";
    Load();
}

void CLmwModule::Load()
{
    // 1. The driver's data file (driver information level 2).
    HANDLE printer = nullptr;
    if (!OpenPrinterForUse(m_printerName, &printer)) {
        return;
    }
    DWORD needed = 0;
    // The first call has no buffer and serves only to get the size needed; the second fills the
    // buffer.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> info;
    if (needed >= sizeof(DRIVER_INFO_2W)) {
        info.resize(needed);
        if (!GetPrinterDriverW(printer, nullptr, 2, info.data(), needed, &needed)) {
            info.clear();
        }
    }
    ClosePrinter(printer);
    if (info.empty()) {
        return;
    }
    // The strings of this record lie in the info buffer, so driver is usable only while info
    // lives.
    const DRIVER_INFO_2W* driver = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
    if (driver->pDataFile == nullptr || driver->pDataFile[0] == L'\0') {
        return;
    }
    m_dataFile = driver->pDataFile;

    // 2. The module's file name.
    wchar_t moduleName[MAX_PATH + 1] = L"";
    GetPrivateProfileStringW(L"User Mode Printer Driver Information", L"LMWModuleI", L"", moduleName, MAX_PATH + 1,
                             m_dataFile);
    if (moduleName[0] == L'\0') {
        return;
    }

    // 3. Its full path in the install folder. Without an install folder
    // there is no full path, and a bare name is never loaded.
    wchar_t installPath[MAX_PATH] = L"";
    if (!GetInstallPath(installPath, MAX_PATH, m_driverName, m_modelId, m_printerName)) {
        return;
    }
    // No separator is added here, so the folder has to end with one.
    std::wstring path = std::wstring(installPath) + moduleName;
    if (path.size() >= MAX_PATH || !IsFileExist(path.c_str())) {
        return;
    }
    m_modulePath = path.c_str();

    // 4. Load and bind.
    m_module = LoadLibraryW(m_modulePath);
    if (m_module == nullptr) {
        return;
    }
    m_pfnInitialize = reinterpret_cast<LmwInitializeProc>(reinterpret_cast<void*>(GetProcAddress(m_module, "LMWInitialize")));
    m_pfnUnInitialize = reinterpret_cast<LmwUnInitializeProc>(reinterpret_cast<void*>(GetProcAddress(m_module, "LMWUnInitialize")));
    m_pfnGetLibraryPath = reinterpret_cast<LmwGetLibraryPathProc>(reinterpret_cast<void*>(GetProcAddress(m_module, "LMWGetLibraryPath")));
    m_pfnGetInformation = GetProcAddress(m_module, "LMWGetInformation");
    // All four entry points are needed; one missing clears the rest, while the library itself
    // stays loaded until the destructor.
    if (m_pfnInitialize == nullptr || m_pfnUnInitialize == nullptr || m_pfnGetLibraryPath == nullptr ||
        m_pfnGetInformation == nullptr) {
        m_pfnInitialize = nullptr;
        m_pfnUnInitialize = nullptr;
        m_pfnGetLibraryPath = nullptr;
        m_pfnGetInformation = nullptr;
        return;
    }

    // 5. Initialise.
    LmwInitRecord record = {m_driverName.GetText(), m_dataFile.GetText(), 0xFFFF};
    HANDLE handle = nullptr;
    int result = m_pfnInitialize(1, &record, &handle);
    // The handle is kept even when the result is not 1, so it is still given back in the
    // destructor; GetUiResourcePath tests the handle and not m_ready.
    if (handle != nullptr) {
        m_lmwHandle = handle;
        m_haveHandle = true;
    }
    m_ready = result == 1;
}

CLmwModule::~CLmwModule()
{
    // LMWUnInitialize lies in the library, so it has to run before FreeLibrary.
    if (m_haveHandle && m_pfnUnInitialize != nullptr) {
        m_pfnUnInitialize(m_lmwHandle);
    }
    if (m_module != nullptr) {
        FreeLibrary(m_module);
    }
}
