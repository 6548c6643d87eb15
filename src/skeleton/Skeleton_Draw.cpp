// Drawing skeletal sprites: the roads that pose a skeleton (the sprite's own draw, a pose of an
// animation at a frame or a time, a copy of an instance, the collision outlines) and the emitting
// of a posed skeleton's attachments as textured triangles into the vertex batch, slot by slot in
// draw order, with clipping, the slots' blend modes and the tint-black shader colour.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/GR_Draw.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Bounds.h"
#include "skeleton/Skeleton_Clipping.h"
#include "skeleton/Skeleton_Sprite.h"
#include "skeleton/Skeleton_State.h"
#include "skeleton/Skeleton_Vertices.h"

// While this is false DrawSkeleton leaves the blend states alone, so each slot is drawn with
// whatever blend the caller has set. SkeletonDraw_ResetState turns it off again.
bool g_SkeletonBlendModes = false;

namespace {

// Direct3D 11 blend values.
constexpr int32_t kBlendOne = 2, kBlendInvSrcColour = 4, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6,
                  kBlendDestColour = 9;

struct BlendPair {
    int32_t source, destination;
};

// Premultiplied pages already hold colour times alpha, so Normal and Additive take the source at
// One there and at SrcAlpha otherwise. Multiply and Screen use the same factors for both. The
// return after the switch serves a mode value outside the four cases.
BlendPair SlotBlend(skeleton::BlendMode mode, bool premultiplied) {
    switch (mode) {
        case skeleton::BlendMode::Normal:
            return {premultiplied ? kBlendOne : kBlendSrcAlpha, kBlendInvSrcAlpha};
        case skeleton::BlendMode::Additive:
            return {premultiplied ? kBlendOne : kBlendSrcAlpha, kBlendOne};
        case skeleton::BlendMode::Multiply:
            return {kBlendDestColour, kBlendInvSrcAlpha};
        case skeleton::BlendMode::Screen:
            return {kBlendOne, kBlendInvSrcColour};
    }
    return {kBlendSrcAlpha, kBlendInvSrcAlpha};
}

// The tint-black state: the shader the uniform was looked up in, its index there, the floats
// last uploaded.
struct TintBlack {
    const Shader* shader = nullptr;
    // Tells a fresh state from one where the lookup was done with no shader set: both hold a null
    // shader and index -1.
    bool looked = false;
    int32_t index = -1;
    float uploaded[4] = {};
};
TintBlack s_tint;

// World positions of the attachment being drawn: 128-byte aligned, grown to the next power of
// two of the need, never shrunk.
struct VertexScratch {
    float* data = nullptr;
    size_t capacity = 0;  // floats
    // Hands out room for at least that many floats, or null if the allocation fails, in which case
    // the old block stays in use. Old contents are not carried over, so a caller fills what it
    // reserves. A need of 100 floats grows 64 to 128, which is 512 bytes. Starting at 64 floats
    // (256 bytes) and doubling keeps the size a multiple of 128, as aligned_alloc requires.
    float* Reserve(size_t floats) {
        if (floats <= capacity) return data;
        size_t grown = 64;
        while (grown < floats) grown *= 2;
        auto* bigger = static_cast<float*>(std::aligned_alloc(128, grown * sizeof(float)));
        if (!bigger) return nullptr;
        std::free(data);
        data = bigger;
        capacity = grown;
        return data;
    }
};
VertexScratch SkeletonVertexScratch;

// Two triangles sharing the edge from corner 0 to corner 2. A region has four corners, and these
// indices spread them over six vertices.
const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

uint32_t Channel(float v) {
    // Limited before packing: truncation alone would wrap (1.5 x 255 is 382, 126 in a byte).
    const float c = v * 255.0f;
    // Fractions are cut off, so 0.5 gives 127. A NaN fails both comparisons and ends up as 0.
    return c >= 255.0f ? 255u : (c > 0.0f ? uint32_t(c) : 0u);
}

// Sets track 0 to the animation by name (null: the first) and the skin by name (null: the
// default), as the drawing roads do before posing.
void SetSkin(skeleton::Skeleton* s, const skeleton::SkeletonData* data, const char* skin) {
    const char* name = skin ? skin : (data->defaultSkin ? data->defaultSkin->name.c_str() : nullptr);
    if (!name) return;
    // A skin already worn returns here, before the setup pose is restored, so asking for the same
    // skin on each draw does not disturb the slots.
    if (s->skin && s->skin->name == name) return;
    if (s->SetSkin(name)) s->SetSlotsToSetupPose();
}

}  // namespace

// Clearing the state makes the next draw look the uniform up again and upload it, even if the
// shader pointer compares equal to the one remembered.
void SkeletonDraw_ResetTintBlack() { s_tint = TintBlack{}; }

void SkeletonDraw_ResetState() {
    g_SkeletonBlendModes = false;
    s_tint = TintBlack{};
    // VertexScratch has no destructor, so its block is freed by hand before the struct is
    // overwritten with an empty one.
    std::free(SkeletonVertexScratch.data);
    SkeletonVertexScratch = VertexScratch{};
}

// Expects a skeleton whose world transform is up to date, which the callers get from UpdateWorld.
// The low 24 bits of colour tint the sprite with red lowest, while opacity comes from alpha alone.
// World positions are computed here per slot, so attachments swapped after the pose still show in
// the right place.
void CSkeletonSprite::DrawSkeleton(const skeleton::Skeleton& sk, uint32_t colour, float alpha) {
    const bool blendModes = g_SkeletonBlendModes;
    int32_t saved[4] = {};
    constexpr int kStates[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    if (blendModes)
        for (int i = 0; i < 4; ++i) saved[i] = RenderStateManager::GetRenderState(kStates[i]);
    // For colour 0x0080FF red is 255/255 = 1, green is 128/255 = 0.502 and blue is 0.
    const float tr = float(colour & 0xFF) / 255.0f, tg = float((colour >> 8) & 0xFF) / 255.0f,
                tb = float((colour >> 16) & 0xFF) / 255.0f;
    const Shader* shader = g_CurrentShader;
    // Set when the shader has changed: the values in s_tint.uploaded went to another shader, so a
    // match with them says nothing about this one.
    bool forceUpload = false;
    if (!s_tint.looked || shader != s_tint.shader) {
        s_tint.looked = true;
        s_tint.shader = shader;
        s_tint.index = shader ? GR_D3D_GetUniformIndex(shader, "qv_SpineTintBlackColour") : -1;
        forceUpload = true;
    }
    const float depth = GR_GetDrawDepth();
    const skeleton::Colour& skc = sk.colour;
    for (const skeleton::Slot* slot : sk.drawOrder) {
        const skeleton::Attachment* attachment = slot->attachment;
        if (!attachment) continue;
        if (blendModes) {
            const BlendPair pair = SlotBlend(slot->data->blend, m_premultiplied);
            RenderStateManager::SetRenderState(RS_SRCBLEND, pair.source);
            RenderStateManager::SetRenderState(RS_SRCBLENDALPHA, pair.source);
            RenderStateManager::SetRenderState(RS_DESTBLEND, pair.destination);
            RenderStateManager::SetRenderState(RS_DESTBLENDALPHA, pair.destination);
        }
        // Kinds other than these three count as the default Colour. The conditional yields a
        // temporary, and binding it to the const reference keeps it alive for the rest of this
        // pass.
        const skeleton::Colour& ac = attachment->kind == skeleton::AttachmentKind::Region ||
                                             attachment->kind == skeleton::AttachmentKind::Mesh ||
                                             attachment->kind == skeleton::AttachmentKind::LinkedMesh
                                         ? attachment->colour
                                         : skeleton::Colour{};
        const skeleton::Colour& sc = slot->colour;
        // Skeleton, slot, attachment and caller tints multiply per channel, then pack with red
        // lowest and alpha highest. A slot red of 0.5 with the other three at 1 gives 127 in the
        // low byte.
        const uint32_t vertexColour =
            Channel(skc.r * sc.r * ac.r * tr) | Channel(skc.g * sc.g * ac.g * tg) << 8 |
            Channel(skc.b * sc.b * ac.b * tb) << 16 | Channel(skc.a * sc.a * ac.a * alpha) << 24;
        if (s_tint.index >= 0) {
            const bool dark = slot->data->hasDark;
            // A slot without a dark colour sends four zeros, so the tint of an earlier slot does
            // not carry over to it. With a white caller tint, alpha 1 and a dark colour of (0.2,
            // 0, 0) the uniform becomes (0.2, 0, 0, 1).
            const float tint[4] = {dark ? tr * slot->dark.r : 0.0f, dark ? tg * slot->dark.g : 0.0f,
                                   dark ? tb * slot->dark.b : 0.0f, dark ? alpha : 0.0f};
            if (forceUpload || std::memcmp(tint, s_tint.uploaded, sizeof tint) != 0) {
                // Vertices already batched were meant for the old tint, so they must be drawn
                // before the uniform changes. Comparing first saves that flush for runs of slots
                // with equal tints.
                GR_D3D_FlushBatch();
                std::memcpy(s_tint.uploaded, tint, sizeof tint);
                GR_D3D_SetUniformFArray(s_tint.index, 4, tint);
                forceUpload = false;
            }
        }
        const float* positions = nullptr;
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        size_t vertexCount = 0, indexCount = 0;
        const skeleton::AtlasPage* page = nullptr;
        bool quad = false;
        // A case that breaks early leaves positions and page null. The clipping and emitting steps
        // below then pass the slot over, while ClipEnd is still reached for it.
        switch (attachment->kind) {
            case skeleton::AttachmentKind::Region: {
                const auto* region = static_cast<const skeleton::RegionAttachment*>(attachment);
                float* out = SkeletonVertexScratch.Reserve(8);
                if (!out || !region->region) break;
                skeleton::ComputeWorldVertices(*region, *slot->bone, out, 0, 2);
                positions = out;
                uvs = region->uvs;
                triangles = kQuadTriangles;
                vertexCount = 4;
                indexCount = 6;
                page = region->region->page;
                quad = true;
                break;
            }
            case skeleton::AttachmentKind::Mesh:
            case skeleton::AttachmentKind::LinkedMesh: {
                const auto* mesh = static_cast<const skeleton::MeshAttachment*>(attachment);
                const size_t floats = size_t(mesh->worldVerticesLength);
                float* out = SkeletonVertexScratch.Reserve(floats);
                // Each vertex needs a coordinate pair, because the emitting loop reads uvs at 2k
                // and 2k + 1. A worldVerticesLength of 8 means 4 vertices and at least 8 uv
                // floats; a mesh with fewer is not drawn.
                if (!out || !mesh->region || mesh->uvs.size() < floats) break;
                skeleton::ComputeWorldVertices(*mesh, sk, *slot, 0, mesh->worldVerticesLength, out, 0, 2);
                positions = out;
                uvs = mesh->uvs.data();
                triangles = mesh->triangles.data();
                vertexCount = floats / 2;
                indexCount = mesh->triangles.size();
                page = mesh->region->page;
                break;
            }
            case skeleton::AttachmentKind::Clipping:
                // Made on the first clipping attachment and kept by the sprite, so skeletons
                // without clipping never pay for one.
                if (!m_clipper) m_clipper = std::make_unique<skeleton::SkeletonClipping>();
                m_clipper->ClipStart(sk, *slot,
                                     *static_cast<const skeleton::ClippingAttachment*>(attachment));
                // Goes straight to the next slot: a clipping attachment has no triangles to emit,
                // and the ClipEnd at the foot of the loop must not run for the slot that has just
                // started the clip.
                continue;
            default:
                break;
        }
        // From here the arrays are the clipper's own and stay in use until the vertices are copied
        // out below. Clipping can change the number of triangles, so the result no longer counts
        // as a quad and goes through the triangle list.
        if (m_clipper && m_clipper->IsClipping() && positions) {
            m_clipper->ClipTriangles(positions, triangles, indexCount, uvs, 2);
            positions = m_clipper->ClippedVertices().data();
            uvs = m_clipper->ClippedUVs().data();
            triangles = m_clipper->ClippedTriangles().data();
            vertexCount = m_clipper->ClippedVertices().size() / 2;
            indexCount = m_clipper->ClippedTriangles().size();
            quad = false;
        }
        // Geometry clipped away entirely has no indices left, so neither a texture lookup nor a
        // batch allocation is made for it.
        const TextureEntry* texture =
            page && vertexCount > 0 && indexCount > 0 ? GR_Texture_Get(page->texture) : nullptr;
        if (texture && texture->texture) {
            // Page coordinates onto the texture, which may be larger than the page (padding).
            const float su = page->width > 0 ? float(page->width) * texture->recipWidth : 1.0f;
            const float sv = page->height > 0 ? float(page->height) * texture->recipHeight : 1.0f;
            auto* v = static_cast<Vertex24*>(
                quad ? GR_D3D_AllocQuads(texture->texture, 24, 1)
                     : GR_D3D_AllocVertices(kPrimTriangleList, texture->texture, 24, int32_t(indexCount)));
            if (v) {
                // The batch takes plain vertices without indices, so a corner shared by two
                // triangles is written twice. The count matches the allocation: six for the single
                // quad, indexCount for the list.
                for (size_t i = 0; i < indexCount; ++i) {
                    const size_t k = triangles[i];
                    v[i] = Vertex24{uvs[2 * k] * su,  uvs[2 * k + 1] * sv,  vertexColour,
                                    positions[2 * k], positions[2 * k + 1], depth};
                }
            }
        }
        if (m_clipper) m_clipper->ClipEnd(*slot);
    }
    // Ends a clip still open after the last slot. The clipper outlives this call, so an open clip
    // would otherwise cut the next skeleton drawn by this sprite.
    if (m_clipper) m_clipper->ClipEnd();
    // The values read before the loop go back, so the last slot's blend does not leak into what is
    // drawn next.
    if (blendModes)
        for (int i = 0; i < 4; ++i) RenderStateManager::SetRenderState(kStates[i], saved[i]);
}

// The colour is the current draw colour, not the tint given to the drawing methods.
void CSkeletonSprite::DrawBoundsLine(float x1, float y1, float x2, float y2) {
    if (!g_CurrentShader) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    // A user shader reads the textured format: the lines go in with the plain shapes' texture.
    auto* v = static_cast<Vertex24*>(GR_D3D_AllocVertices(kPrimLineList, GR_D3D_PlainTexture(), 24, 2));
    if (!v) return;
    const uint32_t colour = GR_GetColour();
    const float depth = GR_GetDrawDepth();
    v[0] = Vertex24{0, 0, colour, x1, y1, depth};
    v[1] = Vertex24{0, 0, colour, x2, y2, depth};
}

void CSkeletonSprite::DrawBounds(const skeleton::SkeletonBounds& b) {
    DrawBoundsLine(b.minX, b.minY, b.minX, b.maxY);
    DrawBoundsLine(b.minX, b.maxY, b.maxX, b.maxY);
    DrawBoundsLine(b.maxX, b.maxY, b.maxX, b.minY);
    DrawBoundsLine(b.maxX, b.minY, b.minX, b.minY);
    for (const std::vector<float>& p : b.polygons) {
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The modulo joins the last point to the first: with 4 points, i = 3 gives j = 0.
            const size_t j = (i + 1) % n;
            DrawBoundsLine(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
    }
}

// An instance with its own skeleton is posed in place, so its frame and animation time move on.
// Otherwise DrawPose builds a throwaway skeleton on the sprite's first animation and default skin.
void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha, CInstance* drawn, CSkeletonInstance* drawnSkeleton) {
    if (drawn && drawnSkeleton && drawnSkeleton->GetSkeleton()) {
        skeleton::Skeleton* s =
            drawnSkeleton->UpdateWorld(frame, x, y, xscale, yscale, angle, drawn, nullptr, drawn, true);
        if (!s) return;
        DrawSkeleton(*s, colour, alpha);
        if (drawnSkeleton->drawCollision) {
            skeleton::SkeletonBounds bounds;
            bounds.Update(*s, true);
            DrawBounds(bounds);
        }
        return;
    }
    DrawPose(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, drawn);
}

// With an instance given, the animation, skin and frame chosen here stay on it afterwards. Without
// one, a temporary is posed and destroyed on return, so nothing carries over between calls.
void CSkeletonSprite::DrawPose(const char* animation, const char* skin, float frame, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, float alpha,
                               CSkeletonInstance* instance, CInstance* drawn) {
    if (!m_data) return;
    std::unique_ptr<CSkeletonInstance> temporary;
    CSkeletonInstance* si = instance && instance->GetSkeleton() ? instance : nullptr;
    if (!si) {
        temporary = std::make_unique<CSkeletonInstance>(m_data.get());
        si = temporary.get();
    }
    skeleton::Skeleton* s = si->GetSkeleton();
    if (!s) return;
    const skeleton::Animation* before = si->CurrentAnimation();
    if (animation) {
        // The name is compared first because selecting restarts the animation, and naming the same
        // one on every draw would hold it at its start.
        if (std::strcmp(animation, si->GetAnimationName(0)) != 0) si->SelectAnimation(animation);
    } else if (!m_data->animations.empty()) {
        si->SelectAnimation(nullptr);
    }
    SetSkin(s, m_data.get(), skin);
    // Starting an animation can set the stored frame to 0, so a request for frame 0 at an
    // unchanged place would look up to date and keep the old pose.
    if (si->CurrentAnimation() != before) si->force = true;
    s = si->UpdateWorld(frame, x, y, xscale, yscale, angle, nullptr, nullptr, drawn, true);
    if (s) DrawSkeleton(*s, colour, alpha);
}

void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float time, float x, float y,
                                 float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                 CInstance* drawn) {
    if (!m_data) return;
    CSkeletonInstance temporary(m_data.get());
    skeleton::Skeleton* s = temporary.GetSkeleton();
    if (!s) return;
    if (animation)
        temporary.SelectAnimation(animation);
    else if (!m_data->animations.empty())
        temporary.SelectAnimation(nullptr);
    SetSkin(s, m_data.get(), skin);
    // frame = floor(time / duration x L + 0.5) with L the animation's length in frames.
    const float frames = temporary.GetAnimationFrames(nullptr, 0);
    const skeleton::Animation* current = temporary.CurrentAnimation();
    float frame = 0;
    // Adding 0.5 before the floor rounds to the nearest frame. With a duration of 2 s and 60
    // frames, a time of 0.51 s gives 15.3 and so frame 15. A setup pose of duration 0 skips the
    // division and stays at frame 0.
    if (current && current->duration > 0) frame = std::floor(time / current->duration * frames + 0.5f);
    temporary.force = true;
    s = temporary.UpdateWorld(frame, x, y, xscale, yscale, angle, nullptr, nullptr, drawn, true);
    if (s) DrawSkeleton(*s, colour, alpha);
}

// Works on a copy, so the source keeps its own animation, skin and frame whatever is asked for
// here.
void CSkeletonSprite::DrawInstance(const CSkeletonInstance& source, const char* animation, const char* skin,
                                   float frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha, CInstance* drawn) {
    if (!m_data || !source.GetSkeleton()) return;
    CSkeletonInstance copy(m_data.get());
    copy.CopyFrom(source, drawn);
    skeleton::Skeleton* s = copy.GetSkeleton();
    if (!s) return;
    const skeleton::Animation* before = copy.CurrentAnimation();
    if (animation)
        copy.SelectAnimation(animation);
    else if (!m_data->animations.empty())
        copy.SelectAnimation(nullptr);
    SetSkin(s, m_data.get(), skin);
    if (copy.CurrentAnimation() != before) copy.force = true;
    s = copy.UpdateWorld(frame, x, y, xscale, yscale, angle, nullptr, nullptr, drawn, true);
    if (!s) return;
    // Runs after the pose, since applying the animation may itself set attachments. Slots are
    // matched by name, and emptied ones are emptied here too. Attachments created at run time must
    // be the copy's own objects, found by name; other attachments stay as the pose left them.
    for (const skeleton::Slot& from : source.GetSkeleton()->slots) {
        skeleton::Slot* to = s->FindSlot(from.data->name.c_str());
        if (!to) continue;
        if (!from.attachment)
            to->SetAttachment(nullptr);
        else if (const skeleton::RegionAttachment* created =
                     copy.FindCreatedAttachment(from.attachment->name.c_str()))
            to->SetAttachment(created);
    }
    DrawSkeleton(*s, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale,
                                    float yscale, float angle, uint32_t, const CSprite* sprite,
                                    CInstance* drawn) {
    if (!m_data) return;
    CSkeletonInstance temporary(m_data.get());
    if (!temporary.GetSkeleton()) return;
    if (animation)
        temporary.SelectAnimation(animation);
    else if (!m_data->animations.empty())
        temporary.SelectAnimation(nullptr);
    temporary.force = true;
    skeleton::Skeleton* s =
        temporary.UpdateWorld(frame, x, y, xscale, yscale, angle, nullptr, sprite, drawn, true);
    if (!s) return;
    skeleton::SkeletonBounds bounds;
    bounds.Update(*s, true);
    DrawBounds(bounds);
}
