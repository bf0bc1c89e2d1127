/*
 * Exercises a scope-based trace log and a line-based tray log through the files they write and the
 * registry values that switch them. LogTest gives its tests a folder, two log paths and a fixed
 * tick count, so that expected output can be built exactly, prefix included. Switches, paths and
 * tick source are process-wide state, so the fixture sets them before a test and resets them after
 * it. The tests outside the fixture set what they need themselves; the registry test also
 * redirects HKEY_CURRENT_USER and must undo that before it removes its private key.
 */
#include "TraceLog.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// 70 minutes, 5 seconds and 123 milliseconds since the system started.
const DWORD kTick = 70 * 60000 + 5 * 1000 + 123;
DWORD FixedTick() { return kTick; }

// The process id in the name keeps test programs running at the same time apart. GetTempPathW ends
// its result with a backslash, so none is added here.
std::wstring TestFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"jov_test_foundation_" + std::to_wstring(GetCurrentProcessId());
}

// Sharing for read and write lets the file be read even while a log still has it open. A file that
// cannot be opened gives an empty string, just like an empty file.
std::string ReadAll(const std::wstring& path)
{
    std::string data;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return data;
    char buffer[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count has to be tested as
    // well as the result.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        data.append(buffer, got);
    CloseHandle(file);
    return data;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Each test gets a fresh folder for its log files; both logs are off and
// pointed there, and the tick count is fixed.
class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = TestFolder();
        // The result is ignored because the folder may be left from an earlier run; the deletions
        // below then remove old logs that would spoil exact comparisons.
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_trace = m_folder + L"\\JOV4.LOG";
        m_tray = m_folder + L"\\Z_K40IC.LOG";
        DeleteFileW(m_trace.c_str());
        DeleteFileW(m_tray.c_str());
        SetTraceLogPath(m_trace.c_str());
        SetTrayLogPath(m_tray.c_str());
        SetTraceTickSource(FixedTick);
        SetTraceEnable(0);
        SetTrayLogEnable(0);
    }
    void TearDown() override
    {
        // The switches go off first, so nothing is logged while the paths return to their
        // defaults.
        SetTraceEnable(0);
        SetTrayLogEnable(0);
        SetTraceLogPath(nullptr);
        SetTrayLogPath(nullptr);
        SetTraceTickSource(nullptr);
        DeleteFileW(m_trace.c_str());
        DeleteFileW(m_tray.c_str());
        // RemoveDirectoryW removes only an empty folder, so both logs have to be deleted before
        // it.
        RemoveDirectoryW(m_folder.c_str());
    }

    // The engine log as text, after its byte-order mark.
    std::wstring TraceText()
    {
        // The file must hold FF FE and then two bytes for each character. Only the first mark is
        // cut off, so a second one further on would stay in the text and fail the comparison.
        std::string bytes = ReadAll(m_trace);
        EXPECT_GE(bytes.size(), 2u);
        EXPECT_EQ(0, bytes.size() % 2);
        if (bytes.size() < 2)
            return std::wstring();
        EXPECT_EQ('\xFF', bytes[0]);
        EXPECT_EQ('\xFE', bytes[1]);
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }

    // The time part is kTick written out: 4205123 ms is 70 minutes with 5123 ms left, hence
    // 70:05.123. The thread id is that of the caller, so this must run on the thread that wrote
    // the log.
    std::wstring Prefix()
    {
        wchar_t prefix[64];
        _snwprintf(prefix, 63, L"%04X;%04X;   70:05.123; ", static_cast<unsigned>(GetCurrentProcessId()),
                   static_cast<unsigned>(GetCurrentThreadId()));
        // _snwprintf adds no terminator when the text fills the limit, so the last element is set
        // by hand.
        prefix[63] = 0;
        return prefix;
    }

    // The lines bring their own newline; only the prefix is added. An indent belongs to the line,
    // as it follows the prefix.
    std::wstring Lines(const std::vector<std::wstring>& lines)
    {
        std::wstring all;
        for (const std::wstring& line : lines)
            all += Prefix() + line;
        return all;
    }

    std::wstring m_folder;
    std::wstring m_trace;
    std::wstring m_tray;
};

} // namespace

TEST_F(LogTest, SwitchedOffTouchesNoFileOrFolder)
{
    // This folder is never created, so its absence at the end shows that the silent calls made
    // neither file nor folder.
    std::wstring missing = m_folder + L"\\not there";
    SetTraceLogPath((missing + L"\\JOV4.LOG").c_str());
    SetTrayLogPath((missing + L"\\Z_K40IC.LOG").c_str());
    {
        CTraceLog scope(L"COff::Method");
        EXPECT_EQ(0, scope.Printf(L"text %d\n", 1));
        const unsigned char bytes[] = { 1, 2, 3 };
        scope.DumpBytes(bytes, 3, 1, L"label:");
        scope.DumpStatusReply(bytes, 3, 1);
        // The scope is still open here, yet it is not counted because the switch was off when it
        // was opened.
        EXPECT_EQ(0, CTraceLog::GetDepth(0));
    }
    EXPECT_EQ(0, TrayLogWrite(L"text"));
    EXPECT_EQ(0, TrayLogWriteText(L"label", L"text"));
    EXPECT_EQ(0, TrayLogWriteNumber(L"label", 3));
    EXPECT_FALSE(Exists(missing));

    // A scope opened while the switch was off stays silent when it goes on.
    SetTraceLogPath(m_trace.c_str());
    CTraceLog silent(L"CSilent::Method");
    SetTraceEnable(1);
    EXPECT_EQ(0, silent.Printf(L"late\n"));
    EXPECT_FALSE(Exists(m_trace));
}

TEST_F(LogTest, ScopesWriteEntryBlocksIndentedByDepth)
{
    SetTraceEnable(1);
    {
        CTraceLog outer(L"COuter::Run");
        EXPECT_EQ(1, CTraceLog::GetDepth(0));
        outer.Printf(L"value %d %s\n", 1, L"one");
        {
            CTraceLog inner(L"CInner::Go", 5); // not a level: counts as level 0
            // Level 5 falls back to level 0, so the inner scope nests in the outer one and the
            // depth becomes 2.
            EXPECT_EQ(2, CTraceLog::GetDepth(0));
            inner.Printf(L"inner\n");
        }
        outer.Printf(L"PrMonitoringStart() Exit\n");
    }
    EXPECT_EQ(0, CTraceLog::GetDepth(0));
    {
        // A scope without a name still writes the empty line and the dashes and still raises the
        // depth; only the name line is left out.
        CTraceLog unnamed(nullptr);
        unnamed.Printf(L"own line\n");
    }
    // An entry block is indented by the depth before its scope is counted, and texts by the depth
    // after it. The outer block therefore has no indent and its texts two spaces, while the inner
    // block has two and its text four. The text after the inner scope is back at two.
    EXPECT_EQ(Lines({ L"\n", L"---\n", L"COuter::Run\n", L"  value 1 one\n",
                      L"  \n", L"  ---\n", L"  CInner::Go\n", L"    inner\n",
                      L"  PrMonitoringStart() Exit\n",
                      L"\n", L"---\n", L"  own line\n" }),
              TraceText())
        << "one byte-order mark at the start, none before later texts";
}

TEST_F(LogTest, DepthPerLevelAndAfterExceptions)
{
    SetTraceEnable(1);
    {
        CTraceLog one(L"LevelOne", 1);
        CTraceLog two(L"LevelTwo", 2);
        // Depth is counted per level: scopes on levels 1 and 2 leave level 0 at zero and do not
        // add to each other.
        EXPECT_EQ(0, CTraceLog::GetDepth(0));
        EXPECT_EQ(1, CTraceLog::GetDepth(1));
        EXPECT_EQ(1, CTraceLog::GetDepth(2));
        EXPECT_EQ(CTraceLog::GetDepth(0), CTraceLog::GetDepth(-1)) << "other levels read level 0";
    }
    try {
        CTraceLog outer(L"CThrow::Outer");
        CTraceLog inner(L"CThrow::Inner");
        EXPECT_EQ(2, CTraceLog::GetDepth(0));
        // Stack unwinding runs both destructors, which must bring the depth back to zero without
        // any explicit close.
        throw std::runtime_error("leave both scopes");
    } catch (const std::runtime_error&) {
    }
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(0, CTraceLog::GetDepth(level));

    // Switching off between open and close must not unbalance the depth.
    {
        CTraceLog scope(L"CToggle::Method");
        // The scope was counted when it opened, so its destructor has to count it down even though
        // the switch is now off.
        SetTraceEnable(0);
    }
    EXPECT_EQ(0, CTraceLog::GetDepth(0));
}

TEST_F(LogTest, DumpsAreWrittenAsData)
{
    SetTraceEnable(1);
    const unsigned char bytes[] = { 0x40, 0x42, 0x44 };
    const unsigned char all[] = { 0x00, 0x0F, 0xA5, 0xFF };
    {
        CTraceLog scope(nullptr);
        // Removes the entry block the scope has just written, so the expected text starts with the
        // first dump. The next write creates the file anew, with its byte-order mark.
        DeleteFileW(m_trace.c_str());
        // The label holds format specifiers on purpose: it must reach the file as it stands. Used
        // as a format, it would read arguments that were never passed.
        scope.DumpBytes(bytes, 3, 1, L"label %s%n%d:");
        scope.DumpStatusReply(bytes, 3, 1);
        // 00 and 0F check that small values keep their leading zero.
        scope.DumpBytes(all, 4, 1, L"x");
        // Nothing for an empty dump, missing data or a missing label.
        scope.DumpBytes(bytes, 0, 1, L"zero:");
        scope.DumpBytes(bytes, -1, 1, L"negative:");
        scope.DumpBytes(nullptr, 3, 1, L"null:");
        scope.DumpBytes(bytes, 3, 1, nullptr);
        scope.DumpBytes(bytes, 3, 1, L"");
    }
    EXPECT_EQ(Lines({ L"  label %s%n%d:40 42 44\n", L"  Binary Status Reply:40 42 44\n", L"  x00 0F A5 FF\n" }),
              TraceText());

    // There is no room for a terminator: ByteToHex delivers exactly two digits, high half first,
    // so they are compared one by one.
    wchar_t hex[2];
    CTraceLog::ByteToHex(0xC3, hex);
    EXPECT_EQ(L'C', hex[0]);
    EXPECT_EQ(L'3', hex[1]);
}

TEST_F(LogTest, UnwritableTracePathIsSilent)
{
    SetTraceEnable(1);
    SetTraceLogPath((m_folder + L"\\missing folder\\JOV4.LOG").c_str());
    CTraceLog scope(L"CNowhere::Method");
    EXPECT_EQ(0, scope.Printf(L"dropped\n"));
    // The log must not create missing folders on its own.
    EXPECT_FALSE(Exists(m_folder + L"\\missing folder"));

    // A log file held open by another writer: the text is dropped.
    SetTraceLogPath(m_trace.c_str());
    // Opened before the file is taken, so that only the Printf calls below meet the busy file.
    CTraceLog writer(nullptr);
    // Sharing for read alone makes any other attempt to open the file for writing fail while this
    // handle is open.
    HANDLE busy = CreateFileW(m_trace.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, busy);
    EXPECT_EQ(0, writer.Printf(L"dropped\n"));
    CloseHandle(busy);
    // A failed write is not remembered: the same scope writes again as soon as the file is free.
    EXPECT_EQ(1, writer.Printf(L"kept\n"));
}

TEST_F(LogTest, TrayLinesAreNarrowWithCrLf)
{
    SetTrayLogEnable(1);
    EXPECT_EQ(1, TrayLogWrite(L"first line"));
    // The %s belongs to the text and must appear unchanged in the file.
    EXPECT_EQ(1, TrayLogWriteText(L"Printer", L"JOV %s Printer"));
    // Written as a difference because 2147483648 by itself does not fit an int.
    EXPECT_EQ(1, TrayLogWriteNumber(L"Count", -2147483647 - 1));
    // A newline inside the text becomes CR LF too, but the second part gets no prefix of its own.
    EXPECT_EQ(1, TrayLogWrite(L"two\nparts"));
    // Null arguments are refused with 0 and leave no line, which the comparison of the whole file
    // below confirms.
    EXPECT_EQ(0, TrayLogWrite(nullptr));
    EXPECT_EQ(0, TrayLogWriteText(nullptr, L"text"));
    EXPECT_EQ(0, TrayLogWriteText(L"label", nullptr));
    EXPECT_EQ(0, TrayLogWriteNumber(nullptr, 1));

    char prefix[32];
    // Unlike the engine log, a tray line carries the process id but no thread id.
    _snprintf(prefix, 31, "%04X;   70:05.123; ", static_cast<unsigned>(GetCurrentProcessId()));
    prefix[31] = 0;
    std::string p = prefix;
    EXPECT_EQ(p + "first line\r\n" + p + "Printer : JOV %s Printer\r\n" + p + "Count : -2147483648\r\n" + p +
                  "two\r\nparts\r\n",
              ReadAll(m_tray));

    SetTrayLogPath((m_folder + L"\\missing folder\\Z_K40IC.LOG").c_str());
    EXPECT_EQ(0, TrayLogWrite(L"dropped"));
}

TEST(LogSwitches, ReadFromTheUserRegistry)
{
    // Point HKEY_CURRENT_USER of this process at a private key, so that the
    // switches of other programs are not touched.
    std::wstring privateName = L"Software\\JovTest\\test_foundation_" + std::to_wstring(GetCurrentProcessId());
    HKEY privateRoot = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, privateName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &privateRoot, nullptr));
    // From here on HKEY_CURRENT_USER means the private key for this whole process, for the code
    // under test as well as for the calls below.
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, privateRoot));

    // Null data deletes the value but leaves the key in place, which gives the case of an existing
    // key without the value. An ASSERT in here leaves only the lambda, not the test.
    auto setValue = [](const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        if (data)
            RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
        else
            RegDeleteValueW(key, name);
        RegCloseKey(key);
    };
    const DWORD one = 1, zero = 0;
    // As a little-endian DWORD these bytes are 256. The tray switch takes that as on because it
    // ignores the type; the engine switch does not accept REG_BINARY and goes off.
    const BYTE binary[4] = { 0, 1, 0, 0 };
    // Eight bytes are more than a DWORD holds, so both switches are expected off although no byte
    // is zero.
    const BYTE longer[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };

    // Engine switch: a missing key leaves it as it was.
    SetTraceEnable(1);
    InitTraceFromRegistry();
    EXPECT_EQ(1, GetTraceEnable());
    struct Case {
        DWORD type;
        const void* data;
        DWORD size;
        int engine; // expected engine switch for `log`
        int tray;   // expected tray switch for "Z_KIC" (type ignored)
    };
    const Case cases[] = {
        { REG_DWORD, &one, 4, 1, 1 },
        { REG_DWORD, &zero, 4, 0, 0 },
        { REG_BINARY, binary, 4, 0, 1 },
        { REG_BINARY, longer, 8, 0, 0 },
        { REG_DWORD, nullptr, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        setValue(L"Software\\Kavri\\JOV3", L"log", c.type, c.data, c.size);
        // Registry key names ignore case, so both calls write to the same key, under two value
        // names.
        setValue(L"SOFTWARE\\KAVRI\\JOV3", L"Z_KIC", c.type, c.data, c.size);
        // Starting from the opposite of the expected state proves that the result comes from the
        // registry and was not simply left standing. The tray switch below is treated the same
        // way.
        SetTraceEnable(1 - c.engine);
        InitTraceFromRegistry();
        EXPECT_EQ(c.engine, GetTraceEnable());
        // The tray switch has no getter: a written line shows it.
        std::wstring path = TestFolder() + L"_tray.log";
        SetTrayLogEnable(1 - c.tray);
        EXPECT_EQ(c.tray, InitTraceLog(path.c_str(), L"Z_KIC"));
        EXPECT_EQ(c.tray, TrayLogWrite(L"probe"));
        DeleteFileW(path.c_str());
    }

    // The tray log's start with a path that cannot be kept: logging stays
    // off and no earlier path is left behind, whatever the switch says.
    setValue(L"SOFTWARE\\KAVRI\\JOV3", L"Z_KIC", REG_DWORD, &one, 4);
    const std::wstring earlier = TestFolder() + L"_earlier.log";
    // With MAX_PATH letters after the folder the path is longer than MAX_PATH in any case.
    const std::wstring tooLong = TestFolder() + L"\\" + std::wstring(MAX_PATH, L'x');
    for (const wchar_t* path : { static_cast<const wchar_t*>(nullptr), L"", tooLong.c_str() }) {
        SCOPED_TRACE(testing::Message() << "path length " << (path ? wcslen(path) : 0));
        SetTrayLogPath(earlier.c_str());
        SetTrayLogEnable(1);
        EXPECT_EQ(0, InitTraceLog(path, L"Z_KIC"));
        EXPECT_EQ(0, TrayLogWrite(L"probe")) << "switched off";
        // Switching on by hand separates the two effects: the first probe fails because of the
        // switch, this one because no path is left.
        SetTrayLogEnable(1);
        EXPECT_EQ(0, TrayLogWrite(L"probe")) << "the earlier path was kept";
        EXPECT_FALSE(Exists(earlier));
    }
    // The switch is the value the caller names.
    const std::wstring path = TestFolder() + L"_tray.log";
    // Z_KIC is still 1 here, so the 0 shows that only the named value counts.
    EXPECT_EQ(0, InitTraceLog(path.c_str(), L"Z_OTHER"));
    setValue(L"SOFTWARE\\KAVRI\\JOV3", L"Z_OTHER", REG_DWORD, &one, 4);
    EXPECT_EQ(1, InitTraceLog(path.c_str(), L"Z_OTHER"));
    EXPECT_EQ(1, TrayLogWrite(L"probe"));
    EXPECT_TRUE(Exists(path));
    DeleteFileW(path.c_str());
    // Without the key the tray log stays off.
    HKEY jov = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\KAVRI", 0, KEY_ALL_ACCESS, &jov));
    RegDeleteTreeW(jov, L"JOV3");
    RegCloseKey(jov);
    EXPECT_EQ(0, InitTraceLog(path.c_str(), L"Z_KIC"));
    EXPECT_EQ(0, TrayLogWrite(L"probe"));
    SetTraceEnable(0);
    SetTrayLogEnable(0);
    SetTrayLogPath(nullptr);

    // Must come before the deletions: privateName is relative to the real HKEY_CURRENT_USER, which
    // null brings back.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(privateRoot);
    RegDeleteTreeW(HKEY_CURRENT_USER, privateName.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\JovTest"); // only when no other program uses it
}

TEST(LogPaths, DefaultsUnderTheCommonApplicationData)
{
    // Null selects the default path, so a path left by another test cannot influence the
    // comparison.
    SetTraceLogPath(nullptr);
    wchar_t folder[MAX_PATH];
    // The expected path when the system cannot name the common application data folder.
    std::wstring expected = L"C:\\JOV4.LOG";
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder)))
        expected = std::wstring(folder) + L"\\KAVRI\\JOV3\\JOV4.LOG";
    EXPECT_STREQ(expected.c_str(), GetTraceLogPath().GetText());
    SetTraceLogPath(L"D:\\other.log");
    EXPECT_STREQ(L"D:\\other.log", GetTraceLogPath().GetText());
    SetTraceLogPath(nullptr);
    EXPECT_STREQ(expected.c_str(), GetTraceLogPath().GetText());
}
