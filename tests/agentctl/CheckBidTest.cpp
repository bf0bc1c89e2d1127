// Generation of the communication library and the shared-printer probes,
// against the set-up data of the simulated installation and of this
// program's own driver, and real machine keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "AgentTestDriver.h"
#include "CheckBid.h"
#include "SimFixture.h"
#include "SimSAgent.h"
#include "TestText.h"

namespace {

using Values = std::vector<std::pair<std::wstring, std::wstring>>;

const wchar_t kZxPrinterKey[] = L"Software\\KAVRI\\ZXPrinter";
const wchar_t kZxPrinter4Key[] = L"Software\\KAVRI\\ZXPrinter4";
const wchar_t kRouterKey[] = L"Software\\KAVRI\\ZXPrinter\\ZXRequestRouter";

using TestText::Quoted;

// Opens the key or creates it with its missing parents. The caller must close the handle. A
// failure is recorded, but the test goes on with a null handle.
HKEY CreateKey(const wchar_t* path)
{
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                             nullptr));
    return key;
}

void SetDword(const wchar_t* path, const wchar_t* name, DWORD value)
{
    HKEY key = CreateKey(path);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& text)
{
    // The size is in bytes and counts the terminating null: "SHARE" is stored as 6 * 2 = 12 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The router key lies below the first of these trees and goes with it. A key that does not exist
// makes the delete fail, which is ignored here.
void ClearMachineKeys()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kZxPrinterKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kZxPrinter4Key);
}

class CheckBidGeneration : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works without the
    // installed driver.
    void SetUp() override { ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error(); }
};

// A version from 1 up decides alone, and 7 counts as 4. Version 0 or none leaves the choice to the
// library name, where upper-case "ZXAPI3" gives 3 even if "ZXAPI2" stands before it. A name
// without a known number gives 1.
TEST_F(CheckBidGeneration, FromVersionValueElseLibraryName)
{
    struct Case {
        const wchar_t* version; // ZXAPI_VERSION field, null: none
        const wchar_t* library; // ZXAPI32 text, null: none
        int expected;
    } cases[] = {
        {L"2", nullptr, 2},
        {L"3", L"\\ZXAPI4.DLL", 3}, // the version wins over the name
        {L"4", nullptr, 4},
        {L"7", nullptr, 4},
        {L"1", L"\\ZXAPI4.DLL", 1},
        {L"0", L"\\ZXAPI3.DLL", 3},
        {nullptr, L"\\ZXAPI3.DLL", 3},
        {nullptr, L"\\zxapi3.dll", 1}, // the name is compared with case
        {nullptr, L"C:\\KAVRI\\ZXAPI4W.DLL", 4},
        {nullptr, L"\\ZXAPI2.DLL", 2},
        {nullptr, L"\\ZXAPI2_ZXAPI3.DLL", 3},
        {nullptr, L"\\ZXAPI.DLL", 1},
        {nullptr, L"", 1},
        {nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        Values values;
        if (c.version) values.push_back({L"ZXAPI_VERSION", c.version});
        if (c.library) values.push_back({L"ZXAPI32", Quoted(c.library)});
        ASSERT_TRUE(CAgentTestDriver::WriteSetupData(values));
        // The object is built after the file is written, and anew for each row, so no row can see
        // the data of the one before.
        CCheckBid check(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName());
        EXPECT_EQ(c.expected, check.GetGeneration())
            << "version " << (c.version ? c.version : L"-") << ", library " << (c.library ? c.library : L"-");
    }
}

// Generation 1 is also the answer when either name is empty, null or unknown, even if the other
// name belongs to an installed driver or printer.
TEST_F(CheckBidGeneration, SimulatedInstallationAndMissingNames)
{
    ASSERT_TRUE(CSimFixture::IsInstalled());
    struct Case {
        const wchar_t* driver;
        const wchar_t* printer;
        int expected;
    } cases[] = {
        {JovSim::kDriverName, JovSim::kPrinterName, static_cast<int>(JovSim::kZxApiVersion)},
        {JovSim::kDriverName2, JovSim::kPrinterNameOther, static_cast<int>(JovSim::kZxApiVersion2)},
        {JovSim::kDriverName, L"", 1},
        {L"", JovSim::kPrinterName, 1},
        {nullptr, nullptr, 1},
        {L"KAVRI No Such Driver", L"No Such Printer", 1},
    };
    for (const Case& c : cases) {
        CCheckBid check(c.driver, c.printer);
        EXPECT_EQ(c.expected, check.GetGeneration()) << (c.driver ? c.driver : L"(null)") << " / "
                                                     << (c.printer ? c.printer : L"(null)");
    }
}

// A generation picked through the test driver's ZXAPI_VERSION; the machine
// keys of the communication library are removed before and after.
class CheckBidProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CAgentTestDriver::Ensure()) << CAgentTestDriver::Error();
        ClearMachineKeys();
    }
    void TearDown() override { ClearMachineKeys(); }

    // The assertion leaves only this helper, not the test that called it. The tests therefore
    // check the generation again before they rely on it. The list is taken by value because the
    // version is added to it.
    static void UseGeneration(int generation, Values extra = {})
    {
        extra.push_back({L"ZXAPI_VERSION", std::to_wstring(generation)});
        ASSERT_TRUE(CAgentTestDriver::WriteSetupData(extra));
    }
    static int Generation()
    {
        return CCheckBid(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName()).GetGeneration();
    }
};

struct RouterValue {
    const wchar_t* name;
    DWORD type;
    std::wstring text; // REG_SZ data; a REG_DWORD holds 1
};

// Generations 1 and 2 count as shared when the router key has a string value named "ZXP" plus two
// digits whose text is "SHARE" in upper or lower case. One matching slot is enough, wherever it
// stands in the list.
TEST_F(CheckBidProbe, SharedThroughRequestRouter)
{
    // With its terminator this takes 101 * 2 = 202 bytes, well over the 64 that the row's name
    // speaks of.
    const std::wstring longText(100, L'S');
    struct Case {
        const char* what;
        std::vector<RouterValue> values;
        int expected;
    } cases[] = {
        {"slot holding SHARE", {{L"ZXP01", REG_SZ, L"SHARE"}}, 1},
        {"SHARE in lower case", {{L"ZXP07", REG_SZ, L"share"}}, 1},
        {"second slot shared", {{L"ZXP01", REG_SZ, L"LOCAL"}, {L"ZXP02", REG_SZ, L"Share"}}, 1},
        {"fifth character a letter", {{L"ZXP0A", REG_SZ, L"SHARE"}}, 0},
        {"six characters", {{L"ZXP001", REG_SZ, L"SHARE"}}, 0},
        {"four characters", {{L"ZXP1", REG_SZ, L"SHARE"}}, 0},
        {"other text", {{L"ZXP03", REG_SZ, L"SHARED"}}, 0},
        {"number", {{L"ZXP04", REG_DWORD, L""}}, 0},
        {"text over 64 bytes", {{L"ZXP05", REG_SZ, longText}}, 0},
        // Neither a long name nor the default value ends the list.
        {"after a long name", {{L"AVeryLongValueNameOfTheRouter", REG_SZ, L"x"}, {L"ZXP06", REG_SZ, L"SHARE"}}, 1},
        {"after the default value", {{L"", REG_SZ, L"x"}, {L"ZXP08", REG_SZ, L"SHARE"}}, 1},
        {"no values", {}, 0},
    };
    for (int generation : {1, 2}) {
        UseGeneration(generation);
        ASSERT_EQ(generation, Generation());
        for (const Case& c : cases) {
            // Values left from the previous row could make this one count as shared, so the key is
            // built from nothing each time.
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRouterKey);
            HKEY key = CreateKey(kRouterKey);
            for (const RouterValue& v : c.values) {
                if (v.type == REG_SZ) {
                    SetString(key, v.name, v.text);
                } else {
                    DWORD one = 1;
                    RegSetValueExW(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
                }
            }
            RegCloseKey(key);
            CCheckBid check(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName());
            EXPECT_EQ(c.expected, check.IsSharedPrinter()) << c.what << ", generation " << generation;
        }
        // A missing router key must give the same answer as an empty one, which the last row
        // covers.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kRouterKey);
        CCheckBid check(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName());
        EXPECT_EQ(0, check.IsSharedPrinter()) << "no router key, generation " << generation;
    }
}

// Generation 4 ignores the router slots, even one that would make generations 1 and 2 shared. The
// mere presence of the SHARE4 key decides.
TEST_F(CheckBidProbe, NewestGenerationSharedBySharingKeyOnly)
{
    UseGeneration(4);
    HKEY key = CreateKey(kRouterKey);
    SetString(key, L"ZXP01", L"SHARE");
    RegCloseKey(key);
    CCheckBid check(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName());
    ASSERT_EQ(4, check.GetGeneration());
    EXPECT_EQ(0, check.IsSharedPrinter());
    RegCloseKey(CreateKey(L"Software\\KAVRI\\ZXPrinter4\\SHARE4"));
    // The same object now gives the other answer, so the registry must be looked at on every call
    // and the result not kept from the first one.
    EXPECT_EQ(1, check.IsSharedPrinter());
}

// The keys that make the other generations answer yes in these tests are all present here, so a 0
// shows that generation 3 consults none of them.
TEST_F(CheckBidProbe, GenerationThreeNeverSharedNorAllowed)
{
    UseGeneration(3);
    HKEY key = CreateKey(kRouterKey);
    SetString(key, L"ZXP01", L"SHARE");
    RegCloseKey(key);
    RegCloseKey(CreateKey(L"Software\\KAVRI\\ZXPrinter4\\SHARE4"));
    RegCloseKey(CreateKey(L"Software\\KAVRI\\ZXPrinter\\SAgent"));
    SetDword(L"Software\\KAVRI\\ZXPrinter\\SAgent2", L"AllowMonitoring", 1);
    SetDword(L"Software\\KAVRI\\ZXPrinter4\\SAgent4", L"AllowMonitoring", 1);
    CCheckBid check(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName());
    ASSERT_EQ(3, check.GetGeneration());
    EXPECT_EQ(0, check.IsSharedPrinter());
    EXPECT_EQ(0, check.IsMonitoringAllowed());
}

// Generation 1 needs only the presence of SAgent. Generation 2 needs a nonzero number in
// AllowMonitoring under SAgent2, and generation 4 without an agent library reads the same value
// name under SAgent4.
TEST_F(CheckBidProbe, MonitoringAllowedByAgentKeys)
{
    // Each generation reads its own key: the others are set to "allowed"
    // where the case says so.
    struct Case {
        int generation;
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*prepare)();
        bool allowed;
    } cases[] = {
        {1, "no agent key", [] { SetDword(L"Software\\KAVRI\\ZXPrinter\\SAgent2", L"AllowMonitoring", 1); }, false},
        {1, "agent key", [] { RegCloseKey(CreateKey(L"Software\\KAVRI\\ZXPrinter\\SAgent")); }, true},
        {2, "no key", [] { RegCloseKey(CreateKey(L"Software\\KAVRI\\ZXPrinter\\SAgent")); }, false},
        {2, "no value", [] { RegCloseKey(CreateKey(L"Software\\KAVRI\\ZXPrinter\\SAgent2")); }, false},
        {2, "value 0", [] { SetDword(L"Software\\KAVRI\\ZXPrinter\\SAgent2", L"AllowMonitoring", 0); }, false},
        {2, "value 1", [] { SetDword(L"Software\\KAVRI\\ZXPrinter\\SAgent2", L"AllowMonitoring", 1); }, true},
        {2, "value 5", [] { SetDword(L"Software\\KAVRI\\ZXPrinter\\SAgent2", L"AllowMonitoring", 5); }, true},
        {2, "text value",
         [] {
             HKEY key = CreateKey(L"Software\\KAVRI\\ZXPrinter\\SAgent2");
             // The text "0" with its terminator fills 4 bytes, the size of a DWORD, and read as a
             // number it would be 0x30 = 48, which is not zero. The row passes only if the value's
             // type is respected.
             SetString(key, L"AllowMonitoring", L"0");
             RegCloseKey(key);
         },
         false},
        // No agent-control library in the set-up data: the machine value.
        {4, "no library, no value", [] { SetDword(L"Software\\KAVRI\\ZXPrinter\\SAgent2", L"AllowMonitoring", 1); },
         false},
        {4, "no library, value 0", [] { SetDword(L"Software\\KAVRI\\ZXPrinter4\\SAgent4", L"AllowMonitoring", 0); },
         false},
        {4, "no library, value 1", [] { SetDword(L"Software\\KAVRI\\ZXPrinter4\\SAgent4", L"AllowMonitoring", 1); },
         true},
    };
    for (const Case& c : cases) {
        // SetUp clears the keys once per test, not per row, so a key made by an earlier row would
        // otherwise still be there.
        ClearMachineKeys();
        UseGeneration(c.generation, {{L"SAgentType", L"0"}});
        c.prepare();
        CCheckBid check(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName());
        ASSERT_EQ(c.generation, check.GetGeneration());
        // Only zero or not zero is compared, so the test does not fix which nonzero number stands
        // for allowed.
        EXPECT_EQ(c.allowed, check.IsMonitoringAllowed() != 0) << "generation " << c.generation << ": " << c.what;
    }
}

// When the set-up data names an agent library, generation 4 asks that library. Monitoring is
// allowed only if the agent is installed and running, its check succeeds, and the state it reports
// is 1 or 2.
TEST_F(CheckBidProbe, NewestGenerationAsksTheRunningAgent)
{
    CSimSAgent agent;
    ASSERT_TRUE(agent.IsLoaded());
    // The path of the simulated library goes into the set-up data, so the code under test loads it
    // the way it would load a real one.
    UseGeneration(4, {{L"SAgentType", L"1"}, {L"SAgentControlDll", Quoted(agent.Path())}});
    // The machine value says "allowed"; with an agent library only the agent counts.
    SetDword(L"Software\\KAVRI\\ZXPrinter4\\SAgent4", L"AllowMonitoring", 1);
    struct Case {
        const char* what;
        bool installed, running;
        int runningState;
        int forcedCheck; // -1: none (the library then leaves the state alone)
        bool allowed;
    } cases[] = {
        {"not installed", false, false, 1, -1, false},
        {"installed, stopped", true, false, 1, -1, false},
        {"running, state 1", true, true, 1, -1, true},
        {"running, state 2", true, true, 2, -1, true},
        {"running, state 3", true, true, 3, -1, false},
        {"check fails", true, true, 1, 5, false},
    };
    // The journal is narrow text, so the driver name is copied character by character. This works
    // because the name is ASCII.
    const std::string driver(CAgentTestDriver::DriverName(), CAgentTestDriver::DriverName() + wcslen(CAgentTestDriver::DriverName()));
    for (const Case& c : cases) {
        // The state and any forced result of the previous row must be gone before this row sets
        // its own. The forced 5 is used in the last row only.
        agent.Reset();
        agent.SetState(c.installed, c.running);
        agent.SetRunningState(c.runningState);
        // In that row the agent is running with state 1, which would be allowed. Only the failing
        // check turns the answer to no.
        if (c.forcedCheck >= 0) agent.Force(JovSimSAgent::EntryCheck, c.forcedCheck);
        CCheckBid check(CAgentTestDriver::DriverName(), CAgentTestDriver::PrinterName());
        EXPECT_EQ(c.allowed, check.IsMonitoringAllowed() != 0) << c.what;
        // The journal must hold exactly one line, so the question costs a single check call and
        // neither installs nor starts the agent.
        EXPECT_EQ("CheckSAgent|" + driver + "\n", agent.Journal()) << c.what;
    }
}

} // namespace
