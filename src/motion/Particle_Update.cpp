// The per-step particle update, the hot path of the particles. Its three stages (life, motion,
// appearance) are run as one walk over the array wherever that cannot be told apart from three:
// motion and appearance read and write only the particle's own fields and draw no random
// numbers, so doing them right after the particle's life step, in the same walk that compacts
// the survivors, gives the same records and the same random draws. Only a system that could
// raise the self-spawn error takes three walks, because that error must leave every particle
// unmoved when it ends the update.
#include <cmath>
#include <cstdint>

#include "gfx/GR_Host.h"
#include "motion/Particle_Main.h"
#include "platform/Colour.h"
#include "platform/Console.h"
#include "vm/VM_Errors.h"

namespace {

constexpr float kPi = 3.1415927f;

inline float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Runs from -1 up to 1 and back over w in [0, 4).
inline float Tri(float w) { return (w > 2.0f ? 4.0f - w : w) - 1.0f; }

struct Walk {
    CParticleSystem* sys;
    CParticleType* const* types;
    int32_t typeCount;
    int64_t made;
    bool spent;      // the spawn budget ran out in this walk
    bool selfSpawn;  // a particle asked for another of its own type

    const CParticleType* TypeOf(int32_t id) const {
        return uint32_t(id) < uint32_t(typeCount) ? types[id] : nullptr;
    }

    // Particles of a death or step type at (x, y), within the walk's budget.
    void Spawn(int32_t typeId, int64_t number, float x, float y) {
        if (spent) return;
        const CParticleType* t = TypeOf(typeId);
        if (!t) {
            g_DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
            return;
        }
        const int64_t left = particle_detail::kSpawnBudget - made;
        if (number > left) {
            number = left;
            spent = true;
            g_DebugConsole->Output("Particle system stopped spawning: %lld particles made in one update\n",
                                   static_cast<long long>(particle_detail::kSpawnBudget));
        }
        made += particle_detail::Append(sys, typeId, *t, x, y, number);
    }
};

// The chance rule of negative numbers: one particle in -n.
inline int64_t Chance(int32_t n) {
    double r = Particle_Host().randomReal(1.0) * -double(n);
    return int64_t(r) == 0 ? 1 : 0;
}

// Ages the particle at `i`; kills it or lets it spawn. False when it died. The array may move
// under any spawn, so the record is not touched after one.
inline bool LifeStep(Walk& w, int32_t i, const CParticleType* t) {
    CParticle& p = w.sys->particles[i];
    p.age += 1;
    const float x = p.x, y = p.y;
    if (p.age >= p.life) {
        p.alive = 0;
        if (t) {
            const int32_t n = t->deathNumber;
            if (n > 0) w.Spawn(t->deathType, n, x, y);
            else if (n < 0 && Chance(n)) w.Spawn(t->deathType, 1, x, y);
        }
        return false;
    }
    if (t && t->stepNumber != 0) {
        const int32_t n = t->stepNumber;
        const int64_t k = n > 0 ? n : Chance(n);
        if (k) {
            if (t->stepType == p.type) w.selfSpawn = true;
            else w.Spawn(t->stepType, k, x, y);
        }
    }
    return true;
}

// Motion and appearance of one particle of an existing type.
inline void Advance(CParticle& p, const CParticleType& t) {
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    float speed = p.speed + t.speedIncrement;
    if (speed < 0.0f) speed = 0.0f;
    float direction = p.direction + t.directionIncrement;
    p.angle += t.angleIncrement;
    if (t.gravityAmount != 0.0f) {
        const float g = t.gravityAmount;
        const float d = Radians(direction);
        const float h = Radians(t.gravityDirection);
        const float vx = speed * std::cos(d) + g * std::cos(h);
        const float vy = -speed * std::sin(d) - g * std::sin(h);
        if (vx == 0.0f) {
            if (vy > 0.0f) direction = 270.0f;
            else if (vy < 0.0f) direction = 90.0f;
        } else {
            const float a = std::atan2(vy, vx) * 180.0f / kPi;
            direction = a <= 0.0f ? -a : 360.0f - a;
        }
        direction = direction - std::floor(direction / 360.0f) * 360.0f;
        speed = std::sqrt(vx * vx + vy * vy);
    }
    p.speed = speed;
    p.direction = direction;

    // Ages and phases are non-negative in the records, but a phase written from outside must
    // not overflow the sum.
    float a = direction;
    float s = speed;
    if (t.directionWiggle != 0.0f) {
        const int64_t k = (int64_t(p.age) + 3 * int64_t(p.phase)) % 24;
        a += Tri(float(k) / 6.0f) * t.directionWiggle;
    }
    if (t.speedWiggle != 0.0f) {
        const int64_t k = (int64_t(p.age) + 4 * int64_t(p.phase)) % 20;
        s += Tri(float(k) / 5.0f) * t.speedWiggle;
    }
    const float r = Radians(a);
    p.x += std::cos(r) * s;
    p.y += -std::sin(r) * s;

    float size = p.size + t.sizeIncrement;
    p.size = size < 0.0f ? 0.0f : size;
    const float age = float(p.age), life = float(p.life);
    if (t.colourMode == 1) {
        const float u = age / life;
        p.colour = int32_t(MergeColour(uint32_t(t.colour[0]), uint32_t(t.colour[1]), u < 1.0f ? u : 1.0f));
    } else if (t.colourMode == 2) {
        float u = 2.0f * age / life;
        if (!(u < 2.0f)) u = 2.0f;
        p.colour = u < 1.0f ? int32_t(MergeColour(uint32_t(t.colour[0]), uint32_t(t.colour[1]), u))
                            : int32_t(MergeColour(uint32_t(t.colour[1]), uint32_t(t.colour[2]), u - 1.0f));
    }
    const float u = p.life > 0 ? 2.0f * age / life : 1.0f;
    p.alpha = u < 1.0f ? (1.0f - u) * t.alpha1 + u * t.alpha2 : (u - 1.0f) * t.alpha3 + (2.0f - u) * t.alpha2;
}

// Whether some type could raise the self-spawn error.
bool AnySelfSpawningType() {
    const int32_t n = ParticleType_TableLength();
    for (int32_t i = 0; i < n; ++i) {
        const CParticleType* t = ParticleType_Get(i);
        if (t && t->stepNumber != 0 && t->stepType == i) return true;
    }
    return false;
}

// Closes the profiler's bracket also when an error leaves the walk.
struct ProfilerScope {
    ProfilerScope() { g_GfxHost.profilerPush(6, 11); }
    ~ProfilerScope() { g_GfxHost.profilerPop(); }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
};

}  // namespace

void ParticleSystem_Update(int32_t id) {
    CParticleSystem* sys = ParticleSystem_Get(id);
    if (!sys) return;
    Walk w{sys, particle_detail::TypeTable(), ParticleType_TableLength(), 0, false, false};
    const bool inOneWalk = !AnySelfSpawningType();

    // Life; the survivors are compacted in the same walk (new particles are appended beyond it,
    // so every index below the walk's is free to take a survivor).
    int32_t kept = 0;
    for (int32_t i = 0; i < sys->count; ++i) {
        const CParticleType* t = w.TypeOf(sys->particles[i].type);
        if (!LifeStep(w, i, t)) continue;
        CParticle* particles = sys->particles;
        if (kept != i) particles[kept] = particles[i];
        if (inOneWalk && t) Advance(particles[kept], *t);
        ++kept;
    }
    sys->count = kept;
    if (w.selfSpawn) RaiseRuntimeError("Error: a particle cannot spawn another of the same type");
    if (!inOneWalk) {
        for (int32_t i = 0; i < sys->count; ++i)
            if (const CParticleType* t = w.TypeOf(sys->particles[i].type)) Advance(sys->particles[i], *t);
    }

    // The streams; their particles neither age nor move until the next step.
    for (int32_t e = 0; e < sys->emitterCount; ++e) {
        const CParticleEmitter& em = sys->emitters[e];
        if (em.exists && em.streamNumber != 0) ParticleEmitter_Burst(id, e, em.type, em.streamNumber);
    }
}

void ParticleSystem_UpdateAll() {
    ProfilerScope scope;
    for (int32_t i = 0; i < ParticleSystem_TableLength(); ++i) {
        const CParticleSystem* sys = ParticleSystem_Get(i);
        if (sys && sys->automaticUpdate == 1) ParticleSystem_Update(i);
    }
}
