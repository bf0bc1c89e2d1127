// The record of calls into the simulated library: kept in memory for tests
// in the same process, and appended to a file when one is configured.
#pragma once

#include <windows.h>

#include <deque>
#include <string>

namespace jovsim {

class CJournal {
public:
    // One line: the entry point followed by " key=value" pairs; the caller
    // serialises calls (the simulator's lock).
    void Add(const std::string& line, const std::wstring& filePath);
    std::string Text() const; // every kept line, each ended by "\n"
    void Clear();
    int Count(const std::string& entry, const std::string& quotedName) const;

private:
    static const size_t kMaxLines = 20000; // the oldest lines go first
    std::deque<std::string> m_lines;
};

} // namespace jovsim
