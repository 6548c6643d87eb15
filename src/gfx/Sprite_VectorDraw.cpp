// Vector sprite drawing: one frame's display list walked in order, clipping layers realised in
// the stencil buffer (a mask increments where it covers, the objects it clips test for equality
// with the mask level, and it is drawn again decrementing when it ends), each placed shape's
// stored triangles transformed on the CPU into process-wide scratch arrays, coloured through the
// object's colour transform and the draw colour, textured for gradient and bitmap fills, and
// given an anti-aliasing fringe a fixed number of screen pixels wide at any scale. The reader
// (sprites/Sprite_Vector.cpp) checked every index against its array, so nothing here checks
// them again. Drawing allocates nothing: the mask stack is a scratch array that only grows.
// Main thread only.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/Sprite_VectorDraw.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/Console.h"
#include "platform/Matrix.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Vector.h"

bool g_SwfAntialias = false;
float g_SwfAntialiasLevel = 1.0f;

namespace {

constexpr float kTwips = 0.05f;
constexpr int32_t kScratchVertices = 65536;  // 16-bit indices reach no further

// Render states by number, as the stencil walk names them.
constexpr int kStencilRef = 30, kStencilEnable = 25, kStencilFunc = 29, kStencilPass = 28;
constexpr int kColourWrite = 24, kDepthWrite = 4;
constexpr int32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr int32_t kOpKeep = 1, kOpIncrementWrap = 7, kOpDecrementWrap = 8;
constexpr int32_t kAddressWrap = 0, kAddressClamp = 1;

// The scratch vertex arrays shared by every vector draw: transformed fill and line vertices and
// their fringe vertices.
float s_fill[kScratchVertices * 2];
float s_line[kScratchVertices * 2];
float s_fillFringe[kScratchVertices * 2];
float s_lineFringe[kScratchVertices * 2];

// The masks active while a frame is walked; it grows to the largest frame ever drawn and stays.
std::vector<const SwfDisplayObject*> s_maskStack;

struct DrawColours {
    int32_t withAlpha[4];
    int32_t withoutAlpha[4];
};

uint32_t Pack(const int32_t c[4]) {
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// x / 256 rounding towards minus infinity, as an arithmetic shift does.
int32_t Div256(int64_t v) { return int32_t(v >> 8); }

// The inner and outer colours of a solid fill or line of `colour` (red in the low byte).
void SolidColours(uint32_t colour, const DrawColours& draw, const SwfDisplayObject& o, uint32_t* inner,
                  uint32_t* outer) {
    int32_t in[4], out[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t fill = int64_t(colour >> (8 * k) & 0xFF);
        const int32_t ci = Div256(fill * draw.withAlpha[k]);
        const int32_t co = Div256(fill * draw.withoutAlpha[k]);
        in[k] = Clamp255(Div256(int64_t(o.multipliers[k]) * ci) + o.additions[k]);
        out[k] = Clamp255(Div256(int64_t(o.multipliers[k]) * co) + o.fringeAdditions[k]);
    }
    *inner = Pack(in);
    *outer = Pack(out);
}

// The inner and outer colours of a gradient or bitmap fill: the draw colour transformed.
void TexturedColours(const DrawColours& draw, const SwfDisplayObject& o, uint32_t* inner, uint32_t* outer) {
    int32_t in[4], out[4];
    for (int k = 0; k < 4; ++k) {
        in[k] = Clamp255(Div256(int64_t(draw.withAlpha[k]) * o.multipliers[k]) + o.additions[k]);
        out[k] = Clamp255(Div256(int64_t(draw.withoutAlpha[k]) * o.multipliers[k]) + o.fringeAdditions[k]);
    }
    *inner = Pack(in);
    *outer = Pack(out);
}

void Transform(const Matrix& m, const float* in, int32_t count, float* out) {
    for (int32_t k = 0; k < count; ++k) {
        const float x = in[2 * k], y = in[2 * k + 1];
        out[2 * k] = m.m[0] * x + m.m[4] * y + m.m[12];
        out[2 * k + 1] = m.m[1] * x + m.m[5] * y + m.m[13];
    }
}

// Fringe vertex k: transformed vertex k plus f times the transformed (not translated) vector k.
void Fringe(const Matrix& m, const float* placed, const float* vectors, int32_t count, float f, float* out) {
    for (int32_t k = 0; k < count; ++k) {
        const float gx = vectors[2 * k], gy = vectors[2 * k + 1];
        out[2 * k] = placed[2 * k] + f * (m.m[0] * gx + m.m[4] * gy);
        out[2 * k + 1] = placed[2 * k + 1] + f * (m.m[1] * gx + m.m[5] * gy);
    }
}

// How one part of a mesh is written: untextured, or textured with fixed coordinates (the page
// texture) or coordinates from T applied to the shape position.
struct Paint {
    D3DTexture* texture;   // null: untextured (16-byte vertices)
    bool mapped;           // texture coordinates from T
    Matrix t;
    float u, v;            // fixed coordinates when not mapped
    uint32_t inner, outer;
};

// The shape-space position of vertex k (or of its fringe vertex) for the texture mapping.
struct Source {
    const float* vertices;
    const float* fringe;  // null when there is none
    float f;
};

inline void Put(void* out, int slot, const Paint& p, const float* placed, const Source& s, uint16_t k, bool fringe,
                float z) {
    const uint32_t colour = fringe ? p.outer : p.inner;
    const float x = placed[2 * k], y = placed[2 * k + 1];
    if (!p.texture) {
        static_cast<Vertex16*>(out)[slot] = {x, y, z, colour};
        return;
    }
    float u = p.u, v = p.v;
    if (p.mapped) {
        float sx = s.vertices[2 * k], sy = s.vertices[2 * k + 1];
        if (fringe) {
            sx += s.f * s.fringe[2 * k];
            sy += s.f * s.fringe[2 * k + 1];
        }
        u = p.t.m[0] * sx + p.t.m[4] * sy + p.t.m[12];
        v = p.t.m[1] * sx + p.t.m[5] * sy + p.t.m[13];
    }
    static_cast<Vertex24*>(out)[slot] = {u, v, colour, x, y, z};
}

// Triangles of `indices` over the placed vertices, in batches the batcher can take.
void Triangles(const Paint& p, const uint16_t* indices, int32_t count, const float* placed, const Source& s,
               float z) {
    const int format = p.texture ? 24 : 16;
    const int32_t per = std::max(1, GR_D3D_GetMaxBatchVertices() / 3);
    for (int32_t first = 0; first < count; first += per) {
        const int32_t n = std::min(per, count - first);
        void* out = GR_D3D_AllocVertices(kPrimTriangleList, p.texture, format, n * 3);
        if (!out) return;
        const uint16_t* t = indices + size_t(first) * 3;
        for (int32_t k = 0; k < n * 3; ++k) Put(out, k, p, placed, s, t[k], false, z);
    }
}

// Each edge (a, b) becomes (a, b, fringe a) and (fringe a, b, fringe b).
void FringeQuads(const Paint& p, const uint16_t* edges, int32_t count, const float* placed, const float* fringe,
                 const Source& s, float z) {
    const int format = p.texture ? 24 : 16;
    const int32_t per = std::max(1, GR_D3D_GetMaxBatchVertices() / 6);
    for (int32_t first = 0; first < count; first += per) {
        const int32_t n = std::min(per, count - first);
        void* out = GR_D3D_AllocVertices(kPrimTriangleList, p.texture, format, n * 6);
        if (!out) return;
        for (int32_t k = 0; k < n; ++k) {
            const uint16_t a = edges[2 * size_t(first + k)], b = edges[2 * size_t(first + k) + 1];
            const int slot = k * 6;
            Put(out, slot + 0, p, placed, s, a, false, z);
            Put(out, slot + 1, p, placed, s, b, false, z);
            Put(out, slot + 2, p, fringe, s, a, true, z);
            Put(out, slot + 3, p, fringe, s, a, true, z);
            Put(out, slot + 4, p, placed, s, b, false, z);
            Put(out, slot + 5, p, fringe, s, b, true, z);
        }
    }
}

struct PageTexture {
    D3DTexture* texture;
    float u, v;
};

// A page entry of the sprite with its texture, or false when either is missing.
bool PageEntry(const CSprite* sprite, int32_t index, TexturePageEntry* entry, TextureEntry** texture) {
    if (index < 0 || size_t(index) >= sprite->pageEntries.size() || !sprite->pageEntries[size_t(index)]) return false;
    *entry = TexturePageEntry::Read(sprite->pageEntries[size_t(index)]);
    *texture = GR_Texture_Get(entry->texture);
    return *texture && (*texture)->texture;
}

Matrix Scale(float x, float y) {
    Matrix m;
    Matrix_SetIdentity(m);
    m.m[0] = x;
    m.m[5] = y;
    return m;
}

Matrix Translation(float x, float y) {
    Matrix m;
    Matrix_SetIdentity(m);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix out;
    Matrix_Multiply(out, a, b);
    return out;
}

struct ShapeDraw {
    const CSprite* sprite;
    const Matrix* combined;
    float f;
    bool aa;
    bool usePage;
    const Matrix* gradientSquare;
    const DrawColours* draw;
    const SwfDisplayObject* object;
    PageTexture page;
};

// The texture and mapping of a gradient or bitmap fill; false when the fill draws nothing, with
// `skipRest` set when the rest of the subshape is to be skipped.
bool TexturedPaint(const ShapeDraw& d, const SwfFillStyle& style, Paint* p, bool* skipRest) {
    if (style.type == SWF_FILL_GRADIENT) {
        if (style.pageIndex < 0) {
            TextureEntry* own = style.texture >= 0 ? GR_Texture_Get(style.texture) : nullptr;
            if (!own || !own->texture) return false;
            p->texture = own->texture;
            p->t = Product(style.matrix, *d.gradientSquare);
        } else {
            TexturePageEntry e;
            TextureEntry* tex = nullptr;
            if (!PageEntry(d.sprite, style.pageIndex, &e, &tex)) {
                *skipRest = true;
                return false;
            }
            p->texture = tex->texture;
            const Matrix inPage = Product(Scale(float(e.sourceWidth - 1) * tex->recipWidth,
                                                float(e.sourceHeight - 1) * tex->recipHeight),
                                          Translation(float(e.sourceX) * tex->recipWidth,
                                                      float(e.sourceY) * tex->recipHeight));
            p->t = Product(Product(style.matrix, *d.gradientSquare), inPage);
        }
        RenderStateManager::SetSamplerState(0, SS_ADDRESSU, kAddressClamp);
        RenderStateManager::SetSamplerState(0, SS_ADDRESSV, kAddressClamp);
        return true;
    }
    // A bitmap fill.
    if (style.bitmapItem < 0) return false;
    const SwfBitmap& bitmap = *reinterpret_cast<const SwfBitmap*>(d.sprite->swfItems[style.bitmapItem]);
    if (bitmap.pageIndex < 0) {
        TextureEntry* own = bitmap.texture >= 0 ? GR_Texture_Get(bitmap.texture) : nullptr;
        if (!own || !own->texture) return false;
        p->texture = own->texture;
        p->t = Product(style.matrix, Scale(own->recipWidth, own->recipHeight));
    } else {
        TexturePageEntry e;
        TextureEntry* tex = nullptr;
        if (!PageEntry(d.sprite, bitmap.pageIndex, &e, &tex)) {
            *skipRest = true;
            return false;
        }
        p->texture = tex->texture;
        // The page may hold the image scaled down: k is source size over the untrimmed size.
        const float kx = e.boundingWidth ? float(e.sourceWidth) / float(e.boundingWidth) : 1.0f;
        const float ky = e.boundingHeight ? float(e.sourceHeight) / float(e.boundingHeight) : 1.0f;
        const float tx = kx != 0.0f ? float(e.sourceX) / kx : 0.0f, ty = ky != 0.0f ? float(e.sourceY) / ky : 0.0f;
        p->t = Product(Product(style.matrix, Translation(tx, ty)), Scale(kx * tex->recipWidth, ky * tex->recipHeight));
    }
    const int32_t address = style.kind == 0 || style.kind == 2 ? kAddressWrap : kAddressClamp;
    RenderStateManager::SetSamplerState(0, SS_ADDRESSU, address);
    RenderStateManager::SetSamplerState(0, SS_ADDRESSV, address);
    return true;
}

// A solid colour's paint: untextured, or on the page texture with its fixed coordinates.
Paint SolidPaint(const ShapeDraw& d, uint32_t colour) {
    Paint p{};
    SolidColours(colour, *d.draw, *d.object, &p.inner, &p.outer);
    if (d.usePage) {
        p.texture = d.page.texture;
        p.u = d.page.u;
        p.v = d.page.v;
    }
    return p;
}

void DrawShape(const ShapeDraw& d, const SwfShape& shape) {
    const Matrix& m = *d.combined;
    const float z = GR_GetDrawDepth();
    for (int32_t s = 0; s < shape.subshapeCount; ++s) {
        const SwfSubshape& sub = shape.subshapes[s];
        for (int32_t k = 0; k < sub.meshCount; ++k) {
            const SwfMesh& mesh = sub.meshes[k];
            if (mesh.fillStyle >= 0 && mesh.triangleCount != 0) {
                if (mesh.vertexCount > kScratchVertices) {
                    g_DebugConsole->Output("SWF subshape has too many verts!!\n");
                    continue;
                }
                Transform(m, mesh.vertices, mesh.vertexCount, s_fill);
                const bool fringe = d.aa && mesh.fillFringeCount > 0;
                if (fringe) {
                    if (mesh.fillFringeCount > kScratchVertices) {
                        g_DebugConsole->Output("SWF subshape has too many aa verts!!\n");
                        continue;
                    }
                    Fringe(m, s_fill, mesh.fillFringe, mesh.fillFringeCount, d.f, s_fillFringe);
                }
                const SwfFillStyle& style = sub.fills[mesh.fillStyle];
                Paint p{};
                bool draw = false, skipRest = false;
                if (style.type == SWF_FILL_SOLID) {
                    p = SolidPaint(d, style.colour);
                    draw = true;
                } else if (style.type == SWF_FILL_GRADIENT || style.type == SWF_FILL_BITMAP) {
                    TexturedColours(*d.draw, *d.object, &p.inner, &p.outer);
                    p.mapped = true;
                    draw = TexturedPaint(d, style, &p, &skipRest);
                }
                if (skipRest) break;
                if (draw) {
                    const Source src{mesh.vertices, mesh.fillFringe, d.f};
                    if (fringe && mesh.fillEdgeCount != 0)
                        FringeQuads(p, mesh.fillEdges, mesh.fillEdgeCount, s_fill, s_fillFringe, src, z);
                    Triangles(p, mesh.triangles, mesh.triangleCount, s_fill, src, z);
                }
            }
            if (mesh.lineStyle >= 0 && mesh.lineTriangleCount != 0 && mesh.lineVertexCount > 0) {
                const int32_t count = std::min(mesh.lineVertexCount, kScratchVertices);
                Transform(m, mesh.lineVertices, count, s_line);
                const bool fringe = d.aa && mesh.lineFringeCount > 0;
                if (fringe)
                    Fringe(m, s_line, mesh.lineFringe, std::min(mesh.lineFringeCount, kScratchVertices), d.f,
                           s_lineFringe);
                const Paint p = SolidPaint(d, sub.lines[mesh.lineStyle]);
                const Source src{mesh.lineVertices, mesh.lineFringe, d.f};
                if (fringe && mesh.lineEdgeCount != 0)
                    FringeQuads(p, mesh.lineEdges, mesh.lineEdgeCount, s_line, s_lineFringe, src, z);
                Triangles(p, mesh.lineTriangles, mesh.lineTriangleCount, s_line, src, z);
            }
        }
    }
}

// The fringe factor: the screen pixels of a step of 1 in shape coordinates, inverted, times the
// anti-aliasing level.
float FringeFactor(const Matrix& combined) {
    const Matrix full = Product(Product(Product(combined, GR_D3D_GetMatrix(kMatrixWorld)),
                                        GR_D3D_GetMatrix(kMatrixView)),
                                GR_D3D_GetMatrix(kMatrixProjection));
    int32_t vx = 0, vy = 0, vw = 0, vh = 0;
    GR_GetViewport(&vx, &vy, &vw, &vh);
    const float z = GR_GetDrawDepth();
    float px[3], py[3];
    const float points[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int k = 0; k < 3; ++k) {
        const float x = points[k][0], y = points[k][1];
        const float* f = full.m;
        const float cx = x * f[0] + y * f[4] + z * f[8] + f[12];
        const float cy = x * f[1] + y * f[5] + z * f[9] + f[13];
        const float w = x * f[3] + y * f[7] + z * f[11] + f[15];
        px[k] = cx / w * float(vw);
        py[k] = cy / w * float(vh);
    }
    const float d1 = std::hypot(px[1] - px[0], py[1] - py[0]);
    const float d2 = std::hypot(px[2] - px[0], py[2] - py[0]);
    const float q = std::max(d1, d2) * 0.5f;
    return (q > 0.0f ? 1.0f / q : 1.0f) * g_SwfAntialiasLevel;
}

}  // namespace

// One placed item: the object's matrix then the sprite's.
static void DrawVectorObject(const CSprite* sprite, const SwfDisplayObject& o, const Matrix& spriteMatrix,
                             const Matrix& gradientSquare, const DrawColours& draw, bool aa) {
    const Matrix combined = Product(o.matrix, spriteMatrix);
    ShapeDraw d{sprite, &combined, 1.0f, aa, false, &gradientSquare, &draw, &o, {nullptr, 0.0f, 0.0f}};
    if (aa) d.f = FringeFactor(combined);
    TexturePageEntry e;
    TextureEntry* tex = nullptr;
    if (!sprite->pageEntries.empty() && PageEntry(sprite, 0, &e, &tex)) {
        d.page = {tex->texture, float(e.sourceX) * tex->recipWidth, float(e.sourceY) * tex->recipHeight};
        d.usePage = g_CurrentShader != nullptr;
    }
    if (o.showsItem == 0) return;
    const SwfItem* item = sprite->swfItems[o.item];
    if (item->type == SWF_ITEM_SHAPE) DrawShape(d, *reinterpret_cast<const SwfShape*>(item));
}

void CSprite::DrawVectorFrame(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, float alpha) const {
    if (!swfItems || !swfTimeline || swfTimeline->frameCount <= 0) return;
    const int32_t savedU = RenderStateManager::GetSamplerState(0, SS_ADDRESSU);
    const int32_t savedV = RenderStateManager::GetSamplerState(0, SS_ADDRESSV);
    const int saved[6] = {kStencilRef, kStencilEnable, kStencilFunc, kStencilPass, kColourWrite, kDepthWrite};
    int32_t savedValues[6];
    for (int k = 0; k < 6; ++k) savedValues[k] = RenderStateManager::GetRenderState(saved[k]);
    const int32_t colourWrite = savedValues[4], depthWrite = savedValues[5];

    int32_t f = frame % swfTimeline->frameCount;
    if (f < 0) f += swfTimeline->frameCount;
    const SwfFrame& shown = swfTimeline->frames[f];

    DrawColours draw;
    float a = alpha * 255.0f;
    const int32_t alpha8 = !(a >= 0.0f) ? 0 : a >= 256.0f ? 255 : int32_t(a);
    const int32_t rgb[3] = {int32_t(colour & 0xFF), int32_t(colour >> 8 & 0xFF), int32_t(colour >> 16 & 0xFF)};
    for (int k = 0; k < 3; ++k) draw.withAlpha[k] = draw.withoutAlpha[k] = rgb[k];
    draw.withAlpha[3] = std::min(alpha8, 255);
    draw.withoutAlpha[3] = 0;

    Matrix spriteMatrix = Translation(-xorigin / kTwips, -yorigin / kTwips);
    Matrix step = Scale(xscale * kTwips, yscale * kTwips);
    spriteMatrix = Product(spriteMatrix, step);
    Matrix_SetRotationZ(step, angle);
    spriteMatrix = Product(spriteMatrix, step);
    spriteMatrix = Product(spriteMatrix, Translation(x, y));
    Matrix gradientSquare = Scale(1.0f / 32768.0f, 1.0f / 32768.0f);
    gradientSquare.m[12] = gradientSquare.m[13] = 0.5f;

    const bool aa = g_SwfAntialias;
    if (s_maskStack.size() < size_t(shown.objectCount)) s_maskStack.resize(size_t(shown.objectCount));
    size_t openMasks = 0;
    int32_t level = 0;
    auto clipWith = [&](int32_t ref) {
        RenderStateManager::SetRenderState(kStencilRef, ref);
        RenderStateManager::SetRenderState(kStencilFunc, kCompareEqual);
        RenderStateManager::SetRenderState(kStencilPass, kOpKeep);
        RenderStateManager::SetRenderState(kColourWrite, colourWrite);
        RenderStateManager::SetRenderState(kDepthWrite, depthWrite);
    };
    auto stencilOnly = [&](int32_t op) {
        RenderStateManager::SetRenderState(kStencilFunc, kCompareAlways);
        RenderStateManager::SetRenderState(kStencilPass, op);
        RenderStateManager::SetRenderState(kColourWrite, 0);
        RenderStateManager::SetRenderState(kDepthWrite, 0);
    };
    for (int32_t k = 0; k < shown.objectCount; ++k) {
        const SwfDisplayObject& o = shown.objects[k];
        size_t kept = 0;
        for (size_t n = 0; n < openMasks; ++n) {
            const SwfDisplayObject* mask = s_maskStack[n];
            if (mask->clipDepth >= o.depth) {
                s_maskStack[kept++] = mask;
                continue;
            }
            stencilOnly(kOpDecrementWrap);
            DrawVectorObject(this, *mask, spriteMatrix, gradientSquare, draw, false);
            --level;
            clipWith(level);
        }
        openMasks = kept;
        const bool isMask = o.clipDepth > 0;
        if (isMask) {
            s_maskStack[openMasks++] = &o;
            ++level;
            RenderStateManager::SetRenderState(kStencilEnable, 1);
            stencilOnly(kOpIncrementWrap);
        }
        if (level == 0) RenderStateManager::SetRenderState(kStencilEnable, 0);
        DrawVectorObject(this, o, spriteMatrix, gradientSquare, draw, aa && !isMask);
        if (isMask) clipWith(level);
    }
    if (openMasks > 0) {
        stencilOnly(kOpDecrementWrap);
        for (size_t n = 0; n < openMasks; ++n)
            DrawVectorObject(this, *s_maskStack[n], spriteMatrix, gradientSquare, draw, false);
    }
    RenderStateManager::SetSamplerState(0, SS_ADDRESSU, savedU);
    RenderStateManager::SetSamplerState(0, SS_ADDRESSV, savedV);
    for (int k = 0; k < 6; ++k) RenderStateManager::SetRenderState(saved[k], savedValues[k]);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool horizontal,
                              bool vertical, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                              uint32_t colour, float alpha) const {
    if (xscale == 0.0f || yscale == 0.0f) return;
    const float w = std::fabs(xscale) * float(width), h = std::fabs(yscale) * float(height);
    const float ox = float(xOrigin) * xscale + (xscale < 0.0f ? w : 0.0f);
    const float oy = float(yOrigin) * yscale + (yscale < 0.0f ? h : 0.0f);
    const float left = horizontal ? areaLeft : 0.0f, top = vertical ? areaTop : 0.0f;
    float cx = x - left - ox, cy = y - top - oy;
    if (w > 0.0f) cx = std::fmod(std::fmod(cx, w) + w, w);
    if (h > 0.0f) cy = std::fmod(std::fmod(cy, h) + h, h);
    const float sx = ox + left + (cx > 0.0f ? cx - w : cx), sy = oy + top + (cy > 0.0f ? cy - h : cy);
    // A sprite without size (or an area that is not a number) gets a single copy: the count of
    // copies of an empty tile is not a number.
    auto copies = [](bool tiled, float area, float size) -> int32_t {
        if (!tiled || !(size > 0.0f)) return 1;
        const float n = std::ceil(area / size) + 1.0f;
        return n >= 1.0f && n < 1.0e6f ? int32_t(n) : 1;
    };
    const int32_t columns = copies(horizontal, areaWidth, w), rows = copies(vertical, areaHeight, h);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            DrawVectorFrame(frame, float(xOrigin), float(yOrigin), sx + float(c) * w, sy + float(r) * h, xscale,
                            yscale, 0.0f, colour, alpha);
}
