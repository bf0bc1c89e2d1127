// The one-shot status exports through the real engine libraries loaded by
// path, against the simulated printer on a driver of this program's own.
#include "QueryTestDriver.h"

#include "EngineLibrary.h"
#include "SimFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace query;

namespace {

// The return value carries both outcomes: a positive number is the reply's length in bytes, a
// negative one an error code. A reply is handed back through PrReleasePrinterStatus.
typedef int (*GetPrinterStatusProc)(const char*, char**);
typedef int (*GetPrinterStatus2Proc)(const wchar_t*, char**, char*);
typedef void (*ReleasePrinterStatusProc)(HGLOBAL);

struct Engine {
    HMODULE module = nullptr;
    GetPrinterStatusProc GetStatus = nullptr;
    GetPrinterStatus2Proc GetStatus2 = nullptr;
    ReleasePrinterStatusProc Release = nullptr;
};

const Engine& GetEngine(const wchar_t* file = L"jovmon.dll")
{
    // Slot 0 belongs to jovmon.dll and slot 1 to whatever other name is passed, so the tests can
    // use just one alternative library. The modules stay loaded for the whole run, while a failed
    // load leaves the slot empty and is tried again on the next call.
    static Engine engines[2];
    Engine& e = engines[wcscmp(file, L"jovmon.dll") == 0 ? 0 : 1];
    if (!e.module) {
        e.module = LoadLibraryW(CSimFixture::BinFile(file).c_str());
        if (e.module) {
            e.GetStatus = CEngineLibrary::ProcOf<GetPrinterStatusProc>(e.module, "PrGetPrinterStatus");
            e.GetStatus2 = CEngineLibrary::ProcOf<GetPrinterStatus2Proc>(e.module, "PrGetPrinterStatus2");
            e.Release = CEngineLibrary::ProcOf<ReleasePrinterStatusProc>(e.module, "PrReleasePrinterStatus");
        }
    }
    return e;
}

// GetModuleHandleW adds no reference, so asking does not itself keep a library loaded. The full
// path restricts the answer to the libraries in the test program's folder.
bool LibraryLoaded()
{
    for (const wchar_t* name : {L"zxapi.dll", L"zxapi_nodevid.dll"})
        if (GetModuleHandleW(CSimFixture::BinFile(name).c_str()))
            return true;
    return false;
}

// The reply of one PrGetPrinterStatus call, released again.
struct Answer {
    // A start value that no test expects as a result, so an answer that was never filled in cannot
    // pass for a real one.
    int result = -1000;
    bool hadReply = false;
    std::string reply;
    bool terminated = false;
};

// Copies what the tests need out of the reply before releasing it, so an Answer holds no library
// memory. Release is called even when no reply came, with a null handle.
Answer Query(const Engine& engine = GetEngine(), const char* printer = kPrinterAnsi)
{
    Answer a;
    char* reply = nullptr;
    a.result = engine.GetStatus(printer, &reply);
    a.hadReply = reply != nullptr;
    if (reply && a.result > 0) {
        // The length comes from the result and not from a terminator, so a missing terminator
        // shows up in the separate flag instead of spoiling the copy.
        a.reply.assign(reply, static_cast<size_t>(a.result));
        // The size test must come first: it stops the evaluation before a byte beyond the block is
        // read. A result of 20 needs a block of at least 21 bytes with the zero at index 20.
        a.terminated = GlobalSize(reply) >= static_cast<SIZE_T>(a.result) + 1 && reply[a.result] == '\0';
    }
    engine.Release(reinterpret_cast<HGLOBAL>(reply));
    return a;
}

// Counts the lines that begin with one text and contain another anywhere. CountMatching(journal,
// "ZXOpenChannel", "result=-") thus gives the opens that failed with a negative result.
int CountMatching(const std::string& journal, const std::string& start, const std::string& part)
{
    int count = 0;
    size_t at = 0;
    while (at < journal.size()) {
        size_t end = journal.find('\n', at);
        std::string line = journal.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, start.size(), start) == 0 && line.find(part) != std::string::npos)
            ++count;
        // A last line without a newline is still counted; moving to the end of the journal then
        // ends the loop.
        at = end == std::string::npos ? journal.size() : end + 1;
    }
    return count;
}

const char kDeviceId[] = "MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;";
const char kReady[] = "[state]\nreads = forever\nstatus = 4\nink = black 70\n";

class StatusQueryTest : public ::testing::Test {
protected:
    // The set-up data is written anew for each test because some tests replace it. The journal is
    // cleared last, so that it holds only what the test itself causes.
    void SetUp() override
    {
        ASSERT_TRUE(Ensure()) << std::string(Error().begin(), Error().end());
        ASSERT_TRUE(WriteSetupData(DefaultSetupData()));
        const Engine& e = GetEngine();
        ASSERT_TRUE(e.GetStatus && e.GetStatus2 && e.Release) << "jovmon.dll with the status exports";
        UseReadyPrinter();
        ClearJournal();
    }

    // Everything the call took from the library was given back: opened
    // channels closed, the library released as often as initialised, and
    // unloaded.
    void ExpectReleased(const std::string& journal)
    {
        // A failed open has nothing to close and is subtracted. With open-result = -3 there is one
        // open line and one failure, so no ZXCloseChannel line is expected.
        int opened = CountLines(journal, "ZXOpenChannel") - CountMatching(journal, "ZXOpenChannel", "result=-");
        EXPECT_EQ(opened, CountLines(journal, "ZXCloseChannel")) << journal;
        // The counts may both be zero, so this also holds when the library was never initialised.
        // A test that needs proof of a call has to check for it separately.
        EXPECT_EQ(CountLines(journal, "ZXInitialize"), CountLines(journal, "ZXRelease")) << journal;
        EXPECT_FALSE(LibraryLoaded());
    }
};

TEST_F(StatusQueryTest, ReadsOneReplyIntoTerminatedGlobalMemoryAndReleasesTheLibrary)
{
    struct Case {
        const char* states;
        const char* head;
    } cases[] = {
        {"[state]\nreads = forever\nstatus = 4\nink = black 70\n", "@BDC ST2\r\n"},
        {"[state]\nreads = forever\nformat = text\nstatus = 4\n", "@BDC ST\r\n"},
    };
    for (const wchar_t* dll : {L"jovmon.dll", L"jovmon_alt.dll"}) {
        for (const Case& c : cases) {
            // Index 6 is the first character after "jovmon": an underscore in jovmon_alt.dll and a
            // dot in jovmon.dll.
            SCOPED_TRACE(std::string(c.head) + (dll[6] == L'_' ? " alt" : ""));
            const Engine& engine = GetEngine(dll);
            ASSERT_NE(nullptr, engine.GetStatus);
            UsePrinter(kDeviceId, "channel = 0x10000005 0x0004\n", c.states);
            ClearJournal();
            Answer a = Query(engine);
            // The longer of the two heads, "@BDC ST2\r\n", has 10 characters, so more than 10
            // means that something follows the head.
            ASSERT_GT(a.result, 10);
            EXPECT_EQ(0, a.reply.compare(0, strlen(c.head), c.head));
            EXPECT_TRUE(a.terminated);
            std::string journal = ReadJournal();
            EXPECT_EQ(1, CountLines(journal, "ZXOpenChannel kind=1 name=\"JOV Status Query Printer\" channel=0x10000005"))
                << journal;
            ExpectReleased(journal);
        }
    }
}

// A channel qualifies when its mode has the bit 0x0004: 0x0003 lacks it and 0x8004 has it. The
// third case describes 0x10000005 first and still expects 0x4, so the order of the description
// does not decide. Channel 0x7 has the bit but is not among those tried, which gives -55 just like
// a printer with no status mode at all.
TEST_F(StatusQueryTest, FirstChannelOfTheFixedOrderWithTheStatusModeIsOpened)
{
    struct Case {
        const char* channels;
        int result; // 1: a reply
        const char* opened;
    } cases[] = {
        {"channel = 0x10000003 0x0004\n", 1, "0x10000003"},
        {"channel = 0x10000005 0x0003\nchannel = 0x2000001 0x0004\n", 1, "0x2000001"},
        {"channel = 0x10000005 0x0004\nchannel = 0x4 0x8004\n", 1, "0x4"},
        {"channel = 0x10000005 0x0003\nchannel = 0x10010003 0x0003\n", -55, nullptr},
        {"channel = 0x7 0x0004\n", -55, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        UsePrinter(kDeviceId, c.channels, kReady);
        ClearJournal();
        Answer a = Query();
        std::string journal = ReadJournal();
        if (c.result == 1) {
            EXPECT_GT(a.result, 0);
            // The space after the channel ends the number, so that "0x4 " cannot match a longer
            // channel number beginning with 0x4.
            EXPECT_EQ(1, CountLines(journal, "ZXOpenChannel kind=1 name=\"JOV Status Query Printer\" channel=" +
                                                 std::string(c.opened) + " "))
                << journal;
        } else {
            EXPECT_EQ(c.result, a.result);
            EXPECT_FALSE(a.hadReply);
            EXPECT_EQ(0, CountLines(journal, "ZXOpenChannel"));
        }
        ExpectReleased(journal);
    }
}

// The model is compared whole and with its case: JOVSIM1000 fails although it begins with the
// driver's model, and so does jovsim100. The closing semicolon may be missing after the last
// field, as the second case shows. An identifier without an MDL field gives the same -57 as a
// wrong model.
TEST_F(StatusQueryTest, PrinterMustReportExactlyTheDriversModel)
{
    struct Case {
        const char* deviceId;
        int result;
    } cases[] = {
        {"MFG:KAVRI;MDL:JOVSIM100;", 1},
        {"MFG:KAVRI;MDL:JOVSIM100", 1},
        {"MFG:KAVRI;MDL:jovsim100;CLS:PRINTER;", -57},
        {"MFG:KAVRI;MDL:OTHER900;CLS:PRINTER;", -57},
        {"MFG:KAVRI;MDL:JOVSIM1000;", -57},
        {"MFG:KAVRI;CLS:PRINTER;", -57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        UsePrinter(c.deviceId, "channel = 0x10000005 0x0004\n", kReady);
        ClearJournal();
        Answer a = Query();
        if (c.result == 1) {
            EXPECT_GT(a.result, 0);
        } else {
            EXPECT_EQ(c.result, a.result);
            EXPECT_FALSE(a.hadReply);
        }
        ExpectReleased(ReadJournal());
    }
}

TEST_F(StatusQueryTest, LibraryErrorsAndFaultsComeBackWithEverythingReleased)
{
    struct Case {
        const char* faults;
        int result;
    } cases[] = {
        {"status-result = notyet\n", -17},
        {"status-result = none\n", 0},
        {"status-result = -16\n", -16},
        {"deviceid-result = -10\n", -10},
        {"channels-result = -15\n", -15},
        {"open-result = -3\n", -3},
        {"crash = ZXGetStatus\n", -99},
        {"crash = ZXGetDeviceID\n", -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        // The fault line follows the channel line and so lands in the [printer] section, ahead of
        // the [state] header in kReady.
        UsePrinter(kDeviceId, std::string("channel = 0x10000005 0x0004\n") + c.faults, kReady);
        ClearJournal();
        char* reply = nullptr;
        // The error numbers of the library pass through unchanged, for example -15 for
        // channels-result = -15. A crash inside a library call does not end the test program but
        // comes back as -99.
        EXPECT_EQ(c.result, GetEngine().GetStatus(kPrinterAnsi, &reply));
        GetEngine().Release(reinterpret_cast<HGLOBAL>(reply));
        std::string journal = ReadJournal();
        // Exactly one release proves that the library was really entered. The balance check alone
        // would also hold with no initialisation and no release.
        EXPECT_EQ(1, CountLines(journal, "ZXRelease")) << journal;
        ExpectReleased(journal);
    }
}

TEST_F(StatusQueryTest, BadArgumentsAndUnknownPrintersAreRefusedWithoutLoading)
{
    // One pointer serves all the calls, so the check for null further down covers each refusal
    // that was given it.
    char* reply = nullptr;
    EXPECT_EQ(-50, GetEngine().GetStatus(nullptr, &reply));
    EXPECT_EQ(-50, GetEngine().GetStatus("", &reply));
    EXPECT_EQ(-51, GetEngine().GetStatus(kPrinterAnsi, nullptr));
    // An unknown printer gives -53, the same code as a set-up that leads to no loadable library.
    EXPECT_EQ(-53, GetEngine().GetStatus("JOV Status Query No Such Printer", &reply));
    EXPECT_EQ(-50, GetEngine().GetStatus2(L"", &reply, nullptr));
    EXPECT_EQ(-51, GetEngine().GetStatus2(kPrinter, nullptr, nullptr));
    EXPECT_EQ(nullptr, reply);
    EXPECT_EQ(0, CountLines(ReadJournal(), "ZXInitialize"));
    GetEngine().Release(nullptr); // nothing to free, no failure
}

TEST_F(StatusQueryTest, LibraryIsLoadedOnlyByFullPath)
{
    // This relies on InstallPath being the first pair of DefaultSetupData. The text already
    // includes its quotes and can go into the cases unchanged.
    const std::wstring bin = DefaultSetupData()[0].second; // quoted install folder
    std::wstring full = CSimFixture::BinFile(L"zxapi.dll");
    struct Case {
        const char* what;
        Values values;
        int result; // 1: a reply
    } cases[] = {
        {"no library value: ZXAPI.DLL of the install folder",
         {{L"InstallPath", bin}, {L"ZXAPI_VERSION", L"3"}, {L"ModelID", L"\"JOVSIM100\""}}, 1},
        {"version 4: from the install folder",
         {{L"InstallPath", bin}, {L"ZXAPI32", L"\"\\zxapi.dll\""}, {L"ZXAPI_VERSION", L"4"},
          {L"ModelID", L"\"JOVSIM100\""}}, 1},
        {"a full path as it stands",
         {{L"ZXAPI32", L"\"" + full + L"\""}, {L"ZXAPI_VERSION", L"3"}, {L"ModelID", L"\"JOVSIM100\""}}, 1},
        {"a bare name without an install folder is not searched for",
         {{L"ZXAPI32", L"\"zxapi.dll\""}, {L"ZXAPI_VERSION", L"3"}, {L"ModelID", L"\"JOVSIM100\""}}, -53},
        {"version 4 without an install folder",
         {{L"ZXAPI32", L"\"zxapi.dll\""}, {L"ZXAPI_VERSION", L"4"}, {L"ModelID", L"\"JOVSIM100\""}}, -53},
        {"a library that is not there",
         {{L"InstallPath", bin}, {L"ZXAPI32", L"\"nothere.dll\""}, {L"ModelID", L"\"JOVSIM100\""}}, -53},
        {"a library without ZXGetDeviceID",
         {{L"InstallPath", bin}, {L"ZXAPI32", L"\"zxapi_nodevid.dll\""}, {L"ModelID", L"\"JOVSIM100\""}}, -54},
        {"no model in the set-up data",
         {{L"InstallPath", bin}, {L"ZXAPI32", L"\"zxapi.dll\""}}, -57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // WriteSetupData replaces the earlier values instead of adding to them, so a name left out
        // of a case is really absent from the set-up data.
        ASSERT_TRUE(WriteSetupData(c.values));
        ClearJournal();
        Answer a = Query();
        if (c.result == 1) {
            EXPECT_GT(a.result, 0);
        } else {
            // -53 means that no library could be loaded, -54 that it was loaded but lacks a needed
            // function, and -57 that the model could not be matched. In each of these cases the
            // library must be unloaded again.
            EXPECT_EQ(c.result, a.result);
            EXPECT_FALSE(a.hadReply);
        }
        EXPECT_FALSE(LibraryLoaded());
        EXPECT_EQ(0, CountLines(ReadJournal(), "ZXInitialize result=") -
                         CountLines(ReadJournal(), "ZXRelease"));
    }
}

TEST_F(StatusQueryTest, SecondFormGivesTheSameReplyAndTheGenuineFlag)
{
    // The reply of the first form is the yardstick: the printer's state does not change in
    // between, so the second form has to give the same length and the same bytes.
    Answer first = Query();
    ASSERT_GT(first.result, 0);

    struct Case {
        bool withFlag;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withFlag ? "with a genuine flag" : "without one");
        char* reply = nullptr;
        // 7 is neither flag answer expected here, so a flag written as 0 can be told from one left
        // alone. Without a flag pointer the variable has to keep its 7.
        char genuine = 7;
        int result = GetEngine().GetStatus2(kPrinter, &reply, c.withFlag ? &genuine : nullptr);
        ASSERT_EQ(first.result, result);
        ASSERT_NE(nullptr, reply);
        EXPECT_EQ(first.reply, std::string(reply, static_cast<size_t>(result)));
        EXPECT_EQ('\0', reply[result]);
        // The genuine check cannot run for this program's own test driver (the
        // flag through the installed printer is tested with the check itself).
        EXPECT_EQ(c.withFlag ? 0 : 7, genuine);
        GetEngine().Release(reinterpret_cast<HGLOBAL>(reply));
    }

    // A failed read still answers the flag.
    UsePrinter("MFG:KAVRI;MDL:OTHER900;", "channel = 0x10000005 0x0004\n", kReady);
    // The flag starts at 7 again: reading 0 after the failure shows that the export wrote it
    // although there is no reply.
    char* reply = nullptr;
    char genuine = 7;
    EXPECT_EQ(-57, GetEngine().GetStatus2(kPrinter, &reply, &genuine));
    EXPECT_EQ(nullptr, reply);
    EXPECT_EQ(0, genuine);
    EXPECT_FALSE(LibraryLoaded());
}

// A printer that stops answering after the model check and the open: its
// status read never returns (the library ignores everything for longer
// than the limit). Both exports fail with -10 (nothing received) within
// the read limit of ten seconds and hand out no reply; the worker finishes
// alone and gives the library back.
TEST_F(StatusQueryTest, PrinterThatStopsAnsweringFailsWithinTheLimit)
{
    // The block of 13 seconds is longer than the upper time bound below, so a call that waited for
    // the library to return would fail the test.
    UsePrinter(kDeviceId, "channel = 0x10000005 0x0004\n",
               "[state]\nreads = forever\nstop-answering = block\nstop-answering-ms = 13000\n");
    struct Case {
        const char* form;
        bool second;
    } cases[] = {{"PrGetPrinterStatus", false}, {"PrGetPrinterStatus2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        ClearJournal();
        char* reply = nullptr;
        char genuine = 7;
        const DWORD start = GetTickCount();
        int result = c.second ? GetEngine().GetStatus2(kPrinter, &reply, &genuine)
                              : GetEngine().GetStatus(kPrinterAnsi, &reply);
        // Unsigned subtraction gives the right span even if the tick counter wraps between the two
        // readings.
        const DWORD took = GetTickCount() - start;
        EXPECT_EQ(-10, result);
        EXPECT_EQ(nullptr, reply);
        if (c.second)
            EXPECT_EQ(0, genuine);
        // The lower bound shows that the call waited for the limit and did not fail early. It lies
        // somewhat below ten seconds because the tick counter is coarse.
        EXPECT_GE(took, 9500u);
        EXPECT_LT(took, 12000u);
        EXPECT_EQ(1, CountMatching(ReadJournal(), "ZXGetStatus", "note=stopped-block")) << ReadJournal();
        // The worker ends after the library's own wait and releases it.
        for (int i = 0; i < 100 && LibraryLoaded(); ++i)
            Sleep(100);
        // After a return at ten seconds about three seconds of the block remain, which the polling
        // of up to 100 times 100 ms covers. Without that wait the worker would still hold the
        // library here, and its late lines could fall into the next case's journal.
        ExpectReleased(ReadJournal());
    }
}

} // namespace
