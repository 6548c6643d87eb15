/*
 * Sends each layer element to the drawing routine for its type, and wraps the script, shader and
 * effect calls made around a layer. An instance element passes a visibility test first, then draws
 * through its object's draw event or, without one, its sprite. Script and effect calls borrow the
 * shared error site for their duration and put the old values back. The same code holds the
 * process-wide forced depth and hands the camera manager callbacks that read the current room at
 * the time of each call.
 */
#include "room/Room_LayerDraw.h"

#include <cmath>

#include "gfx/CameraManager.h"
#include "gfx/Shader.h"
#include "motion/Particles.h"
#include "room/Room_Class.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "world/Event_Dispatch.h"
#include "world/Instance_Collision.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

bool s_drawDepthForced = false;
float s_forcedDrawDepth = 0.0f;

}  // namespace

// The depth is stored even when force is false, so a reader has to check the flag before it uses
// the value.
void Layer_ForceDrawDepth(bool force, float depth) {
    s_drawDepthForced = force;
    s_forcedDrawDepth = depth;
}
bool Layer_IsDrawDepthForced() { return s_drawDepthForced; }
float Layer_GetForcedDrawDepth() { return s_forcedDrawDepth; }
void Layer_ResetForcedDrawDepth() { Layer_ForceDrawDepth(false, 0.0f); }

namespace {

constexpr int32_t kEventDraw = 8;

bool HasDrawEvent(const CInstance* inst) {
    // The object is looked up by index when the instance has no object pointer.
    const CObject* object = inst->m_pObject ? inst->m_pObject : Object_Get(inst->m_objectIndex);
    return object && object->HasEvent(kEventDraw, 0);
}

bool Live(const CInstance* inst) { return inst && inst->IsLive(); }

// ---- the camera host ----
bool RoomSize(int32_t* w, int32_t* h) {
    if (!g_CurrentRoom) return false;
    *w = g_CurrentRoom->width;
    *h = g_CurrentRoom->height;
    return true;
}
bool ViewCameras(int32_t out[8]) {
    const CRoom* room = g_CurrentRoom;
    if (!room) return false;
    // All eight slots are always written; a room without a view array gives -1 in each.
    for (int32_t i = 0; i < 8; ++i) out[i] = room->views ? room->views[i].cameraId : -1;
    return true;
}
CInstance* NewScriptInstance() { return new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false); }

}  // namespace

bool Room_InstanceDrawable(const CInstance* inst) {
    // One comparison tests three flags: the masked value equals the visible bit only when the
    // other two are clear, so a visible but deactivated instance fails.
    return (inst->m_instFlags & (INSTFLAG_VISIBLE | INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED)) == INSTFLAG_VISIBLE;
}

void Room_DrawInstance(CInstance* inst) {
    // The draw event replaces the default drawing: an instance that has one shows its sprite only
    // if the event draws it.
    if (HasDrawEvent(inst)) {
        PerformEventSafe(inst, inst, kEventDraw, 0);
        return;
    }
    Room_DrawInstanceSprite(inst);
}

CInstance* Room_FindFollowed(int32_t target) {
    if (target < 0) return nullptr;
    CInstance* found = nullptr;
    // The number alone decides the meaning: 100000 is looked up as an instance id, 99999 as an
    // object index.
    if (target > 99999) {
        CInstance* inst = Instance_FindById(target);
        if (Live(inst)) found = inst;
    } else if (CObject* object = Object_Get(target)) {
        for (CInstance* inst : object->m_instancesRecursive) {
            if (Live(inst)) {
                found = inst;
                break;
            }
        }
    }
    // The box is recomputed only when marked dirty, and only for the instance chosen, so the
    // caller can read current bounds.
    if (found && (found->m_instFlags & INSTFLAG_BBOX_DIRTY)) Compute_BoundingBox(found, true);
    return found;
}

// The callbacks are matched by position, so their order must follow the fields of the host
// structure.
void Room_InstallCameraHost() { g_CameraHost = {Room_FindFollowed, RoomSize, ViewCameras, NewScriptInstance}; }

// ---- layer scripts, shaders and effects ----

void Layer_CallEffectMethod(CLayer* layer, const char* method, int32_t type, int32_t subtype) {
    // Only a layer whose effect value holds an effect instance has a host to call.
    if (!layer || !LayerEffect_IsInstance(&layer->m_effect)) return;
    // Saved in locals so that nested calls unwind correctly, each restoring what it found.
    const int32_t savedType = g_ErrorSite.eventType, savedSubtype = g_ErrorSite.eventSubtype;
    const int32_t savedObject = g_ErrorSite.objectIndex;
    g_ErrorSite.eventType = type;
    g_ErrorSite.eventSubtype = subtype;
    // For the length of the call the object index field carries the layer id.
    g_ErrorSite.objectIndex = layer->m_id;
    LayerEffect_CallMethod(&layer->m_effect, method, layer->m_id);
    g_ErrorSite.eventType = savedType;
    g_ErrorSite.eventSubtype = savedSubtype;
    g_ErrorSite.objectIndex = savedObject;
}

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype) {
    const uint32_t kind = RValue_Kind(script);
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return;
    int32_t index = -1;
    // A method value is called directly and needs no index; any other kind is converted to a
    // script index, where -1 means no script.
    if (kind != VALUE_OBJECT) {
        index = ArgAsInt32(script, 0);
        if (index == -1) return;
    }
    const int32_t savedType = g_ErrorSite.eventType, savedSubtype = g_ErrorSite.eventSubtype;
    const int32_t savedObject = g_ErrorSite.objectIndex;
    g_ErrorSite.eventType = type;
    g_ErrorSite.eventSubtype = subtype;
    g_ErrorSite.objectIndex = layerId;
    // The result starts as a valid undefined value, so freeing it below is sound even when no call
    // is made.
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    if (kind == VALUE_OBJECT) {
        JS_CallMethodValue(g_CameraManager.m_scriptInstance, &result, script, 0, nullptr);
    } else if (g_RuntimeJSMode) {
        // In this mode the global object serves as both self and other, and the layer id reaches
        // only the error site.
        auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
        Script_Perform(index, global, global, 0, &result, nullptr);
    } else {
        Layer_EnsureScriptInstance();
        if (CInstance* inst = Layer_GetScriptInstance()) {
            // The shared script instance is placed on this layer just for the call, so that code
            // run on it can find the layer; afterwards it belongs to none.
            inst->m_instFlags |= INSTFLAG_ON_LAYER;
            inst->m_layerId = layerId;
            Script_Perform(index, inst, inst, 0, &result, nullptr);
            inst->m_instFlags &= ~INSTFLAG_ON_LAYER;
            inst->m_layerId = -1;
        }
    }
    RValue_Free(&result);
    g_ErrorSite.eventType = savedType;
    g_ErrorSite.eventSubtype = savedSubtype;
    g_ErrorSite.objectIndex = savedObject;
}

void Layer_SetShader(int32_t shaderId) {
    if (shaderId != -1) Shader_Set(shaderId);
}

// Pass the same id as to Layer_SetShader: with -1 neither call touches the shader state.
void Layer_ResetShader(int32_t shaderId) {
    if (shaderId != -1) Shader_Reset();
}

// ---- elements ----

void Layer_DrawElement(const GRIntRect& area, CLayer* layer, CLayerElementBase* element) {
    // The type tag alone justifies each static_cast below, so it must agree with the element's
    // real structure.
    switch (element->m_type) {
        case eLayerElement_Background:
            LayerBackground_Draw(area, layer, static_cast<CLayerBackgroundElement*>(element));
            break;
        case eLayerElement_Instance: {
            CInstance* inst = static_cast<CLayerInstanceElement*>(element)->m_pInstance;
            // Instances created by a sequence are skipped here even when they are drawable.
            if (inst && Room_InstanceDrawable(inst) && !(inst->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE))
                Room_DrawInstance(inst);
            break;
        }
        case eLayerElement_OldTilemap:
            LayerOldTiles_Draw(area, layer, static_cast<CLayerOldTilemapElement*>(element));
            break;
        case eLayerElement_Sprite:
            LayerSprite_Draw(layer, static_cast<CLayerSpriteElement*>(element));
            break;
        case eLayerElement_Tilemap:
            Layer_DrawTileMap(area, layer, static_cast<CLayerTilemapElement*>(element), 0.0f, 0.0f, 0.0f);
            break;
        case eLayerElement_Particle:
            ParticleSystem_Draw(static_cast<CLayerParticleElement*>(element)->m_systemID);
            break;
        case eLayerElement_Tile:
            LayerTile_Draw(area, layer, static_cast<CLayerTileElement*>(element));
            break;
        case eLayerElement_Sequence:
            LayerSequence_Draw(area, layer, static_cast<CLayerSequenceElement*>(element));
            break;
        default:
            break;
    }
}
