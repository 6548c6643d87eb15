// The platform variables that end the builtin-variable table (ids 207 to 212), registered the way
// the platform builtins will register them, with the pending accessors until those builtins
// exist. Weak, so the platform builtins' own registration replaces it wherever both are linked;
// that module then deletes this file.
#include "vm/Variable_BuiltIn.h"

__attribute__((weak)) void RegisterOsVariables() {
    AddBuiltinVariable("os_type", PendingBuiltinGetter, nullptr);
    AddBuiltinVariable("os_device", PendingBuiltinGetter, nullptr);
    AddBuiltinVariable("os_version", PendingBuiltinGetter, nullptr);
    AddBuiltinVariable("os_browser", PendingBuiltinGetter, nullptr);
    AddBuiltinVariable("browser_width", PendingBuiltinGetter, nullptr);
    AddBuiltinVariable("browser_height", PendingBuiltinGetter, nullptr);
}
