// Drawing from the physics layer: the script bits of the world's debug view and what each draws,
// the debug colours (a full channel stays full), the older view's joints, one body's outline and
// joint marks, and the liquid particles as sprite quads (frame, matching, batches, colours,
// corners, frames that cannot draw). Primitives are seen through the drawing hooks; quads in the
// batch and pixels on a real offscreen context. Scale 0.25 m per pixel keeps the conversions exact.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/DrawSupport.h"
#include "gfx/GR_Texture.h"
#include "motion/Physics_Internal.h"
#include "motion/Physics_Particles.h"
#include "sprites/Sprite_Class.h"

namespace {

constexpr float kS = 0.25f;
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// One primitive as the hooks saw it: 'L' line, 'T' triangle, 'E' ellipse; the draw colour then.
struct Prim {
    char kind;
    std::vector<float> xy;
    bool outline;
    uint32_t colour;
};

std::vector<Prim> s_prims;
uint32_t s_colour = 0xDEAD;
int s_colourCalls = 0;
std::vector<int> s_allocs;

void Capture() {
    PhysicsDrawOps& ops = Physics_DrawOps();
    ops.setColour = [](uint32_t c) {
        s_colour = c;
        ++s_colourCalls;
    };
    ops.line = [](float x1, float y1, float x2, float y2) {
        s_prims.push_back({'L', {x1, y1, x2, y2}, true, s_colour});
    };
    ops.triangle = [](float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
        s_prims.push_back({'T', {x1, y1, x2, y2, x3, y3}, outline, s_colour});
    };
    ops.ellipse = [](float x1, float y1, float x2, float y2, bool outline) {
        s_prims.push_back({'E', {x1, y1, x2, y2}, outline, s_colour});
    };
    ops.allocVertices = [](int kind, D3DTexture* texture, int format, int n) {
        s_allocs.push_back(n);
        return GR_D3D_AllocVertices(kind, texture, format, n);
    };
}

std::vector<float> Px(std::initializer_list<b2Vec2> points) {
    std::vector<float> out;
    for (const b2Vec2& p : points) {
        out.push_back(p.x / kS);
        out.push_back(p.y / kS);
    }
    return out;
}

// A world of its own (no room), bodies made straight in Box2D and wrapped as physics objects.
class PhysicsDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        Physics_SetAssertHook();
        world = new CPhysicsWorld(kS, 60);
        world->SetGravity(0, 0);
        s_prims.clear();
        s_allocs.clear();
        s_colourCalls = 0;
        Capture();
    }
    void TearDown() override {
        for (CPhysicsObject* o : objects) delete o;
        delete world;
        Physics_ResetDrawOps();
        Physics_ResetAssertHook();
    }
    CPhysicsObject* Body(b2BodyType type, float x, float y, float angle = 0.0f) {
        b2BodyDef def;
        def.type = type;
        def.position.Set(x, y);
        def.angle = angle;
        objects.push_back(new CPhysicsObject(world, world->World()->CreateBody(&def), 0, 0, -1));
        return objects.back();
    }
    static void AddBox(CPhysicsObject* o, float hw, float hh, float density = 1.0f) {
        b2PolygonShape box;
        box.SetAsBox(hw, hh);
        o->m_body->CreateFixture(&box, density);
    }
    static void AddCircle(CPhysicsObject* o, float r, b2Vec2 offset) {
        b2CircleShape c;
        c.m_radius = r;
        c.m_p = offset;
        o->m_body->CreateFixture(&c, 1.0f);
    }
    std::vector<Prim> DebugDraw(uint32_t flags) {
        s_prims.clear();
        world->DrawDebug(flags);
        EXPECT_EQ(world->m_debugRender->GetFlags(), 0u) << flags;
        return s_prims;
    }

    CPhysicsWorld* world = nullptr;
    std::vector<CPhysicsObject*> objects;
};

TEST_F(PhysicsDrawing, ScriptBitsSelectShapesJointsCentresAndBoxes) {
    CPhysicsObject* box = Body(b2_staticBody, 2, 3);
    AddBox(box, 0.5f, 0.25f, 0.0f);

    // 1: the static box's filled fan in its library colour, every coordinate divided by the scale.
    const std::vector<Prim> shapes = DebugDraw(1);
    ASSERT_EQ(shapes.size(), 2u);
    const b2Vec2 v0(1.5f, 2.75f), v1(2.5f, 2.75f), v2(2.5f, 3.25f), v3(1.5f, 3.25f);
    EXPECT_EQ(shapes[0].xy, Px({v0, v1, v2}));
    EXPECT_EQ(shapes[1].xy, Px({v0, v2, v3}));
    for (const Prim& p : shapes) {
        EXPECT_EQ(p.kind, 'T');
        EXPECT_FALSE(p.outline);
        EXPECT_EQ(p.colour, GR_MakeColour(128, 230, 128));
    }
    // 4: the centre of mass's frame, 0.4 m along x in 0x0000FF and along y in 0xFF0000.
    const std::vector<Prim> centres = DebugDraw(4);
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_EQ(centres[0].xy, Px({b2Vec2(2, 3), b2Vec2(2.4f, 3)}));
    EXPECT_EQ(centres[0].colour, 0x0000FFu);
    EXPECT_EQ(centres[1].xy, Px({b2Vec2(2, 3), b2Vec2(2, 3.4f)}));
    EXPECT_EQ(centres[1].colour, 0xFF0000u);
    // 8: the fixture's bounding box, a closed outline of four lines.
    const std::vector<Prim> boxes = DebugDraw(8);
    ASSERT_EQ(boxes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes[i].kind, 'L');
        EXPECT_EQ(boxes[i].xy[2], boxes[(i + 1) % 4].xy[0]);
        EXPECT_EQ(boxes[i].xy[3], boxes[(i + 1) % 4].xy[1]);
    }
    EXPECT_LT(boxes[0].xy[0], v0.x / kS);  // the fat box holds the shape
    // Other bits draw nothing; the bits add up in the library's order.
    for (uint32_t flags : {16u, 32u, 64u, 128u, 0u}) EXPECT_TRUE(DebugDraw(flags).empty()) << flags;
    const std::vector<Prim> all = DebugDraw(1 | 4 | 8 | 16);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0].kind, 'T');
    EXPECT_EQ(all[2].colour, GR_MakeColour(230, 76, 230));  // boxes before centres
    EXPECT_EQ(all[7].colour, 0xFF0000u);
}

TEST_F(PhysicsDrawing, DebugColoursKeepFullChannelsFull) {
    struct Case {
        b2Color colour;
        uint32_t drawn;
    } cases[] = {
        {b2Color(1.0f, 0.5f, 0.0f), GR_MakeColour(255, 128, 0)},
        {b2Color(0.5f, 0.9f, 0.5f), GR_MakeColour(128, 230, 128)},
        {b2Color(1.5f, -0.2f, NAN), GR_MakeColour(255, 0, 0)},
        {b2Color(0.999f, 0.996f, 0.0039f), GR_MakeColour(255, 254, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(CPhysicsDebugRender::Colour(c.colour), c.drawn);
    // Circles: outline and filled ellipses in the square around the centre; fewer than three
    // vertices fill nothing; particles each in their own colour, alpha byte included.
    CPhysicsDebugRender& r = *world->m_debugRender;
    r.DrawCircle(b2Vec2(1, 1), 0.5f, b2Color(1, 1, 1));
    r.DrawSolidCircle(b2Vec2(1, 1), 0.5f, b2Vec2(1, 0), b2Color(1, 1, 1));
    const b2Vec2 two[2] = {b2Vec2(0, 0), b2Vec2(1, 1)};
    r.DrawSolidPolygon(two, 2, b2Color(1, 1, 1));
    const b2Vec2 centres[2] = {b2Vec2(1, 2), b2Vec2(3, 4)};
    const uint8_t colours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    r.DrawParticles(centres, 0.25f, colours, 2);
    ASSERT_EQ(s_prims.size(), 4u);
    EXPECT_EQ(s_prims[0].xy, Px({b2Vec2(0.5f, 0.5f), b2Vec2(1.5f, 1.5f)}));
    EXPECT_TRUE(s_prims[0].outline);
    EXPECT_FALSE(s_prims[1].outline);
    EXPECT_EQ(s_prims[1].colour, 0xFFFFFFu);
    EXPECT_EQ(s_prims[2].xy, Px({b2Vec2(0.75f, 1.75f), b2Vec2(1.25f, 2.25f)}));
    EXPECT_EQ(s_prims[2].colour, 0x04030201u);
    EXPECT_EQ(s_prims[3].colour, 0x08070605u);
}

TEST_F(PhysicsDrawing, JointsAreDrawnAsTheOlderViewDrewThem) {
    CPhysicsObject* a = Body(b2_dynamicBody, 1, 1);
    CPhysicsObject* b = Body(b2_dynamicBody, 3, 1);
    AddBox(a, 0.25f, 0.25f);
    AddBox(b, 0.25f, 0.25f);
    const b2Vec2 xa(1, 1), xb(3, 1);
    const uint32_t jointColour = GR_MakeColour(128, 204, 204);
    enum Kind { kDistance, kRope, kRevolute, kPulley };
    for (Kind kind : {kDistance, kRope, kRevolute, kPulley}) {
        int32_t id = -1;
        // Pixel arguments (÷ 0.25 = metres × 4).
        if (kind == kDistance) id = world->CreateDistanceJoint(a, b, 5, 4, 11, 4, false);
        if (kind == kRope) id = world->CreateRopeJoint(a, b, 1, 0, -1, 0, 12, false);
        if (kind == kRevolute) id = world->CreateRevoluteJoint(a, b, 8, 4, 0, 0, false, 0, 0, false, false);
        if (kind == kPulley) id = world->CreatePulleyJoint(a, b, 4, 0, 12, 0, 0, 0, 0, 0, 1, false);
        ASSERT_GT(id, 0) << kind;
        const b2Joint* j = PhysicsJoint_Find(id)->joint;
        const b2Vec2 p1 = j->GetAnchorA(), p2 = j->GetAnchorB();
        std::vector<std::vector<float>> expected;
        if (kind == kDistance) {
            expected = {Px({p1, p2})};
        } else if (kind == kPulley) {
            const b2Vec2 s1(1, 0), s2(3, 0);
            expected = {Px({s1, p1}), Px({s2, p2}), Px({s1, s2})};
        } else {
            expected = {Px({xa, p1}), Px({p1, p2}), Px({xb, p2})};  // the rope too
        }
        const std::vector<Prim> drawn = DebugDraw(2);
        ASSERT_EQ(drawn.size(), expected.size()) << kind;
        for (size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].xy, expected[i]) << kind << " " << i;
            EXPECT_EQ(drawn[i].colour, jointColour);
        }
        world->DeleteJoint(id);
    }
}

TEST_F(PhysicsDrawing, OneBodysOutlineAndJointMarks) {
    const float p = 1.0f / kS;
    // A circle 1 m off the origin is drawn around the origin; a box turned a quarter is closed.
    CPhysicsObject* o = Body(b2_dynamicBody, 2, 3, 3.14159265f / 2.0f);
    AddCircle(o, 0.5f, b2Vec2(1, 0));
    s_prims.clear();
    o->DrawDebug(p);
    ASSERT_EQ(s_prims.size(), 1u);
    EXPECT_EQ(s_prims[0].kind, 'E');
    EXPECT_TRUE(s_prims[0].outline);
    EXPECT_EQ(s_prims[0].xy, Px({b2Vec2(1.5f, 2.5f), b2Vec2(2.5f, 3.5f)}));

    CPhysicsObject* turned = Body(b2_dynamicBody, 2, 3, 3.14159265f / 2.0f);
    AddBox(turned, 1.0f, 0.5f);
    s_prims.clear();
    turned->DrawDebug(p);
    ASSERT_EQ(s_prims.size(), 4u);
    // (-1, -0.5) turned a quarter is (0.5, -1): (2.5, 2) in metres.
    EXPECT_NEAR(s_prims[0].xy[0], 2.5f * p, 1e-4f);
    EXPECT_NEAR(s_prims[0].xy[1], 2.0f * p, 1e-4f);
    EXPECT_NEAR(s_prims[3].xy[2], s_prims[0].xy[0], 1e-6f);
    EXPECT_NEAR(s_prims[3].xy[3], s_prims[0].xy[1], 1e-6f);
    EXPECT_EQ(s_colourCalls, 0);  // the current draw colour

    // An edge draws nothing: only its joints are drawn.
    CPhysicsObject* edge = Body(b2_staticBody, 0, 0);
    b2EdgeShape e;
    e.SetTwoSided(b2Vec2(0, 0), b2Vec2(4, 0));
    edge->m_body->CreateFixture(&e, 0.0f);
    s_prims.clear();
    edge->DrawDebug(p);
    EXPECT_TRUE(s_prims.empty());

    CPhysicsObject* other = Body(b2_dynamicBody, 3, 1);
    AddBox(other, 0.25f, 0.25f);
    // One joint at a time, made with pixel arguments (x 0.25 = metres).
    CPhysicsWorld* w = world;
    struct Case {
        const char* name;
        int32_t (*make)(CPhysicsWorld*, CPhysicsObject*, CPhysicsObject*);
        std::vector<std::vector<float>> lines;
    };
    const Case cases[] = {
        {"revolute",  // a cross at anchor (8, 4), 2 pixels each way
         [](CPhysicsWorld* wd, CPhysicsObject* a, CPhysicsObject* b) {
             return wd->CreateRevoluteJoint(a, b, 8, 4, 0, 0, false, 0, 0, false, false);
         },
         {{6, 2, 10, 6}, {6, 6, 10, 2}}},
        {"prismatic",  // anchor A to this body's origin
         [](CPhysicsWorld* wd, CPhysicsObject* a, CPhysicsObject* b) {
             return wd->CreatePrismaticJoint(a, b, 4, 8, 1, 0, 0, 0, false, 0, 0, false, false);
         },
         {{4, 8, 0, 0}}},
        {"distance",
         [](CPhysicsWorld* wd, CPhysicsObject* a, CPhysicsObject* b) {
             return wd->CreateDistanceJoint(a, b, 4, 0, 12, 4, false);
         },
         {{4, 0, 12, 4}}},
        {"rope",  // not a kind this outline draws
         [](CPhysicsWorld* wd, CPhysicsObject* a, CPhysicsObject* b) {
             return wd->CreateRopeJoint(a, b, 0, 0, 0, 0, 12, false);
         },
         {}},
        {"pulley",  // grounds (4, -8) and (12, -8); this body is A: its anchor to its ground
         [](CPhysicsWorld* wd, CPhysicsObject* a, CPhysicsObject* b) {
             return wd->CreatePulleyJoint(a, b, 4, -8, 12, -8, 0, 0, 0, 0, 1, false);
         },
         {{0, 0, 4, -8}, {4, -8, 12, -8}}},
    };
    for (const Case& c : cases) {
        const int32_t id = c.make(w, edge, other);
        ASSERT_GT(id, 0) << c.name;
        s_prims.clear();
        edge->DrawDebug(p);
        ASSERT_EQ(s_prims.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(s_prims[i].xy, c.lines[i]) << c.name << i;
        if (std::string(c.name) == "pulley") {
            // Seen from body B: B's anchor to B's ground, then the ground line.
            s_prims.clear();
            other->DrawDebug(p);
            ASSERT_EQ(s_prims.size(), 6u);  // its box's outline first
            EXPECT_EQ(s_prims[4].xy, (std::vector<float>{12, 4, 12, -8}));
            EXPECT_EQ(s_prims[5].xy, (std::vector<float>{4, -8, 12, -8}));
        }
        world->DeleteJoint(id);
    }
}

// ---- particles as sprites, on a real context ----

class PhysicsParticleQuads : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        Physics_SetAssertHook();
        world = new CPhysicsWorld(kS, 60);
        s_allocs.clear();
        Capture();
        // A 16 x 4 page of four 4 x 4 frames: red, green, blue, white.
        std::vector<uint32_t> texels(16 * 4);
        const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) texels[size_t(y * 16 + x)] = colours[x / 4];
        page = GR_Texture_CreateFromRGBA(16, 4, reinterpret_cast<const uint8_t*>(texels.data()), 16 * 4 * 4);
        ASSERT_GE(page, 0);
        for (uint16_t f = 0; f < 4; ++f) {
            entries[f] = TexturePageEntry{uint16_t(4 * f), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
            sprite.pageEntries.push_back(&entries[f]);
        }
        sprite.frameCount = 4;
        sprite.width = sprite.height = 4;
        sprite.xOrigin = sprite.yOrigin = 2;
    }
    void TearDown() override {
        sprite.pageEntries.clear();
        delete world;
        GR_Texture_Free(page);
        Physics_ResetDrawOps();
        Physics_ResetAssertHook();
        DrawOnScreen::TearDown();
    }
    // A particle at (x, y) pixels, white and opaque unless told otherwise.
    int32_t Particle(float x, float y, uint32_t flags = 0, int32_t category = 0, int32_t colour = 0xFFFFFF,
                     float alpha = 1.0f) {
        return world->CreateParticle(flags, x, y, 0, 0, colour, alpha, category);
    }
    std::vector<TexturedVertex> Drawn(uint32_t mask, int32_t category, int32_t subImage) {
        Fresh();
        world->DrawParticles(mask, category, &sprite, subImage);
        return Vertices();
    }
    static std::vector<TexturedVertex> Vertices() {
        const GRBatchView b = GR_D3D_BatchView();
        if (b.kind == -1 || b.stride != 24) return {};
        return std::vector<TexturedVertex>(Textured(), Textured() + b.count);
    }
    // The x of each quad's left edge, in draw order.
    static std::vector<float> Lefts(const std::vector<TexturedVertex>& v) {
        std::vector<float> out;
        for (size_t i = 0; i + 5 < v.size(); i += 6) out.push_back(v[i].x);
        return out;
    }

    CPhysicsWorld* world = nullptr;
    int32_t page = -1;
    TexturePageEntry entries[4];
    CSprite sprite;
};

TEST_F(PhysicsParticleQuads, AQuadAroundTheParticleInItsOwnColour) {
    Particle(10, 12, 0, 0, 0x123456, 0.5f);
    GR_SetDrawDepth(7.0f);
    const std::vector<TexturedVertex> v = Drawn(0, 0, -1);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(GR_D3D_BatchView().texture, GR_Texture_GetHandle(page));
    EXPECT_EQ(GR_D3D_BatchView().kind, kPrimTriangleList);
    // Sub-image -1 of 4 frames: frame 3 (u 12/16 to 16/16); origin (2, 2) puts the corner at -2.
    const float xs[6] = {8, 12, 12, 12, 8, 8}, ys[6] = {10, 10, 14, 14, 14, 10};
    const float us[6] = {0.75f, 1, 1, 1, 0.75f, 0.75f}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[size_t(k)].x, xs[k]) << k;
        EXPECT_EQ(v[size_t(k)].y, ys[k]) << k;
        EXPECT_EQ(v[size_t(k)].u, us[k]) << k;
        EXPECT_EQ(v[size_t(k)].v, vs[k]) << k;
        EXPECT_EQ(v[size_t(k)].z, 7.0f) << k;
        EXPECT_EQ(v[size_t(k)].colour, 0x7F123456u) << k;  // alpha 127, then blue, green, red
    }
    // On the screen: frame 3 is white under a white particle, frame 0 red.
    Fresh();
    Particle(20, 20);
    world->DrawParticles(0, 0, &sprite, 1);  // green
    EXPECT_EQ(Pixel(20, 20), kGreen);
    world->DrawParticles(0, 0, &sprite, 4);  // wraps to red
    EXPECT_EQ(Pixel(20, 20), kRed);
}

TEST_F(PhysicsParticleQuads, MatchingByFlagsAndCategory) {
    Particle(4, 16, 0, 5);    // no flags: matches any mask
    Particle(12, 16, 4, 5);   // wall
    Particle(20, 16, 8, 6);   // spring
    Particle(28, 16, 12, 0);  // wall and spring, no category
    struct Case {
        uint32_t mask;
        int32_t category;
        std::vector<float> lefts;
    } cases[] = {
        {0, 0, {2}},  {4, 0, {2, 10, 26}}, {8, 6, {18}},        {4, 5, {2, 10}},
        {16, 0, {2}}, {0, 6, {}},          {0xFFFFFFFF, 7, {}},
    };
    for (const Case& c : cases) {
        s_allocs.clear();
        EXPECT_EQ(Lefts(Drawn(c.mask, c.category, 0)), c.lefts) << c.mask << " " << c.category;
        EXPECT_EQ(s_allocs.size(), c.lefts.empty() ? 0u : 1u);  // no match: nothing asked of the batch
    }
}

TEST_F(PhysicsParticleQuads, BatchesHoldAtMostTheLargestMultipleOfSixThatFits) {
    world->SetParticleMaxCount(0);
    for (int32_t i = 0; i < 2731; ++i) ASSERT_GE(Particle(float(i % 30), float(i / 100)), 0);
    Drawn(0, 0, 0);
    EXPECT_EQ(s_allocs, (std::vector<int>{16380, 6}));
    EXPECT_EQ(16380, GR_D3D_GetMaxBatchVertices() / 6 * 6);
    // The last quad is the last particle's.
    const std::vector<TexturedVertex> v = Vertices();
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(v[v.size() - 6].x, float(2730 % 30) - 2.0f);
}

TEST_F(PhysicsParticleQuads, TheExtendedFormScalesTurnsAndColoursEveryQuad) {
    Particle(16, 16, 0, 0, 0x0000FF, 1.0f);
    struct Case {
        float angle, alpha;
        uint32_t colour;
        // Corner 0 and 2 (top-left, bottom-right).
        float x0, y0, x2, y2;
    } cases[] = {
        // Offsets: left -2 x 2 = -4, right 4; top -2 x 3 = -6, bottom 6.
        {0.0f, 1.2f, 0xFF00FF00u, 12, 10, 20, 22},
        {0.0005f, -0.1f, 0x0000FF00u, 12, 10, 20, 22},  // below 0.001: not turned
        {0.5f, 0.5f, 0x7F00FF00u, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Fresh();
        world->DrawParticlesExt(0, 0, &sprite, 0, 2, 3, c.angle, 0xAA00FF00, c.alpha);
        const std::vector<TexturedVertex> v = Vertices();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, c.colour) << c.angle;
        if (c.angle == 0.5f) {
            const float cs = std::cos(0.5f), sn = std::sin(0.5f);
            EXPECT_FLOAT_EQ(v[0].x, 16 + -4 * cs + -6 * sn);
            EXPECT_FLOAT_EQ(v[0].y, 16 - -4 * sn + -6 * cs);
            EXPECT_FLOAT_EQ(v[2].x, 16 + 4 * cs + 6 * sn);
            EXPECT_FLOAT_EQ(v[2].y, 16 - 4 * sn + 6 * cs);
        } else {
            EXPECT_EQ(v[0].x, c.x0);
            EXPECT_EQ(v[0].y, c.y0);
            EXPECT_EQ(v[2].x, c.x2);
            EXPECT_EQ(v[2].y, c.y2);
        }
    }
}

TEST_F(PhysicsParticleQuads, FramesThatCannotDrawAndEmptyTargets) {
    Particle(16, 16);
    // No frames, no page entries, or a frame whose texture is gone: nothing.
    CSprite empty;
    Fresh();
    world->DrawParticles(0, 0, &empty, 0);
    world->DrawParticlesExt(0, 0, &empty, 0, 1, 1, 0, 0xFFFFFF, 1);
    TexturePageEntry lost{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page + 50)};
    sprite.pageEntries[1] = &lost;
    world->DrawParticles(0, 0, &sprite, 1);
    EXPECT_TRUE(s_allocs.empty());
    EXPECT_TRUE(Vertices().empty());

    // A frame with no target width or height is drawn one pixel across; its entry is untouched.
    TexturePageEntry flat{0, 0, 4, 4, 1, 0, 0, 0, 4, 4, int16_t(page)};
    sprite.pageEntries[1] = &flat;
    const std::vector<TexturedVertex> v = Drawn(0, 0, 1);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 15.0f);  // 16 + (1 - 2)
    EXPECT_EQ(v[2].x, 16.0f);
    EXPECT_EQ(v[0].y, 14.0f);
    EXPECT_EQ(v[2].y, 15.0f);
    EXPECT_EQ(flat.targetWidth, 0);
    EXPECT_EQ(flat.targetHeight, 0);
}

TEST_F(PhysicsParticleQuads, TheDebugViewOnTheScreen) {
    Physics_ResetDrawOps();
    b2BodyDef def;
    def.position.Set(4, 4);  // (16, 16) pixels
    b2Body* body = world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(2, 2);
    body->CreateFixture(&box, 0.0f);
    GR_SetColour(0xFFFFFF);
    world->DrawDebug(1);
    EXPECT_EQ(Pixel(16, 16), 0xFF000000u | GR_MakeColour(128, 230, 128));
    EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(world->m_debugRender->GetFlags(), 0u);
}

}  // namespace
