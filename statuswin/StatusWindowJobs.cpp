/*
 * Leaves the window and the message arguments untouched; the functions with a result return 0
 * whatever they are given.
 */
#include "StatusWindowJobs.h"

int StatusWindowCopyData(CDetail&, const COPYDATASTRUCT*) { return 0; }
void StatusWindowAddJob(CDetail&, WPARAM, LPARAM) {}
void StatusWindowProgressStatus(CDetail&, WPARAM, LPARAM) {}
int StatusWindowProgressWait(CDetail&, WPARAM, LPARAM) { return 0; }
void StatusWindowNotifyJobInit(CDetail&) {}
int StatusWindowPopupInkOrder(CDetail&) { return 0; }
