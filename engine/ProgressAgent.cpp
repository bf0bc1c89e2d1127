/*
 * Carries out the job operations of a print progress agent, either in a library loaded into this
 * process or by remote procedure calls to a print server. QDMA_Load picks the road and records it
 * in m_mode; the other operations branch on that mode and answer 0 or null when it was not set up.
 * The load must therefore come first, then QDMA_Open, the job calls, QDMA_Close and QDMA_Free.
 * Agent calls go through Guarded, which turns an exception into 0 and steps out of the thread's
 * gate meanwhile. What is still open or loaded at the end is released by the destructor.
 */
#include "ProgressAgent.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "AgentCallGuard.h"
#include "PrinterAccess.h"
#include "RpcBinding.h"
#include "SystemHelpers.h"
#include "ThreadValue.h"
#include "progress_agent.h"

namespace {

// Ordinals of the agent's library (stdcall entries).
enum {
    OrdinalClose = 4,
    OrdinalTest = 5,
    OrdinalOpen = 53,
    OrdinalGetCurrentJob = 102,
    OrdinalTestJob = 103,
    OrdinalSetJobInfo = 200,
    OrdinalGetJobInfo = 202,
    OrdinalStartProgress = 300,
    OrdinalEndProgress = 301,
};

typedef HANDLE(WINAPI* OpenEntry)(LPCWSTR printer, LPCWSTR port, DWORD level, LPVOID data);
typedef LONG(WINAPI* HandleEntry)(HANDLE handle);
typedef DWORD(WINAPI* CurrentJobEntry)(HANDLE handle);
typedef LONG(WINAPI* JobEntry)(HANDLE handle, DWORD job);
typedef LONG(WINAPI* SetJobInfoEntry)(HANDLE handle, DWORD job, DWORD id, LPVOID data);
typedef LONG(WINAPI* GetJobInfoEntry)(HANDLE handle, DWORD job, DWORD id, LPVOID data, DWORD size,
                                      LPDWORD needed);

// Sent in place of a byte array when a caller has none: the interface
// requires at least one byte.
const unsigned char kDummyData[15] = {'Q', 'D', 'M', 'A', '_', 'D', 'U', 'M',
                                      'M', 'Y', '_', 'D', 'A', 'T', 'A'};
const DWORD kDummySize = sizeof(kDummyData);
const size_t kPathChars = 260;
const wchar_t kDefaultService[] = L"KAVRI_PM_RPCV2_02";

// A library entry as its own function type.
template <class T>
T EntryAs(FARPROC proc)
{
    // A direct cast between unlike function types can draw a compiler warning; void (*)() is the
    // generic type that GCC accepts as a step between. The signature in T is not checked against
    // the library, so a wrong typedef shows only as a broken call.
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(proc));
}

// The gate of each thread's agent calls.
CThreadValue<CAgentCallGate*> t_gate;

// Runs f() under the exception guard; any exception gives 0. The thread's
// gate is left for the length of the call. keep(result) runs as soon as
// the call has returned, before the gate is entered again: what the call
// gave out (a job handle, a binding's context) is kept even when entering
// the gate throws, so that the agent's destructor still frees it.
template <class F, class K>
LONG_PTR Guarded(F& f, K keep)
{
    CAgentCallGate* gate = t_gate.Get();
    if (gate)
        gate->Leave();
    // The lambda captures nothing and so can be passed as a plain function pointer; f itself
    // travels through the void pointer and stays alive in the caller's frame for the length of the
    // call.
    const LONG_PTR result =
        CAgentCallGuard::Run([](void* c) -> LONG_PTR { return (*static_cast<F*>(c))(); }, &f, 0);
    keep(result);
    if (gate)
        gate->Enter();
    return result;
}

template <class F>
LONG_PTR Guarded(F& f)
{
    return Guarded(f, [](LONG_PTR) {});
}

// Widens a 32-bit result through ULONG, so that the upper half of a 64-bit handle is zero:
// 0x80000001 becomes 0x0000000080000001, where a direct cast from LONG would give
// 0xFFFFFFFF80000001.
HANDLE ResultToHandle(LONG r)
{
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(static_cast<ULONG>(r)));
}

// Leaves *major untouched when the version query fails, so callers set it to 0 first.
bool IsNtFamily(DWORD* major)
{
    OSVERSIONINFOW info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&info))
        return false;
#pragma GCC diagnostic pop
    *major = info.dwMajorVersion;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// The fixed byte size of a job-information id (0 for none known).
DWORD FixedJobInfoSize(DWORD id)
{
    // Text ids and ids outside this list both give 0. QDMA_SetJobInfo then makes no size check;
    // over RPC, SetJobInfoSize measures ids 0 and 1 itself, while another unlisted id leads to the
    // dummy bytes.
    switch (id) {
    case 2: return 16;
    case 3: return 4;
    case 21: return 6;
    case 100: case 101: return 4;
    case 102: case 103: return 8;
    case 104: return 4;
    case 200: case 201: case 202: case 203: return 4;
    default: return 0;
    }
}

// The operations that take a handle and a job: the library's entry when
// the agent is local, the remote procedure on the context over RPC.
template <class Remote>
LONG CallJobOperation(int mode, FARPROC local, void* context, Remote remote, HANDLE handle, DWORD job)
{
    // Callers work out the local entry in either mode; LocalEntry gives null outside local mode,
    // so that does no harm over RPC. There the handle goes unused: the remote procedure gets the
    // context in its place.
    if (mode == CProgressAgent::ModeLocal) {
        JobEntry entry = EntryAs<JobEntry>(local);
        if (!entry)
            return 0;
        auto call = [&]() -> LONG_PTR { return entry(handle, job); };
        return static_cast<LONG>(Guarded(call));
    }
    if (mode != CProgressAgent::ModeRpc || !context)
        return 0;
    auto call = [&]() -> LONG_PTR { return remote(context, job); };
    return static_cast<LONG>(Guarded(call));
}

} // namespace

CProgressAgent::CProgressAgent()
    : m_binding(nullptr), m_lastOpenHandle(nullptr), m_instance(nullptr), m_mode(ModeNone),
      m_context(nullptr)
{
}

void CProgressAgent::SetThreadGate(CAgentCallGate* gate) { t_gate.Set(gate); }

CProgressAgent::~CProgressAgent()
{
    // Close comes before free, since QDMA_Close needs the loaded library or the live context that
    // QDMA_Free gives up. A gate whose Enter can throw must be taken off the thread before this
    // runs: an exception that leaves a destructor ends the program.
    if (m_lastOpenHandle)
        QDMA_Close(m_lastOpenHandle);
    if (m_instance)
        QDMA_Free(m_instance);
    // A server that went away cannot free the context: drop our side of it.
    if (m_context) {
        // QDMA_Free clears m_context only when the server answers 1, so a context still set here
        // was not given up. RpcSsDestroyClientContext works on the client side alone and reports
        // errors by exception, which Guarded absorbs.
        auto drop = [this]() -> LONG_PTR {
            RpcSsDestroyClientContext(&m_context);
            return 1;
        };
        Guarded(drop);
        m_context = nullptr;
    }
    delete m_binding;
    m_binding = nullptr;
}

const wchar_t* CProgressAgent::GetStringBinding() const
{
    return m_binding ? m_binding->GetStringBinding() : L"";
}

FARPROC CProgressAgent::LocalEntry(int ordinal) const
{
    if (m_mode != ModeLocal || !m_instance)
        return nullptr;
    // GetProcAddress takes an ordinal in the low word of the name pointer with the rest zero; a
    // missing ordinal gives null, which callers answer with 0 or null.
    return GetProcAddress(m_instance, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(ordinal)));
}

// Two tests must pass: the job's data type names EMF and, from Windows version 6 on, the printer's
// despooling setting is present and not 0. A failed query of either counts as no, which sends
// QDMA_Load to the local library.
bool CProgressAgent::IsServerEmfJob(const wchar_t* printer, DWORD startJobId)
{
    HANDLE handle = nullptr;
    if (!OpenPrinterForUse(printer, &handle))
        return false;
    bool emf = false;
    DWORD needed = 0;
    GetJobW(handle, startJobId, 2, nullptr, 0, &needed);
    if (needed > 0) {
        std::vector<BYTE> buffer(needed);
        if (GetJobW(handle, startJobId, 2, buffer.data(), needed, &needed)) {
            const JOB_INFO_2W* job = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
            emf = job->pDatatype && wcsstr(job->pDatatype, L"EMF") != nullptr;
        }
    }
    if (emf) {
        DWORD major = 0;
        IsNtFamily(&major);
        if (major >= 6) {
            DWORD type = 0, size = 0;
            DWORD rc = GetPrinterDataW(handle, const_cast<LPWSTR>(L"EMFDespoolingSetting"), &type,
                                       nullptr, 0, &size);
            if (rc != ERROR_MORE_DATA || size == 0) {
                emf = false;
            } else {
                // At least four zeroed bytes, so the memcpy below stays inside the buffer even for
                // a shorter value: a one-byte value 1 becomes the bytes 1, 0, 0, 0 and reads as 1.
                std::vector<BYTE> value(size < sizeof(DWORD) ? sizeof(DWORD) : size, 0);
                if (GetPrinterDataW(handle, const_cast<LPWSTR>(L"EMFDespoolingSetting"), &type,
                                    value.data(), size, &size) != ERROR_SUCCESS) {
                    emf = false;
                } else {
                    DWORD setting;
                    memcpy(&setting, value.data(), sizeof(setting));
                    emf = setting != 0;
                }
            }
        }
    }
    ClosePrinter(handle);
    return emf;
}

HINSTANCE CProgressAgent::QDMA_Load(const wchar_t* moduleName, const wchar_t* printer,
                                    DWORD startJobId, const wchar_t* serviceName)
{
    if (!moduleName || !moduleName[0])
        return nullptr;

    // 1. Is the agent on a print server that despools this EMF job?
    bool useRpc = false;
    wchar_t server[kPathChars];
    server[0] = L'\0';
    DWORD major = 0;
    // For \\srv\queue the name starts after the two backslashes and end is the next one, so length
    // is 3 and server becomes srv. With no further backslash, or an empty server part, the local
    // road is taken.
    if (IsNtFamily(&major) && printer && printer[0] == L'\\' && printer[1] == L'\\') {
        const wchar_t* name = printer + 2;
        const wchar_t* end = wcschr(name, L'\\');
        if (end && end > name) {
            size_t length = static_cast<size_t>(end - name);
            if (length >= kPathChars)
                return nullptr;
            wmemcpy(server, name, length);
            server[length] = L'\0';
            useRpc = IsServerEmfJob(printer, startJobId);
        }
    }

    if (useRpc) {
        // 2. The agent's server, by local RPC or named pipe.
        const wchar_t* service = serviceName ? serviceName : kDefaultService;
        wchar_t endpoint[kPathChars];
        if (wcslen(service) + 6 >= kPathChars)
            return nullptr;
        wcscpy(endpoint, L"\\pipe\\");
        wcscat(endpoint, service);

        // Set before the attempt, so a failed bind or load still leaves the object in RPC mode;
        // with no context the other operations then answer 0.
        m_mode = ModeRpc;
        delete m_binding;
        m_binding = nullptr;
        // The binding step and the RPC Load of two workers must not
        // interleave: both use the interface's implicit binding handle.
        CImplicitBindingLock lock;
        m_binding = new CRpcBinding();
        if (m_binding->Bind(server, endpoint)) {
            void* context = nullptr;
            auto load = [&]() -> LONG_PTR {
                return AgentLoad(&context, printer, moduleName);
            };
            // A context of a failed load is ours to drop.
            auto keep = [&](LONG_PTR result) {
                if (static_cast<LONG>(result) != 0)
                    m_instance = reinterpret_cast<HINSTANCE>(ResultToHandle(static_cast<LONG>(result)));
                m_context = context;
            };
            LONG result = static_cast<LONG>(Guarded(load, keep));
            // Result 0 covers both a refusal and an exception. The half-made context is destroyed
            // here, so that the later tests of m_context read as not loaded.
            if (result == 0 && m_context) {
                auto drop = [&]() -> LONG_PTR {
                    RpcSsDestroyClientContext(&m_context);
                    return 1;
                };
                Guarded(drop);
                m_context = nullptr;
            }
        }
        return m_instance;
    }

    // 3. The agent's library from the folder of the running program, by
    // its full path only: a bare name would be looked for along the search
    // path, where any folder may offer a library of that name.
    const DWORD modulePathChars = MAX_PATH * 4;
    // Holds 1040 characters, so a program path beyond 260 is still read whole and judged by its
    // folder's length below.
    wchar_t modulePath[modulePathChars];
    DWORD n = ProgramFileName(modulePath, modulePathChars);
    if (n == 0 || n >= modulePathChars)
        return nullptr;
    modulePath[n] = L'\0';
    wchar_t* lastSlash = wcsrchr(modulePath, L'\\');
    // Keeps the backslash: in C:\App\meter.exe the last one has index 6, so folderLength is 7.
    // Without a backslash it is 0 and path becomes the bare name, which the IsFullPath test is
    // there to refuse.
    size_t folderLength = lastSlash ? static_cast<size_t>(lastSlash - modulePath) + 1 : 0;
    size_t nameLength = wcslen(moduleName);
    if (folderLength + nameLength >= kPathChars)
        return nullptr;
    wchar_t path[kPathChars];
    wmemcpy(path, modulePath, folderLength);
    wmemcpy(path + folderLength, moduleName, nameLength + 1);

    if (!IsFullPath(path))
        return nullptr;

    // The refusals of this road return before the mode changes. From here on the mode is local
    // even if LoadLibraryW fails, and LocalEntry then gives null for want of an instance.
    m_mode = ModeLocal;
    m_instance = LoadLibraryW(path);
    return m_instance;
}

DWORD CProgressAgent::ProgramFileName(wchar_t* path, DWORD chars)
{
    return GetModuleFileNameW(nullptr, path, chars);
}

void CProgressAgent::DropRpcState()
{
    // In RPC mode m_instance is the server's value, not a module of this process, so it is only
    // forgotten and not given to FreeLibrary.
    delete m_binding;
    m_binding = nullptr;
    m_instance = nullptr;
}

BOOL CProgressAgent::QDMA_Free(HINSTANCE instance)
{
    if (m_mode == ModeLocal) {
        // Unguarded: the loader handles what the library's entry function
        // raises, and holds its lock meanwhile.
        if (instance)
            FreeLibrary(instance);
        m_instance = nullptr;
        return TRUE;
    }
    if (m_mode != ModeRpc || !m_context)
        return FALSE;
    auto call = [&]() -> LONG_PTR { return AgentFree(&m_context); };
    LONG result = static_cast<LONG>(Guarded(call));
    // Only an answer of 1 gives up the context and the binding. After another answer both stay,
    // and the destructor destroys the client side.
    if (result != 1)
        return result;
    m_context = nullptr;
    DropRpcState();
    return TRUE;
}

HANDLE CProgressAgent::QDMA_Open(const wchar_t* printer, const wchar_t* port, DWORD level,
                                 const void* bytes, DWORD size)
{
    if (!printer || !port)
        return nullptr;
    if (m_mode == ModeLocal) {
        OpenEntry entry = EntryAs<OpenEntry>(LocalEntry(OrdinalOpen));
        if (!entry)
            return nullptr;
        auto call = [&]() -> LONG_PTR {
            return reinterpret_cast<LONG_PTR>(entry(printer, port, level, const_cast<void*>(bytes)));
        };
        // The open job is closed by the destructor unless QDMA_Close is.
        auto keep = [this](LONG_PTR opened) {
            if (opened)
                m_lastOpenHandle = reinterpret_cast<HANDLE>(opened);
        };
        return reinterpret_cast<HANDLE>(Guarded(call, keep));
    }
    if (m_mode != ModeRpc || !m_context)
        return nullptr;
    // The server knows its own queues by their share name alone.
    const wchar_t* queue = printer;
    if (printer[0] == L'\\' && printer[1] == L'\\') {
        const wchar_t* end = wcschr(printer + 2, L'\\');
        if (end)
            queue = end + 1;
    }
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    if (!data || size == 0) {
        data = kDummyData;
        size = kDummySize;
    }
    auto call = [&]() -> LONG_PTR {
        return AgentOpen(m_context, queue, port, level, size, data);
    };
    auto keep = [this](LONG_PTR opened) {
        if (static_cast<LONG>(opened) != 0)
            m_lastOpenHandle = ResultToHandle(static_cast<LONG>(opened));
    };
    return ResultToHandle(static_cast<LONG>(Guarded(call, keep)));
}

LONG CProgressAgent::QDMA_Close(HANDLE handle)
{
    if (m_mode == ModeLocal) {
        HandleEntry entry = EntryAs<HandleEntry>(LocalEntry(OrdinalClose));
        if (!entry)
            return 0;
        // The library has the close, whatever it answers: the handle is not
        // closed again.
        if (handle == m_lastOpenHandle)
            m_lastOpenHandle = nullptr;
        auto call = [&]() -> LONG_PTR { return entry(handle); };
        return static_cast<LONG>(Guarded(call));
    }
    if (m_mode != ModeRpc || !m_context)
        return 0;
    auto call = [&]() -> LONG_PTR { return AgentClose(m_context); };
    // Over RPC the close goes by the context alone and the handle is ignored. m_lastOpenHandle is
    // forgotten only when the server answers 1, so after another answer the destructor tries the
    // close once more.
    auto keep = [this](LONG_PTR closed) {
        if (static_cast<LONG>(closed) == 1)
            m_lastOpenHandle = nullptr;
    };
    return static_cast<LONG>(Guarded(call, keep));
}

LONG CProgressAgent::QDMA_Test(HANDLE handle)
{
    if (m_mode == ModeLocal) {
        HandleEntry entry = EntryAs<HandleEntry>(LocalEntry(OrdinalTest));
        if (!entry)
            return 0;
        auto call = [&]() -> LONG_PTR { return entry(handle); };
        return static_cast<LONG>(Guarded(call));
    }
    if (m_mode != ModeRpc || !m_context)
        return 0;
    auto call = [&]() -> LONG_PTR { return AgentTest(m_context); };
    return static_cast<LONG>(Guarded(call));
}

DWORD CProgressAgent::QDMA_GetCurrentJob(HANDLE handle)
{
    if (m_mode == ModeLocal) {
        CurrentJobEntry entry = EntryAs<CurrentJobEntry>(LocalEntry(OrdinalGetCurrentJob));
        if (!entry)
            return 0;
        auto call = [&]() -> LONG_PTR { return entry(handle); };
        return static_cast<DWORD>(Guarded(call));
    }
    if (m_mode != ModeRpc || !m_context)
        return 0;
    auto call = [&]() -> LONG_PTR { return static_cast<DWORD>(AgentGetCurrentJob(m_context)); };
    return static_cast<DWORD>(Guarded(call));
}

LONG CProgressAgent::QDMA_TestJob(HANDLE handle, DWORD job)
{
    return CallJobOperation(m_mode, LocalEntry(OrdinalTestJob), m_context, AgentTestJob, handle, job);
}

DWORD CProgressAgent::SetJobInfoSize(DWORD id, const void* data, DWORD size)
{
    if (!data)
        return 0;
    if (id == 0 || id == 1) {
        const char* text = static_cast<const char*>(data);
        DWORD length = 0;
        // For the bytes a, b, c, 0 the length is 3: with size 10 the count is 4, terminator
        // included; with size 3 no terminator is found and the count is 3.
        while (length < size && text[length] != '\0')
            ++length;
        return length < size ? length + 1 : size;
    }
    return FixedJobInfoSize(id);
}

LONG CProgressAgent::QDMA_SetJobInfo(HANDLE handle, DWORD job, DWORD id, const void* data,
                                     DWORD size)
{
    // This is 0 for ids 0 and 1, so a text is not refused for its size; null data skips the test
    // and goes on to the agent.
    DWORD fixed = FixedJobInfoSize(id);
    if (data && fixed > size)
        return 0; // the agent would read past the caller's data
    if (m_mode == ModeLocal) {
        SetJobInfoEntry entry = EntryAs<SetJobInfoEntry>(LocalEntry(OrdinalSetJobInfo));
        if (!entry)
            return 0;
        // The library takes a text up to its terminator: give it one.
        std::vector<char> text;
        void* pass = const_cast<void*>(data);
        if (data && (id == 0 || id == 1)) {
            text.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
            text.push_back('\0');
            pass = text.data();
        }
        auto call = [&]() -> LONG_PTR { return entry(handle, job, id, pass); };
        return static_cast<LONG>(Guarded(call));
    }
    if (m_mode != ModeRpc || !m_context)
        return 0;
    DWORD sendSize = SetJobInfoSize(id, data, size);
    const unsigned char* send = static_cast<const unsigned char*>(data);
    if (sendSize == 0) {
        send = kDummyData;
        sendSize = kDummySize;
    }
    auto call = [&]() -> LONG_PTR { return AgentSetJobInfo(m_context, job, id, sendSize, send); };
    return static_cast<LONG>(Guarded(call));
}

LONG CProgressAgent::QDMA_GetJobInfo(HANDLE handle, DWORD job, DWORD id, void* buffer, DWORD size,
                                     DWORD* needed)
{
    if (m_mode == ModeLocal) {
        GetJobInfoEntry entry = EntryAs<GetJobInfoEntry>(LocalEntry(OrdinalGetJobInfo));
        if (!entry)
            return 0;
        auto call = [&]() -> LONG_PTR { return entry(handle, job, id, buffer, size, needed); };
        return static_cast<LONG>(Guarded(call));
    }
    if (m_mode != ModeRpc || !m_context)
        return 0;
    unsigned char dummy[kDummySize];
    unsigned char* data = static_cast<unsigned char*>(buffer);
    DWORD sendSize = size;
    if (!data || size == 0) {
        // The remote call takes a writable array, so the constant bytes are copied to a local one;
        // what comes back in it is dropped.
        memcpy(dummy, kDummyData, kDummySize);
        data = dummy;
        sendSize = kDummySize;
    }
    // The caller's count goes in and the agent's comes back, also after a failed call. Over RPC a
    // local stands in for a null needed; in local mode the library gets the pointer as given.
    unsigned long need = needed ? *needed : 0;
    auto call = [&]() -> LONG_PTR {
        return AgentGetJobInfo(m_context, job, id, sendSize, data, &need);
    };
    LONG result = static_cast<LONG>(Guarded(call));
    if (needed)
        *needed = need;
    return result;
}

LONG CProgressAgent::QDMA_StartProgress(HANDLE handle, DWORD job)
{
    return CallJobOperation(m_mode, LocalEntry(OrdinalStartProgress), m_context, AgentStartProgress, handle, job);
}

LONG CProgressAgent::QDMA_EndProgress(HANDLE handle, DWORD job)
{
    return CallJobOperation(m_mode, LocalEntry(OrdinalEndProgress), m_context, AgentEndProgress, handle, job);
}
