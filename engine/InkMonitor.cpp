/*
 * Turns a low or empty ink into at most one warning, by handing a parameter file to an external
 * program. InkMonitorExec probes the ink's mutex, asks IsPopupAllowed, writes the file and, only
 * after a successful start, records the level in the ink's registry key, which the next
 * IsPopupAllowed call reads. These keys hang under the monitor state's current printer, not under
 * the printer argument. CheckIniFlagIC_JP prepares their parent key and may clear the recorded ink
 * states.
 */
#include "InkMonitor.h"

#include "BaseInfo.h"
#include "DatReader.h"
#include "DriverEnvironment.h"
#include "MonitorState.h"
#include "RegistryKey.h"
#include "SystemHelpers.h"
#include "TempFile.h"
#include "TraceLog.h"

#include <cwchar>

namespace {

const wchar_t kPopupLow[] = L"L";
const wchar_t kPopupOut[] = L"E";

bool IsEmptyText(const wchar_t* text) { return !text || !text[0]; }

// "<printer key>\IC_JP" of the monitor state's printer; empty when the
// printer has no key.
CWideString UserIcJpKey()
{
    const CWideString& printerKey = GetMonitorState().GetBaseInfo().GetCurrentUserKey();
    // Without this test the result would be a bare "\IC_JP", which is not empty and so would pass
    // the callers' checks although it names no printer.
    if (printerKey.IsEmpty())
        return CWideString();
    return printerKey + L"\\IC_JP";
}

// "<printer key>\IC_JP\PopupInk<nn>".
CWideString InkKey(int inkIndex)
{
    CWideString base = UserIcJpKey();
    if (base.IsEmpty())
        return base;
    CWideString tail;
    // Pads to at least two digits: ink 3 gives "\PopupInk03", ink 12 gives "\PopupInk12".
    tail.Printf(L"\\PopupInk%.2d", inkIndex);
    return base + tail;
}

// One line " /x\"value\"\n" of the parameter file. The program reads the
// value up to the next quote, so a value holding a quote or a line break
// would change what it reads: such a value is refused.
bool AppendLine(CWideString& text, const wchar_t* head, const wchar_t* value)
{
    if (wcspbrk(value, L"\"\r\n"))
        return false;
    text += head;
    text += L"\"";
    text += value;
    text += L"\"\n";
    return true;
}

} // namespace

CInkMonitor::CInkMonitor() : m_lastIndex(0) {}

// Windows treats a backslash in a mutex name as the end of a namespace prefix, so a printer such
// as "\\srv\ink" has to become "//srv/ink". Null gives an empty name.
CWideString CInkMonitor::MakeMutexName(const wchar_t* text)
{
    CWideString name = text ? text : L"";
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name.CharAt(i) == L'\\')
            name.SetCharAt(i, L'/');
    }
    return name;
}

int CInkMonitor::InkMonitorExec(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                const wchar_t* modelId, const wchar_t* level, int inkIndex)
{
    CTraceLog trace(L"CInkMonitor::InkMonitorExec");
    m_lastIndex = inkIndex;

    CWideString index;
    index.Printf(L"%.2d", inkIndex);
    const CWideString mutexName = MakeMutexName(IsEmptyText(printer) ? port : printer) + index;
    // Opens but never creates the mutex. The handle is closed at once, because holding it would
    // keep the object alive and make later calls find it.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName);
    if (mutex) {
        trace.Printf(L"Mutex Find\n");
        CloseHandle(mutex);
        return 0;
    }
    if (!IsPopupAllowed(driver, printer, level, inkIndex)) {
        trace.Printf(L"PopupCheck FALSE\n");
        return 0;
    }

    CWideString driverKey = kDriverKeyBase;
    driverKey += driver ? driver : L"";
    const CWideString program =
        CDatReader().GetPrivateRegString(printer ? printer : L"", driverKey, L"INKMONITOR_NAME");
    trace.Printf(L"cDatReader.GetPrivateRegString : csInstallPath : %s\n", program.GetText());

    struct Field {
        const wchar_t* value;
        const wchar_t* head;
        const wchar_t* missing;
    } fields[] = {
        {printer, L" /p", L"Printer Name don't find\n"},
        {driver, L" /d", L"Driver Name don't find\n"},
        {port, L" /o", L"Port Name don't find\n"},
        {modelId, L" /m", L"ModelID Name don't find\n"},
    };
    // The order of the table is the order of the lines in the file. The first empty or refused
    // value ends the call before a file exists, so nothing needs cleaning up.
    CWideString text = L"/PPOP\n";
    for (const Field& field : fields) {
        if (IsEmptyText(field.value)) {
            trace.Printf(field.missing);
            return 0;
        }
        if (!AppendLine(text, field.head, field.value))
            return 0;
    }
    if (IsEmptyText(level) || !AppendLine(text, L" /PS ", level) || !AppendLine(text, L" /X ", index))
        return 0;

    CTempFile file;
    // The size counts the terminating null as well: 60 characters are written as 122 bytes.
    if (!file.Write(text.GetText(), static_cast<DWORD>(text.GetLength() + 1) * sizeof(wchar_t)))
        return 0;
    file.Close();
    CWideString arguments = L"/FU \"";
    arguments += file.GetName();
    arguments += L"\"";
    if (program.IsEmpty() || !ExecCommandLine(program, arguments)) {
        trace.Printf(L"can't start the ink monitor\n");
        file.Delete();
        return 0;
    }

    // Recorded only after the start, so a failed attempt leaves the ink free to warn again. A
    // level text other than "L" is stored as 2, which then blocks both "L" and "E".
    CRegistryKey ink(HKEY_CURRENT_USER, InkKey(inkIndex), 0, KEY_ALL_ACCESS);
    ink.SetDword(L"Popup", wcscmp(level, kPopupLow) == 0 ? 1 : 2);
    return 1;
}

int CInkMonitor::IsPopupAllowed(const wchar_t* driver, const wchar_t* printer, const wchar_t* level, int inkIndex)
{
    if (IsEmptyText(printer))
        return 0;
    const CWideString keyPath = InkKey(inkIndex);
    if (keyPath.IsEmpty())
        return 0;
    CRegistryKey ink(HKEY_CURRENT_USER, keyPath, 0, KEY_READ);
    if (!ink.IsOpen())
        return 0;
    if (ink.GetDword(L"IsPopup", 0) != 0)
        return 0;
    if (IsEmptyText(level))
        return 1;
    // With 0 stored both levels pass, with 1 only "E" passes, and with 2 neither does, so a low
    // warning does not suppress the later out warning.
    const DWORD shown = ink.GetDword(L"Popup", 0);
    if (wcscmp(level, kPopupLow) == 0)
        return shown == 0 ? 1 : 0;
    if (wcscmp(level, kPopupOut) == 0)
        return shown < 2 ? 1 : 0;
    return 1;
}

// envCheck may be null, and it is left unwritten when the result is -1.
int CheckIniFlagIC_JP(const wchar_t* driverName, int* envCheck)
{
    CTraceLog trace(L"CheckIniFlagIC_JP");
    const CWideString userKey = UserIcJpKey();
    {
        CRegistryKey existing(HKEY_CURRENT_USER, userKey, 0, KEY_READ);
        // An empty path must not count as an existing key, since the registry API can open the
        // root itself for an empty subkey name.
        if (!userKey.IsEmpty() && existing.IsOpen()) {
            trace.Printf(L"HKCU IC_JP already exist\n");
            if (envCheck)
                *envCheck = static_cast<int>(existing.GetDword(L"EnvCheck", 1));
            return 1;
        }
    }
    CWideString machinePath = L"software\\KAVRI\\";
    machinePath += driverName ? driverName : L"";
    machinePath += L" IC_JP";
    CRegistryKey machine(HKEY_LOCAL_MACHINE, machinePath, 0, KEY_READ);
    if (IsEmptyText(driverName) || !machine.IsOpen()) {
        trace.Printf(L"Open error : HKLM IC_JP\n");
        return -1;
    }
    const DWORD initialize = machine.GetDword(L"Initialize", 0);
    const DWORD disable = machine.GetDword(L"Disable", 0);

    CRegistryKey user;
    if (!userKey.IsEmpty())
        user.Create(HKEY_CURRENT_USER, userKey, nullptr, KEY_ALL_ACCESS);
    if (!user.IsOpen()) {
        trace.Printf(L"Open error : HKCU IC_JP\n");
        return -1;
    }
    user.SetDword(L"Initialize", initialize);
    user.SetDword(L"Disable", disable);
    user.SetDword(L"EnvCheck", 1);
    if (envCheck)
        *envCheck = 1;
    if (initialize != 0) {
        for (;;) {
            // Index 0 is read each time because deleting a subkey moves the others down. A failed
            // delete has to end the loop, or the same name would come back forever.
            CWideString first = user.EnumSubKey(0);
            if (first.IsEmpty() || !user.DeleteSubKeyTree(first))
                break;
        }
        user.SetDword(L"Initialize", 0);
    }
    return 0;
}
