// Skeletal sprites for the drawing tests, loaded from JSON and atlas texts written into a bundle
// area of their own (every page image becomes texture 7, 32 x 32), and a graphics host that keeps
// what drawing hands it: vertices per allocation, render-state traffic, uniform look-ups and
// uploads, flushes and lines. Render states start at 100 + their index.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/LineConsole.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "platform/Files.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Sprite.h"

struct DrawRecord {
    struct Alloc {
        int32_t texture;
        bool quads;
        size_t first, count;  // into vertices
    };
    static inline std::vector<Vertex24> vertices;
    static inline std::vector<Alloc> allocs;
    static inline std::vector<std::pair<int32_t, int32_t>> stateSets;
    static inline int32_t states[40];
    static inline int32_t stateGets = 0;
    static inline const void* shader = nullptr;
    static inline int32_t uniform = 3;  // the index look-ups answer (-1: the shader lacks it)
    static inline std::vector<std::string> lookups;
    static inline std::vector<std::array<float, 4>> uploads;
    static inline int32_t flushes = 0;
    static inline std::vector<std::array<float, 4>> lines;
    static inline uint32_t drawColour = 0xFF00FFFFu;

    static void Reset() {
        vertices.clear();
        vertices.reserve(1 << 16);
        allocs.clear();
        stateSets.clear();
        for (int32_t i = 0; i < 40; ++i) states[i] = 100 + i;
        stateGets = 0;
        shader = nullptr;
        uniform = 3;
        lookups.clear();
        uploads.clear();
        flushes = 0;
        lines.clear();
    }
    static void* Room(int32_t texture, bool quads, size_t count) {
        const size_t at = vertices.size();
        vertices.resize(at + count);
        allocs.push_back({texture, quads, at, count});
        return &vertices[at];
    }
    static SkeletonGraphicsHost Host() {
        return {[](int32_t t, int32_t n) { return Room(t, false, size_t(n)); },
                [](int32_t t, int32_t n) { return Room(t, true, size_t(n) * 6); },
                [](int32_t n) { return Room(-2, false, size_t(n)); },
                [](int32_t t, float* rw, float* rh) {
                    if (t < 0) return false;
                    *rw = 1.0f / 32;
                    *rh = 1.0f / 32;
                    return true;
                },
                [](float x1, float y1, float x2, float y2) {
                    lines.push_back({x1, y1, x2, y2});
                },
                [] { return drawColour; },
                [] { return 0.25f; },
                [](int32_t i) {
                    ++stateGets;
                    return states[i];
                },
                [](int32_t i, int32_t v) {
                    stateSets.emplace_back(i, v);
                    states[i] = v;
                },
                [] { return shader; },
                [](const void*, const char* name) {
                    lookups.emplace_back(name);
                    return uniform;
                },
                [](int32_t, int32_t, const float* f) {
                    uploads.push_back({f[0], f[1], f[2], f[3]});
                },
                [] { ++flushes; }};
    }
};

class SkeletonDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        m_root =
            fs::temp_directory_path() / ("tarvex_skeldraw_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "save");
        fs::create_directories(m_root / "bundle");
        FileArea_SetRoots((m_root / "save").c_str(), (m_root / "bundle/").c_str());
        m_textures = g_SkeletonTextureHost;
        m_graphics = g_SkeletonGraphicsHost;
        g_SkeletonTextureHost = {[](const uint8_t*, uint32_t, int32_t* w, int32_t* h) {
                                     *w = *h = 32;
                                     return int32_t(7);
                                 },
                                 [](int32_t) {}};
        DrawRecord::Reset();
        g_SkeletonGraphicsHost = DrawRecord::Host();
        g_SkeletonBlendModes = false;
        SkeletonDraw_ResetTintBlack();
    }
    void TearDown() override {
        g_SkeletonTextureHost = m_textures;
        g_SkeletonGraphicsHost = m_graphics;
        g_SkeletonBlendModes = false;
        SkeletonDraw_ResetTintBlack();
        FileArea_SetRoots(nullptr, nullptr);
        std::filesystem::remove_all(m_root);
    }

    // A sprite from the JSON text over the atlas text (by default one 32 x 32 region "r" on the
    // page "p.png").
    std::unique_ptr<CSkeletonSprite> Load(const std::string& json, const std::string& atlas =
                                                                       "p.png\nsize: 32,32\nr\n  xy: 0, 0\n"
                                                                       "  size: 32, 32\n") {
        Write("s.json", json);
        Write("s.atlas", atlas);
        Write("p.png", "image");
        LineConsole quiet(&g_DebugConsole);
        auto sprite = std::make_unique<CSkeletonSprite>();
        EXPECT_TRUE(sprite->LoadFromFile("s.json")) << sprite->LastError();
        return sprite;
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_root / "bundle" / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path m_root;
    SkeletonTextureHost m_textures{};
    SkeletonGraphicsHost m_graphics{};
};
