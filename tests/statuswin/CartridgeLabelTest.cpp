// The cartridge labels of the status window's meters from the model
// profile's cartridge entries: a DOLK2 entry that matches a slot's ink code,
// its extra byte and the slot names a DOLK entry whose text (its "/" as a
// line break) labels the meter; an entry whose DOLK text is missing lets the
// search go on; the walk stops at the first missing key; slots without a
// match keep the driver's data-file text.
#include "StatusWindowEnv.h"

#include "MonitorState.h"
#include "SimDriverCopy.h"
#include "SimFixture.h"
#include "TestFile.h"

#include <gtest/gtest.h>

using namespace swin;

namespace {

std::wstring Hex(const std::wstring& text)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring out;
    for (wchar_t c : text) {
        out += digits[(c >> 4) & 15];
        out += digits[c & 15];
    }
    return out;
}

class CartridgeLabels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CSimFixture::IsInstalled()); }
    StatusWindowTest env;
};

TEST_F(CartridgeLabels, ProfileEntriesNameTheMatchingSlots)
{
    const std::wstring profile = CTestFile::ProcessFolder(L"jovcartlabels") + L"\\labels_model.ini";
    ASSERT_TRUE(CSimDriverCopy::WriteProfileCopy(
        profile, {
                     {L"DOLK2", L"000", Hex(L"15,0,7,0,LLK07").c_str()},
                     {L"DOLK", L"LLK07", Hex(L"1,2,LLK Seven/Pro").c_str()},
                     {L"DOLK2", L"001", Hex(L"3,0,9,5,CY09").c_str()}, // no DOLK text: the walk goes on
                     {L"DOLK2", L"002", Hex(L"3,0,9,5,CY10").c_str()},
                     {L"DOLK", L"CY10", Hex(L"3,4,C10/Cyan Plus").c_str()},
                     {L"DOLK2", L"003", Hex(L"4,0,1,6,MA01").c_str()}, // another extra byte than the printer's
                     {L"DOLK", L"MA01", Hex(L"5,6,Never").c_str()},
                     {L"DOLK2", L"005", Hex(L"5,0,4,7,YE04").c_str()}, // after the gap at 004: never read
                     {L"DOLK", L"YE04", Hex(L"7,8,Never Either").c_str()},
                 }));
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    base.SetPrinterInformation(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               profile.c_str(), CSimFixture::BinFile(L"jovres.dll").c_str(), nullptr);
    env.SetPrinter(Printer("status = 4\n"
                           "ink = 0x0F 0x0C 85 7\nink = lightmagenta 75 0\nink = lightcyan 60 0\n"
                           "ink = 0x0A 0x08 55 0\nink = black 80 0\nink = cyan 65 9\nink = magenta 70 2\n"
                           "ink = yellow 90 4\n"));
    const wchar_t* const labels[] = {L"LLK Seven\r\nPro",  L"J15 Light Magenta", L"J14 Light Cyan",
                                     L"J17 Light Black",   L"J16\r\nJ26", L"C10\r\nCyan Plus",
                                     L"J12 Magenta",       L"J13 Yellow"};
    CDetail window;
    const int result = env.Run(window, JOV_DLGTYPE_DETAIL,
                               {
                                   {[&](CDetail& w) { return StatusWindowTest::Text(w, 359) == labels[0]; },
                                    [&](CDetail& w) {
                                        for (int i = 0; i < 8; ++i)
                                            EXPECT_TRUE(StatusWindowTest::Text(w, 359 + i) == labels[i])
                                                << "label " << i;
                                        SendMessageW(w.GetHandle(), WM_COMMAND, IDOK, 0);
                                    },
                                    "the profile's label"},
                               });
    EXPECT_EQ(IDOK, result);
    base.SetPrinterInformation(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               CSimFixture::ProfilePath(1).c_str(), CSimFixture::BinFile(L"jovres.dll").c_str(),
                               nullptr);
}

} // namespace
