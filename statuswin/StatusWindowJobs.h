// The status window's job progress, job-wait dialogs and pop-up decisions
// after a status: the window hands each of these messages to the functions
// here. Until they are filled in they do nothing and report that no job
// was taken and no dialog was shown.
#pragma once

#include <windows.h>

class CDetail;

// A job packet (WM_COPYDATA, or the job block of a progress start): 1 when
// it was taken, 0 when not.
int StatusWindowCopyData(CDetail& window, const COPYDATASTRUCT* data);
void StatusWindowAddJob(CDetail& window, WPARAM option, LPARAM jobId);
void StatusWindowProgressStatus(CDetail& window, WPARAM source, LPARAM jobId);
// Runs the job-wait dialog of a wait reason: 0 when none was shown.
int StatusWindowProgressWait(CDetail& window, WPARAM wParam, LPARAM jobId);
void StatusWindowNotifyJobInit(CDetail& window);
// The ink-order and cartridge pop-ups after a decoded status: 0 none shown.
int StatusWindowPopupInkOrder(CDetail& window);
