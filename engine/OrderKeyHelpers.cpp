/*
 * Looks up a driver's ink-ordering data in two places: the ordering key under HKEY_LOCAL_MACHINE,
 * and the driver's set-up data read through CDatReader. Most readers first turn their target into
 * a driver name, build a key path from it, and hand back 1 with the value or 0 with an empty
 * output. The ordering key is tried directly and then through the driver's redirection. The page
 * opener builds on these readers and reaches the user and the shell through a replaceable pair of
 * functions kept in one shared variable.
 */
#include "OrderKeyHelpers.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "DriverRegistryKey.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "PrinterAccess.h"
#include "RtlChecker.h"
#include "TraceLog.h"

#include <shellapi.h>

#include <cwchar>

namespace {

const wchar_t kOrderKeyHead[] = L"software\\KAVRI\\";
const wchar_t kOrderKeyTail[] = L" IO_URL";
// MAX_PATH counts the terminator, which leaves 259 characters for the path itself.
const int kMaxKeyPath = MAX_PATH - 1;

int DefaultAskUser(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style)
{
    return ShowMessageBox(owner, text, caption, style);
}

void DefaultOpenUrl(const wchar_t* url)
{
    ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

const OrderUrlServices kDefaultServices = {&DefaultAskUser, &DefaultOpenUrl};
// SetOrderUrlServices keeps both pointers filled, so OpenBuyNowURL calls them without a null test.
OrderUrlServices g_services = kDefaultServices;

// The driver a reader works on: the target itself, or the printer's driver.
bool DriverOfTarget(const wchar_t* target, int kind, CTraceLog& trace, CWideString& driver)
{
    driver.Clear();
    if (!target || !target[0])
        return false;
    // Exactly kOrderTargetDriver takes the target as the driver name; every other kind is handled
    // as a printer name, whose driver has to be looked up and may not be found.
    if (kind == kOrderTargetDriver) {
        trace.Printf(L"PARAM_TYPE_DRIVERNAME\n");
        driver = target;
        return true;
    }
    trace.Printf(L"PARAM_TYPE_PRINTERNAME\n");
    wchar_t name[MAX_PATH] = {};
    if (!GetPrinterDriverName(target, name, MAX_PATH) || !name[0])
        return false;
    driver = name;
    return true;
}

// The page address may only be a web address: anything else handed to the
// shell could start a program or open a local file.
bool IsWebAddress(const CWideString& url)
{
    // The compared lengths 7 and 8 cover the scheme with its slashes, in any letter case. An empty
    // text fails both tests.
    return _wcsnicmp(url.GetText(), L"http://", 7) == 0 || _wcsnicmp(url.GetText(), L"https://", 8) == 0;
}

CWideString LoadText(UINT id)
{
    CWideString text;
    text.LoadFromResource(id);
    return text;
}

// Shared body of the two page readers, which differ just in the trace scope they pass. The output
// is cleared first and set last, so each early return leaves it empty.
int ReadOrderValue(const wchar_t* scope, const wchar_t* valueName, const wchar_t* target, int kind,
                   CWideString& out)
{
    CTraceLog trace(scope);
    out.Clear();
    CWideString driver;
    if (!valueName || !DriverOfTarget(target, kind, trace, driver))
        return 0;
    CWideString keyPath;
    if (!MakeInkOrderKeyPath(driver, keyPath))
        return 0;

    // The redirected key is tried only if the direct one does not open. A direct key that opens
    // but lacks the value gives 0 without a second look.
    CRegistryKey plain(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ);
    CWideString value;
    if (plain.IsOpen()) {
        value = plain.GetString(valueName, L"");
    } else {
        CDriverRegistryKey routed(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ);
        if (!routed.IsOpen()) {
            trace.Printf(L"error : %d\n", static_cast<int>(GetLastError()));
            trace.Printf(L"can't open resigtry. (%s)\n", keyPath.GetText());
            return 0;
        }
        value = routed.GetString(valueName, L"");
    }
    if (value.IsEmpty()) {
        trace.Printf(L"error : %d\n", static_cast<int>(GetLastError()));
        trace.Printf(L"can't query value resigtry. (%s)\n", valueName);
        return 0;
    }
    out = value;
    return 1;
}

// The driver's set-up data key path "Software\KAVRI\JOV3\Driver\" + driver.
CWideString DriverKeyPath(const CWideString& driver)
{
    CWideString path = kDriverKeyBase;
    path += driver;
    return path;
}

} // namespace

void SetOrderUrlServices(const OrderUrlServices* services)
{
    // A null pointer restores both defaults; in a given structure, a single null function is
    // replaced by its default, so a test may override just one.
    g_services = services ? *services : kDefaultServices;
    if (!g_services.AskUser)
        g_services.AskUser = kDefaultServices.AskUser;
    if (!g_services.OpenUrl)
        g_services.OpenUrl = kDefaultServices.OpenUrl;
}

bool MakeInkOrderKeyPath(const wchar_t* driverName, CWideString& keyPath)
{
    keyPath.Clear();
    if (!driverName || !driverName[0])
        return false;
    // The fixed parts take 15 and 7 characters, so a driver name may have at most 237. The path is
    // built in a local text, which keeps the output empty when it is too long.
    CWideString path = kOrderKeyHead;
    path += driverName;
    path += kOrderKeyTail;
    if (path.GetLength() > kMaxKeyPath)
        return false;
    keyPath = path;
    return true;
}

std::unique_ptr<CRegistryKey> OpenInkOrderKey(const wchar_t* driverName)
{
    CWideString keyPath;
    if (!MakeInkOrderKeyPath(driverName, keyPath))
        return nullptr;
    std::unique_ptr<CRegistryKey> key(new CRegistryKey(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ));
    if (key->IsOpen())
        return key;
    // Either kind of key is returned as the base type, so the caller uses both alike and is not
    // told which one opened.
    key.reset(new CDriverRegistryKey(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ));
    if (key->IsOpen())
        return key;
    return nullptr;
}

void OpenBuyNowURL(HWND owner, const wchar_t* suffix)
{
    CTraceLog trace(L"OpenBuyNowURL() : start");
    CBaseInfo& info = GetMonitorState().GetBaseInfo();

    CWideString url;
    // The result is not tested: on failure url stays empty, and the address check at the end
    // judges the finished text.
    GetNewInkOrderURL(L"INK_OrderURL", info.GetDriverName(), kOrderTargetDriver, url);

    CWideString text = LoadText(31080);
    CWideString caption = LoadText(31090);
    if (caption.IsEmpty())
        caption = L"Online Ink Purchase Utility";

    bool ask = true;
    // The question is asked by default: without a profile name, or without the setting, ask stays
    // true. Any number other than 1 turns it off.
    if (!info.GetProfileName().IsEmpty())
        ask = GetPrivateProfileIntW(info.GetModelID(), L"BuyInkMsgDlg", 1, info.GetProfileName()) == 1;
    if (ask) {
        // The box is opened without an owner window; the owner is just repainted once it closes,
        // before the answer is acted on.
        int answer = g_services.AskUser(nullptr, text, caption, MB_ICONINFORMATION | MB_OKCANCEL);
        if (owner)
            UpdateWindow(owner);
        if (answer != IDOK)
            return;
    }

    // The final order is prefix, page, suffix. The web-address check must follow this step,
    // because a prefix decides how the text begins.
    CWideString prefix = LoadText(31085);
    if (!prefix.IsEmpty())
        url = prefix + url;
    if (suffix && suffix[0])
        url += suffix;

    trace.Printf(L"open url = %s\n", url.GetText());
    if (!IsWebAddress(url)) {
        trace.Printf(L"not a web address: not opened\n");
        return;
    }
    g_services.OpenUrl(url);
}

int GetNewInkOrderURL(const wchar_t* valueName, const wchar_t* target, int kind, CWideString& out)
{
    return ReadOrderValue(L"GetNewInkOrderURL() : start", valueName, target, kind, out);
}

int GetSmrtNuviraIntroURL(const wchar_t* valueName, const wchar_t* target, int kind, CWideString& out)
{
    return ReadOrderValue(L"GetSmrtNuviraIntroURL() : start", valueName, target, kind, out);
}

int GetInkTankType(const wchar_t* valueName, const wchar_t* target, int kind, CWideString& out)
{
    CTraceLog trace(L"GetInkTankType() : start");
    trace.Printf(L"psRegKey = %#x, lpTarget = %#x, dwType = %d\n",
                 static_cast<unsigned>(reinterpret_cast<UINT_PTR>(&out)),
                 static_cast<unsigned>(reinterpret_cast<UINT_PTR>(target)), kind);
    out.Clear();
    CWideString driver;
    if (!valueName || !DriverOfTarget(target, kind, trace, driver))
        return 0;
    CWideString keyPath = DriverKeyPath(driver);
    trace.Printf(L"szOrderReg = %s\n", keyPath.GetText());
    keyPath += L"\\InkOrder";
    CDatReader reader;
    // A driver target is read by driver name, a printer target by the printer's own name, though
    // the key path is built from the driver in both cases.
    CWideString value = kind == kOrderTargetDriver ? reader.GetPrivateRegStringByDriver(driver, keyPath, valueName)
                                                   : reader.GetPrivateRegString(target, keyPath, valueName);
    if (value.IsEmpty()) {
        trace.Printf(L"error : %d\n", static_cast<int>(GetLastError()));
        trace.Printf(L"can't query value resigtry. (%s)\n", valueName);
        return 0;
    }
    out = value;
    trace.Printf(L"Exit GetInkTankType sInkTankType = %s\n", out.GetText());
    return 1;
}

bool IsSameProgramPath(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    // Only a-z are folded, so "c:\a.exe" equals "C:\A.EXE" while accented letters must match
    // exactly. If one text ends first, its terminator differs from the other's character and the
    // loop stops before reading past the end.
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (x >= L'a' && x <= L'z')
            x = static_cast<wchar_t>(x - L'a' + L'A');
        if (y >= L'a' && y <= L'z')
            y = static_cast<wchar_t>(y - L'a' + L'A');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

int IsMyTargetPrinter(const wchar_t* target, int kind)
{
    CTraceLog trace(L"IsMyTargetPrinter() : start");
    trace.Printf(L"lpTarget = %s\n", target ? target : L"");
    CWideString driver;
    if (!DriverOfTarget(target, kind, trace, driver))
        return 0;
    CDatReader reader;
    // DepExe holds the full path of the driver's ordering program; an empty value means no program
    // can match, and the answer is 0.
    CWideString depExe = kind == kOrderTargetDriver
                             ? reader.GetPrivateRegStringByDriver(driver, DriverKeyPath(driver), L"DepExe")
                             : reader.GetPrivateRegString(target, DriverKeyPath(driver), L"DepExe");
    trace.Printf(L"strDepexeName = %s\n", depExe.GetText());
    if (depExe.IsEmpty()) {
        trace.Printf(L"can't open resigtry. (V_RUN)\n");
        return 0;
    }
    wchar_t module[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A cut path is refused here, since comparing it with the registered one would be meaningless.
    if (length == 0 || length >= MAX_PATH) {
        trace.Printf(L"can't get module name.\n");
        return 0;
    }
    if (IsSameProgramPath(module, depExe)) {
        trace.Printf(L"IsMyTargetPrinter() : end\n");
        return 1;
    }
    trace.Printf(L"can't match module name.\n");
    return 0;
}

int GetIconPath(const wchar_t* driverName, CWideString& out, const wchar_t* printerName)
{
    CTraceLog trace(L"GetIconPath() : start");
    out.Clear();
    // Both names are needed: the driver forms the key path and the printer selects whose data is
    // read. If one is missing, the output stays empty and the result is 0.
    if (driverName && driverName[0] && printerName && printerName[0])
        out = CDatReader().GetPrivateRegString(printerName, DriverKeyPath(driverName), L"Z_KICN");
    if (out.IsEmpty()) {
        trace.Printf(L"invalid V_ICON (GetIconPath)\n");
        return 0;
    }
    trace.Printf(L"GetIconPath() : end\n");
    return 1;
}

void CheckInkOrderReg(const wchar_t* driverName)
{
    CTraceLog trace(L"CheckInkOrderReg() : start");
    CWideString keyPath;
    MakeInkOrderKeyPath(driverName, keyPath);
    trace.Printf(L"Check key name : %s\n", keyPath.GetText());
    if (keyPath.IsEmpty())
        return;
    {
        CRegistryKey plain(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ);
        bool found = plain.IsOpen();
        if (!found) {
            CDriverRegistryKey routed(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ);
            found = routed.IsOpen();
        }
        if (found) {
            trace.Printf(L"Key is found.\n");
            trace.Printf(L"CheckInkOrderReg() : end\n");
            return;
        }
    }
    trace.Printf(L"Key is not found.\n");
    // Each attempt sleeps before it looks, so a key that never appears blocks the calling thread
    // for about three seconds. The outcome is only traced; a caller that needs the key must open
    // it itself.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        trace.Printf(L"Wait 1000ms x %d.\n", attempt);
        Sleep(1000);
        CDriverRegistryKey routed(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ);
        if (routed.IsOpen()) {
            trace.Printf(L"Key is found.\n");
            break;
        }
        trace.Printf(L"Key is not found.\n");
    }
    trace.Printf(L"CheckInkOrderReg() : end2\n");
}

int SplitPrinterFriendlyName(const wchar_t* name, wchar_t* out)
{
    CTraceLog trace(L"SplitPrinterFriendlyName() : start");
    if (!out)
        return 1;
    // The output is emptied before the name is read, so the two must not be the same buffer.
    out[0] = L'\0';
    if (!name)
        return 1;
    trace.Printf(L"Src name = \"%s\"\n", name);
    // For "Ink 5 ,Copy 1" the comma is at 6, the blank before it is dropped, and 5 characters
    // remain: "Ink 5". Just one such character goes, so two blanks would leave one. A name
    // starting with a comma gives an empty text.
    const wchar_t* comma = wcschr(name, L',');
    int length = comma ? static_cast<int>(comma - name) : static_cast<int>(wcslen(name));
    trace.Printf(L"comma index = %d\n", comma ? length : -1);
    trace.Printf(L"Name length = %d\n", length);
    if (length > 0) {
        wchar_t last = name[length - 1];
        trace.Printf(L"Last charactor = \"%c\"\n", last);
        if (last <= L' ') {
            trace.Printf(L"del Last charactor\n");
            --length;
        }
    }
    wmemcpy(out, name, static_cast<size_t>(length));
    out[length] = L'\0';
    trace.Printf(L"Dest name = \"%s\"\n", out);
    return 1;
}

int FindEntrySubKeyByName(const wchar_t* baseKeyPath, const wchar_t* printerName, wchar_t* out, int outSize)
{
    if (!baseKeyPath || !printerName || !out || outSize <= 0)
        return 0;
    out[0] = L'\0';
    CRegistryKey base(HKEY_CURRENT_USER, baseKeyPath, 0, KEY_READ);
    if (!base.IsOpen())
        return 0;
    // Subkeys are numbered from 0 without gaps, so the first empty name marks the end of the list.
    for (DWORD index = 0;; ++index) {
        CWideString subKey = base.EnumSubKey(index);
        if (subKey.IsEmpty())
            return 0;
        CWideString path = baseKeyPath;
        path += L"\\";
        path += subKey;
        CRegistryKey entry(HKEY_CURRENT_USER, path, 0, KEY_READ);
        CWideString name = entry.GetString(L"Name", L"", 520);
        if (!name.IsEmpty() && wcscmp(name.GetText(), printerName) == 0) {
            // The terminator needs room too: a size of 260 takes a subkey name of up to 259
            // characters. A match that does not fit ends the search with 0 and an empty output;
            // later entries are not tried.
            if (subKey.GetLength() >= outSize)
                return 0;
            wmemcpy(out, subKey.GetText(), static_cast<size_t>(subKey.GetLength()) + 1);
            return 1;
        }
    }
}

int GetTargetPrinterKey(const wchar_t* printerName, wchar_t* out, int outSize)
{
    return FindEntrySubKeyByName(kLocalTargetKey, printerName, out, outSize);
}
