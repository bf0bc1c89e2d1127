/*
 * Describes the fourth warning variant, the one with a how-to-buy button.
 */
#include "DolkFY06WrDlg4.h"

const DolkWarningVariant CDolkFY06WrDlg4::kVariant = {L"CDolkFY06WrDlg4", 135, 33600, 4, 33612, 33613, 20, 10, true};

CDolkFY06WrDlg4::CDolkFY06WrDlg4(HWND parent) : CDolkFY06WrDlgBase(kVariant, parent) {}
