// The "Misc.." family's registration and its event, alarm, collector and game-speed builtins.
// Events run by hand go through the event dispatcher (event_perform and event_user catch a script
// error into the uncaught-error report; event_perform_object lets it reach the caller); the
// collector settings belong to the collector and outlive room changes and restarts; the speed is
// the game clock's rate (0: real time). Main thread only.
#include "builtins/Function_Misc.h"

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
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
#include "world/Event_Dispatch.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kUserEventBase = 10;
constexpr double kMicrosecondsPerSecond = 1000000.0;

// Events and alarms belong to instances: a method's struct self (or none) has neither, and reading
// instance fields through it would read past the struct.
CInstance* InstanceSelf(CInstance* self) {
    return Instance_Of(self);
}

// ---- events ----

BUILTIN(F_EventPerform) {
    PerformEventSafe(InstanceSelf(self), other, ParamI32(args, argc, 0), ParamI32(args, argc, 1));
}

BUILTIN(F_EventPerformObject) {
    if (!InstanceSelf(self)) return;
    PerformEvent(self, other, ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}

BUILTIN(F_EventUser) {
    PerformEventSafe(InstanceSelf(self), other, kEventOther, ParamI32(args, argc, 0) + kUserEventBase);
}

BUILTIN(F_EventInherited) {
    CObject* running = Object_Get(Event_CurrentObject());
    if (!running || !running->m_parent || !InstanceSelf(self)) return;
    PerformEvent(self, other, running->m_parentIndex, Event_CurrentType(), Event_CurrentSubtype());
}

// ---- alarms ----

BUILTIN(F_AlarmGet) {
    const int32_t index = ParamI32(args, argc, 0);
    self = InstanceSelf(self);
    SetReal(result, self && index >= 0 && index < 12 ? double(self->GetAlarm(index)) : -1.0);
}

BUILTIN(F_AlarmSet) {
    const int32_t index = ParamI32(args, argc, 0);
    const int32_t value = ParamI32(args, argc, 1);
    self = InstanceSelf(self);
    if (self && index >= 0 && index < 12) self->SetAlarm(index, value);
}

// ---- the collector ----

BUILTIN(F_GcCollect) { GCRequestCollection(); }

BUILTIN(F_GcEnable) { GCSetAutomatic(ParamFlag(args, argc, 0)); }

BUILTIN(F_GcIsEnabled) { SetReal(result, GCIsAutomatic() ? 1 : 0); }

BUILTIN(F_GcTargetFrameTime) { GCSetTargetFrameTime(ParamI64(args, argc, 0)); }

BUILTIN(F_GcGetTargetFrameTime) {
    RValue_Free(&result);
    result.v64 = GCGetTargetFrameTime();
    result.flags = 0;
    result.kind = VALUE_INT64;
}

BUILTIN(F_GcGetStats) {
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

BUILTIN(F_GameSetSpeed) {
    const double value = ParamReal(args, argc, 0);
    const int32_t kind = ParamI32(args, argc, 1);
    if (value < 0) {
        RaiseRuntimeError("game_set_speed() - game time can't run backwards");
        return;
    }
    if (value == 0) FrameTimer_SetRate(0.0);
    else if (kind == 0) FrameTimer_SetRate(value);
    else if (kind == 1) FrameTimer_SetRate(kMicrosecondsPerSecond / value);
}

BUILTIN(F_GameGetSpeed) {
    const int32_t kind = ParamI32(args, argc, 0);
    if (!(FrameTimer_GetRate() > 0)) {
        SetReal(result, 0);
        return;
    }
    const double fps = FrameTimer_GetFPS();
    SetReal(result, kind == 0 ? fps : kMicrosecondsPerSecond / fps);
}

// debug_get_callstack([depth]): the running code's call stack, 100 entries unless told.
BUILTIN(F_DebugGetCallstack) {
    RefDynamicArrayOfRValue* array = VM_CallStackArray(argc > 0 ? ParamI32(args, argc, 0) : 100);
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

}  // namespace

// The collector settings, newer-format games only.
const BuiltinRow kGcRows[] = {
    {"gc_collect", F_GcCollect, 0},
    {"gc_enable", F_GcEnable, 1},
    {"gc_is_enabled", F_GcIsEnabled, 0},
    {"gc_get_stats", F_GcGetStats, 0},
    {"gc_target_frame_time", F_GcTargetFrameTime, 1},
    {"gc_get_target_frame_time", F_GcGetTargetFrameTime, 1},
};

const BuiltinRow kRows[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_perform_async", F_EventPerformAsync, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, 1},
    // Reads an optional depth, so it takes any count.
    {"debug_get_callstack", F_DebugGetCallstack, -1},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
    {"game_set_speed", F_GameSetSpeed, 2},
    {"game_get_speed", F_GameGetSpeed, 2},
};

void Builtins_RegisterMisc() {
    // The external-call lock ("-steam", or the header's flag) keeps the external builtins out; the
    // GIF writer and the collector settings exist for newer-format games only.
    Builtins_RegisterExternal(StartUp_ExternalCallsLocked());
    if (g_GameHeader.newerFormat) {
        Builtins_RegisterGif();
        RegisterRows(kGcRows);
    }
    Builtins_RegisterDate();
    Builtins_RegisterVariable();
    RegisterRows(kRows);
    Builtins_RegisterExtensionString();
}
