// The "Misc.." family's external-call builtins: external_define describes a function of a native
// library, external_call calls it with script values, external_free unloads the library; and
// extension_get_string, which reads an extension's option from the game's "options.ini".
#include "builtins/Function_Misc.h"

#include "builtins/BuiltinFamily.h"
#include "game/GameFile.h"
#include "runtime/RValue.h"
#include "services/ExternalCalls.h"
#include "services/IniFile.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// The type of each argument of the described function follows these five, so the type of argument
// i is read at index 5 + i.
constexpr int32_t kFixedArgs = 5;  // library, name, call type, result type, count
// Any other type code is passed on as not being a string, for the arguments and the result alike.
constexpr int32_t kTypeString = 1;

BUILTIN(F_ExternalDefine) {
    // Set first, so that each early return below leaves -1 as the answer.
    RValue_SetReal(&result, -1);
    // The first test makes sure the count at index 4 exists before it is read. A function of 3
    // arguments needs argc 8. Since argc is at least 5 and must equal count + 5, a negative count
    // does not get past this line.
    if (argc < kFixedArgs || argc != ParamI32(args, argc, 4) + kFixedArgs) {
        RaiseRuntimeError("Wrong number of arguments to external_define()");
        return;
    }
    const char* library = ParamText(args, argc, 0);
    const char* name = ParamText(args, argc, 1);
    const int32_t callType = ParamI32(args, argc, 2);
    const int32_t resultType = ParamI32(args, argc, 3);
    const int32_t count = ParamI32(args, argc, 4);
    // This must come before the loop, because isString has room for kExternalMaxArgs entries only.
    if (count > kExternalMaxArgs) {
        RaiseRuntimeError("DLL functions can have at most 16 arguments");
        return;
    }
    int32_t isString[kExternalMaxArgs] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = ParamI32(args, argc, kFixedArgs + i);
        // Above 4 arguments each type has to be 0, not merely different from the string code. With
        // 4 or fewer, strings and other types may be mixed.
        if (count > 4 && type != 0) {
            RaiseRuntimeError("DLL functions with more than 4 arguments cannot have string arguments");
            return;
        }
        isString[i] = type == kTypeString ? 1 : 0;
    }
    const int32_t id = DLL_Define(library, name, callType, count, isString, resultType == kTypeString);
    RValue_SetReal(&result, id);
    if (id == -1) RaiseRuntimeError("Error defining an external function.");
}

BUILTIN(F_ExternalCall) {
    const int32_t id = ParamI32(args, argc, 0);
    // A failed define answers -1, so a script that passes that id on gets -1 back and no call is
    // made.
    if (id < 0) {
        RValue_SetReal(&result, -1);
        return;
    }
    // The id is dropped, so the function sees only its own arguments: argc 3 passes 2.
    CallExternalFunction(self, other, id, argc - 1, args + 1, &result);
}

BUILTIN(F_ExternalFree) {
    const char* name = ParamText(args, argc, 0);
    if (name && name[0]) DLL_Free(name);
}

BUILTIN(F_ExtensionGetString) {
    if (argc != 2) {
        RaiseRuntimeError("extension_get_string() - should be passed two parameters");
        return;
    }
    const char* extension = ParamText(args, argc, 0);
    const char* option = ParamText(args, argc, 1);
    IniFile* ini = GameFile_OptionsIni();
    if (!ini || !IniFile_FindSection(ini, extension)) {
        RaiseRuntimeError("extension_get_string() - Extension not found, extension name not listed with options");
        return;
    }
    SetResultString(&result, IniFile_ReadString(ini, extension, option, "<none>"));
}

}  // namespace

// Registered only while external calls are not locked.
const BuiltinRow kExternalRows[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
};

// When locked, the three names are not registered at all. extension_get_string has its own table
// and does not depend on the flag.
void Builtins_RegisterExternal(bool locked) {
    if (!locked) RegisterRows(kExternalRows);
}

const BuiltinRow kExtensionRows[] = {
    {"extension_get_string", F_ExtensionGetString, 2},
};

void Builtins_RegisterExtensionString() { RegisterRows(kExtensionRows); }
