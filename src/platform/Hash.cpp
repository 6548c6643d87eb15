// Out-of-line parts of the hash maps: the string hash and the untyped chained map.
#include "platform/Hash.h"

#include "platform/Checksum.h"

#include <bit>

uint32_t HashString(const char* text) {
    if (!text) return 0;
    return MurmurHash3_x86_32(text, uint32_t(std::strlen(text)), 0);
}

CHashBase::CHashBase(uint32_t bucketCount) {
    uint32_t size = 1;
    while (size < bucketCount && size < 0x80000000u) size <<= 1;
    m_mask = size - 1;
    AllocateBuckets();
}

CHashBase::~CHashBase() {
    Clear();
    MemFree(m_buckets);
}

bool CHashBase::AllocateBuckets() {
    m_buckets = MemAllocTyped<Bucket>(size_t(m_mask) + 1);
    return m_buckets != nullptr;
}

void CHashBase::Clear() {
    if (!m_buckets) return;
    for (uint32_t b = 0; b <= m_mask; ++b) {
        Node* n = m_buckets[b].first;
        while (n) {
            Node* next = n->next;
            MemFree(n);
            n = next;
        }
        m_buckets[b].first = m_buckets[b].last = nullptr;
    }
    m_count = 0;
}

bool CHashBase::AddValue(int32_t key, void* value) {
    if (!m_buckets && !AllocateBuckets()) return false;
    Node* node = MemAllocTyped<Node>(1);
    if (!node) return false;
    node->key = key;
    node->value = value;
    Bucket& b = m_buckets[uint32_t(key) & m_mask];
    node->prev = b.last;
    node->next = nullptr;
    if (b.last)
        b.last->next = node;
    else
        b.first = node;
    b.last = node;
    ++m_count;
    return true;
}

void CHashBase::UnlinkNode(Node* n) {
    Bucket& b = m_buckets[uint32_t(n->key) & m_mask];
    (n->prev ? n->prev->next : b.first) = n->next;
    (n->next ? n->next->prev : b.last) = n->prev;
    MemFree(n);
    --m_count;
}

bool CHashBase::RemoveKey(int32_t key) {
    if (!m_buckets) return false;
    for (Node* n = m_buckets[uint32_t(key) & m_mask].first; n; n = n->next) {
        if (n->key != key) continue;
        UnlinkNode(n);
        return true;
    }
    return false;
}

// ---- CIndexedHash ----

CIndexedHashBase::~CIndexedHashBase() { MemFree(m_slots); }

void CIndexedHashBase::Clear() {
    CHashBase::Clear();
    if (m_slots) std::memset(static_cast<void*>(m_slots), 0, (size_t(m_slotMask) + 1) * sizeof(Slot));
    m_slotUsed = 0;
    m_indexBroken = false;
}

bool CIndexedHashBase::GrowIndex() {
    const uint32_t capacity = m_slots ? (m_slotMask + 1) * 2 : 64;
    Slot* grown = capacity ? MemAllocTyped<Slot>(capacity) : nullptr;
    if (!grown) return false;
    Slot* old = m_slots;
    const uint32_t oldCapacity = old ? m_slotMask + 1 : 0;
    m_slots = grown;
    m_slotMask = capacity - 1;
    m_slotShift = 32 - uint32_t(std::countr_zero(capacity));
    m_slotUsed = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].value) IndexInsert(old[i].key, old[i].value, old[i].node, false);
    }
    MemFree(old);
    return true;
}

// Puts the key's value in its empty slot; with keepFound, leaves a key already held as it is.
void CIndexedHashBase::IndexInsert(int32_t key, void* value, Node* node, bool keepFound) {
    uint32_t i = SlotOf(key);
    for (; m_slots[i].value; i = (i + 1) & m_slotMask) {
        if (keepFound && m_slots[i].key == key) return;
    }
    m_slots[i] = Slot{key, value, node};
    ++m_slotUsed;
}

// Empties the slot, then moves back every later slot of the run that may sit in it, so a probe
// never meets a hole before its key.
void CIndexedHashBase::IndexErase(uint32_t at) {
    uint32_t hole = at;
    for (uint32_t i = (at + 1) & m_slotMask; m_slots[i].value; i = (i + 1) & m_slotMask) {
        const uint32_t home = SlotOf(m_slots[i].key);
        // The slot may move into the hole unless its home lies after the hole, up to i.
        const bool homeBetween = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (homeBetween) continue;
        m_slots[hole] = m_slots[i];
        hole = i;
    }
    m_slots[hole] = Slot{0, nullptr, nullptr};
    --m_slotUsed;
}

bool CIndexedHashBase::AddIndexed(int32_t key, void* value) {
    if (!AddValue(key, value)) return false;
    if (m_indexBroken) return true;
    if (!value) {  // an empty slot's mark: such a map is searched by its buckets from now on
        m_indexBroken = true;
        return true;
    }
    if ((m_slotUsed + 1) * 2 > (m_slots ? m_slotMask + 1 : 0) && !GrowIndex()) {
        m_indexBroken = true;
        return true;
    }
    IndexInsert(key, value, Newest(key), true);  // the oldest of the key stays the one found
    return true;
}

bool CIndexedHashBase::RemoveIndexed(int32_t key) {
    if (m_indexBroken || !m_slots) return RemoveKey(key);
    // Every key of the buckets has its slot: none, no node of the key.
    for (uint32_t i = SlotOf(key); m_slots[i].value; i = (i + 1) & m_slotMask) {
        if (m_slots[i].key != key) continue;
        Node* node = m_slots[i].node;
        // The key's younger nodes follow its oldest in their bucket; with no key held twice (as
        // many nodes as slots) there are none.
        Node* next = nullptr;
        if (Count() > m_slotUsed) {
            for (Node* n = node->next; n && !next; n = n->next)
                if (n->key == key) next = n;
        }
        UnlinkNode(node);
        // The next oldest of the key, when the map holds another, is found from now on.
        if (next)
            m_slots[i] = Slot{key, next->value, next};
        else
            IndexErase(i);
        return true;
    }
    return false;
}
