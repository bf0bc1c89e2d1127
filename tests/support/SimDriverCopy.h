// A printer driver of a test's own made from the first simulated driver, for
// the roads that its data opens and the installed driver's data does not:
// the installed data file and set-up data with the driver's name replaced,
// and values of the test's own put before the installed ones (the first
// value of a name is the one read). A model profile of the test's own is a
// copy of the installed one with some values changed. The installed
// driver's files are never changed.
#pragma once

#include "TestPrinterDriver.h"

#include <string>
#include <vector>

class CSimDriverCopy {
public:
    // File names in the driver files folder: <fileStem>.ini and <fileStem>.dat.
    CSimDriverCopy(const wchar_t* driver, const wchar_t* printer, const wchar_t* fileStem);

    // A set-up data value under the driver key (path "DRV") or its "\Menu"
    // key (path "MENU"); Text quotes the text, Number writes it bare.
    void SetText(const wchar_t* path, const wchar_t* name, const std::wstring& text);
    void SetNumber(const wchar_t* path, const wchar_t* name, long number);
    void ClearValues() { m_lines.clear(); }

    // Adds driver and printer unless they are there and writes both files;
    // false with the reason in Error().
    bool Install();
    // Writes the set-up data again (after values changed).
    bool WriteSetupData();
    const std::wstring& Error() const { return m_error; }

    const wchar_t* DriverName() const { return m_driver.DriverName(); }
    const wchar_t* PrinterName() const { return m_driver.PrinterName(); }
    std::wstring SetupDataPath() const;
    void RemovePrinter() const { m_driver.RemovePrinter(); }

    // A value of a profile copy; a null value deletes the key.
    struct ProfileValue {
        std::wstring section; // "*": every language section the profile lists
        std::wstring key;
        const wchar_t* value;
    };
    // Copies the installed first model profile to path and changes the values.
    static bool WriteProfileCopy(const std::wstring& path, const std::vector<ProfileValue>& values);

private:
    CTestPrinterDriver m_driver;
    std::wstring m_datName;
    std::vector<std::wstring> m_lines;
    std::wstring m_error;
};
