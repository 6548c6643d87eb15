// The String constructor and prototype. Methods read self as text through the runtime's string
// conversion, so they serve String objects and any other self alike; only toString and valueOf
// insist on a String object. Unit positions are clamped, never trusted: a position from script
// code can be anything a number can be.
#include "runtime/JS_String.h"

#include <utf8proc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/RuntimeServices.h"
#include "runtime/Utf.h"

// Creates String objects and carries out their methods on UTF-8 text, switching to UTF-16 units
// where script positions are counted. A typical method turns self into text with
// JS_StringSelfText, converts its arguments and then writes the result; when self cannot be
// converted it returns with the exception pending. JS_InitString ties the parts together: it needs
// g_JSGlobalObject to be set, and makes the prototype that JS_String_Construct links new objects
// to. The constructor stores the text, its unit form and one undefined member per unit, whose
// value JS_String_GetOwnProperty supplies on reading.
KQObjectBase* g_JSStringPrototype = nullptr;

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

// One shared constant stands in for a missing argument, so a pointer from Arg is for reading only
// and must not be freed through.
const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
inline const RValue* Arg(const RValue* args, int argc, int i) { return JS_ArgOrUndefined(args, argc, i); }

inline RValue UnsetValue() {
    RValue v{};
    v.kind = VALUE_UNSET;
    return v;
}

}  // namespace

// False means that an exception has been raised, either by the conversion itself or by the
// TypeError here, so a caller just cleans up and returns without throwing again.
bool JS_TextArgument(const RValue* arg, JSHeldValue* out) {
    int status = JS_ToString(&out->v, arg);
    if (status == JS_EXCEPTION) return false;
    if (status != JS_DONE || Kind(&out->v) != VALUE_STRING) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    return true;
}

namespace {

inline void SetString(RValue& result, const char* text, int32_t length) {
    // The old result goes first, so `text` must not point into the string that `result` holds. A
    // null text, as from a builder that was never filled, becomes the empty string whatever the
    // length says.
    RValue_Free(&result);
    result.pRefString = RefString_CreateLen(text ? text : "", text ? length : 0);
    result.flags = 0;
    result.kind = VALUE_STRING;
}

// A position through the integer conversion, clamped to [low, high].
int32_t Position(const RValue* v, int32_t low, int32_t high) {
    const double d = JS_ToInteger(v);
    // The test is written in the negative so that a NaN also lands on `low`. Both limits are
    // compared as doubles before the cast, because casting a number like 1e300 to int32_t is
    // undefined. With limits 0 and 5, -3 gives 0, 2 gives 2 and 7 gives 5.
    if (!(d > low)) return low;
    if (d >= high) return high;
    return int32_t(d);
}

// Whether a conversion since `serial` was read ran a valueOf or toString that threw: the method
// ends at once, before it converts anything else.
inline bool ThrownSince(uint32_t serial) { return g_VMUnwindState.pending && g_JSThrowSerial != serial; }

bool IsTrimSpace(uint32_t cp) {
    return cp == 9 || cp == 10 || cp == 12 || cp == 13 || cp == 32 || cp == 0xA0 || cp == 0x2028 || cp == 0x2029;
}

// UTF-16 units to UTF-8 as fromCharCode joins them: a high surrogate with a low one after it is
// one code point; a lone half is encoded alone, except a high half followed by anything else,
// which is dropped; a unit of 0 ends the text.
void UnitsToText(const uint32_t* units, int32_t count, JSTextBuilder* text) {
    char buf[4];
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = units[i];
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const uint32_t next = units[i + 1];
            // Only the high half is skipped here; the unit after it is looked at afresh in the
            // next pass, so a high half followed by a complete pair loses just the first unit.
            if (next < 0xDC00 || next > 0xDFFF) continue;
            // Each half carries ten bits. For 0xD83D and 0xDE00 this is 0xF400 + 0x200 + 0x10000 =
            // 0x1F600. The extra step of `i` below keeps the low half from being encoded a second
            // time.
            c = ((c - 0xD800) << 10) + (next - 0xDC00) + 0x10000;
            ++i;
        }
        text->Append(buf, JS_EncodeUtf8(c, buf));
    }
}

// With a count of 1 there is no following unit to pair with, so half of a surrogate pair is
// encoded alone, and a unit of 0 gives the empty string.
void UnitText(RValue& result, uint32_t unit) {
    JSTextBuilder text;
    UnitsToText(&unit, 1, &text);
    SetString(result, text.CStr(), text.length);
    text.Free();
}

// The UTF-16 form of a String object: the object's own native record (only String objects carry
// the get-own hook that asks for it). Its "[[PrimitiveValue_UTF16]]" member shows the same record
// as a pointer value, a view that scripts may copy, overwrite or delete without touching the form.
const C_UTF16String* OwnUnits(KQObjectBase* obj) {
    return obj ? static_cast<const C_UTF16String*>(obj->OwnedNative()) : nullptr;
}

// The canonical decimal text of a whole number: the name read as an integer, whose absolute
// value written back gives the name exactly.
bool CanonicalIndex(const char* name, int64_t* index) {
    if (!name || !*name) return false;
    char* end = nullptr;
    const long long v = std::strtoll(name, &end, 10);
    if (end == name || *end) return false;
    // The negation is done in unsigned arithmetic because the lowest long long has no positive
    // counterpart and negating it as signed would overflow.
    const unsigned long long a = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", a);
    // Only the plain form survives: "7" passes, while "07", "+7", " 7" and "-7" all write back as
    // "7" and are refused. An accepted index is therefore never negative, which
    // JS_String_GetOwnProperty relies on. A number too large for strtoll comes back as the largest
    // long long and fails to match its own name.
    if (std::strcmp(buf, name) != 0) return false;
    *index = int64_t(a > 0x7FFFFFFFFFFFFFFFull ? 0x7FFFFFFFFFFFFFFFull : a);
    return true;
}

// Maps one code point at a time to exactly one other, so no character expands into several, though
// its byte length may change. The walk ends at the first code point of 0, and `result` stays
// untouched when self has no text.
void CaseMap(RValue& result, CInstance* self, bool upper) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    JSTextBuilder text;
    text.Reserve(s.Length());
    const char* p = s.Text();
    char buf[4];
    for (;;) {
        const char* at = p;
        const uint32_t cp = JS_NextCodePoint(&p);
        if (cp == 0) break;
        // utf8proc upper-cases the sharp s to U+1E9E, which the character database's simple
        // mapping does not do: it keeps itself.
        uint32_t mapped = cp;
        if (cp <= 0x10FFFF && !(upper && cp == 0xDF)) {
            const utf8proc_int32_t c = utf8proc_int32_t(cp);
            mapped = uint32_t(upper ? utf8proc_toupper(c) : utf8proc_tolower(c));
        }
        // An unmapped character keeps its bytes (also a sequence that decodes to no character).
        if (mapped == cp) text.Append(at, int32_t(p - at));
        else text.Append(buf, JS_EncodeUtf8(mapped, buf));
    }
    SetString(result, text.CStr(), text.length);
    text.Free();
}

// The split limit: none when absent or undefined; otherwise the number wrapped to 32 bits.
uint32_t SplitLimit(int argc, const RValue* args) {
    const RValue* v = Arg(args, argc, 1);
    if (argc < 2 || Kind(v) == VALUE_UNDEFINED) return 0xFFFFFFFFu;
    RValue n = UnsetValue();
    JS_ToNumber(&n, v, false);
    // A conversion that yields no number counts as 0, so JS_String_Split gives an empty array. The
    // status is not passed on; the caller finds a throw by comparing the serial.
    double d = Kind(&n) == VALUE_REAL ? n.val : 0.0;
    RValue_Free(&n);
    if (!std::isfinite(d)) return 0;
    // The wrap keeps the remainder by 2^32 and moves negatives up: 4294967297 becomes 1, and -1
    // becomes 4294967295, which in practice is no limit.
    d = std::fmod(std::trunc(d), 4294967296.0);
    if (d < 0) d += 4294967296.0;
    return uint32_t(d);
}

}  // namespace

// ---- shared with the RegExp methods ----

const char* JS_TextOf(const RValue* v) {
    // The answer is never null, but it is borrowed: it stays usable only as long as `v` keeps its
    // string.
    return Kind(v) == VALUE_STRING && v->pRefString && v->pRefString->Text() ? v->pRefString->Text() : "";
}

const RValue* JS_ArgOrUndefined(const RValue* args, int argc, int i) {
    return args && i >= 0 && i < argc ? &args[i] : &kUndefined;
}

// The answer is either JS_DONE or JS_EXCEPTION, since a plain failure is turned into a TypeError
// here. The value wrapped around self lives on the stack, takes no reference and so is not freed.
int JS_StringSelfText(CInstance* self, RValue* text) {
    RValue selfValue{};
    selfValue.pObj = JS_AsObject(self);
    selfValue.kind = VALUE_OBJECT;
    const int status = JS_ToString(text, &selfValue);
    if (status == JS_EXCEPTION) return status;
    if (status != JS_DONE || Kind(text) != VALUE_STRING) {
        JS_ThrowTypeError("NoMessage");
        return JS_EXCEPTION;
    }
    return JS_DONE;
}

bool JS_ArrayAppend(KQObjectBase* array, const RValue* value) {
    KQObjectBase* store = JS_ArrayElementStore(array);
    if (!store) return false;
    // The current count is the index one past the last element, which makes the put an append. The
    // slot may be addressed only after the put has succeeded, as before it the index lies outside
    // the count.
    const int32_t at = store->m_slotCount;
    if (!JS_ArrayStorePut(store, uint64_t(at), value)) return false;
    store->m_slots[at].flags = kJSEnumerable | kJSConfigurable | kJSWritable;
    return true;
}

bool JS_ArrayAppendText(KQObjectBase* array, const char* text, int32_t length) {
    RValue v{};
    v.pRefString = RefString_CreateLen(text, length);
    v.kind = VALUE_STRING;
    const bool ok = JS_ArrayAppend(array, &v);
    // The temporary string is released whether or not the append worked, so the caller has nothing
    // to clean up on false.
    RValue_Free(&v);
    return ok;
}

// ---- the constructor ----

void JS_String_Construct(RValue* out, KQObjectBase*, CInstance*, int argc, RValue* args) {
    JSHeldValue s;
    // An argument that is present is converted even when it is undefined; the empty string is used
    // only when there is none.
    if (argc >= 1 && args) {
        const int status = JS_ToString(&s.v, &args[0]);
        if (status == JS_EXCEPTION) return;
        if (status != JS_DONE || Kind(&s.v) != VALUE_STRING) {
            JS_ThrowTypeError("Could not convert argument to a string in new String");
            return;
        }
    } else {
        RValue_SetString(&s.v, "");
    }
    KQObjectBase* obj = NewScriptObject(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue_SetObject(out, obj);
    JS_SetupPlainObject(obj);
    obj->SetPrototype(g_JSStringPrototype);
    // The prototype is linked without going through a helper that reports it, so the collector is
    // told of the new reference straight after.
    GCWriteBarrier(obj, g_JSStringPrototype);
    obj->m_flags |= OBJFLAG_EXTENSIBLE;
    obj->SetClassName("String");
    obj->SetGetOwnHook(JS_String_GetOwnProperty);
    GCOwnerScope owner(obj);
    obj->AddValue("[[PrimitiveValue]]", &s.v, 0);
    auto* units = new C_UTF16String(s.Text());
    // The count is read before the hand-over below, because when SetOwnedNative fails the form is
    // gone and `units` must not be read again.
    const int32_t count = units->m_count;
    // The object owns the form; the member is a view of it. A pointer value that owned it would
    // hand its ownership to every copy a script made of the member, each deleting the form. With
    // no memory left for the object's side record the form is gone and the view null.
    const bool kept = obj->SetOwnedNative(units);
    obj->AddPtr("[[PrimitiveValue_UTF16]]", kept ? units : nullptr, 0);
    obj->AddReal("length", double(count), 0);
    // The indexes exist and enumerate; their values come from the get-own hook.
    char name[16];
    // One member is made for each UTF-16 unit, so "abc" gets "0", "1" and "2", and a character
    // outside the basic plane gets two. The stored value must be undefined: the get-own hook
    // computes a unit only when the default lookup finds nothing or undefined.
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "%d", i);
        obj->AddValue(name, &kUndefined, kJSEnumerable | kJSConfigurable | kJSWritable);
    }
}

void JS_String_GetOwnProperty(KQObjectBase* obj, RValue* out, const char* name) {
    JS_DefaultGetOwnProperty(obj, out, name);
    const uint32_t k = Kind(out);
    // A stored member with a real value wins over the computed one, so "length" is answered here.
    if (k != VALUE_UNSET && k != VALUE_UNDEFINED) return;
    // The output is reset to unset before the name is examined, so a name that is no canonical
    // index reports that no such property exists.
    RValue_Free(out);
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    int64_t index;
    if (!CanonicalIndex(name, &index)) return;
    const C_UTF16String* units = OwnUnits(obj);
    if (units && index < units->m_count) {
        UnitText(*out, units->m_units[index]);
        // The computed unit is reported as enumerable only, whatever flags the constructor gave
        // the stored member; scripts thus see it as neither writable nor configurable.
        out->flags = kJSEnumerable;
    } else {
        // For a three-unit string the name "3" answers undefined, unlike "x", which stays unset.
        out->kind = VALUE_UNDEFINED;
    }
}

// ---- the prototype's methods ----

void JS_String_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* o = JS_AsObject(self);
    // The class name is compared by content and null-checked first, since self may be any object.
    // valueOf runs this same function.
    if (!o || !o->ClassName() || std::strcmp(o->ClassName(), "String") != 0) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const int32_t id = VariableIdOf("[[PrimitiveValue]]");
    // A negative id means the name has none, so there is nothing to look up; a missing or
    // non-string member reads as the empty string.
    RValue* cell = id >= 0 ? JS_FindInternal(o, id) : nullptr;
    if (cell && Kind(cell) == VALUE_STRING) {
        RValue_Copy(&result, cell);
        // The result is a plain value, so it must not carry the attribute flags of the member it
        // was copied from.
        result.flags = 0;
    } else {
        RValue_SetString(&result, "");
    }
}

void JS_String_FromCharCode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    uint32_t small[16];
    // Up to 16 codes fit on the stack. A longer list is allocated, and each way out after this
    // must free it, but only when it is not `small`. If the allocation fails, the result is left
    // as it was.
    uint32_t* units = argc > 16 ? static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * size_t(argc))) : small;
    if (!units) return;
    for (int i = 0; i < argc; ++i) {
        RValue n = UnsetValue();
        const int status = JS_ToNumber(&n, &args[i], false);
        const double d = Kind(&n) == VALUE_REAL ? n.val : 0.0;
        RValue_Free(&n);
        if (status == JS_EXCEPTION) {  // the first code whose valueOf throws ends the call
            if (units != small) std::free(units);
            return;
        }
        uint32_t u = 0;
        if (std::isfinite(d) && d != 0.0) {
            // Codes wrap to 16 bits: 65601 becomes 65, an "A", and -1 becomes 65535. NaN and the
            // infinities stay 0, and a 0 ends the text, so the codes 65, 0, 66 give just "A".
            double m = std::fmod(std::trunc(d), 65536.0);
            if (m < 0) m += 65536.0;
            u = uint32_t(m);
        }
        units[i] = u;
    }
    JSTextBuilder text;
    UnitsToText(units, argc, &text);
    SetString(result, text.CStr(), text.length);
    text.Free();
    if (units != small) std::free(units);
}

void JS_String_CharAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    const double pos = JS_ToInteger(Arg(args, argc, 0));
    const int32_t length = JS_Utf16Length(s.Text());
    // The position is still a double here, so a huge value is turned away before the cast to
    // int32_t could overflow.
    if (pos < 0 || pos >= length) {
        RValue_SetString(&result, "");
        return;
    }
    UnitText(result, JS_Utf16CodeUnitAt(&s.v, int32_t(pos)));
}

void JS_String_CharCodeAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    const double pos = JS_ToInteger(Arg(args, argc, 0));
    const int32_t length = JS_Utf16Length(s.Text());
    // A position outside the text gives 0, not NaN. The conditional evaluates the cast only for a
    // position that is in range.
    RValue_SetReal(&result, pos < 0 || pos >= length ? 0.0 : double(JS_Utf16CodeUnitAt(&s.v, int32_t(pos))));
}

void JS_String_Concat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    JSTextBuilder text;
    text.Append(s.Text(), s.Length());
    for (int i = 0; i < argc; ++i) {
        JSHeldValue a;
        if (!JS_TextArgument(&args[i], &a)) {
            // The builder is released by hand on this way out too, and the result is not touched,
            // so a throwing argument leaves no partial text behind.
            text.Free();
            return;
        }
        text.Append(a.Text(), a.Length());
    }
    SetString(result, text.CStr(), text.length);
    text.Free();
}

namespace {
// The caller must make sure that k + needle.m_count does not pass hay.m_count, because the compare
// reads that far without checking. Units are two bytes each, hence the factor.
bool UnitsAt(const C_UTF16String& hay, int32_t k, const C_UTF16String& needle) {
    return std::memcmp(hay.m_units + k, needle.m_units, size_t(needle.m_count) * 2) == 0;
}
}  // namespace

void JS_String_IndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s, search;
    if (JS_StringSelfText(self, &s.v) != JS_DONE || !JS_TextArgument(Arg(args, argc, 0), &search)) return;
    const C_UTF16String hay(s.Text()), needle(search.Text());
    const int32_t start = argc >= 2 ? Position(&args[1], 0, hay.m_count) : 0;
    int32_t found = -1;
    // An empty search text matches at the clamped start, so looking for "" from 9 in "abc" gives
    // 3.
    if (needle.m_count == 0) {
        found = start;
    } else {
        // A search text longer than the rest never enters the loop, which leaves -1.
        for (int32_t k = start; k + needle.m_count <= hay.m_count; ++k) {
            if (UnitsAt(hay, k, needle)) {
                found = k;
                break;
            }
        }
    }
    RValue_SetReal(&result, double(found));
}

void JS_String_LastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s, search;
    if (JS_StringSelfText(self, &s.v) != JS_DONE || !JS_TextArgument(Arg(args, argc, 0), &search)) return;
    const C_UTF16String hay(s.Text()), needle(search.Text());
    const double start = argc >= 2 ? JS_ToInteger(&args[1]) : double(hay.m_count);
    int32_t found = -1;
    if (start >= 0) {
        // The scan starts at the last place where the search text still fits, or at the given
        // start if that is lower. For "abc" in "abcabc" with start 2, k begins at 3, drops to 2
        // and finds the match at 0. A longer search text makes k negative and skips the loop.
        int64_t k = hay.m_count - needle.m_count;
        if (start < double(k)) k = int64_t(start);
        for (; k >= 0; --k) {
            if (UnitsAt(hay, int32_t(k), needle)) {
                found = int32_t(k);
                break;
            }
        }
    }
    RValue_SetReal(&result, double(found));
}

void JS_String_LocaleCompare(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s, other;
    if (JS_StringSelfText(self, &s.v) != JS_DONE || !JS_TextArgument(Arg(args, argc, 0), &other)) return;
    // The order is that of the UTF-8 bytes, with no language rules: "B" (0x42) sorts before "a"
    // (0x61). strcmp promises only a sign, so the result is reduced to -1, 0 or 1.
    const int c = std::strcmp(s.Text(), other.Text());  // compares as unsigned bytes
    RValue_SetReal(&result, c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0);
}

void JS_String_Slice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    const C_UTF16String units(s.Text());
    const int32_t length = units.m_count;
    // Unlike Position, a negative value counts back from the end and stops at 0. On "abcdef", -3
    // becomes 3 and -1 becomes 5, so slice(-3, -1) gives "de".
    auto relative = [length](const RValue* v) {
        const double d = JS_ToInteger(v);
        if (d < 0) return d + length < 0 ? 0 : int32_t(d + length);
        return d > length ? length : int32_t(d);
    };
    const uint32_t serial = g_JSThrowSerial;
    const int32_t start = relative(Arg(args, argc, 0));
    // If converting the start threw, the end is not converted, as that could run more script code
    // while the exception is pending.
    if (ThrownSince(serial)) return;
    const RValue* endArg = Arg(args, argc, 1);
    const int32_t end = Kind(endArg) == VALUE_UNDEFINED ? length : relative(endArg);
    // An end at or before the start gives a count of 0; the two are not exchanged as in
    // JS_String_Substring.
    JS_Utf16RangeToUtf8(&units, &result, start, end > start ? end - start : 0);
}

void JS_String_Substring(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    const C_UTF16String units(s.Text());
    const int32_t length = units.m_count;
    const uint32_t serial = g_JSThrowSerial;
    const int32_t a = Position(Arg(args, argc, 0), 0, length);
    if (ThrownSince(serial)) return;
    const RValue* endArg = Arg(args, argc, 1);
    const int32_t b = Kind(endArg) == VALUE_UNDEFINED ? length : Position(endArg, 0, length);
    // The bounds are put in order, so substring(4, 1) on "abcdef" takes units 1 to 3, "bcd". Since
    // both are already clamped to the length, the count is never negative.
    const int32_t from = a < b ? a : b, to = a < b ? b : a;
    JS_Utf16RangeToUtf8(&units, &result, from, to - from);
}

void JS_String_ToLowerCase(RValue& result, CInstance* self, CInstance*, int, RValue*) { CaseMap(result, self, false); }

void JS_String_ToUpperCase(RValue& result, CInstance* self, CInstance*, int, RValue*) { CaseMap(result, self, true); }

void JS_String_Trim(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    const char* text = s.Text();
    const char* p = text;
    const char* first = nullptr;
    const char* last = text;  // end of the last code point that is not white space
    for (;;) {
        const char* at = p;
        const uint32_t cp = JS_NextCodePoint(&p);
        if (cp == 0) break;
        // White space is passed over without moving `last`, and a later visible character moves it
        // beyond the gap. For " a b ", `first` ends at offset 1 and `last` at 4, which keeps "a b"
        // with its inner space.
        if (IsTrimSpace(cp)) continue;
        if (!first) first = at;
        last = p;
    }
    // A text that is empty or all white space never sets `first`; both ends are then made equal so
    // that the length is 0.
    if (!first) first = last = text;
    SetString(result, first, int32_t(last - first));
}

void JS_String_Split(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    // The array is put in the result before anything else is converted, so a limit of 0 returns it
    // empty.
    JS_CreateArrayObject(&result, self, other, 0);
    KQObjectBase* array = Kind(&result) == VALUE_OBJECT ? result.pObj : nullptr;
    if (!array) return;
    // The serial is read before the limit is converted, so that a throw from the limit's valueOf
    // stops the split before the separator is looked at.
    const uint32_t serial = g_JSThrowSerial;
    const uint32_t limit = SplitLimit(argc, args);
    if (limit == 0 || ThrownSince(serial)) return;
    const RValue* separator = Arg(args, argc, 0);
    if (Kind(separator) == VALUE_UNDEFINED) {
        JS_ArrayAppend(array, &s.v);
        return;
    }
    const char* text = s.Text();
    const int32_t length = s.Length();
    if (JS_IsRegExpObject(separator)) {
        JS_RegExpSplit(array, separator->pObj, text, length, limit);
        return;
    }
    JSHeldValue sep;
    if (!JS_TextArgument(separator, &sep)) return;
    const char* sepText = sep.Text();
    const int32_t sepLength = sep.Length();
    if (length == 0) {
        // Splitting an empty text gives one empty piece, or no pieces at all when the separator is
        // empty too.
        if (sepLength != 0) JS_ArrayAppendText(array, "", 0);
        return;
    }
    uint32_t count = 0;
    int32_t pieceStart = 0;
    for (int32_t pos = 0; pos < length;) {
        const bool found = sepLength == 0 ? pos > pieceStart
                                          : pos + sepLength <= length && std::memcmp(text + pos, sepText, size_t(sepLength)) == 0 &&
                                                pos + sepLength > pieceStart;
        if (!found) {
            ++pos;
            continue;
        }
        JS_ArrayAppendText(array, text + pieceStart, pos - pieceStart);
        // Leaving here skips the tail, so "a,b,c" with limit 2 gives "a" and "b". The tail below
        // is reached only while there is room for one more piece.
        if (++count >= limit) return;
        pieceStart = pos + sepLength;
        pos = sepLength == 0 ? pos + 1 : pieceStart;
    }
    // What follows the last separator is always a piece, even an empty one: "a,,b" gives "a", ""
    // and "b", and "a," gives "a" and "".
    JS_ArrayAppendText(array, text + pieceStart, length - pieceStart);
}

// ---- set-up ----

KQObjectBase* JS_NewStandardPrototype(KQObjectBase** place, const char* className) {
    KQObjectBase* proto = JS_NewPlainObjectRaw();
    // The prototype is registered with the collector before it is published through `place`.
    GCContainer_Add(proto);
    *place = proto;
    proto->SetClassName(className);
    return proto;
}

// Links the constructor and prototype both ways: internal entry 0 of the constructor holds the
// prototype, and the prototype's "constructor" member leads back. The global object must already
// exist, because it is used without a null check.
CScriptRef* JS_NewStandardConstructor(const char* name, BuiltinHandler call, JSConstructHook construct, int length,
                                      KQObjectBase* proto, uint32_t slotFlags) {
    CScriptRef* ctor = JS_CreateFunctionObject(call, length, false);
    ctor->m_construct = reinterpret_cast<void*>(construct);
    JS_SetInternalObject(ctor, 0, proto, slotFlags);
    proto->AddObject("constructor", ctor, 0);
    g_JSGlobalObject->AddObject(name, ctor, 0);
    return ctor;
}

void JS_InitString() {
    KQObjectBase* proto = JS_NewStandardPrototype(&g_JSStringPrototype, "[[String]]");
    proto->AddReal("length", 0.0, 0);
    struct Method {
        const char* name;
        BuiltinHandler fn;
        int length;
    };
    static const Method kMethods[] = {
        {"toString", JS_String_ToString, 0},       {"valueOf", JS_String_ToString, 0},
        {"charAt", JS_String_CharAt, 1},           {"charCodeAt", JS_String_CharCodeAt, 1},
        {"concat", JS_String_Concat, 1},           {"indexOf", JS_String_IndexOf, 1},
        {"lastIndexOf", JS_String_LastIndexOf, 1}, {"localeCompare", JS_String_LocaleCompare, 1},
        {"match", JS_String_Match, 1},             {"replace", JS_String_Replace, 2},
        {"search", JS_String_Search, 1},           {"slice", JS_String_Slice, 2},
        {"split", JS_String_Split, 2},             {"substring", JS_String_Substring, 2},
        {"toLowerCase", JS_String_ToLowerCase, 0}, {"toLocaleLowerCase", JS_UnimplementedFunction, 0},
        {"toUpperCase", JS_String_ToUpperCase, 0}, {"toLocaleUpperCase", JS_UnimplementedFunction, 0},
        {"trim", JS_String_Trim, 0},
    };
    // The enumerable flag is left out, so the methods do not show up when a script lists the
    // members of a string.
    for (const Method& m : kMethods) JS_AddMethod(proto, m.name, m.fn, m.length, kJSConfigurable | kJSWritable);

    CScriptRef* ctor = JS_NewStandardConstructor("String", JS_String_Call, JS_String_Construct, 1, proto, 0);
    // fromCharCode ignores self, so it sits on the constructor rather than on the prototype.
    JS_AddMethod(ctor, "fromCharCode", JS_String_FromCharCode, 1, 0);
    // Texts become objects through this type from now on.
    g_JSVMHooks.constructString = JS_String_Construct;
}
