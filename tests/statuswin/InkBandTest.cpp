// The ink band of a running status window, by its pixels on screen: in the
// normal layout and in the layout of a non-genuine cartridge alike, the
// band behind the meters and their labels is the window's white.
#include "StatusWindowEnv.h"

#include "KitTestEnv.h"
#include "StatusViewIds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace swin;

namespace {

class InkBand : public StatusWindowSuite {};

// The meters and their labels of the template that the window shows.
std::vector<HWND> MetersAndLabels(HWND dialog)
{
    std::vector<HWND> items;
    for (int i = 0; i < 8; ++i)
        for (int id : {390 + i, 359 + i})
            if (HWND item = GetDlgItem(dialog, id))
                if (IsWindowVisible(item)) items.push_back(item);
    return items;
}

RECT ClientRectOf(HWND dialog, HWND item)
{
    RECT r = {};
    GetWindowRect(item, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// No paint is pending on the window or any of its items: what is on screen
// now is what the window drew.
bool Settled(HWND dialog)
{
    if (GetUpdateRect(dialog, nullptr, FALSE)) return false;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetUpdateRect(child, nullptr, FALSE)) return false;
    return true;
}

struct BandPixels {
    int gaps = 0;     // pixels of the band outside every meter and label
    int notWhite = 0; // of those, the ones that are not white
};

// The band's rectangle is the one around all meters and labels; its pixels
// between and around them are read from the screen.
BandPixels Band(HWND dialog)
{
    BandPixels out;
    const std::vector<HWND> items = MetersAndLabels(dialog);
    if (items.empty()) return out;
    std::vector<RECT> rects;
    RECT band = ClientRectOf(dialog, items[0]);
    for (HWND item : items) {
        rects.push_back(ClientRectOf(dialog, item));
        UnionRect(&band, &band, &rects.back());
    }
    const kit::CClientShot shot(dialog);
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = band.left; x < band.right; ++x) {
            const POINT p = {x, y};
            bool inItem = false;
            for (const RECT& r : rects) inItem = inItem || PtInRect(&r, p);
            if (inItem) continue;
            ++out.gaps;
            if (shot.At(x, y) != RGB(255, 255, 255)) ++out.notWhite;
        }
    return out;
}

TEST_F(InkBand, IsWhiteBehindTheMetersInTheNormalAndTheNonGenuineLayout)
{
    const struct {
        const char* layout;
        const char* logo;
        int shownGroup; // the band's frame of the layout
    } cases[] = {
        {"normal", "", IDC_INK_GROUP},
        {"non-genuine", "logo = 1\n", IDC_INK_NG_FRAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        env.SetPrinter(Printer(std::string(kReady) + c.logo));
        CDetail window;
        const int result = env.Run(
            window, JOV_DLGTYPE_DETAIL,
            {
                {[&](CDetail& w) {
                     HWND dialog = w.GetHandle();
                     const bool nonGenuine = *c.logo != 0;
                     return StatusWindowTest::RealStatusNo(w) == 1 &&
                            IsWindowVisible(GetDlgItem(dialog, c.shownGroup)) &&
                            IsWindowVisible(GetDlgItem(dialog, IDC_INK_NG_TEXT)) == (nonGenuine ? TRUE : FALSE) &&
                            Settled(dialog);
                 },
                 [&](CDetail& w) {
                     const BandPixels band = Band(w.GetHandle());
                     EXPECT_GT(band.gaps, 2000) << "pixels between the meters and around their labels";
                     EXPECT_EQ(0, band.notWhite) << "of " << band.gaps << " pixels of the band";
                 },
                 "the ready printer's meters"},
                Finish(),
            });
        EXPECT_EQ(IDABORT, result);
    }
}

} // namespace
