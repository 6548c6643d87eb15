// Argument readers, value converters, value text and the shared constructors. Each reader is one
// switch on the kind; the rare paths (wrong kind, number conversion of strings and structs) are
// out of line so the common case stays small.
#include "vm/Code_Convert.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/Checksum.h"
#include "platform/MemoryManager.h"
#include "runtime/JS_Convert.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"

// The argument readers put this name at the front of their error messages. It starts as an empty
// text rather than null because it is handed straight to a %s.
const char* CurrentBuiltinName = "";
// The readers and the struct converters all call through this pointer. It returns 0 when out holds
// the number, 1 when the caller still owes the wrong-kind message, and any other value when the
// failure needs no further message.
ToNumberFn g_pJSToNumber = JS_ToNumber;  // the script runtime's ECMAScript conversion

namespace {

// Kinds are compared only after this mask, since the field can carry other bits beside the kind
// and a bare comparison would then miss.
inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

// Valid only once the kind is known to be a string. A missing string object and a string object
// without text both give null, so each caller decides whether that means "" or a failure.
inline const char* StringText(const RValue* v) {
    return v->pRefString && v->pRefString->m_pText ? v->pRefString->m_pText : nullptr;
}

// Decides whether a string argument may be converted at all: "12abc" passes, while "-5", ".5", "
// 5" and an empty or missing text do not and end in WrongKind.
inline bool StartsWithDigit(const RValue* v) {
    const char* t = StringText(v);
    return t && t[0] >= '0' && t[0] <= '9';
}

// The index i counts from 0 but the message counts from 1, so i = 0 is reported as argument 1. The
// readers return a neutral value after this call, so they also hold up when it returns.
[[gnu::cold]] void WrongKind(const RValue* args, int i, const char* expecting) {
    RaiseRuntimeError("%s argument %d incorrect type (%s) expecting a %s", CurrentBuiltinName, i + 1,
                      KindName(&args[i]), expecting);
}

// The runtime's conversion; false (after any message it owes) when no number came out.
[[gnu::cold]] bool ConvertToNumber(const RValue* args, int i, RValue* out, bool wantInt64, const char* expecting) {
    // Callers pass an uninitialised value, and a conversion may release out before writing to it,
    // as VM_DefaultToNumber does. It must therefore be a harmless undefined before the call.
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    int status = g_pJSToNumber(out, &args[i], wantInt64);
    if (status == 0) return true;
    // On failure whatever the conversion left in out is released here, so the caller must not
    // release it again. On success the caller owns out and has to free it.
    RValue_Free(out);
    if (status == 1) WrongKind(args, i, expecting);
    return false;
}

}  // namespace
// Chunks linked through previous, with the newest on top. They hold the texts that
// ArgAsStringOther makes from values that are not strings, and ResetStringScratch takes them back.
StringScratchState g_StringScratch;
// Set by each successful placement and cleared by ResetStringScratch, so it tells whether any text
// was placed since the last reset.
bool g_StringScratchPlaced = false;
namespace {

// Copies the text into the top chunk and returns the copy, or null when memory runs out. A full
// chunk is never moved: a new one is linked on top, so pointers handed out earlier stay valid
// until the reset.
char* ScratchPlace(const char* text, size_t length) {
    size_t needed = length + 1;
    if (!g_StringScratch.top || g_StringScratch.top->capacity - g_StringScratch.top->used < needed) {
        // Each new chunk is half as large again as the last: 1024, 1536, 2304. A long text
        // overrides this with its own size plus half, so a first text of 3000 bytes needs 3001 and
        // gets a chunk of 4501.
        size_t capacity = g_StringScratch.top ? g_StringScratch.top->capacity + g_StringScratch.top->capacity / 2 : 1024;
        if (capacity < needed + needed / 2) capacity = needed + needed / 2;
        auto* chunk = static_cast<StringScratchChunk*>(MemAlloc(sizeof(StringScratchChunk) + capacity, MEM_SITE, false));
        if (!chunk) return nullptr;
        chunk->previous = g_StringScratch.top;
        chunk->capacity = capacity;
        chunk->used = 0;
        g_StringScratch.top = chunk;
    }
    char* at = g_StringScratch.top->data + g_StringScratch.top->used;
    std::memcpy(at, text, length);
    at[length] = 0;
    g_StringScratch.top->used += needed;
    g_StringScratchPlaced = true;
    return at;
}

// ---- value text state ----
struct TextState {
    int nesting = 0;    // > 0 inside arrays and structs: strings are quoted
    int callDepth = 0;  // 0 -> an outermost conversion starts and forgets the visited set
    // The containers met so far; hashed, as deep or wide data meets many thousands.
    std::unordered_set<const void*> visited;
} s_text;

// False when the container was met already in this conversion.
bool VisitOnce(const void* p) { return s_text.visited.insert(p).second; }

// An outermost conversion starts with an empty set; a large one gives its memory back rather
// than being cleared bucket by bucket.
void ForgetVisited() {
    if (s_text.visited.empty()) return;  // the text of a scalar: no work
    if (s_text.visited.bucket_count() > 1024) std::unordered_set<const void*>().swap(s_text.visited);
    else s_text.visited.clear();
}

// Raises a counter for the length of a scope and lowers it on every way out, including the early
// breaks in ValueToString. It keeps a reference, so the counter must outlive it.
struct DepthScope {
    int& depth;
    explicit DepthScope(int& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

// A property found like any property: the object's own map, then each prototype's.
const RValue* FindThroughPrototypes(KQObjectBase* obj, int32_t id) {
    // The step limit ends the walk when a prototype chain leads back into itself.
    for (int guard = 0; obj && guard < 10000; obj = obj->m_prototype, ++guard) {
        // As unsigned numbers, a negative id becomes larger than the capacity, so one comparison
        // covers both ends of the range.
        if (obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity)) {
            // An unset slot does not count as found: the search goes on in the object's map and
            // then in the prototype.
            if (Kind(&obj->m_slots[id]) != VALUE_UNSET) return &obj->m_slots[id];
        }
        if (obj->m_propertyMap) {
            if (RValue** cell = obj->m_propertyMap->FindValue(id)) return *cell;
        }
    }
    return nullptr;
}

// A struct's text is whatever its toString member returns. When the member is missing or is not a
// function, nothing is appended.
void AppendStructText(ValueText& out, KQObjectBase* obj) {
    int32_t id = VariableIdOf("toString");
    const RValue* fn = id >= 0 ? FindThroughPrototypes(obj, id) : nullptr;
    if (!fn || !RValue_IsFunctionObject(fn)) return;
    RValue function = *fn;  // the call may change the member; the object keeps the function alive
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    {
        // The script function may itself convert values to text. The raised nesting makes strings
        // in those conversions quoted, and since callDepth is still above 0 they share the visited
        // set of the outer conversion.
        DepthScope nested(s_text.nesting);
        g_RuntimeServices.callFunction(&result, obj, &function, 0, nullptr);
    }
    // Only a string result is used, and it is appended without quotes; a result of another kind is
    // dropped.
    if (Kind(&result) == VALUE_STRING && StringText(&result)) out.Append(StringText(&result));
    RValue_Free(&result);
}

// Lets the object model append a value to its own growable buffer. The text is built in a separate
// piece first, and the raised nesting makes a plain string come out quoted, as it would inside an
// array.
void AppendValueService(const RValue* value, char** text, int32_t* length, int32_t* capacity) {
    ValueText piece;
    {
        DepthScope nested(s_text.nesting);
        ValueToString(piece, value);
    }
    // Added in 64 bits so that two large 32-bit lengths cannot overflow; the extra 1 is for the
    // closing zero.
    int64_t needed = int64_t(*length) + int64_t(piece.length) + 1;
    if (needed > *capacity) {
        // Growth starts at 64 for an empty buffer and adds half plus one: for 101 needed bytes it
        // goes 64, 97, 146.
        int64_t grown = *capacity ? *capacity : 64;
        while (grown < needed) grown += grown / 2 + 1;
        auto* p = static_cast<char*>(MemRealloc(*text, uint64_t(grown), MEM_SITE));
        // When memory runs out the piece is dropped, and the caller's pointer, length and capacity
        // stay as they were.
        if (!p) return;
        *text = p;
        *capacity = int32_t(grown);
    }
    // The closing zero is copied too but not counted in the length, so the next append writes over
    // it.
    std::memcpy(*text + *length, piece.CStr(), piece.length + 1);
    *length += int32_t(piece.length);
}

// The object model's error hook: its texts are finished messages, never formats.
void RaiseFromRuntime(const char* message) { RaiseRuntimeError("%s", message ? message : ""); }

}  // namespace

// Takes the same arguments as g_pJSToNumber and returns 0 in every case: a value that has no
// number comes out as NaN instead of as an error.
int VM_DefaultToNumber(RValue* out, const RValue* in, bool wantInt64) {
    double d = std::nan("");
    switch (Kind(in)) {
        case VALUE_REAL:
        case VALUE_BOOL: d = in->val; break;
        case VALUE_INT32: d = in->v32; break;
        case VALUE_INT64:
            // Keeps a 64-bit integer exact when the caller can take one. As a real,
            // 9007199254740993 would become 9007199254740992.
            if (wantInt64) {
                RValue_Free(out);
                out->v64 = in->v64;
                out->flags = 0;
                out->kind = VALUE_INT64;
                return 0;
            }
            d = double(in->v64);
            break;
        case VALUE_STRING: {
            // ECMAScript: blank text is 0; otherwise the whole trimmed text must be the number.
            const char* t = StringText(in);
            if (!t) t = "";
            while (std::isspace(uint8_t(*t))) ++t;
            if (!*t) {
                d = 0;
                break;
            }
            char* end = nullptr;
            double parsed = std::strtod(t, &end);
            while (std::isspace(uint8_t(*end))) ++end;
            // Text left over after the number rejects the whole string: " 12 " gives 12, but
            // "12abc" stops at the a and stays NaN. The check against t catches text where no
            // number was found.
            if (end != t && !*end) d = parsed;
            break;
        }
        case VALUE_NULL: d = 0; break;
        default: break;  // structs without a valueOf, undefined: NaN
    }
    RValue_SetReal(out, d);
    return 0;
}

// ---- argument readers ----

bool ArgAsBool(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        // Only reals above 0.5 are true, so 0.5 and -3 are both false. The integer cases below
        // follow suit: -1 is false.
        case VALUE_REAL: return v->val > 0.5;
        case VALUE_BOOL: return v->val != 0.0;  // NaN counts as true
        case VALUE_INT32: return v->v32 > 0;
        case VALUE_INT64: return v->v64 > 0;
        case VALUE_OBJECT: return v->pObj != nullptr;
        case VALUE_UNDEFINED: return false;
        // Strings land here too: unlike RValueToBool, this reader does not parse "true" or "1".
        default: WrongKind(args, i, "Boolean (KQWB)"); return false;
    }
}

namespace {
// Gives 0 when no number came out; ConvertToNumber has then already raised any message that was
// due, so callers add none.
[[gnu::cold]] double RealFromConversion(const RValue* args, int i, const char* expecting) {
    RValue n;
    if (!ConvertToNumber(args, i, &n, false, expecting)) return 0;
    double d = Kind(&n) == VALUE_INT64 ? double(n.v64) : Kind(&n) == VALUE_INT32 ? n.v32 : n.val;
    RValue_Free(&n);
    return d;
}
}  // namespace

double ArgAsRealOther(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v->val;
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return double(v->v64);
        case VALUE_STRING:
            if (StartsWithDigit(v)) return RealFromConversion(args, i, "Number (KQWR)");
            break;
        case VALUE_OBJECT: return RealFromConversion(args, i, "Number (KQWR)");
        default: break;
    }
    WrongKind(args, i, "Number (KQWR)");
    return 0;
}

float ArgAsFloat(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return float(v->val);
        case VALUE_INT32: return float(v->v32);
        case VALUE_INT64: return float(v->v64);
        case VALUE_STRING: {
            const char* t = StringText(v);
            // Looser than StartsWithDigit: a minus sign directly followed by a digit is accepted,
            // so "-5" converts here but is a wrong kind for ArgAsRealOther. "-.5" is refused by
            // both.
            if (t && ((t[0] >= '0' && t[0] <= '9') || (t[0] == '-' && t[1] >= '0' && t[1] <= '9')))
                return float(RealFromConversion(args, i, "Number (KQWF)"));
            break;
        }
        case VALUE_OBJECT: return float(RealFromConversion(args, i, "Number (KQWF)"));
        default: break;
    }
    WrongKind(args, i, "Number (KQWF)");
    return 0;
}

namespace {
// Narrows the converted number to 32 bits. NaN has no integer, so it raises its own error and
// gives 0; for a string argument the message also quotes the text.
[[gnu::cold]] int32_t Int32FromConversion(const RValue* args, int i) {
    RValue n;
    if (!ConvertToNumber(args, i, &n, false, "Number (KQWI32)")) return 0;
    int32_t result;
    if (Kind(&n) == VALUE_INT64) {
        result = int32_t(n.v64);
    } else if (Kind(&n) == VALUE_INT32) {
        result = n.v32;
    } else if (std::isnan(n.val)) {
        if (Kind(&args[i]) == VALUE_STRING)
            RaiseRuntimeError("%s argument %d unable to convert to integer from provided string (%s), result is nan",
                              CurrentBuiltinName, i + 1, StringText(&args[i]) ? StringText(&args[i]) : "");
        else
            RaiseRuntimeError("%s argument %d unable to convert to integer, result is nan", CurrentBuiltinName, i + 1);
        result = 0;
    } else {
        // Truncates to 64 bits first and then keeps the low 32, so 4294967301 (2^32 + 5) becomes
        // 5.
        result = int32_t(TruncateToInt64(n.val));
    }
    RValue_Free(&n);
    return result;
}
}  // namespace

int32_t ArgAsInt32Other(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return int32_t(TruncateToInt64(v->val));
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return int32_t(v->v64);
        case VALUE_STRING:
            if (StartsWithDigit(v)) return Int32FromConversion(args, i);
            break;
        case VALUE_OBJECT: return Int32FromConversion(args, i);
        default: break;
    }
    WrongKind(args, i, "Number (KQWI32)");
    return 0;
}

namespace {
[[gnu::cold]] int64_t Int64FromConversion(const RValue* args, int i) {
    RValue n;
    // Asks for a 64-bit result, so that a large integer does not lose digits by passing through a
    // real.
    if (!ConvertToNumber(args, i, &n, true, "Number")) return 0;
    int64_t result = Kind(&n) == VALUE_INT64 ? n.v64 : Kind(&n) == VALUE_INT32 ? n.v32 : TruncateToInt64(n.val);
    RValue_Free(&n);
    return result;
}

[[gnu::cold]] uint32_t UInt32FromConversion(const RValue* args, int i) {
    RValue n;
    if (!ConvertToNumber(args, i, &n, false, "Number (KQWU32)")) return 0;
    uint32_t result;
    if (Kind(&n) == VALUE_INT64) result = uint32_t(n.v64);
    else if (Kind(&n) == VALUE_INT32) result = uint32_t(n.v32);
    else result = RealToUInt32(n.val);
    RValue_Free(&n);
    return result;
}
}  // namespace

int64_t ArgAsInt64Other(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return TruncateToInt64(v->val);
        case VALUE_INT64: return v->v64;
        case VALUE_INT32: return v->v32;
        case VALUE_STRING:
            if (StartsWithDigit(v)) return Int64FromConversion(args, i);
            break;
        case VALUE_OBJECT: return Int64FromConversion(args, i);
        default: break;
    }
    WrongKind(args, i, "Number");
    return 0;
}

uint32_t ArgAsUInt32(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return RealToUInt32(v->val);
        // Negative integers keep their bits: -1 becomes 4294967295.
        case VALUE_INT32: return uint32_t(v->v32);
        case VALUE_INT64: return uint32_t(v->v64);
        case VALUE_STRING:
            if (StartsWithDigit(v)) return UInt32FromConversion(args, i);
            break;
        case VALUE_OBJECT: return UInt32FromConversion(args, i);
        default: break;
    }
    WrongKind(args, i, "Number (KQWU32)");
    return 0;
}

// Never returns null. A string argument gives a pointer into the value's own text, usable while
// that string lives; numbers, bools and structs give a copy in the scratch chunks, usable until
// ResetStringScratch. Arrays, pointers and undefined are errors.
const char* ArgAsStringOther(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        case VALUE_STRING: {
            const char* t = StringText(v);
            return t ? t : "";
        }
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_OBJECT: {
            ValueText text;
            ValueToString(text, v);
            // The text belongs to a local that ends with this block, so it has to be copied before
            // its address can be returned.
            const char* placed = ScratchPlace(text.CStr(), text.length);
            return placed ? placed : "";
        }
        default: WrongKind(args, i, "String (KQWS)"); return "";
    }
}

// Accepts nothing but a pointer value, with no conversion from numbers. A null result can mean a
// wrong kind or a pointer that was null to begin with.
void* ArgAsPointer(const RValue* args, int i) {
    if (Kind(&args[i]) == VALUE_PTR) return args[i].ptr;
    WrongKind(args, i, "Pointer");
    return nullptr;
}

// A wrong kind gives -1 here, not the 0 of the number readers. Bools, strings and structs are not
// converted.
int64_t ArgAsPointerOrNumber(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (Kind(v)) {
        case VALUE_REAL: return TruncateToInt64(v->val);
        case VALUE_INT32: return v->v32;
        case VALUE_INT64:
        case VALUE_PTR: return v->v64;
        default: WrongKind(args, i, "Number or Pointer"); return -1;
    }
}

// Ends the life of the texts placed since the last reset, or since the floor in a nested run. No
// pointer to them may be used afterwards.
void ResetStringScratch() {
    g_StringScratchPlaced = false;
    if (!g_StringScratch.top) return;
    // The floor marks how far the scratch was filled when the nested run began. Everything below
    // it belongs to the outer run, which may still be reading it, so only newer texts are given
    // up.
    if (g_StringScratch.floorChunk) [[unlikely]] {
        // Inside a nested run: back to the floor, the newer chunks go.
        while (g_StringScratch.top != g_StringScratch.floorChunk) {
            StringScratchChunk* previous = g_StringScratch.top->previous;
            MemFree(g_StringScratch.top);
            g_StringScratch.top = previous;
        }
        g_StringScratch.top->used = g_StringScratch.floorUsed;
        return;
    }
    // Keep the newest (largest) chunk for the next call; older ones go.
    StringScratchChunk* keep = g_StringScratch.top;
    StringScratchChunk* old = keep->previous;
    while (old) {
        StringScratchChunk* previous = old->previous;
        MemFree(old);
        old = previous;
    }
    // The older chunks are freed by now, so the link must be cut or a later reset would free them
    // again.
    keep->previous = nullptr;
    keep->used = 0;
}

// ---- string parsers ----

bool StringToBoolStrict(const char* text, bool* out) {
    if (!text) return false;
    char* end = nullptr;
    // A leading number is tried before the words and text after it is ignored: "1abc" is true and
    // "0.5" is false. On failure out is not written.
    double d = std::strtod(text, &end);
    if (end != text) {
        *out = d > 0.5;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *out = false;
        return true;
    }
    return false;
}

bool StringToRealChecked(const char* text, double* out) {
    if (!text) return false;
    char* end = nullptr;
    // Only the start of the text must be a number: "12abc" gives 12, where VM_DefaultToNumber
    // would give NaN.
    double d = std::strtod(text, &end);
    if (end == text) return false;
    *out = d;
    return true;
}

bool StringToInt64Checked(const char* text, int64_t* out) {
    if (!text) return false;
    char* end = nullptr;
    // Reads decimal digits only and stops at the first other character: "12.9" gives 12 and "0x10"
    // gives 0. Numbers beyond 64 bits come back as the nearest limit.
    long long v = std::strtoll(text, &end, 10);
    if (end == text) return false;
    *out = v;
    return true;
}

// Parses in 64 bits and keeps the low 32, so "4294967297" gives 1 rather than a failure.
bool StringToInt32Checked(const char* text, int32_t* out) {
    int64_t v;
    if (!StringToInt64Checked(text, &v)) return false;
    *out = int32_t(v);
    return true;
}

// failed is written in every case and must not be null. With report set a failure also raises the
// error; without it the caller has only the flag to tell a real false from a failed one. The next
// two functions work the same way.
bool StringToBool(const char* text, bool report, bool* failed) {
    bool b = false;
    *failed = !StringToBoolStrict(text, &b);
    if (*failed && report) RaiseRuntimeError("unable to convert string \"%s\" to bool", text ? text : "");
    return *failed ? false : b;
}

double StringToReal(const char* text, bool report, bool* failed) {
    double d = 0;
    *failed = !StringToRealChecked(text, &d);
    if (*failed && report) RaiseRuntimeError("unable to convert string \"%s\" to float", text ? text : "");
    return *failed ? 0 : d;
}

int64_t StringToInt64(const char* text, bool report, bool* failed) {
    int64_t v = 0;
    *failed = !StringToInt64Checked(text, &v);
    if (*failed && report) RaiseRuntimeError("unable to convert string \"%s\" to int64", text ? text : "");
    return *failed ? 0 : v;
}

// ---- value converters ----

namespace {
// The runtime's number of a struct, read again by the caller's rules.
[[gnu::cold]] bool StructNumber(const RValue* v, RValue* out, bool wantInt64) {
    // The callers pass an uninitialised value, so it is made undefined before the conversion may
    // release it.
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    // Every nonzero status is treated alike and no message is raised here; the callers then simply
    // return 0. On success they own out and must free it.
    if (g_pJSToNumber(out, v, wantInt64) != 0) {
        RValue_Free(out);
        return false;
    }
    return true;
}
}  // namespace

bool RValueToBool(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v->val > 0.5;
        case VALUE_STRING: {
            const char* t = StringText(v);
            if (!t) return false;
            bool failed;
            // The flag can be ignored, because a failure has already raised the error and returned
            // false.
            return StringToBool(t, true, &failed);
        }
        case VALUE_ARRAY: RaiseRuntimeError("bool argument is array"); return false;
        case VALUE_PTR: RaiseRuntimeError("bool argument is ptr"); return false;
        case VALUE_UNDEFINED: return false;
        case VALUE_OBJECT: return v->pObj != nullptr;
        case VALUE_INT32: return v->v32 > 0;
        case VALUE_INT64: return v->v64 > 0;
        case VALUE_UNSET: RaiseRuntimeError("bool argument is unset"); return false;
        default: RaiseRuntimeError("bool argument incorrect type %d", int(Kind(v))); return false;
    }
}

int32_t RValueToInt32(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return TruncateToInt32(v->val);
        case VALUE_STRING: {
            int32_t n;
            if (StringToInt32Checked(StringText(v), &n)) return n;
            RaiseRuntimeError("unable to convert string \"%s\" to integer", StringText(v) ? StringText(v) : "");
            return 0;
        }
        case VALUE_ARRAY: RaiseRuntimeError("I32 argument is array"); return 0;
        case VALUE_PTR: return int32_t(v->v64);
        case VALUE_UNDEFINED: RaiseRuntimeError("I32 argument is undefined"); return 0;
        case VALUE_OBJECT: {
            RValue n;
            if (!StructNumber(v, &n, false)) return 0;
            // The converted value goes through this function once more, which handles whatever
            // kind came back. A struct is cut off with 0, since converting it again could recurse
            // without end.
            int32_t r = Kind(&n) == VALUE_OBJECT ? 0 : RValueToInt32(&n);
            RValue_Free(&n);
            return r;
        }
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return int32_t(v->v64);
        case VALUE_UNSET: RaiseRuntimeError("I32 argument is unset"); return 0;
        default: RaiseRuntimeError("I32 argument incorrect type %d", int(Kind(v))); return 0;
    }
}

int64_t RValueToInt64(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return TruncateToInt64(v->val);
        case VALUE_STRING: {
            int64_t n;
            if (StringToInt64Checked(StringText(v), &n)) return n;
            RaiseRuntimeError("unable to convert string \"%s\" to int64", StringText(v) ? StringText(v) : "");
            return 0;
        }
        case VALUE_ARRAY: RaiseRuntimeError("INT64 argument is array"); return 0;
        case VALUE_PTR: return v->v64;
        case VALUE_UNDEFINED: RaiseRuntimeError("I64 argument is undefined"); return 0;
        case VALUE_OBJECT: {
            RValue n;
            // The conversion is asked for a 64-bit integer here, unlike in the 32-bit and real
            // versions, so large values stay exact.
            if (!StructNumber(v, &n, true)) return 0;
            int64_t r = Kind(&n) == VALUE_OBJECT ? 0 : RValueToInt64(&n);
            RValue_Free(&n);
            return r;
        }
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return v->v64;
        case VALUE_UNSET: RaiseRuntimeError("I64 argument is unset"); return 0;
        default: RaiseRuntimeError("I64 argument incorrect type %d", int(Kind(v))); return 0;
    }
}

double RValueToReal(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v->val;
        case VALUE_STRING: {
            double d;
            if (StringToRealChecked(StringText(v), &d)) return d;
            RaiseRuntimeError("unable to convert string \"%s\" to number", StringText(v) ? StringText(v) : "");
            return 0;
        }
        case VALUE_ARRAY: RaiseRuntimeError("REAL argument is array"); return 0;
        case VALUE_PTR: return double(v->v64);
        case VALUE_UNDEFINED: RaiseRuntimeError("REAL argument is undefined"); return 0;
        case VALUE_OBJECT: {
            RValue n;
            if (!StructNumber(v, &n, false)) return 0;
            double r = Kind(&n) == VALUE_OBJECT ? 0 : RValueToReal(&n);
            RValue_Free(&n);
            return r;
        }
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return double(v->v64);
        case VALUE_UNSET: RaiseRuntimeError("REAL argument is unset"); return 0;
        default: RaiseRuntimeError("REAL argument incorrect type %d", int(Kind(v))); return 0;
    }
}

void* RValueToPtr(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return reinterpret_cast<void*>(intptr_t(TruncateToInt64(v->val)));
        case VALUE_STRING: {
            const char* t = StringText(v);
            // Text is read as hexadecimal, with or without 0x: "ff" and "0xff" both give address
            // 255.
            return t ? reinterpret_cast<void*>(uintptr_t(std::strtoull(t, nullptr, 16))) : nullptr;
        }
        case VALUE_ARRAY: RaiseRuntimeError("PTR argument is array"); return nullptr;
        case VALUE_PTR:
        case VALUE_INT64: return v->ptr;
        case VALUE_UNDEFINED: RaiseRuntimeError("PTR argument is undefined"); return nullptr;
        case VALUE_OBJECT: return v->pObj;
        case VALUE_INT32: return reinterpret_cast<void*>(intptr_t(v->v32));
        case VALUE_UNSET: RaiseRuntimeError("PTR argument is unset"); return nullptr;
        default: RaiseRuntimeError("PTR argument incorrect type %d", int(Kind(v))); return nullptr;
    }
}

// The same whole number gives the same hash as a real, a bool or an integer: 5.0 and 5 both give
// 5. Different values can share one too, such as 5.2 and 5.9, so equal hashes do not prove equal
// values.
uint32_t RValueToHash(const RValue* v) {
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return uint32_t(TruncateToInt32(v->val));
        case VALUE_STRING: {
            const char* t = StringText(v);
            return t ? Crc32_String(t) : 0;
        }
        // An array is hashed by the address of its item storage, not by its contents, so the hash
        // follows the storage and not the elements.
        case VALUE_ARRAY: return v->pRefArray ? uint32_t(reinterpret_cast<uintptr_t>(v->pRefArray->m_items)) : 0;
        case VALUE_UNDEFINED: return 1;
        case VALUE_INT32: return uint32_t(v->v32);
        case VALUE_UNSET: RaiseRuntimeError("HASH argument is unset"); return uint32_t(v->v64);
        default: return uint32_t(v->v64);
    }
}

// ---- value text ----

void ValueText::Append(const char* s, size_t n) {
    if (!text) {
        // The first text goes into the inline room (most conversions are short).
        text = inlineRoom;
        capacity = sizeof inlineRoom;
    }
    // length leaves out the closing zero, hence the 1. The source must not point into this text,
    // because growing can move it before the copy below.
    if (length + n + 1 > capacity) {
        size_t grown = capacity;
        while (grown < length + n + 1) grown += grown / 2;
        char* p;
        // The inline room is part of the object and not a heap block, so it cannot be reallocated:
        // the first growth copies it out and later ones resize the block.
        if (text == inlineRoom) {
            p = static_cast<char*>(MemAlloc(grown, MEM_SITE, false));
            if (p) std::memcpy(p, inlineRoom, length + 1);
        } else {
            p = static_cast<char*>(MemRealloc(text, grown, MEM_SITE));
        }
        // Out of memory: this piece is dropped and the text so far stays intact.
        if (!p) return;
        text = p;
        capacity = grown;
    }
    std::memcpy(text + length, s, n);
    length += n;
    text[length] = 0;
}

void ValueText::Append(const char* s) { Append(s, std::strlen(s)); }

void ValueText::Free() {
    // The inline room must not be passed to MemFree. With text back at null, the next Append
    // starts in the inline room again.
    if (text && text != inlineRoom) MemFree(text);
    text = nullptr;
    length = capacity = 0;
}

namespace {

// The decimal text of an integer, as "%lld" writes it (a sign, then the digits).
void AppendInteger(ValueText& out, int64_t value) {
    // The longest result, -9223372036854775808, has 20 characters. to_chars writes no closing
    // zero, so the length is taken from the end pointer.
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    out.Append(digits, size_t(r.ptr - digits));
}

}  // namespace

// Returns the length, which the caller must use: most paths write no closing zero.
size_t RealToText(double d, char (&out)[kRealTextRoom]) {
    const auto copy = [&](const char* text) {
        const size_t n = std::strlen(text);
        std::memcpy(out, text, n);
        return n;
    };
    if (std::isnan(d)) return copy("NaN");
    if (std::isinf(d)) return copy(d < 0 ? "-inf" : "inf");
    const int64_t t = TruncateToInt64(d);
    // Whole numbers are written without decimals: 5.0 gives "5" and 2.5 gives "2.50". The lowest
    // 64-bit value is left to the two-decimal form.
    if (double(t) == d && t != INT64_MIN) return size_t(std::to_chars(out, out + kRealTextRoom, t).ptr - out);
    // Two decimals, as printf's "%.2f" makes them (the same correctly rounded digits; to_chars
    // needs no locale or format parsing).
    const std::to_chars_result r = std::to_chars(out, out + kRealTextRoom, d, std::chars_format::fixed, 2);
    // to_chars fails only when the room is too small; snprintf then writes as many characters as
    // fit.
    if (r.ec == std::errc()) return size_t(r.ptr - out);
    std::snprintf(out, kRealTextRoom, "%.2f", d);
    return std::strlen(out);
}

void ValueToString(ValueText& out, const RValue* v) {
    // The test must come before the depth is raised, or no call would count as outermost. Emptying
    // at the start matters because an address remembered from an earlier conversion may by now
    // belong to a new container.
    if (s_text.callDepth == 0) ForgetVisited();
    DepthScope call(s_text.callDepth);
    char buf[64];
    switch (Kind(v)) {
        case VALUE_REAL: {
            char text[kRealTextRoom];
            out.Append(text, RealToText(v->val, text));
            break;
        }
        case VALUE_STRING: {
            const char* t = StringText(v);
            if (!t) break;
            if (s_text.nesting > 0) out.Append("\"", 1);
            out.Append(t);
            if (s_text.nesting > 0) out.Append("\"", 1);
            break;
        }
        case VALUE_ARRAY: {
            RefDynamicArrayOfRValue* array = v->pRefArray;
            if (NativeStack_Low()) [[unlikely]] {
                // Nested deeper than the thread's stack carries: an error, never a cut text.
                RaiseRuntimeErrorText(kNativeStackOverflowText);
                break;
            }
            // An array stays in the set after it is finished, so a second appearance anywhere in
            // the same outermost conversion gives the warning text, not only one inside itself.
            if (array && !VisitOnce(array)) {
                out.Append("\"Warning: recursive array found\"");
                break;
            }
            // An array of 1, "a" and 2.5 becomes [ 1,"a",2.50 ]. An empty or missing array gives
            // both brackets with two spaces between them.
            out.Append("[ ");
            if (array) {
                DepthScope nested(s_text.nesting);
                // Length and items are read afresh on each round, since an element's toString can
                // run script that changes this array.
                for (int32_t i = 0; i < array->m_length; ++i) {
                    if (i > 0) out.Append(",", 1);
                    ValueToString(out, &array->m_items[i]);
                }
            }
            out.Append(" ]");
            break;
        }
        case VALUE_PTR:
            if (!v->ptr) out.Append("null");
            else {
                std::snprintf(buf, sizeof buf, "%p", v->ptr);
                out.Append(buf);
            }
            break;
        case VALUE_UNDEFINED: out.Append("undefined"); break;
        case VALUE_OBJECT:
            if (!v->pObj) out.Append("null");
            else if (NativeStack_Low()) [[unlikely]] RaiseRuntimeErrorText(kNativeStackOverflowText);
            else if (!VisitOnce(v->pObj)) out.Append("\"Warning: recursive struct found\"");
            else AppendStructText(out, v->pObj);
            break;
        case VALUE_INT32: AppendInteger(out, v->v32); break;
        case VALUE_INT64: AppendInteger(out, v->v64); break;
        case VALUE_BOOL: out.Append(v->val != 0.0 ? "1" : "0"); break;
        case VALUE_UNSET: RaiseRuntimeError("STRING argument is unset"); break;
        default: break;
    }
}

// Connects the object model to this code; until it has run, the call to a struct's toString has no
// service set from here. The variable services go in first, so the assignments below win where
// both set the same entry.
void Code_InstallRuntimeServices() {
    CodeVariable_InstallRuntimeServices();
    g_RuntimeServices.callFunction = CallFunctionService;
    g_RuntimeServices.getMemberIfPresent = [](KQObjectBase* obj, const char* name) {
        return GetMemberIfPresent(obj, name, nullptr);
    };
    g_RuntimeServices.appendValueText = AppendValueService;
    g_RuntimeServices.argAsReal = ArgAsReal;
    g_RuntimeServices.argAsString = ArgAsString;
    g_pRaiseRuntimeError = RaiseFromRuntime;
}

// ---- constructors ----

void SetResultString(RValue* value, const char* text) {
    // The old value is released before the text is read, so text must not point into the string
    // that value holds.
    RValue_Free(value);
    InitStringValue(value, text);
}

// For memory that holds no value yet: whatever was there is overwritten without a release.
// SetResultString is the form for a value already in use.
void InitStringValue(RValue* value, const char* text) {
    value->pRefString = RefString_Create(text);
    value->flags = 0;
    value->kind = VALUE_STRING;
}

// The value shares the string and holds its own reference, so the caller keeps its own. A null
// string is allowed and reads as a string value without text.
void SetValueToString(RValue* value, RefString* string) {
    if (string) RefString_AddRef(string);  // before the release: the value may hold it already
    RValue_Free(value);
    value->pRefString = string;
    value->flags = 0;
    value->kind = VALUE_STRING;
}

// The caller owns the copy. Null comes back for a null text and also when memory runs out.
char* DuplicateString(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(n + 1, "string copy", 0, false));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

// Converts nothing: a number gives "". The pointer is borrowed from the value and lasts no longer
// than its string.
const char* GetStringOrEmpty(const RValue* value) {
    if (Kind(value) != VALUE_STRING) return "";
    const char* t = StringText(value);
    return t ? t : "";
}

void CopyValueRef(RValue* destination, const RValue* source) { RValue_AddRef(destination, source); }

RefDynamicArrayOfRValue* NewArrayObject() {
    return Array_NewSole();
}

// The result holds the array; the returned pointer is only a shortcut for filling it and must not
// be released separately. A length of 0 or less leaves the array empty.
RefDynamicArrayOfRValue* NewArrayValue(RValue* result, int32_t length) {
    RefDynamicArrayOfRValue* array = NewArrayObject();
    RValue_Free(result);
    result->pRefArray = array;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    array->m_owner = CurrentArrayOwner;
    if (length > 0) array->SetLength(length);
    return array;
}

void CreateRealArray(RValue* result, int32_t count, const double* values) {
    RefDynamicArrayOfRValue* array = NewArrayValue(result, count);
    for (int32_t i = 0; i < count; ++i) RValue_SetReal(&array->m_items[i], values[i]);
}

namespace {
// Stack items become fresh values: nothing in the destination is released.
inline void SetFreshReal(RValue* v, double d, uint32_t kind = VALUE_REAL) {
    v->val = d;
    v->flags = 0;
    v->kind = kind;
}
}  // namespace

// Returns the address just past the item, so a caller can walk the stack item by item: 4, 8 or 16
// bytes further depending on the type. Items are read with memcpy, which needs no alignment.
uint8_t* StackItemToValue(RValue* destination, uint32_t dataType, uint8_t* item) {
    switch (dataType) {
        case 0: {
            double d;
            std::memcpy(&d, item, 8);
            SetFreshReal(destination, d);
            return item + 8;
        }
        case 1: {
            float f;
            std::memcpy(&f, item, 4);
            SetFreshReal(destination, f);
            return item + 4;
        }
        case 2: {
            int32_t n;
            std::memcpy(&n, item, 4);
            SetFreshReal(destination, n);
            return item + 4;
        }
        case 3: {
            int64_t n;
            std::memcpy(&n, item, 8);
            // Script numbers taken from integer items become reals, so a 64-bit integer beyond
            // 2^53 may be rounded.
            SetFreshReal(destination, double(n));
            return item + 8;
        }
        case 4: {
            int32_t n;
            std::memcpy(&n, item, 4);
            SetFreshReal(destination, n != 0 ? 1.0 : 0.0, VALUE_BOOL);
            return item + 4;
        }
        case 5:
            // The whole value is moved bit by bit without adding a reference, so the destination
            // takes over the slot's reference and the slot must not be released as well.
            std::memcpy(destination, item, sizeof(RValue));
            return item + 16;
        case 6: {
            RefString* s;
            std::memcpy(&s, item, 8);
            destination->pRefString = s;  // the slot's reference moves into the value
            destination->flags = 0;
            destination->kind = VALUE_STRING;
            return item + 8;
        }
        // Undefined takes up no stack space, so the address is returned unmoved.
        case 9:
            destination->v64 = 0;
            destination->flags = 0;
            destination->kind = VALUE_UNDEFINED;
            return item;
        default: return item;
    }
}

// The buffer must hold the longest result, 64 binary digits and the closing zero, so 65 bytes
// cover every radix. A radix outside 2 to 36 is treated as 10.
char* IntToString(int64_t value, char* buffer, int radix) {
    if (radix < 2 || radix > 36) radix = 10;
    char digits[72];
    int n = 0;
    // Only decimal text carries a sign. In any other radix a negative number shows its 64-bit
    // pattern: -1 in radix 16 is sixteen f digits.
    bool negative = radix == 10 && value < 0;
    // Negating as unsigned gives the right magnitude even for the lowest 64-bit value, whose
    // positive form does not fit in int64_t.
    uint64_t u = negative ? 0 - uint64_t(value) : uint64_t(value);
    // Digits come out lowest first and are reversed afterwards: 26 in radix 16 gives a, then 1,
    // and is written as "1a". The test at the end of the loop lets 0 produce one digit.
    do {
        int d = int(u % uint64_t(radix));
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        u /= uint64_t(radix);
    } while (u);
    char* out = buffer;
    if (negative) *out++ = '-';
    while (n) *out++ = digits[--n];
    *out = 0;
    return buffer;
}

// Works on text that may lack a closing zero within the limit: "abc" gives 3 with a limit of 10
// and 2 with a limit of 2.
size_t BoundedStringLength(const char* text, size_t limit) {
    const void* zero = std::memchr(text, 0, limit);
    return zero ? size_t(static_cast<const char*>(zero) - text) : limit;
}
