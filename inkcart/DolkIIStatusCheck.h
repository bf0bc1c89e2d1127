// The per-cartridge chip check. Here: the cartridge naming from the
// check's information file (the model profile).
#pragma once

#include "InkInfoRecord.h"
#include "WideString.h"

class DolkIIStatusCheck {
public:
    explicit DolkIIStatusCheck(const wchar_t* infoFile);

    const CWideString& GetInfoFile() const { return m_infoFile; }

    // The name of the first "DOLK" entry with the record's IC1 and IC2: the
    // keys "BLACK00", "BLACK01", ... first, then "COLOR00", ... Each walk
    // ends at its first missing or empty key. Empty when none matches.
    CWideString GetCartridgeName(const InkInfoRecord& record) const;

private:
    CWideString m_infoFile;
};
