// The object, room, script and timeline builtins: scripts make and edit object types, rooms and
// timelines at run time, query them, and call scripts and builtins by id. The records belong to
// their registries; here live the argument kinds, the answers for missing resources and the error
// texts. Invariant: a missing object, room, view or timeline is passed over silently with the
// builtin's default answer, except where a deleting, parenting or calling builtin raises its
// error. Main thread only.
#include <cstdio>
#include <vector>

#include "builtins/Builtins.h"
#include "gfx/CameraManager.h"
#include "world/Event_Dispatch.h"
#include "game/RunState.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/TimeLine.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Load.h"
#include "room/Room_Registry.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"
#include "vm/VM_RuntimeBuiltins.h"

namespace {

void SetReal(RValue& result, double d) { RValue_SetReal(&result, d); }

RValue Undefined() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

// ---- objects ----

CObject* ObjectArg(RValue* args) { return Object_Get(ArgAsInt32(args, 0)); }

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, ObjectArg(args) ? 1.0 : 0.0);
}

void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    RValue_SetString(&result, Object_Exists(index) ? Object_GetName(index) : "<undefined>");
}

template <int32_t CObject::*Field>
void F_ObjectGetIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CObject* object = ObjectArg(args);
    SetReal(result, object ? double(object->*Field) : -1.0);
}

template <int32_t Bit>
void F_ObjectGetFlag(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CObject* object = ObjectArg(args);
    SetReal(result, object && (object->m_flags & Bit) ? 1.0 : 0.0);
}

void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CObject* object = ObjectArg(args);
    SetReal(result, object && object->m_usesPhysics ? 1.0 : 0.0);
}

void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, Object_IsDescendantOf(ObjectArg(args), ArgAsInt32(args, 1)) ? 1.0 : 0.0);
}

template <int32_t CObject::*Field>
void F_ObjectSetIndex(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CObject* object = ObjectArg(args)) object->*Field = ArgAsInt32(args, 1);
}

template <int32_t Bit>
void F_ObjectSetFlag(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CObject* object = ObjectArg(args);
    if (!object) return;
    if (ArgAsBool(args, 1)) object->m_flags |= Bit;
    else object->m_flags &= ~Bit;
}

void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    const int32_t parent = ArgAsInt32(args, 1);
    CObject* object = Object_Get(index);
    if (index == parent || !object) return;
    Object_RemoveInheritedEvents(object);
    if (parent < 0) {
        object->m_parentIndex = -1;
        object->m_parent = nullptr;
        Object_InheritEvents(object);
        Object_BuildEventLists();
        return;
    }
    const char* error = nullptr;
    if (!Object_Exists(parent)) error = "Setting a non-existing parent.";
    else if (Object_IsDescendantOf(Object_Get(parent), index)) error = "Creating a cycle in the parent relation.";
    if (error) {
        // The old parent's events come back before the error leaves the builtin.
        Object_InheritEvents(object);
        RaiseRuntimeErrorText(error);
        return;
    }
    object->m_parentIndex = parent;
    object->m_parent = Object_Get(parent);
    Object_BuildEventLists();
    Object_InheritEvents(object);
    Object_BuildEventLists();
}

void F_ObjectAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, double(Object_Add())); }

void F_ObjectDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0.0);
    const int32_t index = ArgAsInt32(args, 0);
    if (!Object_Exists(index)) {
        RaiseRuntimeErrorText("Trying to delete non-existing object.");
        return;
    }
    SetReal(result, Object_Delete(index) ? 1.0 : 0.0);
}

void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
    g_DebugConsole->Output("object_event_add :: deprecated function\n");
}

void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CObject* object = ObjectArg(args);
    if (!object) return;
    const int32_t type = ArgAsInt32(args, 1);
    const int32_t subtype = ArgAsInt32(args, 2);
    if (Object_ClearOwnEvent(object, type, subtype)) Object_BuildEventLists();
}

// ---- rooms ----

CRoom* RoomArg(RValue* args) { return Room_Get(ArgAsInt32(args, 0)); }

// The view of (room, view) arguments; none outside views 0..7.
RoomView* ViewArg(RValue* args) {
    CRoom* room = RoomArg(args);
    const int32_t view = ArgAsInt32(args, 1);
    if (!room || !room->views || view < 0 || view >= kRoomSlots) return nullptr;
    return &room->views[view];
}

void F_RoomExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, RoomArg(args) ? 1.0 : 0.0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    const char* name = Room_Exists(index) ? Room_GetName(index) : nullptr;
    RValue_SetString(&result, name ? name : "<undefined>");
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, double(Room_Add())); }

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    if (!Room_Exists(index)) return SetReal(result, -1.0);
    const int32_t copy = Room_Duplicate(index);
    // The copy's cameras outlive the room's end: the copy may be entered later.
    CRoom* room = Room_Get(copy);
    for (int32_t i = 0; room && room->views && i < kRoomSlots; ++i)
        if (CCamera* camera = g_CameraManager.Get(room->views[i].cameraId)) camera->SetTemporary(false);
    SetReal(result, double(copy));
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (!Room_Assign(ArgAsInt32(args, 0), ArgAsInt32(args, 1))) RaiseRuntimeErrorText("Error assigning a room.");
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    SetReal(result, room ? double(Room_AddInstanceRecord(room, ArgAsFloat(args, 1), ArgAsFloat(args, 2),
                                                         ArgAsInt32(args, 3)))
                         : -1.0);
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Room_ClearInstanceRecords(RoomArg(args));
}

template <int32_t CRoom::*Field>
void F_RoomSetSize(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CRoom* room = RoomArg(args)) room->*Field = ArgAsInt32(args, 1);
}

void F_RoomSetCaption(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    if (!room) return;
    const char* text = ArgAsString(args, 1);
    MemFree(room->caption);
    room->caption = DuplicateString(text ? text : "");
}

template <bool CRoom::*Field>
void F_RoomSetFlag(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CRoom* room = RoomArg(args)) room->*Field = ArgAsBool(args, 1);
}

void F_RoomSetBackgroundColour(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CRoom* room = RoomArg(args);
    if (!room) return;
    room->colour = uint32_t(ArgAsInt32(args, 1));
    room->showColour = ArgAsBool(args, 2);
}

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int, RValue* args) {
    RoomView* view = ViewArg(args);
    if (!view) return;
    view->enabled = ArgAsBool(args, 2);
    view->portX = ArgAsInt32(args, 3);
    view->portY = ArgAsInt32(args, 4);
    view->portW = ArgAsInt32(args, 5);
    view->portH = ArgAsInt32(args, 6);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const RoomView* view = ViewArg(args);
    const double items[5] = {view && view->enabled ? 1.0 : 0.0, view ? double(view->portX) : 0.0,
                             view ? double(view->portY) : 0.0, view ? double(view->portW) : 0.0,
                             view ? double(view->portH) : 0.0};
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(5);
    for (int32_t i = 0; i < 5; ++i) RValue_SetReal(&array->m_items[i], items[i]);
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (RoomView* view = ViewArg(args)) view->cameraId = ArgAsInt32(args, 2);
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const RoomView* view = ViewArg(args);
    SetReal(result, view ? double(view->cameraId) : -1.0);
}

// ---- scripts ----

// A script's function id for a script index or 100000 plus it; -1 for anything else.
int32_t ScriptFunctionId(int32_t id) {
    if (id >= kScriptFunctionIdBase) return Script_Exists(id - kScriptFunctionIdBase) ? id : -1;
    if (id >= 0 && Script_Exists(id)) return kScriptFunctionIdBase + id;
    return -1;
}

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, ScriptFunctionId(ArgAsInt32(args, 0)) >= 0 ? 1.0 : 0.0);
}

void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int32_t id;
    if (RValue_IsFunctionObject(&args[0])) {
        id = ScriptIdOfValue(&args[0]);
        if (id < 0) return;
    } else {
        id = ArgAsInt32(args, 0);
    }
    if (id >= kScriptFunctionIdBase) {
        RValue_SetString(&result, Script_GetDisplayName(id));
    } else if (id >= 0 && id < BuiltinFunctionCount()) {
        RValue_SetString(&result, BuiltinFunctionName(id));
    } else {
        RValue_SetString(&result, "<unknown>");
    }
}

// Calls function id `id` with the arguments; false when the id names neither a builtin nor a
// script. The script's arguments are consumed, so it gets copies.
bool CallFunctionId(int32_t id, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (id >= 0 && id < kScriptFunctionIdBase && id < BuiltinFunctionCount()) {
        BuiltinHandler handler = nullptr;
        BuiltinFunctionRecord* record = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        if (!handler) return false;
        handler(result, self, other, argc, args);
        return true;
    }
    if (id < kScriptFunctionIdBase || !Script_Exists(id - kScriptFunctionIdBase)) return false;
    std::vector<RValue> copies(size_t(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) {
        copies[size_t(i)] = Undefined();
        RValue_Copy(&copies[size_t(i)], &args[i]);
    }
    ScriptArguments arguments{argc, copies.data()};
    RValue value = Undefined();
    Script_Perform(id, self, other, argc, &value, &arguments);
    for (RValue& copy : copies) RValue_Free(&copy);
    RValue_Free(&result);
    result = value;
    return true;
}

void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t id = argc > 0 ? ArgAsInt32(args, 0) : -1;
    if (!CallFunctionId(id, result, self, other, argc > 0 ? argc - 1 : 0, argc > 0 ? args + 1 : args))
        RaiseRuntimeErrorText("Trying to execute non-existing script.");
}

void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue* items = nullptr;
    int32_t count = 0;
    if (argc >= 2 && RValue_Kind(&args[1]) == VALUE_ARRAY && args[1].pRefArray && args[1].pRefArray->m_length > 0) {
        items = args[1].pRefArray->m_items;
        count = args[1].pRefArray->m_length;
    }
    if (argc >= 3) {
        const int32_t length = count;
        const int32_t offset = ArgAsInt32(args, 2);
        if (offset < 0 || offset > length) {
            RaiseRuntimeError("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        if (items) items += offset;
        count -= offset;
    }
    if (argc >= 4) {
        const int32_t wanted = ArgAsInt32(args, 3);
        if (wanted < count) count = wanted < 0 ? 0 : wanted;
    }
    // The selected arguments are copied: a callee may change the array they came from.
    std::vector<RValue> selected(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        selected[size_t(i)] = Undefined();
        RValue_Copy(&selected[size_t(i)], &items[i]);
    }
    struct Release {
        std::vector<RValue>& values;
        ~Release() {
            for (RValue& v : values) RValue_Free(&v);
        }
    } release{selected};
    if (argc < 1) {
        RaiseRuntimeErrorText("Trying to execute non-existing script.");
        return;
    }
    if (g_RuntimeJSMode && RValue_IsFunctionObject(&args[0])) {
        std::vector<RValue*> pointers;
        for (RValue& v : selected) pointers.push_back(&v);
        CallMethod(self, other, &result, count, &args[0], pointers.data());
        return;
    }
    const int32_t id = RValue_IsFunctionObject(&args[0]) ? ScriptIdOfValue(&args[0]) : ArgAsInt32(args, 0);
    if (!CallFunctionId(id, result, self, other, count, selected.data()))
        RaiseRuntimeErrorText("Trying to execute non-existing script.");
}

// ---- timelines ----

CTimeLine* TimelineArg(RValue* args) { return TimeLine_Get(ArgAsInt32(args, 0)); }

void F_TimelineExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, TimelineArg(args) ? 1.0 : 0.0);
}

void F_TimelineGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetString(&result, TimeLine_GetName(ArgAsInt32(args, 0)));
}

void F_TimelineAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, double(TimeLine_Add())); }

void F_TimelineDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetReal(result, 0.0);
    const int32_t index = ArgAsInt32(args, 0);
    if (!TimeLine_Exists(index)) {
        RaiseRuntimeErrorText("Trying to delete non-existing timeline.");
        return;
    }
    SetReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

void F_TimelineClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CTimeLine* line = TimelineArg(args)) line->Clear();
}

void F_TimelineSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CTimeLine* line = TimelineArg(args);
    SetReal(result, line ? double(line->Size()) : -1.0);
}

void F_TimelineMaxMoment(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CTimeLine* line = TimelineArg(args);
    SetReal(result, !line ? -1.0 : line->Size() == 0 ? 0.0 : double(line->GetTime(line->Size() - 1)));
}

void F_TimelineMomentClear(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CTimeLine* line = TimelineArg(args)) line->DeleteMoment(ArgAsInt32(args, 1));
}

void F_TimelineMomentAddScript(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CTimeLine* line = TimelineArg(args);
    if (!line) return;
    const int32_t time = ArgAsInt32(args, 1);
    const int32_t script = RValue_IsFunctionObject(&args[2]) ? ScriptIdOfValue(&args[2]) : ArgAsInt32(args, 2);
    if (line->FindMoment(time) < 0) line->InsertMomentScript(time, script);
    else line->SetMomentScript(time, script);
}

void F_TimelineMomentAdd(RValue&, CInstance*, CInstance*, int, RValue*) {
    g_DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}

}  // namespace

void Builtins_RegisterResource() {
    RegisterBuiltin("object_exists", F_ObjectExists, 1, 0);
    RegisterBuiltin("object_get_name", F_ObjectGetName, 1, 0);
    RegisterBuiltin("object_get_sprite", F_ObjectGetIndex<&CObject::m_spriteIndex>, 1, 0);
    RegisterBuiltin("object_get_mask", F_ObjectGetIndex<&CObject::m_maskIndex>, 1, 0);
    RegisterBuiltin("object_get_parent", F_ObjectGetIndex<&CObject::m_parentIndex>, 1, 0);
    RegisterBuiltin("object_get_solid", F_ObjectGetFlag<OBJFLAG_SOLID>, 1, 0);
    RegisterBuiltin("object_get_visible", F_ObjectGetFlag<OBJFLAG_VISIBLE>, 1, 0);
    RegisterBuiltin("object_get_persistent", F_ObjectGetFlag<OBJFLAG_PERSISTENT>, 1, 0);
    RegisterBuiltin("object_get_physics", F_ObjectGetPhysics, 1, 0);
    RegisterBuiltin("object_is_ancestor", F_ObjectIsAncestor, 2, 0);
    RegisterBuiltin("object_set_sprite", F_ObjectSetIndex<&CObject::m_spriteIndex>, 2, 0);
    RegisterBuiltin("object_set_mask", F_ObjectSetIndex<&CObject::m_maskIndex>, 2, 0);
    RegisterBuiltin("object_set_solid", F_ObjectSetFlag<OBJFLAG_SOLID>, 2, 0);
    RegisterBuiltin("object_set_visible", F_ObjectSetFlag<OBJFLAG_VISIBLE>, 2, 0);
    RegisterBuiltin("object_set_persistent", F_ObjectSetFlag<OBJFLAG_PERSISTENT>, 2, 0);
    RegisterBuiltin("object_set_parent", F_ObjectSetParent, 2, 0);
    RegisterBuiltin("object_add", F_ObjectAdd, 0, 0);
    RegisterBuiltin("object_delete", F_ObjectDelete, 1, 0);
    RegisterBuiltin("object_event_add", F_ObjectEventAdd, 4, 0);
    RegisterBuiltin("object_event_clear", F_ObjectEventClear, 3, 0);

    RegisterBuiltin("room_exists", F_RoomExists, 1, 0);
    RegisterBuiltin("room_get_name", F_RoomGetName, 1, 0);
    RegisterBuiltin("room_add", F_RoomAdd, 0, 0);
    RegisterBuiltin("room_duplicate", F_RoomDuplicate, 1, 0);
    RegisterBuiltin("room_assign", F_RoomAssign, 2, 0);
    RegisterBuiltin("room_instance_add", F_RoomInstanceAdd, 4, 0);
    RegisterBuiltin("room_instance_clear", F_RoomInstanceClear, 1, 0);
    RegisterBuiltin("room_set_width", F_RoomSetSize<&CRoom::width>, 2, 0);
    RegisterBuiltin("room_set_height", F_RoomSetSize<&CRoom::height>, 2, 0);
    RegisterBuiltin("room_set_caption", F_RoomSetCaption, 2, 0);
    RegisterBuiltin("room_set_persistent", F_RoomSetFlag<&CRoom::persistent>, 2, 0);
    RegisterBuiltin("room_set_background_colour", F_RoomSetBackgroundColour, 3, 0);
    RegisterBuiltin("room_set_background_color", F_RoomSetBackgroundColour, 3, 0);
    RegisterBuiltin("room_set_view_enabled", F_RoomSetFlag<&CRoom::viewsEnabled>, 2, 0);
    if (g_GameHeader.newerFormat) {
        RegisterBuiltin("room_set_viewport", F_RoomSetViewport, 7, 0);
        RegisterBuiltin("room_get_viewport", F_RoomGetViewport, 2, 0);
        RegisterBuiltin("room_get_camera", F_RoomGetCamera, 2, 0);
        RegisterBuiltin("room_set_camera", F_RoomSetCamera, 3, 0);
    }

    RegisterBuiltin("script_exists", F_ScriptExists, 1, 0);
    RegisterBuiltin("script_get_name", F_ScriptGetName, 1, 0);
    RegisterBuiltin("script_execute", F_ScriptExecute, -1, 0);
    VM_SetScriptExecuteHandler(F_ScriptExecute);
    RegisterBuiltin("script_execute_ext", F_ScriptExecuteExt, -1, 0);

    RegisterBuiltin("timeline_exists", F_TimelineExists, 1, 0);
    RegisterBuiltin("timeline_get_name", F_TimelineGetName, 1, 0);
    RegisterBuiltin("timeline_add", F_TimelineAdd, 0, 0);
    RegisterBuiltin("timeline_delete", F_TimelineDelete, 1, 0);
    RegisterBuiltin("timeline_clear", F_TimelineClear, 1, 0);
    RegisterBuiltin("timeline_size", F_TimelineSize, 1, 0);
    RegisterBuiltin("timeline_max_moment", F_TimelineMaxMoment, 1, 0);
    RegisterBuiltin("timeline_moment_clear", F_TimelineMomentClear, 2, 0);
    RegisterBuiltin("timeline_moment_add_script", F_TimelineMomentAddScript, 3, 0);
    RegisterBuiltin("timeline_moment_add", F_TimelineMomentAdd, 3, 0);
}
