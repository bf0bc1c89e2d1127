// The simulated status-agent control library (jovsagent.dll) and its
// variant without UninstallSAgent (jovsagent_nouninst.dll).
//
// The four agent entry points take the driver name as ANSI text (C calling
// convention). The simulated agent of a process is one installed flag and
// one running flag for all driver names:
//   InstallSAgent(driver)          installed; 0
//   StartSAgent(driver, flag)      running when installed: 0; else 2
//   CheckSAgent(driver, int* state) state 1 when running, else 0; result 0
//                                  when installed, else 2 (state 0)
//   UninstallSAgent(driver)        neither flag; 0 when it was installed, else 2
// Every call is journalled as one line, for example
// "StartSAgent|KAVRI Driver|1" or "CheckSAgent|KAVRI Driver".
//
// The control exports below are for tests: a test loads the library by its
// full path and takes them with GetProcAddress; the engine's own load of
// the same path then shares the state.
#pragma once

namespace JovSimSAgent {

inline constexpr const wchar_t* kLibrary = L"jovsagent.dll";
inline constexpr const wchar_t* kLibraryNoUninstall = L"jovsagent_nouninst.dll";

// Entry indexes of the forced results.
enum Entry { EntryInstall = 0, EntryStart = 1, EntryCheck = 2, EntryUninstall = 3, EntryCount = 4 };

} // namespace JovSimSAgent

extern "C" {
// Back to the first state: nothing installed, no forced results, no delay,
// empty journal, concurrency counts 0.
typedef void(__cdecl* JovSimSAgentResetProc)();
// The entry returns `result` without changing anything (CheckSAgent leaves
// the state untouched); force 0 clears the forcing.
typedef void(__cdecl* JovSimSAgentForceProc)(int entry, int force, int result);
// installed / running flags.
typedef void(__cdecl* JovSimSAgentSetStateProc)(int installed, int running);
// The state value CheckSAgent reports while running (default 1).
typedef void(__cdecl* JovSimSAgentSetRunningStateProc)(int state);
// Milliseconds each entry waits before it answers.
typedef void(__cdecl* JovSimSAgentSetDelayProc)(unsigned delayMs);
// The journal, lines ended by "\n"; the text's full length (bytes) is returned.
typedef int(__cdecl* JovSimSAgentJournalProc)(char* out, int size);
// The largest number of entry calls that were in progress at one time.
typedef int(__cdecl* JovSimSAgentMaxConcurrentProc)();
// The thread id of the last entry call.
typedef unsigned long(__cdecl* JovSimSAgentLastThreadProc)();
}
