// What the variable instructions call in the modules around them: variable access by owner and
// by target, globals and the global-scope chain, the builtin-variable registry, the instance
// iteration and object names of the game, and the script runtime's reference and type errors.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

class CInstance;
class KQObjectBase;

// ---- variable access by owner and target ----
extern bool VariableTargetMissing;
extern KQObjectBase* CurrentAccessOwner;
bool GetVariableValue(KQObjectBase* owner, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow);
bool SetVariableValue(KQObjectBase* owner, int32_t id, int32_t arrayIndex, const RValue* value);
bool GetVariableOfTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow);
bool SetVariableOfTarget(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
const char* OwnerNameForMessage(KQObjectBase* self, KQObjectBase* other, int32_t target, int32_t id);

// ---- globals and the global-scope chain ----
bool IsGlobalDeclared(int32_t id);
void SetGlobalDeclared(int32_t id, bool declared);  // the "globalvar" table
bool GetGlobalVariable(int32_t id, int32_t arrayIndex, RValue* result, bool writeMode, bool grow);
void SetGlobalVariable(int32_t id, int32_t arrayIndex, const RValue* value);
bool ScopeChain_GetVariable(int32_t id, int32_t arrayIndex, RValue* result);
void ScopeChain_SetVariable(int32_t id, int32_t arrayIndex, const RValue* value);
bool ScopeChain_DeleteVariable(int32_t id, int32_t arrayIndex);

// ---- builtin variables ----
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* result);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, const RValue* value);
// The real forms of an instance variable's accessors, where its getter always yields a real
// (getReal's) and its setter takes a value as setReal takes RValueToReal of it: the fast loop calls
// them with a real directly. A setReal runs no script code and raises nothing.
using BuiltinRealGetter = double (*)(CInstance* self);
using BuiltinRealSetter = void (*)(CInstance* self, double value);
struct BuiltinVariableRecord {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
    bool canSet;
    BuiltinRealGetter getReal;  // null: none
    BuiltinRealSetter setReal;  // null: none (set only where the record can be set)
};
// The id of the first global builtin ("argument_relative"); "argument" is this + 1, "argument0"
// this + 2.
extern int32_t BuiltinInstanceVariableCount;
int32_t AddBuiltinVariable(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
int32_t BuiltinVariable_Count();
const BuiltinVariableRecord* BuiltinVariable_Get(int32_t id);  // null outside the table
// The table itself (500 records; those at or past BuiltinVariable_Count() are cleared), read
// inline by the fast loop.
extern BuiltinVariableRecord g_BuiltinVariableRecords[];
void BuiltinVariable_Clear();

// ---- instances and objects of the game ----
struct InstanceIterator {
    int32_t target;
    int32_t position;
    CInstance* current;
    bool includeDeactivated;
    // The game's walk of an object's list steps over the instances with any of these flags (its
    // `begin` sets those it always skips). A caller that keeps only live instances adds
    // kIterSkipNotLive after `begin`: the destroyed and deactivated stay listed until the next
    // removal point, and a long script that destroys many would otherwise have each handed back.
    uint32_t skipFlags;
    // The game's iteration: its mode, the cursor of that mode and the object named.
    int32_t mode;
    void* cursor;
    void* object;
};
// The modes of an object target, in the order they are walked: the object's list of its own and
// its descendants' instances, then the instances still waiting on the step's object-change list and
// on its activation list (the exact object only), then, when asked, the room's inactive list. After
// `next` the iterator's mode is the one that yielded the instance.
inline constexpr uint32_t kIterSkipNotLive = 0x1 | 0x2;  // INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED
enum InstanceIterMode : int32_t {
    kIterModeDescendants = 0,
    kIterModeObjectChange = 1,
    kIterModeActivation = 2,
    kIterModeInactive = 3,
};
// The game installs its iteration over the room and the objects' instance lists; without it (the
// virtual machine's own tests) a small registry stands in. `next` yields the current instance and
// steps past it, null at the end. Every walk over a target (with-blocks, variable access, the
// instance builtins) goes through it.
struct InstanceIterHost {
    void (*begin)(InstanceIterator* iterator, int32_t target, CInstance* self, CInstance* other,
                  bool includeDeactivated);
    CInstance* (*next)(InstanceIterator* iterator);
    // Optional: up to `room` instances at once into `out` while the walk is in an object's own
    // list (kIterModeDescendants), the very ones as many `next` calls would hand back (none with
    // any of `skipFlags`); 0 when there is nothing to take that way (`next` goes on from where it
    // stopped).
    int32_t (*take)(InstanceIterator* iterator, CInstance** out, int32_t room);
};
extern InstanceIterHost g_InstanceIterHost;
void InstanceIter_Begin(InstanceIterator* iterator, int32_t target, CInstance* self, CInstance* other,
                        bool includeDeactivated);
CInstance* InstanceIter_Current(InstanceIterator* iterator);
// The host's `take` when it has one, else 0.
int32_t InstanceIter_Take(InstanceIterator* iterator, CInstance** out, int32_t room);
// The first instance the target names; -1 and -2 name self and other only when they are instances.
CInstance* Instance_FindFirst(CInstance* self, CInstance* other, int32_t target);
// The object whose variables a target names: self and other for -1 and -2 whatever they are (a
// struct's members are its own), else the first instance the target names.
KQObjectBase* Owner_FindFirst(KQObjectBase* self, KQObjectBase* other, int32_t target);
// Object names for the machine's messages: the game's objects when it installed them in the error
// host, else the small registry below ("<undefined>" for none).
const char* VM_ObjectName(int32_t objectIndex);
bool VM_ObjectExists(int32_t objectIndex);
// The machine's own registries behind the iteration and the object names, used when the game has
// installed no host of its own (the machine's tests).
void InstanceRegistry_Add(CInstance* instance);
void InstanceRegistry_Clear();
void ObjectRegistry_SetName(int32_t objectIndex, const char* name);
void ObjectRegistry_Clear();
const char* ObjectRegistry_GetName(int32_t objectIndex);  // null when none was set

// ---- the script runtime ----
// The element of an "Array" object of the script runtime (its element store).
void JS_GetElement(KQObjectBase* arrayObject, int32_t index, RValue* out);
