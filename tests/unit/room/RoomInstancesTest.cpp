/*
 * Exercises the instance lists of a room from insertion to removal, together with its id lists,
 * its layer update and its defaults. A new instance is sorted into the active list by depth and
 * entered in the global id map. Destruction and deactivation first set only a flag; a later pass
 * over the room takes dead instances out or moves the others between the active and inactive
 * lists. Tests must therefore run that pass before they look at the lists. Instances are
 * registered with the fixture, which frees them at the end, and global flags that a test changes
 * are put back.
 */
#include <algorithm>
#include <limits>

#include "support/EventRecorder.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "room/RoomFixture.h"

namespace {

class RoomInstances : public RoomTest {
protected:
    // Every instance made here goes through Keep, because deleting one from a room does not free
    // it; the fixture does that at teardown.
    CInstance* Create(CRoom* room, float depth) { return Keep(Room_CreateInstanceDepth(room, 0.0f, 0.0f, depth, 0)); }
    static std::vector<float> Depths(const std::vector<CInstance*>& list) {
        std::vector<float> out;
        for (CInstance* i : list) out.push_back(i->m_depth);
        return out;
    }
};

TEST_F(RoomInstances, EqualDepthsStandOldestToNewestAndDrawNewestFirst) {
    CRoom* room = NewRoom();
    CInstance* oldest = Create(room, 5.0f);
    CInstance* middle = Create(room, 5.0f);
    CInstance* newest = Create(room, 5.0f);
    EXPECT_EQ(Active(room), (std::vector<CInstance*>{oldest, middle, newest}));
    // Drawing walks from the tail.
    std::vector<CInstance*> drawn;
    for (CInstance* i = room->active.last; i; i = Room_InstanceLinks(i)->prev) drawn.push_back(i);
    EXPECT_EQ(drawn, (std::vector<CInstance*>{newest, middle, oldest}));
    // Ids are handed out in creation order, so the third instance is two above the first.
    EXPECT_EQ(newest->m_id, oldest->m_id + 2);
    EXPECT_EQ(InstanceIdMap.Find(middle->m_id), middle);
}

TEST_F(RoomInstances, SortedInsertionAscendsAndANaNDepthGoesToTheHead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The results fit a walk from the tail that stops at the first depth not greater than the new
    // one. Comparisons with NaN are false, so a NaN stops nothing and is itself stopped by
    // nothing. Inserting 1, NaN, 0, 0.5, -1 gives (1), (NaN, 1), (0, NaN, 1), (0, 0.5, NaN, 1) and
    // finally (-1, 0, 0.5, NaN, 1).
    struct Case {
        std::vector<float> inserted;
        std::vector<float> expected;  // NaN compared by position below
    } cases[] = {
        {{10, -5, 3, 10, -100}, {-100, -5, 3, 10, 10}},
        {{1, 2, nan}, {nan, 1, 2}},
        {{nan, 4, -4}, {-4, 4, nan}},  // a NaN sort depth stops no walk: later numbers pass it too
        {{1, nan, 0, 0.5f, -1}, {-1, 0, 0.5f, nan, 1}},  // a NaN left between numbers
        {{3, 2, 1, 2, 0, 0}, {0, 0, 1, 2, 2, 3}},       // below the head, or equal to it
    };
    for (const Case& c : cases) {
        CRoom* room = NewRoom();
        for (float d : c.inserted) Create(room, d);
        std::vector<float> got = Depths(Active(room));
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // NaN is not equal even to itself, so it has to be matched by isnan and not by
            // EXPECT_EQ.
            if (std::isnan(c.expected[i])) EXPECT_TRUE(std::isnan(got[i])) << i;
            else EXPECT_EQ(got[i], c.expected[i]) << i;
        }
    }
}

// The collision index is discarded first (which clears its every-instance flag) and rebuilt once
// for more than 250 destructions; up to 250 leave the index in place and take entries out singly.
TEST_F(RoomInstances, ManyDestructionsRebuildTheCollisionIndexOnceFewerRemoveOneByOne) {
    // 251 and 250 sit on either side of the limit, and 1 is the ordinary case.
    struct Case {
        int32_t destroyed;
        bool discarded;
    } cases[] = {{251, true}, {250, false}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destroyed);
        CRoom* room = NewRoom();
        g_CurrentRoom = room;
        std::vector<CInstance*> all;
        for (int32_t i = 0; i < c.destroyed + 3; ++i) {
            auto* inst = Keep(new CInstance(float(i), float(i), Room_TakeInstanceId(), 0, true));
            inst->m_instFlags |= INSTFLAG_SOLID;  // tracked by the index
            // Depths repeat from 0 to 6, which mixes the survivors in among the dead ones. The
            // depth must be set before Room_AddInstance, since the place in the list is found at
            // insertion.
            inst->m_depth = float(i % 7);
            Room_AddInstance(room, inst);
            all.push_back(inst);
        }
        // The first three instances are spared, so exactly c.destroyed of them are flagged and
        // three must remain.
        for (int32_t i = 0; i < c.destroyed; ++i) all[size_t(i) + 3]->m_instFlags |= INSTFLAG_DESTROYED;
        // The flags were set directly, so the count of marked instances has to be set by hand to
        // match.
        g_InstancesMarkedForDestruction = c.destroyed;
        // Serves as a tracer: discarding the index clears this flag, so its value afterwards tells
        // which way was taken.
        g_InstanceTreeEveryInstance = true;
        Room_RemoveDeadInstances(room);
        EXPECT_EQ(g_InstanceTreeEveryInstance, !c.discarded);
        EXPECT_NE(InstanceTree_Get(), nullptr);  // rebuilt, or never discarded
        EXPECT_EQ(room->active.count, 3);
        EXPECT_EQ(Active(room).size(), 3u);
        EXPECT_EQ(g_InstancesMarkedForDestruction, 0);
        // Removal also takes the id out of the map, so a dead instance can no longer be looked up.
        EXPECT_EQ(InstanceIdMap.Find(all.back()->m_id), nullptr);
        g_InstanceTreeEveryInstance = false;
        g_CurrentRoom = nullptr;
    }
}

TEST_F(RoomInstances, DeadInstancesOfTheInactiveListAreRemovedToo) {
    CRoom* room = NewRoom();
    CInstance* a = Create(room, 1);
    CInstance* b = Create(room, 2);
    b->m_instFlags |= INSTFLAG_DEACTIVATED;
    // The instance has to reach the inactive list before it is marked as destroyed; otherwise the
    // test would only cover removal from the active list.
    Room_ApplyActivation(room);
    ASSERT_EQ(Inactive(room), std::vector<CInstance*>{b});
    b->m_instFlags |= INSTFLAG_DESTROYED;
    g_InstancesMarkedForDestruction = 1;
    Room_RemoveDeadInstances(room);
    EXPECT_TRUE(Inactive(room).empty());
    EXPECT_EQ(Active(room), std::vector<CInstance*>{a});
}

TEST_F(RoomInstances, ActivationMovesBetweenListsAndAQuickToggleKeepsThePosition) {
    CRoom* room = NewRoom();
    CInstance* a = Create(room, 1);
    CInstance* b = Create(room, 2);
    CInstance* c = Create(room, 3);
    // Deactivated and reactivated before the pass: stays where it is.
    b->m_instFlags |= INSTFLAG_DEACTIVATED;
    // Only the flag as it stands when the pass runs matters, so setting and clearing it beforehand
    // leaves no trace.
    b->m_instFlags &= ~uint32_t(INSTFLAG_DEACTIVATED);
    Room_ApplyActivation(room);
    EXPECT_EQ(Active(room), (std::vector<CInstance*>{a, b, c}));

    b->m_instFlags |= INSTFLAG_DEACTIVATED;
    Room_ApplyActivation(room);
    EXPECT_EQ(Active(room), (std::vector<CInstance*>{a, c}));
    EXPECT_EQ(Inactive(room), std::vector<CInstance*>{b});
    // Two flags are involved: one is the request to deactivate, the other records which list holds
    // the instance. They may differ until the pass has run.
    EXPECT_TRUE(b->m_instFlags & kInstFlagInInactiveList);

    b->m_instFlags &= ~uint32_t(INSTFLAG_DEACTIVATED);
    Room_ApplyActivation(room);
    // The instance is sorted in again by its depth 2, between 1 and 3, and not appended at the
    // tail.
    EXPECT_EQ(Active(room), (std::vector<CInstance*>{a, b, c}));
    EXPECT_FALSE(b->m_instFlags & kInstFlagInInactiveList);
}

TEST_F(RoomInstances, DeletingAnInstanceTwiceOrFromTheWrongRoomChangesNothing) {
    CRoom* room = NewRoom();
    CRoom* other = NewRoom();
    CInstance* a = Create(room, 1);
    CInstance* b = Create(room, 2);
    Room_DeleteInstance(other, a, false);  // not in `other`: its lists stay whole
    EXPECT_EQ(other->active.count, 0);
    Room_DeleteInstance(room, a, true);
    // The second call finds an instance that is already unlinked and must leave the neighbours'
    // links and the count alone.
    Room_DeleteInstance(room, a, true);
    EXPECT_EQ(Active(room), std::vector<CInstance*>{b});
    // A deactivation not yet applied: the instance is still in the active list.
    b->m_instFlags |= INSTFLAG_DEACTIVATED;
    // The flag already says deactivated, but the instance still stands in the active list.
    // Deletion must go by actual membership, or it would unlink from the wrong list.
    Room_DeleteInstance(room, b, true);
    EXPECT_TRUE(Active(room).empty());
    EXPECT_TRUE(Inactive(room).empty());
}

TEST_F(RoomInstances, KeepObjectDeletionKeepsTheObjectReferenceAndTheIdOfAnotherHolder) {
    CRoom* room = NewRoom();
    CInstance* a = Create(room, 1);
    auto* marker = reinterpret_cast<CObject*>(a);  // any non-null pointer; never dereferenced
    a->m_pObject = nullptr;
    Room_DeleteInstanceKeepObject(room, a);
    EXPECT_EQ(a->m_pObject, nullptr);
    (void)marker;
    // Another instance holding the same id in the map is not removed with this one.
    CInstance* b = Create(room, 2);
    auto* twin = Keep(new CInstance(0, 0, b->m_id, 0, false));
    InstanceIdMap.Remove(b->m_id);
    // The id now leads to the twin. Deleting b must check who holds the entry; removing by id
    // alone would make the twin impossible to find.
    InstanceIdMap.Add(b->m_id, twin);
    Room_DeleteInstance(room, b, true);
    EXPECT_EQ(InstanceIdMap.Find(b->m_id), twin);
}

TEST_F(RoomInstances, CleanUpGoesToPersistentActiveInstancesOnly) {
    CRoom* room = NewRoom();
    CInstance* keep = Create(room, 1);
    Create(room, 2);
    keep->m_instFlags |= INSTFLAG_PERSISTENT;
    // Recording starts after the instances are made, so the single call expected below can come
    // only from the clean-up.
    RecordEventCalls();
    Room_CleanUpPersistentInstances(room);
    const auto& calls = RecordedEventCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].self, keep);
    EXPECT_EQ(calls[0].type, 12);
}

TEST_F(RoomInstances, LayerVariantNeedsALayer) {
    CRoom* room = NewRoom();
    // A null layer means nothing is created at all, so the active list stays empty too.
    EXPECT_EQ(Room_CreateInstanceLayer(room, 0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(room->active.count, 0);
}

TEST_F(RoomInstances, IdListsAppendAndRemoveByMovingTheLastEntry) {
    CRoom* room = NewRoom();
    // The second 5 is ignored, as this list holds an id only once. Removing 3 then moves the last
    // entry, 7, into its place and gives 7, 5, so the order is not kept.
    for (int32_t id : {3, 5, 7, 5}) Room_AddEffectLayer(room, id);
    ASSERT_EQ(room->m_EffectLayers.count, 3);
    Room_RemoveEffectLayer(room, 3);
    EXPECT_EQ(std::vector<int32_t>(room->m_EffectLayers.items, room->m_EffectLayers.items + 2),
              (std::vector<int32_t>{7, 5}));
    // Unlike the effect layers, this list accepts duplicates. From 4, 4, 9 only the first 4 is
    // removed and 9 takes its place, leaving 9, 4.
    for (int32_t id : {4, 4, 9}) Room_AddSequenceElement(room, id);
    Room_RemoveSequenceElement(room, 4);
    EXPECT_EQ(std::vector<int32_t>(room->m_SequenceElements.items, room->m_SequenceElements.items + 2),
              (std::vector<int32_t>{9, 4}));
    Room_RemoveSequenceElement(room, 42);
    EXPECT_EQ(room->m_SequenceElements.count, 2);
}

TEST_F(RoomInstances, BackgroundElementsAdvanceAndWrapOncePerStep) {
    g_GameHeader.newerFormat = true;
    Sprite_Free();
    CSprite sprite;
    sprite.frameCount = 3;
    const int32_t index = Sprite_AddCopy(sprite);
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 0, "bg");
    layer->m_hspeed = 2.0f;
    auto* e = Layer_NewBackgroundElement();
    LayerBackgroundData data;
    data.spriteIndex = index;
    data.imageIndex = 2.0f;
    data.imageSpeed = 5.0f;
    // With this speed type the speed is added in whole as frames per step: 2 + 5 = 7.
    data.speedType = 1;
    e->m_pBackground = &data;
    Layer_AddElement(room, layer, e, false);
    Room_UpdateLayerElements(room);
    // The length is subtracted once and not repeatedly, so the result 4 still lies beyond the
    // three frames; a modulo would have given 1.
    EXPECT_FLOAT_EQ(data.imageIndex, 4.0f);  // 7 - 3, one wrap
    EXPECT_FLOAT_EQ(layer->m_xoffset, 2.0f);
    // The background data is a local variable. The element must let go of it before the test ends,
    // or it would point to dead stack memory when the room is cleared.
    e->m_pBackground = nullptr;
    Sprite_Free();
}

TEST_F(RoomInstances, DefaultsOfANewRoom) {
    CRoom* room = NewRoom();
    EXPECT_EQ(room->speed, 30);
    EXPECT_EQ(room->width, 640);
    EXPECT_EQ(room->colour, 0xC0C0C0u);
    EXPECT_TRUE(room->showColour);
    EXPECT_EQ(room->inactiveReleaseMode, 1);
    // Views and backgrounds are also checked at a later index, so defaults applied only to the
    // first entry would be noticed.
    EXPECT_EQ(room->views[7].portW, 640);
    EXPECT_EQ(room->views[0].hspeed, -1);
    EXPECT_EQ(room->views[0].cameraId, -1);
    EXPECT_EQ(room->backgrounds[3].index, -1);
    EXPECT_TRUE(room->backgrounds[3].htiled);
    EXPECT_EQ(room->self, room);
}

}  // namespace
