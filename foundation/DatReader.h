// CDatReader: answers (key path, value name) queries from the set-up data
// file of a printer's driver. Stateless: every query locates the file
// through the spooler, reads and parses it anew, answers and forgets, so a
// change of the file is seen by the next query.
#pragma once

#include "WideString.h"

#include <cstdint>

class CDatRegistry;

class CDatReader {
public:
    CDatReader() {}
    virtual ~CDatReader() {}

    // The value's text; empty when an argument is empty, the file cannot be
    // found, read or parsed, the key or value is missing, or it is a number.
    CWideString GetPrivateRegString(const CWideString& printerName, const CWideString& keyPath,
                                    const CWideString& valueName) const;
    // The value's number; -1 whenever the string query would be empty, and
    // when the value is a string.
    int32_t GetPrivateRegDword(const CWideString& printerName, const CWideString& keyPath,
                               const CWideString& valueName) const;
    // The same with the file located through the installed driver.
    CWideString GetPrivateRegStringByDriver(const CWideString& driverName, const CWideString& keyPath,
                                            const CWideString& valueName) const;
    int32_t GetPrivateRegDwordByDriver(const CWideString& driverName, const CWideString& keyPath,
                                       const CWideString& valueName) const;

    // The printer's whole set-up data, located and parsed once, for a
    // reader that asks many values at a time; false (and the registry
    // cleared) when it cannot be found, read or parsed.
    bool LoadPrinterData(const CWideString& printerName, CDatRegistry& registry) const;

    // Locating operations: 1 and the output, or 0 and an empty output.
    // The driver file's folder (without a trailing "\").
    int GetDriverDirectory(const CWideString& printerName, CWideString& directory) const;
    // The driver's data file; a bare name is joined to the driver folder.
    int GetDataFilePath(const CWideString& printerName, CWideString& dataFile) const;
    int GetDriverName(const CWideString& printerName, CWideString& driverName) const;
    // Data file and driver folder of the installed driver of that name
    // (ignoring case, as the spooler compares driver names).
    int GetDriverFiles(const CWideString& driverName, CWideString& dataFile, CWideString& directory) const;
    int GetDatFilePath(const CWideString& printerName, CWideString& datPath) const;
    int GetDatFilePathByDriver(const CWideString& driverName, CWideString& datPath) const;

    // The set-up data file named by a driver data file (a profile-format
    // file), resolved against the driver folder; 0 when it names none.
    static int DatPathFromDataFile(const wchar_t* dataFile, const wchar_t* driverName,
                                   const wchar_t* directory, CWideString& datPath);

private:
    enum Source { ByPrinter, ByDriver };
    // The set-up data file and the driver folder of a printer (the folder
    // empty when unknown): 1, or 0 with both empty.
    int LocateByPrinter(const CWideString& printerName, CWideString& datPath, CWideString& directory) const;
    bool Load(Source source, const CWideString& name, CDatRegistry& registry) const;
    bool Query(Source source, const CWideString& name, const CWideString& keyPath, const CWideString& valueName,
               bool wantNumber, CWideString* text, int32_t* number) const;
};
