#include "CmdInfo.h"
#include "SystemHelpers.h"

#include <string>

namespace {

const int kLineBuffer = 276;   // characters per formatted line, terminator included
const int kMaxPath = 260;

bool IsBareName(const wchar_t* name)
{
    if (name == nullptr || name[0] == L'\0') {
        return false;
    }
    for (const wchar_t* p = name; *p; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':') {
            return false;
        }
    }
    return !(wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0);
}

bool FileExists(const wchar_t* path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The user's temporary folder ending with "\", or empty.
std::wstring TempFolder()
{
    wchar_t buffer[kMaxPath + 1] = L"";
    DWORD n = GetTempPathW(kMaxPath, buffer);
    if (n == 0 || n >= kMaxPath) {
        return std::wstring();
    }
    std::wstring folder = buffer;
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

// One line into the text; false when it exceeds the line buffer.
bool AppendLine(std::wstring& text, const wchar_t* format, ...)
{
    wchar_t line[kLineBuffer];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(line, kLineBuffer, format, args);
    va_end(args);
    if (n < 0 || n > kLineBuffer - 1) {
        return false;
    }
    text.append(line, static_cast<size_t>(n));
    return true;
}

// A value that holds a quote or a line break would end its quotes early or
// start a line of its own in the file: refused.
bool ValueIsSafe(const CWideString& value)
{
    for (const wchar_t* p = value.GetText(); *p; ++p) {
        if (*p == L'"' || *p == L'\n' || *p == L'\r') {
            return false;
        }
    }
    return true;
}

} // namespace

CCmdInfo::CCmdInfo()
{
    Reset();
}

CCmdInfo::~CCmdInfo()
{
    Destroy();
}

void CCmdInfo::Destroy()
{
    Reset();
    m_szCmdLine.Clear();
}

void CCmdInfo::Reset()
{
    m_szTempDir.Clear();
    m_fRemove = 0;
    m_fOptS = 0;
    m_fPreference = 0;
    m_fOptC = 0;
    m_fOptU = 0;
    m_szPrinterName.Clear();
    m_szDriverName.Clear();
    m_szPortName.Clear();
    m_szModelID.Clear();
    m_szParamFile.Clear();
    m_szTempFileName.Clear();
    m_szOptJ.Clear();
    m_szOptQDM.Clear();
    m_fIconInstall = 0;
    m_IconFrom = 0;
    m_fOptSPL = 0;
    m_nHwnd = 0;
    m_fOptDP = 0;
    m_fOptA = 0;
    m_szOptT.Clear();
    m_szOptL.Clear();
    m_szOptN.Clear();
    m_szOptIC.Clear();
    m_szOptCN.Clear();
    m_fOptASMRT = 0;
    m_szOptTC.Clear();
    m_fPopup = 0;
    m_szOptX.Clear();
    m_szOptPS.Clear();
    m_fOptBSR = 0;
    m_szOptRP.Clear();
    m_fEntryIconDlg = 0;
}

int CCmdInfo::MakeTempFileName()
{
    m_szTempFileName.Clear();
    std::wstring folder = TempFolder();
    if (folder.empty()) {
        folder = L".\\";
    }
    m_szTempDir = folder.c_str();
    wchar_t name[MAX_PATH + 1] = L"";
    if (GetTempFileNameW(folder.c_str(), L"Z_K", 0, name) == 0) {
        return 0;
    }
    const wchar_t* slash = wcsrchr(name, L'\\');
    m_szTempFileName = slash != nullptr ? slash + 1 : name;
    return m_szTempFileName.IsEmpty() ? 0 : 1;
}

bool CCmdInfo::FormatParamText(CWideString& result) const
{
    std::wstring text;
    bool ok = true;
    auto text_switch = [&](const wchar_t* name, const CWideString& value) {
        if (!ok || value.IsEmpty()) {
            return;
        }
        ok = ValueIsSafe(value) && AppendLine(text, L"/%s \"%s\"\n", name, value.GetText());
    };
    auto flag_nonzero = [&](const wchar_t* name, int32_t flag) {
        if (ok && flag != 0) {
            ok = AppendLine(text, L"/%s\n", name);
        }
    };
    auto flag_one = [&](const wchar_t* name, int32_t flag) {
        if (ok && flag == 1) {
            ok = AppendLine(text, L"/%s\n", name);
        }
    };

    text_switch(L"P", m_szPrinterName);
    text_switch(L"D", m_szDriverName);
    text_switch(L"O", m_szPortName);
    text_switch(L"M", m_szModelID);
    text_switch(L"J", m_szOptJ);
    flag_nonzero(L"S", m_fOptS);
    flag_nonzero(L"R", m_fRemove);
    flag_nonzero(L"E", m_fPreference);
    flag_nonzero(L"U", m_fOptU);
    flag_nonzero(L"C", m_fOptC);
    text_switch(L"QDM", m_szOptQDM);
    flag_nonzero(L"I", m_fIconInstall);
    if (ok && m_nHwnd != 0) {
        ok = AppendLine(text, L"/HWND \"%d\"\n", static_cast<int>(m_nHwnd));
    }
    flag_nonzero(L"SPL", m_fOptSPL);
    flag_one(L"DP", m_fOptDP);
    flag_one(L"A", m_fOptA);
    text_switch(L"T", m_szOptT);
    text_switch(L"L", m_szOptL);
    text_switch(L"N", m_szOptN);
    text_switch(L"IC", m_szOptIC);
    text_switch(L"CN", m_szOptCN);
    flag_one(L"ASMRT", m_fOptASMRT);
    text_switch(L"TC", m_szOptTC);
    flag_one(L"PPOP", m_fPopup);
    text_switch(L"X", m_szOptX);
    text_switch(L"PS", m_szOptPS);
    flag_one(L"BSR", m_fOptBSR);
    text_switch(L"RP", m_szOptRP);
    flag_one(L"TD", m_fEntryIconDlg);

    if (!ok) {
        result.Clear();
        return false;
    }
    result = text.c_str();
    return true;
}

int CCmdInfo::WriteParamFile()
{
    if (m_szTempFileName.IsEmpty()) {
        return 0;
    }
    std::wstring path = std::wstring(m_szTempDir.GetText()) + m_szTempFileName.GetText();
    if (path.size() > kMaxPath) {
        return 0;
    }
    CWideString text;
    bool formatted = FormatParamText(text);
    if (!formatted) {
        // Nothing of a refused record may remain, not even the empty file.
        DeleteFileW(path.c_str());
        return 0;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD bytes = static_cast<DWORD>(text.GetLength()) * sizeof(wchar_t);
    DWORD written = 0;
    BOOL ok = bytes == 0 || WriteFile(file, text.GetText(), bytes, &written, nullptr);
    ok = CloseHandle(file) && ok && written == bytes;
    if (!ok) {
        DeleteFileW(path.c_str());
        return 0;
    }
    return 1;
}

int CCmdInfo::DeleteParamFile(const wchar_t* fileName)
{
    if (fileName == nullptr || fileName[0] == L'\0') {
        return 0;
    }
    if (IsFullPath(fileName)) {
        return FileExists(fileName) && DeleteFileW(fileName) ? 1 : 0;
    }
    // A bare name is looked for in the temporary folder only, never in the
    // current folder.
    if (!IsBareName(fileName)) {
        return 0;
    }
    if (m_szTempDir.IsEmpty() || !IsFullPath(m_szTempDir)) {
        std::wstring folder = TempFolder();
        if (folder.empty()) {
            return 0;
        }
        m_szTempDir = folder.c_str();
    }
    std::wstring path = std::wstring(m_szTempDir.GetText()) + fileName;
    if (path.size() > kMaxPath) {
        return 0;
    }
    return FileExists(path.c_str()) && DeleteFileW(path.c_str()) ? 1 : 0;
}

int CCmdInfo::BuildParamFile(const wchar_t* printerName, const wchar_t* portName, const wchar_t* modelId)
{
    if (!MakeTempFileName()) {
        return 0;
    }
    m_szPrinterName = printerName != nullptr ? printerName : L"";
    m_szPortName = portName != nullptr ? portName : L"";
    m_szModelID = modelId != nullptr ? modelId : L"";
    if (!WriteParamFile()) {
        std::wstring path = std::wstring(m_szTempDir.GetText()) + m_szTempFileName.GetText();
        DeleteFileW(path.c_str());
        return 0;
    }
    return 1;
}
