// The second generation run directly with resource modules of the tests'
// own: an ink table without rows or without its end row closes the window
// before it shows; a picture whose header claims a huge colour table is not
// drawn, and the window still works.
#include "PopupEnv.h"

#include "CMainFrame2.h"
#include "KitTestEnv.h"
#include "PackagePopupState.h"
#include "SimFixture.h"
#include "WideString.h"

namespace {

// Puts one of the tests' resource modules in place for pictures, tables and strings as long as the
// object lives. It has to outlive the window that uses it, so the tests declare it before the
// frame, which is then destroyed first.
class CBadModule {
public:
    explicit CBadModule(int variant)
    {
        // Variant 1 loads jovpopup_bad1.dll. If loading fails the handle is null and is still
        // entered in the state, so the tests check Get() before they go on.
        const std::wstring name = L"jovpopup_bad" + std::to_wstring(variant) + L".dll";
        m_module = LoadLibraryW(CSimFixture::BinFile(name.c_str()).c_str());
        // Read before the replacement below, because the destructor has to give this module back.
        m_savedStrings = GetStringResourceModule();
        PackagePopupState& state = GetPackagePopupState();
        state.resourceModule = m_module;
        state.bitmapModule = m_module;
        SetStringResourceModule(m_module);
    }
    ~CBadModule()
    {
        // The state is cleared and the string module restored before FreeLibrary, so that neither
        // refers to a module that may already be unloaded. The two state fields go to null, not to
        // earlier values.
        PackagePopupState& state = GetPackagePopupState();
        state.resourceModule = nullptr;
        state.bitmapModule = nullptr;
        SetStringResourceModule(m_savedStrings);
        if (m_module)
            FreeLibrary(m_module);
    }
    HINSTANCE Get() const { return m_module; }

private:
    HINSTANCE m_module;
    HINSTANCE m_savedStrings;
};

} // namespace

TEST_F(PopupEnv, DamagedInkTableClosesTheWindowBeforeItShows)
{
    MakeInkKey(entryKey, L"03", L"BK");
    for (int variant : {1, 2}) {
        SCOPED_TRACE(variant == 1 ? "only the end row" : "no end row");
        // A new object in each pass: the first module is released before the second one is loaded.
        CBadModule module(variant);
        ASSERT_NE(nullptr, module.Get());
        GetPackagePopupState().printerKeyPath = entryKey.c_str();
        CMainFrame2 frame(module.Get());
        frame.SetInk(L"03", L"Low");
        frame.SetOrdering(L"1", L"https://x.example/%s%s%s");
        int result = 0;
        // The step would run once a window with the picture control is there. It reports the
        // failure and closes the window, because otherwise DoModal would not return and the test
        // would hang.
        const int ran = RunSteps([&] { result = frame.DoModal(); }, {{IDC_POPUP_PICTURE, [](HWND popup) {
                                                                         ADD_FAILURE() << "the window showed";
                                                                         SendMessageW(popup, WM_CLOSE, 0, 0);
                                                                     }}});
        // No step ran, so the window was never there to act on, and DoModal came back with
        // IDCANCEL by itself.
        EXPECT_EQ(0, ran);
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_EQ(0, dialogsShown);
    }
}

TEST_F(PopupEnv, PictureWithAnOversizedColourTableIsNotDrawn)
{
    MakeInkKey(entryKey, L"03", L"BK");
    CBadModule module(3);
    ASSERT_NE(nullptr, module.Get());
    GetPackagePopupState().printerKeyPath = entryKey.c_str();
    CMainFrame2 frame(module.Get());
    frame.SetInk(L"03", L"Low");
    // Neither value is a real colour at the start, so a step that does not run cannot pass the
    // comparison with white below.
    COLORREF before = CLR_INVALID;
    COLORREF after = CLR_INVALID;
    int result = 0;
    const int ran = RunSteps([&] { result = frame.DoModal(); }, {{IDC_POPUP_PICTURE, [&](HWND popup) {
                                                                     HWND item = GetDlgItem(popup, IDC_POPUP_PICTURE);
                                                                     // What is there without the picture...
                                                                     HDC dc = GetDC(item);
                                                                     RECT r;
                                                                     GetClientRect(item, &r);
                                                                     // Filling the control with white gives a known
                                                                     // colour, against which a drawn picture would stand
                                                                     // out.
                                                                     FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
                                                                     ReleaseDC(item, dc);
                                                                     // One pixel in the middle stands for the picture: a
                                                                     // control of 100 by 60 is read at 50, 30. The same
                                                                     // point is read again after drawing.
                                                                     before = kit::CClientShot(item).At(r.right / 2, r.bottom / 2);
                                                                     // ...stays after it was asked to draw.
                                                                     DRAWITEMSTRUCT draw = {};
                                                                     draw.CtlType = ODT_STATIC;
                                                                     draw.CtlID = IDC_POPUP_PICTURE;
                                                                     draw.hwndItem = item;
                                                                     draw.rcItem = r;
                                                                     // Calling the handler directly makes the drawing
                                                                     // happen between the two readings, without depending
                                                                     // on when Windows sends a paint request.
                                                                     frame.OnDrawItem(&draw);
                                                                     after = kit::CClientShot(item).At(r.right / 2, r.bottom / 2);
                                                                     // Closing through the button shows that the window
                                                                     // still answers after the refused picture; the IDOK
                                                                     // below depends on it.
                                                                     Click(popup, IDC_POPUP_CLOSE);
                                                                 }}});
    EXPECT_EQ(1, ran);
    EXPECT_EQ(IDOK, result);
    // The picture was chosen, so its absence on the control is not due to a missing choice.
    EXPECT_EQ(31200, frame.GetBitmapId());
    // White here proves that the fill reached the control; without it two equal readings would say
    // little.
    EXPECT_EQ(RGB(255, 255, 255), before);
    EXPECT_EQ(before, after);
}
