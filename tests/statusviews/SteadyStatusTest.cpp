// A steady printer gives the same status at every poll: the views then
// redraw nothing, and each change still redraws the control that shows it.
#include "ViewTestEnv.h"

#include "InkTankView.h"
#include "MonitorState.h"
#include "PrnInkInfo.h"
#include "ResIds.h"

#include <gtest/gtest.h>

#include <set>

using namespace views;

namespace {

class SteadyStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMonitorState(2);
        GetMonitorState().SetInkColorNum(4);
    }
};

StatusSpec ReadyStatus()
{
    StatusSpec spec;
    spec.row.messageId = 3008;
    spec.record.printerStatus = 4;
    spec.record.inkCount = 4;
    const uint8_t remain[4] = {80, 70, 60, 50};
    for (int i = 0; i < 4; ++i) spec.record.inkRemain[i] = remain[i];
    WORD codes[8] = {};
    GetDefaultInkCodes(codes, sizeof codes);
    for (int k = 0; k < 8; ++k) spec.record.inkCode[k] = codes[k];
    for (int k = 0; k < 8; ++k) spec.record.inkExtra[k] = 0xFF;
    spec.record.maintenanceBoxCount = 2;
    spec.record.maintenanceBox[1] = 40;
    spec.record.maintenanceBox[0] = 30;
    return spec;
}

// Paints whatever the dialog and its controls have pending.
void Paint(HWND dialog) { RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

BOOL CALLBACK AddPending(HWND window, LPARAM context)
{
    if (GetUpdateRect(window, nullptr, FALSE))
        reinterpret_cast<std::set<int>*>(context)->insert(GetDlgCtrlID(window));
    return TRUE;
}

// The ids of the controls waiting to be redrawn (0: the dialog itself).
std::set<int> Pending(HWND dialog)
{
    std::set<int> ids;
    if (GetUpdateRect(dialog, nullptr, FALSE)) ids.insert(0);
    EnumChildWindows(dialog, AddPending, reinterpret_cast<LPARAM>(&ids));
    return ids;
}

// The controls of this thread that are given a text while it is counted
// (a static control draws a new text at once, the same one too).
class CTextCount {
public:
    CTextCount()
    {
        s_ids = &m_ids;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, Count, nullptr, GetCurrentThreadId());
    }
    ~CTextCount()
    {
        UnhookWindowsHookEx(m_hook);
        s_ids = nullptr;
    }
    const std::multiset<int>& Ids() const { return m_ids; }

private:
    static LRESULT CALLBACK Count(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && sent->message == WM_SETTEXT && s_ids &&
            (GetWindowLongW(sent->hwnd, GWL_STYLE) & WS_CHILD))
            s_ids->insert(GetDlgCtrlID(sent->hwnd));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static std::multiset<int>* s_ids;
    std::multiset<int> m_ids;
    HHOOK m_hook;
};
std::multiset<int>* CTextCount::s_ids = nullptr;

} // namespace

TEST_F(SteadyStatusTest, TheSameStatusAgainSetsNoText)
{
    for (int form : {2, 3}) {
        SCOPED_TRACE(::testing::Message() << "form " << form);
        CStatusDialog dialog(102, new CInkTankView());
        dialog.OpenIn(form);
        CProgressInfo none;
        const CPrinterStatus steady = MakeStatus(ReadyStatus());
        dialog.View().SetViewStatus(&steady, &none);
        CTextCount texts;
        for (int poll = 1; poll <= 3; ++poll) dialog.View().SetViewStatus(&steady, &none);
        EXPECT_EQ(texts.Ids(), std::multiset<int>());
    }
}

TEST_F(SteadyStatusTest, TheSameStatusAgainRedrawsNothingAndAChangeRedrawsWhatShowsIt)
{
    // A meter redraws at every update it is sent: the same status again,
    // its marks too, sends none.
    const struct {
        const char* label;
        void (*make)(StatusSpec&);
    } steadies[] = {
        {"ready", [](StatusSpec&) {}},
        {"an ink low", [](StatusSpec& s) { s.record.warningMask = 1u << (4 * 1 + 1); }},
        {"an ink out and an error mark",
         [](StatusSpec& s) {
             s.record.inkRemain[2] = 0;
             s.record.errorMask = (1u << (4 * 2 + 0)) | (1u << (4 * 3 + 1));
         }},
    };
    for (const auto& st : steadies) {
        CStatusDialog dialog(102, new CInkTankView());
        dialog.OpenIn(2);
        CProgressInfo none;
        StatusSpec spec = ReadyStatus();
        st.make(spec);
        const CPrinterStatus steady = MakeStatus(spec);
        dialog.View().SetViewStatus(&steady, &none);
        Paint(dialog.Window());
        ASSERT_EQ(Pending(dialog.Window()), std::set<int>()) << st.label;
        for (int poll = 1; poll <= 3; ++poll) {
            dialog.View().SetViewStatus(&steady, &none);
            EXPECT_EQ(Pending(dialog.Window()), std::set<int>()) << st.label << ", poll " << poll;
        }
    }

    CStatusDialog dialog(102, new CInkTankView());
    dialog.OpenIn(2);
    CProgressInfo none;
    const CPrinterStatus steady = MakeStatus(ReadyStatus());
    dialog.View().SetViewStatus(&steady, &none);

    // A meter or a level text waits to be redrawn; a static text control
    // draws its new text at once (so its text is checked).
    struct Case {
        const char* label;
        void (*change)(StatusSpec&);
        int control;
        bool drawsAtOnce;
    };
    const Case cases[] = {
        {"an ink level", [](StatusSpec& s) { s.record.inkRemain[2] = 20; }, IDC_INK_METER_FIRST + 2, false},
        {"an ink low warning", [](StatusSpec& s) { s.record.warningMask = 1u << (4 * 1 + 1); },
         IDC_INK_METER_FIRST + 1, false},
        {"a maintenance tank's level", [](StatusSpec& s) { s.record.maintenanceBox[1] = 45; }, IDC_MT_TANK1_LEVEL,
         false},
        {"the message", [](StatusSpec& s) { s.row.messageId = 3010; }, IDC_MSG_MESSAGE, true},
    };
    for (const Case& c : cases) {
        StatusSpec spec = ReadyStatus();
        c.change(spec);
        const CPrinterStatus changed = MakeStatus(spec);
        const std::wstring steadyText = dialog.Text(c.control);
        Paint(dialog.Window());
        dialog.View().SetViewStatus(&changed, &none);
        if (c.drawsAtOnce)
            EXPECT_NE(dialog.Text(c.control), steadyText) << c.label;
        else
            EXPECT_EQ(Pending(dialog.Window()).count(c.control), 1u) << c.label;
        // Of the meters, only the one whose ink changed is sent anything.
        std::set<int> meters;
        for (int id : Pending(dialog.Window()))
            if (id >= IDC_INK_METER_FIRST && id < IDC_INK_METER_FIRST + 8) meters.insert(id);
        if (c.control >= IDC_INK_METER_FIRST && c.control < IDC_INK_METER_FIRST + 8)
            EXPECT_EQ(meters, std::set<int>{c.control}) << c.label;
        else
            EXPECT_EQ(meters, std::set<int>()) << c.label;
        Paint(dialog.Window());
        dialog.View().SetViewStatus(&steady, &none);
        if (c.drawsAtOnce)
            EXPECT_EQ(dialog.Text(c.control), steadyText) << c.label << " back as it was";
        else
            EXPECT_EQ(Pending(dialog.Window()).count(c.control), 1u) << c.label << " back as it was";
    }
}
