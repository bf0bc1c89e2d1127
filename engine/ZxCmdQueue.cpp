/*
 * Keeps command records in a singly linked list with a tail pointer, so appending needs no walk,
 * while reading or removing by index walks from the head. Head, tail and count change together.
 */
#include "ZxCmdQueue.h"

#include <new>

int ZxCmdQueue::Append(const ZxCmdRecord& record)
{
    Node* node = new (std::nothrow) Node;
    if (!node)
        return -1;
    // The copy is finished before the node is linked, so a failure leaves the list unchanged.
    if (!node->record.CopyFrom(record)) {
        delete node;
        return -1;
    }
    const int before = m_count;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    return before;
}

bool ZxCmdQueue::CopyAt(int index, ZxCmdRecord& out) const
{
    if (index < 0 || index >= m_count)
        return false;
    Node* node = m_head;
    for (int i = 0; node && i < index; ++i)
        node = node->next;
    return node && out.CopyFrom(node->record);
}

void ZxCmdQueue::Remove(int index, int n)
{
    if (index < 0 || index >= m_count || n <= 0)
        return;
    Node* before = nullptr;
    Node* node = m_head;
    for (int i = 0; i < index; ++i) {
        before = node;
        node = node->next;
    }
    while (node && n-- > 0) {
        Node* next = node->next;
        delete node;
        --m_count;
        node = next;
    }
    if (before)
        before->next = node;
    else
        m_head = node;
    // Removal reached the end: with three records, Remove(1, 5) deletes two and record 0 becomes
    // the tail.
    if (!node)
        m_tail = before;
}

void ZxCmdQueue::RemoveAll()
{
    while (m_head) {
        Node* next = m_head->next;
        delete m_head;
        m_head = next;
    }
    m_tail = nullptr;
    m_count = 0;
}
