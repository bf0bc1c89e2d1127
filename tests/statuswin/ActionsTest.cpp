// The status window's other commands against the simulated driver's
// stand-ins: the trouble-shooting button for each kind of action (the
// shell, the guide, the utility library's entry points and the utility
// program with its option), the print-queue command file and the program
// it starts, the service call, the version item of the system menu, tip
// help (and the help window the condition table looks at), buying ink and
// the support button's boxes.
#include "StatusWindowEnv.h"

#include "BaseInfo.h"
#include "DriverEnvironment.h"
#include "KitTestEnv.h"
#include "MonitorState.h"
#include "OrderKeyHelpers.h"
#include "PreferencesHelp.h"
#include "PrinterStatus.h"
#include "ResIds.h"
#include "SimFixture.h"
#include "StatusDialogIds.h"
#include "StatusViewIds.h"
#include "StatusWindowIds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace swin;

namespace {

// The process number in the name keeps test programs that run side by side from sharing files.
std::wstring TempPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"test_statuswin_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

std::string ReadBytes(const std::wstring& path)
{
    std::string text;
    // The program that writes a record may still have it open, so all sharing modes are allowed. A
    // file that does not exist yet reads as empty text, which lets the polling loops call this
    // before the program has started.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    return text;
}

std::wstring ReadWide(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    // The bytes are taken as UTF-16 without any conversion. The division drops an odd byte at the
    // end, so 7 bytes of a half-written file give 3 characters.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::wstring Widen(const std::string& text)
{
    // UTF-8 text never becomes more UTF-16 units than it has bytes, so this size is enough. The
    // string is cut to the real length afterwards: a two-byte letter starts with room for 2 and
    // ends as 1. Empty text converts to 0 units and stays empty.
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0],
                                      static_cast<int>(out.size()));
    out.resize(n > 0 ? n : 0);
    return out;
}

// Splits at line feeds, drops a carriage return before them and skips empty lines, so a, an empty
// line and b give two entries. A last line without a line feed is also returned, which means a
// reader can meet a line that is still being written.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Sends the click notice straight to the window and returns when it has been handled. The button
// itself takes no part, so this also works for a button that is hidden in the current form.
void Command(CDetail& w, int id) { SendMessageW(w.GetHandle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

class Actions : public StatusWindowSuite {};

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    // Just the pointer to the name is kept, so the name must outlive the object, as a literal
    // does. The destructor removes the variable and does not bring back an earlier value.
    ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(m_name, nullptr); }

private:
    const wchar_t* m_name;
};

} // namespace

// Each kind of trouble-shooting action of the shown status, and afterwards
// a fresh status from the stored reply (the crafted status is replaced).
TEST_F(Actions, TroubleShootingRunsTheActionOfItsType)
{
    const std::wstring library = CSimFixture::BinFile(L"jovuty.dll");
    const std::wstring program = CSimFixture::BinFile(L"jovsim_utility.exe");
    const std::wstring journal = TempPath(L"utility.journal");
    const std::wstring record = TempPath(L"utility.record");
    const std::wstring shellRecord = TempPath(L"shell.record");
    const std::wstring shellProgram = CSimFixture::BinFile(L"jovsim_order.exe");
    // The waits below end when these files have certain contents or exist at all, so leftovers of
    // an earlier run would satisfy them too early.
    for (const std::wstring& f : {journal, record, shellRecord, shellRecord + L".starts", shellRecord + L".done"})
        DeleteFileW(f.c_str());
    // A started program inherits the environment as it is at its start, so the variables are set
    // before the window runs and last until the end of the test.
    ScopedVariable j(L"JOVSIM_UTILITY_JOURNAL", journal), r(L"JOVSIM_UTILITY_RECORD", record),
        s(L"JOVSIM_ORDER_RECORD", shellRecord);
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    // The base info is shared by the whole process. Each case changes the utility name, so the old
    // one is kept here and put back after the run for the tests that follow.
    const std::wstring utilityBefore = base.GetUtilityDllName().GetText();
    const std::wstring driver = base.GetDriverName().GetText();

    // A row with an entry point is checked against the library's journal. A row with a null entry
    // point is checked against the program's record, and its option is read just there, so that
    // must not be null.
    struct Case {
        const char* name;
        int type;
        const std::wstring* utility;
        const wchar_t* entry;  // the library's entry point called
        const wchar_t* option; // the program's option ("" none)
    } cases[] = {
        {"ink replacement utility", kTroubleInkUtility, &library, L"UtInkReplacementW", nullptr},
        {"ink replacement window", kTroubleInkWindow, &library, L"WndInkReplacementW", nullptr},
        {"set-up utility", kTroubleSetupUtility, &library, L"UtSetupfromJovW", nullptr},
        {"paper jam window", kTroublePaperJamWindow, &library, L"WndMethodPaperJamW", nullptr},
        {"maintenance tank window", kTroubleMaintenanceWindow, &library, L"WndMaintenanceTankReplacementW", nullptr},
        {"ink replacement program", kTroubleInkUtility, &program, nullptr, L""},
        {"ink replacement window program", kTroubleInkWindow, &program, nullptr, L"/U \"4\""},
        {"set-up program", kTroubleSetupUtility, &program, nullptr, L""},
        {"paper jam program", kTroublePaperJamWindow, &program, nullptr, L"/U \"16\""},
        {"maintenance tank program", kTroubleMaintenanceWindow, &program, nullptr, L"/U \"13\""},
    };
    CDetail window;
    int result = RunReady(window, "actions", [&](CDetail& w) {
        // Polling is stopped so that a scheduled poll does not replace the crafted status. The
        // status number 1 awaited below then comes from the command.
        StopPolling(w);
        CBoxCatcher boxes(w.GetHandle());
        size_t libraryCalls = 0, programRuns = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            base.SetUtilityDllName(c.utility->c_str());
            // The crafted status has the number 5 and the stored reply has 1, so the change from 5
            // to 1 shows that the window fetched a new status after the action.
            ShowStatus(w, TroubleStatus(5, c.type, L"", nullptr, 4), JOV_DLGTYPE_DETAIL);
            Command(w, IDC_TROUBLE_SHOOT_BTN);
            EXPECT_TRUE(PumpUntil([&] { return StatusWindowTest::RealStatusNo(w) == 1; }, 15000))
                << "a fresh status after the action";
            if (c.entry) {
                std::vector<std::wstring> calls;
                // The journal also gets a line when the library is attached or detached. How often
                // that happens does not matter here, so those lines are left out before the calls
                // are counted.
                for (const std::wstring& line : Lines(ReadWide(journal)))
                    if (line != L"attach" && line != L"detach") calls.push_back(line);
                // The journal is not cleared between cases, so the expected count grows by one
                // with each library row, and the newest call is the last line.
                ASSERT_EQ(calls.size(), ++libraryCalls);
                const std::wstring& call = calls.back();
                EXPECT_EQ(call.substr(0, call.find(L'|')), c.entry);
                // The inner search finds the first bar and the outer one the second, so the text
                // starts at the second bar. For a line such as F|x|P|D|O|M it is |P|D|O|M, and the
                // field x is not compared.
                const std::wstring args = call.substr(call.find(L'|', call.find(L'|') + 1));
                EXPECT_EQ(args, L"|" + std::wstring(JovSim::kPrinterName) + L"|" + driver + L"|" +
                                    JovSim::kPortName + L"|" + JovSim::kModelId);
            } else {
                // The program runs on its own: its record is complete with its END line.
                ++programRuns;
                // Each poll reads the whole record again, so the list is cleared inside the loop.
                // The END lines are counted because a CMDLINE line can be there before its program
                // has finished writing.
                std::vector<std::wstring> runs;
                EXPECT_TRUE(PumpUntil([&] {
                    runs.clear();
                    size_t ends = 0;
                    for (const std::wstring& line : Lines(Widen(ReadBytes(record)))) {
                        if (line.compare(0, 8, L"CMDLINE ") == 0) runs.push_back(line.substr(8));
                        if (line == L"END") ++ends;
                    }
                    return ends >= programRuns;
                }, 15000)) << "the program's record";
                ASSERT_EQ(runs.size(), programRuns);
                // The comparison stops at the quote after /H, since what follows differs from run
                // to run. With an empty option the expected text has two spaces in a row before
                // /H, which belong to the command line being checked.
                const std::wstring expected = L"\"" + program + L"\" /P \"" + JovSim::kPrinterName +
                                              L"\" /D \"" + driver + L"\" /O \"" + JovSim::kPortName +
                                              L"\" /M \"" + JovSim::kModelId + L"\" " + c.option + L" /H \"";
                EXPECT_EQ(runs.back().substr(0, expected.size()), expected);
            }
        }
        // The shell opens the text of the status (here a program
        // that records its start).
        ShowStatus(w, TroubleStatus(5, 1, shellProgram, nullptr, 0), JOV_DLGTYPE_DETAIL);
        Command(w, IDC_TROUBLE_SHOOT_BTN);
        // The program started by the shell runs separately, and its .done file is the sign that it
        // got through.
        EXPECT_TRUE(PumpUntil([&] { return GetFileAttributesW((shellRecord + L".done").c_str()) !=
                                           INVALID_FILE_ATTRIBUTES; },
                              5000))
            << "the shell started the status's text";
        EXPECT_TRUE(PumpUntil([&] { return StatusWindowTest::RealStatusNo(w) == 1; }, 15000));
        // No action: nothing runs and the status stays.
        ShowStatus(w, TroubleStatus(5, kTroubleNone, L"", nullptr, 0), JOV_DLGTYPE_DETAIL);
        Command(w, IDC_TROUBLE_SHOOT_BTN);
        // When nothing should happen there is no event to wait for, so a fixed time is given in
        // which a wrongly started refresh could still show up.
        Pump(300);
        EXPECT_EQ(StatusWindowTest::RealStatusNo(w), 5);
        // The catcher was made before the loop, so this covers every case above: none of the
        // actions brought up a box.
        EXPECT_TRUE(boxes.boxes.empty());
    });
    base.SetUtilityDllName(utilityBefore.c_str());
    EXPECT_EQ(result, IDABORT);
    for (const std::wstring& f : {journal, record, shellRecord, shellRecord + L".starts", shellRecord + L".done",
                                  shellRecord + L".param"})
        DeleteFileW(f.c_str());
}

// The guide action opens the trouble-shooting guide of the status's
// resource over the window; the window goes on once it is closed.
TEST_F(Actions, TroubleShootingGuideOpensOverTheWindow)
{
    // The cast lets RT_RCDATA go into the wide function whether or not the build defines UNICODE.
    // The resource is looked up before the window runs, because the crafted status below carries
    // its handle.
    HRSRC guide = FindResourceW(kit::ResModule(), MAKEINTRESOURCEW(IDR_GUIDE_PAPER_JAM), reinterpret_cast<LPCWSTR>(RT_RCDATA));
    ASSERT_NE(guide, nullptr);
    CDetail window;
    int result = RunReady(window, "guide", [&](CDetail& w) {
        StopPolling(w);
        // The guide is closed with IDCANCEL while the command is still being handled, so the
        // assertions can follow the command directly. Its controls exist just while it is open,
        // which is why the image is looked up in the callback.
        CBoxCatcher dialogs(w.GetHandle(), IDCANCEL, true);
        bool image = false;
        dialogs.onWindow = [&](HWND d) { image = GetDlgItem(d, IDC_GUIDE_IMAGE) != nullptr; };
        ShowStatus(w, TroubleStatus(6, kTroublePage, L"", guide, 0), JOV_DLGTYPE_DETAIL);
        Command(w, IDC_TROUBLE_SHOOT_BTN);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_TRUE(image) << "the guide dialog";
        EXPECT_EQ(dialogs.boxes[0].owner, w.GetHandle());
        EXPECT_TRUE(PumpUntil([&] { return StatusWindowTest::RealStatusNo(w) == 1; }, 15000));
    });
    EXPECT_EQ(result, IDABORT);
}

namespace {

// Points the set-up data's status-window host program (Z_KRUN) elsewhere
// while the object lives; the installed set-up data file is restored.
class HostProgram {
public:
    // Replaces the value behind the key up to the line feed. That range includes the carriage
    // return, so one is added again to keep the line ending. The path is narrowed character by
    // character and therefore must be plain ASCII. Without the key the file stays as it is and
    // changed() is false.
    explicit HostProgram(const std::wstring& path) : m_file(CSimFixture::DatFilePath(1))
    {
        // The file is kept as raw bytes, so the destructor can write it back exactly as it was,
        // whatever its encoding.
        m_saved = ReadBytes(m_file);
        std::string text = m_saved;
        const std::string key = "\"Z_KRUN\", ";
        const size_t at = text.find(key);
        if (at == std::string::npos) return;
        const size_t end = text.find('\n', at);
        std::string narrow(path.begin(), path.end());
        text.replace(at + key.size(), end - (at + key.size()), "\"" + narrow + "\"\r");
        m_changed = Write(text);
    }
    ~HostProgram()
    {
        if (m_changed) Write(m_saved);
    }
    bool changed() const { return m_changed; }

private:
    bool Write(const std::string& text)
    {
        // CREATE_ALWAYS empties the file first, so a shorter text leaves no tail of the longer
        // one. With a sharing mode of 0 nobody else can open the file halfway through the write.
        HANDLE file = CreateFileW(m_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        return ok && written == text.size();
    }
    std::wstring m_file;
    std::string m_saved;
    bool m_changed = false;
};

// The command files ("Z_K*.tmp") in the temporary folder.
std::vector<std::wstring> CommandFiles()
{
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((std::wstring(folder) + L"Z_K*.tmp").c_str(), &data);
    // No match also ends here and gives an empty list. Otherwise the first name is already in
    // data, which is why the loop below stores before it asks for the next one.
    if (find == INVALID_HANDLE_VALUE) return names;
    do
        names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

} // namespace

// Both print-queue commands write the command file of the printer and start
// the host program with it; a host that cannot start leaves no file behind.
TEST_F(Actions, PrintQueueStartsTheHostWithTheCommandFile)
{
    const std::wstring record = TempPath(L"queue.record");
    const std::wstring recorder = CSimFixture::BinFile(L"jovsim_order.exe");
    // The file exists and is named like a program but holds plain text, so starting it fails at
    // the start itself and not because the path is missing.
    const std::wstring notAProgram = TempPath(L"host.exe");
    {
        std::ofstream out(notAProgram.c_str());
        out << "not a program\n";
    }
    ScopedVariable v(L"JOVSIM_ORDER_RECORD", record);
    const std::wstring driver = GetMonitorState().GetBaseInfo().GetDriverName().GetText();
    CDetail window;
    int result = RunReady(window, "queue", [&](CDetail& w) {
        wchar_t hwnd[32];
        _snwprintf(hwnd, 32, L"%lld", static_cast<long long>(reinterpret_cast<INT_PTR>(w.GetHandle())));
        const std::wstring printer = JovSim::kPrinterName, model = JovSim::kModelId;
        // Each name is preceded by its length in characters, so a ten-character printer name gives
        // /P10 and then the quoted name. The final null is added as a string of length 1, because
        // a null inside a literal would be lost when the parts are joined.
        const std::wstring expected = L"/P" + std::to_wstring(printer.size()) + L" \"" + printer + L"\"\n/D" +
                                      std::to_wstring(driver.size()) + L" \"" + driver + L"\"\n/M" +
                                      std::to_wstring(model.size()) + L" \"" + model + L"\"\n/HWND \"" +
                                      hwnd + L"\"\n/SPL" + std::wstring(1, L'\0');
        {
            // The inner block restores the set-up file before the second HostProgram reads it.
            // With both alive at once, the second would take the changed text for the original.
            HostProgram host(recorder);
            ASSERT_TRUE(host.changed());
            for (int id : {IDC_BTN_QUEUE, IDC_PRG_QUEUE}) {
                SCOPED_TRACE(id);
                // The files of the first button have to go before the second one is tried, or its
                // wait for .done would succeed at once and the old record would be checked.
                for (const wchar_t* tail : {L"", L".param", L".done", L".starts"})
                    DeleteFileW((record + tail).c_str());
                Command(w, id);
                ASSERT_TRUE(PumpUntil([&] { return GetFileAttributesW((record + L".done").c_str()) !=
                                                   INVALID_FILE_ATTRIBUTES; },
                                      5000))
                    << "the host program ran";
                const std::wstring line = ReadWide(record);
                // The mark /FU with its space and opening quote is five characters long, so at + 5
                // is the first character of the path, which runs to the next quote.
                const size_t at = line.find(L"/FU \"");
                ASSERT_NE(at, std::wstring::npos) << std::string(line.begin(), line.end());
                const std::wstring file = line.substr(at + 5, line.find(L'"', at + 5) - (at + 5));
                EXPECT_EQ(file.find(L"Z_K") != std::wstring::npos, true);
                EXPECT_TRUE(ReadWide(record + L".param") == expected)
                    << "the command file, UTF-16 with its terminator";
            }
        }
        {
            HostProgram host(notAProgram);
            ASSERT_TRUE(host.changed());
            // The lists before and after are compared, because the folder may already hold such
            // files from elsewhere. No wait is needed: a start that fails is known before the
            // command returns.
            const std::vector<std::wstring> before = CommandFiles();
            Command(w, IDC_BTN_QUEUE);
            EXPECT_EQ(CommandFiles(), before) << "the file of a failed start is deleted";
        }
    });
    EXPECT_EQ(result, IDABORT);
    for (const wchar_t* tail : {L"", L".param", L".done", L".starts"}) DeleteFileW((record + tail).c_str());
    DeleteFileW(notAProgram.c_str());
}

// The service call shows the printer's service message when there is one.
TEST_F(Actions, ServiceCallShowsThePrintersMessage)
{
    const wchar_t key[] = L"Software\\KAVRI\\JOV3\\JOVData";
    struct Case {
        const char* name;
        const wchar_t* value; // null: no value
        bool shown;
    } cases[] = {
        {"message", L"Service required: call 0123 (E-05)", true},
        {"empty message", L"", false},
        {"no message", nullptr, false},
    };
    CDetail window;
    int result = RunReady(window, "service call", [&](CDetail& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case begins without the value, so the row with a null value really tests a
            // missing one and does not find the message of the row before.
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key, JovSim::kPrinterName);
            // The size is in bytes and includes the terminator. The empty message is therefore a
            // value of 2 bytes that exists, and it must stay as silent as a missing one.
            if (c.value)
                RegSetKeyValueW(HKEY_CURRENT_USER, key, JovSim::kPrinterName, REG_SZ, c.value,
                                static_cast<DWORD>((wcslen(c.value) + 1) * sizeof(wchar_t)));
            CBoxCatcher boxes(w.GetHandle());
            Command(w, 91);
            ASSERT_EQ(boxes.boxes.size(), c.shown ? 1u : 0u);
            if (c.shown) {
                EXPECT_EQ(boxes.boxes[0].caption, L"Service Call Error!");
                EXPECT_EQ(boxes.boxes[0].text, c.value);
                EXPECT_EQ(boxes.boxes[0].owner, w.GetHandle());
            }
        }
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, JovSim::kPrinterName);
    });
    EXPECT_EQ(result, IDABORT);
}

// The system menu's version item opens the version dialog over the window;
// the commands of the item's range do, others do not.
TEST_F(Actions, VersionItemOfTheSystemMenuOpensTheVersionDialog)
{
    CDetail window;
    int result = RunReady(window, "version", [&](CDetail& w) {
        // FALSE returns the window's own copy of the menu with its changes. TRUE would reset it to
        // the standard menu, and the version item would be gone.
        HMENU menu = GetSystemMenu(w.GetHandle(), FALSE);
        wchar_t text[128] = L"";
        GetMenuStringW(menu, kDetailVersionCommand, text, 128, MF_BYCOMMAND);
        EXPECT_STREQ(text, L"&Version Information...");
        // GetMenuState returns all bits set when the menu has no such item.
        EXPECT_EQ(GetMenuState(menu, SC_SIZE, MF_BYCOMMAND), 0xFFFFFFFFu) << "no size item";
        EXPECT_EQ(GetMenuState(menu, SC_MAXIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu) << "no maximise item";
        // Windows uses the low four bits of a system command itself, so one item stands for 16
        // values. The offset 15 is the last that belongs to the version item, and 16 is already
        // the next command.
        struct Case {
            UINT command;
            bool opens;
        } cases[] = {{kDetailVersionCommand, true}, {kDetailVersionCommand + 15, true},
                     {kDetailVersionCommand + 16, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.command);
            CBoxCatcher dialogs(w.GetHandle(), IDOK, true);
            bool version = false;
            dialogs.onWindow = [&](HWND d) { version = GetDlgItem(d, IDC_VERSION_ENGINE) != nullptr; };
            SendMessageW(w.GetHandle(), WM_SYSCOMMAND, c.command, 0);
            ASSERT_EQ(dialogs.boxes.size(), c.opens ? 1u : 0u);
            if (c.opens) {
                EXPECT_TRUE(version) << "the version dialog";
                EXPECT_EQ(dialogs.boxes[0].owner, w.GetHandle());
            }
            EXPECT_FALSE(w.IsClosing());
        }
    });
    EXPECT_EQ(result, IDABORT);
}

namespace {

// One recorded help call. The file name is copied into a string, because the caller's pointer need
// not be valid after the call, and a null name is stored as empty text.
struct HelpCall {
    HWND caller;
    std::wstring file;
    UINT command;
    DWORD_PTR data;
};
// The replacements are plain function pointers and cannot capture anything, so they share these
// globals with the test, which resets both before it starts.
std::vector<HelpCall> g_helpCalls;
HWND g_helpWindow = nullptr;

// A real window is made, though it is never shown, so the status window gets a handle that it can
// check, and the test can end the help by destroying it.
HWND RecordHtmlHelp(HWND caller, const wchar_t* file, UINT command, DWORD_PTR data)
{
    g_helpCalls.push_back({caller, file ? file : L"", command, data});
    // The help viewer's window.
    g_helpWindow = CreateWindowExW(0, L"STATIC", L"help", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    return g_helpWindow;
}

BOOL RecordWinHelp(HWND window, const wchar_t* file, UINT command, ULONG_PTR data)
{
    g_helpCalls.push_back({window, file ? file : L"", command, data});
    return TRUE;
}

int NoMenu(HMENU, UINT, int, int, HWND) { return 0; }

} // namespace

// Tip help opens the driver's help file at the shown tip's topic. While that
// help window is open, an automatic window without jobs hides instead of
// closing, and OK hides it too; once the help window is gone both close.
TEST_F(Actions, TipHelpOpensTheTopicAndItsWindowKeepsTheStatusWindow)
{
    // The table is a local of the test and is taken out again after the run, so it outlives every
    // call made through it.
    const PreferencesHelpCalls recording = {RecordHtmlHelp, RecordWinHelp, NoMenu};
    SetPreferencesHelpCalls(&recording);
    g_helpCalls.clear();
    g_helpWindow = nullptr;
    std::wstring folder = CSimFixture::InstallFolder(1);
    // The install folder may come with or without a final backslash, and the expected path needs
    // exactly one before the file name.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    CDetail window;
    // The steps are given directly here because this window ends through its own OK button. That
    // is why the result checked at the end is IDOK and not the IDABORT of the other tests.
    int result = env.Run(
        window, JOV_DLGTYPE_DETAIL,
        {
            Shows(1, "ready"),
            {nullptr,
             [&](CDetail& w) {
                 StopPolling(w);
                 // Tips show in the progress form: the tip timer's ticks until the
                 // first tip is up.
                 w.GetDialogView().ChangeDialogType(JOV_DLGTYPE_PROGRESS);
                 for (int tick = 0; tick < CTipView::TicksPerTip; ++tick)
                     SendMessageW(GetDlgItem(w.GetHandle(), IDC_TIP_TEXT), WM_TIMER, CTipView::TimerId, 0);
                 ASSERT_GE(w.GetDialogView().GetTipView().GetHelpId(), 0) << "the shown tip has a topic";
                 const int topic = w.GetDialogView().GetTipView().GetHelpId();
                 EXPECT_TRUE(IsWindowVisible(GetDlgItem(w.GetHandle(), IDC_TIP_HELP_BTN)));
                 Command(w, IDC_TIP_HELP_BTN);
                 ASSERT_EQ(g_helpCalls.size(), 1u);
                 // With the desktop as the caller, the help window is not owned by the status
                 // window.
                 EXPECT_EQ(g_helpCalls[0].caller, GetDesktopWindow());
                 EXPECT_TRUE(g_helpCalls[0].file == folder + JovSim::kHelpFile)
                     << std::string(g_helpCalls[0].file.begin(), g_helpCalls[0].file.end());
                 EXPECT_EQ(g_helpCalls[0].command, 0x000Fu) << "HH_HELP_CONTEXT";
                 EXPECT_EQ(g_helpCalls[0].data, static_cast<DWORD_PTR>(topic));
                 // The status window keeps the handle that the help call returned. Both decisions
                 // below, to hide or to close, depend on it.
                 ASSERT_EQ(w.GetHelpWindow(), g_helpWindow);

                 // The condition table: normal, no job, automatic.
                 std::unique_ptr<CPrinterStatus> normal(TableStatus(1));
                 CProgressInfo idle;
                 w.SetAutomaticMode(1);
                 w.GetDialogView().ChangeDialogType(JOV_DLGTYPE_DETAIL);
                 EXPECT_EQ(w.CheckDialogCondition(normal.get(), &idle), JOV_DLGTYPE_HIDEPROGRESS);
                 // OK without jobs while the help is open.
                 w.GetDialogView().ChangeDialogType(JOV_DLGTYPE_DETAIL);
                 w.SetAutomaticMode(0);
                 SendMessageW(GetDlgItem(w.GetHandle(), IDOK), BM_CLICK, 0, 0);
                 EXPECT_FALSE(w.IsClosing());
                 EXPECT_EQ(w.GetDialogView().GetDialogType(), JOV_DLGTYPE_HIDEPROGRESS);

                 // Nothing tells the status window about this, so the next check has to find out
                 // by itself that the kept handle no longer names a window.
                 DestroyWindow(g_helpWindow);
                 w.SetAutomaticMode(1);
                 EXPECT_EQ(w.CheckDialogCondition(normal.get(), &idle), 0) << "closes once the help is gone";
                 w.SetAutomaticMode(0);
                 // The earlier OK left the window in its hidden form, so the detail form and a
                 // normal status are brought back before OK is pressed again.
                 w.GetDialogView().ChangeDialogType(JOV_DLGTYPE_DETAIL);
                 ShowStatus(w, TableStatus(1), JOV_DLGTYPE_DETAIL);
                 SendMessageW(GetDlgItem(w.GetHandle(), IDOK), BM_CLICK, 0, 0);
                 EXPECT_TRUE(w.IsClosing()) << "OK closes";
             },
             "tip help"},
        });
    SetPreferencesHelpCalls(nullptr);
    EXPECT_EQ(result, IDOK);
}

namespace {
int g_asked = 0;
std::vector<std::wstring> g_opened;
// Answers at once with IDOK and opens no box, so the run is not held up by a question.
int AskYes(HWND, const wchar_t*, const wchar_t*, UINT)
{
    ++g_asked;
    return IDOK;
}
// Keeps the address and opens no browser. A null address is stored as empty text, so it would
// still show up as an entry in the comparison.
void RecordOpen(const wchar_t* url) { g_opened.push_back(url ? url : L""); }
} // namespace

// Both buy buttons open the ordering page of the driver.
TEST_F(Actions, BuyInkOpensTheOrderingPage)
{
    const OrderUrlServices services = {&AskYes, &RecordOpen};
    SetOrderUrlServices(&services);
    g_asked = 0;
    g_opened.clear();
    CDetail window;
    int result = RunReady(window, "buy", [&](CDetail& w) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(w.GetHandle(), IDC_BTN_BUY)))
            << "the driver offers ink ordering";
        // The first button is visible and gets a real click. The command of the second is sent
        // directly, which does not need that button to be on view.
        SendMessageW(GetDlgItem(w.GetHandle(), IDC_BTN_BUY), BM_CLICK, 0, 0);
        Command(w, IDC_PRG_BUY);
    });
    SetOrderUrlServices(nullptr);
    EXPECT_EQ(result, IDABORT);
    // The whole list is compared, so each button must open the page exactly once.
    EXPECT_EQ(g_opened, (std::vector<std::wstring>{JovSim::kInkOrderUrl, JovSim::kInkOrderUrl}));
}

// The support button: a web page asks first when the model says so, and a
// target the shell cannot open shows the error box with the kind's number.
TEST_F(Actions, SupportAsksForAWebPageAndReportsAFailedStart)
{
    const std::wstring driver = JovSim::kDriverName;
    const std::wstring programKey = L"software\\KAVRI\\" + driver + L" Remedor";
    const std::wstring urlKey = L"software\\KAVRI\\" + driver + L" TS_URL";
    const std::wstring profile = CSimFixture::ProfilePath(1);
    wchar_t saved[32] = L"";
    // The default is a character no real setting would hold. If it comes back, the profile had no
    // such entry, and the clean-up at the end can tell this from a stored value.
    const DWORD hadValue = GetPrivateProfileStringW(JovSim::kModelId, L"SupportDialog", L"\x1", saved, 32, profile.c_str());
    // The file exists, but no program is registered for its extension, so the shell's failure
    // comes from the missing association.
    const std::wstring unopenable = TempPath(L"support.jovnoassoc");
    {
        std::ofstream out(unopenable.c_str());
        out << "no program opens this\n";
    }
    // Writes a string value with its terminator, creating the key if needed. HKEY_LOCAL_MACHINE
    // normally takes writes from an elevated process alone. Where they fail, the check of the
    // support kind below stops the test.
    auto set = [](const std::wstring& key, const wchar_t* value, const std::wstring& text) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ, text.c_str(),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    const std::wstring failed = L"The technical support could not be started. Error";
    // The question depends on the kind and on the profile value: it comes for a web page with 1,
    // but not for a program with 1 or a web page with 0. The error number depends on the kind
    // alone, 3 for the program and 4 for the page.
    struct Case {
        const char* name;
        bool program; // else a web page
        const wchar_t* supportDialog;
        int answer;
        bool asked;
        const wchar_t* error; // the error box's text after the common part, null none
    } cases[] = {
        {"program, no question", true, L"1", IDYES, false, L" 3"},
        {"web page declined", false, L"1", IDNO, true, nullptr},
        {"web page accepted", false, L"1", IDYES, true, L" 4"},
        {"web page without question", false, L"0", IDYES, false, L" 4"},
    };
    CDetail window;
    int result = RunReady(window, "support", [&](CDetail& w) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Both keys are removed first, so each case has exactly one kind of support set up,
            // and the kind found is 1 for the program or 2 for the page.
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, programKey.c_str());
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, urlKey.c_str());
            if (c.program)
                set(programKey + L"\\E", L"KeyFile", unopenable);
            else
                set(urlKey + L"\\E", L"TSupportURL", L"jovnoproto:support");
            WritePrivateProfileStringW(JovSim::kModelId, L"SupportDialog", c.supportDialog, profile.c_str());
            // The button's kind is worked out from the registry and the profile, so this call has
            // to come after the writes above.
            w.InitSupportButton();
            ASSERT_EQ(w.GetSupportKind(), c.program ? 1 : 2);
            CBoxCatcher boxes(w.GetHandle(), c.answer);
            Command(w, IDC_SUPPORT_BTN);
            // Counts the boxes already accounted for, the question first and then the error. The
            // accepted web page goes from 0 to 1 to 2, the declined one stops at 1, and the last
            // comparison makes sure that no further box appeared.
            size_t next = 0;
            if (c.asked) {
                ASSERT_GT(boxes.boxes.size(), next);
                EXPECT_EQ(boxes.boxes[next].text,
                          L"The technical support page will be opened in your web browser. Continue?");
                EXPECT_EQ(boxes.boxes[next].caption, L"Technical Support");
                ++next;
            }
            if (c.error) {
                ASSERT_GT(boxes.boxes.size(), next);
                EXPECT_EQ(boxes.boxes[next].text, failed + c.error);
                EXPECT_EQ(boxes.boxes[next].caption, L"Technical Support");
                EXPECT_EQ(boxes.boxes[next].owner, w.GetHandle());
                ++next;
            }
            EXPECT_EQ(boxes.boxes.size(), next);
        }
    });
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, programKey.c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, urlKey.c_str());
    // A null value deletes the entry, which brings back a profile that had none. Otherwise the
    // stored text is written again.
    WritePrivateProfileStringW(JovSim::kModelId, L"SupportDialog",
                               (hadValue && saved[0] != L'\x1') ? saved : nullptr, profile.c_str());
    DeleteFileW(unopenable.c_str());
    EXPECT_EQ(result, IDABORT);
}
