/*
 * Brings the monitor state, the printer's registry key and a model profile into a known condition,
 * then hosts the composite view in a real dialog. PrepareMonitorState comes before a dialog is
 * opened, because it registers the window classes that the template's meters need. Open creates
 * the window and attaches the view, and from then on the handler set in the constructor passes
 * drawing, colour and size messages to it. The builders turn plain records into the status and
 * progress objects that tests hand to the view.
 */
#include "ViewTestEnv.h"

#include "BaseInfo.h"
#include "MonitorState.h"
#include "RegistryKey.h"
#include "SimFixture.h"
#include "WideString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace views {

const wchar_t kUserKey[] = L"Software\\JovViewsTest\\JOV Sim Printer";

namespace {

int NoRedirect(int, const wchar_t*) { return 0; }
void NoTerminate() {}
int TestEntry(const wchar_t*, const wchar_t*, const wchar_t*, int* network, wchar_t* keyPath, int size, int* created)
{
    if (network) *network = 0;
    if (created) *created = 0;
    // wcsncpy writes no terminator when the source fills the space, so the last element is set by
    // hand. The size counts characters and must be at least 1.
    wcsncpy(keyPath, kUserKey, static_cast<size_t>(size) - 1);
    keyPath[size - 1] = L'\0';
    return 0;
}

// The template's meters are made under the resource module: register the
// control library's ink meter and track bar there, with the library's own
// window procedures.
void RegisterGaugeClassesUnder(HINSTANCE module)
{
    // Registering a class name twice for one module fails, and this function is reached again with
    // every PrepareMonitorState call.
    static bool done = false;
    if (done) return;
    done = true;
    // The library stays loaded, because the classes registered below keep using window procedures
    // inside it.
    HMODULE gauge = LoadLibraryW(CSimFixture::BinFile(L"gaugectl64.dll").c_str());
    ASSERT_NE(gauge, nullptr) << "gaugectl64.dll beside the test program";
    for (const wchar_t* name : {L"QDInkMeterLIB", L"QDTrackBarLIB"}) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        ASSERT_TRUE(GetClassInfoExW(gauge, name, &wc)) << "the library registers its classes";
        wc.hInstance = module;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }
}

std::wstring ProfileFile()
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"jov_views_profile.ini";
}

} // namespace

HINSTANCE BitmapModule()
{
    static HINSTANCE module = LoadLibraryW(CSimFixture::BinFile(L"jovbmp.dll").c_str());
    return module;
}

// The member initialisers have already zeroed the records. The logo result needs all bits set,
// since that value means no result, and tests then change just the fields they are about.
StatusSpec::StatusSpec()
{
    record.printerStatus = 4;
    row.category = 1;
    row.realStatusNo = 1;
    row.simpleStatusNo = 1;
    row.mainButton = 1600;
    record.logoCheckResult = 0xFFFFFFFFu;
}

void PrepareMonitorState(int tankCount, int inkTankViewCtrl)
{
    HINSTANCE res = kit::ResModule();
    ASSERT_NE(res, nullptr);
    ASSERT_NE(BitmapModule(), nullptr);
    RegisterGaugeClassesUnder(res);
    kit::UseResModule();
    GetMonitorState().SetBitmapModule(BitmapModule());

    // The replacement functions have to be in place before SetPrinterInformation. The last
    // assertion checks that the key path from TestEntry has arrived.
    BaseInfoServices services = {&NoRedirect, &NoTerminate, &TestEntry};
    SetBaseInfoServices(&services);
    const std::wstring profile = ProfileFile();
    {
        std::wofstream out(profile.c_str());
        out << L"[VIEWTEST]\nMaintenanceTankNum=" << tankCount << L"\nInkTankViewCtrl=" << inkTankViewCtrl << L"\n";
    }
    GetMonitorState().ReadModelValues(L"VIEWTEST", profile.c_str());
    GetMonitorState().GetBaseInfo().SetPrinterInformation(L"JOV Sim Printer", L"KAVRI JOV Sim Driver", L"FILE:",
                                                          L"JOVSIM100", profile.c_str(),
                                                          CSimFixture::BinFile(L"jovres.dll").c_str(), nullptr);
    ASSERT_STREQ(GetMonitorState().GetBaseInfo().GetCurrentUserKey().GetText(), kUserKey);
}

CStatusDialog::CStatusDialog(UINT templateId, CInkTankViewBase* inkTankView)
    : m_dialog(templateId), m_view(new CDialogView(inkTankView))
{
    // The handler keeps this, so the object must stay at its address. The unique_ptr member and
    // the declared destructor rule out copying and moving.
    m_dialog.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (message == WM_DRAWITEM) {
            m_view->DrawItem(static_cast<int>(wParam), reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        if (message == WM_CTLCOLORSTATIC)
            return reinterpret_cast<INT_PTR>(
                m_view->OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        if (message == WM_SIZE) m_view->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    };
}

CStatusDialog::~CStatusDialog()
{
    // The view lets go while its windows still exist. DestroyWindow can still send messages to the
    // handler, which uses m_view, so the view is freed last.
    if (m_view) m_view->Uninitialize();
    if (Window()) DestroyWindow(Window());
    m_view.reset();
}

int CStatusDialog::Open(HINSTANCE textModule)
{
    if (!m_dialog.Create()) return -1;
    ViewContext context = {L"", L"JOVSIM100"};
    int result = m_view->Initialize(Window(), textModule ? textModule : kit::ResModule(), &context);
    kit::PumpPending();
    return result;
}

void CStatusDialog::OpenIn(int type)
{
    ASSERT_EQ(Open(), 1);
    m_view->ShowWindow(SW_SHOW);
    m_view->ChangeDialogType(type);
    kit::PumpPending();
}

std::wstring CStatusDialog::Text(int id) const
{
    wchar_t text[512] = {};
    GetWindowTextW(Item(id), text, 512);
    return text;
}

std::wstring CStatusDialog::Caption() const
{
    wchar_t text[512] = {};
    GetWindowTextW(Window(), text, 512);
    return text;
}

bool CStatusDialog::Visible(int id) const
{
    // The item's own style bit is read, because IsWindowVisible would also demand that the parent
    // windows are visible.
    return (GetWindowLongW(Item(id), GWL_STYLE) & WS_VISIBLE) != 0;
}

bool CStatusDialog::Enabled(int id) const
{
    return IsWindowEnabled(Item(id)) != FALSE;
}

RECT CStatusDialog::ItemRect(int id) const
{
    RECT rect = {};
    GetWindowRect(Item(id), &rect);
    // The rectangle is mapped as two points, its top left and bottom right corners.
    MapWindowPoints(HWND_DESKTOP, Window(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int CStatusDialog::ClientHeight() const
{
    RECT client = {};
    GetClientRect(Window(), &client);
    return client.bottom;
}

CPrinterStatus MakeStatus(const StatusSpec& spec)
{
    StatusClassInfo info;
    info.pStatusBuff = &spec.record;
    info.pStatusInfo = &spec.row;
    info.pTroubleInfo = spec.hasTrouble ? &spec.trouble : nullptr;
    info.troubleDialog.dwType = spec.troubleType;
    info.printServerPath = spec.printServerPath;
    return CPrinterStatus(&info);
}

ProgressJobInfo MakeJob(DWORD jobId, const wchar_t* document)
{
    ProgressJobInfo job;
    memset(&job, 0, sizeof(job));
    job.dwJobId = jobId;
    job.dwParam = 1;
    // At most 63 characters are copied, and the zeros from memset end a longer name.
    wcsncpy(job.szDocument, document, 63);
    return job;
}

CProgressInfo Snapshot(const ProgressJobInfo& job)
{
    CProgressInfo info;
    info.SetProgressData(job);
    return info;
}

int CountColour(const kit::CClientShot& shot, COLORREF colour)
{
    int count = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            if (shot.At(x, y) == colour) ++count;
    return count;
}

} // namespace views
