// TrayIconSelector: the tray-icon choice of the monitoring preferences, a
// subclassed icon-view list of the three tray icons (700, 701, 702 of the
// bitmap library). Enabled, it shows the icons spread evenly with frames
// around the chosen one; disabled, it is empty and greyed.
#pragma once

#include <windows.h>
#include <commctrl.h>

class TrayIconSelector {
public:
    enum { FirstIcon = 700, IconCount = 3, IconSize = 32, FrameCount = 5 };

    TrayIconSelector();
    ~TrayIconSelector();
    TrayIconSelector(const TrayIconSelector&) = delete;
    TrayIconSelector& operator=(const TrayIconSelector&) = delete;

    // Subclasses the control; its GWLP_USERDATA is this object.
    void Subclass(HWND list);
    HWND GetWindow() const { return m_hWnd; }

    void SetEnabled(int enabled) { m_enabled = enabled; }
    int IsEnabled() const { return m_enabled; }
    void SetSelected(int index) { m_selected = index; }
    int GetSelected() const { return m_selected; }
    void SetFocusFlag(int focus);
    int HasFocusFlag() const { return m_focus; }

    // Icon view, image list of the icons, then the enabled or disabled form.
    void Initialize(HMODULE bitmapModule);
    // The enabled form (items placed evenly) or the disabled form (empty).
    void ShowForm();
    // The item's image; -1 for no such item.
    int GetItemImage(int index) const;
    // The icon rectangle of an item in client coordinates.
    bool GetIconRect(int index, RECT* rect) const;
    // Clears an item's state again after a selection.
    void ClearItemState(int index);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void Unsubclass();
    // Whether the items stand evenly spread over the client area; with
    // move, those that do not are put there.
    bool SpreadItems(bool move);

    HIMAGELIST m_images;
    HWND m_hWnd;
    WNDPROC m_previous;
    int m_enabled;
    int m_selected;
    int m_focus;
    int m_checkSpread; // the next paint checks that the items kept their places
};
