// The ink and JovSpec exports: a host asks about one printer named by
// its printer name, without an open monitoring (ink names, the monitor's
// JovSpec record, the static ink layout, the monitoring period, the
// current ink status with cartridge genuineness, the genuine-cartridge check
// and the printer's queue window).
#include "CheckGenuineCartridge.h"
#include "DatReader.h"
#include "DolkIIStatusCheck.h"
#include "DolkStatusCheck.h"
#include "ExportGuard.h"
#include "HostMemory.h"
#include "InkExportFrame.h"
#include "InkExportRecords.h"
#include "InkTables.h"
#include "MonitorState.h"
#include "MonitoringHelpers.h"
#include "PrinterStatus.h"
#include "PrnInkInfo.h"
#include "QDRGIORegistry.h"
#include "ShellPrinter.h"
#include "TraceLog.h"
#include "ZxApiChannel.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

// Eight ink positions fix the array sizes the hosts must provide: 8 x 44 = 352 bytes for
// StaticInkInfo, 8 x 48 = 384 for IcStatus and 8 x 92 = 736 for IcStatusEx. Changing it breaks
// hosts that count on those sizes.
const int kPositions = 8;
// In characters, not bytes: a host that claims 100000 characters costs a local buffer of 4097
// elements, the last for the terminator.
const DWORD kMaxNameChars = 4096;

bool IsEmptyText(const wchar_t* text) { return !text || !text[0]; }

// Copies at most count - 1 characters and always ends the field with 0.
void CopyField(WCHAR* field, int count, const wchar_t* text)
{
    // The closing zero comes from this memset, since wcsncpy adds none when the text fills its
    // limit. With count 20 a text of 25 characters keeps its first 19. A null text leaves the
    // field empty.
    memset(field, 0, sizeof(WCHAR) * static_cast<size_t>(count));
    if (text)
        wcsncpy(field, text, static_cast<size_t>(count - 1));
}

// The first InkPositionTable row of an ink code; null when none.
const InkPositionEntry* FindPositionRow(WORD inkCode)
{
    // A row with position -1 ends the table. The search does not compare positions, so a code
    // listed for several of them yields its first row; callers take the ink type and code from it
    // and use their own index as the position.
    for (const InkPositionEntry* row = InkPositionTable; row->position != -1; ++row) {
        if (row->inkCode == inkCode)
            return row;
    }
    return nullptr;
}

// Step 1 of the level exports: 0 or the code.
int CheckLevelArguments(CTraceLog& trace, const wchar_t* printer, DWORD level, DWORD* supported, const void* data,
                        const DWORD* size)
{
    trace.Printf(L"FriendlyName = %s\n", printer ? printer : L"");
    trace.Printf(L"Level = %d\n", static_cast<int>(level));
    trace.Printf(L"lpdwSupportLevel = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(supported)));
    trace.Printf(L"lpData = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(data)));
    trace.Printf(L"lpdwData = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(size)));
    // size must be there because the level functions read *size without a test of their own. A
    // null data passes here and is judged later, so that a host can ask for the size first.
    if (!printer || !size)
        return PR_ERR_ARGUMENT;
    if (!printer[0])
        return PR_ERR_EMPTY_NAME;
    // Level 1 is the one level served. A call with level 2 gets PR_ERR_LEVEL and, when supported
    // is given, the value 1 to retry with; on the other paths supported is left as it was.
    if (level != 1) {
        if (supported)
            *supported = 1;
        return PR_ERR_LEVEL;
    }
    return 0;
}

int GetJovSpec1(const wchar_t* printer, JovSpecInfo* data, DWORD* size)
{
    CTraceLog trace(L"GetJovSpec1");
    // Answered before the frame is opened, so asking for the size needs no usable driver or
    // profile: a *size of 0 comes back as 560.
    if (*size < sizeof(JovSpecInfo)) {
        *size = sizeof(JovSpecInfo);
        return PR_ERR_BUFFER_SMALL;
    }
    CInkExportFrame frame(trace);
    if (int r = frame.Open(printer, CInkExportFrame::NeedProfile))
        return r;
    JovSpecInfo record;
    memset(&record, 0, sizeof(record));
    record.timeOut = 20;
    trace.Printf(L"dwTimeOut = %d\n", static_cast<int>(record.timeOut));
    const CWideString& profile = frame.GetProfile();
    wchar_t text[MAX_PATH] = {};
    GetPrivateProfileStringW(frame.GetModelId(), L"QDJVER", L"", text, 32, profile);
    trace.Printf(L"Qdjver = %s\n", text);
    CopyField(record.driverVersion, 16, text);
    text[0] = 0;
    GetPrivateProfileStringW(frame.GetModelId(), L"DRVNAME", L"", text, MAX_PATH, profile);
    trace.Printf(L"Driver = %s\n", text);
    CopyField(record.driverName, 260, text);
    // IInum is in the section DOLK of the profile, not in the model's section, so GetModelInt
    // cannot fetch it.
    const int chipInfoNum = static_cast<int>(GetPrivateProfileIntW(L"DOLK", L"IInum", 0, profile));
    trace.Printf(L"IInum = %d\n", chipInfoNum);
    // The flag looks at the whole number while the next field keeps its low byte: 258 gives flag 1
    // and number 2.
    record.hasChipInfo = chipInfoNum != 0 ? 1 : 0;
    record.chipInfoNum = static_cast<uint8_t>(chipInfoNum & 0xFF);
    const int tanks = frame.GetModelInt(L"MaintenanceTankNum", 0);
    trace.Printf(L"MainteTankNum = %d\n", tanks);
    record.maintenanceTanks = static_cast<uint8_t>(tanks & 0xFF);
    // A null data with a large enough size is refused only here, so an error of Open is reported
    // before it.
    if (!data)
        return PR_ERR_ARGUMENT;
    memcpy(data, &record, sizeof(record));
    return 0;
}

int GetStaticInkInfo1(const wchar_t* printer, StaticInkInfo* data, DWORD* size)
{
    CTraceLog trace(L"GetStaticInkInfo1");
    const DWORD needed = kPositions * sizeof(StaticInkInfo);
    if (*size < needed) {
        *size = needed;
        return PR_ERR_BUFFER_SMALL;
    }
    StaticInkInfo entries[kPositions];
    memset(entries, 0, sizeof(entries));
    CPrnInkInfo inkInfo;
    for (int position = 0; position < kPositions; ++position) {
        CWideString names;
        for (const InkPositionEntry* row = InkPositionTable; row->position != -1; ++row) {
            if (row->position != position)
                continue;
            // The colour is added before the name is looked up, so a row without a cartridge name
            // still counts in colorBits.
            entries[position].colorBits |= GetInkColorBit(row->inkType);
            CWideString name;
            inkInfo.GetInkCartNameByPosition(name, printer, row->inkCode, position);
            if (name.IsEmpty())
                continue;
            if (!names.IsEmpty())
                names += L"/";
            names += name;
        }
        CopyField(entries[position].names, 20, names);
        trace.Printf(L"LeftIdx = %d, ColorCode = %#X, szName = %s\n", position,
                     static_cast<unsigned>(entries[position].colorBits), entries[position].names);
    }
    if (!data)
        return PR_ERR_ARGUMENT;
    memcpy(data, entries, sizeof(entries));
    return 0;
}

int GetInkStatus1(const wchar_t* printer, IcStatusHeader* header, DWORD* size)
{
    CTraceLog trace(L"GetInkStatus1");
    CInkExportFrame frame(trace);
    // The frame is kept to the end of the function, so the lock and the resource library stay
    // taken during the printer query, and each return below gives them back through its
    // destructor.
    if (int r = frame.Open(printer, CInkExportFrame::NeedProfile | CInkExportFrame::NeedResource |
                                        CInkExportFrame::TakeLock))
        return r;
    const int model = CheckModelID(printer, frame.GetModelId());
    if (model < 0)
        return model;
    const int tanks = frame.GetModelInt(L"MaintenanceTankNum", 0);
    const DWORD arrayBytes = kPositions * sizeof(IcStatus);

    // A null header is a size query when *size is too small for the header, and an argument error
    // when *size claims that one is there.
    if (!header) {
        if (*size >= sizeof(IcStatusHeader))
            return PR_ERR_ARGUMENT;
        *size = sizeof(IcStatusHeader);
        return PR_ERR_BUFFER_SMALL;
    }
    // The header's own fields are read and written back only when the
    // caller's header is whole.
    if (*size < sizeof(IcStatusHeader)) {
        *size = sizeof(IcStatusHeader);
        return PR_ERR_BUFFER_SMALL;
    }
    // Both sizes are answered at once, so one more call is enough. With 2 tanks the host needs an
    // arraySize of 384 and a maintenanceSize of 4; this holds even if its maintenance pointer is
    // null.
    if (header->arraySize < arrayBytes || header->maintenanceSize < static_cast<DWORD>(2 * tanks)) {
        *size = sizeof(IcStatusHeader);
        header->arraySize = arrayBytes;
        header->maintenanceSize = static_cast<DWORD>(2 * tanks);
        return PR_ERR_BUFFER_SMALL;
    }

    DolkStatusCheck check(nullptr);
    check.SetWindowMode(0);
    const int checked = check.CheckPrnStatus(printer, 0);
    if (checked != 0) {
        trace.Printf(L"error DolkStatusCheck::CheckPrnStatus\n");
        return checked;
    }
    if (!header->array)
        return PR_ERR_ARGUMENT;
    const CPrinterStatus* status = check.GetPrinterStatus();
    if (!status)
        return PR_ERR_CHECK_STATUS;

    // The first argument of GetInkArray selects the row: 1 goes to byRemain, 2 to byCapacity, 3 to
    // byCondition, and 4 holds the ink codes that FindPositionRow looks up. Elements it does not
    // fill stay 0.
    BYTE remain[kPositions] = {}, extra[kPositions] = {}, states[kPositions] = {}, codes[kPositions] = {};
    status->GetInkArray(1, remain, kPositions);
    status->GetInkArray(2, extra, kPositions);
    status->GetInkArray(3, states, kPositions);
    status->GetInkArray(4, codes, kPositions);
    int32_t flags[kPositions] = {};
    check.GetLogoErrorFlags(flags, sizeof(flags));

    IcStatus entries[kPositions];
    memset(entries, 0, sizeof(entries));
    CPrnInkInfo inkInfo;
    for (int i = 0; i < kPositions; ++i) {
        IcStatus& e = entries[i];
        // An ink code without a table row leaves the name empty and the colour 0; the levels and
        // states below are filled in all the same.
        if (const InkPositionEntry* row = FindPositionRow(codes[i])) {
            e.dwColorCode = GetInkColorBit(row->inkType);
            CWideString name;
            inkInfo.GetInkCartNameByPosition(name, printer, row->inkCode, i);
            CopyField(e.szName, 20, name);
        }
        e.byRemain = remain[i];
        e.byCondition = states[i];
        // Validity comes first: without valid flags every position says 0xFF, otherwise a flag of
        // 0 gives 1 (passed) and any other gives 0 (failed).
        e.byGenuine = check.IsLogoFlagsValid() ? (flags[i] ? 0 : 1) : 0xFF;
        e.byCapacity = extra[i];
        trace.Printf(L"%d : IcStatus::byGenuine = 0x%x\n", i, e.byGenuine);
        trace.Printf(L"%d : IcStatus::byCondition = 0x%x\n", i, e.byCondition);
        trace.Printf(L"%d : IcStatus::byRemain = %d\n", i, e.byRemain);
        trace.Printf(L"%d : IcStatus::byCapacity = 0x%x\n", i, e.byCapacity);
        trace.Printf(L"%d : IcStatus::dwColorCode = 0x%x\n", i, static_cast<unsigned>(e.dwColorCode));
        trace.Printf(L"%d : IcStatus::szName = %s\n", i, e.szName);
    }

    // The host's size, not MaintenanceTankNum, sets how many pairs are written: 5 bytes give n = 2
    // and 4 bytes used, 1 byte gives n = 0 and a reported size of 0. With a null pointer the size
    // stays as the host gave it.
    if (header->maintenance && header->maintenanceSize != 0) {
        const int n = static_cast<int>(header->maintenanceSize / 2);
        trace.Printf(L"number of MaintenanceTank : %d\n", n);
        if (header->maintenanceSize > 1) {
            BYTE* levels = new (std::nothrow) BYTE[static_cast<size_t>(n)];
            BYTE* tankStates = new (std::nothrow) BYTE[static_cast<size_t>(n)];
            if (!levels || !tankStates) {
                delete[] levels;
                delete[] tankStates;
                return PR_ERR_NO_MEMORY;
            }
            // Since n can be larger than the number of tanks, entries that GetMaintenanceTankInfo
            // leaves alone report level 0xFF and state 0.
            memset(levels, 0xFF, static_cast<size_t>(n));
            memset(tankStates, 0, static_cast<size_t>(n));
            status->GetMaintenanceTankInfo(0, levels, n);
            status->GetMaintenanceTankInfo(1, tankStates, n);
            for (int j = 0; j < n; ++j) {
                header->maintenance[2 * j] = levels[j];
                header->maintenance[2 * j + 1] = tankStates[j];
            }
            delete[] levels;
            delete[] tankStates;
        }
        header->maintenanceSize = static_cast<DWORD>(2 * n);
    }

    // The flags, the array and the chip data are written after the last failing return, so a
    // failed call leaves them untouched.
    header->logoFlagsValid = check.IsLogoFlagsValid() ? 1 : 0;
    header->arraySize = arrayBytes;
    memcpy(header->array, entries, sizeof(entries));
    status->GetChipBytes(header->chipData, sizeof(header->chipData));
    trace.Printf(L"Exit  GetInkStatus1\n");
    return 0;
}

int GetInkStatusEx1(const wchar_t* printer, IcStatusExHeader* header, DWORD* size)
{
    CTraceLog trace(L"GetInkStatusEx1");
    CInkExportFrame frame(trace);
    if (int r = frame.Open(printer, CInkExportFrame::NeedProfile | CInkExportFrame::NeedResource |
                                        CInkExportFrame::TakeLock))
        return r;
    const int model = CheckModelID(printer, frame.GetModelId());
    // Code -1 of CheckModelID is translated here, unlike in GetInkStatus1, which returns it
    // unchanged; other negative codes pass through.
    if (model == -1)
        return PR_ERR_NO_CHANNEL;
    if (model < 0)
        return model;
    const DWORD arrayBytes = kPositions * sizeof(IcStatusEx);
    if (!header) {
        if (*size >= sizeof(IcStatusExHeader))
            return PR_ERR_ARGUMENT;
        *size = sizeof(IcStatusExHeader);
        return PR_ERR_BUFFER_SMALL;
    }
    if (*size < sizeof(IcStatusExHeader)) {
        *size = sizeof(IcStatusExHeader);
        return PR_ERR_BUFFER_SMALL;
    }
    // Here arraySize is the one field to check: the array must hold 8 x 92 = 736 bytes, and both
    // the header size and this number are reported when it does not.
    if (header->arraySize < arrayBytes) {
        *size = sizeof(IcStatusExHeader);
        header->arraySize = arrayBytes;
        return PR_ERR_BUFFER_SMALL;
    }

    DolkIIStatusCheck check(frame.GetProfile(), nullptr);
    check.SetWindowMode(0);
    const int checked = check.CheckComInkStatus(printer, 0, 0);
    if (checked != 0)
        return checked;
    if (!header->array)
        return PR_ERR_ARGUMENT;
    const CPrinterStatus* status = check.GetPrinterStatus();
    if (!status)
        return PR_ERR_CHECK_STATUS;

    BYTE codes[kPositions] = {};
    status->GetInkArray(4, codes, kPositions);
    int32_t flags[kPositions] = {};
    check.GetLogoErrorFlags(flags, sizeof(flags));
    InkInfoRecord records[kPositions];
    check.GetInkInfoRecords(records, kPositions);

    IcStatusEx entries[kPositions];
    memset(entries, 0, sizeof(entries));
    for (int i = 0; i < kPositions; ++i) {
        IcStatusEx& e = entries[i];
        // There is no 0xFF here as in GetInkStatus1: a flag of 0 gives 1, and comparedCount in the
        // header tells how many cartridges were compared.
        e.byGenuine = flags[i] ? 0 : 1;
        CopyField(e.Logo, 20, records[i].LOG);
        if (const InkPositionEntry* row = FindPositionRow(codes[i]))
            e.dwColorCode = GetInkColorBit(row->inkType);
        // The name comes from the record, but is given only for a known colour; an unknown ink
        // code leaves it empty while logo and date are still copied.
        if (e.dwColorCode)
            CopyField(e.szName, 20, check.GetCartridgeName(records[i]));
        e.byYear = records[i].PDY;
        e.byMonth = records[i].PDM;
        trace.Printf(L"%d : IcStatusEx::byGenuine = 0x%x\n", i, e.byGenuine);
        trace.Printf(L"%d : IcStatusEx::Logo = %s\n", i, e.Logo);
        trace.Printf(L"%d : IcStatusEx::byYear = 0x%x\n", i, e.byYear);
        trace.Printf(L"%d : IcStatusEx::byMonth = 0x%x\n", i, e.byMonth);
        trace.Printf(L"%d : IcStatusEx::dwColorCode = 0x%x\n", i, static_cast<unsigned>(e.dwColorCode));
        trace.Printf(L"%d : IcStatusEx::szName = %s\n", i, e.szName);
    }
    header->comparedCount = static_cast<DWORD>(check.GetComparedCount());
    header->arraySize = arrayBytes;
    memcpy(header->array, entries, sizeof(entries));
    trace.Printf(L"Exit GetInkStatusEx1\n");
    return 0;
}

// The exports' work, on the copies of what the host passed.

int DoGetInkName(const wchar_t* printer, DWORD colorBits, wchar_t* buffer, DWORD* characters)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetInkName");
        trace.Printf(L"FriendlyName = %s\n", printer ? printer : L"");
        trace.Printf(L"dwColorCode = %#x\n", static_cast<unsigned>(colorBits));
        trace.Printf(L"lpdwData = %#x\n", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(characters)));
        if (!printer || !characters)
            return PR_ERR_ARGUMENT;
        if (!printer[0])
            return PR_ERR_EMPTY_NAME;
        CInkExportFrame frame(trace);
        if (int r = frame.Open(printer, CInkExportFrame::NeedResource))
            return r;
        CWideString list;
        DWORD remaining = colorBits;
        HINSTANCE module = GetMonitorState().GetResourceModule();
        for (int i = 0; i < InkColorTableRows; ++i) {
            const InkColorEntry& row = InkColorTable[i];
            // A served bit is taken out of remaining, so a later row with the same bit adds no
            // second name. Rows whose colorBit is 0 cannot match and are passed over.
            if (!row.colorBit || !(remaining & row.colorBit))
                continue;
            CWideString text;
            if (!text.LoadFromResource(row.nameTextId, module))
                text.Clear();
            if (!list.IsEmpty())
                list += L"/";
            list += text;
            remaining &= ~row.colorBit;
        }
        trace.Printf(L"InkName = %s\n", list.GetText());
        // A colorBits of 0, or one without a bit of the table, ends here with *characters
        // unchanged.
        if (list.IsEmpty())
            return PR_ERR_NO_INK_NAME;
        // Counted in characters with the terminator: the list A/B needs 4. The count is checked
        // before the buffer, so a null buffer with a count of 0 works as a size query.
        const DWORD needed = static_cast<DWORD>(list.GetLength()) + 1;
        if (*characters < needed) {
            *characters = needed;
            return PR_ERR_BUFFER_SMALL;
        }
        if (!buffer)
            return PR_ERR_ARGUMENT;
        wmemcpy(buffer, list.GetText(), needed);
        trace.Printf(L"Exit PrGetInkName\n");
        return 0;
    });
}

int DoGetJovSpec(const wchar_t* printer, DWORD level, DWORD* supported, JovSpecInfo* data, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetJovSpec");
        if (int r = CheckLevelArguments(trace, printer, level, supported, data, size))
            return r;
        return GetJovSpec1(printer, data, size);
    });
}

int DoGetStaticInkInfo(const wchar_t* printer, DWORD level, DWORD* supported, StaticInkInfo* data, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetStaticInkInfo");
        if (int r = CheckLevelArguments(trace, printer, level, supported, data, size))
            return r;
        return GetStaticInkInfo1(printer, data, size);
    });
}

int DoGetJovMonitorTimer(const wchar_t* printer, int* network, int* seconds)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetJovMonitorTimer");
        if (!printer || !network || !seconds)
            return PR_ERR_ARGUMENT;
        if (!printer[0])
            return PR_ERR_EMPTY_NAME;
        CInkExportFrame frame(trace);
        if (int r = frame.Open(printer, CInkExportFrame::TakeLock)) {
            if (r == PR_ERR_REDIRECTION)
                trace.Printf(L"Error QDRGIORegistry::Initialize\n");
            return r;
        }
        const int model = CheckModelID(printer, frame.GetModelId());
        trace.Printf(L"iCheck = %d\n", model);
        if (model < 0)
            return model;
        trace.Printf(L"Printer = %s\n", printer);
        CZxApiChannel channel(1, printer);
        if (!channel.IsEnable()) {
            trace.Printf(L"error : channel is disable\n");
            return PR_ERR_CHANNEL_DISABLED;
        }
        DWORD id = 0;
        // The loop ends with id at the first channel that SelectChannel accepts, or at 0 when the
        // enumeration runs out, so id alone tells the outcome afterwards.
        for (int index = 0; (id = CZxApiChannel::EnumStatusChannel(index)) != 0; ++index) {
            if (channel.SelectChannel(id, 3) == 1)
                break;
        }
        trace.Printf(L"dwReadWriteChannelNo = 0x%x\n", static_cast<unsigned>(id));
        if (!id) {
            trace.Printf(L"error : 0 == dwReadWriteChannelNo\n");
            return PR_ERR_CHANNEL_OPEN;
        }
        if (channel.OpenChannel() <= 0) {
            trace.Printf(L"error : 0 >= ReadWriteChannelHandle\n");
            return PR_ERR_CHANNEL_OPEN;
        }
        // Bit 0x8000 of mode decides at the end which period is given: mode 0x8001 yields *network
        // 1 and the network period, mode 0x0001 yields 0 and the local one. The value is kept
        // because the channel is closed before the registry is read.
        const WORD mode = channel.GetSelectedMode();
        channel.CloseChannel();
        // Open has set this key to the driver prefix followed by the driver's name, so the values
        // are looked up per driver.
        const CWideString& commonKey = GetCommonKey();
        trace.Printf(L"G_csCommonKey = %s\n", commonKey.GetText());
        CDatReader reader;
        CWideString local = reader.GetPrivateRegString(printer, commonKey, L"LocalMonitoringTimer");
        if (local.IsEmpty())
            local = L"10";
        trace.Printf(L"cDatReader.GetPrivateRegString : csLocal : %s\n", local.GetText());
        CWideString net = reader.GetPrivateRegString(printer, commonKey, L"NetworkMonitoringTimer");
        if (net.IsEmpty())
            net = L"30";
        trace.Printf(L"cDatReader.GetPrivateRegString : csNetWk : %s\n", net.GetText());
        // Text that does not begin with a number becomes 0 seconds, not the default.
        const int localSeconds = static_cast<int>(wcstol(local, nullptr, 10));
        const int networkSeconds = static_cast<int>(wcstol(net, nullptr, 10));
        trace.Printf(L"Local = %d, NetWk = %d\n", localSeconds, networkSeconds);
        *network = (mode & 0x8000) ? 1 : 0;
        *seconds = *network ? networkSeconds : localSeconds;
        trace.Printf(L"Exit PrGetJovMonitorTimer\n");
        return 0;
    });
}

int DoGetInkStatus(const wchar_t* printer, DWORD level, DWORD* supported, IcStatusHeader* header, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetInkStatus");
        if (int r = CheckLevelArguments(trace, printer, level, supported, header, size))
            return r;
        return GetInkStatus1(printer, header, size);
    });
}

int DoGetInkStatusEx(const wchar_t* printer, DWORD level, DWORD* supported, IcStatusExHeader* header, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrGetInkStatusEx");
        if (int r = CheckLevelArguments(trace, printer, level, supported, header, size))
            return r;
        return GetInkStatusEx1(printer, header, size);
    });
}

int DoCheckGenuineCartridgeW(const wchar_t* printer, int* out, GenuineCheckResult* buffer, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrCheckGenuineCartridgeW");
        // The last argument 1 sets this call apart from RunHiddenGenuineCartridgeCheck, which
        // passes 0 for a check without windows.
        const int result = CCheckGenuineCartridge::ProcMain(printer, out, buffer, size, 1);
        trace.Printf(L"Result : %d\n", result);
        trace.Printf(L"End PrCheckGenuineCartridgeW\n");
        return result;
    });
}

int DoCheckGenuineCartridgeA(const char* printer, int* out, GenuineCheckResult* buffer, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrCheckGenuineCartridgeA");
        const CWideString wide(printer ? printer : "");
        // A null name is passed on as null, not as the empty text that wide then holds, so
        // ProcMain can tell the two apart.
        const int result = CCheckGenuineCartridge::ProcMain(printer ? wide.GetText() : nullptr, out, buffer, size, 1);
        trace.Printf(L"Result : %d\n", result);
        trace.Printf(L"End PrCheckGenuineCartridgeA\n");
        return result;
    });
}

int DoDisplaySpoolJob(const wchar_t* printer, HWND owner)
{
    return CExportGuard::Run([&]() -> int {
        CTraceLog trace(L"PrDisplaySpoolJob\n");
        if (IsEmptyText(printer))
            return -1;
        QDRGIORegistry::Initialize(QDRGIORegistry::ByPrinter, printer);
        CShellPrinter().OpenQueueWindow(owner, printer);
        QDRGIORegistry::Terminate();
        return 0;
    });
}

} // namespace


// The exports: what the host passed is copied in, the work runs on the
// copies, and the results are copied out once the work (and with it the
// library-use lock, the redirection and the model's libraries) is over.
extern "C" {

int PrGetInkName(const wchar_t* printer, DWORD colorBits, wchar_t* buffer, DWORD* characters)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText name(printer);
        CHostValue<DWORD> count(characters);
        // The names are written into a copy of the host's size (at most
        // kMaxNameChars: no list of ink names comes near it).
        DWORD local = count.Value() < kMaxNameChars ? count.Value() : kMaxNameChars;
        // One element more than the count, all zero, so the text is terminated whatever is written
        // within the count; without a host buffer a single element is kept unused.
        std::vector<wchar_t> text(buffer ? local + 1 : 1, L'\0');
        const int result = DoGetInkName(name, colorBits, buffer ? text.data() : nullptr,
                                        characters ? &local : nullptr);
        // The host's count changes only when it was too small: with 3 given and A/B to return,
        // local comes back as 4 and is written out. On success it keeps its value.
        if (result == PR_ERR_BUFFER_SMALL) {
            count.Value() = local;
            count.CopyOut();
        } else if (result == 0) {
            // A result of 0 means buffer is not null, as DoGetInkName refuses a null one. Just the
            // used part is written: A/B takes 4 characters, 8 bytes.
            CHostMemory::Write(buffer, text.data(), (wcslen(text.data()) + 1) * sizeof(wchar_t));
        }
        return result;
    });
}

int PrGetJovSpec(const wchar_t* printer, DWORD level, DWORD* supported, JovSpecInfo* data, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText name(printer);
        // The old value is read in so that writing it back unasked leaves the host's number as it
        // was; supported must therefore be readable as well as writable.
        CHostValue<DWORD> supportedCopy(supported);
        CHostValue<DWORD> sizeCopy(size);
        JovSpecInfo record;
        memset(&record, 0, sizeof(record));
        const int result = DoGetJovSpec(name, level, supportedCopy.Get(), data ? &record : nullptr, sizeCopy.Get());
        // Written back whatever the result, because the supported level and the needed size go
        // with error codes.
        supportedCopy.CopyOut();
        sizeCopy.CopyOut();
        if (result == 0)
            CHostMemory::Write(data, &record, sizeof(record));
        return result;
    });
}

int PrGetStaticInkInfo(const wchar_t* printer, DWORD level, DWORD* supported, StaticInkInfo* data, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText name(printer);
        CHostValue<DWORD> supportedCopy(supported);
        CHostValue<DWORD> sizeCopy(size);
        StaticInkInfo entries[kPositions];
        memset(entries, 0, sizeof(entries));
        const int result =
            DoGetStaticInkInfo(name, level, supportedCopy.Get(), data ? entries : nullptr, sizeCopy.Get());
        supportedCopy.CopyOut();
        sizeCopy.CopyOut();
        if (result == 0)
            CHostMemory::Write(data, entries, sizeof(entries));
        return result;
    });
}

int PrGetJovMonitorTimer(const wchar_t* printer, int* network, int* seconds)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText name(printer);
        CHostValue<int> networkCopy(network);
        CHostValue<int> secondsCopy(seconds);
        const int result = DoGetJovMonitorTimer(name, networkCopy.Get(), secondsCopy.Get());
        // After a failure these write back the values that were read in, so the host sees no
        // change.
        networkCopy.CopyOut();
        secondsCopy.CopyOut();
        return result;
    });
}

int PrGetInkStatus(const wchar_t* printer, DWORD level, DWORD* supported, IcStatusHeader* header, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText name(printer);
        CHostValue<DWORD> supportedCopy(supported);
        CHostValue<DWORD> sizeCopy(size);
        // The header's fields are the host's only when its size says the
        // header is whole (the work looks at them only then): they are read
        // and written back only in that case.
        const bool whole = header && size && sizeCopy.Value() >= sizeof(IcStatusHeader);
        IcStatusHeader local;
        // If the header is not whole the zeroed copy is passed on, and GetInkStatus1 compares the
        // size before it looks at a field.
        memset(&local, 0, sizeof(local));
        if (whole)
            CHostMemory::Read(header, &local, sizeof(local));
        // Kept aside because local is about to point at our own arrays and its maintenanceSize
        // will be overwritten by the work.
        IcStatus* const hostArray = local.array;
        BYTE* const hostTanks = local.maintenance;
        const DWORD tankBytes = local.maintenanceSize;
        IcStatus entries[kPositions];
        memset(entries, 0, sizeof(entries));
        std::vector<BYTE> tanks;
        if (hostTanks) {
            try {
                // At least 2 bytes, so that data() is not null even for a size of 0 and the work
                // sees that the host gave a pointer.
                tanks.assign(tankBytes > 2 ? tankBytes : 2, 0);
            } catch (const std::bad_alloc&) {
                return PR_ERR_NO_MEMORY;
            }
        }
        local.array = hostArray ? entries : nullptr;
        local.maintenance = hostTanks ? tanks.data() : nullptr;
        const int result =
            DoGetInkStatus(name, level, supportedCopy.Get(), header ? &local : nullptr, sizeCopy.Get());
        supportedCopy.CopyOut();
        sizeCopy.CopyOut();
        if (whole) {
            const DWORD tanksOut = local.maintenanceSize;
            // The host's own pointers go back in before the header is written; otherwise it would
            // receive addresses of locals that end with this call.
            local.array = hostArray;
            local.maintenance = hostTanks;
            // Written on failure too, as arraySize and maintenanceSize carry the needed sizes; the
            // notWritten bytes return as they were read.
            CHostMemory::Write(header, &local, sizeof(local));
            if (result == 0) {
                CHostMemory::Write(hostArray, entries, sizeof(entries));
                // An odd size writes less than was given: 5 bytes let 4 out, the fifth stays
                // untouched. For a size of 1 there is no pair and nothing to write.
                if (hostTanks && tankBytes > 1 && tanksOut <= tankBytes)
                    CHostMemory::Write(hostTanks, tanks.data(), tanksOut);
            }
        }
        return result;
    });
}

int PrGetInkStatusEx(const wchar_t* printer, DWORD level, DWORD* supported, IcStatusExHeader* header, DWORD* size)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText name(printer);
        CHostValue<DWORD> supportedCopy(supported);
        CHostValue<DWORD> sizeCopy(size);
        // sizeCopy is tested now, before the work can raise it to the needed size; tested
        // afterwards, a header too short would be taken for a whole one.
        const bool whole = header && size && sizeCopy.Value() >= sizeof(IcStatusExHeader);
        IcStatusExHeader local;
        memset(&local, 0, sizeof(local));
        if (whole)
            CHostMemory::Read(header, &local, sizeof(local));
        IcStatusEx* const hostArray = local.array;
        IcStatusEx entries[kPositions];
        memset(entries, 0, sizeof(entries));
        // A null array stays null, so GetInkStatusEx1 can refuse it; then no result of 0 reaches
        // the write to hostArray.
        local.array = hostArray ? entries : nullptr;
        const int result =
            DoGetInkStatusEx(name, level, supportedCopy.Get(), header ? &local : nullptr, sizeCopy.Get());
        supportedCopy.CopyOut();
        sizeCopy.CopyOut();
        if (whole) {
            local.array = hostArray;
            CHostMemory::Write(header, &local, sizeof(local));
            if (result == 0)
                CHostMemory::Write(hostArray, entries, sizeof(entries));
        }
        return result;
    });
}

int PrCheckGenuineCartridgeW(const wchar_t* printer, int* out, GenuineCheckResult* buffer, DWORD* size)
{
    return CExportGuard::RunAlone([&]() -> int {
        const CHostText name(printer);
        CHostValue<DWORD> sizeCopy(size);
        int pair[2] = {0, 0};
        GenuineCheckResult record;
        memset(&record, 0, sizeof(record));
        // The pair and the record are local until the check succeeds; on failure the host gets
        // back only its size.
        const int result = DoCheckGenuineCartridgeW(name, out ? pair : nullptr, buffer ? &record : nullptr,
                                                    sizeCopy.Get());
        sizeCopy.CopyOut();
        if (result == 0) {
            // firstEntry would otherwise keep whatever address the check left in the local record,
            // which ends with this call.
            record.firstEntry = buffer->entries; // the host's own record
            CHostMemory::Write(buffer, &record, sizeof(record));
            CHostMemory::Write(out, pair, sizeof(pair));
        }
        return result;
    });
}

int PrCheckGenuineCartridgeA(const char* printer, int* out, GenuineCheckResult* buffer, DWORD* size)
{
    return CExportGuard::RunAlone([&]() -> int {
        const CHostAnsiText name(printer);
        CHostValue<DWORD> sizeCopy(size);
        int pair[2] = {0, 0};
        GenuineCheckResult record;
        memset(&record, 0, sizeof(record));
        const int result = DoCheckGenuineCartridgeA(name, out ? pair : nullptr, buffer ? &record : nullptr,
                                                    sizeCopy.Get());
        sizeCopy.CopyOut();
        if (result == 0) {
            record.firstEntry = buffer->entries;
            CHostMemory::Write(buffer, &record, sizeof(record));
            CHostMemory::Write(out, pair, sizeof(pair));
        }
        return result;
    });
}

int PrDisplaySpoolJob(const wchar_t* printer, HWND owner)
{
    return CExportGuard::Run([&]() -> int {
        const CHostText name(printer);
        // The window handle is a value, not host memory, so it goes through without a copy.
        return DoDisplaySpoolJob(name, owner);
    });
}

} // extern "C"
