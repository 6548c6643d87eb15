// What start-up, the frame loop and shutdown call in the other subsystems, under the names those
// subsystems give them. Until a subsystem lands, its entry here is the least code that lets the
// player run without it: no window, no device, no debugger, every preparation succeeding. When
// the real function lands, its line here and in Neighbours.cpp goes away; callers do not change.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/GC.h"
#include "vm/Code_Constant.h"

struct Matrix;
struct D3DTexture;

// ---- script object runtime ----
void GCShutdownNoOp();

// ---- script virtual machine ----
void InitBuiltinVariables();
void InitGlobalDeclaredTable();
bool Script_Prepare();
void FreeBuiltins();
void FreeBuiltinVariables();
void CodeVariable_Shutdown();
void Script_Free();

// ---- rooms ----
bool Room_Prepare();
void Room_FreeAll();

// ---- sprites, fonts and images ----
void Background_InitTextures();
void Sprite_InitTextures();
void Sprite_ShutdownStub();
void Sprite_Free();
void Background_Free();
void Font_Free();
// Skeletal sprite loading's error count and last error text.
int32_t SkeletonLoad_ErrorCount();
const char* SkeletonLoad_LastError();

// ---- graphics and rendering ----
bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t infoFlags);
void GR_D3D_EndStartUp();  // the back end's end-of-start hook
void GR_InitCircleTable();
void InitCameraFunctions();
void Start_Frame();
void End_Frame(bool present);
void GR_Draw_Clear(uint32_t colour);
void GR_D3D_FlushBatch();
bool GR_GetInterpolation();
void GR_SetInterpolation(bool on);
void GR_D3D_SetMatrix(int which, const Matrix& matrix);
// Vertex memory for `count` vertices of `size` bytes, or null when nothing can be drawn.
void* GR_D3D_AllocVertices(int primitiveKind, D3DTexture* texture, int size, int count);
namespace RenderStateManager {
void PushState();
}
void VertexFormat_FreeAll();
void GR_Texture_FreeAll();
void GR_Text_Shutdown();
void GR_D3D_BackEndShutdown();  // the graphics back end's shutdown hook
void GR_D3D_Shutdown();
void GR_D3D_AfterShutdown();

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

// ---- audio ----
void Audio_Init();
void Audio_PrepareAssets();
void Audio_PostSystemStatus();

// ---- sequences ----
bool Sequence_PrepareEventFunctions();
void Sequence_FreeAll();

// ---- paths, particles and physics ----
void Particles_Init();
void Particles_CreateShapeTextures();
void Particles_Shutdown();
void PathTable_Init();
void PathTable_FreeAll();
void MPGrid_DestroyAll();
void Physics_SetAssertHook();

// ---- files, networking and services ----
int PrepareExtensions();
void FreeAllSockets();
void Steam_Shutdown();

// ---- builtin functions: game, maths, files and platform ----
void PlatformFunctions_Shutdown();
void FileFunctions_Shutdown();

// ---- data structures and buffers ----
void Buffer_FreeAll();
void DS_FreeAll();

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
