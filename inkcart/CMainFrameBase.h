// CMainFrameBase: the common part of both generations of the ink pop-up
// window (a dialog of the model's resource library with its own message
// loop): the printer and ink it is about, the package picture drawn in its
// owner-drawn item, the close action with the do-not-show-again box, and
// the printing of the picture on the printer itself.
//
// Virtual operations after those of CDialogBase, in order: OnInitDialog,
// OnPaint, OnClose, OnCancel, OnDrawItem.
#pragma once

#include "DialogBase.h"
#include "WideString.h"

#include <windows.h>

#include <cstddef>
#include <vector>

// Dialog items of both generations and of the confirmation.
enum {
    IDC_POPUP_PRINT = 31141,
    IDC_POPUP_CLOSE = 31142,
    IDC_POPUP_PICTURE = 31143,
    IDC_POPUP_NO_MORE = 31144,
    IDC_POPUP_OPEN_URL = 31145,
    IDC_CONFIRM_OK = 31151,
    IDC_CONFIRM_CANCEL = 31152,
    IDC_CONFIRM_TEXT = 31153,
};

// Strings of the resource library.
enum {
    IDS_POPUP_TITLE = 31131,
    IDS_POPUP_PRINT = 31132,
    IDS_POPUP_CLOSE = 31133,
    IDS_POPUP_NO_MORE = 31134,
    IDS_CONFIRM_TEXT = 31135,
    IDS_CONFIRM_CANCEL = 31136,
    IDS_CONFIRM_OK = 31137,
    IDS_POPUP_OPEN_URL = 31138,
    IDS_POPUP_URL = 31139,
};

enum { IDD_POPUP_V2 = 129, IDD_POPUP_V1 = 120, IDD_POPUP_CONFIRM = 121, IDR_POPUP_INK_TABLE = 31190 };

// A copy of the device mode that the printer information in buffer (bytes
// long, as the spooler filled it) points to, when the mode lies whole inside
// the buffer: its sizes are read only where they lie inside, and the public
// part and the driver's bytes they claim must be there too. Empty
// otherwise.
std::vector<BYTE> CopyDevModeInside(const DEVMODEW* mode, const BYTE* buffer, size_t bytes);

class CMainFrameBase : public CDialogBase {
public:
    // module: the resource library the template comes from.
    CMainFrameBase(HINSTANCE module, UINT templateId);
    ~CMainFrameBase() override;

    // Answers 1 to everything; the generations replace it.
    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual INT_PTR OnInitDialog();
    virtual void OnPaint();
    // Writes IsPopup = 1 to the ink's pop-up key when the box is ticked;
    // ends the dialog with IDOK.
    virtual void OnClose();
    virtual void OnCancel();
    // Draws the package picture centred in the picture item.
    virtual void OnDrawItem(const DRAWITEMSTRUCT* item);

    // Prints the package picture on the printer, centred in an area 80 mm
    // wide and 100 mm high at the page's printable origin.
    void OnPrintImageType1_2();

    void SetPrinter(const wchar_t* printer, const wchar_t* driver, const wchar_t* port);
    void SetInk(const wchar_t* inkNumber, const wchar_t* levelText);
    void SetModelId(const wchar_t* modelId) { m_modelId = modelId; }
    void SetOrdering(const wchar_t* siteNumber, const wchar_t* urlTemplate);

    WORD GetBitmapId() const { return m_bitmapId; }
    const CWideString& GetInkText() const { return m_inkText; }
    const CWideString& GetLevelText() const { return m_levelText; }
    int GetPictureTop() const { return m_pictureTop; }
    int GetPictureLeft() const { return m_pictureLeft; }

protected:
    // "<printer key>\IC_JP\PopupInk<ink number>".
    CWideString InkKeyPath() const;
    // Sets the resource string as the text of the window (item 0) or of an
    // item; false when the string is missing.
    bool SetResourceText(int itemId, UINT stringId);
    // Ends the dialog with IDCANCEL while it is being made; it is then
    // never shown.
    INT_PTR CloseAtInit();
    // The dialog procedure both generations share; withUrl adds item 31145.
    INT_PTR FrameProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam, bool withUrl);
    virtual void OnPrintImage() {}
    virtual void OnOpenUrl() {}

    CWideString m_printerName;
    CWideString m_driverName;
    CWideString m_portName;
    CWideString m_inkNumber;
    CWideString m_levelText;
    CWideString m_modelId;
    CWideString m_siteNumber;
    CWideString m_urlTemplate;
    CWideString m_inkText;
    WORD m_bitmapId;
    int m_pictureTop;
    int m_pictureLeft;

private:
    bool m_closedAtInit;
};
