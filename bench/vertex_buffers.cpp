// Script vertex buffers on a real context (SDL's offscreen driver): 2,000 buffers of 300 vertices
// (position, colour, texture coordinate; 24 bytes) submitted per frame, unfrozen (through the
// vertex batch) and frozen (one static GPU buffer and one draw call each), in vertices per second;
// and the filling rate of both writer sets through the builtin table (checked, and the fast set
// of txl_release_mode), in elements per second. Best of 5 runs of 30 frames after a warm-up run;
// glFinish at each frame's end. The reference is LÖVE 11 (Debian's love, same offscreen driver)
// drawing 2,000 meshes of the same vertices with "stream" usage (rewritten every frame) and
// "static" usage, measured by bench/vertex_buffers_love/main.lua when `love` is installed; the
// twin makes the same vertices with the same generator and writes the picture of one frame, which
// is compared with ours (cleared to black, the buffers submitted once): a colour channel more than
// 2 apart on more than 0.1 % of the pixels fails the program. TARVEX_BENCH_KEEP_PICTURE=FILE keeps
// both pictures (FILE ours, FILE.love the twin's; 640 x 480 RGBA rows, top first).
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "BestOf.h"
#include "builtins/Builtins.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/Matrix.h"
#include "vm/Code_Function.h"

namespace {

constexpr int kBuffers = 2000;
constexpr int kVertices = 300;
constexpr int kFrames = 30;

struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// Buffer b's vertices: 100 small triangles scattered over the 640 x 480 target.
void FillVertices(V24* out, int b, XorShift32& rng) {
    for (int t = 0; t < kVertices / 3; ++t) {
        const float x = float(rng.Next() % 636), y = float(rng.Next() % 476);
        const uint32_t c = 0xFF000000u | (rng.Next() & 0xFFFFFFu);
        out[3 * t] = {x, y, 0.5f, c, 0, 0};
        out[3 * t + 1] = {x + 4, y, 0.5f, c, 1, 0};
        out[3 * t + 2] = {x, y + 4, 0.5f, c, 0, 1};
    }
    (void)b;
}

std::vector<VertexBuffer*> MakeBuffers(int32_t format, bool freeze) {
    std::vector<VertexBuffer*> buffers;
    XorShift32 rng{12345};
    for (int b = 0; b < kBuffers; ++b) {
        VertexBuffer* vb = VertexBuffer_Get(VertexBuffer_Create(kVertices * sizeof(V24)));
        VertexBuffer_Begin(vb, format, VertexFormat_Find(format));
        FillVertices(reinterpret_cast<V24*>(vb->data), b, rng);
        vb->writeOffset = kVertices * sizeof(V24);
        vb->vertexCount = kVertices;
        VertexBuffer_End(vb);
        if (freeze) VertexBuffer_Freeze(vb);
        buffers.push_back(vb);
    }
    return buffers;
}

double SubmitSeconds(const std::vector<VertexBuffer*>& buffers, int32_t* callsPerFrame) {
    return BestSeconds([&] {
        int32_t before = g_GR_DrawCalls;
        BenchFrames(kFrames, [&] {
            for (VertexBuffer* vb : buffers) VertexBuffer_Submit(vb, kPrimTriangleList, nullptr);
        });
        *callsPerFrame = (g_GR_DrawCalls - before) / kFrames;
    });
}

BuiltinHandler Handler(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        if (std::strcmp(BuiltinFunctionName(id), name) != 0) continue;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        return handler;
    }
    return nullptr;
}

// Seconds for writing every buffer's 300 vertices, three element writes each, through the
// builtin table as compiled code calls it.
double FillSeconds(int32_t format, int32_t id) {
    BuiltinHandler position = Handler("vertex_position_3d"), colour = Handler("vertex_colour"),
                   texcoord = Handler("vertex_texcoord");
    RValue args[4];
    RValue result{};
    return BestSeconds([&] {
        for (int b = 0; b < kBuffers; ++b) {
            VertexBuffer_Begin(VertexBuffer_Get(id), format, VertexFormat_Find(format));
            RValue_SetReal(&args[0], id);
            for (int v = 0; v < kVertices; ++v) {
                RValue_SetReal(&args[1], v);
                RValue_SetReal(&args[2], v * 0.5);
                RValue_SetReal(&args[3], 0.5);
                position(result, nullptr, nullptr, 4, args);
                RValue_SetReal(&args[1], 0xFF00FF);
                RValue_SetReal(&args[2], 1.0);
                colour(result, nullptr, nullptr, 3, args);
                RValue_SetReal(&args[1], 0.25);
                RValue_SetReal(&args[2], 0.75);
                texcoord(result, nullptr, nullptr, 3, args);
            }
            VertexBuffer_End(VertexBuffer_Get(id));
        }
    });
}

// One frame of the buffers, cleared to opaque black first: RGBA rows, top first.
std::vector<uint8_t> Picture(const std::vector<VertexBuffer*>& buffers) {
    GR_D3D_BeginScene();
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    for (VertexBuffer* vb : buffers) VertexBuffer_Submit(vb, kPrimTriangleList, nullptr);
    GR_D3D_FlushBatch();
    GR_D3D_EndScene();
    std::vector<uint8_t> rgba(640 * 480 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GL_ScreenReadFramebuffer());
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Pixels whose colour differs by more than 2 in a channel; -1 when the twin's picture is missing.
long DifferingPixels(const std::vector<uint8_t>& ours, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> theirs(ours.size());
    if (!in.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size()))) return -1;
    if (const char* keep = std::getenv("TARVEX_BENCH_KEEP_PICTURE")) {
        std::ofstream(keep, std::ios::binary)
            .write(reinterpret_cast<const char*>(ours.data()), std::streamsize(ours.size()));
        std::filesystem::copy_file(path, std::string(keep) + ".love",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    long differ = 0;
    for (size_t p = 0; p < ours.size(); p += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(ours[p + c]) - int(theirs[p + c])) > 2) {
                ++differ;
                break;
            }
    return differ;
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    if (!OpenBenchDevice()) return 1;
    Builtins_RegisterVertex();
    VertexFormat_Begin();
    VertexFormat_Add(kVertexTypeFloat3, kUsagePosition);
    VertexFormat_Add(kVertexTypeColour, kUsageColour);
    VertexFormat_Add(kVertexTypeFloat2, kUsageTexcoord);
    const int32_t format = VertexFormat_End();
    // Vertices given in pixels: an orthographic projection of the 640 x 480 target.
    Matrix identity, projection;
    Matrix_SetIdentity(identity);
    Matrix_SetIdentity(projection);
    projection.m[0] = 2.0f / 640.0f;
    projection.m[5] = -2.0f / 480.0f;
    projection.m[12] = -1.0f;
    projection.m[13] = 1.0f;
    GR_D3D_SetMatrices(&identity, &identity, &projection);

    const double vertsPerFrame = double(kBuffers) * kVertices;
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    int32_t calls = 0;
    const std::vector<VertexBuffer*> unfrozenBuffers = MakeBuffers(format, false);
    const double unfrozen = SubmitSeconds(unfrozenBuffers, &calls);
    std::printf(
        "unfrozen: %d buffers x %d vertices per frame, %d draw call(s) per frame, %.2f ms per frame, %.1f M "
        "vertices/s\n",
        kBuffers, kVertices, calls, 1000.0 * unfrozen / kFrames, vertsPerFrame * kFrames / unfrozen / 1e6);
    const double frozen = SubmitSeconds(MakeBuffers(format, true), &calls);
    std::printf(
        "frozen: %d buffers x %d vertices per frame, %d draw call(s) per frame, %.2f ms per frame, %.1f M "
        "vertices/s\n",
        kBuffers, kVertices, calls, 1000.0 * frozen / kFrames, vertsPerFrame * kFrames / frozen / 1e6);

    const int32_t id = VertexBuffer_Create(kVertices * sizeof(V24));
    const double elements = 3.0 * kBuffers * kVertices;
    SwapVertexWriters(true);
    const double checked = FillSeconds(format, id);
    SwapVertexWriters(false);
    const double fast = FillSeconds(format, id);
    std::printf("fill, checked writers: %.1f M elements/s (%.2f ms for %d buffers)\n",
                elements / checked / 1e6, 1000.0 * checked, kBuffers);
    std::printf("fill, fast writers: %.1f M elements/s (%.2f ms for %d buffers)\n", elements / fast / 1e6,
                1000.0 * fast, kBuffers);

    // LÖVE 11 on the same work, when installed, and its picture against ours.
    bool same = true;
    char dir[] = "/tmp/bench_vertex_buffers_XXXXXX";
    if (std::system("command -v love > /dev/null 2>&1") == 0 && mkdtemp(dir)) {
        const std::string picture = std::string(dir) + "/love.rgba";
        const std::string command =
            std::string("love ") + TARVEX_BENCH_LOVE_DIR + " " + picture + " 2>/dev/null";
        std::printf("reference, LÖVE 11 (%s):\n", command.c_str());
        std::fflush(stdout);
        if (std::system(command.c_str()) != 0) std::printf("  LÖVE did not run here\n");
        const long differ = DifferingPixels(Picture(unfrozenBuffers), picture);
        same = differ >= 0 && differ * 1000 <= 640 * 480;
        if (differ < 0)
            std::printf("picture: LÖVE wrote none\n");
        else
            std::printf("picture: %ld of %d pixels differ from LÖVE's (at most 0.1 %% may)%s\n", differ,
                        640 * 480, same ? "" : ": DIFFER");
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    } else {
        std::printf("reference: LÖVE not installed (apt-get install love)\n");
    }
    VertexBuffer_DeleteAll();
    GR_D3D_Shutdown();
    return same ? 0 : 1;
}
