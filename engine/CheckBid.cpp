/*
 * Works out a generation number from 1 to 4 for a printer's communication library and answers
 * questions about sharing and monitoring from it. The constructor sets the number through
 * JudgementBiDirectionalModule, and the two queries then branch on it, mostly to look at keys
 * below HKEY_LOCAL_MACHINE. The registry is read anew at each query, so the answers follow
 * changes, while the generation stays until JudgementBiDirectionalModule is called again. Such a
 * call does not change the names stored by the constructor.
 */
#include "CheckBid.h"

#include "DatReader.h"
#include "DriverEnvironment.h"
#include "SAgentCtrl.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

const int kKeyPathMax = 260;

const wchar_t kShare4Key[] = L"Software\\KAVRI\\ZXPrinter4\\SHARE4";
const wchar_t kRouterKey[] = L"Software\\KAVRI\\ZXPrinter\\ZXRequestRouter";
const wchar_t kSAgentKey[] = L"Software\\KAVRI\\ZXPrinter\\SAgent";
const wchar_t kSAgent2Key[] = L"Software\\KAVRI\\ZXPrinter\\SAgent2";
const wchar_t kSAgent4Key[] = L"Software\\KAVRI\\ZXPrinter4\\SAgent4";

bool IsEmptyText(const wchar_t* text)
{
    return text == nullptr || text[0] == L'\0';
}

// The keys of the communication library are its own: read them with the
// plain registry functions, never through the driver's redirection.
bool MachineKeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// A DWORD value of a machine key; 0 when the key or value is missing or not
// a number.
DWORD MachineDword(const wchar_t* path, const wchar_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // Binary data is accepted too: value starts at zero, so a single byte 01 reads as 1. Data
    // longer than four bytes makes the query fail and gives 0.
    if (rc != ERROR_SUCCESS || (type != REG_DWORD && type != REG_BINARY) || size == 0) {
        return 0;
    }
    return value;
}

bool IsDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

// The router's name for a printer slot: "ZXP" and two decimal digits.
bool IsRouterSlotName(const wchar_t* name, DWORD length)
{
    // The search alone would find ZXP anywhere, but with five characters and digits at positions 3
    // and 4 it can only stand at the start. ZXP07 matches, ZXP7 does not.
    return length == 5 && wcsstr(name, L"ZXP") != nullptr && IsDigit(name[3]) && IsDigit(name[4]);
}

} // namespace

CCheckBid::CCheckBid(const wchar_t* driverName, const wchar_t* printerName)
    : m_generation(1), m_driverName(driverName), m_printerName(printerName)
{
    JudgementBiDirectionalModule(driverName, printerName);
}

CCheckBid::~CCheckBid() {}

void CCheckBid::JudgementBiDirectionalModule(const wchar_t* driverName, const wchar_t* printerName)
{
    // Generation 1 is the answer for every early return below: missing names, a key path that is
    // too long, or no library name.
    m_generation = 1;
    if (IsEmptyText(driverName) || IsEmptyText(printerName)) {
        return;
    }
    // A non-zero version decides alone and the library name is not looked at. Versions above 4
    // count as 4, and 1 or a negative number as 1.
    int version = GetZxApiVersion(driverName, printerName);
    if (version != 0) {
        if (version == 2) {
            m_generation = 2;
        } else if (version == 3) {
            m_generation = 3;
        } else if (version >= 4) {
            m_generation = 4;
        } else {
            m_generation = 1;
        }
        return;
    }
    std::wstring keyPath = std::wstring(kDriverKeyBase) + driverName;
    if (keyPath.size() > static_cast<size_t>(kKeyPathMax)) {
        return;
    }
    CDatReader cDatReader;
    CWideString name = cDatReader.GetPrivateRegString(printerName, keyPath.c_str(), L"ZXAPI32");
    if (name.IsEmpty()) {
        return;
    }
    // The library's file name tells its generation (as the file is named,
    // with case).
    if (name.FindText(L"ZXAPI4") >= 0) {
        m_generation = 4;
    } else if (name.FindText(L"ZXAPI3") >= 0) {
        m_generation = 3;
    } else if (name.FindText(L"ZXAPI2") >= 0) {
        m_generation = 2;
    } else {
        m_generation = 1;
    }
}

int CCheckBid::IsSharedPrinter() const
{
    // For generation 4 the key's existence is enough, and generation 3 always answers 0.
    // Generations 1 and 2 scan the router's slots, where one slot marked SHARE suffices; the
    // printer's name is not compared.
    if (m_generation == 4) {
        return MachineKeyExists(kShare4Key) ? 1 : 0;
    }
    if (m_generation == 3) {
        return 0;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRouterKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    int shared = 0;
    for (DWORD index = 0; !shared; ++index) {
        wchar_t name[16] = L"";
        // RegEnumValueW overwrites length with the name's length, so it must be set to the full
        // buffer size again for each value.
        DWORD length = 16;
        LONG rc = RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long for a slot name, or the key's default value, is
        // not the end of the list: look on.
        if (rc == ERROR_MORE_DATA) {
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            break;
        }
        if (length == 0 || !IsRouterSlotName(name, length)) {
            continue;
        }
        BYTE data[64] = {};
        DWORD type = 0;
        // Registry strings may lack a terminator; the zeroed buffer with its last character held
        // back supplies one. That leaves 62 bytes, and a longer value fails the query and is
        // skipped.
        DWORD size = sizeof data - sizeof(wchar_t); // room for a terminator
        if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) {
            continue;
        }
        if (_wcsicmp(reinterpret_cast<const wchar_t*>(data), L"SHARE") == 0) {
            shared = 1;
        }
    }
    RegCloseKey(key);
    return shared;
}

int CCheckBid::IsMonitoringAllowed() const
{
    switch (m_generation) {
    case 2:
        return MachineDword(kSAgent2Key, L"AllowMonitoring") != 0 ? 1 : 0;
    case 3:
        return 0;
    case 4: {
        CSAgentCtrl cSAgentCtrl;
        if (cSAgentCtrl.Initialize(m_driverName, m_printerName)) {
            // Starting from 0 means that monitoring counts as not allowed if CheckSAgent leaves
            // the state untouched. The registry value below is used only when Initialize fails.
            int state = 0;
            cSAgentCtrl.CheckSAgent(&state);
            return (state == 1 || state == 2) ? 1 : 0;
        }
        return MachineDword(kSAgent4Key, L"AllowMonitoring") != 0 ? 1 : 0;
    }
    default:
        // Generation 1 has no value to read: the key's existence alone allows monitoring.
        return MachineKeyExists(kSAgentKey) ? 1 : 0;
    }
}
