// The ink tank band in the status dialog: meter set-up, levels and the
// warning and error marks each status sends to the meters (seen by a spy on
// the real meters of the control library and by their pixels), the
// cartridge set-up only on a change, a status of another ink count, and the
// non-genuine text with the detailed form's size.
#include "ViewTestEnv.h"

#include "InkMeterData.h"
#include "InkTankView.h"
#include "MonitorState.h"
#include "PrnInkInfo.h"
#include "ResIds.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <vector>

using namespace views;

namespace {

// One WM_USER message a meter received.
struct Sent {
    int meter;
    int kind;
    bool record;
    int code, slot, level, option, command;
};

std::vector<Sent>* g_sent = nullptr;
std::map<HWND, WNDPROC> g_procs;

LRESULT CALLBACK SpyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER && g_sent) {
        Sent s = {GetDlgCtrlID(window), static_cast<int>(wParam), lParam != 0, 0, 0, 0, 0, 0};
        if (lParam) {
            const InkMeterData& d = *reinterpret_cast<const InkMeterData*>(lParam);
            s.code = d.code;
            s.slot = d.slotIndex;
            // Each meter reads the level of its own slot (its position + 1).
            const int position = s.meter - 390;
            s.level = position >= 0 && position < 8 ? d.level[position] : -1;
            s.option = d.option;
            s.command = d.command;
        }
        g_sent->push_back(s);
    }
    return CallWindowProcW(g_procs[window], window, message, wParam, lParam);
}

class InkTankViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMonitorState(0);
        GetMonitorState().SetInkColorNum(4);
    }
    void TearDown() override
    {
        g_sent = nullptr;
        g_procs.clear();
    }

    // Opens the dialog in a form with the real ink tank view and puts the
    // spy on its meters.
    void Open(CStatusDialog& dialog, int type)
    {
        dialog.OpenIn(type);
        for (int i = 0; i < 8; ++i) {
            HWND meter = dialog.Item(390 + i);
            ASSERT_NE(meter, nullptr);
            g_procs[meter] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(meter, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SpyProc)));
        }
        g_sent = &m_sent;
    }
    std::vector<Sent> Take()
    {
        std::vector<Sent> out;
        out.swap(m_sent);
        return out;
    }
    static std::vector<Sent> Of(const std::vector<Sent>& all, int meter)
    {
        std::vector<Sent> out;
        for (const Sent& s : all)
            if (s.meter == meter) out.push_back(s);
        return out;
    }
    static int Count(const std::vector<Sent>& all, int kind)
    {
        int n = 0;
        for (const Sent& s : all) n += s.kind == kind;
        return n;
    }

    std::vector<Sent> m_sent;
};

// A status of the model's four inks with the default codes of the band.
StatusSpec InkStatus(std::initializer_list<int> remain)
{
    StatusSpec spec;
    spec.record.inkCount = 4;
    int i = 0;
    for (int r : remain) spec.record.inkRemain[i++] = static_cast<uint8_t>(r);
    WORD codes[8] = {};
    GetDefaultInkCodes(codes, sizeof codes);
    for (int k = 0; k < 8; ++k) spec.record.inkCode[k] = codes[k];
    for (int k = 0; k < 8; ++k) spec.record.inkExtra[k] = 0xFF;
    return spec;
}

// Rows of a column of the meter (the middle one unless told) in the ink
// colour found just above its bottom edge line, and the meter's height.
int FilledRows(HWND meter, int* height = nullptr, int column = -1)
{
    kit::CClientShot shot = kit::Redraw(meter);
    const int x = column < 0 ? shot.Width() / 2 : column;
    const COLORREF fill = shot.At(x, shot.Height() - 3);
    int rows = 0;
    for (int y = 0; y < shot.Height(); ++y) rows += shot.At(x, y) == fill;
    if (height) *height = shot.Height();
    return rows;
}

} // namespace

TEST_F(InkTankViewTest, LevelsOfTheInksAndTheirMarks)
{
    CInkTankView* view = new CInkTankView();
    CStatusDialog dialog(102, view);
    Open(dialog, 1);
    CProgressInfo none;

    // Ink 0 low (warning bit 1), ink 1 missing (255) with error bit 4+1,
    // ink 2 unknown (253) with error bit 8+0, ink 3 above 100 with error
    // bit 12+3; ink 0 also carries the second warning bit 0.
    StatusSpec spec = InkStatus({40, 255, 253, 120});
    spec.record.warningMask = (1ull << 1) | (1ull << 0) | (1ull << 40);
    spec.record.errorMask = (1ull << 5) | (1ull << 8) | (1ull << 15);
    CPrinterStatus status = MakeStatus(spec);
    dialog.View().SetViewStatus(&status, &none);
    const std::vector<Sent> sent = Take();

    EXPECT_EQ(Count(sent, 28), 0) << "the default codes need no new set-up";
    struct Expect {
        int meter;
        std::vector<int> kinds;
        std::vector<int> levels;
        std::vector<int> options;
        std::vector<int> commands;
    };
    const Expect expected[] = {
        {390, {29, 30, 30}, {40, 40, 40}, {0, 1, 1}, {-1, 0, 0}},
        {391, {32}, {100}, {1}, {1}},
        {392, {31}, {0}, {0}, {0}},  // kind 31 passes no record
        {393, {29, 32}, {100, 100}, {1, 0}, {0, 1}},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.meter);
        const std::vector<Sent> mine = Of(sent, e.meter);
        ASSERT_EQ(mine.size(), e.kinds.size());
        for (size_t k = 0; k < mine.size(); ++k) {
            EXPECT_EQ(mine[k].kind, e.kinds[k]) << k;
            if (mine[k].kind == 31) {
                EXPECT_FALSE(mine[k].record);
                continue;
            }
            ASSERT_TRUE(mine[k].record);
            EXPECT_EQ(mine[k].level, e.levels[k]) << k;
            if (mine[k].kind != 29) {
                EXPECT_EQ(mine[k].option, e.options[k]) << k;
                EXPECT_EQ(mine[k].command, e.commands[k]) << k;
            }
        }
    }
    for (int meter = 394; meter <= 397; ++meter)
        EXPECT_TRUE(Of(sent, meter).empty()) << "inks beyond the model's count: " << meter;
    EXPECT_TRUE(dialog.Enabled(IDC_INK_GROUP));
    EXPECT_TRUE(view->AreMetersShown());

    // The meters draw what they were sent. The low ink's meter shows the
    // resource module's low mark (24 pixels wide, at its right edge) over
    // the middle of its bar: its level is read just left of the mark.
    int height = 0;
    RECT client = {};
    GetClientRect(dialog.Item(390), &client);
    const int part = FilledRows(dialog.Item(390), &height, client.right - 24 - 2);
    EXPECT_GT(height, 40);
    EXPECT_NEAR(part, height * 40 / 100, 3) << "level 40";
    EXPECT_LE(FilledRows(dialog.Item(392)), 2) << "level 0";
}

TEST_F(InkTankViewTest, CartridgeSetUpOnlyWhenTheCodesChange)
{
    CInkTankView* view = new CInkTankView();
    CStatusDialog dialog(102, view);
    Open(dialog, 2);
    CProgressInfo none;
    StatusSpec spec = InkStatus({50, 50, 50, 50});
    CPrinterStatus first = MakeStatus(spec);
    dialog.View().SetViewStatus(&first, &none);
    Take();
    dialog.View().SetViewStatus(&first, &none);
    std::vector<Sent> sent = Take();
    EXPECT_EQ(Count(sent, 28), 0);
    EXPECT_EQ(Count(sent, 26), 0);
    EXPECT_EQ(Count(sent, 29), 0) << "the same levels again are not sent";

    // Another cartridge in slot 2: every meter is set up again, white
    // background first, each with its slot and the full height.
    spec.record.inkCode[2] = static_cast<uint16_t>(spec.record.inkCode[0]);
    CPrinterStatus changed = MakeStatus(spec);
    dialog.View().SetViewStatus(&changed, &none);
    sent = Take();
    ASSERT_EQ(Count(sent, 28), 8);
    ASSERT_EQ(Count(sent, 26), 8);
    EXPECT_EQ(Count(sent, 29), 4) << "set up anew, each meter is sent its level again";
    for (int i = 0; i < 8; ++i) {
        const std::vector<Sent> mine = Of(sent, 390 + i);
        ASSERT_GE(mine.size(), 2u);
        EXPECT_EQ(mine[0].kind, 26);
        EXPECT_EQ(mine[0].code, 0xFFFFFF);
        EXPECT_EQ(mine[1].kind, 28);
        EXPECT_EQ(mine[1].slot, i + 1);
        EXPECT_EQ(mine[1].command, -1);
    }
    EXPECT_EQ(Of(sent, 392)[1].code, Of(sent, 390)[1].code) << "slot 2 takes the colour of the new code";
}

TEST_F(InkTankViewTest, NoLevelsForAnotherInkCountOrWithoutStatus)
{
    CInkTankView* view = new CInkTankView();
    CStatusDialog dialog(102, view);
    Open(dialog, 1);
    CProgressInfo none;
    CPrinterStatus good = MakeStatus(InkStatus({60, 60, 60, 60}));
    dialog.View().SetViewStatus(&good, &none);
    int height = 0;
    const int filled = FilledRows(dialog.Item(390), &height);
    ASSERT_NEAR(filled, height * 60 / 100, 3);
    const kit::CClientShot before = kit::Redraw(dialog.Item(390));
    const COLORREF ink = before.At(before.Width() / 2, before.Height() - 3);
    const int inkPixels = CountColour(before, ink);

    StatusSpec other = InkStatus({60, 60, 60, 60});
    other.record.inkCount = 6;
    CPrinterStatus wrongCount = MakeStatus(other);
    CPrinterStatus invalid;
    for (const CPrinterStatus* status : {&wrongCount, &invalid}) {
        dialog.View().SetViewStatus(&good, &none);
        Take();
        dialog.View().SetViewStatus(status, &none);
        const std::vector<Sent> sent = Take();
        EXPECT_EQ(Count(sent, 29), 0);
        ASSERT_EQ(Count(sent, 32), 8) << "every meter is emptied";
        for (const Sent& s : sent) {
            if (s.kind != 32) continue;
            EXPECT_EQ(s.level, 0);
            EXPECT_EQ(s.option, 0) << "no mark";
        }
        EXPECT_FALSE(view->AreMetersShown());
        EXPECT_FALSE(dialog.Enabled(IDC_INK_GROUP));
        EXPECT_LT(CountColour(kit::Redraw(dialog.Item(390)), ink), inkPixels / 10) << "no ink drawn";
    }
}

TEST_F(InkTankViewTest, NonGenuineTextAndTheDetailedFormsSize)
{
    CInkTankView* view = new CInkTankView();
    CStatusDialog dialog(102, view);
    Open(dialog, 2);
    CProgressInfo none;
    const int plainHeight = dialog.ClientHeight();

    struct Case {
        uint32_t logo;
        bool nonGenuine;
    } cases[] = {
        {0xFFFFFFFFu, false}, {0, false}, {0x00000100u, false}, {0xFF00FF00u, false},
        {0x00000001u, true},  {0x00010000u, true}, {0x00FF00FFu, true}, {0x00000100u, false},
        {0x00010000u, true},  {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logo);
        StatusSpec spec = InkStatus({50, 50, 50, 50});
        spec.record.logoCheckResult = c.logo;
        CPrinterStatus status = MakeStatus(spec);
        dialog.View().SetViewStatus(&status, &none);
        kit::PumpPending();
        EXPECT_EQ(view->GetGroupFlag(), c.nonGenuine ? 1 : 0);
        if (c.nonGenuine) {
            EXPECT_EQ(dialog.Text(IDC_INK_NG_TEXT), L"A non-genuine ink cartridge is installed.");
            EXPECT_TRUE(dialog.Visible(IDC_INK_NG_TEXT));
            EXPECT_TRUE(dialog.Visible(IDC_INK_NG_FRAME));
            EXPECT_FALSE(dialog.Visible(IDC_INK_GROUP));
            EXPECT_GT(dialog.ClientHeight(), plainHeight) << "the detailed form grows by the text";
        } else {
            EXPECT_EQ(dialog.Text(IDC_INK_NG_TEXT), L"");
            EXPECT_FALSE(dialog.Visible(IDC_INK_NG_TEXT));
            EXPECT_TRUE(dialog.Visible(IDC_INK_GROUP));
            EXPECT_EQ(dialog.ClientHeight(), plainHeight) << "removing the cartridge shrinks the form";
        }
    }

    // The results of the text updates themselves.
    StatusBuff bad = {};
    bad.logoCheckResult = 1;
    StatusBuff ok = {};
    ok.logoCheckResult = 0;
    EXPECT_EQ(view->SetInkNonGenuineStr(&ok), -2);
    EXPECT_EQ(view->SetInkNonGenuineStr(&bad), 1);
    EXPECT_EQ(view->SetInkNonGenuineStr(&bad), 0);
    EXPECT_EQ(view->SetInkNonGenuineStr(nullptr), -1);
    EXPECT_EQ(view->SetInkNonGenuineStr(nullptr), -2);
}
