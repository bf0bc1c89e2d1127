// Utility calls against the stand-in utility library (jovuty.dll beside the
// test program), under the real named per-printer semaphore.
#include <gtest/gtest.h>

#include "SimFixture.h"
#include "TestFile.h"
#include "UtyCall.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks how CUtyCall turns a menu value, a library path followed by /U and a number, into a call
// on a worker thread, and how a semaphore named after the printer keeps two such calls apart. The
// test library takes its orders from environment variables and reports to a journal file, which
// the tests read back line by line. A test therefore has to wait for the worker before it reads
// the journal. The menu tests at the end start no call; they check whether a menu value names the
// utility library given in a model's profile.
const wchar_t kJournalEnv[] = L"JOVSIM_UTILITY_JOURNAL";
const wchar_t kGateEnv[] = L"JOVSIM_UTILITY_GATE";
const wchar_t kEnteredEnv[] = L"JOVSIM_UTILITY_ENTERED";

std::wstring PrinterName(const wchar_t* stem)
{
    // The process id keeps the printers, and with them the semaphores, of two test programs
    // running at the same time apart.
    return std::wstring(L"Trayparse ") + stem + L" " + std::to_wstring(GetCurrentProcessId());
}

std::wstring SemaphoreName(const std::wstring& printer)
{
    wchar_t name[MAX_PATH];
    // Asking the class for the name makes the helpers look at the same object as the calls do. The
    // network-printer test checks the spelling itself.
    CUtyCall::MakeSemaphoreName(printer.c_str(), name, MAX_PATH);
    return name;
}

// True when the printer's semaphore exists and can be taken now (it is
// given back at once).
bool SemaphoreIsFree(const std::wstring& printer)
{
    // OpenSemaphoreW creates nothing, so false can mean taken or not there at all. A named
    // semaphore disappears with its last handle, which is why the tests ask while their CUtyCall
    // is still in scope.
    HANDLE semaphore = OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, SemaphoreName(printer).c_str());
    if (semaphore == nullptr) {
        return false;
    }
    bool free = WaitForSingleObject(semaphore, 0) == WAIT_OBJECT_0;
    if (free) {
        ReleaseSemaphore(semaphore, 1, nullptr);
    }
    CloseHandle(semaphore);
    return free;
}

// False when no worker was started and also when it is still running after ten seconds, so a
// hanging call fails the test and does not stop the whole run. The handle stays with the call and
// is not closed here.
bool WaitForWorker(const CUtyCall& call)
{
    HANDLE thread = call.GetWorkerThread();
    return thread != nullptr && WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
}

// Gives each test its own journal and starts it without gate or entered event; a test that wants
// to hold a call inside the library sets those two itself.
class UtyCallTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_journal = CTestFile::TempFolder() + CTestFile::UniqueName(L"utyjournal");
        SetEnvironmentVariableW(kJournalEnv, m_journal.c_str());
        SetEnvironmentVariableW(kGateEnv, nullptr);
        SetEnvironmentVariableW(kEnteredEnv, nullptr);
        m_library = CSimFixture::BinFile(L"jovuty.dll");
        // Without the library the journal would stay empty, and the tests that expect an empty
        // journal would pass without proving anything.
        ASSERT_TRUE(CTestFile::Exists(m_library));
    }
    // The variables belong to the whole process and would outlive the fixture. gtest runs this
    // after a failed assertion too, so a gate name never reaches the next test.
    void TearDown() override
    {
        SetEnvironmentVariableW(kJournalEnv, nullptr);
        SetEnvironmentVariableW(kGateEnv, nullptr);
        SetEnvironmentVariableW(kEnteredEnv, nullptr);
        DeleteFileW(m_journal.c_str());
    }
    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        std::wstring text = CTestFile::ReadUtf16(m_journal);
        size_t start = 0;
        // A line counts only with its line feed; text after the last one is dropped. An empty or
        // missing journal gives no lines.
        for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
    void ClearJournal() const { DeleteFileW(m_journal.c_str()); }
    std::wstring Value(int id) const { return m_library + L" /U" + std::to_wstring(id); }
    // The journal line of a call, with the worker's thread id left out.
    static std::wstring WithoutThread(const std::wstring& line)
    {
        // A call is logged as entry, thread id and printer, divided by bars. Cutting from the
        // first bar up to the second turns UtCleanHeadW|1234|Name||| into UtCleanHeadW|Name|||.
        // Lines with fewer than two bars, such as attach, come back unchanged.
        size_t first = line.find(L'|');
        size_t second = first == std::wstring::npos ? first : line.find(L'|', first + 1);
        return second == std::wstring::npos ? line : line.substr(0, first) + line.substr(second);
    }
    static DWORD ThreadOf(const std::wstring& line)
    {
        // The conversion stops at the bar behind the number. A line without a bar gives 0, which
        // is no valid thread id.
        size_t first = line.find(L'|');
        return first == std::wstring::npos ? 0 : wcstoul(line.c_str() + first + 1, nullptr, 10);
    }

    std::wstring m_journal;
    std::wstring m_library;
};

} // namespace

TEST_F(UtyCallTest, EntryPointByIdOnAWorkerThread)
{
    const struct {
        int id;
        const wchar_t* entry; // null: loaded and freed, nothing called
    } cases[] = {
        {1, L"UtPrintNozzleTestPatternW"}, {2, L"UtCleanHeadW"}, {3, L"UtAlignGapW"}, {11, L"UtAutoCleanHeadW"},
        {4, nullptr}, {5, nullptr}, {8, nullptr}, {12, nullptr}, {13, nullptr}, {0, nullptr}, {99, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ClearJournal();
        const std::wstring printer = PrinterName(L"Ids");
        CUtyCall call;
        call.StartUtyCall(printer.c_str(), Value(c.id).c_str());
        ASSERT_TRUE(WaitForWorker(call));
        EXPECT_EQ(c.id, call.GetUtilityId());
        std::vector<std::wstring> expected = {L"attach", L"detach"};
        if (c.entry != nullptr) {
            // The call line goes between attach and detach, so the comparison also checks the
            // order: library loaded, entry called, library freed.
            expected.insert(expected.begin() + 1, std::wstring(c.entry) + L"|" + printer + L"|||");
        }
        std::vector<std::wstring> lines = Lines();
        ASSERT_EQ(expected.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(expected[i], WithoutThread(lines[i]));
        }
        if (c.entry != nullptr) {
            DWORD worker = ThreadOf(lines[1]);
            EXPECT_NE(0u, worker);
            // The entry has to run on another thread than the one that started the call.
            EXPECT_NE(GetCurrentThreadId(), worker);
        }
        EXPECT_TRUE(SemaphoreIsFree(printer));
        EXPECT_EQ(1, call.CheckUtyCall(0));
    }
}

TEST_F(UtyCallTest, AnotherHolderOfTheSemaphoreMakesTheCallStandAside)
{
    // A network printer: the semaphore name carries "/" for every "\".
    const std::wstring printer = L"\\\\trayparse-srv\\Queue " + std::to_wstring(GetCurrentProcessId());
    // Spelled out here, not taken from MakeSemaphoreName, so that a changed prefix or replacement
    // is noticed. Windows reserves the backslash in object names for namespace prefixes such as
    // Global, so a network printer's name cannot be used as it stands.
    const std::wstring name = L"JOV_UtyCall_OBJ_//trayparse-srv/Queue " + std::to_wstring(GetCurrentProcessId());
    EXPECT_EQ(name, SemaphoreName(printer));

    HANDLE holder = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
    ASSERT_NE(nullptr, holder);
    // The test plays the other program: the semaphore is created free with a count of 1, and this
    // wait takes that one count.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder, 0));

    CUtyCall call;
    call.StartUtyCall(printer.c_str(), Value(2).c_str());
    EXPECT_EQ(nullptr, call.GetWorkerThread());
    EXPECT_TRUE(Lines().empty());
    // With 0 the check does not wait for the holder: it gives 0 while the semaphore is taken and 1
    // after the release below.
    EXPECT_EQ(0, call.CheckUtyCall(0));

    ASSERT_TRUE(ReleaseSemaphore(holder, 1, nullptr));
    EXPECT_EQ(1, call.CheckUtyCall(0));
    call.StartUtyCall(printer.c_str(), Value(2).c_str());
    ASSERT_TRUE(WaitForWorker(call));
    std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(L"UtCleanHeadW|" + printer + L"|||", WithoutThread(lines[1]));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder, 0)); // free again for the other holder
    ReleaseSemaphore(holder, 1, nullptr);
    CloseHandle(holder);
}

TEST_F(UtyCallTest, SecondChoiceWhileACallRunsDoesNothing)
{
    const std::wstring printer = PrinterName(L"Twice");
    const std::wstring gateName = L"trayparse_gate_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring enteredName = L"trayparse_entered_" + std::to_wstring(GetCurrentProcessId());
    // The library reports on one event that the call has arrived and holds it until the other is
    // set. Both events and their variables must be in place before StartUtyCall, since the worker
    // may run at once.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, gateName.c_str());
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, enteredName.c_str());
    ASSERT_TRUE(gate != nullptr && entered != nullptr);
    SetEnvironmentVariableW(kGateEnv, gateName.c_str());
    SetEnvironmentVariableW(kEnteredEnv, enteredName.c_str());

    CUtyCall call;
    call.StartUtyCall(printer.c_str(), Value(1).c_str());
    HANDLE first = call.GetWorkerThread();
    ASSERT_NE(nullptr, first);
    // From here on the call is known to be inside the library, so the second choice below surely
    // meets a running call.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 10000));

    call.StartUtyCall(printer.c_str(), Value(2).c_str());
    // The unchanged handle shows that no second worker was started.
    EXPECT_EQ(first, call.GetWorkerThread());
    EXPECT_EQ(1, call.GetUtilityId()); // the running call's data are untouched
    EXPECT_EQ(0, call.CheckUtyCall(0));
    EXPECT_FALSE(SemaphoreIsFree(printer));

    // At program end the wait lasts until the call is over.
    std::atomic<bool> done(false);
    // CheckUtyCall(1) blocks while the call runs. On the test's own thread it would keep SetEvent
    // below from being reached, so it gets a thread of its own.
    std::thread ending([&] {
        EXPECT_EQ(1, call.CheckUtyCall(1));
        done = true;
    });
    // Nothing signals that a wait is still going on, so the test allows 200 ms in which a wait
    // that ends too early would set the flag.
    Sleep(200);
    EXPECT_FALSE(done.load());
    SetEvent(gate);
    ending.join();
    EXPECT_TRUE(done.load());
    // The detach line is certain to be in the journal only after the worker has ended.
    ASSERT_TRUE(WaitForWorker(call));

    std::vector<std::wstring> lines = Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(L"UtPrintNozzleTestPatternW|" + printer + L"|||", WithoutThread(lines[1]));
    // The semaphore stays taken after the end wait: nothing starts any more.
    EXPECT_FALSE(SemaphoreIsFree(printer));
    call.StartUtyCall(printer.c_str(), Value(2).c_str());
    EXPECT_EQ(first, call.GetWorkerThread());
    EXPECT_EQ(3u, Lines().size());
    CloseHandle(gate);
    CloseHandle(entered);
}

TEST_F(UtyCallTest, BadMenuValuesStartNothingAndFreeTheSemaphore)
{
    // One folder name of 300 characters already takes the path beyond MAX_PATH (260).
    const std::wstring longPath = L"C:\\" + std::wstring(300, L'd') + L"\\jovuty.dll /U2";
    const struct {
        const char* label;
        std::wstring value;
        bool worker; // a worker starts (and fails to load the library)
    } cases[] = {
        {"no /U", m_library, false},
        {"/U without the blank", m_library + L"/U2", false},
        {"bare library name (found beside the program if searched)", L"jovuty.dll /U2", false},
        {"relative library path", L".\\jovuty.dll /U2", false},
        {"library path too long", longPath, false},
        {"missing library", L"C:\\no\\such\\folder\\jovuty.dll /U2", true},
        {"a folder, not a library", CSimFixture::BinFolder() + L" /U2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ClearJournal();
        const std::wstring printer = PrinterName(L"Bad");
        CUtyCall call;
        call.StartUtyCall(printer.c_str(), c.value.c_str());
        // Values of the wrong form are refused before a thread exists. The last two rows have a
        // full path and /U, so a worker starts and fails at loading.
        EXPECT_EQ(c.worker, call.GetWorkerThread() != nullptr);
        if (c.worker) {
            ASSERT_TRUE(WaitForWorker(call));
        }
        EXPECT_TRUE(Lines().empty());
        // All rows share one printer name, so a semaphore that a refused value left taken shows up
        // here.
        EXPECT_TRUE(SemaphoreIsFree(printer));
        EXPECT_EQ(1, call.CheckUtyCall(0));
    }
    CUtyCall call;
    call.StartUtyCall(L"", Value(2).c_str());
    call.StartUtyCall(nullptr, Value(2).c_str());
    EXPECT_EQ(nullptr, call.GetWorkerThread());
    EXPECT_EQ(1, call.CheckUtyCall(0));
}

TEST(UtyCallMenu, ProfileUtilityTextInTheMenuValue)
{
    const std::wstring profile = CTestFile::TempFolder() + CTestFile::UniqueName(L"profile");
    // MODEL2 has a section without UTILITY and MODEL3 has no section, which covers both ways in
    // which the entry can be absent.
    const std::string text = "[MODEL1]\r\nUTILITY=jovuty.dll\r\n[MODEL2]\r\nPrnDll=x.dll\r\n";
    ASSERT_TRUE(CTestFile::WriteBytes(profile, text.data(), text.size()));
    const struct {
        const wchar_t* model;
        const wchar_t* value;
        int result;
    } cases[] = {
        {L"MODEL1", L"C:\\Program Files\\Model\\jovuty.dll /U2", 1},
        {L"model1", L"C:\\Program Files\\Model\\jovuty.dll /U2", 1}, // sections ignore case
        {L"MODEL1", L"C:\\Program Files\\Model\\JOVUTY.DLL /U2", 0}, // the text compares with case
        {L"MODEL1", L"C:\\Program Files\\Model\\other.dll /U2", 0},
        {L"MODEL2", L"C:\\Program Files\\Model\\jovuty.dll /U2", 0}, // no UTILITY for the model
        {L"MODEL3", L"C:\\Program Files\\Model\\jovuty.dll /U2", 0},
        {L"MODEL1", L"", 0},
        {L"", L"jovuty.dll", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case of model length " << lstrlenW(c.model) << ", result " << c.result);
        EXPECT_EQ(c.result, CUtyCall::MenuNamesUtility(profile.c_str(), c.model, c.value));
    }
    const std::wstring missing = CTestFile::TempFolder() + CTestFile::UniqueName(L"noprofile");
    EXPECT_EQ(0, CUtyCall::MenuNamesUtility(missing.c_str(), L"MODEL1", L"jovuty.dll /U2"));
    DeleteFileW(profile.c_str());
}

TEST(UtyCallMenu, ProfileOfTheInstalledDriver)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    CUtyCall call;
    // The installed profile names the model's utility library, which the
    // installation put into the install folder.
    wchar_t utility[MAX_PATH] = L"";
    GetPrivateProfileStringW(JovSim::kModelId, L"UTILITY", L"", utility, MAX_PATH,
                             CSimFixture::ProfilePath(1).c_str());
    ASSERT_STRNE(L"", utility) << "the installed profile names no utility library";
    const std::wstring library = CSimFixture::InstallFolder(1) + L"\\" + utility;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(library.c_str())) << "not installed: " << library.c_str();
    const std::wstring value = library + L" /U2";
    // The accepted call. Each call below changes one argument of it, so an unexpected result
    // points to that argument.
    EXPECT_EQ(1, call.IsUtyCallMenu(JovSim::kDriverName, JovSim::kPrinterName, JovSim::kModelId, value.c_str()));
    EXPECT_EQ(0, call.IsUtyCallMenu(JovSim::kDriverName, JovSim::kPrinterName, JovSim::kModelId,
                                    (CSimFixture::InstallFolder(1) + L"\\jovother.dll /U2").c_str()))
        << "a value that names another library";
    EXPECT_EQ(0, call.IsUtyCallMenu(L"", JovSim::kPrinterName, JovSim::kModelId, value.c_str()));
    EXPECT_EQ(0, call.IsUtyCallMenu(JovSim::kDriverName, JovSim::kPrinterName, L"", value.c_str()));
    EXPECT_EQ(0, call.IsUtyCallMenu(JovSim::kDriverName, JovSim::kPrinterName, JovSim::kModelId, L""));
    EXPECT_EQ(0, call.IsUtyCallMenu(L"No Such Driver", JovSim::kPrinterName, JovSim::kModelId, value.c_str()));
}
