// The Array prototype's methods and the sort. The store methods work on the element store of an
// Array `this` (and do nothing for any other `this`); the generic ones go through the property
// protocol on any object. Script code that a method calls may change the array: every pass
// re-reads the store and stops at its current length, and the values handed to a callback carry
// their own references, so no method reads a freed cell. Every function reads a missing argument
// as undefined.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/MemoryManager.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_ObjectFunctions.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
// The shared constant serves for a missing argument, so callers may read through the pointer
// without a null check but must not write to it.
inline const RValue* Arg(const RValue* args, int argc, int i) { return args && i < argc ? &args[i] : &kUndefined; }

// A value this code owns, released however the method ends.
struct Held {
    RValue v{};
    Held() { v.kind = VALUE_UNSET; }
    explicit Held(const RValue* source) { JS_CopyIntoEmpty(&v, source); }
    ~Held() { JS_ReleaseOwned(&v); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Copies of two values side by side (a comparator's arguments), released at the end.
struct HeldPair {
    // An array rather than two fields, because the pair is handed on as the argument list of a
    // two-argument call.
    RValue v[2];
    HeldPair(const RValue* x, const RValue* y) {
        JS_CopyIntoEmpty(&v[0], x);
        JS_CopyIntoEmpty(&v[1], y);
    }
    ~HeldPair() {
        JS_ReleaseOwned(&v[0]);
        JS_ReleaseOwned(&v[1]);
    }
    HeldPair(const HeldPair&) = delete;
    HeldPair& operator=(const HeldPair&) = delete;
};

inline RValue Number(double d) {
    RValue v{};
    v.val = d;
    v.kind = VALUE_REAL;
    return v;
}

inline const char* TextOf(const RValue* v) {
    // Gives an empty text for anything but a string with characters, so callers can pass the
    // result to strcmp or Append unchecked.
    return Kind(v) == VALUE_STRING && v->pRefString && v->pRefString->Text() ? v->pRefString->Text() : "";
}

// A function object with code to run (JS_Call does nothing for one without).
inline bool Runnable(const KQObjectBase* fn) {
    if (!JS_IsFunctionObject(fn)) return false;
    auto* f = static_cast<const CScriptRef*>(fn);
    return f->m_script || f->m_nativeFunction || f->m_nativePointerFunction;
}

// Calls fn with copies of the values as its arguments. A script may assign to its arguments (the
// new values come back in the array), so the copies are released afterwards, whatever they hold.
int CallWith(JSRepeatedCalls& calls, KQObjectBase* self, RValue* result, KQObjectBase* fn,
             std::initializer_list<const RValue*> values) {
    RValue args[3];
    int n = 0;
    for (const RValue* v : values) {
        if (n == 3) break;
        JS_CopyIntoEmpty(&args[n++], v);
    }
    const int status = calls.Call(self, self, result, fn, n, args);
    for (int i = 0; i < n; ++i) JS_ReleaseOwned(&args[i]);
    return status;
}

// A throw during the method left an exception propagating.
inline bool Propagating(uint32_t serial) { return g_VMUnwindState.pending && g_JSThrowSerial != serial; }

KQObjectBase* ArrayStore(CInstance* self) {
    KQObjectBase* o = JS_AsObject(self);
    return JS_IsArrayObject(o) ? JS_ArrayElementStore(o) : nullptr;
}

inline uint32_t StoreLength(const KQObjectBase* store) {
    return store->m_slotCount > 0 ? uint32_t(store->m_slotCount) : 0;
}

// ---- the property protocol of the generic methods ----

struct IndexName {
    // The longest 64-bit number has 20 digits, so 24 characters hold any index with its
    // terminator.
    char text[24];
    explicit IndexName(uint64_t k) { std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(k)); }
};

// The object's "length" as a 32-bit count; false when its getter or its valueOf threw, which ends
// the method before it reads or changes anything.
bool LengthOf(KQObjectBase* o, uint32_t* length) {
    // Taken before the read, so that an exception already pending is not mistaken for one thrown
    // here.
    const uint32_t serial = g_JSThrowSerial;
    Held v;
    JS_GetValue(o, &v.v, "length");
    *length = JS_ValueAsUInt32(&v.v);
    return !Propagating(serial);
}
inline void GetAt(KQObjectBase* o, uint64_t k, RValue* out) { JS_GetValue(o, out, IndexName(k).text); }
inline bool HasAt(KQObjectBase* o, uint64_t k) { return JS_HasProperty(o, IndexName(k).text); }
// False when the store threw.
inline bool PutAt(KQObjectBase* o, uint64_t k, const RValue* v) {
    return JS_PutValue(o, v, IndexName(k).text, true) != JS_EXCEPTION;
}
// JS_DefaultDelete's own status is not used: a changed throw serial is what marks failure.
bool DeleteAt(KQObjectBase* o, uint64_t k) {
    const uint32_t serial = g_JSThrowSerial;
    Held r;
    JS_DefaultDelete(o, &r.v, IndexName(k).text, true);
    return g_JSThrowSerial == serial;
}
bool PutLength(KQObjectBase* o, double n) {
    RValue v = Number(n);
    return JS_PutValue(o, &v, "length", true) != JS_EXCEPTION;
}
// Moves element from to `to` (or deletes `to` when from is absent); false after a throw.
bool MoveAt(KQObjectBase* o, uint64_t from, uint64_t to) {
    // An absent source deletes the target, so a hole moves as a hole instead of leaving the old
    // value behind.
    if (!HasAt(o, from)) return DeleteAt(o, to);
    Held v;
    GetAt(o, from, &v.v);
    return PutAt(o, to, &v.v);
}

// Used on results, so that a hole taken from an array reaches the script as undefined.
inline void UnsetToUndefined(RValue& r) {
    if (Kind(&r) == VALUE_UNSET) RValue_SetUndefined(&r);
}

void NewArray(RValue& result, int64_t room) { JS_CreateArrayObject(&result, nullptr, nullptr, room); }
inline KQObjectBase* ResultStore(RValue& result) {
    return Kind(&result) == VALUE_OBJECT ? JS_ArrayElementStore(result.pObj) : nullptr;
}

// No text is turned into a number and no script runs, so callers may pass cell pointers straight
// from the store.
bool StrictEquals(const RValue* x, const RValue* y) {
    auto numeric = [](uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL; };
    // Numbers are compared as doubles whatever their stored kind, so an int32 5 equals a real 5.0,
    // and NaN equals nothing, itself included.
    auto number = [](const RValue* v) {
        return Kind(v) == VALUE_INT32 ? double(v->v32) : Kind(v) == VALUE_INT64 ? double(v->v64) : v->val;
    };
    const uint32_t kx = Kind(x), ky = Kind(y);
    if (numeric(kx) && numeric(ky)) return number(x) == number(y);
    if (kx != ky) return false;
    switch (kx) {
        case VALUE_STRING: return std::strcmp(TextOf(x), TextOf(y)) == 0;
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        case VALUE_OBJECT: return x->pObj == y->pObj;
        // Two unset cells land here, so a hole matches nothing, not even another hole.
        default: return false;
    }
}

// ---- toString, join, toLocaleString ----

void ArrayToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* o = JS_AsObject(self);
    Held join;
    // Looked up by name, so a join replaced by a script is used; when it cannot be called, the
    // object form of toString answers.
    JS_GetValue(o, &join.v, "join");
    if (JS_IsCallable(&join.v)) JS_Call(o, o, &result, join.v.pObj, 0, nullptr);
    else JS_Object_ToString(result, self, other, argc, args);
}

// The elements' texts between separators (join and toLocaleString). `element` appends one
// present value that is neither undefined nor null; false ends the method without a result.
template <typename AppendElement>
void JoinElements(RValue& result, KQObjectBase* o, const char* separator, AppendElement element) {
    uint32_t length;
    if (!LengthOf(o, &length)) return;
    const uint32_t serial = g_JSThrowSerial;
    JSTextBuilder text;
    // Set only by an element that reads as unset, which takes away the separator after it: [a,
    // hole, b] gives "a,b", while [a, undefined, b] gives "a,,b" because undefined keeps its
    // separators.
    bool previousAbsent = false;
    for (uint32_t k = 0; k < length; ++k) {
        if (k > 0 && !previousAbsent) text.Append(separator);
        Held e;
        GetAt(o, k, &e.v);
        if (Propagating(serial)) return text.Free();
        previousAbsent = Kind(&e.v) == VALUE_UNSET;
        if (previousAbsent || Kind(&e.v) == VALUE_UNDEFINED || Kind(&e.v) == VALUE_NULL) continue;
        if (!element(&text, &e.v)) return text.Free();
    }
    RValue_SetString(&result, text.CStr());
    text.Free();
}

void ArrayJoin(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Held separator;
    if (argc > 0 && args) {
        const int status = JS_ToString(&separator.v, &args[0]);
        // JS_FAILED is turned into a TypeError here; any other status but JS_DONE ends the method
        // without a new one, leaving an exception thrown by the conversion as it is.
        if (status == JS_FAILED) return JS_ThrowTypeError("Array.join : toString on seperator caused exception");
        if (status != JS_DONE) return;
    } else {
        RValue_SetString(&separator.v, ",");
    }
    JoinElements(result, JS_AsObject(self), TextOf(&separator.v), [](JSTextBuilder* text, const RValue* e) {
        Held t;
        const int status = JS_ToString(&t.v, e);
        if (status == JS_FAILED) JS_ThrowTypeError("Array.join : toString on element caused exception");
        if (status != JS_DONE) return false;
        text->Append(TextOf(&t.v), Kind(&t.v) == VALUE_STRING && t.v.pRefString ? t.v.pRefString->Length() : 0);
        return true;
    });
}

void ArrayToLocaleString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    JoinElements(result, JS_AsObject(self), ",", [](JSTextBuilder* text, const RValue* e) {
        Held obj;
        // The method is looked up on the element's object form, so numbers and texts find it
        // through their wrapper objects.
        if (F_JS_ToObject(&obj.v, e) != JS_DONE || Kind(&obj.v) != VALUE_OBJECT) {
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            return false;
        }
        Held fn;
        JS_GetValue(obj.v.pObj, &fn.v, "toLocaleString");
        // An element without a callable toLocaleString adds no text, but the separators around it
        // stay.
        if (!RValue_IsFunctionObject(&fn.v)) return true;
        Held r;
        r.v.kind = VALUE_UNDEFINED;
        if (JS_Call(obj.v.pObj, obj.v.pObj, &r.v, fn.v.pObj, 0, nullptr) == JS_EXCEPTION) return false;
        Held t;
        const int status = JS_ToString(&t.v, &r.v);
        if (status == JS_EXCEPTION) return false;
        if (status == JS_DONE) text->Append(TextOf(&t.v));
        return true;
    });
}

// ---- concat, pop, push, reverse, shift, slice, splice, unshift ----

void ArrayConcat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    NewArray(result, 0);
    KQObjectBase* out = ResultStore(result);
    if (!out) return;
    uint64_t n = 0;
    Held thisValue;
    RValue_SetObject(&thisValue.v, JS_AsObject(self));
    // Item -1 stands for `this`, so the array itself and the arguments share one loop; a missing
    // self is passed over.
    for (int item = -1; item < argc; ++item) {
        const RValue* v = item < 0 ? &thisValue.v : &args[item];
        if (item < 0 && !self) continue;
        if (Kind(v) == VALUE_OBJECT && JS_IsArrayObject(v->pObj)) {
            // Holes are dropped: the result is packed.
            KQObjectBase* source = JS_ArrayElementStore(v->pObj);
            // n counts stored elements, not positions: [1, hole, 3].concat([4]) stores at 0, 1 and
            // 2. The source's length is read again each round.
            for (uint32_t i = 0; i < StoreLength(source); ++i) {
                if (Kind(&source->m_slots[i]) != VALUE_UNSET) JS_ArrayStorePut(out, n++, &source->m_slots[i]);
            }
            continue;
        }
        Held t;
        const int status = JS_ToString(&t.v, v);
        if (status == JS_FAILED) return JS_ThrowTypeError("Array.concat : toString on element caused exception");
        if (status != JS_DONE) return;
        JS_ArrayStorePut(out, n++, &t.v);
    }
}

void ArrayPop(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* o = JS_AsObject(self);
    uint32_t length;
    // An empty object is left as it is, length included, and the result is not written.
    if (!LengthOf(o, &length) || length == 0) return;
    GetAt(o, length - 1, &result);
    UnsetToUndefined(result);
    // The length is shortened only when the delete went through, so a throw leaves it still
    // covering the last position.
    if (DeleteAt(o, length - 1)) PutLength(o, length - 1);
}

void ArrayPush(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = JS_AsObject(self);
    if (argc == 1 && args && JS_IsArrayObject(o)) {
        KQObjectBase* store = JS_ArrayElementStore(o);
        // Pushing one value to an Array skips the property protocol: a put at index length also
        // raises the length. The length is read back afterwards, so a put that failed reports the
        // old one.
        JS_ArrayStorePut(store, StoreLength(store), &args[0]);
        RValue_SetReal(&result, StoreLength(store));
        return;
    }
    uint32_t length;
    if (!LengthOf(o, &length)) return;
    for (int j = 0; j < argc; ++j) {
        // Positions are formed in 64 bits, since length + j can pass the largest uint32_t.
        if (!PutAt(o, uint64_t(length) + uint64_t(j), &args[j])) return;
    }
    RValue_SetReal(&result, double(length) + argc);
    PutLength(o, double(length) + argc);
}

void ArrayReverse(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* o = JS_AsObject(self);
    uint32_t length;
    if (!LengthOf(o, &length)) return;
    // Pairs are taken from both ends inwards: with length 5, 0 swaps with 4 and 1 with 3, and 2
    // stays where it is.
    for (uint32_t lower = 0; lower < length / 2; ++lower) {
        const uint32_t upper = length - lower - 1;
        // Presence and both values are read before anything is written, since the first write
        // would destroy the other side's value.
        const bool lowerPresent = HasAt(o, lower), upperPresent = HasAt(o, upper);
        Held lowerValue, upperValue;
        if (lowerPresent) GetAt(o, lower, &lowerValue.v);
        if (upperPresent) GetAt(o, upper, &upperValue.v);
        bool ok = true;
        // With one side absent, the value moves across and its old place is deleted, so the hole
        // changes sides too.
        if (lowerPresent && upperPresent) ok = PutAt(o, upper, &lowerValue.v) && PutAt(o, lower, &upperValue.v);
        else if (lowerPresent) ok = PutAt(o, upper, &lowerValue.v) && DeleteAt(o, lower);
        else if (upperPresent) ok = PutAt(o, lower, &upperValue.v) && DeleteAt(o, upper);
        if (!ok) return;
    }
    RValue_SetObject(&result, o);
}

void ArrayShift(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* o = JS_AsObject(self);
    uint32_t length;
    if (!LengthOf(o, &length)) return;
    if (length == 0) {
        PutLength(o, 0);
        return;
    }
    GetAt(o, 0, &result);
    UnsetToUndefined(result);
    // Runs upwards, so each target has been read before it is overwritten: element 1 goes to 0,
    // then 2 to 1.
    for (uint32_t k = 1; k < length; ++k) {
        if (!MoveAt(o, k, k - 1)) return;
    }
    // The last element has been moved down, so its old place is deleted before the length drops.
    if (DeleteAt(o, length - 1)) PutLength(o, length - 1);
}

// A relative position against the length: negative counts from the end; clamped to 0..length.
inline int64_t Relative(int64_t position, int64_t length) {
    // With length 5, -2 gives 3, -9 gives 0 and 8 gives 5.
    return position < 0 ? (length + position > 0 ? length + position : 0) : (position < length ? position : length);
}

// Defines element `from` of o, when present, as element `to` of the Array in `result`.
void CopyElementInto(RValue& result, KQObjectBase* o, uint64_t from, uint64_t to) {
    // An absent element is skipped, so its position in the result is not written.
    if (!HasAt(o, from) || Kind(&result) != VALUE_OBJECT) return;
    Held v;
    GetAt(o, from, &v.v);
    v.v.flags = kJSEnumerable | kJSConfigurable | kJSWritable;
    KQObjectBase* a = result.pObj;
    JS_FindDefineHook(a)(a, IndexName(to).text, &v.v, false);
}

void ArraySlice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = JS_AsObject(self);
    NewArray(result, 0);
    const uint32_t serial = g_JSThrowSerial;
    uint32_t length;
    if (!LengthOf(o, &length)) return;
    // Each argument conversion may run script, so the serial is compared after each one and slice
    // stops before copying anything.
    const int64_t start = Relative(argc > 0 ? JS_ValueAsInt32(&args[0]) : 0, length);
    if (Propagating(serial)) return;
    const int64_t end = argc < 2 ? length : Relative(JS_ValueAsInt32(&args[1]), length);
    if (Propagating(serial)) return;
    // An end at or before the start copies nothing and leaves the empty array as the result;
    // slice(1, -1) of 5 elements copies 1 to 3 into 0 to 2.
    for (int64_t n = 0; start + n < end; ++n) CopyElementInto(result, o, uint64_t(start + n), uint64_t(n));
}

void ArraySplice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* o = JS_AsObject(self);
    NewArray(result, 0);
    // A length or an argument whose valueOf throws ends the method before anything moves.
    const uint32_t serial = g_JSThrowSerial;
    uint32_t length;
    if (!LengthOf(o, &length)) return;
    const int64_t actualStart = Relative(argc > 0 ? JS_ValueAsInt32(&args[0]) : 0, length);
    if (Propagating(serial)) return;
    int64_t deleteCount = argc > 1 ? JS_ValueAsInt32(&args[1]) : 0;
    if (Propagating(serial)) return;
    if (deleteCount < 0) deleteCount = 0;
    // The count cannot reach past the end: with length 5 and start 3, a count of 9 becomes 2.
    if (deleteCount > length - actualStart) deleteCount = length - actualStart;
    const int64_t itemCount = argc > 2 ? argc - 2 : 0;
    // The removed elements are copied out first, before the moves below overwrite them.
    for (int64_t i = 0; i < deleteCount; ++i) CopyElementInto(result, o, uint64_t(actualStart + i), uint64_t(i));
    if (itemCount < deleteCount) {
        // Closing the gap runs upwards: with length 5, splice(1, 2, x) moves 3 to 2 and 4 to 3,
        // then the next loop deletes the leftover 4 and the length becomes 4.
        for (int64_t k = actualStart; k < length - deleteCount; ++k) {
            if (!MoveAt(o, uint64_t(k + deleteCount), uint64_t(k + itemCount))) return;
        }
        for (int64_t k = length; k > length - deleteCount + itemCount; --k) {
            if (!DeleteAt(o, uint64_t(k - 1))) return;
        }
    } else if (itemCount > deleteCount) {
        // Opening a gap runs downwards, so no element is overwritten before it has moved: with
        // length 5, splice(1, 1, x, y, z) moves 4 to 6, 3 to 5 and 2 to 4, leaving 1 to 3 for the
        // items.
        for (int64_t k = length - deleteCount; k > actualStart; --k) {
            if (!MoveAt(o, uint64_t(k + deleteCount - 1), uint64_t(k + itemCount - 1))) return;
        }
    }
    for (int64_t j = 0; j < itemCount; ++j) {
        if (!PutAt(o, uint64_t(actualStart + j), &args[2 + j])) return;
    }
    PutLength(o, double(length - deleteCount + itemCount));
}

void ArrayUnshift(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* store = ArrayStore(self);
    if (!store) return;
    const uint64_t length = StoreLength(store), total = length + uint64_t(argc > 0 ? argc : 0);
    if (argc >= 1) {
        if (total > kJSArrayMaxCells) return JS_ThrowRangeError("NoMessage");
        auto* cells = static_cast<RValue*>(MemAlloc(total * sizeof(RValue), MEM_SITE, false));
        if (!cells) return;
        // The elements move as they are; the cells past the length hold nothing to release.
        if (length) std::memcpy(cells + argc, store->m_slots, length * sizeof(RValue));
        GCOwnerScope owner(store);
        for (int i = 0; i < argc; ++i) {
            // Marked unset first, so RValue_Copy finds an empty cell instead of whatever the new
            // block contained.
            cells[i].kind = VALUE_UNSET;
            RValue_Copy(&cells[i], &args[i]);
            cells[i].flags = kJSConfigurable | kJSWritable;
        }
        // Only the block is freed, not its values: their references moved to the new block with
        // the memcpy.
        MemFree(store->m_slots);
        store->m_slots = cells;
        store->m_slotCapacity = int32_t(total);
        store->m_slotCount = int32_t(total);
    }
    RValue_SetReal(&result, double(total));
}

// ---- indexOf, lastIndexOf ----

void ArrayIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Set first, so each way out without a match, a `this` that is no Array included, answers -1.
    RValue_SetReal(&result, -1);
    KQObjectBase* store = ArrayStore(self);
    if (!store || StoreLength(store) == 0) return;
    const RValue* search = Arg(args, argc, 0);
    // Compared unsigned: a negative start finds nothing.
    const uint32_t start = argc >= 2 ? uint32_t(JS_ValueAsInt32(&args[1])) : 0;
    for (uint32_t k = start; k < StoreLength(store); ++k) {
        if (StrictEquals(&store->m_slots[k], search)) return RValue_SetReal(&result, k);
    }
}

void ArrayLastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, -1);
    KQObjectBase* store = ArrayStore(self);
    if (!store || StoreLength(store) == 0) return;
    const RValue* search = Arg(args, argc, 0);
    const int64_t last = int64_t(StoreLength(store)) - 1;
    int64_t start = argc >= 2 ? JS_ValueAsInt32(&args[1]) : last;
    // A start beyond the last index begins at the last; a negative one never enters the loop and
    // leaves -1.
    if (start > last) start = last;
    // A signed index can pass below 0 and end the loop, which an unsigned one could not.
    for (int64_t k = start; k >= 0; --k) {
        if (k < int64_t(StoreLength(store)) && StrictEquals(&store->m_slots[k], search))
            return RValue_SetReal(&result, double(k));
    }
}

// ---- the callback methods ----

struct CallbackTexts {
    const char* notCallable;
    const char* failed;
};
// Adjacent string literals are joined at compile time, so the argument must itself be a literal,
// and no text is built at run time.
#define TARVEX_CALLBACK_TEXTS(name)                                                                \
    CallbackTexts{"Could not call comparison function from Array.prototype." name,                \
                  "Type error occurred in function called by Array.prototype." name}
const CallbackTexts kEvery = TARVEX_CALLBACK_TEXTS("every");
const CallbackTexts kSome = TARVEX_CALLBACK_TEXTS("some");
const CallbackTexts kForEach = TARVEX_CALLBACK_TEXTS("forEach");
const CallbackTexts kMap = TARVEX_CALLBACK_TEXTS("map");
const CallbackTexts kFilter = TARVEX_CALLBACK_TEXTS("filter");
const CallbackTexts kReduce = TARVEX_CALLBACK_TEXTS("reduce");
const CallbackTexts kReduceRight = TARVEX_CALLBACK_TEXTS("reduceRight");
#undef TARVEX_CALLBACK_TEXTS

// The callback (argument 0) when it can be called, else null after the TypeError.
KQObjectBase* CallbackArg(int argc, RValue* args, const CallbackTexts& texts) {
    // Callability is tested before any element is visited, so even an empty array gets the
    // TypeError for a bad callback.
    if (argc < 1 || !args || !JS_IsCallable(&args[0])) {
        JS_ThrowTypeError(texts.notCallable);
        return nullptr;
    }
    return args[0].pObj;
}

enum class Each { Every, Some, ForEach, Map, Filter };

void IterateElements(RValue& result, CInstance* self, int argc, RValue* args, Each mode, const CallbackTexts& texts) {
    KQObjectBase* store = ArrayStore(self);
    if (!store) return;
    // The starting length bounds the loop, so elements a callback appends are not visited; the
    // second test in the loop stops it early when the array shrinks.
    const uint32_t length = StoreLength(store);
    KQObjectBase* fn = CallbackArg(argc, args, texts);
    if (!fn) return;
    // Only an object can be the callback's self.
    KQObjectBase* thisArg = argc >= 2 && Kind(&args[1]) == VALUE_OBJECT ? args[1].pObj : nullptr;
    KQObjectBase* out = nullptr;
    switch (mode) {
        // every begins as false and some as true, the answer each gives when it stops early; the
        // opposite is written after the loop, so an empty array gives true for every and false for
        // some.
        case Each::Every: RValue_SetReal(&result, 0), result.kind = VALUE_BOOL; break;
        case Each::Some: RValue_SetReal(&result, 1), result.kind = VALUE_BOOL; break;
        case Each::Map: NewArray(result, length), out = ResultStore(result); break;
        case Each::Filter: NewArray(result, 0), out = ResultStore(result); break;
        case Each::ForEach: break;
    }
    JSRepeatedCalls calls;
    for (uint32_t k = 0; k < length && k < StoreLength(store); ++k) {
        if (Kind(&store->m_slots[k]) == VALUE_UNSET) {
            // A hole is stored as a hole, so map's result keeps positions and length even when the
            // last cells are holes.
            if (mode == Each::Map && out) JS_ArrayStorePut(out, k, &store->m_slots[k]);
            continue;
        }
        Held element(&store->m_slots[k]);
        const RValue index = Number(k);
        RValue storeValue{};
        RValue_SetObject(&storeValue, store);
        // Asked only when an element is due: a callback that counts as callable but has no code
        // throws here, and not at all for an array without elements to visit.
        if (!Runnable(fn)) return JS_ThrowTypeError(texts.failed);
        Held r;
        r.v.kind = VALUE_UNDEFINED;
        if (CallWith(calls, thisArg, &r.v, fn, {&element.v, &index, &storeValue}) == JS_EXCEPTION) return;
        const bool test = JS_ToBoolean(&r.v);
        switch (mode) {
            case Each::Every:
                if (!test) return;  // false stands
                break;
            case Each::Some:
                if (test) return;  // true stands
                break;
            case Each::Map:
                if (Kind(&result) == VALUE_OBJECT) JS_ArrayPutByName(result.pObj, &r.v, IndexName(k).text);
                break;
            case Each::Filter:
                // Appended at the current length, so filter's result is packed: keeping elements 1
                // and 3 of 4 stores them at 0 and 1.
                if (test && out) JS_ArrayStorePut(out, StoreLength(out), &element.v);
                break;
            case Each::ForEach: break;
        }
    }
    if (mode == Each::Every) result.val = 1;
    if (mode == Each::Some) result.val = 0;
}

void ArrayEvery(RValue& r, CInstance* s, CInstance*, int c, RValue* a) { IterateElements(r, s, c, a, Each::Every, kEvery); }
void ArraySome(RValue& r, CInstance* s, CInstance*, int c, RValue* a) { IterateElements(r, s, c, a, Each::Some, kSome); }
void ArrayForEach(RValue& r, CInstance* s, CInstance*, int c, RValue* a) {
    IterateElements(r, s, c, a, Each::ForEach, kForEach);
}
void ArrayMap(RValue& r, CInstance* s, CInstance*, int c, RValue* a) { IterateElements(r, s, c, a, Each::Map, kMap); }
void ArrayFilter(RValue& r, CInstance* s, CInstance*, int c, RValue* a) {
    IterateElements(r, s, c, a, Each::Filter, kFilter);
}

// reduce (step 1) and reduceRight (step -1).
void Reduce(RValue& result, CInstance* self, int argc, RValue* args, int step, const CallbackTexts& texts) {
    KQObjectBase* store = ArrayStore(self);
    if (!store) return;
    const int64_t length = StoreLength(store);
    KQObjectBase* fn = CallbackArg(argc, args, texts);
    if (!fn) return;
    // Without an initial value an empty array has nothing to start from.
    if (argc < 2 && length == 0) return JS_ThrowTypeError("NoMessage");
    // For length 3 without an initial value, reduce starts from element 0 and reduceRight from
    // element 2, and both visit 1 next.
    int64_t k = step > 0 ? 0 : length - 1;
    Held accumulator;
    if (argc >= 2) {
        RValue_Copy(&accumulator.v, &args[1]);
    } else {
        RValue_Copy(&accumulator.v, &store->m_slots[k]);
        k += step;
    }
    JSRepeatedCalls calls;
    for (; k >= 0 && k < length; k += step) {
        // Once the callback has shrunk the array, going up can meet nothing more, but going down
        // may still come to cells that are there, so only reduceRight goes on.
        if (k >= int64_t(StoreLength(store))) {
            if (step > 0) break;
            continue;
        }
        if (Kind(&store->m_slots[k]) == VALUE_UNSET) continue;
        Held element(&store->m_slots[k]);
        const RValue index = Number(double(k));
        if (!Runnable(fn)) return JS_ThrowTypeError(texts.failed);
        Held r;
        r.v.kind = VALUE_UNDEFINED;
        if (CallWith(calls, nullptr, &r.v, fn, {&accumulator.v, &element.v, &index}) == JS_EXCEPTION) return;
        // The return value becomes the first argument of the next call; it is copied because r
        // releases its own reference at the end of the round.
        RValue_Copy(&accumulator.v, &r.v);
    }
    RValue_Copy(&result, &accumulator.v);
    UnsetToUndefined(result);
}

void ArrayReduce(RValue& r, CInstance* s, CInstance*, int c, RValue* a) { Reduce(r, s, c, a, 1, kReduce); }
void ArrayReduceRight(RValue& r, CInstance* s, CInstance*, int c, RValue* a) { Reduce(r, s, c, a, -1, kReduceRight); }

// ---- sort ----

inline void SwapCells(KQObjectBase* store, int64_t a, int64_t b) {
    // The bits are swapped and no reference is counted, as both values stay in the same store.
    RValue t = store->m_slots[a];
    store->m_slots[a] = store->m_slots[b];
    store->m_slots[b] = t;
}

void ArraySort(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* store = ArrayStore(self);
    if (!store) return;
    JSSortCompare compare = JS_SortCompareDefault;
    const RValue* arg = nullptr;
    if (argc >= 1 && args) {
        if (!JS_IsCallable(&args[0])) return JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        compare = JS_SortCompareCall;
        arg = &args[0];
    }
    JSRepeatedCalls calls;
    // The last index is -1 for an empty store, which the sort takes as nothing to do.
    const int r = JS_QuickSort(store, 0, int64_t(StoreLength(store)) - 1, arg, &calls, compare);
    // -4 comes with an exception already pending, which is left to propagate; -5 is a failure that
    // gets its TypeError here.
    if (r == -4) return;
    if (r == -5) return JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    RValue_SetObject(&result, JS_AsObject(self));
}

}  // namespace

int JS_SortCompareDefault(const RValue*, JSRepeatedCalls*, RValue* pair) {
    const RValue* x = &pair[0];
    const RValue* y = &pair[1];
    // undefined sorts after the other values and is never turned into text; two undefined values
    // give 1, which the sort treats like equal, as it moves an element only on a negative answer.
    if (Kind(x) == VALUE_UNDEFINED) return 1;
    if (Kind(y) == VALUE_UNDEFINED) return -1;
    Held tx, ty;
    int status = JS_ToString(&tx.v, x);
    if (status == JS_DONE) status = JS_ToString(&ty.v, y);
    if (status == JS_FAILED) return -5;
    if (status != JS_DONE) return -4;
    // Numbers are ordered as texts too, so 10 comes before 9.
    const int c = std::strcmp(TextOf(&tx.v), TextOf(&ty.v));  // unsigned bytes
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

namespace {
// JS_SortCompareCall's body, inline in the sort that uses it.
[[gnu::always_inline]] inline int SortCompareCall(const RValue* comparefn, JSRepeatedCalls* calls, RValue* pair) {
    if (!comparefn || !RValue_IsFunctionObject(comparefn) || !Runnable(comparefn->pObj)) return -5;
    Held r;
    r.v.kind = VALUE_UNDEFINED;
    // The pair is the sort's own copies (as CallWith would make them), assignments included.
    if (calls->Call(nullptr, nullptr, &r.v, comparefn->pObj, 2, pair) == JS_EXCEPTION) return -4;
    double d = 0;
    // A result of a kind not listed leaves d at 0, so the two values count as equal.
    switch (Kind(&r.v)) {
        case VALUE_REAL:
        case VALUE_BOOL: d = r.v.val; break;
        case VALUE_INT32: d = r.v.v32; break;
        case VALUE_INT64: d = double(r.v.v64); break;
        default: break;
    }
    // Truncated to 32 bits: 0.5 counts as 0; NaN and values beyond the range count as below.
    if (std::isnan(d) || std::fabs(d) >= 2147483648.0) return -1;
    const int32_t t = int32_t(d);
    return t < 0 ? -1 : t > 0 ? 1 : 0;
}

// The sort with its comparator known here (inline) or called through the pointer.
template <typename Compare>
int QuickSort(KQObjectBase* store, int64_t low, int64_t high, const RValue* arg, JSRepeatedCalls* calls,
              Compare compare) {
    // The smaller part recurses and the larger one loops, so equal elements cannot run the
    // stack out; the store is re-read after every comparison.
    while (low < high) {
        // Tested again on each round, because the comparator may have shrunk the array during the
        // recursive call.
        if (high >= int64_t(StoreLength(store))) return 0;
        // The middle element becomes the pivot, so already sorted input starts with an even split,
        // and it waits at low while the rest is compared with it.
        SwapCells(store, low, (low + high) / 2);
        int64_t last = low;
        // Before each round, the elements from low + 1 to last compared below the pivot, and those
        // from last + 1 to i - 1 did not.
        for (int64_t i = low + 1; i <= high; ++i) {
            // Copies are made anew for each comparison, since a comparator may assign to them.
            HeldPair pair(&store->m_slots[i], &store->m_slots[low]);
            const int r = compare(arg, calls, pair.v);
            if (r == -4 || r == -5) return r;
            if (high >= int64_t(StoreLength(store))) return 0;  // the comparator shrank the array
            if (r < 0) SwapCells(store, ++last, i);
        }
        // Puts the pivot between the two parts, its final place. [3, 1, 2] first takes pivot 1,
        // giving [1, 3, 2], then sorts cells 1 and 2 with pivot 3 and ends as [1, 2, 3].
        SwapCells(store, low, last);
        int r;
        // With all elements equal, last stays at low: the call for the empty part returns at once,
        // and the loop goes on with one element fewer at the same stack depth.
        if (last - low < high - last) {
            r = QuickSort(store, low, last - 1, arg, calls, compare);
            low = last + 1;
        } else {
            r = QuickSort(store, last + 1, high, arg, calls, compare);
            high = last - 1;
        }
        if (r) return r;
    }
    return 0;
}
}  // namespace

int JS_SortCompareCall(const RValue* comparefn, JSRepeatedCalls* calls, RValue* pair) {
    return SortCompareCall(comparefn, calls, pair);
}

int JS_QuickSort(KQObjectBase* store, int64_t low, int64_t high, const RValue* arg, JSRepeatedCalls* calls,
                 JSSortCompare compare) {
    // Passing a lambda instead of the pointer gives the template its own instance, in which the
    // comparator's code can be inlined into the loop.
    if (compare == JS_SortCompareCall) {
        auto inlineCompare = [](const RValue* fn, JSRepeatedCalls* c, RValue* pair) { return SortCompareCall(fn, c, pair); };
        return QuickSort(store, low, high, arg, calls, inlineCompare);
    }
    return QuickSort(store, low, high, arg, calls, compare);
}

const JSArrayMethod* JS_ArrayMethods(int* count) {
    static const JSArrayMethod methods[] = {
        {"toString", ArrayToString, 0}, {"toLocaleString", ArrayToLocaleString, 0},
        {"concat", ArrayConcat, 1},     {"join", ArrayJoin, 0},
        {"pop", ArrayPop, 0},           {"push", ArrayPush, 1},
        {"reverse", ArrayReverse, 0},   {"shift", ArrayShift, 0},
        {"slice", ArraySlice, 2},       {"sort", ArraySort, 1},
        {"splice", ArraySplice, 2},     {"unshift", ArrayUnshift, 1},
        {"indexOf", ArrayIndexOf, 1},   {"lastIndexOf", ArrayLastIndexOf, 1},
        {"every", ArrayEvery, 1},       {"some", ArraySome, 1},
        {"forEach", ArrayForEach, 1},   {"map", ArrayMap, 1},
        {"filter", ArrayFilter, 1},     {"reduce", ArrayReduce, 1},
        {"reduceRight", ArrayReduceRight, 1},
    };
    if (count) *count = int(sizeof methods / sizeof methods[0]);
    return methods;
}
