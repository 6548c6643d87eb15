// What start-up, the frame loop and shutdown call in the other subsystems, under the names those
// subsystems give them. Until a subsystem lands, its entry here is the least code that lets the
// player run without it: no window, no device, no debugger, every preparation succeeding. When
// the real function lands, its line here and in Neighbours.cpp goes away; callers do not change.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/GC.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Global.h"

struct Matrix;
struct D3DTexture;
struct IniFile;
class CInstance;
class Mutex;

// ---- script object runtime ----
void GCShutdownNoOp();

// ---- script virtual machine ----

// ---- rooms ----
void Room_CreateDefaultCamera();
// The room (CRoom, g_CurrentRoom, its instance lists and registry) and the layers
// (Layer_UpdateInstanceDepth) are the rooms'.
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
void Room_ScrollViews(CRoom* room);
void DrawRoom();

// ---- sprites, fonts and images ----
// The sprite registry (Sprite_Init, SPRT_Load, Sprite_InitTextures, Sprite_Free,
// Sprite_ShutdownStub) and skeletal loading's error count and text are the sprites module's.
#include "sprites/Sprite_Main.h"
void Background_InitTextures();
void Background_Free();
void Font_Free();
void Background_Init();
void Font_Init();

// ---- graphics and rendering ----
// The frame cycle, the 2D view, the render-state store and the device are graphics' own.
#include "gfx/GR_Frame.h"
#include "gfx/GR_StandIns.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
void GR_InitCircleTable();
void InitCameraFunctions();
void GR_Draw_Clear(uint32_t colour);
// The current draw colour (alpha << 24 | blue, green, red), the colour of engine primitive vertices
// that name none of their own; GR_SetColour keeps the current alpha.
void GR_SetColour(uint32_t colour);
uint32_t GR_GetColour();
void VertexFormat_FreeAll();
void GR_Text_Shutdown();
void Effects_StepLayerEffects();
void CCameraManager_FreeAll();

// ---- window, input and dialogs ----
inline constexpr int kPointerInputBlockSize = 2560;
extern uint8_t g_PointerInputBlock[kPointerInputBlockSize];  // written by the window procedure
void* CreateMainWindow(int32_t width, int32_t height);
void* MainWindow_Handle();
int32_t Window_GetWidth();
int32_t Window_GetHeight();
void MainWindow_Destroy();
void ViewPorts_Init();
void IO_Init();
void IO_Shutdown();
void Gesture_FreeAll();
void InputQuery_FreeAll();
// Reads the "IO_VIRTUAL_BUTTONS" section of options.ini.
void LoadVirtualButtons(IniFile* ini);
int32_t VirtualButtons_Count();  // buttons the section defined
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
extern int32_t g_DisplayChangeCountdown;  // pending display change, set by the window layer
void IOUpdate();
void IO_Clear();
void VirtualButtons_Draw();
bool Window_IsMainWindowActive();
void Gamepad_ReportAllConnected();  // each connected gamepad again as a system event

// ---- audio ----
#include "audio/Audio_Main.h"
void Audio_PostSystemStatus();
void Audio_Tick();

// ---- sequences ----
bool Sequence_PrepareEventFunctions();
void Sequence_FreeAll();
// Raises an event on the room's playing sequences before the instances get it.
void SequenceDispatchEvent(int32_t type, int32_t subtype);
void SequenceManagerUpdate();
void RaiseSpriteMessages();
void SpriteMessages_Clear();

// ---- paths, particles and physics ----
void Particles_Init();
void Particles_CreateShapeTextures();
void Particles_Shutdown();
// The path registry (PathTable_Init, PathTable_FreeAll, PATH_Load) is the motion module's.
#include "motion/Path_Registry.h"
// The motion-planning grids (MPGrid_DestroyAll at shutdown) are the motion module's too.
#include "motion/Motion_Grid.h"
void Physics_SetAssertHook();
void ParticleSystem_UpdateAll();
void ParticleSystem_UpdateLayerElement(int32_t systemId);
void PhysicsWorldUpdate(void* world, int32_t rate, bool anyPath);

// ---- files, networking and services ----
int PrepareExtensions();
void FreeAllSockets();
void Steam_Shutdown();
void Network_Update();
void Steam_Update();
// The asynchronous stage's pollers, run before it walks the request list: push notifications
// (none on this platform), script callbacks queued by other threads, ended HTTP workers.
void PushNotifications_Poll();
void ScriptCallbacks_RunQueued();
void HttpPoll();

// ---- builtin functions: game, maths, files and platform ----
void PlatformFunctions_Shutdown();
void FileFunctions_Shutdown();
void PlatformFunctions_Tick();
// The four allowed orientations of options.ini, for the display builtins (a hook that does nothing).
void Display_SetOrientations(const int32_t orientations[4]);

// ---- data structures and buffers ----
// The buffer table (FreeAllBuffers, the frame lock "g_pBufferMutex") is the buffers' own.
#include "ds/Buffer_Table.h"

// ---- debugger and profiler ----
void Debug_Init();
void Breakpoints_Init();
// The debugger object: created, its listening port opened (false on failure), destroyed.
bool DbgServer_Start();
void DebuggerCreateIPSocket();
void Debugger_Destroy();
bool Debugger_Exists();
void Debug_AddMessage(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Profiler_Init(const char* dumpFile, int32_t frames);
void Profiler_DumpAtExit();
void Profiler_Shutdown();
void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_PushFrame();
void Profiler_PopFrame();
void Profiler_Push(int32_t kind, int32_t id);
void Profiler_Pop();
bool Profiler_IsProfiling();
int64_t Profiler_OwnTimeThisFrame();  // microseconds the profiler spent in this frame
void DebugOverlay_BeginTiming(uint32_t colour, const char* name);
void DebugOverlay_EndTiming();
void DebuggerTick();
void Breakpoints_Reapply();
