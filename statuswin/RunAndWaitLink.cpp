/*
 * Passes the parameters to a dialog on the stack before its modal loop starts, since DoModal
 * returns only after the wait.
 */
#include "RunAndWaitLink.h"

#include "RunAndWaitDialog.h"

int RunUtilityAndWait(HWND owner, UINT templateId, const wchar_t* program, const wchar_t* printer,
                      const wchar_t* driver, const wchar_t* port, const wchar_t* model, const wchar_t* option)
{
    RunAndWaitDialog dialog(templateId, owner);
    dialog.SetParams(program, printer, driver, port, model, option ? option : L"");
    return dialog.DoModal();
}
