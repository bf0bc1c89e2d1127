/*
 * Records each call as a fixed-size entry in a process-wide list and, when an environment variable
 * names a file, also as a text line there. Add does both under one lock, which Count, Entry and
 * Clear share, so readers see whole entries. Clear empties the list and leaves the file alone.
 */
#include "SimAgentJournal.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::vector<JovSimAgentCall> g_calls;

void AppendToFile(const JovSimAgentCall& call, const wchar_t* text)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"JOVSIM_AGENT_JOURNAL", path, MAX_PATH);
    // Zero means unset or empty; a value too long for the buffer returns the size needed, so
    // nothing usable is in path.
    if (n == 0 || n >= MAX_PATH)
        return;
    std::string line;
    char head[160];
    snprintf(head, sizeof(head), "%ls job=%lu id=%lu size=%lu data=", call.op,
             static_cast<unsigned long>(call.job), static_cast<unsigned long>(call.id),
             static_cast<unsigned long>(call.size));
    line = head;
    DWORD shown = call.size < sizeof(call.data) ? call.size : sizeof(call.data);
    for (DWORD i = 0; i < shown; ++i) {
        char hex[4];
        snprintf(hex, sizeof(hex), "%02X", call.data[i]);
        line += hex;
    }
    if (text && text[0]) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        // The count includes the terminator, so 1 means no text; the resize below drops that
        // terminator.
        if (bytes > 1) {
            std::string utf8(static_cast<size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], bytes, nullptr, nullptr);
            utf8.resize(static_cast<size_t>(bytes - 1));
            line += " text=" + utf8;
        }
    }
    line += "\r\n";
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}
} // namespace

void CSimAgentJournal::Add(const wchar_t* op, DWORD job, DWORD id, const void* data, DWORD size,
                           const wchar_t* text)
{
    JovSimAgentCall call;
    memset(&call, 0, sizeof(call));
    // The memset above leaves the last character zero, so a cut name still ends properly.
    wcsncpy(call.op, op, sizeof(call.op) / sizeof(call.op[0]) - 1);
    call.job = job;
    call.id = id;
    // Keeps the full size even when fewer bytes fit in data, so a reader can detect a cut.
    call.size = size;
    if (data)
        memcpy(call.data, data, size < sizeof(call.data) ? size : sizeof(call.data));
    // Held through the file write too, so lines and list entries from this process keep the same
    // order.
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.push_back(call);
    AppendToFile(call, text);
}

int CSimAgentJournal::Count()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return static_cast<int>(g_calls.size());
}

bool CSimAgentJournal::Entry(int index, JovSimAgentCall* out)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!out || index < 0 || index >= static_cast<int>(g_calls.size()))
        return false;
    *out = g_calls[static_cast<size_t>(index)];
    return true;
}

void CSimAgentJournal::Clear()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.clear();
}
