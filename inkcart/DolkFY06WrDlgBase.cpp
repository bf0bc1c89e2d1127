/*
 * Runs the non-genuine warning as a modal dialog whose template, strings and layout come from a
 * variant record. DoModalWithFlags stores the error flags, the meter and the help flag;
 * OnInitDialog then builds the texts, finds the help file and calls ShowControls, which styles the
 * labels and fills them. While open, the window takes the place of the meter's notice window, so
 * exits go through End, which puts the earlier one back. DialogProc paints the icon and answers
 * the colour messages from the brush and labels prepared before.
 */
#include "DolkFY06WrDlgBase.h"

#include "DatReader.h"
#include "MonitorState.h"
#include "PrnInkInfoEx.h"
#include "ProgressMeter.h"
#include "SystemHelpers.h"
#include "TraceLog.h"

#include <cstring>
#include <cwchar>

namespace {

const int kIconDefaultSize = 32;
const int kDefaultPointSize = 9;
const UINT kHtmlHelpDisplayTopic = 0; // HH_DISPLAY_TOPIC
const UINT kWinHelpForceFile = 0x0009; // HELP_FORCEFILE

typedef HWND(WINAPI* HtmlHelpWProc)(HWND, const wchar_t*, UINT, DWORD_PTR);

// HTML Help lives in the system's hhctrl.ocx, loaded by its full path in
// the system folder (never from the search path) and kept loaded, as the
// help window it opens runs from it.
void OpenWithHtmlHelp(const wchar_t* path)
{
    // Stays null after a failed load, so the next request for help tries again.
    static HMODULE helpModule = nullptr;
    if (!helpModule) {
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        // GetSystemDirectoryW returns 0 on failure and the required size when the buffer is too
        // small. The margin of 16 covers the 11 characters appended below and the terminator: a
        // folder of 243 characters gives a path of 254, still under MAX_PATH.
        if (length == 0 || length >= MAX_PATH - 16)
            return;
        CWideString full(system);
        full += L"\\hhctrl.ocx";
        helpModule = LoadLibraryW(full);
        if (!helpModule)
            return;
    }
    auto proc = reinterpret_cast<HtmlHelpWProc>(reinterpret_cast<void*>(GetProcAddress(helpModule, "HtmlHelpW")));
    if (proc)
        proc(GetDesktopWindow(), path, kHtmlHelpDisplayTopic, 0);
}

void DefaultHelpOpener(int kind, const wchar_t* path)
{
    if (kind == 1)
        OpenWithHtmlHelp(path);
    else
        WinHelpW(GetDesktopWindow(), path, kWinHelpForceFile, 0);
}

// Shared by all warning dialogs of the process. It is never null, as SetHelpOpener turns null into
// the default, so OpenHelpFile calls it without a test.
CDolkFY06WrDlgBase::HelpOpener g_helpOpener = &DefaultHelpOpener;

// Asks the directory and does not open the file, so a help file held open by another program still
// counts.
bool FileExists(const CWideString& path)
{
    if (path.IsEmpty())
        return false;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

// Reads up to the first character that is not a hex digit, with or without a leading 0x; text
// without digits gives 0.
unsigned long HexValue(const CWideString& text) { return wcstoul(text.GetText(), nullptr, 16); }

} // namespace

void CDolkFY06WrDlgBase::SetHelpOpener(HelpOpener opener) { g_helpOpener = opener ? opener : &DefaultHelpOpener; }

CDolkFY06WrDlgBase::CDolkFY06WrDlgBase(const DolkWarningVariant& variant, HWND parent)
    : CModalDialogBase(variant.templateId, parent), m_variant(variant), m_notifyWindow(nullptr), m_helpFlag(0),
      m_inkCodesKnown(false), m_inkCodes(), m_savedNoticeWindow(nullptr), m_meter(nullptr), m_attributesApplied(1), m_backBrush(nullptr), m_iconId(0),
      m_iconX(0), m_iconY(0), m_iconWidth(0), m_iconHeight(0), m_iconModule(nullptr)
{
    memset(m_logoErrors, 0, sizeof(m_logoErrors));
}

// The brush belongs to the dialog object: Windows uses the one returned for WM_CTLCOLORDLG but
// does not delete it.
CDolkFY06WrDlgBase::~CDolkFY06WrDlgBase()
{
    if (m_backBrush)
        DeleteObject(m_backBrush);
}

// Copies the codes, so the caller's array may go away afterwards; it must be as large as
// m_inkCodes. Null means that the codes are unknown, and MakeMsgString then passes no code along
// with the slot.
void CDolkFY06WrDlgBase::SetInkCodes(const WORD* codes)
{
    m_inkCodesKnown = codes != nullptr;
    if (codes)
        memcpy(m_inkCodes, codes, sizeof(m_inkCodes));
    else
        memset(m_inkCodes, 0, sizeof(m_inkCodes));
}

// Everything is stored before DoModal because OnInitDialog reads it while the window is being
// made. Null logoErrors means that no slot failed. The meter is not owned and has to live until
// this returns.
int CDolkFY06WrDlgBase::DoModalWithFlags(const int32_t* logoErrors, CProgressMeter* meter, int helpFlag)
{
    if (logoErrors)
        memcpy(m_logoErrors, logoErrors, sizeof(m_logoErrors));
    else
        memset(m_logoErrors, 0, sizeof(m_logoErrors));
    m_meter = meter;
    m_helpFlag = helpFlag;
    return DoModal();
}

// The ink and text items have consecutive ids, so slot 7 is IDC_DOLKWR_INK1 + 7. Only the text
// items the variant declares are bound; the how-to-buy button stays unbound in variants without
// one.
void CDolkFY06WrDlgBase::BindControls(HWND hDlg)
{
    m_mainLabel.BindItem(hDlg, IDC_DOLKWR_MAIN);
    m_extraLabel.BindItem(hDlg, IDC_DOLKWR_EXTRA);
    for (int i = 0; i < 8; ++i)
        m_inkLabels[i].BindItem(hDlg, IDC_DOLKWR_INK1 + i);
    for (int i = 0; i < m_variant.textCount; ++i)
        m_textLabels[i].BindItem(hDlg, IDC_DOLKWR_TEXT1 + i);
    m_okButton.BindItem(hDlg, IDC_DOLKWR_OK);
    m_cancelButton.BindItem(hDlg, IDCANCEL);
    m_helpButton.BindItem(hDlg, IDC_DOLKWR_HELP);
    if (m_variant.howToBuy)
        m_howToBuyButton.BindItem(hDlg, IDC_DOLKWR_HOWTOBUY);
}

// The dialog's own module goes before the shared resource module. A missing module or string gives
// empty text, which the layout code takes as "keep the default".
CWideString CDolkFY06WrDlgBase::LoadText(UINT id) const
{
    CWideString text;
    HINSTANCE module = m_module ? m_module : GetMonitorState().GetResourceModule();
    if (module && !text.LoadFromResource(id, module))
        text.Clear();
    return text;
}

int CDolkFY06WrDlgBase::OnInitDialog()
{
    CWideString scope(m_variant.className);
    scope += L"::OnInitDialog\n";
    CTraceLog trace(scope);
    if (m_meter) {
        LONG_PTR saved = 0;
        // Remembers who received the meter's notices so that End can put that window back.
        m_meter->GetNoticeOption(1, &saved);
        m_savedNoticeWindow = reinterpret_cast<HWND>(saved);
        m_meter->SetNoticeOption(1, reinterpret_cast<LONG_PTR>(m_hWnd));
        // Asked only after this window is registered, so a change that happens in between arrives
        // as a message and is not missed. A reason of 0 closes the dialog before its controls are
        // set up.
        if (m_meter->GetWaitReason(nullptr) == 0) {
            End(DOLKWR_JOB_MOVED);
            return 0;
        }
    }
    SetWindowTextW(m_hWnd, LoadText(IDS_DOLKWR_CAPTION));
    // Has to run before ShowControls, which copies the strings made here into the labels.
    MakeMsgString(m_logoErrors);

    m_helpFilePath.Clear();
    // Without the flag the path stays empty, and ShowControls then keeps the help button hidden.
    if (m_helpFlag == 1) {
        const CWideString name = LoadText(m_variant.helpId);
        if (!name.IsEmpty()) {
            CBaseInfo& info = GetMonitorState().GetBaseInfo();
            CWideString folder = CDatReader().GetPrivateRegString(info.GetPrinterName(), GetCommonKey(), L"InstallPath");
            if (!folder.IsEmpty() && folder.CharAt(folder.GetLength() - 1) != L'\\')
                folder += L'\\';
            m_helpFilePath = folder;
            m_helpFilePath += name;
        }
    }
    trace.Printf(L"HelpFileName = %s\n", m_helpFilePath.GetText());
    if (m_variant.howToBuy)
        m_howToBuyTarget = LoadText(IDS_DOLKWR_HOWTOBUY);

    ShowControls();

    // Windows may refuse the foreground to a background process. Making the window topmost and
    // then normal again lifts it above the others without leaving it permanently on top.
    if (!SetForegroundWindow(m_hWnd)) {
        const UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW;
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    }
    // 0 tells Windows not to set the default focus, so the focus ShowControls gave to the OK
    // button remains.
    return 0;
}

// Names are packed to the front: if slots 2 and 5 failed, they fill names 0 and 1 and the rest
// stay empty. Only the value 1 marks a failed slot, and a slot without a text leaves no gap.
void CDolkFY06WrDlgBase::MakeMsgString(const int32_t* logoErrors)
{
    CWideString scope(m_variant.className);
    scope += L"::MakeMsgString()";
    CTraceLog trace(scope);
    for (CWideString& name : m_inkNames)
        name.Clear();
    HINSTANCE module = m_module ? m_module : GetMonitorState().GetResourceModule();
    const CBaseInfo& base = GetMonitorState().GetBaseInfo();
    CPrnInkInfoEx inkInfo(base.GetPrinterName(), base.GetProfileName(), module);
    int next = 0;
    for (int slot = 0; slot < 8 && logoErrors; ++slot) {
        if (logoErrors[slot] != 1)
            continue;
        CWideString text;
        inkInfo.GetWarningCartridgeText(slot, text, m_inkCodesKnown ? &m_inkCodes[slot] : nullptr);
        if (!text.IsEmpty() && next < 8)
            m_inkNames[next++] = text;
    }
    m_mainText = LoadText(m_variant.baseId);
    // The text blocks start two ids after the main text: with base 33000 and three blocks they are
    // 33002 to 33004.
    for (int i = 0; i < m_variant.textCount; ++i)
        m_texts[i] = LoadText(m_variant.baseId + 2 + static_cast<UINT>(i));
}

// Each block has ten string ids from base + 100: point size at +0, weight at +1, face at +2,
// colour at +3. Blocks count from 1, so with base 33000 block 1 starts at 33100 and block 3 at
// 33120. An empty string leaves the label's own value, except that the size falls back to 9
// points.
void CDolkFY06WrDlgBase::ApplyBlockAttributes(int block, CColorLabel* const* labels, int count)
{
    const UINT first = m_variant.baseId + 100 + 10 * static_cast<UINT>(block - 1);
    const CWideString colour = LoadText(first + 3);
    const CWideString points = LoadText(first + 0);
    const CWideString face = LoadText(first + 2);
    const CWideString weight = LoadText(first + 1);
    CTraceLog trace(L"CDolkFY06WrDlgBase::ApplyBlockAttributes");
    for (int i = 0; i < count; ++i) {
        CColorLabel* label = labels[i];
        if (!colour.IsEmpty()) {
            // The digits are in COLORREF order, with red in the lowest byte: 0000FF is red and
            // FF0000 is blue.
            const COLORREF value = static_cast<COLORREF>(HexValue(colour));
            if (i == 0)
                trace.Printf(L"text%d color = %08x\n", block, static_cast<unsigned>(value));
            label->SetForeColor(GetRValue(value), GetGValue(value), GetBValue(value));
        }
        label->SetPointSize(points.IsEmpty() ? kDefaultPointSize : static_cast<int>(wcstol(points, nullptr, 10)));
        if (!face.IsEmpty())
            label->SetFaceName(face);
        if (!weight.IsEmpty())
            label->SetWeight(static_cast<int>(wcstol(weight, nullptr, 10)));
        // Comes last, once size, face and weight have been set on the label.
        label->ApplyFont(nullptr);
    }
}

void CDolkFY06WrDlgBase::SetControlAttributes()
{
    CWideString scope(m_variant.className);
    scope += L"::SetControlAttributes()";
    CTraceLog trace(scope);
    const UINT base = m_variant.baseId;

    // The variant's position holds unless the library has a string that overrides it.
    m_iconX = m_variant.defaultIconX;
    m_iconY = m_variant.defaultIconY;
    const CWideString position = LoadText(m_variant.iconPositionId);
    if (!position.IsEmpty()) {
        // One hex number holds both coordinates, x in the upper 16 bits and y in the lower:
        // 0014000A gives x = 20 and y = 10.
        const unsigned long value = HexValue(position);
        m_iconX = static_cast<int>((value >> 16) & 0xFFFF);
        m_iconY = static_cast<int>(value & 0xFFFF);
    }

    m_iconWidth = kIconDefaultSize;
    m_iconHeight = kIconDefaultSize;
    HINSTANCE resources = m_module ? m_module : GetMonitorState().GetResourceModule();
    // An icon in the string library wins. Otherwise the bitmap module is used with its own icon
    // id, or the string library again if there is no bitmap module. With neither, the module stays
    // null and DrawIcon does nothing.
    if (resources && FindResourceW(resources, MAKEINTRESOURCEW(IDI_DOLKWR_ICON), RT_GROUP_ICON)) {
        m_iconModule = resources;
        m_iconId = IDI_DOLKWR_ICON;
    } else {
        m_iconModule = GetMonitorState().GetBitmapModule();
        if (!m_iconModule)
            m_iconModule = resources;
        m_iconId = IDI_DOLKWR_ICON_BITMAP;
    }
    const CWideString size = LoadText(base + 10);
    if (!size.IsEmpty()) {
        // Packed like the position, width first: 00300030 makes the icon 48 by 48.
        const unsigned long value = HexValue(size);
        m_iconWidth = static_cast<int>((value >> 16) & 0xFFFF);
        m_iconHeight = static_cast<int>(value & 0xFFFF);
    }
    trace.Printf(L"icon size = X=%d, y=%d\n", m_iconWidth, m_iconHeight);

    const CWideString background = LoadText(base + 11);
    if (!background.IsEmpty()) {
        const COLORREF colour = static_cast<COLORREF>(HexValue(background));
        trace.Printf(L"dlg bg color = %08x\n", static_cast<unsigned>(colour));
        // An earlier brush is released first, as the member is the only reference to it.
        if (m_backBrush)
            DeleteObject(m_backBrush);
        m_backBrush = CreateSolidBrush(colour);
        const BYTE r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
        // The labels take the dialog's colour too; otherwise they would stand out as rectangles on
        // the new background.
        m_mainLabel.SetBackColor(r, g, b);
        for (CColorLabel& label : m_inkLabels)
            label.SetBackColor(r, g, b);
        for (int i = 0; i < m_variant.textCount; ++i)
            m_textLabels[i].SetBackColor(r, g, b);
    }

    // Block 1 is the main text, block 2 all eight ink names together, and blocks from 3 on are one
    // text each, so four texts reach block 6.
    CColorLabel* main[] = {&m_mainLabel};
    ApplyBlockAttributes(1, main, 1);
    CColorLabel* inks[8];
    for (int i = 0; i < 8; ++i)
        inks[i] = &m_inkLabels[i];
    ApplyBlockAttributes(2, inks, 8);
    for (int i = 0; i < m_variant.textCount; ++i) {
        CColorLabel* text[] = {&m_textLabels[i]};
        ApplyBlockAttributes(3 + i, text, 1);
    }
}

void CDolkFY06WrDlgBase::ShowControls()
{
    // Lets WM_CTLCOLORDLG use the dialog's own brush, provided SetControlAttributes made one.
    m_attributesApplied = 1;
    SetControlAttributes();

    m_okButton.Show(SW_SHOW);
    m_cancelButton.Show(SW_SHOW);
    if (m_okButton.IsBound())
        SetFocus(m_okButton.GetHandle());
    // Hidden first and shown only when the file is really there, so the button never leads to a
    // missing file known at this moment.
    m_helpButton.Show(SW_HIDE);
    if (!m_helpFilePath.IsEmpty() && FileExists(m_helpFilePath))
        m_helpButton.Show(SW_SHOW);
    if (m_variant.howToBuy)
        m_howToBuyButton.Show(m_howToBuyTarget.IsEmpty() ? SW_HIDE : SW_SHOW);

    m_mainLabel.SetText(m_mainText);
    m_mainLabel.Show(SW_SHOW);
    m_extraLabel.Show(SW_HIDE);
    // All eight are shown; those without a name get empty text, which also replaces whatever the
    // template had in them.
    for (int i = 0; i < 8; ++i) {
        m_inkLabels[i].SetText(m_inkNames[i]);
        m_inkLabels[i].Show(SW_SHOW);
    }
    for (int i = 0; i < m_variant.textCount; ++i) {
        m_textLabels[i].SetText(m_texts[i]);
        m_textLabels[i].Show(SW_SHOW);
    }
}

void CDolkFY06WrDlgBase::OnHowToBuyBtn()
{
    if (!m_howToBuyTarget.IsEmpty())
        ShellExecuteW(m_hWnd, L"open", m_howToBuyTarget, nullptr, nullptr, SW_SHOWNORMAL);
}

// The notice alone is enough to close the warning; its parameters are not used.
void CDolkFY06WrDlgBase::OnProgressIFStatus(WPARAM, LPARAM) { End(DOLKWR_JOB_MOVED); }

// The meter sent this notice here because the dialog had taken over as notice window, so it is
// passed on to m_notifyWindow. Posting does not wait for that window, and the dialog closes at
// once.
void CDolkFY06WrDlgBase::OnProgressIFWait(WPARAM wParam, LPARAM lParam)
{
    if (m_notifyWindow)
        PostMessageW(m_notifyWindow, WM_PROGRESSIF_WAIT, wParam, lParam);
    End(DOLKWR_JOB_MOVED);
}

// The earlier notice window is restored before closing; otherwise the meter would go on sending to
// a window that no longer exists.
void CDolkFY06WrDlgBase::End(int exitCode)
{
    if (m_meter)
        m_meter->SetNoticeOption(1, reinterpret_cast<LONG_PTR>(m_savedNoticeWindow));
    CloseDialog(exitCode);
}

void CDolkFY06WrDlgBase::OpenHelpFile()
{
    if (m_helpFilePath.IsEmpty())
        return;
    // Kind 1 selects HTML Help in the default opener, 0 the older WinHelp.
    g_helpOpener(IsChmFile(m_helpFilePath) ? 1 : 0, m_helpFilePath);
}

// Loads the icon at the configured size for each paint and destroys it again, which is required
// because it is not loaded as shared. It draws through a context of its own, so the output is not
// limited to the region being repainted.
void CDolkFY06WrDlgBase::DrawIcon()
{
    if (!m_iconModule || !m_iconId)
        return;
    HICON icon = static_cast<HICON>(
        LoadImageW(m_iconModule, MAKEINTRESOURCEW(m_iconId), IMAGE_ICON, m_iconWidth, m_iconHeight, LR_DEFAULTCOLOR));
    if (!icon)
        return;
    if (HDC dc = GetDC(m_hWnd)) {
        DrawIconEx(dc, m_iconX, m_iconY, icon, m_iconWidth, m_iconHeight, 0, nullptr, DI_NORMAL);
        ReleaseDC(m_hWnd, dc);
    }
    DestroyIcon(icon);
}

INT_PTR CDolkFY06WrDlgBase::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Needed even though DrawIcon does not use this context: it marks the window as painted,
        // without which WM_PAINT would keep coming. It also erases the background, so the icon has
        // to be drawn afterwards.
        BeginPaint(hDlg, &paint);
        DrawIcon();
        EndPaint(hDlg, &paint);
        return 1;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DOLKWR_OK:
            End(IDOK);
            return 1;
        // Also arrives when the user presses Esc, not just from the button.
        case IDCANCEL:
            End(IDCANCEL);
            return 1;
        case IDC_DOLKWR_HELP:
            OpenHelpFile();
            return 1;
        case IDC_DOLKWR_HOWTOBUY:
            // Variants without the button leave the command unhandled.
            if (!m_variant.howToBuy)
                return 0;
            OnHowToBuyBtn();
            return 1;
        default:
            return 0;
        }
    case WM_CLOSE:
        End(IDCANCEL);
        return 1;
    case WM_CTLCOLORDLG:
        if (reinterpret_cast<HWND>(lParam) != hDlg)
            return 0;
        // For colour messages Windows takes the return value itself as the brush, so the handle is
        // returned and not 1. Without a configured background the normal button-face colour is
        // used.
        return reinterpret_cast<INT_PTR>(m_attributesApplied && m_backBrush ? m_backBrush
                                                                            : GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLORSTATIC: {
        const HWND item = reinterpret_cast<HWND>(lParam);
        // The search runs through main text, text blocks and ink names and stops at the first
        // match; other static items keep the system colours.
        const CColorLabel* label = nullptr;
        if (item == m_mainLabel.GetHandle())
            label = &m_mainLabel;
        for (int i = 0; !label && i < m_variant.textCount; ++i)
            if (item == m_textLabels[i].GetHandle())
                label = &m_textLabels[i];
        for (int i = 0; !label && i < 8; ++i)
            if (item == m_inkLabels[i].GetHandle())
                label = &m_inkLabels[i];
        // The test of item matters because an unbound label has a null handle, which a null item
        // would match.
        if (!label || !item)
            return 0;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, label->GetForeColor());
        // This colour fills the cells behind the characters and the returned brush the rest of the
        // item, so both are taken from the same label.
        SetBkColor(dc, label->GetBackColor());
        return reinterpret_cast<INT_PTR>(label->GetBackBrush());
    }
    case WM_PROGRESSIF_STATUS:
        OnProgressIFStatus(wParam, lParam);
        return 1;
    case WM_PROGRESSIF_WAIT:
        OnProgressIFWait(wParam, lParam);
        return 1;
    default:
        return 0;
    }
}
