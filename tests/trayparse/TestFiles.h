// Files of the trayparse tests: temporary-folder paths and raw file bytes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace trayparse {

// The temporary folder, ending with "\".
std::wstring TempFolder();
bool FileExists(const std::wstring& path);
// Writes the bytes as they stand; true on success.
bool WriteBytes(const std::wstring& path, const void* data, size_t size);
// The UTF-16LE bytes of a text, optionally with its terminating NUL.
bool WriteUtf16(const std::wstring& path, const std::wstring& text, bool withNul = false);
// A name unique to this test program and call, without folder.
std::wstring UniqueName(const wchar_t* stem);
// The file as UTF-16 text ("" when missing).
std::wstring ReadUtf16(const std::wstring& path);

} // namespace trayparse
