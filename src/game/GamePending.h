// The steps of the game loop that start-up, the frame loop and shutdown call in this subsystem's
// modules still to come: the run start, the room switch, the event stages, saved games, the option values,
// objects, timelines, instances, high scores and the deferred lists. Each is the least code that
// keeps the sequence honest until its module lands (the run starts with no room; the event
// stages do nothing); its real module then takes its place under the same name. Main thread only.
#pragma once

#include <cstdint>

#include "game/FrameTimer.h"

// Run start and end, room switching (SwitchRoom, Run_FreeCarriedInstances).
#include "game/Run_Room.h"

// One iteration of the frame loop (Run_Main.h).
#include "game/Run_Main.h"
// Objects (Object_Init, Object_Prepare, Object_FreeAll).
#include "game/Object_Main.h"

class CInstance;
// Saved games: queues the load the load request names; the next step performs it.
void SaveGame_QueueLoad();
// Event dispatch, the step, alarm and other-event stages and the timelines.
#include "game/Event_Dispatch.h"
#include "game/Event_Stages.h"
#include "game/TimeLine.h"
// The keyboard, joystick and mouse stages.
#include "game/Input_Events.h"
// The collision stage (HandleCollision).
#include "game/Collision_Events.h"


void HighScore_SetDefaults();
void HighScore_Load();
void HighScore_Save();
void DeferredLists_Clear();
// CInstance_DeleteAll is in game/Run_Command.h.
#include "game/Run_Command.h"
void Object_ShutdownHook();
