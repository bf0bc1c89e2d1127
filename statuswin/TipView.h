// CTipView: the band of rotating tips under the job progress (progress and
// hidden-progress forms): the tips on/off button, the tip text, a help
// button for the tip shown and an icon. The tips are pairs of string ids
// (tip text, help topic) of the model resource module; two special tips
// join the rotation while an ink is low or a non-genuine cartridge is
// reported.
#pragma once

#include "MonitorView.h"

#include "PairList.h"
#include "WideString.h"

class CProgressView;

class CTipView : public CMonitorView {
public:
    enum { TimerId = 1, TimerPeriod = 3000, TicksPerTip = 5 };

    CTipView();
    ~CTipView() override;

    int Initialize(HWND dialog, HINSTANCE module, const ViewContext* context) override;
    void Uninitialize() override;
    int EnableWindow(int flag) override;
    int ShowWindow(int flag) override;
    void GetSize(int* width, int* height) override;
    void Move(int x, int y) override;
    int SetViewStatus(const CPrinterStatus* status, const CProgressInfo* progress) override;

    void SetProgressView(CProgressView* view) { m_progressView = view; }

    void SetTipsOn(int flag);
    int IsTipsOn() const { return m_tipsOn; }
    void ChangeNextTip();
    // The shown tip's text; empty when there is none.
    CWideString GetTipString() const;
    // The shown tip's help topic; -1 when there is none.
    int GetHelpId() const;
    // Bit 0: the ink-low tip in the rotation; bit 1: the non-genuine tip.
    int SetSpecialTips(int flags);
    void OnTipTimer(UINT_PTR timerId);

    int GetIndex() const { return m_index; }
    int GetTipCount() const { return m_tips.GetCount(); }
    PairListEntry GetTipAt(int index) const { return m_tips.GetAt(index); }
    int GetInsertedSpecials() const { return m_inserted; }
    bool IsTimerRunning() const { return m_timerId != 0; }

    // A help topic string read as a number: "0x" (either case) and hex
    // digits, or leading decimal digits; anything else gives 0.
    static int ParseHelpId(const wchar_t* text);

private:
    static LRESULT CALLBACK TipTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool StringExists(int id) const;
    void ShowTip();
    void StartTimer();
    void KillTimer();
    void RemoveSpecial(int tipId);

    CPairList m_tips;
    int m_tipsOn;
    int m_collapsedHeight;
    WNDPROC m_previousProc;
    UINT_PTR m_timerId;
    int m_countdown;
    int m_index;
    CWideString m_userKeyPath;
    bool m_hasSpecial1;
    bool m_hasSpecial2;
    int m_inserted;
    DWORD m_lastJobId;
    bool m_firstStatusSeen;
    int m_remainingValid;
    DWORD m_remainingSeconds;
    CProgressView* m_progressView;
};
