#include "ds/DS_Map.h"

#include <cmath>
#include <cstring>

#include "ds/DS_Compare.h"
#include "ds/DS_Handles.h"
#include "platform/Checksum.h"
#include "platform/MemoryManager.h"
#include "runtime/GCState.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

inline uint32_t CrcOf8(const void* bytes) { return Crc32_Update(0xFFFFFFFFu, bytes, 8); }

inline uint32_t TextHash(const RefString* s) {
    return Crc32_StringReadable(s->Text(), size_t(s->Length() > 0 ? s->Length() : 0));
}

// The hashes of texts whose records are never freed nor changed (the code's own texts, the shared
// empty and one-character ones), by record: a key read from a table of names or set from the
// code's text is hashed once a thread, not at each find. Such a record's address names its text
// for good.
struct KeptHash {
    const RefString* record;
    uint32_t hash;
};
constexpr size_t kKeptHashes = 64;
thread_local KeptHash t_keptHashes[kKeptHashes];

// Out of line, so that the hash of any other key (a text made at run time, a number) keeps a
// frameless path: inlined here, the table's registers put a frame on every hash.
[[gnu::noinline]] uint32_t KeptTextHash(const RefString* s) {
    KeptHash& kept = t_keptHashes[(reinterpret_cast<uintptr_t>(s) >> 4) & (kKeptHashes - 1)];
    if (kept.record != s) kept = {s, TextHash(s)};
    return kept.hash;
}

}  // namespace

uint32_t DsMap_HashKey(const RValue* key) {
    switch (RValue_Kind(key)) {
        case VALUE_REAL: return CrcOf8(&key->val);
        case VALUE_STRING: {
            const RefString* s = key->pRefString;
            if (!s) return Crc32_String(nullptr);
            return s->m_refCount.load(std::memory_order_relaxed) >= kRefStringSharedCount ? KeptTextHash(s)
                                                                                          : TextHash(s);
        }
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_VEC3:
        case VALUE_OBJECT:
        case VALUE_VEC4:
        case VALUE_VEC44:
        case VALUE_ACCESSOR: return CrcOf8(&key->ptr);
        case VALUE_UNDEFINED:
        case VALUE_UNSET: return 0;
        default: {
            const double d = RValueToReal(key);
            return CrcOf8(&d);
        }
    }
}

namespace {

// What a key may equal, for FindNext: a text only equal texts and numbers that read alike; a
// number within the tolerance of 2^24 (compared in single precision against an int32) only its
// own value when it is an integer and the tolerance is below 0.5 (-0 aside, whose bits differ);
// arrays, pointers, structs and undefined no text or number; anything else (texts without
// characters, the unset mark and other kinds, which may raise) is awkward.
enum KeyClass : uint8_t { kKeyText, kKeyInteger, kKeyNumber, kKeyPlain, kKeyAwkward };

KeyClass KeyClassOf(const RValue* key) {
    switch (RValue_Kind(key)) {
        case VALUE_STRING:
            return key->pRefString && key->pRefString->m_pText ? kKeyText : kKeyAwkward;
        case VALUE_REAL:
        case VALUE_BOOL: {
            const double d = key->val;
            return d == std::trunc(d) && std::fabs(d) < 16777216.0 && !std::signbit(d) ? kKeyInteger : kKeyNumber;
        }
        case VALUE_INT32: return key->v32 > -16777216 && key->v32 < 16777216 ? kKeyInteger : kKeyNumber;
        case VALUE_INT64: return key->v64 > -16777216 && key->v64 < 16777216 ? kKeyInteger : kKeyNumber;
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_OBJECT:
        case VALUE_UNDEFINED: return kKeyPlain;
        default: return kKeyAwkward;
    }
}

}  // namespace

void CDS_Map::CountKey(const RValue* key, int32_t delta) {
    switch (KeyClassOf(key)) {
        case kKeyText: m_textKeys += delta; break;
        case kKeyInteger: m_numberKeys += delta; break;
        case kKeyNumber:
            m_numberKeys += delta;
            m_awkwardKeys += delta;
            break;
        case kKeyPlain: break;
        case kKeyAwkward: m_awkwardKeys += delta; break;
    }
}

bool CDS_Map::MatchesInBucket(const RValue* key) const {
    if (m_awkwardKeys) return false;
    switch (KeyClassOf(key)) {
        case kKeyText: return m_numberKeys == 0;
        case kKeyInteger: return m_textKeys == 0 && g_DsPrecision < 0.5;
        default: return false;
    }
}

uint32_t CDS_Map::NextUsed(uint32_t b) const {
    const uint32_t end = m_mask + 1;
    if (b >= end) return end;
    const uint32_t words = (m_mask >> 6) + 1;
    uint32_t w = b >> 6;
    uint64_t bits = m_used[w] & (~uint64_t(0) << (b & 63));
    while (!bits) {
        if (++w >= words) return end;
        bits = m_used[w];
    }
    return (w << 6) + uint32_t(__builtin_ctzll(bits));
}

CDS_Map::Node* CDS_Map::After(const Node* n) const {
    if (n->next) return n->next;
    const uint32_t b = NextUsed((n->hash & m_mask) + 1);
    return b <= m_mask ? m_buckets[b].first : nullptr;
}

CDS_Map::CDS_Map(int32_t buckets) {
    if (buckets < 1) buckets = kDsMapDefaultBuckets;
    m_mask = uint32_t(buckets) - 1;
    m_buckets = MemAllocTyped<Bucket>(size_t(buckets));
    m_used = MemAllocTyped<uint64_t>(size_t(m_mask >> 6) + 1);
}

CDS_Map::~CDS_Map() {
    Clear();
    MemFree(m_buckets);
    m_buckets = nullptr;
    MemFree(m_used);
    m_used = nullptr;
    DsProxy_Release(m_proxy);
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    for (Node* n = m_buckets[hash & m_mask].first; n; n = n->next)
        if (n->hash == hash && DsCompareInline(&n->entry.key, key) == 0) return n;
    return nullptr;
}

CDS_Map::Entry* CDS_Map::Find(const RValue* key) { return Find(key, DsMap_HashKey(key)); }

bool CDS_Map::FindTextOrReal(const RValue* key, uint32_t& hash, Entry*& found) const {
    const uint32_t kind = RValue_Kind(key);
    const RefString* text = nullptr;
    if (kind == VALUE_STRING) {
        // DsMap_HashKey's hash; a kept record's read from its table here, without the calls.
        text = key->pRefString;
        if (!text) {
            hash = DsMap_HashKey(key);
        } else if (text->m_refCount.load(std::memory_order_relaxed) >= kRefStringSharedCount) {
            const KeptHash& kept = t_keptHashes[(reinterpret_cast<uintptr_t>(text) >> 4) & (kKeptHashes - 1)];
            hash = kept.record == text ? kept.hash : KeptTextHash(text);
        } else {
            hash = TextHash(text);
        }
    } else if (kind == VALUE_REAL) {
        hash = CrcOf8(&key->val);
        if (hash == 0) return false;
    } else {
        return false;
    }
    found = nullptr;
    for (Node* n = m_buckets[hash & m_mask].first; n; n = n->next) {
        if (n->hash != hash) continue;
        // (an entry holding the key's own record is that text: DsCompareInline's answer for it)
        if ((text && n->entry.key.pRefString == text && RValue_Kind(&n->entry.key) == VALUE_STRING &&
             text->m_pText) ||
            DsCompareInline(&n->entry.key, key) == 0) {
            found = &n->entry;
            break;
        }
    }
    return true;
}

CDS_Map::Entry* CDS_Map::Find(const RValue* key, uint32_t hash) {
    Node* n = FindNode(key, hash);
    return n ? &n->entry : nullptr;
}

void CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash) {
    DsProxy_Need(m_proxy, kDsKindMap, this, key);
    DsProxy_Need(m_proxy, kDsKindMap, this, value);
    Node* n = new Node{nullptr, nullptr, hash, {{{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_UNDEFINED}}};
    DsStore(m_proxy, &n->entry.key, key);
    DsStore(m_proxy, &n->entry.value, value);
    const uint32_t at = hash & m_mask;
    Bucket& b = m_buckets[at];
    n->prev = b.last;
    if (b.last) b.last->next = n;
    else b.first = n, m_used[at >> 6] |= uint64_t(1) << (at & 63);
    b.last = n;
    ++m_count;
    CountKey(&n->entry.key, 1);
}

void CDS_Map::AppendUnchecked(const RValue* key, const RValue* value) {
    m_appendedTwice = true;  // perhaps: the key is not looked for
    Append(key, value, DsMap_HashKey(key));
}

bool CDS_Map::Add(const RValue* key, const RValue* value, uint32_t hash) {
    return AddAt(Find(key, hash), key, value, hash);
}

bool CDS_Map::AddAt(const Entry* found, const RValue* key, const RValue* value, uint32_t hash) {
    if (found) return false;
    Append(key, value, hash);
    return true;
}

bool CDS_Map::AddNameValue(const char* key, double real, const char* text) {
    RValue k{{0}, 0, VALUE_UNDEFINED};
    RValue v{{0}, 0, VALUE_REAL};
    RValue_SetString(&k, key);
    v.val = real;
    if (text) RValue_SetString(&v, text);
    const bool added = Add(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out) {
    const uint32_t kind = RValue_Kind(key);
    if (kind == VALUE_VEC3 || kind == VALUE_VEC4 || kind == VALUE_VEC44 || kind == VALUE_ACCESSOR ||
        kind == VALUE_NULL || kind > VALUE_BOOL)
        RaiseRuntimeError("Illegal key type for ds_map");
    Set(key, value, out, DsMap_HashKey(key));
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out, uint32_t hash) {
    SetAt(Find(key, hash), key, value, out, hash);
}

namespace {
// Whether an entry's key and the key that found it are the same text byte for byte: then keeping
// the entry's key is storing the new one.
inline bool SameText(const RValue* a, const RValue* b) {
    if (RValue_Kind(a) != VALUE_STRING || RValue_Kind(b) != VALUE_STRING) return false;
    const RefString* x = a->pRefString;
    const RefString* y = b->pRefString;
    if (x == y) return true;
    return x && y && x->m_pText && y->m_pText && x->m_length == y->m_length &&
           std::memcmp(x->m_pText, y->m_pText, size_t(x->m_length > 0 ? x->m_length : 0)) == 0;
}
}  // namespace

void CDS_Map::SetAt(Entry* found, const RValue* key, const RValue* value, RValue* out, uint32_t hash) {
    if (found) {
        if (out) RValue_Copy(out, &found->value);
        if (SameText(&found->key, key)) {
            DsStoreInto(m_proxy, kDsKindMap, this, &found->value, value);
            return;
        }
        CountKey(&found->key, -1);
        DsStoreInto(m_proxy, kDsKindMap, this, &found->key, key);
        CountKey(&found->key, 1);
        DsStoreInto(m_proxy, kDsKindMap, this, &found->value, value);
        return;
    }
    if (out) RValue_Copy(out, value);
    Append(key, value, hash);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value, uint32_t hash) {
    return ReplaceAt(Find(key, hash), key, value, hash);
}

bool CDS_Map::ReplaceAt(Entry* found, const RValue* key, const RValue* value, uint32_t hash) {
    if (!found) {
        Append(key, value, hash);
        return false;
    }
    DsStoreInto(m_proxy, kDsKindMap, this, &found->value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key) {
    const uint32_t hash = DsMap_HashKey(key);
    Node* n = FindNode(key, hash);
    if (!n) return;
    const uint32_t at = hash & m_mask;
    Bucket& b = m_buckets[at];
    if (n->prev) n->prev->next = n->next;
    else b.first = n->next;
    if (n->next) n->next->prev = n->prev;
    else b.last = n->prev;
    if (!b.first) m_used[at >> 6] &= ~(uint64_t(1) << (at & 63));
    if (m_cursor == n) m_cursor = nullptr;
    CountKey(&n->entry.key, -1);
    RValue_Free(&n->entry.key);
    RValue_Free(&n->entry.value);
    delete n;
    --m_count;
}

RValue* CDS_Map::FindFirst() {
    const uint32_t b = NextUsed(0);
    if (b > m_mask) return nullptr;
    m_cursor = m_buckets[b].first;
    return &m_cursor->entry.key;
}

RValue* CDS_Map::FindLast() {
    for (uint32_t b = m_mask + 1; b-- > 0;)
        if (m_buckets[b].last) return &m_buckets[b].last->entry.key;
    return nullptr;
}

namespace {

// A text key meets a text entry as bytes: equal texts have equal hashes, so a text entry of another
// hash is passed over without the comparison (the walks below still visit every entry in order).
inline bool HasText(const RValue* v) {
    return RValue_Kind(v) == VALUE_STRING && v->pRefString && v->pRefString->m_pText;
}
struct KeyMatch {
    const RValue* key;
    bool text;
    uint32_t hash;
    explicit KeyMatch(const RValue* k) : key(k), text(HasText(k)), hash(text ? DsMap_HashKey(k) : 0) {}
    bool Equals(const CDS_Map::Node* n) const {
        if (text && n->hash != hash && HasText(&n->entry.key)) return false;
        return DsCompareInline(key, &n->entry.key) == 0;
    }
};

}  // namespace

RValue* CDS_Map::FindNext(const RValue* key) {
    Node* next = nullptr;
    if (MatchesInBucket(key)) {
        // The first match is the key's own entry: the one last handed out when it holds the key
        // (a walk), else the first equal one of its bucket.
        Node* first = m_cursor && !m_appendedTwice && DsCompareInline(&m_cursor->entry.key, key) == 0
                          ? m_cursor
                          : FindNode(key, DsMap_HashKey(key));
        next = first ? After(first) : nullptr;
    } else {
        const KeyMatch match(key);
        bool found = false;
        for (uint32_t b = 0; b <= m_mask && !next; ++b) {
            for (Node* n = m_buckets[b].first; n; n = n->next) {
                if (found) {
                    next = n;
                    break;
                }
                if (match.Equals(n)) found = true;
            }
        }
    }
    m_cursor = next;
    return next ? &next->entry.key : nullptr;
}

bool CDS_Map::NextOfCursor(const RValue* key, Node*& next) const {
    // FindNext's first way when the cursor holds the key: the kinds alike (two texts with
    // characters, or two reals) make DsCompareInline's answer one that cannot raise.
    const Node* cursor = m_cursor;
    if (!cursor || m_appendedTwice) return false;
    const RValue* held = &cursor->entry.key;
    const uint32_t kind = RValue_Kind(key);
    if (RValue_Kind(held) != kind) return false;
    if (kind == VALUE_STRING) {
        const RefString* text = key->pRefString;
        if (!text || !text->m_pText || !held->pRefString || !held->pRefString->m_pText) return false;
        if (held->pRefString != text && std::strcmp(held->pRefString->m_pText, text->m_pText) != 0)
            return false;
    } else if (kind != VALUE_REAL || Ds_CompareDoubles(held->val, key->val, g_DsPrecision) != 0) {
        return false;
    }
    if (!MatchesInBucket(key)) return false;
    next = After(cursor);
    return true;
}

RValue* CDS_Map::FindPrevious(const RValue* key) {
    const KeyMatch match(key);
    RValue* previous = nullptr;
    for (uint32_t b = 0; b <= m_mask; ++b) {
        for (Node* n = m_buckets[b].first; n; n = n->next) {
            if (match.Equals(n)) return previous;
            previous = &n->entry.key;
        }
    }
    return nullptr;
}

void CDS_Map::FreeNodes(bool destroyMarked) {
    for (uint32_t b = 0; b <= m_mask; ++b) {
        // Each node leaves its chain before its values go: a nested destruction or a release
        // never finds a half-freed node here.
        while (Node* n = m_buckets[b].first) {
            if (destroyMarked && (n->entry.value.kind & kDsMarks)) Ds_DestroyMarked(&n->entry.value);
            m_buckets[b].first = n->next;
            if (n->next) n->next->prev = nullptr;
            else m_buckets[b].last = nullptr, m_used[b >> 6] &= ~(uint64_t(1) << (b & 63));
            --m_count;
            if (m_cursor == n) m_cursor = nullptr;
            CountKey(&n->entry.key, -1);
            n->entry.value.kind &= ~kDsMarks;
            RValue_Free(&n->entry.key);
            RValue_Free(&n->entry.value);
            delete n;
        }
    }
    m_count = 0;
    m_appendedTwice = false;
}

void CDS_Map::Clear() {
    DsClearPass pass(&m_visitStamp);
    FreeNodes(true);
    DsProxy_Release(m_proxy);
}

void CDS_Map::Assign(const CDS_Map* source) {
    if (source == this) return;
    FreeNodes(false);
    if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(kDsKindMap, this);
    source->ForEach([this](const Entry& e) { Append(&e.key, &e.value, DsMap_HashKey(&e.key)); });
}

void CDS_Map::MarkValues() const {
    ForEach([](const Entry& e) {
        GCMarkValue(&e.key);
        GCMarkValue(&e.value);
    });
}
