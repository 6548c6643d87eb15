// The value instructions: add, sub, mul, div, rem, mod, and, or, xor, shl, shr, neg, not and
// conv. The typed form (selector bits 8-11 zero, or a selector the member does not know) works
// on raw stack slots as the compiler typed them: a variable slot is first reduced to the typed
// operand its kind stands for, the (left, right) type pair picks the operation, and the two
// operand slots are replaced by the result (a 16-byte value when either operand was a variable).
// The script-value form converts both operands to values and follows the ECMAScript operator.
// Invariants: operands are released and the result written before any error is raised, so a
// raised error leaves a well-formed stack; the typed form allocates only strings it creates.
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/MemoryReport.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_Handlers.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/StringChars.h"
#include "vm/VM_ValueForms.h"

namespace {

// These codes are compared directly with what vm::WordType1 and vm::WordType2 read from an
// instruction word, so the values are fixed by the word format and can't be renumbered here. They
// also serve as the types an operand is reduced to and the types a Result carries.
enum : uint32_t { kD = 0, kF = 1, kI = 2, kL = 3, kB = 4, kV = 5, kS = 6 };

// Packs two type codes into one switch label, the left type in the upper digit: Pair(kD, kI) is 0
// * 16 + 2 = 2, while Pair(kI, kD) is 2 * 16 + 0 = 32. The order of the arguments therefore
// matters, and a right code must stay below 16 to keep pairs distinct. It is constexpr because the
// case labels need constants.
constexpr uint32_t Pair(uint32_t left, uint32_t right) { return left * 16 + right; }

// Picks the form of the instruction: a word with 0x200 in these bits gives (0x200 >> 8) & 0xF = 2.
// What a nonzero selector means differs between handlers, so each one tests it for itself.
inline uint32_t Selector(uint32_t word) { return (word >> 8) & 0xF; }

// A string record's text and length (a missing record or text: the empty string).
inline const char* RecordText(const RefString* s) { return s && s->m_pText ? s->m_pText : ""; }
// Tests the text as well as the record, so a record without text counts as length 0 whatever
// m_length holds. That keeps the length in step with RecordText, which returns "" in the same
// cases.
inline int32_t RecordLength(const RefString* s) { return s && s->m_pText ? s->m_length : 0; }

// One reduced operand: its type after reduction and the payload that type reads.
struct Operand {
    // The type says which payload below may be read: d for kD and kF, i for kI and kB, l for kL, s
    // for kS. A variable whose kind can't be reduced keeps kV, which matches no operation's pair,
    // so its instruction falls into the error branch.
    uint32_t type = kD;
    // Remembers that the slot was a variable after type has been overwritten by the reduced type.
    // It decides how the operand is released and whether the result is written as a 16-byte value.
    bool variable = false;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    // For a typed string slot this is the reference the slot owns. For a variable it merely points
    // at the record that value holds, so it must not be released a second time through s.
    RefString* s = nullptr;
    RValue value{};  // the variable slot as read (released with the operand)

    const char* Text() const { return RecordText(s); }
    int32_t Length() const { return RecordLength(s); }
};

// Reduction messages of one side: array, ptr, undefined, any other kind.
struct SideTexts {
    // ReadOperand reads these four texts only for a variable slot, one for each kind that can't be
    // reduced. Typed slots never use them.
    const char* array;
    const char* pointer;
    const char* undefinedValue;
    const char* malformed;
};

// The members are filled by position from the macros and tables below, the right side first
// because it lies at sp and is read first. Reordering them would attach messages to the wrong
// operand without a compile error.
struct MemberTexts {
    SideTexts right;
    SideTexts left;
    const char* stringError;          // "Cannot operate on string type"
    const char* stringErrorRightVar;  // div and rem: a string variable on the right
    const char* executionError;
};

// Builds one SideTexts in member order by joining adjacent string literals, so h and tag must be
// literals. Tag "1" goes with the right operand and "2" with the left one.
#define TARVEX_SIDE(h, tag) {h " :" tag ": illegal array use", h " :" tag ": illegal pointer use", \
                             h " :" tag ": undefined value", h " :" tag ": Malformed variable"}
#define TARVEX_MEMBER(h, exec)                                                                      \
    MemberTexts {                                                                                   \
        TARVEX_SIDE(h, "1"), TARVEX_SIDE(h, "2"), h " :: Execution Engine - Cannot operate on string type", \
            h " :: Execution Engine - Cannot operate on string type", exec                           \
    }

const MemberTexts kAddTexts = TARVEX_MEMBER("DoAdd", "DoAdd :: Execution Error");
const MemberTexts kSubTexts = TARVEX_MEMBER("DoSub", "DoSub:: Execution Error");
const MemberTexts kMulTexts = {
    {"DoMul :1: illegal array use", "DoMul :1: illegal pointer use", "DoMul :1: undefined value",
     "DoMul :1: Variable is malformed"},
    {"DoMul :2: Variable is malformed", "DoMul :2: illegal pointer use", "DoMul :2: undefined value",
     "DoMul :2: Variable is malformed"},
    "DoMul :: Execution Error",
    "DoMul :: Execution Error",
    "DoMul :: Execution Error"};
const MemberTexts kDivTexts = {TARVEX_SIDE("DoDiv", "1"), TARVEX_SIDE("DoDiv", "2"),
                               "DoDiv :: Execution Engine - Cannot operate on string type",
                               "DoDiv :1: Execution Engine - Cannot operate on string type",
                               "DoDiv :: Execution Error"};
const MemberTexts kRemTexts = {TARVEX_SIDE("DoRem", "1"), TARVEX_SIDE("DoRem", "2"),
                               "DoRem :: Execution Engine - Cannot operate on string type",
                               "DoRem :1: Execution Engine - Cannot operate on string type",
                               "DoRem :: Execution Error"};
const MemberTexts kModTexts = TARVEX_MEMBER("DoMod", "DoMod :: Execution Error");
const MemberTexts kAndTexts = TARVEX_MEMBER("DoAnd", "DoAnd :: Execution Error");
const MemberTexts kOrTexts = TARVEX_MEMBER("DoOr", "DoOr :: Execution Error");
const MemberTexts kXorTexts = TARVEX_MEMBER("DoXor", "DoXor :: Execution Error");
const MemberTexts kShlTexts = {
    {"DoShl :: illegal array use", "DoShl :: illegal pointer use", "DoShl :: undefined value",
     "DoShl :: Malformed variable"},
    TARVEX_SIDE("DoShl", "2"),
    "DoShl :: Execution Engine - Cannot operate on string type",
    "DoShl :: Execution Engine - Cannot operate on string type",
    "DoShl :: Execution Error"};
const MemberTexts kShrTexts = TARVEX_MEMBER("DoShr", "DoShr :: Execution Error");

#undef TARVEX_MEMBER
#undef TARVEX_SIDE

// A text longer than any string can hold is refused as the heap refuses a block: "Memory
// allocation failed: ..." for its bytes (the 0 after them counted), raised once the stack is well
// formed again (the result the empty string). JoinedLength: the length of a join no string can
// hold, else 0.
void ReportTooLong(int64_t length) { MemReportOutOfMemory(uint64_t(length) + 1); }
inline int64_t JoinedLength(int64_t a, int64_t b) { return a + b > kRefStringMaxLength ? a + b : 0; }

// Errors found while the operands are still on the stack are held back and raised once the
// stack is well formed again: a text too long first, a parse report next, then the
// instruction's own error.
struct Deferred {
    // The first fatal text wins. A bad operand therefore reports its own kind, and the general
    // execution error that its unmatched pair raises later is dropped. When both operands are bad,
    // the right one is reported, since it is read first.
    const char* fatal = nullptr;
    const char* parseFormat = nullptr;
    // A copy, not a pointer, because the operand's string is released before Raise runs and its
    // text may be gone by then. A text longer than 999 characters is cut to fit, with the
    // terminating 0 kept.
    char parseText[1000];
    int64_t tooLong = 0;  // the length of a text no string can hold

    void Fatal(const char* text) {
        if (!fatal) fatal = text;
    }
    // The format must contain one %s, which Raise fills with the copied text. Like Fatal, it keeps
    // the first report and ignores later ones.
    void Parse(const char* format, const char* text) {
        if (parseFormat) return;
        parseFormat = format;
        std::snprintf(parseText, sizeof parseText, "%s", text);
    }
    // Call this last, after the result is in its slot and the new stack pointer is known. With
    // nothing recorded it does nothing, so handlers call it on success too.
    void Raise(VMContext* context) {
        if (tooLong) ReportTooLong(tooLong);
        if (parseFormat) RaiseRuntimeError(parseFormat, parseText);
        if (fatal) VMFatalError(context, "%s", fatal);
    }
};

const char* const kFloatParse = "unable to convert string \"%s\" to float";
const char* const kInt64Parse = "unable to convert string \"%s\" to int64";

// Reads the slot at p of the given type; returns the slot size.
uint32_t ReadOperand(Operand& op, uint32_t type, const uint8_t* p, const SideTexts& texts, Deferred& errors) {
    op.type = type;
    switch (type) {
        case kD: op.d = VM_Load<double>(p); return 8;
        case kF: op.d = VM_Load<float>(p); return 4;
        case kI: op.i = VM_Load<int32_t>(p); return 4;
        case kL: op.l = VM_Load<int64_t>(p); return 8;
        case kB: op.i = VM_Load<int32_t>(p); return 4;
        case kS: op.s = VM_Load<RefString*>(p); return 8;
        case kV: {
            op.variable = true;
            op.value = VM_LoadValue(p);
            switch (op.value.kind & kKindMask) {
                // A boolean held in a variable becomes a double, 1.0 or 0.0 as stored, and not kB.
                // So kB comes only from typed boolean slots, and the pairs that treat kB apart
                // don't apply to variables.
                case VALUE_REAL:
                case VALUE_BOOL: op.type = kD; op.d = op.value.val; break;
                case VALUE_INT32: op.type = kI; op.i = op.value.v32; break;
                case VALUE_INT64: op.type = kL; op.l = op.value.v64; break;
                case VALUE_STRING: op.type = kS; op.s = op.value.pRefString; break;
                case VALUE_ARRAY: errors.Fatal(texts.array); break;
                case VALUE_PTR: errors.Fatal(texts.pointer); break;
                case VALUE_UNDEFINED: errors.Fatal(texts.undefinedValue); break;
                default: errors.Fatal(texts.malformed); break;
            }
            return 16;
        }
        // An unknown type leaves the payloads at zero and its code in op.type. No pair matches it,
        // so the instruction ends in its execution error, but the slot is still counted in the
        // consumed bytes.
        default: return vm::StackSlotSize(type);
    }
}

void ReleaseOperand(Operand& op) {
    if (op.variable) {
        RValue_Free(&op.value);
    } else if (op.s) {
        // A typed string slot owns its reference even after it was read as a number.
        RefString_Release(op.s);
    }
    op.s = nullptr;
}

// The result of a typed operation.
struct Result {
    // A Result that no branch sets is the double 0. A refused pair therefore still writes a proper
    // slot: a typed string plus an int32 consumes 8 + 4 = 12 bytes and leaves an 8-byte 0.0 at sp
    // + 4 before the error is raised.
    uint32_t type = kD;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;  // a new reference owned by the result

    // Each setter changes the type and one payload together, so the two can't disagree. Strings
    // have no setter: the code sets type and s itself, because s carries a reference that must be
    // owned exactly once.
    void Double(double v) { type = kD, d = v; }
    void Int32(int32_t v) { type = kI, i = v; }
    void Int64(int64_t v) { type = kL, l = v; }
    void Bool(bool v) { type = kB, i = v ? 1 : 0; }
};

// Writes the result in place of `consumed` bytes at sp; returns the new stack pointer.
uint8_t* WriteResult(uint8_t* sp, uint32_t consumed, const Result& r, bool asValue) {
    if (asValue) {
        RValue v;
        v.flags = 0;
        switch (r.type) {
            // The full 64-bit payload is cleared before the int32 is stored, so the whole value
            // has defined contents and not just its low half.
            case kI: v.v64 = 0, v.v32 = r.i, v.kind = VALUE_INT32; break;
            case kL: v.v64 = r.l, v.kind = VALUE_INT64; break;
            case kB: v.val = r.i ? 1.0 : 0.0, v.kind = VALUE_BOOL; break;
            case kS: v.pRefString = r.s, v.kind = VALUE_STRING; break;
            default: v.val = r.d, v.kind = VALUE_REAL; break;
        }
        // A value can be wider than what was consumed. When one 4-byte slot becomes a value, the
        // result starts at sp + 4 - 16, which is 12 bytes below the old stack pointer, so callers
        // must go on with the returned pointer.
        uint8_t* out = sp + consumed - 16;
        VM_StoreValue(out, v);
        return out;
    }
    switch (r.type) {
        case kI:
        case kB: {
            uint8_t* out = sp + consumed - 4;
            VM_Store<int32_t>(out, r.i);
            return out;
        }
        case kL: {
            uint8_t* out = sp + consumed - 8;
            VM_Store<int64_t>(out, r.l);
            return out;
        }
        case kS: {
            uint8_t* out = sp + consumed - 8;
            VM_Store<RefString*>(out, r.s);
            return out;
        }
        // Handles kD and any type without a case of its own, including kF, by writing 8 bytes.
        // DoConv therefore stores a float result itself and doesn't come here for it.
        default: {
            uint8_t* out = sp + consumed - 8;
            VM_Store<double>(out, r.d);
            return out;
        }
    }
}

// Both operands of a typed binary instruction.
struct Binary {
    Operand right, left;
    uint32_t consumed = 0;
    Deferred errors;

    // The right operand was pushed last and lies at sp, with the left one directly after it, so
    // the left address depends on the size returned for the right. The caller must have checked
    // with VM_StackHolds that both slots exist. Nothing on the stack is changed here.
    Binary(uint32_t word, const uint8_t* sp, const MemberTexts& texts) {
        uint32_t rs = ReadOperand(right, vm::WordType1(word), sp, texts.right, errors);
        uint32_t ls = ReadOperand(left, vm::WordType2(word), sp + rs, texts.left, errors);
        consumed = rs + ls;
    }
    uint32_t PairCode() const { return Pair(left.type, right.type); }
    bool AnyVariable() const { return right.variable || left.variable; }

    // Strings read as doubles (sub, div, rem, mod and the bitwise members).
    void StringsToDouble(const MemberTexts& texts) {
        ToDouble(right, right.variable ? texts.stringErrorRightVar : texts.stringError);
        ToDouble(left, texts.stringError);
    }
    void ToDouble(Operand& op, const char* failure) {
        if (op.type != kS) return;
        double d = 0;
        if (!StringToRealChecked(op.Text(), &d)) {
            // A failed parse still turns the operand into the double 0, so the operation carries
            // on to a well-formed result. For div and rem a right-hand 0 may then meet the zero
            // test as well, but the string error was recorded earlier and stays the one raised.
            errors.Parse(kFloatParse, op.Text());
            errors.Fatal(failure);
            d = 0;
        }
        op.d = d;
        // Only the reduced type changes. The string reference stays in op.s for ReleaseOperand, so
        // clearing it here would leak a typed string.
        op.type = kD;
    }

    // Every typed binary form ends here. The operands are released before their bytes are
    // overwritten, and errors are raised only once the result is stored. Call it once: it gives up
    // the operands' references and hands the result's reference to the stack.
    uint8_t* Finish(uint8_t* sp, Result& r, VMContext* context) {
        ReleaseOperand(right);
        ReleaseOperand(left);
        // A fatal error replaces a string result with the number 0, and the string's reference is
        // dropped so it doesn't leak. A text that is merely too long isn't fatal in this sense:
        // the result stays a string and the length is reported afterwards.
        if (errors.fatal && r.s) {
            RefString_Release(r.s);
            r.s = nullptr;
        }
        if (errors.fatal && r.type == kS) r.Double(0);
        uint8_t* out = WriteResult(sp, consumed, r, AnyVariable());
        errors.Raise(context);
        return out;
    }
};

// ---- numeric helpers: integer arithmetic wraps, never undefined ----

inline double AsDouble(const Operand& o) { return (o.type == kD || o.type == kF) ? o.d : o.type == kL ? double(o.l) : double(o.i); }
inline int64_t AsInt64(const Operand& o) { return o.type == kD ? TruncateToInt64(o.d) : o.type == kL ? o.l : int64_t(o.i); }

// Signed overflow is undefined in C++, so these helpers calculate on unsigned values and convert
// back. 2147483647 + 1 becomes 0x80000000, which reads as -2147483648.
inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int64_t Add64(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int64_t Sub64(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int32_t Mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int64_t Mul64(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
// The most negative integer divided by -1 wraps to itself; its remainder is 0.
inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
// The caller must rule out a divisor of 0 before calling any of these four. The -1 case is taken
// apart because the smallest integer divided by -1 doesn't fit its type, which C++ leaves
// undefined and some processors trap on.
inline int64_t Div64(int64_t a, int64_t b) { return b == -1 ? int64_t(0ull - uint64_t(a)) : a / b; }
inline int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// The common case of compiled arithmetic (a real value with an int32 or another real value,
// typed form) is taken before the general reduction, through the helpers the fast loop uses.
using vmfast::FastFmod;
using vmfast::ReadRealPair;
using vmfast::RealPair;
using vmfast::WriteReal;

enum class Arith { Sub, Mul, Div };

// The shared pairs of sub, mul and div: a double on either side gives a double; int32 with int32
// an int32; any int64 an int64. False for a pair outside them.
bool NumericPair(Binary& b, Result& r, Arith op, const char* zeroText) {
    const Operand& L = b.left;
    const Operand& R = b.right;
    switch (b.PairCode()) {
        case Pair(kD, kD):
        case Pair(kD, kI):
        case Pair(kD, kL):
        case Pair(kI, kD):
        case Pair(kL, kD): {
            double x = AsDouble(L), y = AsDouble(R);
            // No zero test is needed for doubles: 1.0 / 0 is infinity and 0.0 / 0 is NaN under
            // IEEE arithmetic. This holds even when the divisor was an integer 0, since it has
            // become a double by this point.
            r.Double(op == Arith::Sub ? x - y : op == Arith::Mul ? x * y : x / y);
            return true;
        }
        case Pair(kI, kI):
            // Integer division has no value for a zero divisor and would be undefined, so it is
            // caught before Div32. The result 0 only fills the slot until the error is raised.
            // Otherwise the quotient is cut towards zero: 7 / 2 gives 3 and -7 / 2 gives -3.
            if (op == Arith::Div && R.i == 0) {
                b.errors.Fatal(zeroText);
                r.Int32(0);
            } else {
                r.Int32(op == Arith::Sub ? Sub32(L.i, R.i) : op == Arith::Mul ? Mul32(L.i, R.i) : Div32(L.i, R.i));
            }
            return true;
        case Pair(kI, kL):
        case Pair(kL, kI):
        // Both sides are widened to 64 bits, so an int32 operand keeps its sign: the int32 -1
        // times the int64 5 is -5 as an int64.
        case Pair(kL, kL): {
            int64_t x = AsInt64(L), y = AsInt64(R);
            if (op == Arith::Div && y == 0) {
                b.errors.Fatal(zeroText);
                r.Int64(0);
            } else {
                r.Int64(op == Arith::Sub ? Sub64(x, y) : op == Arith::Mul ? Mul64(x, y) : Div64(x, y));
            }
            return true;
        }
        default: return false;
    }
}

// (A joined text beyond any string the runtime can hold gives the empty string; its caller
// reports it, see JoinedLength.)
RefString* Concatenate(const Operand& a, const Operand& b) {
    return RefString_CreateJoined(a.Text(), a.Length(), b.Text(), b.Length());
}

// The left text with the right one appended in place, when the left string is held by the
// operand alone (the string the add before this one made, as in "a" + b + "c" + d): no new
// record, and no copy of the left text while its block has room (a block grows by its size
// classes). The left operand's reference moves to the result. Null: make a new string.
RefString* AppendInPlace(Operand& left, const Operand& right) {
    // A record that fills both operand slots has at least two references, one for each slot, so it
    // is never appended to itself while its own text is being read.
    RefString* s = left.s;
    // (A string others hold too, such as a variable's, is never grown: no call to find that out.)
    if (!s || s->RefCount() != 1 || !RefString_AppendInPlace(s, right.Text(), right.Length())) return nullptr;
    // The variable would otherwise free the string that now belongs to the result. Marking it
    // undefined and clearing left.s makes ReleaseOperand pass over it. When null is returned
    // neither is touched, so the caller can still read the left text for Concatenate.
    if (left.variable) left.value.kind = VALUE_UNDEFINED;
    left.s = nullptr;
    return s;
}

// A zero or negative count gives the empty string, tested before any length is calculated.
// Otherwise the product is taken in 64 bits, where two int32 factors can't overflow: "abc" taken 4
// times needs 12 bytes plus 1 for the final 0. The result is a new reference for the caller.
RefString* Repeat(const Operand& text, int32_t count, Deferred& errors) {
    int32_t length = text.Length();
    if (count <= 0 || length == 0) return RefString_Create("");
    int64_t total = int64_t(length) * count;
    if (total > kRefStringMaxLength) {  // beyond any string the runtime can hold
        errors.tooLong = total;
        return RefString_Create("");
    }
    char* out = static_cast<char*>(MemAlloc(size_t(total) + 1, MEM_SITE, false));
    // Each round copies one whole text. total is an exact multiple of length, so the last copy
    // ends at out + total, and the byte kept for the 0 is written just after the loop.
    for (int64_t at = 0; at < total; at += length) std::memcpy(out + at, text.Text(), size_t(length));
    out[total] = 0;
    // The block isn't freed here because the new record takes it over.
    return RefString_Adopt(out, int32_t(total));
}

// ---- script-value forms ----

// Both operands as values (ownership moves out of the slots); released however the form ends.
struct ValuePair {
    RValue left, right;
    uint32_t consumed;
    // Reads the slots in the same order as Binary, right first. StackItemToValue returns the
    // address after the slot it read, so consumed is the sum of both widths. From here on the
    // slots hold no live operands, and a form must write a valid result there before it can raise
    // an error.
    ValuePair(uint32_t word, uint8_t* sp) {
        uint8_t* after = StackItemToValue(&right, vm::WordType1(word), sp);
        after = StackItemToValue(&left, vm::WordType2(word), after);
        consumed = uint32_t(after - sp);
    }
    ~ValuePair() {
        RValue_Free(&left);
        RValue_Free(&right);
    }
    // A copy would free the same two values twice.
    ValuePair(const ValuePair&) = delete;
    ValuePair& operator=(const ValuePair&) = delete;
};

inline bool IsUnset(const RValue& v) { return (v.kind & kKindMask) == VALUE_UNSET; }

// Gives every NaN that reaches a number result the same representation, whatever sign or payload
// the calculation left in it.
inline double Canonical(double d) { return std::isnan(d) ? JS_CanonicalNaN() : d; }

// Writes a number value in place of the consumed bytes.
uint8_t* PushNumber(uint8_t* sp, uint32_t consumed, double d) {
    RValue v;
    v.val = Canonical(d);
    v.flags = 0;
    v.kind = VALUE_REAL;
    // The same address as PushUndefinedValue calculates for the same consumed count. A form can
    // therefore store undefined first and later overwrite that slot with its number. Two int32
    // operands consume 8 bytes, so the value starts at sp - 8.
    uint8_t* out = sp + consumed - 16;
    VM_StoreValue(out, v);
    return out;
}

uint8_t* PushUndefinedValue(uint8_t* sp, uint32_t consumed) {
    uint8_t* out = sp + consumed - 16;
    VM_StoreUndefined(out);
    return out;
}

// ToNumber into d; false (after the TypeError for status 1) when the form must end.
bool NumberOrThrow(const RValue* v, double* d, const char* failure) {
    RValue n = VM_UnsetValue();
    int status = JS_ToNumber(&n, v, false);
    if (status == 0) {
        uint32_t k = n.kind & kKindMask;
        *d = k == VALUE_REAL ? n.val : k == VALUE_INT64 ? double(n.v64) : JS_CanonicalNaN();
    }
    RValue_Free(&n);
    if (status == 1 && failure) JS_ThrowTypeError(failure);
    return status == 0;
}

using IntConversion = int (*)(RValue*, const RValue*);

// Works as NumberOrThrow does, but with the integer conversion passed in. The number is handed
// back as a double, so one signature serves both JS_ToInt32 and JS_ToUint32, whose ranges together
// don't fit an int32.
bool IntegerOrThrow(IntConversion convert, const RValue* v, double* d, const char* failure) {
    RValue n = VM_UnsetValue();
    int status = convert(&n, v);
    if (status == 0) *d = (n.kind & kKindMask) == VALUE_REAL ? n.val : 0;
    RValue_Free(&n);
    if (status == 1 && failure) JS_ThrowTypeError(failure);
    return status == 0;
}

// The low 32 bits of a number the integer conversions made (2147483648 reads as -2147483648).
inline int32_t Low32(double d) { return int32_t(uint32_t(uint64_t(int64_t(d)))); }

struct ArithValueTexts {
    const char* missingLeft;
    const char* missingRight;
    const char* leftNumber;
    const char* rightNumber;
};

enum class ValueOp { Add, Sub, Mul, Div, Mod };

double ApplyNumbers(ValueOp op, double x, double y) {
    switch (op) {
        case ValueOp::Add: return x + y;
        case ValueOp::Sub: return x - y;
        case ValueOp::Mul: return x * y;
        case ValueOp::Div: return x / y;
        case ValueOp::Mod:
            // The special cases are settled before fmod in an order that matters: NaN, an infinite
            // left side or a zero divisor gives NaN. Only then does an infinite divisor or a zero
            // left side return x itself, which also keeps a negative zero. Otherwise the sign
            // follows the left operand, so -7 and 3 give -1.
            if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return JS_CanonicalNaN();
            if (std::isinf(y) || x == 0) return x;
            return std::fmod(x, y);
    }
    return 0;
}

// ToNumber both, then the operation (sub, mul, div, mod and add's number-only selector).
uint8_t* NumberValueForm(uint32_t word, uint8_t* sp, ValueOp op, const ArithValueTexts& t) {
    ValuePair v(word, sp);
    // The operands have moved into v, so the result slot is given a valid value at once. Every
    // early return below leaves this undefined on the stack along with the error.
    uint8_t* out = PushUndefinedValue(sp, v.consumed);
    if (IsUnset(v.left)) return JS_ThrowReferenceError(t.missingLeft), out;
    if (IsUnset(v.right)) return JS_ThrowReferenceError(t.missingRight), out;
    double x, y;
    // The left operand is converted first, and the right one not at all if the left fails.
    // ECMAScript fixes this order, and scripts can observe it when a conversion has side effects.
    if (!NumberOrThrow(&v.left, &x, t.leftNumber) || !NumberOrThrow(&v.right, &y, t.rightNumber)) return out;
    return PushNumber(sp, v.consumed, ApplyNumbers(op, x, y));
}

// add, selector 1: primitives; text when either is a string, else numbers.
uint8_t* AddValueForm(uint32_t word, uint8_t* sp) {
    ValuePair v(word, sp);
    uint8_t* out = PushUndefinedValue(sp, v.consumed);
    if (IsUnset(v.left)) return JS_ThrowReferenceError("could not find variable before '+' operator"), out;
    if (IsUnset(v.right)) return JS_ThrowReferenceError("could not find variable after '+' operator"), out;
    RValue pl = VM_UnsetValue(), pr = VM_UnsetValue();
    struct Release {
        RValue* a;
        RValue* b;
        ~Release() {
            RValue_Free(a);
            RValue_Free(b);
        }
    } release{&pl, &pr};
    // Both operands become primitives before the choice between text and numbers, since an object
    // may turn into either. With one string, 1 and "2" give "12"; without any, 1 and true give 2.
    int status = F_JS_ToPrimitive(&pl, &v.left, kNoHint);
    if (status == 1) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
    if (status != 0) return out;
    status = F_JS_ToPrimitive(&pr, &v.right, kNoHint);
    if (status == 1) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
    if (status != 0) return out;
    if ((pl.kind & kKindMask) == VALUE_STRING || (pr.kind & kKindMask) == VALUE_STRING) {
        RValue sl = VM_UnsetValue(), sr = VM_UnsetValue();
        Release texts{&sl, &sr};
        if (JS_ToString(&sl, &pl) != 0 || JS_ToString(&sr, &pr) != 0) return out;
        // These two operands only lend the text and length to Concatenate. They have no destructor
        // that releases anything, so the strings are freed once, through the Release object above.
        Operand a, b;
        a.s = sl.pRefString;
        b.s = sr.pRefString;
        RValue result;
        result.pRefString = Concatenate(a, b);
        result.flags = 0;
        result.kind = VALUE_STRING;
        // The joined string is on the stack before a too long text is reported, and it replaces
        // the undefined stored at the start.
        VM_StoreValue(out, result);
        if (const int64_t tooLong = JoinedLength(a.Length(), b.Length())) ReportTooLong(tooLong);
        return out;
    }
    double x, y;
    if (!NumberOrThrow(&pl, &x, "Could not convert left-hand-side of add operator to a number") ||
        !NumberOrThrow(&pr, &y, "Could not convert right-hand-side of add operator to a number"))
        return out;
    return PushNumber(sp, v.consumed, x + y);
}

enum class BitOp { And, Or, Xor, Shl, Shr };

struct BitValueTexts {
    const char* missingLeft;
    const char* missingRight;
    const char* leftNumber;
    const char* rightNumber;
};

uint8_t* BitValueForm(uint32_t word, uint8_t* sp, BitOp op, const BitValueTexts& t) {
    ValuePair v(word, sp);
    uint8_t* out = PushUndefinedValue(sp, v.consumed);
    if (IsUnset(v.left)) return JS_ThrowReferenceError(t.missingLeft), out;
    if (IsUnset(v.right)) return JS_ThrowReferenceError(t.missingRight), out;
    // An unsigned right shift reads its left side with ToUint32 and keeps the result unsigned: -1
    // shifted by 0 gives 4294967295. The signed shift gives -1 for the same input.
    bool unsignedShift = op == BitOp::Shr && vm::ShiftIsUnsigned(word);
    IntConversion leftConv = unsignedShift ? JS_ToUint32 : JS_ToInt32;
    IntConversion rightConv = op == BitOp::Shr ? JS_ToUint32 : JS_ToInt32;
    double x, y;
    if (!IntegerOrThrow(leftConv, &v.left, &x, t.leftNumber) || !IntegerOrThrow(rightConv, &v.right, &y, t.rightNumber))
        return out;
    int32_t a = Low32(x), b = Low32(y);
    double r = 0;
    switch (op) {
        case BitOp::And: r = a & b; break;
        case BitOp::Or: r = a | b; break;
        case BitOp::Xor: r = a ^ b; break;
        // The count uses only its low five bits, so shifting 1 left by 33 gives 2. The shift is
        // done on an unsigned value and read back as int32, so bits moving into or past the sign
        // never cause undefined behaviour.
        case BitOp::Shl: r = int32_t(uint32_t(a) << (b & 31)); break;
        case BitOp::Shr: r = unsignedShift ? double(uint32_t(a) >> (b & 31)) : double(a >> (b & 31)); break;
    }
    return PushNumber(sp, v.consumed, r);
}

// ---- the typed bitwise and shift members ----

uint8_t* TypedBitwise(uint32_t word, uint8_t* sp, VMContext* context, BitOp op, const MemberTexts& texts) {
    Binary b(word, sp, texts);
    // Strings are turned into doubles before the pair is formed, so "6" and the int32 3 give 2.0
    // as a double, not an int32.
    b.StringsToDouble(texts);
    Result r;
    const Operand& L = b.left;
    const Operand& R = b.right;
    // Called only after the shifts have left the function, so the default branch stands for xor.
    // Int32 pairs use it too: both sides are sign-extended, which leaves the low 32 bits of the
    // result the same as a 32-bit operation would give.
    auto apply64 = [op](int64_t x, int64_t y) -> int64_t {
        switch (op) {
            case BitOp::And: return x & y;
            case BitOp::Or: return x | y;
            default: return x ^ y;
        }
    };
    auto boolOf = [op](int32_t v) { return op == BitOp::Or ? v == 1 : v != 0; };
    uint32_t pair = b.PairCode();
    if (op == BitOp::Shl || op == BitOp::Shr) {
        bool unsignedShift = op == BitOp::Shr && vm::ShiftIsUnsigned(word);
        uint64_t mask64 = unsignedShift ? 0x7FFFFFFFFFFFFFFFull : ~0ull;
        uint32_t mask32 = unsignedShift ? 0x7FFFFFFFu : 0xFFFFFFFFu;
        // Masking the count keeps it below the width, as C++ leaves larger or negative counts
        // undefined. A count of 64 therefore shifts by 0, and -1 shifts by 63.
        auto shift64 = [&](int64_t x, int64_t count) -> uint64_t {
            uint32_t c = uint32_t(count) & 63;
            return op == BitOp::Shl ? uint64_t(x) << c : uint64_t(x >> c) & mask64;
        };
        auto shift32 = [&](int32_t x, int64_t count) -> uint32_t {
            uint32_t c = uint32_t(count) & 31;
            return op == BitOp::Shl ? uint32_t(x) << c : uint32_t(x >> c) & mask32;
        };
        switch (pair) {
            case Pair(kD, kD):
            case Pair(kD, kI):
            case Pair(kD, kL):
            case Pair(kL, kD): {
                uint64_t bits = shift64(AsInt64(L), AsInt64(R));
                r.Double(op == BitOp::Shl ? double(int64_t(bits)) : double(bits));
                break;
            }
            // The pair decides the width, not just the left operand. An int32 1 shifted left by an
            // int32 40 or a double 40 uses 32 bits, where 40 & 31 = 8 gives 256. With an int64
            // count of 40 the 64-bit shift is used and gives 1099511627776.
            case Pair(kI, kD): {
                uint32_t bits = shift32(L.i, AsInt64(R));
                r.Double(op == BitOp::Shl ? double(int32_t(bits)) : double(bits));
                break;
            }
            case Pair(kI, kI): r.Int32(int32_t(shift32(L.i, R.i))); break;
            case Pair(kI, kL):
            case Pair(kL, kI):
            case Pair(kL, kL): r.Int64(int64_t(shift64(AsInt64(L), AsInt64(R)))); break;
            // Typed booleans have no shift pair and end here, as does any variable that couldn't
            // be reduced. In the latter case the earlier, more exact message is kept.
            default: b.errors.Fatal(texts.executionError); break;
        }
        return b.Finish(sp, r, context);
    }
    switch (pair) {
        case Pair(kD, kD):
        case Pair(kD, kI):
        case Pair(kI, kD):
        case Pair(kD, kL):
        case Pair(kL, kD): r.Double(double(apply64(AsInt64(L), AsInt64(R)))); break;
        case Pair(kD, kB):
            // Xor takes two booleans but not a boolean with a double, while and and or accept the
            // mix. The jump shares the default branch, so the refusal is recorded in one place.
            if (op == BitOp::Xor) goto unsupported;
            r.Double(double(apply64(AsInt64(L), boolOf(R.i) ? 1 : 0)));
            break;
        case Pair(kB, kD):
            if (op == BitOp::Xor) goto unsupported;
            r.Double(double(apply64(boolOf(L.i) ? 1 : 0, AsInt64(R))));
            break;
        case Pair(kI, kI): r.Int32(int32_t(apply64(L.i, R.i))); break;
        case Pair(kI, kL):
        case Pair(kL, kI):
        case Pair(kL, kL): r.Int64(apply64(AsInt64(L), AsInt64(R))); break;
        case Pair(kB, kB): {
            bool x = L.i != 0, y = R.i != 0;
            r.Bool(op == BitOp::And ? (x && y) : op == BitOp::Or ? (x || y) : (x != y));
            break;
        }
        default:
        unsupported:
            b.errors.Fatal(texts.executionError);
            break;
    }
    return b.Finish(sp, r, context);
}

}  // namespace

// ---- add ----

namespace {
// The string record of add's operand at p of the given type (a typed string slot, or a value
// holding a string); false for any other operand.
inline bool StringOperandAt(uint32_t type, const uint8_t* p, RefString*& s) {
    if (type == kV && (VM_Load<uint32_t>(p + 12) & kKindMask) != VALUE_STRING) return false;
    s = VM_Load<RefString*>(p);
    return true;
}

}  // namespace

// add of two strings (typed or values), the commonest concatenation: what the general pair below
// gives (the left text grown in place when the left holds the only reference, see AppendInPlace),
// read straight from the slots. False, with nothing changed, for any other operands.
bool VM_AddStrings(uint32_t word, uint8_t*& sp, VMContext* context) {
    const uint32_t t1 = vm::WordType1(word), t2 = vm::WordType2(word);
    // Every reason to refuse is tested before anything is released or written, because DoAdd
    // carries on with the same slots after false. A stack that is too short also returns false,
    // and DoAdd then reports the underflow.
    if (Selector(word) != 0 || (t1 != kV && t1 != kS) || (t2 != kV && t2 != kS)) return false;
    const uint32_t rightSize = t1 == kV ? 16 : 8;
    const uint32_t consumed = rightSize + (t2 == kV ? 16 : 8);
    RefString* right;
    RefString* left;
    if (!VM_StackHolds(context, sp, consumed) || !StringOperandAt(t1, sp, right) ||
        !StringOperandAt(t2, sp + rightSize, left))
        return false;
    // Calculated first, since an append in place changes the left length.
    const int64_t tooLong = JoinedLength(RecordLength(left), RecordLength(right));
    RefString* joined;
    if (left && left->m_pText && left->RefCount() == 1 &&
        RefString_AppendInPlace(left, RecordText(right), RecordLength(right))) {
        joined = left;  // the left slot's reference moves to the result
        left = nullptr;
    } else {
        joined = RefString_CreateJoined(RecordText(left), RecordLength(left), RecordText(right), RecordLength(right));
    }
    // The right text must live until the join is finished, so it is released only here. The left
    // one is skipped when its reference went into the result.
    if (right) RefString_Release(right);
    if (left) RefString_Release(left);
    if (t1 == kV || t2 == kV) {
        RValue v;
        v.pRefString = joined;
        v.flags = 0;
        v.kind = VALUE_STRING;
        // sp is the caller's variable, so moving it is how the new top is returned. Two variables
        // consume 32 bytes and move it by 16; a variable and a typed string consume 24 and move it
        // by 8; two typed strings consume 16 and move it by 8.
        sp += consumed - 16;
        VM_StoreValue(sp, v);
    } else {
        sp += consumed - 8;
        VM_Store<RefString*>(sp, joined);
    }
    if (tooLong) ReportTooLong(tooLong);
    return true;
}

uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    // The two fast paths come first and do their own checks of the operands, so the general stack
    // check is needed only when both decline.
    if (RealPair p; ReadRealPair(context, word, sp, p)) return WriteReal(sp, p.consumed, p.x + p.y);
    if (VM_AddStrings(word, sp, context)) return sp;
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    uint32_t selector = Selector(word);
    if (selector == 1) return AddValueForm(word, sp);
    if (selector == 2)
        return NumberValueForm(word, sp, ValueOp::Add,
                               {"could not find variable before '+'", "could not find variable after '+'",
                                "Could not convert left-hand-side of add operator to a number # 2",
                                "Could not convert right-hand-side of add operator to a number # 2"});
    // Reached for selector 0 and for any selector other than 1 and 2, which fall back to the typed
    // form.
    Binary b(word, sp, kAddTexts);
    Result r;
    const Operand& L = b.left;
    const Operand& R = b.right;
    switch (b.PairCode()) {
        case Pair(kD, kD):
        case Pair(kD, kI):
        case Pair(kD, kL):
        case Pair(kI, kD):
        case Pair(kL, kD): r.Double(AsDouble(L) + AsDouble(R)); break;
        case Pair(kI, kI): r.Int32(Add32(L.i, R.i)); break;
        case Pair(kI, kL):
        case Pair(kL, kI):
        case Pair(kL, kL): r.Int64(Add64(AsInt64(L), AsInt64(R))); break;
        case Pair(kD, kS): {
            double parsed = 0;
            // A failed parse counts as 0 here, with a parse report but no fatal error, so the sum
            // is still stored. In sub and div the same failure also records the string type error.
            if (!StringToRealChecked(R.Text(), &parsed)) b.errors.Parse(kFloatParse, R.Text()), parsed = 0;
            r.Double(L.d + double(TruncateToInt32(parsed)));
            break;
        }
        case Pair(kI, kS):
        case Pair(kL, kS): {
            int64_t parsed = 0;
            if (!StringToInt64Checked(R.Text(), &parsed)) b.errors.Parse(kInt64Parse, R.Text()), parsed = 0;
            // The left type decides the result type: the int32 5 plus "7" gives the int32 12. The
            // parsed int64 is cut to its low 32 bits before the addition when the left side is an
            // int32. With the string on the left and a number on the right there is no pair, so
            // the add is refused.
            if (L.type == kI) r.Int32(Add32(L.i, int32_t(parsed)));
            else r.Int64(Add64(L.l, parsed));
            break;
        }
        case Pair(kS, kS): {
            r.type = kS;
            // Must come before AppendInPlace, which clears the left operand on success, so that
            // L.Length() would then be 0.
            b.errors.tooLong = JoinedLength(L.Length(), R.Length());
            RefString* grown = AppendInPlace(b.left, R);
            r.s = grown ? grown : Concatenate(L, R);
            break;
        }
        default: b.errors.Fatal(kAddTexts.executionError); break;
    }
    return b.Finish(sp, r, context);
}

// ---- sub, mul, div ----

uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (RealPair p; ReadRealPair(context, word, sp, p)) return WriteReal(sp, p.consumed, p.x - p.y);
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word) == 1)
        return NumberValueForm(word, sp, ValueOp::Sub,
                               {"could not find variable before '-'", "could not find variable after '-'",
                                "Could not convert left-hand-side of subtraction operator to a number",
                                "Could not convert right-hand-side of subtraction operator to a number"});
    Binary b(word, sp, kSubTexts);
    // Unlike add, sub has no meaning for text, so strings are read as numbers before the pair is
    // chosen.
    b.StringsToDouble(kSubTexts);
    Result r;
    if (!NumericPair(b, r, Arith::Sub, nullptr)) b.errors.Fatal(kSubTexts.executionError);
    return b.Finish(sp, r, context);
}

uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (RealPair p; ReadRealPair(context, word, sp, p)) return WriteReal(sp, p.consumed, p.x * p.y);
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word) == 1)
        return NumberValueForm(word, sp, ValueOp::Mul,
                               {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                "Could not convert left-hand-side of '*' operator to a number",
                                "Could not convert right-hand-side of '*' operator to a number"});
    Binary b(word, sp, kMulTexts);
    Result r;
    uint32_t pair = b.PairCode();
    // Strings are not turned into numbers here, because a string on the right is repeated: the
    // int32 3 times "ab" gives "ababab", and a double count is cut to an int32 first. A string on
    // the left, or an int64 count, has no pair and is refused.
    if (pair == Pair(kD, kS) || pair == Pair(kI, kS)) {
        r.type = kS;
        r.s = Repeat(b.right, b.left.type == kD ? TruncateToInt32(b.left.d) : b.left.i, b.errors);
    } else if (!NumericPair(b, r, Arith::Mul, nullptr)) {
        b.errors.Fatal(kMulTexts.executionError);
    }
    return b.Finish(sp, r, context);
}

uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word) == 1)
        return NumberValueForm(word, sp, ValueOp::Div,
                               {"could not find lhs variable on div", "could not find lhs variable on div",
                                "Could not convert left-hand-side of '/' operator to a number",
                                "Could not convert right-hand-side of '/' operator to a number"});
    Binary b(word, sp, kDivTexts);
    b.StringsToDouble(kDivTexts);
    Result r;
    // The text is used when an integer pair has a zero divisor. Double pairs return infinity or
    // NaN instead and raise nothing.
    if (!NumericPair(b, r, Arith::Div, "DoDiv :: Divide by zero")) b.errors.Fatal(kDivTexts.executionError);
    return b.Finish(sp, r, context);
}

// ---- rem: the integer quotient; no script-value form ----

uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    // Any selector is ignored here: the word goes straight to the typed form.
    Binary b(word, sp, kRemTexts);
    b.StringsToDouble(kRemTexts);
    Result r;
    const Operand& L = b.left;
    const Operand& R = b.right;
    const char* zero = "DoRem :: Divide by zero";
    switch (b.PairCode()) {
        case Pair(kD, kD):
        case Pair(kD, kI):
        case Pair(kL, kD): {
            // A double divisor is cut to an integer before the zero test, so 0.5 counts as zero
            // and is refused. 7.9 and 2.5 become 7 and 2, and the quotient 3 is stored as the
            // double 3.0.
            int64_t y = AsInt64(R);
            if (y == 0) b.errors.Fatal(zero), r.Double(0);
            else r.Double(double(Div64(AsInt64(L), y)));
            break;
        }
        case Pair(kI, kD): {
            int32_t y = TruncateToInt32(R.d);
            if (y == 0) b.errors.Fatal(zero), r.Double(0);
            else r.Double(double(Div32(L.i, y)));
            break;
        }
        // An int64 on the right makes the result an int64 even when the left side is a double,
        // whereas an int32 on the right leaves a double left side with a double result.
        case Pair(kD, kL):
        case Pair(kI, kL):
        case Pair(kL, kL):
        case Pair(kL, kI): {
            int64_t y = AsInt64(R);
            if (y == 0) b.errors.Fatal(zero), r.Int64(0);
            else r.Int64(Div64(AsInt64(L), y));
            break;
        }
        case Pair(kI, kI):
            if (R.i == 0) b.errors.Fatal(zero), r.Int32(0);
            else r.Int32(Div32(L.i, R.i));
            break;
        default: b.errors.Fatal(kRemTexts.executionError); break;
    }
    return b.Finish(sp, r, context);
}

// ---- mod: remainder with the sign of the left operand ----

uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    // Tiny divisors are kept out of the fast path so that the general pair below can report them
    // as zero. A NaN divisor fails this comparison as well, but it also fails the zero test below
    // and so reaches FastFmod there.
    if (RealPair p; ReadRealPair(context, word, sp, p) && std::fabs(p.y) >= 1e-10)
        return WriteReal(sp, p.consumed, FastFmod(p.x, p.y));
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word) == 1)
        return NumberValueForm(word, sp, ValueOp::Mod,
                               {"could not find lhs variable on mod", "could not find lhs variable on mod",
                                "Could not convert left-hand-side of '%' operator to a number",
                                "Could not convert right-hand-side of '%' operator to a number"});
    Binary b(word, sp, kModTexts);
    b.StringsToDouble(kModTexts);
    Result r;
    const Operand& L = b.left;
    const Operand& R = b.right;
    const char* zero = "DoMod :: Divide by zero";
    switch (b.PairCode()) {
        case Pair(kD, kD):
        case Pair(kI, kD):
        case Pair(kL, kD):
            // A divisor closer to zero than 1e-10 is refused as zero. An integer divisor, in the
            // pairs below, is compared with 0 exactly.
            if (std::fabs(R.d) < 1e-10) b.errors.Fatal(zero), r.Double(0);
            else r.Double(FastFmod(AsDouble(L), R.d));
            break;
        case Pair(kD, kI):
        case Pair(kD, kL): {
            int64_t y = AsInt64(R);
            if (y == 0) b.errors.Fatal(zero), r.Double(0);
            else r.Double(FastFmod(L.d, double(y)));
            break;
        }
        case Pair(kI, kI):
            // The integer remainder keeps the left sign: -7 and 3 give -1. Rem32 covers a divisor
            // of -1, but 0 has to be stopped here.
            if (R.i == 0) b.errors.Fatal(zero), r.Int32(0);
            else r.Int32(Rem32(L.i, R.i));
            break;
        case Pair(kI, kL):
        case Pair(kL, kI):
        case Pair(kL, kL): {
            int64_t y = AsInt64(R);
            if (y == 0) b.errors.Fatal(zero), r.Int64(0);
            else r.Int64(Rem64(AsInt64(L), y));
            break;
        }
        default: b.errors.Fatal(kModTexts.executionError); break;
    }
    return b.Finish(sp, r, context);
}

// ---- bitwise and shifts: every nonzero selector is the script-value form ----

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word))
        return BitValueForm(word, sp, BitOp::And,
                            {"could not find variable before '&'", "could not find variable after '&'",
                             "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"});
    return TypedBitwise(word, sp, context, BitOp::And, kAndTexts);
}

uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word))
        return BitValueForm(word, sp, BitOp::Or,
                            {"could not find variable before '|'", "could not find variable after '|'",
                             "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"});
    return TypedBitwise(word, sp, context, BitOp::Or, kOrTexts);
}

uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word))
        return BitValueForm(word, sp, BitOp::Xor,
                            {"could not find variable before '^'", "could not find variable after '^'",
                             "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"});
    return TypedBitwise(word, sp, context, BitOp::Xor, kXorTexts);
}

uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word))
        return BitValueForm(word, sp, BitOp::Shl,
                            {"could not find variable before '<<'", "could not find variable after '<<'",
                             "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"});
    return TypedBitwise(word, sp, context, BitOp::Shl, kShlTexts);
}

// Serves both kinds of right shift. Whether the shift is unsigned is read from the word by
// ShiftIsUnsigned, in the script-value form and in the typed form alike.
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (Selector(word))
        return BitValueForm(word, sp, BitOp::Shr,
                            {"could not find variable before '>>'", "could not find variable after '>>'",
                             "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"});
    return TypedBitwise(word, sp, context, BitOp::Shr, kShrTexts);
}

// ---- unary members: the result replaces the operand ----

namespace {

// Parses a string operand for neg and not; false (after the reports) when nothing was read.
bool ParseForUnary(const char* text, double* out, Deferred& errors, const char* failure) {
    if (StringToRealChecked(text, out)) return true;
    errors.Parse(kFloatParse, text);
    errors.Fatal(failure);
    *out = 0;
    return false;
}

uint8_t* StoreNumberValue(uint8_t* at, double d, uint32_t kind = VALUE_REAL) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = kind;
    VM_StoreValue(at, v);
    return at;
}

// Changes only the sign bit, so 0.0 becomes -0.0 and a NaN keeps its payload.
inline double FlipSign(double d) { return std::bit_cast<double>(std::bit_cast<uint64_t>(d) ^ 0x8000000000000000ull); }
// The fraction is dropped before the bits are inverted: 5.7 becomes 5, and ~5 gives -6.0.
inline double NotOfDouble(double d) { return double(~TruncateToInt64(d)); }

// The unary script-value forms read one value and write a result of `resultSize` bytes.
struct ValueOne {
    RValue value;
    uint32_t size;
    ValueOne(uint32_t word, uint8_t* sp) { size = uint32_t(StackItemToValue(&value, vm::WordType1(word), sp) - sp); }
    ~ValueOne() { RValue_Free(&value); }
    ValueOne(const ValueOne&) = delete;
    ValueOne& operator=(const ValueOne&) = delete;
};

uint8_t* UnaryNumberForm(uint32_t word, uint8_t* sp, bool negate, const char* missing) {
    ValueOne v(word, sp);
    // A 16-byte operand is replaced where it lies, while a smaller slot makes the result start
    // below sp: an int32 gives sp + 4 - 16. Storing undefined at once keeps the slot valid if the
    // conversion fails.
    uint8_t* out = sp + v.size - 16;
    VM_StoreUndefined(out);
    if (IsUnset(v.value)) return JS_ThrowReferenceError(missing), out;
    double d;
    if (!NumberOrThrow(&v.value, &d, "Unary - could not convert expr to a number")) return out;
    // With negate false this is only the conversion to a number, so "5" gives 5.
    return StoreNumberValue(out, Canonical(negate ? -d : d));
}

}  // namespace

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, vm::StackSlotSize(vm::WordType1(word))))
        return VM_StackUnderflow(context, sp);
    uint32_t selector = Selector(word);
    if (selector == 1) return UnaryNumberForm(word, sp, true, "could not find lhs variable in unary-");
    // Selector 2 converts without changing the sign, and other nonzero selectors fall through to
    // the typed form below.
    if (selector == 2) return UnaryNumberForm(word, sp, false, "could not find lhs variable in unary - #2");
    Deferred errors;
    const char* stringFailure = "DoNeg :: Execution Engine - Cannot operate on string type";
    uint8_t* out = sp;
    switch (vm::WordType1(word)) {
        case kD: VM_Store<double>(sp, FlipSign(VM_Load<double>(sp))); break;
        case kF: VM_Store<uint32_t>(sp, VM_Load<uint32_t>(sp) ^ 0x80000000u); break;
        case kI:
        // Subtracting from an unsigned 0 lets the smallest integer wrap to itself, where a signed
        // negation would be undefined.
        case kB: VM_Store<int32_t>(sp, int32_t(0u - VM_Load<uint32_t>(sp))); break;
        case kL: VM_Store<int64_t>(sp, int64_t(0ull - VM_Load<uint64_t>(sp))); break;
        case kS: {
            RefString* s = VM_Load<RefString*>(sp);
            double d;
            ParseForUnary(s && s->m_pText ? s->m_pText : "", &d, errors, stringFailure);
            if (s) RefString_Release(s);
            // The string must be released before this write, since the 16-byte value covers the 8
            // bytes that held its pointer. Those bytes start at sp - 8, so the returned pointer is
            // lower than the one passed in.
            out = StoreNumberValue(sp + 8 - 16, -d);  // the slot grows to a value
            break;
        }
        case kV: {
            RValue v = VM_LoadValue(sp);
            switch (v.kind & kKindMask) {
                case VALUE_REAL:
                case VALUE_BOOL: v.val = FlipSign(v.val); break;
                case VALUE_INT32: v.v32 = int32_t(0u - uint32_t(v.v32)); break;
                case VALUE_INT64: v.v64 = int64_t(0ull - uint64_t(v.v64)); break;
                case VALUE_STRING: {
                    double d;
                    ParseForUnary(v.pRefString && v.pRefString->m_pText ? v.pRefString->m_pText : "", &d, errors,
                                  stringFailure);
                    // Frees the string while v still holds its pointer. Setting val first would
                    // overwrite the pointer and lose the reference.
                    RValue_Free(&v);
                    v.val = -d;
                    v.flags = 0;
                    v.kind = VALUE_REAL;
                    break;
                }
                case VALUE_ARRAY: errors.Fatal("DoNeg :1: illegal array use"); break;
                case VALUE_PTR: errors.Fatal("DoNeg :1: illegal pointer use"); break;
                case VALUE_UNDEFINED: errors.Fatal("DoNeg :1: undefined value"); break;
                default: errors.Fatal("DoNeg :1: Malformed variable"); break;
            }
            // Kinds that were refused are written back unchanged, so the variable still owns what
            // it held when the error is raised.
            VM_StoreValue(sp, v);
            break;
        }
        default: errors.Fatal("DoNeg :: Execution Error"); break;
    }
    errors.Raise(context);
    return out;
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, vm::StackSlotSize(vm::WordType1(word))))
        return VM_StackUnderflow(context, sp);
    uint32_t selector = Selector(word);
    if (selector == 1) {
        ValueOne v(word, sp);
        // Logical not leaves a 4-byte boolean rather than a value, so a 16-byte operand puts the
        // result at sp + 12. The 0 is stored first so that an unset variable still leaves a valid
        // slot.
        uint8_t* out = sp + v.size - 4;
        VM_Store<int32_t>(out, 0);
        if (IsUnset(v.value)) return JS_ThrowReferenceError("could not find lhs variable in logical not"), out;
        VM_Store<int32_t>(out, JS_ToBoolean(&v.value) ? 0 : 1);
        return out;
    }
    if (selector == 2) {
        ValueOne v(word, sp);
        uint8_t* out = sp + v.size - 16;
        VM_StoreUndefined(out);
        if (IsUnset(v.value)) return JS_ThrowReferenceError("could not find lhs variable in binary not"), out;
        double d;
        if (!IntegerOrThrow(JS_ToInt32, &v.value, &d, "Unary ~ could not convert expr to a number")) return out;
        // Low32 brings the converted number back to 32 bits before inverting it: 5 gives -6, and
        // 4294967295 reaches this point as -1 and gives 0.
        return StoreNumberValue(out, double(~Low32(d)));
    }
    Deferred errors;
    const char* stringFailure = "DoNot :: Execution Engine - Cannot operate on string type";
    uint8_t* out = sp;
    switch (vm::WordType1(word)) {
        case kD: VM_Store<double>(sp, NotOfDouble(VM_Load<double>(sp))); break;
        case kF: VM_Store<float>(sp, float(~TruncateToInt32(VM_Load<float>(sp)))); break;
        case kI: VM_Store<int32_t>(sp, ~VM_Load<int32_t>(sp)); break;
        case kL: VM_Store<int64_t>(sp, ~VM_Load<int64_t>(sp)); break;
        // A typed boolean gets the logical opposite, not inverted bits, so the slot goes on
        // holding 0 or 1.
        case kB: VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0); break;
        case kS: {
            RefString* s = VM_Load<RefString*>(sp);
            double d;
            ParseForUnary(s && s->m_pText ? s->m_pText : "", &d, errors, stringFailure);
            if (s) RefString_Release(s);
            // When the parse failed d is 0, so -1.0 is stored and the two recorded errors are
            // raised afterwards.
            out = StoreNumberValue(sp + 8 - 16, NotOfDouble(d));
            break;
        }
        case kV: {
            RValue v = VM_LoadValue(sp);
            switch (v.kind & kKindMask) {
                case VALUE_REAL:
                case VALUE_BOOL: v.val = NotOfDouble(v.val); break;
                case VALUE_INT32: v.v32 = ~v.v32; break;
                case VALUE_INT64: v.v64 = ~v.v64; break;
                case VALUE_STRING: {
                    double d;
                    ParseForUnary(v.pRefString && v.pRefString->m_pText ? v.pRefString->m_pText : "", &d, errors,
                                  stringFailure);
                    RValue_Free(&v);
                    v.val = NotOfDouble(d);
                    v.flags = 0;
                    v.kind = VALUE_REAL;
                    break;
                }
                case VALUE_ARRAY: errors.Fatal("DoNot :: illegal array use"); break;
                default: errors.Fatal("DoNot :: Malformed variable"); break;
            }
            VM_StoreValue(sp, v);
            break;
        }
        default: errors.Fatal("DoNot :: Execution Error"); break;
    }
    errors.Raise(context);
    return out;
}

// ---- conv ----

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, vm::StackSlotSize(vm::WordType1(word))))
        return VM_StackUnderflow(context, sp);
    uint32_t selector = Selector(word);
    // Only the two low selector bits count. Bit 0 asks for a boolean and wins over bit 1, which
    // asks for a number. A selector of 4 or 8 has neither bit and takes the typed conversion.
    if (selector & 3) {
        ValueOne v(word, sp);
        if (selector & 1) {
            uint8_t* out = sp + v.size - 4;
            VM_Store<int32_t>(out, 0);
            if (IsUnset(v.value)) return JS_ThrowReferenceError("could not find lhs variable on conv"), out;
            VM_Store<int32_t>(out, JS_ToBoolean(&v.value) ? 1 : 0);
            return out;
        }
        uint8_t* out = sp + v.size - 16;
        VM_StoreUndefined(out);
        if (IsUnset(v.value)) return JS_ThrowReferenceError("could not find lhs variable on conv"), out;
        double d;
        if (!NumberOrThrow(&v.value, &d, "DoConv - could not convert expr to a number")) return out;
        return StoreNumberValue(out, Canonical(d));
    }

    uint32_t source = vm::WordType1(word);
    // In conv the second type field names the target type and not a second operand, so only the
    // source slot is read.
    uint32_t destination = vm::WordType2(word);
    // A value stays a value: the reduction below would lose structs and refuse arrays.
    if (source == kV && destination == kV) return sp;

    Deferred errors;
    Operand in;
    in.type = source;
    uint32_t inSize = vm::StackSlotSize(source);
    switch (source) {
        case kD: in.d = VM_Load<double>(sp); break;
        case kF: in.d = VM_Load<float>(sp); break;
        case kI:
        case kB: in.i = VM_Load<int32_t>(sp); break;
        case kL: in.l = VM_Load<int64_t>(sp); break;
        case kS: in.s = VM_Load<RefString*>(sp); break;
        case kV: {
            in.variable = true;
            in.value = VM_LoadValue(sp);
            switch (in.value.kind & kKindMask) {
                case VALUE_REAL:
                case VALUE_BOOL: in.type = kD, in.d = in.value.val; break;
                case VALUE_STRING: in.type = kS, in.s = in.value.pRefString; break;
                case VALUE_INT32: in.type = kI, in.i = in.value.v32; break;
                case VALUE_INT64: in.type = kL, in.l = in.value.v64; break;
                case VALUE_OBJECT: in.type = kL, in.l = int64_t(reinterpret_cast<intptr_t>(in.value.pObj)); break;
                case VALUE_UNDEFINED:
                case VALUE_NULL:
                    // Undefined and null convert to a boolean, as false, and to nothing else. For
                    // any other target the error is recorded and the slot is cleared further down.
                    if (destination == kB) in.type = kB, in.i = 0;
                    else errors.Fatal("DoConv :1: illegal undefined/null use");
                    break;
                case VALUE_PTR: errors.Fatal("DoConv :1: illegal pointer use"); break;
                case VALUE_ARRAY: errors.Fatal("DoConv :1: illegal array use"); break;
                case VALUE_UNSET:
                    // Nothing is converted: the slot stays as it is.
                    VMFatalError(context, "DoConv :1: Could not find variable");
                    return sp;
                default: errors.Fatal("DoConv :1: Malformed variable"); break;
            }
            break;
        }
        default: break;
    }

    Result r;
    bool handled = true;
    if (errors.fatal) {
        handled = false;
    } else if (in.type == kS && destination != kS && destination != kV) {
        const char* text = in.Text();
        switch (destination) {
            case kD:
            case kF: {
                double d = 0;
                // A failed parse gives 0 with a parse report but doesn't count as unhandled, so
                // the converted slot is written normally before the report is raised.
                if (!StringToRealChecked(text, &d)) errors.Parse(kFloatParse, text), d = 0;
                r.Double(d);
                break;
            }
            case kI:
            case kL: {
                int64_t v = 0;
                if (!StringToInt64Checked(text, &v)) errors.Parse(kInt64Parse, text), v = 0;
                // The text is read as an int64 and cut to its low 32 bits, so "4294967297" becomes
                // 1.
                if (destination == kI) r.Int32(int32_t(v));
                else r.Int64(v);
                break;
            }
            case kB: {
                bool failed = false;
                bool v = false;
                if (!StringToBoolStrict(text, &v)) failed = true;
                if (failed) errors.Parse("unable to convert string \"%s\" to bool", text), v = false;
                r.Bool(v);
                break;
            }
            default: handled = false; break;
        }
    } else {
        switch (destination) {
            case kD:
                switch (in.type) {
                    case kD: r.Double(in.d); break;
                    case kF: r.Double(source == kF ? double(TruncateToInt32(in.d)) : in.d); break;
                    case kI: r.Double(in.i); break;
                    case kL: r.Double(double(in.l)); break;
                    case kB: r.Double(in.i ? 1.0 : 0.0); break;
                    default: handled = false; break;
                }
                break;
            case kF:
                switch (in.type) {
                    case kD:
                    case kF: r.Double(in.d); break;
                    // Rounds to float here, so 16777217 becomes 16777216, the nearest value a
                    // float can hold. Result has no float payload, so the number travels in d and
                    // is stored as 4 bytes at the end.
                    case kI: r.Double(float(in.i)); break;
                    case kL: r.Double(float(in.l)); break;
                    case kB: r.Double(in.i ? 1.0 : 0.0); break;
                    default: handled = false; break;
                }
                r.type = kF;
                break;
            case kI:
                switch (in.type) {
                    case kD:
                    case kF: r.Int32(TruncateToInt32(in.d)); break;
                    case kI: r.Int32(in.i); break;
                    case kL: r.Int32(int32_t(in.l)); break;
                    case kB: r.Int32(in.i ? 1 : 0); break;
                    default: handled = false; break;
                }
                break;
            case kL:
                switch (in.type) {
                    case kD:
                    case kF: r.Int64(TruncateToInt64(in.d)); break;
                    case kI: r.Int64(in.i); break;
                    case kL: r.Int64(in.l); break;
                    case kB: r.Int64(in.i ? 1 : 0); break;
                    default: handled = false; break;
                }
                break;
            case kB:
                switch (in.type) {
                    case kD:
                    // The limits differ by type: a double must exceed 0.5 and an integer must
                    // exceed 0, so 0.5 and -1 both give false. A typed boolean is true for any
                    // nonzero content.
                    case kF: r.Bool(in.d > 0.5); break;
                    case kI: r.Bool(in.i > 0); break;
                    case kL: r.Bool(in.l > 0); break;
                    case kB: r.Bool(in.i != 0); break;
                    default: handled = false; break;
                }
                break;
            case kS: {
                char buffer[64];
                switch (in.type) {
                    case kD:
                    // %g keeps six significant digits, so 0.1234567 becomes "0.123457" and
                    // 1000000.0 becomes "1e+06". The longest output of the four formats is an
                    // int64 with sign and 19 digits, well within the buffer.
                    case kF: std::snprintf(buffer, sizeof buffer, "%g", in.d); break;
                    case kI: std::snprintf(buffer, sizeof buffer, "%d", in.i); break;
                    case kL: std::snprintf(buffer, sizeof buffer, "%" PRId64, in.l); break;
                    case kB: std::snprintf(buffer, sizeof buffer, "%s", in.i ? "true" : "false"); break;
                    case kS:
                        // The reference moves over unchanged.
                        if (!in.variable) return sp;
                        r.type = kS, r.s = in.s;
                        // The release step below frees the variable and with it one reference, so
                        // the result needs one of its own.
                        RefString_AddRef(in.s);
                        buffer[0] = 0;
                        break;
                    default: handled = false; break;
                }
                if (handled && in.type != kS) r.type = kS, r.s = RefString_Create(buffer);
                break;
            }
            case kV:
                switch (in.type) {
                    case kD:
                    case kF:
                    // An int32 becomes a real value, since AsDouble represents each of them
                    // exactly. An int64 keeps its own kind, as a double could lose its low digits.
                    case kI: r.Double(AsDouble(in)); break;
                    case kL: r.Int64(in.l); break;
                    case kB: r.Bool(in.i != 0); break;
                    case kS: r.type = kS, r.s = in.s, in.s = nullptr; break;  // the reference moves in
                    default: handled = false; break;
                }
                break;
            default: handled = false; break;
        }
    }
    // Fatal keeps the first text, so this general message shows only when no more exact one was
    // recorded for the source.
    if (!handled) errors.Fatal("DoConv :: Execution Error");

    // Release the source (a typed string whose reference moved into a value is not released).
    if (in.variable) RValue_Free(&in.value);
    else if (in.type == kS && in.s) RefString_Release(in.s);

    uint32_t outSize = destination == kV ? 16 : vm::StackSlotSize(destination);
    // The result ends where the source slot ended: a double turned into an int32 lands at sp + 4,
    // and an int32 turned into a value at sp - 12.
    uint8_t* out = sp + inSize - outSize;
    if (!handled) {
        if (r.s) RefString_Release(r.s);
        // A conversion that failed still leaves a slot of the target's size, zeroed, or undefined
        // when the target is a value. The following instructions therefore find the width their
        // types expect.
        std::memset(out, 0, outSize);
        if (destination == kV) VM_StoreUndefined(out);
    } else if (destination == kV) {
        WriteResult(sp, inSize, r, true);
    } else if (destination == kF) {
        // WriteResult would store 8 bytes for this type, so the 4-byte float is written directly.
        VM_Store<float>(out, float(r.d));
    } else {
        WriteResult(sp, inSize, r, false);
    }
    errors.Raise(context);
    return out;
}
