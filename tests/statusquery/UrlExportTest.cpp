// The URL export through the real engine library loaded by path: addresses
// from the driver's registry keys, and from the URL module stand-in that the
// driver's data file names.
#include "QueryTestDriver.h"

#include "EngineLibrary.h"
#include "ProcessWatch.h"
#include "SimFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace query;

namespace {

// Results used in these tests are 0 for an address, 1 for none, 2 for a missing or too small
// buffer and -1 for bad arguments. The int pointer takes the buffer's size in bytes and gives back
// the size needed, terminator included.
typedef int (*GetGoKavriUrlProc)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int,
                                 const wchar_t*, int*, BYTE*);

// The library is loaded and the function looked up on the first call only. The module is not
// freed, so the pointer stays valid for the whole run; the fixture checks it for null before a
// test calls through it.
GetGoKavriUrlProc Export()
{
    static GetGoKavriUrlProc proc = [] {
        HMODULE module = LoadLibraryW(CSimFixture::BinFile(L"jovmon.dll").c_str());
        return CEngineLibrary::ProcOf<GetGoKavriUrlProc>(module, "PrGetGoKavriUrl");
    }();
    return proc;
}

// The URL module's addresses consist of this base, the category, a slash and the model, then a
// question mark and the extra text if there is one: category 2 with q=1 ends in 2/JOVQ1?q=1.
const std::wstring kModuleBase = L"https://gokavri.example.invalid/";

struct Url {
    int result = -1000;
    int size = 0;
    std::wstring text;
};

Url Ask(int category, const wchar_t* extra = nullptr, const wchar_t* printer = kPrinter,
        const wchar_t* driver = kDriver, const wchar_t* model = L"JOVSIM100")
{
    Url u;
    // The fill is not zero, so the terminator that ends the text must have been written by the
    // export.
    std::vector<BYTE> buffer(1024, 0xCC);
    u.size = static_cast<int>(buffer.size());
    u.result = Export()(printer, driver, L"FILE:", model, category, extra, &u.size, buffer.data());
    // The buffer is read as text only on success; after another result it may still hold nothing
    // but the fill.
    if (u.result == 0)
        u.text = reinterpret_cast<const wchar_t*>(buffer.data());
    return u;
}

// The suffix is joined to the driver's name without a backslash. L" TS_URL" therefore names a key
// beside the driver's, called "KAVRI JOV Status Query Test Driver TS_URL", and L" TS_URL\\E" names
// the subkey E below it.
std::wstring KeyPath(const wchar_t* suffix) { return std::wstring(L"Software\\KAVRI\\") + kDriver + suffix; }

// RegSetKeyValueW creates a missing key, so callers need no separate step for that. A failed
// assertion here leaves only this function; the test is marked as failed but goes on.
void SetMachineString(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    // The registry wants the size in bytes with the terminator: "abc" takes (3 + 1) * 2 = 8.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ, value.c_str(),
                                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

// The results are ignored because the key is often not there, such as before the first case.
void DeleteMachineKey(const std::wstring& key)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
}

std::wstring ModuleJournalPath() { return Join(TempFolder(), L"gokavri.txt"); }

// A journal that does not exist reads as an empty text, so counting its lines gives 0 when the
// module was never asked.
std::string ModuleJournal()
{
    std::ifstream in(ModuleJournalPath().c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UrlExportTest : public ::testing::Test {
protected:
    // Each test starts from the same state: status address off, a module and a model name in the
    // data file, no forced address and no registry addresses. The keys are deleted here as well as
    // in TearDown because a run that was broken off would leave them in the machine's registry.
    void SetUp() override
    {
        ASSERT_TRUE(Ensure()) << std::string(Error().begin(), Error().end());
        ASSERT_NE(nullptr, Export());
        UseProfile(0);
        ASSERT_TRUE(WriteDataFile(L"GoKavriModuleI32=jovgokavri.dll\r\nModelNameI=JOVQ1\r\n"));
        SetEnvironmentVariableW(JovSim::kGoKavriUrlEnv, nullptr);
        SetEnvironmentVariableW(JovSim::kGoKavriJournalEnv, ModuleJournalPath().c_str());
        DeleteFileW(ModuleJournalPath().c_str());
        DeleteMachineKey(KeyPath(L" TS_URL"));
        DeleteMachineKey(KeyPath(L" IO_URL"));
        UseReadyPrinter();
        ClearJournal();
    }
    // This also runs after a failed assertion has ended a test early. The variables belong to the
    // process, so a claimed length or a forced address left set would change the answers of later
    // tests.
    void TearDown() override
    {
        SetEnvironmentVariableW(JovSim::kGoKavriLengthEnv, nullptr);
        DeleteMachineKey(KeyPath(L" TS_URL"));
        DeleteMachineKey(KeyPath(L" IO_URL"));
        SetEnvironmentVariableW(JovSim::kGoKavriUrlEnv, nullptr);
    }
    // A copy of the simulated model's profile (its resource module is found
    // in this driver's install folder) with the status address on or off.
    void UseProfile(int enableStatUrl)
    {
        std::wstring profile = Join(TempFolder(), L"jovquery_model.ini");
        // FALSE lets the copy overwrite an existing file, so each call starts again from the
        // unchanged profile.
        ASSERT_TRUE(CopyFileW(CSimFixture::ProfilePath(1).c_str(), profile.c_str(), FALSE));
        // A language counts only with its resource module beside the profile.
        ASSERT_TRUE(CopyFileW(CSimFixture::BinFile(JovSim::kResDll).c_str(),
                              Join(TempFolder(), JovSim::kResDll).c_str(), FALSE));
        // The full path matters: with a bare file name this function would write to the Windows
        // folder instead.
        ASSERT_TRUE(WritePrivateProfileStringW(L"JOVSIM100", L"EnableStatUrl", std::to_wstring(enableStatUrl).c_str(),
                                               profile.c_str()));
        // The set-up data is replaced as a whole, so the usual values have to be written again
        // together with the profile's path.
        Values values = DefaultSetupData();
        values.push_back({L"Profile", L"\"" + profile + L"\""});
        ASSERT_TRUE(WriteSetupData(values));
    }
};

TEST_F(UrlExportTest, PlaceholderAndOtherCategoriesAskTheUrlModule)
{
    // The text GOKAVRI in place of an address sends the request to the module. Category 6 reads
    // TSupportURL, 2 INK_OrderURL, 11 INK_IntroURL and 7 INK_SmartURL; category 5 goes to the
    // module without a value being set for it.
    SetMachineString(KeyPath(L" TS_URL\\E"), L"TSupportURL", L"GOKAVRI");
    for (const wchar_t* name : {L"INK_OrderURL", L"INK_IntroURL", L"INK_SmartURL"})
        SetMachineString(KeyPath(L" IO_URL"), name, L"GOKAVRI");
    struct Case {
        int category;
        const wchar_t* extra;
        const char* journalExtra;
    } cases[] = {
        {5, nullptr, "(null)"}, {5, L"", "(null)"}, {6, L"a=1", "\"a=1\""},
        {7, nullptr, "(null)"}, {11, L"x", "\"x\""}, {2, L"y", "\"y\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        // Each case gets a fresh journal; otherwise the counts of one below would include the
        // earlier requests.
        DeleteFileW(ModuleJournalPath().c_str());
        Url u = Ask(c.category, c.extra);
        // Category 6 with the extra text a=1 gives the base followed by 6/JOVQ1?a=1. An empty
        // extra text counts as none: no question mark is added, and the module's journal shows
        // (null).
        std::wstring expected = kModuleBase + std::to_wstring(c.category) + L"/JOVQ1";
        if (c.extra && c.extra[0])
            expected += std::wstring(L"?") + c.extra;
        EXPECT_EQ(0, u.result);
        EXPECT_EQ(expected, u.text);
        // The size is in bytes: two for each character and two for the terminator.
        EXPECT_EQ(static_cast<int>(expected.size() * 2 + 2), u.size);
        std::string journal = ModuleJournal();
        EXPECT_EQ(1, CountLines(journal, "GK_GetURLW category=" + std::to_string(c.category) +
                                             " model=\"JOVQ1\" extra=" + c.journalExtra))
            << journal;
        // The module recognised the text given back to it as its own. Exactly one such line for
        // one request rules out both a leak and a double release.
        EXPECT_EQ(1, CountLines(journal, "GK_freeW known=1")) << journal;
    }
    // After the last request the module must be unloaded again. The lookup takes no reference, so
    // it does not disturb this.
    EXPECT_EQ(nullptr, GetModuleHandleW(Join(DriverFilesFolder(), JovSim::kGoKavriDll).c_str()));
}

// Subkey E wins over A although A comes first by name. Without a TSupportURL in E the search goes
// through the other subkeys and passes over an empty one: A is empty, so B answers. An empty text
// in E alone still counts as an answer, with result 0. The INK values do not replace one another,
// so a missing one gives 1 even if its neighbour is there.
TEST_F(UrlExportTest, RegistryAddressesAreGivenAsTheyStand)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, std::wstring>> values; // (key suffix \ value name, text)
        int category;
        int result;
        const wchar_t* text;
    } cases[] = {
        {"support: subkey E first",
         {{L" TS_URL\\A|TSupportURL", L"https://a"}, {L" TS_URL\\E|TSupportURL", L"https://e"}}, 6, 0, L"https://e"},
        {"support: else the first subkey with one",
         {{L" TS_URL\\A|TSupportURL", L""}, {L" TS_URL\\B|TSupportURL", L"https://b"}, {L" TS_URL\\E|Other", L"x"}},
         6, 0, L"https://b"},
        {"support: empty address", {{L" TS_URL\\E|TSupportURL", L""}}, 6, 0, L""},
        {"support: no key", {}, 6, 1, nullptr},
        {"introduction", {{L" IO_URL|INK_IntroURL", L"https://intro"}}, 11, 0, L"https://intro"},
        {"smart", {{L" IO_URL|INK_SmartURL", L"https://smart"}}, 7, 0, L"https://smart"},
        {"buying ink", {{L" IO_URL|INK_OrderURL", L"https://order"}}, 2, 0, L"https://order"},
        {"placeholder in other case is an address", {{L" IO_URL|INK_SmartURL", L"gokavri"}}, 7, 0, L"gokavri"},
        {"introduction missing", {{L" IO_URL|INK_SmartURL", L"https://smart"}}, 11, 1, nullptr},
        {"smart missing", {{L" IO_URL|INK_IntroURL", L"https://intro"}}, 7, 1, nullptr},
        {"buying ink missing", {}, 2, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values left from the case before would turn a "missing" case into a hit.
        DeleteMachineKey(KeyPath(L" TS_URL"));
        DeleteMachineKey(KeyPath(L" IO_URL"));
        for (const auto& v : c.values) {
            // The bar separates the key from the value name, since a backslash can occur inside
            // the key: L" TS_URL\\A|TSupportURL" gives the key suffix L" TS_URL\\A" and the name
            // TSupportURL.
            size_t bar = v.first.find(L'|');
            SetMachineString(KeyPath(v.first.substr(0, bar).c_str()), v.first.substr(bar + 1).c_str(), v.second);
        }
        DeleteFileW(ModuleJournalPath().c_str());
        // The extra text is passed to show that an address from the registry is returned without
        // it.
        Url u = Ask(c.category, L"ignored");
        EXPECT_EQ(c.result, u.result);
        if (c.text) {
            EXPECT_EQ(c.text, u.text);
            // An empty address still takes 0 * 2 + 2 = 2 bytes for its terminator.
            EXPECT_EQ(static_cast<int>(wcslen(c.text) * 2 + 2), u.size);
        }
        EXPECT_EQ(0, CountLines(ModuleJournal(), "GK_GetURLW")) << "the module is not asked";
    }
}

TEST_F(UrlExportTest, TwoCallSizeProtocol)
{
    SetMachineString(KeyPath(L" IO_URL"), L"INK_SmartURL", L"GOKAVRI");
    SetEnvironmentVariableW(JovSim::kGoKavriUrlEnv, L"abc");
    // "abc" with its terminator needs 8 bytes. A size of exactly 8 is enough, 7 and 4 give 2, and
    // a missing buffer gives 2 even when the size says 100.
    struct Case {
        int given;
        bool buffer;
        int result;
    } cases[] = {{100, true, 0}, {8, true, 0}, {4, true, 2}, {7, true, 2}, {0, false, 2}, {100, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The buffer has 16 bytes even where the case states 100, so the export may write no more
        // than the address needs.
        std::vector<BYTE> buffer(16, 0xCC);
        int size = c.given;
        int result = Export()(kPrinter, kDriver, L"FILE:", L"JOVSIM100", 7, nullptr, &size,
                              c.buffer ? buffer.data() : nullptr);
        EXPECT_EQ(c.result, result);
        // The needed size is reported on success and on refusal alike, so a caller can allocate
        // from the first answer and ask again.
        EXPECT_EQ(8, size);
        if (c.result == 0)
            EXPECT_EQ(0, memcmp(buffer.data(), L"abc", 8));
        else
            EXPECT_EQ(std::vector<BYTE>(16, 0xCC), buffer) << "nothing written";
    }
    // A module that has no address for the request.
    SetEnvironmentVariableW(JovSim::kGoKavriUrlEnv, L"");
    // An empty address from the module means that there is none, unlike an empty registry value,
    // which is returned as an empty text with result 0.
    EXPECT_EQ(1, Ask(7).result);
}

// The module's text lies right before an unreadable page, so a copy of the
// length it claims instead of the text's own would fault.
TEST_F(UrlExportTest, ClaimedLengthBeyondTheTextIsNotRead)
{
    SetMachineString(KeyPath(L" IO_URL"), L"INK_SmartURL", L"GOKAVRI");
    SetEnvironmentVariableW(JovSim::kGoKavriUrlEnv, L"abc");
    // The copy ends at the claimed length or at the text's terminator, whichever comes first:
    // +4000 still gives abc, while 2 cuts it to ab. The two largest lengths are refused because
    // their byte size does not fit an int: 1073741823 * 2 + 2 is 2147483648, one more than the
    // largest int.
    struct Case {
        const wchar_t* claimed;
        int result;
        const wchar_t* text;
    } cases[] = {
        {L"+1", 0, L"abc"},          {L"+4000", 0, L"abc"},      {L"2", 0, L"ab"},
        {L"1073741823", 1, nullptr}, {L"2147483647", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.claimed, c.claimed + wcslen(c.claimed)));
        SetEnvironmentVariableW(JovSim::kGoKavriLengthEnv, c.claimed);
        Url u = Ask(7);
        EXPECT_EQ(c.result, u.result);
        if (c.text) {
            EXPECT_EQ(std::wstring(c.text), u.text);
            EXPECT_EQ(static_cast<int>(wcslen(c.text) * 2 + 2), u.size);
        }
    }
    SetEnvironmentVariableW(JovSim::kGoKavriLengthEnv, nullptr);
    // The module got its text back each time.
    std::string journal = ModuleJournal();
    // The journal is not cleared between the cases, so the count covers all five requests. The two
    // refused ones are included, because their text must go back to the module too.
    size_t freed = 0;
    for (size_t at = journal.find("GK_freeW known=1"); at != std::string::npos;
         at = journal.find("GK_freeW known=1", at + 1))
        ++freed;
    EXPECT_EQ(5u, freed) << journal;
}

// GoKavriModuleI32 takes precedence over GoKavriModuleI: the second case works although the latter
// names a file that is not there. The model name comes from ModelNameI or, where that is missing,
// from DeviceName in the driver's own section. If the module or the model name is missing, the
// result is 1.
TEST_F(UrlExportTest, ModuleAndModelNameComeFromTheDataFile)
{
    struct Case {
        const wchar_t* mainLines;
        const wchar_t* driverLines;
        int result;
        const wchar_t* model;
    } cases[] = {
        {L"GoKavriModuleI=jovgokavri.dll\r\nModelNameI=JOVQ2\r\n", L"", 0, L"JOVQ2"},
        {L"GoKavriModuleI32=jovgokavri.dll\r\nGoKavriModuleI=nothere.dll\r\n", L"DeviceName=JOVQ3\r\n", 0, L"JOVQ3"},
        {L"GoKavriModuleI32=jovgokavri.dll\r\n", L"", 1, nullptr},
        {L"ModelNameI=JOVQ1\r\n", L"", 1, nullptr},
        {L"GoKavriModuleI32=nothere.dll\r\nModelNameI=JOVQ1\r\n", L"", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mainLines);
        // The data file is replaced as a whole, so the module and model lines written in SetUp no
        // longer count.
        ASSERT_TRUE(WriteDataFile(c.mainLines, c.driverLines));
        Url u = Ask(5);
        EXPECT_EQ(c.result, u.result);
        if (c.model)
            EXPECT_EQ(kModuleBase + L"5/" + c.model, u.text);
    }
}

TEST_F(UrlExportTest, InvalidPrinterInformationIsRefused)
{
    EXPECT_EQ(-1, Ask(5, nullptr, kPrinter, L"").result);
    EXPECT_EQ(-1, Ask(5, nullptr, L"", kDriver).result);
    EXPECT_EQ(-1, Ask(5, nullptr, kPrinter, kDriver, L"").result);
    // Without a place for the size the export has no way to report how much is needed, so even the
    // form that asks for the size is refused.
    EXPECT_EQ(-1, Export()(kPrinter, kDriver, L"FILE:", L"JOVSIM100", 5, nullptr, nullptr, nullptr))
        << "no size to answer in";
}

TEST_F(UrlExportTest, BuyingInkReadsTheStatusOnceWhenTheModelAsksAndAnswersAlike)
{
    struct Case {
        int enable;
        const wchar_t* value;
        int reads;
    } cases[] = {{0, L"https://order", 0}, {1, L"https://order", 1}, {0, L"GOKAVRI", 0}, {1, L"GOKAVRI", 1}};
    // Index 0 keeps the answer for the registry address and index 1 the one for the placeholder.
    std::wstring answers[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.enable) + (c.value[0] == L'G' ? " placeholder" : " address"));
        UseProfile(c.enable);
        SetMachineString(KeyPath(L" IO_URL"), L"INK_OrderURL", c.value);
        ClearJournal();
        Url u = Ask(2, L"q=1");
        EXPECT_EQ(0, u.result);
        // The first case of each kind, with the status address off, fills the entry. The later one
        // with it on must then give the same text, so the status read leaves the address unchanged
        // here.
        std::wstring& answer = answers[c.value[0] == L'G' ? 1 : 0];
        if (answer.empty())
            answer = u.text;
        EXPECT_EQ(answer, u.text);
        std::string journal = ReadJournal();
        // Only ZXGetStatus lines with buffer=1 count as a read, so a call recorded without it does
        // not raise the number.
        int reads = 0;
        std::istringstream lines(journal);
        std::string line;
        while (std::getline(lines, line))
            if (line.compare(0, 11, "ZXGetStatus") == 0 && line.find("buffer=1") != std::string::npos)
                ++reads;
        EXPECT_EQ(c.reads, reads) << journal;
        EXPECT_EQ(CountLines(journal, "ZXInitialize"), CountLines(journal, "ZXRelease"));
    }
    EXPECT_EQ(L"https://order", answers[0]);
    EXPECT_EQ(kModuleBase + L"2/JOVQ1?q=1", answers[1]);
}

// The status read of the buying-ink address runs within the limit of the
// one-shot reads: a printer that stops answering (for six seconds here,
// with the limit at one second) gives the address without its status part.
TEST_F(UrlExportTest, BuyingInkAddressOfAPrinterThatStopsAnsweringComesWithinTheReadLimit)
{
    // The test build of the engine exports the function that changes the limits. It is a module of
    // its own, so the limit set here does not apply to the jovmon.dll that Ask uses.
    CEngineLibrary engine(CSimFixture::TestLibFile(L"jovmon_test.dll"));
    auto ask = engine.Proc<GetGoKavriUrlProc>("PrGetGoKavriUrl");
    auto limits = engine.Proc<int (*)(DWORD, DWORD)>("JovTestSetStatusQueryLimits");
    ASSERT_TRUE(ask && limits);
    limits(1000, 0);
    UseProfile(1);
    SetMachineString(KeyPath(L" IO_URL"), L"INK_OrderURL", L"https://order");
    UsePrinter("MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;", "channel = 0x10000005 0x0004\n",
               "[state]\nreads = forever\nstop-answering = block\nstop-answering-ms = 6000\n");
    std::vector<BYTE> buffer(1024, 0);
    int size = static_cast<int>(buffer.size());
    const DWORD start = GetTickCount();
    EXPECT_EQ(0, ask(kPrinter, kDriver, L"FILE:", L"JOVSIM100", 2, nullptr, &size, buffer.data()));
    const DWORD took = GetTickCount() - start;
    // Four seconds lie between the limit of one second and the block of six, so passing shows that
    // the export did not wait for the printer.
    EXPECT_LT(took, 4000u);
    EXPECT_STREQ(L"https://order", reinterpret_cast<const wchar_t*>(buffer.data()));
    // Without this check an export that skipped the status read altogether would pass the time
    // check as well.
    EXPECT_EQ(1, CountLines(ReadJournal(), "ZXInitialize")) << "the status read was asked for";
    limits(0, 0);
    // The worker ends after the library's wait and gives it back.
    for (int i = 0; i < 100 && CountLines(ReadJournal(), "ZXRelease") == 0; ++i)
        Sleep(100);
    // The worker has to be finished here, because the next test changes the printer's description
    // and clears the journal.
    EXPECT_EQ(1, CountLines(ReadJournal(), "ZXRelease"));
}

// A printer whose status read never returns while the test runs: after the
// first one-shot read given up on it, the one-shot reads of all three
// exports answer at once without entering the library, one worker stays in
// it, and another printer's one-shot reads go on as usual.
TEST_F(UrlExportTest, OneShotReadsOfAPrinterThatNeverAnswersComeAtOnceAndLeaveOtherPrintersAlone)
{
    typedef int (*GetPrinterStatusProc)(const char*, char**);
    typedef int (*GetPrinterStatus2Proc)(const wchar_t*, char**, char*);
    CEngineLibrary engine(CSimFixture::TestLibFile(L"jovmon_test.dll"));
    auto url = engine.Proc<GetGoKavriUrlProc>("PrGetGoKavriUrl");
    auto status = engine.Proc<GetPrinterStatusProc>("PrGetPrinterStatus");
    auto status2 = engine.Proc<GetPrinterStatus2Proc>("PrGetPrinterStatus2");
    auto release = engine.Proc<void (*)(HGLOBAL)>("PrReleasePrinterStatus");
    auto limits = engine.Proc<int (*)(DWORD, DWORD)>("JovTestSetStatusQueryLimits");
    auto busyThreads = engine.Proc<int (*)()>("JovTestBusyCallThreads");
    ASSERT_TRUE(url && status && status2 && release && limits && busyThreads);
    const char kEvent[] = "JovStatusQuerySilentPrinterRelease";
    // The event is manual-reset and starts unset. Its name goes into the description below, which
    // lets the test end the stall itself instead of sitting through stall-ms.
    HANDLE stallEnd = CreateEventA(nullptr, TRUE, FALSE, kEvent);
    ASSERT_NE(nullptr, stallEnd);
    // Long enough that a read that waits for the limit is told from one
    // answered at once.
    limits(2000, 0);
    UseProfile(1);
    SetMachineString(KeyPath(L" IO_URL"), L"INK_OrderURL", L"https://order");
    // The text describes two printers, each with its own [state] section after it. The stall lines
    // stand in the section of the first, and the second has to keep answering.
    UsePrinter("MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;", "channel = 0x10000005 0x0004\n",
               std::string("stall = ZXGetStatus\nstall-ms = 120000\nstall-event = ") + kEvent +
                   "\n[state]\nreads = forever\n"
                   "[printer]\nname = JOV Sim Other\ndeviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM200;CLS:PRINTER;\n"
                   "channel = 0x10000005 0x0004\n[state]\nreads = forever\nstatus = 3\n");
    ClearJournal();
    // Runs one read through the export chosen by its number: 0 and 1 are the status exports, 2 is
    // the URL export. A reply is released before returning, so the loops below can call it many
    // times without piling up memory.
    auto read = [&](const wchar_t* printer, const char* ansi, int which) {
        char* reply = nullptr;
        char genuine = 7;
        int result = -1000;
        if (which == 0) {
            result = status(ansi, &reply);
        } else if (which == 1) {
            result = status2(printer, &reply, &genuine);
            EXPECT_EQ(0, genuine) << "not evaluated";
        } else {
            std::vector<BYTE> buffer(1024, 0);
            int size = static_cast<int>(buffer.size());
            result = url(printer, kDriver, L"FILE:", L"JOVSIM100", 2, nullptr, &size, buffer.data());
            EXPECT_STREQ(L"https://order", reinterpret_cast<const wchar_t*>(buffer.data())) << "without its status";
        }
        if (reply)
            release(reinterpret_cast<HGLOBAL>(reply));
        return result;
    };
    EXPECT_EQ(-10, read(kPrinter, kPrinterAnsi, 0)) << "given up at the limit";
    // Counted after the first read was given up, so its stuck worker is already part of the
    // starting number.
    const int threadsAfterFirst = ThreadsOfThisProcess();
    const struct {
        const char* name;
        int expected;
    } exports[] = {{"PrGetPrinterStatus", -10}, {"PrGetPrinterStatus2", -10}, {"PrGetGoKavriUrl", 0}};
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(exports[which].name);
        for (int i = 0; i < 30; ++i) {
            const ULONGLONG start = GetTickCount64();
            // Assertions that end the test are used here because 90 calls that each waited for the
            // two-second limit would take three minutes.
            ASSERT_EQ(exports[which].expected, read(kPrinter, kPrinterAnsi, which)) << "call " << i;
            // One second is half the limit, which leaves room for a slow machine and still exposes
            // a call that waited.
            ASSERT_LT(GetTickCount64() - start, 1000u) << "call " << i << " waited for the library";
        }
    }
    EXPECT_EQ(1, busyThreads()) << "the given-up read is the one thread in the library";
    // Other threads of the process may come and go, hence the small allowance. One thread left
    // behind by each of the 90 calls would far exceed it.
    EXPECT_LE(ThreadsOfThisProcess() - threadsAfterFirst, 3);
    const std::string journal = ReadJournal();
    // The single initialisation belongs to the first read, so the 90 later ones were answered
    // before the library was loaded. This is checked before the other printer is asked, which adds
    // initialisations of its own.
    EXPECT_EQ(1, CountLines(journal, "ZXInitialize")) << "no later read loaded the library\n" << journal;
    EXPECT_EQ(1, CountLines(journal, "ZXGetStatus")) << journal;
    // Another printer's reads are answered meanwhile.
    for (int which = 0; which < 2; ++which) {
        char* reply = nullptr;
        const int got = which == 0 ? status("JOV Sim Other", &reply) : status2(JovSim::kPrinterNameOther, &reply, nullptr);
        EXPECT_GT(got, 0) << which;
        ASSERT_NE(nullptr, reply);
        // The 10 bytes are the whole head "@BDC ST2\r\n", so the reply is a real status and not
        // just some memory.
        EXPECT_EQ(0, memcmp(reply, "@BDC ST2\r\n", 10));
        release(reinterpret_cast<HGLOBAL>(reply));
    }
    // Lets the stalled read return now, well before its 120 seconds are over.
    SetEvent(stallEnd);
    // The journal also holds the other printer's reads, so the two counts are compared with each
    // other and not with a fixed number.
    EXPECT_TRUE(WaitUntil(
        [&]() {
            const std::string now = ReadJournal();
            return CountLines(now, "ZXRelease") == CountLines(now, "ZXInitialize");
        },
        15000))
        << "the stalled read came back and released the library";
    limits(0, 0);
    // The handle is closed only after the wait, when the worker has come out of the stall.
    CloseHandle(stallEnd);
}

TEST_F(UrlExportTest, InstalledSimulatedDriversFindTheirUrlModule)
{
    // This test uses the drivers installed for the simulated printers, which Ensure does not
    // provide, so their presence is checked first.
    ASSERT_TRUE(CSimFixture::IsInstalled());
    struct Case {
        const wchar_t* printer;
        const wchar_t* driver;
        const wchar_t* model;
    } cases[] = {
        {JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId},
        {JovSim::kPrinterNameOther, JovSim::kDriverName2, JovSim::kModelId2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Category 5 needs no registry address, so the answer depends on the module and the model
        // name found for that driver. The model at the end of the address shows that the right
        // driver's data was used.
        Url u = Ask(5, L"from=test", c.printer, c.driver, c.model);
        EXPECT_EQ(0, u.result);
        EXPECT_EQ(kModuleBase + L"5/" + c.model + L"?from=test", u.text);
    }
}

} // namespace
