// The LMW module, the settings library and the progress agent stand-ins,
// loaded from the install folder as the monitor loads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "SimFixture.h"

namespace {

// An entry point of a library, as the given function type.
template <typename T>
T Bind(HMODULE module, const char* name)
{
    // The cast goes through void* to reach whatever function type is asked for, and nothing checks
    // that T fits the export. A missing export gives null, so callers test the result before
    // calling it.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Handed to the library by pointer, so the order and size of the fields are part of the call's
// binary interface. It holds bare pointers: the strings must outlive the record's use.
struct LmwInitRecord {
    const wchar_t* driverName;
    const wchar_t* dataFile;
    WORD flags;
};

using LmwInitialize = int (*)(int, const LmwInitRecord*, void**);
using LmwUnInitialize = int (*)(void*);
using LmwGetLibraryPath = int (*)(void*, const wchar_t*, const wchar_t*, wchar_t*, DWORD*);
using LmwCallCount = LONG (*)(int);

// Loads the module and binds its entry points anew for each test. The tests steer the module's
// results through two environment variables, which TearDown clears.
class SimLmw : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryW((std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kLmwModule).c_str());
        ASSERT_NE(m_module, nullptr);
        m_init = Bind<LmwInitialize>(m_module, "LMWInitialize");
        m_uninit = Bind<LmwUnInitialize>(m_module, "LMWUnInitialize");
        m_path = Bind<LmwGetLibraryPath>(m_module, "LMWGetLibraryPath");
        m_count = Bind<LmwCallCount>(m_module, "JovSimLmwGetCallCount");
        // LMWGetInformation is only checked for presence; no test here calls it.
        ASSERT_TRUE(m_init && m_uninit && m_path && m_count && GetProcAddress(m_module, "LMWGetInformation"));
        // Kept as a member because m_record points into its text; a local string would leave that
        // pointer dangling once SetUp returns.
        m_dataFile = CSimFixture::DataFilePath(1);
        m_record = {JovSim::kDriverName, m_dataFile.c_str(), 0xFFFF};
    }
    void TearDown() override
    {
        // The variables belong to the whole process. Clearing them here also covers a test that
        // stopped early at a failed ASSERT, so a forced failure cannot reach the next test.
        SetEnvironmentVariableW(JovSim::kLmwInitResultEnv, nullptr);
        SetEnvironmentVariableW(JovSim::kLmwPathResultEnv, nullptr);
        if (m_module) FreeLibrary(m_module);
    }
    HMODULE m_module = nullptr;
    LmwInitialize m_init = nullptr;
    LmwUnInitialize m_uninit = nullptr;
    LmwGetLibraryPath m_path = nullptr;
    LmwCallCount m_count = nullptr;
    std::wstring m_dataFile;
    LmwInitRecord m_record{};
};

// Initialised with the driver's data file, the module answers the
// resource-module copy of the install folder; a buffer too small gets the
// size needed and no text.
TEST_F(SimLmw, AnswersTheResourceModuleNamedInTheDataFile)
{
    void* handle = nullptr;
    ASSERT_EQ(m_init(1, &m_record, &handle), 1);
    ASSERT_NE(handle, nullptr);
    const std::wstring expected = std::wstring(JovSim::kInstallFolder) + L"\\ui\\" + JovSim::kResDll;

    // Eight characters cannot hold the expected path, and the text already there shows whether the
    // failed call wrote anything.
    wchar_t small[8] = L"unset";
    DWORD size = 8;
    EXPECT_EQ(m_path(handle, JovSim::kDataFileSection, L"JOV3UIRESModuleI", small, &size), 0);
    // Counted in characters with the terminating null: a path of 40 characters would report 41.
    EXPECT_EQ(size, expected.size() + 1);
    EXPECT_STREQ(small, L"unset");

    wchar_t path[MAX_PATH] = {};
    // The failed call left the needed size here, so the real capacity is set again.
    size = MAX_PATH;
    ASSERT_EQ(m_path(handle, JovSim::kDataFileSection, L"JOV3UIRESModuleI", path, &size), 1);
    EXPECT_EQ(std::wstring(path), expected);
    EXPECT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);

    size = MAX_PATH;
    EXPECT_EQ(m_path(handle, JovSim::kDataFileSection, L"NoSuchKey", path, &size), 0);

    EXPECT_EQ(m_uninit(handle), 1);
    EXPECT_EQ(m_count(4), 0) << "handles left open";
}

// A null record, a record without a data file and the environment switch each make initialisation
// return 0 and leave the handle null. The path switch then makes only the lookup fail: the buffer
// keeps its text and the handle can still be released.
TEST_F(SimLmw, SwitchesAndBadArgumentsFailWithoutAHandle)
{
    void* handle = nullptr;
    EXPECT_EQ(m_init(1, nullptr, &handle), 0);
    LmwInitRecord noFile{JovSim::kDriverName, nullptr, 0xFFFF};
    EXPECT_EQ(m_init(1, &noFile, &handle), 0);
    EXPECT_EQ(handle, nullptr);

    SetEnvironmentVariableW(JovSim::kLmwInitResultEnv, L"0");
    EXPECT_EQ(m_init(1, &m_record, &handle), 0);
    EXPECT_EQ(handle, nullptr);
    // Must be cleared before the next call, which has to succeed. The same loaded module then
    // answers 1, so the switch is not fixed at load time.
    SetEnvironmentVariableW(JovSim::kLmwInitResultEnv, nullptr);

    ASSERT_EQ(m_init(1, &m_record, &handle), 1);
    SetEnvironmentVariableW(JovSim::kLmwPathResultEnv, L"0");
    wchar_t path[MAX_PATH] = L"unset";
    DWORD size = MAX_PATH;
    EXPECT_EQ(m_path(handle, JovSim::kDataFileSection, L"JOV3UIRESModuleI", path, &size), 0);
    EXPECT_STREQ(path, L"unset");
    EXPECT_EQ(m_uninit(handle), 1);
}

using QdOpen = void* (*)(const wchar_t*, const wchar_t*);
using QdCreateDC = HDC (*)(void*, const DEVMODEW*);
using QdDeleteDC = int (*)(void*, HDC);
using QdClose = int (*)(void*);
using QdCallCount = LONG (*)(const char*);

// The twelve entry points are there; a settings handle and a device context
// made through the library are released through it, once.
TEST(SimSettingsLib, OpenCreateDeleteClose)
{
    HMODULE module = LoadLibraryW((std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kSettingsLib).c_str());
    ASSERT_NE(module, nullptr);
    for (const char* name : {"QDDM_OpenW", "QDDM_GetDriverInfo", "QDDM_GetCommandLevel", "QDDM_GetRange", "QDDM_GetData",
                             "QDDM_SetData", "QDDM_CreateDC", "QDDM_ResetDC", "QDDM_DeleteDC", "QDDM_GetDevMode",
                             "QDDM_UpdateDevMode", "QDDM_Close"}) {
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    }
    auto open = Bind<QdOpen>(module, "QDDM_OpenW");
    auto create = Bind<QdCreateDC>(module, "QDDM_CreateDC");
    auto remove = Bind<QdDeleteDC>(module, "QDDM_DeleteDC");
    auto close = Bind<QdClose>(module, "QDDM_Close");
    auto count = Bind<QdCallCount>(module, "JovSimQdGetCallCount");
    ASSERT_TRUE(open && create && remove && close && count);

    // An empty printer name is refused, but the call still counts in the totals below.
    EXPECT_EQ(open(L"", JovSim::kDriverName), nullptr);
    void* settings = open(JovSim::kPrinterName, JovSim::kDriverName);
    ASSERT_NE(settings, nullptr);
    HDC dc = create(settings, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(remove(settings, dc), 1);
    // A null device context is refused without harming the handle, which the next line closes.
    EXPECT_EQ(remove(settings, nullptr), 0);
    EXPECT_EQ(close(settings), 1);
    // Refused calls count too: one refused and one successful open make 2, and likewise for the
    // deletes. The exact totals rely on the counters starting from zero when this test loads the
    // library.
    EXPECT_EQ(count("QDDM_OpenW"), 2);
    EXPECT_EQ(count("QDDM_DeleteDC"), 2);
    EXPECT_EQ(count("QDDM_Close"), 1);
    // An unknown name gives -1, which tells it apart from a known call that was never made (0).
    EXPECT_EQ(count("NoSuchCall"), -1);
    FreeLibrary(module);
}

using QdmaOpen = HANDLE(WINAPI*)(const wchar_t*, const wchar_t*, DWORD, void*);
using QdmaHandleCall = LONG(WINAPI*)(HANDLE);

// GetProcAddress takes an ordinal in place of the name pointer when the high bits are zero, so 53
// is passed as the pointer value 0x35. Null when the module has no such ordinal.
FARPROC ByOrdinal(HMODULE module, int ordinal)
{
    return GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
}

// The installed agent answers from the installed job script (no override by
// the environment): its first job on the printer the script names, and no
// session on another printer.
TEST(SimProgressAgent, InstalledAgentReadsTheInstalledJobScript)
{
    // Cleared before the library is loaded, so an inherited override cannot take effect either at
    // load or at a later call.
    SetEnvironmentVariableW(JovSim::kJobsFileEnv, nullptr);
    HMODULE module = LoadLibraryW((std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kProgressDll).c_str());
    ASSERT_NE(module, nullptr);
    auto open = reinterpret_cast<QdmaOpen>(reinterpret_cast<void*>(ByOrdinal(module, 53)));
    auto close = reinterpret_cast<QdmaHandleCall>(reinterpret_cast<void*>(ByOrdinal(module, 4)));
    auto current = reinterpret_cast<QdmaHandleCall>(reinterpret_cast<void*>(ByOrdinal(module, 102)));
    ASSERT_TRUE(open && close && current);

    DWORD job = 1;
    HANDLE session = open(JovSim::kPrinterName, JovSim::kPortName, 1, &job);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(current(session), 100) << "the first job of the script";
    EXPECT_EQ(close(session), 1);
    // A refused open returns null, so there is no second session to close before the library is
    // freed.
    EXPECT_EQ(open(JovSim::kPrinterNameOther, JovSim::kPortName, 1, &job), nullptr);
    FreeLibrary(module);
}

} // namespace
