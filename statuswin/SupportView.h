// CSupportView: the band of the technical-support button and of the button
// that shows or hides the ink tanks in the progress form.
#pragma once

#include "MonitorView.h"

class CSupportView : public CMonitorView {
public:
    CSupportView();
    ~CSupportView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    int EnableWindow(int flag) override;
    int ShowWindow(int flag) override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;

    // Returns 1 when the form changed.
    int SetForm(int form);
    int GetForm() const { return m_form; }
    // Whether HKEY_CLASSES_ROOT\.HTM exists and whether a support target
    // was found.
    void SetSupportFlags(int htm, int found);
    // The model's ink tank button switch: with it, the tanks start hidden.
    void SetInkTankViewCtrl(int value);
    void ToggleInkTankViewState();
    // 1 while the ink tanks are shown.
    int GetInkTankViewState() const { return m_inkTankState; }
    void SetInkTankViewCtrlButtonText();

private:
    int m_form;
    int m_htm;
    int m_found;
    int m_inkTankButton;
    int m_inkTankState;
};
