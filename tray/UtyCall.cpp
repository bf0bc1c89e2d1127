/*
 * Runs one numbered function of a printer's utility library at a time on a worker thread, with a
 * named semaphore of count 1 as the lock. IsUtyCallMenu tells whether a menu value names the
 * model's utility; StartUtyCall takes the semaphore, splits the value into library path and id,
 * and hands a copy of both to the worker. Once the worker has started, it alone gives the
 * semaphore back, after unloading the library. CheckUtyCall tests or takes the same semaphore.
 */
#include "UtyCall.h"

#include <new>

#include "DatReader.h"
#include "SystemHelpers.h"
#include "TraceLog.h"

#include <process.h>

#include <cwchar>

namespace {

const wchar_t kSemaphorePrefix[] = L"JOV_UtyCall_OBJ_";
const wchar_t kUtilitySwitch[] = L" /U";

// Entry points of the utility library by id; only those with log names are
// called.
struct UtilityEntry {
    int id;
    const char* entry;
    // Also decides whether the entry is called: with null here the worker only logs "default". The
    // exit log is written without a test of its own, so set both or neither.
    const wchar_t* enterLog;
    const wchar_t* exitLog;
};

const UtilityEntry kEntries[] = {
    {1, "UtPrintNozzleTestPatternW", L"Enter pfPrintNozzleW", L"Exit pfPrintNozzleW"},
    {2, "UtCleanHeadW", L"Enter pfCleaningW", L"Exit pfCleaningW"},
    {3, "UtAlignGapW", L"Enter pfAlignGapW", L"Exit pfAlignGapW"},
    {4, "WndInkReplacementW", nullptr, nullptr},
    {5, "UtInkReplacementW", nullptr, nullptr},
    {6, "UtSetupW", nullptr, nullptr},
    {7, "UtAbsInkRepW", nullptr, nullptr},
    {8, "UtSetupfromJovW", nullptr, nullptr},
    {9, "UtAlignCutterW", nullptr, nullptr},
    {10, "UtCleanCutterW", nullptr, nullptr},
    {11, "UtAutoCleanHeadW", L"Enter pfAutoCleanHeadW", L"Exit pfAutoCleanHeadW"},
    {12, "UtSetupAutoCleanHeadW", nullptr, nullptr},
    {13, "WndMaintenanceTankReplacementW", nullptr, nullptr},
};

// printer name, then three texts the library may use; callee cleans up.
typedef int(WINAPI* UtilityFunction)(wchar_t* printerName, wchar_t* b3, wchar_t* b0, wchar_t* b1);

bool IsEmptyText(const wchar_t* text)
{
    return text == nullptr || text[0] == L'\0';
}

// Copies a text when it fits (terminator included); else empties out.
bool CopyFits(wchar_t* out, int outSize, const wchar_t* text, size_t count)
{
    // The terminator counts: with outSize 260, 259 characters fit and 260 are refused.
    if (count + 1 > static_cast<size_t>(outSize)) {
        out[0] = L'\0';
        return false;
    }
    wmemcpy(out, text, count);
    out[count] = L'\0';
    return true;
}

} // namespace

// StartUtyCall fills only the printer name, library path and id, so the library receives m_b3,
// m_b0 and m_b1 as empty but writable buffers.
CUtyCall::CUtyCall() : m_utilityId(0), m_semaphore(nullptr)
{
    ZeroMemory(m_b0, sizeof(m_b0));
    ZeroMemory(m_b1, sizeof(m_b1));
    ZeroMemory(m_printerName, sizeof(m_printerName));
    ZeroMemory(m_b3, sizeof(m_b3));
    ZeroMemory(m_libraryPath, sizeof(m_libraryPath));
}

CUtyCall::~CUtyCall()
{
    // The worker has a copy of the call and of the semaphore's handle.
    if (!m_worker.Join(kWorkerJoinMs)) {
        TrayLogWrite(L"CUtyCall : utility call still running; let go");
        m_worker.Release();
    }
    // Closes only this object's handle and gives no count back; a running worker's duplicate keeps
    // the semaphore alive.
    if (m_semaphore != nullptr) {
        CloseHandle(m_semaphore);
    }
}

// A backslash separates the namespace in Windows object names, so it can't stay in the printer
// part: "\\host\p1" gives "JOV_UtyCall_OBJ_//host/p1". The prefix takes 16 characters, so a
// 260-character buffer holds printer names of up to 243. A longer one leaves the result empty, and
// StartUtyCall then does nothing.
void CUtyCall::MakeSemaphoreName(const wchar_t* printerName, wchar_t* out, int outSize)
{
    if (out == nullptr || outSize <= 0) {
        return;
    }
    out[0] = L'\0';
    const size_t prefix = wcslen(kSemaphorePrefix);
    const size_t name = printerName != nullptr ? wcslen(printerName) : 0;
    if (prefix + name + 1 > static_cast<size_t>(outSize)) {
        return;
    }
    wmemcpy(out, kSemaphorePrefix, prefix);
    for (size_t i = 0; i < name; ++i) {
        out[prefix + i] = printerName[i] == L'\\' ? L'/' : printerName[i];
    }
    out[prefix + name] = L'\0';
}

int CUtyCall::MenuNamesUtility(const wchar_t* profilePath, const wchar_t* modelId, const wchar_t* menuValue)
{
    if (IsEmptyText(profilePath) || IsEmptyText(modelId) || IsEmptyText(menuValue)) {
        return 0;
    }
    wchar_t utility[kBufferChars] = L"";
    GetPrivateProfileStringW(modelId, L"UTILITY", L"", utility, kBufferChars, profilePath);
    // Without this test a missing key would match every menu value, because wcsstr finds an empty
    // text at once.
    if (utility[0] == L'\0') {
        return 0;
    }
    return wcsstr(menuValue, utility) != nullptr ? 1 : 0;
}

int CUtyCall::IsUtyCallMenu(const wchar_t* driverName, const wchar_t* printerName, const wchar_t* modelId,
                            const wchar_t* menuValue)
{
    TrayLogWrite(L"CUtyCall::IsUtyCallMenu");
    if (IsEmptyText(driverName) || IsEmptyText(modelId) || IsEmptyText(menuValue)) {
        return 0;
    }
    CDatReader reader;
    CWideString keyPath = CWideString(L"Software\\KAVRI\\JOV3\\Driver\\") + driverName;
    CWideString profile = reader.GetPrivateRegString(printerName != nullptr ? printerName : L"", keyPath, L"Profile");
    TrayLogWriteText(L"CUtyCall::IsUtyCallMenu : csDatName", profile);
    if (profile.IsEmpty() || profile.GetLength() >= kBufferChars) {
        return 0;
    }
    return MenuNamesUtility(profile, modelId, menuValue);
}

void CUtyCall::StartUtyCall(const wchar_t* printerName, const wchar_t* menuValue)
{
    TrayLogWrite(L"CUtyCall::StartUtyCall");
    if (IsEmptyText(printerName) || menuValue == nullptr) {
        return;
    }
    wchar_t name[MAX_PATH] = L"";
    MakeSemaphoreName(printerName, name, MAX_PATH);
    TrayLogWriteText(L"Semaphore name", name);
    if (name[0] == L'\0') {
        return;
    }
    // The handle is kept for later calls. If another process has already created the name, this
    // opens that semaphore and the initial count of 1 is ignored.
    if (m_semaphore == nullptr) {
        m_semaphore = CreateSemaphoreW(nullptr, 1, 1, name);
        if (m_semaphore == nullptr) {
            return;
        }
    }
    // A timeout of zero keeps the caller from blocking; success lowers the count from 1 to 0.
    if (WaitForSingleObject(m_semaphore, 0) != WAIT_OBJECT_0) {
        return; // a call runs (in this or another process)
    }
    // From here on every way out gives the semaphore back, unless the worker
    // starts and takes that over.
    const wchar_t* mark = wcsstr(menuValue, kUtilitySwitch);
    const wchar_t* path = menuValue;
    if (!CopyFits(m_printerName, kBufferChars, printerName, wcslen(printerName)) || mark == nullptr ||
        !CopyFits(m_libraryPath, kBufferChars, path, static_cast<size_t>(mark - path)) ||
        !IsFullPath(m_libraryPath)) {
        // The library is loaded by its full path only: a bare name would be
        // looked for along the search path.
        ReleaseSemaphore(m_semaphore, 1, nullptr);
        return;
    }
    // Reading starts after the three characters of " /U" and stops at the first non-digit, so "
    // /U11" gives 11. Text without a number gives 0, which no table entry has.
    m_utilityId = static_cast<int>(wcstol(mark + wcslen(kUtilitySwitch), nullptr, 10));

    // The earlier worker has given the semaphore back: it is ending (a
    // short bounded join), or it is let go.
    if (m_worker.IsHeld() && !m_worker.Join(kWorkerJoinMs))
        m_worker.Release();
    // The worker runs on a copy of the call with its own semaphore handle,
    // so that this object may go while a long maintenance call runs.
    CUtyCall* job = new (std::nothrow) CUtyCall;
    HANDLE own = nullptr;
    if (job && !DuplicateHandle(GetCurrentProcess(), m_semaphore, GetCurrentProcess(), &own, 0, FALSE,
                                DUPLICATE_SAME_ACCESS))
        own = nullptr;
    if (!job || !own) {
        delete job;
        ReleaseSemaphore(m_semaphore, 1, nullptr);
        return;
    }
    wmemcpy(job->m_printerName, m_printerName, kBufferChars);
    wmemcpy(job->m_libraryPath, m_libraryPath, kBufferChars);
    job->m_utilityId = m_utilityId;
    // Set before the start, since the worker may run at once. From here the job's destructor
    // closes the duplicate.
    job->m_semaphore = own;
    // After a successful start the job belongs to the worker, which deletes it; it must not be
    // touched here again.
    if (!m_worker.Start(&CUtyCall::WorkerEntry, job)) {
        delete job; // closes its handle
        ReleaseSemaphore(m_semaphore, 1, nullptr);
    }
}

DWORD CUtyCall::WorkerEntry(void* job)
{
    CUtyCall* call = static_cast<CUtyCall*>(job);
    call->UtyCallMain();
    delete call;
    return 0;
}

// Expects the semaphore to be taken already, and each way out must give it back exactly once.
void CUtyCall::UtyCallMain()
{
    TrayLogWrite(L"CUtyCall::UtyCallMain");
    // With a full path, this flag makes Windows look for the library's own dependencies in the
    // library's folder instead of the program's.
    HMODULE module = LoadLibraryExW(m_libraryPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        ReleaseSemaphore(m_semaphore, 1, nullptr);
        TrayLogWrite(L"Error LoadLibrary");
        return;
    }
    const UtilityEntry* entry = nullptr;
    for (const UtilityEntry& e : kEntries) {
        if (e.id == m_utilityId) {
            entry = &e;
            break;
        }
    }
    FARPROC function = entry != nullptr ? GetProcAddress(module, entry->entry) : nullptr;
    if (entry != nullptr && entry->enterLog != nullptr) {
        if (function != nullptr) {
            TrayLogWrite(entry->enterLog);
            reinterpret_cast<UtilityFunction>(reinterpret_cast<void*>(function))(m_printerName, m_b3, m_b0, m_b1);
            TrayLogWrite(entry->exitLog);
        }
    } else {
        TrayLogWrite(L"default");
    }
    // Unloading comes before the release, so the next call can't begin while this one still holds
    // the library.
    FreeLibrary(module);
    ReleaseSemaphore(m_semaphore, 1, nullptr);
    TrayLogWrite(L"Exit CUtyCall::UtyCallMain");
}

int CUtyCall::CheckUtyCall(int wait)
{
    TrayLogWrite(L"CUtyCall::CheckUtyCall");
    if (m_semaphore == nullptr) {
        return 1;
    }
    if (wait != 0) {
        // Blocks for as long as a running call lasts. The count then stays at 0, so later starts
        // are refused and a second waiting call would not return.
        WaitForSingleObject(m_semaphore, INFINITE);
        return 1;
    }
    if (WaitForSingleObject(m_semaphore, 0) == WAIT_TIMEOUT) {
        TrayLogWrite(L"Utility executing");
        return 0;
    }
    // The successful test above took the count, so it must go back or the next start would be
    // refused.
    ReleaseSemaphore(m_semaphore, 1, nullptr);
    TrayLogWrite(L"Utility not executing");
    return 1;
}
