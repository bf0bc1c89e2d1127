// CRpcBinding: one RPC binding handle to the progress-meter agent's server,
// freed with RpcBindingFree. A successful Bind also makes it the interface's
// process-wide implicit binding handle (the agent's Load call uses that).
#pragma once

#include <windows.h>
#include <rpc.h>

class CRpcBinding {
public:
    CRpcBinding();
    ~CRpcBinding();
    CRpcBinding(const CRpcBinding&) = delete;
    CRpcBinding& operator=(const CRpcBinding&) = delete;

    // Binds to the agent on server (null or empty: this computer); call it
    // with a CImplicitBindingLock held, and make the calls that use the
    // implicit binding under the same lock. Local
    // RPC is used when the server is this computer (no server, a name that
    // begins with '.', or exactly the computer name); otherwise a named pipe
    // on the server with the given endpoint ("\pipe\..."). The RPC status
    // becomes the thread's last error; true when it is RPC_S_OK.
    bool Bind(const wchar_t* server, const wchar_t* endpoint);
    // Frees the handle; when it is the implicit binding, that is cleared
    // under the lock (never while another worker binds or loads with it).
    void Free();

    RPC_BINDING_HANDLE GetHandle() const { return m_handle; }
    // The string binding of the last Bind attempt ("ncalrpc:", "ncacn_np:...").
    const wchar_t* GetStringBinding() const { return m_stringBinding; }

    // The computer name, read once per process with GetComputerNameW.
    static const wchar_t* GetCachedComputerName();

private:
    // Free with the lock already held.
    void Release();

    RPC_BINDING_HANDLE m_handle;
    wchar_t m_stringBinding[600];
};

// The interface's implicit binding handle is process-wide: it is set, used
// (the agent's Load call) and cleared only while this lock is held, so that
// the binding step and the Load of two workers never interleave.
class CImplicitBindingLock {
public:
    CImplicitBindingLock();
    ~CImplicitBindingLock();
    CImplicitBindingLock(const CImplicitBindingLock&) = delete;
    CImplicitBindingLock& operator=(const CImplicitBindingLock&) = delete;
};
