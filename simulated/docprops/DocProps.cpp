// jovsim_docprops.dll: the document-settings side of the simulated printer
// driver. SimDocumentProperties has the shape and the answers of the
// spooler's DocumentPropertiesW for a driver whose device mode is a
// DEVMODEW with 16 private bytes ("JOVSIMDM" and a counter):
//   - no output or mode 0: the device-mode size;
//   - DM_OUT_BUFFER without DM_PROMPT: the driver's default (1 copy), IDOK;
//   - DM_PROMPT: the dialog "JOV Sim Document Settings" (modal to the given
//     owner, none allowed) on the input device mode (DM_IN_BUFFER) or the
//     default; OK takes the number in its "Copies" field and writes the
//     output (DM_OUT_BUFFER or DM_UPDATE); IDOK or IDCANCEL.
// Each call appends "mode=<flags> owner=<0|1> input=<0|1> answer=<result>"
// as one line to the file named by JOVSIM_DOCPROPS_JOURNAL, when it is set.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "DocPropsIds.h"

namespace {

const WORD kDriverExtra = 16;
const char kSignature[8] = {'J', 'O', 'V', 'S', 'I', 'M', 'D', 'M'};
const LONG kModeBytes = static_cast<LONG>(sizeof(DEVMODEW)) + kDriverExtra;

HINSTANCE g_module = nullptr;

void Journal(DWORD mode, HWND owner, bool input, LONG answer)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"JOVSIM_DOCPROPS_JOURNAL", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    char line[96];
    int length = snprintf(line, sizeof line, "mode=%lu owner=%d input=%d answer=%ld\n", static_cast<unsigned long>(mode),
                          owner ? 1 : 0, input ? 1 : 0, static_cast<long>(answer));
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

void MakeDefault(DEVMODEW* mode, const wchar_t* printer)
{
    memset(mode, 0, static_cast<size_t>(kModeBytes));
    if (printer)
        wcsncpy(mode->dmDeviceName, printer, CCHDEVICENAME - 1);
    mode->dmSpecVersion = DM_SPECVERSION;
    mode->dmSize = sizeof(DEVMODEW);
    mode->dmDriverExtra = kDriverExtra;
    mode->dmFields = DM_COPIES | DM_ORIENTATION;
    mode->dmOrientation = DMORIENT_PORTRAIT;
    mode->dmCopies = 1;
    memcpy(reinterpret_cast<BYTE*>(mode) + sizeof(DEVMODEW), kSignature, sizeof kSignature);
}

// Takes a device mode of this driver; anything else gives the default.
void TakeInput(DEVMODEW* work, const DEVMODEW* input, const wchar_t* printer)
{
    MakeDefault(work, printer);
    if (!input || input->dmSize != sizeof(DEVMODEW) || input->dmDriverExtra != kDriverExtra)
        return;
    memcpy(work, input, static_cast<size_t>(kModeBytes));
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* mode = reinterpret_cast<DEVMODEW*>(lParam);
        SetDlgItemInt(dialog, IDC_SIM_COPIES, mode->dmCopies, FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* mode = reinterpret_cast<DEVMODEW*>(GetWindowLongPtrW(dialog, DWLP_USER));
            BOOL ok = FALSE;
            UINT copies = GetDlgItemInt(dialog, IDC_SIM_COPIES, &ok, FALSE);
            if (ok && copies > 0 && copies < 1000)
                mode->dmCopies = static_cast<short>(copies);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

extern "C" LONG WINAPI SimDocumentProperties(HWND owner, HANDLE printer, LPWSTR name, PDEVMODEW output,
                                             PDEVMODEW input, DWORD mode)
{
    if (!printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    const bool useInput = (mode & DM_IN_BUFFER) && input;
    LONG answer;
    if (mode == 0 || !output) {
        answer = kModeBytes;
    } else {
        BYTE work[sizeof(DEVMODEW) + kDriverExtra];
        auto* workMode = reinterpret_cast<DEVMODEW*>(work);
        TakeInput(workMode, useInput ? input : nullptr, name);
        answer = IDOK;
        if (mode & DM_IN_PROMPT) {
            INT_PTR result = DialogBoxParamW(g_module, MAKEINTRESOURCEW(IDD_SIM_DOCPROPS), owner, &DialogProc,
                                             reinterpret_cast<LPARAM>(workMode));
            answer = result == IDOK ? IDOK : IDCANCEL;
        }
        if (answer == IDOK && (mode & (DM_OUT_BUFFER | DM_UPDATE)))
            memcpy(output, work, sizeof work);
    }
    Journal(mode, owner, useInput, answer);
    return answer;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}
