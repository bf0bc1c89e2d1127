/*
 * Fetches one raw status reply through a communication library that is loaded, used and unloaded
 * within a single call. ProcMain drives the steps in order: StartProc binds and initialises,
 * CheckModelID compares models, SelectChannel opens a channel, GetPrnStatus reads the reply, and
 * EndProc undoes the set-up. The steps share the bound function pointers, so the query steps need
 * a successful StartProc first. Variable-length answers take two calls, one with a null buffer to
 * learn the size and one with memory of that size. Calls to the bound functions go through
 * Guarded, which turns a fault into -99.
 */
#include "GetPrinterStatus.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "ExportResult.h"
#include "FaultGuard.h"
#include "MonitoringHelpers.h"
#include "PrinterAccess.h"
#include "SystemHelpers.h"
#include "TraceLog.h"
#include "ZxApiBase.h"
#include "ZxApiChannel.h"
#include "ZxBoundedCall.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

const wchar_t kDriverKeyPrefix[] = L"Software\\KAVRI\\JOV3\\Driver\\";
const wchar_t kDefaultLibrary[] = L"ZXAPI.DLL";
const wchar_t kVersion4Library[] = L"ZXAPI4.DLL";
const int kSizeQuery = -4;

template <class T>
T ProcAs(FARPROC proc)
{
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    return reinterpret_cast<T>(reinterpret_cast<void*>(proc));
}

// A call into the library: a fault or an exception inside it becomes -99.
template <class F>
int Guarded(CTraceLog& trace, const wchar_t* callName, F&& call)
{
    // ZX_ERR_FAULT doubles as the marker, so a library function that itself returns -99 is traced
    // as an exception too.
    int result = CFaultGuard::Run(call, ZX_ERR_FAULT);
    if (result == ZX_ERR_FAULT)
        trace.Printf(L"Exception Error : %s\n", callName);
    return result;
}

// The query's turn among the process's device-identifier or channel-list
// queries (the library takes one of each at a time, also beside the
// process-wide binding), held for the two calls of the query.
class CQueryTurnHold {
public:
    // Taking the turn can fail when the bound runs out, so callers must test Held() before their
    // first library call.
    explicit CQueryTurnHold(CZxQueryTurn::Kind kind)
        : m_kind(kind), m_held(CZxQueryTurn::Take(kind, CZxApiBase::CallLimit(CZxApiBase::QueryLimitMs)))
    {
    }
    ~CQueryTurnHold()
    {
        // A turn that was never had must not be given back, as another query may be holding it.
        if (m_held)
            CZxQueryTurn::Give(m_kind);
    }
    CQueryTurnHold(const CQueryTurnHold&) = delete;
    CQueryTurnHold& operator=(const CQueryTurnHold&) = delete;
    bool Held() const { return m_held; }

private:
    CZxQueryTurn::Kind m_kind;
    bool m_held;
};

const int kNoTurn = -10; // the turn did not come within the bound

// The printer name in the ANSI code page (a buffer of twice the length plus
// one bytes); false when memory runs out or the name does not convert.
bool ToAnsiName(const wchar_t* printer, std::vector<char>& out)
{
    size_t chars = wcslen(printer);
    try {
        // Two bytes per character plus a terminator: "AB" gets 5 zeroed bytes, of which the
        // conversion may fill 4.
        out.assign(chars * 2 + 1, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    // WideCharToMultiByte fails on a length of 0, so an empty name is answered here, with just the
    // terminator in the buffer.
    if (chars == 0)
        return true;
    // With an explicit length the conversion writes no terminator. The limit of size - 1 keeps the
    // last zero byte in place to end the name.
    int written = WideCharToMultiByte(CP_ACP, 0, printer, static_cast<int>(chars), out.data(),
                                      static_cast<int>(out.size()) - 1, nullptr, nullptr);
    return written > 0;
}

// folder + "\" + file, with exactly one backslash between them.
CWideString JoinPath(const CWideString& folder, const CWideString& file)
{
    // "C:\Drv" and "A.DLL" get a backslash added, "C:\Drv\" and "\A.DLL" lose one, and with a
    // single backslash at the seam the parts are simply joined. An empty folder would give
    // "\A.DLL", so GetZxapiPath rejects that before calling.
    CWideString path = folder;
    bool folderEnds = path.GetLength() > 0 && path.CharAt(path.GetLength() - 1) == L'\\';
    bool fileStarts = file.GetLength() > 0 && file.CharAt(0) == L'\\';
    if (folderEnds && fileStarts)
        path += file.SubStringFrom(1);
    else if (!folderEnds && !fileStarts)
        path += L'\\', path += file;
    else
        path += file;
    return path;
}

} // namespace

CGetPrinterStatus::CGetPrinterStatus()
    : m_ZXInitialize(nullptr), m_ZXRelease(nullptr), m_ZXGetAvailableChannel(nullptr), m_ZXOpenChannel(nullptr),
      m_ZXCloseChannel(nullptr), m_ZXGetStatus(nullptr), m_ZXGetDeviceID(nullptr), m_channel(0), m_mode(0)
{
}

int CGetPrinterStatus::CheckOSVersion()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(&version))
        return 0;
#pragma GCC diagnostic pop
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        // Any non-zero minor version lands here, so Windows Me (4.90) counts as 98.
        if (version.dwMinorVersion != 0)
            return 3;
        // On Windows 9x the high word of the build number repeats the version, so only the low
        // word is compared: 950 gives 1 and 1111 gives 2.
        return LOWORD(version.dwBuildNumber) > 1000 ? 2 : 1;
    }
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // Major versions 5, 6 and 10 all give 6, the value GetZxapiPath tests for.
        if (version.dwMajorVersion > 4)
            return 6;
        if (version.dwMajorVersion == 4)
            return 5;
        if (version.dwMajorVersion == 3 && version.dwMinorVersion == 51)
            return 4;
    }
    return 0;
}

int CGetPrinterStatus::GetJovDrvRegData(const wchar_t* printer, const wchar_t* valueName, CWideString& text)
{
    CTraceLog trace(L"CGetPrinterStatus::GetJovDrvRegData");
    // Cleared first, so the caller finds an empty text, not an old value, when the driver name
    // cannot be found.
    text.Clear();
    wchar_t driver[MAX_PATH] = {};
    if (!printer || !GetPrinterDriverName(printer, driver, MAX_PATH) || !driver[0])
        return PR_ERR_NO_DRIVER;
    driver[MAX_PATH - 1] = L'\0';
    CWideString keyPath = kDriverKeyPrefix;
    keyPath += driver;
    CDatReader reader;
    text = reader.GetPrivateRegString(printer, keyPath, valueName);
    trace.Printf(L"cDatReader.GetPrivateRegString : strValue : %s\n", text.GetText());
    // 1 says only that the driver name was found. The value itself may be empty, so callers that
    // need one test for that separately.
    return 1;
}

CWideString CGetPrinterStatus::GetZxapiPath(const wchar_t* printer)
{
    CTraceLog trace(L"CGetPrinterStatus::GetZxapiPath");
    CWideString file;
    if (GetJovDrvRegData(printer, L"ZXAPI32", file) != 1)
        return CWideString();
    if (file.IsEmpty())
        file = kDefaultLibrary;

    int os = CheckOSVersion();
    // A known version decides alone: on system 6, version 4 selects the install folder, while
    // version 3 lets a full path from the driver through unchanged. Version 0 means falling back
    // to the file name, so "zxapi4.dll" selects the install folder in any letter case.
    int version = GetZxApiVersion(nullptr, printer);
    bool fromInstallFolder = version != 0 ? (os == 6 && version > 3)
                                          : (os == 6 && EqualsIgnoringAsciiCase(file, kVersion4Library));
    trace.Printf(L"OS = %d, ZXAPI_VERSION = %d\n", os, version);
    // The library is loaded by full path only. Where the driver names a
    // bare file, it is the one in the driver's install folder, never one
    // found on the search path.
    if (!fromInstallFolder && IsFullPath(file))
        return file;
    CWideString folder;
    if (GetJovDrvRegData(printer, L"InstallPath", folder) != 1 || folder.IsEmpty()) {
        trace.Printf(L"Error : Get Driver Directory\n");
        return CWideString();
    }
    CWideString path = JoinPath(folder, file);
    // A relative InstallPath would still leave the choice of file to the current folder, so such a
    // result is refused.
    if (!IsFullPath(path)) {
        trace.Printf(L"Error : Get Driver Directory\n");
        return CWideString();
    }
    return path;
}

HMODULE CGetPrinterStatus::LoadZxapi(const wchar_t* printer)
{
    CWideString path = GetZxapiPath(printer);
    if (path.IsEmpty())
        return nullptr;
    CTraceLog trace(L"CGetPrinterStatus::LoadZxapi");
    trace.Printf(L"ZXAPI full path : %s\n", path.GetText());
    // This flag makes Windows look for the library's own dependencies in the library's folder
    // first. It is defined for full paths only, which GetZxapiPath guarantees.
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

int CGetPrinterStatus::SetZxapiFunc(HMODULE module)
{
    static const char* const kNames[7] = {"ZXInitialize",  "ZXRelease",      "ZXGetAvailableChannel",
                                          "ZXOpenChannel", "ZXCloseChannel", "ZXGetStatus",
                                          "ZXGetDeviceID"};
    FARPROC procs[7] = {};
    // The addresses are collected locally and stored only once all seven are found, so a failure
    // leaves the members as they were. The order of kNames must match the assignments below, as
    // the casts would hide a mix-up.
    for (int i = 0; i < 7; ++i) {
        procs[i] = module ? GetProcAddress(module, kNames[i]) : nullptr;
        if (!procs[i])
            return 0;
    }
    m_ZXInitialize = ProcAs<ZXInitializeProc>(procs[0]);
    m_ZXRelease = ProcAs<ZXReleaseProc>(procs[1]);
    m_ZXGetAvailableChannel = ProcAs<ZXGetAvailableChannelProc>(procs[2]);
    m_ZXOpenChannel = ProcAs<ZXOpenChannelProc>(procs[3]);
    m_ZXCloseChannel = ProcAs<ZXCloseChannelProc>(procs[4]);
    m_ZXGetStatus = ProcAs<ZXGetStatusProc>(procs[5]);
    m_ZXGetDeviceID = ProcAs<ZXGetDeviceIDProc>(procs[6]);
    return 1;
}

int CGetPrinterStatus::StartProc(const wchar_t* printer, HMODULE* module)
{
    CTraceLog trace(L"CGetPrinterStatus::StartProc");
    *module = LoadZxapi(printer);
    trace.Printf(L"ZXAPI.DLL Instance Handle : 0x%08X\n",
                 static_cast<unsigned>(reinterpret_cast<UINT_PTR>(*module)));
    // From here on a failure can leave *module loaded, and the caller has to unload it.
    if (!*module)
        return PR_ERR_LIBRARY_LOAD;
    if (!SetZxapiFunc(*module))
        return PR_ERR_ENTRY_MISSING;
    ZXInitializeProc initialize = m_ZXInitialize;
    return Guarded(trace, L"ZXInitialize", [&]() { return initialize(); });
}

int CGetPrinterStatus::CheckModelID(const wchar_t* printer)
{
    CTraceLog trace(L"CGetPrinterStatus::CheckModelID");
    std::vector<char> name;
    if (!ToAnsiName(printer, name))
        return PR_ERR_NO_PROFILE;
    CWideString model;
    int found = GetJovDrvRegData(printer, L"ModelID", model);
    if (found != 1)
        return found;
    trace.Printf(L"Target ModelID : %s\n", model.GetText());

    ZXGetDeviceIDProc getDeviceId = m_ZXGetDeviceID;
    // Held until the method returns, so no other device-identifier query of the process comes
    // between the size call and the data call.
    const CQueryTurnHold turn(CZxQueryTurn::DeviceId);
    if (!turn.Held())
        return kNoTurn;
    int size = 0;
    int result = Guarded(trace, L"ZXGetDeviceID(1st)", [&]() { return getDeviceId(1, name.data(), nullptr, &size); });
    // A size answer is -4 (or, from some libraries, a count of 0 or more);
    // any other result is the library's error.
    if (result < 0 && result != kSizeQuery)
        return result;
    // Without a usable size there is nothing to allocate. The negative code makes ProcMain stop,
    // where a 0 would pass as success.
    if (size < 1)
        return kSizeQuery;
    std::vector<char> deviceId;
    try {
        deviceId.assign(static_cast<size_t>(size) + 1, '\0');
    } catch (const std::bad_alloc&) {
        return PR_ERR_NO_PROFILE;
    }
    // The library gets a copy of the size, so whatever it writes back cannot move the terminator
    // set below. For a size of 120 the buffer has 121 bytes and the zero goes to index 120.
    int got = size;
    result = Guarded(trace, L"ZXGetDeviceID(2nd)", [&]() { return getDeviceId(1, name.data(), deviceId.data(), &got); });
    if (result < 0)
        return result;
    deviceId[static_cast<size_t>(size)] = '\0';
    CWideString text(deviceId.data());
    trace.Printf(L"DeviceID : %s\n", text.GetText());
    int start = text.FindText(L"MDL:");
    if (start < 0)
        return PR_ERR_BUFFER_SMALL;
    // Skips the four characters of "MDL:". In "MFG:K;MDL:X1;CLS:P;" the tag is at 6, start becomes
    // 10, the next semicolon is at 12, and the two characters "X1" are compared. Without a closing
    // semicolon the rest of the text is taken.
    start += 4;
    int end = text.FindTextFrom(L";", start);
    CWideString reported = end < 0 ? text.SubStringFrom(start) : text.SubString(start, end - start);
    // The printer must report exactly the driver's model (letter case counts).
    return reported.Compare(model) == 0 ? 1 : PR_ERR_BUFFER_SMALL;
}

int CGetPrinterStatus::SelectChannel(const wchar_t* printer)
{
    CTraceLog trace(L"CGetPrinterStatus::SelectChannel");
    std::vector<char> name;
    if (!ToAnsiName(printer, name))
        return PR_ERR_NO_PROFILE;
    ZXGetAvailableChannelProc getChannels = m_ZXGetAvailableChannel;
    int size = 0;
    std::vector<unsigned char> list;
    int count = 0;
    {
        // The block ends the turn right after the list is read, so other channel-list queries need
        // not wait while a channel is opened.
        const CQueryTurnHold turn(CZxQueryTurn::ChannelList);
        if (!turn.Held())
            return kNoTurn;
        int result = Guarded(trace, L"ZXGetAvailableChannel(1st)",
                             [&]() { return getChannels(1, name.data(), nullptr, &size); });
        if (result < 0 && result != kSizeQuery)
            return result;
        if (size < 1)
            return PR_ERR_NO_CHANNEL;
        try {
            list.assign(static_cast<size_t>(size) + 1, 0);
        } catch (const std::bad_alloc&) {
            return PR_ERR_NO_PROFILE;
        }
        int got = size;
        count = Guarded(trace, L"ZXGetAvailableChannel(2nd)",
                        [&]() { return getChannels(1, name.data(), list.data(), &got); });
    }
    // A count of 0 is passed on as it is. ProcMain treats every handle that is not positive as a
    // failure.
    if (count <= 0)
        return count;
    // Only entries that lie inside the buffer count, whatever the library says.
    int entries = count;
    if (static_cast<size_t>(entries) > static_cast<size_t>(size) / sizeof(ChanBuff))
        entries = size / static_cast<int>(sizeof(ChanBuff));

    // The outer loop runs over the channels in EnumStatusChannel's order, so that order decides
    // and not the order of the library's list. A wanted channel of 0 ends the search.
    for (int index = 0;; ++index) {
        DWORD wanted = CZxApiChannel::EnumStatusChannel(index);
        if (!wanted)
            break;
        trace.Printf(L"Target Channel : 0x%08x\n", static_cast<unsigned>(wanted));
        for (int i = 0; i < entries; ++i) {
            ChanBuff entry;
            // The list is a plain byte buffer, so each entry is copied out instead of being read
            // through a cast pointer that might be misaligned.
            memcpy(&entry, list.data() + static_cast<size_t>(i) * sizeof(ChanBuff), sizeof(entry));
            trace.Printf(L"ChanBuff.Channel : 0x%08x, ChanBuff.Mode : 0x%04x\n", static_cast<unsigned>(entry.Channel),
                         static_cast<unsigned>(entry.Mode));
            if (entry.Channel != wanted || !(entry.Mode & ZX_MODE_STATUS))
                continue;
            trace.Printf(L"Open Channel : 0x%08x\n", static_cast<unsigned>(wanted));
            ZXOpenChannelProc open = m_ZXOpenChannel;
            // The first match is final. If opening it fails, the library's result is returned and
            // no later channel is tried.
            int handle = Guarded(trace, L"ZXOpenChannel", [&]() { return open(1, name.data(), wanted); });
            m_channel = wanted;
            m_mode = entry.Mode;
            return handle;
        }
    }
    return PR_ERR_NO_CHANNEL;
}

int CGetPrinterStatus::GetPrnStatus(int channelHandle, char** reply)
{
    CTraceLog trace(L"CGetPrinterStatus::GetPrnStatus");
    ZXGetStatusProc getStatus = m_ZXGetStatus;
    int size = 0;
    int result = Guarded(trace, L"ZXGetStatus(1st)", [&]() { return getStatus(channelHandle, nullptr, &size); });
    trace.Printf(L"hChannel = %#x, iRet = %d\n", static_cast<unsigned>(channelHandle), result);
    // -4 or a positive result asks for a buffer; 0 is "no status".
    if (result != kSizeQuery && result <= 0)
        return result;
    // No buffer exists yet, so *reply stays as the caller left it, and 0 is returned as for "no
    // status".
    if (size < 1)
        return 0;
    // GMEM_FIXED makes the returned handle the memory's address itself, so it can be used as a
    // pointer directly and freed with GlobalFree. The extra byte holds the terminator.
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(size) + 1);
    if (!memory)
        return PR_ERR_NO_PROFILE;
    char* buffer = static_cast<char*>(memory);
    *reply = buffer;
    // *reply is already set at this point, so the buffer belongs to the caller even when the
    // second call fails.
    int got = size;
    result = Guarded(trace, L"ZXGetStatus(2nd)",
                     [&]() { return getStatus(channelHandle, reinterpret_cast<unsigned char*>(buffer), &got); });
    trace.Printf(L"iSize = %d\n", got);
    // The reply ends with the zero byte after the space asked for, whatever
    // length the library claims.
    buffer[size] = '\0';
    // ProcMain dumps as many bytes as this result says. With a size of 100 and a claimed 140, the
    // result is cut to 100 so that the dump stays inside the buffer.
    if (result > size)
        result = size;
    return result;
}

void CGetPrinterStatus::EndProc(HMODULE module, int channelHandle)
{
    CTraceLog trace(L"CGetPrinterStatus::EndProc");
    // The channel is closed before the library is released. A handle of 0 means none was opened,
    // as when the model check failed.
    if (channelHandle && m_ZXCloseChannel) {
        ZXCloseChannelProc close = m_ZXCloseChannel;
        Guarded(trace, L"ZXCloseChannel", [&]() { return close(channelHandle); });
    }
    if (m_ZXRelease) {
        ZXReleaseProc release = m_ZXRelease;
        Guarded(trace, L"ZXRelease", [&]() { return release(); });
    }
    // The pointers lead into the module, so they are cleared before it is unloaded. A later
    // EndProc then skips both library calls.
    m_ZXInitialize = nullptr;
    m_ZXRelease = nullptr;
    m_ZXGetAvailableChannel = nullptr;
    m_ZXOpenChannel = nullptr;
    m_ZXCloseChannel = nullptr;
    m_ZXGetStatus = nullptr;
    m_ZXGetDeviceID = nullptr;
    if (module)
        FreeLibrary(module);
}

int CGetPrinterStatus::ProcMain(const wchar_t* printer, char** reply)
{
    CTraceLog trace(L"CGetPrinterStatus::ProcMain");
    trace.Printf(L"PrinterName = %s\n", printer ? printer : L"");
    if (!printer || !printer[0])
        return PR_ERR_ARGUMENT;
    if (!reply)
        return PR_ERR_EMPTY_NAME;

    HMODULE module = nullptr;
    int result = StartProc(printer, &module);
    // Zero is a success here, as ZXInitialize may return 0 or more.
    if (result < 0) {
        trace.Printf(L"Error : StartProc() : %d\n", result);
        // Not initialised: the library is only unloaded.
        if (module)
            FreeLibrary(module);
        return result;
    }
    result = CheckModelID(printer);
    if (result < 0) {
        trace.Printf(L"Error : CheckModelID() : %d\n", result);
        EndProc(module, 0);
        return result;
    }
    int handle = SelectChannel(printer);
    // Unlike the earlier steps, 0 is a failure here, because a valid handle is positive.
    if (handle <= 0) {
        trace.Printf(L"Error : SelectChannel() : %d\n", handle);
        EndProc(module, 0);
        return handle;
    }
    result = GetPrnStatus(handle, reply);
    // The library can go before the reply is used, since the reply lies in global memory allocated
    // by GetPrnStatus and not in the module.
    EndProc(module, handle);
    if (result > 0) {
        trace.Printf(L"Status : %hs\n", *reply ? *reply : "");
        trace.DumpBytes(*reply, result, 0, L"Binary_Data:");
        trace.Printf(L"StatusSize : %d\n", result);
        return result;
    }
    // A result of 0 also arrives here and is returned as it is, so callers must not take 0 for a
    // reply.
    trace.Printf(L"Error : GetPrnStatus() : %d\n", result);
    return result;
}
