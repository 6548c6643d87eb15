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
// saves run the player's way (the register form on, so this loop runs only what the form leaves
// it: "gain": callgrind, bench_vm --scale 0.1, the table with the row against the table without
// it); a row that saves no program 2% has no place here. The condition is read with `m` (a
// FusedSite over the records' single cases, offsets from the run's first); the first record keeps
// its `arg`, `aux` is what the case reads besides it. In the patterns, "const" is a 4-byte
// constant push read as the int32 the next instruction takes (pushi.e, push.i); "op" an add, sub,
// mul, mod or div, or an and, or, xor, shl, shr or rem, with that int32 as its right operand.
#define TARVEX_VM_FAST_FUSED(X)                                                                         \
    /* gain: trycatch 12.5% */                                                                          \
    X(LocalsCompareBranch, "pushl, pushl, set.v.v, bt or bf",                                           \
      m.Local(0) && m.Local(1) && m.ValueSet(2) && m.CondBranch(3), m.Arg(1))                           \
    /* gain: trycatch 7.3% */                                                                           \
    X(ArgConstOp, "push.v argument.argumentN, const, op or set.i.v",                                    \
      m.PlainArg(0) && m.Const(1) && m.IntOpOrSet(2), m.Arg(1))                                         \
    /* gain: trycatch 9.1% */                                                                           \
    X(LocalConstOpStore, "pushl, const, op, pop.v.v local",                                             \
      m.Local(0) && m.Const(1) && m.IntOp(2) && m.Is(3, kFastPopLocal), m.Arg(1))                       \
    /* gain: optargs 4.9% */                                                                            \
    X(ConstOp, "const, op or set.i.v", m.Const(0) && m.IntOpOrSet(1), m.Arg(0))                         \
    /* aux: 1 for conv.b.v */                                                                           \
    /* gain: trycatch 3.4% */                                                                           \
    X(ConstValue, "const, conv.i.v or conv.b.v",                                                        \
      m.Const(0) && (m.Is(1, kFastConvIntVar) || m.Is(1, kFastConvBoolVar)), m.Is(1, kFastConvBoolVar)) \
    /* aux: the comparison kind (1 to 6) */                                                             \
    /* gain: errors 3.6% */                                                                             \
    X(StringConstCompare, "push.s k, set.s.v (a value below compared with the string)",                 \
      m.Is(0, kFastPushString) && m.StringSet(1), int32_t((m.Word(1) >> 8) & 0xF))                      \
    /* gain: trycatch 2.4% */                                                                           \
    X(OpStore, "op (any operands), pop.v.v local", m.AnyOrBitOp(0) && m.Is(1, kFastPopLocal), 0)
