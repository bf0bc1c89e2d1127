// CProgressAgent: the engine's client of the driver's progress-meter agent.
// For a printer shared by a print server that despools EMF jobs, the agent
// on the server is reached by RPC; otherwise the agent's library is loaded
// from the folder of the running program and called by ordinal. Eleven
// QDMA_ operations hide the difference. Every failure, including an
// exception raised by the agent or by the RPC run time (the server gone),
// gives 0 (or no instance).
#pragma once

#include <windows.h>

class CRpcBinding;

// Job information ids and commands shared with the progress meter.
enum : DWORD {
    QDM_JOBINFO_WINJOBID = 3,
    QDM_JOBINFO_HOSTINFO = 4,
    QDM_JOBINFO_PAPERIDS = 21,
    QDM_JOBINFO_INKSET = 22,
    QDM_JOBINFO_DOCUMENT = 23,
    QDM_JOBINFO_PAPERSOURCE = 24,
    QDM_JOBINFO_MEDIATYPE = 25,
    QDM_JOBINFO_PAPERSIZE = 26,
    QDM_JOBINFO_JOBSTATUS = 101,
    QDM_JOBINFO_SHEETS = 102,
    QDM_JOBINFO_PROGRESS = 103,
    QDM_JOBINFO_VALUE104 = 104,
    QDM_JOBINFO_COMMAND = 201,
    QDM_JOBINFO_DELREASON = 202,
    QDM_JOBINFO_WAITFLAGS = 203,
};

// A gate that every call into the agent made on one thread passes: Leave
// before the call, Enter once it has returned. Enter may throw to end the
// thread's work (the owner of that work went away during the call).
class CAgentCallGate {
public:
    virtual void Leave() = 0;
    virtual void Enter() = 0;

protected:
    ~CAgentCallGate() = default;
};

class CProgressAgent {
public:
    // The gate of the calling thread's agent calls (null: none).
    static void SetThreadGate(CAgentCallGate* gate);

    enum Mode { ModeNone = -1, ModeLocal = 0, ModeRpc = 1 };

    CProgressAgent();
    virtual ~CProgressAgent();
    CProgressAgent(const CProgressAgent&) = delete;
    CProgressAgent& operator=(const CProgressAgent&) = delete;

    // Loads the agent for printer: by RPC on the print server of a
    // "\\server\queue" printer whose start job is an EMF job despooled
    // there (endpoint "\pipe\" + serviceName, default
    // "KAVRI_PM_RPCV2_02"), else moduleName from the running program's
    // folder. Returns the instance, or null.
    HINSTANCE QDMA_Load(const wchar_t* moduleName, const wchar_t* printer, DWORD startJobId,
                        const wchar_t* serviceName);
    BOOL QDMA_Free(HINSTANCE instance);
    // bytes/size: the open data (the meter passes the job id as 4 bytes).
    HANDLE QDMA_Open(const wchar_t* printer, const wchar_t* port, DWORD level, const void* bytes,
                     DWORD size);
    LONG QDMA_Close(HANDLE handle);
    LONG QDMA_Test(HANDLE handle);
    DWORD QDMA_GetCurrentJob(HANDLE handle);
    LONG QDMA_TestJob(HANDLE handle, DWORD job);
    // size: the bytes available at data. Each id has a fixed size (ids 0
    // and 1 are narrow texts); data shorter than that size is refused (0),
    // and a text is never read past size.
    LONG QDMA_SetJobInfo(HANDLE handle, DWORD job, DWORD id, const void* data, DWORD size);
    LONG QDMA_GetJobInfo(HANDLE handle, DWORD job, DWORD id, void* buffer, DWORD size,
                         DWORD* needed);
    LONG QDMA_StartProgress(HANDLE handle, DWORD job);
    LONG QDMA_EndProgress(HANDLE handle, DWORD job);

    int GetMode() const { return m_mode; }
    // The string binding of the RPC road (empty before a binding attempt).
    const wchar_t* GetStringBinding() const;

    // The byte count sent over RPC with SetJobInfo for an id (0: the dummy
    // bytes go); ids 0 and 1 use the text's length + 1 within size.
    static DWORD SetJobInfoSize(DWORD id, const void* data, DWORD size);

protected:
    // Whether the printer's start job is an EMF job that its server
    // despools (the spooler's job data type and the printer's
    // "EMFDespoolingSetting"); replaceable for tests.
    virtual bool IsServerEmfJob(const wchar_t* printer, DWORD startJobId);
    // The running program's file (GetModuleFileNameW of the process): the
    // local agent's library is loaded from its folder only. 0 when it is
    // unknown or does not fit; replaceable for tests.
    virtual DWORD ProgramFileName(wchar_t* path, DWORD chars);

private:
    FARPROC LocalEntry(int ordinal) const;
    void DropRpcState();

    CRpcBinding* m_binding;
    HANDLE m_lastOpenHandle;
    HINSTANCE m_instance;
    int m_mode;
    void* m_context;
};
