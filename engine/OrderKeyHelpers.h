// Small stateless helpers around a driver's ink-ordering values: the
// per-driver ordering key HKLM "software\KAVRI\<driver> IO_URL" (ordering
// and introduction pages, pop-up switches), the ordering program and tray
// program of the driver's set-up data, the printer's entry name, and the
// opening of the ordering web page.
#pragma once

#include "RegistryKey.h"
#include "WideString.h"

#include <windows.h>

#include <memory>

// Target kinds of the readers: a driver name, anything else a printer name.
enum { kOrderTargetPrinter = 1, kOrderTargetDriver = 2 };

// "software\KAVRI\" + driver + " IO_URL"; false when the path would not fit
// 259 characters (the output is then empty).
bool MakeInkOrderKeyPath(const wchar_t* driverName, CWideString& keyPath);

// Opens the driver's ordering key for reading: through the system registry
// first, through the driver's registry redirection when that fails. The key
// is returned open (the caller closes it by destroying it), or null.
std::unique_ptr<CRegistryKey> OpenInkOrderKey(const wchar_t* driverName);

// What the ordering-page opener asks of the outside world: the question to
// the user and the shell's opening of the address. Tests replace them.
struct OrderUrlServices {
    int (*AskUser)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);
    void (*OpenUrl)(const wchar_t* url);
};
// Replaces the services (null: back to the message box and ShellExecuteW).
void SetOrderUrlServices(const OrderUrlServices* services);

// Opens the ordering page of the monitor state's driver, after asking the
// user unless the model's profile switches the question off (BuyInkMsgDlg).
void OpenBuyNowURL(HWND owner, const wchar_t* suffix);

// 1 and the value of the driver's ordering key (kind 2: target is the
// driver; else the driver of the printer named by target); 0 and an empty
// output when the driver, the key or the value is missing.
int GetNewInkOrderURL(const wchar_t* valueName, const wchar_t* target, int kind, CWideString& out);
int GetSmrtNuviraIntroURL(const wchar_t* valueName, const wchar_t* target, int kind, CWideString& out);

// 1 and the set-up value under the driver's "InkOrder" key path; else 0 and
// an empty output.
int GetInkTankType(const wchar_t* valueName, const wchar_t* target, int kind, CWideString& out);

// 1 when this process's program is the printer's ordering program (DepExe),
// the whole paths compared ignoring the case of A-Z only; else 0.
int IsMyTargetPrinter(const wchar_t* target, int kind);
// The comparison IsMyTargetPrinter uses: equal ignoring the case of A-Z.
bool IsSameProgramPath(const wchar_t* a, const wchar_t* b);

// 1 and the tray program path (Z_KICN) of the set-up data; 0 when empty.
int GetIconPath(const wchar_t* driverName, CWideString& out, const wchar_t* printerName);

// Waits up to three seconds for the driver's ordering key to appear.
void CheckInkOrderReg(const wchar_t* driverName);

// The friendly name without what follows its first "," and without one
// trailing blank or control character. out holds at least as many
// characters as the name (with its terminator). 1.
int SplitPrinterFriendlyName(const wchar_t* name, wchar_t* out);

// 1 and the bare subkey name of the local monitored-printer entry whose Name
// equals the printer name exactly (case-sensitive); 0 when there is none or
// the name does not fit outSize characters.
int GetTargetPrinterKey(const wchar_t* printerName, wchar_t* out, int outSize);
// The same below another base key of HKEY_CURRENT_USER.
int FindEntrySubKeyByName(const wchar_t* baseKeyPath, const wchar_t* printerName, wchar_t* out, int outSize);
