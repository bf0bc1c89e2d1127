// CVersionDlg: the version dialog of the status window (template 104). It
// lists, each as "Ver. " and the text found, the driver's monitor version
// from the model profile, the product versions of the status-window host
// program, of this engine library and of the communication library's
// receive program, and the communication library's version from the
// registry. An item whose version is not found keeps the template's text,
// or is hidden where the library generation has no such part.
#pragma once

#include "DialogBase.h"
#include "WideString.h"

#include <windows.h>

// 1 and the file's product version (the first language and code page of its
// version resource) in `out`; else 0 and an empty `out`. A version longer
// than the buffer is cut to fit.
int GetFileProductVersion(const wchar_t* path, wchar_t* out, int size);

class CVersionDlg : public CDialogBase {
public:
    enum {
        TemplateId = 104,
        ItemMonitor = 289,
        ItemHost = 290,
        ItemEngine = 291,
        ItemZxApi = 292,
        ItemReceiver = 293,
        ItemOldZxApi1 = 294,
        ItemOldZxApi2 = 295,
        ItemZxApiLabel = 296,
        ItemReceiverLabel = 297,
    };

    CVersionDlg();
    ~CVersionDlg() override;

    // The window that stays disabled while the dialog runs (the status
    // window sets itself before DoModal).
    void SetParentWindow(HWND parent) { m_parent = parent; }

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void BindControls(HWND hDlg) override;
    virtual BOOL OnInitDialog();

    // The communication library's line: true when items 292 and 296 are to
    // be shown, and the version text (may be empty: the item keeps its
    // template text). `generation` is the driver's ZXAPI_VERSION,
    // `libraryFile` the library file name of the driver's registry key;
    // the rest is read from HKLM.
    static bool GetZxApiVersionText(int generation, const wchar_t* libraryFile, const wchar_t* driverName,
                                    CWideString& text);
    // The communication library file name: value ZXAPI32 of the driver's
    // key under HKLM "Software\KAVRI\JOV3\Driver\"; "ZXAPI.DLL" when
    // empty or missing.
    static CWideString GetZxApiFileName(const wchar_t* driverName);

private:
    void ShowItemVersion(int itemId, const wchar_t* version);
    void ShowItem(int itemId, bool show);
    void InitMonitorVersion(const CWideString& driver, const CWideString& model, const CWideString& printer);
    void InitFileVersion(int itemId, const wchar_t* path);
    bool IsOldZxApiLoaded();

    CWindowBase m_items[9]; // items 289..297
};
