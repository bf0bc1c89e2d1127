// Diagnostic logs. CTraceLog is the engine's trace scope ("JOV4.LOG", UTF-16LE);
// TrayLogWrite* are the tray program's narrow-text line writers ("Z_K40IC.LOG").
// Both are off unless switched on; when off they touch no file.
#pragma once

#include "WideString.h"

// Engine trace switch and log file (process-wide). The path defaults to
// "\KAVRI\JOV3\JOV4.LOG" under the common application-data folder, or
// "C:\JOV4.LOG"; tests and start-up code may set another.
void SetTraceEnable(int enable);
int GetTraceEnable();
void SetTraceLogPath(const wchar_t* path); // null restores the default
CWideString GetTraceLogPath();
// Reads HKCU "Software\Kavri\JOV3" value `log` and sets the switch from it.
void InitTraceFromRegistry();

// The millisecond tick count stamped into both logs; GetTickCount unless a
// test sets another source (null restores GetTickCount).
typedef DWORD (*TraceTickSource)();
void SetTraceTickSource(TraceTickSource source);

class CTraceLog {
public:
    CTraceLog(const wchar_t* scopeName, int level = 0);
    ~CTraceLog();
    CTraceLog(const CTraceLog&) = delete;
    CTraceLog& operator=(const CTraceLog&) = delete;

    int Printf(const wchar_t* format, ...);
    void DumpBytes(const void* data, int count, int mode, const wchar_t* label);
    void DumpStatusReply(const void* data, int count, int mode);
    static void ByteToHex(unsigned char value, wchar_t out[2]);

    // Current nesting depth of a level (for tests).
    static int GetDepth(int level);

private:
    int WriteText(const wchar_t* text); // one prefixed, indented line

    CWideString m_path;
    int m_level;
    DWORD m_processId;
    DWORD m_threadId;
    bool m_active;
};

// Tray program log: switch and path are set by the tray program at its start.
// The lines are written as narrow text in the ANSI code page.
void SetTrayLogEnable(int enable);
void SetTrayLogPath(const wchar_t* path); // null restores the default
// The tray program's start: logging off and the stored path emptied; then
// the path is kept (an empty one or one of more than 259 characters leaves
// logging off) and logging goes on when HKCU "SOFTWARE\KAVRI\JOV3" holds
// the named value non-zero (read as four bytes, whatever its type).
// 1 when logging is on.
int InitTraceLog(const wchar_t* logPath, const wchar_t* switchValue);
int TrayLogWrite(const wchar_t* text);
int TrayLogWriteText(const wchar_t* label, const wchar_t* text);
int TrayLogWriteNumber(const wchar_t* label, int number);
