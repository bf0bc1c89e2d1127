// Stand-in of the driver's settings library (qdset32.dll). The monitor only
// binds its twelve entry points and, when it would hold a settings handle or
// a device context, calls QDDM_DeleteDC and QDDM_Close; so the library keeps
// the bookkeeping honest (handles it gave out, device contexts it made) and
// counts every call for tests (JovSimQdGetCallCount).
//
// Built twice: qdset32.dll, and with JOVSIM_QD_NO_CLOSE the test variant
// qdset32_noclose.dll that lacks QDDM_Close.
#include <windows.h>
#include <cstring>

namespace {

enum Call {
    kOpen, kGetDriverInfo, kGetCommandLevel, kGetRange, kGetData, kSetData,
    kCreateDC, kResetDC, kDeleteDC, kGetDevMode, kUpdateDevMode, kClose, kCallCount
};

const char* const kCallNames[kCallCount] = {
    "QDDM_OpenW", "QDDM_GetDriverInfo", "QDDM_GetCommandLevel", "QDDM_GetRange",
    "QDDM_GetData", "QDDM_SetData", "QDDM_CreateDC", "QDDM_ResetDC",
    "QDDM_DeleteDC", "QDDM_GetDevMode", "QDDM_UpdateDevMode", "QDDM_Close",
};

LONG g_calls[kCallCount];
const DWORD kMagic = 0x51445354; // marks a live settings handle

struct Settings {
    DWORD magic;
    wchar_t printer[260];
    int items[16];
};

Settings* FromHandle(void* handle)
{
    auto* s = static_cast<Settings*>(handle);
    return (s && s->magic == kMagic) ? s : nullptr;
}

void Count(Call c) { InterlockedIncrement(&g_calls[c]); }

} // namespace

extern "C" {

void* QDDM_OpenW(const wchar_t* printer, const wchar_t* driver)
{
    Count(kOpen);
    if (!printer || !*printer) return nullptr;
    auto* s = static_cast<Settings*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Settings)));
    if (!s) return nullptr;
    s->magic = kMagic;
    lstrcpynW(s->printer, printer, 260);
    return s;
}

int QDDM_GetDriverInfo(void* handle, void* out, DWORD size)
{
    Count(kGetDriverInfo);
    if (!FromHandle(handle) || !out || size < sizeof(DWORD)) return 0;
    DWORD version = 0x00010000;
    memcpy(out, &version, sizeof version);
    return 1;
}

int QDDM_GetCommandLevel(void* handle)
{
    Count(kGetCommandLevel);
    return FromHandle(handle) ? 1 : 0;
}

int QDDM_GetRange(void* handle, int item, int* minimum, int* maximum)
{
    Count(kGetRange);
    if (!FromHandle(handle) || item < 0 || item >= 16 || !minimum || !maximum) return 0;
    *minimum = 0;
    *maximum = 100;
    return 1;
}

int QDDM_GetData(void* handle, int item, int* value)
{
    Count(kGetData);
    Settings* s = FromHandle(handle);
    if (!s || item < 0 || item >= 16 || !value) return 0;
    *value = s->items[item];
    return 1;
}

int QDDM_SetData(void* handle, int item, int value)
{
    Count(kSetData);
    Settings* s = FromHandle(handle);
    if (!s || item < 0 || item >= 16 || value < 0 || value > 100) return 0;
    s->items[item] = value;
    return 1;
}

HDC QDDM_CreateDC(void* handle, const DEVMODEW* devMode)
{
    Count(kCreateDC);
    if (!FromHandle(handle)) return nullptr;
    return CreateCompatibleDC(nullptr);
}

int QDDM_ResetDC(void* handle, HDC dc, const DEVMODEW* devMode)
{
    Count(kResetDC);
    return (FromHandle(handle) && dc) ? 1 : 0;
}

int QDDM_DeleteDC(void* handle, HDC dc)
{
    Count(kDeleteDC);
    if (!FromHandle(handle) || !dc) return 0;
    return DeleteDC(dc) ? 1 : 0;
}

int QDDM_GetDevMode(void* handle, DEVMODEW* out, DWORD size)
{
    Count(kGetDevMode);
    if (!FromHandle(handle)) return 0;
    if (!out) return static_cast<int>(sizeof(DEVMODEW)); // size query
    if (size < sizeof(DEVMODEW)) return 0;
    memset(out, 0, sizeof(DEVMODEW));
    out->dmSize = sizeof(DEVMODEW);
    out->dmSpecVersion = DM_SPECVERSION;
    return 1;
}

int QDDM_UpdateDevMode(void* handle, DEVMODEW* devMode)
{
    Count(kUpdateDevMode);
    return (FromHandle(handle) && devMode && devMode->dmSize >= sizeof(DEVMODEW) - sizeof(devMode->dmDriverExtra)) ? 1 : 0;
}

#ifndef JOVSIM_QD_NO_CLOSE
int QDDM_Close(void* handle)
{
    Count(kClose);
    Settings* s = FromHandle(handle);
    if (!s) return 0;
    s->magic = 0;
    HeapFree(GetProcessHeap(), 0, s);
    return 1;
}
#endif

// For tests: how often the entry point of that name was called; -1 for an
// unknown name.
LONG JovSimQdGetCallCount(const char* name)
{
    if (!name) return -1;
    for (int i = 0; i < kCallCount; ++i) {
        if (strcmp(name, kCallNames[i]) == 0) return g_calls[i];
    }
    return -1;
}

} // extern "C"
