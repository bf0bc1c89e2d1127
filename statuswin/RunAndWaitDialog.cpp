#include "RunAndWaitDialog.h"

#include "TraceLog.h"

#include <process.h>

#include <new>
#include <vector>

namespace {

// What the worker needs, owned by the worker: the dialog may be gone
// before the program ends.
struct RunRequest {
    CWideString program;
    CWideString commandLine;
    HWND dialog;
};

bool HasQuote(const CWideString& text)
{
    return text.FindChar(L'"') >= 0;
}

} // namespace

RunAndWaitDialog::RunAndWaitDialog(UINT templateId, HWND parent)
    : CModalDialogBase(templateId, parent)
{
}

RunAndWaitDialog::~RunAndWaitDialog() = default; // a worker still running is let go

void RunAndWaitDialog::SetParams(const wchar_t* program, const wchar_t* printer, const wchar_t* driver,
                                 const wchar_t* port, const wchar_t* modelId, const wchar_t* extraArguments)
{
    m_program = program ? program : L"";
    m_printer = printer ? printer : L"";
    m_driver = driver ? driver : L"";
    m_port = port ? port : L"";
    m_modelId = modelId ? modelId : L"";
    m_extraArguments = extraArguments ? extraArguments : L"";
}

bool RunAndWaitDialog::BuildCommandLine(HWND dialog, CWideString& commandLine) const
{
    if (HasQuote(m_program) || HasQuote(m_printer) || HasQuote(m_driver) || HasQuote(m_port) || HasQuote(m_modelId))
        return false;
    commandLine.Printf(L"\"%s\" /P \"%s\" /D \"%s\" /O \"%s\" /M \"%s\" %s /H \"%d\"", m_program.GetText(),
                       m_printer.GetText(), m_driver.GetText(), m_port.GetText(), m_modelId.GetText(),
                       m_extraArguments.GetText(), static_cast<int>(reinterpret_cast<INT_PTR>(dialog)));
    return true;
}

INT_PTR RunAndWaitDialog::OnInitDialog()
{
    CTraceLog trace(L"RunAndWaitDialog::OnInitDialog");
    RunRequest* request = new (std::nothrow) RunRequest();
    if (request) {
        request->program = m_program;
        request->dialog = m_hWnd;
        if (!BuildCommandLine(m_hWnd, request->commandLine)) {
            trace.Printf(L"a quoted value holds a double quote: the program is not started\n");
            request->program.Clear();
        }
        if (!m_worker.Start(&RunAndWaitDialog::WorkerMain, request)) {
            delete request;
            request = nullptr;
        }
    }
    if (!m_worker.IsHeld()) {
        // Without a worker nothing would ever close the dialog.
        trace.Printf(L"no worker thread: the dialog ends at once\n");
        EndDialog(m_hWnd, IDOK);
    }
    return TRUE;
}

DWORD RunAndWaitDialog::WorkerMain(void* parameter)
{
    RunRequest* request = static_cast<RunRequest*>(parameter);
    if (!request->program.IsEmpty()) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        // CreateProcessW may write into the command line: give it a copy.
        const wchar_t* text = request->commandLine.GetText();
        std::vector<wchar_t> commandLine(text, text + request->commandLine.GetLength() + 1);
        // The program is named by its own path, not taken from the command
        // line's first word.
        BOOL started = CreateProcessW(request->program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
        if (started) {
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    HWND dialog = request->dialog;
    delete request;
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    return 0;
}

INT_PTR RunAndWaitDialog::DialogProc(HWND, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE:
        m_worker.Release(); // the worker sends this as its last act
        EndDialog(m_hWnd, IDOK);
        return TRUE;
    case WM_WINDOWPOSCHANGING: {
        // The dialog only keeps a modal loop running: it never shows.
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        if (position) {
            position->flags &= ~SWP_SHOWWINDOW;
            position->flags |= SWP_HIDEWINDOW;
        }
        return TRUE;
    }
    case WM_COMMAND:
        return TRUE;
    default:
        return FALSE;
    }
}
