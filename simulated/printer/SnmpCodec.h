// The print-server side of SNMP-wrapped printer commands: reads an SNMPv1
// GetRequest whose object identifier ends in a printer command, and writes
// the GetResponse that carries the printer's reply.
#pragma once

#include "PrinterModel.h"

namespace jovsim {

struct SnmpRequest {
    Bytes requestId;   // content of the request-id INTEGER, as received
    Bytes community;
    Bytes oid;         // content of the OBJECT IDENTIFIER, as received
    Bytes command;     // the printer command: the identifier's tail
};

class CSnmpCodec {
public:
    // True for a well-formed GetRequest (version 0, one varbind) whose
    // identifier is 1.3.6.1.4.1.<enterprise>.1.2.2.44.1.1.2.1 followed by
    // at least one command byte.
    static bool ParseGetRequest(const Bytes& packet, SnmpRequest& out);
    // A GetResponse for the request. With a reply the value is an OCTET
    // STRING of one leading zero byte and the reply; without one, NULL.
    static Bytes BuildGetResponse(const SnmpRequest& request, int errorStatus, int errorIndex, const Bytes* reply);
};

} // namespace jovsim
