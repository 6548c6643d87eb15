// The ds_list builtins: each validates the list handle, calls one list operation and turns its
// answer into the result. Only create and clear take "DsMutex"; the rest run unlocked on the
// main thread. Values handed to scripts lose their nesting marks.
#include "builtins/DsArgs.h"
#include "ds/DS_List.h"
#include "ds/DS_Text.h"
#include "platform/Console.h"
#include "vm/VM_BuiltinKernels.h"

namespace {

using namespace ds_args;

using Lists = Family<CDS_List, g_DsLists>;
// Creating and clearing hold "DsMutex": the services fill lists from other threads.
using LockedLists = Family<CDS_List, g_DsLists, true>;

BUILTIN(F_Destroy) {
    const int32_t h = ParamI32(args, argc, 0);
    if (DestroyLenientCheck(g_DsLists, h)) DsList_DestroyHandle(h);
}

[[gnu::noinline]] void AddAll(int argc, RValue* args) {
    if (argc < 2) {
        RaiseRuntimeError("%s", kNoSuchStructure);
        return;
    }
    CDS_List* l = Lists::Get(args, argc);
    if (!l) return;
    for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}
BUILTIN(F_Add) {
    // In line: one value into a live list.
    if (argc == 2 && RealArgs(args, argc, 1)) [[likely]] {
        if (CDS_List* l = g_DsLists.Get(RealArgInt(args, 0))) [[likely]] {
            l->Add(&args[1]);
            return;
        }
    }
    AddAll(argc, args);
}

BUILTIN(F_Insert) {
    CDS_List* l = Lists::Get(args, argc);
    if (l) l->Insert(ParamI32(args, argc, 1), Arg(args, argc, 2));
}

BUILTIN(F_Replace) {
    CDS_List* l = Lists::Get(args, argc);
    if (l) l->Replace(ParamI32(args, argc, 1), Arg(args, argc, 2));
}

BUILTIN(F_Delete) {
    CDS_List* l = Lists::Get(args, argc);
    if (l) l->Delete(ParamI32(args, argc, 1));
}

BUILTIN(F_FindIndex) {
    CDS_List* l = Lists::Get(args, argc);
    if (l) SetReal(result, l->FindIndex(Arg(args, argc, 1)));
}

[[gnu::noinline]] void FindValue(RValue& result, int argc, RValue* args) {
    CDS_List* l = Lists::Get(args, argc);
    if (!l) return;
    if (const RValue* e = l->GetItem(ParamI32(args, argc, 1))) DsCopyOut(&result, e);
}
BUILTIN(F_FindValue) {
    if (RealArgs(args, argc, 2)) [[likely]] {
        if (CDS_List* l = g_DsLists.Get(RealArgInt(args, 0))) [[likely]] {
            if (const RValue* e = l->GetItem(RealArgInt(args, 1))) DsCopyOut(&result, e);
            return;
        }
    }
    FindValue(result, argc, args);
}

// The in-line forms (VM_BuiltinKernels.h): F_FindValue's common case of a plain or text element
// (or none; its own run, as the map's lookups), and the plain forms of the size of a live list,
// F_Add's of one number into room the list has, and (below) the clear of a list of plain values.
uint8_t* RunFindValue(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    if (!RealArgs(args, 2, 2)) return nullptr;
    CDS_List* l = RealArgContainer(g_DsLists, args, 0);
    if (!l) return nullptr;
    // Both arguments are numbers (nothing to release): the answer is written over the last.
    RValue* out = &args[1];
    const RValue* e = l->GetItem(RealArgInt(args, 1));
    if (!e) {
        *out = VM_UndefinedResult();
    } else if (DsPlainKind(e->kind) || RValue_Kind(e) == VALUE_STRING) [[likely]] {
        if (RValue_Kind(e) == VALUE_STRING) RValue_TakeReference(VALUE_STRING, e->ptr);
        out->ptr = e->ptr;
        out->flags = e->flags & ~uint32_t(RVFLAG_OWNED);
        out->kind = e->kind & kKindMask;
    } else {
        return nullptr;
    }
    return sp + 16;
}
// ds_list_find_index of a number or a text in a live list, when no entry is the unset mark (whose
// comparison raises): the key released and the index in its slot.
uint8_t* RunFindIndex(uint8_t* sp) {
    RValue* args = reinterpret_cast<RValue*>(sp);
    if (!RealArgs(args, 2, 1)) return nullptr;
    const uint32_t kind = RValue_Kind(&args[1]);
    if (kind != VALUE_REAL && kind != VALUE_STRING) return nullptr;
    const CDS_List* l = RealArgContainer(g_DsLists, args, 0);
    if (!l) return nullptr;
    bool awkward = false;
    const int32_t at = l->FindIndex(&args[1], &awkward);
    if (awkward) return nullptr;
    const VM_ValueBits key = VM_ReadValueBits(&args[1]);
    args[1].val = double(at);
    args[1].flags = 0;
    args[1].kind = VALUE_REAL;
    VM_ReleaseValueBits(key);
    return sp + 16;
}
bool SizeReal(const RValue* v, double& out) {
    const CDS_List* l = RealArgs(v, 1, 1) ? RealArgContainer(g_DsLists, v, 0) : nullptr;
    if (!l) return false;
    out = double(l->Size());
    return true;
}
bool SizeForm(const RValue* args, RValue& result) {
    if (!SizeReal(args, result.val)) return false;
    result.kind = VALUE_REAL;
    return true;
}
bool AddForm(const RValue* args, RValue&) {
    if (!RealArgs(args, 1, 1)) return false;
    const uint32_t kind = RValue_Kind(&args[1]);
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return false;
    CDS_List* l = RealArgContainer(g_DsLists, args, 0);
    if (!l || l->m_count >= l->m_capacity || !DsPlainKind(l->m_values[l->m_count].kind)) return false;
    l->Add(&args[1]);  // a plain store into room (CDS_List::Add's own first case)
    return true;
}

// ds_list_clear of a live list holding only plain values. Unlike the handler it takes no
// "DsMutex" (an atomic exchange each way, the form's largest cost): nothing is destroyed.
bool ClearForm(const RValue* args, RValue&) {
    if (!RealArgs(args, 1, 1)) return false;
    CDS_List* l = RealArgContainer(g_DsLists, args, 0);
    return l && l->ClearPlain();
}

template <uint32_t Mark>
BUILTIN(F_IsMarked) {
    CDS_List* l = Lists::Get(args, argc);
    if (!l) return;
    if (const RValue* e = l->GetItem(ParamI32(args, argc, 1))) SetBool(result, (e->kind & Mark) != 0);
}

template <uint32_t Mark>
BUILTIN(F_MarkAs) {
    CDS_List* l = Lists::Get(args, argc);
    if (!l) return;
    RValue* e = l->GetItem(ParamI32(args, argc, 1));
    if (!e) {
        SetReal(result, -1.0);
        return;
    }
    e->kind |= Mark;
    DsCopyOut(&result, e);
}

BUILTIN(F_Sort) {
    CDS_List* l = Lists::Get(args, argc);
    if (l) l->Sort(ParamFlag(args, argc, 1));
}

BUILTIN(F_Shuffle) {
    if (CDS_List* l = Lists::Get(args, argc)) l->Shuffle();
}

// The index argument of the set builtins, read whole: one past 32 bits is refused as an index
// no list can reach (CDS_List::Set refuses those within 32 bits), not cut to its low bits,
// which could read as negative or as another index. False after the report.
bool SetIndex(const RValue* args, int argc, int64_t* index) {
    *index = ParamWide(args, argc, 1);
    if (*index <= INT32_MAX) return true;
    DsList_ReportTooLarge(*index);
    return false;
}

BUILTIN(F_Set) {
    const int32_t h = ParamI32(args, argc, 0);
    CDS_List* l = Require(g_DsLists, h);
    if (!l) return;
    int64_t index;
    if (!SetIndex(args, argc, &index)) return;
    if (index < 0) {
        if (g_ReleaseConsole)
            g_ReleaseConsole->Output("LIST %d index is negative (%lld)\n", h, (long long)index);
        return;
    }
    l->Set(int32_t(index), Arg(args, argc, 2), nullptr);
}

BUILTIN(F_SetPost) {
    CDS_List* l = Lists::Get(args, argc);
    if (!l) return;
    int64_t index;
    if (!SetIndex(args, argc, &index)) return;
    // (an index below 32 bits' range is negative all the same)
    const int32_t at = index < INT32_MIN ? INT32_MIN : int32_t(index);
    // The slot's former content; a mark it carried stays in the list, not in the script's value.
    if (l->Set(at, Arg(args, argc, 2), &result)) result.kind &= kKindMask;
}

BUILTIN(F_SetPre) {
    CDS_List* l = Lists::Get(args, argc);
    if (!l) return;
    int64_t index;
    if (!SetIndex(args, argc, &index)) return;
    l->Set(index < INT32_MIN ? INT32_MIN : int32_t(index), Arg(args, argc, 2), nullptr);
    RValue_Copy(&result, Arg(args, argc, 2));
}

const BuiltinRow kRows[] = {
    {"ds_list_create", LockedLists::Create, 0},
    {"ds_list_destroy", F_Destroy, 1},
    {"ds_list_clear", LockedLists::Clear, 1},
    {"ds_list_copy", Lists::Copy, 2},
    {"ds_list_size", Lists::Size, 1},
    {"ds_list_empty", Lists::Empty, 1},
    {"ds_list_add", F_Add, -1},
    {"ds_list_insert", F_Insert, 3},
    {"ds_list_replace", F_Replace, 3},
    {"ds_list_delete", F_Delete, 2},
    {"ds_list_find_index", F_FindIndex, 2},
    {"ds_list_find_value", F_FindValue, 2},
    {"ds_list_is_map", F_IsMarked<kDsMarkMap>, 2},
    {"ds_list_is_list", F_IsMarked<kDsMarkList>, 2},
    {"ds_list_mark_as_list", F_MarkAs<kDsMarkList>, 2},
    {"ds_list_mark_as_map", F_MarkAs<kDsMarkMap>, 2},
    {"ds_list_sort", F_Sort, 2},
    {"ds_list_shuffle", F_Shuffle, 1},
    {"ds_list_write", Lists::WriteText<DsList_WriteToString>, 1},
    {"ds_list_read", Lists::ReadText<DsList_ReadFromString>, 2},
    {"ds_list_set", F_Set, 3},
    {"ds_list_set_post", F_SetPost, 3},
    {"ds_list_set_pre", F_SetPre, 3},
};

}  // namespace

void Builtins_RegisterDsList() {
    RegisterRows(kRows);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsListFindValue, F_FindValue, RunFindValue);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsListFindIndex, F_FindIndex, RunFindIndex);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsListAdd, F_Add, VM_RunPlainForm<AddForm, 2>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsListSize, Lists::Size, VM_RunPlainForm<SizeForm, 1>);
    VM_RegisterInlineRealReader(vmbuiltin::kDsListSize, SizeReal);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsListClear, LockedLists::Clear, VM_RunPlainForm<ClearForm, 1>);
}
