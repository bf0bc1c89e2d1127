/*
 * Builds the surroundings the printer tests run in and gives them helpers for the registry and the
 * engine record. Before the first test, a global environment redirects HKEY_CURRENT_USER to a key
 * of this process, fills an install folder with libraries and a profile, and installs a driver
 * whose data file points there. The registry helpers name HKEY_CURRENT_USER as usual and reach the
 * private key only because of that redirection. The path functions derive from g_install, which is
 * empty until SetUp has run.
 */
#include "TestPrinter.h"

#include "MonitoredPrinterEntry.h"
#include "SimFixture.h"
#include "TestFile.h"
#include "TestPrinterDriver.h"

#include <gtest/gtest.h>
#include <winspool.h>

namespace MonPrnTest {

const wchar_t kDriver[] = L"MonPrn Test Driver";
const wchar_t kPrinter[] = L"MonPrn Test Printer";
const wchar_t kPort[] = L"FILE:";
const wchar_t kModelRecorder[] = L"MONPRN1";
const wchar_t kModelNoExport[] = L"MONPRN2";
const wchar_t kModelMissingDll[] = L"MONPRN3";
const wchar_t kModelNoItems[] = L"MONPRN4";

namespace {

const wchar_t kDatName[] = L"monprn_test.dat";
std::wstring g_install;
std::wstring g_privateUserKey;   // below the real HKCU
HKEY g_privateUser = nullptr;

// Converts each character by itself, so the result is exact for ASCII text only.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

void WriteFileBytes(const std::wstring& path, const std::string& text)
{
    ASSERT_TRUE(CTestFile::Write(path, text)) << Narrow(path);
}

// Each section serves one situation: MONPRN1 is complete, MONPRN2 names a library without the
// export, MONPRN3 a library that SetUp does not provide, and MONPRN4 has no ITEMNUM.
std::string ProfileText()
{
    return "[MONPRN1]\r\nPrnDll=monprn_recorder.dll\r\nSoundNotifyEnable=1\r\nTrayIconEnable=1\r\n"
           "TrayIconSelected=0\r\n"
           // The item count between the item lines, and lines that only look alike.
           "ITEM001=1\r\nITEMNUM=2\r\nITEM01=7\r\nITEMX02=7\r\nITEM002=0\r\nITEM003=1\r\n"
           "[MONPRN2]\r\nPrnDll=monprn_noexport.dll\r\n"
           "[MONPRN3]\r\nPrnDll=monprn_missing.dll\r\n"
           "[MONPRN4]\r\nPrnDll=monprn_recorder.dll\r\nSoundNotifyEnable=0\r\nTrayIconEnable=1\r\n";
}

class World : public testing::Environment {
public:
    void SetUp() override
    {
        // A private current-user key for this process.
        g_privateUserKey = L"Software\\JovTests\\monprn_" + std::to_wstring(GetCurrentProcessId());
        // Process IDs are reused, so a run that ended early may have left a key of the same name.
        RegDeleteTreeW(HKEY_CURRENT_USER, g_privateUserKey.c_str());
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, g_privateUserKey.c_str(), 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &g_privateUser, nullptr));
        // From here on HKEY_CURRENT_USER means the private key throughout the process, so the key
        // has to be created and opened first.
        ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, g_privateUser));

        g_install = CTestFile::TempFolder() + L"monprn_install";
        // The result is ignored because the folder may remain from an earlier run; TearDown
        // deletes only the record file in it.
        CreateDirectoryW(g_install.c_str(), nullptr);
        // If the copy fails, a copy already in the folder is accepted.
        ASSERT_TRUE(CopyFileW((CSimFixture::BinFolder() + L"\\monprn_recorder.dll").c_str(),
                              (g_install + L"\\monprn_recorder.dll").c_str(), FALSE) ||
                    GetFileAttributesW((g_install + L"\\monprn_recorder.dll").c_str()) != INVALID_FILE_ATTRIBUTES);
        // Any library without the export will do.
        CopyFileW((CSimFixture::BinFolder() + L"\\qdset32.dll").c_str(), (g_install + L"\\monprn_noexport.dll").c_str(), FALSE);
        WriteFileBytes(ProfilePath(), ProfileText());

        CTestPrinterDriver driver(kDriver, kPrinter, L"monprn_drv.ini", kDatName);
        ASSERT_TRUE(driver.Install("[User Mode Printer Driver Information]\r\nSADatI=" + Narrow(kDatName) + "\r\n"))
            << Narrow(driver.Error());
        const std::string dat =
            "[Install]\r\nREGPATH=DRV,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\" + Narrow(kDriver) +
            "\"\r\nREGPATH=PRF,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Profile\"\r\n"
            "REGENTER=DRV,\"InstallPath\",\"" + Narrow(g_install) + "\"\r\n"
            "REGENTER=DRV,\"ModelID\",\"MONPRN1\"\r\n"
            "REGENTER=DRV,\"Profile\",\"" + Narrow(ProfilePath()) + "\"\r\n";
        ASSERT_TRUE(driver.WriteDatFile(dat));
        // Names the file in which ReadRecord looks for the engine's calls.
        SetEnvironmentVariableW(L"MONPRN_RECORD_FILE", RecordFile().c_str());
    }

    void TearDown() override
    {
        // The redirection must end first: g_privateUserKey is a path below the real
        // HKEY_CURRENT_USER and would otherwise be looked up inside the private key itself.
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(g_privateUser);
        RegDeleteTreeW(HKEY_CURRENT_USER, g_privateUserKey.c_str());
        DeleteFileW(RecordFile().c_str());
    }
};

// Registered during static initialization, before the tests are run. Google Test takes ownership
// of the object, so nothing here deletes it.
testing::Environment* const g_world = testing::AddGlobalTestEnvironment(new World);

} // namespace

std::wstring InstallFolder() { return g_install; }
std::wstring ProfilePath() { return g_install + L"\\monprn.ini"; }
std::wstring RecordFile() { return g_install + L"\\record.txt"; }

// Gives one string per recorded line, read as raw UTF-16. A missing file yields an empty list,
// which the tests read as no engine call.
std::vector<std::wstring> ReadRecord()
{
    std::vector<std::wstring> lines;
    HANDLE h = CreateFileW(RecordFile().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return lines;
    }
    std::wstring text;
    wchar_t chunk[512];
    DWORD read = 0;
    while (ReadFile(h, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        text.append(chunk, read / sizeof(wchar_t));
    }
    CloseHandle(h);
    size_t start = 0;
    // Splitting waits until all chunks are joined, as a line may cross a chunk border. Text after
    // the last line feed is dropped: "a\nb\nc" gives a and b.
    for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

void ClearRecord() { DeleteFileW(RecordFile().c_str()); }

// The base keys go too, so afterwards the lists are missing and not merely empty, which the
// look-up and the purge report differently.
void ClearEntries()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kLocalTargetKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kNetworkTargetKey);
}

std::vector<std::wstring> ListEntries(const wchar_t* basePath)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, basePath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return names;
    }
    // Key names have at most 255 characters, so 300 is enough for any of them.
    wchar_t name[300];
    for (DWORD i = 0;; ++i) {
        // Reset on every pass, because the call replaces it with the length of the name it
        // returned.
        DWORD length = 300;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

// Writes an entry directly, bypassing the code under test. A null name leaves the "Name" value
// out, while L"" stores an empty one; missing parent keys are created along the way.
void AddRawEntry(const wchar_t* basePath, const wchar_t* subKey, const wchar_t* name)
{
    HKEY key = nullptr;
    std::wstring path = std::wstring(basePath) + L"\\" + subKey;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    if (name != nullptr) {
        RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                       static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

bool KeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

DWORD ReadDwordValue(const wchar_t* path, const wchar_t* name, DWORD missing)
{
    DWORD value = missing;
    DWORD size = sizeof(value);
    // The type filter makes a value of another type count as missing, the same as an absent value
    // or key.
    if (RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return missing;
    }
    return value;
}

} // namespace MonPrnTest
