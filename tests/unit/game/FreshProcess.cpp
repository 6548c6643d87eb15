// Between tests: the whole process state as a fresh process has it.
#include "support/FreshProcess.h"

#include "process/ProcessState.h"

static const bool s_fresh = FreshProcess_Register(Process_ResetState);
