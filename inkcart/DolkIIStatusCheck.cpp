#include "DolkIIStatusCheck.h"

#include "DolkInfoEntry.h"
#include "InkInfoDlg.h"

#include <cstdio>
#include <cwchar>

namespace {

bool FindCartridgeName(const wchar_t* infoFile, const wchar_t* keyFormat, const InkInfoRecord& record,
                       CWideString& name)
{
    for (int n = 0;; ++n) {
        DolkInfoEntry entry;
        entry.Clear();
        wchar_t key[16];
        _snwprintf(key, 16, keyFormat, n);
        key[15] = 0;
        if (!CInkInfoDlg::GetInfoFileDOLKData(infoFile, key, entry))
            return false;
        if (entry.IC1 == record.IC1 && entry.IC2 == record.IC2) {
            name = entry.name;
            return true;
        }
    }
    return false;
}

} // namespace

DolkIIStatusCheck::DolkIIStatusCheck(const wchar_t* infoFile) : m_infoFile(infoFile)
{
}

CWideString DolkIIStatusCheck::GetCartridgeName(const InkInfoRecord& record) const
{
    CWideString name;
    const wchar_t* file = m_infoFile.IsEmpty() ? nullptr : m_infoFile.GetText();
    if (!FindCartridgeName(file, L"BLACK%02d", record, name))
        FindCartridgeName(file, L"COLOR%02d", record, name);
    return name;
}
