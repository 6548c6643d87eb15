// The particle update: 100,000 live particles of four types held steady by streaming emitters,
// updated by ParticleSystem_UpdateAll once per step. Side by side in one run:
// - LÖVE 11 (Debian `love`, run headless) updating four ParticleSystems of 25,000 particles doing
//   the same work: the same emission (250 a step into each type from an 80 x 80 rectangle or
//   ellipse), the same life (100 steps), gravity, a fixed spin, three colours with alphas and a
//   growing size, an orientation that follows the motion. What LÖVE has no equivalent for (speed,
//   direction and orientation wiggles, particles spawning particles) is off on both sides; our
//   update with those on is timed apart as a record. Only ParticleSystem:update is timed, inside
//   LÖVE, in CPU time (os.clock), as ours is (the process's CPU time);
// - the floor: one read and one write of every live particle record, timed as a memcpy of the
//   same number of bytes in this run.
// The outputs compared: each type's live count after every step of the warm-up and after each
// timed run of the first round, on both sides, within a tenth of a step's emission.
// Memory beside the time: each side's resident memory grown from just before its particle systems
// were made to the steady count, per live particle (our record block apart), and each process's
// peak resident memory.
// Each side: a warm-up to the steady count, then the best of 5 runs of `kSteps` steps; the two
// sides take turns three times and each keeps its best.
// Prints milliseconds per step and the ratios ours/LÖVE and ours/floor; exits 1 when the counts
// disagree.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "motion/Particle_Main.h"
#include "platform/Random.h"

namespace {

constexpr int kSteps = 50;
constexpr int kLife = 100;
constexpr int kRate = 250;  // per type and step: 25,000 live of each type
constexpr int kTypes = 4;
constexpr int kWarmSteps = 2 * kLife;
constexpr int kReps = 5;
constexpr int kRounds = 3;
// The counts may differ by the rounding of LÖVE's emission clock, never by a step's emission (a
// life one step longer or shorter on one side).
constexpr int kCountTolerance = kRate / 10;

int32_t gTypes[kTypes];

// Four types of 25,000 live particles each, streamed at 250 a step for a life of 100 steps.
// `full` adds what LÖVE has no equivalent for: speed, direction and orientation wiggles and a
// direction increment, and step spawning (the fourth type's particles each making a gravity
// particle with chance 1/400 per step, its stream lowered to keep about 100,000 live).
void BuildScene(bool full) {
    Particles_Init();
    SeedRandom(1);
    const int32_t gravity = ParticleType_Create();
    ParticleType_SetLife(gravity, kLife, kLife);
    ParticleType_SetSpeed(gravity, 1, 3, 0, 0);
    ParticleType_SetDirection(gravity, 60, 120, 0, 0);
    ParticleType_SetGravity(gravity, 0.2f, 270);

    const int32_t spin = ParticleType_Create();
    ParticleType_SetLife(spin, kLife, kLife);
    ParticleType_SetSpeed(spin, 1, 2, 0, full ? 0.5f : 0);
    ParticleType_SetDirection(spin, 0, 360, full ? 1 : 0, full ? 15 : 0);
    ParticleType_SetOrientation(spin, 0, 360, 3, full ? 10 : 0, false);

    const int32_t colours = ParticleType_Create();
    ParticleType_SetLife(colours, kLife, kLife);
    ParticleType_SetSpeed(colours, 0.5f, 1, 0, 0);
    ParticleType_SetDirection(colours, 0, 360, 0, 0);
    ParticleType_SetColour3(colours, 0x0000FF, 0x00FFFF, 0xFF0000);
    ParticleType_SetSize(colours, 0.5f, 1, 0.01f, 0);
    ParticleType_SetAlpha3(colours, 1, 0.8f, 0);

    const int32_t follow = ParticleType_Create();
    ParticleType_SetLife(follow, kLife, kLife);
    ParticleType_SetSpeed(follow, 1, 2, 0, 0);
    ParticleType_SetDirection(follow, 0, 360, 0, 0);
    ParticleType_SetGravity(follow, 0.1f, 270);
    ParticleType_SetOrientation(follow, 0, 0, 0, 0, true);
    if (full) ParticleType_SetStep(follow, -400, gravity);  // about 50 a step from 20,000

    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t types[kTypes] = {gravity, spin, colours, follow};
    for (int i = 0; i < kTypes; ++i) {
        gTypes[i] = types[i];
        const int32_t em = ParticleEmitter_Create(sys);
        ParticleEmitter_SetRegion(sys, em, 100.0f * float(i), 100.0f * float(i) + 80, 0, 80, i % 2, 0);
        ParticleEmitter_Stream(sys, em, types[i], full && i == 3 ? 200 : kRate);
    }
}

// The process's resident memory now, in bytes.
int64_t ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

// Each type's live particles, in the order of gTypes.
void CountByType(int32_t out[kTypes]) {
    for (int i = 0; i < kTypes; ++i) out[i] = 0;
    const CParticleSystem* sys = ParticleSystem_Get(0);
    for (int32_t k = 0; k < sys->count; ++k)
        for (int i = 0; i < kTypes; ++i)
            if (sys->particles[k].type == gTypes[i]) ++out[i];
}

const char kLoveMain[] = R"LUA(
local steps, reps, life, rate, pageSize = ...
local function resident()
  local f = io.open("/proc/self/statm", "r")
  if not f then return 0 end
  local _, pages = f:read("*n", "*n")
  f:close()
  return (pages or 0) * pageSize
end
local dt = 1 / 60
local function make(x, area, setup)
  -- Room for the 25,000 and one step's emission more, as a user would size it (LÖVE makes the
  -- whole buffer resident when the system is made): a life one step longer fills it, and the
  -- counts show that.
  local ps = love.graphics.newParticleSystem(IMAGE, rate * life + rate)
  -- A particle is counted down after the update that made it and removed once below zero: a
  -- life of 99.5 steps' time keeps it for the same 100 updates as ours (the counts show it).
  ps:setParticleLifetime((life - 0.5) * dt, (life - 0.5) * dt)
  ps:setEmissionRate(rate / dt)
  ps:setPosition(x + 40, 40)
  ps:setEmissionArea(area, 40, 40)
  setup(ps)
  ps:start()
  return ps
end
function love.load(arg)
  steps, reps, life, rate = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3]), tonumber(arg[4])
  pageSize = tonumber(arg[5])
  IMAGE = love.graphics.newImage(love.image.newImageData(4, 4))
  collectgarbage()
  local before = resident()
  -- Speeds in pixels a step times 60, accelerations in pixels a step squared times 3600; angles
  -- with y down.
  local systems = {
    make(0, "uniform", function(ps)  -- gravity
      ps:setSpeed(60, 180); ps:setDirection(-math.pi / 2); ps:setSpread(math.pi / 3)
      ps:setLinearAcceleration(0, 720, 0, 720)
    end),
    make(100, "ellipse", function(ps)  -- a fixed spin of 3 degrees a step
      ps:setSpeed(60, 120); ps:setSpread(2 * math.pi)
      ps:setRotation(0, 2 * math.pi); ps:setSpin(math.pi)
    end),
    make(200, "uniform", function(ps)  -- three colours with alphas, a size growing by one
      ps:setSpeed(30, 60); ps:setSpread(2 * math.pi)
      ps:setColors(1, 0, 0, 1, 1, 1, 0, 0.8, 0, 0, 1, 0)
      ps:setSizes(0.5, 1.5); ps:setSizeVariation(0.5)
    end),
    make(300, "ellipse", function(ps)  -- an orientation following the motion under gravity
      ps:setSpeed(60, 120); ps:setSpread(2 * math.pi)
      ps:setLinearAcceleration(0, 360, 0, 360); ps:setRelativeRotation(true)
    end),
  }
  local function counts()
    local c = {}
    for i, ps in ipairs(systems) do c[i] = ps:getCount() end
    return table.concat(c, " ")
  end
  for i = 1, 2 * life do
    for _, ps in ipairs(systems) do ps:update(dt) end
    print("count " .. counts())
  end
  collectgarbage()
  print(string.format("resident %d", resident() - before))
  local function run()
    local t0 = os.clock()
    for i = 1, steps do for _, ps in ipairs(systems) do ps:update(dt) end end
    local t = os.clock() - t0
    print("count " .. counts())
    return t
  end
  run()
  local best = math.huge
  for r = 1, reps do best = math.min(best, run()) end
  print(string.format("love %.9f", best / steps))
  love.event.quit()
end
)LUA";

const char kLoveConf[] = R"LUA(
function love.conf(t)
  t.window.width = 64
  t.window.height = 64
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
end
)LUA";

// LÖVE's CPU seconds per step for its four systems, its per-type counts after each step of the
// warm-up and each timed run, and the resident memory its systems grew by to the steady count;
// false when it cannot run.
bool RunLove(double* seconds, std::vector<std::vector<int32_t>>* counts, int64_t* grown) {
    char dir[] = "/tmp/tarvex_bench_particlesXXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string main = std::string(dir) + "/main.lua", conf = std::string(dir) + "/conf.lua";
    for (const auto& [path, text] : {std::pair{main, kLoveMain}, std::pair{conf, kLoveConf}}) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return false;
        std::fputs(text, f);
        std::fclose(f);
    }
    const std::string cmd = "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null love " + std::string(dir) + " " +
                            std::to_string(kSteps) + " " + std::to_string(kReps) + " " + std::to_string(kLife) +
                            " " + std::to_string(kRate) + " " + std::to_string(sysconf(_SC_PAGESIZE)) +
                            " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    bool ok = false;
    if (p) {
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::vector<int32_t> c(kTypes);
            long long bytes = 0;
            if (std::sscanf(line, "count %d %d %d %d", &c[0], &c[1], &c[2], &c[3]) == kTypes)
                counts->push_back(c);
            else if (std::sscanf(line, "resident %lld", &bytes) == 1)
                *grown = bytes;
            else if (std::sscanf(line, "love %lf", seconds) == 1)
                ok = true;
        }
        pclose(p);
    }
    std::remove(main.c_str());
    std::remove(conf.c_str());
    rmdir(dir);
    return ok;
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    const int64_t residentBefore = ResidentBytes();
    BuildScene(false);
    std::vector<std::vector<int32_t>> ourCounts;
    int32_t c[kTypes];
    for (int s = 0; s < kWarmSteps; ++s) {
        ParticleSystem_UpdateAll();
        CountByType(c);
        ourCounts.emplace_back(c, c + kTypes);
    }
    const CParticleSystem* sys = ParticleSystem_Get(0);
    const int32_t live = sys->count;
    int64_t ourGrown = ResidentBytes() - residentBefore;
    // The two sides take turns kRounds times, each keeping its best: a slow spell of the shared
    // machine then falls on both.
    double ours = 1e30, love = 1e30;
    bool loveRan = false;
    int64_t loveGrown = 0;
    std::vector<std::vector<int32_t>> loveCounts;
    int64_t blockBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double t = BestCpuSeconds([&] {
                             for (int s = 0; s < kSteps; ++s) ParticleSystem_UpdateAll();
                             if (round == 0) {
                                 CountByType(c);
                                 ourCounts.emplace_back(c, c + kTypes);
                             }
                         }, kReps) /
                         kSteps;
        ours = std::min(ours, t);
        blockBytes = std::max(blockBytes, int64_t(sys->allocated) * int64_t(sizeof(CParticle)));
        ourGrown = std::max(ourGrown, ResidentBytes() - residentBefore);
        double l = 0;
        std::vector<std::vector<int32_t>> counts;
        int64_t grown = 0;
        if (RunLove(&l, &counts, &grown)) {
            love = std::min(love, l);
            if (!loveRan) loveCounts = counts, loveGrown = grown;
            loveRan = true;
        }
    }
    Particles_Shutdown();
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const int64_t ourPeak = int64_t(self.ru_maxrss) * 1024;

    // The full scene, as a record: ours alone (LÖVE has no wiggles and no spawning).
    BuildScene(true);
    for (int s = 0; s < kWarmSteps; ++s) ParticleSystem_UpdateAll();
    const int32_t fullLive = ParticleSystem_Get(0)->count;
    const double full = BestCpuSeconds([] {
                            for (int s = 0; s < kSteps; ++s) ParticleSystem_UpdateAll();
                        }, kReps) /
                        kSteps;
    Particles_Shutdown();

    // The floor: every live record read once and written once.
    const size_t bytes = size_t(live) * sizeof(CParticle);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    const double floor = BestCpuSeconds([&] {
                             for (int s = 0; s < kSteps; ++s) {
                                 std::memcpy(to.data(), from.data(), bytes);
                                 from[size_t(s) % bytes] = to[bytes - 1 - size_t(s) % bytes];
                             }
                         }, kReps) /
                         kSteps;

    std::printf("particles: %d live (%zu bytes of records), CPU time\n", live, bytes);
    std::printf("ours   %.3f ms per step (%.1f ns per particle); memory: %.1f bytes resident per particle "
                "(the record block %.1f: %zu-byte records), peak resident %.1f MB\n",
                ours * 1e3, ours * 1e9 / live, double(ourGrown) / live, double(blockBytes) / live,
                sizeof(CParticle), double(ourPeak) / 1e6);
    std::printf("floor  %.3f ms per step (memcpy of the records: %.1f GB/s read+write)\n", floor * 1e3,
                2.0 * double(bytes) / floor / 1e9);
    std::printf("ours with wiggles and step spawning (no LÖVE equivalent, a record): %.3f ms per step, %d live "
                "(%.1f ns per particle)\n",
                full * 1e3, fullLive, full * 1e9 / fullLive);
    int status = 0;
    if (loveRan) {
        // Each type's count after the same step.
        int worst = 0;
        size_t worstAt = 0;
        const bool sameLength = loveCounts.size() == ourCounts.size();
        for (size_t s = 0; sameLength && s < ourCounts.size(); ++s)
            for (int i = 0; i < kTypes; ++i) {
                const int d = std::abs(ourCounts[s][size_t(i)] - loveCounts[s][size_t(i)]);
                if (d > worst) worst = d, worstAt = s;
            }
        const std::vector<int32_t>& last = loveCounts.empty() ? std::vector<int32_t>(kTypes) : loveCounts.back();
        const int loveLive = last[0] + last[1] + last[2] + last[3];
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        std::printf("love   %.3f ms per step (%d live, %.1f ns per particle); memory: %.1f bytes resident per "
                    "particle, peak resident %.1f MB (the whole LÖVE process)\n",
                    love * 1e3, loveLive, love * 1e9 / loveLive, loveLive ? double(loveGrown) / loveLive : 0.0,
                    double(children.ru_maxrss) * 1024 / 1e6);
        if (!sameLength || worst > kCountTolerance) {
            std::printf("counts DISAGREE: %s; largest difference %d at step %zu (allowed %d)\n",
                        sameLength ? "per type and step" : "different numbers of steps", worst, worstAt + 1, kCountTolerance);
            status = 1;
        } else {
            std::printf("counts agree: %zu steps x %d types, largest difference %d (allowed %d)\n",
                        ourCounts.size(), kTypes, worst, kCountTolerance);
        }
        std::printf("ours/love  %.2f\n", ours / love);
        if (loveGrown > 0)
            std::printf("memory ours/love %.2f (resident bytes per live particle)\n",
                        (double(ourGrown) / live) / (double(loveGrown) / loveLive));
    } else {
        std::printf("love   not run (Debian package love, started as `love` with SDL_VIDEODRIVER=offscreen)\n");
    }
    std::printf("ours/floor %.2f\n", ours / floor);
    return status;
}
