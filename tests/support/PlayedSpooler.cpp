/*
 * Puts two static callbacks in the place of the printer open and the printer list, and steers them
 * through one file-level pointer to the living object. The constructor sets that pointer before it
 * installs the callbacks, and the destructor takes them out before it clears it. Calls that are
 * not played reach winspool with their arguments unchanged.
 */
#include "PlayedSpooler.h"

#include "PrinterPresence.h"

#include <winspool.h>

#include <cstring>

namespace {

// The callbacks get no context argument, so this pointer leads them to the object; a second object
// would overwrite it.
CPlayedSpooler* g_played = nullptr;

bool SameName(const std::wstring& a, const wchar_t* b)
{
    return b != nullptr && CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

} // namespace

CPlayedSpooler::CPlayedSpooler(const wchar_t* printer, DWORD error, int opensFirst)
    : m_printer(printer != nullptr ? printer : L""), m_error(error), m_opensFirst(opensFirst)
{
    g_played = this;
    SetPrinterOpenProc(&Open);
    SetPrinterEnumProc(&Enumerate);
}

CPlayedSpooler::~CPlayedSpooler()
{
    SetPrinterOpenProc(nullptr);
    SetPrinterEnumProc(nullptr);
    g_played = nullptr;
}

void CPlayedSpooler::Unlist(const wchar_t* name) { m_unlisted.push_back(name); }

void CPlayedSpooler::ListConnection(const wchar_t* name) { m_connections.push_back(name); }

int CPlayedSpooler::Opens() const { return m_opens; }

BOOL WINAPI CPlayedSpooler::Open(LPWSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults)
{
    CPlayedSpooler* self = g_played;
    if (self != nullptr) {
        // Each open counts, whatever its name or result. With opensFirst 2 the opens numbered 0
        // and 1 pass, and the third fails if it names the played printer.
        const int before = self->m_opens++;
        if (!self->m_printer.empty() && SameName(self->m_printer, name) && before >= self->m_opensFirst) {
            SetLastError(self->m_error);
            return FALSE;
        }
    }
    return OpenPrinterW(name, printer, defaults);
}

// The system's level-4 list with the played changes, packed as the spooler
// packs it: the records first, their names after them.
BOOL WINAPI CPlayedSpooler::Enumerate(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD size,
                                      LPDWORD needed, LPDWORD returned)
{
    CPlayedSpooler* self = g_played;
    if (self == nullptr || level != 4) return EnumPrintersW(flags, name, level, buffer, size, needed, returned);
    std::vector<std::pair<std::wstring, DWORD>> list;
    DWORD systemNeeded = 0, systemCount = 0;
    // Sizing call: with printers present it fails and reports the bytes needed. When it succeeds
    // there is nothing to copy.
    if (!EnumPrintersW(flags, name, 4, nullptr, 0, &systemNeeded, &systemCount) && systemNeeded != 0) {
        std::vector<BYTE> system(systemNeeded);
        if (!EnumPrintersW(flags, name, 4, system.data(), systemNeeded, &systemNeeded, &systemCount)) return FALSE;
        const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(system.data());
        for (DWORD i = 0; i < systemCount; ++i) {
            bool unlisted = false;
            for (const std::wstring& u : self->m_unlisted) unlisted = unlisted || SameName(u, info[i].pPrinterName);
            if (!unlisted && info[i].pPrinterName != nullptr)
                list.emplace_back(info[i].pPrinterName, info[i].Attributes);
        }
    }
    // Added after the filter, so a name that is also unlisted still appears here.
    if ((flags & PRINTER_ENUM_CONNECTIONS) != 0)
        for (const std::wstring& c : self->m_connections) list.emplace_back(c, PRINTER_ATTRIBUTE_NETWORK);
    // Example for 64-bit, where a record takes 24 bytes: the names "A" and "PDF" need 2 * 24 + (2
    // + 4) * 2 = 60 bytes.
    DWORD bytes = static_cast<DWORD>(list.size() * sizeof(PRINTER_INFO_4W));
    for (const auto& p : list) bytes += static_cast<DWORD>((p.first.size() + 1) * sizeof(wchar_t));
    *needed = bytes;
    *returned = 0;
    if (list.empty()) return TRUE;
    if (buffer == nullptr || size < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* records = reinterpret_cast<PRINTER_INFO_4W*>(buffer);
    // The names go into the caller's buffer because the records point at them after the local list
    // is gone.
    auto* text = reinterpret_cast<wchar_t*>(buffer + list.size() * sizeof(PRINTER_INFO_4W));
    for (size_t i = 0; i < list.size(); ++i) {
        std::memset(&records[i], 0, sizeof records[i]);
        records[i].pPrinterName = text;
        records[i].Attributes = list[i].second;
        std::memcpy(text, list[i].first.c_str(), (list[i].first.size() + 1) * sizeof(wchar_t));
        text += list[i].first.size() + 1;
    }
    *returned = static_cast<DWORD>(list.size());
    return TRUE;
}
