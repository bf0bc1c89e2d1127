// Small process, path and text helpers shared by the engine and the tray
// program.
#pragma once

#include <windows.h>

// Starts a program without waiting for it (no inheritance, no creation
// flags, default start-up information); 1 started, 0 failed.
// The program path is always quoted in the command line that the new process
// gets, so a path with blanks can never start another program that happens
// to sit at a shorter path.
int ExecCommandLine(const wchar_t* program, const wchar_t* arguments);
// The same for a whole command line "program arguments". A quoted program is
// taken as it stands; an unquoted one is the longest part of the line up to a
// blank (or the end) that names an existing file;
// a line that starts with a full path naming no file fails, else the first
// word is the program.
int ExecCommandLine(wchar_t* commandLine);

// "X:\..." (or "X:/...") or "\\server\...": a path that names one place
// whatever the current folder is.
bool IsFullPath(const wchar_t* path);

// True when the path's text from its last "." begins with ".chm" (ignoring
// case): an HTML Help file.
bool IsChmFile(const wchar_t* path);

// Compares the first `count` characters of two ANSI texts, folding only A-Z;
// 0 when equal, else the difference of the first differing characters.
int CompareAnsiIgnoreCase(const char* a, const char* b, int count);
