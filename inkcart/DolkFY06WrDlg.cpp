/*
 * Describes the first warning variant: three text blocks, no how-to-buy button.
 */
#include "DolkFY06WrDlg.h"

const DolkWarningVariant CDolkFY06WrDlg::kVariant = {L"CDolkFY06WrDlg", 132, 33000, 3, 33013, 33014, 10, 10, false};

CDolkFY06WrDlg::CDolkFY06WrDlg(HWND parent) : CDolkFY06WrDlgBase(kVariant, parent) {}
