// Skeleton drawing: 500 posed skeletons of 20 region attachments each (10,000 quads) drawn every
// frame on a 640 x 480 screen under the offscreen driver (llvmpipe), CPU milliseconds per frame
// (every thread of the process, so the rasteriser's threads count too), best of 5 runs of 30
// frames after a warm-up run. Each frame: the skeletons' attachments emitted into the batch
// (`CSkeletonSprite::DrawSkeleton` of skeletons posed beforehand), the batch flushed and the GPU
// finished. A second figure poses every skeleton anew each frame (`DrawPose` of an instance at
// the next frame of its animation) before drawing it. The reference is LÖVE 11 (Debian's love,
// same driver; skeleton_draw_love/) refilling one SpriteBatch with the same 10,000 transformed
// quads (their centres, angles and regions are written to a file it reads) and drawing it into a
// canvas with one pixel read back each frame, timed with os.clock. `--check` draws one frame of
// two skeletons and reports the quads emitted (no timing, no LÖVE); `--ours` leaves LÖVE out.
#include <epoxy/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchSetup.h"
#include "BestOf.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Sprite.h"

namespace {

constexpr int kRegions = 20;
constexpr int kFrames = 30;

// A 64 x 80 page of twenty 16 x 16 regions, each a flat colour with a dark border.
void WritePage(const std::filesystem::path& dir) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < 80; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 64; ++x) {
            const int r = (y / 16) * 4 + x / 16;
            const bool edge = x % 16 == 0 || y % 16 == 0 || x % 16 == 15 || y % 16 == 15;
            const uint8_t c[4] = {uint8_t(edge ? 20 : 40 + r * 10), uint8_t(edge ? 20 : 250 - r * 10),
                                  uint8_t(edge ? 20 : 128), 255};
            raw.insert(raw.end(), c, c + 4);
        }
    }
    // A stored (uncompressed) zlib stream keeps this file free of a compressor.
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (size_t at = 0; at < raw.size();) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    }
    for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    const uint32_t adler = b << 16 | a;
    z.insert(z.end(), {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)});
    auto crc = [](const std::vector<uint8_t>& d) {
        uint32_t c = 0xFFFFFFFFu;
        for (uint8_t byte : d) {
            c ^= byte;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t n = uint32_t(data.size());
        png.insert(png.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        png.insert(png.end(), typed.begin(), typed.end());
        const uint32_t c = crc(typed);
        png.insert(png.end(), {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    };
    chunk("IHDR", {0, 0, 0, 64, 0, 0, 0, 80, 8, 6, 0, 0, 0});
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream(dir / "crowd.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// Twenty bones in a fan about the root, each with its own 16 x 16 region 20 units out; the
// animation turns every bone a quarter turn and back over two seconds.
void WriteSkeleton(const std::filesystem::path& dir) {
    std::string atlas = "\ncrowd.png\nsize: 64,80\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n";
    std::string bones = R"({"name":"root"})", slots, attachments, timelines;
    for (int r = 0; r < kRegions; ++r) {
        const std::string n = std::to_string(r);
        atlas += "r" + n + "\n  rotate: false\n  xy: " + std::to_string((r % 4) * 16) + ", " +
                 std::to_string((r / 4) * 16) +
                 "\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
        bones += R"(,{"name":"b)" + n + R"(","parent":"root","rotation":)" + std::to_string(r * 18) + "}";
        slots += std::string(r ? "," : "") + R"({"name":"s)" + n + R"(","bone":"b)" + n +
                 R"(","attachment":"r)" + n + R"("})";
        attachments += std::string(r ? "," : "") + R"("s)" + n + R"(":{"r)" + n +
                       R"(":{"x":20,"width":16,"height":16}})";
        timelines += std::string(r ? "," : "") + R"("b)" + n +
                     R"(":{"rotate":[{"time":0,"angle":0},{"time":1,"angle":90},{"time":2,"angle":0}]})";
    }
    const std::string json = R"({"bones":[)" + bones + R"(],"slots":[)" + slots +
                             R"(],"skins":[{"name":"default","attachments":{)" + attachments +
                             R"(}}],"animations":{"turn":{"bones":{)" + timelines + "}}}}";
    std::ofstream(dir / "crowd.atlas") << atlas;
    std::ofstream(dir / "crowd.json") << json;
}

struct Crowd {
    std::unique_ptr<CSkeletonSprite> sprite;
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    std::vector<float> x, y, angle;
};

void Pose(Crowd& c, float frame) {
    for (size_t i = 0; i < c.instances.size(); ++i)
        c.instances[i]->UpdateWorld(frame + float(i % 60), c.x[i], c.y[i], 1, 1, c.angle[i], nullptr, nullptr,
                                    nullptr, false);
}

void FinishFrame() {
    GR_D3D_FlushBatch();
    GR_D3D_EndScene();
    glFinish();
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    const int count = check ? 2 : 500;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvex_bench_skeleton_draw_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "save");
    WritePage(dir);
    WriteSkeleton(dir);
    FileArea_SetRoots((dir / "save").c_str(), (dir.string() + "/").c_str());
    if (!OpenBenchDevice()) return 1;
    GR_SetViewport(0, 0, 640, 480);
    GR_SetView2D(0, 0, 640, 480, 0);
    // Alpha blending as the player draws; no depth writes, as LÖVE's canvas has no depth buffer.
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
    GR_SetInterpolation(false);  // nearest sampling on both sides

    tagIConsole* console = g_DebugConsole;
    g_DebugConsole = nullptr;
    Crowd crowd;
    crowd.sprite = std::make_unique<CSkeletonSprite>();
    struct Quiet : tagIConsole {
        bool Ready() override { return true; }
        void Output(const char*, ...) override {}
    } quiet;
    g_DebugConsole = &quiet;
    const bool loaded = crowd.sprite->LoadFromFile("crowd.json");
    g_DebugConsole = console;
    if (!loaded) {
        std::fprintf(stderr, "skeleton: %s\n", crowd.sprite->LastError());
        return 1;
    }
    XorShift32 random{2026};
    for (int i = 0; i < count; ++i) {
        crowd.instances.push_back(std::make_unique<CSkeletonInstance>(crowd.sprite->Data()));
        crowd.x.push_back(float(30 + random.Next() % 580));
        crowd.y.push_back(float(30 + random.Next() % 420));
        crowd.angle.push_back(float(random.Next() % 360));
    }
    Pose(crowd, 0);

    auto drawPosed = [&] {
        for (int f = 0; f < kFrames; ++f) {
            GR_D3D_BeginScene();
            for (const auto& instance : crowd.instances)
                crowd.sprite->DrawSkeleton(*instance->GetSkeleton(), 0xFFFFFF, 1);
            FinishFrame();
        }
    };
    // The emitting alone: the quads written into the batch and given back, nothing drawn.
    auto emitOnly = [&] {
        for (int f = 0; f < kFrames; ++f) {
            for (const auto& instance : crowd.instances) {
                crowd.sprite->DrawSkeleton(*instance->GetSkeleton(), 0xFFFFFF, 1);
                GR_D3D_UnallocVertices(kRegions * 6);
            }
        }
    };
    float next = 1;
    auto poseAndDraw = [&] {
        for (int f = 0; f < kFrames; ++f, ++next) {
            GR_D3D_BeginScene();
            for (size_t i = 0; i < crowd.instances.size(); ++i)
                crowd.sprite->DrawPose("turn", nullptr, next + float(i % 60), crowd.x[i], crowd.y[i], 1, 1,
                                       crowd.angle[i], 0xFFFFFF, 1, crowd.instances[i].get(), nullptr);
            FinishFrame();
        }
    };
    if (check) {
        GR_D3D_BeginScene();
        for (const auto& instance : crowd.instances)
            crowd.sprite->DrawSkeleton(*instance->GetSkeleton(), 0xFFFFFF, 1);
        const int32_t vertices = GR_D3D_BatchView().count;
        FinishFrame();
        std::printf("skeleton_draw check: %d skeletons, %d quads emitted\n", count, vertices / 6);
        std::filesystem::remove_all(dir);
        return vertices == count * kRegions * 6 ? 0 : 1;
    }

    // The same quads for LÖVE: centre, angle (radians, y down) and region of each.
    Pose(crowd, 0);
    const std::filesystem::path quads = dir / "quads.txt";
    {
        std::ofstream out(quads);
        for (const auto& instance : crowd.instances) {
            const skeleton::Skeleton& s = *instance->GetSkeleton();
            for (int r = 0; r < kRegions; ++r) {
                const skeleton::Slot& slot = s.slots[size_t(r)];
                const skeleton::Bone& b = *slot.bone;
                const float cx = 20 * b.a + b.worldX, cy = 20 * b.c + b.worldY;
                out << cx << ' ' << cy << ' ' << std::atan2(b.c, b.a) << ' ' << r << '\n';
            }
        }
    }
    std::printf("renderer: %s\n", GR_D3D_RendererName());
    std::printf("skeleton_draw: %d skeletons x %d regions = %d quads a frame\n", count, kRegions,
                count * kRegions);
    const double drawn = BestCpuSeconds(drawPosed) * 1000 / kFrames;
    std::printf("  ours, posed skeletons drawn: %.2f ms CPU per frame\n", drawn);
    const double wall = BestSeconds(drawPosed) * 1000 / kFrames;
    std::printf("  ours, posed skeletons drawn: %.2f ms wall per frame\n", wall);
    const double emitted = BestCpuSeconds(emitOnly) * 1000 / kFrames;
    std::printf("  ours, emitting alone (no GPU work): %.2f ms CPU per frame\n", emitted);
    const double posed = BestCpuSeconds(poseAndDraw) * 1000 / kFrames;
    std::printf("  ours, posed anew and drawn: %.2f ms CPU per frame\n", posed);
    if (argc > 1 && std::strcmp(argv[1], "--ours") == 0) {
        std::filesystem::remove_all(dir);
        return 0;
    }
    if (std::system("command -v love > /dev/null 2>&1") == 0) {
        const std::string command = std::string("love ") + TARVEX_BENCH_SKELETON_LOVE_DIR + " " +
                                    quads.string() + " " + (dir / "crowd.png").string() + " 2>/dev/null";
        std::fflush(stdout);
        if (std::system(command.c_str()) != 0) std::printf("  LÖVE did not run here\n");
    } else {
        std::printf("reference: LÖVE not installed (apt-get install love)\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
