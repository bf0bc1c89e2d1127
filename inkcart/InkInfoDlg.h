// The ink-information reply "@BDC PS" and the cartridge information file.
#pragma once

#include "Dolk2InfoEntry.h"
#include "DolkInfoEntry.h"
#include "InkInfoRecord.h"

#include <windows.h>

class CInkInfoDlg {
public:
    // Parses one "@BDC PS" reply into records[index] (records is an array
    // of kInkInfoSlots). 1 when the reply was parsed to its end marker, -1
    // otherwise. Never reads outside the reply's length.
    static int AnalyzeInfomationData(const BYTE* reply, int length, InkInfoRecord* records, int index);

    // One entry of section "DOLK" / "DOLK2" of the information file. 1 when
    // the key has a non-empty value (fields stored), else 0.
    static int GetInfoFileDOLKData(const wchar_t* infoFile, const wchar_t* keyName, DolkInfoEntry& entry);
    static int GetInfoFileDOLK2Data(const wchar_t* infoFile, const wchar_t* keyName, Dolk2InfoEntry& entry);
};
