// The constant tables of the status model: which status number a decoded
// record gives (StatusCode table), how each status number is presented
// (StatusInfo table) and the trouble rows the status window shows. The
// second model family (JOV_ALT_FAMILY) carries its own row sets.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>

// Column value "any" of the status, error, warning and paper-unit columns.
constexpr WORD kStatusCodeAny = 0xFFFE;
// Warning column: the record must hold no warnings at all.
constexpr WORD kStatusCodeNoWarning = 0xFFFF;

#pragma pack(push, 1)
struct StatusCodeEntry {
    WORD status;     // byte 0 of the record
    WORD error;      // byte 1
    WORD warning;    // the picked warning code
    WORD paperUnit;  // byte 156 (when byte 155 is set)
    DWORD maskLow;   // compared with the Error condition mask
    DWORD maskHigh;  // only the low four bits count
    WORD statusNo;
    BYTE reserved[6];
};
#pragma pack(pop)
static_assert(sizeof(StatusCodeEntry) == 24, "StatusCodeEntry is 24 bytes");
static_assert(offsetof(StatusCodeEntry, maskLow) == 8, "layout");
static_assert(offsetof(StatusCodeEntry, statusNo) == 16, "layout");

struct StatusInfoEntry {
    int32_t category;
    int32_t realStatusNo;      // -1: the default row of its category
    int32_t simpleStatusNo;
    int32_t notifyClass;       // value name under the printer's "Notify" subkey
    int32_t messageId;
    int32_t subMessageId;
    int32_t troubleId;
    int32_t utilityParam;      // low 16 bits, signed; 0xFFFF = no utility
    int32_t topic;
    int32_t reserved;          // 0 in every row
    int32_t soundId;
    int32_t mainButton;
    int32_t subButton;
};
static_assert(sizeof(StatusInfoEntry) == 52, "StatusInfoEntry is 13 words");
static_assert(offsetof(StatusInfoEntry, subMessageId) == 20, "layout");
static_assert(offsetof(StatusInfoEntry, subButton) == 48, "layout");

struct TroubleInfoEntry {
    int32_t troubleId;
    int32_t pictureId;
    int32_t one;        // 1 in every row
    int32_t textId;
    int32_t blinkIconId;
    int32_t flag;
};
static_assert(sizeof(TroubleInfoEntry) == 24, "TroubleInfoEntry is six words");

// Utility parameter of a row without a utility.
constexpr int32_t kNoUtility = 0xFFFF;

// Button ids that the status rows and the button rewrite use.
constexpr int32_t kButtonNone = 1600;
constexpr int32_t kButtonDefault = 1601;
constexpr int32_t kButtonPrintServer = 1605;
constexpr int32_t kSubButtonOffline = 1614;
constexpr int32_t kSubButtonPaper = 1616;

// Status numbers the code tests by name.
constexpr int STATUSNO_PAPERNEAREND_CM = 85;
constexpr int STATUSNO_PAPERNEAREND_FT = 86;
constexpr int STATUSNO_PAPERNEAREND_PA = 87;

// StatusCode rows in match order.
extern const StatusCodeEntry StatusCodeTable[];
extern const int StatusCodeTableRows;

// StatusInfo rows in search order, ending with the terminator row
// {0, -1, ...} (also the default row of category 0), which is counted.
extern const StatusInfoEntry StatusInfoTable[];
extern const int StatusInfoTableRows; // rows including the terminator

// Trouble rows, ending with the terminator {0, 0, 1, 0, 0, 0} (counted).
extern const TroubleInfoEntry TroubleInfoTable[];
extern const int TroubleInfoTableRows;

// The trouble row with the id, or null (the terminator is never found).
const TroubleInfoEntry* FindTroubleInfo(int troubleId);

// True for the status numbers that the maintenance-tank window handles.
bool IsMaintenanceTankStatus(int realStatusNo);
