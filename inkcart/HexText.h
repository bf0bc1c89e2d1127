// Hexadecimal text of printer replies and of the cartridge information file.
#pragma once

#include <windows.h>

// Two characters to one byte: 1 when both are hex digits. When the first is
// not, the byte is left unchanged; when only the second is not, the byte
// holds the first digit's value shifted left by 4. Both give 0.
int ParseHexPair(char first, char second, unsigned char* out);

// String resource inserted for the pair "40".
const UINT kHexTextAtSignString = 30696;
// The decoded text of a value holds at most this many characters.
const int kHexTextMaxDecoded = 259;

// Decodes hex pairs to characters (a pair without a leading hex digit adds
// nothing, 0x40 the text of string 30696, any other value that character).
// 1 when the decoded text was stored; 0 for an odd length or a text that
// does not fit (the output is then empty).
int DecodeHexText(const wchar_t* text, int length, wchar_t* out, int outSize);
