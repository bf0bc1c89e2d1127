// The shared printer map against real named mappings, real windows and a
// second process (this program started again with "--map-child").
#include "SharedPrinterMap.h"
#include "TraceLog.h"
#include "ProcessWatch.h"
#include "TestProgram.h"
#include "TestText.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Joins the process id with a counter, so two runs at the same time and two calls in one run get
// different mappings. The counter has no lock: the worker threads below do not call this function.
std::wstring UniqueMapName()
{
    static int counter = 0;
    return L"mapink-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

// A message-only window is never shown, but it has a real handle that IsWindow accepts until it is
// destroyed. DestroyWindow has to be called on the thread that made it.
HWND MakeWindow()
{
    return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// GetHandleInformation fails for a closed handle. Windows may give the same value to a handle
// opened later, so ask right after the call under test, before another handle is opened.
bool HandleIsOpen(HANDLE h)
{
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

// The map name the driver's set-up data gives, for MultiExecuteCheck.
std::wstring g_driverMapName;
// Answers 0, as for a driver without a map name, when no name is set or when the name and its NUL
// do not fit: "DriverMap" has 9 characters and needs an outSize of at least 10. The printer name
// plays no part.
int FakeMapFileName(const wchar_t* printer, wchar_t* out, int outSize)
{
    if (g_driverMapName.empty() || static_cast<int>(g_driverMapName.size()) >= outSize)
        return 0;
    wcscpy(out, g_driverMapName.c_str());
    return 1;
}

// The tests work on the map through handles of their own and check the raw records through the
// fixture's view, so a wrong write shows even when the result code looks right.
class PrinterMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        mapName = UniqueMapName();
        // Kept open for the whole test, so that the map survives a check
        // that closes the handle it was given.
        keeper = OpenMapFile(mapName.c_str());
        ASSERT_NE(nullptr, keeper);
        view = static_cast<PrinterMapEntry*>(MapViewOfFile(keeper, FILE_MAP_ALL_ACCESS, 0, 0, kPrinterMapSize));
        ASSERT_NE(nullptr, view);
        // MultiExecuteCheck takes no map name. With this name and the fake source, a check for a
        // named printer reaches the same map that Open() and the view use.
        g_driverMapName = mapName;
        SetMapFileNameSource(FakeMapFileName);
    }
    // Runs after a failed ASSERT in SetUp too, so the view and the handle may still be null here.
    void TearDown() override
    {
        SetMapFileNameSource(nullptr);
        g_driverMapName.clear();
        // Some tests destroy a window themselves to make its record stale, so a handle in this
        // list may already be dead.
        for (HWND w : windows)
            if (IsWindow(w))
                DestroyWindow(w);
        if (view)
            UnmapViewOfFile(view);
        if (keeper)
            CloseHandle(keeper);
    }
    HWND Window()
    {
        HWND w = MakeWindow();
        windows.push_back(w);
        return w;
    }
    HANDLE Open() { return OpenMapFile(mapName.c_str()); }
    // The bound of 520 ends the read even if a record's name has lost its NUL.
    std::wstring NameAt(int i) const
    {
        return std::wstring(view[i].name, wcsnlen(view[i].name, 520));
    }
    // Copies the complete mapping, so comparing two snapshots also finds a write into an unused
    // record or behind the end marker.
    std::vector<BYTE> Snapshot() const
    {
        const BYTE* p = reinterpret_cast<const BYTE*>(view);
        return std::vector<BYTE>(p, p + kPrinterMapSize);
    }
    // Fills records 0..count-1 with distinct names and an empty tray slot
    // holding 1; the marker goes after them when withMarker.
    void FillNames(int count, bool withMarker)
    {
        // Writes through the view without the map's own functions. With count equal to
        // kPrinterMapEntries the end marker is overwritten as well, which gives the tests a map
        // that has none.
        for (int i = 0; i < count; ++i) {
            std::wstring n = L"filled-" + std::to_wstring(i);
            memset(&view[i], 0, sizeof(PrinterMapEntry));
            wcscpy(view[i].name, n.c_str());
            view[i].trayWindow = 1;
        }
        if (withMarker && count < kPrinterMapEntries)
            view[count].name[0] = kPrinterMapEndMarker;
    }

    std::wstring mapName;
    HANDLE keeper = nullptr;
    PrinterMapEntry* view = nullptr;
    std::vector<HWND> windows;
};

TEST_F(PrinterMap, NewMapHasOnlyTheEndMarkerInRecordZero)
{
    EXPECT_EQ(kPrinterMapEndMarker, view[0].name[0]);
    const BYTE* p = reinterpret_cast<const BYTE*>(view);
    // The marker is one wchar_t and fills bytes 0 and 1, so the zero bytes start at 2.
    for (DWORD i = 2; i < kPrinterMapSize; ++i)
        ASSERT_EQ(0, p[i]) << "byte " << i;

    // Opening an existing map leaves its records alone.
    view[0].name[0] = L'X';
    HANDLE again = Open();
    ASSERT_NE(nullptr, again);
    // An open that set the map up again would have put the end marker back over the X.
    EXPECT_EQ(L'X', view[0].name[0]);
    CloseHandle(again);
}

// Three claims of one name and slot: the first is stored in record 0 and moves the marker to
// record 1, the second is refused because the first window lives, and the third replaces the value
// once that window is gone.
TEST_F(PrinterMap, ClaimLiveWindowAndReplaceDeadOne)
{
    HWND first = Window();
    HWND other = nullptr;
    HANDLE m1 = nullptr;
    ASSERT_EQ(kMapStored, MultiExecuteCheck(L"Printer A", L"USB001", kMapKindTray, first, &other, &m1));
    ASSERT_NE(nullptr, m1);
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(L"Printer A", NameAt(0));
    // The record holds a window as 32 bits. That loses nothing in 64-bit programs, because window
    // handles have only 32 significant bits.
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(first)), view[0].trayWindow);
    EXPECT_EQ(0u, view[0].statusWindow);
    EXPECT_EQ(0u, view[0].prefsWindow);
    EXPECT_EQ(kPrinterMapEndMarker, view[1].name[0]);

    HWND second = Window();
    HANDLE m2 = nullptr;
    EXPECT_EQ(kMapInUse, MultiExecuteCheck(L"Printer A", L"USB001", kMapKindTray, second, &other, &m2));
    EXPECT_EQ(first, other);
    // A check that finds the slot in use still hands over an open mapping handle, which the caller
    // must close.
    EXPECT_NE(nullptr, m2);
    CloseHandle(m2);

    // Only the window goes away. Its number stays in record 0, so the next claim has to notice by
    // itself that the holder is dead.
    DestroyWindow(first);
    HANDLE m3 = nullptr;
    EXPECT_EQ(kMapStored, MultiExecuteCheck(L"Printer A", L"USB001", kMapKindTray, second, &other, &m3));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(second)), view[0].trayWindow);
    EXPECT_EQ(kPrinterMapEndMarker, view[1].name[0]); // no second record
    CloseHandle(m3);
    CloseHandle(m1);
}

TEST_F(PrinterMap, NamesIgnoreCaseAndPortStandsInForEmptyPrinter)
{
    HANDLE m = Open();
    HWND w1 = Window(), w2 = Window(), other = nullptr;
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, L"Printer A", kMapKindStatus, w1, &other));
    EXPECT_EQ(kMapInUse, CheckMapPrinter(m, L"PRINTER a", kMapKindStatus, w2, &other));
    EXPECT_EQ(w1, other);
    // Kind 2 is the status slot too.
    EXPECT_EQ(kMapInUse, CheckMapPrinter(m, L"printer A", kMapKindStatusToo, w2, &other));
    EXPECT_EQ(w1, other);
    // The slots of one record are independent: w1 holds the status slot, yet w2 gets the
    // preferences slot. The record keeps the spelling of the first claim.
    EXPECT_EQ(kMapStored, CheckMapPrinter(m, L"printer a", kMapKindPreferences, w2, &other));
    EXPECT_EQ(L"Printer A", NameAt(0));
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(w2)), view[0].prefsWindow);

    CloseHandle(m);

    // A printer known only by its port is recorded under the port name; with
    // no printer name there is no driver, so the default map is used.
    std::wstring port = L"MAPINK" + std::to_wstring(GetCurrentProcessId()) + L":";
    // The process id in the port name keeps this record apart from other users of the default map,
    // which is not private to the test.
    HANDLE mp = nullptr;
    ASSERT_EQ(kMapStored, MultiExecuteCheck(L"", port.c_str(), kMapKindTray, w1, &other, &mp));
    ASSERT_NE(nullptr, mp);
    auto* defaultView = static_cast<PrinterMapEntry*>(MapViewOfFile(mp, FILE_MAP_READ, 0, 0, kPrinterMapSize));
    ASSERT_NE(nullptr, defaultView);
    // Other programs may have records in the default map, so the record is searched for and not
    // expected at index 0.
    int found = -1;
    for (int i = 0; i < kPrinterMapEntries && defaultView[i].name[0] != kPrinterMapEndMarker; ++i)
        if (port == defaultView[i].name)
            found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(w1)), defaultView[found].trayWindow);
    // Lower case shows that a release ignores case as a claim does. It has to come after the
    // search above, which compares exactly.
    CharLowerW(&port[0]);
    ReleaseMapSlot(mp, nullptr, port.c_str(), kMapKindTray);
    // The tray slot was the record's only one in use, so the release frees the record, and a first
    // character of 0 marks it as free.
    EXPECT_EQ(0, defaultView[found].name[0]);
    UnmapViewOfFile(defaultView);
    CloseHandle(mp);
}

// Printer A gets record 0 with two slots, Printer B record 1, and the marker moves to record 2.
// Releasing A's tray slot leaves the record because its status slot is taken; clearing that one
// too frees it.
TEST_F(PrinterMap, RecordFreedOnlyWhenAllSlotsAreEmpty)
{
    HANDLE m = Open();
    HWND status = Window(), tray = Window(), other = nullptr;
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, L"Printer A", kMapKindStatus, status, &other));
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, L"Printer A", kMapKindTray, tray, &other));
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, L"Printer B", kMapKindTray, tray, &other));

    ReleaseMapSlot(m, L"Printer A", L"", kMapKindTray);
    EXPECT_EQ(L"Printer A", NameAt(0));
    EXPECT_EQ(0u, view[0].trayWindow);
    EXPECT_NE(0u, view[0].statusWindow);

    // An unknown name and a bad kind change nothing.
    std::vector<BYTE> before = Snapshot();
    ClearMapSlot(m, L"Printer C", kMapKindStatus);
    ClearMapSlot(m, L"Printer A", 4);
    ClearMapSlot(m, L"Printer A", -1);
    EXPECT_TRUE(before == Snapshot());

    ClearMapSlot(m, L"printer a", kMapKindStatus);
    EXPECT_EQ(0, view[0].name[0]);
    EXPECT_EQ(0u, view[0].statusWindow);

    // The freed record is reused; the marker stays after "Printer B".
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, L"Printer D", kMapKindPreferences, status, &other));
    EXPECT_EQ(L"Printer D", NameAt(0));
    EXPECT_EQ(0u, view[0].statusWindow);
    EXPECT_EQ(0u, view[0].trayWindow);
    // Taking a freed record must not move the marker: one written after record 0 would hide
    // Printer B in record 1.
    EXPECT_EQ(kPrinterMapEndMarker, view[2].name[0]);
    EXPECT_EQ(0, view[3].name[0]);
    EXPECT_TRUE(HandleIsOpen(m));
    CloseHandle(m);
}

TEST_F(PrinterMap, FiveHundredthNameRefusedUntilOneIsFreed)
{
    HWND w = Window(), other = nullptr;
    HANDLE m = Open();
    // P0 to P498 take records 0 to 498 and push the marker into record 499, the last one. One more
    // new name would need a place for the marker behind the end of the map, so it is refused. The
    // same window may stand in many records.
    for (int i = 0; i < 499; ++i) {
        std::wstring n = L"P" + std::to_wstring(i);
        ASSERT_EQ(kMapStored, CheckMapPrinter(m, n.c_str(), kMapKindTray, w, &other)) << i;
    }
    EXPECT_EQ(kPrinterMapEndMarker, view[499].name[0]);

    std::vector<BYTE> before = Snapshot();
    EXPECT_EQ(kMapError, CheckMapPrinter(m, L"one too many", kMapKindTray, w, &other));
    EXPECT_FALSE(HandleIsOpen(m)); // the failure closes the handle it was given
    EXPECT_TRUE(before == Snapshot());

    // The refused claim closed the old handle, so a new one is needed.
    m = Open();
    ClearMapSlot(m, L"P250", kMapKindTray);
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, L"one too many", kMapKindTray, w, &other));
    // Names were stored in order, so P250 was in record 250. The new name takes that freed record,
    // and the marker can stay in the last one.
    EXPECT_EQ(L"one too many", NameAt(250));
    CloseHandle(m);
}

TEST_F(PrinterMap, FullMapWithoutEndMarkerIsAFailure)
{
    // With no marker to stop at, a search has to end at the record count. A new name then finds
    // neither a free record nor a marker and is refused.
    FillNames(kPrinterMapEntries, false);
    std::vector<BYTE> before = Snapshot();
    HWND w = Window(), other = nullptr;
    HANDLE m = Open();
    EXPECT_EQ(kMapError, CheckMapPrinter(m, L"new printer", kMapKindTray, w, &other));
    EXPECT_TRUE(before == Snapshot());
    // The names it holds are still found.
    m = Open();
    // The name is in the last record with an empty status slot, so the claim needs no new record
    // and succeeds in a full map.
    EXPECT_EQ(kMapStored, CheckMapPrinter(m, L"FILLED-499", kMapKindStatus, w, &other));
    CloseHandle(m);
}

TEST_F(PrinterMap, RefusedNamesAndKindsWriteNothing)
{
    HWND w = Window();
    std::wstring longest(kPrinterMapMaxName, L'n');
    std::wstring tooLong(kPrinterMapMaxName + 1, L'n');
    // Stored as a name, this would read as the end of the map and hide the records behind it.
    const wchar_t markerFirst[] = {kPrinterMapEndMarker, L'x', 0};
    struct Case {
        const wchar_t* label;
        const wchar_t* name;
        int kind;
        int result;
    } cases[] = {
        {L"kind 4", L"Printer A", 4, kMapInUse},
        {L"kind -1", L"Printer A", -1, kMapInUse},
        {L"520 characters", tooLong.c_str(), kMapKindTray, kMapError},
        {L"empty", L"", kMapKindTray, kMapError},
        {L"null", nullptr, kMapKindTray, kMapError},
        {L"starts with the marker character", markerFirst, kMapKindTray, kMapError},
    };
    // The two kinds of refusal differ. A bad kind answers kMapInUse without a window and leaves
    // the handle open; a bad name answers kMapError and closes it. So each pass opens a handle of
    // its own and closes it only when the check did not.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.label).c_str());
        std::vector<BYTE> before = Snapshot();
        HANDLE m = Open();
        // Starts as a value that is not null, so the check below proves that a refusal clears it.
        HWND other = reinterpret_cast<HWND>(1);
        EXPECT_EQ(c.result, CheckMapPrinter(m, c.name, c.kind, w, &other));
        EXPECT_EQ(nullptr, other);
        EXPECT_TRUE(before == Snapshot());
        EXPECT_EQ(c.result != kMapError, HandleIsOpen(m));
        if (c.result != kMapError)
            CloseHandle(m);
    }

    // A bad kind for a recorded name also answers 1 with no window.
    HANDLE m = Open();
    HWND other = nullptr;
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, longest.c_str(), kMapKindTray, w, &other));
    EXPECT_EQ(longest, NameAt(0));
    EXPECT_EQ(kMapInUse, CheckMapPrinter(m, longest.c_str(), 9, w, &other));
    EXPECT_EQ(nullptr, other);
    CloseHandle(m);
}

TEST_F(PrinterMap, UnmappableHandleIsClosedAndFails)
{
    HANDLE readOnly = nullptr;
    // The duplicate carries read access only, so it cannot be mapped for writing. CheckMapPrinter
    // closes the handle it was given, while the keeper stays open and the map lives on.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), keeper, GetCurrentProcess(), &readOnly, FILE_MAP_READ, FALSE, 0));
    HWND other = nullptr;
    EXPECT_EQ(kMapError, CheckMapPrinter(readOnly, L"Printer A", kMapKindTray, Window(), &other));
    EXPECT_FALSE(HandleIsOpen(readOnly));
    EXPECT_EQ(kMapError, CheckMapPrinter(nullptr, L"Printer A", kMapKindTray, Window(), &other));
    ClearMapSlot(nullptr, L"Printer A", kMapKindTray); // nothing to do, no crash
}

TEST_F(PrinterMap, MultiExecuteCheckArguments)
{
    HWND other = nullptr;
    HANDLE m = nullptr;
    EXPECT_EQ(kMapError, MultiExecuteCheck(L"Printer A", L"", kMapKindTray, Window(), nullptr, &m));
    EXPECT_EQ(kMapError, MultiExecuteCheck(L"Printer A", L"", kMapKindTray, Window(), &other, nullptr));
    // A refused check gives no handle back.
    m = reinterpret_cast<HANDLE>(1);
    // With neither a printer nor a port there is no name to record. The handle is set to null, so
    // a caller cannot close a leftover value such as the 1 put in above.
    EXPECT_EQ(kMapError, MultiExecuteCheck(L"", L"", kMapKindTray, Window(), &other, &m));
    EXPECT_EQ(nullptr, m);
}

TEST(PrinterMapName, DriverValueElseDefault)
{
    wchar_t out[64];
    g_driverMapName = L"DriverMap";
    SetMapFileNameSource(FakeMapFileName);
    // The result is the length without the NUL: 9 for "DriverMap". GetMapFileName below answers
    // only 1 or 0.
    EXPECT_EQ(9, GetMapName(L"Printer A", out, 64));
    EXPECT_STREQ(L"DriverMap", out);
    EXPECT_EQ(1, GetMapFileName(L"Printer A", out, 64));
    // The fake source still has a name to give, so the 0 shows that it was not asked. The output
    // buffer is emptied as well.
    EXPECT_EQ(0, GetMapFileName(L"", out, 64)); // empty printer: not looked up
    EXPECT_STREQ(L"", out);

    g_driverMapName.clear();
    EXPECT_EQ(19, GetMapName(L"Printer A", out, 64));
    EXPECT_STREQ(L"JovV5MapFile_Ink_02", out);
    // The default name has 19 characters and needs room for 20 with its NUL, so a buffer of 19
    // gives 0 and not a cut name.
    EXPECT_EQ(0, GetMapName(L"Printer A", out, 19)); // no room for the NUL
    EXPECT_EQ(0, GetMapName(L"Printer A", nullptr, 64));
    SetMapFileNameSource(nullptr);

    // Without a driver the real lookup falls back to the default name.
    EXPECT_EQ(0, GetMapFileName(L"mapink no such printer", out, 64));
    EXPECT_EQ(19, GetMapName(L"mapink no such printer", out, 64));
}

// The tray log tells which way a check went.
TEST_F(PrinterMap, TrayLogLines)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring log = std::wstring(temp) + L"mapink-traylog-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(log.c_str());
    SetTrayLogPath(log.c_str());
    SetTrayLogEnable(1);
    HWND w1 = Window(), w2 = Window(), other = nullptr;
    HANDLE m = nullptr;
    MultiExecuteCheck(L"Printer A", L"", kMapKindTray, w1, &other, &m);   // added: [3]
    CheckMapPrinter(m, L"Printer A", kMapKindStatus, w1, &other);        // empty slot: [1]
    CheckMapPrinter(m, L"Printer A", kMapKindStatus, w2, &other);        // live window
    DestroyWindow(w1);
    CheckMapPrinter(m, L"Printer A", kMapKindStatus, w2, &other);        // dead window: [2]
    // Switch and path are global, so both are reset before the file is read; later tests would
    // otherwise go on logging into it.
    SetTrayLogEnable(0);
    SetTrayLogPath(nullptr);
    CloseHandle(m);

    std::string text;
    HANDLE f = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    text.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, &text[0], static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(f);
    DeleteFileW(log.c_str());
    size_t at = 0;
    // Each search starts where the previous line was found, so the lines must appear in this
    // order. The CheckMapPrinter lines between the MultiExecuteCheck pair show that the outer
    // check calls the inner one. Note the two blanks in "exit  : MultiExecuteCheck".
    for (const char* line : {"enter : MultiExecuteCheck", "enter : CheckMapPrinter", "exit : CheckMapPrinter(0)[3]",
                             "exit  : MultiExecuteCheck", "exit : CheckMapPrinter(0)[1]", "exit : CheckMapPrinter(1)",
                             "exit : CheckMapPrinter(0)[2]"}) {
        at = text.find(line, at);
        ASSERT_NE(std::string::npos, at) << line << "\n" << text;
    }
}

// Two processes: a child claims the tray slot with its own window; while it
// lives, this process and a second child are told that window; once it has
// ended, its dead window is replaced.
struct Child {
    // StartChild fills these handles and EndChild closes them, so a Child serves for one process
    // only.
    PROCESS_INFORMATION pi = {};
    HANDLE ready = nullptr;
    HANDLE quit = nullptr;
};

bool StartChild(Child& child, const std::wstring& mapName, const std::wstring& tag)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring readyName = L"mapink-ready-" + tag, quitName = L"mapink-quit-" + tag;
    // Both events exist before the process starts, because the child only opens them by name. They
    // are manual-reset, so a signal given before the other side waits is not lost.
    child.ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    child.quit = CreateEventW(nullptr, TRUE, FALSE, quitName.c_str());
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --map-child " + mapName + L" " + readyName + L" " + quitName;
    STARTUPINFOW si = {sizeof(si)};
    // CreateProcessW may write into its command line, so it gets a writable copy ending in a NUL.
    // Only the program path is quoted; the other arguments contain no blanks.
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    return StartTestProcess(exe, buf.data(), FALSE, 0, &si, &child.pi) != 0;
}

DWORD EndChild(Child& child)
{
    SetEvent(child.quit);
    WaitForSingleObject(child.pi.hProcess, 20000);
    // 99 remains if the exit code cannot be read. It differs from the claim results and from the
    // 98 a child returns when its own set-up fails.
    DWORD code = 99;
    GetExitCodeProcess(child.pi.hProcess, &code);
    CloseHandle(child.pi.hProcess);
    CloseHandle(child.pi.hThread);
    CloseHandle(child.ready);
    CloseHandle(child.quit);
    return code;
}

TEST_F(PrinterMap, TwoProcessesClaimOneSlot)
{
    std::wstring tag = std::to_wstring(GetCurrentProcessId());
    Child first;
    ASSERT_TRUE(StartChild(first, mapName, tag + L"a"));
    // The child signals ready only after its claim, so the check below cannot reach the slot
    // first.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.ready, 20000));

    HWND mine = Window(), other = nullptr;
    HANDLE m = Open();
    ASSERT_EQ(kMapInUse, CheckMapPrinter(m, L"Shared Printer", kMapKindTray, mine, &other));
    DWORD owner = 0;
    GetWindowThreadProcessId(other, &owner);
    EXPECT_EQ(first.pi.dwProcessId, owner);

    Child second;
    ASSERT_TRUE(StartChild(second, mapName, tag + L"b"));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second.ready, 20000));
    // The second child has to end before the first: its result was kMapInUse because the first
    // one's window was alive. EndChild waits for the process, so after the next line the first
    // window is gone too.
    EXPECT_EQ(static_cast<DWORD>(kMapInUse), EndChild(second));
    EXPECT_EQ(static_cast<DWORD>(kMapStored), EndChild(first));

    // The first child ended without clearing its slot. The record still holds its dead window, and
    // this claim replaces it.
    EXPECT_EQ(kMapStored, CheckMapPrinter(m, L"Shared Printer", kMapKindTray, mine, &other));
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(mine)), view[0].trayWindow);
    CloseHandle(m);
}

// A window recorded after the claim (the tray program claims with a
// placeholder, then writes its window): only a record that exists is
// written, and the result says where the walk ended.
TEST_F(PrinterMap, SetMapSlotWritesOnlyAnExistingRecord)
{
    HANDLE m = Open();
    HWND w = Window(), other = nullptr;
    // The value -1 stands in the slot as a placeholder, so the record exists before the real
    // window is written into it.
    ASSERT_EQ(kMapStored, CheckMapPrinter(m, L"Printer A", kMapKindTray, reinterpret_cast<HWND>(-1), &other));
    EXPECT_EQ(0, SetMapSlot(m, L"PRINTER a", kMapKindTray, w));
    EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(w)), view[0].trayWindow);
    EXPECT_EQ(0, SetMapSlot(m, L"Printer A", 7, w)) << "a kind without a slot writes nothing";
    EXPECT_EQ(0u, view[0].statusWindow);
    EXPECT_EQ(0u, view[0].prefsWindow);

    const std::vector<BYTE> before = Snapshot();
    // SetMapSlot tells its outcomes apart: 0 for a record that was found, -2 at the marker, -1 for
    // a missing name, 1 when the records run out. Unlike CheckMapPrinter it leaves the handle open
    // after a failure, so m stays in use to the end.
    EXPECT_EQ(-2, SetMapSlot(m, L"Printer B", kMapKindTray, w)) << "the walk ends at the marker";
    EXPECT_EQ(-1, SetMapSlot(m, nullptr, kMapKindTray, w));
    EXPECT_TRUE(before == Snapshot()) << "no record is taken";
    FillNames(kPrinterMapEntries, false);
    EXPECT_EQ(1, SetMapSlot(m, L"Printer B", kMapKindTray, w)) << "no record and no marker";
    CloseHandle(m);
}

// Programs of several printers start at once (an installation starts one
// tray program per printer): claims of different names at the same moment
// each get a record of their own, and releases at the same moment free
// every record, with freed records taken again.
TEST_F(PrinterMap, ClaimsAndReleasesAtTheSameMomentLoseNoName)
{
    const int kThreads = 6;
    struct Worker {
        std::wstring name;
        HANDLE mapping;
        HANDLE start;
        bool release;
        HWND value;
        int result;
    };
    // Starts one thread per worker, holds them at a common event and releases them together, so
    // their calls overlap. The threads get pointers into the vector, so it must not grow or go
    // away before they have been waited for.
    auto runAll = [&](std::vector<Worker>& workers) {
        HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::vector<HANDLE> threads;
        for (Worker& w : workers) {
            w.start = start;
            threads.push_back(CreateThread(
                nullptr, 0,
                [](void* p) -> DWORD {
                    Worker& w = *static_cast<Worker*>(p);
                    WaitForSingleObject(w.start, INFINITE);
                    if (w.release)
                        ClearMapSlot(w.mapping, w.name.c_str(), kMapKindTray);
                    else
                        w.result = CheckMapPrinter(w.mapping, w.name.c_str(), kMapKindTray, w.value, nullptr);
                    return 0;
                },
                &w, 0, nullptr));
        }
        SetEvent(start);
        for (HANDLE t : threads) {
            // The limit turns threads that block each other into a failure where the test would
            // otherwise hang.
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 60000));
            CloseHandle(t);
        }
        CloseHandle(start);
    };
    // How many records before the end marker hold the name, and the tray
    // slot of the first.
    auto find = [&](const PrinterMapEntry* records, const std::wstring& name, uint32_t* tray) {
        // The count goes up only on a match, and the first match alone sets tray. A result of 0
        // means a lost name, 2 or more a name recorded twice. A freed record has an empty name and
        // is passed over.
        int count = 0;
        for (int i = 0; i < kPrinterMapEntries && records[i].name[0] != kPrinterMapEndMarker; ++i)
            if (lstrcmpiW(records[i].name, name.c_str()) == 0 && count++ == 0) *tray = records[i].trayWindow;
        return count;
    };
    // Threads collide only now and then, so the race is repeated 150 times, each on a new map that
    // holds nothing but its marker.
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::wstring name = UniqueMapName();
        HANDLE mapping = OpenMapFile(name.c_str());
        ASSERT_NE(nullptr, mapping);
        auto* records = static_cast<PrinterMapEntry*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kPrinterMapSize));
        ASSERT_NE(nullptr, records);
        std::vector<Worker> claims;
        // The values are plain numbers, not windows: thread 3 claims "Printer 3" with 0x1003. As
        // they differ, a slot written by the wrong thread shows.
        for (int i = 0; i < kThreads; ++i)
            claims.push_back({L"Printer " + std::to_wstring(i), mapping, nullptr, false,
                              reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x1000 + i)), -1});
        runAll(claims);
        for (const Worker& w : claims) {
            uint32_t tray = 0;
            EXPECT_EQ(kMapStored, w.result);
            ASSERT_EQ(1, find(records, w.name, &tray)) << TestText::Narrow(w.name);
            EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(w.value)), tray);
        }
        // Half of them end while the others' printers come again under new
        // names: the new names take the freed records or records after them.
        std::vector<Worker> mixed;
        // Workers 0, 2 and 4 release their printers while 1, 3 and 5 claim a second name: worker 3
        // adds "Again 3" with 0x2003 and "Printer 3" stays. Six names must remain. The copied
        // start event is already closed, but runAll sets a new one.
        for (int i = 0; i < kThreads; ++i) {
            Worker w = claims[i];
            if (i % 2 == 0) {
                w.release = true;
            } else {
                w.name = L"Again " + std::to_wstring(i);
                w.value = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x2000 + i));
            }
            mixed.push_back(w);
        }
        runAll(mixed);
        for (int i = 0; i < kThreads; ++i) {
            uint32_t tray = 0;
            if (i % 2 == 0) {
                EXPECT_EQ(0, find(records, claims[i].name, &tray)) << "released " << i;
            } else {
                EXPECT_EQ(1, find(records, claims[i].name, &tray)) << "kept " << i;
                ASSERT_EQ(1, find(records, mixed[i].name, &tray)) << "new " << i;
                EXPECT_EQ(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(mixed[i].value)), tray);
            }
        }
        UnmapViewOfFile(records);
        CloseHandle(mapping);
        // Comes after the unmapping, so a failed round frees its map too. Later rounds are left
        // out and do not repeat the same failure.
        if (HasFatalFailure() || HasFailure()) break;
    }
}

// The child: claim, report ready, hold the window until told to quit. The
// exit code is the claim's result.
int RunChild(const wchar_t* mapName, const wchar_t* readyName, const wchar_t* quitName)
{
    // Each event is opened with just the right it needs: the child sets ready and waits for quit.
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyName);
    HANDLE quit = OpenEventW(SYNCHRONIZE, FALSE, quitName);
    HANDLE m = OpenMapFile(mapName);
    HWND w = MakeWindow();
    // Returns before ready is signalled, so the parent's wait for ready does not succeed for a
    // child that never claimed.
    if (!ready || !quit || !m || !w)
        return 98;
    HWND other = nullptr;
    int result = CheckMapPrinter(m, L"Shared Printer", kMapKindTray, w, &other);
    SetEvent(ready);
    // The limit lets the child end by itself if the parent fails before it can signal quit.
    WaitForSingleObject(quit, 20000);
    // The slot is left as it is on purpose of the test: the map keeps the number of a dead window
    // for the parent to replace.
    DestroyWindow(w);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    int wargc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    // A child has exactly five arguments: program, "--map-child", map name, ready event and quit
    // event. It must leave here, before the tests run, or it would start children of its own.
    if (wargv && wargc == 5 && wcscmp(wargv[1], L"--map-child") == 0)
        return RunChild(wargv[2], wargv[3], wargv[4]);
    return RunTestProgram(argc, argv);
}
