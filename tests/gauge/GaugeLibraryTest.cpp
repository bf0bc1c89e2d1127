// The control library as a host loads it: the classes it registers, its
// exports and resources, and the registration of the linked copy.
#include "GaugeClasses.h"
#include "GaugeTestEnv.h"

#include <gtest/gtest.h>

#include <string>

using namespace gaugetest;

namespace {

// Takes the full path of the test program, keeps it up to and including the last backslash and
// appends the name, so C:\t\a.exe gives C:\t\name whatever the current directory is.
std::wstring BesideTest(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L'\\') + 1) + name;
}

// The ASSERT inside leaves only this helper, so a calling test goes on after a missing class.
void ExpectGaugeClass(HINSTANCE module, const wchar_t* name)
{
    // The first member is cbSize, which GetClassInfoExW needs set before the call.
    WNDCLASSEXW wc = {sizeof wc};
    ASSERT_TRUE(GetClassInfoExW(module, name, &wc)) << "class registered";
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.cbWndExtra, 40);
    EXPECT_EQ(wc.cbClsExtra, 0);
    // Comparing handles works because system cursors are shared: each load of IDC_ARROW gives the
    // same handle.
    EXPECT_EQ(wc.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.hIcon, nullptr);
}

TEST(GaugeLibrary, RegistersBothClassesWhenLoaded)
{
    HMODULE library = GaugeLibrary();
    ASSERT_NE(library, nullptr);
    ExpectGaugeClass(library, L"QDInkMeterLIB");
    ExpectGaugeClass(library, L"QDTrackBarLIB");
}

TEST(GaugeLibrary, ExportsNothingAndCarriesItsResources)
{
    // The handle of a loaded module is the address of its mapped image, so the headers can be read
    // in place and directory addresses are offsets from it.
    const BYTE* base = reinterpret_cast<const BYTE*>(GaugeLibrary());
    ASSERT_NE(base, nullptr);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A library without an export directory passes at once; one that has a directory must list no
    // functions and no names in it.
    if (dir.Size != 0) {
        const IMAGE_EXPORT_DIRECTORY* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
        EXPECT_EQ(exports->NumberOfFunctions, 0u);
        EXPECT_EQ(exports->NumberOfNames, 0u);
    }
    HMODULE library = GaugeLibrary();
    EXPECT_NE(FindResourceW(library, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16)), nullptr) << "version resource";
    wchar_t text[64] = {};
    EXPECT_GT(LoadStringW(library, 102, text, 64), 0);
    // LoadStringW does not format, so the raw pattern is compared; printing 42 with it would give
    // "42%".
    EXPECT_STREQ(text, L"%d%%");
}

TEST(GaugeLibrary, UnloadingRemovesTheClasses)
{
    // A copy under its own name, so that it really unloads.
    const std::wstring copy = BesideTest(L"gaugectl64_unload_test.dll");
    ASSERT_TRUE(CopyFileW(BesideTest(L"gaugectl64.dll").c_str(), copy.c_str(), FALSE));
    HMODULE module = LoadLibraryW(copy.c_str());
    ASSERT_NE(module, nullptr);
    // Shows that the class was there, so that its absence after FreeLibrary means something.
    ExpectGaugeClass(module, L"QDTrackBarLIB");
    ASSERT_TRUE(FreeLibrary(module));
    WNDCLASSEXW wc = {sizeof wc};
    EXPECT_FALSE(GetClassInfoExW(module, L"QDInkMeterLIB", &wc));
    EXPECT_FALSE(GetClassInfoExW(module, L"QDTrackBarLIB", &wc));
    // The file can be deleted only now, since a loaded library keeps its file in use.
    DeleteFileW(copy.c_str());
    // The library loaded for the other tests keeps its classes.
    ExpectGaugeClass(GaugeLibrary(), L"QDInkMeterLIB");
}

TEST(GaugeClasses, LinkedCopyRegistersUnderTheGivenModule)
{
    HINSTANCE self = GetModuleHandleW(nullptr);
    EXPECT_EQ(RegisterGaugeClasses(self), 1);
    EXPECT_EQ(RegisterGaugeClasses(self), 1) << "registering twice is no error";
    ExpectGaugeClass(self, L"QDInkMeterLIB");
    ExpectGaugeClass(self, L"QDTrackBarLIB");
    {
        // The block destroys the parent's children before UnregisterGaugeClasses, because Windows
        // refuses to unregister a class that still has windows.
        CParent parent;
        // Passing self picks the class of the linked copy; without it Child would use the loaded
        // library's class of the same name.
        HWND meter = parent.Child(kInkMeterClassName, 0, 0, 60, 120, 100, self);
        HWND bar = parent.Child(kTrackBarClassName, 0, 130, 200, 30, 101, self);
        ASSERT_TRUE(meter && bar);
        EXPECT_TRUE(IsTrackBarWindow(bar));
        EXPECT_FALSE(IsTrackBarWindow(meter));
        InkMeterData d = Record();
        d.code = 2;
        SendKind(meter, 9, &d);
        // Code 2 reads its level from index code - 1, here 1. At 100 the cyan ink must fill over
        // 80 of the meter's 120 rows.
        d.level[1] = 100;
        SendKind(meter, 10, &d);
        EXPECT_GT(CPicture(meter).CountInColumn(24, 0xFFFF00), 80);
        // MAKELONG(0, 4) puts the 4 into the high word, and the message with wParam 9 returns it.
        SendMessageW(bar, WM_USER, 0, MAKELONG(0, 4));
        EXPECT_EQ(SendMessageW(bar, WM_USER, 9, 0), 4);
    }
    UnregisterGaugeClasses(self);
    WNDCLASSEXW wc = {sizeof wc};
    EXPECT_FALSE(GetClassInfoExW(self, L"QDInkMeterLIB", &wc));
    EXPECT_FALSE(GetClassInfoExW(self, L"QDTrackBarLIB", &wc));
}

}  // namespace
