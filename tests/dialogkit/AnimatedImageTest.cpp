// CAnimatedImage on a real dialog item: pictures of the resource module,
// frame sequences, blinking icons and overlays, transparent drawing and
// damaged or missing bitmaps.
#include "AnimatedImage.h"
#include "KitTestEnv.h"
#include "ResIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Tests compare these with exact equality against pixels read back from the item, so each has to
// match the solid colour of its bitmap or icon in the resources.
const COLORREF kRed = RGB(220, 0, 0);
const COLORREF kGreen = RGB(0, 200, 0);
const COLORREF kBlue = RGB(0, 0, 220);
const COLORREF kYellow = RGB(255, 255, 0);

// Every test starts with a new dialog and an image that is sized but not attached. The tests call
// Attach themselves because its second argument differs between them and some need the item
// resized first. TearDown releases the dialog while image still exists; a control that goes before
// its item is covered by a test of its own.
class CImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // null item. TearDown still runs, and resetting an empty host does nothing.
        ASSERT_NE(nullptr, kit::ResModule());
        kit::UseResModule();
        host = std::make_unique<kit::CHostDialog>(IDD_KIT_CONTROLS);
        ASSERT_TRUE(host->Create());
        item = host->Item(IDC_KIT_IMAGE);
        image.SetSize(24, 24);
    }
    void TearDown() override { host.reset(); }

    COLORREF Drawn(int x, int y) { return kit::Redraw(item).At(x, y); }
    // One tick of the control's timer, then the repaint it asked for.
    COLORREF AfterTick(int x, int y)
    {
        // Sending WM_TIMER by hand gives exactly one tick, independent of the clock. UpdateWindow
        // paints only when part of the window is invalid, so a tick that failed to invalidate the
        // item would leave the old pixels and fail the check; a forced redraw would hide that.
        SendMessageW(item, WM_TIMER, CAnimatedImage::TimerId, 0);
        UpdateWindow(item);
        return kit::CClientShot(item).At(x, y);
    }
    // Whether the control's timer runs (killing it answers; restarted).
    bool TimerRuns()
    {
        // KillTimer fails when the item has no such timer, which is the answer wanted. The restart
        // uses 500 ms, so a period set with SetPeriod is lost once this has been called.
        if (!KillTimer(item, CAnimatedImage::TimerId)) return false;
        SetTimer(item, CAnimatedImage::TimerId, 500, nullptr);
        return true;
    }

    std::unique_ptr<kit::CHostDialog> host;
    HWND item = nullptr;
    CAnimatedImage image;
};

TEST_F(CImage, ShowsTheBitmapAndTakesItsSize)
{
    // The item starts smaller than the picture, so the 24 by 24 client area below can only come
    // from SetBitmap resizing it.
    kit::SizeItem(item, 5, 5);
    image.Attach(item, 0);
    EXPECT_EQ(1, image.SetBitmap(IDB_KIT_RED));
    EXPECT_EQ(kRed, Drawn(12, 12));
    RECT client = {};
    GetClientRect(item, &client);
    EXPECT_EQ(24, client.right);
    EXPECT_EQ(24, client.bottom);
    image.SetBitmap(IDB_KIT_BLUE);
    EXPECT_EQ(kBlue, Drawn(23, 23));
}

TEST_F(CImage, BitmapsComeFromTheUserInterfaceModulesByDefault)
{
    image.Attach(item, 0);
    image.SetBitmap(IDB_KIT_GREEN);
    EXPECT_EQ(kGreen, Drawn(3, 3));
}

TEST_F(CImage, IndexedBitmapIsDrawnInItsOwnColours)
{
    image.Attach(item, 0);
    image.SetBitmap(IDB_KIT_INDEXED);
    EXPECT_EQ(RGB(200, 100, 0), Drawn(10, 10));
    // A 256-colour picture needs a palette only on a palette screen.
    EXPECT_TRUE(CAnimatedImage::NeedsPalette(256, 8, RC_PALETTE));
    // Each false case changes one argument of the true one: the second to 32, the third to no
    // RC_PALETTE, the first to 16.
    EXPECT_FALSE(CAnimatedImage::NeedsPalette(256, 32, RC_PALETTE));
    EXPECT_FALSE(CAnimatedImage::NeedsPalette(256, 8, 0));
    EXPECT_FALSE(CAnimatedImage::NeedsPalette(16, 8, RC_PALETTE));
}

// A palette is built from a colour table the picture has: a 24-bit picture
// has none (its bits follow the header), whatever its biClrUsed says; the
// pixels after its header are no colour table.
TEST(ImagePalette, ColoursOnlyFromATableThePictureHas)
{
    const struct {
        const char* what;
        WORD bits;
        DWORD clrUsed;
        unsigned colours; // 0: no table
    } cases[] = {
        {"8 bits, full table", 8, 0, 256},
        {"8 bits, 256 used", 8, 256, 256},
        {"4 bits", 4, 0, 16},
        {"24 bits", 24, 0, 0},
        {"24 bits, 256 used", 24, 256, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This is the table really placed in the buffer: 8 bits with biClrUsed 0 gives 1 << 8 =
        // 256 entries, 4 bits give 16, and 24 bits give none even when biClrUsed says 256.
        const unsigned table = c.bits == 24 ? 0 : (c.clrUsed ? c.clrUsed : 1u << c.bits);
        const LONG width = 4, height = 4;
        // Bitmap rows are padded to four bytes: four pixels of 24 bits are 96 bits, (96 + 31) / 32
        // = 3, so 12 bytes; at 4 bits the 16 bits of a row still take 4 bytes.
        const size_t rowBytes = ((width * c.bits + 31) / 32) * 4;
        // For "24 bits, 256 used" the buffer is only 40 + 48 = 88 bytes, so believing biClrUsed
        // would mean reading 1024 bytes of table that are not there.
        std::vector<BYTE> packed(sizeof(BITMAPINFOHEADER) + 4 * table + rowBytes * height, 0x5A);
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = c.bits;
        header.biCompression = BI_RGB;
        header.biClrUsed = c.clrUsed;
        memcpy(packed.data(), &header, sizeof header);
        // No case expects 99, so a count left unwritten shows up, also where the expected count is
        // 0.
        unsigned count = 99;
        const RGBQUAD* colours = CAnimatedImage::PaletteColours(packed.data(), static_cast<DWORD>(packed.size()), &count);
        EXPECT_EQ(c.colours, count);
        EXPECT_EQ(c.colours != 0, colours != nullptr);
        if (colours) {
            // The result points into the packed bitmap and is not a copy, so it is valid only as
            // long as that buffer.
            EXPECT_EQ(packed.data() + sizeof header, reinterpret_cast<const BYTE*>(colours));
        }
    }
}

TEST_F(CImage, MissingOrDamagedBitmapsDrawNothing)
{
    kit::SizeItem(item, 7, 9);
    image.Attach(item, 0);
    // The three ids fail in different ways: damaged data, an id without a bitmap, and the id of a
    // string. The redraw in each round also runs the painting code without a picture.
    for (UINT id : {UINT(IDB_KIT_TRUNCATED), UINT(9399), UINT(IDS_KIT_BUTTON)}) {
        SCOPED_TRACE(id);
        image.SetBitmap(id);
        kit::Redraw(item);
        RECT client = {};
        GetClientRect(item, &client);
        EXPECT_EQ(7, client.right); // not sized to a picture
        EXPECT_EQ(9, client.bottom);
    }
}

TEST_F(CImage, TransparentDrawingShowsTheBackgroundThroughMagenta)
{
    HBRUSH back = CreateSolidBrush(RGB(10, 20, 200));
    image.SetBackBrush(back);
    // The second argument of Attach selects transparent drawing: with 1 the pixel at (3, 12) shows
    // the brush, with 0 the same bitmap shows its own magenta there.
    image.Attach(item, 1);
    image.SetBitmap(IDB_KIT_KEYED);
    kit::CClientShot shot = kit::Redraw(item);
    EXPECT_EQ(RGB(10, 20, 200), shot.At(3, 12));
    EXPECT_EQ(RGB(0, 128, 0), shot.At(20, 12));

    CAnimatedImage opaque;
    opaque.SetSize(24, 24);
    opaque.Attach(host->Item(IDC_KIT_LABEL2), 0);
    opaque.SetBitmap(IDB_KIT_KEYED);
    EXPECT_EQ(RGB(255, 0, 255), kit::Redraw(opaque.GetHandle()).At(3, 12));
    // The test keeps ownership of the brush and deletes it only after both pictures have been
    // taken.
    DeleteObject(back);
}

TEST_F(CImage, FramesAreShownInTurnAtTheTimer)
{
    image.Attach(item, 0);
    const UINT one[] = {IDB_KIT_BLUE};
    // A single frame is accepted but needs no timer, as there is nothing to change to.
    EXPECT_EQ(1, image.SetFrames(1, one));
    EXPECT_FALSE(image.IsAnimating());
    EXPECT_FALSE(TimerRuns());
    EXPECT_EQ(kBlue, Drawn(5, 5));

    const UINT three[] = {IDB_KIT_RED, IDB_KIT_GREEN, IDB_KIT_BLUE};
    EXPECT_EQ(1, image.SetFrames(3, three));
    EXPECT_TRUE(TimerRuns());
    // Drawn repaints without advancing. From frame 0 the ticks give green, blue, red again after
    // the wrap, then green.
    EXPECT_EQ(kRed, Drawn(5, 5));
    EXPECT_EQ(kGreen, AfterTick(5, 5));
    EXPECT_EQ(kBlue, AfterTick(5, 5));
    EXPECT_EQ(kRed, AfterTick(5, 5));
    EXPECT_EQ(kGreen, AfterTick(5, 5));

    image.Stop();
    EXPECT_FALSE(TimerRuns());
    // Stop keeps the frame that was showing: four ticks over three frames end at index 4 % 3 = 1,
    // green.
    EXPECT_EQ(static_cast<UINT>(IDB_KIT_GREEN), image.GetBitmapId());
    EXPECT_EQ(0, image.SetFrames(0, three));
    EXPECT_EQ(0, image.SetFrames(3, nullptr));
}

TEST_F(CImage, RealTimerAdvancesTheFramesAtThePeriod)
{
    image.Attach(item, 0);
    image.SetPeriod(20);
    const UINT two[] = {IDB_KIT_RED, IDB_KIT_GREEN};
    image.SetFrames(2, two);
    bool sawGreen = false;
    // Up to 100 rounds of 10 ms leave a 20 ms period ample time on a slow machine. The flag holds
    // the result because a later tick may already have gone back to red.
    for (int i = 0; i < 100 && !sawGreen; ++i) {
        kit::PumpFor(10);
        sawGreen = image.GetBitmapId() == static_cast<UINT>(IDB_KIT_GREEN);
    }
    EXPECT_TRUE(sawGreen);
}

TEST_F(CImage, BlinkIconShowsOnEveryOtherTick)
{
    image.SetSize(16, 16);
    image.Attach(item, 0);
    image.SetBitmap(IDB_KIT_RED);
    // The icon starts visible although the second argument is 0, and it needs the timer even
    // though the single bitmap does not.
    EXPECT_EQ(1, image.SetBlinkIcon(IDI_KIT_YELLOW, 0));
    EXPECT_TRUE(TimerRuns());
    EXPECT_EQ(kYellow, Drawn(4, 4));
    EXPECT_EQ(kRed, AfterTick(4, 4));
    EXPECT_EQ(kYellow, AfterTick(4, 4));
    EXPECT_EQ(kRed, AfterTick(4, 4));

    // The same icon again restarts in the visible phase only when asked.
    image.SetBlinkIcon(IDI_KIT_YELLOW, 0);
    // Three ticks after the visible start the phase is 0, and setting the same icon with 0 leaves
    // it there.
    EXPECT_EQ(0, image.GetBlinkPhase());
    image.SetBlinkIcon(IDI_KIT_YELLOW, 1);
    EXPECT_EQ(1, image.GetBlinkPhase());
    EXPECT_EQ(kYellow, Drawn(4, 4));

    image.SetBlinkIcon(0, 0);
    EXPECT_FALSE(TimerRuns());
    EXPECT_EQ(kRed, Drawn(4, 4));
}

TEST_F(CImage, OverlayIsDrawnAtItsPlaceAndBlinksWhenAsked)
{
    image.Attach(item, 0);
    image.SetBitmap(IDB_KIT_GREEN);
    // The overlay covers pixels 8 to 23 both ways, so (10, 10) lies inside it and (3, 3) shows the
    // bitmap.
    const AnimOverlay steady = {IDI_KIT_YELLOW, 8, 8, 16, 16, 0};
    image.SetOverlay(&steady);
    EXPECT_FALSE(TimerRuns());
    EXPECT_EQ(kYellow, Drawn(10, 10));
    EXPECT_EQ(kGreen, Drawn(3, 3));

    const AnimOverlay blinking = {IDI_KIT_YELLOW, 8, 8, 16, 16, 1};
    image.SetOverlay(&blinking);
    EXPECT_TRUE(TimerRuns());
    EXPECT_EQ(kGreen, AfterTick(10, 10));
    EXPECT_EQ(kYellow, AfterTick(10, 10));

    image.SetOverlay(nullptr);
    EXPECT_FALSE(TimerRuns());
    EXPECT_EQ(kGreen, Drawn(10, 10));
}

TEST_F(CImage, OverlayWithoutBlinkKeepsTheFramesRunning)
{
    image.Attach(item, 0);
    const UINT two[] = {IDB_KIT_RED, IDB_KIT_GREEN};
    image.SetFrames(2, two);
    const AnimOverlay blinking = {IDI_KIT_YELLOW, 8, 8, 16, 16, 1};
    image.SetOverlay(&blinking);
    // Frames and overlay share one timer. Removing the overlay must not stop it while the frames
    // still need it.
    image.SetOverlay(nullptr);
    EXPECT_TRUE(TimerRuns());
    EXPECT_EQ(kGreen, AfterTick(3, 3));
}

TEST_F(CImage, ControlThatDiesBeforeItsItemStopsItsTimer)
{
    {
        CAnimatedImage shortLived;
        shortLived.SetSize(24, 24);
        shortLived.Attach(item, 0);
        const UINT two[] = {IDB_KIT_RED, IDB_KIT_GREEN};
        shortLived.SetFrames(2, two);
    }
    EXPECT_FALSE(KillTimer(item, CAnimatedImage::TimerId));
    // A late tick and a repaint now reach the item after its control is gone; a window procedure
    // left behind would use the destroyed object.
    SendMessageW(item, WM_TIMER, CAnimatedImage::TimerId, 0);
    kit::Redraw(item);
    EXPECT_TRUE(IsWindow(item));
}

TEST_F(CImage, SuspendedPictureDoesNotTickAndGoesOnWhenResumed)
{
    image.Attach(item, 0);
    const UINT two[] = {IDB_KIT_RED, IDB_KIT_GREEN};
    image.SetFrames(2, two);
    image.SetSuspended(true);
    EXPECT_FALSE(TimerRuns());
    EXPECT_FALSE(image.IsTimerRunning());
    const AnimOverlay blinking = {IDI_KIT_YELLOW, 8, 8, 16, 16, 1};
    image.SetOverlay(&blinking);
    EXPECT_FALSE(TimerRuns()) << "a blinking overlay set while suspended waits too";
    EXPECT_EQ(static_cast<UINT>(IDB_KIT_RED), image.GetBitmapId());
    image.SetSuspended(false);
    EXPECT_TRUE(TimerRuns());
    // No frame was lost or skipped while suspended: red was showing, so the first tick gives
    // green. The point (3, 3) is outside the overlay.
    EXPECT_EQ(kGreen, AfterTick(3, 3));

    // Stopped while suspended: nothing to resume.
    image.SetSuspended(true);
    image.Stop();
    image.SetOverlay(nullptr);
    image.SetSuspended(false);
    EXPECT_FALSE(TimerRuns());
}

// There is no fixture and no window here: the setters still report 1 and the first frame is
// current, but no timer can start.
TEST(ImageUnbound, SettersStoreButNothingRuns)
{
    CAnimatedImage image;
    const UINT three[] = {IDB_KIT_RED, IDB_KIT_GREEN, IDB_KIT_BLUE};
    EXPECT_EQ(1, image.SetFrames(3, three));
    EXPECT_FALSE(image.IsTimerRunning());
    EXPECT_EQ(static_cast<UINT>(IDB_KIT_RED), image.GetBitmapId());
    EXPECT_EQ(1, image.SetBlinkIcon(IDI_KIT_YELLOW, 1));
    image.SetOverlay(nullptr);
    image.Attach(nullptr, 1);
    EXPECT_FALSE(image.IsBound());
}

} // namespace
