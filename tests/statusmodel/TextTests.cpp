/*
 * Checks the texts shown for a printer status: messages, cartridge lists, paper amounts, and
 * warning and order names. The fixture loads a string module and hands it to the shared monitor
 * state. Tests then build a status record by hand or from a reply and pair it with a table row, or
 * ask the ink-name classes directly. Names are found by ink position and ink code, with a
 * profile's cartridge entries serving codes that the position's rows do not hold. Printer, module
 * and profile are shared state, so a test that changes them depends on TearDown or its own last
 * lines to put them back.
 */
#include "PrnInkInfoEx.h"
#include "StatusModelFixture.h"
#include "TestText.h"

namespace {

using TestText::HexText;

// The cartridge texts of the installed driver's data file.
const wchar_t* const kPhotoBlack = L"J16/J26";
// The "/" separates two cartridges that fit the same place. Some lookups keep it, others break the
// text there into two lines.
const wchar_t* const kMatteBlack = L"J18/J28";

class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test looks up names
        // without the installed driver or the string module.
        ASSERT_TRUE(CSimFixture::IsInstalled());
        ASSERT_TRUE(m_res.Get());
        UsePrinter(JovSim::kPrinterName);
        GetMonitorState().SetResourceModule(m_res.Get());
    }
    void TearDown() override { ResetMonitorState(); }

    // A record with the default ink codes of the eight positions.
    static StatusBuff InkRecord()
    {
        StatusBuff r = EmptyRecord();
        // The index is the ink position, and the tests below count on it: position 4 holds code 1
        // (photo black), position 5 code 3 (cyan), position 6 code 4 (magenta) and position 7 code
        // 5 (yellow).
        const WORD codes[8] = {15, 7, 6, 10, 1, 3, 4, 5};
        for (int i = 0; i < 8; ++i) {
            r.inkCode[i] = codes[i];
            r.inkRemain[i] = 50;
        }
        r.inkCount = r.inkCodeCount = 8;
        return r;
    }

    // A row with the sub-message (every text id can be tested, also those
    // that no row of this family uses).
    static StatusInfoEntry RowWithSubMessage(int id)
    {
        // The row is a copy, so changing its sub-message id leaves the shared StatusInfoTable as
        // it was for later tests.
        StatusInfoEntry row = StatusInfoTable[0];
        row.subMessageId = id;
        return row;
    }

    // As a member it is destroyed only after TearDown, so the monitor state is reset before the
    // module's owner goes away.
    CLoadedModule m_res{L"jovres.dll"};
};

TEST_F(TextTest, MessageTextFromTheResourceModule)
{
    StatusPtr ready = CreateFromReply("ST:04;");
    ASSERT_TRUE(ready);
    CWideString text;
    ASSERT_EQ(1, ready->GetMessageText(text));
    EXPECT_STREQ(L"Ready to print.", text.GetText());
    GetMonitorState().SetResourceModule(nullptr);
    SetStringResourceModule(nullptr);
    StatusInfoEntry row = Row(1, 1);
    row.messageId = 65000;  // no such string
    // The module is set again before the read, so the 0 below comes from the missing string id and
    // not from a missing module. The text still held "Ready to print." and must come back empty: a
    // failed read clears it.
    GetMonitorState().SetResourceModule(m_res.Get());
    EXPECT_EQ(0, MakeStatus(EmptyRecord(), row).GetMessageText(text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(TextTest, InkListsFollowTheMasks)
{
    struct Case {
        int subMessage;
        uint32_t errorMask;
        uint32_t warningMask;
        const wchar_t* expected;
    };
    // A position has four bits in each mask: bit 22 is 4*5+2, so position 5 is not installed. 3024
    // takes the empty and not-installed bits, while 3026 skips the empty bit 4 and takes the
    // unknown-level bit 27 (position 6). In the warning mask, bit 4i means low (3051) and 4i+1
    // nearly empty (3052). Lines follow position order, and with no bit set the heading stands
    // alone.
    const Case cases[] = {
        // Empty (bit 4i) at 1, not installed (4i+2) at 5; unknown level (4i+3) at 6 is not listed.
        {3024, (1u << 4) | (1u << 22) | (1u << 27), 0,
         L"Replace these ink cartridges:\r\nLight Magenta - J15 Light Magenta\r\nCyan - J11 Cyan\r\n"},
        {3026, (1u << 4) | (1u << 27), 0, L"Check these ink cartridges:\r\nMagenta - J12 Magenta\r\n"},
        {3103, (1u << 31), 0, L"The level of these cartridges is unknown:\r\nYellow - J13 Yellow\r\n"},
        // Low at 0 and 2, but 2 also reports an unknown level.
        {3051, (1u << 11), (1u << 0) | (1u << 8), L"Ink is low in:\r\nLight Light Black - J19 Light Light Black\r\n"},
        {3052, 0, (1u << 1), L"These ink cartridges are nearly empty:\r\nLight Light Black - J19 Light Light Black\r\n"},
        {3024, 0, 0, L"Replace these ink cartridges:\r\n"},
    };
    for (const Case& c : cases) {
        StatusBuff r = InkRecord();
        r.errorMask = c.errorMask;
        r.warningMask = c.warningMask;
        CWideString text;
        // The result is the length of the finished text, line breaks included, and is compared
        // with the string's own length below.
        const int length = MakeStatus(r, RowWithSubMessage(c.subMessage)).MakeSubMessage(text);
        EXPECT_STREQ(c.expected, text.GetText()) << c.subMessage;
        EXPECT_EQ(text.GetLength(), length);
    }
}

TEST_F(TextTest, PaperAmountsAndPlainTexts)
{
    StatusBuff r = InkRecord();
    r.paperRemainAmount[0] = 0x04;  // 1234, big-endian
    r.paperRemainAmount[1] = 0xD2;
    // The two bytes give 4*256 + 210 = 1234. 3088 prints this as hundredths of a metre, 12.34,
    // while 3089 and 3093 print the number itself. 3010 has no amount, so the record does not
    // affect it.
    const struct { int id; const wchar_t* expected; } cases[] = {
        {3088, L"About 12.34 m of roll paper remain."},
        {3089, L"About 1234 sheets remain."},
        {3093, L"About 1234 cm of paper remain. Prepare more paper."},
        {3010, L"Remove the jammed paper, then press the paper button."},
    };
    for (const auto& c : cases) {
        CWideString text;
        EXPECT_LT(0, MakeStatus(r, RowWithSubMessage(c.id)).MakeSubMessage(text));
        EXPECT_STREQ(c.expected, text.GetText()) << c.id;
    }
}

TEST_F(TextTest, TextsWithForeignConversionsAreNotUsed)
{
    CLoadedModule bad(L"statusmodel_badtexts.dll");
    ASSERT_TRUE(bad.Get());
    GetMonitorState().SetResourceModule(bad.Get());
    StatusBuff r = InkRecord();
    // Bit 4 marks position 1 empty for 3024, and warning bit 1 marks position 0 nearly empty for
    // 3052, so both lists have a cartridge to format.
    r.errorMask = 1u << 4;
    r.warningMask = 1u << 1;
    for (int id : {3024, 3088, 3089, 3052}) {
        // The text starts out filled to show that a refused format also clears it. Otherwise a
        // caller could go on showing the text of an earlier status.
        CWideString text(L"stale");
        EXPECT_EQ(0, MakeStatus(r, RowWithSubMessage(id)).MakeSubMessage(text)) << id;
        EXPECT_TRUE(text.IsEmpty()) << id;
    }
    // The two-black format with one conversion gives an empty name.
    r.inkRemain[4] = 0xFF;
    r.errorMask = 1ull << 18;
    CPrnInkInfoEx names(JovSim::kPrinterName, bad.Get());
    CWideString name(L"stale");
    // Unlike MakeSubMessage above, this lookup still returns 1 when the format is refused, so a
    // caller has to look at the name itself to see that there is none.
    EXPECT_EQ(1, names.GetCartridgeText(r, 4, name));
    EXPECT_TRUE(name.IsEmpty());
    // A text without conversions is still shown.
    CWideString message;
    EXPECT_EQ(1, MakeStatus(r, Row(1, 1)).GetMessageText(message));
    EXPECT_STREQ(L"Ready (from the bad module).", message.GetText());
}

TEST_F(TextTest, CartridgeTextByRecord)
{
    CPrnInkInfoEx names(JovSim::kPrinterName, nullptr);  // the monitor state's module
    StatusBuff r = InkRecord();
    CWideString out;
    ASSERT_EQ(1, names.GetCartridgeText(r, 4, out));
    EXPECT_STREQ((std::wstring(L"Photo Black - ") + kPhotoBlack).c_str(), out.GetText());
    r.inkCode[4] = 11;
    ASSERT_EQ(1, names.GetCartridgeText(r, 4, out));
    EXPECT_STREQ((std::wstring(L"Matte Black - ") + kMatteBlack).c_str(), out.GetText());
    // Bit 18 is 4*4+2. With no cartridge in place the text offers both blacks, although the record
    // still carries code 11, which gave matte black alone just before.
    r.errorMask = 1ull << 18;  // position 4 not installed
    ASSERT_EQ(1, names.GetCartridgeText(r, 4, out));
    EXPECT_STREQ((std::wstring(L"Black (") + kPhotoBlack + L" or " + kMatteBlack + L")").c_str(), out.GetText());
    r.inkCode[4] = 3;  // no row of position 4 holds it
    // The not-installed bit is still set, yet code 3 gives 0, so even the two-black text needs a
    // code that belongs to position 4. A failed lookup leaves the caller's text alone, also for
    // positions outside 0 to 7.
    out = L"kept";
    EXPECT_EQ(0, names.GetCartridgeText(r, 4, out));
    EXPECT_EQ(0, names.GetCartridgeText(r, -1, out));
    EXPECT_EQ(0, names.GetCartridgeText(r, 8, out));
    EXPECT_EQ(0, names.GetCartridgeText(r, 12, out));
    EXPECT_STREQ(L"kept", out.GetText());
}

TEST_F(TextTest, WarningOrderAndBlackTexts)
{
    CPrnInkInfoEx names(JovSim::kPrinterName, m_res.Get());
    CWideString out;
    // Only a position is passed here, which cannot tell the two blacks apart, so position 4 names
    // both.
    ASSERT_EQ(1, names.GetWarningCartridgeText(4, out));
    EXPECT_STREQ((std::wstring(L"Black (") + kPhotoBlack + L" / " + kMatteBlack + L")").c_str(), out.GetText());
    ASSERT_EQ(1, names.GetWarningCartridgeText(5, out));
    EXPECT_STREQ(L"Cyan J11 Cyan", out.GetText());
    EXPECT_EQ(0, names.GetWarningCartridgeText(8, out));

    CWideString name, text;
    // The arguments are the ink code, then the position. The name is the plain colour, "Black"
    // even for photo black, and the cartridge text is broken at "/" into one line for each
    // cartridge.
    ASSERT_EQ(1, names.GetOrderCartridgeText(1, 4, name, text));
    EXPECT_STREQ(L"Black", name.GetText());
    EXPECT_STREQ(L"J16\r\nJ26", text.GetText());
    ASSERT_EQ(1, names.GetOrderCartridgeText(3, 5, name, text));
    EXPECT_STREQ(L"Cyan", name.GetText());
    EXPECT_STREQ(L"J11 Cyan", text.GetText());
    // Code 7 belongs to position 1, so asking for it at position 5 finds no row, and here there is
    // no profile entry to fall back on.
    EXPECT_EQ(0, names.GetOrderCartridgeText(7, 5, name, text));
    EXPECT_EQ(0, names.GetOrderCartridgeText(3, -1, name, text));

    StatusBuff r = InkRecord();
    ASSERT_EQ(1, names.GetBlackInkTypeText(r, out));
    EXPECT_STREQ(L"Photo Black ink is installed.", out.GetText());
    r.inkCode[4] = 11;
    ASSERT_EQ(1, names.GetBlackInkTypeText(r, out));
    EXPECT_STREQ(L"Matte Black ink is installed.", out.GetText());
    // Code 2 is neither the photo black code 1 nor the matte black code 11, so the result is 0 and
    // the previous text stays.
    r.inkCode[4] = 2;
    EXPECT_EQ(0, names.GetBlackInkTypeText(r, out));
    EXPECT_STREQ(L"Matte Black ink is installed.", out.GetText()) << "untouched";
}

TEST_F(TextTest, DriverDataFileLookups)
{
    CPrnInkInfo info(m_res.Get());
    wchar_t out[kInkTextBufferChars];
    EXPECT_EQ(0, info.ReadInkInfoKey(L"C:\\does-not-matter.ini", 16, out));
    EXPECT_EQ(0, info.ReadInkInfoKey(L"C:\\does-not-matter.ini", -1, out));
    ASSERT_EQ(1, info.GetInkTypeText(JovSim::kPrinterName, kCartPK, out));
    EXPECT_STREQ(kPhotoBlack, out);
    EXPECT_STREQ(CSimFixture::DataFilePath(1).c_str(), info.GetVifFileName().GetText());
    // The vertical form turns "J18/J28" into two lines. "J10 Black" has no "/" and stays as it is.
    ASSERT_EQ(1, info.GetVifInkInfoVertical(JovSim::kPrinterName, kCartMK, out));
    EXPECT_STREQ(L"J18\r\nJ28", out);
    ASSERT_EQ(1, info.GetVifInkInfoVertical(JovSim::kPrinterName, kCartBK, out));
    EXPECT_STREQ(L"J10 Black", out);
    EXPECT_EQ(0, info.GetInkTypeText(JovSim::kPrinterName, kCartOR, out)) << "no value for OR";
    EXPECT_EQ(0, info.GetInkTypeText(nullptr, kCartBK, out));

    // Joins the module's string for the given id with the cartridge text from the data file. If
    // the string is missing or the printer is null, the result is a null pointer and not half a
    // text, so callers must test it.
    const wchar_t* composed = info.GetCardridgeTypeNum(JovSim::kPrinterName, 4155, kCartCY);
    ASSERT_NE(nullptr, composed);
    EXPECT_STREQ(L"Cyan - J11 Cyan", composed);
    EXPECT_EQ(nullptr, info.GetCardridgeTypeNum(JovSim::kPrinterName, 65001, kCartCY)) << "missing string";
    EXPECT_EQ(nullptr, info.GetCardridgeTypeNum(nullptr, 4155, kCartCY));

    CWideString name;
    info.GetInkCartNameByPosition(name, JovSim::kPrinterName, 11, 4);
    EXPECT_STREQ(kMatteBlack, name.GetText());
    // No row of position 4 holds code 2. This lookup has no result to test and empties the name
    // instead, where GetCartridgeText would leave it unchanged.
    info.GetInkCartNameByPosition(name, JovSim::kPrinterName, 2, 4);
    EXPECT_TRUE(name.IsEmpty());

    CPrnInkInfo nowhere(m_res.Get());
    EXPECT_EQ(nullptr, nowhere.GetCardridgeTypeNum(L"No Such Printer 7391", 4155, kCartCY));
}

TEST_F(TextTest, CartridgeInfoFileFallsBackToTheDataFile)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW ends the folder with a backslash, so the name can be appended directly. The
    // family is part of the name, which keeps the two builds from writing the same file.
    const std::wstring file = std::wstring(folder) + L"statusmodel_cart_" + (kAltFamily ? L"alt" : L"main") + L".ini";
    // The only entry is for code 3 at position 5. The lookup of code 1 at position 4 therefore
    // misses it and gets its text from the driver's data file, while code 9 is found in neither
    // place.
    WritePrivateProfileStringW(L"DOLK2", L"001", L"0003,0000,0000,0005,C01", file.c_str());
    CPrnInkInfoEx names(JovSim::kPrinterName, file.c_str(), m_res.Get());
    CWideString out;
    ASSERT_EQ(1, names.GetInkCartVertical(1, 0, 4, out));
    EXPECT_STREQ(L"J16\r\nJ26", out.GetText());
    EXPECT_EQ(0, names.GetInkCartVertical(1, 0, -1, out));
    EXPECT_EQ(0, names.GetInkCartVertical(9, 0, 4, out));
    DeleteFileW(file.c_str());
}

TEST_F(TextTest, CartridgeEntriesNameOnlyTheInksNoRowKnows)
{
    // A profile that names codes 3, 9 and 1 at position 5: code 3 is the
    // cyan row's, code 9 no row's, code 1 the black row's (position 4).
    // Match byte 255 is that of a reply without extra bytes.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring file = std::wstring(folder) + L"statusmodel_names_" + (kAltFamily ? L"alt" : L"main") + L".ini";
    // Entries left by a run that stopped early would mix with the ones written here, so the test
    // starts without the file.
    DeleteFileW(file.c_str());
    // A DOLK2 entry gives the ink code first, the match byte third, the position fourth and last
    // the key in DOLK that holds the name. "9,0,255,5,COLOR01" thus names code 9 at position 5
    // "K90 Other/Ink".
    WritePrivateProfileStringW(L"DOLK2", L"000", HexText(L"3,0,255,5,COLOR00").c_str(), file.c_str());
    WritePrivateProfileStringW(L"DOLK2", L"001", HexText(L"9,0,255,5,COLOR01").c_str(), file.c_str());
    WritePrivateProfileStringW(L"DOLK", L"COLOR00", HexText(L"1,2,Profile Cyan").c_str(), file.c_str());
    WritePrivateProfileStringW(L"DOLK", L"COLOR01", HexText(L"1,3,K90 Other/Ink").c_str(), file.c_str());
    WritePrivateProfileStringW(L"DOLK2", L"002", HexText(L"1,0,255,5,COLOR02").c_str(), file.c_str());
    WritePrivateProfileStringW(L"DOLK", L"COLOR02", HexText(L"1,4,P10 Black/Plus").c_str(), file.c_str());
    CPrnInkInfoEx names(JovSim::kPrinterName, file.c_str(), m_res.Get());

    const struct {
        WORD code;
        BYTE extra;
        int listed;       // GetCartridgeText's result
        const wchar_t* list;
        const wchar_t* warning;
        // Null means that the order lookup must return 0 and leave both of its texts at "kept".
        const wchar_t* orderName;
        const wchar_t* orderText;
    } cases[] = {
        // A row holds the code: every text as the tables give it.
        {3, 0xFF, 1, L"Cyan - J11 Cyan", L"Cyan J11 Cyan", L"Cyan", L"J11 Cyan"},
        // No row holds it: the entry's name as it stands ("/" kept), and
        // the order has no colour to name it by.
        {9, 0xFF, 1, L"K90 Other/Ink", L"K90 Other/Ink", L"K90 Other/Ink", L""},
        // A row of another position holds it: the order names its colour
        // as that row does, over the entry's cartridge on two lines.
        {1, 0xFF, 1, L"P10 Black/Plus", L"P10 Black/Plus", L"Black", L"P10 Black\r\nPlus"},
        // An entry for another match byte does not name the status's ink;
        // the warning and the order know no match byte.
        {9, 0x00, 0, L"", L"K90 Other/Ink", L"K90 Other/Ink", L""},
        // No row and no entry: as before.
        {12, 0xFF, 0, L"", L"Cyan J11 Cyan", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        StatusBuff r = InkRecord();
        r.inkCode[5] = c.code;
        // InkRecord does not set this byte for the test, and it decides whether an entry counts:
        // code 9 is listed with 0xFF but not with 0x00, because its entry asks for 255.
        r.inkExtra[5] = c.extra;
        CWideString out;
        EXPECT_EQ(c.listed, names.GetCartridgeText(r, 5, out));
        EXPECT_STREQ(c.list, out.GetText());
        CWideString warning;
        // The optional code lets the warning use a profile entry. Code 12 has neither row nor
        // entry, so the warning falls back to the position's own cyan row.
        ASSERT_EQ(1, names.GetWarningCartridgeText(5, warning, &c.code));
        EXPECT_STREQ(c.warning, warning.GetText());
        CWideString name(L"kept"), text(L"kept");
        EXPECT_EQ(c.orderName ? 1 : 0, names.GetOrderCartridgeText(c.code, 5, name, text));
        EXPECT_STREQ(c.orderName ? c.orderName : L"kept", name.GetText());
        EXPECT_STREQ(c.orderText ? c.orderText : L"kept", text.GetText());
    }
    // Without the printer's ink code the warning names the position's row.
    CWideString warning;
    ASSERT_EQ(1, names.GetWarningCartridgeText(5, warning));
    EXPECT_STREQ(L"Cyan J11 Cyan", warning.GetText());
    DeleteFileW(file.c_str());
}

TEST_F(TextTest, FourInkModelListsTheCartridgesOfItsProfile)
{
    // The installed second model: black, cyan, magenta and yellow at
    // positions 0-3, named by its profile's cartridge entries.
    UsePrinter(JovSim::kPrinterNameOther, JovSim::kDriverName2);
    GetMonitorState().GetBaseInfo().SetProfileName(CSimFixture::ProfilePath(2).c_str());
    StatusBuff r = EmptyRecord();
    const WORD codes[4] = {1, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        r.inkCode[i] = codes[i];
        r.inkRemain[i] = 50;
        // Set to the match byte of a reply without extra bytes, since this model's names come from
        // profile entries and those are matched on it.
        r.inkExtra[i] = 0xFF;
    }
    r.inkCount = r.inkCodeCount = 4;
    const struct {
        int subMessage;
        uint32_t errorMask;
        uint32_t warningMask;
        const wchar_t* expected;
    } cases[] = {
        {3051, 0, 1u << 4, L"Ink is low in:\r\nJ31 Cyan\r\n"},
        {3024, (1u << 0) | (1u << 12), 0, L"Replace these ink cartridges:\r\nJ30 Black\r\nJ33 Yellow\r\n"},
    };
    for (const auto& c : cases) {
        // The record is shared by the cases, so both masks are written each time and no bit is
        // carried over from the case before.
        r.errorMask = c.errorMask;
        r.warningMask = c.warningMask;
        CWideString text;
        MakeStatus(r, RowWithSubMessage(c.subMessage)).MakeSubMessage(text);
        EXPECT_STREQ(c.expected, text.GetText()) << c.subMessage;
    }
    GetMonitorState().GetBaseInfo().SetProfileName(L"");
}

// A printer's nearly-empty warnings (0x30 + i) list their cartridges in the
// nearly-empty text, from the reply on: one or two inks, on the first model
// and on the four-ink model, whose profile names its cartridges. An ink low
// warning beside them is not listed, nor a nearly-empty ink whose level is
// unknown.
TEST_F(TextTest, NearlyEmptyWarningsListTheirCartridges)
{
    // The codes are four-digit hex in position order: 000F is 15 and 000A is 10, the same eight
    // codes that InkRecord uses.
    const std::string eightInks = "INK:000F,0007,0006,000A,0001,0003,0004,0005;";
    const std::string fourInks = "INK:0001,0003,0004,0005;";
    // IQ has two characters for each position: 32 is hex for 50, and CI stands for an unknown
    // level. WR:35 is 0x30 + 5, so position 5, cyan, is listed. WR:36,30 comes out as position 0
    // and then 6, because the list follows positions and not the reply. WR:11 is only a low
    // warning, and WR:37 is dropped when position 7 reads CI.
    const struct {
        bool fourInkModel;
        std::string reply;
        const wchar_t* list;
    } cases[] = {
        {false, "ST:04;IQ:3232323232053232;WR:35;" + eightInks, L"Cyan - J11 Cyan\r\n"},
        {false, "ST:04;IQ:3232323232323232;WR:36,30;" + eightInks,
         L"Light Light Black - J19 Light Light Black\r\nMagenta - J12 Magenta\r\n"},
        {false, "ST:04;IQ:3232323232323232;WR:11,37;" + eightInks, L"Yellow - J13 Yellow\r\n"},
        {false, "ST:04;IQ:32323232323232CI;WR:36,37;" + eightInks, L"Magenta - J12 Magenta\r\n"},
        {true, "ST:04;IQ:32053232;WR:31;" + fourInks, L"J31 Cyan\r\n"},
        {true, "ST:04;IQ:32323232;WR:33,30;" + fourInks, L"J30 Black\r\nJ33 Yellow\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Both branches set the printer and the profile, so a case does not depend on the model
        // that the case before it left behind.
        if (c.fourInkModel) {
            UsePrinter(JovSim::kPrinterNameOther, JovSim::kDriverName2);
            GetMonitorState().GetBaseInfo().SetProfileName(CSimFixture::ProfilePath(2).c_str());
        } else {
            UsePrinter(JovSim::kPrinterName);
            GetMonitorState().GetBaseInfo().SetProfileName(L"");
        }
        // The ink count is set before the reply is parsed, to match the number of inks in the
        // reply.
        SetInkColorNum(c.fourInkModel ? 4 : 8);
        StatusPtr status = CreateFromReply(c.reply);
        ASSERT_TRUE(status);
        // The status number is checked first because its row selects the sub-message. A different
        // row would give another heading or no cartridge list.
        EXPECT_EQ(51, status->GetStatusInfo().realStatusNo);
        CWideString text;
        status->MakeSubMessage(text);
        EXPECT_STREQ((std::wstring(L"These ink cartridges are nearly empty:\r\n") + c.list).c_str(), text.GetText());
    }
    GetMonitorState().GetBaseInfo().SetProfileName(L"");
    SetInkColorNum(4);
}

TEST(DefaultInks, CodesAndMeterColours)
{
    WORD codes[9] = {};
    // The second argument is the buffer size in bytes. Eight WORD values need 16, so 15 is refused
    // outright and not filled in part.
    EXPECT_EQ(0, GetDefaultInkCodes(codes, 15));
    EXPECT_EQ(0, GetDefaultInkCodes(nullptr, 16));
    ASSERT_EQ(1, GetDefaultInkCodes(codes, 16));
    const WORD expected[8] = {15, 7, 6, 10, 1, 3, 4, 5};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], codes[i]);
    // The meter colour is a different number from the ink code at the same position: position 0
    // has code 15 but colour 12. Positions outside 0 to 7 give 0.
    const int colours[8] = {12, 6, 5, 8, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(colours[i], GetDefaultMeterColor(i)) << i;
    EXPECT_EQ(0, GetDefaultMeterColor(8));
    EXPECT_EQ(0, GetDefaultMeterColor(-1));
}

} // namespace
