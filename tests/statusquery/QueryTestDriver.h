// A printer driver and printer of this test program's own on the simulated
// printer: the tests write its set-up data file and its data file as each
// case needs (both are read anew on every query), and the description the
// simulated printer answers from. Installed once per run; the printer is
// removed when the program ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace query {

extern const wchar_t kDriver[];
extern const wchar_t kPrinter[];
extern const char kPrinterAnsi[];

typedef std::vector<std::pair<std::wstring, std::wstring>> Values;

// Installs driver and printer unless they are there; false on failure
// (the reason in Error()).
bool Ensure();
const std::wstring& Error();

// The set-up values of the driver's key path, as (value name, field text)
// pairs: {L"ZXAPI_VERSION", L"4"}, {L"ZXAPI32", L"\"zxapi.dll\""}.
bool WriteSetupData(const Values& values);
// The usual ones: install folder = the test program's folder, the
// simulated printer's library, version 3, model JOVSIM100.
Values DefaultSetupData();
// Lines added to the data file's "User Mode Printer Driver Information"
// section, and a section named by the driver (lines after it).
bool WriteDataFile(const std::wstring& mainLines, const std::wstring& driverSectionLines = L"");
// The folder of the installed driver's data file.
const std::wstring& DriverFilesFolder();

// Points the simulated printer at a description: one printer (this
// program's) with the device identifier, channel lines and states given.
void UsePrinter(const std::string& deviceId, const std::string& channels, const std::string& states);
// The same with model JOVSIM100, channel 0x10000005 (status) and a ready state.
void UseReadyPrinter();

// The simulated printer's journal (a file of this program's own).
std::string ReadJournal();
void ClearJournal();
int CountLines(const std::string& journal, const std::string& start);

// A temporary folder of this program.
std::wstring TempFolder();
std::wstring Join(const std::wstring& folder, const std::wstring& name);

} // namespace query
