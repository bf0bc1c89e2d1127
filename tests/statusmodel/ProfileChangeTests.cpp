// The model profile is read by every status decode; a change on disk must
// show in the next decode, whatever the engine keeps between polls.
#include "StatusModelFixture.h"

namespace {

void WriteProfile(const std::wstring& path, const std::string& text)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

// Sets the file's write time `secondsAgo` into the past: a profile that has
// been on disk for a while, as a poll normally finds it.
void AgeFile(const std::wstring& path, int secondsAgo)
{
    HANDLE f = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(secondsAgo) * 10000000ull;
    FILETIME old = {t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &old));
    CloseHandle(f);
}

std::string Profile(const char* resDll, char topic)
{
    return std::string("[Language]\r\nENU=0x09,0x01\r\n[ENU]\r\nResDll=") + resDll + "\r\nTSS001=" + topic + "\r\n";
}

TEST(ProfileChanges, NextDecodeSeesTheFileAsItIsNow)
{
    const std::wstring ini =
        CSimFixture::BinFile(kAltFamily ? L"statusmodel_alt_change.ini" : L"statusmodel_main_change.ini");
    CLoadedModule res(L"jovres.dll");
    ASSERT_TRUE(res.Get());
    UsePrinter(JovSim::kPrinterName);
    GetMonitorState().SetResourceModule(res.Get());
    GetMonitorState().GetBaseInfo().SetUtilityDllName(L"C:\\nowhere\\jovutil.dll");
    CStatusInfo info;
    ASSERT_EQ(1, info.SetIniFileName(ini.c_str()));
    const std::vector<BYTE> reply = TextReply("ST:00;ER:05;IQ:64646400;"); // a row with topic 1

    // Each step changes the file and decodes twice: both decodes see it.
    // Same-size rewrites keep everything but the write time (and, written
    // at once, maybe not even that); aged files are what a cache may keep.
    const struct {
        const char* step;
        std::string text; // empty: the file is deleted
        int ageSeconds;   // 0: left as written
        int type;
    } steps[] = {
        {"topic on", Profile("jovres.dll", '1'), 60, kTroublePage},
        {"topic off, same size, aged", Profile("jovres.dll", '0'), 30, kTroubleNone},
        {"topic on, same size, just written", Profile("jovres.dll", '1'), 0, kTroublePage},
        {"topic off, same size, just written", Profile("jovres.dll", '0'), 0, kTroubleNone},
        {"topic on, aged", Profile("jovres.dll", '1'), 90, kTroublePage},
        {"language module missing", Profile("jovnone.dll", '1'), 60, kTroubleNone},
        {"file deleted", std::string(), 0, kTroubleNone},
        {"file back", Profile("jovres.dll", '1'), 60, kTroublePage},
    };
    for (const auto& s : steps) {
        if (s.text.empty()) {
            ASSERT_TRUE(DeleteFileW(ini.c_str()));
        } else {
            WriteProfile(ini, s.text);
            if (s.ageSeconds)
                AgeFile(ini, s.ageSeconds);
        }
        for (int decode = 0; decode < 2; ++decode) {
            StatusPtr status(info.CreateStatusObject(kChannelStatusLocal, reply.data(), static_cast<int>(reply.size()),
                                                     0, 0, 0));
            ASSERT_TRUE(status) << s.step;
            TroubleDialogInfo ts;
            EXPECT_EQ(s.type, status->GetTroubleDialogInfo(&ts)) << s.step << ", decode " << decode;
        }
    }
    ResetMonitorState();
    DeleteFileW(ini.c_str());
}

} // namespace
