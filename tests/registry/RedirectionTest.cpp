/*
 * Switches registry redirection on and off and checks, by call counts, which operations of a key
 * pass through the redirect library and which go straight to the system. The base fixture loads
 * the library itself, clears its counters and checks that redirection is off; each test then binds
 * the same file through QDRGIORegistry::Initialize and compares counts after each step. Two
 * derived fixtures reuse this set-up: one puts copies of the library in a temporary driver folder,
 * the other replaces the library by one that binds only in part. Since the binding is shared by
 * the whole process, the fixtures call Terminate in TearDown whatever the test did.
 */
#include "DriverRegistryKey.h"
#include "DrvRegDll.h"
#include "QDRGIORegistry.h"
#include "RegistryTestKey.h"

#include <fstream>

namespace {

typedef LONG (*GetCallCountFn)(int);
typedef void (*ResetCallCountsFn)();

// Yields null when the export is absent, so the fixture asserts the result before it calls through
// it.
template <class T> T Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The stand-in library loaded by full path from the build folder; the binder
// loads the same file, so both see one set of call counters.
class RedirectionTest : public RegistryTestBase {
protected:
    void SetUp() override
    {
        RegistryTestBase::SetUp();
        m_library = BinFolder() + L"\\" + LibraryName();
        // This reference is separate from the binder's. It keeps the module, and with it the
        // counters behind m_count, usable after Terminate has released the binder's own.
        m_module = LoadLibraryW(m_library.c_str());
        ASSERT_NE(nullptr, m_module);
        m_count = Entry<GetCallCountFn>(m_module, "DrvRegIoGetCallCount");
        ResetCallCountsFn reset = Entry<ResetCallCountsFn>(m_module, "DrvRegIoResetCallCounts");
        ASSERT_NE(nullptr, m_count);
        ASSERT_NE(nullptr, reset);
        // The tests compare absolute counts, so they have to start from zero.
        reset();
        ASSERT_FALSE(QDRGIORegistry::IsOn());
    }

    void TearDown() override
    {
        QDRGIORegistry::Terminate();
        // Null when SetUp failed before or at the load; TearDown runs in that case too.
        if (m_module)
            FreeLibrary(m_module);
        RegistryTestBase::TearDown();
    }

    // Called from SetUp, when the object is fully constructed, so an override in a derived fixture
    // takes effect. A call from the constructor would not reach it.
    virtual const wchar_t* LibraryName() const { return L"drvregio.dll"; }
    LONG Calls(int ordinal) const { return m_count(ordinal); }
    int SwitchOn() { return QDRGIORegistry::Initialize(QDRGIORegistry::ByPath, m_library.c_str()); }

    std::wstring m_library;
    HMODULE m_module = nullptr;
    GetCallCountFn m_count = nullptr;
};

} // namespace

TEST_F(RedirectionTest, RoutedOnlyWhileRedirectionIsOn)
{
    ASSERT_EQ(1, SwitchOn());
    EXPECT_TRUE(QDRGIORegistry::IsOn());
    // An unknown printer gives -1 while redirection is off. Here the answer is 1, because an
    // earlier success stands and the new name changes nothing.
    EXPECT_EQ(1, QDRGIORegistry::Initialize(QDRGIORegistry::ByPrinter, L"no such printer")) << "already on";
    {
        CDriverRegistryKey key(m_root, L"drv", 1);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(key.IsRouted());
        EXPECT_EQ(1, Calls(kCreate));
        EXPECT_EQ(1, key.SetString(L"s", L"routed")); // writes use the system call on the handle
        EXPECT_EQ(1, key.SetDword(L"n", 42));
        EXPECT_STREQ(L"routed", key.GetString(L"s", L"").GetText());
        // Without a size hint GetString queries twice, first for the size and then for the data.
        // GetDword knows its size and queries once, which makes the total 3 below.
        EXPECT_EQ(2, Calls(kQuery)) << "size query and read";
        EXPECT_EQ(42u, key.GetDword(L"n", 0));
        EXPECT_EQ(3, Calls(kQuery));
        // The result 0 means that the key already existed, not that it failed to open. Create on
        // an open object also gives up the old handle, hence one close beside the second create.
        EXPECT_EQ(0, key.Create(m_root, L"drv", nullptr)) << "the library's disposition tells an existing key";
        EXPECT_EQ(2, Calls(kCreate));
        EXPECT_EQ(1, Calls(kClose)) << "the first handle was closed by the library";

        CDriverRegistryKey reader(m_root, L"drv", 0);
        EXPECT_TRUE(reader.IsOpen());
        EXPECT_EQ(1, Calls(kOpen));
        // The fourth query, which is the total checked after the plain key has been read.
        EXPECT_EQ(42u, reader.QueryDword(L"n"));

        CRegistryKey plain(m_root, L"drv", 0); // a plain key never goes through the library
        EXPECT_EQ(42u, plain.GetDword(L"n", 0));
        EXPECT_EQ(1, Calls(kOpen));
        EXPECT_EQ(4, Calls(kQuery));
    }
    // One close came from the second Create, and the other two come from key and reader leaving
    // the scope. The plain key adds none.
    EXPECT_EQ(3, Calls(kClose));

    QDRGIORegistry::Terminate();
    EXPECT_FALSE(QDRGIORegistry::IsOn());
    EXPECT_FALSE(CDrvRegDll::Instance().IsLoaded());
    // Still callable after Terminate, because the fixture's own reference holds the module.
    const LONG before = Calls(0);
    {
        CDriverRegistryKey key(m_root, L"drv", 0);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_FALSE(key.IsRouted());
        EXPECT_STREQ(L"routed", key.GetString(L"s", L"").GetText());
        EXPECT_EQ(42u, key.GetDword(L"n", 0));
        CDriverRegistryKey created(m_root, L"drv2", 1);
        EXPECT_TRUE(created.IsOpen());
    }
    EXPECT_EQ(before, Calls(0)) << "nothing reaches the library while redirection is off";
}

TEST_F(RedirectionTest, KeyIsClosedTheWayItWasOpened)
{
    // Opened through the system registry, closed after redirection came on:
    // the library must not see the system handle.
    CDriverRegistryKey* direct = new CDriverRegistryKey(m_root, L"a", 1);
    ASSERT_TRUE(direct->IsOpen());
    ASSERT_EQ(1, SwitchOn());
    // The temporary key closes at the end of this statement. Being a plain key, it writes the
    // value without touching the library's counters.
    CRegistryKey(m_root, L"a", 1).SetDword(L"n", 5);
    EXPECT_EQ(5u, direct->GetDword(L"n", 0));
    EXPECT_EQ(0, Calls(kQuery)) << "a system handle is read with the system call";
    delete direct;
    EXPECT_EQ(0, Calls(kClose));

    // Opened through the library, closed after redirection went off: the
    // library closes it, and stays loaded until it has.
    CDriverRegistryKey* routed = new CDriverRegistryKey(m_root, L"a", 0);
    ASSERT_TRUE(routed->IsRouted());
    QDRGIORegistry::Terminate();
    EXPECT_FALSE(QDRGIORegistry::IsOn());
    // IsLoaded tells the binder's state. The module itself would be present anyway through the
    // fixture's reference.
    EXPECT_TRUE(CDrvRegDll::Instance().IsLoaded()) << "unloaded under an open key";
    EXPECT_EQ(5u, routed->GetDword(L"n", 0));
    EXPECT_EQ(1, Calls(kQuery));
    CRegistryKey* asBase = routed; // closing through the base class is the same
    asBase->Close();
    EXPECT_EQ(1, Calls(kClose));
    // Closing the last routed key completes the unload that Terminate had to put off.
    EXPECT_FALSE(CDrvRegDll::Instance().IsLoaded());
    delete routed;
    // Close left the object without a handle, so the destructor has nothing to close and the count
    // stays at 1.
    EXPECT_EQ(1, Calls(kClose));
}

TEST_F(RedirectionTest, OneCharacterSubkeyIsAName)
{
    ASSERT_EQ(1, SwitchOn());
    {
        CDriverRegistryKey key(m_root, L"x", 1);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_TRUE(KeyExists(Sub(L"x"))) << "a one-character name was dropped";
        key.SetDword(L"here", 1);
    }
    // Opens the parent through the system registry to see where the value went. QueryDword answers
    // 0xFFFFFFFF for a value that is not there.
    CRegistryKey root(m_root, nullptr, 0);
    EXPECT_EQ(0xFFFFFFFFu, root.QueryDword(L"here")) << "the value landed on the parent key";

    // An empty name is passed as none: the parent itself is opened.
    CDriverRegistryKey same(m_root, L"", 0);
    ASSERT_TRUE(same.IsOpen());
    // Written through a second handle on the parent. Reading 8 through the first one shows that
    // both stand for the same key.
    CRegistryKey(m_root, nullptr, 1).SetDword(L"parent", 8);
    EXPECT_EQ(8u, same.GetDword(L"parent", 0));
}

TEST_F(RedirectionTest, LibraryThatCannotBeFoundLeavesRedirectionOff)
{
    // The current folder belongs to the whole process, so it is put back after the loop. The loop
    // uses only EXPECT, which does not return early, so a failed case cannot skip that.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(BinFolder().c_str()); // drvregio.dll sits in the current folder

    // The last two rows pass a path that does load, so only the kind, 0 or 5, can be the reason
    // for the refusal.
    struct Case {
        int kind;
        const wchar_t* name;
    } cases[] = {
        {QDRGIORegistry::ByPath, L"C:\\no such folder\\drvregio.dll"},
        {QDRGIORegistry::ByPath, L"drvregio.dll"},       // never from the current folder
        {QDRGIORegistry::ByDataFile, L"data.ini"},       // no folder: no library
        {QDRGIORegistry::ByPrinter, L"JovTest no such printer"},
        {QDRGIORegistry::ByDriver, L"JovTest no such driver"},
        {QDRGIORegistry::ByPrinter, nullptr},
        {0, m_library.c_str()},
        {5, m_library.c_str()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(-1, QDRGIORegistry::Initialize(c.kind, c.name)) << "kind " << c.kind;
        EXPECT_FALSE(QDRGIORegistry::IsOn());
        EXPECT_FALSE(CDrvRegDll::Instance().IsLoaded());
    }
    SetCurrentDirectoryW(previous);

    // Nothing bound: every routed call answers 12.
    HKEY key = nullptr;
    EXPECT_EQ(12, DrvRegOpenKeyEx(m_root, L"a", 0, KEY_READ, &key));
    EXPECT_EQ(12, DrvRegCloseKey(m_root));
    // The fixture's module is loaded all this time, yet the two calls above do not reach it,
    // because only a successful Initialize binds it.
    EXPECT_EQ(0, Calls(0));
}

namespace {

// A driver folder holding a data file and copies of the stand-in library.
class DataFileLocateTest : public RedirectionTest {
protected:
    void SetUp() override
    {
        RedirectionTest::SetUp();
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // GetTempPathW ends its result with a backslash, so none is added. The process id keeps
        // test programs running side by side out of each other's folder.
        m_dir = std::wstring(temp) + L"jovtest drvdir " + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_dir.c_str(), nullptr);
        CreateDirectoryW((m_dir + L"\\sub").c_str(), nullptr);
        ASSERT_TRUE(CopyFileW(m_library.c_str(), (m_dir + L"\\DRVREGIO.DLL").c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(m_library.c_str(), (m_dir + L"\\sub\\mine.dll").c_str(), FALSE));
    }

    void TearDown() override
    {
        // Must come before the deletions, since Windows does not delete a DLL that is still
        // loaded. The files go next and then the folders from the inside out, because
        // RemoveDirectoryW takes only empty ones.
        QDRGIORegistry::Terminate();
        for (const wchar_t* name : {L"\\DRVREGIO.DLL", L"\\sub\\mine.dll", L"\\none.ini", L"\\rel.ini", L"\\bad.ini"})
            DeleteFileW((m_dir + name).c_str());
        RemoveDirectoryW((m_dir + L"\\sub").c_str());
        RemoveDirectoryW(m_dir.c_str());
        RedirectionTest::TearDown();
    }

    // The name brings its own leading backslash, as in the case table.
    std::wstring WriteIni(const wchar_t* name, const char* text)
    {
        std::wstring path = m_dir + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Initialize reads it. Binary mode keeps the \r\n pairs as written.
        std::ofstream(std::string(path.begin(), path.end()).c_str(), std::ios::binary) << text;
        return path;
    }

    std::wstring m_dir;
};

} // namespace

TEST_F(DataFileLocateTest, LibraryPathComesFromTheDataFile)
{
    // Without a QDRGIO01 entry the library is DRVREGIO.DLL beside the data file. With one, the
    // entry is taken relative to the data file's folder, so sub\mine.dll is found below it. A
    // named file that is absent gives -1, although DRVREGIO.DLL lies in the same folder: there is
    // no fallback.
    struct Case {
        const wchar_t* file;
        const char* text;
        int result;
        const wchar_t* library; // below the driver folder
    } cases[] = {
        {L"\\none.ini", "[User Mode Printer Driver Information]\r\nSADatI=x.dat\r\n", 1, L"\\DRVREGIO.DLL"},
        {L"\\rel.ini", "[User Mode Printer Driver Information]\r\nQDRGIO01=sub\\mine.dll\r\n", 1, L"\\sub\\mine.dll"},
        {L"\\bad.ini", "[User Mode Printer Driver Information]\r\nQDRGIO01=gone.dll\r\n", -1, nullptr},
    };
    for (const Case& c : cases) {
        std::wstring dataFile = WriteIni(c.file, c.text);
        EXPECT_EQ(c.result, QDRGIORegistry::Initialize(QDRGIORegistry::ByDataFile, dataFile.c_str()));
        if (c.library) {
            EXPECT_EQ(0, lstrcmpiW((m_dir + c.library).c_str(), CDrvRegDll::Instance().GetLibraryPath().c_str()));
            EXPECT_NE(nullptr, GetModuleHandleW((m_dir + c.library).c_str()));
        }
        // Without this the next Initialize would answer 1 for being already on and keep the
        // previous case's library.
        QDRGIORegistry::Terminate();
    }
}

namespace {

// Runs the inherited set-up with another library, which still has to export the two counter
// functions that SetUp asserts.
class PartialLibraryTest : public RedirectionTest {
protected:
    const wchar_t* LibraryName() const override { return L"drvregio_no20.dll"; }
};

} // namespace

TEST_F(PartialLibraryTest, MissingNarrowOrdinalLeavesCloseUnbound)
{
    ASSERT_EQ(1, SwitchOn()) << "loaded, though one table cannot be bound";
    HKEY handle = nullptr;
    {
        CDriverRegistryKey key(m_root, L"p", 1);
        ASSERT_TRUE(key.IsOpen());
        EXPECT_EQ(1, key.SetDword(L"n", 3));
        EXPECT_EQ(3u, key.GetDword(L"n", 0));
        EXPECT_EQ(1, Calls(kCreate));
        EXPECT_EQ(1, Calls(kQuery));
        // Kept beyond the key's life, because the key cannot close it through the library and the
        // test has to do so itself.
        handle = key.GetHandle();
        EXPECT_EQ(12, DrvRegCloseKey(handle));
    }
    EXPECT_EQ(0, Calls(kClose)) << "the close entry point is not bound";
    RegCloseKey(handle); // the stand-in's handle is a real one: do not leak it
}
