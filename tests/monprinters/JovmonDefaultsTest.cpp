// The engine library's test build, loaded by path: PrSetRegDefaultValue for
// a printer without an entry creates the entry, and creating it loads the
// model's engine (the installed library) and calls the export again from
// inside the first call. Both must end with that printer's entry, its
// defaults, and the engine holding that printer (read through the test
// build's hook).
#include "MonitoredPrinterEntry.h"
#include "SimFixture.h"
#include "TestPrinter.h"

#include <gtest/gtest.h>

#include <string>

using namespace MonPrnTest;

namespace {

typedef int(__cdecl* GetPrinterInfoProc)(int which, wchar_t* out, int size);

class Jovmon : public testing::Test {
protected:
    void SetUp() override
    {
        ClearEntries();
        ASSERT_TRUE(CSimFixture::IsInstalled());
        const std::wstring path = CSimFixture::TestLibFile(L"jovmon_test.dll");
        m_module = LoadLibraryW(path.c_str());
        ASSERT_NE(nullptr, m_module) << GetLastError();
        m_setDefaults = reinterpret_cast<PrSetRegDefaultValueProc>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "PrSetRegDefaultValue")));
        m_getInfo = reinterpret_cast<GetPrinterInfoProc>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "JovTestGetPrinterInfo")));
        ASSERT_NE(nullptr, m_setDefaults);
        ASSERT_NE(nullptr, m_getInfo);
    }
    void TearDown() override
    {
        if (m_module) FreeLibrary(m_module);
        ClearEntries();
    }
    std::wstring Held(int which)
    {
        wchar_t text[MAX_PATH] = L"";
        m_getInfo(which, text, MAX_PATH);
        return text;
    }

    HMODULE m_module = nullptr;
    PrSetRegDefaultValueProc m_setDefaults = nullptr;
    GetPrinterInfoProc m_getInfo = nullptr;
};

} // namespace

TEST_F(Jovmon, DefaultsOfANewEntryThroughTheRealEngine)
{
    ASSERT_EQ(0, m_setDefaults(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId, L""));
    wchar_t path[MAX_PATH];
    ASSERT_EQ(0, GetTargetPrnKey(JovSim::kPrinterName, FALSE, path, MAX_PATH));
    EXPECT_EQ(1u, ListEntries(kLocalTargetKey).size()) << "one entry, though the export ran twice";
    EXPECT_EQ(1u, ReadDwordValue(path, L"SoundNotifyEnable"));
    EXPECT_EQ(1u, ReadDwordValue(path, L"TrayIconEnable"));
    EXPECT_EQ(0u, ReadDwordValue(path, L"TrayIconSelected"));
    EXPECT_EQ(10u, ReadDwordValue(path, kEntryTimerValue));
    const std::wstring notify = std::wstring(path) + L"\\Notify";
    struct Item {
        const wchar_t* name;
        DWORD value;
    };
    for (const Item& item : {Item{L"012", 1}, Item{L"011", 1}, Item{L"009", 0}, Item{L"501", 1}, Item{L"013", 0}})
        EXPECT_EQ(item.value, ReadDwordValue(notify.c_str(), item.name)) << item.name;

    EXPECT_EQ(JovSim::kPrinterName, Held(0));
    EXPECT_EQ(CSimFixture::ProfilePath(1), Held(4)) << "found through the model ID";
    EXPECT_EQ(std::wstring(path), Held(5));

    // A second printer in the same process: its own entry, and the engine
    // now holds that printer.
    ASSERT_EQ(0, m_setDefaults(JovSim::kPrinterNameTwo, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               nullptr));
    wchar_t second[MAX_PATH];
    ASSERT_EQ(0, GetTargetPrnKey(JovSim::kPrinterNameTwo, FALSE, second, MAX_PATH));
    EXPECT_STRNE(path, second);
    EXPECT_EQ(JovSim::kPrinterNameTwo, Held(0));
    EXPECT_EQ(std::wstring(second), Held(5));
    EXPECT_EQ(2u, ListEntries(kLocalTargetKey).size());

    // The user's notification choice survives another call.
    DWORD off = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, notify.c_str(), L"012", REG_DWORD, &off, sizeof(off));
    ASSERT_EQ(0, m_setDefaults(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kPortName, JovSim::kModelId,
                               CSimFixture::ProfilePath(1).c_str()));
    EXPECT_EQ(0u, ReadDwordValue(notify.c_str(), L"012"));
}

TEST_F(Jovmon, RefusedCalls)
{
    EXPECT_EQ(1, m_setDefaults(L"", JovSim::kDriverName, L"", JovSim::kModelId, L""));
    EXPECT_EQ(1, m_setDefaults(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(ListEntries(kLocalTargetKey).empty()) << "nothing written";
    EXPECT_TRUE(ListEntries(kNetworkTargetKey).empty());
}
