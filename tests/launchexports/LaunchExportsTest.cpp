// The launching exports of the installed engine library, loaded by path as a
// driver's program loads it: the status window and its offer of the
// tray-icon entry dialog to the host program, the entry dialog itself, the
// document-properties and tray-registration guards, and the pop-up doors
// with missing arguments.
#include "DialogScript.h"
#include "EngineLibrary.h"
#include "RegTestHelpers.h"
#include "TestFile.h"
#include "SimFixture.h"
#include "SimInstall.h"
#include "StatusViewIds.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

using namespace RegTest;

namespace {

// Printer that the suite adds to the spooler itself. Its name is also part of the mutex names, the
// autostart value, the tray window lookup and the "/P18" field of the command file (18
// characters), so the tests derive those from this constant.
const wchar_t kPrinter[] = L"JOV Launch Printer";
// Compared exactly with the status window's message item; it must stay the text shown for the
// printer state that SetUp writes.
const wchar_t kPaperOutText[] = L"The printer is out of paper.";
const wchar_t kDefaultMapName[] = L"JovV5MapFile_Ink_02";

// The exports are looked up by name, which checks no signature: parameter list and __cdecl here
// must match the engine's export exactly, since a mismatch still compiles and fails only when the
// call is made.
typedef int(__cdecl* StartViewProc)(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                    const wchar_t*, const wchar_t*, const void*, int);
typedef int(__cdecl* EntryIconDlgProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);
typedef int(__cdecl* DocumentPropertiesProc)(const wchar_t*);
typedef int(__cdecl* IconInstallProc)(const wchar_t*, const wchar_t*, const wchar_t*);
typedef int(__cdecl* NuviraPopUpProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                      const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);
typedef int(__cdecl* PackagePopUpProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                       const wchar_t*, const wchar_t*);
typedef int(__cdecl* NuviSameDrvsProc)(const wchar_t*, const wchar_t*, const wchar_t*);
typedef int(__cdecl* PrinterInfoProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);
typedef int(__cdecl* StartPreferenceProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                          const wchar_t*, const wchar_t*);
typedef int(__cdecl* SetDefaultsProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                      const wchar_t*);

// Only joins the texts and does not look at the disk, so it also serves for a file that a test is
// about to create, such as the engine copy of the reload test.
std::wstring InstalledFile(const wchar_t* name) { return std::wstring(JovSim::kInstallFolder) + L"\\" + name; }

// The installed engine of the first driver.
struct Engine : CEngineLibrary {
    // Runs when gtest constructs the fixture, before SetUp. A failed load therefore shows only as
    // a null Module(), which SetUp checks.
    Engine() : CEngineLibrary(InstalledFile(JovSim::kPrnDll)) {}
};

// A file that is missing or cannot be opened gives an empty text, not an error; HostRecord relies
// on this while the host has not written yet. Binary mode leaves line ends as they are, so a
// search for "END\n" sees the real bytes.
std::string ReadText(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the former content. The stream closes on return, so the text is on disk before the
// caller starts anything that reads it.
void WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Utf8(const std::wstring& text)
{
    // WideCharToMultiByte fails for a length of 0, so an empty text is answered here.
    if (text.empty()) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string out(bytes, '\0');
    // Second pass into a buffer of the size the first one returned. The length is passed
    // explicitly, so no terminator is converted or counted.
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

// A named mutex that another caller (or another process) holds.
class HeldMutex {
public:
    // An empty name holds nothing.
    explicit HeldMutex(const std::wstring& name)
        : m_handle(name.empty() ? nullptr : CreateMutexW(nullptr, FALSE, name.c_str()))
    {
    }
    // Release may have run already; it leaves a null handle, so the second call does nothing.
    ~HeldMutex() { Release(); }
    void Release()
    {
        if (m_handle) CloseHandle(m_handle);
        m_handle = nullptr;
    }
    // Tells that a handle is open, not that this object created the mutex: CreateMutexW also
    // succeeds when the name already exists.
    bool IsHeld() const { return m_handle != nullptr; }

private:
    // The mutex is created without being owned. What the engine is made to notice is that the name
    // exists, and the name lasts until the last handle to it closes.
    HANDLE m_handle;
};

// The handle is closed at once because it would itself keep the mutex alive. A failure to open
// counts as "does not exist".
bool MutexExists(const wchar_t* name)
{
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (h) CloseHandle(h);
    return h != nullptr;
}

// Fixture for calling the exports against one spooler printer. The printer lives for the whole
// suite, while the registry entry, autostart value, printer file and host record are set up again
// for each test. Settings kept with the printer outlast a test and so have to be put back in
// TearDown.
class LaunchExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AddTestPrinter(kPrinter, JovSim::kDriverName); }
    static void TearDownTestSuite()
    {
        // A tray program still running for the printer is closed before the printer is deleted.
        CloseTray(kPrinter, kDefaultMapName);
        DeleteTestPrinter(kPrinter);
        ClearEntries();
    }

    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        ASSERT_NE(nullptr, engine.Module()) << GetLastError();
        // Removes what an interrupted earlier run may have left; an old autostart value alone
        // would change whether the entry dialog is offered.
        ClearEntries();
        DeleteRunValue(kPrinter);
        // The process id keeps two runs of the program apart. Tests within one run share these
        // names, which is why the record is deleted below.
        const std::wstring base = CTestFile::TempFolder() + L"jovlaunch_" + std::to_wstring(GetCurrentProcessId());
        m_printerFile = base + L"_printer.txt";
        m_record = base + L"_run.txt";
        SetPrinterState("status = 0\nerror = 6\n");
        // Programs started by the engine inherit this process's environment, so both variables
        // have to be set before an export is called.
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, m_printerFile.c_str());
        // HostRecord stops at the first END it finds, so a record left by the test before would be
        // taken for this one's.
        DeleteFileW(m_record.c_str());
        SetEnvironmentVariableW(L"JOVSIM_RUN_RECORD", m_record.c_str());
        // The printer's entry with its defaults, as the tray program makes it.
        auto setDefaults = engine.Proc<SetDefaultsProc>("PrSetRegDefaultValue");
        ASSERT_NE(nullptr, setDefaults);
        // This call makes the registry entry that EntryOf looks up next; the two cannot change
        // places.
        ASSERT_EQ(0, setDefaults(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L""));
        m_entry = EntryOf(kPrinter);
        ASSERT_FALSE(m_entry.empty());
        // 0 leaves monitoring on; with 1 PrStartView refuses and shows no window.
        SetJovSetting(0);
    }
    void TearDown() override
    {
        // The tray program goes first, while the printer file it was started with still exists.
        CloseTray(kPrinter, kDefaultMapName);
        DeleteAutostart(kPrinter);
        // The value is stored with the printer, which the next test uses again, so a test that set
        // 1 must not leave it behind.
        SetJovSetting(0);
        SetEnvironmentVariableW(L"JOVSIM_RUN_RECORD", nullptr);
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, nullptr);
        DeleteFileW(m_record.c_str());
        DeleteFileW(m_printerFile.c_str());
    }

    // Writes the simulated printer's whole description anew. The given state lands inside the
    // [state] section, between "reads" and the ink lines, so it must consist of complete lines,
    // each with its line end, as in "status = 0\nerror = 6\n".
    void SetPrinterState(const std::string& state)
    {
        WriteText(m_printerFile, "[printer]\nname = " + Utf8(kPrinter) +
                                     "\nport = FILE:\n"
                                     "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
                                     "channel = 0x10000005 0x0007\nchannel = 0x10010003 0x0003\n"
                                     "[state]\nreads = forever\n" +
                                     state +
                                     "ink = 0x0F 0x0C 85\nink = lightmagenta 75\nink = lightcyan 60\n"
                                     "ink = 0x0A 0x08 55\nink = black 80\nink = cyan 65\nink = magenta 70\n"
                                     "ink = yellow 90\n");
    }
    void SetJovSetting(DWORD value)
    {
        HANDLE printer = nullptr;
        // Writing printer data needs more than the default access, so the account running the
        // tests must be allowed to administer the printer.
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        // A fatal assertion in a helper leaves only the helper; the test that called it goes on,
        // marked as failed.
        ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kPrinter), &printer, &access));
        // EXPECT rather than ASSERT, so that a failure still reaches ClosePrinter.
        EXPECT_EQ(ERROR_SUCCESS, SetPrinterDataW(printer, const_cast<wchar_t*>(L"JOVSetting"), REG_DWORD,
                                                 reinterpret_cast<BYTE*>(&value), sizeof value));
        ClosePrinter(printer);
    }
    void SetTrayIconEnable(DWORD value)
    {
        // m_entry is a path below HKEY_CURRENT_USER and is empty until SetUp has run
        // PrSetRegDefaultValue.
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, m_entry.c_str(), L"TrayIconEnable", REG_DWORD,
                                                 &value, sizeof value));
    }
    // Must be the very name the entry dialog uses for its own mutex: holding it makes the engine
    // believe a dialog is open, and its absence shows that the dialog has let go.
    static std::wstring EntryMutexName() { return std::wstring(L"ENTRY_ICON_DLG_MUOBJNAME_") + kPrinter; }

    // PrStartView for the test printer in the detailed form; the script
    // drives the status window while it runs.
    int StartView(CDialogScript& script, const wchar_t* printer = kPrinter, const wchar_t* resource = nullptr)
    {
        auto startView = engine.Proc<StartViewProc>("PrStartView");
        EXPECT_NE(nullptr, startView);
        // -1000 lies outside the results the tests expect (0 and 1), so a missing export cannot
        // pass for an answer.
        if (!startView) return -1000;
        const std::wstring res = resource ? resource : InstalledFile(JovSim::kResDll).c_str();
        // Armed before the call, because PrStartView returns only after its window has closed.
        script.Arm();
        return startView(2, printer, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                         CSimFixture::ProfilePath(1).c_str(), res.c_str(), nullptr, 0);
    }
    // The host program's record once it has one (the host ran), or after a
    // short wait when none is expected.
    std::string HostRecord(bool expected)
    {
        // When no record is expected the whole 1.5 s pass, since absence can only be shown by
        // waiting; an unexpected record still ends the wait early and is returned.
        const DWORD limit = expected ? 15000 : 1500;
        const DWORD start = GetTickCount();
        std::string text;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 gives 0x200, or 512 ms.
        while (GetTickCount() - start < limit) {
            text = ReadText(m_record);
            // END is the record's last line. A text without it is still being written and is read
            // again; at the time limit whatever is there is returned.
            if (text.find("END\n") != std::string::npos) break;
            Sleep(50);
        }
        return text;
    }

    // gtest makes a new fixture object for each test, so each test has its own engine object,
    // which lives until after TearDown.
    Engine engine;
    std::wstring m_entry;
    std::wstring m_printerFile;
    std::wstring m_record;
};

// Checks that PrStartView blocks for the life of its window: the script waits for the printer's
// first reply, notes the texts and clicks OK, and only then does the call return 0.
TEST_F(LaunchExports, StartViewRunsTheStatusWindowUntilItCloses)
{
    // With tray icons disabled the entry dialog is not offered, so no host program is started
    // beside the window.
    SetTrayIconEnable(0);
    std::wstring caption, message;
    CDialogScript script(20000);
    script.Then([&](HWND dialog) {
        // The first reply arrives within a poll period.
        for (int i = 0; i < 100 && CDialogScript::ItemText(dialog, IDC_MSG_MESSAGE) != kPaperOutText; ++i) {
            MSG msg;
            // The step keeps the window's thread busy, so it has to dispatch the messages itself;
            // without this the window could not take in the reply and its text would never change.
            // The loop gives up after 100 rounds of 100 ms, about 10 s.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(100);
        }
        // Both texts are read before the click, because the window is gone once the call returns.
        caption = CDialogScript::WindowText(dialog);
        message = CDialogScript::ItemText(dialog, IDC_MSG_MESSAGE);
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(0, StartView(script));
    // A result of 0 alone would not show that a window appeared; the step count does.
    EXPECT_EQ(1u, script.StepsRun());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_NE(std::wstring::npos, caption.find(kPrinter)) << Utf8(caption);
    EXPECT_EQ(kPaperOutText, message);
    EXPECT_EQ(nullptr, CDialogScript::FindDialog()) << "the window is gone";
}

// A host that opens the status window, frees the engine, loads it again and
// opens the window once more: the meters of each window belong to the
// engine loaded then, and no gauge class is left registered under the
// resource library once a window is gone. The engine is a copy of its own
// here, so that freeing it unloads it.
TEST_F(LaunchExports, StartViewTwiceWithTheEngineLoadedAgainBetween)
{
    SetTrayIconEnable(0);
    const std::wstring copy = InstalledFile(L"jovmon_reload.dll");
    // The fixture already holds the original library, and loading the same path again would only
    // raise its reference count. A copy under another name is a module of its own that can really
    // be unloaded.
    ASSERT_TRUE(CopyFileW(InstalledFile(JovSim::kPrnDll).c_str(), copy.c_str(), FALSE)) << GetLastError();
    // The resource library stays at one address across both windows.
    const std::wstring resource = InstalledFile(JovSim::kResDll);
    // This reference keeps the resource library loaded, and its handle valid for the class
    // queries, after the engine has let go of it.
    HMODULE res = LoadLibraryW(resource.c_str());
    ASSERT_NE(nullptr, res);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        HMODULE meterOwner = nullptr;
        HMODULE loaded = nullptr;
        {
            // The inner scope ends this object's hold on the engine before the checks below, which
            // need the library to be unloaded.
            CEngineLibrary reloaded(copy);
            ASSERT_NE(nullptr, reloaded.Module());
            loaded = reloaded.Module();
            auto startView = reloaded.Proc<StartViewProc>("PrStartView");
            ASSERT_NE(nullptr, startView);
            CDialogScript script(20000);
            script.Then([&](HWND dialog) {
                HWND meter = GetDlgItem(dialog, 390);
                ASSERT_NE(nullptr, meter);
                // Reads the procedure of the window class, not of this one window, since the
                // question is which module registered the class.
                const LONG_PTR proc = GetClassLongPtrW(meter, GCLP_WNDPROC);
                // Finds the module whose code contains the address. The flag for an unchanged
                // reference count matters: an extra reference would keep the engine loaded and
                // make the unload check fail.
                GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(proc), &meterOwner);
                CDialogScript::Click(dialog, IDOK);
            });
            script.Arm();
            EXPECT_EQ(0, startView(2, kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                                   CSimFixture::ProfilePath(1).c_str(), resource.c_str(), nullptr, 0));
            EXPECT_EQ(1u, script.StepsRun());
        }
        // Only the two handle values are compared, as the module itself may be unloaded by now. A
        // class left from round 1 would show here as another owner in round 2.
        EXPECT_EQ(loaded, meterOwner) << "the meters run the code of the engine loaded now";
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        // The classes are registered under the resource library, which stays loaded, so they would
        // not vanish with the engine: a class left behind would keep pointing at code that is
        // gone.
        EXPECT_FALSE(GetClassInfoExW(res, L"QDInkMeterLIB", &wc)) << "the meter class is left registered";
        EXPECT_FALSE(GetClassInfoExW(res, L"QDTrackBarLIB", &wc)) << "the track-bar class is left registered";
        // The engine's own threads may hold it a little longer.
        for (int i = 0; i < 100 && GetModuleHandleW(copy.c_str()); ++i) Sleep(50);
        // Fatal, because round 2 proves something only if the engine is loaded afresh. The wait
        // before it lasts up to 100 times 50 ms, 5 s.
        ASSERT_EQ(nullptr, GetModuleHandleW(copy.c_str())) << "the engine was not unloaded";
    }
    FreeLibrary(res);
    DeleteFileW(copy.c_str());
}

TEST_F(LaunchExports, StartViewRefusesWithoutShowingAWindow)
{
    // Each refusal returns 1 at once; nothing is shown, written or started.
    struct Case {
        const char* what;
        const wchar_t* printer;
        // Null stands for the installed resource library, which StartView fills in.
        const wchar_t* resource;
        DWORD jovSetting;
    } cases[] = {
        {"monitoring switched off (JOVSetting 1)", kPrinter, nullptr, 1},
        {"printer not in the spooler", L"JOV Launch No Such Printer", nullptr, 0},
        {"resource library missing", kPrinter, L"C:\\nowhere\\jovres.dll", 0},
        {"resource library without a full path", kPrinter, L"jovres.dll", 0},
        {"quote in the printer name", L"JOV Launch\" /X \"Printer", nullptr, 0},
        {"line break in the printer name", L"JOV Launch\n/TD Printer", nullptr, 0},
    };
    // The name cases matter because the printer name is written between quotes in a line-based
    // command file: a quote or line break in it would end the name early and turn the rest into
    // further switches.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetJovSetting(c.jovSetting);
        // Other programs may have command files in the folder too, so the number before and after
        // is compared instead of expecting none.
        const size_t filesBefore = TempCommandFiles().size();
        CDialogScript script(3000);
        bool shown = false;
        // Runs only if a window appears against expectation; it notes that and closes the window,
        // so that the call returns and the test can fail instead of hanging.
        script.Then([&](HWND dialog) {
            shown = true;
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(1, StartView(script, c.printer, c.resource));
        EXPECT_FALSE(shown);
        EXPECT_EQ(filesBefore, TempCommandFiles().size());
        // Waits the full 1.5 s in each of the six cases, about 9 s in all.
        EXPECT_EQ("", HostRecord(false));
    }
}

// Each case sets the three conditions that decide on the offer: TrayIconEnable, the autostart
// value and the entry dialog's mutex. Whether the host program left a record then tells if the
// offer was made; the status window opens either way.
TEST_F(LaunchExports, StartViewOffersTheEntryDialogThroughTheHostOnlyForANewTrayIcon)
{
    struct Case {
        const char* what;
        DWORD trayIconEnable;
        const wchar_t* runValue; // null: none
        bool entryDialogOpen;
        bool offered;
    } cases[] = {
        {"tray icons enabled, no autostart value", 1, nullptr, false, true},
        {"an empty autostart value counts as none", 1, L"", false, true},
        {"tray icons disabled", 0, nullptr, false, false},
        {"an autostart value exists", 1, L"\"C:\\x\\jovtray.exe\" /FU \"C:\\x\\f.tmp\"", false, false},
        {"an entry dialog is open", 1, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(m_record.c_str());
        SetTrayIconEnable(c.trayIconEnable);
        // Always removed first, so that a null runValue really means no value and the case before
        // has no influence.
        DeleteRunValue(kPrinter);
        if (c.runValue) SetRunValue(kPrinter, c.runValue);
        // Lives until the end of this round, so the mutex is held during the whole PrStartView
        // call and is gone for the next case.
        HeldMutex entryDialog(c.entryDialogOpen ? EntryMutexName() : std::wstring());
        ASSERT_EQ(c.entryDialogOpen, entryDialog.IsHeld());

        CDialogScript script(20000);
        std::string record;
        script.Then([&](HWND dialog) {
            // The host was started before the window showed.
            record = HostRecord(c.offered);
            CDialogScript::Click(dialog, IDOK);
        });
        EXPECT_EQ(0, StartView(script));
        EXPECT_EQ(1u, script.StepsRun());
        if (!c.offered) {
            EXPECT_EQ("", record);
            continue;
        }
        // The host program of the set-up data, quoted, with the command
        // file's full path.
        const std::string program = Utf8(InstalledFile(L"vormrun.exe"));
        // Compares "CMDLINE " (8 characters), the opening quote, the program and its closing
        // quote, hence size + 10. Case is ignored, as in Windows paths.
        ASSERT_EQ(0, _strnicmp(record.c_str(), ("CMDLINE \"" + program + "\" ").c_str(), program.size() + 10))
            << record;
        // Begins with the closing quote of the program, so it matches only where /FU directly
        // follows it.
        const std::string head = "\" /FU \"";
        const size_t pathStart = record.find(head);
        ASSERT_NE(std::string::npos, pathStart) << record;
        const size_t pathEnd = record.find('"', pathStart + head.size());
        ASSERT_NE(std::string::npos, pathEnd);
        const std::string path = record.substr(pathStart + head.size(), pathEnd - pathStart - head.size());
        EXPECT_TRUE(path.size() > 3 && path[1] == ':' && path[2] == '\\') << "a full path: " << path;
        // The number after /P is the length of the name: the expected line is FILE /P18 "JOV
        // Launch Printer". /TD has to come before it and END right after it.
        EXPECT_NE(std::string::npos,
                  record.find("\nFILE /TD\nFILE /P" + std::to_string(wcslen(kPrinter)) + " \"" + Utf8(kPrinter) +
                              "\"\nEND\n"))
            << record;
        EXPECT_FALSE(CTestFile::Exists(std::wstring(path.begin(), path.end()))) << "the host deleted the command file";
        DeleteRunValue(kPrinter);
    }
}

// Takes the entry dialog through its three outcomes: OK registers the tray program and starts it,
// Cancel switches the tray icon off, and a refusal returns -1 without a window. Each part sets the
// registry for itself, because the part before has changed it.
TEST_F(LaunchExports, EntryIconDialogAnswers)
{
    auto entryDlg = engine.Proc<EntryIconDlgProc>("PrEntryIconDlg");
    ASSERT_NE(nullptr, entryDlg);

    // OK: the former autostart value's command file goes, a new value names
    // a new kept command file, and the tray program runs for the printer.
    const std::wstring oldFile = CTestFile::TempFolder() + L"Z_Kjovlaunch_old.tmp";
    // The file must really exist, otherwise the later check that it was deleted would pass without
    // the engine doing anything.
    WriteText(oldFile, "old");
    SetRunValue(kPrinter, L"\"" + InstalledFile(JovSim::kTrayExe) + L"\" /FU \"" + oldFile + L"\" /EF \"HKCU\"");
    SetTrayIconEnable(1);
    {
        CDialogScript script;
        script.Then([](HWND dialog) { CDialogScript::Click(dialog, IDOK); });
        script.Arm();
        EXPECT_EQ(0, entryDlg(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
        EXPECT_EQ(1u, script.StepsRun());
    }
    EXPECT_FALSE(CTestFile::Exists(oldFile)) << "the old command file is deleted";
    std::wstring value;
    ASSERT_TRUE(GetRunValue(kPrinter, &value));
    EXPECT_NE(std::wstring::npos, value.find(L"/EF \"HKCU\"")) << Utf8(value);
    EXPECT_TRUE(CTestFile::Exists(CommandFileOf(value)));
    // A new file name is required, not merely the old file written again.
    EXPECT_NE(oldFile, CommandFileOf(value));
    EXPECT_NE(nullptr, WaitForTrayWindow(kPrinter, kDefaultMapName));
    EXPECT_EQ(1u, EntryDword(m_entry, L"TrayIconEnable"));
    // The call has returned, so its mutex must be gone too; one left open would make the refusal
    // checks below pass for the wrong reason.
    EXPECT_FALSE(MutexExists(EntryMutexName().c_str()));
    // The tray program is closed before the command file it was started with is deleted.
    CloseTray(kPrinter, kDefaultMapName);
    DeleteFileW(CommandFileOf(value).c_str());
    DeleteRunValue(kPrinter);

    // Cancel: the tray icon is switched off, nothing registered.
    {
        CDialogScript script;
        script.Then([](HWND dialog) { CDialogScript::Click(dialog, IDCANCEL); });
        script.Arm();
        EXPECT_EQ(0, entryDlg(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId));
        EXPECT_EQ(1u, script.StepsRun());
    }
    EXPECT_EQ(0u, EntryDword(m_entry, L"TrayIconEnable"));
    // Also shows that Cancel does not create the autostart value, which was deleted just above.
    EXPECT_FALSE(GetRunValue(kPrinter));

    // Not shown: another entry dialog of the printer, a missing name, a
    // name that cannot go into a command file.
    SetTrayIconEnable(1);
    struct Case {
        const char* what;
        const wchar_t* printer;
        const wchar_t* driver;
        bool holdMutex;
    } refused[] = {
        {"an entry dialog is open", kPrinter, JovSim::kDriverName, true},
        {"no driver", kPrinter, L"", false},
        {"null names", nullptr, nullptr, false},
        {"quote in the printer name", L"JOV \"Launch\" Printer", JovSim::kDriverName, false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        HeldMutex other(c.holdMutex ? EntryMutexName() : std::wstring());
        CDialogScript script(3000);
        bool shown = false;
        // Cancel would set TrayIconEnable to 0, so a dialog shown by mistake fails both of the
        // last checks and still lets the call return.
        script.Then([&](HWND dialog) {
            shown = true;
            CDialogScript::Click(dialog, IDCANCEL);
        });
        script.Arm();
        // -1 sets a refusal apart from the 0 that both OK and Cancel return.
        EXPECT_EQ(-1, entryDlg(c.printer, c.driver, JovSim::kPortName, JovSim::kModelId));
        EXPECT_FALSE(shown);
        EXPECT_EQ(1u, EntryDword(m_entry, L"TrayIconEnable"));
    }
}

TEST_F(LaunchExports, DocumentPropertiesRunsOncePerPrinterAtATime)
{
    auto properties = engine.Proc<DocumentPropertiesProc>("PrDocumentProperties");
    ASSERT_NE(nullptr, properties);
    // A call in progress holds the printer's named mutex: a second call for
    // that printer returns 0 at once, one for another printer runs.
    struct Case {
        const char* what;
        const wchar_t* printer;
        const wchar_t* running; // the printer part of the held mutex; null: none
        int expected;
    } cases[] = {
        {"no other call", kPrinter, nullptr, 1},
        {"a call for the printer runs", kPrinter, kPrinter, 0},
        {"a call for another printer runs", kPrinter, L"JOV Sim Printer", 1},
        {"connected printer, a call runs", L"\\\\server\\queue", L"//server/queue", 0},
        {"connected printer, no other call", L"\\\\server\\queue", nullptr, 1},
        {"null printer", nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The held name must match the engine's letter for letter. Backslashes separate namespaces
        // in names of kernel objects, so the engine's form of \\server\queue is //server/queue, as
        // the case table gives it.
        HeldMutex running(c.running ? std::wstring(L"JOV3 CallDocumentProperties /DP_") + c.running
                                    : std::wstring());
        // Starts at a value the export is not expected to return, so a result that was never
        // stored fails the comparison.
        std::atomic<int> result{-1000};
        const DWORD start = GetTickCount();
        // On another thread, as a second caller would be.
        std::thread([&] { result = properties(c.printer); }).join();
        EXPECT_EQ(c.expected, result.load());
        EXPECT_LT(GetTickCount() - start, 5000u);
    }
    // The mutex goes with the call.
    EXPECT_EQ(1, properties(kPrinter));
    EXPECT_FALSE(MutexExists((std::wstring(L"JOV3 CallDocumentProperties /DP_") + kPrinter).c_str()));
}

// Holds the registration mutex, lets a second thread call PrIconInstall, and checks that the call
// neither returns while the mutex exists nor lingers after it is gone. The driver name matches no
// installed driver, so nothing gets registered and the answer is 1.
TEST_F(LaunchExports, IconInstallWaitsWhileAnotherRegistrationRuns)
{
    auto install = engine.Proc<IconInstallProc>("PrIconInstall");
    ASSERT_NE(nullptr, install);
    const wchar_t kMutex[] = L"JOV3 StartCallingIcon /I";
    HeldMutex other(kMutex);
    ASSERT_TRUE(other.IsHeld());
    std::atomic<int> result{-1000};
    std::atomic<DWORD> finished{0};
    std::thread caller([&] {
        // The result is stored before the time, and both are atomic because the main thread reads
        // the result while the call may still be running.
        result = install(L"", L"KAVRI JOV No Such Driver", L"");
        finished = GetTickCount();
    });
    Sleep(600);
    // After 600 ms the starting value must still be there; any other value means that the call did
    // not wait.
    EXPECT_EQ(-1000, result.load()) << "it must wait while the other registration runs";
    // Taken before Release, so the later unsigned difference cannot go below zero and wrap to a
    // huge number.
    const DWORD released = GetTickCount();
    // Must come before the join: the caller waits for this mutex to go, and the join waits for the
    // caller.
    other.Release();
    caller.join();
    EXPECT_EQ(1, result.load());
    EXPECT_LT(finished.load() - released, 2000u);
    EXPECT_FALSE(MutexExists(kMutex)) << "its own mutex goes with the call";
}

// The pop-up doors answer 1 whatever their back end did (a fault in it
// included), so the engine's trace tells which calls ran their back end
// and which were refused at their arguments: the test build of the engine,
// which can switch its trace on, takes the calls.
TEST_F(LaunchExports, PopUpDoorsTakeMissingArguments)
{
    CEngineLibrary traced(CSimFixture::TestLibFile(L"jovmon_test.dll"));
    typedef int(__cdecl * SetTraceProc)(int, const wchar_t*);
    auto setTrace = traced.Proc<SetTraceProc>("JovTestSetTrace");
    auto nuvira = traced.Proc<NuviraPopUpProc>("PrNuviraPopUp");
    auto package = traced.Proc<PackagePopUpProc>("PrPackagePopUp");
    auto sameDrivers = traced.Proc<NuviSameDrvsProc>("PrNuviSameDrvs");
    auto release = traced.Proc<PrinterInfoProc>("PrReleaseRegistry");
    auto preference = traced.Proc<StartPreferenceProc>("PrStartPreference");
    // Checks all the exports at once, before the first of them is called through its pointer.
    ASSERT_TRUE(setTrace && nuvira && package && sameDrivers && release && preference);
    const std::wstring log = CTestFile::TempFolder() + CTestFile::UniqueName(L"jovlaunch_doors") + L".log";
    // (The engine's state, made at its first use, sets the trace from the
    // registry: made before the trace goes on.)
    release(kPrinter, L"", JovSim::kPortName, JovSim::kModelId);
    ASSERT_EQ(0, setTrace(1, log.c_str()));
    // What the trace says of one call: its result, the back end's start,
    // and whether the line that tells how far it went is there.
    auto run = [&](const char* what, const std::function<int()>& call, const wchar_t* start, const wchar_t* marker,
                   bool present, int result = 1) {
        SCOPED_TRACE(what);
        // Deleted before each call, so that the text read afterwards belongs to this call alone.
        DeleteFileW(log.c_str());
        EXPECT_EQ(result, call());
        const std::wstring text = CTestFile::ReadUtf16(log);
        // Without the start line a missing marker would prove nothing, as the back end might not
        // have run at all.
        EXPECT_NE(std::wstring::npos, text.find(start)) << "the back end was not called";
        // Works in both directions: the marker has to be there when present is true and must be
        // missing when it is false.
        EXPECT_EQ(present, text.find(marker) != std::wstring::npos)
            << (present ? "missing: " : "unexpected: ") << std::string(marker, marker + wcslen(marker)) << "\n"
            << std::string(text.begin(), text.end());
    };
    const wchar_t* const texts[] = {nullptr, L""};
    // Each door is tried with null pointers and with empty texts, which must be treated alike.
    for (const wchar_t* t : texts) {
        SCOPED_TRACE(t ? "empty texts" : "null texts");
        run("ink order, nothing given", [&] { return nuvira(t, t, t, t, t, t, t, t); }, L"CallInkOrder2() : start",
            L"IsMyTargetPrinter", false);
        // With the printer known it goes on to ask whether this program may
        // order for it (only the driver's ordering program may).
        run("ink order, no mode",
            [&] { return nuvira(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, t, t, t, t); },
            L"CallInkOrder2() : start", L"IsMyTargetPrinter() : start", true);
        run("package, nothing given", [&] { return package(t, t, t, t, t, t); }, L"CallPackagePopUp() : start",
            L"csPrinterName", false);
        run("package, no ink",
            [&] { return package(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, t, t); },
            L"CallPackagePopUp() : start", L"csPrinterName", false);
        run("same drivers, nothing given", [&] { return sameDrivers(t, t, t); },
            L"ExecuteInkOrderWithSameDrivers() : start", L"Myself Path", false);
        run("same drivers, no mode", [&] { return sameDrivers(JovSim::kDriverName, JovSim::kModelId, t); },
            L"ExecuteInkOrderWithSameDrivers() : start", L"Myself Path", false);
        // The marker ends in a minus sign, so any negative result matches it, whatever the number.
        run("release", [&] { return release(t, t, t, t); }, L"PrReleaseRegistry()",
            L"SetPrinterInformation : Result : -", true);
        run("preferences", [&] { return preference(t, t, t, t, t, t); }, L"PrStartPreference()", L"JovwatchSetting",
            false);
    }
    run("release, no driver", [&] { return release(kPrinter, L"", JovSim::kPortName, JovSim::kModelId); },
        L"PrReleaseRegistry()", L"SetPrinterInformation : Result : -", true);
    // The counterpart of the calls above: with all four names given there is no negative result in
    // the trace, and the export returns 0 instead of 1.
    run("release", [&] { return release(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId); },
        L"PrReleaseRegistry()", L"SetPrinterInformation : Result : -", false, 0);
    // Monitoring switched off: no preferences.
    SetJovSetting(1);
    run("preferences, monitoring off",
        [&] {
            // All arguments are valid here, so the switched-off monitoring is the only thing left
            // to stop the call, and the trace has to name it.
            return preference(kPrinter, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                              CSimFixture::ProfilePath(1).c_str(), InstalledFile(JovSim::kResDll).c_str());
        },
        L"PrStartPreference()", L"Jov is Invalid", true);
    // The trace is switched off before its file is deleted, so that the engine does not write it
    // again.
    setTrace(0, nullptr);
    DeleteFileW(log.c_str());
}

} // namespace
