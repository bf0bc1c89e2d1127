// CPairList: a singly linked list of pairs of signed 32-bit values, kept in
// the order they were added. The progress meter keeps its jobs in one
// (Windows job id, option); the tip view keeps its own.
#pragma once

#include <cstdint>

struct PairListEntry {
    int32_t first;
    int32_t second;
};

class CPairList {
public:
    CPairList();
    ~CPairList();
    CPairList(const CPairList& other);
    // Empties this list, then adds every pair of other in order.
    CPairList& operator=(const CPairList& other);

    // Appends a pair; returns its index (the count before). When no node
    // can be allocated nothing is added and the count is returned.
    int Add(int32_t first, int32_t second);
    void RemoveAll();
    // Copies the pair at a 0-based index; false (out zeroed) when the index
    // is not below the count.
    bool CopyAt(int index, PairListEntry* out) const;
    // The pair at index; {0, 0} when the index is not below the count.
    PairListEntry GetAt(int index) const;
    // Removes up to count pairs from index on; nothing when index is not
    // below the count.
    void RemoveAt(int index, int count = 1);
    // Index of the first pair whose first value is first, or -1.
    int FindFirst(int32_t first) const;

    int GetCount() const { return m_count; }

private:
    struct Node {
        Node* next;
        int32_t first;
        int32_t second;
    };
    const Node* NodeAt(int index) const;

    int m_count;
    Node* m_head;
    Node* m_tail;
};
