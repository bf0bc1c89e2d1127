// The chip check (DolkIIStatusCheck) against the simulated printer: each
// cartridge's chip asked over a command channel, without a window (the
// worker calls back) and inside the wait dialog of the resource module.
#include "KitTestEnv.h"
#include "SimPrinterSetup.h"

#include "CheckPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Chips of the eight slots: genuine texts, a foreign text, a chip of
// format version 0, a case-changed text and a slot without a chip.
const char kChips[] =
    "chip = 0 PDY=18 PDM=05 IC1=12AB IC2=0034 LOG=\"KAVRI\"\n"
    "chip = 1 LOG=\"KAVRI-JOV3\"\n"
    "chip = 2 LOG=\"CLONE\"\n"
    "chip = 3 II=00 LOG=\"CLONE\"\n"
    "chip = 4 LOG=\"kavri\"\n"
    "chip = 6 LOG=\"KAVRI-JOV\"\n"
    "chip = 7 LOG=\"KAVRI\"\n";

} // namespace

// Without an RC code, and a missing one allowed, every slot is asked.
TEST(ChipCheck, ComparesEachChipsLogoText)
{
    CSimPrinterSetup sim(Printer("Chk Chips", kChips).c_str());
    DolkIIStatusCheck check(nullptr);
    check.SetWindowMode(0);
    ASSERT_EQ(0, check.CheckComInkStatus(L"Chk Chips", 1, 1));
    // Slot 3 (version 0) is never flagged, slot 5 (no chip) is skipped.
    EXPECT_EQ((Flags{0, 0, 1, 0, 1, 0, 1, 0}), ChipFlags(check));
    EXPECT_EQ(7, check.GetComparedCount());
    InkInfoRecord records[8];
    EXPECT_EQ(0, check.GetInkInfoRecords(records, 7));
    ASSERT_EQ(1, check.GetInkInfoRecords(records, 8));
    EXPECT_EQ(0x18, records[0].PDY);
    EXPECT_EQ(0x05, records[0].PDM);
    EXPECT_EQ(0x12AB, records[0].IC1);
    EXPECT_STREQ(L"KAVRI-JOV3", records[1].LOG);
    EXPECT_EQ(0, records[3].formatVersion);
    EXPECT_EQ(0xFF, records[5].formatVersion);
    // One request per slot on a direct connection.
    EXPECT_EQ(8, sim.Count("ZXSend", "Chk Chips"));
    ASSERT_NE(nullptr, check.GetPrinterStatus());
}

TEST(ChipCheck, RcCodeNamesTheSlotsToAsk)
{
    CSimPrinterSetup sim(Printer("Chk Rc", (std::string(kChips) + "rc = 0x14\n").c_str()).c_str());
    DolkIIStatusCheck check(nullptr);
    check.SetWindowMode(0);
    ASSERT_EQ(0, check.CheckComInkStatus(L"Chk Rc", 1, 0));
    EXPECT_EQ((Flags{0, 0, 1, 0, 1, 0, 0, 0}), ChipFlags(check));
    EXPECT_EQ(2, check.GetComparedCount());
    EXPECT_EQ(2, sim.Count("ZXSend", "Chk Rc"));
}

TEST(ChipCheck, Failures)
{
    CSimPrinterSetup sim((Printer("Chk NoRc", kChips) +
                         Printer("Chk NoCmd", kChips, "channel = 0x10000005 0x0004\nchannel = 0x10010003 0x0003\n") +
                         Printer("Chk Mute", kChips, "channel = 0x10000005 0x0007\nsend-result = -7\n"))
                            .c_str());
    struct Case {
        const wchar_t* printer;
        int useRC;
        int allowMissing;
        int result;
    } cases[] = {
        {L"Chk NoRc", 1, 0, -64},   // no RC code and none allowed to be missing
        {L"Chk NoCmd", 0, 0, -61},  // the local channel takes no commands
        {L"Chk Mute", 0, 0, -65},   // the printer takes no command
        {L"Chk Nobody", 0, 0, -61}, // the status check's failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.printer)));
        DolkIIStatusCheck check(nullptr);
        check.SetWindowMode(0);
        EXPECT_EQ(c.result, check.CheckComInkStatus(c.printer, c.useRC, c.allowMissing));
        EXPECT_EQ((Flags{0, 0, 0, 0, 0, 0, 0, 0}), ChipFlags(check));
    }
}

// Behind an SNMP print server a reply that does not parse is asked for
// again, three times in all; a slot that never answers ends the check.
TEST(ChipCheck, PrintServerRetriesThreeTimes)
{
    std::string description = "[printer]\nname = Chk Server\ndeviceid = MFG:KAVRI;CMD:BDC,D4;MDL:JOVSIM100;\n"
                              "channel = 0x4 0x8007\nprint-server = snmp\n[state]\nreads = forever\n"
                              "ink = 0x0F 0x0C 60\nink = lightmagenta 70\nink = lightcyan 75\nink = 0x0A 0x08 80\n"
                              "ink = black 85\nink = cyan 90\nink = magenta 95\nink = yellow 100\n"
                              "rc = 0x03\nchip = 0 LOG=\"KAVRI\"\n";
    CSimPrinterSetup sim(description.c_str());
    DolkIIStatusCheck check(nullptr);
    check.SetWindowMode(0);
    EXPECT_EQ(-66, check.CheckComInkStatus(L"Chk Server", 1, 0));
    // Slot 0 once, slot 1 three times (the print-server probe sends too).
    const std::string journal = sim.Journal();
    int slot1 = 0;
    for (size_t at = journal.find("command=7073010001"); at != std::string::npos;
         at = journal.find("command=7073010001", at + 1))
        ++slot1;
    EXPECT_EQ(3, slot1);
    EXPECT_NE(std::string::npos, journal.find("command=7073010000"));
}

TEST(ChipCheck, InsideTheWaitDialog)
{
    kit::UseResModule();
    CSimPrinterSetup sim(Printer("Chk ChipDlg", (std::string(kChips) + "rc = 0x07\n").c_str()).c_str());
    DolkIIStatusCheck check(nullptr);
    ASSERT_EQ(0, check.CheckComInkStatus(L"Chk ChipDlg", 1, 0));
    EXPECT_EQ((Flags{0, 0, 1, 0, 0, 0, 0, 0}), ChipFlags(check));
    EXPECT_EQ(3, check.GetComparedCount());
}

// A printer that stops answering after the status read: the chip requests
// get no reply. The check fails with -65 within its limit (the reply wait
// of the worker's call into the library), whether the library blocks or
// fails, and with or without a window.
TEST(ChipCheck, PrinterThatStopsAnsweringEndsTheCheck)
{
    kit::UseResModule();
    const std::string answering = std::string(kChips) + "reads = 1\n";
    CSimPrinterSetup sim((Printer("Chk Stop Block", answering.c_str()) + "[state]\nstop-answering = block\n" +
                         Printer("Chk Stop Dialog", answering.c_str()) + "[state]\nstop-answering = block\n" +
                         Printer("Chk Stop Fail", answering.c_str()) + "[state]\nstop-answering = fail\n")
                            .c_str());
    // A blocked library: the worker's reply wait ends the check some 10.8 s
    // after its start (the first request comes after 0.8 s, then the
    // receive's own limit and its margin); the check's own watch would end
    // it only 15 s after that request, later than 15.8 s on any machine.
    // A failing library ends it at the first request; a reply wait would
    // take more than 10.8 s.
    struct Case {
        const wchar_t* printer;
        int windowMode;
        DWORD limitMs;
    } cases[] = {
        {L"Chk Stop Block", 0, 15800},
        {L"Chk Stop Dialog", 1, 15800},
        {L"Chk Stop Fail", 0, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::wstring(c.printer)) << " window "
                                        << c.windowMode);
        DolkIIStatusCheck check(nullptr);
        check.SetWindowMode(c.windowMode);
        const DWORD start = GetTickCount();
        EXPECT_EQ(-65, check.CheckComInkStatus(c.printer, 0, 0));
        EXPECT_LT(GetTickCount() - start, c.limitMs);
        EXPECT_EQ((Flags{0, 0, 0, 0, 0, 0, 0, 0}), ChipFlags(check));
    }
    EXPECT_GE(sim.Count("ZXReceive", "Chk Stop Block"), 1);
}
