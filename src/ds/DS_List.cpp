/*
 * Keeps script values as RValue records in one block: slots below m_count are the entries, the
 * rest up to m_capacity are spare. New values go in through DsStoreInto or DsStore together with
 * the list's proxy, while Insert, Delete, the sort and Shuffle move records as raw bytes, so a
 * value changes place without being copied or released. Growth may move the block, which ends any
 * pointer into it. Clear keeps the block for reuse, and the destructor runs it before freeing the
 * block.
 */
#include "ds/DS_List.h"

#include <cstring>

#include "ds/DS_Compare.h"
#include "ds/DS_Handles.h"
#include "platform/MemoryManager.h"
#include "platform/MemoryReport.h"
#include "platform/Random.h"
#include "runtime/GCState.h"
#include "vm/VM_Errors.h"

CDS_List::~CDS_List() {
    Clear();
    MemFree(m_values);
    m_values = nullptr;
    m_capacity = 0;
    DsProxy_Release(m_proxy);
}

void DsList_ReportTooLarge(int64_t index) {
    constexpr uint64_t kEntry = sizeof(RValue);
    // For the smallest index Set refuses, 2147483631, this gives 2147483648, one more than an
    // int32_t holds, hence the 64-bit sum.
    const uint64_t entries = uint64_t(index) + 17;  // the count index + 1 and the growth room
    MemReportOutOfMemory(entries > UINT64_MAX / kEntry ? UINT64_MAX : entries * kEntry);
}

bool CDS_List::GrowTo(int32_t capacity) {
    // The result waits in a local, since a null stored straight into m_values would lose the old
    // block.
    RValue* grown = MemReallocTyped(m_values, size_t(capacity));
    if (!grown) return false;
    m_values = grown;
    m_capacity = capacity;
    return true;
}

void CDS_List::AddStored(const RValue* value) {
    // A full list grows by an eighth of its capacity but by at least 16: from 0 to 16, from 800 to
    // 900. A refused growth drops the value and leaves the count.
    if (m_count >= m_capacity && !GrowTo(m_count + (m_capacity / 8 > 16 ? m_capacity / 8 : 16))) return;
    DsStoreInto(m_proxy, kDsKindList, this, &m_values[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t index, const RValue* value) {
    if (index < 0 || index > m_count) return;
    if (m_count >= m_capacity && !GrowTo(m_count + 16)) return;
    std::memmove(&m_values[index + 1], &m_values[index], size_t(m_count - index) * sizeof(RValue));
    RValue* slot = &m_values[index];
    // After the move this slot still has the bytes of the entry now at index + 1. It is reset by
    // hand so that the store does not take that entry's value for an old one of its own.
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_UNDEFINED;
    DsStoreInto(m_proxy, kDsKindList, this, slot, value);
    ++m_count;
}

RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* out) {
    if (index < 0) {
        RaiseRuntimeError("DS_LIST index is negative (%d)\n", index);
        return nullptr;
    }
    if (index >= kDsListMaxCount) {
        DsList_ReportTooLarge(index);
        return nullptr;
    }
    // Grown before the count moves: a refused growth leaves the list as it was.
    const int32_t count = index >= m_count ? index + 1 : m_count;
    // The limit above keeps the sum in range: the highest index let through, 2147483630, gives a
    // count of 2147483631 and a capacity of 2147483647.
    if (count >= m_capacity && !GrowTo(count + 16)) return nullptr;
    m_count = count;
    // The old value is copied out before the store replaces it. A null answer also follows a
    // successful call made without out.
    if (out) RValue_Copy(out, &m_values[index]);
    DsStoreInto(m_proxy, kDsKindList, this, &m_values[index], value);
    return out;
}

void CDS_List::Replace(int32_t index, const RValue* value) {
    if (index < 0 || index >= m_count) return;
    DsStoreInto(m_proxy, kDsKindList, this, &m_values[index], value);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= m_count) return;
    RValue_Free(&m_values[index]);
    std::memmove(&m_values[index], &m_values[index + 1], size_t(m_count - index - 1) * sizeof(RValue));
    // Deleting index 1 of 5 moves slots 2 to 4 down, and slot 4 still repeats slot 3, so the last
    // slot is overwritten without a release.
    RValue* last = &m_values[m_count - 1];
    last->val = 0.0;
    last->flags = 0;
    last->kind = VALUE_REAL;
    --m_count;
}

int32_t CDS_List::FindIndex(const RValue* value, bool* awkward) const {
    const auto unset = [awkward](const RValue* e) {
        if (!awkward || RValue_Kind(e) != VALUE_UNSET) return false;
        *awkward = true;
        return true;
    };
    if (RValue_Kind(value) == VALUE_STRING && value->pRefString && value->pRefString->m_pText) {
        // A text is found among texts by its record or its characters (the comparison's rule for
        // two texts, taken at once): an entry whose first character differs is passed over.
        const RefString* s = value->pRefString;
        const char first = s->m_pText[0];
        for (int32_t i = 0; i < m_count; ++i) {
            const RValue* e = &m_values[i];
            if (RValue_Kind(e) == VALUE_STRING && e->pRefString && e->pRefString->m_pText) {
                if (e->pRefString == s) return i;
                if (e->pRefString->m_pText[0] != first) continue;
                if (Ds_TextOrder(e->pRefString->m_pText, s->m_pText) == 0) return i;
                continue;
            }
            // An entry that is not a text can still equal one, as a number that reads alike does,
            // so it takes the full comparison.
            if (unset(e)) return -1;
            if (DsCompareInline(e, value) == 0) return i;
        }
        return -1;
    }
    for (int32_t i = 0; i < m_count; ++i) {
        if (unset(&m_values[i])) return -1;
        if (DsCompareInline(&m_values[i], value) == 0) return i;
    }
    return -1;
}

void CDS_List::Clear() {
    DsClearPass pass(&m_visitStamp);
    // Entries are read by index each time: a nested destruction never reaches this list (the
    // pass stamp), but it may run scripts' values' releases, so nothing is cached across it.
    for (int32_t i = 0; i < m_count; ++i) {
        RValue* entry = &m_values[i];
        // The mark has to be in place for Ds_DestroyMarked and is taken off before the release,
        // which then sees the bare kind.
        if (entry->kind & kDsMarks) Ds_DestroyMarked(entry);
        entry->kind &= ~kDsMarks;
        DsReleaseSlot(entry);
    }
    m_count = 0;
    DsProxy_Release(m_proxy);
}

bool CDS_List::ClearPlain() {
    if (m_proxy) return false;
    for (int32_t i = 0; i < m_count; ++i)
        if ((m_values[i].kind & kDsMarks) || !DsPlainKind(m_values[i].kind)) return false;
    for (int32_t i = 0; i < m_count; ++i) {
        RValue* entry = &m_values[i];
        entry->v64 = 0;
        entry->flags = 0;
        entry->kind = VALUE_UNDEFINED;
    }
    m_count = 0;
    return true;
}

void CDS_List::Assign(const CDS_List* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // Slots beyond the source's capacity are released before the storage shrinks.
    for (int32_t i = source->m_capacity; i < m_capacity; ++i) RValue_Free(&m_values[i]);
    m_count = source->m_count;
    if (m_capacity != source->m_capacity) {
        m_values = source->m_capacity ? MemReallocTyped(m_values, size_t(source->m_capacity)) : (MemFree(m_values), nullptr);
        m_capacity = source->m_capacity;
    }
    if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(kDsKindList, this);
    // Runs to the capacity, not the count, so the spare slots match the source's too; a later Set
    // past the end can bring them into view.
    for (int32_t i = 0; i < m_capacity; ++i) DsStore(m_proxy, &m_values[i], &source->m_values[i]);
}

void DsMergeSortBy(RValue* values, RValue* scratch, int32_t n, DsRecordCompare compare, void* context) {
    // Bottom-up: runs of width w merged pairwise between the two buffers; every step reads each
    // record once and writes it once, whatever the comparison answers.
    RValue* from = values;
    RValue* to = scratch;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            const int32_t mid = lo + width < n ? lo + width : n;
            const int32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            int32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // Equal records keep their order: the right run wins only when strictly first.
                if (compare(&from[j], &from[i], context) < 0) std::memcpy(&to[k++], &from[j++], sizeof(RValue));
                else std::memcpy(&to[k++], &from[i++], sizeof(RValue));
            }
            if (i < mid) std::memcpy(&to[k], &from[i], size_t(mid - i) * sizeof(RValue)), k += mid - i;
            if (j < hi) std::memcpy(&to[k], &from[j], size_t(hi - j) * sizeof(RValue));
        }
        RValue* t = from;
        from = to;
        to = t;
    }
    // The buffers swap after each pass: n = 5 takes widths 1, 2 and 4 and ends in scratch, so it
    // is copied back, while n = 4 takes two passes and ends in values.
    if (from != values) std::memcpy(values, from, size_t(n) * sizeof(RValue));
}

void DsMergeSort(RValue* values, RValue* scratch, int32_t n, int32_t direction) {
    DsMergeSortBy(
        values, scratch, n,
        [](const RValue* a, const RValue* b, void* context) {
            // The factor 1 or -1 turns only the sign, so equal entries keep their order in a
            // descending sort too. The direction comes through context because a lambda with
            // captures could not become a function pointer.
            return DsCompareInline(a, b) * *static_cast<const int32_t*>(context);
        },
        &direction);
}

void CDS_List::Sort(bool ascending) {
    if (m_count < 2) return;
    auto* scratch = static_cast<RValue*>(MemAlloc(uint64_t(m_count) * sizeof(RValue), MEM_SITE, false));
    DsMergeSort(m_values, scratch, m_count, ascending ? 1 : -1);
    // Scratch holds byte copies of records the list still owns, so no value is released with it.
    MemFree(scratch);
}

void CDS_List::Shuffle() {
    // Eight index pairs are drawn per entry, 80 for ten entries, counted in 64 bits because eight
    // times a large count exceeds 32. An empty list never asks RandomInt for a range of 0.
    for (int64_t n = int64_t(m_count) * 8; n > 0; --n) {
        const int32_t i = RandomInt(m_count);
        const int32_t j = RandomInt(m_count);
        if (i == j) continue;
        RValue t;
        std::memcpy(&t, &m_values[i], sizeof t);
        std::memcpy(&m_values[i], &m_values[j], sizeof t);
        std::memcpy(&m_values[j], &t, sizeof t);
    }
}

void CDS_List::MarkValues() const {
    for (int32_t i = 0; i < m_count; ++i) GCMarkValue(&m_values[i]);
}
