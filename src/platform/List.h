// Two small list templates. List is a growable array of plain items (capacity 32 at creation,
// doubling when full). SLinkedList is a doubly linked list with a count; a node is {next toward
// the last, previous toward the first, item}. Both allocate through the memory manager, own
// only their own storage (never the items) and take no locks. A walk that steps over items that
// stay dead until their nodes are removed can leave links across runs of them (SkipDead). A node
// knows its list, so a user that keeps its nodes removes one without a search (Unlink).
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/MemoryManager.h"

template <typename T>
class List {
    static_assert(std::is_trivially_copyable_v<T>, "items are moved as raw memory");

public:
    List() : m_items(MemAllocTyped<T>(32)), m_capacity(m_items ? 32 : 0) {}
    ~List() { MemFree(m_items); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    // False when memory ran out; the list is unchanged then.
    bool Add(const T& item) {
        if (m_count == m_capacity && !Grow()) return false;
        m_items[m_count++] = item;
        return true;
    }
    void Clear() { m_count = 0; }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    T* Data() { return m_items; }
    const T* Data() const { return m_items; }
    T& operator[](int32_t i) { return m_items[i]; }
    const T& operator[](int32_t i) const { return m_items[i]; }
    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

private:
    bool Grow() {
        if (m_capacity > 0x3FFFFFFF) return false;
        int32_t capacity = m_capacity ? m_capacity * 2 : 32;
        T* items = MemReallocTyped<T>(m_items, size_t(capacity));
        if (!items) return false;
        m_items = items;
        m_capacity = capacity;
        return true;
    }

    T* m_items;
    int32_t m_capacity;
    int32_t m_count = 0;
};

template <typename T>
class SLinkedList;

// A node of an SLinkedList: {next toward the last, previous toward the first, item}.
template <typename T>
struct SListNode {
    SListNode* next;  // toward the last
    SListNode* prev;  // toward the first
    T item;
    // With skipEpoch equal to the list's epoch and not null: this node, `skip` and every node
    // between hold dead items (SkipDead). Nodes come zero-filled: no link.
    SListNode* skip;
    uint64_t skipEpoch;
    SLinkedList<T>* list;  // the list holding the node
    // Free for the user: one that puts an item in several lists can chain the item's nodes here.
    SListNode* peer;
};

template <typename T>
class SLinkedList {
    static_assert(std::is_trivially_copyable_v<T>, "nodes come zero-filled from the memory manager");

public:
    using Node = SListNode<T>;

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    // Appends after the last node; null when memory ran out.
    Node* Add(const T& item) {
        Node* node = MemAllocTyped<Node>(1);
        if (!node) return nullptr;
        node->item = item;
        node->list = this;
        node->prev = m_last;
        node->next = nullptr;
        (m_last ? m_last->next : m_first) = node;
        m_last = node;
        ++m_count;
        return node;
    }
    // Unlinks and frees the first node holding the item; false when none does.
    bool Remove(const T& item) {
        for (Node* n = m_first; n; n = n->next) {
            if (n->item == item) {
                RemoveNode(n);
                return true;
            }
        }
        return false;
    }
    // Unlinks and frees a node of whichever list holds it.
    static void Unlink(Node* node) { node->list->RemoveNode(node); }
    // Unlinks and frees every node of a chain through `peer` (one item's nodes in several lists),
    // leaving the chain empty.
    static void UnlinkChain(Node*& chain) {
        while (Node* node = chain) {
            chain = node->peer;
            Unlink(node);
        }
    }
    // The node must belong to this list.
    void RemoveNode(Node* node) {
        (node->prev ? node->prev->next : m_first) = node->next;
        (node->next ? node->next->prev : m_last) = node->prev;
        MemFree(node);
        --m_count;
        ++m_epoch;  // a link may lead to or across the node
    }
    // The first node from `node` on whose item is not dead (null past the last). `dead` must stay
    // true of an item for as long as its node is in the list. A run of two or more dead nodes
    // passed is linked from its first node to its last, and later calls jump the run at once;
    // removing any node drops every link. Appending keeps them: a link never ends the list.
    template <typename Dead>
    Node* SkipDead(Node* node, Dead dead) {
        Node* runFirst = nullptr;
        Node* runLast = nullptr;
        for (; node && dead(node->item); node = node->next) {
            if (!runFirst) runFirst = node;
            if (node->skip && node->skipEpoch == m_epoch) node = node->skip;
            runLast = node;
        }
        if (runFirst != runLast) {
            runFirst->skip = runLast;
            runFirst->skipEpoch = m_epoch;
        }
        return node;
    }
    void Clear() {
        for (Node* n = m_first; n;) {
            Node* next = n->next;
            MemFree(n);
            n = next;
        }
        m_first = m_last = nullptr;
        m_count = 0;
        ++m_epoch;
    }

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    int32_t Count() const { return m_count; }

    class Iterator {
    public:
        explicit Iterator(Node* n) : m_n(n) {}
        T& operator*() const { return m_n->item; }
        Iterator& operator++() {
            m_n = m_n->next;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_n != o.m_n; }
        bool operator==(const Iterator& o) const { return m_n == o.m_n; }

    private:
        Node* m_n;
    };
    Iterator begin() const { return Iterator(m_first); }
    Iterator end() const { return Iterator(nullptr); }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
    uint64_t m_epoch = 1;  // above the zero-filled nodes' 0: never a link before one is made
};
