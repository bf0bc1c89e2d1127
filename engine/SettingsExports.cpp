// The settings exports of the engine: the per-printer defaults of a
// monitored-printer entry.
#include "BaseInfo.h"
#include "DriverEnvironment.h"
#include "ExportGuard.h"
#include "HostMemory.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "RegDefaultValue.h"
#include "TraceLog.h"

#include <windows.h>

namespace {

bool IsEmptyText(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

} // namespace

namespace {

int DoSetRegDefaultValue(const wchar_t* printerName, const wchar_t* driverName, const wchar_t* portName,
                         const wchar_t* modelId, const wchar_t* datFileName)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrSetRegDefaultValue()");
        trace.Printf(L"PrinterName : %s, DriverName : %s, PortName : %s, ModelID : %s, DatFileName : %s\n",
                     printerName, driverName, portName, modelId, datFileName);
        // Own copies: the call may come back into this library while the
        // printer information is being stored (the entry's creation calls
        // the model engine, which can be this one), and the stored texts
        // change under such a call.
        const CWideString printer(printerName != nullptr ? printerName : L"");
        const CWideString driver(driverName != nullptr ? driverName : L"");
        const CWideString port(portName != nullptr ? portName : L"");
        const CWideString model(modelId != nullptr ? modelId : L"");
        CWideString profile(datFileName != nullptr ? datFileName : L"");

        if (profile.IsEmpty() && !model.IsEmpty()) {
            wchar_t found[MAX_PATH] = L"";
            if (GetProfilePath(found, MAX_PATH, driver, model, printer)) {
                profile = found;
            }
        }

        CBaseInfo& info = GetMonitorState().GetBaseInfo();
        const int stored = info.SetPrinterInformation(printer, driver, port, model, profile, L"", nullptr);
        trace.Printf(L"SetPrinterInformation : Result : %d\n", stored);
        if (stored < 0) {
            return 1;
        }

        const BOOL network = printer.IsEmpty();
        const CWideString& name = network ? port : printer;
        if (IsEmptyText(name)) {
            trace.Printf(L"ERROR : PrinterName/PortName is NULL\n");
            return 1;
        }
        wchar_t keyPath[MAX_PATH] = L"";
        if (GetTargetPrnKey(name, network, keyPath, MAX_PATH) != 0) {
            trace.Printf(L"ERROR : GetTargetPrnKey Not Found!!\n");
            return 1;
        }
        trace.Printf(L"Call : SetRegDefaultValue()\n");
        trace.Printf(L"lpszDatFileName = %s, lpszModelID = %s, szRegName = %s\n", profile.GetText(), model.GetText(),
                     keyPath);
        return SetRegDefaultValue(profile, model, keyPath);
    });
}

} // namespace

// The export: the host's texts are copied in; the work runs on the copies.
extern "C" int __cdecl PrSetRegDefaultValue(const wchar_t* printerName, const wchar_t* driverName,
                                            const wchar_t* portName, const wchar_t* modelId,
                                            const wchar_t* datFileName)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText printer(printerName), driver(driverName), port(portName), model(modelId),
            profile(datFileName);
        return DoSetRegDefaultValue(printer, driver, port, model, profile);
    });
}
