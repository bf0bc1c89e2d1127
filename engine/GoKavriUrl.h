// CGoKavriUrl: asks the maker's URL module for the web address of one
// printer and one purpose. The module is an outside library that the
// driver installs beside its data file and names there (GoKavriModuleI32,
// else GoKavriModuleI, of the section "User Mode Printer Driver
// Information"); it is loaded by full path for the one call and unloaded.
#pragma once

#include "WideString.h"

#include <windows.h>

class CGoKavriUrl {
public:
    // Reads the printer's driver data file and the model name the URL
    // module knows the printer by (ModelNameI of the section above, else
    // DeviceName of the section named by the driver).
    explicit CGoKavriUrl(const wchar_t* printer);
    virtual ~CGoKavriUrl();
    CGoKavriUrl(const CGoKavriUrl&) = delete;
    CGoKavriUrl& operator=(const CGoKavriUrl&) = delete;

    // The module's address for the category and extra text (null: none)
    // into buffer with the two-call size protocol (*size in bytes, set to
    // the bytes needed): 0 copied, 2 the buffer is too small, 1 no address.
    int GetGoKavriUrl(BYTE* buffer, const wchar_t* extra, int category, int* size);

    const CWideString& GetModelName() const { return m_modelName; }
    // The module's full path; empty when the data file names none.
    CWideString GetModulePath() const;

private:
    CWideString m_printerName;
    CWideString m_modelName;
    CWideString m_dataFile;
    HGLOBAL m_url;
};

// The size protocol of the URL export: the text and its terminator go into
// buffer when *size (bytes) holds them; *size becomes the bytes needed.
// 0 copied, 2 too small. A null buffer counts as one of no bytes.
int CopyUrlToCaller(const wchar_t* text, BYTE* buffer, int* size);
