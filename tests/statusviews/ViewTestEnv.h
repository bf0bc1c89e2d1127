// The status dialog for the view tests: template 102 of the simulated
// resource module with its ink meters registered from the gauge control
// library, a composite view that runs it, and builders of status objects
// and job snapshots.
#pragma once

#include "DialogView.h"
#include "KitTestEnv.h"
#include "PrinterStatus.h"
#include "ProgressInfo.h"

#include <windows.h>

#include <memory>
#include <string>

namespace views {

// jovbmp.dll beside the test program.
HINSTANCE BitmapModule();
// The printer's key below HKEY_CURRENT_USER that the views use.
extern const wchar_t kUserKey[];

// Sets up the monitor state once per test: resource and bitmap modules,
// the printer (JOV Sim Printer on FILE:, its key kUserKey) and the model
// profile values with the given tank count and ink tank button switch.
void PrepareMonitorState(int tankCount, int inkTankViewCtrl = 0);

// The status dialog with its composite view.
class CStatusDialog {
public:
    explicit CStatusDialog(UINT templateId = 102, CInkTankViewBase* inkTankView = nullptr);
    ~CStatusDialog();
    // Creates the dialog and initialises the views with the text module
    // (the resource module when null); the result of CDialogView::Initialize,
    // or -1 when no dialog was made.
    int Open(HINSTANCE textModule = nullptr);
    // Opens, shows and switches to a form.
    void OpenIn(int type);

    HWND Window() const { return m_dialog.GetHandle(); }
    HWND Item(int id) const { return GetDlgItem(Window(), id); }
    CDialogView& View() { return *m_view; }

    std::wstring Text(int id) const;
    std::wstring Caption() const;
    bool Visible(int id) const;
    bool Enabled(int id) const;
    // An item's rectangle in client coordinates of the dialog.
    RECT ItemRect(int id) const;
    int ClientHeight() const;

private:
    kit::CHostDialog m_dialog;
    std::unique_ptr<CDialogView> m_view;
};

// A decoded status made of a record and table rows.
struct StatusSpec {
    StatusBuff record = {};
    StatusInfoEntry row = {};
    TroubleInfoEntry trouble = {};
    bool hasTrouble = false;
    int troubleType = 0;
    int printServerPath = 0;
    StatusSpec();
};
CPrinterStatus MakeStatus(const StatusSpec& spec);

// A job record shown by the progress views.
ProgressJobInfo MakeJob(DWORD jobId, const wchar_t* document);
CProgressInfo Snapshot(const ProgressJobInfo& job);

// Pixels of a window that is not a dialog item of the kit (same as
// kit::Redraw); count of pixels of a colour.
int CountColour(const kit::CClientShot& shot, COLORREF colour);

// Where a framed window's client area starts below the window's top.
inline int FrameY() { return GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION); }

} // namespace views
