// The decoded printer status record and the status-reply decoder.
#pragma once

#include "WideString.h"

#include <windows.h>
#include <cstddef>
#include <cstdint>

// One decoded status reply: a fixed 248-byte record that is copied and
// passed as one block and whose fields other code addresses by byte
// position. Multi-byte fields are little-endian unless noted.
#pragma pack(push, 1)
struct StatusBuff {
    uint8_t printerStatus;        // 0: 3 = printing
    uint8_t errorCode;            // 1
    uint8_t inkCount;             // 2: entries in inkRemain
    uint8_t inkRemain[10];        // 3: 0..100 percent, 0xFD, 0xFE, 0xFF
    uint8_t inkCodeCount;         // 13
    uint16_t inkCode[10];         // 14: printer ink code per position
    uint16_t inkColor[10];        // 34: colour byte per position (binary reply)
    uint8_t reserved54[2];        // 54
    uint64_t errorMask;           // 56: Error condition mask
    uint64_t warningMask;         // 64: Warning condition mask
    uint8_t warningCount;         // 72
    uint8_t warningCode[30];      // 73: in reply order
    uint8_t reserved103;          // 103
    uint8_t reserved104;          // 104
    uint8_t reserved105;          // 105
    uint16_t reserved106;         // 106
    uint32_t field19Value;        // 108: value of field 0x19
    uint8_t field19Data[32];      // 112: data of field 0x19 after its value
    uint8_t reserved144;          // 144
    uint8_t field06Data[10];      // 145: data of field 0x06
    uint8_t paperRemainPresent;   // 155: 1 after field 0x21
    uint8_t paperRemainUnit;      // 156: 0, 1 or 2
    uint8_t paperRemainAmount[2]; // 157: big-endian, 157 the high byte
    uint8_t constant8;            // 159: always 8
    uint32_t logoCheckResult;     // 160: field 0x24
    uint32_t rcCode;              // 164: field 0x0E
    uint32_t chipDataLength;      // 168
    uint8_t chipData[20];         // 172
    uint8_t inkExtra[10];         // 192: 4th byte of 4-byte ink entries
    uint8_t maintenanceBoxCount;  // 202
    uint8_t maintenanceBox[13];   // 203: field 0x0D
    uint32_t field29Value;        // 216: maintenance genuine result
    uint32_t field2AValue;        // 220
    uint8_t reserved224[24];      // 224
};
#pragma pack(pop)

static_assert(sizeof(StatusBuff) == 248, "StatusBuff is 248 bytes");
static_assert(offsetof(StatusBuff, printerStatus) == 0, "layout");
static_assert(offsetof(StatusBuff, errorCode) == 1, "layout");
static_assert(offsetof(StatusBuff, inkCount) == 2, "layout");
static_assert(offsetof(StatusBuff, inkRemain) == 3, "layout");
static_assert(offsetof(StatusBuff, inkCodeCount) == 13, "layout");
static_assert(offsetof(StatusBuff, inkCode) == 14, "layout");
static_assert(offsetof(StatusBuff, inkColor) == 34, "layout");
static_assert(offsetof(StatusBuff, reserved54) == 54, "layout");
static_assert(offsetof(StatusBuff, errorMask) == 56, "layout");
static_assert(offsetof(StatusBuff, warningMask) == 64, "layout");
static_assert(offsetof(StatusBuff, warningCount) == 72, "layout");
static_assert(offsetof(StatusBuff, warningCode) == 73, "layout");
static_assert(offsetof(StatusBuff, reserved103) == 103, "layout");
static_assert(offsetof(StatusBuff, reserved104) == 104, "layout");
static_assert(offsetof(StatusBuff, reserved105) == 105, "layout");
static_assert(offsetof(StatusBuff, reserved106) == 106, "layout");
static_assert(offsetof(StatusBuff, field19Value) == 108, "layout");
static_assert(offsetof(StatusBuff, field19Data) == 112, "layout");
static_assert(offsetof(StatusBuff, reserved144) == 144, "layout");
static_assert(offsetof(StatusBuff, field06Data) == 145, "layout");
static_assert(offsetof(StatusBuff, paperRemainPresent) == 155, "layout");
static_assert(offsetof(StatusBuff, paperRemainUnit) == 156, "layout");
static_assert(offsetof(StatusBuff, paperRemainAmount) == 157, "layout");
static_assert(offsetof(StatusBuff, constant8) == 159, "layout");
static_assert(offsetof(StatusBuff, logoCheckResult) == 160, "layout");
static_assert(offsetof(StatusBuff, rcCode) == 164, "layout");
static_assert(offsetof(StatusBuff, chipDataLength) == 168, "layout");
static_assert(offsetof(StatusBuff, chipData) == 172, "layout");
static_assert(offsetof(StatusBuff, inkExtra) == 192, "layout");
static_assert(offsetof(StatusBuff, maintenanceBoxCount) == 202, "layout");
static_assert(offsetof(StatusBuff, maintenanceBox) == 203, "layout");
static_assert(offsetof(StatusBuff, field29Value) == 216, "layout");
static_assert(offsetof(StatusBuff, field2AValue) == 220, "layout");
static_assert(offsetof(StatusBuff, reserved224) == 224, "layout");

class CPrinterStatus;
struct StatusClassInfo;

// Status channels: the category of the channel a reply came from. Only
// category 1 replies are decoded.
constexpr DWORD kChannelStatusLocal = 0x10000005;
constexpr DWORD kChannelPrintServer = 0x02000001;

// Warning codes of ink position i: kWarningInkLow + i (ink low) and
// kWarningInkNearlyEmpty + i (nearly empty).
constexpr int kWarningInkLow = 0x10;
constexpr int kWarningInkNearlyEmpty = 0x30;

// The status decoder and the status model. The decoding and mask
// operations use no member state and are static, so any code can call them
// without an instance; an instance carries the model profile used for the
// trouble-shooting look-ups.
class CStatusInfo {
public:
    CStatusInfo();
    virtual ~CStatusInfo();

    // Stores the model profile path (null empties it); the HTML-help flag
    // becomes 1 when a path is given and HKEY_CLASSES_ROOT\.HTM opens (not
    // looked at when probeHtmlHelp is false). Returns 1.
    int SetIniFileName(const wchar_t* iniFile, bool probeHtmlHelp = true);
    const CWideString& GetIniFileName() const { return m_iniFileName; }
    int IsHtmlHelpAvailable() const { return m_htmlHelp; }

    // A new status object for a reply (may be null) from a channel, with an
    // optional forced status number (0 none); null when a category-1 reply
    // does not decode or memory runs out. The caller deletes it with
    // DeleteStatusObject.
    CPrinterStatus* CreateStatusObject(DWORD channel, const BYTE* reply, int size, int forcedStatusNo,
                                       int networkFlag, int printServerPath) const;
    static void DeleteStatusObject(CPrinterStatus* status);

    // 1 when the spooler marks the printer as working offline, else 0.
    static int CheckPrinterOffline(const wchar_t* printerName);

    // Whether the printer of the monitor state is connected locally: its
    // printer name (kind 1), or its port name (kind 0) when the printer name
    // is empty, is given to the connection probe. 1 local, 0 not.
    static int IsLocalConnection();
    // The connection probe: 1 when the communication library offers the
    // local status channel (0x10000005) of the named printer or port with
    // both command mode bits and without the network bit, else 0.
    typedef int (*LocalConnectionProbe)(int nameKind, const wchar_t* name);
    static int ProbeLocalConnection(int nameKind, const wchar_t* name);
    // Replaces the probe (tests); null restores ProbeLocalConnection.
    static void SetLocalConnectionProbe(LocalConnectionProbe probe);

    // 0, 1 or 2 for a channel id.
    static int GetChannelCategory(DWORD channel);
    // The StatusNo of the StatusCode table for a decoded record; 0 when no
    // row matches.
    static WORD GetStatusNo(const StatusBuff* record);
    // The row of the StatusInfo table, or -1.
    static int SearchStatusInfo(int category, int statusNo);
    // Fills the trouble-shooting action of info from its StatusInfo row.
    void SetTroubleDialogInfo(StatusClassInfo* info) const;
    // The warning code that the StatusCode table tests (0 without warnings).
    static int PickWarning(int count, const BYTE* codes);

    // Writes the presets into the whole record, then decodes a binary
    // ("@BDC ST2\r\n") or text ("@BDC ST\r\n") reply. 1 decoded, 0 not
    // decodable (the record may then hold a partial decoding).
    static int ConvertStatusInfo(StatusBuff* out, const BYTE* reply, int size);
    static int ConvertBinaryStatus(StatusBuff* out, const BYTE* reply, int size);
    static int ConvertAsciiStatus(StatusBuff* out, const char* reply, int size);

    // Error condition mask: four bits per ink position below the model's
    // ink count, chosen by the remain byte.
    static uint64_t GetErrorConditionMask(const StatusBuff* record);
    // Both masks, also stored in the record (bytes 56-71). Warning mask:
    // bit 4i for ink i low (code 0x10 + i), bit 4i + 1 for ink i nearly
    // empty (code 0x30 + i). Either out pointer may be null.
    static void GetConditionMasks(StatusBuff* record, uint64_t* errorMask, uint64_t* warningMask);

    // Two hexadecimal characters to one byte (first character the high
    // nibble): 1, or 0 when a character is not a hex digit.
    static int ParseHexByte(const char* chars, BYTE* value);

    // Writes the presets of every byte of the record.
    static void SetPresets(StatusBuff* out);

private:
    CWideString m_iniFileName;
    int m_htmlHelp;
};
