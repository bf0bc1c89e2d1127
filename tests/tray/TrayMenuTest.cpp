// The tray program's extended menu, for a printer of a test driver whose
// set-up data describes it (a copy of the first simulated driver with menu
// values of its own, a model profile copy with a printer-check period and a
// utility library, and the resource module jovres_traymenu.dll): the menu
// the tray code builds from the data (items, separators, the ink-order
// filter and its per-machine override), the owner-drawn items' pixels, and
// the real jovtray.exe: its menu opened by a right click and drawn on the
// screen, each item chosen, the close by Ctrl+Shift+Space, the printer
// check of its period and the icon-install rule. The programs the items
// start are copies of the utility program stand-in, which records how it
// was started.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "MainFrame.h"
#include "ProcessWatch.h"
#include "RegTestHelpers.h"
#include "SharedPrinterMap.h"
#include "SimDriverCopy.h"
#include "SimFixture.h"
#include "TestFile.h"
#include "TraceLog.h"
#include "TrayLogFile.h"
#include "TrayMenuIds.h"

namespace {

const wchar_t kDriver[] = L"KAVRI JOV Sim Menu Driver";
const wchar_t kPrinter[] = L"JOV Tray Menu Printer";
const wchar_t kInkOrderKey[] = L"Software\\KAVRI\\KAVRI JOV Sim Menu Driver IO_URL";
const wchar_t kMachineMenuKey[] = L"Software\\KAVRI\\JOV3\\Driver\\KAVRI JOV Sim Menu Driver\\Menu";
const wchar_t kTrayLogSwitchKey[] = L"SOFTWARE\\KAVRI\\JOV3";
const UINT kPrinterCheckPeriod = 300; // TrayIconEndTime of the test profile

// The test's folder, the test driver's install folder: the model profile
// copy with the resource module beside it (a profile's language section
// counts only then) and the engine that gives the entry its defaults, the
// programs the items start, their record and the utility library's journal.
const std::wstring& Folder()
{
    static const std::wstring folder = CTestFile::ProcessFolder(L"jovtraymenu");
    return folder;
}
std::wstring InFolder(const wchar_t* name) { return Folder() + L"\\" + name; }
std::wstring Record() { return InFolder(L"record.txt"); }
std::wstring Journal() { return InFolder(L"journal.txt"); }
std::wstring OrderProgram() { return InFolder(L"jovord.exe"); }
std::wstring UpdateProgram() { return InFolder(L"jovupd.exe"); }
std::wstring ToolProgram() { return InFolder(L"jovtool.exe"); }
std::wstring ResourceModule() { return CSimFixture::TestLibFile(L"jovres_traymenu.dll"); }

CSimDriverCopy& Driver()
{
    static CSimDriverCopy driver(kDriver, kPrinter, L"jovtraymenu");
    return driver;
}

void SetMenuData(CSimDriverCopy& d)
{
    d.ClearValues();
    d.SetText(L"DRV", L"InstallPath", Folder());
    d.SetText(L"DRV", L"Profile", InFolder(L"traymenu_model.ini"));
    d.SetText(L"DRV", L"DepExe", OrderProgram());
    d.SetText(L"DRV", L"DriverUpdateName", UpdateProgram());
    d.SetText(L"MENU", L"Separators", L"2,5");
    d.SetText(L"MENU", L"920", CSimFixture::BinFile(L"jovuty.dll") + L" /U1");
    d.SetText(L"MENU", L"921", OrderProgram() + L" /T MENU");
    d.SetText(L"MENU", L"922", ToolProgram() + L" /K 922");
    d.SetText(L"MENU", L"925", ToolProgram());
    // (The driver-update program is named in capitals, as its launch looks
    // for the upper-case name in the value as it stands.)
    d.SetText(L"MENU", L"930", L"%sJOVUPD.EXE /quiet");
    d.SetText(L"MENU", L"935", ToolProgram() + L" /X a b");
    d.SetText(L"MENU", L"940", ToolProgram());
    d.SetText(L"MENU", L"950", ToolProgram() + L"|/A b");
    d.SetText(L"MENU", L"960", ToolProgram() + L" /Q /R");
    d.SetText(L"MENU", L"998", ToolProgram());
    d.SetText(L"MENU", L"999", ToolProgram() + L"|/Z 999"); // a command only: no menu item has the id
}

void SetKey(HKEY root, const wchar_t* path, bool present, const wchar_t* value = nullptr, const wchar_t* data = nullptr)
{
    if (!present) {
        RegDeleteTreeW(root, path);
        RegDeleteKeyW(root, path);
        return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    if (value)
        RegSetValueExW(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                       static_cast<DWORD>((wcslen(data) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A menu item as the tray code built it: its id (0 for a separator) and
// whether it draws itself.
struct Item {
    UINT id;
    bool ownerDrawn;
    bool operator==(const Item& o) const { return id == o.id && ownerDrawn == o.ownerDrawn; }
};
std::ostream& operator<<(std::ostream& out, const Item& item)
{
    return out << (item.id == 0 ? std::string("sep") : std::to_string(item.id) + (item.ownerDrawn ? "o" : ""));
}

std::vector<Item> ItemsOf(HMENU popup)
{
    std::vector<Item> items;
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID;
        GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &info);
        items.push_back({(info.fType & MFT_SEPARATOR) ? 0u : info.wID, (info.fType & MFT_OWNERDRAW) != 0});
    }
    return items;
}

// The extended part of the popup menu the tray code builds for a printer,
// with the frame that built it (its slots draw the items).
struct BuiltMenu {
    CMainFrame frame;
    HMENU menu = nullptr;
    HMENU popup = nullptr;
    BuiltMenu(const wchar_t* printer, const wchar_t* driver, const std::wstring& resources)
    {
        frame.SetNames(JovSim::kModelId, printer, JovSim::kPortName, driver);
        // (A library that does not load would show a message box.)
        if (!CTestFile::Exists(resources) || !frame.LoadResDll(resources.c_str())) return;
        menu = LoadMenuW(GetModuleHandleW(resources.c_str()), MAKEINTRESOURCEW(kMenuResourceId));
        popup = menu ? GetSubMenu(menu, 0) : nullptr;
        if (popup) frame.AddExMenu(popup);
    }
    ~BuiltMenu()
    {
        if (menu) DestroyMenu(menu);
    }
    // The items after 900 and 901.
    std::vector<Item> Extended() const
    {
        std::vector<Item> items = ItemsOf(popup);
        return items.size() < 2 ? items : std::vector<Item>(items.begin() + 2, items.end());
    }
};

const Item S = {0, false};
Item O(UINT id) { return {id, true}; }

class TrayMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!CSimFixture::IsInstalled()) return;
        const std::wstring utility = CSimFixture::BinFile(L"jovsim_utility.exe");
        for (const std::wstring& copy : {OrderProgram(), UpdateProgram(), ToolProgram()})
            CopyFileW(utility.c_str(), copy.c_str(), FALSE);
        CopyFileW(ResourceModule().c_str(), InFolder(L"jovres_traymenu.dll").c_str(), FALSE);
        CopyFileW(CSimFixture::BinFile(L"jovmon.dll").c_str(), InFolder(L"jovmon.dll").c_str(), FALSE);
        CSimDriverCopy::WriteProfileCopy(InFolder(L"traymenu_model.ini"),
                                         {{JovSim::kModelId, L"TrayIconEndTime", std::to_wstring(kPrinterCheckPeriod).c_str()},
                                          {JovSim::kModelId, L"PrnDll", L"jovmon.dll"},
                                          {JovSim::kModelId, L"UTILITY", L"jovuty.dll"},
                                          {JovSim::kModelId, L"BmpDll", nullptr},
                                          {L"*", L"ResDll", L"jovres_traymenu.dll"}});
        SetMenuData(Driver());
        s_installed = Driver().Install();
        s_error = Driver().Error();
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_RECORD", Record().c_str());
        SetEnvironmentVariableW(L"JOVSIM_UTILITY_JOURNAL", Journal().c_str());
        SetEnvironmentVariableW(L"JOVSIM_RUN_RECORD", InFolder(L"run.txt").c_str());
    }
    static void TearDownTestSuite()
    {
        RegTest::CloseTray(kPrinter, kDefaultPrinterMapName);
        Driver().RemovePrinter();
        SetKey(HKEY_LOCAL_MACHINE, kInkOrderKey, false);
        SetKey(HKEY_LOCAL_MACHINE, kMachineMenuKey, false);
        for (const wchar_t* name : {L"JOVSIM_UTILITY_RECORD", L"JOVSIM_UTILITY_JOURNAL", L"JOVSIM_RUN_RECORD"})
            SetEnvironmentVariableW(name, nullptr);
    }
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        ASSERT_TRUE(s_installed) << std::string(s_error.begin(), s_error.end());
        ASSERT_EQ(std::wstring::npos, Folder().find(L' ')) << "the item values name programs without quotes";
        SetKey(HKEY_LOCAL_MACHINE, kInkOrderKey, true);
        SetKey(HKEY_LOCAL_MACHINE, kMachineMenuKey, false);
        // The printer's entry is made anew with the profile's defaults.
        const std::wstring entry = RegTest::EntryOf(kPrinter);
        if (!entry.empty()) RegDeleteTreeW(HKEY_CURRENT_USER, entry.c_str()), RegDeleteKeyW(HKEY_CURRENT_USER, entry.c_str());
        DeleteFileW(Record().c_str());
        DeleteFileW(Journal().c_str());
    }

    static bool s_installed;
    static std::wstring s_error;
};
bool TrayMenu::s_installed = false;
std::wstring TrayMenu::s_error;

TEST_F(TrayMenu, BuiltFromTheSetupData)
{
    const struct {
        const char* what;
        bool inkOrderKey;      // HKLM "...<driver> IO_URL"
        const wchar_t* machineInkOrder; // HKLM menu key: the value "922" (null: no key)
        std::vector<Item> expected;
    } cases[] = {
        {"the ink-order item allowed", true, nullptr,
         {S, O(920), S, O(921), O(922), O(930), S, O(935), O(940), O(950), O(960), O(998)}},
        // Left out: the positions count the items shown.
        {"the ink-order item not allowed", false, nullptr,
         {S, O(920), S, O(922), O(930), O(935), S, O(940), O(950), O(960), O(998)}},
        // The per-machine menu key names the ink-order item in place of the
        // set-up data; only that test reads it.
        {"the machine's menu key names another ink-order item", false, L"C:\\X\\JOVORD.EXE menu",
         {S, O(920), S, O(921), O(930), O(935), S, O(940), O(950), O(960), O(998)}},
        {"the machine's menu key names none", false, L"",
         {S, O(920), S, O(921), O(922), O(930), S, O(935), O(940), O(950), O(960), O(998)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetKey(HKEY_LOCAL_MACHINE, kInkOrderKey, c.inkOrderKey);
        SetKey(HKEY_LOCAL_MACHINE, kMachineMenuKey, c.machineInkOrder != nullptr, L"922", c.machineInkOrder);
        BuiltMenu built(kPrinter, kDriver, ResourceModule());
        ASSERT_NE(nullptr, built.popup);
        EXPECT_EQ(c.expected, built.Extended());
    }
}

// A separator stands only between items: the one before the extended
// items comes with the first of them, a listed position 1 adds none beside
// it, and a position past the last item adds none at the end.
TEST_F(TrayMenu, SeparatorsStandOnlyBetweenItems)
{
    const struct {
        const char* what;
        const wchar_t* separators; // null: no value
        bool items;                // the values of 920 and 922
        std::vector<Item> expected;
    } cases[] = {
        {"no extended items", nullptr, false, {}},
        {"no extended items, a listed position", L"1", false, {}},
        {"position 1", L"1", true, {S, O(920), O(922)}},
        {"positions 1 and 2", L"1,2", true, {S, O(920), S, O(922)}},
        {"a position past the last item", L"3", true, {S, O(920), O(922)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSimDriverCopy& d = Driver();
        d.ClearValues();
        d.SetText(L"DRV", L"InstallPath", Folder());
        d.SetText(L"DRV", L"Profile", InFolder(L"traymenu_model.ini"));
        if (c.separators) d.SetText(L"MENU", L"Separators", c.separators);
        // The copied driver's own items (920 and 950) are hidden by a
        // number, which no menu query reads.
        d.SetNumber(L"MENU", L"950", 0);
        if (!c.items) d.SetNumber(L"MENU", L"920", 0);
        if (c.items) {
            d.SetText(L"MENU", L"920", CSimFixture::BinFile(L"jovuty.dll") + L" /U1");
            d.SetText(L"MENU", L"922", ToolProgram() + L" /K 922");
        }
        ASSERT_TRUE(d.WriteSetupData()) << std::string(d.Error().begin(), d.Error().end());
        BuiltMenu built(kPrinter, kDriver, ResourceModule());
        ASSERT_NE(nullptr, built.popup);
        EXPECT_EQ(c.expected, built.Extended());
    }
    SetMenuData(Driver());
    ASSERT_TRUE(Driver().WriteSetupData());
}

// The installed drivers' menus: each has the ink-order item (its set-up
// data names the driver's ordering program in mode "MENU", and its ordering
// key allows it), the first driver's also the read-me; neither has
// separators in a row or ends with one.
TEST_F(TrayMenu, InstalledDriversHaveTheirInkOrderItemAndNoSeparatorsInARow)
{
    const struct {
        const wchar_t* printer;
        const wchar_t* driver;
        std::wstring resources;
        size_t items; // at least
        std::vector<Item> extended;
    } cases[] = {
        {JovSim::kPrinterName, JovSim::kDriverName, std::wstring(JovSim::kInstallFolder) + L"\\" + JovSim::kResDll, 4,
         {S, O(IDM_TRAY_INK_ORDER), O(IDM_TRAY_README)}},
        {JovSim::kPrinterNameOther, JovSim::kDriverName2,
         std::wstring(JovSim::kInstallFolder2) + L"\\" + JovSim::kResDll2, 2, {S, O(IDM_TRAY_INK_ORDER)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver, c.driver + wcslen(c.driver)));
        BuiltMenu built(c.printer, c.driver, c.resources);
        ASSERT_NE(nullptr, built.popup);
        EXPECT_EQ(c.extended, built.Extended());
        const std::vector<Item> items = ItemsOf(built.popup);
        ASSERT_GE(items.size(), c.items);
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_FALSE(items[i].id == 0 && items[i - 1].id == 0) << "separators in a row at " << i;
        EXPECT_NE(0u, items.back().id) << "the menu ends with a separator";
    }
}

// Pixels of a 32-bit top-down picture.
class Picture {
public:
    Picture(int width, int height) : m_width(width), m_height(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<const DWORD*>(bits);
        m_dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Picture()
    {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    // The screen's pixels from (x, y) on.
    void FromScreen(int x, int y)
    {
        HDC screen = GetDC(nullptr);
        BitBlt(m_dc, 0, 0, m_width, m_height, screen, x, y, SRCCOPY);
        ReleaseDC(nullptr, screen);
        GdiFlush();
    }
    HDC Dc() const { return m_dc; }
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        const DWORD p = m_bits[static_cast<size_t>(y) * m_width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // How many pixels of the rectangle have the colour.
    int Count(const RECT& r, COLORREF colour) const
    {
        int n = 0;
        for (int y = std::max(0L, r.top); y < std::min<long>(m_height, r.bottom); ++y)
            for (int x = std::max(0L, r.left); x < std::min<long>(m_width, r.right); ++x)
                n += At(x, y) == colour;
        return n;
    }
    // The first row (from the top) that holds the colour, -1 when none.
    int FirstRow(COLORREF colour, int* column = nullptr) const
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (At(x, y) == colour) {
                    if (column) *column = x;
                    return y;
                }
        return -1;
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::vector<DWORD> Pixels() const
    {
        GdiFlush();
        return std::vector<DWORD>(m_bits, m_bits + static_cast<size_t>(m_width) * m_height);
    }

private:
    int m_width, m_height;
    HBITMAP m_bitmap;
    HDC m_dc;
    HGDIOBJ m_old;
    const DWORD* m_bits = nullptr;
};

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255), kYellow = RGB(255, 255, 0),
               kMagenta = RGB(255, 0, 255), kCyan = RGB(0, 255, 255);

// Owner-drawn items drawn by the tray code into a picture of their own, as
// the menu asks for them; the drawing reads no set-up data (the driver-update
// item keeps its shield with the data gone).
TEST_F(TrayMenu, ItemsDrawTheirPictureAndTextAndTheUpdateItemItsShield)
{
    BuiltMenu built(kPrinter, kDriver, ResourceModule());
    ASSERT_NE(nullptr, built.popup);

    MEASUREITEMSTRUCT measure = {};
    measure.CtlType = ODT_MENU;
    measure.itemID = IDM_TEST_UTILITY;
    built.frame.OnMeasureItem(&measure);
    EXPECT_EQ(static_cast<UINT>(GetSystemMetrics(SM_CYMENU)), measure.itemHeight);
    EXPECT_GT(measure.itemWidth, static_cast<UINT>(GetSystemMetrics(SM_CXMENUCHECK)));

    // The tray code's log of this process says when it draws the shield.
    const std::wstring trayLog = InFolder(L"draw.log");
    DeleteFileW(trayLog.c_str());
    SetTrayLogPath(trayLog.c_str());
    SetTrayLogEnable(1);
    // The set-up data is gone while the menu is drawn.
    const std::wstring data = Driver().SetupDataPath();
    const std::wstring away = data + L".away";
    ASSERT_TRUE(MoveFileExW(data.c_str(), away.c_str(), MOVEFILE_REPLACE_EXISTING));
    const int height = GetSystemMetrics(SM_CYMENU) + 8; // taller than a menu row: the picture is centred
    const struct {
        UINT id;
        bool selected;
        COLORREF picture;
        bool shield;
    } cases[] = {
        {IDM_TEST_UTILITY, false, kRed, false},
        {IDM_TEST_UPDATE, false, kBlue, true},
        {IDM_TEST_UPDATE, true, kBlue, true},
        {IDM_TEST_PLAIN, false, CLR_INVALID, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.id << (c.selected ? " selected" : ""));
        Picture picture(200, height);
        DRAWITEMSTRUCT draw = {};
        draw.CtlType = ODT_MENU;
        draw.itemID = c.id;
        draw.itemState = c.selected ? ODS_SELECTED : 0;
        draw.hDC = picture.Dc();
        draw.rcItem = {0, 0, 200, height};
        SetTextColor(picture.Dc(), RGB(1, 2, 3));
        built.frame.OnDrawItem(&draw);
        const COLORREF fill = GetSysColor(c.selected ? COLOR_HIGHLIGHT : COLOR_MENU);
        EXPECT_EQ(fill, picture.At(1, 1));
        EXPECT_EQ(fill, picture.At(199, height - 1));
        const int top = (height - 16) / 2;
        const RECT square = {4, top, 20, top + 16};
        const int textLeft = 30; // 16 + 4 + 10 with a picture, 20 + 10 without
        if (c.picture != CLR_INVALID) {
            // The shield (which Wine's shell gives without pixels) lies
            // over the picture from 5 pixels in.
            const int own = picture.Count(square, c.picture);
            EXPECT_GT(own, c.shield ? 16 * 5 : 16 * 16 - 1) << "the picture is not there";
            EXPECT_EQ(c.picture, picture.At(5, top + 1));
        }
        const std::string log = CTestFile::Read(trayLog);
        EXPECT_EQ(c.shield, log.find("DriverUpdateMenuDrawn") != std::string::npos) << "the shield's drawing";
        DeleteFileW(trayLog.c_str());
        EXPECT_EQ(RGB(1, 2, 3), GetTextColor(picture.Dc())) << "the old text colour is put back";
        const RECT textArea = {textLeft, 0, 200, height};
        EXPECT_GT((200 - textLeft) * height - picture.Count(textArea, fill), 10) << "no text after the picture";
        const RECT gap = {22, 0, textLeft, height}; // between the picture (and its shield) and the text
        EXPECT_EQ((textLeft - 22) * height, picture.Count(gap, fill)) << "drawn outside the picture and the text";
    }
    SetTrayLogEnable(0);
    SetTrayLogPath(nullptr);
    ASSERT_TRUE(MoveFileExW(away.c_str(), data.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// One running tray program of the test printer.
struct TrayRun {
    RegTest::StartedProcess started;
    HWND window = nullptr;
    std::wstring commandFile;

    // first: the program that will hold the printer's slot (its window is
    // waited for and closed at the end); else one that meets it and ends.
    explicit TrayRun(const std::wstring& extra = L"", bool first = true)
    {
        static int counter = 0;
        commandFile = InFolder(L"cmd") + std::to_wstring(++counter) + L".txt";
        CTestFile::WriteUtf16(commandFile, std::wstring(L"/P \"") + kPrinter + L"\"\n");
        started = RegTest::StartProgram(CSimFixture::BinFile(L"jovtray.exe"), L"/FU \"" + commandFile + L"\"" + extra);
        if (first) window = RegTest::WaitForTrayWindow(kPrinter, kDefaultPrinterMapName);
    }
    ~TrayRun()
    {
        if (window && IsWindow(window)) PostMessageW(window, WM_CLOSE, 0, 0);
        RegTest::FinishProcess(started, 10000);
    }
    bool Ended(DWORD milliseconds) const { return WaitForSingleObject(started.process, milliseconds) == WAIT_OBJECT_0; }
};

// The popup menu window on the screen (null after the wait).
HWND WaitForPopup(DWORD milliseconds = 5000)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        HWND popup = FindWindowW(L"#32768", nullptr);
        if (popup && IsWindowVisible(popup)) return popup;
        Sleep(50);
    }
    return nullptr;
}

// The records of the started programs: "CMDLINE <line>" per start.
std::vector<std::string> StartedCommandLines()
{
    std::vector<std::string> lines;
    const std::string text = CTestFile::Read(Record());
    for (size_t at = text.find("CMDLINE "); at != std::string::npos; at = text.find("CMDLINE ", at + 1)) {
        size_t end = text.find_first_of("\r\n", at);
        lines.push_back(text.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8));
    }
    return lines;
}

bool WaitForStarts(size_t count, DWORD milliseconds = 15000)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        const std::string text = CTestFile::Read(Record());
        if (static_cast<size_t>(CTestFile::CountLines(text, "END")) >= count) return true;
        Sleep(50);
    }
    return false;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

void MouseAt(int x, int y, DWORD flags = 0)
{
    SetCursorPos(x, y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE;
    input[0].mi.dx = input[0].mi.dy = 0;
    input[1].mi.dwFlags = flags;
    SendInput(flags ? 2 : 1, input, sizeof(INPUT));
}

// A right click on the icon opens the menu on the screen, drawn with every
// item's picture in the order of the data and the separators between them;
// the mouse selects an item (drawn selected) and a click chooses it.
TEST_F(TrayMenu, RightClickOpensTheMenuAndAClickChoosesAnItem)
{
    TrayRun tray;
    ASSERT_NE(nullptr, tray.window);
    SetCursorPos(300, 150);
    PostMessageW(tray.window, WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
    HWND popup = WaitForPopup();
    ASSERT_NE(nullptr, popup) << "no menu on the screen";
    RECT r = {};
    GetWindowRect(popup, &r);
    Picture shot(r.right - r.left, r.bottom - r.top);

    // Each picture, in the order of the items: 920, 921, 922, 930, 935, 950.
    const COLORREF order[] = {kRed, kGreen, kYellow, kBlue, kMagenta, kCyan};
    // The menu is drawn a while after it shows: its pictures are measured
    // once every one is there and two looks in a row, at the menu's place
    // of the moment, find the same pixels (a look while it is still being
    // drawn or placed finds part of a picture).
    std::vector<DWORD> previous;
    WaitUntil([&] {
        RECT now = {};
        GetWindowRect(popup, &now);
        const bool moved = !EqualRect(&now, &r);
        r = now;
        shot.FromScreen(r.left, r.top);
        std::vector<DWORD> pixels = shot.Pixels();
        const bool settled = !moved && pixels == previous;
        previous.swap(pixels);
        for (COLORREF colour : order)
            if (shot.FirstRow(colour) < 0) return false;
        return settled;
    }, 10000, 100);
    std::vector<int> rows;
    int redColumn = -1;
    for (COLORREF colour : order) {
        int column = -1;
        rows.push_back(shot.FirstRow(colour, &column));
        if (colour == kRed) redColumn = column;
        EXPECT_GE(rows.back(), 0) << "picture " << std::hex << colour << " not on the screen";
    }
    ASSERT_EQ(6u, rows.size());
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i], rows[i - 1]) << "item " << i << " out of order";
    const int step = rows[2] - rows[1]; // 921 -> 922: neighbours
    EXPECT_GT(rows[1] - rows[0], step) << "no separator between the first and second item";
    EXPECT_GT(rows[4] - rows[3], step) << "no separator before the fifth item";
    EXPECT_EQ(rows[3] - rows[2], step);
    EXPECT_EQ(16, shot.Count({0, rows[0], shot.Width(), rows[0] + 1}, kRed)) << "picture 16 pixels wide";

    // Hover over the first extended item: it is drawn selected; a click
    // chooses it (the utility call).
    const int y = r.top + rows[0] + 8;
    MouseAt(r.left + redColumn + 40, y);
    Picture selected(r.right - r.left, 1);
    WaitUntil([&] {
        selected.FromScreen(r.left, y);
        return selected.Count({0, 0, selected.Width(), 1}, GetSysColor(COLOR_HIGHLIGHT)) > 20;
    }, 10000, 100);
    EXPECT_GT(selected.Count({0, 0, selected.Width(), 1}, GetSysColor(COLOR_HIGHLIGHT)), 20) << "not drawn selected";
    MouseAt(r.left + redColumn + 40, y, MOUSEEVENTF_LEFTDOWN);
    MouseAt(r.left + redColumn + 40, y, MOUSEEVENTF_LEFTUP);
    std::wstring journal;
    for (int i = 0; i < 100 && journal.find(L"UtPrintNozzleTestPatternW") == std::wstring::npos; ++i) {
        Sleep(100);
        journal = CTestFile::ReadUtf16(Journal());
    }
    EXPECT_NE(std::wstring::npos, journal.find(std::wstring(L"UtPrintNozzleTestPatternW|")))
        << "the utility item did not call the utility library";
    EXPECT_NE(std::wstring::npos, journal.find(std::wstring(L"|") + kPrinter + L"|"));
    EXPECT_EQ(nullptr, WaitForPopup(200)) << "the menu stays open";
}

// The text of a command file the tray program wrote (UTF-16 up to its NUL).
std::string CommandFileText(const std::string& commandLine)
{
    const std::wstring path = RegTest::CommandFileOf(std::wstring(commandLine.begin(), commandLine.end()));
    return Narrow(CTestFile::ReadUtf16(path));
}

// Each item chosen starts what its value names.
TEST_F(TrayMenu, EachItemStartsWhatItsValueNames)
{
    TrayRun tray;
    ASSERT_NE(nullptr, tray.window);
    const std::string tool = "\"" + Narrow(ToolProgram()) + "\"";
    const std::string printerLines = "\n/P \"JOV Tray Menu Printer\"\n/M \"JOVSIM100\"\n/D \"KAVRI JOV Sim Menu Driver\"\n/O \"FILE:\"";
    const struct {
        UINT id;
        std::string program;   // how the command line begins
        std::string arguments; // what follows the program ("/FU": a command file)
        std::string file;      // the command file's text
    } cases[] = {
        {IDM_TEST_ORDER, "\"" + Narrow(OrderProgram()) + "\"", "/FU", "/T MENU" + printerLines},
        {IDM_TEST_UPDATE, Narrow(InFolder(L"JOVUPD.EXE")), "/quiet", ""},
        {IDM_TEST_TOOL, tool, "/FU", "/X a b" + printerLines},
        {IDM_TEST_PLAIN, tool, "", ""},
        {IDM_TEST_SHELL_BAR, Narrow(ToolProgram()), "/A b", ""},
        {IDM_TEST_SHELL_SLASH, Narrow(ToolProgram()), "/Q /R", ""},
        {IDM_TEST_SHELL_WHOLE, Narrow(ToolProgram()), "", ""},
        {999, Narrow(ToolProgram()), "/Z 999", ""},
    };
    size_t started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.id);
        PostMessageW(tray.window, WM_COMMAND, c.id, 0);
        ASSERT_TRUE(WaitForStarts(++started)) << CTestFile::Read(Record());
        const std::string line = StartedCommandLines().back();
        // The shell may quote the program it starts.
        std::string rest = line;
        for (const std::string& p : {c.program, "\"" + c.program + "\""})
            if (line.compare(0, p.size(), p) == 0 && (line.size() == p.size() || line[p.size()] == ' '))
                rest = line.substr(p.size());
        ASSERT_NE(line, rest) << line;
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        if (c.arguments == "/FU") {
            EXPECT_EQ(0u, rest.find("/FU \"")) << line;
            EXPECT_EQ(c.file, CommandFileText(line));
            DeleteFileW(RegTest::CommandFileOf(std::wstring(line.begin(), line.end())).c_str());
        } else {
            EXPECT_EQ(c.arguments, rest) << line;
        }
    }
    Sleep(300);
    EXPECT_EQ(started, StartedCommandLines().size()) << "more programs were started than asked for";
}

// Right click with Ctrl, Shift and the space bar held: the program ends at
// once, without its menu, and keeps the printer's traces.
TEST_F(TrayMenu, CtrlShiftSpaceRightClickEndsWithoutCleaningUp)
{
    TrayRun tray;
    ASSERT_NE(nullptr, tray.window);
    // The program stores its window before it makes the printer's entry.
    std::wstring entry;
    for (DWORD waited = 0; waited < 10000 && (entry = RegTest::EntryOf(kPrinter)).empty(); waited += 50) Sleep(50);
    ASSERT_FALSE(entry.empty());
    RegTest::SetRunValue(kPrinter, L"\"C:\\x\\jovtray.exe\" /EF \"HKCU\"");
    INPUT keys[3] = {};
    const WORD vk[3] = {VK_CONTROL, VK_SHIFT, VK_SPACE};
    for (int i = 0; i < 3; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = vk[i];
    }
    SendInput(3, keys, sizeof(INPUT));
    // The program reads the keys' state at the click: it is the desktop's,
    // seen here too.
    EXPECT_TRUE(WaitUntil([] { return (GetAsyncKeyState(VK_SPACE) & 0x8000) != 0; }, 10000)) << "the keys are not down";
    PostMessageW(tray.window, WM_TRAY_NOTIFY, 0, WM_RBUTTONDOWN);
    const bool ended = tray.Ended(10000);
    for (INPUT& k : keys) k.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(3, keys, sizeof(INPUT));
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(nullptr, FindWindowW(L"#32768", nullptr)) << "the menu was shown";
    EXPECT_TRUE(RegTest::GetRunValue(kPrinter)) << "the autostart value was removed";
    EXPECT_EQ(entry, RegTest::EntryOf(kPrinter)) << "the monitored-printer entry was removed";
    RegTest::DeleteRunValue(kPrinter);
}

int CountContaining(const std::vector<std::string>& lines, const char* text)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// With TrayIconEndTime in the profile the printer check runs at that period
// and starts again after each check; started with /I it starts again
// without looking at the printer.
TEST_F(TrayMenu, PrinterCheckRunsAtItsPeriodAndIconInstallSkipsIt)
{
    // The tray program's log on for the programs started now.
    struct LogSwitch {
        LogSwitch()
        {
            TrayLogPath();
            DWORD on = 1;
            RegSetKeyValueW(HKEY_CURRENT_USER, kTrayLogSwitchKey, L"Z_KIC", REG_DWORD, &on, sizeof on);
        }
        ~LogSwitch() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kTrayLogSwitchKey, L"Z_KIC"); }
    } log;
    const struct {
        const wchar_t* extra;
        bool checksPrinter;
    } cases[] = {{L"", true}, {L" /I", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checksPrinter ? "plain start" : "/I");
        // Lines are told apart by the process id, which Wine may hand out
        // again: the last case's lines go.
        DeleteFileW(TrayLogPath().c_str());
        DWORD id = 0;
        {
            TrayRun tray(c.extra);
            ASSERT_NE(nullptr, tray.window);
            id = tray.started.id;
            // Three turns of the check's timer, however long a loaded
            // machine takes for them.
            EXPECT_TRUE(WaitUntil([&] {
                return CountContaining(TrayLogLines(id), "CMainFrame::OnTimer : Printer check") >= 3;
            }, 20000, 50));
            EXPECT_FALSE(tray.Ended(0));
        }
        const std::vector<std::string> lines = TrayLogLines(id);
        const int checks = CountContaining(lines, "CMainFrame::OnTimer : Printer check");
        EXPECT_GE(checks, 3) << "the printer check did not start again";
        // The close runs the printer test once more.
        const int tests = CountContaining(lines, "CMainFrame::ChkDelPrn : start");
        if (c.checksPrinter)
            EXPECT_GE(tests, checks);
        else
            EXPECT_LE(tests, 1);
    }
}

} // namespace
