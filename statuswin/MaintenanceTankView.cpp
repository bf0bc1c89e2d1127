/*
 * Shows the fill state of one or two maintenance tanks from the byte per tank in each polled
 * status record. Initialize prepares the pictures and measures the band; SetViewStatus checks the
 * record and hands each byte to ShowTank, which works out mark, level text and near-full flag and
 * draws only what changed. OnCtlColorStatic reads that flag later, when the level text is painted.
 * The tank count given at construction decides which controls take part in enabling, showing and
 * moving.
 */
#include "MaintenanceTankView.h"

#include "MonitorState.h"
#include "PrinterStatus.h"
#include "TraceLog.h"

#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <stdio.h>

namespace {

enum {
    kLabel = 451,
    kTank1 = 452,
    kTank1Label = 453,
    kTank1Level = 454,
    kTank2 = 455,
    kTank2Label = 456,
    kTank2Level = 457,
    kBandTop = 381,
    kBandEnd = 450,
};

const int kIconFull = 15113;
const int kIconNearFull = 15110;

// The letters lie above the percentages (the lowest, 'i', is 105), so one byte can carry either a
// level of 0 to 100 or a state.
bool IsStateLetter(uint8_t value)
{
    return value == 'i' || value == 'n' || value == 'r' || value == 'w';
}

bool HasWarning(const StatusBuff& record, uint8_t code)
{
    int count = record.warningCount;
    // The count comes with the record, so it is cut to the array's size before it bounds the loop.
    if (count > static_cast<int>(sizeof(record.warningCode))) count = sizeof(record.warningCode);
    for (int i = 0; i < count; ++i)
        if (record.warningCode[i] == code) return true;
    return false;
}

} // namespace

CMaintenanceTankView::CMaintenanceTankView(int tankCount)
    : m_tankCount(tankCount), m_valid(0), m_nearFull1(-1), m_nearFull2(-1), m_overlay()
{
}

CMaintenanceTankView::~CMaintenanceTankView() {}

// Needs room for seven ids: none are written without tanks, four for one tank and seven for two.
// The level texts are included.
int CMaintenanceTankView::ControlIds(int* ids) const
{
    int n = 0;
    if (m_tankCount < 1) return 0;
    for (int id : {kLabel, kTank1, kTank1Label, kTank1Level}) ids[n++] = id;
    if (m_tankCount > 1)
        for (int id : {kTank2, kTank2Label, kTank2Level}) ids[n++] = id;
    return n;
}

int CMaintenanceTankView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CTraceLog trace(L"CMaintenanceTankView::Initialize");
    CMonitorView::Initialize(dialog, module, context);
    const int pictures[2] = {kTank1, kTank2};
    // Runs once even for a model without tanks; the picture prepared then is hidden with its label
    // further down.
    for (int t = 0; t < (m_tankCount > 1 ? 2 : 1); ++t) {
        HWND item = Item(pictures[t]);
        if (!item) continue;
        m_tank[t].Attach(item, 1);
        m_tank[t].SetModule(GetMonitorState().GetBitmapModule());
        m_tank[t].SetBackBrush(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        m_tank[t].SetSize(73, 42);
        m_tank[t].SetBitmap(460);
    }
    // Controls of tanks the model does not have stay hidden; a model
    // without maintenance tanks shows no band at all.
    for (int id : {kTank2, kTank2Label, kTank2Level})
        if (m_tankCount < 2) SetItem(id, false, false);
    if (m_tankCount < 1)
        for (int id : {kLabel, kTank1, kTank1Label, kTank1Level}) SetItem(id, false, false);
    return SetBandFromMarkers(kBandTop, kBandEnd) ? 1 : 0;
}

void CMaintenanceTankView::SetAll(bool enable)
{
    int ids[7];
    int n = ControlIds(ids);
    for (int i = 0; i < n; ++i) EnableItem(ids[i], enable);
}

int CMaintenanceTankView::EnableWindow(int flag)
{
    // The controls stay disabled until a usable status has come; SetViewStatus enables them then
    // from the flag stored by the base.
    SetAll(flag && m_valid);
    return CMonitorView::EnableWindow(flag);
}

int CMaintenanceTankView::ShowWindow(int flag)
{
    int ids[7];
    int n = ControlIds(ids);
    // This also shows a level text that ShowTank had hidden; the next status hides it again,
    // because ShowTank compares the control's real visibility.
    for (int i = 0; i < n; ++i) ShowItem(ids[i], flag != 0);
    return CMonitorView::ShowWindow(flag);
}

void CMaintenanceTankView::GetSize(int* width, int* height)
{
    BandSize(width, height);
    // Without tanks the band reports no height, whatever the markers measured.
    if (height && m_tankCount < 1) *height = 0;
}

void CMaintenanceTankView::Move(int x, int y)
{
    int ids[7];
    int n = ControlIds(ids);
    MoveBand(x, y, ids, n);
}

// Turns one tank's byte and the record's error and warning codes into mark and text. A byte of 85
// gives "85%"; with the tank's near-full warning it keeps that text, turns red and gets icon
// 15110. 'n', 'r' and 'w' give icon 15113 and no text, 'i' gives neither.
void CMaintenanceTankView::ShowTank(int tank, uint8_t value, const StatusBuff& record)
{
    AnimOverlay overlay = {0, 10, 0, 32, 32, 0};
    bool levelShown = true;
    bool stateLetter = false;
    wchar_t level[16] = L"";
    if (value <= 100) {
        _snwprintf(level, 15, L"%d%%", static_cast<int>(value));
    } else if (value == 'i') {
        levelShown = false;
        stateLetter = true;
    } else if (IsStateLetter(value)) {
        overlay.iconId = kIconFull;
        levelShown = false;
        stateLetter = true;
    } else {
        levelShown = false;
    }
    int nearFull = 0;

    const uint8_t fullError = tank == 0 ? 0x2E : 0x10;
    const uint8_t failedError = tank == 0 ? 0x2D : 0x22;
    const uint8_t nearFullWarning = tank == 0 ? 0x22 : 0x20;
    // Errors are tested first and so win over the warning. A full tank keeps its percentage, a
    // failed one loses it, and a state letter keeps the near-full warning from replacing its mark.
    if (record.printerStatus == 0 && record.errorCode == fullError) {
        overlay.iconId = kIconFull;
    } else if (record.printerStatus == 0 && record.errorCode == failedError) {
        overlay.iconId = kIconFull;
        level[0] = L'\0';
        levelShown = false;
    } else if (HasWarning(record, nearFullWarning) && !stateLetter) {
        overlay.iconId = kIconNearFull;
        nearFull = 1;
    }
    if (!levelShown) level[0] = L'\0';

    // A steady printer gives the same tank at every poll: only a change is
    // drawn again (the first status always is: no status yet is -1).
    const int previousNearFull = tank == 0 ? m_nearFull1 : m_nearFull2;
    const bool first = previousNearFull == -1;
    const bool overlayChanged = first || std::memcmp(&m_overlay[tank], &overlay, sizeof overlay) != 0;
    m_overlay[tank] = overlay;
    if (overlayChanged) m_tank[tank].SetOverlay(&overlay);
    if (HWND text = Item(tank == 0 ? kTank1Level : kTank2Level)) {
        wchar_t shown[16] = L"";
        GetWindowTextW(text, shown, 16);
        // Visibility is compared by the control's own style bit, which does not depend on whether
        // the dialog itself is showing.
        const bool visible = levelShown && m_visible;
        if (overlayChanged || nearFull != previousNearFull || wcscmp(shown, level) != 0 ||
            ((GetWindowLongW(text, GWL_STYLE) & WS_VISIBLE) != 0) != visible) {
            SetWindowTextW(text, level);
            ::ShowWindow(text, visible ? SW_SHOW : SW_HIDE);
            // Setting the text can draw it at once in the old colour, since the near-full flag is
            // stored only below. The paint requested here comes after that and picks up the new
            // colour.
            InvalidateRect(text, nullptr, TRUE);
        }
    }
    if (tank == 0)
        m_nearFull1 = nearFull;
    else
        m_nearFull2 = nearFull;
}

int CMaintenanceTankView::SetViewStatus(const CPrinterStatus* status, const CProgressInfo*)
{
    // A hidden view ignores the status altogether, so validity and flags keep their last values
    // until a poll finds it visible.
    if (!m_visible || m_tankCount < 1) return 1;
    StatusBuff record = {};
    if (!status || status->GetStatusBuff(&record) != 1) {
        m_valid = 0;
        SetAll(false);
        return 1;
    }
    // A record that reports another number of boxes than the model has is treated like no status:
    // the controls are disabled, but the last drawn level stays.
    if (record.maintenanceBoxCount != m_tankCount) {
        m_valid = 0;
        SetAll(false);
        return 1;
    }
    m_valid = 1;
    SetAll(m_enabled != 0);
    // The boxes of the reply follow from byte 203 on. With two tanks the
    // second box is tank 1 and the first tank 2; a single tank is the first
    // (and only) box.
    if (m_tankCount > 1) {
        ShowTank(0, record.maintenanceBox[1], record);
        ShowTank(1, record.maintenanceBox[0], record);
    } else {
        ShowTank(0, record.maintenanceBox[0], record);
    }
    return 1;
}

HBRUSH CMaintenanceTankView::OnCtlColorStatic(HDC dc, HWND control)
{
    if (!m_visible || !control || !dc) return nullptr;
    int nearFull;
    if (control == Item(kTank1Level))
        nearFull = m_nearFull1;
    else if (m_tankCount > 1 && control == Item(kTank2Level))
        nearFull = m_nearFull2;
    else
        return nullptr;
    // A flag of -1 (no status yet) gives the normal colour. The text background is set to white as
    // well, so that it matches the brush behind it.
    SetTextColor(dc, nearFull == 1 ? RGB(0xFF, 0, 0) : GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}
