// The status that the engine library builds in PrGetStatus belongs to the
// printer of the monitoring: its queue decides the offline button, its
// connection and its model's utility library the trouble-shooting action.
// The engine's own trace shows what it decided.
#include "MonitoringEnv.h"

#include "SimFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace mon;

namespace {

const wchar_t kUtilityName[] = L"jovuty_monitoring.dll";

std::wstring OwnTempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"jovmon_wiring_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// The engine trace of this process, switched on into a file of its own for
// the life of the object.
class CEngineTrace {
public:
    CEngineTrace() : m_path(OwnTempFile(L"trace.log"))
    {
        DeleteFileW(m_path.c_str());
        GetEngine();
        HMODULE engine = GetModuleHandleW(CSimFixture::TestLibFile(L"jovmon_test.dll").c_str());
        m_set = engine ? reinterpret_cast<SetTraceProc>(
                             reinterpret_cast<void*>(GetProcAddress(engine, "JovTestSetTrace")))
                       : nullptr;
        if (m_set)
            m_on = m_set(1, m_path.c_str()) == 0;
    }
    ~CEngineTrace()
    {
        if (m_set)
            m_set(0, nullptr);
        DeleteFileW(m_path.c_str());
    }
    bool IsOn() const { return m_on; }
    // The log's text (UTF-16LE after its byte-order mark).
    std::wstring Text() const
    {
        std::ifstream in(m_path.c_str(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string raw = bytes.str();
        std::wstring text;
        for (size_t i = 2; i + 1 < raw.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(raw[i]) |
                                         (static_cast<unsigned char>(raw[i + 1]) << 8));
        return text;
    }
    bool Has(const std::wstring& line) const { return Text().find(line) != std::wstring::npos; }

private:
    typedef int (*SetTraceProc)(int, const wchar_t*);
    std::wstring m_path;
    SetTraceProc m_set = nullptr;
    bool m_on = false;
};

class StatusWiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        AddTestPrinters();
        ASSERT_NE(nullptr, GetEngine().GetStatus);
    }
    void TearDown() override
    {
        if (m_started)
            GetEngine().MonitoringEnd();
    }
    // Starts monitoring kPrinter with a profile (empty: the installed one)
    // and opens its status channel.
    void Begin(const wchar_t* profile)
    {
        ASSERT_EQ(0, GetEngine().MonitoringStart(nullptr, kPrinter, JovSim::kDriverName, L"FILE:", JovSim::kModelId,
                                                 profile, L"", nullptr));
        m_started = true;
        DWORD channel = 0;
        ASSERT_EQ(0, GetEngine().GetChannel(&channel));
    }
    void End()
    {
        m_started = false;
        GetEngine().MonitoringEnd();
    }
    bool m_started = false;
};

TEST_F(StatusWiringTest, OfflineButtonLooksAtTheMonitoredPrintersQueue)
{
    ASSERT_TRUE(SetWorkOffline(kPrinter, true));
    UsePrinterStates("[state]\nreads = forever\nstatus-result = -5\n");
    Begin(L"");
    {
        CEngineTrace trace;
        ASSERT_TRUE(trace.IsOn());
        PollResult r = Poll(1);
        EXPECT_EQ(1, r.result);
        EXPECT_EQ(12, r.simple) << "offline (72)";
        const std::wstring text = trace.Text();
        const size_t offline = text.find(L"Status is Offline");
        ASSERT_NE(std::wstring::npos, offline);
        EXPECT_NE(std::wstring::npos, text.find(L"OpenPrinter Success", offline)) << "the printer's own queue";
        EXPECT_NE(std::wstring::npos, text.find(L"Job Not found", offline)) << "nothing waits in it";
    }
    End();
    SetWorkOffline(kPrinter, false);
}

TEST_F(StatusWiringTest, TroubleActionFollowsTheConnectionOfTheMonitoredPrinter)
{
    // The model's utility library in the install folder, named by the profile.
    const std::wstring utility = CSimFixture::InstallFolder(1) + L"\\" + kUtilityName;
    ASSERT_TRUE(CopyFileW(CSimFixture::BinFile(L"jovuty.dll").c_str(), utility.c_str(), FALSE));
    // The profile beside the model's resource module, which its language
    // section names.
    const std::wstring profile = CSimFixture::InstallFolder(1) + L"\\jovmon_wiring_" +
                                 std::to_wstring(GetCurrentProcessId()) + L".ini";
    {
        std::ofstream out(profile.c_str(), std::ios::binary);
        out << "[Language]\r\nENU=0x09,0x01\r\n[ENU]\r\nResDll=jovres.dll\r\n";
        for (int topic = 0; topic < 256; ++topic) {
            char key[16];
            _snprintf(key, sizeof(key), "TSS%03d", topic);
            key[15] = '\0';
            out << key << "=1\r\n";
        }
        out << "[JOVSIM100]\r\nUTILITY=";
        for (const wchar_t* c = kUtilityName; *c; ++c)
            out << static_cast<char>(*c);
        out << "\r\n";
    }
    // An empty yellow ink: the ink-replacement action.
    const char kInkEnd[] = "[state]\nreads = forever\nstatus = 0\nerror = 0x05\nwarnings = none\n"
                           "ink = black 100\nink = cyan 100\nink = magenta 100\nink = yellow 0\n";
    const struct { const char* mode; const wchar_t* action; } cases[] = {
        {"0x0007", L"Ink Replacement Utility"},  // local
        {"0x8007", L"Ink Replacement Window"},   // network connection
        {"0x0004", L"Ink Replacement Window"},   // no command mode: not counted as local
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        UsePrinterStates(kInkEnd, c.mode);
        Begin(profile.c_str());
        {
            CEngineTrace trace;
            ASSERT_TRUE(trace.IsOn());
            PollResult r = Poll(0);
            EXPECT_EQ(1, r.result);
            EXPECT_EQ(2, r.real) << "ink end";
            EXPECT_TRUE(trace.Has(L"strUtilityName = " + utility)) << "the utility library of the printer's model";
            EXPECT_TRUE(trace.Has(c.action));
        }
        End();
    }
    DeleteFileW(profile.c_str());
    DeleteFileW(utility.c_str());
}

} // namespace
