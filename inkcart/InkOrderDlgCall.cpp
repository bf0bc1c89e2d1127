/*
 * Runs the ink-order dialog for one request. The outer entry loads the resource library and hands
 * it to the inner one, which registers the gauge window classes, points the shared monitor state
 * at the request's printer, loads that printer's bitmaps and builds the order data before the
 * dialog opens. Each refusal before the dialog runs gives 2.
 */
#include "InkOrderDlgCall.h"

#include "GaugeClasses.h"
#include "InkOrderDialog.h"
#include "ModelModules.h"
#include "MonitorState.h"
#include "SystemHelpers.h"
#include "TraceLog.h"

CInkOrderDlgCall::CInkOrderDlgCall() = default;

CInkOrderDlgCall::~CInkOrderDlgCall() = default;

int CInkOrderDlgCall::DoModal(const wchar_t* resourcePath, const InkOrderExpInfo* request)
{
    CTraceLog trace(L"CInkOrderDlgCall::DoModal");
    // A bare file name would send LoadLibraryW through the DLL search order, so only a full path
    // gets that far.
    if (!resourcePath || !IsFullPath(resourcePath))
        return 2;
    HMODULE library = LoadLibraryW(resourcePath);
    if (!library)
        return 2;
    trace.Printf(L"Before InkOrder DoModal\n");
    int result = ExpInkOrderDoModal(library, request);
    trace.Printf(L"After InkOrder DoModal\n");
    FreeLibrary(library);
    return result;
}

int ExpInkOrderDoModal(HINSTANCE resource, const InkOrderExpInfo* request)
{
    CTraceLog trace(L"ExpInkOrderDoModal");
    trace.Printf(L"Resource = %#x, lpExpInfo = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(resource)),
                 static_cast<unsigned>(reinterpret_cast<UINT_PTR>(request)));
    if (!resource || !request)
        return 2;

    RegisterGaugeClasses(resource);
    CMonitorState& state = GetMonitorState();
    state.GetBaseInfo().SetPrinterInformation(request->printerName, request->driverName, request->portName,
                                              request->modelId, nullptr, nullptr, nullptr);

    // The model's bitmap library serves the dialog's pictures while it runs.
    CModelModules modules;
    const CWideString bitmapName = state.GetBaseInfo().GetBmpResName();
    if (!bitmapName.IsEmpty()) {
        trace.Printf(L"BmpResName : %s\n", bitmapName.GetText());
        modules.LoadBitmap(bitmapName);
    }

    // The inner block makes the dialog's destructor run before UnregisterGaugeClasses; modules is
    // declared outside it and so lives longer still, until the return.
    int result;
    {
        CInkOrderDialog dialog(resource);
        result = dialog.GetOrderInfo().ReBuildOrderInfo(resource, request) ? dialog.DoModal() : 2;
    }
    // The dialog object is gone before its classes and pictures.
    UnregisterGaugeClasses(resource);
    return result;
}
