// The tray program's log as tests read it: its file (in the common
// application-data folder, whose "KAVRI\JOV3" folder the log needs) and the
// lines that one process wrote (each line begins with the writer's process
// id, four or more hexadecimal digits and ";").
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The log's path; makes its folder when missing, so that the tray programs
// started afterwards can write it.
std::wstring TrayLogPath();
// The log's lines written by the process, oldest first.
std::vector<std::string> TrayLogLines(DWORD processId);
