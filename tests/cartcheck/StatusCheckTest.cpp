// The status-based check (DolkStatusCheck) against the simulated printer,
// without a window (the status thread calls back) and inside the wait
// dialog of the resource module (results arrive as window messages).
#include "KitTestEnv.h"
#include "SimPrinterSetup.h"

#include "CheckPrinters.h"
#include "PrinterStatus.h"

#include <gtest/gtest.h>

#include <string>


// Each slot's logo field is one nibble of the logo result; mode 1 tests only
// the RC code's slots, RC 0 stands for all eight and a missing RC for none.
TEST(StatusCheck, LogoResultAgainstRcCode)
{
    struct Case {
        const char* state;
        int mode;
        int result;
        int valid;
        Flags flags;
    } cases[] = {
        {"logo = 0x00000100\nrc = 0x0F\n", 1, 0, 1, {0, 0, 1, 0, 0, 0, 0, 0}},
        {"logo = 0x10000100\nrc = 0x0F\n", 1, 0, 1, {0, 0, 1, 0, 0, 0, 0, 0}},
        {"logo = 0x10000100\nrc = 0\n", 1, 0, 1, {0, 0, 1, 0, 0, 0, 0, 1}},
        {"logo = 0x10000100\n", 1, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"logo = 0x10000100\nrc = 0x01\n", 0, 0, 1, {0, 0, 1, 0, 0, 0, 0, 1}},
        {"rc = 0xFF\n", 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CSimPrinterSetup sim(Printer("Chk Logo", c.state).c_str());
        DolkStatusCheck check;
        check.SetWindowMode(0);
        EXPECT_EQ(c.result, check.CheckPrnStatus(L"Chk Logo", c.mode));
        EXPECT_EQ(c.valid, check.IsLogoFlagsValid());
        EXPECT_EQ(c.flags, StatusFlags(check));
        ASSERT_NE(nullptr, check.GetPrinterStatus());
    }
}

TEST(StatusCheck, Failures)
{
    CSimPrinterSetup sim((Printer("Chk Logo", "logo = 0x1\n") +
                         "[printer]\nname = Chk Seven\nchannel = 0x10000005 0x0007\n[state]\nreads = forever\n"
                         "ink = black 10\nink = cyan 10\nink = magenta 10\nink = yellow 10\nink = lightcyan 10\n"
                         "ink = lightmagenta 10\nink = 0x0F 0x0C 10\nlogo = 0x1\n"
                         "[printer]\nname = Chk Silent\nchannel = 0x10000005 0x0007\nstatus-result = 0\n[state]\n")
                            .c_str());
    struct Case {
        const wchar_t* printer;
        int result;
    } cases[] = {
        {L"", -51},
        {L"Chk Nobody", -61},  // the printer offers no channel
        {L"Chk Seven", -63},   // seven inks
        {L"Chk Silent", -63},  // no status
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.printer)));
        DolkStatusCheck check;
        check.SetWindowMode(0);
        EXPECT_EQ(c.result, check.CheckPrnStatus(c.printer, 0));
        EXPECT_EQ((Flags{0, 0, 0, 0, 0, 0, 0, 0}), StatusFlags(check));
        EXPECT_EQ(0, check.IsLogoFlagsValid());
    }
}

TEST(StatusCheck, StatusWordsAndFlagCopy)
{
    CSimPrinterSetup sim(Printer("Chk Words", "logo = 0x30\nrc = 0x7F\nmainte-genuine = 0x0012\n").c_str());
    DolkStatusCheck check;
    EXPECT_EQ(-1, check.GetRCCode()); // nothing decoded yet
    check.SetWindowMode(0);
    ASSERT_EQ(0, check.CheckPrnStatus(L"Chk Words", 1));
    EXPECT_EQ(0x7F, check.GetRCCode());
    EXPECT_EQ(0x30, check.GetLogoResult());
    EXPECT_EQ(0x12, check.GetGenuineResult());
    Flags f;
    f.fill(7);
    check.GetLogoErrorFlags(f.data(), 16); // only the exact size is copied
    EXPECT_EQ((Flags{7, 7, 7, 7, 7, 7, 7, 7}), f);
    EXPECT_EQ((Flags{0, 1, 0, 0, 0, 0, 0, 0}), StatusFlags(check));
}

TEST(StatusCheck, ReplyTheCallerHolds)
{
    DolkStatusCheck check;
    const char text[] = "@BDC ST\r\nST:04;\f";
    EXPECT_EQ(0, check.CheckPrnStatus2(0x10000005, 0, reinterpret_cast<const BYTE*>(text), sizeof(text) - 1));
    ASSERT_NE(nullptr, check.GetPrinterStatus());
    const BYTE junk[] = "@BDC ST2\r\n\xFF\xFF";
    EXPECT_EQ(-63, check.CheckPrnStatus2(0x10000005, 0, junk, sizeof(junk) - 1));
    EXPECT_EQ(nullptr, check.GetPrinterStatus());
}

// The same check inside its wait dialog: the status thread posts its
// result to the dialog, whose loop ends with it.
TEST(StatusCheck, InsideTheWaitDialog)
{
    kit::UseResModule();
    CSimPrinterSetup sim(Printer("Chk Dialog", "logo = 0x00010000\nrc = 0\n").c_str());
    DolkStatusCheck check;
    EXPECT_EQ(0, check.CheckPrnStatus(L"Chk Dialog", 1));
    EXPECT_EQ((Flags{0, 0, 0, 0, 1, 0, 0, 0}), StatusFlags(check));
    EXPECT_FALSE(check.IsBound()); // the dialog is gone
}

