// The cartridge labels under the first model's eight meters, by their
// pixels on screen as the status window left them: each label apart from
// its neighbours and whole. A gap between two labels no wider than a word
// space reads as one more word of the same name ("J19 Light J15 Light"), so
// between the drawn pixels of two neighbours lie at least two spaces of
// background; a label whose last line is cut off draws on its last row.
#include "StatusWindowEnv.h"

#include "KitTestEnv.h"
#include "StatusViewIds.h"

#include <gtest/gtest.h>

using namespace swin;

namespace {

const int kMeterLabels = 8;
const COLORREF kBandBackground = RGB(255, 255, 255);

class MeterLabels : public StatusWindowSuite {};

// Every label holds its cartridge and neither a label nor the window has a
// paint pending: what is on screen now is what the window drew.
bool LabelsDrawn(CDetail& w)
{
    if (StatusWindowTest::RealStatusNo(w) != 1 || GetUpdateRect(w.GetHandle(), nullptr, FALSE))
        return false;
    for (int k = 0; k < kMeterLabels; ++k) {
        HWND label = GetDlgItem(w.GetHandle(), IDC_INK_LABEL_FIRST + k);
        if (!label || GetWindowTextLengthW(label) == 0 || GetUpdateRect(label, nullptr, FALSE))
            return false;
    }
    return true;
}

bool DrawsOnItsLastRow(HWND label)
{
    const kit::CClientShot shot(label);
    for (int x = 0; x < shot.Width(); ++x)
        if (shot.At(x, shot.Height() - 1) != kBandBackground)
            return true;
    return false;
}

TEST_F(MeterLabels, StandApartFromTheirNeighboursAndWhole)
{
    env.SetPrinter(Printer(kReady));
    CDetail window;
    const int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            {LabelsDrawn,
             [](CDetail& w) {
                 EXPECT_EQ(L"J19 Light Light Black", StatusWindowTest::Text(w, IDC_INK_LABEL_FIRST));
                 for (int k = 0; k < kMeterLabels; ++k) {
                     HWND label = GetDlgItem(w.GetHandle(), IDC_INK_LABEL_FIRST + k);
                     const std::wstring text = StatusWindowTest::Text(w, IDC_INK_LABEL_FIRST + k);
                     const kit::DrawnColumns drawn = kit::DrawnColumnsOf(label, kBandBackground);
                     ASSERT_LE(drawn.left, drawn.right) << "label " << k << " shows nothing";
                     EXPECT_FALSE(DrawsOnItsLastRow(label)) << "\"" << text.c_str() << "\" is cut off at the bottom";
                     if (k + 1 == kMeterLabels)
                         break;
                     HWND next = GetDlgItem(w.GetHandle(), IDC_INK_LABEL_FIRST + k + 1);
                     const kit::DrawnColumns nextDrawn = kit::DrawnColumnsOf(next, kBandBackground);
                     ASSERT_LE(nextDrawn.left, nextDrawn.right) << "label " << k + 1 << " shows nothing";
                     EXPECT_GE(nextDrawn.left - drawn.right - 1, 2 * kit::SpaceWidth(label))
                         << "\"" << text.c_str() << "\" runs into \""
                         << StatusWindowTest::Text(w, IDC_INK_LABEL_FIRST + k + 1).c_str() << "\"";
                 }
             },
             "ready with the eight labels drawn"},
            Finish(),
        });
    EXPECT_EQ(IDABORT, result);
}

} // namespace
