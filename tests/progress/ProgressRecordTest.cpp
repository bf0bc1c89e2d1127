// The meter's job list, the wait-reason choice, the agent-text copy and the
// status window's snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PairList.h"
#include "ProgressInfo.h"
#include "ProgressMeter.h"

namespace {

// Keeps just the first number of each entry, so one vector comparison checks both the order and
// the length of a list.
std::vector<int> Firsts(const CPairList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i).first);
    return out;
}

// Entry i holds first = 10 + i and second = -i. ListOf(4) therefore has the firsts 10, 11, 12, 13,
// and any number that survives a change tells where it stood.
CPairList ListOf(int n)
{
    CPairList list;
    for (int i = 0; i < n; ++i)
        list.Add(10 + i, -i);
    return list;
}

} // namespace

TEST(PairListTest, AddKeepsOrderAndReturnsTheIndex)
{
    CPairList list;
    EXPECT_EQ(list.Add(5, -1), 0);
    EXPECT_EQ(list.Add(6, -2), 1);
    EXPECT_EQ(list.Add(5, -3), 2); // duplicates are the caller's business
    EXPECT_EQ(list.GetCount(), 3);
    PairListEntry e;
    ASSERT_TRUE(list.CopyAt(2, &e));
    EXPECT_EQ(e.first, 5);
    EXPECT_EQ(e.second, -3);
    // Valid indexes run from 0 to count - 1, so 3 is refused here. The entry still held 5 from the
    // good copy; the failed call zeroes it instead of leaving the old pair.
    EXPECT_FALSE(list.CopyAt(3, &e));
    EXPECT_EQ(e.first, 0);
    EXPECT_FALSE(list.CopyAt(-1, &e));
    // First number 5 stands at indexes 0 and 2. The search gives the lower one, and -1 when
    // nothing matches.
    EXPECT_EQ(list.FindFirst(5), 0);
    EXPECT_EQ(list.FindFirst(7), -1);
}

// Every case starts from 10, 11, 12, 13. A count past the end is cut to what is left: {2, 9}
// removes 12 and 13. Index 4, index -1 and a count of 0 change nothing.
TEST(PairListTest, RemoveAtFixesHeadTailAndCount)
{
    struct Case {
        int index, count;
        std::vector<int> left;
    } cases[] = {
        {0, 1, {11, 12, 13}},   {3, 1, {10, 11, 12}}, {1, 2, {10, 13}},
        {2, 9, {10, 11}},       {0, 4, {}},           {4, 1, {10, 11, 12, 13}},
        {-1, 1, {10, 11, 12, 13}}, {1, 0, {10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        CPairList list = ListOf(4);
        list.RemoveAt(c.index, c.count);
        EXPECT_EQ(Firsts(list), c.left) << "index " << c.index << " count " << c.count;
        // The tail must be right: a pair added now comes last.
        list.Add(99, 0);
        std::vector<int> expected = c.left;
        expected.push_back(99);
        EXPECT_EQ(Firsts(list), expected) << "index " << c.index << " count " << c.count;
    }
}

TEST(PairListTest, AssignmentCopiesInOrderAndRemoveAllEmpties)
{
    CPairList source = ListOf(3);
    CPairList target = ListOf(5);
    // The target holds five entries and the source three, so the assignment must also drop the
    // surplus 13 and 14.
    target = source;
    EXPECT_EQ(Firsts(target), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(target.GetAt(2).second, -2);
    source.RemoveAt(0, 3);
    EXPECT_EQ(target.GetCount(), 3); // no shared nodes
    target.RemoveAll();
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_EQ(target.Add(1, 1), 0);
    EXPECT_EQ(Firsts(target), (std::vector<int>{1}));
}

// The choice follows a ranking, not the size of the bit: 0x100 beats 0x20, yet 0x1 beats both
// 0x2000 and 0x4000.
TEST(WaitReasonTest, TheMostUrgentReasonIsPicked)
{
    struct Case {
        DWORD reasons, picked;
    } cases[] = {
        {0x20 | 0x100, 0x100},
        {0x2 | 0x8, 0x8},
        {0x1000000, 0x1000000},
        {0x1 | 0x4000 | 0x2000, 0x1},
        {0x2000 | 0x4, 0x4},
        {0x20000 | 0x10, 0x20000},
        {0x400 | 0x200, 0x200},
        {0x3000000, 0x1000000}, // unlisted bits: the lowest
        {0x2000 | 0x1000000, 0x2000},
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProgressMeter::SelectWaitReason(c.reasons), c.picked) << std::hex << c.reasons;

    CProgressMeter meter;
    DWORD reason = 0xABCD;
    // A freshly made meter has no reason to give: it returns 0 and leaves the caller's variable
    // alone, so the result must be checked before the value is used.
    EXPECT_EQ(meter.GetWaitReason(&reason), 0);
    EXPECT_EQ(reason, 0xABCDu);
}

TEST(AgentTextTest, CopiesStayWithinTheBufferAndTheOutput)
{
    // An agent that fills all 130 bytes leaves no terminator.
    wchar_t full[65];
    for (int i = 0; i < 65; ++i)
        full[i] = static_cast<wchar_t>(L'a' + i % 26);
    wchar_t out[64];
    // The input size is in bytes and the output size in characters. The 130 bytes are 65
    // characters, and that length is returned although only 63 and a terminator fit into out.
    EXPECT_EQ(CProgressMeter::CopyAgentText(full, 130, out, 64), 65);
    EXPECT_EQ(wcslen(out), 63u);
    EXPECT_EQ(wmemcmp(out, full, 63), 0);

    const wchar_t shortText[] = L"Photo.jpg";
    EXPECT_EQ(CProgressMeter::CopyAgentText(shortText, 130, out, 64), 9);
    EXPECT_STREQ(out, L"Photo.jpg");
    // The buffer's size ends the text even with room in the output.
    EXPECT_EQ(CProgressMeter::CopyAgentText(shortText, 8, out, 64), 4);
    // Eight bytes hold four 2-byte characters, so the name is cut after "Phot".
    EXPECT_STREQ(out, L"Phot");
    EXPECT_EQ(CProgressMeter::CopyAgentText(nullptr, 130, out, 64), 0);
    EXPECT_STREQ(out, L"");
}

TEST(ProgressInfoTest, SnapshotFlagsAndCopies)
{
    CProgressInfo info;
    ProgressJobInfo out;
    // The filler makes sure that a zero job id afterwards was written by GetProgressData.
    memset(&out, 0x5A, sizeof(out));
    EXPECT_EQ(info.IsEnable(), 1);
    EXPECT_EQ(info.GetProgressData(&out, 1), 0);
    EXPECT_EQ(out.dwJobId, 0u) << "not valid: zeroed";
    info.SetComplete();
    EXPECT_EQ(info.IsComplete(), 0) << "nothing to complete";

    ProgressJobInfo record = {};
    record.dwJobId = 41;
    record.dwProgress[0] = 3;
    record.dwProgress[1] = 9;
    info.SetProgressData(record);
    EXPECT_EQ(info.IsValid(), 1);
    EXPECT_EQ(info.GetProgressData(&out, 0), 0) << "dwParam 0: progress not shown";
    // The second argument of 1 gets the record in spite of its dwParam of 0. Once dwParam is 2, as
    // below, an argument of 0 is enough.
    EXPECT_EQ(info.GetProgressData(&out, 1), 1);
    EXPECT_EQ(out.dwJobId, 41u);

    record.dwParam = 2;
    info.SetProgressData(record);
    // Completing changes the stored snapshot: progress 3 and 9 both become 100. The next
    // SetProgressData takes the completed state back.
    info.SetComplete();
    ASSERT_EQ(info.GetProgressData(&out, 0), 1);
    EXPECT_EQ(info.IsComplete(), 1);
    EXPECT_EQ(out.dwProgress[0], 100u);
    EXPECT_EQ(out.dwProgress[1], 100u);
    EXPECT_EQ(out.bInfo104Read, 1);
    EXPECT_EQ(out.dwInfo104, 0u);
    info.SetProgressData(record);
    EXPECT_EQ(info.IsComplete(), 0);
    info.Clear();
    EXPECT_EQ(info.IsValid(), 0);
}
