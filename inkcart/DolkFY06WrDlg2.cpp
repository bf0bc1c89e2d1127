/*
 * Describes the second warning variant; the shared base does all the work.
 */
#include "DolkFY06WrDlg2.h"

const DolkWarningVariant CDolkFY06WrDlg2::kVariant = {L"CDolkFY06WrDlg2", 133, 33200, 3, 33212, 33213, 20, 10, false};

CDolkFY06WrDlg2::CDolkFY06WrDlg2(HWND parent) : CDolkFY06WrDlgBase(kVariant, parent) {}
