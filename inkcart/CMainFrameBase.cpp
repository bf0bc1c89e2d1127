/*
 * Carries what both pop-up generations share: dispatching messages, drawing the package picture,
 * printing it and remembering the check box. The owner supplies printer, ink and ordering data
 * through the setters, and the derived class sets m_bitmapId during WM_INITDIALOG. OnDrawItem and
 * OnPrintImageType1_2 each load the picture again from that id, so it must be set before either
 * runs. The registry path of the ink and the resource modules come from the shared package pop-up
 * state.
 */
#include "CMainFrameBase.h"

#include "PackagePicture.h"
#include "PackagePopupState.h"
#include "RegistryKey.h"
#include "TraceLog.h"

#include <winspool.h>

#include <cstdint>
#include <vector>

namespace {

// The printer's device mode: the user's (level 9), else the printer's
// (level 8), else that of the printer information (level 2). Empty when
// none could be read.
std::vector<BYTE> ReadDevMode(const wchar_t* printerName)
{
    std::vector<BYTE> devMode;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<wchar_t*>(printerName), &printer, nullptr))
        return devMode;
    for (DWORD level : {9u, 8u, 2u}) {
        DWORD needed = 0;
        // This call has no buffer and is meant to fail; it only reports the size needed. A level
        // that cannot be read leaves the size too small for its record and the next level is
        // tried.
        GetPrinterW(printer, level, nullptr, 0, &needed);
        // Levels 8 and 9 have the same layout, a single device mode pointer, so one size serves
        // both.
        const size_t record = level == 2 ? sizeof(PRINTER_INFO_2W) : sizeof(PRINTER_INFO_9W);
        if (needed < record)
            continue;
        std::vector<BYTE> buffer(needed);
        if (!GetPrinterW(printer, level, buffer.data(), needed, &needed))
            continue;
        const DEVMODEW* mode = nullptr;
        if (level == 9)
            mode = reinterpret_cast<const PRINTER_INFO_9W*>(buffer.data())->pDevMode;
        else if (level == 8)
            mode = reinterpret_cast<const PRINTER_INFO_8W*>(buffer.data())->pDevMode;
        else
            mode = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDevMode;
        // The pointer leads into buffer, which is gone after this pass, so the device mode must be
        // copied out now. An empty copy, from a null or unusable pointer, moves on to the next
        // level.
        devMode = CopyDevModeInside(mode, buffer.data(), buffer.size());
        if (!devMode.empty())
            break;
    }
    ClosePrinter(printer);
    return devMode;
}

} // namespace

// Copies a device mode with its private driver data, or returns an empty vector unless the whole
// of it lies within the buffer. Working with addresses as integers allows the range test before
// anything is read through mode.
std::vector<BYTE> CopyDevModeInside(const DEVMODEW* mode, const BYTE* buffer, size_t bytes)
{
    std::vector<BYTE> copy;
    if (!mode || !buffer)
        return copy;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t at = reinterpret_cast<uintptr_t>(mode);
    if (at < begin || at - begin >= bytes)
        return copy;
    // The bytes from mode to the end of the buffer. With 1000 bytes and mode at offset 300, room
    // is 700: a dmSize of 220 with 400 extra bytes fits, while 500 extra bytes make 720 and are
    // refused.
    const size_t room = bytes - (at - begin);
    // Both sizes must lie inside before either is read.
    if (room < offsetof(DEVMODEW, dmDriverExtra) + sizeof(mode->dmDriverExtra))
        return copy;
    // Both fields are 16 bits wide, so their sum cannot overflow size_t.
    const size_t size = static_cast<size_t>(mode->dmSize) + mode->dmDriverExtra;
    if (mode->dmSize < sizeof(DEVMODEW) - sizeof(mode->dmFormName) || size > room)
        return copy;
    const BYTE* start = reinterpret_cast<const BYTE*>(mode);
    copy.assign(start, start + size);
    return copy;
}

// Bitmap id 0 stands for no picture, and drawing and printing both return early on it.
CMainFrameBase::CMainFrameBase(HINSTANCE module, UINT templateId)
    : CDialogBase(templateId, nullptr), m_bitmapId(0), m_pictureTop(0), m_pictureLeft(0), m_closedAtInit(false)
{
    SetModule(module);
}

CMainFrameBase::~CMainFrameBase() {}

// The derived classes replace this with a call to FrameProc, which tells handled messages from
// unhandled ones.
INT_PTR CMainFrameBase::DialogProc(HWND, UINT, WPARAM, LPARAM) { return 1; }

INT_PTR CMainFrameBase::OnInitDialog() { return 1; }

void CMainFrameBase::OnPaint() {}

// Ends the dialog without looking at the check box, unlike OnClose.
void CMainFrameBase::OnCancel() { EndDialogLoop(IDCANCEL); }

void CMainFrameBase::SetPrinter(const wchar_t* printer, const wchar_t* driver, const wchar_t* port)
{
    m_printerName = printer;
    m_driverName = driver;
    m_portName = port;
}

void CMainFrameBase::SetInk(const wchar_t* inkNumber, const wchar_t* levelText)
{
    m_inkNumber = inkNumber;
    m_levelText = levelText;
}

void CMainFrameBase::SetOrdering(const wchar_t* siteNumber, const wchar_t* urlTemplate)
{
    m_siteNumber = siteNumber;
    m_urlTemplate = urlTemplate;
}

// Builds the key of one ink below the printer's key: ink number 2 gives a path ending in
// \IC_JP\PopupInk2. The result is empty when either part is unknown, and callers must test for
// that before opening a key.
CWideString CMainFrameBase::InkKeyPath() const
{
    const CWideString& printerKey = GetPackagePopupState().printerKeyPath;
    if (printerKey.IsEmpty() || m_inkNumber.IsEmpty())
        return CWideString();
    return printerKey + L"\\IC_JP\\PopupInk" + m_inkNumber;
}

// Item 0 stands for the dialog's own title. False means the string was missing or empty, on which
// the derived classes close the pop-up.
bool CMainFrameBase::SetResourceText(int itemId, UINT stringId)
{
    CWideString text;
    if (!text.LoadFromResource(stringId, GetPackagePopupState().resourceModule) || text.IsEmpty())
        return false;
    if (itemId == 0)
        SetWindowTextW(m_hWnd, text);
    else
        SetDlgItemTextW(m_hWnd, itemId, text);
    return true;
}

void CMainFrameBase::OnClose()
{
    // The choice is written only when the box is checked; an unchecked box leaves any stored value
    // as it is.
    if (IsDlgButtonChecked(m_hWnd, IDC_POPUP_NO_MORE) == BST_CHECKED) {
        const CWideString path = InkKeyPath();
        if (!path.IsEmpty()) {
            CRegistryKey key(HKEY_CURRENT_USER, path, 1, KEY_ALL_ACCESS);
            key.SetDword(L"IsPopup", 1);
        }
    }
    EndDialogLoop(IDOK);
}

INT_PTR CMainFrameBase::CloseAtInit()
{
    // The flag must be set before initialisation returns, since FrameProc uses it to suppress the
    // showing that follows.
    m_closedAtInit = true;
    EndDialogLoop(IDCANCEL);
    return 0;
}

// Common dialog procedure of both generations. It returns 1 for messages it handled and 0 for
// those left to the dialog manager; WM_INITDIALOG returns the result of OnInitDialog, where 1 lets
// the manager set the initial focus.
INT_PTR CMainFrameBase::FrameProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam, bool withUrl)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_WINDOWPOSCHANGING:
        // The dialog manager shows a visible template's dialog after its
        // initialisation, also one that has ended itself there.
        if (m_closedAtInit && lParam)
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        return 0;
    case WM_PAINT:
        OnPaint();
        // The default handling validates the update region. OnPaint does nothing in this class, so
        // without this call the region would stay invalid here.
        DefWindowProcW(hDlg, message, wParam, lParam);
        return 1;
    case WM_DRAWITEM:
        OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        DefWindowProcW(hDlg, message, wParam, lParam);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // Enter, Esc and the close box arrive as IDOK or IDCANCEL, so the check box is honoured
        // however the user closes the pop-up.
        case IDOK:
        case IDCANCEL:
        case IDC_POPUP_CLOSE:
            OnClose();
            break;
        case IDC_POPUP_PRINT:
            OnPrintImage();
            break;
        case IDC_POPUP_OPEN_URL:
            if (!withUrl)
                return 0;
            OnOpenUrl();
            break;
        default:
            return 0;
        }
        DefWindowProcW(hDlg, message, wParam, lParam);
        return 1;
    default:
        return 0;
    }
}

void CMainFrameBase::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    if (!item || item->CtlID != IDC_POPUP_PICTURE || m_bitmapId == 0)
        return;
    PackagePicture picture;
    if (!LoadPackagePicture(GetPackagePopupState().bitmapModule, m_bitmapId, &picture))
        return;
    const std::vector<BYTE> header = MakePictureHeader(picture);
    // A negative height marks a bitmap stored from the top row down; the number of rows is its
    // absolute value.
    const LONG rows = picture.height < 0 ? -picture.height : picture.height;
    const int itemWidth = item->rcItem.right - item->rcItem.left;
    const int itemHeight = item->rcItem.bottom - item->rcItem.top;
    // Centres the picture in the item: 150 pixels in a width of 200 start at 25. A picture larger
    // than the item would start at a negative place and is set to 0, so its left or top edge stays
    // visible.
    m_pictureLeft = (itemWidth - picture.width) / 2;
    m_pictureTop = (itemHeight - static_cast<int>(rows)) / 2;
    if (m_pictureLeft < 0)
        m_pictureLeft = 0;
    if (m_pictureTop < 0)
        m_pictureTop = 0;

    // A logical palette of the picture's colours, for displays with one.
    HPALETTE palette = nullptr;
    if (picture.colourCount > 0 &&
        reinterpret_cast<const BITMAPINFOHEADER*>(header.data())->biCompression == BI_RGB) {
        // LOGPALETTE already contains one entry, so this leaves room for one more than is used.
        std::vector<BYTE> buffer(sizeof(LOGPALETTE) + picture.colourCount * sizeof(PALETTEENTRY));
        LOGPALETTE* logical = reinterpret_cast<LOGPALETTE*>(buffer.data());
        logical->palVersion = 0x300;
        logical->palNumEntries = static_cast<WORD>(picture.colourCount);
        // The colour table follows the header directly. Its entries are stored blue first, unlike
        // palette entries, so the fields are copied one by one.
        const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
        for (DWORD i = 0; i < picture.colourCount; ++i) {
            logical->palPalEntry[i].peRed = table[i].rgbRed;
            logical->palPalEntry[i].peGreen = table[i].rgbGreen;
            logical->palPalEntry[i].peBlue = table[i].rgbBlue;
            logical->palPalEntry[i].peFlags = 0;
        }
        palette = CreatePalette(logical);
        if (!palette)
            return;
    }

    HDC dc = GetDC(item->hwndItem);
    if (!dc) {
        if (palette)
            DeleteObject(palette);
        return;
    }
    HPALETTE oldPalette = nullptr;
    if (palette) {
        // The palette has to be selected and realized before the pixels are drawn for its colours
        // to take effect.
        oldPalette = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    // Draws pixel for pixel without scaling. Clearing the lowest bit makes the width even, so 151
    // columns are drawn as 150.
    SetDIBitsToDevice(dc, m_pictureLeft, m_pictureTop, static_cast<DWORD>(picture.width & ~1), static_cast<DWORD>(rows),
                      0, 0, 0, static_cast<UINT>(rows), picture.bits,
                      reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS);
    if (palette) {
        // A palette must not be deleted while selected in a device context, so the old one goes
        // back first.
        SelectPalette(dc, oldPalette, FALSE);
        DeleteObject(palette);
    }
    ReleaseDC(item->hwndItem, dc);
}

// Prints the picture as a one-page document on the pop-up's printer, at about its size on the
// screen. Failures before the document starts are traced and end the call; once it has started,
// the code runs through to EndDoc and DeleteDC. The caller is not told whether printing worked.
void CMainFrameBase::OnPrintImageType1_2()
{
    CTraceLog trace(L"CMainFrameBase::OnPrintImageType1_2() : start");
    HINSTANCE bitmapModule = GetPackagePopupState().bitmapModule;
    if (!bitmapModule) {
        trace.Printf(L"error : hInst == NULL\n");
        return;
    }
    if (m_bitmapId == 0) {
        trace.Printf(L"error : BMP ID == 0\n");
        return;
    }
    trace.Printf(L"lpDriverName = %s\n", m_driverName.GetText());
    trace.Printf(L"lpPrinterName = %s\n", m_printerName.GetText());
    trace.Printf(L"lpPortName = %s\n", m_portName.GetText());
    trace.Printf(L"Target Bitmap ID = %d\n", m_bitmapId);

    // The device mode carries the printer's current settings into the new device context; without
    // one, nothing is printed.
    std::vector<BYTE> devMode = ReadDevMode(m_printerName);
    if (devMode.empty()) {
        trace.Printf(L"Failed to get DEVMODE\n");
        return;
    }
    HDC dc = CreateDCW(nullptr, m_printerName, nullptr, reinterpret_cast<const DEVMODEW*>(devMode.data()));
    if (!dc) {
        trace.Printf(L"::CreateDC failed\n");
        return;
    }

    wchar_t title[129] = {};
    // The dialog's title becomes the document name. The size includes the terminating null, so at
    // most 128 characters are taken.
    GetWindowTextW(m_hWnd, title, 129);
    DOCINFOW doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = title;
    const int started = StartDocW(dc, &doc);
    trace.Printf(L"StartDoc : ret = %d, lasterror = %d\n", started, static_cast<int>(GetLastError()));
    if (started <= 0) {
        // No document: nothing to end.
        DeleteDC(dc);
        return;
    }
    const int page = StartPage(dc);
    trace.Printf(L"StartPage : ret = %d, lasterror = %d\n", page, static_cast<int>(GetLastError()));

    // 96 dots per inch stands in when no screen context can be had.
    int screenX = 96;
    int screenY = 96;
    HWND pictureItem = GetDlgItem(m_hWnd, IDC_POPUP_PICTURE);
    if (HDC screen = GetDC(pictureItem)) {
        screenX = GetDeviceCaps(screen, LOGPIXELSX);
        screenY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(pictureItem, screen);
    }
    const int printerX = GetDeviceCaps(dc, LOGPIXELSX);
    const int printerY = GetDeviceCaps(dc, LOGPIXELSY);

    PackagePicture picture;
    // If the page did not start, a resolution is not positive or the picture cannot be loaded,
    // drawing is skipped but the document is still ended below.
    if (page > 0 && screenX > 0 && screenY > 0 && printerX > 0 && printerY > 0 &&
        LoadPackagePicture(bitmapModule, m_bitmapId, &picture)) {
        // Scaling by the ratio of resolutions keeps the physical size: at 600 printer and 96
        // screen dots per inch the factor is 6.25, so 200 pixels become 1250 dots.
        const double scaleX = static_cast<double>(printerX) / screenX;
        const double scaleY = static_cast<double>(printerY) / screenY;
        const double dotsX = printerX / 25.4;
        const double dotsY = printerY / 25.4;
        const LONG rows = picture.height < 0 ? -picture.height : picture.height;
        // Centres the picture in an area 80 mm wide and 100 mm high at the page origin. At 600
        // dots per inch, 80 mm is about 1889 dots, so a picture 1250 dots wide starts at 319; with
        // the same height in 2362 dots it starts at 556. Larger pictures start at 0.
        int left = static_cast<int>(dotsX * (80 - picture.width * scaleX / dotsX) * 0.5);
        int top = static_cast<int>(dotsY * (100 - rows * scaleY / dotsY) * 0.5);
        if (left < 0)
            left = 0;
        if (top < 0)
            top = 0;
        const std::vector<BYTE> header = MakePictureHeader(picture);
        StretchDIBits(dc, left, top, static_cast<int>(picture.width * scaleX), static_cast<int>(rows * scaleY), 0, 0,
                      picture.width, rows, picture.bits, reinterpret_cast<const BITMAPINFO*>(header.data()),
                      DIB_RGB_COLORS, SRCCOPY);
    }

    // EndPage belongs to a page that started, whereas EndDoc follows any successful StartDoc.
    if (page > 0) {
        const int ended = EndPage(dc);
        trace.Printf(L"EndPage : ret = %d, lasterror = %d\n", ended, static_cast<int>(GetLastError()));
    }
    const int done = EndDoc(dc);
    trace.Printf(L"EndDoc : ret = %d, lasterror = %d\n", done, static_cast<int>(GetLastError()));
    DeleteDC(dc);
}
