/*
 * Checks the text, lock, list and window-data helpers with real objects. The text tests run
 * through tables in which null stands beside ordinary input wherever the helper takes it, and a
 * null entry is named in the failure text instead of being read. The lock tests cover a lock
 * before and after Initialize; the second one shares a probe on its own stack with another thread,
 * so it has to wait for that thread before it returns. The list test stores the addresses of local
 * values and checks order and block count together.
 */
#include "NodeList.h"
#include "RtlChecker.h"
#include "SectionLock.h"
#include "SystemHelpers.h"
#include "WindowWrappers.h"

#include <gtest/gtest.h>
#include <cstdint>

TEST(RtlText, RightToLeftCharactersAreFound)
{
    struct Case {
        const wchar_t* text;
        bool rtl;
    } cases[] = {
        {L"\u05E9\u05DC\u05D5\u05DD", true},      // Hebrew
        {L"Printer \u0645\u0631\u062D\u0628\u0627", true}, // Arabic after Latin
        {L"Printer status", false},
        {L"12345 !?", false},
        {L"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rtl, CRtlChecker::HasRtlChar(c.text)) << (c.text ? "text" : "null");

    // Both flags are expected as soon as one of the two texts has a right-to-left character: first
    // only the caption, then only the message. With neither, the style comes back unchanged.
    const UINT rtl = MB_RTLREADING | MB_RIGHT;
    EXPECT_EQ(MB_OK | rtl, MessageBoxStyleFor(L"Insufficient memory.", L"\u05D0\u05D1", MB_OK));
    EXPECT_EQ(MB_OKCANCEL | rtl, MessageBoxStyleFor(L"\u05D0", L"Caption", MB_OKCANCEL));
    EXPECT_EQ(UINT(MB_ICONINFORMATION), MessageBoxStyleFor(L"Text", L"Caption", MB_ICONINFORMATION));
}

TEST(TextHelpers, IsChmFile)
{
    // The extension counts in either case and is not confused by a dot in a folder name (C:\a.b).
    // "guide.ch" is one letter short and fails.
    struct Case {
        const wchar_t* path;
        bool chm;
    } cases[] = {
        {L"C:\\Help\\GUIDE.CHM", true}, {L"guide.chm", true},       {L"C:\\a.b\\guide.Chm", true},
        {L"guide.htm", false},          {L"C:\\Help\\guide", false},
        {L"guide.ch", false},           {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chm, IsChmFile(c.path)) << (c.path ? "path" : "null");
}

// The one test of "a path that names one place" that every loader and
// command-file reader shares: relative forms never pass.
TEST(TextHelpers, IsFullPath)
{
    // "C:x.dll" depends on the current folder of drive C and "\x.dll" on the current drive, so
    // neither names one place. Two backslashes alone begin a share path but name no server.
    struct Case {
        const wchar_t* path;
        bool full;
    } cases[] = {
        {L"C:\\Program Files\\x.dll", true}, {L"c:/temp/x", true},   {L"\\\\server\\share", true},
        {L"C:x.dll", false},                   {L"\\x.dll", false},   {L".\\x.dll", false},
        {L"x.dll", false},                     {L"\\\\", false},    {L"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.full, IsFullPath(c.path)) << (c.path ? std::string(c.path, c.path + wcslen(c.path)) : "null");
}

TEST(TextHelpers, CompareAnsiIgnoreCaseFoldsOnlyAsciiLetters)
{
    // The last two pairs differ by 0x20, just as a capital and its small letter do ("[" is 0x5B,
    // "{" is 0x7B), so folding by that bit without a range check would make them equal.
    struct Case {
        const char* a;
        const char* b;
        int count;
        bool equal;
    } cases[] = {
        {"II:ab", "ii:AB", 5, true},
        {"II:", "IJ:", 3, false},
        {"abcX", "abcY", 3, true},   // only the first count characters
        {"ab", "abc", 3, false},     // a shorter text differs at its end
        {"ab", "ab", 10, true},      // stops at the terminator
        {"\xC4", "\xE4", 1, false},  // letters beyond A-Z are not folded
        {"[", "{", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, CompareAnsiIgnoreCase(c.a, c.b, c.count) == 0) << c.a << " / " << c.b;
}

namespace {

struct LockProbe {
    CSectionLock* lock;
    volatile LONG entered;
};

// Blocks in Enter while another thread owns the lock. The flag is set between Enter and Leave, so
// 1 means this thread really got in.
DWORD WINAPI EnterAndLeave(void* parameter)
{
    LockProbe* probe = static_cast<LockProbe*>(parameter);
    probe->lock->Enter();
    InterlockedExchange(&probe->entered, 1);
    probe->lock->Leave();
    return 0;
}

} // namespace

TEST(SectionLock, UninitialisedLockDoesNothing)
{
    CSectionLock lock;
    // Two Enters against one Leave would keep a working lock held; here IsHeld must still be false
    // afterwards.
    lock.Enter();
    lock.Enter();
    lock.Leave();
    EXPECT_FALSE(lock.IsInitialized());
    EXPECT_FALSE(lock.IsHeld());
    lock.Delete();
}

TEST(SectionLock, ExcludesOtherThreadsAndIsReentrant)
{
    CSectionLock lock;
    ASSERT_EQ(1, lock.Initialize());
    lock.Enter();
    lock.Enter(); // re-entrant for the owner
    EXPECT_TRUE(lock.IsHeld());

    LockProbe probe = {&lock, 0};
    HANDLE thread = CreateThread(nullptr, 0, EnterAndLeave, &probe, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    // Gives the thread time to reach Enter. A thread that starts late cannot fail the check, since
    // the flag then stays 0 as well.
    Sleep(100);
    EXPECT_EQ(0, probe.entered) << "another thread got in while the lock was held";
    lock.Leave();
    Sleep(50);
    EXPECT_EQ(0, probe.entered) << "one Leave of two must keep the lock";
    lock.Leave();
    // The wait comes before the flag is read: only the second Leave lets the thread in, and it
    // needs a moment to run.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 5000));
    EXPECT_EQ(1, probe.entered);
    CloseHandle(thread);
}

TEST(NodeList, BlocksComeAndGoWithTheNodes)
{
    CNodeList list(10);
    // Left unset on purpose of no value: only the addresses are stored and compared.
    int values[11];
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(list.AddTail(&values[i]));
    EXPECT_EQ(11, list.GetCount());
    // Ten nodes fit in a block, so the eleventh needs a second one.
    EXPECT_EQ(2, list.GetBlockCount());

    int i = 0;
    for (CNodeList::Node* node = list.GetHead(); node; node = node->next, ++i)
        EXPECT_EQ(&values[i], node->data);
    EXPECT_EQ(11, i);

    for (int j = 10; j >= 0; --j)
        EXPECT_EQ(&values[j], list.RemoveTail());
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, list.GetBlockCount());
    EXPECT_EQ(nullptr, list.GetHead());
    EXPECT_EQ(nullptr, list.RemoveTail()) << "an empty list answers null";

    // Usable again after the blocks were freed.
    ASSERT_TRUE(list.AddTail(&values[3]));
    EXPECT_EQ(1, list.GetBlockCount());
    list.RemoveAll();
    EXPECT_EQ(0, list.GetBlockCount());
    EXPECT_EQ(nullptr, list.GetTail());
}

TEST(WindowWrappers, WindowDataKeepsAWholePointer)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    // The 64-bit value needs more than 32 bits: kept in a LONG it would come back as 0x56789ABC.
    const LONG_PTR value = static_cast<LONG_PTR>(sizeof(void*) == 8 ? 0x123456789ABCLL : 0x12345678L);
    SetWindowData(window, GWLP_USERDATA, value);
    EXPECT_EQ(value, GetWindowData(window, GWLP_USERDATA));
    DestroyWindow(window);
}
