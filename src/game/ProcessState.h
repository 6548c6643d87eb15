// One reset for the whole process state, layer by layer from the top: the run state the command
// line and start-up set, the world, the skeletal layer, the machine, the runtime and the
// collector's heap, each as a fresh process has it (CommandLine_Reset, StartUp_ResetHooks,
// World_ResetState, Skeleton_ResetState, VM_ResetState, Runtime_ResetState, GCResetState). Only between
// games: nothing may run or be loaded.
#pragma once

void Process_ResetState();
