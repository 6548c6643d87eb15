// Handle tables, nested destruction through marks (cycles included), "DsMutex", shutdown and
// the registration order of the families.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "builtins/DsBuiltinTestSupport.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Grid.h"
#include "ds/DsGrid.h"
#include "platform/Thread.h"

namespace {

// The literal handle numbers in these tests hold only because each test starts with empty tables,
// where the first create of a kind answers 0.
class DsHandles : public DsBuiltinTest {};

TEST_F(DsHandles, LowestFreeHandleIsReusedAndCountNeverDrops) {
    EXPECT_EQ(Num("ds_list_create", {}), 0);
    EXPECT_EQ(Num("ds_list_create", {}), 1);
    EXPECT_EQ(Num("ds_list_create", {}), 2);
    Call("ds_list_destroy", {Real(0)});
    // Handle 0 is the lowest free slot and is taken again before the table goes on to 3.
    EXPECT_EQ(Num("ds_list_create", {}), 0);
    EXPECT_EQ(Num("ds_list_create", {}), 3);
    Call("ds_list_destroy", {Real(3)});
    // The count tells how many slots have been in use at some time, not how many are live, so
    // destroying the last list leaves it at 4.
    EXPECT_EQ(g_DsLists.count, 4);
    EXPECT_EQ(Num("ds_list_create", {}), 3);
    EXPECT_EQ(g_DsLists.capacity, 16);
    int32_t slots = 0;
    EXPECT_EQ(DsList_CountLive(&slots), 4);
    EXPECT_EQ(slots, 4);
}

TEST_F(DsHandles, TheSeventeenthGridGrowsItsTableToThirtyTwo) {
    // Fills handles 0 to 15, the whole first capacity, calling the grid function directly.
    for (int i = 0; i < 16; ++i) ASSERT_GE(DsGrid_Create(2, 2), 0);
    EXPECT_EQ(g_DsGrids.capacity, 16);
    // The seventeenth grid finds no free slot, so the table doubles from 16 to 32 and the grid
    // gets handle 16.
    EXPECT_EQ(DsGrid_Create(2, 2), 16);
    EXPECT_EQ(g_DsGrids.capacity, 32);
    EXPECT_EQ(Num("ds_exists", {Real(16), Real(kDsKindGrid)}), 1);
}

TEST_F(DsHandles, DestroyTwice) {
    const double m = Num("ds_map_create", {});
    Call("ds_map_destroy", {Real(m)});
    // An empty message means no error: maps and lists accept a second destroy of a handle that was
    // once given out. Handle 5 was never given out, and destroying it raises.
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_destroy", {Real(m)}); }), "");
    const double l = Num("ds_list_create", {});
    Call("ds_list_destroy", {Real(l)});
    EXPECT_EQ(RaisedMessage([&] { Call("ds_list_destroy", {Real(l)}); }), "");
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_destroy", {Real(5)}); }), "Data structure with index does not exist.");
    for (const char* kind : {"stack", "queue", "priority"}) {
        const std::string create = std::string("ds_") + kind + "_create", destroy = std::string("ds_") + kind + "_destroy";
        const double h = Num(create.c_str(), {});
        Call(destroy.c_str(), {Real(h)});
        // Stacks, queues and priority queues are stricter than maps and lists: the second destroy
        // raises.
        EXPECT_EQ(RaisedMessage([&] { Call(destroy.c_str(), {Real(h)}); }), "Data structure with index does not exist.")
            << kind;
    }
}

TEST_F(DsHandles, ExistsByKind) {
    Call("ds_map_create", {});
    // Only map 0 exists at this point. The rows try the same handle under another kind, kinds 7
    // and 0 that match nothing, handles just outside the table, and 2.7, which names no map
    // either.
    const struct {
        double handle, kind, expected;
    } cases[] = {{0, 1, 1}, {0, 2, 0}, {0, 7, 0}, {0, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {2.7, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Num("ds_exists", {Real(c.handle), Real(c.kind)}), c.expected) << c.handle << " " << c.kind;
    Call("ds_list_create", {});
    // The handle 0 that named no list before now does, while map 0 still exists: every kind counts
    // its handles in its own table.
    EXPECT_EQ(Num("ds_exists", {Real(0), Real(2)}), 1);
}

TEST_F(DsHandles, ClearingDestroysMarkedContainersOnce) {
    const double outer = Num("ds_list_create", {});
    const double inner = Num("ds_map_create", {});
    // The same map is listed twice and both places get marked, so the clear meets its handle again
    // after the map has already been destroyed.
    Call("ds_list_add", {Real(outer), Real(inner), Real(inner), Real(40)});
    Call("ds_list_mark_as_map", {Real(outer), Real(0)});
    Call("ds_list_mark_as_map", {Real(outer), Real(1)});
    Call("ds_list_mark_as_map", {Real(outer), Real(2)});  // names no live map: skipped
    Call("ds_list_clear", {Real(outer)});
    EXPECT_EQ(Num("ds_exists", {Real(inner), Real(1)}), 0);
    EXPECT_EQ(Num("ds_list_size", {Real(outer)}), 0);
    // Deleting a marked entry destroys nothing.
    const double kept = Num("ds_list_create", {});
    const double m = Num("ds_map_create", {});
    Call("ds_map_add_list", {Real(m), S("l"), Real(kept)});
    // Deleting drops the entry but leaves the list alive, so the list can be added again below.
    // Clearing the map is what destroys the lists it has marked.
    Call("ds_map_delete", {Real(m), S("l")});
    EXPECT_EQ(Num("ds_exists", {Real(kept), Real(2)}), 1);
    Call("ds_map_add_list", {Real(m), S("l"), Real(kept)});
    Call("ds_map_clear", {Real(m)});
    EXPECT_EQ(Num("ds_exists", {Real(kept), Real(2)}), 0);
}

TEST_F(DsHandles, MarksLeadingBackNeverFreeTwice) {
    // A list marked as holding itself, and two maps holding each other.
    const double l = Num("ds_list_create", {});
    Call("ds_list_add", {Real(l), Real(l)});
    Call("ds_list_mark_as_list", {Real(l), Real(0)});
    Call("ds_list_clear", {Real(l)});
    EXPECT_EQ(Num("ds_exists", {Real(l), Real(2)}), 1);  // cleared, not destroyed
    // The clear removed the element together with its mark, so both must be made again before the
    // destroy is tried.
    Call("ds_list_add", {Real(l), Real(l)});
    Call("ds_list_mark_as_list", {Real(l), Real(0)});
    Call("ds_list_destroy", {Real(l)});
    EXPECT_EQ(Num("ds_exists", {Real(l), Real(2)}), 0);

    const double a = Num("ds_map_create", {});
    const double b = Num("ds_map_create", {});
    Call("ds_map_add_map", {Real(a), S("b"), Real(b)});
    Call("ds_map_add_map", {Real(b), S("a"), Real(a)});
    Call("ds_map_add_map", {Real(a), S("self"), Real(a)});
    // Destroying a follows its mark to b, whose own mark leads back to a, and a also holds itself.
    // Both maps must be gone afterwards, with each released a single time.
    Call("ds_map_destroy", {Real(a)});
    EXPECT_EQ(Num("ds_exists", {Real(a), Real(1)}), 0);
    EXPECT_EQ(Num("ds_exists", {Real(b), Real(1)}), 0);
}

TEST_F(DsHandles, FreeAllEmptiesEveryTableAndKeepsCounts) {
    for (const char* create : {"ds_map_create", "ds_list_create", "ds_stack_create", "ds_queue_create",
                               "ds_priority_create"})
        Call(create, {});
    DsGrid_Create(1, 1);
    g_AsyncLoad = 0;  // as inside an asynchronous event lending map 0
    Ds_FreeAll();
    EXPECT_EQ(g_AsyncLoad, -1);
    // One container of each of the six kinds was made, all with handle 0, so this loop covers
    // every table.
    for (double kind = 1; kind <= 6; ++kind) EXPECT_EQ(Num("ds_exists", {Real(0), Real(kind)}), 0) << kind;
    // The map slot still counts as used once, yet it is free, so the next create gets handle 0
    // again.
    EXPECT_EQ(g_DsMaps.count, 1);
    EXPECT_EQ(Num("ds_map_create", {}), 0);
}

TEST_F(DsHandles, MutexIsReentrantExclusiveAndReleasedByErrors) {
    // Several threads at once, each entering twice: no update under the lock is lost.
    int64_t total = 0;
    std::vector<std::future<void>> workers;
    for (int i = 0; i < 8; ++i)
        workers.push_back(std::async(std::launch::async, [&total] {
            for (int k = 0; k < 2000; ++k) {
                // The second scope would block its own thread for good if the lock were not
                // re-entrant. The scopes release in reverse order, so the lock becomes free only
                // at the end of the outer one.
                DsLockScope outer;
                DsLockScope inner;
                // A plain integer with no atomic operation: if two threads could hold the lock
                // together, updates would be lost and the total would fall short of 8 * 2000 =
                // 16000.
                total = total + 1;
            }
        }));
    for (auto& w : workers) w.get();
    EXPECT_EQ(total, 8 * 2000);

    DsLock();
    DsLock();  // re-entrant for the holder
    DsUnlock();
    DsUnlock();

    // A map builtin that raises while holding the lock leaves it free for another thread.
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_size", {Real(99)}); }), "Data structure with index does not exist.");
    // This must be another thread, because the test's own thread could enter a lock it still held
    // and would notice nothing.
    auto other = std::async(std::launch::async, [] {
        DsLockScope lock;
        return true;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST_F(DsHandles, FamiliesRegisterInOrder) {
    // A sample of names from each family with their registered counts. The -1 entries are builtins
    // that these tests call with varying numbers of arguments, such as ds_list_add.
    const std::vector<std::pair<const char*, int32_t>> order = {
        {"ds_set_precision", 1}, {"ds_exists", 2},        {"ds_stack_create", 0},  {"ds_stack_push", -1},
        {"ds_stack_top", 1},     {"ds_queue_create", 0},  {"ds_queue_enqueue", -1}, {"ds_queue_tail", 1},
        {"ds_list_create", 0},   {"ds_list_add", -1},     {"ds_list_shuffle", 1},  {"ds_list_set_pre", 3},
        {"ds_map_create", 0},    {"ds_map_keys_to_array", -1}, {"ds_map_find_last", 1}, {"ds_priority_create", 0},
        {"ds_priority_find_max", 1}, {"ds_priority_write", 1}, {"ds_priority_read", 2}, {"ds_grid_create", 2},
        {"ds_grid_sort", 3},
    };
    int32_t last = -1;
    for (const auto& [name, count] : order) {
        const int32_t id = BuiltinIdOf(name);
        ASSERT_GE(id, 0) << name;
        // Ids only have to rise here, since the sample skips names in between; the sum at the end
        // checks that the whole range is filled exactly.
        EXPECT_GT(id, last) << name;
        last = id;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t registered = 99;
        GetBuiltinRecord(id, &record, &handler, &registered);
        EXPECT_EQ(registered, count) << name;
    }
    EXPECT_EQ(BuiltinIdOf("ds_exists") - BuiltinIdOf("ds_set_precision"), 1);
    // The span from the first name to the last must be 136 ids, the sum of the family sizes, with
    // the 40 grid builtins at the end. A builtin added to or dropped from a family changes the
    // span, so its number here must change with it.
    EXPECT_EQ(BuiltinIdOf("ds_grid_sort") - BuiltinIdOf("ds_set_precision") + 1, 2 + 11 + 12 + 23 + 32 + 16 + 40);
}

}  // namespace
