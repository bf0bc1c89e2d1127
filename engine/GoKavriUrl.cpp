/*
 * Finds a web address for a printer by asking a helper module installed beside the printer's
 * driver. The constructor reads the driver's data file and takes the model name from it, and
 * GetModulePath later takes the helper's file name from the same file. GetGoKavriUrl loads that
 * module, passes it the model, keeps its own copy of the returned text in m_url, and unloads the
 * module before handing the copy to the caller. A failed constructor shows only as empty members,
 * which GetGoKavriUrl checks first. Its results are 0 for success, 1 for failure and 2 for a
 * buffer that is too small.
 */
#include "GoKavriUrl.h"

#include "FaultGuard.h"
#include "SystemHelpers.h"
#include "TraceLog.h"

#include <winspool.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

const wchar_t kDataSection[] = L"User Mode Printer Driver Information";
const int kValueChars = 260;
// The largest address in characters whose byte size with its terminator
// still fits a signed 32-bit count.
const int kMaxUrlChars = (0x7FFFFFFF - 2) / 2;

extern "C" {
typedef int (*GK_GetURLWProc)(int category, const wchar_t* model, const wchar_t* extra, wchar_t** url);
typedef void (*GK_freeWProc)(wchar_t* url);
}

template <class T>
T ProcAs(FARPROC proc)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(proc));
}

CWideString ProfileText(const wchar_t* section, const wchar_t* key, const CWideString& file)
{
    wchar_t value[kValueChars] = {};
    // A missing key gives an empty text, which callers use to try the next key. Longer values are
    // cut to 259 characters.
    GetPrivateProfileStringW(section, key, L"", value, kValueChars, file);
    value[kValueChars - 1] = L'\0';
    return CWideString(value);
}

// The printer's driver name and data file (printer information level 2 and
// driver information level 2).
bool ReadDriverFiles(const wchar_t* printer, CWideString& driver, CWideString& dataFile)
{
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(const_cast<wchar_t*>(printer), &handle, &defaults))
        return false;
    bool found = false;
    DWORD needed = 0;
    // This call is expected to fail. It only reports the bytes needed, and 0 means the query
    // itself did not work.
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    if (needed) {
        std::vector<BYTE> info(needed);
        if (GetPrinterW(handle, 2, info.data(), needed, &needed)) {
            const PRINTER_INFO_2W* printerInfo = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
            driver = printerInfo->pDriverName ? printerInfo->pDriverName : L"";
        }
    }
    needed = 0;
    GetPrinterDriverW(handle, nullptr, 2, nullptr, 0, &needed);
    if (needed) {
        std::vector<BYTE> info(needed);
        if (GetPrinterDriverW(handle, nullptr, 2, info.data(), needed, &needed)) {
            const DRIVER_INFO_2W* driverInfo = reinterpret_cast<const DRIVER_INFO_2W*>(info.data());
            dataFile = driverInfo->pDataFile ? driverInfo->pDataFile : L"";
            // Only the data file decides the result. The driver name may stay empty, and the
            // constructor allows for that.
            found = !dataFile.IsEmpty();
        }
    }
    ClosePrinter(handle);
    return found;
}

} // namespace

int CopyUrlToCaller(const wchar_t* text, BYTE* buffer, int* size)
{
    if (!text)
        text = L"";
    size_t chars = wcslen(text);
    int needed = static_cast<int>(chars * 2 + 2);
    // The caller's size is read before it is overwritten with the needed one. A null buffer counts
    // as 0 bytes, which is always too small, so it serves as a size query.
    int given = buffer ? *size : 0;
    *size = needed;
    // "abc" needs 8 bytes with its terminator. Given 6, nothing is copied, *size becomes 8 and the
    // result is 2.
    if (given < needed)
        return 2;
    memcpy(buffer, text, static_cast<size_t>(needed));
    return 0;
}

CGoKavriUrl::CGoKavriUrl(const wchar_t* printer) : m_url(nullptr)
{
    CTraceLog trace(L"CGoKavriUrl::CGoKavriUrl");
    if (!printer || !printer[0])
        return;
    m_printerName = printer;
    CWideString driver;
    if (!ReadDriverFiles(printer, driver, m_dataFile))
        return;
    m_modelName = ProfileText(kDataSection, L"ModelNameI", m_dataFile);
    // The second source is a section named after the driver, so it can be tried only when the
    // driver name was read.
    if (m_modelName.IsEmpty() && !driver.IsEmpty())
        m_modelName = ProfileText(driver, L"DeviceName", m_dataFile);
    trace.Printf(L"DataFile = %s, ModelName = %s\n", m_dataFile.GetText(), m_modelName.GetText());
}

CGoKavriUrl::~CGoKavriUrl()
{
    if (m_url)
        GlobalFree(m_url);
}

CWideString CGoKavriUrl::GetModulePath() const
{
    if (m_dataFile.IsEmpty())
        return CWideString();
    CWideString module = ProfileText(kDataSection, L"GoKavriModuleI32", m_dataFile);
    if (module.IsEmpty())
        module = ProfileText(kDataSection, L"GoKavriModuleI", m_dataFile);
    int slash = m_dataFile.FindLastChar(L'\\');
    if (module.IsEmpty() || slash < 0)
        return CWideString();
    // Keeps the backslash: for "C:\Drv\X.DAT" the slash is at 6 and the first 7 characters,
    // "C:\Drv\", are kept.
    CWideString path = m_dataFile.HeadPart(slash + 1);
    path += module;
    return IsFullPath(path) ? path : CWideString();
}

int CGoKavriUrl::GetGoKavriUrl(BYTE* buffer, const wchar_t* extra, int category, int* size)
{
    CTraceLog trace(L"CGoKavriUrl::GetGoKavriUrl");
    if (!size || m_printerName.IsEmpty() || m_modelName.IsEmpty())
        return 1;
    CWideString modulePath = GetModulePath();
    if (modulePath.IsEmpty())
        return 1;
    trace.Printf(L"csGoKavriDll = %s\n", modulePath.GetText());
    HMODULE module = LoadLibraryExW(modulePath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return 1;
    GK_GetURLWProc getUrl = ProcAs<GK_GetURLWProc>(GetProcAddress(module, "GK_GetURLW"));
    // This entry is optional, unlike GK_GetURLW. When it is missing, the text is freed with
    // GlobalFree further down.
    GK_freeWProc freeUrl = ProcAs<GK_freeWProc>(GetProcAddress(module, "GK_freeW"));
    if (!getUrl) {
        FreeLibrary(module);
        return 1;
    }
    wchar_t* text = nullptr;
    const wchar_t* model = m_modelName;
    int chars = CFaultGuard::Run([&]() { return getUrl(category, model, extra, &text); }, -99);
    trace.Printf(L"lpURLPtr = %s\n", text && chars > 0 ? text : L"");
    trace.Printf(L"nUrlSize = %d\n", chars);
    int result = 1;
    // The module's count is not trusted: only the characters before the
    // text's terminator are copied, and a count whose byte size (with the
    // terminator) does not fit a 32-bit size is refused.
    if (chars > 0 && text && chars > kMaxUrlChars) {
        // The limit is 1073741822 characters, or 2147483646 bytes with the terminator. One
        // character more would need 2147483648, past the largest int.
        trace.Printf(L"GoKAVRI Error = size %d refused\n", chars);
    } else if (chars > 0 && text) {
        size_t length = 0;
        // The scan runs under the fault guard because the claimed count may reach past readable
        // memory. For a count of 50 and the text "abc", length becomes 3.
        const int scanned = CFaultGuard::Run(
            [&]() {
                length = wcsnlen(text, static_cast<size_t>(chars));
                return 0;
            },
            -99);
        // The copy from an earlier call is dropped first, so the object holds one address at a
        // time and the destructor frees the last.
        if (m_url)
            GlobalFree(m_url);
        // The zeroed memory supplies the terminator, as only the characters themselves are copied
        // in. A failed scan takes the same path as failed memory.
        m_url = scanned == 0 ? GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, length * 2 + 2) : nullptr;
        if (!m_url) {
            trace.Printf(L"GoKAVRI Error = %d\n", static_cast<int>(GetLastError()));
        } else {
            memcpy(m_url, text, length * 2);
            result = 0;
        }
    }
    // The module's text goes back to the module (or to the global heap
    // when it has no freeing function) before the module is unloaded.
    if (text && chars != -99) {
        // After a fault in GK_GetURLW the pointer may be half set, so it is not passed to either
        // freeing function.
        if (freeUrl)
            CFaultGuard::Run([&]() {
                freeUrl(text);
                return 0;
            });
        else
            GlobalFree(text);
    }
    FreeLibrary(module);
    if (result != 0)
        return 1;
    // The text now comes from m_url, since the module and its own text are already gone. A result
    // of 2 is passed on with the needed size in *size.
    result = CopyUrlToCaller(static_cast<const wchar_t*>(m_url), buffer, size);
    trace.Printf(L"nSize = %d\n", *size);
    return result;
}
