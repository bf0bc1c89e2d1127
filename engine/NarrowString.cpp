/*
 * Converts wide text once into a single heap block that carries the holder count, the length and
 * the characters. An empty string has no block, so a null pointer is a normal state that every
 * method accepts.
 */
#include "NarrowString.h"

#include <cstdlib>
#include <cstring>

CNarrowString::CNarrowString() : m_block(nullptr) {}

CNarrowString::CNarrowString(const wchar_t* text) : m_block(nullptr)
{
    if (text == nullptr || text[0] == L'\0') {
        return;
    }
    // With -1 as input length the returned size includes the terminator, so a size of 1 means no
    // characters.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        return;
    }
    Block* block = static_cast<Block*>(std::malloc(sizeof(Block) + bytes));
    if (block == nullptr) {
        return;
    }
    int written = WideCharToMultiByte(CP_ACP, 0, text, -1, block->text, bytes, nullptr, nullptr);
    if (written <= 0) {
        std::free(block);
        return;
    }
    block->text[written - 1] = '\0';
    block->length = static_cast<int>(std::strlen(block->text));
    block->refs = 1;
    m_block = block;
}

CNarrowString::CNarrowString(const CNarrowString& other) : m_block(other.m_block)
{
    if (m_block != nullptr) {
        InterlockedIncrement(&m_block->refs);
    }
}

CNarrowString& CNarrowString::operator=(const CNarrowString& other)
{
    // Two holders of one block, or self-assignment, need no work; releasing first could free the
    // very block about to be taken.
    if (m_block != other.m_block) {
        Release();
        m_block = other.m_block;
        if (m_block != nullptr) {
            InterlockedIncrement(&m_block->refs);
        }
    }
    return *this;
}

CNarrowString::~CNarrowString()
{
    Release();
}

void CNarrowString::Release()
{
    if (m_block != nullptr && InterlockedDecrement(&m_block->refs) == 0) {
        std::free(m_block);
    }
    m_block = nullptr;
}

const char* CNarrowString::GetText() const
{
    return m_block != nullptr ? m_block->text : "";
}

int CNarrowString::GetLength() const
{
    return m_block != nullptr ? m_block->length : 0;
}
