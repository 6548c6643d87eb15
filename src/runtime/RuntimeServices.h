// What the object model asks of the layers above it: variable names and ids, calling a script
// function, the engine's member lookup, text conversion of values, the game's run state and the
// physics and instance release steps. Each is a replaceable function pointer so the runtime links
// and tests on its own; the virtual machine and the game install theirs at start-up. The default
// name service numbers user names from 100000 in the order first met.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

class KQObjectBase;
class CInstance;
class CPhysicsObject;

struct RuntimeServices {
    // Variable names (the shared name-to-id map): -1 when the name has none.
    int32_t (*findVariableId)(const char* name);
    int32_t (*makeVariableId)(const char* name);  // finds or adds
    const char* (*variableName)(int32_t id);      // null when unknown
    // Calls a function value with self and arguments; returns 0 done, 1 failed, 2 exception.
    int (*callFunction)(RValue* result, KQObjectBase* self, const RValue* function, int argc, RValue* args);
    // The engine's member lookup by name ("@@Dispose@@"): the value or null.
    RValue* (*getMemberIfPresent)(KQObjectBase* obj, const char* name);
    // Appends a value's text for the struct "toString" (the value-to-text conversion).
    void (*appendValueText)(const RValue* value, char** text, int32_t* length, int32_t* capacity);
    // Frees an instance's physics object (its joints, body and fixture table).
    void (*freePhysicsObject)(CPhysicsObject* physics);
    // The instance's engine release step (lists, collision tree, skeleton data).
    void (*releaseInstance)(CInstance* inst);
    // The machine's argument readers for builtins of this library (argument i of args; a wrong
    // kind is reported with the running builtin's name): a number, and a text that lives until
    // the builtin returns.
    double (*argAsReal)(const RValue* args, int i);
    const char* (*argAsString)(const RValue* args, int i);
};
extern RuntimeServices g_RuntimeServices;

// State the object model reads.
extern bool g_RuntimeJSMode;      // the data file's information flag 0x8000
// The game is running: from Run_Start to the start of shutdown. Dispose methods are looked up
// (and so run) only then.
extern bool g_RuntimeGameRunning;

// Raised whenever the name-to-id map is emptied or another one installed: an id kept from before
// names nothing any more, so a cached id is made again when this has moved.
extern uint32_t g_VariableNamesGeneration;

inline int32_t VariableIdOf(const char* name) { return g_RuntimeServices.findVariableId(name); }
inline int32_t VariableIdMake(const char* name) { return g_RuntimeServices.makeVariableId(name); }
inline const char* VariableNameOf(int32_t id) { return g_RuntimeServices.variableName(id); }

// The default services (installed at start; tests may restore them).
void RuntimeServices_SetDefaults();
// Empties the default services' name map: the next name made gets the first user id again.
void RuntimeServices_ForgetDefaultNames();
// The name of the first service still on its default, or null when every one was replaced: a
// running player has replaced them all, or some native-to-script path silently does nothing.
const char* RuntimeServices_FirstDefault();
