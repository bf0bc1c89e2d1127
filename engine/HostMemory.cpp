/*
 * Copies between host memory and local storage under CFaultGuard; the Try calls report failure as
 * false, Read and Write throw instead. A text takes two passes, one to measure and one to copy,
 * and CHostText and CHostAnsiText then hold a terminated copy that no longer depends on the host's
 * pointer.
 */
#include "HostMemory.h"

#include "ExportResult.h"
#include "FaultGuard.h"

#include <cstring>
#include <vector>

namespace {

// The guarded parts hold nothing that needs tidying: a fault jumps out of
// them straight back to the guard.
bool GuardedCopy(void* to, const void* from, size_t bytes)
{
    return CFaultGuard::Run(
               [&]() -> int {
                   memcpy(to, from, bytes);
                   return 1;
               },
               0) == 1;
}

template <class Char>
size_t GuardedLength(const Char* text)
{
    // A fault leaves the lambda by a jump, so length is volatile and is set only when the scan has
    // finished.
    volatile size_t length = 0;
    const int ok = CFaultGuard::Run(
        [&]() -> int {
            size_t n = 0;
            while (text[n])
                ++n;
            length = n;
            return 1;
        },
        0);
    if (ok != 1)
        throw static_cast<int>(PR_ERR_UNEXPECTED);
    return length;
}

} // namespace

bool CHostMemory::TryRead(const void* host, void* local, size_t bytes)
{
    // Zero bytes succeed even with a null pointer, which is not touched.
    return bytes == 0 || (host && GuardedCopy(local, host, bytes));
}

bool CHostMemory::TryWrite(void* host, const void* local, size_t bytes)
{
    return bytes == 0 || (host && GuardedCopy(host, local, bytes));
}

void CHostMemory::Read(const void* host, void* local, size_t bytes)
{
    if (!TryRead(host, local, bytes))
        throw static_cast<int>(PR_ERR_UNEXPECTED);
}

void CHostMemory::Write(void* host, const void* local, size_t bytes)
{
    if (!TryWrite(host, local, bytes))
        throw static_cast<int>(PR_ERR_UNEXPECTED);
}

size_t CHostMemory::TextLength(const wchar_t* host) { return host ? GuardedLength(host) : 0; }

size_t CHostMemory::TextLength(const char* host) { return host ? GuardedLength(host) : 0; }

CHostText::CHostText(const wchar_t* host) : m_null(host == nullptr)
{
    if (!host)
        return;
    const size_t length = CHostMemory::TextLength(host);
    // The extra element stays zero, so the copy is terminated even if the host changes its text
    // between the passes.
    std::vector<wchar_t> copy(length + 1, L'\0');
    CHostMemory::Read(host, copy.data(), length * sizeof(wchar_t));
    m_text = copy.data();
}

CHostAnsiText::CHostAnsiText(const char* host) : m_null(host == nullptr)
{
    if (!host)
        return;
    const size_t length = CHostMemory::TextLength(host);
    std::vector<char> copy(length + 1, '\0');
    CHostMemory::Read(host, copy.data(), length);
    m_text = copy.data();
}
