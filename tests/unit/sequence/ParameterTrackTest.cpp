// Parameter tracks: names to subTypes, the rows built from keyframes and curves, value and
// integral lookups, colour packing, rebuilds only after a signalled change, and the parameter
// pass that writes a track's children into its evaluation node.
#include <gtest/gtest.h>

#include <vector>

#include "../support/LineConsole.h"
#include "SequenceFixture.h"
#include "platform/Console.h"
#include "sequence/ParameterTracks.h"

namespace {

using seqtest::SequenceTables;

class ParameterTracks : public SequenceTables {
protected:
    template <class T>
    T* Track(int32_t subType = 0, bool creationOnly = false) {
        auto* t = Keep(new T);
        t->subType = subType;
        t->creationOnly = creationOnly;
        return t;
    }
    // A keyframe holding one key in channel 0 (or the given channel).
    template <class Key, class T>
    static Key* AddKey(T* track, float frame, float length, bool stretch = false, int32_t channel = 0) {
        auto* key = new Key;
        key->channel = channel;
        KeyChannelMap map;
        KeyChannelMap_Set(map, channel, key);
        EXPECT_TRUE(track->keyframeStore->AddKeyframe(frame, length, stretch, false, map));
        return key;
    }
    static CRealTrackKey* Real(CSequenceRealTrack* t, float frame, float length, float value, bool stretch = false) {
        CRealTrackKey* key = AddKey<CRealTrackKey>(t, frame, length, stretch);
        key->value = value;
        return key;
    }
    static CColorTrackKey* Colour(CSequenceColorTrack* t, float frame, float length, uint32_t colour) {
        CColorTrackKey* key = AddKey<CColorTrackKey>(t, frame, length);
        key->colour = colour;
        return key;
    }
    // A curve in the table with one channel per list of (x, y) points, linear.
    static CAnimCurve* Curve(const std::vector<std::vector<CurveSample>>& channels) {
        CAnimCurve* curve = AnimCurveManager::CreateCurve();
        for (const auto& points : channels) {
            auto* channel = new CAnimCurveChannel;
            curve->AddChannel(channel);
            for (const CurveSample& s : points) {
                auto* p = new CCurvePoint;
                p->posx = s.x;
                p->value = s.y;
                channel->AddPoint(p);
            }
        }
        return curve;
    }
    static std::vector<CurveSample> Row(CSequenceParameterTrack* t, int32_t c) {
        if (size_t(c) >= t->rows.size()) return {};
        return t->rows[size_t(c)].samples;
    }
    static void ExpectRow(const std::vector<CurveSample>& got, const std::vector<CurveSample>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
            EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
        }
    }
    static float Value(CSequenceParameterTrack* t, float head, int32_t channel = 0, float length = 30) {
        float v = -99;
        EXPECT_TRUE(t->GetValue(channel, head, length, &v)) << head;
        return v;
    }
};

TEST_F(ParameterTracks, SubTypesFollowNames) {
    struct Case {
        const char* name;
        int32_t subType;
    };
    const Case cases[] = {
        {"Position", 14}, {"POSITION", 14}, {"position", 14}, {"pos", 0},        {"scale", 15},
        {"gain", 5},      {"pitch", 6},     {"falloff", 7},   {"rotation", 8},   {"blend_add", 9},
        {"blend_multiply", 10}, {"mask", 12}, {"subject", 13}, {"origin", 16},  {"image_speed", 17},
        {"Image_Index", 18}, {"image_angle", 19}, {"image_blend", 20}, {"", 0}, {nullptr, 0},
    };
    auto* track = Track<CSequenceRealTrack>(3);
    for (const Case& c : cases) {
        Sequence_SetName(&track->name, c.name);
        TrackSubTypeFromName(track);
        EXPECT_EQ(track->subType, c.subType) << (c.name ? c.name : "(none)");
    }
}

TEST_F(ParameterTracks, RowsFromPlainKeys) {
    // Real keyframes at 0 (5, length 10) and 10 (7, length 1), interpolated.
    auto* real = Track<CSequenceRealTrack>();
    real->interpolation = 1;
    Real(real, 0, 10, 5);
    Real(real, 10, 1, 7);
    struct Case {
        float t, want;
    };
    for (const Case& c : {Case{5, 5}, Case{10, 7}, Case{20, 7}, Case{-3, 5}}) EXPECT_FLOAT_EQ(Value(real, c.t), c.want);
    ExpectRow(Row(real, 0), {{0, 5}, {10, 5}, {10, 7}});

    // The same bytes on a colour track's alpha: the hold ends a frame early, then blends.
    auto* colour = Track<CSequenceColorTrack>();
    colour->interpolation = 1;
    Colour(colour, 0, 10, 5u << 24);
    Colour(colour, 10, 1, 7u << 24);
    uint32_t packed = 0;
    ASSERT_TRUE(colour->GetValue(0, 9.5f, 30, &packed));
    EXPECT_EQ(packed >> 24, 6u);
    ExpectRow(Row(colour, 0), {{0, 5 / 255.0f}, {9, 5 / 255.0f}, {10, 7 / 255.0f}});

    // Stretched keyframes hold to the next one, the last to the length plus 1; a keyframe of
    // length 1 adds only its start.
    auto* stretched = Track<CSequenceRealTrack>();
    Real(stretched, 0, 1, 2, true);
    Real(stretched, 5, 1, 3);
    Real(stretched, 20, 1, 4, true);
    Value(stretched, 0);
    ExpectRow(Row(stretched, 0), {{0, 2}, {5, 2}, {5, 3}, {20, 4}, {31, 4}});
    EXPECT_FLOAT_EQ(Value(stretched, 4.5f), 2.0f);  // steps without interpolation
}

TEST_F(ParameterTracks, CurveKeysFillRowsPerChannel) {
    // Samples (0, 0), (1, 2) onto a keyframe at 10 of span 5.
    auto* direct = Track<CSequenceRealTrack>();
    direct->rows.resize(1);
    CurveChannelToRow(Curve({{{0, 0}, {1, 2}}}), direct, 0, 0, 10, 5, 1);
    ExpectRow(Row(direct, 0), {{10, 0}, {15, 2}});

    // A plain value in channel 0 feeds nothing to channel 1; a two-channel curve in channel 0
    // feeds channel 1 from its channel 1, and channel 3 from its last channel.
    auto* plain = Track<CSequenceRealTrack>();
    Real(plain, 0, 10, 5);
    float v = -1;
    EXPECT_FALSE(plain->GetValue(1, 0, 30, &v));
    EXPECT_EQ(v, -1.0f);
    auto* curved = Track<CSequenceRealTrack>();
    curved->interpolation = 1;
    CRealTrackKey* key = Real(curved, 0, 10, 5);
    key->curveIndex = Curve({{{0, 1}, {1, 1}}, {{0, 0}, {1, 8}}})->curveIndex;
    EXPECT_FLOAT_EQ(Value(curved, 5, 0), 1.0f);
    EXPECT_FLOAT_EQ(Value(curved, 5, 1), 4.0f);
    EXPECT_FLOAT_EQ(Value(curved, 5, 3), 4.0f);

    // A colour curve scaled by 1/255 into every row: below 0 packs to 0, above 1 to 255.
    auto* colour = Track<CSequenceColorTrack>();
    CColorTrackKey* ckey = Colour(colour, 0, 10, 0);
    ckey->curveIndex = Curve({{{0, -300}, {1, -300}}, {{0, 400}, {1, 400}}, {{0, 127.5f}, {1, 127.5f}}})->curveIndex;
    uint32_t packed = 1;
    ASSERT_TRUE(colour->GetValue(0, 2, 30, &packed));
    EXPECT_EQ(packed, 0x007F7FFFu);  // alpha 0, blue from the last channel 127, green 127, red 255
}

TEST_F(ParameterTracks, ColourPacking) {
    auto* colour = Track<CSequenceColorTrack>();
    CColorTrackKey* key = Colour(colour, 0, 10, 0);
    key->curveIndex = Curve({{{0, 255}, {1, 255}}, {{0, 255}, {1, 255}}, {{0, 127.5f}, {1, 127.5f}}, {{0, 0}, {1, 0}}})
                          ->curveIndex;
    uint32_t packed = 0;
    ASSERT_TRUE(colour->GetValue(0, 3, 30, &packed));
    EXPECT_EQ(packed, 0xFF007FFFu);
    // A plain key: its bytes come back as they went in.
    auto* plain = Track<CSequenceColorTrack>();
    Colour(plain, 0, 10, 0x80402010u);
    ASSERT_TRUE(plain->GetValue(0, 3, 30, &packed));
    EXPECT_EQ(packed, 0x80402010u);
    // Disabled or without keyframes: false, nothing written.
    packed = 7;
    plain->SetEnabled(false);
    EXPECT_FALSE(plain->GetValue(0, 3, 30, &packed));
    EXPECT_FALSE(Track<CSequenceColorTrack>()->GetValue(0, 3, 30, &packed));
    EXPECT_EQ(packed, 7u);
}

TEST_F(ParameterTracks, Integrals) {
    struct Case {
        std::vector<CurveSample> keys;  // (frame, value), length 1 each
        int32_t interpolation;
        float from, to, want;
    };
    const Case cases[] = {
        {{{0, 2}}, 0, 3, 7, 8},
        {{{0, 2}}, 0, 7, 3, 0},
        {{{0, 1}, {10, 1}}, 0, 15, 20, 5},   // the last value holds after the last sample
        {{{0, 1}, {10, 1}}, 0, -5, 0, 5},    // and the first before the first
        {{{0, 1}, {10, 3}}, 0, 0, 20, 40},   // steps: 10 x 1 + 10 x 3
        {{{0, 1}, {10, 3}}, 1, 0, 10, 20},   // lines: the trapezoid
        {{{0, 1}, {10, 3}}, 1, 5, 10, 12.5f},  // from inside a piece: starts at the value there
        {{{0, -4}, {10, -4}}, 0, 0, 5, 0},   // never below 0
    };
    for (const Case& c : cases) {
        auto* t = Track<CSequenceRealTrack>();
        t->interpolation = c.interpolation;
        for (const CurveSample& k : c.keys) Real(t, k.x, 1, k.y);
        Value(t, 0);  // builds the row
        float out = -1;
        ASSERT_TRUE(t->GetChannelIntegral(0, c.from, c.to, &out));
        EXPECT_FLOAT_EQ(out, c.want) << c.from << ".." << c.to;
    }
    // Nothing built yet, or disabled: false.
    auto* unbuilt = Track<CSequenceRealTrack>();
    Real(unbuilt, 0, 1, 1);
    float out = -1;
    EXPECT_FALSE(unbuilt->GetChannelIntegral(0, 0, 1, &out));
    Value(unbuilt, 0);
    unbuilt->SetEnabled(false);
    EXPECT_FALSE(unbuilt->GetChannelIntegral(0, 0, 1, &out));
    EXPECT_EQ(out, -1.0f);
}

TEST_F(ParameterTracks, RowsRebuildOnlyAfterASignalledChange) {
    LineConsole debug(&g_DebugConsole);
    auto* t = Track<CSequenceRealTrack>();
    CRealTrackKey* key = Real(t, 0, 10, 0);
    key->curveIndex = Curve({{{0, 1}, {1, 1}}})->curveIndex;
    CRealTrackKey* missing = Real(t, 20, 10, 0);
    missing->curveIndex = 40;  // no such curve
    EXPECT_FLOAT_EQ(Value(t, 5), 1.0f);
    const int64_t built = CSequenceParameterTrack::s_rebuildCount;
    EXPECT_EQ(debug.CountOf("Could not find anim curve.\n"), 1u);
    // Objects made elsewhere move the counter; nothing under the track changed.
    for (int i = 0; i < 3; ++i) {
        Keep(new CCurvePoint);
        EXPECT_FLOAT_EQ(Value(t, 5), 1.0f);
    }
    EXPECT_EQ(CSequenceParameterTrack::s_rebuildCount, built);
    EXPECT_EQ(debug.CountOf("Could not find anim curve.\n"), 1u);

    // An edited point of the key's table curve reaches the track through its store.
    CCurvePoint* point = AnimCurveManager::GetCurve(key->curveIndex)->channels[0]->points[0];
    point->value = 3;
    point->SignalChange();
    EXPECT_FLOAT_EQ(Value(t, 0), 3.0f);
    EXPECT_EQ(CSequenceParameterTrack::s_rebuildCount, built + 1);
    EXPECT_EQ(debug.CountOf("Could not find anim curve.\n"), 2u);
    Value(t, 0);
    EXPECT_EQ(CSequenceParameterTrack::s_rebuildCount, built + 1);

    // A row built empty (a plain key feeds channel 0 only) is not built again at every lookup.
    auto* plain = Track<CSequenceRealTrack>();
    Real(plain, 0, 10, 5);
    float v = 0;
    EXPECT_FALSE(plain->GetValue(1, 0, 30, &v));
    const int64_t empty = CSequenceParameterTrack::s_rebuildCount;
    Keep(new CCurvePoint);
    EXPECT_FALSE(plain->GetValue(1, 0, 30, &v));
    EXPECT_EQ(CSequenceParameterTrack::s_rebuildCount, empty);
}

// ---- the parameter pass ----

class ParameterPass : public ParameterTracks {
protected:
    TrackEvalNode* Node() { return Keep(new TrackEvalNode); }
    static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
};

TEST_F(ParameterPass, ColourMultiplyFromAColourChild) {
    auto* parent = Track<CSequenceGraphicTrack>();
    auto* blend = Track<CSequenceColorTrack>(kSubTypeBlendMultiply);
    parent->AddChild(blend);
    TrackEvalNode* node = Node();
    EvaluateParameterTracks(parent, 0, 30, node, kNoParent);
    const float white[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(node->colormultiply[i], white[i]);  // no keys: the preset
    EXPECT_EQ(uint32_t(node->setMask), 0x400u | 0x100000u);

    Colour(blend, 0, 10, 0xFF0000FFu);
    EvaluateParameterTracks(parent, 0, 30, node, kNoParent);
    const float red[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(node->colormultiply[i], red[i]);
}

TEST_F(ParameterPass, ChildrenWriteTheirFields) {
    auto* parent = Track<CSequenceGraphicTrack>();
    auto* position = Track<CSequenceRealTrack>(kSubTypePosition);
    KeyChannelMap both;
    for (int32_t c : {0, 1}) {
        auto* key = new CRealTrackKey;
        key->channel = c;
        key->value = c == 0 ? 4.0f : 6.0f;
        KeyChannelMap_Set(both, c, key);
    }
    ASSERT_TRUE(position->keyframeStore->AddKeyframe(0, 10, false, false, both));
    AddKey<CRealTrackKey>(position, 20, 10, false, 1);  // channel 1 only from frame 20
    auto* angle = Track<CSequenceRealTrack>(kSubTypeImageAngle);
    Real(angle, 0, 10, 90);
    auto* gain = Track<CSequenceColorTrack>(kSubTypeGain);  // gain takes real children only
    Colour(gain, 0, 10, 0x11223344u);
    auto* origin = Track<CSequenceRealTrack>(kSubTypeOrigin);
    Real(origin, 0, 10, 2);
    auto* flag = Track<CSequenceBoolTrack>(kSubTypePosition);  // no value to read: passed over
    auto* off = Track<CSequenceRealTrack>(kSubTypeScale);
    Real(off, 0, 10, 3);
    off->SetEnabled(false);
    for (CSequenceBaseTrack* c : std::vector<CSequenceBaseTrack*>{position, angle, gain, origin, flag, off}) parent->AddChild(c);

    TrackEvalNode* node = Node();
    node->paramFlags = 0x1FF;
    EvaluateParameterTracks(parent, 5, 30, node, kNoParent);
    EXPECT_EQ(node->posx, 4.0f);
    EXPECT_EQ(node->posy, 6.0f);
    EXPECT_EQ(node->rotation, 90.0f);
    EXPECT_EQ(node->gain, 1.0f);
    EXPECT_EQ(node->xorigin, 2.0f);
    EXPECT_EQ(node->scalex, 1.0f);
    EXPECT_EQ(uint32_t(node->setMask), 0x4000u | 0x100u | 0x80000u | 0x10000u);
    EXPECT_EQ(node->paramFlags, 0x100);  // the low byte cleared, nothing of it set
}

TEST_F(ParameterPass, CreationOnlyChildren) {
    // A plain and then a creation-only position child (the list runs from the last added): the
    // second never writes.
    auto* parent = Track<CSequenceGraphicTrack>();
    auto* once = Track<CSequenceRealTrack>(kSubTypePosition, true);
    Real(once, 0, 10, 50);
    auto* plain = Track<CSequenceRealTrack>(kSubTypePosition);
    Real(plain, 0, 10, 5);
    parent->AddChild(once);
    parent->AddChild(plain);
    TrackEvalNode* node = Node();
    for (int pass = 0; pass < 3; ++pass) {
        EvaluateParameterTracks(parent, float(pass), 30, node, kNoParent);
        EXPECT_EQ(node->posx, 5.0f) << pass;
    }

    // A lone creation-only child writes at the first evaluation only.
    auto* lone = Track<CSequenceGraphicTrack>();
    auto* child = Track<CSequenceRealTrack>(kSubTypePosition, true);
    child->interpolation = 1;
    Real(child, 0, 1, 10);
    Real(child, 10, 1, 20);
    lone->AddChild(child);
    TrackEvalNode* first = Node();
    EvaluateParameterTracks(lone, 0, 30, first, kNoParent);
    EXPECT_EQ(first->posx, 10.0f);
    EXPECT_EQ(uint32_t(first->creationMask), 0x4000u);
    EvaluateParameterTracks(lone, 5, 30, first, kNoParent);
    EXPECT_EQ(first->posx, 10.0f);
    EXPECT_EQ(first->setMask, 0);
    // An inherited mask without the bit lets it write again.
    EvaluateParameterTracks(lone, 5, 30, first, ~0x4000u);
    EXPECT_EQ(first->posx, 15.0f);
}

TEST_F(ParameterPass, ImageSpeedGivesTheSpriteTime) {
    for (bool graphic : {true, false}) {
        CSequenceBaseTrack* parent = nullptr;
        if (graphic) {
            auto* g = Track<CSequenceGraphicTrack>();
            AddKey<CGraphicTrackKey>(g, 0, 10);
            parent = g;
        } else {
            parent = Track<CSequenceGroupTrack>();
        }
        auto* speed = Track<CSequenceRealTrack>(kSubTypeImageSpeed);
        Real(speed, 0, 10, 2);
        parent->AddChild(speed);
        TrackEvalNode* node = Node();
        EvaluateParameterTracks(parent, 3, 30, node, kNoParent);
        EXPECT_EQ(node->imagespeed, 2.0f);
        EXPECT_EQ(node->spriteTime, graphic ? 6.0f : -1.0f);  // the integral since the keyframe began
        EXPECT_EQ(node->paramFlags & 4, 4);
    }
}

}  // namespace
