/*
 * Derives a second driver from the files of the first simulated one by editing their text in
 * memory. Values gathered with SetText and SetNumber wait in m_lines until WriteSetupData puts
 * them into the set-up data; Install writes the data file first and then calls it. After a later
 * change of values, WriteSetupData must run again, and it starts from the installed file each
 * time, so edits do not pile up.
 */
#include "SimDriverCopy.h"

#include "SimFixture.h"
#include "TestFile.h"
#include "TestText.h"

#include <windows.h>

namespace {

using TestText::Narrow;

std::wstring Widen(const std::string& text)
{
    std::wstring out;
    // Each byte becomes one character. Without the unsigned step a byte such as 0xE4 could be
    // sign-extended to 0xFFE4 instead of 0x00E4.
    for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text does not loop forever.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

CSimDriverCopy::CSimDriverCopy(const wchar_t* driver, const wchar_t* printer, const wchar_t* fileStem)
    : m_driver(driver, printer, (std::wstring(fileStem) + L".ini").c_str(), (std::wstring(fileStem) + L".dat").c_str()),
      m_datName(std::wstring(fileStem) + L".dat")
{
}

void CSimDriverCopy::SetText(const wchar_t* path, const wchar_t* name, const std::wstring& text)
{
    // SetText(L"DRV", L"A", L"b") gives the line REGENTER = DRV, "A", "b".
    m_lines.push_back(std::wstring(L"REGENTER = ") + path + L", \"" + name + L"\", \"" + text + L"\"");
}

void CSimDriverCopy::SetNumber(const wchar_t* path, const wchar_t* name, long number)
{
    m_lines.push_back(std::wstring(L"REGENTER = ") + path + L", \"" + name + L"\", " + std::to_wstring(number));
}

std::wstring CSimDriverCopy::SetupDataPath() const
{
    return m_driver.FilesFolder().empty() ? std::wstring() : m_driver.FilesFolder() + L"\\" + m_datName;
}

bool CSimDriverCopy::Install()
{
    std::wstring data = Widen(CTestFile::Read(CSimFixture::DataFilePath(1)));
    if (data.empty()) {
        m_error = L"the first simulated driver's data file cannot be read";
        return false;
    }
    ReplaceAll(data, JovSim::kDatFile, m_datName);
    // The brackets limit the change to the section header; the bare name elsewhere stays.
    ReplaceAll(data, std::wstring(L"[") + JovSim::kDriverName + L"]", std::wstring(L"[") + DriverName() + L"]");
    if (!m_driver.Install(Narrow(data))) {
        m_error = m_driver.Error();
        return false;
    }
    return WriteSetupData();
}

bool CSimDriverCopy::WriteSetupData()
{
    std::wstring text = Widen(CTestFile::Read(CSimFixture::DatFilePath(1)));
    const std::wstring section = L"[Install]\n";
    const size_t at = text.find(section);
    if (at == std::wstring::npos) {
        m_error = L"the first simulated driver's set-up data has no [Install] section";
        return false;
    }
    const std::wstring base = std::wstring(L"\\Driver\\") + JovSim::kDriverName;
    const std::wstring mine = std::wstring(L"\\Driver\\") + DriverName();
    // The name is replaced just where a quote or backslash ends it, so a longer driver name that
    // begins with it is left alone.
    ReplaceAll(text, base + L"\"", mine + L"\"");
    ReplaceAll(text, base + L"\\", mine + L"\\");
    std::wstring own;
    // The lines keep the order of the Set calls, so of two values with one name the earlier comes
    // first.
    for (const std::wstring& line : m_lines) own += line + L"\n";
    text.insert(at + section.size(), own);
    if (!m_driver.WriteDatFile(Narrow(text))) {
        m_error = L"cannot write the set-up data";
        return false;
    }
    return true;
}

bool CSimDriverCopy::WriteProfileCopy(const std::wstring& path, const std::vector<ProfileValue>& values)
{
    if (!CopyFileW(CSimFixture::ProfilePath(1).c_str(), path.c_str(), FALSE)) return false;
    // The language sections: the keys of [Language].
    std::vector<std::wstring> languages;
    wchar_t keys[2048] = L"";
    // A null key name asks for all key names of the section, each ended by a null character; the
    // loop steps from one to the next.
    DWORD n = GetPrivateProfileStringW(L"Language", nullptr, L"", keys, 2048, path.c_str());
    for (const wchar_t* k = keys; k < keys + n && *k; k += wcslen(k) + 1) languages.push_back(k);
    bool written = true;
    for (const ProfileValue& v : values) {
        std::vector<std::wstring> sections = v.section == L"*" ? languages : std::vector<std::wstring>{v.section};
        // The write stands before && written, so after a failure the remaining values are still
        // written and the result stays false.
        for (const std::wstring& s : sections)
            written = WritePrivateProfileStringW(s.c_str(), v.key.c_str(), v.value, path.c_str()) && written;
    }
    return written;
}
