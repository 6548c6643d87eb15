// Out-of-line parts of the hash maps: the string hash and the untyped chained map.
#include "platform/Hash.h"

#include "platform/Checksum.h"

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

bool CHashBase::RemoveKey(int32_t key) {
    if (!m_buckets) return false;
    Bucket& b = m_buckets[uint32_t(key) & m_mask];
    for (Node* n = b.first; n; n = n->next) {
        if (n->key != key) continue;
        (n->prev ? n->prev->next : b.first) = n->next;
        (n->next ? n->next->prev : b.last) = n->prev;
        MemFree(n);
        --m_count;
        return true;
    }
    return false;
}
