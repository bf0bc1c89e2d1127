// The files of the simulated installation: set-up data files, model
// profiles and the libraries in the install folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "SimFixture.h"
#include "TestText.h"

namespace {

std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

using TestText::IniValue;
using TestText::Narrow;

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The set-up data file is single-byte text with LF line ends whose [Install]
// section names its own driver's key path and install folder.
TEST(SimFiles, SetUpDataFilesAreAsciiAndNameTheirOwnDriver)
{
    struct Case { int driver; const wchar_t* name; const wchar_t* folder; const wchar_t* model; };
    for (const Case& c : {Case{1, JovSim::kDriverName, JovSim::kInstallFolder, JovSim::kModelId},
                          Case{2, JovSim::kDriverName2, JovSim::kInstallFolder2, JovSim::kModelId2}}) {
        SCOPED_TRACE(c.driver);
        const std::string text = ReadBytes(CSimFixture::DatFilePath(c.driver));
        ASSERT_FALSE(text.empty());
        for (unsigned char ch : text) {
            ASSERT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << "byte " << int(ch);
        }
        const size_t install = text.find("\n[Install]\n");
        ASSERT_NE(install, std::string::npos);
        const std::string section = text.substr(install, text.find("\n[", install + 1) - install);
        EXPECT_NE(section.find("REGPATH = DRV, \"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\" + Narrow(c.name) + "\"\n"),
                  std::string::npos);
        EXPECT_NE(section.find("REGPATH = PRF, \"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Profile\"\n"), std::string::npos);
        EXPECT_NE(section.find("\"InstallPath\", \"" + Narrow(c.folder)), std::string::npos);
        EXPECT_NE(section.find("\"ModelID\", \"" + Narrow(c.model) + "\"\n"), std::string::npos);
        EXPECT_NE(section.find("\"ZXAPI32\", \"\\zxapi.dll\"\n"), std::string::npos);
        EXPECT_NE(section.find("REGENTER = PRF, \"" + Narrow(c.model) + "\", \"" + Narrow(CSimFixture::ProfilePath(c.driver)) + "\"\n"),
                  std::string::npos);
        EXPECT_TRUE(Exists(CSimFixture::ProfilePath(c.driver)));
    }
}

// Each profile's libraries exist where the engine looks for them: PrnDll and
// BmpDll in the install folder, ResDll in the profile's folder. A language
// whose module is not installed names a missing file on purpose.
TEST(SimFiles, ProfilesNameInstalledLibraries)
{
    struct Case { int driver; const wchar_t* model; const wchar_t* prnDll; const wchar_t* installed; const wchar_t* missing; };
    for (const Case& c : {Case{1, JovSim::kModelId, JovSim::kPrnDll, L"ENU", L"JPN"},
                          Case{2, JovSim::kModelId2, JovSim::kPrnDll2, L"ENG", L"DEU"}}) {
        SCOPED_TRACE(c.driver);
        const std::wstring profile = CSimFixture::ProfilePath(c.driver);
        const std::wstring folder = CSimFixture::InstallFolder(c.driver) + L"\\";
        EXPECT_EQ(IniValue(profile, c.model, L"PrnDll"), c.prnDll);
        EXPECT_TRUE(Exists(folder + IniValue(profile, c.model, L"BmpDll")));
        EXPECT_TRUE(Exists(folder + IniValue(profile, c.installed, L"ResDll")));
        EXPECT_FALSE(IniValue(profile, c.missing, L"ResDll").empty());
        EXPECT_FALSE(Exists(folder + IniValue(profile, c.missing, L"ResDll")));
        EXPECT_FALSE(IniValue(profile, L"Language", c.installed).empty());
    }
}

// ITEMNUM counts the ITEMnnn lines of the model section.
TEST(SimFiles, NotificationItemsMatchTheirCount)
{
    for (int driver : {1, 2}) {
        const std::wstring profile = CSimFixture::ProfilePath(driver);
        const wchar_t* model = driver == 1 ? JovSim::kModelId : JovSim::kModelId2;
        std::vector<wchar_t> section(32767);
        DWORD n = GetPrivateProfileSectionW(model, section.data(), 32767, profile.c_str());
        ASSERT_GT(n, 0u);
        int items = 0;
        for (const wchar_t* line = section.data(); *line; line += wcslen(line) + 1) {
            if (wcsncmp(line, L"ITEM", 4) == 0 && iswdigit(line[4]) && iswdigit(line[5]) && iswdigit(line[6]) && line[7] == L'=')
                ++items;
        }
        EXPECT_EQ(GetPrivateProfileIntW(model, L"ITEMNUM", -1, profile.c_str()), items) << driver;
    }
}

// Every stand-in library loads by its full path from both install folders;
// the second folder's settings library is the one without QDDM_Close.
TEST(SimFiles, StandInLibrariesLoadByFullPath)
{
    for (int driver : {1, 2}) {
        for (const wchar_t* name : {JovSim::kResDll, JovSim::kBmpDll, JovSim::kLmwModule, JovSim::kSettingsLib}) {
            const std::wstring path = CSimFixture::InstallFolder(driver) + L"\\" + name;
            HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            ASSERT_NE(module, nullptr) << driver << " " << Narrow(name);
            if (lstrcmpiW(name, JovSim::kSettingsLib) == 0) {
                EXPECT_EQ(GetProcAddress(module, "QDDM_Close") != nullptr, driver == 1);
                EXPECT_NE(GetProcAddress(module, "QDDM_DeleteDC"), nullptr);
            }
            FreeLibrary(module);
        }
    }
    // The copy of the resource module that the LMW module answers.
    EXPECT_TRUE(Exists(std::wstring(JovSim::kInstallFolder) + L"\\ui\\" + JovSim::kResDll));
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The programs and libraries of a folder, in lower case.
std::set<std::wstring> ProgramsAndLibraries(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = Lower(found.cFileName);
        const size_t dot = name.rfind(L'.');
        const std::wstring ext = dot == std::wstring::npos ? L"" : name.substr(dot);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (ext == L".dll" || ext == L".exe"))
            names.insert(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Each install folder holds exactly what the driver ships: the test
// programs and test-only libraries built beside the installer (bench,
// damaged modules, partial libraries, probes) stay in the build folder.
TEST(SimFiles, InstallFoldersHoldExactlyTheShippedFiles)
{
    std::set<std::wstring> shipped;
    for (const wchar_t* name : JovSim::kShippedFiles) shipped.insert(Lower(name));
    ASSERT_TRUE(shipped.count(L"jovtray_alt.exe") && shipped.count(L"jovmon_alt.dll") && shipped.count(L"vormrun.exe"));

    EXPECT_EQ(shipped, ProgramsAndLibraries(JovSim::kInstallFolder));

    // The second driver's ordering program has its own name there. Tests
    // of the ordering road plant their probe under that name and remove it,
    // so it may be missing.
    std::set<std::wstring> second = shipped;
    second.erase(Lower(JovSim::kOrderProgram));
    std::set<std::wstring> found = ProgramsAndLibraries(JovSim::kInstallFolder2);
    const std::wstring order2 = Lower(std::wstring(JovSim::kOrderProgram2).substr(std::wstring(JovSim::kOrderProgram2).rfind(L'\\') + 1));
    found.erase(order2);
    EXPECT_EQ(second, found);
}

} // namespace
