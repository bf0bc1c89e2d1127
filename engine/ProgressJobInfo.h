// ProgressJobInfo: the job record the progress meter fills from the
// progress-meter agent and the status window shows. Fixed layout (596
// bytes) shared by the meter, its snapshot and the views.
#pragma once

#include <windows.h>

#include <cstddef>

#pragma pack(push, 4)
struct ProgressHostInfo {
    BYTE bLength;   // job information 4, byte 0
    BYTE m1;        // byte 1
    BYTE data[32];  // the host's bytes
};

struct ProgressJobInfo {
    DWORD dwJobId;             // Windows job id
    DWORD dwParam;             // option the job was added with; 0 = progress not shown
    WCHAR szDocument[64];      // job information 23
    WORD wPaperId[3];          // 21
    WCHAR PaperSource[64];     // 24
    WCHAR MediaType[64];       // 25
    WCHAR PaperSize[64];       // 26
    DWORD dwJobStatus;         // 101; 0x10 = paused
    DWORD dwSheets[2];         // 102
    DWORD dwProgress[2];       // 103: current, total
    int bInfo104Read;          // 104 read (1) or not
    DWORD dwInfo104;           // its value, 0 when not read
    ProgressHostInfo HostInfo; // 4
    int iHostInfoResult;       // result of reading 4
};
#pragma pack(pop)

static_assert(sizeof(ProgressHostInfo) == 34, "host information is 34 bytes");
static_assert(sizeof(ProgressJobInfo) == 596, "job record is 596 bytes");
static_assert(offsetof(ProgressJobInfo, szDocument) == 8, "layout");
static_assert(offsetof(ProgressJobInfo, wPaperId) == 136, "layout");
static_assert(offsetof(ProgressJobInfo, PaperSource) == 142, "layout");
static_assert(offsetof(ProgressJobInfo, MediaType) == 270, "layout");
static_assert(offsetof(ProgressJobInfo, PaperSize) == 398, "layout");
static_assert(offsetof(ProgressJobInfo, dwJobStatus) == 528, "layout");
static_assert(offsetof(ProgressJobInfo, dwSheets) == 532, "layout");
static_assert(offsetof(ProgressJobInfo, dwProgress) == 540, "layout");
static_assert(offsetof(ProgressJobInfo, bInfo104Read) == 548, "layout");
static_assert(offsetof(ProgressJobInfo, dwInfo104) == 552, "layout");
static_assert(offsetof(ProgressJobInfo, HostInfo) == 556, "layout");
static_assert(offsetof(ProgressJobInfo, iHostInfoResult) == 592, "layout");
