// CDatFile: a driver set-up data file held whole in memory, with the line
// and field readers of its format. The file is single-byte text; each byte
// is one character. Lines end with LF; a ";" starts a comment that runs to
// the end of the line (also within quotes).
#pragma once

#include <windows.h>
#include <string>
#include <vector>

class CDatFile {
public:
    CDatFile();

    // Reads the whole file, unconverted. FALSE when it cannot be opened or
    // read, or is empty.
    BOOL Load(const wchar_t* path);
    // Takes the text from memory instead (for parsing a buffer).
    void SetText(const char* data, size_t size);

    // From the start of the buffer again.
    void Rewind() { m_position = 0; }
    // The next non-empty line, comment removed and trimmed of white space.
    // FALSE at the end of the buffer.
    bool ReadLine(std::string& line);

    size_t GetSize() const { return m_data.size(); }

    static bool IsSpace(char c);
    static std::string Trim(const std::string& text);
    // The value split into its fields (each trimmed). A field that begins
    // with a double quote runs to the first "," after the next double
    // quote; one that opens a quote and never closes it is empty, and so
    // is every field after it.
    static std::vector<std::string> SplitFields(const std::string& value);
    // A field that begins and ends with a double quote: the text between,
    // with every doubled quote read as one. Anything else: empty.
    static std::string QuotedText(const std::string& field);
    // Two double quotes in a row stand for one.
    static std::string CollapseQuotes(const std::string& text);
    // ASCII comparison ignoring letter case; bytes above 0x7F match only
    // themselves.
    static bool EqualsNoCase(const std::string& a, const char* b);
    static bool ContainsNoCase(const std::string& text, const char* part);

private:
    std::vector<char> m_data;
    size_t m_position;
};
