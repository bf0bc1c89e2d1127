/*
 * Collects what the engine needs to know about one printer and keeps it in a CBaseInfo: names from
 * the caller, profile and library paths from the driver environment, and registry keys.
 * SetPrinterInformation does the work in a fixed order, since each look-up uses the names stored
 * before it and the utility library's name is read from the profile found earlier. Calls to other
 * parts of the system go through the replaceable table g_services, which is shared by the whole
 * process. SaveValues and RestoreValues let nested work borrow the object and put it back.
 */
#include "BaseInfo.h"

#include "DriverEnvironment.h"
#include "MonitoredPrinterEntry.h"
#include "MonitorState.h"
#include "QDRGIORegistry.h"
#include "TraceLog.h"

namespace {

const wchar_t kJovDriverKeyBase[] = L"Software\\KAVRI\\JOV3\\Driver\\";
const int kPathChars = MAX_PATH;

int DefaultRedirectInitialize(int kind, const wchar_t* name) { return QDRGIORegistry::Initialize(kind, name); }
void DefaultRedirectTerminate() { QDRGIORegistry::Terminate(); }
// The printer's monitored-printer entry, found or created (creating it
// calls the model engine's PrSetRegDefaultValue, which may be this library).
int DefaultGetOrCreateTargetPrnKey(const wchar_t* printer, const wchar_t* port, const wchar_t* modelId, int* network,
                                   wchar_t* keyPath, int keyPathSize, int* created)
{
    // The callee wants a BOOL while the service table uses int, so the flag goes through a local;
    // network may be null.
    BOOL isNetwork = FALSE;
    int result = ::GetOrCreateTargetPrnKey(printer, port, modelId, &isNetwork, keyPath, keyPathSize, created);
    if (network)
        *network = isNetwork ? 1 : 0;
    return result;
}

const BaseInfoServices kDefaultServices = {&DefaultRedirectInitialize, &DefaultRedirectTerminate,
                                           &DefaultGetOrCreateTargetPrnKey};
// One table serves every CBaseInfo in the process, so a replacement also changes which
// RedirectTerminate the destructors of existing objects call.
BaseInfoServices g_services = kDefaultServices;

bool IsNonEmpty(const wchar_t* text) { return text && text[0]; }

// A getter of the driver environment into a wide string; empty on failure.
template <class Getter>
CWideString FromGetter(Getter getter, const CWideString& driver, const CWideString& model,
                       const CWideString& printer)
{
    // The zeroed buffer and the terminator forced at its end make sure that the text ends even if
    // a getter fills all MAX_PATH characters.
    wchar_t buffer[kPathChars] = {};
    if (!getter(buffer, kPathChars, driver, model, printer))
        return CWideString();
    buffer[kPathChars - 1] = L'\0';
    return CWideString(buffer);
}

} // namespace

void SetBaseInfoServices(const BaseInfoServices* services)
{
    g_services = services ? *services : kDefaultServices;
    // A caller may fill in only the operations it wants to replace: null members get their default
    // here, so calls through g_services need no null check.
    if (!g_services.RedirectInitialize)
        g_services.RedirectInitialize = kDefaultServices.RedirectInitialize;
    if (!g_services.RedirectTerminate)
        g_services.RedirectTerminate = kDefaultServices.RedirectTerminate;
    if (!g_services.GetOrCreateTargetPrnKey)
        g_services.GetOrCreateTargetPrnKey = kDefaultServices.GetOrCreateTargetPrnKey;
}

const BaseInfoServices& GetBaseInfoServices() { return g_services; }

CBaseInfo::CBaseInfo() : m_printerMap(nullptr), m_isEnablePrnInfo(-1) {}

CBaseInfo::~CBaseInfo()
{
    if (m_printerMap) {
        CloseHandle(m_printerMap);
        m_printerMap = nullptr;
    }
    // At process end the redirect library may already be gone.
    if (!IsProcessEnding())
        g_services.RedirectTerminate();
}

void CBaseInfo::SetPrinterMapHandle(HANDLE map)
{
    // Passing the handle already held must not close it, or the object would keep a dead handle.
    // Passing null closes the held one and leaves none.
    if (m_printerMap && m_printerMap != map)
        CloseHandle(m_printerMap);
    m_printerMap = map;
}

CBaseInfo::Values CBaseInfo::SaveValues() const
{
    // A new printer field has to be added to Values, here and in RestoreValues, or it will not
    // survive a save and restore. The map handle stays out because a copy would give it two
    // owners.
    Values v;
    v.printerName = m_printerName;
    v.driverName = m_driverName;
    v.portName = m_portName;
    v.modelId = m_modelId;
    v.profileName = m_profileName;
    v.resourceName = m_resourceName;
    v.bmpResName = m_bmpResName;
    v.currentUserKey = m_currentUserKey;
    v.installPath = m_installPath;
    v.jovDriverKey = m_jovDriverKey;
    v.utilityDllName = m_utilityDllName;
    v.isEnablePrnInfo = m_isEnablePrnInfo;
    return v;
}

void CBaseInfo::RestoreValues(const Values& v)
{
    m_printerName = v.printerName;
    m_driverName = v.driverName;
    m_portName = v.portName;
    m_modelId = v.modelId;
    m_profileName = v.profileName;
    m_resourceName = v.resourceName;
    m_bmpResName = v.bmpResName;
    m_currentUserKey = v.currentUserKey;
    m_installPath = v.installPath;
    m_jovDriverKey = v.jovDriverKey;
    m_utilityDllName = v.utilityDllName;
    m_isEnablePrnInfo = v.isEnablePrnInfo;
}

void CBaseInfo::ClearPrinterValues()
{
    // The four names and the validity flag are left alone: SetPrinterInformation has already
    // stored the new names when it calls this.
    m_profileName.Clear();
    m_resourceName.Clear();
    m_bmpResName.Clear();
    m_currentUserKey.Clear();
    m_installPath.Clear();
    m_jovDriverKey.Clear();
    m_utilityDllName.Clear();
}

int CBaseInfo::SetPrinterInformation(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                     const wchar_t* modelId, const wchar_t* profile, const wchar_t* resource,
                                     int* created)
{
    CTraceLog trace(L"CBaseInfo::SetPrinterInformation");
    // The flag drops to -1 before the arguments are checked, so a refused call marks the object
    // invalid although the previous printer's names are still in it.
    m_isEnablePrnInfo = -1;
    if (!IsNonEmpty(printer) || !IsNonEmpty(driver) || !IsNonEmpty(port) || !IsNonEmpty(modelId))
        return -1;

    // A new printer: nothing learnt for the previous one may survive.
    m_printerName = printer;
    m_driverName = driver;
    m_portName = port;
    m_modelId = modelId;
    ClearPrinterValues();

    // Only -1 stops the call; 0, redirection not used, goes on. On failure the new names stay
    // stored with the flag at -1.
    if (g_services.RedirectInitialize(2, driver) == -1)
        return -1;
    m_isEnablePrnInfo = 0;

    if (IsNonEmpty(profile)) {
        m_profileName = profile;
    } else {
        // Without a profile the call ends here with 0: the names are usable, but the later paths
        // and keys stay empty and created is not written.
        m_profileName = FromGetter(&::GetProfilePath, m_driverName, m_modelId, m_printerName);
        trace.Printf(L"ProfileName : %s\n", m_profileName.GetText());
        if (m_profileName.IsEmpty())
            return m_isEnablePrnInfo;
    }

    // The flag rises to 1 as soon as a resource path is known, given or looked up. Whether that
    // file exists is not checked here.
    if (IsNonEmpty(resource)) {
        m_resourceName = resource;
        m_isEnablePrnInfo = 1;
    } else {
        m_resourceName = FromGetter(&::GetResPath, m_driverName, m_modelId, m_printerName);
        if (!m_resourceName.IsEmpty())
            m_isEnablePrnInfo = 1;
    }

    m_bmpResName = FromGetter(&::GetBmpDllPath, m_driverName, m_modelId, m_printerName);
    trace.Printf(L"BmpResName : %s\n", m_bmpResName.GetText());

    wchar_t keyPath[kPathChars] = {};
    int network = 0;
    // Creating the printer's entry may call PrSetRegDefaultValue of this
    // very library, which stores its own look-up in this object: what the
    // caller gave (and found so far) is put back afterwards.
    const CWideString keptPrinter = m_printerName, keptDriver = m_driverName, keptPort = m_portName,
                      keptModel = m_modelId, keptProfile = m_profileName, keptResource = m_resourceName,
                      keptBmp = m_bmpResName;
    const int enable = m_isEnablePrnInfo;
    // The kept copies are passed, not the members, because a nested call may reassign the members
    // while these pointers are still in use.
    const int keyFound = g_services.GetOrCreateTargetPrnKey(keptPrinter, keptPort, keptModel, &network, keyPath,
                                                            kPathChars, created);
    m_printerName = keptPrinter;
    m_driverName = keptDriver;
    m_portName = keptPort;
    m_modelId = keptModel;
    m_profileName = keptProfile;
    m_resourceName = keptResource;
    m_bmpResName = keptBmp;
    m_isEnablePrnInfo = enable;
    if (keyFound == 0) {
        keyPath[kPathChars - 1] = L'\0';
        m_currentUserKey = keyPath;
    }
    trace.Printf(L"CurrentUserKey : %s\n", m_currentUserKey.GetText());

    m_installPath = FromGetter(&::GetInstallPath, m_driverName, m_modelId, m_printerName);
    trace.Printf(L"InstallPath : %s\n", m_installPath.GetText());

    m_jovDriverKey = kJovDriverKeyBase;
    m_jovDriverKey += m_driverName;
    trace.Printf(L"JovDriverKey : %s\n", m_jovDriverKey.GetText());

    // The utility library is loaded by this path later: it is kept only as a
    // full path under the install folder, never as a bare name.
    if (!m_installPath.IsEmpty()) {
        CWideString utility = m_installPath;
        if (utility.CharAt(utility.GetLength() - 1) != L'\\')
            utility += L'\\';
        wchar_t utilityName[kPathChars] = {};
        GetPrivateProfileStringW(m_modelId, L"UTILITY", L"", utilityName, kPathChars, m_profileName);
        utility += utilityName;
        m_utilityDllName = utility;
    }
    trace.Printf(L"UtilityDllName : %s\n", m_utilityDllName.GetText());

    return m_isEnablePrnInfo;
}
