/*
 * One test that passes without calling any of the engine's code.
 */
#include <gtest/gtest.h>
TEST(Placeholder, Runs) { EXPECT_EQ(1, 1); }
