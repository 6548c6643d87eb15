// See Gfx_State.h.
#include "gfx/Gfx_State.h"

#include "gfx/CameraManager.h"
#include "gfx/Effects.h"
#include "gfx/Font.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/Shader.h"
#include "gfx/Sprite_VectorDraw.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"

// Globals keep their values for the life of the process, so a new drawing setting needs its own
// line here or it carries over into the next game.
void Gfx_ResetState() {
    GR_D3D_ResetStates();
    Camera_ClearCache();
    g_DefaultCameraId = -1;
    // The pointers are only cleared, not released; the flag goes with them so no shader change
    // stays pending.
    g_CurrentShader = nullptr;
    g_PendingShader = nullptr;
    g_ShaderChanged = false;
    g_BaseTextureStage = 0;
    g_SpriteCullingOff = false;
    g_CornerIdMode = false;
    g_SwfAntialias = false;
    g_SwfAntialiasLevel = 1.0f;
    g_FontAddAntiAlias = true;
    g_FontTexturePageSize = 1024;
    g_FontFrame = 0;
    g_SurfaceDepthEnabled = true;
    g_TextureLogLevel = 0;
    g_DrawingGUI = false;
    // Replaced whole, so fields added to the struct are reset too.
    g_AppSurface = AppSurfaceSize{};
    g_GR_DrawCalls = 0;
    g_GR_TextureBinds = 0;
}
