// CUtyCall: runs a maintenance function of the printer model's utility
// library (nozzle check, head cleaning, gap alignment, automatic head
// cleaning) on a worker thread. One named semaphore per printer,
// "JOV_UtyCall_OBJ_" + printer name (every "\" as "/"), lets only one call
// run at a time, across processes, and tells the tray program's timers and
// clean-up to stand aside while it is taken.
#pragma once

#include "WorkerThread.h"

#include <windows.h>

class CUtyCall {
public:
    static const int kBufferChars = 260;

    CUtyCall();
    // Waits a bounded time for a worker that still runs, then lets it go
    // (it works on its own copy of the call) and closes the semaphore.
    ~CUtyCall();
    enum : DWORD { kWorkerJoinMs = 3000 };
    CUtyCall(const CUtyCall&) = delete;
    CUtyCall& operator=(const CUtyCall&) = delete;

    // 1 when the menu value names the model's utility library: the text of
    // the profile's UTILITY key in the model's section (the profile named
    // by the driver's set-up data) occurs in it.
    int IsUtyCallMenu(const wchar_t* driverName, const wchar_t* printerName, const wchar_t* modelId,
                      const wchar_t* menuValue);
    // 1 when the profile's UTILITY text for the model occurs in the value.
    static int MenuNamesUtility(const wchar_t* profilePath, const wchar_t* modelId, const wchar_t* menuValue);

    // Starts the call that the menu value "<library path> /U<id>" names,
    // unless a call for the printer runs already. The library must be named
    // by its full path.
    void StartUtyCall(const wchar_t* printerName, const wchar_t* menuValue);
    // The worker: loads the library, calls the entry point of the id (1, 2,
    // 3 and 11 only), frees it and gives the semaphore back. Runs on this
    // object's own copy of the call.
    void UtyCallMain();
    // wait != 0: takes the semaphore for good once no call runs (program
    // end), 1. Otherwise 0 while a call runs, else 1.
    int CheckUtyCall(int wait);

    // The semaphore's name for a printer.
    static void MakeSemaphoreName(const wchar_t* printerName, wchar_t* out, int outSize);
    // The last worker started (null before the first); for waiting on it.
    HANDLE GetWorkerThread() const { return m_worker.Handle(); }
    int GetUtilityId() const { return m_utilityId; }

private:
    static DWORD WorkerEntry(void* job);

    wchar_t m_b0[kBufferChars];
    wchar_t m_b1[kBufferChars];
    wchar_t m_printerName[kBufferChars];
    wchar_t m_b3[kBufferChars];
    wchar_t m_libraryPath[kBufferChars];
    int m_utilityId;
    HANDLE m_semaphore;
    CWorkerThread m_worker;
};
