// CDS_List: a growable array of script values addressed by position, behind the ds_list
// builtins and the engine code that hands lists to scripts. Storage the list never wrote holds
// the real 0 (the allocator zeroes what it grows), a slot vacated by Delete becomes 0 and one
// vacated by Clear undefined; Set past the end makes those slots visible. Entries may carry a
// nesting mark (bit 31 owned map, bit 30 owned list): Clear and destruction destroy the marked
// containers. Clear holds "DsMutex"; every other operation relies on its caller.
#pragma once

#include <cstdint>

#include "ds/DS_Storage.h"

// The most entries a list can hold: its count and the room it grows by (16 beyond) are counted
// in 32 bits.
inline constexpr int32_t kDsListMaxCount = INT32_MAX - 16;

// The heap's "Memory allocation failed" report for the block a list would need to hold entry
// `index` (a 64-bit index: builtins report indexes past 32 bits too).
void DsList_ReportTooLarge(int64_t index);

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // The store rule at the end (a plain value into room the list has: in line).
    void Add(const RValue* value) {
        if (m_count < m_capacity) [[likely]] {
            RValue* slot = &m_values[m_count];
            if (DsPlainKind(value->kind) && DsPlainKind(slot->kind) && slot != value) [[likely]] {
                DsStorePlain(slot, value);
                ++m_count;
                return;
            }
        }
        AddStored(value);
    }
    void Insert(int32_t index, const RValue* value);
    // A negative index raises "DS_LIST index is negative (%d)\n" and changes nothing (null); an
    // index at or past kDsListMaxCount, or growth the heap refuses, is reported as the heap
    // reports a refused block and changes nothing either.
    RValue* Set(int32_t index, const RValue* value, RValue* out);
    void Replace(int32_t index, const RValue* value);
    void Delete(int32_t index);
    RValue* GetItem(int32_t index) { return index >= 0 && index < m_count ? &m_values[index] : nullptr; }
    // With `awkward`: an entry of the unset kind (the one comparison that raises) ends the search
    // there, -1 and *awkward set, before any comparison with it.
    int32_t FindIndex(const RValue* value, bool* awkward = nullptr) const;
    void Clear();
    // Clear's whole effect where it releases nothing: every entry a plain value without a mark,
    // and no proxy. False, with nothing changed, otherwise. It destroys nothing, so it needs no
    // clear pass and no "DsMutex": it touches this list alone, as Add and GetItem do.
    bool ClearPlain();
    void Assign(const CDS_List* source);
    void Sort(bool ascending);
    void Shuffle();
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void MarkValues() const;

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    uint32_t m_visitStamp = 0;
    DS_GCProxy* m_proxy = nullptr;

private:
    // False, with the list as it was, when the heap refuses (it has reported it).
    bool GrowTo(int32_t capacity);
    void AddStored(const RValue* value);
};

// The merge sort behind list sorting: a stable order by the comparison's sign (negative keeps a
// before b), safe for comparisons that are not a consistent order. `scratch` holds n records.
void DsMergeSort(RValue* values, RValue* scratch, int32_t n, int32_t direction);
// The same stable merge with any comparison (negative: the first record goes first). It only
// moves records, so an inconsistent comparison can never make it read outside them.
using DsRecordCompare = int32_t (*)(const RValue* a, const RValue* b, void* context);
void DsMergeSortBy(RValue* values, RValue* scratch, int32_t n, DsRecordCompare compare, void* context);
