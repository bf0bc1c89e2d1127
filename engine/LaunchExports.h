// The launching exports' own helper.
#pragma once

// The status poll period in seconds that the string module gives (string
// 1340) when it lies from 2 to 60, else 10.
int GetTimerNum();
