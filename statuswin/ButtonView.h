// CButtonView: the band of the main button (IDOK) and the sub button of the
// pop-up and detailed forms, with the ink-buy button and the print-queue
// button. Button types are the string ids of their captions.
#pragma once

#include "MonitorView.h"

#include "IconButton.h"

class CButtonView : public CMonitorView {
public:
    CButtonView();
    ~CButtonView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    int EnableWindow(int flag) override;
    int ShowWindow(int flag) override;
    int SetFocus() override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;
    void DrawItem(int controlId, const DRAWITEMSTRUCT* item) override;

    // Returns 1 when the form changed.
    int SetForm(int form);
    int GetForm() const { return m_form; }
    // Captions from the button types; a type of 0 or one whose string is
    // missing hides its button. Returns 1.
    int SetButtons(int mainType, int subType);
    void SetInkOrderSupported(int flag) { m_inkOrderSupported = flag; }
    void SetWhereToBuyText(const wchar_t* text);

    int HasMainCaption() const { return m_mainCaption; }
    int HasSubCaption() const { return m_subCaption; }

private:
    bool SetCaption(int id, int type);

    CIconButton m_buy;  // 388
    int m_form;
    int m_mainCaption;
    int m_subCaption;
    int m_inkOrderSupported;
};
