/*
 * Reads the shader list into a table of heap records that point into the data image, so the image
 * must stay in memory as long as the table. SHDR_Load empties the table, bounds-checks offsets
 * before following them and offers each record to the back end. Drawing then works with two
 * pointers: Shader_Set and Shader_Reset choose the pending shader, and Shader_Commit flushes the
 * batch, makes it current and loads its uniforms. g_ShaderChanged records whether the two differ,
 * so setting the same shader again costs no commit.
 */
#include "gfx/Shader.h"

#include <cstring>

#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/gl/GR_D3D_States.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "vm/VM_Errors.h"

Shader* g_PendingShader = nullptr;
Shader* g_CurrentShader = nullptr;
bool g_ShaderChanged = false;
int32_t g_BaseTextureStage = 0;

namespace {

Shader** s_table = nullptr;
int32_t s_count = 0;
// The array outlives Shader_FreeAll, which resets the count alone, so a later load reuses it.
int32_t s_capacity = 0;

// Compares against the room left instead of adding, so the sum cannot wrap: in a 100-byte image,
// offset 90 with 20 bytes fails because 20 > 10.
bool Fits(size_t imageSize, uint64_t offset, uint64_t bytes) { return offset <= imageSize && bytes <= imageSize - offset; }

// A data-file text: null for offset 0 or one that does not end inside the file.
const char* TextAt(const uint8_t* image, size_t imageSize, uint32_t offset) {
    if (offset == 0 || offset >= imageSize || !std::memchr(image + offset, 0, imageSize - offset)) return nullptr;
    return reinterpret_cast<const char*>(image + offset);
}

bool Grow() {
    if (s_count < s_capacity) return true;
    // Kept apart from s_table until checked, so a failed call does not lose the pointer to the old
    // table.
    auto* grown = static_cast<Shader**>(MemRealloc(s_table, size_t(s_count + 1) * sizeof(Shader*), __FILE__, __LINE__));
    if (!grown) return false;
    s_table = grown;
    s_capacity = s_count + 1;
    return true;
}

bool Fail(std::string* why, const char* what, uint32_t index) {
    if (why) *why = std::string(what) + " of shader " + std::to_string(index);
    // Clears the whole table, so a failed load leaves no half-read list behind.
    Shader_FreeAll();
    return false;
}

// The light state the built-in uniforms take, as the light builtins keep it: directions
// (-n, 1) of directional lights, positions and ranges of point lights.
struct LightValues {
    float direction[32], posRange[32], colour[32], ambient[4];
    int32_t lightingEnabled;
};
LightValues CurrentLights() {
    LightValues v = {};
    const GRLighting& l = GR_D3D_Lighting();
    for (int i = 0; i < 8; ++i) {
        const GRLight& light = l.lights[i];
        if (light.type == 0) {
            const float d[4] = {-light.x, -light.y, -light.z, 1.0f};
            std::memcpy(v.direction + 4 * i, d, sizeof d);
        } else {
            const float p[4] = {light.x, light.y, light.z, light.range};
            std::memcpy(v.posRange + 4 * i, p, sizeof p);
        }
        // A disabled light is sent as black instead of being skipped, so the other lights keep
        // their positions in the arrays.
        const float enabled = light.enabled ? 1.0f : 0.0f;
        for (int c = 0; c < 4; ++c) v.colour[4 * i + c] = light.colour[c] * enabled;
    }
    std::memcpy(v.ambient, l.ambient, sizeof v.ambient);
    v.lightingEnabled = GR_D3D_LightingOn() ? 1 : 0;
    return v;
}

}  // namespace

void Shader_FreeAll() {
    for (int32_t i = 0; i < s_count; ++i) {
        if (!s_table[i]) continue;
        // The name array goes first, while the record that points to it still exists; the names
        // themselves belong to the data image.
        MemFree(s_table[i]->attributeNames);
        MemFree(s_table[i]);
        s_table[i] = nullptr;
    }
    s_count = 0;
    // The back end's programs go with them: left behind, each would be translated and compiled
    // again by every later device start.
    GR_D3D_FreeAllShaders();
    g_PendingShader = g_CurrentShader = nullptr;
    g_ShaderChanged = false;
    g_BaseTextureStage = 0;
}

bool SHDR_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, std::string* why) {
    Shader_FreeAll();
    if (size < 4) return Fail(why, "the list", 0);
    const uint32_t count = ReadU32(body);
    // Widened to 64 bits because 0x40000001 * 4 wraps to 4 in 32 bits and would pass. The size
    // test above keeps size - 4 from wrapping.
    if (uint64_t(count) * 4 > size - 4) return Fail(why, "the list", 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(body + 4 + 4 * i);
        // An empty entry takes no place in the table: offsets A, 0, B give indices 0 and 1, while
        // error texts name the position in the list.
        if (offset == 0) continue;
        // The fixed part is eleven 32-bit words: name, type, six references, two programs and the
        // attribute count.
        if (!Fits(imageSize, offset, 44)) return Fail(why, "the record", i);
        const uint8_t* r = image + offset;
        const uint32_t typeWord = ReadU32(r + 4);
        const uint32_t attributes = ReadU32(r + 40);
        if (!Fits(imageSize, uint64_t(offset) + 44, uint64_t(attributes) * 4)) return Fail(why, "the attributes", i);
        uint32_t version = 0;
        const uint64_t tail = uint64_t(offset) + 44 + uint64_t(attributes) * 4;
        // The top bit of the type word says a version word follows the attributes; without it the
        // version stays 0 and no blobs are read.
        if (typeWord & 0x80000000u) {
            if (!Fits(imageSize, tail, 4)) return Fail(why, "the tail", i);
            version = ReadU32(image + tail);
            // The version word is 4 bytes, four offset-and-size pairs add 32 to make 36, and two
            // more pairs add 16 to make 52.
            if (!Fits(imageSize, tail, version >= 2 ? 52 : version >= 1 ? 36 : 4)) return Fail(why, "the tail", i);
        }
        if (!Grow()) return Fail(why, "memory for the table", i);
        auto* s = static_cast<Shader*>(MemAlloc(sizeof(Shader), __FILE__, __LINE__, true));
        if (!s) return Fail(why, "memory for the record", i);
        // Zeroed and put in the table before the remaining checks, so that Fail finds it and frees
        // it with the rest.
        std::memset(s, 0, sizeof *s);
        s_table[s_count] = s;
        s->index = s_count++;
        s->name = TextAt(image, imageSize, ReadU32(r));
        s->type = int32_t(typeWord & 0x7FFFFFFFu);
        for (int k = 0; k < 6; ++k) s->references[k] = ReadU32(r + 8 + 4 * k);
        const uint32_t vertex = ReadU32(r + 32), pixel = ReadU32(r + 36);
        if ((vertex && vertex >= imageSize) || (pixel && pixel >= imageSize)) return Fail(why, "the programs", i);
        s->vertexProgram = vertex ? image + vertex : nullptr;
        s->pixelProgram = pixel ? image + pixel : nullptr;
        s->vertexAvailable = vertex ? imageSize - vertex : 0;
        s->pixelAvailable = pixel ? imageSize - pixel : 0;
        // A lone program is an error text: it must end inside the file.
        if ((vertex && !pixel && !TextAt(image, imageSize, vertex)) || (pixel && !vertex && !TextAt(image, imageSize, pixel)))
            return Fail(why, "the error text", i);
        if (version >= 1) {
            for (int k = 0; k < 4; ++k) {
                const uint32_t blob = ReadU32(image + tail + 4 + 8 * k);
                const uint32_t blobSize = ReadU32(image + tail + 8 + 8 * k);
                if (blob && !Fits(imageSize, blob, blobSize)) return Fail(why, "the blobs", i);
                s->blobs[k] = blob ? image + blob : nullptr;
                s->blobSizes[k] = blobSize;
            }
        }
        if (version >= 2) {
            for (int k = 0; k < 2; ++k) {
                const uint32_t blob = ReadU32(image + tail + 36 + 8 * k);
                // Unlike the four blobs above, one that starts outside the image becomes null and
                // the load goes on.
                s->extraBlobs[k] = blob && blob < imageSize ? image + blob : nullptr;
            }
        }
        s->errorText = nullptr;
        s->backEndIndex = -1;
        s->attributeCount = int32_t(attributes);
        // Room for at least one pointer, so a shader without attributes does not ask for zero
        // bytes.
        s->attributeNames =
            static_cast<const char**>(MemAlloc(size_t(attributes ? attributes : 1) * sizeof(const char*), __FILE__, __LINE__, true));
        for (uint32_t a = 0; a < attributes; ++a) s->attributeNames[a] = TextAt(image, imageSize, ReadU32(r + 44 + 4 * a));
        // A back-end failure does not fail the load: the record keeps its index and an error text,
        // its own or the general one, for Shader_Commit to report.
        if (!GR_D3D_CreateShader(s) && !s->errorText) {
            g_DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                   s->name ? s->name : "");
            s->errorText = "Invalid shader";
        }
    }
    return true;
}

bool Shader_Exists(int32_t index) { return index >= 0 && index < s_count && s_table[index]; }
Shader* Shader_Get(int32_t index) { return index >= 0 && index < s_count ? s_table[index] : nullptr; }
int32_t Shader_Count() { return s_count; }

int32_t Shader_FindByName(const char* name) {
    if (!name) return -1;
    // The first match wins when names repeat.
    for (int32_t i = 0; i < s_count; ++i)
        if (s_table[i] && s_table[i]->name && std::strcmp(s_table[i]->name, name) == 0) return i;
    return -1;
}

const char* Shader_GetName(int32_t index) {
    const Shader* s = Shader_Get(index);
    return s && s->name ? s->name : "<undefined>";
}

void Shader_SetPending(Shader* shader) {
    if (shader == g_PendingShader) return;
    g_PendingShader = shader;
    // With A current, asking for B and then A again leaves this false, so no commit is needed.
    g_ShaderChanged = shader != g_CurrentShader;
}

void Shader_ReportCompileError(Shader* shader) {
    if (!shader || !shader->errorText) return;
    g_ErrorSite.eventType = kErrorEventShader;
    g_ErrorSite.shaderStage = shader->errorStage;
    g_ErrorSite.shaderName = shader->name;
    RaiseRuntimeErrorText(shader->errorText);
}

void Shader_UploadMatrices() {
    Shader* s = g_CurrentShader;
    if (!s || s->uMatrices < 0) return;
    float values[5 * 16];
    for (int i = 0; i < 5; ++i) std::memcpy(values + 16 * i, GR_D3D_GetMatrix(i).m, 64);
    GR_D3D_SetUniformMatrix(s->uMatrices, 5, values);
}

void Shader_Commit() {
    // Queued vertices belong to the shader that was current when they were queued, so they are
    // drawn before the switch.
    GR_D3D_FlushBatch();
    g_CurrentShader = g_PendingShader;
    g_ShaderChanged = false;
    Shader* s = g_CurrentShader;
    if (!s) {
        g_BaseTextureStage = 0;
        return;
    }
    // A failed shader has no back-end shader: the writes below do nothing for it, so its error is
    // raised last, which leaves the commit whole when a script's try block catches it.
    g_BaseTextureStage = s->baseTextureSlot;
    // Reads g_CurrentShader, so it has to follow the assignment above.
    Shader_UploadMatrices();
    const LightValues lights = CurrentLights();
    GR_D3D_SetUniformFArray(s->uAmbientColour, 4, lights.ambient);
    GR_D3D_SetUniformFArray(s->uLightsDirection, 32, lights.direction);
    GR_D3D_SetUniformFArray(s->uLightsColour, 32, lights.colour);
    GR_D3D_SetUniformFArray(s->uLightsPosRange, 32, lights.posRange);
    GR_D3D_SetUniformIntV(s->uLightingEnabled, 1, double(lights.lightingEnabled), 0, 0, 0);
    Shader_ReportCompileError(s);
}

void Shader_Set(int32_t index) {
    // -1 stands for no shader; another invalid index raises the error and leaves the pending
    // shader alone.
    if (index != -1 && !Shader_Exists(index)) {
        RaiseRuntimeError("Illegal shader handle");
        return;
    }
    Shader_SetPending(index == -1 ? nullptr : Shader_Get(index));
    if (g_ShaderChanged) Shader_Commit();
}

void Shader_Reset() {
    GR_D3D_FlushBatch();
    if (!g_PendingShader) return;
    Shader_SetPending(nullptr);
    if (g_ShaderChanged) Shader_Commit();
}
