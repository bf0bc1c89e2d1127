// A doubly linked list of pointers whose nodes come from a pool of blocks.
// Blocks are allocated when the pool is empty and all freed together when the
// list becomes empty. Not locked: owners lock around it when they share it.
#pragma once

#include <cstddef>

class CNodeList {
public:
    struct Node {
        Node* next;
        Node* prev;
        void* data;
    };

    explicit CNodeList(int nodesPerBlock = 10);
    ~CNodeList();
    CNodeList(const CNodeList&) = delete;
    CNodeList& operator=(const CNodeList&) = delete;

    // False when no node could be allocated.
    bool AddTail(void* data);
    // The last node's pointer; null (and nothing changes) when empty.
    void* RemoveTail();
    void RemoveAll();

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }
    // Number of node blocks held.
    int GetBlockCount() const;

    Node* NewNode();
    void FreeNode(Node* node);

private:
    struct Block {
        Block* next;
    };

    bool AllocBlock();
    static void FreeBlocks(Block* chain);

    Node* m_head;
    Node* m_tail;
    int m_count;
    Node* m_free;
    Block* m_blocks;
    int m_nodesPerBlock;
};
