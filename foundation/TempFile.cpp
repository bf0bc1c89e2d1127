/*
 * Writes bytes to a fresh temporary file, or loads an existing file whole into heap memory. An
 * object holds at most one handle, one name and one buffer: loading resets all three first, while
 * writing replaces the handle and the name. A loaded buffer belongs to the object and is freed by
 * its next load or its destruction, so callers must not free it.
 */
#include "TempFile.h"
#include "SystemHelpers.h"

CTempFile::CTempFile() : m_file(INVALID_HANDLE_VALUE), m_nameLength(0), m_name(nullptr), m_data(nullptr), m_dataSize(0)
{
}

CTempFile::~CTempFile()
{
    Reset();
}

void CTempFile::Reset()
{
    Close();
    FreeName();
    if (m_data)
        HeapFree(GetProcessHeap(), 0, m_data);
    m_data = nullptr;
    m_dataSize = 0;
}

int CTempFile::SetName(const wchar_t* name)
{
    // The old name goes first, so the argument must not point into this object's own name.
    FreeName();
    int length = lstrlenW(name);
    m_name = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (length + 1) * sizeof(wchar_t)));
    if (!m_name)
        return 0;
    CopyMemory(m_name, name, (length + 1) * sizeof(wchar_t));
    m_nameLength = length;
    return 1;
}

void CTempFile::FreeName()
{
    if (m_name)
        HeapFree(GetProcessHeap(), 0, m_name);
    m_name = nullptr;
    m_nameLength = 0;
}

int CTempFile::CreateName()
{
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // When the buffer is too small the call returns the size it needs, so a result above MAX_PATH
    // means no folder was stored.
    if (length == 0 || length > MAX_PATH)
        return 0;
    wchar_t path[MAX_PATH + 1];
    // With 0 as the unique number the call also creates the empty file, which is why a failed
    // SetName has to delete it.
    if (GetTempFileNameW(folder, L"Z_K", 0, path) == 0)
        return 0;
    if (!SetName(path)) {
        DeleteFileW(path);
        return 0;
    }
    return 1;
}

int CTempFile::Write(const void* buffer, DWORD count, DWORD* written)
{
    if (written)
        *written = 0;
    if (!buffer || count == 0)
        return 0;
    Close();
    if (!CreateName())
        return 0;
    m_file = CreateFileW(m_name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        DeleteFileW(m_name);
        return 0;
    }
    DWORD done = 0;
    // A short write, as on a full disk, counts as a failure even when the call itself succeeds.
    BOOL ok = WriteFile(m_file, buffer, count, &done, nullptr) && done == count;
    Close();
    if (!ok) {
        DeleteFileW(m_name);
        return 0;
    }
    if (written)
        *written = done;
    return 1;
}

int CTempFile::Close()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return 1;
    BOOL ok = CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    return ok ? 1 : 0;
}

int CTempFile::Delete()
{
    if (!Close())
        return 0;
    // A file that is already gone counts as deleted.
    if (!m_name || GetFileAttributesW(m_name) == INVALID_FILE_ATTRIBUTES)
        return 1;
    return DeleteFileW(m_name) ? 1 : 0;
}

int CTempFile::ReadAll(const wchar_t* name, BYTE** buffer, DWORD* size)
{
    if (buffer)
        *buffer = nullptr;
    if (size)
        *size = 0;
    if (!name)
        return 0;
    Reset();
    if (!IsFullPath(name) || !SetName(name)) {
        Reset();
        return 0;
    }
    m_file = CreateFileW(m_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_TEMPORARY,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        Reset();
        return 0;
    }
    DWORD high = 0;
    DWORD fileSize = GetFileSize(m_file, &high);
    // The upper limit keeps fileSize + 2 within a DWORD: 0xFFFFFFF0 + 2 is 0xFFFFFFF2. Empty files
    // are refused too.
    if (fileSize == INVALID_FILE_SIZE || high != 0 || fileSize == 0 || fileSize > 0xFFFFFFF0u) {
        Reset();
        return 0;
    }
    m_data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, fileSize + 2));
    DWORD read = 0;
    // Reset closes the handle and frees the buffer and name, so a partial read is never handed
    // out.
    if (!m_data || !ReadFile(m_file, m_data, fileSize, &read, nullptr) || read != fileSize) {
        Reset();
        return 0;
    }
    Close();
    m_dataSize = fileSize;
    if (buffer)
        *buffer = m_data;
    if (size)
        *size = m_dataSize;
    return 1;
}
