// Drawing a sequence element: a walk over its sequence's tracks beside the evaluation nodes of its
// sequence instance, each node's matrix composed onto the world matrix. Graphic tracks draw the
// sprite of their key at the head, sequence tracks recurse into the nested sequence at its local
// time, instance tracks draw the instances the sequence instance made for them, clip masks draw
// through the stencil. The track-path stack names the path of the track in hand, as the
// evaluation named it. Main thread only.
#include "room/Room_LayerDraw.h"

#include <algorithm>
#include <cmath>

#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/MathUtil.h"
#include "platform/Matrix.h"
#include "room/Room_ClipMask.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceInstance.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "sprites/NineSlice.h"
#include "world/FrameTimer.h"
#include "world/Instance_Records.h"

namespace {

// What stays the same for the whole walk, nested sequences included: instance remains the
// outermost sequence instance, which is why DrawInstanceTrack can look up instances made at any
// depth in it. The area is held by reference, so a DrawWalk must not outlive the
// LayerSequence_Draw call that built it.
struct DrawWalk {
    const GRIntRect& area;
    CLayer* layer;
    CLayerSequenceElement* element;
    CSequenceInstance* instance;
};

// Declared ahead because the walk is mutually recursive: sequence tracks and clip masks both come
// back to this function.
void DrawTrackList(const DrawWalk& w, TrackEvalNode* node, float head, float previousHead, float direction,
                   CSequenceBaseTrack* first, CSequence* sequence);

// Sets world = local x world; the old world into *saved.
void PushWorld(const Matrix& local, Matrix* saved) {
    // The caller must set *saved back when done, as the world matrix is global state. Putting
    // local on the left applies it before everything already in the world.
    GR_D3D_GetMatrix(kMatrixWorld, saved);
    Matrix world;
    Matrix_Multiply(world, local, *saved);
    GR_D3D_SetMatrix(kMatrixWorld, world);
}

// Relies on the track types from kTrackReal to kTrackString being contiguous. The walks below step
// over these tracks without consuming an evaluation node.
bool IsParameterTrack(int32_t type) { return type >= kTrackReal && type <= kTrackString; }

// The span of keyframe k as the drawing reads it (stretched: to the next keyframe, or the
// sequence's end, less one).
float KeyLength(const IKeyframeStore* store, int32_t k, float length) {
    if (k < 0 || k >= store->count) return 0.0f;
    const KeyframeBase* key = store->keyframes[k];
    if (!key->stretch) return key->length;
    // With keys at 10 and 25, the stretched key at 10 gives 25 - 10 - 1 = 14, so the last position
    // it reads is 24.
    const float next = k + 1 < store->count ? store->keyframes[k + 1]->frame : length;
    return next - key->frame - 1.0f;
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The frame of the sprite a graphic key shows at time t into the key.
float GraphicFrame(const CSprite* sprite, const TrackEvalNode* node, const CSequence* parent, float t,
                   float head, float previousHead) {
    const int32_t frames = sprite->frameCount;
    if (frames < 2) return 0.0f;
    const CSequence* embedded = sprite->sequence;
    float rate;
    if (embedded) {
        // The rate is sprite frames per frame of the parent: an embedded speed of 30 under a
        // parent of 60 gives 0.5. A parent speed of 0 holds the sprite at its start and avoids the
        // division.
        rate = parent->playbackSpeed != 0.0f ? embedded->playbackSpeed / parent->playbackSpeed : 0.0f;
        if (embedded->playbackSpeedType != 0) rate *= float(FrameTimer_GetFPS());  // frames per game frame
    } else if (sprite->playbackSpeed == 0.0f) {
        rate = 1.0f;
    } else {
        rate = sprite->playbackSpeed;
        if (sprite->speedType == SPRITE_SPEED_PER_SECOND)
            rate = parent->playbackSpeed != 0.0f ? rate / parent->playbackSpeed : 0.0f;
    }
    float p = rate * t;
    // A negative spriteTime means none was given; otherwise it replaces the time since the key
    // began but still goes through the rate.
    if (node->spriteTime >= 0.0f) p = rate * node->spriteTime;
    // An explicit image index wins over any timing, embedded sequence included. It is clamped, not
    // wrapped: 7.8 on a sprite of 5 frames shows frame 4.
    if (node->paramFlags & 8) return Clamp(std::trunc(node->imageindex), 0.0f, float(frames - 1));
    if (embedded) {
        bool finished = false, wrapped = false;
        float direction = previousHead > head ? -1.0f : 1.0f;
        // The position is adjusted in place, while direction and the two flags are throwaway
        // locals, so drawing changes no playback state.
        UpdateHeadPosition(embedded, &p, &direction, &finished, &wrapped);
        return Sequence_HasSpriteFrameKeys(embedded) ? Sequence_SpriteKeyAt(embedded, p) : 0.0f;
    }
    // Wraps in both directions. With 4 frames, 9 shows 1, -1 shows 3 and -4 shows 0; the r == 0
    // case keeps exact negative multiples from giving 4, one past the last frame.
    int64_t frame = int64_t(p);
    if (frame < 0) {
        const int64_t r = (-frame) % frames;
        frame = r == 0 ? 0 : frames - r;
    } else if (frame >= frames) {
        frame %= frames;
    }
    return float(frame);
}

void DrawGraphic(const DrawWalk& w, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                 const CSequence* sequence) {
    IKeyframeStore* store = track->ResolveKeyframeStore();
    if (!store) return;
    const int32_t k = store->FindKeyframeAt(head, sequence->length);
    if (k < 0) return;
    // A key of another type, a missing key and a deleted sprite all end as a null sprite, and
    // nothing is drawn.
    auto* key = dynamic_cast<CGraphicTrackKey*>(store->keyframes[k]->GetFirstKey());
    const CSprite* sprite = key && Sprite_Exists(key->spriteIndex) ? Sprite_Get(key->spriteIndex) : nullptr;
    if (!sprite) return;
    const float position = store->keyframes[k]->frame;
    // Past the key's span the time holds at its end: for a key at 10 with length 14, a head of
    // 24.6 gives 14, not 14.6.
    const float t = Clamp(head, position, position + KeyLength(store, k, sequence->length)) - position;
    const float frame = GraphicFrame(sprite, node, sequence, t, head, previousHead);

    const uint32_t blend = w.element->m_blend;
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        // Multiply and add are summed before scaling the element's blend byte: 0.5 + 0.25 on a
        // byte of 200 gives 150. The clamp must precede the cast, since a value outside a byte
        // would spill into the neighbouring channels.
        const float channel = (node->colormultiply[c] + node->coloradd[c]) * float((blend >> (8 * c)) & 0xFF);
        colour |= uint32_t(Clamp(channel, 0.0f, 255.0f)) << (8 * c);
    }
    const float alpha = Clamp((node->colormultiply[3] + node->coloradd[3]) * w.element->m_alpha, 0.0f, 1.0f);

    float xscale = 1.0f, yscale = 1.0f;
    bool worldChanged = false;
    Matrix saved;
    if (sprite->nineSlice && sprite->nineSlice->enabled) {
        const float* m = node->matrix;
        // The node's scale is the length of its first two matrix rows, so rotation does not
        // disturb it: a row of 3, 4 gives 5. A nine-slice sprite gets this scale as draw arguments
        // instead of through the world matrix.
        const float ax = std::sqrt(m[0] * m[0] + m[1] * m[1]);
        const float ay = std::sqrt(m[4] * m[4] + m[5] * m[5]);
        // A scale within a thousandth of 1 is left in the matrix, and a zero scale is skipped
        // because it would be divided by below.
        if ((ax < 0.999f || ax > 1.001f || ay < 0.999f || ay > 1.001f) && ax != 0.0f && ay != 0.0f) {
            GR_D3D_GetMatrix(kMatrixWorld, &saved);
            Matrix world = saved;
            // The world is already the node's matrix times its parents', so dividing its first two
            // rows removes this node's scale alone; scale from the parents stays.
            for (int i = 0; i < 4; ++i) {
                world.m[i] /= ax;
                world.m[4 + i] /= ay;
            }
            GR_D3D_SetMatrix(kMatrixWorld, world);
            worldChanged = true;
            xscale = ax;
            yscale = ay;
        }
    }
    // An explicit width or height replaces the scale set above: a width of 200 on a sprite 50 wide
    // gives 4. Each axis has its own flag, and the size check avoids dividing by zero.
    if ((node->paramFlags & 0x10) && sprite->width > 0) xscale = node->width / float(sprite->width);
    if ((node->paramFlags & 0x20) && sprite->height > 0) yscale = node->height / float(sprite->height);
    sprite->Draw(frame, float(sprite->xOrigin) * xscale + w.layer->m_xoffset,
                 float(sprite->yOrigin) * yscale + w.layer->m_yoffset, xscale, yscale, 0.0f, colour, alpha);
    if (worldChanged) GR_D3D_SetMatrix(kMatrixWorld, saved);
}

void DrawTracks(const DrawWalk& w, TrackEvalNode* root, float head, float previousHead, float direction,
                CSequence* sequence, bool nested) {
    if (!sequence) return;
    // The origin shift applies to the outermost sequence alone; nested ones go straight to their
    // track list.
    if (!nested && (sequence->xorigin != 0.0f || sequence->yorigin != 0.0f)) {
        Matrix origin;
        Matrix_SetIdentity(origin);
        origin.m[12] = -sequence->xorigin;
        origin.m[13] = -sequence->yorigin;
        Matrix saved;
        PushWorld(origin, &saved);
        DrawTrackList(w, root, head, previousHead, direction, sequence->firstTrack, sequence);
        GR_D3D_SetMatrix(kMatrixWorld, saved);
        return;
    }
    DrawTrackList(w, root, head, previousHead, direction, sequence->firstTrack, sequence);
}

void DrawSequenceTrack(const DrawWalk& w, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                       float previousHead, float direction, CSequence* parent) {
    // Up to two key ranges come back. A negative start or end marks an unused pair, and a range
    // may run backwards, hence the min and max below.
    int32_t starts[2], ends[2];
    if (!SequenceTrack_FindKeysInRange(head, previousHead, direction, 1.0f, track, parent, starts, ends)) return;
    IKeyframeStore* store = track->ResolveKeyframeStore();
    for (int32_t pair = 0; pair < 2; ++pair) {
        if (starts[pair] < 0 || ends[pair] < 0) continue;
        for (int32_t k = std::min(starts[pair], ends[pair]); k <= std::max(starts[pair], ends[pair]); ++k) {
            KeyframeBase* keyframe = store->KeyframeAt(k);
            auto* key = dynamic_cast<CSequenceTrackKey*>(keyframe ? keyframe->GetFirstKey() : nullptr);
            CSequence* nested = key ? SequenceManager::GetSequence(key->sequence) : nullptr;
            // Every sequence being drawn is on the path stack, so this stops one that contains
            // itself, directly or through others, from recursing forever.
            if (!nested || TrackPathStack_Contains(nested)) continue;
            // These three entries become part of the path that DrawInstanceTrack looks up, so
            // their order matters, and the three pops below must match them.
            TrackPathStack_Push(keyframe);
            TrackPathStack_Push(key);
            TrackPathStack_Push(nested);
            const float position = keyframe->frame;
            float span = keyframe->length;
            if (keyframe->stretch)
                span = (k + 1 < store->count ? store->keyframes[k + 1]->frame : parent->length) - position;
            const float whole = std::trunc(head);
            // A key in the range still draws only when the whole frame of the head lies in it.
            // Keys at 10 and 25 give a span of 15, so a head of 24.7 draws the first key and 25
            // does not.
            if (position <= whole && whole < position + span) {
                float rate = 1.0f;
                if (parent->playbackSpeed != 0.0f)
                    rate = parent->playbackSpeedType == 0 ? nested->playbackSpeed / parent->playbackSpeed
                                                          : nested->playbackSpeed;
                // The parent's time in the key becomes nested time: head 20 in a key at 10, with
                // nested speed 30 under parent speed 60, gives (20 - 10) * 0.5 = 5. A parent speed
                // of 0 leaves the rate at 1.
                float local = (Clamp(head, position, position + span - 1.0f) - position) * rate;
                // Clamped to the same key, so a previous head from before the key becomes local
                // time 0.
                const float localPrevious = (Clamp(previousHead, position, position + span - 1.0f) - position) * rate;
                float localDirection = head < previousHead ? -1.0f : 1.0f;
                bool finished = false, wrapped = false;
                UpdateHeadPosition(nested, &local, &localDirection, &finished, &wrapped);
                DrawTracks(w, node->firstChildNode, local, localPrevious, localDirection, nested, true);
            }
            TrackPathStack_Pop();
            TrackPathStack_Pop();
            TrackPathStack_Pop();
        }
    }
}

void DrawInstanceTrack(const DrawWalk& w, CSequenceBaseTrack* track, float head, const CSequence* sequence) {
    IKeyframeStore* store = track->GetKeyframeStore();
    if (!store) return;
    KeyframeBase* keyframe = store->KeyframeAt(store->FindKeyframeAt(head, sequence->length));
    if (!keyframe) return;
    TrackPathStack_Push(keyframe);
    Matrix saved, identity;
    GR_D3D_GetMatrix(kMatrixWorld, &saved);
    // Instances are drawn under an identity world, so neither the element's transform nor the
    // track's matrix is applied to them here.
    Matrix_SetIdentity(identity);
    GR_D3D_SetMatrix(kMatrixWorld, identity);
    for (size_t c = 0; c < keyframe->channels.size(); ++c) {
        CTrackKeyBase* key = keyframe->channels[c].second;
        if (!key) continue;
        TrackPathStack_Push(key);
        // CreateTrackInstances stores its entries under this same kind of path. A push or pop out
        // of step anywhere above makes the lookup miss, and the instance silently goes undrawn.
        const CreatedInstanceEntry* entry = w.instance->FindCreated(TrackPathStack_Copy());
        // The entry holds an id rather than a pointer, so an instance destroyed since it was made
        // is simply skipped.
        CInstance* target = entry ? Instance_FindById(entry->instanceId) : nullptr;
        if (target && Room_InstanceDrawable(target)) Room_DrawInstance(target);
        TrackPathStack_Pop();
    }
    GR_D3D_SetMatrix(kMatrixWorld, saved);
    TrackPathStack_Pop();
}

// Carries DrawClipMask's arguments through the void pointer of the callbacks. It lives on that
// function's stack, so both callbacks must run before ClipMask_Draw returns.
struct ClipMaskContext {
    const DrawWalk* walk;
    CSequenceBaseTrack* mask;
    TrackEvalNode* maskNode;
    CSequenceBaseTrack* subject;
    TrackEvalNode* subjectNode;
    float head, previousHead, direction;
    CSequence* sequence;
};

// Draws the children of a mask or subject track under that track's own matrix and path entry,
// which DrawTrackList does not do because it skips both types.
void DrawClipPart(const ClipMaskContext& c, CSequenceBaseTrack* part, TrackEvalNode* node) {
    if (!part || !node) return;
    TrackPathStack_Push(part);
    Matrix saved;
    PushWorld(*reinterpret_cast<const Matrix*>(node->matrix), &saved);
    DrawTrackList(*c.walk, node->firstChildNode, c.head, c.previousHead, c.direction, part->firstChild, c.sequence);
    GR_D3D_SetMatrix(kMatrixWorld, saved);
    TrackPathStack_Pop();
}

void DrawClipMask(const DrawWalk& w, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                  float direction, CSequence* sequence) {
    ClipMaskContext c{&w, nullptr, nullptr, nullptr, nullptr, head, previousHead, direction, sequence};
    // The mask and subject among the children, each with the node the evaluation gave it.
    TrackEvalNode* child = node->firstChildNode;
    // Nodes are paired with tracks by position, so this loop must skip exactly the tracks
    // DrawTrackList skips before taking a node. The first enabled track of each type wins.
    for (CSequenceBaseTrack* t = track->firstChild; t; t = t->nextTrack) {
        if (IsParameterTrack(t->type) || !t->IsEnabled()) continue;
        if (t->type == kTrackClipMaskMask && !c.mask) {
            c.mask = t;
            c.maskNode = child;
        } else if (t->type == kTrackClipMaskSubject && !c.subject) {
            c.subject = t;
            c.subjectNode = child;
        }
        child = child ? child->nextNode : nullptr;
    }
    // The mask or subject given through the clip mask's properties stands for the child: it was
    // evaluated among the children or after them, so its node is the one that names it.
    const auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
    // When no node names the given part, or it is disabled, the child found above stays in the
    // slot.
    auto given = [node](CSequenceBaseTrack* part, CSequenceBaseTrack*& slot, TrackEvalNode*& slotNode) {
        if (!part || !part->IsEnabled()) return;
        for (TrackEvalNode* n = node->firstChildNode; n; n = n->nextNode)
            if (n->track == part) {
                slot = part;
                slotNode = n;
                return;
            }
    };
    given(clip->maskTrack, c.mask, c.maskNode);
    given(clip->subjectTrack, c.subject, c.subjectNode);
    // With either part missing nothing is drawn, not even the subject unmasked.
    if (!c.mask || !c.subject) return;
    ClipMask_Draw([](void* p) {
        auto* ctx = static_cast<ClipMaskContext*>(p);
        DrawClipPart(*ctx, ctx->mask, ctx->maskNode);
    },
                  [](void* p) {
                      auto* ctx = static_cast<ClipMaskContext*>(p);
                      DrawClipPart(*ctx, ctx->subject, ctx->subjectNode);
                  },
                  &c);
}

void DrawTrackList(const DrawWalk& w, TrackEvalNode* node, float head, float previousHead, float direction,
                   CSequenceBaseTrack* first, CSequence* sequence) {
    if (!sequence) return;
    for (CSequenceBaseTrack* track = first; track; track = track->nextTrack) {
        if (IsParameterTrack(track->type) || !track->IsEnabled()) continue;
        // The node is taken before the visibility test because hidden, mask and subject tracks
        // have one too. For tracks A, hidden B and C with nodes 1, 2 and 3, advancing after the
        // test would draw C with node 2.
        TrackEvalNode* mine = node;
        node = node ? node->nextNode : nullptr;
        if (!track->IsVisible() || track->type == kTrackClipMaskMask || track->type == kTrackClipMaskSubject) continue;
        if (!mine) continue;
        TrackPathStack_Push(track);
        Matrix saved;
        // The cast needs node->matrix to have the same layout as Matrix.
        PushWorld(*reinterpret_cast<const Matrix*>(mine->matrix), &saved);
        switch (track->type) {
            case kTrackGraphic: DrawGraphic(w, mine, track, head, previousHead, sequence); break;
            case kTrackSequence: DrawSequenceTrack(w, mine, track, head, previousHead, direction, sequence); break;
            case kTrackClipMask: DrawClipMask(w, mine, track, head, previousHead, direction, sequence); break;
            case kTrackInstance: DrawInstanceTrack(w, track, head, sequence); break;
            default: break;
        }
        // Children draw after their track, still under its matrix and path. A clip mask's children
        // were already handled through the stencil, so drawing them here would show them again
        // unclipped.
        if (track->type != kTrackClipMask)
            DrawTrackList(w, mine->firstChildNode, head, previousHead, direction, track->firstChild, sequence);
        GR_D3D_SetMatrix(kMatrixWorld, saved);
        TrackPathStack_Pop();
    }
}

}  // namespace

void LayerSequence_Draw(const GRIntRect& area, CLayer* layer, CLayerSequenceElement* e) {
    CSequenceInstance* inst = SequenceManager::GetInstance(e->m_instanceIndex);
    if (!inst || !inst->activeTracks) return;
    CSequence* sequence = SequenceManager::GetSequence(inst->sequenceIndex);
    if (!sequence) return;
    const DrawWalk w{area, layer, e, inst};
    const bool transformed = e->m_angle != 0.0f || e->m_x != 0.0f || e->m_y != 0.0f || e->m_scaleX != 1.0f ||
                             e->m_scaleY != 1.0f;
    Matrix saved;
    if (transformed) {
        Matrix scale, rotate, local;
        Matrix_SetIdentity(scale);
        scale.m[0] = e->m_scaleX;
        scale.m[5] = e->m_scaleY;
        Matrix_SetRotationZ(rotate, e->m_angle);
        // Scale comes first, then rotation. The position is written into the product afterwards,
        // so neither affects it: with scale 2, no angle and x 100, a point at 1 lands on 102.
        Matrix_Multiply(local, scale, rotate);
        local.m[12] = e->m_x;
        local.m[13] = e->m_y;
        PushWorld(local, &saved);
    }
    // Entries already on the stack are kept, and truncating to this depth removes whatever this
    // draw added. The sequence goes on first, as the root of every path and for the self-nesting
    // check.
    const int32_t depth = TrackPathStack_Count();
    TrackPathStack_Push(sequence);
    DrawTracks(w, inst->activeTracks, inst->headPosition, inst->lastHeadPosition, inst->headDirection, sequence, false);
    TrackPathStack_Truncate(depth);
    if (transformed) GR_D3D_SetMatrix(kMatrixWorld, saved);
}
