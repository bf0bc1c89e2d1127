// This test program run again as a child process that runs one of its own
// tests, for a check that needs a second process (another host of the
// engine, another user of a named object). The child test learns what to do
// from an environment variable and ends its process with a code of its own.
#pragma once

#include <windows.h>

#include <string>

// Runs the test (a "Suite.Name" filter) in a child process with the
// variable switchName set to value for the child (and cleared here again
// once it has started); the child's exit code. 1000 when it did not start,
// 1001 when it did not end within timeoutMs (it is then ended).
DWORD RunChildTest(const wchar_t* switchName, const wchar_t* value, const std::wstring& test, DWORD timeoutMs);
// In the child: the value of switchName (empty when it is not set, as in a
// run of the program by itself, where the child test skips).
std::wstring ChildTestValue(const wchar_t* switchName);
