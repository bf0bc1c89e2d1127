/*
 * Turns pairs of hexadecimal digits into bytes or characters. Both entry points share one digit
 * lookup, which reports a non-digit as -1, but they treat bad input differently. The single-pair
 * parser tells its caller that a digit was bad, while the text decoder carries on with whatever
 * digits lead the pair and fails only on its arguments, an odd length or lack of room.
 */
#include "HexText.h"

#include "WideString.h"

namespace {

int HexDigitValue(int ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// A pair read as a base-16 number from its leading hex digits only; 0 when
// it starts with none.
int PairValue(wchar_t first, wchar_t second)
{
    int high = HexDigitValue(first);
    if (high < 0)
        return 0;
    int low = HexDigitValue(second);
    if (low < 0)
        return high;
    // "41" gives 4 * 16 + 1 = 65, while "4G" has already returned 4 above.
    return high * 16 + low;
}

} // namespace

int ParseHexPair(char first, char second, unsigned char* out)
{
    int high = HexDigitValue(static_cast<unsigned char>(first));
    if (high < 0)
        return 0;
    int low = HexDigitValue(static_cast<unsigned char>(second));
    if (low < 0) {
        *out = static_cast<unsigned char>(high << 4);
        return 0;
    }
    *out = static_cast<unsigned char>((high << 4) | low);
    return 1;
}

int DecodeHexText(const wchar_t* text, int length, wchar_t* out, int outSize)
{
    if (!out || outSize <= 0)
        return 0;
    out[0] = 0;
    if (!text || length < 0 || length % 2 != 0)
        return 0;

    // One element is kept back for the terminating zero, so an outSize of 1 has room for no
    // characters.
    int limit = outSize - 1;
    if (limit > kHexTextMaxDecoded)
        limit = kHexTextMaxDecoded;
    CWideString atSign;
    bool atSignLoaded = false;
    int used = 0;
    for (int i = 0; i < length; i += 2) {
        int value = PairValue(text[i], text[i + 1]);
        // This also skips "00", so no pair can put a zero into the middle of the output: "410042"
        // decodes to "AB".
        if (value == 0)
            continue;
        if (value == 0x40) {
            if (!atSignLoaded) {
                atSign.LoadFromResource(kHexTextAtSignString, GetStringResourceModule());
                atSignLoaded = true;
            }
            int add = atSign.GetLength();
            if (used + add > limit) {
                out[0] = 0;
                return 0;
            }
            for (int k = 0; k < add; ++k)
                out[used++] = atSign.CharAt(k);
            continue;
        }
        if (used + 1 > limit) {
            out[0] = 0;
            return 0;
        }
        out[used++] = static_cast<wchar_t>(value);
    }
    out[used] = 0;
    return 1;
}
