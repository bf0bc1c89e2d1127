// The command file that an autostart value of a tray program names.
#pragma once

#include "WideString.h"

// The first quoted text after "/F" (which also finds "/FU") in the value's
// text, past the quoted program path at its start, when it names a command
// file of this system (IsAutostartCommandFile). Anything else gives an
// empty text, as does a value without one: the caller deletes what it
// gets, and a value of the Run key may name any file.
CWideString CommandFileOfAutostartText(const wchar_t* text);

// Whether the path names a command file as this system makes them: by its
// full path, directly in the user's temporary folder, with a name that
// begins with "Z_K" (GetTempFileNameW's prefix for them).
bool IsAutostartCommandFile(const wchar_t* path);
