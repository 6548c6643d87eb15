// Game shaders over GL. The compiled programs are translated at creation (GL_ShaderTranslate);
// the translation is what decides whether a program is "compatible with this device", so a game
// run without a device (headless) gets the same answers, and its GL objects are made when a
// device exists. Constant buffers keep the blob's byte layout: a uniform is a byte range of its
// buffer's shadow, written under the packing rules below and uploaded whole before a draw when
// dirty. Game buffers bind at points kGameUboBase + their merged index, so the built-in programs'
// buffers (points 0 to 3) are never disturbed by a game shader.
#include "gfx/gl/GR_D3D_Shader.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/Shader.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GL_ShaderTranslate.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Owns the shaders. A shader's position is the index handed out as backEndIndex; single entries
// are never removed, so an index holds until GR_D3D_FreeAllShaders.
std::vector<D3DShader*> s_shaders;

// The position in this table is the usage code that GR_D3D_UsageOfSemantic returns and
// GR_D3D_SemanticOfUsage takes, so the order must not change.
const char* const kSemantics[15] = {"INVALID",    "POSITION",  "COLOR", "NORMAL",     "TEXCOORD",
                                    "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                    "TESSFACTOR", "POSITIONT", "FOG",   "DEPTH",      "SAMPLE"};

// A NUL-terminated name at `offset` of a blob of `available` bytes, copied; null when it does not
// end inside the blob.
char* BlobName(const uint8_t* blob, size_t available, uint32_t offset) {
    if (offset >= available) return nullptr;
    // The terminator is searched for only up to the end of the blob, so a name cut off there is
    // refused before the copy could read past it.
    const void* end = std::memchr(blob + offset, 0, available - offset);
    if (!end) return nullptr;
    return MemCopyText(reinterpret_cast<const char*>(blob + offset));
}

// Compares by subtraction so that no sum can overflow: with 100 bytes available and offset 90, 10
// bytes fit and 12 do not.
bool Fits(size_t available, uint64_t offset, uint64_t bytes) { return offset <= available && bytes <= available - offset; }

// ---- GL objects ----

GLuint CompileStage(GLenum stage, const std::string& source) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    g_DebugConsole->Output("%s\n", log);
    glDeleteShader(shader);
    return 0;
}

// The merged index counts the vertex program's buffers first, then the pixel program's. With two
// vertex buffers, the first pixel buffer has merged index 2. Slots repeat between the stages, so
// the stage has to match as well.
int32_t MergedBufferIndex(const D3DShader* s, int32_t stage, uint32_t slot) {
    for (int32_t i = 0; i < s->bufferCount; ++i)
        if (s->buffers[i].stage == stage && uint32_t(s->buffers[i].slot) == slot) return i;
    return -1;
}

// Translates and links both programs; their blocks and samplers are bound. 0, -1 (vertex) or -2
// (pixel or link). Without a device only the translation runs.
int32_t MakeProgram(D3DShader* s) {
    GLTranslatedProgram vs, ps;
    if (!GL_TranslateProgram(s->vertexInfo.bytecode, size_t(s->vertexInfo.bytecodeSize), false, &vs)) {
        g_DebugConsole->Output("vertex program: %s\n", vs.error.c_str());
        return -1;
    }
    if (!GL_TranslateProgram(s->pixelInfo.bytecode, size_t(s->pixelInfo.bytecodeSize), true, &ps)) {
        g_DebugConsole->Output("pixel program: %s\n", ps.error.c_str());
        return -2;
    }
    // Both translations have succeeded by now, which is the whole compatibility answer;
    // GR_D3D_RecreateShaders makes the GL objects when called with a device.
    if (!GR_D3D_HasDevice()) return 0;
    // Each stage is stored in the shader as soon as it exists. On a later failure the caller's
    // FreeShader or ReleaseObjects deletes it; only a program that fails to link is deleted here.
    s->vertexShader = CompileStage(GL_VERTEX_SHADER, vs.source);
    if (!s->vertexShader) return -1;
    s->pixelShader = CompileStage(GL_FRAGMENT_SHADER, ps.source);
    if (!s->pixelShader) return -2;
    GLuint program = glCreateProgram();
    glAttachShader(program, s->vertexShader);
    glAttachShader(program, s->pixelShader);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        g_DebugConsole->Output("%s\n", log);
        glDeleteProgram(program);
        return -2;
    }
    s->program = program;
    for (const GLTranslatedProgram* t : {&vs, &ps}) {
        const int32_t stage = t->pixel ? 1 : 0;
        for (uint32_t reg : t->constantBuffers) {
            const GLuint block = glGetUniformBlockIndex(program, GL_ShaderBlockName(t->pixel, reg).c_str());
            const int32_t merged = MergedBufferIndex(s, stage, reg);
            // A block that is not active in the linked program has no index, and a register the
            // blob lists no buffer for has nothing to bind; both are passed over.
            if (block == GL_INVALID_INDEX || merged < 0) continue;
            glUniformBlockBinding(program, block, GLuint(kGameUboBase + merged));
            GLint bytes = 0;
            glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &bytes);
            // OpenGL needs the bound buffer to be at least as large as the block. The size is
            // noted here and used by CreateConstantBuffers, which is one reason the program must
            // be made before the buffers.
            if (bytes > s->buffers[merged].gpuSize) s->buffers[merged].gpuSize = bytes;
        }
    }
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    // glUniform1i writes to the program in use, so this one is made current for the sampler units
    // and the previous one is put back afterwards.
    glUseProgram(program);
    for (const GLTranslatedProgram* t : {&vs, &ps})
        for (const GLTranslatedProgram::Sampler& sampler : t->samplers) {
            const GLint location = glGetUniformLocation(program, sampler.name.c_str());
            if (location >= 0) glUniform1i(location, GLint(sampler.unit));
        }
    glUseProgram(GLuint(previous));
    return 0;
}

// Runs at creation and again after a device loss. The shadow is left as it is, so values set
// earlier, even without a device, reach the new GL buffer.
void CreateConstantBuffers(D3DShader* s) {
    for (int32_t i = 0; i < s->bufferCount; ++i) {
        ShaderConstantBuffer& b = s->buffers[i];
        // The GL buffer starts as zeros, so the first bind has to upload the shadow whether or not
        // a uniform has been written since.
        b.dirty = true;
        if (!GR_D3D_HasDevice()) continue;
        // Rounded up to whole 16-byte registers: a size of 20 gives 32. The block size found at
        // linking wins when it is larger.
        int32_t bytes = (b.size + 15) / 16 * 16;
        if (b.gpuSize > bytes) bytes = b.gpuSize;
        b.gpuSize = bytes;
        if (bytes <= 0) continue;
        std::vector<uint8_t> zero(size_t(bytes), 0);
        glGenBuffers(1, &b.buffer);
        glBindBuffer(GL_UNIFORM_BUFFER, b.buffer);
        glBufferData(GL_UNIFORM_BUFFER, bytes, zero.data(), GL_DYNAMIC_DRAW);
        // A failed buffer is reported and left at 0, which BindConstantBuffers skips; creation of
        // the shader still succeeds.
        if (!b.buffer || glGetError() == GL_OUT_OF_MEMORY) {
            CheckHResult(kE_FAIL, "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
            if (b.buffer) glDeleteBuffers(1, &b.buffer);
            b.buffer = 0;
        }
    }
}

// The vertex program's samplers come first, so a name present in both stages resolves to the
// vertex slot. Names are copies owned by this table and freed in FreeTables.
void BuildSamplers(D3DShader* s) {
    const int32_t n = s->vertexInfo.samplerCount + s->pixelInfo.samplerCount;
    s->samplers = static_cast<ShaderSampler*>(MemAlloc(size_t(n > 0 ? n : 1) * sizeof(ShaderSampler), __FILE__, __LINE__, true));
    s->samplerCount = 0;
    for (int stage = 0; stage < 2; ++stage) {
        const ShaderBlobInfo& info = stage ? s->pixelInfo : s->vertexInfo;
        for (int32_t i = 0; i < info.samplerCount; ++i)
            s->samplers[s->samplerCount++] = ShaderSampler{MemCopyText(info.samplers[i].name), info.samplers[i].slot, stage};
    }
}

// A uniform handle is an index into this table. The table is built from the kept blob data in a
// fixed order, so rebuilding it after a device loss gives every uniform its old handle.
void BuildUniforms(D3DShader* s) {
    const int32_t n = s->vertexInfo.uniformCount + s->pixelInfo.uniformCount;
    s->uniforms = static_cast<ShaderUniform*>(MemAlloc(size_t(n > 0 ? n : 1) * sizeof(ShaderUniform), __FILE__, __LINE__, true));
    s->uniformCount = 0;
    for (int stage = 0; stage < 2; ++stage) {
        const ShaderBlobInfo& info = stage ? s->pixelInfo : s->vertexInfo;
        for (int32_t i = 0; i < info.uniformCount; ++i) {
            const ShaderBlobUniform& u = info.uniforms[i];
            // The blob numbers buffers within its own stage, so a pixel uniform is shifted past
            // the vertex buffers: buffer 0 with two vertex buffers becomes merged buffer 2.
            const int32_t merged = u.buffer + (stage ? s->vertexInfo.bufferCount : 0);
            if (u.buffer < 0 || merged < 0 || merged >= s->bufferCount) continue;
            const ShaderConstantBuffer& b = s->buffers[merged];
            // A uniform never reaches outside its buffer's shadow, whatever the blob says.
            if (u.offset < 0 || u.offset > b.size) continue;
            // The size is cut to what is left of the buffer: a uniform of 32 bytes at offset 48 of
            // a 64-byte buffer keeps 16. WriteUniform relies on this size as its only limit.
            const int32_t room = b.size - u.offset;
            s->uniforms[s->uniformCount++] = ShaderUniform{MemCopyText(u.name), b.shadow + u.offset, merged, u.offset,
                                                          u.size < 0 ? 0 : (u.size > room ? room : u.size),
                                                          u.type, u.columns, u.rows, u.elements};
        }
    }
}

// Each attribute reads the vertex input register of its semantic (by the program's input
// signature); one the signature does not name keeps its position in the table.
void BuildAttributes(D3DShader* s) {
    std::vector<DxbcSignatureEntry> inputs, outputs;
    // The signature is read from the bytecode kept in vertexInfo, so this also works without a
    // device and when the tables are rebuilt.
    Dxbc_ReadSignatures(s->vertexInfo.bytecode, size_t(s->vertexInfo.bytecodeSize), &inputs, &outputs);
    const int32_t n = s->vertexInfo.attributeCount;
    s->attributes = static_cast<ShaderAttribute*>(MemAlloc(size_t(n > 0 ? n : 1) * sizeof(ShaderAttribute), __FILE__, __LINE__, true));
    s->attributeCount = n;
    for (int32_t i = 0; i < n; ++i) {
        const ShaderBlobAttribute& a = s->vertexInfo.attributes[i];
        ShaderAttribute& out = s->attributes[i];
        // Until the signature says otherwise, the attribute sits at its table position with
        // component type 3, for which MakeLayout never chooses an integer input.
        out = ShaderAttribute{GR_D3D_UsageOfSemantic(a.name), a.semanticIndex, i, 3};
        for (const DxbcSignatureEntry& e : inputs)
            if (strcasecmp(e.semantic.c_str(), a.name) == 0 && int32_t(e.index) == a.semanticIndex) {
                out.location = int32_t(e.reg);
                out.componentType = e.componentType;
                break;
            }
    }
}

// The pointers and counts are cleared, so the tables can be freed twice or built again. With a
// uniform count of 0 the uniform setters refuse every handle.
void FreeTables(D3DShader* s) {
    for (int32_t i = 0; i < s->samplerCount; ++i) MemFree(s->samplers[i].name);
    for (int32_t i = 0; i < s->uniformCount; ++i) MemFree(s->uniforms[i].name);
    MemFree(s->samplers);
    MemFree(s->uniforms);
    MemFree(s->attributes);
    s->samplers = nullptr;
    s->uniforms = nullptr;
    s->attributes = nullptr;
    s->samplerCount = s->uniformCount = s->attributeCount = 0;
}

// When the context is gone its objects went with it, so no GL call is made and the names are only
// forgotten. The zeroed program is also what tells GR_D3D_RecreateShaders that there is work to
// do.
void ReleaseObjects(D3DShader* s, bool contextGone) {
    const bool live = !contextGone && GR_D3D_HasDevice();
    if (live) {
        if (s->program) glDeleteProgram(s->program);
        if (s->vertexShader) glDeleteShader(s->vertexShader);
        if (s->pixelShader) glDeleteShader(s->pixelShader);
    }
    s->program = s->vertexShader = s->pixelShader = 0;
    for (int32_t i = 0; i < s->bufferCount; ++i) {
        if (live && s->buffers[i].buffer) glDeleteBuffers(1, &s->buffers[i].buffer);
        s->buffers[i].buffer = 0;
    }
}

// Steps 3 to 6 of creation: buffers, samplers, uniforms, attributes (after the programs).
void BuildTables(D3DShader* s) {
    CreateConstantBuffers(s);
    BuildSamplers(s);
    BuildUniforms(s);
    BuildAttributes(s);
}

// Also takes a half-made shader, whose remaining fields are still zero. ReleaseObjects reads the
// buffer records, so it has to run before they are freed. The entry in s_shaders is the caller's
// concern.
void FreeShader(D3DShader* s) {
    ReleaseObjects(s, false);
    FreeTables(s);
    for (int32_t i = 0; i < s->bufferCount; ++i) MemFree(s->buffers[i].shadow);
    MemFree(s->buffers);
    GR_D3D_FreeInputLayoutCache(&s->layouts);
    ShaderBlob_Free(&s->vertexInfo);
    ShaderBlob_Free(&s->pixelInfo);
    delete s;
}

// ---- input layouts ----

struct ElementLayout {
    int32_t components;
    GLenum type;
    bool normalised;
    bool integerType;
};
// A colour is four bytes scaled to 0..1, while UByte4 keeps its values 0..255 and may feed an
// integer input. Unknown types are read as four floats.
ElementLayout LayoutOfType(int32_t type) {
    switch (type) {
        case kVertexTypeFloat1: return {1, GL_FLOAT, false, false};
        case kVertexTypeFloat2: return {2, GL_FLOAT, false, false};
        case kVertexTypeFloat3: return {3, GL_FLOAT, false, false};
        case kVertexTypeColour: return {4, GL_UNSIGNED_BYTE, true, false};
        case kVertexTypeUByte4: return {4, GL_UNSIGNED_BYTE, false, true};
        default: return {4, GL_FLOAT, false, false};
    }
}

// The element of a built-in format that feeds a usage (type, offset); false for none.
bool BuiltinElement(int32_t formatId, int32_t usage, int32_t* type, int32_t* offset) {
    struct Row {
        int32_t format, usage, type, offset;
    };
    // The format number equals the vertex size in bytes. Format 24, for example, is a texcoord of
    // 8 bytes, a colour of 4 at offset 8 and a position of 12 at offset 12.
    static const Row kRows[] = {
        {16, kUsagePosition, kVertexTypeFloat3, 0},  {16, kUsageColour, kVertexTypeColour, 12},
        {24, kUsageTexcoord, kVertexTypeFloat2, 0},  {24, kUsageColour, kVertexTypeColour, 8},
        {24, kUsagePosition, kVertexTypeFloat3, 12}, {36, kUsagePosition, kVertexTypeFloat3, 0},
        {36, kUsageNormal, kVertexTypeFloat3, 12},   {36, kUsageColour, kVertexTypeColour, 24},
        {36, kUsageTexcoord, kVertexTypeFloat2, 28},
    };
    for (const Row& r : kRows)
        if (r.format == formatId && r.usage == usage) {
            *type = r.type;
            *offset = r.offset;
            return true;
        }
    return false;
}

// A layout feeding every attribute, or null when one has no element in the format (the device
// refuses such a layout).
GRInputLayout* MakeLayout(int32_t formatId, const ShaderAttribute* attributes, int32_t count) {
    if (count <= 0) return nullptr;
    const VertexFormat* custom = (formatId & kVertexFormatCustomBit) ? VertexFormat_Find(formatId) : nullptr;
    // A format number with the custom bit must be registered; it never falls back to the built-in
    // table.
    if ((formatId & kVertexFormatCustomBit) && !custom) return nullptr;
    auto* layout = static_cast<GRInputLayout*>(MemAlloc(sizeof(GRInputLayout), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < count && i < kMaxInputElements; ++i) {
        const ShaderAttribute& a = attributes[i];
        int32_t type = 0, offset = 0;
        bool found = false;
        if (custom) {
            for (int32_t e = 0; e < custom->elementCount && custom->layout && !found; ++e) {
                const GRInputElement& el = custom->layout[e];
                if (el.usage == a.usage && el.usageIndex == a.usageIndex) {
                    type = el.type;
                    offset = el.offset;
                    found = true;
                }
            }
        } else {
            found = BuiltinElement(formatId, a.usage, &type, &offset);
        }
        // One unmatched attribute refuses the whole layout, so the elements gathered so far are
        // dropped with it.
        if (!found) {
            MemFree(layout);
            return nullptr;
        }
        const ElementLayout element = LayoutOfType(type);
        // Bytes stay integers only when the vertex program's input is not of component type 3;
        // otherwise they are converted to float on the way in.
        layout->elements[layout->count++] =
            GRInputLayoutElement{uint32_t(a.location), element.components, element.type, element.normalised,
                                 element.integerType && a.componentType != 3, offset};
    }
    return layout;
}

}  // namespace

// ---- vertex formats ----

void GR_D3D_CreateVertexFormat(VertexFormat* format) {
    if (!format) return;
    // Drops the layout of an earlier call, so creating the same format twice does not leak.
    GR_D3D_FreeVertexFormat(format);
    const int32_t n = format->elementCount;
    format->layout = static_cast<GRInputElement*>(MemAlloc(size_t(n > 0 ? n : 1) * sizeof(GRInputElement), __FILE__, __LINE__, true));
    int32_t seen[16] = {};
    for (int32_t i = 0; i < n; ++i) {
        const VertexElement& e = format->elements[i];
        // Masked to 0..15 so that the counter cannot leave the array of 16; the layout itself
        // keeps the full usage value.
        const int32_t usage = e.usage & 15;
        format->layout[i] = GRInputElement{e.usage, seen[usage]++, e.type, e.offset};
    }
}

void GR_D3D_FreeVertexFormat(VertexFormat* format) {
    if (!format) return;
    MemFree(format->layout);
    format->layout = nullptr;
}

// ---- blobs ----

bool ShaderBlob_Parse(const uint8_t* blob, size_t available, ShaderBlobInfo* out) {
    *out = ShaderBlobInfo{};
    // The header is 13 words of 4 bytes: word 0, five list counts, the bytecode size and six
    // offsets, for the five lists and the bytecode.
    if (!blob || available < 52) return false;
    auto word = [&](size_t at) { return ReadU32(blob + at); };
    out->word0 = word(0);
    const uint32_t counts[5] = {word(4), word(8), word(12), word(16), word(20)};
    const uint32_t bytecodeSize = word(24);
    const uint32_t offsets[6] = {word(28), word(32), word(36), word(40), word(44), word(48)};
    // Bytes per record of each list. The fourth list is checked against the blob like the others
    // although its records are not used.
    const uint32_t sizes[5] = {20, 32, 12, 12, 20};
    // Every list is checked before anything is allocated, so the reads below need no checks of
    // their own. A list with count 0 may have any offset.
    for (int k = 0; k < 5; ++k)
        if (counts[k] > 0x10000 || (counts[k] && !Fits(available, offsets[k], uint64_t(counts[k]) * sizes[k]))) return false;
    if (!Fits(available, offsets[5], bytecodeSize) || bytecodeSize > 0x7FFFFFFF) return false;
    bool ok = true;
    out->bufferCount = int32_t(counts[0]);
    // One record more than needed, so that an empty list still asks for a block of non-zero size.
    out->buffers = static_cast<ShaderBlobConstantBuffer*>(MemAlloc((counts[0] + 1) * sizeof(ShaderBlobConstantBuffer), __FILE__, __LINE__, true));
    for (uint32_t i = 0; i < counts[0]; ++i) {
        const size_t r = offsets[0] + 20 * i;
        out->buffers[i] = ShaderBlobConstantBuffer{BlobName(blob, available, word(r)), int32_t(word(r + 4)), int32_t(word(r + 16))};
        // A bad record only clears ok and the loop goes on. The cleanup at the end then finds
        // every record filled in and can free the names that were copied.
        ok = ok && out->buffers[i].name && out->buffers[i].size >= 0 && out->buffers[i].size <= 0x10000;
    }
    out->uniformCount = int32_t(counts[1]);
    out->uniforms = static_cast<ShaderBlobUniform*>(MemAlloc((counts[1] + 1) * sizeof(ShaderBlobUniform), __FILE__, __LINE__, true));
    for (uint32_t i = 0; i < counts[1]; ++i) {
        const size_t r = offsets[1] + 32 * i;
        out->uniforms[i] = ShaderBlobUniform{BlobName(blob, available, word(r)), int32_t(word(r + 4)), int32_t(word(r + 8)),
                                             int32_t(word(r + 12)), int32_t(word(r + 16)), int32_t(word(r + 20)),
                                             int32_t(word(r + 24)), int32_t(word(r + 28))};
        ok = ok && out->uniforms[i].name;
    }
    out->samplerCount = int32_t(counts[2]);
    out->samplers = static_cast<ShaderBlobSampler*>(MemAlloc((counts[2] + 1) * sizeof(ShaderBlobSampler), __FILE__, __LINE__, true));
    for (uint32_t i = 0; i < counts[2]; ++i) {
        const size_t r = offsets[2] + 12 * i;
        out->samplers[i] = ShaderBlobSampler{BlobName(blob, available, word(r)), int32_t(word(r + 4))};
        ok = ok && out->samplers[i].name;
    }
    // The fourth list is not read: its count is not taken, so it stays empty.
    out->attributeCount = int32_t(counts[4]);
    out->attributes = static_cast<ShaderBlobAttribute*>(MemAlloc((counts[4] + 1) * sizeof(ShaderBlobAttribute), __FILE__, __LINE__, true));
    for (uint32_t i = 0; i < counts[4]; ++i) {
        const size_t r = offsets[4] + 20 * i;
        out->attributes[i] = ShaderBlobAttribute{BlobName(blob, available, word(r)), int32_t(word(r + 4))};
        ok = ok && out->attributes[i].name;
    }
    out->bytecodeSize = int32_t(bytecodeSize);
    out->bytecode = static_cast<uint8_t*>(MemAlloc(bytecodeSize + 1, __FILE__, __LINE__, false));
    if (bytecodeSize) std::memcpy(out->bytecode, blob + offsets[5], bytecodeSize);
    // Frees the partly valid tables and resets the result, so a caller that frees it again finds
    // nothing left to free.
    if (!ok) ShaderBlob_Free(out);
    return ok;
}

// Each loop also checks its table pointer, so a result whose allocation failed midway can be
// passed in.
void ShaderBlob_Free(ShaderBlobInfo* info) {
    if (!info) return;
    for (int32_t i = 0; i < info->bufferCount && info->buffers; ++i) MemFree(info->buffers[i].name);
    for (int32_t i = 0; i < info->uniformCount && info->uniforms; ++i) MemFree(info->uniforms[i].name);
    for (int32_t i = 0; i < info->samplerCount && info->samplers; ++i) MemFree(info->samplers[i].name);
    for (int32_t i = 0; i < info->attributeCount && info->attributes; ++i) MemFree(info->attributes[i].name);
    MemFree(info->buffers);
    MemFree(info->uniforms);
    MemFree(info->samplers);
    MemFree(info->attributes);
    MemFree(info->bytecode);
    *info = ShaderBlobInfo{};
}

// Case does not matter. Only codes 1 to 12 are searched, so DEPTH, SAMPLE and any unknown name,
// like a null one, count as texcoord.
int32_t GR_D3D_UsageOfSemantic(const char* name) {
    if (!name) return kUsageTexcoord;
    for (int32_t code = 1; code <= 12; ++code)
        if (strcasecmp(name, kSemantics[code]) == 0) return code;
    return kUsageTexcoord;
}

const char* GR_D3D_SemanticOfUsage(int32_t usage) { return usage >= 0 && usage <= 14 ? kSemantics[usage] : kSemantics[0]; }

// ---- creation ----

int32_t GR_D3D_CreateShaderFromBlobs(const uint8_t* vertexBlob, size_t vertexAvailable, const uint8_t* pixelBlob,
                                     size_t pixelAvailable) {
    auto* s = new D3DShader{};
    // No layout has been used yet; -1 keeps the cache's shortcut from looking at an entry.
    s->layouts.last = -1;
    if (!ShaderBlob_Parse(vertexBlob, vertexAvailable, &s->vertexInfo)) {
        FreeShader(s);
        return -1;
    }
    if (!ShaderBlob_Parse(pixelBlob, pixelAvailable, &s->pixelInfo)) {
        FreeShader(s);
        return -2;
    }
    s->bufferCount = s->vertexInfo.bufferCount + s->pixelInfo.bufferCount;
    s->buffers = static_cast<ShaderConstantBuffer*>(
        MemAlloc(size_t(s->bufferCount > 0 ? s->bufferCount : 1) * sizeof(ShaderConstantBuffer), __FILE__, __LINE__, true));
    int32_t k = 0;
    for (int stage = 0; stage < 2; ++stage) {
        const ShaderBlobInfo& info = stage ? s->pixelInfo : s->vertexInfo;
        // k runs on through both stages and gives the merged index. The shadow gets 16 bytes more
        // than the buffer, so a buffer of size 0 has one too and a uniform starting exactly at the
        // end still points into it.
        for (int32_t i = 0; i < info.bufferCount; ++i, ++k) {
            const int32_t size = info.buffers[i].size;
            s->buffers[k] = ShaderConstantBuffer{info.buffers[i].slot, size, stage,
                                                 static_cast<uint8_t*>(MemAlloc(size_t(size) + 16, __FILE__, __LINE__, true)),
                                                 0, 0, false};
        }
    }
    // Comes before BuildTables, which reads the block sizes found at linking. A refused program is
    // freed before any table is built.
    const int32_t result = MakeProgram(s);
    if (result < 0) {
        FreeShader(s);
        return result;
    }
    BuildTables(s);
    s_shaders.push_back(s);
    return int32_t(s_shaders.size()) - 1;
}

// Hands both programs to the back end and looks up the built-in names. On failure backEndIndex is
// -1, for which the lookups and uniform setters find no shader.
bool GR_D3D_CreateShader(Shader* shader) {
    if (!shader) return false;
    // One program without the other means that its pointer holds the text of an error, not a
    // program. The text is passed on without a copy, so it must outlive errorText's use.
    if (shader->vertexProgram && !shader->pixelProgram) {
        shader->errorText = reinterpret_cast<const char*>(shader->vertexProgram);
        shader->errorStage = 0;
        shader->backEndIndex = -1;
        return false;
    }
    if (shader->pixelProgram && !shader->vertexProgram) {
        shader->errorText = reinterpret_cast<const char*>(shader->pixelProgram);
        shader->errorStage = 1;
        shader->backEndIndex = -1;
        return false;
    }
    // Neither program is present: this fails without setting an error text or stage.
    if (!shader->vertexProgram) {
        shader->backEndIndex = -1;
        return false;
    }
    const int32_t index =
        GR_D3D_CreateShaderFromBlobs(shader->vertexProgram, shader->vertexAvailable, shader->pixelProgram, shader->pixelAvailable);
    if (index < 0) {
        shader->errorText = index == -1 ? "Vertex shader not compatible with this device" : "Pixel shader not compatible with this device";
        shader->errorStage = index == -1 ? 0 : 1;
        shader->backEndIndex = -1;
        return false;
    }
    // Must be set before the lookups below, which find the back-end shader through it. A name the
    // shader lacks gives -1.
    shader->backEndIndex = index;
    shader->baseTextureSlot = GR_D3D_GetSamplerIndex(shader, "qv_BaseTexture");
    shader->uMatrices = GR_D3D_GetUniformIndex(shader, "qv_Matrices");
    shader->uLightsDirection = GR_D3D_GetUniformIndex(shader, "qv_Lights_Direction");
    shader->uLightsPosRange = GR_D3D_GetUniformIndex(shader, "qv_Lights_PosRange");
    shader->uLightsColour = GR_D3D_GetUniformIndex(shader, "qv_Lights_Colour");
    shader->uAmbientColour = GR_D3D_GetUniformIndex(shader, "qv_AmbientColour");
    shader->uLightingEnabled = GR_D3D_GetUniformIndex(shader, "qv_LightingEnabled");
    return true;
}

// Empties the list as well, so every index handed out before is invalid and numbering starts again
// at 0.
void GR_D3D_FreeAllShaders() {
    for (D3DShader* s : s_shaders) FreeShader(s);
    s_shaders.clear();
}

D3DShader* GR_D3D_GetShader(int32_t index) {
    return index >= 0 && size_t(index) < s_shaders.size() ? s_shaders[size_t(index)] : nullptr;
}
int32_t GR_D3D_ShaderCount() { return int32_t(s_shaders.size()); }

// ---- lookups ----

namespace {
// The name in the shader may carry the prefix: asking for u_time with prefix "_" accepts both
// u_time and _u_time.
bool NameMatches(const char* candidate, const char* name, const char* prefix) {
    if (!candidate) return false;
    if (std::strcmp(candidate, name) == 0) return true;
    const size_t n = std::strlen(prefix);
    return std::strncmp(candidate, prefix, n) == 0 && std::strcmp(candidate + n, name) == 0;
}
}  // namespace

int32_t GR_D3D_GetUniformIndex(const Shader* shader, const char* name) {
    const D3DShader* s = shader && name ? GR_D3D_GetShader(shader->backEndIndex) : nullptr;
    if (!s) return -1;
    // The first match wins, and the vertex program's uniforms stand first in the table.
    for (int32_t i = 0; i < s->uniformCount; ++i)
        if (NameMatches(s->uniforms[i].name, name, "_")) return i;
    return -1;
}

int32_t GR_D3D_GetSamplerIndex(const Shader* shader, const char* name) {
    const D3DShader* s = shader && name ? GR_D3D_GetShader(shader->backEndIndex) : nullptr;
    if (!s) return -1;
    // Returns the texture slot, not the position in the table, unlike GR_D3D_GetUniformIndex.
    for (int32_t i = 0; i < s->samplerCount; ++i)
        if (NameMatches(s->samplers[i].name, name, "sampler__")) return s->samplers[i].slot;
    return -1;
}

// ---- uniform writes ----

void D3DShader::WriteUniform(int32_t handle, const void* data, int32_t bytes, int32_t shaderType) {
    if (handle < 0 || handle >= uniformCount || bytes < 0) return;
    const ShaderUniform& u = uniforms[handle];
    ShaderConstantBuffer& b = buffers[u.buffer];
    const auto* in = static_cast<const uint8_t*>(data);
    // Arrays of four-column elements are left out because they already fill whole registers and
    // can be copied straight through.
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        // Each array element takes a 16-byte register.
        const int32_t stride = 4 * u.columns;
        // Whole elements in the input. For three columns the stride is 12, so 24 bytes hold k = 2
        // elements, written at offsets 0 and 16.
        const int32_t k = stride > 0 ? bytes / stride : 0;
        if (k < 1) {
            g_ReleaseConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name);
            return;
        }
        // The last element needs only its own bytes, not a full register: two elements of 12 bytes
        // need 16 + 12 = 28. Larger input is refused as a whole, not cut.
        if (16 * int64_t(k - 1) + stride > u.size) {
            g_ReleaseConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name);
            return;
        }
        for (int32_t i = 0; i < k; ++i) std::memcpy(u.location + 16 * i, in + size_t(i) * size_t(stride), size_t(stride));
        // A trailing part of an element is written only when all of it fits.
        const int32_t rest = bytes - k * stride;
        // With 20 bytes and a stride of 12, one element is written and the other 8 bytes go to
        // offset 16, provided the uniform is at least 24 bytes long.
        if (rest > 0 && 16 * int64_t(k) + rest <= u.size) std::memcpy(u.location + 16 * k, in + size_t(k) * size_t(stride), size_t(rest));
        b.dirty = true;
        return;
    }
    if (shaderType == 1 && u.columns == 4 && u.rows == 4 && u.type == 5) {
        const int32_t matrices = bytes / 64;
        // Whole matrices only: a trailing part is dropped, and so are matrices that do not fit in
        // the uniform.
        for (int32_t m = 0; m < matrices && 64 * (m + 1) <= u.size; ++m) {
            float source[16], transposed[16];
            std::memcpy(source, in + 64 * m, 64);
            // Exchanges rows and columns, so source[1] lands in transposed[4].
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) transposed[4 * r + c] = source[4 * c + r];
            std::memcpy(u.location + 64 * m, transposed, 64);
        }
        b.dirty = true;
        return;
    }
    // Input longer than the uniform is cut without a message, so it cannot run over the uniforms
    // that follow in the same buffer.
    std::memcpy(u.location, in, size_t(bytes < u.size ? bytes : u.size));
    b.dirty = true;
}

void D3DShader::BindConstantBuffers() {
    if (!GR_D3D_HasDevice()) return;
    for (int32_t i = 0; i < bufferCount; ++i) {
        ShaderConstantBuffer& b = buffers[i];
        // No GL buffer was made, so there is nothing to bind. The dirty flag stays set and the
        // values wait in the shadow.
        if (!b.buffer) continue;
        if (b.dirty) {
            glBindBuffer(GL_UNIFORM_BUFFER, b.buffer);
            // Uploads the blob's size, which may be less than the GL buffer's; the rounding at the
            // end keeps the zeros from creation.
            glBufferSubData(GL_UNIFORM_BUFFER, 0, b.size, b.shadow);
            b.dirty = false;
        }
        // Done for clean buffers too, because another game shader uses the same binding points.
        // Index i is the merged index that MakeProgram gave the program's blocks.
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(kGameUboBase + i), b.buffer);
    }
}

const GRInputLayout* D3DShader::GetInputLayout(int32_t formatId) {
    return GR_D3D_GetInputLayout(formatId, &layouts, attributes, attributeCount);
}

namespace {
// The back-end shader behind the current shader, or null when none is current or the handle is not
// one of its uniforms. A handle of -1 from a failed lookup thus makes a setter do nothing and
// return false.
D3DShader* CurrentBackEnd(int32_t handle) {
    if (handle < 0 || !g_CurrentShader) return nullptr;
    D3DShader* s = GR_D3D_GetShader(g_CurrentShader->backEndIndex);
    return s && handle < s->uniformCount ? s : nullptr;
}
// Keeps the count within the four values the setters take, so that the write cannot read past the
// end of the array.
int32_t Components(int32_t n) { return n < 0 ? 0 : n > 4 ? 4 : n; }
}  // namespace

namespace {
// n (at most 4) components converted to T; the components beyond n are 0.
template <typename T>
bool WriteComponents(int32_t handle, int32_t n, double a, double b, double c, double d) {
    D3DShader* s = CurrentBackEnd(handle);
    if (!s) return false;
    n = Components(n);
    const double in[4] = {a, b, c, d};
    T v[4] = {};
    // Given to an integer uniform, 2.9 becomes 2 and -2.9 becomes -2.
    for (int32_t i = 0; i < n; ++i) v[i] = T(in[i]);  // integers truncate toward zero
    s->WriteUniform(handle, v, 4 * n, g_CurrentShader->type);
    return true;
}
}  // namespace

bool GR_D3D_SetUniformF(int32_t handle, int32_t n, double a, double b, double c, double d) {
    return WriteComponents<float>(handle, n, a, b, c, d);
}

bool GR_D3D_SetUniformI(int32_t handle, int32_t n, double a, double b, double c, double d) {
    return WriteComponents<int32_t>(handle, n, a, b, c, d);
}

bool GR_D3D_SetUniformIntV(int32_t handle, int32_t n, double a, double b, double c, double d) {
    return GR_D3D_SetUniformI(handle, n, a, b, c, d);
}

namespace {
// n values of `bytesEach` bytes copied unchanged (a matrix is 64 bytes).
bool WriteValues(int32_t handle, int32_t n, const void* values, int32_t bytesEach) {
    D3DShader* s = CurrentBackEnd(handle);
    if (!s || n < 0) return false;
    s->WriteUniform(handle, values, bytesEach * n, g_CurrentShader->type);
    return true;
}
}  // namespace

bool GR_D3D_SetUniformFArray(int32_t handle, int32_t n, const float* values) { return WriteValues(handle, n, values, 4); }
bool GR_D3D_SetUniformIArray(int32_t handle, int32_t n, const int32_t* values) { return WriteValues(handle, n, values, 4); }
bool GR_D3D_SetUniformMatrix(int32_t handle, int32_t n, const float* values) { return WriteValues(handle, n, values, 64); }

// ---- input layouts ----

const GRInputLayout* GR_D3D_GetInputLayout(int32_t formatId, InputLayoutCache* cache, const ShaderAttribute* attributes,
                                           int32_t attributeCount) {
    // Draws often repeat the format of the one before, so the entry found last is tried before the
    // search.
    if (cache->last >= 0 && cache->last < cache->count && cache->entries[cache->last].formatId == formatId)
        return cache->entries[cache->last].layout;
    for (int32_t i = 0; i < cache->count; ++i)
        if (cache->entries[i].formatId == formatId) {
            cache->last = i;
            return cache->entries[i].layout;
        }
    GRInputLayout* layout = MakeLayout(formatId, attributes, attributeCount);
    if (!layout && attributeCount > 0)
        g_DebugConsole->Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    auto* grown = static_cast<InputLayoutCacheEntry*>(
        MemRealloc(cache->entries, size_t(cache->count + 1) * sizeof(InputLayoutCacheEntry), __FILE__, __LINE__));
    // The old entries are still in place and in use; only the new layout is dropped, and a later
    // call tries again.
    if (!grown) {
        MemFree(layout);
        return nullptr;
    }
    cache->entries = grown;
    // A refused format is stored as null too, so the failed match is neither repeated nor reported
    // again until the cache is freed.
    cache->entries[cache->count++] = InputLayoutCacheEntry{formatId, layout};
    return layout;
}

void GR_D3D_FreeInputLayoutCache(InputLayoutCache* cache) {
    for (int32_t i = 0; i < cache->count; ++i) MemFree(cache->entries[i].layout);
    MemFree(cache->entries);
    *cache = InputLayoutCache{};
}

// ---- device loss ----

void GR_D3D_ReleaseShaders(bool contextGone) {
    for (D3DShader* s : s_shaders) {
        ReleaseObjects(s, contextGone);
        FreeTables(s);
        GR_D3D_FreeInputLayoutCache(&s->layouts);
    }
}

void GR_D3D_RecreateShaders() {
    for (D3DShader* s : s_shaders) {
        // A shader that still has its program is left alone, so the call can be repeated. Shaders
        // created without a device get their program here.
        if (s->program || !GR_D3D_HasDevice()) continue;
        ReleaseObjects(s, false);
        // On failure the stages already compiled are deleted and the shader keeps its place in the
        // list, so other indices do not shift; the next call tries it again.
        if (MakeProgram(s) != 0) {
            ReleaseObjects(s, false);
            continue;
        }
        // A shader created without a device still has its tables, which would leak if they were
        // built over. The shadows are not part of them and keep their contents.
        FreeTables(s);
        BuildTables(s);
    }
}
