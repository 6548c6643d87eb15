// The particle update: 100,000 live particles of four types held steady by streaming emitters,
// updated by ParticleSystem_UpdateAll once per step. Side by side in one run:
// - LÖVE 11 (Debian `love`, run headless) updating four ParticleSystems of 25,000 particles with
//   like settings; only ParticleSystem:update is timed, inside LÖVE;
// - the floor: one read and one write of every live particle record, timed as a memcpy of the
//   same number of bytes in this run.
// Each side: a warm-up to the steady count, then the best of 5 runs of `kSteps` steps.
// Prints milliseconds per step and the ratios ours/LÖVE and ours/floor.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BestOf.h"
#include "motion/Particle_Main.h"
#include "platform/Random.h"

namespace {

constexpr int kSteps = 50;
constexpr int kLife = 100;

// Four types of 25,000 live particles each: streams of 250 a step for a life of 100 steps (the
// spawner 200 a step, its children making up the rest).
void BuildScene() {
    Particles_Init();
    SeedRandom(1);
    const int32_t gravity = ParticleType_Create();
    ParticleType_SetLife(gravity, kLife, kLife);
    ParticleType_SetSpeed(gravity, 1, 3, 0, 0);
    ParticleType_SetDirection(gravity, 60, 120, 0, 0);
    ParticleType_SetGravity(gravity, 0.2f, 270);

    const int32_t wiggles = ParticleType_Create();
    ParticleType_SetLife(wiggles, kLife, kLife);
    ParticleType_SetSpeed(wiggles, 1, 2, 0, 0.5f);
    ParticleType_SetDirection(wiggles, 0, 360, 1, 15);
    ParticleType_SetOrientation(wiggles, 0, 360, 3, 0, false);

    const int32_t colours = ParticleType_Create();
    ParticleType_SetLife(colours, kLife, kLife);
    ParticleType_SetSpeed(colours, 0.5f, 1, 0, 0);
    ParticleType_SetDirection(colours, 0, 360, 0, 0);
    ParticleType_SetColour3(colours, 0x0000FF, 0x00FFFF, 0xFF0000);
    ParticleType_SetSize(colours, 0.5f, 1, 0.01f, 0);
    ParticleType_SetAlpha3(colours, 1, 0.8f, 0);

    const int32_t spawner = ParticleType_Create();
    ParticleType_SetLife(spawner, kLife, kLife);
    ParticleType_SetSpeed(spawner, 1, 2, 0, 0);
    ParticleType_SetDirection(spawner, 0, 360, 0, 0);
    ParticleType_SetStep(spawner, -400, gravity);  // 20,000 spawners make about 50 a step

    const int32_t sys = ParticleSystem_Create(-1, true);
    const int32_t types[4] = {gravity, wiggles, colours, spawner};
    const int32_t rates[4] = {250, 250, 250, 200};
    for (int i = 0; i < 4; ++i) {
        const int32_t em = ParticleEmitter_Create(sys);
        ParticleEmitter_SetRegion(sys, em, 100.0f * float(i), 100.0f * float(i) + 80, 0, 80, i % 3, 0);
        ParticleEmitter_Stream(sys, em, types[i], rates[i]);
    }
    for (int s = 0; s < 2 * kLife; ++s) ParticleSystem_UpdateAll();
}

const char kLoveMain[] = R"LUA(
local steps, reps, life = ...
local dt = 1 / 60
local function make(setup)
  local ps = love.graphics.newParticleSystem(IMAGE, 25000)
  ps:setParticleLifetime(life * dt, life * dt)
  ps:setEmissionRate(25000 / (life * dt))
  ps:setEmissionArea("uniform", 40, 40)
  setup(ps)
  ps:start()
  return ps
end
function love.load(arg)
  steps, reps, life = tonumber(arg[1]), tonumber(arg[2]), tonumber(arg[3])
  IMAGE = love.graphics.newImage(love.image.newImageData(4, 4))
  local systems = {
    make(function(ps)  -- gravity
      ps:setSpeed(60, 180); ps:setDirection(-math.pi / 2); ps:setSpread(math.pi / 3)
      ps:setLinearAcceleration(0, 720, 0, 720)
    end),
    make(function(ps)  -- the nearest to wiggles: spin, tangential and radial pulls
      ps:setSpeed(60, 120); ps:setSpread(2 * math.pi)
      ps:setTangentialAcceleration(-300, 300); ps:setRadialAcceleration(-100, 100)
      ps:setSpin(0, 3); ps:setRotation(0, 2 * math.pi)
    end),
    make(function(ps)  -- three colours with a growing size
      ps:setSpeed(30, 60); ps:setSpread(2 * math.pi)
      ps:setColors(1, 0, 0, 1, 1, 1, 0, 0.8, 0, 0, 1, 0)
      ps:setSizes(0.5, 1.5); ps:setSizeVariation(0.5)
    end),
    make(function(ps)  -- the spawner's settings (LÖVE has no spawning)
      ps:setSpeed(60, 120); ps:setSpread(2 * math.pi); ps:setRelativeRotation(true)
    end),
  }
  for i = 1, 2 * life do for _, ps in ipairs(systems) do ps:update(dt) end end
  local count = 0
  for _, ps in ipairs(systems) do count = count + ps:getCount() end
  local function run()
    local t0 = love.timer.getTime()
    for i = 1, steps do for _, ps in ipairs(systems) do ps:update(dt) end end
    return love.timer.getTime() - t0
  end
  run()
  local best = math.huge
  for r = 1, reps do best = math.min(best, run()) end
  print(string.format("love %d %.9f", count, best / steps))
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

// LÖVE's seconds per step for its four systems, and its live count; false when it cannot run.
bool RunLove(double* seconds, int* count) {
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
                            std::to_string(kSteps) + " 5 " + std::to_string(kLife) + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    bool ok = false;
    if (p) {
        char line[256];
        while (std::fgets(line, sizeof line, p))
            if (std::sscanf(line, "love %d %lf", count, seconds) == 2) ok = true;
        pclose(p);
    }
    std::remove(main.c_str());
    std::remove(conf.c_str());
    rmdir(dir);
    return ok;
}

}  // namespace

int main() {
    BuildScene();
    const CParticleSystem* sys = ParticleSystem_Get(0);
    const int32_t live = sys->count;
    const double ours = BestSeconds([] {
                            for (int s = 0; s < kSteps; ++s) ParticleSystem_UpdateAll();
                        }) /
                        kSteps;

    // The floor: every live record read once and written once.
    const size_t bytes = size_t(live) * sizeof(CParticle);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    const double floor = BestSeconds([&] {
                             for (int s = 0; s < kSteps; ++s) {
                                 std::memcpy(to.data(), from.data(), bytes);
                                 from[size_t(s) % bytes] = to[bytes - 1 - size_t(s) % bytes];
                             }
                         }) /
                         kSteps;

    std::printf("particles: %d live (%zu bytes of records)\n", live, bytes);
    std::printf("ours   %.3f ms per step (%.1f ns per particle)\n", ours * 1e3, ours * 1e9 / live);
    std::printf("floor  %.3f ms per step (memcpy of the records: %.1f GB/s read+write)\n", floor * 1e3,
                2.0 * double(bytes) / floor / 1e9);
    double love = 0;
    int loveCount = 0;
    if (RunLove(&love, &loveCount)) {
        std::printf("love   %.3f ms per step (%d live, %.1f ns per particle)\n", love * 1e3, loveCount,
                    love * 1e9 / loveCount);
        std::printf("ours/love  %.2f\n", ours / love);
    } else {
        std::printf("love   not run (Debian package love, started as `love` with SDL_VIDEODRIVER=offscreen)\n");
    }
    std::printf("ours/floor %.2f\n", ours / floor);
    Particles_Shutdown();
    return 0;
}
