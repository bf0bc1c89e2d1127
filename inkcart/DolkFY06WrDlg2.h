// Non-genuine warning, variant 2: template 133, strings from 33200.
#pragma once

#include "DolkFY06WrDlgBase.h"

class CDolkFY06WrDlg2 : public CDolkFY06WrDlgBase {
public:
    explicit CDolkFY06WrDlg2(HWND parent = nullptr);
    static const DolkWarningVariant kVariant;
};
