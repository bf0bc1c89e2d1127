/*
 * Takes over the window procedure of a dialog item and paints a bitmap resource in it, with a
 * blinking icon and an overlay icon on top. Setters such as SetBitmap store an id and invalidate
 * the item; the drawing happens in Paint, which looks the current id up again in the module on
 * WM_PAINT. One window timer drives frames, blinking icon and overlay alike. Attach has to come
 * before the calls that start an animation, because without an item StartTimer records nothing,
 * and SetSize before SetBlinkIcon, which loads its icon at that size.
 */
#include "AnimatedImage.h"

#include "UiModuleSource.h"
#include "WindowWrappers.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Background marker of transparent pictures: DrawTransparent turns pixels of this colour into the
// 1 bits of its mask.
const COLORREF kColourKey = RGB(255, 0, 255);

// A packed device-independent bitmap of a module, checked against the size
// of its resource: a module with a damaged bitmap draws nothing rather than
// reading past the resource.
struct PackedBitmap {
    const BITMAPINFOHEADER* header = nullptr; // or a BITMAPCOREHEADER (size 12)
    // Points into the resource data, like header and colourTable; the struct owns nothing and
    // there is nothing to free.
    const void* bits = nullptr;
    int width = 0;
    int height = 0;
    unsigned colourCount = 0;
    const RGBQUAD* colourTable = nullptr; // 4-byte entries only
};

// Fills out from a header, colour table and pixel block that lie one after the other in data. On
// false, out may be partly filled (colourCount is set before the later checks), so it may be used
// only after true.
bool ParsePackedBitmap(const BYTE* data, DWORD size, PackedBitmap& out)
{
    if (!data || size < sizeof(BITMAPCOREHEADER)) return false;

    // Both header forms begin with their own size, so this field decides which structure the data
    // is read as. The check above guarantees the 12 bytes of a core header; the longer form is
    // checked in its own branch.
    DWORD headerSize = 0;
    memcpy(&headerSize, data, sizeof(headerSize));
    unsigned long long tableBytes = 0;
    int bitCount = 0, width = 0, height = 0, planes = 0;
    DWORD compression = BI_RGB, sizeImage = 0;
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(data);
        bitCount = core->bcBitCount;
        planes = core->bcPlanes;
        width = core->bcWidth;
        height = core->bcHeight;
        out.colourCount = bitCount <= 8 ? (1u << bitCount) : 0;
        // Entries of a core header's table have 3 bytes: an 8-bit picture has 256 of them, 768
        // bytes in front of its pixels.
        tableBytes = bitCount <= 8 ? 3ull * out.colourCount : 0;
    } else if (headerSize >= sizeof(BITMAPINFOHEADER) && headerSize <= size) {
        const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(data);
        bitCount = info->biBitCount;
        planes = info->biPlanes;
        // Only the low 16 bits of the dimensions are taken.
        width = static_cast<short>(LOWORD(info->biWidth));
        // A negative height marks a bitmap stored top row first; its size on screen is the
        // absolute value, so a low word of 0xFFF6 (-10) gives 10.
        height = std::abs(static_cast<short>(LOWORD(info->biHeight)));
        compression = info->biCompression;
        sizeImage = info->biSizeImage;
        if (info->biClrUsed)
            out.colourCount = info->biClrUsed;
        else
            out.colourCount = bitCount <= 8 ? (1u << bitCount) : 0;
        unsigned long long entries = bitCount == 24 ? 0 : (info->biClrUsed ? info->biClrUsed : (bitCount <= 8 ? (1u << bitCount) : 0));
        // Calculated in 64 bits: biClrUsed comes from the resource, and four times a large 32-bit
        // count would wrap to a small table that seems to fit.
        tableBytes = 4ull * entries;
        if (compression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER)) tableBytes += 12;
        // A 24-bit picture's bits follow its header directly: whatever its
        // biClrUsed says, there is no colour table to build a palette from.
        out.colourTable = entries != 0 ? reinterpret_cast<const RGBQUAD*>(data + headerSize) : nullptr;
    } else {
        return false;
    }
    if (planes != 1 || width <= 0 || height <= 0) return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;

    unsigned long long offset = headerSize + tableBytes;
    // Has to come before the subtraction below: with an offset past the end, size - offset would
    // wrap to a huge number and let the pixel check pass.
    if (offset > size) return false;
    unsigned long long pixelBytes;
    // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
    // 8 words, so 32 bytes per row. The length of compressed pixels can't be calculated from the
    // dimensions, so biSizeImage has to give it, and 0 there is refused.
    if (compression == BI_RGB || compression == BI_BITFIELDS)
        pixelBytes = ((static_cast<unsigned long long>(width) * bitCount + 31) / 32) * 4 * height;
    else
        pixelBytes = sizeImage;
    if (pixelBytes == 0 || pixelBytes > size - offset) return false;

    out.header = reinterpret_cast<const BITMAPINFOHEADER*>(data);
    out.bits = data + offset;
    out.width = width;
    out.height = height;
    // The 3-byte entries of a core header can't be read as RGBQUAD, so such a picture has no table
    // for a palette.
    if (headerSize == sizeof(BITMAPCOREHEADER)) out.colourTable = nullptr;
    return true;
}

// A bitmap resource has no file header, so its data starts directly with the bitmap header. The
// pointers in out stay good as long as the module is loaded; a loaded resource needs no release.
// Id 0 means no picture.
bool LoadPackedBitmap(HINSTANCE module, UINT id, PackedBitmap& out)
{
    if (id == 0) return false;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_BITMAP));
    if (!found) return false;
    DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return false;
    return ParsePackedBitmap(static_cast<const BYTE*>(LockResource(loaded)), size, out);
}

} // namespace

CAnimatedImage::CAnimatedImage()
    : m_width(0), m_height(0), m_bitmapId(0), m_lockedBitmap(nullptr), m_palette(nullptr), m_frames(nullptr),
      m_frameIndex(0), m_frameCount(0), m_timerId(0), m_timerWanted(false), m_suspended(false), m_module(nullptr),
      m_overlay(), m_overlayVisible(0),
      m_blinkIconId(0), m_blinkPhase(0), m_blinkIcon(nullptr), m_transparent(0), m_backBrush(nullptr),
      m_period(DefaultPeriod), m_previousProc(nullptr)
{
}

CAnimatedImage::~CAnimatedImage()
{
    // The handle may by now belong to a destroyed window, or the item to another object; only an
    // item that still carries this pointer is touched.
    if (m_hWnd && IsWindow(m_hWnd) &&
        GetWindowData(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
        // The item outlives this object: no tick and no message may reach it.
        KillTimer(m_hWnd, TimerId);
        // The old procedure goes back only while ours is the outermost one. If something else has
        // subclassed the item since, replacing the procedure would cut that out of the chain; ours
        // then stays in it and, finding no object pointer, uses the default procedure.
        if (m_previousProc &&
            GetWindowData(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CAnimatedImage::StaticWindowProc))
            SetWindowData(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowData(m_hWnd, GWLP_USERDATA, 0);
    }
    FreeFrames();
    if (m_blinkIcon) DestroyIcon(m_blinkIcon);
    free(m_palette);
}

void CAnimatedImage::Attach(HWND item, int transparent)
{
    m_transparent = transparent;
    if (item) m_hWnd = item;
    if (!m_hWnd) return;
    // Binding the same item twice would store StaticWindowProc itself as the previous procedure,
    // and CallPrevious would then call itself without end.
    if (GetWindowData(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CAnimatedImage::StaticWindowProc) &&
        GetWindowData(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        return;
    // The object pointer goes in before the procedure, because StaticWindowProc finds its object
    // through it.
    SetWindowData(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowData(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CAnimatedImage::StaticWindowProc)));
}

// Sets the area that Paint copies and the size of the blinking icon, not the size of the item,
// which follows the picture. Nothing is repainted, and an icon already loaded keeps its size.
int CAnimatedImage::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
    return 1;
}

HINSTANCE CAnimatedImage::Module() const
{
    return m_module ? m_module : CUiModuleSource::GetBitmapModule();
}

void CAnimatedImage::Repaint()
{
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CAnimatedImage::StartTimer()
{
    if (!m_hWnd) return;
    // Noted even while suspended, so that SetSuspended(false) knows it has a timer to start.
    m_timerWanted = true;
    if (!m_suspended) m_timerId = SetTimer(m_hWnd, TimerId, m_period, nullptr);
}

// Drops the wish for a timer as well as the timer, so the end of a suspension doesn't bring it
// back. SetSuspended kills the timer alone for the opposite reason.
void CAnimatedImage::KillAnimationTimer()
{
    if (m_hWnd) KillTimer(m_hWnd, TimerId);
    m_timerId = 0;
    m_timerWanted = false;
}

void CAnimatedImage::SetSuspended(bool suspended)
{
    if (suspended == m_suspended) return;
    m_suspended = suspended;
    if (!m_hWnd) return;
    if (suspended) {
        if (m_timerId) KillTimer(m_hWnd, TimerId);
        m_timerId = 0;
    } else if (m_timerWanted) {
        m_timerId = SetTimer(m_hWnd, TimerId, m_period, nullptr);
    }
}

void CAnimatedImage::FreeFrames()
{
    delete[] m_frames;
    m_frames = nullptr;
    m_frameCount = 0;
    m_frameIndex = 0;
}

// An unchanged id causes no repaint, which spares the item a flicker. During a frame sequence the
// id lasts only until the next tick puts the next frame in its place.
int CAnimatedImage::SetBitmap(UINT bitmapId)
{
    if (bitmapId != m_bitmapId) {
        m_bitmapId = bitmapId;
        Repaint();
    }
    return 1;
}

int CAnimatedImage::SetFrames(int count, const UINT* ids)
{
    // The old sequence ends first, even when the new arguments are refused; the picture shown last
    // then stays.
    KillAnimationTimer();
    FreeFrames();
    if (count <= 0 || !ids) return 0;
    if (count == 1) {
        SetBitmap(ids[0]);
        return 1;
    }
    // The ids are copied, so the caller's array may go after the call. Without memory for the copy
    // the last picture of the sequence is shown standing still.
    UINT* copy = new (std::nothrow) UINT[count];
    if (!copy) {
        SetBitmap(ids[count - 1]);
        return 0;
    }
    memcpy(copy, ids, sizeof(UINT) * static_cast<size_t>(count));
    m_frames = copy;
    m_frameCount = count;
    m_frameIndex = 0;
    SetBitmap(ids[0]);
    StartTimer();
    return 1;
}

void CAnimatedImage::Stop()
{
    KillAnimationTimer();
    FreeFrames();
}

// Phase 1 shows the icon, 0 hides it. Calling again with the same id and no restart changes
// nothing, so a caller may repeat the call without disturbing the rhythm; with restart a full
// period begins anew in phase 1.
int CAnimatedImage::SetBlinkIcon(UINT iconId, int restart)
{
    if (iconId == m_blinkIconId) {
        if (restart) {
            KillAnimationTimer();
            if (iconId) {
                StartTimer();
                m_blinkPhase = 1;
            }
        }
        return 1;
    }
    m_blinkPhase = 1;
    m_blinkIconId = iconId;
    KillAnimationTimer();
    if (iconId) StartTimer();
    if (m_blinkIcon) {
        DestroyIcon(m_blinkIcon);
        m_blinkIcon = nullptr;
    }
    // Loaded without LR_SHARED, so this object owns the icon and destroys it on the next change or
    // in the destructor.
    if (iconId)
        m_blinkIcon = static_cast<HICON>(
            LoadImageW(Module(), MAKEINTRESOURCEW(iconId), IMAGE_ICON, m_width, m_height, LR_DEFAULTCOLOR));
    Repaint();
    return 1;
}

void CAnimatedImage::SetOverlay(const AnimOverlay* overlay)
{
    if (overlay)
        m_overlay = *overlay;
    else
        m_overlay = AnimOverlay();
    // A still overlay is shown at once and needs no timer, but a running frame sequence does, so
    // the timer is left alone while there are frames.
    if (!m_overlay.blink) {
        if (!m_frames) KillAnimationTimer();
        m_overlayVisible = m_overlay.iconId != 0 ? 1 : 0;
        Repaint();
    } else if (!m_timerWanted) {
        // A blinking overlay keeps the visibility it had, and the next tick flips it. A timer
        // already wanted isn't restarted, which keeps the rhythm of what it drives.
        StartTimer();
    }
}

// Goes through the same checks as painting. The result points into packed and is good no longer
// than that memory; count may be null.
const RGBQUAD* CAnimatedImage::PaletteColours(const void* packed, DWORD size, unsigned* count)
{
    PackedBitmap picture;
    if (!ParsePackedBitmap(static_cast<const BYTE*>(packed), size, picture) || !picture.colourTable) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = picture.colourCount;
    return picture.colourTable;
}

// The exact count of 256 also protects Paint, which reads 256 table entries once this is true. A
// 256-colour picture needs a palette on an 8-bit palette screen, but not on a 32-bit one.
bool CAnimatedImage::NeedsPalette(unsigned colourCount, int screenBitsPerPixel, int rasterCaps)
{
    return colourCount == 256 && screenBitsPerPixel >= 5 && screenBitsPerPixel <= 8 && (rasterCaps & RC_PALETTE) != 0;
}

void CAnimatedImage::OnTimer()
{
    bool changed = false;
    if (m_overlay.iconId && m_overlay.blink) {
        m_overlayVisible = m_overlayVisible ? 0 : 1;
        changed = true;
    }
    if (m_frames && m_frameCount > 0) {
        // Wraps to the start: three frames run 0, 1, 2, 0. The id is then set directly instead of
        // through SetBitmap, as one invalidation at the end serves the whole tick.
        m_frameIndex = m_frameIndex + 1 >= m_frameCount ? 0 : m_frameIndex + 1;
        m_bitmapId = m_frames[m_frameIndex];
        changed = true;
    }
    if (m_blinkIconId) {
        m_blinkPhase = m_blinkPhase ? 0 : 1;
        changed = true;
    }
    if (changed) InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Fills the client area with the background, then lays the picture over it through a one-bit mask.
// With no size set, the background alone is drawn.
void CAnimatedImage::DrawTransparent(HDC target, HDC picture)
{
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    HBRUSH madeBrush = nullptr;
    // A brush given by the owner stays the owner's; only the one made here is deleted.
    HBRUSH back = m_backBrush;
    if (!back) back = madeBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(target, &client, back);
    if (madeBrush) DeleteObject(madeBrush);

    int w = m_width, h = m_height;
    if (w <= 0 || h <= 0) return;
    HDC colourDc = CreateCompatibleDC(target);
    HDC maskDc = CreateCompatibleDC(target);
    HBITMAP colourBitmap = CreateCompatibleBitmap(target, w, h);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    if (colourDc && maskDc && colourBitmap && mask) {
        HGDIOBJ oldColour = SelectObject(colourDc, colourBitmap);
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        RECT all = {0, 0, w, h};
        // The copy starts out in the key colour, so whatever the picture doesn't cover counts as
        // background.
        HBRUSH key = CreateSolidBrush(kColourKey);
        FillRect(colourDc, &all, key);
        DeleteObject(key);
        BitBlt(colourDc, 0, 0, w, h, picture, 0, 0, SRCCOPY);
        // Colour to monochrome: pixels of the background colour become 1.
        SetBkColor(colourDc, kColourKey);
        BitBlt(maskDc, 0, 0, w, h, colourDc, 0, 0, SRCCOPY);

        SetTextColor(target, RGB(0, 0, 0));
        SetBkColor(target, RGB(255, 255, 255));
        // Where the mask is 1 the target keeps its background, where it is 0 the picture is
        // copied. Not every device can do MaskBlt; when it fails, the same result is put together
        // step by step below.
        if (!MaskBlt(target, 0, 0, w, h, colourDc, 0, 0, mask, 0, 0, MAKEROP4(0x00AA0029, SRCCOPY))) {
            HDC workDc = CreateCompatibleDC(target);
            HBITMAP work = CreateCompatibleBitmap(target, w, h);
            if (workDc && work) {
                HGDIOBJ oldWork = SelectObject(workDc, work);
                SetTextColor(workDc, RGB(0, 0, 0));
                SetBkColor(workDc, RGB(255, 255, 255));
                SetTextColor(colourDc, RGB(0, 0, 0));
                // A one-bit source takes the text colour for 0 and the background colour for 1
                // from the DC it is copied to. This DC still has the key colour set from making
                // the mask, which would spoil the next operations.
                SetBkColor(colourDc, RGB(255, 255, 255));
                BitBlt(workDc, 0, 0, w, h, target, 0, 0, SRCCOPY);
                // Blackens the background under the picture, while the next step blackens the key
                // pixels of the picture, so that OR joins them. Over grey C0C0C0 a key pixel gives
                // C0C0C0 | 0, and a red picture pixel gives 0 | FF0000. The target changes once,
                // at the end.
                BitBlt(workDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
                BitBlt(colourDc, 0, 0, w, h, maskDc, 0, 0, 0x00220326);
                BitBlt(workDc, 0, 0, w, h, colourDc, 0, 0, SRCPAINT);
                BitBlt(target, 0, 0, w, h, workDc, 0, 0, SRCCOPY);
                SelectObject(workDc, oldWork);
            }
            if (work) DeleteObject(work);
            if (workDc) DeleteDC(workDc);
        }
        // A bitmap can't be deleted while it is selected into a DC, so the old objects go back
        // first.
        SelectObject(colourDc, oldColour);
        SelectObject(maskDc, oldMask);
    }
    if (mask) DeleteObject(mask);
    if (colourBitmap) DeleteObject(colourBitmap);
    if (maskDc) DeleteDC(maskDc);
    if (colourDc) DeleteDC(colourDc);
}

bool CAnimatedImage::Paint()
{
    bool resized = false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (!dc) return false;
    HINSTANCE module = Module();
    PackedBitmap picture;
    if (!module || !LoadPackedBitmap(module, m_bitmapId, picture)) {
        m_lockedBitmap = nullptr;
        // EndPaint is needed here too: it validates the item, and without it WM_PAINT would keep
        // coming.
        EndPaint(m_hWnd, &paint);
        return false;
    }
    m_lockedBitmap = picture.header;

    // The item takes the picture's size; the frame stays as it is.
    RECT windowRect = {}, clientRect = {};
    GetWindowRect(m_hWnd, &windowRect);
    GetClientRect(m_hWnd, &clientRect);
    if (clientRect.right != picture.width || clientRect.bottom != picture.height) {
        // Window size minus client size is the frame: a window 104 wide with a client area of 100
        // has 4, so a picture 64 wide asks for a window of 68.
        int frameX = (windowRect.right - windowRect.left) - clientRect.right;
        int frameY = (windowRect.bottom - windowRect.top) - clientRect.bottom;
        SetWindowPos(m_hWnd, nullptr, 0, 0, picture.width + frameX, picture.height + frameY,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        resized = true;
    }

    HPALETTE palette = nullptr, oldPalette = nullptr;
    int screenBits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    if (picture.colourTable && NeedsPalette(picture.colourCount, screenBits, GetDeviceCaps(dc, RASTERCAPS))) {
        // LOGPALETTE already contains one entry, so 255 more make the 256 filled below.
        m_palette = static_cast<LOGPALETTE*>(malloc(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)));
        if (m_palette) {
            m_palette->palVersion = 0x300;
            m_palette->palNumEntries = 256;
            for (int i = 0; i < 256; ++i) {
                m_palette->palPalEntry[i].peRed = picture.colourTable[i].rgbRed;
                m_palette->palPalEntry[i].peGreen = picture.colourTable[i].rgbGreen;
                m_palette->palPalEntry[i].peBlue = picture.colourTable[i].rgbBlue;
                m_palette->palPalEntry[i].peFlags = 0;
            }
            palette = CreatePalette(m_palette);
            if (palette) {
                // Has to happen before CreateDIBitmap, which maps the picture's colours to the
                // palette selected into dc.
                oldPalette = SelectPalette(dc, palette, FALSE);
                RealizePalette(dc);
            }
        }
    }

    HBITMAP bitmap = CreateDIBitmap(dc, picture.header, CBM_INIT, picture.bits,
                                    reinterpret_cast<const BITMAPINFO*>(picture.header), DIB_RGB_COLORS);
    if (bitmap) {
        HDC memory = CreateCompatibleDC(dc);
        if (memory) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            if (m_transparent)
                DrawTransparent(dc, memory);
            else
                BitBlt(dc, 0, 0, m_width, m_height, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        DeleteObject(bitmap);
    }
    if (palette) {
        SelectPalette(dc, oldPalette, FALSE);
        DeleteObject(palette);
    }
    free(m_palette);
    m_palette = nullptr;

    if (m_blinkPhase == 1 && m_blinkIcon) DrawIconEx(dc, 0, 0, m_blinkIcon, 0, 0, 0, nullptr, DI_NORMAL);
    // The overlay icon is loaded for this one paint and destroyed after it, so a changed m_overlay
    // needs no further bookkeeping.
    if (m_overlayVisible && m_overlay.iconId) {
        HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(m_overlay.iconId), IMAGE_ICON,
                                                   m_overlay.width, m_overlay.height, LR_DEFAULTCOLOR));
        if (icon) {
            DrawIconEx(dc, m_overlay.x, m_overlay.y, icon, 0, 0, 0, nullptr, DI_NORMAL);
            DestroyIcon(icon);
        }
    }
    EndPaint(m_hWnd, &paint);
    return resized;
}

LRESULT CAnimatedImage::CallPrevious(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_previousProc) return DefWindowProcW(m_hWnd, message, wParam, lParam);
    return CallPrevWindowProc(m_previousProc, m_hWnd, message, wParam, lParam);
}

LRESULT CAnimatedImage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        bool resized = Paint();
        // After a paint without a resize the update region is empty, so the item's own procedure
        // draws nothing over the picture.
        LRESULT result = CallPrevious(message, wParam, lParam);
        // That paint was clipped to the item's old size: paint the whole
        // picture once more (after the item's own procedure has validated
        // what it was given).
        if (resized) InvalidateRect(m_hWnd, nullptr, FALSE);
        return result;
    }
    if (message == WM_TIMER && wParam == TimerId) OnTimer();
    else if (message == WM_DESTROY) {
        m_timerId = 0; // the timer dies with the window
        m_timerWanted = false;
    }
    return CallPrevious(message, wParam, lParam);
}

LRESULT CALLBACK CAnimatedImage::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CAnimatedImage*>(GetWindowData(window, GWLP_USERDATA));
    // The object is gone but the procedure is still in the chain: the item lives on with default
    // handling.
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->WindowProc(message, wParam, lParam);
}
