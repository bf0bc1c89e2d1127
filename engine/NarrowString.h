// CNarrowString: a small reference-counted ANSI string (system code page),
// made from a wide text for the libraries that take narrow driver names.
// Copies share one block; the block is freed with its last holder.
#pragma once

#include <windows.h>

class CNarrowString {
public:
    CNarrowString();
    // Converted with CP_ACP; a null text gives an empty string.
    explicit CNarrowString(const wchar_t* text);
    CNarrowString(const CNarrowString& other);
    CNarrowString& operator=(const CNarrowString& other);
    ~CNarrowString();

    // Never null: an empty string when there is no text.
    const char* GetText() const;
    int GetLength() const;

private:
    struct Block {
        LONG refs;
        int length;
        char text[1];
    };
    void Release();

    Block* m_block;
};
