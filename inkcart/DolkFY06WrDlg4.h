// Non-genuine warning, variant 4: template 135, strings from 33600.
#pragma once

#include "DolkFY06WrDlgBase.h"

class CDolkFY06WrDlg4 : public CDolkFY06WrDlgBase {
public:
    explicit CDolkFY06WrDlg4(HWND parent = nullptr);
    static const DolkWarningVariant kVariant;
};
