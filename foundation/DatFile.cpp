/*
 * Holds a file's bytes in one buffer and hands them out as trimmed lines, comma-separated fields
 * and quoted text. Load or SetText fills m_data and puts m_position at 0; ReadLine then moves
 * m_position forward until it returns false, and Rewind allows another run over the same bytes.
 * The static helpers share no state: a caller passes a line's value to SplitFields and a single
 * field to QuotedText, which relies on CollapseQuotes.
 */
#include "DatFile.h"

CDatFile::CDatFile() : m_position(0) {}

BOOL CDatFile::Load(const wchar_t* path)
{
    m_data.clear();
    m_position = 0;
    if (path == nullptr || path[0] == L'\0') {
        return FALSE;
    }
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    LARGE_INTEGER size;
    BOOL ok = GetFileSizeEx(file, &size);
    // A set-up data file is a few kilobytes; refuse anything absurd.
    if (!ok || size.QuadPart <= 0 || size.QuadPart > 64 * 1024 * 1024) {
        CloseHandle(file);
        return FALSE;
    }
    // The size limit above keeps the length within a DWORD, so the cast in the ReadFile call loses
    // nothing. A short read counts as a failure and leaves the buffer empty.
    m_data.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ok = ReadFile(file, m_data.data(), static_cast<DWORD>(m_data.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != m_data.size()) {
        m_data.clear();
        return FALSE;
    }
    return TRUE;
}

void CDatFile::SetText(const char* data, size_t size)
{
    m_data.assign(data, data + size);
    m_position = 0;
}

bool CDatFile::IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string CDatFile::Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool CDatFile::ReadLine(std::string& line)
{
    while (m_position < m_data.size()) {
        size_t start = m_position;
        size_t end = start;
        while (end < m_data.size() && m_data[end] != '\n') {
            ++end;
        }
        // Step past the LF before looking at the text, so that a blank or comment-only line is
        // used up and the loop goes on to the next one. A last line without an LF leaves the
        // position at the end of the buffer.
        m_position = end < m_data.size() ? end + 1 : end;
        std::string raw(m_data.data() + start, end - start);
        size_t comment = raw.find(';');
        if (comment != std::string::npos) {
            raw.erase(comment);
        }
        line = Trim(raw);
        if (!line.empty()) {
            return true;
        }
    }
    line.clear();
    return false;
}

std::vector<std::string> CDatFile::SplitFields(const std::string& value)
{
    std::vector<std::string> fields;
    size_t pos = 0;
    bool broken = false;
    // The "<=" keeps the field after a trailing comma: "a," gives "a" and an empty field, and an
    // empty value gives one empty field.
    while (pos <= value.size()) {
        size_t start = pos;
        while (start < value.size() && IsSpace(value[start])) {
            ++start;
        }
        size_t end;
        // In "a,b",c with the quotes at 0 and 4, the comma search starts at 5, so the comma at 2
        // does not split. The field keeps its quotes for QuotedText to check.
        if (!broken && start < value.size() && value[start] == '"') {
            size_t close = value.find('"', start + 1);
            if (close == std::string::npos) {
                // An unclosed quote takes the rest of the value: one empty field is stored and the
                // loop ends, so later fields are absent from the result.
                broken = true;
                end = value.size();
            } else {
                end = value.find(',', close + 1);
                if (end == std::string::npos) {
                    end = value.size();
                }
            }
        } else {
            end = value.find(',', start);
            if (end == std::string::npos) {
                end = value.size();
            }
        }
        fields.push_back(broken ? std::string() : Trim(value.substr(pos, end - pos)));
        if (end >= value.size()) {
            break;
        }
        pos = end + 1;
    }
    return fields;
}

std::string CDatFile::CollapseQuotes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            ++i;
        }
    }
    return out;
}

std::string CDatFile::QuotedText(const std::string& field)
{
    // The size check keeps a lone quote from serving as both ends.
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') {
        return std::string();
    }
    return CollapseQuotes(field.substr(1, field.size() - 2));
}

namespace {
char FoldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
} // namespace

bool CDatFile::EqualsNoCase(const std::string& a, const char* b)
{
    size_t n = strlen(b);
    if (a.size() != n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool CDatFile::ContainsNoCase(const std::string& text, const char* part)
{
    size_t n = strlen(part);
    if (n == 0) {
        return true;
    }
    // Adding n to i, rather than subtracting it from the size, avoids unsigned wrap-around when
    // the text is shorter than the part.
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && FoldAscii(text[i + k]) == FoldAscii(part[k])) {
            ++k;
        }
        if (k == n) {
            return true;
        }
    }
    return false;
}
