// The preferences dialog of a printer of the simulated driver on the test
// display: values read (missing ones written back from the model profile),
// the notification list and the tray-icon choice written on OK, nothing
// written on Cancel, restoring the profile's defaults, and one preferences
// window per printer.
#include "JovEnvDlg.h"
#include "JovEnvDlg2.h"
#include "JovwatchSetting.h"
#include "PrefTestEnv.h"

#include "DriverEnvironment.h"
#include "MonitorState.h"
#include "RegTestHelpers.h"
#include "SharedPrinterMap.h"
#include "SimFixture.h"
#include "TrayRegistration.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <set>

using namespace pref;

namespace {

// Each pair is a notification class and its image index, 0 for off and 1 for on. Lists are
// compared whole with what ListItems returns, so a wrong order fails a test just as a wrong image
// does.
typedef std::vector<std::pair<int, int>> Items;

// The test printer lives for the whole suite, while its settings are made anew for each test. That
// way a value written by one test cannot serve as the starting point of the next.
class PreferencesDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegTest::AddTestPrinter(kPrinter, JovSim::kDriverName); }
    static void TearDownTestSuite()
    {
        RegTest::CloseTray(kPrinter, kDefaultPrinterMapName);
        RegTest::DeleteTestPrinter(kPrinter);
        RegTest::ClearEntries();
    }
    // A skip or a failed assertion here keeps the test body from running, but gtest still calls
    // TearDown. TearDown therefore has to cope with an empty key and with no Run value.
    void SetUp() override
    {
        if (!CSimFixture::IsInstalled()) GTEST_SKIP() << "the simulated driver is not installed";
        RegTest::ClearEntries();
        key = FreshEntry(kPrinter);
        ASSERT_FALSE(key.empty());
    }
    // An OK with the tray icon on registers a Run value and starts the tray program, and both
    // outlive the dialog. The command file's path is known only from the Run value, so the file is
    // deleted before the value is.
    void TearDown() override
    {
        RegTest::CloseTray(kPrinter, kDefaultPrinterMapName);
        std::wstring value;
        if (RegTest::GetRunValue(kPrinter, &value)) {
            DeleteFileW(RegTest::CommandFileOf(value).c_str());
            RegTest::DeleteRunValue(kPrinter);
        }
    }
    std::wstring NotifyKey() const { return key + L"\\Notify"; }
    // Writes a complete set of values, so that opening the dialog finds nothing missing to fill in
    // from the profile. The numbers are stored as given, without a range check, which lets a test
    // store unusable ones. All five notification classes of the first model get the same number.
    void StoreAll(DWORD sound, DWORD tray, DWORD selected, DWORD on)
    {
        SetDword(key, L"SoundNotifyEnable", sound);
        SetDword(key, L"TrayIconEnable", tray);
        SetDword(key, L"TrayIconSelected", selected);
        for (const wchar_t* name : {L"009", L"011", L"012", L"013", L"501"}) SetDword(NotifyKey(), name, on);
    }

    std::wstring key;
};

// A box in the indeterminate state counts as not checked.
bool Checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Tells the choice by the colour of the preview picture: 0 to 2 for the icons, 3 for the picture
// without tray icon, -1 when no bitmap can be read, and -2 for a colour not in the table.
int SelectorSelection(HWND dialog)
{
    // The selector keeps no list selection; the chosen icon's preview shows.
    HBITMAP shown = reinterpret_cast<HBITMAP>(
        SendDlgItemMessageW(dialog, CJovEnvDlg::ItemPreview, STM_GETIMAGE, IMAGE_BITMAP, 0));
    // GetObject fills in bmBits only for a DIB section. For any other bitmap it stays null and the
    // result is -1.
    BITMAP info = {};
    if (!shown || !GetObjectW(shown, sizeof info, &info) || !info.bmBits) return -1;
    // The first pixel in memory, at the bottom left, stands for the whole picture. Bytes 30, 180,
    // 220 are blue, green and red, so they give RGB(220, 180, 30), which is index 1. This reading
    // needs at least 24 bits per pixel.
    const BYTE* pixel = static_cast<const BYTE*>(info.bmBits); // bottom-up, BGR
    const COLORREF colour = RGB(pixel[2], pixel[1], pixel[0]);
    // Bitmaps 501 to 503 in the colours of their icons, then 500.
    const COLORREF previews[4] = {RGB(40, 160, 40), RGB(220, 180, 30), RGB(200, 40, 40), RGB(240, 120, 0)};
    for (int i = 0; i < 4; ++i)
        if (previews[i] == colour) return i;
    // Kept apart from -1, so a failed comparison tells an unexpected picture from a missing one.
    return -2;
}

// Selects by message instead of by mouse. The list view tells its parent of the state change in
// the same way, so the dialog reacts as it would to a click. Only the bits in stateMask are
// changed.
void SelectTrayIcon(HWND dialog, int index)
{
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(dialog, CJovEnvDlg::ItemTraySelector, LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&item));
}

// The registry is read while the dialog is still open and before any button is clicked, which
// proves that the defaults are written at the start and not by OK.
TEST_F(PreferencesDialog, MissingValuesComeFromTheProfileAndAreWrittenBack)
{
    CDialogScript script;
    script.Then([&](HWND dialog) {
        // Written before the user sees them (profile: sound 1, tray icon 1,
        // icon 0; ITEM012=1 ITEM011=1 ITEM009=0 ITEM501=1 ITEM013=0).
        EXPECT_EQ(1u, Dword(key, L"SoundNotifyEnable"));
        EXPECT_EQ(1u, Dword(key, L"TrayIconEnable"));
        EXPECT_EQ(0u, Dword(key, L"TrayIconSelected"));
        const struct {
            const wchar_t* name;
            DWORD value;
        } notify[] = {{L"009", 0}, {L"011", 1}, {L"012", 1}, {L"013", 0}, {L"501", 1}};
        for (const auto& n : notify) EXPECT_EQ(n.value, Dword(NotifyKey(), n.name)) << n.name;

        EXPECT_TRUE(Checked(dialog, CJovEnvDlg::ItemSound));
        EXPECT_TRUE(Checked(dialog, CJovEnvDlg::ItemTrayEnable));
        EXPECT_EQ(0, SelectorSelection(dialog));
        // Ordered by notification class, image 1 for on.
        EXPECT_EQ((Items{{9, 0}, {11, 1}, {12, 1}, {13, 0}, {501, 1}}), ListItems(dialog));
        EXPECT_EQ(L"Monitoring Preferences : " + std::wstring(kPrinter), CDialogScript::WindowText(dialog));
        // Not a shared printer: the box is off and cannot be changed.
        EXPECT_FALSE(CDialogScript::ItemEnabled(dialog, CJovEnvDlg::ItemShared));
        CDialogScript::Click(dialog, IDCANCEL);
    });
    // Cancel makes the call return 1, where OK returns 0.
    EXPECT_EQ(1, RunPreferences(1, kPrinter, script));
    // The expectations sit inside the step, so if no dialog appeared none of them would run. This
    // count keeps the test from passing in that case.
    EXPECT_EQ(1u, script.StepsRun());
    EXPECT_FALSE(script.TimedOut());
}

// The notification list is the model's: each model's resource module (as
// the driver's programs find it) lists its classes; the four-ink model has
// no maintenance tank, so its list has no maintenance-tank entry.
TEST_F(PreferencesDialog, EachModelListsTheNotificationsOfItsOwnModule)
{
    // This printer belongs to the second simulated driver and is needed by this test alone, so the
    // test adds and deletes it itself instead of leaving it to the suite.
    const wchar_t kFourInkPrinter[] = L"JOV Preferences Four Inks";
    ASSERT_TRUE(RegTest::AddTestPrinter(kFourInkPrinter, JovSim::kDriverName2));
    const struct {
        int driver;
        const wchar_t* printer;
        Items items; // class and image, in list order (fresh entries: the profile's defaults)
        bool tank;   // an entry names the maintenance tank
    } cases[] = {
        {1, kPrinter, {{9, 0}, {11, 1}, {12, 1}, {13, 0}, {501, 1}}, true},
        {2, kFourInkPrinter, {{9, 0}, {11, 0}, {12, 1}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "driver " << c.driver);
        // The entry is made anew for each case, as the expected images are the profile's defaults
        // and stored values would take their place.
        ASSERT_FALSE(FreshEntry(c.printer).empty());
        wchar_t module[MAX_PATH] = L"";
        // The module path is looked up from driver, model and printer and then handed to
        // JovwatchSetting below, so the list shown depends on the module found for that model.
        ASSERT_TRUE(GetResPath(module, MAX_PATH, DriverName(c.driver), ModelId(c.driver), c.printer));
        CDialogScript script;
        script.Then([&](HWND dialog) {
            EXPECT_EQ(c.items, ListItems(dialog));
            HWND list = GetDlgItem(dialog, CJovEnvDlg::ItemNotifyList);
            bool tank = false;
            for (int i = 0, n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i) {
                wchar_t text[260] = L"";
                LVITEMW item = {};
                // For this message the item's index travels in wParam. The structure carries only
                // the column, the buffer and its size.
                item.iSubItem = 0;
                item.pszText = text;
                item.cchTextMax = 260;
                SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
                // The first letter is left out of the search text so that both "Maintenance tank"
                // and "maintenance tank" match.
                tank = tank || std::wstring(text).find(L"aintenance tank") != std::wstring::npos;
            }
            EXPECT_EQ(c.tank, tank);
            CDialogScript::Click(dialog, IDCANCEL);
        });
        script.Arm();
        EXPECT_EQ(1, JovwatchSetting(c.printer, DriverName(c.driver), JovSim::kPortName, ModelId(c.driver),
                                     ProfilePath(c.driver).c_str(), module));
        EXPECT_EQ(1u, script.StepsRun());
    }
    RegTest::DeleteTestPrinter(kFourInkPrinter);
}

// The dialog's image lists and icons have one owner each: the image lists
// outlive their list views (the dialog's objects destroy them), and the
// two icons of the pictures are destroyed with the dialog.
TEST_F(PreferencesDialog, ImageListsAndIconsAreDestroyedOnceByTheirOwner)
{
    // Declared outside the step because the handles are tested after the dialog has gone.
    HICON icons[2] = {};
    CDialogScript script;
    script.Then([&](HWND dialog) {
        const struct {
            int item;
            WPARAM which;
        } lists[] = {{CJovEnvDlg::ItemNotifyList, LVSIL_SMALL}, {CJovEnvDlg::ItemTraySelector, LVSIL_NORMAL}};
        for (const auto& l : lists) {
            SCOPED_TRACE(l.item);
            // The message only lends the handle. The list view or the dialog remains the owner, so
            // the test must not destroy it.
            HIMAGELIST images =
                reinterpret_cast<HIMAGELIST>(SendDlgItemMessageW(dialog, l.item, LVM_GETIMAGELIST, l.which, 0));
            ASSERT_NE(images, nullptr);
            const int count = ImageList_GetImageCount(images);
            // The count must be above zero, or the comparison after the window is destroyed could
            // pass with 0 on both sides.
            EXPECT_GT(count, 0);
            // A list view without the LVS_SHAREIMAGELISTS style destroys its image lists together
            // with itself. Destroying the control early, while the dialog still lives, shows
            // whether that happens.
            DestroyWindow(GetDlgItem(dialog, l.item));
            EXPECT_EQ(ImageList_GetImageCount(images), count) << "the list view left the image list alone";
        }
        icons[0] = reinterpret_cast<HICON>(
            SendDlgItemMessageW(dialog, CJovEnvDlg::ItemTrayIconPicture, STM_GETICON, 0, 0));
        icons[1] = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, CJovEnvDlg::ItemSoundIcon, STM_GETICON, 0, 0));
        // Both list views are already gone at this point, so this also has the dialog close
        // without them.
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(1, RunPreferences(1, kPrinter, script));
    EXPECT_EQ(1u, script.StepsRun());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(icons[i], nullptr);
        ICONINFO info = {};
        // GetIconInfo fails for a handle that no longer names an icon, which is how the test sees
        // that the icon was destroyed.
        EXPECT_FALSE(GetIconInfo(icons[i], &info)) << "the icon was destroyed with the dialog";
        // Reached with bitmaps only when the expectation above has failed: a successful
        // GetIconInfo creates two bitmaps that the caller must delete. The zeroed structure makes
        // the null checks hold otherwise.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
}

TEST_F(PreferencesDialog, StoredValuesOutsideTheirRangeShowAsOff)
{
    // Only 1 means on, and any other number shows as off. In the first row tray 2, sound 7 and
    // item 3 are all off, and as the tray icon is off the selection is 3, whatever icon number is
    // stored.
    const struct {
        DWORD tray, selected, sound, item;
        bool trayShown, soundShown;
        int selection, itemImage;
    } cases[] = {
        {2, 4, 7, 3, false, false, 3, 0}, // off: the picture without tray icon
        {1, 3, 1, 1, true, true, 0, 1},   // icons are 0 to 2: 3 reads as 0
        {1, 2, 0, 0, true, false, 2, 0},
        {1, 1, 1, 1, true, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tray " << c.tray << " selected " << c.selected);
        // StoreAll takes the sound first, while the rows of the table begin with the tray value.
        // Keep the two orders apart when adding a case.
        StoreAll(c.sound, c.tray, c.selected, c.item);
        CDialogScript script;
        script.Then([&](HWND dialog) {
            EXPECT_EQ(c.trayShown, Checked(dialog, CJovEnvDlg::ItemTrayEnable));
            EXPECT_EQ(c.soundShown, Checked(dialog, CJovEnvDlg::ItemSound));
            EXPECT_EQ(c.selection, SelectorSelection(dialog));
            // StoreAll gave all classes the same number, so one expected image serves for the
            // whole list.
            for (const auto& item : ListItems(dialog)) EXPECT_EQ(c.itemImage, item.second) << item.first;
            CDialogScript::Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(1, RunPreferences(1, kPrinter, script));
        // Stored values are not rewritten by reading them.
        EXPECT_EQ(c.selected, Dword(key, L"TrayIconSelected"));
    }
}

TEST_F(PreferencesDialog, OkWritesTheListAndTheTrayIconChoice)
{
    // Sound and tray icon on, first icon chosen, all notifications off. Each change made below
    // therefore ends in a value that differs from the stored one.
    StoreAll(1, 1, 0, 0);
    CDialogScript script(15000);
    script.Then([&](HWND dialog) {
        EXPECT_EQ((Items{{9, 0}, {11, 0}, {12, 0}, {13, 0}, {501, 0}}), ListItems(dialog));
        ClickListIcon(dialog, 0); // class 9
        ClickListIcon(dialog, 4); // class 501
        // Space toggles the selected item (class 12).
        HWND list = GetDlgItem(dialog, CJovEnvDlg::ItemNotifyList);
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED;
        item.state = LVIS_SELECTED;
        // Index 2 is class 12, the third entry of the list. Space acts on the selection, so the
        // item must be selected before the key is sent.
        SendMessageW(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
        SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
        EXPECT_EQ((Items{{9, 1}, {11, 0}, {12, 1}, {13, 0}, {501, 1}}), ListItems(dialog));
        SelectTrayIcon(dialog, 2);
        EXPECT_EQ(2, SelectorSelection(dialog));
        CDialogScript::Click(dialog, CJovEnvDlg::ItemSound);
        EXPECT_EQ(0u, Dword(NotifyKey(), L"009")) << "nothing is written before OK";
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(0, RunPreferences(1, kPrinter, script));
    EXPECT_FALSE(script.TimedOut());
    const struct {
        const wchar_t* name;
        DWORD value;
    } notify[] = {{L"009", 1}, {L"011", 0}, {L"012", 1}, {L"013", 0}, {L"501", 1}};
    // Classes 9, 12 and 501 were toggled once from 0 and end as 1. Classes 11 and 13 were not
    // touched and must still be 0.
    for (const auto& n : notify) EXPECT_EQ(n.value, Dword(NotifyKey(), n.name)) << n.name;
    EXPECT_EQ(2u, Dword(key, L"TrayIconSelected"));
    EXPECT_EQ(0u, Dword(key, L"SoundNotifyEnable"));
    EXPECT_EQ(1u, Dword(key, L"TrayIconEnable"));
    // OK registers the tray program for the next log-on and starts it.
    std::wstring value;
    EXPECT_TRUE(RegTest::GetRunValue(kPrinter, &value));
    // The tray program opens its window some time after OK returns, so the test waits for it
    // instead of looking once. TearDown closes it again.
    EXPECT_NE(nullptr, RegTest::WaitForTrayWindow(kPrinter, kDefaultPrinterMapName));
}

// What the user sees: the preview beside the selector has the colour of the
// icon chosen, as the selector draws it.
TEST_F(PreferencesDialog, ThePreviewOfEachChoiceHasTheColourOfTheIconChosen)
{
    StoreAll(1, 1, 0, 0);
    std::set<COLORREF> iconColours;
    CDialogScript script;
    script.Then([&](HWND dialog) {
        HWND selector = GetDlgItem(dialog, CJovEnvDlg::ItemTraySelector);
        HWND preview = GetDlgItem(dialog, CJovEnvDlg::ItemPreview);
        UpdateWindow(selector); // its icons in place before their rectangles are read
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "icon " << i);
            SelectTrayIcon(dialog, i);
            RECT icon = {};
            // On input the left member says which part of the item is wanted. The call then
            // overwrites it with the real coordinate.
            icon.left = LVIR_ICON;
            ASSERT_TRUE(
                SendMessageW(selector, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&icon)));
            // The icon is drawn centred on its item's icon rectangle.
            const int x = (icon.left + icon.right - 32) / 2;
            // With an icon rectangle from 10 to 74, (10 + 74 - 32) / 2 gives 26, so the square
            // runs from 26 to 58 with 16 pixels free on either side.
            const int y = (icon.top + icon.bottom - 32) / 2;
            const COLORREF iconColour = MostCommonColour(selector, RECT{x, y, x + 32, y + 32});
            RECT client = {};
            GetClientRect(preview, &client);
            EXPECT_EQ(iconColour, MostCommonColour(preview, client));
            iconColours.insert(iconColour);
        }
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(1, RunPreferences(1, kPrinter, script));
    EXPECT_EQ(1u, script.StepsRun());
    // Without this count the comparisons could all pass on one shared colour, for instance if the
    // background were measured each time.
    EXPECT_EQ(3u, iconColours.size()) << "three icons, each of its own colour";
}

// Three icons fit the selector: it shows them without a scroll bar, also
// after the tray-icon switch took them away and brought them back.
TEST_F(PreferencesDialog, TheSelectorShowsItsIconsWithoutScrollBar)
{
    StoreAll(1, 1, 0, 0);
    // Shared by both checks below. A failed ASSERT leaves only this lambda, so the step still goes
    // on to its Cancel click and the dialog closes.
    auto checkSelector = [](HWND dialog) {
        HWND selector = GetDlgItem(dialog, CJovEnvDlg::ItemTraySelector);
        // Painted first: a list view may place its items anew when it paints.
        UpdateWindow(selector);
        ASSERT_EQ(3, static_cast<int>(SendMessageW(selector, LVM_GETITEMCOUNT, 0, 0)));
        for (LONG bar : {OBJID_VSCROLL, OBJID_HSCROLL}) {
            SCROLLBARINFO info = {};
            // GetScrollBarInfo fails unless the size is set beforehand.
            info.cbSize = sizeof info;
            ASSERT_TRUE(GetScrollBarInfo(selector, bar, &info));
            // Element 0 describes the scroll bar as a whole, the further ones its arrows, page
            // areas and thumb.
            EXPECT_TRUE(info.rgstate[0] & STATE_SYSTEM_INVISIBLE)
                << (bar == OBJID_VSCROLL ? "vertical" : "horizontal");
        }
        // The client area is the whole control inside its border, and the
        // icons are spread evenly over it.
        RECT window = {}, client = {};
        GetWindowRect(selector, &window);
        GetClientRect(selector, &client);
        // The client rectangle starts at 0, so its right side is its width. The difference may be
        // one edge on each side, 4 pixels for an edge of 2. A vertical scroll bar would take more
        // than that.
        EXPECT_LE((window.right - window.left) - client.right, 2 * GetSystemMetrics(SM_CXEDGE));
        RECT first = {}, last = {};
        first.left = last.left = LVIR_ICON;
        SendMessageW(selector, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
        SendMessageW(selector, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&last));
        // The gap left of the first icon's centre must match the gap right of the last one's. In a
        // client area 200 wide, centres at 34 and 166 give 34 on both sides. The tolerance of 3
        // allows for rounding.
        EXPECT_NEAR((first.left + first.right) / 2, client.right - (last.left + last.right) / 2, 3);
    };
    CDialogScript script;
    script.Then([&](HWND dialog) {
        {
            SCOPED_TRACE("at the start");
            checkSelector(dialog);
        }
        // The first click empties the selector and the second fills it again, so the items are
        // placed anew.
        CDialogScript::Click(dialog, CJovEnvDlg::ItemTrayEnable);
        CDialogScript::Click(dialog, CJovEnvDlg::ItemTrayEnable);
        {
            SCOPED_TRACE("switched off and on");
            checkSelector(dialog);
        }
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(1, RunPreferences(1, kPrinter, script));
    EXPECT_EQ(1u, script.StepsRun());
}

TEST_F(PreferencesDialog, TrayIconSwitchOffOnOkRemovesTheAutostartValue)
{
    StoreAll(1, 1, 1, 1);
    // The value is planted by hand so that its absence at the end proves a removal. Without it the
    // last check would also pass if OK did nothing.
    RegTest::SetRunValue(kPrinter, L"\"C:\\old\\jovtray.exe\" /FU \"C:\\nowhere.tmp\" /EF \"HKCU\"");
    CDialogScript script;
    script.Then([&](HWND dialog) {
        CDialogScript::Click(dialog, CJovEnvDlg::ItemTrayEnable);
        EXPECT_EQ(3, SelectorSelection(dialog)) << "the picture without tray icon";
        EXPECT_EQ(0, static_cast<int>(SendDlgItemMessageW(dialog, CJovEnvDlg::ItemTraySelector, LVM_GETITEMCOUNT,
                                                          0, 0)));
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(0, RunPreferences(1, kPrinter, script));
    EXPECT_EQ(0u, Dword(key, L"TrayIconEnable"));
    // The icon chosen earlier stays stored while the switch is off. The 3 seen in the preview is
    // never written as a choice.
    EXPECT_EQ(1u, Dword(key, L"TrayIconSelected"));
    EXPECT_FALSE(RegTest::GetRunValue(kPrinter));
}

TEST_F(PreferencesDialog, CancelWritesNothing)
{
    // Every value is present before the snapshot is taken. A missing one would be filled in from
    // the profile when the dialog opens, and the comparison would fail although Cancel wrote
    // nothing.
    StoreAll(0, 0, 1, 0);
    const std::wstring before = Snapshot(key);
    CDialogScript script;
    script.Then([&](HWND dialog) {
        ClickListIcon(dialog, 1);
        CDialogScript::Click(dialog, CJovEnvDlg::ItemSound);
        // The tray icon is stored as off, which leaves the selector empty. It has to be switched
        // on before an icon can be selected on the next line.
        CDialogScript::Click(dialog, CJovEnvDlg::ItemTrayEnable);
        SelectTrayIcon(dialog, 2);
        CDialogScript::Click(dialog, CJovEnvDlg::ItemDefaults);
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(1, RunPreferences(1, kPrinter, script));
    EXPECT_EQ(before, Snapshot(key));
    EXPECT_FALSE(RegTest::GetRunValue(kPrinter));
}

TEST_F(PreferencesDialog, RestoreDefaultsTakesTheProfileValuesUntilOk)
{
    // The opposite of the profile everywhere.
    StoreAll(0, 1, 0, 0);
    // StoreAll gives all classes one number, so the two classes whose profile default is 0 are set
    // to 1 separately. The tray values already equal the profile's, so the sound and the list are
    // what shows the change.
    SetDword(NotifyKey(), L"009", 1);
    SetDword(NotifyKey(), L"013", 1);
    CDialogScript script;
    script.Then([&](HWND dialog) {
        EXPECT_EQ((Items{{9, 1}, {11, 0}, {12, 0}, {13, 1}, {501, 0}}), ListItems(dialog));
        CDialogScript::Click(dialog, CJovEnvDlg::ItemDefaults);
        EXPECT_EQ((Items{{9, 0}, {11, 1}, {12, 1}, {13, 0}, {501, 1}}), ListItems(dialog));
        EXPECT_TRUE(Checked(dialog, CJovEnvDlg::ItemSound));
        HWND list = GetDlgItem(dialog, CJovEnvDlg::ItemNotifyList);
        wchar_t text[32] = L"";
        LVITEMW sub = {};
        // Column 1 holds the On or Off text. The same structure and buffer serve for both reads,
        // so each text is checked before the next read replaces it.
        sub.iSubItem = 1;
        sub.pszText = text;
        sub.cchTextMax = 32;
        SendMessageW(list, LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&sub));
        EXPECT_STREQ(L"On", text);
        // Entry 0 is class 9, off in the profile. Entry 1, read above, is class 11, which is on.
        SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&sub));
        EXPECT_STREQ(L"Off", text);
        EXPECT_EQ(1u, Dword(NotifyKey(), L"009")) << "nothing is written before OK";
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(0, RunPreferences(1, kPrinter, script));
    EXPECT_EQ(0u, Dword(NotifyKey(), L"009"));
    EXPECT_EQ(1u, Dword(NotifyKey(), L"011"));
    EXPECT_EQ(1u, Dword(key, L"SoundNotifyEnable"));
}

// Filled by the second thread and by CancelDialogs, and checked once the first call has returned.
// The starting value -99 is none of the results expected in these tests, so a call that never
// finished is noticed.
struct SecondCall {
    int result = -99;
    bool showedDialog = false;
};

// Makes the same call for the same printer as the first window, in a thread of its own, so that
// the step can limit how long it waits.
DWORD WINAPI SecondCallThread(void* context)
{
    auto* call = static_cast<SecondCall*>(context);
    call->result = JovwatchSetting(kPrinter, DriverName(1), JovSim::kPortName, ModelId(1), ProfilePath(1).c_str(),
                                   ResourcePath().c_str());
    return 0;
}

// Called for each top-level window of the second thread. #32770 is the system's class for dialog
// boxes, so a message box counts as well. The cancel is posted, not sent, so this thread does not
// wait for the other one to handle it.
BOOL CALLBACK CancelDialogs(HWND window, LPARAM call)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) {
        reinterpret_cast<SecondCall*>(call)->showedDialog = true;
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

// Looks up the preferences window recorded for a printer in the shared map. The result is null
// when the map does not exist, when the printer has no entry, or when its entry holds no window.
HWND PreferencesSlot(const wchar_t* printer)
{
    HANDLE map = OpenMapFile(kDefaultPrinterMapName);
    if (!map) return nullptr;
    HWND window = nullptr;
    if (auto* entries = static_cast<PrinterMapEntry*>(MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0))) {
        // Ends at the table's size or at the end marker, whichever comes first. Names are compared
        // without regard to case.
        for (int i = 0; i < kPrinterMapEntries && entries[i].name[0] != kPrinterMapEndMarker; ++i)
            if (lstrcmpiW(entries[i].name, printer) == 0)
                window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(entries[i].prefsWindow));
        UnmapViewOfFile(entries);
    }
    CloseHandle(map);
    return window;
}

TEST_F(PreferencesDialog, SecondWindowForThePrinterClosesItself)
{
    SecondCall second;
    CDialogScript script(15000);
    script.Then([&](HWND dialog) {
        // The slot must already hold this dialog before the second call starts, as the test is
        // about a printer whose window is recorded.
        EXPECT_EQ(dialog, PreferencesSlot(kPrinter));
        DWORD id = 0;
        HANDLE thread = CreateThread(nullptr, 0, SecondCallThread, &second, 0, &id);
        ASSERT_NE(nullptr, thread);
        // A timeout means that the second call is still busy, most likely in a dialog of its own.
        // Cancelling it lets the thread end while the variable it writes to still exists.
        if (WaitForSingleObject(thread, 5000) == WAIT_TIMEOUT) {
            EnumThreadWindows(id, CancelDialogs, reinterpret_cast<LPARAM>(&second));
            WaitForSingleObject(thread, 5000);
        }
        CloseHandle(thread);
        // The first window keeps its slot.
        EXPECT_EQ(dialog, PreferencesSlot(kPrinter));
        CDialogScript::Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(1, RunPreferences(1, kPrinter, script));
    // A call that finds the slot taken gives the same result as Cancel.
    EXPECT_EQ(1, second.result);
    EXPECT_FALSE(second.showedDialog);
    EXPECT_EQ(nullptr, PreferencesSlot(kPrinter)) << "the slot is released with the window";
}

TEST_F(PreferencesDialog, ResourceLibraryThatCannotLoadShowsNoDialog)
{
    CDialogScript script;
    // The window the script meets here is a message box, not the preferences dialog. It must be
    // closed, or the call would not return.
    script.Then([&](HWND box) {
        EXPECT_EQ(L"Kavri Jovwatch 3", CDialogScript::WindowText(box));
        CDialogScript::Click(box, IDOK);
    });
    script.Arm();
    const std::wstring missing = CSimFixture::InstallFolder(1) + L"\\nosuch.dll";
    // The result -1 sets a failed start apart from OK (0) and Cancel (1).
    EXPECT_EQ(-1, JovwatchSetting(kPrinter, DriverName(1), JovSim::kPortName, ModelId(1), ProfilePath(1).c_str(),
                                  missing.c_str()));
    EXPECT_EQ(1u, script.StepsRun());
}

// The dialog of a model with ink ordering (template 101).
class OrderingPreferences : public PreferencesDialog {
protected:
    // Builds the ordering dialog directly, so these tests do not depend on which dialog
    // JovwatchSetting would choose. The printer data must be set before LoadResourceDll, which
    // takes no path itself, and the library must be loaded before DoModal. The result is the
    // button's ID, not the 0 or 1 of JovwatchSetting.
    int Run(CDialogScript& script)
    {
        GetMonitorState().GetBaseInfo().SetPrinterInformation(kPrinter, DriverName(1), JovSim::kPortName,
                                                              ModelId(1), nullptr, nullptr, nullptr);
        CJovEnvDlg2 dialog(nullptr);
        dialog.SetPrinterInfo(kPrinter, DriverName(1), JovSim::kPortName, ModelId(1), ProfilePath(1).c_str(),
                              ResourcePath().c_str());
        dialog.LoadResourceDll();
        // DoModal returns only when the dialog has closed, so the script must be armed before it.
        script.Arm();
        return static_cast<int>(dialog.DoModal());
    }
};

TEST_F(OrderingPreferences, PromotionValueFollowsTheBannerBox)
{
    // A stored 1 is kept whatever the box says. An unusable 5 becomes 0 when the box is on and is
    // deleted when it is off. A missing value is not created.
    const struct {
        DWORD shown;     // SN_ShowPromotionDlg before (0xDEADBEEF: none)
        DWORD bannerOn;  // the box on OK
        DWORD expected;  // after (0xDEADBEEF: none)
    } cases[] = {
        {1, 1, 1}, {1, 0, 1}, {5, 1, 0}, {5, 0, 0xDEADBEEF}, {0xDEADBEEF, 1, 0xDEADBEEF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << " banner " << c.bannerOn);
        // Stores the opposite of the wanted state, because the step clicks the box once. For
        // bannerOn 1 the entry starts at 0 and the click turns it to 1.
        SetDword(key, L"SN_GetBanner", c.bannerOn ? 0 : 1);
        if (c.shown == 0xDEADBEEF)
            DeleteValue(key, L"SN_ShowPromotionDlg");
        else
            SetDword(key, L"SN_ShowPromotionDlg", c.shown);
        CDialogScript script;
        script.Then([&](HWND dialog) {
            EXPECT_EQ(L"Show offers of the ink shop", CDialogScript::ItemText(dialog, CJovEnvDlg2::ItemBanner));
            EXPECT_TRUE(CDialogScript::ItemEnabled(dialog, CJovEnvDlg2::ItemBanner));
            CDialogScript::Click(dialog, CJovEnvDlg2::ItemBanner);
            CDialogScript::Click(dialog, IDOK);
        });
        EXPECT_EQ(IDOK, Run(script));
        EXPECT_EQ(c.bannerOn, Dword(key, L"SN_GetBanner"));
        EXPECT_EQ(c.expected, Dword(key, L"SN_ShowPromotionDlg"));
    }
}

TEST_F(OrderingPreferences, OrderPopupDefaultComesFromTheDriverAndBadBannerDisablesItsBox)
{
    // 7 is neither on nor off, so the box has no state to show and is disabled, though still
    // visible. The ink-low setting lies in a subkey of its own and is stored as on.
    SetDword(key, L"SN_GetBanner", 7);
    SetDword(key + L"\\IC_JP", L"EnvCheck", 1);
    CDialogScript script;
    script.Then([&](HWND dialog) {
        // The driver's IO_URL key says EnablePopup 1.
        EXPECT_EQ(1u, Dword(key, L"IoEnablePopup"));
        EXPECT_TRUE(IsDlgButtonChecked(dialog, CJovEnvDlg2::ItemOrderPopup) == BST_CHECKED);
        EXPECT_TRUE(CDialogScript::ItemVisible(dialog, CJovEnvDlg2::ItemBanner));
        EXPECT_FALSE(CDialogScript::ItemEnabled(dialog, CJovEnvDlg2::ItemBanner));
        EXPECT_EQ(L"Tell me when the ink runs low", CDialogScript::ItemText(dialog, CJovEnvDlg2::ItemEnvCheck));
        // Both boxes start checked, so one click each must end as 0 in the registry after OK.
        CDialogScript::Click(dialog, CJovEnvDlg2::ItemOrderPopup);
        CDialogScript::Click(dialog, CJovEnvDlg2::ItemEnvCheck);
        CDialogScript::Click(dialog, IDOK);
    });
    EXPECT_EQ(IDOK, Run(script));
    EXPECT_EQ(0u, Dword(key, L"IoEnablePopup"));
    EXPECT_EQ(7u, Dword(key, L"SN_GetBanner")) << "an unusable value is left alone";
    EXPECT_EQ(0u, Dword(key + L"\\IC_JP", L"EnvCheck"));
}

} // namespace
