/*
 * Shows a paged guide straight from the bytes of a resource. Run stores the resource handle and
 * starts the modal loop; OnInitDialog then has ReadGuide check the page table and shows page 0,
 * and the back and next buttons go through MovePage to ShowPage. ShowPage sets text, pictures and
 * buttons anew from the page's flags, so no page depends on the one before it. m_pages points into
 * the loaded resource, so the module must stay loaded while the dialog runs.
 */
#include "TroubleshootGuideDialog.h"

#include "MonitorState.h"
#include "TraceLog.h"

#include <cstring>
#include <new>
#include <string>

namespace {

const DWORD kPageBytes = 8;

UINT ReadWord(const BYTE* data)
{
    // Copied bytewise because the data pointer need not be aligned for a WORD.
    WORD value = 0;
    memcpy(&value, data, sizeof(value));
    return value;
}

} // namespace

TroubleshootGuideDialog::TroubleshootGuideDialog(HWND parent)
    : CModalDialogBase(TemplateId, parent), m_resource(nullptr), m_pageCount(0), m_pages(nullptr), m_page(0),
      m_textModule(nullptr)
{
}

TroubleshootGuideDialog::~TroubleshootGuideDialog() {}

void TroubleshootGuideDialog::BindControls(HWND hDlg)
{
    m_image.Attach(GetDlgItem(hDlg, ItemImage), 0);
    m_back.BindItem(hDlg, ItemBack);
    m_next.BindItem(hDlg, ItemNext);
    m_finish.BindItem(hDlg, ItemFinish);
    m_ok.BindItem(hDlg, IDOK);
}

int TroubleshootGuideDialog::Run(HRSRC guide)
{
    m_resource = guide;
    return DoModal();
}

void TroubleshootGuideDialog::EndWithOk()
{
    CloseDialog(IDOK);
}

bool TroubleshootGuideDialog::ReadGuide(HINSTANCE module)
{
    m_pageCount = 0;
    m_pages = nullptr;
    m_title = L"";
    // The fields were reset above, so a failed read leaves no pages and an empty title.
    if (!module || !m_resource) return false;
    HGLOBAL loaded = LoadResource(module, m_resource);
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    DWORD size = data ? SizeofResource(module, m_resource) : 0;
    if (!data || size < 2) return false;

    // The page table and the title are read only as far as the resource
    // goes: a damaged guide shows the pages it holds, never bytes beyond it.
    DWORD count = ReadWord(data);
    // Counts only entries that fit whole: a resource of 20 bytes that claims three pages gives (20
    // - 2) / 8 = 2.
    DWORD fitting = (size - 2) / kPageBytes;
    if (count > fitting) count = fitting;
    if (count == 0) return false;
    m_pageCount = static_cast<int>(count);
    m_pages = data + 2;

    // The start follows the reduced count, so it never lies beyond size, and the loop below stops
    // at the end of the resource even without a terminator.
    DWORD titleStart = 2 + kPageBytes * count;
    const char* title = reinterpret_cast<const char*>(data + titleStart);
    int titleBytes = 0;
    while (titleStart + titleBytes < size && title[titleBytes] != '\0') ++titleBytes;
    // The std::string supplies the terminator that the resource may lack.
    if (titleBytes > 0) m_title = std::string(title, static_cast<size_t>(titleBytes)).c_str();
    return true;
}

TroubleshootGuideDialog::Page TroubleshootGuideDialog::GetPage(int index) const
{
    // The index is not checked here; ShowPage rejects one outside the table before calling.
    const BYTE* entry = m_pages + kPageBytes * static_cast<DWORD>(index);
    Page page = {ReadWord(entry), ReadWord(entry + 2), ReadWord(entry + 4), ReadWord(entry + 6)};
    return page;
}

BOOL TroubleshootGuideDialog::OnInitDialog()
{
    CTraceLog trace(L"TroubleshootGuideDialog::OnInitDialog");
    m_page = 0;
    m_textModule = GetMonitorState().GetResourceModule();
    if (!ReadGuide(m_textModule)) {
        trace.Printf(L"the guide cannot be read\n");
        // An unreadable guide ends with IDOK too, so the caller cannot tell it from one the user
        // closed.
        EndDialog(m_hWnd, IDOK);
        return TRUE;
    }
    SetWindowTextW(m_hWnd, m_title);
    m_image.SetSize(ImageWidth, ImageHeight);
    ShowPage(0);
    ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

void TroubleshootGuideDialog::ShowPage(int index)
{
    if (index < 0 || index >= m_pageCount) return;
    const Page page = GetPage(index);

    CWideString text;
    text.LoadFromResource(page.textId, m_textModule);
    SetDlgItemTextW(m_hWnd, ItemText, text);

    if (page.pictureCount > 0) {
        UINT* frames = new (std::nothrow) UINT[page.pictureCount];
        if (!frames) return; // the text is new, the rest stays as it was
        // Picture ids are consecutive: first id 500 with a count of 3 gives 500, 501 and 502.
        for (UINT i = 0; i < page.pictureCount; ++i) frames[i] = page.firstPicture + i;
        m_image.SetFrames(static_cast<int>(page.pictureCount), frames);
        delete[] frames;
        m_image.Show(SW_SHOW);
    } else {
        m_image.Stop();
        m_image.Show(SW_HIDE);
    }

    if (page.flags & FlagFinish) {
        m_finish.Show(SW_SHOWNORMAL);
        m_finish.Enable(TRUE);
    } else {
        m_finish.Show(SW_HIDE);
    }
    m_back.Enable((page.flags & FlagBack) ? TRUE : FALSE);

    bool okInPlaceOfNext = false;
    // Next and OK take turns: next wins when both flags are set, and with neither a disabled next
    // is shown.
    if (page.flags & FlagNext) {
        m_next.Show(SW_SHOW);
        m_next.Enable(TRUE);
        m_ok.Show(SW_HIDE);
    } else if (page.flags & FlagOk) {
        m_ok.Show(SW_SHOW);
        m_ok.Enable(TRUE);
        m_next.Show(SW_HIDE);
        // Next has just been hidden and may have held the focus, so OK takes over both the default
        // style and the focus.
        m_ok.SetButtonStyle(BS_DEFPUSHBUTTON, TRUE);
        SetActiveWindow(m_hWnd);
        SetFocus(m_ok.GetHandle());
        okInPlaceOfNext = true;
    } else {
        m_next.Show(SW_SHOW);
        m_next.Enable(FALSE);
        m_ok.Show(SW_HIDE);
    }

    // The first page makes next the default button, unless the guide ends
    // there with OK (a hidden next must not take the focus from it).
    if (index == 0 && !okInPlaceOfNext) {
        m_finish.SetButtonStyle(BS_PUSHBUTTON, TRUE);
        m_back.SetButtonStyle(BS_PUSHBUTTON, TRUE);
        m_ok.SetButtonStyle(BS_PUSHBUTTON, TRUE);
        m_next.SetButtonStyle(BS_DEFPUSHBUTTON, TRUE);
        SetFocus(m_next.GetHandle());
    }
}

void TroubleshootGuideDialog::MovePage(int step)
{
    int target = m_page + step;
    // A step past either end is ignored and leaves m_page on the page shown.
    if (target < 0 || target >= m_pageCount) return;
    m_page = target;
    ShowPage(m_page);
}

INT_PTR TroubleshootGuideDialog::DialogProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case ItemFinish:
            EndWithOk();
            return TRUE;
        case ItemBack:
            MovePage(-1);
            return TRUE;
        case ItemNext:
            MovePage(1);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_CLOSE:
        EndWithOk();
        return TRUE;
    default:
        return FALSE;
    }
}
