// The fast loop's inline cases, written once: the case enum, the loop's label table and the
// choice of a case for each instruction (and each run of instructions) are all generated from the
// two tables below, so they cannot drift apart.
// Invariants: the first match wins, in table order; a fused case's condition holds only when every
// record it covers keeps its own single case (`baseOp`), which is what runs when the fused case's
// operands are not of its form or a branch lands inside it. A pattern that an earlier one always
// matches first never runs: the selection tests (tests/unit/vm/FastCaseSelectionTest.cpp) fail.
#pragma once

// X(name, pattern, condition, arg): one instruction's inline case. The condition is read with
// `s` (a SingleSite: the record's handler, word and operand); `arg` is what the case reads from
// the record (a local id, an immediate, a branch target's index). Generic and End are never
// chosen by a condition: every record starts generic and the terminal record is the end.
#define TARVEX_VM_FAST_SINGLES(X)                                                                                   \
    X(Generic, "any instruction: its handler", false, 0)                                                          \
    X(End, "the end of the code", false, 0)                                                                       \
    /* the local cases' arg (here, and push.v local.a[]'s operand) becomes the local's key when the code */      \
    /* is prepared (vmfast::LocalKeyAt: the id and its entry of the local cache) */                               \
    X(PushLocal, "pushl.v x", s.Is(&DoPushLocal) && s.HasOperand(), s.VariableId())                              \
    X(PopLocal, "pop.v.v local.x", s.Is(&DoPopLocalFast) && s.OperandHas(vm::kVarNoIndex | vm::kVarInstanceInImmediate), \
      s.VariableId())                                                                                              \
    X(PopLocalElement, "pop.v.v local.a[]", s.Is(&DoPopLocalFast) && s.OperandHas(vm::kVarInstanceInImmediate),   \
      s.VariableId())                                                                                              \
    X(PopLocalTyped, "pop.v.d / .i / .b / .s local.x (a constant or typed result stored)",                        \
      s.Is(&DoPop) && s.HasOperand() && s.T1() == 5 && (s.T2() == 0 || s.T2() == 2 || s.T2() == 4 || s.T2() == 6) && \
          s.Immediate() == vm::kInstanceLocal && s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate),     \
      s.VariableId())                                                                                              \
    /* push.e k pushes the same int32 slot as pushi.e k */                                                         \
    X(PushImm, "pushi.e k / push.e k",                                                                             \
      s.Is(&DoPushImmediate) || (s.Is(&DoPush) && s.T1() == 15), s.Immediate())                                    \
    X(Push4, "push.i / push.f / push.b k", s.Is(&DoPush) && s.HasOperand() && (s.T1() == 1 || s.T1() == 2 || s.T1() == 4), \
      s.Operand())                                                                                                 \
    X(Push8, "push.d / push.l k", s.Is(&DoPush) && s.HasOperand() && (s.T1() == 0 || s.T1() == 3), 0)             \
    /* arg: the string's index */                                                                                 \
    X(PushString, "push.s k", s.Is(&DoPush) && s.HasOperand() && s.T1() == 6, s.Operand())                         \
    X(PushArg, "push.v argument.argumentN / argument.argument[]", s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.Immediate() == -15, \
      s.Operand())                                                                                                 \
    X(PushLocalElement, "push.v local.a[]",                                                                        \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.Immediate() == vm::kInstanceLocal &&                      \
          s.OperandForm(vm::kVarInstanceInImmediate),                                                              \
      s.Operand())                                                                                                 \
    /* arg: the local's id, grow (the written form) in the top bit; once prepared, the local's key and grow in aux */ \
    X(PushLocalElementReference, "push.v local.a[]* / local.a* (the first index of a[i][j])",                       \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.Immediate() == vm::kInstanceLocal &&                      \
          (s.OperandForm(vm::kVarInstanceInImmediate | vm::kVarCreateArray) ||                                     \
           s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray)),                    \
      s.VariableId() | (s.OperandHas(vm::kVarNoIndex) ? int32_t(0x80000000u) : 0))                                 \
    /* arg: the operand (its no-index bit marks the written form) */                                           \
    X(PushGlobalElementReference, "push.v global.a[]* / global.a* (the first index of a[i][j])",                    \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.Immediate() == -5 &&                                      \
          (s.OperandForm(vm::kVarInstanceInImmediate | vm::kVarCreateArray) ||                                     \
           s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray)),                    \
      s.Operand())                                                                                                 \
    X(PushAf, "break.e pushaf", s.Is(&DoPopNull) && s.word >= 0xFF000000u && s.Immediate() == -2, 0)              \
    X(PopAf, "break.e popaf", s.Is(&DoPopNull) && s.word >= 0xFF000000u && s.Immediate() == -3, 0)                \
    /* arg: the builtin's id */                                                                                 \
    X(PushSelfBuiltin, "push.v self.x of an instance builtin (x, y, speed, ...)",                                   \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.Immediate() == -1 &&                                      \
          s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate) && s.VariableId() < BuiltinInstanceVariableCount, \
      s.VariableId())                                                                                              \
    X(PopSelfBuiltin, "pop.v.v / .i / .d / .b self.x of an instance builtin",                                      \
      s.Is(&DoPop) && s.HasOperand() && s.T1() == 5 && (s.T2() == 5 || s.T2() == 2 || s.T2() == 0 || s.T2() == 4) && \
          s.Immediate() == -1 && s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate) &&                  \
          s.VariableId() < BuiltinInstanceVariableCount,                                                           \
      s.VariableId())                                                                                              \
    X(PushMember, "push.v self.m / stacktop.m",                                                                     \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.SelfOrStackTop() &&                                       \
          s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate),                                            \
      s.Operand())                                                                                                 \
    X(PushMemberElement, "push.v self.a[] / stacktop.a[]",                                                          \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.SelfOrStackTop() &&                                       \
          s.OperandForm(vm::kVarInstanceInImmediate),                                                              \
      s.Operand())                                                                                                 \
    X(PopMember, "pop.v.v self.m / stacktop.m",                                                                     \
      s.Is(&DoPop) && s.T2() == 5 && s.HasOperand() && s.T1() == 5 && s.SelfOrStackTop() &&                         \
          s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate),                                            \
      s.Operand())                                                                                                 \
    X(PopMemberTyped, "pop.v.d / .i / .l / .b / .s self.m / stacktop.m",                                           \
      s.Is(&DoPop) && s.T2() != 1 && s.T2() <= 6 && s.HasOperand() && s.T1() == 5 && s.SelfOrStackTop() &&         \
          s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate),                                            \
      s.Operand())                                                                                                 \
    X(PushStatic, "push.v static.m", s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.StaticMember(), s.Operand())  \
    X(PopStatic, "pop.v.v / .d / .i / .l / .b / .s static.m",                                                      \
      s.Is(&DoPop) && s.T2() != 1 && s.T2() <= 6 && s.HasOperand() && s.T1() == 5 && s.StaticMember(), s.Operand()) \
    /* arg: the argument's number */                                                                          \
    X(PopArg, "pop.v.v / .i / .d / .b argument.argumentN", s.PlainArgumentStore(),                                   \
      s.VariableId() - (BuiltinInstanceVariableCount + 2))                                                         \
    X(PushArgumentCount, "pushb.v argument_count", s.BuiltinRead("argument_count"), 0)                            \
    X(PushUndefined, "pushb.v undefined", s.BuiltinRead("undefined"), 0)                                          \
    X(BreakStaticOk, "break.e isstaticok", s.Is(&DoPopNull) && s.word >= 0xFF000000u && s.Immediate() == -6, 0)  \
    X(PushGlobal, "push.v global.x",                                                                              \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.Immediate() == -5 &&                                      \
          s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate),                                            \
      s.Operand())                                                                                                 \
    X(PushGlobalElement, "push.v global.a[]",                                                                     \
      s.Is(&DoPush) && s.HasOperand() && s.T1() == 5 && s.Immediate() == -5 && s.OperandForm(vm::kVarInstanceInImmediate), \
      s.Operand())                                                                                                 \
    X(PopGlobalElement, "pop.v.v global.a[]",                                                                     \
      s.Is(&DoPop) && s.T2() == 5 && s.HasOperand() && s.T1() == 5 && s.Immediate() == -5 &&                        \
          s.OperandForm(vm::kVarInstanceInImmediate),                                                              \
      s.Operand())                                                                                                 \
    X(PushGlobalDirect, "pushg.v x", s.Is(&DoPushGlobal) && s.HasOperand(), s.Operand())                          \
    X(PopGlobal, "pop.v.v global.x",                                                                                \
      s.Is(&DoPop) && s.T2() == 5 && s.HasOperand() && s.T1() == 5 && s.Immediate() == -5 &&                        \
          s.OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate),                                            \
      s.Operand())                                                                                                 \
    X(DupValue, "dup.v 0", s.Is(&DoDup) && ((s.word >> 16) & 0xFF) == 5 && (s.word & 0xFFFF) == 0, 0)             \
    X(PopzValue, "popz.v", s.Is(&DoPopNull) && s.word < 0xFF000000u && s.T1() == 5, 0)                             \
    X(ConvIntVar, "conv.i.v", s.Is(&DoConvIntToVarFast), 0)                                                        \
    X(NotBool, "not.b", s.Is(&DoNot) && (s.word & 0xF00u) == 0 && s.T1() == 4, 0)                                  \
    X(ConvBoolVar, "conv.b.v", s.Is(&DoConv) && (s.word & 0xF00u) == 0 && ((s.word >> 16) & 0xFF) == 0x54, 0)     \
    X(ConvDoubleVar, "conv.d.v", s.Is(&DoConv) && (s.word & 0xF00u) == 0 && ((s.word >> 16) & 0xFF) == 0x50, 0)   \
    X(ConvStringVar, "conv.s.v", s.Is(&DoConv) && (s.word & 0xF00u) == 0 && ((s.word >> 16) & 0xFF) == 0x56, 0)   \
    X(NegValue, "neg.v of a number", s.Is(&DoNeg) && (s.word & 0xF00u) == 0 && s.T1() == 5, 0)                     \
    X(DupInt, "dup.i 0 (a repeat's count)", s.Is(&DoDup) && ((s.word >> 16) & 0xFF) == 2 && (s.word & 0xFFFF) == 0, 0) \
    X(PopzInt, "popz.i", s.Is(&DoPopNull) && s.word < 0xFF000000u && s.T1() == 2, 0)                                \
    X(ConvIntBool, "conv.i.b", s.Is(&DoConv) && (s.word & 0xF00u) == 0 && ((s.word >> 16) & 0xFF) == 0x42, 0)      \
    X(IntPairOp, "add.i.i / sub.i.i (a repeat's count)",                                                            \
      (s.Is(&DoAdd) || s.Is(&DoSub)) && (s.word & 0xF00u) == 0 && s.T1() == 2 && s.T2() == 2, s.Is(&DoSub) ? 1 : 0) \
    X(SetInts, "set.i.i of a kind 1 to 6",                                                                          \
      s.Is(&DoSet) && s.T1() == 2 && s.T2() == 2 && s.CompareKind() >= 1 && s.CompareKind() <= 6, s.CompareKind())  \
    X(ConvVarTo4, "conv.v.i / conv.v.b", s.Is(&DoConv) && s.T1() == 5 && (s.T2() == 2 || s.T2() == 4) && ((s.word >> 8) & 3) == 0, 0) \
    /* arithmetic on a value and a value, int32 or double (either side): see SingleSite::RealArith; */          \
    /* arg: 1 for two values (read without decoding the word) */                                                  \
    X(Add, "add of reals", s.Is(&DoAdd) && s.RealArith(), s.TwoValues())                                           \
    X(AddString, "add.s.v / add.v.s / add.s.s (a text and a text constant joined)",                                \
      s.Is(&DoAdd) && (s.word & 0xF00u) == 0 && (s.T1() == 6 || s.T2() == 6) && (s.T1() == 5 || s.T1() == 6) &&    \
          (s.T2() == 5 || s.T2() == 6),                                                                            \
      0)                                                                                                           \
    X(Sub, "sub of reals", s.Is(&DoSub) && s.RealArith(), s.TwoValues())                                           \
    X(Mul, "mul of reals", s.Is(&DoMul) && s.RealArith(), s.TwoValues())                                           \
    X(Mod, "mod of reals", s.Is(&DoMod) && s.RealArith(), s.TwoValues())                                           \
    X(Div, "div of reals", s.Is(&DoDiv) && s.RealArith(), s.TwoValues())                                           \
    /* a value below and an int32 or value on top; arg: vmfast::IntOpKind (and, or, xor, shl, shr, div) */          \
    X(IntegerOp, "and / or / xor / shl / shr / rem of reals (the bitwise operations and div)",                         \
      (s.Is(&DoAnd) || s.Is(&DoOr) || s.Is(&DoXor) || s.Is(&DoShl) || s.Is(&DoShr) || s.Is(&DoRem)) &&              \
          (s.word & 0xF00u) == 0 && s.T2() == 5 && (s.T1() == 2 || s.T1() == 5),                                    \
      int32_t(s.Is(&DoAnd)   ? vmfast::kIntAnd                                                                     \
              : s.Is(&DoOr)  ? vmfast::kIntOr                                                                      \
              : s.Is(&DoXor) ? vmfast::kIntXor                                                                     \
              : s.Is(&DoShl) ? vmfast::kIntShl                                                                     \
              : s.Is(&DoShr) ? (vm::ShiftIsUnsigned(s.word) ? vmfast::kIntShrUnsigned : vmfast::kIntShr)           \
                             : vmfast::kIntDiv))                                                                   \
    /* an int32 below and a value on top ("1 << bit", "mask & flags"); arg: vmfast::IntOpKind, as IntegerOp */    \
    X(IntegerOpLeftInt, "and / or / xor / shl / shr of an int32 below and a real on top (1 << x)",                    \
      (s.Is(&DoAnd) || s.Is(&DoOr) || s.Is(&DoXor) || s.Is(&DoShl) || s.Is(&DoShr)) && (s.word & 0xF00u) == 0 &&  \
          s.T2() == 2 && s.T1() == 5,                                                                              \
      int32_t(s.Is(&DoAnd)   ? vmfast::kIntAnd                                                                     \
              : s.Is(&DoOr)  ? vmfast::kIntOr                                                                      \
              : s.Is(&DoXor) ? vmfast::kIntXor                                                                     \
              : s.Is(&DoShl) ? vmfast::kIntShl                                                                     \
                             : (vm::ShiftIsUnsigned(s.word) ? vmfast::kIntShrUnsigned : vmfast::kIntShr)))         \
    /* arg: the comparison kind's mask (vmfast::kCompareMasks), which the sequences test */                        \
    X(Set, "set of reals of a kind 1 to 6",                                                                         \
      s.Is(&DoSet) && s.RealTypes() && s.CompareKind() >= 1 && s.CompareKind() <= 6,                                \
      vmfast::kCompareMasks[s.CompareKind()])                                                                      \
    /* a bad target stays with the handler, which reports it */                                                    \
    X(Branch, "b target", s.Is(&DoBranch) && s.BranchIndex() >= 0, s.BranchIndex())                               \
    X(PopEnv, "popenv body (a with-block's end: the next instance, else the frame left)",                           \
      s.Is(&DoPopEnv) && ((s.word >> 16) & 0xFF) != 0xF0 && s.BranchIndex() >= 0, s.BranchIndex())                 \
    /* arg: 1 for the form taking a value, 0 for the int32 target (a struct below -9) */                          \
    X(PushEnvStruct, "pushenv of a struct (with (s))", s.Is(&DoPushEnv), (s.word & 0x800000) ? 1 : 0)             \
    X(BranchTrue, "bt target", s.Is(&DoBranchTrue) && s.BranchIndex() >= 0, s.BranchIndex())                      \
    X(BranchFalse, "bf target", s.Is(&DoBranchFalse) && s.BranchIndex() >= 0, s.BranchIndex())                    \
    X(CallScript, "call.i of a script", s.Is(&DoCallScriptFast), s.Operand() - kScriptFunctionIdBase)              \
    /* arg: the builtin id times 256 plus the maths kernel (vmmath::Kernel) */                                   \
    X(CallMath, "call.i of a pure maths builtin (sqrt, abs, floor, sin, min or max of two, ...)",                  \
      s.Is(&DoCallBuiltinFast) && s.MathKernel() != vmmath::kNone, (s.Operand() << 8) | int32_t(s.MathKernel()))  \
    /* arg: the builtin id times 256 plus the kernel (vmbuiltin::Kernel) */                                     \
    X(CallInline, "call.i of string_char_at, string_copy, ord, real, string_length, chr, array_length, array_push (one value), array_pop, is_string, is_array, is_real, is_undefined, is_struct, string_lower, string_upper, variable_struct_get, variable_struct_exists and variable_struct_set (a struct's member), variable_struct_get_names, the buffer accesses (buffer_read, buffer_write, buffer_peek, buffer_poke, buffer_tell, buffer_seek), ds_grid_get (either accessor), ds_list_find_value, ds_list_add (one value), ds_list_size, string_pos, string_delete, string of a real", \
      s.Is(&DoCallBuiltinFast) && s.InlineBuiltin() != vmbuiltin::kNone, (s.Operand() << 8) | int32_t(s.InlineBuiltin())) \
    /* arg: the builtin id */                                                                                     \
    X(CallThis, "call.i @@This@@ 0 (self as a value)",                                                             \
      s.Is(&DoCallBuiltinFast) && (s.word & 0xFFFF) == 0 && VM_FindThisHandler() &&                                 \
          BuiltinHandlerAt(s.Operand()) == VM_ThisHandler(),                                                       \
      s.Operand())                                                                                                 \
    X(CallNew, "call.i @@NewTXLObject@@ (new)", s.Is(&DoCallBuiltinFast) && s.NewStruct(), s.Operand())             \
    /* arg: the builtin id */                                                                                     \
    X(CallTryBlock, "call.i @@try_hook@@ 2 / @@try_unhook@@ 0 (a try block opened or closed)",                      \
      s.Is(&DoCallBuiltinFast) && s.TryBlockBuiltin(), s.Operand())                                                \
    /* arg: the builtin id */                                                                                     \
    X(CallScriptExecute, "call.i script_execute (a script named by its index)",                                     \
      s.Is(&DoCallBuiltinFast) && (s.word & 0xFFFF) >= 1 && VM_ScriptExecuteHandler() &&                            \
          BuiltinHandlerAt(s.Operand()) == VM_ScriptExecuteHandler(),                                              \
      s.Operand())                                                                                                 \
    X(CallBuiltin, "call.i of any other builtin", s.Is(&DoCallBuiltinFast), s.Operand())                           \
    X(Ret, "ret.v", s.Is(&DoRet) && ((s.word >> 16) & 0xFF) == 5, 0)                                               \
    X(Exit, "exit.i", s.Is(&DoExit), 0)                                                                            \
    X(CallValue, "callv.v", s.Is(&DoCall) && s.T1() == 5, 0)

// X(name, pattern, condition, aux): a run of instructions that one case runs whole. Each row names
// the benchmark program (bench/vm) it is kept for and the share of that program's instructions it
// saves ("gain": callgrind, bench_vm --scale 0.1 or the size given, the table with the row against
// the table without it); a row that saves no program 2% has no place here. The condition
// is read with `m` (a FusedSite over the records' single cases, offsets from the run's first);
// the first record keeps its `arg`, `aux` is what the case reads besides it. In the patterns,
// "const" is a 4-byte constant push read as the int32 the next instruction takes (pushi.e,
// push.i); "op" an add, sub, mul, mod or div, or an and, or, xor, shl, shr or rem, with that int32
// as its right operand; "op of values" the same on two values. Longer and rarer runs come first where they start alike.
#define TARVEX_VM_FAST_FUSED(X)                                                                              \
    /* gain: method 13.4% */                                                                                 \
    X(LocalMethodCall, "pushl x, pushl x, push.v stacktop.m, callv.v",                                       \
      m.Local(0) && m.Local(1) && m.SameArg(0, 1) && m.Member(2, kFastPushMember, -9) &&                     \
          m.Is(3, kFastCallValue),                                                                           \
      0)                                                                                                     \
    /* gain: objmethods 7.0% */                                                                              \
    X(DupMethodCall, "dup.v 0, push.v stacktop.m, callv.v",                                                  \
      m.Is(0, kFastDupValue) && m.Member(1, kFastPushMember, -9) && m.Is(2, kFastCallValue), 0)              \
    /* f(...) of a function value with self below it as the value @@This@@ gives: an element's at a local */ \
    /* index (a listener list's) or self's member's */                                                       \
    /* gain: events 5.5% */                                                                                  \
    X(ThisElementCall, "call.i @@This@@ 0, pushl i, conv.v.i, push.v local.a[], callv.v",                    \
      m.Is(0, kFastCallThis) && m.LocalIndex(1) && m.Is(3, kFastPushLocalElement) &&                         \
          m.Is(4, kFastCallValue),                                                                           \
      0)                                                                                                     \
    /* gain: shapes 2.4% */                                                                                  \
    X(ThisMemberCall, "call.i @@This@@ 0, push.v self.m, callv.v",                                           \
      m.Is(0, kFastCallThis) && m.SelfPush(1) && m.Is(2, kFastCallValue), 0)                                 \
    /* a switch's case test, the switched value kept on the stack; aux: 1 for a double constant. The tests   \
     * after */                                                                                              \
    /* it run in the same case while they are of this form; at a chain's first test, arg: where its table    \
     * lies */                                                                                               \
    /* from the start of the records (vmfast::SwitchTable, 0 for none) */                                    \
    /* gain: enemyai 12.4% */                                                                                \
    X(SwitchCase, "dup.v 0, const or push.d k, set, bt or bf (a switch's case test)",                        \
      m.Is(0, kFastDupValue) && ((m.Const(1) && m.IntSet(2)) || (m.DoubleConst(1) && m.DoubleSet(2))) &&     \
          m.CondBranch(3),                                                                                   \
      m.Is(1, kFastPush8))                                                                                   \
    /* the switched value a local's: pushed, then the tests as above; aux as above */                        \
    /* gain: fsm 7.2% */                                                                                     \
    X(LocalSwitchCase, "pushl x, dup.v 0, const or push.d k, set, bt or bf (a switch on a local)",           \
      m.Local(0) && m.Is(1, kFastDupValue) &&                                                                \
          ((m.Const(2) && m.IntSet(3)) || (m.DoubleConst(2) && m.DoubleSet(3))) && m.CondBranch(4),          \
      m.Is(2, kFastPush8))                                                                                   \
    /* the same on texts: a string kept, string constants (a compare of any kind 1 to 6) */                  \
    /* gain: guards 10.6% */                                                                                 \
    X(StringSwitchCase, "dup.v 0, push.s k, set.s.v, bt or bf (a switch's case test on texts)",              \
      m.Is(0, kFastDupValue) && m.Is(1, kFastPushString) && m.StringSet(2) && m.CondBranch(3), 0)            \
    /* a repeat's count on the stack: its step (the count less one, on while it is above 0, dropped by a */  \
    /* popz.i after it when it ends) and its start (the count tested against a constant) */                  \
    /* gain: loops 15.2% */                                                                                  \
    X(RepeatNext, "const, sub.i.i, dup.i 0, conv.i.b, bt (a repeat's step)",                                 \
      m.Const(0) && m.Is(1, kFastIntPairOp) && m.Arg(1) == 1 && m.Is(2, kFastDupInt) &&                      \
          m.Is(3, kFastConvIntBool) && m.Is(4, kFastBranchTrue),                                             \
      m.Arg(0))                                                                                              \
    /* gain: loops 2.9% */                                                                                   \
    X(RepeatStart, "dup.i 0, const, set.i.i, bt or bf (a repeat's start)",                                   \
      m.Is(0, kFastDupInt) && m.Const(1) && m.Is(2, kFastSetInts) && m.CondBranch(3), m.Arg(1))              \
    /* gain: array 10.4% */                                                                                  \
    X(LocalElementOpStore, "pushl x, pushl i, conv.v.i, push.v local.a[], op of values, pop.v.v local.y",    \
      m.Local(0) && m.LocalIndex(1) && m.Is(3, kFastPushLocalElement) && m.ValueOp(4) &&                     \
          m.Is(5, kFastPopLocal),                                                                            \
      m.Arg(1))                                                                                              \
    /* gain: array 7.9% */                                                                                   \
    X(LocalLocalIndexStoreElement, "pushl x, pushl i, conv.v.i, pop.v.v local.a[]",                          \
      m.Local(0) && m.LocalIndex(1) && m.Is(3, kFastPopLocalElement), m.Arg(1))                              \
    /* an element compared with a local ("a[i] == key", "a[j - gap] > t"): both read in place, the truth     \
     * pushed */                                                                                             \
    /* or a bt or bf after it taken */                                                                       \
    /* gain: strsort 14.6% */                                                                                \
    X(IndexElementLocalCompare,                                                                              \
      "conv.v.i, push.v local.a[] or global.a[], pushl x, set.v.v (the index on top)",                       \
      m.IntIndex(0) && (m.Is(1, kFastPushLocalElement) || m.Is(1, kFastPushGlobalElement)) && m.Local(2) &&  \
          m.ValueSet(3),                                                                                     \
      0)                                                                                                     \
    /* gain: minivm 3.2% */                                                                                  \
    X(LocalIndexElementStore, "pushl i, conv.v.i, push.v local.a[], pop.v.v local.x (x = a[i])",             \
      m.LocalIndex(0) && m.Is(2, kFastPushLocalElement) && m.Is(3, kFastPopLocal), 0)                        \
    /* gain: bfs 10.4% */                                                                                    \
    X(LocalIndexPushElement, "pushl i, conv.v.i, push.v local.a[]",                                          \
      m.LocalIndex(0) && m.Is(2, kFastPushLocalElement), 0)                                                  \
    /* gain: strsort 2.5% */                                                                                 \
    X(LocalIndexStoreElement, "pushl i, conv.v.i, pop.v.v local.a[]",                                        \
      m.LocalIndex(0) && m.Is(2, kFastPopLocalElement), 0)                                                   \
    /* gain: tilemap 2.1% */                                                                                 \
    X(LocalIndexPushGlobalElement, "pushl i, conv.v.i, push.v global.a[]",                                   \
      m.LocalIndex(0) && m.Is(2, kFastPushGlobalElement), 0)                                                 \
    /* gain: gsort 7.4% */                                                                                   \
    X(LocalIndexStoreGlobalElement, "pushl i, conv.v.i, pop.v.v global.a[]",                                 \
      m.LocalIndex(0) && m.Is(2, kFastPopGlobalElement), 0)                                                  \
    /* the levels of a[i][j] at an index made from a local (after a constant operation, perhaps), or from    \
     * the */                                                                                                \
    /* value on top: the int32 the conv makes taken by the access without the stack */                       \
    /* gain: aos 15.3% */                                                                                    \
    X(LocalIndexAccess,                                                                                      \
      "pushl i, conv.v.i, push.v local.a[]* / local.a* / global.a[]* / global.a* or break.e pushaf / popaf", \
      m.LocalIndex(0) && m.TwoLevelAccess(2), 0)                                                             \
    /* an element read at a computed index: the value on top made the int32 index */                         \
    /* gain: noise 5.4% */                                                                                   \
    X(IndexPushElement, "conv.v.i, push.v local.a[] or global.a[]",                                          \
      m.IntIndex(0) && (m.Is(1, kFastPushLocalElement) || m.Is(1, kFastPushGlobalElement)), 0)               \
    /* the name of a member access an element read where it lies ("variable_struct_get(s, pair[0])") */      \
    /* gain: crafting 4.4% */                                                                                \
    X(ElementMemberAccess,                                                                                   \
      "const, push.v local.a[], pushl s, call.i variable_struct_get / _exists / _set (a[k] the name)",       \
      m.Const(0) && m.Is(1, kFastPushLocalElement) && m.Local(2) && m.MemberAccessCall(3), 0)                \
    /* gain: bfs 8.6% */                                                                                     \
    X(LocalLocalConstOpCompareBranch, "pushl a, pushl b, const, op, set.v.v, bt or bf (\"i < n - 1\")",      \
      m.Local(0) && m.Local(1) && m.Const(2) && m.IntOp(3) && m.ValueSet(4) && m.CondBranch(5), m.Arg(2))    \
    /* gain: loop 15.6% */                                                                                   \
    X(LocalLocalConstOpOp, "pushl a, pushl b, const, op, op of values",                                      \
      m.Local(0) && m.Local(1) && m.Const(2) && m.IntOp(3) && m.ValueOp(4), m.Arg(2))                        \
    /* gain: life 14.4% */                                                                                   \
    X(LocalConstOpIndexAccess,                                                                               \
      "pushl i, const, op, conv.v.i, push.v local.a[]* / local.a*, break.e pushaf / popaf or push.v "        \
      "local.a[]",                                                                                           \
      m.Local(0) && m.Const(1) && m.IntOp(2) && m.IntIndex(3) &&                                             \
          (m.TwoLevelAccess(4) || m.Is(4, kFastPushLocalElement)),                                           \
      m.Arg(1))                                                                                              \
    /* gain: loop 12.7% */                                                                                   \
    X(LocalConstOpConstCompareBranch, "pushl, const, op, const, set.i.v, bt or bf",                          \
      m.Local(0) && m.Const(1) && m.IntOp(2) && m.Const(3) && m.IntSet(4) && m.CondBranch(5), m.Arg(1))      \
    /* aux: 1 when the operation takes two values with no extra type bits (read without decoding) */         \
    /* gain: aos 7.6% (animsm 5.8%) */                                                                       \
    X(ConstOpLocalPopMember, "const, op, pushl, pop.v.v stacktop.m",                                         \
      m.Const(0) && m.IntOp(1) && m.Local(2) && m.Member(3, kFastPopMember, -9), m.Arg(0))                   \
    /* gain: fib size 24 2.5% */                                                                             \
    X(ArgRet, "push.v argument.argumentN, ret.v", m.PlainArg(0) && m.Is(1, kFastRet), 0)                     \
    /* an instance builtin of self stepped by a constant or by a member of self ("x += 4", "y -= rise"); */  \
    /* aux: the constant */                                                                                  \
    /* gain: volley 4.7% */                                                                                  \
    X(SelfBuiltinConstOpStore, "push.v self.x, const, op, pop.v.v self.x (an instance builtin, x += k)",     \
      m.Is(0, kFastPushSelfBuiltin) && m.Const(1) && m.IntOp(2) && m.Is(3, kFastPopSelfBuiltin) &&           \
          vm::WordType2(m.Word(3)) == 5 && m.SameArg(0, 3),                                                  \
      m.Arg(1))                                                                                              \
    /* gain: selfstep 14.6% */                                                                               \
    X(SelfBuiltinMemberOpStore, "push.v self.x, push.v self.m, op of values, pop.v.v self.x (x += hspeed)",  \
      m.Is(0, kFastPushSelfBuiltin) && m.SelfPush(1) && m.ValueOp(2) && m.Is(3, kFastPopSelfBuiltin) &&      \
          vm::WordType2(m.Word(3)) == 5 && m.SameArg(0, 3),                                                  \
      0)                                                                                                     \
    /* gain: selfstep 5.2% */                                                                                \
    X(SelfBuiltinConstCompareBranch,                                                                         \
      "push.v self.x, const, set.i.v, bt or bf (an instance builtin compared)",                              \
      m.Is(0, kFastPushSelfBuiltin) && m.Const(1) && m.IntSet(2) && m.CondBranch(3), m.Arg(1))               \
    /* gain: selfstep 12.3% */                                                                               \
    X(SelfMemberDoubleOpPopSelfMember, "push.v self.m, push.d k, op, pop.v.v self.n (vsp += 0.25)",          \
      m.SelfPush(0) && m.DoubleConst(1) && m.DoubleOp(2) && m.SelfPop(3), 0)                                 \
    /* gain: method 10.3% */                                                                                 \
    X(SelfMemberArgOpPopSelfMember,                                                                          \
      "push.v self.m, push.v argument.argumentN, op of values, pop.v.v self.n",                              \
      m.SelfPush(0) && m.PlainArg(1) && m.ValueOp(2) && m.SelfPop(3), 0)                                     \
    /* self's member and a constant: stored into a member of self ("hp -= 1"), or compared and branched on;  \
     */                                                                                                      \
    /* aux: the constant */                                                                                  \
    /* gain: enemyai 20.0% */                                                                                \
    X(SelfMemberConstOpPopSelfMember, "push.v self.m, const, op, pop.v.v self.n",                            \
      m.SelfPush(0) && m.Const(1) && m.IntOp(2) && m.SelfPop(3), m.Arg(1))                                   \
    /* gain: withinst 10.1% */                                                                               \
    X(SelfMemberConstCompareBranch, "push.v self.m, const, set.i.v, bt or bf",                               \
      m.SelfPush(0) && m.Const(1) && m.IntSet(2) && m.CondBranch(3), m.Arg(1))                               \
    /* gain: hanoi size 16 7.1% */                                                                           \
    X(ArgOp, "push.v argument.argumentN, op of values", m.PlainArg(0) && m.ValueOp(1), 0)                    \
    /* gain: withinst 6.2% */                                                                                \
    X(OpPopSelfMember, "op (any operands), pop.v.v self.m",                                                  \
      m.AnyOrBitOp(0) && m.Member(1, kFastPopMember, -1), 0)                                                 \
    /* x = s.m of any value a member read copies (an array member too: "items = bag.items") */               \
    /* gain: list 2.4% */                                                                                    \
    X(LocalMemberStoreLocal, "pushl s, push.v stacktop.m, pop.v.v local.x (x = s.m)",                        \
      m.Local(0) && m.Member(1, kFastPushMember, -9) && m.Is(2, kFastPopLocal), 0)                           \
    /* gain: nbody 4.8% */                                                                                   \
    X(LocalMemberOp, "pushl x, push.v stacktop.m, op of values (x.m the right operand)",                     \
      m.Local(0) && m.Member(1, kFastPushMember, -9) && m.ValueOp(2), 0)                                     \
    /* gain: bullets 11.8% */                                                                                \
    X(LocalPushMember, "pushl, push.v stacktop.m", m.Local(0) && m.Member(1, kFastPushMember, -9), 0)        \
    /* gain: steer 4.0% */                                                                                   \
    X(LocalPopMember, "pushl, pop.v.v stacktop.m", m.Local(0) && m.Member(1, kFastPopMember, -9), 0)         \
    /* gain: inventory 10.6% */                                                                              \
    X(ArgPushMember, "push.v argument.argumentN, push.v stacktop.m",                                         \
      m.PlainArg(0) && m.Member(1, kFastPushMember, -9), 0)                                                  \
    /* gain: fib size 24 5.6% */                                                                             \
    X(ArgConstCompareBranch, "push.v argument.argumentN, const, set.i.v, bt or bf",                          \
      m.PlainArg(0) && m.Const(1) && m.IntSet(2) && m.CondBranch(3), m.Arg(1))                               \
    /* gain: tak size 18 15.2% */                                                                            \
    X(ArgsCompareBranch, "push.v argument.argumentN, push.v argument.argumentM, set.v.v, bt or bf",          \
      m.PlainArg(0) && m.PlainArg(1) && m.ValueSet(2) && m.CondBranch(3), m.Arg(1))                          \
    /* the value computed is the call's last argument (pushed last: argument0), the others below it */       \
    /* an argument's arithmetic that more arithmetic or a maths builtin takes on ("floor((x + 11) / 16)") */ \
    /* gain: tilemap 6.5% */                                                                                 \
    X(ArgConstOpMath, "push.v argument.argumentN, const, op, then const and op or a maths builtin",          \
      m.PlainArg(0) && m.Const(1) && m.IntOp(2) && ((m.Const(3) && m.IntOp(4)) || m.Is(3, kFastCallMath)),   \
      m.Arg(1))                                                                                              \
    /* gain: trycatch 7.2% */                                                                                \
    X(ArgConstOp, "push.v argument.argumentN, const, op or set.i.v",                                         \
      m.PlainArg(0) && m.Const(1) && m.IntOpOrSet(2), m.Arg(1))                                              \
    /* (x op j) op k ("seed * 1103 + 12345", "(h div 256) mod 16"): pushed, or stored by a pop.v.v local     \
     * after it; */                                                                                          \
    /* aux: the first constant (the second is its record's arg) */                                           \
    /* gain: replay 5.4% */                                                                                  \
    X(LocalConstOpConstOp, "pushl, const, op, const, op",                                                    \
      m.Local(0) && m.Const(1) && m.IntOp(2) && m.Const(3) && m.IntOp(4), m.Arg(1))                          \
    /* a local and a double constant: aux 0 */                                                               \
    /* gain: loops 11.5% */                                                                                  \
    X(LocalDoubleOpStore, "pushl, push.d k, op, pop.v.v local",                                              \
      m.Local(0) && m.DoubleConst(1) && m.DoubleOp(2) && m.Is(3, kFastPopLocal), 0)                          \
    /* gain: loops 9.8% */                                                                                   \
    X(LocalConstCompareBranch, "pushl, const, set.i.v, bt or bf",                                            \
      m.Local(0) && m.Const(1) && m.IntSet(2) && m.CondBranch(3), m.Arg(1))                                  \
    /* gain: fsm 29.7% */                                                                                    \
    X(LocalConstOpStore, "pushl, const, op, pop.v.v local",                                                  \
      m.Local(0) && m.Const(1) && m.IntOp(2) && m.Is(3, kFastPopLocal), m.Arg(1))                            \
    /* if (flags & k): the same with an and, an int32 local's bits tested as they lie */                     \
    /* gain: replay 4.4% */                                                                                  \
    X(LocalConstAndTruthBranch, "pushl, const, and, conv.v.b, bt or bf",                                     \
      m.Local(0) && m.Const(1) && m.IntOp(2) && m.BitOp(2) && m.Arg(2) == vmfast::kIntAnd &&                 \
          m.Is(3, kFastConvVarTo4) && vm::WordType2(m.Word(3)) == 4 && m.CondBranch(4),                      \
      m.Arg(1))                                                                                              \
    /* gain: mixmath 12.8% */                                                                                \
    X(LocalConstOp, "pushl, const, op or set.i.v", m.Local(0) && m.Const(1) && m.IntOpOrSet(2), m.Arg(1))    \
    /* not where the second starts a run of its own that saves as much (with a constant, an operation or a   \
     * return) */                                                                                            \
    /* gain: bitboard 7.8% */                                                                                \
    X(ArgArgConstOpOp, "push.v argument.argumentN, push.v argument.argumentM, const, op, op of values",      \
      m.PlainArg(0) && m.PlainArg(1) && m.Const(2) && m.IntOp(3) && m.ValueOp(4), m.Arg(2))                  \
    /* gain: tak size 18 3.3% */                                                                             \
    X(PushArg2, "push.v argument.argumentN, push.v argument.argumentM (the second starting no run)",         \
      m.PlainArg(0) && m.PlainArg(1) && !(m.Const(2) && m.IntOpOrSet(3)) && !m.ValueOp(2) &&                 \
          !m.Is(2, kFastRet),                                                                                \
      m.Arg(1))                                                                                              \
    /* gain: heap 3.2% */                                                                                    \
    X(LocalCopy, "pushl a, pop.v.v local.b (a local's value copied into another: b = a)",                    \
      m.Local(0) && m.Is(1, kFastPopLocal), 0)                                                               \
    /* gain: savegame 15.2% */                                                                               \
    X(LocalStringAppend, "pushl s, push.s k, add.s.v, pop.v.v local.s (a text built by appending)",          \
      m.Local(0) && m.Is(1, kFastPushString) && m.StringAdd(2) && m.Is(3, kFastPopLocal) && m.SameArg(0, 3), \
      0)                                                                                                     \
    /* gain: loops 2.8% */                                                                                   \
    X(LocalLocalOpStore, "pushl a, pushl b, op of values, pop.v.v local",                                    \
      m.Local(0) && m.Local(1) && m.ValueOp(2) && m.Is(3, kFastPopLocal), m.Arg(1))                          \
    /* gain: spatial 24.5% */                                                                                \
    X(LocalsCompareBranch, "pushl, pushl, set.v.v, bt or bf",                                                \
      m.Local(0) && m.Local(1) && m.ValueSet(2) && m.CondBranch(3), m.Arg(1))                                \
    /* gain: verlet 6.5% */                                                                                  \
    X(LocalLocalOp, "pushl a, pushl b, op of values", m.Local(0) && m.Local(1) && m.ValueOp(2), m.Arg(1))    \
    /* gain: matrix 3.1% */                                                                                  \
    X(LocalOp, "pushl x, op of values (x the right operand)", m.Local(0) && m.ValueOp(1), 0)                 \
    /* gain: bag 15.7% */                                                                                    \
    X(LocalCompareBranch, "pushl x, set.v.v, bt or bf (x the right operand)",                                \
      m.Local(0) && m.ValueSet(1) && m.CondBranch(2), 0)                                                     \
    /* a loop's test against a length ("i < array_length(list)"): the reader's result compared with i, */    \
    /* nothing pushed */                                                                                     \
    /* gain: bag 6.5% */                                                                                     \
    X(LocalLocalRealReaderCompareBranch,                                                                     \
      "pushl i, pushl x, call.i of a real reader (see LocalRealReader), set.v.v, bt or bf",                  \
      m.Local(0) && m.Local(1) && m.RealReaderCall(2) && m.ValueSet(3) && m.CondBranch(4), 0)                \
    /* "total + abs(aim)", "s + sqrt(d)": a local and a one-argument maths builtin of another local */       \
    /* gain: replay 2.4% */                                                                                  \
    X(LocalLocalMathOp,                                                                                      \
      "pushl a, pushl x, call.i of a one-argument maths builtin (x its argument), op of values",             \
      m.Local(0) && m.Local(1) && m.OneArgumentMathCall(2) && m.ValueOp(3), 0)                               \
    /* not where the second local starts a run that saves more ("pushl, const, op", "pushl, push.v           \
     * stacktop.m, op", */                                                                                   \
    /* "pushl, conv.v.i, an element access", "pushl, a builtin reading it", "pushl, a member access by       \
     * name") */                                                                                             \
    /* gain: loot 2.2% */                                                                                    \
    X(PushLocal2, "pushl, pushl (the second starting no run with an operation)",                             \
      m.Local(0) && m.Local(1) && !(m.Const(2) && m.IntOpOrSet(3)) &&                                        \
          !(m.Member(2, kFastPushMember, -9) && m.ValueOp(3)) && !m.IntIndex(2) && !m.RealReaderCall(2) &&   \
          !m.MemberAccessCall(2),                                                                            \
      m.Arg(1))                                                                                              \
    /* the call record's arg: the builtin's id and kernel (see CallInline) */                                \
    /* gain: jsontree 10.8% */                                                                               \
    X(LocalRealReader,                                                                                       \
      "pushl x, call.i of ord, string_length, array_length, buffer_tell, ds_list_size or an is_ kind test "  \
      "(x its argument)",                                                                                    \
      m.Local(0) && m.RealReaderCall(1), 0)                                                                  \
    /* a struct used as a dictionary: its local read where it lies, never pushed, and a name in a local too  \
     */                                                                                                      \
    /* gain: intmath 17.8% */                                                                                \
    X(ConstLocalConstOpOp, "const, pushl, const, op, then op or set with the first constant on the left",    \
      m.Const(0) && m.Local(1) && m.Const(2) && m.IntOp(3) && (m.LeftConstOp(4) || m.LeftConstSet(4)),       \
      m.Arg(1))                                                                                              \
    /* gain: intmath 15.9% */                                                                                \
    X(ConstLocalOp, "const, pushl, op with the constant on the left (an int32 below a value)",               \
      m.Const(0) && m.Local(1) && m.LeftConstOp(2), m.Arg(1))                                                \
    /* gain: hanoi size 16 10.1% */                                                                          \
    X(ConstArgOp, "const, push.v argument.argumentN, op with the constant on the left (6 - argument1)",      \
      m.Const(0) && m.PlainArg(1) && m.LeftConstOp(2), m.Arg(1))                                             \
    /* gain: replay 2.9% */                                                                                  \
    X(ConstOpStore, "const, op, pop.v.v local", m.Const(0) && m.IntOp(1) && m.Is(2, kFastPopLocal),          \
      m.Arg(0))                                                                                              \
    /* x = k: the int32 (pop.v.i) or bool (pop.v.b) the typed store makes of the constant */                 \
    /* gain: raycast 6.2% */                                                                                 \
    X(ConstStoreLocal, "const, pop.v.i / .b local",                                                          \
      m.Const(0) && m.Is(1, kFastPopLocalTyped) &&                                                           \
          (vm::WordType2(m.Word(1)) == 2 || vm::WordType2(m.Word(1)) == 4),                                  \
      m.Arg(0))                                                                                              \
    /* gain: loops 5.2% */                                                                                   \
    X(DoubleStoreLocal, "push.d k, pop.v.d local",                                                           \
      m.DoubleConst(0) && m.Is(1, kFastPopLocalTyped) && vm::WordType2(m.Word(1)) == 0, 0)                   \
    /* gain: globals 3.1% */                                                                                 \
    X(ConstCompareBranch, "const, set.i.v, bt or bf", m.Const(0) && m.IntSet(1) && m.CondBranch(2),          \
      m.Arg(0))                                                                                              \
    /* gain: globals 11.2% */                                                                                \
    X(ConstOp, "const, op or set.i.v", m.Const(0) && m.IntOpOrSet(1), m.Arg(0))                              \
    /* gain: mixmath 6.8% */                                                                                 \
    X(DoubleConstOp, "push.d k, op of a value below and that double", m.DoubleConst(0) && m.DoubleOp(1), 0)  \
    /* clamp(x, lo, hi), lerp(x, a, t): a local and two int32 constants, its real result handed on as        \
     * CallMath's */                                                                                         \
    /* gain: replay 6.0% */                                                                                  \
    X(ConstConstLocalMathCall,                                                                               \
      "const, conv.i.v, const, conv.i.v, pushl x, call.i clamp or lerp (x argument0)",                       \
      m.Const(0) && m.Is(1, kFastConvIntVar) && m.Const(2) && m.Is(3, kFastConvIntVar) && m.Local(4) &&      \
          m.ThreeArgumentMathCall(5),                                                                        \
      0)                                                                                                     \
    /* "v = buffer_read(b, k)", "buffer_write(b, k, v)": the type a constant, the handle a local */          \
    /* gain: replay 15.6% */                                                                                 \
    X(ConstLocalBufferAccess, "const, conv.i.v, pushl b, call.i buffer_read 2 or buffer_write 3",            \
      m.Const(0) && m.Is(1, kFastConvIntVar) && m.Local(2) && m.BufferAccessCall(3), 0)                      \
    /* a[i] = k (a[i] = 0, a[i] = true); aux: 1 for conv.b.v */                                              \
    /* gain: sieve 11.2% */                                                                                  \
    X(ConstLocalIndexStoreElement, "const, conv.i.v or conv.b.v, pushl i, conv.v.i, pop.v.v local.a[]",      \
      m.Const(0) && (m.Is(1, kFastConvIntVar) || m.Is(1, kFastConvBoolVar)) && m.LocalIndex(2) &&            \
          m.Is(4, kFastPopLocalElement),                                                                     \
      m.Is(1, kFastConvBoolVar))                                                                             \
    /* aux: 1 for conv.b.v */                                                                                \
    /* gain: particles 3.6% */                                                                               \
    X(ConstValue, "const, conv.i.v or conv.b.v",                                                             \
      m.Const(0) && (m.Is(1, kFastConvIntVar) || m.Is(1, kFastConvBoolVar)), m.Is(1, kFastConvBoolVar))      \
    /* aux: the comparison kind (1 to 6) */                                                                  \
    /* gain: wordcount 27.6% */                                                                              \
    X(StringConstCompare, "push.s k, set.s.v (a value below compared with the string)",                      \
      m.Is(0, kFastPushString) && m.StringSet(1), int32_t((m.Word(1) >> 8) & 0xF))                           \
    /* kept: LocalRealReader, CallMath's run and a real result take it as what follows them (alone:          \
     * inventory 0.5%) */                                                                                    \
    X(CompareBranch, "set, bt or bf", m.Is(0, kFastSet) && m.CondBranch(1), 0)                               \
    /* kept: the element, member-test and real-result cases take it as what follows them (alone:             \
     * combat 1.5%) */                                                                                       \
    X(TruthBranch, "conv.v.b, bt or bf",                                                                     \
      m.Is(0, kFastConvVarTo4) && vm::WordType2(m.Word(0)) == 4 && m.CondBranch(1), 0)                       \
    /* kept: the element, member-test and real-result cases take it as what follows them (alone:             \
     * behave 1.4%) */                                                                                       \
    X(TruthNotBranch, "conv.v.b, not.b, bt or bf",                                                           \
      m.Is(0, kFastConvVarTo4) && vm::WordType2(m.Word(0)) == 4 && m.Is(1, kFastNotBool) && m.CondBranch(2), \
      0)                                                                                                     \
    /* aux: 1 with the not.b */                                                                              \
    /* gain: minivm 4.4% */                                                                                  \
    X(LocalTruthBranch, "pushl x, conv.v.b, bt or bf, or with not.b before the branch (while (x), if (!x))", \
      m.Local(0) && m.Is(1, kFastConvVarTo4) && vm::WordType2(m.Word(1)) == 4 &&                             \
          (m.CondBranch(2) || (m.Is(2, kFastNotBool) && m.CondBranch(3))),                                   \
      m.Is(2, kFastNotBool))                                                                                 \
    /* gain: enemyai 3.2% */                                                                                 \
    X(OpStore, "op (any operands), pop.v.v local", m.AnyOrBitOp(0) && m.Is(1, kFastPopLocal), 0)
