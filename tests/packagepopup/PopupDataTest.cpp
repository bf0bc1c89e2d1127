// The pop-up's readers of outside data: the ink table, the package
// picture's header, the ordering address and the shop site number. Table
// and picture bytes sit right before an inaccessible page, so a read past
// their end faults.
#include "GetSiteNumber.h"
#include "GuardPage.h"
#include "PackagePicture.h"
#include "PackageUrl.h"
#include "PopupInkTable.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lets a case write its table as a braced list; an empty list gives an empty vector, which the
// "empty" case needs.
std::vector<uint16_t> Words(std::initializer_list<uint16_t> words) { return words; }

} // namespace

// A row is three 16-bit words, index first and bitmap number second, and a row starting with
// 0xFFFF ends the table. In the first case index 11 is row 1 with bitmap 31221; index 10 has no
// row there, so row 0 with 31200 comes back as kPopupInkRowFirst. A table without a whole end row
// is refused even when the wanted index stands in it.
TEST(PopupInkTable, RowOfTheIndexElseRowZeroElseNothing)
{
    const struct {
        const char* what;
        std::vector<uint16_t> table;
        DWORD trim;      // bytes cut off the end
        int index;
        int result;
        int rowNumber;
        uint16_t bitmap;
    } cases[] = {
        {"found", Words({0, 31200, 1, 11, 31221, 2, 0xFFFF, 0, 0}), 0, 11, kPopupInkRowFound, 1, 31221},
        {"first of two", Words({3, 5, 1, 3, 6, 2, 0xFFFF, 0, 0}), 0, 3, kPopupInkRowFound, 0, 5},
        {"missing row gives row 0", Words({0, 31200, 1, 11, 31221, 2, 0xFFFF, 0, 0}), 0, 10, kPopupInkRowFirst, 0, 31200},
        {"rows after the end row", Words({0, 31200, 1, 0xFFFF, 0, 0, 10, 31210, 3}), 0, 10, kPopupInkRowFirst, 0, 31200},
        {"only the end row", Words({0xFFFF, 0, 0}), 0, 0, kPopupInkTableBad, 0, 0},
        {"no end row", Words({0, 31200, 1, 11, 31221, 2}), 0, 11, kPopupInkTableBad, 0, 0},
        {"end row cut short", Words({0, 31200, 1, 0xFFFF, 0, 0}), 2, 0, kPopupInkTableBad, 0, 0},
        {"empty", Words({}), 0, 0, kPopupInkTableBad, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The size is in bytes: for "end row cut short" six words make 12, less 2 is 10, so the
        // last row keeps two of its three words and must not count as an end.
        const DWORD size = static_cast<DWORD>(c.table.size() * 2) - c.trim;
        CGuardPage bytes(c.table.data(), size);
        PopupInkRow row = {};
        // No row has number -1, so a call that reports success without setting the number fails
        // the comparison.
        int number = -1;
        EXPECT_EQ(c.result, SelectPopupInkRow(bytes.Data(), size, c.index, &row, &number));
        // For a refused table only the result is compared; what the row and number then hold is
        // left open.
        if (c.result != kPopupInkTableBad) {
            EXPECT_EQ(c.rowNumber, number);
            EXPECT_EQ(c.bitmap, row.wBmpId);
        }
    }
}

TEST(PopupInkTable, ColourLetters)
{
    // The bitmap is listed beside the index because no single offset links them: 10 goes with
    // 31210 but 11 with 31221. Letters that are not known, among them the lower-case "c" and the
    // empty text, give the same index and bitmap as "BK", so only the flag tells them apart.
    const struct {
        const wchar_t* letters;
        int index;
        WORD bitmap;
        bool known;
    } cases[] = {{L"BK", 0, 31200, true},   {L"RD", 10, 31210, true}, {L"BL", 11, 31221, true},
                 {L"OR", 11, 31221, true},  {L"CL", 99, 31199, true}, {L"CLR", 12, 31222, true},
                 {L"LGY", 13, 31223, true}, {L"c", 0, 31200, false},  {L"", 0, 31200, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        // Starts as the opposite of the expected value, so a call that never writes the flag is
        // caught.
        bool known = !c.known;
        EXPECT_EQ(c.index, PopupInkColourIndex(c.letters, &known));
        EXPECT_EQ(c.known, known);
        // The flag is optional here: a null pointer must be accepted and the bitmap still found.
        EXPECT_EQ(c.bitmap, PopupInkBitmapId(c.letters, nullptr));
    }
}

namespace {

// A picture: information header (of headerSize bytes), `entries` colour
// entries and `pixelBytes` bytes of pixels.
std::vector<BYTE> Picture(DWORD headerSize, LONG width, LONG height, WORD bits, DWORD compression, DWORD clrUsed,
                          DWORD entries, DWORD pixelBytes)
{
    // The buffer follows the entries and pixelBytes arguments, not the header fields, so a case
    // can claim more than is there. The whole 40-byte BITMAPINFOHEADER is copied in whatever
    // headerSize says, so the three parts must add up to at least 40; the size 20 case has 20 + 40
    // = 60.
    std::vector<BYTE> data(headerSize + entries * 4 + pixelBytes, 0x11);
    BITMAPINFOHEADER header = {};
    header.biSize = headerSize;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = compression;
    header.biClrUsed = clrUsed;
    memcpy(data.data(), &header, sizeof header);
    return data;
}

} // namespace

TEST(PackagePicture, ColourTableIsClampedAndEverythingLiesInTheResource)
{
    // Pixel rows are padded to four bytes: 4 pixels of 24 bits take 12 bytes, two rows 24, so 23
    // bytes are refused. A claim of 2^30 colours in an 8-bit picture is clamped to 256: 40 + 1024
    // + 8 bytes fit when 256 entries are there, while with 4 entries the data ends after 64 bytes
    // and the picture is refused.
    const struct {
        const char* what;
        std::vector<BYTE> data;
        bool usable;
        DWORD colours;
    } cases[] = {
        {"24-bit", Picture(40, 4, 2, 24, BI_RGB, 0, 0, 24), true, 0},
        {"24-bit with a colour table", Picture(40, 4, 2, 24, BI_RGB, 2, 2, 24), true, 2},
        {"8-bit, full table", Picture(40, 4, 2, 8, BI_RGB, 0, 256, 8), true, 256},
        {"8-bit, 16 colours", Picture(40, 4, 2, 8, BI_RGB, 16, 16, 8), true, 16},
        {"8-bit claiming 2^30 colours, 256 there", Picture(40, 4, 2, 8, BI_RGB, 1u << 30, 256, 8), true, 256},
        {"8-bit claiming 2^30 colours, 4 there", Picture(40, 4, 2, 8, BI_RGB, 1u << 30, 4, 8), false, 0},
        {"4-bit", Picture(40, 8, 2, 4, BI_RGB, 0, 16, 8), true, 16},
        {"1-bit", Picture(40, 32, 2, 1, BI_RGB, 0, 2, 8), true, 2},
        {"16-bit ignores the colour count", Picture(40, 2, 2, 16, BI_RGB, 300, 0, 8), true, 0},
        {"32-bit ignores the colour count", Picture(40, 2, 2, 32, BI_RGB, 1u << 30, 0, 16), true, 0},
        {"32-bit bit fields", Picture(40, 2, 2, 32, BI_BITFIELDS, 0, 3, 16), true, 3},
        {"top-down", Picture(40, 4, -2, 24, BI_RGB, 0, 0, 24), true, 0},
        {"pixels cut short", Picture(40, 4, 2, 24, BI_RGB, 0, 0, 23), false, 0},
        {"huge size", Picture(40, 0x7FFFFFFF, 0x7FFFFFFF, 32, BI_RGB, 0, 0, 16), false, 0},
        {"zero width", Picture(40, 0, 2, 24, BI_RGB, 0, 0, 24), false, 0},
        {"run-length coded", Picture(40, 4, 2, 8, BI_RLE8, 0, 256, 8), false, 0},
        {"bit count 7", Picture(40, 4, 2, 7, BI_RGB, 0, 0, 64), false, 0},
        {"header longer than the data", Picture(40, 4, 2, 24, BI_RGB, 0, 0, 0), false, 0},
        {"header size 20", Picture(20, 4, 2, 24, BI_RGB, 0, 0, 40), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so the two that need changing after Picture() built them are
        // changed in a copy.
        std::vector<BYTE> data = c.data;
        // Picture() has to write a full header, so the cut to 30 bytes comes afterwards; the size
        // field still says 40.
        if (std::string(c.what) == "header longer than the data")
            data.resize(30);
        if (std::string(c.what) == "header size 20") {
            DWORD twenty = 20;
            memcpy(data.data(), &twenty, 4);
        }
        CGuardPage bytes(data.data(), data.size());
        PackagePicture picture;
        // A wrong answer ends the whole test, as the fields read below mean something only after a
        // successful read.
        ASSERT_EQ(c.usable, ReadPackagePicture(bytes.Data(), static_cast<DWORD>(data.size()), &picture));
        if (!c.usable)
            continue;
        EXPECT_EQ(c.colours, picture.colourCount);
        // The header handed to the drawing calls says what was checked.
        const std::vector<BYTE> header = MakePictureHeader(picture);
        // Copied out instead of cast, so the header is read from a properly aligned object.
        BITMAPINFOHEADER made;
        memcpy(&made, header.data(), sizeof made);
        EXPECT_EQ(sizeof(BITMAPINFOHEADER), made.biSize);
        // For the bit-field case this is 40 + 3 * 4 = 52 bytes.
        EXPECT_EQ(sizeof made + c.colours * 4, header.size());
        // With BI_BITFIELDS the three entries are colour masks rather than palette colours, so
        // biClrUsed is not compared for them.
        if (made.biCompression == BI_RGB) {
            EXPECT_EQ(c.colours, made.biClrUsed);
        }
    }
}

TEST(PackagePicture, CoreHeaderHasThreeByteEntries)
{
    // The old 12-byte header is followed by 16 entries of 3 bytes and one row of 8 pixels at 4
    // bits, which is 4 bytes: 64 in all, with nothing to spare.
    std::vector<BYTE> data(12 + 16 * 3 + 4, 0);
    BITMAPCOREHEADER core = {12, 8, 1, 1, 4};
    memcpy(data.data(), &core, sizeof core);
    // Entries are stored blue, green, red, so the red of entry 5 is byte 12 + 15 + 2 = 29. Taking
    // the entries as 4 bytes wide would look for it elsewhere.
    data[12 + 5 * 3 + 2] = 0xC0; // red of entry 5
    CGuardPage bytes(data.data(), data.size());
    PackagePicture picture;
    ASSERT_TRUE(ReadPackagePicture(bytes.Data(), static_cast<DWORD>(data.size()), &picture));
    EXPECT_EQ(16u, picture.colourCount);
    const std::vector<BYTE> header = MakePictureHeader(picture);
    // MakePictureHeader returns the long header form with 4-byte entries, so the value must have
    // moved to the matching place in the wider table.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(0xC0, table[5].rgbRed);
    // One byte less cuts the only pixel row short, which must be refused.
    EXPECT_FALSE(ReadPackagePicture(bytes.Data(), static_cast<DWORD>(data.size() - 1), &picture));
}

// The template needs exactly three %s and must itself begin with a web scheme, in upper or lower
// case; a scheme that arrives through the model text does not count. The inserted texts are
// percent-encoded as UTF-8, so \x00e9 becomes %C3%A9 while -._~ stay as they are, and %% in the
// template gives one plain percent sign.
TEST(PackageUrl, OnlyThreeTextSlotsAndOnlyWebAddresses)
{
    const struct {
        const wchar_t* templ;
        const wchar_t* model;
        const wchar_t* ink;
        const wchar_t* site;
        const wchar_t* url; // null: refused
    } cases[] = {
        {L"https://s.example/?m=%s&i=%s&n=%s", L"JOVSIM100", L"J10 Black", L"4711",
         L"https://s.example/?m=JOVSIM100&i=J10%20Black&n=4711"},
        {L"HTTP://s.example/%s/%s/%s", L"a/b", L"c?d", L"e#f", L"HTTP://s.example/a%2Fb/c%3Fd/e%23f"},
        {L"https://s.example/%s%s%s", L"\x00e9", L"-._~", L"%", L"https://s.example/%C3%A9-._~%25"},
        {L"https://s.example/%s%s%s%%", L"a", L"b", L"c", L"https://s.example/abc%"},
        {L"https://s.example/%s%s", L"a", L"b", L"c", nullptr},
        {L"https://s.example/%s%s%s%s", L"a", L"b", L"c", nullptr},
        {L"https://s.example/%s%d%s", L"a", L"b", L"c", nullptr},
        {L"https://s.example/%s%s%n", L"a", L"b", L"c", nullptr},
        {L"https://s.example/%S%s%s", L"a", L"b", L"c", nullptr},
        {L"file://c:/%s%s%s", L"a", L"b", L"c", nullptr},
        {L"%s%s%s", L"https://evil.example/", L"", L"", nullptr},
        {L"notepad.exe %s%s%s", L"a", L"b", L"c", nullptr},
        {nullptr, L"a", L"b", L"c", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templ ? c.templ : L"(null)");
        // Filled beforehand to show that a refusal also empties the result instead of leaving the
        // old address in it.
        CWideString url = L"left over";
        const bool made = MakePackageUrl(c.templ, c.model, c.ink, c.site, url);
        EXPECT_EQ(c.url != nullptr, made);
        EXPECT_EQ(std::wstring(c.url ? c.url : L""), std::wstring(url.GetText()));
    }
}

namespace {

// Writes a one-value profile into the temp folder and returns its full path; the caller deletes
// the file.
std::wstring TempProfile(const wchar_t* text)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"jovtest_popup_profile.ini";
    WritePrivateProfileStringW(L"JOVSIM100", L"NuviraJpSiteNum", text, path.c_str());
    // A call with null section, key and text flushes the cached profile, so the reader under test
    // finds the value on disk.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
    return path;
}

// Gives the path of the site number file and makes its folder first, because writing a profile
// value creates a missing file but not a missing folder. An already existing folder makes the call
// fail harmlessly.
std::wstring SiteFile()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, TRUE);
    CreateDirectoryW((std::wstring(folder) + L"\\KAVRI").c_str(), nullptr);
    return std::wstring(folder) + L"\\KAVRI\\NUVIRAJP.DAT";
}

const wchar_t kSiteKey[] = L"software\\KAVRI\\NUVIRA_JP";

} // namespace

// File first, then the registry key (taken when it opens, even empty),
// then the profile's model section when both arguments are given.
TEST(SiteNumber, FileThenRegistryThenProfile)
{
    const std::wstring profile = TempProfile(L"P-3");
    const std::wstring file = SiteFile();
    // In the expected results an empty text counts as no number: an empty file value leads on to
    // R-2, an empty registry value to P-3. The model OTHER has no section in the profile and so
    // ends with an empty text, as does a null model.
    const struct {
        const wchar_t* file;
        const wchar_t* registry; // null: no key
        const wchar_t* model;
        const wchar_t* expected;
    } cases[] = {
        {L"F-1", L"R-2", L"JOVSIM100", L"F-1"}, {nullptr, L"R-2", L"JOVSIM100", L"R-2"},
        {L"", L"R-2", L"JOVSIM100", L"R-2"},    {nullptr, L"", L"JOVSIM100", L"P-3"},
        {nullptr, nullptr, L"JOVSIM100", L"P-3"}, {nullptr, nullptr, L"OTHER", L""},
        {nullptr, nullptr, nullptr, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.file ? "file " : "no file ") << (c.registry ? "key" : "no key"));
        // File and key are removed before a case sets its own, otherwise a number from the case
        // before would win over the later sources.
        DeleteFileW(file.c_str());
        if (c.file)
            WritePrivateProfileStringW(L"ShopInfo", L"SiteNo", c.file, file.c_str());
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSiteKey);
        // RegSetKeyValueW creates the key when it is missing, and the size includes the closing
        // null. Writing under HKEY_LOCAL_MACHINE needs an account with that right, or the registry
        // cases cannot pass.
        if (c.registry)
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, kSiteKey, L"SiteNo", REG_SZ, c.registry,
                            static_cast<DWORD>((wcslen(c.registry) + 1) * sizeof(wchar_t)));
        EXPECT_EQ(std::wstring(c.expected), std::wstring(GetSiteNumber(c.model, profile.c_str()).GetText()));
    }
    // These places are shared by the whole machine, so nothing of the last case may stay for other
    // tests that expect no site number.
    DeleteFileW(file.c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSiteKey);
    DeleteFileW(profile.c_str());
}
