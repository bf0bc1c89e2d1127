// The boundary of an export: an integer thrown inside becomes the export's
// result, any other exception becomes -99. Nothing is jumped over: the
// exports read and write host memory through CHostMemory (a fault there is
// thrown as -99 and every object of the export is destroyed on the normal
// way out), and the calls into outside libraries run under their own narrow
// fault guards. Every export holds the export lock shared; the
// genuine-cartridge exports hold it alone.
#pragma once

#include "ExportLock.h"
#include "ExportResult.h"

#include <exception>

class CExportGuard {
public:
    template <class F>
    static int Run(F&& body)
    {
        // A check alone that keeps the lock past the shared wait's bound
        // gives -72, as for the check itself.
        CExportLock hold(CExportLock::Shared);
        if (!hold.Held())
            return PR_ERR_LIBRARY_IN_USE;
        return RunUnlocked(body);
    }

    // The genuine-cartridge check: no other export of the process runs
    // meanwhile. Another thread's export that does not end within the limit
    // (a status window open on another thread of the host) gives -72.
    template <class F>
    static int RunAlone(F&& body)
    {
        CExportLock hold(CExportLock::Alone, AloneWaitMs);
        if (!hold.Held())
            return PR_ERR_LIBRARY_IN_USE;
        return RunUnlocked(body);
    }

    enum : DWORD { AloneWaitMs = 60000 };

    // For the one-shot status exports: their workers take the lock for
    // the part that needs it, and the export only waits for them.
    template <class F>
    static int RunUnlocked(F&& body)
    {
        try {
            return body();
        } catch (int code) {
            return code;
        } catch (...) {
            return PR_ERR_UNEXPECTED;
        }
    }
};
