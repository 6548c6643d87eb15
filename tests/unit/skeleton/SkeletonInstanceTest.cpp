// An instance's skeleton: frames turned into seconds by the pose step, animation selection and
// frame counts per format, event delivery to the instance being drawn, and copying.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/LineConsole.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "motion/Path_Registry.h"
#include "platform/Console.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "sequence/Skeleton.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Pose.h"
#include "skeleton/Skeleton_Scramble.h"
#include "skeleton/Skeleton_Sprite.h"
#include "skeleton/Skeleton_State.h"
#include "sprites/Sprite_Main.h"
#include "support/SolidPng.h"

namespace {

// What the host saw: each event run (subtype and, for 59, async_load's five entries).
struct Seen {
    // The event's subtype; 58 is the animation-update event run with a pose, 59 an event keyed in
    // the animation.
    int32_t subtype;
    // For subtype 59, the map's size followed by its five values, taken while the event runs;
    // empty for other subtypes.
    std::string map;
    // Whether g_AsyncLoad named a findable map during the event, which tells a missing map from
    // one that lacks entries.
    bool mapLive;
};
// The host callbacks capture nothing, so what they record and answer sits at file level. SetUp
// resets these variables, which keeps one test's settings out of the next.
std::vector<Seen> g_seen;
// Passed by the tests as UpdateWorld's instance being drawn. Keyed events are delivered only when
// it matches the posed instance; null means nobody is being drawn.
CInstance* g_drawn = nullptr;
bool g_newer = false;
double g_roomSpeed = 30, g_fps = 60;

// Turns one map value into text so a whole event can be compared as a single string. Numbers go
// through %g, so 7 gives "7" and 0.25 gives "0.25"; a missing key gives "<absent>" instead of
// failing here.
std::string Entry(CDS_Map* map, const char* key) {
    RValue k{};
    RValue_SetString(&k, key);
    // The entry belongs to the map, not to the temporary key, so the key can be freed before the
    // entry is read and on every way out.
    CDS_Map::Entry* e = map->Find(&k);
    RValue_Free(&k);
    if (!e) return "<absent>";
    if (RValue_Kind(&e->value) == VALUE_STRING) return e->value.pRefString->m_pText;
    char text[32];
    std::snprintf(text, sizeof text, "%g", e->value.val);
    return text;
}

// Stands in for the host's event runner. It has to read the map here, because g_AsyncLoad is back
// at -1 once the event is over.
void Record(CInstance*, int32_t, int32_t subtype) {
    Seen s{subtype, "", false};
    if (subtype == 59) {
        CDS_Map* map = DsMap_Get(g_AsyncLoad);
        s.mapLive = map != nullptr;
        if (map) {
            // The size comes first so that an extra entry, which the five lookups would miss,
            // still changes the text.
            s.map = std::to_string(map->Size());
            for (const char* key : {"name", "track", "integer", "float", "string"})
                s.map += " " + Entry(map, key);
        }
    }
    g_seen.push_back(s);
}

// root; upper (length 100); lower at x 100. "a" holds upper at 0 and keys events; "b" holds 90.
const char* const kJson = R"({"bones":[{"name":"root"},{"name":"upper","parent":"root","length":100},
{"name":"lower","parent":"upper","x":100}],"slots":[{"name":"s","bone":"root","attachment":"r"}],
"skins":[{"name":"default","attachments":{"s":{"r":{"width":8,"height":8}}}},{"name":"red","attachments":{}}],
"events":{"step":{"int":7,"string":"stomp"},"shout":{}},
"animations":{"a":{"bones":{"upper":{"rotate":[{"angle":0},{"time":1,"angle":0}]}},
  "events":[{"time":0.5,"name":"step","float":0.25},{"time":0.75,"name":"shout","string":"hey"}]},
 "b":{"bones":{"upper":{"rotate":[{"angle":90},{"time":1,"angle":90}]}}},
 "long":{"bones":{"upper":{"rotate":[{"angle":0},{"time":1.5,"angle":0}]}}},
 "quiet":{}}})";
// The single region covers the whole 8 x 8 page, which matches the image size SetUp appends for
// it.
const char* const kAtlas = "p.png\nsize: 8,8\nr\n  xy: 0, 0\n  size: 8, 8\n";

// Builds a skeletal sprite from an in-memory block, with no graphics device, and replaces the
// instance host by one that answers from the file-level variables. Tests pose instances of
// m_sprite through UpdateWorld and then look at the bones, the track time and g_seen.
class SkeletonInstance : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is replaced, since the host is global and TearDown has to give it back.
        m_savedHost = g_SkeletonInstanceHost;
        // The initialisers are positional: newer format, room speed, game frames per second, event
        // runner, sprite of an instance. The two rates are both doubles, so swapping them would
        // compile and only show as wrong frame counts.
        g_SkeletonInstanceHost = {[] { return g_newer; }, [] { return g_roomSpeed; }, [] { return g_fps; },
                                  Record, [](CInstance*) -> const CSprite* { return nullptr; }};
        g_seen.clear();
        g_drawn = nullptr;
        g_newer = false;
        g_roomSpeed = 30;
        g_fps = 60;
        // Scrambling works in place, so it needs writable copies. Each text is scrambled
        // separately before they are joined, and their lengths are handed to the loader one by
        // one.
        std::string j = kJson, a = kAtlas;
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(j.data()), j.size());
        Skeleton_Scramble(reinterpret_cast<uint8_t*>(a.data()), a.size());
        std::string block = j + a;
        const std::string image = SolidPng(8, 8, ~0u);
        // The page's record is width, height and PNG byte count, three 32-bit values and so 12
        // bytes, with the PNG right behind it.
        const uint32_t record[3] = {8, 8, uint32_t(image.size())};
        block.append(reinterpret_cast<const char*>(record), 12);
        block += image;
        // Taken only after the last append, because growing the string may move its storage and
        // leave an earlier pointer dangling.
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        m_data = std::make_unique<CSkeletonSprite>();
        ASSERT_TRUE(
            m_data->LoadFromChunk(bytes, uint32_t(j.size()), uint32_t(a.size()), 1, bytes + block.size()))
            << m_data->LastError();
        m_sprite.kind = SPRITE_SKELETAL;
        // A borrowed pointer: m_data keeps ownership and has to outlive each instance made from
        // the sprite.
        m_sprite.skeleton = m_data.get();
        m_sprite.speedType = SPRITE_SPEED_PER_FRAME;
    }
    void TearDown() override {
        // Detached first, so the sprite holds no pointer to data it does not own when the members
        // are destroyed.
        m_sprite.skeleton = nullptr;
        g_SkeletonInstanceHost = m_savedHost;
        g_AsyncLoad = -1;
    }
    skeleton::Bone* Bone(CSkeletonInstance& s, const char* name) { return s.GetSkeleton()->FindBone(name); }
    // Needs an animation on the track, as the current entry is dereferenced without a check.
    double TrackTime(const CSkeletonInstance& s, int32_t track = 0) {
        return s.GetState()->GetCurrent(track)->trackTime;
    }

    // Declared before m_sprite, so it is destroyed after it.
    std::unique_ptr<CSkeletonSprite> m_data;
    CSprite m_sprite;
    SkeletonInstanceHost m_savedHost{};
};

TEST_F(SkeletonInstance, FramesBecomeSecondsOfTheFirstAnimation) {
    CSkeletonInstance s(&m_sprite);
    EXPECT_STREQ(s.GetAnimationName(0), "a");
    EXPECT_STREQ(s.GetSkinName(), "default");
    EXPECT_FLOAT_EQ(s.GetAnimationFrames(&m_sprite, 0), 30.0f);  // the room's speed: older format
    // The rows run in order on one instance, since each result depends on the frame and direction
    // before it. From 2 to 1 after moving forward counts as 29 frames on through the 30-frame
    // loop, so 2 + 29 = 31. The next drop, 1 to 0, is a real step back to 30, and 0 to 29 is then
    // one more back, to 29. Track time is not wrapped, which is why it can pass the 1 s length.
    const struct {
        float frame;
        double seconds;                                                        // track time after posing it
    } steps[] = {{0, 0},         {1, 1 / 30.0}, {2, 2 / 30.0}, {2, 2 / 30.0},  // the same frame: nothing
                 {1, 31 / 30.0},    // back one after going forward: on round the loop
                 {0, 30 / 30.0},    // going back now: -1/30
                 {29, 29 / 30.0}};  // and back over the loop's start
    for (const auto& step : steps) {
        ASSERT_NE(s.UpdateWorld(step.frame, 0, 0, 1, 1, 0, nullptr, &m_sprite, g_drawn, false), nullptr);
        EXPECT_NEAR(TrackTime(s), step.seconds, 1e-5) << step.frame;
    }
    // A frame, position, scale or angle that is not finite leaves everything as it was.
    const float bad[][6] = {{NAN, 0, 0, 1, 1, 0},  {30, INFINITY, 0, 1, 1, 0},
                            {30, 0, NAN, 1, 1, 0}, {30, 0, 0, -INFINITY, 1, 0},
                            {30, 0, 0, 1, NAN, 0}, {30, 0, 0, 1, 1, INFINITY}};
    // Apart from the NaN row, the frame is 30, which would advance the track if accepted. An
    // unchanged time therefore shows that the arguments are checked before any time is applied.
    for (const auto& b : bad) {
        s.UpdateWorld(b[0], b[1], b[2], b[3], b[4], b[5], nullptr, &m_sprite, g_drawn, false);
        EXPECT_EQ(s.frame, 29.0f);
        EXPECT_NEAR(TrackTime(s), 29 / 30.0, 1e-5);
        EXPECT_EQ(s.GetSkeleton()->x, 0.0f);
        EXPECT_EQ(Bone(s, "root")->scaleX, 1.0f);
        EXPECT_EQ(Bone(s, "root")->rotation, 0.0f);
        EXPECT_TRUE(std::isfinite(Bone(s, "lower")->worldX));
    }
    // A negative x scale flips the skeleton; the root keeps the magnitude.
    s.UpdateWorld(29, 5, 6, -2, 1, 30, nullptr, &m_sprite, g_drawn, false);
    // The scale of -2 is split into a sign on the skeleton and a magnitude on the root, -1 and 2.
    EXPECT_EQ(s.GetSkeleton()->scaleX, -1.0f);
    EXPECT_EQ(Bone(s, "root")->scaleX, 2.0f);
    EXPECT_EQ(Bone(s, "root")->rotation, 30.0f);
    EXPECT_EQ(s.GetSkeleton()->x, 5.0f);
}

TEST_F(SkeletonInstance, TheSamePoseRecomputesOnlyWhenForcedOrForAnInstance) {
    // A script turns "upper" (which "a" holds at 0) between two poses of the same frame.
    CInstance inst(0, 0, 100001, 3, false);
    // Unforced and without an instance, the pose stops early: the script's 33 stays in the local
    // rotation but the world still comes from 0. With an instance, the world is recomputed from 33
    // without applying the animation again. Forced, the animation is applied again and puts the
    // rotation back to 0.
    const struct {
        bool force;
        CInstance* instance;
        float rotation, applied;  // upper's local rotation and the one its world was computed from
        size_t events;            // animation-update events run
    } table[] = {{false, nullptr, 33, 0, 0}, {false, &inst, 33, 33, 1}, {true, nullptr, 0, 0, 0}};
    for (const auto& row : table) {
        CSkeletonInstance s(&m_sprite);
        s.UpdateWorld(5, 0, 0, 1, 1, 0, nullptr, &m_sprite, g_drawn, false);
        g_seen.clear();
        Bone(s, "upper")->rotation = 33;
        // Set after the first pose, because a pose clears the flag and the second one would
        // otherwise run unforced.
        s.force = row.force;
        s.UpdateWorld(5, 0, 0, 1, 1, 0, row.instance, &m_sprite, g_drawn, false);
        EXPECT_EQ(Bone(s, "upper")->rotation, row.rotation) << row.force;
        EXPECT_NEAR(Bone(s, "upper")->arotation, row.applied, 1e-4) << row.force;
        EXPECT_EQ(g_seen.size(), row.events) << row.force;
        EXPECT_FALSE(s.force);
        // Neither forcing nor passing an instance moves time; only a change of frame does.
        EXPECT_NEAR(TrackTime(s), 5 / 30.0, 1e-5);
    }
}

TEST_F(SkeletonInstance, MixingIntoAnotherAnimationBySelection) {
    CSkeletonInstance s(&m_sprite);
    // At 30 frames a second, 0.4 s is 12 frames, so the mix begun at frame 10 is half done at 16
    // and complete at 22.
    s.SetMix("a", "b", 0.4f);
    for (int f = 0; f <= 10; ++f) s.UpdateWorld(float(f), 0, 0, 1, 1, 0, nullptr, &m_sprite, g_drawn, false);
    EXPECT_TRUE(s.SelectAnimation("b"));
    EXPECT_EQ(s.frame, 10.0f);  // a mix keeps the frame
    for (int f = 11; f <= 16; ++f) s.UpdateWorld(float(f), 0, 0, 1, 1, 0, nullptr, &m_sprite, g_drawn, false);
    // Six of the twelve frames give half of the way from 0 to 90 degrees. Lower sits 100 along
    // upper, so both its coordinates are 100 x cos 45 = 70.7107.
    EXPECT_NEAR(Bone(s, "upper")->arotation, 45.0f, 1e-3);
    EXPECT_NEAR(Bone(s, "lower")->worldX, 70.7107f, 1e-3);
    EXPECT_NEAR(Bone(s, "lower")->worldY, 70.7107f, 1e-3);
    for (int f = 17; f <= 22; ++f) s.UpdateWorld(float(f), 0, 0, 1, 1, 0, nullptr, &m_sprite, g_drawn, false);
    EXPECT_NEAR(Bone(s, "upper")->arotation, 90.0f, 1e-3);
    EXPECT_NEAR(Bone(s, "lower")->worldX, 0.0f, 1e-3);
    EXPECT_NEAR(Bone(s, "lower")->worldY, 100.0f, 1e-3);
    // Without a mix the selection restarts at frame 0 and answers false.
    EXPECT_FALSE(s.SelectAnimation("b"));
    EXPECT_EQ(s.frame, 0.0f);
    // An unknown name also answers false, so the answer alone does not tell it from a restart; the
    // animation that stays current does.
    EXPECT_FALSE(s.SelectAnimation("missing"));
    EXPECT_STREQ(s.GetAnimationName(0), "b");
}

TEST_F(SkeletonInstance, OtherTracksDoNotBecomeCurrent) {
    CSkeletonInstance s(&m_sprite);
    s.UpdateWorld(7, 0, 0, 1, 1, 0, nullptr, &m_sprite, g_drawn, false);
    // The frame and the frame count follow track 0 alone, so 7 and 30 still describe "a" after
    // this call.
    EXPECT_FALSE(s.SetAnimationExt("long", 1));
    EXPECT_STREQ(s.GetAnimationName(1), "long");
    EXPECT_EQ(s.frame, 7.0f);
    EXPECT_FLOAT_EQ(s.GetAnimationFrames(&m_sprite, 0), 30.0f);
    EXPECT_FALSE(s.SetAnimationExt(nullptr, 1));  // no name: nothing on another track
    EXPECT_FALSE(s.SetAnimationExt("long", 0));
    // Selecting on track 0 does change the count: 1.5 s x 30 = 45 frames.
    EXPECT_FLOAT_EQ(s.GetAnimationFrames(&m_sprite, 0), 45.0f);
    s.ClearTrack(1);
    EXPECT_STREQ(s.GetAnimationName(1), "");
    EXPECT_EQ(s.GetAnimationFrames(&m_sprite, 5), 0.0f);
}

TEST_F(SkeletonInstance, FrameRatesByFormat) {
    CSkeletonInstance s(&m_sprite);
    LineConsole console(&g_DebugConsole);
    const struct {
        bool newer;
        int32_t speedType;
        float playbackSpeed;
        float frames;  // of the 1 s animation
        // The count is asked for by name, with no sprite to give a rate. In the newer format it
        // uses the game clock, 1.5 x 60 = 90, even in the row where the sprite plays at 24; in the
        // older one, 1.5 x 30 = 45.
        int32_t longCount;
    } cases[] = {
        {false, SPRITE_SPEED_PER_SECOND, 24, 30, 45},  // older: the room's speed, whatever the sprite says
        {true, SPRITE_SPEED_PER_SECOND, 24, 24, 90},   // newer: the sprite's own rate per second
        {true, SPRITE_SPEED_PER_FRAME, 24, 60, 90},    // per game frame: the game clock's
    };
    for (const auto& c : cases) {
        g_newer = c.newer;
        m_sprite.speedType = c.speedType;
        m_sprite.playbackSpeed = c.playbackSpeed;
        EXPECT_FLOAT_EQ(s.GetAnimationFrames(&m_sprite, 0), c.frames) << c.newer << c.speedType;
        EXPECT_EQ(s.GetAnimationFrameCount("long"), c.longCount) << c.newer;
    }
    // The last row left the newer format on, so without a sprite the rate is the game clock's 60.
    EXPECT_FLOAT_EQ(s.GetAnimationFrames(nullptr, 0), 60.0f);
    EXPECT_FLOAT_EQ(s.GetAnimationDuration("long"), 1.5f);
    EXPECT_EQ(s.GetAnimationFrameCount("nope"), 0);
    EXPECT_EQ(s.GetAnimationDuration("nope"), 0.0f);
    // One warning from the frame count and one from the duration; both answer zero as well.
    EXPECT_EQ(console.lines, (std::vector<std::string>{"WARNING: Could not find animation \"nope\"\n",
                                                       "WARNING: Could not find animation \"nope\"\n"}));
}

TEST_F(SkeletonInstance, AnimationFrameReadAndSetAtTheGameSpeed) {
    CSkeletonInstance s(&m_sprite);
    // 40 - 30 = 10 frames, which is 10 / 30 s on the track. Setting the frame also raises the
    // force flag, so the next pose is applied even if its frame number has not changed.
    s.SetAnimationFrame(0, 40);  // wraps into 30 frames
    EXPECT_TRUE(s.force);
    EXPECT_NEAR(TrackTime(s), 10 / 30.0, 1e-5);
    EXPECT_NEAR(s.GetAnimationFrame(0), 10.0f, 1e-4);
    // "quiet" has no timelines and so no length, which leaves no range to wrap a frame into.
    s.SetAnimationExt("quiet", 0);  // a setup pose: frame 0, never NaN
    s.SetAnimationFrame(0, 12);
    EXPECT_EQ(s.GetAnimationFrame(0), 0.0f);
    EXPECT_EQ(s.GetAnimationFrame(3), 0.0f);
}

TEST_F(SkeletonInstance, EventFramesAndTheirWarnings) {
    CSkeletonInstance s(&m_sprite);
    LineConsole console(&g_DebugConsole);
    // The key at 0.5 s times the room's 30 frames a second is frame 15. The calls below each fail
    // at a different stage and return an empty list, with a warning of their own.
    EXPECT_EQ(s.GetEventFrames("a", "step"), (std::vector<float>{15.0f}));
    EXPECT_TRUE(s.GetEventFrames("a", "jump").empty());
    EXPECT_TRUE(s.GetEventFrames("b", "step").empty());
    EXPECT_TRUE(s.GetEventFrames("quiet", "step").empty());
    EXPECT_TRUE(s.GetEventFrames("gone", "step").empty());
    EXPECT_EQ(console.lines, (std::vector<std::string>{
                                 "WARNING: Could not find event with name \"jump\" in animation \"a\"\n",
                                 "WARNING: Could not find any events in animation \"b\"\n",
                                 "WARNING: Animation \"quiet\" has no timelines\n",
                                 "WARNING: Could not find animation \"gone\"\n",
                             }));
}

TEST_F(SkeletonInstance, EventsReachOnlyTheInstanceBeingDrawn) {
    CInstance inst(0, 0, 100001, 3, false);
    CSkeletonInstance s(&m_sprite);
    for (int f = 0; f <= 20; ++f) s.UpdateWorld(float(f), 0, 0, 1, 1, 0, &inst, &m_sprite, g_drawn, false);
    // The poses pass the "step" key at frame 15, yet nothing of subtype 59 is recorded because
    // g_drawn is null.
    ASSERT_EQ(g_seen.size(), 21u);  // the animation-update event only, once per pose
    for (const Seen& seen : g_seen) EXPECT_EQ(seen.subtype, 58);

    g_seen.clear();
    g_drawn = &inst;
    // A fresh skeleton starts again at time zero, so the keys are still ahead of it. They lie at
    // frames 15 and 22.5, and both are passed by frame 24.
    CSkeletonInstance drawn(&m_sprite);
    for (int f = 0; f <= 24; ++f)
        drawn.UpdateWorld(float(f), 0, 0, 1, 1, 0, &inst, &m_sprite, g_drawn, false);
    std::vector<std::string> events;
    for (const Seen& seen : g_seen) {
        if (seen.subtype != 59) continue;
        EXPECT_TRUE(seen.mapLive);
        events.push_back(seen.map);
    }
    // The key's own text first, else the event's; the map goes once the event has run.
    EXPECT_EQ(events, (std::vector<std::string>{"5 step 0 7 0.25 stomp", "5 shout 0 0 0 hey"}));
    EXPECT_EQ(g_AsyncLoad, -1);
    // The same frame again: no advance, but the update event runs and the world is redone.
    g_seen.clear();
    drawn.UpdateWorld(24, 0, 0, 1, 1, 0, &inst, &m_sprite, g_drawn, false);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].subtype, 58);
}

TEST_F(SkeletonInstance, CopiesCarryAnimationSkinSlotsMixesAndFlag) {
    CSkeletonInstance s(&m_sprite);
    s.SetAnimationExt("b", 0);
    s.SetSkin("red");
    s.SetMix("b", "a", 0.2f);
    s.drawCollision = true;
    s.UpdateWorld(12, 3, 4, 1, 1, 0, nullptr, &m_sprite, g_drawn, false);
    s.GetSkeleton()->FindSlot("s")->SetAttachment(nullptr);

    CSkeletonInstance copy(&m_sprite);
    // Copied onto a new instance that has never been posed, so what is found below can only have
    // come from the source.
    copy.CopyFrom(s, g_drawn);
    EXPECT_STREQ(copy.GetAnimationName(0), "b");
    EXPECT_STREQ(copy.GetSkinName(), "red");
    EXPECT_TRUE(copy.drawCollision);
    EXPECT_EQ(copy.frame, 12.0f);
    EXPECT_EQ(copy.GetSkeleton()->x, 3.0f);
    EXPECT_FALSE(copy.force);
    EXPECT_EQ(copy.stepDirection, 0);
    ASSERT_EQ(copy.GetStateData()->Mixes().size(), 1u);
    EXPECT_EQ(copy.GetStateData()->Mixes()[0].duration, 0.2f);
    // True is the answer of a selection that mixes, which shows that the copied mix is used and
    // not merely listed.
    EXPECT_TRUE(copy.SelectAnimation("a"));  // the mix came along
}

// An instance over a sprite that has no skeleton data must answer each call with null, false, zero
// or an empty text.
TEST_F(SkeletonInstance, WithoutSkeletonDataEverythingIsEmpty) {
    CSprite bare;
    bare.kind = SPRITE_SKELETAL;
    CSkeletonInstance s(&bare);
    EXPECT_EQ(s.UpdateWorld(1, 0, 0, 1, 1, 0, nullptr, nullptr, g_drawn, false), nullptr);
    EXPECT_FALSE(s.SelectAnimation(nullptr));
    EXPECT_FALSE(s.SetAnimationExt("a", 0));
    EXPECT_STREQ(s.GetAnimationName(0), "");
    EXPECT_STREQ(s.GetSkinName(), "");
    EXPECT_EQ(s.GetAnimationFrames(&bare, 0), 0.0f);
    EXPECT_TRUE(s.GetEventFrames("a", "step").empty());
    int32_t box[4];
    EXPECT_FALSE(s.GetBoundingBox(box, SkeletonPose{}));
    CSkeletonInstance copy(&m_sprite);
    // Copying from an empty instance also empties the target, though it was made with a skeleton
    // of its own.
    copy.CopyFrom(s, g_drawn);
    EXPECT_EQ(copy.GetSkeleton(), nullptr);
}

}  // namespace

TEST_F(SkeletonInstance, ThePoseSaysWhichWayYPoints) {
    // "b" holds upper at 90 degrees: lower, 100 along it, is 100 above the root with y up and
    // 100 below it with y down. The same frame and place pose again when only the way changes.
    CSkeletonInstance s(&m_sprite);
    ASSERT_FALSE(s.SelectAnimation("b"));
    const struct {
        bool yDown;
        float lowerY;
    } rows[] = {{false, 100}, {true, -100}, {true, -100}, {false, 100}};
    // Each call has the same arguments except the direction. The repeated true row checks that the
    // direction is set outright and not flipped on each pose.
    for (const auto& row : rows) {
        ASSERT_NE(s.UpdateWorld(0, 0, 0, 1, 1, 0, nullptr, &m_sprite, nullptr, row.yDown), nullptr);
        EXPECT_EQ(s.GetSkeleton()->yDown, row.yDown);
        EXPECT_NEAR(Bone(s, "lower")->worldY, row.lowerY, 1e-3) << row.yDown;
        EXPECT_NEAR(Bone(s, "lower")->worldX, 0, 1e-3) << row.yDown;
    }
}

// At file level because the event callback below captures nothing.
static CSkeletonInstance* g_toRelease = nullptr;

TEST_F(SkeletonInstance, ResetStatePutsTheLayerBackAsAtStart) {
    // The state is first moved away from its defaults, here and in the steps below, because the
    // checks after the reset would otherwise pass without it doing anything.
    g_SkeletonBlendModes = true;
    EXPECT_EQ(SkeletonSprite_LoadFromFile("missing.json"), nullptr);
    EXPECT_STRNE(SkeletonSprite_LastError(), "");
    // A skeleton let go of while an instance event runs waits for the step's start.
    g_toRelease = new CSkeletonInstance(&m_sprite);
    g_SkeletonInstanceHost.performEvent = [](CInstance*, int32_t, int32_t) {
        CSkeletonInstance_Release(g_toRelease);
        // Cleared at once so the released pointer is not kept. The single pose below runs one
        // event, so the release happens once.
        g_toRelease = nullptr;
    };
    CInstance inst(0, 0, 100001, 3, false);
    CSkeletonInstance s(&m_sprite);
    s.UpdateWorld(1, 0, 0, 1, 1, 0, &inst, &m_sprite, nullptr, false);
    ASSERT_EQ(CSkeletonInstance_RetiredCount(), 1);
    ASSERT_GT(PendingPageTextures.capacity, 0);  // the block's page images

    Skeleton_ResetState();
    EXPECT_EQ(CSkeletonInstance_RetiredCount(), 0);
    EXPECT_FALSE(g_SkeletonBlendModes);
    EXPECT_STREQ(SkeletonSprite_LastError(), "");
    EXPECT_EQ(PendingPageTextures.count, 0);
    EXPECT_EQ(PendingPageTextures.capacity, 0);
    EXPECT_EQ(PendingPageTextures.data, nullptr);
    // The instance host answers its defaults again: older format, 30 frames a second, no event.
    EXPECT_FALSE(g_SkeletonInstanceHost.newerFormat());
    EXPECT_EQ(g_SkeletonInstanceHost.gameFps(), 30.0);
    EXPECT_EQ(g_SkeletonInstanceHost.roomSpeed(), 30.0);
    EXPECT_EQ(g_SkeletonInstanceHost.spriteOf(&inst), nullptr);
    g_seen.clear();
    s.UpdateWorld(2, 0, 0, 1, 1, 0, &inst, &m_sprite, nullptr, false);
    EXPECT_TRUE(g_seen.empty());
}
