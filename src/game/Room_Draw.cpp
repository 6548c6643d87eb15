/*
 * Draws one frame of the current room and keeps the state that drawing needs: view scales, GUI
 * settings and the application surface. DrawRoom runs the pre-draw event, draws each view through
 * DrawTheRoom (into the application surface when it is in use), runs post-draw, puts the surface
 * on the screen and ends with the GUI events and the cursor. DrawTheRoom takes the layers if the
 * room has them, and otherwise merges instances, tiles and particles by depth. The surface must be
 * brought up to date before the views, whose scales are worked out from its size.
 */
#include "game/Room_Draw.h"

#include <cmath>

#include "debug/Debug.h"
#include "game/RunState.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "io/Display.h"
#include "io/Graphics_WindowM.h"
#include "io/ViewPorts.h"
#include "motion/Particles.h"
#include "platform/Matrix.h"
#include "platform/Timing.h"
#include "room/Room_Class.h"
#include "room/Room_LayerDraw.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "sprites/Background.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"
#include "vm/VM_Errors.h"
#include "world/Event_Dispatch.h"
#include "world/GameHeader.h"
#include "world/Instance_Collision.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

// Application-surface pixels per unit of view port, worked out by Room_UpdateViewPorts. DrawRoom
// sets both to 1 around the events that cover the whole back buffer.
float g_ViewScaleX = 1.0f, g_ViewScaleY = 1.0f;
GRIntRect g_VisibleArea = {0, 0, 0, 0};
// Running total in microseconds of target clears and of leaving the application surface; the code
// here only adds to it.
int64_t g_RenderTargetTime = 0;

namespace {

constexpr int32_t kEventDraw = 8;
constexpr int32_t kDrawGUI = 64;
constexpr int32_t kDrawBegin = 72;
constexpr int32_t kDrawEnd = 73;
constexpr int32_t kDrawGUIBegin = 74;
constexpr int32_t kDrawGUIEnd = 75;
constexpr int32_t kDrawPre = 76;
constexpr int32_t kDrawPost = 77;
// An offset equal to this counts as 0 in Room_BuildGUIMatrices. It is 2 to the power 31, which a
// float holds exactly, so comparing with != is reliable.
constexpr float kUnsetOffset = 2147483648.0f;

// The GUI settings of display_set_gui_size and display_set_gui_maximise; the size and the
// window-to-GUI matrix live in g_GuiLayer, where the input layer reads them.
struct GUIState {
    // Chooses the branch in Room_BuildGUIMatrices: the scales and offsets below are used only
    // while this is set, the GUI size only while it is not.
    bool maximise = false;
    float offsetX = kUnsetOffset, offsetY = kUnsetOffset;
    float scaleX = 1.0f, scaleY = 1.0f;
};
GUIState s_gui;

// The application surface's upkeep state (its id and size are the run globals').
bool s_appWasEnabled = false;
// Set by Room_RequestAppSurfaceResize and taken up by the next KeepAppSurface that finds the
// surface enabled; until then it stays pending.
bool s_resizeRequested = false;
int32_t s_resizeWidth = 0, s_resizeHeight = 0;

bool Newer() { return g_GameHeader.newerFormat; }

int32_t BackBufferWidth() { return GR_D3D_GetWindowWidth(); }
int32_t BackBufferHeight() { return GR_D3D_GetWindowHeight(); }

// Pairs each push with one pop on every way out, including DrawRoom's early return. Copies are
// deleted because a copy would pop twice.
struct ProfilerScope {
    explicit ProfilerScope(int32_t id) { Profiler_Push(6, id); }
    ~ProfilerScope() { Profiler_Pop(); }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
};

// Being enabled is not enough: creating the surface can fail, and then drawing goes straight to
// the back buffer.
bool AppSurfaceInUse() {
    return g_RunGlobals.appSurfaceEnabled && GR_Surface_Exists(int32_t(g_RunGlobals.appSurfaceId));
}

void SetDefaultView(float x, float y, float w, float h) {
    if (Newer()) Camera_SetDefaultView(x, y, w, h, 0.0f);
    else GR_SetView2D(x, y, w, h, 0.0f);
}

// Brings the application surface in line with the run globals once per frame: creates it when
// missing, resizes it on request, frees it when disabled. w and h are references, so assigning
// them changes the globals that the view scales and the GUI size are worked out from.
void KeepAppSurface() {
    const bool enabled = g_RunGlobals.appSurfaceEnabled != 0;
    int32_t& w = g_RunGlobals.appSurfaceWidth;
    int32_t& h = g_RunGlobals.appSurfaceHeight;
    if (enabled) {
        // Only on the change from off to on, so the remembered size does not override a later
        // resize.
        if (!s_appWasEnabled && g_RunGlobals.appSurfaceRestoreWidth > 0 && g_RunGlobals.appSurfaceRestoreHeight > 0) {
            w = g_RunGlobals.appSurfaceRestoreWidth;
            h = g_RunGlobals.appSurfaceRestoreHeight;
        }
        if (w <= 0 || h <= 0) GR_GetScreenSize(&w, &h);
        const int32_t id = int32_t(g_RunGlobals.appSurfaceId);
        if (id < 0 || !GR_Surface_Exists(id)) {
            const int32_t made = GR_Surface_Create(w, h, -1);
            g_RunGlobals.appSurfaceId = uint32_t(made);
            g_AppSurface.id = made;
            g_AppSurface.width = w;
            g_AppSurface.height = h;
            // After a failed creation the id goes back to the "none" value, so the next frame
            // tries again.
            if (made < 0) g_RunGlobals.appSurfaceId = kNoAppSurface;
        }
        if (s_resizeRequested) {
            // The request is used up even if the resize fails; the recorded size changes only when
            // it succeeds.
            s_resizeRequested = false;
            if (GR_Surface_Resize(int32_t(g_RunGlobals.appSurfaceId), s_resizeWidth, s_resizeHeight)) {
                w = s_resizeWidth;
                h = s_resizeHeight;
            }
        }
    } else {
        // Without a surface the recorded size follows the back buffer, so DrawRoom can use it for
        // viewport and scales in both cases.
        w = BackBufferWidth();
        h = BackBufferHeight();
        if (g_RunGlobals.appSurfaceId != kNoAppSurface) {
            GR_Surface_Free(int32_t(g_RunGlobals.appSurfaceId), true);
            g_RunGlobals.appSurfaceId = kNoAppSurface;
            g_AppSurface.id = int32_t(kNoAppSurface);
        }
    }
    s_appWasEnabled = enabled;
}

bool ObjectHasEvent(const CInstance* inst, int32_t type, int32_t subtype) {
    // The instance's own object pointer is preferred, with a lookup by index when it has none.
    const CObject* object = inst->m_pObject ? inst->m_pObject : Object_Get(inst->m_objectIndex);
    return object && object->HasEvent(type, subtype);
}

// Alpha is forced to 255 whatever the window colour holds.
void ClearToWindowColour() { GR_Draw_Clear(Window_GetColour() | 0xFF000000u); }

void SetLayerDepth(const CLayer* layer) {
    // A forced depth, when set, replaces the layer's own.
    GR_SetDrawDepth(Layer_IsDrawDepthForced() ? Layer_GetForcedDrawDepth() : float(layer->m_depth));
}

// The instances of one layer's leading run of instance elements that have the event.
bool RunLayerRun(CLayer* layer, int32_t type, int32_t subtype, bool clear, bool* cleared) {
    for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        if (e->m_type != eLayerElement_Instance) break;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
        // An empty or deactivated entry ends the run, while an instance that is merely not
        // drawable or lacks the event is passed over below.
        if (!inst || (inst->m_instFlags & INSTFLAG_DEACTIVATED)) break;
        if (!Room_InstanceDrawable(inst) || !ObjectHasEvent(inst, type, subtype)) continue;
        // The clear waits until an instance is about to run, so when nobody handles the event the
        // target is left alone and the caller learns that no clear happened.
        if (clear && !*cleared) {
            ClearToWindowColour();
            *cleared = true;
        }
        PerformEventSafe(inst, inst, type, subtype);
    }
    return true;
}

// Sends a draw event to the room's instances and returns whether it cleared the target. A room
// without layers walks its active list from the end. A layered room first tries two shortcuts, for
// no live handler and for exactly one, and otherwise walks all visible layers from tail to head.
bool PerformDrawEvent(const GRIntRect& area, int32_t type, int32_t subtype, bool clear, bool setDepth) {
    g_VisibleArea = area;
    GR_InvalidateViewBounds();
    CRoom* room = g_CurrentRoom;
    bool cleared = false;
    if (!room || !room->m_Layers.head) {
        if (!room) return false;
        for (CInstance* inst = room->active.last; inst;) {
            // Read before the event runs, since its script may take the instance out of the list.
            CInstance* prev = Room_InstanceLinks(inst)->prev;
            if (Room_InstanceDrawable(inst) && ObjectHasEvent(inst, type, subtype)) {
                if (clear && !cleared) {
                    ClearToWindowColour();
                    cleared = true;
                }
                PerformEventSafe(inst, inst, type, subtype);
            }
            inst = prev;
        }
        return cleared;
    }
    // With a layer script instance the shortcuts are skipped, so every visible layer runs its
    // scripts even if no instance handles the event.
    if (!Layer_GetScriptInstance()) {
        const EventObjectList& list = EventList_Get(type, subtype);
        if (list.count == 0) return false;
        CInstance* single = nullptr;
        bool general = false, anyLive = false;
        for (int32_t i = 0; i < list.count; ++i) {
            CObject* object = Object_Get(list.items[i]);
            CInstance* first = object ? object->m_instances.First() : nullptr;
            if (!first || (first->m_instFlags & INSTFLAG_DESTROYED)) continue;
            anyLive = true;
            // The shortcut needs one object in the list with one instance; anything more goes to
            // the full walk. The loop can stop at the first live object because that already
            // decides which of the two applies.
            if (list.count == 1 && object->m_instances.Count() == 1) single = first;
            else general = true;
            break;
        }
        // Nobody to call, so no layer is begun or ended either.
        if (!anyLive) return false;
        if (!general && single) {
            CLayer* layer = Layer_FindById(room, single->m_layerId);
            // Only the layer holding the single instance is begun and ended. The closing steps
            // mirror the opening ones: script, shader, then effect.
            if (!layer || !layer->m_visible) return false;
            Layer_CallEffectMethod(layer, "layer_begin", kEventDraw, 0);
            Layer_SetShader(layer->m_shaderID);
            Layer_RunScript(layer->m_id, &layer->m_beginScript, kEventDraw, 0);
            if (!(single->m_instFlags & INSTFLAG_DEACTIVATED) && Room_InstanceDrawable(single) &&
                ObjectHasEvent(single, type, subtype)) {
                // The two public wrappers never ask for both clear and depth, so the order of
                // these branches takes nothing away.
                if (clear) {
                    ClearToWindowColour();
                    cleared = true;
                } else if (setDepth) {
                    SetLayerDepth(layer);
                }
                PerformEventSafe(single, single, type, subtype);
            }
            Layer_RunScript(layer->m_id, &layer->m_endScript, kEventDraw, 0);
            Layer_ResetShader(layer->m_shaderID);
            Layer_CallEffectMethod(layer, "layer_end", kEventDraw, 0);
            return cleared;
        }
    }
    // The previous layer is saved first because scripts run in between and may change the list.
    for (CLayer* layer = room->m_Layers.tail; layer;) {
        CLayer* prev = layer->m_pPrev;
        if (layer->m_visible) {
            Layer_CallEffectMethod(layer, "layer_begin", kEventDraw, 0);
            Layer_SetShader(layer->m_shaderID);
            Layer_RunScript(layer->m_id, &layer->m_beginScript, kEventDraw, 0);
            if (setDepth) SetLayerDepth(layer);
            RunLayerRun(layer, type, subtype, clear, &cleared);
            Layer_RunScript(layer->m_id, &layer->m_endScript, kEventDraw, 0);
            Layer_ResetShader(layer->m_shaderID);
            Layer_CallEffectMethod(layer, "layer_end", kEventDraw, 0);
        }
        layer = prev;
    }
    return cleared;
}

// Called twice per room, before the instances for the slots behind them and after them for the
// foreground slots. Slots that are hidden or name no background are skipped.
void DrawBackgroundSlots(const CRoom* room, const GRIntRect& area, bool foreground) {
    for (int32_t i = 0; i < kRoomSlots; ++i) {
        const RoomBackground& b = room->backgrounds[i];
        if (!b.visible || b.foreground != foreground) continue;
        CBackground* background = Background_Get(b.index);
        if (!background) continue;
        background->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled, float(area.left), float(area.top),
                              float(area.right - area.left), float(area.bottom - area.top), uint32_t(b.blend), b.alpha);
    }
}

// Keeps very deep things in front of the background slots, which DrawTheRoom draws at 12000: a
// depth of 15000 becomes 11000. There is no lower limit.
float ClampDepth(float depth) { return depth > 11000.0f ? 11000.0f : depth; }

bool TileMeetsArea(const RoomTile& t, const GRIntRect& area) {
    float x1 = t.x, x2 = t.x + float(t.width) * t.xscale;
    float y1 = t.y, y2 = t.y + float(t.height) * t.yscale;
    // A negative scale makes the far edge smaller: x 100, width 32 and scale -1 cover 68 to 100
    // once swapped. Edges that only touch the area still count as meeting it.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return x2 >= float(area.left) && y2 >= float(area.top) && x1 <= float(area.right) && y1 <= float(area.bottom);
}

void DrawTile(const RoomTile& t, const GRIntRect& area) {
    CBackground* background = Background_Get(t.backgroundIndex);
    if (!background || !TileMeetsArea(t, area)) return;
    background->DrawPart(float(t.sourceLeft), float(t.sourceTop), float(t.width), float(t.height), t.x, t.y, t.xscale,
                         t.yscale, uint32_t(t.blend), t.alpha);
}

// Returns the instance itself if it can be drawn, else the nearest drawable one before it, or null
// at the start of the list. The depth merges use it so that a hidden instance never takes part in
// a comparison.
CInstance* PrevDrawable(CInstance* inst) {
    while (inst && !Room_InstanceDrawable(inst)) inst = Room_InstanceLinks(inst)->prev;
    return inst;
}

void ApplyGUIProjection() {
    const int32_t w = BackBufferWidth(), h = BackBufferHeight();
    GR_SetViewport(0, 0, w, h);
    Matrix projection;
    // The negative height turns the y axis so that y grows downwards. Near and far are 1 and
    // 32000, and the GUI view puts its plane at 16000 between them.
    Matrix_SetOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
    GR_D3D_SetMatrices(nullptr, nullptr, &projection);
    Room_ApplyGUIView();
}

}  // namespace

// ---- the frame ----

void DrawRoom() {
    ProfilerScope scope(12);
    g_RestoreGUIProjection = Room_RestoreGUIProjection;
    // Has to come before the test for the surface below and before Room_UpdateViews, which divides
    // by the view ports' extent to fit them to its size.
    KeepAppSurface();
    const int32_t bw = BackBufferWidth(), bh = BackBufferHeight();
    GR_SetViewport(0, 0, bw, bh);
    SetDefaultView(0.0f, 0.0f, float(bw), float(bh));
    g_ViewScaleX = g_ViewScaleY = 1.0f;
    CRoom* room = g_CurrentRoom;
    const bool appSurface = AppSurfaceInUse();
    const GRIntRect whole = {0, 0, bw, bh};
    bool clearOwed = false;
    // If no instance handles pre-draw, the clear is owed and happens just before post-draw
    // instead.
    if (room && room->clearDisplayBuffer && appSurface)
        clearOwed = !Room_PerformDrawEventWithClear(whole, kEventDraw, kDrawPre, true);
    else
        Room_PerformDrawEvent(whole, kEventDraw, kDrawPre);
    // Only a target that was set is reset (without a device none can be).
    const bool appTarget = appSurface && GR_Surface_SetTarget(0, int32_t(g_RunGlobals.appSurfaceId));
    // Moves the views and refreshes the port scales that the loop below multiplies by.
    Room_UpdateViews();
    // The depth merge reads tiles front to back in the array and relies on the deepest coming
    // first.
    if (room && !room->m_Layers.head) Room_SortTilesByDepth(room);
    const int32_t aw = g_RunGlobals.appSurfaceWidth, ah = g_RunGlobals.appSurfaceHeight;
    if (room && room->viewsEnabled) {
        if (room->clearWithWindowColour) ClearToWindowColour();
        for (int32_t slot = 0; slot < kRoomSlots; ++slot) {
            g_RunGlobals.currentView = slot;
            RoomView& v = room->views[slot];
            if (!v.enabled) continue;
            // The scales are put back after each view, so a change made by this view's events does
            // not reach the next one.
            const float savedX = g_ViewScaleX, savedY = g_ViewScaleY;
            bool onSurface = false;
            int32_t vx, vy, vw, vh;
            // A view with its own surface fills it from the corner; its port position and the view
            // scales do not apply.
            if (v.surfaceId != -1 && GR_Surface_Exists(v.surfaceId)) {
                GR_D3D_FlushBatch();
                if (Newer()) g_CameraManager.SetActive(v.cameraId);
                onSurface = GR_Surface_SetTarget(0, v.surfaceId);
                vx = vy = 0;
                vw = GR_Surface_GetWidth(v.surfaceId);
                vh = GR_Surface_GetHeight(v.surfaceId);
            } else {
                // The port is scaled to the surface and cut to whole pixels: a port at 101 with
                // scale 1.5 starts at 151.
                vx = int32_t(float(v.portX) * g_ViewScaleX);
                vy = int32_t(float(v.portY) * g_ViewScaleY);
                vw = int32_t(float(v.portW) * g_ViewScaleX);
                vh = int32_t(float(v.portH) * g_ViewScaleY);
            }
            GR_SetViewport(vx, vy, vw, vh);
            if (Newer()) {
                if (CCamera* camera = g_CameraManager.SetActive(v.cameraId)) {
                    // Run before Apply, so changes the script makes to the camera count for this
                    // view.
                    camera->RunBeginScript();
                    camera->Apply();
                }
            } else {
                GR_SetView2D(v.viewX, v.viewY, v.viewW, v.viewH, v.angle);
            }
            GR_UpdateViewBounds();
            DrawTheRoom(GR_GetViewBounds());
            if (Newer()) {
                // The camera is made active again because draw events may have chosen another;
                // afterwards none is left active.
                if (CCamera* camera = g_CameraManager.SetActive(v.cameraId)) camera->RunEndScript();
                g_CameraManager.SetActive(-1);
            }
            if (onSurface) GR_Surface_ResetTarget();
            g_ViewScaleX = savedX;
            g_ViewScaleY = savedY;
        }
        GR_D3D_FlushBatch();
    } else {
        g_RunGlobals.currentView = 0;
        GR_D3D_FlushBatch();
        // Without views the whole room is fitted to the surface: a room 2000 wide on a surface
        // 1000 wide is drawn at half size.
        GR_SetViewport(0, 0, aw, ah);
        const float rw = room ? float(room->width) : float(aw), rh = room ? float(room->height) : float(ah);
        SetDefaultView(0.0f, 0.0f, rw, rh);
        GR_UpdateViewBounds();
        DrawTheRoom(GR_GetViewBounds());
    }
    if (appTarget) {
        const int64_t start = TimeMicroseconds();
        GR_Surface_ResetTarget();
        g_RenderTargetTime += TimeMicroseconds() - start;
    }
    GR_SetViewport(0, 0, bw, bh);
    GR_SetView2D(0.0f, 0.0f, float(bw), float(bh), 0.0f);
    // Post-draw covers the back buffer and so runs at scale 1; the view scales return afterwards.
    const float keptX = g_ViewScaleX, keptY = g_ViewScaleY;
    g_ViewScaleX = g_ViewScaleY = 1.0f;
    if (clearOwed) ClearToWindowColour();
    Room_PerformDrawEvent(whole, kEventDraw, kDrawPost);
    // Every target set above has been reset by now, so a target still on the stack was set by a
    // game script without its reset. The frame ends here, before the surface and the GUI are
    // drawn.
    if (GR_Surface_StackDepth() != 0) {
        g_RunGlobals.currentView = 0;
        RaiseRuntimeError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    g_ViewScaleX = keptX;
    g_ViewScaleY = keptY;
    if (Newer()) GR_SetDrawDepth(0.0f);
    if (appSurface && g_RunGlobals.appSurfaceDraw) {
        const bool keepAspect = g_ViewPortHost.keepAspect && g_ViewPortHost.keepAspect();
        Room_DrawAppSurfaceLetterboxed(int32_t(g_RunGlobals.appSurfaceId), 0.0f, 0.0f, float(bw), float(bh),
                                       keepAspect, true);
    }
    // While this is set, a change of the GUI size or scale takes effect at once instead of in the
    // next frame.
    g_DrawingGUI = true;
    ApplyGUIProjection();
    GR_InvalidateViewBounds();
    Matrix view, inverse;
    GUIMatrices gm;
    GRIntRect guiArea;
    // Called for the area handed to the three GUI events; the view itself was already applied by
    // ApplyGUIProjection.
    Room_BuildGUIMatrices(&view, &inverse, &gm, &guiArea);
    Room_PerformDrawEvent(guiArea, kEventDraw, kDrawGUIBegin);
    Room_PerformDrawEvent(guiArea, kEventDraw, kDrawGUI);
    Room_PerformDrawEvent(guiArea, kEventDraw, kDrawGUIEnd);
    g_DrawingGUI = false;
    // Last, so that the cursor lies over the GUI.
    Room_DrawCursor(g_RunGlobals.cursorSprite, g_RunGlobals.roomFrameCounter, bw, bh);
    g_RunGlobals.currentView = 0;
}

// Draws the room's content for one view: clear, draw-begin event, content, draw-end event. Area is
// the visible part in room coordinates, used to pass over tiles that lie outside it and to size
// tiled backgrounds.
void DrawTheRoom(const GRIntRect& area) {
    ProfilerScope scope(13);
    g_VisibleArea = area;
    GR_InvalidateViewBounds();
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    uint32_t flags = room->clearDisplayBuffer ? 2u : 0u;
    uint32_t colour = 0;
    if (room->showColour) {
        flags |= 1u;
        colour = room->colour | 0xFF000000u;
    }
    // With neither setting on nothing is cleared, and the new drawing goes over what the target
    // held.
    if (flags) {
        const int64_t start = TimeMicroseconds();
        GR_D3D_Clear(colour, 1.0f, 0, flags | 6u);
        g_RenderTargetTime += TimeMicroseconds() - start;
    }
    Room_PerformDrawEvent(area, kEventDraw, kDrawBegin);
    if (room->m_Layers.head) {
        Room_DrawLayers(area);
    } else {
        // Depths order the room without layers: background slots at 12000, content clamped to at
        // most 11000, foreground slots at -12000 and the draw-end event at -13000.
        GR_SetDrawDepth(12000.0f);
        DrawBackgroundSlots(room, area, false);
        const float m = ParticleSystem_GetMaxDepth();
        // Tiles, or a room without instances, need the full merge; with particles alone the
        // simpler one does; with neither, a plain walk of the active list is enough.
        if (room->tileCount > 0 || room->active.count == 0) {
            Room_DrawInstancesByDepth(area);
        } else if (m > -1.0e9f) {
            Room_DrawInstancesWithParticles();
        } else {
            for (CInstance* inst = room->active.last; inst;) {
                CInstance* prev = Room_InstanceLinks(inst)->prev;
                if (Room_InstanceDrawable(inst)) Room_DrawInstance(inst);
                inst = prev;
            }
        }
        GR_SetDrawDepth(-12000.0f);
        DrawBackgroundSlots(room, area, true);
        GR_SetDrawDepth(-13000.0f);
    }
    Room_PerformDrawEvent(area, kEventDraw, kDrawEnd);
}

void Room_DrawLayers(const GRIntRect& area) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    for (CLayer* layer = room->m_Layers.tail; layer;) {
        CLayer* prev = layer->m_pPrev;
        if (layer->m_visible) {
            SetLayerDepth(layer);
            Layer_CallEffectMethod(layer, "layer_begin", kEventDraw, 0);
            Layer_SetShader(layer->m_shaderID);
            Layer_RunScript(layer->m_id, &layer->m_beginScript, kEventDraw, 0);
            for (CLayerElementBase* e = layer->m_elements.head; e;) {
                // Saved first, since drawing an element can run scripts that remove it.
                CLayerElementBase* next = e->m_pNext;
                if (e->m_type == eLayerElement_Instance) {
                    CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
                    if (inst && (inst->m_instFlags & INSTFLAG_DEACTIVATED)) break;
                }
                Layer_DrawElement(area, layer, e);
                e = next;
            }
            Layer_RunScript(layer->m_id, &layer->m_endScript, kEventDraw, 0);
            Layer_ResetShader(layer->m_shaderID);
            Layer_CallEffectMethod(layer, "layer_end", kEventDraw, 0);
        }
        layer = prev;
    }
    GR_D3D_FlushBatch();
}

// Merges three sequences, each deepest first: active instances from the end of their list, visible
// tiles by index, and particle depths. Each round draws the deepest head. On equal depth the
// instance goes first, then particles, then the tile, so the tile ends on top. With a tile at 150
// and an instance and particles at 100, the order is tile, instance, particles.
void Room_DrawInstancesByDepth(const GRIntRect& area) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    CInstance* inst = PrevDrawable(room->active.last);
    int32_t tile = 0;
    auto nextTile = [&] {
        while (tile < room->tileCount && !room->tiles[tile].visible) ++tile;
    };
    nextTile();
    float particle = ParticleSystem_GetMaxDepth();
    // A depth at or below this bound means that no particles remain.
    auto particlesLeft = [&] { return particle > -1.0e8f; };
    while (inst || tile < room->tileCount || particlesLeft()) {
        const bool haveTile = tile < room->tileCount;
        const float tileDepth = haveTile ? room->tiles[tile].depth : 0.0f;
        if (inst && !(haveTile && tileDepth > inst->m_depth) && !(particlesLeft() && particle > inst->m_depth)) {
            GR_SetDrawDepth(ClampDepth(inst->m_depth));
            // Taken before drawing, because the instance's draw event may unlink it.
            CInstance* prev = Room_InstanceLinks(inst)->prev;
            Room_DrawInstance(inst);
            inst = PrevDrawable(prev);
        } else if (particlesLeft() && !(haveTile && tileDepth > particle)) {
            GR_SetDrawDepth(ClampDepth(particle));
            ParticleSystem_DrawAtDepth(particle);
            particle = ParticleSystem_GetNextDepth(particle);
        } else {
            // Only reached with a tile left: without one, either the instance or the particles
            // would have been taken above.
            GR_SetDrawDepth(ClampDepth(tileDepth));
            DrawTile(room->tiles[tile], area);
            ++tile;
            // Hidden tiles are passed over here, so the loop's end test and depth comparison see
            // only visible ones.
            nextTile();
        }
    }
    GR_D3D_FlushBatch();
}

// The same merge without tiles. An instance goes before particles of equal depth, so the particles
// cover it.
void Room_DrawInstancesWithParticles() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    CInstance* inst = PrevDrawable(room->active.last);
    float particle = ParticleSystem_GetMaxDepth();
    while (inst || particle > -1.0e8f) {
        if (inst && (particle <= -1.0e8f || !(inst->m_depth < particle))) {
            GR_SetDrawDepth(ClampDepth(inst->m_depth));
            CInstance* prev = Room_InstanceLinks(inst)->prev;
            Room_DrawInstance(inst);
            inst = PrevDrawable(prev);
        } else {
            GR_SetDrawDepth(ClampDepth(particle));
            ParticleSystem_DrawAtDepth(particle);
            particle = ParticleSystem_GetNextDepth(particle);
        }
    }
    GR_D3D_FlushBatch();
}

// The usual form: never clears, and sets each layer's depth before its instances run.
void Room_PerformDrawEvent(const GRIntRect& area, int32_t type, int32_t subtype) {
    PerformDrawEvent(area, type, subtype, false, true);
}

// The form that may clear; it leaves the draw depth alone. False means the clear did not happen
// and is still the caller's to do.
bool Room_PerformDrawEventWithClear(const GRIntRect& area, int32_t type, int32_t subtype, bool clear) {
    return PerformDrawEvent(area, type, subtype, clear, false);
}

// ---- views ----

void Room_UpdateViews() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (!room->viewsEnabled) {
        // The view scales stay at the 1 that DrawRoom set before this call.
        for (int32_t i = 0; i < kRoomSlots; ++i) ViewPort_Clear(i);
        return;
    }
    for (int32_t slot = 0; slot < kRoomSlots; ++slot) {
        RoomView& v = room->views[slot];
        if (!v.enabled) continue;
        if (Newer()) {
            // Set so that code run by the camera's update sees the view it belongs to. The camera
            // then does the work that the rest of the loop does for older games.
            g_RunGlobals.currentView = slot;
            if (CCamera* camera = g_CameraManager.Get(v.cameraId)) camera->Update();
            g_RunGlobals.currentView = 0;
            continue;
        }
        CInstance* inst = Room_FindFollowed(v.follow);
        if (!inst) continue;
        if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, true);
        const float ix = std::floor(inst->m_x), iy = std::floor(inst->m_y);
        const float oldX = v.viewX, oldY = v.viewY;
        float x = v.viewX, y = v.viewY;
        const float bx = float(v.hborder), by = float(v.vborder);
        // A border that takes half the view or more centres the followed instance. Otherwise the
        // view moves just enough to keep it inside the border: view 0 to 320, border 32 and
        // instance at 300 give 300 + 32 - 320 = 12.
        if (v.viewW <= 2.0f * bx) x = ix - v.viewW / 2.0f;
        else if (v.viewX > ix - bx) x = ix - bx;
        else if (ix + bx > v.viewX + v.viewW) x = ix + bx - v.viewW;
        if (v.viewH <= 2.0f * by) y = iy - v.viewH / 2.0f;
        else if (v.viewY > iy - by) y = iy - by;
        else if (iy + by > v.viewY + v.viewH) y = iy + by - v.viewH;
        // Kept inside the room. The far edge is tested last, so in a room narrower than the view
        // it wins and x becomes negative.
        if (x < 0.0f) x = 0.0f;
        if (x + v.viewW > float(room->width)) x = float(room->width) - v.viewW;
        if (y < 0.0f) y = 0.0f;
        if (y + v.viewH > float(room->height)) y = float(room->height) - v.viewH;
        // Limits the step per update, after the clamping, so that no move exceeds it: from 100
        // towards 130 at speed 8 gives 108. A negative speed means no limit, and 0 holds the view
        // still.
        if (v.hspeed >= 0 && std::fabs(x - oldX) > float(v.hspeed)) x = x < oldX ? oldX - float(v.hspeed) : oldX + float(v.hspeed);
        if (v.vspeed >= 0 && std::fabs(y - oldY) > float(v.vspeed)) y = y < oldY ? oldY - float(v.vspeed) : oldY + float(v.vspeed);
        v.viewX = x;
        v.viewY = y;
    }
    // Runs after the loop so that the ports are published with this frame's view positions.
    Room_UpdateViewPorts(room);
}

void Room_UpdateViewPorts(CRoom* room) {
    float minX = 999999.0f, minY = 999999.0f, maxX = -999999.0f, maxY = -999999.0f;
    for (int32_t slot = 0; slot < kRoomSlots; ++slot) {
        // Every slot is cleared first, so a view switched off since the last frame leaves no port
        // behind.
        ViewPort_Clear(slot);
        const RoomView& v = room->views[slot];
        if (!room->viewsEnabled || !v.enabled) continue;
        ViewPort_Set(slot, float(v.portX), float(v.portY), float(v.portW), float(v.portH), v.viewX, v.viewY, v.viewW,
                     v.viewH, v.angle, v.surfaceId, v.cameraId);
        minX = std::fmin(minX, float(v.portX));
        minY = std::fmin(minY, float(v.portY));
        maxX = std::fmax(maxX, float(v.portX + v.portW));
        maxY = std::fmax(maxY, float(v.portY + v.portH));
    }
    // Surface size over the extent of all enabled ports together: two ports covering 0 to 1280 on
    // a surface 1920 wide give 1.5.
    g_ViewScaleX = float(g_RunGlobals.appSurfaceWidth) / (maxX - minX);
    g_ViewScaleY = float(g_RunGlobals.appSurfaceHeight) / (maxY - minY);
    g_ViewPortScaleX = g_ViewScaleX;
    g_ViewPortScaleY = g_ViewScaleY;
}

// Adds each slot's speed once per call, whether or not the slot is visible. The position is not
// wrapped here.
void Room_ScrollBackgrounds(CRoom* room) {
    if (!room || !room->backgrounds) return;
    for (int32_t i = 0; i < kRoomSlots; ++i) {
        room->backgrounds[i].x += room->backgrounds[i].hspeed;
        room->backgrounds[i].y += room->backgrounds[i].vspeed;
    }
}

// Puts the tiles deepest first, as the depth merge needs. The first pass returns early when the
// order already holds. The insertion sort moves a tile only past strictly smaller depths, so equal
// tiles keep their order: 5, 10a, 10b becomes 10a, 10b, 5.
void Room_SortTilesByDepth(CRoom* room) {
    bool sorted = true;
    for (int32_t i = 0; i + 1 < room->tileCount && sorted; ++i)
        if (room->tiles[i].depth < room->tiles[i + 1].depth) sorted = false;
    if (sorted) return;
    for (int32_t i = 1; i < room->tileCount; ++i) {
        const RoomTile t = room->tiles[i];
        int32_t j = i - 1;
        while (j >= 0 && room->tiles[j].depth < t.depth) {
            room->tiles[j + 1] = room->tiles[j];
            --j;
        }
        room->tiles[j + 1] = t;
    }
}

void Room_SetWindowSizeFromRoom() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    int32_t w, h;
    if (room->viewsEnabled) {
        // The starting 8 is also the smallest result, used when no view is enabled. The size runs
        // from 0 to the farthest port edge, not across the ports' span: a port at 100 with width
        // 640 asks for 740.
        w = h = 8;
        for (int32_t i = 0; i < kRoomSlots; ++i) {
            const RoomView& v = room->views[i];
            if (!v.enabled) continue;
            if (v.portX + v.portW > w) w = v.portX + v.portW;
            if (v.portY + v.portH > h) h = v.portY + v.portH;
        }
    } else {
        w = room->width;
        h = room->height;
    }
    const int32_t sw = GR_D3D_GetScreenWidth(), sh = GR_D3D_GetScreenHeight();
    // A screen size of 0 or less sets no limit.
    if (sw > 0 && w > sw) w = sw;
    if (sh > 0 && h > sh) h = sh;
    // Compared with the size last asked for, so repeating the same request does nothing.
    if (w != Window_GetRequestedWidth() || h != Window_GetRequestedHeight()) GR_SetScreenSize(w, h);
}

// ---- the GUI ----

void Room_BuildGUIMatrices(Matrix* view, Matrix* inverse, GUIMatrices* out, GRIntRect* area) {
    const int32_t bw = BackBufferWidth(), bh = BackBufferHeight();
    const bool app = AppSurfaceInUse();
    float gw = float(g_GuiLayer.width), gh = float(g_GuiLayer.height);
    // A size of -1 means automatic: the application surface's size while it is in use, else the
    // back buffer's.
    if (g_GuiLayer.width == -1) gw = float(app ? g_RunGlobals.appSurfaceWidth : bw);
    if (g_GuiLayer.height == -1) gh = float(app ? g_RunGlobals.appSurfaceHeight : bh);
    int32_t x1, y1, x2, y2;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    const float aw = float(x2 - x1), ah = float(y2 - y1);
    GUIMatrices m;
    if (s_gui.maximise) {
        // The view's origin is the middle of the window, so minus half the back buffer puts GUI 0
        // at the left edge before the game's own offset is added.
        m.offsetX = -std::floor(float(bw) / 2.0f) + (s_gui.offsetX != kUnsetOffset ? s_gui.offsetX : 0.0f);
        m.offsetY = -std::floor(float(bh) / 2.0f) + (s_gui.offsetY != kUnsetOffset ? s_gui.offsetY : 0.0f);
        m.scaleX = s_gui.scaleX;
        m.scaleY = s_gui.scaleY;
    } else {
        // Stretches the GUI over the application surface's place in the window. A GUI 320 wide on
        // 1280 pixels gets scale 4 and offset -640, so GUI x 320 lands at 640, the right edge
        // counted from the middle.
        m.scaleX = aw / gw;
        m.scaleY = ah / gh;
        m.offsetX = -aw / 2.0f;
        m.offsetY = -ah / 2.0f;
    }
    Matrix_SetIdentity(*view);
    view->m[0] = m.scaleX;
    view->m[5] = m.scaleY;
    view->m[12] = m.offsetX;
    view->m[13] = m.offsetY;
    view->m[14] = 16000.0f;
    Matrix_SetIdentity(*inverse);
    inverse->m[0] = 1.0f / m.scaleX;
    inverse->m[5] = 1.0f / m.scaleY;
    // Turns window pixels into GUI units. With that example in a window 1600 wide this is (-800 +
    // 640) / 4 = -40, so window x 160, where the surface begins, gives 160 / 4 - 40 = 0.
    inverse->m[12] = (-float(bw) / 2.0f - m.offsetX) / m.scaleX;
    inverse->m[13] = (-float(bh) / 2.0f - m.offsetY) / m.scaleY;
    inverse->m[14] = -1.0f;
    g_GuiLayer.windowToGui = *inverse;
    // The whole window in GUI units, rounded outwards so that partly covered units count; the same
    // example gives -40 to 360, which includes the side bars.
    area->left = int32_t(std::floor((-float(bw) / 2.0f - m.offsetX) / m.scaleX));
    area->right = int32_t(std::ceil((float(bw) / 2.0f - m.offsetX) / m.scaleX));
    area->top = int32_t(std::floor((-float(bh) / 2.0f - m.offsetY) / m.scaleY));
    area->bottom = int32_t(std::ceil((float(bh) / 2.0f - m.offsetY) / m.scaleY));
    *out = m;
}

void Room_ApplyGUIView() {
    Matrix view, inverse;
    GUIMatrices m;
    GRIntRect area;
    Room_BuildGUIMatrices(&view, &inverse, &m, &area);
    GR_D3D_SetMatrices(nullptr, &view, nullptr);
    g_VisibleArea = area;
    GR_InvalidateViewBounds();
}

void Room_RestoreGUIProjection() { ApplyGUIProjection(); }

const Matrix& Room_GUIInverse() { return g_GuiLayer.windowToGui; }

// Leaves maximise mode and drops its scales and offsets. Passing -1 for a side makes that side
// automatic again.
void Room_SetGUISize(int32_t width, int32_t height) {
    g_GuiLayer.width = width;
    g_GuiLayer.height = height;
    s_gui.maximise = false;
    s_gui.offsetX = s_gui.offsetY = kUnsetOffset;
    s_gui.scaleX = s_gui.scaleY = 1.0f;
    // Outside the GUI events nothing needs doing now: the next DrawRoom builds the matrices from
    // these settings.
    if (g_DrawingGUI) Room_ApplyGUIView();
}

void Room_SetGUIMaximise(float xScale, float yScale, float xOffset, float yOffset) {
    s_gui.maximise = true;
    // Cleared to automatic so that an earlier fixed size does not come back later; the maximised
    // scales do not use it.
    g_GuiLayer.width = g_GuiLayer.height = -1;
    s_gui.scaleX = xScale;
    s_gui.scaleY = yScale;
    s_gui.offsetX = xOffset;
    s_gui.offsetY = yOffset;
    if (g_DrawingGUI) Room_ApplyGUIView();
}

// Back to the state before any room was drawn. The pending resize's numbers can stay, since they
// are read only while the request flag is set.
void Room_ResetDrawState() {
    s_gui = GUIState{};
    g_GuiLayer = GuiLayer{};
    g_ViewScaleX = g_ViewScaleY = 1.0f;
    g_DrawingGUI = false;
    s_appWasEnabled = false;
    s_resizeRequested = false;
}

// Only notes the size; KeepAppSurface does the work at the start of a frame, when the surface is
// not being drawn into. A second request before then replaces the first.
void Room_RequestAppSurfaceResize(int32_t width, int32_t height) {
    s_resizeRequested = true;
    s_resizeWidth = width;
    s_resizeHeight = height;
}

void Room_DrawAppSurfaceLetterboxed(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                    bool resetStates) {
    // Vertices still waiting belong to the states before the reset below and have to go out first.
    GR_D3D_FlushBatch();
    const int32_t app = int32_t(g_RunGlobals.appSurfaceId);
    if (GR_Surface_GetTexture(app) < 0 || !GR_Texture_GetHandle(GR_Surface_GetTexture(app))) return;
    if (resetStates) {
        static const int kStates[] = {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTINGENABLE, RS_FOGENABLE,
                                      RS_BLENDENABLE, RS_ALPHATESTENABLE, RS_STENCILENABLE};
        for (int state : kStates) GR_D3D_SetRenderState(state, 0);
    }
    float left = 0.0f, top = 0.0f, w = width, h = height;
    if (keepAspect) {
        const float sw = float(GR_Surface_GetWidth(surface)), sh = float(GR_Surface_GetHeight(surface));
        // The height that shows the full width undistorted. A 640 by 480 surface in 1920 by 1080
        // needs 1440, more than there is, so the width becomes 1440 with 240 left free on each
        // side. With height to spare, the bars go above and below instead.
        const float fitted = width * sh / sw;
        if (height > fitted) {
            top = (height - fitted) / 2.0f;
            h = fitted;
        } else if (height < fitted) {
            w = height * sw / sh;
            left = (width - w) / 2.0f;
        }
    }
    // Drawn one to one at whole pixels with the states just reset, no game shader and every colour
    // channel written, the quad would put each texel unchanged on one pixel of the screen target:
    // a copy does the same without a draw (a software rasteriser saves a full-screen pass).
    const float px = x + left, py = y + top;
    const bool copy = resetStates && !g_CurrentShader && GR_D3D_StateDescription().colourWriteMask == 15 &&
                      w == float(GR_Surface_GetWidth(app)) && h == float(GR_Surface_GetHeight(app)) &&
                      px == std::floor(px) && py == std::floor(py);
    D3DTexture* const texture = GR_Texture_GetHandle(GR_Surface_GetTexture(app));
    // When the copy is not possible or reports failure, the ordinary stretched quad is drawn.
    if (!copy || !GR_D3D_CopyToScreenTarget(texture, int32_t(px), int32_t(py)))
        GR_Surface_DrawStretched(app, px, py, w, h, 0xFFFFFF, 1.0f);
    // The quad has to leave the batch before the states are put back, or it would be drawn with
    // the game's.
    GR_D3D_FlushBatch();
    if (resetStates) RenderStateManager::ForceApplyAll();
}

// Draws the cursor sprite at the mouse position in window pixels; an index without a sprite draws
// nothing. It relies on the projection left by the GUI stage, which is centred, so the view shifts
// by half the back buffer to put pixel 0, 0 in the top left corner.
void Room_DrawCursor(int32_t spriteIndex, int32_t frame, int32_t backBufferWidth, int32_t backBufferHeight) {
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return;
    Matrix view;
    Matrix_SetIdentity(view);
    view.m[12] = -float(backBufferWidth) / 2.0f;
    view.m[13] = -float(backBufferHeight) / 2.0f;
    view.m[14] = 16000.0f;
    GR_D3D_SetMatrices(nullptr, &view, nullptr);
    // Culling is off for this one draw because g_VisibleArea still describes the GUI and not this
    // view; the earlier setting is then restored.
    const bool culling = g_SpriteCullingOff;
    g_SpriteCullingOff = true;
    sprite->Draw(float(frame), float(Window_MouseGetX()), float(Window_MouseGetY()), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    g_SpriteCullingOff = culling;
}
