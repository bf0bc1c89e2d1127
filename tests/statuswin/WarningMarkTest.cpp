// The warning marks of the ink meters in a running status window, by their
// pixels on screen as the window left them: for an ink that is low or
// nearly empty the ink's meter shows the low mark of the model's resource
// module, for an ink that is out the out mark, each whole, and no other
// meter shows a mark; once the ink is back to normal the mark is gone.
// Both model families: eight inks and four inks.
#include "StatusWindowEnv.h"

#include "KitTestEnv.h"
#include "ResIds.h"
#include "StatusViewIds.h"
#include "ViewTestEnv.h"

#include <gtest/gtest.h>

#include <string>

using namespace swin;

namespace {

// The fill colours of the two marks (make_warning_images.py).
const COLORREF kLowFill = RGB(255, 176, 0);
const COLORREF kOutFill = RGB(230, 20, 20);
// The status window's meters are wide enough for the largest size.
const int kMarkSide = 24;

class WarningMarks : public StatusWindowSuite {};

// Pixels of a colour in a bitmap of a module.
int ColourInBitmap(HMODULE module, UINT id, COLORREF colour)
{
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    if (!bitmap) return -1;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    int count = 0;
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth; ++x) count += GetPixel(memory, x, y) == colour;
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return count;
}

// The window shows a status whose warning or error condition is as asked
// and neither the window nor a meter has a paint pending: what is on
// screen now is what the window drew.
bool ShowsCondition(CDetail& w, bool warning, bool error)
{
    const CPrinterStatus* status = w.GetCurrentStatus();
    if (!status || StatusWindowTest::RealStatusNo(w) < 0) return false;
    const StatusBuff& record = status->GetRecord();
    if ((record.warningMask != 0) != warning || (record.errorMask != 0) != error) return false;
    if (GetUpdateRect(w.GetHandle(), nullptr, FALSE)) return false;
    for (int i = 0; i < 8; ++i)
        if (HWND meter = GetDlgItem(w.GetHandle(), IDC_INK_METER_FIRST + i))
            if (GetUpdateRect(meter, nullptr, FALSE)) return false;
    return true;
}

struct Marks {
    int low = 0, out = 0;
};

Marks MarksOn(HWND meter)
{
    const kit::CClientShot shot(meter);
    Marks m;
    m.low = views::CountColour(shot, kLowFill);
    m.out = views::CountColour(shot, kOutFill);
    return m;
}

struct Model {
    const char* name;
    bool fourInks;
    int inks;
    int cyanMeter; // the meter of the cyan ink, counted from the first
    std::string (*printer)(const std::string&);
    std::string ready, low, nearlyEmpty, out;
};

const Model kModels[] = {
    // Cyan at position 5; a later ink line of cyan replaces the first.
    {"eight inks", false, 8, 5, Printer, kReady, std::string(kReady) + "ink = cyan 15\nwarnings = 0x15\n",
     std::string(kReady) + "ink = cyan 3\nwarnings = 0x35\n",
     std::string("status = 0\nerror = 0x05\n") + kEightInks + "ink = cyan 0\n"},
    // Cyan at position 1.
    {"four inks", true, 4, 1, FourInkPrinter,
     "status = 4\nink = black 75\nink = cyan 60\nink = magenta 55\nink = yellow 50\n",
     "status = 4\nink = black 75\nink = cyan 15\nink = magenta 55\nink = yellow 50\nwarnings = 0x11\n",
     "status = 4\nink = black 75\nink = cyan 3\nink = magenta 55\nink = yellow 50\nwarnings = 0x31\n",
     "status = 0\nerror = 0x05\nink = black 75\nink = cyan 0\nink = magenta 55\nink = yellow 50\n"},
};

TEST_F(WarningMarks, TheMeterOfALowOrEmptyInkShowsItsMarkInBothFamilies)
{
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        StatusWindowTest& e = env;
        if (model.fourInks) e.UseFourInkModel(); // after the eight-ink model's window
        e.SetPrinter(model.printer(model.ready));
        // The falling cyan would start the driver's ordering program: the
        // printer's switch of ordering offers is off.
        const std::wstring entry = e.EntryKey();
        const DWORD off = 0;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"IoEnablePopup", REG_DWORD, &off, sizeof off));
        // Each meter's marks: only the cyan meter shows one, of the kind asked.
        auto check = [&](CDetail& w, const char* what, bool low, bool out) {
            SCOPED_TRACE(what);
            HWND cyan = GetDlgItem(w.GetHandle(), IDC_INK_METER_FIRST + model.cyanMeter);
            ASSERT_NE(nullptr, cyan);
            RECT r = {};
            GetClientRect(cyan, &r);
            ASSERT_GE(r.right, kMarkSide) << "a meter narrower than the largest mark";
            // The whole mark: as many pixels of its fill as its picture has.
            const int lowWhole = ColourInBitmap(w.GetModule(), IDB_METER_LOW_24, kLowFill);
            const int outWhole = ColourInBitmap(w.GetModule(), IDB_METER_OUT_24, kOutFill);
            EXPECT_GT(lowWhole, 0) << "the window's resource module has no low mark";
            EXPECT_GT(outWhole, 0) << "the window's resource module has no out mark";
            for (int i = 0; i < model.inks; ++i) {
                HWND meter = GetDlgItem(w.GetHandle(), IDC_INK_METER_FIRST + i);
                ASSERT_NE(nullptr, meter) << i;
                const Marks m = MarksOn(meter);
                const bool marked = i == model.cyanMeter;
                EXPECT_EQ(marked && low, m.low > 0) << "low mark on meter " << i << ": " << m.low << " pixels";
                EXPECT_EQ(marked && out, m.out > 0) << "out mark on meter " << i << ": " << m.out << " pixels";
                if (marked && low) EXPECT_EQ(lowWhole, m.low) << "the low mark drawn whole";
                if (marked && out) EXPECT_EQ(outWhole, m.out) << "the out mark drawn whole";
            }
        };
        CDetail window;
        const int result = e.Run(
            window, JOV_DLGTYPE_DETAIL,
            {
                {[](CDetail& w) { return ShowsCondition(w, false, false); },
                 [&](CDetail& w) {
                     check(w, "ready", false, false);
                     e.SetPrinter(model.printer(model.low));
                 },
                 "ready"},
                {[](CDetail& w) { return ShowsCondition(w, true, false); },
                 [&](CDetail& w) {
                     check(w, "cyan low", true, false);
                     e.SetPrinter(model.printer(model.nearlyEmpty));
                 },
                 "cyan low"},
                // Nearly empty: the second bit of the ink's warning nibble.
                {[](CDetail& w) {
                     return ShowsCondition(w, true, false) &&
                            (w.GetCurrentStatus()->GetRecord().warningMask & 0x2222222222222222ull) != 0;
                 },
                 [&](CDetail& w) {
                     check(w, "cyan nearly empty", true, false);
                     e.SetPrinter(model.printer(model.out));
                 },
                 "cyan nearly empty"},
                {[&](CDetail& w) {
                     return ShowsCondition(w, false, true) &&
                            w.GetCurrentStatus()->GetRecord().inkRemain[model.cyanMeter] == 0;
                 },
                 [&](CDetail& w) {
                     check(w, "cyan out", false, true);
                     e.SetPrinter(model.printer(model.ready));
        // The falling cyan would start the driver's ordering program: the
        // printer's switch of ordering offers is off.
        const std::wstring entry = e.EntryKey();
        const DWORD off = 0;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"IoEnablePopup", REG_DWORD, &off, sizeof off));
                 },
                 "cyan out"},
                {[](CDetail& w) { return ShowsCondition(w, false, false); },
                 [&](CDetail& w) { check(w, "ready again", false, false); }, "ready again"},
                Finish(),
            });
        EXPECT_EQ(IDABORT, result);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"IoEnablePopup");
    }
}

} // namespace
