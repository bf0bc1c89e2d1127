// A printer driver and printer of this test program's own, whose set-up
// data file each test writes as it needs (the set-up data reader reads the
// file anew on every query). Installed once per run, the printer removed
// when the program ends.
#pragma once

#include <string>
#include <vector>

class CAgentTestDriver {
public:
    static const wchar_t* DriverName();
    static const wchar_t* PrinterName();
    // Installs driver and printer unless they are there; false on failure
    // (the reason is in Error()).
    static bool Ensure();
    static const std::wstring& Error();
    // Replaces the set-up data file: REGENTER lines for the driver's key
    // path, given as (value name, field text) pairs, for example
    // {L"ZXAPI_VERSION", L"4"} or {L"ZXAPI32", L"\"\\ZXAPI4.dll\""}.
    static bool WriteSetupData(const std::vector<std::pair<std::wstring, std::wstring>>& values);
    // Deletes the printer again.
    static void Remove();
};
