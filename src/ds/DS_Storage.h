// How containers keep script values: the store rule every container slot write follows, and the
// collector proxy that makes arrays and structs held only by a container reachable. A container
// makes its proxy when it first stores an array, struct or accessor, and detaches it when it is
// emptied or destroyed; a detached proxy (kind -1) never touches its former container again, so
// the collector may free it whenever it likes, on either thread. Entries keep their nesting marks
// (bit 31 owned map, bit 30 owned list) in the top bits of the kind word.
#pragma once

#include <cstdint>

#include "runtime/Object.h"
#include "runtime/RValue.h"

enum DsKind : int32_t {
    kDsKindMap = 1,
    kDsKindList = 2,
    kDsKindStack = 3,
    kDsKindQueue = 4,
    kDsKindGrid = 5,
    kDsKindPriority = 6,
};

inline constexpr uint32_t kDsMarkMap = 0x80000000u;
inline constexpr uint32_t kDsMarkList = 0x40000000u;
inline constexpr uint32_t kDsMarks = kDsMarkMap | kDsMarkList;

class DS_GCProxy : public KQObjectBase {
public:
    DS_GCProxy(int32_t kind, void* container);
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    // Kind -1 and out of the keep-alive container; the collector frees it in its own time.
    void Detach();

    int32_t m_kind;
    void* m_container;
};

// Gives up a container's proxy (none: nothing) and forgets it.
inline void DsProxy_Release(DS_GCProxy*& proxy) {
    if (proxy) proxy->Detach();
    proxy = nullptr;
}
// Makes the proxy when the value is of a traced kind and the container has none yet.
inline void DsProxy_Need(DS_GCProxy*& proxy, int32_t kind, void* container, const RValue* value) {
    if (!proxy && RValue_IsTracedKind(value->kind)) proxy = new DS_GCProxy(kind, container);
}

// The store rule's copy: the slot's old content is released and the value copied with its
// reference, the container's proxy standing as the owner for the write barrier. The kind word
// travels whole (marks included); an owning pointer's ownership stays with its original.
void DsStore(DS_GCProxy* proxy, RValue* slot, const RValue* value);
// Kinds whose copy is their bits and whose release does nothing (real, undefined, int32, int64,
// null, bool): between two of them the store rule and the copy out are plain copies.
inline constexpr uint32_t kDsPlainKindBits = (1u << VALUE_REAL) | (1u << VALUE_UNDEFINED) | (1u << VALUE_INT32) |
                                             (1u << VALUE_INT64) | (1u << VALUE_NULL) | (1u << VALUE_BOOL);
inline bool DsPlainKind(uint32_t kindWord) {
    const uint32_t k = kindWord & kKindMask;
    return k < 32 && ((kDsPlainKindBits >> k) & 1);
}
// DsStore's effect between plain kinds (distinct slots): nothing to reference, release or trace.
inline void DsStorePlain(RValue* slot, const RValue* value) {
    slot->ptr = value->ptr;
    slot->flags = value->flags & ~uint32_t(RVFLAG_OWNED);
    slot->kind = value->kind;
}
// The store rule whole: the proxy made when needed, then DsStore.
inline void DsStoreInto(DS_GCProxy*& proxy, int32_t kind, void* container, RValue* slot, const RValue* value) {
    if (DsPlainKind(value->kind) && DsPlainKind(slot->kind) && slot != value) [[likely]] {
        DsStorePlain(slot, value);
        return;
    }
    DsProxy_Need(proxy, kind, container, value);
    DsStore(proxy, slot, value);
}
// Releases a slot's content and leaves it undefined.
inline void DsReleaseSlot(RValue* slot) {
    RValue_Free(slot);
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_UNDEFINED;
}
// A copy for scripts: the value with its nesting marks cleared.
void DsCopyOutSlow(RValue* out, const RValue* entry);
inline void DsCopyOut(RValue* out, const RValue* entry) {
    if (DsPlainKind(entry->kind) && DsPlainKind(out->kind)) [[likely]] {
        out->ptr = entry->ptr;
        out->flags = entry->flags & ~uint32_t(RVFLAG_OWNED);
        out->kind = entry->kind & kKindMask;
        return;
    }
    DsCopyOutSlow(out, entry);
}
