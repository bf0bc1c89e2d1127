// Simulated printers and flag read-outs shared by the cartridge-check tests.
#pragma once

#include "DolkIIStatusCheck.h"
#include "DolkStatusCheck.h"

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

