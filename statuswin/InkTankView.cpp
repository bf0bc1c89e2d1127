/*
 * Drives the eight ink meters, their labels and the non-genuine cartridge text from the printer's
 * status. Initialize sets the meters up from known ink codes; each SetViewStatus then turns a
 * record into levels and marks. These are collected per meter between BeginPollUpdates and
 * EndPollUpdates, and a meter whose list equals the last one sent gets no message. The messages
 * carry a pointer to the one shared m_data, so its fields must be filled before Send. An invalid
 * status or a different ink count goes to ShowNoLevels instead.
 */
#include "InkTankView.h"

#include "GaugeClasses.h"
#include "InkTables.h"
#include "MonitorState.h"
#include "PrinterStatus.h"
#include "PrnInkInfoEx.h"
#include "TraceLog.h"

#include <cstring>
#include <initializer_list>

namespace {

// kBandTop to kBandEnd bounds the band in the plain layout; with the non-genuine group it reaches
// down to kNonGenuineEnd.
enum {
    kBandGroup = 311,
    kNonGenuineGroup = 30600,
    kNonGenuineText = 30601,
    kNonGenuineFrame = 30602,
    kBandTop = 385,
    kBandEnd = 381,
    kNonGenuineEnd = 30603,
    kNonGenuineString = 30695,
    kRealStatusInkSet = 16,
};

// A kind travels as the WPARAM of WM_USER, with an InkMeterData or null as the LPARAM.
enum {
    kKindBackground = 26,
    kKindSetUp = 28,
    kKindLevel = 29,
    kKindLow = 30,
    kKindOut = 31,
    kKindMark = 32,
};

struct MeterRow {
    int meter;
    int setUpKind;
    int levelKind;
    int heightPercent;
    int label;
};

// The row index is the ink slot: the same index picks the ink code, the remaining level and the
// four condition bits of that ink.
const MeterRow kMeters[CInkTankView::kMeterCount] = {
    {390, kKindSetUp, kKindLevel, 100, 359}, {391, kKindSetUp, kKindLevel, 100, 360},
    {392, kKindSetUp, kKindLevel, 100, 361}, {393, kKindSetUp, kKindLevel, 100, 362},
    {394, kKindSetUp, kKindLevel, 100, 363}, {395, kKindSetUp, kKindLevel, 100, 364},
    {396, kKindSetUp, kKindLevel, 100, 365}, {397, kKindSetUp, kKindLevel, 100, 366},
};

// One column of the warning or error table: the bit of ink i is
// 4i + bitOffset; rows of a column follow ink by ink, columns in order.
struct MarkColumn {
    int bitOffset;
    int kind;
    int passRecord;
    int option;   // InkMeterData [67]
    int command;  // InkMeterData [68]
};

const MarkColumn kWarningColumns[] = {
    {1, kKindLow, 1, 1, 0},
    {0, kKindLow, 1, 1, 0},
};

// Where passRecord is 0 the meter gets a null record, and the option and command of that row are
// not used.
const MarkColumn kErrorColumns[] = {
    {1, kKindMark, 1, 1, 1},
    {2, kKindMark, 1, 1, 1},
    {0, kKindOut, 0, 0, 1},
    {3, kKindMark, 1, 0, 1},
};

const int kMovedControls[] = {kBandGroup, kNonGenuineFrame, kNonGenuineGroup, kNonGenuineText};

bool HasText(HWND item)
{
    return item && GetWindowTextLengthW(item) > 0;
}

} // namespace

CInkTankView::CInkTankView()
    : m_form(0), m_metersShown(0), m_data(), m_inkCount(GetInkColorNum()), m_levelUpdate(), m_collecting(false),
      m_sentKnown(), m_group(0),
      m_previousGroup(0), m_groupBand(), m_classModule(GetMonitorState().GetResourceModule())
{
    std::memset(&m_data, 0, sizeof m_data);
    for (int i = 0; i < kMeterCount; ++i) {
        m_codes[i] = 0xFFFF;
        m_extra[i] = 0xFF;
    }
    // Classes that somebody else registered under the module stay theirs:
    // the view registers, and later unregisters, only what it registered.
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    if (m_classModule && GetClassInfoExW(m_classModule, kInkMeterClassName, &existing)) m_classModule = nullptr;
    // A dialog can create a control only if its window class is registered, so this view has to
    // exist before its dialog is made.
    if (m_classModule) RegisterGaugeClasses(m_classModule);
}

// The classes go with the view, after its dialog and the meters in it were
// destroyed: while a meter exists they cannot be unregistered, and a class
// left registered under the resource module would outlive both that module
// and this library's window procedure.
CInkTankView::~CInkTankView()
{
    if (m_classModule) UnregisterGaugeClasses(m_classModule);
}


// Works in two ways. While a poll is being collected, the update is only noted in the meter's list
// and nothing is sent. Otherwise the message goes out at once, and the meter's last poll list no
// longer counts as known, because the meter may now show something else; the next poll then sends
// its list in full.
void CInkTankView::Send(int meter, int kind, bool withRecord)
{
    for (int i = 0; i < kMeterCount; ++i) {
        if (kMeters[i].meter != meter) continue;
        if (m_collecting) {
            // What the meter reads of the record for the kind: its slot's
            // level, the option word (kinds 15, 18-20, 30, 32, 33) and the
            // command word (kinds 18-20, 32, 33).
            const bool option = kind == 15 || (kind >= 18 && kind <= 20) || kind == 30 || kind == 32 || kind == 33;
            const bool command = (kind >= 18 && kind <= 20) || kind == 32 || kind == 33;
            // Values this kind does not read are noted as 0, so a change in them does not make two
            // lists differ and cause a needless redraw.
            m_pollUpdates[i].push_back({kind, withRecord, withRecord ? m_data.level[i] : 0,
                                        withRecord && option ? m_data.option : 0,
                                        withRecord && command ? m_data.command : 0});
            return;
        }
        m_sentKnown[i] = false;
    }
    if (HWND item = Item(meter))
        SendMessageW(item, WM_USER, static_cast<WPARAM>(kind), withRecord ? reinterpret_cast<LPARAM>(&m_data) : 0);
}

void CInkTankView::BeginPollUpdates()
{
    for (std::vector<MeterUpdate>& updates : m_pollUpdates) updates.clear();
    m_collecting = true;
}

// Sends each changed list whole and in its original order. Option and command are put back into
// m_data from each noted update, since later updates have overwritten them; the levels need no
// such step, as they do not change during collection. The two fields are restored at the end.
void CInkTankView::EndPollUpdates()
{
    m_collecting = false;
    const INT32 option = m_data.option;
    const INT32 command = m_data.command;
    for (int i = 0; i < kMeterCount; ++i) {
        // A meter that had only level 40 in the last poll and has only level 40 now is skipped; at
        // level 39, or with a mark added, its list differs and is sent.
        if (m_sentKnown[i] && m_pollUpdates[i] == m_sentUpdates[i]) continue;
        HWND item = Item(kMeters[i].meter);
        for (const MeterUpdate& update : m_pollUpdates[i]) {
            if (update.withRecord) {
                m_data.option = update.option;
                m_data.command = update.command;
            }
            if (item)
                SendMessageW(item, WM_USER, static_cast<WPARAM>(update.kind),
                             update.withRecord ? reinterpret_cast<LPARAM>(&m_data) : 0);
        }
        m_sentUpdates[i] = m_pollUpdates[i];
        m_sentKnown[i] = true;
    }
    m_data.option = option;
    m_data.command = command;
}

int CInkTankView::Initialize(HWND dialog, HINSTANCE module, const ViewContext* context)
{
    CTraceLog trace(L"CInkTankView::Initialize");
    CMonitorView::Initialize(dialog, module, context);
    m_data.bitmapModule = module;
    // Until the printer reports its inks, the slots hold those that the
    // model profile's cartridge entries name, else the family's defaults.
    const CBaseInfo& base = GetMonitorState().GetBaseInfo();
    CPrnInkInfoEx(base.GetPrinterName(), base.GetProfileName(), m_module).GetKnownInkCodes(m_codes, sizeof m_codes);
    SetInkCodes(dialog, m_codes);
    m_data.code = 0;
    // The levels in m_data are still zero from the constructor, so each meter starts with level 0.
    for (const MeterRow& row : kMeters) Send(row.meter, row.levelKind, true);
    SetDlgItemTextW(dialog, kNonGenuineText, L"");
    SetInkLayout(m_codes, m_extra);

    if (!SetBandFromMarkers(kBandTop, kBandEnd)) return 0;
    // Without a usable end marker the group layout takes the size of the plain band. With a band
    // from 200 to 260 and the marker at 290, the group band runs from 200 to 290.
    m_groupBand = m_band;
    int end = 0;
    if (ItemTop(dialog, kNonGenuineEnd, &end) && end >= m_band.top) {
        ShowItem(kNonGenuineEnd, false);
        m_groupBand.bottom = end;
    }
    return 1;
}

void CInkTankView::SetInkCodes(HWND, const WORD codes[kMeterCount])
{
    for (int i = 0; i < kMeterCount; ++i) {
        const MeterRow& row = kMeters[i];
        m_data.code = GetInkColorNo(codes[i]);
        m_data.slotIndex = i + 1;
        m_data.heightPercent = row.heightPercent;
        m_data.option = 0;
        m_data.command = -1;
        if (HWND item = Item(row.meter)) {
            // The background colour has its own record, so that m_data keeps the slot's values for
            // the set-up message that follows.
            InkMeterData background;
            std::memset(&background, 0, sizeof background);
            background.code = 0xFFFFFF;
            SendMessageW(item, WM_USER, kKindBackground, reinterpret_cast<LPARAM>(&background));
        }
        Send(row.meter, row.setUpKind, true);
    }
}

void CInkTankView::SetInkLayout(const WORD codes[kMeterCount], const uint8_t extra[kMeterCount])
{
    // The model profile is the cartridge information file: its cartridge
    // entries name a slot before the driver's data file does.
    const CBaseInfo& base = GetMonitorState().GetBaseInfo();
    CPrnInkInfoEx names(base.GetPrinterName(), base.GetProfileName(), m_module);
    for (int i = 0; i < kMeterCount; ++i) {
        HWND label = Item(kMeters[i].label);
        if (!label) continue;
        SetWindowTextW(label, L"");
        CWideString text;
        // A slot for which no name is found ends up with an empty label.
        names.GetInkCartVertical(codes[i], extra[i], i, text);
        SetWindowTextW(label, text.GetText() ? text.GetText() : L"");
    }
}

int CInkTankView::SetForm(int form)
{
    const int changed = form != m_form;
    m_form = form;
    return changed;
}

// Returns the flag as it stood at the previous call, not whether it changed. After m_group goes
// from 0 to 1, the first call returns 0 and the next one 1.
int CInkTankView::TakeGroupChange()
{
    const int previous = m_previousGroup;
    m_previousGroup = m_group;
    return previous;
}

void CInkTankView::ShowNonGenuineText(int command)
{
    // The text is emptied as well as hidden, because SetInkNonGenuineStr takes a non-empty text to
    // mean that the message is already in place.
    if (command == SW_HIDE) SetDlgItemTextW(m_dialog, kNonGenuineText, L"");
    ShowItem(kNonGenuineText, command != SW_HIDE);
}

// Returns 1 when the message was newly set, 0 when there is a logo error but nothing was set, -1
// when a text was cleared, and -2 when there was none to clear. A null record counts as no error.
int CInkTankView::SetInkNonGenuineStr(const StatusBuff* record)
{
    CTraceLog trace(L"CInkTankView::SetInkNonGenuineStr");
    const uint32_t logo = record ? record->logoCheckResult : 0xFFFFFFFFu;
    HWND text = Item(kNonGenuineText);
    // Only bits 0 to 7 and 16 to 23 count, and all bits set means no result. So 0x00010000 is an
    // error, while 0x00000100 is not.
    if (logo != 0xFFFFFFFFu && ((logo & 0xFF) != 0 || ((logo >> 16) & 0xFF) != 0)) {
        trace.Printf(L"Logo error\n");
        int result = 0;
        if (text && !HasText(text)) {
            CWideString message;
            message.LoadFromResource(kNonGenuineString, m_module);
            SetWindowTextW(text, message.GetText() ? message.GetText() : L"");
            result = 1;
        }
        m_group = 1;
        return result;
    }
    trace.Printf(L"Logo not error\n");
    const bool hadText = HasText(text);
    // Emptied only when it holds a text: setting it redraws it.
    if (hadText) SetWindowTextW(text, L"");
    m_group = 0;
    return hadText ? -1 : -2;
}

void CInkTankView::ResetMeters()
{
    // Clears only the fields that lie before bitmapModule. The module handle is set once, in
    // Initialize, and has to survive, so the order of the fields in InkMeterData matters here.
    std::memset(&m_data, 0, offsetof(InkMeterData, bitmapModule));
    m_data.code = m_inkCount;
    m_data.option = 0;
    for (const MeterRow& row : kMeters) Send(row.meter, kKindMark, true);
}

void CInkTankView::ShowNoLevels(const CPrinterStatus* status)
{
    // Keeps EnableWindow from enabling the frame and labels until a matching status arrives or
    // ShowWindow sets the flag again.
    m_metersShown = 0;
    ResetMeters();
    ShowNonGenuineText(SW_HIDE);
    if (NonGenuineLayout()) {
        EnableItem(kNonGenuineFrame, false);
        const int realStatus = status ? status->GetStatusInfo().realStatusNo : 0;
        EnableItem(kNonGenuineGroup, realStatus != kRealStatusInkSet);
    } else {
        EnableItem(kBandGroup, false);
    }
}

// Each ink has four bits, so eight inks fill the low 32 bits and the upper half is not looked at.
// Warning 0x20 is bit 5 = 4 * 1 + 1, which sends kKindLow to meter 391. Error 0x400 is bit 10 = 4
// * 2 + 2, which sends kKindMark to meter 392. An ink with several bits set gets its messages in
// table order, not bit order.
void CInkTankView::SendMarks(uint64_t condition, bool errors)
{
    CTraceLog trace(L"CInkTankView::SendMarks");
    const uint32_t low = static_cast<uint32_t>(condition);
    const MarkColumn* columns = errors ? kErrorColumns : kWarningColumns;
    const int columnCount = static_cast<int>(errors ? sizeof kErrorColumns / sizeof *kErrorColumns
                                                    : sizeof kWarningColumns / sizeof *kWarningColumns);
    for (int c = 0; c < columnCount; ++c) {
        const MarkColumn& column = columns[c];
        for (int i = 0; i < kMeterCount; ++i) {
            if (!(low & (1u << (4 * i + column.bitOffset)))) continue;
            if (column.passRecord) {
                m_data.option = column.option;
                m_data.command = column.command;
            }
            trace.Printf(L"Send to ctrl message : %d\n", column.kind);
            Send(kMeters[i].meter, column.kind, column.passRecord != 0);
        }
    }
}

// Returns 1 on every path. The order matters: the ink count is checked before the codes are taken
// over, the codes before the levels, and the levels are stored before any update is collected.
int CInkTankView::SetViewStatus(const CPrinterStatus* status, const CProgressInfo*)
{
    CTraceLog trace(L"CInkTankView::SetViewStatus");
    if (!status || !status->IsValid()) {
        ShowNoLevels(status);
        trace.Printf(L"CInkTankView::SetViewStatus exit (com error)\n");
        return 1;
    }
    const StatusBuff& record = status->GetRecord();
    // Limits the count to the meters that exist: 4 stays 4, 10 becomes 8, and a negative count
    // becomes 0.
    const int shownInks = m_inkCount < kMeterCount ? (m_inkCount > 0 ? m_inkCount : 0) : kMeterCount;

    m_data.code = m_inkCount;
    for (int i = 0; i < kMeterCount; ++i) m_levelUpdate[i] = i < shownInks;

    // The expected count is fixed at construction. If it is 4 and the record reports 6, no levels
    // are shown, the last known codes stay, and the extra bytes go back to 0xFF, so that a later
    // matching record with other values rebuilds the labels.
    if (record.inkCount != m_inkCount) {
        ShowNoLevels(status);
        for (uint8_t& extra : m_extra) extra = 0xFF;
        SetInkLayout(m_codes, m_extra);
        return 1;
    }

    bool layout = false;
    if (std::memcmp(record.inkCode, m_codes, sizeof m_codes) != 0) {
        std::memcpy(m_codes, record.inkCode, sizeof m_codes);
        // This sends to the meters directly and so drops their known lists, which makes the poll
        // below send its updates again.
        SetInkCodes(m_dialog, m_codes);
        layout = true;
    }
    if (std::memcmp(record.inkExtra, m_extra, sizeof m_extra) != 0) {
        std::memcpy(m_extra, record.inkExtra, sizeof m_extra);
        layout = true;
    }
    if (layout) SetInkLayout(m_codes, m_extra);

    m_metersShown = 1;
    EnableItem(NonGenuineLayout() ? kNonGenuineFrame : kBandGroup, true);

    for (int i = 0; i < shownInks; ++i) {
        const uint8_t remain = record.inkRemain[i];
        int level;
        // The values 253 to 255 store a level of 0 or 100 but suppress the level message; the
        // stored level still goes along with any mark that passes the record. Other values are
        // capped, so 130 becomes 100.
        if (remain == 255 || remain == 254) {
            level = 100;
            m_levelUpdate[i] = false;
        } else if (remain == 253) {
            level = 0;
            m_levelUpdate[i] = false;
        } else {
            level = remain > 100 ? 100 : remain;
        }
        m_data.level[i] = level;
    }

    if (NonGenuineLayout()) {
        SetInkNonGenuineStr(&record);
        ShowNonGenuineText(SW_SHOW);
        EnableItem(kNonGenuineGroup, status->GetStatusInfo().realStatusNo != kRealStatusInkSet);
    }

    // A disabled view has stored the new levels but sends none; the meters catch up with the first
    // status after it is enabled.
    if (!m_enabled) return 1;
    BeginPollUpdates();
    for (int i = 0; i < kMeterCount; ++i) {
        // A disabled meter emptied itself: enabled again, it needs its
        // updates anew.
        HWND item = Item(kMeters[i].meter);
        if (item && !IsWindowEnabled(item)) m_sentKnown[i] = false;
        // Has to come after the test above, which could no longer tell that the meter had been
        // disabled.
        EnableItem(kMeters[i].meter, true);
        if (m_levelUpdate[i]) Send(kMeters[i].meter, kMeters[i].levelKind, true);
    }

    // Warnings are collected before errors, so an ink with both receives its error mark last.
    if (record.warningMask) {
        trace.Printf(L"Condition.Warning : %lx\n", static_cast<unsigned long>(record.warningMask));
        SendMarks(record.warningMask, false);
    }
    if (record.errorMask) {
        trace.Printf(L"Condition.Error : %lx\n", static_cast<unsigned long>(record.errorMask));
        SendMarks(record.errorMask, true);
    }
    EndPollUpdates();
    return 1;
}

// Disabling sends every meter a mark with option 0 at once, which also makes the next poll send in
// full. Enabling reaches the frame and labels only while m_metersShown is set, so after
// ShowNoLevels they stay disabled.
int CInkTankView::EnableWindow(int flag)
{
    if (!flag) {
        m_data.option = 0;
        for (const MeterRow& row : kMeters) Send(row.meter, kKindMark, true);
    }
    const bool enable = flag && m_metersShown;
    EnableItem(NonGenuineLayout() ? kNonGenuineFrame : kBandGroup, enable);
    for (const MeterRow& row : kMeters) EnableItem(row.label, enable);
    return CMonitorView::EnableWindow(flag);
}

int CInkTankView::ShowWindow(int flag)
{
    m_metersShown = flag;
    const bool show = flag != 0;
    for (const MeterRow& row : kMeters) ShowItem(row.meter, show);
    // The group controls of the layout not in use are hidden whatever the flag is.
    if (NonGenuineLayout()) {
        ShowItem(kNonGenuineGroup, show);
        ShowItem(kNonGenuineFrame, show);
        ShowNonGenuineText(SW_SHOW);
        ShowItem(kBandGroup, false);
    } else {
        ShowItem(kNonGenuineGroup, false);
        ShowItem(kNonGenuineFrame, false);
        ShowNonGenuineText(SW_HIDE);
        ShowItem(kBandGroup, show);
    }
    for (const MeterRow& row : kMeters) ShowItem(row.label, show);
    return CMonitorView::ShowWindow(flag);
}

void CInkTankView::GetSize(int* width, int* height)
{
    // The non-genuine layout reports its own band, which can be taller, so that the views stacked
    // below leave room for the text.
    if (NonGenuineLayout()) {
        if (width) *width = m_groupBand.right - m_groupBand.left;
        if (height) *height = m_groupBand.bottom - m_groupBand.top;
    } else {
        BandSize(width, height);
    }
}

void CInkTankView::Move(int x, int y)
{
    // Room for 8 meters, 8 labels and the 4 group controls, 20 ids in all; the size follows the
    // tables when they grow.
    int ids[2 * kMeterCount + sizeof kMovedControls / sizeof *kMovedControls];
    int n = 0;
    for (const MeterRow& row : kMeters) {
        ids[n++] = row.meter;
        ids[n++] = row.label;
    }
    for (int id : kMovedControls) ids[n++] = id;
    // The shift is worked out before MoveBand, from the position the band still has. Moving from y
    // 200 to y 260 lowers the group band by 60 and leaves its size as it was.
    OffsetRect(&m_groupBand, x - m_x, y - m_y);
    MoveBand(x, y, ids, n);
}
