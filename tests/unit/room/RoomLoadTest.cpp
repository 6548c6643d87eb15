/*
 * Builds game data images in memory from room records, runs the room loader over them and checks
 * the rooms that result. A test fills RoomRecord values, Load writes them as a ROOM chunk followed
 * by the strings and hands the chunk to the loader, and the test then looks rooms up by index.
 * Loaded rooms hold instance records rather than live instances, so tests that need instances copy
 * a loaded room into a fresh one with Room_Copy, whose last argument chooses building from
 * records. Instances made that way go to Keep, and the live room is emptied before the test ends.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "ds/Buffer.h"
#include "motion/Physics.h"
#include "support/LineConsole.h"
#include "vm/DataReader.h"
#include "support/BackgroundTable.h"
#include "support/ChunkFinder.h"
#include "gamepack/RoomChunk.h"
#include "room/RoomFixture.h"
#include "room/Room_Registry.h"
#include "world/Object_Main.h"
#include "world/Object_Class.h"
#include "runtime/RuntimeServices.h"

namespace {

using gamepack::RoomRecord;

// The image is a member so that its bytes outlive Load and stay in place until the next Load or
// the end of the test.
class RoomLoad : public RoomTest {
protected:
    // Builds a file with the rooms and the string table, and hands its "ROOM" chunk to the loader.
    void Load(const std::vector<RoomRecord>& records, uint32_t version = 16) {
        Room_Init();  // a test may load several files: the rooms of the previous one are released
        // ROOM_Load gets nothing but the reader, so the format version reaches it through the
        // global header, while the writer is given the same number directly. The header field
        // takes 8 bits: a version above 255 would make the two disagree.
        g_GeneralHeader.version = uint8_t(version);
        gamepack::FormWriter form;
        gamepack::WriteRoomChunk(form, records, version);
        // The string chunk is added after the rooms, because writing them is what gives the form
        // its names and captions.
        form.AddStringChunk();
        image = form.Finish();
        const ChunkView chunk = FindChunk(image, "ROOM");
        DataReader reader(image.data(), image.size(), chunk);
        ROOM_Load(reader);
    }
    // The caption is derived from the name but differs from it, so a loader that mixed up the two
    // strings would be noticed.
    static RoomRecord Named(const char* name) {
        RoomRecord r;
        r.name = name;
        r.caption = std::string("caption of ") + name;
        return r;
    }
    std::vector<uint8_t> image;
};

// Flag value 4 switches the display clear off and 0 leaves it on, so that bit works inverted. The
// value 3 turns on views and the window colour together, so the table does not tell which low bit
// stands for which.
TEST_F(RoomLoad, SettingsFlagsAndNames) {
    struct Case {
        uint16_t flags;
        bool views, windowClear, displayClear;
    } cases[] = {{4, false, false, false}, {3, true, true, true}, {0, false, false, true}};
    for (const Case& c : cases) {
        RoomRecord r = Named("rm_a");
        r.flags = c.flags;
        r.width = 800;
        r.speed = 50;
        r.persistent = true;
        r.colour = 0x123456;
        Load({r});
        CRoom* room = Room_Get(0);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->viewsEnabled, c.views) << c.flags;
        EXPECT_EQ(room->clearWithWindowColour, c.windowClear) << c.flags;
        EXPECT_EQ(room->clearDisplayBuffer, c.displayClear) << c.flags;
        EXPECT_EQ(room->width, 800);
        EXPECT_EQ(room->speed, 50);
        EXPECT_TRUE(room->persistent);
        EXPECT_EQ(room->colour, 0x123456u);
        EXPECT_STREQ(room->caption, "caption of rm_a");
        EXPECT_STREQ(Room_GetName(0), "rm_a");
    }
}

// The room keeps the record's default size. A 64 by 48 background stretched to a scale of 10 both
// ways covers 640 by 480, so changing that default changes the expected scales.
TEST_F(RoomLoad, AStretchedBackgroundIsScaledToTheRoom) {
    ASSERT_NO_FATAL_FAILURE(LoadBackgrounds({BackgroundOfSize("bg_a", 64, 48)}, false));
    const int32_t bg = 0;
    RoomRecord r = Named("rm");
    gamepack::RoomBackgroundRecord stretched;
    // The values are positional. The checks below tie down several of them: the second is the
    // foreground flag, the third the background index, the fourth x, the sixth horizontal tiling,
    // the ninth the vertical speed and the last the stretch.
    stretched.fields = {1, 0, bg, 5, 6, 0, 1, 2, 3, 1};
    gamepack::RoomBackgroundRecord plain;
    plain.fields = {1, 1, bg, 0, 0, 1, 1, 0, 0, 0};
    r.backgrounds = {stretched, plain};
    Load({r});
    const RoomBackground& s = Room_Get(0)->backgrounds[0];
    EXPECT_FLOAT_EQ(s.xscale, 10.0f);
    EXPECT_FLOAT_EQ(s.yscale, 10.0f);
    EXPECT_FLOAT_EQ(s.x, 5.0f);
    EXPECT_FALSE(s.htiled);
    EXPECT_FLOAT_EQ(s.vspeed, 3.0f);
    EXPECT_EQ(s.blend, 0xFFFFFF);
    const RoomBackground& p = Room_Get(0)->backgrounds[1];
    EXPECT_FLOAT_EQ(p.xscale, 1.0f);
    EXPECT_TRUE(p.foreground);
}

// Gravity is cut, not rounded: 9.8 becomes 9 in the room, and the world gets the cut value too.
// Below version 6 the room has neither the physics flag nor a world, although the record asks for
// physics.
TEST_F(RoomLoad, PhysicsNeedsFormatSixAndGravityIsTruncated) {
    struct Case {
        uint32_t version;
        bool world;
    } cases[] = {{5, false}, {6, true}, {16, true}};
    for (const Case& c : cases) {
        RoomRecord r = Named("rm");
        r.physics = true;
        r.gravityX = 0.0f;
        r.gravityY = 9.8f;
        r.pixelsPerMetre = 16.0f;
        Load({r}, c.version);
        CRoom* room = Room_Get(0);
        EXPECT_EQ(room->physics, c.world) << c.version;
        EXPECT_EQ(room->physicsWorld != nullptr, c.world) << c.version;
        if (c.world) {
            EXPECT_EQ(room->gravityX, 0);
            EXPECT_EQ(room->gravityY, 9);
            const CPhysicsWorld* world = room->physicsWorld;
            // Starting at -1 shows that GetGravity really writes both values; a start of 0 would
            // match the expected x gravity by itself.
            float gx = -1.0f, gy = -1.0f;
            world->GetGravity(&gx, &gy);
            EXPECT_FLOAT_EQ(gx, 0.0f);
            EXPECT_FLOAT_EQ(gy, 9.0f);
            EXPECT_FLOAT_EQ(world->Scale(), 16.0f);
            EXPECT_EQ(world->m_updateSpeed, 30);  // an older-format game: the room speed
        }
    }
}

// A scale that is not a positive number gets the room no world, and says so; a stored gravity that
// is not a number is held at 0.
TEST_F(RoomLoad, APhysicsRoomWithoutAPositiveScaleHasNoWorld) {
    // NAN fails every ordered comparison, but INFINITY is greater than 0, so a plain test for a
    // positive scale would let it through.
    const float scales[] = {0.0f, -0.1f, NAN, INFINITY};
    for (const float scale : scales) {
        // A new console for each scale, so that a message captured for an earlier one cannot
        // satisfy the check below.
        LineConsole console(&g_DebugConsole);
        RoomRecord r = Named("rm_bad");
        r.physics = true;
        r.gravityX = NAN;
        r.pixelsPerMetre = scale;
        Load({r}, 16);
        const CRoom* room = Room_Get(0);
        // The flag stays set although there is no world, so code that uses the world has to test
        // the pointer and not the flag.
        EXPECT_TRUE(room->physics) << scale;
        EXPECT_EQ(room->physicsWorld, nullptr) << scale;
        EXPECT_EQ(room->gravityX, 0) << scale;
        EXPECT_TRUE(console.Has("Room rm_bad: no physics world, its pixels to metres")) << scale;
    }
}

// The room's world carries its liquid particles: they fall with the room's gravity at the room's
// scale, and a copy of the room starts without them.
TEST_F(RoomLoad, APhysicsRoomsWorldStepsItsParticles) {
    RoomRecord r = Named("rm");
    r.physics = true;
    r.gravityY = 5.0f;
    r.pixelsPerMetre = 0.1f;
    r.speed = 60;
    Load({r});
    CPhysicsWorld* world = Room_Get(0)->physicsWorld;
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->CreateParticle(0, 100, 0, 0, 0, 0xFFFFFF, 1, 0), 0);
    // 60 frames at a room speed of 60 make one second. Stepping differs a little from the formula:
    // raising the speed before each move would give 25 * 61 / 60, about 25.4 pixels, which the
    // tolerance of 1 below allows.
    for (int32_t frame = 0; frame < 60; ++frame) PhysicsWorldUpdate(world, r.speed, false);
    // The one particle is written as two floats, x then y, which fill the 8 bytes; y therefore
    // starts at byte 4.
    IBuffer* buffer = NewBuffer(8, kBufferKindFixed, 1);
    world->WriteAllParticleData(buffer, 2);
    float y;
    std::memcpy(&y, buffer->Data() + 4, 4);
    EXPECT_NEAR(y, 25.0f, 1.0f);  // pixels: half of 5 m/s^2 for 1 s, at 10 pixels a metre
    delete buffer;
    CRoom* copy = NewRoom();
    Room_Copy(copy, Room_Get(0), false, false);
    ASSERT_NE(copy->physicsWorld, nullptr);
    EXPECT_EQ(copy->physicsWorld->GetParticleCount(), 0);
}

// Ten entries are written for eight slots. The values follow the entry number, so slot 7 must show
// 100 + 7 = 107 and 10 * 7 = 70; entries 8 and 9 have no slot to go to.
TEST_F(RoomLoad, ListsLongerThanEightSlotsAreReadUpToEight) {
    RoomRecord r = Named("rm");
    for (int32_t i = 0; i < 10; ++i) {
        gamepack::RoomBackgroundRecord b;
        b.fields[2] = 100 + i;
        r.backgrounds.push_back(b);
        gamepack::RoomViewRecord v;
        v.fields[1] = 10 * i;
        r.views.push_back(v);
    }
    Load({r});
    CRoom* room = Room_Get(0);
    EXPECT_EQ(room->backgrounds[7].index, 107);
    EXPECT_FLOAT_EQ(room->views[7].viewX, 70.0f);
    EXPECT_EQ(room->views[7].hspeed, -1);
}

// A hole still uses up an index, so the rooms after it keep their numbers: the third record is
// found at 2. Room_Count includes the hole and gives 3, Room_CountExisting leaves it out and gives
// 2.
TEST_F(RoomLoad, AHoleLeavesTheIndexEmpty) {
    RoomRecord hole;
    hole.hole = true;
    Load({Named("rm_first"), hole, Named("rm_third")});
    EXPECT_EQ(Room_Count(), 3);
    EXPECT_EQ(Room_CountExisting(), 2);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_EQ(Room_Find("rm_third"), 2);
}

TEST_F(RoomLoad, AnOffsetOutsideTheFileFailsTheLoadNamingTheRoom) {
    RoomRecord r = Named("rm_broken");
    // This lies 15 below the largest int32, far outside the image, and adding 16 or more to it
    // would overflow a signed 32-bit sum.
    r.instanceListOverride = 0x7FFFFFF0;
    try {
        Load({r});
        FAIL() << "no error";
    } catch (const DataFileError& e) {
        EXPECT_NE(e.message.find("rm_broken"), std::string::npos) << e.message;
        EXPECT_NE(e.message.find("instance list"), std::string::npos) << e.message;
    }
}

// Of the three records one is built: 100101 is skipped because a carried instance already has that
// id, and 100102 because its object index is -1.
TEST_F(RoomLoad, EnteringBuildsInstancesFromTheirRecords) {
    RoomRecord r = Named("rm");
    gamepack::RoomInstanceRecordData a;
    a.x = 10;
    a.y = 20;
    a.id = 100100;
    // The top byte is the alpha and the rest the blend colour: 0x80 is 128, giving 128 / 255, and
    // 0x112233 remains.
    a.colour = 0x80112233;
    a.xscale = 2.0f;
    a.angle = 90.0f;
    a.imageIndex = 3;
    gamepack::RoomInstanceRecordData carried = a;
    carried.id = 100101;
    gamepack::RoomInstanceRecordData noObject = a;
    noObject.id = 100102;
    noObject.objectIndex = -1;
    r.instances = {a, carried, noObject};
    gamepack::RoomTileRecordData t;
    t.id = 40;
    t.depth = 7;
    t.colour = 0xFF00FF00;
    r.tiles = {t};
    Load({r});
    // The carried instance has to be registered before Room_Copy, which decides then which records
    // to build.
    auto* persistent = Keep(new CInstance(0, 0, 100101, 0, false));
    CarriedInstances_Add(persistent);

    CRoom* live = NewRoom();
    Room_Copy(live, Room_Get(0), false, true);
    const std::vector<CInstance*> built = Active(live);
    for (CInstance* i : built) Keep(i);
    ASSERT_EQ(built.size(), 1u);
    CInstance* inst = built[0];
    EXPECT_EQ(inst->m_id, 100100);
    EXPECT_FLOAT_EQ(inst->m_x, 10.0f);
    EXPECT_EQ(inst->m_imageBlend, 0x112233u);
    EXPECT_FLOAT_EQ(inst->m_imageAlpha, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(inst->m_imageXScale, 2.0f);
    EXPECT_FLOAT_EQ(inst->m_imageAngle, 90.0f);
    EXPECT_FLOAT_EQ(inst->m_imageIndex, 3.0f);
    // A scale of 2 and an angle of 90 rule out the identity transform; a record with default
    // values keeps the flag, as the next test shows.
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM);
    EXPECT_EQ(InstanceIdMap.Find(100100), inst);
    ASSERT_EQ(live->placedCount, 1);
    EXPECT_EQ(live->placedIds[0], 100100);
    ASSERT_EQ(live->tileCount, 1);
    EXPECT_EQ(live->tiles[0].id, 40);
    EXPECT_FLOAT_EQ(live->tiles[0].depth, 7.0f);
    EXPECT_EQ(live->tiles[0].blend, 0x00FF00);
    EXPECT_FLOAT_EQ(live->tiles[0].alpha, 1.0f);
    Room_DeleteActiveInstances(live);
}

TEST_F(RoomLoad, RecordsAddedAtRunTimeHoldNoCodeAndCanBeCleared) {
    Load({Named("rm")});
    // The counter is stepped before it is used, so after 200 the first record gets 201 and the
    // counter stays at 201.
    Room_SetNextInstanceId(200);
    EXPECT_EQ(Room_AddInstanceRecord(Room_Get(0), 12.7f, 3.2f, 0), 201);
    EXPECT_EQ(g_RoomInstanceIdCounter, 201);
    const RoomInstanceRecord rec = Room_GetInstanceRecord(Room_Get(0), 0);
    EXPECT_EQ(rec.x, 12);
    EXPECT_EQ(rec.creationCode, kRoomRecordNoCode);
    EXPECT_EQ(rec.preCreateCode, kRoomRecordNoCode);
    EXPECT_EQ(rec.colour, 0xFFFFFFFFu);

    CRoom* live = NewRoom();
    Room_Copy(live, Room_Get(0), false, true);
    ASSERT_EQ(live->active.count, 1);
    CInstance* inst = Keep(live->active.first);
    EXPECT_EQ(inst->m_id, 201);
    EXPECT_EQ(CInstance_GetCreationCode(inst), nullptr);
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM);
    Room_DeleteActiveInstances(live);

    // Clearing empties the stored records, so a copy made afterwards has nothing to build.
    Room_ClearInstanceRecords(Room_Get(0));
    EXPECT_EQ(RoomRecords_Count(Room_Get(0), false), 0);
    CRoom* again = NewRoom();
    Room_Copy(again, Room_Get(0), false, true);
    EXPECT_EQ(again->active.count, 0);
}

}  // namespace

namespace {

// Copying a live room copies each of its instances whole: variables included, and the copy joins
// its object's instance list like any other instance of that object.
TEST_F(RoomLoad, ACopyOfALiveRoomCopiesVariablesAndJoinsTheObjects) {
    Object_Init();
    const int32_t object = Object_Add();
    Load({Named("rm")});
    CRoom* source = NewRoom();
    auto* inst = Keep(new CInstance(30.0f, 40.0f, 100200, object, false));
    Room_AddInstance(source, inst);
    const int32_t hp = VariableIdMake("hp");
    RValue_SetReal(inst->GetPropertyRef(hp), 7.0);

    // Counted when the source instance already exists, so the one added later is the copy alone.
    const int32_t before = Object_Get(object)->m_instances.Count();
    CRoom* copy = NewRoom();
    // With the last argument false the live instances are copied. The copy is a separate object
    // but keeps the id 100200.
    Room_Copy(copy, source, false, false);
    const std::vector<CInstance*> copies = Active(copy);
    for (CInstance* i : copies) Keep(i);
    ASSERT_EQ(copies.size(), 1u);
    CInstance* c = copies[0];
    EXPECT_NE(c, inst);
    EXPECT_EQ(c->m_id, 100200);
    EXPECT_FLOAT_EQ(c->m_x, 30.0f);
    ASSERT_NE(c->GetPropertyRef(hp), nullptr);
    EXPECT_EQ(c->GetPropertyRef(hp)->val, 7.0);
    EXPECT_EQ(c->m_pObject, Object_Get(object));
    EXPECT_EQ(Object_Get(object)->m_instances.Count(), before + 1);
    // Both rooms are emptied before the objects are freed, because their instances point to the
    // object and sit in its list.
    Room_DeleteActiveInstances(copy);
    Room_DeleteActiveInstances(source);
    Object_FreeAll();
}

}  // namespace
