/*
 * Adds three check boxes to the base preferences and carries their states between the window, the
 * fields and the registry. OnInitDialog finds out which options this printer's set-up offers and
 * records that in flags. GetFromReg and SetToReg leave out the options so flagged, so the flags
 * must be settled before either runs. UpdateData moves the check states between controls and
 * fields, and both registry methods go through it.
 */
#include "JovEnvDlg2.h"

#include "DriverRegistryKey.h"
#include "InkMonitor.h"
#include "RegistryKey.h"
#include "TraceLog.h"

namespace {

// Only an exact 1 counts as on: a stored 2 gives 0, not 1.
DWORD ZeroOrOne(DWORD value)
{
    return value == 1 ? 1 : 0;
}

// Succeeds only for a four-byte REG_DWORD, so a missing value and one of another type look the
// same to the caller. Use the output only after true.
bool ReadDword(const CRegistryKey& key, const wchar_t* name, DWORD* value)
{
    DWORD type = 0, size = sizeof *value;
    return RegQueryValueExW(key.GetHandle(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof *value;
}

} // namespace

CJovEnvDlg2::CJovEnvDlg2(HWND parent)
    : CJovEnvDlg(parent), m_ioUrlMissing(0), m_promotionHidden(0), m_bannerCheckEnabled(0), m_ioEnablePopup(0),
      m_snGetBanner(0), m_icJpBoxMissing(1), m_envCheck(1)
{
}

CJovEnvDlg2::~CJovEnvDlg2() {}

void CJovEnvDlg2::LoadResourceDll()
{
    CJovEnvDlg::LoadResourceDll();
}

INT_PTR CJovEnvDlg2::DoModal()
{
    return CJovEnvDlg::DoModal();
}

CWideString CJovEnvDlg2::IoUrlKeyPath() const
{
    // The suffix belongs to the key's own name: driver "X" gives "Software\KAVRI\X IO_URL", not a
    // subkey of X.
    return CWideString(L"Software\\KAVRI\\") + m_driverName + L" IO_URL";
}

BOOL CJovEnvDlg2::OnInitDialog()
{
    CTraceLog trace(L"CJovEnvDlg2::OnInitDialog");
    bool present = false;
    {
        CRegistryKey plain(HKEY_LOCAL_MACHINE, IoUrlKeyPath(), 0, KEY_READ);
        present = plain.IsOpen();
    }
    if (!present) {
        CDriverRegistryKey routed(HKEY_LOCAL_MACHINE, IoUrlKeyPath(), 0, KEY_READ);
        present = routed.IsOpen();
    }
    CWideString banner;
    banner.LoadFromResource(StringBanner, m_resource);
    if (present) {
        trace.Printf(L"IO_URL open success\n");
        SetDlgItemTextW(m_hWnd, ItemBanner, banner);
        // The flag starts at 0, so the box stays disabled until GetFromReg finds a usable
        // SN_GetBanner.
        EnableWindow(GetDlgItem(m_hWnd, ItemBanner), m_bannerCheckEnabled ? TRUE : FALSE);
    } else {
        trace.Printf(L"IO_URL open error\n");
        m_ioUrlMissing = 1;
        ShowWindow(GetDlgItem(m_hWnd, ItemOrderPopup), SW_HIDE);
        m_promotionHidden = 1;
        SetDlgItemTextW(m_hWnd, ItemBanner, banner);
        ShowWindow(GetDlgItem(m_hWnd, ItemBanner), SW_HIDE);
    }
    // This box is optional in the template; without it m_icJpBoxMissing keeps its initial 1 and
    // EnvCheck is neither read nor saved.
    if (HWND box = GetDlgItem(m_hWnd, ItemEnvCheck)) {
        m_icJpBoxMissing = 0;
        CWideString text;
        text.LoadFromResource(StringEnvCheck, m_resource);
        SetWindowTextW(box, text);
        EnableWindow(box, TRUE);
    }
    // Comes last because the base set-up may rely on the flags decided above.
    CJovEnvDlg::OnInitDialog();
    return FALSE;
}

int CJovEnvDlg2::GetFromReg()
{
    CTraceLog trace(L"CJovEnvDlg2::GetFromReg");
    const int opened = CJovEnvDlg::GetFromReg();
    CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_ALL_ACCESS);
    if (opened && !m_printerKey.IsEmpty() && key.IsOpen()) {
        if (m_ioUrlMissing) {
            m_ioEnablePopup = 0;
        } else {
            DWORD value = 0;
            // The user's own value wins. Without one, the machine-wide EnablePopup (0 if absent)
            // is taken and stored for the user, so later machine-wide changes no longer affect
            // this printer.
            if (!ReadDword(key, L"IoEnablePopup", &value)) {
                CRegistryKey plain(HKEY_LOCAL_MACHINE, IoUrlKeyPath(), 0, KEY_READ);
                if (plain.IsOpen()) {
                    value = plain.GetDword(L"EnablePopup", 0);
                } else {
                    CDriverRegistryKey routed(HKEY_LOCAL_MACHINE, IoUrlKeyPath(), 0, KEY_READ);
                    value = routed.GetDword(L"EnablePopup", 0);
                }
                key.SetDword(L"IoEnablePopup", value);
            }
            m_ioEnablePopup = ZeroOrOne(value);
        }
        if (!m_promotionHidden) {
            DWORD value = 0;
            // A missing value or one above 1 disables the box, which also keeps SetToReg from
            // creating or correcting it.
            if (ReadDword(key, L"SN_GetBanner", &value) && value <= 1) {
                trace.Printf(L"SN_GetBanner value is ok\n");
                m_snGetBanner = value;
                m_bannerCheckEnabled = 1;
            } else {
                trace.Printf(L"SN_GetBanner not found or illegal value\n");
                m_bannerCheckEnabled = 0;
            }
            EnableWindow(GetDlgItem(m_hWnd, ItemBanner), m_bannerCheckEnabled ? TRUE : FALSE);
        }
    }
    if (!m_icJpBoxMissing) {
        int envCheck = 1;
        // A negative result means the flag could not be obtained, and the check then counts as on.
        if (CheckIniFlagIC_JP(m_driverName, &envCheck) < 0) envCheck = 1;
        m_envCheck = ZeroOrOne(static_cast<DWORD>(envCheck));
    }
    UpdateData(0);
    return opened;
}

int CJovEnvDlg2::SetToReg()
{
    CTraceLog trace(L"CJovEnvDlg2::SetToReg");
    int result = CJovEnvDlg::SetToReg();
    if (m_printerKey.IsEmpty()) return 0;
    CRegistryKey key(HKEY_CURRENT_USER, m_printerKey, 0, KEY_ALL_ACCESS);
    if (!key.IsOpen()) return 0;
    // Fetches the current check states before the fields are written.
    UpdateData(1);
    if (!m_ioUrlMissing) key.SetDword(L"IoEnablePopup", m_ioEnablePopup);
    if (!m_promotionHidden && m_bannerCheckEnabled) {
        key.SetDword(L"SN_GetBanner", m_snGetBanner);
        DWORD shown = 0;
        // 1 (or no value) stays as it is.
        if (ReadDword(key, L"SN_ShowPromotionDlg", &shown) && shown != 1) {
            // With the banner on, a stored 0 stays 0 and a 2 becomes 0; with it off, the value is
            // deleted.
            if (m_snGetBanner)
                key.SetDword(L"SN_ShowPromotionDlg", 0);
            else
                key.DeleteValue(L"SN_ShowPromotionDlg");
        }
    }
    if (!m_icJpBoxMissing) {
        CRegistryKey icJp(HKEY_CURRENT_USER, m_printerKey + L"\\IC_JP", 0, KEY_ALL_ACCESS);
        // A 0 from here does not mean that nothing was saved: the values above are already
        // written.
        if (!icJp.IsOpen()) return 0;
        icJp.SetDword(L"EnvCheck", m_envCheck);
    }
    return result;
}

void CJovEnvDlg2::UpdateData(int toFields)
{
    CJovEnvDlg::UpdateData(toFields);
    if (!m_hWnd) return;
    struct Box {
        int id;
        DWORD* value;
    } boxes[] = {{ItemOrderPopup, &m_ioEnablePopup}, {ItemBanner, &m_snGetBanner}, {ItemEnvCheck, &m_envCheck}};
    // A control absent from the template is skipped, leaving its field unchanged. Hidden boxes
    // still take part; the flags keep their values out of the registry.
    for (const Box& box : boxes) {
        if (!GetDlgItem(m_hWnd, box.id)) continue;
        if (toFields)
            *box.value = IsDlgButtonChecked(m_hWnd, box.id) == BST_CHECKED ? 1 : 0;
        else
            CheckDlgButton(m_hWnd, box.id, *box.value ? BST_CHECKED : BST_UNCHECKED);
    }
}
