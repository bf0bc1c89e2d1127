// The simulated printer behind the communication library's entry points:
// the loaded description, each printer's place in its state sequence, the
// open channels with their pending replies, and the journal. Every public
// method takes the one lock; a receive waits with the lock released.
#pragma once

#include "Journal.h"
#include "PrinterModel.h"

#include <map>
#include <memory>
#include <string>

namespace jovsim {

class CSimulator {
public:
    static CSimulator& Instance();

    // Each call reports through crash whether the entry point must now raise
    // an access violation (done by the caller, after the lock is released).
    int Initialize(bool& crash);
    int Release(bool& crash);
    int GetDeviceID(int kind, const char* name, char* buffer, int* size, bool& crash);
    int GetAvailableChannel(int kind, const char* name, unsigned char* buffer, int* size, bool& crash);
    int OpenChannel(int kind, const char* name, DWORD channel, bool& crash);
    int CloseChannel(int handle, bool& crash);
    int Option(int ep, int handle, bool& crash);
    int ReceiveCancel(int handle, bool& crash);
    // `refreshed`: StoppedAnswering has just looked at the description file
    // for this same call.
    int GetStatus(int handle, unsigned char* buffer, int* size, bool& crash, bool refreshed = false);
    int Receive(int handle, unsigned char* buffer, int* size, int timeoutMs, bool& crash, bool refreshed = false);
    int Send(int handle, const unsigned char* bytes, int length, bool& crash);
    // True when the printer behind the handle has stopped answering (its
    // current state says so): the mode and block time, the call journalled.
    bool StoppedAnswering(int ep, int handle, int& mode, int& blockMs);
    // Stalls the call when its printer's `stall` names the entry point: for
    // `stall-ms`, or until the `stall-event` is set (at most stall-ms). The
    // printer is found by handle when it is not 0, else by kind and name.
    // Journalled as "<entry point> ... note=stall-begin" and "stall-end".
    void Stall(int ep, int kind, const char* name, int handle);

    // For tests in the same process.
    int SetPrinterFile(const wchar_t* path);
    std::string JournalText();
    void ClearJournal();
    int CountCalls(const char* entry, const char* name);
    int GetStateIndex(int kind, const char* name);

private:
    struct OpenChannelState {
        int handle = 0;
        std::wstring printerKey; // first name (or port) of the printer
        int kind = 1;
        std::string name;        // as the caller gave it
        DWORD channel = 0;
        std::deque<Bytes> replies;
        unsigned cancelGeneration = 0;
        bool closed = false;
    };
    struct Progress {
        size_t state = 0;
        int reads = 0;
    };

    CSimulator();
    ~CSimulator();
    CSimulator(const CSimulator&) = delete;
    CSimulator& operator=(const CSimulator&) = delete;

    void Refresh();                          // re-reads the description when it changed
    std::wstring PrinterFilePath();
    std::wstring JournalFilePath();
    void ReadRegistrySettings();             // the HKLM settings, re-read at most once a second
    SimPrinter* FindPrinter(int kind, const std::wstring& name);
    SimPrinter* FindByKey(const std::wstring& key);
    static std::wstring KeyOf(const SimPrinter& p);
    Progress& ProgressOf(const SimPrinter& p);
    const SimState& CurrentState(const SimPrinter& p);
    void CountRead(const SimPrinter& p);
    SimFaults Faults(const SimPrinter* p);
    bool Crashes(const SimPrinter* p, int ep);
    bool Stalls(int ep, int kind, const char* name, int handle, int& ms, std::string& event);
    std::shared_ptr<OpenChannelState> Channel(int handle);
    bool FindReply(const SimPrinter& p, const Bytes& command, Bytes& reply, bool& none);
    void Log(const std::string& line);

    CRITICAL_SECTION m_lock;
    CONDITION_VARIABLE m_changed;
    int m_initCount = 0;
    std::wstring m_override;     // set by a test; wins over every setting
    std::wstring m_loadedPath;
    FILETIME m_loadedTime = {};
    ULONGLONG m_loadedSize = ~0ull;
    bool m_loadedOk = false;
    bool m_loadedExists = false;
    SimDescription m_desc;
    std::map<std::wstring, Progress> m_progress;
    std::map<int, std::shared_ptr<OpenChannelState>> m_channels;
    int m_nextHandle = 1;
    CJournal m_journal;
    static const ULONGLONG kRegistryRecheckMs = 1000;
    bool m_registryRead = false;
    ULONGLONG m_registryReadTick = 0;
    std::wstring m_registryPrinterFile;
    std::wstring m_registryJournalFile;
};

} // namespace jovsim
