/*
 * Turns a list view into an icon picker by replacing its window procedure and painting the frames
 * and icons itself. Subclass must come first, since Initialize and ShowForm do nothing without a
 * window; Initialize then sets the style, builds the image list and calls ShowForm, which fills or
 * empties the list by the enabled flag. SetEnabled and SetSelected only store their value, so a
 * caller follows them with ShowForm or a repaint. The window procedure finds the object through
 * GWLP_USERDATA until WM_DESTROY or the destructor ends the subclassing.
 */
#include "TrayIconSelector.h"

#include "WindowWrappers.h"

namespace {

COLORREF MeanColour(COLORREF a, COLORREF b)
{
    // Each channel is averaged apart, so none carries into its neighbour; halves round down, so
    // 240 and 255 give 247.
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

void FrameRect(HDC dc, const RECT& rect, COLORREF colour)
{
    // The Win32 function, reached with :: because this helper hides its name, draws a border one
    // unit thick, so thicker frames take several calls.
    HBRUSH brush = CreateSolidBrush(colour);
    ::FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

} // namespace

TrayIconSelector::TrayIconSelector()
    : m_images(nullptr), m_hWnd(nullptr), m_previous(nullptr), m_enabled(0), m_selected(0), m_focus(0),
      m_checkSpread(0)
{
}

TrayIconSelector::~TrayIconSelector()
{
    // The window gets its old procedure back first, so no later message reaches a destroyed
    // object.
    Unsubclass();
    if (m_images) ImageList_Destroy(m_images);
}

void TrayIconSelector::Subclass(HWND list)
{
    // A second call must not go through: it would store SubclassProc as its own predecessor, and
    // passing a message on would then recurse without end.
    if (!list || m_previous) return;
    m_hWnd = list;
    // The object pointer goes in before the procedure, because SubclassProc looks it up for each
    // message it receives.
    SetWindowData(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowData(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TrayIconSelector::SubclassProc)));
}

void TrayIconSelector::Unsubclass()
{
    // A window that is already destroyed has nothing to restore, hence the IsWindow test.
    if (m_hWnd && m_previous && IsWindow(m_hWnd)) {
        SetWindowData(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        SetWindowData(m_hWnd, GWLP_USERDATA, 0);
    }
    m_previous = nullptr;
}

void TrayIconSelector::SetFocusFlag(int focus)
{
    m_focus = focus;
    // The focus flag decides the colour of the inner frames, so a change shows only after a
    // repaint.
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void TrayIconSelector::Initialize(HMODULE bitmapModule)
{
    if (!m_hWnd) return;
    // The image list is this object's: the list view only borrows it
    // (without LVS_SHAREIMAGELISTS it would destroy it too).
    LONG_PTR style = GetWindowData(m_hWnd, GWL_STYLE);
    // LVS_ICON is zero, so OR alone could not select the icon view; the old type bits have to be
    // cleared first.
    style &= ~static_cast<LONG_PTR>(LVS_TYPEMASK);
    style |= LVS_ICON | LVS_SINGLESEL | LVS_SHAREIMAGELISTS;
    SetWindowData(m_hWnd, GWL_STYLE, style);
    // The image list is built once and kept, so a repeated call only applies it again.
    if (!m_images) {
        m_images = ImageList_Create(IconSize, IconSize, ILC_COLOR32 | ILC_MASK, IconCount, 0);
        for (int i = 0; i < IconCount && m_images; ++i) {
            HICON icon = static_cast<HICON>(
                LoadImageW(bitmapModule, MAKEINTRESOURCEW(FirstIcon + i), IMAGE_ICON, IconSize, IconSize, 0));
            // The image list keeps its own copy, so the loaded icon is destroyed here. An icon
            // that fails to load adds no image, and the ones after it take lower indexes.
            if (icon) {
                ImageList_AddIcon(m_images, icon);
                DestroyIcon(icon);
            }
        }
    }
    if (m_images) SendMessageW(m_hWnd, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images));
    ShowForm();
}

void TrayIconSelector::ShowForm()
{
    if (!m_hWnd) return;
    // Emptying the list first lets this run again without doubling the items.
    SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    if (!m_enabled) {
        COLORREF grey = MeanColour(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW));
        SendMessageW(m_hWnd, LVM_SETBKCOLOR, 0, grey);
        SendMessageW(m_hWnd, LVM_SETTEXTBKCOLOR, 0, grey);
        InvalidateRect(m_hWnd, nullptr, TRUE);
        return;
    }
    SendMessageW(m_hWnd, LVM_SETBKCOLOR, 0, GetSysColor(COLOR_WINDOW));
    SendMessageW(m_hWnd, LVM_SETTEXTBKCOLOR, 0, GetSysColor(COLOR_WINDOW));
    const int count = m_images ? ImageList_GetImageCount(m_images) : 0;
    // Only one to three images are spread by hand; a larger set would keep the list view's own
    // arrangement.
    const bool spread = count > 0 && count < 4;
    if (spread) {
        // No scroll bar: the style goes on before the items, since the list
        // view shows a bar while they are inserted (the control is lower
        // than its icon spacing) and LVS_NOSCROLL set later only stops it
        // from updating the bar, not from showing it. A bar shown already
        // goes with its style, and the frame change gives the client area
        // its width back.
        const LONG_PTR style = GetWindowData(m_hWnd, GWL_STYLE);
        const LONG_PTR bars = WS_HSCROLL | WS_VSCROLL;
        SetWindowData(m_hWnd, GWL_STYLE, (style | LVS_NOSCROLL) & ~bars);
        if (style & bars)
            SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    for (int i = 0; i < count; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_IMAGE | LVIF_TEXT;
        item.iItem = i;
        // The item refers to its image by the same index; Paint compares that image index, not the
        // item's position, with m_selected.
        item.iImage = i;
        item.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    if (spread) {
        SpreadItems(true);
        // The list view may arrange its icons once more on its first paint
        // (Wine's does, when it works out its item sizes): the next paint
        // puts them back if so.
        m_checkSpread = 1;
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Divides the width left over by the icons into equal gaps, one more than there are icons. With a
// client width of 200 and three icons the gap is (200 - 96) / 4 = 26, which puts them at 26, 84
// and 142. The result tells how the items stood before the call, so a call that moves something
// still returns false.
bool TrayIconSelector::SpreadItems(bool move)
{
    const int count = static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    const int gap = (client.right - count * IconSize) / (count + 1);
    const int y = (client.bottom - IconSize) / 2;
    bool placed = true;
    for (int i = 0; i < count; ++i) {
        POINT at = {gap + i * (gap + IconSize), y};
        POINT now = {};
        SendMessageW(m_hWnd, LVM_GETITEMPOSITION, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&now));
        if (now.x == at.x && now.y == at.y) continue;
        placed = false;
        if (move) SendMessageW(m_hWnd, LVM_SETITEMPOSITION32, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&at));
    }
    return placed;
}

int TrayIconSelector::GetItemImage(int index) const
{
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = index;
    if (!m_hWnd || !SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return item.iImage;
}

bool TrayIconSelector::GetIconRect(int index, RECT* rect) const
{
    if (!m_hWnd || !rect) return false;
    // LVM_GETITEMRECT reads from left which part of the item is wanted, then overwrites the whole
    // rectangle.
    rect->left = LVIR_ICON;
    return SendMessageW(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)) != 0;
}

void TrayIconSelector::ClearItemState(int index)
{
    if (!m_hWnd) return;
    LVITEMW item = {};
    // The mask names the bits to change; with state zero both are cleared and other state bits
    // stay as they are.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

void TrayIconSelector::Paint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (dc && m_enabled) {
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        const int count = static_cast<int>(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
        RECT client = {};
        GetClientRect(m_hWnd, &client);
        for (int i = 0; i < count; ++i) {
            RECT icon = {};
            if (!GetIconRect(i, &icon)) continue;
            const int image = GetItemImage(i);
            // The list view's icon rectangle can be larger than the image, so the image is centred
            // in it: a rectangle from 10 to 58 gives x = (68 - 32) / 2 = 18.
            const int x = (icon.left + icon.right - IconSize) / 2;
            const int y = (icon.top + icon.bottom - IconSize) / 2;
            RECT around = {x, y, x + IconSize, y + IconSize};
            const bool chosen = image == m_selected;
            // The rings grow outwards by one pixel. For the chosen icon rings 4 and 5 are always
            // highlighted and rings 1 to 3 only with the focus flag; other icons get all five in
            // the window colour, which wipes the frame of an earlier choice.
            for (int f = 1; f <= FrameCount; ++f) {
                RECT frame = {around.left - f, around.top - f, around.right + f, around.bottom + f};
                COLORREF colour = window;
                if (chosen) colour = (f >= 4 || m_focus) ? highlight : window;
                FrameRect(dc, frame, colour);
            }
            if (chosen) {
                RECT below = {around.left - FrameCount, around.bottom + FrameCount, around.right + FrameCount,
                              client.bottom};
                HBRUSH brush = CreateSolidBrush(window);
                FillRect(dc, &below, brush);
                DeleteObject(brush);
            }
            if (m_images && image >= 0) ImageList_Draw(m_images, image, dc, x, y, ILD_TRANSPARENT);
        }
    }
    // The old procedure paints into the same device context, passed in wParam, so this has to
    // happen before EndPaint releases it.
    if (dc) CallPrevWindowProc(m_previous, m_hWnd, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    EndPaint(m_hWnd, &paint);
    if (m_checkSpread && m_enabled) {
        // Clearing the flag before the repaint is requested limits the check to one paint after
        // each ShowForm.
        m_checkSpread = 0;
        if (!SpreadItems(false)) {
            SpreadItems(true);
            InvalidateRect(m_hWnd, nullptr, TRUE);
        }
    }
}

LRESULT CALLBACK TrayIconSelector::SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TrayIconSelector*>(GetWindowData(hWnd, GWLP_USERDATA));
    // Covers messages that arrive before m_previous is stored or after the subclassing has ended.
    if (!self || !self->m_previous) return DefWindowProcW(hWnd, message, wParam, lParam);
    // Copied now because Unsubclass clears the member during WM_DESTROY, while the old procedure
    // must still get that message.
    WNDPROC previous = self->m_previous;
    switch (message) {
    case WM_PAINT:
        if (self->m_enabled) {
            self->Paint();
            return 0;
        }
        break;
    case WM_DESTROY:
        self->Unsubclass();
        break;
    default:
        break;
    }
    return CallPrevWindowProc(previous, hWnd, message, wParam, lParam);
}
