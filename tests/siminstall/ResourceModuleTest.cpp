// The model resource module and bitmap module hold what the monitor asks
// them for, under the ids it uses.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "SimFixture.h"
#include "../../simulated/resmodule/ResIds.h"

namespace {

class SimResources : public ::testing::Test {
protected:
    static HMODULE Load(const wchar_t* name)
    {
        std::wstring path = std::wstring(JovSim::kInstallFolder) + L"\\" + name;
        return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    void SetUp() override
    {
        m_res = Load(JovSim::kResDll);
        m_bmp = Load(JovSim::kBmpDll);
        m_res2 = Load(JovSim::kResDll2);
        ASSERT_NE(m_res, nullptr);
        ASSERT_NE(m_bmp, nullptr);
        ASSERT_NE(m_res2, nullptr);
    }
    void TearDown() override
    {
        if (m_res) FreeLibrary(m_res);
        if (m_bmp) FreeLibrary(m_bmp);
        if (m_res2) FreeLibrary(m_res2);
    }
    static std::wstring String(HMODULE module, UINT id)
    {
        wchar_t text[512] = {};
        int n = LoadStringW(module, id, text, 512);
        return std::wstring(text, n > 0 ? n : 0);
    }
    HMODULE m_res = nullptr;
    HMODULE m_bmp = nullptr;
    HMODULE m_res2 = nullptr; // the four-ink model's resource module
};

TEST_F(SimResources, StringsUnderTheirIds)
{
    EXPECT_FALSE(String(m_res, IDS_MONITOR_CAPTION).empty());
    EXPECT_EQ(String(m_res, IDS_LOCAL_POLL_SECONDS), L"10");
    EXPECT_FALSE(String(m_res, IDS_MAP_UNUSABLE).empty());
    EXPECT_FALSE(String(m_res, IDS_VIEW_OPEN_FAILED).empty());
    EXPECT_EQ(String(m_res, IDS_LANGUAGE_CHECK), L"jovres");
    EXPECT_FALSE(String(m_res, IDM_TRAY_README).empty());
    // Both models' tray menus have the ink-order item, with its picture.
    EXPECT_FALSE(String(m_res, IDM_TRAY_INK_ORDER).empty());
    EXPECT_FALSE(String(m_res2, IDM_TRAY_INK_ORDER).empty());
    EXPECT_NE(FindResourceW(m_bmp, MAKEINTRESOURCEW(IDM_TRAY_INK_ORDER), RT_BITMAP), nullptr);
    EXPECT_EQ(String(m_bmp, IDS_LANGUAGE_CHECK), L"jovbmp");
}

// String 1000 counts the notification class names that follow it: five in
// the eight-ink model's module, three (none for the maintenance tank, which
// that model lacks) in the four-ink model's.
TEST_F(SimResources, NotificationClassNamesMatchTheirCount)
{
    for (const auto& module : {std::make_pair(m_res, 5), std::make_pair(m_res2, 3)}) {
        SCOPED_TRACE(module.second);
        int count = _wtoi(String(module.first, IDS_NOTIFY_ITEM_COUNT).c_str());
        ASSERT_EQ(module.second, count);
        for (int i = 0; i < count; ++i) EXPECT_FALSE(String(module.first, IDS_NOTIFY_ITEM_FIRST + i).empty()) << i;
        EXPECT_TRUE(String(module.first, IDS_NOTIFY_ITEM_FIRST + count).empty());
    }
}

TEST_F(SimResources, TrayMenuAndVersionDialog)
{
    HMENU menu = LoadMenuW(m_res, MAKEINTRESOURCEW(IDR_TRAY_MENU));
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemID(popup, 0), static_cast<UINT>(IDM_TRAY_STATUS));
    EXPECT_EQ(GetMenuItemID(popup, 1), static_cast<UINT>(IDM_TRAY_PREFERENCES));
    DestroyMenu(menu);
    EXPECT_NE(FindResourceW(m_res, MAKEINTRESOURCEW(IDD_VERSION), RT_DIALOG), nullptr);
}

// Both modules carry the pictures, at the sizes the views draw them: an
// image control takes its bitmap's size and draws the picture in its own
// drawing size, so a bitmap of another size is cut or leaves part of the
// picture empty. The four-ink model's resource module carries the same.
TEST_F(SimResources, BitmapsAndIconsInBothModules)
{
    struct Bitmap { UINT id; LONG width, height; };
    for (HMODULE module : {m_res, m_bmp, m_res2}) {
        for (Bitmap b : {Bitmap{IDB_HEADER, 120, 42}, Bitmap{IDB_ANIM_FIRST, 111, 88}, Bitmap{IDB_ANIM_FIRST + 1, 111, 88},
                         Bitmap{IDB_ANIM_FIRST + 2, 111, 88}, Bitmap{IDB_TANK, 73, 42}, Bitmap{IDM_TRAY_README, 16, 16},
                         Bitmap{IDB_STATUS_OK, 111, 88}, Bitmap{IDB_STATUS_WARN, 111, 88}, Bitmap{IDB_STATUS_ERROR, 111, 88},
                         Bitmap{IDB_GUIDE_RED, 160, 120}, Bitmap{IDB_GUIDE_GREEN, 160, 120},
                         Bitmap{IDB_GUIDE_BLUE, 160, 120}, Bitmap{IDB_GUIDE_YELLOW, 160, 120},
                         Bitmap{IDB_DBSIDE_PICTURE, 418, 102}, Bitmap{IDB_ENTRY_ICON_SECOND, 105, 80},
                         Bitmap{IDB_ENTRY_ICON_FIRST, 105, 80}, Bitmap{IDB_PREF_ICON_SECOND, 105, 80},
                         Bitmap{IDB_PREF_ICON_THIRD, 105, 80}, Bitmap{IDB_PREF_CHECKS, 32, 16}}) {
            HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(b.id), IMAGE_BITMAP, 0, 0, 0));
            ASSERT_NE(bitmap, nullptr) << b.id;
            BITMAP info = {};
            GetObjectW(bitmap, sizeof info, &info);
            EXPECT_EQ(info.bmWidth, b.width) << b.id;
            EXPECT_EQ(info.bmHeight, b.height) << b.id;
            DeleteObject(bitmap);
        }
        for (UINT id : {IDI_PREF_INFO, IDI_PREF_SOUND, IDI_VIEW_INFO, IDI_TRAY_OK, IDI_TRAY_WARN, IDI_TRAY_ERROR, IDI_TANK,
                        IDI_TANK_FULL}) {
            for (int size : {16, 32}) {
                HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
                EXPECT_NE(icon, nullptr) << id << " " << size;
                if (icon) DestroyIcon(icon);
            }
        }
    }
    // The ink meters' warning marks, in the modules that the status window
    // and the ink-order dialog hand to their meters: four sizes per family
    // from the largest, each with its mask of the same size.
    const LONG markSides[] = {24, 16, 12, 8};
    for (HMODULE module : {m_res, m_res2}) {
        for (UINT family : {IDB_METER_LOW_24, IDB_METER_OUT_24}) {
            for (int i = 0; i < 4; ++i) {
                const LONG side = markSides[i];
                for (UINT id : {family + 4 * i, family + 4 * i + 2}) {
                    HBITMAP bitmap =
                        static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
                    ASSERT_NE(bitmap, nullptr) << id;
                    BITMAP info = {};
                    GetObjectW(bitmap, sizeof info, &info);
                    EXPECT_EQ(info.bmWidth, side) << id;
                    EXPECT_EQ(info.bmHeight, side) << id;
                    DeleteObject(bitmap);
                }
            }
        }
    }
}

// The 32-bit pixels of a bitmap resource, top row first; empty when the
// module lacks it.
std::vector<DWORD> BitmapPixels(HMODULE module, UINT id, int side)
{
    std::vector<DWORD> pixels;
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
    if (!bitmap) return pixels;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    pixels.resize(static_cast<size_t>(side) * side);
    HDC screen = GetDC(nullptr);
    if (GetDIBits(screen, bitmap, 0, side, pixels.data(), &info, DIB_RGB_COLORS) != side) pixels.clear();
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    return pixels;
}

// A meter draws a mark's mask (MERGEPAINT) and then its picture (SRCAND):
// the picture is white wherever the mask is, so that the meter shows
// through around the mark, and the mask covers a shape, not the square.
TEST_F(SimResources, WarningMarksLeaveTheMeterAroundTheirShape)
{
    const int sides[] = {24, 16, 12, 8};
    for (HMODULE module : {m_res, m_res2}) {
        for (UINT family : {IDB_METER_LOW_24, IDB_METER_OUT_24}) {
            for (int i = 0; i < 4; ++i) {
                const UINT id = family + 4 * i;
                const int side = sides[i];
                const std::vector<DWORD> picture = BitmapPixels(module, id, side);
                const std::vector<DWORD> mask = BitmapPixels(module, id + 2, side);
                ASSERT_FALSE(picture.empty()) << id;
                ASSERT_FALSE(mask.empty()) << id + 2;
                int around = 0, tinted = 0;
                for (size_t k = 0; k < picture.size(); ++k) {
                    if ((mask[k] & 0xFFFFFF) != 0xFFFFFF) continue;
                    ++around;
                    if ((picture[k] & 0xFFFFFF) != 0xFFFFFF) ++tinted;
                }
                EXPECT_EQ(0, tinted) << id << ": picture pixels outside the mask";
                EXPECT_GT(around, side * side / 8) << id << ": the mask covers the whole square";
                EXPECT_LT(around, side * side * 3 / 4) << id << ": the mask covers too little";
            }
        }
    }
}

} // namespace
