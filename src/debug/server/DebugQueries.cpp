// The state queries of a connected debugger: instances, structs and the call stack with the
// game's state around it, written as the records the debugger reads. Objects travel as handles
// (their addresses); a handle coming back is only followed when the object table still holds a
// live object there, so a stale or made-up handle is answered like handle 0.
#include <cstring>
#include <string>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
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

constexpr int32_t kFirstGlobalVariableId = 100000;
constexpr int32_t kMostFramesPerContext = 100;
constexpr int64_t kDebugBufferChunk = 1024;

void WriteVariableList(DebugReply& reply, KQObjectBase* object);

uint64_t HandleOf(const void* object) { return uint64_t(reinterpret_cast<uintptr_t>(object)); }

// The physics block's eighteen words, in order: name and whether the wire word is an integer.
struct PhysicsField {
    const char* variable;
    bool integer;
};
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
    if (in->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
    reply.S32(in->m_bboxTop);
    reply.S32(in->m_bboxBottom);
    reply.S32(in->m_bboxLeft);
    reply.S32(in->m_bboxRight);
    if (const CSprite* sprite = Sprite_Get(in->m_spriteIndex)) {
        reply.F32(float(sprite->width) * in->m_imageXScale);
        reply.F32(float(sprite->height) * in->m_imageYScale);
        reply.F32(float(sprite->xOrigin) * in->m_imageXScale);
        reply.F32(float(sprite->yOrigin) * in->m_imageYScale);
    } else {
        for (int i = 0; i < 4; ++i) reply.F32(0.0f);
    }
    for (const PhysicsField& field : kPhysicsFields) {
        if (!in->m_pPhysicsObject) {
            reply.U32(0);
            continue;
        }
        const double v = BuiltinNumber(in, field.variable);
        if (field.integer) reply.U32(v != 0.0 ? 1 : 0);
        else reply.F32(float(v));
    }
    reply.U32(uint32_t(pt ? pt->timelineIndex : -1));
    reply.U32((in->m_instFlags & INSTFLAG_TIMELINE_RUNNING) ? 1 : 0);
    reply.F32(pt ? pt->timelineSpeed : -1.0f);
    reply.F32(pt ? pt->timelinePosition : -1.0f);
    reply.U32((in->m_instFlags & INSTFLAG_TIMELINE_LOOPS) ? 1 : 0);
    if (g_GameHeader.newerFormat) reply.F32(float(in->m_layerId));
    WriteVariableList(reply, in);
}

bool IsSkippedClass(const KQObjectBase* object) {
    const char* name = object->m_className;
    return name && (std::strcmp(name, "[[Instance]]") == 0 || std::strcmp(name, "[[Method]]") == 0);
}

template <typename Visit>
void ForEachMapCell(const PropertyMap* map, Visit visit) {
    if (!map) return;
    const auto* slots = map->Slots();
    for (uint32_t i = 0; slots && i < map->SlotCount(); ++i)
        if (slots[i].hash != 0 && slots[i].value) visit(slots[i].key, slots[i].value);
}

void WriteStructRecord(DebugReply& reply, KQObjectBase* object) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t n = 0;
    // A prototype chain that loops back would never end: the walk is bounded by the table size.
    int32_t budget = g_ObjectTable.capacity + 1;
    for (KQObjectBase* o = object; o && budget-- > 0; o = o->m_prototype) {
        if (!o->m_propertyMap || IsSkippedClass(o)) continue;
        ForEachMapCell(o->m_propertyMap, [&](int32_t id, RValue* cell) {
            if (RValue_Kind(cell) == VALUE_UNSET) return;
            const RValue* value = cell;
            if (RValue_Kind(cell) != VALUE_UNDEFINED)
                if (const RValue* read = o->GetPropertyRefRead(id)) value = read;
            reply.String(VariableNameOf(id));
            Debug_WriteValue(reply, value);
            ++n;
        });
    }
    reply.PatchU32(countAt, n);
}

void WriteVariableList(DebugReply& reply, KQObjectBase* object) {
    const int32_t countAt = reply.Position();
    reply.U32(0);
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
    if (handle == 0 || handle > uint64_t(UINTPTR_MAX)) return nullptr;
    return GCObjectTable_FindLive(reinterpret_cast<const void*>(uintptr_t(handle)));
}

void Debug_WriteValue(DebugReply& reply, const RValue* v) {
    reply.U32(v->kind);
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: {
            double d = v->val;
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            reply.U64(bits);
            break;
        }
        case VALUE_STRING: reply.String(v->pRefString ? v->pRefString->Text() : nullptr); break;
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_INT64: reply.U64(uint64_t(v->v64)); break;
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

void Debug_WriteInstances(DebugReply& reply, DebugRequest& request) {
    const uint32_t n = request.U32();
    // Every id takes four request bytes: a count beyond them is cut.
    const uint32_t most = uint32_t(request.Remaining() / 4);
    const uint32_t count = n > most ? most : n;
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

void Debug_WriteStructs(DebugReply& reply, DebugRequest& request) {
    const uint32_t n = request.U32();
    const uint32_t most = uint32_t(request.Remaining() / 8);
    const uint32_t count = n > most ? most : n;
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

// Self or other of a frame: the instance id, or 0xFFFFFFFF and the object as a value (the unset
// kind word alone when there is none).
void WriteInstanceReference(DebugReply& reply, KQObjectBase* object) {
    if (object && object->m_objectKind == OBJECT_KIND_INSTANCE) {
        reply.U32(uint32_t(static_cast<CInstance*>(object)->m_id));
        return;
    }
    reply.U32(0xFFFFFFFFu);
    if (!object) {
        reply.U32(VALUE_UNSET);
        return;
    }
    RValue v{};
    v.pObj = object;
    v.kind = VALUE_OBJECT;
    Debug_WriteValue(reply, &v);
}

void WriteSelfOrOther(DebugReply& reply, KQObjectBase* object) {
    if (g_GeneralHeader.infoFlags & kInfoScriptObjects) {
        RValue v{};
        v.pObj = object;
        v.kind = VALUE_OBJECT;
        Debug_WriteValue(reply, &v);
    } else {
        WriteInstanceReference(reply, object);
    }
}

void WriteArguments(DebugReply& reply, const RValue* args, int32_t count) {
    if (!args || count < 0) count = 0;
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) Debug_WriteValue(reply, &args[i]);
}

// The arguments a frame saved for its caller, when they lie inside the context's value stack.
const RValue* FrameArguments(const VMContext* context, const VMFrame* frame, int32_t* count) {
    *count = 0;
    const int32_t n = frame->callerArgCount;
    const int32_t distance = frame->callerArgPosition;
    if (n <= 0 || !context->stackBlock || distance <= 0 || distance > context->stackSize) return nullptr;
    if (int64_t(n) * int64_t(sizeof(RValue)) > int64_t(distance)) return nullptr;
    *count = n;
    return reinterpret_cast<const RValue*>(context->stackBlock + context->stackSize - distance);
}

// The nested script frames of a context, newest first: the caller each one returns to.
uint32_t WriteNestedFrames(DebugReply& reply, const VMContext* context) {
    uint32_t written = 0;
    const VMFrame* frame = context->frame;
    while (frame && written < uint32_t(kMostFramesPerContext)) {
        if (frame->marker != kVMFrameMarker || !frame->callerBuffer) break;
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

void WriteCallFrames(DebugReply& reply, VMContext* current) {
    WriteArguments(reply, current->args, current->argCount);
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t n = WriteNestedFrames(reply, current);
    for (VMContext* c = current->parent; c; c = c->parent) {
        reply.U64(Debug_CodeAddress(c->code));
        reply.U32(uint32_t(c->pc));
        WriteInstanceReference(reply, c->self);
        WriteInstanceReference(reply, c->other);
        WriteArguments(reply, c->args, c->argCount);
        WriteVariableList(reply, c->locals);
        n += 1 + WriteNestedFrames(reply, c);
    }
    reply.PatchU32(countAt, n);
}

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

void WriteContainerTableSizes(DebugReply& reply) {
    reply.U32(uint32_t(g_DsLists.count));
    reply.U32(uint32_t(g_DsStacks.count));
    reply.U32(uint32_t(g_DsMaps.count));
    reply.U32(uint32_t(g_DsQueues.count));
    reply.U32(uint32_t(g_DsPriorities.count));
    reply.U32(uint32_t(g_DsGrids.count));
}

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
    const int32_t countsAt = reply.Position();
    reply.U32(0);
    reply.U32(0);
    uint32_t textures = 0;
    for (int32_t id = 0; id < GR_Texture_Count(); ++id) {
        if (!GR_Texture_Exists(id)) continue;
        reply.S32(id);
        ++textures;
    }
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

void Debug_WriteCallStack(DebugReply& reply, DebugRequest& request) {
    const int32_t flags = request.S32();
    const bool paused = g_DebuggerPaused != 0;
    reply.U32(paused ? 1 : 0);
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
        KQObjectBase* self = context->self;
        if ((flags & 32) && self && self->m_objectKind == OBJECT_KIND_INSTANCE) {
            reply.U32(1);
            WriteInstanceRecord(reply, static_cast<CInstance*>(self));
        } else {
            reply.U32(0);
        }
        if (flags & 64) WriteCallFrames(reply, context);
        else reply.U32(0xFFFFFFFFu);
    } else {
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
    g_DebuggerState.pendingError.clear();
}

// ---- arrays and buffers ----

void Debug_WriteArrays(DebugReply& reply, DebugRequest& request) {
    const uint32_t n = request.U32();
    const uint32_t most = uint32_t(request.Remaining() / 12);
    const uint32_t count = n > most ? most : n;
    reply.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t handle = request.U64();
        request.S32();
        KQObjectBase* object = Debug_LiveObject(handle);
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
        reply.U32(0);
        reply.U32(uint32_t(length));
        for (int32_t k = 0; k < length; ++k) Debug_WriteValue(reply, &array->m_items[k]);
    }
}

void Debug_WriteBuffers(DebugReply& reply, DebugRequest& request) {
    const int32_t n = request.S32();
    const int32_t most = request.Remaining() / 8;
    const int32_t count = n < 0 ? 0 : (n > most ? most : n);
    reply.U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = request.S32();
        const uint32_t chunk = request.U32();
        reply.U32(uint32_t(id));
        IBuffer* buffer = id == Debug_RequestBufferHandle() ? nullptr : GetBuffer(id);
        if (!buffer) {
            reply.U32(0xFFFFFFFFu);
            continue;
        }
        const int64_t size = buffer->Size() > 0 ? buffer->Size() : 0;
        int64_t offset = int64_t(chunk) * kDebugBufferChunk;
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
