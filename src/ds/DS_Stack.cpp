#include "ds/DS_Stack.h"

#include "platform/MemoryManager.h"
#include "runtime/GCState.h"

void DsCopySlots(RValue*& values, int32_t& capacity, int32_t newCapacity, const RValue* source,
                 DS_GCProxy*& proxy, bool sourceHasProxy, int32_t kind, void* container) {
    for (int32_t i = newCapacity; i < capacity; ++i) RValue_Free(&values[i]);
    if (newCapacity != capacity) {
        if (newCapacity > 0) {
            values = MemReallocTyped(values, size_t(newCapacity));
        } else {
            MemFree(values);
            values = nullptr;
        }
        capacity = newCapacity;
    }
    if (!proxy && sourceHasProxy) proxy = new DS_GCProxy(kind, container);
    for (int32_t i = 0; i < capacity; ++i) DsStore(proxy, &values[i], &source[i]);
}

void DsFreeSlots(RValue*& values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) RValue_Free(&values[i]);
    MemFree(values);
    values = nullptr;
}

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
    if (m_count >= m_capacity) {
        m_values = MemReallocTyped(m_values, size_t(m_count) + 16);
        m_capacity = m_count + 16;
    }
    DsStoreInto(m_proxy, kDsKindStack, this, &m_values[m_count], value);
    ++m_count;
}

void CDS_Stack::Clear() {
    // Popped values still held above the count go too.
    DsFreeSlots(m_values, m_capacity);
    m_count = 0;
    m_capacity = 0;
    DsProxy_Release(m_proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    m_count = source->m_count;
    DsCopySlots(m_values, m_capacity, source->m_capacity, source->m_values, m_proxy, source->m_proxy != nullptr,
                kDsKindStack, this);
}

void CDS_Stack::MarkValues() const {
    // Popped values above the count still hold their references until the slot is reused, so
    // they are marked too: an array freed under them would be released again by the next push.
    for (int32_t i = 0; i < m_capacity; ++i) GCMarkValue(&m_values[i]);
}
