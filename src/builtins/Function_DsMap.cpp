// The ds_map builtins. Every one but the secure file ones holds "DsMutex" from before its first
// argument is read to its return (a runtime error leaving the builtin releases it), because
// services and extensions fill maps from other threads. Values and keys handed to scripts lose
// their nesting marks. The ds_map_secure_* builtins, registered last, save and load a map in the
// secure map file form (ds/DS_SecureMap.h).
#include <cstring>
#include <string>

#include "builtins/DsArgs.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_SecureMap.h"
#include "ds/DS_Text.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Slots.h"

namespace {

using namespace ds_args;

using Maps = Family<CDS_Map, g_DsMaps, true>;

CDS_Map* MapArg(const RValue* args, int argc) { return Maps::Get(args, argc); }

BUILTIN(F_Create) {
    DsLockScope lock;
    const int32_t buckets = HasArg(argc, 0) ? ParamI32(args, argc, 0) : kDsMapDefaultBuckets;
    const int32_t h = DsMap_AllocSlot();
    g_DsMaps.entries[h] = new CDS_Map(buckets);
    SetReal(result, double(h));
}

BUILTIN(F_Destroy) {
    DsLockScope lock;
    const int32_t h = ParamI32(args, argc, 0);
    if (DestroyLenientCheck(g_DsMaps, h)) DsMap_DestroyHandle(h);
}

BUILTIN(F_Add) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) SetFlag(result, m->Add(Arg(args, argc, 1), Arg(args, argc, 2)));
}

BUILTIN(F_Set) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) m->Set(Arg(args, argc, 1), Arg(args, argc, 2), nullptr);
}

BUILTIN(F_SetPre) {
    DsLockScope lock;
    RValue_Copy(&result, Arg(args, argc, 2));
    if (CDS_Map* m = MapArg(args, argc)) m->Set(Arg(args, argc, 1), Arg(args, argc, 2), nullptr);
}

BUILTIN(F_SetPost) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) {
        m->Set(Arg(args, argc, 1), Arg(args, argc, 2), &result);
        result.kind &= kKindMask;
    }
}

// The add forms take a real (whole kind word 0) naming a live container of the mark's kind.
template <uint32_t Mark>
BUILTIN(F_AddNested) {
    DsLockScope lock;
    CDS_Map* m = MapArg(args, argc);
    if (!m) return;
    const RValue* v = Arg(args, argc, 2);
    const int32_t h = v->kind == VALUE_REAL ? TruncateToInt32(v->val) : -1;
    const bool valid = v->kind == VALUE_REAL && (Mark == kDsMarkList ? g_DsLists.Get(h) : (void*)g_DsMaps.Get(h));
    if (!valid) {
        RaiseRuntimeError(Mark == kDsMarkList ? "Invalid list index for value" : "Invalid map index for value");
        return;
    }
    RValue marked = *v;
    marked.kind |= Mark;
    SetFlag(result, m->Add(Arg(args, argc, 1), &marked));
}

BUILTIN(F_Replace) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) SetFlag(result, m->Replace(Arg(args, argc, 1), Arg(args, argc, 2)));
}

// The replace forms read the handle as an integer; the value keeps its kind with the mark set.
template <uint32_t Mark>
BUILTIN(F_ReplaceNested) {
    DsLockScope lock;
    const int32_t target = ParamI32(args, argc, 0);
    CDS_Map* m = Require(g_DsMaps, target);
    if (!m) return;
    const int32_t h = ParamI32(args, argc, 2);
    if (Mark == kDsMarkMap && h == target) {
        RaiseRuntimeError("Unable to use same map for replace");
        return;
    }
    if (Mark == kDsMarkList ? !g_DsLists.Get(h) : !g_DsMaps.Get(h)) {
        RaiseRuntimeError(Mark == kDsMarkList ? "Invalid list index for value" : "Invalid map index for value");
        return;
    }
    RValue marked = *Arg(args, argc, 2);
    marked.kind = (marked.kind & 0x0FFFFFFFu) | Mark;
    SetFlag(result, m->Replace(Arg(args, argc, 1), &marked));
}

BUILTIN(F_Delete) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) m->Delete(Arg(args, argc, 1));
}

BUILTIN(F_Exists) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) SetFlag(result, m->Exists(Arg(args, argc, 1)));
}

template <bool Keys>
BUILTIN(F_ToArray) {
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

BUILTIN(F_FindValue) {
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
[[gnu::always_inline]] inline bool InlineValue(const RValue* v) { return DsPlainKind(v->kind) || RValue_Kind(v) == VALUE_STRING; }

// What a lookup or a walk's step leaves: the key (the second argument) released and the answer in
// its slot; the map's handle, a real, holds nothing to release. The new top.
[[gnu::always_inline]] inline uint8_t* AnswerOverKey(uint8_t* sp, const RValue& result) {
    RValue* key = reinterpret_cast<RValue*>(sp) + 1;
    const VM_ValueBits held = VM_ReadValueBits(key);
    VM_MoveValueBits(key, &result);  // (the result was written in parts)
    VM_ReleaseValueBits(held);
    return sp + 16;
}

// A kernel's work on the live map its first argument (a real) names, of `Count` arguments, under
// "DsMutex" as the handlers: `body(map)`'s answer; false, with nothing done, where the first
// argument names no map.
template <int Count, typename Body>
[[gnu::always_inline]] inline bool OnMap(const RValue* args, Body&& body) {
    if (!RealArgs(args, Count, 1)) return false;
    DsLockScope lock;
    CDS_Map* m = RealArgContainer(g_DsMaps, args, 0);
    return m && body(m);
}

template <bool Exists>
uint8_t* RunLookup(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    RValue result = VM_UndefinedResult();
    const bool done = OnMap<2>(args, [&](CDS_Map* m) {
        uint32_t hash;
        CDS_Map::Entry* e;
        if (!m->FindTextOrReal(&args[1], hash, e)) return false;
        if (Exists) {
            result.val = e ? 1.0 : 0.0;
            result.kind = VALUE_REAL;
        } else if (e) {
            if (!InlineValue(&e->value)) return false;
            DsCopyOut(&result, &e->value);
        }
        return true;
    });
    return done ? AnswerOverKey(sp, result) : nullptr;
}

enum StoreOp { kStoreSet, kStoreReplace, kStoreAdd };
template <StoreOp Op>
uint8_t* RunStore(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    if (!InlineValue(&args[2])) return nullptr;
    RValue result = VM_UndefinedResult();
    const bool done = OnMap<3>(args, [&](CDS_Map* m) {
        uint32_t hash;
        CDS_Map::Entry* e;
        if (!m->FindTextOrReal(&args[1], hash, e)) return false;
        if (Op != kStoreAdd && e && !InlineValue(&e->value)) return false;
        if (Op == kStoreSet) {
            m->SetAt(e, &args[1], &args[2], nullptr, hash);
        } else {
            const bool stored = Op == kStoreAdd ? m->AddAt(e, &args[1], &args[2], hash)
                                                : m->ReplaceAt(e, &args[1], &args[2], hash);
            result.val = stored ? 1.0 : 0.0;
            result.kind = VALUE_REAL;
        }
        return true;
    });
    return done ? VM_PlaceInlineResult<3>(sp, result) : nullptr;
}

template <uint32_t Mark>
BUILTIN(F_IsMarked) {
    DsLockScope lock;
    CDS_Map* m = MapArg(args, argc);
    if (!m) return;
    if (CDS_Map::Entry* e = m->Find(Arg(args, argc, 1))) SetBool(result, (e->value.kind & Mark) != 0);
}

void CopyKey(RValue& result, const RValue* key) {
    if (key) DsCopyOut(&result, key);
}

BUILTIN(F_FindPrevious) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindPrevious(Arg(args, argc, 1)));
}

BUILTIN(F_FindNext) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindNext(Arg(args, argc, 1)));
}

BUILTIN(F_FindFirst) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindFirst());
}

BUILTIN(F_FindLast) {
    DsLockScope lock;
    if (CDS_Map* m = MapArg(args, argc)) CopyKey(result, m->FindLast());
}

// The in-line runs of a walk (loot's shop: ds_map_find_first, then ds_map_find_next of the key
// just handed out): a real naming a live map, under "DsMutex" as the handlers, and a key handed out
// that is plain or a text. ds_map_find_next takes the walk's own step only (CDS_Map::NextOfCursor);
// any other key goes to the handler. The key argument is released and the answer takes its slot.
uint8_t* RunFindFirst(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    RValue result = VM_UndefinedResult();
    const bool done = OnMap<1>(args, [&](CDS_Map* m) {
        // (the cursor is left where the handler would leave it, whoever hands the key out)
        const RValue* key = m->FindFirst();
        if (key) {
            if (!InlineValue(key)) return false;
            DsCopyOut(&result, key);
        }
        return true;
    });
    if (!done) return nullptr;
    VM_MoveValueBits(&args[0], &result);  // (the result was written in parts)
    return sp;
}

uint8_t* RunFindNext(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    RValue result = VM_UndefinedResult();
    const bool done = OnMap<2>(args, [&](CDS_Map* m) {
        CDS_Map::Node* next;
        if (!m->NextOfCursor(&args[1], next)) return false;
        if (next) {
            if (!InlineValue(&next->entry.key)) return false;
            DsCopyOut(&result, &next->entry.key);
        }
        m->HandOut(next);
        return true;
    });
    return done ? AnswerOverKey(sp, result) : nullptr;
}

bool MapRead(CDS_Map* map, const char* text, bool) { return DsMap_ReadFromString(map, text); }

// ---- secure map files (the file form is DS_SecureMap.h's) ----

BUILTIN(F_SecureSave) {
    SetReal(result, 0.0);
    const int32_t map = ParamI32(args, argc, 0);
    const char* name = HasArg(argc, 1) ? ParamText(args, argc, 1) : "";
    const std::string data = SecureMap_Encode(map);
    // A file that cannot be written is not reported: the result stays 0.
    WriteSaveFile(name, data.data(), data.size());
}

BUILTIN(F_SecureLoad) {
    SetReal(result, -1.0);
    const char* name = HasArg(argc, 0) ? ParamText(args, argc, 0) : "";
    uint32_t size = 0;
    char* file = FileArea_ReadSaveFile(name, &size);
    if (!file) return;
    if (size >= kSecureCheckLength && SecureMap_CheckMatches(file, kSecureCheckLength)) {
        // The reader put a zero byte after the file, so the text ends inside it.
        SetReal(result, SecureMap_Decode(file + kSecureCheckLength));
    }
    MemFree(file);
}

BUILTIN(F_SecureLoadBuffer) {
    SetReal(result, -1.0);
    IBuffer* buffer = GetBuffer(ParamI32(args, argc, 0));
    if (!buffer) return;
    char check[kSecureCheckLength];
    const int32_t got = buffer->ReadBytes(check, 1, int32_t(kSecureCheckLength));
    if (!SecureMap_CheckMatches(check, size_t(got > 0 ? got : 0))) return;
    const int32_t rest = buffer->Size() - buffer->Position();
    if (rest <= 0) return;
    std::string encoded(size_t(rest), '\0');
    const int32_t read = buffer->ReadBytes(encoded.data(), 1, rest);
    encoded.resize(size_t(read > 0 ? read : 0));
    // The text ends at the first zero byte (std::string keeps the bytes after it; c_str stops there).
    SetReal(result, SecureMap_Decode(encoded.c_str()));
}

BUILTIN(F_SecureSaveBuffer) {
    SetReal(result, 0.0);
    const int32_t map = ParamI32(args, argc, 0);
    const int32_t handle = ParamI32(args, argc, 1);
    // The string is released also when the write raises "Illegal Buffer Index %d".
    struct OwnedText {
        RValue value{{0}, 0, VALUE_STRING};
        ~OwnedText() { RValue_Free(&value); }
    } text;
    const std::string data = SecureMap_Encode(map);
    text.value.pRefString = RefString_CreateLen(data.data(), int32_t(data.size()));
    SetReal(result, WriteBufferValue(handle, BUFFER_TEXT, &text.value));
}

const BuiltinRow kRows[] = {
    {"ds_map_create", F_Create, 0},
    {"ds_map_destroy", F_Destroy, 1},
    {"ds_map_clear", Maps::Clear, 1},
    {"ds_map_copy", Maps::Copy, 2},
    {"ds_map_size", Maps::Size, 1},
    {"ds_map_empty", Maps::Empty, 1},
    {"ds_map_add", F_Add, 3},
    {"ds_map_set", F_Set, 3},
    {"ds_map_set_pre", F_SetPre, 3},
    {"ds_map_set_post", F_SetPost, 3},
    {"ds_map_add_list", F_AddNested<kDsMarkList>, 3},
    {"ds_map_add_map", F_AddNested<kDsMarkMap>, 3},
    {"ds_map_replace", F_Replace, 3},
    {"ds_map_replace_list", F_ReplaceNested<kDsMarkList>, 3},
    {"ds_map_replace_map", F_ReplaceNested<kDsMarkMap>, 3},
    {"ds_map_delete", F_Delete, 2},
    {"ds_map_exists", F_Exists, 2},
    {"ds_map_keys_to_array", F_ToArray<true>, -1},
    {"ds_map_values_to_array", F_ToArray<false>, -1},
    {"ds_map_find_value", F_FindValue, 2},
    {"ds_map_is_map", F_IsMarked<kDsMarkMap>, 2},
    {"ds_map_is_list", F_IsMarked<kDsMarkList>, 2},
    {"ds_map_find_previous", F_FindPrevious, 2},
    {"ds_map_find_next", F_FindNext, 2},
    {"ds_map_find_first", F_FindFirst, 1},
    {"ds_map_find_last", F_FindLast, 1},
    {"ds_map_write", Maps::WriteText<DsMap_WriteToString>, 1},
    // The third argument is accepted and changes nothing: maps have no legacy layout.
    {"ds_map_read", Maps::ReadText<MapRead>, 2},
    {"ds_map_secure_save", F_SecureSave, 2},
    {"ds_map_secure_load", F_SecureLoad, 1},
    {"ds_map_secure_load_buffer", F_SecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_SecureSaveBuffer, 2},
};

}  // namespace

void Builtins_RegisterDsMap() {
    RegisterRows(kRows);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapAdd, F_Add, RunStore<kStoreAdd>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapSet, F_Set, RunStore<kStoreSet>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapReplace, F_Replace, RunStore<kStoreReplace>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapExists, F_Exists, RunLookup<true>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapFindValue, F_FindValue, RunLookup<false>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapFindFirst, F_FindFirst, RunFindFirst);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsMapFindNext, F_FindNext, RunFindNext);
}
