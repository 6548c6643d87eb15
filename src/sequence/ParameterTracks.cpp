/*
 * Turns the keyframes of real and colour tracks into rows of samples, looks values up in those
 * rows, and writes them to a track's evaluation node. EvaluateParameterTracks walks the children
 * of a track, picks a node field by subType and asks each child for its value. That lookup ends in
 * GetChannelValue, which builds missing or outdated rows through BuildEvaluationCache and BuildRow
 * and then bisects. GetChannelIntegral sums over the same rows but never builds them, so a value
 * has to be looked up first. Lookups that fail leave the caller's output alone, and the pass
 * relies on this for its defaults.
 */
#include "sequence/ParameterTracks.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Console.h"
#include "sequence/SequenceTables.h"

// Goes up once for each row built, even when the store is null and the row stays empty.
int64_t CSequenceParameterTrack::s_rebuildCount = 0;

// ---- names ----

void TrackSubTypeFromName(CSequenceBaseTrack* track) {
    // Width and height have no entry, so a name never gives those two subtypes. "rotation" and
    // "image_angle" stay distinct here and only meet in ParameterOf, as do "blend_multiply" and
    // "image_blend".
    static const struct {
        const char* name;
        int32_t subType;
    } kNames[] = {
        {"position", kSubTypePosition},     {"scale", kSubTypeScale},
        {"gain", kSubTypeGain},             {"pitch", kSubTypePitch},
        {"falloff", kSubTypeFalloff},       {"rotation", kSubTypeRotation},
        {"blend_add", kSubTypeBlendAdd},    {"blend_multiply", kSubTypeBlendMultiply},
        {"mask", kSubTypeMask},             {"subject", kSubTypeSubject},
        {"origin", kSubTypeOrigin},         {"image_speed", kSubTypeImageSpeed},
        {"image_index", kSubTypeImageIndex}, {"image_angle", kSubTypeImageAngle},
        {"image_blend", kSubTypeImageBlend},
    };
    if (!track) return;
    track->subType = kSubTypeNone;
    if (!track->name) return;
    for (const auto& n : kNames)
        if (strcasecmp(track->name, n.name) == 0) {
            track->subType = n.subType;
            return;
        }
}

// ---- rows ----

CurveSample* ParameterRow_Append(CSequenceParameterTrack* track, int32_t row) {
    // count must follow samples.size(), since lookups trust count. The returned pointer lasts only
    // until the next append to the row, which may move the samples.
    CSequenceParameterTrack::Row& r = track->rows[size_t(row)];
    r.samples.push_back(CurveSample{0.0f, 0.0f});
    r.count = int32_t(r.samples.size());
    return &r.samples.back();
}

void CurveChannelToRow(CAnimCurve* curve, CSequenceParameterTrack* track, int32_t curveChannel, int32_t row,
                       float start, float span, float valueScale) {
    // A missing curve, channel or index appends nothing, so the row simply has no samples for that
    // keyframe.
    if (!curve || curveChannel < 0 || size_t(curveChannel) >= curve->channels.size()) return;
    CAnimCurveChannel* channel = curve->channels[size_t(curveChannel)];
    if (!channel) return;
    int32_t count = 0;
    const CurveSample* samples = channel->Samples(&count);
    // With start 10 and span 20, a curve sample at x 0.5 lands at frame 20.
    for (int32_t i = 0; i < count; ++i)
        *ParameterRow_Append(track, row) = CurveSample{start + samples[i].x * span, samples[i].y * valueScale};
}

bool CSequenceParameterTrack::KeyframesChangedSince(int32_t index) {
    IKeyframeStore* store = GetKeyframeStore();
    return store ? store->HasChangedSince(index) : false;
}

int32_t CSequenceParameterTrack::GetKeyframesChangeIndex() {
    IKeyframeStore* store = GetKeyframeStore();
    return store ? store->changeIndex : -1;
}

namespace {

CTrackKeyBase* KeyOfChannel(const KeyframeBase* keyframe, int32_t channel) {
    for (const auto& entry : keyframe->channels)
        if (entry.first == channel) return entry.second;
    return nullptr;
}

bool HasCurve(const CCurveTrackKey* key) { return key->curveIndex != -1 || key->curve; }

// A colour key's byte for a row: 0 alpha, 1 red, 2 green, 3 blue.
float ColourRowValue(uint32_t colour, int32_t row) {
    // Red is the lowest colour byte and alpha the highest: 0xFF204080 gives alpha 0xFF, red 0x80,
    // green 0x40 and blue 0x20, each divided by 255.
    static const int kShift[] = {24, 0, 8, 16};
    if (row < 0 || row > 3) return 0.0f;
    return float(double((colour >> kShift[row]) & 0xFF) / 255.0);
}

// One row of a real (kColour false) or colour track from its own keyframes. A plain colour key
// ends its hold a frame early, where the next keyframe's colour begins.
template <class Key, bool kColour>
void BuildRow(CSequenceParameterTrack* track, CKeyFrameStore<Key>* store, int32_t c, float length) {
    ++CSequenceParameterTrack::s_rebuildCount;
    // One past the length: where a stretched last keyframe ends.
    const float x = length + 1.0f;
    if (size_t(c) >= track->rows.size()) track->rows.resize(size_t(c) + 1);
    CSequenceParameterTrack::Row& row = track->rows[size_t(c)];
    row.samples.clear();
    // Zero, not a negative count, marks the row as built even if no keyframe adds a sample to it.
    row.count = 0;
    const float colourEnd = kColour ? 1.0f : 0.0f;
    for (int32_t i = 0; store && i < store->count; ++i) {
        const KeyframeBase* keyframe = store->keyframes[i];
        const bool last = i == store->count - 1;
        const float k = keyframe->frame;
        const float len = keyframe->length;
        const float next = last ? 0.0f : store->keyframes[i + 1]->frame;

        // Both kinds of key are viewed as curve keys first; the plain value is read through the
        // real or colour type further down, once no curve is found.
        auto* key = static_cast<CCurveTrackKey*>(KeyOfChannel(keyframe, c));
        if (!key) {
            // A colour key carries all four rows; a real one serves other rows only through a curve.
            auto* first = static_cast<CCurveTrackKey*>(keyframe->GetFirstKey());
            if (first && (kColour || HasCurve(first))) key = first;
        }
        if (!key) continue;

        if (HasCurve(key)) {
            // A curve covers whole frames only. Stretched, it runs to the next keyframe, or to
            // length + 1 for the last: with length 60 and a last keyframe at 20.5 the span is
            // trunc(61 - 20.5) = 40. If the next keyframe does not start later, the keyframe's own
            // length stands.
            float span = std::trunc(len);
            if (keyframe->stretch) {
                if (last) {
                    if (x <= 0.0f) continue;
                    span = std::trunc(x - k);
                } else if (next > k) {
                    span = std::trunc(next - k);
                }
            }
            CAnimCurve* curve = key->curveIsEmbedded ? key->curve : AnimCurveManager::GetCurve(key->curveIndex);
            if (!curve) {
                g_DebugConsole->Output("Could not find anim curve.\n");
                continue;
            }
            // Without this, channels - 1 below would wrap around for a curve that has no channels.
            if (curve->channels.empty()) continue;
            const size_t channels = curve->channels.size();
            // A curve with fewer channels than the track has rows lends its last channel to the
            // rest: a one-channel curve drives both x and y of a position.
            const int32_t cc = size_t(c) < channels ? c : int32_t(channels - 1);
            // Colour rows hold fractions of 1, as ColourRowValue gives them, so curve values on
            // the 0 to 255 scale are divided by 255.
            CurveChannelToRow(curve, track, cc, c, k, span, kColour ? float(1.0 / 255.0) : 1.0f);
            continue;
        }

        // A plain key becomes a sample at its start and, if it lasts more than a frame, a second
        // with the same value at its end, so that interpolation keeps it level in between.
        float v = 0.0f;
        if constexpr (kColour) v = ColourRowValue(static_cast<CColorTrackKey*>(key)->colour, c);
        else v = static_cast<CRealTrackKey*>(key)->value;
        *ParameterRow_Append(track, c) = CurveSample{k, v};
        if (!keyframe->stretch) {
            // A key at 10 with length 5 ends at 15 on a real track and at 14 on a colour track.
            if (len > 1.0f) *ParameterRow_Append(track, c) = CurveSample{k + len - colourEnd, v};
        } else if (last) {
            // The last keyframe has no follower to make room for, so a colour key too holds right
            // up to length + 1.
            if (x - k > 1.0f) *ParameterRow_Append(track, c) = CurveSample{x, v};
        } else if (next > k + 1.0f) {
            *ParameterRow_Append(track, c) = CurveSample{next - colourEnd, v};
        }
    }
}

// A row value as a colour byte: truncated, limited to 0..255.
uint32_t ColourByte(float value) {
    // 0.5 gives 127.5 and so 127. The negated test also sends NaN to 0, which keeps it away from
    // the integer conversion.
    const double v = double(value) * 255.0;
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return uint32_t(v);
}

bool HasKeyframes(CSequenceParameterTrack* track) {
    IKeyframeStore* store = track->GetKeyframeStore();
    return store && store->count > 0;
}

}  // namespace

void CSequenceRealTrack::BuildEvaluationCache(int32_t row, float length) {
    BuildRow<CRealTrackKey, false>(this, keyframeStore, row, length);
}

void CSequenceColorTrack::BuildEvaluationCache(int32_t row, float length) {
    BuildRow<CColorTrackKey, true>(this, keyframeStore, row, length);
}

// ---- lookups ----

bool CSequenceParameterTrack::GetChannelValue(int32_t c, float t, float length, float* out) {
    if (!out || c < 0) return false;
    // A row built empty stays empty until the keyframes change: it is not rebuilt at each lookup.
    bool rebuild = size_t(c) >= rows.size() || rows[size_t(c)].count < 0;
    // The store is asked at most once for each value of the change counter; refreshIndex is moved
    // on before asking, so an unchanged store is not asked again until the counter rises.
    if (!rebuild && refreshIndex < g_SequenceChangeCounter) {
        refreshIndex = g_SequenceChangeCounter;
        rebuild = KeyframesChangedSince(changeIndex);
    }
    if (rebuild) {
        // Every row built before, and every row up to c, from the keyframes as they are now.
        const size_t upTo = std::max(rows.size(), size_t(c) + 1);
        // Ascending order matters: each build past the end grows rows by one, so no gap of unbuilt
        // rows arises. Rows marked -1 were never asked for and are left so, except c itself.
        for (size_t i = 0; i < upTo; ++i)
            if (i >= rows.size() || rows[i].count != -1 || i == size_t(c)) BuildEvaluationCache(int32_t(i), length);
        // max keeps the index from going back, for instance to the -1 returned when there is no
        // store.
        changeIndex = std::max(changeIndex, GetKeyframesChangeIndex());
    }
    // Taken only after the rebuild, because building may resize rows and move its elements.
    const Row& row = rows[size_t(c)];
    const int32_t k = row.count;
    // No samples: the caller's value stays as it was.
    if (k <= 0) return false;
    const CurveSample* p = row.samples.data();
    // Outside the samples the first or last value is held, which also guarantees p[0].x <= t for
    // the bisection.
    if (t < p[0].x) {
        *out = p[0].y;
        return true;
    }
    if (t > p[k - 1].x) {
        *out = p[k - 1].y;
        return true;
    }
    // The last sample at or before t.
    uint32_t lo = 0, hi = uint32_t(k), mid = uint32_t(k) / 2;
    // lo stays at or before t and hi after it or at the end; the loop stops when they are
    // neighbours. With samples at 0, 10, 20, 30 and t = 25, mid goes 2, 3, 2 and stops at the
    // sample at 20. Where two samples share an x, the later one wins, so a new keyframe takes over
    // from the end of the previous one.
    while (lo != mid) {
        if (p[mid].x <= t) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    if (interpolation != 0 && mid + 1 < uint32_t(k)) {
        const float gap = p[mid + 1].x - p[mid].x;
        // At t = 25 between samples at 20 and 30, h is 0.5 and the two values are averaged. The
        // gap test keeps a zero width from being divided by.
        const float h = gap > 0.0f ? (t - p[mid].x) / gap : 0.0f;
        *out = (1.0f - h) * p[mid].y + h * p[mid + 1].y;
    } else {
        *out = p[mid].y;
    }
    return true;
}

// out receives one float, and only on success.
bool CSequenceRealTrack::GetValue(int32_t channel, float head, float length, void* out) {
    if (!out || !IsEnabled() || !HasKeyframes(this)) return false;
    float value = 0.0f;
    if (!GetChannelValue(channel, head, length, &value)) return false;
    std::memcpy(out, &value, sizeof value);
    return true;
}

// The channel is ignored: all four rows are read and out receives one packed 32-bit colour, or
// nothing at all if any row has no value.
bool CSequenceColorTrack::GetValue(int32_t, float head, float length, void* out) {
    if (!out || !IsEnabled() || !HasKeyframes(this)) return false;
    uint32_t bytes[4];
    for (int32_t c = 0; c < 4; ++c) {
        float v = 0.0f;
        if (!GetChannelValue(c, head, length, &v)) return false;
        bytes[c] = ColourByte(v);
    }
    // Back to the byte order of the keys, with alpha on top and red lowest: full alpha and red
    // with no green or blue give 0xFF0000FF.
    const uint32_t packed = bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
    std::memcpy(out, &packed, sizeof packed);
    return true;
}

// The area under row c between two frames, read from the row as it stands: a row not yet built
// gives false. A negative total is returned as 0.
bool CSequenceParameterTrack::GetChannelIntegral(int32_t c, float from, float to, float* out) {
    if (!out || !IsEnabled() || !HasKeyframes(this) || c < 0 || size_t(c) >= rows.size()) return false;
    const Row& row = rows[size_t(c)];
    const int32_t k = row.count;
    if (k <= 0) return false;
    const CurveSample* p = row.samples.data();
    const float whole = to - from;
    if (whole <= 0.0f) {
        *out = 0.0f;
        return true;
    }
    // A single sample is a constant, so its value applies to the whole range.
    if (k == 1) {
        *out = whole * p[0].y;
        return true;
    }
    float sum = 0.0f;
    // The first value holds before the first sample.
    const float before = std::min(p[0].x, to) - from;
    if (before > 0.0f) sum = before * p[0].y;
    int32_t i = 0;
    for (; i + 1 < k && to > p[i].x; ++i) {
        const CurveSample& a = p[i];
        const CurveSample& b = p[i + 1];
        const float w = std::min(b.x, to) - a.x;
        // Skips pieces that end before the range starts, and pieces of no width. The latter also
        // keeps b.x - a.x above zero for the slope below.
        if (!(from < b.x && w > 0.0f)) continue;
        // o is how far into the piece the range starts, and l the width actually covered. From 5
        // to 10 on a piece from (0, 2) to (10, 4): w = 10, o = 5, l = 5, slope 0.2, start 3, so
        // the area is 15 + 2.5 = 17.5.
        const float o = from - a.x;
        const float l = o > 0.0f ? w - o : w;
        if (interpolation == 0) {
            sum += l * a.y;
        } else {
            const float m = (b.y - a.y) / (b.x - a.x);
            const float start = o > 0.0f ? a.y + m * o : a.y;
            sum += start * l + m * l * l / 2.0f;
        }
    }
    // The last value holds after the last sample.
    const float after = to - std::max(p[i].x, from);
    if (after > 0.0f) sum += after * p[i].y;
    *out = std::max(sum, 0.0f);
    return true;
}

// ---- the parameter pass ----

namespace {

enum class Field { Gain, Pitch, Falloff, Rotation, ColourAdd, ColourMultiply, Position, Scale, Origin, ImageSpeed,
                   ImageIndex, Width, Height };

// How one property is driven. realOnly turns colour children away, since the field takes a single
// float.
struct Parameter {
    Field field;
    bool realOnly;
    uint32_t bits;       // set-mask bits
    uint32_t paramFlag;  // paramFlags bit, or 0
};

// Each set-mask bit is 1 shifted by the subtype: position, 14, has 0x4000. Properties with two
// subtypes carry both bits (rotation 8 and 19, multiply 10 and 20), so setting one also blocks a
// later creation-only child of the other. Subtypes without a field, such as mask and subject, give
// null.
const Parameter* ParameterOf(int32_t subType) {
    static const Parameter kGain{Field::Gain, true, 1u << 5, 0};
    static const Parameter kPitch{Field::Pitch, true, 1u << 6, 0};
    static const Parameter kFalloff{Field::Falloff, true, 1u << 7, 0};
    static const Parameter kRotation{Field::Rotation, false, 0x100u | 0x80000u, 0};
    static const Parameter kAdd{Field::ColourAdd, false, 0x200u, 0};
    static const Parameter kMultiply{Field::ColourMultiply, false, 0x400u | 0x100000u, 0};
    static const Parameter kPosition{Field::Position, false, 0x4000u, 0};
    static const Parameter kScale{Field::Scale, false, 0x8000u, 0};
    static const Parameter kOrigin{Field::Origin, false, 0x10000u, 0};
    static const Parameter kImageSpeed{Field::ImageSpeed, true, 0x20000u, 4};
    static const Parameter kImageIndex{Field::ImageIndex, true, 0x40000u, 8};
    static const Parameter kWidth{Field::Width, false, 0x400000u, 0x10};
    static const Parameter kHeight{Field::Height, false, 0x800000u, 0x20};
    switch (subType) {
        case kSubTypeGain: return &kGain;
        case kSubTypePitch: return &kPitch;
        case kSubTypeFalloff: return &kFalloff;
        case kSubTypeRotation:
        case kSubTypeImageAngle: return &kRotation;
        case kSubTypeBlendAdd: return &kAdd;
        case kSubTypeBlendMultiply:
        case kSubTypeImageBlend: return &kMultiply;
        case kSubTypePosition: return &kPosition;
        case kSubTypeScale: return &kScale;
        case kSubTypeOrigin: return &kOrigin;
        case kSubTypeImageSpeed: return &kImageSpeed;
        case kSubTypeImageIndex: return &kImageIndex;
        case kSubTypeWidth: return &kWidth;
        case kSubTypeHeight: return &kHeight;
        default: return nullptr;
    }
}

void UnpackColour(uint32_t colour, float* rgba) {
    // Lowest byte first: red, green, blue, alpha.
    for (int i = 0; i < 4; ++i) rgba[i] = float(double((colour >> (8 * i)) & 0xFF) / 255.0);
}

// The keyframe of the store active at a (the store's own search), null when none.
const KeyframeBase* KeyframeAt(const IKeyframeStore* store, float a, float endValue) {
    const int32_t i = store ? store->FindKeyframeAt(a, endValue) : -1;
    return i >= 0 ? store->keyframes[i] : nullptr;
}

}  // namespace

void EvaluateParameterTracks(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                             uint32_t inheritedMask) {
    if (!track || !node) return;
    // A creation bit says that a creation-only value has already been applied, and survives only
    // where the inherited mask allows it. Origin (0x10000) is never remembered: it is zeroed on
    // each pass, so even a creation-only origin has to be written again.
    uint32_t creation = uint32_t(node->creationMask) & inheritedMask & ~0x10000u;
    node->creationMask = int32_t(creation);
    node->xorigin = node->yorigin = 0.0f;
    // The low byte holds every paramFlag this pass can raise, so flags of the previous pass do not
    // linger.
    node->paramFlags &= ~0xFF;
    uint32_t set = 0;
    for (CSequenceBaseTrack* child = track->firstChild; child; child = child->nextTrack) {
        // Only real and colour children have values; bool and string ones are passed over.
        if (child->type != kTrackReal && child->type != kTrackColour) continue;
        if (!child->IsEnabled()) continue;
        // The mask keeps the shift within 32 bits for any subType.
        const uint32_t bit = 1u << (uint32_t(child->subType) & 31u);
        // A creation-only child is skipped once its bit is recorded. Otherwise it is applied and
        // recorded, unless an earlier child in this pass has set the property. An ordinary child
        // clears the bit, because it writes the property on every pass.
        if (child->creationOnly) {
            if (creation & bit) continue;
            if (!(set & bit)) creation |= bit;
        } else {
            creation &= ~bit;
        }
        const Parameter* p = ParameterOf(child->subType);
        if (!p) continue;
        if (p->realOnly && child->type != kTrackReal) continue;
        // A creation-only child never overrides what an earlier sibling wrote in this pass;
        // ordinary children do, so the last one wins.
        if (child->creationOnly && (set & p->bits)) continue;

        switch (p->field) {
            case Field::Gain: GetLinkedValue(child, 0, head, length, &node->gain); break;
            case Field::Pitch: GetLinkedValue(child, 0, head, length, &node->pitch); break;
            case Field::Falloff: GetLinkedValue(child, 0, head, length, &node->falloff); break;
            case Field::Rotation: GetLinkedValue(child, 0, head, length, &node->rotation); break;
            case Field::ColourAdd:
            case Field::ColourMultiply: {
                const bool multiply = p->field == Field::ColourMultiply;
                // White for multiply and zero for add leave a colour unchanged, and are what the
                // node gets if the lookup fails.
                uint32_t colour = multiply ? 0xFFFFFFFFu : 0u;
                GetLinkedValue(child, 0, head, length, &colour);
                UnpackColour(colour, multiply ? node->colormultiply : node->coloradd);
                break;
            }
            case Field::Position:
                GetLinkedValue(child, 0, head, length, &node->posx);
                GetLinkedValue(child, 1, head, length, &node->posy);
                break;
            case Field::Scale:
                GetLinkedValue(child, 0, head, length, &node->scalex);
                GetLinkedValue(child, 1, head, length, &node->scaley);
                break;
            case Field::Origin:
                GetLinkedValue(child, 0, head, length, &node->xorigin);
                GetLinkedValue(child, 1, head, length, &node->yorigin);
                break;
            case Field::ImageSpeed: {
                // This lookup comes first for a reason: it brings the row up to date that the
                // integral below reads.
                GetLinkedValue(child, 0, head, length, &node->imagespeed);
                // Stays at -1 unless an integral is found for the active keyframe.
                node->spriteTime = -1.0f;
                if (track->type != kTrackGraphic && track->type != kTrackInstance) break;
                const KeyframeBase* active = KeyframeAt(track->ResolveKeyframeStore(), head, length);
                // The integral must come from the same track that supplied the value, the end of
                // the link chain. Its type is tested before the cast to a parameter track.
                CSequenceBaseTrack* source = child->LinkChainEnd();
                if (!active || (source->type != kTrackReal && source->type != kTrackColour)) break;
                float integral = 0.0f;
                // Speed summed from the start of the active keyframe to the head: a steady 2 from
                // frame 10 to frame 25 gives 30.
                if (static_cast<CSequenceParameterTrack*>(source)->GetChannelIntegral(0, active->frame, head, &integral))
                    node->spriteTime = integral;
                break;
            }
            case Field::ImageIndex: GetLinkedValue(child, 0, head, length, &node->imageindex); break;
            case Field::Width: GetLinkedValue(child, 0, head, length, &node->width); break;
            case Field::Height: GetLinkedValue(child, 0, head, length, &node->height); break;
        }
        // Recorded even when the lookup found no value, so the property counts as driven either
        // way.
        set |= p->bits;
        node->paramFlags |= int32_t(p->paramFlag);
    }
    node->setMask = int32_t(set);
    // The inherited mask is applied again because the loop may have added bits it does not allow;
    // those children are then applied anew on the next pass.
    node->creationMask = int32_t(creation & inheritedMask & ~0x10000u);
}
