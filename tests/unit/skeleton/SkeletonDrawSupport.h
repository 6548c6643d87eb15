// Skeletal sprites drawn on a real OpenGL context without a display: a 200 x 200 screen target
// with the 2D view and states that draw colours exactly (no blending, depth test or
// interpolation), skeletons loaded from JSON and atlas texts written into a bundle area of their
// own over the flag page (32 x 32, left half red, right half blue), and readers of what was drawn:
// the screen's pixels, the vertices the open batch holds, and the draw calls and ring bytes a
// flush takes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../gfx/HeadlessDevice.h"
#include "../support/LineConsole.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Sprite.h"

inline std::string ReadSkeletonData(const std::string& name) {
    std::ifstream in(std::string(TARVEX_SKELETON_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SkeletonDrawTest : public ::testing::Test {
protected:
    static constexpr int kSize = 200;
    static constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kBlack = 0xFF000000u;

    void SetUp() override {
        namespace fs = std::filesystem;
        m_root =
            fs::temp_directory_path() / ("tarvex_skeldraw_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "save");
        fs::create_directories(m_root / "bundle");
        FileArea_SetRoots((m_root / "save").c_str(), (m_root / "bundle/").c_str());
        g_SkeletonBlendModes = false;
        SkeletonDraw_ResetTintBlack();
        ASSERT_NO_FATAL_FAILURE(StartExactFrame(kSize, kSize));
    }
    void TearDown() override {
        m_sprites.clear();  // their page textures go with them, before the device
        Shader_SetPending(nullptr);
        if (g_ShaderChanged) Shader_Commit();
        Shader_FreeAll();
        GR_D3D_FlushBatch();
        End_Frame(false);
        GR_D3D_Shutdown();
        g_SkeletonBlendModes = false;
        SkeletonDraw_ResetTintBlack();
        FileArea_SetRoots(nullptr, nullptr);
        std::filesystem::remove_all(m_root);
    }

    // A sprite from the JSON text over the atlas text (by default the flag page "p.png" with one
    // 32 x 32 region "r"), kept until the test ends.
    CSkeletonSprite* Load(const std::string& json, const std::string& atlas =
                                                       "p.png\nsize: 32,32\nr\n  xy: 0, 0\n"
                                                       "  size: 32, 32\n") {
        Write("s.json", json);
        Write("s.atlas", atlas);
        Write("p.png", ReadSkeletonData("flag.png"));
        LineConsole quiet(&g_DebugConsole);
        m_sprites.push_back(std::make_unique<CSkeletonSprite>());
        EXPECT_TRUE(m_sprites.back()->LoadFromFile("s.json")) << m_sprites.back()->LastError();
        return m_sprites.back().get();
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_root / "bundle" / name, std::ios::binary) << text;
    }

    static uint32_t Pixel(int x, int y) { return ScreenPixel(x, y); }
    // The textured vertices the open batch holds (start from an empty one with Fresh).
    static void Fresh() {
        GR_D3D_FlushBatch();
        GR_D3D_EndBatchFrame();
    }
    static std::vector<Vertex24> Batch() {
        const GRBatchView view = GR_D3D_BatchView();
        if (view.kind < 0 || view.formatId != 24) return {};
        const auto* v = reinterpret_cast<const Vertex24*>(view.vertices);
        return std::vector<Vertex24>(v, v + view.count);
    }
    static std::vector<Vertex16> PlainBatch() {
        const GRBatchView view = GR_D3D_BatchView();
        if (view.kind < 0 || view.formatId != 16) return {};
        const auto* v = reinterpret_cast<const Vertex16*>(view.vertices);
        return std::vector<Vertex16>(v, v + view.count);
    }
    // The open batch flushed: the draw calls it took and the bytes it put into the vertex ring
    // (a batch of quads goes as four vertices a quad).
    struct Flushed {
        int32_t calls, bytes;
    };
    static Flushed Flush() {
        const int32_t calls = g_GR_DrawCalls;
        const int32_t used = GR_D3D_RingCurrent() >= 0 ? GR_D3D_RingBuffer(GR_D3D_RingCurrent()).used : 0;
        GR_D3D_FlushBatch();
        const int32_t after = GR_D3D_RingCurrent() >= 0 ? GR_D3D_RingBuffer(GR_D3D_RingCurrent()).used : 0;
        return {g_GR_DrawCalls - calls, after - used};
    }
    static D3DTexture* PageTexture(const CSkeletonSprite* sprite, int32_t page = 0) {
        return GR_Texture_GetHandle(sprite->GetTexturePage(page));
    }

private:
    std::filesystem::path m_root;
    std::vector<std::unique_ptr<CSkeletonSprite>> m_sprites;
};
