#include "ds/DS_Storage.h"

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "runtime/GCState.h"

DS_GCProxy::DS_GCProxy(int32_t kind, void* container)
    : KQObjectBase(0, VALUE_UNSET), m_kind(kind), m_container(container) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_CONTAINER);
    GCContainer_Add(this);
}

void DS_GCProxy::Detach() {
    m_kind = -1;
    m_container = nullptr;
    GCContainer_Remove(this);
}

bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    switch (m_kind) {
        case kDsKindMap: static_cast<CDS_Map*>(m_container)->MarkValues(); break;
        case kDsKindList: static_cast<CDS_List*>(m_container)->MarkValues(); break;
        case kDsKindStack: static_cast<CDS_Stack*>(m_container)->MarkValues(); break;
        case kDsKindQueue: static_cast<CDS_Queue*>(m_container)->MarkValues(); break;
        case kDsKindPriority: static_cast<CDS_Priority*>(m_container)->MarkValues(); break;
        case kDsKindGrid: static_cast<CDS_Grid*>(m_container)->MarkValues(); break;
        default: break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepSmallMap) {
    KQObjectBase::Free(keepSmallMap);
    delete this;
}

void DS_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    if (deferred) deferred->AddArray(this);
    else delete this;
}

void DsStore(DS_GCProxy* proxy, RValue* slot, const RValue* value) {
    if (slot == value) return;
    const uint32_t kind = value->kind;
    const uint32_t flags = value->flags & ~uint32_t(RVFLAG_OWNED);
    void* const p = value->ptr;
    if (RValue_IsTracedKind(kind)) {
        // Only a traced value's barrier reads the owner. Numbers and texts leave the owner stack
        // (the main thread's) alone, which is what lets services fill maps on their own threads.
        GCOwnerScope owner(proxy);
        RValue_TakeReference(kind, p);
    } else if (RValue_IsRefKind(kind)) {
        // A text in a container may be copied out or released on a service's thread (under the
        // lock): its count turns shared (atomic) before it goes in.
        if ((kind & kKindMask) == VALUE_STRING) RefString_Share(static_cast<RefString*>(p));
        RValue_TakeReference(kind, p);
    }
    RValue_Free(slot);
    slot->ptr = p;
    slot->flags = flags;
    slot->kind = kind;
}

void DsCopyOutSlow(RValue* out, const RValue* entry) {
    RValue_Copy(out, entry);
    out->flags &= ~uint32_t(RVFLAG_OWNED);
    out->kind &= kKindMask;
}
