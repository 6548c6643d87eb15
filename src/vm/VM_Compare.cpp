// The control instructions: set (typed comparisons with the math epsilon, and the script-value
// comparisons through the equality rules), the branches b, bt and bf, and the with-block pair
// pushenv / popenv that runs a block once per instance or struct of a target while swapping self
// and other. With frame on the value stack, in 8-byte words from the bottom: saved self, saved
// other, then a 0 marker (optionally one instance entry above it) or a list frame {array base,
// cursor, -1 on top} whose array holds 0, i1 .. i(n-1). Invariants: typed comparisons and the
// branches allocate nothing; only a with-block over three or more instances allocates, and
// popenv (normal end or the break form) frees it.
#include "vm/VM_Compare.h"

#include <cmath>
#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Equality.h"
#include "vm/VM_Errors.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_WithFrames.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "vm/VM_ValueForms.h"
#include "vm/VM_Variables.h"

// Tolerance for numeric pairs in CompareNumeric; string pairs and undefined pairs are compared
// with tolerance 0 instead.
double g_MathEpsilon = kDefaultMathEpsilon;
// Unsigned, so running past the top simply wraps to 0 and the masked test in CountBranch keeps
// working.
uint32_t g_BranchCounter = 0;
// Host hooks that may be null: without activeInstances the list for target -3 stays empty, and
// without findById no id is found; the block is skipped in both cases.
VMWithHost g_WithHost{};

double Math_GetEpsilon() { return g_MathEpsilon; }

void Math_SetEpsilon(double value) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected along
    // with negatives and values from 1 up. The old epsilon then stays in force.
    if (!(value >= 0 && value < 1)) return;
    // Zero is accepted but stored as 1e-11, so the tolerance set here is always above zero.
    g_MathEpsilon = value == 0 ? 1e-11 : value;
}

// ---- with-iteration list: a growable array reused across blocks ----

namespace {
// Entries 0 to s_withCount - 1 are valid. The block is kept between with-blocks and may move when
// it grows, so a pointer into it must not be held across a push.
CInstance** s_withList = nullptr;
int32_t s_withCount = 0;
int32_t s_withCapacity = 0;

// Room for at least `needed` entries, doubling.
void WithList_Grow(int32_t needed) {
    // Doubles from the present capacity, or from 32 the first time: a need of 33 gives 64, a need
    // of 100 gives 128.
    int32_t capacity = s_withCapacity ? s_withCapacity : 32;
    while (capacity < needed) capacity *= 2;
    s_withList =
        static_cast<CInstance**>(MemRealloc(s_withList, size_t(capacity) * sizeof(CInstance*), MEM_SITE));
    s_withCapacity = capacity;
}
// The least free room an object's collection asks the iteration to fill at once.
constexpr int32_t kWithTakeRoom = 32;

void WithList_Push(CInstance* instance) {
    if (s_withCount == s_withCapacity) WithList_Grow(s_withCount + 1);
    s_withList[s_withCount++] = instance;
}

// Linear search that closes the gap and keeps the order of the rest. Removing B from A, B, C moves
// one entry; removing the last one moves none.
bool WithList_Unlink(CInstance* instance) {
    for (int32_t i = 0; i < s_withCount; ++i) {
        if (s_withList[i] == instance) {
            std::memmove(&s_withList[i], &s_withList[i + 1], size_t(s_withCount - i - 1) * sizeof(CInstance*));
            --s_withCount;
            return true;
        }
    }
    return false;
}
}  // namespace

// Unlinking before pushing keeps the instance from appearing twice: appending A to A, B, C gives
// B, C, A and returns true, because A was already listed.
bool WithList_AppendInstance(CInstance* instance) {
    bool was = WithList_Unlink(instance);
    WithList_Push(instance);
    return was;
}
bool WithList_MoveToEnd(CInstance* instance) { return WithList_AppendInstance(instance); }
// Drops the entries but keeps the block, so the next with-block need not allocate it again.
void WithList_Clear() { s_withCount = 0; }
int32_t WithList_Count() { return s_withCount; }
CInstance* WithList_At(int32_t index) { return index >= 0 && index < s_withCount ? s_withList[index] : nullptr; }

namespace {

enum : uint32_t { kD = 0, kF = 1, kI = 2, kL = 3, kB = 4, kV = 5, kS = 6, kU = 9 };

// ---- typed comparison ----

struct CmpOperand {
    // After ReadCmp this is the type to compare as, not the one encoded: a script value holding a
    // real becomes kD, one holding a string becomes kS. `variable` remembers where it came from.
    uint32_t type = kD;
    double d = 0;
    int64_t l = 0;  // int32, int64, bool and the undefined payload
    RefString* s = nullptr;
    bool array = false;
    bool variable = false;
    bool malformed = false;
    RValue value{};

    const char* Text() const { return s && s->m_pText ? s->m_pText : ""; }
};

// Reads one operand and returns the bytes it takes on the stack, which is how DoSet finds the left
// operand beneath the right one. The reference held by a string or script value now belongs to the
// operand, and ReleaseCmp must drop it.
uint32_t ReadCmp(CmpOperand& op, uint32_t type, const uint8_t* p) {
    op.type = type;
    switch (type) {
        case kD: op.d = VM_Load<double>(p); return 8;
        case kF: op.d = VM_Load<float>(p); return 4;
        case kI:
        case kB: op.l = VM_Load<int32_t>(p); return 4;
        case kL: op.l = VM_Load<int64_t>(p); return 8;
        case kS: op.s = VM_Load<RefString*>(p); return 8;
        case kV:
            op.variable = true;
            op.value = VM_LoadValue(p);
            switch (op.value.kind & kKindMask) {
                case VALUE_REAL:
                case VALUE_BOOL: op.type = kD, op.d = op.value.val; break;
                case VALUE_STRING: op.type = kS, op.s = op.value.pRefString; break;
                case VALUE_INT32:
                case VALUE_PTR:
                // Only the low 32 bits count, read as signed: a payload of 0xFFFFFFFF compares as
                // -1.
                case VALUE_OBJECT: op.type = kI, op.l = int32_t(uint32_t(op.value.v64)); break;
                case VALUE_INT64: op.type = kL, op.l = op.value.v64; break;
                // Flagged as well as converted, because CompareTyped lets arrays through for kinds
                // 3 and 4 only.
                case VALUE_ARRAY: op.type = kI, op.l = int32_t(uint32_t(op.value.v64)), op.array = true; break;
                case VALUE_UNDEFINED: op.type = kU, op.l = op.value.v64; break;
                // Only marked here, with the full 16 bytes still reported, so both operands can be
                // read and released before DoSet raises the fatal error.
                default: op.type = kV, op.malformed = true; break;
            }
            return 16;
        default: return vm::StackSlotSize(type);
    }
}

void ReleaseCmp(CmpOperand& op) {
    // The variable case must be tested first: a script value holding a string also has type kS,
    // and `s` is the same pointer as the one in `value`, so releasing both would drop one
    // reference twice.
    if (op.variable) RValue_Free(&op.value);
    else if (op.type == kS && op.s) RefString_Release(op.s);
}

// The kind applied to a difference, with tolerance e.
inline bool ApplyKind(uint32_t kind, double d, double e) { return vmfast::ApplyCompareKind(kind, d, e); }

// Every pair outside the rules: only "not equal" holds.
inline bool DefaultRule(uint32_t kind) { return kind == 4; }

// kF is left out: a raw float operand is compared only against a string, and its other pairings
// end in DefaultRule.
inline bool IsNumeric(uint32_t t) { return t == kD || t == kI || t == kL || t == kB; }

inline double AsDouble(const CmpOperand& o) { return o.type == kD ? o.d : double(o.l); }

bool CompareNumeric(uint32_t kind, const CmpOperand& L, const CmpOperand& R) {
    const double e = g_MathEpsilon;
    double d;
    if (L.type == kD || R.type == kD) {
        if (L.type == kD && R.type == kD) {
            d = L.d - R.d;
            if (std::isnan(d)) {
                // A NaN difference has three causes. Two NaNs get a difference of twice the
                // tolerance, so they do not count as equal; a single NaN makes every kind false,
                // "not equal" included; two infinities of the same sign count as equal.
                bool ln = std::isnan(L.d), rn = std::isnan(R.d);
                if (ln && rn) d = 2 * e;
                else if (ln || rn) return false;
                else d = 0;  // infinities of the same sign
            }
        } else {
            d = AsDouble(L) - AsDouble(R);
            // Against a raw bool the difference loses its fraction: 1.5 against true gives 0.5,
            // which truncates to 0 and compares as equal.
            if (L.type == kB || R.type == kB) d = TruncateToInt32(d);
        }
    } else {
        // Subtracted as unsigned because signed overflow is undefined in C++; the result wraps and
        // is then read as signed.
        d = double(int64_t(uint64_t(L.l) - uint64_t(R.l)));
    }
    return ApplyKind(kind, d, e);
}

// Whether a numeric pair is one the rules compare (bool never against int64).
inline bool NumericPairAllowed(uint32_t a, uint32_t b) {
    // A refused pair falls through to DefaultRule in CompareTyped. CompareWithString calls
    // CompareNumeric directly and does not pass through this check.
    if (!IsNumeric(a) || !IsNumeric(b)) return false;
    return !((a == kB && b == kL) || (a == kL && b == kB));
}

// Errors are collected during the comparison and raised by DoSet at the end, once the operands are
// released and the result is stored. The text is copied, cut to 999 characters, since the string
// itself may be gone by then.
struct Reports {
    const char* fatal = nullptr;
    const char* parseFormat = nullptr;
    char parseText[1000];
};

// A number (or float) against a string: the string read for the number's type.
bool CompareWithString(uint32_t kind, CmpOperand L, CmpOperand R, Reports& reports) {
    // L and R are copies on purpose: the conversions below overwrite the string's type, while the
    // caller's operand has to stay kS for ReleaseCmp to release it.
    bool stringOnLeft = L.type == kS;
    CmpOperand& str = stringOnLeft ? L : R;
    CmpOperand& num = stringOnLeft ? R : L;
    const char* text = str.Text();
    bool parsed;
    const char* format;
    if (num.type == kD || num.type == kF) {
        parsed = StringToRealChecked(text, &str.d);
        str.type = kD;
        num.type = kD;  // a float widens to double
        format = "unable to convert string \"%s\" to float";
    } else if (num.type == kI || num.type == kL) {
        // An int32 also has its string read as int64, so a large number in the text is not cut to
        // 32 bits before the comparison.
        parsed = StringToInt64Checked(text, &str.l);
        str.type = kL;
        format = "unable to convert string \"%s\" to int64";
    } else {
        bool b = false;
        parsed = StringToBoolStrict(text, &b);
        str.l = b ? 1 : 0;
        str.type = kB;
        format = "unable to convert string \"%s\" to bool";
    }
    if (!parsed) {
        // Kinds 3 and 4 have an answer without a number, so they report nothing: "abc" against 5
        // gives false for kind 3 and true for kind 4. The other kinds give false and leave an
        // error for DoSet to raise.
        if (kind != 3 && kind != 4 && !reports.parseFormat) {
            reports.parseFormat = format;
            std::snprintf(reports.parseText, sizeof reports.parseText, "%s", text);
        }
        return DefaultRule(kind);
    }
    return CompareNumeric(kind, L, R);
}

bool CompareTyped(uint32_t kind, const CmpOperand& L, const CmpOperand& R, Reports& reports) {
    if (R.malformed) reports.fatal = "DoSet :1: Malformed variable";
    else if (L.malformed) reports.fatal = "DoSet :2: Malformed variable";
    else if ((L.array || R.array) && kind != 3 && kind != 4) reports.fatal = "illegal array use";
    // A fatal report ends the comparison here, so a parse error is never recorded beside it.
    if (reports.fatal) return DefaultRule(kind);

    if (NumericPairAllowed(L.type, R.type)) return CompareNumeric(kind, L, R);
    if (L.type == kS && R.type == kS) {
        // strcmp promises only a sign, so the result is brought to -1, 0 or 1 before being treated
        // as a difference. A null string reads as "" and equals an empty one.
        int c = std::strcmp(L.Text(), R.Text());
        return ApplyKind(kind, c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0, 0);
    }
    bool numberL = IsNumeric(L.type) || L.type == kF;
    bool numberR = IsNumeric(R.type) || R.type == kF;
    if ((L.type == kS && numberR) || (R.type == kS && numberL)) return CompareWithString(kind, L, R, reports);
    // Two undefined values are compared by payload, so they are equal only when their payloads
    // match.
    if (L.type == kU && R.type == kU) return ApplyKind(kind, double(int64_t(uint64_t(L.l) - uint64_t(R.l))), 0);
    return DefaultRule(kind);
}

// ---- script-value comparisons ----

struct ValuePair {
    RValue left, right;
    uint32_t consumed;
    // The right operand lies on top and is converted first; the left one starts where it ended.
    // `consumed` covers both, and the destructor releases both values on every way out of the
    // scope.
    ValuePair(uint32_t word, uint8_t* sp) {
        uint8_t* after = StackItemToValue(&right, vm::WordType1(word), sp);
        after = StackItemToValue(&left, vm::WordType2(word), after);
        consumed = uint32_t(after - sp);
    }
    ~ValuePair() {
        RValue_Free(&left);
        RValue_Free(&right);
    }
    // A copy would hold the same references and release them a second time.
    ValuePair(const ValuePair&) = delete;
    ValuePair& operator=(const ValuePair&) = delete;
};

inline bool IsUnset(const RValue& v) { return (v.kind & kKindMask) == VALUE_UNSET; }
inline uint32_t Kind(const RValue& v) { return v.kind & kKindMask; }

// Runs one comparison of kinds 7 to 15; false when it ended without a result (an error thrown).
bool CompareValues(uint32_t kind, const RValue& L, const RValue& R, bool* result) {
    const char* before;
    const char* after;
    switch (kind) {
        case 11: before = "could not find variable before 'in'", after = "could not find variable after 'in'"; break;
        case 12:
        case 13:
            before = "could not find variable before comparison", after = "could not find variable after comparison";
            break;
        case 14: before = "could not find variable before '==='", after = "could not find variable after '==='"; break;
        case 15: before = "could not find variable before '!=='", after = "could not find variable after '!=='"; break;
        default: before = after = "could not find lhs variable on assignment"; break;
    }
    // The left side is checked first, so when both are unset the error names the left one. False
    // tells DoSet that an error was thrown and `result` was not set.
    if (IsUnset(L)) return JS_ThrowReferenceError(before), false;
    if (IsUnset(R)) return JS_ThrowReferenceError(after), false;

    switch (kind) {
        case 7:
        case 8:
        case 9:
        case 10: {
            RValue out = VM_UnsetValue();
            int status;
            // All four kinds rest on one "less than" test. Kinds 7 and 10 ask L < R, kinds 8 and 9
            // ask R < L; 7 and 8 hold when the answer is 1, 9 and 10 when it is 0. For 2 against 2
            // the answer is 0, so 9 and 10 hold. The last argument is false for the swapped pair,
            // so that L is still converted first.
            if (kind == 7) status = JS_AbstractRelational(&out, &L, &R, true);
            else if (kind == 10) status = JS_AbstractRelational(&out, &L, &R, true);
            else status = JS_AbstractRelational(&out, &R, &L, false);
            bool ok = status == 0;
            if (ok) {
                // The answer is not a number when the operands have no order, as with NaN. Testing
                // for this keeps kinds 9 and 10 from holding merely because "less than" failed.
                bool isNumber = Kind(out) == VALUE_REAL;
                *result = (kind == 7 || kind == 8) ? (isNumber && out.val == 1.0) : (isNumber && out.val == 0.0);
            }
            RValue_Free(&out);
            return ok;
        }
        case 11: {
            if (Kind(R) != VALUE_OBJECT || !R.pObj) {
                JS_ThrowTypeError("right-hand side of in operator must be an object");
                return false;
            }
            RValue name = VM_UnsetValue();
            const int status = JS_ToString(&name, &L);
            if (status != 0 || Kind(name) != VALUE_STRING) {
                RValue_Free(&name);
                // A left side whose own toString threw passes that exception on.
                if (status != 2) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
                return false;
            }
            RValue found = VM_UnsetValue();
            // Presence is judged by whether the lookup leaves `found` unset, so a property that
            // exists with the value undefined still counts as being in the object.
            JS_GetProperty(R.pObj, &found, name.pRefString && name.pRefString->m_pText ? name.pRefString->m_pText : "");
            *result = !IsUnset(found);
            RValue_Free(&found);
            RValue_Free(&name);
            return true;
        }
        case 12:
        case 13: {
            double eq = 0;
            // A nonzero status means the comparison failed with an error, and `eq` is then not
            // used.
            if (JS_AbstractEquals(&eq, &L, &R) != 0) return false;
            *result = kind == 12 ? eq == 1.0 : eq == 0.0;
            return true;
        }
        case 14: *result = JS_StrictEquals(&L, &R); return true;
        default: *result = !JS_StrictEquals(&L, &R); return true;
    }
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    // Kinds below 7 are typed comparisons on CmpOperand; from 7 up they are script-value
    // comparisons through CompareValues.
    uint32_t kind = (word >> 8) & 0xF;
    // The common case first: a real (or bool) value against an int32 or another such value.
    // No NaN: those take the general path with its rules.
    if (vmfast::CompareReals(context, word, sp)) return sp;
    if (!VM_StackHolds(context, sp, VM_OperandBytes(word))) return VM_StackUnderflow(context, sp);
    if (kind >= 7) {
        bool result = false;
        uint8_t* out;
        {
            ValuePair v(word, sp);
            // The int32 result takes the last 4 bytes of the space both operands occupied: two
            // 16-byte values consume 32 bytes and the result lies at sp + 28. Both operands have
            // been read by now, so overwriting them is harmless.
            out = sp + v.consumed - 4;
            VM_Store<int32_t>(out, 0);  // what an interrupted comparison leaves
            if (!CompareValues(kind, v.left, v.right, &result)) return out;
        }
        VM_Store<int32_t>(out, result ? 1 : 0);
        return out;
    }
    CmpOperand right, left;
    uint32_t consumed = ReadCmp(right, vm::WordType1(word), sp);
    consumed += ReadCmp(left, vm::WordType2(word), sp + consumed);
    Reports reports;
    bool result = CompareTyped(kind, left, right, reports);
    // Both operands are released before anything is raised below, since an error that leaves this
    // function would otherwise strand their references.
    ReleaseCmp(right);
    ReleaseCmp(left);
    uint8_t* out = sp + consumed - 4;
    VM_Store<int32_t>(out, result ? 1 : 0);
    if (reports.parseFormat) RaiseRuntimeError(reports.parseFormat, reports.parseText);
    if (reports.fatal) VMFatalError(context, "%s", reports.fatal);
    return out;
}

// ---- branches ----

namespace {
inline void CountBranch() {
    // The mask works as a modulus only while kVMBranchPumpInterval is a power of two. Conditional
    // branches are counted whether taken or not, so a long loop regularly lets messages through.
    if ((++g_BranchCounter & (kVMBranchPumpInterval - 1)) == 0) Timing_PumpMessages();
}
inline void Branch(uint32_t word, VMContext* context) {
    // The offset counts 4-byte words relative to currentPosition: an offset of -3 goes 12 bytes
    // back.
    VM_BranchTo(context, context->currentPosition + 4 * vm::WordBranchOffset(word));
}
}  // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    CountBranch();
    Branch(word, context);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, 4)) return VM_StackUnderflow(context, sp);
    CountBranch();
    // The 4-byte condition is popped on both paths; only the position depends on it.
    if (VM_Load<int32_t>(sp) != 0) Branch(word, context);
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    if (!VM_StackHolds(context, sp, 4)) return VM_StackUnderflow(context, sp);
    CountBranch();
    if (VM_Load<int32_t>(sp) == 0) Branch(word, context);
    return sp + 4;
}

// ---- with-blocks ----

namespace {

inline uint8_t* PushPointer(uint8_t* sp, const void* p) { return PushWithWord(sp, int64_t(reinterpret_cast<intptr_t>(p))); }

uint8_t* SkipBlock(uint32_t word, uint8_t* sp, VMContext* context) {
    // A frame is pushed although the body does not run, because popenv expects one to take off.
    // Self and other stay as they are.
    sp = PushWithSimpleFrame(sp, context);
    VM_BranchTo(context, context->currentPosition + 4 * vm::WordBranchOffset(word));
    return sp;
}

void CollectLive(CInstance* instance, void*) {
    if (instance && instance->IsLive()) WithList_Push(instance);
}

// The live instances an object target names, in the iteration's order: the object's list with
// its descendants' instances, then those waiting on the step's pending lists, which move to the end
// (an instance met twice is visited once, last).
void CollectObject(int32_t objectIndex) {
    InstanceIterator it;
    InstanceIter_Begin(&it, objectIndex, nullptr, nullptr, false);
    it.skipFlags |= kIterSkipNotLive;
    // The object's own list a stretch at a time, straight into the list's free room (the walk
    // skips the instances that are not live).
    for (;;) {
        // Guarantees at least 32 free entries before each take, so a return of 0 can only mean the
        // end of the list and not a lack of room. With 40 entries in a capacity of 64 only 24 are
        // free, and the list grows to 128.
        if (s_withCapacity - s_withCount < kWithTakeRoom) WithList_Grow(s_withCount + kWithTakeRoom);
        const int32_t n = InstanceIter_Take(&it, s_withList + s_withCount, s_withCapacity - s_withCount);
        if (n == 0) break;
        s_withCount += n;
    }
    // Each call hands out the next instance, so the same call both starts and steps the loop. It
    // carries on from where the takes above stopped.
    for (CInstance* instance = InstanceIter_Current(&it); instance; instance = InstanceIter_Current(&it)) {
        if (!instance->IsLive()) continue;
        // Descendants' instances are appended without a search; only the later modes pay for the
        // linear scan that removes an earlier entry.
        if (it.mode == kIterModeDescendants) WithList_Push(instance);
        else WithList_MoveToEnd(instance);
    }
}

// Turns the collected list into the with frame (the list is emptied afterwards).
uint8_t* EnterInstances(uint32_t word, uint8_t* sp, VMContext* context) {
    int32_t n = s_withCount;
    if (n == 0) return SkipBlock(word, sp, context);
    // Kept because self is replaced below, while the block's `other` must be the self from before
    // it.
    KQObjectBase* oldSelf = context->self;
    uint8_t* out;
    KQObjectBase* first;
    if (n <= 2) {
        out = PushWithSimpleFrame(sp, context);
        if (n == 2) out = PushPointer(out, s_withList[1]);
        first = s_withList[0];
    } else {
        // The frame owns this array until popenv frees it. For A, B, C it holds 0, A, B and C
        // becomes the first self; the cursor starts just past B, with the 0 at the far end as the
        // stop.
        auto* array = static_cast<int64_t*>(MemAlloc(size_t(n) * 8, MEM_SITE, false));
        array[0] = 0;
        for (int32_t i = 1; i < n; ++i) array[i] = int64_t(reinterpret_cast<intptr_t>(s_withList[i - 1]));
        out = PushPointer(sp, context->self);
        out = PushPointer(out, context->other);
        out = PushPointer(out, array);
        out = PushPointer(out, array + n);  // the cursor: one past the last entry
        out = PushWithWord(out, kWithListFrameMark);
        first = s_withList[n - 1];
    }
    // The frame now holds all it needs, so a with-block nested in the body can reuse the shared
    // list.
    WithList_Clear();
    context->other = oldSelf;
    context->self = first;
    return out;
}

}  // namespace

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    context->withState = 1;  // a return from this level looks for the block's frame
    if (!VM_StackHolds(context, sp, (word & 0x800000) ? 16 : 4)) return VM_StackUnderflow(context, sp);
    // This bit selects the form: set, a 16-byte script value that must be a struct is on top;
    // clear, an int32 target.
    if (word & 0x800000) {
        RValue v = VM_LoadValue(sp);
        // The value is not freed on this path, unlike the failing one below: its reference goes
        // along with the struct into the frame.
        if ((v.kind & kKindMask) == VALUE_OBJECT && v.pObj) return EnterWithStruct(sp + 16, v.pObj, context);
        RValue_Free(&v);
        VMFatalError(context, "FOo");
        return sp + 16;
    }
    int32_t target = VM_Load<int32_t>(sp);
    // Target -9 says the real target is a script value beneath the int32, so 4 + 16 = 20 bytes
    // must be there. This is checked before sp moves.
    if (target == -9 && !VM_StackHolds(context, sp, 20)) return VM_StackUnderflow(context, sp);
    sp += 4;
    if (target == -9) {
        RValue v = VM_LoadValue(sp);
        sp += 16;
        switch (v.kind & kKindMask) {
            case VALUE_REAL:
            case VALUE_STRING:
            case VALUE_INT32:
            case VALUE_INT64:
            case VALUE_BOOL:
                // Converted before the release, as a string's text is needed for it. The number
                // then goes through the switch below like a direct target; another -9 is not
                // unpacked again and ends in the final SkipBlock.
                target = RValueToInt32(&v);
                RValue_Free(&v);
                break;
            case VALUE_OBJECT:
                if (v.pObj) return EnterWithStruct(sp, v.pObj, context);
                [[fallthrough]];
            default:
                RValue_Free(&v);
                RaiseRuntimeError("invalid with reference");
                return sp;
        }
    }
    switch (target) {
        case -1:
        case -6: {
            // The frame is pushed before self and other change, because it has to save the outer
            // pair. Here self stays and only `other` is replaced.
            uint8_t* out = PushWithSimpleFrame(sp, context);
            context->other = context->self;
            return out;
        }
        case -2: {
            uint8_t* out = PushWithSimpleFrame(sp, context);
            KQObjectBase* self = context->self;
            context->self = context->other;
            context->other = self;
            return out;
        }
        case -3:
            WithList_Clear();
            if (g_WithHost.activeInstances)
                for (CInstance* i = g_WithHost.activeInstances(); i; i = i->m_pNextActive) CollectLive(i, nullptr);
            return EnterInstances(word, sp, context);
        case -5: VMFatalError(context, "Cannot use global in with statement"); return sp;
        case -7: VMFatalError(context, "Cannot use local in with statement"); return sp;
        default: break;
    }
    // Targets 0 to 99999 are object indexes and may name many instances; from 100000 up they are
    // ids of a single instance.
    if (target >= 0 && target < 100000) {
        WithList_Clear();
        CollectObject(target);
        return EnterInstances(word, sp, context);
    }
    if (target >= 100000) {
        CInstance* instance = g_WithHost.findById ? g_WithHost.findById(target) : nullptr;
        if (!instance || !instance->IsLive()) return SkipBlock(word, sp, context);
        uint8_t* out = PushWithSimpleFrame(sp, context);
        context->other = context->self;
        context->self = instance;
        return out;
    }
    return SkipBlock(word, sp, context);  // noone and every other negative target
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    bool breakForm = ((word >> 16) & 0xFF) == 0xF0;
    // Three 8-byte words, saved self, saved other and a marker, are the least a with frame can
    // hold.
    if (!VM_StackHolds(context, sp, 24)) return VM_StackUnderflow(context, sp);
    // Every outcome of this switch returns, so the code after it serves the break form alone. Next
    // goes back to the body with the frame still in place.
    if (!breakForm) {
        switch (StepWithFrame(context, sp)) {
            case WithStep::Short: return VM_StackUnderflow(context, sp);
            case WithStep::Next:
                VM_BranchTo(context, context->currentPosition + 4 * vm::WordBranchOffset(word));
                return sp;
            case WithStep::Left: return sp;
        }
    }
    if (VM_Load<int64_t>(sp) == kWithListFrameMark) {
        // A list frame is five words. From the top: the mark at 0, the cursor at 8, the array base
        // at 16, then saved other and saved self.
        if (!VM_StackHolds(context, sp, 40)) return VM_StackUnderflow(context, sp);
        MemFree(reinterpret_cast<void*>(intptr_t(VM_Load<int64_t>(sp + 16))));
        sp += 24;
    } else {
        // Passes over an instance still waiting above the marker. With one such entry sp moves 8
        // bytes to reach the 0 and 8 more to drop it; each step checks again that marker, other
        // and self are there.
        while (VM_Load<int64_t>(sp) != 0) {
            sp += 8;
            if (!VM_StackHolds(context, sp, 24)) return VM_StackUnderflow(context, sp);
        }
        sp += 8;
    }
    // Both frame shapes arrive here with saved other on top and saved self beneath it.
    return LeaveWithFrame(sp, context);
}
