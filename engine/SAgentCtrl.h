// CSAgentCtrl: the status agent of the newest communication-library
// generation, which lets shared printers be monitored. The driver's set-up
// data names an agent-control library; this class loads it, serialises
// every call into it and can run one operation (install, install and
// start, uninstall) on a worker thread that posts the result to a window.
#pragma once

#include "WorkerThread.h"

#include <windows.h>

// Posted by the agent worker to the reply window: wParam = operation,
// lParam = result.
#define WM_SAGENT_RESULT (WM_USER + 11)

class CSAgentCtrl {
public:
    enum Operation {
        OpInstall = 1,         // InstallSAgent; result 0
        OpInstallAndStart = 2, // InstallSAgent, then StartSAgent (1) when CheckSAgent finds it stopped
        OpUninstall = 3,       // UninstallSAgent; its result
    };
    enum { kDriverNameSize = 260 };

    CSAgentCtrl();
    virtual ~CSAgentCtrl();
    CSAgentCtrl(const CSAgentCtrl&) = delete;
    CSAgentCtrl& operator=(const CSAgentCtrl&) = delete;

    // 1 ready, 0 not. Loads and binds the library named by the printer's
    // set-up data unless one is loaded already, then keeps the driver name.
    int Initialize(const wchar_t* driverName, const wchar_t* printerName);
    bool IsReady() const { return m_ready != 0; }

    // -1 when not ready; else the library's result for the driver name.
    int InstallSAgent();
    int StartSAgent(int flag);
    // Only the state matters to callers: 1 or 2 means the agent runs.
    int CheckSAgent(int* state);
    int UninstallSAgent();

    // Runs the operation on the calling thread; with a window and a message
    // the result is posted there as well (operation, result).
    int Execute(int operation, HWND replyWindow, UINT replyMessage);
    // -1 not ready. With a window and a message: waits for a previous
    // worker (at most kWorkerWaitMs), starts one for this operation and
    // returns 0 (its result arrives as the message). Otherwise runs it at
    // once and returns 1.
    int ExecuteAsync(int operation, HWND replyWindow, UINT replyMessage);

    // How long the window thread that owns this object waits for a worker
    // (a new request, the destructor). A worker still inside the library
    // then finishes alone: it holds its own references on the library and
    // on the engine, its own copy of the entry points and the driver name,
    // and the shared lock that keeps calls one at a time.
    enum : DWORD { kWorkerWaitMs = 3000 };

    // The agent-control library named by the printer's set-up data (SAgentType
    // 1 and a SAgentControlDll path); false and empty when there is none.
    static bool GetLibraryPath(const wchar_t* driverName, const wchar_t* printerName, wchar_t* path, int size);

private:
    typedef int(__cdecl* InstallProc)(const char* driverName);
    typedef int(__cdecl* StartProc)(const char* driverName, int flag);
    typedef int(__cdecl* CheckProc)(const char* driverName, int* state);
    typedef int(__cdecl* UninstallProc)(const char* driverName);

    struct SharedLock;
    struct AgentCalls;
    struct AgentJob;

    bool LoadAgentLibrary(const wchar_t* path);
    void FreeAgentLibrary();
    // The entry points and driver name now (null entries when not ready).
    void Snapshot(AgentCalls& calls);
    static int RunOperation(const AgentCalls& calls, int operation);
    static DWORD WorkerProc(void* context);
    // Waits for the worker at most kWorkerWaitMs; the handle is closed either way.
    void LetGoOfWorker();

    wchar_t m_driverName[kDriverNameSize];
    int m_ready;
    SharedLock* m_shared; // shared with workers; freed by the last of them
    CWorkerThread m_worker;
    int m_operation;
    HWND m_replyWindow;
    UINT m_replyMessage;
    HMODULE m_module;
    InstallProc m_install;
    StartProc m_start;
    CheckProc m_check;
    UninstallProc m_uninstall;
};
