// CInkOrderDialog: the ink-order dialog (template 140 of the model's
// user-interface resource library). It tells which cartridges are low,
// shows their levels in ink meters (or the sector graph, or a level panel)
// and offers buy now (the ordering web page), remind me later (moves the
// printer's threshold band down) and cancel (no ordering pop-ups until the
// status window clears the switch). When the request carries no usable
// levels it reads one status from the printer itself.
//
// Virtual operations, in order: destructor, DoModal, DialogProc,
// BindControls, FilterMessage, OnInitDialog.
#pragma once

#include "AnimatedImage.h"
#include "ColorLabel.h"
#include "DialogBase.h"
#include "FontLabel.h"
#include "IconButton.h"
#include "IconTextPanel.h"
#include "InkOrderInfo.h"
#include "SectorGraph.h"

// Dialog items of template 140.
enum InkOrderItem {
    kItemPanelHeadline = 31000,
    kItemMainMessage = 31001,
    kItemGraphPlace = 31002,
    kItemGraphLabelLow = 31003,
    kItemGraphLabelHigh = 31004,
    kItemPanel = 31005,
    kItemSingleMeter1 = 31010,
    kItemSingleMeter2 = 31011,
    kItemFirstMeter = 31012,
    kItemBuyNow = 31020,
    kItemRemindLater = 31021,
    kItemCancel = 31023,
    kItemEnablePopup = 31036,
    kItemSingleName1 = 31040,
    kItemSingleName2 = 31041,
    kItemPicture = 31083,
    kItemTitle = 31084,
    kItemFirstName = 31450,
    kItemFirstDetail = 31470,
};

class CInkOrderDialog : public CDialogBase {
public:
    enum { kTemplateId = 140 };

    // The dialog of the resource library, which also becomes the string
    // module while the dialog object lives.
    explicit CInkOrderDialog(HINSTANCE module);
    ~CInkOrderDialog() override;

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual INT_PTR OnInitDialog();

    CInkOrderInfo& GetOrderInfo() { return m_info; }
    // 1 when the printer's device identifier names the request's model.
    int CheckModelID(const wchar_t* printerName);
    // Reads one status of the printer into the order data: 1, else 0.
    int ReadPrinterStatus();

private:
    void SetUpMeters(int statusFlag);
    void ShowMeterLevels(int statusFlag);
    void SetUpButtons();
    bool HasItem(int id) const { return GetDlgItem(m_hWnd, id) != nullptr; }
    void SetItemText(int id, const CWideString& text);
    // IoEnablePopup of the monitor state's printer from the check box.
    void StoreEnablePopup();
    void OnBuyNow();
    void OnRemindLater();
    void OnCancel();
    INT_PTR OnCtlColorStatic(HDC dc, HWND control);

    CInkOrderInfo m_info;
    int m_secondLine[CInkOrderInfo::kSlots];
    CSectorGraph m_graph;
    CFontLabel m_graphLabelLow;
    CFontLabel m_graphLabelHigh;
    DWORD m_currentBorder;
    IconTextPanel m_panel;
    CAnimatedImage m_picture;
    CColorLabel m_title;
    CIconButton m_buyButton;
    HINSTANCE m_previousStringModule;
};
