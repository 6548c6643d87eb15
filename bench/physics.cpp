// Two physics scenes.
// - Rigid bodies: 2,000 bodies (16-pixel boxes and circles, density 1) dropped into a static
//   container, scale 0.1, update speed 60, iterations 10; the bodies' objects and the container's
//   have empty collision events for each other, so every touching pair raises its two events each
//   frame. Milliseconds per frame over frames 120 to 720 of one run: Box2D 2.4 alone stepping a
//   copy of the same bodies (the floor), ours (`PhysicsWorldUpdate`, its stages timed apart), and
//   LOVE 11 (Debian love, headless, no callbacks) running World:update(1/60, 10, 10) on the same
//   scene. Each is the best of three runs of the whole scene.
// - Liquid particles: 10,000 water particles settled in a static box, one frame (one sub-step at
//   60 Hz: the Box2D step and the particle step) at a time. No Debian package carries a particle
//   layer over Box2D to compare with, so the figure is the record. A warm-up of 240 frames lets
//   the water settle, then the best of 5 runs of `kFrames` frames.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "motion/Physics_Internal.h"
#include "motion/Physics_Particles.h"
#include "room/Room_Class.h"
#include "room/Room_Physics.h"
#include "runtime/Instance.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

constexpr int kFrames = 60;
constexpr int kParticles = 10000;

void StaticBox(CPhysicsWorld* w, float x, float y, float hw, float hh) {
    b2BodyDef bd;
    bd.position.Set(x, y);
    b2Body* b = w->World()->CreateBody(&bd);
    b2PolygonShape s;
    s.SetAsBox(hw, hh);
    b->CreateFixture(&s, 0.0f);
}

// Scale 1: pixels are metres. Diameter 0.5 m; the box 40 m wide inside.
CPhysicsWorld* Scene() {
    auto* w = new CPhysicsWorld(1.0f, 60);
    StaticBox(w, 0, 1, 22, 1);
    StaticBox(w, -20.5f, -25, 0.5f, 25);
    StaticBox(w, 20.5f, -25, 0.5f, 25);
    w->SetParticleRadius(0.25f);
    for (int i = 0; i < kParticles; ++i)
        w->CreateParticle(kParticleWater, -19.5f + 0.375f * float(i % 104), -0.5f - 0.375f * float(i / 104),
                          0, 0, 0xFF8000, 1.0f, 0);
    return w;
}

// Wall-clock milliseconds per frame (best of 5), and the CPU milliseconds of the best run: on a
// shared machine the second is the steadier figure.
struct Figures {
    double wall, cpu;
};

Figures MsPerFrame(CPhysicsWorld* w) {
    for (int i = 0; i < 240; ++i) PhysicsWorldUpdate(w, 60, false);
    double cpu = 1e30;
    const double s = BestSeconds([&] {
        const double c0 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) PhysicsWorldUpdate(w, 60, false);
        cpu = std::min(cpu, CpuSeconds() - c0);
    });
    return {1000.0 * s / kFrames, 1000.0 * cpu / kFrames};
}


// ---- rigid bodies ----

constexpr int kBodies = 2000;
constexpr int kColumns = 40;
constexpr float kBodyScale = 0.1f;
constexpr int kFirstTimed = 120, kLastFrame = 720;
constexpr int kRuns = 3;
// `--rigid FIRST LAST` (a profiling run): one run of each side, frames FIRST to LAST timed, without
// LOVE and the particles. Each side's timed frames run in a function of their own (OursFrames,
// BareFrames), so that callgrind --collect-atstart=no --toggle-collect='*Frames*' counts them alone.
int s_firstTimed = kFirstTimed, s_lastFrame = kLastFrame, s_runs = kRuns;

// CPU seconds of this thread: the build machine is shared, and wall-clock figures there move with
// everyone else's load. LOVE's side is timed with os.clock (its process's CPU time).
double Now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A body of the scene as Box2D holds it, so that the other two simulations start from the very
// same numbers.
struct BodyRecord {
    b2BodyType type;
    float x, y, angle, linearDamping, angularDamping;
    bool circle;
    float a, b;  // radius, or half extents (metres)
    float density, friction, restitution;
};

// Where each moving body of a world is, in the order the bodies were made (metres).
std::vector<b2Vec2> Positions(const b2World* world) {
    std::vector<b2Vec2> out;
    for (const b2Body* body = world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody) out.push_back(body->GetPosition());
    std::reverse(out.begin(), out.end());
    return out;
}

// Pixels: the container's inside is 800 wide and 1000 high, its walls 20 thick; the bodies start
// in a grid of 40 columns 20 pixels apart, odd rows shifted by 5, boxes and circles alternating.
struct OursScene {
    CRoom room;
    std::vector<std::unique_ptr<CInstance>> instances;
    CPhysicsWorld* world = nullptr;

    CInstance* Make(int32_t object, float x, float y) {
        instances.push_back(std::make_unique<CInstance>(x, y, 100000 + int32_t(instances.size()), object, false));
        CInstance* inst = instances.back().get();
        Object_AddInstance(Object_Get(object), inst);
        return inst;
    }
    void Bind(int32_t object, float x, float y, bool circle, float hw, float hh, float density) {
        CPhysicsFixture* f = PhysicsFixture_Create();
        if (circle) f->SetCircleShape(hw * kBodyScale);
        else f->SetBoxShape(hw * kBodyScale, hh * kBodyScale);
        f->density = density;
        if (world->BindFixture(f, Make(object, x, y), 0.0f, 0.0f, false) < 0) std::abort();
        PhysicsFixture_Delete(f->id);
    }
    OursScene(int32_t container, int32_t boxes, int32_t balls) {
        room.speed = 60;
        world = new CPhysicsWorld(kBodyScale, 60);
        world->m_iterations = 10;
        room.physicsWorld = world;
        g_CurrentRoom = &room;
        Bind(container, 400, 1010, false, 420, 10, 0.0f);
        Bind(container, -10, 500, false, 10, 500, 0.0f);
        Bind(container, 810, 500, false, 10, 500, 0.0f);
        for (int i = 0; i < kBodies; ++i) {
            const int row = i / kColumns, column = i % kColumns;
            const float x = 10.0f + 20.0f * float(column) + (row % 2 ? 5.0f : 0.0f);
            const float y = 990.0f - 20.0f * float(row);
            if (i % 2) Bind(balls, x, y, true, 8, 8, 1.0f);
            else Bind(boxes, x, y, false, 8, 8, 1.0f);
        }
    }
    ~OursScene() {
        delete world;
        room.physicsWorld = nullptr;
        for (auto& inst : instances) Object_RemoveInstance(inst.get());
        g_CurrentRoom = nullptr;
    }
    // The bodies in the order they were made (Box2D lists the newest first).
    std::vector<BodyRecord> Records() const {
        std::vector<BodyRecord> out;
        for (const b2Body* body = world->World()->GetBodyList(); body; body = body->GetNext()) {
            const b2Fixture* f = body->GetFixtureList();
            const b2Shape* shape = f->GetShape();
            BodyRecord r{body->GetType(), body->GetPosition().x, body->GetPosition().y, body->GetAngle(),
                         body->GetLinearDamping(), body->GetAngularDamping(), shape->GetType() == b2Shape::e_circle,
                         0, 0, f->GetDensity(), f->GetFriction(), f->GetRestitution()};
            if (r.circle) {
                r.a = r.b = shape->m_radius;
            } else {
                const auto* p = static_cast<const b2PolygonShape*>(shape);
                r.a = p->m_vertices[2].x;
                r.b = p->m_vertices[2].y;
            }
            out.push_back(r);
        }
        std::reverse(out.begin(), out.end());
        return out;
    }
};

struct Stages {
    double steps = 0, writeBack = 0, events = 0;
    double Total() const { return steps + writeBack + events; }
};

Stages* s_stages = nullptr;
double s_stageStart = 0;
PhysicsUpdatePhase s_stage = kPhysicsPhaseDone;
const CPhysicsWorld* s_world = nullptr;
int s_pairs = 0;  // touching pairs recorded in the last frame

void OnPhase(PhysicsUpdatePhase phase) {
    const double t = Now();
    if (s_stages) {
        const double d = t - s_stageStart;
        if (s_stage == kPhysicsPhaseSteps) s_stages->steps += d;
        else if (s_stage == kPhysicsPhaseWriteBack) s_stages->writeBack += d;
        else if (s_stage == kPhysicsPhaseEvents) s_stages->events += d;
    }
    if (phase == kPhysicsPhaseEvents) s_pairs = s_world->m_contacts->count;
    s_stage = phase;
    s_stageStart = Now();
}

[[gnu::noinline]] void OursFrames(CPhysicsWorld* world, int frames) {
    for (int frame = 0; frame < frames; ++frame) PhysicsWorldUpdate(world, 60, false);
}

[[gnu::noinline]] void BareFrames(b2World* world, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        world->Step(1.0f / 60.0f, 10, 10);
        world->ClearForces();
    }
}

// Ours: seconds per frame by stage, and the number of touching pairs in the last frame.
Stages RunOurs(int32_t container, int32_t boxes, int32_t balls, int* pairs, std::vector<BodyRecord>* records,
               std::vector<b2Vec2>* positions) {
    OursScene scene(container, boxes, balls);
    if (records) *records = scene.Records();
    Stages timed;
    s_world = scene.world;
    Physics_SetPhaseObserver(OnPhase);
    for (int frame = 0; frame < s_firstTimed; ++frame) PhysicsWorldUpdate(scene.world, 60, false);
    s_stages = &timed;
    OursFrames(scene.world, s_lastFrame - s_firstTimed);
    *positions = Positions(scene.world->World());
    Physics_SetPhaseObserver(nullptr);
    s_stages = nullptr;
    s_world = nullptr;
    *pairs = s_pairs;
    const double n = s_lastFrame - s_firstTimed;
    return {timed.steps / n, timed.writeBack / n, timed.events / n};
}

// Box2D alone: the same bodies in a world of its own, stepped as ours steps (one sub-step of 1/60 s,
// 10 and 10 iterations, forces cleared).
double RunBare(const std::vector<BodyRecord>& records, std::vector<b2Vec2>* positions) {
    b2World world(b2Vec2(0.0f, 10.0f));
    for (const BodyRecord& r : records) {
        b2BodyDef bd;
        bd.type = r.type;
        bd.position.Set(r.x, r.y);
        bd.angle = r.angle;
        bd.linearDamping = r.linearDamping;
        bd.angularDamping = r.angularDamping;
        b2Body* body = world.CreateBody(&bd);
        b2CircleShape circle;
        b2PolygonShape box;
        if (r.circle) circle.m_radius = r.a;
        else box.SetAsBox(r.a, r.b);
        b2FixtureDef fd;
        fd.shape = r.circle ? static_cast<const b2Shape*>(&circle) : &box;
        fd.density = r.density;
        fd.friction = r.friction;
        fd.restitution = r.restitution;
        body->CreateFixture(&fd);
    }
    for (int frame = 0; frame < s_firstTimed; ++frame) {
        world.Step(1.0f / 60.0f, 10, 10);
        world.ClearForces();
    }
    const double start = Now();
    BareFrames(&world, s_lastFrame - s_firstTimed);
    const double seconds = (Now() - start) / (s_lastFrame - s_firstTimed);
    *positions = Positions(&world);
    return seconds;
}

const char kLoveMain[] = R"LUA(
function love.load(arg)
  local first, last, runs = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3])
  love.physics.setMeter(1)
  local best = math.huge
  for run = 1, runs do
    local world = love.physics.newWorld(0, 10, true)
    local moving = {}
    for line in love.filesystem.lines("scene.txt") do
      local t, x, y, angle, ld, ad, circle, a, b, density, friction, restitution = line:match(
        "(%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+)")
      local body = love.physics.newBody(world, tonumber(x), tonumber(y), t)
      body:setAngle(tonumber(angle))
      body:setLinearDamping(tonumber(ld))
      body:setAngularDamping(tonumber(ad))
      local shape
      if circle == "1" then shape = love.physics.newCircleShape(tonumber(a))
      else shape = love.physics.newRectangleShape(2 * tonumber(a), 2 * tonumber(b)) end
      local fixture = love.physics.newFixture(body, shape, tonumber(density))
      fixture:setFriction(tonumber(friction))
      fixture:setRestitution(tonumber(restitution))
      if t == "dynamic" then moving[#moving + 1] = body end
    end
    local t0
    for frame = 0, last - 1 do
      if frame == first then t0 = os.clock() end
      world:update(1 / 60, 10, 10)
    end
    best = math.min(best, (os.clock() - t0) / (last - first))
    if run == runs then
      for _, body in ipairs(moving) do
        local x, y = body:getPosition()
        print(string.format("at %.9g %.9g", x, y))
      end
    end
    world:destroy()
  end
  print(string.format("love %.9f", best))
  love.event.quit()
end
)LUA";

const char kLoveConf[] = R"LUA(
function love.conf(t)
  t.identity = "tarvex_bench_physics"
  t.window = false
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.graphics = false
  t.modules.window = false
end
)LUA";

// LOVE's seconds per frame on the same bodies (best of kRuns); false when it cannot run.
bool RunLove(const std::vector<BodyRecord>& records, double* seconds, std::vector<b2Vec2>* positions) {
    char dir[] = "/tmp/tarvex_bench_physicsXXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string main = std::string(dir) + "/main.lua", conf = std::string(dir) + "/conf.lua",
                      scene = std::string(dir) + "/scene.txt";
    std::string lines;
    char line[512];
    for (const BodyRecord& r : records) {
        const char* type = r.type == b2_staticBody ? "static" : r.type == b2_kinematicBody ? "kinematic" : "dynamic";
        std::snprintf(line, sizeof line, "%s %.9g %.9g %.9g %.9g %.9g %d %.9g %.9g %.9g %.9g %.9g\n", type, r.x, r.y,
                      r.angle, r.linearDamping, r.angularDamping, r.circle ? 1 : 0, r.a, r.b, r.density, r.friction,
                      r.restitution);
        lines += line;
    }
    for (const auto& [path, text] : {std::pair{main, std::string(kLoveMain)}, std::pair{conf, std::string(kLoveConf)},
                                     std::pair{scene, lines}}) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return false;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    const std::string cmd = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null love " + std::string(dir) + " " +
                            std::to_string(kFirstTimed) + " " + std::to_string(kLastFrame) + " " +
                            std::to_string(kRuns) + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    bool ok = false;
    if (p) {
        char out[256];
        float x, y;
        while (std::fgets(out, sizeof out, p)) {
            if (std::sscanf(out, "love %lf", seconds) == 1) ok = true;
            else if (std::sscanf(out, "at %f %f", &x, &y) == 2) positions->push_back(b2Vec2(x, y));
        }
        pclose(p);
    }
    for (const std::string& path : {main, conf, scene}) std::remove(path.c_str());
    rmdir(dir);
    return ok;
}

// The largest distance between the same body in two runs (metres); infinite when the runs hold
// different numbers of bodies.
double LargestDistance(const std::vector<b2Vec2>& a, const std::vector<b2Vec2>& b) {
    if (a.size() != b.size() || a.empty()) return 1e30;
    double largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, double((a[i] - b[i]).Length()));
    return largest;
}

b2Vec2 Centre(const std::vector<b2Vec2>& at) {
    b2Vec2 sum(0, 0);
    for (const b2Vec2& p : at) sum += p;
    return at.empty() ? sum : b2Vec2(sum.x / float(at.size()), sum.y / float(at.size()));
}

// Both sides did the same work: after the last frame every body of ours lies where Box2D alone put
// the same body, within kSameBodies (the same library on the same numbers), and the pile's centre
// lies where LOVE's does within kSamePile (LOVE carries a Box2D of its own, whose solver orders
// its work differently: single bodies of a settled pile of 2,000 end up in other places, the pile
// does not).
constexpr double kSameBodies = 0.01;  // metres: a tenth of a pixel at scale 0.1
constexpr double kSamePile = 0.8;     // metres: half a body

bool RigidBodies() {
    Object_Init();
    RuntimeServices_SetDefaults();
    Code_InstallRuntimeServices();
    Room_InstallPhysicsHost();
    g_RuntimeServices.freePhysicsObject = PhysicsObject_Free;
    Physics_SetAssertHook();
    // Empty collision events: the dispatch finds them and the machine runs no code.
    const int32_t container = Object_Add(), boxes = Object_Add(), balls = Object_Add();
    for (const int32_t a : {container, boxes, balls}) {
        Object_Get(a)->m_usesPhysics = true;
        for (const int32_t b : {container, boxes, balls})
            if (!(a == container && b == container)) Object_Get(a)->AddOwnEvent(4, b, nullptr);
    }
    CreateColPairs();

    std::vector<BodyRecord> records;
    Stages ours{1e30, 1e30, 1e30};
    double bare = 1e30;
    int pairs = 0;
    std::vector<b2Vec2> oursAt, bareAt;
    for (int run = 0; run < s_runs; ++run) {
        const Stages s = RunOurs(container, boxes, balls, &pairs, &records, &oursAt);
        if (s.Total() < ours.Total()) ours = s;
        bare = std::min(bare, RunBare(records, &bareAt));
    }
    const double toBare = LargestDistance(oursAt, bareAt);
    double love = 0;
    std::vector<b2Vec2> loveAt;
    const bool haveLove = s_runs == kRuns && RunLove(records, &love, &loveAt);

    const double withoutEvents = ours.steps + ours.writeBack;
    std::printf("physics bodies: %d bodies (boxes and circles) in a container, frames %d to %d, %d touching pairs at the end\n",
                kBodies, s_firstTimed, s_lastFrame, pairs);
    std::printf("  bare Box2D 2.4   %.3f ms per frame\n", 1e3 * bare);
    std::printf("  ours             %.3f ms per frame: steps %.3f (with the contact stack), write-back %.3f, events %.3f\n",
                1e3 * ours.Total(), 1e3 * ours.steps, 1e3 * ours.writeBack, 1e3 * ours.events);
    std::printf("  ours without the events %.3f ms: %.3f x bare; the contact stack and pre-step about %.3f ms\n",
                1e3 * withoutEvents, withoutEvents / bare, 1e3 * (ours.steps - bare));
    std::printf("  events' share of ours %.1f %%\n", 100.0 * ours.events / ours.Total());
    if (haveLove)
        std::printf("  LOVE 11          %.3f ms per frame; ours without the events / LOVE %.2f\n", 1e3 * love,
                    withoutEvents / love);
    else
        std::printf("  LOVE 11          not run (Debian package love, started as `love` with SDL_VIDEODRIVER=offscreen)\n");

    bool agree = toBare <= kSameBodies;
    const b2Vec2 centre = Centre(oursAt);
    std::printf("  positions after frame %d: %zu moving bodies, ours against bare Box2D at most %.6f m apart"
                " (allowed %.2f); centre of the pile ours (%.3f, %.3f) m\n",
                s_lastFrame, oursAt.size(), toBare, kSameBodies, centre.x, centre.y);
    if (haveLove) {
        const b2Vec2 loveCentre = Centre(loveAt);
        const double apart = loveAt.size() == oursAt.size() ? double((loveCentre - centre).Length()) : 1e30;
        std::printf("  LOVE's centre (%.3f, %.3f) m, %.3f m from ours (allowed %.2f); largest single body distance %.3f m\n",
                    loveCentre.x, loveCentre.y, apart, kSamePile, LargestDistance(oursAt, loveAt));
        agree = agree && apart <= kSamePile;
    }
    if (!agree) std::printf("  DISAGREE: the sides did not end where the same work ends\n");
    return agree;
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    if (argc == 4 && std::strcmp(argv[1], "--rigid") == 0) {
        s_firstTimed = std::max(0, std::atoi(argv[2]));
        s_lastFrame = std::max(s_firstTimed + 1, std::atoi(argv[3]));
        s_runs = 1;
        return RigidBodies() ? 0 : 1;
    }
    const bool agree = RigidBodies();
    CPhysicsWorld* water = Scene();
    const Figures withParticles = MsPerFrame(water);
    const int32_t pairs = int32_t(water->m_particles->system.Contacts().size());
    const int32_t touching = int32_t(water->m_particles->system.BodyContacts().size());
    delete water;
    std::printf("physics particles: %d water particles in a box, %d pairs, %d fixture contacts\n", kParticles,
                pairs, touching);
    std::printf("  %.3f ms per frame, %.3f ms of CPU\n", withParticles.wall, withParticles.cpu);
    return agree ? 0 : 1;
}
