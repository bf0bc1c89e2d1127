/*
 * Plays the part of a printer communication library, answering its calls from a printer
 * description file. A typical call takes the one lock, reloads the description if the file has
 * changed, finds the printer by name or by channel handle, lets injected faults override the
 * normal result and writes a journal line. Status reads move a printer through its sequence of
 * states. Send puts replies in a queue on the open channel, and Receive waits there for them,
 * giving up the lock meanwhile. Pointers to printers hold only until the next reload, so open
 * channels and progress are tied to a printer's key instead.
 */
#include "Simulator.h"
#include "StopAnswering.h"

#include "PrinterFile.h"
#include "ReplyEncoder.h"
#include "SnmpCodec.h"

#include <cstdio>
#include <cstring>

namespace jovsim {

namespace {

// The order must match the EntryPoint enum: its values index this table, and the same numbers are
// the bits of the crash and stall masks.
const char* const kEntryNames[EP_Count] = {
    "ZXInitialize", "ZXRelease", "ZXGetDeviceID", "ZXGetAvailableChannel", "ZXOpenChannel", "ZXCloseChannel",
    "ZXSetOption", "ZXGetOption", "ZXReceiveCancel", "ZXGetStatus", "ZXReceive", "ZXSend",
};

std::wstring AnsiToWide(const char* s)
{
    if (!s || !*s) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    // The count includes the terminating zero, so 1 means empty text and 0 a failed conversion;
    // the zero is cut off again below.
    if (n <= 1) return std::wstring();
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, &w[0], n);
    w.resize(size_t(n - 1));
    return w;
}

std::wstring RegistrySetting(const wchar_t* value)
{
    // The process's own registry view is tried first, then the 64-bit one, which a 32-bit process
    // would otherwise not see.
    const REGSAM views[] = {0, KEY_WOW64_64KEY};
    for (REGSAM view : views) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\JovSim", 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
            continue;
        wchar_t buf[1024] = {};
        // One character is held back from the size. With the zeroed buffer this ends the text even
        // when the stored value has no terminator of its own.
        DWORD size = sizeof(buf) - sizeof(wchar_t), type = 0;
        LONG r = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(key);
        if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && buf[0]) return buf;
    }
    return std::wstring();
}

std::wstring EnvSetting(const wchar_t* name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    // A result of 1024 or more is the size that would be needed, not a text length, so a value
    // that is too long counts as unset.
    return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string Hex(DWORD v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(v));
    return buf;
}

// The common part of a journal line.
std::string Line(int ep, int kind, const char* name)
{
    std::string l = kEntryNames[ep];
    l += " kind=" + std::to_string(kind);
    l += " name=" + (name ? Quoted(WideToUtf8(AnsiToWide(name))) : std::string("(null)"));
    return l;
}

} // namespace

const char* EntryPointName(int ep)
{
    return ep >= 0 && ep < EP_Count ? kEntryNames[ep] : "";
}

// Case is ignored, so "zxsend" finds ZXSend.
int EntryPointFromName(const std::string& name)
{
    for (int i = 0; i < EP_Count; ++i) {
        if (_stricmp(name.c_str(), kEntryNames[i]) == 0) return i;
    }
    return -1;
}

// Only unset values are filled, so merging has to go from the strongest source to the weakest. An
// injected 0 or false counts as set and is kept.
void SimFaults::MergeUnder(const SimFaults& lower)
{
    if (!statusResult) statusResult = lower.statusResult;
    if (!openResult) openResult = lower.openResult;
    if (!deviceIdResult) deviceIdResult = lower.deviceIdResult;
    if (!channelsResult) channelsResult = lower.channelsResult;
    if (!channelCount) channelCount = lower.channelCount;
    if (!sendResult) sendResult = lower.sendResult;
    if (!receiveResult) receiveResult = lower.receiveResult;
    if (!receiveHang) receiveHang = lower.receiveHang;
    if (!crashMask) crashMask = lower.crashMask;
    if (!stopAnswering) stopAnswering = lower.stopAnswering;
    if (!stopBlockMs) stopBlockMs = lower.stopBlockMs;
    if (!stallMask) stallMask = lower.stallMask;
    if (!stallMs) stallMs = lower.stallMs;
    if (!stallEvent) stallEvent = lower.stallEvent;
}

// A guard that leaves the lock on every way out.
class CLockHold {
public:
    explicit CLockHold(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    ~CLockHold() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION& m_cs;
};

CSimulator& CSimulator::Instance()
{
    static CSimulator instance;
    return instance;
}

CSimulator::CSimulator()
{
    InitializeCriticalSection(&m_lock);
    InitializeConditionVariable(&m_changed);
}

CSimulator::~CSimulator()
{
    // Runs at unload: only our own memory is touched here.
    DeleteCriticalSection(&m_lock);
}

void CSimulator::ReadRegistrySettings()
{
    // The installer writes these once; they are looked at again at most
    // once a second, so that a call costs no registry round trip.
    const ULONGLONG now = GetTickCount64();
    if (m_registryRead && now - m_registryReadTick < kRegistryRecheckMs) return;
    m_registryPrinterFile = RegistrySetting(L"PrinterFile");
    m_registryJournalFile = RegistrySetting(L"JournalFile");
    m_registryRead = true;
    m_registryReadTick = now;
}

std::wstring CSimulator::PrinterFilePath()
{
    // The first source that names a file wins: the path set by SetPrinterFile, the environment,
    // the registry, and last printers.txt in the folder of this module.
    if (!m_override.empty()) return m_override;
    std::wstring p = EnvSetting(L"JOVSIM_PRINTER_FILE");
    if (!p.empty()) return p;
    ReadRegistrySettings();
    p = m_registryPrinterFile;
    if (!p.empty()) return p;
    HMODULE self = nullptr;
    // The address of a function in this module identifies the module itself, which may be a DLL
    // and not the host program. The reference count is left alone, so there is no handle to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&EntryPointName), &self);
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    std::wstring dir(path, n);
    size_t slash = dir.find_last_of(L"\\/");
    // The slash is kept, so the file name can be appended directly.
    dir = slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
    return dir + L"printers.txt";
}

std::wstring CSimulator::JournalFilePath()
{
    std::wstring p = EnvSetting(L"JOVSIM_JOURNAL_FILE");
    if (!p.empty()) return p;
    ReadRegistrySettings();
    return m_registryJournalFile;
}

void CSimulator::Log(const std::string& line)
{
    // The path is worked out again for each line, so a changed environment setting takes effect
    // from the next line on.
    m_journal.Add(line, JournalFilePath());
}

// Reloads only when the path, the existence, the write time or the size of the file differs from
// the last load. Callers hold the lock and must look up their printer afterwards, since a reload
// replaces the whole list.
void CSimulator::Refresh()
{
    std::wstring path = PrinterFilePath();
    WIN32_FILE_ATTRIBUTE_DATA info = {};
    bool exists = !path.empty() && GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info);
    // A missing file gets an impossible size and, from the zeroed structure, a zero time. These
    // are remembered like real values, so its absence is journaled once and not at every call.
    ULONGLONG size = exists ? (ULONGLONG(info.nFileSizeHigh) << 32 | info.nFileSizeLow) : ~0ull;
    if (path == m_loadedPath && exists == m_loadedExists && CompareFileTime(&info.ftLastWriteTime, &m_loadedTime) == 0
        && size == m_loadedSize)
        return;

    std::vector<std::string> errors;
    SimDescription desc;
    bool ok = exists && CPrinterFile::Load(path, desc, errors);
    if (!exists) errors.push_back("no such file");
    // The old description is replaced even when loading failed, so a file that has gone missing
    // leaves no printers behind.
    m_desc = desc;
    m_loadedPath = path;
    m_loadedOk = ok;
    m_loadedExists = exists;
    m_loadedTime = info.ftLastWriteTime;
    m_loadedSize = size;
    // Every printer starts again at its first state. Open channels stay, and work on if their
    // printer's key is still in the new description.
    m_progress.clear();
    Log("load file=" + Quoted(WideToUtf8(path)) + " printers=" + std::to_string(ok ? int(m_desc.printers.size()) : -1)
        + " errors=" + std::to_string(errors.size()));
    for (const std::string& e : errors) Log("load-error " + e);
}

// The prefix keeps a name and a port with the same text apart. The printer must have at least one
// of the two, which FindByKey checks before it asks for the key.
std::wstring CSimulator::KeyOf(const SimPrinter& p)
{
    return !p.names.empty() ? L"N:" + p.names.front() : L"P:" + p.ports.front();
}

// Kind 1 searches the names and any other value the ports, so most callers check the kind first.
// Case is ignored, and the first match in file order wins.
SimPrinter* CSimulator::FindPrinter(int kind, const std::wstring& name)
{
    if (name.empty()) return nullptr;
    for (SimPrinter& p : m_desc.printers) {
        for (const std::wstring& n : kind == 1 ? p.names : p.ports) {
            if (lstrcmpiW(n.c_str(), name.c_str()) == 0) return &p;
        }
    }
    return nullptr;
}

SimPrinter* CSimulator::FindByKey(const std::wstring& key)
{
    for (SimPrinter& p : m_desc.printers) {
        if ((!p.names.empty() || !p.ports.empty()) && KeyOf(p) == key) return &p;
    }
    return nullptr;
}

CSimulator::Progress& CSimulator::ProgressOf(const SimPrinter& p)
{
    // A printer that has not been read yet gets a fresh entry here.
    return m_progress[KeyOf(p)];
}

const SimState& CSimulator::CurrentState(const SimPrinter& p)
{
    Progress& pr = ProgressOf(p);
    // An index beyond the list falls back to the first state. The list itself must not be empty.
    if (pr.state >= p.states.size()) pr.state = 0;
    return p.states[pr.state];
}

// Counts one status read and moves on when the state has been held long enough. With reads = 2,
// the first read leaves the counter at 1 and the state as it is; the second brings it to 2, which
// selects the next state and sets the counter to 0. The last state stays for good unless the
// printer loops.
void CSimulator::CountRead(const SimPrinter& p)
{
    Progress& pr = ProgressOf(p);
    const SimState& s = CurrentState(p);
    ++pr.reads;
    // Zero holds the state for ever.
    if (s.reads == 0 || pr.reads < s.reads) return;
    if (pr.state + 1 < p.states.size()) {
        ++pr.state;
        pr.reads = 0;
    } else if (p.loop) {
        pr.state = 0;
        pr.reads = 0;
    }
}

// Merges from the strongest source to the weakest: current state, printer, library. Without a
// printer only the library-wide values apply. The result follows the state, so it can differ after
// CountRead.
SimFaults CSimulator::Faults(const SimPrinter* p)
{
    SimFaults f;
    if (p) {
        f = CurrentState(*p).faults;
        f.MergeUnder(p->faults);
    }
    f.MergeUnder(m_desc.faults);
    return f;
}

// This only tells whether a crash is wanted. The calling method still works out its result and
// journals it with a note, and hands the flag to its own caller.
bool CSimulator::Crashes(const SimPrinter* p, int ep)
{
    SimFaults f = Faults(p);
    return f.crashMask && (*f.crashMask & (1u << ep)) != 0;
}

// Sharing ownership keeps the channel alive for a Receive that is still waiting when CloseChannel
// takes it out of the map.
std::shared_ptr<CSimulator::OpenChannelState> CSimulator::Channel(int handle)
{
    auto it = m_channels.find(handle);
    return it == m_channels.end() ? nullptr : it->second;
}

int CSimulator::Initialize(bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    crash = Crashes(nullptr, EP_Initialize);
    int r = m_desc.initializeResult.value_or(ZX_OK);
    // An injected failure does not count as a user, so the library stays uninitialized unless an
    // earlier call succeeded.
    if (r == ZX_OK) ++m_initCount;
    Log(std::string("ZXInitialize result=") + std::to_string(r) + " users=" + std::to_string(m_initCount)
        + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::Release(bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    crash = Crashes(nullptr, EP_Release);
    // An injected result applies only while there is a user, and the count still goes down by one
    // then, even if that result is an error.
    int r = m_initCount > 0 ? m_desc.releaseResult.value_or(ZX_OK) : ZX_NOT_INITIALIZED;
    if (m_initCount > 0) --m_initCount;
    Log(std::string("ZXRelease result=") + std::to_string(r) + " users=" + std::to_string(m_initCount)
        + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::GetDeviceID(int kind, const char* name, char* buffer, int* size, bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    // An invalid kind must not reach FindPrinter, which would take it for a port search.
    SimPrinter* p = (kind == 0 || kind == 1) ? FindPrinter(kind, AnsiToWide(name)) : nullptr;
    crash = Crashes(p, EP_GetDeviceID);
    int r;
    int in = size ? *size : -1;
    // The order of the checks decides which error is given when several apply: a missing
    // initialization comes before bad arguments, and these before an unknown printer.
    if (m_initCount == 0) r = ZX_NOT_INITIALIZED;
    else if ((kind != 0 && kind != 1) || !name || !size) r = ZX_BAD_ARGUMENT;
    else if (!p) r = ZX_UNKNOWN_PRINTER;
    else if (Faults(p).deviceIdResult) r = *Faults(p).deviceIdResult;
    else {
        int len = int(p->deviceId.size());
        // A missing or short buffer yields the size needed: for an ID of 120 bytes and a size of
        // 64, the size becomes 120 and the result is ZX_MORE_DATA. Only an empty ID asked for
        // without a buffer gives 0.
        if (!buffer || *size < len) {
            *size = len;
            r = len == 0 && !buffer ? 0 : ZX_MORE_DATA;
        } else {
            std::memcpy(buffer, p->deviceId.data(), size_t(len));
            // The terminator is added only if there is room, and neither the size nor the result
            // counts it.
            if (*size > len) buffer[len] = 0;
            *size = len;
            r = len;
        }
    }
    Log(Line(EP_GetDeviceID, kind, name) + " buffer=" + (buffer ? "1" : "0") + " size_in=" + std::to_string(in)
        + " size=" + std::to_string(size ? *size : -1) + " result=" + std::to_string(r) + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::GetAvailableChannel(int kind, const char* name, unsigned char* buffer, int* size, bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    SimPrinter* p = (kind == 0 || kind == 1) ? FindPrinter(kind, AnsiToWide(name)) : nullptr;
    crash = Crashes(p, EP_GetAvailableChannel);
    int r;
    int in = size ? *size : -1;
    if (m_initCount == 0) r = ZX_NOT_INITIALIZED;
    else if ((kind != 0 && kind != 1) || !name || !size) r = ZX_BAD_ARGUMENT;
    else if (!p) r = ZX_UNKNOWN_PRINTER;
    else if (Faults(p).channelsResult) r = *Faults(p).channelsResult;
    else {
        // Entries of {DWORD channel, WORD mode, 2 bytes padding}.
        int count = int(p->channels.size());
        // Three channels need 24 bytes. Size queries work as in GetDeviceID.
        int bytes = count * 8;
        if (!buffer || *size < bytes) {
            *size = bytes;
            r = bytes == 0 && !buffer ? 0 : ZX_MORE_DATA;
        } else {
            for (int i = 0; i < count; ++i) {
                unsigned char* e = buffer + 8 * i;
                DWORD id = p->channels[size_t(i)].id;
                WORD mode = p->channels[size_t(i)].mode;
                // Copying bytes avoids any demand on the alignment of the caller's buffer.
                std::memcpy(e, &id, 4);
                std::memcpy(e + 4, &mode, 2);
                e[6] = e[7] = 0;
            }
            *size = bytes;
            // An injected count changes the result alone; the entries and the size still describe
            // the real channels.
            r = Faults(p).channelCount.value_or(count);
        }
    }
    Log(Line(EP_GetAvailableChannel, kind, name) + " buffer=" + (buffer ? "1" : "0") + " size_in="
        + std::to_string(in) + " size=" + std::to_string(size ? *size : -1) + " result=" + std::to_string(r)
        + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::OpenChannel(int kind, const char* name, DWORD channel, bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    SimPrinter* p = (kind == 0 || kind == 1) ? FindPrinter(kind, AnsiToWide(name)) : nullptr;
    crash = Crashes(p, EP_OpenChannel);
    int r;
    bool listed = false;
    if (p) {
        // Only channels listed for the printer can be opened, but an injected result is answered
        // before this matters.
        for (const SimChannel& c : p->channels) listed = listed || c.id == channel;
    }
    if (m_initCount == 0) r = ZX_NOT_INITIALIZED;
    else if ((kind != 0 && kind != 1) || !name) r = ZX_BAD_ARGUMENT;
    else if (!p) r = ZX_UNKNOWN_PRINTER;
    else if (Faults(p).openResult) r = *Faults(p).openResult;
    else if (!listed) r = ZX_BAD_CHANNEL;
    else {
        auto ch = std::make_shared<OpenChannelState>();
        ch->handle = m_nextHandle++;
        if (m_nextHandle <= 0) m_nextHandle = 1;
        // The key is stored and not a pointer, because a reload replaces the printers. If none has
        // this key afterwards, later calls on the handle find no printer.
        ch->printerKey = KeyOf(*p);
        ch->kind = kind;
        ch->name = name;
        ch->channel = channel;
        m_channels[ch->handle] = ch;
        r = ch->handle;
    }
    Log(Line(EP_OpenChannel, kind, name) + " channel=" + Hex(channel) + " result=" + std::to_string(r)
        + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::CloseChannel(int handle, bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    auto ch = Channel(handle);
    SimPrinter* p = ch ? FindByKey(ch->printerKey) : nullptr;
    crash = Crashes(p, EP_CloseChannel);
    int r = ZX_BAD_CHANNEL;
    std::string line = std::string("ZXCloseChannel handle=") + std::to_string(handle);
    if (ch) {
        // The flag is for a Receive that is waiting on this channel: it holds its own reference,
        // so it can't notice the removal from the map. Flag and removal have to come before the
        // wake-up.
        ch->closed = true;
        m_channels.erase(handle);
        WakeAllConditionVariable(&m_changed);
        line = Line(EP_CloseChannel, ch->kind, ch->name.c_str()) + " channel=" + Hex(ch->channel) + " handle="
               + std::to_string(handle);
        r = ZX_OK;
    }
    Log(line + " result=" + std::to_string(r) + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::Option(int ep, int handle, bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    auto ch = Channel(handle);
    crash = Crashes(ch ? FindByKey(ch->printerKey) : nullptr, ep);
    int r = ZX_BAD_ARGUMENT; // no options are offered
    Log(std::string(EntryPointName(ep)) + " handle=" + std::to_string(handle) + " result=" + std::to_string(r)
        + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::ReceiveCancel(int handle, bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    auto ch = Channel(handle);
    crash = Crashes(ch ? FindByKey(ch->printerKey) : nullptr, EP_ReceiveCancel);
    int r = ZX_BAD_CHANNEL;
    std::string line = std::string("ZXReceiveCancel handle=") + std::to_string(handle);
    if (ch) {
        // A counter and not a flag: a waiting Receive compares it with the value it began with, so
        // a cancel ends the waits in progress and leaves later ones alone.
        ++ch->cancelGeneration;
        WakeAllConditionVariable(&m_changed);
        line = Line(EP_ReceiveCancel, ch->kind, ch->name.c_str()) + " channel=" + Hex(ch->channel) + " handle="
               + std::to_string(handle);
        r = ZX_OK;
    }
    Log(line + " result=" + std::to_string(r) + (crash ? " note=crash" : ""));
    return r;
}

// One status read. With refreshed set, the file isn't looked at again and the read uses the
// description already loaded.
int CSimulator::GetStatus(int handle, unsigned char* buffer, int* size, bool& crash, bool refreshed)
{
    CLockHold hold(m_lock);
    if (!refreshed) Refresh();
    auto ch = Channel(handle);
    SimPrinter* p = ch ? FindByKey(ch->printerKey) : nullptr;
    crash = Crashes(p, EP_GetStatus);
    int r;
    int in = size ? *size : -1;
    int stateIndex = -1;
    if (m_initCount == 0) r = ZX_NOT_INITIALIZED;
    else if (!ch) r = ZX_BAD_CHANNEL;
    else if (!size) r = ZX_BAD_ARGUMENT;
    else if (!p) r = ZX_UNKNOWN_PRINTER;
    else {
        // Taken before CountRead, so the journal shows the state that gave this answer and not the
        // one that follows. It stays -1 when no state was reached.
        stateIndex = int(ProgressOf(*p).state);
        SimFaults f = Faults(p);
        if (f.statusResult) {
            // No status, not yet or an error: that is the whole answer of this read.
            r = *f.statusResult;
            *size = 0;
            CountRead(*p);
        } else {
            Bytes reply = CReplyEncoder::StatusReply(CurrentState(*p));
            int len = int(reply.size());
            if (len == 0) {
                r = 0;
                *size = 0;
                CountRead(*p);
            } else if (!buffer || *size < len) {
                *size = len;
                // Not counted as a read, so the host's second call with a larger buffer still gets
                // the reply of the same state.
                r = ZX_MORE_DATA;
            } else {
                std::memcpy(buffer, reply.data(), size_t(len));
                *size = len;
                r = len;
                CountRead(*p);
            }
        }
    }
    std::string line = ch ? Line(EP_GetStatus, ch->kind, ch->name.c_str()) + " channel=" + Hex(ch->channel)
                          : std::string("ZXGetStatus");
    Log(line + " handle=" + std::to_string(handle) + " buffer=" + (buffer ? "1" : "0") + " size_in="
        + std::to_string(in) + " size=" + std::to_string(size ? *size : -1) + " state=" + std::to_string(stateIndex)
        + " result=" + std::to_string(r) + (crash ? " note=crash" : ""));
    return r;
}

// Looks a command up in the printer's table, the library-wide table and then the built-in answers.
// True means the command is known; with none set it is to stay unanswered. Status replies given
// here do not count as reads, so they never move the sequence on.
bool CSimulator::FindReply(const SimPrinter& p, const Bytes& command, Bytes& reply, bool& none)
{
    none = false;
    const std::vector<SimCommand>* tables[] = {&p.commands, &m_desc.commands};
    for (const std::vector<SimCommand>* table : tables) {
        for (const SimCommand& c : *table) {
            // The whole command must match byte for byte, and the first match wins. An entry in
            // the file can thus replace a built-in answer or silence it.
            if (c.command != command) continue;
            if (c.noReply) none = true;
            else if (c.statusReply) reply = CReplyEncoder::StatusReply(CurrentState(p));
            else reply = c.reply;
            return true;
        }
    }
    // Chip information of one cartridge: "ps", data length 1 (little-endian), slot.
    if (command.size() == 5 && command[0] == 'p' && command[1] == 's' && command[2] == 1 && command[3] == 0) {
        // For the command 70 73 01 00 03 this gives the chip information of slot 3.
        reply = CReplyEncoder::InkInformation(CurrentState(p), command[4]);
        return true;
    }
    // Built-in answers to the commands the engine sends on its command channels.
    static const struct {
        Bytes command;
        const char* reply; // null: the current status reply
    } builtIn[] = {
        {{'s', 't', 1, 0, 1}, nullptr},
        {{'p', 'e', 1, 0, 1}, "pe:01:OK;\f"},
        {{'p', 'j', 1, 0, 1}, "pj:01:OK;\f"},
        {{'r', 's', 1, 0, 1}, "rj:OK;\f"},
        {{'E', 'X', 6, 0, 0, 0, 0, 0, 0x19, 0}, "ex:OK;\f"},
    };
    for (const auto& b : builtIn) {
        if (b.command != command) continue;
        // The closing form feed is sent, the string's terminator is not: "pe:01:OK;\f" gives 10
        // bytes.
        if (b.reply) reply.assign(b.reply, b.reply + std::strlen(b.reply));
        else reply = CReplyEncoder::StatusReply(CurrentState(p));
        return true;
    }
    return false;
}

int CSimulator::Send(int handle, const unsigned char* bytes, int length, bool& crash)
{
    CLockHold hold(m_lock);
    Refresh();
    auto ch = Channel(handle);
    SimPrinter* p = ch ? FindByKey(ch->printerKey) : nullptr;
    crash = Crashes(p, EP_Send);
    int r;
    std::string note;
    if (m_initCount == 0) r = ZX_NOT_INITIALIZED;
    else if (!ch) r = ZX_BAD_CHANNEL;
    else if (!bytes || length < 0) r = ZX_BAD_ARGUMENT;
    else if (!p) r = ZX_UNKNOWN_PRINTER;
    else if (Faults(p).sendResult) r = *Faults(p).sendResult;
    else {
        Bytes cmd(bytes, bytes + length), reply;
        bool none = false;
        SnmpRequest request;
        // Only channel 0x4 of a print server carries SNMP. Its other channels take plain commands,
        // as every channel of an ordinary printer does.
        const bool wrapped = p->snmpPrintServer && ch->channel == 0x4 && CSnmpCodec::ParseGetRequest(cmd, request);
        if (p->snmpPrintServer && ch->channel == 0x4 && !wrapped && p->snmpRawAnswered) {
            // A print server that also passes unwrapped commands; it answers
            // them in a GetResponse as it does wrapped ones (request-id 1,
            // community "public", the identifier with the command's tail).
            if (FindReply(*p, cmd, reply, none) && !none) {
                SnmpRequest synthetic;
                synthetic.requestId = Bytes{0x01};
                synthetic.community = Bytes{'p', 'u', 'b', 'l', 'i', 'c'};
                synthetic.oid = Bytes{0x2B, 0x06, 0x01, 0x04, 0x01, 0x01, 0x01, 0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01};
                // In an encoded identifier the top bit says that a number goes on in the next
                // byte. Clearing it keeps one number for each command byte: 0x81 becomes 0x01.
                for (unsigned char b : cmd) synthetic.oid.push_back(b & 0x7F);
                synthetic.command = cmd;
                ch->replies.push_back(CSnmpCodec::BuildGetResponse(synthetic, 0, 0, &reply));
                WakeAllConditionVariable(&m_changed);
                note = " snmp=raw reply=" + std::to_string(reply.size());
            } else {
                note = " snmp=raw reply=none";
            }
        } else if (p->snmpPrintServer && ch->channel == 0x4) {
            // The print server passes only SNMP-wrapped commands; anything
            // else is dropped unanswered.
            if (!wrapped) {
                note = " snmp=bad reply=none";
            } else {
                bool found = FindReply(*p, request.command, reply, none) && !none;
                // An injected error status wins even when a reply was found. Otherwise an unknown
                // or silent command is answered with an error, so here the host gets a packet in
                // either case. The index 1 passed along with an error points at the first
                // variable.
                int status = p->snmpErrorStatus.value_or(found ? 0 : 2); // 2 noSuchName
                Bytes response = CSnmpCodec::BuildGetResponse(request, status, status ? 1 : 0,
                                                               found ? &reply : nullptr);
                ch->replies.push_back(response);
                WakeAllConditionVariable(&m_changed);
                std::string shownCommand;
                for (size_t i = 0; i < request.command.size() && i < 16; ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02x", request.command[i]);
                    shownCommand += hex;
                }
                note = " snmp=" + std::string(found ? "reply" : "none") + " command=" + shownCommand
                       + " reply=" + std::to_string(response.size());
            }
        } else if (FindReply(*p, cmd, reply, none) && !none) {
            // Replies queue up in the order of the commands, and Receive takes them from the
            // front.
            ch->replies.push_back(reply);
            WakeAllConditionVariable(&m_changed);
            note = " reply=" + std::to_string(reply.size());
        } else {
            note = " reply=none";
        }
        // All bytes count as sent even when no reply follows; the host learns of that only through
        // Receive.
        r = length;
    }
    std::string line = ch ? Line(EP_Send, ch->kind, ch->name.c_str()) + " channel=" + Hex(ch->channel)
                          : std::string("ZXSend");
    std::string shown;
    for (int i = 0; bytes && i < length && i < 16; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        shown += b;
    }
    Log(line + " handle=" + std::to_string(handle) + " length=" + std::to_string(length) + " bytes=" + shown + note
        + " result=" + std::to_string(r) + (crash ? " note=crash" : ""));
    return r;
}

// Waits for the next queued reply until the time-out, a cancel or the closing of the channel. The
// refreshed flag works as in GetStatus.
int CSimulator::Receive(int handle, unsigned char* buffer, int* size, int timeoutMs, bool& crash, bool refreshed)
{
    CLockHold hold(m_lock);
    if (!refreshed) Refresh();
    auto ch = Channel(handle);
    SimPrinter* p = ch ? FindByKey(ch->printerKey) : nullptr;
    crash = Crashes(p, EP_Receive);
    int r = ZX_OK;
    int in = size ? *size : -1;
    std::string note;
    if (m_initCount == 0) r = ZX_NOT_INITIALIZED;
    else if (!ch) r = ZX_BAD_CHANNEL;
    else if (!size) r = ZX_BAD_ARGUMENT;
    else if (!p) r = ZX_UNKNOWN_PRINTER;
    else if (Faults(p).receiveResult) r = *Faults(p).receiveResult;
    else {
        // Read once before the wait, so a change of state during it does not free a hanging call.
        bool hang = Faults(p).receiveHang.value_or(false);
        unsigned generation = ch->cancelGeneration;
        // Zero or a negative time-out still checks the queue once, then gives up without waiting.
        ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0);
        for (;;) {
            // Closing and cancelling are checked before the queue, so a call ended that way leaves
            // a waiting reply where it is.
            if (ch->closed) { r = ZX_BAD_CHANNEL; note = " note=closed"; break; }
            if (ch->cancelGeneration != generation) { r = ZX_NOTHING_TO_RECEIVE; note = " note=cancelled"; break; }
            if (!hang && !ch->replies.empty()) break;
            ULONGLONG now = GetTickCount64();
            if (now >= deadline) { r = ZX_NOTHING_TO_RECEIVE; note = " note=timeout"; break; }
            // The lock is released during the wait, or no Send, cancel or close could get in. All
            // channels share this condition variable and it can wake without cause, so each round
            // checks everything again. Another call may have reloaded the description meanwhile,
            // so p must not be used from here on.
            SleepConditionVariableCS(&m_changed, &m_lock, DWORD(deadline - now));
        }
        if (r == ZX_OK) {
            const Bytes& reply = ch->replies.front();
            int len = int(reply.size());
            if (!buffer || *size < len) {
                *size = len;
                // The reply stays at the front of the queue, so a second call with enough room
                // gets it whole.
                r = ZX_MORE_DATA;
            } else {
                if (len) std::memcpy(buffer, reply.data(), size_t(len));
                *size = len;
                r = len;
                // This destroys the bytes that reply refers to, so it has to come after the copy.
                ch->replies.pop_front();
            }
        }
    }
    std::string line = ch ? Line(EP_Receive, ch->kind, ch->name.c_str()) + " channel=" + Hex(ch->channel)
                          : std::string("ZXReceive");
    Log(line + " handle=" + std::to_string(handle) + " buffer=" + (buffer ? "1" : "0") + " size_in="
        + std::to_string(in) + " size=" + std::to_string(size ? *size : -1) + " timeout=" + std::to_string(timeoutMs)
        + note + " result=" + std::to_string(r) + (crash ? " note=crash" : ""));
    return r;
}

int CSimulator::SetPrinterFile(const wchar_t* path)
{
    CLockHold hold(m_lock);
    // Null or an empty path drops the override, and the environment, the registry and the default
    // file count again.
    m_override = path ? path : L"";
    m_loadedPath.clear(); // forces a fresh read, and a fresh start of every sequence
    Refresh();
    return m_loadedOk ? int(m_desc.printers.size()) : -1;
}

std::string CSimulator::JournalText()
{
    CLockHold hold(m_lock);
    return m_journal.Text();
}

void CSimulator::ClearJournal()
{
    CLockHold hold(m_lock);
    m_journal.Clear();
}

int CSimulator::CountCalls(const char* entry, const char* name)
{
    CLockHold hold(m_lock);
    if (!entry) return -1;
    // The name is converted and quoted just as Line writes it, so that it can match the text in
    // the journal.
    return m_journal.Count(entry, name ? Quoted(WideToUtf8(AnsiToWide(name))) : std::string());
}

// Tells whether a call on this handle should go unanswered and how, without waiting itself. The
// block time is set only when the result is true, and a journal line is written only then.
bool CSimulator::StoppedAnswering(int ep, int handle, int& mode, int& blockMs)
{
    CLockHold hold(m_lock);
    Refresh();
    auto ch = Channel(handle);
    SimPrinter* p = ch ? FindByKey(ch->printerKey) : nullptr;
    // Without an initialized library or a known printer the fault does not apply, and the normal
    // call can report its own error.
    if (!p || m_initCount == 0)
        return false;
    SimFaults f = Faults(p);
    mode = f.stopAnswering.value_or(StopNone);
    if (mode == StopNone)
        return false;
    blockMs = f.stopBlockMs.value_or(StopDefaultBlockMs);
    Log(Line(ep, ch->kind, ch->name.c_str()) + " channel=" + Hex(ch->channel) + " handle=" + std::to_string(handle) +
        " note=" + (mode == StopBlock ? "stopped-block" : "stopped-fail"));
    return true;
}

bool CSimulator::Stalls(int ep, int kind, const char* name, int handle, int& ms, std::string& event)
{
    CLockHold hold(m_lock);
    Refresh();
    std::shared_ptr<OpenChannelState> ch;
    SimPrinter* p = nullptr;
    // Handle 0 marks a call that names its printer by kind and name.
    if (handle) {
        ch = Channel(handle);
        p = ch ? FindByKey(ch->printerKey) : nullptr;
    } else if (kind == 0 || kind == 1) {
        p = FindPrinter(kind, AnsiToWide(name));
    }
    // ZXInitialize and ZXRelease concern no printer: only the library-wide
    // keys stall them.
    const bool libraryWide = ep == EP_Initialize || ep == EP_Release;
    if (!p && !libraryWide)
        return false;
    SimFaults f = Faults(p);
    // ZXSend is entry 11, so bit 0x800 stalls it.
    if (!f.stallMask || (*f.stallMask & (1u << ep)) == 0)
        return false;
    ms = f.stallMs.value_or(StopDefaultBlockMs);
    event = f.stallEvent.value_or(std::string());
    std::string line = ch            ? Line(ep, ch->kind, ch->name.c_str()) + " handle=" + std::to_string(handle)
                       : libraryWide ? std::string(kEntryNames[ep])
                                     : Line(ep, kind, name);
    Log(line + " note=stall-begin");
    return true;
}

// Holds the calling thread up for as long as the description asks, with a journal line at the
// beginning and one at the end.
void CSimulator::Stall(int ep, int kind, const char* name, int handle)
{
    int ms = 0;
    std::string event;
    if (!Stalls(ep, kind, name, handle, ms, event))
        return;
    // Outside the lock: other printers' calls go on meanwhile.
    HANDLE released = event.empty() ? nullptr : OpenEventA(SYNCHRONIZE, FALSE, event.c_str());
    if (released) {
        // Ends at the event or when the time is up, whichever comes first.
        WaitForSingleObject(released, DWORD(ms));
        CloseHandle(released);
    } else {
        Sleep(DWORD(ms));
    }
    // The lock is taken again for the journal line alone.
    CLockHold hold(m_lock);
    Log(std::string("stall-end entry=") + kEntryNames[ep] + (handle ? " handle=" + std::to_string(handle) : "")
        + (name && !handle ? " name=" + Quoted(WideToUtf8(AnsiToWide(name))) : ""));
}

int CSimulator::GetStateIndex(int kind, const char* name)
{
    CLockHold hold(m_lock);
    Refresh();
    SimPrinter* p = FindPrinter(kind, AnsiToWide(name));
    if (!p) return ZX_UNKNOWN_PRINTER;
    // Called for its side effect: it puts an index beyond the list back to 0 before it is
    // reported. Asking for the index does not count as a read.
    CurrentState(*p);
    return int(ProgressOf(*p).state);
}

} // namespace jovsim
