// CDialogView: the status window's composite view. The status dialog holds
// the controls of all its forms at once; CDialogView groups them into seven
// views (horizontal bands) and switches the window among its forms (1 pop-up,
// 2 detailed, 3 progress, 4 hidden progress) by showing, enabling and
// stacking the views, by setting the caption and the system-menu entries,
// and by passing each status and progress snapshot to every view.
#pragma once

#include "ButtonView.h"
#include "InkTankViewBase.h"
#include "MaintenanceTankView.h"
#include "MessageView.h"
#include "ProgressView.h"
#include "SupportView.h"
#include "TipView.h"
#include "WideString.h"

enum {
    JOV_DLGTYPE_POPUP = 1,
    JOV_DLGTYPE_DETAIL = 2,
    JOV_DLGTYPE_PROGRESS = 3,
    JOV_DLGTYPE_HIDEPROGRESS = 4,
};

// Moves a window rectangle as little as needed to lie whole inside the work
// area of the monitor nearest to it (the screen without the task bar); a
// rectangle larger than the work area keeps its top-left corner inside it,
// so that the caption stays reachable. The size is kept.
void FitRectInWorkArea(RECT& rect);

class CDialogView {
public:
    enum { ViewCount = 7 };

    // inkTankView: the ink tank band, owned from now on; null gives a band
    // without ink levels (CEmptyInkTankView). The maintenance tank view
    // takes the tank count of the monitor state.
    explicit CDialogView(CInkTankViewBase* inkTankView = nullptr);
    ~CDialogView();
    CDialogView(const CDialogView&) = delete;
    CDialogView& operator=(const CDialogView&) = delete;

    // Starts every view; 0 at the first view that fails, else 1.
    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context);
    void Uninitialize();
    void ShowWindow(int command);
    int GetDialogType() const { return m_type; }
    // Shows and raises the window by the form (0 = the current one); only
    // while the window is shown (else 0).
    int Activate(int type);
    // Returns the previous form.
    int ChangeDialogType(int type);
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress);
    void Layout();
    CWideString GetCaption() const;
    void OnSize(UINT sizeType, int width, int height);
    void SetDisplayTips(int flag);
    void DrawItem(int controlId, const DRAWITEMSTRUCT* item);
    HBRUSH OnCtlColorStatic(HDC dc, HWND control);
    void SetSupportButton(int htm, int found);
    void SetInkTankViewCtrl(int value);
    void ToggleInkTankView();
    void SetInkOrderSupported(int flag);
    void SetWhereToBuyText(const wchar_t* text);
    void EnableCancelButtons(int flag);
    void EnablePauseButton(int flag);
    void EnableButtons(int flag);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetMainButtonType() const { return m_mainButton; }
    int GetSubButtonType() const { return m_subButton; }
    int IsShown() const { return m_shown; }

    CMessageView& GetMessageView() { return m_messageView; }
    CProgressView& GetProgressView() { return m_progressView; }
    CInkTankViewBase& GetInkTankView() { return *m_inkTankView; }
    CTipView& GetTipView() { return m_tipView; }
    CSupportView& GetSupportView() { return m_supportView; }
    CButtonView& GetButtonView() { return m_buttonView; }
    CMaintenanceTankView& GetMaintenanceTankView() { return m_maintenanceTankView; }
    // The view at a place of the processing order (message, progress,
    // support, ink tank, maintenance tank, button, tip).
    CMonitorView* GetView(int index) const { return index >= 0 && index < ViewCount ? m_views[index] : nullptr; }

private:
    void SetCloseItem(bool enabled);
    void SetMenuForForm(int type);

    CMessageView m_messageView;
    CProgressView m_progressView;
    CInkTankViewBase* m_inkTankView;
    CTipView m_tipView;
    CSupportView m_supportView;
    CButtonView m_buttonView;
    CMaintenanceTankView m_maintenanceTankView;
    CMonitorView* m_views[ViewCount];
    HWND m_dialog;
    HINSTANCE m_module;
    int m_shown;
    int m_type;
    int m_width;
    int m_height;
    int m_mainButton;
    int m_subButton;
};
