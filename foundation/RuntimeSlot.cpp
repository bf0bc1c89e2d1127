#include "RuntimeSlot.h"

#include <windows.h>

#include <pthread.h>

namespace {

DWORD g_slot = TLS_OUT_OF_INDEXES;

} // namespace

void RuntimeSlot::NoteAtLoad()
{
    // The threads library takes the lowest free slot as it first looks at
    // the calling thread (pthread_self does), and stores its record of the
    // thread there. The lowest free slot is found just before; any other
    // slot taken meanwhile by another thread holds nothing for this one.
    const DWORD lowest = TlsAlloc();
    if (lowest == TLS_OUT_OF_INDEXES)
        return;
    TlsFree(lowest); // the system clears its value in every thread
    (void)pthread_self();
    if (TlsGetValue(lowest) != nullptr)
        g_slot = lowest;
}

void RuntimeSlot::GiveBackAtUnload()
{
    if (g_slot == TLS_OUT_OF_INDEXES)
        return;
    TlsFree(g_slot);
    g_slot = TLS_OUT_OF_INDEXES;
}
