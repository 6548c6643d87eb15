// A set of objects for the collector's remembered sets and the marking's copy of one: an
// open-addressing table whose slot is the object's address alone (8 bytes, null = empty). The
// hash is recomputed from the address wherever it is needed (a shift, a multiply): a set of
// 10,000 members (32,768 slots) takes 256 KB, a third of a map's slots of key, value and stored
// hash.
// Placement is Robin Hood with backward-shift deletion, and the hash and the growth threshold
// are those of CHashTable's pointer maps: the same inserts leave the same members in the same
// slots. Walks that take members at a cursor and delete them there rely on the deletion: it
// shifts the entries after a slot back into it, never below it.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/Hash.h"
#include "runtime/GCBlock.h"

class KQObjectBase;

class GCObjectSet {
public:
    // An empty set that allocates at its first insert.
    constexpr GCObjectSet() = default;
    explicit GCObjectSet(uint32_t slotCount) { Init(slotCount); }
    ~GCObjectSet() { Destroy(); }
    GCObjectSet(const GCObjectSet&) = delete;
    GCObjectSet& operator=(const GCObjectSet&) = delete;
    GCObjectSet(GCObjectSet&& other) noexcept { TakeFrom(other); }
    GCObjectSet& operator=(GCObjectSet&& other) noexcept {
        if (this != &other) {
            Destroy();
            TakeFrom(other);
        }
        return *this;
    }

    // Frees any slots, then allocates zeroed slots: the count rounded up to a power of two.
    void Init(uint32_t slotCount) {
        Destroy();
        uint32_t size = 1;
        while (size < slotCount && size < 0x80000000u) size <<= 1;
        KQObjectBase** slots = TakeSlots(size);
        if (!slots) return;  // stays empty; the next insert tries again
        m_slots = slots;
        m_size = size;
        m_count = 0;
        m_threshold = CHashTable_ThresholdFor(size);
    }
    // Frees the slots and leaves an empty set.
    void Destroy() {
        if (m_slots != &s_empty) GiveSlots(m_slots, m_size);
        m_slots = &s_empty;
        m_size = 1;
        m_count = 0;
        m_threshold = -1;
    }
    // Empties the set, keeping its slots.
    void Clear() {
        if (m_slots != &s_empty) std::memset(static_cast<void*>(m_slots), 0, sizeof(KQObjectBase*) * m_size);
        m_count = 0;
    }
    // Becomes a copy of the other set, slot for slot (slots of the same count are kept: a fresh
    // block costs its page faults again). False, with this set left empty, when memory ran out.
    bool CopyFrom(const GCObjectSet& other) {
        if (this == &other) return true;
        if (m_size != other.m_size || m_slots == &s_empty) {
            Init(other.m_size);
            if (m_size != other.m_size) return false;
        }
        std::memcpy(static_cast<void*>(m_slots), other.m_slots, sizeof(KQObjectBase*) * m_size);
        m_count = other.m_count;
        return true;
    }

    // Adds the object (null never); true when it is a member after the call, false when memory
    // ran out.
    bool Insert(KQObjectBase* obj) {
        if (m_count > m_threshold && !Grow()) return InsertCold(obj);
        const uint32_t mask = m_size - 1;
        uint32_t idx = Home(obj) & mask;
        for (uint32_t dist = 0;; idx = (idx + 1) & mask, ++dist) {
            KQObjectBase* cur = m_slots[idx];
            if (!cur) {
                m_slots[idx] = obj;
                ++m_count;
                return true;
            }
            if (cur == obj) return true;
            const uint32_t residentDist = (idx - Home(cur)) & mask;
            if (residentDist < dist) {
                // The new member takes this slot; the resident moves on with its own distance.
                m_slots[idx] = obj;
                ++m_count;
                PlaceFrom(cur, (idx + 1) & mask, residentDist + 1);
                return true;
            }
        }
    }
    bool Contains(const KQObjectBase* obj) const { return Find(obj) >= 0; }
    // False when the object is not a member.
    bool Delete(const KQObjectBase* obj) {
        const int64_t found = Find(obj);
        if (found < 0) return false;
        const uint32_t mask = m_size - 1;
        uint32_t idx = uint32_t(found);
        for (uint32_t moved = 0; moved < mask; ++moved) {
            const uint32_t next = (idx + 1) & mask;
            KQObjectBase* n = m_slots[next];
            if (!n || ((next - Home(n)) & mask) == 0) break;
            m_slots[idx] = n;
            idx = next;
        }
        m_slots[idx] = nullptr;
        --m_count;
        return true;
    }

    uint32_t Count() const { return uint32_t(m_count); }
    uint32_t SlotCount() const { return m_size; }
    // The member in a slot below SlotCount(), null when the slot is empty.
    KQObjectBase* SlotAt(uint32_t i) const { return m_slots[i]; }

    // Visits the members in slot order.
    class Iterator {
    public:
        Iterator(KQObjectBase* const* p, KQObjectBase* const* end) : m_p(p), m_end(end) { Skip(); }
        KQObjectBase* operator*() const { return *m_p; }
        Iterator& operator++() {
            ++m_p;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_p != o.m_p; }

    private:
        void Skip() {
            while (m_p != m_end && !*m_p) ++m_p;
        }
        KQObjectBase* const* m_p;
        KQObjectBase* const* m_end;
    };
    Iterator begin() const { return Iterator(m_slots, m_slots + m_size); }
    Iterator end() const { return Iterator(m_slots + m_size, m_slots + m_size); }

    // Blocks of mapped sizes up to kReservedSlotsMax slots are not unmapped when a set lets go of
    // them: one block of each size waits in a reserve for the next set that grows to that size.
    // The young generation's set grows from a few slots to the size of a cycle's new objects
    // every cycle; fresh mappings cost it a page fault per page read and another per page
    // written, and each unmapping a shootdown of the other threads' TLBs. A reserved block
    // that no set takes over kReserveIdleCycles cycles (AgeReserve) is unmapped.
    static constexpr uint32_t kReservedSlotsMax = uint32_t(1) << 17;
    static constexpr int32_t kReserveIdleCycles = 16;
    // Zeroed slots of a power-of-two count, from the reserve where it holds a block of that
    // count; null when memory ran out. May run on the collector thread, as GiveSlots may.
    static KQObjectBase** TakeSlots(uint32_t size);
    // Hands back a block TakeSlots made (its slots need not be empty).
    static void GiveSlots(KQObjectBase** slots, uint32_t size);
    // Once per collection cycle (main thread): unmaps the reserved blocks left idle too long.
    static void AgeReserve();
    // Bytes the reserve holds.
    static uint64_t ReservedBytes();

    // The home slot's hash of an object (CHashTable's stored hash for a pointer key).
    static uint32_t Home(const KQObjectBase* obj) {
        return CHashTable_StoredHash(CHashTable_HashPointer(obj));
    }

private:
    // Shared by every empty set: one empty slot, never written, because the threshold of -1
    // makes the first insert grow away from it.
    static inline KQObjectBase* s_empty = nullptr;

    int64_t Find(const KQObjectBase* obj) const {
        const uint32_t mask = m_size - 1;
        uint32_t idx = Home(obj) & mask;
        for (uint32_t dist = 0;; idx = (idx + 1) & mask, ++dist) {
            const KQObjectBase* cur = m_slots[idx];
            if (!cur) return -1;
            if (cur == obj) return idx;
            // Also ends the probe once it has wrapped past every resident of a full table.
            if (((idx - Home(cur)) & mask) < dist) return -1;
        }
    }
    void PlaceFrom(KQObjectBase* carried, uint32_t idx, uint32_t dist) {
        const uint32_t mask = m_size - 1;
        for (;; idx = (idx + 1) & mask, ++dist) {
            KQObjectBase* cur = m_slots[idx];
            if (!cur) {
                m_slots[idx] = carried;
                return;
            }
            const uint32_t residentDist = (idx - Home(cur)) & mask;
            if (residentDist < dist) {
                m_slots[idx] = carried;
                carried = cur;
                dist = residentDist;
            }
        }
    }
    // Doubles the slots (a set that never had any starts with 8); false when memory ran out.
    bool Grow() {
        if (m_size >= 0x80000000u) return false;
        const uint32_t size = m_slots == &s_empty ? 8 : m_size * 2;
        KQObjectBase** fresh = TakeSlots(size);
        if (!fresh) return false;
        KQObjectBase** old = m_slots;
        const uint32_t oldSize = m_size;
        m_slots = fresh;
        m_size = size;
        m_threshold = CHashTable_ThresholdFor(size);
        for (uint32_t i = 0; i < oldSize; ++i) {
            if (old[i]) PlaceFrom(old[i], Home(old[i]) & (size - 1), 0);
        }
        if (old != &s_empty) GiveSlots(old, oldSize);
        return true;
    }
    // The set is at its threshold and could not grow: a member is still found, and a new one
    // is added while a slot is free.
    bool InsertCold(KQObjectBase* obj) {
        if (Contains(obj)) return true;
        if (m_slots == &s_empty || uint32_t(m_count) >= m_size) return false;
        ++m_count;
        PlaceFrom(obj, Home(obj) & (m_size - 1), 0);
        return true;
    }
    void TakeFrom(GCObjectSet& other) {
        m_slots = other.m_slots;
        m_size = other.m_size;
        m_count = other.m_count;
        m_threshold = other.m_threshold;
        other.m_slots = &s_empty;
        other.m_size = 1;
        other.m_count = 0;
        other.m_threshold = -1;
    }

    KQObjectBase** m_slots = &s_empty;
    uint32_t m_size = 1;
    int32_t m_count = 0;
    int32_t m_threshold = -1;
};
