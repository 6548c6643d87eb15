// CDS_Stack: last in, first out. Entry count - 1 is the top; a popped value stays in its slot
// above the count until a push reuses the slot or the stack is cleared, so the caller of Pop may
// copy the answer before anything else changes the stack. Grows by 16 slots. Main thread only.
#pragma once

#include <cstdint>

#include "ds/DS_Storage.h"

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    RValue* Pop() { return m_count > 0 ? &m_values[--m_count] : nullptr; }
    RValue* Top() { return m_count > 0 ? &m_values[m_count - 1] : nullptr; }
    void Clear();
    void Assign(const CDS_Stack* source);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void MarkValues() const;

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    DS_GCProxy* m_proxy = nullptr;
};

// Copies `count` slots of a sequence container's storage into another's (resized to `capacity`
// slots), each by the store rule; the destination's proxy is made when the source has one.
void DsCopySlots(RValue*& values, int32_t& capacity, int32_t newCapacity, const RValue* source,
                 DS_GCProxy*& proxy, bool sourceHasProxy, int32_t kind, void* container);
// Releases `count` slots and frees the storage.
void DsFreeSlots(RValue*& values, int32_t count);
