/*
 * Turns a server name into an RPC binding handle and publishes it in the global
 * ProgressAgentBinding. Bind expects its caller to hold CImplicitBindingLock, while Free and the
 * destructor take that lock themselves when a handle exists, so they must run outside it.
 */
#include "RpcBinding.h"

#include <cwchar>

#include "progress_agent.h"

namespace {
wchar_t g_computerName[MAX_COMPUTERNAME_LENGTH + 1];
SRWLOCK g_implicitBindingLock = SRWLOCK_INIT;
}

CImplicitBindingLock::CImplicitBindingLock()
{
    AcquireSRWLockExclusive(&g_implicitBindingLock);
}

CImplicitBindingLock::~CImplicitBindingLock()
{
    ReleaseSRWLockExclusive(&g_implicitBindingLock);
}

CRpcBinding::CRpcBinding() : m_handle(nullptr)
{
    m_stringBinding[0] = L'\0';
}

CRpcBinding::~CRpcBinding()
{
    Free();
}

void CRpcBinding::Free()
{
    if (m_handle) {
        CImplicitBindingLock lock;
        Release();
    }
}

void CRpcBinding::Release()
{
    if (m_handle) {
        // Another object may have bound since, so the global is cleared only while it still holds
        // this handle.
        if (ProgressAgentBinding == m_handle)
            ProgressAgentBinding = nullptr;
        RpcBindingFree(&m_handle);
        m_handle = nullptr;
    }
}

const wchar_t* CRpcBinding::GetCachedComputerName()
{
    // A failed lookup leaves the name empty, so the next call tries again.
    if (g_computerName[0] == L'\0') {
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        if (!GetComputerNameW(g_computerName, &size))
            g_computerName[0] = L'\0';
    }
    return g_computerName;
}

bool CRpcBinding::Bind(const wchar_t* server, const wchar_t* endpoint)
{
    const wchar_t* computer = GetCachedComputerName();
    // The comparison is case-sensitive: on computer PC1, "PC1" is local but "pc1" goes through the
    // named pipe.
    bool local = !server || server[0] == L'\0' || server[0] == L'.' ||
                 (computer[0] != L'\0' && wcscmp(server, computer) == 0);

    wchar_t protocol[16];
    const wchar_t* address = nullptr;
    const wchar_t* ep = nullptr;
    if (local) {
        wcscpy(protocol, L"ncalrpc");
    } else {
        wcscpy(protocol, L"ncacn_np");
        address = server;
        ep = endpoint;
    }

    RPC_WSTR composed = nullptr;
    RPC_STATUS status = RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(protocol),
                                                 reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(address)),
                                                 reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(ep)),
                                                 nullptr, &composed);
    if (status == RPC_S_OK) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(composed);
        size_t n = wcslen(text);
        // A text of 600 or more characters is kept as its first 599; the handle is made from the
        // full text.
        if (n >= sizeof(m_stringBinding) / sizeof(m_stringBinding[0]))
            n = sizeof(m_stringBinding) / sizeof(m_stringBinding[0]) - 1;
        wmemcpy(m_stringBinding, text, n);
        m_stringBinding[n] = L'\0';

        RPC_BINDING_HANDLE handle = nullptr;
        status = RpcBindingFromStringBindingW(composed, &handle);
        if (status == RPC_S_OK) {
            // Release, not Free: the caller holds the lock, and taking it again would deadlock. A
            // failed Bind never gets here and keeps the old handle.
            Release();
            m_handle = handle;
            ProgressAgentBinding = handle;
        }
        RpcStringFreeW(&composed);
    }
    // Set last, so the cleanup above cannot overwrite it.
    SetLastError(status);
    return status == RPC_S_OK;
}
