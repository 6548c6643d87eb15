// The platform variables that end the builtin-variable table (ids 207 to 212), registered the way
// the platform builtins will register them. Weak, so the platform builtins' own registration
// replaces it wherever both are linked; that module then deletes this file.
#include "vm/Variable_Accessors.h"

__attribute__((weak)) void RegisterOsVariables() {
    static const char* const kNames[] = {"os_type", "os_device", "os_version", "os_browser", "browser_width",
                                         "browser_height"};
    for (const char* name : kNames) RegisterBuiltinVariableByName(name);
}
