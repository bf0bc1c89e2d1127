// First-in first-out list of command records; each node holds its own copy.
// Not locked: the command channel locks around it.
#pragma once

#include "ZxCmdRecord.h"

class ZxCmdQueue {
public:
    ZxCmdQueue() = default;
    ~ZxCmdQueue() { RemoveAll(); }
    ZxCmdQueue(const ZxCmdQueue&) = delete;
    ZxCmdQueue& operator=(const ZxCmdQueue&) = delete;

    // Appends a copy: the count before, or -1 when no memory could be had.
    int Append(const ZxCmdRecord& record);
    // A deep copy of the record at index into out; false when there is none.
    bool CopyAt(int index, ZxCmdRecord& out) const;
    // Removes up to n records from index on.
    void Remove(int index, int n);
    void RemoveAll();
    int GetCount() const { return m_count; }

private:
    struct Node {
        ZxCmdRecord record;
        Node* next = nullptr;
    };

    int m_count = 0;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};
