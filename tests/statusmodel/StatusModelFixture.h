// Shared helpers of the status-model tests: the family being tested, reply
// builders and the resource modules under test.
#pragma once

#include "MonitorState.h"
#include "PrinterStatus.h"
#include "SimFixture.h"
#include "StatusInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if JOV_ALT_FAMILY
constexpr bool kAltFamily = true;
#else
constexpr bool kAltFamily = false;
#endif

// The expected value for this build's family.
inline int ForFamily(int jovmon, int alt) { return kAltFamily ? alt : jovmon; }

// The status model reads the current printer from the monitor state, as
// the exports leave it.
inline void UsePrinter(const wchar_t* printer, const wchar_t* driver = JovSim::kDriverName,
                       const wchar_t* port = JovSim::kPortName)
{
    CBaseInfo& base = GetMonitorState().GetBaseInfo();
    base.SetPrinterName(printer);
    base.SetDriverName(driver);
    base.SetPortName(port);
}

// Back to an empty monitor state: no printer, utility library, resource
// module or set-up utility setting; the real connection probe.
inline void ResetMonitorState()
{
    CMonitorState& state = GetMonitorState();
    UsePrinter(L"", L"", L"");
    state.GetBaseInfo().SetUtilityDllName(L"");
    state.SetResourceModule(nullptr);
    state.SetSetupUtility(0);
    CStatusInfo::SetLocalConnectionProbe(nullptr);
}

inline std::vector<BYTE> TextReply(const std::string& body)
{
    const std::string all = "@BDC ST\r\n" + body + "\x0C";
    return std::vector<BYTE>(all.begin(), all.end());
}

struct StatusDeleter {
    void operator()(CPrinterStatus* s) const { CStatusInfo::DeleteStatusObject(s); }
};
using StatusPtr = std::unique_ptr<CPrinterStatus, StatusDeleter>;

inline StatusPtr Create(DWORD channel, const std::string* body, int forced = 0, int network = 0, int printServer = 0)
{
    CStatusInfo info;
    std::vector<BYTE> reply;
    if (body)
        reply = TextReply(*body);
    return StatusPtr(info.CreateStatusObject(channel, body ? reply.data() : nullptr, static_cast<int>(reply.size()),
                                             forced, network, printServer));
}

inline StatusPtr CreateFromReply(const std::string& body, DWORD channel = kChannelStatusLocal)
{
    return Create(channel, &body);
}

// A module loaded from the test's bin folder for the life of the object.
class CLoadedModule {
public:
    explicit CLoadedModule(const wchar_t* file) : m_module(LoadLibraryW(CSimFixture::BinFile(file).c_str())) {}
    ~CLoadedModule()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

// The first StatusInfo row of a category and status number.
inline const StatusInfoEntry& Row(int category, int realStatusNo)
{
    const int index = CStatusInfo::SearchStatusInfo(category, realStatusNo);
    EXPECT_GE(index, 0) << category << "/" << realStatusNo;
    return StatusInfoTable[index < 0 ? 0 : index];
}

// A valid status object for a hand-made record and a row.
inline CPrinterStatus MakeStatus(const StatusBuff& record, const StatusInfoEntry& row)
{
    StatusClassInfo info;
    info.pStatusBuff = &record;
    info.pStatusInfo = &row;
    info.pTroubleInfo = FindTroubleInfo(row.troubleId);
    return CPrinterStatus(&info);
}

inline StatusBuff EmptyRecord()
{
    StatusBuff record;
    std::memset(&record, 0, sizeof(record));
    return record;
}
