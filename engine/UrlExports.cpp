// PrGetGoKavriUrl: the web address to open for one printer and purpose
// (support page, ink introduction, buying ink, ordering service), from the
// driver's per-machine registry keys or, for the placeholder "GOKAVRI" and
// every other purpose, from the maker's URL module.
#include "BaseInfo.h"
#include "ExportGuard.h"
#include "HostMemory.h"
#include "GetPrinterStatus.h"
#include "GoKavriUrl.h"
#include "ModelModules.h"
#include "MonitorState.h"
#include "OrderKeyHelpers.h"
#include "PrinterStatus.h"
#include "RegistryKey.h"
#include "StatusInfo.h"
#include "StatusQueryWork.h"
#include "StatusUrl.h"
#include "TraceLog.h"

#include <vector>

namespace {

enum UrlCategory { GK_CT_BUYINK = 2, GK_CT_ELINK = 6, GK_CT_SMART = 7, GK_CT_SINTRO = 11 };

const wchar_t kPlaceholder[] = L"GOKAVRI";
const UINT kBuyInkPrefixId = 31085;
const UINT kStatusUrlId = 31086;
// The largest address buffer used: no web address comes near it.
const int kMaxUrlBytes = 64 * 1024;

// The support address of the driver's "TS_URL" key: TSupportURL of the
// subkey "E", else of the first subkey that has a non-empty one. false when
// the key does not open.
bool ReadSupportUrl(const CWideString& driver, CWideString& url)
{
    url.Clear();
    CWideString path = L"software\\KAVRI\\";
    path += driver;
    path += L" TS_URL";
    CRegistryKey key(HKEY_LOCAL_MACHINE, path, 0, KEY_READ);
    if (!key.IsOpen())
        return false;
    {
        CWideString english = path;
        english += L"\\E";
        CRegistryKey sub(HKEY_LOCAL_MACHINE, english, 0, KEY_READ);
        if (sub.IsOpen())
            url = sub.GetString(L"TSupportURL", L"");
    }
    for (DWORD index = 0; url.IsEmpty(); ++index) {
        CWideString name = key.EnumSubKey(index);
        if (name.IsEmpty())
            break;
        CWideString subPath = path;
        subPath += L"\\";
        subPath += name;
        CRegistryKey sub(HKEY_LOCAL_MACHINE, subPath, 0, KEY_READ);
        if (sub.IsOpen())
            url = sub.GetString(L"TSupportURL", L"");
    }
    return true;
}

int CopyAddress(CTraceLog& trace, const CWideString& url, BYTE* buffer, int* size)
{
    trace.Printf(L"GoKavriUrl : %s\n", url.GetText());
    int result = CopyUrlToCaller(url, buffer, size);
    trace.Printf(L"nSize : %d\n", *size);
    trace.Printf(L"nRes : %d\n", result);
    return result;
}

// One status read for the address: the reply is decoded and the suffix for
// its record made (the status object and the reply are freed again).
CWideString StatusSuffix(CTraceLog& trace, const CBaseInfo& info, int count)
{
    trace.Printf(L"get printer status\n");
    CWideString suffix;
    // The read runs on a worker within the limit of the one-shot reads: a
    // printer that does not answer gives no suffix, not a host that waits.
    char* reply = nullptr;
    DWORD channel = 0;
    int size = CStatusQueryWork::Run(info.GetPrinterName(), &reply, nullptr, &channel, trace);
    if (size > 0 && reply) {
        CStatusInfo statusInfo;
        statusInfo.SetIniFileName(info.GetProfileName());
        CPrinterStatus* status = statusInfo.CreateStatusObject(channel,
                                                               reinterpret_cast<const BYTE*>(reply), size, 0, 0, 0);
        if (status) {
            MakeUrlSuffix(suffix, reinterpret_cast<const BYTE*>(&status->GetRecord()), count);
            CStatusInfo::DeleteStatusObject(status);
        }
    }
    trace.Printf(L"release printer status\n");
    if (reply)
        GlobalFree(reply);
    return suffix;
}

} // namespace

int IsStatusUrlEnabled(CWideString& text)
{
    text.Clear();
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    if (info.GetProfileName().IsEmpty())
        return 0;
    if (GetPrivateProfileIntW(info.GetModelID(), L"EnableStatUrl", 0, info.GetProfileName()) != 1)
        return 0;
    return text.LoadFromResource(kStatusUrlId) ? 1 : 0;
}

void MakeUrlSuffix(CWideString& text, const BYTE* records, int count)
{
    (void)records;
    (void)count;
    text.Clear();
}

extern "C" {

static int DoGetGoKavriUrl(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                           const wchar_t* modelId, int category, const wchar_t* extra, int* size, BYTE* buffer)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetGoKavriUrl");
        CMonitorState& state = GetMonitorState();
        CBaseInfo& info = state.GetBaseInfo();
        if (info.SetPrinterInformation(printer, driver, port, modelId, nullptr, nullptr, nullptr) < 0)
            return -1;
        // Without a size the caller can be told nothing.
        if (!size)
            return -1;
        CWideString additional = extra ? extra : L"";

        switch (category) {
        case GK_CT_ELINK: {
            trace.Printf(L"Category : GK_CT_ELINK\n");
            CWideString url;
            if (!ReadSupportUrl(info.GetDriverName(), url))
                return 1;
            if (url.Compare(kPlaceholder) != 0)
                return CopyAddress(trace, url, buffer, size);
            break;
        }
        case GK_CT_SINTRO:
        case GK_CT_SMART: {
            bool intro = category == GK_CT_SINTRO;
            trace.Printf(intro ? L"Category : GK_CT_SINTRO\n" : L"Category : GK_CT_SMART\n");
            CWideString url;
            int found = intro ? GetSmrtNuviraIntroURL(L"INK_IntroURL", info.GetDriverName(), kOrderTargetDriver, url)
                              : GetNewInkOrderURL(L"INK_SmartURL", info.GetDriverName(), kOrderTargetDriver, url);
            if (!found)
                return 1;
            if (url.Compare(kPlaceholder) != 0) {
                if (intro)
                    trace.Printf(L"Introduction URL = %s\n", url.GetText());
                return CopyAddress(trace, url, buffer, size);
            }
            break;
        }
        case GK_CT_BUYINK: {
            trace.Printf(L"Category : GK_CT_BUYINK\n");
            CWideString value;
            if (!GetNewInkOrderURL(L"INK_OrderURL", info.GetDriverName(), kOrderTargetDriver, value))
                return 1;
            // The resource library serves the texts until the case ends.
            CModelModules resources;
            if (!resources.LoadResource(info.GetResourceName())) {
                trace.Printf(L"Error : resource library : %s\n", info.GetResourceName().GetText());
                return 1;
            }
            CWideString statusText;
            bool withStatus = IsStatusUrlEnabled(statusText) == 1;
            if (value.Compare(kPlaceholder) != 0) {
                CWideString url;
                url.LoadFromResource(kBuyInkPrefixId);
                url += value;
                if (withStatus) {
                    CWideString suffix = StatusSuffix(trace, info, 1);
                    if (!suffix.IsEmpty())
                        url += suffix;
                }
                return CopyAddress(trace, url, buffer, size);
            }
            if (withStatus) {
                CWideString suffix = StatusSuffix(trace, info, 0);
                if (!suffix.IsEmpty()) {
                    if (suffix.CharAt(0) == L'&')
                        suffix = suffix.SubStringFrom(1);
                    suffix += additional;
                    additional = suffix;
                }
            }
            break;
        }
        default:
            break;
        }

        trace.Printf(L"Additional = %s\n", additional.GetText());
        CGoKavriUrl goKavri(info.GetPrinterName());
        int result = goKavri.GetGoKavriUrl(buffer, additional.IsEmpty() ? nullptr : additional.GetText(), category,
                                           size);
        trace.Printf(L"nRes : %d\n", result);
        return result;
    });
}

// The export: the host's texts and size are copied in, the address is
// written into a copy of the host's buffer (at most kMaxUrlBytes) and copied
// out when it fits.
int PrGetGoKavriUrl(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* modelId,
                    int category, const wchar_t* extra, int* size, BYTE* buffer)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText printerCopy(printer), driverCopy(driver), portCopy(port), modelCopy(modelId),
            extraCopy(extra);
        CHostValue<int> sizeCopy(size);
        const int given = sizeCopy.Value();
        const int capped = given < kMaxUrlBytes ? given : kMaxUrlBytes;
        int local = capped;
        std::vector<BYTE> text(buffer && local > 0 ? static_cast<size_t>(local) : 1, 0);
        const int result = DoGetGoKavriUrl(printerCopy, driverCopy, portCopy, modelCopy, category, extraCopy,
                                           size ? &local : nullptr, buffer ? text.data() : nullptr);
        if (!size)
            return result;
        if (local != capped || result == 0) {
            sizeCopy.Value() = local;
            sizeCopy.CopyOut();
        }
        if (result == 0 && buffer && local > 0 && static_cast<size_t>(local) <= text.size() && local <= given)
            CHostMemory::Write(buffer, text.data(), static_cast<size_t>(local));
        return result;
    });
}

} // extern "C"
