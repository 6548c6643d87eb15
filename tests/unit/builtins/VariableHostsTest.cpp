// The builtin variables over the real game once its hosts are installed and the builtin families
// handed over: scripts assembled and run by the machine (or the variables' own accessors) against
// a live room, real objects, the collision index, the event dispatch and the run globals.
#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"
#include "world/InstanceTree.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "game/Run_Main.h"
#include "game/VariableHosts.h"
#include "room/RoomFixture.h"
#include "runtime/GC.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Hosts.h"
#include "vm/VmTestSupport.h"

namespace {

// Each test gets a freshly wired VM, variable tables, run globals and one current room, with the
// game's variable hosts installed. Run sends assembled text through the VM, while Get, GetText and
// Set call the accessor records directly. A test can therefore write by one route and check by the
// other, or look at the game structures themselves. The state is global, so whatever SetUp fills,
// TearDown has to empty for the next test.
class VariableHosts : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        MessageBox_SetHeadless(true);
        RuntimeServices_SetDefaults();
        Code_InstallRuntimeServices();
        g_ShowErrors = false;
        ErrorSuppression = false;
        PendingErrorFlag = false;
        g_ErrorSite = VMErrorSite{};
        VMLocalsSlotCount = 8;
        // The variable tables are set up before the builtins are registered and initialised. Run
        // and Record both look names up with FindBuiltinVariable, so registration must be complete
        // before a test body starts.
        InitVariableTables(0);
        CodeVariable_InstallRuntimeServices();
        Builtins_RegisterVariables();
        InitBuiltinVariables();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        Object_Init();
        Sprite_Free();
        RunGlobalsInit();
        g_RoomChangeRequest = kRoomChangeNone;
        VariableHosts_Install();
        room = NewRoom();
        g_CurrentRoom = room;
    }
    // The default hosts come back and the code runner is dropped first, so later teardown steps no
    // longer reach the game hosts or a test's lambda. The deferred and with lists are emptied
    // before the base class tears down, since they hold instance pointers. Objects and sprites go
    // after it.
    void TearDown() override {
        VariableBehaviourHost_SetDefaults();
        VariableInstanceHost_SetDefaults();
        Event_SetCodeRunner(nullptr);
        Run_ClearDeferredLists();
        WithList_Clear();
        RoomTest::TearDown();
        Object_FreeAll();
        Sprite_Free();
        Code_FreeTable();
        Code_ClearImage();
        FreeBuiltinVariables();
        BuiltinVariable_Clear();
        GCSetGlobalObject(nullptr);
        RunGlobalsFree();
        g_RoomChangeRequest = kRoomChangeNone;
    }

    // An object whose instances carry a 10x10 sprite and take part in collision events.
    int32_t CollidingObject() {
        CSprite s;
        s.width = s.height = 10;
        // The box edges are inclusive: 9 is the last covered column and row of a 10 pixel sprite.
        // An instance at x 100 therefore spans 100 to 109, the rectangle the index queries ask
        // for.
        s.bboxRight = s.bboxBottom = 9;
        s.frameCount = 1;
        s.SetCollisionKind(SPRITE_COLLISION_BOX);
        const int32_t index = Object_Add();
        CObject* object = Object_Get(index);
        object->m_spriteIndex = Sprite_AddCopy(s);
        object->m_flags |= OBJFLAG_COLLISION_EVENTS;
        return index;
    }
    CInstance* Create(int32_t object, float x, float y, float depth = 0.0f) {
        return Keep(Room_CreateInstanceDepth(room, x, y, depth, object));
    }

    // Assembles and runs the code with self and other; variable names become their builtin ids.
    void Run(const std::string& text, CInstance* self) {
        // The assembler gets the form's string store, so the string chunk is added only after the
        // code has been assembled. The ASSERT checks here leave just this helper; the calling test
        // goes on with its next line.
        gamepack::FormWriter form;
        gamepack::Assembly a = gamepack::Assemble(text, form.Strings());
        ASSERT_TRUE(a.Ok()) << (a.errors.empty() ? "" : a.errors[0]);
        // Every use of a name is patched to one id. A name that FindBuiltinVariable does not know
        // comes back negative and gets an id from VariableIdMake instead.
        for (const gamepack::VariableUse& use : a.variables) {
            const int32_t builtin = FindBuiltinVariable(use.name.c_str());
            const uint32_t id = uint32_t(builtin >= 0 ? builtin : VariableIdMake(use.name.c_str()));
            for (uint32_t at : use.operands) {
                uint32_t w;
                std::memcpy(&w, &a.code[at], 4);
                // Only the id bits of the operand are replaced. The flag bits written by the
                // assembler must survive, or the instruction would lose how the variable is
                // accessed. The word is copied in and out because its offset need not be aligned.
                w = (w & vm::kVarFlagsMask) | (id & vm::kVarIdMask);
                std::memcpy(&a.code[at], &w, 4);
            }
        }
        form.AddChunk("GEN8", {0, 15, 0, 0});
        gamepack::WriteCodeChunk(form, {{"main", "b", 0, 8, 0, 0}}, {{"b", a.code}}, 15);
        form.AddStringChunk();
        // A test may call Run several times, so the table built for the previous image is freed
        // before that image is replaced.
        Code_FreeTable();
        m_image = form.Finish();
        ASSERT_TRUE(Code_SetImage(m_image.data(), m_image.size()));
        CCode* code = Code_Get(Code_Add(0, 0));
        ASSERT_NE(code, nullptr);
        // The result starts as a valid undefined value, so RValue_Free has something well formed
        // to release even if the code returns nothing.
        RValue result;
        result.v64 = 0;
        result.flags = 0;
        result.kind = VALUE_UNDEFINED;
        EXPECT_TRUE(Code_Execute(self, self, code, &result, 0));
        RValue_Free(&result);
    }

    // The name must belong to a registered builtin, because the callers use the returned record
    // straight away. The printed name tells which lookup failed.
    static const BuiltinVariableRecord* Record(const char* name) {
        const BuiltinVariableRecord* r = BuiltinVariable_Get(FindBuiltinVariable(name));
        EXPECT_NE(r, nullptr) << name;
        return r;
    }
    static double Get(CInstance* self, const char* name, int32_t index = kBuiltinNoIndex) {
        RValue r;
        r.v64 = 0;
        r.flags = 0;
        r.kind = VALUE_UNDEFINED;
        EXPECT_TRUE(Record(name)->getter(self, index, &r)) << name;
        // A result of any kind other than real turns into -12345, a number no test expects, so a
        // wrong kind fails the comparison instead of being read as a double.
        const double value = RValue_Kind(&r) == VALUE_REAL ? r.val : -12345.0;
        RValue_Free(&r);
        return value;
    }
    static std::string GetText(CInstance* self, const char* name) {
        RValue r;
        r.v64 = 0;
        r.flags = 0;
        r.kind = VALUE_UNDEFINED;
        EXPECT_TRUE(Record(name)->getter(self, kBuiltinNoIndex, &r)) << name;
        ValueText text;
        ValueToString(text, &r);
        // The kind name goes in front of the text, so the string "5" and the number 5 would not
        // compare equal.
        std::string out = std::string(KindName(&r)) + ":" + text.CStr();
        RValue_Free(&r);
        return out;
    }
    // Releases the value once the setter has run. A caller that passes a string hands it over and
    // must not free it again, as the room_caption test shows.
    static void Set(CInstance* self, const char* name, RValue value, int32_t index = kBuiltinNoIndex) {
        EXPECT_TRUE(Record(name)->setter(self, index, &value)) << name;
        RValue_Free(&value);
    }
    static RValue Real(double v) {
        RValue r;
        r.v64 = 0;
        r.flags = 0;
        r.kind = VALUE_REAL;
        r.val = v;
        return r;
    }

    struct Found {
        std::vector<CInstance*> items;
    };
    // The callback captures nothing, so the result vector reaches it through the user pointer. A
    // query also flushes pending index changes, so anything about the dirty state has to be
    // checked before calling this.
    static std::vector<CInstance*> InTree(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        Found found;
        InstanceTree_Query(
            InstanceRect{left, top, right, bottom},
            [](CInstance* inst, void* user) {
                static_cast<Found*>(user)->items.push_back(inst);
                return true;
            },
            &found);
        return found.items;
    }

    // Create places instances in this room even after a test has pointed g_CurrentRoom elsewhere.
    CRoom* room = nullptr;
    KQObjectBase* m_global = nullptr;
    // Code_SetImage receives a pointer into these bytes, so they live in the fixture rather than
    // in Run. They stay valid until the next Run replaces them, and TearDown clears the image
    // while they still exist.
    std::vector<uint8_t> m_image;
};

}  // namespace

TEST_F(VariableHosts, ScriptedMotionMovesTheInstanceBoxAndIndexEntry) {
    const int32_t object = CollidingObject();
    CInstance* inst = Create(object, 0.0f, 0.0f);
    InstanceTree_Flush();
    ASSERT_EQ(InTree(0, 0, 9, 9), std::vector<CInstance*>{inst});

    Run("push.d 100\npop.v.d self.x\npush.d 40\npop.v.d self.y", inst);
    EXPECT_FLOAT_EQ(inst->m_x, 100.0f);
    EXPECT_FLOAT_EQ(inst->m_y, 40.0f);
    // Writing a position only marks the box stale and queues the instance. Both checks must stand
    // before the next InTree call, which empties the queue and clears the flag.
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_BBOX_DIRTY);
    EXPECT_TRUE(InstanceTree_OnDirtyList(inst));
    // The query flushes the dirty list: the entry left the old place for the new one.
    EXPECT_TRUE(InTree(0, 0, 9, 9).empty());
    EXPECT_EQ(InTree(100, 40, 109, 49), std::vector<CInstance*>{inst});
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_BBOX_DIRTY);

    // Direction and speed couple to the components through the instance's own methods.
    Run("push.d 3\npop.v.d self.speed\npush.d 90\npop.v.d self.direction", inst);
    EXPECT_FLOAT_EQ(inst->m_hspeed, 0.0f);
    EXPECT_FLOAT_EQ(inst->m_vspeed, -3.0f);
    // Only hspeed is written and vspeed stays at -3. Speed becomes the square root of 16 + 9,
    // which is 5, and direction 180 - 36.87 = 143.13 degrees.
    Run("push.d -4\npop.v.d self.hspeed", inst);
    EXPECT_NEAR(inst->m_direction, 143.1301f, 1e-3f);  // up 3, left 4
    EXPECT_FLOAT_EQ(inst->m_speed, 5.0f);

    // A box read while stale is recomputed from the sprite.
    Run("push.d 7\npop.v.d self.x", inst);
    EXPECT_EQ(Get(inst, "bbox_left"), 7.0);
    // 7 + 9 = 16, the last covered column, while sprite_width counts all 10 columns.
    EXPECT_EQ(Get(inst, "bbox_right"), 16.0);
    EXPECT_EQ(Get(inst, "sprite_width"), 10.0);
}

TEST_F(VariableHosts, ScriptedReadsOfBuiltinsTakeSelfsValues) {
    const int32_t object = CollidingObject();
    CInstance* inst = Create(object, 12.5f, 2.5f);
    Set(inst, "hspeed", Real(-3.0));
    struct Case {
        const char* code;
        double expected;
    };
    // Each case leaves its result in xstart, which no case reads, so the order of the cases does
    // not matter. The first computes 12.5 - 2.5 = 10, which also fixes the operand order of sub.
    // In the last one x 12.5 gives a box starting at 12, not 13.
    const Case cases[] = {
        {"push.v self.x\npush.v self.y\nsub.v.v\npop.v.v self.xstart", 10.0},
        {"push.v self.hspeed\npop.v.v self.xstart", -3.0},
        {"push.v self.speed\npop.v.v self.xstart", 3.0},
        {"push.v self.object_index\npop.v.v self.xstart", double(object)},
        {"push.v self.visible\npop.v.v self.xstart", 1.0},
        {"push.v self.bbox_right\npop.v.v self.xstart", 12.0 + 9.0},  // the stale box recomputed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Run(c.code, inst);
        EXPECT_EQ(Get(inst, "xstart"), c.expected);
    }
    // Inside a with-block each instance reads its own.
    CInstance* second = Create(object, 40.0f, 0.0f);
    // The code starts with inst as self, so 40 in the second instance's ystart can only come from
    // the block switching self for both the read and the write.
    Run("pushi.e -3\npushenv end\nbody: push.v self.x\npop.v.v self.ystart\nend: popenv body", inst);
    EXPECT_EQ(Get(inst, "ystart"), 12.5);
    EXPECT_EQ(Get(second, "ystart"), 40.0);
}

TEST_F(VariableHosts, DepthAndSolidReachTheGameLists) {
    // CollidingObject is not used here because its collision flag would already put the instance
    // in the index, and the effect of solid would not show.
    const int32_t plain = Object_Add();
    CSprite s;
    s.width = s.height = 4;
    s.bboxRight = s.bboxBottom = 3;
    s.frameCount = 1;
    s.SetCollisionKind(SPRITE_COLLISION_BOX);
    Object_Get(plain)->m_spriteIndex = Sprite_AddCopy(s);
    CInstance* inst = Create(plain, 0.0f, 0.0f);
    Run("push.d -5\npop.v.d self.depth\npush.d -6\npop.v.d self.depth", inst);
    ASSERT_EQ(g_DepthChangeList.count, 1);  // listed once however often it changes
    EXPECT_EQ(g_DepthChangeList.items[0], inst);
    // The defaults' own count stays at zero, which shows that the change went to the installed
    // host.
    EXPECT_EQ(DefaultDepthChangeCount(), 0);

    // Solid makes a plain object's instance tracked; clearing it takes the entry out again.
    Run("push.d 1\npop.v.d self.solid", inst);
    InstanceTree_Flush();
    EXPECT_EQ(InTree(0, 0, 3, 3), std::vector<CInstance*>{inst});
    Run("push.d 0\npop.v.d self.solid", inst);
    EXPECT_TRUE(InTree(0, 0, 3, 3).empty());
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_IN_COLLISION_INDEX);
}

TEST_F(VariableHosts, RoomVariablesReadAndWriteTheCurrentRoom) {
    CInstance* self = Create(Object_Add(), 0.0f, 0.0f);
    room->width = 777;
    room->height = 333;
    // The array accesses use indices other than 0, so an accessor that ignored its index would hit
    // the wrong element and fail.
    room->backgrounds[2].x = 12.5f;
    room->views[3].portW = 320;
    EXPECT_EQ(Get(self, "room_width"), 777.0);
    EXPECT_EQ(Get(self, "room_height"), 333.0);
    EXPECT_EQ(Get(self, "background_x", 2), 12.5);
    EXPECT_EQ(Get(self, "view_wport", 3), 320.0);

    Set(self, "room_width", Real(1024));
    Set(self, "room_speed", Real(60));
    Set(self, "view_xview", Real(48), 5);
    Set(self, "background_alpha", Real(0.5), 7);
    // The writes are checked in the room structure and not through Get, since a getter and setter
    // could agree with each other and still miss the room.
    EXPECT_EQ(room->width, 1024);
    EXPECT_EQ(room->speed, 60);
    EXPECT_FLOAT_EQ(room->views[5].viewX, 48.0f);
    EXPECT_FLOAT_EQ(room->backgrounds[7].alpha, 0.5f);

    RValue caption;
    caption.v64 = 0;
    caption.flags = 0;
    caption.kind = VALUE_UNDEFINED;
    RValue_SetString(&caption, "Level 1");
    Set(self, "room_caption", caption);
    ASSERT_NE(room->caption, nullptr);
    EXPECT_STREQ(room->caption, "Level 1");
    EXPECT_EQ(GetText(self, "room_caption"), "string:Level 1");

    // Another room made current is what the next read sees; none answers the no-room values.
    CRoom* other = NewRoom();
    other->width = 96;
    g_CurrentRoom = other;
    EXPECT_EQ(Get(self, "room_width"), 96.0);
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Get(self, "instance_count"), -1.0);
}

TEST_F(VariableHosts, RoomOrderAndGameStateAreTheRunsOwn) {
    CInstance* self = Create(Object_Add(), 0.0f, 0.0f);
    const int32_t a = Room_Add();
    const int32_t b = Room_Add();
    // The order reverses creation, so room_first must come from the order list and not from the
    // lowest room index.
    const int32_t order[] = {b, a};
    Room_SetOrder(order, 2);
    EXPECT_EQ(Get(self, "room_first"), double(b));
    EXPECT_EQ(Get(self, "room_last"), double(a));

    Set(self, "score", Real(250));
    EXPECT_EQ(g_RunGlobals.score, 250);
    g_RunGlobals.lives = 3;
    EXPECT_EQ(Get(self, "lives"), 3.0);
    Set(self, "show_score", Real(0));
    EXPECT_EQ(g_RunGlobals.showScore, 0);
    // Writing show_score also records that a script has set it, even when the value written is 0.
    EXPECT_EQ(g_ShowScoreSetByScript, 1);

    // Assigning room leaves a request in g_RoomChangeRequest, which is why SetUp and TearDown both
    // reset that global.
    Set(self, "room", Real(b));
    EXPECT_EQ(g_RoomChangeRequest, b);
}

TEST_F(VariableHosts, EventVariablesNameTheDispatchingEvent) {
    const int32_t object = Object_Add();
    Object_Get(object)->AddOwnEvent(EVENT_OTHER, 10, nullptr);
    CInstance* inst = Create(object, 0.0f, 0.0f);
    // The runner is a lambda without captures, so the values it reads during the event have to go
    // into static storage to be checked afterwards.
    static double seen[3];
    Event_SetCodeRunner([](CEvent*, CInstance* self, CInstance*) {
        seen[0] = Get(self, "event_type");
        seen[1] = Get(self, "event_number");
        seen[2] = Get(self, "event_object");
    });
    PerformEvent(inst, inst, object, EVENT_OTHER, 10);
    EXPECT_EQ(seen[0], double(EVENT_OTHER));
    EXPECT_EQ(seen[1], 10.0);
    EXPECT_EQ(seen[2], double(object));
    // Outside any event the previous (none) values come back.
    EXPECT_EQ(Get(inst, "event_type"), double(VMErrorSite{}.eventType));
}

TEST_F(VariableHosts, LivesAndHealthRunTheirEventsOnTheWayDown) {
    const int32_t object = Object_Add();
    Object_Get(object)->AddOwnEvent(EVENT_OTHER, 6, nullptr);  // no more lives
    Object_Get(object)->AddOwnEvent(EVENT_OTHER, 9, nullptr);  // no more health
    CInstance* self = Create(object, 0.0f, 0.0f);
    static std::string s_events;
    // A static string outlives the test, so a repeated run in the same process would otherwise
    // start with old entries.
    s_events.clear();
    Event_SetCodeRunner(
        [](CEvent*, CInstance*, CInstance*) { s_events += std::to_string(Event_CurrentSubtype()) + " "; });
    // The rows build on each other and the log accumulates. Lives going 1 to 0 fires event 6, but
    // 0 to -1 does not, as the value was no longer above zero. Lives are whole numbers, so 0.4 is
    // stored as 0 and fires again. Health keeps fractions: 0.5 is still above zero, and only the
    // following 0 fires event 9.
    const struct {
        const char* name;
        double value;
        const char* events;
    } rows[] = {
        {"lives", 1, ""},        {"lives", 0, "6 "},      {"lives", -1, "6 "},       // only on the way down to 0
        {"lives", 1, "6 "},      {"lives", 0.4, "6 6 "},  {"health", 0.5, "6 6 "},  //
        {"health", 0, "6 6 9 "}, {"health", -3, "6 6 9 "},
    };
    for (const auto& row : rows) {
        Set(self, row.name, Real(row.value));
        EXPECT_EQ(s_events, row.events) << row.name << " " << row.value;
    }
    EXPECT_EQ(g_RunGlobals.lives, 0);
    // Health is not clamped at zero; the negative value stays as written.
    EXPECT_EQ(g_RunGlobals.health, -3.0);
}

TEST_F(VariableHosts, WithAllVisitsEveryInstanceOfTheRoom) {
    const int32_t object = Object_Add();
    // Depths out of creation order: the room sorts them, and the block must follow the room.
    CInstance* a = Create(object, 0.0f, 0.0f, 5.0f);
    CInstance* b = Create(object, 0.0f, 0.0f, -2.0f);
    CInstance* c = Create(object, 0.0f, 0.0f, 9.0f);
    CInstance* d = Create(object, 0.0f, 0.0f, 0.0f);
    Run("pushi.e -3\npushenv end\nbody: push.d 64\npop.v.d self.y\nend: popenv body", a);
    for (CInstance* inst : {a, b, c, d}) EXPECT_FLOAT_EQ(inst->m_y, 64.0f) << inst->m_id;

    EXPECT_EQ(Get(a, "instance_count"), 4.0);
    const std::vector<CInstance*> order = Active(room);
    // The expected order is taken from the room's active list, so instance_id has to follow the
    // room's sorting and not creation order. Index 4, one past the end, answers -4.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Get(a, "instance_id", i), double(order[size_t(i)]->m_id)) << i;
    EXPECT_EQ(Get(a, "instance_id", 4), -4.0);

    // Removing one relinks the walk: the next block visits only the three left.
    Room_DeleteInstance(room, b, false);
    Run("pushi.e -3\npushenv end\nbody: push.d 8\npop.v.d self.y\nend: popenv body", a);
    for (CInstance* inst : {a, c, d}) EXPECT_FLOAT_EQ(inst->m_y, 8.0f) << inst->m_id;
    // The removed instance is still read here, so the removal must leave its memory in place. Its
    // y keeps the 64 of the first block, which proves the second one skipped it.
    EXPECT_FLOAT_EQ(b->m_y, 64.0f);
}

TEST_F(VariableHosts, LayerVariableMovesTheInstanceBetweenLayers) {
    CLayer* named = Layer_Create(room, 300, "things");
    CLayer* dynamic = Layer_CreateDynamic(room, 50);
    CInstance* inst = Create(Object_Add(), 0.0f, 0.0f);
    Set(inst, "layer", Real(named->m_id));
    EXPECT_TRUE(inst->m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_EQ(Get(inst, "layer"), double(named->m_id));
    // The instance was created at depth 0, so 300 shows that it took over the depth of its new
    // layer.
    EXPECT_EQ(Get(inst, "depth"), 300.0);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, inst->m_id), named->m_id);

    // A layer made for a depth reads as none; an id naming no layer leaves it on none.
    Layer_RemoveInstance(room, inst);
    Layer_AddInstanceToLayer(room, dynamic, inst);
    EXPECT_EQ(Get(inst, "layer"), -1.0);
    Set(inst, "layer", Real(987654));
    // The layer variable already read -1 on the dynamic layer, so it cannot show by itself that
    // the instance left. The flag and the room's own lookup do.
    EXPECT_FALSE(inst->m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_EQ(Get(inst, "layer"), -1.0);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, inst->m_id), -1);
}

TEST_F(VariableHosts, InstanceLookupSeesIdsParentsAndPendingLists) {
    const int32_t parent = Object_Add();
    const int32_t child = Object_Add();
    // The parent is linked by hand as both index and pointer, and the two must name the same
    // object.
    Object_Get(child)->m_parentIndex = parent;
    Object_Get(child)->m_parent = Object_Get(parent);
    CInstance* inst = Create(child, 0.0f, 0.0f);
    EXPECT_TRUE(g_VariableInstanceHost.hasRoom());
    EXPECT_EQ(g_VariableInstanceHost.findById(inst->m_id), inst);
    inst->m_instFlags |= INSTFLAG_DESTROYED;  // being destroyed: still found by id
    EXPECT_EQ(g_VariableInstanceHost.findById(inst->m_id), inst);
    // The flag was set by hand to imitate a destruction in progress, so it is taken off again
    // before the remaining checks and the teardown.
    inst->m_instFlags &= ~uint32_t(INSTFLAG_DESTROYED);
    EXPECT_TRUE(g_VariableInstanceHost.objectIsOrDescends(child, parent));
    EXPECT_TRUE(g_VariableInstanceHost.objectIsOrDescends(child, child));
    EXPECT_FALSE(g_VariableInstanceHost.objectIsOrDescends(parent, child));

    // The same instance goes on both lists, which the host addresses as 0 and 1. Reading past the
    // end of a list gives null, and an unknown list number counts as empty.
    g_ObjectChangeList.Add(inst);
    g_PendingActivation.Add(inst);
    for (int32_t list : {0, 1}) {
        EXPECT_EQ(g_VariableInstanceHost.pendingCount(list), 1) << list;
        EXPECT_EQ(g_VariableInstanceHost.pendingAt(list, 0), inst) << list;
        EXPECT_EQ(g_VariableInstanceHost.pendingAt(list, 1), nullptr) << list;
    }
    EXPECT_EQ(g_VariableInstanceHost.pendingCount(2), 0);
    g_ObjectChangeList.Clear();
    g_PendingActivation.Clear();

    g_CurrentRoom = nullptr;
    EXPECT_FALSE(g_VariableInstanceHost.hasRoom());
}
