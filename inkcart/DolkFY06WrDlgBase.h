// The design the four non-genuine warning dialogs share: a modal warning
// naming the cartridges that failed the genuineness test, with OK and
// Cancel, an optional Help button and, in the fourth variant, How to buy.
// Every text and the whole look (icon position and size, background
// colour, fonts and colours of the text blocks) come from string resources
// of the model's resource module, counted from the variant's base id. A
// warning shown while a print job waits follows the job through the
// progress meter: it closes itself (16) when the meter reports a change.
#pragma once

#include "ColorLabel.h"
#include "ModalDialogBase.h"
#include "WideString.h"
#include "WindowBase.h"

#include <cstdint>

class CProgressMeter;

// Dialog items of the warning templates.
enum : int {
    IDC_DOLKWR_OK = 32102,
    IDC_DOLKWR_HELP = 32103,
    IDC_DOLKWR_HOWTOBUY = 32104,
    IDC_DOLKWR_MAIN = 32110,
    IDC_DOLKWR_EXTRA = 32111,
    IDC_DOLKWR_TEXT1 = 32112, // 32112..32115
    IDC_DOLKWR_INK1 = 32900,  // 32900..32907
};

// Strings shared by the variants.
enum : UINT {
    IDS_DOLKWR_CAPTION = 32122,
    IDS_DOLKWR_HOWTOBUY = 33012,
    IDI_DOLKWR_ICON = 32125,       // in the resource module, when present
    IDI_DOLKWR_ICON_BITMAP = 32124 // else in the bitmap module
};

// Results of DoModalWithFlags besides IDOK and IDCANCEL.
enum : int { DOLKWR_JOB_MOVED = 16 };

// What distinguishes one variant from the others.
struct DolkWarningVariant {
    const wchar_t* className; // for the trace scopes
    UINT templateId;
    UINT baseId;              // B: the variant's strings are counted from here
    int textCount;            // text labels 32112.. (3 or 4)
    UINT helpId;              // help file name
    UINT iconPositionId;
    int defaultIconX;
    int defaultIconY;
    bool howToBuy;            // the How-to-buy button exists
};

class CDolkFY06WrDlgBase : public CModalDialogBase {
public:
    explicit CDolkFY06WrDlgBase(const DolkWarningVariant& variant, HWND parent = nullptr);
    ~CDolkFY06WrDlgBase() override;

    // The window that a forwarded WM_PROGRESSIF_WAIT goes to.
    void SetNotifyWindow(HWND window) { m_notifyWindow = window; }
    // The printer's ink codes of positions 0..7 from the status the check
    // read (null: not known); they let a model whose inks the family's
    // cartridge rows do not know name them from its cartridge entries.
    void SetInkCodes(const WORD* codes);
    // Shows the warning: 1 OK, 2 Cancel or close, 16 the job moved on or no
    // longer waits, -1 the dialog could not be created.
    int DoModalWithFlags(const int32_t* logoErrors, CProgressMeter* meter, int helpFlag);

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override;
    void BindControls(HWND hDlg) override;

    // Fills the ink names (failed slots' cartridge texts first, in slot
    // order) and the texts.
    void MakeMsgString(const int32_t* logoErrors);
    // Reads the look strings and applies them to the labels.
    void SetControlAttributes();
    void OnHowToBuyBtn();
    void OnProgressIFStatus(WPARAM wParam, LPARAM lParam);
    void OnProgressIFWait(WPARAM wParam, LPARAM lParam);

    // What the dialog shows, for its creator and for tests.
    const CWideString& GetInkName(int index) const { return m_inkNames[index]; }
    const CWideString& GetHelpFilePath() const { return m_helpFilePath; }
    POINT GetIconPosition() const { return POINT{m_iconX, m_iconY}; }
    SIZE GetIconSize() const { return SIZE{m_iconWidth, m_iconHeight}; }
    HINSTANCE GetIconModule() const { return m_iconModule; }
    UINT GetIconId() const { return m_iconId; }

    // How a help file is opened: kind 1 HTML Help, 0 WinHelp. Tests replace
    // the opener (null restores the one that calls the help systems).
    typedef void (*HelpOpener)(int kind, const wchar_t* path);
    static void SetHelpOpener(HelpOpener opener);
    void OpenHelpFile();

protected:
    int OnInitDialog();
    void ShowControls();
    void End(int exitCode);
    void DrawIcon();
    // A string of the resource module; empty when missing.
    CWideString LoadText(UINT id) const;
    // Label of text block k (1 main, 2 inks, 3.. text labels).
    void ApplyBlockAttributes(int block, CColorLabel* const* labels, int count);

    const DolkWarningVariant m_variant;
    HWND m_notifyWindow;
    int m_helpFlag;
    int32_t m_logoErrors[8];
    bool m_inkCodesKnown;
    WORD m_inkCodes[8];
    HWND m_savedNoticeWindow;
    CProgressMeter* m_meter;
    CColorLabel m_mainLabel;
    CWindowBase m_extraLabel;
    CColorLabel m_inkLabels[8];
    CColorLabel m_textLabels[4];
    CWindowBase m_okButton;
    CWindowBase m_cancelButton;
    CWindowBase m_helpButton;
    CWindowBase m_howToBuyButton;
    CWideString m_mainText;
    CWideString m_inkNames[8];
    CWideString m_texts[4];
    CWideString m_helpFilePath;
    int m_attributesApplied;
    HBRUSH m_backBrush;
    UINT m_iconId;
    int m_iconX;
    int m_iconY;
    int m_iconWidth;
    int m_iconHeight;
    HINSTANCE m_iconModule;
    CWideString m_howToBuyTarget;
};
