/*
 * Checks that a copy made by CGuardPage ends exactly where a no-access page begins, so that
 * reading one byte past it faults. The sizes cover an empty buffer, a full 4096-byte page and a
 * copy that needs more than one page.
 */
#include "GuardPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(GuardPage, BytesEndAtAnInaccessiblePage)
{
    for (size_t size : {size_t(0), size_t(1), size_t(248), size_t(4096), size_t(5000)}) {
        std::vector<BYTE> data(size, 0x5A);
        CGuardPage guarded(data.data(), data.size());
        ASSERT_NE(nullptr, guarded.Data()) << size;
        EXPECT_EQ(guarded.Data() + size, guarded.GuardStart());
        if (size) {
            EXPECT_EQ(0, std::memcmp(guarded.Data(), data.data(), size));
        }
        MEMORY_BASIC_INFORMATION info{};
        ASSERT_NE(0u, VirtualQuery(guarded.GuardStart(), &info, sizeof(info)));
        EXPECT_EQ(static_cast<DWORD>(PAGE_NOACCESS), info.Protect) << size;
        // An empty copy has no last byte to query.
        if (size) {
            ASSERT_NE(0u, VirtualQuery(guarded.GuardStart() - 1, &info, sizeof(info)));
            EXPECT_EQ(static_cast<DWORD>(PAGE_READWRITE), info.Protect) << size;
        }
    }
}

} // namespace
