// NotifyListView: the notification list of the monitoring preferences (a
// report-style list view). Each item is one kind of event: column 0 its
// text with image 0 (off) or 1 (on) of the check pictures (bitmap 400 of
// the bitmap library), column 1 the on or off text; the item's lParam is
// its notification class.
#pragma once

#include <windows.h>
#include <commctrl.h>

class NotifyListView {
public:
    enum {
        BitmapChecks = 400,
        StringOn = 1122,
        StringOff = 1123,
        StringHeaderItem = 1120,
        StringHeaderState = 1121,
    };

    NotifyListView();
    ~NotifyListView();
    NotifyListView(const NotifyListView&) = delete;
    NotifyListView& operator=(const NotifyListView&) = delete;

    void SetModules(HMODULE resource, HMODULE bitmap);
    void Bind(HWND list) { m_hWnd = list; }
    HWND GetWindow() const { return m_hWnd; }

    // Texts, image list, report style and the two columns.
    void Initialize();
    // Inserts an item at the top; its index.
    int InsertItem(const wchar_t* text, int value, int notifyClass);
    int GetCount() const;
    // The item's image (0 off, 1 on); -1 for no such item.
    int GetValue(int index) const;
    // The item's notification class (lParam).
    int GetClass(int index) const;
    void SetValue(int index, int value);
    void Toggle(int index);
    // Toggles the item under a point of the list's client area when the
    // point lies on its icon, label or state icon; true when toggled.
    bool ToggleAt(POINT clientPoint);
    // Toggles every selected item.
    void ToggleSelected();
    // Orders the items by notification class.
    void SortByClass();
    // Column widths from the texts and the client width.
    void SizeColumns();

    const wchar_t* OnText() const { return m_onText; }
    const wchar_t* OffText() const { return m_offText; }

private:
    static int CALLBACK CompareClasses(LPARAM a, LPARAM b, LPARAM);

    HIMAGELIST m_images;
    HWND m_hWnd;
    HMODULE m_resource;
    HMODULE m_bitmap;
    WCHAR m_offText[260];
    WCHAR m_onText[260];
};
