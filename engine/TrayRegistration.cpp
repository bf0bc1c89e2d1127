/*
 * Starts the tray program for a printer and keeps its start at logon in the user's Run key.
 * StartTrayIconExe and RegStartupEntry serve the preferences and pass the options through
 * CCmdInfo. StartCallingIcon serves the installer: for a matching spooler printer it runs
 * CreateDefaultRegistry, GetTrayIconInfo, RegIconStartupEntry and ExecuteIcon, in that order.
 * Options travel mainly in a temporary file that the command line names after /FU; when the line
 * cannot be started or registered, the function that made the file deletes it. The functions share
 * no variables here: what links them is the printer's registry entry, the Run value and the
 * command file.
 */
#include "TrayRegistration.h"

#include "AutostartCommandFile.h"
#include "CmdInfo.h"
#include "DatReader.h"
#include "DriverEnvironment.h"
#include "MonitoredPrinterEntry.h"
#include "OrderKeyHelpers.h"
#include "PrinterAccess.h"
#include "RegistryKey.h"
#include "SystemHelpers.h"
#include "TempFile.h"
#include "TraceLog.h"

#include <winspool.h>

#include <cwchar>
#include <vector>

const wchar_t kAutostartKeyPath[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The engine's own export: per-printer defaults of a monitored-printer entry.
extern "C" int __cdecl PrSetRegDefaultValue(const wchar_t* printerName, const wchar_t* driverName,
                                            const wchar_t* portName, const wchar_t* modelId,
                                            const wchar_t* datFileName);

namespace {

const int kCommandLineChars = 520; // the tray-program starts of the preferences road
const int kIconLineChars = 260;    // the installer road's command files and lines
const wchar_t kHkcuText[] = L"HKCU";

// Turns null into an empty text, so that the %s conversions and the wcslen calls below do not
// receive a null pointer.
const wchar_t* Text(const wchar_t* text) { return text ? text : L""; }
bool IsEmptyText(const wchar_t* text) { return !text || !text[0]; }

// The autostart value name of a printer: the printer, or the port when the
// printer name is empty.
const wchar_t* StartupValueName(const wchar_t* printer, const wchar_t* port)
{
    // Registering and removing both derive the value name here, so a caller must give the same
    // printer and port for both, or the removal looks for a different value.
    return IsEmptyText(printer) ? Text(port) : printer;
}

// printf into a buffer of `chars` characters; false when the text does not
// fit (the output is then empty).
bool FormatBounded(CWideString& out, int chars, const wchar_t* format, ...)
{
    // The extra zeroed element keeps the buffer terminated even when _vsnwprintf fills all `chars`
    // places and writes no NUL itself.
    std::vector<wchar_t> buffer(static_cast<size_t>(chars) + 1, L'\0');
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer.data(), static_cast<size_t>(chars), format, args);
    va_end(args);
    // A negative result means the text was cut off. A length equal to `chars` is refused too,
    // because the limit counts the terminator: with 260, a text of 259 characters passes and one
    // of 260 fails.
    if (n < 0 || n >= chars) {
        out.Clear();
        return false;
    }
    out = buffer.data();
    return true;
}

// A value written between double quotes without a length before it: a quote
// or a line break in it would change what the reader takes from the line.
bool IsQuotableValue(const wchar_t* text)
{
    return wcspbrk(Text(text), L"\"\r\n") == nullptr;
}

// Writes UTF-16 text with its terminating NUL to a new temporary file.
bool WriteCommandFile(CTempFile& file, const CWideString& text)
{
    // The length leaves out the NUL, hence the + 1: a text of 3 characters is written as 8 bytes.
    DWORD bytes = static_cast<DWORD>(text.GetLength() + 1) * sizeof(wchar_t);
    if (!file.Write(text.GetText(), bytes))
        return false;
    // Closed before the caller puts the file's name on a command line for another process.
    file.Close();
    return true;
}

// `create` decides what a missing Run key means: RegStartupEntry passes false and fails then,
// while RegIconStartupEntry passes true and makes the key. `extraAccess` is added to the access
// mask and selects the registry view.
bool SetRunValue(REGSAM extraAccess, bool create, const wchar_t* valueName, const CWideString& commandLine)
{
    HKEY run = nullptr;
    LONG result = create ? RegCreateKeyExW(HKEY_CURRENT_USER, kAutostartKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS | extraAccess, nullptr, &run, nullptr)
                         : RegOpenKeyExW(HKEY_CURRENT_USER, kAutostartKeyPath, 0, KEY_ALL_ACCESS | extraAccess, &run);
    if (result != ERROR_SUCCESS)
        return false;
    DWORD bytes = static_cast<DWORD>(commandLine.GetLength() + 1) * sizeof(wchar_t);
    result = RegSetValueExW(run, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(commandLine.GetText()), bytes);
    RegCloseKey(run);
    return result == ERROR_SUCCESS;
}

CWideString DriverKeyPath(const wchar_t* driver)
{
    // With a null driver this is the bare base key, which is why GetModelID tests the driver name
    // separately.
    CWideString path = kDriverKeyBase;
    path += Text(driver);
    return path;
}

// The printers of the spooler (local and connected), level 2; empty when
// there are none or the enumeration fails.
std::vector<BYTE> EnumLocalAndConnected(CTraceLog& trace, DWORD& count)
{
    const DWORD flags = PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_LOCAL;
    DWORD needed = 0;
    count = 0;
    // Called without a buffer just to learn the size in bytes; failing with `needed` set is the
    // normal outcome when printers exist.
    EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
    trace.Printf(L"EnumPrinters[1st] dwNeeded = %d\n", static_cast<int>(needed));
    trace.Printf(L"EnumPrinters[1st] dwReturned = %d\n", static_cast<int>(count));
    std::vector<BYTE> buffer;
    // The count of the sizing call is discarded, so the caller's loop is bounded by what the
    // second call really put in the buffer.
    count = 0;
    if (needed == 0)
        return buffer;
    buffer.assign(needed, 0);
    // If the list grew since the sizing call, the buffer is too small and this fails. Count and
    // buffer are then both emptied, so no half-filled record is walked.
    if (!EnumPrintersW(flags, nullptr, 2, buffer.data(), needed, &needed, &count)) {
        count = 0;
        buffer.clear();
    }
    trace.Printf(L"EnumPrinters[2nd] dwNeeded = %d\n", static_cast<int>(needed));
    trace.Printf(L"EnumPrinters[2nd] dwReturned = %d\n", static_cast<int>(count));
    return buffer;
}

// pPrinterName of the printer's level-2 information, empty on failure.
CWideString SpoolerNameOf(const wchar_t* printer, CTraceLog& trace)
{
    HANDLE handle = nullptr;
    if (!OpenPrinterForUse(printer, &handle)) {
        trace.Printf(L"Error OpenPrinter, LastError = %d\n", static_cast<int>(GetLastError()));
        return CWideString();
    }
    CWideString name;
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    // A failed sizing call leaves `needed` at 0. The test keeps the cast below from reading a
    // structure out of a buffer shorter than the structure.
    if (needed >= sizeof(PRINTER_INFO_2W)) {
        std::vector<BYTE> buffer(needed, 0);
        if (GetPrinterW(handle, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            name = Text(info->pPrinterName);
        }
    }
    if (name.IsEmpty())
        trace.Printf(L"Error GetPrinter, LastError = %d\n", static_cast<int>(GetLastError()));
    ClosePrinter(handle);
    return name;
}

} // namespace

int StartTrayIconExe(int enable, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                     const wchar_t* modelId)
{
    CTraceLog trace(L"StartTrayIconExe");
    wchar_t path[MAX_PATH] = L"";
    // Checked before the parameter file is built, so this early return leaves no file behind.
    if (!GetIconExePath(path, MAX_PATH, driver, modelId, printer) || !path[0]) {
        trace.Printf(L"invalid tray program path\n");
        return 0;
    }
    CCmdInfo info;
    // BuildParamFile gets the removal request through this member and not as an argument, so it
    // has to be set before the call. The fallback line below says the same with /R.
    info.m_fRemove = enable == 0 ? 1 : 0;
    const bool written = info.BuildParamFile(printer, port, modelId) != 0;

    CWideString arguments;
    bool fits;
    if (written) {
        // The file holds the options, so the line needs just its name. Without a file the options
        // go on the command line itself.
        fits = FormatBounded(arguments, kCommandLineChars, L"/FU \"%s\"", info.m_szTempFileName.GetText());
    } else if (!IsQuotableValue(modelId)) {
        // The model ID is written without a length, so a quote or line break in it would end the
        // value early. Such a start is refused instead of being passed on garbled.
        fits = false;
    } else {
        // Printer and port carry their lengths, so the reader takes them as
        // they stand whatever they hold.
        fits = FormatBounded(arguments, kCommandLineChars, L"/P%d \"%s\" /O%d \"%s\" /M \"%s\" %s",
                             GetTextLength(printer), Text(printer), GetTextLength(port), Text(port), Text(modelId),
                             enable == 0 ? L" /R" : L"");
    }
    CWideString commandLine;
    // The limit is applied again to the whole line, since the program path adds its own length and
    // three characters: a path of 20 and arguments of 500 give 523, which is over 519 and fails.
    if (fits)
        fits = FormatBounded(commandLine, kCommandLineChars, L"\"%s\" %s", path, arguments.GetText());
    if (!fits) {
        trace.Printf(L"command line too long\n");
        if (written)
            info.DeleteParamFile(info.m_szTempFileName);
        return 0;
    }
    trace.Printf(L"szCmdLine = %s\n", commandLine.GetText());
    // Path and arguments are handed over separately; `commandLine` serves the length check and the
    // trace. After a failed start no program will read the parameter file, so it is removed here.
    // After a successful one it stays for the tray program.
    if (!ExecCommandLine(path, arguments)) {
        if (written)
            info.DeleteParamFile(info.m_szTempFileName);
        return 0;
    }
    return 1;
}

// Returns 1 on both roads, so a failure shows in the trace and not in the result. Just `enable` ==
// 1 registers; any other value takes the removal road at the end.
int RegStartupEntry(int enable, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                    const wchar_t* modelId)
{
    CTraceLog trace(L"RegStartupEntry");
    const wchar_t* valueName = StartupValueName(printer, port);
    // Has to come before the value is overwritten or deleted: the old value's text is where the
    // name of the old command file is found, and without it that file would stay on disk.
    DelOldIconRegFile(HKEY_CURRENT_USER, kAutostartKeyPath, valueName);

    if (enable == 1) {
        CWideString commandLine;
        CWideString file;
        CCmdInfo info;
        wchar_t path[MAX_PATH] = L"";
        if (!GetIconExePath(path, MAX_PATH, driver, modelId, printer) || !path[0]) {
            trace.Printf(L"invalid tray program path\n");
        } else if (info.BuildParamFile(printer, port, modelId)) {
            // Directory and name are joined because Windows runs this line at a later logon, and
            // DelOldIconRegFile later finds the file through the same text.
            file = info.m_szTempDir + info.m_szTempFileName;
            if (!FormatBounded(commandLine, kCommandLineChars, L"\"%s\" /FU \"%s\" /EF \"%s\"", path,
                               file.GetText(), kHkcuText)) {
                // Clearing `file` as well keeps the cleanup after SetRunValue from deleting the
                // same file a second time.
                info.DeleteParamFile(file);
                file.Clear();
            }
        }
        trace.Printf(L"szCmdLine = %s\n", commandLine.GetText());
        if (!SetRunValue(0, false, valueName, commandLine)) {
            trace.Printf(L"can't set the autostart value\n");
            // No value names the file: nobody would ever read or remove it.
            if (!file.IsEmpty())
                info.DeleteParamFile(file);
        }
        return 1;
    }

    // A missing value reads as the empty default, so there is nothing to delete and this is no
    // error.
    CRegistryKey run(HKEY_CURRENT_USER, kAutostartKeyPath, 0, KEY_ALL_ACCESS);
    if (run.IsOpen() && !run.GetString(valueName, L"").IsEmpty())
        run.DeleteValue(valueName);
    return 1;
}

// Without a printer name, every spooler printer of the driver that passes the filters is set up;
// with one, just the printer of that name. The result is 1 even when no printer matched. 0 means
// that no model ID was found, or that a matched printer has no readable tray setting, which also
// ends the walk before the remaining printers.
int StartCallingIcon(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId)
{
    CTraceLog trace(L"StartCallingIcon() : start");
    CWideString target;
    if (!IsEmptyText(printer)) {
        trace.Printf(L"option printer name is \"%s\"\n", printer);
        // Sized for the input, so this relies on SplitPrinterFriendlyName giving a name no longer
        // than the one it gets.
        std::vector<wchar_t> reduced(wcslen(printer) + 1, L'\0');
        SplitPrinterFriendlyName(printer, reduced.data());
        // The empty default makes a spooler miss recognisable; the reduced name is then used as
        // the target.
        target = GetRealFriendlyName(reduced.data(), L"");
        if (target.IsEmpty())
            target = reduced.data();
        trace.Printf(L"target printer name is \"%s\"\n", target.GetText());
    }
    // A model ID from the caller wins. Otherwise GetModelID looks it up, and an empty `target`
    // makes it go by the driver alone.
    CWideString model = Text(modelId);
    if (model.IsEmpty() && !GetModelID(driver, model, target)) {
        trace.Printf(L"invalid /M parameter.\n");
        return 0;
    }

    DWORD count = 0;
    // The name pointers inside the records point into this same buffer, so it must stay alive and
    // unchanged for the whole loop. When it is empty, `count` is 0 and the loop does not run.
    std::vector<BYTE> buffer = EnumLocalAndConnected(trace, count);
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const PRINTER_INFO_2W& info = printers[i];
        trace.Printf(L"\nPrinter Info No.%d\n", static_cast<int>(i));
        trace.Printf(L"enum printer name is \"%s\"\n", Text(info.pPrinterName));
        if (IsEmptyText(info.pPrinterName))
            continue;
        if (!DriverNamesEqual(info.pDriverName, driver)) {
            trace.Printf(L"invalid my target driver. (drvname:%s)\n", Text(info.pDriverName));
            continue;
        }
        if (!IsMyTargetPrinter(info.pPrinterName, kOrderTargetPrinter)) {
            trace.Printf(L"invalid my target printer. (drvname:%s)\n", Text(info.pDriverName));
            continue;
        }
        // The comparison ignores case and covers the full name as the spooler gives it, which is
        // why the target was resolved through the spooler first.
        if (!target.IsEmpty()) {
            const bool same = CompareStringOrdinal(target, -1, info.pPrinterName, -1, TRUE) == CSTR_EQUAL;
            trace.Printf(L"Execute is %d\n", same ? 1 : 0);
            if (!same)
                continue;
        }
        // Own copies: the entry's defaults pass through the monitor state,
        // and the spooler's buffer must not be handed on as a long-lived text.
        const CWideString name = info.pPrinterName;
        const CWideString portName = Text(info.pPortName);
        // Must run before GetTrayIconInfo, which searches for the entry by the name that is
        // written here. Its result is not tested: the lookup that follows decides whether the
        // printer can go on.
        CreateDefaultRegistry(name, driver, model, portName);
        DWORD iconInfo = 0;
        if (!GetTrayIconInfo(name, &iconInfo)) {
            trace.Printf(L"faild get trayicon info. \n");
            return 0;
        }
        // The results of these steps are not tested, so a failed autostart registration does not
        // keep the icon from being started now. An `iconInfo` of 0 is no failure either:
        // ExecuteIcon turns it into /R.
        RegIconStartupEntry(name, driver, portName, model);
        CheckInkOrderReg(driver);
        ExecuteIcon(name, driver, model, iconInfo, 1);
    }
    return 1;
}

// Writes the options to a command file and stores a Run value that names it. Unlike
// RegStartupEntry it creates a missing Run key and reports failure with 0. After success the file
// must stay, since it is read when the value is run at logon.
int RegIconStartupEntry(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId)
{
    CTraceLog trace(L"RegStartupEntry() : start");
    const wchar_t* valueName = StartupValueName(printer, port);
    CWideString path;
    if (!GetIconPath(driver, path, printer)) {
        trace.Printf(L"RegStartupEntry() : end\n");
        return 0;
    }
    CWideString content;
    // Printer "Lab", port "FILE:" and model "X1" give the three lines /P3 "Lab", /O5 "FILE:" and
    // /M "X1". The model alone has no length and is therefore tested for quotes and line breaks.
    // All three lines together may have at most 259 characters.
    if (!IsQuotableValue(modelId) ||
        !FormatBounded(content, kIconLineChars, L"/P%d \"%s\"\n/O%d \"%s\"\n/M \"%s\"", GetTextLength(printer),
                       Text(printer), GetTextLength(port), Text(port), Text(modelId))) {
        trace.Printf(L"command file too long\n");
        return 0;
    }
    CTempFile file;
    if (!WriteCommandFile(file, content)) {
        trace.Printf(L"can't write the command file\n");
        return 0;
    }
    CWideString commandLine;
    if (!FormatBounded(commandLine, kIconLineChars, L"\"%s\" /FU \"%s\" /EF \"%s\"", path.GetText(), file.GetName(),
                       kHkcuText)) {
        trace.Printf(L"command line too long\n");
        // No Run value will name this file, so it goes here; the same holds when SetRunValue fails
        // below.
        file.Delete();
        return 0;
    }
    trace.Printf(L"szStartupCmdLine - %s\n", commandLine.GetText());
    // A 32-bit process on 64-bit Windows asks for the 64-bit registry view explicitly; in other
    // cases the default view is used.
    const bool set = SetRunValue(IsWow64() == 1 ? KEY_WOW64_64KEY : 0, true, valueName, commandLine);
    if (!set) {
        trace.Printf(L"can't set the autostart value\n");
        file.Delete();
    }
    trace.Printf(L"RegStartupEntry() : end\n");
    return set ? 1 : 0;
}

// Starts the tray program at once, with a command file of its own, separate from the one that the
// autostart value names. Printer and model both carry their lengths here, so neither needs the
// quote test of RegIconStartupEntry.
int ExecuteIcon(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId, DWORD iconInfo, int install)
{
    CTraceLog trace(L"ExecuteIcon() : start");
    trace.Printf(L"lpPrinter : %s\n", Text(printer));
    trace.Printf(L"lpDriver : %s\n", Text(driver));
    trace.Printf(L"lpModelID : %s\n", Text(modelId));
    trace.Printf(L"dwIconInfo : %d\n", static_cast<int>(iconInfo));
    trace.Printf(L"bInstall : %d\n", install);

    CWideString content;
    content.Printf(L"/P%d \"%s\"\n", GetTextLength(printer), Text(printer));
    CWideString line;
    line.Printf(L"/M%d \"%s\"\n", GetTextLength(modelId), Text(modelId));
    content += line;
    // For printer "Lab", model "X1", `iconInfo` 0 and `install` 1 the file reads /P3 "Lab", /M2
    // "X1", /R and /I, each on its own line.
    if (iconInfo == 0)
        content += L"/R\n";
    if (install)
        content += L"/I\n";

    CWideString path;
    if (!GetIconPath(driver, path, printer)) {
        trace.Printf(L"can't get icon path.\n");
        return 0;
    }
    CTempFile file;
    if (!WriteCommandFile(file, content)) {
        trace.Printf(L"can't write the command file\n");
        return 0;
    }
    CWideString commandLine = L"\"";
    commandLine += path;
    commandLine += L"\" /FU \"";
    commandLine += file.GetName();
    commandLine += L"\"";
    // The file is deleted only when the start failed. After a start the new process still has to
    // read it, perhaps after this function has returned.
    if (!Execute(commandLine)) {
        file.Delete();
        return 0;
    }
    return 1;
}

int Execute(const wchar_t* commandLine)
{
    CTraceLog trace(L"Execute() : start");
    trace.Printf(L"Execute - %s\n", Text(commandLine));
    // A writable copy, so the caller's constant text is not touched by the start. The size
    // includes the NUL, which wmemcpy therefore copies too; a null command line becomes an empty
    // one.
    std::vector<wchar_t> copy(wcslen(Text(commandLine)) + 1, L'\0');
    wmemcpy(copy.data(), Text(commandLine), copy.size());
    const int started = ExecCommandLine(copy.data());
    if (started)
        trace.Printf(L"success execute.\n");
    return started;
}

// Walks the subkeys of the local list until one has the printer's name and a readable
// TrayIconEnable. `value` may be null when just the presence matters, and it stays unchanged when
// nothing is found, so callers must go by the result.
int GetTrayIconInfo(const wchar_t* printer, DWORD* value)
{
    CTraceLog trace(L"GetTrayIconInfo() : start");
    int found = 0;
    CRegistryKey base(HKEY_CURRENT_USER, kLocalTargetKey, 0, KEY_READ);
    if (!base.IsOpen()) {
        trace.Printf(L"can't open registry. (HKEY_CURRENT_USER\\LPRINTER_KEY)\n");
    } else if (!IsEmptyText(printer)) {
        // An empty subkey name marks the end of the list. Entries that do not open or do not match
        // are skipped, so one bad entry does not hide those behind it.
        for (DWORD index = 0; !found; ++index) {
            CWideString sub = base.EnumSubKey(index);
            if (sub.IsEmpty())
                break;
            CWideString path = kLocalTargetKey;
            path += L"\\";
            path += sub;
            CRegistryKey entry(HKEY_CURRENT_USER, path, 0, KEY_READ);
            if (!entry.IsOpen()) {
                trace.Printf(L"can't match printer (%s).\n", sub.GetText());
                continue;
            }
            CWideString name = entry.GetString(kEntryNameValue, L"", 520);
            if (CompareStringOrdinal(name, -1, printer, -1, TRUE) != CSTR_EQUAL) {
                trace.Printf(L"can't match printer (V_NAME).\n");
                continue;
            }
            // 0xFFFFFFFF is taken as "no value", and the search goes on with the next entry. A
            // value of 0 counts as found.
            const DWORD enable = entry.QueryDword(L"TrayIconEnable");
            if (enable == 0xFFFFFFFF) {
                trace.Printf(L"can't query TrayIconEnable (%s).\n", sub.GetText());
                continue;
            }
            if (value)
                *value = enable;
            found = 1;
        }
    }
    trace.Printf(L"GetTrayIconInfo() : result = %s\n", found ? L"TRUE" : L"FALSE");
    return found;
}

// Purges stale entries, creates or refreshes the printer's entry, and then fills in its defaults.
// If no profile path is found the result is 0, but the entry made before that stays in the
// registry.
int CreateDefaultRegistry(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId, const wchar_t* port)
{
    CTraceLog trace(L"CreateDefaultRegistry() : start");
    PurgeMonitoringReg();
    wchar_t keyPath[MAX_PATH] = L"";
    if (CreateMonitoringReg(printer, keyPath, MAX_PATH) < 0) {
        trace.Printf(L"failed CreateMonitoringReg().\n");
        return 0;
    }
    trace.Printf(L"CreateMonitoringReg(). - %s\n", keyPath);
    wchar_t profile[MAX_PATH] = L"";
    if (!GetProfilePath(profile, MAX_PATH, driver, modelId, printer) || !profile[0])
        return 0;
    // Port comes before model here, the reverse of this function's own parameters. All are plain
    // text pointers, so a swap would compile without a warning.
    PrSetRegDefaultValue(printer, driver, port, modelId, profile);
    trace.Printf(L"CreateDefaultRegistry() : end\n");
    return 1;
}

// Returns the length of the entry's key path without the NUL, or -1. Apart from null or zero-sized
// buffers, `keyPath` is an empty text after a failure.
int CreateMonitoringReg(const wchar_t* printer, wchar_t* keyPath, int keyPathSize)
{
    CTraceLog trace(L"CreateMonitoringReg() : start");
    // The trace prints a placeholder because the caller's buffer is output only and may not be
    // initialised yet.
    trace.Printf(L"lpPrinterName = %s, lpRegBuff = %s, dwRegBuffSize = %d\n", Text(printer),
                 keyPath ? L"(buffer)" : L"(null)", keyPathSize);
    if (keyPath && keyPathSize > 0)
        keyPath[0] = L'\0';
    if (IsEmptyText(printer) || !keyPath || keyPathSize <= 0) {
        trace.Printf(L"return -1\n");
        return -1;
    }
    // An existing entry of the printer is taken wherever it stands, so that
    // a gap left by a purged entry never gives the printer a second entry.
    wchar_t path[MAX_PATH] = L"";
    // Both calls return 0 for success, so a new entry is created just when the lookup found none.
    if (GetTargetPrnKey(printer, FALSE, path, MAX_PATH) != 0 && CreateTargetPrnKey(printer, FALSE, path, MAX_PATH) != 0) {
        trace.Printf(L"return -1\n");
        return -1;
    }
    trace.Printf(L"szRegKey = %s\n", path);
    CRegistryKey entry(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS);
    // Written to an existing entry as well, so each call puts the setting back to 0 and the timer
    // value to 10.
    if (!entry.IsOpen() || !entry.SetString(kEntryNameValue, printer) || !entry.SetDword(kEntrySettingValue, 0) ||
        !entry.SetDword(kEntryTimerValue, 10)) {
        trace.Printf(L"return -1\n");
        return -1;
    }
    trace.Printf(L"szRegKey 2 = %s\n", path);
    const int length = static_cast<int>(wcslen(path));
    // The terminator needs a place too: a path of 100 characters needs a buffer of 101. At this
    // point the entry has already been written, so -1 does not mean that the registry is
    // unchanged.
    if (length + 1 > keyPathSize)
        return -1;
    wmemcpy(keyPath, path, static_cast<size_t>(length) + 1);
    return length;
}

int PurgeMonitoringReg()
{
    {
        // Opened just to learn whether the local list is there and accessible; without it the
        // result is -1 and nothing is purged. The inner block ends the key object's life before
        // the purge starts.
        CRegistryKey local(HKEY_CURRENT_USER, kLocalTargetKey, 0, KEY_ALL_ACCESS);
        if (!local.IsOpen())
            return -1;
    }
    // Both lists; a missing network list is no failure here.
    PurgeTargetPrnKeys();
    return 1;
}

int DeleteTargetEntry(const wchar_t* keyPath)
{
    return DeleteTargetPrnKey(keyPath);
}

int DeleteKeyTree(const wchar_t* keyPath)
{
    return DeleteRegKeyTree(keyPath);
}

int GetModelID(const wchar_t* driver, CWideString& modelId, const wchar_t* printer)
{
    CTraceLog trace(L"GetModelID() : start");
    CDatReader reader;
    const CWideString keyPath = DriverKeyPath(driver);
    // The printer's set-up data first; without a printer (or for a name the
    // spooler does not know) the driver's own set-up data answers, since the
    // installer may name only the driver.
    modelId.Clear();
    if (!IsEmptyText(printer))
        modelId = reader.GetPrivateRegString(printer, keyPath, L"ModelID");
    if (modelId.IsEmpty())
        modelId = reader.GetPrivateRegStringByDriver(Text(driver), keyPath, L"ModelID");
    // An empty driver name fails the call even if the printer's own data gave a model ID; the
    // output is cleared then, so 0 goes with an empty text.
    if (IsEmptyText(driver) || modelId.IsEmpty()) {
        modelId.Clear();
        trace.Printf(L"can't open registry. (V_MODELID)\n");
        return 0;
    }
    trace.Printf(L"GetModelID() : end\n");
    return 1;
}

// Asks the spooler for the name as given and then, if that fails, for the part after the last
// backslash: \\server\Lab is tried whole and then as Lab. A name that ends in a backslash gets no
// second try. `defaultName` is the answer when the spooler knows neither.
CWideString GetRealFriendlyName(const wchar_t* printer, const wchar_t* defaultName)
{
    CTraceLog trace(L"GetRealFriendlyName");
    if (!IsEmptyText(printer)) {
        CWideString name = SpoolerNameOf(printer, trace);
        if (!name.IsEmpty())
            return name;
        const wchar_t* slash = wcsrchr(printer, L'\\');
        if (slash && slash[1]) {
            CWideString tail = slash + 1;
            trace.Printf(L"strPrinter = %s\n", tail.GetText());
            name = SpoolerNameOf(tail, trace);
            if (!name.IsEmpty())
                return name;
        }
    }
    return CWideString(Text(defaultName));
}

// Returns 1 for a 32-bit process on 64-bit Windows. A native 64-bit process gets 0, so the result
// describes the process and not the width of the system. A missing function or a failed call also
// counts as 0.
int IsWow64()
{
    CTraceLog trace(L"IsWow64() : start");
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto fn = kernel ? reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
                     : nullptr;
    if (!fn) {
        trace.Printf(L"IsWow64() IsWow64Process is disable\n");
        return 0;
    }
    trace.Printf(L"IsWow64() IsWow64Process is enable\n");
    BOOL wow = FALSE;
    if (!fn(GetCurrentProcess(), &wow)) {
        trace.Printf(L"IsWow64() IsWow64Process is failed\n");
        return 0;
    }
    trace.Printf(wow ? L"IsWow64() OS is 64bit edition\n" : L"IsWow64() OS is 32bit edition\n");
    return wow ? 1 : 0;
}

// Deletes the command file that an autostart value names; the value itself is left to the caller.
// A missing key, a text that names no file, or a file that is already gone ends the function
// quietly.
void DelOldIconRegFile(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
{
    CTraceLog trace(L"DelOldIconRegFile");
    trace.Printf(L"SubKey = %s\n", Text(keyPath));
    trace.Printf(L"Entry = %s\n", Text(valueName));
    CRegistryKey key(root, keyPath, 0, KEY_READ);
    if (!key.IsOpen())
        return;
    CWideString param = key.GetString(valueName, L"", 260 * sizeof(wchar_t));
    trace.Printf(L"csParam = %s\n", param.GetText());
    const CWideString path = CommandFileOfAutostartText(param);
    trace.Printf(L"Path = %s\n", path.GetText());
    if (path.IsEmpty())
        return;
    // The search serves as an existence test, and its handle is closed before the delete.
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(path, &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    FindClose(find);
    DeleteFileW(path);
}
