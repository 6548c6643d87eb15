// The batcher and the single draw path. Ring buffers are GL buffers written through
// glMapBufferRange: the first write of a frame orphans the buffer (invalidate), later writes of
// the same frame go unsynchronised behind what is already queued, and a buffer written this frame
// is never started afresh in it, so the GPU never waits for a buffer in use and the CPU never for
// the GPU. The vertex array's attribute pointers are set only when the buffer, layout or stride
// changes; a batch's first vertex is given to the draw call. A batch of six-vertex quads goes to
// the ring as four vertices a quad, drawn through one static index buffer with the batch's first
// vertex as the base: the rasteriser sees the same triangles, and a software rasteriser's vertex
// stage (half the main thread's time with many sprites) runs for two thirds of the vertices.
#include "gfx/gl/GR_D3D_Batch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/gl/GR_D3D_States.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"

int32_t g_GR_DrawCalls = 0;

namespace {

constexpr int32_t kMaxBatchVertices = 16384;
constexpr int32_t kMinRingBytes = 0x90000;
// Quads one indexed draw can reach with 16-bit indices; larger batches draw in parts.
constexpr int32_t kIndexedQuads = 16384;

struct RingBuffer {
    GLuint buffer;
    int32_t formatId;
    int32_t stride;
    int32_t used;
    int32_t size;
    uint32_t lastFrame;
};

struct Batch {
    int32_t kind = -1;
    D3DTexture* texture = nullptr;
    int32_t formatId = 0;
    int32_t stride = 0;
    int32_t count = 0;
    bool closed = true;
    bool quads = false;  // every vertex belongs to a six-vertex quad
    uint8_t* staging = nullptr;
    int32_t stagingSize = 0;
    int32_t capacity = 0;
    std::vector<RingBuffer> ring;  // in ring order; new buffers join at the end
    int32_t current = -1;
    uint32_t frame = 1;
    GLuint quadIndices = 0;  // (0 1 2 2 3 0) + 4k for every quad k < kIndexedQuads
};
Batch s_batch;

// Built-in programs: lit-off, lit, untextured, textured.
enum Pair { kPairLitOff, kPairLit, kPairUntextured, kPairTextured, kPairCount };
// Attribute locations of the built-in programs.
enum Attribute : GLuint { kPosition, kNormal, kColour, kTexcoord };

// The inputs each built-in program reads, as (usage, index) at its location; layouts for any
// format are made against these through the same cache as a game shader's.
constexpr ShaderAttribute kPairInputs[kPairCount][4] = {
    {{kUsagePosition, 0, kPosition, 3}, {kUsageNormal, 0, kNormal, 3}, {kUsageColour, 0, kColour, 3}, {kUsageTexcoord, 0, kTexcoord, 3}},
    {{kUsagePosition, 0, kPosition, 3}, {kUsageNormal, 0, kNormal, 3}, {kUsageColour, 0, kColour, 3}, {kUsageTexcoord, 0, kTexcoord, 3}},
    {{kUsagePosition, 0, kPosition, 3}, {kUsageColour, 0, kColour, 3}, {}, {}},
    {{kUsagePosition, 0, kPosition, 3}, {kUsageColour, 0, kColour, 3}, {kUsageTexcoord, 0, kTexcoord, 3}, {}},
};
constexpr int32_t kPairInputCount[kPairCount] = {4, 4, 2, 3};
InputLayoutCache s_pairLayouts[kPairCount];
constexpr GLuint kMaxVertexAttributes = 16;

// Each pair twice: [0] reads the fog and alpha-test settings, [1] (draws with both off, the usual
// 2D case) is the same program without them. Besides the work per pixel it saves, a program
// without branches lets a software rasteriser take its fast path for plain textured quads.
GLuint s_programs[2][kPairCount] = {};
bool s_layoutsReady = false;

// What the vertex array holds now, so unchanged bindings cost nothing.
struct Bound {
    GLuint buffer = 0;
    const GRInputLayout* layout = nullptr;
    int32_t stride = 0;
    int32_t base = 0;
    GLuint program = 0;
    GLuint elements = 0;
};
Bound s_bound;

const char* const kVertexSource = R"(
layout(std140) uniform ModelViewProjectionConstantBuffer {
    mat4 worldmat;
    mat4 worldviewmat;
    mat4 worldviewprojmat;
} mvp;
layout(std140) uniform MaterialConstantBuffer {
    int lightingenable;
    int fogenable;
    float fogstart;
    float rcpfogrange;
} vmat;
#ifdef LIT
struct Light {
    vec4 position;  // or direction; w is the range
    vec4 colour;
};
layout(std140) uniform LightingConstantBuffer {
    vec4 ambientcol;
    Light m_dirlights[8];
    Light m_pointlights[8];
} lighting;
#endif
in vec3 POSITION;
in vec3 NORMAL;
in vec4 COLOR;
in vec2 TEXCOORD;
out vec4 vColour;
out vec2 vTexcoord;
out float vFog;
void main() {
    // Matrices are stored as the row-vector convention writes them: each GLSL column is one of
    // their rows, so M * v is the row vector v times M.
    vec4 p = vec4(POSITION, 1.0);
    gl_Position = mvp.worldviewprojmat * p;
    vFog = vmat.fogenable != 0 ? ((mvp.worldviewmat * p).z - vmat.fogstart) * vmat.rcpfogrange : 0.0;
    vTexcoord = TEXCOORD;
    vColour = COLOR;
#ifdef LIT
    if (vmat.lightingenable != 0) {
        vec3 n = normalize(mat3(mvp.worldmat) * NORMAL);
        vec3 wp = (mvp.worldmat * p).xyz;
        vec3 sum = vec3(0.0);
        for (int i = 0; i < 8; ++i) {
            sum += max(0.0, -dot(n, lighting.m_dirlights[i].position.xyz)) * lighting.m_dirlights[i].colour.rgb;
            vec3 d = wp - lighting.m_pointlights[i].position.xyz;
            float len = length(d);
            // A vertex at the light itself has no direction to it: it gets nothing.
            if (len < lighting.m_pointlights[i].position.w && len > 0.0)
                sum += max(0.0, -dot(n, d) / len) * lighting.m_pointlights[i].colour.rgb;
        }
        vColour = vec4(min(sum * COLOR.rgb + lighting.ambientcol.rgb, vec3(1.0)), COLOR.a);
    }
#endif
}
)";

const char* const kPixelSource = R"(
layout(std140) uniform PixelMaterialConstantBuffer {
    int fogenable;
    float fogcol_r, fogcol_g, fogcol_b;  // the fog colour, three floats from byte 4
    int alphatestenable;
    float alpharef;
    vec2 pad;
} pmat;
#ifdef TEXTURED
uniform sampler2D simpleTexture;
#endif
in vec4 vColour;
in vec2 vTexcoord;
in float vFog;
out vec4 SV_TARGET;
void main() {
#ifdef TEXTURED
    vec4 c = texture(simpleTexture, vTexcoord) * vColour;
#else
    vec4 c = vColour;
#endif
#ifndef PLAIN
    // Compared as the bytes they stand for: the reference's quotient by 255 and a colour's
    // alpha read from a byte can differ in their last bit.
    if (pmat.alphatestenable != 0 && round(c.a * 255.0) <= round(pmat.alpharef * 255.0)) discard;
    if (pmat.fogenable != 0) {
        float f = clamp(vFog, 0.0, 1.0);
        c.rgb += f * (vec3(pmat.fogcol_r, pmat.fogcol_g, pmat.fogcol_b) - c.rgb);
    }
#endif
    SV_TARGET = c;
}
)";

// A failed compile or link: the compiler's log on the debug console, then the device report.
bool Built(GLuint object, bool program, const char* call) {
    GLint ok = 0;
    if (program)
        glGetProgramiv(object, GL_LINK_STATUS, &ok);
    else
        glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
    if (ok) return true;
    char log[1024] = {};
    if (program)
        glGetProgramInfoLog(object, sizeof log, nullptr, log);
    else
        glGetShaderInfoLog(object, sizeof log, nullptr, log);
    g_DebugConsole->Output("%s", log);
    CheckHResult(kE_FAIL, call, __FILE__, __LINE__);
    return false;
}

GLuint CompileStage(GLenum stage, const char* defines, const char* body) {
    GLuint shader = glCreateShader(stage);
    const char* parts[3] = {"#version 330 core\n", defines, body};
    glShaderSource(shader, 3, parts, nullptr);
    glCompileShader(shader);
    if (Built(shader, false, "")) return shader;
    glDeleteShader(shader);
    return 0;
}

GLuint MakeProgram(const char* vertexDefines, const char* pixelDefines) {
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexDefines, kVertexSource);
    GLuint ps = CompileStage(GL_FRAGMENT_SHADER, pixelDefines, kPixelSource);
    if (!vs || !ps) {
        if (vs) glDeleteShader(vs);
        if (ps) glDeleteShader(ps);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glBindAttribLocation(program, kPosition, "POSITION");
    glBindAttribLocation(program, kNormal, "NORMAL");
    glBindAttribLocation(program, kColour, "COLOR");
    glBindAttribLocation(program, kTexcoord, "TEXCOORD");
    glBindFragDataLocation(program, 0, "SV_TARGET");
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
    if (!Built(program, true, "GR_D3D_Device->CreateInputLayout")) {
        glDeleteProgram(program);
        return 0;
    }
    const struct {
        const char* name;
        int binding;
    } blocks[] = {{"ModelViewProjectionConstantBuffer", kUboMatrices},
                  {"MaterialConstantBuffer", kUboVertexMaterial},
                  {"LightingConstantBuffer", kUboLighting},
                  {"PixelMaterialConstantBuffer", kUboPixelMaterial}};
    for (const auto& b : blocks) {
        GLuint index = glGetUniformBlockIndex(program, b.name);
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, GLuint(b.binding));
    }
    // The built-in programs sample register 0.
    GLint sampler = glGetUniformLocation(program, "simpleTexture");
    if (sampler >= 0) {
        glUseProgram(program);
        glUniform1i(sampler, 0);
        glUseProgram(0);
    }
    return program;
}

void PrintInvalidFormat(int32_t formatId) { g_DebugConsole->Output("Invalid vertex format: 0x%x\n", unsigned(formatId)); }

// A built-in id is its own vertex size, a custom one its format's; an id that names no format
// (or a format without elements) is reported and gives 0: nothing is drawn with it, since the
// caller would write vertices of a size the batch does not know.
int32_t ResolveStride(int32_t formatId) {
    if (formatId & kVertexFormatCustomBit) {
        const VertexFormat* f = VertexFormat_Find(formatId);
        if (f && f->stride > 0) return f->stride;
        PrintInvalidFormat(formatId);
        return 0;
    }
    if (formatId <= 0) {
        PrintInvalidFormat(formatId);
        return 0;
    }
    return formatId;
}

uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// The built-in pair for a format: custom formats by their usage mask (position and colour;
// with a texture coordinate; with a normal too), built-in ids by id; -1 keeps the defaults.
int BuiltinPair(int32_t formatId) {
    if (formatId & kVertexFormatCustomBit) {
        const VertexFormat* f = VertexFormat_Find(formatId);
        switch (f ? f->usageMask : 0) {
            case 6: return kPairUntextured;
            case 22: return kPairTextured;
            case 30: return GR_D3D_LightingOn() ? kPairLit : kPairLitOff;
            default: return -1;
        }
    }
    switch (formatId) {
        case 16: return kPairUntextured;
        case 24: return kPairTextured;
        case 36: return GR_D3D_LightingOn() ? kPairLit : kPairLitOff;
        default: return -1;
    }
}

// Binds the program, layout, attribute pointers and states for a draw from byte `offset` of
// `buffer`; false (reported) when the format has no layout or program.
bool PrepareDraw(int32_t offset, int32_t formatId, int32_t stride, GLuint buffer) {
    GLuint program = 0;
    const GRInputLayout* layout = nullptr;
    bool gameShaderDraw = false;
    if (g_CurrentShader) {
        // A current shader without a back-end shader keeps the defaults, still as a game-shader draw.
        gameShaderDraw = true;
        if (D3DShader* shader = GR_D3D_GetShader(g_CurrentShader->backEndIndex); shader && shader->program) {
            program = shader->program;
            shader->BindConstantBuffers();
            layout = shader->GetInputLayout(formatId);
            GR_D3D_MarkDirty(kDirtyBuiltinBuffers);
        }
    }
    if (!program) {
        int pair = gameShaderDraw ? -1 : BuiltinPair(formatId);
        int32_t layoutFormat = formatId;
        if (pair < 0) {
            // The defaults: the untextured programs reading the 36-byte layout.
            pair = kPairUntextured;
            layoutFormat = 36;
        }
        const GRStateDescription& states = GR_D3D_StateDescription();
        const int plain = !states.fogEnable && !states.alphaTestEnable ? 1 : 0;
        program = s_layoutsReady ? s_programs[plain][pair] : 0;
        layout = GR_D3D_GetInputLayout(layoutFormat, &s_pairLayouts[pair], kPairInputs[pair], kPairInputCount[pair]);
    }
    if (!layout || !program) {
        g_DebugConsole->Output("Draw failed due to invalid input layout\n");
        return false;
    }
    // Whole vertices are skipped by the draw's first vertex; a remainder moves the pointers.
    const int32_t base = offset % stride;
    if (s_bound.buffer != buffer || s_bound.layout != layout || s_bound.stride != stride || s_bound.base != base) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        uint32_t enabled = 0;
        for (int32_t i = 0; i < layout->count; ++i) {
            const GRInputLayoutElement& e = layout->elements[i];
            const void* at = reinterpret_cast<const void*>(intptr_t(e.offset + base));
            if (e.integer)
                glVertexAttribIPointer(e.location, e.components, e.glType, stride, at);
            else
                glVertexAttribPointer(e.location, e.components, e.glType, e.normalised ? GL_TRUE : GL_FALSE, stride, at);
            glEnableVertexAttribArray(e.location);
            enabled |= 1u << (e.location & 31);
        }
        for (GLuint a = 0; a < kMaxVertexAttributes; ++a)
            if (!(enabled & (1u << a))) glDisableVertexAttribArray(a);
        s_bound.buffer = buffer;
        s_bound.layout = layout;
        s_bound.stride = stride;
        s_bound.base = base;
    }
    if (s_bound.program != program) {
        glUseProgram(program);
        s_bound.program = program;
    }
    GR_D3D_ApplyStates(!gameShaderDraw);
    return true;
}

void Draw(int kind, int32_t count, int32_t offset, int32_t formatId, int32_t stride, GLuint buffer) {
    if (!PrepareDraw(offset, formatId, stride, buffer)) return;
    GLenum mode = kind == 2 ? GL_LINES : kind == 3 ? GL_LINE_STRIP : kind == 4 ? GL_TRIANGLES : kind == 5 ? GL_TRIANGLE_STRIP : GL_POINTS;
    glDrawArrays(mode, offset / stride, count);
}

// `quads` four-vertex quads from byte `offset` of `buffer` through the shared index buffer, in
// parts of kIndexedQuads (each a draw call).
void DrawQuads(int32_t quads, int32_t offset, int32_t formatId, int32_t stride, GLuint buffer) {
    g_GR_DrawCalls += (quads + kIndexedQuads - 1) / kIndexedQuads;
    if (!PrepareDraw(offset, formatId, stride, buffer)) return;
    if (s_bound.elements != s_batch.quadIndices) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_batch.quadIndices);
        s_bound.elements = s_batch.quadIndices;
    }
    const GLint first = offset / stride;
    for (int32_t done = 0; done < quads; done += kIndexedQuads) {
        const int32_t n = quads - done < kIndexedQuads ? quads - done : kIndexedQuads;
        glDrawElementsBaseVertex(GL_TRIANGLES, n * 6, GL_UNSIGNED_SHORT, nullptr, first + done * 4);
    }
}

// The index buffer every quad batch shares.
GLuint MakeQuadIndices() {
    std::vector<uint16_t> indices(size_t(kIndexedQuads) * 6);
    for (int32_t q = 0; q < kIndexedQuads; ++q) {
        const uint16_t b = uint16_t(q * 4);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 3), b};
        std::memcpy(&indices[size_t(q) * 6], quad, sizeof quad);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    s_bound.elements = buffer;
    return buffer;
}

// The ring buffer that takes `bytes`: the current one while it has room, else the first one
// after it (wrapping round to it) that is big enough and was not used this frame, else a new one.
RingBuffer* ChooseRingBuffer(int32_t bytes, int32_t formatId, int32_t stride) {
    Batch& s = s_batch;
    int32_t n = int32_t(s.ring.size());
    if (s.current >= 0) {
        RingBuffer& r = s.ring[size_t(s.current)];
        int32_t raised = (r.used + stride - 1) / stride * stride;
        if (raised + bytes <= r.size) {
            r.used = raised;
            return &r;
        }
    }
    for (int32_t k = 1; k <= n; ++k) {
        int32_t i = (s.current + k) % n;
        RingBuffer& c = s.ring[size_t(i)];
        if (c.size >= bytes && c.lastFrame < s.frame) {
            c.used = 0;
            s.current = i;
            return &c;
        }
    }
    int32_t capacity = (bytes > kMinRingBytes ? bytes : kMinRingBytes) / stride;
    RingBuffer r = {0, formatId, stride, 0, capacity * stride, 0};
    glGenBuffers(1, &r.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, r.buffer);
    glBufferData(GL_ARRAY_BUFFER, r.size, nullptr, GL_STREAM_DRAW);
    s_bound.buffer = r.buffer;
    s_bound.layout = nullptr;
    if (!r.buffer || glGetError() == GL_OUT_OF_MEMORY) {
        CheckHResult(kE_FAIL, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
        if (r.buffer) glDeleteBuffers(1, &r.buffer);
        return nullptr;
    }
    s.ring.push_back(r);
    s.current = int32_t(s.ring.size()) - 1;
    return &s.ring.back();
}

void ResetBatch() {
    s_batch.count = 0;
    s_batch.kind = -1;
    s_batch.closed = true;
    s_batch.quads = false;
}

void* Alloc(int kind, D3DTexture* texture, int formatId, int n, bool quads) {
    Batch& s = s_batch;
    if (n <= 0) return nullptr;
    if (kind == s.kind && texture == s.texture && formatId == s.formatId && RenderStateManager::AnyDirty() == 0 && !s.closed &&
        s.count + n <= s.capacity) {
        uint8_t* room = s.staging + size_t(s.count) * size_t(s.stride);
        s.count += n;
        s.quads = s.quads && quads;
        return room;
    }
    int32_t previous = s.count;
    bool previousOverflowed = previous + n > s.capacity;
    GR_D3D_FlushBatch();
    int32_t stride = ResolveStride(formatId);
    if (!stride) return nullptr;
    s.kind = kind;
    s.texture = texture;
    s.formatId = formatId;
    s.stride = stride;
    s.closed = kind == kPrimLineStrip || kind == kPrimTriangleStrip || kind == kPrimTriangleFan;
    s.quads = quads;
    int32_t hint = previousOverflowed && previous <= kMaxBatchVertices - n ? previous : 0;
    int64_t bytes = (int64_t(hint ? hint : s.count) + n) * stride;
    // The staging area starts as large as a ring buffer, so ordinary batches never have to
    // break for it to grow.
    if (!s.staging && bytes < kMinRingBytes) bytes = kMinRingBytes;
    if (bytes > s.stagingSize) {
        uint32_t size = NextPowerOfTwo(uint32_t(bytes));
        auto* grown = static_cast<uint8_t*>(std::realloc(s.staging, size));
        if (!grown) {
            ResetBatch();
            return nullptr;
        }
        s.staging = grown;
        s.stagingSize = int32_t(size);
    }
    s.capacity = s.stagingSize / stride;
    uint8_t* room = s.staging + size_t(s.count) * size_t(stride);
    s.count += n;
    return room;
}

// Copies the batch into `out`, a quad batch as four vertices a quad (its vertices 0, 1, 2 and 4),
// a fan as the triangle list it stands for.
void CopyBatch(uint8_t* out, bool quads) {
    const Batch& s = s_batch;
    const size_t sz = size_t(s.stride);
    if (quads) {
        const uint8_t* in = s.staging;
        for (int32_t q = s.count / 6; q > 0; --q, in += 6 * sz, out += 4 * sz) {
            std::memcpy(out, in, 3 * sz);
            std::memcpy(out + 3 * sz, in + 4 * sz, sz);
        }
    } else if (s.kind == kPrimTriangleFan) {
        const uint8_t* first = s.staging;
        for (int32_t i = 1; i <= s.count - 2; ++i) {
            std::memcpy(out, first, sz);
            std::memcpy(out + sz, s.staging + size_t(i) * sz, 2 * sz);
            out += 3 * sz;
        }
    } else {
        std::memcpy(out, s.staging, size_t(s.count) * sz);
    }
}

}  // namespace

void* GR_D3D_AllocVertices(int kind, D3DTexture* texture, int formatId, int n) {
    return Alloc(kind, texture, formatId, n, false);
}

void* GR_D3D_AllocQuads(D3DTexture* texture, int formatId, int n) {
    return n > 0 && n <= INT32_MAX / 6 ? Alloc(kPrimTriangleList, texture, formatId, n * 6, true) : nullptr;
}

void GR_D3D_UnallocVertices(int n) {
    Batch& s = s_batch;
    s.count = n < s.count ? s.count - (n > 0 ? n : 0) : 0;
    if (s.count % 6) s.quads = false;
}

void GR_D3D_FlushBatch() {
    Batch& s = s_batch;
    if (s.kind != -1) {
        int32_t kind = s.kind;
        int32_t c = s.count;
        const bool quads = s.quads && s.quadIndices && s.count % 6 == 0;
        if (quads) {
            c = s.count / 6 * 4;
        } else if (kind == kPrimTriangleFan) {
            // A fan needs three vertices for its first triangle; fewer draw nothing.
            c = s.count >= 3 ? 3 * (s.count - 2) : 0;
            kind = kPrimTriangleList;
        }
        if (c > 0 && GR_D3D_HasDevice()) {
            int32_t stride = s.stride;
            int32_t bytes = c * stride;
            RingBuffer* r = ChooseRingBuffer(bytes, s.formatId, stride);
            if (r) {
                GLbitfield access = GL_MAP_WRITE_BIT | (r->used == 0 ? GL_MAP_INVALIDATE_BUFFER_BIT
                                                                      : GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
                r->lastFrame = s.frame;
                if (s_bound.buffer != r->buffer) {
                    glBindBuffer(GL_ARRAY_BUFFER, r->buffer);
                    s_bound.buffer = r->buffer;
                    s_bound.layout = nullptr;
                }
                auto* out = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, r->used, bytes, access));
                if (out) {
                    CopyBatch(out, quads);
                    glUnmapBuffer(GL_ARRAY_BUFFER);
                    GR_D3D_SetBatchTexture(g_BaseTextureStage, s.texture);
                    if (quads) {
                        DrawQuads(c / 4, r->used, s.formatId, stride, r->buffer);
                    } else {
                        Draw(kind, c, r->used, s.formatId, stride, r->buffer);
                        ++g_GR_DrawCalls;
                    }
                    r->used += bytes;
                }
            }
        }
        ResetBatch();
    }
    RenderStateManager::Flush();
}

bool GR_D3D_CreateVertexBuffer(D3DVertexBuffer* record, int32_t formatId, int32_t count, int32_t flags) {
    // A format id that names nothing is reported and sized 1, so the record stays consistent.
    int32_t stride = ResolveStride(formatId);
    if (!stride) stride = 1;
    *record = D3DVertexBuffer{0, formatId, stride, flags, 0, count > 0 ? count * stride : 0, 0};
    if (!GR_D3D_HasDevice()) return true;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, record->size, nullptr, (flags & 2) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    s_bound.buffer = buffer;
    s_bound.layout = nullptr;
    if (!buffer || glGetError() == GL_OUT_OF_MEMORY) CheckHResult(kE_FAIL, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    record->buffer = buffer;
    return true;
}

void GR_D3D_UpdateVertexBuffer(D3DVertexBuffer* record, const void* data, int32_t bytes) {
    if (!record || !record->buffer || !data || bytes <= 0 || !GR_D3D_HasDevice()) return;
    glBindBuffer(GL_ARRAY_BUFFER, record->buffer);
    s_bound.buffer = record->buffer;
    s_bound.layout = nullptr;
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes < record->size ? bytes : record->size, data);
}

void GR_D3D_ReleaseVertexBuffer(D3DVertexBuffer* record) {
    if (!record || !record->buffer) return;
    if (GR_D3D_HasDevice()) glDeleteBuffers(1, &record->buffer);
    if (s_bound.buffer == record->buffer) s_bound = Bound{};
    record->buffer = 0;
}

void GR_D3D_DrawVertexBuffer(int kind, int32_t count, int32_t offset, int32_t formatId, D3DTexture* texture,
                             D3DVertexBuffer* record) {
    if (!record) return;
    GR_D3D_FlushBatch();
    if (!record->buffer || !GR_D3D_HasDevice()) return;
    const int32_t stride = ResolveStride(formatId);
    if (!stride) return;
    GR_D3D_SetBatchTexture(g_BaseTextureStage, texture);
    Draw(kind, count, offset, formatId, stride, record->buffer);
    ++g_GR_DrawCalls;
}

void GR_D3D_EndBatchFrame() {
    ++s_batch.frame;
    s_batch.kind = -1;
    s_batch.count = 0;
}

bool GR_D3D_CanFreezePrimitive(int kind) { return kind != kPrimTriangleFan; }
bool GR_D3D_FrozenBufferValid() { return true; }
bool GR_D3D_CanEmulateFormat(uint32_t usageMask) { return (usageMask & 6) == 6; }
int32_t GR_D3D_GetMaxBatchVertices() { return kMaxBatchVertices; }
int32_t GR_D3D_GetVertexBufferSize() { return kMinRingBytes; }

void GR_D3D_CreateBuiltinShaders() {
    GR_D3D_ReleaseVertexResources();
    if (!GR_D3D_HasDevice()) return;
    for (int plain = 0; plain < 2; ++plain) {
        const char* const untextured = plain ? "#define PLAIN\n" : "";
        const char* const textured = plain ? "#define PLAIN\n#define TEXTURED\n" : "#define TEXTURED\n";
        s_programs[plain][kPairLitOff] = MakeProgram("", textured);
        s_programs[plain][kPairLit] = MakeProgram("#define LIT\n", textured);
        s_programs[plain][kPairUntextured] = MakeProgram("", untextured);
        s_programs[plain][kPairTextured] = MakeProgram("", textured);
    }
    s_layoutsReady = true;
    s_bound = Bound{};
    s_batch.quadIndices = MakeQuadIndices();
}

void GR_D3D_ReleaseVertexResources() {
    if (GR_D3D_HasDevice()) {
        for (RingBuffer& r : s_batch.ring) glDeleteBuffers(1, &r.buffer);
        if (s_batch.quadIndices) glDeleteBuffers(1, &s_batch.quadIndices);
        for (auto& variants : s_programs)
            for (GLuint& p : variants)
                if (p) glDeleteProgram(p);
    }
    GR_D3D_ForgetVertexResources();
}

void GR_D3D_ForgetVertexResources() {
    s_batch.ring.clear();
    s_batch.current = -1;
    s_batch.quadIndices = 0;
    for (auto& variants : s_programs)
        for (GLuint& p : variants) p = 0;
    for (InputLayoutCache& c : s_pairLayouts) GR_D3D_FreeInputLayoutCache(&c);
    s_layoutsReady = false;
    s_bound = Bound{};
}

void GR_D3D_ShutdownHook() {}

GRBatchView GR_D3D_BatchView() {
    const Batch& s = s_batch;
    return GRBatchView{s.kind, s.texture, s.formatId, s.stride, s.count, s.staging};
}

int32_t GR_D3D_RingCount() { return int32_t(s_batch.ring.size()); }
GRRingBufferView GR_D3D_RingBuffer(int index) {
    const RingBuffer& r = s_batch.ring.at(size_t(index));
    return GRRingBufferView{r.size, r.used, r.lastFrame};
}
int32_t GR_D3D_RingCurrent() { return s_batch.current; }
uint32_t GR_D3D_BatchFrame() { return s_batch.frame; }
