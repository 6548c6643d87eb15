// The array family: creating arrays, measuring, element reads and writes (also of arrays nested
// in arrays), growing and shrinking, inserting and deleting, pushing and popping, copying ranges,
// comparing and sorting, and the internal accessor builtins compiled code calls. Element writes
// go through the machine's element operations, so copy-on-write and the owner stamp apply as
// they do to a[i] in code. The sort is the containers' merge sort over a copy: a comparison function
// that is inconsistent, throws or changes the array can never make it read outside the array
// or leave the array half sorted. Main thread only.
#include <cstring>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "ds/DS_Compare.h"
#include "ds/DS_List.h"
#include "platform/NativeStack.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Slots.h"

namespace {

inline uint32_t KindWord(const RValue* v) { return v->kind; }
inline bool IsArrayLow(const RValue* v) { return (v->kind & 0xFFFFFFu) == VALUE_ARRAY; }
inline bool IsArrayWhole(const RValue* v) { return v->kind == VALUE_ARRAY; }
inline bool HoldsArray(const RValue* v) { return IsArrayWhole(v) && v->pRefArray; }

// A reference (a pointer value the element operations hand out) is followed only into the item
// storage of the array they last handed one out of; any other pointer is taken as it stands, so
// a script-made pointer can never be read as a value.
RValue* Follow(RValue* v) {
    if (RValue_Kind(v) != VALUE_PTR) return v;
    RefDynamicArrayOfRValue* array = CurrentArrayReference;
    auto* target = static_cast<RValue*>(v->ptr);
    if (array && array->m_items && target >= array->m_items && target < array->m_items + array->m_length) return target;
    return v;
}


// Runs the element operations with the owner set to an array's own stamp, so they never copy it.
struct OwnerAs {
    int64_t saved;
    explicit OwnerAs(const RefDynamicArrayOfRValue* array) : saved(CurrentArrayOwner) { CurrentArrayOwner = array->m_owner; }
    ~OwnerAs() { CurrentArrayOwner = saved; }
};

BUILTIN(F_ArrayCreate) {
    NewArrayValue(&result, 0);
    if (argc < 1) return;
    // Read whole: a length past what an array can hold is refused, not cut to its low 32 bits.
    const int64_t wide = ParamWide(args, argc, 0);
    if (wide < 1) return;
    if (wide > INT32_MAX) {
        RaiseRuntimeError("Unable to grow array to %lld elements", (long long)wide);
        return;
    }
    const int32_t n = int32_t(wide);
    if (argc < 2) {
        RValue zero{};
        zero.val = 0.0;
        zero.kind = VALUE_REAL;
        ArraySetElement(&result, &zero, self, n - 1);
        return;
    }
    // The last element first (the array made at its full length), then the rest: a value with no
    // reference to take and no barrier to pass is copied straight into each item.
    ArraySetElement(&result, &args[1], self, n - 1);
    const uint32_t kind = RValue_Kind(&args[1]);
    const bool plain = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
                       kind == VALUE_UNDEFINED;
    RefDynamicArrayOfRValue* array = HoldsArray(&result) ? result.pRefArray : nullptr;
    if (plain && array && array->m_length == n && !(array->m_arrayFlags & 1)) {
        for (int32_t i = n - 2; i >= 0; --i) RValue_Copy(&array->m_items[i], &args[1]);
        return;
    }
    for (int32_t i = n - 2; i >= 0; --i) ArraySetElement(&result, &args[1], self, i);
}

BUILTIN(F_ArrayLength) {
    if (argc > 0 && HoldsArray(&args[0])) RValue_SetReal(&result, double(args[0].pRefArray->m_length));
}

BUILTIN(F_ArrayHeight2D) {
    RValue_SetReal(&result, argc == 1 && HoldsArray(&args[0]) ? double(args[0].pRefArray->m_length) : 0.0);
}

BUILTIN(F_ArrayLength2D) {
    double length = 0.0;
    if (argc > 1 && HoldsArray(&args[0])) {
        const int32_t i = ParamI32(args, argc, 1);
        const RefDynamicArrayOfRValue* outer = args[0].pRefArray;
        if (i >= 0 && i < outer->m_length && HoldsArray(&outer->m_items[i]))
            length = double(outer->m_items[i].pRefArray->m_length);
    }
    RValue_SetReal(&result, length);
}

BUILTIN(F_ArrayGet) {
    RValue* a = Follow(MutableArg(args, argc, 0));
    if (!IsArrayWhole(a)) {
        RaiseRuntimeError("array_get :: argument 0 is not an array %d(%08x)", int(KindWord(a)), unsigned(KindWord(a)));
        return;
    }
    if (!a->pRefArray) {
        RaiseRuntimeError("array_get :: takes 2 arguments");
        return;
    }
    const int32_t i = ParamI32(args, argc, 1);
    const bool asReference = argc > 2 && ParamFlag(args, argc, 2);
    RValue_Free(&result);
    VMIndexError_Clear();
    GetValueAtIndex(&result, a, self, i, asReference, false);
    if (VMIndexError.error) {
        VMIndexError_Clear();
        RaiseRuntimeError("array_get :: Index [%d] out of range [%d]", i, a->pRefArray->m_length);
    }
}

// array_set and array_set_pre: three arguments, an array holding an array object, no
// copy-on-write, growth allowed.
void ArraySet(RValue& result, CInstance* self, int argc, RValue* args, const char* prefix, bool returnValue) {
    RValue* a = Follow(MutableArg(args, argc, 0));
    if (argc != 3 || !HoldsArray(a)) {
        if (IsArrayWhole(a)) RaiseRuntimeError("%s :: takes 3 arguments", prefix);
        else RaiseRuntimeError("%s :: argument 0 is not an array", prefix);
        return;
    }
    const int32_t i = ParamI32(args, argc, 1);
    if (i < 0) {
        RaiseRuntimeError("%s :: variable Index [%d] out of range [%d]", prefix, i, a->pRefArray->m_length);
        return;
    }
    ArraySetElement(a, &args[2], self, i);
    if (returnValue) {
        RValue_Free(&result);
        RValue_Copy(&result, &args[2]);
    }
}
BUILTIN(F_ArraySet) {
    ArraySet(result, self, argc, args, "array_set", false);
}
BUILTIN(F_ArraySetPre) {
    ArraySet(result, self, argc, args, "array_set_pre", true);
}

BUILTIN(F_ArraySetPost) {
    RValue* a = Follow(MutableArg(args, argc, 0));
    const int32_t i = ParamI32(args, argc, 1);
    RValue_Free(&result);
    VMIndexError_Clear();
    GetValueAtIndex(&result, a, self, i, false, false);
    if (VMIndexError.error) {
        const int32_t length = VMIndexError.length;
        VMIndexError_Clear();
        RaiseRuntimeError("array_set_post :: variable Index [%d] out of range [%d]", i, length);
        return;
    }
    ArraySetElement(a, Arg(args, argc, 2), self, i);
}

// The two-dimensional forms: the inner array held in element i of the outer array.
enum class TwoD { Get, Set, SetPre, SetPost };

void Array2D(RValue& result, CInstance* self, int argc, RValue* args, TwoD form) {
    static const char* const kTakes[] = {"array_get_2D :: takes 3 arguments", "array_set_2d :: takes 4 arguments",
                                         "array_set_2d_pre :: takes 4 arguments",
                                         "array_set_2d_post :: takes 4 arguments"};
    static const char* const kNotArray[] = {"array_get_2D :: argument 0 is not an array",
                                            "array_set_2d :: argument 0 is not an array",
                                            "array_set_2d_pre :: argument 0 is not an array",
                                            "array_set_2d_post :: argument 0 is not an array"};
    static const char* const kFirst[] = {"array_get_2D :: first referenced entry is not an array",
                                         "array_set_2D :: first referenced entry is not an array",
                                         "array_set_2D_pre :: first referenced entry is not an array",
                                         "array_set_2D_post :: first referenced entry is not an array"};
    static const char* const kRange[] = {"array_get_2d :: variable Index [%d] out of range [%d]",
                                         "array_set_2d :: variable Index [%d] out of range [%d]",
                                         "array_set_2d_pre :: variable Index [%d] out of range [%d]",
                                         "array_set_2d_post :: variable Index [%d] out of range [%d]"};
    const int k = int(form);
    const int wanted = form == TwoD::Get ? 3 : 4;
    RValue* a = form == TwoD::SetPost ? MutableArg(args, argc, 0) : Follow(MutableArg(args, argc, 0));
    if (form == TwoD::SetPost && argc > 0 && RValue_Kind(&args[0]) == VALUE_PTR) {
        RaiseRuntimeError("%s", kTakes[k]);
        return;
    }
    if (argc != wanted || !IsArrayWhole(a)) {
        RaiseRuntimeError("%s", IsArrayWhole(a) ? kTakes[k] : kNotArray[k]);
        return;
    }
    if (!a->pRefArray) {
        if (form != TwoD::Set) RaiseRuntimeError("%s", kTakes[k]);
        return;
    }
    const int32_t i = ParamI32(args, argc, 1);
    const int32_t j = ParamI32(args, argc, 2);
    RValue inner{};
    inner.kind = VALUE_UNDEFINED;
    bool fetched;
    {
        OwnerAs owner(a->pRefArray);
        VMIndexError_Clear();
        fetched = GetValueAtIndex(&inner, a, self, i, form != TwoD::Get, form != TwoD::Get);
    }
    RValue* innerArray = &inner;
    if (RValue_Kind(&inner) == VALUE_PTR && fetched) innerArray = static_cast<RValue*>(inner.ptr);
    if (!VMIndexError.error && !HoldsArray(innerArray)) {
        if (innerArray == &inner) RValue_Free(&inner);
        RaiseRuntimeError("%s", kFirst[k]);
        return;
    }
    if (!VMIndexError.error) {
        const RValue* value = form == TwoD::Get ? nullptr : &args[3];
        switch (form) {
            case TwoD::Get:
                RValue_Free(&result);
                GetValueAtIndex(&result, innerArray, self, j, false, false);
                break;
            case TwoD::Set: ArraySetElement(innerArray, value, self, j); break;
            case TwoD::SetPre:
                ArraySetElement(innerArray, value, self, j);
                RValue_Free(&result);
                RValue_Copy(&result, value);
                break;
            case TwoD::SetPost:
                RValue_Free(&result);
                GetValueAtIndex(&result, innerArray, self, j, false, false);
                if (!VMIndexError.error) ArraySetElement(innerArray, value, self, j);
                break;
        }
    }
    if (innerArray == &inner) RValue_Free(&inner);
    if (VMIndexError.error) {
        const int32_t index = VMIndexError.index;
        const int32_t length = VMIndexError.length;
        VMIndexError_Clear();
        RaiseRuntimeError(kRange[k], index, length);
    }
}
BUILTIN(F_ArrayGet2D) { Array2D(result, self, argc, args, TwoD::Get); }
BUILTIN(F_ArraySet2D) { Array2D(result, self, argc, args, TwoD::Set); }
BUILTIN(F_ArraySet2DPre) { Array2D(result, self, argc, args, TwoD::SetPre); }
BUILTIN(F_ArraySet2DPost) { Array2D(result, self, argc, args, TwoD::SetPost); }

// ---- comparing ----

// Nested arrays are compared level by level however deep they go; arrays nested deeper than the
// stack carries (two that hold themselves, say) stop the walk with "Stack overflow".
bool ArraysEqual(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b) {
    if (a->m_length != b->m_length) return false;
    if (a == b) return true;
    if (NativeStack_Low()) [[unlikely]] {
        RaiseRuntimeErrorText(kNativeStackOverflowText);
        return false;
    }
    for (int32_t i = 0; i < a->m_length; ++i) {
        const RValue* x = &a->m_items[i];
        const RValue* y = &b->m_items[i];
        if (HoldsArray(x) && HoldsArray(y)) {
            if (!x->pRefArray || !y->pRefArray ? x->pRefArray != y->pRefArray : !ArraysEqual(x->pRefArray, y->pRefArray))
                return false;
        } else if (ValueCompare(x, y, g_MathEpsilon) != 0) {
            return false;
        }
    }
    return true;
}

BUILTIN(F_ArrayEquals) {
    if (argc != 2) {
        RaiseRuntimeError("array_equals :: takes 2 arguments");
        return;
    }
    if (!IsArrayLow(&args[0]) || !IsArrayLow(&args[1]) || !args[0].pRefArray || !args[1].pRefArray) {
        RaiseRuntimeError(IsArrayLow(&args[0]) ? "array_equals :: argument 1 is not an array"
                                               : "array_equals :: argument 0 is not an array");
        return;
    }
    SetBool(result, ArraysEqual(args[0].pRefArray, args[1].pRefArray));
}

// ---- copying, resizing, pushing, popping, inserting, deleting ----

BUILTIN(F_ArrayCopy) {
    if (argc != 5) {
        RaiseRuntimeError("array_copy :: takes 5 arguments");
        return;
    }
    if (!IsArrayLow(&args[0]) || !IsArrayLow(&args[2]) || !args[0].pRefArray || !args[2].pRefArray) {
        RaiseRuntimeError(IsArrayLow(&args[0]) ? "array_copy :: argument 2 is not an array"
                                               : "array_copy :: argument 0 is not an array");
        return;
    }
    const int32_t di = ParamI32(args, argc, 1);
    const int32_t si = ParamI32(args, argc, 3);
    const int32_t n = ParamI32(args, argc, 4);
    if (n <= 0) return;
    RefDynamicArrayOfRValue* src = args[2].pRefArray;
    // Within one array the source is read from a snapshot, so overlapping ranges copy what the
    // source held before the copy in either direction.
    std::vector<RValue> snapshot;
    const bool same = src == args[0].pRefArray;
    if (same) {
        snapshot.resize(size_t(n));
        for (int32_t k = 0; k < n; ++k) {
            const int64_t s = int64_t(si) + k;
            RValue& v = snapshot[size_t(k)];
            v = RValue{};
            v.kind = VALUE_UNSET;
            if (s >= 0 && s < src->m_length) RValue_Copy(&v, &src->m_items[s]);
        }
    }
    for (int32_t k = n - 1; k >= 0; --k) {
        const int64_t s = int64_t(si) + k;
        const int64_t d = int64_t(di) + k;
        if (d < 0 || d > INT32_MAX) continue;
        if (same) {
            if (snapshot[size_t(k)].kind == VALUE_UNSET) continue;
            ArraySetElement(&args[0], &snapshot[size_t(k)], self, int32_t(d));
        } else {
            if (s < 0 || s >= src->m_length) continue;
            ArraySetElement(&args[0], &src->m_items[s], self, int32_t(d));
        }
    }
    for (RValue& v : snapshot) RValue_Free(&v);
}

// Releases items [from, to) of an array (they become undefined).
void ReleaseItems(RefDynamicArrayOfRValue* array, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) RValue_FreeAndUndefine(&array->m_items[i]);
}

BUILTIN(F_ArrayResize) {
    const int64_t wide = ParamWide(args, argc, 1);
    if (argc < 1 || !IsArrayLow(&args[0]) || !args[0].pRefArray) {
        RaiseRuntimeError("array_resize :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (array->m_arrayFlags & 1) {
        RaiseRuntimeError("Unable to resize an immutable array");
        return;
    }
    if (wide > INT32_MAX) {
        RaiseRuntimeError("Unable to grow array to %lld elements", (long long)wide);
        return;
    }
    const int32_t n = wide < 0 ? 0 : int32_t(wide);  // no storage of a negative size
    if (n < array->m_length) {
        ReleaseItems(array, n, array->m_length);
        array->SetLength(n);
    } else if (n > array->m_length && !Array_Grow(array, n)) {
        RaiseRuntimeError("Unable to grow array to %d elements", n);
    }
}

BUILTIN(F_ArrayPush) {
    if (argc < 1 || !IsArrayLow(&args[0]) || !args[0].pRefArray) {
        RaiseRuntimeError("array_push :: argument 0 is not an array");
        return;
    }
    const int32_t base = args[0].pRefArray->m_length;
    OwnerAs owner(args[0].pRefArray);
    for (int k = argc - 1; k >= 1; --k) SetValueAtIndex(&args[0], &args[k], self, base + k - 1);
}

BUILTIN(F_ArrayPop) {
    if (argc < 1 || !IsArrayLow(&args[0]) || !args[0].pRefArray) {
        RaiseRuntimeError("array_pop :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (array->m_length == 0) return;
    RValue_Free(&result);
    RValue_Copy(&result, &array->m_items[array->m_length - 1]);
    ReleaseItems(array, array->m_length - 1, array->m_length);
    array->SetLength(array->m_length - 1);
}

BUILTIN(F_ArrayInsert) {
    const int32_t i = ParamI32(args, argc, 1);
    if (i < 0) {
        RaiseRuntimeError("array_insert :: base index cannot be negative");
        return;
    }
    if (argc < 1 || !IsArrayLow(&args[0]) || !args[0].pRefArray) {
        RaiseRuntimeError("array_insert :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (array->m_arrayFlags & 1) {
        RaiseRuntimeError("Unable to resize an immutable array");
        return;
    }
    const int32_t k = argc - 2;
    if (k <= 0) return;
    const int32_t oldLength = array->m_length;
    if (!Array_Grow(array, oldLength + k)) {
        RaiseRuntimeError("Unable to grow array to %d elements", oldLength + k);
        return;
    }
    if (i < oldLength) {
        std::memmove(&array->m_items[i + k], &array->m_items[i], sizeof(RValue) * size_t(oldLength - i));
        GCNoteItemsMoved(array, i + k, oldLength + k);
        for (int32_t s = i; s < i + k; ++s) {
            array->m_items[s] = RValue{};
            array->m_items[s].kind = VALUE_UNDEFINED;
        }
    }
    OwnerAs owner(array);
    for (int32_t v = k - 1; v >= 0; --v) SetValueAtIndex(&args[0], &args[2 + v], self, i + v);
}

BUILTIN(F_ArrayDelete) {
    const int32_t i = ParamI32(args, argc, 1);
    int32_t n = ParamI32(args, argc, 2);
    if (i < 0) {
        RaiseRuntimeError("array_delete :: base index cannot be negative");
        return;
    }
    if (n < 0) {
        RaiseRuntimeError("array_delete :: count delete cannot be negative");
        return;
    }
    if (argc < 1 || !IsArrayLow(&args[0]) || !args[0].pRefArray) {
        RaiseRuntimeError("array_delete :: argument 0 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (array->m_arrayFlags & 1) {
        RaiseRuntimeError("Unable to resize an immutable array");
        return;
    }
    if (i > array->m_length) {
        RaiseRuntimeError("array_delete :: index is not within the array bounds");
        return;
    }
    if (int64_t(i) + n >= array->m_length) n = array->m_length - i;
    if (n == 0) return;
    ReleaseItems(array, i, i + n);
    std::memmove(&array->m_items[i], &array->m_items[i + n], sizeof(RValue) * size_t(array->m_length - i - n));
    GCNoteItemsMoved(array, i, array->m_length - n);
    for (int32_t s = array->m_length - n; s < array->m_length; ++s) {
        array->m_items[s] = RValue{};
        array->m_items[s].kind = VALUE_UNDEFINED;
    }
    array->SetLength(array->m_length - n);
}

// ---- sorting ----

struct SortOrder {
    bool ascending = true;
    const RValue* function = nullptr;  // a comparison function, or none
    // The function's object when it runs script code: every comparison then calls it as
    // CallMethod would (fresh copies of the pair, the answer starting undefined), through one
    // held run instead of making the method of a script index and a run each time.
    CScriptRef* script = nullptr;
    JSRepeatedCalls* calls = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
};

int Compare(const SortOrder& order, const RValue* a, const RValue* b) {
    if (!order.function) {
        const int c = ValueCompare(a, b, g_MathEpsilon);
        return order.ascending ? c : -c;
    }
    // A comparison that threw to a catch outside the sort ends it: nothing more runs, and its
    // answer (none) is not read as a number, which would raise an error in the exception's place.
    if (g_VMUnwindState.pending) return 0;
    // Fresh copies of the pair (the function may assign to its arguments), released however the
    // call ends, and the answer starting undefined.
    struct Release {
        RValue values[3];
        ~Release() {
            for (RValue& v : values) JS_ReleaseOwned(&v);
        }
    } held;
    RValue* pair = held.values;
    RValue* answer = &held.values[2];
    JS_CopyIntoEmpty(&pair[0], a);
    JS_CopyIntoEmpty(&pair[1], b);
    answer->v64 = 0;
    answer->flags = 0;
    answer->kind = VALUE_UNDEFINED;
    if (order.script) {
        order.calls->Call(order.self, order.other, answer, order.script, 2, pair);
    } else {
        RValue* list[2] = {&pair[0], &pair[1]};
        CallMethod(order.self, order.other, answer, 2, order.function, list);
    }
    if (g_VMUnwindState.pending) return 0;
    // A real answer (the common one) converted as RValueToInt32 converts it, without the call.
    return RValue_Kind(answer) == VALUE_REAL ? TruncateToInt32(answer->val) : RValueToInt32(answer);
}

// Keeps a method made for the sort alive while comparisons run scripts (which may collect).
void RootSortMethod(void* context) { GCAddRootValue(static_cast<const RValue*>(context)); }

int32_t CompareForSort(const RValue* a, const RValue* b, void* order) {
    return Compare(*static_cast<const SortOrder*>(order), a, b);
}

BUILTIN(F_ArraySort) {
    if (argc < 1 || !IsArrayLow(&args[0]) || !args[0].pRefArray) {
        RaiseRuntimeError("array_sort :: argument 0 is not an array");
        return;
    }
    SortOrder order;
    order.self = self;
    order.other = other;
    const RValue* how = Arg(args, argc, 1);
    const uint32_t kind = RValue_Kind(how);
    if (JS_IsCallable(how) || kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
        order.function = how;
    } else {
        order.ascending = RValueToBool(how);
    }
    RefDynamicArrayOfRValue* array = args[0].pRefArray;
    if (array->m_arrayFlags & 1) {
        RaiseRuntimeError("Unable to resize an immutable array");
        return;
    }
    const int32_t length = array->m_length;
    if (length < 2) return;
    // A function that runs script code is looked up once (a script index made its method once);
    // anything else goes through CallMethod at each comparison, which reports what is wrong.
    RValue made{};
    made.kind = VALUE_UNSET;
    const RValue* method = order.function;
    if (method && RValue_Kind(method) != VALUE_OBJECT && MakeMethodForFunctionId(&made, RValueToInt32(method)))
        method = &made;
    JSRepeatedCalls calls;
    struct Rooted {
        RValue* made;
        Rooted(RValue* m) : made(m) { GCAddRootEnumerator(RootSortMethod, made); }
        ~Rooted() { GCRemoveRootEnumerator(RootSortMethod, made); }
    } rooted{&made};
    if (method && RValue_IsFunctionObject(method)) {
        auto* fn = static_cast<CScriptRef*>(method->pObj);
        if (fn->m_script && !fn->m_nativePointerFunction) {
            order.script = fn;
            order.calls = &calls;
        }
    }
    // The comparison runs on a bitwise copy; the order is written back only when the array still
    // holds exactly the records it held before (a comparison function must not change it).
    std::vector<RValue> original(array->m_items, array->m_items + length);
    std::vector<RValue> sorted(original);
    std::vector<RValue> scratch(static_cast<size_t>(length));
    {
        // Held while scripts run, however the sort ends (an error passes through it).
        struct Held {
            RefDynamicArrayOfRValue* array;
            ~Held() { array->DecRef(); }
        } held{array};
        array->IncRef();
        DsMergeSortBy(sorted.data(), scratch.data(), length, CompareForSort, &order);
    }
    // A comparison threw to a catch outside: the sort did not finish and the array stays as it was.
    if (g_VMUnwindState.pending) return;
    if (array->m_length != length ||
        std::memcmp(array->m_items, original.data(), sizeof(RValue) * size_t(length)) != 0)
        return;
    std::memcpy(array->m_items, sorted.data(), sizeof(RValue) * size_t(length));
    GCNoteItemsMoved(array, 0, length);
}

BUILTIN(F_ArraySetOwner) {
    CurrentArrayOwner = ParamI64(args, argc, 0);
}

}  // namespace

const BuiltinRow kRows[] = {
    {"array_create", F_ArrayCreate, -1},
    {"array_length", F_ArrayLength, 1},
    {"array_length_1d", F_ArrayLength, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 3},
    {"array_set_2D", F_ArraySet2D, 4},
    {"array_set_2D_pre", F_ArraySet2DPre, 4},
    {"array_set_2D_post", F_ArraySet2DPost, 4},
    {"array_equals", F_ArrayEquals, 2},
    {"array_copy", F_ArrayCopy, 5},
    {"array_resize", F_ArrayResize, 2},
    {"array_push", F_ArrayPush, -1},
    {"array_pop", F_ArrayPop, 1},
    {"array_insert", F_ArrayInsert, -1},
    {"array_delete", F_ArrayDelete, 3},
    {"array_sort", F_ArraySort, 2},
    {"@@array_set_owner@@", F_ArraySetOwner, 1},
};

void Builtins_RegisterArray() {
    RegisterRows(kRows);
    VM_RegisterInlineBuiltin(vmbuiltin::kArrayLength, F_ArrayLength);
    VM_RegisterInlineBuiltin(vmbuiltin::kArrayPush, F_ArrayPush);
    VM_RegisterInlineBuiltin(vmbuiltin::kArrayPop, F_ArrayPop);
}
