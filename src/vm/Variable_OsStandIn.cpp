// The platform variables that end the builtin-variable table (ids 207 to 212), registered the way
// the platform builtins will register them. A stand-in: the platform builtins' own registration
// takes its place, and that module deletes this file (no weak symbols: one definition at a time).
#include "vm/Variable_Accessors.h"

void RegisterOsVariables() {
    static const char* const kNames[] = {"os_type", "os_device", "os_version", "os_browser", "browser_width",
                                         "browser_height"};
    for (const char* name : kNames) RegisterBuiltinVariableByName(name);
}
