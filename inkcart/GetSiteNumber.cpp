/*
 * Looks up a site number in three places in turn, a data file, the registry and the caller's
 * profile, moving on while the text is empty.
 */
#include "GetSiteNumber.h"

#include "RegistryKey.h"

#include <shlobj.h>

namespace {

const int kSiteNumberSize = 260;

CWideString ReadProfileText(const wchar_t* section, const wchar_t* key, const wchar_t* file)
{
    wchar_t text[kSiteNumberSize] = {};
    // The empty default makes a missing file, section or key look like an empty value, so the
    // search goes on. Longer texts are cut to 259 characters.
    GetPrivateProfileStringW(section, key, L"", text, kSiteNumberSize, file);
    return CWideString(text);
}

} // namespace

CWideString GetSiteNumber(const wchar_t* modelId, const wchar_t* profilePath)
{
    CWideString siteNumber;
    wchar_t folder[MAX_PATH] = {};
    // If the folder is not found, the file is skipped and the registry is next.
    if (SHGetSpecialFolderPathW(nullptr, folder, CSIDL_COMMON_APPDATA, FALSE)) {
        CWideString file = CWideString(folder) + L"\\KAVRI\\NUVIRAJP.DAT";
        siteNumber = ReadProfileText(L"ShopInfo", L"SiteNo", file);
    }
    if (siteNumber.IsEmpty()) {
        CRegistryKey key(HKEY_LOCAL_MACHINE, L"software\\KAVRI\\NUVIRA_JP", 0, KEY_READ);
        if (key.IsOpen())
            siteNumber = key.GetString(L"SiteNo", L"");
    }
    if (siteNumber.IsEmpty() && modelId && modelId[0] && profilePath && profilePath[0])
        siteNumber = ReadProfileText(modelId, L"NuviraJpSiteNum", profilePath);
    return siteNumber;
}
