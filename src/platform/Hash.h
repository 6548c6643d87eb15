// Hash maps. CHashTable is the open-addressing map behind property lookup and most name maps:
// a power-of-two slot array, Robin Hood insertion, backward-shift deletion (no tombstones) and
// lookups that stop as soon as the probe is longer than the resident's. A slot's stored hash is
// the key's hash with bit 31 cleared and 0 moved to 1, so 0 always means empty; an empty slot has
// a zero key and value. The table grows by doubling at an insert made while it holds more than
// int(0.6 * slots) entries. CHash is the chained integer map (bucket = key & mask). Neither
// locks; owners guard them.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/MemoryManager.h"

// ---- key functions -----------------------------------------------------------------------

// MurmurHash3 x86 32-bit of the text's bytes without the terminator, seed 0.
uint32_t HashString(const char* text);

// Byte-wise equality up to and including the terminator; null only equals null.
inline bool StringEquals(const char* a, const char* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return std::strcmp(a, b) == 0;
}

inline uint32_t CHashTable_HashInt(int32_t key) { return uint32_t(key) * 0x9E3779B1u + 1u; }
inline bool CHashTable_IntKeyEquals(int32_t a, int32_t b) { return a == b; }

inline uint32_t CHashTable_HashInt64(int64_t key) {
    return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}

inline uint32_t CHashTable_HashPointer(const void* p) {
    return uint32_t(reinterpret_cast<intptr_t>(p) >> 6) * 7u + 1u;
}

// What a table stores of a key's hash: never 0 (an empty slot), bit 31 clear.
inline uint32_t CHashTable_StoredHash(uint32_t hash) {
    const uint32_t h = hash & 0x7FFFFFFFu;
    return h + (h == 0);
}
// The entries a table of `slots` slots holds before it grows.
inline int32_t CHashTable_ThresholdFor(uint32_t slots) { return int32_t(float(slots) * 0.6f); }

// Hash and equality per key kind; a map may name its own traits instead.
template <typename K>
struct CHashKey;

template <>
struct CHashKey<int32_t> {
    static uint32_t Hash(int32_t k) { return CHashTable_HashInt(k); }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};
template <>
struct CHashKey<uint32_t> {
    static uint32_t Hash(uint32_t k) { return CHashTable_HashInt(int32_t(k)); }
    static bool Equals(uint32_t a, uint32_t b) { return a == b; }
};
template <>
struct CHashKey<int64_t> {
    static uint32_t Hash(int64_t k) { return CHashTable_HashInt64(k); }
    static bool Equals(int64_t a, int64_t b) { return a == b; }
};
template <>
struct CHashKey<uint64_t> {
    static uint32_t Hash(uint64_t k) { return CHashTable_HashInt64(int64_t(k)); }
    static bool Equals(uint64_t a, uint64_t b) { return a == b; }
};
template <typename T>
struct CHashKey<T*> {
    static uint32_t Hash(const T* k) { return CHashTable_HashPointer(k); }
    static bool Equals(const T* a, const T* b) { return a == b; }
};
template <>
struct CHashKey<const char*> {
    static uint32_t Hash(const char* k) { return HashString(k); }
    static bool Equals(const char* a, const char* b) { return StringEquals(a, b); }
};
template <>
struct CHashKey<char*> : CHashKey<const char*> {};

// ---- CHashTable --------------------------------------------------------------------------

// Keys and values are moved as raw bytes; owners release what they point to through the
// release callback, which Destroy, Delete and a replacing Insert call.
template <typename K, typename V, typename Traits = CHashKey<K>>
class CHashTable {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "slots are moved and cleared as raw memory");

public:
    struct Slot {
        V value;
        K key;
        uint32_t hash;  // 0 = empty
    };
    using ReleaseFn = void (*)(K* key, V* value);

    // An empty map that allocates at its first insert, so it can be a constant-initialised global.
    constexpr CHashTable() = default;
    explicit CHashTable(uint32_t slotCount) { Init(slotCount); }
    ~CHashTable() { Destroy(); }
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;
    CHashTable(CHashTable&& other) noexcept { TakeFrom(other); }
    CHashTable& operator=(CHashTable&& other) noexcept {
        if (this != &other) {
            Destroy();
            TakeFrom(other);
        }
        return *this;
    }

    // Releases any current contents, then allocates a zeroed array of the slot count rounded up
    // to a power of two (at most 2^31).
    void Init(uint32_t slotCount);
    // Calls the release callback on every entry, frees the slots and leaves an empty map.
    void Destroy();
    // Calls the release callback on every entry and empties the map, keeping its slots.
    void Clear();
    // Calls the release callback on every entry and leaves an empty map of `slotCount` slots (a
    // power of two), laid out as a fresh one of that size, keeping its array when that has room:
    // the map then grows back within the array without allocating. Otherwise as Init.
    void ClearTo(uint32_t slotCount);
    // Becomes a copy of the other map's entries, slot for slot (the release callback stays this
    // map's own; its slots are kept when they are as many). False, with this map left empty,
    // when memory ran out.
    bool CopyFrom(const CHashTable& other);
    // The same into an empty map, keeping its array when that has room for the other's slots
    // (the slots past them stay zero, as an empty map's are). False, nothing changed, when memory
    // ran out or the map is not empty.
    bool CopyIntoEmpty(const CHashTable& other);
    // The slot array, for an owner that sets the values of entries in place (never keys or hashes).
    Slot* MutableSlots() { return m_elements; }
    // Doubles the slots as an insert past the threshold does, but places the entries again in probe
    // order (each run of occupied slots from its start) instead of slot order: entries of one home
    // slot then keep their order in the larger array even when they wrapped past the last slot, so
    // the larger map is laid out as a map of that size that had the same inserts. False when
    // memory ran out (nothing changed).
    bool GrowInProbeOrder() { return Grow(true); }

    void SetReleaseCallback(ReleaseFn release) { m_release = release; }

    // Adds the entry or replaces the one with an equal key; returns where the value now lives
    // (valid until the next insert or delete), or null when memory ran out.
    V* Insert(K key, V value);
    // Adds an entry whose key the map does not hold (the caller has looked): no comparison on the
    // way. Where the value now lives, or null when memory ran out.
    V* InsertAbsent(K key, V value);
    Slot* Find(K key) const;
    V* FindValue(K key) const {
        Slot* s = Find(key);
        return s ? &s->value : nullptr;
    }
    bool Contains(K key) const { return Find(key) != nullptr; }
    // False when the key is not present.
    bool Delete(K key);

    uint32_t Count() const { return uint32_t(m_numUsed); }
    uint32_t SlotCount() const { return m_curSize; }
    // The slots the array has room for (at least SlotCount() once the map has an array).
    uint32_t Capacity() const { return m_capacity; }
    int32_t GrowThreshold() const { return m_growThreshold; }
    const Slot* Slots() const { return m_elements; }

    // The stored hash of a key: never 0, bit 31 clear.
    static uint32_t StoredHash(K key) { return CHashTable_StoredHash(Traits::Hash(key)); }

    // Visits occupied slots in index order.
    class Iterator {
    public:
        Iterator(Slot* p, Slot* end) : m_p(p), m_end(end) { Skip(); }
        Slot& operator*() const { return *m_p; }
        Slot* operator->() const { return m_p; }
        Iterator& operator++() {
            ++m_p;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_p != o.m_p; }
        bool operator==(const Iterator& o) const { return m_p == o.m_p; }

    private:
        void Skip() {
            while (m_p != m_end && m_p->hash == 0) ++m_p;
        }
        Slot* m_p;
        Slot* m_end;
    };
    Iterator begin() const { return Iterator(m_elements, m_elements + m_curSize); }
    // The slot at an index below SlotCount() (empty when its hash is 0).
    const Slot& SlotAt(uint32_t i) const { return m_elements[i]; }
    Iterator end() const { return Iterator(m_elements + m_curSize, m_elements + m_curSize); }

private:
    // Shared by all empty maps of this type: one empty slot, never written, because the
    // threshold of -1 makes the first insert grow away from it.
    static inline Slot s_emptySlot{};

    // The largest map Grow moves within its own array (the entries saved on the stack first).
    static constexpr uint32_t kGrowInPlaceSlots = 16;
    bool Grow(bool probeOrder = false);
    // Where a walk of the slots in probe order starts: the first slot that is empty or holds an
    // entry at its home (no run of one home's entries continues across it).
    uint32_t ProbeOrderStart() const {
        const uint32_t mask = m_curSize - 1;
        for (uint32_t i = 0; i < m_curSize; ++i)
            if (m_elements[i].hash == 0 || (m_elements[i].hash & mask) == i) return i;
        return 0;
    }
    V* InsertCold(K key, V value, uint32_t h);
    // Robin Hood placement of an entry known to be absent, starting at slot idx with the probe
    // distance it has there; returns where the entry landed.
    Slot* PlaceFrom(Slot carried, uint32_t idx, uint32_t dist);
    Slot* Place(const Slot& carried) { return PlaceFrom(carried, carried.hash & (m_curSize - 1), 0); }
    // Counts and places a new entry known to be absent, with room for it.
    V* AddAbsent(K key, V value, uint32_t h) {
        ++m_numUsed;
        Slot carried;
        carried.value = value;
        carried.key = key;
        carried.hash = h;
        return &Place(carried)->value;
    }
    void TakeFrom(CHashTable& other) {
        m_curSize = other.m_curSize;
        m_numUsed = other.m_numUsed;
        m_capacity = other.m_capacity;
        m_growThreshold = other.m_growThreshold;
        m_elements = other.m_elements;
        m_release = other.m_release;
        other.ResetToEmpty();
    }
    void ResetToEmpty() {
        m_curSize = 1;
        m_numUsed = 0;
        m_capacity = 0;
        m_growThreshold = -1;
        m_elements = &s_emptySlot;
    }
    void ReleaseAll() {
        if (!m_release) return;
        for (uint32_t i = 0; i < m_curSize; ++i) {
            if (m_elements[i].hash) m_release(&m_elements[i].key, &m_elements[i].value);
        }
    }

    uint32_t m_curSize = 1;
    int32_t m_numUsed = 0;
    // Slots the array has room for: the map uses the first m_curSize of them (a map emptied back to
    // fewer slots by ClearTo keeps its array), the rest are zero; 0 for the shared empty slot.
    uint32_t m_capacity = 0;
    int32_t m_growThreshold = -1;
    Slot* m_elements = &s_emptySlot;
    ReleaseFn m_release = nullptr;
};

template <typename K, typename V, typename T>
void CHashTable<K, V, T>::Init(uint32_t slotCount) {
    Destroy();
    uint32_t size = 1;
    while (size < slotCount && size < 0x80000000u) size <<= 1;
    Slot* slots = MemAllocTyped<Slot>(size);
    if (!slots) return;  // stays empty; the next insert tries again
    m_elements = slots;
    m_curSize = size;
    m_capacity = size;
    m_numUsed = 0;
    m_growThreshold = CHashTable_ThresholdFor(size);
}

template <typename K, typename V, typename T>
void CHashTable<K, V, T>::Destroy() {
    ReleaseAll();
    if (m_elements != &s_emptySlot) MemFree(m_elements);
    ResetToEmpty();
}

template <typename K, typename V, typename T>
bool CHashTable<K, V, T>::CopyFrom(const CHashTable& other) {
    if (this == &other) return true;
    // Slots of the same size are reused (a fresh block costs its page faults again).
    if (m_curSize != other.m_curSize || m_elements == &s_emptySlot) {
        Init(other.m_curSize);
        if (m_curSize != other.m_curSize) return false;
    } else {
        ReleaseAll();
    }
    std::memcpy(static_cast<void*>(m_elements), other.m_elements, sizeof(Slot) * m_curSize);
    m_numUsed = other.m_numUsed;
    return true;
}

template <typename K, typename V, typename T>
bool CHashTable<K, V, T>::CopyIntoEmpty(const CHashTable& other) {
    if (m_numUsed != 0 || this == &other) return false;
    if (m_elements == &s_emptySlot || other.m_curSize > m_capacity) {
        // Not cleared: the copy below writes every slot of the new array.
        Slot* slots = static_cast<Slot*>(MemAlloc(uint64_t(other.m_curSize) * sizeof(Slot), MEM_SITE, false));
        if (!slots) return false;
        if (m_elements != &s_emptySlot) MemFree(m_elements);
        m_elements = slots;
        m_capacity = other.m_curSize;
    }
    std::memcpy(static_cast<void*>(m_elements), other.m_elements, sizeof(Slot) * other.m_curSize);
    m_curSize = other.m_curSize;
    m_numUsed = other.m_numUsed;
    m_growThreshold = other.m_growThreshold;
    return true;
}

template <typename K, typename V, typename T>
void CHashTable<K, V, T>::Clear() {
    ReleaseAll();
    if (m_elements != &s_emptySlot) std::memset(static_cast<void*>(m_elements), 0, sizeof(Slot) * m_curSize);
    m_numUsed = 0;
}

template <typename K, typename V, typename T>
void CHashTable<K, V, T>::ClearTo(uint32_t slotCount) {
    if (m_elements == &s_emptySlot || slotCount == 0 || (slotCount & (slotCount - 1)) != 0 ||
        slotCount > m_capacity) {
        Init(slotCount);
        return;
    }
    Clear();
    m_curSize = slotCount;
    m_growThreshold = CHashTable_ThresholdFor(slotCount);
}

template <typename K, typename V, typename T>
typename CHashTable<K, V, T>::Slot* CHashTable<K, V, T>::PlaceFrom(Slot carried, uint32_t idx,
                                                                   uint32_t dist) {
    const uint32_t mask = m_curSize - 1;
    Slot* slots = m_elements;
    Slot* landed = nullptr;
    for (;; idx = (idx + 1) & mask, ++dist) {
        Slot& cur = slots[idx];
        if (cur.hash == 0) {
            cur = carried;
            return landed ? landed : &cur;
        }
        uint32_t residentDist = (idx - cur.hash) & mask;
        if (residentDist < dist) {
            std::swap(cur, carried);
            if (!landed) landed = &cur;
            dist = residentDist;
        }
    }
}

template <typename K, typename V, typename T>
bool CHashTable<K, V, T>::Grow(bool probeOrder) {
    if (m_curSize >= 0x80000000u) return false;
    // A map that never had slots starts with the small-map size.
    uint32_t size = m_elements == &s_emptySlot ? 8 : m_curSize * 2;
    Slot* old = m_elements;
    uint32_t oldSize = m_curSize;
    // The entries go again in slot order, or in probe order from `start`.
    const uint32_t start = probeOrder && old != &s_emptySlot ? ProbeOrderStart() : 0;
    const uint32_t oldMask = oldSize - 1;
    if (size <= m_capacity && oldSize <= kGrowInPlaceSlots) {
        // The array has room (ClearTo kept it): the entries are placed again within it, in the
        // order and to the slots a fresh array of the new size would give them.
        Slot saved[kGrowInPlaceSlots];
        std::memcpy(static_cast<void*>(saved), old, sizeof(Slot) * oldSize);
        std::memset(static_cast<void*>(old), 0, sizeof(Slot) * oldSize);
        m_curSize = size;
        m_numUsed = 0;
        for (uint32_t j = 0; j < oldSize; ++j) {
            const uint32_t i = (start + j) & oldMask;
            if (saved[i].hash) {
                Place(saved[i]);
                ++m_numUsed;
            }
        }
        m_growThreshold = CHashTable_ThresholdFor(size);
        return true;
    }
    Slot* fresh = MemAllocTyped<Slot>(size);
    if (!fresh) return false;
    m_elements = fresh;
    m_curSize = size;
    m_capacity = size;
    m_numUsed = 0;
    for (uint32_t j = 0; j < oldSize; ++j) {
        const uint32_t i = (start + j) & oldMask;
        if (old[i].hash) {
            Place(old[i]);
            ++m_numUsed;
        }
    }
    if (old != &s_emptySlot) MemFree(old);
    m_growThreshold = CHashTable_ThresholdFor(size);
    return true;
}

template <typename K, typename V, typename T>
V* CHashTable<K, V, T>::Insert(K key, V value) {
    const uint32_t h = StoredHash(key);
    if (m_numUsed > m_growThreshold && !Grow()) return InsertCold(key, value, h);
    ++m_numUsed;
    const uint32_t mask = m_curSize - 1;
    Slot* slots = m_elements;
    uint32_t idx = h & mask;
    for (uint32_t dist = 0;; idx = (idx + 1) & mask, ++dist) {
        Slot& cur = slots[idx];
        if (cur.hash == 0) {
            cur.value = value;
            cur.key = key;
            cur.hash = h;
            return &cur.value;
        }
        // An equal hash means an equal home slot, hence an equal distance.
        if (cur.hash == h && T::Equals(cur.key, key)) {
            if (m_release) m_release(&cur.key, &cur.value);
            cur.value = value;
            cur.key = key;
            --m_numUsed;
            return &cur.value;
        }
        uint32_t residentDist = (idx - cur.hash) & mask;
        if (residentDist < dist) {
            // The new entry takes this slot; the resident moves on with its own distance.
            Slot displaced = cur;
            cur.value = value;
            cur.key = key;
            cur.hash = h;
            PlaceFrom(displaced, (idx + 1) & mask, residentDist + 1);
            return &cur.value;
        }
    }
}

template <typename K, typename V, typename T>
V* CHashTable<K, V, T>::InsertAbsent(K key, V value) {
    const uint32_t h = StoredHash(key);
    if (m_numUsed > m_growThreshold && !Grow()) return InsertCold(key, value, h);
    return AddAbsent(key, value, h);
}

// The table is at its threshold and could not grow: a replace still works, and an add works
// while a slot is free.
template <typename K, typename V, typename T>
V* CHashTable<K, V, T>::InsertCold(K key, V value, uint32_t h) {
    if (Slot* s = Find(key)) {
        if (m_release) m_release(&s->key, &s->value);
        s->value = value;
        s->key = key;
        return &s->value;
    }
    if (m_elements == &s_emptySlot || uint32_t(m_numUsed) >= m_curSize) return nullptr;
    return AddAbsent(key, value, h);
}

template <typename K, typename V, typename T>
typename CHashTable<K, V, T>::Slot* CHashTable<K, V, T>::Find(K key) const {
    const uint32_t h = StoredHash(key);
    const uint32_t mask = m_curSize - 1;
    Slot* slots = m_elements;
    uint32_t idx = h & mask;
    for (uint32_t dist = 0;; idx = (idx + 1) & mask, ++dist) {
        Slot& cur = slots[idx];
        const uint32_t ch = cur.hash;
        if (ch == 0) return nullptr;
        // Also ends the probe once it has wrapped past every resident of a full table.
        if (((idx - ch) & mask) < dist) return nullptr;
        if (ch == h && T::Equals(cur.key, key)) return &cur;
    }
}

template <typename K, typename V, typename T>
bool CHashTable<K, V, T>::Delete(K key) {
    Slot* found = Find(key);
    if (!found) return false;
    if (m_release) m_release(&found->key, &found->value);
    const uint32_t mask = m_curSize - 1;
    Slot* slots = m_elements;
    uint32_t idx = uint32_t(found - slots);
    for (uint32_t moved = 0; moved < mask; ++moved) {
        uint32_t next = (idx + 1) & mask;
        Slot& n = slots[next];
        if (n.hash == 0 || ((next - n.hash) & mask) == 0) break;
        slots[idx] = n;
        idx = next;
    }
    slots[idx] = Slot{};  // cleared whole, as a fresh slot: a reader may test key and value alone
    --m_numUsed;
    return true;
}

// ---- CHash -------------------------------------------------------------------------------

// The untyped core of CHash; the template only casts values.
class CHashBase {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        void* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    explicit CHashBase(uint32_t bucketCount);
    ~CHashBase();
    CHashBase(const CHashBase&) = delete;
    CHashBase& operator=(const CHashBase&) = delete;

    // Frees every node (not the values) and keeps the buckets.
    void Clear();
    uint32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return m_mask + 1; }

protected:
    bool AddValue(int32_t key, void* value);
    void* FindValue(int32_t key) const {
        if (!m_buckets) return nullptr;
        for (Node* n = m_buckets[uint32_t(key) & m_mask].first; n; n = n->next) {
            if (n->key == key) return n->value;
        }
        return nullptr;
    }
    bool RemoveKey(int32_t key);
    // Takes the node out of its key's bucket and frees it.
    void UnlinkNode(Node* node);
    // The node of the key last added.
    Node* Newest(int32_t key) const { return m_buckets[uint32_t(key) & m_mask].last; }
    bool AllocateBuckets();
    // Every node, bucket by bucket, oldest first within one (the typed maps' ForEach).
    template <typename Fn>
    void ForEachNode(Fn&& fn) const {
        if (!m_buckets) return;
        for (uint32_t b = 0; b <= m_mask; ++b) {
            for (Node* n = m_buckets[b].first; n; n = n->next) fn(n->key, n->value);
        }
    }
    Bucket* m_buckets;  // null only while memory has run out; Add tries again
    uint32_t m_mask;
    uint32_t m_count = 0;
};

// Several values may share a key (Add does not check); Find and Remove take the oldest.
template <typename T>
class CHash : public CHashBase {
public:
    explicit CHash(uint32_t bucketCount) : CHashBase(bucketCount) {}
    // False when memory ran out.
    bool Add(int32_t key, T* value) { return AddValue(key, value); }
    T* Find(int32_t key) const { return static_cast<T*>(FindValue(key)); }
    // Unlinks and frees the first node of the key, not its value; false when there is none.
    bool Remove(int32_t key) { return RemoveKey(key); }

    // Calls fn(key, value) for every node, bucket by bucket; fn must not change the map.
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        ForEachNode([&](int32_t key, void* value) { fn(key, static_cast<T*>(value)); });
    }
};

// A CHash whose lookups do not walk its buckets: the buckets keep the map's order (ForEach,
// bucket by bucket, oldest first within one) and an open-addressed table of the oldest value of
// each key answers Find, however long the chains grow past the fixed bucket count. The table also
// holds that value's node, so Remove unlinks it without a walk, and looks further along its chain
// for the key's next oldest only while some key is held more than once. Add and Remove keep the
// two in step; should the table fail to grow, Find and Remove walk the buckets as CHash does.
class CIndexedHashBase : public CHashBase {
public:
    explicit CIndexedHashBase(uint32_t bucketCount) : CHashBase(bucketCount) {}
    ~CIndexedHashBase();
    void Clear();

protected:
    bool AddIndexed(int32_t key, void* value);
    bool RemoveIndexed(int32_t key);
    void* FindIndexed(int32_t key) const {
        if (m_indexBroken) [[unlikely]]
            return FindValue(key);
        if (!m_slots) return nullptr;
        for (uint32_t i = SlotOf(key);; i = (i + 1) & m_slotMask) {
            const Slot& slot = m_slots[i];
            if (!slot.value) return nullptr;
            if (slot.key == key) return slot.value;
        }
    }

private:
    struct Slot {
        int32_t key;
        void* value;  // null: an empty slot
        Node* node;   // the value's node in its bucket
    };
    uint32_t SlotOf(int32_t key) const { return (uint32_t(key) * 0x9E3779B1u) >> m_slotShift & m_slotMask; }
    bool GrowIndex();
    void IndexInsert(int32_t key, void* value, Node* node, bool keepFound);
    void IndexErase(uint32_t at);
    Slot* m_slots = nullptr;
    uint32_t m_slotMask = 0;
    uint32_t m_slotShift = 0;
    uint32_t m_slotUsed = 0;
    bool m_indexBroken = false;
};

template <typename T>
class CIndexedHash : public CIndexedHashBase {
public:
    explicit CIndexedHash(uint32_t bucketCount) : CIndexedHashBase(bucketCount) {}
    // False when memory ran out.
    bool Add(int32_t key, T* value) { return AddIndexed(key, value); }
    T* Find(int32_t key) const { return static_cast<T*>(FindIndexed(key)); }
    // Unlinks and frees the first node of the key, not its value; false when there is none.
    bool Remove(int32_t key) { return RemoveIndexed(key); }

    // Calls fn(key, value) for every node, bucket by bucket; fn must not change the map.
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        ForEachNode([&](int32_t key, void* value) { fn(key, static_cast<T*>(value)); });
    }
};
