/*
 * Draws an ink level as a tank or a bar, with an optional warning bitmap and percentage label. The
 * owner sends WM_USER with a kind and a record; Update makes the kind the drawing type, takes over
 * the fields that kind uses and invalidates. The setup kinds 0, 5, 9, 13 and 28 must come first,
 * because later kinds reuse the code, slot and bitmap module they stored. Paint builds the picture
 * in memory: the body, then the warning placed by the geometry left in TankFrame, then the copy to
 * the window, which leaves out the key colour unless the meter is opaque.
 */
#include "InkMeter.h"

#include "GaugeClasses.h"

#include <algorithm>
#include <cwchar>
#include <new>

namespace {

// A COLORREF is 0x00BBGGRR, so the key is red 0, green 128, blue 128. A part drawn in exactly this
// colour would become a hole in a transparent meter.
const COLORREF kTransparentKey = 0x808000;
const COLORREF kWhite = 0xFFFFFF;
const COLORREF kBlack = 0x000000;

// Fill colours of the colour codes 1..14 (index 0 unused).
const COLORREF kFillColours[15] = {
    0x000000, 0x000000, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFF80, 0xFF80FF, 0x008080,
    0x808080, 0x5000FF, 0xFF0050, 0xC0C0C0, 0xC4C4C4, 0x0096FF, 0x00FF3C,
};

// Band i runs from percent * i to percent * (i + 1) hundredths of the face width. Where the sum
// passes 100 (3 x 34 = 102, 6 x 17 = 102), lastToEdge pins the last band to the edge.
struct BandLayout {
    int bands;
    int percent;      // width of one band in percent of the front face
    bool lastToEdge;  // the last band ends at the front face's right edge
    COLORREF colours[6];
};

// Band layouts 2..8 of the multi-colour tank (band 0 at the left).
const BandLayout kBandLayouts[9] = {
    {0, 0, false, {}},
    {0, 0, false, {}},
    {2, 50, false, {0xFFFF00, 0xFFFF80}},
    {2, 50, false, {0xFF00FF, 0xFF80FF}},
    {3, 34, true, {0xFFFF00, 0xFF00FF, 0x00FFFF}},
    {4, 25, false, {0xFFFF00, 0x00FFFF, 0x000000, 0xFF00FF}},
    {5, 20, false, {0xFFFF00, 0xFFFF80, 0xFF00FF, 0xFF80FF, 0x00FFFF}},
    {6, 17, true, {0xFFFF00, 0xFFFF80, 0xFF00FF, 0xFF80FF, 0x008080, 0x00FFFF}},
    {4, 25, false, {0x000000, 0xFF00FF, 0xFFFF00, 0x00FFFF}},
};

// Null for codes outside 2 to 8; entries 0 and 1 of the table only keep the index equal to the
// code.
const BandLayout* LayoutOf(int code)
{
    return code >= 2 && code <= 8 ? &kBandLayouts[code] : nullptr;
}

// These groups decide what Paint draws and which level it shows. Types 4, 17, 21 to 27 and 34
// belong to none of them and get only the background.
bool IsBlackTank(int type) { return (type >= 0 && type <= 3) || type == 19; }
bool IsMultiTank(int type) { return (type >= 5 && type <= 8) || type == 20; }
bool IsSingleTank(int type) { return type >= 9 && type <= 12; }
bool IsReducedTank(int type) { return (type >= 13 && type <= 16) || type == 18; }
bool IsTank(int type) { return IsBlackTank(type) || IsMultiTank(type) || IsSingleTank(type) || IsReducedTank(type); }
bool IsBar(int type) { return type >= 28 && type <= 33; }
bool IsDithered(int type) { return type == 18 || type == 19 || type == 20; }

int ClampPercent(int value) { return std::min(100, std::max(0, value)); }
int ClampByte(int value) { return std::min(255, std::max(0, value)); }

// Clamping keeps a channel from wrapping round: 250 + 84 gives 255, not 78.
COLORREF AddToChannels(COLORREF colour, int delta)
{
    return RGB(ClampByte(GetRValue(colour) + delta), ClampByte(GetGValue(colour) + delta),
               ClampByte(GetBValue(colour) + delta));
}

// Right and bottom are exclusive. Callers rely on an empty box drawing nothing: at level 0 the ink
// box has equal top and bottom.
void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (right <= left || bottom <= top)
        return;
    RECT box = {left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
}

void DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void FillPolygon(HDC dc, const POINT* points, int count, COLORREF fill, COLORREF edge)
{
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, points, count);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// An 8 x 8 checkerboard brush: the pattern's set pixels in `first`, the
// others in `second`; the inverted variant swaps the two phases.
void FillChecker(HDC dc, int left, int top, int right, int bottom, COLORREF first, COLORREF second, bool inverted)
{
    if (right <= left || bottom <= top)
        return;
    // Rows of a monochrome bitmap are padded to 16 bits, hence a WORD for 8 pixels. 0xAA and 0x55
    // are complements (10101010 and 01010101), so alternating them makes the checkerboard.
    WORD rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = ((i % 2 == 0) != inverted) ? 0xAA : 0x55;
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    // A brush made from a monochrome bitmap paints 1 bits in the DC's background colour and 0 bits
    // in its text colour, so the first colour has to be the background.
    COLORREF oldText = SetTextColor(dc, second);
    COLORREF oldBack = SetBkColor(dc, first);
    RECT box = {left, top, right, bottom};
    FillRect(dc, &box, brush);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    DeleteObject(brush);
    DeleteObject(pattern);
}

// Every other pixel of the box turned white (the pattern ORed into the picture).
void OverlayWhiteChecker(HDC dc, const RECT& box)
{
    WORD rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = (i % 2 == 0) ? 0xAA : 0x55;
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(pattern);
    COLORREF oldText = SetTextColor(dc, kBlack);
    COLORREF oldBack = SetBkColor(dc, kWhite);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, 0x00FA0089);  // dest OR pattern
    SelectObject(dc, old);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    DeleteObject(brush);
    DeleteObject(pattern);
}

// A module handle from the owner is used only while it names a loaded module.
// A module loaded as a data file or an image resource (LoadLibraryEx with
// LOAD_LIBRARY_AS_DATAFILE or LOAD_LIBRARY_AS_IMAGE_RESOURCE) is not in the
// loader's list: its handle is the base of its mapped view with a low bit
// set, which the resource functions take as it is. Such a handle is used
// while a mapped view begins at that base.
bool IsLoadedModule(HMODULE module)
{
    const ULONG_PTR value = reinterpret_cast<ULONG_PTR>(module);
    if (!value)
        return false;
    // The lookup accepts an address anywhere inside a module, hence the comparison with the base
    // it returns. The reference count stays unchanged, so there is nothing to free.
    if ((value & 3) == 0) {
        HMODULE found = nullptr;
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCWSTR>(module), &found) &&
               found == module;
    }
    const void* base = reinterpret_cast<const void*>(value & ~static_cast<ULONG_PTR>(3));
    MEMORY_BASIC_INFORMATION view = {};
    // An AllocationBase equal to base shows that the view begins here and does not merely cover
    // the address; the type test rejects private memory, such as a heap that took over the range.
    return VirtualQuery(base, &view, sizeof view) == sizeof view && view.AllocationBase == base &&
           view.State == MEM_COMMIT && (view.Type == MEM_MAPPED || view.Type == MEM_IMAGE);
}

bool BitmapWidth(HMODULE module, int id, int* width, int* height)
{
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    if (!bitmap)
        return false;
    BITMAP info = {};
    bool ok = GetObjectW(bitmap, sizeof info, &info) != 0;
    DeleteObject(bitmap);
    if (!ok)
        return false;
    *width = info.bmWidth;
    *height = info.bmHeight;
    return true;
}

// Copies a square: the caller passes the bitmap's width, which serves as height too. A missing
// resource draws nothing.
void BlitResource(HDC dc, HMODULE module, int id, int x, int y, int size, DWORD rop)
{
    HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    if (!bitmap)
        return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(dc, x, y, size, size, source, 0, 0, rop);
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(bitmap);
}

}  // namespace

// Geometry of the drawn tank or bar that the warning bitmap and the label
// are placed against.
struct CInkMeter::TankFrame {
    // Stays false for a type that is neither tank nor bar, which keeps Paint from placing a
    // warning.
    bool valid = false;
    int top = 0;       // T: top of the ink body (the client top for bars)
    // Inclusive for a tank (its last row), but one past the last row for a bar.
    int bottom = 0;    // B: bottom of the ink body (the client bottom for bars)
    int right = 0;     // X: right edge of the body (the client right for bars)
    int unit = 0;      // u (0 for bars)
    int freeAbove = 0; // F: height left free by a reduced tank
    int levelY = 0;    // L
    int left = 0;      // left edge of the body
    int faceRight = 0; // right edge of the front face
};

// The outcome of one attempt to place the warning. While ok is false the rows may be half filled
// in and must not be used; afterP0 tells DrawLabel that the label lies on the front face.
struct CInkMeter::Placement {
    bool ok = false;
    int bitmapY = 0;
    int labelY = 0;
    bool afterP0 = false;
};

CInkMeter::CInkMeter(HWND window) : m_window(window)
{
    GetClientRect(window, &m_createRect);
    Clamp();
    // LOGPALETTE already contains one entry, so 63 more make 64. The greys run from 0 to 251 (63 *
    // 255 / 64, rounded). CreatePalette can fail, so users of m_palette test for null.
    char buffer[sizeof(LOGPALETTE) + 63 * sizeof(PALETTEENTRY)] = {};
    LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(buffer);
    palette->palVersion = 0x300;
    palette->palNumEntries = 64;
    for (int i = 0; i < 64; ++i) {
        BYTE grey = static_cast<BYTE>(MulDiv(i, 255, 64));
        palette->palPalEntry[i].peRed = grey;
        palette->palPalEntry[i].peGreen = grey;
        palette->palPalEntry[i].peBlue = grey;
        palette->palPalEntry[i].peFlags = 0;
    }
    m_palette = CreatePalette(palette);
}

CInkMeter::~CInkMeter()
{
    if (m_palette)
        DeleteObject(m_palette);
}

// Null until WM_CREATE has stored the object and again after WM_DESTROY, so callers must test it.
CInkMeter* CInkMeter::FromWindow(HWND window)
{
    return reinterpret_cast<CInkMeter*>(GetWindowLongPtrW(window, 0));
}

LRESULT CALLBACK CInkMeter::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CInkMeter* self = FromWindow(window);
    switch (message) {
    case WM_CREATE: {
        CInkMeter* meter = new (std::nothrow) CInkMeter(window);
        if (!meter)
            return -1;
        SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(meter));
        return 0;
    }
    case WM_DESTROY:
        if (self) {
            // Cleared before the delete, so that a later message finds null instead of a dead
            // object.
            SetWindowLongPtrW(window, 0, 0);
            delete self;
        }
        return 0;
    case WM_ENABLE:
        if (self)
            self->OnEnable(wParam != 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc)
            PaintGauge(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        if (wParam)
            PaintGauge(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        // -1 means that clicks are not reported. The parent gets WM_COMMAND as from a button: the
        // id in the low word, notification code 0, the window in lParam. Nothing may read self
        // after the send, as the parent can destroy the meter in its handler.
        if (self && self->m_command != -1) {
            if (HWND parent = GetParent(window))
                SendMessageW(parent, WM_COMMAND, LOWORD(self->m_command), reinterpret_cast<LPARAM>(window));
        }
        return 0;
    case WM_USER:
        // Update keeps no pointer to the record, so it has to live only for the duration of
        // SendMessage.
        if (self)
            self->Update(wParam, reinterpret_cast<const InkMeterData*>(lParam));
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int CInkMeter::Level(int code) const
{
    return code >= 1 && code <= kLevelSlots ? m_level[code] : 0;
}

void CInkMeter::SetLevel(int code, int value)
{
    // Codes and slot indexes come from the owner: one outside the record's
    // levels names no level and is ignored.
    if (code >= 1 && code <= kLevelSlots)
        m_level[code] = value;
}

void CInkMeter::CopyLevel(const InkMeterData& data, int code)
{
    if (code >= 1 && code <= kLevelSlots)
        m_level[code] = InkMeterValue(data, code);
}

// Band levels start at slot 2: five bands fill 2 to 6, six fill 2 to 7. There is no range check,
// so count + 1 must stay within the slots.
void CInkMeter::CopyBandLevels(const InkMeterData& data, int count)
{
    for (int k = 2; k <= count + 1; ++k)
        m_level[k] = InkMeterValue(data, k);
}

void CInkMeter::SetBandLevels(int count, int value)
{
    for (int k = 2; k <= count + 1; ++k)
        m_level[k] = value;
}

void CInkMeter::Clamp()
{
    for (int k = 1; k <= JOV_GAUGE_LEVEL_SLOTS; ++k)
        m_level[k] = ClampPercent(m_level[k]);
}

// Disabling wipes the levels, so a meter enabled again is empty until the owner sends new ones.
void CInkMeter::OnEnable(bool enabled)
{
    m_enabled = enabled ? 1 : 0;
    if (!enabled) {
        for (int k = 1; k <= JOV_GAUGE_LEVEL_SLOTS; ++k)
            m_level[k] = 0;
    }
    Invalidate();
}

void CInkMeter::Update(WPARAM kind, const InkMeterData* data)
{
    // Compared before narrowing, so a huge kind cannot turn into a valid type. Kinds 17, 26 and 27
    // replace the type too although they only change a setting, so the kind to be seen has to be
    // sent last.
    m_type = kind > 33 ? 34 : static_cast<int>(kind);
    m_enabled = 1;
    // Uses the code of an earlier setup, before the switch can change it. Only code 7 has six
    // bands; the other layouts have at most five.
    const int bands = m_code == 7 ? 6 : 5;
    // A kind that reads the record does nothing more without one.
    bool clamp = true;
    switch (kind) {
    case 0:
        if (data) {
            m_code = data->code;
            m_level[1] = 0;
            m_bitmapModule = GetHeadModule(*data);
        }
        break;
    case 1:
        if (data)
            m_level[1] = data->level[0];
        break;
    case 2:
        m_level[1] = 5;
        clamp = false;
        break;
    case 3:
        m_level[1] = 0;
        clamp = false;
        break;
    case 5:
        if (data) {
            m_code = data->code;
            m_bitmapModule = GetHeadModule(*data);
            // Clears all six slots, because bands was computed from the previous code and the new
            // one may be 7.
            SetBandLevels(6, 0);
        }
        break;
    case 6:
        if (data)
            CopyBandLevels(*data, bands);
        break;
    case 7:
        if (TwoBandLayout()) {
            if (data)
                CopyBandLevels(*data, bands);
        } else {
            SetBandLevels(bands, 5);
        }
        break;
    case 8:
        SetBandLevels(bands, 0);
        clamp = false;
        break;
    case 9:
        if (data) {
            m_code = data->code;
            m_bitmapModule = GetHeadModule(*data);
            // Must follow the assignment of m_code, as it clears the slot of the new code.
            SetLevel(m_code, 0);
        }
        break;
    case 10:
    case 11:
        if (data)
            CopyLevel(*data, m_code);
        break;
    case 12:
        SetLevel(m_code, 0);
        clamp = false;
        break;
    case 13:
    case 28:
        // The slot stored here selects the level for kinds 14 to 16, 18 and 29 to 33, while the
        // code gives a bar its colour. The record's option and command change meaning by kind:
        // alignment and click command here, option as label flag in 15 and 30, bitmap shown and
        // bitmap kind in 18 to 20, 32 and 33.
        if (data) {
            m_code = data->code;
            SetLevel(data->slotIndex, 0);
            m_bitmapModule = data->bitmapModule;
            m_slot = data->slotIndex;
            m_heightPercent = data->heightPercent;
            m_bottomAlign = data->option;
            m_command = data->command;
        }
        break;
    case 14:
    case 29:
        if (data)
            CopyLevel(*data, m_slot);
        break;
    case 15:
    case 30:
        if (data) {
            CopyLevel(*data, m_slot);
            m_labelFlag = data->option;
        }
        break;
    case 16:
    case 31:
        SetLevel(m_slot, 0);
        clamp = false;
        break;
    case 17:
        m_labelFlag = 0;
        clamp = false;
        break;
    case 18:
    case 32:
        if (data) {
            CopyLevel(*data, m_slot);
            m_bitmapShown = data->option;
            m_bitmapKind = data->command;
        }
        break;
    case 19:
        if (data) {
            m_level[1] = data->level[0];
            m_bitmapShown = data->option;
            m_bitmapKind = data->command;
        }
        break;
    case 20:
        if (data) {
            CopyBandLevels(*data, bands);
            m_bitmapShown = data->option;
            m_bitmapKind = data->command;
        }
        break;
    case 26:
        // Makes Invalidate and CopyToWindow treat the window as opaque; no kind switches this off
        // again. In this kind the record's code is a colour.
        m_opaque = 1;
        if (data)
            m_background = static_cast<COLORREF>(data->code);
        clamp = false;
        break;
    case 27:
        m_grey = 1;
        clamp = false;
        break;
    case 33:
        if (data) {
            CopyLevel(*data, m_slot);
            m_bitmapShown = data->option;
            m_labelFlag = 0;
            m_bitmapKind = data->command;
            Clamp();
            m_level[1] = data->level[0];
        }
        break;
    default:  // 4, 21 to 25 and every kind above 33
        clamp = false;
        break;
    }
    if (clamp)
        Clamp();
    // Whatever the kind, also one that changes nothing: an owner that wants
    // no redraw does not send the update.
    Invalidate();
}

void CInkMeter::Invalidate()
{
    HWND parent = GetParent(m_window);
    if (m_opaque || !parent) {
        InvalidateRect(m_window, nullptr, TRUE);
        return;
    }
    // Transparent: the parent redraws its background under the meter first.
    RECT box;
    // GetWindowRect answers in screen coordinates, but InvalidateRect needs the parent's client
    // coordinates.
    GetWindowRect(m_window, &box);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
    RECT inParent = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    InvalidateRect(parent, &inParent, TRUE);
    InvalidateRect(m_window, nullptr, FALSE);
}

// A multi-colour tank has one level line, so its emptiest colour decides. The slots follow the
// band layouts: code 4 has three bands and reads 2 to 4, code 8 has four and reads 2 to 5. Codes 2
// and 3 pair a colour with the one three slots on: 2 with 5, 3 with 6.
int CInkMeter::BandLowest() const
{
    auto lowest = [this](int from, int to) {
        int value = Level(from);
        for (int k = from + 1; k <= to; ++k)
            value = std::min(value, Level(k));
        return value;
    };
    switch (m_code) {
    case 2:
    case 3:
        return std::min(Level(m_code), Level(m_code + 3));
    case 5:
    case 8:
        return lowest(2, 5);
    case 4:
    case 6:
    case 7:
        return lowest(2, m_code);
    default:
        return 0;
    }
}

// Each group keeps its level in another place: slot 1, the lowest band, the slot of the code, or
// the slot named by the owner. The drawing, the warning's place and the label all rest on this one
// value.
int CInkMeter::ShownLevel() const
{
    int level = 0;
    if (IsBlackTank(m_type))
        level = m_level[1];
    else if (IsMultiTank(m_type))
        level = BandLowest();
    else if (IsSingleTank(m_type))
        level = Level(m_code);
    else if (IsReducedTank(m_type) || IsBar(m_type))
        level = Level(m_slot);
    return ClampPercent(level);
}

COLORREF CInkMeter::FillColour(int code) const
{
    // The test guards the table, so kFillColours must hold an entry for each slot number besides
    // the unused index 0.
    if (code < 1 || code > JOV_GAUGE_LEVEL_SLOTS)
        return kBlack;
    if (code == 1 && m_type == 18 && m_grey)
        return 0xC0C0C0;
    return kFillColours[code];
}

COLORREF CInkMeter::OutlineColour() const
{
    if (IsDithered(m_type)) {
        // White would vanish on a white background, so light grey takes its place; black is
        // handled the same way.
        if (m_opaque && (m_background == kWhite || m_background == kBlack))
            return 0xC0C0C0;
        return kWhite;
    }
    return GetSysColor(COLOR_WINDOWTEXT);
}

bool CInkMeter::ShownConditionHolds() const
{
    bool shownTypes = (m_type >= 18 && m_type <= 20) || m_type == 32 || m_type == 33;
    return shownTypes && m_bitmapShown;
}

// Returns the first resource id of a bitmap series, or 0 for no warning. low is the narrower
// condition: types 18 to 20 and 32 with bitmap kind 0 use the 15000 series but leave it false, so
// p0 and p1 in DrawWarning do not shift their bitmap down for a label.
int CInkMeter::WarningFamily(bool* low) const
{
    const int t = m_type;
    const bool shown = ShownConditionHolds();
    *low = t == 2 || t == 7 || t == 11 || t == 15 || t == 30 || (t == 33 && m_bitmapShown && m_bitmapKind == 0);
    if (*low || (shown && m_bitmapKind == 0))
        return 15000;
    if (t == 3 || t == 8 || t == 12 || t == 16 || t == 31 || (shown && m_bitmapKind != 0))
        return 15001;
    return 0;
}

void CInkMeter::Paint(HDC target)
{
    RECT client;
    GetClientRect(m_window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    HDC memory = CreateCompatibleDC(target);
    // Made compatible with target, not with memory: a fresh memory DC holds a monochrome bitmap,
    // and the picture would lose its colours.
    HBITMAP picture = memory ? CreateCompatibleBitmap(target, width, height) : nullptr;
    if (!picture) {
        if (memory)
            DeleteDC(memory);
        return;
    }
    HGDIOBJ oldPicture = SelectObject(memory, picture);
    FillBox(memory, client.left, client.top, client.right, client.bottom, m_background);

    TankFrame frame;
    if (IsTank(m_type))
        DrawTank(memory, client, &frame);
    else if (IsBar(m_type))
        DrawBar(memory, client, &frame);
    // Has to follow the body, whose drawing fills the frame. A disabled meter shows no warning.
    if (frame.valid && m_enabled)
        DrawWarning(memory, target, client, frame);

    // Matters only on palette displays. The palette is selected for the copy alone and the old one
    // put back, so that m_palette is free when the destructor deletes it.
    HPALETTE oldPalette = m_palette ? SelectPalette(target, m_palette, FALSE) : nullptr;
    if (m_palette)
        RealizePalette(target);
    CopyToWindow(target, memory, width, height);
    if (oldPalette)
        SelectPalette(target, oldPalette, FALSE);

    SelectObject(memory, oldPicture);
    DeleteObject(picture);
    DeleteDC(memory);
}

void CInkMeter::CopyToWindow(HDC target, HDC memory, int width, int height)
{
    if (m_opaque) {
        BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        return;
    }
    // Leave out every pixel of the key colour: a monochrome mask of the key
    // clears the drawn parts in the window (SRCAND), the key pixels of the
    // picture are cleared, and the two are combined (SRCPAINT).
    HDC maskDc = CreateCompatibleDC(target);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (!maskDc || !mask) {
        if (mask)
            DeleteObject(mask);
        if (maskDc)
            DeleteDC(maskDc);
        BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        return;
    }
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // Copying colour to monochrome gives 1 where the source equals its DC's background colour and
    // 0 elsewhere, so the key must be the background of memory before the copy.
    COLORREF oldMemoryBack = SetBkColor(memory, kTransparentKey);
    BitBlt(maskDc, 0, 0, width, height, memory, 0, 0, SRCCOPY);

    // Copying back paints 0 bits in the text colour and 1 bits in the background colour. So a key
    // pixel ANDs the window with white and keeps it, while a drawn pixel ANDs it with black and
    // clears it.
    COLORREF oldText = SetTextColor(target, kBlack);
    COLORREF oldBack = SetBkColor(target, kWhite);
    BitBlt(target, 0, 0, width, height, maskDc, 0, 0, SRCAND);
    SetTextColor(memory, kBlack);
    SetBkColor(memory, kWhite);
    // A key pixel (mask 1) becomes 0 and a drawn red 0x0000FF (mask 0) stays, so the OR below
    // yields the old window pixel for the first and red for the second.
    BitBlt(memory, 0, 0, width, height, maskDc, 0, 0, 0x00220326);  // picture AND NOT mask
    BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCPAINT);
    SetBkColor(target, oldBack);
    SetTextColor(target, oldText);
    SetBkColor(memory, oldMemoryBack);

    SelectObject(maskDc, oldMask);
    DeleteObject(mask);
    DeleteDC(maskDc);
}

// Example: a single-colour tank in a 70 x 110 client gets u = min(12, 11) = 11, cap = 16 and full
// = 110 - 16 - 2 = 92. The body covers rows 16 to 107, its front face columns 5 to 56, and the
// slanted side reaches column 67. Cap, side face and slant all scale with u.
void CInkMeter::DrawTank(HDC dc, const RECT& client, TankFrame* frame)
{
    RECT area = client;
    if (IsBlackTank(m_type)) {
        int quarter = (area.right - area.left) / 4;
        area.left += quarter;
        area.right -= quarter;
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const int u = std::min(height / 10 + 1, width / 7 + 1);
    const int cap = 3 * u / 2;
    const int full = std::max(0, height - cap - 2);
    int usable = full;
    int shift = 0;
    int freeAbove = 0;
    if (IsReducedTank(m_type)) {
        // With full = 92 and 50 percent the body is 46 rows high and 46 are free. Bottom alignment
        // moves cap and body down by these 46; otherwise the space lies below the tank, although
        // its name says above.
        usable = full * ClampPercent(m_heightPercent) / 100;
        freeAbove = full - usable;
        if (m_bottomAlign)
            shift = freeAbove;
    }
    const int top = area.top + shift;
    const int bodyTop = top + cap;
    const int bodyBottom = bodyTop + usable - 1;  // last row of the body
    const int bodyLeft = area.left + 5;
    const int bodyRight = area.right - 2;  // first column right of the body
    const int faceRight = bodyRight - u;
    const int level = ShownLevel();
    // The empty share is measured down from the body's top. With 92 rows, level 25 gives 75 * 92 /
    // 100 + 16 = 85, so rows 85 to 107 hold ink. Level 100 gives bodyTop, level 0 gives bodyBottom
    // + 1.
    const int levelY = (100 - level) * usable / 100 + cap + top;

    // Filled before the size test below, so a warning can still be placed when the tank itself is
    // too small to draw.
    frame->valid = true;
    frame->top = bodyTop;
    frame->bottom = bodyBottom;
    frame->right = bodyRight;
    frame->unit = u;
    frame->freeAbove = freeAbove;
    frame->levelY = levelY;
    frame->left = bodyLeft;
    frame->faceRight = faceRight;
    if (faceRight <= bodyLeft + 1 || usable < 2)
        return;  // too small for a tank

    const COLORREF outline = OutlineColour();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);

    // Scale: five tick marks at 0, 25, 50, 75 and 100 percent of the height.
    const COLORREF tick = (m_opaque && m_background == kBlack) ? kWhite : outline;
    for (int k = 0; k <= 4; ++k) {
        int y = top + cap + k * usable * 25 / 100;
        DrawLine(dc, area.left + 1, y, area.left + 5, y, tick);
        if (!m_enabled)
            DrawLine(dc, area.left + 2, y + 1, area.left + 6, y + 1, highlight);
    }

    // Cap: a smaller box standing on the middle of the body's top.
    if (cap > 0) {
        // The cap stands on the middle half of the front face. Its lid and side lean to the right
        // like the body's side face, for the same oblique view.
        const int capLeft = bodyLeft + (faceRight - bodyLeft) / 4;
        const int capRight = faceRight - (faceRight - bodyLeft) / 4;
        const int frontHeight = std::max(1, 6 * u / 10);
        const int frontTop = top + cap - frontHeight;
        const int depth = std::max(1, u / 2);
        FillBox(dc, capLeft, frontTop, capRight, top + cap, face);
        POINT lid[4] = {{capLeft, frontTop}, {capLeft + depth, top}, {capRight + depth, top}, {capRight, frontTop}};
        FillPolygon(dc, lid, 4, face, highlight);
        POINT side[4] = {{capRight, frontTop}, {capRight + depth, top}, {capRight + depth, top + cap - depth},
                         {capRight, top + cap - 1}};
        FillPolygon(dc, side, 4, shadow, shadow);
        DrawLine(dc, capLeft, frontTop, capLeft, top + cap, highlight);
    }

    // Front face: ink below the level line, empty above it.
    const int inkTop = std::min(std::max(levelY, bodyTop), bodyBottom + 1);
    // inkTop is the level line kept within the body; bodyBottom + 1 means no ink. DrawBands
    // computes it again by the same formula, and the two must agree, since the side face below
    // uses this one.
    if (IsMultiTank(m_type)) {
        DrawBands(dc, *frame);
    } else {
        if (!m_enabled)
            FillBox(dc, bodyLeft, bodyTop, faceRight, inkTop, face);
        else if (IsDithered(m_type))
            FillChecker(dc, bodyLeft, bodyTop, faceRight, inkTop, kBlack, kWhite, false);
        else
            FillBox(dc, bodyLeft, bodyTop, faceRight, inkTop, kWhite);

        const int code = IsSingleTank(m_type) ? m_code : IsReducedTank(m_type) ? m_slot : 1;
        const COLORREF ink = IsBlackTank(m_type) ? kBlack : FillColour(code);
        if (!m_enabled) {
            FillBox(dc, bodyLeft, inkTop, faceRight, bodyBottom + 1, face);
        } else if (code == 11 && m_type != 18 && !IsBlackTank(m_type)) {
            // Drawn row by row from the bottom up, from white to a darker grey: with 63 rows, r =
            // 0 gives 255 and r = 62 gives 193. Without rows the loop does not run, so nothing is
            // divided by zero.
            const int rows = bodyBottom + 1 - inkTop;
            for (int r = 0; r < rows; ++r) {
                int grey = 255 - r * 63 / rows;
                FillBox(dc, bodyLeft, bodyBottom - r, faceRight, bodyBottom - r + 1, PALETTERGB(grey, grey, grey));
            }
        } else if (IsDithered(m_type)) {
            bool inverted = code == 1 || code == 7 || code == 8 || code == 11;
            FillChecker(dc, bodyLeft, inkTop, faceRight, bodyBottom + 1, ink, kWhite, inverted);
        } else {
            FillBox(dc, bodyLeft, inkTop, faceRight, bodyBottom + 1, ink);
        }
        // Left out for a full or an empty body, where the line would fall on the edge.
        if (levelY > bodyTop && levelY <= bodyBottom)
            DrawLine(dc, bodyLeft + 1, levelY, faceRight - 1, levelY, face);
    }

    // Side face: a slanted strip, shaded below the level line.
    const int slant = u / 2;
    POINT upper[4] = {{faceRight, bodyTop}, {bodyRight - 1, bodyTop - slant}, {bodyRight - 1, inkTop - slant},
                      {faceRight, inkTop}};
    FillPolygon(dc, upper, 4, face, face);
    // Polygon also draws an edge, so an empty strip must be skipped or it would leave a shadow
    // line.
    if (inkTop <= bodyBottom) {
        POINT lower[4] = {{faceRight, inkTop}, {bodyRight - 1, inkTop - slant},
                          {bodyRight - 1, bodyBottom - slant}, {faceRight, bodyBottom}};
        FillPolygon(dc, lower, 4, shadow, shadow);
    }

    // Outline of the front and side faces.
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    POINT border[7] = {{bodyLeft, bodyTop},          {faceRight, bodyTop},         {bodyRight - 1, bodyTop - slant},
                       {bodyRight - 1, bodyBottom - slant}, {faceRight, bodyBottom}, {bodyLeft, bodyBottom},
                       {bodyLeft, bodyTop}};
    Polyline(dc, border, 7);
    MoveToEx(dc, faceRight, bodyTop, nullptr);
    LineTo(dc, faceRight, bodyBottom);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    // Bevel: a 3-D edge right of and below the body.
    DrawLine(dc, bodyRight, bodyTop - slant + 1, bodyRight, bodyBottom - slant + 2, shadow);
    // The second lines use the last column and row of the area: 69 and 109 in the 70 x 110
    // example. The 2 subtracted in bodyRight and in full reserves this room.
    DrawLine(dc, bodyRight + 1, bodyTop - slant + 2, bodyRight + 1, bodyBottom - slant + 3, highlight);
    DrawLine(dc, bodyLeft + 1, bodyBottom + 1, faceRight + 1, bodyBottom + 1, shadow);
    DrawLine(dc, bodyLeft + 2, bodyBottom + 2, faceRight + 2, bodyBottom + 2, highlight);
}

void CInkMeter::DrawBands(HDC dc, const TankFrame& frame)
{
    const BandLayout* layout = LayoutOf(m_code);
    const int bodyTop = frame.top;
    const int bodyBottom = frame.bottom;
    const int inkTop = std::min(std::max(frame.levelY, bodyTop), bodyBottom + 1);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (!layout) {
        FillBox(dc, frame.left, bodyTop, frame.faceRight, bodyBottom + 1, m_enabled ? kWhite : face);
        return;
    }
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF outline = OutlineColour();
    const int faceWidth = frame.faceRight - frame.left + 1;  // body width + 1 - u
    const bool dithered = m_type == 20;
    for (int i = 0; i < layout->bands; ++i) {
        // Both edges are measured from the face's left, not from the previous band, so rounding
        // does not add up and neighbours meet. With left 5, faceRight 57 and three bands of 34
        // percent, faceWidth is 53 and the bands run 5 to 23, 23 to 41 and 41 to 57; unpinned, the
        // last would end at 59.
        int left = frame.left + faceWidth * layout->percent * i / 100;
        int right = frame.left + faceWidth * layout->percent * (i + 1) / 100;
        if (i == layout->bands - 1 && layout->lastToEdge)
            right = frame.faceRight;
        right = std::min(right, frame.faceRight);
        if (right <= left)
            continue;
        const COLORREF colour = layout->colours[i];
        if (!m_enabled) {
            FillBox(dc, left, bodyTop, right, bodyBottom + 1, face);
        } else if (dithered) {
            FillChecker(dc, left, bodyTop, right, inkTop, kBlack, kWhite, false);
            // The phase swap DrawTank uses for codes 7 and 1, here recognised by their colours.
            bool inverted = colour == 0x008080 || colour == kBlack;
            FillChecker(dc, left, inkTop, right, bodyBottom + 1, colour, kWhite, inverted);
        } else {
            FillBox(dc, left, bodyTop, right, inkTop, kWhite);
            FillBox(dc, left, inkTop, right, bodyBottom + 1, colour);
        }
        DrawLine(dc, left, bodyTop, left, bodyBottom + 1, highlight);
        DrawLine(dc, right - 1, bodyTop, right - 1, bodyBottom + 1, shadow);
        if (i > 0) {
            const int mark = std::max(2, frame.unit / 2);
            DrawLine(dc, left, bodyBottom, left, bodyBottom - mark, outline);
        }
    }
}

void CInkMeter::DrawBar(HDC dc, const RECT& client, TankFrame* frame)
{
    RECT bar = client;
    // The margins are taken only when a column remains: a client 8 wide leaves a bar of 1.
    if (bar.right - bar.left > 7) {
        bar.left += 3;
        bar.right -= 4;
    }
    const int width = bar.right - bar.left;
    const int height = bar.bottom - bar.top;
    const int level = ShownLevel();
    const int levelY = (100 - level) * height / 100 + bar.top;

    // The frame takes the client's top, bottom and right edges, so a warning may cover the
    // margins. A unit of 0 makes the cap height in DrawWarning 0.
    frame->valid = true;
    frame->top = client.top;
    frame->bottom = client.bottom;
    frame->right = client.right;
    frame->unit = 0;
    frame->freeAbove = 0;
    frame->levelY = levelY;
    frame->left = bar.left;
    frame->faceRight = bar.right;
    if (width <= 0 || height <= 0)
        return;

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    if (m_type == 33) {
        HPEN pen = CreatePen(PS_SOLID, 1, shadow);
        HBRUSH brush = CreateSolidBrush(m_enabled ? 0xA5A5A5 : face);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        DeleteObject(pen);
        // The bar was filled as ink, and the empty part is now covered from the top. Stopping at
        // bar.bottom - 1 keeps the bottom border at level 0.
        FillBox(dc, bar.left + 1, bar.top + 1, bar.right - 1, std::min<int>(levelY, bar.bottom - 1), face);
        return;
    }

    // Frame shaded in 32 steps from the shadow to the face colour, inwards
    // over half of the smaller side.
    const int steps = std::min(width, height) / 2;
    FillBox(dc, bar.left, bar.top, bar.right, bar.bottom, face);  // the middle of an odd width
    for (int i = 0; i < steps; ++i) {
        // Runs from 0 (shadow) to 31 (face): ten rings give 0, 3, 6 and so on up to 31. A single
        // ring would divide by zero and gets 0.
        int shade = steps > 1 ? i * 31 / (steps - 1) : 0;
        COLORREF colour = RGB(GetRValue(shadow) + (GetRValue(face) - GetRValue(shadow)) * shade / 31,
                              GetGValue(shadow) + (GetGValue(face) - GetGValue(shadow)) * shade / 31,
                              GetBValue(shadow) + (GetBValue(face) - GetBValue(shadow)) * shade / 31);
        RECT ring = {bar.left + i, bar.top + i, bar.right - i, bar.bottom - i};
        HBRUSH brush = CreateSolidBrush(colour);
        FrameRect(dc, &ring, brush);
        DeleteObject(brush);
    }

    int fillTop = levelY;
    // At level 0 levelY equals the bottom edge; except for type 28, one row is still filled then.
    if (m_type != 28 && fillTop > bar.bottom - 1)
        fillTop = bar.bottom - 1;
    // The bar shows the level of its slot in the colour of the code it was
    // set up with (the cartridge's colour number), not in the slot's own.
    const COLORREF ink = m_enabled ? FillColour(m_code) : face;
    FillBox(dc, bar.left, fillTop, bar.right, bar.bottom, ink);
    if (m_enabled && fillTop < bar.bottom && width >= 5) {
        // Edge lines in shades of the fill colour.
        COLORREF shades[5];
        COLORREF shade = ink;
        const int deltas[5] = {-18, 84, -114, 123, -158};
        // Each shade builds on the one before, so order and clamping count: 255, 255, 0 becomes
        // 237, 237, 0, then 255, 255, 84, then 141, 141, 0, then 255, 255, 123 and last 97, 97, 0.
        for (int i = 0; i < 5; ++i)
            shades[i] = shade = AddToChannels(shade, deltas[i]);
        DrawLine(dc, bar.left, fillTop, bar.left, bar.bottom, shades[0]);
        DrawLine(dc, bar.left + 1, fillTop, bar.left + 1, bar.bottom, shades[1]);
        DrawLine(dc, bar.right - 1, fillTop, bar.right - 1, bar.bottom, shades[2]);
        DrawLine(dc, bar.right - 2, fillTop, bar.right - 2, bar.bottom, shades[3]);
        if (bar.bottom - fillTop >= 3)
            DrawLine(dc, bar.left, bar.bottom - 1, bar.right, bar.bottom - 1, shades[4]);
    }
    if (m_type == 32)
        OverlayWhiteChecker(dc, bar);
}

// Tries places in a fixed order: p0 puts the label at the top of the front face, p1 near the
// bottom for a tank standing at the top, p2 in the free space over a bottom-aligned one, and
// bitmapOnly does without it. The label takes 15 rows, and the bitmap's width stands for its
// height in these sums.
void CInkMeter::DrawWarning(HDC dc, HDC target, const RECT& client, const TankFrame& frame)
{
    bool low = false;
    const int family = WarningFamily(&low);
    // The owner may have unloaded the module since the setup, so the handle is tested at each
    // paint.
    if (!family || !IsLoadedModule(m_bitmapModule))
        return;
    const int T = frame.top, B = frame.bottom, X = frame.right, u = frame.unit, F = frame.freeAbove;
    const int L = frame.levelY;
    const int Ct = client.top, Cb = client.bottom - 2;
    const int cap = 3 * u / 2;
    const bool bottomAlign = m_bottomAlign != 0;

    // The first of the four sizes that fits; the smallest when none does.
    auto size = [&](bool heightTest, int* id, int* w) {
        int width = 0, height = 0;
        // The sizes lie four ids apart: 15000, 15004, 15008, 15012. The bitmap's right edge is put
        // at X, so a width up to X keeps it from starting left of column 0.
        for (int i = 0; i < 4; ++i) {
            int candidate = family + 4 * i;
            if (BitmapWidth(m_bitmapModule, candidate, &width, &height) && width <= X &&
                (!heightTest || height <= Cb - T - 17)) {
                *id = candidate;
                *w = width;
                return true;
            }
        }
        *id = family + 12;
        if (!BitmapWidth(m_bitmapModule, *id, &width, &height))
            return false;
        *w = width;
        return true;
    };
    auto p0 = [&](int w) {
        Placement p;
        // Needs 17 rows between the body's top and the level line. With T = 16, L = 85, Cb = 108
        // and w = 32 in the low case, the label goes to row 18 and the bitmap to 33; bottom
        // alignment moves the bitmap to 76.
        if (L < T + 17)
            return p;
        p.labelY = T + 2;
        p.bitmapY = low ? T + 17 : T + 2;
        if (Cb - p.bitmapY < w)
            return p;
        if (bottomAlign)
            p.bitmapY = Cb - w;
        p.ok = p.afterP0 = true;
        return p;
    };
    auto p1 = [&](int w) {
        Placement p;
        if (bottomAlign || Cb - B < 15)
            return p;
        p.labelY = Cb - 15;
        // Too little height to start at T + 2: the label goes to the bottom edge with the bitmap
        // right above it, provided the body ends early enough.
        if (Cb - T - 2 < w + 15) {
            if (Cb - Ct - 15 < w || B > Cb - 17)
                return p;
            p.bitmapY = Cb - 15 - w;
        } else {
            p.bitmapY = T + 2;
            // K is the first row below the bitmap; the label goes under the bitmap or the body,
            // whichever reaches lower. With T = 16, B = 61, Cb = 108 and w = 32, K is 50 and the
            // label starts at 64. In the low case the bitmap moves to 33 and the label to max(64,
            // 65) = 65.
            const int K = T + 2 + w;
            if (B < K) {
                p.labelY = K;
                if (Cb >= K + 30 && low) {
                    p.labelY = K + 15;
                    p.bitmapY = T + 17;
                }
            } else {
                p.labelY = B + 3;
                if (Cb >= K + 30 && low) {
                    p.bitmapY = T + 17;
                    p.labelY = std::max(B + 3, K + 15);
                }
            }
        }
        p.ok = true;
        return p;
    };
    auto p2 = [&](int w) {
        Placement p;
        if (!bottomAlign || F < 15 || Cb - Ct - 15 < w)
            return p;
        p.labelY = 0;
        // The label prefers the row just below cap height, then the rows right above the tank,
        // then those right above the bitmap. With cap = 16, F = 46, Cb = 108 and w = 32 the first
        // applies: label at 18, bitmap at 76.
        if (cap + w + 17 < Cb) {
            if (cap + 17 < F)
                p.labelY = cap + 2;
            else if (T - cap < Cb - w)
                p.labelY = T - cap - 15;
            else
                p.labelY = Cb - w - 15;
        }
        p.bitmapY = Cb - w;
        p.ok = true;
        return p;
    };
    auto bitmapOnly = [&](int w) {
        Placement p;
        if (Cb - Ct < w)
            return p;
        p.bitmapY = 0;
        if (Cb - T - 2 >= w) {
            p.bitmapY = T + 2;
            if (!bottomAlign && Cb - Ct - T - 17 >= w)
                p.bitmapY = (!ShownConditionHolds() && m_labelFlag) ? T + 17 : T + 2;
            else if (Cb - u - 15 > w)
                p.bitmapY = cap + Ct + 15;
        }
        if (bottomAlign)
            p.bitmapY = Cb - w;
        p.ok = true;
        return p;
    };

    int id = 0, w = 0;
    Placement placed;
    bool withLabel = false;
    if (!m_labelFlag && size(false, &id, &w))
        placed = bitmapOnly(w);
    // The first pass chooses the size by width alone; the second also tests the height, which can
    // give a smaller bitmap that fits. A missing bitmap series ends the loop.
    for (int pass = 0; !placed.ok && pass < 2; ++pass) {
        if (!size(pass == 1, &id, &w))
            break;
        placed = p0(w);
        if (!placed.ok)
            placed = p1(w);
        if (!placed.ok)
            placed = p2(w);
        withLabel = placed.ok;
    }
    if (!placed.ok && size(false, &id, &w)) {
        placed = bitmapOnly(w);
        withLabel = false;
    }
    if (!placed.ok)
        return;

    // Of the low types, these take their level from the record. Type 2, and type 7 with other
    // layouts, show a fixed 5, which is no reading to print.
    const bool labelKind = m_type == 11 || m_type == 15 || m_type == 30 || (m_type == 7 && TwoBandLayout());
    const bool label = withLabel && m_labelFlag && labelKind;
    int y = placed.bitmapY;
    // Full-height tanks ignore the computed row: the bitmap goes right below the cap, or 15 rows
    // lower to clear a label. The placement has still decided the size and whether to draw at all.
    if (!IsReducedTank(m_type) && !IsBar(m_type))
        y = cap + 2 + (label ? 15 : 0);
    const int x = X - w;
    // Loaded only to see whether a mask exists. MERGEPAINT ORs in the inverted mask, so black mask
    // pixels turn the picture white, and SRCAND then lays the bitmap onto that white. Without a
    // mask the whole square is copied.
    if (HBITMAP mask = LoadBitmapW(m_bitmapModule, MAKEINTRESOURCEW(id + 2))) {
        DeleteObject(mask);
        BlitResource(dc, m_bitmapModule, id + 2, x, y, w, MERGEPAINT);
        BlitResource(dc, m_bitmapModule, id, x, y, w, SRCAND);
    } else {
        BlitResource(dc, m_bitmapModule, id, x, y, w, SRCCOPY);
    }
    if (label)
        DrawLabel(dc, target, client, frame, placed.labelY, placed.afterP0);
}

void CInkMeter::DrawLabel(HDC dc, HDC target, const RECT& client, const TankFrame& frame, int labelY, bool afterP0)
{
    RECT band;
    COLORREF back;
    // On the front face the band is white like the empty part and ends at the side face: right 68
    // and unit 11 give columns 7 to 57.
    if (afterP0) {
        band = {7, labelY, 7 + std::max(0, frame.right - frame.unit - 6), labelY + 15};
        back = kWhite;
    } else {
        band = {client.left, labelY, client.right, labelY + 15};
        back = GetSysColor(COLOR_BTNFACE);
    }
    FillBox(dc, band.left, band.top, band.right, band.bottom, back);

    wchar_t text[32];
    _snwprintf(text, 32, L"%d%%", ShownLevel());
    // _snwprintf adds no terminator when the text fills the buffer.
    text[31] = 0;
    const int dpi = GetDeviceCaps(target, LOGPIXELSY);
    const int bandWidth = band.right - band.left;
    HFONT font = nullptr;
    // Goes down from 9 points until the text fits the band and its 15 rows; 1 point is taken even
    // if it does not fit. Only rejected fonts are deleted in the loop, so one is left for the
    // drawing below.
    for (int points = 9;; --points) {
        LOGFONTW lf = {};
        lf.lfHeight = -MulDiv(points, dpi ? dpi : 96, 72);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
        lstrcpynW(lf.lfFaceName, L"Arial", LF_FACESIZE);
        font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        RECT measure = {0, 0, 0, 0};
        DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        bool fits = measure.right - measure.left <= bandWidth && measure.bottom - measure.top <= 15;
        if (fits || points < 2)
            break;
        DeleteObject(font);
    }
    HGDIOBJ old = SelectObject(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text, -1, &band, DT_CENTER | DT_SINGLELINE | DT_TOP | DT_NOPREFIX);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
    DeleteObject(font);
}
