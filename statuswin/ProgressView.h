// CProgressView: the band of the print job being followed (progress and
// hidden-progress forms): document name, sheets, media type and paper size,
// remaining time, a progress bar, an animated printer picture, the job stop
// and pause buttons, the ink-buy button and the print-queue button.
#pragma once

#include "MonitorView.h"

#include "AnimatedImage.h"
#include "EllipsisText.h"
#include "IconButton.h"
#include "ProgressBar.h"

class CProgressView : public CMonitorView {
public:
    CProgressView();
    ~CProgressView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    void Uninitialize() override;
    int EnableWindow(int flag) override;
    int ShowWindow(int flag) override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;
    void DrawItem(int controlId, const DRAWITEMSTRUCT* item) override;

    void SetInkOrderSupported(int flag) { m_inkOrderSupported = flag; }
    int IsInkOrderSupported() const { return m_inkOrderSupported; }
    // The text of the buy button.
    void SetWhereToBuyText(const wchar_t* text);
    // The job buttons (308, 309), the buy button and the queue button sit
    // in the tip band, which moves them.
    void MoveJobButtons(int dx, int dy);

    // Bit 0 enabled, bit 1 visible, for ids 300, 301, 302, 304, 305, 306,
    // 308 and 309; -1 for others.
    int GetControlState(int id) const;
    // Enables (bit 0, and the view enabled) and shows (bit 1, and the view
    // visible) one of those controls; other ids: nothing, 0.
    int SetControlState(int id, int flags);

    const CProgressBar& GetBar() const { return m_bar; }
    const CAnimatedImage& GetPrinterPicture() const { return m_printer; }

private:
    static bool IsStateControl(int id);
    CWideString Text(UINT id) const;
    void ShowPauseState(bool paused);

    CAnimatedImage m_header;   // 378
    CEllipsisText m_document;  // 300
    CAnimatedImage m_printer;  // 304
    CProgressBar m_bar;        // 305
    CIconButton m_buy;         // 389
    WORD m_paperIds[3];
    DWORD m_lastJobId;
    int m_inkOrderSupported;
    bool m_jobSeen;
};
