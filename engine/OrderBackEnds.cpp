/*
 * Carries out ink ordering in two ways. For a single printer it checks that this process is the
 * program registered for it, finds the printer's entry name, holds a named mutex built from that
 * name, and gathers the page address, tank type and resource path for the dialog; it ends without
 * a dialog as soon as one of these is missing. For a whole driver it walks the printer list and
 * starts this same program again for the matching printers, passing their names on a quoted
 * command line.
 */
#include "OrderBackEnds.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "InkOrderDlgCall.h"
#include "OrderKeyHelpers.h"
#include "TraceLog.h"
#include "TrayRegistration.h"

#include <windows.h>
#include <winspool.h>

#include <cwchar>
#include <vector>

namespace {

bool IsEmptyText(const wchar_t* text) { return !text || !text[0]; }
const wchar_t* Text(const wchar_t* text) { return text ? text : L""; }

// A value that goes between double quotes into a command line: a quote or
// a line break in it would change what the started program reads.
bool IsQuotable(const wchar_t* text) { return wcspbrk(Text(text), L"\"\r\n") == nullptr; }

// The order type of a mode text (ignoring case), or 0 for none.
int OrderTypeOfMode(const wchar_t* mode)
{
    static const struct {
        const wchar_t* mode;
        int type;
    } kModes[] = {
        {L"MENU", kOrderMenu},     {L"AUTO20", kOrderAuto20}, {L"AUTO10", kOrderAuto10},
        {L"AUTO05", kOrderAuto05}, {L"AUTO00", kOrderAuto00},
    };
    // A null mode is compared as empty text, matches no row and gives 0, which the caller takes as
    // nothing to show.
    for (const auto& entry : kModes) {
        if (_wcsicmp(Text(mode), entry.mode) == 0)
            return entry.type;
    }
    return 0;
}

// This process's program path; false when there is none or it does not fit.
bool OwnModulePath(wchar_t* out)
{
    // A path that is too long is cut and reported with the full buffer size, so a length of
    // MAX_PATH counts as failure, not as a usable path.
    DWORD length = GetModuleFileNameW(nullptr, out, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

// Reads the ordering page, the ink tank type and the resource library and
// runs the dialog; any of them missing shows nothing.
void ShowOrderDialog(CTraceLog& trace, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                     const wchar_t* modelId, int orderType, const wchar_t* levels, const wchar_t* notifyCodes,
                     const wchar_t* inkCodes)
{
    CWideString url;
    if (!GetNewInkOrderURL(L"INK_OrderURL", driver, kOrderTargetDriver, url))
        return;
    trace.Printf(L"URL = %s\n", url.GetText());
    CWideString tankType;
    if (!GetInkTankType(L"InkTankType", printer, kOrderTargetPrinter, tankType)) {
        trace.Printf(L"After GetInkTankType\n");
        return;
    }
    trace.Printf(L"sInkTankType = %s, length = %d\n", tankType.GetText(), tankType.GetLength());
    wchar_t resourcePath[MAX_PATH] = {};
    if (!GetResPath(resourcePath, MAX_PATH, driver, modelId, printer))
        return;
    trace.Printf(L"Resource path:%s\n", resourcePath);
    trace.Printf(L"Color notify code:%s\n", IsEmptyText(notifyCodes) ? L"empty" : notifyCodes);
    // The request stores bare pointers into url, tankType and the caller's texts. Both strings are
    // locals of this function so that they outlive the DoModal call.
    InkOrderExpInfo request = {};
    request.printerName = printer;
    request.driverName = driver;
    request.portName = port;
    request.modelId = modelId;
    request.orderType = orderType;
    request.inkRemain = levels;
    request.orderUrl = url.GetText();
    request.inkTankType = tankType.GetText();
    request.notifyCodes = Text(notifyCodes);
    request.inkCodes = Text(inkCodes);
    CInkOrderDlgCall().DoModal(resourcePath, &request);
}

} // namespace

CWideString MakeInkOrderMutexName(const wchar_t* entryName, const wchar_t* programFileName)
{
    // There is no blank before "/M": entry "Ink1" and program "order.exe" give "/P Ink1/M
    // order.exe". The launcher tests for the same text, so a change on one side alone would stop
    // it from noticing an open dialog.
    CWideString name = L"/P ";
    name += Text(entryName);
    name += L"/M ";
    name += Text(programFileName);
    return name;
}

void CallInkOrder2(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                   const wchar_t* mode, const wchar_t* inkLevels, const wchar_t* notifyCodes,
                   const wchar_t* inkCodes)
{
    CTraceLog trace(L"CallInkOrder2() : start");
    if (IsEmptyText(printer) || IsEmptyText(driver) || IsEmptyText(port) || IsEmptyText(modelId))
        return;
    // The registered program is compared by its whole path here, while the mutex name further down
    // uses the bare file name.
    if (IsMyTargetPrinter(printer, kOrderTargetPrinter) != 1)
        return;

    wchar_t module[MAX_PATH] = {};
    if (!OwnModulePath(module))
        return;
    const wchar_t* slash = wcsrchr(module, L'\\');
    const wchar_t* ownFileName = slash ? slash + 1 : L"";

    wchar_t entryName[MAX_PATH] = {};
    if (!GetTargetPrinterKey(printer, entryName, MAX_PATH)) {
        trace.Printf(L"GetTargetPrinterKey : error\n");
        trace.Printf(L"Printer = %s\n", printer);
        if (!CreateDefaultRegistry(printer, driver, modelId, port)) {
            trace.Printf(L"CreateDefaultRegistry : error\n");
            return;
        }
        // The entry made now is not looked up again: the name stays empty.
        entryName[0] = L'\0';
    }

    const CWideString mutexName = MakeInkOrderMutexName(entryName, ownFileName);
    trace.Printf(L"mutex name : %s\n", mutexName.GetText());
    // Opening comes before creating because CreateMutexW would also succeed on an existing name;
    // here a successful open is the sign to leave.
    HANDLE existing = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, mutexName.GetText());
    trace.Printf(L"hMutex = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(existing)));
    if (existing) {
        // A dialog for this printer is already up.
        CloseHandle(existing);
        return;
    }
    // The handle is held across the dialog, since the name exists just as long as some handle to
    // it is open. Nobody waits on the mutex, so it is created without an owner.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.GetText());

    trace.Printf(L"sMode = %s\n", Text(mode));
    const int orderType = OrderTypeOfMode(mode);
    if (orderType != 0) {
        // The menu form gets empty levels even when the caller supplied some; the AUTO forms pass
        // them on.
        const wchar_t* levels = orderType == kOrderMenu ? L"" : Text(inkLevels);
        trace.Printf(L"PrinterName = %s\n", printer);
        trace.Printf(L"DriverName = %s\n", driver);
        trace.Printf(L"PortName = %s\n", port);
        trace.Printf(L"ModelID = %s\n", modelId);
        trace.Printf(L"iOderFlag = %d\n", orderType);
        trace.Printf(L"InkLeft = %s\n", levels);
        ShowOrderDialog(trace, printer, driver, port, modelId, orderType, levels, notifyCodes, inkCodes);
    }
    if (mutex)
        CloseHandle(mutex);
}

int ExecuteInkOrderWithSameDrivers(const wchar_t* driver, const wchar_t* modelId, const wchar_t* mode)
{
    CTraceLog trace(L"ExecuteInkOrderWithSameDrivers() : start");
    trace.Printf(L"DriverName = \"%s\"\n", Text(driver));
    trace.Printf(L"ModelID = \"%s\"\n", Text(modelId));
    trace.Printf(L"Mode = \"%s\"\n", Text(mode));
    if (wcscmp(Text(mode), L"MENU") != 0)
        return 0;
    // These two texts go into every command line, so one bad character ends the whole call. A bad
    // printer or port name, tested in the loop, skips just that printer.
    if (!IsQuotable(driver) || !IsQuotable(modelId)) {
        trace.Printf(L"driver name or model ID not usable in a command line\n");
        return 0;
    }

    wchar_t ownPath[MAX_PATH] = {};
    OwnModulePath(ownPath);
    trace.Printf(L"Myself Path = \"%s\"\n", ownPath);

    CWideString keyPath = L"Software\\KAVRI\\JOV3\\Driver\\";
    keyPath += Text(driver);
    const CWideString smartDll = CDatReader().GetPrivateRegStringByDriver(Text(driver), keyPath, L"SMRT_NUVIRA");
    trace.Printf(L"dll name = %s\n", smartDll.GetText());
    // Decided once before the loop, because the switch depends on the driver and all started
    // programs share it.
    const bool serviceForm = !smartDll.IsEmpty() && IsFileExist(smartDll.GetText());

    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    // The first call has no buffer and serves to learn the size in bytes. A size of 0 means there
    // is nothing to list, and the function returns 0.
    EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0)
        return 0;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &count))
        return 0;
    // The names in these records point into the same buffer, so it must stay alive and unchanged
    // until the loop ends.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_2W& info = printers[i];
        // Driver names must match exactly, including letter case.
        if (!info.pDriverName || wcscmp(info.pDriverName, Text(driver)) != 0)
            continue;
        if (!IsQuotable(info.pPrinterName) || !IsQuotable(info.pPortName)) {
            trace.Printf(L"printer or port name not usable in a command line: \"%s\"\n", Text(info.pPrinterName));
            continue;
        }
        CWideString commandText;
        // Both forms take the same five texts in the same order: mode, printer, port, driver,
        // model. "/O" has no blank before its quote, unlike the other switches.
        commandText.Printf(serviceForm ? L" /ASMRT /T \"%s\" /P \"%s\" /O\"%s\" /D \"%s\" /M \"%s\""
                                       : L" /A /T \"%s\" /P \"%s\" /O\"%s\" /D \"%s\" /M \"%s\"",
                           Text(mode), Text(info.pPrinterName), Text(info.pPortName), Text(driver), Text(modelId));
        // The program path is quoted, so that a folder with blanks can never
        // start a program at a shorter path.
        CWideString commandLine = L"\"";
        commandLine += ownPath;
        commandLine += L"\"";
        commandLine += commandText;
        Execute(commandLine.GetText());
    }
    // Reports that the list was read, even if no printer matched or all matches were skipped.
    return 1;
}
