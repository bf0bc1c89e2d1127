// The shared-printer box of the preferences against Wine's real service
// manager, for a printer of the second simulated driver (a library
// generation that shares printers through its router settings): switching
// monitoring on installs and starts the monitor server stand-in from a
// copy in a folder only administrators may write, switching it off removes
// the service, OK without a change and an unreachable service manager
// leave the service alone. Also the copy's renewal and its folder's rights.
#include "JovEnvDlg.h"
#include "PrefTestEnv.h"

#include "RegTestHelpers.h"
#include "TestFile.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

using namespace pref;

namespace {

std::wstring RecordFile()
{
    return CTestFile::TempFolder() + L"\\jov_pref_zxapiset.txt";
}

class SharedPrinterBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegTest::AddTestPrinter(kSharedPrinter, JovSim::kDriverName2); }
    static void TearDownTestSuite()
    {
        RemoveService();
        SetShared(false);
        SetAllowMonitoring(0);
        SetZxApiSetFolder(L"");
        RegTest::DeleteTestPrinter(kSharedPrinter);
        RegTest::ClearEntries();
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        if (!CJovEnvDlg::IsAdministrator()) GTEST_SKIP() << "the tests do not run as an administrator";
        RegTest::ClearEntries();
        ASSERT_FALSE(FreshEntry(kSharedPrinter).empty());
        RemoveService();
        SetShared(true);
        SetAllowMonitoring(0);
        SetZxApiSetFolder(CSimFixture::BinFolder());
        DeleteFileW(RecordFile().c_str());
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_RECORD", RecordFile().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_RECORD", nullptr);
        CJovEnvDlg::SetServiceManagerOpener(nullptr);
    }
    int Run(CDialogScript& script) { return RunPreferences(2, kSharedPrinter, script); }
    static std::wstring Record()
    {
        std::vector<BYTE> bytes = CTestFile::ReadBytes(RecordFile());
        return std::wstring(bytes.begin(), bytes.end());
    }
};

TEST_F(SharedPrinterBox, SwitchingOnInstallsAndStartsTheService)
{
    CDialogScript script(20000);
    script.Then([&](HWND dialog) {
        EXPECT_TRUE(CDialogScript::ItemEnabled(dialog, CJovEnvDlg::ItemShared));
        EXPECT_NE(BST_CHECKED, IsDlgButtonChecked(dialog, CJovEnvDlg::ItemShared));
        EXPECT_EQ(-1, ServiceState()) << "nothing is installed while the dialog opens";
        CDialogScript::Click(dialog, CJovEnvDlg::ItemShared);
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(0, Run(script));
    EXPECT_FALSE(script.TimedOut());
    // The set-up program was told to switch the agent on, then the copy
    // installed the service, which the service manager started.
    EXPECT_NE(std::wstring::npos, Record().find(L"/Agt=On")) << Record();
    EXPECT_TRUE(WaitForServiceState(SERVICE_RUNNING)) << ServiceState();
    EXPECT_EQ(L"\"" + ServiceCopy() + L"\"", ServiceBinary());
}

TEST_F(SharedPrinterBox, SwitchingOffRemovesTheService)
{
    ASSERT_TRUE(InstallService());
    SetAllowMonitoring(1);
    CDialogScript script(20000);
    script.Then([&](HWND dialog) {
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, CJovEnvDlg::ItemShared));
        CDialogScript::Click(dialog, CJovEnvDlg::ItemShared);
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(0, Run(script));
    EXPECT_NE(std::wstring::npos, Record().find(L"/Agt=Off")) << Record();
    EXPECT_TRUE(WaitForServiceState(-1)) << ServiceState();
}

TEST_F(SharedPrinterBox, OkWithoutAChangeTouchesNoService)
{
    const struct {
        bool installed;
        DWORD allowed;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        RemoveService();
        if (c.installed) {
            ASSERT_TRUE(InstallService());
        }
        SetAllowMonitoring(c.allowed);
        const int before = ServiceState();
        CDialogScript script;
        script.Then([](HWND dialog) { CDialogScript::Click(dialog, IDOK); });
        EXPECT_EQ(0, Run(script));
        Sleep(1000);
        EXPECT_EQ(before, ServiceState());
        EXPECT_EQ(L"", Record()) << "no wait dialog, no set-up program";
    }
}

SC_HANDLE Unreachable(DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
}

TEST_F(SharedPrinterBox, UnreachableServiceManagerLeavesEverythingUnchanged)
{
    // Reachable, each case would change the service while the dialog opens:
    // a running service that is not allowed is removed, a missing one that
    // is allowed is installed.
    const struct {
        bool installed;
        DWORD allowed;
    } cases[] = {{true, 0}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        RemoveService();
        if (c.installed) {
            ASSERT_TRUE(InstallService());
        }
        SetAllowMonitoring(c.allowed);
        const bool copyBefore = CTestFile::Exists(ServiceCopy());
        CJovEnvDlg::SetServiceManagerOpener(Unreachable);
        CDialogScript script;
        script.Then([](HWND dialog) { CDialogScript::Click(dialog, IDCANCEL); });
        EXPECT_EQ(1, Run(script));
        CJovEnvDlg::SetServiceManagerOpener(nullptr);
        Sleep(1000);
        EXPECT_EQ(c.installed ? SERVICE_RUNNING : -1, ServiceState());
        EXPECT_EQ(copyBefore, CTestFile::Exists(ServiceCopy()));
    }
}

// The service functions on their own, with the second driver's printer.
class ServiceFunctions : public SharedPrinterBox {
protected:
    void SetUp() override
    {
        SharedPrinterBox::SetUp();
        if (IsSkipped()) return;
        dialog.SetPrinterInfo(kSharedPrinter, DriverName(2), JovSim::kPortName, ModelId(2), ProfilePath(2).c_str(),
                              ResourcePath().c_str());
        dialog.LoadResourceDll();
    }
    CJovEnvDlg dialog{nullptr};
};

// True when only the system and administrators may write into the folder.
bool OnlyAdministratorsWrite(const std::wstring& folder, std::wstring* why)
{
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        *why = L"no access list";
        return false;
    }
    bool ok = acl != nullptr;
    // Inherited entries would show up as entries of their own; Wine keeps
    // no protection flag of its own for a folder (it derives the list from
    // the folder's Unix mode), so the entries are what is checked.
    BYTE systemSid[SECURITY_MAX_SID_SIZE], adminSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof systemSid;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &size);
    size = sizeof adminSid;
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminSid, &size);
    std::vector<BYTE> userBuffer;
    PSID user = nullptr;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD needed = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
        userBuffer.resize(needed + 16);
        if (GetTokenInformation(token, TokenUser, userBuffer.data(), static_cast<DWORD>(userBuffer.size()), &needed))
            user = reinterpret_cast<TOKEN_USER*>(userBuffer.data())->User.Sid;
        CloseHandle(token);
    }
    const DWORD writing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                          WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&header))) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &ace->SidStart;
        if (EqualSid(sid, systemSid) || EqualSid(sid, adminSid)) continue;
        // The account running the tests is an administrator (Wine lists
        // the folder's owner with its own entry).
        if (user && EqualSid(sid, user) && CJovEnvDlg::IsAdministrator()) continue;
        if (ace->Mask & writing) {
            wchar_t* text = nullptr;
            ConvertSidToStringSidW(sid, &text);
            *why += L"another account may write: " + std::wstring(text ? text : L"?") + L" mask " +
                    std::to_wstring(ace->Mask) + L"; ";
            LocalFree(text);
            ok = false;
        }
    }
    LocalFree(descriptor);
    return ok;
}

TEST_F(ServiceFunctions, FolderLetsOnlyAdministratorsWrite)
{
    const struct {
        const char* what;
        const wchar_t* before; // access list of a folder that exists already; null: none
    } cases[] = {
        {"new folder", nullptr},
        {"folder that everyone may write", L"D:P(A;OICI;FA;;;WD)(A;OICI;FA;;;BU)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveService();
        RemoveDirectoryW(ServiceFolder().c_str());
        if (c.before) {
            PSECURITY_DESCRIPTOR loose = nullptr;
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.before, SDDL_REVISION_1, &loose,
                                                                             nullptr));
            SECURITY_ATTRIBUTES attributes = {sizeof attributes, loose, FALSE};
            ASSERT_TRUE(CreateDirectoryW(ServiceFolder().c_str(), &attributes));
            LocalFree(loose);
        }
        // A folder that exists gets the list put on it (SetSRP fails when
        // it cannot be).

        EXPECT_EQ(1, dialog.SetSRP(1));
        std::wstring why;
        EXPECT_TRUE(OnlyAdministratorsWrite(ServiceFolder(), &why)) << why;
        EXPECT_TRUE(WaitForServiceState(SERVICE_RUNNING));
    }
}

TEST_F(ServiceFunctions, CopyThatFailsStartsNothing)
{
    // A folder where the copy should go.
    CreateDirectoryW(ServiceFolder().c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(ServiceCopy().c_str(), nullptr));
    EXPECT_EQ(-4, dialog.SetSRP(1));
    Sleep(1000);
    EXPECT_EQ(-1, ServiceState());
    RemoveDirectoryW(ServiceCopy().c_str());
}

TEST_F(ServiceFunctions, ProgramAtTheFoldersShorterPathNeverRuns)
{
    // "...\KAVRI\QDJ!3 SSRP\vormsrv.exe" cut at its blank names this one.
    const std::wstring planted = ServiceFolder().substr(0, ServiceFolder().rfind(L' ')) + L".exe";
    CreateDirectoryW((ServiceFolder().substr(0, ServiceFolder().rfind(L'\\'))).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(CSimFixture::BinFile(L"zxapiset.exe").c_str(), planted.c_str(), FALSE));
    EXPECT_EQ(1, dialog.SetSRP(1));
    EXPECT_TRUE(WaitForServiceState(SERVICE_RUNNING));
    EXPECT_EQ(1, dialog.SetSRP(0));
    EXPECT_TRUE(WaitForServiceState(-1));
    EXPECT_EQ(L"", Record()) << "the planted program ran";
    DeleteFileW(planted.c_str());
}

void SetTimes(const std::wstring& path, const FILETIME* access, const FILETIME* write)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    EXPECT_TRUE(SetFileTime(file, nullptr, access, write));
    CloseHandle(file);
}

FILETIME WriteTime(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

TEST_F(ServiceFunctions, CopyIsRenewedWhenTheProgramWasWrittenAfterIt)
{
    ASSERT_TRUE(InstallService());
    EXPECT_EQ(0, dialog.UpdateServiceCopy()) << "a copy keeps the program's write time";

    // Written long ago, read just now: an old copy, whatever its last access.
    const std::wstring source = CSimFixture::InstallFolder(2) + L"\\vormsrv.exe";
    const FILETIME programTime = WriteTime(source);
    FILETIME old = programTime;
    old.dwHighDateTime -= 100;
    FILETIME recent = {};
    GetSystemTimeAsFileTime(&recent);
    SetTimes(ServiceCopy(), &recent, &old);
    EXPECT_EQ(1, dialog.UpdateServiceCopy());
    const FILETIME copyTime = WriteTime(ServiceCopy());
    EXPECT_EQ(0, CompareFileTime(&programTime, &copyTime));
    EXPECT_TRUE(WaitForServiceState(SERVICE_RUNNING));
}

} // namespace

namespace {

// The Administrators entry of the thread's token as a deny-only group, the
// way a filtered token of an administrator without elevation holds it.
class DenyOnlyAdministrators {
public:
    DenyOnlyAdministrators()
    {
        BYTE admin[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof admin;
        HANDLE process = nullptr, restricted = nullptr;
        if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admin, &size)) return;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process)) return;
        SID_AND_ATTRIBUTES disable = {admin, 0};
        if (CreateRestrictedToken(process, 0, 1, &disable, 0, nullptr, 0, nullptr, &restricted) &&
            DuplicateTokenEx(restricted, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                             &m_token))
            m_listed = ListsDenyOnly(m_token, admin);
        if (restricted) CloseHandle(restricted);
        CloseHandle(process);
        if (m_listed) m_active = SetThreadToken(nullptr, m_token) != FALSE;
    }
    ~DenyOnlyAdministrators()
    {
        if (m_active) RevertToSelf();
        if (m_token) CloseHandle(m_token);
    }
    bool Active() const { return m_active; }

private:
    static bool ListsDenyOnly(HANDLE token, PSID admin)
    {
        DWORD needed = 0;
        GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed + 16);
        auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
        if (!GetTokenInformation(token, TokenGroups, groups, static_cast<DWORD>(buffer.size()), &needed))
            return false;
        for (DWORD i = 0; i < groups->GroupCount; ++i)
            if (EqualSid(groups->Groups[i].Sid, admin) && (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY))
                return true;
        return false;
    }

    HANDLE m_token = nullptr;
    bool m_listed = false;
    bool m_active = false;
};

TEST(AdministratorTest, DenyOnlyAdministratorsEntryDoesNotCount)
{
    ASSERT_TRUE(CJovEnvDlg::IsAdministrator()) << "the tests run as an administrator";
    DenyOnlyAdministrators restricted;
    if (!restricted.Active()) GTEST_SKIP() << "no token with a deny-only Administrators group can be made here";
    EXPECT_FALSE(CJovEnvDlg::IsAdministrator());
}

} // namespace
