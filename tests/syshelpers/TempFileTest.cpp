/*
 * Exercises a temporary-file object against real files in the temporary folder: writing, naming,
 * deleting and reading back. The object knows only the name of its latest file, so the tests copy
 * a name they need later and delete leftover files themselves. Written content is checked through
 * a separate reader, so that a fault in ReadAll cannot hide one in Write.
 */
#include "SysTestPaths.h"
#include "TempFile.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Returns no bytes for a file that cannot be opened as well as for an empty one, so callers check
// the size first. Writing is not shared: the open fails while another handle can still write to
// the file.
std::vector<BYTE> ReadBytes(const wchar_t* path)
{
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

} // namespace

TEST(TempFile, EachWriteMakesANewFileOfExactlyTheBytes)
{
    const wchar_t text[] = L"/P3 \"abc\"";
    // Nine characters and the NUL make 20 bytes.
    const DWORD bytes = sizeof(text); // with the terminating NUL
    CTempFile file;
    DWORD written = 0;
    ASSERT_EQ(1, file.Write(text, bytes, &written));
    EXPECT_EQ(bytes, written);
    std::wstring first = file.GetName();

    // In the temporary folder, prefix "Z_K", exactly the bytes given.
    std::wstring temp = TempFolder();
    // The folder is compared without regard to case. TempFolder cuts the final backslash, so the
    // four characters after it are the separator and the prefix.
    EXPECT_EQ(0, lstrcmpiW(first.substr(0, temp.size()).c_str(), temp.c_str()));
    EXPECT_EQ(L"\\Z_K", first.substr(temp.size(), 4));
    std::vector<BYTE> content = ReadBytes(first.c_str());
    ASSERT_EQ(bytes, content.size());
    EXPECT_EQ(0, memcmp(content.data(), text, bytes));

    ASSERT_EQ(1, file.Write(text, bytes, &written));
    std::wstring second = file.GetName();
    EXPECT_NE(first, second);
    EXPECT_TRUE(FileExists(first)) << "a second write must leave the first file";

    // Delete goes to the second file, the object's current one; the first is removed by name
    // below.
    EXPECT_EQ(1, file.Delete());
    EXPECT_FALSE(FileExists(second));
    EXPECT_EQ(1, file.Delete()) << "deleting a file that is gone is not a failure";
    DeleteFileW(first.c_str());
}

TEST(TempFile, NothingToWriteFailsAndLeavesNoFile)
{
    CTempFile file;
    // Starts at a value other than 0 to show that a failed Write resets the count.
    DWORD written = 7;
    EXPECT_EQ(0, file.Write(nullptr, 4, &written));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(0, file.Write(L"x", 0, &written));
    EXPECT_EQ(nullptr, file.GetName());
}

TEST(TempFile, ReadAllReturnsTheFileTerminated)
{
    CTempFile writer;
    const wchar_t text[] = {L'/', L'F', L'U'}; // no terminator in the file
    ASSERT_EQ(1, writer.Write(text, sizeof(text)));
    std::wstring path = writer.GetName();

    CTempFile reader;
    BYTE* data = nullptr;
    DWORD size = 0;
    ASSERT_EQ(1, reader.ReadAll(path.c_str(), &data, &size));
    // The size is the 6 bytes of the file; the terminator that the text comparison relies on is
    // added in memory and not counted.
    EXPECT_EQ(sizeof(text), size);
    EXPECT_STREQ(L"/FU", reinterpret_cast<const wchar_t*>(data));
    EXPECT_EQ(path, reader.GetName());
    DeleteFileW(path.c_str());
}

TEST(TempFile, ReadAllRefusesMissingEmptyAndBareNames)
{
    CTempFile writer;
    ASSERT_EQ(1, writer.Write("ab", 2));
    std::wstring path = writer.GetName();
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    std::wstring bare = path.substr(folder.size() + 1);

    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // With the file's own folder current, a plain open of the bare name would succeed, so the
    // refusal comes from the form of the name.
    SetCurrentDirectoryW(folder.c_str());

    CTempFile reader;
    // A non-null start value shows that a failed ReadAll clears the pointer.
    BYTE* data = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(0, reader.ReadAll(bare.c_str(), &data)) << "a bare name is never looked up in the current folder";
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0, reader.ReadAll((folder + L"\\no such file.tmp").c_str(), &data));
    EXPECT_EQ(0, reader.ReadAll(nullptr, &data));

    CTempFile empty;
    ASSERT_EQ(1, empty.CreateName()); // GetTempFileNameW leaves an empty file
    EXPECT_EQ(0, reader.ReadAll(empty.GetName(), &data));
    EXPECT_EQ(nullptr, reader.GetName());

    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    SetCurrentDirectoryW(previous);
    DeleteFileW(empty.GetName());
    DeleteFileW(path.c_str());
}
