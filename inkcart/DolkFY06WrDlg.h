// Non-genuine warning, variant 1: template 132, strings from 33000.
#pragma once

#include "DolkFY06WrDlgBase.h"

class CDolkFY06WrDlg : public CDolkFY06WrDlgBase {
public:
    explicit CDolkFY06WrDlg(HWND parent = nullptr);
    static const DolkWarningVariant kVariant;
};
