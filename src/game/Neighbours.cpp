#include "game/Neighbours.h"


// ---- script object runtime ----
void GCShutdownNoOp() {}

// ---- script virtual machine ----
void InitBuiltinVariables() {}
void InitGlobalDeclaredTable() {}
bool Script_Prepare() { return true; }
void FreeBuiltins() {}
void FreeBuiltinVariables() {}
void CodeVariable_Shutdown() {}
void Script_Free() {}

// ---- rooms ----
bool Room_Prepare() { return true; }
void Room_FreeAll() {}

// ---- sprites, fonts and images ----
void Background_InitTextures() {}
void Sprite_InitTextures() {}
void Sprite_ShutdownStub() {}
void Sprite_Free() {}
void Background_Free() {}
void Font_Free() {}
int32_t SkeletonLoad_ErrorCount() { return 0; }
const char* SkeletonLoad_LastError() { return ""; }

// ---- graphics and rendering ----
namespace {
bool s_interpolation = false;
}
bool GR_D3D_Init(void*, int32_t, int32_t, uint32_t) { return true; }
void GR_D3D_EndStartUp() {}
void GR_InitCircleTable() {}
void InitCameraFunctions() {}
void Start_Frame() {}
void End_Frame(bool) {}
void GR_Draw_Clear(uint32_t) {}
void GR_D3D_FlushBatch() {}
bool GR_GetInterpolation() { return s_interpolation; }
void GR_SetInterpolation(bool on) { s_interpolation = on; }
void GR_D3D_SetMatrix(int, const Matrix&) {}
void* GR_D3D_AllocVertices(int, D3DTexture*, int, int) { return nullptr; }
namespace RenderStateManager {
void PushState() {}
}  // namespace RenderStateManager
void VertexFormat_FreeAll() {}
void GR_Texture_FreeAll() {}
void GR_Text_Shutdown() {}
void GR_D3D_BackEndShutdown() {}
void GR_D3D_Shutdown() {}
void GR_D3D_AfterShutdown() {}

// ---- window, input and dialogs ----
uint8_t g_PointerInputBlock[kPointerInputBlockSize];
namespace {
int32_t s_windowWidth = 0;
int32_t s_windowHeight = 0;
}  // namespace
// No window yet: the size is remembered for whoever draws.
void* CreateMainWindow(int32_t width, int32_t height) {
    s_windowWidth = width;
    s_windowHeight = height;
    return nullptr;
}
void* MainWindow_Handle() { return nullptr; }
int32_t Window_GetWidth() { return s_windowWidth; }
int32_t Window_GetHeight() { return s_windowHeight; }
void MainWindow_Destroy() {
    s_windowWidth = 0;
    s_windowHeight = 0;
}
void ViewPorts_Init() {}
void IO_Init() {}
void IO_Shutdown() {}
void Gesture_FreeAll() {}
void InputQuery_FreeAll() {}

// ---- audio ----
void Audio_Init() {}
void Audio_PrepareAssets() {}
void Audio_PostSystemStatus() {}

// ---- sequences ----
bool Sequence_PrepareEventFunctions() { return true; }
void Sequence_FreeAll() {}

// ---- paths, particles and physics ----
void Particles_Init() {}
void Particles_CreateShapeTextures() {}
void Particles_Shutdown() {}
void PathTable_Init() {}
void PathTable_FreeAll() {}
void MPGrid_DestroyAll() {}
void Physics_SetAssertHook() {}

// ---- files, networking and services ----
int PrepareExtensions() { return 1; }
void FreeAllSockets() {}
void Steam_Shutdown() {}

// ---- builtin functions: game, maths, files and platform ----
void PlatformFunctions_Shutdown() {}
void FileFunctions_Shutdown() {}

// ---- data structures and buffers ----
void Buffer_FreeAll() {}
void DS_FreeAll() {}

// ---- debugger and profiler ----
// No debugger server exists yet, so opening its port fails.
void Debug_Init() {}
void Breakpoints_Init() {}
bool DbgServer_Start() { return false; }
void DebuggerCreateIPSocket() {}
void Debugger_Destroy() {}
bool Debugger_Exists() { return false; }
void Debug_AddMessage(int, const char*, ...) {}
void Profiler_Init(const char*, int32_t) {}
void Profiler_DumpAtExit() {}
void Profiler_Shutdown() {}
