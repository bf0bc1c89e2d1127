/*
 * Keeps one process-wide set of printer values behind static accessors. The setters store copies
 * of the texts, the getters return copies, and IsLocalConnection hands the stored printer or port
 * name to the installed probe. Nothing here locks, so setters and readers must not overlap.
 */
#include "StatusContext.h"

namespace {

struct ContextValues {
    CWideString printerName;
    CWideString driverName;
    CWideString portName;
    CWideString utilityDllName;
    HINSTANCE resourceModule = nullptr;
    int setupUtility = 0;
    CStatusContext::LocalConnectionProbe probe = nullptr;
};

ContextValues& Values()
{
    // Built on the first call, so code that runs during static initialisation can use it too.
    static ContextValues values;
    return values;
}

} // namespace

void CStatusContext::SetPrinter(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName)
{
    // Null is stored as empty text, which IsLocalConnection reads as no printer name.
    Values().printerName = printerName ? printerName : L"";
    Values().driverName = driverName ? driverName : L"";
    Values().portName = portName ? portName : L"";
}

CWideString CStatusContext::GetPrinterName() { return Values().printerName; }
CWideString CStatusContext::GetDriverName() { return Values().driverName; }
CWideString CStatusContext::GetPortName() { return Values().portName; }

void CStatusContext::SetUtilityDllName(const wchar_t* path) { Values().utilityDllName = path ? path : L""; }
CWideString CStatusContext::GetUtilityDllName() { return Values().utilityDllName; }

void CStatusContext::SetResourceModule(HINSTANCE module) { Values().resourceModule = module; }
HINSTANCE CStatusContext::GetResourceModule() { return Values().resourceModule; }

void CStatusContext::SetSetupUtility(int value) { Values().setupUtility = value; }
int CStatusContext::GetSetupUtility() { return Values().setupUtility; }

void CStatusContext::SetLocalConnectionProbe(LocalConnectionProbe probe) { Values().probe = probe; }

int CStatusContext::IsLocalConnection()
{
    const ContextValues& v = Values();
    if (!v.probe)
        return 0;
    // The probe takes the name first and the kind second, the reverse of the probe in CStatusInfo.
    if (!v.printerName.IsEmpty())
        return v.probe(v.printerName, 1) ? 1 : 0;
    return v.probe(v.portName, 0) ? 1 : 0;
}

void CStatusContext::Reset()
{
    Values() = ContextValues();
}
