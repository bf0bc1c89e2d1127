// Registry-redirect library stand-in. The driver's real library may keep the
// driver's keys anywhere; this one forwards every call to the system registry
// and counts it, so that a test can tell a routed call from a direct one.
#include <windows.h>

namespace {
// Forwarding functions number themselves 1 to 20 in the order they stand below; the extra array
// slot makes room for the total at 0.
const int kOrdinalCount = 20;
volatile LONG g_calls[kOrdinalCount + 1]; // [0] is the total

// Adds one to the function's own counter and one to the total. The ordinal is not checked here, so
// callers must pass a constant from 1 to kOrdinalCount; a new forwarder needs a new number and a
// larger count. The increments are atomic one by one, not as a pair, so a reader on another thread
// may briefly see the first without the second.
void Count(int ordinal)
{
    InterlockedIncrement(&g_calls[ordinal]);
    InterlockedIncrement(&g_calls[0]);
}
} // namespace

extern "C" {

// Named test exports (C calling convention).
LONG DrvRegIoGetCallCount(int ordinal)
{
    // 0 is valid and reads the total; -1 can't be mistaken for a count unless a counter wraps.
    if (ordinal < 0 || ordinal > kOrdinalCount)
        return -1;
    return g_calls[ordinal];
}

void DrvRegIoResetCallCounts()
{
    // Starts at 0 so the total is cleared with the rest. Entries are cleared one at a time, so
    // reset while no registry calls are running if the total must match the sum.
    for (int i = 0; i <= kOrdinalCount; ++i)
        InterlockedExchange(&g_calls[i], 0);
}

LONG WINAPI DrvRegIoCreateKeyExA(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                 REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    // Counted before forwarding, here and in the functions below, so a call that fails is counted
    // as well. The system's return code goes back unchanged.
    Count(1);
    return RegCreateKeyExA(root, subKey, reserved, keyClass, options, access, security, result, disposition);
}

LONG WINAPI DrvRegIoCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                 REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition)
{
    // The A and W forms have separate counters, so a test can also see which form the caller used.
    Count(2);
    return RegCreateKeyExW(root, subKey, reserved, keyClass, options, access, security, result, disposition);
}

LONG WINAPI DrvRegIoOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    Count(3);
    // The caller receives an ordinary system key handle, which direct registry calls accept too.
    return RegOpenKeyExA(root, subKey, options, access, result);
}

LONG WINAPI DrvRegIoOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    Count(4);
    return RegOpenKeyExW(root, subKey, options, access, result);
}

LONG WINAPI DrvRegIoDeleteKeyA(HKEY key, LPCSTR subKey)
{
    Count(5);
    return RegDeleteKeyA(key, subKey);
}

LONG WINAPI DrvRegIoDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    Count(6);
    return RegDeleteKeyW(key, subKey);
}

LONG WINAPI DrvRegIoCloseKey(HKEY key)
{
    // A handle closed directly through the system is missed here, so this counter can lag behind
    // the successful creates and opens.
    Count(7);
    return RegCloseKey(key);
}

LONG WINAPI DrvRegIoEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPSTR keyClass, LPDWORD classSize, PFILETIME lastWrite)
{
    // One count per index asked for: listing three subkeys until the system reports no more items
    // adds 4.
    Count(8);
    return RegEnumKeyExA(key, index, name, nameSize, reserved, keyClass, classSize, lastWrite);
}

LONG WINAPI DrvRegIoEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPWSTR keyClass, LPDWORD classSize, PFILETIME lastWrite)
{
    Count(9);
    return RegEnumKeyExW(key, index, name, nameSize, reserved, keyClass, classSize, lastWrite);
}

LONG WINAPI DrvRegIoQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    // Asking for the size first and then reading the data adds 2, one for each call.
    Count(10);
    return RegQueryValueExA(key, name, reserved, type, data, size);
}

LONG WINAPI DrvRegIoQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size)
{
    Count(11);
    return RegQueryValueExW(key, name, reserved, type, data, size);
}

LONG WINAPI DrvRegIoSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    Count(12);
    return RegSetValueExA(key, name, reserved, type, data, size);
}

LONG WINAPI DrvRegIoSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    Count(13);
    return RegSetValueExW(key, name, reserved, type, data, size);
}

LONG WINAPI DrvRegIoDeleteValueA(HKEY key, LPCSTR name)
{
    Count(14);
    return RegDeleteValueA(key, name);
}

LONG WINAPI DrvRegIoDeleteValueW(HKEY key, LPCWSTR name)
{
    Count(15);
    return RegDeleteValueW(key, name);
}

LONG WINAPI DrvRegIoEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    Count(16);
    return RegEnumValueA(key, index, name, nameSize, reserved, type, data, dataSize);
}

LONG WINAPI DrvRegIoEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                               LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    // Names and data come back in one call, so a value read this way does not show in the query
    // counters 10 and 11.
    Count(17);
    return RegEnumValueW(key, index, name, nameSize, reserved, type, data, dataSize);
}

LONG WINAPI DrvRegIoQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                  LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                                  LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWrite)
{
    Count(18);
    return RegQueryInfoKeyA(key, keyClass, classSize, reserved, subKeys, maxSubKeyLen, maxClassLen, values,
                            maxValueNameLen, maxValueLen, securityDescriptor, lastWrite);
}

LONG WINAPI DrvRegIoQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                  LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                                  LPDWORD maxValueLen, LPDWORD securityDescriptor, PFILETIME lastWrite)
{
    // Counts one however many of the optional outputs the caller asks for.
    Count(19);
    return RegQueryInfoKeyW(key, keyClass, classSize, reserved, subKeys, maxSubKeyLen, maxClassLen, values,
                            maxValueNameLen, maxValueLen, securityDescriptor, lastWrite);
}

LONG WINAPI DrvRegIoFlushKey(HKEY key)
{
    // The last number in use; it must not exceed kOrdinalCount, or Count would write past the
    // array.
    Count(20);
    return RegFlushKey(key);
}

} // extern "C"
