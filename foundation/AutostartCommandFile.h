// The command file that an autostart value of a tray program names.
#pragma once

#include "WideString.h"

// The first quoted text after "/F" (which also finds "/FU") in the value's
// text, past the quoted program path at its start. Command files are
// written with full paths, so anything else (a bare or relative name would
// be looked for in whatever folder the caller runs in) gives an empty text,
// as does a value without one.
CWideString CommandFileOfAutostartText(const wchar_t* text);
