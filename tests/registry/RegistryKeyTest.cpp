/*
 * Checks the plain registry key class against real keys below the test's scratch key: creating and
 * opening, reading and writing values, enumerating and deleting trees. Values with unusual sizes
 * or types are planted with SetRaw, past the class, so that reading is tested on data the class
 * would not write itself. Most tests end with an object that was never opened, whose methods must
 * report failure or the caller's default.
 */
#include "RegistryKey.h"
#include "RegistryTestKey.h"

#include <cstring>

class RegistryKeyTest : public RegistryTestBase {};

TEST_F(RegistryKeyTest, CreateTellsNewFromExisting)
{
    CRegistryKey key;
    // Only a newly made key gives 1. An existing key and a failure both give 0, so IsOpen is
    // needed to tell those two apart, as the next two objects show.
    EXPECT_EQ(1, key.Create(m_root, L"fresh", nullptr));
    EXPECT_TRUE(key.IsOpen());
    EXPECT_EQ(REGSAM(KEY_ALL_ACCESS), key.GetAccess());

    CRegistryKey again;
    EXPECT_EQ(0, again.Create(m_root, L"fresh", nullptr));
    EXPECT_TRUE(again.IsOpen()) << "an existing key is opened";

    CRegistryKey bad;
    // An arbitrary number that stands for no open key, so the create must fail.
    EXPECT_EQ(0, bad.Create(reinterpret_cast<HKEY>(static_cast<LONG_PTR>(0x1234)), L"x", nullptr));
    EXPECT_FALSE(bad.IsOpen());

    // The constructors: create with full access, open read-only by default.
    CRegistryKey created(m_root, L"made", 1);
    EXPECT_TRUE(created.IsOpen());
    EXPECT_TRUE(KeyExists(Sub(L"made")));
    CRegistryKey reader(m_root, L"made", 0);
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_EQ(REGSAM(KEY_READ), reader.GetAccess());
    EXPECT_EQ(0, reader.SetDword(L"n", 1)) << "a key opened for reading cannot be written";
    CRegistryKey missing(m_root, L"absent", 0);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(KeyExists(Sub(L"absent")));
}

TEST_F(RegistryKeyTest, StringsComeBackTerminated)
{
    const wchar_t abc[] = {L'a', L'b', L'c', L'\0'};
    // Three characters and half of a fourth: 7 bytes, which is not a whole number of wchar_t.
    BYTE odd[7];
    memcpy(odd, L"abc", 6);
    odd[6] = 'Z';
    // Sizes are in bytes. With two bytes a character, 8 covers "abc" and its terminator, and 6
    // leaves the terminator out.
    SetRaw(L"terminated", REG_SZ, abc, 8);
    SetRaw(L"unterminated", REG_SZ, abc, 6);
    SetRaw(L"odd", REG_SZ, odd, 7);
    SetRaw(L"empty", REG_SZ, abc, 0);
    SetRaw(L"binary", REG_BINARY, abc, 8); // the type is not checked
    // Five characters and the terminator make 12 bytes. The reader is expected to stop at the
    // inner null.
    SetRaw(L"inner", REG_SZ, L"ab\0cd", 12);

    // The hint is the buffer size in bytes, and 0 lets GetString ask for the size first. The
    // stored 8 bytes fit hints of 8 and 64, but 6 and 1 are too small and give the default instead
    // of a cut string. An unterminated value needs no extra room in the hint: 6 bytes with hint 8,
    // or 7 with hint 7, still come back terminated.
    struct Case {
        const wchar_t* value;
        DWORD hint;
        const wchar_t* expected;
    } cases[] = {
        {L"terminated", 0, L"abc"},   {L"unterminated", 0, L"abc"}, {L"odd", 0, L"abc"},
        {L"empty", 0, L""},           {L"binary", 0, L"abc"},       {L"inner", 0, L"ab"},
        {L"missing", 0, L"dflt"},     {L"terminated", 8, L"abc"},   {L"terminated", 64, L"abc"},
        {L"unterminated", 8, L"abc"}, {L"odd", 7, L"abc"},          {L"terminated", 6, L"dflt"},
        {L"terminated", 1, L"dflt"},
    };
    CRegistryKey key(m_root, nullptr, 0);
    ASSERT_TRUE(key.IsOpen());
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        CWideString text = key.GetString(c.value, L"dflt", c.hint);
        EXPECT_STREQ(c.expected, text.GetText()) << "case " << i;
        // The length has to agree with the text up to the first null, so "inner" counts 2 and not
        // 5.
        EXPECT_EQ(lstrlenW(c.expected), text.GetLength());
    }

    CRegistryKey closed;
    EXPECT_STREQ(L"dflt", closed.GetString(L"terminated", L"dflt").GetText());
}

TEST_F(RegistryKeyTest, NumbersAndBinaryValues)
{
    CRegistryKey key(m_root, nullptr, 1);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(1, key.SetDword(L"n", 0x12345678));
    EXPECT_EQ(0x12345678u, key.GetDword(L"n", 5));
    EXPECT_EQ(7u, key.GetDword(L"missing", 7));
    EXPECT_EQ(0xFFFFFFFFu, key.QueryDword(L"missing"));
    const ULONGLONG wide = 0x1122334455667788ULL;
    SetRaw(L"qword", REG_QWORD, &wide, sizeof(wide));
    EXPECT_EQ(9u, key.GetDword(L"qword", 9)) << "more than four bytes cannot be read into a number";

    const BYTE blob[5] = {1, 2, 0, 4, 5};
    EXPECT_EQ(1, key.SetBinary(L"blob", blob, sizeof(blob)));
    EXPECT_EQ(5u, key.GetValueSize(L"blob"));
    DWORD size = 0;
    BYTE* copy = key.ReadValueAlloc(L"blob", &size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(5u, size);
    EXPECT_EQ(0, memcmp(copy, blob, 5));
    // ReadValueAlloc hands the buffer to the caller, who gives it back through FreeValue.
    CRegistryKey::FreeValue(copy);
    SetRaw(L"nothing", REG_BINARY, blob, 0);
    // A value of no bytes gives null just as a missing one does, so null alone does not tell them
    // apart.
    EXPECT_EQ(nullptr, key.ReadValueAlloc(L"nothing"));
    EXPECT_EQ(nullptr, key.ReadValueAlloc(L"missing"));
    EXPECT_EQ(0u, key.GetValueSize(L"missing"));

    EXPECT_EQ(1, key.SetString(L"s", L"text"));
    // Four characters and the terminator, at two bytes each, make 10.
    EXPECT_EQ(10u, key.GetValueSize(L"s")) << "written with its terminator";
    EXPECT_EQ(1, key.DeleteValue(L"s"));
    // The value is already gone, and deleting a missing value counts as failure.
    EXPECT_EQ(0, key.DeleteValue(L"s"));

    CRegistryKey closed;
    EXPECT_EQ(0, closed.SetDword(L"n", 1));
    EXPECT_EQ(0, closed.SetString(L"n", L"x"));
    EXPECT_EQ(0, closed.SetBinary(L"n", blob, 1));
    EXPECT_EQ(0, closed.DeleteValue(L"n"));
    EXPECT_EQ(3u, closed.GetDword(L"n", 3));
    EXPECT_EQ(nullptr, closed.ReadValueAlloc(L"n"));
}

TEST_F(RegistryKeyTest, EnumerationEndsWithAnEmptyName)
{
    {
        CRegistryKey a;
        // Uses Create and not the constructor, because a key's class is given when the key is made
        // and only Create takes one here.
        a.Create(m_root, L"alpha", L"classA");
        CRegistryKey b(m_root, L"beta", 1);
        CRegistryKey c(m_root, L"gamma", 1);
    }
    SetRaw(L"v1", REG_DWORD, "\1\0\0\0", 4);
    SetRaw(L"v2", REG_DWORD, "\2\0\0\0", 4);

    CRegistryKey key(m_root, nullptr, 0);
    CWideString keyClass;
    CWideString names;
    // The loop has no bound of its own and relies on the empty name after the last key. With three
    // subkeys that comes at index 3.
    for (DWORD i = 0;; ++i) {
        // The class is asked for once, for alpha at index 0. Later turns pass null, so keyClass
        // keeps that answer.
        CWideString name = key.EnumSubKey(i, i == 0 ? &keyClass : nullptr);
        if (name.IsEmpty()) {
            EXPECT_EQ(3u, i);
            break;
        }
        names += name;
        names += L",";
    }
    EXPECT_STREQ(L"alpha,beta,gamma,", names.GetText());
    EXPECT_STREQ(L"classA", keyClass.GetText());
    // Indexes start at 0, so 1 is the second of the two values and 2 is already past the end.
    EXPECT_STREQ(L"v2", key.EnumValueName(1).GetText());
    EXPECT_TRUE(key.EnumValueName(2).IsEmpty());

    CRegistryKey closed;
    EXPECT_TRUE(closed.EnumSubKey(0).IsEmpty());
    EXPECT_TRUE(closed.EnumValueName(0).IsEmpty());
}

TEST_F(RegistryKeyTest, DeleteSubKeyTreeRemovesEveryLevel)
{
    for (const wchar_t* path : {L"top\\mid\\leaf", L"top\\mid\\leaf2", L"top\\side", L"keep"}) {
        // Creating a leaf also makes the levels above it. Each key closes at the end of its turn,
        // so no handle is open when the tree is deleted.
        CRegistryKey key(m_root, path, 1);
        ASSERT_TRUE(key.IsOpen());
        key.SetDword(L"n", 1);
    }
    CRegistryKey root(m_root, nullptr, 1);
    EXPECT_EQ(1, root.DeleteSubKeyTree(L"top"));
    EXPECT_FALSE(KeyExists(Sub(L"top")));
    EXPECT_TRUE(KeyExists(Sub(L"keep")));

    EXPECT_EQ(0, root.DeleteSubKeyTree(L"absent"));
    EXPECT_EQ(0, root.DeleteSubKeyTree(L"")) << "an empty name must not delete this key";
    EXPECT_EQ(0, root.DeleteSubKeyTree(nullptr));
    // Checks that none of the three refused calls removed the scratch key itself.
    EXPECT_TRUE(KeyExists(m_path));

    CRegistryKey closed;
    EXPECT_EQ(0, closed.DeleteSubKeyTree(L"keep"));
}
