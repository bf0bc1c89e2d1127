// The document-properties back end with real printers of the simulated
// driver and the simulated driver's real settings dialog (a window that a
// helper thread answers), through the system's own OpenPrinterW and
// SetPrinterW unless a case refuses one of them. The whole road runs in the
// second driver's ordering program (the probe at its DepExe path).
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DocumentProperties.h"
#include "GuardPage.h"
#include "RegTestHelpers.h"
#include "TestFile.h"
#include "SimFixture.h"
#include "SimInstall.h"

using namespace RegTest;

namespace {

// The answering thread finds the dialog by this exact title, so it has to match what the simulated
// driver shows.
const wchar_t kDialogTitle[] = L"JOV Sim Document Settings";
const int kCopiesField = 101;
// Looked for at the start of the driver's private bytes. Only the 8 letters are compared, not the
// terminator.
const char kSignature[] = "JOVSIMDM";

std::wstring JournalPath() { return CTestFile::TempFolder() + L"test_docprops_journal.txt"; }

// Reads the whole journal in binary mode, so line ends stay as written. A missing file gives the
// empty string, which tests take to mean that the driver was not asked.
std::string Journal()
{
    std::ifstream in(JournalPath().c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers the driver's dialog once it appears (in this process or another):
// types the copies and presses OK or Cancel.
class DialogAnswerer {
public:
    // Create it before the call that shows the dialog, because that call blocks until the dialog
    // is answered. The thread starts in the body, when the members it uses are already
    // initialized.
    DialogAnswerer(bool ok, int copies) : m_ok(ok), m_copies(copies), m_seen(false), m_owned(false)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~DialogAnswerer() { Join(); }
    // Call it before reading Seen or Owned, so that the thread has finished with them. It may be
    // called again: the destructor joins too, which covers a test that leaves early, as destroying
    // a joinable std::thread ends the program.
    void Join()
    {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Seen() const { return m_seen; }
    bool Owned() const { return m_owned; }

private:
    void Run()
    {
        // Up to 400 looks, 50 ms apart, so about 20 seconds. If no dialog appears the thread ends
        // with Seen still false, and the test fails instead of hanging here.
        for (int waited = 0; waited < 20000; waited += 50) {
            HWND dialog = FindWindowW(L"#32770", kDialogTitle);
            // A dialog can be found before it is shown, while it is still filling its fields; a
            // number typed then could be overwritten.
            if (dialog && IsWindowVisible(dialog)) {
                m_seen = true;
                // Read before the answer is given, since the window goes away afterwards.
                m_owned = GetWindow(dialog, GW_OWNER) != nullptr;
                SetDlgItemInt(dialog, kCopiesField, static_cast<UINT>(m_copies), FALSE);
                // Setting the number returns once the field has it, so the button comes second.
                // The button is posted rather than sent, so this thread does not wait while the
                // dialog closes.
                PostMessageW(dialog, WM_COMMAND, m_ok ? IDOK : IDCANCEL, 0);
                return;
            }
            Sleep(50);
        }
    }
    bool m_ok;
    int m_copies;
    std::atomic<bool> m_seen;
    std::atomic<bool> m_owned;
    std::thread m_thread;
};

// The device mode stored at a level (2: the printer's, 8: global default,
// 9: the user's); copies -1 when there is none.
struct StoredMode {
    int copies = -1;
    bool signed_ = false;
};
// Reads through the system's own functions, past the test's replacements. A printer that cannot be
// opened, or a level without a device mode, leaves copies at -1 and signed_ false.
StoredMode ReadStored(const wchar_t* printer, DWORD level)
{
    StoredMode result;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer), &handle, nullptr)) return result;
    DWORD needed = 0;
    // Asks only for the size: this call is expected to fail and to set needed. If needed stays 0
    // there is nothing to read.
    GetPrinterW(handle, level, nullptr, 0, &needed);
    if (needed) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(handle, level, buffer.data(), needed, &needed)) {
            // Level 9 has the same layout as level 8, a single device mode pointer, so one cast
            // serves both. The pointer leads into buffer, which must outlive its use.
            DEVMODEW* mode = level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode
                                        : reinterpret_cast<PRINTER_INFO_8W*>(buffer.data())->pDevMode;
            if (mode) {
                result.copies = mode->dmCopies;
                // Private bytes follow the public part, at dmSize. With dmSize 220 the comparison
                // covers bytes 220 to 227, and the size check before it makes sure that many
                // exist.
                result.signed_ = mode->dmDriverExtra >= 8 &&
                                 memcmp(reinterpret_cast<BYTE*>(mode) + mode->dmSize, kSignature, 8) == 0;
            }
        }
    }
    ClosePrinter(handle);
    return result;
}

// What a case refuses of the spooler, and which store levels were asked.
bool g_refuseAdminister = false;
// Levels at which the replaced SetPrinter fails. Each case sets them before it shows the dialog.
std::vector<DWORD> g_refusedLevels;
std::vector<DWORD> g_askedLevels;

// Refuses only requests that include the administer right, PRINTER_ALL_ACCESS among them. An open
// without defaults or with lesser rights goes to the spooler, so the code under test can still
// fall back to those.
BOOL WINAPI TestOpenPrinter(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults)
{
    if (g_refuseAdminister && defaults && (defaults->DesiredAccess & PRINTER_ACCESS_ADMINISTER)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return OpenPrinterW(name, printer, defaults);
}

BOOL WINAPI TestSetPrinter(HANDLE printer, DWORD level, LPBYTE info, DWORD command)
{
    // Recorded before the refusal, so the list shows attempts, not successes: with level 2 refused
    // and 8 accepted it is {2, 8}.
    g_askedLevels.push_back(level);
    for (DWORD refused : g_refusedLevels)
        if (refused == level) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    return SetPrinterW(printer, level, info, command);
}

// Holds the driver library and the created printers for the whole suite, while the replaced
// services, refusals and journal start anew for each test.
class DocumentProperties : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetEnvironmentVariableW(L"JOVSIM_DOCPROPS_JOURNAL", JournalPath().c_str());
        s_library = LoadLibraryW(CSimFixture::BinFile(L"jovsim_docprops.dll").c_str());
    }
    static void TearDownTestSuite()
    {
        SetDocumentPropertiesServices(nullptr);
        // Printers are removed together at the end of the suite, so those of failed tests go as
        // well.
        for (const std::wstring& p : s_printers) DeleteTestPrinter(p.c_str());
        DeleteFileW(JournalPath().c_str());
    }
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so nothing below it needs the
        // driver check again.
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        ASSERT_NE(nullptr, s_library);
        // Starts with null members; GetPrinter stays null here and is replaced only in the test
        // that needs a broken device mode.
        DocumentPropertiesServices services = {};
        services.OpenPrinter = &TestOpenPrinter;
        services.SetPrinter = &TestSetPrinter;
        services.DocumentProperties = reinterpret_cast<decltype(services.DocumentProperties)>(
            reinterpret_cast<void*>(GetProcAddress(s_library, "SimDocumentProperties")));
        ASSERT_NE(nullptr, services.DocumentProperties);
        SetDocumentPropertiesServices(&services);
        g_refuseAdminister = false;
        g_refusedLevels.clear();
        g_askedLevels.clear();
        // Tests search the journal for a line, so one left by an earlier test would be taken for
        // their own.
        DeleteFileW(JournalPath().c_str());
    }
    // A new printer of its own for each case: the user's default of one
    // case must not show through in the next.
    static std::wstring NewPrinter(const wchar_t* driver = JovSim::kDriverName)
    {
        // The list grows with each call, so the numbers do not repeat within a run: the first
        // printer ends in 1, the next in 2.
        std::wstring name = L"JOV DocProps Test " + std::to_wstring(s_printers.size() + 1);
        EXPECT_TRUE(AddTestPrinter(name.c_str(), driver));
        // Noted even if adding it failed, because the check above does not stop the function.
        s_printers.push_back(name);
        return name;
    }
    static HMODULE s_library;
    static std::vector<std::wstring> s_printers;
};
HMODULE DocumentProperties::s_library = nullptr;
std::vector<std::wstring> DocumentProperties::s_printers;

// Checks the order of the stores: level 2 with administrator rights, then 8, then 9, ending at the
// first that succeeds. In the second case the open is granted, level 2 is refused and 8 accepts,
// so the result is 1 and the asked levels are {2, 8}. Without the rights, level 2 is not asked at
// all.
TEST_F(DocumentProperties, ConfirmedChoiceIsStoredAtTheFirstLevelThatTakesIt)
{
    struct Case {
        const char* what;
        bool refuseAdminister;
        std::vector<DWORD> refused;
        int result;
        std::vector<DWORD> asked;
        DWORD storedLevel; // 0: nothing stored
    } cases[] = {
        {"administrator: the printer's own device mode", false, {}, 1, {2}, 2},
        {"administrator, level 2 refused", false, {2}, 1, {2, 8}, 8},
        {"no administrator rights: global default", true, {}, 1, {8}, 8},
        {"global default refused: the user's default", true, {8}, 1, {8, 9}, 9},
        {"every store refused", true, {8, 9}, 0, {8, 9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring printer = NewPrinter();
        g_refuseAdminister = c.refuseAdminister;
        g_refusedLevels = c.refused;
        // The list would otherwise still hold the levels of the case before.
        g_askedLevels.clear();
        DialogAnswerer answer(true, 3);
        EXPECT_EQ(c.result, ShowDocumentPropertiesNT(nullptr, printer.c_str()));
        answer.Join();
        EXPECT_TRUE(answer.Seen());
        EXPECT_FALSE(answer.Owned()) << "the dialog is modal to no window";
        EXPECT_EQ(c.asked, g_askedLevels);
        // In the last case every store fails, so there is no level to read back.
        if (c.storedLevel) {
            StoredMode stored = ReadStored(printer.c_str(), c.storedLevel);
            // The 3 typed by the answering thread has gone through the dialog and the store and
            // back.
            EXPECT_EQ(3, stored.copies);
            EXPECT_TRUE(stored.signed_) << "the driver's private bytes are kept";
        }
    }
    // Looked up once after the loop, in a journal that collected the cases, so one matching line
    // is enough.
    EXPECT_NE(std::string::npos, Journal().find("mode=14 owner=0 input=1 answer=1\n")) << Journal();
}

TEST_F(DocumentProperties, CancelStoresNothing)
{
    const std::wstring printer = NewPrinter();
    const StoredMode before = ReadStored(printer.c_str(), 2);
    // Types a number although the dialog is cancelled, so that a store made in spite of Cancel
    // could show in the copies.
    DialogAnswerer answer(false, 5);
    EXPECT_EQ(0, ShowDocumentPropertiesNT(nullptr, printer.c_str()));
    answer.Join();
    EXPECT_TRUE(answer.Seen());
    // Not even an attempt is made: a refused store would have been listed too.
    EXPECT_TRUE(g_askedLevels.empty());
    EXPECT_EQ(before.copies, ReadStored(printer.c_str(), 2).copies);
    EXPECT_NE(std::string::npos, Journal().find("mode=14 owner=0 input=1 answer=2\n")) << Journal();
}

// The version is passed in, so each platform's road can be tested on one system. The two roads
// differ in the mode and input recorded by the driver; the other two platforms return 0 without
// calling it.
TEST_F(DocumentProperties, ThePlatformChoosesTheRoad)
{
    struct Case {
        const char* what;
        DWORD platform, major, minor;
        int result;
        const char* journal; // the dialog call, or null when none is shown
    } cases[] = {
        {"Windows 98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1, "mode=5 owner=0 input=0 answer=1\n"},
        {"Windows XP", VER_PLATFORM_WIN32_NT, 5, 1, 1, "mode=14 owner=0 input=1 answer=1\n"},
        {"Windows NT 4", VER_PLATFORM_WIN32_NT, 4, 0, 0, nullptr},
        {"Win32s", VER_PLATFORM_WIN32s, 3, 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring printer = NewPrinter();
        // Two cases expect the same kind of line and two expect none, so each must start with no
        // journal.
        DeleteFileW(JournalPath().c_str());
        OSVERSIONINFOW version = {};
        version.dwOSVersionInfoSize = sizeof version;
        version.dwPlatformId = c.platform;
        version.dwMajorVersion = c.major;
        version.dwMinorVersion = c.minor;
        // An answering thread is started only where a dialog is due; otherwise its join would wait
        // the full 20 seconds.
        if (c.journal) {
            DialogAnswerer answer(true, 2);
            EXPECT_EQ(c.result, ShowDocumentPropertiesOnPlatform(version, printer.c_str()));
            answer.Join();
            EXPECT_NE(std::string::npos, Journal().find(c.journal)) << Journal();
        } else {
            EXPECT_EQ(c.result, ShowDocumentPropertiesOnPlatform(version, printer.c_str()));
            EXPECT_EQ("", Journal()) << "nothing is asked of the driver";
        }
    }
}

// A device mode whose sizes claim more than the bytes there: it ends flush
// against an inaccessible page, which a copy of what it claims would reach.
const CGuardPage* g_brokenMode = nullptr;

// Lets the spooler fill the buffer, then swaps only the device mode pointer of a successful level
// 2 call. The size query fails as usual and passes through, so the caller still allocates the real
// size.
BOOL WINAPI BrokenModeGetPrinter(HANDLE printer, DWORD level, LPBYTE info, DWORD size, LPDWORD needed)
{
    const BOOL got = GetPrinterW(printer, level, info, size, needed);
    if (got && level == 2 && info && g_brokenMode)
        reinterpret_cast<PRINTER_INFO_2W*>(info)->pDevMode =
            reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(g_brokenMode->Data()));
    return got;
}

// The printer's stored device mode is used only when it lies inside the
// information the spooler gave; one that does not is passed over, and the
// dialog starts from the driver's default, as for a printer without one.
TEST_F(DocumentProperties, StoredModeOutsideThePrinterInformationIsNotRead)
{
    const std::wstring printer = NewPrinter();
    DEVMODEW claimed = {};
    claimed.dmSize = sizeof(DEVMODEW);
    // With a dmSize of 220 the mode claims 220 + 16384 = 16604 bytes, of which only the first 220
    // exist.
    claimed.dmDriverExtra = 0x4000; // bytes that are not there
    claimed.dmCopies = 9;
    CGuardPage guarded(&claimed, sizeof claimed);
    ASSERT_NE(nullptr, guarded.Data());
    g_brokenMode = &guarded;
    // Replaces the set installed by SetUp, which has no GetPrinter. The next test's SetUp installs
    // its own set again.
    DocumentPropertiesServices services = {};
    services.OpenPrinter = &TestOpenPrinter;
    services.SetPrinter = &TestSetPrinter;
    services.GetPrinter = &BrokenModeGetPrinter;
    services.DocumentProperties = reinterpret_cast<decltype(services.DocumentProperties)>(
        reinterpret_cast<void*>(GetProcAddress(s_library, "SimDocumentProperties")));
    SetDocumentPropertiesServices(&services);
    {
        DialogAnswerer answer(true, 3);
        EXPECT_EQ(1, ShowDocumentPropertiesNT(nullptr, printer.c_str()));
        answer.Join();
        EXPECT_TRUE(answer.Seen());
    }
    // Cleared before the guarded memory goes out of scope, so the global does not point to a
    // destroyed object.
    g_brokenMode = nullptr;
    const StoredMode stored = ReadStored(printer.c_str(), 2);
    EXPECT_EQ(3, stored.copies);
    // The broken mode had no private bytes behind it, so a signature can only come from the
    // driver's default.
    EXPECT_TRUE(stored.signed_) << "the driver's default, with its private bytes, was the dialog's start";
}

// No answering thread runs here: each call must return 0 without showing a dialog, and the empty
// journal confirms that the driver was not reached.
TEST_F(DocumentProperties, NoDialogForAPrinterThatIsNotThere)
{
    EXPECT_EQ(0, ShowDocumentPropertiesNT(nullptr, L"JOV DocProps No Such Printer"));
    EXPECT_EQ(0, ShowDocumentProperties9x(nullptr, L"JOV DocProps No Such Printer"));
    EXPECT_EQ(0, CallDocumentProperties(L""));
    // This test program is not the driver's ordering program.
    EXPECT_EQ(0, CallDocumentProperties(JovSim::kPrinterName));
    EXPECT_EQ("", Journal());
}

// The dialog opens in another process, where the replaced services of this one do not apply. The
// answering thread still finds it, since it searches windows by class and title, not by process.
TEST_F(DocumentProperties, TheDriversOrderingProgramRunsTheWholeRoad)
{
    const std::wstring printer = NewPrinter(JovSim::kDriverName2);
    const std::wstring probe = std::wstring(JovSim::kInstallFolder2) + L"\\JOVORDER2.EXE";
    // Built before the probe is copied over the same path, and as a local object it lasts until
    // the test ends.
    const CFileAside installed(probe);
    ASSERT_TRUE(CopyFileW(CSimFixture::BinFile(L"test_trayreg_probe.exe").c_str(), probe.c_str(), FALSE));
    // Both arguments are quoted because the printer name contains spaces and the path may.
    const std::wstring arguments =
        L"docprops \"" + printer + L"\" \"" + CSimFixture::BinFile(L"jovsim_docprops.dll") + L"\"";
    {
        DialogAnswerer answer(true, 4);
        // The probe's exit code tells the outcomes apart: 11 after OK here, 10 after Cancel below.
        EXPECT_EQ(11u, RunAndWait(probe, arguments));
        answer.Join();
        EXPECT_TRUE(answer.Seen());
        EXPECT_FALSE(answer.Owned());
    }
    EXPECT_EQ(4, ReadStored(printer.c_str(), 2).copies);
    {
        // Uses 6 on the same printer, so the check after it can tell the kept 4 from a wrongly
        // stored value.
        DialogAnswerer answer(false, 6);
        EXPECT_EQ(10u, RunAndWait(probe, arguments));
        answer.Join();
    }
    EXPECT_EQ(4, ReadStored(printer.c_str(), 2).copies) << "a cancelled dialog stores nothing";
}

} // namespace
