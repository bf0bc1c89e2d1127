// The tray-icon entry road of the engine's entry-dialog export: one entry
// dialog per printer (its named mutex), and the user's answer carried out.
#pragma once

#include <windows.h>

// Shows the tray-icon entry dialog for the printer (no parent window) while
// holding the printer's entry-dialog mutex. OK: the printer's autostart
// value is written and the tray program started for it. Cancel or closing:
// TrayIconEnable := 0 in the printer's monitored-printer key (printerKey,
// below HKEY_CURRENT_USER). 0 when the dialog was shown and answered; -1
// when it was not shown: the key cannot be opened for writing, an entry
// dialog of the printer is open already (in any process), or the dialog
// cannot be made (then nothing is written).
int RunEntryIconDialog(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                       const wchar_t* printerKey);
