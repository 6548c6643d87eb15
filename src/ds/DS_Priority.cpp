/*
 * Keeps a queue of values with priorities in two parallel unsorted arrays, the value at position i
 * belonging to the priority at i. Add appends a pair, lookups scan from position 0, and a removal
 * fills the hole with the last pair, so positions can change after a delete. The places from
 * m_count up to the slot counts are spare, but they are still freed, copied and marked with the
 * others.
 */
#include "ds/DS_Priority.h"

#include <cstring>

#include "ds/DS_Compare.h"
#include "ds/DS_Stack.h"
#include "platform/MemoryManager.h"
#include "runtime/GCState.h"

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_count >= m_valueSlots) {
        // Room grows 16 slots at a time: the first pair allocates 16, the 17th makes it 32.
        m_values = MemReallocTyped(m_values, size_t(m_count) + 16);
        m_valueSlots = m_count + 16;
    }
    if (m_count >= m_prioritySlots) {
        m_priorities = MemReallocTyped(m_priorities, size_t(m_count) + 16);
        m_prioritySlots = m_count + 16;
    }
    DsProxy_Need(m_proxy, kDsKindPriority, this, value);
    DsProxy_Need(m_proxy, kDsKindPriority, this, priority);
    DsStore(m_proxy, &m_values[m_count], value);
    DsStore(m_proxy, &m_priorities[m_count], priority);
    ++m_count;
}

int32_t CDS_Priority::Find(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (DsCompareInline(&m_values[i], value) == 0) return i;
    return -1;
}

namespace {

// Extreme's scan: while the best so far and the entries are numbers compared by the rule of two
// reals (Ds_CompareDoubles), the best's number is kept at hand; from the first other entry on, each
// entry is compared with the best by DsCompareInline. Either way every entry is compared with the
// best in position order, as the one loop would.
template <int32_t Direction>
int32_t ExtremeOf(const RValue* priorities, int32_t count) {
    // An empty queue also answers 0, where no pair lives, so callers must test the count first, as
    // DeleteExtreme does.
    int32_t best = 0;
    int32_t i = 1;
    if (count > 1 && Ds_IsRealKind(&priorities[0])) {
        const double eps = g_DsPrecision;
        double bestValue = priorities[0].val;
        for (; i < count && Ds_IsRealKind(&priorities[i]); ++i) {
            const double v = priorities[i].val;
            // Multiplying by Direction turns the same test into a search for the lowest. A tie is
            // not above 0, so the earliest wins: priorities 5, 2, 2 with -1 give position 1.
            if (Ds_CompareDoubles(v, bestValue, eps) * Direction > 0) {
                best = i;
                bestValue = v;
            }
        }
    }
    for (; i < count; ++i)
        if (DsCompareInline(&priorities[i], &priorities[best]) * Direction > 0) best = i;
    return best;
}

}  // namespace

int32_t CDS_Priority::Extreme(int32_t direction) const {
    return direction > 0 ? ExtremeOf<1>(m_priorities, m_count) : ExtremeOf<-1>(m_priorities, m_count);
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t i = Find(value);
    if (i < 0) return;
    DsStoreInto(m_proxy, kDsKindPriority, this, &m_priorities[i], priority);
}

RValue* CDS_Priority::FindPriority(const RValue* value) {
    const int32_t i = Find(value);
    // The pointer leads into the array and holds until the next Add, which may move the array, or
    // a removal, which may refill the slot.
    return i < 0 ? nullptr : &m_priorities[i];
}

void CDS_Priority::RemoveAt(int32_t i) {
    // Both slots are released before the last pair is moved over them byte by byte, which leaves
    // reference counts alone. With four pairs, removing position 1 moves the pair at 3 into 1.
    DsReleaseSlot(&m_values[i]);
    DsReleaseSlot(&m_priorities[i]);
    const int32_t last = m_count - 1;
    if (i != last) {
        std::memcpy(&m_values[i], &m_values[last], sizeof(RValue));
        std::memcpy(&m_priorities[i], &m_priorities[last], sizeof(RValue));
        // The moved records now live at i; the old places must not release them again.
        m_values[last] = RValue{{0}, 0, VALUE_UNDEFINED};
        m_priorities[last] = RValue{{0}, 0, VALUE_UNDEFINED};
    }
    --m_count;
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t i = Find(value);
    if (i >= 0) RemoveAt(i);
}

void CDS_Priority::DeleteExtreme(RValue* out, int32_t direction) {
    RValue_SetReal(out, 0.0);
    if (m_count == 0) return;
    const int32_t b = Extreme(direction);
    // The copy must come first, because RemoveAt releases the value at b.
    DsCopyOut(out, &m_values[b]);
    RemoveAt(b);
}

void CDS_Priority::Clear() {
    DsFreeSlots(m_values, m_valueSlots);
    DsFreeSlots(m_priorities, m_prioritySlots);
    m_count = 0;
    m_valueSlots = 0;
    m_prioritySlots = 0;
    DsProxy_Release(m_proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    m_count = source->m_count;
    const bool sourceProxy = source->m_proxy != nullptr;
    DsCopySlots(m_values, m_valueSlots, source->m_valueSlots, source->m_values, m_proxy, sourceProxy,
                kDsKindPriority, this);
    DsCopySlots(m_priorities, m_prioritySlots, source->m_prioritySlots, source->m_priorities, m_proxy, sourceProxy,
                kDsKindPriority, this);
}

void CDS_Priority::MarkValues() const {
    // The bound is the slot count, so spare slots are read too and must hold valid values.
    for (int32_t i = 0; i < m_valueSlots; ++i) GCMarkValue(&m_values[i]);
    for (int32_t i = 0; i < m_prioritySlots; ++i) GCMarkValue(&m_priorities[i]);
}
