// Driver environment, set-up data and profile lookups against a driver and
// a printer of this test's own in the Wine spooler. The set-up data file
// lives in the spooler's driver directory and is rewritten by each test;
// the reader reads it anew on every query.
#include <gtest/gtest.h>

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "ModelProfile.h"
#include "PrinterAccess.h"
#include "TestFile.h"
#include "TestPrinterDriver.h"
#include "TestText.h"

#include <winspool.h>

#include <string>

namespace {

// Mixed case on purpose: later lookups spell the driver name in other cases and must still find
// it.
const wchar_t kDriver[] = L"DatEnv Test Driver";
const wchar_t kPrinter[] = L"DatEnv Test Printer";
const wchar_t kDatName[] = L"datenv_test.dat";
// The driver's data file names this file in its SADatI entry, so both must stay the same text.
const wchar_t kModel[] = L"DATENV1";

// Filled in by Spooler::SetUp, so it is empty during static initialization; read it from test
// bodies or helpers they call.
std::wstring g_driverDir;   // spooler driver directory, no trailing "\"
std::wstring g_install;     // install folder of the test, no trailing "\"

using TestText::Narrow;

void WriteFileText(const std::wstring& path, const std::string& text)
{
    // A fatal assertion returns from this helper alone. A test that calls it, directly or through
    // Touch or WriteDat, is marked failed but runs on with the old file contents.
    ASSERT_TRUE(CTestFile::Write(path, text)) << Narrow(path);
}

// One byte is enough, because the lookups under test ask whether a file exists and do not load it.
void Touch(const std::wstring& path) { WriteFileText(path, "x"); }

// The set-up data of the test driver: the [Install] section with the
// driver key path and the given REGENTER lines (for path name DRV, and
// PRF for the profile key).
void WriteDat(const std::string& lines)
{
    // The lines are appended as they stand, so each one must carry its own CRLF. DRV has to spell
    // the same key that the tests build from kDriverKeyBase and kDriver, or direct queries find
    // nothing.
    std::string text = "[Install]\r\nREGPATH=DRV,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\" +
                       Narrow(kDriver) + "\"\r\nREGPATH=PRF,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Profile\"\r\n" +
                       lines;
    WriteFileText(g_driverDir + L"\\" + kDatName, text);
}

// Ends in CRLF so that callers can append further REGENTER lines with a plain +.
std::string Install(const std::wstring& folder) { return "REGENTER=DRV,\"InstallPath\",\"" + Narrow(folder) + "\"\r\n"; }

class Spooler : public testing::Environment {
public:
    void SetUp() override
    {
        // The name is joined without a separator, so this relies on TempFolder() ending in a
        // backslash.
        g_install = CTestFile::TempFolder() + L"datenv_install";
        // The result is ignored because the folder may be left from an earlier run.
        CreateDirectoryW(g_install.c_str(), nullptr);
        // The set-up data file goes beside the installed driver file (the
        // version subfolder of the driver directory).
        CTestPrinterDriver driver(kDriver, kPrinter, L"datenv_drv.ini", kDatName);
        // LMWModuleI names a module that does not exist, which forces GetResPath onto the
        // profile's ResDll in the library test. If this assertion fails, googletest runs none of
        // the tests. The driver object is local to SetUp, yet the tests need the printer
        // afterwards, so the installation has to outlast the object.
        ASSERT_TRUE(driver.Install("[User Mode Printer Driver Information]\r\nSADatI=" + Narrow(kDatName) +
                                   "\r\nLMWModuleI=datenv_lmw_missing.dll\r\n"))
            << Narrow(driver.Error());
        g_driverDir = driver.FilesFolder();
    }
};

// The variable exists to make the registration run during static initialization, before
// RUN_ALL_TESTS. googletest takes ownership of the environment and deletes it, so it must not be
// deleted here.
testing::Environment* const g_spooler = testing::AddGlobalTestEnvironment(new Spooler);

// A fresh install folder with the given files.
std::wstring MakeInstallFolder(const wchar_t* name, std::initializer_list<const wchar_t*> files)
{
    // g_install must already exist, since CreateDirectoryW creates just the last level of a path.
    std::wstring folder = g_install + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Skipping directories also skips the "." and ".." entries. Files from an earlier run
            // have to go, because a leftover vormrun.EXE or DLL would make a "missing file" case
            // succeed.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                DeleteFileW((folder + L"\\" + data.cFileName).c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    for (const wchar_t* f : files) {
        Touch(folder + L"\\" + f);
    }
    return folder;
}

} // namespace

TEST(DriverEnv, PrinterAccessAndLocating)
{
    wchar_t driver[MAX_PATH];
    wchar_t port[MAX_PATH];
    ASSERT_EQ(1, GetPrinterDriverName(kPrinter, driver, MAX_PATH));
    EXPECT_STREQ(kDriver, driver);
    // The name has 18 characters and needs 19 with its terminator, so room for 5 must fail. The
    // next check shows that the output is emptied, not left with the earlier name or a cut one.
    EXPECT_EQ(0, GetPrinterDriverName(kPrinter, driver, 5)) << "a name longer than the output fails";
    EXPECT_STREQ(L"", driver);
    ASSERT_TRUE(GetPrinterDriverAndPort(kPrinter, driver, MAX_PATH, port, MAX_PATH));
    EXPECT_STREQ(L"FILE:", port);
    EXPECT_FALSE(GetPrinterDriverAndPort(L"DatEnv No Such Printer", driver, MAX_PATH, port, MAX_PATH));
    EXPECT_TRUE(DriverNamesEqual(L"datenv TEST driver", kDriver));

    wchar_t driverDirBase[MAX_PATH];
    DWORD needed = 0;
    // Null server and environment mean the local machine and its current platform. The size is in
    // bytes, hence sizeof and not MAX_PATH.
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(driverDirBase),
                                           sizeof(driverDirBase), &needed));
    CDatReader cDatReader;
    CWideString dir, dataFile, name, dat, byDriverData, byDriverDir;
    ASSERT_EQ(1, cDatReader.GetDriverDirectory(kPrinter, dir));
    // The reader answers the version 3 subfolder, not the base that the spooler reports. Case is
    // ignored because both are file system paths; the success value is CSTR_EQUAL, not 0.
    EXPECT_EQ(CSTR_EQUAL, CompareStringOrdinal(dir, -1, (std::wstring(driverDirBase) + L"\\3").c_str(), -1, TRUE));
    ASSERT_EQ(1, cDatReader.GetDataFilePath(kPrinter, dataFile));
    EXPECT_NE(-1, dataFile.FindText(L"datenv_drv.ini"));
    ASSERT_EQ(1, cDatReader.GetDriverName(kPrinter, name));
    EXPECT_STREQ(kDriver, name.GetText());
    ASSERT_EQ(1, cDatReader.GetDatFilePath(kPrinter, dat));
    EXPECT_STREQ((std::wstring(dir.GetText()) + L"\\" + kDatName).c_str(), dat.GetText());
    // The driver is found whatever the case of its name.
    ASSERT_EQ(1, cDatReader.GetDriverFiles(L"DATENV test DRIVER", byDriverData, byDriverDir));
    // Going in by printer or by driver name must lead to the same two paths.
    EXPECT_STREQ(dataFile.GetText(), byDriverData.GetText());
    EXPECT_STREQ(dir.GetText(), byDriverDir.GetText());
    EXPECT_EQ(0, cDatReader.GetDriverFiles(L"DatEnv No Such Driver", byDriverData, byDriverDir));
    // byDriverData held a valid path from the call before, so this shows that a failed lookup
    // clears its output.
    EXPECT_TRUE(byDriverData.IsEmpty());
    EXPECT_EQ(0, cDatReader.GetDatFilePath(L"DatEnv No Such Printer", dat));
    EXPECT_TRUE(dat.IsEmpty());
}

TEST(DriverEnv, QueriesByPrinterAndDriverSeeFileChanges)
{
    const std::wstring key = std::wstring(kDriverKeyBase) + kDriver;
    CDatReader cDatReader;
    // One value of each kind: quoted text, a bare number, and the DRIVERDIR keyword, which is
    // answered with the driver directory.
    WriteDat("REGENTER=DRV,\"ModelID\",\"DATENV1\"\r\nREGENTER=DRV,\"ZXAPI_VERSION\",3\r\n"
             "REGENTER=DRV,\"Here\",DRIVERDIR\r\n");
    // Value names are matched without regard to case: "modelid" finds ModelID.
    EXPECT_STREQ(L"DATENV1", cDatReader.GetPrivateRegString(kPrinter, key.c_str(), L"modelid").GetText());
    EXPECT_STREQ(L"DATENV1", cDatReader.GetPrivateRegStringByDriver(L"datenv test driver", key.c_str(), L"ModelID").GetText());
    EXPECT_EQ(3, cDatReader.GetPrivateRegDword(kPrinter, key.c_str(), L"ZXAPI_VERSION"));
    EXPECT_EQ(3, cDatReader.GetPrivateRegDwordByDriver(kDriver, key.c_str(), L"ZXAPI_VERSION"));
    // Text asked for as a number gives -1, the same answer as for an unknown driver below.
    EXPECT_EQ(-1, cDatReader.GetPrivateRegDword(kPrinter, key.c_str(), L"ModelID"));
    CWideString dir;
    cDatReader.GetDriverDirectory(kPrinter, dir);
    EXPECT_STREQ(dir.GetText(), cDatReader.GetPrivateRegStringByDriver(kDriver, key.c_str(), L"Here").GetText());
    EXPECT_TRUE(cDatReader.GetPrivateRegString(L"", key.c_str(), L"ModelID").IsEmpty());
    EXPECT_TRUE(cDatReader.GetPrivateRegString(L"DatEnv No Such Printer", key.c_str(), L"ModelID").IsEmpty());
    EXPECT_EQ(-1, cDatReader.GetPrivateRegDwordByDriver(L"DatEnv No Such Driver", key.c_str(), L"ZXAPI_VERSION"));

    // Either name is enough to find the driver; the other may be null.
    EXPECT_EQ(3, GetZxApiVersion(kDriver, nullptr));
    EXPECT_EQ(3, GetZxApiVersion(nullptr, kPrinter));
    CWideString model;
    EXPECT_EQ(1, GetDriverModelID(kPrinter, kDriver, model));
    EXPECT_STREQ(L"DATENV1", model.GetText());

    WriteDat("REGENTER=DRV,\"ModelID\",\"DATENV2\"\r\n");
    // The same reader object is used after the rewrite, so a value cached from the first file
    // would show up here as DATENV1.
    EXPECT_STREQ(L"DATENV2", cDatReader.GetPrivateRegString(kPrinter, key.c_str(), L"ModelID").GetText());
    EXPECT_EQ(0, GetZxApiVersion(kDriver, nullptr)) << "missing version reads as 0";
    DeleteFileW((g_driverDir + L"\\" + kDatName).c_str());
    EXPECT_TRUE(cDatReader.GetPrivateRegString(kPrinter, key.c_str(), L"ModelID").IsEmpty());
    // The lookup still reports success with the set-up file gone, so callers have to test the text
    // for empty as well as the result.
    EXPECT_EQ(1, GetDriverModelID(kPrinter, kDriver, model));
    EXPECT_TRUE(model.IsEmpty());
}

TEST(DriverEnv, InstallFolderAndPrograms)
{
    const std::wstring folder = MakeInstallFolder(L"a", {L"vormrun.EXE"});
    const std::wstring withSlash = folder + L"\\";
    wchar_t out[MAX_PATH];
    // The stored path may or may not end in a backslash; the answer ends in exactly one either
    // way, so callers can append a file name directly.
    for (const std::wstring& given : {folder, withSlash}) {
        SCOPED_TRACE(Narrow(given));
        WriteDat(Install(given));
        // An empty printer name leaves the driver name as the way to the set-up data.
        for (const wchar_t* printer : {kPrinter, L""}) {
            ASSERT_EQ(1, GetInstallPath(out, MAX_PATH, kDriver, kModel, printer));
            EXPECT_STREQ(withSlash.c_str(), out);
        }
    }
    EXPECT_EQ(0, GetInstallPath(out, 10, kDriver, kModel, kPrinter)) << "too long for the output";
    EXPECT_EQ(0, GetInstallPath(out, MAX_PATH, kDriver, L"", kPrinter)) << "no model ID";

    // Z_KRUN naming a missing file falls back to vormrun.EXE; the server
    // path is not tested for existence.
    WriteDat(Install(folder) + "REGENTER=DRV,\"Z_KRUN\",\"" + Narrow(folder) + "\\missing.exe\"\r\n");
    ASSERT_EQ(1, GetRunExePath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ((withSlash + L"vormrun.EXE").c_str(), out);
    // out still held the vormrun.EXE path from the call above, so the empty string checked next
    // proves that failure clears it.
    EXPECT_EQ(0, GetIconExePath(out, MAX_PATH, kDriver, kModel, kPrinter)) << "no vormicon.EXE either";
    EXPECT_STREQ(L"", out);
    ASSERT_EQ(1, GetServerExePath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ((withSlash + L"vormsrv.EXE").c_str(), out);

    // Values naming existing files are used as they stand.
    Touch(folder + L"\\tray.exe");
    // Z_KICN holds a full path, while JOVSRV_NAME holds a bare file name that is joined to the
    // install folder. srv.exe is not created, in line with the server path not being tested.
    WriteDat(Install(folder) + "REGENTER=DRV,\"Z_KICN\",\"" + Narrow(folder) + "\\tray.exe\"\r\n" +
             "REGENTER=DRV,\"JOVSRV_NAME\",\"srv.exe\"\r\n");
    ASSERT_EQ(1, GetIconExePath(out, MAX_PATH, kDriver, kModel, L""));
    EXPECT_STREQ((withSlash + L"tray.exe").c_str(), out);
    ASSERT_EQ(1, GetServerExePath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ((withSlash + L"srv.exe").c_str(), out);
    DeleteFileW((withSlash + L"vormrun.EXE").c_str());
    EXPECT_EQ(0, GetEnvExePath(out, MAX_PATH, kDriver, kModel, kPrinter));

    // A folder that does not exist fails everything built on it.
    WriteDat(Install(folder + L"\\gone"));
    EXPECT_EQ(0, GetInstallPath(out, MAX_PATH, kDriver, kModel, kPrinter));
    // The server file itself is not tested for existence, but the install folder is, so this fails
    // too.
    EXPECT_EQ(0, GetServerExePath(out, MAX_PATH, kDriver, kModel, kPrinter));
}

TEST(DriverEnv, ProfileAndModelLibraries)
{
    // Just res_en.dll is created. The paths for eng.dll and bmp.dll are still expected below, so
    // those two lookups do not require the file.
    const std::wstring folder = MakeInstallFolder(L"b", {L"res_en.dll"});
    const std::wstring profile = folder + L"\\model.ini";
    // The [DATENV1] section is found by model ID. [JP] names a library that is not there, so the
    // language choice ends at [EN] whatever language the test machine uses.
    WriteFileText(profile, "[DATENV1]\r\nPrnDll=eng.dll\r\nBmpDll=bmp.dll\r\n[Language]\r\nJP=0x11,0x01\r\n"
                           "EN=9,1\r\n[JP]\r\nResDll=res_jp.dll\r\n[EN]\r\nResDll=res_en.dll\r\nCount=7\r\n");
    wchar_t out[MAX_PATH];
    const std::wstring withSlash = folder + L"\\";

    // The driver's Profile value, or the profile key's value named by the model ID.
    WriteDat(Install(folder) + "REGENTER=DRV,\"Profile\",\"" + Narrow(profile) + "\"\r\n");
    ASSERT_EQ(1, GetProfilePath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ(profile.c_str(), out);
    // Profile now names a missing file, so the lookup moves on to the PRF value called DATENV1.
    // The model OTHER has no such value and gets nothing.
    WriteDat(Install(folder) + "REGENTER=DRV,\"Profile\",\"" + Narrow(folder) + "\\none.ini\"\r\n" +
             "REGENTER=PRF,\"DATENV1\",\"" + Narrow(profile) + "\"\r\n");
    ASSERT_EQ(1, GetProfilePath(out, MAX_PATH, kDriver, kModel, L""));
    EXPECT_STREQ(profile.c_str(), out);
    EXPECT_EQ(0, GetProfilePath(out, MAX_PATH, kDriver, L"OTHER", kPrinter));

    ASSERT_EQ(1, GetPrnDllPath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ((withSlash + L"eng.dll").c_str(), out);
    ASSERT_EQ(1, GetBmpDllPath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ((withSlash + L"bmp.dll").c_str(), out);
    // The LMW module named by the data file is missing: the profile's ResDll.
    ASSERT_EQ(1, GetResPath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ((withSlash + L"res_en.dll").c_str(), out);
    // Count stands in [EN] alone, so 7 instead of the default 0 shows that the chosen language
    // section was read.
    EXPECT_EQ(7, GetLanguageInt(L"Count", 0, profile.c_str()));

    // Without an install folder no library path is formed (never ".\").
    WriteDat("REGENTER=PRF,\"DATENV1\",\"" + Narrow(profile) + "\"\r\n");
    // The profile is given by its full path and needs no install folder; the libraries named in it
    // do.
    ASSERT_EQ(1, GetProfilePath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_EQ(0, GetPrnDllPath(out, MAX_PATH, kDriver, kModel, kPrinter));
    EXPECT_STREQ(L"", out);
    EXPECT_EQ(0, GetResPath(out, MAX_PATH, kDriver, kModel, kPrinter));
}

TEST(DriverEnv, LanguageSectionChoice)
{
    const std::wstring folder = MakeInstallFolder(L"c", {L"en.dll", L"de.dll", L"fr.dll"});
    // The profile lies beside the libraries, and its path is the one location passed to
    // SelectLanguageSectionFor.
    const std::wstring profile = folder + L"\\lang.ini";
    wchar_t name[MAX_PATH];
    int size = MAX_PATH;
    // One row per choice: the language asked for, the [Language] lines, and the section expected.
    // An empty chosen means no section, and its length doubles as the expected return value.
    struct Choice {
        LANGID language;
        const char* languageSection;
        const wchar_t* chosen;
    };
    // Sections: JP (0x11/1, ResDll missing), GERMAN (7/1), EN (9/1), ENGB (9/2), FRCA (0xC/3), FR (0xC/1).
    const std::string sections =
        "[JP]\r\nResDll=jp.dll\r\n[GERMAN]\r\nResDll=de.dll\r\n[EN]\r\nResDll=en.dll\r\n[ENGB]\r\nResDll=en.dll\r\n"
        "[FRCA]\r\nResDll=missing.dll\r\n[FR]\r\nResDll=fr.dll\r\n[NONE]\r\nResDll=missing.dll\r\n";
    // A LANGID holds the primary language in its low 10 bits and the sublanguage above them:
    // 0x0C0C is 0x0C with 3, so it matches FRCA=0c,03. Entries are hexadecimal with or without 0x.
    // A section counts as usable when its ResDll exists. The order is exact match, same primary
    // language, English, then the first usable entry.
    const Choice choices[] = {
        {0x0411, "JP=0x11,0x01\r\nGERMAN=7,1\r\nEN=9,1\r\n", L"EN"},         // own section unusable: English
        {0x0407, "JP=0x11,0x01\r\nGERMAN=7,1\r\nEN=9,1\r\n", L"GERMAN"},     // exact match
        {0x0807, "EN=9,1\r\nGERMAN=7,1\r\n", L"GERMAN"},                    // same primary language
        {0x0809, "EN=9,1\r\nENGB=9,2\r\n", L"ENGB"},                        // exact beats first English
        {0x0C0C, "FRCA=0c,03\r\nFR=0C,01\r\nEN=9,1\r\n", L"EN"},             // own unusable, 1033 picks EN
        {0x0C0C, "FRCA=0c,03\r\nFR=0C,01\r\n", L"FR"},                      // then the first usable entry
        {0x0411, "JP=11,1\r\nNONE=9,1\r\n", L""},                          // nothing usable
        {0x0411, "", L""},                                                  // no [Language] section
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.languageSection);
        std::string text = sections;
        // An empty string leaves out the [Language] heading as well, which differs from a section
        // without entries.
        if (c.languageSection[0] != '\0') {
            text += std::string("[Language]\r\n") + c.languageSection;
        }
        WriteFileText(profile, text);
        // size is both input and output, so it is reset before each call.
        size = MAX_PATH;
        EXPECT_EQ(static_cast<int>(wcslen(c.chosen)), SelectLanguageSectionFor(c.language, name, &size, profile.c_str()));
        EXPECT_STREQ(c.chosen, name);
    }

    // A long [Language] section is read whole: the only usable entry is last.
    std::string longSection = "[Language]\r\n";
    // Each line is 32 or 33 characters, about 650 in all, well beyond a MAX_PATH buffer. The
    // entries match 0x0411 exactly, but no UNUSED section exists in the file, so each is passed
    // over until EN.
    for (int i = 0; i < 20; ++i) {
        longSection += "UNUSED" + std::to_string(i) + "=0x11,0x01,padding text\r\n";
    }
    longSection += "EN=9,1\r\n";
    WriteFileText(profile, sections + longSection);
    size = MAX_PATH;
    EXPECT_EQ(2, SelectLanguageSectionFor(0x0411, name, &size, profile.c_str()));
    EXPECT_STREQ(L"EN", name);
    size = 2;
    // "EN" needs 3 characters with its terminator. With room for 2 the call fails with -4 and puts
    // the needed 3 into size.
    EXPECT_EQ(-4, SelectLanguageSectionFor(0x0411, name, &size, profile.c_str()));
    EXPECT_EQ(3, size);
    EXPECT_EQ(-1, SelectLanguageSectionFor(0x0411, nullptr, &size, profile.c_str()));
    EXPECT_EQ(-1, GetLanguageString(nullptr, name, MAX_PATH, profile.c_str()));
    EXPECT_EQ(-1, GetLanguageValue(L"Missing", name, MAX_PATH, profile.c_str()));
    EXPECT_STREQ(L"", name);
}
