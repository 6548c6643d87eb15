// The string and array builtins run inline: see VM_BuiltinKernels.h. Each kernel reads its
// arguments as the handler's argument readers would for the kinds it takes and makes the same
// result (the same records: a one-character or empty result is the shared record either way).
#include "vm/VM_BuiltinKernels.h"

#include <array>
#include <cstring>
#include <iterator>

#include "platform/Utf8.h"
#include "runtime/Object.h"
#include "runtime/StringChars.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_KernelRegistry.h"
#include "vm/VM_Slots.h"

BuiltinHandler g_VMInlineBuiltins[vmbuiltin::kCount] = {};

void VM_RegisterInlineBuiltin(vmbuiltin::Kernel kernel, BuiltinHandler handler) {
    if (size_t(kernel) < vmbuiltin::kCount && g_VMInlineBuiltins[kernel] && g_VMInlineBuiltins[kernel] != handler)
        BuiltinBindings_Changed();
    vmkernels::Register(g_VMInlineBuiltins, kernel, handler);
}

vmbuiltin::Kernel VM_InlineBuiltinOf(BuiltinHandler handler, int32_t argc) {
    return vmkernels::Find<vmbuiltin::Kernel>(g_VMInlineBuiltins, vmbuiltin::kArity, handler, argc);
}

namespace {

inline RValue* Slot(uint8_t* sp, int i) { return reinterpret_cast<RValue*>(sp + 16 * i); }

// A string argument: its record (may be null) and text ("" for none), as the string reader gives it.
inline bool TextArg(const RValue* v, RefString*& s, const char*& text) {
    if (RValue_Kind(v) != VALUE_STRING) return false;
    s = v->pRefString;
    text = s && s->m_pText ? s->m_pText : "";
    return true;
}

// A number argument read as an int32, as the int32 reader reads numbers.
inline bool IntArg(const RValue* v, int32_t& out) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: out = int32_t(TruncateToInt64(v->val)); return true;
        case VALUE_INT32: out = v->v32; return true;
        case VALUE_INT64: out = int32_t(v->v64); return true;
        default: return false;
    }
}

inline RValue RealValue(double d) {
    RValue r;
    r.val = d;
    r.flags = 0;
    r.kind = VALUE_REAL;
    return r;
}

inline RValue StringValue(RefString* s) {
    RValue r;
    r.pRefString = s;
    r.flags = 0;
    r.kind = VALUE_STRING;
    return r;
}

// What the call leaves (VM_PlaceInlineResult).
template <int n>
[[gnu::always_inline]] inline uint8_t* Place(uint8_t* sp, const RValue& result) {
    return VM_PlaceInlineResult<n>(sp, result);
}

// The text of a character range (the empty text for none); one ASCII character is its shared record.
RefString* RangeText(const StringCharRange& range) {
    if (range.bytes == 1 && uint8_t(*range.start) - 1u < 0x7Fu) return RefString_SharedChar(uint8_t(*range.start));
    return RefString_CreateLen(range.start ? range.start : "", range.bytes);
}

}  // namespace

namespace {
bool NoBufferAccess(double, int32_t, RValue&) { return false; }
}  // namespace

VMInlineBufferAccesses g_VMInlineBufferAccesses = {NoBufferAccess, NoBufferAccess};

VMInlineBufferAccesses g_VMInlineBufferTypedAccesses[kVMBufferTypeSlots] = {
    {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess},
    {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess},
    {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess},
    {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess},
    {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess}, {NoBufferAccess, NoBufferAccess},
    {NoBufferAccess, NoBufferAccess}};
namespace {
// The type slots a family registered a pair of its own into (the others follow the general pair).
bool s_typedBufferAccessOwn[kVMBufferTypeSlots] = {};
}  // namespace

void VM_RegisterInlineBufferAccesses(InlineBufferAccess read, InlineBufferAccess write) {
    g_VMInlineBufferAccesses = {read ? read : NoBufferAccess, write ? write : NoBufferAccess};
    for (uint32_t t = 0; t < kVMBufferTypeSlots; ++t)
        if (!s_typedBufferAccessOwn[t]) g_VMInlineBufferTypedAccesses[t] = g_VMInlineBufferAccesses;
}

void VM_RegisterInlineBufferTypedAccesses(int32_t type, InlineBufferAccess read, InlineBufferAccess write) {
    // Slot 0 stands for every type outside the slots: it keeps the general pair.
    if (type <= 0 || uint32_t(type) >= kVMBufferTypeSlots) return;
    const bool own = read && write;
    s_typedBufferAccessOwn[type] = own;
    g_VMInlineBufferTypedAccesses[type] =
        own ? VMInlineBufferAccesses{read, write} : g_VMInlineBufferAccesses;
}

namespace {
// The families' real readers (buffer_tell, ds_list_size), as they register them.
InlineRealReader s_realReaders[vmbuiltin::kCount] = {};
}  // namespace

void VM_RegisterInlineRealReader(vmbuiltin::Kernel kernel, InlineRealReader reader) {
    if (size_t(kernel) > 0 && size_t(kernel) < vmbuiltin::kCount) s_realReaders[kernel] = reader;
}

namespace {
// The two readers that call out, each its own function: the switch below then keeps nothing across
// a call, and its other cases need no frame.
[[gnu::noinline]] bool OrdReal(const char* text, double& out) {
    out = double(Utf8_PeekChar(text));
    return true;
}
[[gnu::noinline]] bool LengthReal(RefString* s, double& out) {
    out = double(String_LengthOf(s));
    return true;
}

// VM_InlineKernelReal past its first case.
[[gnu::noinline]] bool KernelRealOther(vmbuiltin::Kernel kernel, const RValue* v, double& out) {
    using namespace vmbuiltin;
    RefString* s;
    const char* text;
    switch (kernel) {
        case kOrd:
            if (!TextArg(v, s, text)) return false;
            return OrdReal(text, out);
        case kStringLength:
            if (!TextArg(v, s, text)) return false;
            return LengthReal(s, out);
        case kArrayLength:
            if (v->kind != VALUE_ARRAY || !v->pRefArray) return false;
            out = double(v->pRefArray->m_length);
            return true;
        // The kind tests: the whole kind word (flags included) as the handlers read it.
        case kIsString: out = v->kind == VALUE_STRING ? 1.0 : 0.0; return true;
        case kIsArray: out = v->kind == VALUE_ARRAY ? 1.0 : 0.0; return true;
        case kIsReal: out = v->kind == VALUE_REAL ? 1.0 : 0.0; return true;
        case kIsUndefined: out = v->kind == VALUE_UNDEFINED ? 1.0 : 0.0; return true;
        case kIsStruct:
            out = v->kind == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind != OBJECT_KIND_INSTANCE ? 1.0 : 0.0;
            return true;
        case kBufferTell:
        case kDsListSize: return s_realReaders[kernel] && s_realReaders[kernel](v, out);
        default: return false;
    }
}

}  // namespace

bool VM_InlineKernelReal(vmbuiltin::Kernel kernel, const RValue* v, double& out) {
    // A loop's "k < array_length(list)" first, with no frame.
    if (kernel == vmbuiltin::kArrayLength && v->kind == VALUE_ARRAY && v->pRefArray) [[likely]] {
        out = double(v->pRefArray->m_length);
        return true;
    }
    // A family's own reader (buffer_tell, ds_list_size) straight, without the switch's call.
    if (const InlineRealReader reader = s_realReaders[kernel]) return reader(v, out);
    return KernelRealOther(kernel, v, out);
}

namespace {
using namespace vmbuiltin;

// One function per kernel, each with its arity known (what the call leaves written once per
// kernel): a switch over all of them made every call pay the largest one's frame.
uint8_t* RunStringCharAt(uint8_t* sp) {
    RefString* s;
    const char* text;
    int32_t p;
    if (!TextArg(Slot(sp, 0), s, text) || !IntArg(Slot(sp, 1), p)) return nullptr;
    return Place<2>(sp, StringValue(RangeText(String_CharRange(s, text, p, 1))));
}

uint8_t* RunStringCopy(uint8_t* sp) {
    RefString* s;
    const char* text;
    int32_t p, n;
    if (!TextArg(Slot(sp, 0), s, text) || !IntArg(Slot(sp, 1), p) || !IntArg(Slot(sp, 2), n)) return nullptr;
    return Place<3>(sp, StringValue(RangeText(String_CharRange(s, text, p, n))));
}

template <Kernel kernel>
uint8_t* RunRealReader(uint8_t* sp) {
    double real;
    if (!VM_InlineKernelReal(kernel, Slot(sp, 0), real)) return nullptr;
    return Place<1>(sp, RealValue(real));
}

uint8_t* RunReal(uint8_t* sp) {
    const RValue* v = Slot(sp, 0);
    const uint32_t kind = RValue_Kind(v);
    if (kind == VALUE_REAL) return Place<1>(sp, RealValue(v->val));
    double d;
    if (kind != VALUE_STRING || !v->pRefString || !v->pRefString->m_pText ||
        !StringToRealChecked(v->pRefString->m_pText, &d))
        return nullptr;
    return Place<1>(sp, RealValue(d));
}

uint8_t* RunChr(uint8_t* sp) {
    int32_t n;
    if (!IntArg(Slot(sp, 0), n)) return nullptr;
    char out[5];
    char* end = out;
    if (n <= 127) {
        if (n & 0x7F) *end++ = char(n & 0x7F);
    } else {
        Utf8_EncodeChar(&end, uint32_t(n));
    }
    *end = 0;
    return Place<1>(sp, StringValue(RefString_Create(out)));  // as far as a zero byte
}

uint8_t* RunArrayLength(uint8_t* sp) {
    // Undefined for anything but an array.
    RValue result = RealValue(0);
    double real;
    if (VM_InlineKernelReal(kArrayLength, Slot(sp, 0), real)) {
        result.val = real;
    } else {
        result.kind = VALUE_UNDEFINED;
        result.v64 = 0;
    }
    return Place<1>(sp, result);
}

uint8_t* RunArrayPush(uint8_t* sp) {
    // The one value stored past the end, with the array's own owner stamp (never copied),
    // where the items have room: growth (and its failure) stays with the handler.
    RValue* a = Slot(sp, 0);
    if (a->kind != VALUE_ARRAY || !a->pRefArray) return nullptr;
    RefDynamicArrayOfRValue* array = a->pRefArray;
    if ((array->m_arrayFlags & 1) || array->m_length >= array->m_itemCapacity) return nullptr;
    const RValue* value = Slot(sp, 1);
    if (const uint32_t kind = RValue_Kind(value);
        kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_UNDEFINED) {
        // A number, bool or undefined: its bits are the element (no reference, no barrier, the
        // owner stamp as it was), as the store below makes it.
        array->m_items[array->m_length] = *value;
        ++array->m_length;
    } else {
        GCOwnerScope owner(nullptr);
        const int64_t saved = CurrentArrayOwner;
        CurrentArrayOwner = array->m_owner;
        SetValueAtIndex(a, Slot(sp, 1), nullptr, array->m_length);
        CurrentArrayOwner = saved;
    }
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    return Place<2>(sp, result);
}

uint8_t* RunArrayPop(uint8_t* sp) {
    RValue* a = Slot(sp, 0);
    if (a->kind != VALUE_ARRAY || !a->pRefArray) return nullptr;
    RefDynamicArrayOfRValue* array = a->pRefArray;
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    if (array->m_length > 0) {
        RValue* last = &array->m_items[array->m_length - 1];
        if (const uint32_t kind = RValue_Kind(last); kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                                                     kind == VALUE_BOOL || kind == VALUE_UNDEFINED) {
            // No reference to move: the bits are the result, the element left undefined.
            result = *last;
            last->kind = VALUE_UNDEFINED;
            --array->m_length;
            return Place<1>(sp, result);
        }
        GCOwnerScope owner(nullptr);
        RValue_Copy(&result, last);
        RValue_FreeAndUndefine(last);
        array->SetLength(array->m_length - 1);
    }
    return Place<1>(sp, result);
}

template <bool lower>
uint8_t* RunStringCase(uint8_t* sp) {
    // An ASCII text (its only cased characters the letters A-Z and a-z) of up to 256 bytes;
    // any other goes to the handler.
    RefString* s;
    const char* text;
    if (!TextArg(Slot(sp, 0), s, text)) return nullptr;
    char out[256];
    int32_t n = 0;
    for (const char* p = text; *p; ++p) {
        const uint8_t b = uint8_t(*p);
        if (b >= 0x80 || n == int32_t(sizeof out)) return nullptr;
        const bool flip = lower ? (b >= 'A' && b <= 'Z') : (b >= 'a' && b <= 'z');
        out[n++] = char(flip ? b ^ 0x20 : b);
    }
    return Place<1>(sp, StringValue(RefString_CreateLen(out, n)));
}

uint8_t* RunNone(uint8_t*) { return nullptr; }

using Runner = uint8_t* (*)(uint8_t* sp);
// The machine's own runners, in the list's order; the kernels after them (the struct-as-dictionary
// ones and the plain forms) take the runners their families register.
constexpr Runner kOwnRunners[] = {
    RunNone,
    RunStringCharAt,
    RunStringCopy,
    RunRealReader<kOrd>,
    RunReal,
    RunRealReader<kStringLength>,
    RunChr,
    RunArrayLength,
    RunArrayPush,
    RunArrayPop,
    RunRealReader<kIsString>,
    RunRealReader<kIsArray>,
    RunRealReader<kIsReal>,
    RunRealReader<kIsUndefined>,
    RunRealReader<kIsStruct>,
    RunStringCase<true>,
    RunStringCase<false>,
};
static_assert(std::size(kOwnRunners) == kStructGet);
// The table follows the list's order.
static_assert(kStringCharAt == 1 && kStringCopy == 2 && kOrd == 3 && kReal == 4 && kStringLength == 5 && kChr == 6 &&
              kArrayLength == 7 && kArrayPush == 8 && kArrayPop == 9 && kIsString == 10 && kIsArray == 11 &&
              kIsReal == 12 && kIsUndefined == 13 && kIsStruct == 14 && kStringLower == 15 && kStringUpper == 16 &&
              kStructGet == 17 && kStructGetNames == 18 && kStructExists == 19 && kStructSet == 20);
static_assert(kBufferRead == 21 && kBufferWrite == 22 && kBufferPeek == 23 && kBufferPoke == 24 &&
              kBufferTell == 25 && kBufferSeek == 26 && kDsGridGet == 27 && kDsGridGetUnchecked == 28 &&
              kDsListFindValue == 29 && kDsListAdd == 30 && kDsListSize == 31 && kDsListClear == 32 &&
              kDsMapFindValue == 33 && kDsMapExists == 34 && kDsMapSet == 35 && kDsMapReplace == 36 &&
              kDsMapAdd == 37 && kDsGridSet == 38 && kDsGridSetUnchecked == 39 && kDsListFindIndex == 40 &&
              kStringPos == 41 && kStringDelete == 42 && kString == 43 && kDsMapFindFirst == 44 &&
              kDsMapFindNext == 45 && kCount == 46);
}  // namespace

namespace {
// The machine's own runners, RunNone for the rest (made before any family registers its own).
constexpr std::array<InlineBuiltinRunner, 256> OwnRunners() {
    std::array<InlineBuiltinRunner, 256> runners{};
    for (size_t k = 0; k < runners.size(); ++k) runners[k] = k < std::size(kOwnRunners) ? kOwnRunners[k] : RunNone;
    return runners;
}
}  // namespace

std::array<InlineBuiltinRunner, 256> g_VMInlineRunners = OwnRunners();
static_assert(vmbuiltin::kCount <= 256);

void VM_RegisterInlineBuiltin(vmbuiltin::Kernel kernel, BuiltinHandler handler, InlineBuiltinRunner runner) {
    if (size_t(kernel) == 0 || size_t(kernel) >= vmbuiltin::kCount || !runner) return;
    g_VMInlineRunners[kernel] = runner;
    VM_RegisterInlineBuiltin(kernel, handler);
}

InlineMemberRunner g_VMInlineMemberRunners[vmbuiltin::kCount] = {};

void VM_RegisterInlineMember(vmbuiltin::Kernel kernel, InlineMemberRunner runner) {
    if (!vmbuiltin::IsMemberAccess(kernel)) return;
    g_VMInlineMemberRunners[kernel] = runner;
}
