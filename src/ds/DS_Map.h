// CDS_Map: a hash map from script values to script values in a chained table with a fixed number
// of buckets (256 unless made with a count) that never rehashes. The hash is the CRC-32 of the
// key's exact bits (numbers of every kind as a double), so keys that compare equal within the
// precision but differ in bits are different keys, while the int32 5 and the real 5 are one.
// New nodes go to the end of their bucket; iteration runs bucket 0 to the last and along each
// chain, and that order is what games see. Values may carry nesting marks (bit 31 owned map,
// bit 30 owned list); Clear and destruction destroy the marked containers. Clear holds
// "DsMutex"; every other operation relies on its caller.
#pragma once

#include <cstdint>

#include "ds/DS_Storage.h"

inline constexpr int32_t kDsMapDefaultBuckets = 256;

uint32_t DsMap_HashKey(const RValue* key);

class CDS_Map {
public:
    struct Entry {
        RValue key;
        RValue value;
    };
    struct Node {
        Node* prev;
        Node* next;
        uint32_t hash;
        Entry entry;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // A count below 1 gives the default.
    explicit CDS_Map(int32_t buckets = kDsMapDefaultBuckets);
    virtual ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    bool Add(const RValue* key, const RValue* value) { return Add(key, value, DsMap_HashKey(key)); }
    // Add, Set and Replace with the key's hash (DsMap_HashKey) already known.
    bool Add(const RValue* key, const RValue* value, uint32_t hash);
    void Set(const RValue* key, const RValue* value, RValue* out, uint32_t hash);
    bool Replace(const RValue* key, const RValue* value, uint32_t hash);
    // And with the key's entry already found by Find(key, hash) (null: none), nothing changed since.
    bool AddAt(const Entry* found, const RValue* key, const RValue* value, uint32_t hash);
    void SetAt(Entry* found, const RValue* key, const RValue* value, RValue* out, uint32_t hash);
    bool ReplaceAt(Entry* found, const RValue* key, const RValue* value, uint32_t hash);
    // Appends the pair without looking for its key (the old text form keeps duplicates).
    void AppendUnchecked(const RValue* key, const RValue* value);
    // A string key; the value is the text as a string when given, else the real.
    bool AddNameValue(const char* key, double real, const char* text);
    // Refuses keys of kind vec3, vec4, vec44, accessor, null and above bool with
    // "Illegal key type for ds_map" (and goes on when that error returns). The out value gets the
    // present value of an existing key, else the new value.
    void Set(const RValue* key, const RValue* value, RValue* out);
    bool Replace(const RValue* key, const RValue* value) { return Replace(key, value, DsMap_HashKey(key)); }
    void Delete(const RValue* key);
    Entry* Find(const RValue* key);
    // Find with the key's hash (DsMap_HashKey) already known.
    Entry* Find(const RValue* key, uint32_t hash);
    // The in-line runs' find of a text or real key, the hash worked out on the way (left in `hash`
    // for a store after it) in one call: its entry, or null with `found` false when there is none.
    // False where the key is of another kind, or a real of the unset mark's hash (0), the one real
    // key whose comparison may raise: the handler's way then, nothing read.
    bool FindTextOrReal(const RValue* key, uint32_t& hash, Entry*& found) const;
    bool Exists(const RValue* key) { return Find(key) != nullptr; }
    RValue* FindFirst();
    RValue* FindLast();
    RValue* FindNext(const RValue* key);
    // FindNext's common case without a search, for the in-line runs: `key` is the key the walk last
    // handed out (the same text record, or a real of its kind) in a map whose matches lie in their
    // bucket, so the answer is the entry after it: that node (null at the walk's end) and true.
    // False otherwise (FindNext's own way), nothing changed. The caller hands the node out with
    // HandOut, which is what FindNext leaves.
    bool NextOfCursor(const RValue* key, Node*& next) const;
    void HandOut(Node* next) { m_cursor = next; }
    RValue* FindPrevious(const RValue* key);
    void Clear();
    void Assign(const CDS_Map* source);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    uint32_t Mask() const { return m_mask; }
    void MarkValues() const;

    // Walks the entries in iteration order.
    template <typename F>
    void ForEach(F&& f) const {
        for (uint32_t b = 0; b <= m_mask; ++b)
            for (Node* n = m_buckets[b].first; n; n = n->next) f(n->entry);
    }

    Bucket* m_buckets = nullptr;
    uint32_t m_mask = 0;
    int32_t m_count = 0;
    uint32_t m_visitStamp = 0;
    DS_GCProxy* m_proxy = nullptr;

private:
    // FindNext's answer is the entry after the first one in iteration order that compares equal
    // to its key. Where the keys present can only equal keys of the same text or value (no
    // number keys beside texts, only small integers beside no texts: see KeyMatches), every match
    // lies in the key's bucket and the first there is the answer's predecessor; with no key
    // appended twice, the key last handed out (`m_cursor`) is that match itself. The counts say
    // which keys are present.
    int32_t m_textKeys = 0;
    int32_t m_numberKeys = 0;
    int32_t m_awkwardKeys = 0;  // keys that may equal keys of other bits or kinds (see KeyClassOf)
    bool m_appendedTwice = false;
    Node* m_cursor = nullptr;
    // A bit per bucket, set while the bucket holds a node: the walks step to the next such bucket
    // without reading the empty ones between.
    uint64_t* m_used = nullptr;
    // The first bucket at or after `b` that holds a node; m_mask + 1 when none does.
    uint32_t NextUsed(uint32_t b) const;

    void CountKey(const RValue* key, int32_t delta);
    bool MatchesInBucket(const RValue* key) const;
    Node* After(const Node* n) const;
    Node* FindNode(const RValue* key, uint32_t hash) const;
    void Append(const RValue* key, const RValue* value, uint32_t hash);
    void FreeNodes(bool destroyMarked);
};
