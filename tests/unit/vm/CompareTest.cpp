/*
 * Checks the comparison, branch and with-block instructions, either by running short assembled
 * programs or by calling DoSet, DoPushEnv and DoPopEnv on a hand-built stack. Compare turns a
 * program's boolean result into a C++ bool, while the direct calls read the 4-byte result or the
 * changed context themselves. For with-blocks, the host hooks are pointed at functions that read a
 * World through g_world, and RunWith plays the part of the interpreter loop between pushenv and
 * popenv. Epsilon, message pump and hooks are global state, so tests that change them put them
 * back.
 */
#include <limits>
#include <vector>

#include "ArithSupport.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Variables.h"

namespace {

// Sets the global epsilon to its default on both sides of each test, so a test that changes it
// cannot alter the results of the next one.
class Comparisons : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        g_MathEpsilon = kDefaultMathEpsilon;
    }
    void TearDown() override {
        g_MathEpsilon = kDefaultMathEpsilon;
        ProgramTest::TearDown();
    }
    // The program must leave a boolean on the stack. The added conversion makes it a value that
    // Run can return, and the kind check catches an instruction that left something else.
    bool Compare(const std::string& program) {
        RValue r = Run(program + "\nconv.b.v");
        EXPECT_EQ(r.kind & kKindMask, uint32_t(VALUE_BOOL)) << program;
        return r.val != 0;
    }
};

// The set's types are written right operand first: "push.l 5, push.i 5, set.i.l" compares a left
// int64 with a right int32. The kind is missing from the text because the test appends each one in
// turn.
struct SetRow {
    const char* operands;  // left, then right, then the set's types
    bool lt, le, eq, ne, ge, gt;
};

}  // namespace

TEST_F(Comparisons, EveryKindOnTypedSlots) {
    // The six answers are listed separately because they are not always opposites. NaN against NaN
    // answers ne, ge and gt, while NaN against a number answers nothing, not even ne. The epsilon
    // decides close reals: 1 and 1.00002 differ by 2e-05 and are unequal, 1 and 1.000001 differ by
    // 1e-06 and are equal.
    const SetRow rows[] = {
        {"push.i 3\npush.i 5\nset.i.i", true, true, false, true, false, false},
        {"push.l 5\npush.i 5\nset.i.l", false, true, true, false, true, false},
        {"push.d 2.5\npush.l 2\nset.l.d", false, false, false, true, true, true},
        {"push.d 1\npush.d 1.00002\nset.d.d", true, true, false, true, false, false},
        {"push.d 1\npush.d 1.000001\nset.d.d", false, true, true, false, true, false},  // within 1e-05
        {"push.d 0.5\npush.b 1\nset.b.d", false, true, true, false, true, false},      // difference truncates to 0
        {"push.i 1\npush.b 1\nset.b.i", false, true, true, false, true, false},
        {"push.d nan\npush.d nan\nset.d.d", false, false, false, true, true, true},
        {"push.d nan\npush.d 1\nset.d.d", false, false, false, false, false, false},
        {"push.i 1\npush.d nan\nset.d.i", false, false, false, false, false, false},
        {"push.d inf\npush.d inf\nset.d.d", false, true, true, false, true, false},
        {"push.d -inf\npush.d inf\nset.d.d", true, true, false, true, false, false},
        {"push.s \"abc\"\npush.s \"abd\"\nset.s.s", true, true, false, true, false, false},
        {"push.s \"\\xE9\"\npush.s \"z\"\nset.s.s", false, false, false, true, true, true},  // unsigned bytes
        {"push.s \"same\"\npush.s \"same\"\nset.s.s", false, true, true, false, true, false},
        {"push.d 5\npush.s \"5\"\nset.s.d", false, true, true, false, true, false},
        {"push.s \"5.5\"\npush.f 5\nset.f.s", false, false, false, true, true, true},
        {"push.s \"7\"\npush.i 5\nset.i.s", false, false, false, true, true, true},
        {"push.l 9\npush.s \"12\"\nset.s.l", true, true, false, true, false, false},
        {"push.b 1\npush.s \"true\"\nset.s.b", false, true, true, false, true, false},
        {"push.d 2\nconv.d.v\npush.i 2\nset.i.v", false, true, true, false, true, false},
        {"push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\nset.v.v", false, false, false, true, true, true},
        {"push.l 3\nconv.l.v\npush.l 4\nset.l.v", true, true, false, true, false, false},
        // pairs outside the rules: only "not equal" holds
        {"push.f 1\npush.d 1\nset.d.f", false, false, false, true, false, false},
        {"push.l 1\npush.b 1\nset.b.l", false, false, false, true, false, false},
        {"push.d 1\nset.u.d", false, false, false, true, false, false},
        {"set.u.u", false, true, true, false, true, false},
    };
    const char* kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    for (const SetRow& row : rows) {
        // Must stay in the same order as the kinds array, since both are read with the same index.
        const bool expected[] = {row.lt, row.le, row.eq, row.ne, row.ge, row.gt};
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(std::string(row.operands) + " " + kinds[k]);
            // The whole program runs again for each kind because the comparison consumes its
            // operands.
            EXPECT_EQ(Compare(std::string(row.operands) + " " + kinds[k]), expected[k]);
        }
    }
}

TEST_F(Comparisons, MathEpsilon) {
    // In doubles 0.1 + 0.2 is slightly more than 0.3, so this is equal only through the epsilon.
    const char* sum = "push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq";
    EXPECT_TRUE(Compare(sum));
    const char* close = "push.d 1\npush.d 1.00002\nset.d.d eq";
    EXPECT_FALSE(Compare(close));
    Math_SetEpsilon(0.001);
    EXPECT_TRUE(Compare(close));
    EXPECT_EQ(Math_GetEpsilon(), 0.001);
    // only 0 <= value < 1 is accepted; 0 is stored as 1e-11
    for (double refused : {-0.5, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
        // A refused value leaves the earlier setting in force, so 0.001 must survive all four
        // attempts.
        Math_SetEpsilon(refused);
        EXPECT_EQ(Math_GetEpsilon(), 0.001);
    }
    Math_SetEpsilon(0);
    EXPECT_EQ(Math_GetEpsilon(), 1e-11);
    // The gap of 1e-07 lies within the default epsilon but is far above 1e-11, so the same kind of
    // pair is now unequal.
    EXPECT_FALSE(Compare("push.d 1\npush.d 1.0000001\nset.d.d eq"));
}

TEST_F(Comparisons, TypedErrors) {
    // Ordering a number against text needs the text as a number, and the message names the type it
    // was to be converted to: float for a real, int64 for an int32.
    EXPECT_EQ(FirstLine(RunError("push.d 5\npush.s \"five\"\nset.s.d lt")), "unable to convert string \"five\" to float");
    EXPECT_EQ(FirstLine(RunError("push.i 5\npush.s \"five\"\nset.s.i ge")), "unable to convert string \"five\" to int64");
    EXPECT_FALSE(Compare("push.d 5\npush.s \"five\"\nset.s.d eq"));  // equal and not equal never report
    EXPECT_TRUE(Compare("push.d 5\npush.s \"five\"\nset.s.d ne"));

    RefDynamicArrayOfRValue* array = NewArrayObject();
    RValue held = Value(VALUE_ARRAY);
    held.pRefArray = array;
    // Filling in the pointer by hand counts nothing, so the reference owned by held is added here
    // and given back by RValue_Free below.
    RValue_AddRefArray(array);
    const int32_t references = array->m_refCount;
    // Copies through RValue_Copy so that every operand brings its own reference, which the
    // comparison can release without touching the one in held.
    auto arrayRef = [&] {
        RValue v = Value(VALUE_UNDEFINED);
        RValue_Copy(&v, &held);
        return v;
    };
    // The kind is the number that goes into the instruction word from bit 8 upwards. In this test
    // 3 is equal and 4 is not equal.
    struct Case {
        RValue left, right;
        uint32_t kind;
        const char* message;
    };
    const Case cases[] = {
        {arrayRef(), arrayRef(), 1, "illegal array use"},
        {Real(1), Value(VALUE_NULL), 3, "DoSet :1: Malformed variable"},
        {Value(VALUE_VEC3), Real(1), 3, "DoSet :2: Malformed variable"},
    };
    for (const Case& c : cases) {
        HandStack s;
        s.PushValue(c.left);
        s.PushValue(c.right);
        EXPECT_EQ(FirstLine(RaisedMessage(
                      [&] { DoSet(vm::MakeWord(0x15, 5, 5, c.kind << 8), s.sp, nullptr, &s.context); })),
                  c.message);
    }
    // arrays compare by identity for equal and not equal
    HandStack a;
    a.PushValue(arrayRef());
    a.PushValue(arrayRef());
    uint8_t* sp = DoSet(vm::MakeWord(0x15, 5, 5, 3 << 8), a.sp, nullptr, &a.context);
    // The stack grows downwards. Two 16-byte values are popped and a 4-byte result is pushed, so
    // the pointer ends 32 - 4 = 28 bytes higher.
    EXPECT_EQ(sp, a.sp + 28);
    int32_t result;
    std::memcpy(&result, sp, 4);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(array->m_refCount, references);  // every operand released
    RValue_Free(&held);
    // a malformed operand under suppression still pushes the default rule's answer
    ErrorSuppressionScope quiet;
    HandStack m;
    m.PushValue(Real(1));
    m.PushValue(Value(VALUE_NULL));
    sp = DoSet(vm::MakeWord(0x15, 5, 5, 4 << 8), m.sp, nullptr, &m.context);
    std::memcpy(&result, sp, 4);
    EXPECT_EQ(result, 1);
    // Suppression keeps the error from being raised but still records it in the flag.
    EXPECT_TRUE(PendingErrorFlag);
}

TEST_F(Comparisons, ScriptValueKinds) {
    struct Row {
        const char* program;
        bool expected;
    };
    // Two texts compare as text, so "2" is not below "10", but a number against text compares as
    // numbers, so 2 is. The strict kinds vseq and vsne refuse to convert text, yet a boolean 1 and
    // a real 1 still count as strictly equal.
    const Row rows[] = {
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\nset.v.v vlt", true},
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\nset.v.v vgt", false},
        {"push.d 1\nconv.d.v\npush.d 2\nconv.d.v\nset.v.v vle", true},
        {"push.d 2\nconv.d.v\npush.d 2\nconv.d.v\nset.v.v vge", true},
        {"push.d 1\nconv.d.v\npush.d nan\nconv.d.v\nset.v.v vle", false},
        {"push.d 1\nconv.d.v\npush.d nan\nconv.d.v\nset.v.v vge", false},
        {"push.s \"ab\"\nconv.s.v\npush.s \"abc\"\nconv.s.v\nset.v.v vlt", true},
        {"push.s \"2\"\nconv.s.v\npush.s \"10\"\nconv.s.v\nset.v.v vlt", false},
        {"push.d 2\nconv.d.v\npush.s \"10\"\nconv.s.v\nset.v.v vlt", true},
        {"push.s \"1\"\nconv.s.v\npush.d 1\nconv.d.v\nset.v.v veq", true},
        {"push.s \"1\"\nconv.s.v\npush.d 1\nconv.d.v\nset.v.v vne", false},
        {"push.s \"1\"\nconv.s.v\npush.d 1\nconv.d.v\nset.v.v vseq", false},
        {"push.s \"1\"\nconv.s.v\npush.d 1\nconv.d.v\nset.v.v vsne", true},
        {"push.b 1\nconv.b.v\npush.d 1\nconv.d.v\nset.v.v vseq", true},
        {"push.d 5\npush.i 5\nset.i.d veq", true},  // typed slots become values first
    };
    for (const Row& row : rows) EXPECT_EQ(Compare(row.program), row.expected) << row.program;

    // "in": a struct on the right, the left's text names the property
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    obj->AddReal("present", 1, 7);
    // Kind 11 is called directly with the name pushed first and the struct on top. A missing
    // property answers false and raises nothing.
    for (const auto& [name, expected] : {std::pair{"present", true}, std::pair{"absent", false}}) {
        HandStack s;
        s.PushValue(Str(name));
        RValue st = Value(VALUE_OBJECT);
        st.pObj = obj;
        s.PushValue(st);
        uint8_t* sp = DoSet(vm::MakeWord(0x15, 5, 5, 11 << 8), s.sp, nullptr, &s.context);
        int32_t result;
        std::memcpy(&result, sp, 4);
        EXPECT_EQ(result != 0, expected) << name;
    }
    obj->FreeNow(false);
}

// ---- branches ----

TEST_F(Comparisons, BranchesForwardAndBackward) {
    // b backwards, bt forwards: count to 10
    RValue counted = Run(
        "push.i 0\n"
        "loop: dup.i 0\npush.i 10\nset.i.i ge\nbt done\npush.i 1\nadd.i.i\nb loop\n"
        "done: conv.i.v");
    EXPECT_EQ(counted.val, 10);
    // bt backwards and bf forwards
    RValue r = Run(
        "push.i 0\n"
        "again: push.i 1\nadd.i.i\ndup.i 0\npush.i 3\nset.i.i lt\nbt again\n"
        "push.b 0\nbf skip\npush.i 100\nadd.i.i\n"
        "skip: conv.i.v");
    EXPECT_EQ(r.val, 3);
    // a branch to the end of the code ends the run
    RValue end = Run("push.d 4\nconv.d.v\nb out\npush.d 5\nconv.d.v\nout:");
    EXPECT_EQ(end.val, 4);
}

namespace {
int g_pumps = 0;
void CountPump() { ++g_pumps; }
}  // namespace

TEST_F(Comparisons, MessagePumpEvery4096Branches) {
    Thread_MarkMainThread();  // the pump runs on the main thread only
    Timing_SetMessagePump(CountPump);
    g_pumps = 0;
    // The pump is timed by this global count, so it must start from zero for the expected totals
    // to hold.
    g_BranchCounter = 0;
    // 10,000 passes of one bt each, then the untaken bf: 10,001 branches
    RValue r = Run(
        "push.i 0\n"
        "loop: push.i 1\nadd.i.i\ndup.i 0\npush.i 10000\nset.i.i lt\nbt loop\n"
        "push.b 1\nbf never\nnever: conv.i.v");
    // Removed before the checks so that no later program calls back into this test.
    Timing_SetMessagePump(nullptr);
    EXPECT_EQ(r.val, 10000);
    EXPECT_EQ(g_BranchCounter, 10001u);
    // The next call would come at 12,288 branches, beyond the 10,001 made here.
    EXPECT_EQ(g_pumps, 2);  // at 4,096 and 8,192
}

// ---- with-blocks ----

namespace {

// Holds the instances that the hooks report. The list named all owns them and the destructor frees
// them; the other members only point to some of them, so a test may reorder or empty those freely.
struct World {
    std::vector<CInstance*> objectSeven;  // instances of object 7 in list order
    std::vector<CInstance*> pending;
    CInstance* active = nullptr;
    std::vector<CInstance*> all;

    CInstance* Make(int32_t id, int32_t object) {
        auto* i = new CInstance(0, 0, id, object, false);
        all.push_back(i);
        return i;
    }
    ~World() {
        for (CInstance* i : all) i->FreeNow(false);
    }
};
// The hooks take no pointer to a world, so they find the current one here.
World* g_world = nullptr;

// The game's iteration as the with-block sees it: object 7's list, then its pending instances
// (exact object) in the object-change mode.
void IterBegin(InstanceIterator* it, int32_t target, CInstance*, CInstance*, bool) {
    it->target = target;
    it->position = 0;
    it->mode = kIterModeDescendants;
}
CInstance* IterNext(InstanceIterator* it) {
    // Object 7 is the only one with instances to iterate, so any other target ends at once.
    if (it->target != 7) return nullptr;
    // One position runs through both lists: with two instances in the object's own list, position
    // 2 is the first pending one.
    const auto own = int32_t(g_world->objectSeven.size());
    if (it->position < own) return g_world->objectSeven[size_t(it->position++)];
    // Set before a pending instance is returned, so the caller can tell that this one may already
    // have come from the object's own list.
    it->mode = kIterModeObjectChange;
    while (it->position - own < int32_t(g_world->pending.size())) {
        CInstance* i = g_world->pending[size_t(it->position++ - own)];
        if (i->m_objectIndex == 7) return i;
    }
    return nullptr;
}

void Install() {
    g_WithHost.activeInstances = [] { return g_world->active; };
    // Returns an instance whatever its flags are, so leaving out deactivated ones is up to the
    // with-block.
    g_WithHost.findById = [](int32_t id) -> CInstance* {
        for (CInstance* i : g_world->all)
            if (i->m_id == id) return i;
        return nullptr;
    };
    g_InstanceIterHost = {IterBegin, IterNext, nullptr};
}

// Runs pushenv at 0 (its popenv at 40) and popenv at 40 (back to 4) the way the loop would;
// returns self at each pass of the block.
struct WithRun {
    // The self and the other seen at each pass, at matching indexes.
    std::vector<KQObjectBase*> visits;
    std::vector<KQObjectBase*> others;
    bool stackRestored = false;
};

// Plays both instructions by hand. A breakAfter of n leaves through the break form of popenv once
// n passes have been recorded; -1 runs to the natural end.
WithRun RunWith(HandStack& s, uint32_t pushenvWord, KQObjectBase* self, KQObjectBase* other, int breakAfter = -1) {
    WithRun run;
    s.context.self = self;
    s.context.other = other;
    uint8_t* bottom = s.sp;
    // The current position is that of the running instruction, and pc is already at the next one,
    // as each handler expects on entry.
    s.context.currentPosition = 0;
    s.context.pc = 4;
    uint8_t* sp = DoPushEnv(pushenvWord, s.sp, nullptr, &s.context);
    uint8_t* afterTarget = nullptr;
    // An unchanged pc means the block was entered. With nothing to visit, pushenv jumps 10 words
    // ahead, to the popenv at 40.
    if (s.context.pc == 4) {
        run.visits.push_back(s.context.self);
        run.others.push_back(s.context.other);
    }
    // Popenv runs at least once, even for a skipped block, because it also removes what pushenv
    // left on the stack. The limit stops the test if the block never ends.
    for (int guard = 0; guard < 100; ++guard) {
        s.context.currentPosition = 40;
        s.context.pc = 44;
        bool leave = breakAfter >= 0 && int(run.visits.size()) >= breakAfter && s.context.pc == 44;
        // The first word is the break form, which leaves the block without going back. The other
        // jumps nine words back, 40 - 36 = 4, to the start of the body.
        uint32_t popenv = leave ? 0xBBF00000u : vm::MakeBranchWord(0xBB, -9);
        sp = DoPopEnv(popenv, sp, nullptr, &s.context);
        if (leave || s.context.pc != 4) break;
        run.visits.push_back(s.context.self);
        run.others.push_back(s.context.other);
    }
    afterTarget = bottom;
    // pushenv consumed its target (4 bytes, or 16 for a value) above `bottom`
    run.stackRestored = sp > afterTarget && sp - afterTarget <= 20 && s.context.self == self && s.context.other == other;
    return run;
}

// Gives each test a fresh world. Self and other belong to objects 1 and 2, so a block over object
// 7 visits neither of them.
class WithBlocks : public Comparisons {
protected:
    void SetUp() override {
        Comparisons::SetUp();
        world = new World;
        g_world = world;
        Install();
        self = world->Make(100100, 1);
        other = world->Make(100101, 2);
        a = world->Make(100001, 7);
        b = world->Make(100002, 7);
        c = world->Make(100003, 7);
    }
    void TearDown() override {
        // The hooks go before the world they read, so nothing can call them once its instances are
        // freed.
        g_WithHost = VMWithHost{};
        g_InstanceIterHost = {nullptr, nullptr, nullptr};
        delete world;
        g_world = nullptr;
        WithList_Clear();
        Comparisons::TearDown();
    }
    WithRun Target(int32_t target, int breakAfter = -1) {
        HandStack s;
        s.Push<int32_t>(target);
        return RunWith(s, vm::MakeBranchWord(0xBA, 10), self, other, breakAfter);
    }
    World* world = nullptr;
    CInstance *self = nullptr, *other = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
};

using Visits = std::vector<KQObjectBase*>;

}  // namespace

TEST_F(WithBlocks, ObjectInstancesInTheirVisitingOrder) {
    world->objectSeven = {a, b, c};
    WithRun three = Target(7);
    // The order depends on how many take part: one or two are visited in list order, three or more
    // backwards.
    EXPECT_EQ(three.visits, (Visits{c, b, a}));  // three or more: from the last
    EXPECT_EQ(three.others, (Visits{self, self, self}));
    EXPECT_TRUE(three.stackRestored);

    world->objectSeven = {a, b};
    WithRun two = Target(7);
    EXPECT_EQ(two.visits, (Visits{a, b}));
    EXPECT_TRUE(two.stackRestored);

    b->m_instFlags |= INSTFLAG_DEACTIVATED;  // only live instances take part
    world->objectSeven = {a, b, c};
    // The count is taken after dead instances are left out. Three are listed but two are live, so
    // the order is forwards again.
    EXPECT_EQ(Target(7).visits, (Visits{a, c}));
    b->m_instFlags &= ~INSTFLAG_DEACTIVATED;

    world->objectSeven = {};
    WithRun none = Target(7);
    EXPECT_TRUE(none.visits.empty());
    EXPECT_TRUE(none.stackRestored);
    EXPECT_TRUE(Target(8).visits.empty());  // no such object
    EXPECT_EQ(WithList_Count(), 0);
}

TEST_F(WithBlocks, PendingInstancesJoinAtTheEnd) {
    CInstance* d = world->Make(100004, 7);
    CInstance* e = world->Make(100005, 8);
    world->objectSeven = {a, b};
    // Without the move the order would be a, b, d. With it the list is b, a, d, and three
    // instances are visited from the last: d, a, b.
    world->pending = {a, e, d};  // a moves to the end, d joins, e is another object's
    EXPECT_EQ(Target(7).visits, (Visits{d, a, b}));
}

TEST_F(WithBlocks, SelfOtherNooneAllAndIds) {
    WithRun s = Target(-1);
    EXPECT_EQ(s.visits, (Visits{self}));
    // Entering a block makes the previous self the new other, so a block over self sees the same
    // instance in both.
    EXPECT_EQ(s.others, (Visits{self}));
    EXPECT_TRUE(s.stackRestored);

    WithRun o = Target(-2);
    EXPECT_EQ(o.visits, (Visits{other}));
    EXPECT_EQ(o.others, (Visits{self}));

    WithRun n = Target(-4);
    EXPECT_TRUE(n.visits.empty());
    EXPECT_TRUE(n.stackRestored);
    EXPECT_TRUE(Target(-20).visits.empty());

    // Links the active list by hand as a, b, c. Marking c destroyed leaves two live instances,
    // visited forwards; clearing the mark makes three, visited backwards.
    a->m_pNextActive = b;
    b->m_pNextActive = c;
    world->active = a;
    c->m_instFlags |= INSTFLAG_DESTROYED;
    EXPECT_EQ(Target(-3).visits, (Visits{a, b}));
    c->m_instFlags &= ~INSTFLAG_DESTROYED;
    EXPECT_EQ(Target(-3).visits, (Visits{c, b, a}));

    EXPECT_EQ(Target(100002).visits, (Visits{b}));
    EXPECT_EQ(Target(100002).others, (Visits{self}));
    b->m_instFlags |= INSTFLAG_DEACTIVATED;
    EXPECT_TRUE(Target(100002).visits.empty());
    EXPECT_TRUE(Target(199999).visits.empty());
}

TEST_F(WithBlocks, StructsAndStackTopTargets) {
    KQObjectBase* st = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue value = Value(VALUE_OBJECT);
    value.pObj = st;
    {
        HandStack s;
        s.PushValue(value);
        // The added bit tells pushenv that the target is a full 16-byte value on the stack instead
        // of a 4-byte number.
        WithRun r = RunWith(s, vm::MakeBranchWord(0xBA, 10) | 0x800000, self, other);
        EXPECT_EQ(r.visits, (Visits{st}));
        EXPECT_EQ(r.others, (Visits{self}));
        EXPECT_TRUE(r.stackRestored);
    }
    {
        HandStack s;  // -9: the value below the target
        s.PushValue(value);
        // Pushed last, so -9 is on top and sends pushenv to the value below it.
        s.Push<int32_t>(-9);
        EXPECT_EQ(RunWith(s, vm::MakeBranchWord(0xBA, 10), self, other).visits, (Visits{st}));
    }
    {
        world->objectSeven = {a};
        HandStack s;  // -9 with a number: the object index
        s.PushValue(Real(7));
        s.Push<int32_t>(-9);
        EXPECT_EQ(RunWith(s, vm::MakeBranchWord(0xBA, 10), self, other).visits, (Visits{a}));
    }
    {
        HandStack s;
        // With the bit set, a plain number is refused, although the same kind of value is accepted
        // through -9.
        s.PushValue(Real(1));
        EXPECT_EQ(FirstLine(RaisedMessage(
                      [&] { DoPushEnv(vm::MakeBranchWord(0xBA, 10) | 0x800000, s.sp, nullptr, &s.context); })),
                  "FOo");
    }
    {
        HandStack s;
        s.PushValue(Value(VALUE_ARRAY));
        s.Push<int32_t>(-9);
        EXPECT_EQ(FirstLine(RaisedMessage([&] { DoPushEnv(vm::MakeBranchWord(0xBA, 10), s.sp, nullptr, &s.context); })),
                  "invalid with reference");
    }
    for (const auto& [target, message] : {std::pair{-5, "Cannot use global in with statement"},
                                          std::pair{-7, "Cannot use local in with statement"}}) {
        HandStack s;
        s.Push<int32_t>(target);
        EXPECT_EQ(FirstLine(RaisedMessage([&] { DoPushEnv(vm::MakeBranchWord(0xBA, 10), s.sp, nullptr, &s.context); })),
                  message);
    }
    st->FreeNow(false);
}

TEST_F(WithBlocks, BreakLeavesEarlyAndNestsRestore) {
    CInstance* d = world->Make(100004, 7);
    CInstance* e = world->Make(100005, 7);
    world->objectSeven = {a, b, c, d, e};
    // Five instances run from the last, so the two passes are e and d. The three still waiting
    // must be taken off the stack as well.
    WithRun early = Target(7, 2);  // leave during the second pass
    EXPECT_EQ(early.visits, (Visits{e, d}));
    EXPECT_TRUE(early.stackRestored);
    world->objectSeven = {a, b};
    WithRun twoEarly = Target(7, 1);
    EXPECT_EQ(twoEarly.visits, (Visits{a}));
    EXPECT_TRUE(twoEarly.stackRestored);

    // nested: an inner with over b inside an outer pass over self
    HandStack s;
    s.Push<int32_t>(-1);
    s.context.self = self;
    s.context.other = other;
    s.context.currentPosition = 0;
    uint8_t* sp = DoPushEnv(vm::MakeBranchWord(0xBA, 10), s.sp, nullptr, &s.context);
    // Makes room for the inner target directly below what the outer pushenv left, as a push inside
    // the body would.
    sp -= 4;
    int32_t inner = 100002;
    std::memcpy(sp, &inner, 4);
    // The inner block's popenv is 5 words on, at 20, and its branch of -4 words leads back to 4.
    sp = DoPushEnv(vm::MakeBranchWord(0xBA, 5), sp, nullptr, &s.context);
    EXPECT_EQ(s.context.self, b);
    EXPECT_EQ(s.context.other, self);
    s.context.currentPosition = 20;
    sp = DoPopEnv(vm::MakeBranchWord(0xBB, -4), sp, nullptr, &s.context);
    // The inner popenv restores the context of the outer pass, not the one from before both
    // blocks.
    EXPECT_EQ(s.context.self, self);
    EXPECT_EQ(s.context.other, self);
    s.context.currentPosition = 40;
    sp = DoPopEnv(vm::MakeBranchWord(0xBB, -9), sp, nullptr, &s.context);
    EXPECT_EQ(s.context.self, self);
    EXPECT_EQ(s.context.other, other);
    // After both blocks only the outer 4-byte target is gone, so nothing either of them stored is
    // left behind.
    EXPECT_EQ(sp, s.sp + 4);
}

TEST_F(WithBlocks, AssembledBlocksKeepTheStackBalanced) {
    CInstance* d = world->Make(100004, 7);
    CInstance* e = world->Make(100005, 7);
    world->objectSeven = {a, b, c, d, e};
    // The 42 lies below everything the block pushes. If leaving, finishing or skipping the block
    // removed too much or too little, the run would not return it. In the first program a branch
    // follows the break form, to step over the ordinary popenv.
    const char* programs[] = {
        // five instances, left through the break form on the first pass
        "push.d 42\nconv.d.v\npushi.e 7\npushenv end\nbody: popenv break\nb after\nend: popenv body\nafter:",
        // five passes that run to the end
        "push.d 42\nconv.d.v\npushi.e 7\npushenv end\nbody:\nend: popenv body",
        // noone: the block is skipped
        "push.d 42\nconv.d.v\npushi.e -4\npushenv end\nbody: push.d 1\nend: popenv body",
    };
    for (const char* program : programs) {
        RValue r = Run(program, self, other);
        EXPECT_EQ(r.kind & kKindMask, uint32_t(VALUE_REAL)) << program;
        EXPECT_EQ(r.val, 42) << program;
    }
}
