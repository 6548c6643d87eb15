// Render state in the back end: the description, its dirty groups and their GL form. Direct3D
// built immutable state objects from this description; GL state is set directly, every parameter
// of a group at once, so a dirty group leaves nothing of its previous form behind. Samplers are GL
// sampler objects (remade for a dirty stage), the four uniform buffers have the byte layout the
// built-in programs declare (std140, no member crossing its natural place).
#include "gfx/gl/GR_D3D_States.h"

#include <cfloat>
#include <cstring>

#include "gfx/GR_Host.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/Matrix.h"

namespace {

// Holds the front end's codes untranslated. The setters below write to it without calling GL, and
// the Apply and Write functions read it when their dirty bit is set, so code that changes a field
// directly must also set the matching bit in s_dirty.
GRStateDescription s_desc = {};
// There is one saved copy, so saves do not nest: a second save before the restore overwrites the
// first.
GRStateDescription s_saved = {};
// Mirrors s_desc.lightingEnable for the draw path. The setter, the reset and the restore each have
// to keep the two in step.
bool s_lighting = false;
// Starts with every bit set, so the first apply on a device builds all the groups whatever the
// front end has sent.
uint32_t s_dirty = 0xFFFFFFFFu;
// One bit per stage. A sampler change on a stage whose bit is clear does not mark it dirty;
// GR_D3D_NoteStageTexture does that when a texture arrives.
uint32_t s_stagesBound = 0;
uint32_t s_stagesSingleLevel = 0;  // stages whose texture has one mip level
GRLighting s_lights = {};

// Each stage's sampler twice: as described, and with a minification filter that reads no mip
// levels, bound while the stage's texture has a single level. Both sample such a texture alike,
// but the second spares the per-pixel level choice (and lets a software rasteriser take its fast
// path for plain textured quads).
struct DeviceStateCache {
    // Name 0 means not made yet. Both arrays are filled together by MakeSampler, so testing one of
    // them is enough to know that the pair exists.
    GLuint samplers[8] = {};
    GLuint singleLevelSamplers[8] = {};
    GLuint matrices = 0, lighting = 0, pixelMaterial = 0, vertexMaterial = 0;
    // The context's anisotropic filtering: -1 not asked yet, 0 none, 1 present (up to
    // maxAnisotropy). Asked once: the extension query walks the context's whole extension list,
    // and the samplers are made again whenever the states are reset (a few times a frame).
    int anisotropy = -1;
    // Read from the context only when the extension is present, and used as the upper bound in
    // FillSampler.
    float maxAnisotropy = 1.0f;
};
DeviceStateCache s_cache;


// D3D11_BLEND values to GL factors; the blend factor is always (0, 0, 0, 0).
GLenum GLBlend(int32_t d3d) {
    // Codes with no case, the zero factor 1 among them, give GL_ZERO. With a constant colour of
    // all zeros, 14 acts as a factor of zero and 15 as a factor of one.
    switch (d3d) {
        case 2: return GL_ONE;
        case 3: return GL_SRC_COLOR;
        case 4: return GL_ONE_MINUS_SRC_COLOR;
        case 5: return GL_SRC_ALPHA;
        case 6: return GL_ONE_MINUS_SRC_ALPHA;
        case 7: return GL_DST_ALPHA;
        case 8: return GL_ONE_MINUS_DST_ALPHA;
        case 9: return GL_DST_COLOR;
        case 10: return GL_ONE_MINUS_DST_COLOR;
        case 11: return GL_SRC_ALPHA_SATURATE;
        case 14: return GL_CONSTANT_COLOR;
        case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ZERO;
    }
}

// Codes 1 to 7 index the table from zero, so 4 reads table[3], GL_LEQUAL. Code 8 and anything out
// of range let every fragment pass.
GLenum GLCompare(int32_t code) {
    static const GLenum table[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    return code >= 1 && code <= 7 ? table[code - 1] : GL_ALWAYS;
}

// Codes 2 to 8 index the table, so 4 reads table[2], GL_INCR, which stops at the maximum. Code 1
// and anything out of range leave the stencil value alone.
GLenum GLStencilOp(int32_t code) {
    // zero, replace, increment clamped, decrement clamped, invert, increment wrapped, decrement wrapped
    static const GLenum table[] = {GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return code >= 2 && code <= 8 ? table[code - 2] : GL_KEEP;
}

// Storage is allocated once, at the size of the first call, so each buffer must be written with
// the same size every time. The name is stored through the reference, which is how s_cache comes
// to own it.
void UploadBuffer(GLuint& buffer, int binding, const void* data, GLsizeiptr size) {
    if (!buffer) {
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_UNIFORM_BUFFER, buffer);
        glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    } else {
        glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    }
    glBufferSubData(GL_UNIFORM_BUFFER, 0, size, data);
    // Repeated on each upload, so the binding point holds this buffer even if something else was
    // bound there in between.
    glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(binding), buffer);
}

void WriteMatrices() {
    struct {
        Matrix world, worldView, worldViewProj;
    } block;
    static_assert(sizeof(block) == 192);
    block.world = GR_D3D_GetMatrix(2);
    block.worldView = GR_D3D_GetMatrix(3);
    // The full transform is multiplied here from slots 3 and 1 and is not stored elsewhere, so a
    // change to slot 1, 2 or 3 needs kDirtyMatrices before a built-in draw sees it.
    Matrix_Multiply(block.worldViewProj, block.worldView, GR_D3D_GetMatrix(1));
    UploadBuffer(s_cache.matrices, kUboMatrices, &block, sizeof block);
}

void WriteVertexMaterial() {
    struct {
        int32_t lightingenable, fogenable;
        float fogstart, rcpfogrange;
    } block;
    static_assert(sizeof(block) == 16);
    block.lightingenable = s_desc.lightingEnable ? 1 : 0;
    block.fogenable = s_desc.fogEnable ? 1 : 0;
    block.fogstart = s_desc.fogStart;
    float range = s_desc.fogEnd - s_desc.fogStart;
    // The shader gets the reciprocal of the range: fog from 100 to 300 gives 1/200 = 0.005. An
    // empty or reversed range gives 1, which avoids a division by zero and a negative slope.
    block.rcpfogrange = range > 0.0f ? 1.0f / range : 1.0f;
    UploadBuffer(s_cache.vertexMaterial, kUboVertexMaterial, &block, sizeof block);
}

void WritePixelMaterial() {
    struct {
        int32_t fogenable;
        float fogcol[3];
        int32_t alphatestenable;
        float alpharef;
        int32_t pad[2];
    } block = {};
    static_assert(sizeof(block) == 32);
    block.fogenable = s_desc.fogEnable ? 1 : 0;
    // Takes red from the low byte upwards and ignores the top byte. 0x00FF8040 gives red 64
    // (0.251), green 128 (0.502) and blue 255 (1.0).
    for (int i = 0; i < 3; ++i) block.fogcol[i] = float(s_desc.fogColour >> (8 * i) & 0xFF) * 0.003921569f;
    block.alphatestenable = s_desc.alphaTestEnable ? 1 : 0;
    // The reference is a byte value scaled to 0..1, so 128 becomes about 0.502. It is not clamped
    // here.
    block.alpharef = float(s_desc.alphaTestRef) / 255.0f;
    UploadBuffer(s_cache.pixelMaterial, kUboPixelMaterial, &block, sizeof block);
}

void WriteLighting() {
    struct Entry {
        float v[4];
        float colour[4];
    };
    struct {
        float ambientcol[4];
        Entry dir[8];
        Entry point[8];
    } block;
    // 16 bytes of ambient colour plus 2 arrays of 8 entries of 32 bytes: 16 + 512 = 528.
    static_assert(sizeof(block) == 528);
    std::memcpy(block.ambientcol, s_lights.ambient, sizeof block.ambientcol);
    for (int i = 0; i < 8; ++i) {
        const GRLight& l = s_lights.lights[i];
        // Light i owns entry i in both arrays. The array matching its type gets the real values,
        // and the other gets a black entry. A disabled light, or one whose type is neither 0 nor
        // 1, is black in both.
        for (int kind = 0; kind < 2; ++kind) {
            Entry& e = kind == 0 ? block.dir[i] : block.point[i];
            if (l.enabled && l.type == kind) {
                e = Entry{{l.x, l.y, l.z, l.range}, {l.colour[0], l.colour[1], l.colour[2], l.colour[3]}};
            } else {
                // Black with a unit direction and a range of 1, so the entry contributes no colour
                // and still holds a nonzero direction and range.
                e = Entry{{0, 1, 0, 1}, {0, 0, 0, 0}};
            }
        }
    }
    UploadBuffer(s_cache.lighting, kUboLighting, &block, sizeof block);
}

void ApplyBlend() {
    if (s_desc.blendEnable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // Two steps: the Translate functions reduce the code to one valid for its slot, then GLBlend
    // names the GL factor. Alpha has its own codes, so setting the colour factors leaves alpha as
    // it was.
    glBlendFuncSeparate(GLBlend(GR_D3D_TranslateColourBlend(s_desc.srcBlend)),
                        GLBlend(GR_D3D_TranslateColourBlend(s_desc.destBlend)),
                        GLBlend(GR_D3D_TranslateAlphaBlend(s_desc.srcBlendAlpha)),
                        GLBlend(GR_D3D_TranslateAlphaBlend(s_desc.destBlendAlpha)));
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendColor(0, 0, 0, 0);
    int32_t m = s_desc.colourWriteMask & 15;
    // Bits 0 to 3 are red, green, blue and alpha, so a mask of 7 writes colour and leaves the
    // target's alpha untouched.
    glColorMask(m & 1, m >> 1 & 1, m >> 2 & 1, m >> 3 & 1);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_SAMPLE_MASK);
}

void ApplyDepthStencil() {
    if (s_desc.depthEnable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    // GL writes no depth while the depth test is disabled, so this mask has an effect on drawing
    // only with depthEnable set.
    glDepthMask(s_desc.depthWrite ? GL_TRUE : GL_FALSE);
    glDepthFunc(GLCompare(s_desc.depthCompare));
    if (s_desc.stencilEnable)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    // The masks are cut to eight bits, the depth of the stencil buffers this back end creates.
    glStencilFunc(GLCompare(s_desc.stencilCompare), s_desc.stencilRef, GLuint(s_desc.stencilReadMask & 0xFF));
    glStencilMask(GLuint(s_desc.stencilWriteMask & 0xFF));
    glStencilOp(GLStencilOp(s_desc.stencilFail), GLStencilOp(s_desc.stencilDepthFail), GLStencilOp(s_desc.stencilPass));
}

void ApplyRaster() {
    // Codes 1 and 2 both draw outlines; any other code, including the reset value 3, fills.
    glPolygonMode(GL_FRONT_AND_BACK, s_desc.fillMode == 1 || s_desc.fillMode == 2 ? GL_LINE : GL_FILL);
    // Clockwise on screen is the front face (set once with the context).
    if (s_desc.cullMode == 1 || s_desc.cullMode == 2) {
        glEnable(GL_CULL_FACE);
        // With clockwise as the front face, mode 1 drops clockwise triangles and mode 2 drops
        // counterclockwise ones. Any other mode draws both.
        glCullFace(s_desc.cullMode == 1 ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_DEPTH_CLAMP);
    // The scissor test stays on as the resting state. Code that turns it off for a clear or a blit
    // must turn it on again itself, because the raster group is not marked dirty for that.
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_LINE_SMOOTH);
}

void FillSampler(GLuint s, int stage, bool singleLevel) {
    auto field = [&](int f) { return s_desc.sampler[f][stage]; };
    // A mip code of 2 asks for anisotropic filtering and overrides the separate filter codes,
    // making magnification, minification and mip selection all linear.
    bool aniso = field(kSamplerMip) == 2;
    bool magLinear = aniso || field(kSamplerMag) == 1;
    bool minLinear = aniso || field(kSamplerMin) == 1;
    bool mipLinear = aniso || field(kSamplerMip) == 1;
    GLenum min = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                           : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    // With min = 1 and mip = 0 the described sampler gets GL_LINEAR_MIPMAP_NEAREST and its
    // single-level twin gets GL_LINEAR. An anisotropic stage keeps the mip filter in both.
    if (singleLevel && !aniso) min = minLinear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(min));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    // Address code 0 repeats and every other code clamps to the edge.
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, field(kSamplerAddressU) == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, field(kSamplerAddressV) == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    // Bias and level limits are kept as the bit pattern of a float inside an integer field, so
    // they must be reinterpreted, not converted.
    glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, RenderState_BitsFloat(field(kSamplerMipBias)));
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, RenderState_BitsFloat(field(kSamplerMinMip)));
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, RenderState_BitsFloat(field(kSamplerMaxMip)));
    glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    const float border[4] = {0, 0, 0, 0};
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
    if (s_cache.anisotropy < 0) {
        s_cache.anisotropy = epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                             epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
        if (s_cache.anisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &s_cache.maxAnisotropy);
    }
    if (s_cache.anisotropy) {
        const float most = s_cache.maxAnisotropy;
        float want = aniso ? float(field(kSamplerMaxAniso)) : 1.0f;
        // Held between 1 and the context's limit: 16 on a context that allows 8 becomes 8, and 0
        // becomes 1, since GL rejects values below 1.
        glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY_EXT, want < 1.0f ? 1.0f : (want > most ? most : want));
    }
}

void BindSampler(int stage) {
    // Picks from the pair by the stage's bit in s_stagesSingleLevel. The pair must exist by now:
    // binding name 0 would make the stage use the texture's own parameters.
    const bool single = s_stagesSingleLevel >> stage & 1;
    glBindSampler(GLuint(stage), single ? s_cache.singleLevelSamplers[stage] : s_cache.samplers[stage]);
}

void MakeSampler(int stage) {
    // Remakes both samplers of the pair from the current description, so a later switch between a
    // mipmapped and a single-level texture needs just a new binding.
    for (int single = 0; single < 2; ++single) {
        GLuint& s = single ? s_cache.singleLevelSamplers[stage] : s_cache.samplers[stage];
        if (s) glDeleteSamplers(1, &s);
        glGenSamplers(1, &s);
        FillSampler(s, stage, single != 0);
    }
    // Deleting a sampler that is bound resets its unit to none, so the stage has to be bound again
    // after the remake.
    BindSampler(stage);
}

}  // namespace

// Codes 2 to 11, 14 and 15 pass through unchanged. The gap at 12 and 13, and anything else,
// becomes 1, the zero factor.
int32_t GR_D3D_TranslateColourBlend(int32_t code) { return (code >= 2 && code <= 11) || code == 14 || code == 15 ? code : 1; }

// Alpha slots do not take colour factors in Direct3D, so each becomes its alpha counterpart:
// source colour 3 becomes source alpha 5, and inverse destination colour 10 becomes 8.
int32_t GR_D3D_TranslateAlphaBlend(int32_t code) {
    switch (code) {
        case 2: return 2;
        case 3: case 5: return 5;
        case 4: case 6: return 6;
        case 7: case 9: return 7;
        case 8: case 10: return 8;
        case 11: case 14: case 15: return code;
        default: return 1;
    }
}

const GRStateDescription& GR_D3D_StateDescription() { return s_desc; }
bool GR_D3D_LightingOn() { return s_lighting; }
uint32_t GR_D3D_DirtyMask() { return s_dirty; }
void GR_D3D_MarkDirty(uint32_t bits) { s_dirty |= bits; }

// Stores the value and marks the group that reads it, with no GL call and no comparison with the
// old value. Indices without a case are ignored.
void GR_D3D_SetRenderState(int index, int32_t value) {
    bool on = value != 0;
    switch (index) {
        case 1:
            s_desc.depthEnable = on;
            // Here the enable also sets depth writing, so a caller wanting the test without writes
            // must send state 4 after state 1.
            if (!g_GfxHost.newerFormat()) s_desc.depthWrite = on;
            s_dirty |= kDirtyDepthStencil;
            break;
        case 2: s_desc.fillMode = value; s_dirty |= kDirtyRaster; break;
        case 4: s_desc.depthWrite = on; s_dirty |= kDirtyDepthStencil; break;
        case 5: s_desc.alphaTestEnable = on; s_dirty |= kDirtyPixelMaterial; break;
        case 6: s_desc.srcBlend = value; s_dirty |= kDirtyBlend; break;
        case 7: s_desc.destBlend = value; s_dirty |= kDirtyBlend; break;
        case 8: s_desc.cullMode = value; s_dirty |= kDirtyRaster; break;
        case 9: s_desc.depthCompare = value; s_dirty |= kDirtyDepthStencil; break;
        case 10: s_desc.alphaTestRef = value; s_dirty |= kDirtyPixelMaterial; break;
        case 12: s_desc.blendEnable = on; s_dirty |= kDirtyBlend; break;
        // The fog flag sits in both material blocks, so both must be rewritten or the vertex and
        // pixel shaders would disagree.
        case 13: s_desc.fogEnable = on; s_dirty |= kDirtyPixelMaterial | kDirtyVertexMaterial; break;
        case 15: s_desc.fogColour = uint32_t(value); s_dirty |= kDirtyPixelMaterial; break;
        case 17: s_desc.fogStart = RenderState_BitsFloat(value); s_dirty |= kDirtyVertexMaterial; break;
        case 18: s_desc.fogEnd = RenderState_BitsFloat(value); s_dirty |= kDirtyVertexMaterial; break;
        case 21: s_desc.lightingEnable = on; s_lighting = on; s_dirty |= kDirtyVertexMaterial; break;
        case 24: s_desc.colourWriteMask = value; s_dirty |= kDirtyBlend; break;
        case 25: s_desc.stencilEnable = on; s_dirty |= kDirtyDepthStencil; break;
        case 26: s_desc.stencilFail = value; s_dirty |= kDirtyDepthStencil; break;
        case 27: s_desc.stencilDepthFail = value; s_dirty |= kDirtyDepthStencil; break;
        case 28: s_desc.stencilPass = value; s_dirty |= kDirtyDepthStencil; break;
        case 29: s_desc.stencilCompare = value; s_dirty |= kDirtyDepthStencil; break;
        case 30: s_desc.stencilRef = value; s_dirty |= kDirtyDepthStencil; break;
        case 31: s_desc.stencilReadMask = value; s_dirty |= kDirtyDepthStencil; break;
        case 32: s_desc.stencilWriteMask = value; s_dirty |= kDirtyDepthStencil; break;
        case 34: s_desc.srcBlendAlpha = value; s_dirty |= kDirtyBlend; break;
        case 35: s_desc.destBlendAlpha = value; s_dirty |= kDirtyBlend; break;
        default: break;
    }
}

namespace {
// Sampler types 0..8 in the description's field order.
constexpr int kFieldOfType[9] = {kSamplerMag, kSamplerMin, kSamplerAddressU, kSamplerAddressV, kSamplerMip,
                                 kSamplerMinMip, kSamplerMaxMip, kSamplerMipBias, kSamplerMaxAniso};
}  // namespace

void GR_D3D_SetSamplerState(int stage, int type, int32_t value) {
    // The unsigned casts turn negative numbers into large ones, so a single comparison rejects
    // both ends.
    if (unsigned(stage) >= 8 || unsigned(type) >= 9) return;
    // The front end's type order differs from the field order: type 2 is the U address, while
    // field 2 is the mip filter. The table translates between them.
    s_desc.sampler[kFieldOfType[type]][stage] = value;
    if (s_stagesBound >> stage & 1) s_dirty |= kDirtySampler0 << stage;
}

// Reads back what GR_D3D_SetRenderState stored, under the same indices. Fog start and end are
// returned as float bits, so a value read here can be sent back unchanged.
int32_t GR_D3D_GetDescriptionRenderState(int index) {
    switch (index) {
        case 1: return s_desc.depthEnable;
        case 2: return s_desc.fillMode;
        case 4: return s_desc.depthWrite;
        case 5: return s_desc.alphaTestEnable;
        case 6: return s_desc.srcBlend;
        case 7: return s_desc.destBlend;
        case 8: return s_desc.cullMode;
        case 9: return s_desc.depthCompare;
        case 10: return s_desc.alphaTestRef;
        case 12: return s_desc.blendEnable;
        case 13: return s_desc.fogEnable;
        case 15: return int32_t(s_desc.fogColour);
        case 17: return RenderState_FloatBits(s_desc.fogStart);
        case 18: return RenderState_FloatBits(s_desc.fogEnd);
        case 21: return s_desc.lightingEnable;
        case 24: return s_desc.colourWriteMask;
        case 25: return s_desc.stencilEnable;
        case 26: return s_desc.stencilFail;
        case 27: return s_desc.stencilDepthFail;
        case 28: return s_desc.stencilPass;
        case 29: return s_desc.stencilCompare;
        case 30: return s_desc.stencilRef;
        case 31: return s_desc.stencilReadMask;
        case 32: return s_desc.stencilWriteMask;
        case 34: return s_desc.srcBlendAlpha;
        case 35: return s_desc.destBlendAlpha;
        default: return 0;
    }
}

int32_t GR_D3D_GetDescriptionSamplerState(int stage, int type) {
    return unsigned(stage) < 8 && unsigned(type) < 9 ? s_desc.sampler[kFieldOfType[type]][stage] : 0;
}

void GR_D3D_NoteStageTexture(int stage, bool bound, bool singleLevel) {
    if (unsigned(stage) >= 8) return;
    uint32_t bit = 1u << stage;
    const uint32_t single = singleLevel ? s_stagesSingleLevel | bit : s_stagesSingleLevel & ~bit;
    if (single != s_stagesSingleLevel) {
        s_stagesSingleLevel = single;
        // Samplers made and up to date: the other one of the pair takes the stage now.
        const bool upToDate = s_cache.samplers[stage] && !(s_dirty & (kDirtySampler0 << stage));
        if (upToDate && GR_D3D_HasDevice()) BindSampler(stage);
    }
    // Changes made while the stage was empty were stored without a dirty bit, so the step from
    // empty to bound marks the stage. Replacing one texture with another does not remake the
    // samplers.
    if (bound && !(s_stagesBound & bit)) s_dirty |= kDirtySampler0 << stage;
    s_stagesBound = bound ? s_stagesBound | bit : s_stagesBound & ~bit;
}

// Resets the fields listed here and nothing else: fog, alpha test, stencil, the colour write mask
// and the sampler fields keep their values.
void GR_D3D_ResetStates() {
    s_desc.srcBlend = s_desc.srcBlendAlpha = 2;
    s_desc.destBlend = s_desc.destBlendAlpha = 1;
    s_desc.cullMode = 0;
    s_desc.lightingEnable = 1;
    s_lighting = true;
    s_desc.blendEnable = 0;
    s_desc.depthEnable = 1;
    s_desc.fillMode = 3;
    // 0x3FFE covers blend up to the vertex material, including all eight samplers. The matrices
    // (0x1) and the lights (0x4000) are not part of the description and are left out.
    s_dirty |= 0x3FFE;
}

void GR_D3D_SaveStates() { s_saved = s_desc; }

void GR_D3D_RestoreStates() {
    s_desc = s_saved;
    s_dirty |= 0x3FFE;
    // Derived again from the restored description, because s_lighting is not part of the saved
    // copy.
    s_lighting = s_desc.lightingEnable != 0;
}

void GR_D3D_MarkAllStatesDirty() { s_dirty = 0xFFFFFFFFu; }

void GR_D3D_ApplyStates(bool builtinDraw) {
    // Without a device the dirty bits are kept, so nothing sent in the meantime is lost.
    if (!s_dirty || !GR_D3D_HasDevice()) return;
    if (builtinDraw) {
        if (s_dirty & kDirtyMatrices) WriteMatrices();
        if (s_dirty & kDirtyVertexMaterial) WriteVertexMaterial();
        if (s_dirty & kDirtyLighting) WriteLighting();
        if (s_dirty & kDirtyPixelMaterial) WritePixelMaterial();
    }
    if (s_dirty & kDirtyBlend) ApplyBlend();
    if (s_dirty & kDirtyDepthStencil) ApplyDepthStencil();
    if (s_dirty & kDirtyRaster) ApplyRaster();
    if (s_dirty & kDirtySamplers)
        for (int stage = 0; stage < 8; ++stage)
            if (s_dirty & (kDirtySampler0 << stage)) MakeSampler(stage);
    // A draw without the built-in programs skips the uniform buffers and must keep their bits.
    // With s_dirty at 0x1002 it applies blend and leaves 0x1000 for the next built-in draw.
    s_dirty = builtinDraw ? 0 : s_dirty & kDirtyBuiltinBuffers;
}

void GR_D3D_ReleaseStateObjects(bool contextGone) {
    // Once the context is gone its names mean nothing, and a new context may hand out the same
    // numbers, so they are not passed to GL.
    if (!contextGone && GR_D3D_HasDevice()) {
        glDeleteSamplers(8, s_cache.samplers);
        glDeleteSamplers(8, s_cache.singleLevelSamplers);
        GLuint buffers[4] = {s_cache.matrices, s_cache.lighting, s_cache.pixelMaterial, s_cache.vertexMaterial};
        glDeleteBuffers(4, buffers);
    }
    // Also sets anisotropy back to -1, so the next context is asked for its own limit.
    s_cache = DeviceStateCache{};
    s_dirty = 0xFFFFFFFFu;
}

void GR_D3D_SetLight(int index, const GRLight& light) {
    if (unsigned(index) >= 8) return;
    // The light is copied whole, including its enabled flag and type, so callers pass a complete
    // light rather than a partial change.
    s_lights.lights[index] = light;
    s_dirty |= kDirtyLighting;
}

void GR_D3D_SetAmbient(const float colour[4]) {
    std::memcpy(s_lights.ambient, colour, sizeof s_lights.ambient);
    s_dirty |= kDirtyLighting;
}

const GRLighting& GR_D3D_Lighting() { return s_lights; }
