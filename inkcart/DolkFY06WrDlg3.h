// Non-genuine warning, variant 3: template 134, strings from 33400.
#pragma once

#include "DolkFY06WrDlgBase.h"

class CDolkFY06WrDlg3 : public CDolkFY06WrDlgBase {
public:
    explicit CDolkFY06WrDlg3(HWND parent = nullptr);
    static const DolkWarningVariant kVariant;
};
