// The ordering back ends run in the second driver's ordering program (the
// probe copied to its DepExe path): the real ink-order dialog of the
// resource module under the test display, answered by a click on its
// Cancel button; the ordering mutex as a real named object seen from this
// process; and the starts of the ordering program per printer of a driver,
// recorded in the probe's journal.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "InkOrderDialog.h"
#include "OrderKeyHelpers.h"
#include "ProcessWatch.h"
#include "RegTestHelpers.h"
#include "TestFile.h"
#include "SimFixture.h"
#include "TrayRegistration.h"

using namespace RegTest;

namespace {

// Dialogs compares the whole caption with this text, case included, so a change to the title in
// the resource module makes the tests see no dialog at all.
const wchar_t kCaption[] = L"JOV Sim Ink Order";
// SetUp opens or creates this key under HKEY_LOCAL_MACHINE, and TearDown removes it with its whole
// tree only if SetUp created it.
const wchar_t kOrderKey2[] = L"software\\KAVRI\\KAVRI JOV Sim Driver 2 IO_URL";
const wchar_t kLevels[] = L"1E0800FF64646464";
const wchar_t kNotify[] = L"1206050801020304";
const wchar_t kCodes[] = L"1507061001030405";

std::wstring ProbePath() { return CSimFixture::BinFile(L"test_orderback_probe.exe"); }
std::wstring OrderProgram2() { return JovSim::kOrderProgram2; }
std::wstring JournalPath() { return CTestFile::TempFolder() + L"test_orderback_journal.txt"; }

// Visible ink-order dialogs of a process (0: of any process).
std::vector<HWND> Dialogs(DWORD processId)
{
    // A caption is cut to 63 characters by the buffer; kCaption is far shorter, so a cut caption
    // cannot match it. A window without a caption leaves the zeroed buffer empty and is passed
    // over.
    std::vector<HWND> found;
    for (HWND window : VisibleTopWindows(processId)) {
        wchar_t caption[64] = {};
        GetWindowTextW(window, caption, 64);
        if (wcscmp(caption, kCaption) == 0) found.push_back(window);
    }
    return found;
}

HWND WaitForDialog(const StartedProcess& started, DWORD milliseconds = 15000)
{
    // The time is counted in sleeps of 50 ms, so the default gives 300 looks. A null result means
    // either that the time ran out or that the process ended without a dialog.
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        std::vector<HWND> found = Dialogs(started.id);
        if (!found.empty())
            return found.front();
        // A wait of 0 ms only asks whether the process has ended. It lets the tests that expect no
        // dialog go on as soon as the program exits, instead of using up their 3000 ms.
        if (WaitForSingleObject(started.process, 0) == WAIT_OBJECT_0)
            return nullptr;
        Sleep(50);
    }
    return nullptr;
}

void ClickCancel(HWND dialog)
{
    // The dialog belongs to another process, so the click is sent with a limit of 5000 ms: a
    // dialog that hangs cannot block the test for good. The outcome is not looked at here; callers
    // see it when they finish the process.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(GetDlgItem(dialog, kItemCancel), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &result);
}

bool MutexExists(const std::wstring& name)
{
    // Opening, unlike creating, cannot bring the mutex into being. The handle is closed at once
    // because a named object lives as long as some handle to it is open, and one kept here would
    // make later checks find the mutex after its owner has gone.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex)
        CloseHandle(mutex);
    return mutex != nullptr;
}

std::wstring PopupArguments(const wchar_t* mode)
{
    // Quotes keep names with blanks together as one argument. The probe takes the popup form only
    // with argc 10: its own name, the word popup and the eight values joined here, in this order.
    auto q = [](const std::wstring& text) { return L"\"" + text + L"\""; };
    return L"popup " + q(JovSim::kPrinterNameOther) + L" " + q(JovSim::kDriverName2) + L" " + q(JovSim::kPortName) +
           L" " + q(JovSim::kModelId2) + L" " + q(mode) + L" " + q(kLevels) + L" " + q(kNotify) + L" " + q(kCodes);
}

// The bare name of the printer's entry key; made with its defaults when
// missing.
std::wstring EntryName()
{
    // The lookup is tried first, so an existing entry is left as it is. The second lookup is
    // needed because CreateDefaultRegistry does not hand back the name here.
    wchar_t name[MAX_PATH] = {};
    if (!GetTargetPrinterKey(JovSim::kPrinterNameOther, name, MAX_PATH)) {
        CreateDefaultRegistry(JovSim::kPrinterNameOther, JovSim::kDriverName2, JovSim::kModelId2, JovSim::kPortName);
        GetTargetPrinterKey(JovSim::kPrinterNameOther, name, MAX_PATH);
    }
    return name;
}

// Shared setting of the tests: the probe in place of the ordering program, an order URL in the
// registry and an empty journal. Printers added through the two helpers are noted in m_printers
// and deleted in TearDown, which googletest also runs after a skipped or failed SetUp.
class OrderBackEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled())
            GTEST_SKIP() << "simulated driver not installed";
        // The probe stands in for the second driver's ordering program; the
        // installed program is put back after the test for the programs
        // that run after this one on the same installation.
        m_installedProgram.reset(new CFileAside(OrderProgram2()));
        // FALSE lets the copy replace a file of that name, so the installed program has to be in
        // the hands of m_installedProgram before this line.
        ASSERT_TRUE(CopyFileW(ProbePath().c_str(), OrderProgram2().c_str(), FALSE));
        HKEY key = nullptr;
        DWORD disposition = 0;
        // The call opens the key if it is there and creates it otherwise; the disposition tells
        // the two apart for TearDown.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOrderKey2, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, &disposition));
        m_createdKey = disposition == REG_CREATED_NEW_KEY;
        const wchar_t url[] = L"https://shop.example.invalid/jovsim2/order";
        // The size of a REG_SZ value is in bytes and includes the closing null, which is what
        // sizeof of the array gives.
        RegSetValueExW(key, L"INK_OrderURL", 0, REG_SZ, reinterpret_cast<const BYTE*>(url), sizeof url);
        RegCloseKey(key);
        // Lines of an earlier test would spoil the counts, and one test takes the mere existence
        // of the file as proof of a start.
        DeleteFileW(JournalPath().c_str());
        // Child processes inherit the variable, so it reaches the probe started by a test and the
        // ordering programs that this probe starts in turn. Without it a probe started with /A
        // writes nothing and exits with 1.
        SetEnvironmentVariableW(L"JOVTEST_ORDER_JOURNAL", JournalPath().c_str());
    }
    void TearDown() override
    {
        for (const std::wstring& printer : m_printers)
            DeleteTestPrinter(printer.c_str());
        // After a skip or an early failure the flag is still false, so a key this test did not
        // make is not deleted.
        if (m_createdKey)
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOrderKey2);
        m_installedProgram.reset();
        DeleteFileW(JournalPath().c_str());
    }
    void AddPrinter(const wchar_t* name, const wchar_t* driver)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The name is noted after
        // the success, so TearDown does not try to delete a printer that was never added.
        ASSERT_TRUE(AddTestPrinter(name, driver));
        m_printers.push_back(name);
    }
    void AddPrinterOnPort(const wchar_t* name, const wchar_t* driver, const wchar_t* port)
    {
        // The spooler structure has non-const string pointers, hence the casts. Fields not set
        // here stay zero.
        PRINTER_INFO_2W info = {};
        info.pPrinterName = const_cast<wchar_t*>(name);
        info.pDriverName = const_cast<wchar_t*>(driver);
        info.pPortName = const_cast<wchar_t*>(port);
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        HANDLE added = ::AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        ASSERT_NE(nullptr, added) << GetLastError();
        // This gives back the handle only; the printer itself stays in the spooler until TearDown
        // deletes it.
        ClosePrinter(added);
        m_printers.push_back(name);
    }
    // The journal's lines once count of them are there (or after the wait).
    static std::vector<std::wstring> JournalLines(size_t count, DWORD milliseconds = 10000)
    {
        std::vector<std::wstring> lines;
        // The file is read afresh in each round, and the limit is tested after reading, so a wait
        // of 0 still reads once. Callers use that to take a final look without waiting for a
        // count.
        for (DWORD waited = 0;; waited += 100) {
            std::vector<BYTE> bytes = CTestFile::ReadBytes(JournalPath());
            // The probe writes UTF-16 without a byte order mark, so the bytes are taken as
            // characters directly; 10 bytes give 5 characters. A missing file has to come back as
            // no bytes for the wait to go on.
            std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
            lines.clear();
            // Text after the last line feed is not taken, because the probe writes the line and
            // its line feed separately: "a\nb\nc" gives "a" and "b", and "c" counts once its line
            // feed is there.
            for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
                lines.push_back(text.substr(start, end - start));
            if (lines.size() >= count || waited >= milliseconds)
                return lines;
            Sleep(100);
        }
    }

private:
    bool m_createdKey = false;
    std::vector<std::wstring> m_printers;
    std::unique_ptr<CFileAside> m_installedProgram;
};

TEST_F(OrderBackEndTest, ModeTextChoosesTheDialogAndTheMutexLastsWhileItIsOpen)
{
    // EntryName has to run before the first start, since it makes a missing entry and the mutex
    // name depends on it. An entry named X gives "/P X/M JOVORDER2.EXE", without a blank before
    // /M.
    const std::wstring mutexName = L"/P " + EntryName() + L"/M JOVORDER2.EXE";
    struct Case {
        const wchar_t* mode;
        bool shown;
        bool remindLater; // enabled for the threshold types only
    } cases[] = {{L"auto10", true, true}, {L"MENU", true, false}, {L"AUTO15", false, false}};
    for (const Case& c : cases) {
        StartedProcess probe = StartProgram(OrderProgram2(), PopupArguments(c.mode));
        ASSERT_NE(nullptr, probe.process) << c.mode;
        // The first two cases wait long for a slow start. For AUTO15 a null result is the expected
        // one, and it comes early when the probe exits.
        HWND dialog = WaitForDialog(probe, c.shown ? 15000 : 3000);
        if (c.shown) {
            ASSERT_NE(nullptr, dialog) << c.mode;
            EXPECT_EQ(c.remindLater, IsWindowEnabled(GetDlgItem(dialog, kItemRemindLater)) != 0) << c.mode;
            EXPECT_TRUE(MutexExists(mutexName)) << c.mode;
            ClickCancel(dialog);
        } else {
            EXPECT_EQ(nullptr, dialog) << c.mode;
        }
        // The popup form exits with 0 whether or not a dialog was shown, so this proves an orderly
        // end and not the choice of dialog.
        EXPECT_EQ(0u, FinishProcess(probe)) << c.mode;
        EXPECT_FALSE(MutexExists(mutexName)) << c.mode;
    }
}

TEST_F(OrderBackEndTest, SecondCallForThePrinterIsRefusedWhileTheDialogIsOpen)
{
    StartedProcess first = StartProgram(OrderProgram2(), PopupArguments(L"AUTO20"));
    HWND dialog = WaitForDialog(first);
    // The second program may start only when the first dialog is visible; otherwise the two would
    // race for the mutex and either could win.
    ASSERT_NE(nullptr, dialog);
    StartedProcess second = StartProgram(OrderProgram2(), PopupArguments(L"AUTO20"));
    const DWORD secondId = second.id;
    EXPECT_EQ(0u, FinishProcess(second, 10000)); // returns at once, without a dialog
    EXPECT_TRUE(Dialogs(secondId).empty());
    // Process id 0 counts the dialogs of all processes, so the one found here is the first
    // program's.
    EXPECT_EQ(1u, Dialogs(0).size());
    ClickCancel(dialog);
    EXPECT_EQ(0u, FinishProcess(first));

    // Once the first dialog is closed, the next call shows one again.
    StartedProcess third = StartProgram(OrderProgram2(), PopupArguments(L"AUTO20"));
    // EXPECT and the check for null let the test reach FinishProcess even when no dialog came.
    dialog = WaitForDialog(third);
    EXPECT_NE(nullptr, dialog);
    if (dialog)
        ClickCancel(dialog);
    EXPECT_EQ(0u, FinishProcess(third));
}

TEST_F(OrderBackEndTest, OnlyThePrintersOwnOrderingProgramShowsTheDialog)
{
    // The same probe outside the DepExe path, and the ordering program of
    // the second driver asking for the first driver's printer.
    StartedProcess elsewhere = StartProgram(ProbePath(), PopupArguments(L"AUTO20"));
    EXPECT_EQ(nullptr, WaitForDialog(elsewhere, 3000));
    EXPECT_EQ(0u, FinishProcess(elsewhere));
    // The arguments keep the order of PopupArguments. The mode is AUTO20, which does show a dialog
    // in the test above, so the mode cannot be the reason for its absence.
    const std::wstring other = std::wstring(L"popup \"") + JovSim::kPrinterName + L"\" \"" + JovSim::kDriverName +
                               L"\" \"FILE:\" \"" + JovSim::kModelId + L"\" \"AUTO20\" \"" + kLevels + L"\" \"" +
                               kNotify + L"\" \"" + kCodes + L"\"";
    StartedProcess wrong = StartProgram(OrderProgram2(), other);
    EXPECT_EQ(nullptr, WaitForDialog(wrong, 3000));
    EXPECT_EQ(0u, FinishProcess(wrong));
}

// The local printers of a driver as the spooler lists them now: other test
// programs of the run may have left printers of the simulated drivers.
std::vector<std::wstring> PrintersOfDriver(const wchar_t* driver)
{
    // The first call only asks for the size. An empty result also stands for a failed second call,
    // for instance when the list grew in between, so callers check the number of names.
    std::vector<std::wstring> names;
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    if (!needed || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count))
        return names;
    // The strings these records point to lie in the same buffer, so the names are copied out
    // before it goes.
    const PRINTER_INFO_2W* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pDriverName && info[i].pPrinterName && wcscmp(info[i].pDriverName, driver) == 0)
            names.push_back(info[i].pPrinterName);
    return names;
}

TEST_F(OrderBackEndTest, WithoutAnEntryTheDefaultsAreMadeAndTheMutexHasNoEntryName)
{
    const std::wstring entryPath = EntryOf(JovSim::kPrinterNameOther);
    if (!entryPath.empty())
        ASSERT_EQ(0, DeleteKeyTree(entryPath.c_str()));
    // The test means something only if the entry is really gone before the program starts.
    ASSERT_TRUE(EntryOf(JovSim::kPrinterNameOther).empty());

    StartedProcess probe = StartProgram(OrderProgram2(), PopupArguments(L"AUTO05"));
    HWND dialog = WaitForDialog(probe);
    ASSERT_NE(nullptr, dialog);
    // The entry part of the name is empty although the entry exists by now, as the next check
    // shows: the name was formed without the defaults made during this call.
    EXPECT_TRUE(MutexExists(L"/P /M JOVORDER2.EXE"));
    EXPECT_FALSE(EntryOf(JovSim::kPrinterNameOther).empty());
    ClickCancel(dialog);
    EXPECT_EQ(0u, FinishProcess(probe));
}

TEST_F(OrderBackEndTest, OrderingProgramStartsOncePerPrinterOfTheDriver)
{
    AddPrinter(L"JOV Order Test A", JovSim::kDriverName2);
    AddPrinter(L"JOV Order Test B", JovSim::kDriverName2);
    const std::wstring probe = ProbePath();
    StartedProcess run = StartProgram(probe, std::wstring(L"same \"") + JovSim::kDriverName2 + L"\" \"" + JovSim::kModelId2 +
                                   L"\" \"MENU\"");
    // The probe adds 10 to the function's result, so 11 means that ExecuteInkOrderWithSameDrivers
    // returned 1.
    EXPECT_EQ(11u, FinishProcess(run));
    const std::vector<std::wstring> printers = PrintersOfDriver(JovSim::kDriverName2);
    ASSERT_GE(printers.size(), 3u);
    std::vector<std::wstring> lines = JournalLines(printers.size());
    // The wait above ends as soon as there are enough lines. The pause gives surplus starts time
    // to write, and the second read would then show them.
    Sleep(500);
    lines = JournalLines(printers.size(), 0);
    // The starts run side by side and write in no fixed order, so the lines are compared as sets.
    std::set<std::wstring> expected;
    for (const std::wstring& printer : printers)
        expected.insert(L"\"" + probe + L"\" /A /T \"MENU\" /P \"" + printer + L"\" /O\"FILE:\" /D \"" +
                        JovSim::kDriverName2 + L"\" /M \"" + JovSim::kModelId2 + L"\"");
    // The expected lines come from the spooler's list; this makes sure that the three known
    // printers are among them.
    for (const wchar_t* printer : {JovSim::kPrinterNameOther, L"JOV Order Test A", L"JOV Order Test B"})
        EXPECT_EQ(1u, expected.count(L"\"" + probe + L"\" /A /T \"MENU\" /P \"" + printer + L"\" /O\"FILE:\" /D \"" +
                                     JovSim::kDriverName2 + L"\" /M \"" + JovSim::kModelId2 + L"\""));
    EXPECT_EQ(expected, std::set<std::wstring>(lines.begin(), lines.end()));
    // A set hides repeated lines, so a printer started twice shows only in this count.
    EXPECT_EQ(printers.size(), lines.size()) << "one start per printer of the driver";
}

// A printer or port name holding a quote or a line break would change the
// ordering program's command line: such a printer is left out, the others
// start.
TEST_F(OrderBackEndTest, PrinterWhoseNameCannotBeQuotedIsLeftOut)
{
    const wchar_t* unsafe[] = {L"JOV Order \"Quote\" Test", L"JOV Order Line\nTest", L"JOV Order Return\rTest"};
    for (const wchar_t* name : unsafe)
        AddPrinter(name, JovSim::kDriverName2);
    const wchar_t portPrinter[] = L"JOV Order Port Quote Test";
    // Put between the quotes of /O, this port would read /O"JOVQ" /P "JOV Order Test A:" and so
    // add a second /P argument.
    AddPrinterOnPort(portPrinter, JovSim::kDriverName2, L"JOVQ\" /P \"JOV Order Test A:");
    const std::vector<std::wstring> printers = PrintersOfDriver(JovSim::kDriverName2);
    std::set<std::wstring> expected;
    // The port printer's own name is harmless, so the search for quotes and line breaks does not
    // find it and it is excluded by name.
    for (const std::wstring& printer : printers)
        if (printer.find_first_of(L"\"\r\n") == std::wstring::npos && printer != portPrinter)
            expected.insert(L"\"" + ProbePath() + L"\" /A /T \"MENU\" /P \"" + printer + L"\" /O\"FILE:\" /D \"" +
                            JovSim::kDriverName2 + L"\" /M \"" + JovSim::kModelId2 + L"\"");
    // Four printers are left out: three for their names and one for its port. With one other
    // printer of the driver the sum is 5 == 1 + 4.
    ASSERT_EQ(printers.size(), expected.size() + 4) << "the spooler took the names as they are";
    StartedProcess run = StartProgram(ProbePath(), std::wstring(L"same \"") + JovSim::kDriverName2 + L"\" \"" +
                                                       JovSim::kModelId2 + L"\" \"MENU\"");
    EXPECT_EQ(11u, FinishProcess(run));
    // Called for its wait alone; the lines that count are read after the pause.
    JournalLines(expected.size());
    Sleep(500);
    const std::vector<std::wstring> lines = JournalLines(printers.size(), 0);
    EXPECT_EQ(expected, std::set<std::wstring>(lines.begin(), lines.end()));
    EXPECT_EQ(expected.size(), lines.size());
}

TEST_F(OrderBackEndTest, ServiceFormWhenTheSmartLibraryExists)
{
    const std::wstring smart = std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kSmartNuviraDll;
    // The test deletes this file at its end, so it must not be one that was there before.
    ASSERT_FALSE(CTestFile::Exists(smart));
    ASSERT_TRUE(CopyFileW(ProbePath().c_str(), smart.c_str(), FALSE));
    const std::wstring probe = ProbePath();
    StartedProcess run = StartProgram(probe, std::wstring(L"same \"") + JovSim::kDriverName + L"\" \"" + JovSim::kModelId +
                                   L"\" \"MENU\"");
    EXPECT_EQ(11u, FinishProcess(run));
    const std::vector<std::wstring> printers = PrintersOfDriver(JovSim::kDriverName);
    ASSERT_GE(printers.size(), 2u);
    std::vector<std::wstring> lines = JournalLines(printers.size());
    Sleep(500);
    lines = JournalLines(printers.size(), 0);
    DeleteFileW(smart.c_str());
    // The lines differ from the plain form in their first argument, /ASMRT in place of /A.
    std::set<std::wstring> expected;
    for (const std::wstring& printer : printers)
        expected.insert(L"\"" + probe + L"\" /ASMRT /T \"MENU\" /P \"" + printer + L"\" /O\"FILE:\" /D \"" +
                        JovSim::kDriverName + L"\" /M \"" + JovSim::kModelId + L"\"");
    EXPECT_EQ(expected, std::set<std::wstring>(lines.begin(), lines.end()));
}

TEST_F(OrderBackEndTest, NothingStartsForOtherModesOrUnknownDrivers)
{
    // Exit code 10 stands for a result of 0 and 11 for a result of 1, so 11 does not mean that
    // something was started.
    struct Case {
        const wchar_t* driver;
        const wchar_t* mode;
        DWORD exitCode;
    } cases[] = {
        {JovSim::kDriverName2, L"menu", 10}, // the mode compares with its case
        {JovSim::kDriverName2, L"AUTO20", 10},
        {L"kavri jov sim driver 2", L"MENU", 11}, // list read, no printer matches
        {L"No Such Driver", L"MENU", 11},
    };
    for (const Case& c : cases) {
        StartedProcess run = StartProgram(ProbePath(), std::wstring(L"same \"") + c.driver + L"\" \"" + JovSim::kModelId2 +
                                             L"\" \"" + c.mode + L"\"");
        EXPECT_EQ(c.exitCode, FinishProcess(run)) << c.driver << L" " << c.mode;
    }
    // Starts are not waited for by the function's caller, so a late one gets a second to show. The
    // probe creates the journal on its first /A start and SetUp deleted it, so its absence covers
    // all four cases at once.
    Sleep(1000);
    EXPECT_FALSE(CTestFile::Exists(JournalPath()));
}

} // namespace
