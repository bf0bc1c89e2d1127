// Helpers of the monitoring exports that other parts of the engine use too:
// the file-port job test of a host's job packet, the wait for such a job,
// and the model check of a printer against its device identifier.
#pragma once

#include "WideString.h"

#include <windows.h>

// The model text of a device identifier: what stands between "MDL:" and the
// next ";" (or the end). False when the identifier has no "MDL:".
bool ExtractModelText(const wchar_t* deviceId, CWideString& model);

// True when the two texts are equal ignoring the case of A-Z only.
bool EqualsIgnoringAsciiCase(const wchar_t* a, const wchar_t* b);

// 1 when the copy-data packet describes a job printing to a file port: its
// trailer's first byte is 7 and it has an item of type 10 (the job id as
// decimal text, wide characters; the last such item wins). *jobId is written
// in every case (0 when there is no job id). `packet` points to a whole
// packet; its size is the total size in its header.
int IsPrintingPortFile(const void* packet, DWORD* jobId);

// Follows the job through a short-lived progress meter of the printer:
// 1 after following it; 0 when the meter cannot start.
int WaitForPrintingCompletion(const wchar_t* printer, const wchar_t* port, DWORD jobId);

// 1 same model; -1 another model, an empty name or no usable communication
// library; another negative value: the library's device-identifier result.
int CheckModelID(const wchar_t* printer, const wchar_t* modelId);
