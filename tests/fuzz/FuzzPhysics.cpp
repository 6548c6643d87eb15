// Scripts driving the physics world: the bytes become a sequence of calls of the world, fixture,
// body and joint builtins (through the builtin table, as compiled code makes them) and of world
// steps, over a room of six instances of three objects whose collision events run more calls.
// Arguments come from the values scripts get wrong (0, -0, +-1, NaN, +-inf, +-1e30, +-1e-30),
// small whole numbers that name fixtures, joints, objects and instances, and random numbers.
// Errors are raised as scripts see them, caught (or suppressed, as inside a try); nothing may
// abort: every input Box2D would assert on has to be refused before it reaches the library.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "builtins/Builtins.h"
#include "motion/Physics.h"
#include "platform/MessageBox.h"
#include "room/Room_Class.h"
#include "room/Room_Physics.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/Event_Dispatch.h"
#include "world/InstanceTree.h"
#include "world/Instance_Records.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

constexpr int32_t kBuiltins = 54;  // world, fixtures, bodies and joints, in table order from physics_world_create
constexpr size_t kFixtureCreate = 6, kFirstJoint = 41, kLastJoint = 49;  // rows of that table
constexpr int32_t kInstances = 6;
constexpr int32_t kObjects = 3;
constexpr int32_t kCollision = 4;
constexpr size_t kMaxOperations = 400;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const double kValues[] = {0.0,    -0.0,    1.0,    -1.0,  kNaN,  kInf,  -kInf, 1e30,  -1e30, 1e-30,
                          -1e-30, 2.0,     3.0,    4.0,   5.0,   6.0,   7.0,   8.0,   10.0,  16.0,
                          0.5,    0.1,     45.0,   90.0,  -90.0, 360.0, 100.0, 200.0, -2.0,  -3.0,
                          1e5,    100001,  100002, 100003, 100004, 100005, 100006, 1e9, 65535, 40000};

struct Builtin {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
};

std::vector<Builtin> s_builtins;
int32_t s_objects[kObjects];
CRoom* s_room = nullptr;

// The ids of the fixture definitions and joints this input made (ids are never reused in a
// process): arguments name them counting back from the newest.
std::vector<double> s_fixtures, s_joints;

double Made(const std::vector<double>& ids, size_t back) {
    return back < ids.size() ? ids[ids.size() - 1 - back] : -1.0;
}

// The input, read from the front; past its end every read gives zero.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    double Value() {
        const uint8_t b = Byte();
        if (b < 0xB0) return kValues[b % std::size(kValues)];
        if (b < 0xB8) return Made(s_fixtures, b - 0xB0);
        if (b < 0xC0) return Made(s_joints, b - 0xB8);
        if (b < 0xE0) return double(int8_t(Byte())) * double(1 << (b & 7)) / 8.0;  // random, moderate
        double d;  // random bits
        uint8_t bytes[8];
        for (uint8_t& x : bytes) x = Byte();
        std::memcpy(&d, bytes, 8);
        return d;
    }
};

struct Scene {
    std::vector<std::unique_ptr<CInstance>> instances;
};

Reader* s_reader = nullptr;
const bool s_trace = std::getenv("TARVEX_FUZZ_TRACE") != nullptr;  // the calls on stderr, to read a crash
int32_t s_eventDepth = 0;

void Setup() {
    Object_Init();
    RuntimeServices_SetDefaults();
    Code_InstallRuntimeServices();
    MessageBox_SetHeadless(true);
    g_ShowErrors = false;
    Room_InstallPhysicsHost();
    g_RuntimeServices.freePhysicsObject = PhysicsObject_Free;
    Physics_SetAssertHook();
    Builtins_RegisterPhysics();
    int32_t first = -1;
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), "physics_world_create") == 0) first = id;
    if (first < 0) __builtin_trap();
    for (int32_t id = first; id < first + kBuiltins; ++id) {
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argc = 0;
        GetBuiltinRecord(id, &record, &handler, &argc);
        s_builtins.push_back({BuiltinFunctionName(id), handler, argc});
    }
    if (std::strcmp(s_builtins[kFixtureCreate].name, "physics_fixture_create") != 0 ||
        std::strcmp(s_builtins[kFirstJoint].name, "physics_joint_distance_create") != 0 ||
        std::strcmp(s_builtins[kLastJoint].name, "physics_joint_friction_create") != 0)
        __builtin_trap();
    // Objects 0 and 1 take part in physics with collision events for each other and for 0; object
    // 2 does not.
    for (int32_t& index : s_objects) index = Object_Add();
    Object_Get(s_objects[0])->m_usesPhysics = true;
    Object_Get(s_objects[1])->m_usesPhysics = true;
    Object_Get(s_objects[0])->AddOwnEvent(kCollision, s_objects[1], nullptr);
    Object_Get(s_objects[0])->AddOwnEvent(kCollision, s_objects[0], nullptr);
    Object_Get(s_objects[1])->AddOwnEvent(kCollision, s_objects[0], nullptr);
    CreateColPairs();
    s_room = new CRoom();
    s_room->speed = 60;
}

CInstance* Make(Scene& scene, int32_t object, float x, float y) {
    scene.instances.push_back(
        std::make_unique<CInstance>(x, y, 100000 + int32_t(scene.instances.size()), s_objects[object], false));
    CInstance* inst = scene.instances.back().get();
    Object_AddInstance(Object_Get(s_objects[object]), inst);
    InstanceIdMap.Add(inst->m_id, inst);
    RoomLinks* links = Room_InstanceLinks(inst);
    links->prev = s_room->active.last;
    links->next = nullptr;
    if (s_room->active.last) Room_InstanceLinks(s_room->active.last)->next = inst;
    else s_room->active.first = inst;
    s_room->active.last = inst;
    ++s_room->active.count;
    return inst;
}

void TearDown(Scene& scene) {
    g_CurrentRoom = s_room;
    delete s_room->physicsWorld;  // releases every instance's body and the joints
    s_room->physicsWorld = nullptr;
    PhysicsFixture_DeleteAll();
    for (auto& inst : scene.instances) {
        Object_RemoveInstance(inst.get());
        InstanceIdMap.Remove(inst->m_id);
        Room_ForgetInstanceLinks(inst.get());
        // The write-back put it on the dirty and collision lists: its record goes with it, or a
        // later instance at the same address would find it.
        InstanceTree_Remove(inst.get());
    }
    scene.instances.clear();
    s_room->active = RoomInstanceList{};
    // Every input starts as in a fresh process: joints numbered from 1 again (small numbers in
    // the input name the same joints whatever ran before it).
    PhysicsJoint_RestartIds();
}

void Call(size_t which, Reader& in, CInstance* self, CInstance* other) {
    const Builtin& b = s_builtins[which];
    RValue args[16]{};
    for (int32_t i = 0; i < b.argc; ++i) RValue_SetReal(&args[i], in.Value());
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    const bool quiet = in.Byte() & 1;
    if (s_trace) {
        std::fprintf(stderr, "%s(", b.name);
        for (int32_t i = 0; i < b.argc; ++i) std::fprintf(stderr, "%s%g", i ? ", " : "", args[i].val);
        std::fprintf(stderr, ") self %d%s\n", self ? self->m_id : -1, quiet ? " quiet" : "");
    }
    try {
        if (quiet) {
            ErrorSuppressionScope scope;
            b.handler(result, self, other, b.argc, args);
        } else {
            b.handler(result, self, other, b.argc, args);
        }
    } catch (const KQTXLException&) {
    }
    if (RValue_Kind(&result) == VALUE_REAL && result.val >= 0) {
        if (which == kFixtureCreate) s_fixtures.push_back(result.val);
        if (which >= kFirstJoint && which <= kLastJoint) s_joints.push_back(result.val);
    }
    RValue_Free(&result);
    for (int32_t i = 0; i < b.argc; ++i) RValue_Free(&args[i]);
}

// A collision event calls one more builtin from the input (not nested further), or reads the
// contact's points.
void Runner(CEvent*, CInstance* self, CInstance* other) {
    if (!s_reader || s_eventDepth > 0 || !s_reader->More()) return;
    ++s_eventDepth;
    const uint8_t what = s_reader->Byte();
    if (what < 0x80) {
        Call(what % s_builtins.size(), *s_reader, self, other);
    } else if (CPhysicsWorld* world = s_room->physicsWorld) {
        float x = 0, y = 0;
        const int32_t n = world->GetCollisionPointCount(self);
        for (int32_t i = -1; i <= n; ++i) {
            world->GetCollisionPoint(self, i, &x, &y);
            world->GetCollisionNormal(other, i, &x, &y);
        }
    }
    --s_eventDepth;
}

// A step as the frame makes it; sub-step counts and iterations a script may set beyond what a
// frame can afford are left out (they only cost time).
void Step(Reader& in) {
    static const int32_t kRates[] = {60, 30, 1, 0, -1, 120, 7, 1000};
    const int32_t rate = kRates[in.Byte() % std::size(kRates)];
    CPhysicsWorld* world = s_room->physicsWorld;
    if (!world || g_CurrentRoom != s_room) return;
    if (rate > 0 && (double(world->m_updateSpeed) / rate > 64.0 || world->m_iterations > 64)) return;
    if (s_trace) std::fprintf(stderr, "step %d\n", rate);
    try {
        PhysicsWorldUpdate(world, rate, in.Byte() & 1);
    } catch (const KQTXLException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (s_builtins.empty()) Setup();
    Reader in{data, size};
    Scene scene;
    g_CurrentRoom = s_room;
    ErrorSuppression = false;
    PendingErrorFlag = false;
    // The first byte: whether the room starts with a world (scale 0.1, update speed 60).
    if (!(in.Byte() & 1)) s_room->physicsWorld = new CPhysicsWorld(0.1f, 60);
    for (int32_t i = 0; i < kInstances; ++i) Make(scene, i % kObjects, 40.0f * float(i), 20.0f * float(i % 3));
    s_reader = &in;
    Event_SetCodeRunner(Runner);
    for (size_t n = 0; n < kMaxOperations && in.More(); ++n) {
        const uint8_t op = in.Byte();
        const int32_t which = op % (kBuiltins + 4);
        if (which < kBuiltins) {
            const uint8_t s = in.Byte();
            CInstance* self = s % 8 < kInstances ? scene.instances[s % 8].get() : nullptr;
            CInstance* other = scene.instances[(s >> 3) % kInstances].get();
            Call(size_t(which), in, self, other);
        } else if (which == kBuiltins) {
            Step(in);
        } else if (which == kBuiltins + 1) {
            // Destroyed in an event: its body goes at the next step.
            scene.instances[in.Byte() % kInstances]->m_instFlags |= INSTFLAG_DESTROYED;
        } else if (which == kBuiltins + 2) {
            // The room's world freed (as when the room goes) while its instances stay.
            delete s_room->physicsWorld;
            s_room->physicsWorld = nullptr;
        } else {
            g_CurrentRoom = g_CurrentRoom ? nullptr : s_room;
        }
    }
    Event_SetCodeRunner(nullptr);
    s_reader = nullptr;
    TearDown(scene);
    s_fixtures.clear();
    s_joints.clear();
    ErrorSuppression = false;
    PendingErrorFlag = false;
    // A game collects every frame; without it the error values the builtins raised would pile up
    // across inputs until a long run ran out of memory.
    GCCollectAll();
    return 0;
}
