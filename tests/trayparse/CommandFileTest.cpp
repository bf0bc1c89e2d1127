// Command files: the writer's files read back through the parser, files of
// the other writers (full path, length prefixes, closing NUL), deletion and
// /EF, refused places and contents, nested files, and the printer data that
// the parser completes from the simulated installation.
#include <gtest/gtest.h>

#include "CmdInfo.h"
#include "SimFixture.h"
#include "TempFile.h"
#include "TestFile.h"

#include <string>
#include <vector>

namespace {

// Every member the writer writes, with blanks, slashes, non-ASCII text, a
// negative window number and the longest value the reader takes.
void FillEveryMember(CCmdInfo& info)
{
    // The literal is 22 characters long, so resize appends 237 times "p". That brings the name to
    // the 259 characters the round trip expects back, with the blanks, the slash and the non-ASCII
    // letters all ahead of the padding.
    std::wstring printer = L"\\\\server\\Printer / \u00E9\u65E5 ";
    printer.resize(259, L'p');
    info.m_szPrinterName = printer.c_str();
    info.m_szDriverName = L"KAVRI Driver/2";
    info.m_szPortName = L"USB001";
    info.m_szModelID = L"MODEL 9";
    info.m_szOptJ = L"j value";
    info.m_fOptS = 1;
    info.m_fRemove = 1;
    info.m_fPreference = 1;
    info.m_fOptU = 1;
    info.m_fOptC = 1;
    info.m_szOptQDM = L"qdm";
    info.m_fIconInstall = 1;
    info.m_nHwnd = -123456;
    info.m_fOptSPL = 1;
    info.m_fOptDP = 1;
    info.m_fOptA = 1;
    info.m_szOptT = L"AUTO20";
    info.m_szOptL = L"01,02,03";
    info.m_szOptN = L"n";
    info.m_szOptIC = L"ic";
    info.m_szOptCN = L"cn";
    info.m_fOptASMRT = 1;
    info.m_szOptTC = L"tc";
    info.m_fPopup = 1;
    info.m_szOptX = L"07";
    info.m_szOptPS = L"E";
    info.m_fOptBSR = 1;
    info.m_szOptRP = L"C:\\rp\\x";
    info.m_fEntryIconDlg = 1;
}

// Turns a record into the text of its parameters, so that two records can be compared in a single
// check. A member that FormatParamText leaves out would differ unnoticed. A failed format is
// reported but does not stop the caller, which then compares whatever text there is.
std::wstring Text(const CCmdInfo& info)
{
    CWideString text;
    EXPECT_TRUE(info.FormatParamText(text));
    return text.GetText();
}

// Parses a command line with a fresh record; returns the parse result.
int Parse(CCmdInfo& info, const std::wstring& commandLine)
{
    // ParseCommandLine takes no argument: it works on m_szCmdLine, which therefore has to be set
    // first.
    info.m_szCmdLine = commandLine.c_str();
    return info.ParseCommandLine();
}

} // namespace

// Writes a full record with one CCmdInfo and reads it with another, so nothing can survive in
// memory and everything compared has gone through the file. Each case adds a different /EF before
// or after /FU.
TEST(CommandFile, WriterFileRoundTripsAndIsDeletedUnlessKept)
{
    const struct {
        const char* label;
        const wchar_t* before;
        const wchar_t* after;
        bool kept;
        // Expected m_IconFrom: 1 for HKCU, 2 for HKLM in either letter case, 0 without /EF or with
        // another value. In these cases the file is kept exactly when this is not 0.
        int iconFrom;
    } cases[] = {
        {"deleted after reading", L"", L"", false, 0},
        {"kept for HKCU", L"/EF \"HKCU\" ", L"", true, 1},
        {"kept for hklm after the file name", L"", L" /ef \"hklm\"", true, 2},
        {"other /EF values do not keep it", L"/EF \"HKCC\" ", L"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CCmdInfo written;
        FillEveryMember(written);
        // The name has to exist before WriteParamFile, which is given no path. Folder and name are
        // then read from the record and joined without a separator, so m_szTempDir must end in a
        // backslash.
        ASSERT_EQ(1, written.MakeTempFileName());
        ASSERT_EQ(1, written.WriteParamFile());
        const std::wstring name = written.m_szTempFileName.GetText();
        const std::wstring path = std::wstring(written.m_szTempDir.GetText()) + name;
        ASSERT_TRUE(CTestFile::Exists(path));

        CCmdInfo read;
        // Only the bare name is passed, so the parser has to find the temporary folder by itself.
        // The third case, for example, parses /FU "name" /ef "hklm", where the switch that keeps
        // the file comes after the one that names it.
        ASSERT_EQ(1, Parse(read, std::wstring(c.before) + L"/FU \"" + name + L"\"" + c.after));
        EXPECT_EQ(Text(written), Text(read));
        EXPECT_EQ(-123456, read.m_nHwnd);
        EXPECT_EQ(259, read.m_szPrinterName.GetLength());
        EXPECT_EQ(name, read.m_szParamFile.GetText());
        EXPECT_EQ(CTestFile::TempFolder(), read.m_szTempDir.GetText());
        EXPECT_EQ(c.iconFrom, read.m_IconFrom);
        // Parse has already deleted the file or left it, so this check must come before the
        // clean-up below, which matters only for the kept cases.
        EXPECT_EQ(c.kept, CTestFile::Exists(path));
        DeleteFileW(path.c_str());
    }
}

TEST(CommandFile, OtherWritersFormByFullPathOverridesTheCommandLine)
{
    // As the tray registration writes it: length prefixes, values holding
    // quotes and slashes, the closing NUL, no LF after the last line.
    const std::wstring printer = L"Odd \"name\" / with /R inside";
    // The number behind a switch is the length of its value: the name has 27 characters, so the
    // first line starts with /P27. With the length known, the quotes inside the name need not end
    // the value. /EF is written without a length.
    wchar_t text[512];
    _snwprintf(text, 512, L"/P%d \"%s\"\n/O%d \"%s\"\n/M%d \"%s\"\n/EF \"HKLM\"", lstrlenW(printer.c_str()),
               printer.c_str(), 5, L"FILE:", 7, L"MODEL X");
    CTempFile writer;
    // One character more than wcslen puts the closing NUL into the file as well.
    ASSERT_EQ(1, writer.Write(text, static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))));
    const std::wstring path = writer.GetName();

    CCmdInfo info;
    // /P stands on the line and in the file, /D and /S only on the line. The checks below thus
    // show both that the file's value replaces the line's and that values missing from the file
    // are left alone.
    ASSERT_EQ(1, Parse(info, L"/P \"from the line\" /D \"Line Driver\" /S /FU \"" + path + L"\""));
    EXPECT_EQ(printer, info.m_szPrinterName.GetText());
    EXPECT_STREQ(L"FILE:", info.m_szPortName);
    EXPECT_STREQ(L"MODEL X", info.m_szModelID);
    EXPECT_STREQ(L"Line Driver", info.m_szDriverName); // not in the file: the line's value stays
    EXPECT_EQ(1, info.m_fOptS);
    EXPECT_EQ(0, info.m_fRemove); // "/R" inside the quoted name is no switch
    EXPECT_EQ(2, info.m_IconFrom);
    EXPECT_TRUE(CTestFile::Exists(path)); // /EF inside the file keeps it
    DeleteFileW(path.c_str());
}

TEST(CommandFile, RefusedPlacesAndContents)
{
    const std::wstring temp = CTestFile::TempFolder();
    const std::wstring parent = temp.substr(0, temp.find_last_of(L'\\', temp.size() - 2) + 1);
    const std::wstring cwd = temp + CTestFile::UniqueName(L"cwd");
    ASSERT_TRUE(CreateDirectoryW(cwd.c_str(), nullptr));
    const std::wstring sub = temp + CTestFile::UniqueName(L"sub");
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    wchar_t oldCwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, oldCwd);
    // The current folder is a new one apart from the temporary folder itself, so a bare name that
    // exists only here tells whether the parser looks in the current folder.
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.c_str()));

    const std::wstring good = L"/P \"from file\"\n";
    // 22 bytes here and 18 in the UTF-8 text below: neither can be refused for an odd size, which
    // has a case of its own.
    std::string narrow = "/P \"from file\"\n/O \"x\"\n"; // even length on purpose
    std::string utf8 = "\xEF\xBB\xBF/P \"from file\"\n";
    // A UTF-16 character takes two bytes, so half of kMaxFileBytes in characters fills the limit
    // exactly. The one blank more in tooLarge goes two bytes over it.
    std::wstring padded = good + std::wstring((CCmdInfo::kMaxFileBytes / 2) - good.size(), L' ');
    std::wstring tooLarge = padded + L" ";

    // Chooses how the file gets to disk. Narrow and Utf8 take their bytes from the strings above
    // and ignore content; Folder creates a directory instead of a file.
    enum Kind { Utf16, Utf16Nul, Narrow, Utf8, OddSize, InnerNul, Folder };
    const struct {
        const char* label;
        std::wstring file;    // where it is written
        // Empty stands for the full path in file, "bare" for that path without the temporary
        // folder; other text is used as it is.
        std::wstring named;   // what /FU says
        Kind kind;
        std::wstring content;
        int result;
        // Whether the file is there after the parse. Accepted files are deleted, and files refused
        // by full or relative path stay. Narrow text given by bare name in the temporary folder is
        // refused and still deleted.
        bool remains;
    } cases[] = {
        {"bare name in the current folder only", cwd + L"\\cwdonly.tmp", L"cwdonly.tmp", Utf16, good, 0, true},
        {"relative path below the temporary folder", sub + L"\\rel.tmp",
         sub.substr(temp.size()) + L"\\rel.tmp", Utf16, good, 0, true},
        {"relative path out of the temporary folder", parent + CTestFile::UniqueName(L"up"), L"", Utf16, good, 0, true},
        {"narrow text by full path", temp + CTestFile::UniqueName(L"narrow"), L"", Narrow, L"", 0, true},
        {"UTF-8 with byte-order mark", temp + CTestFile::UniqueName(L"utf8"), L"", Utf8, L"", 0, true},
        {"odd size", temp + CTestFile::UniqueName(L"odd"), L"", OddSize, good, 0, true},
        {"text after a NUL", temp + CTestFile::UniqueName(L"nul"), L"", InnerNul, good, 0, true},
        {"larger than the limit", temp + CTestFile::UniqueName(L"large"), L"", Utf16, tooLarge, 0, true},
        {"UTF-16 with its byte-order mark", temp + CTestFile::UniqueName(L"bom"), L"", Utf16, L"\xFEFF" + good, 1, false},
        {"exactly the limit", temp + CTestFile::UniqueName(L"limit"), L"", Utf16, padded, 1, false},
        {"a folder", temp + CTestFile::UniqueName(L"dir"), L"", Folder, L"", 0, true},
        {"missing file", temp + CTestFile::UniqueName(L"missing"), L"", Utf16, L"", 0, false},
        {"narrow text by bare name in the temporary folder", temp + L"bare_narrow_" + CTestFile::UniqueName(L"n"),
         L"bare", Narrow, L"", 0, false},
        {"UTF-16 with closing NUL by bare name", temp + L"bare_ok_" + CTestFile::UniqueName(L"n"), L"bare", Utf16Nul, good, 1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        switch (c.kind) {
        case Utf16:
            // Empty content marks the missing file: nothing is created, and the parser gets a path
            // that leads nowhere.
            if (!c.content.empty()) {
                ASSERT_TRUE(CTestFile::WriteUtf16(c.file, c.content));
            }
            break;
        case Utf16Nul:
            ASSERT_TRUE(CTestFile::WriteUtf16(c.file, c.content, true));
            break;
        case Narrow:
            ASSERT_TRUE(CTestFile::WriteBytes(c.file, narrow.data(), narrow.size()));
            break;
        case Utf8:
            ASSERT_TRUE(CTestFile::WriteBytes(c.file, utf8.data(), utf8.size()));
            break;
        case OddSize:
            // For the 15 characters of good this writes 31 bytes. The extra byte comes from the
            // string's own terminator, so the read stays inside its buffer.
            ASSERT_TRUE(CTestFile::WriteBytes(c.file, c.content.data(), c.content.size() * 2 + 1));
            break;
        case InnerNul: {
            // The NUL is added as a counted string, since a literal holding it would be cut off
            // there. Unlike the closing NUL of Utf16Nul, this one has text behind it.
            std::wstring t = c.content + std::wstring(1, L'\0') + L"/O \"after\"\n";
            ASSERT_TRUE(CTestFile::WriteUtf16(c.file, t));
            break;
        }
        case Folder:
            ASSERT_TRUE(CreateDirectoryW(c.file.c_str(), nullptr));
            break;
        }
        std::wstring named = c.named;
        if (named.empty()) {
            named = c.file;
        } else if (named == L"bare") {
            named = c.file.substr(temp.size());
        }
        if (c.file.compare(0, parent.size(), parent) == 0 && c.file.compare(0, temp.size(), temp) != 0) {
            named = L"..\\" + c.file.substr(parent.size());
        }
        CCmdInfo info;
        EXPECT_EQ(c.result, Parse(info, L"/FU \"" + named + L"\""));
        // A refused file must leave no value behind, even where its first line is well formed, as
        // in the case with text after a NUL.
        EXPECT_EQ(c.result == 1 ? L"from file" : L"", std::wstring(info.m_szPrinterName.GetText()));
        EXPECT_EQ(c.remains, CTestFile::Exists(c.file));
        if (c.kind == Folder) {
            RemoveDirectoryW(c.file.c_str());
        } else {
            DeleteFileW(c.file.c_str());
        }
    }
    // Windows does not remove a folder that is a process's current one, so the old folder is
    // restored before cwd is removed.
    SetCurrentDirectoryW(oldCwd);
    RemoveDirectoryW(cwd.c_str());
    RemoveDirectoryW(sub.c_str());
}

TEST(CommandFile, NestedFilesAndFilesThatNameThemselves)
{
    const std::wstring temp = CTestFile::TempFolder();
    // A chain: a bare-named file names a second one by full path.
    const std::wstring inner = temp + CTestFile::UniqueName(L"inner");
    const std::wstring outerName = CTestFile::UniqueName(L"outer");
    ASSERT_TRUE(CTestFile::WriteUtf16(inner, L"/P \"inner printer\"\n/O \"FILE:\"\n/M \"M1\"\n"));
    // Both files set /P, and only the outer one sets /D. The nested file is named last, so its
    // printer name replaces the outer one while the driver stays. Both files are gone afterwards.
    ASSERT_TRUE(CTestFile::WriteUtf16(temp + outerName, L"/P \"outer printer\"\n/D \"Outer Driver\"\n/FU \"" + inner + L"\"\n"));
    {
        CCmdInfo info;
        EXPECT_EQ(1, Parse(info, L"/FU \"" + outerName + L"\""));
        EXPECT_STREQ(L"inner printer", info.m_szPrinterName);
        EXPECT_STREQ(L"Outer Driver", info.m_szDriverName);
        EXPECT_STREQ(L"M1", info.m_szModelID);
        EXPECT_FALSE(CTestFile::Exists(inner));
        EXPECT_FALSE(CTestFile::Exists(temp + outerName));
    }
    // A file that names itself ends the parse as unreadable, whether it
    // is kept (/EF) or deleted.
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept" : "deleted");
        const std::wstring self = temp + CTestFile::UniqueName(L"self");
        // With /EF the file is still on disk when its own /FU is reached, so a missing file cannot
        // be what ends the repetition.
        ASSERT_TRUE(CTestFile::WriteUtf16(self, std::wstring(kept ? L"/EF \"HKCU\"\n" : L"") + L"/P \"loop\"\n/FU \"" + self +
                                         L"\"\n"));
        CCmdInfo info;
        DWORD start = GetTickCount();
        EXPECT_EQ(0, Parse(info, L"/FU \"" + self + L"\""));
        // The unsigned difference stays right even if the tick count wraps to zero between the two
        // calls.
        EXPECT_LT(GetTickCount() - start, 5000u);
        EXPECT_EQ(kept, CTestFile::Exists(self));
        DeleteFileW(self.c_str());
    }
}

TEST(CommandFile, PrinterDataCompletedFromTheInstallation)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    const struct {
        const char* label;
        std::wstring line;
        // Expected driver, port and model; an empty string means that the member stays empty.
        // Values given on the line are kept: /M "GIVEN" remains while driver and port are filled
        // in around it.
        const wchar_t* driver;
        const wchar_t* port;
        const wchar_t* model;
    } cases[] = {
        {"printer only", L"/P \"JOV Sim Printer\"", JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId},
        {"printer of the second driver", L"/p \"JOV Sim Other\"", JovSim::kDriverName2, JovSim::kPortName,
         JovSim::kModelId2},
        {"model given", L"/P \"JOV Sim Printer Two\" /M \"GIVEN\"", JovSim::kDriverName, JovSim::kPortName,
         L"GIVEN"},
        {"driver and port given: the spooler is not asked", L"/P \"JOV Sim Printer\" /D \"Given\" /O \"USB009\"",
         L"Given", L"USB009", L""},
        {"unknown printer", L"/P \"No Such Printer For Trayparse\"", L"", L"", L""},
        {"no printer", L"/O \"FILE:\"", L"", L"FILE:", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // No Parse call is needed: the constructor that takes a line leaves the members parsed and
        // completed.
        CCmdInfo info(c.line.c_str());
        EXPECT_STREQ(c.driver, info.m_szDriverName);
        EXPECT_STREQ(c.port, info.m_szPortName);
        EXPECT_STREQ(c.model, info.m_szModelID);
    }
    CCmdInfo info(L"/P \"JOV Sim Printer\"");
    info.m_szPortName.Clear();
    // With the port empty, FillPrinterInfo looks the printer up and replaces the driver name too,
    // although it was not empty.
    info.m_szDriverName = L"stale";
    EXPECT_EQ(1, info.FillPrinterInfo());
    EXPECT_STREQ(JovSim::kDriverName, info.m_szDriverName);
    info.m_szPrinterName = L"No Such Printer For Trayparse";
    info.m_szDriverName.Clear();
    EXPECT_EQ(0, info.FillPrinterInfo());
    // The printer is still the unknown one and the driver name was cleared, so there is nothing to
    // derive a model from and the result is 0.
    info.m_szModelID.Clear();
    EXPECT_EQ(0, info.FillModelID());
}
