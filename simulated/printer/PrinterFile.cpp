/*
 * Turns the text of a printer description file into a SimDescription: library settings first, then
 * printers, each with its list of states. Load reads the bytes and passes them to Parse, which
 * decodes a byte order mark, walks the text line by line and hands the values to small helpers
 * that return false on bad input. The section last opened decides where a key is stored. A bad
 * line adds a message to the caller's error list and the walk goes on, so one pass can report
 * several mistakes.
 */
#include "PrinterFile.h"
#include "StopAnswering.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace jovsim {

namespace {

// The names must be in lower case, because ParseInk compares them with the lower-cased first word
// of the value.
struct NamedInk {
    const char* name;
    BYTE code;
    BYTE colour;
};

// Short names for the usual inks (printer ink code, colour byte).
const NamedInk kNamedInks[] = {
    {"black", 0x01, 0x00},     {"cyan", 0x03, 0x01},         {"magenta", 0x04, 0x02},
    {"yellow", 0x05, 0x03},    {"lightcyan", 0x06, 0x04},    {"lightmagenta", 0x07, 0x05},
    {"matteblack", 0x0B, 0x00},
};

// Text made only of blanks gives an empty string. Parse relies on this to skip blank lines, and it
// also removes the "\r" that a Windows line end leaves after the split at "\n".
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Only ASCII letters change, so the bytes of UTF-8 characters pass through untouched whatever the
// locale.
std::string Lower(std::string s)
{
    for (char& c : s) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s) if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Splits at blanks and commas; a quoted part stays one word (quotes kept).
std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        size_t start = i;
        bool quoted = false;
        while (i < s.size()) {
            char c = s[i];
            if (quoted) {
                // Skips the escaped character too, so that \" does not end the quoted part. A
                // quote may also open inside a word: TAG="a b" stays one word, which ParseChip
                // needs.
                if (c == '\\' && i + 1 < s.size()) { i += 2; continue; }
                if (c == '"') quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ' ' || c == '\t' || c == ',') {
                break;
            }
            ++i;
        }
        // A quote that is not closed takes the rest of the text into this word; the check for the
        // closing quote is left to Unquote.
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal, or hexadecimal with "0x"; negative decimal allowed.
bool ParseNumber(const std::string& w, long long& v)
{
    if (w.empty()) return false;
    const char* p = w.c_str();
    char* end = nullptr;
    // A leading zero alone does not mean octal: "010" is 10, while "0x10" is 16.
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
        v = std::strtoll(p + 2, &end, 16);
    else
        v = std::strtoll(p, &end, 10);
    // The number must use up the whole word, so "12a" fails, and at least one digit must have been
    // read.
    return end && *end == 0 && end != p;
}

// The callers choose lo and hi within the range of int, which keeps the cast exact. out is left
// alone on failure, so a state keeps its inherited value after a bad line.
bool ParseInt(const std::string& w, long long lo, long long hi, int& out)
{
    long long v;
    if (!ParseNumber(w, v) || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// A quoted word without its quotes and with escapes resolved; false when not quoted.
bool Unquote(const std::string& w, std::string& out)
{
    Bytes b;
    if (w.size() < 2 || w.front() != '"' || w.back() != '"') return false;
    // ParseBytes resolves the escapes here, so \x41 becomes "A". out is written only on success,
    // which lets callers fall back to the plain value.
    if (!CPrinterFile::ParseBytes(w, b)) return false;
    out.assign(b.begin(), b.end());
    return true;
}

// A letter is stored as its own character code, so "n" gives 110 (0x6E), the same byte as the
// number 110. Upper-case letters are accepted and stored in lower case.
bool ParseLevel(const std::string& w, BYTE& out)
{
    std::string l = Lower(w);
    if (l == "n" || l == "r" || l == "w" || l == "i") { out = BYTE(l[0]); return true; }
    int v;
    if (!ParseInt(w, 0, 255, v)) return false;
    out = BYTE(v);
    return true;
}

bool ParseResult(const std::string& w, int& out)
{
    // Both words stand for numbers: "none" is result 0, so the caller's optional then holds 0 and
    // is not empty.
    std::string l = Lower(w);
    if (l == "none") { out = 0; return true; }
    if (l == "notyet") { out = ZX_NO_STATUS_YET; return true; }
    return ParseInt(w, INT_MIN, INT_MAX, out);
}

// A key that sets a fault; true when the key is one, with err set on a bad value.
bool ParseFault(const std::string& key, const std::string& value, SimFaults& f, std::string& err)
{
    int v = 0;
    // The keys that take a result share one path: slot points at the field to set and stays null
    // for the other keys.
    std::optional<int>* slot = nullptr;
    if (key == "status-result") slot = &f.statusResult;
    else if (key == "open-result") slot = &f.openResult;
    else if (key == "deviceid-result") slot = &f.deviceIdResult;
    else if (key == "channels-result") slot = &f.channelsResult;
    else if (key == "channel-count") slot = &f.channelCount;
    else if (key == "send-result") slot = &f.sendResult;
    else if (key == "receive-result") slot = &f.receiveResult;
    if (slot) {
        if (!ParseResult(value, v)) err = "bad result value";
        else *slot = v;
        // True also after a bad value: the key was recognised, and Parse must report err instead
        // of going on to call the key unknown.
        return true;
    }
    if (key == "receive") {
        std::string l = Lower(value);
        if (l == "hang") f.receiveHang = true;
        else if (l == "normal") f.receiveHang = false;
        else err = "receive is hang or normal";
        return true;
    }
    if (key == "stop-answering") {
        std::string l = Lower(value);
        if (l == "block") f.stopAnswering = StopBlock;
        else if (l == "fail") f.stopAnswering = StopFail;
        else if (l == "none") f.stopAnswering = StopNone;
        else err = "stop-answering is block, fail or none";
        return true;
    }
    if (key == "stop-answering-ms") {
        if (!ParseInt(value, 1, INT_MAX, v)) err = "bad stop-answering-ms";
        else f.stopBlockMs = v;
        return true;
    }
    if (key == "stall") {
        // One bit per entry point index: indexes 1 and 3 give 2 | 8 = 10. The mask is built aside
        // and stored at the end, so an unknown name leaves the old mask in place, and a later line
        // replaces the mask instead of adding to it. "none" adds no bit, so alone it clears the
        // mask.
        unsigned mask = 0;
        for (const std::string& w : Words(value)) {
            if (Lower(w) == "none") continue;
            int ep = EntryPointFromName(w);
            if (ep < 0) { err = "unknown entry point " + w; return true; }
            mask |= 1u << ep;
        }
        f.stallMask = mask;
        return true;
    }
    if (key == "stall-ms") {
        if (!ParseInt(value, 1, INT_MAX, v)) err = "bad stall-ms";
        else f.stallMs = v;
        return true;
    }
    if (key == "stall-event") {
        if (value.empty()) err = "stall-event needs a name";
        else f.stallEvent = value;
        return true;
    }
    if (key == "crash") {
        // Built in the same way as the stall mask, but kept apart from it, so an entry point can
        // be listed in both.
        unsigned mask = 0;
        for (const std::string& w : Words(value)) {
            if (Lower(w) == "none") continue;
            int ep = EntryPointFromName(w);
            if (ep < 0) { err = "unknown entry point " + w; return true; }
            mask |= 1u << ep;
        }
        f.crashMask = mask;
        return true;
    }
    return false;
}

// Accepts "<name>, <level> [extra]" or "<code> <colour>, <level> [extra]". Words drops the comma,
// so "cyan, 40" becomes two words and gives code 3, colour 1, level 40. The ink may be half filled
// on failure, and the caller then throws it away.
bool ParseInk(const std::string& value, SimInk& ink)
{
    std::vector<std::string> w = Words(value);
    size_t i = 0;
    if (w.empty()) return false;
    bool named = false;
    for (const NamedInk& n : kNamedInks) {
        if (Lower(w[0]) == n.name) { ink.code = n.code; ink.colour = n.colour; named = true; }
    }
    int code, colour;
    if (named) {
        // i is the index of the level word: 1 after a name, 2 after a code and a colour.
        i = 1;
    } else {
        if (w.size() < 3 || !ParseInt(w[0], 0, 255, code) || !ParseInt(w[1], 0, 255, colour)) return false;
        ink.code = BYTE(code);
        ink.colour = BYTE(colour);
        i = 2;
    }
    if (i >= w.size() || !ParseLevel(w[i], ink.level)) return false;
    ++i;
    // -1 marks an ink without the extra byte, as 0 is a valid value for it.
    ink.extra = -1;
    if (i < w.size()) {
        int extra;
        if (!ParseInt(w[i], 0, 255, extra)) return false;
        ink.extra = extra;
        ++i;
    }
    // Words left over after the optional extra byte make the line invalid.
    return i == w.size();
}

bool ParseByteList(const std::string& value, Bytes& out)
{
    out.clear();
    for (const std::string& w : Words(value)) {
        // "none" adds nothing, so alone it gives an empty list, which is how a state drops the
        // bytes it inherited.
        if (Lower(w) == "none") continue;
        int v;
        if (!ParseInt(w, 0, 255, v)) return false;
        out.push_back(BYTE(v));
    }
    return true;
}

bool ParseDword(const std::string& w, DWORD& out)
{
    long long v;
    // Negative values down to INT_MIN are taken as their 32-bit pattern: -1 is stored as
    // 0xFFFFFFFF.
    if (!ParseNumber(w, v) || v < INT_MIN || v > 0xFFFFFFFFLL) return false;
    out = DWORD(v);
    return true;
}

bool ParseCommand(const std::string& value, SimCommand& cmd)
{
    // The first "=>" separates the command from its reply. The bytes before it must not be empty.
    size_t arrow = value.find("=>");
    if (arrow == std::string::npos) return false;
    if (!CPrinterFile::ParseBytes(value.substr(0, arrow), cmd.command) || cmd.command.empty()) return false;
    std::string reply = Trim(value.substr(arrow + 2));
    std::string l = Lower(reply);
    // The bare words are tested before the bytes are parsed. A reply that should be these letters
    // has to be quoted: "none" in quotes is sent through ParseBytes and gives four bytes.
    if (l == "none") { cmd.noReply = true; return true; }
    if (l == "status") { cmd.statusReply = true; return true; }
    return CPrinterFile::ParseBytes(reply, cmd.reply);
}

bool ParseChip(const std::string& value, SimChip& chip)
{
    // The first word is the slot and each later one a TAG=value pair, kept in file order. Tags are
    // stored in upper case. A quoted value loses its quotes and escapes, while any other value is
    // taken as written.
    std::vector<std::string> w = Words(value);
    if (w.empty() || !ParseInt(w[0], 0, 255, chip.slot)) return false;
    for (size_t i = 1; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos || eq == 0) return false;
        std::string tag = Upper(w[i].substr(0, eq));
        std::string val = w[i].substr(eq + 1);
        std::string unq;
        if (Unquote(val, unq)) val = unq;
        chip.items.emplace_back(tag, val);
    }
    return true;
}

std::string Utf16ToUtf8(const std::string& text, bool bigEndian)
{
    std::wstring w;
    // Starts at 2 to step over the byte order mark. An odd last byte is dropped, since a character
    // needs two.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        unsigned char a = (unsigned char)text[i], b = (unsigned char)text[i + 1];
        w.push_back(wchar_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return WideToUtf8(w);
}

} // namespace

std::wstring Utf8ToWide(const std::string& s)
{
    // An empty string has to be answered here, because MultiByteToWideChar fails when it is given
    // a length of 0.
    if (s.empty()) return std::wstring();
    // This call only measures. The length is passed explicitly, so the count includes no
    // terminating null and fits the string exactly.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0) { // not UTF-8: take it as the ANSI code page
        n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
        std::wstring w(size_t(n > 0 ? n : 0), L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), &w[0], n);
        return w;
    }
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &w[0], n);
    return w;
}

std::string WideToUtf8(const std::wstring& s)
{
    if (s.empty()) return std::string();
    // Measures first and converts in a second call, as in Utf8ToWide; a failed measurement gives
    // an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Reads a mix of quoted text and bare hexadecimal bytes: 1B "A\r" 0x0 gives 1B 41 0D 00. Bare
// words are hexadecimal even without 0x, so "10" is 16 here but 10 in ParseInt. Empty text
// succeeds with no bytes. out is cleared at the start, and after a failure it holds the bytes read
// so far.
bool CPrinterFile::ParseBytes(const std::string& text, Bytes& out)
{
    out.clear();
    size_t i = 0;
    const std::string& s = text;
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') { ++i; continue; }
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                char q = s[i++];
                if (q == '"') { closed = true; break; }
                // Characters other than the backslash are copied as raw bytes, so a UTF-8 letter
                // in quotes gives as many bytes as it has in the file.
                if (q != '\\') { out.push_back((unsigned char)q); continue; }
                if (i >= s.size()) return false;
                char e = s[i++];
                switch (e) {
                case 'r': out.push_back('\r'); break;
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'f': out.push_back('\f'); break;
                case '0': out.push_back(0); break;
                case '\\': out.push_back('\\'); break;
                case '"': out.push_back('"'); break;
                case 'x': {
                    // Exactly two digits belong to \x, so \x1B2 is the byte 1B followed by the
                    // character 2.
                    if (i + 1 >= s.size() || HexDigit(s[i]) < 0 || HexDigit(s[i + 1]) < 0)
                        return false;
                    out.push_back((unsigned char)(HexDigit(s[i]) << 4 | HexDigit(s[i + 1])));
                    i += 2;
                    break;
                }
                default: return false;
                }
            }
            if (!closed) return false;
            continue;
        }
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',' && s[i] != '"') ++i;
        std::string w = s.substr(start, i - start);
        // More than two characters are required, so a lone "0x" keeps its x and fails the digit
        // check below.
        if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w = w.substr(2);
        if (w.empty() || w.size() > 2) return false;
        // For a single digit lo is set to 0 only to pass the check; the byte is then hi itself, so
        // "7" gives 07.
        int hi = HexDigit(w[0]), lo = w.size() == 2 ? HexDigit(w[1]) : 0;
        if (hi < 0 || lo < 0) return false;
        out.push_back((unsigned char)(w.size() == 2 ? (hi << 4 | lo) : hi));
    }
    return true;
}

SimDescription CPrinterFile::Parse(const std::string& input, std::vector<std::string>& errors)
{
    std::string text = input;
    // The helpers work on UTF-8 bytes, so UTF-16 text of either byte order is converted first. The
    // UTF-8 mark is cut off because it would otherwise become part of the first key or section
    // name.
    if (text.size() >= 2 && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE)
        text = Utf16ToUtf8(text, false);
    else if (text.size() >= 2 && (unsigned char)text[0] == 0xFE && (unsigned char)text[1] == 0xFF)
        text = Utf16ToUtf8(text, true);
    else if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = text.substr(3);

    SimDescription d;
    // No section leads back to TOP, so library keys and library-wide faults must stand before the
    // first [printer]. STATE goes with a non-null state and PRINTER with a non-null printer; the
    // code below uses both pointers without testing them.
    enum { TOP, PRINTER, STATE } where = TOP;
    SimPrinter* printer = nullptr;
    SimState* state = nullptr;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& what) {
        errors.push_back("line " + std::to_string(lineNo) + ": " + what);
    };

    // pos may equal the size once, which gives an empty last line that is skipped. When no line
    // break is left, pos moves past the size and ends the loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        line = Trim(line);
        // "#" starts a comment only as the first character of a line; after a value it is part of
        // that value.
        if (line.empty() || line[0] == '#') continue;

        if (line.front() == '[') {
            std::string sec = Lower(Trim(line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1)));
            if (line.back() != ']') { fail("section header without ]"); continue; }
            if (sec == "printer") {
                d.printers.emplace_back();
                // The pointer is taken again after each insertion, since a growing list may move
                // its elements. The old state pointer belongs to the previous printer and is
                // dropped.
                printer = &d.printers.back();
                state = nullptr;
                where = PRINTER;
            } else if (sec == "state") {
                if (!printer) { fail("[state] before any [printer]"); continue; }
                SimState next;
                // A new state begins as a copy of the one before it, so the file lists only what
                // changes: a second state with just "ink = cyan, 20" keeps the status, the paper
                // and the other inks. Faults, the read count and the raw answer describe one state
                // alone and start afresh.
                if (!printer->states.empty()) {
                    next = printer->states.back();
                    next.faults = SimFaults();
                    next.reads = 1;
                    next.raw.reset();
                }
                printer->states.push_back(next);
                state = &printer->states.back();
                where = STATE;
            } else {
                fail("unknown section [" + sec + "]");
            }
            continue;
        }

        // Splits at the first "=", so the value may contain more of them, as the "=>" of a command
        // and the pairs of a chip do.
        size_t eq = line.find('=');
        if (eq == std::string::npos) { fail("expected key = value"); continue; }
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        std::string err;

        // Fault keys are accepted in all three places and stored at the level of the current
        // section. They are tried before the section's own keys.
        SimFaults& faults = where == STATE ? state->faults : where == PRINTER ? printer->faults : d.faults;
        if (ParseFault(key, value, faults, err)) {
            if (!err.empty()) fail(key + ": " + err);
            continue;
        }
        if (key == "command") {
            // Commands belong to the library or to a printer, not to a state: a command line
            // inside a [state] section is added to the printer that owns it.
            SimCommand cmd;
            if (!ParseCommand(value, cmd)) { fail("command is <bytes> => <bytes>|none|status"); continue; }
            (where == TOP ? d.commands : printer->commands).push_back(cmd);
            continue;
        }

        if (where == TOP) {
            int v;
            if (key == "poll-period" && ParseInt(value, 1, 3600, v))
                d.pollPeriod = v;
            else if ((key == "initialize-result" || key == "release-result") && ParseInt(value, INT_MIN, INT_MAX, v))
                (key == "initialize-result" ? d.initializeResult : d.releaseResult) = v;
            else
                fail("unknown library key " + key);
            continue;
        }

        if (where == PRINTER) {
            if (key == "name" || key == "port") {
                std::string unq;
                // Escapes are resolved only inside quotes. A name with backslashes can be written
                // plainly as \\host\queue, but in quotes each backslash must be doubled. The key
                // may be repeated, and each line adds another name or port.
                std::wstring w = Utf8ToWide(Unquote(value, unq) ? unq : value);
                if (w.empty()) { fail(key + " is empty"); continue; }
                (key == "name" ? printer->names : printer->ports).push_back(w);
            } else if (key == "deviceid") {
                std::string unq;
                printer->deviceId = Unquote(value, unq) ? unq : value;
                printer->hasDeviceId = true;
            } else if (key == "channel") {
                std::vector<std::string> w = Words(value);
                DWORD id, mode;
                // The mode is limited to 0xFFFF because it is stored as a WORD.
                if (w.size() != 2 || !ParseDword(w[0], id) || !ParseDword(w[1], mode) || mode > 0xFFFF) {
                    fail("channel is <id> <mode>");
                    continue;
                }
                printer->channels.push_back(SimChannel{id, WORD(mode)});
            } else if (key == "print-server") {
                std::string l = Lower(value);
                if (l == "snmp") printer->snmpPrintServer = true;
                else if (l == "none") printer->snmpPrintServer = false;
                else fail("print-server is snmp or none");
            } else if (key == "snmp-error") {
                int v;
                if (ParseInt(value, 0, 255, v)) printer->snmpErrorStatus = v;
                else fail("snmp-error is 0..255");
            } else if (key == "after-last") {
                std::string l = Lower(value);
                if (l == "loop") printer->loop = true;
                else if (l == "stay") printer->loop = false;
                else fail("after-last is stay or loop");
            } else {
                fail("unknown printer key " + key);
            }
            continue;
        }

        // State keys.
        SimState& s = *state;
        // Shared by the number parsers of this block; the state fields that take a plain byte are
        // written directly by ParseInt.
        int v;
        if (key == "reads") {
            // 0 stands for "forever", so "reads = 0" means the same.
            if (Lower(value) == "forever") s.reads = 0;
            else if (!ParseInt(value, 0, INT_MAX, s.reads)) fail("reads is a count or forever");
        } else if (key == "format") {
            std::string l = Lower(value);
            if (l == "text") s.textFormat = true;
            else if (l == "binary") s.textFormat = false;
            else fail("format is binary or text");
        } else if (key == "status") {
            if (!ParseInt(value, 0, 255, s.status)) fail("status is a byte");
        } else if (key == "error") {
            // -1 means no error byte, which keeps it apart from an error with the value 0. The
            // paper unit and the job kind below use -1 in the same way.
            if (Lower(value) == "none") s.error = -1;
            else if (!ParseInt(value, 0, 255, s.error)) fail("error is a byte or none");
        } else if (key == "warnings") {
            if (!ParseByteList(value, s.warnings)) fail("warnings are bytes");
        } else if (key == "inks") {
            // Removes the inks copied from the previous state. It has to stand before the ink
            // lines of its own state, or it would remove those as well.
            if (Lower(value) == "none") s.inks.clear();
            else fail("inks takes only none (give each ink on an ink line)");
        } else if (key == "ink") {
            SimInk ink;
            if (!ParseInk(value, ink)) { fail("ink is <name>|<code> <colour>, <level> [extra]"); continue; }
            // An ink whose code is already listed replaces it, so a later state
            // can change one level without repeating the others.
            bool replaced = false;
            // Code and colour must both match: code 3 with colour 1 replaces an earlier 3/1, while
            // code 3 with colour 2 is added as a further ink.
            for (SimInk& old : s.inks) {
                if (old.code == ink.code && old.colour == ink.colour) { old = ink; replaced = true; break; }
            }
            if (!replaced) s.inks.push_back(ink);
        } else if (key == "tanks") {
            if (!ParseByteList(value, s.tanks)) fail("tanks are bytes");
        } else if (key == "paper") {
            std::vector<std::string> w = Words(value);
            int unit, amount;
            // "none" must be the only word; otherwise both numbers are checked before either field
            // is written, so a bad line keeps the inherited paper.
            if (w.size() == 1 && Lower(w[0]) == "none") s.paperUnit = -1;
            else if (w.size() == 2 && ParseInt(w[0], 0, 255, unit) && ParseInt(w[1], 0, 0xFFFF, amount)) {
                s.paperUnit = unit;
                s.paperAmount = amount;
            } else fail("paper is <unit> <amount> or none");
        } else if (key == "job") {
            std::vector<std::string> w = Words(value);
            int kind;
            DWORD jv;
            std::string jt;
            // The text is optional but must be quoted. Its limit counts bytes after the escapes
            // are resolved, so \x41 is one byte and a two-byte UTF-8 letter counts as two. Leaving
            // the text out clears an inherited one.
            if (w.size() == 1 && Lower(w[0]) == "none") s.jobKind = -1;
            else if ((w.size() == 2 || w.size() == 3) && ParseInt(w[0], 0, 255, kind) && ParseDword(w[1], jv)
                     && (w.size() == 2 || Unquote(w[2], jt)) && jt.size() <= 32) {
                s.jobKind = kind;
                s.jobValue = jv;
                s.jobText = jt;
            } else fail("job is <kind> <value> [\"text\" of at most 32 bytes] or none");
        } else if (key == "rc" || key == "logo" || key == "mainte-genuine") {
            // The three keys share one path through a reference to their field. "none" empties the
            // optional, which differs from storing 0.
            std::optional<DWORD>& slot = key == "rc" ? s.rc : key == "logo" ? s.logo : s.mainteGenuine;
            DWORD dv;
            if (Lower(value) == "none") slot.reset();
            else if (ParseDword(value, dv)) slot = dv;
            else fail(key + " is a number or none");
        } else if (key == "fields") {
            // An empty value is valid and removes the fields inherited from the previous state.
            if (!ParseBytes(value, s.extraFields)) fail("fields are bytes");
        } else if (key == "raw") {
            // Parsed into a local first, so a bad line leaves raw unset or as it was. An empty
            // value sets raw to an answer of no bytes, which is not the same as having no raw
            // line.
            Bytes b;
            if (!ParseBytes(value, b)) fail("raw is bytes");
            else s.raw = b;
        } else if (key == "chip") {
            SimChip chip;
            if (!ParseChip(value, chip)) { fail("chip is <slot> TAG=value ..."); continue; }
            bool replaced = false;
            // A chip line replaces the whole chip of that slot; the tags of the older chip are not
            // merged in, so each one still wanted must be repeated.
            for (SimChip& old : s.chips) {
                if (old.slot == chip.slot) { old = chip; replaced = true; }
            }
            if (!replaced) s.chips.push_back(chip);
        } else {
            (void)v;
            fail("unknown state key " + key);
        }
    }

    // Gives a printer without a [state] section one default state, so each printer in the result
    // has at least one. A printer without name and port is reported, without a line number, but
    // stays in the list.
    for (SimPrinter& p : d.printers) {
        if (p.states.empty()) p.states.emplace_back();
        if (p.names.empty() && p.ports.empty()) errors.push_back("a printer has neither name nor port");
    }
    return d;
}

// Returns false only when the file cannot be opened or read, and out is then reset to a default
// description. Mistakes in the text still give true, so the caller has to look at errors as well.
// Messages are added to the list, which is not cleared here.
bool CPrinterFile::Load(const std::wstring& path, SimDescription& out, std::vector<std::string>& errors)
{
    // The wide sharing lets another program keep the file open for writing, or rename or delete
    // it, during the read.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errors.push_back("cannot open the file (error " + std::to_string(GetLastError()) + ")");
        out = SimDescription();
        return false;
    }
    std::string text;
    LARGE_INTEGER size;
    // Files of 16 MiB or more are refused before memory is reserved. An empty file is accepted and
    // parses to a description without printers.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < 16 * 1024 * 1024;
    if (ok && size.QuadPart > 0) {
        text.resize(size_t(size.QuadPart));
        DWORD got = 0;
        ok = ReadFile(h, &text[0], DWORD(text.size()), &got, nullptr) != 0;
        // Cuts the text to the bytes really read, in case the file became shorter after its size
        // was taken.
        text.resize(got);
    }
    CloseHandle(h);
    if (!ok) {
        errors.push_back("cannot read the file");
        out = SimDescription();
        return false;
    }
    out = Parse(text, errors);
    return true;
}

} // namespace jovsim
