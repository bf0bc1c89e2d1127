#include "SAgentCtrl.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "NarrowString.h"
#include "SystemHelpers.h"

#include <cwchar>
#include <new>
#include <string>

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

const int kKeyPathMax = 260;

// GetProcAddress gives a generic pointer; the entry's real type is known.
template <class T>
T ProcAs(FARPROC proc)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(proc));
}

bool IsEmptyText(const wchar_t* text)
{
    return text == nullptr || text[0] == L'\0';
}

// A held critical section for the life of a scope.
class CLockHold {
public:
    explicit CLockHold(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
    ~CLockHold() { LeaveCriticalSection(m_lock); }
    CLockHold(const CLockHold&) = delete;
    CLockHold& operator=(const CLockHold&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

} // namespace

struct CSAgentCtrl::SharedLock {
    CRITICAL_SECTION cs;
    LONG refs = 1;
    SharedLock() { InitializeCriticalSection(&cs); }
    ~SharedLock() { DeleteCriticalSection(&cs); }
    void AddRef() { InterlockedIncrement(&refs); }
    void Release()
    {
        if (InterlockedDecrement(&refs) == 0)
            delete this;
    }
};

struct CSAgentCtrl::AgentCalls {
    CRITICAL_SECTION* lock = nullptr;
    std::string driverName; // system code page text
    InstallProc install = nullptr;
    StartProc start = nullptr;
    CheckProc check = nullptr;
    UninstallProc uninstall = nullptr;
};

struct CSAgentCtrl::AgentJob {
    SharedLock* shared = nullptr;
    AgentCalls calls;
    int operation = 0;
    HWND replyWindow = nullptr;
    UINT replyMessage = 0;
    HMODULE library = nullptr; // this job's own reference
};

CSAgentCtrl::CSAgentCtrl()
    : m_ready(0), m_shared(new SharedLock), m_operation(0), m_replyWindow(nullptr), m_replyMessage(0), m_module(nullptr),
      m_install(nullptr), m_start(nullptr), m_check(nullptr), m_uninstall(nullptr)
{
    m_driverName[0] = L'\0';
}

CSAgentCtrl::~CSAgentCtrl()
{
    LetGoOfWorker();
    FreeAgentLibrary();
    m_shared->Release();
}

void CSAgentCtrl::LetGoOfWorker()
{
    // The worker owns its job (a snapshot, the shared lock's share and its
    // module references): when the bound runs out it is let go.
    if (!m_worker.Join(kWorkerWaitMs))
        m_worker.Release();
}

void CSAgentCtrl::Snapshot(AgentCalls& calls)
{
    calls.lock = &m_shared->cs;
    if (!m_ready)
        return;
    calls.driverName = CNarrowString(m_driverName).GetText();
    calls.install = m_install;
    calls.start = m_start;
    calls.check = m_check;
    calls.uninstall = m_uninstall;
}

int CSAgentCtrl::RunOperation(const AgentCalls& calls, int operation)
{
    auto call = [&](auto proc, auto&&... args) -> int {
        CLockHold hold(calls.lock);
        return proc ? proc(calls.driverName.c_str(), args...) : -1;
    };
    switch (operation) {
    case OpInstall:
        call(calls.install);
        return 0;
    case OpInstallAndStart: {
        call(calls.install);
        // Started only when the check succeeds and finds the agent stopped.
        int state = 1;
        if (call(calls.check, &state) == 0 && state == 0)
            return call(calls.start, 1);
        return 0;
    }
    case OpUninstall:
        return call(calls.uninstall);
    default:
        return 0;
    }
}

bool CSAgentCtrl::GetLibraryPath(const wchar_t* driverName, const wchar_t* printerName, wchar_t* path, int size)
{
    if (path == nullptr || size <= 0) {
        return false;
    }
    path[0] = L'\0';
    if (IsEmptyText(driverName) || IsEmptyText(printerName)) {
        return false;
    }
    std::wstring keyPath = std::wstring(kDriverKeyBase) + driverName;
    if (keyPath.size() > static_cast<size_t>(kKeyPathMax)) {
        return false;
    }
    CDatReader cDatReader;
    if (cDatReader.GetPrivateRegDword(printerName, keyPath.c_str(), L"SAgentType") != 1) {
        return false;
    }
    CWideString library = cDatReader.GetPrivateRegString(printerName, keyPath.c_str(), L"SAgentControlDll");
    int length = library.GetLength();
    if (length == 0 || length >= MAX_PATH || length >= size) {
        return false;
    }
    wmemcpy(path, library.GetText(), length + 1);
    return true;
}

bool CSAgentCtrl::LoadAgentLibrary(const wchar_t* path)
{
    // No fault guard here: the loader handles what the library's entry
    // function raises (the load then fails), and a guard would take faults
    // that the loader handles itself while it holds the loader lock.
    // A full path is loaded as it stands (its own folder first for what it
    // needs); a bare name only from the system folder, never from the
    // current folder or the program's folder.
    HMODULE module = IsFullPath(path) ? LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                      : LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        return false;
    }
    m_install = ProcAs<InstallProc>(GetProcAddress(module, "InstallSAgent"));
    m_start = ProcAs<StartProc>(GetProcAddress(module, "StartSAgent"));
    m_check = ProcAs<CheckProc>(GetProcAddress(module, "CheckSAgent"));
    m_uninstall = ProcAs<UninstallProc>(GetProcAddress(module, "UninstallSAgent"));
    if (m_install == nullptr || m_start == nullptr || m_check == nullptr || m_uninstall == nullptr) {
        m_install = nullptr;
        m_start = nullptr;
        m_check = nullptr;
        m_uninstall = nullptr;
        FreeLibrary(module);
        return false;
    }
    m_module = module;
    return true;
}

void CSAgentCtrl::FreeAgentLibrary()
{
    // A worker still inside the library holds a reference of its own.
    m_ready = 0;
    m_install = nullptr;
    m_start = nullptr;
    m_check = nullptr;
    m_uninstall = nullptr;
    if (m_module != nullptr) {
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

int CSAgentCtrl::Initialize(const wchar_t* driverName, const wchar_t* printerName)
{
    // A worker of an earlier operation calls the library with copies of
    // its own, so nothing here waits for it.
    m_driverName[0] = L'\0';
    m_ready = 0;
    if (m_module == nullptr) {
        wchar_t path[MAX_PATH];
        if (!GetLibraryPath(driverName, printerName, path, MAX_PATH) || !LoadAgentLibrary(path)) {
            return 0;
        }
    }
    size_t length = driverName != nullptr ? wcslen(driverName) : 0;
    if (length >= static_cast<size_t>(kDriverNameSize)) {
        return 0;
    }
    wmemcpy(m_driverName, driverName != nullptr ? driverName : L"", length + 1);
    m_ready = 1;
    return 1;
}

int CSAgentCtrl::InstallSAgent()
{
    if (!m_ready) {
        return -1;
    }
    CLockHold hold(&m_shared->cs);
    if (!m_ready || m_install == nullptr) {
        return -1;
    }
    CNarrowString name(m_driverName);
    return m_install(name.GetText());
}

int CSAgentCtrl::StartSAgent(int flag)
{
    if (!m_ready) {
        return -1;
    }
    CLockHold hold(&m_shared->cs);
    if (!m_ready || m_start == nullptr) {
        return -1;
    }
    CNarrowString name(m_driverName);
    return m_start(name.GetText(), flag);
}

int CSAgentCtrl::CheckSAgent(int* state)
{
    if (!m_ready) {
        return -1;
    }
    CLockHold hold(&m_shared->cs);
    if (!m_ready || m_check == nullptr) {
        return -1;
    }
    // The library writes the state; give it somewhere to write when the
    // caller wants only the result.
    int ignored = 0;
    CNarrowString name(m_driverName);
    return m_check(name.GetText(), state != nullptr ? state : &ignored);
}

int CSAgentCtrl::UninstallSAgent()
{
    if (!m_ready) {
        return -1;
    }
    CLockHold hold(&m_shared->cs);
    if (!m_ready || m_uninstall == nullptr) {
        return -1;
    }
    CNarrowString name(m_driverName);
    return m_uninstall(name.GetText());
}

int CSAgentCtrl::Execute(int operation, HWND replyWindow, UINT replyMessage)
{
    AgentCalls calls;
    Snapshot(calls);
    int result = RunOperation(calls, operation);
    if (replyWindow != nullptr && replyMessage != 0) {
        PostMessageW(replyWindow, replyMessage, static_cast<WPARAM>(operation), static_cast<LPARAM>(result));
    }
    return result;
}

DWORD CSAgentCtrl::WorkerProc(void* context)
{
    AgentJob* job = static_cast<AgentJob*>(context);
    int result = RunOperation(job->calls, job->operation);
    PostMessageW(job->replyWindow, job->replyMessage, static_cast<WPARAM>(job->operation),
                 static_cast<LPARAM>(result));
    if (job->library)
        FreeLibrary(job->library);
    job->shared->Release();
    delete job;
    return 0; // the thread's hold on this engine goes as it ends
}

int CSAgentCtrl::ExecuteAsync(int operation, HWND replyWindow, UINT replyMessage)
{
    if (!m_ready) {
        return -1;
    }
    if (replyWindow == nullptr || replyMessage == 0) {
        Execute(operation, nullptr, 0);
        return 1;
    }
    // One worker at a time: the previous operation finishes first, or
    // within the bound; calls into the library stay one at a time through
    // the shared lock either way.
    LetGoOfWorker();
    AgentJob* job = new (std::nothrow) AgentJob;
    if (job == nullptr) {
        return 0;
    }
    Snapshot(job->calls);
    job->operation = operation;
    job->replyWindow = replyWindow;
    job->replyMessage = replyMessage;
    job->shared = m_shared;
    m_shared->AddRef();
    if (m_module != nullptr)
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(m_module),
                           &job->library);
    // No worker (no message will come) still answers 0, as callers expect
    // their answer by message only.
    if (!m_worker.Start(&CSAgentCtrl::WorkerProc, job)) {
        if (job->library)
            FreeLibrary(job->library);
        job->shared->Release();
        delete job;
    }
    return 0;
}

