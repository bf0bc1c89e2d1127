/*
 * Decodes a small binary reply with tracing switched on, then reads the log file back and looks
 * for the lines that the decoder should have written.
 */
#include "ReplyBuilder.h"
#include "TraceLog.h"

#include <gtest/gtest.h>

namespace {

std::wstring ReadUtf16File(const std::wstring& path)
{
    std::wstring text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    wchar_t buffer[2048];
    DWORD got = 0;
    // ReadFile counts bytes, hence the division; the end of the file shows as a successful read of
    // 0 bytes.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got / sizeof(wchar_t));
    CloseHandle(file);
    return text;
}

TEST(StatusTrace, BinaryDecodingIsTraced)
{
    wchar_t folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
    const std::wstring path = std::wstring(folder) + L"test_engine_trace_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    // The lines are searched for anywhere in the file, so a leftover log could satisfy the test.
    DeleteFileW(path.c_str());
    SetTraceLogPath(path.c_str());
    SetTraceEnable(1);

    // Entry 0 by its code, entry 1 by its colour (0x03 at index 8).
    const Bytes reply = BinaryReply(Concat({Field(0x01, {0x04}), Field(0x0F, {3, 0x0F, 0x0C, 'n', 0x33, 0x03, 50})}));
    StatusBuff s;
    const int result = Decode(reply, &s);
    // Tracing is switched off and the file deleted before the result is asserted, so a failed
    // decode leaves neither behind.
    SetTraceEnable(0);
    SetTraceLogPath(nullptr);
    const std::wstring log = ReadUtf16File(path);
    DeleteFileW(path.c_str());

    ASSERT_EQ(1, result);
    // The index counts from the start of the field area: six bytes come before the first ink code,
    // and the next entry follows three bytes later at 9.
    const std::wstring expected[] = {
        L"CStatusInfo::ConvertBinaryStatus",
        L"iBuffSize = " + std::to_wstring(reply.size()) + L"\n",
        L"40 42 44 43 20 53 54 32 0D 0A",
        L"iInkCount = 0, index = 6, ink code = 0F\n",
        L"m1Idx = 0\n",
        L"ink remain = 255(FFh)\n",
        L"iInkCount = 1, index = 9, ink code = 33\n",
        L"iInkCount = 1, index = 9, ink color = 03\n",
        L"m2Idx = 8\n",
        L"ink remain = 50(32h)\n",
    };
    for (const std::wstring& line : expected)
        EXPECT_NE(std::wstring::npos, log.find(line)) << "missing: " << testing::PrintToString(line);
}

} // namespace
