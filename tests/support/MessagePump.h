// This thread's message loop for tests whose windows or timers must run
// while the test waits.
#pragma once

#include <windows.h>

#include <functional>

// Delivers this thread's messages until pred holds (true) or timeoutMs
// passed (false); pred is checked after each round of messages.
bool PumpMessagesUntil(const std::function<bool()>& pred, DWORD timeoutMs = 8000);
// Delivers this thread's messages for ms milliseconds.
void PumpMessagesFor(DWORD ms);
// Delivers the messages queued for this thread now.
void PumpPendingMessages();
