// CDS_Queue: first in, first out over one array: entries head .. tail - 1. A dequeue moves only
// the head; when more than 16 slots and more than half the used slots lie before it, the live
// entries move to the front, so dequeuing is amortised constant time and the storage does not
// creep. Slots outside the entries still hold earlier values and count as storage (marked by the
// collector). Main thread only.
#pragma once

#include <cstdint>

#include "ds/DS_Storage.h"

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // The answer stays valid until the next change of the queue.
    RValue* Dequeue();
    RValue* Head() { return m_head < m_tail ? &m_values[m_head] : nullptr; }
    RValue* Tail() { return m_head < m_tail ? &m_values[m_tail - 1] : nullptr; }
    void Clear();
    void Assign(const CDS_Queue* source);
    int32_t Size() const { return m_tail - m_head; }
    bool Empty() const { return m_head == m_tail; }
    void MarkValues() const;

    int32_t m_tail = 0;
    int32_t m_head = 0;
    int32_t m_slotCount = 0;
    RValue* m_values = nullptr;
    DS_GCProxy* m_proxy = nullptr;
};
