#include "ds/DS_Queue.h"

#include "ds/DS_Stack.h"
#include "platform/MemoryManager.h"
#include "runtime/GCState.h"

CDS_Queue::~CDS_Queue() {
    Clear();
    MemFree(m_values);
    m_values = nullptr;
}

void CDS_Queue::Enqueue(const RValue* value) {
    if (m_tail >= m_slotCount) {
        m_values = MemReallocTyped(m_values, size_t(m_tail) + 16);
        m_slotCount = m_tail + 16;
    }
    DsStoreInto(m_proxy, kDsKindQueue, this, &m_values[m_tail], value);
    ++m_tail;
}

RValue* CDS_Queue::Dequeue() {
    if (m_head == m_tail) return nullptr;
    RValue* answer = &m_values[m_head++];
    if (m_head > 16 && m_head > m_tail / 2) {
        // Copies, not raw moves: the target slots hold earlier values that are released. The
        // live entries number fewer than the new head, so their new places end below the
        // answered slot (head - 1), which the caller still reads.
        const int32_t live = m_tail - m_head;
        for (int32_t i = 0; i < live; ++i) DsStore(m_proxy, &m_values[i], &m_values[m_head + i]);
        m_tail = live;
        m_head = 0;
    }
    return answer;
}

void CDS_Queue::Clear() {
    m_head = 0;
    m_tail = 0;
    for (int32_t i = 0; i < m_slotCount; ++i) DsReleaseSlot(&m_values[i]);
    m_slotCount = 0;
    DsProxy_Release(m_proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    m_tail = source->m_tail;
    m_head = source->m_head;
    DsCopySlots(m_values, m_slotCount, source->m_slotCount, source->m_values, m_proxy, source->m_proxy != nullptr,
                kDsKindQueue, this);
}

void CDS_Queue::MarkValues() const {
    for (int32_t i = 0; i < m_slotCount; ++i) GCMarkValue(&m_values[i]);
}
