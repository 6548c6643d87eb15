// The ds_map builtins. Every one holds "DsMutex" from before its first argument is read to its
// return (a runtime error leaving the builtin releases it), because services and extensions fill
// maps from other threads. Values and keys handed to scripts lose their nesting marks.
#include "ds/DS_BuiltinSupport.h"
#include "ds/DS_Text.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "vm/Code_Function.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Slots.h"

namespace ds_builtins {
namespace {

using Maps = Family<CDS_Map, g_DsMaps, true>;

CDS_Map* MapArg(const RValue* args, int argc) { return Maps::Get(args, argc); }

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    // The count is read before a slot is taken, so an error raised while reading it leaves no
    // empty slot behind. A count such as 0 still gives 256 buckets, because the constructor
    // replaces values below 1.
    const int32_t buckets = argc > 0 ? ArgInt(args, argc, 0) : kDsMapDefaultBuckets;
    const int32_t h = DsMap_AllocSlot();
    g_DsMaps.entries[h] = new CDS_Map(buckets);
    RValue_SetReal(&result, double(h));
}

void F_Destroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    const int32_t h = ArgInt(args, argc, 0);
    if (DestroyLenientCheck(g_DsMaps, h)) DsMap_DestroyHandle(h);
}

void F_Add(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) SetFlag(result, m->Add(Arg(args, argc, 1), Arg(args, argc, 2)));
}

void F_Set(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) m->Set(Arg(args, argc, 1), Arg(args, argc, 2), nullptr);
}

void F_SetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    // The new value is copied to the result before the handle is looked up, so the answer is the
    // value given even where no map is found and nothing is stored.
    RValue_Copy(&result, Arg(args, argc, 2));
    if (CDS_Map* m = MapArg(args, argc)) m->Set(Arg(args, argc, 1), Arg(args, argc, 2), nullptr);
}

void F_SetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) {
        // Set writes the value the key held before into the result, or the new value for a new
        // key. If "a" holds 3, storing 4 answers 3; if "a" is absent, it answers 4.
        m->Set(Arg(args, argc, 1), Arg(args, argc, 2), &result);
        // The old value may name an owned container, so its mark bits are taken off before scripts
        // see it.
        result.kind &= kKindMask;
    }
}

// The add forms take a real (whole kind word 0) naming a live container of the mark's kind.
template <uint32_t Mark>
void F_AddNested(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    CDS_Map* m = MapArg(args, argc);
    if (!m) return;
    const RValue* v = Arg(args, argc, 2);
    // The handle is cut towards zero, so 3.7 names container 3. Because the whole kind word is
    // compared, a real that already carries a mark fails the test and is refused.
    const int32_t h = v->kind == VALUE_REAL ? TruncateToInt32(v->val) : -1;
    const bool valid = v->kind == VALUE_REAL && (Mark == kDsMarkList ? g_DsLists.Get(h) : (void*)g_DsMaps.Get(h));
    if (!valid) {
        RaiseRuntimeError(Mark == kDsMarkList ? "Invalid list index for value" : "Invalid map index for value");
        return;
    }
    // The mark goes on a local copy, so the caller's argument stays an ordinary real. A real owns
    // no reference, so the copy needs no release. Its kind 0 becomes 0x80000000 for a map or
    // 0x40000000 for a list.
    RValue marked = *v;
    marked.kind |= Mark;
    SetFlag(result, m->Add(Arg(args, argc, 1), &marked));
}

void F_Replace(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) SetFlag(result, m->Replace(Arg(args, argc, 1), Arg(args, argc, 2)));
}

// The replace forms read the handle as an integer; the value keeps its kind with the mark set.
template <uint32_t Mark>
void F_ReplaceNested(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    const int32_t self = ArgInt(args, argc, 0);
    CDS_Map* m = Require(g_DsMaps, self);
    if (!m) return;
    const int32_t h = ArgInt(args, argc, 2);
    // Destroying a map also destroys the maps marked inside it, so a map marked as its own value
    // would be reached again from its own destruction.
    if (Mark == kDsMarkMap && h == self) {
        RaiseRuntimeError("Unable to use same map for replace");
        return;
    }
    if (Mark == kDsMarkList ? !g_DsLists.Get(h) : !g_DsMaps.Get(h)) {
        RaiseRuntimeError(Mark == kDsMarkList ? "Invalid list index for value" : "Invalid map index for value");
        return;
    }
    RValue marked = *Arg(args, argc, 2);
    // The top four bits are cleared before the mark goes in, so an old mark does not survive
    // beside the new one: 0x40000000 given to the map form is stored as 0x80000000.
    marked.kind = (marked.kind & 0x0FFFFFFFu) | Mark;
    SetFlag(result, m->Replace(Arg(args, argc, 1), &marked));
}

void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) m->Delete(Arg(args, argc, 1));
}

void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) SetFlag(result, m->Exists(Arg(args, argc, 1)));
}

// Keys picks whether keys or values are collected. Both forms walk with ForEach, so on an
// unchanged map, with both starting at index 0, item i of one result belongs to item i of the
// other.
template <bool Keys>
void F_ToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    CDS_Map* m = MapArg(args, argc);
    if (!m) return;
    int32_t index = 0;
    if (argc >= 2) {
        const RValue* a = &args[1];
        if (RValue_Kind(a) != VALUE_ARRAY) {
            RaiseRuntimeError("expected array got %s\n", KindName(a));
            return;
        }
        // A given array is extended: with length 3, the first item goes to index 3. A null array
        // record counts as length 0.
        RValue_Copy(&result, a);
        index = a->pRefArray ? a->pRefArray->m_length : 0;
    }
    m->ForEach([&](const CDS_Map::Entry& e) {
        RValue item = {{0}, 0, VALUE_UNDEFINED};
        DsCopyOut(&item, Keys ? &e.key : &e.value);
        SetValueAtIndex(&result, &item, nullptr, index++);
        RValue_Free(&item);
    });
}

void F_FindValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    CDS_Map* m = MapArg(args, argc);
    if (!m) return;
    if (CDS_Map::Entry* e = m->Find(Arg(args, argc, 1))) DsCopyOut(&result, &e->value);
}

// The in-line runs of ds_map_find_value, ds_map_exists, ds_map_set, ds_map_replace and ds_map_add
// (VM_BuiltinKernels.h): a real naming a live map and a key that is a text or a real, under
// "DsMutex" as the handlers. A real key is left to the handler where its hash is that of the
// unset mark, the one key its comparison could raise against; so is any value taken, given or
// replaced that is neither plain nor a text (the collector's business). The arguments are released
// and the answer takes the last one's slot, as the call leaves them.
[[gnu::always_inline]] inline bool InlineKey(const RValue* key, uint32_t& hash) {
    const uint32_t kind = RValue_Kind(key);
    if (kind != VALUE_STRING && kind != VALUE_REAL) return false;
    hash = DsMap_HashKey(key);
    return kind == VALUE_STRING || hash != 0;
}
[[gnu::always_inline]] inline bool InlineValue(const RValue* v) { return DsPlainKind(v->kind) || RValue_Kind(v) == VALUE_STRING; }

template <bool Exists>
uint8_t* RunLookup(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    uint32_t hash;
    // A null return sends the call to the ordinary handler, which reads the arguments again, so
    // the refusals here and below come before any argument is changed.
    if (!RealArgs(args, 2, 1) || !InlineKey(&args[1], hash)) return nullptr;
    RValue result = VM_UndefinedResult();
    {
        // The lock covers just the lookup and the copy. The hash is worked out before it, and the
        // key is released after it.
        DsLockScope lock;
        CDS_Map* m = g_DsMaps.Get(RealArgInt(args, 0));
        if (!m) return nullptr;
        const CDS_Map::Entry* e = m->Find(&args[1], hash);
        if (Exists) {
            result.val = e ? 1.0 : 0.0;
            result.kind = VALUE_REAL;
        } else if (e) {
            if (!InlineValue(&e->value)) return nullptr;
            DsCopyOut(&result, &e->value);
        }
    }
    // The key is moved to a local so that the answer can take its slot first, and the stack never
    // shows a released value. The handle in args[0] is a real and needs no release.
    RValue key = args[1];
    args[1] = result;
    RValue_Free(&key);
    // Stepping 16 bytes, one RValue, drops the handle and leaves sp on the answer: two arguments
    // in, one value out.
    return sp + 16;
}

enum StoreOp { kStoreSet, kStoreReplace, kStoreAdd };
template <StoreOp Op>
uint8_t* RunStore(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    uint32_t hash;
    if (!RealArgs(args, 3, 1) || !InlineKey(&args[1], hash) || !InlineValue(&args[2])) return nullptr;
    RValue result = VM_UndefinedResult();
    {
        DsLockScope lock;
        CDS_Map* m = g_DsMaps.Get(RealArgInt(args, 0));
        if (!m) return nullptr;
        // The lookup and the store share one hold of the lock, which keeps e valid: the At forms
        // require that the map has not changed since Find.
        CDS_Map::Entry* e = m->Find(&args[1], hash);
        // Set and replace may overwrite a present value, so its kind is checked before the map is
        // touched; the handler must find the map as it was. Add skips the check.
        if (Op != kStoreAdd && e && !InlineValue(&e->value)) return nullptr;
        if (Op == kStoreSet) {
            m->SetAt(e, &args[1], &args[2], nullptr, hash);
        } else {
            const bool done = Op == kStoreAdd ? m->AddAt(e, &args[1], &args[2], hash)
                                              : m->ReplaceAt(e, &args[1], &args[2], hash);
            result.val = done ? 1.0 : 0.0;
            result.kind = VALUE_REAL;
        }
    }
    return VM_PlaceInlineResult<3>(sp, result);
}

template <uint32_t Mark>
void F_IsMarked(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    CDS_Map* m = MapArg(args, argc);
    if (!m) return;
    // The mark is tested on the stored kind word, before any copy strips it: 0x40000000 answers
    // true for the list form and false for the map form. A missing key leaves the result as it
    // came.
    if (CDS_Map::Entry* e = m->Find(Arg(args, argc, 1))) SetBool(result, (e->value.kind & Mark) != 0);
}

// Null means there is no key to hand out, and the result is then left as it came. The pointer
// leads into a map entry, so callers copy through here while they still hold the lock.
void CopyKey(RValue& result, const RValue* key) {
    if (key) DsCopyOut(&result, key);
}

void F_FindPrevious(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindPrevious(Arg(args, argc, 1)));
}

void F_FindNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindNext(Arg(args, argc, 1)));
}

void F_FindFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindFirst());
}

void F_FindLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindLast());
}

bool MapRead(CDS_Map* map, const char* text, bool) { return DsMap_ReadFromString(map, text); }

}  // namespace

void RegisterMapBuiltins() {
    RegisterBuiltin("ds_map_create", F_Create, 0, 0);
    RegisterBuiltin("ds_map_destroy", F_Destroy, 1, 0);
    RegisterBuiltin("ds_map_clear", Maps::Clear, 1, 0);
    RegisterBuiltin("ds_map_copy", Maps::Copy, 2, 0);
    RegisterBuiltin("ds_map_size", Maps::Size, 1, 0);
    RegisterBuiltin("ds_map_empty", Maps::Empty, 1, 0);
    RegisterBuiltin("ds_map_add", F_Add, 3, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapAdd, F_Add, RunStore<kStoreAdd>);
    RegisterBuiltin("ds_map_set", F_Set, 3, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapSet, F_Set, RunStore<kStoreSet>);
    RegisterBuiltin("ds_map_set_pre", F_SetPre, 3, 0);
    RegisterBuiltin("ds_map_set_post", F_SetPost, 3, 0);
    RegisterBuiltin("ds_map_add_list", F_AddNested<kDsMarkList>, 3, 0);
    RegisterBuiltin("ds_map_add_map", F_AddNested<kDsMarkMap>, 3, 0);
    RegisterBuiltin("ds_map_replace", F_Replace, 3, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapReplace, F_Replace, RunStore<kStoreReplace>);
    RegisterBuiltin("ds_map_replace_list", F_ReplaceNested<kDsMarkList>, 3, 0);
    RegisterBuiltin("ds_map_replace_map", F_ReplaceNested<kDsMarkMap>, 3, 0);
    RegisterBuiltin("ds_map_delete", F_Delete, 2, 0);
    RegisterBuiltin("ds_map_exists", F_Exists, 2, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapExists, F_Exists, RunLookup<true>);
    // The count of -1 goes with a handler that tests argc itself: F_ToArray takes the array to
    // extend as an optional second argument.
    RegisterBuiltin("ds_map_keys_to_array", F_ToArray<true>, -1, 0);
    RegisterBuiltin("ds_map_values_to_array", F_ToArray<false>, -1, 0);
    RegisterBuiltin("ds_map_find_value", F_FindValue, 2, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapFindValue, F_FindValue, RunLookup<false>);
    RegisterBuiltin("ds_map_is_map", F_IsMarked<kDsMarkMap>, 2, 0);
    RegisterBuiltin("ds_map_is_list", F_IsMarked<kDsMarkList>, 2, 0);
    RegisterBuiltin("ds_map_find_previous", F_FindPrevious, 2, 0);
    RegisterBuiltin("ds_map_find_next", F_FindNext, 2, 0);
    RegisterBuiltin("ds_map_find_first", F_FindFirst, 1, 0);
    RegisterBuiltin("ds_map_find_last", F_FindLast, 1, 0);
    RegisterBuiltin("ds_map_write", Maps::WriteText<DsMap_WriteToString>, 1, 0);
    // The third argument is accepted and changes nothing: maps have no legacy layout.
    RegisterBuiltin("ds_map_read", Maps::ReadText<MapRead>, 2, 0);
    RegisterSecureMapBuiltins();
}

}  // namespace ds_builtins
