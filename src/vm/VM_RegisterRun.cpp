// The register loop: runs a code entry's register form (VM_Register.h) in place of its stack code.
// A run enters at the entry's first record (its handler is VMRegister_Enter) and keeps the frame
// the call or run made; its slots are a window of whole values just below that frame, where the
// stack code's values would lie. It ends by leaving the stack as the stack code's own return,
// exit or end finds it and handing the loop that instruction, so every way back to a caller is the
// stack machine's own. What the form does not do inline (accesses, builtin calls, conversions and
// arithmetic on anything but numbers) runs through the stack instruction's own handler on the
// operands pushed below the window, with the context's position, program counter and handler
// index set as for that instruction: errors, lines and the profiler's view are the stack form's.
// Invariants: every value the run holds lies in its window (never only in a machine register
// across a handler); a temporary is read once (a read moves it out), a local, an argument or a
// constant is copied; the window is released value by value on every way out. Main thread only.
#include "vm/VM_RegisterRun.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Timing.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Runtime.h"
#include "runtime/RValue.h"
#include "runtime/StringChars.h"
#include "vm/BuiltinBindings.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_BuiltinCall.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Calls.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_FrameFast.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_MathKernels.h"
#include "vm/VM_MemberNames.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_Register.h"
#include "vm/VM_RegisterKinds.h"
#include "vm/VM_RunState.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_Slots.h"
#include "vm/VM_StackLayout.h"
#include "vm/VM_Variables.h"
#include "vm/VM_WithFrames.h"

namespace {

// The kinds whose values hold a count (texts, arrays): of the kinds a release tests, all but the
// struct, which the collector keeps.
constexpr uint32_t kCountedBits = (1u << VALUE_STRING) | (1u << VALUE_ARRAY);
static_assert((kRefKindBits & ~kCountedBits) == (1u << VALUE_OBJECT));
// The register form is on unless TARVEX_VM_REGISTER_FORM=0 turns it off at start, so that the test
// suite can run whole with the form off as well as on.
bool RegisterFormDefault() {
    const char* value = std::getenv("TARVEX_VM_REGISTER_FORM");
    return !(value && value[0] == '0' && value[1] == 0);
}
}  // namespace

bool VMRegisterFormEnabled = RegisterFormDefault();
uint64_t VMRegisterRuns = 0;
uint64_t VMRegisterCalls = 0;

// Raises the stack machine's error for a read of local `id` before any store (VM_Stack.cpp).
void VM_UnsetLocalRead(VMContext* context, int32_t id);
// The size a value-stack block grows to, or past the limit (VM_StackPool.cpp).
int64_t VMStack_GrownSize(int64_t oldSize, int32_t needBytes, bool* overflow);

namespace {

using vmreg::Insn;
using vmreg::Op;
using vmreg::Operand;
using vmreg::OperandKind;
using T = vm::DataType;

constexpr uint8_t kVar = uint8_t(T::Variable);

}  // namespace

namespace {

// The loop's own form of an instruction: its case, operands as indexes from the window's first
// slot (the locals, the temporaries, the run's own slot, the constants copied in; the frame's
// arguments lie past the window and the frame), and the translation's instruction it stands for
// (`src`: its handler, position and general form).
enum RunOp : uint8_t {
    kMove,        // dst = a, as it lies (a temporary moved, anything else copied)
    kMoveNumber,  // dst = the real of an int32 or double a
    // Arithmetic and compares on numbers come in six shapes each (Shape), in this order: any (a
    // value, an int32 or a double on each side, read by its stack type), both values holding reals,
    // a known real a in the window (a double, or a number constant held as a real) with a value b,
    // and a constant real a read from the code's own table (code with no loop, where copying
    // constants into each call's window costs more than the reads) with a value b; then the two
    // the slots' kinds prove (VM_RegisterKinds.h): both operands reals on every way there, a in
    // the window or from the table, read with no test, into a destination that holds nothing to
    // release. A shape that misses falls back to the handler.
    kAdd,
    kSub = kAdd + 6,
    kMul = kSub + 6,
    kDiv = kMul + 6,
    kMod = kDiv + 6,              // dst = b op a on numbers, else the handler
    kCompare = kMod + 6,          // dst = the bool of b cmp a on numbers, else the handler
    kCompareJump = kCompare + 6,  // jump when b cmp a is the flag's
    kJump = kCompareJump + 6,
    kJumpIf,      // jump when a's truth is the flag's
    kNeg,         // dst = -a of a real, else the handler
    kDiscard,     // a let go of (a local: only read)
    kGeneral,     // the handler
    kReturn,      // the stack code's return, a on top
    kLeave,       // the stack code's exit or end of code
    kCallScript,  // a script call whose callee runs on the register form: its frame, its window
    // Variable accesses inline, through the fast loop's helpers and a cache of the instruction's
    // own (`cache`); `arg` is the variable operand, `mask` the owner (AccessOwner). A set takes
    // its value from a; a struct it names (kOwnerValue) is b; an element's int32 index is a for a
    // get, b for a set. Anything the helpers refuse is the handler's.
    kGetGlobal,   // dst = global.x (mask: 1 for push.v global.x, whose bookkeeping pushg.v skips)
    kSetGlobal,   // global.x = a
    kGetMember,   // dst = owner.m (self's instance builtins through their getters)
    kSetMember,   // owner.m = a
    kGetElement,  // dst = owner.m[a]
    kSetElement,  // owner.m[b] = a
    // A pure maths builtin on numbers (`arg`: the builtin id times 256 plus its vmmath kernel),
    // its arguments the `count` slots from a (argument0 the last), computed by the kernel its
    // handler computes with, while the id still holds that handler; else the handler.
    kCallMath,
    // int32 forms: dst = b + a or b - a of two int32s, wrapping (`mask` 1: sub); a compare of two
    // int32s (`mask` its kind), into dst or jumped on; dst = a number value (a) as an int32 or a
    // bool (t2), or an int32 (a) as a bool. The typed results are int32 slots.
    kIntAddSub,
    kIntCompare,
    kIntCompareJump,
    kConvTo4,
    kConvIntBool,
    // dst = b op a for and, or, xor, shl, shr and rem (`mask`: vmfast::IntOpKind) of a value
    // holding a real (b) and a real value or an int32 (a): the typed form's real; else the handler.
    kIntegerOp,
    // A builtin call (`arg`: its id) on the `b` slots from a (argument0 the last): the arguments
    // moved below the window in the stack code's order and the builtin called on them there, by
    // the call instruction's own routine; its result into dst.
    kCallBuiltin,
    // dst = the bool of b cmp a of two values or texts that are not numbers (Run::CompareValues),
    // else the handler.
    kCompareValues,
    // dst = a, a copy of its sixteen bytes: a holds nothing to release nor an unset local, and dst
    // holds nothing to release (VM_RegisterKinds.h).
    kMovePlain,
    // dst = the bool value of a bool slot a (conv.b.v: the && / || join's result as a value).
    kMoveBool,
    // The two-level element forms of a[i][j], through the fast loop's helpers; else the handler.
    // kElementRef: dst = what push.v global.m[]* / global.m* (`mask` kOwnerGlobal, `arg` the
    // operand) makes of index a, the reference to that element (an array), or what push.v
    // argumentN[]* (kOwnerArgument) reads, the element's value. kPushAf: dst = element a of
    // reference b (break.e pushaf), b a temporary. kPopAf: element a of reference b = dst's
    // value (break.e popaf), a number, bool or undefined.
    kElementRef,
    kPushAf,
    kPopAf,
    // A call of a function value (`b` arguments from a, then the self and the function values;
    // `target`: its site, VMRegisterCode::valueCalls): a script method whose code runs on the form
    // entered as a register frame (Run::EnterMethod), anything else by the hand-off
    // (CallValueAside).
    kCallValue,
    // dst = self as a struct value (`@@This@@`, how a method of self is reached: `self.m()`), while
    // the id (`arg`) still holds that builtin and no profiler counts builtin calls; else the
    // handler.
    kCallThis,
    // dst = b + a of two texts, typed or values (Run::JoinTexts), else the handler.
    kAddTexts,
    // Accesses of a local's array, the local's slot `target` the array's cell: dst = element a
    // (an int32 index); element b = a, into the array only the local holds (as kSetElement); else,
    // and every other access of a local's array, the handler with that slot as the local's cell.
    kGetLocalElement,
    kSetLocalElement,
    kLocalAccess,
    // dst = !a of a bool slot a into a bool slot (not.b.b, the compiler's `!` of a comparison), as
    // the handler gives it: 1 where a is 0, else 0.
    kNotBool,
    // dst = the reference to element a (an int32 index) of the array in the local's slot `target`,
    // the first level of a[i][j] (push.v local.a[]* / local.a*, `arg` its operand), as the fast loop
    // makes it (ElementReferenceInCell); else the handler with that slot as the local's cell.
    kLocalElementRef,
    // A builtin call (as kCallBuiltin) whose builtin the stack loop runs by a kernel (`mask`, of
    // the call's count): the kernel run on the arguments where they lie in the call's temporaries,
    // laid in the stack code's order for it and back again when it leaves the call to the builtin
    // (kCallBuiltin's way then); its result into dst.
    kCallKernel,
    // A local or an argument (a) read for a one-argument kernel that only reads it for a real
    // (vmbuiltin::IsRealReader: array_length(a), string_length(s), ds_list_size(l), ...), the
    // kCallKernel that follows: its result into the call's dst from the value where it lies, with
    // no copy made and let go of, and the call passed over; else the move (`mask`: its own kind)
    // and the call as they are.
    kLocalRealReader,
    // self.m = self.m op v (the get of self's member m, at most one get of another member of self
    // for v, a number case, the set of m), self.m = -self.m op v and self.m = -self.m (MarkStep:
    // `target` the distance to the instruction before the set), the member found once and the
    // operation made on reals, as the instructions would leave it; else the get's own case, and
    // the instructions one by one (Run::SelfStep).
    kSelfStep,
    // A jump whose target is a test and jump (a loop's test, reached from the end of its body) runs
    // that test in its place (CloseLoopsAtTheirTests): the test's own case and operands, counting
    // the two branches the jump and the test would count, and where it does not jump it goes on at
    // the instruction after the test (`cache`), not after itself. Six shapes as kCompareJump, then
    // the truth form.
    kCompareJumpBack,
    kJumpIfBack = kCompareJumpBack + 6,
    // A value's conversion to an int32 (conv.v.i, a kConvTo4) whose result only the next
    // instruction reads, as the index of an access of a local's array (kGetLocalElement,
    // kSetLocalElement, kLocalElementRef; FoldIndexConversions): the conversion and that access's
    // inline form in one case, the index never stored. Where either misses, the conversion is
    // made as kConvTo4 makes it (its handler, or the int32 stored) and the access runs as its own
    // case next.
    kConvIndexGetLocal,
    kConvIndexSetLocal,
    kConvIndexLocalRef,
    // A with block (vmreg::Op::EnterWith / NextWith), its iteration in the level's slots from
    // `arg` (vmreg::kWithSlots). kEnterWith: pushenv's handler on its target (`cache` an int32 target,
    // `a` the slot of a value it takes, or -1; `mask` 1: the struct form), the frame it makes
    // taken into those slots; nothing to visit: a jump to `target`, the block's end. kNextWith: the
    // next instance as self and a jump back to `target`, else self and other back and on (`target`
    // -1: the early exit, a break out of the block).
    kEnterWith,
    kNextWith,
    // A construction by `new` (the call of @@NewTXLObject@@, `b` values from a, the constructor
    // the last; `target`: its site, VMRegisterCode::constructions): a script constructor whose
    // code runs on the form entered as a construction's frame of this run (Run::Construct), the
    // struct handed into dst at its return; anything else by the builtin, as kCallBuiltin.
    kConstruct,
    // A switch's case tests answered at once (vmreg::Op::Switch; `arg`: its site,
    // VMRegisterCode::switches): the kept value a read in place, the case's instruction jumped to
    // with the branches its chain would count; where the site cannot answer, the chain after it.
    kSwitch,
    // A jump whose target drops a temporary (DropAtTheJumps: a switch's case ending where the
    // cases meet, its `popz.v`): the branch counted, the temporary a let go of as the drop does,
    // then on after the drop (`cache`); a value of no kind there, the plain jump.
    kJumpDrop,
    // s.m = s.m op v of a struct s held in a local or an argument, as kSelfStep does it for self:
    // the get's struct the same slot as the set's, the member an own cell holding a real
    // (Run::StructStep); else the get's own case.
    kStructStep,
    // A member step (as kSelfStep or kStructStep, the get's mask its owner) whose member is negated
    // before the number case, or only negated: `vsp = -vsp * 0.9`, `hsp = -hsp` (Run::NegatedStep).
    kNegatedStep,
    // A member of the running code's static struct (static.m, no index; `arg` its operand) once
    // the general access has made the struct and the member, as the stack loop's own cases take
    // it: kGetStatic dst = static.m (a simple value or a struct), kSetStatic static.m = a (over a
    // simple value or a struct). kStaticOk: dst = whether the made struct holds its initialised
    // marker (break.e isstaticok, an int32). Else the handler.
    kGetStatic,
    kSetStatic,
    kStaticOk,
    // argumentN = a (`arg`: N; pop.v.v, .i, .d or .b): a number, bool or undefined over one of
    // those, in the frame's argument area; else the handler (its error where the frame lacks N).
    kSetArgument,
    // dst = undefined (`mask` 0: pushb.v undefined) or the frame's argument count as a real
    // (`mask` 1: pushb.v argument_count), as the stack loop's own cases push them.
    kBuiltinValue,
    // dst = argument[a] (push.v argument.argument[], a an int32 index) of a value the fast loop's
    // read copies (vmfast::TakeArgumentValue), the index within the frame's argument area; else
    // the handler.
    kArgumentAt,
    // buffer_read(h, k) / buffer_write(h, k, v) with the type k a constant and the handle h a local
    // or an argument: this kind replaces the constant's move into the call's argument, the handle's
    // move and the call (kCallKernel) after it. The buffer family's access of that one type
    // (VM_InlineBufferAccessesOf, `arg` the type) with the handle read where it lies, a read's value
    // into the call's dst, a write's answer there with the value its temporary held (a number, the
    // access refuses anything else); then on past the call. Where the handle is no real or bool,
    // the kernel's guards miss or the access leaves the call to the builtin, the move runs as its
    // own kind (`mask`) and the instructions after it as they are.
    kBufferAccess,
    // A value's conversion to a bool (conv.v.b, a kConvTo4) whose result only the next instruction
    // reads, a jump on its truth (kJumpIf: `if (x)` of a value, the compiler's conv.v.b before its
    // bf): the conversion's bool written as the payload the jump reads (the slot's kind left as it
    // was: it holds nothing to let go of) and the jump's case entered at once. Where the conversion
    // misses it is made as kConvTo4 makes it and the jump runs as its own case next.
    kConvJumpIf,
    // A compare-and-jump (as kCompareJump, kCompareJumpBack) of operands that are not numbers by
    // their stack types (no kNumbers): straight to the compare of values or the handler, the number
    // cases' kind tests not made (DecodeCompareJumps).
    kCompareJumpValues,
    kCompareJumpValuesBack,
    // kSelfStep of a member of other (`other.hp -= d` inside a with block): the same case with
    // other as the owner (the get's and the set's mask kOwnerOther). kGetOther, kSetOther:
    // kGetMember and kSetMember of other's members (other's instance builtins through their getters
    // and setters), cases of their own so that self's and a struct's keep their code.
    kOtherStep,
    kGetOther,
    kSetOther,
    // A compare-and-jump of equality or inequality of two values (kValues, no typed operand) one of
    // which the instruction before made undefined (pushb.v undefined: a default argument's test,
    // `b == undefined`; `jumpMask` 1 where it is b, else a): the other value's kind tested at
    // once, as CompareValues answers it. Where that slot holds no undefined after all (another
    // way into the compare) or the other's kind is one it does not take, the general case.
    kCompareJumpUndefined,
    // A struct held in a local or an argument moved into a struct-as-dictionary kernel's call as
    // its argument0 (vmbuiltin::IsMemberAccess: variable_struct_get, _exists, _set of a member
    // named by a text), the kCallKernel that follows: the kernel's run with the struct read where
    // it lies and the name (and a stored value) in the call's temporaries, its result into the
    // call's dst, no copy of the struct made and let go of, and the call passed over; else the
    // move (`mask`: its own kind) and the call as they are.
    kLocalMemberKernel,
    // The same with the name too read where it lies: the name's move from a local or an argument
    // (this instruction, `mask` its own kind), the struct's kLocalMemberKernel, the call; else the
    // name's move as it is and the struct's case after it.
    kLocalMemberKernelNamed,
    // An element read into a temporary that only the member access after it reads, as its struct
    // (kGetMember or kSetMember of kOwnerValue taking the temporary: `a[i].x`, `a[i].x = v`,
    // `a[i][j].x`; FuseElementMembers): the member read or written in the element's struct where
    // it lies, the struct never copied into the temporary, as the two leave it (Run::ElementMember).
    // kAfMember: break.e pushaf's (a cell reference b, an int32 index a); kConvIndexElementMember:
    // kConvIndexGetLocal's conversion of the index, its access (kGetLocalElement) and the member
    // after it. Where the element is no struct or the member's access misses, the element read's
    // own case and then the member's.
    kAfMember,
    kConvIndexElementMember,
    // A member get of self or of a struct in b (kGetMember) whose value, a struct, only the member
    // access after it takes (as above: `self.pos.y`, `b.pos.x = v`): that access made on the inner
    // struct where the outer one's member holds it (Run::StructMember, MemberOfRead); else the
    // get's own case and then the access's.
    kMemberOfMember,
    // A number compare-and-jump decided by one compare with the tolerance (DecodeCompareJumps).
    // kCompareJump and kCompareJumpBack, once decoded, test `b - a <= e` (<=, >); these test
    // `a - b <= e` (>=, <: the difference taken the other way round, its exact negation) and
    // `|b - a| <= e` (==, !=), each in the six shapes. Where the test holds the case goes on by
    // the distance in bytes `arg`, where it does not by `dst` (the jump's sense and, for the back
    // forms, the way on after the loop's test decoded into the two distances).
    kCompareJumpAtLeast,
    kCompareJumpAtLeastBack = kCompareJumpAtLeast + 6,
    kCompareJumpNear = kCompareJumpAtLeastBack + 6,
    kCompareJumpNearBack = kCompareJumpNear + 6,
    // A value's conversion to an int32 (as kConvIndexGetLocal) whose result only the next
    // instruction reads, as the index of a two-level element read or write (kPushAf, kPopAf: the
    // second index of a[i][j]): the conversion and that access in one case, the index never
    // stored; where either misses, the two as their own cases. (A pushaf fused with a member
    // access after it, kAfMember, is read here as a pushaf, and the member access runs as its own
    // case: aos 403.7 M instructions so, 405.8 M with the conversion its own case and kAfMember's.)
    kConvIndexPushAf = kCompareJumpNearBack + 6,
    kConvIndexPopAf,
    // A number compare into dst decided as the compare-and-jumps are (CompareSide): kCompare, once
    // decoded, `b - a <= e`; these `a - b <= e` and `|b - a| <= e`, each in the six shapes; the
    // bool the test's truth, or its opposite where `jumpMask` is 1.
    kCompareAtLeast,
    kCompareNear = kCompareAtLeast + 6,
    // A try block opened (kTryEnter: the hook's two offsets in VMRegisterCode::tryOffsets at
    // `target`, else in its temporaries; `cache` the bytes the stack code holds below them) or
    // closed (kTryLeave) on the level's frame, as the hook's builtins open and close it, its record
    // resuming at the stack code's depth of the hook; while a profiler counts builtin calls, or the
    // id holds another builtin, the call's own case (`jumpMask`). Where an unwinding resumes is a
    // label of the level's form (Run::Land).
    kTryEnter = kCompareNear + 6,
    kTryLeave,
    // kIntegerOp's and, or, xor, shl and shr with an int32 slot on the left (`1 << k`, `mask << 8`)
    // and a value on the right: a real or bool count as the typed form takes it
    // (vmfast::IntOpOfIntAndReal), integers by Run::IntegerKinds; else the handler.
    kIntegerOpIntLeft,
    // a[i][j] of a local's array read whole (FuseTwoLevelReads): kConvIndexLocalRef of the read
    // form (this instruction and the kLocalElementRef after it), then kConvIndexPushAf and its
    // kPushAf or kAfMember taking the first level's reference, which nothing else reads. Both
    // indexes converted, the inner array found in range in the outer one and its element read
    // (or, for kAfMember, its struct's member accessed) with no reference made in between: the
    // arrays claimed, the read noted, the reference's temporary left undefined, as the four leave
    // them. Where anything misses, kConvIndexLocalRef's own case and the rest after it.
    kLocalElementRead,
    // script_execute(i, ...) (a builtin call as kCallBuiltin; `target`: its site,
    // VMRegisterCode::valueCalls): where the id still holds that builtin and i is a real naming a
    // script whose code runs on the form, that script entered as a register frame with the
    // arguments after i and the caller's self (Run::EnterExecute), as the stack loop enters it;
    // else kCallBuiltin's way.
    kCallExecute,
    // The name of a struct-as-dictionary kernel's call an element of a local's array (this
    // instruction, a kGetLocalElement into the name's temporary: `d[$ names[i]]`), then the
    // struct's kLocalMemberKernel and the call: the element's string handed to the member run as
    // its bits where the element lies (not counted: the array the local holds keeps it), the read's
    // own marks (the array claimed, the read noted) made first; else the element read as its own
    // case and the struct's case after it.
    kElementMemberKernel,
    // kIntegerOp and kIntegerOpIntLeft with their operation chosen by the dispatch itself
    // (kIntegerOpOf + vmfast::IntOpKind, kIntegerOpIntLeftOf + the same up to the unsigned shr;
    // `mask` still names it): a loop of and, or, xor and shifts (bitboard's boards, bitmap's
    // masks) otherwise pays a second indirect jump at every one, through the operation's table that
    // every such site of the loop shares and that mispredicts wherever they alternate. The reals'
    // way of each here; anything else the general case of its kind.
    kIntegerOpOf,
    kIntegerOpIntLeftOf = kIntegerOpOf + vmfast::kIntDiv + 1,
    kIntegerOpIntLeftLast = kIntegerOpIntLeftOf + vmfast::kIntShrUnsigned,
    // A `!` of a bool (kNotBool) into a temporary that only the jump on its truth after it reads
    // (`if (!wall[t])`, `while (!done)`; FuseNotJumps): the jump made on a's truth the other way,
    // the not's result never written, and on past the jump. kConvNotJumpIf: a value's conversion to
    // a bool that only such a not reads (as kConvJumpIf), then the not's jump at once. Where the
    // conversion misses it is made as kConvTo4 makes it and the not's jump runs next.
    kNotJumpIf,
    kConvNotJumpIf,
    // kSwitch of numbers whose keys are dense (DecodeSwitchHops: the site's low key and size in the
    // hop before its entries): an int32, or a real that converts to one exactly, taken to its entry
    // by one range test, no call into the site's table. Anything else (another kind, a real not
    // integral, a tolerance outside [0, 1)) goes to kSwitch's own case.
    kSwitchDense,
    // kSetGlobal of a number or bool of its stack type (pop.v.i, .d, .l, .b: `global.count = 0`),
    // made the value the handler's pop makes of it (Run::SetValue).
    kSetGlobalTyped,
    // A value's conversion to an int32 (as kConvIndexGetLocal) whose result only the next
    // instruction reads, as the index of an element access of a global's, self's or a struct's
    // array (kGetElement, kSetElement: `global.map[y * 4 + x div 15]`) or of the first level of
    // a[i][j] of a global's or an argument's (kElementRef): the two in one case, the index never
    // stored; where either misses, the two as their own cases.
    kConvIndexGetElement,
    kConvIndexSetElement,
    kConvIndexElementRef,
    // a[i][j] of a global's array read whole (FuseTwoLevelReads), as kLocalElementRead with the
    // first level kConvIndexElementRef's of the global (its site's cell); where anything misses,
    // kConvIndexElementRef's own case and the rest after it.
    kGlobalElementRead,
    // a[i][j] = v of a local's or a global's array of arrays (FuseTwoLevelWrites): the first level
    // (kConvIndexLocalRef and its kLocalElementRef of the written form, or kConvIndexElementRef and
    // its kElementRef of a global's), then kConvIndexPopAf and its kPopAf taking the first level's
    // reference, which nothing else reads. Both indexes converted, the outer array's element i
    // found an array as the first level finds it (in range, the outer array the current owner's
    // or no one's) and v, a number, bool or undefined, stored at j as the second level stores it,
    // with no reference made in between: the first level's marks (the outer array claimed and
    // element-referenced, the read noted), the reference's temporary left undefined, v's moved
    // out, as the four leave them. Where anything misses, the first level's own case and the rest.
    kLocalElementWrite,
    kGlobalElementWrite,
    // An element of a local's array read into a temporary that only the compare-and-jump after it
    // reads, as one of its two operands (kConvIndexGetLocal, its kGetLocalElement, then a compare
    // of values or numbers that takes the temporary: `a[j - gap] > t` in a sort, `a[i] == name` in
    // a search; FuseElementTextCompares): where the element and the other operand are both texts,
    // the two compared where the element lies, with no copy of it counted and let go of, and the
    // jump made as the compare's case makes it. Where the element is no text or the other operand
    // is no text, the read as kConvIndexGetLocal makes it and the compare as its own case.
    kConvIndexCompareText,
    // An element of a local's array read into a temporary that only a conversion to a bool
    // (kConvTo4) and the jump on its truth after it read (kConvIndexGetLocal, its
    // kGetLocalElement, the conversion, then kJumpIf, or kNotJumpIf and its jump: `if (!wall[t])`,
    // `if (seen[k])`; FuseElementTruthJumps): the jump decided on the element's truth as it is
    // loaded, the temporary and the conversion's int32 written as the three write them (no case
    // reads either back on this way). Where the element is no number or bool, or the temporary
    // may hold something to let go of, the read as kConvIndexGetLocal makes it and the rest as
    // their own cases.
    kConvIndexJumpIf,
    kConvIndexNotJumpIf,
    kRunOpCount
};
enum Shape : uint8_t { kAny, kReals, kRealA, kConstA, kKnown, kKnownConst, kShapes };
// What a decoded number compare-and-jump tests against the tolerance e (see kCompareJumpAtLeast).
// For a difference d = b - a that is not a NaN and any e (negative, or a NaN, as much as the
// player's own), the six kinds with e are: b < a as !(-d <= e), b <= a as d <= e, b == a as
// |d| <= e, b != a as !(|d| <= e), b >= a as -d <= e, b > a as !(d <= e); and -d is a - b exactly
// (a difference is rounded alike either way round).
enum CompareSide : uint8_t { kAtMost, kAtLeast, kNear };
// The kinds a value compared with undefined may have for the compare to be answered by kind
// (Run::QuickValues, kCompareJumpUndefined); any other (an array, an unset local) is the general
// compare's.
constexpr uint64_t kUndefinedComparable =
    (1ull << VALUE_UNDEFINED) | (1ull << VALUE_REAL) | (1ull << VALUE_BOOL) | (1ull << VALUE_INT32) |
    (1ull << VALUE_INT64) | (1ull << VALUE_STRING) | (1ull << VALUE_PTR) | (1ull << VALUE_OBJECT);
// A loop's test in place of the jump back (kCompareJumpBack), of numbers, in any of its sides.
constexpr bool IsNumberCompareJumpBack(uint8_t op) {
    const auto in = [op](int first) { return op >= first && op < first + int(kShapes); };
    return in(kCompareJumpBack) || in(kCompareJumpAtLeastBack) || in(kCompareJumpNearBack);
}
static_assert(kSub - kAdd == kShapes);
static_assert(kJumpIfBack - kCompareJumpBack == kShapes);
enum : uint8_t {
    kJumpWhen = 1,
    kTakeA = 2,
    kLocalA = 4,
    kNumbers = 8,
    kTakeB = 16,
    kFreshText = 32,
    kValues = 64,   // a compare of kinds 1-6 whose operands are values or texts (Run::CompareValues)
    kThrows = 128,  // a builtin call of throw (Run::CallBuiltinMoved)
    // A compare-and-jump back that was a compare joined to its test (JoinComparesToTheirTests):
    // kThrows's bit, which only builtin calls read.
    kJoined = 128,
};
// RInsn::mask of a kReturn that lists no slot to let go of: its value a temporary moved out or a
// slot that holds no reference nor an unset local there (kPlainReturn), or one that is no local
// whose kind alone is tested (kPlainReturnTested); 0: the return's whole tests. A kLeave that
// lists none: kPlainReturn.
enum : uint8_t { kPlainReturn = 1, kPlainReturnTested = 2 };
// kOwnerOther: the instance other (a with block's runner), read and written as self's members.
enum AccessOwner : uint8_t { kOwnerSelf, kOwnerValue, kOwnerGlobal, kOwnerOther = 4 };
// A member step's flag (kSelfStep, kStructStep, kNegatedStep: the get's t2): v read from the code's
// own table.
enum : uint8_t { kStepConst = 1 };
// How a hand-off pushes an operand: moved out of a temporary; a local's value, checked for a store
// first; any other value copied (its reference taken); a typed text copied; typed bits copied.
// kPushLocalTake: a local's value, checked for a store first, moved out (the instruction's result
// replaces it).
enum HandOffPush : uint8_t { kPushMove, kPushLocal, kPushCopy, kPushText, kPushBits, kPushLocalTake };
// A push as the hand-off runs it: its way and its size in one (one dispatch per push).
enum HandOffStep : uint8_t {
    kStepMove16,
    kStepMove8,
    kStepMove4,
    kStepBits16,
    kStepBits8,
    kStepBits4,
    kStepText,
    kStepCopy,
    kStepLocal,
    kStepLocalTake
};
constexpr uint8_t StepOf(uint8_t how, uint8_t bytes) {
    switch (how) {
        case kPushMove:
            return bytes == 16 ? kStepMove16 : bytes == 8 ? kStepMove8 : kStepMove4;
        case kPushBits:
            return bytes == 16 ? kStepBits16 : bytes == 8 ? kStepBits8 : kStepBits4;
        case kPushText:
            return kStepText;
        case kPushCopy:
            return kStepCopy;
        case kPushLocal:
            return kStepLocal;
        default:
            return kStepLocalTake;
    }
}

struct RInsn {
    uint8_t op;
    uint8_t t1, t2;  // the stack types of a and b
    uint8_t flags;
    uint8_t mask;      // a compare's rows (vmfast::kCompareMasks)
    uint8_t jumpMask;  // a compare-and-jump's rows where it jumps (DecodeCompareJumps)
    uint8_t side;      // a decoded number compare's CompareSide (DecodeCompareJumps)
    // The operands: slots of the window (or of the constants' table), a call's argument count in b.
    // The passes that make the form name them by index (a, b, dst); once it is final, each is held
    // as its byte offset (aAt, bAt, dstAt: ScaleOperands), which a case reads its operand at,
    // `SlotAt(S, in.aAt)`, with no scaling (x86 addresses scale by 8 at most, so `S + in.a` costs a
    // shift on every operand). The loop reads only the offsets; a count it reads is `CountOf`. A
    // compare-and-jump's dstAt is its second distance in bytes (DecodeCompareJumps, made after).
    union {
        int32_t a;
        int32_t aAt;
    };
    union {
        int32_t b;
        int32_t bAt;
    };
    union {
        int32_t dst;
        int32_t dstAt;
    };
    int32_t target;  // jumps: the instruction
    uint32_t arg;    // accesses: the variable operand; compare-and-jumps: the target's distance in bytes
    int32_t cache;   // accesses: their cache (VMRegisterCode::caches)
    // (Each record's instruction of the translation, which only an error, the pump, a hand-off or
    // a call's position reads, lies beside the records: VMRegisterCode::srcs.)
};

static_assert(sizeof(RInsn) == 32);

// A call's argument count, which its record holds in b (scaled as the operands are).
inline int32_t CountOf(const RInsn& r) { return r.bAt >> 4; }

// The value `bytes` from `base` (an operand's byte offset, RInsn::aAt, bAt, dstAt).
template <typename V>
[[gnu::always_inline]] inline V* SlotAt(V* base, int32_t bytes) {
    using Byte = std::conditional_t<std::is_const_v<V>, const char, char>;
    return reinterpret_cast<V*>(reinterpret_cast<Byte*>(base) + bytes);
}

}  // namespace

// What a translated entry needs at run time besides its form: its constants as values, and for
// each instruction its stack instruction's handler, the byte after it and its record's index.
struct VMRegisterCode {
    vmreg::Translation form;
    std::vector<RInsn> fast;
    std::vector<int32_t> srcs;      // each record's instruction of the translation (Run::SrcOf)
    int32_t owned = 0;              // the window's slots the run owns: locals, temporaries and its own
    std::vector<RValue> constants;  // typed payloads (a string holds a reference)
    struct Step {
        VMHandler handler;
        int32_t next;   // the byte position after the stack instruction
        int32_t index;  // its record
    };
    std::vector<Step> steps;
    // The first record as the stack code had it, while it enters the register loop instead
    // (`entered`): what a form dropped again puts back.
    bool entered = false;
    uint16_t firstOp = 0;
    VMHandler firstHandler = nullptr;
    VMHandler firstTableHandler = nullptr;
    int32_t locals = 0;
    int32_t slots = 0;
    int32_t highestArgument = -1;
    int32_t startIndex = 0;
    // A constructor's code past its leading stores, which a construction makes ahead of its frame
    // (Run::Construct): the stack record they end at and the instruction its frame starts at then
    // (0: not asked yet; -1: none).
    int32_t pairsEnd = -1;
    int32_t pairsAt = 0;
    // The code jumps back somewhere (a loop). Code that does not runs each instruction at most once:
    // a script call of the stack code keeps its stack form (see VMRegister_PrepareCode).
    bool loops = false;
    // The bytes a call's entry needs below the callee's arguments besides them: its frame, its
    // window and the room a handler's pushes take, with the reserve.
    int32_t enterBytes = 0;
    // The room a call's entry needs beyond its frame's for the deepest the stack code's own pushes
    // get in this code (Translation::deepest; with the arguments' alignment), 0 where none do.
    int32_t deepestRoom = 0;
    // The window holds no local and no constant and at most four or eight temporaries (fib's,
    // tak's, most small callees'): OpenWindow writes that many kinds down from its end and nothing
    // else (0: any other window).
    int32_t bareKinds = 0;
    // The script calls (kCallScript: the instruction's `target`): the callee, the arguments the
    // call passes and the slots its frame gets (its declared count when that is more).
    struct CallSite {
        CCode* code;     // null once the script's code is no longer the one the site was built for
        int32_t script;  // the callee's script index
        int32_t count;
        int32_t total;
        int32_t below;  // the bytes the stack code holds below the arguments
        // The stack code's room check of the call: the bytes its frame and padding take
        // (`stackNeed`), and the room the stack code's stack must have above the caller's level for
        // them, its arguments and what lies below them (`stackRoom`, with the reserve).
        int32_t stackNeed;
        int32_t stackRoom;
        int32_t argBytes;  // the frame's arguments in the block
        // The call's own instruction (of the loop's form), and the stack code's position and
        // record past the call, where a return resumes on the stack code.
        int32_t at;
        int32_t next;
        int32_t resumeIndex;
        // The callee's form this site last entered, which reads no argument its frame lacks, and the
        // room the block must have below the caller's window for the frame's arguments and that
        // form (with the reserve). A form made or dropped again since is a new one: the site
        // knows it again at its next call (Run::KnowCallee).
        VMRegisterCode* callee = nullptr;
        int32_t blockRoom = 0;
        // The code epoch at which the loop may enter that form itself (Run::EnterQuick): the call
        // passes its frame's whole count and its caller opens no with block; 0 where it may not.
        // The epoch moves whenever a code is deleted or a form dropped, so while it holds the
        // site's code is alive and its form is still `callee`: one compare tests all three.
        uint64_t quickEpoch = 0;
        // `below` and `argBytes` together: what a call adds to the stack code's depth but its frame.
        int32_t belowArgs = 0;
        // The caller's own arguments the call passes on where they lie (vmreg::PassedOn): the slot
        // of each (past the caller's window) and the callee's argument it becomes; -1: none.
        int32_t passedSlot[2] = {0, 0};
        int32_t passedArgument[2] = {-1, -1};
        // 1 where the number case just before the call writes its argument0 straight into the
        // frame's first argument below the window (LayFirstArguments), its temporary left unwritten;
        // 0: every argument lies in the call's temporaries.
        uint8_t laid = 0;
        // Laid, and every other argument passed on, their temporaries holding no reference: the
        // call moves nothing (their temporaries keep what they hold) and copies the passed ones
        // over whatever lies below the window (Run::PassOnFresh).
        bool onlyPassed = false;
    };
    // (laid and onlyPassed lie in the padding after passedArgument: the site keeps its size.)
    static_assert(sizeof(CallSite) == 96);
    std::vector<CallSite> calls;
    // What the entry of a call whose callee is known only when it runs needs of its site.
    struct LateSite {
        int32_t below;  // the bytes the stack code holds below the arguments
        int32_t at;     // the call's own instruction (of the loop's form)
        int32_t next;   // the stack code's position and record past the call
        int32_t resumeIndex;
    };
    // The calls of function values (kCallValue: the instruction's `target`).
    struct ValueCall : LateSite {
        // The methods this site entered last (Run::EnterMethod), a few, since a site may call the
        // methods of several kinds by turns: each one's script (which every function value of that
        // method shares, whatever its self), its code and that code's form, and what the entry
        // derives from them alone, so that a call of a method the site knows tests only the
        // function value. A script's code and the code's form change only with the code epoch
        // (a code deleted, a form dropped or made again move it): the entries hold while it is
        // `knownEpoch`, and are forgotten together when it moves.
        // An entry holding no method: no function's script compares equal to it, not even none.
        static inline const CScript* const kNoScript = reinterpret_cast<const CScript*>(~uintptr_t(0));
        struct Known {
            const CScript* script = kNoScript;
            CCode* code = nullptr;
            VMRegisterCode* callee = nullptr;
            int32_t total = 0;      // the frame's arguments: the call's, padded to the declared count
            int32_t stackNeed = 0;  // the stack code's room check (see CallSite)
            int32_t stackRoom = 0;
            int32_t need = 0;  // the block's room below the window for the frame's arguments and the callee
            int64_t blockRoom = 0;  // `need` with the block's reserve
            // The loop enters it itself (Run::EnterMethodQuick) while this is the code epoch: the
            // call passes the frame's whole count and its caller opens no with block (0: it does
            // not). The epoch it was known in, so the entry and its rule are one compare.
            uint64_t quickEpoch = 0;
        };
        static constexpr int32_t kKnown = 4;
        uint64_t knownEpoch = ~uint64_t(0);
        Known known[kKnown];
        int32_t nextKnown = 0;  // the entry a method the site does not know replaces
        int32_t selfLocal = -1;  // the local or argument its self is read from where it lies (`arg` 1)
        int32_t selfAt = 0;      // the slot its self value is read from: selfLocal, else its temporary
    };
    std::vector<ValueCall> valueCalls;
    // The constructions by `new` (kConstruct: the instruction's `target`): the constructor is known
    // only when it runs; the site keeps the global member its constant names once found.
    struct Construction : LateSite {
        VMConstructorLookup lookup;
    };
    std::vector<Construction> constructions;
    // The switches (kSwitch: the instruction's `arg`), each its chain's tests as a table built once.
    struct SwitchSite {
        struct Entry {
            int32_t at;         // the instruction to go on at; -1: not known (the chain runs)
            uint32_t branches;  // the branches the chain counts to get there
        };
        bool texts = false;
        // Numbers: the keys' range (`low`, `size`) as vmfast::SwitchEntry reads a value against it.
        // `dense`: `entries` holds one entry per key of the range; else one per key of `keys` (in
        // order). The last entry is where no key equals the value.
        vmfast::SwitchTable range{};
        bool dense = false;
        std::vector<int32_t> keys;
        std::vector<Entry> entries;
        // Texts: `slots` an open-addressed table (a power of two, at most half full) of indexes into
        // `textKeys` and `entries`, -1 where empty.
        struct TextKey {
            uint64_t hash;
            std::string bytes;  // the constant's bytes up to its first 0
        };
        std::vector<TextKey> textKeys;
        std::vector<int32_t> slots;
        // The keys' own records, by `textKeys`' order, where a site has few keys: records of the
        // code's texts, never freed nor changed, so a value holding one of them (a state set from
        // the same text elsewhere in the code) is that key without its bytes read. Empty where the
        // keys are many or one's record may be freed.
        std::vector<const RefString*> records;
    };
    std::vector<SwitchSite> switches;
    // Each switch's entries as the loop reads them, the switch's from its instruction's `cache` on
    // (DecodeSwitchHops): the distance in bytes from the switch to the entry's target (0 where that
    // is not known: the chain runs) and the branches the chain counts to get there.
    struct SwitchHop {
        int32_t hop;
        uint32_t branches;
    };
    std::vector<SwitchHop> switchHops;
    // The code epoch the call sites were last checked in. A script's code can be replaced or
    // freed (a recompile, a hot reload) and a new entry can take the old one's address, so when
    // the epoch moves every site is checked against its script again; a site whose callee is no
    // longer the one it was built for (its frame's size came from it) calls the general way.
    uint64_t callsEpoch = 0;
    void CheckCalls() {
        for (CallSite& site : calls) {
            if (!site.code) continue;
            CScript* script = Script_Get(site.script);
            CCode* now = script ? script->m_code : nullptr;
            if (now != site.code || (now->m_flags & kCodeFlagConstructor) ||
                std::max(site.count, now->m_argumentCount) != site.total)
                site.code = nullptr;
            site.callee = nullptr;
            site.quickEpoch = 0;
        }
        callsEpoch = g_VMCodeEpoch;
    }
    std::vector<vmfast::MemberCache> caches;  // one per inline access
    // The slots a return (kReturn, kLeave) to a caller of the run lets go of: those of its window
    // that may hold a reference there, the slots' kinds say, locals first (`target`: its first here,
    // `cache`: their count, often none; -1: the whole window).
    std::vector<int32_t> releases;
    // The hand-off of each instruction to its stack instruction's handler, laid out once when the
    // form is built: the operands pushed below the window (`count` from `first` of `pushes`, the
    // top first), each with its stack type and how it goes (moved out of a temporary, copied with
    // its reference, a local checked for a store first), the bytes they take, the handler and
    // where its result goes. A compare fused with its jump leaves its bool in the run's own slot.
    struct Push {
        Operand from;
        uint8_t type;
        uint8_t how;    // HandOffPush
        uint8_t bytes;  // the stack slot's size for `type`: 4, 8 or 16
        uint8_t step;   // HandOffStep
    };
    struct HandOff {
        VMHandler handler = nullptr;
        // What the handler is called with and the context's state while it runs, as the stack
        // instruction finds them: its word, position, the byte after it (the pc the handler must
        // leave) and the handler index of its record's successor. Kept here so that a hand-off
        // reads one record, not the translation's instruction and its step besides.
        uint32_t word = 0;
        int32_t pos = 0;
        int32_t next = 0;
        int32_t index = 0;
        int32_t first = 0;
        int32_t count = 0;
        int32_t bytes = 0;
        int32_t resultBytes = 0;
        Operand dst;
        uint8_t dstType = 0xFF;
        bool holdsArguments = false;  // a call: a raising handler leaves its arguments to the catcher
        // A call: the stack code's room for its arguments (Run::StackCodePushes); anything else 0.
        int32_t room = 0;
        // A builtin's call (kCallBuiltin): its handler and running name as read at
        // g_BuiltinBindingsEpoch `bound` (0: never read, or a call that keeps the general way).
        BuiltinHandler builtin = nullptr;
        const char* builtinName = nullptr;
        uint64_t bound = 0;
    };
    std::vector<HandOff> handOffs;  // by the translation's instruction
    // Where an unwinding resumes in the code (a try block's catch, else its finally): its byte
    // position, the loop's instruction there, the slot the exception goes into and the with
    // blocks open there.
    struct Landing {
        int32_t pos = 0;
        int32_t at = 0;
        int32_t slot = 0;
        int32_t withOpen = 0;
    };
    std::vector<Landing> landings;
    std::vector<std::pair<int32_t, int32_t>> tryOffsets;  // a hook's catch and finally (kTryEnter)
    std::vector<Push> pushes;
    std::vector<uint8_t> pushTypes;  // the types of `pushes`, as the release of held operands reads them

    ~VMRegisterCode() {
        for (RValue& c : constants) RValue_Free(&c);
    }
};

namespace {

using vmfast::CopyWords;

// A typed payload as a slot holds it: the stack slot's bytes first, the kind a release needs.
[[gnu::always_inline]] inline void StoreTyped(RValue* slot, uint8_t type, const uint8_t* bytes) {
    if (RValue_IsRefKind(slot->kind)) RValue_Free(slot);
    if (type == kVar) {
        VM_MoveValueBits(slot, bytes);  // (a builtin's result: its flags and kind may be stored apart)
        return;
    }
    slot->v64 = 0;
    std::memcpy(&slot->v64, bytes, vm::StackSlotSize(type));
    slot->flags = 0;
    slot->kind = type == uint8_t(T::String)   ? VALUE_STRING
                 : type == uint8_t(T::Double) ? VALUE_REAL
                                              : VALUE_INT32;
}

// A full copy (RValue_Copy's steps) that stays in the loop: once the loop grew, the compiler gave
// the shared one a body of its own, a call and a return on every move of a value (loot, wordcount).
// Safe when dst == src: the new reference is taken before the old one goes.
// (A reference on either side out of line, so that no value lives across a call on the common
// path and the compiler keeps none of them on the stack; flags and kind stored as one word.)
[[gnu::noinline]] void CopyReferenceInSlot(RValue* dst, const RValue* src) {
    const uint32_t kind = src->kind;
    const uint32_t flags = src->flags;
    void* const p = src->ptr;
    if (RValue_IsRefKind(kind)) RValue_TakeReference(kind, p);
    if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
    dst->ptr = p;
    dst->flags = flags;
    dst->kind = kind;
}
[[gnu::always_inline]] inline void CopyInSlot(RValue* dst, const RValue* src) {
    const uint32_t kind = src->kind;
    if (RValue_IsRefKind(kind) || RValue_IsRefKind(dst->kind)) {
        // A text into a slot holding nothing to let go of: its count taken here (no call).
        if ((kind & kKindMask) != VALUE_STRING || RValue_IsRefKind(dst->kind)) {
            CopyReferenceInSlot(dst, src);
            return;
        }
        if (src->pRefString) RefString_AddRef(src->pRefString);
    }
    dst->ptr = src->ptr;
    const uint64_t tail = uint64_t(src->flags) | uint64_t(kind) << 32;
    std::memcpy(&dst->flags, &tail, sizeof tail);
}

// Which values a release must see: a slot with no reference kind holds nothing to let go of.
inline void ReleaseSlots(RValue* slots, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (RValue_IsRefKind(slots[i].kind)) RValue_Free(&slots[i]);
}

// The release of a level's window (`locals` locals first, then temporaries up to `owned`). A local
// lets go of its array as a finished call's locals struct does (Array_ReleaseFinal): an array only
// this slot ever held goes at once, with what its elements hold. (Released as any other value, it
// would wait on the zero-count list for a safe point that a run called from native code never
// reaches.) A temporary lets go as the stack code's stack slots do.
[[gnu::always_inline]] inline void ReleaseLocalSlot(RValue* slot) {
    if (RValue_Kind(slot) == VALUE_ARRAY && slot->pRefArray) {
        Array_ReleaseFinal(slot->pRefArray);
        slot->kind = VALUE_UNDEFINED;
    } else if (RValue_IsRefKind(slot->kind)) {
        RValue_Free(slot);
    }
}
inline void ReleaseWindow(RValue* slots, int32_t locals, int32_t owned) {
    for (int32_t i = 0; i < locals; ++i) ReleaseLocalSlot(&slots[i]);
    ReleaseSlots(slots + locals, owned - locals);
}

// ReleaseWindow inline, for the end of a short run where a call of it costs as much as its work.
[[gnu::always_inline]] inline void ReleaseWindowInline(RValue* slots, int32_t locals, int32_t owned) {
    for (int32_t i = 0; i < owned; ++i) {
        if (!RValue_IsRefKind(slots[i].kind)) [[likely]]
            continue;
        if (i < locals) {
            ReleaseWindow(slots + i, locals - i, owned - i);
            return;
        }
        RValue_Free(&slots[i]);
    }
}

// A with block's iteration in a level's slots (kEnterWith, kNextWith): the stack code's frame
// words, each a plain value (an int64) that neither the release nor the collector reads as a
// reference. The step's word (`w[2]`) holds a plain kind only while the block is open.
inline void PutWithWord(RValue* slot, int64_t word) {
    slot->v64 = word;
    slot->flags = 0;
    slot->kind = VALUE_INT64;
}
// The with block whose iteration is at `w` left: its list freed; self and other back when
// `restore` (the block's own end: on any other way out the stack machine's frames give them back,
// as on the stack code).
inline void LeaveWithSlots(RValue* w, VMContext* context, bool restore) {
    if (w[2].v64 == kWithListFrameMark && w[3].ptr) MemFree(w[3].ptr);
    if (restore) {
        context->other = WithWordObject(w[1].v64);
        context->self = WithWordObject(w[0].v64);
    }
    w[2].kind = VALUE_UNDEFINED;
    w[3].ptr = nullptr;
}

// The release of a level's window with the lists of the with blocks it has open (the stack
// code's release of a list frame on an error or an exception, and of a run's leftovers).
inline void ReleaseLevelWindow(RValue* slots, const VMRegisterCode* rc) {
    const vmreg::Translation& form = rc->form;
    for (int32_t level = 0; level < form.withLevels; ++level) {
        RValue* w = slots + form.withSlots + vmreg::kWithSlots * level;
        if (RValue_Kind(w + 2) == VALUE_INT64) LeaveWithSlots(w, nullptr, false);
    }
    ReleaseWindow(slots, rc->locals, rc->owned);
}

// An int32 or bool result as a typed slot holds it (StoreTyped).
inline void SetInt(RValue* dst, int32_t n) {
    if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
    dst->v64 = 0;
    dst->v32 = n;
    dst->flags = 0;
    dst->kind = VALUE_INT32;
}

// SetReal's release, out of line with the result as its argument, so that nothing of the case
// (its operands) has to live across the call and the common way keeps its values in registers
// (broadphase's `x - y` kept both operands on the stack around the release's call).
[[gnu::noinline, gnu::cold]] void FreeThenSetReal(RValue* dst, double d, uint32_t kind) {
    RValue_Free(dst);
    dst->val = d;
    dst->flags = 0;
    dst->kind = kind;
}
// A real result (or a bool one, `kind` VALUE_BOOL) into dst, what it held released.
inline void SetReal(RValue* dst, double d, uint32_t kind = VALUE_REAL) {
    if (RValue_IsRefKind(dst->kind)) [[unlikely]] {
        FreeThenSetReal(dst, d, kind);
        return;
    }
    dst->val = d;
    dst->flags = 0;
    dst->kind = kind;
}
// A kernel's result (read by its parts) into dst, what it held released out of line with the
// result its argument: kept across no call, it stays in its register on the common way
// (broadphase's ds_list_find_value and ds_grid_get went through a stack copy of it).
[[gnu::noinline, gnu::cold]] void FreeThenWriteBits(RValue* dst, VM_ValueBits bits) {
    RValue_Free(dst);
    VM_WriteValueBits(dst, bits);
}
[[gnu::always_inline]] inline void StoreResultBits(RValue* dst, VM_ValueBits bits) {
    if (RValue_IsRefKind(dst->kind)) [[unlikely]] {
        FreeThenWriteBits(dst, bits);
        return;
    }
    VM_WriteValueBits(dst, bits);
}
// A real result into a destination known to hold nothing to release.
inline void PutReal(RValue* dst, double d) {
    dst->val = d;
    dst->flags = 0;
    dst->kind = VALUE_REAL;
}

// SetReal into number case `in`'s dst, which may be a call's argument below the window
// (LayFirstArguments: a negative dstAt), where what lies is no value of ours to let go of. (The
// offset is tested out of line, where dst's kind is a reference's: each number case's common way
// is SetReal's.)
[[gnu::noinline, gnu::cold]] void FreeUnlessLaidThenSetReal(int32_t dstAt, RValue* dst, double d) {
    if (dstAt >= 0) RValue_Free(dst);
    PutReal(dst, d);
}
[[gnu::always_inline]] inline void SetRealOrLay(const RInsn& in, RValue* dst, double d) {
    if (RValue_IsRefKind(dst->kind)) [[unlikely]] {
        FreeUnlessLaidThenSetReal(in.dstAt, dst, d);
        return;
    }
    PutReal(dst, d);
}

// A number operand as the stack loop's real pair reads it: a value holding a real or bool, an
// int32 or a double; false for a value of any other kind.
[[gnu::always_inline]] inline bool Number(const RValue* v, uint8_t type, double& x) {
    if (type == kVar) {
        const uint32_t k = RValue_Kind(v);
        if (k != VALUE_REAL && k != VALUE_BOOL) return false;
        x = v->val;
        return true;
    }
    x = type == uint8_t(T::Int32) ? double(v->v32) : v->val;
    return true;
}
[[gnu::always_inline]] inline bool Numbers(const RInsn& in, const RValue* S, double& x, double& y) {
    return Number(SlotAt(S, in.aAt), in.t1, y) && Number(SlotAt(S, in.bAt), in.t2, x);
}

// Numbers read by the instruction's shape (RunOp): a reals shape tests both kinds at once (a real's
// kind is zero); a known real a is read as it lies, from the window or the code's own table `K`.
template <uint8_t kShape>
[[gnu::always_inline]] inline bool ShapedNumbers(const RInsn& in, const RValue* S, const RValue* K, double& x,
                                                 double& y) {
    const RValue* a = SlotAt(S, in.aAt);
    const RValue* b = SlotAt(S, in.bAt);
    if constexpr (kShape == kReals) {
        if ((a->kind | b->kind) & kKindMask) return false;
        y = a->val;
    } else if constexpr (kShape == kRealA) {
        if (b->kind & kKindMask) return false;
        y = a->val;
    } else if constexpr (kShape == kConstA) {
        if (b->kind & kKindMask) return false;
        y = SlotAt(K, in.aAt)->val;
    } else if constexpr (kShape == kKnown) {
        y = a->val;
    } else if constexpr (kShape == kKnownConst) {
        y = SlotAt(K, in.aAt)->val;
    } else {
        return Numbers(in, S, x, y);
    }
    x = b->val;
    return true;
}

// The integer operation of an arithmetic instruction's opcode that kIntegerOp and
// kIntegerOpIntLeft run (vmfast's kind), -1 for any other; rem only where `rem`.
inline int32_t IntegerOpKind(vm::Opcode opcode, uint32_t word, bool rem) {
    switch (opcode) {
        case vm::Opcode::And:
            return vmfast::kIntAnd;
        case vm::Opcode::Or:
            return vmfast::kIntOr;
        case vm::Opcode::Xor:
            return vmfast::kIntXor;
        case vm::Opcode::Shl:
            return vmfast::kIntShl;
        case vm::Opcode::Shr:
            return vm::ShiftIsUnsigned(word) ? vmfast::kIntShrUnsigned : vmfast::kIntShr;
        case vm::Opcode::Rem:
            return rem ? vmfast::kIntDiv : -1;
        default:
            return -1;
    }
}

// A text's bytes up to its first 0 (what the compare of two texts reads), hashed; `length` set.
inline uint64_t TextKeyHash(const char* text, size_t& length) {
    uint64_t h = 0xCBF29CE484222325ull;
    const char* p = text;
    for (; *p; ++p) h = (h ^ uint8_t(*p)) * 0x100000001B3ull;
    length = size_t(p - text);
    return h;
}

// The index of the entry of `site` for the kept value `v`, or -1 where the site cannot answer (a
// value of another kind, a number not integral among the keys, a tolerance outside [0, 1)): the
// chain's tests then run, as they do for an entry whose target is not known.
[[gnu::always_inline]] inline int32_t SwitchCase(const VMRegisterCode::SwitchSite& site, const RValue* v) {
    size_t j;
    if (!site.texts) {
        double x;
        switch (RValue_Kind(v)) {
            case VALUE_REAL:
            case VALUE_BOOL:
                x = v->val;
                break;
            case VALUE_INT32:
                x = double(v->v32);
                break;
            case VALUE_INT64:
                x = double(v->v64);
                break;
            default:
                return -1;
        }
        uint32_t k;
        if (!vmfast::SwitchEntry(site.range, x, k)) return -1;
        if (site.dense) {
            j = k;
        } else if (k == site.range.size) {
            j = site.keys.size();
        } else {
            const int32_t key = int32_t(uint32_t(site.range.low) + k);
            const auto it = std::lower_bound(site.keys.begin(), site.keys.end(), key);
            j = it != site.keys.end() && *it == key ? size_t(it - site.keys.begin()) : site.keys.size();
        }
    } else {
        if (RValue_Kind(v) != VALUE_STRING) return -1;
        const RefString* t = v->pRefString;
        for (size_t r = 0; r < site.records.size(); ++r)
            if (site.records[r] == t) return int32_t(r);  // (an entry whose target is not known: its hop 0)
        const char* text = t && t->m_pText ? t->m_pText : "";
        size_t length;
        const uint64_t hash = TextKeyHash(text, length);
        const size_t mask = site.slots.size() - 1;
        j = site.entries.size() - 1;
        for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
            const int32_t index = site.slots[slot];
            if (index < 0) break;
            const VMRegisterCode::SwitchSite::TextKey& key = site.textKeys[size_t(index)];
            if (key.hash != hash || key.bytes.size() != length) continue;
            // (Keys are short names: compared here, not by a call.)
            size_t same = 0;
            while (same < length && key.bytes[same] == text[same]) ++same;
            if (same == length) {
                j = size_t(index);
                break;
            }
        }
    }
    return int32_t(j);
}

// What a global's site holds before it has found a cell, and where it finds none: an unset cell,
// which every reader and writer of a site's cell leaves to the general access (never written).
RValue s_noGlobalCell = {{0}, 0, VALUE_UNSET};

// A global's site (`raw` its operand, `cache` its own) looked up: the cell the global object holds
// for the member, kept in `cache` under the count of freed cells when it lies in the object's map;
// else s_noGlobalCell, nothing kept.
[[gnu::noinline]] RValue* FindSiteGlobalCell(uint32_t raw, vmfast::MemberCache& cache) {
    KQObjectBase* global = g_pGlobalObject;
    if (!global || global->m_slotCount == 0) return &s_noGlobalCell;
    const uint32_t id = raw & vm::kVarIdMask;
    // (A member in the object's slot array is found there, as the general access finds it; not
    // kept, as nothing tells when the array goes.)
    if (global->m_slots && id < uint32_t(global->m_slotCapacity)) return &global->m_slots[id];
    RValue* const* found = global->m_propertyMap ? global->m_propertyMap->FindValue(int32_t(id)) : nullptr;
    if (!found) return &s_noGlobalCell;
    cache.owner = global;
    cache.cell = *found;
    cache.epoch = g_PropertyCellFreeCount;
    return *found;
}

// The global's cell at a site: the one it kept, while no property cell has been freed since it
// found it (the count also moves when the global object changes: GCSetGlobalObject); else looked
// up again. A map's cells never move, so one compare answers for the object, its map and the cell.
// A site starts (NewGlobalSite) under a count already passed, holding s_noGlobalCell, so the
// cell is never null. A global read or written in a loop (a position, a queue's size, calc's
// operands) finds its cell once.
[[gnu::always_inline]] inline RValue* SiteGlobalCell(uint32_t raw, vmfast::MemberCache& cache) {
    if (cache.epoch == g_PropertyCellFreeCount) [[likely]]
        return cache.cell;
    return FindSiteGlobalCell(raw, cache);
}

// `v` written into the site's global cell, its flags kept (vmfast::WriteGlobalValue on the cell),
// when the site finds a cell of a simple kind; false (nothing written) otherwise.
[[gnu::always_inline]] inline bool WriteSiteGlobal(uint32_t raw, vmfast::MemberCache& cache,
                                                   const RValue& v) {
    RValue* cell = SiteGlobalCell(raw, cache);
    if (!vmfast::IsSimpleMemberKind(RValue_Kind(cell))) return false;
    vmfast::NoteValueWrite();
    const uint32_t flags = cell->flags;
    RValue_Free(cell);
    vmfast::CopyWordsWithFlags(cell, &v, flags);
    return true;
}

// Nothing asks for the stack form's hooks: no debugger, profiler, trace or suppressed errors.
inline bool HooksQuiet() {
    return !ErrorSuppression && !VMTraceCalls && !VMTraceInstructions && !g_VMDebuggerHooks.profilerPush &&
           !(g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists());
}

// A script call the register form makes the general way (a hook asks for the stack form, or the
// callee's form reads arguments its frame would lack): the callee as a run of its own, as native
// code runs script code, its result in place of the arguments (which the caller keeps).
uint8_t* CallScriptAside(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const int32_t n = int32_t(word & 0xFFFF);
    CScript* script = Script_Get(VM_Load<int32_t>(operand) - kScriptFunctionIdBase);
    RValue result = RValue_Undefined();
    {
        VMContext_AsideCall aside(context);
        VM_ExecuteScript(script, context->self, context->other, &result, nullptr, n,
                         reinterpret_cast<RValue*>(sp), nullptr);
    }
    VMCurrentContext = context;
    vmframe::ReleaseSlots(sp, sp + 16 * int64_t(n));
    if (g_VMUnwindState.pending) {
        RValue_Free(&result);
        return sp;
    }
    uint8_t* out = sp + 16 * int64_t(n) - 16;
    VM_StoreValue(out, result);
    return out;
}

// A constructor's code called as a script (a child constructor calling its parent's on the struct
// it builds): a run of its own, as CallScriptAside makes it, with self's prototype the callee's
// statics while it runs and given back on every way out, as the stack machine's frame push and pop
// of such a call set and restore it.
uint8_t* CallConstructorAside(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    KQObjectBase* self = context->self;
    CScript* script = Script_Get(VM_Load<int32_t>(operand) - kScriptFunctionIdBase);
    CCode* code = script ? script->m_code : nullptr;
    if (!self || !code || !(code->m_flags & kCodeFlagConstructor))
        return CallScriptAside(word, sp, operand, context);
    struct Restore {
        KQObjectBase* self;
        KQObjectBase* prototype;
        ~Restore() { self->SetPrototype(prototype); }
    } restore{self, self->m_prototype};
    self->SetPrototype(Code_GetStatic(code));
    return CallScriptAside(word, sp, operand, context);
}

// Whether call `in` of the translation is a construction by `new` (the builtin's call).
bool ConstructsByNew(const Insn& in) {
    BuiltinFunctionRecord* record = nullptr;
    BuiltinHandler builtin = nullptr;
    int32_t declared = 0;
    GetBuiltinRecord(in.callee, &record, &builtin, &declared);
    return builtin == &F_NewTXLObject;
}

// Whether call `in` of the translation calls a constructor's code as a script (CallConstructorAside).
bool CallsConstructorCode(const Insn& in) {
    if (in.callee < kScriptFunctionIdBase || in.callee >= kCallFunctionPointerId) return false;
    CScript* script = Script_Get(in.callee - kScriptFunctionIdBase);
    return script && script->m_code && (script->m_code->m_flags & kCodeFlagConstructor);
}

// An add the loop hands to its handler: two texts are joined first, as the stack loop's add case
// joins them (VM_AddStrings), anything else by the add's own handler. The loop hands off no pair
// of reals, so the handler's own first test, for those, would only miss.
uint8_t* AddTextsFirst(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    if (VM_AddStrings(word, sp, context)) return sp;
    return DoAdd(word, sp, operand, context);
}

// A call of a function value the loop does not enter on the form (see Run::EnterMethod), on its
// values pushed as the stack code pushes them (the function on top, the self value below it, then
// the arguments). Anything but a script function completes inside the instruction, by the call
// instruction's own routine (a builtin's method, a value that cannot be called and its error). A
// script function runs as a run of its own, as native code calls a method value (its bound
// arguments, declared length and arguments object as that call gives them), with the self the
// instruction gives it (the bound one, else the struct or instance the value below the function
// names, else self) and the caller's other; a constructor called so has self's prototype set for
// the call and put back, as its frame would. The arguments are let go of and the function value
// dropped (the stack code's frame overwrites it); the result replaces the deepest argument.
uint8_t* CallValueAside(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    const int32_t n = int32_t(word & 0xFFFF);
    RValue fnValue = VM_LoadValue(sp);
    const uint32_t fnKind = RValue_Kind(&fnValue);
    if (fnKind == VALUE_REAL || fnKind == VALUE_INT32 || fnKind == VALUE_INT64 || fnKind == VALUE_BOOL) {
        // A script's index: the method the call instruction makes of it (a bad one raises there).
        RValue made;
        if (MakeMethodForFunctionId(&made, RValueToInt32(&fnValue))) {
            fnValue = made;
            VM_StoreValue(sp, made);
        }
    }
    if (!RValue_IsFunctionObject(&fnValue) || !static_cast<CScriptRef*>(fnValue.pObj)->m_script)
        return DoCall(word, sp, operand, context);
    auto* fn = static_cast<CScriptRef*>(fnValue.pObj);
    KQObjectBase* callSelf;
    RValue selfValue = VM_LoadValue(sp + 16);
    if (RValue_Kind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj) {
        callSelf = fn->m_boundSelf.pObj;
    } else if (RValue_Kind(&selfValue) == VALUE_OBJECT) {
        callSelf = selfValue.pObj;
    } else if (KQObjectBase* pointed = ObjectOfValue(selfValue)) {
        callSelf = pointed;
    } else {
        callSelf = Owner_FindFirst(context->self, context->other, RValueToInt32(&selfValue));
        if (!callSelf) callSelf = context->self;
    }
    RValue_Free(&selfValue);
    VM_StoreUndefined(sp + 16);
    VM_StoreUndefined(sp);
    CCode* code = fn->m_script->m_code;
    struct Prototype {
        KQObjectBase* self = nullptr;
        KQObjectBase* saved = nullptr;
        ~Prototype() {
            if (self) self->SetPrototype(saved);
        }
    } prototype;
    if (code && (code->m_flags & kCodeFlagConstructor) && callSelf) {
        prototype.self = callSelf;
        prototype.saved = callSelf->m_prototype;
        callSelf->SetPrototype(Code_GetStatic(code));
    }
    // Positions as distances from the block's end: the run may move the block.
    const int64_t argsEnd = context->stackBlock + context->stackSize - (sp + 32 + 16 * int64_t(n));
    RValue result = RValue_Undefined();
    {
        VMContext_AsideCall aside(context);
        JS_Call(callSelf, context->other, &result, fn, n, reinterpret_cast<RValue*>(sp + 32));
    }
    VMCurrentContext = context;
    sp = context->stackBlock + context->stackSize - argsEnd - 16 * int64_t(n) - 32;
    vmframe::ReleaseSlots(sp + 32, sp + 32 + 16 * int64_t(n));
    if (g_VMUnwindState.pending) {
        RValue_Free(&result);
        return sp;
    }
    uint8_t* out = sp + 16 * int64_t(n + 2) - 16;
    VM_StoreValue(out, result);
    return out;
}

// A frame the register loop pushed for a call of its own (VMFrame::callerInRegisters) keeps its
// caller's level in the frame's two spare words: the caller's call instruction (of its loop's
// form), where it resumes, and the stack the stack code would hold at the caller's level (its
// frame's distance from the block's end, Run::m_stackTop). The caller's form is its code's and its
// window lies just above the frame's arguments, so nothing else is kept per level.
[[gnu::always_inline]] inline int32_t& CallerCall(VMFrame* frame) { return frame->reserved[0]; }
[[gnu::always_inline]] inline int32_t& CallerStackTop(VMFrame* frame) { return frame->reserved[1]; }
// A frame of the common call (Run::PushQuickFrame) never completed holds no prototype: its word
// keeps the caller's call instruction itself, so the return finds where it resumes without
// reading the caller's form first. (CompleteFrames writes the prototype's null over it.)
[[gnu::always_inline]] inline void SetQuickCaller(VMFrame* frame, const void* call) {
    std::memcpy(&frame->selfSavedPrototype, &call, sizeof call);
}
[[gnu::always_inline]] inline const void* QuickCaller(const VMFrame* frame) {
    const void* call;
    std::memcpy(&call, &frame->selfSavedPrototype, sizeof call);
    return call;
}
// VMFrame::callerInRegisters of a call's frame written in part (Run::PushLightFrame), until
// Run::CompleteFrames writes the rest and makes it 1.
constexpr int32_t kLightFrame = 2;
// VMFrame::callerInRegisters of the common call's frame (Run::PushQuickFrame), which holds less
// still: the callee runs in its caller's context but for its code, until CompleteFrames writes
// the caller's state into the frame, switches the context to the callee's and makes it 1.
constexpr int32_t kQuickFrame = 3;
// VMFrame::callerInRegisters of the common method call's frame (Run::PushQuickMethodFrame): as
// kQuickFrame's, but the callee runs with a self of its own, and the frame holds its caller's.
constexpr int32_t kQuickMethodFrame = 4;
// VMFrame::construction of such a frame until it is completed (0 then): the return tells it by the
// word it tests for a construction, and finds no try record on it (a try block's entry completes it).
constexpr int32_t kQuickCall = 2;
// VMFrame::construction of a method's such frame (PushQuickMethodFrame): the return gives the
// caller's self back, which a script call's return (kQuickCall) has no need to test for.
constexpr int32_t kQuickMethodCall = 3;

class Run {
public:
    Run(VMContext* c, VMRegisterCode* rc, uint8_t* sp, RValue* result = nullptr)
        : m_c(c), m_rc(rc), m_result(result) {
        uint8_t* end = c->stackBlock + c->stackSize;
        m_end = end;
        m_top = sp;
        m_stackTop = end - sp;
        m_stackSize = c->stackSize;
        m_consts = rc->constants.data();
    }

    uint8_t* Go();
    // Marks the run as a held call's (see GiveEnded).
    void SetHeldCall() { m_heldCall = true; }
    // The room below a held run's base frame, beyond its window, that GoHeld takes as granted
    // (VMRegister_HeldForm): what Go reserves.
    static constexpr int64_t kHeldRoom = 64 + kVMStackReserve;
    // The run from the window's opening on, its room granted: Go's body past the reserve, and a
    // held run's call (VMRegister_RunHeld) inline.
    [[gnu::always_inline]] uint8_t* GoHeld() {
        Locate();
        OpenWindow();
        const RInsn* from = m_rc->fast.data();
        for (;;) {
            try {
                return Loop(from);
            } catch (...) {
                // An error passing through: the window goes, and what was pushed below it for a
                // handler that still holds it; or one that lands in a handler of this run, where
                // the loop goes on, or leaves the run with the unwinding pending.
                Locate();
                ReleaseHeld();
                if (!CatchRaised()) {
                    ReleaseLevelWindow(m_slots, m_rc);
                    ReleaseCallers();
                    throw;
                }
                if (!m_landed) return LeaveAll();
                from = m_landed;
            }
        }
    }

private:
    // The loop from instruction `from` of the level in hand until the run ends.
    [[gnu::noinline]] uint8_t* Loop(const RInsn* from);

    // The window's first slot; every handler may have moved the block. The block grows at its
    // low end, so the level's top keeps its distance from the end the block had when it was set.
    void Locate() {
        uint8_t* const end = m_c->stackBlock + m_c->stackSize;
        if (end != m_end) [[unlikely]] {
            m_top = end - (m_end - m_top);
            m_end = end;
        }
        m_slots = reinterpret_cast<RValue*>(m_top) - m_rc->slots;
    }
    // (The level's arguments are its frame's, the context's frame's: the loop's own cases read
    // them as slots past the window, so they are found here rather than kept at each call.)
    RValue* At(const Operand& o) const {
        if (o.kind == OperandKind::Slot) return m_slots + o.index;
        if (o.kind == OperandKind::Argument) return VMContext_Args(m_c) + o.index;
        return m_consts + o.index;
    }
    bool IsTemp(const Operand& o) const { return o.kind == OperandKind::Slot && o.index >= m_rc->locals; }
    bool IsLocal(const Operand& o) const { return o.kind == OperandKind::Slot && o.index < m_rc->locals; }

    // The context as the stack instruction of `insn` (at `i`) finds it before its handler runs.
    // Every door out of the loop comes here or to Slow first, so the frames written in part are
    // completed for whatever runs next (see CompleteFrames).
    // The translation's instruction of `r`, a record of the level's code (VMRegisterCode::srcs).
    int32_t SrcOf(const RInsn& r) const { return m_rc->srcs[size_t(&r - m_rc->fast.data())]; }

    void Position(int32_t i) {
        CompleteFramesIfPending();
        const VMRegisterCode::Step& s = m_rc->steps[size_t(i)];
        m_c->currentPosition = m_rc->form.code[size_t(i)].pos;
        m_c->pc = s.next;
        m_c->handlerIndex = s.index + 1;
        m_c->markPosition = -1;  // the window is not the stack code's: an error's release leaves it to us
    }

    // A local read before any store raises the stack machine's error; where the game's option
    // makes such a read give the stand-in real instead, the local takes that real (every later read
    // gives it too, as each would).
    [[gnu::noinline, gnu::cold]] void UnsetLocal(int32_t i, const Operand& o) {
        Position(i);
        m_quietEpoch = kAskAgain;
        VM_UnsetLocalRead(m_c, m_rc->form.localIds[size_t(o.index)]);
        Locate();
        SetStandIn(At(o));
    }
    static void SetStandIn(RValue* v) {
        v->val = kUnsetReadValue;
        v->flags = 0;
        v->kind = VALUE_REAL;
    }

    // Stores the handler's result (type `type`, at sp) into `dst`.
    void TakeResult(uint8_t* sp, const Operand& dst, uint8_t type) { StoreTyped(At(dst), type, sp); }

    // Instruction `i` by its stack instruction's handler (or the one its hand-off names) on its
    // operands pushed below the window as its hand-off lays them out; the result into its
    // destination. False: the run must leave (an unwinding is pending, or the handler ended the run).
    bool Slow(int32_t i);
    // kCallBuiltin's call: as General would run it, without the operand tables. False as General.
    // One argument moved, its temporary left undefined. (Inline: the compiler made it a routine of
    // its own, called once an argument.)
    [[gnu::always_inline]] static void MoveArgument(RValue* to, RValue* from) {
        VM_MoveValueBits(to, from);
        from->kind = VALUE_UNDEFINED;
    }
    // The `n` arguments of call `in` moved out of its temporaries to `args` up: argument k is the
    // k-th value from the top of the stack code's pushes (the call's last slot is argument0).
    // Most calls pass one to three: those are moved without the loop's set-up.
    [[gnu::always_inline]] void MoveArguments(const RInsn& in, int32_t n, RValue* args) {
        RValue* const first = SlotAt(m_slots, in.aAt);
        if (n == 1) {
            MoveArgument(args, first);
        } else if (n == 2) {
            MoveArgument(args, first + 1);
            MoveArgument(args + 1, first);
        } else if (n == 3) {
            MoveArgument(args, first + 2);
            MoveArgument(args + 1, first + 1);
            MoveArgument(args + 2, first);
        } else {
            RValue* from = first + n - 1;
            for (int32_t k = 0; k < n; ++k, --from) MoveArgument(args + k, from);
        }
    }
    // Room for `bytes` pushed below the window; the window's first slot (the block may move). The
    // block holds the windows besides what the stack code would hold, so it grows past the limit:
    // the stack code's own room rule is kept on the stack it would hold (StackCodePushes, and at
    // each call), which raises "Stack overflow" where the stack code raises it.
    uint8_t* RoomBelow(int32_t bytes) {
        uint8_t* bottom = reinterpret_cast<uint8_t*>(m_slots);
        if (bottom - m_c->stackBlock < int64_t(bytes) + 64 + kVMStackReserve) [[unlikely]]
            return GrowBelow(bytes);
        return bottom;
    }
    // RoomBelow's growth, out of line: inlined, the frames' completion takes registers that every
    // builtin call's entry (CallBuiltin) then saves and restores.
    [[gnu::noinline, gnu::cold]] uint8_t* GrowBelow(int32_t bytes) {
        struct Limit {
            int64_t saved;
            ~Limit() { VMStackLimit = saved; }
        } limit{VMStackLimit};
        VMStackLimit = INT32_MAX;
        CompleteFramesIfPending();
        VMStack_Reserve(m_c, reinterpret_cast<uint8_t*>(m_slots), bytes + 64);
        Locate();
        return reinterpret_cast<uint8_t*>(m_slots);
    }
    // The stack code's room rule at the pushes of instruction `i`'s `bytes` of operands (a call's
    // arguments), on the stack it would hold: `room` (the bytes below them and theirs, the reserve
    // and every open with block's frame at its largest) is more than that stack has left only
    // near its end, where the exact test is made. Where it lacks the reserve below them it grows,
    // as the stack code grows after a push, or raises "Stack overflow" at the same depth. False:
    // the error was raised (the level's code has ended).
    [[gnu::always_inline]] bool StackCodePushes(int32_t i, int32_t bytes, int32_t room) {
        if (m_stackSize - m_stackTop < room) [[unlikely]]
            return StackCodePushesNearItsEnd(i, bytes);
        return true;
    }
    [[gnu::noinline, gnu::cold]] bool StackCodePushesNearItsEnd(int32_t i, int32_t bytes) {
        const int32_t withBytes = m_rc->form.withLevels ? OpenWithBytes() : 0;
        const int64_t depth = m_stackTop + m_rc->form.code[size_t(i)].below + withBytes + bytes;
        if (m_stackSize - depth >= kVMStackReserve) return true;
        return GrowStackCodeAt(i, 0);
    }
    // After a handler left `sp`: the run's state back (the handler may have run scripts, moved the
    // block or set a hook) and true where it left `resultBytes` below the window, the pc at `next`
    // and no unwinding pending, all of it tested at once.
    [[gnu::always_inline]] bool Back(const uint8_t* sp, int32_t resultBytes, int32_t next) {
        m_held = 0;
        m_quietEpoch = kAskAgain;  // the handler may have set a hook
        VMCurrentContext = m_c;
        Locate();
        const uint8_t* expected = reinterpret_cast<uint8_t*>(m_slots) - resultBytes;
        return ((reinterpret_cast<uintptr_t>(sp) ^ reinterpret_cast<uintptr_t>(expected)) |
                uint32_t(m_c->pc ^ next) | uint32_t(g_VMUnwindState.pending)) == 0;
    }
    // Back's test failed after instruction `i`'s handler: the run must leave (an unwinding is
    // pending, or the handler ended the run or left other than `resultBytes` below the window,
    // which is raised here while the run's code goes on). False.
    [[gnu::noinline, gnu::cold]] bool Lost(int32_t i, const uint8_t* sp, int32_t resultBytes);
    // Whether the handler that left `sp` (`resultBytes` of result) returned with frames popped under
    // the run, which the level ended goes on after (m_framesPopped, GoOnWhereTheFramesLeft).
    [[gnu::noinline, gnu::cold]] bool FramesPopped(const uint8_t* sp, int32_t resultBytes);
    [[gnu::noinline]] bool CallBuiltin(const RInsn& in);
    // The `n` (at most four: a kernel's arity) values from `args` up in the opposite order.
    [[gnu::always_inline]] static void ReverseArguments(RValue* args, int32_t n) {
        const auto swap = [](RValue* x, RValue* y) {
            const VM_ValueBits a = VM_ReadValueBits(x), b = VM_ReadValueBits(y);
            VM_WriteValueBits(x, b);
            VM_WriteValueBits(y, a);
        };
        if (n >= 2) swap(args, args + n - 1);
        if (n == 4) swap(args + 1, args + 2);
    }
    // The rest of CallBuiltin once its `in.b` arguments lie moved at `args` up.
    bool CallBuiltinMoved(const RInsn& in, RValue* args);
    // The call of a builtin whose site holds its handler and name (`h`, read at the bindings'
    // epoch in force), with no profiler counting calls and its arguments aligned: the steps of the
    // general way in its order, without the record's lookup and the tests the site answered. A
    // builtin that raises, reenters or unwinds is met as the general way meets it.
    [[gnu::always_inline]] bool CallBuiltinLean(const RInsn& in, RValue* args, int32_t n,
                                                const VMRegisterCode::HandOff& h, int32_t i);
    // The site of builtin call `in` (its hand-off record `h`) given the builtin's handler and
    // running name, where the lean way may take it (no profiler, no throw's call).
    [[gnu::noinline, gnu::cold]] void KnowBuiltin(const RInsn& in, VMRegisterCode::HandOff& h);
    // A handler's call at hand-off record `h` with `n` arguments below the window: the arguments
    // held for a raise, the frames made whole and the call's position set; the context.
    [[gnu::always_inline]] VMContext* EnterHandler(int32_t n, const VMRegisterCode::HandOff& h);
    // A handler's `result` into dst once the call is back past `placed` (its slot below the window,
    // where a lost level finds it); false where the call ended the level's code.
    [[gnu::always_inline]] bool GiveHandlerResult(const RInsn& in, uint8_t* placed, const RValue& result,
                                                  const VMRegisterCode::HandOff& h, int32_t i);
    // CallBuiltinMoved's body, inline in CallBuiltin with the builtin's call (one routine between
    // the loop and the handler, where there were three).
    // (`i`: the call's instruction of the translation, SrcOf(in).)
    [[gnu::always_inline]] bool CallBuiltinMovedInline(const RInsn& in, RValue* args, int32_t i);
    // The builtin of call `in` by the kernel the stack loop runs it by (VM_BuiltinKernels.h), on
    // its arguments moved to `args` up, while its id holds the kernel's handler, no profiler counts
    // builtin calls and they lie aligned: its result into dst. False, with nothing changed, where
    // the kernel leaves the call to the builtin (a kernel raises nothing and runs no script).
    [[gnu::always_inline]] bool RunKernel(const RInsn& in, RValue* args) {
        const auto kernel = vmbuiltin::Kernel(in.mask);
        if (VM_InlineKernelMoved(kernel, int32_t(in.arg)) || g_VMDebuggerHooks.profilerPush ||
            (reinterpret_cast<uintptr_t>(args) & 7))
            return false;
        const uint8_t* result = VM_RunInlineBuiltin(kernel, reinterpret_cast<uint8_t*>(args));
        if (!result) return false;
        StoreTyped(SlotAt(m_slots, in.dstAt), kVar, result);
        return true;
    }

    // Release of the window and the stack left as instruction `pos` of the stack code finds it.
    uint8_t* Leave() {
        Locate();
        ReleaseLevelWindow(m_slots, m_rc);
        return m_top;
    }

    // ---- script calls between register frames ----

    // The window of the level in hand (m_slots): locals unset, temporaries holding nothing, then
    // the constants its cases read there (borrowed: the code's own table holds their references;
    // the known-real shapes read theirs from that table, so a window holds only those before
    // them). A slot's kind is all that a release and an unset local's read look at before the
    // slot is first written, so the locals and temporaries get only that.
    void OpenWindow() {
        if (const int32_t bare = m_rc->bareKinds) {
            // (The window's end is the level's top; the slots below its first temporary are the
            // room below the window, as below: eight kinds are written for five temporaries or
            // more, so at most three lie below it.)
            auto* const end = reinterpret_cast<RValue*>(m_top);
            end[-1].kind = VALUE_UNDEFINED;
            end[-2].kind = VALUE_UNDEFINED;
            end[-3].kind = VALUE_UNDEFINED;
            end[-4].kind = VALUE_UNDEFINED;
            if (bare > 4) {
                end[-5].kind = VALUE_UNDEFINED;
                end[-6].kind = VALUE_UNDEFINED;
                end[-7].kind = VALUE_UNDEFINED;
                end[-8].kind = VALUE_UNDEFINED;
            }
            return;
        }
        // (By the slots' addresses: a window is a few slots, and counting them costs as much.)
        RValue* s = m_slots;
        RValue* const localsEnd = s + m_rc->locals;
        RValue* const ownedEnd = s + m_rc->owned;
        RValue* const windowEnd = s + m_rc->slots;
        if (m_rc->owned - m_rc->locals <= 4) {
            // A few temporaries (most calls' windows): four kinds written down from their end,
            // without a loop. Those below the first temporary are locals, set next, or the room
            // below the window, which every level has (enterBytes) and nothing holds yet.
            ownedEnd[-1].kind = VALUE_UNDEFINED;
            ownedEnd[-2].kind = VALUE_UNDEFINED;
            ownedEnd[-3].kind = VALUE_UNDEFINED;
            ownedEnd[-4].kind = VALUE_UNDEFINED;
        } else {
            for (RValue* t = localsEnd; t < ownedEnd; ++t) t->kind = VALUE_UNDEFINED;
        }
        for (; s < localsEnd; ++s) s->kind = VALUE_UNSET;
        s = ownedEnd;
        // (A call's window has a few constants: copied inline, not by the library's copy.)
        for (const RValue* c = m_rc->constants.data(); s < windowEnd; ++c, ++s) *s = *c;
    }
    bool Nested() const { return m_depth > 0; }
    // The window of the level whose form is `rc` and whose first slot is `slots`: the run's level.
    void SetLevel(VMRegisterCode* rc, RValue* slots) {
        m_rc = rc;
        m_consts = rc->constants.data();
        m_slots = slots;
        m_top = reinterpret_cast<uint8_t*>(slots + rc->slots);
    }
    // The callers' windows let go of, innermost first, and the run back at its first level. Each
    // level's frame lies just above its window and its caller's window just above that frame's
    // arguments; an unwinding may have popped the frames already, leaving them and the windows
    // where they lie.
    void ReleaseCallers() {
        if (m_depth > 0) CompleteFramesIfPending();
        while (m_depth > 0) {
            const auto* frame = reinterpret_cast<const VMFrame*>(m_slots + m_rc->slots);
            VMRegisterCode* caller = frame->callerCode ? frame->callerCode->m_register : nullptr;
            if (frame->marker != kVMFrameMarker || !frame->callerInRegisters || !caller) [[unlikely]]
                break;  // not a frame of this run's: nothing further is known to be a window
            --m_depth;
            const uint8_t* argsEnd = reinterpret_cast<const uint8_t*>(VMFrameArgs(frame) + frame->argCount);
            SetLevel(caller, reinterpret_cast<RValue*>(const_cast<uint8_t*>(argsEnd) + frame->argShift));
            ReleaseLevelWindow(m_slots, m_rc);
        }
        m_depth = 0;
        Locate();
    }
    // Every window let go of; the stack left as the first level's way out finds it.
    uint8_t* LeaveAll() {
        Leave();
        ReleaseCallers();
        return m_top;
    }
    // Whether a call may enter its callee on the form: the switch on and no hook asking for the
    // stack form. Asked again only after something outside the loop ran (see m_quiet).
    bool CallsQuiet() {
        if (m_quietEpoch != g_VMCodeEpoch) [[unlikely]]
            return QuietAgain();
        return true;
    }
    // Whether nothing asks for the stack form's hooks, asked again after something outside the
    // loop ran (a hand-off clears m_quietEpoch): a call the common entry refused for that alone is
    // entered by it after all (Loop's kCallScript and kCallValue), not by EnterCallee or
    // EnterMethod, which ask the same and take three times its instructions.
    [[gnu::noinline]] bool QuietAgain() {
        const bool quiet = VMRegisterFormEnabled && HooksQuiet();
        m_quietEpoch = quiet ? g_VMCodeEpoch : kAskAgain;
        return quiet;
    }
    // The stack code's "Stack overflow" for call `in` of the level in hand, else the simulated
    // stack grown (see EnterCallee). False: the error was raised (the level's code has ended).
    // A call's room test failed (`room` the frame's alone): the frame's own test as the stack code
    // makes it (grown, or "Stack overflow" at the call: false), else `deepest` set, the callee's
    // pushes to be tested once it is entered (CalleeDeepest).
    [[gnu::noinline, gnu::cold]] bool GrowStackCodeOrCallee(const RInsn& in, int32_t room, int32_t stackNeed,
                                                            int32_t withBytes, bool& deepest) {
        if (m_stackSize - m_stackTop - withBytes < room) return GrowStackCodeBy(in, stackNeed);
        deepest = true;
        return true;
    }
    // The callee just entered (the level in hand) tested as the stack code tests its pushes: at
    // the first of its instructions that reaches into the reserve the stack grows, or "Stack
    // overflow" is raised there (false); where a call of its own reaches it first, that call
    // tests it.
    [[gnu::noinline, gnu::cold]] bool CalleeDeepest() {
        for (const auto& d : m_rc->form.deepest) {
            const int64_t depth = m_stackTop + d.bytes + (d.call ? int64_t(sizeof(VMFrame)) : 0);
            if (m_stackSize - depth >= kVMStackReserve) continue;
            return d.call || GrowStackCodeAt(d.at, 0);
        }
        return true;
    }
    [[gnu::noinline, gnu::cold]] bool GrowStackCodeBy(const RInsn& in, int32_t stackNeed) {
        return GrowStackCodeAt(SrcOf(in), stackNeed);
    }
    [[gnu::noinline, gnu::cold]] bool GrowStackCodeAt(int32_t i, int32_t stackNeed) {
        bool overflow = false;
        const int64_t grown = VMStack_GrownSize(m_stackSize, stackNeed, &overflow);
        if (overflow) {
            Position(i);
            VM_EndRun(m_c);
            VMFatalError(m_c, "Stack overflow");
            return false;
        }
        m_stackSize = grown;
        return true;
    }
    // The block grown by `need` bytes below the window (past the limit: the block holds the
    // windows besides what the stack code would hold). False: the level's code has ended.
    [[gnu::noinline, gnu::cold]] bool GrowBlock(const RInsn& in, int32_t need) {
        Position(SrcOf(in));
        struct Limit {
            int64_t saved;
            ~Limit() { VMStackLimit = saved; }
        } limit{VMStackLimit};
        VMStackLimit = INT32_MAX;
        VMStack_Grow(m_c, reinterpret_cast<uint8_t*>(m_slots), need);
        if (g_VMUnwindState.pending || m_c->pc >= m_c->codeSize) return false;
        Locate();
        return true;
    }
    // Enters the callee of call `in` (kCallScript) on its register form: its arguments moved out of
    // the call's temporaries into a frame below the window, padded to its declared count and
    // pushed as the stack machine's call pushes it (the same depth count, call-stack record and
    // room check with its "Stack overflow"), its own window below that frame. The frame keeps the
    // caller's level (its call and the stack code's depth); the caller's window lies just above
    // the frame's arguments. 1: entered; 0: the call goes the general way; -1: the call ended the
    // level's code (an error while suppressed).
    int EnterCallee(const RInsn& in) {
        if (m_rc->callsEpoch != g_VMCodeEpoch) [[unlikely]]
            m_rc->CheckCalls();
        VMRegisterCode::CallSite& site = m_rc->calls[size_t(in.target)];
        if (!site.code) [[unlikely]]
            return 0;
        VMRegisterCode* const callee = site.code->m_register;
        if (!callee || callee != site.callee) [[unlikely]]
            if (!KnowCallee(site, callee, m_rc->form.withLevels)) return 0;
        if (!CallsQuiet()) [[unlikely]]
            return 0;
        // The stack code's own room check of this call, on the stack it would hold (each level's
        // values at its call where the form has its window): it grows and raises "Stack overflow"
        // at the same call of the same depth.
        const int32_t withBytes = m_rc->form.withLevels ? OpenWithBytes() : 0;
        bool deepest = false;
        if (m_stackSize - m_stackTop - withBytes < site.stackRoom) [[unlikely]]
            if (!GrowStackCodeOrCallee(in, site.stackRoom - callee->deepestRoom, site.stackNeed, withBytes,
                                       deepest))
                return -1;
        // The block itself holds the windows too: it grows past the limit by what they take.
        if (reinterpret_cast<uint8_t*>(m_slots) - m_c->stackBlock < site.blockRoom) [[unlikely]]
            if (!GrowBlock(in, site.blockRoom - kVMStackReserve)) return -1;
        RValue* const args = m_slots - site.total;
        MoveArguments(in, site.count, args);
        PassOn(site, args);
        for (int32_t k = site.count; k < site.total; ++k)
            VM_StoreUndefined(reinterpret_cast<uint8_t*>(args + k));
        EnterFrame(args, site.total, site.code, callee, m_c->self,
                   {site.below + withBytes, site.at, site.next, site.resumeIndex});
        if (deepest && !CalleeDeepest()) [[unlikely]]
            return -1;
        return 1;
    }
    // The caller's arguments the call passes on (CallSite::passedArgument) copied into the callee's
    // `args`, over the undefined their temporaries held (MoveArguments moved those).
    [[gnu::always_inline]] void PassOn(const VMRegisterCode::CallSite& site, RValue* args) {
        if (site.passedArgument[0] >= 0) {
            CopyInSlot(args + site.passedArgument[0], m_slots + site.passedSlot[0]);
            if (site.passedArgument[1] >= 0)
                CopyInSlot(args + site.passedArgument[1], m_slots + site.passedSlot[1]);
        }
    }
    // PassOn where the call moved nothing (CallSite::onlyPassed): the arguments' slots hold no value
    // of ours.
    [[gnu::always_inline]] void PassOnFresh(const VMRegisterCode::CallSite& site, RValue* args) {
        if (site.passedArgument[0] >= 0) {
            args[site.passedArgument[0]].kind = VALUE_UNDEFINED;
            CopyInSlot(args + site.passedArgument[0], m_slots + site.passedSlot[0]);
            if (site.passedArgument[1] >= 0) {
                args[site.passedArgument[1]].kind = VALUE_UNDEFINED;
                CopyInSlot(args + site.passedArgument[1], m_slots + site.passedSlot[1]);
            }
        }
    }
    // A call whose argument0 its number case laid below the window (CallSite::laid), going any way
    // but EnterQuick's: the argument moved back into its temporary, where those ways take it (the
    // temporary held no reference: see LayFirstArguments).
    [[gnu::noinline]] void Unlay(const RInsn& in) {
        const VMRegisterCode::CallSite& site = m_rc->calls[size_t(in.target)];
        VM_MoveValueBits(SlotAt(m_slots, in.aAt) + site.count - 1, m_slots - site.total);
    }
    // The site's callee's form known anew (see CallSite::callee): false where there is none or it
    // reads an argument the frame lacks (the call goes the general way).
    [[gnu::noinline]] static bool KnowCallee(VMRegisterCode::CallSite& site, VMRegisterCode* callee,
                                             int32_t withLevels) {
        if (!callee || callee->highestArgument >= site.total) return false;
        site.callee = callee;
        site.stackRoom =
            site.below + 16 * site.count + site.stackNeed + int32_t(kVMStackReserve) + callee->deepestRoom;
        site.blockRoom = site.argBytes + callee->enterBytes + int32_t(kVMStackReserve);
        site.quickEpoch = site.count == site.total && withLevels == 0 ? g_VMCodeEpoch : 0;
        return true;
    }
    // The common script call, entered by the loop itself: the site knows its callee's form, the
    // call passes the frame's whole count, the caller opens no with block, nothing asks for the
    // stack form and both stacks have the room. False (nothing changed): EnterCallee takes it.
    [[gnu::always_inline]] bool EnterQuick(const RInsn& in) {
        VMRegisterCode* const rc = m_rc;
        const VMRegisterCode::CallSite& site = rc->calls[size_t(in.target)];
        VMRegisterCode* const callee = site.callee;
        RValue* const args = m_slots - site.total;
        // (`quickEpoch` is set with the callee at the epoch it was known in: see CallSite; the
        // run's quiet epoch is that epoch while nothing asks for the stack form.)
        if (site.quickEpoch != m_quietEpoch || m_stackSize - m_stackTop < site.stackRoom ||
            reinterpret_cast<uint8_t*>(m_slots) - m_c->stackBlock < site.blockRoom ||
            (reinterpret_cast<uintptr_t>(args) & 7))
            return false;
        // (The site's words read before the stores, which might write them for all the compiler knows.)
        CCode* const code = site.code;
        const int32_t total = site.total, at = site.at, belowArgs = site.belowArgs;
        if (site.onlyPassed) {
            PassOnFresh(site, args);
        } else {
            if (const int32_t moved = site.count - site.laid) MoveArguments(in, moved, args + site.laid);
            PassOn(site, args);
        }
        VMFrame* const frame = PushQuickFrame(args, total, code, in);
        EnterLevelPast<false>(frame, code, callee, at, belowArgs);
        return true;
    }
    // Where a call site resumes the caller: the bytes the stack code holds below the arguments, the
    // call's own instruction (of the loop's form), the stack code's position and record past it.
    struct Resume {
        int32_t below, at, next, resumeIndex;
    };
    // The frame of a callee entered on its register form (EnterCallee, EnterMethod): its `total`
    // arguments at `args` below the window, pushed as the stack machine's call pushes it with
    // `self`, the caller's level kept, the callee's window opened below it. A call's frame
    // (`kLight`) is written in part (see PushLightFrame); a construction's whole.
    template <bool kLight = true>
    [[gnu::always_inline]] void EnterFrame(RValue* args, int32_t total, CCode* code, VMRegisterCode* callee,
                                           KQObjectBase* self, const Resume& resume) {
        VMFrame* frame;
        if (kLight && !(reinterpret_cast<uintptr_t>(args) & 7)) [[likely]] {
            frame = PushLightFrame(args, total, code, self);
        } else {
            // A whole frame ends the walk of CompleteFrames: those in part below it are completed
            // first (a construction's are already, at its Position).
            CompleteFramesIfPending();
            frame =
                vmframe::PushFrame<false, true, true>(m_c, reinterpret_cast<uint8_t*>(args), total, code,
                                                      code->m_buffer, self, resume.next, resume.resumeIndex);
        }
        EnterLevel(frame, total, code, callee, resume.at, resume.below);
    }
    // The rest of EnterFrame once `frame` is pushed: the caller's level kept in it (its call `at`,
    // the stack code's depth, which grows by the `below` bytes under the arguments, the arguments
    // and the frame), the callee's level the run's and its window opened. (`kLocals` false: a
    // frame of PushQuickFrame, whose callee keeps its caller's locals and call depth until the
    // frame is completed, and whose call is the instruction the frame holds already: its index
    // is written by CompleteFrames, the only reader of it before the frame's return.)
    template <bool kLocals = true>
    [[gnu::always_inline]] void EnterLevel(VMFrame* frame, int32_t total, CCode* code, VMRegisterCode* callee,
                                           int32_t at, int32_t below) {
        EnterLevelPast<kLocals>(frame, code, callee, at, below + 16 * int64_t(total));
    }
    // The same, given the bytes below the arguments and the arguments' together (`belowArgs`, a
    // script call's site keeps them: CallSite::belowArgs).
    template <bool kLocals = true>
    [[gnu::always_inline]] void EnterLevelPast(VMFrame* frame, CCode* code, VMRegisterCode* callee,
                                               int32_t at, int64_t belowArgs) {
        if (kLocals) CallerCall(frame) = at;
        CallerStackTop(frame) = int32_t(m_stackTop);
        // Its locals are its slots: nothing else can see them, so no struct is made.
        if (kLocals) {
            m_c->locals = nullptr;
            m_c->localsSupplied = 1;
            ++m_c->callDepth;
        }
        ++VMRegisterCalls;
        m_c->currentPosition = code->m_startOffset;
        ++m_depth;
        // (The stack code's arguments move down to 8-byte alignment as these would.)
        const int64_t argsEnd = m_stackTop + belowArgs;
        m_stackTop = argsEnd + (argsEnd & 7) + int64_t(sizeof(VMFrame));
        SetLevel(callee, reinterpret_cast<RValue*>(frame) - callee->slots);
        OpenWindow();
    }
    // The frame of a call between two levels of the run as far as the loop reads it: the marker,
    // the argument count, the caller's state the return gives back (locals, self, other, code,
    // buffer, with state), no try record yet (the return tests it; a try the callee opens hangs
    // its record here, and the completion leaves it) and, written by EnterFrame, the caller's call and stack top. Its caller
    // frame's distance, return position and record and saved prototype follow from
    // the caller's level (its code's form, its window just above the frame's arguments, the
    // call's site) and are written by CompleteFrames before anything outside the loop can read
    // the frame. The context switched to the callee as PushFrame switches it.
    [[gnu::always_inline]] VMFrame* PushLightFrame(RValue* args, int32_t total, CCode* code,
                                                   KQObjectBase* self) {
        VMContext* const c = m_c;
        auto* frame = reinterpret_cast<VMFrame*>(args) - 1;
        frame->marker = kVMFrameMarker;
        frame->argCount = total;
        frame->callerLocalsSupplied = c->localsSupplied;
        frame->construction = 0;
        frame->tryRecord = nullptr;
        frame->callerWithState = c->withState;
        std::memcpy(&frame->callerLocals, &c->locals, 32);
        VMBuffer* const callerBuffer = c->buffer;
        frame->callerBuffer = callerBuffer;
        frame->argShift = 0;
        frame->callerInRegisters = kLightFrame;
        c->withState = 0;
        c->self = self;
        c->code = code;
        c->buffer = code->m_buffer;  // (its mirror at the first door: see MirrorBuffer)
        c->frame = frame;
        vmframe::SetArrayOwnerOf(self);
        return frame;
    }
    // The frame of the loop's own call (EnterQuick) as far as the loop reads it: the argument
    // count, its mark (`construction`), the caller's code and buffer (the return finds the caller's
    // form and code by them) and, written by EnterLevel, the caller's call and stack top. The
    // context switches only its code, buffer, frame and array owner (its call depth is not
    // counted): the caller's self and other are the callee's, and the callee reads no locals
    // struct, opens no with block and no try block before a door out of the loop, where
    // CompleteFrames writes the frame's marker, no try record and the caller's state (the
    // context's, then) into the frame, counts the call's depth and gives the context the callee's
    // state (no locals struct, no with block).
    [[gnu::always_inline]] VMFrame* PushQuickFrame(RValue* args, int32_t total, CCode* code,
                                                   const RInsn& call) {
        return PushQuick<false>(args, total, code, call, nullptr);
    }
    // The frame of the loop's own method call (EnterMethodQuick): PushQuickFrame's, with the
    // caller's self kept in it and the context's self the callee's. The rest of the caller's state
    // (locals, other, with state) stays the context's until CompleteFrames, as for a script call.
    [[gnu::always_inline]] VMFrame* PushQuickMethodFrame(RValue* args, int32_t total, CCode* code,
                                                         KQObjectBase* self, const RInsn& call) {
        return PushQuick<true>(args, total, code, call, self);
    }
    // Both (`kMethod`: a method's, its self `self`), the caller's call instruction in the
    // prototype's word.
    template <bool kMethod>
    [[gnu::always_inline]] VMFrame* PushQuick(RValue* args, int32_t total, CCode* code, const RInsn& call,
                                              KQObjectBase* self) {
        VMContext* const c = m_c;
        auto* frame = reinterpret_cast<VMFrame*>(args) - 1;
        frame->argCount = total;
        SetQuickCaller(frame, &call);
        frame->construction = kMethod ? kQuickMethodCall : kQuickCall;
        if (kMethod) frame->callerSelf = c->self;
        frame->callerCode = c->code;
        VMBuffer* const callerBuffer = c->buffer;
        frame->callerBuffer = callerBuffer;
        frame->callerInRegisters = kMethod ? kQuickMethodFrame : kQuickFrame;
        if (kMethod) c->self = self;
        c->code = code;
        // The buffer alone: the context's mirror of it (its code, size and prepared records) is
        // read by nothing in the loop, only past a door, and CompleteFrames, which every door runs
        // while this frame is pending, writes it (MirrorBuffer). The return writes it whole.
        c->buffer = code->m_buffer;
        c->frame = frame;
        vmframe::SetArrayOwnerOf(kMethod ? self : c->self);
        return frame;
    }
    // The context's mirror of its buffer (its code, size and prepared records), which the loop's
    // own call (PushQuick) leaves as its caller's: written where it differs. While the innermost
    // frame is one of PushQuick's, only the loop has run since the call (every door completes the
    // frame first); a return into a level writes the mirror of the level's buffer whole.
    static void MirrorBuffer(VMContext* c) {
        const VMBuffer* const buffer = c->buffer;
        if (c->bytecodeBase != buffer->m_code || c->fastCode != buffer->m_preparedFast) {
            c->bytecodeBase = buffer->m_code;
            c->codeSize = buffer->m_size;
            c->fastCode = static_cast<const VMFastInsn*>(buffer->m_preparedFast);
        }
    }
    // Whether the innermost frame is a call's written in part: CompleteFrames must run before
    // anything outside the loop (a handler, a builtin, an error, the stack's growth) can read it.
    bool FramesPending() const { return m_c->frame->callerInRegisters >= kLightFrame; }
    void CompleteFramesIfPending() {
        if (FramesPending()) [[unlikely]]
            CompleteFrames();
    }
    // Every frame written in part, innermost out, completed as PushFrame would have written it.
    // The frames outside the first complete one were completed with it or before it.
    // A frame of PushQuickFrame gets the caller's state first: the state its callee ran in (the
    // context's for the innermost, else the one the frame of the callee's own call keeps), which
    // then becomes the callee's own (no locals struct, no with block).
    [[gnu::noinline]] void CompleteFrames() {
        uint8_t* const end = m_c->stackBlock + m_c->stackSize;
        VMContext* const c = m_c;
        MirrorBuffer(c);
        VMFrame* inner = nullptr;  // the frame of the call the level in hand made, none for the innermost
        for (VMFrame* frame = c->frame; frame->callerInRegisters >= kLightFrame;) {
            const VMRegisterCode* caller = frame->callerCode->m_register;
            const RInsn* callAt;
            if (frame->callerInRegisters >= kQuickFrame) {
                // (Its call was kept as the instruction itself: see EnterLevelPast.)
                callAt = static_cast<const RInsn*>(QuickCaller(frame));
                CallerCall(frame) = int32_t(callAt - caller->fast.data());
                // (A method's frame holds its caller's self already; the self the context or the
                // inner frame holds is the method's own and stays.)
                KQObjectBase* const methodCallerSelf = frame->callerSelf;
                // The caller's state, held by the inner frame (or the context, innermost), moves
                // into this frame; what held it becomes the callee's own.
                const auto take = [frame](auto& locals, auto& self, auto& other, auto& supplied,
                                          auto& withState) {
                    frame->callerLocals = locals;
                    frame->callerSelf = self;
                    frame->callerOther = other;
                    frame->callerLocalsSupplied = supplied;
                    frame->callerWithState = withState;
                    locals = nullptr;
                    supplied = 1;
                    withState = 0;
                };
                if (inner)
                    take(inner->callerLocals, inner->callerSelf, inner->callerOther,
                         inner->callerLocalsSupplied, inner->callerWithState);
                else
                    take(c->locals, c->self, c->other, c->localsSupplied, c->withState);
                if (frame->callerInRegisters == kQuickMethodFrame) frame->callerSelf = methodCallerSelf;
                frame->marker = kVMFrameMarker;
                frame->tryRecord = nullptr;
                frame->argShift = 0;
                frame->construction = 0;
                ++c->callDepth;
            } else {
                callAt = &caller->fast[size_t(CallerCall(frame))];
            }
            const RValue* callerSlots = VMFrameArgs(frame) + frame->argCount;
            auto* callerFrame = reinterpret_cast<VMFrame*>(const_cast<RValue*>(callerSlots + caller->slots));
            const RInsn& call = *callAt;
            int32_t next, resumeIndex;
            if (call.op == kCallScript) {
                const VMRegisterCode::CallSite& site = caller->calls[size_t(call.target)];
                next = site.next;
                resumeIndex = site.resumeIndex;
            } else if (call.op == kConstruct) {
                // A construction's frame: no record, which its pops know it by.
                next = caller->constructions[size_t(call.target)].next;
                resumeIndex = -1;
            } else {
                const VMRegisterCode::ValueCall& site = caller->valueCalls[size_t(call.target)];
                next = site.next;
                resumeIndex = site.resumeIndex;
            }
            frame->returnPosition = next;
            frame->resumeIndex = resumeIndex;
            frame->callerFramePosition = int32_t(end - reinterpret_cast<uint8_t*>(callerFrame));
            frame->selfSavedPrototype = nullptr;
            frame->callerInRegisters = 1;
            inner = frame;
            frame = callerFrame;
        }
    }
    // A method call's self: the function's bound self, else the struct the call names (its
    // temporary, or read where it lies); null for anything else (the general entry decides).
    [[gnu::always_inline]] static KQObjectBase* MethodSelf(const CScriptRef* fn, const RValue* selfValue) {
        if (RValue_Kind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj)
            return fn->m_boundSelf.pObj;
        if (RValue_Kind(selfValue) == VALUE_OBJECT && selfValue->pObj) return selfValue->pObj;
        return nullptr;
    }
    // The common method call, entered by the loop itself: a function that never had a member
    // store, of a method the site knows (ValueCall::Known::quickEpoch: the call
    // passes the frame's whole count, its caller opens no with block), its self the bound one or
    // the struct below the function, nothing asking for the stack form and both stacks with the
    // room. False (nothing changed): EnterMethod takes it.
    [[gnu::always_inline]] bool EnterMethodQuick(const RInsn& in) {
        const int32_t n = CountOf(in);
        RValue* const selfSlot = SlotAt(m_slots, in.aAt) + n;
        const RValue* const fnSlot = selfSlot + 1;
        // (A kind word carrying flags goes EnterMethod's way.)
        if (fnSlot->kind != VALUE_OBJECT) return false;
        KQObjectBase* const object = fnSlot->pObj;
        if (!object || !object->m_plainFunction) return false;
        const auto* const fn = static_cast<const CScriptRef*>(object);
        const VMRegisterCode::ValueCall& site = m_rc->valueCalls[size_t(in.target)];
        // (A site calling the methods of several kinds by turns finds each one's entry: events.)
        const CScript* const script = fn->m_script;
        const VMRegisterCode::ValueCall::Known* found = site.known;
        if (found->script != script) [[unlikely]] {
            if (found[1].script == script)
                found += 1;
            else if (found[2].script == script)
                found += 2;
            else if (found[3].script == script)
                found += 3;
            else
                return false;
        }
        static_assert(VMRegisterCode::ValueCall::kKnown == 4);
        const VMRegisterCode::ValueCall::Known& known = *found;
        if (known.quickEpoch != m_quietEpoch) return false;
        // The self: the bound one, else the struct in the self's temporary or, read where it lies,
        // in its local or argument (`selfAt`: no test of which).
        const RValue* const selfValue = m_slots + site.selfAt;
        KQObjectBase* const callSelf = MethodSelf(fn, selfValue);
        if (!callSelf) return false;
        const int32_t total = known.total;
        RValue* const args = m_slots - total;
        // A self's temporary holding a count (a text, an array below a bound method) is let go of
        // by EnterMethod; one never written (a self read where it lies) holds none.
        if (m_stackSize - m_stackTop < known.stackRoom ||
            reinterpret_cast<uint8_t*>(m_slots) - m_c->stackBlock < known.blockRoom ||
            (reinterpret_cast<uintptr_t>(args) & 7) || ((kCountedBits >> (selfSlot->kind & 31)) & 1))
            return false;
        // The self's temporary and the function's hold no count now: their kinds are all there is
        // to let go of.
        selfSlot->kind = VALUE_UNDEFINED;
        selfSlot[1].kind = VALUE_UNDEFINED;
        MoveArguments(in, n, args);
        VMFrame* const frame = PushQuickMethodFrame(args, total, known.code, callSelf, in);
        EnterLevel<false>(frame, total, known.code, known.callee, site.at, site.below);
        return true;
    }
    // The site's entry for the method `script` (what depends on the script alone): the first
    // entry tested on its own (most sites call one method), then the others, else one made by
    // KnowMethod; null where the form cannot take the call.
    [[gnu::always_inline]] const VMRegisterCode::ValueCall::Known* KnownFor(VMRegisterCode::ValueCall& site,
                                                                            const CScript* script,
                                                                            int32_t n) {
        const VMRegisterCode::ValueCall::Known* known = site.known;
        if (known->script == script && site.knownEpoch == g_VMCodeEpoch) [[likely]]
            return known;
        if (site.knownEpoch == g_VMCodeEpoch)
            for (int32_t k = 1; k < VMRegisterCode::ValueCall::kKnown; ++k)
                if (site.known[k].script == script) return &site.known[k];
        return KnowMethod(site, script, n, m_rc->form.withLevels);
    }
    // The stack code's room check of a call of a known entry (see EnterCallee), then the block's
    // room for its frame; false when the call ended the level's code. `deepest`: the callee's own
    // pushes are to be walked once it is entered (CalleeDeepest).
    [[gnu::always_inline]] bool RoomForKnown(const RInsn& in, const VMRegisterCode::ValueCall::Known& known,
                                             int32_t withBytes, bool& deepest) {
        if (m_stackSize - m_stackTop - withBytes < known.stackRoom) [[unlikely]]
            if (!GrowStackCodeOrCallee(in, known.stackRoom - known.callee->deepestRoom, known.stackNeed,
                                       withBytes, deepest))
                return false;
        if (reinterpret_cast<uint8_t*>(m_slots) - m_c->stackBlock < int64_t(known.need) + kVMStackReserve)
            [[unlikely]]
            if (!GrowBlock(in, known.need)) return false;
        return true;
    }
    // Enters the method of function-value call `in` (kCallValue) on its register form, as the
    // stack code's call of a function value enters it: a script function with no members (so no
    // bound arguments and no declared length) whose code has a register form and is no
    // constructor, its self the bound one, else the struct the value below the function holds.
    // The self value is let go of and the function value dropped (the stack code's frame
    // overwrites both); then as EnterCallee, with that self in the frame. Anything else (a value
    // naming an instance, a builtin's method, a value that cannot be called, a method with no
    // register form or reading an argument its frame lacks) goes the general way. 1: entered;
    // 0: the general way; -1: the call ended the level's code (an error while suppressed).
    template <bool kSelfInLocal>
    int EnterMethod(const RInsn& in) {
        const int32_t n = CountOf(in);
        const RValue* fnSlot = SlotAt(m_slots, in.aAt) + n + 1;
        if (RValue_Kind(fnSlot) != VALUE_OBJECT) return 0;
        KQObjectBase* object = fnSlot->pObj;
        if (!object) return 0;
        // (A function that never had a member store says so in one byte.)
        if (!object->m_plainFunction) [[unlikely]]
            if (object->m_objectKind != OBJECT_KIND_FUNCTION || object->m_slots ||
                (object->m_propertyMap && object->m_propertyMap->Count() != 0))
                return 0;
        auto* fn = static_cast<CScriptRef*>(object);
        // (A null script, a builtin's method, meets no entry: KnowMethod refuses it.)
        const CScript* const script = fn->m_script;
        VMRegisterCode::ValueCall& site = m_rc->valueCalls[size_t(in.target)];
        const VMRegisterCode::ValueCall::Known* const known = KnownFor(site, script, n);
        if (!known) return 0;
        // The self value: in its temporary, or read where it lies in its local or argument (which
        // the callee cannot store to and which holds it through the call).
        const RValue* const selfValue = kSelfInLocal ? m_slots + site.selfLocal : fnSlot - 1;
        KQObjectBase* const callSelf = MethodSelf(fn, selfValue);
        if (!callSelf) return 0;
        if (!CallsQuiet()) [[unlikely]]
            return 0;
        const int32_t withBytes = m_rc->form.withLevels ? OpenWithBytes() : 0;
        bool deepest = false;
        if (!RoomForKnown(in, *known, withBytes, deepest)) return -1;
        RValue* const selfSlot = SlotAt(m_slots, in.aAt) + n;
        // Only a text or an array below the function holds a count to let go of: a struct (the
        // usual self) holds none, so it is not taken through the release's tests of its kind. A
        // self read from its local left its temporary as it was.
        if (!kSelfInLocal) {
            if ((kCountedBits >> (selfSlot->kind & 31)) & 1) RValue_Free(selfSlot);
            selfSlot->kind = VALUE_UNDEFINED;
        }
        selfSlot[1].kind = VALUE_UNDEFINED;
        const int32_t total = known->total;
        RValue* const args = m_slots - total;
        MoveArguments(in, n, args);
        for (int32_t k = n; k < total; ++k) VM_StoreUndefined(reinterpret_cast<uint8_t*>(args + k));
        EnterFrame(args, total, known->code, known->callee, callSelf,
                   {site.below + withBytes, site.at, site.next, site.resumeIndex});
        if (deepest && !CalleeDeepest()) [[unlikely]]
            return -1;
        return 1;
    }
    // A function-value call `in` (kCallValue) whose function is a builtin's method (a function
    // object with a native handler and no script; bound, with no members, so no bound arguments), its self
    // the bound one or the struct the value below the function holds: made here as the call
    // instruction makes it (the handler with that self and the caller's other, a null owner on the
    // collector's root stack for its run, the arguments let go of after it), without the operands
    // pushed for a hand-off. Its arguments lie below the window as a builtin's do, so a raise, an
    // unwinding or a handler that reenters meets what a builtin's call leaves. 1: made; 0: the
    // general way (nothing changed); -1: the call ended the level's code.
    template <bool kSelfInLocal>
    [[gnu::noinline]] int CallNativeMethod(const RInsn& in) {
        const int32_t n = CountOf(in);
        RValue* const selfSlot = SlotAt(m_slots, in.aAt) + n;
        RValue* const fnSlot = selfSlot + 1;
        // (Arguments off alignment are handed over as an aligned copy: the general way.)
        if (RValue_Kind(fnSlot) != VALUE_OBJECT ||
            (reinterpret_cast<uintptr_t>(m_slots) & (alignof(RValue) - 1)))
            return 0;
        KQObjectBase* const object = fnSlot->pObj;
        if (!object || object->m_objectKind != OBJECT_KIND_FUNCTION) return 0;
        auto* const fn = static_cast<CScriptRef*>(object);
        const BuiltinHandler handler = fn->m_nativeFunction;
        if (fn->m_script || !handler) return 0;
        // (Only a bound method's members can hold arguments bound with it.)
        if (!object->m_plainFunction && RValue_Kind(&fn->m_boundSelf) == VALUE_OBJECT &&
            fn->m_boundSelf.pObj &&
            (object->m_slots || (object->m_propertyMap && object->m_propertyMap->Count() != 0)))
            return 0;
        const RValue* const selfValue =
            kSelfInLocal ? m_slots + m_rc->valueCalls[size_t(in.target)].selfLocal : selfSlot;
        KQObjectBase* const callSelf = MethodSelf(fn, selfValue);
        if (!callSelf) return 0;
        const int32_t i = SrcOf(in);
        const VMRegisterCode::HandOff& h = m_rc->handOffs[size_t(i)];
        if (!StackCodePushes(i, h.bytes, h.room)) return -1;
        // (The block may have moved.)
        RValue* const args = reinterpret_cast<RValue*>(RoomBelow(16 * n)) - n;
        RValue* const self = SlotAt(m_slots, in.aAt) + n;
        if (!kSelfInLocal) {
            if ((kCountedBits >> (self->kind & 31)) & 1) RValue_Free(self);
            self->kind = VALUE_UNDEFINED;
        }
        self[1].kind = VALUE_UNDEFINED;
        MoveArguments(in, n, args);
        VMContext* const c = EnterHandler(n, h);
        RValue result;
        result.kind = VALUE_UNDEFINED;
        {
            GCOwnerScope owner(nullptr);
            handler(result, JS_AsInstance(callSelf), JS_AsInstance(c->other), n, args);
        }
        VMCurrentContext = c;
        uint8_t* const placed = reinterpret_cast<uint8_t*>(args + n - 1);
        if (g_VMUnwindState.pending) [[unlikely]] {
            RValue_Free(&result);
            vmframe::ReleaseSlots(reinterpret_cast<uint8_t*>(args), reinterpret_cast<uint8_t*>(args + n));
            Back(reinterpret_cast<uint8_t*>(args), 16, h.next);
            Lost(i, reinterpret_cast<uint8_t*>(args), 16);
            return -1;
        }
        vmcall::ReleaseArguments(reinterpret_cast<uint8_t*>(args), n);
        return GiveHandlerResult(in, placed, result, h, i) ? 1 : -1;
    }
    // Enters the script script_execute call `in` (kCallExecute) names on its register form, as the
    // stack loop enters it: its index (argument0, in the call's last temporary) a real naming a
    // script, the id still that builtin's; the site's entries keyed by the script as a method
    // call's (KnowMethod: a form, no constructor, no argument read past the frame's). The index
    // is dropped (a real holds nothing) and the other arguments become the frame's, the caller's
    // self its self. Anything else (a builtin's id, no such script, an index of another kind, a
    // hook) goes kCallBuiltin's way, whose builtin raises the error of a bad index. 1: entered;
    // 0: not; -1: the call ended the level's code.
    int EnterExecute(const RInsn& in) {
        const int32_t n = CountOf(in) - 1;
        RValue* const index = SlotAt(m_slots, in.aAt) + n;
        if (RValue_Kind(index) != VALUE_REAL ||
            BuiltinHandlerAt(int32_t(in.arg)) != VM_ScriptExecuteHandler())
            return 0;
        const int32_t id = TruncateToInt32(index->val);
        const CScript* const script =
            id >= kScriptFunctionIdBase ? Script_Get(id - kScriptFunctionIdBase) : nullptr;
        if (!script) return 0;
        VMRegisterCode::ValueCall& site = m_rc->valueCalls[size_t(in.target)];
        const VMRegisterCode::ValueCall::Known* const known = KnownFor(site, script, n);
        if (!known) return 0;
        if (!CallsQuiet()) [[unlikely]]
            return 0;
        const int32_t withBytes = m_rc->form.withLevels ? OpenWithBytes() : 0;
        bool deepest = false;
        if (!RoomForKnown(in, *known, withBytes, deepest)) return -1;
        // (The block may have moved.)
        SlotAt(m_slots, in.aAt)[n].kind = VALUE_UNDEFINED;
        const int32_t total = known->total;
        RValue* const args = m_slots - total;
        MoveArguments(in, n, args);
        for (int32_t k = n; k < total; ++k) VM_StoreUndefined(reinterpret_cast<uint8_t*>(args + k));
        EnterFrame(args, total, known->code, known->callee, m_c->self,
                   {site.below + withBytes, site.at, site.next, site.resumeIndex});
        if (deepest && !CalleeDeepest()) [[unlikely]]
            return -1;
        return 1;
    }
    // What `site` knows of a method whose script is `script`, called with `n` arguments, where the
    // form enters it (code with a register form, no constructor, reading no argument past those
    // its frame gets), its entry filled anew (every entry forgotten first when the code epoch
    // moved); null (the site left as it was): the call goes the general way.
    [[gnu::noinline, gnu::cold]] static const VMRegisterCode::ValueCall::Known* KnowMethod(
        VMRegisterCode::ValueCall& site, const CScript* script, int32_t n, int32_t withLevels) {
        CCode* const code = script ? script->m_code : nullptr;
        VMRegisterCode* const callee = code ? code->m_register : nullptr;
        if (!callee || (code->m_flags & kCodeFlagConstructor)) return nullptr;
        const int32_t total = std::max(n, code->m_argumentCount);
        if (callee->highestArgument >= total) return nullptr;
        if (site.knownEpoch != g_VMCodeEpoch) {
            for (auto& k : site.known) k.script = VMRegisterCode::ValueCall::kNoScript;
            site.nextKnown = 0;
            site.knownEpoch = g_VMCodeEpoch;
        }
        VMRegisterCode::ValueCall::Known* known = &site.known[site.nextKnown];
        site.nextKnown = (site.nextKnown + 1) % VMRegisterCode::ValueCall::kKnown;
        known->script = script;
        known->code = code;
        known->callee = callee;
        known->total = total;
        known->stackNeed = 16 * (total - n) + int32_t(sizeof(VMFrame));
        known->stackRoom = site.below + 16 * n + known->stackNeed + kVMStackReserve + callee->deepestRoom;
        known->need = 16 * total + callee->enterBytes;
        known->blockRoom = int64_t(known->need) + kVMStackReserve;
        known->quickEpoch = n == total && withLevels == 0 ? g_VMCodeEpoch : 0;
        return known;
    }
    // Whether none of the slots return `in` lists (see ReturnToCaller) holds a text or an array now,
    // so that the return has nothing to let go of: a local whose kind the translation could not
    // tell holding a number (skirmish's methods) or a struct (guards), which holds no count.
    [[gnu::always_inline]] bool ListedHoldNoReference(const RInsn& in) const {
        const int32_t* listed = m_rc->releases.data() + in.target;
        const int32_t* const end = listed + in.cache;
        for (; listed < end; ++listed)
            if ((kCountedBits >> (m_slots[*listed].kind & 31)) & 1) return false;
        return true;
    }
    // The callee's way back: its window and its frame go (its arguments with it, the caller's
    // state back) as the stack machine's return pops it, and the caller's call gets `value` in
    // its destination; the caller's instruction of the call. The window's slots let go of: the
    // `count` listed from `first` on in VMRegisterCode::releases; all of them for a count below 0.
    [[gnu::noinline]] const RInsn* ReturnToCaller(const RValue& value, int32_t first, int32_t count) {
        if (count >= 0) {
            for (int32_t k = 0; k < count; ++k) {
                const int32_t s = m_rc->releases[size_t(first + k)];
                if (s < m_rc->locals)
                    ReleaseLocalSlot(m_slots + s);
                else if (RValue_IsRefKind(m_slots[s].kind))
                    RValue_Free(m_slots + s);
            }
        } else {
            ReleaseLevelWindow(m_slots, m_rc);
        }
        VMFrame* frame = m_c->frame;
        // (A frame of PushQuickFrame holds no try record: a try block's entry completes it.)
        if (frame->construction == kQuickCall) return PopToCaller<true>(value);
        if (frame->construction == kQuickMethodCall) return PopToCaller<true, true>(value);
        if (frame->tryRecord) [[unlikely]]
            CloseTryBlocks();
        if (frame->construction) [[unlikely]]
            return ReturnConstructed(value);
        return PopToCaller(value);
    }
    // The return of a call's frame once its window is let go of (ReturnToCaller; the loop's own
    // where the return lists no slot and the frame is no construction's and holds no try record).
    // (`kQuick`: the frame is one of PushQuickFrame never completed; `kMethod`: of
    // PushQuickMethodFrame.)
    template <bool kQuick = false, bool kMethod = false>
    [[gnu::always_inline]] const RInsn* PopToCaller(const RValue& value) {
        RValue* slots;
        return PopToCaller<kQuick, false, kMethod>(value, nullptr, slots);
    }
    // The same, the caller's member caches and window given to the loop's own registers (`caches`,
    // `slots`, with m_fast) before the value is stored: the store may write any memory, so what
    // the loop read back from the run's fields after it would wait on it.
    template <bool kQuick = false, bool kMethod = false>
    [[gnu::always_inline]] const RInsn* PopToCaller(const RValue& value, vmfast::MemberCache*& caches,
                                                    RValue*& slots) {
        return PopToCaller<kQuick, true, kMethod>(value, &caches, slots);
    }
    template <bool kQuick, bool kLoop, bool kMethod>
    [[gnu::always_inline]] const RInsn* PopToCaller(const RValue& value, vmfast::MemberCache** caches,
                                                    RValue*& slots) {
        VMFrame* const frame = m_c->frame;
        const int32_t call = CallerCall(frame);
        const RInsn* const quickCall = kQuick ? static_cast<const RInsn*>(QuickCaller(frame)) : nullptr;
        m_stackTop = CallerStackTop(frame);
        if (!kQuick) --m_c->callDepth;
        --m_depth;
        VMRegisterCode* rc;
        if (kQuick) {
            rc = PopQuickFrame<kMethod>(frame, slots);
        } else {
            PopLightFrame(frame);
            rc = m_rc;
            slots = m_slots;
        }
        const RInsn* const fast = rc->fast.data();
        if (kLoop) {
            m_fast = fast;
            *caches = rc->caches.data();
        }
        const RInsn* pc = kQuick ? quickCall : fast + call;
        RValue* dst = SlotAt(slots, pc->dstAt);
        if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
        CopyWords(dst, &value);
        return pc;
    }
    // The pop of a frame of PushQuickFrame or PushQuickMethodFrame never completed: the context is
    // the caller's but for its code, buffer and frame (and a method's self, which the frame holds);
    // the callee's arguments let go of as PopLightFrame lets them go. The caller's form, its window
    // into `slots` (both the run's level too).
    template <bool kMethod>
    [[gnu::always_inline]] VMRegisterCode* PopQuickFrame(VMFrame* frame, RValue*& slots) {
        VMContext* const c = m_c;
        CCode* const callerCode = frame->callerCode;
        c->code = callerCode;
        if (kMethod) {
            KQObjectBase* const callerSelf = frame->callerSelf;
            c->self = callerSelf;
            vmframe::SetArrayOwnerOf(callerSelf);
        }
        VMBuffer* const buffer = frame->callerBuffer;
        if (c->buffer != buffer) {  // (the caller's buffer ran already: it is prepared)
            c->buffer = buffer;
            c->bytecodeBase = buffer->m_code;
            c->codeSize = buffer->m_size;
            c->fastCode = static_cast<const VMFastInsn*>(buffer->m_preparedFast);
        }
        auto* const args = reinterpret_cast<uint8_t*>(VMFrameArgs(frame));
        uint8_t* const argsEnd = args + 16 * int64_t(frame->argCount);
        VMRegisterCode* const rc = callerCode->m_register;
        slots = reinterpret_cast<RValue*>(argsEnd);
        SetLevel(rc, slots);
        c->frame = reinterpret_cast<VMFrame*>(slots + rc->slots);
        // (One to three arguments tested without the loop, as MoveArguments moves them; none first,
        // a call of code over globals passes none.)
        const auto release = [](uint8_t* slot) {
            if (vmframe::SlotHoldsReference(slot)) [[unlikely]]
                vmframe::ReleaseSlots(slot, slot + 16);
        };
        const int32_t n = frame->argCount;
        if (n == 0) {
        } else if (n == 1) {
            release(args);
        } else if (n == 2) {
            release(args);
            release(args + 16);
        } else if (n == 3) {
            release(args);
            release(args + 16);
            release(args + 32);
        } else {
            for (uint8_t* slot = args; slot < argsEnd; slot += 16) release(slot);
        }
        return rc;
    }
    // The pop of a call's frame, written in part or whole (PushLightFrame, CompleteFrames): the
    // caller's state back as PopCallFrame gives it, its frame found above its window (its level
    // the run's from here on), the callee's arguments let go of; the caller's window.
    [[gnu::always_inline]] RValue* PopLightFrame(VMFrame* frame) {
        VMContext* const c = m_c;
        CCode* const calleeCode = c->code;
        const VMBuffer* const calleeBuffer = c->buffer;
        KQObjectBase* const calleeLocals = c->locals;
        const int32_t calleeLocalsSupplied = c->localsSupplied;
        KQObjectBase* const callerSelf = frame->callerSelf;
        VMBuffer* const buffer = frame->callerBuffer;
        std::memcpy(&c->locals, &frame->callerLocals, 32);
        c->localsSupplied = frame->callerLocalsSupplied;
        c->buffer = buffer;
        c->withState = frame->callerWithState;
        auto* const args = reinterpret_cast<uint8_t*>(VMFrameArgs(frame));
        auto* const callerSlots =
            reinterpret_cast<RValue*>(args + 16 * int64_t(frame->argCount) + frame->argShift);
        SetLevel(frame->callerCode->m_register, callerSlots);
        c->frame = reinterpret_cast<VMFrame*>(m_top);
        if (!calleeLocalsSupplied && calleeLocals) [[unlikely]]
            VM_LeaveCallLocals(c, calleeCode, calleeBuffer->m_localsPrivate, calleeLocals);
        if (calleeBuffer != buffer) [[unlikely]] {
            vmframe::ResumePoint resume;
            vmframe::ResumeInBuffer(c, buffer, false, resume);
        }
        // The arguments lie below the caller's window from here on, where nothing reads a slot
        // before writing it (a call's arguments, a hand-off's pushes): only references are let go
        // of, the rest left as they lie (a return reads a number among them after the pop).
        uint8_t* const argsEnd = args + 16 * int64_t(frame->argCount);
        for (uint8_t* slot = args; slot < argsEnd; slot += 16)
            if (vmframe::SlotHoldsReference(slot)) [[unlikely]]
                vmframe::ReleaseSlots(slot, slot + 16);
        vmframe::SetArrayOwnerOf(callerSelf);
        return callerSlots;
    }
    // ---- constructions by `new` as frames of the run ----

    // Construction `in` (kConstruct): its values moved below the window as the stack code's call
    // pushes them (the constructor on top); a script constructor found as the stack loop finds it
    // (VM_FindConstruction) whose code has a register form reading no argument its frame lacks is
    // made as the stack loop makes it: the struct (into the constructor's place at once, where the
    // run holds it), with no frame when its whole code is its leading stores, else entered as a
    // construction's frame (VMFrame::construction, self the struct, its caller's builtin name and
    // array owner kept) whose return hands the struct to dst (ReturnConstructed). The stack code's
    // room rule for a construction's frame holds on the stack it would have: where that stack lacks
    // the room, the builtin makes it, as the stack loop's does. Anything else: the builtin's call.
    // 1: entered; 2: entered at m_enterAt, its leading stores made; 0: made (dst holds the result);
    // -1: the call ended the level's code.
    int Construct(const RInsn& in) {
        const int32_t n = CountOf(in);
        uint8_t* bottom = RoomBelow(16 * n);
        auto* values = reinterpret_cast<RValue*>(bottom) - n;
        MoveArguments(in, n, values);
        // A raise from here on leaves the values to whoever catches it.
        m_heldTypes = WholeTypes();
        m_heldCount = n;
        m_held = n;
        VMRegisterCode::Construction& site = m_rc->constructions[size_t(in.target)];
        // The stack code's pushes of the values (below the open with blocks' frames, as a call's
        // are: see EnterCallee) grow its block where they reach into its reserve.
        const int32_t withBytes = m_rc->form.withLevels ? OpenWithBytes() : 0;
        if (m_stackSize - (m_stackTop + site.below + withBytes + 16 * int64_t(n)) < kVMStackReserve)
            [[unlikely]]
            if (!GrowStackCodeBy(in, 0)) {
                ReleaseHeld();
                return -1;
            }
        // The stack loop's record of the call: its call-site cache is the construction's own.
        // (The buffer's records: the context's mirror of them may still be the caller's, MirrorBuffer.)
        const auto* const fast = static_cast<const VMFastInsn*>(m_c->buffer->m_preparedFast);
        const VMFastInsn* record = fast ? fast + (site.resumeIndex - 1) : nullptr;
        VMConstruction c;
        VMRegisterCode* callee = nullptr;
        if (record && record->op == kFastCallNew && CallsQuiet() &&
            VM_FindConstruction(m_c, record, reinterpret_cast<uint8_t*>(values), c, &site.lookup))
            callee = c.site->code->m_register;
        const int32_t total = c.passed + c.missing;
        // The stack code's frame at its values' place, and the room it would find below it.
        const int64_t frameAt = m_stackTop + site.below + withBytes + 16 * int64_t(n) - 16 +
                                16 * int64_t(c.missing) + int64_t(sizeof(VMFrame));
        if (!callee || callee->highestArgument >= total) [[unlikely]]
            return CallBuiltinMoved(in, values) ? 0 : -1;
        // Where that stack lacks the frame's room it grows as for a call's frame.
        if (m_stackSize - frameAt < kVMStackReserve) [[unlikely]]
            if (!GrowStackCodeBy(in, 16 * c.missing + int32_t(sizeof(VMFrame)))) {
                ReleaseHeld();
                return -1;
            }
        // The block holds the callee's window below its frame besides (past the limit, as a call's).
        const int32_t need = 16 * c.missing + int32_t(sizeof(VMFrame)) + callee->enterBytes;
        if (reinterpret_cast<uint8_t*>(values) - m_c->stackBlock < int64_t(need) + kVMStackReserve)
            [[unlikely]] {
            if (!GrowBlock(in, 16 * n + need)) {
                ReleaseHeld();
                return -1;
            }
            values = m_slots - n;
        }
        // The struct lies in the constructor's place from here on (objects are not counted). Made
        // whole, it raises nothing and runs no script, so the context's position is set only for a
        // frame (the builtin's way sets its own).
        KQObjectBase* made = nullptr;
        uint8_t* const out = VM_NewConstructedWhole(c, reinterpret_cast<uint8_t*>(values), &made);
        if (!made) [[unlikely]]
            return CallBuiltinMoved(in, values) ? 0 : -1;
        if (out) {
            m_held = 0;
            StoreTyped(SlotAt(m_slots, in.dstAt), kVar, out);
            VM_StoreUndefined(out);
            return 0;
        }
        RValue* const args = values + 1 - c.missing;
        if (c.missing > 0) {
            if (c.passed > 0) std::memmove(static_cast<void*>(args), values + 1, size_t(c.passed) * 16);
            for (int32_t k = c.passed; k < total; ++k)
                VM_StoreUndefined(reinterpret_cast<uint8_t*>(args + k));
        }
        m_held = 0;
        const int64_t callerOwner = CurrentArrayOwner;
        const char* callerName = CurrentBuiltinName;
        if (!(reinterpret_cast<uintptr_t>(args) & 7)) [[likely]] {
            // Written in part as a call's frame (the mark, the caller's builtin name and array owner
            // besides): CompleteFrames writes the rest at the first door, from this site.
            EnterFrame(args, total, c.site->code, callee, made,
                       {site.below + withBytes, site.at, site.next, -1});
        } else {
            Position(SrcOf(in));
            EnterFrame<false>(args, total, c.site->code, callee, made,
                              {site.below + withBytes, site.at, site.next, -1});
        }
        vmframe::MarkConstruction(m_c->frame, int32_t(in.arg), callerOwner, callerName);
        // Its leading stores made ahead where they fit, as the stack loop makes them: the frame
        // starts after them.
        return callee->pairsAt >= 0 ? MakePairsAhead(c, callee, made, args, total) : 1;
    }
    // The leading stores of construction `c`'s constructor (code `callee`, its frame just entered
    // with `total` arguments at `args`) made in the struct `made` where they fit: 2 (the frame
    // starts at m_enterAt, past them), else 1 (it runs them).
    [[gnu::noinline]] int MakePairsAhead(const VMConstruction& c, VMRegisterCode* callee, KQObjectBase* made,
                                         RValue* args, int32_t total) {
        if (callee->pairsAt == 0) {
            callee->pairsEnd = VM_PairsEnd(c);
            callee->pairsAt = callee->pairsEnd >= 0 ? AfterPairs(callee, callee->pairsEnd) : -1;
            if (callee->pairsAt <= 0) {
                callee->pairsAt = -1;
                return 1;
            }
        }
        const int32_t ahead =
            VM_MakePairsAhead(c, made, reinterpret_cast<uint8_t*>(args), total, callee->pairsEnd);
        if (ahead > 0) {
            m_enterAt = callee->pairsAt;
            return 2;
        }
        if (ahead < 0) {  // read anew: asked again at the next construction
            callee->pairsAt = 0;
        }
        return 1;
    }
    // The instruction of `callee` where its code past its leading stores (which end at stack record
    // `end`) starts: every instruction before it one of theirs, none after it; 0 where none does.
    static int32_t AfterPairs(const VMRegisterCode* callee, int32_t end) {
        const auto record = [callee](size_t k) {
            const int32_t src = callee->srcs[k];
            return uint32_t(src) < callee->steps.size() ? callee->steps[size_t(src)].index : -1;
        };
        const size_t count = callee->fast.size();
        size_t k = 0;
        while (k < count && record(k) >= 0 && record(k) < end) ++k;
        if (k == 0 || k == count) return 0;
        for (size_t j = k; j < count; ++j)
            if (record(j) < end) return 0;
        return int32_t(k);
    }
    // The return of a construction's frame: popped as the stack machine pops one (the callee's
    // arguments released, the caller's state, builtin name and array owner back) and its struct
    // into the call's destination, what the code returned let go of, as the builtin lets go of it.
    [[gnu::noinline]] const RInsn* ReturnConstructed(RValue value) {
        VMFrame* frame = m_c->frame;
        // A frame the run pushed (written in part or whole) whose constructor made no locals
        // struct: popped as a call's (PopLightFrame), then what a construction's pop gives back
        // besides.
        if (frame->callerInRegisters && !m_c->locals) [[likely]] {
            KQObjectBase* const made = m_c->self;
            KQObjectBase* const constructed = (m_c->code->m_flags & kCodeFlagConstructor) ? made : nullptr;
            const int32_t call = CallerCall(frame);
            m_stackTop = CallerStackTop(frame);
            --m_c->callDepth;
            --m_depth;
            const int64_t callerOwner = frame->callerArrayOwner;
            const char* const callerName = frame->callerBuiltinName;
            PopLightFrame(frame);
            if (constructed) {
                CurrentArrayOwner = callerOwner;
                CurrentBuiltinName = callerName;
            }
            vmframe::HandBack(value, constructed);
            const RInsn* pc = m_rc->fast.data() + call;
            Put(SlotAt(m_slots, pc->dstAt), value);
            return pc;
        }
        CompleteFramesIfPending();
        const int32_t call = CallerCall(frame);
        m_stackTop = CallerStackTop(frame);
        auto* callerFrame =
            reinterpret_cast<VMFrame*>(m_c->stackBlock + m_c->stackSize - frame->callerFramePosition);
        --m_c->callDepth;
        --m_depth;
        vmframe::ResumePoint resume;
        auto* callerSlots =
            reinterpret_cast<RValue*>(vmframe::PopFrame<true>(m_c, frame, callerFrame, resume));
        vmframe::HandBack(value, resume.constructed);
        SetLevel(m_c->code->m_register, callerSlots);
        const RInsn* pc = m_rc->fast.data() + call;
        Put(SlotAt(m_slots, pc->dstAt), value);
        return pc;
    }
    static const uint8_t* WholeTypes() {
        static constexpr auto kWhole = [] {
            std::array<uint8_t, kVMRegisterMaxCallArguments> t{};
            t.fill(kVar);
            return t;
        }();
        return kWhole.data();
    }

    // What a return gives its caller: moved from a temporary, else copied.
    RValue Returned(const Insn& in) {
        RValue value;
        RValue* from = At(in.a);
        CopyWords(&value, from);
        if (IsTemp(in.a))
            from->kind = VALUE_UNDEFINED;
        else
            RValue_TakeReference(value.kind, value.ptr);
        return value;
    }
    // The same from the loop's form of the return (kTakeA: a temporary).
    static RValue Returned(const RInsn& in, RValue* S) {
        RValue* from = SlotAt(S, in.aAt);
        RValue value;
        CopyWords(&value, from);
        if (in.flags & kTakeA)
            from->kind = VALUE_UNDEFINED;
        else
            RValue_TakeReference(value.kind, value.ptr);
        return value;
    }
    uint8_t* Finish(const Insn& in);
    // kBufferAccess at `in`: true when the access took the call (its value in the call's dst).
    // A call of its own: inline, its body cost the loop's other cases a few tenths of a percent
    // (the held-out programs, the compiler's layout of the loop), more than the call costs replay.
    [[gnu::noinline]] static bool BufferAccess(const RInsn& in, RValue* S) {
        const RInsn& call = (&in)[2];
        const RValue* const h = SlotAt(S, (&in)[1].aAt);
        const auto kernel = vmbuiltin::Kernel(call.mask);
        const uint32_t hk = RValue_Kind(h);
        if ((hk != VALUE_REAL && hk != VALUE_BOOL) || VM_InlineKernelMoved(kernel, int32_t(call.arg)) ||
            g_VMDebuggerHooks.profilerPush) [[unlikely]]
            return false;
        const int32_t type = int32_t(in.arg);
        RValue v;
        if (kernel == vmbuiltin::kBufferRead) {
            if (!VM_InlineBufferAccessesOf(type).read(h->val, type, v)) return false;
        } else {
            RValue* const written = SlotAt(S, call.aAt);
            // (By its two words: the value was most often stored a moment ago in parts.)
            vmfast::CopyWords(&v, written);
            if (!VM_InlineBufferAccessesOf(type).write(h->val, type, v)) return false;
            written->kind = VALUE_UNDEFINED;  // a number: nothing to let go of
        }
        // The access wrote `v` in parts just now: read by its pieces (VM_ReadValueBits), so the
        // read does not wait for those stores to reach the cache.
        StoreResultBits(SlotAt(S, call.dstAt), VM_ReadValueBits(&v));
        return true;
    }
    // The return of a run of its own at its first level into m_result: the value moved or copied
    // out, the window let go of, the run ended with nothing left on the stack (as the stack code's
    // ret at depth 0 leaves it once its value is taken). The common one (a temporary's value, no
    // with block, nothing else in the window to let go of: a builtin's comparator or callback)
    // calls nothing, so it saves no registers; any other goes to GiveResultReleasing.
    [[gnu::noinline]] uint8_t* GiveResult(const RInsn& in, RValue* S) {
        // (S is the window's first slot: every way back into the loop sets it.)
        if (!(in.flags & kTakeA) || m_rc->form.withLevels) [[unlikely]]
            return GiveResultReleasing(in, S);
        RValue* const from = SlotAt(S, in.aAt);
        const RValue value = *from;
        from->kind = VALUE_UNDEFINED;
        for (const RValue *slot = S, *end = S + m_rc->owned; slot < end; ++slot) {
            if (RValue_IsRefKind(slot->kind)) [[unlikely]]
                return GiveAfterRelease(in, S, value);
        }
        return GiveEnded(in, value);
    }
    [[gnu::noinline]] uint8_t* GiveAfterRelease(const RInsn& in, RValue* S, const RValue value) {
        ReleaseWindowInline(S, m_rc->locals, m_rc->owned);
        return GiveEnded(in, value);
    }
    [[gnu::noinline]] uint8_t* GiveResultReleasing(const RInsn& in, RValue* S) {
        const RValue value = Returned(in, S);
        if (m_rc->form.withLevels) [[unlikely]]
            ReleaseLevelWindow(S, m_rc);
        else
            ReleaseWindowInline(S, m_rc->locals, m_rc->owned);
        return GiveEnded(in, value);
    }
    // The value into m_result and the run ended where the stack code's ret at depth 0 ends it. A
    // held call's context goes off the chain now, and its next call sets its position: only the
    // end's mark is written.
    [[gnu::always_inline]] uint8_t* GiveEnded(const RInsn& in, const RValue& value) {
        *m_result = value;
        if (m_heldCall) {
            m_c->pc = m_c->codeSize;
            return m_top;
        }
        m_c->currentPosition = m_rc->form.code[size_t(SrcOf(in))].pos;
        m_c->pc = m_c->codeSize;
        m_c->handlerIndex = VMContext_InstructionCount(m_c);
        return m_top;
    }

    // The bytes the open with blocks' frames of the level in hand hold on the stack code beyond the
    // frame of one instance a call's site counts for each (a list's frame 16 more, a frame whose
    // second instance is still to come 8): what a call inside the blocks adds to the stack code's
    // depth, so that "Stack overflow" comes at the same call.
    [[gnu::noinline]] int32_t OpenWithBytes() const {
        const vmreg::Translation& form = m_rc->form;
        int32_t bytes = 0;
        for (int32_t level = 0; level < form.withLevels; ++level) {
            const RValue* w = m_slots + form.withSlots + vmreg::kWithSlots * level;
            if (RValue_Kind(w + 2) != VALUE_INT64) continue;
            bytes += w[2].v64 == kWithListFrameMark ? 16 : w[2].v64 != 0 ? 8 : 0;
        }
        return bytes;
    }

    // pushenv (kEnterWith) by its handler, on its target pushed below the window as the stack code
    // holds it: the frame it makes there goes into the level's iteration slots (its errors, the
    // instances it collects and the list it allocates are the stack code's). 1: the block runs; 0:
    // nothing to visit (the block's end next); -1: the level ended (an error, an unwinding).
    int EnterWith(const RInsn& in) {
        uint8_t* sp = RoomBelow(64);
        if (in.aAt >= 0) {  // (-1 scaled)
            sp -= 16;
            std::memcpy(sp, SlotAt(m_slots, in.aAt), 16);
            SlotAt(m_slots, in.aAt)->kind = VALUE_UNDEFINED;
        }
        if (!in.mask) {
            sp -= 4;
            VM_Store<int32_t>(sp, in.cache);
        }
        const int32_t i = SrcOf(in);
        const Insn& src = m_rc->form.code[size_t(i)];
        const int32_t next = m_rc->steps[size_t(i)].next;
        const int32_t skip = src.pos + 4 * vm::WordBranchOffset(src.word);
        Position(i);
        m_held = 0;  // the handler lets go of the value it takes on every way
        sp = DoPushEnv(src.word, sp, m_c->bytecodeBase + src.pos + 4, m_c);
        m_quietEpoch = kAskAgain;
        VMCurrentContext = m_c;
        Locate();
        if (g_VMUnwindState.pending) return -1;
        const auto* bottom = reinterpret_cast<const uint8_t*>(m_slots);
        const int64_t bytes = bottom - sp;
        if ((m_c->pc != next && m_c->pc != skip) || (bytes != 24 && bytes != 32 && bytes != 40))
            [[unlikely]] {
            if (bytes == 40 && VM_Load<int64_t>(sp) == kWithListFrameMark)
                MemFree(reinterpret_cast<void*>(intptr_t(VM_Load<int64_t>(sp + 16))));
            return Lost(i, sp, 0) ? 1 : -1;
        }
        RValue* w = m_slots + in.arg;
        PutWithWord(w, VM_Load<int64_t>(bottom - 8));       // self
        PutWithWord(w + 1, VM_Load<int64_t>(bottom - 16));  // other
        PutWithWord(w + 2, VM_Load<int64_t>(sp));           // 0, the second instance, or the list's mark
        PutWithWord(w + 3, bytes == 40 ? VM_Load<int64_t>(sp + 16) : 0);  // the list
        PutWithWord(w + 4, bytes == 40 ? VM_Load<int64_t>(sp + 8) : 0);   // its cursor
        return m_c->pc == next ? 1 : 0;
    }

    // ---- try blocks ----

    // The try blocks a return leaves open on the level's frame closed, as the stack machine's
    // return frees them (a return inside a try block, with no unhook before it).
    [[gnu::noinline, gnu::cold]] void CloseTryBlocks() {
        while (m_c->frame->tryRecord) VM_CloseTryBlock(m_c);
    }

    // kTryEnter: the record opened on the level's frame with the offsets in the hook's temporaries,
    // resuming at the stack code's depth of the hook; its undefined result into dst. False (nothing
    // done) where the call's own case must run it.
    [[gnu::noinline]] bool TryEnter(const RInsn& in, RValue* S) {
        if (g_VMDebuggerHooks.profilerPush || BuiltinHandlerAt(int32_t(in.arg)) != &F_TryHook) return false;
        // The stack code's pushes: the finally's offset first (the deeper temporary), then the catch's:
        // their constants, where the translation saw them.
        int32_t offsets[2];
        if (in.target >= 0) {
            offsets[0] = m_rc->tryOffsets[size_t(in.target)].first;
            offsets[1] = m_rc->tryOffsets[size_t(in.target)].second;
        } else {
            for (int32_t k = 0; k < 2; ++k) {
                const RValue* v = SlotAt(S, in.aAt) + 1 - k;
                const uint32_t kind = RValue_Kind(v);
                if (kind == VALUE_REAL)
                    offsets[k] = TruncateToInt32(v->val);
                else if (kind == VALUE_INT32 || kind == VALUE_INT64)
                    offsets[k] = RValueToInt32(v);
                else
                    return false;
            }
        }
        const int32_t withBytes = m_rc->form.withLevels ? OpenWithBytes() : 0;
        CompleteFramesIfPending();  // the record keeps the level's context
        const int32_t below = m_rc->form.code[size_t(SrcOf(in))].below;
        VM_OpenTryBlockAt(m_c, offsets[0], offsets[1], int32_t(m_stackTop + below + withBytes));
        SetUndefined(SlotAt(S, in.dstAt));
        return true;
    }
    // kTryLeave: the innermost record closed (self and other back); its undefined result into dst.
    [[gnu::noinline]] bool TryLeave(const RInsn& in, RValue* S) {
        if (g_VMDebuggerHooks.profilerPush || BuiltinHandlerAt(int32_t(in.arg)) != &F_TryUnhook) return false;
        VM_CloseTryBlock(m_c);
        SetUndefined(SlotAt(S, in.dstAt));
        return true;
    }
    static void SetUndefined(RValue* dst) {
        if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
        dst->v64 = 0;
        dst->flags = 0;
        dst->kind = VALUE_UNDEFINED;
    }
    // What an error raised inside the loop (the exception being handled) does: a script error raised
    // inside a try block of a level of this run (or of a run around it) is thrown as the script's
    // exception, as the stack loop throws it, and lands where its handler is a level of this run
    // (m_landed the instruction to go on at), else the run leaves with the unwinding pending
    // (m_landed null); true for both. False: it passes through.
    [[gnu::noinline, gnu::cold]] bool CatchRaised() {
        m_landed = nullptr;
        try {
            throw;
        } catch (const KQTXLException& e) {
            VMCurrentContext = m_c;
            if (!g_VMCallHooks.hasEnclosingTry || !g_VMCallHooks.hasEnclosingTry()) return false;
            if (ThrowRaised(e)) m_landed = Land();
            return true;
        } catch (...) {
            return false;
        }
    }
    // Error `e` thrown as the script's exception (the unwinder told the raising level was left at
    // once). False where no unwinding is left pending (the throw ended otherwise).
    [[gnu::noinline, gnu::cold]] bool ThrowRaised(const KQTXLException& e) {
        VMUnwindFromRaise = true;
        struct ClearMark {
            ~ClearMark() { VMUnwindFromRaise = false; }
        } clearMark;
        try {
            JS_Throw(&e.m_value);
        } catch (...) {
            Locate();
            ReleaseLevelWindow(m_slots, m_rc);
            ReleaseCallers();
            throw;
        }
        return g_VMUnwindState.pending;
    }
    // After a handler that returned with frames popped under the run (Lost: an unhandled throw
    // while errors are suppressed): the level whose frame is the context's now goes on after the
    // call it made, the handler's result that call's, the windows of the levels above let go of;
    // its call instruction. Where no level's frame is left (the run's first level was a callee of
    // the stack code), every window is let go of and the run leaves with that result on top, as
    // the stack code has it where its caller goes on: null, `left` the stack.
    [[gnu::noinline, gnu::cold]] const RInsn* GoOnWhereTheFramesLeft(uint8_t*& left) {
        m_framesPopped = false;
        const RValue value = m_passedOn;
        m_passedOn.kind = VALUE_UNDEFINED;
        Locate();
        bool found = false;
        {
            RValue* slots = m_slots;
            VMRegisterCode* rc = m_rc;
            for (int32_t depth = m_depth; depth > 0; --depth) {
                const auto* frame = reinterpret_cast<const VMFrame*>(slots + rc->slots);
                VMRegisterCode* caller = frame->callerCode ? frame->callerCode->m_register : nullptr;
                if (frame->marker != kVMFrameMarker || !frame->callerInRegisters || !caller) break;
                const uint8_t* argsEnd =
                    reinterpret_cast<const uint8_t*>(VMFrameArgs(frame) + frame->argCount);
                slots = reinterpret_cast<RValue*>(const_cast<uint8_t*>(argsEnd) + frame->argShift);
                rc = caller;
                if (reinterpret_cast<const VMFrame*>(slots + rc->slots) == m_c->frame) {
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            left = LeaveAll() - 16;
            VM_StoreValue(left, value);
            return nullptr;
        }
        int32_t call = 0;
        while (reinterpret_cast<const VMFrame*>(m_slots + m_rc->slots) != m_c->frame) {
            ReleaseLevelWindow(m_slots, m_rc);
            auto* frame = reinterpret_cast<VMFrame*>(m_slots + m_rc->slots);
            call = CallerCall(frame);
            m_stackTop = CallerStackTop(frame);
            --m_depth;
            const uint8_t* argsEnd = reinterpret_cast<const uint8_t*>(VMFrameArgs(frame) + frame->argCount);
            SetLevel(frame->callerCode->m_register,
                     reinterpret_cast<RValue*>(const_cast<uint8_t*>(argsEnd) + frame->argShift));
        }
        Locate();
        VMCurrentContext = m_c;
        m_quietEpoch = kAskAgain;
        const RInsn* pc = m_rc->fast.data() + call;
        Put(SlotAt(m_slots, pc->dstAt), value);
        return pc;
    }
    // An unwinding pending whose handler is the frame of a level of this run (the unwinder popped
    // the frames above it, leaving them where they lie): the windows of the levels above let go
    // of, the run at that level, the window's temporaries above the handler's stack let go of (what
    // the code had pushed when it raised), the with blocks opened inside the try left (their lists
    // freed; self and other are the try record's to give back), a copy of the exception in the
    // handler's slot and the unwinding no longer pending: the loop's instruction to go on at. Null
    // where the handler is not this run's (nothing changed).
    [[gnu::noinline, gnu::cold]] const RInsn* Land() {
        if (g_VMUnwindState.resumeContext != m_c) return nullptr;
        Locate();
        // The level whose frame is the handler's, found before anything is let go of.
        {
            RValue* slots = m_slots;
            VMRegisterCode* rc = m_rc;
            for (int32_t depth = m_depth;; --depth) {
                const auto* frame = reinterpret_cast<const VMFrame*>(slots + rc->slots);
                if (frame == m_c->frame) break;
                VMRegisterCode* caller = frame->callerCode ? frame->callerCode->m_register : nullptr;
                if (depth == 0 || frame->marker != kVMFrameMarker || !frame->callerInRegisters || !caller)
                    return nullptr;
                const uint8_t* argsEnd =
                    reinterpret_cast<const uint8_t*>(VMFrameArgs(frame) + frame->argCount);
                slots = reinterpret_cast<RValue*>(const_cast<uint8_t*>(argsEnd) + frame->argShift);
                rc = caller;
            }
        }
        while (reinterpret_cast<const VMFrame*>(m_slots + m_rc->slots) != m_c->frame) {
            ReleaseLevelWindow(m_slots, m_rc);
            const auto* frame = reinterpret_cast<const VMFrame*>(m_slots + m_rc->slots);
            m_stackTop = CallerStackTop(const_cast<VMFrame*>(frame));
            --m_depth;
            const uint8_t* argsEnd = reinterpret_cast<const uint8_t*>(VMFrameArgs(frame) + frame->argCount);
            SetLevel(frame->callerCode->m_register,
                     reinterpret_cast<RValue*>(const_cast<uint8_t*>(argsEnd) + frame->argShift));
        }
        Locate();
        const VMRegisterCode::Landing* landing = nullptr;
        for (const VMRegisterCode::Landing& l : m_rc->landings)
            if (l.pos == m_c->pc) landing = &l;
        if (!landing) [[unlikely]] {
            // (Every hook of a form names a label of it: a record resuming elsewhere is closed and
            // raises, so that an unwinding cannot come back to it.)
            g_VMUnwindState.pending = false;
            const int32_t at = m_c->pc;
            VM_CloseTryBlock(m_c);
            VMFatalError(m_c, "Register form has no handler at %d", at);
            return nullptr;
        }
        ReleaseSlots(m_slots + landing->slot + 1, m_rc->owned - landing->slot - 1);
        const vmreg::Translation& form = m_rc->form;
        for (int32_t level = landing->withOpen; level < form.withLevels; ++level) {
            RValue* w = m_slots + form.withSlots + vmreg::kWithSlots * level;
            if (RValue_Kind(w + 2) == VALUE_INT64) LeaveWithSlots(w, nullptr, false);
        }
        RValue copy{};
        copy.kind = VALUE_UNDEFINED;
        RValue_Copy(&copy, &g_VMUnwindState.exception);
        RValue* slot = m_slots + landing->slot;
        if (RValue_IsRefKind(slot->kind)) RValue_Free(slot);
        *slot = copy;
        g_VMUnwindState.pending = false;
        VMCurrentContext = m_c;
        m_quietEpoch = kAskAgain;
        m_held = 0;
        return m_rc->fast.data() + landing->at;
    }

    // A branch counted as the stack's branch instructions count it (the message pump every so
    // many, at the branch's position).
    void CountBranch(const RInsn& in) {
        if ((++g_BranchCounter & (kVMBranchPumpInterval - 1)) == 0) [[unlikely]]
            Pump(SrcOf(in));
    }
    // `n` branches counted at once (a loop's test run in place of the jump to it): the messages
    // pumped once where the count passes a multiple of the interval, as the two would.
    void CountBranches(const RInsn& in, uint32_t n) {
        if (((g_BranchCounter += n) & (kVMBranchPumpInterval - 1)) < n) [[unlikely]]
            Pump(SrcOf(in));
    }
    [[gnu::noinline]] void Pump(int32_t i) {
        Position(i);
        m_quietEpoch = kAskAgain;  // a debugger may come in with the messages
        Timing_PumpMessages();
        Locate();
    }

    // The operands pushed below the window that are ours to let go of if an error passes (the
    // first `m_held` of the `m_heldCount` of types `m_heldTypes`, top first).
    void ReleaseHeld() {
        uint8_t* p = reinterpret_cast<uint8_t*>(m_slots);
        for (int32_t k = m_heldCount; k-- > m_heldCount - m_held;) {
            const uint8_t type = m_heldTypes[k];
            p -= vm::StackSlotSize(type);
            if (type == kVar) {
                RValue v = VM_LoadValue(p);
                RValue_Free(&v);
                VM_StoreUndefined(p);
            } else if (type == uint8_t(T::String)) {
                if (RefString* text = VM_Load<RefString*>(p)) RefString_Release(text);
                VM_Store<RefString*>(p, nullptr);
            }
        }
        m_held = 0;
    }

    // ---- accesses inline (one per kind; false: nothing changed, the handler's) ----

    // A read's value (its reference taken) into dst.
    [[gnu::always_inline]] static void Put(RValue* dst, const RValue& v) {
        if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
        CopyWords(dst, &v);
    }
    // An operand the access took, as its push and pop would leave it: a temporary's value moved
    // out (its reference now the access's), anything else's reference taken for the copy (`v`:
    // the value taken, typed slots made whole).
    // A text about to be stored into an element for the first time (its slot the only holder of
    // its record: a text just built) takes the record of an equal text already stored
    // (RefString_Tabled), so that equal names held by an array share one record (strsort: 10,000
    // names of 129 texts, read again and again by the sort's compares). A text held elsewhere too
    // (an element moved within its array) is stored as it is, with no lookup.
    [[gnu::always_inline]] static void ShareText(RValue* slot) {
        if ((slot->kind & kKindMask) != VALUE_STRING) return;
        RefString* s = slot->pRefString;
        if (s && s->m_refCount.load(std::memory_order_relaxed) == 1) slot->pRefString = RefString_Tabled(s);
    }
    [[gnu::always_inline]] static void Taken(RValue* slot, bool temp, const RValue& v) {
        if (temp)
            slot->kind = VALUE_UNDEFINED;
        else
            RValue_TakeReference(v.kind, v.ptr);
    }
    // The struct the access names (b), or null where b holds no struct.
    [[gnu::always_inline]] static KQObjectBase* StructOf(const RInsn& in, const RValue* S) {
        return RValue_Kind(SlotAt(S, in.bAt)) == VALUE_OBJECT ? SlotAt(S, in.bAt)->pObj : nullptr;
    }
    // The owner of a member access that is not a global's: self, other or the struct b names.
    [[gnu::always_inline]] KQObjectBase* OwnerOf(const RInsn& in, const RValue* S) const {
        return in.mask == kOwnerSelf ? m_c->self : in.mask == kOwnerOther ? m_c->other : StructOf(in, S);
    }
    // After a hit: the struct operand as its push and the access's pop leave it.
    [[gnu::always_inline]] static void TakeStruct(const RInsn& in, RValue* S) {
        if (in.mask != kOwnerValue) return;
        if (in.flags & kTakeB)
            SlotAt(S, in.bAt)->kind = VALUE_UNDEFINED;
        else
            vmfast::TakeStructReference(SlotAt(S, in.bAt));
    }
    // The value a set takes from a, read by a's stack type as the pop takes it.
    [[gnu::always_inline]] static RValue SetValue(const RInsn& in, RValue* S) {
        if (in.t1 == kVar) return (*SlotAt(S, in.aAt));  // a value, as it lies
        RValue v;
        uint8_t* p = reinterpret_cast<uint8_t*>(SlotAt(S, in.aAt));
        vmfast::TakeValue(in.t1, true, p, v);
        return v;
    }

    // (Other: kGetOther, other's member.)
    template <bool Other = false>
    [[gnu::always_inline]] bool GetMember(const RInsn& in, RValue* S, vmfast::MemberCache& cache) {
        KQObjectBase* owner = Other ? m_c->other : in.mask == kOwnerSelf ? m_c->self : StructOf(in, S);
        if (!owner) return false;
        const int32_t id = int32_t(in.arg & vm::kVarIdMask);
        if ((Other || in.mask == kOwnerSelf) && id < BuiltinInstanceVariableCount &&
            owner->m_objectKind == OBJECT_KIND_INSTANCE) {
            double d;
            if (!vmfast::ReadSelfBuiltin(owner, id, d)) return false;
            // Stored in its parts where it goes (no struct to take: the owner is self or other).
            // Made whole first, it was read back whole at once from the two stores that made it.
            SetReal(SlotAt(S, in.dstAt), d);
            return true;
        }
        RValue v;
        if (!vmfast::ReadOwnCell<true>(vmfast::ReadMemberCell<true>(owner, id, cache), v)) return false;
        // TakeStruct, of the struct b held when it was read (nothing has written b since).
        if (!Other && in.mask == kOwnerValue) {
            if (in.flags & kTakeB)
                SlotAt(S, in.bAt)->kind = VALUE_UNDEFINED;
            else
                vmfast::TakeStructReference(owner);
        }
        Put(SlotAt(S, in.dstAt), v);
        return true;
    }
    // (Other: kSetOther, other's member.)
    template <bool Other = false>
    [[gnu::always_inline]] bool SetMember(const RInsn& in, RValue* S, vmfast::MemberCache& cache) {
        KQObjectBase* owner = Other ? m_c->other : in.mask == kOwnerSelf ? m_c->self : StructOf(in, S);
        if (!owner) return false;
        const int32_t id = int32_t(in.arg & vm::kVarIdMask);
        const RValue v = SetValue(in, S);
        if ((Other || in.mask == kOwnerSelf) && id < BuiltinInstanceVariableCount &&
            owner->m_objectKind == OBJECT_KIND_INSTANCE) {
            // The builtin's real setter takes a number or bool (a value holding a real or bool).
            const uint32_t k = RValue_Kind(&v);
            if ((k != VALUE_REAL && k != VALUE_BOOL) || !vmfast::WriteSelfBuiltin(owner, id, v.val))
                return false;
        } else if (!vmfast::WriteMemberValue<true>(owner, id, v, cache)) {
            return false;
        }
        Taken(SlotAt(S, in.aAt), in.flags & kTakeA, v);
        // TakeStruct, of the struct b held when it was read (a value taken from b leaves its pointer).
        if (!Other && in.mask == kOwnerValue) {
            if (in.flags & kTakeB)
                SlotAt(S, in.bAt)->kind = VALUE_UNDEFINED;
            else
                vmfast::TakeStructReference(owner);
        }
        return true;
    }
    // A member step's number case on reals (`base` kAdd ... kMod): refused for a divisor the
    // general case raises on; the result; the case's destination left holding it as taken by the set.
    [[gnu::always_inline]] static bool StepDivisorRefused(int base, double y) {
        return (base == kDiv && y == 0) || (base == kMod && !(std::fabs(y) >= 1e-10));
    }
    [[gnu::always_inline]] static double StepResult(int base, double x, double y) {
        return base == kAdd   ? x + y
               : base == kSub ? x - y
               : base == kMul ? x * y
               : base == kDiv ? x / y
                              : vmfast::FastFmod(x, y);
    }
    // The number case's other operand of a member step (`op` the case, `get` the member's get):
    // the code's constant, or the slot's number; false where it holds none.
    [[gnu::always_inline]] bool StepOperand(const RInsn& get, const RInsn& op, RValue* S, double& y) const {
        if (get.t2 & kStepConst) {
            y = SlotAt(m_consts, op.aAt)->val;
            return true;
        }
        return Number(SlotAt(S, op.aAt), op.t1, y);
    }
    // The step's real stored into the member's cell, and the case's destination left as the set
    // leaves it: each by a store per field (StoreFields). The member's next read tests its kind at
    // +12 first, often a few instructions on (`self.y += self.vy` after `self.vy += g`, the next
    // call's `self.total`), and the next step reads the destination's kind before it writes it;
    // a read at +12 inside one 8-byte store of the flags and the kind waits for that store to
    // reach the cache.
    [[gnu::always_inline]] static void StoreStepReal(RValue* cell, double r) {
        vmfast::StoreFields(cell, std::bit_cast<uint64_t>(r), 0, VALUE_REAL);
    }
    [[gnu::always_inline]] static void LeaveStepResult(RValue* result, double r) {
        if (RValue_IsRefKind(result->kind)) RValue_Free(result);
        vmfast::StoreFields(result, std::bit_cast<uint64_t>(r), 0, VALUE_UNDEFINED);
    }
    // kNegatedStep at `pc`: a member step that negates the member first (get, neg, [number case],
    // set), of self or of a struct held in a local or an argument, found as kSelfStep and
    // kStructStep find it; the negation's temporary left holding -x as the neg leaves it. Out of
    // the loop's way: walls and bounces take it now and then.
    [[gnu::noinline]] bool NegatedStep(const RInsn* pc, RValue* S, vmfast::MemberCache* caches) {
        const RInsn& get = *pc;
        const RInsn& op = pc[get.target];
        KQObjectBase* owner = OwnerOf(get, S);
        if (!owner) return false;
        const int32_t id = int32_t(get.arg & vm::kVarIdMask);
        const BuiltinVariableRecord* record = nullptr;
        RValue* cell = nullptr;
        if (get.mask != kOwnerValue && id < BuiltinInstanceVariableCount &&
            owner->m_objectKind == OBJECT_KIND_INSTANCE) {
            record = &g_BuiltinVariableRecords[id];
            if (!record->getReal || !record->setReal || !record->canSet || !record->setter) return false;
        } else {
            cell = vmfast::OwnMemberCell<true>(owner, id, caches[get.cache]);
            if (!cell || RValue_Kind(cell) != VALUE_REAL) return false;
        }
        const int base = get.t1;  // kAdd ... kMod, or kNeg: none
        double y = 0;
        if (base != kNeg) {
            if (!StepOperand(get, op, S, y)) return false;
            if (StepDivisorRefused(base, y)) return false;
        }
        const double x = record ? record->getReal(Instance_Of(owner)) : cell->val;
        const double r = base == kNeg ? -x : StepResult(base, -x, y);
        vmfast::NoteValueRead();
        if (record) {
            vmfast::ClearIndexErrorIfSet();
            record->setReal(Instance_Of(owner), r);
        } else {
            vmfast::NoteValueWrite();
            StoreStepReal(cell, r);
        }
        Put(SlotAt(S, get.dstAt), vmfast::MakeReal(x));
        Put(SlotAt(S, pc[1].dstAt), vmfast::MakeReal(-x));
        LeaveStepResult(SlotAt(S, op.dstAt), r);
        if (get.mask == kOwnerValue) vmfast::TakeStructReference(SlotAt(S, get.bAt));
        return true;
    }
    // kSelfStep at `pc` (see RunOp): self's member m (an instance builtin through its real getter
    // and setter, else self's own cell holding a real) read once, the number case's other operand
    // (read by a get of self's of its own first, when there is one), the operation on reals and the
    // store, leaving the member, the temporaries and the bookkeeping as the four cases leave them.
    // False: nothing changed that the cases would not do again (a second get's read is let go of
    // when it runs again), and they run one by one from the first. kOtherStep: the same with other
    // (`self` the owner the get names).
    [[gnu::always_inline]] bool SelfStep(const RInsn* pc, RValue* S, vmfast::MemberCache* caches,
                                         KQObjectBase* self) {
        if (!self) return false;
        const int32_t id = int32_t(pc->arg & vm::kVarIdMask);
        if (id < BuiltinInstanceVariableCount && self->m_objectKind == OBJECT_KIND_INSTANCE)
            return SelfStepOf<true>(pc, S, caches, self, id);
        return SelfStepOf<false>(pc, S, caches, self, id);
    }
    // SelfStep of an instance builtin (`kBuiltin`) or of an own cell, each a way of its own: the
    // cell's keeps the member's value and the result in registers, where a way shared with the
    // builtin's calls of its getter and setter kept them in memory across the calls.
    template <bool kBuiltin>
    [[gnu::always_inline]] bool SelfStepOf(const RInsn* pc, RValue* S, vmfast::MemberCache* caches,
                                           KQObjectBase* self, int32_t id) {
        const RInsn& get = *pc;
        const RInsn& op = pc[get.target];
        const BuiltinVariableRecord* record = nullptr;
        RValue* cell = nullptr;
        if constexpr (kBuiltin) {
            record = &g_BuiltinVariableRecords[id];
            if (!record->getReal || !record->setReal || !record->canSet || !record->setter) return false;
        } else {
            cell = vmfast::OwnMemberCell<true>(self, id, caches[get.cache]);
            if (!cell || RValue_Kind(cell) != VALUE_REAL) return false;
        }
        if (get.target == 2 && !GetMember(pc[1], S, caches[pc[1].cache])) return false;
        const int base = get.t1;  // the number case's operation (kAdd ... kMod)
        double y;
        if (!StepOperand(get, op, S, y)) return false;
        if (StepDivisorRefused(base, y)) return false;
        double x;
        if constexpr (kBuiltin)
            x = record->getReal(Instance_Of(self));
        else
            x = cell->val;
        const double r = StepResult(base, x, y);
        vmfast::NoteValueRead();
        if constexpr (kBuiltin) {
            vmfast::ClearIndexErrorIfSet();
            record->setReal(Instance_Of(self), r);
        } else {
            vmfast::NoteValueWrite();
            StoreStepReal(cell, r);
        }
        // The get's temporary holds the member's value, the number case's the result the set took.
        Put(SlotAt(S, get.dstAt), vmfast::MakeReal(x));
        LeaveStepResult(SlotAt(S, op.dstAt), r);
        return true;
    }
    // kStructStep at `pc` (see RunOp): the member m of the struct in the get's slot (a local or an
    // argument), an own cell holding a real, read once; the number case's other operand (read by
    // one more get first, when there is one); the operation on reals and the store into the same
    // cell. The member, the temporaries, the struct's pushes and the bookkeeping are left as the
    // get, the number case and the set leave them. False: nothing changed that the cases would
    // not do again, and they run one by one from the get.
    [[gnu::always_inline]] bool StructStep(const RInsn* pc, RValue* S, vmfast::MemberCache* caches) {
        const RInsn& get = *pc;
        const RInsn& op = pc[get.target];
        KQObjectBase* owner = StructOf(get, S);
        RValue* cell =
            vmfast::OwnMemberCell<true>(owner, int32_t(get.arg & vm::kVarIdMask), caches[get.cache]);
        if (!cell || RValue_Kind(cell) != VALUE_REAL) return false;
        if (get.target == 2 && !GetMember(pc[1], S, caches[pc[1].cache])) return false;
        const int base = get.t1;
        double y;
        if (!StepOperand(get, op, S, y)) return false;
        if (StepDivisorRefused(base, y)) return false;
        const double x = cell->val;
        const double r = StepResult(base, x, y);
        vmfast::NoteValueRead();
        vmfast::TakeStructReference(SlotAt(S, get.bAt));  // the get's and the set's pushes of the struct
        vmfast::NoteValueWrite();
        StoreStepReal(cell, r);
        Put(SlotAt(S, get.dstAt), vmfast::MakeReal(x));
        LeaveStepResult(SlotAt(S, op.dstAt), r);
        return true;
    }
    // The cell holding the array of an element access (null: the handler's).
    [[gnu::always_inline]] RValue* ArrayCell(const RInsn& in, const RValue* S, vmfast::MemberCache& cache) {
        if (in.mask == kOwnerGlobal) return SiteGlobalCell(in.arg, cache);
        KQObjectBase* owner = in.mask == kOwnerSelf ? m_c->self : StructOf(in, S);
        return vmfast::OwnMemberCell<true>(owner, int32_t(in.arg & vm::kVarIdMask), cache);
    }
    // (`index`: a's, or the conversion's that kConvIndexGetElement folds into the access.)
    [[gnu::always_inline]] bool GetElement(const RInsn& in, RValue* S, vmfast::MemberCache& cache,
                                           int32_t index) {
        RValue v;
        if (!vmfast::ReadElementOfCell<vmfast::TakeReadValue>(ArrayCell(in, S, cache), index, v))
            return false;
        TakeStruct(in, S);
        Put(SlotAt(S, in.dstAt), v);
        return true;
    }
    // The element stores made on the value where it lies, by its kind (false: the general store's
    // way, the value as it was): a number, bool or undefined into an element that holds one
    // (vmfast::StorePlainElement: nothing taken, nothing let go of, so a temporary it came from is
    // left as it is, a plain value holding nothing to release); a struct (vmfast::StoreStructElement:
    // copied, a temporary it came from cleared, a struct holding no count: its copy was the barrier).
    [[gnu::always_inline]] static bool StoreWhereItLies(const RValue* cell, int32_t index, RValue* value, bool temp) {
        const uint32_t kind = value->kind;
        if (vmfast::IsPlainKindWord(kind))
            return RValue_Kind(cell) == VALUE_ARRAY && cell->pRefArray &&
                   vmfast::StorePlainElement(cell->pRefArray, index, *value);
        if ((kind & kKindMask) != VALUE_OBJECT) return false;
        if (RValue_Kind(cell) != VALUE_ARRAY || !cell->pRefArray ||
            !vmfast::StoreStructElement(cell->pRefArray, index, *value))
            return false;
        if (temp) value->kind = VALUE_UNDEFINED;
        return true;
    }
    // (A growth past the capacity may raise: the instruction is named first. `index`: b's, or the
    // conversion's that kConvIndexSetElement folds into the access.)
    [[gnu::always_inline]] bool SetElement(const RInsn& in, RValue* S, vmfast::MemberCache& cache,
                                           int32_t index) {
        RValue* cell = ArrayCell(in, S, cache);
        if (cell && StoreWhereItLies(cell, index, SlotAt(S, in.aAt), in.flags & kTakeA)) return true;
        ShareText(SlotAt(S, in.aAt));
        RValue v;
        CopyWords(&v, SlotAt(S, in.aAt));
        if (index < 0 || !vmfast::IsMovableElementKind(RValue_Kind(&v))) return false;
        if (!vmfast::StoreElementInCell(cell, index, v, [&] { Position(SrcOf(in)); })) return false;
        Taken(SlotAt(S, in.aAt), in.flags & kTakeA, v);
        return true;
    }

    // ---- the two-level element forms (kElementRef, kPushAf, kPopAf) ----

    // (`index`: a's, or the conversion's that kConvIndexElementRef folds into the access. A
    // global's cell is the site's, as the global element reads find it.)
    [[gnu::always_inline]] bool ElementRef(const RInsn& in, RValue* S, vmfast::MemberCache& cache,
                                           int32_t index) {
        RValue v;
        if (in.mask == kOwnerGlobal) {
            if (!vmfast::ElementReferenceInCell(SiteGlobalCell(in.arg, cache),
                                                (in.arg & vm::kVarNoIndex) != 0, index, v))
                return false;
        } else if (!vmfast::ReadElementOfCell<vmfast::TakeReadValue>(
                       const_cast<RValue*>(vmfast::ArgumentSlot(m_c, in.arg)), index, v)) {
            return false;
        }
        Put(SlotAt(S, in.dstAt), v);
        return true;
    }
    // The reference is moved out: an array value's count went back inside AfElementAt, a cell's
    // reference holds none.
    // (`index`: a's, or the conversion's that kConvIndexPushAf folds into the access.)
    [[gnu::always_inline]] static bool PushAf(const RInsn& in, RValue* S, int32_t index) {
        RValue v;
        if (!vmfast::AfElementAt((*SlotAt(S, in.bAt)), index, v)) return false;
        SlotAt(S, in.bAt)->kind = VALUE_UNDEFINED;
        Put(SlotAt(S, in.dstAt), v);
        return true;
    }
    // (A growth past the capacity may raise: the instruction is named first.)
    [[gnu::always_inline]] bool PopAf(const RInsn& in, RValue* S, int32_t index) {
        if (!vmfast::StoreAfElementAt((*SlotAt(S, in.bAt)), index, (*SlotAt(S, in.dstAt)),
                                      [&] { Position(SrcOf(in)); }))
            return false;
        SlotAt(S, in.bAt)->kind = VALUE_UNDEFINED;
        if (in.flags & kTakeA)
            SlotAt(S, in.dstAt)->kind = VALUE_UNDEFINED;  // a plain value: nothing to let go of
        return true;
    }
    // The element accesses of a local's array (`in.target`: the local's slot, the array's cell).
    // The element in range at `index` of the array in `cell` read into dst as
    // vmfast::ReadElementOfCell<TakeReadValue> and Put leave it (the value copied, its count taken,
    // the array claimed, the read noted), found once: a number, bool or undefined (the commonest)
    // tested by one bit. False: the general read's way, nothing done.
    [[gnu::always_inline]] static bool ReadElement(const RValue* cell, int32_t index, RValue* dst) {
        RefDynamicArrayOfRValue* array;
        const RValue* item;
        if (!vmfast::ElementInRange(cell, index, array, item)) return false;
        // The commonest: a number, bool or undefined into a slot holding nothing to let go of, the
        // value kept in registers from the load to the store (no call on this way to keep it
        // across).
        if (vmfast::IsPlainKindWord(item->kind) && !RValue_IsRefKind(dst->kind)) [[likely]] {
            array->ClaimOwner();
            vmfast::NoteValueRead();
            *dst = *item;
            return true;
        }
        const RValue v = *item;  // (before dst is let go of: it may hold the array)
        if (!vmfast::IsPlainKindWord(v.kind)) {
            // A struct (an array of structs, a grid of tiles) told by its kind at once, as
            // TakeReadValue takes it: nothing to take, no "Property" object.
            if (RValue_Kind(&v) == VALUE_OBJECT) {
                if (v.pObj && v.pObj->m_objectKind == OBJECT_KIND_PROPERTY) return false;
            } else {
                if (!vmfast::TakeReadValue(v)) return false;
                if (RValue_Kind(&v) == VALUE_STRING) vmfast::PrefetchNextText(array, item);
            }
        }
        array->ClaimOwner();
        vmfast::NoteValueRead();
        Put(dst, v);
        return true;
    }
    // kConvIndexJumpIf's and kConvIndexNotJumpIf's element read and conversion at `pc` (the
    // index's conversion, the read, the bool's conversion): the element's truth, 0 or 1, with the
    // element copied into the read's temporary, the bool stored and the read's marks made, as the
    // three leave them; -1, with nothing changed, where the element read is not ReadElement's
    // commonest way or the element is no number or bool (the read's own case then).
    [[gnu::always_inline]] static int ElementTruth(const RInsn* pc, RValue* S) {
        int32_t index;
        if (!IndexOf(SlotAt(S, pc->aAt), index)) return -1;
        const RInsn& access = pc[1];
        RefDynamicArrayOfRValue* array;
        const RValue* item;
        int32_t truth;
        RValue* const dst = SlotAt(S, access.dstAt);
        if (!vmfast::ElementInRange(S + access.target, index, array, item) ||
            !vmfast::IsPlainKindWord(item->kind) || RValue_IsRefKind(dst->kind) ||
            !vmfast::ValueTo4(reinterpret_cast<const uint8_t*>(item), pc[2].t2, truth)) [[unlikely]]
            return -1;
        array->ClaimOwner();
        vmfast::NoteValueRead();
        *dst = *item;
        SetInt(SlotAt(S, pc[2].dstAt), truth);
        return truth;
    }
    // kConvIndexCompareText's compare `cmp` of the text element `item` with its other operand, both
    // read where they lie (`temp`: the temporary the element's read would have written, which the
    // compare takes): -1, with nothing changed, where that operand is no text or the temporary may
    // hold something to let go of; else the compare's truth as Run::QuickValues gives it for two
    // texts, the other operand let go of where the compare takes it and the temporary left
    // undefined, as the read and the compare leave them.
    [[gnu::noinline]] static int CompareElementText(const RInsn& cmp, RValue* S, const RValue* item,
                                                    RValue* temp) {
        const bool elementLeft = SlotAt(S, cmp.bAt) == temp;
        RValue* other = SlotAt(S, elementLeft ? cmp.aAt : cmp.bAt);
        if (RValue_Kind(other) != VALUE_STRING || RValue_IsRefKind(temp->kind)) return -1;
        const RefString* e = item->pRefString;
        const RefString* o = other->pRefString;
        const bool r = vmfast::ApplyCompareMask(
            cmp.mask, elementLeft ? vmfast::TextOrder(e, o) : vmfast::TextOrder(o, e), 0);
        temp->kind = VALUE_UNDEFINED;
        if (cmp.flags & (elementLeft ? kTakeA : kTakeB)) RValue_FreeAndUndefine(other);
        return r ? 1 : 0;
    }
    // The int32 index a folded conversion makes of `v` (kConvIndexGetLocal, ...: a conversion to an
    // int32 by construction, so its kind is not read again), as kConvTo4 makes it.
    [[gnu::always_inline]] static bool IndexOf(const RValue* v, int32_t& index) {
        static_assert(uint32_t(T::Int32) == 2);  // (ValueTo4's "to an int32")
        return vmfast::ValueTo4(reinterpret_cast<const uint8_t*>(v), uint32_t(T::Int32), index);
    }
    // The commonest run of member kernel `kernel` (variable_struct_get / _exists / _set of a member
    // named by a text: a site holds one only where the builtins family registered its handler,
    // which it does with its runs) made here: `target` a struct
    // (no instance, not the global object), the name's id known to the family's cache, the
    // member a plain one found in the struct's map at its hinted slot, holding a number, bool or
    // undefined (a read; a store of such a value; a test of any set member). The result's bits
    // go to `result` for the caller to put where the run's would go (a store's value is args[0],
    // stored, for the caller to mark moved). False, with nothing changed, where the family's run
    // decides: what it answers here is what that run answers.
    [[gnu::always_inline]] static bool PlainMemberByName(vmbuiltin::Kernel kernel, const RValue* target,
                                                         const RefString* name, const RValue* args,
                                                         VM_ValueBits& result) {
        if (RValue_Kind(target) != VALUE_OBJECT) return false;
        const KQObjectBase* obj = target->pObj;
        const int32_t id =
            VM_KnownNameId(name);  // (-1, for a name the cache does not know, is refused below)
        if (!obj || id < BuiltinInstanceVariableCount || obj == g_pGlobalObject ||
            obj->m_objectKind == OBJECT_KIND_INSTANCE ||
            (obj->m_slots && uint32_t(id) < uint32_t(obj->m_slotCapacity)))
            return false;
        const PropertyMap* map = obj->m_propertyMap;
        if (!map) return false;
        RValue* const cell = VM_HintedMapCell(map, id);
        if (!cell) return false;
        if (kernel == vmbuiltin::kStructGet) {
            if (!vmfast::IsPlainKindWord(cell->kind)) return false;
            result = VM_ReadValueBits(cell);
        } else if (kernel == vmbuiltin::kStructExists) {
            if (RValue_Kind(cell) == VALUE_UNSET) return false;
            result = VM_ValueBits{std::bit_cast<uint64_t>(1.0), 0, VALUE_BOOL};
        } else {
            if (kernel != vmbuiltin::kStructSet || !vmfast::IsPlainKindWord(cell->kind) ||
                !vmfast::IsPlainKindWord(args[0].kind))
                return false;
            VM_WriteValueBits(cell, VM_ReadValueBits(args));
            result = VM_ValueBits{0, 0, VALUE_UNDEFINED};
        }
        return true;
    }
    // kElementMemberKernel at `pc`: as kLocalMemberKernelNamed with the name's bits read from the
    // element where it lies; the name's and the struct's temporaries left as they are, so both must
    // hold nothing. False where the element read must run as its own case, with nothing changed but
    // the read's own marks (the array claimed, the read noted), made first as the read makes them
    // before the run (the read's own case then makes them again, to the same effect). Out of the
    // loop: inline, its registers moved the loop's allocation (method +0.8% in instructions, fsm
    // 10% slower in time on the same instructions).
    [[gnu::noinline]] static bool ElementMemberKernel(const RInsn* pc, RValue* S) {
        const RInsn& in = *pc;
        const RInsn& call = pc[2];
        const auto kernel = vmbuiltin::Kernel(call.mask);
        RValue* const args = SlotAt(S, call.aAt);
        const int32_t n = CountOf(call);
        RefDynamicArrayOfRValue* array;
        const RValue* item;
        if (VM_InlineKernelMoved(kernel, int32_t(call.arg)) || g_VMDebuggerHooks.profilerPush ||
            RValue_IsRefKind(args[n - 1].kind) || RValue_IsRefKind(args[n - 2].kind) ||
            !vmfast::ElementInRange(S + in.target, SlotAt(S, in.aAt)->v32, array, item) ||
            RValue_Kind(item) != VALUE_STRING || !item->pRefString) [[unlikely]]
            return false;
        array->ClaimOwner();
        vmfast::NoteValueRead();
        if (VM_ValueBits result;
            PlainMemberByName(kernel, SlotAt(S, pc[1].aAt), item->pRefString, args, result)) [[likely]] {
            if (n == 3) args[0].kind = VALUE_UNDEFINED;
            StoreResultBits(SlotAt(S, call.dstAt), result);
            return true;
        }
        alignas(16) uint8_t pushed[32];
        VM_MoveValueBits(pushed, item);
        if (n == 3) VM_MoveValueBits(pushed + 16, args);
        const uint8_t* const top = VM_RunInlineMember(kernel, pushed, SlotAt(S, pc[1].aAt), false);
        if (!top) return false;
        const VM_ValueBits result = VM_ReadValueBits(top);
        if (n == 3) args[0].kind = VALUE_UNDEFINED;
        RValue* const dst = SlotAt(S, call.dstAt);
        StoreResultBits(dst, result);
        return true;
    }
    [[gnu::always_inline]] static bool GetLocalElement(const RInsn& in, RValue* S) {
        return ReadElement(S + in.target, SlotAt(S, in.aAt)->v32, SlotAt(S, in.dstAt));
    }
    // The struct element in range at `index` of the array in `cell`, as ReadElement would read it
    // (an own struct, no "Property" object), and that array; null for anything else.
    [[gnu::always_inline]] static KQObjectBase* StructElement(const RValue* cell, int32_t index,
                                                              RefDynamicArrayOfRValue*& array) {
        const RValue* item;
        if (!vmfast::ElementInRange(cell, index, array, item) || RValue_Kind(item) != VALUE_OBJECT)
            return nullptr;
        KQObjectBase* owner = item->pObj;
        return owner && owner->m_objectKind != OBJECT_KIND_PROPERTY ? owner : nullptr;
    }
    // What an element read of a struct into temporary `temp` and the member access taking it from
    // there leave of the read: a pushaf's `reference` (holding no count) marked empty, the array
    // claimed and the read noted, the temporary let go of and left undefined (its struct moved out).
    [[gnu::always_inline]] static void ElementReadTaken(RefDynamicArrayOfRValue* array, RValue* temp,
                                                        RValue* reference) {
        if (reference) {
            reference->kind = VALUE_UNDEFINED;
            CurrentArrayReference = nullptr;
        }
        array->ClaimOwner();
        vmfast::NoteValueRead();
        if (RValue_IsRefKind(temp->kind)) RValue_Free(temp);
        temp->kind = VALUE_UNDEFINED;
    }
    // The member access `m` (kGetMember or kSetMember taking the struct from a temporary) made on
    // `owner`, the struct the instruction before it read into that temporary: kMemberRead, the
    // member's value read into `v` (its count taken, the read noted) for m's dst; kMemberWritten,
    // the member written and the value taken. The caller then leaves what the read leaves (the
    // temporary let go of) and puts `v` into m's dst. 0: nothing changed (the read and the access
    // run as their own cases).
    enum { kMemberRead = 1, kMemberWritten = 2 };
    [[gnu::always_inline]] static int MemberOfRead(const RInsn& m, KQObjectBase* owner, RValue* S,
                                                   vmfast::MemberCache& cache, RValue& v) {
        const int32_t id = int32_t(m.arg & vm::kVarIdMask);
        if (m.op == kGetMember)
            return vmfast::ReadOwnCell<true>(vmfast::ReadMemberCell<true>(owner, id, cache), v) ? kMemberRead
                                                                                                : 0;
        return MemberWrite(m, owner, S, cache, v);
    }
    // The write of MemberOfRead, a call of its own: the fused cases' gets (the commoner) then keep
    // fewer registers (aos 431.8 -> 428.8 M, bag 382.1 -> 371.1 M).
    [[gnu::noinline]] static int MemberWrite(const RInsn& m, KQObjectBase* owner, RValue* S,
                                             vmfast::MemberCache& cache, RValue& v) {
        const int32_t id = int32_t(m.arg & vm::kVarIdMask);
        v = SetValue(m, S);
        if (!vmfast::WriteMemberValue<true>(owner, id, v, cache)) return 0;
        Taken(SlotAt(S, m.aAt), m.flags & kTakeA, v);
        return kMemberWritten;
    }
    // MemberOfRead after an element read of `owner`, the struct element of `array`, into `temp`.
    [[gnu::always_inline]] static bool ElementMember(const RInsn& m, KQObjectBase* owner,
                                                     RefDynamicArrayOfRValue* array, RValue* temp, RValue* S,
                                                     vmfast::MemberCache& cache,
                                                     RValue* reference = nullptr) {
        RValue v;
        const int made = MemberOfRead(m, owner, S, cache, v);
        if (!made) return false;
        ElementReadTaken(array, temp, reference);
        if (made == kMemberRead) Put(SlotAt(S, m.dstAt), v);
        return true;
    }
    // The struct a member get `in` (of self or of a struct in b) reads: an own or a prototype's cell
    // holding a struct that is no "Property" object, as GetMember reads it; else null.
    [[gnu::always_inline]] KQObjectBase* StructMember(const RInsn& in, const RValue* S,
                                                      vmfast::MemberCache& cache) {
        KQObjectBase* outer = in.mask == kOwnerSelf ? m_c->self : StructOf(in, S);
        if (!outer) return nullptr;
        const RValue* cell = vmfast::ReadMemberCell<true>(outer, int32_t(in.arg & vm::kVarIdMask), cache);
        if (!cell || RValue_Kind(cell) != VALUE_OBJECT) return nullptr;
        KQObjectBase* inner = cell->pObj;
        return inner && inner->m_objectKind != OBJECT_KIND_PROPERTY ? inner : nullptr;
    }
    // The fused cases of a struct read and the member access after it (see RunOp), inline in the
    // loop: bag 346.0 -> 327.0 M instructions, animsm 1251.5 -> 1222.0 M, loop, fsm and bfs
    // unchanged (out of line they once kept other cases' registers free; the loop's allocation no
    // longer needs it). False: nothing changed, the read's own case next.
    [[gnu::always_inline]] bool AfMember(const RInsn* pc, RValue* S, vmfast::MemberCache* caches) {
        const RInsn& in = *pc;
        const RValue& reference = (*SlotAt(S, in.bAt));
        if (!IsCellReference(reference)) return false;
        RefDynamicArrayOfRValue* array;
        KQObjectBase* owner =
            StructElement(static_cast<const RValue*>(reference.ptr), SlotAt(S, in.aAt)->v32, array);
        return owner && ElementMember(pc[1], owner, array, SlotAt(S, in.dstAt), S, caches[pc[1].cache],
                                      SlotAt(S, in.bAt));
    }
    // (False: the conversion and its access as kConvIndexGetLocal makes them, then the member's case.)
    [[gnu::always_inline]] bool ConvIndexElementMember(const RInsn* pc, RValue* S,
                                                       vmfast::MemberCache* caches) {
        const RInsn& in = *pc;
        int32_t index;
        if (!vmfast::ValueTo4(reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt)), in.t2, index))
            return false;
        const RInsn& access = pc[1];
        RefDynamicArrayOfRValue* array;
        KQObjectBase* owner = StructElement(S + access.target, index, array);
        return owner && ElementMember(pc[2], owner, array, SlotAt(S, access.dstAt), S, caches[pc[2].cache]);
    }
    // kLocalElementRead, kGlobalElementRead (`outerCell`: the cell of the first level's array;
    // `referenced`: the outer array marked as the global's first level marks it, element-referenced):
    // the instructions it took (4, or 5 with a member access), 0 for none.
    template <bool referenced>
    [[gnu::always_inline]] int TwoLevelRead(const RInsn* pc, RValue* S, vmfast::MemberCache* caches,
                                            const RValue* outerCell) {
        const RInsn& read = pc[3];
        int32_t i, j;
        if (!IndexOf(SlotAt(S, pc->aAt), i) || !IndexOf(SlotAt(S, pc[2].aAt), j)) return 0;
        RefDynamicArrayOfRValue* outer;
        const RValue* row;  // (a negative index is out of range too)
        if (!vmfast::ElementInRange(outerCell, i, outer, row) || RValue_Kind(row) != VALUE_ARRAY) return 0;
        int taken = 4;
        if (read.op == kAfMember) {
            RefDynamicArrayOfRValue* array;
            KQObjectBase* owner = StructElement(row, j, array);
            if (!owner || !ElementMember(pc[4], owner, array, SlotAt(S, read.dstAt), S, caches[pc[4].cache]))
                return 0;
            taken = 5;
        } else if (!ReadElement(row, j, SlotAt(S, read.dstAt))) {
            return 0;
        }
        // What the first level's reference would have left: the outer array claimed, the current
        // array reference cleared again by the second level. (Its temporary is the second level's
        // destination, let go of there.)
        outer->ClaimOwner();
        if constexpr (referenced) outer->m_arrayFlags |= kArrayElementReferenced;
        CurrentArrayReference = nullptr;
        return taken;
    }
    // kLocalElementWrite, kGlobalElementWrite (`outerCell`: the cell of the first level's array):
    // false where the four must run as their own cases, with nothing changed but the first level's
    // marks (made first, as its own case makes them before the store: made again there, to the same
    // effect) and the claim of an unowned inner array (which the store makes too).
    [[gnu::always_inline]] bool TwoLevelWrite(const RInsn* pc, RValue* S, RValue* outerCell) {
        const RInsn& ref = pc[1];
        const RInsn& write = pc[3];
        int32_t i, j;
        if (!IndexOf(SlotAt(S, pc->aAt), i) || !IndexOf(SlotAt(S, pc[2].aAt), j)) return false;
        RValue* const value = SlotAt(S, write.dstAt);
        if (j < 0 || !vmfast::IsPlainScalarKind(RValue_Kind(value))) return false;
        if (!outerCell || RValue_Kind(outerCell) != VALUE_ARRAY || !outerCell->pRefArray) return false;
        RefDynamicArrayOfRValue* const outer = outerCell->pRefArray;
        if (uint32_t(i) >= uint32_t(outer->m_length)) return false;  // (a negative index too)
        if (outer->m_owner != 0 && outer->m_owner != CurrentArrayOwner) return false;
        RValue* const row = &outer->m_items[i];
        if (RValue_Kind(row) != VALUE_ARRAY || !row->pRefArray) return false;
        outer->ClaimOwner();
        vmfast::NoteValueRead();
        outer->m_arrayFlags |= kArrayElementReferenced;
        CurrentArrayReference = outer;
        if (!vmfast::StoreElementInCell(row, j, *value, [&] { Position(SrcOf(write)); })) return false;
        CurrentArrayReference = nullptr;
        RValue* const reference = SlotAt(S, ref.dstAt);
        if (RValue_IsRefKind(reference->kind)) RValue_Free(reference);
        reference->kind = VALUE_UNDEFINED;
        if (write.flags & kTakeA) value->kind = VALUE_UNDEFINED;  // a plain value: nothing to let go of
        return true;
    }
    [[gnu::always_inline]] bool MemberOfMember(const RInsn* pc, RValue* S, vmfast::MemberCache* caches) {
        const RInsn& in = *pc;
        KQObjectBase* inner = StructMember(in, S, caches[in.cache]);
        if (!inner) return false;
        const RInsn& m = pc[1];
        RValue v;
        const int made = MemberOfRead(m, inner, S, caches[m.cache], v);
        if (!made) return false;
        // What the get leaves: the read noted, the outer struct's push taken, and its temporary
        // (the inner struct moved out at once) let go of.
        vmfast::NoteValueRead();
        TakeStruct(in, S);
        RValue* temp = SlotAt(S, in.dstAt);
        if (RValue_IsRefKind(temp->kind)) RValue_Free(temp);
        temp->kind = VALUE_UNDEFINED;
        if (made == kMemberRead) Put(SlotAt(S, m.dstAt), v);
        return true;
    }
    [[gnu::always_inline]] bool SetLocalElement(const RInsn& in, RValue* S) {
        const int32_t index = SlotAt(S, in.bAt)->v32;
        if (StoreWhereItLies(S + in.target, index, SlotAt(S, in.aAt), in.flags & kTakeA)) return true;
        ShareText(SlotAt(S, in.aAt));
        RValue v;
        CopyWords(&v, SlotAt(S, in.aAt));
        if (index < 0 || !vmfast::IsMovableElementKind(RValue_Kind(&v))) return false;
        if (!vmfast::StoreElementInCell(S + in.target, index, v, [&] { Position(SrcOf(in)); })) return false;
        Taken(SlotAt(S, in.aAt), in.flags & kTakeA, v);
        return true;
    }
    // Slow for an access of a local's array: its handler finds the local's slot as the local's cell.
    bool SlowWithLocalCell(const RInsn& in);

    [[gnu::always_inline]] static bool CallMath(const RInsn& in, RValue* S) {
        const uint32_t kernel = in.arg & 0xFF;
        if (BuiltinHandlerAt(int32_t(in.arg >> 8)) != g_VMMathBuiltins[kernel] ||
            g_VMDebuggerHooks.profilerPush)
            return false;
        const uint32_t arity = vmmath::kArity[kernel];
        // argument0 is the last of the call's slots (the stack's top).
        const RValue* arg0 = SlotAt(S, in.aAt) + arity - 1;
        const auto bytes = [&](uint32_t k) { return reinterpret_cast<const uint8_t*>(arg0 - k); };
        double r;
        if (arity == 1) {
            double x;  // an integer argument too: the builtin reads it as a real
            if (!vmfast::SlotAsReal(bytes(0), x) || !vmmath::Unary(kernel, x, r)) return false;
            SetReal(SlotAt(S, in.dstAt), r);
            return true;
        }
        double v[4];
        for (uint32_t k = 0; k < arity; ++k) {
            if (!vmfast::IsRealSlot(bytes(k))) return false;
            v[k] = arg0[-int32_t(k)].val;
        }
        int best = -1;  // min and max choose an argument, as it is (a bool stays a bool)
        if (kernel == vmmath::kMin3 || kernel == vmmath::kMax3) {
            const bool wantMax = kernel == vmmath::kMax3;
            best = vmmath::Choose(wantMax, v[0], v[1]);
            if (vmmath::Choose(wantMax, v[best], v[2])) best = 2;
        } else if (kernel == vmmath::kMin || kernel == vmmath::kMax) {
            best = vmmath::Choose(kernel == vmmath::kMax, v[0], v[1]);
        } else if (!(arity == 2 ? vmmath::Binary(kernel, v[0], v[1], r) : vmmath::Multi(kernel, v, r))) {
            return false;
        }
        if (best < 0) {
            SetReal(SlotAt(S, in.dstAt), r);
        } else {
            const RValue chosen = arg0[-best];
            if (RValue_IsRefKind(SlotAt(S, in.dstAt)->kind)) RValue_Free(SlotAt(S, in.dstAt));
            (*SlotAt(S, in.dstAt)) = chosen;
        }
        return true;
    }

    // ---- the general kinds of arithmetic and compares, by the fast loop's value routines ----

    // An and, or, xor or shift (the instruction's IntOpKind) with an int32 or int64 on a side, as
    // the stack loop's integer case gives it (vmfast::IntKindsOp), read from the slots; false, with
    // nothing changed, for any other kinds. Integers and reals hold no reference: the operands stay.
    [[gnu::noinline]] static bool IntegerKinds(const RInsn& in, RValue* S) {
        if (in.mask == vmfast::kIntDiv) return false;
        int64_t x, y;
        uint32_t kx, ky;
        if (!vmfast::IntKindOperand(reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt)),
                                    in.t1 == kVar ? 16 : 4, y, ky) ||
            !vmfast::IntKindOperand(reinterpret_cast<const uint8_t*>(SlotAt(S, in.bAt)),
                                    in.t2 == kVar ? 16 : 4, x, kx) ||
            (kx | ky) == vmfast::kIntKindReal)
            return false;
        Put(SlotAt(S, in.dstAt), vmfast::IntKindsResult(in.mask, x, kx, y, ky));
        return true;
    }
    // A compare of two values (the kinds the stack loop's compare takes beside numbers: two
    // texts, or undefined on a side with a number, bool, text, pointer or struct on the other),
    // as vmfast::CompareStrings and vmfast::CompareWithUndefined give it; the temporaries read let
    // go of. False, with nothing changed, for any other operands.
    [[gnu::noinline]] static bool CompareValues(const RInsn& in, RValue* S, bool& r) {
        if (!(in.flags & kValues)) return false;
        RValue* right = SlotAt(S, in.aAt);
        RValue* left = SlotAt(S, in.bAt);
        // (A typed text lies in its slot as a value holding it.)
        const uint32_t kr = RValue_Kind(right), kl = RValue_Kind(left);
        if (kr == VALUE_STRING && kl == VALUE_STRING) {
            r = vmfast::ApplyCompareMask(in.mask, vmfast::TextOrder(left->pRefString, right->pRefString), 0);
        } else if (in.t1 == kVar && in.t2 == kVar && (kr == VALUE_UNDEFINED || kl == VALUE_UNDEFINED)) {
            const auto comparable = [](uint32_t k) {
                return k == VALUE_UNDEFINED || k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 ||
                       k == VALUE_INT64 || k == VALUE_STRING || k == VALUE_PTR || k == VALUE_OBJECT;
            };
            if (!comparable(kr) || !comparable(kl)) return false;
            r = kr == kl ? vmfast::ApplyCompareMask(
                               in.mask, double(int64_t(uint64_t(left->v64) - uint64_t(right->v64))), 0)
                         : in.mask == vmfast::kCompareMasks[4];
        } else {
            return false;
        }
        if (in.flags & kTakeA) RValue_FreeAndUndefine(right);
        if (in.flags & kTakeB) RValue_FreeAndUndefine(left);
        return true;
    }

    // The commonest compares of values answered where they lie, before the number cases' mixed
    // kinds and CompareValues: undefined against any value (a default argument's `x == undefined`),
    // two bools (`done == true`), two texts (`state == "idle"`), each as the stack code answers it
    // (two bools as two reals, within the tolerance; undefined and a typed text as two kinds that
    // differ). False, with nothing changed, for anything else (a NaN between bools, an unset local,
    // an array against undefined, a text against a number), which the slower ways take.
    [[gnu::noinline]] static bool QuickValues(const RInsn& in, RValue* S, bool& r) {
        RValue* right = SlotAt(S, in.aAt);
        RValue* left = SlotAt(S, in.bAt);
        const uint32_t kr = RValue_Kind(right), kl = RValue_Kind(left);
        const bool values = in.t1 == kVar && in.t2 == kVar;
        if (kr == VALUE_STRING && kl == VALUE_STRING) {
            r = vmfast::ApplyCompareMask(in.mask, vmfast::TextOrder(left->pRefString, right->pRefString), 0);
        } else if ((kr == VALUE_UNDEFINED && in.t1 == kVar) || (kl == VALUE_UNDEFINED && in.t2 == kVar)) {
            // (undefined on one side: the other's kind, a value's or a typed text's; on both,
            // undefined)
            const uint32_t other = kr ^ kl ^ VALUE_UNDEFINED;
            if (other >= 64 || !((kUndefinedComparable >> other) & 1)) return false;
            r = kr == kl ? vmfast::ApplyCompareMask(
                               in.mask, double(int64_t(uint64_t(left->v64) - uint64_t(right->v64))), 0)
                         : in.mask == vmfast::kCompareMasks[4];
        } else if (values && kr == VALUE_BOOL && kl == VALUE_BOOL) {
            const double d = left->val - right->val;
            if (std::isnan(d)) return false;
            r = vmfast::ApplyCompareMask(in.mask, d, g_MathEpsilon);
            return true;  // (bools hold nothing to let go of)
        } else {
            return false;
        }
        if (in.flags & kTakeA) RValue_FreeAndUndefine(right);
        if (in.flags & kTakeB) RValue_FreeAndUndefine(left);
        return true;
    }

    // ---- numbers with an integer on a side ----

    // A number case's operand as its handler reads it (VM_Arith.cpp, VM_Compare.cpp): 0 a real
    // (a double, or a value holding a real or a bool) into d, 1 an int32 or 2 an int64 into l;
    // -1 for anything else (a text, an unset local, ...), which the handler takes.
    [[gnu::always_inline]] static int MixedOperand(const RValue* v, uint32_t type, double& d, int64_t& l) {
        if (type == uint32_t(T::Int32)) {
            l = v->v32;
            return 1;
        }
        if (type == uint32_t(T::Double)) {
            d = v->val;
            return 0;
        }
        if (type != kVar) return -1;
        switch (RValue_Kind(v)) {
            case VALUE_REAL:
            case VALUE_BOOL:
                d = v->val;
                return 0;
            case VALUE_INT32:
                l = v->v32;
                return 1;
            case VALUE_INT64:
                l = v->v64;
                return 2;
            default:
                return -1;
        }
    }
    // The operands of number case `in` (the translation's instruction: its own operands and stack
    // types, before the loop's form read its int32 constants as reals) with an integer on a side;
    // false where either is no number or both are reals (the shapes' own, or the handler's).
    struct Mixed {
        int left, right;  // MixedOperand's kinds
        double x, y;      // left, right as reals
        int64_t lx, ly;   // left, right as integers (int32 or int64)
    };
    [[gnu::always_inline]] bool ReadMixed(const Insn& in, Mixed& m) const {
        double xd = 0, yd = 0;
        m.lx = m.ly = 0;
        m.left = MixedOperand(At(in.b), vm::WordType2(in.word), xd, m.lx);
        m.right = MixedOperand(At(in.a), vm::WordType1(in.word), yd, m.ly);
        if (m.left < 0 || m.right < 0 || (m.left | m.right) == 0) return false;
        m.x = m.left == 0 ? xd : double(m.lx);
        m.y = m.right == 0 ? yd : double(m.ly);
        return true;
    }
    // Add, sub, mul, div or mod of number case `i` with an integer on a side, as its handler
    // gives it: int32 with int32 an int32 and an int64 on a side an int64 (both wrapping), a real on
    // a side a real; the value into dst. False, with nothing changed, for any other operands and
    // for an integer zero divisor or a mod by a real near zero (the handler raises).
    [[gnu::noinline]] bool MixedArith(int32_t i) {
        const Insn& in = m_rc->form.code[size_t(i)];
        Mixed m;
        if (!ReadMixed(in, m)) return false;
        RValue r;
        r.v64 = 0;
        r.flags = 0;
        const auto op = vm::Opcode(vm::WordOpcode(in.word));
        if (m.left == 0 || m.right == 0) {
            switch (op) {
                case vm::Opcode::Add:
                    r.val = m.x + m.y;
                    break;
                case vm::Opcode::Sub:
                    r.val = m.x - m.y;
                    break;
                case vm::Opcode::Mul:
                    r.val = m.x * m.y;
                    break;
                case vm::Opcode::Div:
                    r.val = m.x / m.y;
                    break;
                case vm::Opcode::Mod:
                    if (m.right == 0 ? std::fabs(m.y) < 1e-10 : m.ly == 0) return false;
                    r.val = vmfast::FastFmod(m.x, m.y);
                    break;
                default:
                    return false;
            }
            r.kind = VALUE_REAL;
        } else {
            const uint64_t x = uint64_t(m.lx), y = uint64_t(m.ly);
            const bool narrow = m.left == 1 && m.right == 1;
            uint64_t v;
            switch (op) {
                case vm::Opcode::Add:
                    v = x + y;
                    break;
                case vm::Opcode::Sub:
                    v = x - y;
                    break;
                case vm::Opcode::Mul:
                    v = x * y;
                    break;
                case vm::Opcode::Div:  // the most negative divided by -1 wraps to itself
                    if (m.ly == 0) return false;
                    v = m.ly == -1 ? 0 - x : uint64_t(m.lx / m.ly);
                    break;
                case vm::Opcode::Mod:
                    if (m.ly == 0) return false;
                    v = m.ly == -1 ? 0 : uint64_t(m.lx % m.ly);
                    break;
                default:
                    return false;
            }
            if (narrow) {
                r.v32 = int32_t(uint32_t(v));
                r.kind = VALUE_INT32;
            } else {
                r.v64 = int64_t(v);
                r.kind = VALUE_INT64;
            }
        }
        Put(At(in.dst), r);
        return true;
    }
    // Compare `i` (kinds 1-6) of numbers with an integer on a side, as its handler compares them:
    // two integers by their difference, else the reals', with the epsilon. False, with nothing
    // changed, for any other operands and a difference that is not a number.
    [[gnu::noinline]] bool MixedCompare(int32_t i, bool& result) const {
        const Insn& in = m_rc->form.code[size_t(i)];
        Mixed m;
        if (!ReadMixed(in, m)) return false;
        double d;
        if (m.left == 0 || m.right == 0) {
            d = m.x - m.y;
            if (std::isnan(d)) return false;
        } else {
            d = double(int64_t(uint64_t(m.lx) - uint64_t(m.ly)));
        }
        result = vmfast::ApplyCompareKind((in.word >> 8) & 0xF, d, g_MathEpsilon);
        return true;
    }

    // ---- the join of two texts ----

    // Add `i` of two texts (typed or values, no extra type bits) on the slots, as its handler's
    // join gives it (VM_AddStrings): the left text grown in place where the add holds its only
    // reference (a temporary's, or that of the local the result replaces), else a new text; what
    // the add takes as its hand-off would (a temporary's text, the local it replaces) let go of,
    // anything else (a local, a constant, an argument) only read. False, with nothing changed, for
    // any other operands and for a join longer than any text (the handler raises).
    [[gnu::noinline]] bool JoinTexts(int32_t i) {
        const VMRegisterCode::HandOff& h = m_rc->handOffs[size_t(i)];
        if (h.count != 2 || (h.word & 0xF00u) != 0) return false;
        const VMRegisterCode::Push* p = m_rc->pushes.data() + h.first;  // a (the right) first
        RValue* rv = At(p[0].from);
        RValue* lv = At(p[1].from);
        const auto isText = [](const VMRegisterCode::Push& q, const RValue* v) {
            return (q.type == kVar || q.type == uint8_t(T::String)) && RValue_Kind(v) == VALUE_STRING;
        };
        if (!isText(p[0], rv) || !isText(p[1], lv) || rv == lv) return false;
        RefString* right = rv->pRefString;
        RefString* left = lv->pRefString;
        const auto length = [](const RefString* t) { return t && t->m_pText ? t->m_length : 0; };
        const auto chars = [](const RefString* t) { return t && t->m_pText ? t->m_pText : ""; };
        if (int64_t(length(left)) + length(right) > kRefStringMaxLength) return false;
        const auto owned = [](const VMRegisterCode::Push& q) {
            return q.how == kPushMove || q.how == kPushLocalTake;
        };
        const bool ownRight = owned(p[0]), ownLeft = owned(p[1]);
        RefString* joined;
        if (ownLeft && left && left->m_pText && left->RefCount() == 1 &&
            RefString_AppendInPlace(left, chars(right), length(right))) {
            joined = left;  // the left operand's reference moves to the result
            left = nullptr;
        } else {
            joined = RefString_CreateJoined(chars(left), length(left), chars(right), length(right));
        }
        if (ownRight) {
            rv->kind = VALUE_UNDEFINED;
            if (right) RefString_Release(right);
        }
        if (ownLeft) {
            lv->kind = VALUE_UNDEFINED;
            if (left) RefString_Release(left);
        }
        RValue v;
        v.pRefString = joined;
        v.flags = 0;
        v.kind = VALUE_STRING;
        Put(At(h.dst), v);
        return true;
    }

    VMContext* m_c;
    VMRegisterCode* m_rc;
    // The levels above the run's first: each callee entered on the form, its caller's level kept
    // in the callee's frame (CallerCall, CallerStackTop), its caller's window
    // just above that frame's arguments.
    int32_t m_depth = 0;
    // The code epoch at which nothing had asked for the stack form's hooks when the run last
    // looked (VMRegister_Enter's test, made again at a call after anything outside the loop ran: a
    // handler, a builtin, the message pump), kAskAgain once it must look again. A call site's
    // quickEpoch compared with it tests the site's callee and the hooks at once (EnterQuick).
    static constexpr uint64_t kAskAgain = ~uint64_t(0);
    uint64_t m_quietEpoch = g_VMCodeEpoch;
    // A handler returned with frames popped under the run, and what it gave (see Lost).
    bool m_framesPopped = false;
    RValue m_passedOn{};
    int32_t m_enterAt = 0;  // where a construction's frame starts (Construct's 2)
    // The stack the stack code would hold: the distance of the level's frame from the block's end,
    // and the block's size, which calls check and grow by the stack code's own rule.
    int64_t m_stackTop;
    int64_t m_stackSize;
    const uint8_t* m_heldTypes = nullptr;
    int32_t m_heldCount = 0;
    int32_t m_held = 0;
    const RInsn* m_landed = nullptr;  // where an error raised in the loop landed (CatchRaised)
    bool m_heldCall = false;          // a held call's run (VMRegister_CallHeld)
    // The level's top (its window's end) and the block's end when the block last moved (see
    // Locate): nothing but a door out of the loop moves the block, and Locate follows each.
    uint8_t* m_end;
    uint8_t* m_top = nullptr;
    RValue* m_slots = nullptr;
    RValue* m_consts;
    // The running level's form as the loop reads it (m_rc->fast), its jumps' base: a member, not a local of
    // the loop, so that the loop's registers go to what its cases read more often (the members' caches).
    const RInsn* m_fast = nullptr;
    // Where a run of its own puts the value its first level's code returns (null: on the stack,
    // as the stack code's ret leaves it).
    RValue* m_result;
};

bool Run::Slow(int32_t i) {
    const VMRegisterCode::HandOff& h = m_rc->handOffs[size_t(i)];
    if (!h.handler) return true;
    if (!StackCodePushes(i, h.bytes, h.room)) return false;
    CompleteFramesIfPending();
    uint8_t* sp = RoomBelow(h.bytes);
    // The types live in the form: an error passing through reads them after every frame of ours.
    m_heldTypes = m_rc->pushTypes.data() + h.first;
    m_heldCount = h.count;
    const VMRegisterCode::Push* pushes = m_rc->pushes.data() + h.first;
    for (int32_t k = h.count; k-- > 0;) {
        const VMRegisterCode::Push& p = pushes[k];
        RValue* v = At(p.from);
        switch (p.step) {
            case kStepMove16:
                sp -= 16;
                std::memcpy(sp, v, 16);
                v->kind = VALUE_UNDEFINED;
                break;
            case kStepMove8:
                sp -= 8;
                std::memcpy(sp, v, 8);
                v->kind = VALUE_UNDEFINED;
                break;
            case kStepMove4:
                sp -= 4;
                std::memcpy(sp, v, 4);
                v->kind = VALUE_UNDEFINED;
                break;
            case kStepBits16:
                sp -= 16;
                std::memcpy(sp, v, 16);
                break;
            case kStepBits8:
                sp -= 8;
                std::memcpy(sp, v, 8);
                break;
            case kStepBits4:
                sp -= 4;
                std::memcpy(sp, v, 4);
                break;
            case kStepText:
                sp -= 8;
                std::memcpy(sp, v, 8);
                RefString_AddRef(v->pRefString);
                break;
            case kStepCopy:
                sp -= 16;
                std::memcpy(sp, v, 16);
                RValue_TakeReference(v->kind, v->ptr);
                break;
            default:  // a local's value, checked for a store first
                if (RValue_Kind(v) == VALUE_UNSET) [[unlikely]] {
                    // The local's error lets go of what was pushed before it.
                    m_held = h.count - 1 - k;
                    const int64_t depth = reinterpret_cast<uint8_t*>(m_slots) - sp;
                    UnsetLocal(i, p.from);
                    v = At(p.from);
                    sp = reinterpret_cast<uint8_t*>(m_slots) - depth;
                }
                sp -= 16;
                std::memcpy(sp, v, 16);
                if (p.step == kStepLocalTake)
                    v->kind = VALUE_UNDEFINED;  // the instruction's result replaces it
                else
                    RValue_TakeReference(v->kind, v->ptr);
                break;
        }
    }
    m_c->currentPosition = h.pos;
    m_c->pc = h.next;
    m_c->handlerIndex = h.index;
    m_c->markPosition = -1;  // the window is not the stack code's: an error's release leaves it to us
    // A handler that raises has let go of its operands, but for a call: its arguments stay for
    // whoever catches the error (as the stack code's release takes them).
    m_held = h.holdsArguments ? h.count : 0;
    sp = h.handler(h.word, sp, m_c->bytecodeBase + h.pos + 4, m_c);
    if (!Back(sp, h.resultBytes, h.next)) [[unlikely]]
        return Lost(i, sp, h.resultBytes);
    if (h.resultBytes) TakeResult(sp, h.dst, h.dstType);
    return true;
}

bool Run::SlowWithLocalCell(const RInsn& in) {
    struct Held {
        VMRegisterLocalCell saved = g_VMRegisterLocalCell;
        ~Held() { g_VMRegisterLocalCell = saved; }
    } held;
    VMRegisterLocalCell& cell = g_VMRegisterLocalCell;
    cell.context = m_c;
    cell.frame = m_c->frame;
    cell.distance = m_c->stackBlock + m_c->stackSize - reinterpret_cast<uint8_t*>(m_slots + in.target);
    cell.id = m_rc->form.localIds[size_t(in.target)];
    return Slow(SrcOf(in));
}

bool Run::FramesPopped(const uint8_t* sp, int32_t resultBytes) {
    Locate();
    if (m_c->frame == reinterpret_cast<VMFrame*>(m_top) || !ErrorSuppression) return false;
    // The handler returned with this level's frame popped: an unhandled throw while errors are
    // suppressed for good (VM_SelectHandler pops every frame it passes, then the throw returns).
    // The stack code goes on in the code of the frame left, after its call, with the handler's
    // result as that call's (GoOnWhereTheFramesLeft).
    m_passedOn.kind = VALUE_UNDEFINED;
    if (resultBytes == 16 && sp == reinterpret_cast<uint8_t*>(m_slots) - 16) {
        std::memcpy(static_cast<void*>(&m_passedOn), sp, 16);
        VM_StoreUndefined(const_cast<uint8_t*>(sp));
    }
    m_held = 0;
    m_framesPopped = true;
    return true;
}

bool Run::Lost(int32_t i, const uint8_t* sp, int32_t resultBytes) {
    if (g_VMUnwindState.pending || FramesPopped(sp, resultBytes)) return false;
    if (sp != reinterpret_cast<uint8_t*>(m_slots) - resultBytes || m_c->pc != m_rc->steps[size_t(i)].next) {
        // The handler ended the run (an error while errors are suppressed) or left the stack
        // otherwise than its instruction does: what it left below the window is its own.
        if (m_c->pc < m_c->codeSize) {
            VM_EndRun(m_c);
            VMFatalError(m_c, "Register form lost its stack at %d", m_rc->form.code[size_t(i)].pos);
        }
    }
    return false;
}

bool Run::CallBuiltin(const RInsn& in) {
    // Every argument is a whole value held by a temporary of the call.
    const int32_t n = CountOf(in);
    const int32_t i = SrcOf(in);
    if (!StackCodePushes(i, 16 * n, in.cache)) return false;
    uint8_t* bottom = RoomBelow(16 * n);
    RValue* args = reinterpret_cast<RValue*>(bottom) - n;
    MoveArguments(in, n, args);
    if (in.mask != vmbuiltin::kNone && RunKernel(in, args)) return true;
    VMRegisterCode::HandOff& h = m_rc->handOffs[size_t(i)];
    // The site's own way while the bindings are as it read them, no profiler counts calls, the
    // root stack has room and the arguments lie aligned; else the general way, which reads the
    // site's builtin again.
    if (h.bound == g_BuiltinBindingsEpoch && !g_VMDebuggerHooks.profilerPush &&
        g_GCRootCount != g_GCRootCapacity && !(reinterpret_cast<uintptr_t>(args) & (alignof(RValue) - 1)))
        [[likely]]
        return CallBuiltinLean(in, args, n, h, i);
    KnowBuiltin(in, h);
    return CallBuiltinMovedInline(in, args, i);
}

void Run::KnowBuiltin(const RInsn& in, VMRegisterCode::HandOff& h) {
    const int32_t id = int32_t(in.arg);
    const BuiltinHandler handler = BuiltinHandlerAt(id);
    h.bound = 0;
    if (g_VMDebuggerHooks.profilerPush || (in.flags & kThrows) || !handler) return;
    h.builtin = handler;
    h.builtinName = BuiltinRunningName(id);
    h.bound = g_BuiltinBindingsEpoch;
}

inline bool Run::CallBuiltinLean(const RInsn& in, RValue* args, int32_t n, const VMRegisterCode::HandOff& h,
                                 int32_t i) {
    VMContext* const c = EnterHandler(n, h);
    RValue result;
    result.kind = VALUE_UNDEFINED;
    bool unwinding;
    {
        // The builtin's run: its name current, a null owner on the collector's root stack (which
        // has room: tested at the site), the caller's name and array owner back however it ends.
        struct Scope {
            const char* name = CurrentBuiltinName;
            int64_t owner = CurrentArrayOwner;
            int32_t roots = g_GCRootCount;
            ~Scope() {
                g_GCRootCount = roots;
                CurrentBuiltinName = name;
                CurrentArrayOwner = owner;
            }
        } scope;
        g_GCRootStack[scope.roots] = nullptr;
        g_GCRootCount = scope.roots + 1;
        CurrentBuiltinName = h.builtinName;
        h.builtin(result, JS_AsInstance(c->self), JS_AsInstance(c->other), n, args);
        g_GCRootCount = scope.roots;
        VMCurrentContext = c;
        ResetStringScratchIfPlaced();
        unwinding = g_VMUnwindState.pending;
        if (unwinding) [[unlikely]] {
            // As the general way: the unwinder releases no slot it passes over.
            RValue_Free(&result);
            vmframe::ReleaseSlots(reinterpret_cast<uint8_t*>(args), reinterpret_cast<uint8_t*>(args + n));
        } else {
            vmcall::ReleaseArguments(reinterpret_cast<uint8_t*>(args), n);
        }
    }
    if (unwinding) [[unlikely]] {
        Back(reinterpret_cast<uint8_t*>(args), 16, h.next);
        return Lost(i, reinterpret_cast<uint8_t*>(args), 16);
    }
    if (Array_ZeroCountPending() && !c->parent) [[unlikely]]
        Array_FreeZeroCounted();
    return GiveHandlerResult(in, reinterpret_cast<uint8_t*>(args + n - 1), result, h, i);
}

inline VMContext* Run::EnterHandler(int32_t n, const VMRegisterCode::HandOff& h) {
    // A handler that raises leaves its arguments to whoever catches the error.
    m_heldTypes = WholeTypes();
    m_heldCount = n;
    m_held = n;
    CompleteFramesIfPending();
    VMContext* const c = m_c;
    c->currentPosition = h.pos;
    c->pc = h.next;
    c->handlerIndex = h.index;
    c->markPosition = -1;
    return c;
}

inline bool Run::GiveHandlerResult(const RInsn& in, uint8_t* placed, const RValue& result,
                                   const VMRegisterCode::HandOff& h, int32_t i) {
    if (!Back(placed, 16, h.next)) [[unlikely]] {
        VM_StoreValue(placed, result);
        return Lost(i, placed, 16);
    }
    StoreTyped(SlotAt(m_slots, in.dstAt), kVar, reinterpret_cast<const uint8_t*>(&result));
    return true;
}

bool Run::CallBuiltinMoved(const RInsn& in, RValue* args) {
    return CallBuiltinMovedInline(in, args, SrcOf(in));
}

inline bool Run::CallBuiltinMovedInline(const RInsn& in, RValue* args, int32_t i) {
    const int32_t n = CountOf(in);
    // The position, the pc and the record's successor as Position(i) sets them, from the one
    // record of the call's instruction that Back reads too.
    const VMRegisterCode::HandOff& h = m_rc->handOffs[size_t(i)];
    EnterHandler(n, h);
    // The handler's result goes from where the handler wrote it into dst, once; the slot below the
    // window it would have been placed in is written only where Lost or FramesPopped reads it.
    RValue result;
    bool placed;
    uint8_t* sp = vmcall::CallBuiltinKeeping<true, false>(
        int32_t(in.arg), n, reinterpret_cast<uint8_t*>(args), m_c, result, placed);
    const bool back = Back(sp, 16, h.next);
    if (!back || (in.flags & kThrows)) [[unlikely]] {
        if (placed) VM_StoreValue(sp, result);
        if (!back) return Lost(i, sp, 16);
        // (the frames a throw pops may leave the pc where the thrower's own would be)
        if (FramesPopped(sp, 16)) return false;
        StoreTyped(SlotAt(m_slots, in.dstAt), kVar, sp);
        return true;
    }
    StoreTyped(SlotAt(m_slots, in.dstAt), kVar, reinterpret_cast<const uint8_t*>(&result));
    return true;
}

uint8_t* Run::Finish(const Insn& in) {
    uint8_t* sp;
    if (in.op == Op::Return) {
        // The value the stack's ret takes, then the window goes.
        const RValue value = Returned(in);
        sp = Leave() - 16;
        VM_StoreValue(sp, value);
    } else {
        sp = Leave();
    }
    // The run's own code ends (no frame to pop): the stack code's ret, exit and end only end the
    // run there, leaving what lies on the stack.
    if (in.op == Op::End || m_c->callDepth <= 0) {
        if (in.op != Op::End) m_c->currentPosition = in.pos;
        VM_EndRun(m_c);
        return sp;
    }
    m_c->currentPosition = in.pos;
    m_c->pc = in.pos;
    m_c->handlerIndex = m_rc->steps[size_t(&in - m_rc->form.code.data())].index;
    return sp;
}

uint8_t* Run::Go() {
    VMStack_Reserve(m_c, m_top, 16 * m_rc->slots + 64);
    return GoHeld();
}

uint8_t* Run::Loop(const RInsn* from) {
    m_fast = m_rc->fast.data();
    vmfast::MemberCache* caches = m_rc->caches.data();
    const RInsn* pc = from;
    RValue* S = m_slots;
    const RValue* returned;  // the value a common return gives its caller (kReturn, kLeave)
    // What kLeave gives a caller: exit undefined, the end of the code the real 0.
    static constexpr RValue kEndValue = [] {
        RValue v{};
        v.kind = VALUE_REAL;
        return v;
    }();
    static constexpr RValue kExitValue = [] {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        return v;
    }();
    // One label per RunOp, dispatched by computed goto; each case its inline form, else the stack
    // instruction's handler (`general`).
#define TX_SHAPES(name) \
    &&name##Any, &&name##Reals, &&name##RealA, &&name##ConstA, &&name##Known, &&name##KnownConst
    // clang-format off
    static const void* const kCases[kRunOpCount] = {
        &&caseMove,           &&caseMoveNumber,       TX_SHAPES(caseAdd),
        TX_SHAPES(caseSub),   TX_SHAPES(caseMul),     TX_SHAPES(caseDiv),
        TX_SHAPES(caseMod),   TX_SHAPES(caseCompare), TX_SHAPES(caseCompareJump),
        &&caseJump,           &&caseJumpIf,           &&caseNeg,
        &&caseDiscard,        &&caseGeneral,          &&caseReturn,
        &&caseLeave,          &&caseCallScript,

        &&caseGetGlobal,      &&caseSetGlobal,        &&caseGetMember,
        &&caseSetMember,      &&caseGetElement,       &&caseSetElement,
        &&caseCallMath,       &&caseIntAddSub,        &&caseIntCompare,
        &&caseIntCompareJump, &&caseConvTo4,          &&caseConvIntBool,
        &&caseIntegerOp,      &&caseCallBuiltin,      &&compareValues,
        &&caseMovePlain,      &&caseMoveBool,

        &&caseElementRef,     &&casePushAf,           &&casePopAf,
        &&caseCallValue,      &&caseCallThis,         &&caseAddTexts,
        &&caseLocalGet,       &&caseLocalSet,         &&caseLocalAccess,
        &&caseNotBool,        &&caseLocalElementRef,  &&caseCallKernel,
        &&caseLocalRealReader, &&caseSelfStep,

        TX_SHAPES(caseCompareJumpBack), &&caseJumpIfBack,
        &&caseConvIndexGetLocal, &&caseConvIndexSetLocal, &&caseConvIndexLocalRef,

        &&caseEnterWith,      &&caseNextWith,         &&caseConstruct,
        &&caseSwitch,         &&caseJumpDrop,

        &&caseStructStep,     &&caseNegatedStep,
        &&caseGetStatic,      &&caseSetStatic,        &&caseStaticOk,
        &&caseSetArgument,    &&caseBuiltinValue,     &&caseArgumentAt,
        &&caseBufferAccess,   &&caseConvJumpIf,
        &&compareJumpGeneral, &&compareJumpGeneral,
        &&caseOtherStep,      &&caseGetOther,
        &&caseSetOther,       &&caseCompareJumpUndefined,
        &&caseLocalMemberKernel, &&caseLocalMemberKernelNamed,
        &&caseAfMember,       &&caseConvIndexElementMember,
        &&caseMemberOfMember,
        TX_SHAPES(caseCompareJumpAtLeast), TX_SHAPES(caseCompareJumpAtLeastBack),
        TX_SHAPES(caseCompareJumpNear), TX_SHAPES(caseCompareJumpNearBack),
        &&caseConvIndexPushAf, &&caseConvIndexPopAf,
        TX_SHAPES(caseCompareAtLeast), TX_SHAPES(caseCompareNear),
        &&caseTryEnter,       &&caseTryLeave,         &&caseIntegerOpIntLeft,
        &&caseLocalElementRead, &&caseCallExecute,    &&caseElementMemberKernel,
        &&caseIntegerAnd,     &&caseIntegerOr,        &&caseIntegerXor,
        &&caseIntegerShl,     &&caseIntegerShr,       &&caseIntegerShrUnsigned,
        &&caseIntegerRem,
        &&caseIntLeftAnd,     &&caseIntLeftOr,        &&caseIntLeftXor,
        &&caseIntLeftShl,     &&caseIntLeftShr,       &&caseIntLeftShrUnsigned,
        &&caseNotJumpIf,      &&caseConvNotJumpIf,
        &&caseSwitchDense,    &&caseSetGlobalTyped,
        &&caseConvIndexGetElement, &&caseConvIndexSetElement, &&caseConvIndexElementRef,
        &&caseGlobalElementRead, &&caseLocalElementWrite, &&caseGlobalElementWrite,
        &&caseConvIndexCompareText, &&caseConvIndexJumpIf, &&caseConvIndexNotJumpIf};
    // clang-format on
#undef TX_SHAPES
#define TX_NEXT()             \
    do {                      \
        ++pc;                 \
        goto* kCases[pc->op]; \
    } while (0)
#define TX_JUMP(to)           \
    do {                      \
        pc = m_fast + (to);   \
        goto* kCases[pc->op]; \
    } while (0)
    // A jump by the distance in bytes from the instruction (RInsn::arg of a compare-and-jump).
#define TX_JUMP_BY(bytes)                                                                        \
    do {                                                                                         \
        pc = reinterpret_cast<const RInsn*>(reinterpret_cast<const char*>(pc) + int32_t(bytes)); \
        goto* kCases[pc->op];                                                                    \
    } while (0)
    // A switch's jump to its entry j of the table t. The next instruction's
    // address must not wait on the value: each of the first entries jumps from a branch of its own
    // by a distance read at a fixed place, so the processor predicts the case and runs on while the
    // value is still being read and converted (one jump by the entry's distance made the whole
    // lookup part of every later instruction's wait: fsm ran 40% slower for it). Later entries
    // jump by their distance as read.
    // clang-format off
#define TX_HOP(t, n) case n: TX_JUMP_BY(t[n].hop);
#define TX_SWITCH_HOP(t, j)                                                                 \
    do {                                                                                    \
        switch (j) {                                                                        \
            TX_HOP(t, 0) TX_HOP(t, 1) TX_HOP(t, 2) TX_HOP(t, 3) TX_HOP(t, 4) TX_HOP(t, 5)   \
            TX_HOP(t, 6) TX_HOP(t, 7) TX_HOP(t, 8) TX_HOP(t, 9) TX_HOP(t, 10) TX_HOP(t, 11) \
            TX_HOP(t, 12) TX_HOP(t, 13) TX_HOP(t, 14) TX_HOP(t, 15)                         \
            default: TX_JUMP_BY(t[j].hop);                                                  \
        }                                                                                   \
    } while (0)
    // clang-format on
    // dst = b op a on numbers of the shape, else the handler (`guard` refuses what the handler does).
#define TX_ARITH(name, shape, guard, result)                                        \
    name : {                                                                        \
        const RInsn& in = *pc;                                                      \
        double x, y;                                                                \
        if (!ShapedNumbers<shape>(in, S, m_consts, x, y) || !(guard)) goto notReal; \
        if constexpr (shape >= kKnown)                                              \
            PutReal(SlotAt(S, in.dstAt), result);                                   \
        else if constexpr (shape == kConstA)                                        \
            SetRealOrLay(in, SlotAt(S, in.dstAt), result);                          \
        else                                                                        \
            SetReal(SlotAt(S, in.dstAt), result);                                   \
        TX_NEXT();                                                                  \
    }
#define TX_ARITH_SHAPES(name, guard, result)       \
    TX_ARITH(name##Any, kAny, guard, result)       \
    TX_ARITH(name##Reals, kReals, guard, result)   \
    TX_ARITH(name##RealA, kRealA, guard, result)   \
    TX_ARITH(name##ConstA, kConstA, guard, result) \
    TX_ARITH(name##Known, kKnown, guard, result)   \
    TX_ARITH(name##KnownConst, kKnownConst, guard, result)
#define TX_COMPARE(name, shape, side)                                                           \
    name : {                                                                                    \
        const RInsn& in = *pc;                                                                  \
        double x, y;                                                                            \
        if (!ShapedNumbers<shape>(in, S, m_consts, x, y)) goto compareValues;                   \
        const double v = side == kAtMost ? x - y : side == kAtLeast ? y - x : std::fabs(x - y); \
        if (std::isnan(v)) goto compareValues;                                                  \
        RValue* dst = SlotAt(S, in.dstAt);                                                      \
        if (shape < kKnown && RValue_IsRefKind(dst->kind)) RValue_Free(dst);                    \
        dst->v64 = (v <= g_MathEpsilon) != bool(in.jumpMask);                                   \
        dst->flags = 0;                                                                         \
        dst->kind = VALUE_INT32;                                                                \
        TX_NEXT();                                                                              \
    }
#define TX_COMPARE_SIDES(name, shape)                     \
    TX_COMPARE(caseCompare##name, shape, kAtMost)         \
    TX_COMPARE(caseCompareAtLeast##name, shape, kAtLeast) \
    TX_COMPARE(caseCompareNear##name, shape, kNear)
    // `back`: a loop's test in place of the jump to it (kCompareJumpBack): two branches counted.
    // `side`: the one compare with the tolerance (CompareSide); on by `arg` where it holds, else by
    // `dst` (DecodeCompareJumps).
    // (Operands not numbers by their stack types have a case of their own: kCompareJumpValues.)
#define TX_COUNT_BRANCHES(in, back)                                                               \
    do {                                                                                          \
        if (((g_BranchCounter += 1 + back) & (kVMBranchPumpInterval - 1)) <= back) [[unlikely]] { \
            Pump(SrcOf(in));                                                                      \
            S = m_slots;                                                                          \
        }                                                                                         \
    } while (0)
#define TX_COMPARE_JUMP(name, shape, back, side)                                                 \
    name : {                                                                                     \
        const RInsn& in = *pc;                                                                   \
        double x, y;                                                                             \
        if (!ShapedNumbers<shape>(in, S, m_consts, x, y)) goto compareJumpGeneral;               \
        const double v = side == kAtMost ? x - y : side == kAtLeast ? y - x : std::fabs(x - y);  \
        if (std::isnan(v)) goto compareJumpGeneral;                                              \
        /* (the branches counted on each way, so that nothing is kept across the pump's call) */ \
        if (v <= g_MathEpsilon) {                                                                \
            TX_COUNT_BRANCHES(in, back);                                                         \
            TX_JUMP_BY(in.arg);                                                                  \
        }                                                                                        \
        TX_COUNT_BRANCHES(in, back);                                                             \
        TX_JUMP_BY(in.dstAt);                                                                    \
    }
#define TX_COMPARE_JUMP_SIDES(name, shape)                                \
    TX_COMPARE_JUMP(caseCompareJump##name, shape, 0, kAtMost)             \
    TX_COMPARE_JUMP(caseCompareJumpBack##name, shape, 1, kAtMost)         \
    TX_COMPARE_JUMP(caseCompareJumpAtLeast##name, shape, 0, kAtLeast)     \
    TX_COMPARE_JUMP(caseCompareJumpAtLeastBack##name, shape, 1, kAtLeast) \
    TX_COMPARE_JUMP(caseCompareJumpNear##name, shape, 0, kNear)           \
    TX_COMPARE_JUMP(caseCompareJumpNearBack##name, shape, 1, kNear)
    // Each case: its inline form, else the stack instruction's handler (`general`). (No catch here:
    // Go's lets go of the run or lands an error, which a catch of this function cost its cases'
    // code a few percent.)
    {
        goto* kCases[pc->op];
    caseMove : {
        const RInsn& in = *pc;
        RValue* src = SlotAt(S, in.aAt);
        RValue* dst = SlotAt(S, in.dstAt);
        if (in.flags & kLocalA) [[unlikely]]
            if (RValue_Kind(src) == VALUE_UNSET) UnsetLocal(SrcOf(in), m_rc->form.code[size_t(SrcOf(in))].a);
        if (in.flags & kTakeA) {
            if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
            CopyWords(dst, src);
            src->kind = VALUE_UNDEFINED;
        } else if (in.t1 == kVar) {
            // A struct into a slot holding no count (a method's self, a struct argument): no count
            // to take or let go of, only the collector's barrier a copy of a struct passes. (The
            // whole kind word: one compare for the copies of other kinds, which go on as before.)
            if (src->kind == VALUE_OBJECT && !((kCountedBits >> (dst->kind & 31)) & 1)) {
                if (KQObjectBase* owner = src->pObj ? GCTopRoot() : nullptr) GCWriteBarrier(owner, src->pObj);
                CopyWords(dst, src);
            } else {
                CopyInSlot(dst, src);
            }
        } else {
            StoreTyped(dst, in.t1, reinterpret_cast<const uint8_t*>(src));
            if (in.t1 == uint8_t(T::String)) {
                if (!(in.flags & kFreshText))
                    RefString_AddRef(dst->pRefString);
                else if (const RefString* text = dst->pRefString)
                    dst->pRefString = RefString_CreateLen(text->Text(), text->Length());
            }
        }
        TX_NEXT();
    }
    caseMovePlain:
        CopyWords(SlotAt(S, pc->dstAt), SlotAt(S, pc->aAt));
        TX_NEXT();
    caseNotBool:
        SetInt(SlotAt(S, pc->dstAt), SlotAt(S, pc->aAt)->v32 == 0 ? 1 : 0);
        TX_NEXT();
    caseMoveBool:
        SetReal(SlotAt(S, pc->dstAt), SlotAt(S, pc->aAt)->v32 != 0 ? 1.0 : 0.0, VALUE_BOOL);
        TX_NEXT();
    caseMoveNumber : {
        const RInsn& in = *pc;
        SetReal(SlotAt(S, in.dstAt),
                in.t1 == uint8_t(T::Int32) ? double(SlotAt(S, in.aAt)->v32) : SlotAt(S, in.aAt)->val);
        TX_NEXT();
    }
        TX_ARITH_SHAPES(caseAdd, true, x + y)
        TX_ARITH_SHAPES(caseSub, true, x - y)
        TX_ARITH_SHAPES(caseMul, true, x * y)
        TX_ARITH_SHAPES(caseDiv, y != 0, x / y)  // a zero divisor: the handler's
        TX_ARITH_SHAPES(caseMod, std::fabs(y) >= 1e-10, vmfast::FastFmod(x, y))
        TX_COMPARE_SIDES(Any, kAny)
        TX_COMPARE_SIDES(Reals, kReals)
        TX_COMPARE_SIDES(RealA, kRealA)
        TX_COMPARE_SIDES(ConstA, kConstA)
        TX_COMPARE_SIDES(Known, kKnown)
        TX_COMPARE_SIDES(KnownConst, kKnownConst)
        TX_COMPARE_JUMP_SIDES(Any, kAny)
        TX_COMPARE_JUMP_SIDES(Reals, kReals)
        TX_COMPARE_JUMP_SIDES(RealA, kRealA)
        TX_COMPARE_JUMP_SIDES(ConstA, kConstA)
        TX_COMPARE_JUMP_SIDES(Known, kKnown)
        TX_COMPARE_JUMP_SIDES(KnownConst, kKnownConst)
    notReal:
        // A number case whose operands were not reals of its shape: an integer on a side, two
        // texts (an add), else the handler. A text on the left is no number: a join or the
        // handler, without the integer kinds' reading first (a name built by `s = s + t`).
        if (pc->dstAt < 0) [[unlikely]]
            goto laidNotReal;
        if (pc->op < kSub && RValue_Kind(SlotAt(S, pc->bAt)) == VALUE_STRING) {
            if (!JoinTexts(SrcOf(*pc))) goto general;
            TX_NEXT();
        }
        if (!MixedArith(SrcOf(*pc))) goto general;
        TX_NEXT();
    caseAddTexts:
        if (!JoinTexts(SrcOf(*pc))) goto general;
        TX_NEXT();
    laidNotReal : {
        // The same for a case whose result a call reads below the window (LayFirstArguments): the
        // join, the integers' way and the handler store into its temporary (the translation's
        // dst, which a raise among them finds as it would), then the result lies where the
        // call reads it.
        const int32_t i = SrcOf(*pc);
        const bool texts = pc->op < kSub && RValue_Kind(SlotAt(S, pc->bAt)) == VALUE_STRING;
        if (!(texts ? JoinTexts(i) : MixedArith(i)) && !Slow(i)) goto levelEnded;
        S = m_slots;
        RValue* const temp = At(m_rc->form.code[size_t(i)].dst);
        VM_MoveValueBits(SlotAt(S, pc->dstAt), temp);
        temp->kind = VALUE_UNDEFINED;
        TX_NEXT();
    }
    compareValues : {
        const RInsn& in = *pc;
        bool r;
        if (!((in.flags & kValues) && QuickValues(in, S, r)) &&
            !((in.flags & kNumbers) && MixedCompare(SrcOf(in), r)) && !CompareValues(in, S, r))
            goto general;
        SetInt(SlotAt(S, in.dstAt), r ? 1 : 0);
        TX_NEXT();
    }
    compareJumpGeneral : {
        // Two values of other kinds, else the compare by its handler, its bool into the run's own
        // last slot.
        const RInsn& in = *pc;
        const bool back = in.op == kCompareJumpValuesBack || IsNumberCompareJumpBack(in.op);
        // A compare joined to a join's test (JoinComparesToTheirTests): its jump and the test come
        // after it, both counted once it is made.
        const bool joined = back && (in.flags & kJoined);
        if (back && !joined) {
            CountBranch(in);  // the jump's, counted before the test may raise
            S = m_slots;
        }
        bool r;
        if (!((in.flags & kValues) && QuickValues(in, S, r)) &&
            !((in.flags & kNumbers) && MixedCompare(SrcOf(in), r)) && !CompareValues(in, S, r)) {
            const int32_t i = SrcOf(in);
            if (!Slow(i)) goto levelEnded;
            // (the run's own last slot, or a compare's own destination: JoinComparesToTheirTests)
            r = m_slots[m_rc->handOffs[size_t(i)].dst.index].v32 != 0;
        }
        if (joined)
            CountBranches(in, 2);
        else
            CountBranch(in);
        S = m_slots;
        if (r == bool(in.flags & kJumpWhen)) TX_JUMP(in.target);
        if (back) TX_JUMP(in.cache);
        TX_NEXT();
    }
    caseCompareJumpUndefined : {
        const RInsn& in = *pc;
        RValue* const u = SlotAt(S, in.jumpMask ? in.bAt : in.aAt);
        RValue* const v = SlotAt(S, in.jumpMask ? in.aAt : in.bAt);
        const uint32_t kv = RValue_Kind(v);
        if (RValue_Kind(u) != VALUE_UNDEFINED || kv >= 64 || !((kUndefinedComparable >> kv) & 1))
            goto compareJumpGeneral;
        // (two undefined values are equal when their payloads are)
        const bool equal = kv == VALUE_UNDEFINED && v->v64 == u->v64;
        const bool r = equal == (in.mask == vmfast::kCompareMasks[3]);
        if ((in.flags & (in.jumpMask ? kTakeA : kTakeB)) && RValue_IsRefKind(v->kind))
            RValue_FreeAndUndefine(v);
        CountBranch(in);
        S = m_slots;
        if (r == bool(in.flags & kJumpWhen)) TX_JUMP(in.target);
        TX_NEXT();
    }
    caseSwitch : {
        // (No entry, or the pump due within its branches: the chain's tests one by one.)
        const RInsn& in = *pc;
        const int32_t j = SwitchCase(m_rc->switches[in.arg], SlotAt(S, in.aAt));
        if (j < 0) TX_NEXT();
        const VMRegisterCode::SwitchHop* const entries = m_rc->switchHops.data() + in.cache;
        if (!entries[j].hop || vmfast::BranchPumpDueWithin(entries[j].branches)) TX_NEXT();
        vmfast::CountInlineBranches(entries[j].branches);
        TX_SWITCH_HOP(entries, j);
    }
    caseSwitchDense : {
        const RInsn& in = *pc;
        const RValue* const v = SlotAt(S, in.aAt);
        const VMRegisterCode::SwitchHop* const entries = m_rc->switchHops.data() + in.cache;
        // (The value is converted once: its entry is its distance from the low key, the size (no
        // key) from past the range on either side.)
        uint32_t j;
        const uint32_t kind = RValue_Kind(v);
        if (kind == VALUE_REAL) {
            const double x = v->val;
            const int32_t i = _mm_cvttsd_si32(_mm_set_sd(x));  // INT32_MIN for a NaN or beyond the range
            if (double(i) != x) goto caseSwitch;
            j = uint32_t(i) - uint32_t(entries[-1].hop);
        } else if (kind == VALUE_INT32) {
            j = uint32_t(v->v32) - uint32_t(entries[-1].hop);
        } else {
            goto caseSwitch;
        }
        // (A tolerance in [0, 1): an integral value equals an integral key only where it is that key.)
        uint64_t tolerance;
        std::memcpy(&tolerance, &g_MathEpsilon, 8);
        if (tolerance >= 0x3FF0000000000000ull) goto caseSwitch;
        j = std::min(j, entries[-1].branches);
        // (Its own jumps to the entries: one shared with kSwitch kept its table and entry live
        // across the whole loop, and the loop's other cases paid in spills.)
        if (!entries[j].hop || vmfast::BranchPumpDueWithin(entries[j].branches)) TX_NEXT();
        vmfast::CountInlineBranches(entries[j].branches);
        TX_SWITCH_HOP(entries, j);
    }
    caseJumpDrop : {
        const RInsn& in = *pc;
        CountBranch(in);
        S = m_slots;
        RValue* v = SlotAt(S, in.aAt);
        if (RValue_Kind(v) == VALUE_UNSET) TX_JUMP(in.target);
        if (RValue_IsRefKind(v->kind)) RValue_Free(v);
        v->kind = VALUE_UNDEFINED;
        TX_JUMP(in.cache);
    }
    caseJump:
        CountBranch(*pc);
        S = m_slots;
        TX_JUMP(pc->target);
    caseJumpIf : {
        const RInsn& in = *pc;
        CountBranch(in);
        S = m_slots;
        if ((SlotAt(S, in.aAt)->v32 != 0) == bool(in.flags & kJumpWhen)) TX_JUMP(in.target);
        TX_NEXT();
    }
    caseJumpIfBack : {
        const RInsn& in = *pc;
        CountBranches(in, 2);
        S = m_slots;
        if ((SlotAt(S, in.aAt)->v32 != 0) == bool(in.flags & kJumpWhen)) TX_JUMP(in.target);
        TX_JUMP(in.cache);
    }
    caseGetStatic : {
        const RInsn& in = *pc;
        RValue v;
        if (!vmfast::ReadOwnCell<true>(vmfast::StaticMemberCell(m_c, in.arg, caches[in.cache]), v))
            goto general;
        Put(SlotAt(S, in.dstAt), v);
        TX_NEXT();
    }
    caseSetStatic : {
        const RInsn& in = *pc;
        RValue* cell = vmfast::StaticMemberCell(m_c, in.arg, caches[in.cache]);
        if (!cell) goto general;
        const RValue v = SetValue(in, S);
        if (!vmfast::IsPlainMemberStore(v, cell)) goto general;
        vmfast::StoreMember(m_c->code->m_static, cell, v);
        Taken(SlotAt(S, in.aAt), in.flags & kTakeA, v);
        TX_NEXT();
    }
    caseStaticOk : {
        const KQObjectBase* statics = m_c->code ? m_c->code->m_static : nullptr;
        if (!statics) goto general;
        SetInt(SlotAt(S, pc->dstAt),
               statics->m_propertyMap && statics->m_propertyMap->FindValue(kStaticInitMarkerId));
        TX_NEXT();
    }
    caseSetArgument : {
        const RInsn& in = *pc;
        if (in.arg >= uint32_t(m_c->frame->argCount)) goto general;
        RValue* cell = VMFrameArgs(m_c->frame) + in.arg;
        const RValue v = SetValue(in, S);
        if (!vmfast::IsPlainScalarKind(RValue_Kind(cell)) || !vmfast::IsPlainScalarKind(RValue_Kind(&v)))
            goto general;
        RValue_Copy(cell, &v);
        vmfast::NoteValueWrite();
        TX_NEXT();
    }
    caseBuiltinValue : {
        const RInsn& in = *pc;
        if (in.mask == 0) {
            RValue* dst = SlotAt(S, in.dstAt);
            if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
            dst->v64 = 0;
            dst->flags = 0;
            dst->kind = VALUE_UNDEFINED;
        } else {
            SetReal(SlotAt(S, in.dstAt), double(m_c->frame->argCount));
        }
        TX_NEXT();
    }
    caseArgumentAt : {
        const RInsn& in = *pc;
        const int32_t number = SlotAt(S, in.aAt)->v32;
        if (uint32_t(number) >= uint32_t(m_c->frame->argCount)) goto general;
        const RValue v = VMFrameArgs(m_c->frame)[number];
        if (!vmfast::TakeArgumentValue(v)) goto general;
        vmfast::NoteValueRead();
        Put(SlotAt(S, in.dstAt), v);
        TX_NEXT();
    }
    caseNeg : {
        const RInsn& in = *pc;
        if (RValue_Kind(SlotAt(S, in.aAt)) != VALUE_REAL) goto general;
        SetReal(SlotAt(S, in.dstAt), -SlotAt(S, in.aAt)->val);
        TX_NEXT();
    }
    caseDiscard : {
        const RInsn& in = *pc;
        RValue* v = SlotAt(S, in.aAt);
        if (in.flags & kLocalA) {
            if (RValue_Kind(v) == VALUE_UNSET) UnsetLocal(SrcOf(in), m_rc->form.code[size_t(SrcOf(in))].a);
            TX_NEXT();
        }
        // An unset value (JavaScript mode) is refused by the handler.
        if (in.t1 == kVar && RValue_Kind(v) == VALUE_UNSET) goto general;
        if (RValue_IsRefKind(v->kind)) RValue_Free(v);
        v->kind = VALUE_UNDEFINED;
        TX_NEXT();
    }
    caseReturn:
        // A plain return (kPlainReturn) of a frame of the loop's own call: one test of the byte,
        // one of the frame's mark. (Such a frame is always a level of this run's: a door out of
        // the loop completes it first.) A plain one of the run's first level (a held call's
        // compare) has no unset local to test: it gives its value at once.
        if (pc->mask) [[likely]] {
            const int32_t construction = m_c->frame->construction;
            if (construction >= kQuickCall) [[likely]] {
                const RValue* const given = SlotAt(S, pc->aAt);
                if (pc->mask == kPlainReturn || !RValue_IsRefKind(given->kind)) [[likely]] {
                    if (construction == kQuickCall)
                        pc = PopToCaller<true>(*given, caches, S);
                    else
                        pc = PopToCaller<true, true>(*given, caches, S);
                    TX_NEXT();
                }
            } else if (pc->mask == kPlainReturn && !Nested()) {
                goto returnOut;
            }
        }
        if ((pc->flags & kLocalA) && RValue_Kind(SlotAt(S, pc->aAt)) == VALUE_UNSET)
            UnsetLocal(SrcOf(*pc), m_rc->form.code[size_t(SrcOf(*pc))].a);
        if (Nested()) {
            const RValue* const given = SlotAt(S, pc->aAt);
            const VMFrame* const frame = m_c->frame;
            const int32_t construction = frame->construction;
            const bool nothingToRelease = pc->cache == 0 || (pc->cache > 0 && ListedHoldNoReference(*pc));
            if (nothingToRelease && ((pc->flags & kTakeA) || !RValue_IsRefKind(given->kind)) &&
                ((!construction && !frame->tryRecord) || construction >= kQuickCall)) [[likely]] {
                // Read where it lies after the pop, which leaves the callee's window and the
                // numbers among its arguments as they are (PopLightFrame): a temporary moved out
                // (its window let go of with nothing listed, nothing reads its copy), a number
                // copied.
                if (construction == kQuickCall)
                    pc = PopToCaller<true>(*given, caches, S);
                else if (construction == kQuickMethodCall)
                    pc = PopToCaller<true, true>(*given, caches, S);
                else
                    pc = PopToCaller(*given, caches, S);
                TX_NEXT();
            } else {
                const RValue value = Returned(*pc, S);
                if (nothingToRelease && !frame->construction && !frame->tryRecord)
                    pc = PopToCaller(value);
                else if (nothingToRelease && frame->construction == kQuickCall)
                    pc = PopToCaller<true>(value);
                else if (nothingToRelease && frame->construction == kQuickMethodCall)
                    pc = PopToCaller<true, true>(value);
                else
                    pc = ReturnToCaller(value, pc->target, pc->cache);
            }
            m_fast = m_rc->fast.data();
            caches = m_rc->caches.data();
            S = m_slots;
            TX_NEXT();
        }
    returnOut:
        if (m_result) return GiveResult(*pc, S);
        return Finish(m_rc->form.code[size_t(SrcOf(*pc))]);
    caseLeave:
        if (Nested()) {
            // (A plain one, as kReturn's: one test of the byte, one of the frame's mark.)
            if (pc->mask && m_c->frame->construction >= kQuickCall) [[likely]] {
                returned = pc->arg ? &kEndValue : &kExitValue;
                goto commonReturn;
            }
            const bool end = pc->arg;
            const VMFrame* const frame = m_c->frame;
            if ((pc->cache == 0 || (pc->cache > 0 && ListedHoldNoReference(*pc))) &&
                ((!frame->construction && !frame->tryRecord) || frame->construction >= kQuickCall))
                [[likely]] {
                returned = end ? &kEndValue : &kExitValue;
                goto commonReturn;
            }
            pc = ReturnToCaller(end ? kEndValue : kExitValue, pc->target, pc->cache);
            m_fast = m_rc->fast.data();
            caches = m_rc->caches.data();
            S = m_slots;
            TX_NEXT();
        }
        return Finish(m_rc->form.code[size_t(SrcOf(*pc))]);
    commonReturn:  // a return that lists no slot, of a frame holding no try record nor construction
        if (m_c->frame->construction == kQuickCall)
            pc = PopToCaller<true>(*returned, caches, S);
        else if (m_c->frame->construction == kQuickMethodCall)
            pc = PopToCaller<true, true>(*returned, caches, S);
        else
            pc = PopToCaller(*returned, caches, S);
        TX_NEXT();
    caseCallScript : {
        if (EnterQuick(*pc)) goto calleeEntered;
        if (m_quietEpoch != g_VMCodeEpoch && QuietAgain() && EnterQuick(*pc)) goto calleeEntered;
        if (m_rc->calls[size_t(pc->target)].laid) Unlay(*pc);
        const int entered = EnterCallee(*pc);
        if (entered < 0) goto levelEnded;
        if (entered == 0) goto general;
    }
    calleeEntered:  // the callee's first instruction, on its window
        m_fast = m_rc->fast.data();
        caches = m_rc->caches.data();
        pc = m_fast;
        S = m_slots;
        goto* kCases[pc->op];
    caseCallValue : {
        // (`arg` 1: the self is read where it lies, in a local or an argument: its site's selfLocal)
        if (EnterMethodQuick(*pc)) [[likely]]
            goto calleeEntered;
        if (m_quietEpoch != g_VMCodeEpoch && QuietAgain() && EnterMethodQuick(*pc)) goto calleeEntered;
        const int entered = pc->arg ? EnterMethod<true>(*pc) : EnterMethod<false>(*pc);
        if (entered < 0) goto levelEnded;
        if (entered == 0) {
            const int made = pc->arg ? CallNativeMethod<true>(*pc) : CallNativeMethod<false>(*pc);
            if (made < 0) goto levelEnded;
            if (made == 0) goto general;
            S = m_slots;
            TX_NEXT();
        }
        goto calleeEntered;
    }
    caseCallExecute : {
        const int entered = EnterExecute(*pc);
        if (entered < 0) goto levelEnded;
        if (entered == 0) goto caseCallBuiltin;
        goto calleeEntered;
    }
    caseTryEnter:
        if (!TryEnter(*pc, S)) goto* kCases[pc->jumpMask];
        TX_NEXT();
    caseTryLeave:
        if (!TryLeave(*pc, S)) goto* kCases[pc->jumpMask];
        TX_NEXT();
    caseCallThis:
        if (BuiltinHandlerAt(int32_t(pc->arg)) != VM_ThisHandler() || g_VMDebuggerHooks.profilerPush)
            goto general;
        Put(SlotAt(S, pc->dstAt), vmframe::StructValue(m_c->self));
        TX_NEXT();
    caseGetGlobal : {
        const RInsn& in = *pc;
        // (vmfast::ReadGlobalValue on the site's cell)
        const RValue* cell = SiteGlobalCell(in.arg, caches[in.cache]);
        if (!vmfast::IsSimpleMemberKind(RValue_Kind(cell))) goto general;
        RValue v;
        CopyWords(&v, cell);  // (by its fields: the cell's last write stored them so)
        if (RValue_Kind(&v) == VALUE_STRING && v.pRefString) RefString_AddRef(v.pRefString);
        if (in.mask != 0) vmfast::NoteValueRead();
        Put(SlotAt(S, in.dstAt), v);
        TX_NEXT();
    }
    caseSetGlobal : {
        const RInsn& in = *pc;
        RValue v;
        CopyWords(&v, SlotAt(S, in.aAt));
        if (!vmfast::IsSimpleMemberKind(RValue_Kind(&v)) || !WriteSiteGlobal(in.arg, caches[in.cache], v))
            goto general;
        Taken(SlotAt(S, in.aAt), in.flags & kTakeA, v);
        TX_NEXT();
    }
    caseSetGlobalTyped : {
        // (kSetGlobal's of a number or bool of its stack type, made the value the pop makes of it:
        // nothing to release in it nor to take)
        const RInsn& in = *pc;
        if (!WriteSiteGlobal(in.arg, caches[in.cache], SetValue(in, S))) goto general;
        if (in.flags & kTakeA) SlotAt(S, in.aAt)->kind = VALUE_UNDEFINED;
        TX_NEXT();
    }
    caseGetMember:
        if (!GetMember(*pc, S, caches[pc->cache])) goto general;
        TX_NEXT();
    caseSetMember:
        if (!SetMember(*pc, S, caches[pc->cache])) goto general;
        TX_NEXT();
    caseGetOther:
        if (!GetMember<true>(*pc, S, caches[pc->cache])) goto general;
        TX_NEXT();
    caseSetOther:
        if (!SetMember<true>(*pc, S, caches[pc->cache])) goto general;
        TX_NEXT();
    caseGetElement:
        if (!GetElement(*pc, S, caches[pc->cache], SlotAt(S, pc->aAt)->v32)) goto general;
        TX_NEXT();
    caseSetElement:
        if (!SetElement(*pc, S, caches[pc->cache], SlotAt(S, pc->bAt)->v32)) goto general;
        TX_NEXT();
    caseLocalGet:
        if (!GetLocalElement(*pc, S)) goto localAccess;
        TX_NEXT();
    caseLocalSet:
        if (!SetLocalElement(*pc, S)) goto localAccess;
        TX_NEXT();
    caseSelfStep:
        if (!SelfStep(pc, S, caches, m_c->self)) goto caseGetMember;
        pc += pc->target + 1;
        TX_NEXT();
    caseOtherStep:
        if (!SelfStep(pc, S, caches, m_c->other)) goto caseGetOther;
        pc += pc->target + 1;
        TX_NEXT();
    caseStructStep:
        if (!StructStep(pc, S, caches)) goto caseGetMember;
        pc += pc->target + 1;
        TX_NEXT();
    caseNegatedStep:
        if (!NegatedStep(pc, S, caches)) {
            if (pc->mask == kOwnerOther) goto caseGetOther;
            goto caseGetMember;
        }
        pc += pc->target + 1;
        TX_NEXT();
    caseLocalElementRef: {
        RValue reference;
        if (!vmfast::ElementReferenceInCell(S + pc->target, (pc->arg & vm::kVarNoIndex) != 0,
                                            SlotAt(S, pc->aAt)->v32, reference))
            goto localAccess;
        Put(SlotAt(S, pc->dstAt), reference);
        TX_NEXT();
    }
    caseLocalAccess:
    localAccess:
        if (!SlowWithLocalCell(*pc)) goto levelEnded;
        S = m_slots;
        TX_NEXT();
    caseCallMath:
        if (!CallMath(*pc, S)) goto general;
        TX_NEXT();
    caseIntAddSub : {
        const RInsn& in = *pc;
        const uint32_t right = uint32_t(SlotAt(S, in.aAt)->v32), left = uint32_t(SlotAt(S, in.bAt)->v32);
        SetInt(SlotAt(S, in.dstAt),
               int32_t(in.mask ? left - right : left + right));  // wrapping, as the handlers
        TX_NEXT();
    }
    caseIntCompare : {
        const RInsn& in = *pc;
        const int64_t right = SlotAt(S, in.aAt)->v32, left = SlotAt(S, in.bAt)->v32;
        SetInt(SlotAt(S, in.dstAt),
               vmfast::ApplyCompareKind(in.mask, double(left - right), g_MathEpsilon) ? 1 : 0);
        TX_NEXT();
    }
    caseIntCompareJump : {
        const RInsn& in = *pc;
        const int64_t right = SlotAt(S, in.aAt)->v32, left = SlotAt(S, in.bAt)->v32;
        const bool jump = vmfast::ApplyCompareMask(in.jumpMask, double(left - right), g_MathEpsilon);
        CountBranch(in);
        S = m_slots;
        if (jump) TX_JUMP_BY(in.arg);
        TX_NEXT();
    }
    caseConvTo4 : {
        const RInsn& in = *pc;
        int32_t r;
        if (!vmfast::ValueTo4(reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt)), in.t2, r)) goto general;
        SetInt(SlotAt(S, in.dstAt), r);
        TX_NEXT();
    }
    // The conversion of an index and the access after it (kConvIndexGetLocal, ...): `in` the
    // conversion, `access` the access; a miss of the access stores the index it would have read.
    caseConvIndexGetLocal : {
        const RInsn& in = *pc;
        int32_t index;
        if (!IndexOf(SlotAt(S, in.aAt), index)) goto general;
        const RInsn& access = pc[1];
        if (!ReadElement(S + access.target, index, SlotAt(S, access.dstAt))) {
            SetInt(SlotAt(S, in.dstAt), index);
            TX_NEXT();
        }
        pc += 2;
        goto* kCases[pc->op];
    }
    caseConvIndexCompareText : {
        const RInsn& in = *pc;
        int32_t index;
        if (!IndexOf(SlotAt(S, in.aAt), index)) goto general;
        const RInsn& access = pc[1];
        RefDynamicArrayOfRValue* array;
        const RValue* item;
        if (!vmfast::ElementInRange(S + access.target, index, array, item)) {
            SetInt(SlotAt(S, in.dstAt), index);  // (the read's own case: out of range)
            TX_NEXT();
        }
        if (RValue* const dst = SlotAt(S, access.dstAt);
            vmfast::IsPlainKindWord(item->kind) && !RValue_IsRefKind(dst->kind)) [[likely]] {
            // (a number, bool or undefined: ReadElement's commonest way, the element found once)
            array->ClaimOwner();
            vmfast::NoteValueRead();
            *dst = *item;
            pc += 2;
            goto* kCases[pc->op];
        }
        if (RValue_Kind(item) == VALUE_STRING) {
            const RInsn& cmp = pc[2];
            const int r = CompareElementText(cmp, S, item, SlotAt(S, access.dstAt));
            if (r >= 0) {
                // (the read's marks; then the compare's jump as compareJumpGeneral makes it: the
                // fused compares are counted after they are made)
                array->ClaimOwner();
                vmfast::NoteValueRead();
                pc += 2;
                const bool back = cmp.op == kCompareJumpValuesBack || IsNumberCompareJumpBack(cmp.op);
                if (back)
                    CountBranches(cmp, 2);
                else
                    CountBranch(cmp);
                S = m_slots;
                if (bool(r) == bool(cmp.flags & kJumpWhen)) TX_JUMP(cmp.target);
                if (back) TX_JUMP(cmp.cache);
                TX_NEXT();
            }
        }
        if (!ReadElement(S + access.target, index, SlotAt(S, access.dstAt))) {
            SetInt(SlotAt(S, in.dstAt), index);
            TX_NEXT();
        }
        pc += 2;
        goto* kCases[pc->op];
    }
    // The jump at pc[at] on the element's truth (`negated`: the `!` of it, one record before).
#define TX_ELEMENT_TRUTH_JUMP(name, at, negated)                                              \
    name : {                                                                                  \
        const int truth = ElementTruth(pc, S);                                                \
        if (truth < 0) goto caseConvIndexGetLocal;                                            \
        const RInsn& jump = pc[at];                                                           \
        CountBranch(jump);                                                                    \
        S = m_slots;                                                                          \
        if ((bool(truth) != (negated)) == bool(jump.flags & kJumpWhen)) TX_JUMP(jump.target); \
        pc += (at) + 1;                                                                       \
        goto* kCases[pc->op];                                                                 \
    }
        TX_ELEMENT_TRUTH_JUMP(caseConvIndexJumpIf, 3, false)
        TX_ELEMENT_TRUTH_JUMP(caseConvIndexNotJumpIf, 4, true)
#undef TX_ELEMENT_TRUTH_JUMP
    caseConvIndexSetLocal : {
        const RInsn& in = *pc;
        int32_t index;
        if (!IndexOf(SlotAt(S, in.aAt), index)) goto general;
        const RInsn& access = pc[1];
        if (StoreWhereItLies(S + access.target, index, SlotAt(S, access.aAt), access.flags & kTakeA)) {
            pc += 2;
            goto* kCases[pc->op];
        }
        ShareText(SlotAt(S, access.aAt));
        RValue v;
        CopyWords(&v, SlotAt(S, access.aAt));
        if (index < 0 || !vmfast::IsMovableElementKind(RValue_Kind(&v)) ||
            !vmfast::StoreElementInCell(S + access.target, index, v, [&] { Position(SrcOf(access)); })) {
            SetInt(SlotAt(S, in.dstAt), index);
            TX_NEXT();
        }
        Taken(SlotAt(S, access.aAt), access.flags & kTakeA, v);
        ++pc;
        TX_NEXT();
    }
    caseConvIndexLocalRef : {
        const RInsn& in = *pc;
        int32_t index;
        if (!IndexOf(SlotAt(S, in.aAt), index)) goto general;
        const RInsn& access = pc[1];
        RValue reference;
        if (!vmfast::ElementReferenceInCell(S + access.target, (access.arg & vm::kVarNoIndex) != 0, index,
                                            reference)) {
            SetInt(SlotAt(S, in.dstAt), index);
            TX_NEXT();
        }
        Put(SlotAt(S, access.dstAt), reference);
        ++pc;
        TX_NEXT();
    }
    caseLocalElementRead : {
        const int taken = TwoLevelRead<false>(pc, S, caches, S + pc[1].target);
        if (!taken) goto caseConvIndexLocalRef;
        pc += taken;
        goto* kCases[pc->op];
    }
    caseLocalElementWrite:
        if (!TwoLevelWrite(pc, S, S + pc[1].target)) goto caseConvIndexLocalRef;
        pc += 4;
        goto* kCases[pc->op];
    caseGlobalElementWrite:
        if (!TwoLevelWrite(pc, S, SiteGlobalCell(pc[1].arg, caches[pc[1].cache])))
            goto caseConvIndexElementRef;
        pc += 4;
        goto* kCases[pc->op];
    caseGlobalElementRead : {
        const int taken = TwoLevelRead<true>(pc, S, caches, SiteGlobalCell(pc[1].arg, caches[pc[1].cache]));
        if (!taken) goto caseConvIndexElementRef;
        pc += taken;
        goto* kCases[pc->op];
    }
    caseConvIntBool:
        SetInt(SlotAt(S, pc->dstAt), SlotAt(S, pc->aAt)->v32 > 0 ? 1 : 0);
        TX_NEXT();
    caseIntegerOp : {
        const RInsn& in = *pc;
        const uint8_t* right = reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt));
        const uint8_t* left = reinterpret_cast<const uint8_t*>(SlotAt(S, in.bAt));
        if (!vmfast::IsRealSlot(left) || (in.t1 == kVar && !vmfast::IsRealSlot(right))) {
            // An and, or or xor of an int32 value (a buffer's byte) with an int32 (typed, or a
            // value): the int32 value vmfast::IntKindsOp gives, without its operand copies.
            if (in.mask <= vmfast::kIntXor && RValue_Kind(SlotAt(S, in.bAt)) == VALUE_INT32 &&
                (in.t1 == uint8_t(T::Int32) ||
                 (in.t1 == kVar && RValue_Kind(SlotAt(S, in.aAt)) == VALUE_INT32))) {
                SetInt(SlotAt(S, in.dstAt),
                       int32_t(vmfast::IntOpBits(in.mask, SlotAt(S, in.bAt)->v32, SlotAt(S, in.aAt)->v32)));
                TX_NEXT();
            }
            // An int64 value by a real count or mask (bitboard's `one << height[col]`): both as int64s,
            // the result a real, as IntKindsResult makes it.
            if (RValue_Kind(SlotAt(S, in.bAt)) == VALUE_INT64 && in.t1 == kVar &&
                in.mask != vmfast::kIntDiv && vmfast::IsRealSlot(right)) {
                const uint64_t bits = vmfast::IntOpBits(in.mask, SlotAt(S, in.bAt)->v64,
                                                        vmfast::TruncReal64(SlotAt(S, in.aAt)->val));
                SetReal(SlotAt(S, in.dstAt), vmfast::IntOpBitsAsReal(in.mask, bits));
                TX_NEXT();
            }
            if (!IntegerKinds(in, S)) goto general;
            TX_NEXT();
        }
        // (An int32 constant is its own truncation: no trip through a real and back.)
        const int64_t y =
            in.t1 == kVar ? vmfast::TruncReal64(SlotAt(S, in.aAt)->val) : SlotAt(S, in.aAt)->v32;
        double r;
        if (!vmfast::IntOpOfInt64s(in.mask, vmfast::TruncReal64(SlotAt(S, in.bAt)->val), y, r)) goto general;
        SetReal(SlotAt(S, in.dstAt), r);
        TX_NEXT();
    }
    // (kIntegerOpOf, kIntegerOpIntLeftOf: the reals' way of caseIntegerOp and caseIntegerOpIntLeft
    // for one operation.)
#define TX_INTEGER_OP(name, kind)                                                                          \
    name : {                                                                                               \
        const RInsn& in = *pc;                                                                             \
        if (!vmfast::IsRealSlot(reinterpret_cast<const uint8_t*>(SlotAt(S, in.bAt))) ||                    \
            (in.t1 == kVar && !vmfast::IsRealSlot(reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt)))))   \
            goto caseIntegerOp;                                                                            \
        const int64_t y =                                                                                  \
            in.t1 == kVar ? vmfast::TruncReal64(SlotAt(S, in.aAt)->val) : SlotAt(S, in.aAt)->v32;          \
        double r;                                                                                          \
        if (!vmfast::IntOpOfInt64s(kind, vmfast::TruncReal64(SlotAt(S, in.bAt)->val), y, r)) goto general; \
        SetReal(SlotAt(S, in.dstAt), r);                                                                   \
        TX_NEXT();                                                                                         \
    }
#define TX_INT_LEFT_OP(name, kind)                                                              \
    name:                                                                                       \
    if (!vmfast::IsRealSlot(reinterpret_cast<const uint8_t*>(SlotAt(S, pc->aAt))))              \
        goto caseIntegerOpIntLeft;                                                              \
    SetReal(SlotAt(S, pc->dstAt),                                                               \
            vmfast::IntOpOfIntAndReal(kind, SlotAt(S, pc->bAt)->v32, SlotAt(S, pc->aAt)->val)); \
    TX_NEXT();
        TX_INTEGER_OP(caseIntegerAnd, vmfast::kIntAnd)
        TX_INTEGER_OP(caseIntegerOr, vmfast::kIntOr)
        TX_INTEGER_OP(caseIntegerXor, vmfast::kIntXor)
        TX_INTEGER_OP(caseIntegerShl, vmfast::kIntShl)
        TX_INTEGER_OP(caseIntegerShr, vmfast::kIntShr)
        TX_INTEGER_OP(caseIntegerShrUnsigned, vmfast::kIntShrUnsigned)
        TX_INTEGER_OP(caseIntegerRem, vmfast::kIntDiv)
        TX_INT_LEFT_OP(caseIntLeftAnd, vmfast::kIntAnd)
        TX_INT_LEFT_OP(caseIntLeftOr, vmfast::kIntOr)
        TX_INT_LEFT_OP(caseIntLeftXor, vmfast::kIntXor)
        TX_INT_LEFT_OP(caseIntLeftShl, vmfast::kIntShl)
        TX_INT_LEFT_OP(caseIntLeftShr, vmfast::kIntShr)
        TX_INT_LEFT_OP(caseIntLeftShrUnsigned, vmfast::kIntShrUnsigned)
#undef TX_INTEGER_OP
#undef TX_INT_LEFT_OP
    caseIntegerOpIntLeft : {
        const RInsn& in = *pc;
        if (vmfast::IsRealSlot(reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt)))) {
            SetReal(SlotAt(S, in.dstAt),
                    vmfast::IntOpOfIntAndReal(in.mask, SlotAt(S, in.bAt)->v32, SlotAt(S, in.aAt)->val));
            TX_NEXT();
        }
        if (!IntegerKinds(in, S)) goto general;
        TX_NEXT();
    }
    caseCallBuiltin:
        if (!CallBuiltin(*pc)) goto levelEnded;
        S = m_slots;
        TX_NEXT();
    caseLocalRealReader : {
        const RInsn& in = *pc;
        const RInsn& call = pc[1];
        const RValue* const v = SlotAt(S, in.aAt);
        const auto kernel = vmbuiltin::Kernel(call.mask);
        double r;
        if (RValue_Kind(v) == VALUE_UNSET || VM_InlineKernelMoved(kernel, int32_t(call.arg)) ||
            g_VMDebuggerHooks.profilerPush || !VM_InlineKernelReal(kernel, v, r))
            goto* kCases[in.mask];
        SetReal(SlotAt(S, call.dstAt), r);
        pc += 2;
        goto* kCases[pc->op];
    }
    caseLocalMemberKernel : {
        // The member runs take the name with a stored value above it (the pushed order), where the
        // temporaries hold the value below it: both are laid in that order apart from the frame,
        // the temporaries keeping them (and the collector seeing them) until the run is done.
        const RInsn& in = *pc;
        const RInsn& call = pc[1];
        const auto kernel = vmbuiltin::Kernel(call.mask);
        RValue* const args = SlotAt(S, call.aAt);
        const int32_t n = CountOf(call);
        if (VM_InlineKernelMoved(kernel, int32_t(call.arg)) || g_VMDebuggerHooks.profilerPush ||
            RValue_IsRefKind(args[n - 1].kind)) [[unlikely]]
            goto* kCases[in.mask];
        alignas(16) uint8_t pushed[32];
        VM_MoveValueBits(pushed, args + n - 2);
        if (n == 3) VM_MoveValueBits(pushed + 16, args);
        const uint8_t* const top = VM_RunInlineMember(kernel, pushed, SlotAt(S, in.aAt), true);
        if (!top) goto* kCases[in.mask];
        const VM_ValueBits result = VM_ReadValueBits(top);
        for (int32_t k = 0; k < n - 1; ++k) args[k].kind = VALUE_UNDEFINED;
        RValue* const dst = SlotAt(S, call.dstAt);
        StoreResultBits(dst, result);
        pc += 2;
        goto* kCases[pc->op];
    }
    caseLocalMemberKernelNamed : {
        // The name's bits as the run reads a name it was handed where it lies (not counted); the
        // name's and the struct's temporaries left as they are, so both must hold nothing.
        const RInsn& in = *pc;
        const RInsn& call = pc[2];
        const auto kernel = vmbuiltin::Kernel(call.mask);
        RValue* const args = SlotAt(S, call.aAt);
        const int32_t n = CountOf(call);
        if (VM_InlineKernelMoved(kernel, int32_t(call.arg)) || g_VMDebuggerHooks.profilerPush ||
            RValue_IsRefKind(args[n - 1].kind) || RValue_IsRefKind(args[n - 2].kind)) [[unlikely]]
            goto* kCases[in.mask];
        alignas(16) uint8_t pushed[32];
        VM_MoveValueBits(pushed, SlotAt(S, in.aAt));
        if (n == 3) VM_MoveValueBits(pushed + 16, args);
        const uint8_t* const top = VM_RunInlineMember(kernel, pushed, SlotAt(S, pc[1].aAt), false);
        if (!top) goto* kCases[in.mask];
        const VM_ValueBits result = VM_ReadValueBits(top);
        if (n == 3) args[0].kind = VALUE_UNDEFINED;
        RValue* const dst = SlotAt(S, call.dstAt);
        StoreResultBits(dst, result);
        pc += 3;
        goto* kCases[pc->op];
    }
    caseElementMemberKernel:
        if (!ElementMemberKernel(pc, S)) goto caseLocalGet;
        pc += 3;
        goto* kCases[pc->op];
    caseCallKernel : {
        // The kernel reads argument0 lowest, where the temporaries hold it highest: the values
        // swap places (a kernel raises nothing, runs no script and moves no block, so nothing is
        // positioned around it), and the slots the kernel let go of hold nothing afterwards.
        const RInsn& in = *pc;
        RValue* const args = SlotAt(S, in.aAt);
        const auto kernel = vmbuiltin::Kernel(in.mask);
        if (VM_InlineKernelMoved(kernel, int32_t(in.arg)) || g_VMDebuggerHooks.profilerPush ||
            (reinterpret_cast<uintptr_t>(args) & 7)) [[unlikely]]
            goto caseCallBuiltin;
        const int32_t n = CountOf(in);
        ReverseArguments(args, n);
        const uint8_t* const top = VM_RunInlineBuiltin(kernel, reinterpret_cast<uint8_t*>(args));
        if (!top) {
            ReverseArguments(args, n);
            goto caseCallBuiltin;
        }
        const VM_ValueBits result = VM_ReadValueBits(top);
        for (int32_t k = 0; k < n; ++k) args[k].kind = VALUE_UNDEFINED;
        RValue* const dst = SlotAt(S, in.dstAt);
        StoreResultBits(dst, result);
        TX_NEXT();
    }
    caseConvJumpIf : {
        const RInsn& in = *pc;
        int32_t truth;
        if (!vmfast::ValueTo4(reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt)), in.t2, truth))
            goto general;
        SlotAt(S, in.dstAt)->v32 = truth;
        ++pc;
        goto caseJumpIf;
    }
    caseConvNotJumpIf : {
        const RInsn& in = *pc;
        int32_t truth;
        if (!vmfast::ValueTo4(reinterpret_cast<const uint8_t*>(SlotAt(S, in.aAt)), in.t2, truth))
            goto general;
        SlotAt(S, in.dstAt)->v32 = truth;
        ++pc;
        goto caseNotJumpIf;
    }
    caseNotJumpIf : {
        const RInsn& jump = pc[1];
        CountBranch(jump);
        S = m_slots;
        if ((SlotAt(S, pc->aAt)->v32 == 0) == bool(jump.flags & kJumpWhen)) TX_JUMP(jump.target);
        pc += 2;
        goto* kCases[pc->op];
    }
    caseBufferAccess:
        if (!BufferAccess(*pc, S)) goto* kCases[pc->mask];
        pc += 3;
        goto* kCases[pc->op];
    caseConstruct : {
        const int entered = Construct(*pc);
        if (entered < 0) goto levelEnded;
        if (entered > 0) {
            if (entered == 1) goto calleeEntered;
            m_fast = m_rc->fast.data();  // past the leading stores it made
            caches = m_rc->caches.data();
            pc = m_fast + m_enterAt;
            S = m_slots;
            goto* kCases[pc->op];
        }
        S = m_slots;
        TX_NEXT();
    }
    caseElementRef:
        if (!ElementRef(*pc, S, caches[pc->cache], SlotAt(S, pc->aAt)->v32)) goto general;
        TX_NEXT();
    casePushAf:
        if (!PushAf(*pc, S, SlotAt(S, pc->aAt)->v32)) goto general;
        TX_NEXT();
    casePopAf:
        if (!PopAf(*pc, S, SlotAt(S, pc->aAt)->v32)) goto general;
        TX_NEXT();
    caseAfMember:
        if (!AfMember(pc, S, caches)) goto casePushAf;
        pc += 2;
        goto* kCases[pc->op];
    caseMemberOfMember:
        if (!MemberOfMember(pc, S, caches)) goto caseGetMember;
        pc += 2;
        goto* kCases[pc->op];
    caseConvIndexElementMember:
        if (!ConvIndexElementMember(pc, S, caches)) goto caseConvIndexGetLocal;
        pc += 3;
        goto* kCases[pc->op];
    caseConvIndexPushAf : {
        const RInsn& in = *pc;
        int32_t index;
        if (!IndexOf(SlotAt(S, in.aAt), index)) goto general;
        if (!PushAf(pc[1], S, index)) {
            SetInt(SlotAt(S, in.dstAt), index);
            TX_NEXT();
        }
        pc += 2;
        goto* kCases[pc->op];
    }
    caseConvIndexPopAf : {
        const RInsn& in = *pc;
        int32_t index;
        if (!IndexOf(SlotAt(S, in.aAt), index)) goto general;
        if (!PopAf(pc[1], S, index)) {
            SetInt(SlotAt(S, in.dstAt), index);
            TX_NEXT();
        }
        pc += 2;
        goto* kCases[pc->op];
    }
    // An index's conversion folded into the access after it (pc[1]): an index that does not
    // convert goes to the general case; an access that misses leaves the converted index in the
    // conversion's slot for the access's own case.
#define TX_CONV_INDEX_ACCESS(access)                          \
    do {                                                      \
        const RInsn& in = *pc;                                \
        int32_t index;                                        \
        if (!IndexOf(SlotAt(S, in.aAt), index)) goto general; \
        if (!access(pc[1], S, caches[pc[1].cache], index)) {  \
            SetInt(SlotAt(S, in.dstAt), index);               \
            TX_NEXT();                                        \
        }                                                     \
        pc += 2;                                              \
        goto* kCases[pc->op];                                 \
    } while (0)
    caseConvIndexGetElement:
        TX_CONV_INDEX_ACCESS(GetElement);
    caseConvIndexSetElement:
        TX_CONV_INDEX_ACCESS(SetElement);
    caseConvIndexElementRef:
        TX_CONV_INDEX_ACCESS(ElementRef);
#undef TX_CONV_INDEX_ACCESS
    caseEnterWith : {
        const int entered = EnterWith(*pc);
        S = m_slots;
        if (entered < 0) goto levelEnded;
        if (entered == 0) TX_JUMP(pc->target);
        TX_NEXT();
    }
    caseNextWith : {
        // popenv, as the stack code steps its frame: a list's cursor back one entry (its first
        // entry is 0), else the second instance; the block again for a next instance.
        const RInsn& in = *pc;
        RValue* w = S + in.arg;
        if (in.target >= 0) {
            if (w[2].v64 == kWithListFrameMark) {
                auto* cursor = static_cast<int64_t*>(w[4].ptr) - 1;
                if (*cursor != 0) {
                    w[4].ptr = cursor;
                    m_c->self = WithWordObject(*cursor);
                    TX_JUMP(in.target);
                }
            } else if (w[2].v64 != 0) {
                m_c->self = WithWordObject(w[2].v64);
                w[2].v64 = 0;
                TX_JUMP(in.target);
            }
        }
        LeaveWithSlots(w, m_c, true);
        TX_NEXT();
    }
    caseGeneral:
    general:
        if (!Slow(SrcOf(*pc))) goto levelEnded;
        S = m_slots;
        TX_NEXT();
    levelEnded : {
        // A handler ended the level (an unwinding is pending, or the code ended on an error while
        // errors are suppressed). An unwinding whose handler is a level of this run goes on there;
        // a callee's ended code gives its caller the real 0, as the stack machine's end of a
        // called script does; anything else leaves the whole run.
        if (m_framesPopped) [[unlikely]] {
            uint8_t* left = nullptr;
            pc = GoOnWhereTheFramesLeft(left);
            if (!pc) return left;
            m_fast = m_rc->fast.data();
            caches = m_rc->caches.data();
            S = m_slots;
            TX_NEXT();
        }
        if (g_VMUnwindState.pending) [[unlikely]]
            if (const RInsn* at = Land()) {
                pc = at;
                m_fast = m_rc->fast.data();
                caches = m_rc->caches.data();
                S = m_slots;
                goto* kCases[pc->op];
            }
        // (The block may have moved on the way here: a growth that raised.)
        Locate();
        if (!Nested() || g_VMUnwindState.pending) return LeaveAll();
        RValue zero;
        zero.val = 0;
        zero.flags = 0;
        zero.kind = VALUE_REAL;
        pc = ReturnToCaller(zero, 0, -1);
        m_fast = m_rc->fast.data();
        caches = m_rc->caches.data();
        S = m_slots;
        TX_NEXT();
    }
#undef TX_COMPARE_JUMP_SIDES
#undef TX_COMPARE_SIDES
#undef TX_COUNT_BRANCHES
#undef TX_COMPARE_JUMP
#undef TX_COMPARE
#undef TX_ARITH_SHAPES
#undef TX_ARITH
#undef TX_JUMP
#undef TX_NEXT
#undef TX_SWITCH_HOP
#undef TX_HOP
    }
}

}  // namespace

// ---- preparation and entry ----

namespace {

// The highest argument `form` reads, or -1.
int32_t HighestArgument(const vmreg::Translation& form) {
    int32_t highest = -1;
    for (const Insn& in : form.code)
        for (const Operand* o : {&in.a, &in.b, &in.c, &in.dst})
            if (o->kind == OperandKind::Argument) highest = std::max(highest, o->index);
    return highest;
}

// Forms decided while a caller's preparation prepares its callees first. Scripts that call each
// other in a ring (expr -> term -> factor -> expr) reach a code whose form is still being decided:
// such a callee is taken on trust, and when the outermost preparation ends every form that calls a
// code its loop cannot enter (no form, or one reading an argument its frame lacks) is dropped
// again, to a fixpoint, so no form is left with a call its loop would make the general way.
struct TrustedCall {
    CCode* caller;
    CCode* callee;
    int32_t frameArguments;
};
std::vector<CCode*> s_deciding;      // the codes whose forms are being decided, outermost first
std::vector<TrustedCall> s_trusted;  // the calls taken while a form was being decided

bool Deciding(const CCode* code) {
    return std::find(s_deciding.begin(), s_deciding.end(), code) != s_deciding.end();
}

// The code a script call of the register form enters on that form (kCallScript), or null (the
// caller keeps its stack form): this very code (a recursion, whose form `selfForm` is being made)
// or code whose form is made (its buffer prepared first, as its first call would prepare it) or
// being decided (a ring of calls, see s_trusted), but no constructor (a call of one sets self's
// prototype) and no callee reading an argument past those its frame gets.
CCode* RegisterCallee(const Insn& in, CCode* self, const vmreg::Translation& selfForm) {
    if (in.callee < kScriptFunctionIdBase || in.callee >= kCallFunctionPointerId ||
        in.count > kVMRegisterMaxCallArguments || (in.count > 0 && in.types[0] != kVar) || in.dstType != kVar)
        return nullptr;
    CScript* script = Script_Get(in.callee - kScriptFunctionIdBase);
    CCode* callee = script ? script->m_code : nullptr;
    if (!callee || (callee->m_flags & kCodeFlagConstructor)) return nullptr;
    const int32_t frameArguments = std::max(in.count, callee->m_argumentCount);
    if (callee == self) return HighestArgument(selfForm) < frameArguments ? callee : nullptr;
    VMBuffer* buffer = callee->m_buffer;
    if (!buffer || !buffer->m_code || buffer->m_size <= 0) return nullptr;
    static int32_t s_preparing = 0;  // callees being prepared for their callers, nested
    if (!buffer->m_preparedHandlers) {
        if (s_preparing >= 8) return nullptr;
        ++s_preparing;
        buffer->Prepare();
        --s_preparing;
    }
    const bool taken =
        Deciding(callee) || (callee->m_register && callee->m_register->highestArgument < frameArguments);
    if (!taken) return nullptr;
    if (!s_deciding.empty() && self) s_trusted.push_back({self, callee, frameArguments});
    return callee;
}

}  // namespace

// Why the register loop cannot run every instruction of `form` whole, or null: what it leaves to
// handlers must be what those handlers do on the stack the form pushes them (no locals struct
// behind an access, no script frame behind a call), and every way out must leave the stack code's
// stack.
namespace {
const char* ShapeRefusal(const vmreg::Translation& form, CCode* self) {
    if (!form.ok || form.code.empty()) return "not translated";
    for (const Insn& in : form.code) {
        switch (in.op) {
            case Op::Access:
                // (The handlers find a local's cell for push and pop only.)
                if (in.local >= 0 && vm::WordOpcode(in.word) != uint32_t(vm::Opcode::Push) &&
                    vm::WordOpcode(in.word) != uint32_t(vm::Opcode::Pop))
                    return "an access of a local's array";
                break;
            case Op::Call: {
                if (in.callee >= kScriptFunctionIdBase) {
                    // A parent's constructor runs aside (CallConstructorAside).
                    if (CallsConstructorCode(in)) {
                        if (in.count > kVMRegisterMaxCallArguments || (in.count > 0 && in.types[0] != kVar) ||
                            in.dstType != kVar)
                            return "a call's arguments";
                        break;
                    }
                    if (!RegisterCallee(in, self, form))
                        return "a script call whose callee does not run on the register form";
                    break;
                }
                if (in.callee == vmreg::kFunctionValue) {
                    if (in.count > kVMRegisterMaxCallArguments) return "a call's arguments";
                    break;
                }
                if (in.callee < 0) return "a call of a function value";
                if (in.count > kVMRegisterMaxCallArguments || (in.count > 0 && in.types[0] != kVar))
                    return "a call's arguments";
                // `new` is the builtin's call (kConstruct): a constructor whose code runs on the
                // form is entered as a construction's frame of the same run, so a recursive
                // construction (a node making its children) reaches the value stack's depth as the
                // stack code's frames do; any other goes through the builtin.
                break;
            }
            case Op::Return:
            case Op::Exit:
                if (in.count != 0) return "a return or exit with values below it";
                break;
            default:
                break;
        }
    }
    // (Code that ends at its first instruction has no loop, so its first record stays the stack
    // code's, whose end the run would hand back to: it runs on the form only when a register frame
    // calls it or a run of its own starts it.)
    return nullptr;
}
}  // namespace

namespace {

RValue ConstantValue(const vmreg::Constant& c) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_INT32;
    switch (T(c.type)) {
        case T::Double:
            std::memcpy(&v.val, &c.bits, 8);
            v.kind = VALUE_REAL;
            break;
        case T::Int64:
            v.v64 = c.bits;
            break;
        case T::String: {
            RefString* s = Code_StringRef(int32_t(c.bits));
            if (!s) s = RefString_Create(nullptr);
            v.pRefString = s;
            v.kind = VALUE_STRING;
            break;
        }
        default:
            v.v32 = int32_t(c.bits);
            break;
    }
    return v;
}

}  // namespace

// The loop's form of each instruction (see RInsn): operands as window indexes, the arithmetic
// and compares whose operands can be numbers (the stack loop's real pair: no extra type bits,
// each side a value, an int32 or a double, at least one a value) as their own cases.
// The inline case of access `in` (its stack instruction's operand `raw`), its operands and owner in
// `r`; false leaves it to the handler. The forms the fast loop's own access cases take: no index
// or one int32 index, the instance in the immediate (global, self or a struct on the stack).
bool AccessCase(const Insn& in, uint32_t raw, int32_t locals, RInsn& r) {
    constexpr uint32_t kForm =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    const uint32_t opcode = vm::WordOpcode(in.word);
    const uint32_t form = raw & kForm;
    const bool plain = form == (vm::kVarNoIndex | vm::kVarInstanceInImmediate);
    const bool element = form == vm::kVarInstanceInImmediate;
    const auto temp = [&](const Operand& o) { return o.kind == OperandKind::Slot && o.index >= locals; };
    const auto owner = [&](int32_t instance) -> int {
        return instance == -5   ? kOwnerGlobal
               : instance == -1 ? kOwnerSelf
               : instance == -2 ? kOwnerOther
               : instance == -9 ? kOwnerValue
                                : -1;
    };
    r.arg = raw;
    r.flags = uint8_t(r.flags & kJumpWhen);
    if (opcode == uint32_t(vm::Opcode::PushGlb)) {
        if (in.dstType != kVar) return false;
        r.op = kGetGlobal;
        r.mask = 0;
        return true;
    }
    const int32_t instance = vm::WordSignedImmediate(in.word);
    const int who = owner(instance);
    if (who < 0 || vm::WordType1(in.word) != kVar) return false;
    r.mask = uint8_t(who);
    if (opcode == uint32_t(vm::Opcode::Push) && in.dstType == kVar) {
        if (plain && who == kOwnerGlobal) {
            r.op = kGetGlobal;
            r.mask = 1;
            return true;
        }
        // a: the index (elements), b: the struct (kOwnerValue): the top first.
        const Operand& structOperand = element ? in.b : in.a;
        const uint8_t structType = element ? in.types[1] : in.types[0];
        if (element && in.types[0] != uint8_t(T::Int32)) return false;
        if (who == kOwnerValue) {
            if (structType != kVar) return false;
            if (temp(structOperand) && !in.copy) r.flags |= kTakeB;
        }
        if (in.copy && !(plain && who == kOwnerValue)) return false;
        if (plain && who != kOwnerGlobal) {
            r.op = who == kOwnerOther ? kGetOther : kGetMember;
            r.b = r.a;  // the struct
            return true;
        }
        if (element && who != kOwnerOther) {
            r.op = kGetElement;
            return true;
        }
        return false;
    }
    if (opcode != uint32_t(vm::Opcode::Pop)) return false;
    const uint32_t t2 = vm::WordType2(in.word);
    if (plain && who == kOwnerGlobal) {
        // A value, or a number or bool of its stack type (`global.count = 0`: pop.v.i), which the
        // case makes the value the handler's pop makes of it.
        constexpr uint32_t kTyped = (1u << uint32_t(T::Double)) | (1u << uint32_t(T::Int32)) |
                                    (1u << uint32_t(T::Int64)) | (1u << uint32_t(T::Bool)) | (1u << kVar);
        if (t2 > kVar || !((kTyped >> t2) & 1) || (t2 != kVar && in.types[0] != t2)) return false;
        r.op = t2 == kVar ? kSetGlobal : kSetGlobalTyped;
        r.t1 = uint8_t(t2);
        if (temp(in.a)) r.flags |= kTakeA;
        return true;
    }
    if (plain) {
        // self: a the value; a struct: a the struct, b the value (the struct on top).
        const Operand& value = who == kOwnerValue ? in.b : in.a;
        const uint8_t valueType = who == kOwnerValue ? in.types[1] : in.types[0];
        if (valueType > uint8_t(T::String) || valueType == uint8_t(T::Float) || valueType != t2) return false;
        if (who == kOwnerValue) {
            if (in.types[0] != kVar) return false;
            if (temp(in.a)) r.flags |= kTakeB;
            std::swap(r.a, r.b);
        }
        if (temp(value)) r.flags |= kTakeA;
        r.t1 = valueType;
        r.op = who == kOwnerOther ? kSetOther : kSetMember;
        return true;
    }
    if (element && who != kOwnerValue && who != kOwnerOther && t2 == kVar &&
        in.types[0] == uint8_t(T::Int32) && in.types[1] == kVar) {
        // a: the index on top, b: the value; as the case reads them, a the value and b the index.
        std::swap(r.a, r.b);
        if (temp(in.b)) r.flags |= kTakeA;
        r.t1 = kVar;
        r.op = kSetElement;
        return true;
    }
    return false;
}

// Whether access `r` finds its cell through SiteGlobalCell (its cache a global's site).
bool IsGlobalSite(const RInsn& r) {
    switch (r.op) {
        case kGetGlobal:
        case kSetGlobal:
        case kSetGlobalTyped:
            return true;
        case kGetElement:
        case kSetElement:
        case kElementRef:
            return r.mask == kOwnerGlobal;
        default:
            return false;
    }
}

// A global's site before its first look-up: g_PropertyCellFreeCount has left its count behind.
vmfast::MemberCache NewGlobalSite() {
    vmfast::MemberCache site;
    site.cell = &s_noGlobalCell;
    site.epoch = g_PropertyCellFreeCount - 1;
    return site;
}

// A script call's argument at `depth` above its first (the call's `a`) that the call passes on
// from the caller's own arguments where it lies, its temporary left unwritten (the translation's
// script call): `b` and `c` hold up to two such, `types[1]` and `types[2]` their depths plus one
// (0: none). Null for any other.
const Operand* PassedOn(const Insn& in, int32_t depth) {
    if (in.op != Op::Call || in.callee < kScriptFunctionIdBase) return nullptr;
    if (in.b.kind == OperandKind::Argument && in.types[1] == depth + 1) return &in.b;
    if (in.c.kind == OperandKind::Argument && in.types[2] == depth + 1) return &in.c;
    return nullptr;
}

// The owner of kElementRef's push.v argumentN[]*.
constexpr uint8_t kOwnerArgument = 3;

// The inline case of a two-level element form `in` (a[i][j]: push.v global.m[]* or global.m* and
// push.v argumentN[]* with an int32 index, break.e pushaf and popaf; its operand `raw`, popaf's
// value at window index `value`), its operands in `r`; false leaves it to the handler. The forms
// the fast loop's own cases take (PushGlobalElementReference, PushArgumentRestFast, PushAf, PopAf).
bool ElementFormCase(const Insn& in, uint32_t raw, int32_t locals, int32_t value, RInsn& r) {
    const uint32_t opcode = vm::WordOpcode(in.word);
    const int32_t immediate = vm::WordSignedImmediate(in.word);
    const auto temp = [&](const Operand& o) { return o.kind == OperandKind::Slot && o.index >= locals; };
    if (in.types[0] != uint8_t(T::Int32)) return false;
    if (opcode == uint32_t(vm::Opcode::Break)) {
        if (in.types[1] != kVar || !temp(in.b)) return false;
        if (immediate == -2 && in.dstType == kVar) {
            r.op = kPushAf;
            return true;
        }
        if (immediate != -3 || in.types[2] != kVar) return false;
        r.op = kPopAf;
        r.dst = value;
        if (temp(in.c)) r.flags |= kTakeA;
        return true;
    }
    constexpr uint32_t kForm = vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    if (opcode != uint32_t(vm::Opcode::Push) || vm::WordType1(in.word) != kVar || in.dstType != kVar ||
        (raw & kForm) != (vm::kVarInstanceInImmediate | vm::kVarCreateArray))
        return false;
    r.arg = raw;
    r.flags = 0;
    if (immediate == -5) {
        r.mask = kOwnerGlobal;
    } else if (immediate == -15 && !(raw & vm::kVarNoIndex) &&
               int32_t(raw & vm::kVarIdMask) >= BuiltinInstanceVariableCount + 2) {
        r.mask = kOwnerArgument;
    } else {
        return false;
    }
    r.op = kElementRef;
    return true;
}

// The inline case of `push.v argumentN[]` (an int32 index on top; `raw` its operand) in `r`: an
// element of an argument's array read as the first level of argumentN[i][j] reads it (kElementRef,
// the fast loop's PushArgumentRestFast); false leaves it to the handler.
bool ArgumentElementCase(const Insn& in, uint32_t raw, RInsn& r) {
    if (vm::WordOpcode(in.word) != uint32_t(vm::Opcode::Push) || vm::WordType1(in.word) != kVar ||
        in.dstType != kVar || in.types[0] != uint8_t(T::Int32) || vm::WordSignedImmediate(in.word) != -15 ||
        !vmfast::IsArgumentElementForm(raw))
        return false;
    r.op = kElementRef;
    r.mask = kOwnerArgument;
    r.arg = raw;
    r.flags = 0;
    return true;
}

// The inline case of access `in` (`raw`: its stack instruction's operand) of the running code's
// static struct, of an argument stored into or read by its index (argument[i]), or of the builtin
// values `undefined` and `argument_count` in `r`, where the stack loop has one of its own for it
// (VM_FastCases.h).
bool StaticOrArgumentCase(const Insn& in, uint32_t raw, int32_t locals, RInsn& r) {
    constexpr uint32_t kForm =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    const uint32_t opcode = vm::WordOpcode(in.word);
    const int32_t instance = vm::WordSignedImmediate(in.word);
    const bool plain = (raw & kForm) == (vm::kVarNoIndex | vm::kVarInstanceInImmediate);
    r.arg = raw;
    r.flags = 0;
    if (opcode == uint32_t(vm::Opcode::Break)) {
        if (instance != -6 || in.dstType == 0xFF) return false;
        r.op = kStaticOk;
        return true;
    }
    if (opcode == uint32_t(vm::Opcode::PushBltn)) {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(int32_t(raw & vm::kVarIdMask));
        if (!record || !record->name || in.dstType != kVar) return false;
        if (std::strcmp(record->name, "undefined") == 0)
            r.mask = 0;
        else if (std::strcmp(record->name, "argument_count") == 0)
            r.mask = 1;
        else
            return false;
        r.op = kBuiltinValue;
        return true;
    }
    if (opcode == uint32_t(vm::Opcode::Push) && instance == -15 && in.dstType == kVar &&
        vm::WordType1(in.word) == kVar && (raw & kForm) == vm::kVarInstanceInImmediate &&
        int32_t(raw & vm::kVarIdMask) == BuiltinInstanceVariableCount + 1 &&
        in.types[0] == uint8_t(T::Int32)) {
        r.op = kArgumentAt;
        return true;
    }
    if (!plain || vm::WordType1(in.word) != kVar) return false;
    if (opcode == uint32_t(vm::Opcode::Push) && instance == -16 && in.dstType == kVar) {
        r.op = kGetStatic;
        return true;
    }
    if (opcode != uint32_t(vm::Opcode::Pop)) return false;
    const uint8_t t2 = uint8_t(vm::WordType2(in.word));
    if (in.types[0] != t2) return false;
    if (instance == -16 && t2 <= uint8_t(T::String) && t2 != uint8_t(T::Float)) {
        r.op = kSetStatic;
        r.t1 = t2;
        if (in.a.kind == OperandKind::Slot && in.a.index >= locals) r.flags |= kTakeA;
        return true;
    }
    const int32_t id = int32_t(raw & vm::kVarIdMask);
    if (instance == -15 && id >= BuiltinInstanceVariableCount + 2 &&
        (t2 == kVar || t2 == uint8_t(T::Int32) || t2 == uint8_t(T::Double) || t2 == uint8_t(T::Bool))) {
        r.op = kSetArgument;
        r.t1 = t2;
        r.arg = uint32_t(id - (BuiltinInstanceVariableCount + 2));
        return true;
    }
    return false;
}

// The case of access `in` of a local's array (`raw`: its stack instruction's operand) in `r`: a
// read or a write of one element by an int32 index inline, anything else the handler with the
// local's slot as its cell.
void LocalAccessCase(const Insn& in, uint32_t raw, int32_t locals, RInsn& r) {
    constexpr uint32_t kForm =
        vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
    const uint32_t opcode = vm::WordOpcode(in.word);
    const bool element = (raw & kForm) == vm::kVarInstanceInImmediate && vm::WordType1(in.word) == kVar &&
                         in.types[0] == uint8_t(T::Int32);
    const auto temp = [&](const Operand& o) { return o.kind == OperandKind::Slot && o.index >= locals; };
    r.op = kLocalAccess;
    r.arg = raw;
    r.target = in.local;
    r.flags = 0;
    constexpr uint32_t kFirstLevel = vm::kVarInstanceInImmediate | vm::kVarCreateArray;
    if (element && opcode == uint32_t(vm::Opcode::Push) && in.dstType == kVar) {
        r.op = kGetLocalElement;
    } else if ((raw & (kFirstLevel | vm::kVarInstanceIsId)) == kFirstLevel && opcode == uint32_t(vm::Opcode::Push) &&
               vm::WordType1(in.word) == kVar && in.types[0] == uint8_t(T::Int32) && in.dstType == kVar) {
        r.op = kLocalElementRef;
    } else if (element && opcode == uint32_t(vm::Opcode::Pop) && vm::WordType2(in.word) == kVar &&
               in.types[1] == kVar) {
        // a: the index on top, b: the value; as the case reads them, a the value and b the index.
        std::swap(r.a, r.b);
        if (temp(in.b)) r.flags |= kTakeA;
        r.t1 = kVar;
        r.op = kSetLocalElement;
    }
}

// How many of the code's constants its window must hold: every case but the constant-real shapes
// reads a constant operand from the window (the first that many of the table), those from the table.
int32_t WindowConstants(const VMRegisterCode& rc) {
    const int32_t count = int32_t(rc.constants.size());
    int32_t deepest = 0;
    const auto reach = [&](int32_t index) {
        if (index >= rc.owned && index < rc.owned + count) deepest = std::max(deepest, index - rc.owned + 1);
    };
    for (const RInsn& r : rc.fast) {
        const bool realA = r.op >= kAdd && r.op < kJump &&
                           ((r.op - kAdd) % kShapes == kConstA || (r.op - kAdd) % kShapes == kKnownConst);
        if (!realA) reach(r.a);
        reach(r.b);
        reach(r.dst);
    }
    return deepest;
}

// The shape of number case `in` (instruction `k`, its loop form `r`) that the slots' kinds prove:
// kKnown or kKnownConst (`realA`: a constant a read from the code's table, or -1), else -1. Both
// operands are reals on every way there (a typed double, a number constant held as a real, a
// value the kinds prove) and the destination, if any, holds nothing to release.
int32_t KnownNumberShape(const vmreg::SlotKinds& kinds, const vmreg::Translation& form, size_t k,
                         const Insn& in, const RInsn& r, int32_t realA) {
    const auto real = [&](const Operand& o, uint8_t type) {
        return type == uint8_t(T::Double) || (type == kVar && kinds.HoldsReal(form, k, o, type));
    };
    if (!real(in.a, r.t1) || !real(in.b, r.t2)) return -1;
    if (in.op != Op::CompareJump && !kinds.HoldsNoReference(k, in.dst)) return -1;
    return realA >= 0 ? kKnownConst : kKnown;
}

// Drops from the loop's form of `rc` the reads of a local that only check it is set (a push of it
// still below the instruction that takes it) where the kinds show a store reaches it on every way:
// they do nothing. Jumps to a dropped read go to what follows it.
void DropSettledReads(VMRegisterCode* rc, const vmreg::SlotKinds& kinds) {
    std::vector<RInsn>& fast = rc->fast;
    std::vector<int32_t> index(fast.size() + 1);
    size_t kept = 0;
    for (size_t k = 0; k < fast.size(); ++k) {
        index[k] = int32_t(kept);
        const RInsn& r = fast[k];
        const int32_t src = rc->srcs[k];
        const Insn& in = rc->form.code[size_t(src)];
        const bool settled =
            r.op == kDiscard && (r.flags & kLocalA) && kinds.HoldsSetLocal(size_t(src), in.a);
        if (!settled) {
            rc->srcs[kept] = src;
            fast[kept++] = r;
        }
    }
    index[fast.size()] = int32_t(kept);
    if (kept == fast.size()) return;
    fast.resize(kept);
    rc->srcs.resize(kept);
    for (RInsn& r : fast) {
        const bool jump = r.op == kJump || r.op == kJumpIf || r.op == kIntCompareJump ||
                          (r.op >= kCompareJump && r.op < int(kCompareJump) + int(kShapes)) ||
                          ((r.op == kEnterWith || r.op == kNextWith) && r.target >= 0);
        if (jump) r.target = index[size_t(r.target)];
    }
    for (VMRegisterCode::SwitchSite& site : rc->switches)
        for (VMRegisterCode::SwitchSite::Entry& e : site.entries)
            if (e.at >= 0) e.at = index[size_t(e.at)];
    // A call site names its call's instruction (where a return resumes): never a dropped one.
    for (VMRegisterCode::CallSite& site : rc->calls) site.at = index[size_t(site.at)];
    for (VMRegisterCode::ValueCall& site : rc->valueCalls) site.at = index[size_t(site.at)];
    for (VMRegisterCode::LateSite& site : rc->constructions) site.at = index[size_t(site.at)];
    for (VMRegisterCode::Landing& landing : rc->landings) landing.at = index[size_t(landing.at)];
}

// A local's or an argument's value moved into a call's only argument, the call a kernel's that only
// reads it for a real: the move becomes kLocalRealReader (the move's own kind kept for its miss).
void FuseRealReaders(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    for (size_t k = 0; k + 1 < fast.size(); ++k) {
        RInsn& move = fast[k];
        const RInsn& call = fast[k + 1];
        if (call.op != kCallKernel || call.b != 1 || call.a != move.dst ||
            !vmbuiltin::IsRealReader(vmbuiltin::Kernel(call.mask)))
            continue;
        if ((move.op != kMove && move.op != kMovePlain) || move.t1 != kVar || move.t2 != kVar ||
            (move.flags & kTakeA))
            continue;
        const Operand& from = rc->form.code[size_t(rc->srcs[k])].a;
        const bool local = from.kind == OperandKind::Slot && from.index < rc->locals;
        if (!local && from.kind != OperandKind::Argument) continue;
        move.mask = move.op;
        move.op = kLocalRealReader;
    }
}

// A local's or an argument's value moved into a struct-as-dictionary kernel's call as argument0
// (the call's last slot), its name (and stored value) in the slots below: the move becomes
// kLocalMemberKernel (the move's own kind kept for its miss). A name moved from a local or an
// argument just before makes that move kLocalMemberKernelNamed; a name read from an element of a
// local's array just before, that read kElementMemberKernel.
void FuseMemberKernels(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    for (size_t k = 0; k + 1 < fast.size(); ++k) {
        RInsn& move = fast[k];
        const RInsn& call = fast[k + 1];
        if (call.op != kCallKernel || !vmbuiltin::IsMemberAccess(vmbuiltin::Kernel(call.mask)) ||
            call.b != int32_t(vmbuiltin::kArity[call.mask]) || call.a + call.b - 1 != move.dst)
            continue;
        if (move.op != kMove || move.t1 != kVar || move.t2 != kVar || (move.flags & kTakeA)) continue;
        const Operand& from = rc->form.code[size_t(rc->srcs[k])].a;
        const bool local = from.kind == OperandKind::Slot && from.index < rc->locals;
        if (!local && from.kind != OperandKind::Argument) continue;
        move.mask = move.op;
        move.op = kLocalMemberKernel;
        if (k == 0) continue;
        RInsn& nameMove = fast[k - 1];
        if (nameMove.op == kGetLocalElement && nameMove.dst == call.a + call.b - 2 &&
            nameMove.a != nameMove.dst) {
            nameMove.op = kElementMemberKernel;
            continue;
        }
        if (nameMove.op != kMove || nameMove.t1 != kVar || nameMove.t2 != kVar || (nameMove.flags & kTakeA) ||
            nameMove.dst != call.a + call.b - 2)
            continue;
        const Operand& name = rc->form.code[size_t(rc->srcs[k - 1])].a;
        if (!(name.kind == OperandKind::Slot && name.index < rc->locals) &&
            name.kind != OperandKind::Argument)
            continue;
        nameMove.mask = nameMove.op;
        nameMove.op = kLocalMemberKernelNamed;
    }
}

// Marks the member get at `k` of the loop's form of `rc` as a step of the member (`step`: kSelfStep,
// kStructStep) where the instructions after it are one of
//   get, [a second get (`secondGet`) for v], number case (member op v), set
//   get, neg, number case (-member op v), set
//   get, neg, set
// the member on the number case's left, each result a temporary read only by the next, and the
// set (`sameOwner`) storing the last result into the same member. The get's `target` is then the
// distance to the instruction before the set, `t1` the number case (kAdd ... kMod) or kNeg where
// there is none, `t2` kStepConst; a step that negates is kNegatedStep. Returns that distance plus
// one (the set), or 0.
template <class SecondGet, class SameOwner>
int32_t MarkStep(VMRegisterCode* rc, size_t k, uint8_t step, const SecondGet& secondGet,
                 const SameOwner& sameOwner) {
    std::vector<RInsn>& fast = rc->fast;
    RInsn& get = fast[k];
    const auto temp = [&](int32_t slot) { return slot >= rc->locals && slot < rc->owned; };
    const RInsn& next = fast[k + 1];
    const bool negated = next.op == kNeg && next.a == get.dst && next.t1 == kVar && temp(next.dst);
    const int32_t at = negated || (secondGet(next) && next.dst != get.dst) ? 2 : 1;
    if (k + size_t(at) + 1 >= fast.size()) return 0;
    const RInsn& op = fast[k + size_t(at)];
    const int32_t left = negated ? next.dst : get.dst;  // what the number case takes as the member
    int32_t last = at;
    uint8_t base = kNeg, flags = 0;
    if (op.op >= kAdd && op.op < kCompare) {
        if (op.b != left || op.t2 != kVar || op.a == get.dst || op.a == left || !temp(op.dst) ||
            (at == 2 && !negated && op.a != next.dst))
            return 0;
        const int shape = (op.op - kAdd) % kShapes;
        base = uint8_t(op.op - shape);
        if (shape == kConstA || shape == kKnownConst) flags |= kStepConst;
    } else if (negated) {
        last = 1;  // get, neg, set
    } else {
        return 0;
    }
    const RInsn& set = fast[k + size_t(last) + 1];
    const int32_t result = fast[k + size_t(last)].dst;
    if ((set.op != kSetMember && set.op != kSetOther) || !sameOwner(set) || set.t1 != kVar ||
        set.a != result || !(set.flags & kTakeA) || ((set.arg ^ get.arg) & vm::kVarIdMask) != 0)
        return 0;
    get.op = negated ? uint8_t(kNegatedStep) : step;
    get.target = last;
    get.t1 = base;
    get.t2 = flags;
    return last + 1;
}

// The three instructions of buffer_read(h, k) / buffer_write(h, k, v) whose type k is a constant
// and whose handle h a local or an argument (the constant's move, the handle's move, the call):
// the first becomes kBufferAccess, its own kind kept in `mask`, the type in `arg`.
void FuseBufferAccesses(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    for (size_t k = 2; k < fast.size(); ++k) {
        const RInsn& call = fast[k];
        if (call.op != kCallKernel) continue;
        const auto kernel = vmbuiltin::Kernel(call.mask);
        const int32_t n = call.b;
        if (!((kernel == vmbuiltin::kBufferRead && n == 2) || (kernel == vmbuiltin::kBufferWrite && n == 3)))
            continue;
        RInsn& typeMove = fast[k - 2];
        const RInsn& handleMove = fast[k - 1];
        // argument0 (the handle) is the call's last slot, argument1 (the type) the one below it
        if (handleMove.dst != call.a + n - 1 || typeMove.dst != call.a + n - 2) continue;
        if ((handleMove.op != kMove && handleMove.op != kMovePlain) || handleMove.t1 != kVar ||
            handleMove.t2 != kVar || (handleMove.flags & kTakeA))
            continue;
        const Operand& from = rc->form.code[size_t(rc->srcs[k - 1])].a;
        if (!(from.kind == OperandKind::Slot && from.index < rc->locals) &&
            from.kind != OperandKind::Argument)
            continue;
        if (typeMove.op != kMoveNumber && typeMove.op != kMovePlain) continue;
        const Operand& typeFrom = rc->form.code[size_t(rc->srcs[k - 2])].a;
        if (typeFrom.kind != OperandKind::Constant) continue;
        const vmreg::Constant& c = rc->form.constants[size_t(typeFrom.index)];
        int32_t type;
        if (T(c.type) == T::Int32) {
            type = int32_t(c.bits);
        } else if (T(c.type) == T::Double) {
            const double d = std::bit_cast<double>(c.bits);
            if (!(d >= 0 && d < 256) || d != double(int32_t(d))) continue;
            type = int32_t(d);
        } else {
            continue;
        }
        typeMove.mask = typeMove.op;
        typeMove.op = kBufferAccess;
        typeMove.arg = uint32_t(type);
    }
}

// Marks each self-member step of the loop's form (kSelfStep): the get of a member m of self into a
// temporary, at most one get of a member of self for the other operand, a number case on the two
// (the member on its left) and the set of m taking the case's result. The same of other's members,
// inside with blocks: kOtherStep. Only a run that reaches the get takes the fused case, which does what
// the instructions after it do in their order; a jump to one of those runs them alone.
void FuseSelfSteps(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    const auto temp = [&](int32_t slot) { return slot >= rc->locals && slot < rc->owned; };
    const auto selfGet = [&](const RInsn& r) {
        return r.op == kGetMember && r.mask == kOwnerSelf && temp(r.dst);
    };
    const auto ownGet = [&](const RInsn& r) { return (selfGet(r) || r.op == kGetOther) && temp(r.dst); };
    for (size_t k = 0; k + 2 < fast.size(); ++k) {
        if (!ownGet(fast[k])) continue;
        const uint8_t owner = fast[k].mask;
        const auto sameOwner = [owner](const RInsn& set) { return set.mask == owner; };
        const uint8_t step = owner == kOwnerSelf ? kSelfStep : kOtherStep;
        if (const int32_t last = MarkStep(rc, k, step, selfGet, sameOwner)) k += size_t(last);
    }
}

// Marks the same steps of a member of a struct held in a local or an argument (kStructStep:
// `p.x = p.x + v`): the get reads the struct where it lies (not moved out of a temporary), and the
// step's set names the same slot.
void FuseStructSteps(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    const auto temp = [&](int32_t slot) { return slot >= rc->locals && slot < rc->owned; };
    const auto held = [&](const RInsn& r) {
        const Operand& s = rc->form.code[size_t(rc->srcs[size_t(&r - fast.data())])].a;
        return (s.kind == OperandKind::Slot && s.index < rc->locals) || s.kind == OperandKind::Argument;
    };
    const auto structGet = [&](const RInsn& r) {
        return r.op == kGetMember && r.mask == kOwnerValue && !(r.flags & kTakeB) && held(r) && temp(r.dst);
    };
    const auto anyGet = [&](const RInsn& r) {
        return (r.op == kGetMember && r.mask == kOwnerSelf && temp(r.dst)) || structGet(r);
    };
    for (size_t k = 0; k + 2 < fast.size(); ++k) {
        if (!structGet(fast[k])) continue;
        const RInsn& get = fast[k];
        const auto sameOwner = [&](const RInsn& set) {
            return set.mask == kOwnerValue && set.b == get.b && !(set.flags & kTakeB);
        };
        if (const int32_t last = MarkStep(rc, k, kStructStep, anyGet, sameOwner)) k += size_t(last);
    }
}

// Which instructions of the loop's form a way other than the one before reaches: a jump's target,
// a switch's entry, a try block's landing (its catch or finally). A fold of two instructions
// into one holds only where nothing reaches the second.
std::vector<bool> ReachedByJumps(const VMRegisterCode* rc) {
    const std::vector<RInsn>& fast = rc->fast;
    std::vector<bool> reached(fast.size() + 1, false);
    for (const RInsn& r : fast) {
        const bool jump = r.op == kJump || r.op == kJumpIf || r.op == kIntCompareJump ||
                          (r.op >= kCompareJump && r.op < int(kCompareJump) + int(kShapes));
        if (jump) reached[size_t(r.target)] = true;
    }
    for (const VMRegisterCode::SwitchSite& site : rc->switches)
        for (const VMRegisterCode::SwitchSite::Entry& e : site.entries)
            if (e.at >= 0) reached[size_t(e.at)] = true;
    for (const VMRegisterCode::Landing& landing : rc->landings) reached[size_t(landing.at)] = true;
    return reached;
}

// Folds each conversion of a value to an int32 index into the access of a local's array, of a
// global's, self's or a struct's, or the two-level element access, that reads it next
// (kConvIndexGetLocal, ...), where nothing jumps to that access
// (it is reached only from the conversion), the index is a temporary the access reads as its index only, and
// the kinds show the temporary holding no reference where the conversion starts (the fold leaves it as it
// was: the access was its one reader). `a[i]` of a real i is one case, not two.
void FoldIndexConversions(VMRegisterCode* rc, const vmreg::SlotKinds& kinds) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    for (size_t k = 0; k + 1 < fast.size(); ++k) {
        RInsn& conv = fast[k];
        const RInsn& access = fast[k + 1];
        if (conv.op != kConvTo4 || conv.t2 != uint8_t(T::Int32) || conv.dst < rc->locals || reached[k + 1] ||
            !kinds.HoldsNoReference(size_t(rc->srcs[k]), rc->form.code[size_t(rc->srcs[k])].dst))
            continue;
        if ((access.op == kGetLocalElement || access.op == kElementMemberKernel) && access.a == conv.dst)
            conv.op = kConvIndexGetLocal;
        else if (access.op == kSetLocalElement && access.b == conv.dst && access.a != conv.dst)
            conv.op = kConvIndexSetLocal;
        else if (access.op == kLocalElementRef && access.a == conv.dst)
            conv.op = kConvIndexLocalRef;
        else if (access.op == kPushAf && access.a == conv.dst && access.b != conv.dst)
            conv.op = kConvIndexPushAf;
        else if (access.op == kPopAf && access.a == conv.dst && access.b != conv.dst &&
                 access.dst != conv.dst)
            conv.op = kConvIndexPopAf;
        else if (access.op == kGetElement && access.a == conv.dst &&
                 (access.mask != kOwnerValue || access.b != conv.dst))
            conv.op = kConvIndexGetElement;
        else if (access.op == kSetElement && access.b == conv.dst && access.a != conv.dst)
            conv.op = kConvIndexSetElement;
        else if (access.op == kElementRef && access.a == conv.dst)
            conv.op = kConvIndexElementRef;
    }
}

// Fuses each element read into a temporary (break.e pushaf of a cell reference, a local's element
// by an int32 index, with or without its index's conversion) or member get of self or of a struct
// with the member access after it that takes that temporary as its struct and reads it nowhere
// else (kAfMember, kConvIndexElementMember, kMemberOfMember), where nothing
// jumps to the access. `a[i].x`, `a[i][j].x = v` and `self.pos.y` in loops over arrays of structs
// and their members (aos, nbody, vecphys) then read and write the member where the element or the
// outer struct holds the inner one.
void FuseElementMembers(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    const auto takes = [&](const RInsn& m, int32_t temp) {
        if (m.mask != kOwnerValue || !(m.flags & kTakeB) || m.b != temp) return false;
        return m.op == kGetMember || (m.op == kSetMember && m.a != temp);
    };
    for (size_t k = 0; k + 1 < fast.size(); ++k) {
        RInsn& read = fast[k];
        if (reached[k + 1]) continue;
        const bool temp = read.dst >= rc->locals && read.dst < rc->owned;
        if (read.op == kPushAf && temp && takes(fast[k + 1], read.dst)) {
            read.op = kAfMember;
        } else if (read.op == kGetLocalElement && temp && takes(fast[k + 1], read.dst) && k > 0 &&
                   fast[k - 1].op == kConvIndexGetLocal) {
            fast[k - 1].op = kConvIndexElementMember;  // (the read keeps its own case for a miss)
        } else if (read.op == kGetMember && (read.mask == kOwnerSelf || read.mask == kOwnerValue) && temp &&
                   takes(fast[k + 1], read.dst)) {
            read.op = kMemberOfMember;
        } else {
            continue;
        }
        ++k;  // the access is taken: it reads no struct for the next one
    }
}

// Whether fast[k] and fast[k + 1] are the first level of a two-level form, the read form's or
// (`written`) the written one's: its index's conversion, then its reference into a temporary that
// nothing jumps to; `global` tells a global's array from a local's.
bool IsFirstLevel(const VMRegisterCode* rc, const std::vector<bool>& reached, size_t k, bool written,
                  bool& global) {
    const RInsn& conv = rc->fast[k];
    const RInsn& ref = rc->fast[k + 1];
    global = conv.op == kConvIndexElementRef && ref.op == kElementRef && ref.mask == kOwnerGlobal;
    return (global || (conv.op == kConvIndexLocalRef && ref.op == kLocalElementRef)) &&
           ((ref.arg & vm::kVarNoIndex) != 0) == written && ref.dst >= rc->locals && ref.dst < rc->owned &&
           !reached[k + 1];
}

// Where the second level of a two-level form whose first level stands at k and k + 1 (its index's
// conversion, then its reference) begins: past up to two steps of number arithmetic whose operands
// the kinds prove reals (never its handler, nothing raised, only dst written), as `g[i][j - 1]`
// puts the second index's sum there, which the fusions move before the first level: they neither
// read what the first level makes nor write what it reads.
size_t SecondLevelAt(const std::vector<RInsn>& fast, const std::vector<bool>& reached, size_t k) {
    const RInsn& conv = fast[k];
    const RInsn& ref = fast[k + 1];
    const auto movable = [&](const RInsn& m) {
        const int shape = m.op >= kAdd && m.op < kDiv ? (m.op - kAdd) % kShapes : -1;
        if (shape != kKnown && shape != kKnownConst) return false;
        if (m.dst == conv.a || m.dst == ref.target || m.dst == ref.dst) return false;
        return m.b != ref.dst && (shape == kKnownConst || m.a != ref.dst);
    };
    size_t at = k + 2;
    while (at < k + 4 && at < fast.size() && !reached[at] && movable(fast[at])) ++at;
    return at;
}

// The first level of a fused two-level form (at k and k + 1, its step now the fused one) moved to
// just before its second level at `at`, past the arithmetic SecondLevelAt stepped over, the
// translation's instructions beside the records moved alike.
void MoveFirstLevelToSecond(VMRegisterCode* rc, size_t k, size_t at) {
    const auto rotate = [&](auto& steps) {
        std::rotate(steps.begin() + std::ptrdiff_t(k), steps.begin() + std::ptrdiff_t(k + 2),
                    steps.begin() + std::ptrdiff_t(at));
    };
    rotate(rc->fast);
    rotate(rc->srcs);
}

// Fuses each read of a[i][j] of a local's or a global's array whose first level's reference only
// the second level takes (kLocalElementRead, kGlobalElementRead): kConvIndexLocalRef of the read
// form, its kLocalElementRef into a temporary (or kConvIndexElementRef and its kElementRef), kConvIndexPushAf
// of an index not that temporary, and its kPushAf or kAfMember taking the temporary and reading into it (the
// stack's one slot), where nothing jumps into the four. Grid code (aos, life, dungeon) reads its cells so.
void FuseTwoLevelReads(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    for (size_t k = 0; k + 3 < fast.size(); ++k) {
        bool global;
        if (!IsFirstLevel(rc, reached, k, false, global)) continue;
        RInsn& conv = fast[k];
        const RInsn& ref = fast[k + 1];
        const size_t at = SecondLevelAt(fast, reached, k);
        if (at + 1 >= fast.size()) continue;
        const RInsn& second = fast[at];
        const RInsn& read = fast[at + 1];
        if (second.op != kConvIndexPushAf || second.a == ref.dst || reached[at] || reached[at + 1] ||
            (read.op != kPushAf && read.op != kAfMember) || read.b != ref.dst || read.dst != ref.dst ||
            read.a != second.dst)
            continue;
        conv.op = global ? kGlobalElementRead : kLocalElementRead;
        MoveFirstLevelToSecond(rc, k, at);
    }
}

// Fuses each write of a[i][j] = v of a local's or a global's array whose first level's reference
// only the second level takes (kLocalElementWrite, kGlobalElementWrite): the first level of the
// written form into a temporary, kConvIndexPopAf of an index not that temporary, and its kPopAf
// taking the temporary as its reference and a value held elsewhere, where nothing jumps into the
// four (number arithmetic between the two levels moved before the first, as FuseTwoLevelReads
// moves it). Grid code (life, undo) writes its cells so.
void FuseTwoLevelWrites(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    for (size_t k = 0; k + 3 < fast.size(); ++k) {
        bool global;
        if (!IsFirstLevel(rc, reached, k, true, global)) continue;
        RInsn& conv = fast[k];
        const RInsn& ref = fast[k + 1];
        const size_t at = SecondLevelAt(fast, reached, k);
        if (at + 1 >= fast.size()) continue;
        const RInsn& second = fast[at];
        const RInsn& write = fast[at + 1];
        if (second.op != kConvIndexPopAf || second.a == ref.dst || reached[at] || reached[at + 1] ||
            write.op != kPopAf || write.b != ref.dst || write.a != second.dst || write.dst == ref.dst ||
            write.dst == second.dst)
            continue;
        conv.op = global ? kGlobalElementWrite : kLocalElementWrite;
        MoveFirstLevelToSecond(rc, k, at);
    }
}

// Each `!` of a bool into a temporary that only the jump on its truth after it reads (kNotJumpIf),
// where no other way reaches the jump and the temporary holds nothing to let go of (nothing is
// written to it). `if (!a[i])` is then one case after the read, not three.
void FuseNotJumps(VMRegisterCode* rc, const vmreg::SlotKinds& kinds) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    for (size_t k = 0; k + 1 < fast.size(); ++k) {
        RInsn& n = fast[k];
        const RInsn& jump = fast[k + 1];
        if (n.op != kNotBool || n.dst < rc->locals || reached[k + 1] || jump.op != kJumpIf ||
            jump.a != n.dst ||
            !kinds.HoldsNoReference(size_t(rc->srcs[k]), rc->form.code[size_t(rc->srcs[k])].dst))
            continue;
        n.op = kNotJumpIf;
    }
}

// Each compare into a temporary followed by the jump to a join's test of that temporary (`a && b`'s
// second compare, its `b` to the `bf` the first compare's `push.e 0` also reaches) becomes that
// test in the back form (kCompareJumpBack, as CloseLoopsAtTheirTests makes it): the join's target
// where the bool would make the test jump, else on after the test, counting the jump's and the
// test's branches; the bool is written only where the handler makes the compare
// (compareJumpGeneral reads it from the compare's own destination). Where the temporary is no
// operand's and may hold something to let go of, it stays a compare. The jump keeps its own case
// for the other ways in.
void JoinComparesToTheirTests(VMRegisterCode* rc, const vmreg::SlotKinds& kinds) {
    std::vector<RInsn>& fast = rc->fast;
    for (size_t k = 0; k + 1 < fast.size(); ++k) {
        RInsn& cmp = fast[k];
        const RInsn& jump = fast[k + 1];
        if (cmp.op < kCompare || cmp.op >= int(kCompare) + int(kShapes) || jump.op != kJump ||
            cmp.dst < rc->locals || cmp.dst >= rc->owned)
            continue;
        const RInsn& test = fast[size_t(jump.target)];
        if (test.op != kJumpIf || test.a != cmp.dst) continue;
        // The destination one of the operands' temporaries (`a[i] < 0`: the element read there): a
        // number where the compare is made inline, let go of by the compare of values (the
        // temporary taken) or written by the handler; anything else must hold nothing.
        const int shape = cmp.op - kCompare;
        const bool operand =
            cmp.dst == cmp.b || (cmp.dst == cmp.a && shape != kConstA && shape != kKnownConst);
        if (!operand && !kinds.HoldsNoReference(size_t(rc->srcs[k]), rc->form.code[size_t(rc->srcs[k])].dst))
            continue;
        cmp.op = uint8_t(kCompareJumpBack + (cmp.op - kCompare));
        cmp.flags = uint8_t((cmp.flags & ~kJumpWhen) | (test.flags & kJumpWhen) | kJoined);
        cmp.target = test.target;
        cmp.cache = jump.target + 1;
    }
}

// Each element of a local's array read into a temporary (kConvIndexGetLocal and its
// kGetLocalElement) that only the compare-and-jump after it reads, as one operand it takes, the
// other a value or a text, where nothing jumps to the read or the compare, becomes
// kConvIndexCompareText: two texts compared where the element lies. Only compares whose operands
// are values of no known kind (shapes kAny and kReals: those the number cases may leave to the
// compare of values), made at once or joined to their test (a loop's test in place of its jump
// counts its branches before the compare: it keeps its cases). strsort's shell sort, `a[j - gap] > t`.
void FuseElementTextCompares(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    for (size_t k = 1; k + 1 < fast.size(); ++k) {
        RInsn& conv = fast[k - 1];
        const RInsn& read = fast[k];
        const RInsn& cmp = fast[k + 1];
        if (conv.op != kConvIndexGetLocal || read.op != kGetLocalElement || reached[k] || reached[k + 1] ||
            read.dst < rc->locals || read.dst >= rc->owned || !(cmp.flags & kValues))
            continue;
        const bool now = cmp.op >= kCompareJump && cmp.op < int(kCompareJump) + int(kShapes);
        const bool joined = cmp.op >= kCompareJumpBack && cmp.op < int(kCompareJumpBack) + int(kShapes) &&
                            (cmp.flags & kJoined);
        if (!now && !joined) continue;
        const int shape = cmp.op - (now ? kCompareJump : kCompareJumpBack);
        if (shape != kAny && shape != kReals) continue;
        const bool left = cmp.b == read.dst && (cmp.flags & kTakeB) && cmp.a != read.dst;
        const bool right = cmp.a == read.dst && (cmp.flags & kTakeA) && cmp.b != read.dst;
        if (!left && !right) continue;
        const uint8_t other = left ? cmp.t1 : cmp.t2;
        if (other != kVar && other != uint8_t(T::String)) continue;
        conv.op = kConvIndexCompareText;
    }
}

// Each element of a local's array read into a temporary (kConvIndexGetLocal and its
// kGetLocalElement) that only a conversion to a bool (kConvTo4) and the jump on its truth read
// (kJumpIf, or kNotJumpIf and its jump), where nothing jumps to the read, the conversion or the
// jump, becomes kConvIndexJumpIf or kConvIndexNotJumpIf: the jump decided on the element as it is
// loaded, with no store and load of the temporary and the bool on its chain. (FuseTruthJumps
// leaves these conversions as they are: an element's temporary may hold anything by its kinds;
// the fused case knows it holds a number or bool.) bfs's `if (!wall[t])`: a tile map's walls, a
// set of seen cells, any array of flags tested in a loop.
void FuseElementTruthJumps(VMRegisterCode* rc) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    for (size_t k = 1; k + 2 < fast.size(); ++k) {
        RInsn& conv = fast[k - 1];
        const RInsn& read = fast[k];
        const RInsn& truth = fast[k + 1];
        const RInsn& jump = fast[k + 2];
        if (conv.op != kConvIndexGetLocal || read.op != kGetLocalElement || reached[k] || reached[k + 1] ||
            reached[k + 2] || read.dst < rc->locals || read.dst >= rc->owned || truth.op != kConvTo4 ||
            truth.t2 != uint8_t(T::Bool) || truth.a != read.dst || jump.a != truth.dst)
            continue;
        if (jump.op == kJumpIf)
            conv.op = kConvIndexJumpIf;
        else if (jump.op == kNotJumpIf)
            conv.op = kConvIndexNotJumpIf;
    }
}

// Each conversion of a value to a bool into a temporary that only the jump on its truth after it
// reads (kConvJumpIf), or the `!` of it before such a jump (kConvNotJumpIf), where no other way reaches the
// jump and the temporary holds nothing to let go of (only its payload is written).
void FuseTruthJumps(VMRegisterCode* rc, const vmreg::SlotKinds& kinds) {
    std::vector<RInsn>& fast = rc->fast;
    const std::vector<bool> reached = ReachedByJumps(rc);
    for (size_t k = 0; k + 1 < fast.size(); ++k) {
        RInsn& conv = fast[k];
        const RInsn& jump = fast[k + 1];
        if (conv.op != kConvTo4 || conv.t2 != uint8_t(T::Bool) || conv.dst < rc->locals || reached[k + 1] ||
            (jump.op != kJumpIf && jump.op != kNotJumpIf) || jump.a != conv.dst ||
            !kinds.HoldsNoReference(size_t(rc->srcs[k]), rc->form.code[size_t(rc->srcs[k])].dst))
            continue;
        conv.op = jump.op == kJumpIf ? kConvJumpIf : kConvNotJumpIf;
    }
}

// Each jump of the loop's form of `rc` whose target is a test and jump (the test of a `while` or
// `for`, which the end of the body jumps back to) becomes a copy of that test (kCompareJumpBack, ...)
// that goes on after the test where it does not jump: one case per turn of the loop instead of two.
// The copy stands for the test (its position, operands, shape and errors): the slots' kinds where
// the jump is are among those the test's shape was chosen for, since the jump is one of the ways
// into the test. Made once the form's indexes are final.
void CloseLoopsAtTheirTests(VMRegisterCode* rc) {
    for (size_t k = 0; k < rc->fast.size(); ++k) {
        RInsn& r = rc->fast[k];
        if (r.op != kJump) continue;
        const RInsn& test = rc->fast[size_t(r.target)];
        uint8_t back;
        if (test.op >= kCompareJump && test.op < int(kCompareJump) + int(kShapes))
            back = uint8_t(kCompareJumpBack + (test.op - kCompareJump));
        else if (test.op == kJumpIf)
            back = kJumpIfBack;
        else
            continue;
        const int32_t after = r.target + 1;
        rc->srcs[k] = rc->srcs[size_t(r.target)];
        r = test;
        r.op = back;
        r.cache = after;  // a test and jump has no access cache
    }
}

// The slots return `r` (instruction `k` of the translation) lets go of, listed in rc->releases:
// those that may hold a reference when it starts, but the temporary `taken` that it moves out (-1:
// none) and the run's own slot past the translation's (a compare's bool). Code with with blocks
// lets go of its whole window (their lists).
void ListReleases(VMRegisterCode* rc, const vmreg::SlotKinds& kinds, size_t k, int32_t taken, RInsn& r) {
    r.cache = -1;
    if (rc->form.withLevels > 0) return;
    r.target = int32_t(rc->releases.size());
    vmreg::Operand slot{};
    slot.kind = vmreg::OperandKind::Slot;
    for (int32_t s = 0; s < rc->owned - 1; ++s) {
        slot.index = s;
        if (s != taken && !kinds.HoldsNoReference(k, slot)) rc->releases.push_back(s);
    }
    r.cache = int32_t(rc->releases.size()) - r.target;
}

// The table of a switch's tests (`otherwise`: the instruction where none is taken, or -1), its
// targets the translation's instructions (the loop's form's until DropSettledReads).
constexpr size_t kSwitchRecordsScanned = 12;
VMRegisterCode::SwitchSite BuildSwitchSite(const VMRegisterCode& rc, const vmreg::SwitchTests& tests,
                                           int32_t otherwise) {
    using Entry = VMRegisterCode::SwitchSite::Entry;
    VMRegisterCode::SwitchSite site;
    site.texts = tests.texts;
    const size_t n = tests.keys.size();
    const Entry none = otherwise >= 0 ? Entry{otherwise, uint32_t(n + 1)} : Entry{-1, 0};
    if (site.texts) {
        size_t slots = 4;
        while (slots < 2 * n) slots *= 2;
        site.slots.assign(slots, -1);
        for (size_t t = 0; t < n; ++t) {
            // (A text the code's table lacks: its push raises or gives what its handler gives, so
            // the chain answers every value.)
            const RefString* text = Code_StringPeek(int32_t(rc.form.constants[size_t(tests.keys[t])].bits));
            if (!text) {
                site.slots.assign(4, -1);
                site.textKeys.clear();
                site.entries.assign(1, Entry{-1, 0});
                return site;
            }
            VMRegisterCode::SwitchSite::TextKey key;
            size_t length;
            key.bytes = text->m_pText ? text->m_pText : "";
            key.hash = TextKeyHash(key.bytes.c_str(), length);
            size_t slot = size_t(key.hash) & (slots - 1);
            bool seen = false;  // the same text again: the first test's
            for (; site.slots[slot] >= 0; slot = (slot + 1) & (slots - 1))
                seen |= site.textKeys[size_t(site.slots[slot])].bytes == key.bytes;
            if (seen) continue;
            site.slots[slot] = int32_t(site.textKeys.size());
            site.textKeys.push_back(std::move(key));
            site.entries.push_back({tests.targets[t], uint32_t(t + 1)});
            site.records.push_back(
                text->m_refCount.load(std::memory_order_relaxed) >= kRefStringSharedCount ? text : nullptr);
        }
        site.entries.push_back(none);
        // (A scan of more records than this costs what the hash does.)
        if (site.records.size() > kSwitchRecordsScanned ||
            std::find(site.records.begin(), site.records.end(), nullptr) != site.records.end())
            site.records.clear();
        return site;
    }
    const auto [lowest, highest] = std::minmax_element(tests.keys.begin(), tests.keys.end());
    const int64_t size = *highest - *lowest + 1;
    site.range.low = int32_t(*lowest);
    site.range.size = uint32_t(size);
    site.range.tests = int32_t(n);
    site.dense = size <= 1024 && size <= 4 * int64_t(n) + 64;
    if (site.dense) {
        site.entries.assign(size_t(size + 1), none);
        for (size_t t = n; t-- > 0;)
            site.entries[size_t(tests.keys[t] - *lowest)] = {tests.targets[t], uint32_t(t + 1)};
        return site;
    }
    for (const int64_t key : tests.keys) site.keys.push_back(int32_t(key));
    std::sort(site.keys.begin(), site.keys.end());
    site.keys.erase(std::unique(site.keys.begin(), site.keys.end()), site.keys.end());
    site.entries.assign(site.keys.size() + 1, none);
    for (size_t t = n; t-- > 0;) {
        const size_t j = size_t(std::lower_bound(site.keys.begin(), site.keys.end(), int32_t(tests.keys[t])) -
                                site.keys.begin());
        site.entries[j] = {tests.targets[t], uint32_t(t + 1)};
    }
    return site;
}

// Each jump of the loop's form of `rc` whose target drops a temporary (kDiscard of a value: the
// `popz.v` where a switch's cases meet, which each case's `b` goes to) becomes kJumpDrop: one case
// where there were two at the end of every case. Made once the form's indexes are final.
void DropAtTheJumps(VMRegisterCode* rc) {
    for (RInsn& r : rc->fast) {
        if (r.op != kJump) continue;
        const RInsn& drop = rc->fast[size_t(r.target)];
        if (drop.op != kDiscard || (drop.flags & kLocalA) || drop.t1 != kVar) continue;
        r.op = kJumpDrop;
        r.a = drop.a;
        r.cache = r.target + 1;
    }
}

// The side of a number compare of the kind whose rows are `rows` (vmfast::kCompareMasks), and
// whether the compare is true where that side's test holds; false for rows of no kind.
bool SideOf(uint8_t rows, CompareSide& side, bool& trueWhereHolds) {
    switch (rows) {
        case 0x5:
            side = kAtLeast, trueWhereHolds = false;
            return true;  // <
        case 0xC:
            side = kAtMost, trueWhereHolds = true;
            return true;  // <=
        case 0x8:
            side = kNear, trueWhereHolds = true;
            return true;  // ==
        case 0x7:
            side = kNear, trueWhereHolds = false;
            return true;  // !=
        case 0xA:
            side = kAtLeast, trueWhereHolds = true;
            return true;  // >=
        case 0x3:
            side = kAtMost, trueWhereHolds = false;
            return true;  // >
        default:
            return false;
    }
}

// What a compare-and-jump decides, decoded once: the rows of its truth table where it jumps (its
// compare's rows, or the others where it jumps when the compare fails; an int32 compare's kind as
// its rows, exact for two int32s whatever the tolerance) and its target as a distance in bytes, so
// that the case jumps on one bit and adds the distance. A compare of numbers becomes its side's
// case (CompareSide: one compare of a difference with the tolerance, no truth table), with the two
// distances it goes on by where that compare holds and where it does not. A compare of operands
// that are not numbers by their stack types goes straight to its general case (kCompareJumpValues).
// A number compare into a value becomes its side's case too (kCompareAtLeast, ...).
void DecodeCompareJumps(VMRegisterCode* rc) {
    for (size_t k = 0; k < rc->fast.size(); ++k) {
        RInsn& r = rc->fast[k];
        const bool number = r.op >= kCompareJump && r.op < int(kCompareJump) + int(kShapes);
        const bool numberBack = r.op >= kCompareJumpBack && r.op < int(kCompareJumpBack) + int(kShapes);
        const bool integer = r.op == kIntCompareJump;
        if (r.op >= kCompare && r.op < int(kCompare) + int(kShapes)) {
            CompareSide side;
            bool trueWhereHolds;
            if (!SideOf(r.mask, side, trueWhereHolds)) {
                r.op = kCompareValues;  // (no kind's rows: the general ways, never met)
                continue;
            }
            static constexpr uint8_t kFirst[3] = {kCompare, kCompareAtLeast, kCompareNear};
            r.op = uint8_t(kFirst[side] + (r.op - kCompare));
            r.side = side;
            r.jumpMask = trueWhereHolds ? 0 : 1;
            continue;
        }
        if (number) {
            // A value's equality with the undefined the instruction before made.
            const RInsn* made = k > 0 ? &rc->fast[k - 1] : nullptr;
            const bool undefinedMade = made && made->op == kBuiltinValue && made->mask == 0;
            if ((r.flags & kValues) && r.t1 == kVar && r.t2 == kVar && undefinedMade &&
                (r.mask == vmfast::kCompareMasks[3] || r.mask == vmfast::kCompareMasks[4]) &&
                (made->dstAt == r.aAt || made->dstAt == r.bAt) && r.aAt != r.bAt) {
                r.op = kCompareJumpUndefined;
                r.jumpMask = made->dstAt == r.bAt ? 1 : 0;
                continue;
            }
        }
        if (!number && !numberBack && !integer) continue;
        if ((number || numberBack) && !(r.flags & kNumbers)) {
            r.op = number ? kCompareJumpValues : kCompareJumpValuesBack;
            continue;
        }
        const uint8_t rows = integer ? vmfast::kCompareMasks[r.mask & 0xF] : r.mask;
        r.jumpMask = (r.flags & kJumpWhen) ? rows : uint8_t(~rows & 0xF);
        r.arg = uint32_t((r.target - int64_t(k)) * int64_t(sizeof(RInsn)));
        if (integer) continue;
        // The number cases' one compare with the tolerance (CompareSide): the kind's side, whether
        // the compare is true where that test holds, and the two ways on.
        CompareSide side;
        bool trueWhereHolds;
        if (!SideOf(r.mask, side, trueWhereHolds)) {
            r.op = number ? kCompareJumpValues : kCompareJumpValuesBack;  // (as above)
            continue;
        }
        const int64_t shape = numberBack ? r.op - kCompareJumpBack : r.op - kCompareJump;
        static constexpr uint8_t kFirst[3][2] = {{kCompareJump, kCompareJumpBack},
                                                 {kCompareJumpAtLeast, kCompareJumpAtLeastBack},
                                                 {kCompareJumpNear, kCompareJumpNearBack}};
        r.op = uint8_t(kFirst[side][numberBack] + shape);
        r.side = side;
        const int32_t on =
            numberBack ? int32_t((r.cache - int64_t(k)) * int64_t(sizeof(RInsn))) : int32_t(sizeof(RInsn));
        const int32_t jump = int32_t(r.arg);
        const bool jumpWhereHolds = trueWhereHolds == bool(r.flags & kJumpWhen);
        r.arg = uint32_t(jumpWhereHolds ? jump : on);
        r.dstAt = jumpWhereHolds ? on : jump;
    }
}

// Each record's operands as byte offsets in place of their indexes (RInsn::aAt, bAt, dstAt), once
// the passes that name them are done; DecodeCompareJumps writes its distances after. A call's count
// scales with them (CountOf reads it back); a field that is no slot's index and no count gets an
// offset no case reads.
void ScaleOperands(VMRegisterCode* rc) {
    constexpr uint32_t kSlot = sizeof(RValue);
    for (RInsn& r : rc->fast) {
        r.aAt = int32_t(uint32_t(r.a) * kSlot);
        r.bAt = int32_t(uint32_t(r.b) * kSlot);
        r.dstAt = int32_t(uint32_t(r.dst) * kSlot);
    }
}

// Each switch's entries as the loop reads them (VMRegisterCode::switchHops), once the form's
// indexes are final. A switch of dense numbers becomes kSwitchDense, the hop before its entries
// its low key and its range's size.
void DecodeSwitchHops(VMRegisterCode* rc) {
    rc->switchHops.clear();
    for (size_t k = 0; k < rc->fast.size(); ++k) {
        RInsn& r = rc->fast[k];
        if (r.op != kSwitch && r.op != kSwitchDense) continue;
        const VMRegisterCode::SwitchSite& site = rc->switches[r.arg];
        r.op = kSwitch;
        if (!site.texts && site.dense) {
            rc->switchHops.push_back({site.range.low, site.range.size});
            r.op = kSwitchDense;
        }
        r.cache = int32_t(rc->switchHops.size());
        for (const VMRegisterCode::SwitchSite::Entry& e : rc->switches[r.arg].entries)
            rc->switchHops.push_back(
                {e.at < 0 ? 0 : int32_t((e.at - int64_t(k)) * int64_t(sizeof(RInsn))), e.branches});
    }
}

// What the stack code's room rule asks of the stack it would hold at a call's arguments: `below`
// and the arguments' `bytes`, its reserve, and every with block `form` may have open at its
// largest frame (Run::StackCodePushes).
int32_t ArgumentsRoom(const vmreg::Translation& form, int32_t below, int32_t bytes) {
    return below + bytes + int32_t(kVMStackReserve) + 16 * form.withLevels;
}

// A script call's argument0 (the last of its pushes) computed by the number case just before it
// (`f(x - 1)`, tak's and fib's recursions) is written by that case straight into the frame's first
// argument below the window (its dst made that slot's offset, negative), not into its temporary to
// be moved there by the call: the callee's first read of it waits on one store, not on a store, a
// load and a second store. Only where nothing can run between the two: the call is no jump's
// target nor a handler's landing (a fused case that runs a number case with others, a member
// step, ends with a set, never a call). Whatever lies below the window before the case is no value of ours:
// the case's own store lets go of nothing there (SetRealOrLay), and its other ways (a join, integers, the
// handler) store into the temporary and move the result down after (laidNotReal). Only EnterQuick takes the
// laid argument where it lies; the call's other ways move it back into its temporary first (Run::Unlay), so a
// padded frame, a growth of the block, "Stack overflow", the hooks and the general way's hand-off find the
// call as before. The temporary, never written, must hold no reference at the case (the slots' kinds prove
// it): it keeps what it held, a value with none. Where every other argument is one the caller
// passes on from its own (tak's), the call moves nothing at all, under the same proof for their
// temporaries (CallSite::onlyPassed). The block may hold no more than 64 bytes below a window
// until the call tests its room: frames of four arguments at most.
void LayFirstArguments(VMRegisterCode* rc, const vmreg::SlotKinds& kinds) {
    const vmreg::Translation& form = rc->form;
    for (size_t k = 1; k < rc->fast.size(); ++k) {
        const RInsn& call = rc->fast[k];
        RInsn& made = rc->fast[k - 1];
        if (call.op != kCallScript || made.op < kAdd || made.op >= kCompare) continue;
        // (The shapes whose store may lie below the window: a constant a, `x - 1`, or the kinds'.)
        if (const int32_t shape = (made.op - kAdd) % kShapes; shape != kConstA && shape < kKnown) continue;
        const size_t c = size_t(rc->srcs[k]), p = size_t(rc->srcs[k - 1]);
        const Insn& in = form.code[c];
        const Insn& producer = form.code[p];
        if (c != p + 1 || in.label || in.count < 1 || producer.op != Op::Arith) continue;
        const int32_t argument0 = in.a.index + in.count - 1;
        if (producer.dst.kind != OperandKind::Slot || producer.dst.index != argument0 ||
            made.dst != argument0 || !kinds.HoldsNoReference(p, producer.dst))
            continue;
        VMRegisterCode::CallSite& site = rc->calls[size_t(call.target)];
        // (A padded frame, or a caller that opens a with block, is never EnterQuick's.)
        if (site.count != site.total || form.withLevels > 0) continue;
        if (site.total > 4) continue;  // (every window has 64 bytes below it: see enterBytes)
        site.laid = 1;
        made.dst = -site.total;
        int32_t passed = 0;
        bool plain = true;
        for (const int32_t argument : site.passedArgument) {
            if (argument < 0) continue;
            ++passed;
            plain = plain && kinds.HoldsNoReference(c, Operand{OperandKind::Slot, argument0 - argument});
        }
        site.onlyPassed = plain && 1 + passed == site.count;
    }
}

// Builds the loop's form of `rc` for a window of `windowConstants` constants (-1: all; arguments
// lie past the window and the frame); the constants the built form reads from the window.
int32_t BuildFastForm(VMRegisterCode* rc, const uint8_t* bytes, int32_t size, int32_t windowConstants) {
    const int32_t frameSlots = int32_t(sizeof(VMFrame) / 16);
    const auto numbers = [](uint32_t word) {
        const uint32_t t1 = vm::WordType1(word), t2 = vm::WordType2(word);
        constexpr uint32_t kFits = (1u << 5) | (1u << 2) | (1u << 0);
        return ((kFits >> t1) & 1) && ((kFits >> t2) & 1) && (t1 == 5 || t2 == 5);
    };
    const vmreg::Translation& form = rc->form;
    const vmreg::SlotKinds kinds = vmreg::AnalyseSlotKinds(form);
    // An int32 constant a number case reads is held a second time as a real (after the code's own
    // constants), so the case reads it as it reads a double.
    const auto numberCase = [&](const Insn& in) {
        if (in.op == Op::Arith) return (in.word & 0xF00u) == 0 && numbers(in.word) && in.dstType == kVar;
        if (in.op != Op::Compare && in.op != Op::CompareJump) return false;
        const uint32_t kind = (in.word >> 8) & 0xF;
        return kind >= 1 && kind <= 6 && numbers(in.word & ~0xF00u);
    };
    std::vector<int32_t> asReal(rc->constants.size(), -1);
    for (const Insn& in : form.code) {
        if (!numberCase(in)) continue;
        for (const Operand* o : {&in.a, &in.b}) {
            const size_t c = size_t(o->index);
            if (o->kind != OperandKind::Constant || asReal[c] >= 0 ||
                form.constants[c].type != uint8_t(T::Int32))
                continue;
            asReal[c] = int32_t(rc->constants.size());
            RValue v;
            v.val = double(int32_t(form.constants[c].bits));
            v.flags = 0;
            v.kind = VALUE_REAL;
            rc->constants.push_back(v);
        }
    }
    // A constant made a bool value (`pushi.e 0; conv.b.v`: `false` as a value) is held a second
    // time as that value, so the conversion is a copy of it (the conversion of a constant is a
    // constant).
    std::vector<int32_t> asBool(rc->constants.size(), -1);
    for (const Insn& in : form.code) {
        if (in.op != Op::Move || in.a.kind != OperandKind::Constant ||
            vm::WordType1(in.word) != uint32_t(T::Bool) || vm::WordType2(in.word) != uint32_t(kVar))
            continue;
        const size_t c = size_t(in.a.index);
        if (asBool[c] >= 0) continue;
        asBool[c] = int32_t(rc->constants.size());
        RValue v;
        v.val = int32_t(form.constants[c].bits) != 0 ? 1.0 : 0.0;
        v.flags = 0;
        v.kind = VALUE_BOOL;
        rc->constants.push_back(v);
    }
    // Code that loops reads its known reals from the window (one base for every operand); code
    // that does not, from its table (its window, made at each call, holds fewer constants).
    bool looping = false;
    for (size_t k = 0; k < form.code.size(); ++k) {
        const Op op = form.code[k].op;
        if ((op == Op::Jump || op == Op::JumpIf || op == Op::CompareJump || op == Op::NextWith) &&
            form.code[k].target >= 0 && form.code[k].target <= int32_t(k))
            looping = true;
    }
    rc->slots = rc->owned + (windowConstants < 0 ? int32_t(rc->constants.size()) : windowConstants);
    const auto index = [&](const Operand& o) -> int32_t {
        switch (o.kind) {
            case OperandKind::Slot:
                return o.index;
            case OperandKind::Argument:
                return rc->slots + frameSlots + o.index;
            case OperandKind::Constant:
                return rc->owned + o.index;
            default:
                return 0;
        }
    };
    for (size_t k = 0; k < form.code.size(); ++k) {
        const Insn& in = form.code[k];
        RInsn r{};
        r.op = kGeneral;
        r.a = index(in.a);
        r.b = index(in.b);
        r.dst = index(in.dst);
        r.target = in.target;
        r.t1 = uint8_t(vm::WordType1(in.word));
        r.t2 = uint8_t(vm::WordType2(in.word));
        if (in.jumpWhen) r.flags |= kJumpWhen;
        if (in.a.kind == OperandKind::Slot && in.a.index < rc->locals) r.flags |= kLocalA;
        const uint32_t opcode = vm::WordOpcode(in.word);
        switch (in.op) {
            case Op::Move:
                if (r.t1 == r.t2 && kinds.HoldsPlain(k, in.a) && kinds.HoldsNoReference(k, in.dst)) {
                    r.op = kMovePlain;
                } else if (r.t1 == r.t2) {
                    r.op = kMove;
                    const bool temp = in.a.kind == OperandKind::Slot && in.a.index >= rc->locals;
                    if (temp && !in.copy && r.a != r.dst) r.flags |= kTakeA;
                    if (in.fresh) r.flags |= kFreshText;
                    if (r.t1 != kVar) r.flags &= uint8_t(~kLocalA);
                } else if (r.t2 == kVar && r.t1 == uint8_t(T::String) && (in.word & 0xF00u) == 0) {
                    // conv.s.v: a typed text's slot holds it as a text value already (StoreTyped), its
                    // reference moved out of a temporary or taken for a copy, as the fast loop's case.
                    r.op = kMove;
                    r.t1 = kVar;
                    if (in.a.kind == OperandKind::Slot && in.a.index >= rc->locals && !in.copy &&
                        r.a != r.dst)
                        r.flags |= kTakeA;
                } else if (r.t2 == kVar && (r.t1 == uint8_t(T::Int32) || r.t1 == uint8_t(T::Double))) {
                    r.op = kMoveNumber;
                } else if (r.t2 == kVar && r.t1 == uint8_t(T::Bool) && in.a.kind == OperandKind::Constant) {
                    // The constant's bool value, copied (kMovePlain where dst holds nothing to let go of).
                    r.a = rc->owned + asBool[size_t(in.a.index)];
                    r.t1 = kVar;
                    r.op = kinds.HoldsNoReference(k, in.dst) ? kMovePlain : kMove;
                } else if (r.t2 == kVar && r.t1 == uint8_t(T::Bool)) {
                    r.op = kMoveBool;
                } else if ((in.word & 0x300u) == 0 && r.t1 == kVar &&
                           (r.t2 == uint8_t(T::Int32) || r.t2 == uint8_t(T::Bool))) {
                    r.op = kConvTo4;
                } else if ((in.word & 0xF00u) == 0 && r.t1 == uint8_t(T::Int32) && r.t2 == uint8_t(T::Bool)) {
                    r.op = kConvIntBool;
                }
                break;
            case Op::Arith:
                if ((in.word & 0xF00u) == 0 && r.t1 == uint8_t(T::Int32) && r.t2 == uint8_t(T::Int32) &&
                    in.dstType == uint8_t(T::Int32) &&
                    (opcode == uint32_t(vm::Opcode::Add) || opcode == uint32_t(vm::Opcode::Sub))) {
                    r.op = kIntAddSub;
                    r.mask = opcode == uint32_t(vm::Opcode::Sub) ? 1 : 0;
                    break;
                }
                if ((in.word & 0xF00u) == 0 && r.t2 == kVar && (r.t1 == kVar || r.t1 == uint8_t(T::Int32)) &&
                    in.dstType == kVar) {
                    const int32_t kind = IntegerOpKind(vm::Opcode(opcode), in.word, true);
                    if (kind >= 0) {
                        r.op = uint8_t(kIntegerOpOf + kind);
                        r.mask = uint8_t(kind);
                        break;
                    }
                }
                if ((in.word & 0xF00u) == 0 && r.t2 == uint8_t(T::Int32) && r.t1 == kVar &&
                    in.dstType == kVar) {
                    // (a rem of an int32 by a real truncates the divisor to an int32: the handler)
                    const int32_t kind = IntegerOpKind(vm::Opcode(opcode), in.word, false);
                    if (kind >= 0) {
                        r.op = uint8_t(kIntegerOpIntLeftOf + kind);
                        r.mask = uint8_t(kind);
                        break;
                    }
                }
                if (numberCase(in)) {
                    switch (vm::Opcode(opcode)) {
                        case vm::Opcode::Add:
                            r.op = kAdd;
                            break;
                        case vm::Opcode::Sub:
                            r.op = kSub;
                            break;
                        case vm::Opcode::Mul:
                            r.op = kMul;
                            break;
                        case vm::Opcode::Div:
                            r.op = kDiv;
                            break;
                        case vm::Opcode::Mod:
                            r.op = kMod;
                            break;
                        default:
                            break;
                    }
                }
                break;
            case Op::Compare:
            case Op::CompareJump: {
                if (const uint32_t kind = (in.word >> 8) & 0xF;
                    kind >= 1 && kind <= 6 && r.t1 == uint8_t(T::Int32) && r.t2 == uint8_t(T::Int32)) {
                    r.op = in.op == Op::Compare ? kIntCompare : kIntCompareJump;
                    r.mask = uint8_t(kind);
                    break;
                }
                if (in.op == Op::CompareJump) r.op = kCompareJump;
                // Two values compared by kind (Run::CompareValues) let go of the temporaries they read.
                if (in.a.kind == OperandKind::Slot && in.a.index >= rc->locals) r.flags |= kTakeA;
                if (in.b.kind == OperandKind::Slot && in.b.index >= rc->locals) r.flags |= kTakeB;
                if (const uint32_t kind = (in.word >> 8) & 0xF;
                    kind >= 1 && kind <= 6 && (r.t1 == kVar || r.t1 == uint8_t(T::String)) &&
                    (r.t2 == kVar || r.t2 == uint8_t(T::String))) {
                    r.flags |= kValues;
                    r.mask = vmfast::kCompareMasks[kind];
                    if (in.op == Op::Compare) r.op = kCompareValues;
                }
                if (numberCase(in)) {
                    r.mask = vmfast::kCompareMasks[(in.word >> 8) & 0xF];
                    r.flags |= kNumbers;
                    if (in.op == Op::Compare) r.op = kCompare;
                }
                break;
            }
            case Op::Jump:
                r.op = kJump;
                break;
            case Op::JumpIf:
                r.op = kJumpIf;
                break;
            case Op::Unary:
                if (opcode == uint32_t(vm::Opcode::Neg) && r.t1 == kVar && in.dstType == kVar) r.op = kNeg;
                if (opcode == uint32_t(vm::Opcode::Not) && ((in.word >> 8) & 0xF) == 0 &&
                    r.t1 == uint8_t(T::Bool) && in.dstType == uint8_t(T::Bool))
                    r.op = kNotBool;
                break;
            case Op::Discard:
                r.op = kDiscard;
                break;
            case Op::Call: {
                if (CallsConstructorCode(in)) break;  // handed off: CallConstructorAside
                if (in.callee == vmreg::kFunctionValue) {
                    r.op = kCallValue;
                    r.arg = in.c.kind != OperandKind::None;
                    r.b = in.count;
                    r.target = int32_t(rc->valueCalls.size());
                    VMRegisterCode::ValueCall& site = rc->valueCalls.emplace_back();
                    site.below = in.below;
                    site.at = int32_t(k);
                    site.next = rc->steps[k].next;
                    site.resumeIndex = rc->steps[k].index + 1;
                    site.selfLocal = r.arg ? index(in.c) : -1;
                    site.selfAt = r.arg ? site.selfLocal : r.a + r.b;
                    break;
                }
                if (in.callee >= kScriptFunctionIdBase) {
                    CCode* callee =
                        Script_Get(in.callee - kScriptFunctionIdBase)->m_code;  // as Runnable found it
                    r.op = kCallScript;
                    r.target = int32_t(rc->calls.size());
                    const int32_t total = std::max(in.count, callee->m_argumentCount);
                    const int32_t stackNeed = 16 * (total - in.count) + int32_t(sizeof(VMFrame));
                    rc->calls.push_back({callee, in.callee - kScriptFunctionIdBase, in.count, total, in.below,
                                         stackNeed, in.below + 16 * in.count + stackNeed + kVMStackReserve,
                                         16 * total, int32_t(k), rc->steps[k].next, rc->steps[k].index + 1});
                    rc->calls.back().belowArgs = in.below + 16 * total;
                    for (int32_t depth = 0, j = 0; depth < in.count; ++depth)
                        if (const Operand* passed = PassedOn(in, depth)) {
                            rc->calls.back().passedSlot[j] = index(*passed);
                            rc->calls.back().passedArgument[j++] = in.count - 1 - depth;
                        }
                    break;
                }
                if (in.dstType != kVar || in.callee < 0 || in.callee >= 100000) break;
                if (in.count == 0 && BuiltinHandlerAt(in.callee) == VM_ThisHandler()) {
                    r.op = kCallThis;
                    r.arg = uint32_t(in.callee);
                    break;
                }
                const vmmath::Kernel kernel = VM_MathKernelOf(BuiltinHandlerAt(in.callee), in.count);
                if (kernel != vmmath::kNone && int32_t(vmmath::kArity[kernel]) == in.count) {
                    r.op = kCallMath;
                    r.arg = (uint32_t(in.callee) << 8) | uint32_t(kernel);
                    break;
                }
                // Any other builtin its record calls by id (the same routine the hand-off runs).
                if (rc->steps[k].handler == &DoCallBuiltinFast && (in.count == 0 || in.types[0] == kVar)) {
                    r.op = kCallBuiltin;
                    r.arg = uint32_t(in.callee);
                    r.b = in.count;
                    r.cache = ArgumentsRoom(form, in.below, 16 * in.count);
                    if (BuiltinHandlerAt(in.callee) == &JS_Builtin_Throw) r.flags |= kThrows;
                    if (in.count >= 1 && VM_ScriptExecuteHandler() &&
                        BuiltinHandlerAt(in.callee) == VM_ScriptExecuteHandler()) {
                        r.op = kCallExecute;
                        r.target = int32_t(rc->valueCalls.size());
                        VMRegisterCode::ValueCall& site = rc->valueCalls.emplace_back();
                        site.below = in.below;
                        site.at = int32_t(k);
                        site.next = rc->steps[k].next;
                        site.resumeIndex = rc->steps[k].index + 1;
                        break;
                    }
                    if (in.count >= 1 && ConstructsByNew(in)) {
                        r.op = kConstruct;
                        r.target = int32_t(rc->constructions.size());
                        rc->constructions.push_back(
                            {{in.below, int32_t(k), rc->steps[k].next, rc->steps[k].index + 1}, {}});
                        break;
                    }
                    // The kernel the stack loop runs the builtin by, when it has one for this count.
                    const vmbuiltin::Kernel inlineKernel =
                        VM_InlineBuiltinOf(BuiltinHandlerAt(in.callee), in.count);
                    if (inlineKernel != vmbuiltin::kNone && uint32_t(inlineKernel) < 256 &&
                        int32_t(vmbuiltin::kArity[inlineKernel]) == in.count) {
                        r.mask = uint8_t(inlineKernel);
                        if (in.count <= 4) r.op = kCallKernel;
                    }
                }
                break;
            }
            case Op::Access: {
                if (in.pos + 8 > size) break;
                if (in.local >= 0) {
                    LocalAccessCase(in, VM_Load<uint32_t>(bytes + in.pos + 4), rc->locals, r);
                    break;
                }
                RInsn access = r;
                const uint32_t raw = VM_Load<uint32_t>(bytes + in.pos + 4);
                if (!AccessCase(in, raw, rc->locals, access)) {
                    access = r;
                    if (!ElementFormCase(in, raw, rc->locals, index(in.c), access)) {
                        access = r;
                        if (!ArgumentElementCase(in, raw, access)) {
                            access = r;
                            if (!StaticOrArgumentCase(in, raw, rc->locals, access)) break;
                        }
                    }
                }
                r = access;
                r.cache = int32_t(rc->caches.size());
                rc->caches.push_back(IsGlobalSite(r) ? NewGlobalSite() : vmfast::MemberCache{});
                break;
            }
            case Op::EnterWith: {
                r.op = kEnterWith;
                r.arg = uint32_t(in.count);
                r.mask = (in.word & 0x800000) ? 1 : 0;
                const Operand& value = r.mask ? in.a : in.b;
                r.a = value.kind == OperandKind::Slot ? value.index : -1;
                r.cache = r.mask ? 0 : int32_t(form.constants[size_t(in.a.index)].bits);
                break;
            }
            case Op::NextWith:
                r.op = kNextWith;
                r.arg = uint32_t(in.count);
                break;
            case Op::Switch:
                r.op = kSwitch;
                r.arg = uint32_t(rc->switches.size());
                rc->switches.push_back(BuildSwitchSite(*rc, form.switches[size_t(in.count)], in.target));
                break;
            case Op::Return:
                r.op = kReturn;
                if (in.a.kind == OperandKind::Slot && in.a.index >= rc->locals) r.flags |= kTakeA;
                ListReleases(rc, kinds, k, (r.flags & kTakeA) ? in.a.index : -1, r);
                // The return's tests folded into one byte where it lists no slot (see kPlainReturn).
                if (r.cache == 0) {
                    if ((r.flags & kTakeA) || kinds.HoldsPlain(k, in.a))
                        r.mask = kPlainReturn;
                    else if (!(r.flags & kLocalA))
                        r.mask = kPlainReturnTested;
                }
                break;
            case Op::Exit:
            case Op::End:
                r.op = kLeave;
                r.arg = in.op == Op::End;  // the real 0 to a caller, else undefined
                ListReleases(rc, kinds, k, -1, r);
                if (r.cache == 0) r.mask = kPlainReturn;
                break;
            default:
                break;
        }
        if (in.op == Op::Arith && r.op == kGeneral && opcode == uint32_t(vm::Opcode::Add) &&
            (in.word & 0xF00u) == 0 && (r.t1 == kVar || r.t1 == uint8_t(T::String)) &&
            (r.t2 == kVar || r.t2 == uint8_t(T::String)))
            r.op = kAddTexts;  // a typed text on a side: no number case
        if (in.op == Op::Call && in.callee >= 0 && in.callee < 100000 && in.dstType == kVar) {
            const BuiltinHandler h = BuiltinHandlerAt(in.callee);
            if ((h == &F_TryHook && in.count == 2) || (h == &F_TryUnhook && in.count == 0)) {
                r.jumpMask = r.op;
                r.op = h == &F_TryHook ? kTryEnter : kTryLeave;
                r.arg = uint32_t(in.callee);
                // The offsets the hook's constants give, where its handler is known.
                r.target = -1;
                for (const vmreg::Handler& handler : form.handlers) {
                    if (handler.hook != int32_t(k)) continue;
                    r.target = int32_t(rc->tryOffsets.size());
                    rc->tryOffsets.push_back({handler.catchAt, handler.finallyAt});
                }
            }
        }
        if (numberCase(in) && r.op >= kAdd && r.op < kJump) {
            // Number constants as reals, and the shape the operands' stack types allow.
            int32_t realA = -1;  // a constant a as a real: its index in the code's table
            if (in.a.kind == OperandKind::Constant && asReal[size_t(in.a.index)] >= 0) {
                realA = asReal[size_t(in.a.index)];
                r.a = rc->owned + realA;
                r.t1 = uint8_t(T::Double);
            } else if (in.a.kind == OperandKind::Constant && r.t1 == uint8_t(T::Double)) {
                realA = in.a.index;
            }
            if (looping) realA = -1;
            if (in.b.kind == OperandKind::Constant && asReal[size_t(in.b.index)] >= 0) {
                r.b = rc->owned + asReal[size_t(in.b.index)];
                r.t2 = uint8_t(T::Double);
            }
            if (const int32_t known = KnownNumberShape(kinds, form, k, in, r, realA); known >= 0) {
                r.op = uint8_t(r.op + known);
                if (known == kKnownConst) r.a = realA;
            } else if (r.t1 == kVar && r.t2 == kVar) {
                r.op = uint8_t(r.op + kReals);
            } else if (realA >= 0 && r.t2 == kVar) {
                r.op = uint8_t(r.op + kConstA);
                r.a = realA;
            } else if (r.t1 == uint8_t(T::Double) && r.t2 == kVar) {
                r.op = uint8_t(r.op + kRealA);
            }
        }
        rc->fast.push_back(r);
        rc->srcs.push_back(int32_t(k));
    }
    for (const vmreg::Handler& h : form.handlers) {
        bool known = false;
        for (const VMRegisterCode::Landing& landing : rc->landings) known |= landing.pos == h.pos;
        if (!known) rc->landings.push_back({h.pos, h.at, h.slot, h.withOpen});
    }
    DropSettledReads(rc, kinds);
    FuseRealReaders(rc);
    FuseMemberKernels(rc);
    FuseBufferAccesses(rc);
    FuseSelfSteps(rc);
    FuseStructSteps(rc);
    FoldIndexConversions(rc, kinds);
    FuseElementMembers(rc);
    FuseTwoLevelReads(rc);
    FuseTwoLevelWrites(rc);
    FuseNotJumps(rc, kinds);
    FuseTruthJumps(rc, kinds);
    JoinComparesToTheirTests(rc, kinds);
    FuseElementTextCompares(rc);
    FuseElementTruthJumps(rc);
    LayFirstArguments(rc, kinds);
    return WindowConstants(*rc);
}

// Lays out the hand-off of every instruction the loop may leave to its handler (VMRegisterCode::HandOff).
void BuildHandOffs(VMRegisterCode* rc) {
    const vmreg::Translation& form = rc->form;
    // `take`: the operand is the local the instruction's result goes to, read nowhere else in it.
    // `copy`: a temporary left where it lies (Insn::copy) is copied, not moved.
    const auto push = [&](const Operand& o, uint8_t type, bool take = false, bool copy = false) {
        uint8_t how = kPushBits;
        if (o.kind == OperandKind::Slot && o.index >= rc->locals)
            how = copy && type == kVar ? kPushCopy : kPushMove;
        else if (type == kVar)
            how = o.kind == OperandKind::Slot ? (take ? kPushLocalTake : kPushLocal) : kPushCopy;
        else if (type == uint8_t(T::String))
            how = kPushText;
        const auto bytes = uint8_t(vm::StackSlotSize(type));
        rc->pushes.push_back({o, type, how, bytes, StepOf(how, bytes)});
        rc->pushTypes.push_back(type);
    };
    rc->handOffs.assign(form.code.size(), {});
    for (size_t i = 0; i < form.code.size(); ++i) {
        const Insn& in = form.code[i];
        VMRegisterCode::HandOff& h = rc->handOffs[i];
        h.handler = rc->steps[i].handler;
        h.word = in.word;
        h.pos = in.pos;
        h.next = rc->steps[i].next;
        h.index = rc->steps[i].index + 1;
        h.first = int32_t(rc->pushes.size());
        h.dst = in.dst;
        h.dstType = in.dstType;
        const uint8_t t1 = uint8_t(vm::WordType1(in.word)), t2 = uint8_t(vm::WordType2(in.word));
        switch (in.op) {
            case Op::Move:
                h.handler = &DoConv;
                push(in.a, t1);
                break;
            case Op::Arith:
                // An add the loop hands off holds no two reals: two texts are tried first.
                if (h.handler == &DoAdd) h.handler = &AddTextsFirst;
                // `s = s + x`: the local's value is moved to its handler, not copied, as the result
                // replaces it anyway; a text held once can then be appended to in place (a copy
                // would make every append copy the whole text).
                push(in.a, t1, in.a == in.dst && !(in.a == in.b));
                push(in.b, t2, in.b == in.dst && !(in.a == in.b));
                break;
            case Op::Compare:
                push(in.a, t1);
                push(in.b, t2);
                break;
            case Op::CompareJump:
                push(in.a, t1);
                push(in.b, t2);
                h.dst = Operand{OperandKind::Slot, rc->owned - 1};
                h.dstType = uint8_t(T::Int32);
                break;
            case Op::Unary:
                push(in.a, t1);
                break;
            case Op::Discard:
                push(in.a, t1);
                h.dstType = 0xFF;
                break;
            case Op::Access:
                for (int32_t k = 0; k < 3; ++k) {
                    const Operand& o = k == 0 ? in.a : k == 1 ? in.b : in.c;
                    if (o.kind != OperandKind::None) push(o, in.types[k], false, in.copy);
                }
                break;
            case Op::Call:
                if (in.callee == vmreg::kFunctionValue) {
                    // The function on top, the self value below it, then the arguments.
                    h.handler = &CallValueAside;
                    push(Operand{OperandKind::Slot, in.a.index + in.count + 1}, kVar);
                    push(in.c.kind != OperandKind::None ? in.c
                                                        : Operand{OperandKind::Slot, in.a.index + in.count},
                         kVar);
                }
                // A script call made here has no loop behind it to run the frame its handler pushes.
                // (A callee that is a constructor's code, then or by the time it runs, gets self's
                // prototype set around it: CallConstructorAside.)
                if (in.callee >= kScriptFunctionIdBase) h.handler = &CallConstructorAside;
                for (int32_t k = 0; k < in.count; ++k) {
                    // (An argument of the caller's passed on lies in the caller's frame, not in its
                    // temporary: see PassedOn.)
                    const int32_t depth = in.count - 1 - k;
                    const Operand* passed = PassedOn(in, depth);
                    push(passed ? *passed : Operand{OperandKind::Slot, in.a.index + depth}, kVar);
                }
                h.holdsArguments = true;
                break;
            default:
                h.handler = nullptr;
                break;
        }
        h.count = int32_t(rc->pushes.size()) - h.first;
        for (int32_t k = 0; k < h.count; ++k) h.bytes += rc->pushes[size_t(h.first + k)].bytes;
        if (in.op == Op::Call) h.room = ArgumentsRoom(form, in.below, h.bytes);
        h.resultBytes = h.dstType == 0xFF ? 0 : int32_t(vm::StackSlotSize(h.dstType));
    }
}

namespace {

// The form the loop runs for `code` (its buffer prepared) from its translation `form`.
VMRegisterCode* BuildRegisterCode(CCode* code, vmreg::Translation form) {
    VMBuffer* buffer = code->m_buffer;
    auto* rc = new VMRegisterCode;
    rc->locals = int32_t(form.localIds.size());
    rc->slots = form.SlotCount() + 1;  // and one of the run's own (a compare's result for its jump)
    for (const vmreg::Constant& c : form.constants) rc->constants.push_back(ConstantValue(c));
    const auto* handlers = static_cast<const VMHandler*>(buffer->m_preparedHandlers);
    for (const Insn& in : form.code) {
        VMRegisterCode::Step s{nullptr, buffer->m_size, buffer->m_instructionCount};
        if (in.pos < buffer->m_size) {
            s.index = buffer->m_offsetMap[in.pos >> 2];
            s.handler = handlers[s.index];
            s.next = in.pos + int32_t(VM_NextInstructionOffset(VM_Load<uint32_t>(buffer->m_code + in.pos)));
        }
        rc->steps.push_back(s);
        for (const Operand* o : {&in.a, &in.b, &in.c, &in.dst})
            if (o->kind == OperandKind::Argument)
                rc->highestArgument = std::max(rc->highestArgument, o->index);
    }
    rc->startIndex = buffer->m_offsetMap[code->m_startOffset >> 2];
    rc->owned = rc->slots;
    rc->form = std::move(form);
    // Built once with every constant in the window, then again with only those the cases read there
    // (the argument indexes lie past the window).
    const int32_t code0 = int32_t(rc->constants.size());
    int32_t window = BuildFastForm(rc, buffer->m_code, buffer->m_size, -1);
    rc->constants.resize(size_t(code0));
    rc->fast.clear();
    rc->srcs.clear();
    rc->calls.clear();
    rc->valueCalls.clear();
    rc->constructions.clear();
    rc->switches.clear();
    rc->caches.clear();
    rc->releases.clear();
    BuildFastForm(rc, buffer->m_code, buffer->m_size, window);
    CloseLoopsAtTheirTests(rc);
    DropAtTheJumps(rc);
    ScaleOperands(rc);
    DecodeCompareJumps(rc);
    DecodeSwitchHops(rc);
    for (size_t k = 0; k < rc->form.code.size(); ++k) {
        const Insn& in = rc->form.code[k];
        if ((in.op == Op::Jump || in.op == Op::JumpIf || in.op == Op::CompareJump || in.op == Op::NextWith) &&
            in.target >= 0 && in.target <= int32_t(k))
            rc->loops = true;
    }
    rc->enterBytes = 16 * rc->slots + int32_t(sizeof(VMFrame)) + 64;
    for (const auto& d : rc->form.deepest)
        if (!d.call) rc->deepestRoom = std::max(rc->deepestRoom, d.bytes + 8);
    rc->bareKinds = rc->locals || rc->owned != rc->slots ? 0 : rc->owned <= 4 ? 4 : rc->owned <= 8 ? 8 : 0;
    BuildHandOffs(rc);
    return rc;
}

// Whether the loop would hand most of the code's instructions to their handlers (those it has no
// case for at all, whatever their operands: accesses of forms it does not take, conversions, calls
// of function values...). Such code keeps its stack form: each hand-off costs more than the
// stack loop's own dispatch of the same handler, and the few cases left inline cannot win it back.
bool MostlyHandedOff(const VMRegisterCode& rc) {
    int32_t handed = 0, counted = 0;
    for (size_t k = 0; k < rc.fast.size(); ++k) {
        const RInsn& r = rc.fast[k];
        if (rc.form.code[size_t(rc.srcs[k])].op == Op::End) continue;
        ++counted;
        if (r.op == kGeneral || r.op == kLocalAccess) ++handed;
    }
    return 2 * handed > counted;
}

}  // namespace

const char* VMRegister_RunRefusal(const vmreg::Translation& form, CCode* self) {
    if (const char* refusal = ShapeRefusal(form, self)) return refusal;
    VMBuffer* buffer = self ? self->m_buffer : nullptr;
    if (!buffer || !buffer->m_preparedFast || !buffer->m_offsetMap) return nullptr;
    VMRegisterCode* rc = BuildRegisterCode(self, form);
    const bool handedOff = MostlyHandedOff(*rc);
    delete rc;
    return handedOff ? "most of its instructions handed to their handlers" : nullptr;
}

namespace {

// Whether a jump of the form goes back to its first instruction.
bool JumpsToTheStart(const vmreg::Translation& form) {
    for (const Insn& in : form.code)
        if ((in.op == Op::Jump || in.op == Op::JumpIf || in.op == Op::CompareJump) && in.target == 0)
            return true;
    return false;
}

void MakeForm(CCode* code) {
    VMBuffer* buffer = code->m_buffer;
    if (!buffer || !buffer->m_preparedFast || !buffer->m_offsetMap) return;
    vmreg::Translation form = vmreg::TranslateCode(code);
    if (ShapeRefusal(form, code)) return;
    VMRegisterCode* rc = BuildRegisterCode(code, std::move(form));
    if (MostlyHandedOff(*rc)) {
        delete rc;
        return;
    }
    code->m_register = rc;
    // Code with no loop keeps its first record: a script call of the stack code runs it on its
    // stack form, whose inline call and fused cases cost less than the register run's set-up
    // and way back for instructions that each run once. It runs on the register form when a
    // register frame calls it (kCallScript) or a run of its own starts it (VMRegister_RunOwn).
    // So does code that jumps back to its first instruction: the stack code running it (a hook
    // was set when it started) would reach that record again with its frame empty, and must go
    // on with its own locals rather than start the form over.
    if (!rc->loops || JumpsToTheStart(rc->form)) return;
    // The first record enters the register loop (every code entry starting there asks its own).
    auto* records = static_cast<VMFastInsn*>(buffer->m_preparedFast);
    auto* handlers = static_cast<VMHandler*>(buffer->m_preparedHandlers);
    rc->entered = true;
    rc->firstOp = records[rc->startIndex].op;
    rc->firstHandler = records[rc->startIndex].handler;
    rc->firstTableHandler = handlers[rc->startIndex];
    records[rc->startIndex].op = kFastGeneric;
    records[rc->startIndex].handler = &VMRegister_Enter;
    handlers[rc->startIndex] = &VMRegister_Enter;
}

// A form taken on trust whose callee turned out to have none it can enter: the code's first
// record back as the stack code had it, and the form gone.
void DropForm(CCode* code) {
    VMRegisterCode* rc = code->m_register;
    VMBuffer* buffer = code->m_buffer;
    if (rc->entered && buffer && buffer->m_preparedFast) {
        auto* records = static_cast<VMFastInsn*>(buffer->m_preparedFast);
        records[rc->startIndex].op = rc->firstOp;
        records[rc->startIndex].handler = rc->firstHandler;
        static_cast<VMHandler*>(buffer->m_preparedHandlers)[rc->startIndex] = rc->firstTableHandler;
    }
    VMRegister_Free(code);
}

void DropUntrustedForms() {
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (const TrustedCall& call : s_trusted) {
            if (!call.caller->m_register) continue;
            const VMRegisterCode* callee = call.callee->m_register;
            if (callee && callee->highestArgument < call.frameArguments) continue;
            DropForm(call.caller);
            dropped = true;
        }
    }
    s_trusted.clear();
}

}  // namespace

void VMRegister_PrepareCode(CCode* code) {
    VMRegister_Free(code);
    if (!code) return;
    s_deciding.push_back(code);
    MakeForm(code);
    s_deciding.pop_back();
    if (s_deciding.empty()) DropUntrustedForms();
}

void VMRegister_Free(CCode* code) {
    if (!code || !code->m_register) return;
    delete code->m_register;
    code->m_register = nullptr;
    // A form made later may take this one's address: the call sites that knew it know theirs anew.
    ++g_VMCodeEpoch;
}

bool VMRegister_Runs(const CCode* code) { return code && code->m_register; }

namespace {
// Whether the context's code can start its register form at `at`: the form is on, the run stands
// at the code's start with nothing on its frame, it has every argument the form reads, and no
// hook or switch waits.
[[gnu::always_inline]] inline bool CanStart(VMContext* context, const VMRegisterCode* rc, int32_t at,
                                            const uint8_t* sp) {
    return rc && VMRegisterFormEnabled && at == context->code->m_startOffset &&
           sp == reinterpret_cast<const uint8_t*>(context->frame) &&
           VMContext_ArgCount(context) > rc->highestArgument && HooksQuiet();
}
}  // namespace

uint8_t* VMRegister_RunOwn(VMContext* context, uint8_t* sp, RValue* result) {
    CCode* code = context->code;
    VMRegisterCode* rc = code ? code->m_register : nullptr;
    if (context->callDepth <= 0 && CanStart(context, rc, context->pc, sp)) {
        ++VMRegisterRuns;
        context->currentPosition = code->m_startOffset;
        return Run(context, rc, sp, result).Go();
    }
    return sp;
}

VMRegisterCode* VMRegister_HeldForm(const CCode* code, int32_t argSlots, int64_t room) {
    VMRegisterCode* rc = code ? code->m_register : nullptr;
    return rc && VMRegisterFormEnabled && argSlots > rc->highestArgument &&
                   room >= Run::kHeldRoom + 16 * int64_t(rc->slots)
               ? rc
               : nullptr;
}

void VMRegister_RunHeld(VMContext* context, VMRegisterCode* rc, RValue* result) {
    VMCurrentContext = context;
    ++VMRegisterRuns;
    context->currentPosition = context->code->m_startOffset;
    uint8_t* sp = reinterpret_cast<uint8_t*>(context->frame);
    bool thrown = false;
    try {
        sp = Run(context, rc, sp, result).GoHeld();
    } catch (const KQTXLException& e) {
        // As the stack loop's run catches an error from the form it started.
        VMThrowRaisedIntoTry(context, e);
        thrown = true;
    }
    VMCurrentContext = context;
    // The common end: the value given, nothing left on the stack, nothing pending.
    const uint8_t* empty = context->stackBlock + context->stackSize - context->baseFrameDistance;
    if (!thrown && !g_VMUnwindState.pending && context->pc >= context->codeSize && !context->stoppedByError &&
        sp == empty) [[likely]]
        return;
    VMRunFastGoOn(context, sp, result, thrown);
}

namespace {
// A held call with too little of the native stack left: raised in the caller's run (as the value
// stack's own overflow is in the run that grows), the profiler's end after it as after any call.
[[gnu::noinline, gnu::cold]] void HeldCallStackLow() {
    struct ProfilerEnd {
        ~ProfilerEnd() {
            if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
        }
    } profilerEnd;
    RaiseRuntimeErrorText(kNativeStackOverflowText);
}

// `count` values moved bit for bit (a held call's arguments in and back: most pass one or two).
[[gnu::always_inline]] inline void MoveHeldArguments(RValue* to, const RValue* from, int32_t count) {
    if (count == 2) {
        to[0] = from[0];
        to[1] = from[1];
        return;
    }
    for (int32_t i = 0; i < count; ++i) to[i] = from[i];
}
}  // namespace

namespace {
// A held call's body (VMRegister_CallHeld, VMRegister_CallOpen).
[[gnu::always_inline]] inline bool CallHeld(VMHeldCall* call, KQObjectBase* self, KQObjectBase* other,
                                            RValue* result, RValue* args) {
    if (NativeStack_Low()) [[unlikely]] {
        HeldCallStackLow();
        return true;
    }
    VMContext* const c = call->context;
    const int32_t argc = call->argc;
    MoveHeldArguments(call->argArea, args, argc);
    // The context as a run's set-up leaves it at the code's start (a call before may have left
    // any of it elsewhere on an end that kept the run).
    // The level's own fields (code, buffer, records, base frame) stay as the last call's common end
    // left them: it ends only at the base frame in the code's level.
    CCode* const code = call->code;
    if (call->fresh) [[unlikely]] {
        VMBuffer* const buffer = call->buffer;
        c->code = code;
        c->bytecodeBase = buffer->m_code;
        c->frame = call->frame;
        c->buffer = buffer;
        c->codeSize = buffer->m_size;
        c->fastCode = call->fast;
        call->fresh = false;
    }
    c->locals = nullptr;
    c->localsSupplied = 1;
    c->self = self;
    c->other = other;
    c->withState = 0;
    c->pc = code->m_startOffset;
    c->handlerIndex = call->startIndex;
    c->callDepth = 0;
    c->currentPosition = code->m_startOffset;
    c->markPosition = -1;
    c->stoppedByError = 0;
    // Ends the call when an exception passes through the run.
    struct Scope {
        VMHeldCall* call;
        RValue* callerArgs;
        bool open = true;
        CallerRunState caller;
        ~Scope() {
            if (open) [[unlikely]]
                call->leave(call, callerArgs, false, caller);
            // The profiler's end, as a run of ExecuteScript has it (the run may have started it).
            if (g_VMDebuggerHooks.profilerPop) [[unlikely]]
                g_VMDebuggerHooks.profilerPop();
        }
    };
    VMContext_Push(c);
    *call->busy = true;
    Scope scope{call, args, true, {}};
    CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(self));
    ++VMRegisterRuns;
    auto* const base = reinterpret_cast<uint8_t*>(call->frame);
    uint8_t* sp = base;
    bool thrown = false;
    try {
        Run run(c, call->rc, base, result);
        run.SetHeldCall();
        sp = run.GoHeld();
    } catch (const KQTXLException& e) {
        // As the stack loop's run catches an error from the form it started.
        VMThrowRaisedIntoTry(c, e);
        thrown = true;
    }
    VMCurrentContext = c;
    const bool given =
        !thrown && !g_VMUnwindState.pending && c->pc >= c->codeSize && !c->stoppedByError && sp == base;
    if (!given) [[unlikely]]
        VMRunFastGoOn(c, sp, result, thrown);
    scope.open = false;
    const VMFrame* f = c->frame;
    if (f != call->frame || f->marker != kVMFrameMarker || f->tryRecord || c->localCaches[0].owner ||
        c->stackBlock != call->block || c->code != code) [[unlikely]] {
        call->leave(call, args, true, scope.caller);
        return true;
    }
    // The leave's steps for that end.
    VMContext_Pop(c);
    *call->busy = false;
    MoveHeldArguments(args, call->argArea, argc);
    scope.caller.Restore();
    return true;
}
}  // namespace

bool VMRegister_CallHeld(VMHeldCall* call, KQObjectBase* self, KQObjectBase* other, RValue* result,
                         RValue* args) {
    return CallHeld(call, self, other, result, args);
}

bool VMRegister_CallOpen(VMHeldCall* call, CScript* script, KQObjectBase* self, KQObjectBase* other,
                         RValue* result, int argc, RValue* args) {
    const CCode* const code = script ? script->m_code : nullptr;
    // What VM_RunHeldScript asks that a call between may have changed: the script's code and
    // buffer, the count, the run in use, the epoch of its form, the hooks.
    if (!code || code != call->code || code->m_buffer != call->buffer || argc != call->argc || *call->busy ||
        call->block != call->held->block || (!args && argc != 0) || call->epoch != g_VMCodeEpoch ||
        !call->rc || g_VMDebuggerHooks.profilerPush || VMTraceCalls || g_VMDebuggerHooks.exists ||
        !VMRegisterFormEnabled || ErrorSuppression || VMTraceInstructions) [[unlikely]] {
        call->open = false;
        return call->reopen(call->held, script, self, other, result, argc, args);
    }
    return CallHeld(call, self, other, result, args);
}

uint8_t* VMRegister_Enter(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    CCode* code = context->code;
    VMRegisterCode* rc = code ? code->m_register : nullptr;
    if (CanStart(context, rc, context->currentPosition, sp)) {
        ++VMRegisterRuns;
        return Run(context, rc, sp).Go();
    }
    return VMHandlerTable[(word >> 24) & 31](word, sp, operand, context);
}
