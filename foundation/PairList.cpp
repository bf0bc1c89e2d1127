/*
 * Keeps pairs in a chain whose tail pointer makes appending constant-time, while lookups by index
 * or value walk from the head. Head, tail and count change together: an empty list has both
 * pointers null and a count of 0. Copying is built from RemoveAll and Add, so each list owns its
 * own nodes.
 */
#include "PairList.h"

#include <new>

CPairList::CPairList() : m_count(0), m_head(nullptr), m_tail(nullptr) {}

CPairList::~CPairList()
{
    RemoveAll();
}

// Runs the default constructor first, because the assignment starts with RemoveAll, which needs
// initialized members.
CPairList::CPairList(const CPairList& other) : CPairList()
{
    *this = other;
}

CPairList& CPairList::operator=(const CPairList& other)
{
    // Without this test, self-assignment would free the nodes before copying them.
    if (this == &other)
        return *this;
    RemoveAll();
    for (const Node* n = other.m_head; n; n = n->next)
        Add(n->first, n->second);
    return *this;
}

int CPairList::Add(int32_t first, int32_t second)
{
    Node* node = new (std::nothrow) Node;
    if (!node)
        return m_count;
    node->next = nullptr;
    node->first = first;
    node->second = second;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    return m_count++;
}

void CPairList::RemoveAll()
{
    Node* n = m_head;
    while (n) {
        // Read before the delete, since the node is gone afterwards.
        Node* next = n->next;
        delete n;
        n = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

const CPairList::Node* CPairList::NodeAt(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    const Node* n = m_head;
    while (index-- > 0 && n)
        n = n->next;
    return n;
}

bool CPairList::CopyAt(int index, PairListEntry* out) const
{
    const Node* n = NodeAt(index);
    if (out) {
        out->first = n ? n->first : 0;
        out->second = n ? n->second : 0;
    }
    return n != nullptr;
}

PairListEntry CPairList::GetAt(int index) const
{
    PairListEntry entry;
    CopyAt(index, &entry);
    return entry;
}

void CPairList::RemoveAt(int index, int count)
{
    if (index < 0 || index >= m_count || count <= 0)
        return;
    // Stays null when the removal starts at the head; m_head is then relinked instead of a node.
    Node* before = nullptr;
    Node* n = m_head;
    for (int i = 0; i < index; ++i) {
        before = n;
        n = n->next;
    }
    // Stops at the end of the chain: with 5 pairs, RemoveAt(3, 10) removes two.
    while (n && count-- > 0) {
        Node* next = n->next;
        delete n;
        --m_count;
        n = next;
    }
    if (before)
        before->next = n;
    else
        m_head = n;
    if (!n)
        m_tail = before;
}

int CPairList::FindFirst(int32_t first) const
{
    int index = 0;
    for (const Node* n = m_head; n; n = n->next, ++index)
        if (n->first == first)
            return index;
    return -1;
}
