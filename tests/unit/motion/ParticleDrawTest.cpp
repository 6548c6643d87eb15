// Particle drawing on a real context: the six vertices of a shape particle (corners, texture
// coordinates, colour and alpha byte, depth), pixels read back, the draw order and the particles
// that end a system's drawing, blend runs, the three sprite-frame rules (also for a frame count
// that needs 64 bits), shapes drawn from an embedded image, and the depth queries of rooms
// without layers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/DrawSupport.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "motion/Particles.h"
#include "platform/EmbeddedImages.h"
#include "sprites/Sprite_Main.h"

namespace {

// Must match the batch's vertex layout byte for byte, since the batch memory is read through this
// type: two floats, a 32-bit colour and three floats, 24 bytes with no padding.
struct QuadVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Alpha is in the highest byte and red in the lowest, so in little-endian memory the bytes run
// red, green, blue, alpha. The same constants therefore serve as texels and as pixels read back.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// The drawing fixture's 32 x 32 screen, with normal blending on as a game draws.
class ParticleDraw : public DrawOnScreen {
protected:
    void SetUp() override {
        // A failure in the base set-up, such as no drawing context, ends this set-up too, before
        // any drawing state is touched.
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
        GR_SetBlendMode(0);
        EmbeddedImages_SetTable(g_EmbeddedImageTable);
        Particle_ResetHost();
        Particles_Init();
        Particles_CreateShapeTextures();
        sys = ParticleSystem_Create(-1, true);
    }
    void TearDown() override {
        // Pending vertices are sent while the textures they use still exist. The shapes are bound
        // again after the embedded images are freed, so that none keeps referring to an image that
        // is gone.
        GR_D3D_FlushBatch();
        Particles_Shutdown();
        EMBI_Free();
        Particles_BindShapeSprites();
        DrawOnScreen::TearDown();
    }

    // A shape type of the given shape; the particle setup is written straight into the records.
    static int32_t ShapeType(int32_t shape, bool additive = false) {
        const int32_t t = ParticleType_Create();
        ParticleType_SetShape(t, shape);
        ParticleType_SetBlend(t, additive);
        return t;
    }
    // The new particle is the last one in the system's array. The reference points into that
    // array, whose storage can move when it grows, so it must be used before the next particle is
    // added.
    CParticle& Add(int32_t type, float x, float y) {
        ParticleSystem_CreateParticles(sys, x, y, type, 1);
        CParticleSystem* s = ParticleSystem_Get(sys);
        return s->particles[s->count - 1];
    }
    // Draws the system into a flushed batch and gives its vertices.
    std::vector<QuadVertex> Drawn() {
        // Without this flush, vertices of an earlier draw would be counted with this system's. The
        // view afterwards is read before anything is sent.
        GR_D3D_FlushBatch();
        ParticleSystem_DrawIt(sys);
        const GRBatchView b = GR_D3D_BatchView();
        // Kind -1 is an empty batch. The stride check keeps vertices of any other layout from
        // being read as QuadVertex.
        if (b.kind == -1 || b.stride != 24) return {};
        const auto* v = reinterpret_cast<const QuadVertex*>(b.vertices);
        return std::vector<QuadVertex>(v, v + b.count);
    }
    // The x of each drawn quad's centre, in draw order.
    std::vector<float> Centres() {
        std::vector<float> out;
        const std::vector<QuadVertex> v = Drawn();
        // The first two vertices of a quad are its top left and top right corners, so their mean x
        // is the centre as long as the quad is not turned.
        for (size_t i = 0; i + 5 < v.size(); i += 6) out.push_back((v[i].x + v[i + 1].x) * 0.5f);
        return out;
    }
    int32_t sys = -1;
};

}  // namespace

TEST_F(ParticleDraw, AShapeParticleIsSixVerticesAroundItsTruncatedCentre) {
    const int32_t t = ShapeType(2);
    ParticleType_SetScale(t, 1, 2);
    // The position is cut towards zero: 10.7 becomes 10 and -0.5 becomes 0, where rounding down
    // would give -1.
    CParticle& p = Add(t, 10.7f, -0.5f);
    p.size = 0.5f;
    p.alpha = 1.2f;
    p.colour = 0x123456;
    // The particle has no depth of its own; the current draw depth ends up as z in all six
    // vertices.
    GR_SetDrawDepth(12.0f);
    const std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(GR_D3D_BatchView().texture, Particles_ShapeTexture(2));
    // Centre (10, 0), half extents 32 x 0.5 x 1 and 32 x 0.5 x 2.
    const float xs[6] = {-6, 26, 26, 26, -6, -6}, ys[6] = {-32, -32, 32, 32, 32, -32};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[k].x, xs[k]) << k;
        EXPECT_EQ(v[k].y, ys[k]) << k;
        EXPECT_EQ(v[k].u, us[k]) << k;
        EXPECT_EQ(v[k].v, vs[k]) << k;
        EXPECT_EQ(v[k].z, 12.0f) << k;
        EXPECT_EQ(v[k].colour, 0xFF123456u) << k;
    }
}

TEST_F(ParticleDraw, AlphaIsClampedIntoTheVertexAlphaByte) {
    const int32_t t = ShapeType(0);
    // The product is cut, not rounded: 0.5 x 255 = 127.5 gives 127. Not-a-number counts as 0, and
    // 1e30 has to be limited before it becomes an integer, since converting so large a float is
    // undefined.
    const struct {
        float alpha;
        uint32_t byte;
    } cases[] = {{1.2f, 255}, {1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-0.1f, 0}, {NAN, 0}, {1e30f, 255}};
    for (const auto& c : cases) {
        ParticleSystem_ClearParticles(sys);
        Add(t, 5, 5).alpha = c.alpha;
        const std::vector<QuadVertex> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour >> 24, c.byte) << c.alpha;
    }
}

TEST_F(ParticleDraw, OnlyAnglesOfAtLeastAThousandthOfADegreeTurnTheQuad) {
    const int32_t t = ShapeType(2);
    // Exact comparison can tell even these tiny angles apart. A turn of 0.001 degrees moves a
    // corner 32 pixels out by about 0.0006, and 0.00005 degrees would still move it by about
    // 0.00003, well above the float spacing near 12.
    const struct {
        float angle;
        bool turned;
    } cases[] = {{0.00005f, false}, {-0.00005f, false}, {0.001f, true}, {90.0f, true}};
    for (const auto& c : cases) {
        ParticleSystem_ClearParticles(sys);
        Add(t, 20, 20).angle = c.angle;
        const std::vector<QuadVertex> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        // The half extent is 32, so an unturned quad around (20, 20) has its top left corner at
        // -12 and its bottom right corner at 52.
        const bool axisAligned = v[0].x == -12.0f && v[0].y == -12.0f && v[2].x == 52.0f && v[2].y == 52.0f;
        EXPECT_EQ(axisAligned, !c.turned) << c.angle;
        if (c.angle == 90.0f) {
            // (-32, -32) turned a quarter counter-clockwise on screen lands at (-32, +32).
            EXPECT_NEAR(v[0].x, -12.0f, 1e-4);
            EXPECT_NEAR(v[0].y, 52.0f, 1e-4);
        }
    }
}

TEST_F(ParticleDraw, ARedSquareIsReadBackRedAtItsCentreAndBlackBeyondIt) {
    const int32_t t = ShapeType(2);
    // A quarter of the 64-pixel shape is a 16-pixel square, covering 0 to 16 around (8, 8). The
    // two black samples at 24 lie outside it to the right and below.
    ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
    ParticleType_SetColour1(t, 0x0000FF);
    Add(t, 8, 8);
    ParticleSystem_Draw(sys);
    EXPECT_EQ(Pixel(8, 8), kRed);
    EXPECT_EQ(Pixel(24, 8), kBlack);
    EXPECT_EQ(Pixel(8, 24), kBlack);
}

TEST_F(ParticleDraw, TheOrderFlagPicksTheEndTheWalkStartsFrom) {
    const int32_t t = ShapeType(0);
    for (float x : {10.0f, 20.0f, 30.0f}) Add(t, x, 10);
    EXPECT_EQ(Centres(), (std::vector<float>{10, 20, 30}));
    ParticleSystem_SetDrawOrder(sys, false);
    EXPECT_EQ(Centres(), (std::vector<float>{30, 20, 10}));
    // The system's position is added when drawing: the particles keep their own x, and all centres
    // shift by 5 without a change of order.
    ParticleSystem_SetPosition(sys, 5, 0);
    EXPECT_EQ(Centres(), (std::vector<float>{35, 25, 15}));
}

// Streams whose oldest particles die first and particles dying between longer-lived ones, over
// enough steps that the array's storage moves under them: after every update both draw orders
// list the survivors in the order they were made.
TEST_F(ParticleDraw, SurvivorsOfEveryUpdateAreDrawnInTheOrderTheyWereMade) {
    int32_t types[8];
    for (int32_t life = 1; life <= 8; ++life) {
        types[life - 1] = ShapeType(0);
        // Equal minimum and maximum leave nothing to chance, so the test can tell exactly when
        // each particle dies.
        ParticleType_SetLife(types[life - 1], life, life);
    }
    struct Made {
        float x;
        int32_t step, life;
    };
    std::vector<Made> made;
    float x = 0;
    for (int32_t step = 0; step < 80; ++step) {
        for (int32_t k = 0; k < 3; ++k) {
            // Lives are mixed within a step and between steps: step 0 makes 1, 4 and 7, step 1
            // makes 6, 1 and 4. Younger particles thus often die before older ones and leave gaps
            // in the middle of the array.
            const int32_t life = 1 + (step * 5 + k * 3) % 8;
            // The running x doubles as the particle's identity. It ends at 690, small enough for a
            // float to hold exactly.
            Add(types[life - 1], ++x, 10);
            made.push_back({x, step, life});
        }
        if (step % 25 == 24) {  // a burst: the array grows under the survivors
            for (int32_t k = 0; k < 150; ++k) Add(types[7], ++x, 10);
            // By now x is that of the last particle in the burst, so the first one was made at x -
            // 149.
            for (int32_t k = 0; k < 150; ++k) made.push_back({x - 149 + float(k), step, 8});
        }
        ParticleSystem_Update(sys);
        std::vector<float> expected;
        // After this update a particle has been through step - m.step + 1 updates and survives
        // while that is below its life. One of life 1 is gone after the update of the very step
        // that made it.
        for (const Made& m : made)
            if (step - m.step + 1 < m.life) expected.push_back(m.x);
        ParticleSystem_SetDrawOrder(sys, true);
        ASSERT_EQ(Centres(), expected) << "after update " << step;
        ParticleSystem_SetDrawOrder(sys, false);
        ASSERT_EQ(Centres(), std::vector<float>(expected.rbegin(), expected.rend())) << "after update " << step;
    }
}

TEST_F(ParticleDraw, ALifelessParticleOrAnUnknownShapeEndsTheDrawingAndNormalBlendingReturns) {
    const int32_t additive = ShapeType(0, true);
    const int32_t gone = ShapeType(0);
    const int32_t plain = ShapeType(0);
    Add(additive, 10, 10);
    Add(gone, 15, 10);
    // Oldest first, the walk draws the particle at 10, skips the one whose type is destroyed and
    // stops here, so 30 is not reached. From the other end 30 is drawn and the walk stops at 20
    // again.
    Add(plain, 20, 10).life = 0;
    Add(plain, 30, 10);
    ParticleType_Destroy(gone);  // skipped, not an end
    EXPECT_EQ(Centres(), (std::vector<float>{10}));
    // The walk broke off with an additive type as the last one drawn, and the destination blend
    // must still be back at its normal value for whatever is drawn next.
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), 6);
    ParticleSystem_SetDrawOrder(sys, false);
    EXPECT_EQ(Centres(), (std::vector<float>{30}));

    // Just outside the known shapes on either side: the valid numbers run from 0 to 13.
    for (int32_t shape : {14, -1}) {
        ParticleSystem_ClearParticles(sys);
        Add(plain, 10, 10);
        Add(ShapeType(shape), 20, 10);
        Add(plain, 30, 10);
        // The flag was switched off above and belongs to the system, not to its particles, so
        // clearing them did not bring it back.
        ParticleSystem_SetDrawOrder(sys, true);
        EXPECT_EQ(Centres(), (std::vector<float>{10})) << shape;
    }
}

TEST_F(ParticleDraw, TheBlendModeChangesOnlyBetweenRunsOfAdditiveAndNormalTypes) {
    const int32_t additive = ShapeType(2, true), normal = ShapeType(2);
    for (int32_t t : {additive, additive, normal, normal, additive}) Add(t, 16, 16);
    // Sends what is pending before the counter is zeroed. The second flush counts the last run
    // too: two additive, two normal and one additive particle make three runs and so three calls.
    GR_D3D_FlushBatch();
    g_GR_DrawCalls = 0;
    ParticleSystem_DrawIt(sys);
    GR_D3D_FlushBatch();
    EXPECT_EQ(g_GR_DrawCalls, 3);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_DESTBLEND), 6);

    // Two additive half-red squares over black add up to full red.
    GR_Draw_Clear(0xFF000000u);
    ParticleSystem_ClearParticles(sys);
    // Each square gives red 128. 128 + 128 = 256 is limited to 255, so the pixel is full red;
    // normal blending would have left it at half.
    ParticleType_SetColour1(additive, 0x000080);
    ParticleType_SetSize(additive, 0.25f, 0.25f, 0, 0);
    Add(additive, 16, 16);
    Add(additive, 16, 16);
    ParticleSystem_DrawIt(sys);
    EXPECT_EQ(Pixel(16, 16), kRed);
}

TEST_F(ParticleDraw, SpriteFramesFollowTheAnimateAndStretchRules) {
    // A 16 x 4 page of four 4 x 4 frames: red, green, blue, white.
    std::vector<uint32_t> texels(16 * 4);
    const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) texels[size_t(y * 16 + x)] = colours[x / 4];
    const int32_t page =
        GR_Texture_CreateFromRGBA(16, 4, reinterpret_cast<const uint8_t*>(texels.data()), 16 * 4 * 4);
    ASSERT_GE(page, 0);
    // The model holds pointers into this array, so the array has to outlive the sprite's use. That
    // is why the sprites are freed at the end of the test, while it is still in scope.
    TexturePageEntry entries[4];
    CSprite model;
    model.name = "spr_frames";
    model.width = model.height = 4;
    model.xOrigin = model.yOrigin = 2;
    model.frameCount = 4;
    model.boundingRadius = 4;
    for (uint16_t f = 0; f < 4; ++f) {
        entries[f] = TexturePageEntry{uint16_t(4 * f), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
        model.pageEntries.push_back(&entries[f]);
    }
    const int32_t sprite = Sprite_AddCopy(model);
    model.pageEntries.clear();

    // The age of 7 in the first case must have no effect, because animation is off. In the
    // stretched cases the whole run of frames is spread over the life, and the division drops the
    // remainder.
    const struct {
        bool animate, stretch;
        int32_t image, age, life;
        uint32_t colour;
    } cases[] = {
        {false, false, 1, 7, 10, kGreen},  // the starting frame
        {true, false, 1, 2, 10, kWhite},   // start + age
        {true, false, 2, 3, 10, kGreen},   // wrapped: 5 of 4
        {true, true, 0, 5, 10, kBlue},     // 4 x 5 / 10
        {true, true, 1, 7, 10, kWhite},    // 4 x 7 / 10 = 2, + 1
    };
    for (const auto& c : cases) {
        const int32_t t = ParticleType_Create();
        ParticleType_SetSprite(t, sprite, c.animate, c.stretch, false);
        ParticleSystem_ClearParticles(sys);
        CParticle& p = Add(t, 8, 8);
        p.image = c.image;
        p.age = c.age;
        p.life = c.life;
        ParticleSystem_DrawIt(sys);
        // The 4 x 4 sprite with its origin at 2 covers 6 to 10, so the pixel at 8 is inside it.
        // Each frame is opaque and covers the one drawn there before.
        EXPECT_EQ(Pixel(8, 8), c.colour) << c.animate << c.stretch << c.image << c.age;
    }

    // A sprite without frames ends the system's drawing.
    CSprite empty;
    empty.name = "spr_empty";
    const int32_t none = Sprite_AddCopy(empty);
    const int32_t shape = ShapeType(0), frameless = ParticleType_Create();
    ParticleType_SetSprite(frameless, none, true, false, false);
    ParticleSystem_ClearParticles(sys);
    Add(shape, 10, 10);
    Add(frameless, 20, 10);
    Add(shape, 30, 10);
    EXPECT_EQ(Centres(), (std::vector<float>{10}));
    // The batch may still refer to the page, so it is sent before the sprites and then the page
    // are freed.
    GR_D3D_FlushBatch();
    Sprite_Free();
    GR_Texture_Free(page);
}

TEST_F(ParticleDraw, TheStretchedFrameOfAHugeFrameCountIsFoundIn64Bits) {
    CParticleType t{};
    t.animate = 1;
    t.stretch = 1;
    CParticle p{};
    p.age = 99;
    p.life = 100;
    p.image = 3;
    // 2147483647 x 99 = 212600881053 does not fit 32 bits. Divided by 100 it is 2126008810, and
    // the starting image makes it 2126008813, which is still below the frame count and does not
    // wrap.
    EXPECT_EQ(particle_detail::SpriteFrame(t, p, 2147483647), int64_t(2147483647) * 99 / 100 + 3);
    t.stretch = 0;
    // Without stretching the frame is the age plus the starting image, 99 + 3. With animation off
    // as well, only the starting image counts.
    EXPECT_EQ(particle_detail::SpriteFrame(t, p, 2147483647), 102);
    t.animate = 0;
    EXPECT_EQ(particle_detail::SpriteFrame(t, p, 2147483647), 3);
}

TEST_F(ParticleDraw, AnEmbeddedImageNamedForAShapeDrawsItAtOrigin32) {
    std::vector<uint32_t> white(64 * 64, kWhite);
    const int32_t page =
        GR_Texture_CreateFromRGBA(64, 64, reinterpret_cast<const uint8_t*>(white.data()), 64 * 64 * 4);
    ASSERT_GE(page, 0);
    // The data file's bytes: a name, a 22-byte page item over the whole page, the chunk body.
    const char name[] = "my_pt_shape_snow_big";
    const TexturePageEntry item{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, int16_t(page)};
    // Offsets from the start of the image, chosen so that the parts do not overlap: the name with
    // its end byte takes 8 to 28, the page item 32 to 53, and the 16-byte body starts at 56.
    const uint32_t nameAt = 8, pageAt = 32, body = 56;
    const uint32_t words[4] = {1, 1, nameAt, pageAt};
    std::vector<uint8_t> image(body + sizeof words, 0);
    std::memcpy(image.data() + nameAt, name, sizeof name);
    std::memcpy(image.data() + pageAt, &item, 22);
    std::memcpy(image.data() + body, words, sizeof words);

    const int32_t snow = ShapeType(13);
    Add(snow, 40, 40);
    // Before anything is loaded the shape has its built-in texture, so the change seen further
    // down comes from the loading and binding.
    ASSERT_EQ(Drawn().size(), 6u);
    EXPECT_EQ(GR_D3D_BatchView().texture, Particles_ShapeTexture(13));

    ASSERT_TRUE(EMBI_Load(image.data() + body, 16, image.data(), image.size()));
    // Loading alone does not change the shapes; they look up their images when they are bound.
    Particles_BindShapeSprites();
    const std::vector<QuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(GR_D3D_BatchView().texture, GR_Texture_GetHandle(page));
    // The extremes are taken so that the check does not depend on the vertex order of the sprite
    // path. An origin of 32 in a 64-pixel image at 40 gives 8 to 72.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const QuadVertex& q : v) {
        left = std::fmin(left, q.x), right = std::fmax(right, q.x);
        top = std::fmin(top, q.y), bottom = std::fmax(bottom, q.y);
    }
    EXPECT_EQ(left, 8.0f);
    EXPECT_EQ(top, 8.0f);
    EXPECT_EQ(right, 72.0f);
    EXPECT_EQ(bottom, 72.0f);

    // Another shape keeps its built-in texture.
    ParticleSystem_ClearParticles(sys);
    Add(ShapeType(12), 40, 40);
    ASSERT_EQ(Drawn().size(), 6u);
    EXPECT_EQ(GR_D3D_BatchView().texture, Particles_ShapeTexture(12));
    GR_D3D_FlushBatch();
    EMBI_Free();
    Particles_BindShapeSprites();
    GR_Texture_Free(page);
}

TEST_F(ParticleDraw, RoomsWithoutLayersFindSystemsByDepth) {
    // The fixture's own system would be found as well. With no system left, both queries answer
    // -1.0e9, the mark for none.
    ParticleSystem_Destroy(sys);
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), -1.0e9f);
    EXPECT_EQ(ParticleSystem_GetNextDepth(100), -1.0e9f);
    const int32_t t = ShapeType(0);
    int32_t at[3];
    const float depths[3] = {100, 50, -20};
    for (int i = 0; i < 3; ++i) {
        at[i] = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(at[i], depths[i]);
        // One particle per system, so the number of quads in a batch is the number of systems
        // drawn.
        ParticleSystem_CreateParticles(at[i], 10.0f * float(i + 1), 10, t, 1);
    }
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 100.0f);
    EXPECT_EQ(ParticleSystem_GetNextDepth(100), 50.0f);
    EXPECT_EQ(ParticleSystem_GetNextDepth(50), -20.0f);
    EXPECT_EQ(ParticleSystem_GetNextDepth(-20), -1.0e9f);
    // A system that is not drawn automatically is passed over by the depth queries, and by drawing
    // at a depth too: depth 100 gives no quad below.
    ParticleSystem_SetAutomaticDraw(at[0], false);
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 50.0f);

    // A system counts as being at a depth when it is within about a hundredth of it: 50.009 and
    // 49.99 find the system at 50, 50.02 does not.
    const struct {
        float depth;
        int32_t quads;
    } cases[] = {{50.009f, 1}, {49.99f, 1}, {50.02f, 0}, {100.0f, 0}, {-20.0f, 1}};
    for (const auto& c : cases) {
        GR_D3D_FlushBatch();
        ParticleSystem_DrawAtDepth(c.depth);
        const GRBatchView b = GR_D3D_BatchView();
        EXPECT_EQ(b.kind == -1 ? 0 : b.count / 6, c.quads) << c.depth;
    }
}
