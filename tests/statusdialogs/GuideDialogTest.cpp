// The trouble-shooting guide on the test display: guides of the simulated
// resource module paged with the dialog's own buttons, the buttons each
// page shows, the pictures drawn (and their sequence), and damaged guides.
#include "TroubleshootGuideDialog.h"

#include "AnimatedImage.h"
#include "DialogScript.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "ResIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compared for exact equality with drawn pixels, so the pictures in the resource module must hold
// these very values at the sampled point.
const COLORREF kRed = RGB(200, 30, 30);
const COLORREF kGreen = RGB(30, 170, 30);
const COLORREF kBlue = RGB(30, 30, 200);
const COLORREF kYellow = RGB(230, 210, 20);

using kit::ResText;

// Returns null when the module lacks the resource. The cast is there because RT_RCDATA's string
// type follows the UNICODE setting, while this call is always the wide one.
HRSRC Guide(UINT id)
{
    return FindResourceW(kit::ResModule(), MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_RCDATA));
}

// The button state of one page: visible / enabled per button.
struct Buttons {
    // The order matters to the brace lists below: {false, false, true, true, false} means no
    // finish button, back disabled, next shown and enabled, no OK.
    bool finish, backEnabled, next, nextEnabled, ok;
};

// Back is expected to be visible on each page, so it has no visibility field. The enabled state of
// next is compared only where next should show, and a finish button that shows must also be
// enabled.
void ExpectButtons(HWND dialog, const Buttons& want, const char* page)
{
    EXPECT_EQ(want.finish, CDialogScript::ItemVisible(dialog, IDC_GUIDE_FINISH)) << page;
    if (want.finish) {
        EXPECT_TRUE(CDialogScript::ItemEnabled(dialog, IDC_GUIDE_FINISH)) << page;
    }
    EXPECT_TRUE(CDialogScript::ItemVisible(dialog, IDC_GUIDE_BACK)) << page;
    EXPECT_EQ(want.backEnabled, CDialogScript::ItemEnabled(dialog, IDC_GUIDE_BACK)) << page;
    EXPECT_EQ(want.next, CDialogScript::ItemVisible(dialog, IDC_GUIDE_NEXT)) << page;
    if (want.next) {
        EXPECT_EQ(want.nextEnabled, CDialogScript::ItemEnabled(dialog, IDC_GUIDE_NEXT)) << page;
    }
    EXPECT_EQ(want.ok, CDialogScript::ItemVisible(dialog, IDOK)) << page;
}

bool IsDefaultButton(HWND dialog, int id)
{
    // The low four bits hold the button type, not flags: a plain push button gives 0 and the
    // default one 1.
    return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

// The picture as drawn now, at the middle of the image item.
COLORREF Picture(HWND dialog)
{
    HWND image = GetDlgItem(dialog, IDC_GUIDE_IMAGE);
    kit::CClientShot shot = kit::Redraw(image);
    // Half of the 160 by 120 client area that the paging test checks; another item size would move
    // the middle away from this point.
    return shot.At(80, 60);
}

// One tick of the image's animation timer, then the picture drawn.
COLORREF PictureAfterTick(HWND dialog)
{
    // Sent rather than waited for: the handler has finished when this returns, so the next picture
    // is due without depending on real time.
    SendMessageW(GetDlgItem(dialog, IDC_GUIDE_IMAGE), WM_TIMER, CAnimatedImage::TimerId, 0);
    return Picture(dialog);
}

class GuideDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without its resources.
        ASSERT_NE(nullptr, kit::ResModule());
        kit::UseResModule();
    }
};

// One step per page: each ends with a click that turns the page, so the next tick's step finds the
// new page. The expectations inside the steps do not stop the script, and the checks after Run
// show whether all the steps were reached.
TEST_F(GuideDialog, PagesThroughTextsPicturesAndButtons)
{
    CDialogScript script;
    std::wstring caption;
    script
        .Then([&](HWND dialog) {
            caption = CDialogScript::WindowText(dialog);
            EXPECT_EQ(ResText(IDS_GUIDE_PAGE1), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
            ExpectButtons(dialog, {false, false, true, true, false}, "page 1");
            EXPECT_TRUE(IsDefaultButton(dialog, IDC_GUIDE_NEXT));
            EXPECT_EQ(GetDlgItem(dialog, IDC_GUIDE_NEXT), GetFocus());
            EXPECT_TRUE(CDialogScript::ItemVisible(dialog, IDC_GUIDE_IMAGE));
            EXPECT_EQ(kRed, Picture(dialog));
            RECT client = {};
            GetClientRect(GetDlgItem(dialog, IDC_GUIDE_IMAGE), &client);
            EXPECT_EQ(160, client.right);
            EXPECT_EQ(120, client.bottom);
            // One picture stands still.
            EXPECT_EQ(kRed, PictureAfterTick(dialog));
            // Sent straight to the dialog, because a click on the disabled button would not get
            // through; the page index must hold at its lower end by itself.
            SendMessageW(dialog, WM_COMMAND, IDC_GUIDE_BACK, 0); // nothing before the first page
            EXPECT_EQ(ResText(IDS_GUIDE_PAGE1), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
            CDialogScript::Click(dialog, IDC_GUIDE_NEXT);
        })
        .Then([&](HWND dialog) {
            EXPECT_EQ(ResText(IDS_GUIDE_PAGE2), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
            ExpectButtons(dialog, {false, true, true, true, false}, "page 2");
            // Three pictures from the first id, in turn, then round again.
            EXPECT_EQ(kGreen, Picture(dialog));
            EXPECT_EQ(kBlue, PictureAfterTick(dialog));
            EXPECT_EQ(kYellow, PictureAfterTick(dialog));
            EXPECT_EQ(kGreen, PictureAfterTick(dialog));
            HWND image = GetDlgItem(dialog, IDC_GUIDE_IMAGE);
            // KillTimer succeeds only for an existing timer, which proves that the animation is
            // running. The next line starts it again, since the check has just stopped it.
            EXPECT_TRUE(KillTimer(image, CAnimatedImage::TimerId)); // the animation runs on its own
            SetTimer(image, CAnimatedImage::TimerId, CAnimatedImage::DefaultPeriod, nullptr);
            CDialogScript::Click(dialog, IDC_GUIDE_NEXT);
        })
        .Then([&](HWND dialog) {
            EXPECT_EQ(ResText(IDS_GUIDE_PAGE3), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
            ExpectButtons(dialog, {false, true, false, false, true}, "page 3");
            EXPECT_TRUE(IsDefaultButton(dialog, IDOK));
            EXPECT_EQ(GetDlgItem(dialog, IDOK), GetFocus());
            EXPECT_FALSE(CDialogScript::ItemVisible(dialog, IDC_GUIDE_IMAGE));
            // The same probe the other way round: failure shows that no animation timer is left on
            // a page without pictures.
            EXPECT_FALSE(KillTimer(GetDlgItem(dialog, IDC_GUIDE_IMAGE), CAnimatedImage::TimerId));
            // The upper end is tested like the lower one, with a command that the hidden button
            // could not give.
            SendMessageW(dialog, WM_COMMAND, IDC_GUIDE_NEXT, 0); // nothing after the last page
            EXPECT_EQ(ResText(IDS_GUIDE_PAGE3), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
            CDialogScript::Click(dialog, IDC_GUIDE_BACK);
            EXPECT_EQ(ResText(IDS_GUIDE_PAGE2), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
            EXPECT_TRUE(CDialogScript::ItemVisible(dialog, IDC_GUIDE_IMAGE));
            EXPECT_EQ(kGreen, Picture(dialog));
            // OK shows on the last page only, so the script returns there before pressing it.
            CDialogScript::Click(dialog, IDC_GUIDE_NEXT);
            CDialogScript::Click(dialog, IDOK);
        });
    TroubleshootGuideDialog guide(nullptr);
    // Must come before Run, which does not return until the dialog has ended; from then on the
    // timer is what drives the test.
    script.Arm();
    EXPECT_EQ(IDOK, guide.Run(Guide(IDR_GUIDE_PAPER_JAM)));
    EXPECT_EQ(3u, script.StepsRun());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(L"Clearing a Paper Jam", caption);
    EXPECT_EQ(3, guide.GetPageCount());
}

// With a finish button the guide never shows OK, even on its last page, yet ending it that way
// still returns IDOK.
TEST_F(GuideDialog, FinishButtonEndsTheGuide)
{
    CDialogScript script;
    script
        .Then([&](HWND dialog) {
            EXPECT_EQ(L"Replacing an Ink Cartridge", CDialogScript::WindowText(dialog));
            ExpectButtons(dialog, {true, false, true, true, false}, "page 1");
            EXPECT_EQ(kYellow, Picture(dialog));
            CDialogScript::Click(dialog, IDC_GUIDE_NEXT);
        })
        .Then([&](HWND dialog) {
            // Neither next nor OK: next shows but cannot be pressed.
            ExpectButtons(dialog, {true, true, true, false, false}, "page 2");
            EXPECT_EQ(ResText(IDS_GUIDE_FINISH2), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
            CDialogScript::Click(dialog, IDC_GUIDE_FINISH);
        });
    TroubleshootGuideDialog guide(nullptr);
    script.Arm();
    EXPECT_EQ(IDOK, guide.Run(Guide(IDR_GUIDE_FINISH)));
    EXPECT_EQ(2u, script.StepsRun());
    EXPECT_FALSE(script.TimedOut());
}

TEST_F(GuideDialog, DamagedGuideShowsWhatItHolds)
{
    // Four pages announced, one present, no title: one page with OK as the
    // default button and the focus; closing the window ends it with OK.
    CDialogScript script;
    script.Then([&](HWND dialog) {
        EXPECT_EQ(L"", CDialogScript::WindowText(dialog));
        EXPECT_EQ(ResText(IDS_GUIDE_PAGE1), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
        ExpectButtons(dialog, {false, false, false, false, true}, "page 1");
        EXPECT_TRUE(IsDefaultButton(dialog, IDOK));
        EXPECT_FALSE(IsDefaultButton(dialog, IDC_GUIDE_NEXT));
        EXPECT_EQ(GetDlgItem(dialog, IDOK), GetFocus());
        SendMessageW(dialog, WM_COMMAND, IDC_GUIDE_NEXT, 0);
        EXPECT_EQ(ResText(IDS_GUIDE_PAGE1), CDialogScript::ItemText(dialog, IDC_GUIDE_TEXT));
        // Posted so that the step returns to the timer callback before the dialog starts to close.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    });
    TroubleshootGuideDialog guide(nullptr);
    script.Arm();
    EXPECT_EQ(IDOK, guide.Run(Guide(IDR_GUIDE_SHORT)));
    EXPECT_EQ(1u, script.StepsRun());
    // The count is of the pages that could be read, not the four announced.
    EXPECT_EQ(1, guide.GetPageCount());
}

TEST_F(GuideDialog, UnreadableGuideEndsAtOnce)
{
    struct Case {
        const char* what;
        HRSRC guide;
    } cases[] = {
        {"no page", Guide(IDR_GUIDE_EMPTY)},
        {"no resource", nullptr},
    };
    for (const Case& c : cases) {
        // Guide also gives null for a missing resource, which would silently turn the "no page"
        // case into a second "no resource" case.
        ASSERT_TRUE(c.guide || std::string(c.what) == "no resource");
        CDialogScript script(1000);
        // The empty step serves as a detector: a dialog that did show would have it run on an
        // early tick, making StepsRun 1. The script would then close that dialog after its 1000 ms
        // limit, which the elapsed time check would also catch.
        script.Then([](HWND) {});
        TroubleshootGuideDialog guide(nullptr);
        script.Arm();
        DWORD start = GetTickCount();
        EXPECT_EQ(IDOK, guide.Run(c.guide)) << c.what;
        EXPECT_LT(GetTickCount() - start, 1000u) << c.what;
        EXPECT_EQ(0u, script.StepsRun()) << c.what; // never shown
    }
}

TEST_F(GuideDialog, NoResourceModuleNoDialog)
{
    GetMonitorState().SetResourceModule(nullptr);
    TroubleshootGuideDialog guide(nullptr);
    // The guide itself is still found, through the kit's own handle; only the monitor state lacks
    // the module. The result is -1, unlike the IDOK given for an unreadable guide.
    EXPECT_EQ(-1, guide.Run(Guide(IDR_GUIDE_PAPER_JAM)));
    // The monitor state outlives this test, so the module is put back for whatever runs next.
    kit::UseResModule();
}

} // namespace
