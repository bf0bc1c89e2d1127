// The per-driver ordering helpers against the simulated installation: the
// ordering key and set-up values, the ordering-program test, the wait for
// the key, name reduction, the entry look-up and the ordering page.
#include "InkOrderEnv.h"

#include "DriverEnvironment.h"
#include "OrderKeyHelpers.h"
#include "QDRGIORegistry.h"
#include "RegTestHelpers.h"
#include "DrvRegDll.h"
#include "WideString.h"
#include "TestFile.h"

#include <string>
#include <vector>

namespace {

class OrderHelpersTest : public InkOrderEnv {};

TEST_F(OrderHelpersTest, OrderingKeyValuesByDriverOrPrinter)
{
    const std::wstring longDriver(250, L'D');
    struct Case {
        // Both readers have the same signature, so one table covers them. The value name is an
        // argument: the intro reader also returns INK_SmartURL when asked for it.
        int (*reader)(const wchar_t*, const wchar_t*, int, CWideString&);
        const wchar_t* value;
        const wchar_t* target;
        // With 2 the target is a driver name, with 1 a printer name whose driver is looked up
        // first. A name passed with the wrong kind finds nothing. Letter case in a driver name
        // does not matter, as registry key names ignore it.
        int kind;
        int result;
        const wchar_t* text;
    } cases[] = {
        {&GetNewInkOrderURL, L"INK_OrderURL", JovSim::kDriverName, 2, 1, JovSim::kInkOrderUrl},
        {&GetNewInkOrderURL, L"INK_OrderURL", L"kavri jov sim driver", 2, 1, JovSim::kInkOrderUrl},
        {&GetNewInkOrderURL, L"INK_OrderURL", JovSim::kPrinterNameTwo, 1, 1, JovSim::kInkOrderUrl},
        {&GetSmrtNuviraIntroURL, L"INK_IntroURL", JovSim::kDriverName, 2, 1, JovSim::kInkIntroUrl},
        {&GetSmrtNuviraIntroURL, L"INK_SmartURL", JovSim::kPrinterName, 1, 1, JovSim::kInkSmartUrl},
        {&GetNewInkOrderURL, L"NoSuchValue", JovSim::kDriverName, 2, 0, L""},
        {&GetNewInkOrderURL, L"INK_OrderURL", JovSim::kDriverName2, 2, 1, JovSim::kInkOrderUrl2}, // its own key
        {&GetNewInkOrderURL, L"INK_OrderURL", JovSim::kPrinterNameOther, 1, 1, JovSim::kInkOrderUrl2},
        {&GetNewInkOrderURL, L"INK_OrderURL", L"KAVRI JOV Sim No Such Driver", 2, 0, L""}, // no ordering key
        {&GetNewInkOrderURL, L"INK_OrderURL", L"No Such Printer", 1, 0, L""},     // no driver
        {&GetNewInkOrderURL, L"INK_OrderURL", JovSim::kDriverName, 1, 0, L""},     // a driver is no printer
        {&GetNewInkOrderURL, L"INK_OrderURL", longDriver.c_str(), 2, 0, L""},      // path over 259
        {&GetNewInkOrderURL, L"INK_OrderURL", L"", 2, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " kind " << c.kind);
        // Starts with old text, because a failed read has to empty the output and not just return
        // 0.
        CWideString out = L"stale";
        EXPECT_EQ(c.result, c.reader(c.value, c.target, c.kind, out));
        EXPECT_STREQ(c.text, out.GetText());
    }
}

TEST_F(OrderHelpersTest, SetUpValuesOfThePrintersDriver)
{
    CWideString out;
    EXPECT_EQ(1, GetInkTankType(L"InkTankType", JovSim::kPrinterName, 1, out));
    EXPECT_STREQ(L"1", out.GetText());
    // The output still holds "1" from the successful read, so the empty text checked next shows
    // that a failure clears it.
    EXPECT_EQ(0, GetInkTankType(L"NoSuchValue", JovSim::kPrinterName, 1, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(0, GetInkTankType(L"InkTankType", L"No Such Printer", 1, out));

    const std::wstring tray = std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kTrayExe;
    EXPECT_EQ(1, GetIconPath(JovSim::kDriverName, out, JovSim::kPrinterName));
    EXPECT_STREQ(tray.c_str(), out.GetText());
    // The printer is a known one here, yet an unknown driver name is enough to fail: the printer
    // does not stand in for it.
    EXPECT_EQ(0, GetIconPath(L"No Such Driver", out, JovSim::kPrinterName));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(OrderProgramPath, ComparedWholeIgnoringOnlyLatinLetterCase)
{
    // Upper and lower case letters differ by 0x20, but so do É and é, and also the brackets [ and
    // {. A comparison that simply ignored that bit would call those pairs equal. In the bracket
    // row x and X do fold, so the brackets alone make the difference.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"C:\\Program Files\\KAVRI\\order.exe", L"c:\\program files\\kavri\\ORDER.EXE", true},
        {L"C:\\KAVRI\\order.exe", L"C:\\KAVRI\\order.ex", false},
        {L"C:\\KAVRI\\order.exe", L"D:\\KAVRI\\order.exe", false},
        {L"order.exe", L"C:\\KAVRI\\order.exe", false},                 // the folder counts
        {L"C:\\Pr\u00c9\\order.exe", L"C:\\Pr\u00e9\\order.exe", false}, // only A-Z fold
        {L"C:\\[x]\\a.exe", L"C:\\{X}\\a.exe", false},                   // neighbours of the letters
        {L"", L"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.same, IsSameProgramPath(c.a, c.b));
        // The answer must not depend on which path comes first.
        EXPECT_EQ(c.same, IsSameProgramPath(c.b, c.a));
    }
    // A null path equals nothing, not even the empty path, although two empty paths are equal.
    EXPECT_FALSE(IsSameProgramPath(nullptr, L""));
}

// Runs the probe at a path and gives its exit code.
DWORD RunProbe(const std::wstring& program, const wchar_t* printer)
{
    // The quotes keep a printer name with blanks together as one argument.
    return RegTest::RunAndWait(program, L"\"" + std::wstring(printer) + L"\"");
}

TEST_F(OrderHelpersTest, OnlyTheDriversOrderingProgramIsTheTarget)
{
    // The printer is valid, so the 0 comes from the path of the running program, which is not the
    // driver's ordering program.
    EXPECT_EQ(0, IsMyTargetPrinter(JovSim::kPrinterName, 1)); // this test program
    EXPECT_EQ(0, IsMyTargetPrinter(L"No Such Printer", 1));

    // The answer depends on where the asking program itself lies, so it takes a separate program
    // that can be run from different places.
    const std::wstring probe = CSimFixture::BinFile(L"test_inkorder_probe.exe");
    // The second driver's DepExe names the folder in other letter case.
    const std::wstring asDepExe = std::wstring(JovSim::kInstallFolder2) + L"\\JovOrder2.exe";
    const CFileAside installed(JovSim::kOrderProgram2);
    // The copy takes the place of the driver's ordering program under a path spelt in other letter
    // case; the 11 below shows that the match survives this.
    ASSERT_TRUE(CopyFileW(probe.c_str(), asDepExe.c_str(), FALSE));
    // The probe adds 10 to the answer: 11 means it is the target and 10 that it is not. A missing
    // argument would give 2, so it cannot be mistaken for either.
    EXPECT_EQ(11u, RunProbe(asDepExe, JovSim::kPrinterNameOther));
    EXPECT_EQ(10u, RunProbe(asDepExe, JovSim::kPrinterName)); // another driver's program
    // Same program and same printer as in the successful run, but started from its own folder: the
    // location alone turns the answer to no.
    EXPECT_EQ(10u, RunProbe(probe, JovSim::kPrinterNameOther));
}

TEST(FriendlyName, CutAtTheFirstCommaAndOneTrailingBlank)
{
    // The name ends at the first comma, and then a single trailing blank or control character is
    // dropped. "JOV Sim Printer  ,x" therefore keeps one of its two blanks, and both a tab and the
    // character 1 count as blank.
    struct Case {
        const wchar_t* name;
        const wchar_t* reduced;
    } cases[] = {
        {L"JOV Sim Printer", L"JOV Sim Printer"},
        {L"JOV Sim Printer,USB001", L"JOV Sim Printer"},
        {L"JOV Sim Printer ,USB001,x", L"JOV Sim Printer"},
        {L"JOV Sim Printer  ,x", L"JOV Sim Printer "}, // one character only
        {L"JOV Sim Printer\t", L"JOV Sim Printer"},
        {L"JOV\x01", L"JOV"},
        {L",x", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t out[64];
        // Filled with a visible character so that a missing terminator shows as # signs in the
        // result, also for the names that reduce to nothing.
        wmemset(out, L'#', 64);
        EXPECT_EQ(1, SplitPrinterFriendlyName(c.name, out));
        EXPECT_STREQ(c.reduced, out);
    }
}

TEST_F(OrderHelpersTest, EntryFoundByItsExactName)
{
    const std::wstring base = TestRoot() + L"\\QDLTarget";
    // Makes one entry below the base key. Without a name it writes some other value, so that the
    // subkey exists but has no Name to compare.
    auto entry = [&](const wchar_t* subKey, const wchar_t* name) {
        std::wstring path = base + L"\\" + subKey;
        if (name)
            RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), L"Name", REG_SZ, name,
                            static_cast<DWORD>((wcslen(name) + 1) * 2));
        else
            RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), L"Setting", REG_SZ, L"", 2);
    };
    // The first entry differs only in letter case, the second has no name, and the last two have
    // the same name. A search for "JOV Sim Printer" thus has to pass over two entries and stop at
    // the first of two equal ones.
    entry(L"P0000000000000000", L"jov sim printer");
    entry(L"P0000000000000001", nullptr);
    entry(L"P0000000000000002", L"JOV Sim Printer");
    entry(L"P0000000000000003", L"JOV Sim Printer");

    wchar_t out[32] = L"stale";
    EXPECT_EQ(1, FindEntrySubKeyByName(base.c_str(), L"JOV Sim Printer", out, 32));
    EXPECT_STREQ(L"P0000000000000002", out);
    EXPECT_EQ(1, FindEntrySubKeyByName(base.c_str(), L"jov sim printer", out, 32));
    EXPECT_STREQ(L"P0000000000000000", out);
    // No entry is spelt in capitals, and near matches do not count.
    EXPECT_EQ(0, FindEntrySubKeyByName(base.c_str(), L"JOV SIM PRINTER", out, 32));
    // The subkey name has 17 characters, so with its terminator it needs 18. A buffer of 17 is
    // refused and not filled with a shortened name, which would point to no entry.
    EXPECT_EQ(0, FindEntrySubKeyByName(base.c_str(), L"JOV Sim Printer", out, 17)); // no room
    EXPECT_EQ(1, FindEntrySubKeyByName(base.c_str(), L"JOV Sim Printer", out, 18));
    EXPECT_EQ(0, FindEntrySubKeyByName((base + L"\\none").c_str(), L"JOV Sim Printer", out, 32));
}

TEST_F(OrderHelpersTest, WaitsForAMissingOrderingKeyThroughTheRedirection)
{
    DWORD start = GetTickCount();
    CheckInkOrderReg(JovSim::kDriverName);
    // The limit lies below one second, the length of a single wait, so even one unnecessary wait
    // would fail the test.
    EXPECT_LT(GetTickCount() - start, 900u) << "an existing key is found at once";

    // From here the registry calls are routed through the driver's DLL, whose call counter shows
    // how often the key was tried.
    ASSERT_EQ(1, QDRGIORegistry::Initialize(QDRGIORegistry::ByDriver, JovSim::kDriverName));
    typedef LONG (*CountFn)(int);
    auto count = reinterpret_cast<CountFn>(
        reinterpret_cast<void*>(GetProcAddress(CDrvRegDll::Instance().GetModule(), "DrvRegIoGetCallCount")));
    ASSERT_NE(nullptr, count);
    // Taken after the routing is set up, so that opens made during the set-up do not count towards
    // the four expected below.
    const LONG opens = count(4);
    start = GetTickCount();
    CheckInkOrderReg(L"No Such Driver");
    DWORD waited = GetTickCount() - start;
    // Three waits of one second make about 3000 ms; the lower limit leaves room for the coarse
    // steps of the tick count. Unsigned subtraction keeps the difference right even when the
    // counter wraps.
    EXPECT_GE(waited, 2900u);
    EXPECT_LT(waited, 6000u);
    EXPECT_EQ(opens + 4, count(4)) << "one routed open, then three more after each second";
    // Ends the routing, which would otherwise stay on for the tests that follow in this process.
    QDRGIORegistry::Terminate();
}

// The ordering page: what the user was asked and which address was opened.
struct PageRecorder {
    static int answer;
    static int asked;
    static std::wstring text, caption;
    static UINT style;
    static std::vector<std::wstring> opened;
    static int Ask(HWND, const wchar_t* t, const wchar_t* c, UINT s)
    {
        ++asked;
        text = t;
        caption = c;
        style = s;
        return answer;
    }
    static void Open(const wchar_t* url) { opened.push_back(url); }
    static void Reset(int withAnswer)
    {
        answer = withAnswer;
        asked = 0;
        text.clear();
        caption.clear();
        style = 0;
        opened.clear();
        OrderUrlServices services = {&Ask, &Open};
        SetOrderUrlServices(&services);
    }
};
int PageRecorder::answer = IDOK;
int PageRecorder::asked = 0;
std::wstring PageRecorder::text, PageRecorder::caption;
UINT PageRecorder::style = 0;
std::vector<std::wstring> PageRecorder::opened;

class BuyNowTest : public InkOrderEnv {
protected:
    void SetUp() override
    {
        InkOrderEnv::SetUp();
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_profile = std::wstring(temp) + L"jovtest_buynow_" + std::to_wstring(GetCurrentProcessId()) + L".ini";
        // The module for the texts is a setting of the whole process, so it is saved here and put
        // back in TearDown.
        m_previousModule = GetStringResourceModule();
    }
    void TearDown() override
    {
        // Put back before the library is freed, so that the text look-up is never left with a
        // module that is no longer loaded.
        SetStringResourceModule(m_previousModule);
        if (m_jovres)
            FreeLibrary(m_jovres);
        DeleteFileW(m_profile.c_str());
        InkOrderEnv::TearDown();
    }
    void UseProfile(const wchar_t* buyInkMsgDlg)
    {
        // A null value makes WritePrivateProfileStringW delete the line, which is how a row
        // without the setting is made. The profile is written before the printer is set to use it.
        WritePrivateProfileStringW(JovSim::kModelId, L"BuyInkMsgDlg", buyInkMsgDlg, m_profile.c_str());
        UsePrinter(JovSim::kPrinterName, JovSim::kDriverName, JovSim::kModelId, m_profile.c_str());
    }
    std::wstring m_profile;
    HINSTANCE m_previousModule = nullptr;
    HMODULE m_jovres = nullptr;
};

TEST_F(BuyNowTest, AsksThenOpensThePrefixedPage)
{
    SetStringResourceModule(GetModuleHandleW(nullptr)); // texts with a prefix
    const std::wstring page = std::wstring(L"https://redirect.example.invalid/go?to=") + JovSim::kInkOrderUrl;
    // A missing setting and "1" both ask, and only IDOK then opens the page. Any other setting
    // opens it without asking: those rows have IDCANCEL as the answer, so a question that was
    // asked after all would show in both results.
    struct Case {
        const wchar_t* buyInkMsgDlg; // null: no value in the profile
        int answer;
        int asked;
        bool opened;
    } cases[] = {
        {nullptr, IDOK, 1, true}, {L"1", IDOK, 1, true},  {L"1", IDCANCEL, 1, false},
        {L"1", IDNO, 1, false},   {L"0", IDCANCEL, 0, true}, {L"2", IDCANCEL, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.buyInkMsgDlg ? "BuyInkMsgDlg " : "no value ") << c.answer);
        UseProfile(c.buyInkMsgDlg);
        PageRecorder::Reset(c.answer);
        OpenBuyNowURL(nullptr, nullptr);
        EXPECT_EQ(c.asked, PageRecorder::asked);
        if (c.asked) {
            EXPECT_EQ(L"Open the ordering page?", PageRecorder::text);
            EXPECT_EQ(L"Ordering Test Caption", PageRecorder::caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL), PageRecorder::style);
        }
        // Stops the test on a wrong count, since the next check reads the first element.
        ASSERT_EQ(c.opened ? 1u : 0u, PageRecorder::opened.size());
        if (c.opened) {
            EXPECT_EQ(page, PageRecorder::opened[0]);
        }
    }
    // A suffix goes after the address.
    UseProfile(L"0");
    PageRecorder::Reset(IDOK);
    OpenBuyNowURL(nullptr, L"&from=status");
    ASSERT_EQ(1u, PageRecorder::opened.size());
    EXPECT_EQ(page + L"&from=status", PageRecorder::opened[0]);
}

TEST_F(BuyNowTest, ModelTextsAndOnlyWebAddressesAreOpened)
{
    m_jovres = LoadLibraryW((std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kResDll).c_str());
    ASSERT_NE(nullptr, m_jovres);
    SetStringResourceModule(m_jovres); // no prefix there
    UseProfile(L"1");
    PageRecorder::Reset(IDOK);
    // An empty suffix behaves like none: the address opened below is exactly the one stored for
    // the driver.
    OpenBuyNowURL(nullptr, L"");
    EXPECT_EQ(L"JOV Sim Ink Ordering", PageRecorder::caption);
    ASSERT_EQ(1u, PageRecorder::opened.size());
    EXPECT_EQ(JovSim::kInkOrderUrl, PageRecorder::opened[0]);

    // Without a caption text the built-in one (the bitmap module has no
    // texts); without an address nothing is handed to the shell; nor is a
    // program path.
    HMODULE pictures = LoadLibraryW((std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kBmpDll).c_str());
    ASSERT_NE(nullptr, pictures);
    SetStringResourceModule(pictures);
    // The cast gives the list one element type; a bare nullptr among strings would not compile.
    // The null stands for a driver without an address.
    for (const wchar_t* url : {static_cast<const wchar_t*>(nullptr), L"C:\\windows\\system32\\notepad.exe",
                               L"file:///C:/windows/system32/notepad.exe"}) {
        SetDriverString(L"INK_OrderURL", url);
        PageRecorder::Reset(IDOK);
        OpenBuyNowURL(nullptr, nullptr);
        // The user is asked even when there is no usable address; the address is refused only
        // afterwards, although the answer was OK.
        EXPECT_EQ(1, PageRecorder::asked);
        EXPECT_EQ(L"Online Ink Purchase Utility", PageRecorder::caption);
        EXPECT_TRUE(PageRecorder::opened.empty());
    }
    // The module must not be the current text source any more when it is freed on the next line.
    SetStringResourceModule(m_previousModule);
    FreeLibrary(pictures);
}

} // namespace
