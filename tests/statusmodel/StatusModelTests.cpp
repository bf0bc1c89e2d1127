/*
 * Runs short text replies and hand-made records through the status model and checks the row,
 * buttons, copied arrays and trouble-shooting action that come out. A reply goes through
 * CStatusInfo::CreateStatusObject, which gives a CPrinterStatus holding the decoded record and its
 * table row; MakeStatus skips the decoding and pairs a record with a row directly. Expected values
 * that differ between the two families go through ForFamily or a family column. Tests that name a
 * printer or a utility change the shared monitor state, so they set it before creating status
 * objects and reset it at the end.
 */
#include "StatusModelFixture.h"

namespace {

TEST(StatusTables, FamilyRowCounts)
{
    // The counts are fixed numbers, so adding or removing a table row in either family means
    // changing the matching argument here.
    EXPECT_EQ(ForFamily(63, 60), StatusCodeTableRows);
    EXPECT_EQ(ForFamily(61, 59), StatusInfoTableRows); // with the terminator
    EXPECT_EQ(17, TroubleInfoTableRows);
    // The terminator has category 0 and number -1, the same pair that ForcedStatus expects for
    // channel 0 when no row matches. The loop below includes it, so its trouble id needs a trouble
    // row too.
    const StatusInfoEntry& last = StatusInfoTable[StatusInfoTableRows - 1];
    EXPECT_EQ(0, last.category);
    EXPECT_EQ(-1, last.realStatusNo);
    // Every row's trouble id has a trouble row.
    for (int i = 0; i < StatusInfoTableRows; ++i)
        EXPECT_NE(nullptr, FindTroubleInfo(StatusInfoTable[i].troubleId)) << "row " << i;
}

// One reply body, without the header and end byte that TextReply adds, and the realStatusNo
// expected in each family.
struct SelectionCase {
    const char* reply;
    int jovmon;
    int alt;
};

TEST(StatusRowSelection, RepliesGiveTheirStatusRows)
{
    // IQ holds two characters per ink position, counted from 0: 0064NA64 is empty at position 0
    // and not installed at position 2, and the answer is 25, not 2. In ST:04;WR:11,21; the code
    // 0x21 is picked before 0x11, which leads to row 64.
    const SelectionCase cases[] = {
        {"ST:04;", 1, 1},
        {"ST:03;", 11, 11},
        {"ST:00;ER:05;IQ:646464NA;", 25, 25},  // not installed at position 3
        {"ST:00;ER:05;IQ:64646400;", 2, 2},    // empty at position 3
        {"ST:00;ER:05;IQ:646464RE;", 76, 76},
        {"ST:00;ER:05;IQ:646464CI;", 77, 77},
        {"ST:00;ER:05;IQ:64646464;", 9, 9},    // no special level: row 30
        {"ST:00;ER:05;IQ:0064NA64;", 25, 25},  // 0xFF rows come before empty ones
        {"ST:04;WR:11,21;", 64, 64},           // high nibble 2 is picked first
        {"ST:04;WR:11,30;", 51, 51},
        {"ST:04;WR:13;", 20, 20},
        {"ST:00;ER:FF;", 21, 21},              // no warnings
        {"ST:00;ER:FF;WR:10;", 9, 9},
        {"ST:00;ER:06;", 5, 5},
        {"ST:00;ER:04;", 6, 6},
        {"ST:00;ER:10;", 31, 9},               // maintenance tank: jovmon only
        {"ST:00;ER:2D;", 90, 62},
        {"ST:00;ER:2E;", 91, 31},
        {"ST:04;WR:20;", 32, 1},
        {"ST:04;WR:22;", 65, 32},
        {"ST:0E;", 21, 21},                    // no specific row: the last one
        {"ST:0F;", 102, 102},
    };
    for (const SelectionCase& c : cases) {
        StatusPtr s = CreateFromReply(c.reply);
        ASSERT_TRUE(s) << c.reply;
        EXPECT_TRUE(s->IsValid()) << c.reply;
        EXPECT_EQ(ForFamily(c.jovmon, c.alt), s->GetStatusInfo().realStatusNo) << c.reply;
        EXPECT_EQ(1, s->GetStatusInfo().category) << c.reply;
    }
}

// Calls GetStatusNo on a record directly, with no reply to decode. With the present flag set,
// units 0 to 2 give 82 plus the unit, so unit 2 gives 84. Without the flag, or with unit 3, the
// result is 1, the same row a plain ST:04; gets.
TEST(StatusRowSelection, PaperUnitNeedsTheRemainingReport)
{
    StatusBuff record = EmptyRecord();
    record.printerStatus = 0x04;
    record.warningCount = 1;
    // EmptyRecord has already zeroed this code; it is the count of 1 that makes it a reported
    // warning.
    record.warningCode[0] = 0x00;
    const struct { BYTE present, unit; int statusNo; } cases[] = {
        {1, 0, 82}, {1, 1, 83}, {1, 2, 84}, {0, 1, 1}, {1, 3, 1},
    };
    for (const auto& c : cases) {
        record.paperRemainPresent = c.present;
        record.paperRemainUnit = c.unit;
        EXPECT_EQ(c.statusNo, CStatusInfo::GetStatusNo(&record)) << int(c.present) << "/" << int(c.unit);
    }
}

// A reply that is present but cannot be decoded gives a null pointer. That differs from having no
// reply at all, where ForcedStatus expects an object that is merely not valid.
TEST(StatusRowSelection, UndecodableReplyGivesNoObject)
{
    CStatusInfo info;
    const std::vector<BYTE> bad = TextReply("XX;");
    EXPECT_EQ(nullptr, info.CreateStatusObject(kChannelStatusLocal, bad.data(), static_cast<int>(bad.size()), 0, 0, 0));
    // Here the header itself is wrong, while the reply above has the right header and a bad body.
    // The size leaves out the literal's closing zero byte.
    const BYTE junk[] = "@BDC XX\r\n";
    EXPECT_EQ(nullptr, info.CreateStatusObject(kChannelStatusLocal, junk, sizeof(junk) - 1, 0, 0, 0));
}

TEST(PickWarning, PriorityByHighNibble)
{
    // The cases fix the order of high nibbles as 2, then 4, 3 and 1, whatever the order in the
    // list: {0x40, 0x20} gives 0x20. Code 0x05 is picked over 0x61. An empty list gives 0, and its
    // data pointer may be null, so the count has to be tested before any code is read.
    const struct { std::vector<BYTE> codes; int picked; } cases[] = {
        {{}, 0},
        {{0x11, 0x21}, 0x21},
        {{0x11, 0x31, 0x41}, 0x41},
        {{0x11, 0x31}, 0x31},
        {{0x05, 0x12, 0x13}, 0x12},
        {{0x05, 0x61}, 0x05},
        {{0x22, 0x21}, 0x22},  // first of the same nibble
        {{0x40, 0x20}, 0x20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.picked, CStatusInfo::PickWarning(static_cast<int>(c.codes.size()), c.codes.data()));
}

// The channel decides the category, and the forced number is then looked up within that category.
// A realStatusNo of -1 marks the category's default row.
struct ForcedCase {
    DWORD channel;
    const char* reply;   // null: no reply
    int forced;
    int category;
    int realStatusNo;
    int messageId;
    int valid;
};

TEST(ForcedStatus, CategoriesAndForcedNumbers)
{
    // The same forced number means different rows in different categories: 22 gives message 3529
    // on the print server channel and 3528 on a status channel. Number 5 has no row in category 2,
    // so it falls back to -1 with message 3530. An unknown channel such as 0x12345678 is treated
    // like channel 0.
    const ForcedCase cases[] = {
        {kChannelPrintServer, "ST:04;", 0, 2, -1, 3530, 0},  // not decoded
        {kChannelPrintServer, nullptr, 22, 2, 22, 3529, 0},
        {kChannelPrintServer, nullptr, 5, 2, -1, 3530, 0},
        {0, nullptr, 1000, 0, 1000, 3527, 0},
        {0, nullptr, 14, 0, -1, 3528, 0},
        {0, "ST:04;", 0, 0, -1, 3528, 0},
        {0x12345678, nullptr, 1000, 0, 1000, 3527, 0},
        {kChannelStatusLocal, nullptr, 0, 1, -1, 3529, 0},
        {0x4, "ST:04;", 0, 1, 1, 3504, 1},
        {0x10010003, "ST:04;", 22, 1, 22, 3528, 1},            // forced number over a decoded reply
        {0x10000003, "ST:04;", 999, 1, -1, 3529, 1},           // unknown forced number: category default
    };
    for (const ForcedCase& c : cases) {
        // A std::string must not be built from a null pointer, so a missing reply becomes an empty
        // body here, and the call below still passes null to keep "no reply" apart from "empty
        // reply".
        std::string body = c.reply ? c.reply : "";
        StatusPtr s = Create(c.channel, c.reply ? &body : nullptr, c.forced);
        ASSERT_TRUE(s) << std::hex << c.channel << std::dec << " forced " << c.forced;
        EXPECT_EQ(c.category, s->GetStatusInfo().category) << c.forced;
        EXPECT_EQ(c.realStatusNo, s->GetStatusInfo().realStatusNo) << c.forced;
        EXPECT_EQ(c.messageId, s->GetStatusInfo().messageId) << c.forced;
        // Validity follows the decoded reply, not the forced number: unknown number 999 over a
        // good reply is still valid, while 22 without a reply is not.
        EXPECT_EQ(c.valid, s->IsValid()) << c.forced;
    }
}

struct ButtonCase {
    DWORD channel;
    int network;
    int printServer;
    int forced;
    int mainButton;
    int subButton;
};

TEST(ButtonRewrite, NetworkConnectionsLoseTheirButtons)
{
    // No reply is passed, so the forced number alone selects the row. Row 6 shows the rule: its
    // main button 1606 becomes 1601 on a network connection, but stays 1606 when the print server
    // flag is set too.
    const ButtonCase cases[] = {
        {kChannelStatusLocal, 1, 1, 6, 1606, 0},
        {kChannelStatusLocal, 1, 0, 6, 1601, 0},
        {kChannelStatusLocal, 0, 0, 6, 1606, 0},   // local: unchanged
        {0, 0, 0, 1000, 1600, 0},
        {kChannelStatusLocal, 1, 1, 85, 1601, 1616}, // paper near end keeps its buttons
        {kChannelStatusLocal, 1, 0, 87, 1601, 1616},
        {kChannelStatusLocal, 0, 0, 86, 1601, 1616},
        {0x4, 0, 0, 6, 1601, 0},                    // another status channel counts as remote
        {0x4, 0, 1, 6, 1606, 0},
        {kChannelStatusLocal, 1, 0, 1, 1600, 0},    // no buttons to change
        {kChannelStatusLocal, 1, 0, 14, 1601, 0},
    };
    for (const ButtonCase& c : cases) {
        StatusPtr s = Create(c.channel, nullptr, c.forced, c.network, c.printServer);
        ASSERT_TRUE(s);
        EXPECT_EQ(c.mainButton, s->GetStatusInfo().mainButton) << c.forced << " net " << c.network << " ps " << c.printServer;
        EXPECT_EQ(c.subButton, s->GetStatusInfo().subButton) << c.forced << " net " << c.network;
        // The flag comes back as it was passed in, also for rows whose buttons it does not affect.
        EXPECT_EQ(c.printServer, s->GetPrintServerPath());
    }
}

// Row 72 has sub button 1614, which is dropped when the printer's queue can be read and is empty.
// The current printer has to be set before Create, because the answer depends on that printer's
// queue.
TEST(ButtonRewrite, OfflineButtonOnlyWhileJobsWait)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    UsePrinter(JovSim::kPrinterName);
    // Network 1 without a print server is the combination that rewrites row 6 in the test above,
    // so the unchanged 1600 below shows that row 72 is exempt.
    StatusPtr idle = Create(kChannelStatusLocal, nullptr, 72, 1, 0);
    ASSERT_TRUE(idle);
    EXPECT_EQ(72, idle->GetStatusInfo().realStatusNo);
    EXPECT_EQ(0, idle->GetStatusInfo().subButton) << "no job in the queue";
    EXPECT_EQ(1600, idle->GetStatusInfo().mainButton) << "the offline row is not rewritten";

    // A printer that cannot be asked keeps the button.
    UsePrinter(L"No Such Printer 7391");
    StatusPtr unknown = Create(kChannelStatusLocal, nullptr, 72, 0, 0);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(1614, unknown->GetStatusInfo().subButton);
    ResetMonitorState();
}

TEST(PrinterStatusObject, DefaultAndCopies)
{
    // A default object has no record: its getters answer 0, or -1 for the paper number, and a null
    // output pointer is accepted.
    CPrinterStatus none;
    StatusBuff out = EmptyRecord();
    EXPECT_EQ(0, none.IsValid());
    EXPECT_EQ(0, none.GetStatusBuff(&out));
    EXPECT_EQ(0, none.GetPrintingState());
    EXPECT_EQ(0, none.GetTroubleDialogInfo(nullptr));
    EXPECT_EQ(-1, none.GetPaperRemainNo());

    StatusPtr printing = CreateFromReply("ST:03;");
    ASSERT_TRUE(printing);
    EXPECT_EQ(2, printing->GetPrintingState());
    // Copying first and then assigning from the copy sends the record through both paths before it
    // is compared with the source.
    CPrinterStatus copy(*printing);
    CPrinterStatus assigned;
    assigned.Assign(copy);
    EXPECT_EQ(2, assigned.GetPrintingState());
    ASSERT_EQ(1, assigned.GetStatusBuff(&out));
    // The comparison covers the whole struct, including any padding between its fields.
    EXPECT_EQ(0, std::memcmp(&out, &printing->GetRecord(), sizeof(out)));
    TroubleInfoEntry trouble{};
    ASSERT_EQ(1, assigned.GetTroubleRow(&trouble));
    EXPECT_EQ(printing->GetStatusInfo().troubleId, trouble.troubleId);
    EXPECT_EQ(1, CreateFromReply("ST:04;")->GetPrintingState());
}

// Checks the kinds of ink array against one record. Kind 0 is the raw levels, kind 1 replaces the
// special levels 0xFE, 0xFF and 0xFD with letters, kind 2 is inkExtra, kind 3 is a state per
// position and kind 4 is the ink codes.
TEST(PrinterStatusObject, InkArrays)
{
    StatusBuff r = EmptyRecord();
    const BYTE remain[8] = {50, 0, 0xFE, 0xFF, 0xFD, 7, 9, 100};
    std::memcpy(r.inkRemain, remain, 8);
    // The count limits kind 4: the fourth code, 10, lies beyond it and comes out as 0. Code 0x10F
    // is cut to its low byte, 0x0F.
    r.inkCodeCount = 3;
    r.inkCode[0] = 0x10F;
    r.inkCode[1] = 7;
    r.inkCode[2] = 6;
    r.inkCode[3] = 10;
    r.inkExtra[6] = 0x5A;
    r.warningCount = 2;
    r.warningCode[0] = 0x15;  // low at position 5
    r.warningCode[1] = 0x36;  // nearly empty at position 6
    const CPrinterStatus s = MakeStatus(r, Row(1, 1));
    BYTE out[8];
    // In kind 3, level 0 gives 2, 0xFF gives 3, 0xFE gives 4 and 0xFD gives 5. Positions 5 and 6,
    // named by the low nibbles of warnings 0x15 and 0x36, both give 1.
    const struct { int kind; BYTE expected[8]; } cases[] = {
        {0, {50, 0, 0xFE, 0xFF, 0xFD, 7, 9, 100}},
        {1, {50, 0, 'r', 'n', 'i', 7, 9, 100}},
        {2, {0, 0, 0, 0, 0, 0, 0x5A, 0}},
        {3, {0, 2, 4, 3, 5, 1, 1, 0}},
        {4, {0x0F, 7, 6, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::memset(out, 0xCC, sizeof(out));
        ASSERT_EQ(1, s.GetInkArray(c.kind, out, 8)) << c.kind;
        EXPECT_EQ(0, std::memcmp(out, c.expected, 8)) << "kind " << c.kind;
    }
    // An unknown kind, a buffer shorter than 8 bytes and an object without a record are each
    // refused with 0.
    EXPECT_EQ(0, s.GetInkArray(5, out, 8));
    EXPECT_EQ(0, s.GetInkArray(0, out, 7));
    EXPECT_EQ(0, CPrinterStatus().GetInkArray(0, out, 8));
}

TEST(PrinterStatusObject, MaintenanceTanks)
{
    StatusBuff r = EmptyRecord();
    BYTE out[2] = {0xCC, 0xCC};
    // The caller must ask for exactly the family's size, and 3 - size below turns 2 into 1 and 1
    // into 2 to try the wrong one.
    const int size = ForFamily(2, 1);
    {
        const CPrinterStatus s = MakeStatus(r, Row(1, 1));
        ASSERT_EQ(1, s.GetMaintenanceTankInfo(0, out, size));
        EXPECT_EQ(0xFF, out[0]);
        EXPECT_EQ(0, s.GetMaintenanceTankInfo(0, out, 3 - size)) << "the other family's size";
        EXPECT_EQ(0, s.GetMaintenanceTankInfo(2, out, size));
    }
    r.maintenanceBoxCount = 3;
    r.maintenanceBox[0] = 40;
    r.maintenanceBox[1] = 60;
    {
        const CPrinterStatus s = MakeStatus(r, Row(1, 1));
        ASSERT_EQ(1, s.GetMaintenanceTankInfo(0, out, size));
        EXPECT_EQ(40, out[0]);
        if (!kAltFamily)
            EXPECT_EQ(60, out[1]);
    }
    // Kind 1 gives 2 for an error and 1 for a warning. In the two-byte family, 0x10 and 0x20
    // concern the first byte, 0x2E and 0x22 the second, and an error hides the warnings: error
    // 0x10 with warnings 0x20 and 0x22 gives {2, 0}. The one-byte family reacts only to 0x2E and
    // 0x22, so the same record gives 1.
    const struct { BYTE error; std::vector<BYTE> warnings; BYTE jovmon[2]; BYTE alt; } cases[] = {
        {0x00, {}, {0, 0}, 0},
        {0x10, {0x20, 0x22}, {2, 0}, 1},
        {0x2E, {0x20}, {0, 2}, 2},
        {0x00, {0x20, 0x22}, {1, 1}, 1},
        {0x00, {0x11, 0x22}, {0, 1}, 1},
    };
    for (const auto& c : cases) {
        r.errorCode = c.error;
        // The record is reused between cases, so codes from an earlier case can remain in the
        // array; the count says how many are current.
        r.warningCount = static_cast<BYTE>(c.warnings.size());
        std::memcpy(r.warningCode, c.warnings.data(), c.warnings.size());
        const CPrinterStatus s = MakeStatus(r, Row(1, 1));
        out[0] = out[1] = 0xCC;
        ASSERT_EQ(1, s.GetMaintenanceTankInfo(1, out, size));
        if (kAltFamily) {
            EXPECT_EQ(c.alt, out[0]) << std::hex << int(c.error);
            EXPECT_EQ(0xCC, out[1]) << "one byte only";
        } else {
            EXPECT_EQ(c.jovmon[0], out[0]) << std::hex << int(c.error);
            EXPECT_EQ(c.jovmon[1], out[1]) << std::hex << int(c.error);
        }
    }
}

TEST(PrinterStatusObject, PaperRemainAndChipBytes)
{
    StatusBuff r = EmptyRecord();
    r.paperRemainPresent = 1;
    r.paperRemainUnit = 2;
    EXPECT_EQ(84, MakeStatus(r, Row(1, 1)).GetPaperRemainNo());
    // An unknown unit gives -1 here, whereas GetStatusNo falls back to an ordinary row.
    r.paperRemainUnit = 5;
    EXPECT_EQ(-1, MakeStatus(r, Row(1, 1)).GetPaperRemainNo());

    // The values 1 to 20 identify their own position and cannot be mistaken for the 0xCC filler.
    for (int i = 0; i < 20; ++i)
        r.chipData[i] = static_cast<BYTE>(i + 1);
    BYTE out[32];
    // The copied length is the smallest of the declared length, the 20-byte field and the size
    // asked for, with a declared 0 taken as the whole field. So 5 declared and 32 asked copies 5,
    // and 20 declared and 3 asked copies 3.
    const struct { uint32_t declared; int asked; int copied; } cases[] = {
        {5, 32, 5}, {0, 32, 20}, {0xFFFFFFFF, 32, 20}, {20, 3, 3},
        {200, 32, 20},  // a length beyond the chip field is cut to the field
    };
    for (const auto& c : cases) {
        r.chipDataLength = c.declared;
        std::memset(out, 0xCC, sizeof(out));
        ASSERT_EQ(1, MakeStatus(r, Row(1, 1)).GetChipBytes(out, c.asked));
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(i < c.copied ? i + 1 : 0xCC, out[i]) << c.declared << " byte " << i;
    }
    EXPECT_EQ(0, CPrinterStatus().GetChipBytes(out, 4));
}

TEST(TroubleDialog, NoProfileOrNoTopicMeansNoAction)
{
    // The next test gets an action from this same reply, so the missing profile is what makes the
    // difference.
    StatusPtr s = CreateFromReply("ST:00;ER:05;IQ:64646400;");
    ASSERT_TRUE(s);
    EXPECT_EQ(0, s->GetTroubleDialogInfo(nullptr)) << "no INI file set";
}

TEST(TroubleDialog, ExeUtilityAndResourcePage)
{
    // A profile whose language section names the trouble-shooting topics.
    // Beside the test program, where the language section's ResDll is found.
    const std::wstring ini = CSimFixture::BinFile(kAltFamily ? L"statusmodel_alt.ini" : L"statusmodel_main.ini");
    // TSS001=1 switches on topic 1, the topic of the row that the ink reply selects.
    const char text[] = "[Language]\r\nENU=0x09,0x01\r\n[ENU]\r\nResDll=jovres.dll\r\nTSS001=1\r\n";
    HANDLE f = CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, text, sizeof(text) - 1, &written, nullptr);
    CloseHandle(f);

    CLoadedModule res(L"jovres.dll");
    ASSERT_TRUE(res.Get());
    UsePrinter(JovSim::kPrinterName);
    GetMonitorState().SetResourceModule(res.Get());
    // The Create helpers build a CStatusInfo of their own without a profile, so this test calls
    // CreateStatusObject on the object that was given the INI file.
    CStatusInfo info;
    ASSERT_EQ(1, info.SetIniFileName(ini.c_str()));

    // A utility name ending in .exe, in either case, gives the ink window although the path does
    // not exist, so the name alone decides. The bare jovres.dll names a module that does exist
    // beside the test program, yet it still leads to the page.
    const struct { const wchar_t* utility; const char* reply; int type; int param; } cases[] = {
        {L"C:\\nowhere\\jovutil.exe", "ST:00;ER:05;IQ:64646400;", kTroubleInkWindow, 0},
        {L"C:\\nowhere\\JOVUTIL.EXE", "ST:00;ER:05;IQ:64646400;", kTroubleInkWindow, 0},
        // No loadable library: the resource page of topic 1.
        {L"C:\\nowhere\\jovutil.dll", "ST:00;ER:05;IQ:64646400;", kTroublePage, 0},
        {L"jovres.dll", "ST:00;ER:05;IQ:64646400;", kTroublePage, 0},  // never from the search path
        // Row without a utility and topic 0: no action.
        {L"C:\\nowhere\\jovutil.exe", "ST:04;", kTroubleNone, 0},
    };
    for (const auto& c : cases) {
        GetMonitorState().GetBaseInfo().SetUtilityDllName(c.utility);
        const std::string body = c.reply;
        std::vector<BYTE> reply = TextReply(body);
        StatusPtr s(info.CreateStatusObject(kChannelStatusLocal, reply.data(), static_cast<int>(reply.size()), 0, 0, 0));
        ASSERT_TRUE(s);
        TroubleDialogInfo ts;
        EXPECT_EQ(c.type, s->GetTroubleDialogInfo(&ts)) << c.utility << " " << c.reply;
        EXPECT_EQ(c.param, ts.param);
        // The resource pointer is set exactly when the action is a page.
        EXPECT_EQ(c.type == kTroublePage, ts.resource != nullptr);
    }
    // Clears the module handle from the monitor state before res goes out of scope and frees the
    // module.
    ResetMonitorState();
    DeleteFileW(ini.c_str());
}

} // namespace
