// The R-tree's exact shape (quadratic split, dissolving underfull nodes, the whole-root retry of
// a stale removal, the node pool) and the spatial index built on it: membership, batched box
// updates, rebuilds and the preparation of queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CollisionScene.h"
#include "game/FrameStep.h"
#include "world/RTree.h"

namespace {

using Tree = RTree<int, int, float, 6, 2>;

// Entry i: a 5x5 square at x = 10 i.
Tree::Rect Square(int i) { return Tree::Rect{10 * i, 0, 10 * i + 5, 5}; }

std::string Leaf(const Tree::Node* node) {
    std::string out;
    for (int i = 0; i < node->count; ++i) out += char('0' + node->data[i]);
    return out;
}

std::string All(const Tree& tree, Tree::Rect r = Tree::Rect{-1000, -1000, 1000, 1000}) {
    std::string out;
    tree.Search(r, [&](int d) {
        out += char('0' + d);
        return true;
    });
    return out;
}

TEST(RTree, SeventhInsertionSplitsTheLeafRootUnderANewRoot) {
    Tree tree;
    for (int i = 0; i < 6; ++i) tree.Insert(Square(i), i);
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(Leaf(tree.Root()), "012345");

    tree.Insert(Square(6), 6);
    const Tree::Node* root = tree.Root();
    ASSERT_EQ(root->level, 1);
    ASSERT_EQ(root->count, 2);
    // Seeds 0 and 6 (the most wasteful pair); the rest goes by least growth, the original node
    // keeping group 0 in buffer order.
    EXPECT_EQ(Leaf(root->child[0]), "0123");
    EXPECT_EQ(Leaf(root->child[1]), "456");
    EXPECT_EQ(root->child[0]->level, 0);
    EXPECT_EQ(root->child[1]->level, 0);
    EXPECT_TRUE(root->rect[0] == (Tree::Rect{0, 0, 35, 5}));
    EXPECT_TRUE(root->rect[1] == (Tree::Rect{40, 0, 65, 5}));
    EXPECT_EQ(All(tree), "0123456");
    EXPECT_EQ(tree.NodesInUse(), 3);
    EXPECT_EQ(tree.BlockCount(), 1);
}

TEST(RTree, ALeafFallingToOneEntryIsDissolvedAndItsEntryReinserted) {
    Tree tree;
    for (int i = 0; i < 7; ++i) tree.Insert(Square(i), i);
    ASSERT_TRUE(tree.Remove(Square(4), 4));
    EXPECT_EQ(Leaf(tree.Root()->child[1]), "65");  // the last entry fills the hole
    EXPECT_TRUE(tree.Root()->rect[1] == (Tree::Rect{50, 0, 65, 5}));
    ASSERT_TRUE(tree.Remove(Square(5), 5));
    // Entry 6 went back in through the root; the root, left with one child, gave way to it.
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(Leaf(tree.Root()), "01236");
    EXPECT_EQ(tree.NodesInUse(), 1);
    EXPECT_EQ(tree.FreeNodeCount(), 2);
}

TEST(RTree, AStaleRectangleStillRemovesThroughTheWholeRootRetry) {
    Tree tree;
    for (int i = 0; i < 7; ++i) tree.Insert(Square(i), i);
    const Tree::Rect elsewhere{500, 500, 501, 501};  // overlaps no branch
    EXPECT_TRUE(tree.Remove(elsewhere, 6));
    EXPECT_EQ(All(tree), "012345");
    EXPECT_FALSE(tree.Remove(elsewhere, 6));  // absent: nothing found either way
    EXPECT_FALSE(tree.Remove(Square(3), 42));
    EXPECT_EQ(tree.Count(), 6);
}

TEST(RTree, SearchVisitsOverlapsInTreeOrderAndStopsWhenAsked) {
    Tree tree;
    for (int i = 0; i < 7; ++i) tree.Insert(Square(i), i);
    struct Case {
        Tree::Rect r;
        const char* found;
    };
    for (const Case& c : {Case{{5, 5, 10, 5}, "01"},        // touching edges overlap
                          Case{{6, 0, 9, 9}, ""},           // the gap between squares
                          Case{{35, -3, 40, 0}, "34"},      // across the two leaves
                          Case{{-9, -9, -1, -1}, ""}}) {
        EXPECT_EQ(All(tree, c.r), c.found) << c.r.minX << "," << c.r.minY;
    }
    int visits = 0;
    const int32_t counted = tree.Search(Tree::Rect{0, 0, 100, 5}, [&](int) { return ++visits < 3; });
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(counted, 3);
    // The corner-and-callback form.
    const int lo[2] = {0, 0}, hi[2] = {15, 5};
    int calls = 0;
    EXPECT_EQ(tree.Search(lo, hi, [](int, void* c) { return ++*static_cast<int*>(c) > 0; }, &calls), 2);
    EXPECT_EQ(calls, 2);
}

TEST(RTree, LineSearchEntersOnlyBoxesTheLineCanCross) {
    Tree tree;
    tree.Insert(Tree::Rect{0, 0, 9, 9}, 0);
    tree.Insert(Tree::Rect{20, 0, 29, 9}, 1);
    tree.Insert(Tree::Rect{20, 40, 29, 49}, 2);
    auto line = [&](int x1, int y1, int x2, int y2) {
        std::string out;
        tree.SearchLine(x1, y1, x2, y2, [&](int d) {
            out += char('0' + d);
            return true;
        });
        return out;
    };
    EXPECT_EQ(line(-5, 5, 35, 5), "01");
    EXPECT_EQ(line(35, 5, -5, 5), "01");  // end points are ordered by x
    EXPECT_EQ(line(0, 45, 40, 45), "2");
    EXPECT_EQ(line(5, 20, 5, 30), "");    // vertical, below every box
    EXPECT_EQ(line(10, 0, 19, 9), "");    // between the columns
    // y = 20 - x passes below-right of box 0 (y 11..20 over its columns) and through box 1.
    EXPECT_EQ(line(-10, 30, 30, -10), "1");
    // y = 29 - x leaves box 0 at its outer right edge x = 10 with y = 19, inside its rows 10..19
    // of a box 0..9 moved down by 10: clipped at x = 9 (y = 20) it would be missed.
    tree.Insert(Tree::Rect{0, 10, 9, 19}, 3);
    EXPECT_EQ(line(-1, 30, 10, 19), "3");
}

TEST(RTree, NodesComeFromBlocksAndFreedNodesAreReused) {
    Tree tree;
    auto cell = [](int i) { return Tree::Rect{i % 97 * 7, i / 97 * 7, i % 97 * 7 + 5, i / 97 * 7 + 5}; };
    for (int i = 0; i < 6000; ++i) tree.Insert(cell(i), i);
    const int32_t blocks = tree.BlockCount();
    EXPECT_GE(blocks, 2);
    for (int i = 0; i < 4000; ++i) ASSERT_TRUE(tree.Remove(cell(i), i));
    const int32_t freed = tree.FreeNodeCount();
    EXPECT_GT(freed, 100);
    for (int i = 0; i < 1000; ++i) tree.Insert(cell(i), i);
    EXPECT_EQ(tree.BlockCount(), blocks);  // no allocation: the free list served every node
    EXPECT_LT(tree.FreeNodeCount(), freed);
    int seen = 0;
    tree.Search(Tree::Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, [&](int) { return ++seen, true; });
    EXPECT_EQ(seen, 3000);
}

// ---- the index ----

using SpatialIndex = CollisionScene;

TEST_F(SpatialIndex, AnUntrackedInstanceStaysOutUntilAQueryNamesItsObject) {
    Objects(3, {{0, 1}});  // 0 and 1 have collision events; 2 has none
    CInstance* a = Make(0, 0, 0);
    CInstance* plain = Make(2, 100, 100);
    EXPECT_TRUE(a->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    EXPECT_FALSE(plain->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    plain->SetPosition(200, 200);
    EXPECT_FALSE(InstanceTree_OnDirtyList(plain));
    EXPECT_EQ(FoundAt(0, 0, 1000, 1000), "A");

    CObject* object = nullptr;
    EXPECT_EQ(InstanceTree_PrepareQuery(2, &object), kQueryTree);
    EXPECT_EQ(object, Object_Get(2));
    EXPECT_TRUE(Object_Get(2)->m_flags & OBJFLAG_QUERY_MARK);
    EXPECT_EQ(FoundAt(200, 200, 215, 215), "B");
    // From now on its moves are tracked.
    plain->SetPosition(300, 300);
    EXPECT_TRUE(InstanceTree_OnDirtyList(plain));
    EXPECT_EQ(FoundAt(200, 200, 215, 215), "");
    EXPECT_EQ(FoundAt(300, 300, 300, 300), "B");
}

TEST_F(SpatialIndex, ASolidInstanceIsTrackedWithoutEvents) {
    Objects(1, {});
    CInstance* wall = Make(0, 50, 50, true);
    EXPECT_TRUE(wall->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    EXPECT_FALSE(InstanceTree_OnCollisionList(wall));  // no events: never on the collision list
    wall->SetPosition(60, 50);
    EXPECT_TRUE(InstanceTree_OnDirtyList(wall));
    EXPECT_EQ(FoundAt(74, 50, 74, 50), "A");
}

TEST_F(SpatialIndex, SeveralMovesInAStepCostOneUpdate) {
    Objects(2, {{0, 1}});
    CInstance* a = Make(0, 0, 0);
    InstanceTree_Flush();
    const int32_t nodes = InstanceTree_Get()->NodesInUse();
    for (float x : {40.0f, 80.0f, 120.0f}) a->SetPosition(x, 0);
    EXPECT_EQ(InstanceTree_DirtyCount(), 1);
    EXPECT_EQ(a->m_bboxLeft, 0);  // nothing recomputed yet
    EXPECT_EQ(FoundAt(40, 0, 100, 15), "");
    EXPECT_EQ(FoundAt(120, 0, 120, 0), "A");
    EXPECT_EQ(a->m_bboxLeft, 120);
    EXPECT_EQ(InstanceTree_DirtyCount(), 0);
    EXPECT_EQ(InstanceTree_Get()->Count(), 1);
    EXPECT_EQ(InstanceTree_Get()->NodesInUse(), nodes);
}

TEST_F(SpatialIndex, InstancesWithoutACollisionSpriteNeverEnter) {
    Objects(2, {{0, 1}});
    CInstance* bare = Make(0, 5, 5, false, -1);
    EXPECT_FALSE(bare->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    EXPECT_TRUE(InstanceTree_OnCollisionList(bare));  // still queued: its object has events
    EXPECT_EQ(FoundAt(0, 0, 100, 100), "");
}

TEST_F(SpatialIndex, QueriesArePreparedByTarget) {
    Objects(4, {{0, 1}});
    // Before any tree exists a query finds nothing, whatever it names.
    InstanceTree_Discard();
    EXPECT_EQ(InstanceTree_PrepareQuery(0, nullptr), kQueryNothing);
    EXPECT_EQ(InstanceTree_PrepareQuery(-3, nullptr), kQueryNothing);
    EXPECT_FALSE(g_InstanceTreeEveryInstance);
    EXPECT_EQ(FoundAt(0, 0, 10, 10), "");

    for (int i = 0; i < 60; ++i) Make(0, float(i % 8) * 20, float(i / 8) * 20);
    CInstance* lone = Make(2, 500, 500);
    ASSERT_GE(InstanceTree_Get()->RootLevel(), 2);
    struct Case {
        int32_t target;
        int32_t answer;
    };
    for (const Case& c : {Case{100005, kQueryWalk},   // an instance id
                          Case{0, kQueryTree},        // an object with events
                          Case{3, kQueryNothing},     // an object without instances
                          Case{77, kQueryNothing},    // no such object
                          Case{2, kQueryWalk}}) {     // 1 instance, below the root's level
        EXPECT_EQ(InstanceTree_PrepareQuery(c.target, nullptr), c.answer) << c.target;
    }
    EXPECT_FALSE(lone->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    EXPECT_FALSE(Object_Get(2)->m_flags & OBJFLAG_QUERY_MARK);

    EXPECT_EQ(InstanceTree_PrepareQuery(-3, nullptr), kQueryTree);
    EXPECT_TRUE(g_InstanceTreeEveryInstance);
    EXPECT_TRUE(lone->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    for (int32_t i : {2, 3}) EXPECT_TRUE(Object_Get(i)->m_flags & OBJFLAG_QUERY_MARK) << i;
    // Both objects of a collision event take part in events and need no mark.
    for (int32_t i : {0, 1}) EXPECT_FALSE(Object_Get(i)->m_flags & OBJFLAG_QUERY_MARK) << i;
}

TEST_F(SpatialIndex, RebuildTakesTheRoomsActiveInstances) {
    Objects(3, {{0, 1}});
    CInstance* a = Make(0, 0, 0);
    CInstance* b = Make(2, 30, 0);
    ASSERT_EQ(InstanceTree_PrepareQuery(2, nullptr), kQueryTree);
    CInstance* gone = Make(0, 60, 0);
    gone->m_instFlags |= INSTFLAG_DEACTIVATED;
    InstanceTree_Rebuild(true);
    EXPECT_FALSE(Object_Get(2)->m_flags & OBJFLAG_QUERY_MARK);
    EXPECT_TRUE(a->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    EXPECT_FALSE(b->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);  // its mark went with the rebuild
    EXPECT_FALSE(gone->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    EXPECT_TRUE(InstanceTree_OnDirtyList(a));
    EXPECT_EQ(InstanceTree_CollisionAt(0), gone);  // tracked instances re-queued in list order
    EXPECT_EQ(InstanceTree_CollisionAt(1), a);
    EXPECT_EQ(FoundAt(0, 0, 100, 20), "A");

    InstanceTree_Reset();
    EXPECT_EQ(InstanceTree_Get()->Count(), 0);
    EXPECT_EQ(InstanceTree_DirtyCount() + InstanceTree_CollisionCount(), 0);
}

TEST_F(SpatialIndex, RemovalTakesTheEntryAndBothListMemberships) {
    Objects(2, {{0, 1}});
    CInstance* a = Make(0, 0, 0);
    a->SetPosition(40, 0);  // dirty, and the stored rectangle is now stale
    a->m_bboxLeft = 40;
    a->m_bboxRight = 55;
    InstanceTree_Remove(a);
    EXPECT_FALSE(a->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
    EXPECT_FALSE(InstanceTree_OnDirtyList(a));
    EXPECT_FALSE(InstanceTree_OnCollisionList(a));
    EXPECT_EQ(InstanceTree_Get()->Count(), 0);
}

TEST_F(SpatialIndex, TheFrameStepsCollisionStageIsTheCollisionPass) {
    FrameStep_ResetStages();
    EXPECT_EQ(FrameStep_Stages().collisions, &HandleCollision);
}

}  // namespace
