/*
 * Binds the monitoring engine's exports to function pointers and reads what surrounds a printer:
 * its spooler entry, the stored reply and the message text. Load must succeed before any of the
 * pointers is called, and they stay usable only while the CEngineHost object lives. The free
 * functions do not need that object: a reply read by ReadStoredReply can go straight to
 * MessageText.
 */
#include "EngineHost.h"

#include "MonitoredPrinterEntry.h"
#include "PrinterStatus.h"
#include "StatusInfo.h"
#include "WideString.h"

#include <winspool.h>

namespace {
template <class T>
bool Bind(HMODULE module, const char* name, T& out, std::wstring& error)
{
    out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (out)
        return true;
    error = L"the engine lacks the export ";
    for (const char* p = name; *p; ++p)
        error += static_cast<wchar_t>(*p);
    return false;
}
} // namespace

CEngineHost::CEngineHost()
    : MonitoringStart(nullptr), GetChannel(nullptr), CheckModelID(nullptr), GetTimerValue(nullptr),
      GetStatus(nullptr), MonitoringEnd(nullptr), m_module(nullptr)
{
}

CEngineHost::~CEngineHost()
{
    // Unloading leaves every bound pointer dangling, so no engine call may follow.
    if (m_module)
        FreeLibrary(m_module);
}

bool CEngineHost::Load(const std::wstring& path, std::wstring& error)
{
    // The flag makes Windows look for the engine's own dependencies in the engine's folder instead
    // of the host's.
    m_module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_module) {
        error = L"the engine cannot be loaded (error " + std::to_wstring(GetLastError()) + L"): " + path;
        return false;
    }
    // The chain stops at the first missing export, so the error names that one and later pointers
    // stay null.
    return Bind(m_module, "PrMonitoringStart", MonitoringStart, error) &&
           Bind(m_module, "PrGetChannel", GetChannel, error) &&
           Bind(m_module, "PrCheckModelID", CheckModelID, error) &&
           Bind(m_module, "PrGetTimerValue", GetTimerValue, error) &&
           Bind(m_module, "PrGetStatus", GetStatus, error) && Bind(m_module, "PrMonitoringEnd", MonitoringEnd, error);
}

bool FindPrinter(const std::wstring& printer, std::wstring& driver, std::wstring& port)
{
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &handle, nullptr))
        return false;
    DWORD needed = 0;
    // This call is meant to fail: with no buffer it only reports the bytes needed.
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> data(needed ? needed : 1);
    bool found = needed && GetPrinterW(handle, 2, data.data(), needed, &needed);
    if (found) {
        const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(data.data());
        // The strings lie inside the data buffer, so they are copied out before it goes.
        driver = info->pDriverName ? info->pDriverName : L"";
        port = info->pPortName ? info->pPortName : L"";
    }
    ClosePrinter(handle);
    return found && !driver.empty();
}

bool ReadStoredReply(const std::wstring& printer, std::vector<BYTE>& reply)
{
    wchar_t keyPath[520] = {};
    if (GetTargetPrnKey(printer.c_str(), FALSE, keyPath, 520) != 0)
        return false;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath, L"Status", RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return false;
    reply.assign(size, 0);
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath, L"Status", RRF_RT_REG_BINARY, nullptr, reply.data(), &size) !=
        ERROR_SUCCESS)
        return false;
    // The second call sets size to the bytes actually read, which may be fewer than first
    // announced.
    reply.resize(size);
    return true;
}

std::wstring MessageText(DWORD channel, const std::vector<BYTE>* reply, int forced)
{
    CStatusInfo info;
    CPrinterStatus* status = info.CreateStatusObject(channel, reply ? reply->data() : nullptr,
                                                     reply ? static_cast<int>(reply->size()) : 0, forced, 0, 0);
    if (!status)
        return std::wstring();
    CWideString text;
    status->GetMessageText(text);
    // The text is fetched first because the status object is gone after this.
    CStatusInfo::DeleteStatusObject(status);
    return text.GetText();
}
