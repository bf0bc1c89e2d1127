// A printer driver and printer of a test program's own in the spooler: the
// system's built-in printer driver under another name, with a data file the
// test gives, and a printer of it on "FILE:". The test writes the driver's
// files (data file, set-up data file) where the spooler keeps them.
#pragma once

#include <string>

class CTestPrinterDriver {
public:
    // The driver's name, its printer's name and the names of its data file
    // and set-up data file.
    CTestPrinterDriver(const wchar_t* driver, const wchar_t* printer, const wchar_t* dataFile,
                       const wchar_t* datFile);

    // Adds driver and printer unless they are there and writes the data
    // file; false on failure, the reason in Error().
    bool Install(const std::string& dataText);
    const std::wstring& Error() const { return m_error; }

    const wchar_t* DriverName() const { return m_driver.c_str(); }
    const wchar_t* PrinterName() const { return m_printer.c_str(); }
    // The folder where the spooler keeps the installed driver's files.
    const std::wstring& FilesFolder() const { return m_filesFolder; }
    // Replace the installed data file or the set-up data file.
    bool WriteDataFile(const std::string& text) const;
    bool WriteDatFile(const std::string& text) const;
    // Deletes the printer (the driver stays).
    void RemovePrinter() const;

private:
    bool Fail(const wchar_t* what);
    std::wstring InstalledDataFile() const;

    std::wstring m_driver, m_printer, m_dataFile, m_datFile;
    std::wstring m_filesFolder;
    std::wstring m_error;
};
