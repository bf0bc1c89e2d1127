/*
 * Collects what an export needs to know about one printer and holds the registry redirection, the
 * resource library and the library-use lock for the life of the frame. Open follows a fixed order,
 * because the driver name feeds the common key and the model lookup, and driver and model feed the
 * profile and resource paths. It returns at the first failed step; the destructor then undoes just
 * what m_redirected and m_locked record as taken.
 */
#include "InkExportFrame.h"

#include "DriverEnvironment.h"
#include "ExportResult.h"
#include "MonitorState.h"
#include "PrinterAccess.h"
#include "QDRGIORegistry.h"
#include "ZxApiUseLock.h"

namespace {
const wchar_t kDriverKeyPrefix[] = L"software\\KAVRI\\JOV3\\Driver\\";
} // namespace

CInkExportFrame::CInkExportFrame(CTraceLog& trace) : m_trace(trace), m_redirected(false), m_locked(false) {}

CInkExportFrame::~CInkExportFrame()
{
    // The lock goes first, the reverse of Open; m_modules is destroyed only after this body.
    if (m_locked)
        UnlockZxApiUse(GetCurrentThreadId());
    if (m_redirected)
        QDRGIORegistry::Terminate();
}

int CInkExportFrame::Open(const wchar_t* printer, int needs)
{
    if (QDRGIORegistry::Initialize(QDRGIORegistry::ByPrinter, printer) == -1)
        return PR_ERR_REDIRECTION;
    m_redirected = true;

    wchar_t driver[MAX_PATH] = {};
    if (!GetPrinterDriverName(printer, driver, MAX_PATH) || !driver[0])
        return PR_ERR_NO_DRIVER;
    m_driver = driver;
    m_trace.Printf(L"csDrv = %s\n", driver);
    CWideString& commonKey = GetCommonKey();
    commonKey = kDriverKeyPrefix;
    commonKey += driver;

    GetDriverModelID(printer, m_driver, m_modelId);
    m_trace.Printf(L"csMdlId = %s\n", m_modelId.GetText());

    wchar_t path[MAX_PATH] = {};
    if (needs & (NeedProfile | NeedResource)) {
        if (GetProfilePath(path, MAX_PATH, m_driver, m_modelId, printer))
            m_profile = path;
        m_trace.Printf(L"DatFile = %s\n", m_profile.GetText());
        // A missing profile is an error only for NeedProfile; with NeedResource alone the work
        // goes on.
        if ((needs & NeedProfile) && m_profile.IsEmpty())
            return PR_ERR_NO_PROFILE;
    }
    if (needs & NeedResource) {
        path[0] = 0;
        if (GetResPath(path, MAX_PATH, m_driver, m_modelId, printer))
            m_resourcePath = path;
        m_trace.Printf(L"csResPath = %s\n", m_resourcePath.GetText());
    }

    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    info.SetPrinterName(printer);
    info.SetDriverName(m_driver);
    info.SetModelID(m_modelId);
    if (!m_profile.IsEmpty())
        info.SetProfileName(m_profile);
    if (!m_resourcePath.IsEmpty())
        info.SetResourceName(m_resourcePath);

    if ((needs & NeedResource) && !m_modules.LoadResource(m_resourcePath))
        return PR_ERR_RESOURCE_LIBRARY;

    if (needs & TakeLock) {
        if (!TryLockZxApiUse(GetCurrentThreadId())) {
            m_trace.Printf(L"Multi ZXAPI error : thread = %#x\n", static_cast<unsigned>(GetCurrentThreadId()));
            return PR_ERR_LIBRARY_IN_USE;
        }
        m_locked = true;
    }
    return 0;
}

int CInkExportFrame::GetModelInt(const wchar_t* name, int defaultValue) const
{
    // Without a path the profile call would not read the model's file, so the default is returned
    // directly.
    if (m_profile.IsEmpty())
        return defaultValue;
    return static_cast<int>(GetPrivateProfileIntW(m_modelId, name, defaultValue, m_profile));
}
