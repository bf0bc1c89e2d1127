/*
 * Runs the ink-order dialog: it gathers ink codes, names and levels, shows them on meters, and
 * stores the user's choice in the registry. Initialisation uses the levels already held in m_info
 * or else queries the printer, then settles the shut-off mode, sets up the meters, sends them
 * their levels and finally prepares the buttons. The flag from the query travels through the meter
 * methods, which fall back to default colours and a no-level display when it is 0. The button
 * handlers write their settings before ending the dialog loop, except the buy button, which leaves
 * the dialog open.
 */
#include "InkOrderDialog.h"

#include "DriverEnvironment.h"
#include "InkMeterData.h"
#include "InkOrder.h"
#include "InkTables.h"
#include "MonitorState.h"
#include "MonitoredPrinterEntry.h"
#include "OrderKeyHelpers.h"
#include "PrinterStatus.h"
#include "PrnInkInfo.h"
#include "PrnInkInfoEx.h"
#include "RegistryKey.h"
#include "StatusInfo.h"
#include "TraceLog.h"
#include "ZxApi.h"
#include "ZxApiChannel.h"

#include <memory>
#include <vector>

namespace {

// A COLORREF holds blue, green and red from high to low byte, so this is red 255, green 204, blue
// 0.
const COLORREF kBuyFaceColour = 0x00CCFF;
const int kPrinterKind = 1;
const WORD kStatusMode = 4;
const WORD kNetworkModeBit = 0x8000;

// Ink meter update kinds the dialog sends.
enum {
    kMeterSingleFirst = 0,
    kMeterSingleSecond = 5,
    kMeterSlotSetUp = 21,
    kMeterSlotLevels = 22,
    kMeterSlotLow = 23,
    kMeterSlotEmpty = 24,
    kMeterSlotNoLevel = 25,
};

// Callers can test the result for empty and then try another string or leave the item's text
// alone.
CWideString LoadText(UINT id, HINSTANCE module)
{
    CWideString text;
    text.LoadFromResource(id, module);
    return text;
}

// The text after "MDL:" up to the next ";" (empty without a ";").
CWideString ModelOfDeviceId(const CWideString& deviceId)
{
    int start = deviceId.FindText(L"MDL:");
    if (start < 0)
        return CWideString();
    // The 4 skips "MDL:" itself, so "MFG:A;MDL:B 10;CLS:C;" yields "B 10".
    CWideString rest = deviceId.SubStringFrom(start + 4);
    int end = rest.FindChar(L';');
    return end < 0 ? CWideString() : rest.HeadPart(end);
}

} // namespace

// The current string module is saved in the initialiser list, before the body replaces it, so that
// the destructor can put it back.
CInkOrderDialog::CInkOrderDialog(HINSTANCE module)
    : CDialogBase(kTemplateId, nullptr), m_secondLine(), m_currentBorder(0),
      m_previousStringModule(GetStringResourceModule())
{
    SetModule(module);
    SetStringResourceModule(module);
}

// The saved module is restored only while this dialog's module is still the current one, so a
// module set by other code in the meantime is kept.
CInkOrderDialog::~CInkOrderDialog()
{
    // The library is freed after the dialog: the string module must not
    // keep naming it.
    if (GetStringResourceModule() == m_module)
        SetStringResourceModule(m_previousStringModule);
}

void CInkOrderDialog::SetItemText(int id, const CWideString& text) { SetDlgItemTextW(m_hWnd, id, text); }

// Compares the model in the printer's device id with the one in m_info, so that status is not read
// from a different model. An unknown model, a disabled API or an empty device id counts as no
// match.
int CInkOrderDialog::CheckModelID(const wchar_t* printerName)
{
    CTraceLog trace(L"CInkOrderDialog::CheckModelID");
    if (!printerName || m_info.GetModelID().IsEmpty())
        return 0;
    CZxApi api;
    if (!api.IsEnable()) {
        trace.Printf(L"Error : zxapi is disable\n");
        return 0;
    }
    CWideString deviceId = api.ZXGetDeviceID(kPrinterKind, printerName);
    if (deviceId.IsEmpty())
        return 0;
    trace.Printf(L"DeviceID : %s\n", deviceId.GetText());
    CWideString model = ModelOfDeviceId(deviceId);
    trace.Printf(L"ModelID : %s\n", model.GetText());
    // Equal ignoring the case of A-Z only.
    return IsSameProgramPath(model, m_info.GetModelID()) ? 1 : 0;
}

// Returns 1 once colours and levels have both been handed to m_info. A return of 0 can come after
// the ink codes and cartridge names were already replaced, because these are stored before the
// colours and the ink count are checked.
int CInkOrderDialog::ReadPrinterStatus()
{
    CTraceLog trace(L"CInkOrderDialog::ReadPrinterStatus");
    const CWideString printer = m_info.GetPrinterName();
    if (!CheckModelID(printer))
        return 0;

    std::unique_ptr<CZxApiChannel> channel;
    DWORD channelId = 0;
    // Tries the enumerated channels in order and keeps the first that opens. A channel id of 0
    // ends the list, and a candidate that fails is destroyed at the end of its pass.
    for (int i = 0;; ++i) {
        channelId = CZxApiChannel::EnumStatusChannel(i);
        if (!channelId)
            return 0;
        std::unique_ptr<CZxApiChannel> candidate(new CZxApiChannel(kPrinterKind, printer, channelId, kStatusMode));
        if (candidate->IsEnable() && candidate->OpenChannel() > 0) {
            channel = std::move(candidate);
            break;
        }
    }

    int size = 0;
    // The first call passes no buffer and just asks for the size. A result of -4 is accepted here
    // if a size came back; the second call, which fetches the data, accepts no negative result.
    int result = channel->GetStatus(nullptr, &size);
    if ((result < 0 && result != -4) || size <= 0) {
        channel->CloseChannel();
        return 0;
    }
    std::vector<unsigned char> reply(static_cast<size_t>(size) + 1, 0);
    result = channel->GetStatus(reply.data(), &size);
    // The mode is read while the channel is still open; its top bit is handed on when the status
    // object is created below.
    const WORD mode = channel->GetSelectedMode();
    channel->CloseChannel();
    if (result < 0 || size <= 0 || size > static_cast<int>(reply.size()))
        return 0;

    CStatusInfo statusInfo;
    CPrinterStatus* status = statusInfo.CreateStatusObject(channelId, reply.data(), size, 0,
                                                           (mode & kNetworkModeBit) ? 1 : 0, 0);
    if (!status)
        return 0;
    StatusBuff record = {};
    int ok = status->GetStatusBuff(&record);
    // Deleted before ok is tested, so the object is released on the failing path as well.
    CStatusInfo::DeleteStatusObject(status);
    if (!ok)
        return 0;

    m_info.SetInkCodes(record.inkCode, CInkOrderInfo::kSlots * sizeof(WORD));
    m_info.FillCartridgeNames(m_module);

    // The colours are joined as two decimal digits per slot, so colours 3 and 12 become "0312".
    // One slot without a colour number gives up the whole reading, since leaving it out would
    // shift the slots after it.
    CWideString colours;
    for (int k = 0; k < CInkOrderInfo::kSlots; ++k) {
        int colour = GetInkColorNo(record.inkCode[k]);
        if (colour == 0)
            return 0;
        CWideString field;
        field.Printf(L"%02d", colour);
        colours += field;
    }
    if (colours.IsEmpty())
        return 0;
    m_info.ParseNotifyCodes(colours);

    if (record.inkCount != CInkOrderInfo::kSlots)
        return 0;
    // Levels use two hex digits per slot, unlike the decimal colours above: 100 becomes "64".
    CWideString levels;
    for (int k = 0; k < CInkOrderInfo::kSlots; ++k) {
        CWideString field;
        field.Printf(L"%02X", static_cast<unsigned>(record.inkRemain[k]));
        levels += field;
    }
    m_info.ParseInkRemain(levels);
    return 1;
}

// The order matters: the shut-off mode and the second-line flags must be settled before
// SetUpMeters, which chooses the display and the detail texts by them, and the status must be read
// before either meter method runs.
INT_PTR CInkOrderDialog::OnInitDialog()
{
    CTraceLog trace(L"CInkOrderDialog::OnInitDialog");
    HWND dlg = m_hWnd;

    if (HWND picture = GetDlgItem(dlg, kItemPicture)) {
        m_picture.Attach(picture, 0);
        m_picture.SetModule(GetMonitorState().GetBitmapModule());
        m_picture.SetSize(120, 42);
        m_picture.SetBitmap(595);
    }
    if (m_title.BindItem(dlg, kItemTitle)) {
        m_title.SetForeColor(255, 0, 0);
        m_title.SetPointSize(12);
        m_title.SetWeight(700);
        m_title.ApplyFont(nullptr);
    }
    if (HWND buy = GetDlgItem(dlg, kItemBuyNow)) {
        m_buyButton.Attach(buy);
        m_buyButton.SetBackColor(kBuyFaceColour);
        m_buyButton.SetTextId(31299);
        m_buyButton.SetWeight(700);
        m_buyButton.ApplyFont(nullptr);
    }

    // Stays 1 when m_info already holds levels and a first notify code. Otherwise the default
    // codes and their names go in first, so the dialog has names to show even if the printer
    // cannot be read.
    int statusFlag = 1;
    if (!m_info.IsLevelsRead() || m_info.GetNotifyCode(0) <= 0) {
        WORD codes[CInkOrderInfo::kSlots] = {};
        GetDefaultInkCodes(codes, sizeof(codes));
        m_info.SetInkCodes(codes, sizeof(codes));
        m_info.FillCartridgeNames(m_module);
        statusFlag = ReadPrinterStatus();
    }

    int mode = m_info.GetShutOffMode();
    trace.Printf(L"InkOrder ShutOFF value = %s\n",
                 mode == kShutOffOn ? L"ENABLE" : (mode == kShutOffOff ? L"DISABLE" : L"UNKNOWN"));
    if (mode == kShutOffUnknown) {
        wchar_t profile[MAX_PATH] = {};
        GetProfilePath(profile, MAX_PATH, m_info.GetDriverName(), m_info.GetModelID(), m_info.GetPrinterName());
        profile[MAX_PATH - 1] = L'\0';
        // A missing key reads as 0, so the mode becomes off unless the profile says 1. The result
        // is stored because SetUpMeters asks m_info for it again.
        mode = GetPrivateProfileIntW(m_info.GetModelID(), L"ShutOffDefON", 0, profile) == 1 ? kShutOffOn : kShutOffOff;
        m_info.SetShutOffMode(mode);
    }

    for (int k = 0; k < CInkOrderInfo::kSlots; ++k)
        m_secondLine[k] = HasItem(kItemFirstDetail + k) ? 1 : 0;

    SetUpMeters(statusFlag);
    ShowMeterLevels(statusFlag);

    CWideString title;
    // Each automatic type tries a preferred string first and a second one if that is empty. Other
    // order types leave the title blank.
    switch (m_info.GetOrderType()) {
    case kOrderAuto20:
    case kOrderAuto10:
    case kOrderAuto05:
        title = LoadText(3600, m_module);
        if (title.IsEmpty())
            title = LoadText(3555, m_module);
        break;
    case kOrderAuto00:
        title = LoadText(3599, m_module);
        if (title.IsEmpty())
            title = LoadText(3524, m_module);
        break;
    default:
        break;
    }
    SetItemText(kItemTitle, title);

    if (HasItem(kItemMainMessage)) {
        CWideString message;
        m_info.GetMainMessage(m_module, m_secondLine, message);
        if (!message.IsEmpty())
            SetItemText(kItemMainMessage, message);
    }

    CInkOrder order;
    // The box is ticked only for a result of exactly 1; any other result leaves it clear.
    CheckDlgButton(dlg, kItemEnablePopup, order.IsEnablePopup() == 1 ? BST_CHECKED : BST_UNCHECKED);

    SetUpButtons();
    // Returning 0 from WM_INITDIALOG tells Windows not to set the default focus, so the focus that
    // SetUpButtons gives to the cancel button stays.
    return 0;
}

// Chooses between two displays, the panel and the graph, and then sets up whichever single and
// per-slot meters the template contains. Items are looked up first, so one method serves templates
// with different sets of controls.
void CInkOrderDialog::SetUpMeters(int statusFlag)
{
    HWND dlg = m_hWnd;
    HWND panel = GetDlgItem(dlg, kItemPanel);
    m_panel.Attach(panel);
    CWideString firstName;
    m_info.GetInkText(0, 0, 1, firstName);

    // The panel needs both the shut-off mode and its control; if either is missing, the graph
    // branch runs. Each branch hides the other display's controls where they exist.
    if (m_info.GetShutOffMode() == kShutOffOn && panel) {
        m_panel.SetBarColor(0x00FF00, FALSE);
        m_panel.SetBackColor(0xFFFFFF, FALSE);
        m_panel.SetRange(0, 100, FALSE);
        m_panel.SetPos(0, TRUE);
        m_currentBorder = m_info.GetThreshold(0);
        if (!firstName.IsEmpty())
            SetItemText(kItemSingleName2, firstName);
        CWideString headline = LoadText(4200, m_module);
        if (!headline.IsEmpty())
            SetItemText(kItemPanelHeadline, headline);
        for (int id : {kItemGraphPlace, kItemGraphLabelLow, kItemGraphLabelHigh})
            if (HWND item = GetDlgItem(dlg, id))
                ShowWindow(item, SW_HIDE);
    } else {
        if (panel)
            ShowWindow(panel, SW_HIDE);
        if (HasItem(kItemGraphPlace)) {
            m_graph.SetModule(m_module);
            m_graph.CreateOnDlgItem(dlg, kItemGraphPlace, WS_CHILD);
            if (m_graphLabelLow.BindItem(dlg, kItemGraphLabelLow)) {
                m_graphLabelLow.SetBold(1);
                m_graphLabelLow.ApplyFont(nullptr);
                SetItemText(kItemGraphLabelLow, LoadText(2600, m_module));
            }
            if (m_graphLabelHigh.BindItem(dlg, kItemGraphLabelHigh)) {
                m_graphLabelHigh.SetBold(1);
                m_graphLabelHigh.ApplyFont(nullptr);
                SetItemText(kItemGraphLabelHigh, LoadText(2601, m_module));
            }
            m_currentBorder = m_info.GetThreshold(0);
            SetItemText(kItemSingleName2, firstName);
        }
    }

    if (HasItem(kItemSingleMeter1)) {
        InkMeterData data = {};
        data.code = 1;
        SetHeadModule(data, m_module);
        // SendDlgItemMessageW returns after the control has handled the message, so a pointer to
        // this local structure is valid for the whole call.
        SendDlgItemMessageW(dlg, kItemSingleMeter1, WM_USER, kMeterSingleFirst, reinterpret_cast<LPARAM>(&data));
        SetItemText(kItemSingleName1, firstName);
    }
    if (HasItem(kItemSingleMeter2)) {
        InkMeterData data = {};
        data.code = 8;
        SetHeadModule(data, m_module);
        SendDlgItemMessageW(dlg, kItemSingleMeter2, WM_USER, kMeterSingleSecond, reinterpret_cast<LPARAM>(&data));
        // This must come after the panel and graph branches, which put the first slot's name into
        // the same item: with a second single meter, the second slot's name has to win.
        CWideString secondName;
        m_info.GetInkText(0, 1, 1, secondName);
        SetItemText(kItemSingleName2, secondName);
    }

    // One meter per ink slot; the items after the eighth slot's are the
    // dialog's buttons, never meters.
    for (int k = 0; k < CInkOrderInfo::kSlots && HasItem(kItemFirstMeter + k); ++k) {
        InkMeterData data = {};
        // Notify codes are used when the status flag is set; without a reading, each slot takes
        // its default colour.
        data.code = statusFlag ? m_info.GetNotifyCode(k) : GetDefaultMeterColor(k);
        data.bitmapModule = m_module;
        // Slots count from 1 here, although k and the item ids count from 0.
        data.slotIndex = k + 1;
        data.heightPercent = 100;
        data.option = 0;
        data.command = -1;
        SendDlgItemMessageW(dlg, kItemFirstMeter + k, WM_USER, kMeterSlotSetUp, reinterpret_cast<LPARAM>(&data));
        // The same structure is sent again with its level entries still zero, so the meter starts
        // out at zero until ShowMeterLevels sends the real values.
        data.code = 0;
        SendDlgItemMessageW(dlg, kItemFirstMeter + k, WM_USER, kMeterSlotLevels, reinterpret_cast<LPARAM>(&data));
        CWideString name;
        CWideString detail;
        m_info.GetInkText(0, k, 1, name);
        m_info.GetInkText(0, k, 2, detail);
        SetItemText(kItemFirstName + k, name);
        if (m_secondLine[k] == 1 && !detail.IsEmpty())
            SetItemText(kItemFirstDetail + k, SlashesToLines(detail));
    }
}

// Sends the level of each slot meter, followed by a mark where the ink is low or empty. One
// structure serves the whole loop, so the levels of earlier slots are still in it when a later
// slot is sent.
void CInkOrderDialog::ShowMeterLevels(int statusFlag)
{
    HWND dlg = m_hWnd;
    InkMeterData data = {};
    data.code = 8;
    data.bitmapModule = m_module;
    for (int k = 0; k < CInkOrderInfo::kSlots && HasItem(kItemFirstMeter + k); ++k) {
        const int item = kItemFirstMeter + k;
        // Without a reading, m_info's levels are not consulted and each meter just gets the
        // no-level message.
        if (statusFlag != 1) {
            SendDlgItemMessageW(dlg, item, WM_USER, kMeterSlotNoLevel, reinterpret_cast<LPARAM>(&data));
            continue;
        }
        // Reset on each pass, because the previous slot may have left its no-level or low-ink
        // values behind.
        data.option = 0;
        data.command = 0;
        const int level = m_info.GetInkLevel(0, k);
        data.level[k] = level;
        // These special values are not amounts and must not reach the comparisons below. The
        // slot's entry is set to 100 instead, and option tells an unknown level (0) from a read
        // error or no level (1).
        if (level == kInkLevelUnknown || level == kInkLevelReadError || level == kInkLevelNone) {
            data.command = 1;
            data.option = level == kInkLevelUnknown ? 0 : 1;
            data.level[k] = 100;
            SendDlgItemMessageW(dlg, item, WM_USER, kMeterSlotNoLevel, reinterpret_cast<LPARAM>(&data));
            continue;
        }
        SendDlgItemMessageW(dlg, item, WM_USER, kMeterSlotLevels, reinterpret_cast<LPARAM>(&data));
        // The mark comes after the level itself. A level of 0 gets the empty mark, 1 to 19 the low
        // mark, and 20 or more gets neither.
        if (level == 0) {
            SendDlgItemMessageW(dlg, item, WM_USER, kMeterSlotEmpty, 0);
        } else if (level < 20) {
            data.command = 0;
            data.option = 1;
            SendDlgItemMessageW(dlg, item, WM_USER, kMeterSlotLow, reinterpret_cast<LPARAM>(&data));
        }
    }
}

// Hides the buttons while their texts change, shows them again, and then enables those that suit
// the order type.
void CInkOrderDialog::SetUpButtons()
{
    HWND dlg = m_hWnd;
    HWND buy = GetDlgItem(dlg, kItemBuyNow);
    HWND remind = GetDlgItem(dlg, kItemRemindLater);
    HWND cancel = GetDlgItem(dlg, kItemCancel);
    for (HWND button : {buy, remind, cancel})
        if (button)
            ShowWindow(button, SW_HIDE);
    // Replaces the text set from string 31299 during initialisation, but only if m_info supplies
    // one of its own.
    if (!m_info.GetBuyText().IsEmpty())
        m_buyButton.SetText(m_info.GetBuyText());
    if (remind && !m_info.GetRemindText().IsEmpty())
        SetWindowTextW(remind, m_info.GetRemindText());
    if (cancel && !m_info.GetCancelText().IsEmpty())
        SetWindowTextW(cancel, m_info.GetCancelText());
    for (HWND button : {buy, remind, cancel})
        if (button)
            ShowWindow(button, SW_SHOW);
    if (cancel)
        SetFocus(cancel);

    // Everything starts disabled, so an order type not listed below leaves all three buttons
    // disabled; the dialog can then still be closed through WM_CLOSE. Reminding later is offered
    // for the 20, 10 and 05 types, the same ones for which OnRemindLater has a further threshold
    // to store.
    BOOL buyOn = FALSE, remindOn = FALSE, cancelOn = FALSE;
    switch (m_info.GetOrderType()) {
    case kOrderMenu:
    case kOrderAuto00:
        buyOn = cancelOn = TRUE;
        break;
    case kOrderAuto20:
    case kOrderAuto10:
    case kOrderAuto05:
        buyOn = remindOn = cancelOn = TRUE;
        break;
    default:
        break;
    }
    if (buy)
        EnableWindow(buy, buyOn);
    if (remind)
        EnableWindow(remind, remindOn);
    if (cancel)
        EnableWindow(cancel, cancelOn);
}

// Writes the check box as 1 or 0 under the current user's printer key. Both ways of closing the
// dialog call it, and it does nothing if the box or the key is absent.
void CInkOrderDialog::StoreEnablePopup()
{
    if (!HasItem(kItemEnablePopup))
        return;
    const CWideString& key = GetMonitorState().GetBaseInfo().GetCurrentUserKey();
    if (key.IsEmpty())
        return;
    CRegistryKey printer(HKEY_CURRENT_USER, key, 0, KEY_ALL_ACCESS);
    if (printer.IsOpen())
        printer.SetDword(L"IoEnablePopup", IsDlgButtonChecked(m_hWnd, kItemEnablePopup) == BST_CHECKED ? 1 : 0);
}

void CInkOrderDialog::OnBuyNow()
{
    CTraceLog trace(L"CInkOrderDialog::OnBuyNowBtn");
    OpenBuyNowURL(m_buyButton.GetHandle(), L"");
}

// Postpones the reminder by storing the next threshold for the printer: type 20 stores threshold
// 1, type 10 threshold 2 and type 05 threshold 3. The dialog closes even if the registry cannot be
// written.
void CInkOrderDialog::OnRemindLater()
{
    // Called before the thresholds are used, so that GetThreshold below works from a fresh
    // reading.
    m_info.ReadBorderLine();
    wchar_t keyPath[MAX_PATH] = {};
    if (GetTargetPrnKey(m_info.GetPrinterName(), FALSE, keyPath, MAX_PATH) == 0) {
        // Stays -1 for types without a later threshold, and then no level is written.
        int index = -1;
        switch (m_info.GetOrderType()) {
        case kOrderAuto20: index = 1; break;
        case kOrderAuto10: index = 2; break;
        case kOrderAuto05: index = 3; break;
        default: break;
        }
        CRegistryKey printer(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS);
        if (index > 0 && printer.IsOpen()) {
            // The value names count from 1, and every slot gets the same threshold, whichever ink
            // caused the reminder.
            for (int n = 1; n <= CInkOrderInfo::kSlots; ++n) {
                CWideString name;
                name.Printf(L"InkOrderLevel_%d", n);
                printer.SetDword(name, m_info.GetThreshold(index));
            }
        }
    }
    StoreEnablePopup();
    EndDialogLoop(IDCANCEL);
}

// Runs for the cancel button and for WM_CLOSE alike. Unlike reminding later, it sets
// InkOrderDisable for this printer.
void CInkOrderDialog::OnCancel()
{
    StoreEnablePopup();
    wchar_t keyPath[MAX_PATH] = {};
    if (GetTargetPrnKey(m_info.GetPrinterName(), FALSE, keyPath, MAX_PATH) == 0) {
        CRegistryKey printer(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS);
        if (printer.IsOpen())
            printer.SetDword(L"InkOrderDisable", 1);
    }
    EndDialogLoop(IDCANCEL);
}

// Gives the listed texts a white background to match the dialog. The brush is a stock object, so
// nobody has to delete it, and a return of 0 leaves a control with its default colours.
INT_PTR CInkOrderDialog::OnCtlColorStatic(HDC dc, HWND control)
{
    const int id = GetDlgCtrlID(control);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (id == kItemTitle) {
        SetTextColor(dc, m_title.GetForeColor());
        // The brush fills the control's area, but the text is drawn on the DC's own background
        // colour, so both must be white.
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(white);
    }
    bool whiteItem = id == kItemPanelHeadline || id == kItemMainMessage || id == kItemEnablePopup ||
                     id == kItemGraphLabelLow || id == kItemGraphLabelHigh || id == kItemSingleName1 ||
                     id == kItemSingleName2 || (id >= kItemFirstName && id < kItemFirstName + 8) ||
                     (id >= kItemFirstDetail && id < kItemFirstDetail + 8);
    if (!whiteItem)
        return 0;
    SetBkColor(dc, RGB(255, 255, 255));
    return reinterpret_cast<INT_PTR>(white);
}

// Returns 1 for messages it has handled and 0 to leave them to the default handling. The colour
// messages are different: Windows takes the returned value itself as the brush.
INT_PTR CInkOrderDialog::DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    // The window's close box goes through OnCancel, so it stores the same settings as the cancel
    // button.
    case WM_CLOSE:
        OnCancel();
        return 0;
    // The buy button is owner-drawn, so its face and text appear only through this message.
    case WM_DRAWITEM:
        if (wParam == kItemBuyNow && lParam) {
            m_buyButton.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return 1;
        }
        return 0;
    case WM_COMMAND:
        // Only clicks: a double click on the owner-drawn button must not
        // open the page twice.
        if (HIWORD(wParam) != BN_CLICKED)
            return 1;
        switch (LOWORD(wParam)) {
        case kItemBuyNow: OnBuyNow(); break;
        case kItemRemindLater: OnRemindLater(); break;
        case kItemCancel: OnCancel(); break;
        default: break;
        }
        // Clicks on other controls count as handled too. The check box needs no case, as its state
        // is read when the dialog closes.
        return 1;
    case WM_CTLCOLORDLG:
        if (reinterpret_cast<HWND>(lParam) == hDlg)
            return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
        return 0;
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    default:
        return 0;
    }
}
