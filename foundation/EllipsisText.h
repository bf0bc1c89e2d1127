// CEllipsisText: a dialog item (a static) whose text is shortened with
// "..." to fit its width.
#pragma once

#include "WindowBase.h"

class CEllipsisText : public CWindowBase {
public:
    CEllipsisText();
    ~CEllipsisText() override;

    // Sets the whole text when it fits the item's width, else the longest
    // prefix that fits followed by "...", or "..." alone.
    void SetTextFit(const wchar_t* text);
};
