// The message band: status picture and blinking icon (by their pixels), the
// message in 12 points, the sub-message set only when it changes, the
// trouble-shoot button, and the document name of the pop-up form.
#include "ViewTestEnv.h"

#include "ResIds.h"

#include <gtest/gtest.h>

using namespace views;

namespace {

class MessageViewTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareMonitorState(1); }
};

StatusSpec TroubleStatus(int picture, int blinkIcon, int troubleType)
{
    StatusSpec spec;
    spec.row.messageId = 3008;     // "Close the printer cover."
    spec.row.subMessageId = 3010;  // "Remove the jammed paper, ..."
    spec.hasTrouble = true;
    spec.trouble = {12, picture, 1, 762, blinkIcon, 1};
    spec.troubleType = troubleType;
    return spec;
}

COLORREF Centre(HWND window)
{
    kit::CClientShot shot = kit::Redraw(window);
    return shot.At(shot.Width() / 2, shot.Height() / 2);
}

} // namespace

TEST_F(MessageViewTest, ShowsTheStatusPictureIconMessageAndTroubleButton)
{
    CStatusDialog dialog;
    dialog.OpenIn(1);
    CProgressInfo none;
    struct Case {
        int picture, blinkIcon, troubleType;
        COLORREF centre;  // the blinking icon covers the picture in its first phase
    };
    const Case cases[] = {
        {IDB_STATUS_ERROR, IDI_TROUBLE_BLINK_B, 2, RGB(0, 255, 255)},
        {IDB_STATUS_ERROR, 0, 0, RGB(200, 0, 0)},
        {IDB_STATUS_OK, 0, 3, RGB(0, 160, 0)},
        {IDB_STATUS_WARN, IDI_TROUBLE_BLINK_A, 0, RGB(255, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " " << c.blinkIcon);
        CPrinterStatus status = MakeStatus(TroubleStatus(c.picture, c.blinkIcon, c.troubleType));
        dialog.View().SetViewStatus(&status, &none);
        EXPECT_EQ(Centre(dialog.Item(IDC_MSG_STATUS_PICTURE)), c.centre);
        RECT picture = dialog.ItemRect(IDC_MSG_STATUS_PICTURE);
        EXPECT_EQ(picture.right - picture.left, 111);
        EXPECT_EQ(picture.bottom - picture.top, 88);
        EXPECT_EQ(dialog.Text(IDC_MSG_MESSAGE), L"Close the printer cover.");
        EXPECT_EQ(dialog.Text(IDC_MSG_SUBMESSAGE), L"Remove the jammed paper, then press the paper button.");
        EXPECT_EQ(dialog.Visible(IDC_TROUBLE_SHOOT_BTN), c.troubleType != 0);
        EXPECT_EQ(dialog.Enabled(IDC_TROUBLE_SHOOT_BTN), c.troubleType != 0);
        EXPECT_EQ(dialog.Visible(IDC_MSG_TROUBLE_ICON), c.troubleType != 0);
    }
    // The header comes from the bitmap module.
    EXPECT_EQ(kit::Redraw(dialog.Item(IDC_MSG_HEADER)).At(60, 20), RGB(40, 90, 160));

    // The message is drawn in 12 points.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog.Item(IDC_MSG_MESSAGE), WM_GETFONT, 0, 0));
    LOGFONTW info = {};
    ASSERT_EQ(GetObjectW(font, sizeof(info), &info), static_cast<int>(sizeof(info)));
    HDC dc = GetDC(dialog.Window());
    EXPECT_EQ(info.lfHeight, -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72));
    ReleaseDC(dialog.Window(), dc);
}

TEST_F(MessageViewTest, TheSameSubMessageIsNotSetAgain)
{
    CStatusDialog dialog;
    dialog.OpenIn(1);
    CProgressInfo none;
    CPrinterStatus status = MakeStatus(TroubleStatus(IDB_STATUS_OK, 0, 0));
    dialog.View().SetViewStatus(&status, &none);
    SetWindowTextW(dialog.Item(IDC_MSG_SUBMESSAGE), L"left alone");
    dialog.View().SetViewStatus(&status, &none);
    EXPECT_EQ(dialog.Text(IDC_MSG_SUBMESSAGE), L"left alone") << "an unchanged sub-message is not written again";

    StatusSpec other = TroubleStatus(IDB_STATUS_OK, 0, 0);
    other.row.subMessageId = 3012;
    CPrinterStatus changed = MakeStatus(other);
    dialog.View().SetViewStatus(&changed, &none);
    EXPECT_EQ(dialog.Text(IDC_MSG_SUBMESSAGE), L"Load paper and press the paper button.");
}

TEST_F(MessageViewTest, DocumentNameInThePopUpOnlyAndTallerSubMessageInTheDetailedForm)
{
    CStatusDialog dialog;
    dialog.OpenIn(1);
    const RECT templatePlace = dialog.ItemRect(IDC_MSG_SUBMESSAGE);
    CPrinterStatus status = MakeStatus(TroubleStatus(IDB_STATUS_OK, 0, 0));
    CProgressInfo job = Snapshot(MakeJob(3, L"letter.doc"));
    dialog.View().SetViewStatus(&status, &job);
    EXPECT_EQ(dialog.Text(IDC_MSG_DOCUMENT), L"letter.doc");
    EXPECT_TRUE(dialog.Visible(IDC_MSG_DOCUMENT));

    dialog.View().ChangeDialogType(2);
    dialog.View().SetViewStatus(&status, &job);
    EXPECT_FALSE(dialog.Visible(IDC_MSG_DOCUMENT));
    RECT tall = dialog.ItemRect(IDC_MSG_SUBMESSAGE);
    EXPECT_EQ(tall.top, dialog.ItemRect(IDC_MSG_STATUS_PICTURE).top);
    EXPECT_EQ(tall.bottom, templatePlace.bottom);
    EXPECT_EQ(tall.left, templatePlace.left);

    dialog.View().ChangeDialogType(1);
    EXPECT_EQ(dialog.ItemRect(IDC_MSG_SUBMESSAGE).top, templatePlace.top);
    CProgressInfo none;
    dialog.View().SetViewStatus(&status, &none);
    EXPECT_EQ(dialog.Text(IDC_MSG_DOCUMENT), L"") << "no job, no document name";
}

namespace {

// The first and last rows of a rectangle of the shot that hold a pixel
// other than the background; -1 when none does.
void InkedRows(const kit::CClientShot& shot, const RECT& area, COLORREF background, int* first, int* last)
{
    *first = *last = -1;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF pixel = shot.At(x, y);
            if (pixel == CLR_INVALID || pixel == background) continue;
            if (*first < 0) *first = y;
            *last = y;
            break;
        }
}

} // namespace

// A headline that takes two lines (the tank full, cover open, cartridge
// and communication texts) has the room of both in its control, and the
// detail under it (the document name in the pop-up form, the taller
// sub-message in the detailed form) begins clearly below its last line.
TEST_F(MessageViewTest, AHeadlineOfTwoLinesHasRoomAndAGapAboveTheDetail)
{
    CStatusDialog dialog;
    dialog.OpenIn(1);
    CProgressInfo job = Snapshot(MakeJob(3, L"Quarterly report.doc"));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int form : {1, 2}) {
        dialog.View().ChangeDialogType(form);
        for (UINT message : {3532u, 3508u, 3528u, 3533u}) {
            SCOPED_TRACE(testing::Message() << "form " << form << ", message " << message);
            StatusSpec spec;
            spec.row.messageId = message;
            spec.row.subMessageId = 3010;
            CPrinterStatus status = MakeStatus(spec);
            dialog.View().SetViewStatus(&status, &job);

            // The text's height in the control's font and width.
            HWND headline = dialog.Item(IDC_MSG_MESSAGE);
            const RECT place = dialog.ItemRect(IDC_MSG_MESSAGE);
            HDC dc = GetDC(headline);
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(headline, WM_GETFONT, 0, 0)));
            TEXTMETRICW metrics = {};
            GetTextMetricsW(dc, &metrics);
            RECT needed = {0, 0, place.right - place.left, 0};
            const std::wstring text = dialog.Text(IDC_MSG_MESSAGE);
            DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, old);
            ReleaseDC(headline, dc);
            ASSERT_GE(needed.bottom, 2 * metrics.tmHeight) << "the headline takes two lines";
            EXPECT_LE(needed.bottom, place.bottom - place.top) << "both lines fit the headline's control";

            const int detailId = form == 1 ? IDC_MSG_DOCUMENT : IDC_MSG_SUBMESSAGE;
            ASSERT_TRUE(dialog.Visible(detailId));
            const kit::CClientShot shot = kit::Redraw(dialog.Window());
            int headFirst, headLast, detailFirst, detailLast;
            InkedRows(shot, place, face, &headFirst, &headLast);
            InkedRows(shot, dialog.ItemRect(detailId), face, &detailFirst, &detailLast);
            ASSERT_GE(headLast, 0);
            ASSERT_GE(detailFirst, 0);
            EXPECT_GE(detailFirst - headLast, metrics.tmHeight / 2) << "a gap between the headline and the detail";
        }
    }
}
