// Registering a printer for monitoring: the entry is made, then the model's
// engine library (the recording stand-in, named by the test profile) is
// loaded by full path and told to write its defaults.
#include "MonitoredPrinterEntry.h"
#include "TestPrinter.h"

#include <gtest/gtest.h>

#include <string>

using namespace MonPrnTest;

namespace {

class Register : public testing::Test {
protected:
    void SetUp() override
    {
        ClearEntries();
        ClearRecord();
        SetEnvironmentVariableW(L"MONPRN_RECORD_RESULT", nullptr);
    }
    void TearDown() override
    {
        ClearEntries();
        SetEnvironmentVariableW(L"MONPRN_RECORD_RESULT", nullptr);
    }
    wchar_t path[MAX_PATH] = L"";
    BOOL network = 7;
    int created = 7;
};

std::wstring Recorder() { return InstallFolder() + L"\\monprn_recorder.dll"; }

} // namespace

TEST_F(Register, FirstUseCreatesTheEntryAndCallsTheEngineOnce)
{
    AddRawEntry(kLocalTargetKey, L"P0000000000000000", L"MonPrn Gone");   // purged first
    ASSERT_EQ(0, GetOrCreateTargetPrnKey(kPrinter, kPort, kModelRecorder, &network, path, MAX_PATH, &created));
    EXPECT_FALSE(network);
    EXPECT_EQ(1, created);
    EXPECT_EQ(std::wstring(kLocalTargetKey) + L"\\P0000000000000000", path) << "the stale entry's index is free again";
    const std::vector<std::wstring> calls = ReadRecord();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(std::wstring(kPrinter) + L"|" + kDriver + L"|" + kPort + L"|" + kModelRecorder + L"|(null)", calls[0]);
    EXPECT_EQ(nullptr, GetModuleHandleW(Recorder().c_str())) << "the engine library is freed again";

    // Known now: no registration, and the created flag is left alone.
    created = 7;
    ASSERT_EQ(0, GetOrCreateTargetPrnKey(L"monprn test PRINTER", kPort, kModelRecorder, &network, path, MAX_PATH,
                                         &created));
    EXPECT_EQ(7, created);
    EXPECT_EQ(1u, ReadRecord().size());
    EXPECT_EQ(1u, ListEntries(kLocalTargetKey).size());
    EXPECT_EQ(0, GetOrCreateTargetPrnKey(kPrinter, kPort, kModelRecorder, &network, path, MAX_PATH, nullptr));
}

TEST_F(Register, EngineResultsAndMissingEngines)
{
    struct Case {
        const wchar_t* model;
        const wchar_t* engineResult;
        int expected;
        size_t calls;
    };
    const Case cases[] = {
        {kModelRecorder, L"3", 3, 1},     // the export's own result
        {kModelNoExport, nullptr, 5, 0},  // library without PrSetRegDefaultValue
        {kModelMissingDll, nullptr, 4, 0},
        {L"MONPRN_NO_SECTION", nullptr, 4, 0},
    };
    for (const Case& c : cases) {
        ClearEntries();
        ClearRecord();
        SetEnvironmentVariableW(L"MONPRN_RECORD_RESULT", c.engineResult);
        created = 7;
        EXPECT_EQ(c.expected, GetOrCreateTargetPrnKey(kPrinter, kPort, c.model, &network, path, MAX_PATH, &created))
            << c.model;
        EXPECT_EQ(0, created) << c.model;
        EXPECT_EQ(c.calls, ReadRecord().size()) << c.model;
        // The entry stays whatever the engine said.
        EXPECT_EQ(0, GetTargetPrnKey(kPrinter, FALSE, path, MAX_PATH)) << c.model;
    }
}

TEST_F(Register, NetworkPortEntryStaysWhenNoEngineIsFound)
{
    // No printer name: the port names the entry, and without a printer no
    // driver and so no engine library is found.
    EXPECT_EQ(4, GetOrCreateTargetPrnKey(L"", L"IP_10.0.0.7", kModelRecorder, &network, path, MAX_PATH, &created));
    EXPECT_TRUE(network);
    EXPECT_EQ(0, created);
    EXPECT_EQ(std::wstring(kNetworkTargetKey) + L"\\P0000000000000000", path);
    EXPECT_EQ(0, GetTargetPrnKey(L"ip_10.0.0.7", TRUE, path, MAX_PATH));
    EXPECT_TRUE(ReadRecord().empty());
    EXPECT_EQ(0, GetOrCreateTargetPrnKey(nullptr, L"IP_10.0.0.7", kModelRecorder, &network, path, MAX_PATH, &created));
}
