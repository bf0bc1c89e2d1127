// CMessageView: the top band of the status window (pop-up and detailed
// forms): header picture, status picture with a blinking icon, the status
// message in a large font and its sub-message, the trouble-shoot button
// with its icon, and the name of the printing document.
#pragma once

#include "MonitorView.h"

#include "AnimatedImage.h"
#include "EllipsisText.h"
#include "WideString.h"

class CMessageView : public CMonitorView {
public:
    CMessageView();
    ~CMessageView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    void Uninitialize() override;
    int EnableWindow(int flag) override;
    int ShowWindow(int flag) override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;

    // 1 pop-up and progress forms, 2 detailed form; forms outside 1..5 are
    // refused (0). Returns 1.
    int SetForm(int form);
    int GetForm() const { return m_form; }
    // Bit 0 enabled, bit 1 visible, for the ids 210, 212, 215, 241, 307,
    // 377 and 384; -1 for any other id.
    int GetControlState(int id) const;
    // Enables (bit 0, and the view enabled) and shows (bit 1, and the view
    // visible) one of those controls; other ids: nothing, 0.
    int SetControlState(int id, int flags);

    int GetTroubleType() const { return m_troubleType; }
    HFONT GetMessageFont() const { return m_font; }

private:
    static bool IsOwnControl(int id);
    void ApplyFlags(int flag, bool enable);
    void PlaceSubMessage(const RECT& rect);

    CAnimatedImage m_header;    // 377
    CAnimatedImage m_picture;   // 210
    CEllipsisText m_document;   // 307
    CWideString m_documentText; // what 307 was last fitted from
    bool m_documentSet;
    int m_form;
    CWideString m_subMessage;
    int m_troubleType;
    RECT m_rectA;               // 212 where the template puts it
    RECT m_rectB;               // the same, from the top of 210
    HFONT m_font;
    int m_lastTroubleString;
    int m_lastBlinkIcon;
};
