// The thread-local slot that the C++ run time linked into a library takes
// for itself, given back when the library is unloaded.
//
// The mingw run time (its threads library, statically linked into each of
// our libraries) takes one slot of the system the first time the library
// asks for a thread's own data (every C++ throw does), and never gives it
// back. Wine has about a thousand slots per process: a host that loads and
// unloads the library a thousand times would run out. The library's entry
// function notes the slot as the library is loaded and gives it back as the
// library is unloaded.
#pragma once

namespace RuntimeSlot {

// At DLL_PROCESS_ATTACH, before the library runs any other code of its own.
void NoteAtLoad();
// At DLL_PROCESS_DETACH of an unload (not at the end of the process), as the
// last thing the library does.
void GiveBackAtUnload();

} // namespace RuntimeSlot
