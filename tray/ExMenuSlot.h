// ExMenuSlot: one extended item of the tray program's popup menu (item id
// 920 + slot index). The menu draws the item itself from the slot's bitmap
// and text, which stay here for the program's life.
#pragma once

#include <windows.h>

class ExMenuSlot {
public:
    static const int kTextChars = 260;

    ExMenuSlot() : m_commandId(0), m_bitmap(nullptr), m_driverUpdate(false) { m_text[0] = L'\0'; }
    // The bitmap belongs to the main window object, which deletes it.
    virtual ~ExMenuSlot() {}

    int m_commandId;          // 0 for a free slot
    HBITMAP m_bitmap;         // null when none
    WCHAR m_text[kTextChars]; // empty for a free slot
    // The driver-update item, drawn with the shield; found when the menu is
    // built, so that drawing the item reads no set-up data.
    bool m_driverUpdate;
};
