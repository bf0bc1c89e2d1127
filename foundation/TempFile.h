// Temporary files in the user's temporary folder (prefix "Z_K"): the writer
// of command files, and the reader of a whole file into memory.
#pragma once

#include <windows.h>

class CTempFile {
public:
    CTempFile();
    // Closes the handle and frees the name and buffer; the file stays.
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    // A new unique file in the temporary folder; its full path becomes the
    // name. 0 on failure.
    int CreateName();
    // Writes the bytes to a new file under a new name (an earlier file of
    // this object stays where it is). 0 for a null buffer, a zero count, or
    // when naming, creating or writing fails; a failed write deletes the file.
    int Write(const void* buffer, DWORD count, DWORD* written = nullptr);
    // 1 when there was no handle or it closed.
    int Close();
    // Closes and deletes the named file when it exists; 0 only when closing
    // or deleting fails.
    int Delete();
    void FreeName();

    // Reads the whole file into a zero-filled buffer of its size + 2 bytes
    // (UTF-16 text comes back terminated). Only a full path is read, never a
    // bare name in the current folder. The object keeps the name and the
    // buffer; 1 read, 0 failure (the object is reset).
    int ReadAll(const wchar_t* name, BYTE** buffer, DWORD* size = nullptr);

    const wchar_t* GetName() const { return m_name; }
    int GetNameLength() const { return m_nameLength; }

private:
    void Reset();
    int SetName(const wchar_t* name);

    HANDLE m_file;
    int m_nameLength;
    wchar_t* m_name;
    BYTE* m_data;
    DWORD m_dataSize;
};
