// Builds the printer's replies from a state: the binary "@BDC ST2" and text
// "@BDC ST" status replies and the "@BDC PS" ink-information reply.
#pragma once

#include "PrinterModel.h"

namespace jovsim {

class CReplyEncoder {
public:
    static Bytes StatusReply(const SimState& state);
    static Bytes BinaryStatus(const SimState& state);
    static Bytes TextStatus(const SimState& state);
    // The chip information of one cartridge slot; a slot without a chip line
    // gets a reply without the kind tag, which a reader rejects.
    static Bytes InkInformation(const SimState& state, int slot);
};

} // namespace jovsim
