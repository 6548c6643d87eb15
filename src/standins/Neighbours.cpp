#include "gfx/GR_Draw.h"
#include "gfx/GR_StandIns.h"
#include "io/IO.h"
#include "sequence/Sequence.h"
#include "motion/Particles.h"
#include "services/Network.h"
#include "builtins/PlatformFunctions.h"
#include "debug/Debug.h"
#include "runtime/GC.h"
#include "room/Room_Class.h"


#include "platform/Thread.h"
#include "services/IniFile.h"


// ---- script object runtime ----
void GCShutdownNoOp() {}

// ---- script virtual machine ----

// ---- sprites, fonts and images ----

// ---- graphics and rendering ----
void Effects_StepLayerEffects() {}

// ---- input and display ----
int32_t IO_DisplayAA() { return 0; }
void IO_BackBufferSize(int32_t* width, int32_t* height) { *width = *height = 0; }

// ---- debugger overlay ----
double DebugOverlay_FpsReal() { return 0.0; }

// ---- sequences ----
bool Sequence_PrepareEventFunctions() { return true; }
void SequenceDispatchEvent(int32_t, int32_t) {}
void SequenceManagerUpdate() {}
void RaiseSpriteMessages() {}
void SpriteMessages_Clear() {}


// ---- files, networking and services ----
void Steam_Shutdown() {}
void Steam_Update() {}
void ScriptCallbacks_RunQueued() {}

// ---- builtin functions: game, maths, files and platform ----
void PlatformFunctions_Shutdown() {}
void Display_SetOrientations(const int32_t*) {}

// ---- data structures and buffers ----

// ---- debugger and profiler ----
void DebugOverlay_BeginTiming(uint32_t, const char*) {}
void DebugOverlay_EndTiming() {}
