// The set-up data parser against a table of file texts and queries.
#include <gtest/gtest.h>

#include "DatRegistry.h"

#include <string>
#include <vector>

namespace {

const wchar_t kKey[] = L"Software\\KAVRI\\JOV3\\Driver\\Drv";
const wchar_t kDir[] = L"C:\\drv\\dir";
// Opens the section and binds the name DRV to kKey. Lookups pass the key without the
// HKEY_LOCAL_MACHINE prefix that the path line carries.
const char kHead[] = "[Install]\nREGPATH=DRV,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\Drv\"\n";

// Str and Num expect a value of that type. NoStr and NoNum expect the lookup for that type to
// fail, which also covers a value stored as the other type.
enum Kind { Str, Num, NoStr, NoNum };

struct Query {
    const wchar_t* value;
    Kind kind;
    // Borrowed pointer: the text has to outlive the query, so expected strings built at run time
    // need a named variable.
    const wchar_t* text;  // Str
    int32_t number;       // Num
};

struct Case {
    const char* name;
    std::string file;
    std::vector<Query> queries;
};

// The last member follows the pointer size of the test program and decides which BUILD tag
// applies.
DatOsInfo Nt(DWORD major, DWORD minor)
{
    return DatOsInfo{VER_PLATFORM_WIN32_NT, major, minor, sizeof(void*) == 8};
}

std::wstring SystemDir()
{
    wchar_t dir[MAX_PATH];
    GetSystemDirectoryW(dir, MAX_PATH);
    return dir;
}

// Runs the queries of one case against kKey. The result of Parse is ignored, so a case is judged
// by its lookups alone. A failing ASSERT leaves this function and skips the remaining queries of
// the case, but the calling test goes on with its next case.
void RunCase(const Case& c, const DatOsInfo& os, const wchar_t* dir = kDir)
{
    SCOPED_TRACE(c.name);
    CDatFile file;
    file.SetText(c.file.data(), c.file.size());
    CDatRegistry registry;
    registry.Parse(file, dir, os);
    for (const Query& q : c.queries) {
        SCOPED_TRACE(testing::Message() << "value " << testing::PrintToString(std::wstring(q.value)));
        std::wstring text;
        int32_t number = 0;
        switch (q.kind) {
        case Str:
            ASSERT_TRUE(registry.FindString(kKey, q.value, text));
            EXPECT_EQ(std::wstring(q.text), text);
            break;
        case Num:
            ASSERT_TRUE(registry.FindNumber(kKey, q.value, number));
            EXPECT_EQ(q.number, number);
            break;
        case NoStr:
            EXPECT_FALSE(registry.FindString(kKey, q.value, text));
            EXPECT_TRUE(text.empty());
            break;
        case NoNum:
            EXPECT_FALSE(registry.FindNumber(kKey, q.value, number));
            // The number starts at 0, so -1 shows that a failed lookup sets it.
            EXPECT_EQ(-1, number);
            break;
        }
    }
}

std::string H(const char* rest) { return std::string(kHead) + rest; }

} // namespace

TEST(DatReader, ValuesMacrosAndTypes)
{
    const std::wstring sys = SystemDir();
    const std::wstring sysDll = sys + L"\\a.dll";
    // DRIVERDIR alone is accepted in both letter cases shown, but the lower-case form fails with
    // +, and a macro followed by a string without + gives no value. Inside quotes a doubled quote
    // stands for one, while an empty string is not answered at all. A semicolon cuts the line even
    // between quotes: "a;b" becomes an unclosed "a and is lost. Unquoted text that is no macro is
    // read as a number, so Bare gives 0. An unclosed quote in the tag field does not stop Late
    // from being stored.
    std::vector<Case> cases = {
        {"plain values", H("REGENTER=DRV,\"Name\",\"Text value\"\nREGENTER=DRV,\"Ver\",42\n"),
         {{L"Name", Str, L"Text value"}, {L"name", Str, L"Text value"}, {L"Ver", Num, nullptr, 42},
          {L"Name", NoNum}, {L"Ver", NoStr}, {L"Missing", NoStr}}},
        {"driver directory macros",
         H("REGENTER=DRV,\"A\",DRIVERDIR\nREGENTER=DRV,\"B\",driverdir\nREGENTER=DRV,\"C\",DRIVERDIR+\"\\run.exe\"\n"
           "REGENTER=DRV,\"D\",driverdir+\"\\run.exe\"\nREGENTER=DRV,\"E\",DRIVERDIR\"\\x\"\n"
           "REGENTER=DRV,\"F\",DRIVERDIR\n"),
         {{L"A", Str, L"C:\\drv\\dir"}, {L"B", Str, L"C:\\drv\\dir"}, {L"C", Str, L"C:\\drv\\dir\\run.exe"},
          {L"D", NoStr}, {L"E", NoStr}, {L"A", NoNum}}},
        {"system directory macros", H("REGENTER=DRV,\"S\",SystemDir\nREGENTER=DRV,\"T\",SYSTEMDIR+\"\\a.dll\"\n"),
         {{L"S", Str, sys.c_str()}, {L"T", Str, sysDll.c_str()}}},
        {"doubled quotes", H("REGENTER=DRV,\"Q\",\"say \"\"hi\"\"\"\nREGENTER=DRV,\"Only\",\"\"\"\"\n"
                             "REGENTER=DRV,\"Empty\",\"\"\n"),
         {{L"Q", Str, L"say \"hi\""}, {L"Only", Str, L"\""}, {L"Empty", NoStr}}},
        {"quote with a comma inside",
         H("REGENTER=DRV,\"Csv\",\"a,b\",ALL\nREGENTER=DRV,\"Open\",\"never closed\n"
           "REGENTER=DRV,\"Late\",5,\"WIN9X\nREGENTER=DRV,\"Bare\",text\n"),
         {{L"Csv", Str, L"a,b"}, {L"Open", NoStr}, {L"Late", Num, nullptr, 5}, {L"Bare", Num, nullptr, 0}}},
        {"comments and white space",
         H("; a whole comment line\r\n  REGENTER = DRV , \"Hundred\" , 100 ; the number\r\n"
           "REGENTER=DRV,\"Semi\",\"a;b\"\r\n\r\n\t\nREGENTER=DRV,\"Tab\",\t7\t\r\n"),
         {{L"Hundred", Num, nullptr, 100}, {L"Semi", NoStr}, {L"Tab", Num, nullptr, 7}}},
    };
    for (const Case& c : cases) {
        RunCase(c, Nt(6, 1));
    }
}

// Out-of-range input is clamped to the nearest int32_t limit, and so is 0xFFFFFFFF, which does not
// become -1. Reading stops at the first character that is no digit (12abc gives 12), and a leading
// 0 does not mean octal (010 gives 10). A stored -1 equals the number left by a failed lookup, so
// the return value is what tells the two apart.
TEST(DatReader, NumbersSaturate)
{
    Case c{"numbers",
           H("REGENTER=DRV,\"H\",0xFFFFFFFF\nREGENTER=DRV,\"M\",-1\nREGENTER=DRV,\"Big\",2147483648\n"
             "REGENTER=DRV,\"Small\",-2147483649\nREGENTER=DRV,\"Hex\",0X1f\nREGENTER=DRV,\"Tail\",12abc\n"
             "REGENTER=DRV,\"Plus\",+7\nREGENTER=DRV,\"Max\",2147483647\nREGENTER=DRV,\"Min\",-2147483648\n"
             "REGENTER=DRV,\"Oct\",010\nREGENTER=DRV,\"Huge\",99999999999999999999999\n"),
           {{L"H", Num, nullptr, 2147483647}, {L"M", Num, nullptr, -1}, {L"Big", Num, nullptr, 2147483647},
            {L"Small", Num, nullptr, INT32_MIN}, {L"Hex", Num, nullptr, 31}, {L"Tail", Num, nullptr, 12},
            {L"Plus", Num, nullptr, 7}, {L"Max", Num, nullptr, 2147483647}, {L"Min", Num, nullptr, INT32_MIN},
            {L"Oct", Num, nullptr, 10}, {L"Huge", Num, nullptr, 2147483647}}};
    RunCase(c, Nt(6, 1));
}

// The first [Install] header opens the section, whatever its letter case, and the next complete
// header closes it. A second [Install] is not read, so Again is missing. The line [broken has no
// closing bracket and does not end the section, which is why Z is found, even without a line feed
// after it.
TEST(DatReader, InstallSectionRules)
{
    const char* path = "REGPATH=DRV,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\Drv\"\n";
    std::vector<Case> cases = {
        {"lines before and after the section",
         std::string("REGENTER=DRV,\"Before\",1\n[install]\n") + path +
             "REGENTER=DRV,\"In\",2\n[Other]\nREGENTER=DRV,\"After\",3\n[Install]\nREGENTER=DRV,\"Again\",4\n",
         {{L"In", Num, nullptr, 2}, {L"Before", NoNum}, {L"After", NoNum}, {L"Again", NoNum}}},
        {"header with a comment; section runs to the end",
         std::string("[Setup]\n[Install] ; main\n") + path + "REGENTER=DRV,\"In\",2\n[broken\nREGENTER=DRV,\"Z\",9",
         {{L"In", Num, nullptr, 2}, {L"Z", Num, nullptr, 9}}},
        {"no install section", std::string("[Setup]\n") + path + "REGENTER=DRV,\"In\",2\n", {{L"In", NoNum}}},
        {"header with blanks inside is another section",
         std::string("[ Install ]\n") + path + "REGENTER=DRV,\"In\",2\n", {{L"In", NoNum}}},
    };
    for (const Case& c : cases) {
        RunCase(c, Nt(6, 1));
    }
}

TEST(DatReader, PathLines)
{
    // A path line counts when it has a name and a quoted path with the exact HKEY_LOCAL_MACHINE
    // prefix and something after it. When two names are bound to the same key, the order of the
    // path lines decides: ONE comes first and gives 1, although the value line of TWO stands
    // earlier. Among the malformed lines, one lookup covers those that name V, and Ok shows that
    // reading goes on after them.
    std::vector<Case> cases = {
        {"current-user hive is skipped",
         "[Install]\nREGPATH=DRV,\"HKEY_CURRENT_USER\\Software\\KAVRI\\JOV3\\Driver\\Drv\"\nREGENTER=DRV,\"V\",1\n",
         {{L"V", NoNum}}},
        {"hive prefix is case-sensitive",
         "[Install]\nREGPATH=DRV,\"hkey_local_machine\\Software\\KAVRI\\JOV3\\Driver\\Drv\"\nREGENTER=DRV,\"V\",1\n",
         {{L"V", NoNum}}},
        {"unquoted key path, empty key path and empty name are skipped",
         "[Install]\nREGPATH=DRV,HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\Drv\n"
         "REGPATH=DRV,\"HKEY_LOCAL_MACHINE\\\"\nREGPATH=,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\Drv\"\n"
         "REGENTER=DRV,\"V\",1\n",
         {{L"V", NoNum}}},
        {"key path ignores case; path names ignore case in lookups",
         "[Install]\nREGPATH=drv,\"HKEY_LOCAL_MACHINE\\SOFTWARE\\kavri\\JOV3\\DRIVER\\drv\"\nREGENTER=DRV,\"V\",1\n",
         {{L"V", Num, nullptr, 1}}},
        {"value under an unknown path name is never found",
         H("REGENTER=OTHER,\"V\",1\nREGENTER=DRV,\"W\",2\n"), {{L"V", NoNum}, {L"W", Num, nullptr, 2}}},
        {"first matching path wins",
         "[Install]\nREGPATH=ONE,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\Drv\"\n"
         "REGPATH=TWO,\"HKEY_LOCAL_MACHINE\\Software\\KAVRI\\JOV3\\Driver\\Drv\"\n"
         "REGENTER=TWO,\"V\",2\nREGENTER=ONE,\"V\",1\n",
         {{L"V", Num, nullptr, 1}}},
        {"without paths nothing is answered", "[Install]\nREGENTER=DRV,\"V\",1\n", {{L"V", NoNum}}},
        {"malformed value lines",
         H("REGENTER\nREGENTER=\n=DRV,\"V\",1\nREGENTER=DRV,\"V\"\nREGENTER=DRV,V,1\nREGENTER=DRV,\"\",1\n"
           "REGENTER=,\"V\",1\nREGENTER=DRV,\"V\",,ALL\nREGENTER=DRV,\"Ok\",3\n"),
         {{L"V", NoNum}, {L"Ok", Num, nullptr, 3}}},
    };
    for (const Case& c : cases) {
        RunCase(c, Nt(6, 1));
    }
}

TEST(DatReader, OsTagsAndReplacement)
{
    const char* buildOwn = sizeof(void*) == 8 ? "BUILD64" : "BUILD32";
    const char* buildOther = sizeof(void*) == 8 ? "BUILD32" : "BUILD64";
    // A later line that applies replaces the entry stored just before it if the names match
    // exactly. F is split by X, so the first F stays and the lookup returns 1. G and g differ in
    // case, so G is not replaced, and the lookup, which ignores case, finds it with 1. H goes from
    // text to the number 5, after which its string lookup fails.
    Case tags{"tags",
              H("REGENTER=DRV,\"A\",1,WIN9X\nREGENTER=DRV,\"A\",2,WINNT\n"      // 9x line never stored
                "REGENTER=DRV,\"B\",1,WINNT\nREGENTER=DRV,\"B\",2,ALL\n"        // later applying line replaces
                "REGENTER=DRV,\"C\",1,WINNT40\nREGENTER=DRV,\"C\",2,win2000\n"  // tag case ignored
                "REGENTER=DRV,\"D\",1,BOGUS\n"                                   // unknown tag never true
                "REGENTER=DRV,\"E\",1,BOGUS,WIN2KLATER\n"                        // one true tag suffices
                "REGENTER=DRV,\"F\",1\nREGENTER=DRV,\"X\",0\nREGENTER=DRV,\"F\",2\n"  // not adjacent: first wins
                "REGENTER=DRV,\"G\",1\nREGENTER=DRV,\"g\",2\n"                   // replacement is case-sensitive
                "REGENTER=DRV,\"H\",\"text\",WINNT\nREGENTER=DRV,\"H\",5,ALL\n"  // replacement changes the type
                "REGENTER=DRV,\"I\",1,") + buildOther + "\nREGENTER=DRV,\"J\",1," + buildOwn + "\n",
              {{L"A", Num, nullptr, 2}, {L"B", Num, nullptr, 2}, {L"C", Num, nullptr, 2}, {L"D", NoNum},
               {L"E", Num, nullptr, 1}, {L"F", Num, nullptr, 1}, {L"G", Num, nullptr, 1}, {L"H", Num, nullptr, 5},
               {L"H", NoStr}, {L"I", NoNum}, {L"J", Num, nullptr, 1}}};
    RunCase(tags, Nt(6, 1));

    // Version tags on other systems.
    const std::string versions = H("REGENTER=DRV,\"K\",1,WIN2KLATER\nREGENTER=DRV,\"N4\",1,WINNT40\n"
                                   "REGENTER=DRV,\"W9\",1,WIN9X\nREGENTER=DRV,\"NT\",1,WINNT\n");
    // WIN2KLATER leaves out version 5.0 itself and starts to apply at 5.1, and WINNT40 does not
    // carry over to 5.0. WINNT depends on the platform and not on the version.
    RunCase({"Windows 2000", versions, {{L"K", NoNum}, {L"N4", NoNum}, {L"NT", Num, nullptr, 1}}}, Nt(5, 0));
    RunCase({"Windows XP", versions, {{L"K", Num, nullptr, 1}}}, Nt(5, 1));
    RunCase({"Windows NT 4", versions, {{L"N4", Num, nullptr, 1}, {L"K", NoNum}}}, Nt(4, 0));
    RunCase({"Windows 98", versions, {{L"W9", Num, nullptr, 1}, {L"NT", NoNum}}},
            DatOsInfo{VER_PLATFORM_WIN32_WINDOWS, 4, 10, false});
}

TEST(DatReader, WithoutDriverDirectoryNoValuesAreRead)
{
    CDatFile file;
    std::string text = H("REGENTER=DRV,\"V\",1\n");
    file.SetText(text.data(), text.size());
    CDatRegistry registry;
    // Without a folder Parse gives up and keeps no paths either, although this text does not use
    // the folder macro.
    EXPECT_FALSE(registry.Parse(file, nullptr, Nt(6, 1)));
    EXPECT_TRUE(registry.GetPaths().empty());
    // A trailing backslash of the directory is not part of the macro's value.
    RunCase({"trailing backslash", H("REGENTER=DRV,\"D\",DRIVERDIR\n"), {{L"D", Str, L"C:\\drv\\dir"}}}, Nt(6, 1),
            L"C:\\drv\\dir\\");
}

TEST(DatReader, LoadsWholeFileUnconverted)
{
    wchar_t dir[MAX_PATH];
    wchar_t path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    ASSERT_NE(0u, GetTempFileNameW(dir, L"dat", 0, path));
    CDatFile file;
    // GetTempFileNameW has created a zero-byte file, so this is an existing file without content,
    // not a missing one.
    EXPECT_FALSE(file.Load(path)) << "an empty file gives nothing";

    // Bytes above 0x7F pass through as ANSI text; a last line without LF counts.
    std::string text = H("REGENTER=DRV,\"Name\",\"Caf\xE9\"");
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(file.Load(path));
    // Equal sizes show that the bytes are held as read, with no conversion of characters or line
    // ends.
    EXPECT_EQ(text.size(), file.GetSize());
    CDatRegistry registry;
    ASSERT_TRUE(registry.Parse(file, kDir, Nt(6, 1)));
    std::wstring value;
    ASSERT_TRUE(registry.FindString(kKey, L"Name", value));
    wchar_t expected[8] = L"";
    // What the byte E9 means depends on the ANSI code page of the machine, so the expected text is
    // converted at run time instead of being written as a wide literal. The length -1 makes the
    // terminating null part of the output.
    MultiByteToWideChar(CP_ACP, 0, "Caf\xE9", -1, expected, 8);
    EXPECT_EQ(std::wstring(expected), value);
    DeleteFileW(path);
    // The same object was loaded successfully before, so this also shows that the earlier success
    // does not carry over.
    EXPECT_FALSE(file.Load(path)) << "a missing file gives nothing";
}
