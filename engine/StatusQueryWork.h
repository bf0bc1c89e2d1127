// CStatusQueryWork: one status read of CGetPrinterStatus, and for
// PrGetPrinterStatus2 the cartridge genuineness check after it, on a worker
// thread, so that the host's thread waits for a printer that does not answer
// only within limits. The worker owns its copies (the printer name, the
// reply until the caller takes it, a copy of the reply for the check): a
// caller that stopped waiting leaves it nothing of its own to touch. The
// check holds the export lock alone and puts the monitor state back as it
// found it when the caller stopped waiting for it, so the host's next
// export neither runs beside it nor finds another printer's information.
// A caller that stops waiting for the check also gives up the check's calls
// into the library (they finish alone on their helpers), so the check ends
// at once and lets go of the lock: a printer that does not answer holds the
// host's next export back no longer than the check's limit.
#pragma once

#include "TraceLog.h"

#include <windows.h>

class CStatusQueryWork {
public:
    // Reads one status reply of the printer. Result: the read's result (the
    // reply's size, or a code of CGetPrinterStatus::ProcMain), -58 when no
    // worker could be started, -10 when the read did not end within the
    // read limit (then nothing is written), and -10 at once, with no worker
    // started, while a read of the same printer that a caller gave up on is
    // still in the library, while the printer's given-up calls take its
    // share (CZxGivenUpCalls) or while the threads that the library keeps
    // are at their cap (CZxCallWorkers::MaxBusy, shared with the call
    // helpers). *reply is written only when a
    // reply buffer was allocated; the caller frees it (also after a
    // failure). With genuine non-null the check runs after the read and
    // *genuine gets its flag, 0 when it failed or did not end within the
    // check limit. *channel (may be null) gets the channel read from.
    static int Run(const wchar_t* printer, char** reply, char* genuine, DWORD* channel, CTraceLog& trace);

    // The limits (tests shorten them; 0 restores the default).
    static void SetLimits(DWORD readMs, DWORD checkMs);

    enum : DWORD {
        ReadLimitMs = 10000,  // the library's calls of one read
        CheckLimitMs = 60000, // a status read and the chip check, with their own limits
    };
};
