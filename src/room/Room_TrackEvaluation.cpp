// The evaluation of sequence tracks (sequence/TrackEvaluation.h), with the rooms: it places and
// shows the instances the tracks drive and reads their sprites.
#include "sequence/TrackEvaluation.h"

#include <cmath>
#include <cstring>

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Voice.h"
#include "platform/Matrix.h"
#include "runtime/Instance.h"
#include "sequence/ParameterTracks.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceTables.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "vm/Variable_Hosts.h"

namespace {

// Each of these is tested as "any of its bits": the multiply-colour and angle masks hold two bits
// each, and one of the two being set is enough.
constexpr uint32_t kMaskGain = 0x20, kMaskPitch = 0x40, kMaskFalloff = 0x80;
constexpr uint32_t kMaskColourAdd = 0x200, kMaskColourMultiply = 0x100400;
constexpr uint32_t kMaskPosition = 0x4000, kMaskScale = 0x8000, kMaskAngle = 0x80100;
constexpr uint32_t kMaskImageSpeed = 0x20000, kMaskImageIndex = 0x40000;
// Bits of a node's paramFlags. The two origin bits keep the evaluators below from adding the
// sprite's or nested sequence's own origin on that axis.
constexpr int32_t kFlagScriptXOrigin = 1, kFlagScriptYOrigin = 2, kFlagImageIndexFromTrack = 8;

// The cast takes the sixteen floats in place, so a write through the reference changes the node's
// or the caller's array itself.
Matrix& AsMatrix(float* m) { return *reinterpret_cast<Matrix*>(m); }

// A range test, so it holds only while the parameter track types stay contiguous from kTrackReal
// to kTrackString. EvaluateList uses it to give such tracks no node of their own.
bool IsParameterTrack(int32_t type) { return type >= kTrackReal && type <= kTrackString; }

// The node at the cursor, made and linked there when missing. `holder` owns the cursor's pointer.
TrackEvalNode* NodeAt(TrackEvalNode** cursor, KQObjectBase* holder, KQObjectBase* parentObject) {
    // Nodes outlive an evaluation and are reused by their place in the list, which lets
    // lastEvalPosition and the matrix of an earlier pass still serve. The node found may have
    // belonged to another track; EvaluateOne checks that.
    if (*cursor) return *cursor;
    auto* node = new TrackEvalNode();
    // The parent object need not be a node. For any other kind, or none, parentNode is not
    // assigned here.
    if (parentObject && parentObject->m_objectKind == OBJECT_KIND_TRACK_EVAL_NODE) {
        node->parentNode = static_cast<TrackEvalNode*>(parentObject);
        GCWriteBarrier(node, parentObject);
    }
    *cursor = node;
    // The barrier names the object whose field was just written, so that a collector which has
    // already marked the holder still learns of the new node. A wrong holder here could let a
    // reachable node be swept.
    GCWriteBarrier(holder, node);
    return node;
}

// Copies the parent's value where the bit is the parent's alone, else combines the two.
void InheritFromParent(TrackEvalNode* node, const TrackEvalNode* parent) {
    // Works in place on values that have just been evaluated; running it twice on the same values
    // would multiply and add the parent in again. With gain set to 0.5 in the parent alone the
    // node gets 0.5; with 0.8 set in the node as well it gets 0.4. When neither bit is set, the
    // combining branch runs too.
    const uint32_t p = uint32_t(parent->setMask), n = uint32_t(node->setMask);
    auto parentsAlone = [&](uint32_t bits) { return (p & bits) && !(n & bits); };
    if (parentsAlone(kMaskColourMultiply)) std::memcpy(node->colormultiply, parent->colormultiply, sizeof(float) * 4);
    else
        for (int i = 0; i < 4; ++i) node->colormultiply[i] *= parent->colormultiply[i];
    if (parentsAlone(kMaskColourAdd)) std::memcpy(node->coloradd, parent->coloradd, sizeof(float) * 4);
    else
        for (int i = 0; i < 4; ++i) node->coloradd[i] += parent->coloradd[i];
    struct Scalar {
        uint32_t bit;
        float TrackEvalNode::*field;
    };
    static constexpr Scalar kMultiplied[] = {{kMaskGain, &TrackEvalNode::gain},
                                             {kMaskPitch, &TrackEvalNode::pitch},
                                             {kMaskFalloff, &TrackEvalNode::falloff},
                                             {kMaskImageSpeed, &TrackEvalNode::imagespeed}};
    for (const Scalar& s : kMultiplied) {
        if (parentsAlone(s.bit)) node->*s.field = parent->*s.field;
        else node->*s.field *= parent->*s.field;
    }
    if (parentsAlone(kMaskImageIndex)) node->imageindex = parent->imageindex;
    else node->imageindex += parent->imageindex;
    // The union lets the node's own children see what an ancestor set. It also carries the
    // position, scale and angle bits, whose values are not combined here: they come down through
    // the matrices, and the bits tell PlaceActiveInstance to apply them.
    node->setMask = int32_t(p | n);
}

// The key of a keyframe: its first channel's.
CTrackKeyBase* FirstKey(const KeyframeBase* keyframe) { return keyframe ? keyframe->GetFirstKey() : nullptr; }

// The extent of keyframe i in the store: its length, or for a stretched keyframe the distance to
// the next keyframe (to `length` for the last).
float KeyframeSpan(const IKeyframeStore* store, int32_t i, float length) {
    // With a stretched keyframe at 10 and the next at 25 the span is 15; were it the last in a
    // sequence of length 60, it would be 50.
    const KeyframeBase* k = store->keyframes[i];
    if (!k->stretch) return k->length;
    return (i + 1 < store->count ? store->keyframes[i + 1]->frame : length) - k->frame;
}

// Passed by the evaluators to their helpers. In a nested sequence, `sequence` is the nested one
// while `instance` and `element` remain those of the outermost call, so voices and created
// instances are looked up in one place.
struct Walk {
    const SequenceElementState& element;
    CSequence* sequence;
    CSequenceInstance* instance;
};

// The span of keyframe i as the drawing shows it (a stretched keyframe: to the next keyframe, or
// the sequence's end, less one).
float DrawnSpan(const IKeyframeStore* store, int32_t i, float length) {
    // For the stretched keyframe at 10 with the next at 25 this gives 14, where KeyframeSpan gives
    // 15.
    const KeyframeBase* k = store->keyframes[i];
    if (!k->stretch) return k->length;
    return (i + 1 < store->count ? store->keyframes[i + 1]->frame : length) - k->frame - 1.0f;
}

// The messages of the sprite's embedded sequence met while the head moved through the keyframe,
// tagged with the sequence instance's id. The head's times into the keyframe become times of the
// embedded sequence as the drawing picks the sprite's image: clamped to the keyframe, times the
// embedded speed over the outer one (per game frame: times the frame rate), or the node's sprite
// time when an image-speed track drives it; the start is the end less the image speed times the
// head's move. The step given is the embedded head's move, so a ping-pong bounce is told apart.
void QueueGraphicTrackSpriteMessages(const Walk& w, const TrackEvalNode* node, const IKeyframeStore* store,
                                     int32_t active, const CSprite* sprite, float head, float previousHead) {
    const CSequence* embedded = sprite->sequence;
    const CSequence* outer = w.sequence;
    if (!embedded || sprite->frameCount < 2 || (node->paramFlags & kFlagImageIndexFromTrack)) return;
    // The outer speed is the divisor of the rate below, so a sequence of speed zero leaves here.
    if (!Sequence_HeadSpriteFrames(embedded) || outer->playbackSpeed == 0.0f) return;
    // Embedded frames per outer frame: speeds 15 and 30 give 0.5. With the embedded speed counted
    // per game frame, 0.5 at 60 fps over an outer 30 gives 0.5 / 30 * 60 = 1.
    float rate = embedded->playbackSpeed / outer->playbackSpeed;
    if (embedded->playbackSpeedType != 0) rate *= float(w.element.fps);
    const float frame = store->keyframes[active]->frame;
    const float end = frame + DrawnSpan(store, active, outer->length);
    // Both ends are clamped to the keyframe, so a step that enters or leaves it counts only the
    // part inside. For frame 10 and a drawn span of 20, a head going from 8 to 13 gives t0 = 0 and
    // t = 3.
    const float t = std::fmin(std::fmax(head, frame), end) - frame;
    const float t0 = std::fmin(std::fmax(previousHead, frame), end) - frame;
    float to = t, from = t0;
    // A negative sprite time means that nothing drives it. Otherwise, with a sprite time of 6, an
    // image speed of 2 and a head that moved by 1, the range runs from 4 to 6.
    if (node->spriteTime >= 0.0f) {
        to = node->spriteTime;
        from = to - node->imagespeed * (t - t0);
    }
    to *= rate;
    from *= rate;
    // Taken before the two times are placed by the loop mode below; afterwards their difference
    // would no longer be the distance travelled.
    const float moved = to - from;
    const float base = StepPerFrame(embedded, w.element.fps, 0.0f);
    // Nothing moved means no message can be met; the test of `base` also guards the division in
    // the call below.
    if (moved == 0.0f || !std::isfinite(moved) || base == 0.0f) return;
    float direction = moved > 0.0f ? 1.0f : -1.0f;
    float fromDirection = direction;
    bool finished = false, wrapped = false;
    // Each end is placed with a direction of its own, since the call may turn it; the one
    // belonging to the end position is what goes on to the messages.
    UpdateHeadPosition(embedded, &from, &fromDirection, &finished, &wrapped);
    UpdateHeadPosition(embedded, &to, &direction, &finished, &wrapped);
    Sprite_QueueSequenceMessages(embedded, w.instance->instanceId, w.element.fps, std::fabs(moved) / base,
                                 direction, from, to);
}

void EvaluateGraphicTrack(const Walk& w, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                          float previousHead, bool reevaluated) {
    // Stays -1 on every early return below, so a reader of the node finds no sprite left from an
    // earlier head position.
    node->value0 = -1;
    IKeyframeStore* store = track->ResolveKeyframeStore();
    if (!store) return;
    const int32_t active = store->FindKeyframeAt(head, w.sequence->length);
    if (active < 0) return;
    auto* key = dynamic_cast<CGraphicTrackKey*>(FirstKey(store->keyframes[active]));
    if (!key || !Sprite_Exists(key->spriteIndex)) return;
    const CSprite* sprite = Sprite_Get(key->spriteIndex);
    if (!sprite) return;
    node->value0 = key->spriteIndex;
    // The origin is added to what the node holds, so it must happen once per evaluation. With the
    // head unmoved, the earlier sum still stands, and a second addition would turn an origin of 16
    // into 32.
    if (reevaluated) {
        if (!(node->paramFlags & kFlagScriptXOrigin)) node->xorigin += float(sprite->xOrigin);
        if (!(node->paramFlags & kFlagScriptYOrigin)) node->yorigin += float(sprite->yOrigin);
    }
    QueueGraphicTrackSpriteMessages(w, node, store, active, sprite, head, previousHead);
}

// Phase 0 adds the nested sequence's origin; phase 1 evaluates its tracks at the local time.
void EvaluateSequenceTrack(const Walk& w, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                           float previousHead, bool reevaluated, int32_t phase, float* world) {
    // EvaluateOne calls this twice: phase 0 before the node's matrix is built, because the origin
    // goes into it, and phase 1 once `world` includes that matrix. Both phases clear the results
    // first, so they stay empty when no keyframe covers the head.
    node->nestedSequence = nullptr;
    node->value1 = -1;
    const CSequence* outer = w.sequence;
    int32_t starts[2], ends[2];
    if (!SequenceTrack_FindKeysInRange(head, previousHead, 1.0f, 1.0f, track, outer, starts, ends)) return;
    IKeyframeStore* store = track->ResolveKeyframeStore();
    for (int32_t pair = 0; pair < 2; ++pair) {
        // Either of the two ranges may be empty, shown by a negative start or a start beyond its
        // end.
        if (starts[pair] < 0 || starts[pair] > ends[pair]) continue;
        for (int32_t i = starts[pair]; i <= ends[pair] && i < store->count; ++i) {
            KeyframeBase* keyframe = store->keyframes[i];
            auto* key = dynamic_cast<CSequenceTrackKey*>(FirstKey(keyframe));
            CSequence* nested = key ? SequenceManager::GetSequence(key->sequence) : nullptr;
            // A sequence that reaches itself through its keys is not entered again.
            if (!nested || TrackPathStack_Contains(nested)) continue;
            const float span = KeyframeSpan(store, i, outer->length);
            const float frame = keyframe->frame;
            // The range search also takes in the previous head, so each keyframe is tested again
            // against the whole frame of the current one. A keyframe at 10 with span 5 covers a
            // head of 14.9 but not 15.0.
            const float whole = std::trunc(head);
            if (whole < frame || whole >= frame + span) continue;
            // The path identifies where the walk stands: audio and instance entries are found by a
            // copy of it, and the recursion test above searches it. Each push needs its pop at the
            // end of this pass.
            TrackPathStack_Push(keyframe);
            TrackPathStack_Push(key);
            TrackPathStack_Push(nested);
            if (phase == 0) {
                if (reevaluated) {
                    if (!(node->paramFlags & kFlagScriptXOrigin)) node->xorigin += nested->xorigin;
                    if (!(node->paramFlags & kFlagScriptYOrigin)) node->yorigin += nested->yorigin;
                }
            } else {
                node->nestedSequence = nested;
                GCWriteBarrier(node, nested);
                node->value1 = nested->sequenceIndex;
                // Nested frames per outer frame: speeds 60 and 30 give 2, so a head 5 frames into
                // the keyframe stands at nested time 10. An outer speed type of 1 takes the nested
                // speed as it is, and an outer speed of zero leaves the rate at 1.
                float rate = 1.0f;
                if (outer->playbackSpeed != 0.0f)
                    rate = outer->playbackSpeedType == 1 ? nested->playbackSpeed
                                                         : nested->playbackSpeed / outer->playbackSpeed;
                float t = (std::fmin(std::fmax(head, frame), frame + span) - frame) * rate;
                const float t0 = (std::fmin(std::fmax(previousHead, frame), frame + span) - frame) * rate;
                // Starts as the way the outer head moved; NestedSequenceTime may turn it, and the
                // nested tracks are given the result.
                float direction = previousHead > head ? -1.0f : 1.0f;
                t = NestedSequenceTime(nested, t, &direction);
                // The nested tracks get their nodes under this one, with this track as parent. A
                // re-evaluated node forces them to be evaluated again, as they combine its values
                // with their own.
                EvaluateTracks(w.element, nested, w.instance, &node->firstChildNode, node, world, track,
                               nested->firstTrack, t, t0, direction, reevaluated);
            }
            TrackPathStack_Pop();
            TrackPathStack_Pop();
            TrackPathStack_Pop();
        }
    }
}

// Keeps at most the voices of the keyframe under the head playing: the walk goes through the whole
// store because a keyframe the head has left may still have a voice to stop.
void EvaluateAudioTrack(const Walk& w, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float previousHead,
                        float direction, const float* world) {
    node->value0 = node->value1 = -1;
    IKeyframeStore* store = track->GetKeyframeStore();
    if (!store) return;
    CSequenceInstance* inst = w.instance;
    // The three volumes multiply: 0.5 for the instance, 0.8 for the node and 0.5 for the sequence
    // give 0.2.
    const float gain = inst->volume * node->gain * w.sequence->volume;
    const float pitch = node->pitch;
    int32_t active = store->FindKeyframeAt(head, w.sequence->length);
    // With no active keyframe, every entry met below takes the branch that stops its voice.
    if (inst->paused || inst->finished || !track->IsVisible()) active = -1;
    for (int32_t i = 0; i < store->count; ++i) {
        KeyframeBase* keyframe = store->keyframes[i];
        TrackPathStack_Push(keyframe);
        for (size_t c = 0; c < keyframe->channels.size(); ++c) {
            auto* key = dynamic_cast<CAudioTrackKey*>(keyframe->channels[c].second);
            if (!key) continue;
            TrackPathStack_Push(key);
            // Found by path, not by key alone, so a key reached through different nested keyframes
            // is told apart. Without an entry the key is passed over.
            AudioEmitterEntry* entry = inst->FindAudio(TrackPathStack_Copy());
            if (entry && i == active) {
                // A voice is restarted when the direction differs from the one it began in, or
                // when the head did not advance that way. A forward loop from 59 back to 0 gives
                // -59 * 1, so the sound begins again.
                if (entry->voiceId >= 0 &&
                    (float(entry->direction) * direction <= 0.0f || (head - previousHead) * float(entry->direction) <= 0.0f)) {
                    Audio_StopSound(entry->voiceId);
                    entry->voiceId = -1;
                }
                if (entry->voiceId < 0) {
                    entry->direction = int32_t(direction);
                    entry->voiceId = Audio_PlaySound(entry->emitterId, key->soundIndex, key->playbackMode == 0 ? 1 : 0, 1.0);
                    // How far into the sound to start, in frames: from the keyframe's start going
                    // forward, from its last frame going backward. For frame 10, length 20 and a
                    // backward head at 25 that is 10 + 20 - 1 - 25 = 4, which a rate of 30 turns
                    // into about 0.133.
                    float offset = entry->direction > 0
                                       ? head - keyframe->frame
                                       : std::fmax(0.0f, keyframe->frame + keyframe->length - 1.0f - head);
                    const float rate = w.sequence->playbackSpeed * inst->speedScale;
                    if (rate > 0.0f) offset /= rate;
                    if (entry->voiceId >= 0) Audio_SetTrackPosition(entry->voiceId, offset);
                }
                // Tested again because the start above may have given no voice. Gain, pitch and
                // position are renewed at each evaluation, since the node and the world matrix may
                // change while the sound plays.
                if (entry->voiceId >= 0) {
                    Audio_SetEmitterGain(entry->emitterId, gain);
                    Audio_SetEmitterPitch(entry->emitterId, pitch);
                    Audio_SetEmitterPosition(entry->emitterId, world[12], world[13], 0.0);
                }
                node->value0 = entry->emitterId;
                node->value1 = entry->voiceId;
            } else if (entry && entry->voiceId >= 0) {
                Audio_StopSound(entry->voiceId);
                entry->voiceId = -1;
            }
            TrackPathStack_Pop();
        }
        TrackPathStack_Pop();
    }
}

// The image index an instance's sprite shows at the node's sprite time, through the sprite's
// embedded sequence; false when that does not decide it.
bool EmbeddedImageIndex(const Walk& w, const TrackEvalNode* node, const CInstance* target, float* out) {
    const CSprite* sprite = Sprite_Exists(target->m_spriteIndex) ? Sprite_Get(target->m_spriteIndex) : nullptr;
    const CSequence* embedded = sprite ? sprite->sequence : nullptr;
    // Without a driven sprite time there is nothing to convert, and the outer speed is the divisor
    // below.
    if (!embedded || node->spriteTime < 0.0f || w.sequence->playbackSpeed == 0.0f) return false;
    float rate = embedded->playbackSpeed / w.sequence->playbackSpeed;
    if (embedded->playbackSpeedType == 1) rate *= float(w.element.fps);  // frames per game frame
    // The sprite time is absolute, so the loop mode places it as it places any head.
    float t = node->spriteTime * rate;
    float direction = 1.0f;
    bool finished = false, wrapped = false;
    UpdateHeadPosition(embedded, &t, &direction, &finished, &wrapped);
    if (!Sequence_HeadSpriteFrames(embedded)) return false;
    *out = Sequence_SpriteKeyAt(embedded, t);
    return true;
}

// One colour channel as a byte, truncated: a node value of 0.5 over a full channel gives 127. A
// product above 255 keeps its low byte instead of being clamped, so a node value of 1.5 gives 382
// and then 126.
uint8_t ChannelByte(float node, uint32_t elementColour, int shift, bool elementWhite) {
    const float e = elementWhite ? 1.0f : float((elementColour >> shift) & 0xFF) / 255.0f;
    return uint8_t(int64_t(std::trunc(255.0f * node * e)) & 0xFF);
}

// Writes only those properties that a track (this one or an ancestor, through the inherited mask)
// or the element has a say in; the others keep what the instance already has.
void PlaceActiveInstance(const Walk& w, TrackEvalNode* node, CInstance* target, const TrackPlacement& at) {
    const uint32_t set = uint32_t(node->setMask);
    const uint32_t changed = w.element.changedFlags;
    node->value0 = target->m_id;
    target->m_instFlags |= INSTFLAG_VISIBLE;
    // A layer offset needs the position written even when no track sets one.
    if ((set & kMaskPosition) || (changed & 0x4000) || w.element.layerX != 0.0f || w.element.layerY != 0.0f)
        target->SetPosition(at.x, at.y);
    if ((set & kMaskAngle) || (changed & 0x80000)) target->SetImageAngle(at.angle);
    if ((set & kMaskScale) || (changed & 0x8000)) {
        target->SetImageXScale(at.xscale);
        target->SetImageYScale(at.yscale);
    }
    const bool elementWhite = (w.element.blend & 0xFFFFFF) == 0xFFFFFF;
    if ((set & kMaskColourMultiply) || !elementWhite || w.element.alpha != 1.0f) {
        const uint32_t e = w.element.blend;
        // The element's colour and the result share one layout: channel 0 in the low byte, then 1
        // and 2 above it. Multipliers of 1, 0.5 and 0 over white give 0x007FFF.
        target->m_imageBlend = uint32_t(ChannelByte(node->colormultiply[0], e, 0, elementWhite)) |
                               uint32_t(ChannelByte(node->colormultiply[1], e, 8, elementWhite)) << 8 |
                               uint32_t(ChannelByte(node->colormultiply[2], e, 16, elementWhite)) << 16;
        UpdateIdentityTransformFlag(target);
        target->m_imageAlpha = w.element.alpha * node->colormultiply[3];
        UpdateIdentityTransformFlag(target);
    }
    // An explicit image index comes before the one worked out from the embedded sequence. When
    // neither is available the index is left alone and only the speed changes.
    if (set & kMaskImageSpeed) {
        target->m_imageSpeed = node->imagespeed;
        float index = 0.0f;
        if (set & kMaskImageIndex) target->m_imageIndex = node->imageindex;
        else if (EmbeddedImageIndex(w, node, target, &index)) target->m_imageIndex = index;
    } else if (set & kMaskImageIndex) {
        target->m_imageIndex = node->imageindex;
    }
}

void EvaluateInstanceTrack(const Walk& w, TrackEvalNode* node, CSequenceBaseTrack* track, float head,
                           const float* world) {
    // Remains -4 unless the keyframe under the head yields an instance, whose id then replaces it.
    node->value0 = -4;
    IKeyframeStore* store = track->GetKeyframeStore();
    if (!store) return;
    const TrackPlacement at = DecomposeTrackMatrix(world, node->rotation);
    const int32_t active = store->FindKeyframeAt(head, w.sequence->length);
    // Every keyframe is visited, not just the active one, because the instances of the others have
    // to be hidden.
    for (int32_t i = 0; i < store->count; ++i) {
        KeyframeBase* keyframe = store->keyframes[i];
        TrackPathStack_Push(keyframe);
        for (size_t c = 0; c < keyframe->channels.size(); ++c) {
            CTrackKeyBase* key = keyframe->channels[c].second;
            if (!key) continue;
            TrackPathStack_Push(key);
            const CreatedInstanceEntry* entry = w.instance->FindCreated(TrackPathStack_Copy());
            // The entry holds an id rather than a pointer, so the instance is looked up afresh
            // each time; one that is not found, or a host without the lookup, is passed over.
            CInstance* target = entry && g_SequenceWorldHost.findInstance
                                    ? Instance_Of(g_SequenceWorldHost.findInstance(entry->instanceId))
                                    : nullptr;
            if (target) {
                // Done for hidden instances as well as the active one. The instance now refers to
                // the sequence instance, hence the barrier.
                target->m_instFlags |= INSTFLAG_CREATED_BY_SEQUENCE;
                target->m_pSequenceInstance = w.instance;
                GCWriteBarrier(target, w.instance);
                if (i == active) PlaceActiveInstance(w, node, target, at);
                else target->m_instFlags &= ~uint32_t(INSTFLAG_VISIBLE);
            }
            TrackPathStack_Pop();
        }
        TrackPathStack_Pop();
    }
}

}  // namespace

TrackPlacement DecomposeTrackMatrix(const float w[16], float rotation) {
    TrackPlacement p;
    p.x = w[12];
    p.y = w[13];
    // The negative factor turns radians into degrees of the opposite sense: w[0] = 0 and w[1] = 1
    // give -90.
    p.angle = std::atan2(w[1], w[0]) * -57.295776f;
    p.xscale = std::sqrt(w[0] * w[0] + w[1] * w[1]);
    p.yscale = std::sqrt(w[4] * w[4] + w[5] * w[5]);
    // Lengths lose their sign, and a negative determinant says that one axis is mirrored. If the
    // angle disagrees with the node's rotation it is x: a scale of -2 at rotation 0 reads as -180,
    // and becomes -360 with xscale -2. If it agrees, y is the mirrored one. Two mirrored axes give
    // a positive determinant and stay a half turn.
    if (w[0] * w[5] - w[4] * w[1] < 0.0f) {
        if (std::fabs(p.angle - rotation) > 0.0001f) {
            p.angle -= 180.0f;
            p.xscale = -p.xscale;
        } else {
            p.yscale = -p.yscale;
        }
    }
    return p;
}

// `t` is the caller's value copied, and the placed time is returned; the direction is changed
// through its pointer. Whether the head finished or wrapped is dropped.
float NestedSequenceTime(const CSequence* nested, float t, float* direction) {
    bool finished = false, wrapped = false;
    UpdateHeadPosition(nested, &t, direction, &finished, &wrapped);
    return t;
}

namespace {

// Where the next node of a list goes: the pointer that holds it and the object that owns that
// pointer.
struct NodeCursor {
    // The two fields must move together, as NodeAt stores through the first and reports the second
    // to the collector.
    TrackEvalNode** at;
    KQObjectBase* holder;
};

// What stays the same for all tracks of one list. parentNode is parentObject when that is a node
// and null otherwise; `force` evaluates the parameters even where the head has not moved.
struct ListWalk {
    const SequenceElementState& element;
    CSequence* sequence;
    CSequenceInstance* instance;
    KQObjectBase* parentObject;
    TrackEvalNode* parentNode;
    CSequenceBaseTrack* parentTrack;
    float head, previousHead, direction;
    bool force;
};

// Declared ahead because EvaluateOne and EvaluateList call each other.
void EvaluateList(const ListWalk& l, NodeCursor& cursor, float world[16], CSequenceBaseTrack* first);

// One track into the node at the cursor; the cursor then stands after that node.
void EvaluateOne(const ListWalk& l, NodeCursor& cursor, float world[16], CSequenceBaseTrack* track) {
    const Walk w{l.element, l.sequence, l.instance};
    const float head = l.head, previousHead = l.previousHead;
    TrackPathStack_Push(track);
    TrackEvalNode* node = NodeAt(cursor.at, cursor.holder, l.parentObject);
    // A disabled or changed track shifts those after it onto other nodes, so the node's track is
    // corrected here.
    if (node->track != track) {
        if (track->type != kTrackSequence) node->nestedSequence = nullptr;
        node->track = track;
        GCWriteBarrier(node, track);
    }
    bool reevaluated = false;
    if (l.force || node->lastEvalPosition != head) {
        // With a parent setMask of 0x20 and no creation bits this is 0xFFFFFFDF, all bits but that
        // one; a bit in creationMask stays in even when the parent has set it.
        const uint32_t inherited = l.parentNode
                                       ? (~uint32_t(l.parentNode->setMask) | uint32_t(l.parentNode->creationMask))
                                       : 0xFFFFFFFFu;
        EvaluateParameterTracks(track, head, l.sequence->length, node, inherited);
        node->lastEvalPosition = head;
        reevaluated = true;
    }
    // Before the matrix is built, since both calls may add to the node's origin.
    if (track->type == kTrackGraphic)
        EvaluateGraphicTrack(w, node, track, head, previousHead, reevaluated);
    else if (track->type == kTrackSequence)
        EvaluateSequenceTrack(w, node, track, head, previousHead, reevaluated, 0, world);
    if (reevaluated) {
        // Skipped when nothing was evaluated again: the matrix from the earlier pass is still
        // right for the same head and is only multiplied into `world` below.
        Matrix_SetIdentity(AsMatrix(node->matrix));
        BuildTrackTransform(node->matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation,
                            node->xorigin, node->yorigin);
        if (l.parentNode) {
            if (!(l.parentTrack && (l.parentTrack->traits & 1))) {
                node->matrix[12] += l.parentNode->xorigin;
                node->matrix[13] += l.parentNode->yorigin;
            }
            // Must come before the children are walked, because they take the already combined
            // values from this node.
            InheritFromParent(node, l.parentNode);
        }
    }
    // `world` is changed in place for this track and everything below it; the copy put back at the
    // end lets the next sibling start from the parent's matrix again.
    float saved[16];
    std::memcpy(saved, world, sizeof saved);
    Matrix_MultiplySafe(AsMatrix(world), AsMatrix(node->matrix), AsMatrix(saved));
    if (track->type == kTrackAudio) EvaluateAudioTrack(w, node, track, head, previousHead, l.direction, world);
    else if (track->type == kTrackSequence)
        EvaluateSequenceTrack(w, node, track, head, previousHead, reevaluated, 1, world);
    else if (track->type == kTrackInstance) EvaluateInstanceTrack(w, node, track, head, world);
    const ListWalk children{l.element, l.sequence, l.instance, node, node, track, head, previousHead, l.direction,
                            reevaluated};
    // Shared by the children and the clip-mask parts after them, so that the parts continue the
    // same node list instead of overwriting its start.
    NodeCursor inner{&node->firstChildNode, node};
    if (track->firstChild) EvaluateList(children, inner, world, track->firstChild);
    if (track->type == kTrackClipMask) {
        // A mask or subject given through the clip mask's properties alone is not among its
        // children: it takes a node after theirs. One already on the path (it holds this clip
        // mask) is not entered again.
        const auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
        for (CSequenceBaseTrack* part : {clip->maskTrack, clip->subjectTrack})
            if (part && part->IsEnabled() && !track->HasChild(part) && !TrackPathStack_Contains(part))
                EvaluateOne(children, inner, world, part);
    }
    std::memcpy(world, saved, sizeof saved);
    TrackPathStack_Pop();
    // The next node hangs from this one's nextNode, so this node becomes the holder.
    cursor = {&node->nextNode, node};
}

void EvaluateList(const ListWalk& l, NodeCursor& cursor, float world[16], CSequenceBaseTrack* first) {
    for (CSequenceBaseTrack* track = first; track; track = track->nextTrack) {
        // A skipped track leaves the cursor where it is and takes no node.
        if (IsParameterTrack(track->type) || !track->IsEnabled()) continue;
        EvaluateOne(l, cursor, world, track);
    }
}

}  // namespace

// The way in, both from outside and for nested sequences through EvaluateSequenceTrack. `cursor`
// must point at a field owned by `parentObject`, which is named to the collector when the first
// node is made there. `world` holds its incoming values again on return.
void EvaluateTracks(const SequenceElementState& element, CSequence* sequence, CSequenceInstance* instance,
                    TrackEvalNode** cursor, KQObjectBase* parentObject, float world[16],
                    CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previousHead,
                    float direction, bool force) {
    if (!sequence || !instance || !cursor) return;
    TrackEvalNode* parentNode = parentObject && parentObject->m_objectKind == OBJECT_KIND_TRACK_EVAL_NODE
                                    ? static_cast<TrackEvalNode*>(parentObject)
                                    : nullptr;
    const ListWalk l{element, sequence, instance, parentObject, parentNode, parentTrack, head, previousHead,
                     direction, force};
    NodeCursor at{cursor, parentObject};
    EvaluateList(l, at, world, first);
}
