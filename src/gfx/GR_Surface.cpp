/*
 * Keeps the drawing surfaces, each a numbered record naming a render-target texture, in a hash
 * table of linked lists. Creating adds a record and gives it a texture; resizing swaps the texture
 * under the same id; freeing drops both. Setting a surface on slot 0 saves the viewport, view,
 * culling flag and bound targets on a stack, and resetting restores them, so the two calls must be
 * paired. Drawing looks up the record and passes its texture to the quad draws. The buffer code
 * reaches surfaces through functions installed at the end.
 */
#include "gfx/GR_Surface.h"

#include <cstring>

#include "ds/Buffer_Graphics.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprites/TBitmap.h"
#include "vm/VM_Errors.h"

AppSurfaceSize g_AppSurface;
bool g_DrawingGUI = false;
// Called by GR_Surface_ResetTarget when the last surface is popped during GUI drawing; may be
// null.
void (*g_RestoreGUIProjection)() = nullptr;

namespace {

// Must stay a power of two, since buckets are chosen by masking: id 130 falls in bucket 2. Masking
// also gives a valid index for a negative id.
constexpr int32_t kBuckets = 128;
constexpr int32_t kStackCapacity = 32;
// The depth that raises the error. It must not exceed kStackCapacity, because the push itself has
// no bounds check.
constexpr int32_t kStackLimit = 17;
constexpr int32_t kSlots = 4;
// Surface draws take degrees, the quad draws radians.
constexpr float kDegToRad = 0.017453292f;

// The record lives inside its node, so a Surface pointer given out is valid only until the surface
// is freed or a resize of it fails.
struct SurfaceNode {
    SurfaceNode* prev;
    SurfaceNode* next;
    int32_t key;
    Surface record;
};
struct Bucket {
    SurfaceNode* first = nullptr;
    SurfaceNode* last = nullptr;
};
Bucket s_buckets[kBuckets];
// The next id to try. Ids of freed surfaces are not used again until the table is reset.
int32_t s_nextId = 0;

// What one reset brings back: the state as it was before the matching set. The two matrices are
// filled only when there was an active camera in the newer format.
struct SurfaceStackEntry {
    int32_t viewport[4];
    float viewX, viewY, viewW, viewH, viewAngle;
    Matrix view, projection;
    bool cullingOff;
    int32_t targets[kSlots];
};
SurfaceStackEntry s_stack[kStackCapacity];
int32_t s_stackCount = 0;
// The surface id bound to each slot, -1 for none.
int32_t s_targets[kSlots] = {-1, -1, -1, -1};

bool Newer() { return g_GfxHost.newerFormat && g_GfxHost.newerFormat(); }

SurfaceNode* FindNode(int32_t id) {
    for (SurfaceNode* n = s_buckets[id & (kBuckets - 1)].first; n; n = n->next)
        if (n->key == id) return n;
    return nullptr;
}

void Unlink(SurfaceNode* n) {
    Bucket& b = s_buckets[n->key & (kBuckets - 1)];
    // Without a neighbour on one side, the bucket's own end pointer is moved instead, so first and
    // last stay right when the node is at an end or alone.
    if (n->prev) n->prev->next = n->next; else b.first = n->next;
    if (n->next) n->next->prev = n->prev; else b.last = n->prev;
    MemFree(n);
}

SurfaceNode* AddNode(int32_t id) {
    // The next pointer is not set below, so the block has to arrive zeroed for the list to end at
    // this node.
    auto* n = static_cast<SurfaceNode*>(MemAlloc(sizeof(SurfaceNode), __FILE__, __LINE__, true));
    if (!n) return nullptr;
    n->key = id;
    n->record = Surface{id, -1, 0, 0};
    Bucket& b = s_buckets[id & (kBuckets - 1)];
    // Appended at the end, which keeps a bucket in order of creation.
    n->prev = b.last;
    if (b.last) b.last->next = n; else b.first = n;
    b.last = n;
    return n;
}

void SetView(float x, float y, float w, float h) {
    if (Newer()) Camera_SetDefaultView(x, y, w, h, 0.0f);
    else GR_SetView2D(x, y, w, h, 0.0f);
}

D3DTexture* SurfaceHandle(const Surface* s) { return s ? GR_Texture_GetHandle(s->textureId) : nullptr; }

}  // namespace

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
    SurfaceNode* node;
    // A negative id asks for a new surface. Any other id must already have a record, which is then
    // given a new texture; the old one is not freed here, so GR_Surface_Resize does that first.
    if (id < 0) {
        while (FindNode(s_nextId)) ++s_nextId;
        id = s_nextId++;
        node = AddNode(id);
        if (!node) return -1;
    } else {
        node = FindNode(id);
        if (!node) return -1;
    }
    // On failure the record goes too, even one that existed before. A failed resize therefore
    // removes the surface altogether.
    const int32_t texture = GR_Texture_CreateRenderTarget(width, height, true, false, 4);
    if (texture < 0) {
        Unlink(node);
        if (id == g_AppSurface.id) g_AppSurface.width = g_AppSurface.height = 1;
        return -1;
    }
    node->record.textureId = texture;
    node->record.width = width;
    node->record.height = height;
    // The application surface's size is mirrored in a global, which the width and height queries
    // read in preference to the record.
    if (id == g_AppSurface.id) {
        g_AppSurface.width = width;
        g_AppSurface.height = height;
    }
    return id;
}

bool GR_Surface_Exists(int32_t id) { return FindNode(id) != nullptr; }
Surface* GR_Surface_Get(int32_t id) {
    SurfaceNode* n = FindNode(id);
    return n ? &n->record : nullptr;
}

int32_t GR_Surface_GetWidth(int32_t id) {
    // The second test matters when there is no application surface: the marker value itself then
    // falls through to the ordinary lookup and gives -1.
    if (id == g_AppSurface.id && id != int32_t(kNoAppSurface)) return g_AppSurface.width;
    const Surface* s = GR_Surface_Get(id);
    return s ? s->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
    if (id == g_AppSurface.id && id != int32_t(kNoAppSurface)) return g_AppSurface.height;
    const Surface* s = GR_Surface_Get(id);
    return s ? s->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
    const Surface* s = GR_Surface_Get(id);
    return s ? s->textureId : -1;
}

Surface* GR_Surface_FreeTexture(int32_t id) {
    Surface* s = GR_Surface_Get(id);
    if (!s) return nullptr;
    // A bound surface is taken off before its texture goes. The loop must stop after the reset,
    // since that call rewrites the array being walked.
    for (int32_t target : s_targets) {
        if (target == id) {
            GR_Surface_ResetTarget();
            break;
        }
    }
    GR_Texture_Free(s->textureId);
    // The record stays in the table still naming the freed texture, so the caller has to unlink it
    // or give it a new one.
    return s;
}

void GR_Surface_Free(int32_t id, bool force) {
    // The application surface survives an ordinary free; only a forced one removes it.
    if (id == g_AppSurface.id && !force) return;
    SurfaceNode* n = FindNode(id);
    if (!n) return;
    // Vertices still waiting in the batch may refer to this texture, so they are drawn before it
    // goes.
    GR_D3D_FlushBatch();
    GR_Surface_FreeTexture(id);
    Unlink(n);
}

void GR_Surface_FreeAll() {
    for (Bucket& b : s_buckets) {
        // Reads the first node again on each pass, because freeing unlinks it.
        while (b.first) {
            const int32_t id = b.first->key;
            GR_Surface_Free(id, true);
            if (FindNode(id)) Unlink(FindNode(id));  // never loop on a record that stays
        }
    }
    // Cleared last, once the records are gone; GR_Surface_Free compares against it.
    g_AppSurface.id = int32_t(kNoAppSurface);
}

void GR_Surface_ResetTable() {
    // The surfaces are freed while the stack is still in place, because freeing a bound one pops
    // an entry. Only then are the ids, stack and slots put back to their starting values.
    GR_Surface_FreeAll();
    s_nextId = 0;
    s_stackCount = 0;
    for (int32_t& t : s_targets) t = -1;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
    if (!GR_Surface_Exists(id)) return false;
    // Also refuses a surface that is only waiting on the stack, since a later reset would bind it
    // again.
    if (GR_Surface_IsTarget(id)) {
        RaiseRuntimeError(
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
            "stack.");
        return false;
    }
    GR_D3D_FlushBatch();
    Surface* s = GR_Surface_Get(id);
    GR_Texture_Free(s->textureId);
    // The record is marked as having no texture before the new one is attempted, and the
    // application surface counts as 1 x 1 until Create stores its real size.
    s->textureId = -1;
    s->width = 0;
    if (id == g_AppSurface.id) g_AppSurface.width = g_AppSurface.height = 1;
    return GR_Surface_Create(width, height, id) >= 0;
}

TBitmap* GR_Surface_GetPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    const Surface* s = GR_Surface_Get(id);
    D3DTexture* texture = SurfaceHandle(s);
    if (!GR_D3D_HasDevice() || !texture || width <= 0 || height <= 0) return nullptr;
    GR_D3D_FlushBatch();
    const int64_t bytes = int64_t(width) * height * 4;
    uint8_t* pixels = nullptr;
    const int32_t tw = s->width, th = s->height;
    // The sums are made in 64 bits so that a large x plus width cannot wrap round and pass for
    // inside.
    if (x >= 0 && y >= 0 && int64_t(x) + width <= tw && int64_t(y) + height <= th) {
        pixels = GR_D3D_ReadTexture(texture, x, y, width, height);
    } else {
        g_DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x,
                               y, width, height);
        pixels = static_cast<uint8_t*>(MemAlloc(size_t(bytes), __FILE__, __LINE__, true));
        if (!pixels) return nullptr;
        // Reads only the overlap and places it in the full-size buffer. With a surface 100 wide, x
        // -10 and width 30, columns 0 to 20 are read, 20 pixels a row, and each row is written
        // from column 10 on.
        const int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
        const int64_t x1 = int64_t(x) + width < tw ? int64_t(x) + width : tw;
        const int64_t y1 = int64_t(y) + height < th ? int64_t(y) + height : th;
        if (x1 > x0 && y1 > y0) {
            const int32_t iw = int32_t(x1 - x0), ih = int32_t(y1 - y0);
            uint8_t* inside = GR_D3D_ReadTexture(texture, x0, y0, iw, ih);
            if (!inside) {  // a failed read is no picture, not a zero one
                MemFree(pixels);
                return nullptr;
            }
            for (int32_t row = 0; row < ih; ++row)
                std::memcpy(pixels + (int64_t(row + y0 - y) * width + (x0 - x)) * 4, inside + int64_t(row) * iw * 4,
                            size_t(iw) * 4);
            MemFree(inside);
        }
    }
    if (!pixels) return nullptr;
    TBitmap* bitmap = TBitmap::Create();
    bitmap->SetFormat(BITMAP_32BIT);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // Copied row by row because the bitmap decides where its own rows lie, while the pixels read
    // are packed without gaps. The finished bitmap is the caller's.
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = nullptr;
        bitmap->GetScanline(row, &line, nullptr);  // answers the row through `line`, not its result
        if (line) std::memcpy(line, pixels + int64_t(row) * width * 4, size_t(width) * 4);
    }
    MemFree(pixels);
    return bitmap;
}

bool GR_Surface_SetTarget(int32_t slot, int32_t id) {
    if (slot < 0 || slot >= kSlots) return false;
    // Setting the surface that is already bound needs neither a device nor a flush. Otherwise the
    // waiting vertices are drawn first, so that they land on the old target.
    const bool changes = s_targets[slot] != id;
    if (changes) {
        if (!GR_D3D_HasDevice()) return false;
        GR_D3D_FlushBatch();
    }
    Surface* s = GR_Surface_Get(id);
    if (!s) {
        RaiseRuntimeError("Trying to set a surface target that does not exist.");
        return false;
    }
    D3DTexture* texture = SurfaceHandle(s);
    if (!texture) return false;
    // Tested for the other slots too, although only slot 0 adds an entry.
    if (s_stackCount >= kStackLimit) {
        RaiseRuntimeError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // Slots 1 to 3 have no stack entry of their own. The entry made for slot 0 holds all four ids,
    // so its reset also undoes extra targets set after it.
    if (slot != 0) {
        if (!changes) return true;
        s_targets[slot] = id;
        return GR_D3D_SetRenderTarget(slot, texture);
    }
    SurfaceStackEntry& e = s_stack[s_stackCount++];
    // The state is saved before anything below changes it, as the viewport and view are about to
    // become the surface's own.
    GR_GetViewport(&e.viewport[0], &e.viewport[1], &e.viewport[2], &e.viewport[3]);
    CCamera* camera = Newer() ? g_CameraManager.GetActive() : nullptr;
    if (camera) {
        e.viewX = camera->GetX();
        e.viewY = camera->GetY();
        e.viewW = camera->GetWidth();
        e.viewH = camera->GetHeight();
        e.viewAngle = camera->GetAngle();
        camera->GetViewMatrix(&e.view);
        camera->GetProjMatrix(&e.projection);
    } else {
        const GRView2D v = GR_GetView2D();
        e.viewX = v.x;
        e.viewY = v.y;
        e.viewW = v.width;
        e.viewH = v.height;
        e.viewAngle = v.angle;
    }
    e.cullingOff = g_SpriteCullingOff;
    std::memcpy(e.targets, s_targets, sizeof s_targets);
    // The same surface set twice still gets a second entry, so that sets and resets stay paired,
    // but the bindings and view are left alone.
    if (!changes) return true;
    if (!GR_D3D_PushRenderTargets()) {
        RaiseRuntimeError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!GR_D3D_SetRenderTarget(0, texture)) return false;
    // Makes one unit one surface pixel with (0, 0) at the corner, unturned.
    GR_SetViewport(0, 0, s->width, s->height);
    SetView(0.0f, 0.0f, float(s->width), float(s->height));
    s_targets[0] = id;
    // The bounds worked out for the previous target no longer hold, and tiled page draws depend on
    // them.
    GR_InvalidateViewBounds();
    return true;
}

bool GR_Surface_ResetTarget() {
    if (s_stackCount == 0) {
        RaiseRuntimeError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    SurfaceStackEntry& e = s_stack[s_stackCount - 1];
    // Entries pushed for a surface already bound hold the same ids, so there may be nothing to
    // rebind.
    bool changed = false;
    for (int32_t slot = kSlots - 1; slot >= 0; --slot)
        if (e.targets[slot] != s_targets[slot]) changed = true;
    if (changed) {
        // A failure from here returns before the count drops, so the entry stays on the stack.
        if (!GR_D3D_HasDevice()) return false;
        GR_D3D_FlushBatch();
        if (!GR_D3D_PopRenderTargets()) return false;
    }
    --s_stackCount;
    std::memcpy(s_targets, e.targets, sizeof s_targets);
    g_SpriteCullingOff = e.cullingOff;
    // Back at the bottom of the stack during GUI drawing, the callback takes the place of the
    // saved view, and it runs even if no target changed.
    if (g_DrawingGUI && s_stackCount == 0) {
        if (g_RestoreGUIProjection) g_RestoreGUIProjection();
    } else if (changed) {
        GR_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
        if (Newer()) {
            CCamera* active = g_CameraManager.GetActive();
            // The rectangle goes in first and the saved matrices after it, so exact matrices win
            // over those derived from the rectangle. Apply comes last to put them into use.
            Camera_SetupFromRect(e.viewX, e.viewY, e.viewW, e.viewH, e.viewAngle, active);
            if (active) {
                active->SetViewMatrix(e.view);
                active->SetProjMatrix(e.projection);
                active->Apply();
            }
        } else {
            GR_SetView2D(e.viewX, e.viewY, e.viewW, e.viewH, e.viewAngle);
        }
    }
    if (changed) GR_InvalidateViewBounds();
    return true;
}

// Goes bucket by bucket, so the order is not that of the ids: 128 comes right after 0 when both
// exist. The next pointer is read after the callback, which must therefore not free the surface it
// is given.
void GR_Surface_ForEach(void (*visit)(const Surface& surface, void* user), void* user) {
    for (const Bucket& bucket : s_buckets)
        for (const SurfaceNode* node = bucket.first; node; node = node->next) visit(node->record, user);
}

int32_t GR_Surface_GetTarget() { return s_targets[0]; }
int32_t GR_Surface_GetTargetExt(int32_t slot) { return slot >= 0 && slot < kSlots ? s_targets[slot] : -1; }

// Looks at the bound slots and at those saved in the stack. An id of -1 matches an empty slot, so
// callers check first that the surface exists.
bool GR_Surface_IsTarget(int32_t id) {
    for (int32_t t : s_targets)
        if (t == id) return true;
    for (int32_t i = 0; i < s_stackCount; ++i)
        for (int32_t t : s_stack[i].targets)
            if (t == id) return true;
    return false;
}

int32_t GR_Surface_StackDepth() { return s_stackCount; }

// ---- drawing ----

void GR_Surface_Draw(int32_t id, float x, float y) {
    // An id without a record draws nothing and raises no error, as in the other draws here except
    // GR_Surface_DrawPart.
    if (const Surface* s = GR_Surface_Get(id)) GR_Texture_DrawSimple(s->textureId, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha) {
    if (const Surface* s = GR_Surface_Get(id))
        GR_Texture_Draw(s->textureId, 0.0f, 0.0f, x, y, xScale, yScale, angle * kDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour,
                              float alpha) {
    const Surface* s = GR_Surface_Get(id);
    // Rules out a division by zero below and a stretch to nothing or to a mirrored image.
    if (!s || width <= 0.0f || height <= 0.0f || s->width <= 0 || s->height <= 0) return;
    // The wanted size becomes a scale: 320 pixels from a surface 640 wide is 0.5.
    GR_Texture_Draw(s->textureId, 0.0f, 0.0f, x, y, width / float(s->width), height / float(s->height), 0.0f, colour,
                    alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, uint32_t colour, float alpha) {
    const Surface* s = GR_Surface_Get(id);
    if (!s) {
        RaiseRuntimeError("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(s->textureId, left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
    if (const Surface* s = GR_Surface_Get(id))
        GR_Texture_DrawGeneral(s->textureId, left, top, width, height, x, y, xScale, yScale, angle * kDegToRad,
                               colour1, colour2, colour3, colour4, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha) {
    if (const Surface* s = GR_Surface_Get(id))
        GR_Texture_DrawTiled(s->textureId, 0.0f, 0.0f, x, y, xScale, yScale, horizontal, vertical, areaLeft, areaTop,
                             areaWidth, areaHeight, colour, alpha);
}

// ---- buffers ----

namespace {

int32_t BufferSurfaceWidth(int32_t id) {
    const Surface* s = GR_Surface_Get(id);
    // Answers 0 for a missing surface, where GR_Surface_GetWidth gives -1, and reads the record
    // even for the application surface.
    return s ? s->width : 0;
}
int32_t BufferSurfaceHeight(int32_t id) {
    const Surface* s = GR_Surface_Get(id);
    return s ? s->height : 0;
}
uint8_t* BufferReadSurface(int32_t id) {
    const Surface* s = GR_Surface_Get(id);
    D3DTexture* texture = SurfaceHandle(s);
    // Null stands for a missing surface, one without a texture or one of no size.
    return texture && s->width > 0 && s->height > 0 ? GR_D3D_ReadTexture(texture, 0, 0, s->width, s->height) : nullptr;
}
void BufferWriteSurface(int32_t id, const uint8_t* pixels) {
    const Surface* s = GR_Surface_Get(id);
    // The write covers the whole surface and takes no length, so the pixels must be enough for the
    // record's width and height.
    if (D3DTexture* texture = SurfaceHandle(s)) GR_D3D_WriteTexture(pixels, texture, 0, 0, s->width, s->height);
}

}  // namespace

// Buffer code calls surfaces through this table instead of linking to them, so this has to run
// before a buffer is copied to or from a surface.
void GR_InstallBufferSurfaceHost() {
    g_BufferGraphicsHost.surfaceExists = GR_Surface_Exists;
    g_BufferGraphicsHost.surfaceWidth = BufferSurfaceWidth;
    g_BufferGraphicsHost.surfaceHeight = BufferSurfaceHeight;
    g_BufferGraphicsHost.readSurface = BufferReadSurface;
    g_BufferGraphicsHost.writeSurface = BufferWriteSurface;
}
