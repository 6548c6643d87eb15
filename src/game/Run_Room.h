// Room switching and the start and end of a game: ending the current room, starting the next,
// carrying persistent instances between them, starting the game at the first room of the room
// order and ending it. Rooms change only between frames; the tick calls SwitchRoom, GameStart and
// GameEnd after a frame's step. Invariants: the carry lists are empty outside a switch; a
// non-persistent room's live object is deleted at its end; a room-change request made inside a
// room-end event is dropped. Main thread only.
#pragma once

#include <cstdint>

struct CRoom;
class CInstance;

// Instance flag bits of the switch (the rest are in runtime/Instance.h and game/Run_Command.h).
inline constexpr uint32_t kInstFlagReplaced = 0x100;  // a carried instance took this one's place

void SwitchRoom(int32_t room);
void RoomEnd(bool gameEnding);
void RoomStart(int32_t room, bool gameStarting);
void GameStart();
void GameEnd();
void Run_Start();
void Run_ResetState();
void Run_SetCurrentRoom(CRoom* room);
// Shutdown: deletes every carried instance the collector does not hold and empties both lists.
void Run_FreeCarriedInstances();

// Set when a debugger must connect before the first room starts.
extern bool g_WaitForDebugger;

// The carried instances' layer names, parallel to g_CarriedPersistentInstances (null: none).
int32_t Run_CarriedCount();
const char* Run_CarriedLayerName(int32_t i);

// What the switch calls in the other subsystems (extensions, cameras, effects, particles, sound,
// render state, the cursor, layers' element lifecycle), through one table so that tests can
// replace members to observe or to fail them; Run_ResetRoomHost restores the defaults, which are
// the real functions.
struct RunRoomHost {
    bool (*extensionsInit)();
    bool (*extensionsFinal)();
    void (*cameraSetRoomPersistent)(int32_t cameraId, bool persistent);
    void (*cameraRoomStart)();
    void (*cameraRoomEnd)();
    void (*effectLayers)(CRoom* room, const char* event);  // "room_start" / "room_end"
    void (*effectsCreateRoomInstances)();                  // every room's effect layers
    void (*particlesLeaveRoom)(CRoom* room);
    void (*particlesJoinRoom)(CRoom* room);
    void (*particlesClearEffects)();
    void (*virtualButtonsDeactivate)();
    void (*destroyPhysicsBody)(CInstance* instance);
    void (*layersReleaseElements)(CRoom* room);
    void (*layersPrepareRoom)(CRoom* room);
    void (*layerDestroyStaleElement)(CInstance* instance);
    void (*sizeBackBuffer)(CRoom* room);
    void (*gpuStateReset)();  // pop and push of the state stack
    void (*cursorDefault)();
    void (*stopAllSounds)();
    void (*textStateReset)();
    void (*renderStateDefaults)();
    void (*reportMemory)();
    void (*resetDrawColour)();              // the current draw colour back to the default
    void (*setWindowCursor)(bool visible);  // the default cursor, or none
    void (*applyInterpolation)();
};
RunRoomHost& Run_RoomHost();
void Run_ResetRoomHost();
