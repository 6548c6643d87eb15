// The object, room, script and timeline builtins: scripts make and edit object types, rooms and
// timelines at run time, query them, and call scripts and builtins by id. The records belong to
// their registries; here live the argument kinds, the answers for missing resources and the error
// texts. Invariant: a missing object, room, view or timeline is passed over silently with the
// builtin's default answer, except where a deleting, parenting or calling builtin raises its
// error. Main thread only.
#include <cstdio>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/RunState.h"
#include "gfx/CameraManager.h"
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
#include "world/Event_Dispatch.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/TimeLine.h"

namespace {

// ---- objects ----

CObject* ObjectArg(RValue* args, int argc) { return Object_Get(ParamI32(args, argc, 0)); }

BUILTIN(F_ObjectExists) { SetReal(result, ObjectArg(args, argc) ? 1.0 : 0.0); }

// The existence check comes before the name lookup; a missing object answers with the text
// "<undefined>", not with an undefined value.
BUILTIN(F_ObjectGetName) {
    const int32_t index = ParamI32(args, argc, 0);
    SetText(result, Object_Exists(index) ? Object_GetName(index) : "<undefined>");
}

// The field is a template argument, so each table row gets a plain function of its own with the
// handler signature. For object_get_parent, -1 can mean either a missing object or one without a
// parent.
template <int32_t CObject::*Field>
BUILTIN(F_ObjectGetIndex) {
    const CObject* object = ObjectArg(args, argc);
    SetReal(result, object ? double(object->*Field) : -1.0);
}

// A missing object answers 0, the same as a clear flag; scripts that must tell them apart need
// object_exists.
template <int32_t Bit>
BUILTIN(F_ObjectGetFlag) {
    const CObject* object = ObjectArg(args, argc);
    SetReal(result, object && (object->m_flags & Bit) ? 1.0 : 0.0);
}

BUILTIN(F_ObjectGetPhysics) {
    const CObject* object = ObjectArg(args, argc);
    SetReal(result, object && object->m_usesPhysics ? 1.0 : 0.0);
}

// The possible descendant comes first and the ancestor second, the same order as in the cycle
// check of F_ObjectSetParent.
BUILTIN(F_ObjectIsAncestor) {
    SetReal(result, Object_IsDescendantOf(ObjectArg(args, argc), ParamI32(args, argc, 1)) ? 1.0 : 0.0);
}

template <int32_t CObject::*Field>
BUILTIN(F_ObjectSetIndex) {
    if (CObject* object = ObjectArg(args, argc)) object->*Field = ParamI32(args, argc, 1);
}

// Changes only Bit; the other flags share the same word and must survive.
template <int32_t Bit>
BUILTIN(F_ObjectSetFlag) {
    CObject* object = ObjectArg(args, argc);
    if (!object) return;
    if (ParamFlag(args, argc, 1))
        object->m_flags |= Bit;
    else object->m_flags &= ~Bit;
}

// Inherited events are stripped while the object is still linked to its old parent, and each path
// after that calls Object_InheritEvents again. An exit added in between without that call would
// leave the object without its inherited events. Naming the object as its own parent returns
// before any of this, without an error.
BUILTIN(F_ObjectSetParent) {
    const int32_t index = ParamI32(args, argc, 0);
    const int32_t parent = ParamI32(args, argc, 1);
    CObject* object = Object_Get(index);
    if (index == parent || !object) return;
    Object_RemoveInheritedEvents(object);
    // Any negative number detaches the object, and is stored as -1 whatever its value.
    if (parent < 0) {
        object->m_parentIndex = -1;
        object->m_parent = nullptr;
        Object_InheritEvents(object);
        Object_BuildEventLists();
        return;
    }
    const char* error = nullptr;
    // Existence is tested before the parent is fetched for the cycle check. If B already descends
    // from A, giving A the parent B is refused, because the chain upwards from B would come back
    // to A.
    if (!Object_Exists(parent)) error = "Setting a non-existing parent.";
    else if (Object_IsDescendantOf(Object_Get(parent), index)) error = "Creating a cycle in the parent relation.";
    if (error) {
        // The old parent's events come back before the error leaves the builtin.
        Object_InheritEvents(object);
        RaiseRuntimeErrorText(error);
        return;
    }
    // The index and the pointer name the same parent and must change together; object_get_parent
    // reports the index.
    object->m_parentIndex = parent;
    object->m_parent = Object_Get(parent);
    Object_BuildEventLists();
    Object_InheritEvents(object);
    // The lists are built again because the inherited events were added after the previous build.
    Object_BuildEventLists();
}

BUILTIN(F_ObjectAdd) { SetReal(result, double(Object_Add())); }

BUILTIN(F_ObjectDelete) {
    // The 0 is in place before the error is raised, so that path never leaves an older value in
    // the result.
    SetReal(result, 0.0);
    const int32_t index = ParamI32(args, argc, 0);
    if (!Object_Exists(index)) {
        RaiseRuntimeErrorText("Trying to delete non-existing object.");
        return;
    }
    SetReal(result, Object_Delete(index) ? 1.0 : 0.0);
}

// Only prints a notice; no event is added and the result is not written. Its row keeps the name
// known to scripts that still call it.
BUILTIN(F_ObjectEventAdd) { g_DebugConsole->Output("object_event_add :: deprecated function\n"); }

BUILTIN(F_ObjectEventClear) {
    CObject* object = ObjectArg(args, argc);
    if (!object) return;
    const int32_t type = ParamI32(args, argc, 1);
    const int32_t subtype = ParamI32(args, argc, 2);
    // The lists are rebuilt only when Object_ClearOwnEvent reports true, which spares the work
    // otherwise.
    if (Object_ClearOwnEvent(object, type, subtype)) Object_BuildEventLists();
}

// ---- rooms ----

CRoom* RoomArg(RValue* args, int argc) { return Room_Get(ParamI32(args, argc, 0)); }

// The view of (room, view) arguments; none outside views 0..7.
RoomView* ViewArg(RValue* args, int argc) {
    CRoom* room = RoomArg(args, argc);
    const int32_t view = ParamI32(args, argc, 1);
    // A room may have no view array, so that is checked before indexing. The viewport and camera
    // builtins all come through here: on null the setters do nothing and the getters give their
    // defaults.
    if (!room || !room->views || view < 0 || view >= kRoomSlots) return nullptr;
    return &room->views[view];
}

BUILTIN(F_RoomExists) { SetReal(result, RoomArg(args, argc) ? 1.0 : 0.0); }

BUILTIN(F_RoomGetName) {
    const int32_t index = ParamI32(args, argc, 0);
    // The room may exist and still yield a null name; both cases end in "<undefined>".
    const char* name = Room_Exists(index) ? Room_GetName(index) : nullptr;
    SetText(result, name ? name : "<undefined>");
}

BUILTIN(F_RoomAdd) { SetReal(result, double(Room_Add())); }

BUILTIN(F_RoomDuplicate) {
    const int32_t index = ParamI32(args, argc, 0);
    if (!Room_Exists(index)) return SetReal(result, -1.0);
    const int32_t copy = Room_Duplicate(index);
    // The copy's cameras outlive the room's end: the copy may be entered later.
    CRoom* room = Room_Get(copy);
    // The loop condition also covers a copy that could not be fetched and one without views. Views
    // whose id names no camera are skipped.
    for (int32_t i = 0; room && room->views && i < kRoomSlots; ++i)
        if (CCamera* camera = g_CameraManager.Get(room->views[i].cameraId)) camera->SetTemporary(false);
    SetReal(result, double(copy));
}

BUILTIN(F_RoomAssign) {
    // Unlike the room setters, which pass over a missing room, a failed assignment raises an
    // error.
    if (!Room_Assign(ParamI32(args, argc, 0), ParamI32(args, argc, 1)))
        RaiseRuntimeErrorText("Error assigning a room.");
}

BUILTIN(F_RoomInstanceAdd) {
    CRoom* room = RoomArg(args, argc);
    SetReal(result, room ? double(Room_AddInstanceRecord(room, ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                                         ParamI32(args, argc, 3)))
                         : -1.0);
}

BUILTIN(F_RoomInstanceClear) { Room_ClearInstanceRecords(RoomArg(args, argc)); }

template <int32_t CRoom::*Field>
BUILTIN(F_RoomSetSize) {
    if (CRoom* room = RoomArg(args, argc)) room->*Field = ParamI32(args, argc, 1);
}

BUILTIN(F_RoomSetCaption) {
    CRoom* room = RoomArg(args, argc);
    if (!room) return;
    const char* text = ParamText(args, argc, 1);
    // The room owns its caption, so the old text is freed and the argument's text is duplicated
    // rather than pointed to. A null text becomes an empty string, so DuplicateString is not
    // handed null.
    MemFree(room->caption);
    room->caption = DuplicateString(text ? text : "");
}

template <bool CRoom::*Field>
BUILTIN(F_RoomSetFlag) {
    if (CRoom* room = RoomArg(args, argc)) room->*Field = ParamFlag(args, argc, 1);
}

BUILTIN(F_RoomSetBackgroundColour) {
    CRoom* room = RoomArg(args, argc);
    if (!room) return;
    // The cast keeps the bit pattern of a negative number: -1 is stored as 0xFFFFFFFF.
    room->colour = uint32_t(ParamI32(args, argc, 1));
    room->showColour = ParamFlag(args, argc, 2);
}

BUILTIN(F_RoomSetViewport) {
    RoomView* view = ViewArg(args, argc);
    if (!view) return;
    view->enabled = ParamFlag(args, argc, 2);
    view->portX = ParamI32(args, argc, 3);
    view->portY = ParamI32(args, argc, 4);
    view->portW = ParamI32(args, argc, 5);
    view->portH = ParamI32(args, argc, 6);
}

BUILTIN(F_RoomGetViewport) {
    const RoomView* view = ViewArg(args, argc);
    // The order is enabled, x, y, width, height. A missing view still gives five items, all zero,
    // so a script can index the array without checking its length.
    const double items[5] = {view && view->enabled ? 1.0 : 0.0, view ? double(view->portX) : 0.0,
                             view ? double(view->portY) : 0.0, view ? double(view->portW) : 0.0,
                             view ? double(view->portH) : 0.0};
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(5);
    for (int32_t i = 0; i < 5; ++i) RValue_SetReal(&array->m_items[i], items[i]);
    // The old value must be released before its pointer is overwritten. The new array then passes
    // to the result, and the kind has to be set along with the pointer so that later code reads it
    // as an array.
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}

BUILTIN(F_RoomSetCamera) {
    if (RoomView* view = ViewArg(args, argc)) view->cameraId = ParamI32(args, argc, 2);
}

BUILTIN(F_RoomGetCamera) {
    const RoomView* view = ViewArg(args, argc);
    SetReal(result, view ? double(view->cameraId) : -1.0);
}

// ---- scripts ----

// A script's function id for a script index or 100000 plus it; -1 for anything else.
int32_t ScriptFunctionId(int32_t id) {
    // With the base at 100000, both 5 and 100005 come out as 100005, provided script 5 exists. The
    // base is subtracted before the check because Script_Exists takes an index.
    if (id >= kScriptFunctionIdBase) return Script_Exists(id - kScriptFunctionIdBase) ? id : -1;
    if (id >= 0 && Script_Exists(id)) return kScriptFunctionIdBase + id;
    return -1;
}

// A small number means a script index here, whereas CallFunctionId takes it as a builtin id:
// script_exists(5) asks about script 5, but script_execute(5) calls builtin 5.
BUILTIN(F_ScriptExists) { SetReal(result, ScriptFunctionId(ParamI32(args, argc, 0)) >= 0 ? 1.0 : 0.0); }

BUILTIN(F_ScriptGetName) {
    int32_t id;
    if (RValue_IsFunctionObject(&args[0])) {
        id = ScriptIdOfValue(&args[0]);
        // A function object without a script id leaves the result as it was, unlike an unknown
        // number, which gives "<unknown>".
        if (id < 0) return;
    } else {
        id = ParamI32(args, argc, 0);
    }
    if (id >= kScriptFunctionIdBase) {
        SetText(result, Script_GetDisplayName(id));
    } else if (id >= 0 && id < BuiltinFunctionCount()) {
        SetText(result, BuiltinFunctionName(id));
    } else {
        SetText(result, "<unknown>");
    }
}

// Calls function id `id` with the arguments; false when the id names neither a builtin nor a
// script. The script's arguments are consumed, so it gets copies.
bool CallFunctionId(int32_t id, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // Builtin ids count up from 0 and script ids start at the base, so the two ranges never mix. A
    // builtin works directly on the caller's arguments, without copies.
    if (id >= 0 && id < kScriptFunctionIdBase && id < BuiltinFunctionCount()) {
        BuiltinHandler handler = nullptr;
        BuiltinFunctionRecord* record = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        // A slot without a handler counts as not found, which lets the calling builtin raise its
        // own error.
        if (!handler) return false;
        handler(result, self, other, argc, args);
        return true;
    }
    // Negative ids and those between the last builtin and the base end here too.
    if (id < kScriptFunctionIdBase || !Script_Exists(id - kScriptFunctionIdBase)) return false;
    std::vector<RValue> copies(size_t(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) {
        // Each slot is made a valid undefined value before RValue_Copy writes to it.
        copies[size_t(i)] = RValue_Undefined();
        RValue_Copy(&copies[size_t(i)], &args[i]);
    }
    // Holds a bare pointer into the vector, so copies must not grow or shrink until the script has
    // returned.
    ScriptArguments arguments{argc, copies.data()};
    // Starting from undefined means a script that returns nothing yields undefined rather than
    // whatever the result held before.
    RValue value = RValue_Undefined();
    Script_Perform(id, self, other, argc, &value, &arguments);
    for (RValue& copy : copies) RValue_Free(&copy);
    RValue_Free(&result);
    // What the local holds now belongs to the result, so it is not freed here.
    result = value;
    return true;
}

BUILTIN(F_ScriptExecute) {
    const int32_t id = argc > 0 ? ParamI32(args, argc, 0) : -1;
    // The callee does not see the id: script_execute(100002, 7, 8) passes two arguments, 7 and 8.
    // With no arguments at all the id is -1, which no function has, so the error is raised.
    if (!CallFunctionId(id, result, self, other, argc > 0 ? argc - 1 : 0, argc > 0 ? args + 1 : args))
        RaiseRuntimeErrorText("Trying to execute non-existing script.");
}

BUILTIN(F_ScriptExecuteExt) {
    RValue* items = nullptr;
    int32_t count = 0;
    // Anything but a non-empty array in the second place counts as no arguments, without an error.
    if (argc >= 2 && RValue_Kind(&args[1]) == VALUE_ARRAY && args[1].pRefArray && args[1].pRefArray->m_length > 0) {
        items = args[1].pRefArray->m_items;
        count = args[1].pRefArray->m_length;
    }
    if (argc >= 3) {
        const int32_t length = count;
        const int32_t offset = ParamI32(args, argc, 2);
        // An offset equal to the length is allowed and selects nothing. Without an array the
        // length is 0, so only offset 0 passes.
        if (offset < 0 || offset > length) {
            RaiseRuntimeError("array base offset %d is out of range 0..%d", offset, length);
            return;
        }
        if (items) items += offset;
        count -= offset;
    }
    if (argc >= 4) {
        const int32_t wanted = ParamI32(args, argc, 3);
        // The count can only shrink the selection. From an array of 5 with offset 2, three items
        // remain: a count of 10 still gives 3, and -1 gives 0.
        if (wanted < count) count = wanted < 0 ? 0 : wanted;
    }
    // The selected arguments are copied: a callee may change the array they came from.
    std::vector<RValue> selected(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        selected[size_t(i)] = RValue_Undefined();
        RValue_Copy(&selected[size_t(i)], &items[i]);
    }
    // Frees the copies on every way out below, including an error that unwinds. It is declared
    // after the vector and so destroyed before it, while its reference is still valid.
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
    // In this mode a function object is called directly as a method, without going through its id.
    // CallMethod wants an array of pointers; they stay valid because selected is not resized
    // again.
    if (g_RuntimeJSMode && RValue_IsFunctionObject(&args[0])) {
        std::vector<RValue*> pointers;
        for (RValue& v : selected) pointers.push_back(&v);
        CallMethod(self, other, &result, count, &args[0], pointers.data());
        return;
    }
    // Outside that mode a function object is reduced to its script id and takes the same path as a
    // number.
    const int32_t id = RValue_IsFunctionObject(&args[0]) ? ScriptIdOfValue(&args[0]) : ParamI32(args, argc, 0);
    if (!CallFunctionId(id, result, self, other, count, selected.data()))
        RaiseRuntimeErrorText("Trying to execute non-existing script.");
}

// ---- timelines ----

CTimeLine* TimelineArg(RValue* args, int argc) { return TimeLine_Get(ParamI32(args, argc, 0)); }

BUILTIN(F_TimelineExists) { SetReal(result, TimelineArg(args, argc) ? 1.0 : 0.0); }

BUILTIN(F_TimelineGetName) { SetText(result, TimeLine_GetName(ParamI32(args, argc, 0))); }

BUILTIN(F_TimelineAdd) { SetReal(result, double(TimeLine_Add())); }

BUILTIN(F_TimelineDelete) {
    SetReal(result, 0.0);
    const int32_t index = ParamI32(args, argc, 0);
    if (!TimeLine_Exists(index)) {
        RaiseRuntimeErrorText("Trying to delete non-existing timeline.");
        return;
    }
    SetReal(result, TimeLine_Delete(index) ? 1.0 : 0.0);
}

BUILTIN(F_TimelineClear) {
    if (CTimeLine* line = TimelineArg(args, argc)) line->Clear();
}

BUILTIN(F_TimelineSize) {
    const CTimeLine* line = TimelineArg(args, argc);
    // An empty timeline answers 0, so -1 is left to mean a missing one.
    SetReal(result, line ? double(line->Size()) : -1.0);
}

BUILTIN(F_TimelineMaxMoment) {
    const CTimeLine* line = TimelineArg(args, argc);
    // Takes the time of the last moment, which is the largest only while moments are kept in time
    // order: 10, 30, 60 gives 60. An empty timeline gives 0, the same as one whose last moment is
    // at 0.
    SetReal(result, !line ? -1.0 : line->Size() == 0 ? 0.0 : double(line->GetTime(line->Size() - 1)));
}

BUILTIN(F_TimelineMomentClear) {
    if (CTimeLine* line = TimelineArg(args, argc)) line->DeleteMoment(ParamI32(args, argc, 1));
}

BUILTIN(F_TimelineMomentAddScript) {
    CTimeLine* line = TimelineArg(args, argc);
    if (!line) return;
    const int32_t time = ParamI32(args, argc, 1);
    const int32_t script = RValue_IsFunctionObject(&args[2]) ? ScriptIdOfValue(&args[2]) : ParamI32(args, argc, 2);
    // A time holds one script through this builtin: a negative index from FindMoment means there
    // is no moment yet, so one is inserted, and otherwise the script at that time is replaced.
    if (line->FindMoment(time) < 0) line->InsertMomentScript(time, script);
    else line->SetMomentScript(time, script);
}

BUILTIN(F_TimelineMomentAdd) { g_DebugConsole->Output("timeline_moment_add :: deprecated function\n"); }

}  // namespace

const BuiltinRow kObjectRows[] = {
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetIndex<&CObject::m_spriteIndex>, 1},
    {"object_get_mask", F_ObjectGetIndex<&CObject::m_maskIndex>, 1},
    {"object_get_parent", F_ObjectGetIndex<&CObject::m_parentIndex>, 1},
    {"object_get_solid", F_ObjectGetFlag<OBJFLAG_SOLID>, 1},
    {"object_get_visible", F_ObjectGetFlag<OBJFLAG_VISIBLE>, 1},
    {"object_get_persistent", F_ObjectGetFlag<OBJFLAG_PERSISTENT>, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetIndex<&CObject::m_spriteIndex>, 2},
    {"object_set_mask", F_ObjectSetIndex<&CObject::m_maskIndex>, 2},
    {"object_set_solid", F_ObjectSetFlag<OBJFLAG_SOLID>, 2},
    {"object_set_visible", F_ObjectSetFlag<OBJFLAG_VISIBLE>, 2},
    {"object_set_persistent", F_ObjectSetFlag<OBJFLAG_PERSISTENT>, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_add", F_ObjectEventAdd, 4},
    {"object_event_clear", F_ObjectEventClear, 3},
};

// Both spellings of the background colour setter share one handler, so a change to it reaches both
// names.
const BuiltinRow kRoomRows[] = {
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_set_width", F_RoomSetSize<&CRoom::width>, 2},
    {"room_set_height", F_RoomSetSize<&CRoom::height>, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetFlag<&CRoom::persistent>, 2},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_view_enabled", F_RoomSetFlag<&CRoom::viewsEnabled>, 2},
};

// Room viewports and cameras, newer-format games only.
const BuiltinRow kRoomViewRows[] = {
    {"room_set_viewport", F_RoomSetViewport, 7},
    {"room_get_viewport", F_RoomGetViewport, 2},
    {"room_get_camera", F_RoomGetCamera, 2},
    {"room_set_camera", F_RoomSetCamera, 3},
};

// An argument count of -1 marks the handlers that take a varying number; they must check argc
// before reading an argument that may not have been given.
const BuiltinRow kScriptRows[] = {
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"script_execute_ext", F_ScriptExecuteExt, -1},
};

const BuiltinRow kTimelineRows[] = {
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineGetName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_clear", F_TimelineClear, 1},
    {"timeline_size", F_TimelineSize, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
};

void Builtins_RegisterResource() {
    RegisterRows(kObjectRows);
    RegisterRows(kRoomRows);
    // The game header must already be filled in when this runs, since its format decides whether
    // the viewport and camera names are registered.
    if (g_GameHeader.newerFormat) RegisterRows(kRoomViewRows);
    RegisterRows(kScriptRows);
    // The VM is also handed this handler directly, besides its table row, so its signature and its
    // argument order, id first, serve both routes.
    VM_SetScriptExecuteHandler(F_ScriptExecute);
    RegisterRows(kTimelineRows);
}
