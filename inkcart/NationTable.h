// The user's country and what it decides about the non-genuine warning:
// the warning variant (dialog kind), the kind of check while printing and
// whether the warning offers its help file.
#pragma once

struct NationRow {
    int geoId;       // Windows geographical location id; -1 ends the table
    int dialogKind;  // 1 variant 2, 2 variant 3, 3 variant 4, else variant 1
    int checkKind;   // used by the check while printing
    int helpFlag;    // 1: the warning offers its help file
};

// 170 rows and the terminator row (-1, 0, 0, 0).
extern const NationRow NationTable[];
extern const int NationTableRows; // rows before the terminator

// The row of a GeoID: the first that holds it, or the terminator row.
const NationRow& FindNationRow(int geoId);

// The user's GeoID: HKCU "Software\Kavri\JOV3\Debug" value "Debug_Nation"
// when it is set and not empty, else HKCU "Control Panel\International\Geo"
// value "Nation"; -1 when neither is set.
int GetNationGeoID();
