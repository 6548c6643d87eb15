// The "Misc.." family's registration and its event, alarm, collector and game-speed builtins.
// Events run by hand go through the event dispatcher (event_perform and event_user catch a script
// error into the uncaught-error report; event_perform_object lets it reach the caller); the
// collector settings belong to the collector and outlive room changes and restarts; the speed is
// the game clock's rate (0: real time). Main thread only.
#include "builtins/Function_Misc.h"

#include "builtins/BuiltinArgs.h"
#include "game/Async_Events.h"
#include "game/DebugMessage.h"
#include "game/StartUp.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"
#include "vm/Variable_Hosts.h"
#include "world/Event_Dispatch.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kUserEventBase = 10;
constexpr int32_t kRequestedGeneration = 3;
constexpr double kMicrosecondsPerSecond = 1000000.0;

int32_t IntArg(const RValue* args, int argc, int i) { return ArgAsInt32(Arg(args, argc, i), 0); }

// Events and alarms belong to instances: a method's struct self (or none) has neither, and reading
// instance fields through it would read past the struct.
CInstance* InstanceSelf(CInstance* self) {
    return Instance_Of(self);
}

// ---- events ----

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    PerformEventSafe(InstanceSelf(self), other, IntArg(args, argc, 0), IntArg(args, argc, 1));
}

void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (!InstanceSelf(self)) return;
    PerformEvent(self, other, IntArg(args, argc, 0), IntArg(args, argc, 1), IntArg(args, argc, 2));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    PerformEventSafe(InstanceSelf(self), other, kEventOther, IntArg(args, argc, 0) + kUserEventBase);
}

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, RValue*) {
    CObject* running = Object_Get(Event_CurrentObject());
    if (!running || !running->m_parent || !InstanceSelf(self)) return;
    PerformEvent(self, other, running->m_parentIndex, Event_CurrentType(), Event_CurrentSubtype());
}

// ---- alarms ----

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const int32_t index = IntArg(args, argc, 0);
    self = InstanceSelf(self);
    RValue_SetReal(&result, self && index >= 0 && index < 12 ? double(self->GetAlarm(index)) : -1.0);
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    const int32_t index = IntArg(args, argc, 0);
    const int32_t value = IntArg(args, argc, 1);
    self = InstanceSelf(self);
    if (self && index >= 0 && index < 12) self->SetAlarm(index, value);
}

// ---- the collector ----

void F_GcCollect(RValue&, CInstance*, CInstance*, int, RValue*) { GCRequestCollection(); }

void F_GcEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    GCSetAutomatic(ArgAsBool(Arg(args, argc, 0), 0));
}

void F_GcIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, GCIsAutomatic() ? 1 : 0);
}

void F_GcTargetFrameTime(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    GCSetTargetFrameTime(ArgAsInt64(Arg(args, argc, 0), 0));
}

void F_GcGetTargetFrameTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    result.v64 = GCGetTargetFrameTime();
    result.flags = 0;
    result.kind = VALUE_INT64;
}

void F_GcGetStats(RValue& result, CInstance*, CInstance*, int, RValue*) {
    const GCStats stats = GCGetStats();
    RValue_Free(&result);
    InitStructValue(&result);
    KQObjectBase* obj = result.pObj;
    if (!obj) return;
    const uint32_t flags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;
    obj->AddReal("objects_touched", stats.objectsTouched, flags);
    obj->AddReal("objects_collected", stats.objectsCollected, flags);
    obj->AddReal("traversal_time", double(stats.traversalTime), flags);
    obj->AddReal("collection_time", stats.collectionTime, flags);
    obj->AddReal("gc_frame", stats.gcFrame, flags);
    obj->AddReal("generation_collected", stats.generationCollected, flags);
    obj->AddReal("num_generations", stats.numGenerations, flags);
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(5);
    for (int32_t g = 0; g < 5; ++g) RValue_SetReal(&array->m_items[g], stats.objectsInGeneration[g]);
    RValue arrayValue;
    arrayValue.pRefArray = array;
    arrayValue.flags = 0;
    arrayValue.kind = VALUE_ARRAY;
    obj->AddValue("num_objects_in_generation", &arrayValue, flags);
    array->DecRef();  // the member holds the reference now
}

// ---- the game speed ----

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const double value = ArgAsReal(Arg(args, argc, 0), 0);
    const int32_t kind = IntArg(args, argc, 1);
    if (value < 0) {
        RaiseRuntimeError("game_set_speed() - game time can't run backwards");
        return;
    }
    if (value == 0) FrameTimer_SetRate(0.0);
    else if (kind == 0) FrameTimer_SetRate(value);
    else if (kind == 1) FrameTimer_SetRate(kMicrosecondsPerSecond / value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t kind = IntArg(args, argc, 0);
    if (!(FrameTimer_GetRate() > 0)) {
        RValue_SetReal(&result, 0);
        return;
    }
    const double fps = FrameTimer_GetFPS();
    RValue_SetReal(&result, kind == 0 ? fps : kMicrosecondsPerSecond / fps);
}

}  // namespace

void InitMiscFunctions() {
    // The external-call lock ("-steam", or the header's flag) keeps the external builtins out; the
    // GIF writer joins the newer-format group.
    Misc_RegisterExternalBuiltins(StartUp_ExternalCallsLocked());
    if (g_GameHeader.newerFormat) {
        RegisterBuiltin("gc_collect", F_GcCollect, 0, 0);
        RegisterBuiltin("gc_enable", F_GcEnable, 1, 0);
        RegisterBuiltin("gc_is_enabled", F_GcIsEnabled, 0, 0);
        RegisterBuiltin("gc_get_stats", F_GcGetStats, 0, 0);
        RegisterBuiltin("gc_target_frame_time", F_GcTargetFrameTime, 1, 0);
        RegisterBuiltin("gc_get_target_frame_time", F_GcGetTargetFrameTime, 1, 0);
    }
    Misc_RegisterDateBuiltins();
    Misc_RegisterVariableBuiltins();
    RegisterBuiltin("event_inherited", F_EventInherited, 0, 0);
    RegisterBuiltin("event_perform", F_EventPerform, 2, 0);
    Async_RegisterBuiltins();  // event_perform_async (2)
    RegisterBuiltin("event_user", F_EventUser, 1, 0);
    RegisterBuiltin("event_perform_object", F_EventPerformObject, 3, 0);
    RegisterBuiltin("alarm_set", F_AlarmSet, 2, 0);
    RegisterBuiltin("alarm_get", F_AlarmGet, 1, 0);
    RegisterBuiltin("show_debug_message", F_ShowDebugMessage, 1, 0);
    // Reads an optional depth, so it takes any count.
    RegisterBuiltin("debug_get_callstack", F_DebugGetCallstack, -1, 0);
    RegisterBuiltin("game_set_speed", F_GameSetSpeed, 2, 0);
    RegisterBuiltin("game_get_speed", F_GameGetSpeed, 2, 0);
    Misc_RegisterExtensionString();
}
