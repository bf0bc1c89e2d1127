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

// Wine keeps no owner of a folder (a folder reads as owned by the account
// that runs the tests, whoever made it): the tests say who owns the service
// folder and the folder above it, and whether the owner can be read.
WELL_KNOWN_SID_TYPE g_serviceFolderOwner = WinBuiltinAdministratorsSid;
WELL_KNOWN_SID_TYPE g_parentFolderOwner = WinBuiltinAdministratorsSid;
bool g_ownerReadable = true;

bool TestFolderOwner(const wchar_t* folder, PSID owner, DWORD ownerBytes)
{
    if (!g_ownerReadable)
        return false;
    const bool leaf = lstrcmpiW(folder, ServiceFolder().c_str()) == 0;
    DWORD size = ownerBytes;
    return CreateWellKnownSid(leaf ? g_serviceFolderOwner : g_parentFolderOwner, nullptr, owner, &size) != FALSE;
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
        g_serviceFolderOwner = g_parentFolderOwner = WinBuiltinAdministratorsSid;
        g_ownerReadable = true;
        CJovEnvDlg::SetFolderOwnerReader(TestFolderOwner);
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"JOVSIM_ZXAPISET_RECORD", nullptr);
        CJovEnvDlg::SetServiceManagerOpener(nullptr);
        CJovEnvDlg::SetFolderOwnerReader(nullptr);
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

// True when the access list lets only the system and administrators write.
bool OnlyAdministratorsWrite(PACL acl, std::wstring* why)
{
    if (acl == nullptr) {
        *why = L"no access list (everyone may do everything)";
        return false;
    }
    BYTE systemSid[SECURITY_MAX_SID_SIZE], adminSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof systemSid;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &size);
    size = sizeof adminSid;
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminSid, &size);
    const DWORD writing = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                          WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL;
    bool ok = true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&header))) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &ace->SidStart;
        if (EqualSid(sid, systemSid) || EqualSid(sid, adminSid)) continue;
        if (ace->Mask & writing) {
            wchar_t* text = nullptr;
            ConvertSidToStringSidW(sid, &text);
            *why += L"another account may write: " + std::wstring(text ? text : L"?") + L" mask " +
                    std::to_wstring(ace->Mask) + L"; ";
            LocalFree(text);
            ok = false;
        }
    }
    return ok;
}

// Wine keeps no access lists or owners of folders (what a folder reads back
// is made from its Unix mode), so the security the folders are made with is
// checked as it is built, and the owner check through the owner reader.
TEST_F(ServiceFunctions, FolderLetsOnlyAdministratorsWrite)
{
    PSECURITY_DESCRIPTOR descriptor = CJovEnvDlg::NewServiceFolderSecurity();
    ASSERT_NE(nullptr, descriptor);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    ASSERT_NE(nullptr, owner);
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) << "owned by Administrators";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the folder above";
    BOOL present = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present);
    std::wstring why;
    EXPECT_TRUE(OnlyAdministratorsWrite(acl, &why)) << why;
    // Full control for the system and administrators, read and run for
    // users, each for the folder, its subfolders and its files.
    const struct {
        WELL_KNOWN_SID_TYPE who;
        DWORD mask;
    } expected[] = {{WinLocalSystemSid, FILE_ALL_ACCESS},
                    {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                    {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
    ASSERT_EQ(3u, acl->AceCount);
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        EXPECT_EQ(OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, ace->Header.AceFlags);
        EXPECT_TRUE(IsWellKnownSid(&ace->SidStart, expected[i].who)) << i;
        EXPECT_EQ(expected[i].mask, ace->Mask) << i;
    }
    LocalFree(descriptor);
}

// A service folder (or the folder above it) that exists and belongs to
// anyone but Administrators or the system is not used: a standard user who
// made it first could put a program of their own where the service runs.
TEST_F(ServiceFunctions, FolderOfAnotherOwnerIsNotUsed)
{
    const struct {
        const char* what;
        bool exists;          // the service folder exists before (with a loose list)
        WELL_KNOWN_SID_TYPE owner;  // of the service folder
        WELL_KNOWN_SID_TYPE parent; // of the folder above
        bool readable;
        int result;
    } cases[] = {
        {"no service folder yet", false, WinBuiltinAdministratorsSid, WinBuiltinAdministratorsSid, true, 1},
        {"folder of administrators", true, WinBuiltinAdministratorsSid, WinBuiltinAdministratorsSid, true, 1},
        {"folder of the system", true, WinLocalSystemSid, WinLocalSystemSid, true, 1},
        {"folder of the users", true, WinBuiltinUsersSid, WinBuiltinAdministratorsSid, true, -3},
        {"folder of everyone", true, WinWorldSid, WinBuiltinAdministratorsSid, true, -3},
        {"owner that cannot be read", true, WinBuiltinAdministratorsSid, WinBuiltinAdministratorsSid, false, -3},
        {"folder above of the users", false, WinBuiltinAdministratorsSid, WinBuiltinUsersSid, true, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveService();
        RemoveDirectoryW(ServiceFolder().c_str());
        if (c.exists) {
            PSECURITY_DESCRIPTOR loose = nullptr;
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:P(A;OICI;FA;;;WD)(A;OICI;FA;;;BU)", SDDL_REVISION_1, &loose, nullptr));
            SECURITY_ATTRIBUTES attributes = {sizeof attributes, loose, FALSE};
            ASSERT_TRUE(CreateDirectoryW(ServiceFolder().c_str(), &attributes));
            LocalFree(loose);
        }
        g_serviceFolderOwner = c.owner;
        g_parentFolderOwner = c.parent;
        g_ownerReadable = c.readable;
        EXPECT_EQ(c.result, dialog.SetSRP(1));
        if (c.result == 1) {
            EXPECT_TRUE(WaitForServiceState(SERVICE_RUNNING));
            EXPECT_TRUE(CTestFile::Exists(ServiceCopy()));
        } else {
            Sleep(500);
            EXPECT_EQ(-1, ServiceState()) << "a service was started";
            EXPECT_FALSE(CTestFile::Exists(ServiceCopy())) << "the program was copied";
        }
    }
    g_serviceFolderOwner = g_parentFolderOwner = WinBuiltinAdministratorsSid;
    g_ownerReadable = true;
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
