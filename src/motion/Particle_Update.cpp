// The per-step particle update, the hot path of the particles. Its three stages (life, motion,
// appearance) are run as one walk over the array wherever that cannot be told apart from three:
// motion and appearance read and write only the particle's own fields and draw no random
// numbers, so doing them right after the particle's life step, in the same walk that compacts
// the survivors, gives the same records and the same random draws. Only a system that could
// raise the self-spawn error takes three walks, because that error must leave every particle
// unmoved when it ends the update. Motion and appearance then run a batch of particles at a
// time where they wait for trigonometry (see Batch).
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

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

// Sine, cosine and arc tangent in single precision, inline: the update calls them for every
// moving particle, and the library's versions (double-precision inside, a call each) took half
// of its time. They are the classic reductions with minimax polynomials (about one unit in the
// last place); being our own code, a scene replays bit for bit on any C library too. Arguments
// beyond the reduction's exact range (8192 radians) go to the library.
//
// Their selects and sign flips work on the bits: no branch (directions are random, so a branch
// here would mispredict for every other particle), and loops of them vectorise.
inline uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }
inline float FromBits(uint32_t b) { return std::bit_cast<float>(b); }
// All ones when c, else 0.
inline uint32_t Mask(bool c) { return 0u - uint32_t(c); }
inline float Select(bool c, float a, float b) {
    const uint32_t m = Mask(c);
    return FromBits((Bits(a) & m) | (Bits(b) & ~m));
}

// The reduction and polynomials for |x| up to 8192; larger arguments (and NaN) are taken as 0,
// and the callers send those to the library.
inline void SinCosInRange(float x, float* sine, float* cosine) {
    const uint32_t sign = Bits(x) & 0x80000000u;
    uint32_t absBits = Bits(x) & 0x7FFFFFFFu;
    absBits &= Mask(absBits <= 0x46000000u);  // 8192.0f
    const float ax = FromBits(absBits);
    int32_t j = int32_t(ax * 1.27323954473516f);  // 4 / pi
    j += j & 1;
    const float y = float(j);
    const float z = ((ax - y * 0.78515625f) - y * 2.4187564849853515625e-4f) - y * 3.77489497744594108e-8f;
    const float zz = z * z;
    const uint32_t sp = Bits(((-1.9515295891e-4f * zz + 8.3321608736e-3f) * zz - 1.6666654611e-1f) * zz * z + z);
    const uint32_t cp = Bits(
        ((2.443315711809948e-5f * zz - 1.388731625493765e-3f) * zz + 4.166664568298827e-2f) * zz * zz - 0.5f * zz +
        1.0f);
    // Octants 2 and 6 swap the two; the sine is negated from octant 4 on (and for negative x),
    // the cosine in octants 2 and 4.
    const uint32_t octant = uint32_t(j) & 7u;
    const uint32_t swap = Mask((octant & 2u) != 0);
    *sine = FromBits(((cp & swap) | (sp & ~swap)) ^ ((octant >> 2) << 31) ^ sign);
    *cosine = FromBits(((sp & swap) | (cp & ~swap)) ^ ((((octant >> 1) ^ (octant >> 2)) & 1u) << 31));
}

inline bool SinCosCovers(float x) { return std::fabs(x) <= 8192.0f; }

inline void SinCos(float x, float* sine, float* cosine) {
    if (SinCosCovers(x)) {
        SinCosInRange(x, sine, cosine);
    } else {
        *sine = std::sin(x);
        *cosine = std::cos(x);
    }
}

// The same over arrays: the kernel for every argument, then the library for the rare ones it
// does not cover.
void SinCosLanes(const float* __restrict x, float* __restrict sine, float* __restrict cosine, int32_t n) {
    for (int32_t k = 0; k < n; ++k) SinCosInRange(x[k], &sine[k], &cosine[k]);
    for (int32_t k = 0; k < n; ++k) {
        if (!SinCosCovers(x[k])) {
            sine[k] = std::sin(x[k]);
            cosine[k] = std::cos(x[k]);
        }
    }
}

// a where the mask is set, else b.
inline float Blend(uint32_t mask, float a, float b) { return FromBits((Bits(a) & mask) | (Bits(b) & ~mask)); }

inline float Atan(float x) {
    const uint32_t sign = Bits(x) & 0x80000000u;
    const float ax = FromBits(Bits(x) & 0x7FFFFFFFu);
    const uint32_t big = Mask(ax > 2.414213562373095f);           // tan(3 pi / 8)
    const uint32_t mid = ~big & Mask(ax > 0.4142135623730950f);   // tan(pi / 8)
    const float t = Blend(big, -1.0f, Blend(mid, ax - 1.0f, ax)) / Blend(big, ax, Blend(mid, ax + 1.0f, 1.0f));
    const float base = Blend(big, 1.5707963267948966f, Blend(mid, 0.7853981633974483f, 0.0f));
    const float z = t * t;
    const float r =
        base + (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
    return FromBits(Bits(r) ^ sign);
}

// floor without a call (the baseline instruction set has no rounding instruction); exact.
inline float Floor(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return std::floor(v);  // 2^23: already whole, or NaN
    const float t = float(int32_t(v));
    return t > v ? t - 1.0f : (v == 0.0f ? v : t);  // keeps the sign of a zero
}

// For x other than 0 (the update settles x = 0 itself).
inline float Atan2(float y, float x) {
    const float half = Blend(Mask(y < 0.0f), -3.14159265358979f, 3.14159265358979f);
    return Atan(y / x) + Blend(Mask(x < 0.0f), half, 0.0f);
}

// The wiggles' triangle factors at each remainder: tri(k / 6) for the direction (period 24)
// and tri(k / 5) for the speed (period 20), computed once as the update would.
struct WiggleTables {
    float direction[24];
    float speed[20];
    WiggleTables() {
        for (int k = 0; k < 24; ++k) direction[k] = Tri(float(k) / 6.0f);
        for (int k = 0; k < 20; ++k) speed[k] = Tri(float(k) / 5.0f);
    }
};
const WiggleTables kWiggle;

// (age + m x phase) mod n for the non-negative ages and phases of the records; a phase or age
// written from outside falls back to 64-bit arithmetic rather than overflow.
inline int32_t WigglePhase(int32_t age, int32_t phase, uint32_t m, uint32_t n) {
    if (uint32_t(age) < 0x40000000u && uint32_t(phase) < 0x10000000u) return int32_t((uint32_t(age) + m * uint32_t(phase)) % n);
    return int32_t((int64_t(age) + int64_t(m) * phase) % int64_t(n));
}

// What the walk needs of a type beyond its record, worked out once per update.
struct TypeRun {
    float gravityCos, gravitySin;  // the gravity's own direction, as each particle would compute it
    // The colour and alpha of the last particle of this type, by its age and life: a stream's
    // particles lie side by side with equal ages, so most particles reuse them.
    int32_t lastAge, lastLife;
    int32_t lastColour;
    float lastAlpha;
};

// The per-type state of one update, kept between updates so that it allocates only when the
// type table grows.
std::vector<TypeRun> s_runs;

// Motion and appearance of one particle, in three parts: the increments; from the direction
// (after gravity) on, the stored speed and direction and the wiggled ones it moves by; the move
// and the appearance. Between the parts a particle may wait in a batch for its trigonometry, so
// that the trigonometry of many particles runs side by side instead of one long chain of
// dependent operations per particle. A sine and cosine a particle already holds for the very
// direction (the same bits) are the ones the kernel would give, so only the others are worked
// out: a particle whose direction does not change between steps needs none and goes through all
// three parts at once, one under gravity only those of its new direction. Every particle gets
// exactly the operations it would get alone, in the same order, so the records are the same
// whatever waits and for how long.

// Whether the particle holds the sine and cosine of `direction` (in degrees).
inline bool KnowsTurn(const CParticle& p, float direction) {
    return p.turnKnown && Bits(direction) == Bits(p.direction);
}

// The previous position and the increments; the new speed and direction (the angle is stored).
inline void Increments(CParticle& p, const CParticleType& t, float* speed, float* direction) {
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    const float v = p.speed + t.speedIncrement;
    *speed = v < 0.0f ? 0.0f : v;
    *direction = p.direction + t.directionIncrement;
    p.angle += t.angleIncrement;
}

// What a particle moves by this step: the wiggled speed and direction, and the direction's sine
// and cosine.
struct Move {
    float speed, turn, sine, cosine;
};

// Stores the speed and direction and finds the wiggled ones; true when the particle holds the
// turn's sine and cosine (then in `m`). Sine and cosine held for the old direction stay only
// while the direction keeps its bits.
inline bool Turn(CParticle& p, const CParticleType& t, float speed, float direction, Move* m) {
    float a = direction;
    if (t.directionWiggle != 0.0f) a += kWiggle.direction[WigglePhase(p.age, p.phase, 3, 24)] * t.directionWiggle;
    m->turn = a;
    const bool known = KnowsTurn(p, a);
    if (known) {
        m->sine = p.sine;
        m->cosine = p.cosine;
    }
    p.turnKnown = KnowsTurn(p, direction);
    p.speed = speed;
    p.direction = direction;
    if (t.speedWiggle != 0.0f) speed += kWiggle.speed[WigglePhase(p.age, p.phase, 4, 20)] * t.speedWiggle;
    m->speed = speed;
    return known;
}

// The move, then size, colour and alpha.
inline void Finish(CParticle& p, const CParticleType& t, const Move& m) {
    p.x += m.cosine * m.speed;
    p.y += -m.sine * m.speed;
    if (Bits(m.turn) == Bits(p.direction)) {
        p.sine = m.sine;
        p.cosine = m.cosine;
        p.turnKnown = 1;
    }
    const float size = p.size + t.sizeIncrement;
    p.size = size < 0.0f ? 0.0f : size;
    TypeRun& run = s_runs[size_t(p.type)];
    if (p.age != run.lastAge || p.life != run.lastLife) {
        run.lastAge = p.age;
        run.lastLife = p.life;
        const float age = float(p.age), life = float(p.life);
        if (t.colourMode == 1) {
            const float u = age / life;
            run.lastColour = int32_t(MergeColour(uint32_t(t.colour[0]), uint32_t(t.colour[1]), u < 1.0f ? u : 1.0f));
        } else if (t.colourMode == 2) {
            float u = 2.0f * age / life;
            if (!(u < 2.0f)) u = 2.0f;
            run.lastColour = u < 1.0f ? int32_t(MergeColour(uint32_t(t.colour[0]), uint32_t(t.colour[1]), u))
                                      : int32_t(MergeColour(uint32_t(t.colour[1]), uint32_t(t.colour[2]), u - 1.0f));
        }
        const float u = p.life > 0 ? 2.0f * age / life : 1.0f;
        run.lastAlpha =
            u < 1.0f ? (1.0f - u) * t.alpha1 + u * t.alpha2 : (u - 1.0f) * t.alpha3 + (2.0f - u) * t.alpha2;
    }
    if (t.colourMode == 1 || t.colourMode == 2) p.colour = run.lastColour;
    p.alpha = run.lastAlpha;
}

// The atan2 lanes, for vx other than 0 (the caller settles vx = 0 itself).
void Atan2Lanes(const float* __restrict y, const float* __restrict x, float* __restrict out, int32_t n) {
    for (int32_t k = 0; k < n; ++k) out[k] = Atan2(y[k], x[k]);
}

// Particles waiting for trigonometry, by their array index: those under gravity (the sine and
// cosine of their direction, then an arc tangent and a square root) and those waiting only for
// the sine and cosine of their move. Gravity's particles join the moves when they need theirs,
// so the moves have room for both.
constexpr int32_t kBatch = 256;

struct Batch {
    int32_t pulled = 0;
    int32_t pulledIndex[kBatch];
    const CParticleType* pulledType[kBatch];
    float speed[kBatch], direction[kBatch];
    float sine[kBatch], cosine[kBatch];
    float vx[kBatch], vy[kBatch], atan[kBatch];

    int32_t moving = 0;
    int32_t movingIndex[2 * kBatch];
    const CParticleType* movingType[2 * kBatch];
    Move move[2 * kBatch];

    // The sines and cosines worked out, by lane.
    int32_t wanted[2 * kBatch];
    float arg[2 * kBatch], laneSine[2 * kBatch], laneCosine[2 * kBatch];

    // Motion and appearance of the particle at `index` (a survivor of the walk, of an existing
    // type); it may wait here until the next Flush.
    void Add(CParticle* particles, int32_t index, const CParticleType& t) {
        CParticle& p = particles[index];
        float v, d;
        Increments(p, t, &v, &d);
        if (t.gravityAmount != 0.0f) {
            const int32_t j = pulled++;
            pulledIndex[j] = index;
            pulledType[j] = &t;
            speed[j] = v;
            direction[j] = d;
            if (pulled == kBatch) Flush(particles);
            return;
        }
        Move m;
        if (Turn(p, t, v, d, &m)) {
            Finish(p, t, m);
            return;
        }
        Wait(index, t, m);
        if (moving >= kBatch) Flush(particles);
    }

    void Wait(int32_t index, const CParticleType& t, const Move& m) {
        movingIndex[moving] = index;
        movingType[moving] = &t;
        move[moving++] = m;
    }

    void Flush(CParticle* particles);
};

void Batch::Flush(CParticle* particles) {
    // Gravity: the velocity with the pull added, and its direction and length.
    if (pulled > 0) {
        int32_t q = 0;
        for (int32_t j = 0; j < pulled; ++j) {
            const CParticle& p = particles[pulledIndex[j]];
            if (KnowsTurn(p, direction[j])) {
                sine[j] = p.sine;
                cosine[j] = p.cosine;
            } else {
                arg[q] = Radians(direction[j]);
                wanted[q++] = j;
            }
        }
        SinCosLanes(arg, laneSine, laneCosine, q);
        for (int32_t i = 0; i < q; ++i) {
            sine[wanted[i]] = laneSine[i];
            cosine[wanted[i]] = laneCosine[i];
        }
        for (int32_t j = 0; j < pulled; ++j) {
            const CParticleType& t = *pulledType[j];
            const TypeRun& run = s_runs[size_t(particles[pulledIndex[j]].type)];
            vx[j] = speed[j] * cosine[j] + t.gravityAmount * run.gravityCos;
            vy[j] = -speed[j] * sine[j] - t.gravityAmount * run.gravitySin;
        }
        Atan2Lanes(vy, vx, atan, pulled);
        for (int32_t j = 0; j < pulled; ++j) {
            float d = direction[j];
            if (vx[j] == 0.0f) {
                if (vy[j] > 0.0f) d = 270.0f;
                else if (vy[j] < 0.0f) d = 90.0f;
            } else {
                const float a = atan[j] * 180.0f / kPi;
                d = Select(a <= 0.0f, -a, 360.0f - a);
            }
            d -= Floor(d / 360.0f) * 360.0f;
            const float v = std::sqrt(vx[j] * vx[j] + vy[j] * vy[j]);
            CParticle& p = particles[pulledIndex[j]];
            const CParticleType& t = *pulledType[j];
            Move m;
            if (Turn(p, t, v, d, &m)) Finish(p, t, m);
            else Wait(pulledIndex[j], t, m);
        }
        pulled = 0;
    }

    // The moves.
    for (int32_t k = 0; k < moving; ++k) arg[k] = Radians(move[k].turn);
    SinCosLanes(arg, laneSine, laneCosine, moving);
    for (int32_t k = 0; k < moving; ++k) {
        Move& m = move[k];
        m.sine = laneSine[k];
        m.cosine = laneCosine[k];
        Finish(particles[movingIndex[k]], *movingType[k], m);
    }
    moving = 0;
}

// One batch for every update: 20 KB that need not be on the stack.
Batch s_batch;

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

void PrepareTypeRuns(const Walk& w) {
    if (s_runs.size() < size_t(w.typeCount)) s_runs.resize(size_t(w.typeCount));
    for (int32_t i = 0; i < w.typeCount; ++i) {
        const CParticleType* t = w.types[i];
        if (!t) continue;
        TypeRun& run = s_runs[size_t(i)];
        SinCos(Radians(t->gravityDirection), &run.gravitySin, &run.gravityCos);
        run.lastAge = run.lastLife = INT32_MIN;  // no particle has had both
    }
}

}  // namespace

void ParticleSystem_Update(int32_t id) {
    CParticleSystem* sys = ParticleSystem_Get(id);
    if (!sys) return;
    Walk w{sys, particle_detail::TypeTable(), ParticleType_TableLength(), 0, false, false};
    const bool inOneWalk = !AnySelfSpawningType();
    PrepareTypeRuns(w);

    // Life; the survivors are compacted in the same walk (new particles are appended beyond it,
    // so every index below the walk's is free to take a survivor). The dead in front of the first
    // survivor are not filled: the array's window leaves them behind at the end, so when the
    // oldest die first, as in a stream, no survivor moves.
    // A batch holds survivors below the walk's index, which nothing moves again until the window
    // does, after the last batch.
    Batch& batch = s_batch;
    batch.pulled = batch.moving = 0;
    int32_t front = -1;  // the first survivor's index
    int32_t kept = 0;    // the next survivor's place
    for (int32_t i = 0; i < sys->count; ++i) {
        const CParticleType* t = w.TypeOf(sys->particles[i].type);
        if (!LifeStep(w, i, t)) continue;
        CParticle* particles = sys->particles;
        if (front < 0) front = kept = i;
        else if (kept != i) particles[kept] = particles[i];
        if (inOneWalk && t) batch.Add(particles, kept, *t);
        ++kept;
    }
    batch.Flush(sys->particles);
    if (front < 0) front = kept = 0;
    particle_detail::DropFront(sys, front, kept - front);
    if (w.selfSpawn) RaiseRuntimeError("Error: a particle cannot spawn another of the same type");
    if (!inOneWalk) {
        for (int32_t i = 0; i < sys->count; ++i)
            if (const CParticleType* t = w.TypeOf(sys->particles[i].type)) batch.Add(sys->particles, i, *t);
        batch.Flush(sys->particles);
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
