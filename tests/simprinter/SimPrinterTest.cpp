// The simulated communication library, loaded by full path from beside this
// program and driven through its exports as a host would.
#include "JovSimApi.h"
#include "ProcessWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Gives the folder of the running program with its trailing backslash, so a file name can be
// appended directly: C:\t\a.exe gives C:\t\. With no backslash in the path, npos + 1 wraps to 0
// and the result is an empty string.
std::wstring ExeDir()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

// The library's exports as typed pointers. They may be called only after Load has bound them,
// which is why tests reach them through Zx().
struct Api {
    HMODULE dll = nullptr;
    PFN_ZXInitialize Initialize;
    PFN_ZXRelease Release;
    PFN_ZXGetDeviceID GetDeviceID;
    PFN_ZXGetAvailableChannel GetAvailableChannel;
    PFN_ZXOpenChannel OpenChannel;
    PFN_ZXCloseChannel CloseChannel;
    PFN_ZXSetOption SetOption;
    PFN_ZXGetOption GetOption;
    PFN_ZXReceiveCancel ReceiveCancel;
    PFN_ZXGetStatus GetStatus;
    PFN_ZXReceive Receive;
    PFN_ZXSend Send;
    PFN_JovSimGetJournal GetJournal;
    PFN_JovSimClearJournal ClearJournal;
    PFN_JovSimSetPrinterFile SetPrinterFile;
    PFN_JovSimCountCalls CountCalls;
    PFN_JovSimGetStateIndex GetStateIndex;

    // T is deduced from the member, so nothing checks that the export really has that signature;
    // the member's type must match it. ASSERT_NE returns only from Bind, so after a missing export
    // Load still goes on to bind the others.
    template <class T> void Bind(T& fn, const char* name)
    {
        fn = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
        ASSERT_NE(fn, nullptr) << name;
    }
    // A failed LoadLibraryW returns before any binding and leaves dll null, which makes Zx() try
    // again on its next call.
    void Load(const wchar_t* file)
    {
        dll = LoadLibraryW((ExeDir() + file).c_str());
        ASSERT_NE(dll, nullptr);
        Bind(Initialize, "ZXInitialize");
        Bind(Release, "ZXRelease");
        Bind(GetDeviceID, "ZXGetDeviceID");
        Bind(GetAvailableChannel, "ZXGetAvailableChannel");
        Bind(OpenChannel, "ZXOpenChannel");
        Bind(CloseChannel, "ZXCloseChannel");
        Bind(SetOption, "ZXSetOption");
        Bind(GetOption, "ZXGetOption");
        Bind(ReceiveCancel, "ZXReceiveCancel");
        Bind(GetStatus, "ZXGetStatus");
        Bind(Receive, "ZXReceive");
        Bind(Send, "ZXSend");
        Bind(GetJournal, "JovSimGetJournal");
        Bind(ClearJournal, "JovSimClearJournal");
        Bind(SetPrinterFile, "JovSimSetPrinterFile");
        Bind(CountCalls, "JovSimCountCalls");
        Bind(GetStateIndex, "JovSimGetStateIndex");
    }
    // The call with a null buffer returns the length without the terminator. The second call
    // therefore gets n + 1 bytes, and the resize cuts the terminator off again.
    std::string Journal()
    {
        int n = GetJournal(nullptr, 0);
        std::string s(size_t(n) + 1, '\0');
        GetJournal(&s[0], n + 1);
        s.resize(size_t(n));
        return s;
    }
};

// Every test in the process shares this one loaded library, so its chosen printer file, journal
// and initialisation carry over from test to test unless the fixtures undo them.
Api& Zx()
{
    static Api api;
    if (!api.dll) api.Load(L"zxapi.dll");
    return api;
}

const char* kName = "Sim Test Printer";

// The raw string starts with a line break, so [printer] is the second line of the file and text
// appended by a test begins on the eighth. Keys appended before the first [state] belong to the
// printer as a whole.
const char* kBase = R"(
[printer]
name = Sim Test Printer
port = SIMTEST1:
deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIMTEST;
channel = 0x10000005 0x0004
channel = 0x10010003 0x0003
)";

// A description file of this test program, rewritten by each test.
class SimPrinter : public ::testing::Test {
protected:
    // The process id in the file name keeps a child started by CrashOnRequest from overwriting its
    // parent's description. Initialize is paired with the Release in TearDown.
    void SetUp() override
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        m_path = std::wstring(tmp) + L"test_simprinter_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        Zx();
        ASSERT_EQ(Zx().Initialize(), 0);
    }
    // Clearing the printer file stops the next test from starting on this one's description. The
    // Release expects the library to be initialised, so a test that releases it must initialise it
    // again before it ends.
    void TearDown() override
    {
        Zx().Release();
        Zx().SetPrinterFile(nullptr);
        DeleteFileW(m_path.c_str());
    }
    void Write(const std::string& text)
    {
        // CREATE_ALWAYS empties an existing file, so a shorter description leaves no tail of the
        // longer one before it.
        HANDLE h = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD w;
        WriteFile(h, text.data(), DWORD(text.size()), &w, nullptr);
        CloseHandle(h);
    }
    // The base printer with the given state sections, made current.
    void Use(const std::string& states)
    {
        Write(std::string(kBase) + states);
        // The result is the number of printers read from the file, here the single one in kBase.
        ASSERT_EQ(Zx().SetPrinterFile(m_path.c_str()), 1);
        // Clearing last drops what loading wrote, so a test finds only the entries of its own
        // calls.
        Zx().ClearJournal();
    }
    int Open(DWORD channel = 0x10000005) { return Zx().OpenChannel(1, kName, channel); }

    // One status read by the two-call rule; the result of the last call.
    int ReadStatus(int handle, Bytes& reply)
    {
        int size = 0;
        // With no buffer, -4 means a reply is ready and size now holds its length. Any other
        // result is final, such as 0 for no status or an injected error, and is returned with an
        // empty reply.
        int r = Zx().GetStatus(handle, nullptr, &size);
        reply.clear();
        if (r != -4) return r;
        // The extra byte keeps the vector from being empty, so data() is a real pointer even for a
        // length of 0.
        Bytes buf(size_t(size) + 1, 0);
        r = Zx().GetStatus(handle, buf.data(), &size);
        if (r > 0) reply.assign(buf.begin(), buf.begin() + size);
        return r;
    }
    // Works like ReadStatus, but the first call may wait up to the time-out for a reply. That call
    // leaves the reply queued, and the second one takes it.
    int ReceiveAll(int handle, Bytes& reply, int timeout)
    {
        int size = 0;
        int r = Zx().Receive(handle, nullptr, &size, timeout);
        reply.clear();
        if (r != -4) return r;
        Bytes buf(size_t(size) + 1, 0);
        r = Zx().Receive(handle, buf.data(), &size, timeout);
        if (r >= 0) reply.assign(buf.begin(), buf.begin() + size);
        return r;
    }

    // Tests also derive the names of a missing file and a journal file from this path. TearDown
    // deletes only the path itself.
    std::wstring m_path;
};

// Fields of a binary status reply by type, read independently of the engine:
// header, 16-bit little-endian area length, then type/length/data triples.
std::multimap<int, Bytes> BinaryFields(const Bytes& reply)
{
    std::multimap<int, Bytes> out;
    // Twelve bytes are the 10-byte header plus the 2-byte area length. Anything shorter or with
    // another header, such as a text reply, gives an empty map.
    if (reply.size() < 12 || std::memcmp(reply.data(), "@BDC ST2\r\n", 10) != 0) return out;
    // The low byte comes first: 09 00 is an area of 9 bytes, so the whole reply must have 21.
    size_t area = size_t(reply[10] | reply[11] << 8);
    EXPECT_EQ(area, reply.size() - 12) << "area length";
    size_t i = 12;
    while (i + 2 <= reply.size()) {
        int type = reply[i];
        size_t len = reply[i + 1];
        EXPECT_LE(i + 2 + len, reply.size());
        // The expectation above does not stop the loop, so the end is clamped to the reply. A
        // length that runs too far then gives a shortened field instead of a read past the buffer.
        out.emplace(type, Bytes(reply.begin() + long(i) + 2, reply.begin() + long(std::min(i + 2 + len, reply.size()))));
        // Steps over type, length and data: 01 01 04 is stored as type 1 with the byte 4 and moves
        // i on by 3.
        i += 2 + len;
    }
    return out;
}

std::string Text(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// Puts the device id, channel and status queries through the same four steps: ask for the size,
// offer a buffer that is too short, offer one that fits, and check that nothing was written past
// it.
TEST_F(SimPrinter, TwoCallRuleForEveryQuery)
{
    Use("[state]\nstatus = 4\nink = black 50\n");
    int handle = Open();
    ASSERT_GT(handle, 0);

    // Wraps each query in the same buffer-and-size form so that one loop can check them all. The
    // status length is 12 bytes of header, 3 for the status field (01 01 04), and 6 for ink: type,
    // length, entry size and one 3-byte entry.
    struct Query {
        const char* what;
        std::function<int(unsigned char*, int*)> call;
        size_t expected;
    };
    const std::string id = "MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIMTEST;";
    std::vector<Query> queries = {
        {"device id", [](unsigned char* b, int* s) { return Zx().GetDeviceID(1, kName, reinterpret_cast<char*>(b), s); }, id.size()},
        {"channels", [](unsigned char* b, int* s) { return Zx().GetAvailableChannel(1, kName, b, s); }, 16},
        {"status", [&](unsigned char* b, int* s) { return Zx().GetStatus(handle, b, s); }, 12 + 3 + 6},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.what);
        int size = 0;
        EXPECT_EQ(q.call(nullptr, &size), -4);
        ASSERT_EQ(size_t(size), q.expected);

        // A buffer one byte short is refused and left alone.
        Bytes small(size_t(size), 0xAA);
        // The refused call must also put the full length back into the size, so a host can
        // allocate again without a further query.
        int shortSize = size - 1;
        EXPECT_EQ(q.call(small.data(), &shortSize), -4);
        EXPECT_EQ(shortSize, size);
        EXPECT_EQ(small, Bytes(size_t(size), 0xAA));

        Bytes buf(size_t(size) + 1, 0);
        int r = q.call(buf.data(), &size);
        // Success is only checked as not negative because the queries return different things: the
        // device id its length, the channel query its number of entries.
        EXPECT_GE(r, 0);
        EXPECT_EQ(size_t(size), q.expected);
        EXPECT_EQ(buf.back(), 0) << "nothing written past *size";
    }

    char idBuf[64] = {};
    // One byte is held back from a zeroed buffer, so the text is terminated whether or not the
    // library writes a terminator.
    int size = sizeof idBuf - 1;
    EXPECT_EQ(Zx().GetDeviceID(1, kName, idBuf, &size), int(id.size()));
    EXPECT_EQ(std::string(idBuf), id);

    unsigned char ch[17] = {};
    size = 16;
    EXPECT_EQ(Zx().GetAvailableChannel(0, "simtest1:", ch, &size), 2) << "by port name, ignoring case";
    DWORD id0, id1;
    WORD mode0, mode1;
    // Entries are 8 bytes apart, with a 4-byte id followed by a 2-byte mode. They are copied out
    // because a byte buffer need not be aligned for a DWORD.
    std::memcpy(&id0, ch, 4);
    std::memcpy(&mode0, ch + 4, 2);
    std::memcpy(&id1, ch + 8, 4);
    std::memcpy(&mode1, ch + 12, 2);
    EXPECT_EQ(id0, 0x10000005u);
    EXPECT_EQ(mode0, 0x4);
    EXPECT_EQ(id1, 0x10010003u);
    EXPECT_EQ(mode1, 0x3);
    EXPECT_EQ(Zx().CloseChannel(handle), 0);
}

// Sets each kind of status key once and checks its bytes in the reply. Byte order differs between
// fields: paper and rc are written high byte first, the job number low byte first in four bytes.
TEST_F(SimPrinter, BinaryReplyCarriesTheState)
{
    Use(R"([state]
status = 3
error = 0x05
warnings = 0x10 0x11
ink = black 0
ink = cyan n
ink = 0x20 0x02 i
tanks = 30 40
paper = 1 0x1234
job = 0 7 "Doc"
rc = 0x1234
fields = 0x77 01 09
)");
    int h = Open();
    Bytes reply;
    ASSERT_GT(ReadStatus(h, reply), 0);
    auto f = BinaryFields(reply);
    ASSERT_EQ(f.count(0x01), 1u);
    EXPECT_EQ(f.find(0x01)->second, Bytes{3});
    EXPECT_EQ(f.find(0x02)->second, Bytes{5});
    EXPECT_EQ(f.find(0x04)->second, (Bytes{0x10, 0x11}));
    // The leading 3 is the size of each entry: two code bytes and a level. A level may be a number
    // or a letter, so cyan n becomes 03 01 'n'.
    EXPECT_EQ(f.find(0x0F)->second, (Bytes{3, 0x01, 0x00, 0, 0x03, 0x01, 'n', 0x20, 0x02, 'i'}));
    EXPECT_EQ(f.find(0x0D)->second, (Bytes{30, 40}));
    EXPECT_EQ(f.find(0x21)->second, (Bytes{1, 0x12, 0x34}));
    EXPECT_EQ(f.find(0x19)->second, (Bytes{0, 7, 0, 0, 0, 'D', 'o', 'c'}));
    EXPECT_EQ(f.find(0x0E)->second, (Bytes{0, 0, 0x12, 0x34}));
    // The fields key is copied into the reply as raw bytes: type 0x77, length 1, data 9.
    EXPECT_EQ(f.find(0x77)->second, Bytes{9});
    Zx().CloseChannel(h);
}

TEST_F(SimPrinter, FourByteInkEntriesAndTextForm)
{
    Use("[state]\nreads = 1\nink = black 100 7\nink = yellow 20\n"
        "[state]\nformat = text\nstatus = 4\nerror = 0x06\nwarnings = 0x12\nink = cyan r\n");
    int h = Open();
    Bytes reply;
    ASSERT_GT(ReadStatus(h, reply), 0);
    // One ink with a fourth value makes all entries four bytes long, and an ink without one is
    // filled with 0xFF: yellow 20 becomes 05 03 14 FF.
    EXPECT_EQ(BinaryFields(reply).find(0x0F)->second, (Bytes{4, 0x01, 0x00, 100, 7, 0x05, 0x03, 20, 0xFF}));
    ASSERT_GT(ReadStatus(h, reply), 0);
    // The second state names only cyan, yet black and yellow are still listed, so inks carry over
    // from the state before. Levels are in hex: 100 is 64 and 20 is 14, while the letter r is
    // written RE. The text form ends with a form feed.
    EXPECT_EQ(Text(reply), "@BDC ST\r\nST:04;ER:06;IQ:6414RE;WR:12;INK:0001,0005,0003;\x0C");
    Zx().CloseChannel(h);
}

// Checks how many reads each state lasts, what counts as a read, and what happens after the last
// state.
TEST_F(SimPrinter, StatesFollowTheirReadCounts)
{
    Use("[state]\nreads = 2\nstatus = 4\n[state]\nreads = 1\nstatus = 3\n[state]\nstatus = 0\n");
    int h = Open();
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        Bytes reply;
        ASSERT_GT(ReadStatus(h, reply), 0);
        seen.push_back(BinaryFields(reply).find(0x01)->second.at(0));
    }
    // Two reads of the first state and one of the second come first, then the last state, which
    // has no read count, answers from then on.
    EXPECT_EQ(seen, (std::vector<int>{4, 4, 3, 0, 0})) << "the last state is kept";

    // A size query alone is not a read.
    int size = 0;
    for (int i = 0; i < 3; ++i) Zx().GetStatus(h, nullptr, &size);
    Use("[state]\nreads = 1\nstatus = 4\n[state]\nstatus = 3\n");
    h = Open();
    for (int i = 0; i < 3; ++i) Zx().GetStatus(h, nullptr, &size);
    // The first state lasts for one read, so index 0 after three size queries shows that none of
    // them was counted.
    EXPECT_EQ(Zx().GetStateIndex(1, kName), 0);
    Zx().CloseChannel(h);

    // With after-last = loop the sequence starts again.
    Write(std::string(kBase) + "after-last = loop\n[state]\nreads = 1\nstatus = 4\n[state]\nstatus = 3\n");
    ASSERT_EQ(Zx().SetPrinterFile(m_path.c_str()), 1);
    h = Open();
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        Bytes reply;
        ASSERT_GT(ReadStatus(h, reply), 0);
        seen.push_back(BinaryFields(reply).find(0x01)->second.at(0));
    }
    // When looping, a last state without a read count lasts for one read, so 4, 3 repeats.
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 4, 3}));
}

// Each fault key replaces the result of one entry point while the rest of the library goes on
// working.
TEST_F(SimPrinter, InjectedResults)
{
    struct Case {
        const char* fault;
        int expected;
        std::function<int(int handle)> call;
    };
    // A size query is enough to see these faults, since the injected result comes back even when
    // no buffer is given.
    auto status = [](int h) { int s = 0; return Zx().GetStatus(h, nullptr, &s); };
    auto open = [](int) { return Zx().OpenChannel(1, kName, 0x10010003); };
    auto devid = [](int) { int s = 0; return Zx().GetDeviceID(1, kName, nullptr, &s); };
    auto chans = [](int) { int s = 0; return Zx().GetAvailableChannel(1, kName, nullptr, &s); };
    auto send = [](int h) { const unsigned char c[] = {'p', 's', 1, 0, 0}; return Zx().Send(h, c, 5); };
    auto recv = [](int h) { int s = 0; return Zx().Receive(h, nullptr, &s, 0); };
    const Case cases[] = {
        {"status-result = none", 0, status},
        {"status-result = notyet", -17, status},
        {"status-result = -21", -21, status},
        {"open-result = -9", -9, open},
        {"open-result = 0", 0, open},
        {"deviceid-result = -30", -30, devid},
        {"channels-result = -31", -31, chans},
        {"send-result = -32", -32, send},
        {"receive-result = -33", -33, recv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Use(std::string("[state]\n") + c.fault + "\n");
        int h = Open();
        // An open fault also hits the Open() above, so in those cases there is no valid handle.
        // The open call under test does not use it.
        if (std::strncmp(c.fault, "open", 4) != 0) ASSERT_GT(h, 0);
        EXPECT_EQ(c.call(h), c.expected);
        Zx().CloseChannel(h);
    }

    // A printer-wide fault holds in every state; a state can override it.
    Use("status-result = notyet\n[state]\nreads = 1\n[state]\nstatus-result = -40\n");
    int h = Open();
    int s = 0;
    // An injected status result does count as a read, even for a size query: the first state lasts
    // one read, so the next call already gets the second state's -40.
    EXPECT_EQ(Zx().GetStatus(h, nullptr, &s), -17);
    EXPECT_EQ(Zx().GetStatus(h, nullptr, &s), -40);
    Zx().CloseChannel(h);

    // A reported channel count larger than the entries returned.
    Use("channel-count = 9\n[state]\n");
    unsigned char buf[17] = {};
    s = 16;
    // The return value follows channel-count, while the size still covers the two real entries, 2
    // x 8 = 16 bytes.
    EXPECT_EQ(Zx().GetAvailableChannel(1, kName, buf, &s), 9);
    EXPECT_EQ(s, 16);
}

// The results told apart here are -1 for bad arguments, -2 for a library that is not initialised,
// -3 for an unknown printer, and -5 for an unknown channel or handle.
TEST_F(SimPrinter, ArgumentAndLookupErrors)
{
    Use("[state]\n");
    int s = 0;
    EXPECT_EQ(Zx().GetDeviceID(1, "No Such Printer", nullptr, &s), -3);
    EXPECT_EQ(Zx().GetDeviceID(0, kName, nullptr, &s), -3) << "a printer name is not a port name";
    EXPECT_EQ(Zx().GetDeviceID(2, kName, nullptr, &s), -1);
    EXPECT_EQ(Zx().GetDeviceID(1, nullptr, nullptr, &s), -1);
    EXPECT_EQ(Zx().GetDeviceID(1, kName, nullptr, nullptr), -1);
    EXPECT_EQ(Zx().OpenChannel(1, kName, 0x4), -5) << "a channel the printer does not list";
    EXPECT_EQ(Zx().GetStatus(12345, nullptr, &s), -5);
    EXPECT_EQ(Zx().CloseChannel(12345), -5);
    int h = Open();
    // Opening the same channel twice gives two independent handles; the second still works after
    // the first is closed.
    int h2 = Open();
    EXPECT_GT(h, 0);
    EXPECT_NE(h, h2);
    EXPECT_EQ(Zx().CloseChannel(h), 0);
    EXPECT_EQ(Zx().CloseChannel(h), -5) << "closed twice";
    EXPECT_EQ(Zx().GetStatus(h, nullptr, &s), -5);
    EXPECT_EQ(Zx().Send(h2, nullptr, 3), -1);
    Zx().CloseChannel(h2);

    // Without ZXInitialize (the fixture's one released) nothing answers.
    Zx().Release();
    EXPECT_EQ(Zx().GetDeviceID(1, kName, nullptr, &s), -2);
    EXPECT_EQ(Zx().OpenChannel(1, kName, 0x10000005), -2);
    EXPECT_EQ(Zx().Release(), -2);
    // Restores the state that TearDown expects when it calls Release.
    ASSERT_EQ(Zx().Initialize(), 0);
}

TEST_F(SimPrinter, DescriptionIsReadAgainWhenItChanges)
{
    Use("[state]\nreads = 1\nstatus = 4\n[state]\nstatus = 3\n");
    int h = Open();
    Bytes reply;
    ASSERT_GT(ReadStatus(h, reply), 0);
    // The index moves on as soon as a state's last read is done, not at the start of the next
    // read.
    EXPECT_EQ(Zx().GetStateIndex(1, kName), 1);

    // A running printer changed by rewriting the file: the open channel stays,
    // the sequence starts again with the new states.
    Write(std::string(kBase) + "[state]\nstatus = 7\nink = black 42\n# longer\n");
    // No SetPrinterFile call is needed: the library picks up the rewritten file on its next call,
    // and the handle opened before stays valid.
    ASSERT_GT(ReadStatus(h, reply), 0);
    auto f = BinaryFields(reply);
    EXPECT_EQ(f.find(0x01)->second, Bytes{7});
    EXPECT_EQ(f.find(0x0F)->second, (Bytes{3, 1, 0, 42}));

    // A printer taken out of the file is gone for its open channels too.
    Write("[printer]\nname = Someone Else\n");
    int s = 0;
    // The result is -3 and not -5, because the handle is still known but its printer is not.
    EXPECT_EQ(Zx().GetStatus(h, nullptr, &s), -3);
    Zx().CloseChannel(h);

    // Bad lines are skipped and reported in the journal; the rest is used.
    Zx().ClearJournal();
    Write(std::string(kBase) + "colour = blue\n[state]\nstatus = 9x\nstatus = 2\n");
    // This call triggers the reload, so the bad lines are reported in the journal that was cleared
    // just before.
    EXPECT_EQ(Zx().OpenChannel(1, kName, 0x10000005) > 0, true);
    std::string j = Zx().Journal();
    EXPECT_NE(j.find("load-error line 8: unknown printer key colour"), std::string::npos) << j;
    // The rejected value does not end the state, and the status line after it is still read.
    EXPECT_NE(j.find("load-error line 10: status is a byte"), std::string::npos) << j;

    // A missing file: no printers.
    EXPECT_EQ(Zx().SetPrinterFile((m_path + L".missing").c_str()), -1);
    EXPECT_EQ(Zx().GetDeviceID(1, kName, nullptr, &s), -3);
}

TEST_F(SimPrinter, PrinterFileFromTheEnvironment)
{
    Write(std::string(kBase) + "[state]\n");
    // Drops any explicitly chosen file so that the environment variable decides.
    Zx().SetPrinterFile(nullptr);
    SetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", m_path.c_str());
    int s = 0;
    // -4 is the normal answer to a size query, so it proves that the printer was found.
    EXPECT_EQ(Zx().GetDeviceID(1, kName, nullptr, &s), -4);
    SetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", (m_path + L".missing").c_str());
    // A changed variable takes effect on the next call, without initialising again.
    EXPECT_EQ(Zx().GetDeviceID(1, kName, nullptr, &s), -3);
    // The variable belongs to the whole process and would otherwise reach later tests.
    SetEnvironmentVariableW(L"JOVSIM_PRINTER_FILE", nullptr);
}

// Checks both forms of the journal, the text in memory and the file named by the environment
// variable, and the counting of calls by entry point and printer name.
TEST_F(SimPrinter, JournalRecordsEachCall)
{
    Use("[state]\nstatus-result = notyet\n");
    std::wstring file = m_path + L".journal";
    DeleteFileW(file.c_str());
    SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", file.c_str());
    int h = Zx().OpenChannel(0, "SIMTEST1:", 0x10010003);
    int s = 0;
    Zx().GetStatus(h, nullptr, &s);
    Zx().GetDeviceID(1, kName, nullptr, &s);
    Zx().GetDeviceID(1, "Another", nullptr, &s);
    Zx().CloseChannel(h);
    SetEnvironmentVariableW(L"JOVSIM_JOURNAL_FILE", nullptr);

    std::string j = Zx().Journal();
    std::string handle = std::to_string(h);
    EXPECT_NE(j.find("ZXOpenChannel kind=0 name=\"SIMTEST1:\" channel=0x10010003 result=" + handle + "\n"), std::string::npos) << j;
    // The handle's entries repeat the kind, name and channel given when it was opened, here the
    // port name and not the printer name.
    EXPECT_NE(j.find("ZXGetStatus kind=0 name=\"SIMTEST1:\" channel=0x10010003 handle=" + handle
                     + " buffer=0 size_in=0 size=0 state=0 result=-17\n"), std::string::npos) << j;
    EXPECT_EQ(Zx().CountCalls("ZXGetDeviceID", nullptr), 2);
    EXPECT_EQ(Zx().CountCalls("ZXGetDeviceID", kName), 1);
    EXPECT_EQ(Zx().CountCalls("ZXGet", nullptr), 0) << "whole entry-point names only";

    // Sharing write access lets the open succeed even if another handle still has the file open
    // for writing.
    HANDLE f = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buf[4096] = {};
    DWORD got = 0;
    ReadFile(f, buf, sizeof buf - 1, &got, nullptr);
    CloseHandle(f);
    DeleteFileW(file.c_str());
    std::string text(buf, got);
    // Position 0 means that the first entry starts the file, with no byte order mark or heading
    // before it.
    EXPECT_EQ(text.find("ZXOpenChannel"), 0u) << text;
    EXPECT_NE(text.find("ZXCloseChannel"), std::string::npos);
    // The file ends its lines with a carriage return and line feed, while the entries checked in
    // memory end with a line feed alone.
    EXPECT_NE(text.find("\r\n"), std::string::npos);

    Zx().ClearJournal();
    EXPECT_EQ(Zx().GetJournal(nullptr, 0), 0);
}

TEST_F(SimPrinter, InkInformationAndCommandTable)
{
    // In a raw string the \r\n stays as typed, so the library itself has to turn it into control
    // characters. The command lines stand before [state] and so apply to the whole printer.
    Use(R"(command = "pe" 01 00 01 => "@BDC PE\r\nOK;" 0c
command = "zz" => none
[state]
ink = black 50
chip = 0 PDY=18 PDM=05 IC1=12AB IC2=0034 IK1=01 IK2=02 LOG="KAVRI"
)");
    int h = Open(0x10010003);
    const unsigned char ps0[] = {'p', 's', 1, 0, 0};
    // The last byte selects the ink slot. Only slot 0 has a chip line, so slot 1 answers NA.
    const unsigned char ps1[] = {'p', 's', 1, 0, 1};
    const unsigned char pe[] = {'p', 'e', 1, 0, 1};
    Bytes reply;
    ASSERT_EQ(Zx().Send(h, ps0, 5), 5);
    ASSERT_EQ(ReceiveAll(h, reply, 1000), 72);
    EXPECT_EQ(Text(reply), "@BDC PS\r\nII:01;PDY:18;PDM:05;IC1:12AB;IC2:0034;IK1:01;IK2:02;LOG:KAVRI;\x0C");
    ASSERT_EQ(Zx().Send(h, ps1, 5), 5);
    ASSERT_GT(ReceiveAll(h, reply, 1000), 0);
    EXPECT_EQ(Text(reply), "@BDC PS\r\nNA;\x0C") << "a slot without a chip";
    ASSERT_EQ(Zx().Send(h, pe, 5), 5);
    ASSERT_GT(ReceiveAll(h, reply, 1000), 0);
    EXPECT_EQ(Text(reply), "@BDC PE\r\nOK;\x0C");

    // Replies queue up in order; a short buffer keeps the reply for the next call.
    Zx().Send(h, pe, 5);
    Zx().Send(h, ps1, 5);
    int size = 3;
    unsigned char tiny[3];
    EXPECT_EQ(Zx().Receive(h, tiny, &size, 0), -4);
    // The pe reply has 13 bytes: 9 for the header line, 3 for OK; and 1 for the form feed.
    EXPECT_EQ(size, 13);
    ASSERT_GT(ReceiveAll(h, reply, 0), 0);
    EXPECT_EQ(Text(reply), "@BDC PE\r\nOK;\x0C");
    ASSERT_GT(ReceiveAll(h, reply, 0), 0);
    EXPECT_EQ(Text(reply), "@BDC PS\r\nNA;\x0C");

    // Unknown and silent commands are sent but never answered.
    const unsigned char zz[] = {'z', 'z'};
    const unsigned char unknown[] = {'q', 'q', 0};
    EXPECT_EQ(Zx().Send(h, zz, 2), 2);
    EXPECT_EQ(Zx().Send(h, unknown, 3), 3);
    // Send reports the bytes as accepted in both cases, so only the empty queue, -10 at once with
    // a time-out of 0, shows that no reply was made.
    EXPECT_EQ(ReceiveAll(h, reply, 0), -10);
    Zx().CloseChannel(h);
}

TEST_F(SimPrinter, ReceiveWaitsForItsTimeOutOrACancel)
{
    Use("[state]\nreceive = hang\n");
    int h = Open(0x10010003);
    const unsigned char pe[] = {'p', 's', 1, 0, 0};
    ASSERT_EQ(Zx().Send(h, pe, 5), 5);

    ULONGLONG t0 = GetTickCount64();
    int size = 0;
    EXPECT_EQ(Zx().Receive(h, nullptr, &size, 300), -10) << "a waiting reply is held back";
    ULONGLONG waited = GetTickCount64() - t0;
    // GetTickCount64 advances in steps of roughly 10 to 16 ms, so a full 300 ms wait can measure
    // slightly less.
    EXPECT_GE(waited, 280u);
    EXPECT_LT(waited, 2000u);

    // A cancel from another thread ends the wait at once.
    std::atomic<int> result{1};
    t0 = GetTickCount64();
    // The 20 second time-out is far above the 5 second limit below, so an early end cannot be the
    // time-out. The result starts at 1 to mean that the receive has not returned yet.
    std::thread receiver([&] { int s = 0; result = Zx().Receive(h, nullptr, &s, 20000); });
    Sleep(150);
    EXPECT_EQ(result.load(), 1) << "still waiting";
    // A cancel that comes before the receive has begun waiting cancels
    // nothing: it is given again until the receive ends.
    do
        EXPECT_EQ(Zx().ReceiveCancel(h), 0);
    while (!WaitUntil([&] { return result.load() != 1; }, 250) && GetTickCount64() - t0 < 5000);
    receiver.join();
    EXPECT_EQ(result.load(), -10);
    EXPECT_LT(GetTickCount64() - t0, 5000u);
    // A time-out and a cancel both return -10, so the journal note is what tells them apart.
    EXPECT_NE(Zx().Journal().find("note=cancelled"), std::string::npos);

    // A cancel with nobody waiting does not spoil the next receive; closing
    // the channel ends a wait with the closed-channel result.
    Zx().ReceiveCancel(h);
    std::thread closer([&] { Sleep(150); Zx().CloseChannel(h); });
    size = 0;
    // A cancel that had been remembered would end this wait with -10; -5 shows that it lasted
    // until the other thread closed the channel.
    EXPECT_EQ(Zx().Receive(h, nullptr, &size, 20000), -5);
    // The thread uses h by reference, so it must have ended before h is given a new value.
    closer.join();

    // Without the fault a reply sent from another thread wakes the receiver.
    Use("[state]\n");
    h = Open(0x10010003);
    std::thread sender([&] { Sleep(150); Zx().Send(h, pe, 5); });
    Bytes reply;
    t0 = GetTickCount64();
    EXPECT_GT(ReceiveAll(h, reply, 20000), 0);
    EXPECT_LT(GetTickCount64() - t0, 5000u);
    sender.join();
    Zx().CloseChannel(h);
}

// Four threads make 40 attempts each on one shared printer, at most 160 reads, and so cross both
// state changes, at 50 and at 100 reads.
TEST_F(SimPrinter, ConcurrentReadersSeeWholeReplies)
{
    Use("[state]\nreads = 50\nstatus = 4\nink = black 50\n[state]\nreads = 50\nstatus = 3\nink = black 40\n"
        "ink = cyan 30\nwarnings = 0x10 0x11 0x12\n[state]\nstatus = 0\n");
    std::atomic<int> good{0}, bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            int h = Open();
            for (int i = 0; i < 40; ++i) {
                int size = 0;
                int r = Zx().GetStatus(h, nullptr, &size);
                if (r != -4) { ++bad; continue; }
                Bytes buf(size_t(size) + 1, 0);
                r = Zx().GetStatus(h, buf.data(), &size);
                // The second state's reply is longer, so a buffer sized for the first can be too
                // short by the time it is used. Such an attempt counts as neither good nor bad.
                if (r == -4) continue; // another reader moved the printer on: ask again
                buf.resize(size_t(size));
                // A reply mixed from two states would show as a length that disagrees with the
                // result, or as a missing or repeated status field.
                if (r == size && BinaryFields(buf).count(0x01) == 1) ++good;
                else ++bad;
            }
            Zx().CloseChannel(h);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(good.load(), 100);
    // Every good read uses up one of the 50 + 50 counted reads, so from 100 on the printer must be
    // in the third state, index 2.
    EXPECT_EQ(Zx().GetStateIndex(1, kName), good.load() >= 100 ? 2 : 1);
}

// Checks the second library build, which has the receive export but not the send export, the case
// a host meets when an entry point is absent.
TEST_F(SimPrinter, PartialLibraryLacksOnlyZXSend)
{
    HMODULE partial = LoadLibraryW((ExeDir() + L"zxapi_partial.dll").c_str());
    ASSERT_NE(partial, nullptr);
    EXPECT_NE(GetProcAddress(partial, "ZXReceive"), nullptr);
    EXPECT_EQ(GetProcAddress(partial, "ZXSend"), nullptr);
    FreeLibrary(partial);
}

// Runs in a child process (below): the crash must be an access violation
// raised inside the library's own code.
LONG CALLBACK CrashWitness(EXCEPTION_POINTERS* info)
{
    HMODULE owner = nullptr;
    // Finds the module that contains the faulting address. The second flag leaves its reference
    // count alone, so there is no handle to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(info->ExceptionRecord->ExceptionAddress), &owner);
    bool inside = owner == Zx().dll;
    // The exit code carries the finding to the parent: 77 for a fault inside the library, 78 for
    // one elsewhere. Ending the process here keeps later handlers from changing that code.
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        TerminateProcess(GetCurrentProcess(), inside ? 77 : 78);
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(SimPrinter, CrashChild)
{
    wchar_t entry[64] = {};
    // In an ordinary run the variable is not set and the test skips itself, since going on would
    // end the whole test program.
    if (!GetEnvironmentVariableW(L"SIMPRINTER_CRASH_ENTRY", entry, 64)) GTEST_SKIP() << "run by CrashOnRequest";
    char narrow[64] = {};
    WideCharToMultiByte(CP_ACP, 0, entry, -1, narrow, 64, nullptr, nullptr);
    Use(std::string("[state]\ncrash = ") + narrow + "\n");
    // The 1 puts the witness first in line, and vectored handlers run before frame-based ones, so
    // it sees the fault before the test framework can catch it.
    AddVectoredExceptionHandler(1, CrashWitness);
    int h = Open();
    int s = 0;
    // The crash is tied to one named entry point, so the open before it works normally and gives
    // GetStatus a handle to use.
    if (std::string(narrow) == "ZXGetStatus") Zx().GetStatus(h, nullptr, &s);
    else Zx().GetDeviceID(1, kName, nullptr, &s);
    TerminateProcess(GetCurrentProcess(), 79); // no fault
}

// Runs this same program again with only CrashChild selected, because the access violation ends
// the process it happens in.
TEST_F(SimPrinter, CrashOnRequest)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    for (const wchar_t* entry : {L"ZXGetStatus", L"ZXGetDeviceID"}) {
        // Set in this process so that the child inherits it.
        SetEnvironmentVariableW(L"SIMPRINTER_CRASH_ENTRY", entry);
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=SimPrinter.CrashChild";
        STARTUPINFOW si = {sizeof si};
        si.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(StartTestProcess(nullptr, &cmd[0], FALSE, 0, &si, &pi));
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        EXPECT_EQ(code, 77u) << "access violation inside zxapi.dll";
    }
    // If it stayed set, a later run of CrashChild in this process would no longer skip itself.
    SetEnvironmentVariableW(L"SIMPRINTER_CRASH_ENTRY", nullptr);
}

} // namespace

namespace {

// The sample descriptions shipped in bin/printers/.
class SamplePrinters : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Zx().Initialize(), 0); }
    void TearDown() override
    {
        Zx().Release();
        Zx().SetPrinterFile(nullptr);
    }
    // Loads a sample; its printer count, with no bad line in it.
    int Load(const wchar_t* file)
    {
        // Cleared first so that the errors=0 entry can only come from this load.
        Zx().ClearJournal();
        int n = Zx().SetPrinterFile((ExeDir() + L"printers\\" + file).c_str());
        EXPECT_NE(Zx().Journal().find(" errors=0\n"), std::string::npos) << Zx().Journal();
        return n;
    }
    // Status and error bytes of successive reads of one printer.
    std::vector<std::pair<int, int>> Reads(const char* printer, int count, std::vector<size_t>* inks = nullptr)
    {
        std::vector<std::pair<int, int>> out;
        int h = Zx().OpenChannel(1, printer, 0x10000005);
        EXPECT_GT(h, 0);
        for (int i = 0; i < count; ++i) {
            int size = 0;
            int r = Zx().GetStatus(h, nullptr, &size);
            // Marks a read that gave no status, keeping the result: 0 becomes -1000 and -17
            // becomes -1017, neither of which can be a status byte.
            if (r != -4) { out.emplace_back(-1000 + r, 0); continue; }
            Bytes buf(size_t(size) + 1, 0);
            EXPECT_GT(Zx().GetStatus(h, buf.data(), &size), 0);
            buf.resize(size_t(size));
            auto f = BinaryFields(buf);
            auto e = f.find(0x02);
            // A missing error field is recorded as -1, which keeps it apart from an error byte of
            // 0.
            out.emplace_back(f.find(0x01)->second.at(0), e == f.end() ? -1 : e->second.at(0));
            auto ink = f.find(0x0F);
            // Assumes 3-byte ink entries after the leading size byte: four inks make 13 bytes, and
            // (13 - 1) / 3 = 4.
            if (inks) inks->push_back(ink == f.end() ? 0 : (ink->second.size() - 1) / 3);
        }
        Zx().CloseChannel(h);
        return out;
    }
    // Cuts the model out of the device id: MDL:JOVSIM100; gives JOVSIM100. The buffer starts
    // zeroed and one byte is held back, so the text is always terminated; without an MDL: part the
    // result is empty.
    std::string Model(const char* printer)
    {
        char buf[256] = {};
        int size = sizeof buf - 1;
        Zx().GetDeviceID(1, printer, buf, &size);
        std::string id(buf);
        size_t m = id.find("MDL:");
        return m == std::string::npos ? std::string() : id.substr(m + 4, id.find(';', m) - m - 4);
    }
};

// The load counts two printers while three names answer, so one description can serve more than
// one name.
TEST_F(SamplePrinters, ReadyPrinters)
{
    for (const wchar_t* file : {L"ready4.txt", L"ready8.txt", L"printers.txt"}) {
        SCOPED_TRACE(std::string(file, file + wcslen(file)));
        EXPECT_EQ(Load(file), 2);
        EXPECT_EQ(Model("JOV Sim Printer"), "JOVSIM100");
        EXPECT_EQ(Model("JOV Sim Printer Two"), "JOVSIM100");
        EXPECT_EQ(Model("JOV Sim Other"), "JOVSIM200");
        std::vector<size_t> inks;
        EXPECT_EQ(Reads("JOV Sim Printer", 3, &inks), (std::vector<std::pair<int, int>>(3, {4, -1})));
        // The sixth character is the ink count in ready4 and ready8. In printers.txt it is an e,
        // which falls to the default of 4.
        size_t expected = file[5] == L'8' ? 8 : 4;
        EXPECT_EQ(inks, std::vector<size_t>(3, expected));
    }
}

TEST_F(SamplePrinters, RunOutAndSilent)
{
    EXPECT_EQ(Load(L"runout.txt"), 1);
    auto seen = Reads("JOV Sim Printer", 10);
    // The ink runs down over ten reads: two ready, four with status 3, then status 0 with error 5
    // twice and error 6 twice.
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {4, -1}, {4, -1}, {3, -1}, {3, -1}, {3, -1}, {3, -1}, {0, 5}, {0, 5}, {0, 6}, {0, 6}}));

    EXPECT_EQ(Load(L"silent.txt"), 2);
    EXPECT_EQ(Model("JOV Sim Printer"), "JOVSIM100");
    // The printer still opens and gives its device id; only its status read returns 0, recorded as
    // -1000.
    EXPECT_EQ(Reads("JOV Sim Other", 2), (std::vector<std::pair<int, int>>(2, {-1000, 0}))) << "no status";

    // The demo's description holds every printer the installation adds; the
    // second driver's stays ready.
    EXPECT_EQ(Load(L"demo.txt"), 2);
    EXPECT_EQ(Model("JOV Sim Other"), "JOVSIM200");
    EXPECT_EQ(Reads("JOV Sim Other", 2), (std::vector<std::pair<int, int>>(2, {4, -1})));
    // Twelve reads are taken, but only the first, sixth, tenth and last are checked, so the exact
    // length of each stage is left open.
    seen = Reads("JOV Sim Printer Two", 12);
    EXPECT_EQ(seen.front(), std::make_pair(4, -1));
    EXPECT_EQ(seen[5], std::make_pair(3, -1));
    EXPECT_EQ(seen[9], std::make_pair(0, 5));
    EXPECT_EQ(seen.back(), std::make_pair(0, 6));
}

} // namespace
