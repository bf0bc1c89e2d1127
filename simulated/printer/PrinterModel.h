// In-memory form of a printer description file: the printers the simulated
// communication library knows, their channels and their sequence of states.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jovsim {

using Bytes = std::vector<unsigned char>;

// Entry points in binding order; the index is also the bit of a crash mask.
enum EntryPoint {
    EP_Initialize, EP_Release, EP_GetDeviceID, EP_GetAvailableChannel, EP_OpenChannel,
    EP_CloseChannel, EP_SetOption, EP_GetOption, EP_ReceiveCancel, EP_GetStatus,
    EP_Receive, EP_Send, EP_Count
};
const char* EntryPointName(int ep);
int EntryPointFromName(const std::string& name); // -1 when unknown

// Result codes of the library.
enum : int {
    ZX_OK = 0,
    ZX_BAD_ARGUMENT = -1,
    ZX_NOT_INITIALIZED = -2,
    ZX_UNKNOWN_PRINTER = -3,
    ZX_MORE_DATA = -4,
    ZX_BAD_CHANNEL = -5,
    ZX_NOTHING_TO_RECEIVE = -10,
    ZX_NO_STATUS_YET = -17,
};

struct SimChannel {
    DWORD id = 0;
    WORD mode = 0;
};

struct SimInk {
    BYTE code = 0;
    BYTE colour = 0;
    BYTE level = 0;     // 0..100, or one of 'n', 'r', 'w', 'i', or any raw byte
    int extra = -1;     // fourth entry byte; -1 = none
};

struct SimChip {
    int slot = 0;
    std::vector<std::pair<std::string, std::string>> items; // tag (upper case), value text
};

// Injected results. Each is unset unless the file names it; a state's value
// wins over its printer's, a printer's over the library-wide one.
struct SimFaults {
    std::optional<int> statusResult;   // ZXGetStatus answers this instead of a reply
    std::optional<int> openResult;     // ZXOpenChannel
    std::optional<int> deviceIdResult; // ZXGetDeviceID
    std::optional<int> channelsResult; // ZXGetAvailableChannel
    std::optional<int> channelCount;   // count reported by ZXGetAvailableChannel
    std::optional<int> sendResult;     // ZXSend
    std::optional<int> receiveResult;  // ZXReceive
    std::optional<bool> receiveHang;   // ZXReceive waits until its time-out or a cancel
    std::optional<unsigned> crashMask; // entry points that raise an access violation
    std::optional<int> stopAnswering;  // StopAnsweringMode (StopAnswering.h)
    std::optional<int> stopBlockMs;    // how long a blocked call waits
    std::optional<unsigned> stallMask; // entry points that stall before they answer
    std::optional<int> stallMs;        // how long a stall lasts at most
    std::optional<std::string> stallEvent; // a named event whose setting ends a stall

    void MergeUnder(const SimFaults& lower); // fill what is unset from lower
};

struct SimCommand {
    Bytes command;
    Bytes reply;
    bool noReply = false;
    bool statusReply = false; // the current status reply
};

struct SimState {
    int reads = 1;            // status reads the state is held for; 0 = for ever
    bool textFormat = false;  // "@BDC ST" instead of "@BDC ST2"
    int status = 4;
    int error = -1;           // -1 = no error field
    Bytes warnings;
    std::vector<SimInk> inks;
    Bytes tanks;
    int paperUnit = -1;       // -1 = no paper field
    int paperAmount = 0;
    int jobKind = -1;         // -1 = no job field
    DWORD jobValue = 0;
    std::string jobText;
    std::optional<DWORD> rc, logo, mainteGenuine;
    Bytes extraFields;        // appended to the binary field area as they stand
    std::optional<Bytes> raw; // the whole reply, verbatim
    std::vector<SimChip> chips;
    SimFaults faults;         // not inherited by the next state
};

struct SimPrinter {
    std::vector<std::wstring> names;
    std::vector<std::wstring> ports;
    std::string deviceId;
    bool hasDeviceId = false;
    std::vector<SimChannel> channels;
    bool loop = false;        // after the last state start again at the first
    std::vector<SimState> states;
    std::vector<SimCommand> commands;
    SimFaults faults;
    // A network print server that takes commands on channel 0x4 only inside
    // SNMPv1 GetRequest packets and answers with GetResponse packets.
    bool snmpPrintServer = false;
    std::optional<int> snmpErrorStatus; // every response carries this error status
};

struct SimDescription {
    std::vector<SimPrinter> printers;
    SimFaults faults;
    std::optional<int> initializeResult;
    std::optional<int> releaseResult;
    int pollPeriod = 0;       // seconds a host should wait between reads (informative)
    std::vector<SimCommand> commands;
};

} // namespace jovsim
