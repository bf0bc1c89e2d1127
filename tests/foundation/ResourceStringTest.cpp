/*
 * Checks how CWideString loads texts from a string-table module, by explicit call and through the
 * constructor that takes a resource id in place of a text pointer. The tests share one library
 * handle; two of them install it as the default module for calls that name none and set that
 * default back to null at their end. Long texts are compared with Pattern, so a wrong length and
 * wrong content both show. Warnings of failed implicit loads are read through an exception handler
 * that lives as long as its capture object.
 */
#include "WideString.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test resource library built beside this program (test_strings.dll):
// id 100 "Format %s=%d", id 101 "Implicit resource text", and for each
// length n in the table below id 1000 + n, a text of n letters A..Z repeated.
HINSTANCE TestStrings()
{
    static HINSTANCE module = [] {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring dir(path, n);
        dir.erase(dir.find_last_of(L'\\') + 1);
        return LoadLibraryW((dir + L"test_strings.dll").c_str());
    }();
    return module;
}

using TestText::Pattern;

// Collects what the process sends to the debugger output.
class DebugOutputCapture {
public:
    // Handler gets no context argument and finds its object through the static pointer, so the
    // pointer is set before registration and only one capture may exist at a time.
    DebugOutputCapture() { s_current = this; m_handler = AddVectoredExceptionHandler(1, Handler); }
    ~DebugOutputCapture() { RemoveVectoredExceptionHandler(m_handler); s_current = nullptr; }
    std::string text;

private:
    static LONG CALLBACK Handler(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD* r = info->ExceptionRecord;
        if (s_current && r->ExceptionCode == 0x40010006 /* narrow debug text */ && r->NumberParameters >= 2) {
            // The text's address is the second parameter, hence the count check before it is read.
            const char* message = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
            if (message)
                s_current->text += message;
        }
        // Passing the exception on lets the sender's own handler finish the call.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static DebugOutputCapture* s_current;
    PVOID m_handler;
};
DebugOutputCapture* DebugOutputCapture::s_current = nullptr;

} // namespace

TEST(WideStringResource, TextsAroundTheBufferSizesLoadWhole)
{
    ASSERT_NE(nullptr, TestStrings());
    for (int length : { 1, 510, 511, 512, 766, 767, 768, 1000, 1022, 1023, 1024, 1500 }) {
        SCOPED_TRACE(length);
        CWideString s(L"previous");
        CWideString copy(s);
        // Length 511, for example, is id 1511.
        EXPECT_TRUE(s.LoadFromResource(1000 + length, TestStrings()));
        EXPECT_EQ(length, s.GetLength());
        EXPECT_EQ(Pattern(length), std::wstring(s.GetText()));
        EXPECT_STREQ(L"previous", copy.GetText());
    }
}

TEST(WideStringResource, DefaultModuleAndMissingIds)
{
    SetStringResourceModule(TestStrings());
    CWideString s(L"old text");
    // A failed load empties the string instead of keeping the old text.
    EXPECT_FALSE(s.LoadFromResource(4242));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.LoadFromResource(1511));
    EXPECT_EQ(511, s.GetLength());

    s.PrintfResource(100, L"name", -7);
    EXPECT_STREQ(L"Format name=-7", s.GetText());
    s.PrintfResource(4242, L"name", 1);
    EXPECT_TRUE(s.IsEmpty());
    SetStringResourceModule(nullptr);
}

TEST(WideStringResource, ImplicitResourceIdConstructor)
{
    SetStringResourceModule(TestStrings());
    {
        DebugOutputCapture capture;
        CWideString found(MAKEINTRESOURCEW(101));
        EXPECT_STREQ(L"Implicit resource text", found.GetText());
        CWideString longer(MAKEINTRESOURCEW(2000));
        EXPECT_EQ(1000, longer.GetLength());
        EXPECT_EQ("", capture.text);
    }
    struct Case {
        UINT id;
        const char* warning;
    };
    // 65535 is the largest id that MAKEINTRESOURCEW can carry in its 16 bits.
    for (const Case& c : { Case{ 4242, "Warning: implicit LoadString(4242) failed\n" },
                           Case{ 65535, "Warning: implicit LoadString(65535) failed\n" } }) {
        DebugOutputCapture capture;
        CWideString missing(MAKEINTRESOURCEW(c.id));
        EXPECT_TRUE(missing.IsSharedEmpty());
        EXPECT_EQ(c.warning, capture.text);
    }
    SetStringResourceModule(nullptr);
}
