// How the genuineness worker turns the hidden cartridge check's answers
// into the genuine flag, with scripted checks in place of the real one.
#include "HiddenGenuineCheck.h"
#include "GenuineFlag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    int result;
    DWORD size;    // written back
    int logoError; // out[0] on success
};

std::vector<Step> g_script;
std::vector<std::pair<bool, DWORD>> g_calls; // record given, size given

int ScriptedCheck(const wchar_t* printer, int out[2], void* record, DWORD* size)
{
    EXPECT_STREQ(L"P", printer);
    g_calls.emplace_back(record != nullptr, *size);
    if (g_calls.size() > g_script.size())
        return -99;
    const Step& step = g_script[g_calls.size() - 1];
    *size = step.size;
    if (step.result == 0) {
        out[0] = step.logoError;
        out[1] = 1;
    }
    return step.result;
}

TEST(GenuineFlag, TwoCallCheckAnswersBecomeTheFlag)
{
    struct Case {
        const char* what;
        std::vector<Step> script;
        char flag;
        size_t calls;
    } cases[] = {
        {"a cartridge failed", {{-62, 72, 0}, {0, 72, 1}}, 1, 2},
        {"all passed", {{-62, 72, 0}, {0, 72, 0}}, 2, 2},
        {"the check failed", {{-62, 72, 0}, {-63, 72, 0}}, 0, 2},
        {"the first call fails otherwise", {{-52, 0, 0}}, 0, 1},
        {"no record size", {{-62, 0, 0}}, 0, 1},
        {"done at once", {{0, 0, 1}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_script = c.script;
        g_calls.clear();
        EXPECT_EQ(c.flag, EvaluateGenuineFlag(L"P", &ScriptedCheck));
        ASSERT_EQ(c.calls, g_calls.size());
        EXPECT_FALSE(g_calls[0].first);
        EXPECT_EQ(0u, g_calls[0].second);
        if (c.calls == 2) {
            EXPECT_TRUE(g_calls[1].first);
            EXPECT_EQ(72u, g_calls[1].second) << "the second call gets a record of the size asked for";
        }
    }
}

TEST(GenuineFlag, AFailedCheckOrNoCheckEvaluatesNothing)
{
    // The real hidden check fails for a printer that does not exist.
    EXPECT_EQ(0, EvaluateGenuineFlag(L"No Such Printer", &RunHiddenGenuineCartridgeCheck));
    EXPECT_EQ(0, EvaluateGenuineFlag(L"P", nullptr));
}

} // namespace
