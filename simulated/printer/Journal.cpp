/*
 * Keeps a bounded list of call lines in memory and also appends each new line to a file when a
 * path is given. Clear and the line limit affect only the memory list, and Count and Text see only
 * what is left in it.
 */
#include "Journal.h"

namespace jovsim {

void CJournal::Add(const std::string& line, const std::wstring& filePath)
{
    if (m_lines.size() >= kMaxLines) m_lines.pop_front();
    m_lines.push_back(line);
    if (filePath.empty()) return;
    HANDLE h = CreateFileW(filePath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(h);
}

std::string CJournal::Text() const
{
    std::string all;
    for (const std::string& l : m_lines) {
        all += l;
        all += '\n';
    }
    return all;
}

void CJournal::Clear()
{
    m_lines.clear();
}

int CJournal::Count(const std::string& entry, const std::string& quotedName) const
{
    int n = 0;
    for (const std::string& l : m_lines) {
        // The entry must be the whole first word: "ZXGet" does not count a line that starts with
        // "ZXGetStatus".
        if (l.compare(0, entry.size(), entry) != 0 || (l.size() > entry.size() && l[entry.size()] != ' ')) continue;
        if (!quotedName.empty() && l.find(" name=" + quotedName) == std::string::npos) continue;
        ++n;
    }
    return n;
}

} // namespace jovsim
