// Drawing of particle systems: the fourteen shape textures (built-in images 1 to 14, or an
// embedded image of the data file that bears the shape's name), one system's particles in its
// draw order, and the depth queries with which a room without layers interleaves its
// automatically drawn systems with its instances. A shape particle is six vertices written
// straight into the batch; the blend mode is touched only where a run of additive particles
// starts or ends, so a system of one blend draws as one batch. Main thread only.
#include <cmath>
#include <cstdint>

#include "gfx/GR_Frame.h"
#include "gfx/GR_Quad.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "motion/Particles.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"

namespace {

constexpr int32_t kShapeCount = 14;
constexpr float kNoDepth = -1.0e9f;

// The names the embedded images are searched for, by shape index.
const char* const kShapeNames[kShapeCount] = {
    "pt_shape_pixel",     "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle",    "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow",
};

D3DTexture* s_shapeTextures[kShapeCount] = {};
TexturePageEntry* s_shapeSprites[kShapeCount] = {};

// The batch's 24-byte textured vertex.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(Vertex) == 24, "particle quads use the 24-byte textured format");

inline float Tri(float w) { return (w > 2.0f ? 4.0f - w : w) - 1.0f; }

uint32_t VertexColour(int32_t colour, float alpha) {
    const float scaled = alpha * 255.0f;
    // Compared as reals first: NaN and huge alphas must not reach the integer conversion.
    uint32_t a = 0;
    if (scaled > 255.0f)
        a = 255;
    else if (scaled >= 0.0f)
        a = uint32_t(int32_t(scaled));
    return a << 24 | (uint32_t(colour) & 0xFFFFFFu);
}

// A real truncated toward zero, as the quad's centre is placed.
float Truncated(float v) {
    if (!(std::fabs(v) < 2147483648.0f)) return v;
    return float(int32_t(v));
}

void DrawShapeQuad(D3DTexture* texture, float x, float y, float xScale, float yScale, float angle,
                   int32_t colour, float alpha) {
    auto* v = static_cast<Vertex*>(GR_D3D_AllocQuads(texture, 24, 1));
    if (!v) return;
    const float px = Truncated(x), py = Truncated(y);
    const float hx = 32.0f * xScale, hy = 32.0f * yScale;
    // Corners in the order of the two triangles: (-,-) (+,-) (+,+) and (+,+) (-,+) (-,-).
    const float dx[6] = {-hx, hx, hx, hx, -hx, -hx};
    const float dy[6] = {-hy, -hy, hy, hy, hy, -hy};
    const float us[6] = {0, 1, 1, 1, 0, 0};
    const float vs[6] = {0, 0, 1, 1, 1, 0};
    const float z = GR_GetDrawDepth();
    const uint32_t c = VertexColour(colour, alpha);
    if (std::fabs(angle) < 0.0001f) {
        for (int k = 0; k < 6; ++k) v[k] = Vertex{us[k], vs[k], c, px + dx[k], py + dy[k], z};
        return;
    }
    const float a = angle * 0.017453292f;
    const float s = std::sin(a), co = std::cos(a);
    for (int k = 0; k < 6; ++k)
        v[k] = Vertex{us[k], vs[k], c, px + dx[k] * co + dy[k] * s, py - dx[k] * s + dy[k] * co, z};
}

// Draws one system's particles from `first` while the index differs from `end`.
void DrawRange(const CParticleSystem& sys, int32_t first, int32_t end, int32_t step) {
    const int32_t typeCount = ParticleType_TableLength();
    CParticleType* const* types = particle_detail::TypeTable();
    bool additive = false;
    for (int32_t i = first; i != end; i += step) {
        const CParticle& p = sys.particles[i];
        if (p.life < 1) break;
        if (uint32_t(p.type) >= uint32_t(typeCount) || !types[p.type]) continue;
        const CParticleType& t = *types[p.type];

        CSprite* sprite = Sprite_Get(t.sprite);
        if (sprite) {
            if (sprite->frameCount < 1) break;
        } else if (uint32_t(t.shape) >= uint32_t(kShapeCount)) {
            break;
        }

        float angle = p.angle;
        if (t.angleRelative) angle += p.direction;
        angle += Tri(float((int64_t(p.age) + 2 * int64_t(p.phase)) % 16) * 0.25f) * t.angleWiggle;
        const float size = p.size + Tri(float((int64_t(p.age) + p.phase) % 16) * 0.25f) * t.sizeWiggle;
        const float xScale = size * t.xScale, yScale = size * t.yScale;

        if (t.additive != additive) {
            additive = t.additive;
            GR_SetBlendMode(additive ? 1 : 0);
        }
        const float x = sys.xOffset + p.x, y = sys.yOffset + p.y;
        if (sprite)
            sprite->Draw(float(particle_detail::SpriteFrame(t, p, sprite->frameCount)), x, y, xScale, yScale,
                         angle, uint32_t(p.colour), p.alpha);
        else if (TexturePageEntry* entry = s_shapeSprites[t.shape])
            GR_TPE_Draw(entry, 32.0f, 32.0f, x, y, xScale, yScale, angle * 0.017453292f, uint32_t(p.colour),
                        p.alpha);
        else
            DrawShapeQuad(s_shapeTextures[t.shape], x, y, xScale, yScale, angle, p.colour, p.alpha);
    }
    GR_SetBlendMode(0);
}

bool AutomaticallyDrawn(const CParticleSystem* sys) { return sys && sys->automaticDraw; }

}  // namespace

int64_t particle_detail::SpriteFrame(const CParticleType& type, const CParticle& particle,
                                     int32_t frameCount) {
    if (!type.animate) return particle.image;
    if (type.stretch) return int64_t(frameCount) * particle.age / particle.life + particle.image;
    return int64_t(particle.image) + particle.age;
}

void Particles_CreateShapeTextures() {
    Particles_FreeShapeTextures();
    for (int32_t i = 0; i < kShapeCount; ++i) s_shapeTextures[i] = EmbeddedImages_CreateTexture(i + 1);
}

void Particles_FreeShapeTextures() {
    for (D3DTexture*& t : s_shapeTextures) {
        if (t) GR_D3D_FreeTexture(t);
        t = nullptr;
    }
}

D3DTexture* Particles_ShapeTexture(int32_t shape) {
    return uint32_t(shape) < uint32_t(kShapeCount) ? s_shapeTextures[shape] : nullptr;
}

void Particles_BindShapeSprites() {
    for (int32_t i = 0; i < kShapeCount; ++i) {
        const EmbeddedImage* e = EMBI_Find(kShapeNames[i], true);
        s_shapeSprites[i] =
            e && e->page ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(e->page)) : nullptr;
    }
}

void ParticleSystem_DrawIt(int32_t id) {
    const CParticleSystem* sys = ParticleSystem_Get(id);
    if (!sys) return;
    if (sys->oldToNew)
        DrawRange(*sys, 0, sys->count, 1);
    else
        DrawRange(*sys, sys->count - 1, -1, -1);
}

void ParticleSystem_Draw(int32_t id) {
    if (AutomaticallyDrawn(ParticleSystem_Get(id))) ParticleSystem_DrawIt(id);
}

void ParticleSystem_DrawAtDepth(float depth) {
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* sys = ParticleSystem_Get(i);
        if (AutomaticallyDrawn(sys) && std::fabs(sys->depth - depth) < 0.01f) ParticleSystem_DrawIt(i);
    }
}

float ParticleSystem_GetMaxDepth() {
    float best = kNoDepth;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* sys = ParticleSystem_Get(i);
        if (AutomaticallyDrawn(sys) && sys->depth > best) best = sys->depth;
    }
    return best;
}

float ParticleSystem_GetNextDepth(float depth) {
    float best = kNoDepth;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* sys = ParticleSystem_Get(i);
        if (AutomaticallyDrawn(sys) && sys->depth < depth && sys->depth > best) best = sys->depth;
    }
    return best;
}
