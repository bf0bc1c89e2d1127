// Stand-in of the driver's LMW module: it tells the monitor where the
// model's user-interface resource library is. LMWInitialize takes the driver
// name and the driver data file; LMWGetLibraryPath reads a key of a section
// of that data file and answers the named file in this module's own folder.
//
// Switches for tests (environment of the calling process, read at each
// call): JOVSIM_LMW_INIT_RESULT and JOVSIM_LMW_PATH_RESULT replace the result
// of LMWInitialize / LMWGetLibraryPath with the given number (any result
// other than 1 writes nothing). Call counts and the last record passed to
// LMWInitialize can be read through the JovSimLmw... exports.
#include <windows.h>
#include <cwchar>
#include <cstdlib>

#include "../install/SimInstall.h"

namespace {

// What LMWInitialize receives: the driver name, the driver data file and a
// 16-bit word (0xFFFF from the monitor).
struct LmwInitRecord {
    const wchar_t* driverName;
    const wchar_t* dataFile;
    WORD flags;
};

struct LmwContext {
    wchar_t driverName[260];
    wchar_t dataFile[260];
};

enum { kCallInit, kCallUninit, kCallPath, kCallInfo, kCallKinds };

HMODULE g_self;
LONG g_calls[kCallKinds];
LONG g_liveHandles;
CRITICAL_SECTION g_lock;
wchar_t g_lastDriver[260];
wchar_t g_lastDataFile[260];
int g_lastMode = -1;
int g_lastFlags = -1;

// The number in an environment variable, or `fallback` when it is not set.
int SwitchValue(const wchar_t* name, int fallback)
{
    wchar_t text[32];
    DWORD n = GetEnvironmentVariableW(name, text, 32);
    if (n == 0 || n >= 32) return fallback;
    return static_cast<int>(wcstol(text, nullptr, 10));
}

bool CopyBounded(wchar_t* out, size_t size, const wchar_t* text)
{
    size_t len = wcslen(text);
    if (len >= size) return false;
    wmemcpy(out, text, len + 1);
    return true;
}

} // namespace

extern "C" {

int LMWInitialize(int mode, const LmwInitRecord* record, void** handle)
{
    InterlockedIncrement(&g_calls[kCallInit]);
    EnterCriticalSection(&g_lock);
    g_lastMode = mode;
    g_lastFlags = record ? record->flags : -1;
    g_lastDriver[0] = g_lastDataFile[0] = L'\0';
    if (record && record->driverName) CopyBounded(g_lastDriver, 260, record->driverName);
    if (record && record->dataFile) CopyBounded(g_lastDataFile, 260, record->dataFile);
    LeaveCriticalSection(&g_lock);

    if (!record || !handle || !record->driverName || !record->dataFile) return 0;
    int result = SwitchValue(JovSim::kLmwInitResultEnv, 1);
    if (result != 1) return result;

    auto* context = static_cast<LmwContext*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(LmwContext)));
    if (!context) return 0;
    if (!CopyBounded(context->driverName, 260, record->driverName) ||
        !CopyBounded(context->dataFile, 260, record->dataFile)) {
        HeapFree(GetProcessHeap(), 0, context);
        return 0;
    }
    InterlockedIncrement(&g_liveHandles);
    *handle = context;
    return 1;
}

int LMWUnInitialize(void* handle)
{
    InterlockedIncrement(&g_calls[kCallUninit]);
    if (!handle) return 0;
    HeapFree(GetProcessHeap(), 0, handle);
    InterlockedDecrement(&g_liveHandles);
    return 1;
}

// Writes this module's folder, "\" and the data file's value of `key` in
// `section`. `size` holds the output size in characters; when the path does
// not fit, the size needed (with the terminator) is written back and 0 returned.
int LMWGetLibraryPath(void* handle, const wchar_t* section, const wchar_t* key, wchar_t* out, DWORD* size)
{
    InterlockedIncrement(&g_calls[kCallPath]);
    if (!handle || !section || !key || !out || !size) return 0;
    int forced = SwitchValue(JovSim::kLmwPathResultEnv, 1);
    if (forced != 1) return forced;

    auto* context = static_cast<LmwContext*>(handle);
    wchar_t name[260];
    GetPrivateProfileStringW(section, key, L"", name, 260, context->dataFile);
    if (name[0] == L'\0') return 0;

    wchar_t path[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(g_self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) return 0;
    slash[1] = L'\0';
    if (wcslen(path) + wcslen(name) >= MAX_PATH * 2) return 0;
    wcscat(path, name);

    DWORD needed = static_cast<DWORD>(wcslen(path)) + 1;
    if (needed > *size) {
        *size = needed;
        return 0;
    }
    wmemcpy(out, path, needed);
    *size = needed - 1;
    return 1;
}

// Not used by the monitor; answers nothing.
int LMWGetInformation(void* handle, int kind, void* out, DWORD* size)
{
    InterlockedIncrement(&g_calls[kCallInfo]);
    return 0;
}

// For tests: calls of LMWInitialize (0), LMWUnInitialize (1),
// LMWGetLibraryPath (2), LMWGetInformation (3); 4 gives the handles still open.
LONG JovSimLmwGetCallCount(int kind)
{
    if (kind == kCallKinds) return g_liveHandles;
    if (kind < 0 || kind > kCallKinds) return -1;
    return g_calls[kind];
}

// For tests: what the last LMWInitialize received (texts cut to the sizes).
int JovSimLmwGetLastInit(int* mode, int* flags, wchar_t* driver, int driverSize, wchar_t* dataFile, int dataFileSize)
{
    EnterCriticalSection(&g_lock);
    if (mode) *mode = g_lastMode;
    if (flags) *flags = g_lastFlags;
    if (driver && driverSize > 0) lstrcpynW(driver, g_lastDriver, driverSize);
    if (dataFile && dataFileSize > 0) lstrcpynW(dataFile, g_lastDataFile, dataFileSize);
    LeaveCriticalSection(&g_lock);
    return g_lastMode >= 0 ? 1 : 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        InitializeCriticalSection(&g_lock);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&g_lock);
    }
    return TRUE;
}

} // extern "C"
