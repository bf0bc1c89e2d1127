/*
 * Describes the third warning variant, which shows four text blocks, not three.
 */
#include "DolkFY06WrDlg3.h"

const DolkWarningVariant CDolkFY06WrDlg3::kVariant = {L"CDolkFY06WrDlg3", 134, 33400, 4, 33412, 33413, 20, 10, false};

CDolkFY06WrDlg3::CDolkFY06WrDlg3(HWND parent) : CDolkFY06WrDlgBase(kVariant, parent) {}
