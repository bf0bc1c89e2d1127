// CDialogBase and CModalDialogBase with real dialogs of the resource module:
// the dialog's own loop, the modal road, what reaches the derived class,
// end codes, failures, centring and the double-byte font replacement.
#include "DialogBase.h"
#include "KitTestEnv.h"
#include "ModalDialogBase.h"
#include "MonitorState.h"
#include "ResIds.h"
#include "WindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Values from WM_APP up are free for applications, so they do not clash with the messages of
// dialogs and controls, and FilterMessage can pick them out with one comparison.
const UINT kEndWith = WM_APP + 1;  // wParam: result for EndDialogLoop
const UINT kConsumed = WM_APP + 2; // FilterMessage takes it
const UINT kPassed = WM_APP + 3;
const UINT kDestroy = WM_APP + 4;  // the dialog destroys itself

// A dialog that records what reaches it and runs a scripted action when it
// has been initialised.
class CRecordingDialog : public CDialogBase {
public:
    CRecordingDialog(UINT templateId, HWND parent) : CDialogBase(templateId, parent) {}

    // Runs inside WM_INITDIALOG, before the dialog's loop handles anything. Actions meant for the
    // running loop therefore post their messages; they do not send them.
    std::function<void(CRecordingDialog&)> onInit;
    std::function<void(HWND)> onBind;
    std::vector<UINT> messages;
    std::vector<UINT> filtered;
    bool boundBeforeInit = false;
    HWND handleAtBind = nullptr;
    LONG_PTR userDataAtInit = 0;
    RECT rectAtInit = {};
    BOOL parentEnabledAtInit = TRUE;

    void BindControls(HWND hDlg) override
    {
        // True only if no message has reached DialogProc yet, which includes the position messages
        // of the centring.
        boundBeforeInit = messages.empty();
        handleAtBind = GetHandle();
        if (onBind) onBind(hDlg);
    }

    int FilterMessage(MSG* msg) override
    {
        // Only the test's own messages to the dialog itself are recorded, so paints and input do
        // not disturb the order that is checked. A result of 1 keeps the message from being
        // dispatched; DialogProc then never sees it.
        if (msg->hwnd == m_hWnd && msg->message >= WM_APP) filtered.push_back(msg->message);
        return msg->message == kConsumed ? 1 : 0;
    }

    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before the switch, so messages that no case handles are listed as well.
        messages.push_back(message);
        switch (message) {
        case WM_INITDIALOG:
            userDataAtInit = GetWindowLongPtrW(hDlg, DWLP_USER);
            GetWindowRect(hDlg, &rectAtInit);
            // The parent's state has to be read while the dialog is up, because it is restored by
            // the time DoModal returns.
            if (m_parent) parentEnabledAtInit = IsWindowEnabled(m_parent);
            if (onInit) onInit(*this);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialogLoop(LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case kEndWith:
            EndDialogLoop(static_cast<int>(wParam));
            return TRUE;
        case kDestroy:
            // Ends the window without EndDialogLoop, so the loop has no result of its own and has
            // to notice that the dialog is gone.
            DestroyWindow(hDlg);
            return TRUE;
        default:
            return FALSE;
        }
    }

    bool Saw(UINT message) const
    {
        for (UINT m : messages)
            if (m == message) return true;
        return false;
    }
};

class CDialogKitBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, kit::ResModule());
        kit::UseResModule();
        // The override is static and outlives a dialog. -1 returns to the system's own setting,
        // and it is reset on both sides so that no test depends on the one before.
        CDialogBase::OverrideDbcsEnabled(-1);
    }
    void TearDown() override
    {
        CDialogBase::OverrideDbcsEnabled(-1);
        // Some tests clear the shared resource module; it is put back for the next one.
        kit::UseResModule();
        // No quit message may leak into the next test.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    }

    // A top-level window to act as parent.
    static HWND MakeParent()
    {
        // The system's STATIC class saves registering one. The caller has to destroy the window.
        return CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    }
};

bool QuitPending(int* code)
{
    MSG msg;
    // Removes the quit message as well as reporting it, so a second call finds nothing. The code
    // is left untouched when none is pending.
    if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    *code = static_cast<int>(msg.wParam);
    return true;
}

TEST_F(CDialogKitBase, LoopEndsWithTheCodeOfItsQuitAndDestroysTheDialog)
{
    struct Case {
        const char* name;
        std::function<void(CRecordingDialog&)> action;
        int result;
        bool quitLeftForOuterLoop;
    };
    // Results set by the dialog come back from DoModal and leave no quit message behind. A quit
    // posted by the host also ends the loop with its code, 7, but has to remain for the outer
    // loop, or the program would go on running. A dialog destroyed without a result gives -1, even
    // when that happens before the loop starts. Escape is posted to the OK button because keys go
    // to the control with the focus; the loop has to turn it into IDCANCEL.
    const Case cases[] = {
        {"OK button", [](CRecordingDialog& d) { PostMessageW(d.GetHandle(), WM_COMMAND, IDOK, 0); }, IDOK, false},
        {"Escape key", [](CRecordingDialog& d) {
             PostMessageW(GetDlgItem(d.GetHandle(), IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
         }, IDCANCEL, false},
        {"EndDialogLoop(42)", [](CRecordingDialog& d) { PostMessageW(d.GetHandle(), kEndWith, 42, 0); }, 42, false},
        {"quit of the host", [](CRecordingDialog&) { PostQuitMessage(7); }, 7, true},
        {"destroyed while it runs", [](CRecordingDialog& d) { PostMessageW(d.GetHandle(), kDestroy, 0, 0); }, -1, false},
        {"destroyed in its initialisation", [](CRecordingDialog& d) { DestroyWindow(d.GetHandle()); }, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingDialog dialog(IDD_KIT_CONTROLS, nullptr);
        dialog.onInit = c.action;
        EXPECT_EQ(c.result, dialog.DoModal());
        // The handle value stays in the object after the run but no longer names a window.
        ASSERT_NE(nullptr, dialog.GetHandle()); // kept after the run
        EXPECT_FALSE(IsWindow(dialog.GetHandle()));
        EXPECT_TRUE(dialog.Saw(WM_DESTROY));
        int code = 0;
        bool quit = QuitPending(&code);
        EXPECT_EQ(c.quitLeftForOuterLoop, quit);
        if (quit) { EXPECT_EQ(c.result, code); }
    }
}

TEST_F(CDialogKitBase, EveryMessageReachesTheDerivedClassAfterItsControlsAreBound)
{
    CRecordingDialog dialog(IDD_KIT_CONTROLS, nullptr);
    HWND itemAtBind = nullptr;
    dialog.onBind = [&](HWND hDlg) { itemAtBind = GetDlgItem(hDlg, IDC_KIT_LABEL); };
    dialog.onInit = [](CRecordingDialog& d) {
        HWND h = d.GetHandle();
        PostMessageW(h, kConsumed, 0, 0);
        PostMessageW(h, kPassed, 0, 0);
        // A sent message goes straight to the window procedure and past the loop, so the filter
        // does not see it. The posted IDOK comes last so that both test messages are handled
        // before the dialog ends.
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDC_KIT_LABEL2, 0), 0);
        PostMessageW(h, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(IDOK, dialog.DoModal());

    EXPECT_TRUE(dialog.boundBeforeInit);
    EXPECT_NE(nullptr, dialog.handleAtBind);
    EXPECT_NE(nullptr, itemAtBind);
    // The dialog's user data already holds the object's address during WM_INITDIALOG.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&dialog), dialog.userDataAtInit);
    // Only the centring's position messages come before WM_INITDIALOG.
    auto init = std::find(dialog.messages.begin(), dialog.messages.end(), static_cast<UINT>(WM_INITDIALOG));
    ASSERT_NE(dialog.messages.end(), init);
    for (auto it = dialog.messages.begin(); it != init; ++it)
        EXPECT_TRUE(*it == WM_WINDOWPOSCHANGING || *it == WM_WINDOWPOSCHANGED || *it == WM_MOVE) << *it;
    EXPECT_TRUE(dialog.Saw(kPassed));
    EXPECT_FALSE(dialog.Saw(kConsumed)); // the filter took it
    EXPECT_TRUE(dialog.Saw(WM_COMMAND));
    EXPECT_TRUE(dialog.Saw(WM_DESTROY));
    // The filter saw both posted messages, in order.
    ASSERT_GE(dialog.filtered.size(), 2u);
    EXPECT_EQ(kConsumed, dialog.filtered[0]);
    EXPECT_EQ(kPassed, dialog.filtered[1]);
}

TEST_F(CDialogKitBase, ParentIsDisabledWhileTheDialogRunsAndKeepsItsStateAfterwards)
{
    struct Case {
        const char* name;
        UINT templateId;
        bool parentEnabled;
        int result;
    };
    // The parent has to get back the state it had, not simply be enabled: one that was disabled
    // before stays disabled. This also holds when the template does not exist and no dialog ever
    // appears.
    const Case cases[] = {
        {"enabled parent", IDD_KIT_CONTROLS, true, IDOK},
        {"disabled parent", IDD_KIT_CONTROLS, false, IDOK},
        {"enabled parent, no such template", 9999, true, -1},
        {"disabled parent, no such template", 9999, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND parent = MakeParent();
        ASSERT_NE(nullptr, parent);
        EnableWindow(parent, c.parentEnabled ? TRUE : FALSE);
        CRecordingDialog dialog(c.templateId, parent);
        dialog.onInit = [](CRecordingDialog& d) { PostMessageW(d.GetHandle(), WM_COMMAND, IDOK, 0); };
        EXPECT_EQ(c.result, dialog.DoModal());
        // Without a dialog onInit never runs, and the field would only show its initial value.
        if (c.result != -1) { EXPECT_FALSE(dialog.parentEnabledAtInit); }
        EXPECT_EQ(c.parentEnabled, IsWindowEnabled(parent) != FALSE);
        DestroyWindow(parent);
    }
}

TEST_F(CDialogKitBase, NoDialogWithoutTemplateOrModule)
{
    CRecordingDialog noTemplate(0, nullptr);
    EXPECT_EQ(-1, noTemplate.DoModal());
    EXPECT_TRUE(noTemplate.messages.empty());

    GetMonitorState().SetResourceModule(nullptr);
    CRecordingDialog noModule(IDD_KIT_CONTROLS, nullptr);
    EXPECT_EQ(-1, noModule.DoModal());
    EXPECT_EQ(nullptr, noModule.GetModule());

    CModalDialogBase modalNoModule(IDD_KIT_CONTROLS, nullptr);
    EXPECT_EQ(-1, modalNoModule.DoModal());
    CModalDialogBase modalNoTemplate(0, nullptr);
    // The module is restored before this run, so the -1 comes from template id 0 and not from a
    // missing module.
    kit::UseResModule();
    EXPECT_EQ(-1, modalNoTemplate.DoModal());
}

TEST_F(CDialogKitBase, ModuleIsTakenAtTheFirstRunAndKept)
{
    CRecordingDialog dialog(IDD_KIT_CONTROLS, nullptr);
    dialog.onInit = [](CRecordingDialog& d) { PostMessageW(d.GetHandle(), WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(kit::ResModule(), dialog.GetModule());

    // With the shared module cleared, the second run can only work with the module the dialog kept
    // from the first.
    GetMonitorState().SetResourceModule(nullptr);
    // The list still holds the first run's messages; without clearing it the check below would
    // prove nothing.
    dialog.messages.clear();
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_TRUE(dialog.Saw(WM_INITDIALOG));
}

TEST_F(CDialogKitBase, DialogIsCentredOnTheScreenBeforeItsInitialisation)
{
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    CRecordingDialog dialog(IDD_KIT_CONTROLS, nullptr);
    dialog.onBind = [](HWND hDlg) {
        // The size changes during binding, so the dialog has to be centred afterwards and by its
        // real size, not the template's. On a screen 1024 wide the left edge is (1024 - 400) / 2 =
        // 312. The odd height 301 settles that halves are cut off.
        SetWindowPos(hDlg, nullptr, 3, 5, 400, 301, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    dialog.onInit = [](CRecordingDialog& d) { PostMessageW(d.GetHandle(), WM_COMMAND, IDOK, 0); };
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ((screenWidth - 400) / 2, dialog.rectAtInit.left);
    EXPECT_EQ((screenHeight - 301) / 2, dialog.rectAtInit.top);
    EXPECT_EQ(400, dialog.rectAtInit.right - dialog.rectAtInit.left);
    if (screenWidth == 1024) { EXPECT_EQ(312, dialog.rectAtInit.left); }
}

// The system's modal road: DialogBoxParamW with the base's procedure.
class CRecordingModal : public CModalDialogBase {
public:
    using CModalDialogBase::CModalDialogBase;
    std::vector<UINT> messages;
    bool bound = false;
    RECT rectAtInit = {};
    int closeWith = IDCANCEL;

    // Binding has to come after the window handle is stored and before the first message is passed
    // on.
    void BindControls(HWND) override { bound = messages.empty() && GetHandle() != nullptr; }
    INT_PTR DialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        if (message == WM_INITDIALOG) {
            GetWindowRect(hDlg, &rectAtInit);
            // Posted, so that the dialog ends from the system's modal loop and not from within its
            // own initialisation.
            PostMessageW(hDlg, kEndWith, 0, 0);
            return TRUE;
        }
        if (message == kEndWith) {
            CloseDialog(closeWith);
            return TRUE;
        }
        return FALSE;
    }
};

TEST_F(CDialogKitBase, ModalDialogEndsWithTheResultGivenToCloseDialog)
{
    // 1234 is no button id and shows that any result is handed through unchanged.
    for (int result : {IDCANCEL, 1234}) {
        CRecordingModal dialog(IDD_KIT_CONTROLS, nullptr);
        dialog.closeWith = result;
        EXPECT_EQ(result, dialog.DoModal());
        EXPECT_TRUE(dialog.bound);
        EXPECT_NE(dialog.messages.end(), std::find(dialog.messages.begin(), dialog.messages.end(), WM_INITDIALOG));
        EXPECT_NE(dialog.messages.end(), std::find(dialog.messages.begin(), dialog.messages.end(), WM_DESTROY));
        EXPECT_FALSE(IsWindow(dialog.GetHandle()));
        RECT& r = dialog.rectAtInit;
        EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2, r.left);
    }
    CRecordingModal missing(9999, nullptr);
    // When the template is missing, the derived class is not called at all.
    EXPECT_EQ(-1, missing.DoModal());
    EXPECT_TRUE(missing.messages.empty());
}

// What the font replacement leaves on a dialog: the font its items carry
// (the dialog's own answer to WM_GETFONT is the platform's business) and the
// replacement font itself.
struct FontOutcome {
    HFONT replacement = nullptr;
    bool itemsCarryReplacement = false;
    LOGFONTW itemFont = {};
};

// Runs one dialog to its end and reports the fonts it had while open. A caller that wants a
// certain double-byte setting has to override it first.
FontOutcome RunWithFont(UINT templateId)
{
    FontOutcome out;
    CRecordingDialog dialog(templateId, nullptr);
    dialog.onInit = [&](CRecordingDialog& d) {
        HWND h = d.GetHandle();
        // The fonts are read while the dialog exists. The item's font is copied as a LOGFONTW
        // because the handle may be deleted with the dialog; the replacement handle is kept only
        // for comparing and for checking that it is gone.
        out.replacement = d.GetReplacementFont();
        HFONT itemFont = reinterpret_cast<HFONT>(SendDlgItemMessageW(h, IDC_KIT_LABEL, WM_GETFONT, 0, 0));
        out.itemsCarryReplacement = itemFont != nullptr && itemFont == out.replacement;
        GetObjectW(itemFont, sizeof(out.itemFont), &out.itemFont);
        PostMessageW(h, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(nullptr, dialog.GetReplacementFont()); // deleted at WM_DESTROY
    return out;
}

TEST_F(CDialogKitBase, DoubleByteSystemsReplaceTheOldSansSerifFonts)
{
    HDC screen = GetDC(nullptr);
    int pixelsY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW gui = {};
    // Face and height of the GUI font differ between systems, so the expected values are read and
    // not written down.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);

    struct Case {
        const char* name;
        int dbcs;
        UINT templateId;
        bool replaced;
        const wchar_t* face; // the items' face afterwards
        LONG height;         // their lfHeight afterwards (0: not checked)
    };
    // Only the two old sans serif faces are replaced. At 8 points the GUI font keeps its own
    // height; at 9 points it is made anew, at 96 pixels per inch with height -(9 * 96 / 72) = -12.
    const Case cases[] = {
        {"single-byte system", 0, IDD_KIT_CONTROLS, false, L"MS Sans Serif", 0},
        {"8 points: the GUI font as it is", 1, IDD_KIT_CONTROLS, true, gui.lfFaceName, gui.lfHeight},
        {"9 points: the GUI font at 9 points", 1, IDD_KIT_SANS9, true, gui.lfFaceName, -MulDiv(9, pixelsY, 72)},
        {"Helv", 1, IDD_KIT_HELV8, true, gui.lfFaceName, gui.lfHeight},
        {"another face stays", 1, IDD_KIT_OTHER_FACE, false, L"Tahoma", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDialogBase::OverrideDbcsEnabled(c.dbcs);
        FontOutcome out = RunWithFont(c.templateId);
        EXPECT_EQ(c.replaced, out.replacement != nullptr);
        EXPECT_STREQ(c.face, out.itemFont.lfFaceName);
        if (c.height) { EXPECT_EQ(c.height, out.itemFont.lfHeight); }
        if (c.replaced) {
            EXPECT_TRUE(out.itemsCarryReplacement);
            EXPECT_EQ(0u, GetObjectType(out.replacement)); // deleted with the dialog
        }
    }
}

TEST_F(CDialogKitBase, ThisSystemKeepsTheTemplateFontWhenItHasNoDoubleByteSupport)
{
    // SetUp removed the override, so the system's real setting applies, and a double-byte system
    // would rightly replace the font.
    if (GetSystemMetrics(SM_DBCSENABLED)) GTEST_SKIP() << "double-byte system";
    FontOutcome out = RunWithFont(IDD_KIT_CONTROLS);
    EXPECT_EQ(nullptr, out.replacement);
    EXPECT_STREQ(L"MS Sans Serif", out.itemFont.lfFaceName);
}

TEST(WindowBase, UnboundWrappersDoNothing)
{
    // Without a window the calls that report a result answer false, the others just return, and
    // GetText leaves the caller's string as it was.
    CWindowBase unbound;
    EXPECT_FALSE(unbound.SetText(L"x"));
    EXPECT_FALSE(unbound.Show(SW_SHOW));
    EXPECT_FALSE(unbound.Enable(TRUE));
    unbound.SetButtonStyle(BS_PUSHBUTTON, TRUE);
    unbound.InvalidateWindow(TRUE);
    CWideString text(L"kept");
    unbound.GetText(text);
    EXPECT_STREQ(L"kept", text.GetText());
}

TEST(WindowBase, GetTextReadsTextsOfAnyLengthWhole)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    ASSERT_TRUE(host.Create());
    CWindowBase label;
    ASSERT_TRUE(label.BindItem(host.GetHandle(), IDC_KIT_LABEL));
    // The lengths sit around 64 and 128, where a text and its final null stop fitting into a
    // buffer of such a size: 63 characters need 64 places.
    for (int length : {0, 1, 62, 63, 64, 65, 127, 128, 129, 1000}) {
        std::wstring expected;
        // The letters run through the alphabet, so a piece that is lost or repeated shows up and
        // not only a wrong length.
        for (int i = 0; i < length; ++i) expected += static_cast<wchar_t>(L'a' + i % 26);
        ASSERT_TRUE(label.SetText(expected.c_str()));
        // Old contents show that the string is replaced and not added to, also for length 0.
        CWideString text(L"old contents");
        label.GetText(text);
        EXPECT_EQ(length, text.GetLength());
        EXPECT_STREQ(expected.c_str(), text.GetText());
    }
}

TEST(WindowBase, DestroyingAWrapperLeavesItsWindow)
{
    kit::CHostDialog host(IDD_KIT_CONTROLS);
    ASSERT_TRUE(host.Create());
    HWND item = GetDlgItem(host.GetHandle(), IDC_KIT_LABEL);
    {
        CWindowBase wrapper;
        wrapper.Bind(item);
        // Hiding the item proves that the wrapper was really bound before it goes out of scope;
        // its end must not destroy the window.
        EXPECT_TRUE(wrapper.Show(SW_HIDE));
    }
    EXPECT_TRUE(IsWindow(item));
}

} // namespace
