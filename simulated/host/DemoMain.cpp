// jovdemo: walks the user's road for scripts/demo and reports what the
// product shows, one line per event:
//
//   jovdemo [--printer NAME] [--seconds N]
//
// It waits for the tray program of the printer (started by the installer),
// double-clicks its icon (the tray program's status command, which starts
// the status-window host), waits for the status window and then follows
// it: at each poll of the window (a new status reply stored in the
// printer's monitored-printer key) it prints the poll number, the status
// numbers and the window's message, and a line beginning with "SHOT" at the
// first poll and whenever the status number changes, once the window shows
// it (scripts/demo takes a screenshot then). The stored reply changes only
// when the printer's state does; the poll number is counted from the time
// since the first reply and the window's poll period. With --seconds N it closes the
// status window after N seconds; without, it ends when the user closes it.
#include "ConsoleOutput.h"
#include "MonitoredPrinterEntry.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "DriverEnvironment.h"
#include "ModelModules.h"
#include "SharedPrinterMap.h"
#include "SimInstall.h"
#include "StatusInfo.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kMessageControl = 384;
const UINT kTrayNotify = WM_USER + 100;

std::wstring Now()
{
    SYSTEMTIME time;
    GetLocalTime(&time);
    return Format(L"%02u:%02u:%02u", time.wHour, time.wMinute, time.wSecond);
}

// A live window in a slot of the printer's record in the shared map.
HWND SlotWindow(const std::wstring& printer, uint32_t PrinterMapEntry::*slot)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kDefaultPrinterMapName);
    if (!mapping) return nullptr;
    DWORD value = 0;
    auto* entries = static_cast<const PrinterMapEntry*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kPrinterMapSize));
    if (entries) {
        for (int i = 0; i < kPrinterMapEntries && entries[i].name[0] != kPrinterMapEndMarker; ++i) {
            if (lstrcmpiW(entries[i].name, printer.c_str()) == 0) {
                value = entries[i].*slot;
                break;
            }
        }
        UnmapViewOfFile(entries);
    }
    CloseHandle(mapping);
    HWND window = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value));
    return value != 0 && value != 0xFFFFFFFFu && IsWindow(window) ? window : nullptr;
}

HWND WaitForSlot(const std::wstring& printer, uint32_t PrinterMapEntry::*slot, DWORD milliseconds)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        if (HWND window = SlotWindow(printer, slot)) return window;
        Sleep(100);
    }
    return nullptr;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = L"";
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 3000, nullptr);
    return text;
}

bool FindPrinter(const std::wstring& printer, std::wstring& driver, std::wstring& port)
{
    HANDLE handle = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &handle, nullptr)) return false;
    DWORD needed = 0;
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> data(needed ? needed : 1);
    bool found = needed && GetPrinterW(handle, 2, data.data(), needed, &needed);
    if (found) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(data.data());
        driver = info->pDriverName ? info->pDriverName : L"";
        port = info->pPortName ? info->pPortName : L"";
    }
    ClosePrinter(handle);
    return found && !driver.empty();
}

// One poll as the window stored it: the key's write time tells polls apart.
struct Poll {
    FILETIME written = {};
    std::vector<BYTE> reply;
    DWORD channel = 0;
};

bool ReadPoll(const std::wstring& keyPath, Poll& poll)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    bool ok = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &poll.written) == ERROR_SUCCESS;
    DWORD size = 0;
    if (ok && RegQueryValueExW(key, L"Status", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        poll.reply.assign(size, 0);
        ok = RegQueryValueExW(key, L"Status", nullptr, nullptr, poll.reply.data(), &size) == ERROR_SUCCESS;
        poll.reply.resize(size);
    } else {
        poll.reply.clear();
    }
    DWORD channelSize = sizeof poll.channel;
    if (RegQueryValueExW(key, L"Channel", nullptr, nullptr, reinterpret_cast<BYTE*>(&poll.channel), &channelSize) !=
        ERROR_SUCCESS)
        poll.channel = 0;
    RegCloseKey(key);
    return ok;
}

// The status window's poll period (the DWORD Timer it writes into the
// printer's key), 5 seconds when it is missing.
DWORD PeriodSeconds(const std::wstring& keyPath)
{
    DWORD seconds = 0, size = sizeof seconds;
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath.c_str(), L"Timer", RRF_RT_REG_DWORD, nullptr, &seconds, &size) !=
            ERROR_SUCCESS ||
        seconds == 0 || seconds > 3600)
        seconds = 5;
    return seconds;
}

// Real and simple status numbers of a stored reply (0 when it does not decode).
void Decode(const Poll& poll, int& real, int& simple)
{
    real = simple = 0;
    if (poll.reply.empty()) return;
    CStatusInfo info;
    CPrinterStatus* status = info.CreateStatusObject(poll.channel ? poll.channel : 0x10000005, poll.reply.data(),
                                                     static_cast<int>(poll.reply.size()), 0, 0, 0);
    if (!status) return;
    real = status->GetStatusInfo().realStatusNo;
    simple = status->GetStatusInfo().simpleStatusNo;
    CStatusInfo::DeleteStatusObject(status);
}

std::wstring InkLevels(const Poll& poll)
{
    StatusBuff record;
    if (poll.reply.empty() ||
        !CStatusInfo::ConvertStatusInfo(&record, poll.reply.data(), static_cast<int>(poll.reply.size())))
        return std::wstring();
    // Names by colour byte: 0x08 light black, 0x0C light light black.
    static const wchar_t* const names[] = {L"K", L"C", L"M", L"Y", L"LC", L"LM", L"?", L"?", L"LK",
                                           L"?", L"?", L"?", L"LLK"};
    std::wstring text;
    for (int i = 0; i < record.inkCount && i < 10; ++i) {
        const wchar_t* name = record.inkColor[i] < 13 ? names[record.inkColor[i]] : L"?";
        const unsigned level = record.inkRemain[i];
        text += Format(level <= 100 ? L"%s%s:%u%%" : L"%s%s:(%02X)", text.empty() ? L"" : L" ", name, level);
    }
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring printer = JovSim::kPrinterName;
    int seconds = 0;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--printer" && i + 1 < argc) {
            printer = argv[++i];
        } else if (arg == L"--seconds" && i + 1 < argc) {
            seconds = _wtoi(argv[++i]);
        } else {
            Print(L"usage: jovdemo [--printer NAME] [--seconds N]");
            return 2;
        }
    }
    std::wstring driver, port;
    if (!FindPrinter(printer, driver, port)) {
        Print(L"error: the printer \"" + printer + L"\" is not installed");
        return 3;
    }
    // The status numbers are decoded with the model's own tables.
    CMonitorState& state = GetMonitorState();
    state.GetBaseInfo().SetPrinterName(printer.c_str());
    state.GetBaseInfo().SetDriverName(driver.c_str());
    state.GetBaseInfo().SetPortName(port.c_str());
    state.GetBaseInfo().SetModelID(JovSim::kModelId);
    CModelModules resources;
    wchar_t resourcePath[MAX_PATH] = L"";
    if (GetResPath(resourcePath, MAX_PATH, driver.c_str(), JovSim::kModelId, printer.c_str()))
        resources.LoadResource(resourcePath);

    HWND tray = WaitForSlot(printer, &PrinterMapEntry::trayWindow, 60000);
    if (!tray) {
        Print(L"error: no tray program runs for \"" + printer + L"\" (the installation starts one)");
        return 4;
    }
    wchar_t keyPath[520] = L"";
    if (GetTargetPrnKey(printer.c_str(), FALSE, keyPath, 520) != 0) {
        Print(L"error: the printer has no monitored-printer entry");
        return 6;
    }
    // A reply stored before this window (an earlier run) is not a poll of it.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, keyPath, L"Status");
    FILETIME last = {};
    Print(Format(L"%s tray program of \"%s\" is running; double click on its icon", Now().c_str(), printer.c_str()));
    PostMessageW(tray, kTrayNotify, 0, WM_LBUTTONDBLCLK);
    HWND window = WaitForSlot(printer, &PrinterMapEntry::statusWindow, 60000);
    if (!window) {
        Print(L"error: the status window did not open");
        return 5;
    }
    Print(Format(L"%s status window \"%s\" is open", Now().c_str(), TextOf(window).c_str()));

    HWND message = GetDlgItem(window, kMessageControl);
    int polls = 0;
    int shotStatus = -1;
    DWORD firstReply = 0;
    const DWORD started = GetTickCount();
    while (IsWindow(window)) {
        if (seconds > 0 && GetTickCount() - started >= static_cast<DWORD>(seconds) * 1000) {
            Print(Format(L"%s closing the status window", Now().c_str()));
            PostMessageW(window, WM_CLOSE, 0, 0);
            for (int i = 0; i < 100 && IsWindow(window); ++i) Sleep(100);
            break;
        }
        Poll poll;
        if (ReadPoll(keyPath, poll) && CompareFileTime(&poll.written, &last) != 0 && !poll.reply.empty()) {
            // The key changes when the reply does: the poll's number follows
            // from the time since the first reply and the window's period
            // (its Timer value, seconds).
            const DWORD now = GetTickCount();
            if (polls == 0) firstReply = now;
            last = poll.written;
            const DWORD period = PeriodSeconds(keyPath) * 1000;
            polls = 1 + static_cast<int>((now - firstReply + period / 2) / period);
            int real = 0, simple = 0;
            Decode(poll, real, simple);
            // The window shows a status a moment after storing it.
            Sleep(700);
            const std::wstring line = Format(L"poll=%d status=%d/%d message=\"%s\" ink %s", polls, real, simple,
                                             TextOf(message).c_str(), InkLevels(poll).c_str());
            Print(Now() + L" " + line);
            if (real != shotStatus) {
                shotStatus = real;
                Print(Format(L"SHOT poll=%d status=%d", polls, real));
            }
        }
        Sleep(100);
    }
    Print(Format(L"%s the status window is closed after %d polls", Now().c_str(), polls));
    return 0;
}
