// The model profile's [Language] section: each line names a language
// section with its primary and sublanguage ids in hexadecimal
// ("name=primary,sub"). One section is chosen for the user's language,
// and language values are read from it.
#pragma once

#include <windows.h>

// 0 or the length of the chosen section name (written to out); -1 bad
// arguments, -3 out of memory, -4 output too small (*size := needed size).
// An empty name means no section could be chosen.
int SelectLanguageSection(wchar_t* out, int* size, const wchar_t* profilePath);
// The same for a given language instead of the user's default one.
int SelectLanguageSectionFor(LANGID language, wchar_t* out, int* size, const wchar_t* profilePath);
// 0 and the key's text in the chosen section; -1 when no section is chosen,
// the key is missing or empty, or the text does not fit.
int GetLanguageValue(const wchar_t* key, wchar_t* out, int size, const wchar_t* profilePath);
// GetLanguageValue with every argument checked first (null: -1).
int GetLanguageString(const wchar_t* key, wchar_t* out, int size, const wchar_t* profilePath);
// The key's number in the chosen section (defaultValue when missing); -1
// when no section is chosen.
int GetLanguageInt(const wchar_t* key, int defaultValue, const wchar_t* profilePath);

// While one lives on a thread, the profile reads of that thread examine
// each profile file's write time once, at the first read, instead of at
// every read: for the few reads of one status decoding. Scopes nest.
class CProfileReadScope {
public:
    CProfileReadScope();
    ~CProfileReadScope();
    CProfileReadScope(const CProfileReadScope&) = delete;
    CProfileReadScope& operator=(const CProfileReadScope&) = delete;
};
