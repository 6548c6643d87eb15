// Skeletal sprites drawn on a real context and read back: the flag skeleton's region (left half
// red, right half blue) placed, mirrored and turned; an additive slot over grey; a clip triangle
// that keeps the background outside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../gfx/HeadlessDevice.h"
#include "../support/LineConsole.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Sprite.h"

namespace {

// Pixels are packed with alpha in the top byte, then blue, green and red, so 0xFF0000FF is opaque
// red.
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kBlack = 0xFF000000u;

// A missing file reads as an empty string; the failure then shows up when the sprite loads.
std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(TARVEX_SKELETON_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SkeletonReadBack : public ::testing::Test {
protected:
    static constexpr int kSize = 200;

    void SetUp() override {
        namespace fs = std::filesystem;
        // The process id and test name keep test processes running side by side out of each
        // other's files.
        m_root =
            fs::temp_directory_path() / ("tarvex_skelread_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "save");
        fs::create_directories(m_root / "bundle");
        FileArea_SetRoots((m_root / "save").c_str(), (m_root / "bundle/").c_str());
        // The flag files are copied before the test body runs, so a test can overwrite one before
        // it calls Load.
        for (const char* name : {"flag.png", "flag.atlas", "flag.json"}) Write(name, ReadData(name));
        SkeletonDraw_ResetTintBlack();
        ASSERT_NO_FATAL_FAILURE(StartExactFrame(kSize, kSize));
    }
    void TearDown() override {
        m_sprite.reset();  // its page textures go with it, before the device
        GR_D3D_FlushBatch();
        End_Frame(false);
        GR_D3D_Shutdown();
        // The additive test switches this global on and leaves it on; resetting it here also
        // covers a test that stops early.
        g_SkeletonBlendModes = false;
        FileArea_SetRoots(nullptr, nullptr);
        std::filesystem::remove_all(m_root);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_root / "bundle" / name, std::ios::binary) << text;
    }
    // The fixture owns the sprite, so a second Load in one test would leave the first pointer
    // dangling. A failed load is reported but does not stop the test. The console capture ends on
    // return, so load messages never reach a test's own consoles.
    CSkeletonSprite* Load(const char* file) {
        LineConsole quiet(&g_DebugConsole);
        m_sprite = std::make_unique<CSkeletonSprite>();
        EXPECT_TRUE(m_sprite->LoadFromFile(file)) << m_sprite->LastError();
        return m_sprite.get();
    }
    static uint32_t Pixel(int x, int y) { return ScreenPixel(x, y); }

    std::filesystem::path m_root;
    std::unique_ptr<CSkeletonSprite> m_sprite;
};

}  // namespace

TEST_F(SkeletonReadBack, ARegionIsPlacedMirroredAndTurned) {
    CSkeletonSprite* flag = Load("flag.json");
    // Samples lie 8 pixels either side of the origin at 100. Mirroring swaps 92 and 108 along x;
    // the quarter turn takes the left sample (92, 100) to (100, 108), since y grows downwards on
    // the screen.
    const struct {
        float xscale, angle;
        int x1, y1;  // shows red
        int x2, y2;  // shows blue
    } cases[] = {
        {1, 0, 92, 100, 108, 100},
        {-1, 0, 108, 100, 92, 100},
        {1, 90, 100, 108, 100, 92},  // turned anticlockwise on the screen: red below, blue above
    };
    for (const auto& c : cases) {
        // Without a clear for each case, colours left by the case before could satisfy the checks.
        GR_Draw_Clear(kBlack);
        flag->DrawPose(nullptr, nullptr, 0, 100, 100, c.xscale, 1, c.angle, 0xFFFFFF, 1, nullptr, nullptr);
        EXPECT_EQ(Pixel(c.x1, c.y1), kRed) << c.xscale << " " << c.angle;
        EXPECT_EQ(Pixel(c.x2, c.y2), kBlue) << c.xscale << " " << c.angle;
        // These two points, 30 pixels off the origin, catch a region drawn too large or shifted
        // right or down.
        EXPECT_EQ(Pixel(100, 130), kBlack);
        EXPECT_EQ(Pixel(130, 100), kBlack);
    }
}

TEST_F(SkeletonReadBack, APageWithoutTextureDrawsNothingAndSaysNothing) {
    // Load still expects success here: an unreadable page image costs the page its texture, not
    // the sprite its skeleton.
    Write("flag.png", "not an image");
    CSkeletonSprite* flag = Load("flag.json");
    LineConsole debug(&g_DebugConsole), release(&g_ReleaseConsole);
    flag->DrawPose(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    EXPECT_EQ(GR_D3D_BatchView().count, 0);
    EXPECT_EQ(Pixel(92, 100), kBlack);
    EXPECT_TRUE(debug.lines.empty());
    EXPECT_TRUE(release.lines.empty());
}

TEST_F(SkeletonReadBack, AnAdditiveSlotAddsOverGreyAndTheStatesComeBack) {
    Write("add.atlas", ReadData("flag.atlas"));
    // The 32 by 32 region is centred on the root bone, so drawn at 100 it spans 84 to 116 on both
    // axes.
    Write("add.json", R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"flag",
        "blend":"additive"}],"skins":[{"name":"default","attachments":{"s":{"flag":{"width":32,"height":32}}}}]})");
    CSkeletonSprite* sprite = Load("add.json");
    GR_Draw_Clear(0xFF808080u);
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    const int states[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    int32_t before[4];
    // Taken after blending is enabled and before the draw, so the comparison at the end covers
    // DrawPose alone.
    for (int i = 0; i < 4; ++i) before[i] = RenderStateManager::GetRenderState(states[i]);
    g_SkeletonBlendModes = true;
    sprite->DrawPose(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    // Each channel adds and stops at 0xFF: red 0x80 + 0xFF gives 0xFF, while green and blue stay
    // 0x80 + 0. Plain blending would give pure red.
    EXPECT_EQ(Pixel(92, 100), 0xFF8080FFu);   // grey plus red
    EXPECT_EQ(Pixel(108, 100), 0xFFFF8080u);  // grey plus blue
    EXPECT_EQ(Pixel(130, 100), 0xFF808080u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(RenderStateManager::GetRenderState(states[i]), before[i]) << states[i];
}

TEST_F(SkeletonReadBack, AClipTriangleKeepsTheBackgroundOutsideIt) {
    Write("clip.atlas", ReadData("flag.atlas"));
    // Slot c comes first because a clip acts on the slots drawn after it. At 100, 100, with y
    // turned over, its corners land on (84, 116), (116, 116) and (84, 84), so points whose y
    // exceeds their x are inside.
    Write("clip.json", R"({"bones":[{"name":"root"}],"slots":[{"name":"c","bone":"root","attachment":"c"},
        {"name":"s","bone":"root","attachment":"flag"}],
      "skins":[{"name":"default","attachments":{"c":{"c":{"type":"clipping","vertexCount":3,
        "vertices":[-16,-16,16,-16,-16,16]}},"s":{"flag":{"width":32,"height":32}}}}]})");
    CSkeletonSprite* sprite = Load("clip.json");
    sprite->DrawPose(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr, nullptr);
    // The clip keeps the lower left half (on the screen): red at its left, blue under the
    // diagonal on the right; above the diagonal the background stays.
    EXPECT_EQ(Pixel(90, 110), kRed);
    // 112 is only 2 more than 110, so this point and (90, 88) test the diagonal closely from
    // either side.
    EXPECT_EQ(Pixel(110, 112), kBlue);
    EXPECT_EQ(Pixel(110, 90), kBlack);
    EXPECT_EQ(Pixel(90, 88), kBlack);
}
