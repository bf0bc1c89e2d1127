// The status model's view of the current printer's connection and utility
// library: the local-connection probe against the simulated printer, and
// the trouble-shooting action chosen with a real utility library.
#include "StatusModelFixture.h"

#include "ZxApiBase.h"

#include <fstream>

namespace {

std::wstring OwnTempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"statusmodel_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// Printers whose local status channel differs only in its mode, found by
// printer name or by port name.
const char kPrinters[] =
    "[printer]\nname = Wiring Local\nport = WIRELOCAL:\n"
    "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;CLS:PRINTER;\n"
    "channel = 0x10000005 0x0007\nchannel = 0x10010003 0x0003\n"
    "[printer]\nname = Wiring Network\nport = WIRENET:\n"
    "channel = 0x10000005 0x8007\n"
    "[printer]\nname = Wiring Status Only\nport = WIRESTATUS:\n"
    "channel = 0x10000005 0x0004\n"
    "[printer]\nname = Wiring Other Channel\nport = WIREOTHER:\n"
    "channel = 0x10010003 0x0007\n";

class ConnectionProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = OwnTempFile(L"printers.txt");
        std::ofstream out(m_file.c_str(), std::ios::binary);
        out << kPrinters;
        out.close();
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, m_file.c_str());
        CZxApiBase::SetLibraryPathOverride(CSimFixture::BinFile(L"zxapi.dll").c_str());
    }
    void TearDown() override
    {
        CZxApiBase::SetLibraryPathOverride(nullptr);
        SetEnvironmentVariableW(JovSim::kPrinterFileEnv, nullptr);
        DeleteFileW(m_file.c_str());
        ResetMonitorState();
    }
    std::wstring m_file;
};

TEST_F(ConnectionProbeTest, LocalOnlyWithCommandBitsAndNoNetworkBit)
{
    const struct { int kind; const wchar_t* name; int local; } cases[] = {
        {1, L"Wiring Local", 1},
        {1, L"wiring local", 1},          // names are compared without case
        {0, L"WIRELOCAL:", 1},
        {1, L"Wiring Network", 0},        // bit 15: a network connection
        {0, L"WIRENET:", 0},
        {1, L"Wiring Status Only", 0},    // the channel lacks the command bits
        {1, L"Wiring Other Channel", 0},  // no local status channel
        {1, L"No Such Printer 7391", 0},
        {1, L"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.local, CStatusInfo::ProbeLocalConnection(c.kind, c.name)) << c.kind << " " << c.name;
}

TEST_F(ConnectionProbeTest, CurrentPrinterByNameElseByPort)
{
    const struct { const wchar_t* printer; const wchar_t* port; int local; } cases[] = {
        {L"Wiring Local", L"WIRENET:", 1},   // the printer name wins over the port
        {L"Wiring Network", L"WIRELOCAL:", 0},
        {L"", L"WIRELOCAL:", 1},             // no printer name: the port
        {L"", L"WIRENET:", 0},
        {L"", L"", 0},
    };
    for (const auto& c : cases) {
        UsePrinter(c.printer, JovSim::kDriverName, c.port);
        EXPECT_EQ(c.local, CStatusInfo::IsLocalConnection()) << c.printer << " / " << c.port;
    }
}

TEST_F(ConnectionProbeTest, NoLibraryMeansNotLocal)
{
    CZxApiBase::SetLibraryPathOverride(L"C:\\nowhere\\zxapi.dll");
    EXPECT_EQ(0, CStatusInfo::ProbeLocalConnection(1, L"Wiring Local"));
}

// The trouble-shooting action with the utility library, for a local or a
// remote printer as the probe answers.
int g_probeAnswer = 0;
int AnswerProbe(int, const wchar_t*) { return g_probeAnswer; }

class UtilityLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSimFixture::IsInstalled());
        // Beside the test program, where the language section's ResDll is.
        m_ini = CSimFixture::BinFile(kAltFamily ? L"statusmodel_util_alt.ini" : L"statusmodel_util_main.ini");
        std::ofstream out(m_ini.c_str(), std::ios::binary);
        char key[16];
        _snprintf(key, sizeof(key), "TSS%03d", InkEndRow().topic);
        key[15] = '\0';
        out << "[Language]\r\nENU=0x09,0x01\r\n[ENU]\r\nResDll=jovres.dll\r\n" << key << "=1\r\n";
        out.close();
        ASSERT_EQ(1, m_info.SetIniFileName(m_ini.c_str()));
        UsePrinter(JovSim::kPrinterName);
        GetMonitorState().GetBaseInfo().SetUtilityDllName(CSimFixture::BinFile(L"jovuty.dll").c_str());
        CStatusInfo::SetLocalConnectionProbe(&AnswerProbe);
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_SUPPORTED", nullptr);
        ResetMonitorState();
        DeleteFileW(m_ini.c_str());
    }
    // The ink-end row: a trouble-shooting topic and a utility parameter.
    static const StatusInfoEntry& InkEndRow() { return Row(1, 2); }
    // The action for the ink-end row as if it had another status number and
    // utility parameter 5.
    int ActionFor(int realStatusNo, TroubleDialogInfo* ts) const
    {
        StatusInfoEntry row = InkEndRow();
        row.realStatusNo = realStatusNo;
        row.utilityParam = 5;
        StatusClassInfo info;
        info.pStatusInfo = &row;
        m_info.SetTroubleDialogInfo(&info);
        *ts = info.troubleDialog;
        return ts->dwType;
    }
    CStatusInfo m_info;
    std::wstring m_ini;
};

TEST_F(UtilityLibraryTest, ActionFollowsStatusConnectionAndSupport)
{
    ASSERT_GT(InkEndRow().topic, 0);
    const int param = 5;
    const int kInkEnd = 2, kPaperJam = 6, kSetup = 19, kTank = 31;
    const struct {
        int real;
        int local;
        const wchar_t* supported; // null: every kind
        int setupUtility;
        int type;
        int param;
    } cases[] = {
        {kInkEnd, 1, nullptr, 0, kTroubleInkUtility, 0},
        {kInkEnd, 1, L"3,4", 0, kTroubleInkWindow, param}, // kind 0 not supported
        {kInkEnd, 0, nullptr, 0, kTroubleInkWindow, param}, // remote: always the window
        {kInkEnd, 0, L"", 0, kTroubleInkWindow, param},
        {kSetup, 1, nullptr, 1, kTroubleSetupUtility, 0},
        {kSetup, 1, nullptr, 0, kTroubleInkUtility, 0},
        {kSetup, 0, nullptr, 1, kTroubleInkWindow, param},
        {kPaperJam, 1, nullptr, 0, kTroublePaperJamWindow, 0},
        {kPaperJam, 0, L"0,3", 0, kTroubleNone, 0}, // kind 4 not supported, no page module
        {kTank, 0, L"3", 0, kTroubleMaintenanceWindow, 0},
        {kTank, 1, L"0,4", 0, kTroubleNone, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "real " << c.real << " local " << c.local << " setup " << c.setupUtility);
        g_probeAnswer = c.local;
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_SUPPORTED", c.supported);
        GetMonitorState().SetSetupUtility(c.setupUtility);
        TroubleDialogInfo ts;
        EXPECT_EQ(c.type, ActionFor(c.real, &ts));
        EXPECT_EQ(c.param, ts.param);
    }
}

} // namespace
