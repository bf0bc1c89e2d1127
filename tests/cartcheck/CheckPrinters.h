// Simulated printers and flag read-outs shared by the cartridge-check tests.
#pragma once

#include "DolkIIStatusCheck.h"
#include "DolkStatusCheck.h"
#include "SimFixture.h"
#include "TestText.h"

#include <windows.h>
#include <cwchar>

#include <array>
#include <sstream>
#include <string>

using Flags = std::array<int32_t, 8>;

// Eight inks (the simulated printer's order), then the state lines given.
// The local channel 0x10000005 carries status and commands unless other
// printer lines are given.
inline std::string Printer(const char* name, const char* stateLines,
                    const char* printerLines = "channel = 0x10000005 0x0007\n")
{
    std::ostringstream t;
    t << "[printer]\nname = " << name << "\n"
      << "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;\n"
      << printerLines << "[state]\nreads = forever\n"
      << "ink = 0x0F 0x0C 60\nink = lightmagenta 70\nink = lightcyan 75\nink = 0x0A 0x08 80\n"
      << "ink = black 85\nink = cyan 90\nink = magenta 95\nink = yellow 100\n"
      << stateLines;
    return t.str();
}

// The first model's printer with black at position 0, where the family's
// rows know the light light black ink: Printer's inks with black and light
// light black in each other's place. Its logo test fails for slot 0.
inline std::string BlackFirstPrinter()
{
    return "[printer]\nname = JOV Sim Printer\n"
           "deviceid = MFG:KAVRI;CMD:ESCPL2,BDC;MDL:JOVSIM100;\n"
           "channel = 0x10000005 0x0007\n[state]\nreads = forever\n"
           "ink = black 85\nink = lightmagenta 70\nink = lightcyan 75\nink = 0x0A 0x08 80\n"
           "ink = 0x0F 0x0C 60\nink = cyan 90\nink = magenta 95\nink = yellow 100\n"
           "logo = 0x00000001\nrc = 0\n";
}

// A cartridge entry pair (DOLK2 "000" and the DOLK entry it names) in the
// first model's profile for one test, removed afterwards; both fields are
// given as text and stored as hexadecimal text.
struct ProfileCartridgeEntry {
    std::wstring profile = CSimFixture::ProfilePath(1);
    std::wstring key;
    ProfileCartridgeEntry(const std::wstring& dolk2, const std::wstring& dolk)
        : key(dolk2.substr(dolk2.rfind(L',') + 1))
    {
        WritePrivateProfileStringW(L"DOLK2", L"000", TestText::HexText(dolk2).c_str(), profile.c_str());
        WritePrivateProfileStringW(L"DOLK", key.c_str(), TestText::HexText(dolk).c_str(), profile.c_str());
    }
    ~ProfileCartridgeEntry()
    {
        WritePrivateProfileStringW(L"DOLK2", nullptr, nullptr, profile.c_str());
        WritePrivateProfileStringW(L"DOLK", key.c_str(), nullptr, profile.c_str());
    }
};

inline Flags StatusFlags(const DolkStatusCheck& check)
{
    Flags f;
    f.fill(-1);
    check.GetLogoErrorFlags(f.data(), 32);
    return f;
}

inline Flags ChipFlags(const DolkIIStatusCheck& check)
{
    Flags f;
    f.fill(-1);
    check.GetLogoErrorFlags(f.data(), 32);
    return f;
}

