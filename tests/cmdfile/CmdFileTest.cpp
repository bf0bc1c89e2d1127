// Command files written by CCmdInfo: exact bytes, refused values, deletion.
#include <gtest/gtest.h>

#include "CmdInfo.h"
#include "TestFile.h"

#include <string>
#include <vector>

namespace {

// The UTF-16LE bytes of a text (no byte-order mark).
std::vector<unsigned char> Utf16(const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    // A Windows wchar_t is one 16-bit unit, so low byte then high byte gives UTF-16LE: 0x00E9
    // becomes E9 00.
    for (wchar_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    return bytes;
}

// Joins folder and name without a separator, so m_szTempDir has to end in a backslash. The path is
// usable once MakeTempFileName or BuildParamFile has filled both members.
std::wstring PathOf(const CCmdInfo& info)
{
    return std::wstring(info.m_szTempDir.GetText()) + info.m_szTempFileName.GetText();
}

} // namespace

// The expected text pins both the order of the lines and the switch a member maps to, which its
// name does not always suggest: m_fRemove gives /R, m_fPreference /E, m_fPopup /PPOP and
// m_fEntryIconDlg /TD. Strings and the window handle become quoted values, flags become bare
// switches, and a line ends in a single LF.
TEST(CmdFile, FullRecordBytesAndOrder)
{
    CCmdInfo info;
    // Slash, backslashes and a non-ASCII letter must come out unescaped. The slash also ends the
    // hex escape before it, which would swallow a following hex digit.
    info.m_szPrinterName = L"Printer \x00E9/\\\\srv\\q";
    info.m_szDriverName = L"Drv";
    info.m_szPortName = L"USB001";
    info.m_szModelID = L"M1";
    info.m_szOptJ = L"j";
    info.m_fOptS = 1;
    info.m_fRemove = 1;
    info.m_fPreference = 1;
    info.m_fOptU = 1;
    info.m_fOptC = 1;
    info.m_szOptQDM = L"q";
    info.m_fIconInstall = 1;
    info.m_nHwnd = 1234;
    info.m_fOptSPL = 1;
    info.m_fOptDP = 1;
    info.m_fOptA = 1;
    info.m_szOptT = L"AUTO20";
    info.m_szOptL = L"0102";
    info.m_szOptN = L"n";
    info.m_szOptIC = L"ic";
    info.m_szOptCN = L"cn";
    info.m_fOptASMRT = 1;
    info.m_szOptTC = L"tc";
    info.m_fPopup = 1;
    info.m_szOptX = L"03";
    info.m_szOptPS = L"E";
    info.m_fOptBSR = 1;
    info.m_szOptRP = L"rp";
    info.m_fEntryIconDlg = 1;
    // Never written to a command file.
    info.m_IconFrom = 1;
    info.m_szParamFile = L"other";

    ASSERT_EQ(1, info.MakeTempFileName());
    EXPECT_EQ(0, wcsncmp(info.m_szTempFileName.GetText(), L"Z_K", 3));
    EXPECT_EQ(-1, info.m_szTempFileName.FindChar(L'\\'));
    ASSERT_EQ(1, info.WriteParamFile());
    const std::wstring expected =
        L"/P \"Printer \x00E9/\\\\srv\\q\"\n/D \"Drv\"\n/O \"USB001\"\n/M \"M1\"\n/J \"j\"\n/S\n/R\n/E\n/U\n/C\n"
        L"/QDM \"q\"\n/I\n/HWND \"1234\"\n/SPL\n/DP\n/A\n/T \"AUTO20\"\n/L \"0102\"\n/N \"n\"\n/IC \"ic\"\n"
        L"/CN \"cn\"\n/ASMRT\n/TC \"tc\"\n/PPOP\n/X \"03\"\n/PS \"E\"\n/BSR\n/RP \"rp\"\n/TD\n";
    EXPECT_EQ(Utf16(expected), CTestFile::ReadBytes(PathOf(info)));
    EXPECT_EQ(1, info.DeleteParamFile(info.m_szTempFileName));
    EXPECT_FALSE(CTestFile::Exists(PathOf(info)));
}

TEST(CmdFile, FlagValuesAndMinimalRecord)
{
    CCmdInfo info;
    // BuildParamFile picks the temporary name and writes the file in one call. The unset driver
    // name produces no /D line.
    ASSERT_EQ(1, info.BuildParamFile(L"P1", L"FILE:", L"MOD"));
    EXPECT_EQ(Utf16(L"/P \"P1\"\n/O \"FILE:\"\n/M \"MOD\"\n"), CTestFile::ReadBytes(PathOf(info)));
    DeleteFileW(PathOf(info).c_str());

    // Flags written when not 0, and those written only when exactly 1.
    CCmdInfo flags;
    flags.m_fOptS = 2;
    flags.m_fOptSPL = -1;
    flags.m_fOptDP = 2;
    flags.m_fOptA = 2;
    flags.m_fOptASMRT = 2;
    flags.m_fPopup = 2;
    flags.m_fOptBSR = 2;
    flags.m_fEntryIconDlg = 2;
    // The window handle is written as a signed decimal; a handle of 0 gives no line, as the
    // minimal record above shows.
    flags.m_nHwnd = -5;
    ASSERT_EQ(1, flags.MakeTempFileName());
    ASSERT_EQ(1, flags.WriteParamFile());
    EXPECT_EQ(Utf16(L"/S\n/HWND \"-5\"\n/SPL\n"), CTestFile::ReadBytes(PathOf(flags)));
    // An empty record gives an empty file.
    flags.Reset();
    ASSERT_EQ(1, flags.MakeTempFileName());
    ASSERT_EQ(1, flags.WriteParamFile());
    EXPECT_TRUE(CTestFile::Exists(PathOf(flags)));
    EXPECT_TRUE(CTestFile::ReadBytes(PathOf(flags)).empty());
    DeleteFileW(PathOf(flags).c_str());
}

TEST(CmdFile, RefusedValuesLeaveNoFile)
{
    struct Bad {
        const char* what;
        std::wstring printer;
        std::wstring model;
    };
    const std::wstring longest(269, L'p');   // "/P \"" + 269 + "\"\n" = 275 characters: fits
    // A quote inside a value would end it early and leave /R outside the quotes, and a line feed
    // would put /R on a line of its own. Such values make the whole write fail instead of being
    // escaped or cut.
    std::vector<Bad> bad = {
        {"line of 276 characters", std::wstring(270, L'p'), L"M"},
        {"quote in a value", L"Evil\" /R \"x", L"M"},
        {"line feed in a value", L"P", L"M\n/R"},
        {"carriage return in a value", L"P\r", L"M"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        CCmdInfo info;
        EXPECT_EQ(0, info.BuildParamFile(b.printer.c_str(), L"FILE:", b.model.c_str()));
        // The name is made before the values are refused, which lets PathOf point at the place
        // where a leftover file would be.
        ASSERT_FALSE(info.m_szTempFileName.IsEmpty());
        EXPECT_FALSE(CTestFile::Exists(PathOf(info)));
        // WriteParamFile on its own also leaves nothing behind.
        ASSERT_EQ(1, info.MakeTempFileName());
        // The members still hold the refused values from BuildParamFile, so the write fails again.
        EXPECT_EQ(0, info.WriteParamFile());
        EXPECT_FALSE(CTestFile::Exists(PathOf(info)));
    }
    CCmdInfo ok;
    // Empty port and model strings are left out, so the file holds just the 275-character /P line.
    ASSERT_EQ(1, ok.BuildParamFile(longest.c_str(), L"", L""));
    EXPECT_EQ(Utf16(L"/P \"" + longest + L"\"\n"), CTestFile::ReadBytes(PathOf(ok)));
    DeleteFileW(PathOf(ok).c_str());
}

TEST(CmdFile, DeleteLooksOnlyInTempFolderOrAtFullPath)
{
    // A file of that bare name in the current folder (not the temporary
    // folder) is never touched.
    wchar_t current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    wchar_t scratch[MAX_PATH];
    ASSERT_NE(0u, GetTempFileNameW(CTestFile::TempFolder().c_str(), L"cwd", 0, scratch));
    // GetTempFileNameW has created the file it names; it is removed so that a folder can take over
    // the unique name.
    DeleteFileW(scratch);
    ASSERT_TRUE(CreateDirectoryW(scratch, nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(scratch));
    HANDLE h = CreateFileW(L"Z_Klocal.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);

    CCmdInfo info;
    // A bare name is looked up in the temporary folder, where this file is not. The form starting
    // with a dot is not a full path either, so it fails as well.
    EXPECT_EQ(0, info.DeleteParamFile(L"Z_Klocal.tmp"));
    EXPECT_TRUE(CTestFile::Exists(L"Z_Klocal.tmp"));
    EXPECT_EQ(0, info.DeleteParamFile(L".\\Z_Klocal.tmp"));
    EXPECT_TRUE(CTestFile::Exists(L"Z_Klocal.tmp"));
    std::wstring full = std::wstring(scratch) + L"\\Z_Klocal.tmp";
    EXPECT_EQ(1, info.DeleteParamFile(full.c_str()));
    EXPECT_FALSE(CTestFile::Exists(full));
    // A folder cannot be removed while it is the current one of the process, so the old one is
    // restored first.
    SetCurrentDirectoryW(current);
    RemoveDirectoryW(scratch);

    // A bare name is found in the temporary folder; names that climb out of
    // it are refused.
    CCmdInfo writer;
    ASSERT_EQ(1, writer.BuildParamFile(L"P", L"O", L"M"));
    // A second object shows that the bare file name is enough: the deleter needs no state from the
    // writer.
    CCmdInfo deleter;
    EXPECT_EQ(0, deleter.DeleteParamFile(L"..\\whatever.tmp"));
    EXPECT_EQ(0, deleter.DeleteParamFile(L""));
    EXPECT_EQ(0, deleter.DeleteParamFile(nullptr));
    EXPECT_EQ(1, deleter.DeleteParamFile(writer.m_szTempFileName));
    EXPECT_FALSE(CTestFile::Exists(PathOf(writer)));
    EXPECT_EQ(0, deleter.DeleteParamFile(writer.m_szTempFileName)) << "already gone";
}

TEST(CmdFile, ResetClearsEverything)
{
    CCmdInfo info;
    info.m_szPrinterName = L"P";
    info.m_fOptS = 1;
    info.m_nHwnd = 5;
    info.m_IconFrom = 2;
    info.m_szOptRP = L"x";
    info.Reset();
    CWideString text;
    // Formatting an empty record succeeds and gives empty text, which covers the written fields.
    // m_IconFrom does not reach the text and so is checked directly.
    ASSERT_TRUE(info.FormatParamText(text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(0, info.m_IconFrom);
}
