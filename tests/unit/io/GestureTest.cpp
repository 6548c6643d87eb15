// The gesture step over a small world: pointer devices 0-9 driven through the input state, time
// from a clock the test sets, the screen at 96 DPI (0.1 inch is 9.6 pixels), no room (window
// pixels are room pixels), the real instance collection and event raising. Each event run is
// logged with its subtype, the instance and the values of event_data's map it asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "game/CollisionScene.h"
#include "io/Gesture.h"
#include "io/IO_Main.h"
#include "world/GameHeader.h"
#include "world/Input_Events.h"
#include "world/Instance_Records.h"

namespace {

using Log = std::vector<std::string>;

int64_t s_now = 0;

struct Seen {
    int32_t subtype;
    std::string instance;
    int32_t map;
    std::map<std::string, double> values;
    int32_t size;
};

struct Gestures : CollisionScene {
    std::vector<Seen> seen;
    std::vector<std::string> shown;  // map keys the log lines name

    void SetUp() override {
        CollisionScene::SetUp();
        Gesture_Reset();
        GestureEvents_Install();
        g_GameHeader.newerFormat = true;
        s_now = 1000000;
        Gesture_SetClock([] { return s_now; });
        for (int32_t d = 0; d < kPointerDevices; ++d) Set(d, false, 0, 0);
        onEvent = [this](CInstance* self, CInstance*) {
            Seen s{Event_CurrentSubtype(), Name(self), g_EventData, {}, 0};
            if (CDS_Map* map = DsMap_Get(g_EventData)) {
                s.size = map->Size();
                map->ForEach(
                    [&](const CDS_Map::Entry& e) { s.values[e.key.pRefString->Text()] = e.value.val; });
            }
            seen.push_back(s);
        };
    }
    void TearDown() override {
        Gesture_Reset();
        Gesture_SetClock(nullptr);
        GestureHost_SetDefaults();
        g_GameHeader.newerFormat = false;
        for (CInstance* inst : made) InstanceIdMap.Remove(inst->m_id);
        for (int32_t d = 0; d < kPointerDevices; ++d) Set(d, false, 0, 0);
        CollisionScene::TearDown();
    }

    static void Set(int32_t device, bool down, int32_t x, int32_t y) {
        g_InputState.buttonDown[device][0] = down ? 1 : 0;
        g_InputState.x[device] = x;
        g_InputState.y[device] = y;
    }

    // Objects with the given gesture subtypes; then the lists are rebuilt.
    void Build(std::initializer_list<std::initializer_list<int32_t>> objects) {
        for (const auto& subtypes : objects) {
            const int32_t index = Object_Add();
            for (int32_t subtype : subtypes) Object_Get(index)->AddOwnEvent(13, subtype, nullptr);
        }
        Object_BuildEventLists();
    }
    CInstance* Place(int32_t object, float x, float y) {
        CInstance* inst = Make(object, x, y);
        InstanceIdMap.Add(inst->m_id, inst);
        return inst;
    }

    // One gesture step `us` microseconds after the last; the events it ran as "subtype instance"
    // with the shown keys' values.
    Log Step(int64_t us = 20000) {
        s_now += us;
        seen.clear();
        Gesture_Update();
        Log out;
        for (const Seen& s : seen) {
            std::string line = std::to_string(s.subtype) + " " + s.instance;
            for (const std::string& key : shown) {
                auto it = s.values.find(key);
                if (it == s.values.end()) continue;
                char text[64];
                std::snprintf(text, sizeof text, " %s=%g", key.c_str(), it->second);
                line += text;
            }
            out.push_back(line);
        }
        return out;
    }
};

// ---- touch records ----

TEST_F(Gestures, NothingRunsForOlderGamesOrWithoutGestureObjectsAndTheCountIsTakenOnce) {
    struct Case {
        bool newer;
        bool gestureObject;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        Gesture_Reset();
        Object_FreeAll();
        Object_Init();
        g_GameHeader.newerFormat = c.newer;
        if (c.gestureObject)
            Build({{0}});
        else
            Build({{}});
        Set(0, true, 10, 10);
        Step();
        Step();
        Set(0, false, 10, 10);
        Step();
        EXPECT_EQ(Gesture_TouchCount(), 0);
        EXPECT_EQ(Gesture_LiveCount(), 0);
        EXPECT_TRUE(seen.empty());
    }
    // A gesture event added after the first step is not seen: the count was taken.
    Build({{0}});
    Set(0, true, 10, 10);
    Step();
    EXPECT_EQ(Gesture_TouchCount(), 0);
}

TEST_F(Gestures, HeldDevicesGetConsecutiveTouchIdsAndKeepTheLast63Samples) {
    Build({{64}});
    Set(3, true, 5, 5);
    Set(7, true, 50, 5);
    Step();
    ASSERT_EQ(Gesture_TouchCount(), 2);
    EXPECT_EQ(Gesture_Touch(0)->device, 3);
    EXPECT_EQ(Gesture_Touch(0)->touchId, 0);
    EXPECT_EQ(Gesture_Touch(1)->device, 7);
    EXPECT_EQ(Gesture_Touch(1)->touchId, 1);
    EXPECT_EQ(Gesture_LiveCount(), 2);  // one unknown gesture per touch
    const int64_t first = s_now;
    for (int i = 1; i < 64; ++i) {
        Set(3, true, 5 + i, 5);
        Step();
    }
    const TouchTrack* t = Gesture_Touch(0);
    EXPECT_EQ(t->SampleCount(), 63);
    EXPECT_EQ(t->LatestSample()->x, 68);
    EXPECT_EQ(t->Older(62)->time, first + 20000);  // the first sample was dropped
    EXPECT_EQ(t->start.time, first);
    EXPECT_FLOAT_EQ(t->LatestSample()->inchX, 68.0f / 96.0f);
    // Released: marked in the next step, gone in the one after.
    Set(3, false, 68, 5);
    Step();
    ASSERT_EQ(Gesture_TouchCount(), 2);
    EXPECT_TRUE(Gesture_Touch(0)->released);
    Step();
    ASSERT_EQ(Gesture_TouchCount(), 1);
    EXPECT_EQ(Gesture_Touch(0)->touchId, 1);
}

// ---- taps ----

TEST_F(Gestures, TapReachesTheInstancesUnderItThenEveryGlobalTapWithItsMap) {
    Build({{0, 64}, {0}, {64}});
    Place(0, 100, 100);  // A: both forms, under the tap
    Place(1, 100, 100);  // B: the instance form, under
    Place(1, 300, 300);  // C: the instance form, elsewhere
    Place(2, 300, 300);  // D: the global form only
    Set(0, true, 105, 106);
    EXPECT_EQ(Step(), Log{});
    Set(0, false, 0, 0);  // the position after the release plays no part
    EXPECT_EQ(Step(), (Log{"0 A", "0 B", "64 A", "64 D"}));
    EXPECT_EQ(g_EventData, -1);
    const Seen& tap = seen[0];
    for (const Seen& s : seen) EXPECT_EQ(s.map, tap.map);
    const char* order[] = {"gesture",       "touch",        "posX",         "posY",         "rawposX",
                           "rawposY",       "guiposX",      "guiposY",      "diffX",        "diffY",
                           "rawdiffX",      "rawdiffY",     "guidiffX",     "guidiffY",     "viewstartposX",
                           "viewstartposY", "rawstartposX", "rawstartposY", "guistartposX", "guistartposY",
                           "tapcount"};
    const double values[] = {1, 0, 105, 106, 105, 106, 105, 106, 0,   0, 0,
                             0, 0, 0,   105, 106, 105, 106, 105, 106, 1};
    EXPECT_EQ(tap.size, 21);
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(tap.values.at(order[i]), values[i]) << order[i];
    // The step's maps live until the next step starts.
    EXPECT_NE(DsMap_Get(tap.map), nullptr);
    Step();
    EXPECT_EQ(DsMap_Get(tap.map), nullptr);
}

TEST_F(Gestures, TapCountingOnCountsTapsAndGivesOneDoubleTap) {
    Build({{0, 1}});
    Place(0, 100, 100);
    shown = {"tapcount"};
    Set(0, true, 105, 105);
    Step();
    Set(0, false, 105, 105);
    EXPECT_EQ(Step(), (Log{"0 A tapcount=1"}));
    Set(0, true, 106, 105);
    EXPECT_EQ(Step(), Log{});
    Set(0, false, 106, 105);
    EXPECT_EQ(Step(), (Log{"0 A tapcount=2", "1 A"}));
    Set(0, true, 105, 105);
    EXPECT_EQ(Step(), Log{});
    Set(0, false, 105, 105);
    EXPECT_EQ(Step(), (Log{"0 A tapcount=3"}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Step(), Log{});
    EXPECT_EQ(Gesture_LiveCount(), 0);
}

TEST_F(Gestures, TapCountingOffWaitsOutTheDoubleTapTime) {
    Build({{0, 1}});
    Place(0, 100, 100);
    g_GestureSettings.tapCount = false;
    shown = {"tapcount"};
    Set(0, true, 105, 105);
    Step();
    Set(0, false, 105, 105);
    const int64_t released = s_now + 20000;
    Log all;
    while (all.empty()) all = Step();
    EXPECT_EQ(all, (Log{"0 A tapcount=1"}));
    EXPECT_EQ(s_now - released, 120000);  // the first step past 0.1 s
    // Two quick taps: one double tap, no tap.
    Set(0, true, 105, 105);
    Step();
    Set(0, false, 105, 105);
    EXPECT_EQ(Step(), Log{});
    Set(0, true, 107, 105);
    EXPECT_EQ(Step(), Log{});
    Set(0, false, 107, 105);
    EXPECT_EQ(Step(), (Log{"1 A"}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Step(), Log{});
}

// ---- drags and flicks ----

TEST_F(Gestures, StillPressBecomesADragAtTheDragTime) {
    Build({{2, 3, 4, 5}});
    Place(0, 100, 100);
    shown = {"rawposX", "rawdiffX", "isflick"};
    Set(0, true, 104, 104);
    Step(10000);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(Step(10000), Log{}) << i;  // to 0.16 s: not past it yet
    EXPECT_EQ(Step(10000), (Log{"2 A rawposX=104 rawdiffX=0"}));
    EXPECT_EQ(Step(10000), Log{});
    Set(0, true, 107, 104);
    EXPECT_EQ(Step(10000), (Log{"3 A rawposX=107 rawdiffX=3"}));
    EXPECT_EQ(Step(10000), Log{});
    Set(0, false, 107, 104);
    EXPECT_EQ(Step(10000), (Log{"4 A rawposX=107 rawdiffX=0 isflick=0"}));
}

TEST_F(Gestures, MovesStartADragAtOnceOnlyAboveTheDragDistancePerStep) {
    struct Case {
        int32_t perStep;  // pixels per 0.02 s step
        int32_t stepsToStart;
    } cases[] = {{10, 1}, {9, 9}};  // 10 > 9.6 pixels: at once; 9: at the first step past 0.16 s
    Build({{2}});
    Place(0, 100, 100);
    for (const Case& c : cases) {
        Gesture_Reset();
        Set(0, true, 100, 100);
        Step();
        int32_t steps = 0, x = 100;
        Log log;
        while (log.empty() && steps < 20) {
            x += c.perStep;
            Set(0, true, x, 100);
            log = Step();
            ++steps;
        }
        EXPECT_EQ(steps, c.stepsToStart) << c.perStep;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(seen[0].values.at("rawposX"), 100);  // at the touch-down point
        Set(0, false, x, 100);
        Step();
        Step();
    }
}

TEST_F(Gestures, ReleaseSpeedDecidesTheFlick) {
    struct Case {
        int32_t perStep;  // pixels per 0.02 s: 6 is 3.125 inches a second, 2 is 1.04
        Log end;
    } cases[] = {{6, {"4 A isflick=1", "5 A"}}, {2, {"4 A isflick=0"}}};
    Build({{4, 5}});
    Place(0, 100, 100);
    shown = {"isflick"};
    for (const Case& c : cases) {
        Gesture_Reset();
        Set(0, true, 100, 100);
        Step();
        for (int32_t i = 1; i <= 12; ++i) {
            Set(0, true, 100 + i * c.perStep, 100);
            Step();
        }
        Set(0, false, 0, 0);
        EXPECT_EQ(Step(), c.end) << c.perStep;
        Step();
    }
}

// ---- two fingers ----

TEST_F(Gestures, SpreadingFingersPinchOutUntilOneLifts) {
    Build({{6, 7, 8, 9}});
    Place(0, 112, 200);
    Set(0, true, 100, 200);
    Set(1, true, 140, 200);
    Step(10000);
    std::vector<Seen> all;
    for (int32_t i = 1; i <= 8; ++i) {
        Set(0, true, 100 - 4 * i, 200);
        Set(1, true, 140 + 4 * i, 200);
        Step(10000);
        all.insert(all.end(), seen.begin(), seen.end());
    }
    Set(1, false, 0, 0);
    for (int i = 0; i < 2; ++i) {
        Step(10000);
        all.insert(all.end(), seen.begin(), seen.end());
    }
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front().subtype, 6);
    EXPECT_EQ(all.back().subtype, 9);
    EXPECT_EQ(all.back().values.at("relativescale"), 1);
    EXPECT_EQ(all.back().values.at("absolutescale"), 1);
    double absolute = 1;
    for (size_t i = 1; i + 1 < all.size(); ++i) {
        EXPECT_EQ(all[i].subtype, 8);
        EXPECT_GT(all[i].values.at("relativescale"), 1);
        EXPECT_GT(all[i].values.at("absolutescale"), absolute);
        absolute = all[i].values.at("absolutescale");
    }
    // The start map: the 23 entries; the midpoint stays where the pinch started.
    const Seen& start = all.front();
    EXPECT_EQ(start.size, 23);
    const char* order[] = {"gesture",      "touch1",        "touch2",       "posX1",        "posY1",
                           "rawposX1",     "rawposY1",      "guiposX1",     "guiposY1",     "posX2",
                           "posY2",        "rawposX2",      "rawposY2",     "guiposX2",     "guiposY2",
                           "midpointX",    "midpointY",     "rawmidpointX", "rawmidpointY", "guimidpointX",
                           "guimidpointY", "relativescale", "absolutescale"};
    const double values[] = {2,   0,   1,   84,  200, 84,  200, 84,  200, 156, 200, 156,
                             200, 156, 200, 120, 200, 120, 200, 120, 200, 1,   1};
    for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(start.values.at(order[i]), values[i]) << order[i];
    EXPECT_EQ(all.back().values.at("rawmidpointX"), 120);
}

TEST_F(Gestures, TurningFingersRotateWithSmallStepsAcrossStraightDown) {
    struct Case {
        double fromDegrees, toDegrees;
    } cases[] = {
        {0, 90},     // a quarter turn counter-clockwise
        {300, 390},  // across straight down while rotating
        {350, 440},  // across it in the history that starts the rotation
        {30, -60},   // clockwise across it: negative angles
    };
    Build({{10, 11, 12}});
    Place(0, 192, 192);
    for (const Case& c : cases) {
        Gesture_Reset();
        auto place = [](double degrees) {
            const double a = degrees * M_PI / 180.0;
            const int32_t dx = int32_t(std::lround(100 * std::sin(a))),
                          dy = int32_t(std::lround(100 * std::cos(a)));
            Set(0, true, 200 - dx, 200 - dy);
            Set(1, true, 200 + dx, 200 + dy);
        };
        std::vector<Seen> all;
        for (int32_t i = 0; i <= 50; ++i) {  // 0.5 s in 0.01 s steps
            place(c.fromDegrees + (c.toDegrees - c.fromDegrees) * i / 50);
            Step(10000);
            all.insert(all.end(), seen.begin(), seen.end());
        }
        Set(0, false, 0, 0);
        for (int i = 0; i < 2; ++i) {
            Step(10000);
            all.insert(all.end(), seen.begin(), seen.end());
        }
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all.front().subtype, 10);
        EXPECT_EQ(all.front().values.at("absoluteangle"), 0);
        const double sign = c.toDegrees > c.fromDegrees ? 1 : -1;
        double sum = 0;
        for (size_t i = 1; i + 1 < all.size(); ++i) {
            EXPECT_EQ(all[i].subtype, 11);
            const double relative = all[i].values.at("relativeangle");
            EXPECT_GT(relative * sign, 0) << c.fromDegrees;
            EXPECT_LT(relative * sign, 10) << c.fromDegrees;
            sum += relative;
            EXPECT_NEAR(all[i].values.at("absoluteangle"), sum, 1e-3);
        }
        const Seen& end = all.back();
        EXPECT_EQ(end.subtype, 12);
        EXPECT_EQ(end.values.at("relativeangle"), 0);
        EXPECT_NEAR(end.values.at("absoluteangle"), sum, 1e-3);
        EXPECT_GT(sum * sign, 45);  // the turn after detection, short of the whole quarter
        EXPECT_LT(sum * sign, 90);
        EXPECT_EQ(end.size, 23);
        EXPECT_EQ(end.values.at("rawpivotX"), 200);
    }
}

}  // namespace
