// The Function prototype and constructor, the Boolean type, the standard global functions and
// values, the builtins object "qv" through which script code reaches the engine's builtin
// functions, constants and global builtin variables, and the "resource" object that names every
// loaded asset. The engine's tables sit above this library: the virtual machine and the game hand
// them over through JSEngineTables. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"

// ---- Function ----
void JS_InitFunction();
void JS_Function_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_Apply(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_Bind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- Boolean ----
void JS_InitBoolean();
void JS_Boolean_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_Construct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_Boolean_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_ValueOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- global functions ----
void JS_InitGlobalFunctions();
void JS_IsNaN(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_IsFinite(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ParseInt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ParseFloat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
bool JS_IsRadixDigit(char c, int32_t radix);
// 0x20, 9..13, 0xA0, 0x2028; above 0xA0 the Unicode categories Mc, Zs, Zl, Zp, Cc, Cf, Cs, Co.
bool JS_IsWhiteSpace(uint32_t cp);
bool Double_IsNaNOrInf(double d);

// ---- resource names and builtin-variable properties ----
bool JS_IsGlobalBuiltinVariableName(const char* name);
// Builds "resource" on the global object from the asset kinds below (after the chunk walk).
void JS_CreateResourceObject();
// Gives an instance an accessor property for every per-instance builtin variable (runtime on).
void JS_AddInstanceVariableAccessors(KQObjectBase* instance);

// What the engine's tables give this library. Each "at" operation fills row i and returns false
// past the end; a null operation counts as an empty table.
struct JSEngineTables {
    bool (*builtinFunctionAt)(int32_t i, const char** name, BuiltinHandler* handler, int32_t* argumentCount);
    bool (*constantAt)(int32_t i, const char** name, const RValue** value);
    bool (*builtinVariableAt)(int32_t i, const char** name, JSCppBuiltinGetter* getter,
                              JSCppBuiltinSetter* setter);
    // The name of a script function's code, for Function.prototype.toString.
    const char* (*scriptName)(CScript* script);
};
extern JSEngineTables g_JSEngineTables;

// One asset kind of "resource": slot count, whether a slot holds an asset, the asset's name.
struct JSResourceKind {
    int32_t (*count)();
    bool (*exists)(int32_t index);
    const char* (*name)(int32_t index);
};
// In the order they are added (a later kind wins a shared name).
enum JSResourceKindIndex {
    JS_RESOURCE_OBJECTS,
    JS_RESOURCE_SPRITES,
    JS_RESOURCE_SOUNDS,
    JS_RESOURCE_BACKGROUNDS,
    JS_RESOURCE_PATHS,
    JS_RESOURCE_FONTS,
    JS_RESOURCE_TIMELINES,
    JS_RESOURCE_SCRIPTS,
    JS_RESOURCE_ROOMS,
    JS_RESOURCE_SHADERS,
    JS_RESOURCE_KIND_COUNT
};
extern JSResourceKind g_JSResourceKinds[JS_RESOURCE_KIND_COUNT];
