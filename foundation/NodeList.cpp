/*
 * Implements a pointer list whose nodes are carved from larger blocks and recycled through a free
 * chain. AddTail takes a node from NewNode, and RemoveTail returns it through FreeNode, which
 * releases the blocks once the count reaches zero. The stored pointers belong to the caller and
 * are not freed here.
 */
#include "NodeList.h"

#include <new>

// A size below 1 becomes 1, because NewNode relies on a successful AllocBlock leaving at least one
// free node.
CNodeList::CNodeList(int nodesPerBlock)
    : m_head(nullptr), m_tail(nullptr), m_count(0), m_free(nullptr), m_blocks(nullptr),
      m_nodesPerBlock(nodesPerBlock > 0 ? nodesPerBlock : 1)
{
}

CNodeList::~CNodeList()
{
    RemoveAll();
}

bool CNodeList::AllocBlock()
{
    // One allocation: the block link followed by the nodes.
    size_t bytes = sizeof(Block) + sizeof(Node) * static_cast<size_t>(m_nodesPerBlock);
    void* memory = ::operator new(bytes, std::nothrow);
    if (!memory)
        return false;
    Block* block = static_cast<Block*>(memory);
    block->next = m_blocks;
    m_blocks = block;
    Node* nodes = reinterpret_cast<Node*>(static_cast<char*>(memory) + sizeof(Block));
    // Runs backwards so that the chain starts at nodes[0] and nodes are handed out in address
    // order.
    for (int i = m_nodesPerBlock - 1; i >= 0; --i) {
        nodes[i].next = m_free;
        nodes[i].prev = nullptr;
        nodes[i].data = nullptr;
        m_free = &nodes[i];
    }
    return true;
}

void CNodeList::FreeBlocks(Block* chain)
{
    while (chain) {
        Block* next = chain->next;
        ::operator delete(chain);
        chain = next;
    }
}

int CNodeList::GetBlockCount() const
{
    int count = 0;
    for (Block* block = m_blocks; block; block = block->next)
        ++count;
    return count;
}

// The node is counted at once but not linked; linking is up to the caller, as in AddTail.
CNodeList::Node* CNodeList::NewNode()
{
    if (!m_free && !AllocBlock())
        return nullptr;
    Node* node = m_free;
    m_free = node->next;
    node->next = node->prev = nullptr;
    node->data = nullptr;
    ++m_count;
    return node;
}

// The caller must unlink the node first. Freeing the last one releases its memory too, so it must
// not be touched afterwards.
void CNodeList::FreeNode(Node* node)
{
    if (!node)
        return;
    node->next = m_free;
    node->prev = nullptr;
    node->data = nullptr;
    m_free = node;
    if (--m_count <= 0)
        RemoveAll();
}

bool CNodeList::AddTail(void* data)
{
    Node* node = NewNode();
    if (!node)
        return false;
    node->data = data;
    node->prev = m_tail;
    if (m_tail)
        m_tail->next = node;
    else
        m_head = node;
    m_tail = node;
    return true;
}

void* CNodeList::RemoveTail()
{
    Node* node = m_tail;
    if (!node)
        return nullptr;
    // Read before FreeNode, which clears the field and may free the node's block.
    void* data = node->data;
    m_tail = node->prev;
    if (m_tail)
        m_tail->next = nullptr;
    else
        m_head = nullptr;
    FreeNode(node);
    return data;
}

void CNodeList::RemoveAll()
{
    m_head = m_tail = nullptr;
    m_count = 0;
    m_free = nullptr;
    FreeBlocks(m_blocks);
    m_blocks = nullptr;
}
