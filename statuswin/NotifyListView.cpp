/*
 * Drives a Win32 list view as a two-state checklist and keeps each on/off value in the control
 * itself: the item's image index is the value, and the text in column 1 follows it. SetValue
 * writes both, so inserting and toggling go through it. SetModules and Bind must come before
 * Initialize, which loads the texts and pictures used later. SizeColumns belongs after the items
 * are in, because it measures them. Methods that talk to the list do nothing, or return 0, -1 or
 * false, while no window is bound.
 */
#include "NotifyListView.h"

#include "WindowWrappers.h"

#include <cwchar>

namespace {

// Pixels of this colour in the check bitmap become transparent in the image list.
const COLORREF kCheckMask = RGB(0, 0, 128);

// Measures with the list's own font and adds no column padding, which is why SizeColumns adds a
// margin. Null or empty text counts as 0.
int TextWidth(HWND window, const wchar_t* text)
{
    if (!window || !text || !text[0]) return 0;
    return static_cast<int>(SendMessageW(window, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
}

} // namespace

NotifyListView::NotifyListView() : m_images(nullptr), m_hWnd(nullptr), m_resource(nullptr), m_bitmap(nullptr)
{
    m_offText[0] = L'\0';
    m_onText[0] = L'\0';
}

NotifyListView::~NotifyListView()
{
    if (m_images) ImageList_Destroy(m_images);
}

void NotifyListView::SetModules(HMODULE resource, HMODULE bitmap)
{
    m_resource = resource;
    m_bitmap = bitmap;
}

void NotifyListView::Initialize()
{
    if (!m_hWnd) return;
    LoadStringW(m_resource, StringOn, m_onText, 260);
    LoadStringW(m_resource, StringOff, m_offText, 260);
    // Loaded once and reused if Initialize runs again. The bitmap is cut into 16-pixel-wide
    // pictures: pixels 0 to 15 are image 0, 16 to 31 image 1.
    if (!m_images && m_bitmap)
        m_images = ImageList_LoadImageW(m_bitmap, MAKEINTRESOURCEW(BitmapChecks), 16, 1, kCheckMask, IMAGE_BITMAP,
                                        LR_CREATEDIBSECTION);
    if (m_images) SendMessageW(m_hWnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_images));

    // The image list is this object's: the list view only borrows it
    // (without LVS_SHAREIMAGELISTS it would destroy it too).
    LONG_PTR style = GetWindowData(m_hWnd, GWL_STYLE);
    // The view type is a small number held in the style, not a set of flags, so it is cleared
    // first. A list created as LVS_LIST (3) would still be 3 after adding LVS_REPORT (1).
    style &= ~static_cast<LONG_PTR>(LVS_TYPEMASK | LVS_AUTOARRANGE);
    style |= LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | LVS_SHAREIMAGELISTS;
    SetWindowData(m_hWnd, GWL_STYLE, style);

    WCHAR header[260] = L"";
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = 100;
    column.pszText = header;
    LoadStringW(m_resource, StringHeaderItem, header, 260);
    column.iSubItem = 0;
    SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // Emptied so that a failed load gives a blank second heading instead of repeating the first.
    header[0] = L'\0';
    LoadStringW(m_resource, StringHeaderState, header, 260);
    column.iSubItem = 1;
    SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
}

int NotifyListView::InsertItem(const wchar_t* text, int value, int notifyClass)
{
    if (!m_hWnd) return -1;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = 0;
    item.pszText = const_cast<wchar_t*>(text ? text : L"");
    item.iImage = value ? 1 : 0;
    item.lParam = notifyClass;
    int index = static_cast<int>(SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // The insert fills column 0 only; this adds the state text in column 1. The returned index
    // holds until another insert at the top or a sort moves the item.
    if (index >= 0) SetValue(index, value ? 1 : 0);
    return index;
}

int NotifyListView::GetCount() const
{
    return m_hWnd ? static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int NotifyListView::GetValue(int index) const
{
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    if (!m_hWnd || !SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return item.iImage;
}

int NotifyListView::GetClass(int index) const
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!m_hWnd || !SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return static_cast<int>(item.lParam);
}

void NotifyListView::SetValue(int index, int value)
{
    if (!m_hWnd) return;
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    // Any nonzero value is stored as 1, so GetValue reads back 0 or 1 and Toggle can flip it.
    item.iImage = value ? 1 : 0;
    SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    LVITEMW sub = {};
    sub.iSubItem = 1;
    sub.pszText = value ? m_onText : m_offText;
    SendMessageW(m_hWnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
}

void NotifyListView::Toggle(int index)
{
    int value = GetValue(index);
    // GetValue gives -1 for a missing item or window, and then nothing is written.
    if (value < 0) return;
    SetValue(index, value ? 0 : 1);
}

bool NotifyListView::ToggleAt(POINT clientPoint)
{
    if (!m_hWnd) return false;
    LVHITTESTINFO hit = {};
    hit.pt = clientPoint;
    int index = static_cast<int>(SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // The index test matters as well as the flags: LVHT_ONITEMSTATEICON has the same bit value as
    // LVHT_ABOVE, so the flags alone would accept a point above the client area.
    if (index < 0 || !(hit.flags & (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON))) return false;
    Toggle(index);
    return true;
}

void NotifyListView::ToggleSelected()
{
    if (!m_hWnd) return;
    int index = -1;
    for (;;) {
        // The search starts after the given index, so -1 begins at the first item and each later
        // call moves on. Toggling leaves the selection alone, so no item is visited twice.
        index = static_cast<int>(SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(index), LVNI_SELECTED));
        if (index < 0) break;
        Toggle(index);
    }
}

int CALLBACK NotifyListView::CompareClasses(LPARAM a, LPARAM b, LPARAM)
{
    // Compared rather than subtracted: a difference cut down to int could have the wrong sign.
    return a < b ? -1 : (a > b ? 1 : 0);
}

void NotifyListView::SortByClass()
{
    // LVM_SORTITEMS hands the compare function the items' lParam values, here the classes, not
    // their indexes.
    if (m_hWnd) SendMessageW(m_hWnd, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&NotifyListView::CompareClasses));
}

void NotifyListView::SizeColumns()
{
    if (!m_hWnd) return;
    const int e = TextWidth(m_hWnd, L"HH");
    WCHAR header[260] = L"";
    LoadStringW(m_resource, StringHeaderState, header, 260);
    int s = TextWidth(m_hWnd, m_onText);
    if (TextWidth(m_hWnd, m_offText) > s) s = TextWidth(m_hWnd, m_offText);
    if (TextWidth(m_hWnd, header) > s) s = TextWidth(m_hWnd, header);
    // From here on the state column's width already includes one margin; the item column's margin
    // is added separately below.
    s += e;

    header[0] = L'\0';
    LoadStringW(m_resource, StringHeaderItem, header, 260);
    int w = TextWidth(m_hWnd, header);
    int iconWidth = 0, iconHeight = 0;
    if (m_images) ImageList_GetIconSize(m_images, &iconWidth, &iconHeight);
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        WCHAR text[260] = L"";
        LVITEMW item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 260;
        SendMessageW(m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        int width = TextWidth(m_hWnd, text) + iconWidth;
        if (width > w) w = width;
    }
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    const int c = client.right - client.left;
    int first, second;
    // When space is short the state column keeps its full width and the item column takes the
    // rest; otherwise the spare pixels are split evenly. With w 150, e 20 and s 60, a client width
    // of 300 leaves 70 spare, giving 205 and 95; a width of 200 gives 140 and 60.
    if (c < w + e + s) {
        first = c - s;
        second = s;
    } else {
        first = w + e + (c - w - e - s) / 2;
        second = c - first;
    }
    SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(first, 0));
    SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(second, 0));
}
