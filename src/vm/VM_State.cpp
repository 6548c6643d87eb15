// See VM_State.h. Every value set here is the one its definition gives; a new process-wide
// variable of the machine belongs here too.
#include "vm/VM_State.h"

#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/DebugInfo.h"
#include "vm/Script_Main.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Hosts.h"

void VM_ResetState() {
    // tables: no code, image or debug file; empty variable tables (a name gets the id a fresh
    // process would give it). The runtime services stay as they are (Runtime_ResetState).
    Code_FreeTable();
    Code_ClearImage();
    DebugFile_Clear();
    CodeFunction_FreeTable();
    FreeBuiltinVariables();
    CodeVariable_ResetBuiltinLookup();
    InitVariableTables(0);
    // run registers
    VMCurrentContext = nullptr;
    VMLocalsSlotCount = 0;
    g_BranchCounter = 0;
    VariableTargetMissing = false;
    VMIndexError = VMIndexErrorRecord{false, 0, 0, 0, -1};
    CurrentAccessOwner = nullptr;
    CurrentArrayReference = nullptr;
    SavedArrayReference = nullptr;
    CurrentBuiltinName = "";
    // settings the command line and options give
    VMTraceCalls = false;
    VMLoopEnabled = true;
    BadReferencesIgnored = false;
    VMStackLimit = kVMStackLimitDefault;
    g_MathEpsilon = kDefaultMathEpsilon;
    VMErrors_ResetState();
    // hooks: the debugger's and the start-up's cleared, the machine's own installed again (the
    // with-block host stays: the world library installs it as the program starts)
    VM_SetDebuggerHooks(VMDebuggerHooks{});  // VMTraceCalls too, above
    g_VMBreakpointHooks = VMBreakpointHooks{};
    VMDebugStep = VMStepRequest{};
    VMDebugPollCounter = 0;
    VMDebugStrings = nullptr;
    VMDebugStringCount = 0;
    g_pJSToNumber = JS_ToNumber;
    g_ExtensionFunctions = {nullptr, nullptr};
    Script_ResetPrepareHost();
    g_VMCallHooks = VMCallHooks{};
    VMFrames_InstallHooks();
    WorkingDirectory_Reset();
}
