// The locals struct of a run or call: made by the entry and the inline script call, released by
// whoever made it when the run or call ends. A script call's struct whose code only reads and
// writes its locals by name goes back to the code instead, its cells kept (unset) and out of the
// collector, and the code's next call takes it: no struct, map or cell is made or freed per call,
// and no freed cell drops the callers' cached local cells.
// A struct taken back stays out of the collector's table while its call runs (the frame owns it):
// no collection step runs inside a run, nothing but a closure made of it can hold it past its call,
// and a store into it is seen by the write barrier as a store into a container the collection
// does not trace (the stored object is queued). A closure that takes it brings it into the
// collector first (VM_LocalsEscape).
#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "vm/Code_Main.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FastPaths.h"

KQObjectBase* NewLocalsObject(int32_t slotCount, int32_t declared) {
    KQObjectBase* locals = NewScriptObject(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (!locals) return nullptr;
    locals->SetClassName("Locals");
    locals->SetPrototype(nullptr);
    // Code declaring a few locals gets a map made for as many (four slots take three members
    // below the growth threshold): a struct kept for the code's next call is walked whole by each
    // return (VM_ReleaseCallLocals). A local the code did not declare grows it as any other.
    constexpr uint32_t kSmallMapSlots = 4;
    const int32_t mapFor = declared >= 0 ? declared : slotCount;
    if (mapFor > 0 && mapFor <= 3) {
        if (PropertyMap* map = locals->m_propertyMap) {
            if (map->Count() == 0) map->ClearTo(kSmallMapSlots);
        } else {
            locals->m_propertyMap = new PropertyMap(kSmallMapSlots);
        }
    }
    return locals;
}

// A locals cell left holding nothing (its value released or moved on by the caller).
[[gnu::always_inline]] static inline void UnsetCell(RValue* cell) {
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
}

// FreeNow takes the struct out of the collector's remembered sets first. Nothing holds a value of
// a finished run's locals uncounted: an array whose only holder a cell was goes first
// (Array_ReleaseFinal), its cell left unset.
void ReleaseLocalsObject(KQObjectBase* locals) {
    if (!locals) return;
    if (PropertyMap* map = locals->m_propertyMap) {
        for (auto& slot : *map) {
            RValue* cell = slot.value;
            if (RValue_Kind(cell) != VALUE_ARRAY || !cell->pRefArray) continue;
            Array_ReleaseFinal(cell->pRefArray);
            UnsetCell(cell);
        }
    }
    locals->FreeNow(false);
}

namespace {
// Structs kept per code: enough for a few levels of recursion, none beyond.
constexpr int32_t kSpareLocalsMax = 4;

// A struct as NewLocalsObject made it: nothing but its cells needs the release's work (no weak
// reference to clear or scope link, no slots, no prototype, no hooks).
bool PlainShell(const KQObjectBase* locals) {
    return locals->m_objectKind == OBJECT_KIND_PLAIN && !locals->m_slots && !locals->m_prototype &&
           !locals->m_extras && !locals->m_hookSet && !locals->m_freeDeletes;
}
}  // namespace

KQObjectBase* VM_TakeCallLocals(CCode* code, int32_t slotCount) {
    KQObjectBase* locals = code->m_spareLocals;
    return locals ? vmfast::TakeSpareLocals(code, locals, slotCount) : NewLocalsObject(slotCount, code->m_localsCount);
}

void VM_LocalsEscape(KQObjectBase* locals) {
    // In the collector as a struct made now (a collection under way counts it as marked).
    if (locals && locals->m_tableSlot < 0) locals->EnterCollector(OBJECT_KIND_PLAIN);
}

namespace {
// Keeps the struct for `code`'s next call (its cells already unset, the struct out of the
// collector).
[[gnu::always_inline]] inline void KeepSpare(CCode* code, KQObjectBase* locals) {
    locals->m_flags = OBJFLAG_EXTENSIBLE;
    locals->m_next = code->m_spareLocals;
    code->m_spareLocals = locals;
    ++code->m_spareLocalsCount;
}

// Releases the value of one of the struct's cells and leaves the cell unset; a function value (a
// dispose, it may be, to run) hands the whole struct to its release instead: false, the struct
// freed. Nothing holds a value of the call's locals uncounted once it returns: an array whose
// only holder this cell was goes now (Array_ReleaseFinal).
[[gnu::always_inline]] inline bool ReleaseCell(KQObjectBase* locals, RValue* cell) {
    switch (RValue_Kind(cell)) {
        case VALUE_STRING:
            if (cell->pRefString) RefString_Release(cell->pRefString);
            break;
        case VALUE_ARRAY:
            if (cell->pRefArray) Array_ReleaseFinal(cell->pRefArray);
            break;
        case VALUE_OBJECT:
            if (cell->pObj && cell->pObj->m_objectKind == OBJECT_KIND_FUNCTION) [[unlikely]] {
                locals->FreeNow(false);
                return false;
            }
            break;
        default:
            break;
    }
    UnsetCell(cell);
    return true;
}

// VM_ReleaseCallLocals for a struct the code may keep, in full: cells holding values to release
// (or a function value, which may be a dispose to run), a struct the collector knows. Cells
// already unset are passed over as holding nothing.
[[gnu::noinline]] void ReleaseCallLocalsFully(CCode* code, KQObjectBase* locals) {
    // A function value's call links its struct to the function's scope; nothing can follow the
    // link once the call is over (a closure that could would have marked the struct supplied).
    KQObjectBase* scope = locals->OuterScope();
    locals->SetOuterScope(nullptr);
    if (!PlainShell(locals)) {
        locals->SetOuterScope(scope);
        locals->FreeNow(false);
        return;
    }
    // Each value released and its cell left unset (a read of an unset local is the read of a
    // missing one). A function value may be a dispose the release runs: from there on the release
    // is the full one (the cells before it held none, and their values are released as it would).
    if (PropertyMap* map = locals->m_propertyMap) {
        for (auto& slot : *map)
            if (!ReleaseCell(locals, slot.value)) return;
    }
    // Out of the collector as FreeNow takes it out (a struct taken back from the code never
    // entered it: nothing to undo).
    if (locals->m_flags & (OBJFLAG_GRAY | OBJFLAG_REMEMBERED | OBJFLAG_CARDS)) [[unlikely]] {
        GCForgetGray(locals);
        GCRemoveFromRememberedSets(locals);
    }
    if (locals->m_tableSlot >= 0) GCObjectTable_Remove(locals);
    KeepSpare(code, locals);
}

// The rest of VM_ReleaseCallLocals's walk over a plain struct outside the collector from `slot`
// on, `left` entries from there to the map's last: each value released and its cell left
// unset, a function value handing the struct to the full release (as in ReleaseCallLocalsFully).
[[gnu::noinline]] void ReleaseRemainingCells(CCode* code, KQObjectBase* locals, const PropertyMap::Slot* slot,
                                             int32_t left) {
    locals->SetOuterScope(nullptr);  // the scope link goes, as in ReleaseCallLocalsFully
    for (; left > 0; ++slot) {
        if (!slot->hash) continue;
        --left;
        if (!ReleaseCell(locals, slot->value)) return;
    }
    KeepSpare(code, locals);
}
}  // namespace

namespace {
// A cell holding a struct that is no function value (a null struct too): nothing to release.
[[gnu::always_inline]] inline bool HoldsPlainStruct(const RValue* cell) {
    return RValue_Kind(cell) == VALUE_OBJECT && (!cell->pObj || cell->pObj->m_objectKind != OBJECT_KIND_FUNCTION);
}

[[gnu::always_inline]] inline void ReleaseCallLocals(CCode* code, bool privateLocals, KQObjectBase* locals) {
    if (!privateLocals || code->m_spareLocalsCount >= kSpareLocalsMax) {
        locals->FreeNow(false);
        return;
    }
    // The common return, without a call: a struct as it was taken (plain, outside the collector)
    // whose cells hold no value to release, each left unset; the walk stops at the map's last
    // entry. From the first cell holding a reference on, the walk releases (ReleaseRemainingCells).
    const uintptr_t extras = reinterpret_cast<uintptr_t>(locals->m_slots) |
                             reinterpret_cast<uintptr_t>(locals->m_prototype) |
                             reinterpret_cast<uintptr_t>(locals->m_extras) | uintptr_t(locals->m_hookSet) |
                             uintptr_t(locals->m_freeDeletes) |
                             uintptr_t(locals->m_flags & (OBJFLAG_GRAY | OBJFLAG_REMEMBERED | OBJFLAG_CARDS));
    if (extras || locals->m_objectKind != OBJECT_KIND_PLAIN || locals->m_tableSlot >= 0) [[unlikely]]
        return ReleaseCallLocalsFully(code, locals);
    if (PropertyMap* map = locals->m_propertyMap) {
        const PropertyMap::Slot* slot = map->Slots();
        for (int32_t left = int32_t(map->Count()); left > 0; ++slot) {
            // `left` entries lie at or after `slot`: the empty slots before the next are passed by
            // a loop of their own.
            while (!slot->hash) ++slot;
            RValue* cell = slot->value;
            // A struct is no counted value: its cell is left unset as a real's is, unless the
            // struct is a function value (a dispose, it may be, to run: the release's).
            if (RValue_IsRefKind(cell->kind) && !HoldsPlainStruct(cell)) [[unlikely]]
                return ReleaseRemainingCells(code, locals, slot, left);
            --left;
            UnsetCell(cell);
        }
    }
    // The scope link a function value's call made goes (see ReleaseCallLocalsFully).
    KeepSpare(code, locals);
}
}  // namespace

void VM_ReleaseCallLocals(CCode* code, bool privateLocals, KQObjectBase* locals) {
    ReleaseCallLocals(code, privateLocals, locals);
}

void VM_EnterCallLocals(VMContext* context, CCode* code, int32_t slotCount) {
    if (code->m_spareLocals) return vmfast::EnterCallLocals(context, code, slotCount);
    // A new struct: no cache was filled from it. (A function value's call makes one of the run's
    // slot count; its map is still made for the locals the code declares.)
    context->locals = NewLocalsObject(slotCount, code->m_localsCount);
    context->localsSupplied = 0;
}

void VM_LeaveCallLocals(VMContext* context, CCode* code, bool privateLocals, KQObjectBase* locals) {
    ReleaseCallLocals(code, privateLocals, locals);
    if (const KQObjectBase* callerLocals = context->locals) {
        vmfast::ReturnToCallerCache(context, callerLocals);
    } else if (const VMFrame* frame = context->frame) {
        // A caller without locals (a wrapper script) hands back to code whose struct its own frame
        // saved: the cache before the callee's, when it serves that struct, is the one in use
        // again, as the wrapper's own return does not look (the wrapper's caller's first local
        // would otherwise search the caches for it).
        if (const KQObjectBase* outer = frame->callerLocals) {
            VMLocalCache* before = vmfast::PrevLocalCache(context, context->localCache);
            if (vmfast::CacheServes(before, outer)) context->localCache = before;
        }
    }
}

void VM_FreeSpareLocals(CCode* code) {
    while (KQObjectBase* locals = code->m_spareLocals) {
        code->m_spareLocals = locals->m_next;
        locals->m_next = nullptr;
        locals->Free(false);
        delete locals;
    }
    code->m_spareLocalsCount = 0;
}
