// The record that the simulated ordering and ink-monitor programs keep of
// a start when a test asks for it, so that the test can see how, how often
// and with which parameter file the program was started.
#pragma once

#include <string>

// Records the start with command line `line` under the record file path:
//   - the whole command line (UTF-16, no terminator) into the record file;
//   - the "/FU" parameter file's bytes unchanged into "<record>.param",
//     and deletes the parameter file, as the real programs do after
//     reading it (no copy when there is no /FU or it cannot be read);
//   - appends the command line and a line break to "<record>.starts", so
//     that a watcher can count the starts;
//   - finally creates "<record>.done", so that a watcher knows the files
//     are complete.
// 0 when the record and its copy were written, else 1.
int RecordStart(const std::wstring& record, const std::wstring& line);
