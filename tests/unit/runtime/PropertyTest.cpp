#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

namespace {
KQObjectBase* NewStruct() { return NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }
}  // namespace

TEST(PropertyMap, GrowsOnTheFourthAndSixthInsertionsAndCellsStayPut) {
    KQObjectBase* o = NewStruct();
    std::vector<RValue*> cells;
    // (members before the add, slots after it): four slots hold three members, eight hold five.
    const uint32_t slotsAfter[] = {4, 4, 4, 8, 8, 16};
    for (int32_t i = 0; i < 6; ++i) {
        RValue* c = o->FindOrAllocProperty(100000 + i);
        c->val = double(100000 + i);
        c->kind = VALUE_REAL;
        cells.push_back(c);
        ASSERT_NE(o->m_propertyMap, nullptr);
        EXPECT_EQ(o->m_propertyMap->SlotCount(), slotsAfter[i]) << "after member " << i + 1;
        EXPECT_EQ(o->m_propertyMap->Count(), uint32_t(i + 1));
    }
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(o->FindOrAllocProperty(100000 + i), cells[size_t(i)]);
        EXPECT_EQ(cells[size_t(i)]->val, double(100000 + i));
    }
    o->FreeNow(false);
}

namespace {
// The members of a map in listing order.
std::vector<int32_t> Listed(const PropertyMap* map) {
    std::vector<int32_t> keys;
    if (map) map->ForEachListed([&](const PropertyMap::Slot& slot) { keys.push_back(slot.key); });
    return keys;
}

// What a struct's members were listed in before maps started small: a map of eight slots from
// the first member on, doubling in slot order (the plain table).
struct EightSlotModel {
    CHashTable<int32_t, RValue*> map{8};
    std::vector<int32_t> Order() const {
        std::vector<int32_t> keys;
        for (const auto& slot : map) keys.push_back(slot.key);
        return keys;
    }
};

// Removes a member as variable_struct_remove does.
void RemoveMember(KQObjectBase* o, int32_t id) {
    RValue** found = o->m_propertyMap->FindValue(id);
    ASSERT_NE(found, nullptr);
    RValue* cell = *found;
    o->m_propertyMap->Delete(id);
    FreePropertyCell(cell);
}

// Ids whose home slot in an eight-slot map is one of `homes` (bits): members that share home
// slots, and runs that wrap past the last slot, in both sizes.
std::vector<int32_t> IdsWithHomes(uint32_t homes, size_t count) {
    std::vector<int32_t> ids;
    for (int32_t id = 100000; ids.size() < count; ++id)
        if (homes & (1u << (CHashTable<int32_t, RValue*>::StoredHash(id) & 7))) ids.push_back(id);
    return ids;
}

// xorshift: the same sequence of operations every run.
uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
}  // namespace

// A struct lists its members in the order an eight-slot map gave, whatever its map's size: after
// every add, removal and re-add, at sizes around the slot counts, for members that share home
// slots and wrap, in fresh structs and in recycled shells (which grow within the array they kept).
TEST(PropertyMap, MembersAreListedAsAnEightSlotMapListsThem) {
    struct Pool {
        const char* name;
        uint32_t homes;
    };
    const Pool pools[] = {
        {"any home", 0xFF},     {"homes 6 and 7", 0xC0}, {"home 7 only", 0x80},
        {"homes 3 and 7", 0x88}, {"homes 0 and 4", 0x11}, {"homes 1, 2, 5", 0x26},
    };
    for (const Pool& pool : pools) {
        const std::vector<int32_t> ids = IdsWithHomes(pool.homes, 12);
        for (int recycled = 0; recycled < 2; ++recycled) {
            uint32_t state = 0x9E3779B9u ^ pool.homes ^ uint32_t(recycled);
            for (int sequence = 0; sequence < 300; ++sequence) {
                if (recycled) {
                    // A shell that had a sixteen-slot map keeps its array, emptied to four slots.
                    KQObjectBase* before = NewStruct();
                    for (int32_t id = 0; id < 9; ++id) before->FindOrAllocProperty(500000 + id);
                    before->FreeNow(true);
                }
                KQObjectBase* o = NewStruct();
                EightSlotModel model;
                std::vector<int32_t> present;
                const int steps = 1 + int(NextRandom(state) % 24);
                for (int step = 0; step < steps; ++step) {
                    const int32_t id = ids[NextRandom(state) % ids.size()];
                    const bool has = std::find(present.begin(), present.end(), id) != present.end();
                    // Removals a third of the time, and while the struct holds ten members.
                    if (has && (NextRandom(state) % 3 == 0 || present.size() >= 10)) {
                        RemoveMember(o, id);
                        model.map.Delete(id);
                        present.erase(std::find(present.begin(), present.end(), id));
                    } else if (!has) {
                        o->FindOrAllocProperty(id);
                        model.map.Insert(id, nullptr);
                        present.push_back(id);
                    }
                    ASSERT_EQ(Listed(o->m_propertyMap), model.Order())
                        << pool.name << (recycled ? ", recycled" : ", fresh") << ", sequence " << sequence
                        << ", step " << step;
                    for (uint32_t p = 0; p < o->m_propertyMap->ListingSlotCount(); ++p) {
                        const PropertyMap::Slot at = o->m_propertyMap->ListedSlotAt(p);
                        const bool modelHas = p < model.map.SlotCount() && model.map.SlotAt(p).hash != 0;
                        ASSERT_EQ(at.hash != 0, modelHas) << pool.name << ", position " << p;
                        if (modelHas) {
                            ASSERT_EQ(at.key, model.map.SlotAt(p).key);
                        }
                    }
                }
                o->FreeNow(true);
            }
        }
    }
}

// A struct of up to three members keeps a map of four slots, the one the collector empties for
// the shell's next life; a fourth member doubles it.
TEST(PropertyMap, UpToThreeMembersTakeFourSlots) {
    KQObjectBase_FreeRecycledObjects();  // a new struct, not a shell with a map it kept
    KQObjectBase* o = NewStruct();
    o->AddReal("a", 1.0, 0);
    o->AddReal("b", 2.0, 0);
    o->AddReal("c", 3.0, 0);
    ASSERT_NE(o->m_propertyMap, nullptr);
    EXPECT_EQ(o->m_propertyMap->SlotCount(), 4u);
    EXPECT_EQ(o->m_propertyMap->Capacity(), 4u);
    o->AddReal("d", 4.0, 0);
    EXPECT_EQ(o->m_propertyMap->SlotCount(), 8u);
    o->FreeNow(false);
}

TEST(PropertyMap, ReadingAMissingMemberCreatesOneUnsetCell) {
    KQObjectBase* o = NewStruct();
    RValue* first = o->GetPropertyRefRead(100123);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(first->ptr, nullptr);
    EXPECT_EQ(o->GetPropertyRefRead(100123), first);
    EXPECT_EQ(o->m_propertyMap->Count(), 1u);
    EXPECT_EQ(o->FindProperty(100999), nullptr);  // no creation
    o->FreeNow(false);
}

TEST(PropertyMap, PrototypeMemberIsReadInPlaceAndCopiedOnWrite) {
    KQObjectBase* proto = NewStruct();
    KQObjectBase* obj = NewStruct();
    obj->SetPrototype(proto);
    RValue* pcell = proto->GetPropertyRef(100200);
    RValue_SetString(pcell, "inherited");
    RefString* s = pcell->pRefString;

    EXPECT_EQ(obj->GetPropertyRefRead(100200), pcell);
    EXPECT_EQ(obj->m_propertyMap, nullptr);  // reading made nothing of its own

    RValue* own = obj->GetPropertyRefWrite(100200);
    ASSERT_NE(own, pcell);
    EXPECT_EQ(own->pRefString, s);
    EXPECT_EQ(s->RefCount(), 2);
    RValue_SetReal(own, 4.0);
    EXPECT_EQ(s->RefCount(), 1);
    EXPECT_EQ(RValue_Kind(pcell), uint32_t(VALUE_STRING));
    EXPECT_STREQ(pcell->pRefString->Text(), "inherited");
    EXPECT_EQ(obj->GetPropertyRefRead(100200), own);
    EXPECT_EQ(obj->GetPropertyRefWrite(100200), own);
    obj->FreeNow(false);
    proto->FreeNow(false);
}

TEST(PropertyMap, OnlyOnePrototypeLevelIsConsulted) {
    KQObjectBase* grand = NewStruct();
    KQObjectBase* parent = NewStruct();
    KQObjectBase* child = NewStruct();
    parent->SetPrototype(grand);
    child->SetPrototype(parent);
    RValue_SetReal(grand->GetPropertyRef(100300), 1.0);
    RValue* got = child->GetPropertyRefRead(100300);
    EXPECT_NE(got, grand->GetPropertyRef(100300));
    EXPECT_EQ(got->kind, uint32_t(VALUE_UNSET));
    // A written member that the immediate prototype lacks starts from the default kind.
    RValue* w = child->GetPropertyRefWrite(100301);
    EXPECT_EQ(w->kind, uint32_t(VALUE_UNSET));
    child->FreeNow(false);
    parent->FreeNow(false);
    grand->FreeNow(false);
}

TEST(PropertyMap, HasPropertyIgnoresUnsetMembers) {
    KQObjectBase* o = NewStruct();
    EXPECT_FALSE(o->HasProperty("hp"));  // no map
    RValue* cell = o->GetOrCreatePropertyByName("hp");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
    EXPECT_FALSE(o->HasProperty("hp"));
    RValue_SetReal(cell, 3.0);
    EXPECT_TRUE(o->HasProperty("hp"));
    EXPECT_FALSE(o->HasProperty("never_named_anywhere"));
    EXPECT_EQ(o->GetPropertyRefByName("never_named_anywhere"), nullptr);
    EXPECT_EQ(VariableIdOf("never_named_anywhere"), -1);
    o->FreeNow(false);
}

TEST(PropertyMap, SlotArrayServesOnlyIdsBelowItsCapacity) {
    KQObjectBase* store = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    ASSERT_NE(store->m_slots, nullptr);
    struct Case {
        int32_t id;
        bool inSlots;
    } cases[] = {{0, true}, {3, true}, {4, false}, {100000, false}, {-1, false}};
    for (const Case& c : cases) {
        RValue* cell = store->GetPropertyRef(c.id);
        ASSERT_NE(cell, nullptr) << c.id;
        bool inSlots = cell >= store->m_slots && cell < store->m_slots + 4;
        EXPECT_EQ(inSlots, c.inSlots) << c.id;
    }
    store->FreeNow(false);
}

TEST(PropertyMap, AddersRespectExtensibilityAndSetFlagsLast) {
    KQObjectBase* o = NewStruct();
    o->AddString("name", "Ann", 5);
    o->AddBool("alive", true, 1);
    o->AddInt64("big", int64_t(1) << 40, 0);
    RValue* name = o->GetPropertyRefByName("name");
    EXPECT_STREQ(name->pRefString->Text(), "Ann");
    EXPECT_EQ(name->flags, 5u);
    RValue* alive = o->GetPropertyRefByName("alive");
    EXPECT_EQ(RValue_Kind(alive), uint32_t(VALUE_BOOL));
    EXPECT_EQ(alive->val, 1.0);
    RefString* old = name->pRefString;
    RValue copy;
    copy.pRefString = old;
    copy.flags = 0;
    copy.kind = VALUE_STRING;
    RefString_AddRef(old);
    o->AddValue("name", &copy, 2);  // the previous content is released first
    EXPECT_EQ(old->RefCount(), 2);
    RValue_Free(&copy);

    o->m_flags &= ~uint32_t(OBJFLAG_EXTENSIBLE);
    o->AddReal("late", 1.0, 0);
    EXPECT_FALSE(o->HasProperty("late"));
    o->FreeNow(false);
}

TEST(PropertyMap, CopyPropertiesTakesReferences) {
    KQObjectBase* src = NewStruct();
    src->AddString("s", "text", 6);
    src->AddReal("n", 2.0, 0);
    KQObjectBase* dst = NewStruct();
    KQObjectBase::CopyProperties(dst, src);
    ASSERT_NE(dst->m_propertyMap, nullptr);
    EXPECT_EQ(dst->m_propertyMap->Count(), 2u);
    RValue* s = dst->GetPropertyRefByName("s");
    EXPECT_EQ(s->pRefString, src->GetPropertyRefByName("s")->pRefString);
    EXPECT_EQ(s->pRefString->RefCount(), 2);
    EXPECT_EQ(s->flags, 6u);
    EXPECT_NE(s, src->GetPropertyRefByName("s"));
    dst->FreeNow(false);
    EXPECT_EQ(src->GetPropertyRefByName("s")->pRefString->RefCount(), 1);
    src->FreeNow(false);
}

TEST(PropertyMap, RecycledShellKeepsOnlyASmallEmptiedMap) {
    KQObjectBase* small = NewStruct();
    small->AddReal("a", 1.0, 0);
    PropertyMap* map = small->m_propertyMap;
    small->FreeNow(true);
    EXPECT_EQ(small->m_propertyMap, map);
    EXPECT_EQ(map->Count(), 0u);
    KQObjectBase* reused = NewStruct();
    ASSERT_EQ(reused, small);
    reused->AddReal("b", 1.0, 0);
    for (int32_t id = 0; id < 10; ++id) reused->FindOrAllocProperty(200000 + id);
    ASSERT_GT(reused->m_propertyMap->SlotCount(), 16u);
    reused->FreeNow(true);
    EXPECT_EQ(reused->m_propertyMap, nullptr);
}

// A map grown to 16 slots stays with its shell, emptied back to a fresh map's 4: the next life's
// members are listed in a fresh struct's order, and it grows back to 16 without a new array.
TEST(PropertyMap, ARecycledShellKeepsASixteenSlotMapAsAFreshOne) {
    KQObjectBase* first = NewStruct();
    for (int32_t id = 0; id < 9; ++id) first->FindOrAllocProperty(300000 + id);
    PropertyMap* map = first->m_propertyMap;
    ASSERT_EQ(map->SlotCount(), 16u);
    first->FreeNow(true);
    ASSERT_EQ(first->m_propertyMap, map);
    EXPECT_EQ(map->SlotCount(), kPropertyMapInitialSlots);
    EXPECT_EQ(map->Count(), 0u);
    KQObjectBase* reused = NewStruct();
    ASSERT_EQ(reused, first);
    KQObjectBase* fresh = NewStruct();
    ASSERT_NE(fresh, first);
    const int32_t ids[] = {300007, 300001, 400003, 300011, 300002, 400019, 300005, 400000};
    for (int32_t id : ids) {
        reused->FindOrAllocProperty(id);
        fresh->FindOrAllocProperty(id);
        EXPECT_EQ(reused->m_propertyMap->SlotCount(), fresh->m_propertyMap->SlotCount());
        EXPECT_EQ(Listed(reused->m_propertyMap), Listed(fresh->m_propertyMap));
    }
    ASSERT_EQ(reused->m_propertyMap, map);
    EXPECT_EQ(map->SlotCount(), 16u);
    std::vector<int32_t> reusedOrder, freshOrder;
    for (auto& slot : *reused->m_propertyMap) reusedOrder.push_back(slot.key);
    for (auto& slot : *fresh->m_propertyMap) freshOrder.push_back(slot.key);
    EXPECT_EQ(reusedOrder, freshOrder);
    reused->FreeNow(false);
    fresh->FreeNow(false);
}

// A shell that keeps its small map keeps its members' cells with it, counted as freed at once;
// they are the first cells handed out once the shell is taken again, and the taken shell's map is
// as empty as a fresh one's. A grown map keeps none.
TEST(PropertyMap, ARecycledShellKeepsItsMembersCellsForTheNextCellsHandedOut) {
    struct Case {
        const char* what;
        int32_t members;
        bool kept;
    } cases[] = {
        {"one member", 1, true},
        {"three members (four slots)", 3, true},
        {"nine members (sixteen slots, every slot of the array written)", 9, true},
        {"twelve members (a grown map)", 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KQObjectBase* o = NewStruct();
        o->AddString("text", "released here", 0);
        for (int32_t i = 1; i < c.members; ++i) o->FindOrAllocProperty(500000 + i)->kind = VALUE_REAL;
        std::vector<RValue*> cells;
        for (const auto& slot : *o->m_propertyMap) cells.push_back(slot.value);
        ASSERT_EQ(cells.size(), size_t(c.members));
        ASSERT_EQ(o->m_propertyMap->Capacity() <= kPropertyMapKeptSlots, c.kept);
        const uint32_t freesBefore = g_PropertyCellFreeCount;
        o->FreeNow(true);
        EXPECT_EQ(g_PropertyCellFreeCount, freesBefore + uint32_t(c.members));  // cached pointers notice
        EXPECT_EQ((o->m_flags & kObjectFlagKeptCells) != 0, c.kept);
        KQObjectBase* again = NewStruct();
        ASSERT_EQ(again, o);
        EXPECT_EQ(again->m_flags & kObjectFlagKeptCells, 0u);
        if (c.kept) {
            const PropertyMap* map = again->m_propertyMap;
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->Count(), 0u);
            for (uint32_t i = 0; i < map->Capacity(); ++i) {
                EXPECT_EQ(map->Slots()[i].hash, 0u) << i;
                EXPECT_EQ(map->Slots()[i].value, nullptr) << i;
            }
            std::vector<RValue*> taken(cells.size());
            ASSERT_TRUE(AllocPropertyCells(taken.data(), uint32_t(taken.size())));
            std::sort(cells.begin(), cells.end());
            std::sort(taken.begin(), taken.end());
            EXPECT_EQ(taken, cells);
            for (RValue* cell : taken) FreePropertyCell(cell);
        } else {
            EXPECT_EQ(again->m_propertyMap, nullptr);
        }
        // The next life's members are its own.
        again->AddReal("a", 2.0, 0);
        EXPECT_EQ(again->m_propertyMap->Count(), 1u);
        EXPECT_FALSE(again->HasProperty("text"));
        EXPECT_EQ(again->GetPropertyRefByName("a")->val, 2.0);
        again->FreeNow(false);
    }
}

// Shells taken one after another with nothing allocated between hand their kept cells on past the
// room the next cells are kept in: the rest go back to the pool, every cell free once, none lost.
TEST(PropertyMap, KeptCellsPastTheSpareRoomGoBackToThePool) {
    constexpr int32_t kShells = 40, kMembers = 3;  // 120 cells, more than the room holds
    std::vector<KQObjectBase*> shells;
    std::vector<RValue*> cells;
    for (int32_t k = 0; k < kShells; ++k) {
        KQObjectBase* o = NewStruct();
        for (int32_t i = 0; i < kMembers; ++i) o->FindOrAllocProperty(600000 + i)->kind = VALUE_REAL;
        for (const auto& slot : *o->m_propertyMap) cells.push_back(slot.value);
        shells.push_back(o);
    }
    for (KQObjectBase* o : shells) o->FreeNow(true);
    const int64_t before = PropertyCellPool_FreeBytes();
    std::vector<KQObjectBase*> again;
    for (int32_t k = 0; k < kShells; ++k) {
        again.push_back(NewStruct());
        EXPECT_EQ(again.back()->m_flags & kObjectFlagKeptCells, 0u) << k;
    }
    EXPECT_EQ(PropertyCellPool_FreeBytes(), before + 16 * int64_t(cells.size()));
    std::vector<RValue*> taken(cells.size());
    ASSERT_TRUE(AllocPropertyCells(taken.data(), uint32_t(taken.size())));
    std::sort(cells.begin(), cells.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
    EXPECT_EQ(taken, cells);
    for (RValue* cell : taken) FreePropertyCell(cell);
    for (KQObjectBase* o : again) o->FreeNow(false);
}

// Off the main thread a shell keeps the cells whose values it released; a text's cell waits for
// the main thread's release, and the record counts the kept ones as freed when it is processed. A
// shell deleted with its cells gives them back to the pool.
TEST(PropertyMap, ACollectorThreadReleaseKeepsTheCellsItReleasedAndADeletedShellGivesThemBack) {
    KQObjectBase* o = NewStruct();
    o->AddString("s", "deferred", 0);
    o->AddReal("n", 1.0, 0);
    o->AddReal("m", 2.0, 0);
    GCDeferredRelease record;
    o->ThreadFree(true, &record);
    EXPECT_EQ(record.releaseCount, 1);
    EXPECT_EQ(record.cells.count, 0u);
    EXPECT_EQ(record.keptCells, 2u);
    EXPECT_NE(o->m_flags & kObjectFlagKeptCells, 0u);
    const uint32_t freesBefore = g_PropertyCellFreeCount;
    int64_t before = PropertyCellPool_FreeBytes();
    record.Process();
    EXPECT_EQ(g_PropertyCellFreeCount, freesBefore + 3);  // the text's cell and the two kept
    EXPECT_EQ(record.keptCells, 0u);
    EXPECT_EQ(PropertyCellPool_FreeBytes(), before + 16);
    record.Destroy();
    delete o;
    EXPECT_EQ(PropertyCellPool_FreeBytes(), before + 48);
}

TEST(PropertyMap, ThreadFreeDefersStringsAndArrays) {
    KQObjectBase* o = NewStruct();
    o->AddString("s", "deferred", 0);
    o->AddReal("n", 1.0, 0);
    RefString* s = o->GetPropertyRefByName("s")->pRefString;
    GCDeferredRelease record;
    o->ThreadFree(false, &record);
    EXPECT_EQ(record.releaseCount, 1);
    EXPECT_EQ(record.recycleCell[0], 1);
    EXPECT_EQ(record.cells.count, 1u);  // the number's cell
    EXPECT_EQ(s->RefCount(), 1);     // untouched off the main thread
    int64_t before = PropertyCellPool_FreeBytes();
    record.Process();
    EXPECT_EQ(PropertyCellPool_FreeBytes(), before + 32);
    record.Destroy();
    o->FreeNow(false);
}

// Cells the collector thread released come back as a chain: they count as free at once and are
// handed out, last given first, when no cell freed on this thread is waiting.
TEST(PropertyCellPool, CellsGivenAsAChainComeBackAfterTheFreeList) {
    RValue* given[3];
    for (RValue*& c : given) c = AllocPropertyCell();
    RValue* freedHere = AllocPropertyCell();
    std::vector<RValue*> held;  // every other free cell, so that the order below is the pool's own
    while (PropertyCellPool_FreeBytes() > 0) held.push_back(AllocPropertyCell());
    const uint32_t freesBefore = g_PropertyCellFreeCount;
    PropertyCellChain chain;
    for (RValue* c : given) chain.Add(c);
    FreePropertyCellChain(&chain);
    EXPECT_EQ(chain.count, 0u);
    EXPECT_EQ(g_PropertyCellFreeCount, freesBefore + 3);  // cached cell pointers must notice
    FreePropertyCell(freedHere);
    EXPECT_EQ(PropertyCellPool_FreeBytes(), 4 * 16);
    EXPECT_EQ(AllocPropertyCell(), freedHere);
    for (int i = 2; i >= 0; --i) {
        RValue* cell = AllocPropertyCell();
        EXPECT_EQ(cell, given[i]) << i;
        EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
        held.push_back(cell);
    }
    EXPECT_EQ(PropertyCellPool_FreeBytes(), 0);
    held.push_back(freedHere);
    for (RValue* c : held) FreePropertyCell(c);
}

// ...and before the cells of a page never handed out: a page added before the collector gave
// its cells back keeps its own for when those are used up (one at a time or several at once).
TEST(PropertyCellPool, CellsGivenAsAChainComeBeforeAFreshPagesCells) {
    RValue* given[3];
    for (RValue*& c : given) c = AllocPropertyCell();
    std::vector<RValue*> held;
    while (PropertyCellPool_FreeBytes() > 0) held.push_back(AllocPropertyCell());
    RValue* fresh = AllocPropertyCell();  // a new page's first cell
    held.push_back(fresh);
    ASSERT_GT(PropertyCellPool_FreeBytes(), 0);
    PropertyCellChain chain;
    chain.Add(given[0]);
    chain.Add(given[1]);
    FreePropertyCellChain(&chain);
    EXPECT_EQ(AllocPropertyCell(), given[1]);
    chain.Add(given[2]);
    FreePropertyCellChain(&chain);
    RValue* batch[4];
    ASSERT_TRUE(AllocPropertyCells(batch, 4));
    std::vector<RValue*> back(batch, batch + 2);
    std::sort(back.begin(), back.end());
    std::vector<RValue*> expected{given[0], given[2]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(back, expected);
    EXPECT_EQ(batch[2], fresh + 1);  // then the page's next cells, in order
    EXPECT_EQ(batch[3], fresh + 2);
    held.insert(held.end(), {given[1], batch[0], batch[1], batch[2], batch[3]});
    for (RValue* c : held) FreePropertyCell(c);
}

// Chains longer than the distance a take asks ahead, given while an earlier one is half taken:
// every cell comes back once, newest chain first, each chain newest cell first, one at a time or
// several at once (one at a time, clean).
TEST(PropertyCellPool, LongChainsComeBackWholeAndInOrder) {
    constexpr uint32_t kFirst = 3 * PropertyCellChain::kReadyAhead + 5;
    constexpr uint32_t kSecond = PropertyCellChain::kReadyAhead + 3;
    std::vector<RValue*> first(kFirst), second(kSecond);
    for (RValue*& c : first) c = AllocPropertyCell();
    for (RValue*& c : second) c = AllocPropertyCell();
    std::vector<RValue*> held;
    while (PropertyCellPool_FreeBytes() > 0) held.push_back(AllocPropertyCell());
    PropertyCellChain chain;
    for (RValue* c : first) chain.Add(c);
    FreePropertyCellChain(&chain);
    std::vector<RValue*> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(AllocPropertyCell());
    for (RValue* c : second) chain.Add(c);
    FreePropertyCellChain(&chain);
    EXPECT_EQ(PropertyCellPool_FreeBytes(), int64_t(kFirst - 4 + kSecond) * 16);
    RValue* batch[kSecond + 2];
    ASSERT_TRUE(AllocPropertyCells(batch, kSecond + 2));
    taken.insert(taken.end(), batch, batch + kSecond + 2);
    while (PropertyCellPool_FreeBytes() > 0) taken.push_back(AllocPropertyCell());
    std::vector<RValue*> expected(first.rbegin(), first.rbegin() + 4);
    expected.insert(expected.end(), second.rbegin(), second.rend());
    expected.insert(expected.end(), first.rbegin() + 4, first.rend());
    EXPECT_EQ(taken, expected);
    for (size_t i = 0; i < taken.size(); ++i) {
        if (i >= 4 && i < 4 + kSecond + 2) continue;  // taken at once: left for the caller to write
        EXPECT_EQ(taken[i]->kind, uint32_t(VALUE_UNSET)) << i;
    }
    held.insert(held.end(), taken.begin(), taken.end());
    for (RValue* c : held) FreePropertyCell(c);
}

TEST(PropertyCellPool, CellsComeFromThePoolAndReturnToIt) {
    RValue* a = AllocPropertyCell();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, uint32_t(VALUE_UNSET));
    int64_t afterOne = PropertyCellPool_FreeBytes();
    RValue* b = AllocPropertyCell();
    EXPECT_EQ(PropertyCellPool_FreeBytes(), afterOne - 16);
    FreePropertyCell(b);
    EXPECT_EQ(PropertyCellPool_FreeBytes(), afterOne);
    EXPECT_EQ(AllocPropertyCell(), b);  // the free list first
    FreePropertyCell(b);
    FreePropertyCell(a);
    EXPECT_EQ(g_pPropertyCellPool->ElementSize(), 16u);
}
