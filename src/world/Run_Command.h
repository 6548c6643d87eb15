// The run commands that bring instances into the current room, change their object, copy them,
// (de)activate and destroy them. They check their arguments, let the room allocate and file the
// instance, run the events in their fixed order and leave the list changes to the frame step's
// deferred processing: the pending activation list, the object-change list and the two
// list-changed marks. A destroyed instance stays in every list (dead flag) until the room removes
// dead instances. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class KQObjectBase;
struct CLayer;
struct CRoom;

// Instance flag bits these commands set (the rest are in runtime/Instance.h).
inline constexpr uint32_t kInstFlagCreateDone = 0x4;
inline constexpr uint32_t kInstFlagDestroyStarted = 0x80;
inline constexpr uint32_t kInstFlagCreationStruct = 0x30000;  // bits 16 and 17

// Set when a destroy, deactivate or activate changed what the room's lists should hold; the
// room's removal points clear them.
extern bool g_ActiveListChanged;
extern bool g_InactiveListChanged;

// ---- creation ----
// None without a current room (silently); an object that does not exist raises "Creating
// instance for non-existing object: N". Pre-create then create run; create-done is set after both.
CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
// `vars`: a struct of variables stored as the creation struct (flag bits 16 and 17), or none.
// `owner`: the sequence instance the instance is made for, or none; the instance is then in that
// sequence (in_sequence, sequence_instance) before its events run.
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, float x, float y, float depth, KQObjectBase* vars,
                                       KQObjectBase* owner = nullptr);
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, float x, float y, int32_t layerId, KQObjectBase* vars,
                                       KQObjectBase* owner = nullptr);
CInstance* Command_InstanceCreateLayerName(int32_t objectIndex, float x, float y, const char* layerName,
                                           KQObjectBase* vars);
// The creation struct the instance was made with (none when made without).
KQObjectBase* Instance_GetCreationStruct(const CInstance* instance);

// ---- destruction ----
// A null instance raises "not an instance"; a begun destruction is not repeated.
void Command_InstanceDestroy(CInstance* instance);
// Destroys every active instance whose precise point test hits (x, y).
void Command_PositionDestroy(float x, float y);

// ---- changing the object ----
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);
void CInstance_ChangeObject(CInstance* instance, int32_t objectIndex);
// Construction and saved-game load: the object's mask, depth, flags and sprite, no physics body.
void CInstance_SetObjectIndex(CInstance* instance, int32_t objectIndex, bool linkToObject);
// The deferred re-filing after an object change: object lists, then the room's active list by depth.
void CInstance_UnlinkFromRoom(CInstance* instance);
// The object an instance was changed from (-1 when none waits for re-filing).
int32_t CInstance_PreviousObject(const CInstance* instance);

// ---- activation ----
void CInstance_Deactivate(CInstance* instance);
void CInstance_Activate(CInstance* instance);
void CInstance_SetDeactivated(CInstance* instance, bool deactivated);

// ---- copying ----
// Every state of `source` onto the instance, its id included; callers that need a new id restore it.
void CInstance_CopyFromInstance(CInstance* instance, const CInstance* source, bool linkToObject);

// ---- physics ----
// The body of an instance whose object uses physics, when its sprite exists and the room has a
// world: a circle (two vertices at least, equal x and y scales) or a polygon from the object's
// vertices. "Physics data with no vertices found, ignoring\n" without vertices.
void CInstance_CreatePhysicsBody(CInstance* instance, CRoom* room);
// The body destroyed and, when the object uses physics, made again.
void CInstance_ResetPhysics(CInstance* instance, CRoom* room);

// ---- release ----
// The engine side of an instance the collector frees (the runtime's instance release service):
// it leaves the deferred lists, the collision index and its object's instance lists, whatever it
// is still in. Safe after the objects are gone (the lists are found through the object index).
void CInstance_ReleaseEngineSide(CInstance* instance);

// ---- shutdown ----
// Every instance of the instance-id map leaves the map, its lists and the index, and the
// collector is let go of it; the map is left empty.
void CInstance_DeleteAll();
