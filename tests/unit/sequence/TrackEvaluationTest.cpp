// Track evaluation: the node tree a sequence instance's tracks evaluate into (matrices, reuse,
// inheritance), the instances instance tracks place and show, the voices audio tracks start and
// steer, and nested sequences at their local times. Real instances, real voices on a manual null
// audio device, sequences built in C++.
#include <cmath>
#include <functional>

#include "SequenceWorld.h"
#include "platform/Matrix.h"
#include "sequence/ParameterTracks.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "sequence/TrackEvaluation.h"
#include "sprites/Sprite_Main.h"

namespace {

using namespace seqtest;

// Builds a small sequence by hand, plays single evaluation passes over it and checks the nodes,
// instances and voices that come out. The builders make tracks whose keyframes hold constant
// values, AddTrack or AddChild hangs them in the tree, and Evaluate moves the head and fills
// inst->activeTracks, which the tests then read. That node list outlives a pass, so a second
// Evaluate in the same test works on the nodes and voices the first one left. The derived fixtures
// for instance and audio tracks also run FirstUpdate once their track is in the sequence, and
// evaluate after that. The sprite table is global, so it is swapped in SetUp and put back in
// TearDown.
class TrackEvaluation : public SequenceWorld {
protected:
    void SetUp() override {
        SequenceWorld::SetUp();
        // The global table is pointed at m_sprites, a member that dies with the fixture, so the
        // old pointer and count must be kept for TearDown.
        m_savedItems = g_SpriteItems;
        m_savedCount = g_SpriteCount;
        // The origin is what graphic tracks are shifted by: a position of (100, 50) ends up as a
        // translation of (84, 34).
        sprite.xOrigin = sprite.yOrigin = 16;
        sprite.frameCount = 1;
        m_sprites[0] = &sprite;
        g_SpriteItems = m_sprites;
        g_SpriteCount = 1;
        seq = NewSequence();
        // As long as the default keyframes of the builders, so their values hold over the whole
        // sequence.
        seq->length = 60;
        inst = SequenceManager::NewInstance();
        inst->sequenceIndex = seq->sequenceIndex;
    }
    void TearDown() override {
        g_SpriteItems = m_savedItems;
        g_SpriteCount = m_savedCount;
        SequenceWorld::TearDown();
    }

    // A real track of that subType whose channels hold the values from frame 0 on.
    CSequenceRealTrack* Param(CSequenceBaseTrack* parent, int32_t subType, std::initializer_list<float> values) {
        auto* t = Track<CSequenceRealTrack>(kTrackReal);
        t->subType = subType;
        KeyChannelMap map;
        // Channels are numbered in list order from 0, so {100, 50} stores 100 in channel 0 and 50
        // in channel 1.
        int32_t channel = 0;
        for (float v : values) {
            auto* key = new CRealTrackKey;
            key->channel = channel;
            key->value = v;
            KeyChannelMap_Set(map, channel++, key);
        }
        EXPECT_TRUE(t->keyframeStore->AddKeyframe(0, 60, false, false, map));
        // With a null parent the track stays loose, and the caller hands it to the sequence
        // itself.
        if (parent) parent->AddChild(t);
        return t;
    }
    // The colour is packed with alpha in the top byte, then blue, green and red: the tests read
    // 0x80FF0000 back as alpha 128/255, blue 1 and red 0, and 0x00000040 as red 64/255.
    CSequenceColorTrack* ColourParam(CSequenceBaseTrack* parent, int32_t subType, uint32_t colour) {
        auto* t = Track<CSequenceColorTrack>(kTrackColour);
        t->subType = subType;
        KeyChannelMap map;
        auto* key = new CColorTrackKey;
        key->channel = 0;
        key->colour = colour;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(t->keyframeStore->AddKeyframe(0, 60, false, false, map));
        parent->AddChild(t);
        return t;
    }
    // The track is returned unattached. Its one key shows sprite 0, the fixture's sprite, for the
    // given stretch of frames.
    CSequenceGraphicTrack* Graphic(float frame = 0, float length = 60) {
        auto* t = Track<CSequenceGraphicTrack>(kTrackGraphic);
        KeyChannelMap map;
        auto* key = new CGraphicTrackKey;
        key->spriteIndex = 0;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(t->keyframeStore->AddKeyframe(frame, length, false, false, map));
        return t;
    }
    // One pass at the head, as the frame update runs it (identity root, the sequence pushed).
    void Evaluate(float head, float previous, float direction = 1.0f, bool force = false) {
        // The heads are stored in the instance as well as passed as arguments, so that code
        // reading either sees the same movement.
        inst->lastHeadPosition = previous;
        inst->headPosition = head;
        float world[16];
        Matrix_SetIdentity(*reinterpret_cast<Matrix*>(world));
        // The sequence has to be on the path stack during the pass: a sequence track that names it
        // again is refused because of this entry. The count after the pop shows that the pass
        // itself left the stack balanced.
        TrackPathStack_Push(seq);
        // The list head goes in by address, so the first pass can create the list and later passes
        // can reuse its nodes.
        EvaluateTracks(element, seq, inst, &inst->activeTracks, inst, world, nullptr, seq->firstTrack, head, previous,
                       direction, force);
        TrackPathStack_Pop();
        EXPECT_EQ(TrackPathStack_Count(), 0);
    }
    // Moves one frame forward onto the head. Frame 0 has no frame before it, so there the head
    // counts as standing; a node made in that pass is evaluated all the same.
    void Evaluate(float head) { Evaluate(head, head == 0.0f ? 0.0f : head - 1.0f); }
    // Counts siblings, not children. Nodes that an earlier pass left at the end of the list are
    // included, so the count can exceed the number of tracks just evaluated.
    static int32_t Count(const TrackEvalNode* n) {
        int32_t c = 0;
        for (; n; n = n->nextNode) ++c;
        return c;
    }
    static void ExpectTranslation(const TrackEvalNode* n, float x, float y) {
        for (int i = 0; i < 16; ++i) {
            // Elements 12 and 13 hold the translation and the multiples of 5 are the diagonal.
            // Comparing the full matrix also shows that no scale or rotation slipped in.
            const float want = i == 12 ? x : i == 13 ? y : (i % 5 == 0 ? 1.0f : 0.0f);
            EXPECT_NEAR(n->matrix[i], want, 1e-4f) << "m" << i;
        }
    }

    CSprite sprite;
    CSprite* m_sprites[1] = {};
    CSprite** m_savedItems = nullptr;
    int32_t m_savedCount = 0;
    CSequence* seq = nullptr;
    CSequenceInstance* inst = nullptr;
    SequenceElementState element;
};

// ---- nodes ----

TEST_F(TrackEvaluation, AGraphicTrackIsPlacedByItsPositionLessTheSpriteOrigin) {
    auto* graphic = Graphic();
    Param(graphic, kSubTypePosition, {100, 50});
    seq->AddTrack(graphic);
    Param(nullptr, kSubTypePosition, {7, 7});
    // Added after the graphic track, so it stands first in the list; the first node must still
    // belong to the graphic track.
    seq->AddTrack(Param(nullptr, kSubTypeRotation, {45}));  // a lone parameter track: no node
    Evaluate(0);
    ASSERT_EQ(Count(inst->activeTracks), 1);
    const TrackEvalNode* node = inst->activeTracks;
    EXPECT_EQ(node->track, graphic);
    EXPECT_EQ(node->value0, 0);  // the sprite
    EXPECT_EQ(node->parentNode, nullptr);
    ExpectTranslation(node, 84, 34);
}

TEST_F(TrackEvaluation, DisabledTracksTakeNoNodeAndNodesAreReusedByPosition) {
    auto* a = Graphic();
    auto* b = Graphic();
    auto* c = Graphic();
    // AddTrack inserts at the front, so the tracks go in backwards to get the order a, b, c.
    seq->AddTrack(c);
    seq->AddTrack(b);
    seq->AddTrack(a);  // list order a, b, c
    Evaluate(0);
    ASSERT_EQ(Count(inst->activeTracks), 3);
    // These pointers are kept to prove identity: the second pass must return the same node
    // objects, not equal new ones.
    TrackEvalNode* first = inst->activeTracks;
    TrackEvalNode* second = first->nextNode;
    b->SetEnabled(false);
    Evaluate(1);
    // c moved up into b's node; the third node stays as it was; nothing new was made.
    EXPECT_EQ(inst->activeTracks, first);
    EXPECT_EQ(first->nextNode, second);
    EXPECT_EQ(first->track, a);
    EXPECT_EQ(second->track, c);
    EXPECT_EQ(second->nextNode->track, c);
    // Still 0 from the first pass, although the head has moved to 1: the pass did not touch this
    // node. Its track pointer alone could not show that, since it names c either way.
    EXPECT_EQ(second->nextNode->lastEvalPosition, 0.0f);
}

// A clip mask's mask and subject take nodes under its node whether they are its children (as the
// data file keeps them), given through its "mask" and "subject" properties alone, or both; a part
// that is both takes one node, and a part that holds the clip mask is not entered again.
TEST_F(TrackEvaluation, AClipMasksPartsTakeOneNodeEachHoweverTheyAreGiven) {
    const struct Case {
        const char* name;
        bool maskChild, subjectChild, maskProperty, subjectProperty;
    } cases[] = {
        {"children", true, true, false, false},
        {"properties", false, false, true, true},
        {"mask both, subject property", true, false, true, true},
        {"mask child, subject property", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tracks and nodes are both dropped before a case. Nodes left from the case before would
        // otherwise be reused, and leftovers would spoil the counts below.
        seq->firstTrack = nullptr;
        inst->activeTracks = nullptr;
        auto* clip = Track<CSequenceClipMaskTrack>(kTrackClipMask);
        auto* mask = Track<CSequenceBaseTrack>(kTrackClipMaskMask);
        auto* subject = Track<CSequenceBaseTrack>(kTrackClipMaskSubject);
        auto* hole = Graphic();
        Param(hole, kSubTypePosition, {4, 4});
        mask->AddChild(hole);
        subject->AddChild(Graphic());
        if (c.maskChild) clip->AddChild(mask);
        if (c.subjectChild) clip->AddChild(subject);
        // A part that is not a child is reachable through this property alone, so in the
        // "properties" case both nodes depend on it.
        if (c.maskProperty) clip->SetMaskTrack(mask);
        if (c.subjectProperty) clip->SetSubjectTrack(subject);
        seq->AddTrack(clip);
        Evaluate(0);
        ASSERT_EQ(Count(inst->activeTracks), 1);
        const TrackEvalNode* clipNode = inst->activeTracks;
        ASSERT_EQ(Count(clipNode->firstChildNode), 2);
        const TrackEvalNode* maskNode = nullptr;
        // The order of the two parts is not part of the check, so the mask's node is found by its
        // track pointer.
        for (const TrackEvalNode* n = clipNode->firstChildNode; n; n = n->nextNode) {
            EXPECT_TRUE(n->track == mask || n->track == subject);
            EXPECT_EQ(n->parentNode, clipNode);
            if (n->track == mask) maskNode = n;
        }
        ASSERT_NE(maskNode, nullptr);
        ASSERT_EQ(Count(maskNode->firstChildNode), 1);
        ExpectTranslation(maskNode->firstChildNode, -12, -12);  // the hole's position less the origin
    }
    // A mask that holds its own clip mask: the inner clip mask does not enter it again.
    seq->firstTrack = nullptr;
    inst->activeTracks = nullptr;
    auto* clip = Track<CSequenceClipMaskTrack>(kTrackClipMask);
    auto* mask = Track<CSequenceBaseTrack>(kTrackClipMaskMask);
    clip->SetMaskTrack(mask);
    // This closes the circle clip, mask, clip. The walk ends because the inner clip mask gets a
    // node but finds its mask already being entered, so that node has no children.
    mask->AddChild(clip);
    seq->AddTrack(clip);
    Evaluate(0);
    const TrackEvalNode* maskNode = inst->activeTracks->firstChildNode;
    ASSERT_NE(maskNode, nullptr);
    EXPECT_EQ(maskNode->track, mask);
    ASSERT_EQ(Count(maskNode->firstChildNode), 1);
    EXPECT_EQ(maskNode->firstChildNode->track, clip);
    EXPECT_EQ(maskNode->firstChildNode->firstChildNode, nullptr);
}

TEST_F(TrackEvaluation, AStandingHeadRedoesNeitherParametersNorMatrix) {
    auto* graphic = Graphic();
    Param(graphic, kSubTypePosition, {100, 50});
    seq->AddTrack(graphic);
    Evaluate(5);
    TrackEvalNode* node = inst->activeTracks;
    // The planted 1000 and -1 are values the track could not produce, so finding them later proves
    // that nothing was recomputed.
    node->posx = 1000;  // kept: no parameter pass reads the track again
    node->matrix[12] = -1;
    // Previous and current head are equal and the node was already evaluated at 5, which is what
    // lets the pass skip the work.
    Evaluate(5, 5);
    EXPECT_EQ(node->posx, 1000.0f);
    EXPECT_EQ(node->matrix[12], -1.0f);
    // Forced (a re-evaluated parent), both are redone.
    Evaluate(5, 5, 1.0f, true);
    EXPECT_EQ(node->posx, 100.0f);
    ExpectTranslation(node, 84, 34);
}

TEST_F(TrackEvaluation, ChildrenAreOffsetByTheParentsOriginUnlessItsTraitsSayNot) {
    auto* group = Track<CSequenceGroupTrack>(kTrackGroup);
    Param(group, kSubTypeOrigin, {10, 20});
    auto* child = Graphic();
    Param(child, kSubTypePosition, {16, 16});
    group->AddChild(child);
    seq->AddTrack(group);
    Evaluate(0);
    const TrackEvalNode* groupNode = inst->activeTracks;
    const TrackEvalNode* childNode = groupNode->firstChildNode;
    ASSERT_NE(childNode, nullptr);
    EXPECT_EQ(childNode->parentNode, groupNode);
    // The group has no position, so its origin alone moves it: 0 - 10 and 0 - 20.
    ExpectTranslation(groupNode, -10, -20);
    // The position 16 less the sprite origin 16 gives 0, and the group's origin is added to that.
    // The group's own translation of -10, -20 does not appear here: a node's matrix is relative to
    // its parent.
    ExpectTranslation(childNode, 0 + 10, 0 + 20);
    group->traits = 1;
    // The head has to move, here from 0 to 1, for the child's matrix to be rebuilt under the
    // changed traits.
    Evaluate(1);
    ExpectTranslation(childNode, 0, 0);
}

TEST_F(TrackEvaluation, TheTrackTransformIsOriginScaleRotationThenPosition) {
    float m[16];
    Matrix_SetIdentity(*reinterpret_cast<Matrix*>(m));
    BuildTrackTransform(m, 100, 50, 2, 3, 90, 4, 5);
    // The origin (4, 5) lands on the position; (5, 5) is 1 to the right of it: scaled by 2 and
    // turned by 90 degrees (y down: x goes to -y).
    auto apply = [&](float x, float y) {
        // Points are row vectors multiplied from the left, which is why the translation sits in
        // elements 12 and 13.
        return std::pair<float, float>{x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]};
    };
    const auto [ox, oy] = apply(4, 5);
    EXPECT_NEAR(ox, 100, 1e-4);
    EXPECT_NEAR(oy, 50, 1e-4);
    const auto [px, py] = apply(5, 5);
    EXPECT_NEAR(px, 100, 1e-4);
    EXPECT_NEAR(py, 48, 1e-4);
    // (4, 6) is 1 below the origin: (0, 1) scaled by 3 is (0, 3), turned by 90 degrees it is (3,
    // 0), and added to the position it gives (103, 50). Together with the point before it, this
    // shows that scaling comes before the turn, since the x scale 2 ends up along y and the y
    // scale 3 along x.
    const auto [qx, qy] = apply(4, 6);
    EXPECT_NEAR(qx, 103, 1e-4);
    EXPECT_NEAR(qy, 50, 1e-4);
    // Applied on the right of what the matrix held.
    float t[16];
    Matrix_SetIdentity(*reinterpret_cast<Matrix*>(t));
    t[12] = 1;
    BuildTrackTransform(t, 100, 50, 1, 1, 0, 0, 0);
    EXPECT_EQ(t[12], 101.0f);
}

// ---- inheritance ----

TEST_F(TrackEvaluation, ChildrenInheritColourGainPitchFalloffAndImageValues) {
    struct Case {
        int32_t subType;
        float parent, child;  // NAN: the child has none
        float want;
        float TrackEvalNode::*field;
    };
    // Gain, pitch, falloff and image speed multiply down the tree, as in 2 x 3 = 6 for pitch,
    // while the image index adds, as in 2 + 3 = 5. A child without a value of its own takes over
    // the parent's.
    const Case cases[] = {
        {kSubTypeGain, 0.5f, NAN, 0.5f, &TrackEvalNode::gain},
        {kSubTypeGain, 0.5f, 0.5f, 0.25f, &TrackEvalNode::gain},
        {kSubTypePitch, 2.0f, 3.0f, 6.0f, &TrackEvalNode::pitch},
        {kSubTypeFalloff, 4.0f, NAN, 4.0f, &TrackEvalNode::falloff},
        {kSubTypeFalloff, 4.0f, 0.5f, 2.0f, &TrackEvalNode::falloff},
        {kSubTypeImageSpeed, 2.0f, 1.5f, 3.0f, &TrackEvalNode::imagespeed},
        {kSubTypeImageIndex, 2.0f, NAN, 2.0f, &TrackEvalNode::imageindex},
        {kSubTypeImageIndex, 2.0f, 3.0f, 5.0f, &TrackEvalNode::imageindex},
    };
    for (const Case& c : cases) {
        // Frees what the previous case, or SetUp, built. seq and inst are therefore made anew
        // before anything uses them.
        Sequence_FreeAll();
        seq = NewSequence();
        seq->length = 60;
        inst = SequenceManager::NewInstance();
        inst->sequenceIndex = seq->sequenceIndex;
        auto* group = Track<CSequenceGroupTrack>(kTrackGroup);
        Param(group, c.subType, {c.parent});
        auto* child = Track<CSequenceGroupTrack>(kTrackGroup);
        // NAN does not compare equal even to itself, so the "no value" mark has to be tested with
        // isnan.
        if (!std::isnan(c.child)) Param(child, c.subType, {c.child});
        group->AddChild(child);
        seq->AddTrack(group);
        Evaluate(0);
        EXPECT_FLOAT_EQ(inst->activeTracks->firstChildNode->*c.field, c.want) << c.subType << " " << c.child;
    }
}

TEST_F(TrackEvaluation, ColourMultiplyIsCopiedOrMultipliedAndColourAddIsAdded) {
    auto* group = Track<CSequenceGroupTrack>(kTrackGroup);
    // The parent's alpha byte is 0xFF, that is 1, so it leaves the children's alpha unchanged and
    // just the three colour channels darken.
    ColourParam(group, kSubTypeBlendMultiply, 0xFF808080u);  // half grey
    ColourParam(group, kSubTypeBlendAdd, 0x00000040u);
    auto* plain = Track<CSequenceGroupTrack>(kTrackGroup);
    auto* own = Track<CSequenceGroupTrack>(kTrackGroup);
    ColourParam(own, kSubTypeBlendMultiply, 0x80FF0000u);
    ColourParam(own, kSubTypeBlendAdd, 0x00000040u);
    group->AddChild(own);
    group->AddChild(plain);  // plain first
    seq->AddTrack(group);
    Evaluate(0);
    const TrackEvalNode* p = inst->activeTracks->firstChildNode;
    const TrackEvalNode* o = p->nextNode;
    const float grey = 128.0f / 255.0f;
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p->colormultiply[i], grey) << i;
    EXPECT_FLOAT_EQ(p->colormultiply[3], 1.0f);
    EXPECT_FLOAT_EQ(p->coloradd[0], 64.0f / 255.0f);
    // Own blue 1 and alpha 0.5, times the parent's.
    EXPECT_FLOAT_EQ(o->colormultiply[0], 0.0f);
    // Own blue 1 times the parent's 128/255.
    EXPECT_FLOAT_EQ(o->colormultiply[2], grey);
    EXPECT_FLOAT_EQ(o->colormultiply[3], 128.0f / 255.0f);
    // Two times 0x40 is added up: 64/255 + 64/255 = 128/255.
    EXPECT_FLOAT_EQ(o->coloradd[0], 128.0f / 255.0f);
    EXPECT_EQ(o->setMask & 0x100600, 0x100600);
}

// ---- instance tracks ----

class InstanceTracks : public TrackEvaluation {
protected:
    // An instance track with keyframes at 0 and 10 (one instance each), made by the creation walk.
    CSequenceInstanceTrack* TwoKeyframes() {
        auto* track = Track<CSequenceInstanceTrack>(kTrackInstance);
        InstanceKeyframe(track, 0, {object});
        InstanceKeyframe(track, 10, {other});
        seq->AddTrack(track);
        // The creation walk has to run after AddTrack, or there would be no instances to find.
        // Parameter tracks may still be added afterwards, because evaluation is what reads them.
        FirstUpdate(inst);
        return track;
    }
    // The index follows creation order: 0 is the instance of the keyframe at 0, and 1 that of the
    // keyframe at 10. It is looked up by id, so the result can be null.
    CInstance* Made(size_t i) { return Find(inst->createdInstances[i].second.instanceId); }
};

TEST_F(InstanceTracks, OnlyTheActiveKeyframesInstanceIsShownAndPlaced) {
    auto* track = TwoKeyframes();
    Param(track, kSubTypePosition, {30, 40});
    Evaluate(0);
    CInstance* first = Made(0);
    CInstance* second = Made(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->m_instFlags & INSTFLAG_VISIBLE);
    EXPECT_FALSE(second->m_instFlags & INSTFLAG_VISIBLE);
    // The position arrives unchanged: unlike for graphic tracks, no sprite origin is subtracted.
    EXPECT_EQ(first->m_x, 30.0f);
    EXPECT_EQ(first->m_y, 40.0f);
    // The hidden instance is not moved along; it gets its place when its own keyframe becomes
    // active, as at 10 below.
    EXPECT_EQ(second->m_x, 0.0f);
    EXPECT_EQ(inst->activeTracks->value0, first->m_id);
    for (CInstance* i : {first, second}) {
        EXPECT_TRUE(i->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE);
        EXPECT_EQ(i->m_pSequenceInstance, inst);
    }
    // Unmarked (as a pause does), the next pass marks them again; at 10 the other is shown.
    inst->SetInstancesInSequence(false);
    Evaluate(10);
    EXPECT_FALSE(first->m_instFlags & INSTFLAG_VISIBLE);
    EXPECT_TRUE(second->m_instFlags & INSTFLAG_VISIBLE);
    EXPECT_EQ(second->m_x, 30.0f);
    // The mark comes back for the hidden instance too, so marking does not depend on which
    // keyframe is active.
    EXPECT_EQ(first->m_pSequenceInstance, inst);
    // Between keyframes nothing is active: the node names no instance.
    Evaluate(5);
    EXPECT_EQ(inst->activeTracks->value0, -4);
}

TEST_F(InstanceTracks, MirroredMatricesFlipYOrXWithTheAngle) {
    struct Case {
        float scalex, scaley;
        float xscale, yscale;
    };
    for (const Case& c : {Case{1, -1, 1, -1}, Case{-1, 1, -1, 1}}) {
        const TrackPlacement p = DecomposeTrackMatrix(
            [&] {
                // Static because the lambda returns a pointer to it, which must stay valid after
                // the call. It is reset to identity each time, since BuildTrackTransform
                // multiplies onto what the matrix already holds.
                static float m[16];
                Matrix_SetIdentity(*reinterpret_cast<Matrix*>(m));
                BuildTrackTransform(m, 0, 0, c.scalex, c.scaley, 0, 0, 0);
                return m;
            }(),
            0.0f);
        EXPECT_FLOAT_EQ(p.xscale, c.xscale);
        EXPECT_FLOAT_EQ(p.yscale, c.yscale);
        // scalex -1: the extracted 180 (or -180) differs from the node's 0, less 180.
        const float angle = c.scalex < 0 ? std::fmod(p.angle + 360.0f, 360.0f) : p.angle;
        // The angle may come out a full turn off: -180 less 180 is -360, which the fmod above
        // brings to 0. The unmirrored case is compared as it is.
        EXPECT_NEAR(angle, 0.0f, 1e-3) << p.angle;
    }
    // Through a track: scaley -1 reaches the instance as yscale -1, angle 0.
    auto* track = TwoKeyframes();
    Param(track, kSubTypeScale, {1, -1});
    Evaluate(0);
    EXPECT_FLOAT_EQ(Made(0)->m_imageYScale, -1.0f);
    EXPECT_FLOAT_EQ(Made(0)->m_imageXScale, 1.0f);
    EXPECT_FLOAT_EQ(Made(0)->m_imageAngle, 0.0f);
}

TEST_F(InstanceTracks, BlendAndAlphaComeFromTheNodeAndTheElement) {
    auto* track = TwoKeyframes();
    ColourParam(track, kSubTypeBlendMultiply, 0x80FF8000u);  // blue 1, green 0.5, red 0, alpha 0.5
    Evaluate(0);
    // The blend holds the three colour bytes without the alpha byte, which goes to the instance's
    // alpha instead.
    EXPECT_EQ(Made(0)->m_imageBlend, 0xFF8000u);
    EXPECT_FLOAT_EQ(Made(0)->m_imageAlpha, 128.0f / 255.0f);
    // The element's colour and alpha scale them.
    element.blend = 0xFF00FF80u;  // red 0x80, green 0xFF, blue 0
    element.alpha = 0.5f;
    // The head stands, so the node is not recomputed, yet the element's new colour and alpha still
    // have to reach the instance.
    Evaluate(0, 0);
    // The product is taken per channel: blue 1 x 0 = 0, green 128/255 x 1 = 0x80, red 0 x 128/255
    // = 0.
    EXPECT_EQ(Made(0)->m_imageBlend, 0x008000u);
    EXPECT_FLOAT_EQ(Made(0)->m_imageAlpha, 0.5f * 128.0f / 255.0f);
}

TEST_F(InstanceTracks, AnImageSpeedTrackTakesTheIndexFromTheEmbeddedSequence) {
    CSequence* embedded = NewSequence();
    embedded->length = 4;
    embedded->playbackSpeed = 30;  // as the outer sequence: one frame of it per frame
    embedded->playbackSpeedType = 0;
    embedded->loopmode = 1;
    auto* frames = Track<CSequenceSpriteFramesTrack>(kTrackSpriteFrames);
    for (int32_t k = 0; k < 4; ++k) {
        KeyChannelMap frameMap;
        auto* frameKey = new CSpriteFramesTrackKey;
        // The images count down 7, 6, 5, 4, so an image index can't be mistaken for the position
        // of its key.
        frameKey->imageIndex = 7 - k;
        KeyChannelMap_Set(frameMap, 0, frameKey);
        ASSERT_TRUE(frames->keyframeStore->AddKeyframe(float(k), 1, false, false, frameMap));
    }
    embedded->AddTrack(frames);
    sprite.sequence = embedded;
    auto* track = Track<CSequenceInstanceTrack>(kTrackInstance);
    KeyChannelMap map;
    auto* key = new CInstanceTrackKey;
    key->objectIndex = object;
    KeyChannelMap_Set(map, 0, key);
    // Built by hand with a length of 10, so the keyframe is still active when the head stands at
    // 3.
    ASSERT_TRUE(track->keyframeStore->AddKeyframe(0, 10, false, false, map));
    seq->AddTrack(track);
    FirstUpdate(inst);
    Param(track, kSubTypeImageSpeed, {2});
    // Gives the instance the fixture's sprite, and through it the embedded sequence that the image
    // is looked up in.
    Made(0)->m_spriteIndex = 0;
    // spriteTime = 2 x 3 = 6 frames; looped over 4: key 2.
    Evaluate(3);
    EXPECT_FLOAT_EQ(Made(0)->m_imageSpeed, 2.0f);
    EXPECT_FLOAT_EQ(inst->activeTracks->spriteTime, 6.0f);
    // Key 2 shows image 7 - 2 = 5.
    EXPECT_FLOAT_EQ(Made(0)->m_imageIndex, 5.0f);
    // Cuts the sprite loose from the embedded sequence before the fixture is torn down.
    sprite.sequence = nullptr;
}

// ---- sprite messages of graphic tracks ----

class GraphicSpriteMessages : public TrackEvaluation {
protected:
    void SetUp() override {
        // The base comes first because it creates the sequence and fills in the sprite that the
        // lines below change.
        TrackEvaluation::SetUp();
        embedded = EmbeddedSpriteSequence(2, "m");
        sprite.sequence = embedded;
        // More than one frame is needed: with a single one no embedded message is queued.
        sprite.frameCount = 4;
        seq->loopmode = 1;
        graphic = Graphic(0, 60);
        seq->AddTrack(graphic);
    }
    void TearDown() override {
        sprite.sequence = nullptr;
        // The queue is global, so entries left here would turn up in the next test.
        g_SpriteMessageQueue.clear();
        TrackEvaluation::TearDown();
    }
    CSequence* embedded = nullptr;
    CSequenceGraphicTrack* graphic = nullptr;
};

TEST_F(GraphicSpriteMessages, TheEmbeddedMessagesMetAreQueuedWithTheInstancesId) {
    // A forward step meets a key at its start but not at its end: 1 to 2 misses the message at 2,
    // and 2 to 3 gets it. At 60 against 30, frames 1 to 2 become 2 to 4 and pass it. Frames 6 to 7
    // fold to 2 to 3 in the 4-frame loop. Backwards from 2 to 1 the starting frame counts as well.
    const struct Case {
        const char* name;
        float embeddedSpeed;
        int32_t embeddedType;
        float from, to;
        size_t queued;
    } cases[] = {
        {"one embedded frame a frame, short of 2", 30, 0, 1, 2, 0},
        {"one embedded frame a frame, over 2", 30, 0, 2, 3, 1},
        {"looped into the second round", 30, 0, 6, 7, 1},
        {"two embedded frames a frame, wrapping", 60, 0, 1, 2, 1},
        {"backwards onto 1", 30, 0, 2, 1, 1},
        {"a head that stands", 30, 0, 2, 2, 0},
        {"per game frame: times the frame rate", 1, 1, 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        embedded->playbackSpeed = c.embeddedSpeed;
        embedded->playbackSpeedType = c.embeddedType;
        g_SpriteMessageQueue.clear();
        // Forced, so that the cases do not depend on where the head stood in the one before. The
        // direction is taken from the two heads, and a standing head counts as forwards.
        Evaluate(c.to, c.from, c.to < c.from ? -1.0f : 1.0f, true);
        ASSERT_EQ(g_SpriteMessageQueue.size(), c.queued);
        for (const SequenceQueueEntry& e : g_SpriteMessageQueue) {
            EXPECT_EQ(e.id, inst->instanceId);
            EXPECT_EQ(e.keyframe, embedded->messageEventKeyframes->keyframes[0]);
        }
    }
}

TEST_F(GraphicSpriteMessages, NothingIsQueuedWhereTheImageDoesNotFollowTheEmbeddedSequence) {
    embedded->playbackSpeed = 30;
    // Kept for undoing the second case: AddTrack puts the group in front of it, and setting
    // firstTrack back takes the group out again.
    CSequenceBaseTrack* frames = embedded->firstTrack;
    auto* group = Track<CSequenceGroupTrack>(kTrackGroup);
    const struct {
        const char* name;
        std::function<void()> change, undo;
    } cases[] = {
        {"one frame", [&] { sprite.frameCount = 1; }, [&] { sprite.frameCount = 4; }},
        {"no sprite-frames head", [&] { embedded->AddTrack(group); }, [&] { embedded->firstTrack = frames; }},
        {"an outer speed of 0", [&] { seq->playbackSpeed = 0; }, [&] { seq->playbackSpeed = 30; }},
        {"an image index track", [&] { Param(graphic, kSubTypeImageIndex, {1}); }, [] {}},
    };
    // The image index case has an empty undo and leaves its track on the graphic track, so it has
    // to stay last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_SpriteMessageQueue.clear();
        Evaluate(3, 2, 1.0f, true);
        // Run before each change, this also proves that the undo of the previous case restored the
        // messages; without it an empty queue later could have the wrong cause.
        ASSERT_EQ(g_SpriteMessageQueue.size(), 1u);  // as it was
        c.change();
        g_SpriteMessageQueue.clear();
        Evaluate(3, 2, 1.0f, true);
        EXPECT_TRUE(g_SpriteMessageQueue.empty());
        c.undo();
    }
}

TEST_F(GraphicSpriteMessages, AnImageSpeedTrackTimesTheEmbeddedSequence) {
    // Equal to the outer speed, so the image speed track alone sets the pace.
    embedded->playbackSpeed = 30;
    Param(graphic, kSubTypeImageSpeed, {0.5f});
    // Sprite time 0.5 x 4 = 2, reached from 1.5: the key at 2 is not met yet; then 2 to 2.5 meets it.
    Evaluate(4, 3, 1.0f, true);
    EXPECT_TRUE(g_SpriteMessageQueue.empty());
    Evaluate(5, 4, 1.0f, true);
    EXPECT_EQ(g_SpriteMessageQueue.size(), 1u);
}

// ---- audio tracks ----

class AudioTracks : public TrackEvaluation {
protected:
    // The tests use one audio track each, so the first entry is theirs. It is read afresh after a
    // pass, because the voice id in it changes.
    AudioEmitterEntry& Entry() { return inst->audioEmitters.front().second; }
    CSequenceAudioTrack* Keyed(float frame, float length) {
        auto* track = Track<CSequenceAudioTrack>(kTrackAudio);
        KeyChannelMap map;
        auto* key = new CAudioTrackKey;
        key->soundIndex = 0;
        key->playbackMode = 1;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(track->keyframeStore->AddKeyframe(frame, length, false, false, map));
        seq->AddTrack(track);
        FirstUpdate(inst);
        return track;
    }
};

TEST_F(AudioTracks, TheActiveKeyframePlaysOnItsEmitterAtTheHeadsOffset) {
    seq->playbackSpeed = 200;
    // The three volumes are chosen to multiply: instance 0.8 x sequence 0.5 x track 0.5 = 0.2 on
    // the emitter.
    seq->volume = 0.5f;
    inst->volume = 0.8f;
    auto* track = Keyed(4, 20);
    Param(track, kSubTypeGain, {0.5f});
    Param(track, kSubTypePosition, {30, 40});
    element.layerX = 0;
    Evaluate(2);
    // Frame 2 lies before the keyframe at 4, and -1 stands for no voice.
    EXPECT_EQ(Entry().voiceId, -1);
    Evaluate(9, 8);
    const int32_t voice = Entry().voiceId;
    ASSERT_GE(voice, 0);
    // (9 - 4) frames at 200 frames a second.
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.025, 1e-3);
    EXPECT_NEAR(Audio_GetEmitterGain(Entry().emitterId), 0.8 * 0.5 * 0.5, 1e-6);
    double at[3];
    Audio_GetEmitterPosition(Entry().emitterId, at);
    EXPECT_EQ(at[0], 30.0);
    EXPECT_EQ(at[1], 40.0);
    EXPECT_EQ(at[2], 0.0);
    EXPECT_EQ(inst->activeTracks->value0, Entry().emitterId);
    EXPECT_EQ(inst->activeTracks->value1, voice);
    // Moving on keeps the voice; leaving the keyframe stops it.
    Evaluate(10, 9);
    EXPECT_EQ(Entry().voiceId, voice);
    // The keyframe covers frames 4 to 24, so 30 is past its end.
    Evaluate(30, 10);
    EXPECT_EQ(Entry().voiceId, -1);
    EXPECT_FALSE(Audio_IsPlaying(voice));
}

TEST_F(AudioTracks, BackwardsRestartsFromTheKeyframesEnd) {
    seq->playbackSpeed = 200;
    Keyed(4, 20);
    Evaluate(9, 8);
    const int32_t forward = Entry().voiceId;
    ASSERT_GE(forward, 0);
    // The turn does not steer the running voice but replaces it, so the id has to differ. Its
    // start is measured from the end: 15 frames at 200 a second are 0.075 seconds.
    Evaluate(8, 9, -1.0f);
    ASSERT_GE(Entry().voiceId, 0);
    EXPECT_NE(Entry().voiceId, forward);
    EXPECT_EQ(Entry().direction, -1);
    // 4 + 20 - 1 - 8 = 15 frames from the end.
    EXPECT_NEAR(Audio_GetTrackPos(Entry().voiceId), 0.075, 1e-3);
}

TEST_F(AudioTracks, AStandingHeadRestartsTheVoiceEveryPass) {
    Keyed(0, 20);
    Evaluate(5, 4);
    const int32_t first = Entry().voiceId;
    // Equal heads make a standing head. A voice id is therefore good for one pass here and must
    // not be kept across passes.
    Evaluate(5, 5);
    const int32_t second = Entry().voiceId;
    Evaluate(5, 5);
    EXPECT_NE(first, second);
    EXPECT_NE(second, Entry().voiceId);
    EXPECT_GE(Entry().voiceId, 0);
}

TEST_F(AudioTracks, PausedOrFinishedInstancesStopTheirVoicesAndStartNone) {
    Keyed(0, 20);
    // The first round pauses the instance and the second finishes it, so one flag at a time is set
    // and each is shown to be enough.
    for (bool paused : {true, false}) {
        Evaluate(5, 4);
        const int32_t voice = Entry().voiceId;
        ASSERT_GE(voice, 0);
        inst->paused = paused;
        inst->finished = !paused;
        Evaluate(6, 5);
        EXPECT_EQ(Entry().voiceId, -1);
        EXPECT_FALSE(Audio_IsPlaying(voice));
        EXPECT_EQ(inst->activeTracks->value1, -1);
        // Both flags are cleared so that the next round can start a voice again.
        inst->paused = inst->finished = false;
    }
}

// ---- nested sequences ----

TEST_F(TrackEvaluation, NestedLocalTimesFollowSpeedTypesAndLoopModes) {
    struct Case {
        int32_t outerType;
        float outerSpeed, innerSpeed;
        // Mode 0 holds at the end, mode 1 wraps and mode 2 turns back. At head 21 the nested time
        // is 11: wrapped over 8 it is 3, and turned back it is 8 - 3 = 5, running backwards. At 27
        // it is 17, which is 1 into the second forward leg.
        int32_t loop;
        float head;
        float want;
        float direction;
    };
    // The keyframe starts at 10 and runs 40 frames; the nested sequence is 8 long.
    const Case cases[] = {
        {0, 30, 30, 0, 13, 3, 1},   {0, 30, 60, 0, 13, 6, 1},   {0, 30, 60, 0, 20, 8, 1},
        {1, 30, 2, 0, 13, 6, 1},    {0, 30, 30, 1, 21, 3, 1},   {0, 30, 30, 2, 21, 5, -1},
        {0, 30, 30, 2, 27, 1, 1},   {0, 0, 99, 0, 13, 3, 1},
    };
    for (const Case& c : cases) {
        Sequence_FreeAll();
        seq = NewSequence();
        seq->length = 60;
        // With type 0 the inner speed is divided by this one: 60/30 doubles 3 frames to 6. With
        // type 1 the inner speed counts alone, as in 3 x 2 = 6. An outer speed of 0 would divide
        // by zero, so the factor is then 1 and the inner 99 has no effect.
        seq->playbackSpeed = c.outerSpeed;
        seq->playbackSpeedType = c.outerType;
        inst = SequenceManager::NewInstance();
        inst->sequenceIndex = seq->sequenceIndex;
        CSequence* inner = NewSequence();
        inner->length = 8;
        inner->playbackSpeed = c.innerSpeed;
        inner->loopmode = c.loop;
        auto* group = Track<CSequenceGroupTrack>(kTrackGroup);
        // The group is there to get a child node, whose lastEvalPosition shows the local time the
        // nested sequence was evaluated at.
        inner->AddTrack(group);
        auto* track = Track<CSequenceSequenceTrack>(kTrackSequence);
        KeyChannelMap map;
        auto* key = new CSequenceTrackKey;
        key->sequence = inner->sequenceIndex;
        KeyChannelMap_Set(map, 0, key);
        ASSERT_TRUE(track->keyframeStore->AddKeyframe(10, 40, false, false, map));
        seq->AddTrack(track);
        Evaluate(c.head);
        const TrackEvalNode* node = inst->activeTracks;
        EXPECT_EQ(node->nestedSequence, inner);
        EXPECT_EQ(node->value1, inner->sequenceIndex);
        ASSERT_NE(node->firstChildNode, nullptr);
        EXPECT_FLOAT_EQ(node->firstChildNode->lastEvalPosition, c.want)
            << c.outerType << " " << c.outerSpeed << " " << c.innerSpeed << " loop " << c.loop << " at " << c.head;
        float direction = 1.0f;
        // The node is not asked for its direction, so the nested time is worked out again here
        // with the same speed factor, and just the direction is checked. It starts at 1 and turns
        // to -1 on the way back of mode 2.
        NestedSequenceTime(inner, (c.head - 10) * (c.outerSpeed == 0 ? 1 : c.outerType == 1 ? c.innerSpeed : c.innerSpeed / c.outerSpeed), &direction);
        EXPECT_EQ(direction, c.direction);
    }
}

TEST_F(TrackEvaluation, ASequenceReachingItselfIsNotEnteredAgainAndBackwardsPairsAreSkipped) {
    auto* track = Track<CSequenceSequenceTrack>(kTrackSequence);
    CSequenceTrackKey* keys[2];
    for (int i = 0; i < 2; ++i) {
        KeyChannelMap map;
        keys[i] = new CSequenceTrackKey;
        keys[i]->sequence = seq->sequenceIndex;  // itself
        KeyChannelMap_Set(map, 0, keys[i]);
        // The keyframes join up, 0 to 5 and 5 to 60, so some keyframe covers each head used below.
        ASSERT_TRUE(track->keyframeStore->AddKeyframe(i == 0 ? 0 : 5, i == 0 ? 5 : 55, false, false, map));
    }
    seq->AddTrack(track);
    // Evaluate has pushed seq, so the track's target is already on the path. The track still gets
    // its node, but without a nested sequence or children.
    Evaluate(3);
    EXPECT_EQ(inst->activeTracks->nestedSequence, nullptr);
    EXPECT_EQ(inst->activeTracks->firstChildNode, nullptr);

    CSequence* inner = NewSequence();
    inner->length = 8;
    inner->AddTrack(Track<CSequenceGroupTrack>(kTrackGroup));
    // The keyframes hold these same key objects, so changing them in place redirects both without
    // rebuilding the store.
    keys[0]->sequence = keys[1]->sequence = inner->sequenceIndex;
    // From 7 back to 3 the pair runs from keyframe 1 down to 0 and is not visited.
    Evaluate(3, 7, -1.0f);
    EXPECT_EQ(inst->activeTracks->nestedSequence, nullptr);
    // The same two keyframes crossed forwards, 0 to 1, are visited, so the empty result before
    // came from the direction and not from the keys.
    Evaluate(7, 3);
    EXPECT_EQ(inst->activeTracks->nestedSequence, inner);
}

}  // namespace
