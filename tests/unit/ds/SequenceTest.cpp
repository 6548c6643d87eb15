// Stacks, queues and priority queues: queue compaction and the answer's validity, priority ties
// and deletions that move the last entry, and the copies between containers.
#include "DsTestSupport.h"

#include <cmath>

namespace {

class Sequence : public DsTest {};

TEST_F(Sequence, QueueCompactsOnlyWhenTheHeadPassesHalfAndSixteen) {
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) {
        RValue v = Real(i);
        q.Enqueue(&v);
    }
    for (int i = 0; i < 20; ++i) EXPECT_EQ(q.Dequeue()->val, i);
    EXPECT_EQ(q.m_head, 20);  // 20 is not above 40 / 2
    EXPECT_EQ(q.m_tail, 40);
    const RValue* answer = q.Dequeue();
    EXPECT_EQ(answer->val, 20);  // still valid after the move
    EXPECT_EQ(q.m_head, 0);
    EXPECT_EQ(q.m_tail, 19);
    for (int i = 21; i < 40; ++i) EXPECT_EQ(q.Dequeue()->val, i);
    EXPECT_EQ(q.Dequeue(), nullptr);
}

TEST_F(Sequence, QueueHeadAndTailOfOneValueAreTheSameEntry) {
    CDS_Queue q;
    EXPECT_EQ(q.Head(), nullptr);
    RValue v = S("only");
    q.Enqueue(&v);
    EXPECT_EQ(q.Head(), q.Tail());
}

TEST_F(Sequence, StackPopsAndRestartsStorageAfterClear) {
    CDS_Stack s;
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
    for (int i = 0; i < 3; ++i) {
        RValue v = Real(i);
        s.Push(&v);
    }
    EXPECT_EQ(s.Pop()->val, 2);
    EXPECT_EQ(s.Top()->val, 1);
    s.Clear();
    EXPECT_EQ(s.m_capacity, 0);
    RValue v = Real(7);
    s.Push(&v);
    EXPECT_EQ(s.m_capacity, 16);
}

TEST_F(Sequence, PriorityTiesTakeTheFirstAndDeletionMovesTheLast) {
    CDS_Priority p;
    RValue a = S("a"), b = S("b"), c = S("c");
    RValue five = Real(5), one = Real(1);
    p.Add(&a, &five);
    p.Add(&b, &one);
    p.Add(&c, &five);
    EXPECT_EQ(TextOf(*p.FindMax()), "a");
    RValue out = Value(VALUE_UNDEFINED);
    p.DeleteMax(&out);
    EXPECT_EQ(TextOf(out), "a");
    EXPECT_EQ(TextOf(p.m_values[0]), "c");  // the last entry moved into the freed place
    EXPECT_EQ(TextOf(*p.FindMax()), "c");
    EXPECT_EQ(TextOf(*p.FindMin()), "b");
    RValue_Free(&out);
}

// The lowest and highest are the first entries no later entry beats by DsCompare, whatever mix
// of numbers (within the precision of each other, NaN, infinite), bools and texts the
// priorities hold.
TEST_F(Sequence, PriorityExtremesFollowTheComparisonInPositionOrder) {
    const double nan = std::nan(""), inf = INFINITY;
    const std::vector<std::vector<RValue>> cases = {
        {Real(1), Real(1 + 0.6e-8), Real(1 + 1.2e-8), Real(1 - 0.6e-8), Real(1 - 1.2e-8)},
        {Real(3), Real(nan), Real(2), Real(nan), Real(4)},
        {Real(nan), Real(1), Real(-inf), Real(inf), Real(-inf)},
        {Bool(true), Real(0.5), S("0.25"), Real(0.1), Real(7), S("9")},
        {S("b"), Real(2), S("a"), Real(1)},
        {Int32(2), Real(2.5), Real(1), Value(VALUE_UNDEFINED), Real(0)},
    };
    for (double precision : {1e-8, 0.0, 0.75}) {
        Ds_SetPrecision(precision);
        for (const std::vector<RValue>& priorities : cases) {
            CDS_Priority p;
            for (size_t i = 0; i < priorities.size(); ++i) {
                RValue v = Real(double(i));
                p.Add(&v, &priorities[i]);
            }
            for (int32_t direction : {-1, 1}) {
                size_t best = 0;
                for (size_t i = 1; i < priorities.size(); ++i)
                    if (DsCompare(&priorities[i], &priorities[best]) * direction > 0) best = i;
                const RValue* found = direction < 0 ? p.FindMin() : p.FindMax();
                EXPECT_EQ(found->val, double(best)) << precision << " case " << (&priorities - &cases[0]);
            }
        }
    }
    Ds_SetPrecision(1e-8);
}

TEST_F(Sequence, PriorityLookupsByValue) {
    CDS_Priority p;
    RValue x = S("x"), y = S("y"), two = Real(2), textOne = S("1"), nine = Real(9);
    p.Add(&x, &two);
    p.Add(&y, &textOne);
    EXPECT_EQ(TextOf(*p.FindMin()), "y");  // number against text compares by conversion
    p.ChangePriority(&x, &nine);
    EXPECT_EQ(p.FindPriority(&x)->val, 9);
    RValue absent = S("z");
    p.ChangePriority(&absent, &two);
    EXPECT_EQ(p.FindPriority(&absent), nullptr);
    p.Add(&x, &two);
    p.DeleteValue(&x);  // the first of the two
    EXPECT_EQ(p.Size(), 2);
    EXPECT_EQ(p.FindPriority(&x)->val, 2);
    CDS_Priority empty;
    RValue out = Str("left");  // released by DeleteMin
    empty.DeleteMin(&out);
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(empty.FindMin(), nullptr);
}

TEST_F(Sequence, AssignCopiesWholeStorage) {
    CDS_Queue q, q2;
    for (int i = 0; i < 3; ++i) {
        RValue v = Real(i);
        q.Enqueue(&v);
    }
    q.Dequeue();
    q2.Assign(&q);
    EXPECT_EQ(q2.Size(), 2);
    EXPECT_EQ(q2.Head()->val, 1);
    q2.Assign(nullptr);
    EXPECT_TRUE(q2.Empty());
}

}  // namespace
