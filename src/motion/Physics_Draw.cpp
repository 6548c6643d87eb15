// Drawing from the physics layer, all at a script's request during a draw event: the library's
// debug view of the world through the world's CPhysicsDebugRender, one instance's outline, and
// the liquid particles as quads of a sprite frame written straight into the vertex batch.
// Box2D 2.4 draws joints its own way; the view kept here is the older one (a distance joint as
// its anchors' segment, a pulley as its ropes and ground line, anything else as the body-anchor
// path), so joints are walked here and the library draws only the shapes and the rest.
// Main thread only.
#include <algorithm>
#include <cmath>

#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "motion/Physics_Internal.h"
#include "motion/Physics_Particles.h"
#include "sprites/Sprite_Class.h"

namespace {

const PhysicsDrawOps kGraphicsOps = {GR_SetColour, GR_Draw_Line, GR_Draw_Triangle, GR_Draw_Ellipse,
                                     GR_D3D_AllocVertices};
PhysicsDrawOps s_ops = kGraphicsOps;

// Script debug bits and the library's drawing flags they select.
constexpr uint32_t kScriptShapes = 1, kScriptJoints = 2, kScriptCentres = 4, kScriptBoxes = 8,
                   kScriptPairs = 64;

// A channel of 0..1 as a byte: x 256, kept within 0..255 (1.0 is full, not wrapped to 0).
int32_t Channel(float c) {
    const float v = c * 256.0f;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : int32_t(v);
}

// The older view's joints, in the world's joint order.
void DrawJoints(b2World* world, CPhysicsDebugRender* render) {
    const b2Color colour(0.5f, 0.8f, 0.8f);
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        const b2Vec2 x1 = j->GetBodyA()->GetTransform().p, x2 = j->GetBodyB()->GetTransform().p;
        const b2Vec2 p1 = j->GetAnchorA(), p2 = j->GetAnchorB();
        const PhysicsJointRecord* record = PhysicsJoint_FindByJoint(j);
        // A rope is a distance joint to Box2D 2.4 but its own kind to scripts.
        const bool distance = record ? record->kind == kJointDistance : j->GetType() == e_distanceJoint;
        if (distance) {
            render->DrawSegment(p1, p2, colour);
        } else if (j->GetType() == e_pulleyJoint) {
            const auto* pulley = static_cast<const b2PulleyJoint*>(j);
            const b2Vec2 s1 = pulley->GetGroundAnchorA(), s2 = pulley->GetGroundAnchorB();
            render->DrawSegment(s1, p1, colour);
            render->DrawSegment(s2, p2, colour);
            render->DrawSegment(s1, s2, colour);
        } else {
            render->DrawSegment(x1, p1, colour);
            render->DrawSegment(p1, p2, colour);
            render->DrawSegment(x2, p2, colour);
        }
    }
}

// ---- particles as sprite quads ----

// The batch's 24-byte textured vertex.
struct QuadVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(QuadVertex) == 24, "particle quads use the 24-byte textured format");

// The frame a particle quad shows: its texture, the quad's offsets from the particle (the target
// rectangle less the sprite's origin) and its texture coordinates.
struct QuadFrame {
    D3DTexture* texture;
    float left, top, width, height;
    float u0, v0, u1, v1;
};

bool FrameOf(const CSprite* sprite, int32_t subImage, QuadFrame* out) {
    if (!sprite || sprite->frameCount <= 0 || sprite->pageEntries.empty()) return false;
    int32_t frame = subImage % sprite->frameCount;
    if (frame < 0) frame += sprite->frameCount;
    if (size_t(frame) >= sprite->pageEntries.size() || !sprite->pageEntries[size_t(frame)]) return false;
    const TexturePageEntry e = TexturePageEntry::Read(sprite->pageEntries[size_t(frame)]);
    const TextureEntry* t = GR_Texture_Get(e.texture);
    if (!t) return false;
    out->texture = t->texture;
    out->left = float(e.targetX) - float(sprite->xOrigin);
    out->top = float(e.targetY) - float(sprite->yOrigin);
    // A frame with no target size is drawn one pixel across; the page entry is shared by every
    // draw of the sprite and stays as the data file gave it.
    out->width = float(e.targetWidth ? e.targetWidth : 1);
    out->height = float(e.targetHeight ? e.targetHeight : 1);
    out->u0 = float(e.sourceX) * t->recipWidth;
    out->v0 = float(e.sourceY) * t->recipHeight;
    out->u1 = float(e.sourceX + e.sourceWidth) * t->recipWidth;
    out->v1 = float(e.sourceY + e.sourceHeight) * t->recipHeight;
    return true;
}

inline bool Matches(uint32_t flags, int32_t particleCategory, uint32_t mask, int32_t category) {
    return (flags == 0 || (flags & mask) != 0) && (category == 0 || particleCategory == category);
}

// Writes the two triangles of a quad whose corners are given as offsets (ox, oy) from the
// particle by `corner` (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left).
template <typename Corner>
void WriteQuad(QuadVertex* v, const QuadFrame& f, uint32_t colour, float z, Corner corner) {
    static constexpr int kCorners[6] = {0, 1, 2, 2, 3, 0};
    const float us[4] = {f.u0, f.u1, f.u1, f.u0}, vs[4] = {f.v0, f.v0, f.v1, f.v1};
    for (int k = 0; k < 6; ++k) {
        const int c = kCorners[k];
        float x, y;
        corner(c, &x, &y);
        v[k] = QuadVertex{us[c], vs[c], colour, x, y, z};
    }
}

// Every matching particle as a quad, in index order, in batches of at most the largest multiple
// of 6 vertices one batch holds. `quad` (vertices, particle index, px, py, z) writes one.
template <typename Quad>
void DrawMatching(const ParticleSystem& sys, float scale, uint32_t mask, int32_t category,
                  D3DTexture* texture, Quad quad) {
    const int32_t count = sys.Count();
    const uint32_t* flags = sys.Flags();
    const int32_t* categories = sys.Categories();
    int32_t matching = 0;
    for (int32_t i = 0; i < count; ++i) matching += Matches(flags[i], categories[i], mask, category) ? 1 : 0;
    if (matching == 0) return;
    const int32_t perBatch = std::max(GR_D3D_GetMaxBatchVertices() / 6, 1);
    const b2Vec2* pos = sys.Positions();
    const float z = GR_GetDrawDepth();
    int32_t i = 0;
    while (matching > 0) {
        const int32_t n = std::min(matching, perBatch);
        auto* v = static_cast<QuadVertex*>(s_ops.allocVertices(kPrimTriangleList, texture, 24, n * 6));
        if (!v) return;
        for (int32_t written = 0; written < n; ++i) {
            if (!Matches(flags[i], categories[i], mask, category)) continue;
            quad(v + 6 * written, i, pos[i].x / scale, pos[i].y / scale, z);
            ++written;
        }
        matching -= n;
    }
}

// The alpha byte of the extended form: alpha x 255 truncated, 255 from 256 up, 0 below 0.
uint32_t AlphaByte(float alpha) {
    const float a = alpha * 255.0f;
    if (!(a >= 0.0f)) return 0;
    return a >= 256.0f ? 255u : std::min(uint32_t(a), 255u);
}

}  // namespace

PhysicsDrawOps& Physics_DrawOps() { return s_ops; }
void Physics_ResetDrawOps() { s_ops = kGraphicsOps; }

// ---- the debug renderer ----

uint32_t CPhysicsDebugRender::Colour(const b2Color& colour) {
    return GR_MakeColour(Channel(colour.r), Channel(colour.g), Channel(colour.b));
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    const float s = m_world->Scale();
    s_ops.setColour(Colour(colour));
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = vertices[i];
        const b2Vec2& b = vertices[i + 1 < count ? i + 1 : 0];
        s_ops.line(a.x / s, a.y / s, b.x / s, b.y / s);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    if (count < 3) return;
    const float s = m_world->Scale();
    s_ops.setColour(Colour(colour));
    const b2Vec2& first = vertices[0];
    for (int32 i = 1; i + 1 < count; ++i)
        s_ops.triangle(first.x / s, first.y / s, vertices[i].x / s, vertices[i].y / s, vertices[i + 1].x / s,
                       vertices[i + 1].y / s, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
    const float s = m_world->Scale();
    s_ops.setColour(Colour(colour));
    s_ops.ellipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s,
                  (centre.y + radius) / s, true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&,
                                          const b2Color& colour) {
    const float s = m_world->Scale();
    s_ops.setColour(Colour(colour));
    s_ops.ellipse((centre.x - radius) / s, (centre.y - radius) / s, (centre.x + radius) / s,
                  (centre.y + radius) / s, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    const float s = m_world->Scale();
    s_ops.setColour(Colour(colour));
    s_ops.line(p1.x / s, p1.y / s, p2.x / s, p2.y / s);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    constexpr float kAxis = 0.4f;  // metres
    const float s = m_world->Scale();
    const b2Vec2 o = xf.p;
    const b2Vec2 ex = o + kAxis * b2Vec2(xf.q.c, xf.q.s);
    const b2Vec2 ey = o + kAxis * b2Vec2(-xf.q.s, xf.q.c);
    s_ops.setColour(0x0000FF);
    s_ops.line(o.x / s, o.y / s, ex.x / s, ex.y / s);
    s_ops.setColour(0xFF0000);
    s_ops.line(o.x / s, o.y / s, ey.x / s, ey.y / s);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint8_t* colours,
                                        int32_t count) {
    const float s = m_world->Scale();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* c = colours + 4 * i;
        s_ops.setColour(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24);
        const b2Vec2& p = centres[i];
        s_ops.ellipse((p.x - radius) / s, (p.y - radius) / s, (p.x + radius) / s, (p.y + radius) / s, true);
    }
}

// ---- the world's debug view ----

void CPhysicsWorld::DrawDebug(uint32_t scriptFlags) {
    uint32_t rest = 0;
    if (scriptFlags & kScriptCentres) rest |= b2Draw::e_centerOfMassBit;
    if (scriptFlags & kScriptBoxes) rest |= b2Draw::e_aabbBit;
    if (scriptFlags & kScriptPairs) rest |= b2Draw::e_pairBit;  // Box2D 2.4 draws nothing for pairs
    // In the library's order: shapes, joints, then pairs, boxes and centres.
    if (scriptFlags & kScriptShapes) {
        m_debugRender->SetFlags(b2Draw::e_shapeBit);
        m_world->DebugDraw();
    }
    if (scriptFlags & kScriptJoints) {
        m_debugRender->SetFlags(b2Draw::e_jointBit);
        DrawJoints(m_world, m_debugRender);
    }
    if (rest) {
        m_debugRender->SetFlags(rest);
        m_world->DebugDraw();
    }
    m_debugRender->SetFlags(0);
}

// ---- one instance's outline ----

void CPhysicsObject::DrawDebug(float p) const {
    b2Body* body = m_body;  // (Box2D 2.4 gives a joint's bodies through non-const members only)
    if (!body) return;
    const b2Transform& xf = body->GetTransform();
    const b2Vec2 o = xf.p;
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            // Around the body's origin: the circle's own offset is not applied.
            const float r = shape->m_radius;
            s_ops.ellipse((o.x - r) * p, (o.y - r) * p, (o.x + r) * p, (o.y + r) * p, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32_t n = polygon->m_count;
            for (int32_t i = 0; i < n; ++i) {
                const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
                const b2Vec2 b = b2Mul(xf, polygon->m_vertices[i + 1 < n ? i + 1 : 0]);
                s_ops.line(a.x * p, a.y * p, b.x * p, b.y * p);
            }
        }
    }
    for (b2JointEdge* e = body->GetJointList(); e; e = e->next) {
        b2Joint* j = e->joint;
        const b2Vec2 a = j->GetAnchorA();
        const PhysicsJointRecord* record = PhysicsJoint_FindByJoint(j);
        switch (j->GetType()) {
            case e_revoluteJoint: {
                const float ax = a.x * p, ay = a.y * p;
                s_ops.line(ax - 2.0f, ay - 2.0f, ax + 2.0f, ay + 2.0f);
                s_ops.line(ax - 2.0f, ay + 2.0f, ax + 2.0f, ay - 2.0f);
                break;
            }
            case e_prismaticJoint:
                s_ops.line(a.x * p, a.y * p, o.x * p, o.y * p);
                break;
            case e_distanceJoint:
                if (!record || record->kind == kJointDistance) {
                    const b2Vec2 b = j->GetAnchorB();
                    s_ops.line(a.x * p, a.y * p, b.x * p, b.y * p);
                }
                break;
            case e_pulleyJoint: {
                const auto* pulley = static_cast<const b2PulleyJoint*>(j);
                const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
                const bool isA = j->GetBodyA() == body;
                const b2Vec2 anchor = isA ? a : j->GetAnchorB(), ground = isA ? ga : gb;
                s_ops.line(anchor.x * p, anchor.y * p, ground.x * p, ground.y * p);
                s_ops.line(ga.x * p, ga.y * p, gb.x * p, gb.y * p);
                break;
            }
            default:
                break;
        }
    }
}

// ---- particles as sprites ----

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, const CSprite* sprite,
                                  int32_t subImage) {
    QuadFrame f;
    if (!FrameOf(sprite, subImage, &f)) return;
    const ParticleColour* colours = m_particles->system.Colours();
    DrawMatching(m_particles->system, m_scale, typeMask, category, f.texture,
                 [&](QuadVertex* v, int32_t i, float px, float py, float z) {
                     const ParticleColour c = colours[i];
                     const uint32_t colour =
                         uint32_t(c.a) << 24 | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | uint32_t(c.r);
                     const float l = px + f.left, t = py + f.top, r = l + f.width, b = t + f.height;
                     WriteQuad(v, f, colour, z, [&](int c4, float* x, float* y) {
                         *x = c4 == 0 || c4 == 3 ? l : r;
                         *y = c4 < 2 ? t : b;
                     });
                 });
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, const CSprite* sprite,
                                     int32_t subImage, float xScale, float yScale, float angle,
                                     int32_t colour, float alpha) {
    QuadFrame f;
    if (!FrameOf(sprite, subImage, &f)) return;
    const float left = f.left * xScale, right = left + f.width * xScale;
    const float top = f.top * yScale, bottom = top + f.height * yScale;
    const uint32_t c = (uint32_t(colour) & 0xFFFFFFu) | AlphaByte(alpha) << 24;
    const bool turned = !(std::fabs(angle) < 0.001f);
    const float cs = std::cos(angle), sn = std::sin(angle);
    DrawMatching(m_particles->system, m_scale, typeMask, category, f.texture,
                 [&](QuadVertex* v, int32_t, float px, float py, float z) {
                     WriteQuad(v, f, c, z, [&](int c4, float* x, float* y) {
                         const float ox = c4 == 0 || c4 == 3 ? left : right, oy = c4 < 2 ? top : bottom;
                         if (turned) {
                             *x = px + ox * cs + oy * sn;
                             *y = py - ox * sn + oy * cs;
                         } else {
                             *x = px + ox;
                             *y = py + oy;
                         }
                     });
                 });
}
