// Object types: the "OBJT" loader in each record layout, parents and flattened inheritance,
// collision events expanded to descendants, holes and the internal object, the event table's hash,
// growth and backward-shift removal, instance lists, collision pairs, and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vm/DataReader.h"
#include "world/Event_Names.h"
#include "world/GameHeader.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "runtime/Instance.h"

namespace {

// For collisions, type 4, the subtype is the index of the other object: {4, 6} on object 7 answers
// a hit with object 6.
struct EventSpec {
    int32_t type, subtype;
};

struct ObjectSpec {
    // A hole keeps its place in the offset table with offset 0 and gets no record, so the indices
    // after it do not move.
    bool hole = false;
    std::string name;
    // All bits set reads back as index -1, no sprite.
    uint32_t sprite = 0xFFFFFFFFu;
    uint32_t visible = 1, solid = 0, persistent = 0;
    int32_t depth = 0, parent = -1, mask = -1;
    // physics (format 6 and later)
    uint32_t physics = 0;
    // Written from version 9 on. An older layout drops friction, awake and kinematic, and the
    // loader's defaults show instead.
    float friction = 0.0f;
    uint32_t awake = 0, kinematic = 0;
    // Needs an even number of values: the record states size() / 2 points but writes every float,
    // so an odd one would push the event list out of place.
    std::vector<float> points;  // x, y pairs
    std::vector<EventSpec> events;
};

// A data image holding the names and one OBJT body; records are written in the layout of a format
// version, each event with one action whose word at offset 32 is a code index.
class ObjtImage {
public:
    // Lays the image out front to back: names, entry count, offset table, then the records.
    // Whatever is not yet known when its word is written, such as a record's position, goes in as
    // 0 and is patched later.
    ObjtImage(const std::vector<ObjectSpec>& objects, uint32_t version) {
        std::vector<uint32_t> names;
        U32(0);  // offset 0 stays "none"
        // A hole pushes 0 so that names[i] still belongs to objects[i].
        for (const ObjectSpec& o : objects) names.push_back(o.hole ? 0 : String(o.name));
        m_body = Pos();
        U32(uint32_t(objects.size()));
        const uint32_t table = Pos();
        for (size_t i = 0; i < objects.size(); ++i) U32(0);
        for (size_t i = 0; i < objects.size(); ++i) {
            const ObjectSpec& o = objects[i];
            if (o.hole) continue;
            // Offsets count from the start of the image, not from the chunk body, because Pos()
            // measures all of m_bytes.
            Patch(table + 4 * uint32_t(i), Pos());
            // Eight words open the record in each version, 32 bytes, which puts the event list of
            // version 5 at offset 32.
            U32(names[i]);
            U32(o.sprite);
            U32(o.visible);
            U32(o.solid);
            U32(uint32_t(o.depth));
            U32(o.persistent);
            U32(uint32_t(o.parent));
            U32(uint32_t(o.mask));
            // Nine more words, 36 bytes, end at 32 + 36 = 68. Version 9 adds three, so its points
            // start at 80 instead.
            if (version >= 6) {
                U32(o.physics);
                U32(0);  // sensor
                U32(1);  // shape
                F32(0.5f);
                F32(0.1f);
                U32(0);
                F32(0.1f);
                F32(0.1f);
                // The count stands before the version 9 fields while the points themselves come
                // after them.
                U32(uint32_t(o.points.size() / 2));
                if (version >= 9) {
                    F32(o.friction);
                    U32(o.awake);
                    U32(o.kinematic);
                }
                for (float p : o.points) F32(p);
            }
            // The list has no offset of its own in the record. With two points it starts at 68 +
            // 16 = 84 in versions 6 to 8 and at 80 + 16 = 96 in version 9.
            WriteEvents(o.events);
        }
        // The names lie before the body and are not counted here, though the records point to
        // them.
        m_size = Pos() - m_body;
    }

    // The reader is given a pointer into m_bytes, so the image has to outlive it and must not grow
    // meanwhile.
    DataReader Reader() {
        ChunkView view{};
        // Five bytes take in the terminating zero.
        std::memcpy(view.tag, "OBJT", 5);
        view.bodyOffset = m_body;
        view.size = m_size;
        return DataReader(m_bytes.data(), m_bytes.size(), view);
    }
    uint8_t* Image() { return m_bytes.data(); }
    uint8_t* Body() { return m_bytes.data() + m_body; }
    uint32_t Size() const { return m_size; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    // Writes three levels: an offset for each type, an offset for each event of that type, then
    // the event with its single action. Offsets are from the image start here too.
    void WriteEvents(const std::vector<EventSpec>& events) {
        const uint32_t types = 15;
        const uint32_t list = Pos();
        U32(types);
        // A type without events keeps this 0 as its offset.
        for (uint32_t t = 0; t < types; ++t) U32(0);
        for (uint32_t t = 0; t < types; ++t) {
            std::vector<int32_t> subtypes;
            // Events of one type keep the order of the spec. A type outside 0 to 14 matches no t
            // and is left out.
            for (const EventSpec& e : events)
                if (uint32_t(e.type) == t) subtypes.push_back(e.subtype);
            if (subtypes.empty()) continue;
            // The extra 4 skips the count word in front of the type offsets.
            Patch(list + 4 + 4 * t, Pos());
            U32(uint32_t(subtypes.size()));
            const uint32_t offsets = Pos();
            for (size_t k = 0; k < subtypes.size(); ++k) U32(0);
            for (size_t k = 0; k < subtypes.size(); ++k) {
                Patch(offsets + 4 * uint32_t(k), Pos());
                U32(uint32_t(subtypes[k]));
                U32(1);
                // Pos() is still the place of this very word, so adding 4 gives the action that
                // follows directly.
                U32(Pos() + 4);
                // Eight zero words fill bytes 0 to 31 of the action and bring the code index to
                // offset 32.
                for (int w = 0; w < 8; ++w) U32(0);
                U32(7);  // code entry index
            }
        }
    }
    uint32_t Pos() const { return uint32_t(m_bytes.size()); }
    void U32(uint32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    // Overwrites four bytes that must already exist; it does not extend the image.
    void Patch(uint32_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
    // Returns the offset of the first character, past the length word. The length leaves out the
    // terminating zero.
    uint32_t String(const std::string& s) {
        U32(uint32_t(s.size()));
        const uint32_t at = Pos();
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
        return at;
    }

    std::vector<uint8_t> m_bytes;
    uint32_t m_body = 0;
    uint32_t m_size = 0;
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { Object_Init(); }
    void TearDown() override { Object_FreeAll(); }

    // The image is stored in the fixture before it is read, so it stays alive for the whole test.
    // A failed ASSERT here ends Load but not the test that called it.
    void Load(const std::vector<ObjectSpec>& objects, uint32_t version) {
        m_image = std::make_unique<ObjtImage>(objects, version);
        ASSERT_TRUE(OBJT_LoadVersion(m_image->Reader(), version));
    }
    // Destroyed with the fixture, after TearDown has freed the objects.
    std::unique_ptr<ObjtImage> m_image;
};

// 0 parent, 1 child, 2 hole, 3 grandchild, 4 wall, 5 wall child, 6 wall grandchild, 7 hitter.
std::vector<ObjectSpec> FamilyFixture() {
    std::vector<ObjectSpec> o(8);
    o[0].name = "obj_parent";
    // Create, step and a collision with object 4, which has descendants of its own.
    o[0].events = {{0, 0}, {3, 0}, {4, 4}};
    o[1].name = "obj_child";
    o[1].parent = 0;
    // Overrides the parent's step; create and the collision are left to be inherited.
    o[1].events = {{3, 0}};
    o[2].hole = true;
    o[3].name = "obj_grandchild";
    o[3].parent = 1;
    o[4].name = "obj_wall";
    o[5].name = "obj_wall_child";
    o[5].parent = 4;
    o[6].name = "obj_wall_grandchild";
    o[6].parent = 5;
    o[7].name = "obj_hitter";
    // The event for 6 is more specific than the one for its ancestor 4 and has to win over it.
    o[7].events = {{4, 4}, {4, 6}};
    return o;
}

TEST_F(ObjectTest, ChildKeepsItsOwnEventAndInheritsTheRestWithTheParentAsOwner) {
    Load(FamilyFixture(), 9);
    CObject* parent = Object_Get(0);
    CObject* child = Object_Get(1);
    CObject* grandchild = Object_Get(3);
    ASSERT_TRUE(parent && child && grandchild);
    EXPECT_EQ(child->m_parent, parent);
    EXPECT_EQ(grandchild->m_parent, child);
    EXPECT_EQ(child->GetEvent(EVENT_STEP, 0)->ownerObject, 1);
    // Inherited entries share the parent's CEvent, so comparing pointers tells an override from an
    // inherited event.
    EXPECT_NE(child->GetEvent(EVENT_STEP, 0), parent->GetEvent(EVENT_STEP, 0));
    EXPECT_EQ(child->GetEvent(EVENT_CREATE, 0), parent->GetEvent(EVENT_CREATE, 0));
    EXPECT_EQ(child->GetEvent(EVENT_CREATE, 0)->ownerObject, 0);
    // The child's table does answer create, as checked above, but the own-event lookup leaves out
    // what another object owns.
    EXPECT_EQ(Object_GetOwnEvent(child, EVENT_CREATE, 0), nullptr);
    EXPECT_NE(Object_GetOwnEvent(child, EVENT_STEP, 0), nullptr);
    // The nearer ancestor wins for the grandchild.
    EXPECT_EQ(grandchild->GetEvent(EVENT_STEP, 0)->ownerObject, 1);
    // Create passes through two levels and still names object 0 as its owner, not the child in
    // between.
    EXPECT_EQ(grandchild->GetEvent(EVENT_CREATE, 0)->ownerObject, 0);
    EXPECT_TRUE(Object_IsDescendantOf(grandchild, 0));
    // An object does not count as its own descendant.
    EXPECT_FALSE(Object_IsDescendantOf(parent, 0));
    // Direct children alone are listed; the grandchild belongs to object 1.
    EXPECT_EQ(parent->m_children.Count(), 1u);
}

TEST_F(ObjectTest, CollisionEventWithAnObjectAnswersEveryDescendantUnlessMoreSpecific) {
    Load(FamilyFixture(), 9);
    CObject* hitter = Object_Get(7);
    CEvent* withWall = hitter->GetEvent(EVENT_COLLISION, 4);
    ASSERT_NE(withWall, nullptr);
    // The hitter has no record for 5, so the event for its ancestor 4 fills that entry with the
    // same pointer.
    EXPECT_EQ(hitter->GetEvent(EVENT_COLLISION, 5), withWall);
    CEvent* own6 = hitter->GetEvent(EVENT_COLLISION, 6);
    ASSERT_NE(own6, nullptr);
    EXPECT_NE(own6, withWall);
    // The parent's expansion reaches every descendant, and the children inherit all of it.
    CObject* parent = Object_Get(0);
    for (int32_t wall : {4, 5, 6}) {
        SCOPED_TRACE(wall);
        EXPECT_EQ(parent->GetEvent(EVENT_COLLISION, wall), parent->GetEvent(EVENT_COLLISION, 4));
        EXPECT_EQ(Object_Get(1)->GetEvent(EVENT_COLLISION, wall), parent->GetEvent(EVENT_COLLISION, 4));
        EXPECT_EQ(Object_Get(3)->GetEvent(EVENT_COLLISION, wall), parent->GetEvent(EVENT_COLLISION, 4));
    }
    EXPECT_TRUE(parent->m_flags & OBJFLAG_COLLISIONS_INHERITED);
}

TEST_F(ObjectTest, HolesStayEmptyAndTheInternalObjectComesAfterTheLastEntry) {
    Load(FamilyFixture(), 9);
    EXPECT_FALSE(Object_Exists(2));
    EXPECT_STREQ(Object_GetName(2), "<undefined>");
    // Eight table entries, the hole included, plus the internal object.
    EXPECT_EQ(Object_Count(), 9);
    EXPECT_EQ(Object_InternalIndex(), 8);
    EXPECT_STREQ(Object_GetName(8), "__KQInternalObject__8");
    // An added object takes the next index, and its default name ends in that number.
    EXPECT_EQ(Object_Add(), 9);
    EXPECT_STREQ(Object_GetName(9), "__KQInternalObject__9");
    EXPECT_EQ(Object_Count(), 10);
    EXPECT_EQ(Object_FindByName("obj_wall"), 4);
    // Names are compared with regard to case.
    EXPECT_EQ(Object_FindByName("obj_WALL"), -1);
}

TEST_F(ObjectTest, RecordFieldsAndSpriteBit31) {
    std::vector<ObjectSpec> o(3);
    o[0].name = "a";
    o[0].sprite = 0x80000003u;  // bits 28-30 clear: bit 31 is not part of the index
    o[0].visible = 0;
    // Any nonzero word sets the flag, not just 1.
    o[0].solid = 5;
    o[0].persistent = 1;
    o[0].depth = -20;
    o[0].mask = 2;
    o[1].name = "b";
    // Bits 28 to 30 are set here, so bit 31 stays and the index comes out negative. The default
    // 0xFFFFFFFF remains -1 in the same way.
    o[1].sprite = 0xF0000001u;  // kept as read
    o[2].name = "c";
    Load(o, 9);
    CObject* a = Object_Get(0);
    EXPECT_EQ(a->m_spriteIndex, 3);
    // Masking with all three flags also proves that visible is clear.
    EXPECT_EQ(a->m_flags & (OBJFLAG_SOLID | OBJFLAG_VISIBLE | OBJFLAG_PERSISTENT), OBJFLAG_SOLID | OBJFLAG_PERSISTENT);
    EXPECT_TRUE(a->m_flags & OBJFLAG_COLLISION);
    EXPECT_EQ(a->m_depth, -20);
    EXPECT_EQ(a->m_maskIndex, 2);
    EXPECT_EQ(Object_Get(1)->m_spriteIndex, int32_t(0xF0000001u));
    EXPECT_EQ(Object_Get(2)->m_spriteIndex, -1);
}

TEST_F(ObjectTest, EachFormatReadsItsOwnLayout) {
    struct Case {
        uint32_t version;
        float friction;
        bool awake, kinematic;
        int32_t points;
    };
    const Case cases[] = {
        {5, 0.2f, true, false, 0},   // no physics block: events at offset 32
        {6, 0.2f, true, false, 2},   // points at 68, defaults for the rest
        {8, 0.2f, true, false, 2},
        {9, 0.7f, false, true, 2},   // friction, awake and kinematic read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each pass frees its objects at the end, so the next one has to start from a fresh table.
        Object_Init();
        std::vector<ObjectSpec> o(1);
        o[0].name = "phys";
        o[0].physics = 1;
        // The values differ from the loader's defaults, 0.2, awake and not kinematic, so the
        // result shows whether the fields were read or defaulted.
        o[0].friction = 0.7f;
        o[0].awake = 0;
        o[0].kinematic = 1;
        o[0].points = {1.0f, 2.0f, 3.0f, 4.0f};
        o[0].events = {{3, 2}, {7, 10}};
        Load(o, c.version);
        CObject* obj = Object_Get(0);
        ASSERT_NE(obj, nullptr);
        EXPECT_FLOAT_EQ(obj->m_friction, c.friction);
        EXPECT_EQ(obj->m_awake, c.awake);
        EXPECT_EQ(obj->m_kinematic, c.kinematic);
        EXPECT_EQ(obj->m_usesPhysics, c.version >= 6);
        EXPECT_EQ(obj->m_shapePointCount, c.points);
        if (c.points) {
            // The y of the second point is the fourth float. Version 5 has no points to look at.
            EXPECT_FLOAT_EQ(obj->m_shapePoints[1].y, 4.0f);
        }
        // Finding both events shows that the loader got past the block before them, whose length
        // depends on version and point count.
        EXPECT_TRUE(obj->HasEvent(EVENT_STEP, 2));
        EXPECT_TRUE(obj->HasEvent(EVENT_OTHER, 10));
        EXPECT_EQ(obj->m_events.Count(), 2u);
        Object_FreeAll();
    }
}

TEST_F(ObjectTest, FindByNameTakesTheFirstInBucketOrder) {
    // 513 entries are the fewest that contain index 512.
    std::vector<ObjectSpec> o(513);
    for (ObjectSpec& s : o) s.hole = true;
    o[1].hole = false;
    o[1].name = "twin";
    o[512].hole = false;
    o[512].name = "twin";  // bucket 0 comes before bucket 1
    Load(o, 9);
    // A search in index order would give 1 instead.
    EXPECT_EQ(Object_FindByName("twin"), 512);
}

TEST_F(ObjectTest, EventTableHashAndGrowth) {
    CObject object(0);
    EXPECT_EQ(object.m_events.SlotCount(), 8u);
    for (int32_t sub = 0; sub < 40; ++sub) {
        const uint64_t key = EventKey(EVENT_ALARM, sub);
        // The upper half of the product plus one, cut to 31 bits. An upper half of 0x7FFFFFFF or
        // 0xFFFFFFFF gives 0, which marks an empty slot, so it is stored as 1.
        const uint32_t expected = ((uint32_t((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u) & 0x7FFFFFFFu);
        EXPECT_EQ(EventTable::StoredHash(key), expected == 0 ? 1u : expected);
    }
    // Growth at the insert made while more than int(8 × 0.6) = 4 entries are stored.
    for (int32_t sub = 0; sub < 5; ++sub) object.AddOwnEvent(EVENT_ALARM, sub, nullptr);
    // The fifth insert found 4 entries, and 4 is not more than 4, so the table kept its size.
    EXPECT_EQ(object.m_events.SlotCount(), 8u);
    // The sixth insert finds 5 entries and doubles the slots.
    object.AddOwnEvent(EVENT_ALARM, 5, nullptr);
    EXPECT_EQ(object.m_events.SlotCount(), 16u);
    // Entries sit at their home slot or after it with no gap (Robin Hood).
    for (uint32_t s = 0; s < object.m_events.SlotCount(); ++s) {
        const auto& slot = object.m_events.Slots()[s];
        if (!slot.hash) continue;
        // Walks from the home slot to s, wrapping at the end. An empty slot on the way would end a
        // lookup too early. The mask 15 relies on the 16 slots checked above.
        for (uint32_t i = slot.hash & 15; i != s; i = (i + 1) & 15) EXPECT_NE(object.m_events.Slots()[i].hash, 0u);
    }
    // A later record with the same key replaces the earlier.
    object.AddOwnEvent(EVENT_ALARM, 5, nullptr);
    EXPECT_EQ(object.m_events.Count(), 6u);
}

TEST_F(ObjectTest, RemoveInheritedEventsShiftsTheFollowingEntriesBack) {
    std::vector<ObjectSpec> o(2);
    o[0].name = "base";
    for (int32_t a = 0; a < 12; ++a) o[0].events.push_back({EVENT_ALARM, a});
    o[1].name = "derived";
    o[1].parent = 0;
    // Alarms 3 and 9 override the base's and the step is new, so the table holds 3 own and 10
    // inherited events, 13 in all.
    o[1].events = {{EVENT_ALARM, 3}, {EVENT_STEP, 0}, {EVENT_ALARM, 9}};
    Load(o, 9);
    CObject* derived = Object_Get(1);
    EXPECT_EQ(derived->m_events.Count(), 13u);
    Object_RemoveInheritedEvents(derived);
    EXPECT_EQ(derived->m_events.Count(), 3u);
    // Masking works as a modulo because the slot count is a power of two.
    const uint32_t mask = derived->m_events.SlotCount() - 1;
    for (uint32_t s = 0; s <= mask; ++s) {
        const auto& slot = derived->m_events.Slots()[s];
        if (!slot.hash) continue;
        EXPECT_EQ(slot.value->ownerObject, 1);
        // No hole between an entry and its home slot after the backward shifts.
        for (uint32_t i = slot.hash & mask; i != s; i = (i + 1) & mask) EXPECT_NE(derived->m_events.Slots()[i].hash, 0u);
    }
    EXPECT_TRUE(derived->HasEvent(EVENT_ALARM, 3));
    EXPECT_TRUE(derived->HasEvent(EVENT_ALARM, 9));
    EXPECT_TRUE(derived->HasEvent(EVENT_STEP, 0));
    EXPECT_FALSE(derived->HasEvent(EVENT_ALARM, 4));
    // Inheriting again brings the parent's events back.
    Object_InheritEvents(derived);
    // Back to 13 and not 15: the own alarms 3 and 9 are not added a second time.
    EXPECT_EQ(derived->m_events.Count(), 13u);
    EXPECT_EQ(derived->GetEvent(EVENT_ALARM, 4)->ownerObject, 0);
}

// Ids of the instances an object list holds, in list order.
std::vector<int32_t> Ids(const InstanceList& list) {
    std::vector<int32_t> ids;
    for (CInstance* inst : list) ids.push_back(inst->m_id);
    return ids;
}

// Makes instances with predictable ids and lists them. Declared inside a test, it is destroyed
// before TearDown, so the instances leave their lists while the objects still exist.
struct ListedInstances {
    // The lists hold raw pointers; owning each instance separately keeps its address fixed when
    // this vector grows.
    std::vector<std::unique_ptr<CInstance>> made;
    CInstance* Make(int32_t object) {
        // The id is computed before the vector grows, so the first instance is 100001.
        made.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 100001 + int32_t(made.size()), object, false));
        Object_AddInstance(Object_Get(object), made.back().get());
        return made.back().get();
    }
    ~ListedInstances() {
        // Tests may have removed an instance by hand already, so a second removal must be
        // harmless.
        for (auto& inst : made) Object_RemoveInstance(inst.get());
    }
};

TEST_F(ObjectTest, InstanceListsFollowTheAncestorsAndQueryMarksTheChildren) {
    Load(FamilyFixture(), 9);
    ListedInstances listed;
    CInstance* inst = listed.Make(3);
    // One instance of object 3 enters that object's own list and the recursive lists of 3, 1 and
    // 0.
    EXPECT_EQ(Object_Get(3)->m_instances.Count(), 1);
    EXPECT_EQ(Object_Get(1)->m_instances.Count(), 0);
    for (int32_t i : {3, 1, 0}) EXPECT_EQ(Object_Get(i)->m_instancesRecursive.Count(), 1) << i;
    Object_RemoveInstance(inst);
    for (int32_t i : {3, 1, 0}) EXPECT_EQ(Object_Get(i)->m_instancesRecursive.Count(), 0) << i;

    Object_Get(5)->m_flags |= OBJFLAG_COLLISION_EVENTS;  // a marked branch stops the walk
    Object_MarkForQuery(Object_Get(4));
    EXPECT_TRUE(Object_Get(4)->m_flags & OBJFLAG_QUERY_MARK);
    EXPECT_FALSE(Object_Get(5)->m_flags & OBJFLAG_QUERY_MARK);
    // Object 6 carries no mark of its own to stop the walk; it is not reached because the walk
    // ended at 5.
    EXPECT_FALSE(Object_Get(6)->m_flags & OBJFLAG_QUERY_MARK);
}

// Removal takes an instance out of exactly the lists it joined, keeping the others' order, even
// when the parents changed since, when it was listed twice, or when one of its lists was cleared
// or its object freed meanwhile (the instance then holds no node of theirs). Freeing a listed
// instance unlinks it.
TEST_F(ObjectTest, AnInstanceLeavesExactlyTheListsItJoined) {
    struct Case {
        const char* name;
        // Runs after the four instances are listed and before the second one leaves.
        void (*between)(CInstance* leaving);
        std::vector<int32_t> own3, rec3, rec1, rec0, rec4;  // ids left after the removal
    };
    // Ids 100001 to 100003 are instances of object 3, and 100004 is one of object 1. The one
    // leaving is 100002.
    const Case cases[] = {
        {"plain", [](CInstance*) {}, {100001, 100003}, {100001, 100003}, {100001, 100003, 100004}, {100001, 100003, 100004}, {}},
        {"parent changed", [](CInstance*) {
             // Set by hand without listing anything again, so the instances still sit in the lists
             // of 1 and 0 while the parent chain now leads to 4.
             Object_Get(3)->m_parentIndex = 4;
             Object_Get(3)->m_parent = Object_Get(4);
         }, {100001, 100003}, {100001, 100003}, {100001, 100003, 100004}, {100001, 100003, 100004}, {}},
        {"listed twice", [](CInstance* leaving) { Object_AddInstance(Object_Get(3), leaving); },
         {100001, 100003}, {100001, 100003}, {100001, 100003, 100004}, {100001, 100003, 100004}, {}},
        {"own list cleared", [](CInstance*) { Object_Get(3)->m_instances.Clear(); },
         {}, {100001, 100003}, {100001, 100003, 100004}, {100001, 100003, 100004}, {}},
        {"middle list cleared", [](CInstance*) { Object_ClearInstanceLists(Object_Get(1)); },
         {100001, 100003}, {100001, 100003}, {}, {100001, 100003, 100004}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object_FreeAll();
        Object_Init();
        Load(FamilyFixture(), 9);
        ListedInstances listed;
        listed.Make(3);
        CInstance* leaving = listed.Make(3);
        listed.Make(3);
        listed.Make(1);
        c.between(leaving);
        Object_RemoveInstance(leaving);
        // One removal gives up every place, even those from a second listing.
        EXPECT_EQ(leaving->m_listPlaces.count, 0);
        EXPECT_EQ(Ids(Object_Get(3)->m_instances), c.own3);
        EXPECT_EQ(Ids(Object_Get(3)->m_instancesRecursive), c.rec3);
        EXPECT_EQ(Ids(Object_Get(1)->m_instancesRecursive), c.rec1);
        EXPECT_EQ(Ids(Object_Get(0)->m_instancesRecursive), c.rec0);
        EXPECT_EQ(Ids(Object_Get(4)->m_instancesRecursive), c.rec4);
        // An instance made after the parent change joins the new chain.
        CInstance* late = listed.Make(3);
        // Object 4 gains the new instance just in the case that moved object 3 below it.
        EXPECT_EQ(Object_Get(4)->m_instancesRecursive.Count(), Object_Get(3)->m_parent == Object_Get(4) ? 1 : 0);
        Object_RemoveInstance(late);
        EXPECT_EQ(Object_Get(4)->m_instancesRecursive.Count(), 0);
    }
    // Freeing an object with listed instances leaves them none of its nodes.
    Object_FreeAll();
    Object_Init();
    Load(FamilyFixture(), 9);
    ListedInstances listed;
    CInstance* inst = listed.Make(3);
    {
        CInstance doomed(0.0f, 0.0f, 100900, 3, false);  // freed while listed: its nodes go with it
        Object_AddInstance(Object_Get(3), &doomed);
    }
    // The block's end destroyed the other instance without an explicit removal.
    EXPECT_EQ(Ids(Object_Get(0)->m_instancesRecursive), std::vector<int32_t>{inst->m_id});
    // The instance holds four places, its own list and the recursive lists of 3, 1 and 0. Deleting
    // object 1 takes one of them away.
    ASSERT_TRUE(Object_Delete(1));
    EXPECT_EQ(inst->m_listPlaces.count, 3);  // its own list, its own with-descendants list and object 0's
    // With object 1 gone the parent chain no longer leads from 3 to 0, so the removal has to go by
    // the recorded places.
    Object_RemoveInstance(inst);
    EXPECT_EQ(Object_Get(0)->m_instancesRecursive.Count(), 0);
}

TEST_F(ObjectTest, CollisionPairsAndFlags) {
    Load(FamilyFixture(), 9);
    g_GeneralHeader.optionWord = 0;  // no physics, bit 57 clear: flags only
    CreateColPairs();
    EXPECT_TRUE(Object_Get(7)->m_flags & OBJFLAG_COLLISION_EVENTS);
    // Being the target of a collision event is enough to get the flag.
    EXPECT_TRUE(Object_Get(4)->m_flags & OBJFLAG_COLLISION_EVENTS);
    EXPECT_FALSE(Object_Get(8)->m_flags & OBJFLAG_COLLISION_EVENTS);
    EXPECT_EQ(ColPairs_Count(), 0);
    g_GeneralHeader.optionWord = int64_t(1ull << 57);
    CreateColPairs();
    EXPECT_TRUE(ColPairs_Contains(7, 4));
    // The order of the two does not matter: the event is on 7 and names 6.
    EXPECT_TRUE(ColPairs_Contains(6, 7));
    // Comes from the expansion of object 0's event for 4 to its descendants.
    EXPECT_TRUE(ColPairs_Contains(0, 5));
    // Both answer walls, but neither has an event for the other.
    EXPECT_FALSE(ColPairs_Contains(0, 7));
    // The header is a global that outlives the fixture, so the bit must not stay as this test set
    // it.
    g_GeneralHeader.optionWord = -1;
}

TEST_F(ObjectTest, DeletingAParentLeavesNoFreedEventBehind) {
    Load(FamilyFixture(), 9);
    EXPECT_TRUE(Object_Delete(0));
    EXPECT_TRUE(Object_Delete(0));  // missing: still true
    CObject* child = Object_Get(1);
    EXPECT_EQ(child->m_parent, nullptr);
    // The child's table pointed at an event owned by the deleted object, so that entry has to go
    // while its own step stays.
    EXPECT_FALSE(child->HasEvent(EVENT_CREATE, 0));
    EXPECT_TRUE(child->HasEvent(EVENT_STEP, 0));
    // The same holds two levels down, and for an entry that came from expanding a collision event.
    EXPECT_FALSE(Object_Get(3)->HasEvent(EVENT_COLLISION, 5));
}

TEST_F(ObjectTest, ParentCyclesAreCutAtLoad) {
    std::vector<ObjectSpec> o(3);
    o[0].name = "a";
    o[0].parent = 1;
    o[1].name = "b";
    o[1].parent = 0;
    o[2].name = "self";
    o[2].parent = 2;
    o[2].events = {{EVENT_STEP, 0}};
    Load(o, 9);
    // Cutting either link breaks the cycle, so the test does not fix which one.
    EXPECT_TRUE(Object_Get(0)->m_parent == nullptr || Object_Get(1)->m_parent == nullptr);
    EXPECT_EQ(Object_Get(2)->m_parent, nullptr);
    EXPECT_FALSE(Object_IsDescendantOf(Object_Get(0), 0));
    // Losing the parent link does not cost the object its own events.
    EXPECT_TRUE(Object_Get(2)->HasEvent(EVENT_STEP, 0));
}

TEST_F(ObjectTest, DamagedChunksFailWithoutReadingOutside) {
    std::vector<ObjectSpec> o = FamilyFixture();
    ObjtImage image(o, 9);
    // A record offset beyond the image.
    std::vector<uint8_t> bytes = image.Bytes();
    const uint32_t body = uint32_t(image.Body() - image.Image());
    const uint32_t far = 0x7FFFFFF0u;
    // The word after the count is the offset of entry 0.
    std::memcpy(bytes.data() + body + 4, &far, 4);
    EXPECT_FALSE(OBJT_Load(bytes.data() + body, image.Size(), bytes.data()));
    // An entry count larger than the chunk.
    Object_Init();
    // A fresh copy undoes the previous damage, so each attempt has a single fault.
    bytes = image.Bytes();
    // Four bytes for each entry make 0x100000000, which wraps to 0 in 32 bits; a size check done
    // in that width would let it through.
    const uint32_t huge = 0x40000000u;
    std::memcpy(bytes.data() + body, &huge, 4);
    EXPECT_FALSE(OBJT_Load(bytes.data() + body, image.Size(), bytes.data()));
    // The same image unharmed loads through the same entry.
    Object_Init();
    bytes = image.Bytes();
    EXPECT_TRUE(OBJT_Load(bytes.data() + body, image.Size(), bytes.data()));
    EXPECT_EQ(Object_Count(), 9);
}

}  // namespace
