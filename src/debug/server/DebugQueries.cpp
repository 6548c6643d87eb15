// The state queries of a connected debugger: instances, structs and the call stack with the
// game's state around it, written as the records the debugger reads. Objects travel as handles
// (their addresses); a handle coming back is only followed when the object table still holds a
// live object there, so a stale or made-up handle is answered like handle 0.
#include <cstring>
#include <string>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "ds/DS_Storage.h"
#include "game/RunState.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "platform/Console.h"
#include "room/Room_Class.h"
#include "runtime/GC.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"
#include "vm/VM_Context.h"
#include "vm/Variable_BuiltIn.h"
#include "world/GameHeader.h"
#include "world/Instance_Collision.h"

namespace {

// WriteGlobals leaves out variable ids below this and sends the rest relative to it, so id 100007
// travels as 7.
constexpr int32_t kFirstGlobalVariableId = 100000;
// Caps the frames WriteNestedFrames sends for one context; each parent context starts its own
// count.
constexpr int32_t kMostFramesPerContext = 100;
// Buffers are sent one chunk at a time: a request names a chunk number, and chunk 2 starts at byte
// 2048.
constexpr int64_t kDebugBufferChunk = 1024;

// Declared early because WriteInstanceRecord ends with a variable list and stands before the
// definition.
void WriteVariableList(DebugReply& reply, KQObjectBase* object);

// Widens the address to 64 bits, so a handle has the same size on the wire whatever the pointer
// size. Debug_LiveObject is the way back.
uint64_t HandleOf(const void* object) { return uint64_t(reinterpret_cast<uintptr_t>(object)); }

// The physics block's eighteen words, in order: name and whether the wire word is an integer.
struct PhysicsField {
    const char* variable;
    bool integer;
};
// The order here is the wire order. WriteInstanceRecord sends one 32-bit word per entry with no
// names, so moving, adding or dropping an entry shifts everything the reader finds behind it.
constexpr PhysicsField kPhysicsFields[18] = {
    {"phy_active", true},          {"phy_fixed_rotation", true},    {"phy_rotation", false},
    {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
    {"phy_speed_y", false},        {"phy_position_x", false},       {"phy_position_y", false},
    {"phy_angular_velocity", false}, {"phy_bullet", true},           {"phy_com_x", false},
    {"phy_com_y", false},          {"phy_dynamic", true},           {"phy_kinematic", true},
    {"phy_inertia", false},        {"phy_mass", false},             {"phy_sleeping", true},
};

// A builtin variable of the instance as a number; 0 when the getter fails or gives no number.
double BuiltinNumber(CInstance* instance, const char* name) {
    // The variable is looked up by name on each call. An unknown name or a record without a getter
    // ends as 0, which the reader can't tell from a real 0.
    const BuiltinVariableRecord* record = BuiltinVariable_Get(FindBuiltinVariable(name));
    if (!record || !record->getter) return 0.0;
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    if (!record->getter(instance, kBuiltinNoIndex, &v)) return 0.0;
    double number = 0.0;
    switch (RValue_Kind(&v)) {
        case VALUE_REAL:
        case VALUE_BOOL: number = v.val; break;
        case VALUE_INT32: number = v.v32; break;
        case VALUE_INT64: number = double(v.v64); break;
        default: break;
    }
    // The getter may have handed back a reference-counted value such as a string. It counts as 0
    // here, but its reference still has to be released.
    if (RValue_IsRefKind(v.kind)) RValue_Free(&v);
    return number;
}

void WriteInstanceRecord(DebugReply& reply, CInstance* in) {
    reply.U32(uint32_t(in->m_id));
    reply.U32(uint32_t(in->m_objectIndex));
    reply.F32(in->m_x);
    reply.F32(in->m_y);
    reply.F32(in->m_direction);
    reply.F32(in->m_friction);
    reply.F32(in->m_gravity);
    reply.F32(in->m_gravityDirection);
    reply.F32(in->m_hspeed);
    reply.F32(in->m_vspeed);
    reply.F32(in->m_speed);
    reply.F32(in->m_xPrevious);
    reply.F32(in->m_yPrevious);
    reply.U32(uint32_t(in->m_spriteIndex));
    reply.F32(in->m_imageAlpha);
    reply.F32(in->m_imageAngle);
    reply.U32(in->m_imageBlend);
    reply.F32(in->GetImageIndex());
    reply.U32(uint32_t(in->GetImageNumber()));
    reply.F32(in->m_imageSpeed);
    reply.F32(in->m_imageXScale);
    reply.F32(in->m_imageYScale);
    for (int32_t alarm : in->m_alarms) reply.U32(uint32_t(alarm));

    const PathTimelineState* pt = in->m_pPathTimeline;
    // Without path state a default-constructed one supplies the seven path words, so the fields
    // behind them keep their places.
    const PathTimelineState none;
    const PathTimelineState& p = pt ? *pt : none;
    reply.U32(uint32_t(p.pathIndex));
    reply.F32(p.pathPosition);
    reply.F32(p.pathPositionPrevious);
    reply.U32(uint32_t(p.pathEndAction));
    reply.F32(p.pathScale);
    reply.F32(p.pathSpeed);
    reply.F32(p.pathOrientation);
    reply.F32(in->m_xStart);
    reply.F32(in->m_yStart);
    reply.U32((in->m_instFlags & INSTFLAG_PERSISTENT) ? 1 : 0);
    reply.F32(in->m_depth);
    reply.U32((in->m_instFlags & INSTFLAG_VISIBLE) ? 1 : 0);
    reply.S32(in->m_maskIndex);
    reply.U32((in->m_instFlags & INSTFLAG_SOLID) ? 1 : 0);
    // The box is computed lazily. Without this step an instance that moved since the last
    // computation would report its old edges. It also means that this query can update the
    // instance.
    if (in->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
    reply.S32(in->m_bboxTop);
    reply.S32(in->m_bboxBottom);
    reply.S32(in->m_bboxLeft);
    reply.S32(in->m_bboxRight);
    // Size and origin go out scaled: a sprite 32 wide at an x scale of 0.5 gives 16, and a
    // negative scale gives a negative width. With no sprite, four zeros fill the same places.
    if (const CSprite* sprite = Sprite_Get(in->m_spriteIndex)) {
        reply.F32(float(sprite->width) * in->m_imageXScale);
        reply.F32(float(sprite->height) * in->m_imageYScale);
        reply.F32(float(sprite->xOrigin) * in->m_imageXScale);
        reply.F32(float(sprite->yOrigin) * in->m_imageYScale);
    } else {
        for (int i = 0; i < 4; ++i) reply.F32(0.0f);
    }
    for (const PhysicsField& field : kPhysicsFields) {
        // No getter is called for an instance without a physics object; each of its eighteen words
        // is plain 0.
        if (!in->m_pPhysicsObject) {
            reply.U32(0);
            continue;
        }
        const double v = BuiltinNumber(in, field.variable);
        // Integer fields are reduced to 0 or 1, so any non-zero result reads as true; the others
        // go out as 32-bit floats.
        if (field.integer) reply.U32(v != 0.0 ? 1 : 0);
        else reply.F32(float(v));
    }
    // Here a missing state is written as -1 for index, speed and position, not taken from the
    // default state used for the path words above.
    reply.U32(uint32_t(pt ? pt->timelineIndex : -1));
    reply.U32((in->m_instFlags & INSTFLAG_TIMELINE_RUNNING) ? 1 : 0);
    reply.F32(pt ? pt->timelineSpeed : -1.0f);
    reply.F32(pt ? pt->timelinePosition : -1.0f);
    reply.U32((in->m_instFlags & INSTFLAG_TIMELINE_LOOPS) ? 1 : 0);
    // The record is one word longer for games in the newer format, so the reader has to know the
    // format before it can find the variable list.
    if (g_GameHeader.newerFormat) reply.F32(float(in->m_layerId));
    // Comes last because its length varies; everything before it can be read at known positions.
    WriteVariableList(reply, in);
}

// Tells WriteStructRecord which links of a prototype chain to pass over. An object without a class
// name is not skipped.
bool IsSkippedClass(const KQObjectBase* object) {
    const char* name = object->ClassName();
    return name && (std::strcmp(name, "[[Instance]]") == 0 || std::strcmp(name, "[[Method]]") == 0);
}

// Visits the filled cells of a property map with their variable id. A null map counts as empty, so
// callers needn't check for one.
template <typename Visit>
void ForEachMapCell(const PropertyMap* map, Visit visit) {
    if (!map) return;
    map->ForEachListed([&](const PropertyMap::Slot& slot) {
        if (slot.value) visit(slot.key, slot.value);
    });
}

// Lists the struct's own members and then those of each prototype, by name. Nothing removes
// duplicates: a name held by both the struct and its prototype is sent twice, the struct's own
// first. The number of entries is known only at the end, so a zero is written first and patched
// afterwards.
void WriteStructRecord(DebugReply& reply, KQObjectBase* object) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t n = 0;
    // A prototype chain that loops back would never end: the walk is bounded by the table size.
    int32_t budget = g_ObjectTable.capacity + 1;
    for (KQObjectBase* o = object; o && budget-- > 0; o = o->m_prototype) {
        // Only this link's members are left out; the loop still moves on to its prototype and
        // still uses up budget.
        if (!o->m_propertyMap || IsSkippedClass(o)) continue;
        ForEachMapCell(o->m_propertyMap, [&](int32_t id, RValue* cell) {
            if (RValue_Kind(cell) == VALUE_UNSET) return;
            const RValue* value = cell;
            // A cell that holds a value is read again through the object, and that result is sent
            // if there is one. An undefined cell is sent as it stands, as is one whose read
            // returns null.
            if (RValue_Kind(cell) != VALUE_UNDEFINED)
                if (const RValue* read = o->GetPropertyRefRead(id)) value = read;
            reply.String(VariableNameOf(id));
            Debug_WriteValue(reply, value);
            ++n;
        });
    }
    reply.PatchU32(countAt, n);
}

// Writes a count and then pairs of variable id and value: first the slots, whose index is the id,
// then the property map. Unset entries are neither sent nor counted. With slots 1 and 3 set out of
// four and one map entry, the count is 3. Unlike WriteStructRecord it sends ids instead of names
// and doesn't follow prototypes.
void WriteVariableList(DebugReply& reply, KQObjectBase* object) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
    // The zero count is already written, so a null object leaves a complete, empty list.
    if (!object) return;
    uint32_t n = 0;
    if (object->m_slots) {
        for (int32_t id = 0; id < object->m_slotCapacity; ++id) {
            const RValue* v = &object->m_slots[id];
            if (RValue_Kind(v) == VALUE_UNSET) continue;
            reply.S32(id);
            Debug_WriteValue(reply, v);
            ++n;
        }
    }
    ForEachMapCell(object->m_propertyMap, [&](int32_t id, RValue* cell) {
        if (RValue_Kind(cell) == VALUE_UNSET) return;
        reply.S32(id);
        Debug_WriteValue(reply, cell);
        ++n;
    });
    reply.PatchU32(countAt, n);
}

}  // namespace

KQObjectBase* Debug_LiveObject(uint64_t handle) {
    // The range test matters where pointers have 32 bits: 0x100000010 would otherwise be cut to
    // 0x10 and could match an object the debugger never named.
    if (handle == 0 || handle > uint64_t(UINTPTR_MAX)) return nullptr;
    return GCObjectTable_FindLive(reinterpret_cast<const void*>(uintptr_t(handle)));
}

// Writes the kind word and then a payload whose size depends on the kind. Kinds without a case,
// such as undefined and unset, consist of the kind word alone. The reader has to know these sizes,
// because no length is sent for them.
void Debug_WriteValue(DebugReply& reply, const RValue* v) {
    reply.U32(v->kind);
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: {
            double d = v->val;
            uint64_t bits;
            // Copies the bits unchanged, so NaN payloads and negative zero reach the debugger
            // exactly.
            std::memcpy(&bits, &d, 8);
            reply.U64(bits);
            break;
        }
        case VALUE_STRING: reply.String(v->pRefString ? v->pRefString->Text() : nullptr); break;
        // Only the 64-bit payload is sent for these. An array's elements are not included;
        // Debug_WriteArrays sends elements.
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_INT64: reply.U64(uint64_t(v->v64)); break;
        // An object is sent as handle and object kind, never with its members, so objects that
        // refer to each other can't make the reply endless. A null object becomes handle 0 and
        // kind 0.
        case VALUE_OBJECT: {
            KQObjectBase* object = v->pObj;
            reply.U64(HandleOf(object));
            reply.S32(object ? object->m_objectKind : 0);
            break;
        }
        case VALUE_INT32: reply.S32(v->v32); break;
        default: break;
    }
}

// Each request entry is one 4-byte id. The answer repeats the id and adds 1 with the record, or 0
// alone when there is no such instance, so answers stay in step with the request.
void Debug_WriteInstances(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = request.Count(4);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = request.S32();
        reply.U32(uint32_t(id));
        CInstance* instance = Instance_FindById(id);
        if (!instance) {
            reply.U32(0);
            continue;
        }
        reply.U32(1);
        WriteInstanceRecord(reply, instance);
    }
}

// Each request entry is one 8-byte handle. A handle without a live object gets handle 0 and word 0
// back; otherwise the handle is repeated, followed by 1 and the member list.
void Debug_WriteStructs(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = request.Count(8);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t handle = request.U64();
        KQObjectBase* object = Debug_LiveObject(handle);
        if (!object) {
            reply.U64(0);
            reply.U32(0);
            continue;
        }
        reply.U64(handle);
        reply.U32(1);
        WriteStructRecord(reply, object);
    }
}

// ---- call stack and state ----

namespace {

void WriteObjectValue(DebugReply& reply, KQObjectBase* object) {
    RValue v{};
    // The temporary value only borrows the pointer. It takes no reference, so none is released.
    v.pObj = object;
    v.kind = VALUE_OBJECT;
    Debug_WriteValue(reply, &v);
}

// Self or other of a frame: the instance id, or 0xFFFFFFFF and the object as a value (the unset
// kind word alone when there is none).
void WriteInstanceReference(DebugReply& reply, KQObjectBase* object) {
    if (const CInstance* inst = Instance_Of(object)) {
        reply.U32(uint32_t(inst->m_id));
        return;
    }
    reply.U32(0xFFFFFFFFu);
    if (object) WriteObjectValue(reply, object);
    else reply.U32(VALUE_UNSET);
}

// Used for self and other of the running code only. With the script-objects flag even an instance
// goes out as an object value, and null as handle 0; the older frames use WriteInstanceReference
// whatever the flag says.
void WriteSelfOrOther(DebugReply& reply, KQObjectBase* object) {
    if (g_GeneralHeader.infoFlags & kInfoScriptObjects) WriteObjectValue(reply, object);
    else WriteInstanceReference(reply, object);
}

void WriteArguments(DebugReply& reply, const RValue* args, int32_t count) {
    // A null pointer or a negative count is sent as an empty list.
    if (!args || count < 0) count = 0;
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) Debug_WriteValue(reply, &args[i]);
}

// The arguments of the caller a frame returns to: those of the frame its caller runs in, when that
// frame lies inside the context's value stack.
const RValue* FrameArguments(const VMContext* context, const VMFrame* frame, int32_t* count) {
    *count = 0;
    // The marker is compared before any other field of the caller is used, so a position that
    // doesn't lead to a frame yields no arguments.
    const VMFrame* caller = frame->callerFramePosition == -1 ? nullptr : VMContext_FrameAt(context, frame->callerFramePosition);
    if (!caller || caller->marker != kVMFrameMarker) return nullptr;
    const int32_t n = caller->argCount;
    const RValue* args = VMFrameArgs(caller);
    // Arguments that end exactly at the end of the stack block still pass; one more would lie
    // outside it, and then none are sent.
    if (n <= 0 || reinterpret_cast<const uint8_t*>(args + n) > context->stackBlock + context->stackSize) return nullptr;
    *count = n;
    return args;
}

// The nested script frames of a context, newest first: the caller each one returns to.
uint32_t WriteNestedFrames(DebugReply& reply, const VMContext* context) {
    uint32_t written = 0;
    const VMFrame* frame = context->frame;
    // The walk ends at a null frame, at the cap, at a frame without a valid marker or caller
    // buffer, or after a frame whose caller position is -1. The marker test comes before anything
    // of the frame is written, so a frame is sent completely or not at all.
    while (frame && written < uint32_t(kMostFramesPerContext)) {
        if (frame->marker != kVMFrameMarker || !frame->callerBuffer) break;
        // Fields and order have to match those WriteCallFrames writes for a parent context, since
        // both kinds of entry share one list and one count.
        reply.U64(Debug_CodeAddress(frame->callerCode));
        reply.U32(uint32_t(frame->returnPosition));
        WriteInstanceReference(reply, frame->callerSelf);
        WriteInstanceReference(reply, frame->callerOther);
        int32_t argCount = 0;
        const RValue* args = FrameArguments(context, frame, &argCount);
        WriteArguments(reply, args, argCount);
        WriteVariableList(reply, frame->callerLocals);
        ++written;
        if (frame->callerFramePosition == -1) break;
        frame = VMContext_FrameAt(context, frame->callerFramePosition);
    }
    return written;
}

// Writes the running code's arguments first, then the older frames, newest first. Its code
// address, position, self and other were already written by Debug_WriteCallStack. The count covers
// nested frames and parent contexts together: two nested frames here plus a parent with one nested
// frame give 2 + 1 + 1 = 4.
void WriteCallFrames(DebugReply& reply, VMContext* current) {
    WriteArguments(reply, VMContext_Args(current), VMContext_ArgCount(current));
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t n = WriteNestedFrames(reply, current);
    for (VMContext* c = current->parent; c; c = c->parent) {
        // The parent's own position comes before its nested frames because those are the callers
        // it will return to, and so are older.
        reply.U64(Debug_CodeAddress(c->code));
        reply.U32(uint32_t(c->pc));
        WriteInstanceReference(reply, c->self);
        WriteInstanceReference(reply, c->other);
        WriteArguments(reply, VMContext_Args(c), VMContext_ArgCount(c));
        WriteVariableList(reply, c->locals);
        n += 1 + WriteNestedFrames(reply, c);
    }
    reply.PatchU32(countAt, n);
}

// When globals aren't asked for, or there is no global object, the zero count stays as the whole
// section.
void WriteGlobals(DebugReply& reply, bool asked) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
    if (!asked || !g_pGlobalObject) return;
    uint32_t n = 0;
    ForEachMapCell(g_pGlobalObject->m_propertyMap, [&](int32_t id, RValue* cell) {
        if (id < kFirstGlobalVariableId) return;
        const uint32_t kind = RValue_Kind(cell);
        if (kind == VALUE_UNSET) return;
        if (kind == VALUE_OBJECT) {
            const KQObjectBase* object = cell->pObj;
            // Null objects, functions and containers are left out of the globals and don't count.
            if (!object || object->m_objectKind == OBJECT_KIND_FUNCTION ||
                object->m_objectKind == OBJECT_KIND_CONTAINER)
                return;
        }
        reply.S32(id - kFirstGlobalVariableId);
        Debug_WriteValue(reply, cell);
        ++n;
    });
    reply.PatchU32(countAt, n);
}

// The order is list, stack, map, queue, priority, grid. It differs from WireContainer, where map
// comes before stack, so these words can't be indexed by wire kind.
void WriteContainerTableSizes(DebugReply& reply) {
    reply.U32(uint32_t(g_DsLists.count));
    reply.U32(uint32_t(g_DsStacks.count));
    reply.U32(uint32_t(g_DsMaps.count));
    reply.U32(uint32_t(g_DsQueues.count));
    reply.U32(uint32_t(g_DsPriorities.count));
    reply.U32(uint32_t(g_DsGrids.count));
}

// Sends id and object index for each instance on the room's active list; with no room, or when not
// asked, just the zero count.
void WriteInstanceList(DebugReply& reply, bool asked) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
    if (!asked || !g_CurrentRoom) return;
    uint32_t n = 0;
    for (CInstance* in = Room_ActiveHeadLinked(g_CurrentRoom); in; in = in->m_pNextActive) {
        reply.U32(uint32_t(in->m_id));
        reply.U32(uint32_t(in->m_objectIndex));
        ++n;
    }
    reply.PatchU32(countAt, n);
}

void WriteRenderStates(DebugReply& reply, bool asked) {
    if (!asked) {
        reply.U32(0);
        return;
    }
    // The number of words that follow: 35 render states, the colour, the alpha and a closing zero.
    // It has to change along with them.
    reply.U32(38);
    for (int i = 1; i <= 35; ++i) reply.U32(uint32_t(RenderStateManager::GetRenderState(i)));
    reply.U32(GR_GetColour() & 0xFFFFFFu);  // as draw_get_colour gives it: the alpha follows
    reply.U32(GR_GetAlphaByte());
    reply.U32(0);
}

void WriteTexturesAndSurfaces(DebugReply& reply, bool asked) {
    if (!asked) {
        reply.U32(0);
        reply.U32(0);
        return;
    }
    // Both counts stand in front of both lists, so two zeros are reserved together. The surface
    // count lies 4 bytes after the texture count, hence countsAt + 4 below. Texture ids follow
    // first, then pairs of surface id and texture id.
    const int32_t countsAt = reply.Position();
    reply.U32(0);
    reply.U32(0);
    uint32_t textures = 0;
    for (int32_t id = 0; id < GR_Texture_Count(); ++id) {
        // Ids can have gaps, so the count patched in may be lower than the upper bound of the
        // loop.
        if (!GR_Texture_Exists(id)) continue;
        reply.S32(id);
        ++textures;
    }
    // The callback gets its state through the user pointer, so the reply and the running count
    // travel together in this struct.
    struct Sink {
        DebugReply* reply;
        uint32_t n;
    } sink{&reply, 0};
    GR_Surface_ForEach(
        [](const Surface& surface, void* user) {
            auto* s = static_cast<Sink*>(user);
            s->reply->S32(surface.id);
            s->reply->S32(surface.textureId);
            ++s->n;
        },
        &sink);
    reply.PatchU32(countsAt, textures);
    reply.PatchU32(countsAt + 4, sink.n);
}

}  // namespace

// The request is one word of flags: 1 instances, 2 render states, 4 textures and surfaces, 8
// globals, 16 locals, 32 the record of self, 64 call frames. For example, 73 asks for frames,
// globals and instances. A section that wasn't asked for still writes its placeholder, so the
// reader can step over it.
void Debug_WriteCallStack(DebugReply& reply, DebugRequest& request) {
    const int32_t flags = request.S32();
    const bool paused = g_DebuggerPaused != 0;
    reply.U32(paused ? 1 : 0);
    // While the game runs the reply is short: globals, container table sizes and instances. The
    // other flags have no effect, and the console text and pending error are left for a paused
    // query.
    if (!paused) {
        WriteGlobals(reply, (flags & 8) != 0);
        WriteContainerTableSizes(reply);
        WriteInstanceList(reply, (flags & 1) != 0);
        return;
    }
    uint64_t used = 0, pools = 0;
    Debug_GetHeapUsage(&used, &pools);
    reply.U32(uint32_t(used));
    reply.U64(pools);
    if (VMContext* context = VMCurrentContext) {
        reply.U64(Debug_CodeAddress(context->code));
        reply.U32(uint32_t(context->pc));
        WriteSelfOrOther(reply, context->self);
        WriteSelfOrOther(reply, context->other);
        if (flags & 16) WriteVariableList(reply, context->locals);
        else reply.U32(0);
        CInstance* self = Instance_Of(context->self);
        // The record needs both the flag and a self that is an instance; when self is a struct the
        // answer is 0.
        if ((flags & 32) && self) {
            reply.U32(1);
            WriteInstanceRecord(reply, self);
        } else {
            reply.U32(0);
        }
        // All ones means the frames weren't asked for. Zero would read as an empty argument list.
        if (flags & 64) WriteCallFrames(reply, context);
        else reply.U32(0xFFFFFFFFu);
    } else {
        // With no code running, this takes the place of the code address and the rest of the code
        // section is missing. The reader has to check for it before reading on.
        reply.U64(0xFFFFFFFFFFFFFFFFull);
    }
    WriteGlobals(reply, (flags & 8) != 0);
    const std::string console = Debug_TakeCapturedConsole();
    reply.String(console.c_str());
    WriteContainerTableSizes(reply);
    WriteInstanceList(reply, (flags & 1) != 0);
    WriteRenderStates(reply, (flags & 2) != 0);
    WriteTexturesAndSurfaces(reply, (flags & 4) != 0);
    reply.String(g_DebuggerState.pendingError.c_str());
    // Cleared only after it has been written, so an error is reported once and the next paused
    // reply carries an empty string.
    g_DebuggerState.pendingError.clear();
}

// ---- arrays and buffers ----

void Debug_WriteArrays(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = request.Count(12);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t handle = request.U64();
        // The second word of each 12-byte entry is unused, but it must be read; otherwise the next
        // handle would start four bytes early.
        request.S32();
        KQObjectBase* object = Debug_LiveObject(handle);
        // The object kind is checked before the cast below, as a live handle may belong to
        // something other than an array. The refusal has the same size as the header of a real
        // answer.
        if (!object || object->m_objectKind != OBJECT_KIND_ARRAY) {
            reply.U64(0);
            reply.U32(0);
            reply.U32(0);
            reply.U32(0);
            continue;
        }
        const auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
        const int32_t length = array->m_items && array->m_length > 0 ? array->m_length : 0;
        reply.U64(handle);
        reply.U32(uint32_t(length));
        // The length is sent on both sides of a fixed zero, and all elements follow in this one
        // reply.
        reply.U32(0);
        reply.U32(uint32_t(length));
        for (int32_t k = 0; k < length; ++k) Debug_WriteValue(reply, &array->m_items[k]);
    }
}

void Debug_WriteBuffers(DebugReply& reply, DebugRequest& request) {
    const int32_t count = request.SignedCount(8);
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = request.S32();
        const uint32_t chunk = request.U32();
        reply.U32(uint32_t(id));
        // The buffer that carries the debugger's requests is answered like a missing one.
        IBuffer* buffer = id == Debug_RequestBufferHandle() ? nullptr : GetBuffer(id);
        if (!buffer) {
            reply.U32(0xFFFFFFFFu);
            continue;
        }
        const int64_t size = buffer->Size() > 0 ? buffer->Size() : 0;
        int64_t offset = int64_t(chunk) * kDebugBufferChunk;
        // A chunk past the end falls back to the last one that holds data. With 2500 bytes, chunk
        // 9 would start at 9216, so (2499 / 1024) * 1024 = 2048 is used and 452 bytes are sent.
        // Taking size - 1 matters for exact multiples: 2048 bytes give 1024, not an empty chunk at
        // 2048. The offset in the reply is the adjusted one.
        if (offset >= size) offset = size > 0 ? (size - 1) / kDebugBufferChunk * kDebugBufferChunk : 0;
        int64_t length = size - offset;
        if (length < 0) length = 0;
        if (length > kDebugBufferChunk) length = kDebugBufferChunk;
        reply.U32(uint32_t(size));
        reply.U32(uint32_t(buffer->Kind()));
        reply.U32(uint32_t(buffer->Alignment()));
        reply.U32(uint32_t(buffer->Position()));
        reply.U32(uint32_t(offset));
        reply.U32(uint32_t(length));
        if (length > 0 && buffer->Data()) reply.Bytes(buffer->Data() + offset, int32_t(length));
    }
}

// ---- containers ----

namespace {

// The container kinds of the wire (not the store rule's kinds).
enum WireContainer : uint32_t { kWireList, kWireMap, kWireStack, kWireQueue, kWirePriority, kWireGrid };
// The numbering above is the wire's, with grid as the highest value; Debug_WriteContainers relies
// on that to recognise unknown kinds.
constexpr int32_t kMostElementsPerPage = 50;
// A grid of 20 by 20 cells is still sent whole; one of 20 by 21 has to be fetched by column.
constexpr int64_t kMostGridCellsWhole = 400;

// Total, then the count sent from `start` (which a negative request turns into 0).
int32_t WritePaging(DebugReply& reply, int32_t total, int32_t* start) {
    int32_t count;
    // A negative start asks for everything or nothing: 50 elements are all sent, while 51 give the
    // total with a count of 0, and the reader then asks for pages. From 0 upwards it is a page:
    // with 120 elements, start 0 gives 50 and start 100 gives the last 20.
    if (*start < 0) {
        *start = 0;
        count = total <= kMostElementsPerPage ? total : 0;
    } else {
        const int64_t left = int64_t(total) - *start;
        count = left <= kMostElementsPerPage ? int32_t(left) : kMostElementsPerPage;
    }
    reply.U32(uint32_t(total));
    reply.U32(uint32_t(count));
    // Never below 0, so the callers' loops simply don't run when the start lies past the end.
    return count > 0 ? count : 0;
}

double AsNumber(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v->val;
        case VALUE_INT32: return v->v32;
        case VALUE_INT64: return double(v->v64);
        default: return 0.0;
    }
}

// Unlike Debug_WriteValue this sends no kind word, just the eight bytes.
void WriteF64(DebugReply& reply, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    reply.U64(bits);
}

// The container under a wire kind and handle, or null when the slot is empty or out of range.
void* Container(uint32_t kind, int32_t handle) {
    // The result has lost its type, so it must be used together with the same kind, which picks
    // the cast again later.
    switch (kind) {
        case kWireList: return g_DsLists.Get(handle);
        case kWireMap: return g_DsMaps.Get(handle);
        case kWireStack: return g_DsStacks.Get(handle);
        case kWireQueue: return g_DsQueues.Get(handle);
        case kWirePriority: return g_DsPriorities.Get(handle);
        case kWireGrid: return g_DsGrids.Get(handle);
        default: return nullptr;
    }
}

void WriteMapPage(DebugReply& reply, const CDS_Map* map, int32_t start) {
    const int32_t count = WritePaging(reply, map->Size(), &start);
    int32_t position = 0, written = 0;
    map->ForEach([&](const CDS_Map::Entry& entry) {
        // An entry's position in the walk serves as its index, the same one ElementSlot counts by.
        // The walk isn't stopped after the page; later entries are just ignored.
        if (position++ < start || written >= count) return;
        Debug_WriteValue(reply, &entry.key);
        Debug_WriteValue(reply, &entry.value);
        ++written;
    });
    if (written < count)
        g_DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), start, count);
}

// Grids are paged by column, not by element: start is a column, and one whole column is sent. A
// negative start sends all columns of a small grid, and of a larger one only the dimensions with a
// column count of 0. Cells run down each column before moving to the next.
void WriteGrid(DebugReply& reply, const CDS_Grid* grid, int32_t start) {
    const int32_t width = grid->m_width, height = grid->m_height;
    int32_t columns = 1;
    if (start < 0) {
        start = 0;
        columns = grid->CellCount() <= kMostGridCellsWhole ? width : 0;
    }
    // A column outside the grid has no cells to send.
    if (start >= width) columns = 0;
    reply.U32(uint32_t(width));
    reply.U32(uint32_t(height));
    reply.U32(uint32_t(columns));
    for (int32_t x = start; x < start + columns; ++x)
        for (int32_t y = 0; y < height; ++y) Debug_WriteValue(reply, grid->Cell(x, y));
}

// WritePaging turns a negative start into 0 in this function's own copy, so it has to run before
// start is used as an index.
void WriteContainerBody(DebugReply& reply, uint32_t kind, void* container, int32_t start) {
    switch (kind) {
        case kWireList: {
            auto* list = static_cast<CDS_List*>(container);
            const int32_t count = WritePaging(reply, list->Size(), &start);
            for (int32_t i = 0; i < count; ++i) Debug_WriteValue(reply, &list->m_values[start + i]);
            break;
        }
        case kWireMap: {
            // Holds the containers' lock until the end of this case, so the map can't change under
            // the walk by code that takes the same lock.
            DsLockScope lock;
            WriteMapPage(reply, static_cast<CDS_Map*>(container), start);
            break;
        }
        case kWireStack: {
            auto* stack = static_cast<CDS_Stack*>(container);
            const int32_t count = WritePaging(reply, stack->Size(), &start);
            // Counts down from the top of the stack: with ten values, element 0 is m_values[9].
            for (int32_t i = 0; i < count; ++i) Debug_WriteValue(reply, &stack->m_values[stack->m_count - 1 - start - i]);
            break;
        }
        case kWireQueue: {
            auto* queue = static_cast<CDS_Queue*>(container);
            const int32_t count = WritePaging(reply, queue->Size(), &start);
            // Positions count from the head, not from the start of the storage: with the head at
            // 3, element 2 is m_values[5].
            for (int32_t i = 0; i < count; ++i) Debug_WriteValue(reply, &queue->m_values[queue->m_head + start + i]);
            break;
        }
        case kWirePriority: {
            auto* priority = static_cast<CDS_Priority*>(container);
            const int32_t count = WritePaging(reply, priority->Size(), &start);
            // The two arrays run in parallel. Pairs go out in storage order, not sorted by
            // priority.
            for (int32_t i = 0; i < count; ++i) {
                Debug_WriteValue(reply, &priority->m_values[start + i]);
                WriteF64(reply, AsNumber(&priority->m_priorities[start + i]));
            }
            break;
        }
        case kWireGrid: WriteGrid(reply, static_cast<CDS_Grid*>(container), start); break;
        default: break;
    }
}

// The slot of the element a set request names, or null when it does not exist. Map entries are
// found under "DsMutex", which the caller holds.
RValue* ElementSlot(uint32_t kind, void* container, int32_t index, int32_t row) {
    // Index means the same as in the pages sent out: 0 is the top of a stack and the head of a
    // queue. For a grid it is the column, and row is used for nothing else.
    if (index < 0) return nullptr;
    switch (kind) {
        case kWireList: return static_cast<CDS_List*>(container)->GetItem(index);
        case kWireMap: {
            RValue* slot = nullptr;
            int32_t position = 0;
            static_cast<CDS_Map*>(container)->ForEach([&](const CDS_Map::Entry& entry) {
                // ForEach hands out const entries, hence the cast. Only the value is ever
                // replaced; changing a key in place would upset the map's lookup.
                if (position++ == index) slot = const_cast<RValue*>(&entry.value);
            });
            return slot;
        }
        case kWireStack: {
            auto* stack = static_cast<CDS_Stack*>(container);
            return index < stack->m_count ? &stack->m_values[stack->m_count - 1 - index] : nullptr;
        }
        case kWireQueue: {
            auto* queue = static_cast<CDS_Queue*>(container);
            return index < queue->Size() ? &queue->m_values[queue->m_head + index] : nullptr;
        }
        case kWirePriority: {
            auto* priority = static_cast<CDS_Priority*>(container);
            return index < priority->m_count ? &priority->m_values[index] : nullptr;
        }
        case kWireGrid: {
            auto* grid = static_cast<CDS_Grid*>(container);
            return grid->Inside(index, row) ? grid->Cell(index, row) : nullptr;
        }
        default: return nullptr;
    }
}

// Returns the container's own proxy field by reference. Any kind not listed is treated as a grid,
// so call it only after ElementSlot has found a slot, which rules out unknown kinds.
DS_GCProxy*& ProxyOf(uint32_t kind, void* container, int32_t* storeKind) {
    switch (kind) {
        case kWireList: *storeKind = kDsKindList; return static_cast<CDS_List*>(container)->m_proxy;
        case kWireMap: *storeKind = kDsKindMap; return static_cast<CDS_Map*>(container)->m_proxy;
        case kWireStack: *storeKind = kDsKindStack; return static_cast<CDS_Stack*>(container)->m_proxy;
        case kWireQueue: *storeKind = kDsKindQueue; return static_cast<CDS_Queue*>(container)->m_proxy;
        case kWirePriority: *storeKind = kDsKindPriority; return static_cast<CDS_Priority*>(container)->m_proxy;
        default: *storeKind = kDsKindGrid; return static_cast<CDS_Grid*>(container)->m_proxy;
    }
}

// A wire string: u32 length with the terminator, the bytes; cut to the request.
std::string ReadString(DebugRequest& request) {
    const uint32_t n = request.U32();
    // A length greater than what is left is cut: 100 announced with 12 bytes left reads 12. The
    // comparison is unsigned, so a huge length can't turn negative.
    const int32_t take = n > uint32_t(request.Remaining()) ? request.Remaining() : int32_t(n);
    const char* at = reinterpret_cast<const char*>(request.Bytes() + request.Position());
    std::string text(at, size_t(take));
    request.Skip(take);
    // The text ends at the first zero byte, which drops the terminator and anything behind it.
    const size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

void Debug_WriteContainers(DebugReply& reply, DebugRequest& request) {
    const uint32_t count = request.Count(12);
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = request.U32();
        const int32_t handle = request.S32();
        const int32_t start = request.S32();
        reply.U32(kind);
        reply.U32(uint32_t(handle));
        // The reader sees the adjusted start, but the original is passed on below, because a
        // negative value there selects the whole-or-nothing answer.
        reply.U32(uint32_t(start < 0 ? 0 : start));
        // An unknown kind gets just the three words above, without the marker for a missing
        // container.
        if (kind > kWireGrid) continue;
        void* container = Container(kind, handle);
        if (!container) {
            reply.U32(0xFFFFFFFFu);
            continue;
        }
        WriteContainerBody(reply, kind, container, start);
    }
}

void Debug_SetContainerElement(DebugReply& reply, DebugRequest& request) {
    const uint32_t kind = request.U32();
    const int32_t handle = request.S32();
    const int32_t index = request.S32();
    const int32_t row = request.S32();
    const uint32_t valueKind = request.U32();
    RValue value{};
    // Only strings and reals can be set. Whatever other kind the request names, eight bytes are
    // read as a double and stored as a real.
    if (valueKind == VALUE_STRING) {
        const std::string text = ReadString(request);
        RValue_SetString(&value, text.c_str());
    } else {
        const uint64_t bits = request.U64();
        double d;
        std::memcpy(&d, &bits, 8);
        value.val = d;
        value.kind = VALUE_REAL;
    }
    bool written = false;
    if (void* container = Container(kind, handle)) {
        const bool map = kind == kWireMap;
        // The lock has to span both the search and the store, since the slot pointer found in the
        // map is good only while the map stays unchanged.
        if (map) DsLock();
        if (RValue* slot = ElementSlot(kind, container, index, row)) {
            int32_t storeKind = 0;
            DsStoreInto(ProxyOf(kind, container, &storeKind), storeKind, container, slot, &value);
            written = true;
        }
        if (map) DsUnlock();
    }
    // Releases the temporary string's own reference, whether or not a slot was found.
    if (RValue_IsRefKind(value.kind)) RValue_Free(&value);
    reply.U32(written ? 1 : 0);
}
