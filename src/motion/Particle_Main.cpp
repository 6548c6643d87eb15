/*
 * Owns the tables of particle types and systems and makes the particles that fill them. A creation
 * call or an emitter burst looks up its system and type by id, then goes through Append, which
 * enlarges the array when full and has InitParticle fill one record at a time. The type setters
 * only write fields that are read when a particle is made, so the order of calls is type, system,
 * then particles. Random draws and layer elements go through one shared set of host hooks. Growth
 * can move a system's particles, and a new emitter can move its emitters, so pointers into either
 * go stale.
 */
#include "motion/Particle_Main.h"
#include "motion/Particle_Effects.h"
#include "motion/Particles.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Colour.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Random.h"

namespace {

// With these hooks the game counts as older-format, so no system asks for an element. The placing
// hooks answer -1, the value that means no element, and both frame rates read 30.
const ParticleHost kDefaultHost = {
    RandomReal,
    RandomInt,
    [] { return false; },
    [](int32_t, int32_t) { return -1; },
    [](int32_t, int32_t, float*) { return -1; },
    [](int32_t) {},
    [](int32_t, int32_t) { return false; },
    [](int32_t) {},
    [](int32_t*, int32_t*, int32_t*) { return false; },
    [] { return 30.0; },
    [] { return int32_t(30); },
};
ParticleHost s_host = kDefaultHost;

// Both vectors own their records through raw pointers. A destroyed record leaves a null in its
// slot, so the ids of the others never shift.
std::vector<CParticleType*> s_types;
std::vector<CParticleSystem*> s_systems;
// Counts existing emitters only, not the lengths of the emitter arrays, so every change of an
// emitter's exists flag has to be matched here.
int32_t s_emitterCount = 0;

// CheckedType prints both messages for every caller, so a burst with a missing type is also
// reported under this builtin's name.
const char kNoSystem[] = "part_particles_create :: particle system does not exist!\n";
const char kNoType[] = "part_particles_create :: particle type does not exist!\n";

// The largest int32, since a system's count, capacity and allocation are all held in that type.
constexpr int32_t kMaxParticles = 0x7FFFFFFF;

// Returns the table's length when no slot is free, which tells the caller to append rather than
// assign. A table of {a, null, c} gives 1, and {a, b} gives 2.
template <typename T>
int32_t LowestFreeSlot(const std::vector<T*>& table) {
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) return int32_t(i);
    return int32_t(table.size());
}

// The negative test comes before the cast to size_t. A bad id and an emptied slot both give null,
// so callers need a single check.
template <typename T>
T* Slot(const std::vector<T*>& table, int32_t id) {
    return id >= 0 && size_t(id) < table.size() ? table[size_t(id)] : nullptr;
}

// Leaves the additive and presetOwned flags and colour[3] to colour[5] alone. They start at zero
// only because ParticleType_Create value-initialises the record first.
void TypeDefaults(CParticleType* t) {
    t->sprite = -1;
    t->animate = 1;
    t->stretch = 0;
    t->randomImage = 0;
    t->shape = 0;
    t->sizeMin = t->sizeMax = 1.0f;
    t->sizeIncrement = t->sizeWiggle = 0.0f;
    t->xScale = t->yScale = 1.0f;
    t->lifeMin = t->lifeMax = 100;
    t->deathType = t->deathNumber = 0;
    t->stepType = t->stepNumber = 0;
    t->speedMin = t->speedMax = t->speedIncrement = t->speedWiggle = 0.0f;
    t->directionMin = t->directionMax = t->directionIncrement = t->directionWiggle = 0.0f;
    t->gravityAmount = 0.0f;
    t->gravityDirection = 270.0f;
    t->angleMin = t->angleMax = t->angleIncrement = t->angleWiggle = 0.0f;
    t->angleRelative = 0;
    t->colourMode = 0;
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
}

// A min/max pair of a type: min unless max lies above it, computed in double precision.
double RangeDraw(double min, double max) {
    // An empty or reversed range takes no random number, so whether min equals max changes how
    // many draws a particle uses. With min 2, max 6 and a draw of 0.25 the result is 3.
    if (max - min <= 0.0) return min;
    return min + s_host.randomReal(1.0) * (max - min);
}

// A coordinate of an emitter's region or a colour channel by its distribution.
double RandomInRange(double min, double max, int32_t distribution) {
    const double range = max - min;
    if (range <= 0.0) return min;
    if (distribution == 1 || distribution == 2) {
        double t;
        // Rejection sampling: t is uniform over -3 to 3 and is kept with probability exp(-t*t/2),
        // so values near 0 survive most often. The number of draws therefore varies from call to
        // call.
        do {
            t = (s_host.randomReal(1.0) - 0.5) * 6.0;
        } while (!(std::exp(-t * t * 0.5) > s_host.randomReal(1.0)));
        // Distribution 1 moves the peak to the middle of the range, while distribution 2 wraps the
        // negative half round so that it gathers at both ends. Over 0 to 60, t = 0 gives 30 or 0,
        // and t = -1 gives 20 or 50.
        if (distribution == 1) t += 3.0;
        else if (t < 0.0) t += 6.0;
        return min + t * (1.0 / 6.0) * range;
    }
    return min + s_host.randomReal(1.0) * range;
}

// A real truncated toward zero into an int32 (out-of-range values clamped, NaN 0).
int32_t TruncToInt(double v) {
    // NaN is the only value unequal to itself. These tests must precede the cast, because
    // converting a NaN or an out-of-range double to int32 is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 0x7FFFFFFF;
    if (v <= -2147483648.0) return int32_t(0x80000000u);
    return int32_t(v);
}

// Modes 0 to 2 start at the first colour without a draw; the others settle on one colour here.
// Modes 3 and 4 read colour[] as three min/max pairs, one for each channel.
int32_t InitColour(const CParticleType& t) {
    switch (t.colourMode) {
        case 3: {
            // The mask keeps each channel within its byte, so 256 wraps to 0 instead of spilling
            // into the next. Red is the lowest byte: 255, 128, 0 packs to 255 + 256 * 128 = 33023.
            const int32_t r = TruncToInt(RandomInRange(t.colour[0], t.colour[1], 0)) & 0xFF;
            const int32_t g = TruncToInt(RandomInRange(t.colour[2], t.colour[3], 0)) & 0xFF;
            const int32_t b = TruncToInt(RandomInRange(t.colour[4], t.colour[5], 0)) & 0xFF;
            return r + 256 * g + 65536 * b;
        }
        case 4: {
            const double h = RandomInRange(t.colour[0], t.colour[1], 0);
            const double s = RandomInRange(t.colour[2], t.colour[3], 0);
            const double v = RandomInRange(t.colour[4], t.colour[5], 0);
            return int32_t(HSVToColour(MakeHSV(h, s, v)));
        }
        case 5:
            return int32_t(MergeColour(uint32_t(t.colour[0]), uint32_t(t.colour[1]), float(s_host.randomReal(1.0))));
        default:
            return t.colour[0];
    }
}

// A new particle: every field set, the random draws in their fixed order.
void InitParticle(CParticle* p, int32_t typeId, const CParticleType& t, float x, float y) {
    // Clearing the whole record also clears turnKnown, which a new direction requires. The order
    // of the draws below is part of the behaviour: swapping two lines changes what a seeded
    // generator replays.
    std::memset(p, 0, sizeof *p);
    p->alive = 1;
    p->type = typeId;
    p->x = p->xPrevious = x;
    p->y = p->yPrevious = y;
    p->speed = float(RangeDraw(t.speedMin, t.speedMax));
    p->direction = float(RangeDraw(t.directionMin, t.directionMax));
    p->angle = float(RangeDraw(t.angleMin, t.angleMax));
    // The draw is made in real numbers and then cut, so lives of 10 to 20 with a draw of 0.55 give
    // 15.5 and so 15.
    p->life = TruncToInt(RangeDraw(t.lifeMin, t.lifeMax));
    p->age = 0;
    p->colour = InitColour(t);
    p->alpha = t.alpha1;
    p->size = float(RangeDraw(t.sizeMin, t.sizeMax));
    // This draw is taken only for types with a random image, whereas the phase draw below is taken
    // for every particle.
    p->image = t.randomImage ? s_host.randomInt(10000) : 0;
    p->phase = s_host.randomInt(100000);
}

// Records from the window's start to the end of its block.
int64_t WindowRoom(const CParticleSystem* sys) { return sys->allocated - (sys->particles - sys->block); }

// Gives the window room for `capacity` records. A window that has moved into its block slides
// back to the start when that leaves an eighth of the capacity free (so the live records move
// once for every eighth of a capacity of particles left behind); otherwise the block grows by a
// quarter, to at least that eighth beyond the capacity. The creation rules grow the capacity by
// 100 at a time; the block under it grows by a quarter, so a system that gains a million
// particles in one step copies its records a few dozen times, not ten thousand.
void FitWindow(CParticleSystem* sys) {
    // Capacity is what the window must have room for, not just its live records, so a window that
    // has moved forward can fail this test without any new particles.
    if (sys->capacity <= WindowRoom(sys)) return;
    const int64_t comfortable = int64_t(sys->capacity) + sys->capacity / 8;
    if (sys->particles != sys->block) {
        // Source and target can overlap, hence memmove. Only the live records are carried over, so
        // count must already be right when this runs.
        std::memmove(sys->block, sys->particles, size_t(sys->count) * sizeof(CParticle));
        sys->particles = sys->block;
        if (comfortable <= sys->allocated) return;
    }
    // Worked in 64 bits because a quarter more can pass the int32 limit. With 800 allocated and a
    // capacity of 900, a quarter more is 1000 and an eighth over the capacity is 1012, so 1012 is
    // taken.
    int64_t room = int64_t(sys->allocated) + sys->allocated / 4;
    if (room < comfortable) room = comfortable;
    if (room > kMaxParticles) room = kMaxParticles;
    sys->block = static_cast<CParticle*>(
        MemReallocUncleared(sys->block, uint64_t(room) * sizeof(CParticle), __FILE__, __LINE__));
    // The reallocation may move the block. The window is at the block's start by now, either from
    // the outset or after the slide above, so no offset has to be kept.
    sys->particles = sys->block;
    sys->allocated = int32_t(room);
}

// The capacity is set first because FitWindow sizes the block from it.
void GrowParticles(CParticleSystem* sys, int32_t capacity) {
    sys->capacity = capacity;
    FitWindow(sys);
}

// Frees the block and not the window pointer, which may lie inside it. Zeroing the capacity makes
// the next creation grow from nothing.
void FreeParticles(CParticleSystem* sys) {
    if (sys->block) MemFree(sys->block);
    sys->particles = sys->block = nullptr;
    sys->capacity = sys->count = sys->allocated = 0;
}

// Slots already destroyed were taken off the global count at that time, so only those still
// existing are subtracted here.
void FreeEmitters(CParticleSystem* sys) {
    for (int32_t i = 0; i < sys->emitterCount; ++i)
        if (sys->emitters[i].exists) --s_emitterCount;
    if (sys->emitters) MemFree(sys->emitters);
    sys->emitters = nullptr;
    sys->emitterCount = 0;
}

// The one lookup that also rejects destroyed emitters. The pointer holds only until the system's
// emitter array is reallocated or freed.
CParticleEmitter* EmitterOf(int32_t system, int32_t emitter) {
    CParticleSystem* sys = Slot(s_systems, system);
    if (!sys || emitter < 0 || emitter >= sys->emitterCount) return nullptr;
    CParticleEmitter* e = &sys->emitters[emitter];
    return e->exists ? e : nullptr;
}

// Leaves the exists flag alone, so a cleared emitter keeps its id and its place in the global
// count.
void ClearEmitter(CParticleEmitter* e) {
    e->streamNumber = 0;
    e->xMin = e->xMax = e->yMin = e->yMax = 0.0f;
    e->distribution = e->shape = e->type = 0;
}

// The checks and messages of the creation builtins, then the particles.
CParticleType* CheckedType(CParticleSystem* sys, int32_t type) {
    // A missing system ends the check, so one call prints at most one message. A non-null result
    // therefore also proves that the system exists, and callers rely on this.
    if (!sys) {
        g_DebugConsole->Output(kNoSystem);
        return nullptr;
    }
    CParticleType* t = Slot(s_types, type);
    if (!t) g_DebugConsole->Output(kNoType);
    return t;
}

// Where a rejection-free draw lands in the emitter's region.
void PointInRegion(const CParticleEmitter& e, float* x, float* y) {
    double u, v;
    for (;;) {
        u = RandomInRange(0.0, 1.0, e.distribution);
        v = RandomInRange(0.0, 1.0, e.distribution);
        // Drawing both axes towards their ends would crowd the corners. Making one of them uniform
        // again, chosen at even odds, spreads the points along all four edges.
        if (e.distribution == 2 && e.shape != 3) {
            if (s_host.randomReal(1.0) < 0.5) u = s_host.randomReal(1.0);
            else v = s_host.randomReal(1.0);
        }
        // Ellipse and diamond are cut from the unit square by drawing again until a point falls
        // inside. The point (0.8, 0.8) gives 0.18 and passes the ellipse, but gives 0.6 and fails
        // the diamond.
        if (e.shape == 1 && (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) > 0.25) continue;
        if (e.shape == 2 && std::fabs(u - 0.5) + std::fabs(v - 0.5) > 0.5) continue;
        break;
    }
    // The unit point is scaled only now, so a region with max below min still works. A line uses u
    // for both axes, which puts its points on the segment from (xMin, yMin) to (xMax, yMax).
    const double xMin = e.xMin, yMin = e.yMin;
    *x = float(xMin + (double(e.xMax) - xMin) * u);
    *y = float(yMin + (double(e.yMax) - yMin) * (e.shape == 3 ? u : v));
}

int32_t TruncDepth(float depth) { return TruncToInt(depth); }

}  // namespace

// Hands out the live table by reference, so a hook can be replaced in place and takes effect at
// the next call through it.
ParticleHost& Particle_Host() { return s_host; }
void Particle_ResetHost() { s_host = kDefaultHost; }

namespace particle_detail {

// All or nothing: a number that would pass the limit makes no particles at all. Callers that index
// the new records must fetch sys->particles again afterwards, since growth may have moved them.
int32_t Append(CParticleSystem* sys, int32_t typeId, const CParticleType& type, float x, float y, int64_t number) {
    if (number <= 0 || int64_t(sys->count) + number > kMaxParticles) return 0;
    for (int64_t i = 0; i < number; ++i) {
        if (sys->count >= sys->capacity) {
            // From an empty system, 250 particles take the capacity through 100, 200 and 300. The
            // block grows in larger steps, so not every one of these reallocates.
            const int64_t grown = int64_t(sys->count) + 100;
            GrowParticles(sys, grown > kMaxParticles ? kMaxParticles : int32_t(grown));
        }
        InitParticle(&sys->particles[sys->count], typeId, type, x, y);
        ++sys->count;
    }
    return int32_t(number);
}

CParticleType* const* TypeTable() { return s_types.data(); }

// The count is stored first because FitWindow moves that many records. Moving the start uses up
// room: with 112 allocated and a capacity of 100, dropping 12 still fits and dropping 13 slides
// the window back. With no survivors it simply returns to the start.
void DropFront(CParticleSystem* sys, int32_t number, int32_t count) {
    sys->count = count;
    if (count == 0) {
        sys->particles = sys->block;
        return;
    }
    sys->particles += number;
    FitWindow(sys);
}

}  // namespace particle_detail

// ---- start-up and shutdown ----

void Particles_Init() {
    // Clearing the vectors frees none of the records they point to, so this belongs before
    // anything is created or after Particles_Shutdown.
    s_types.clear();
    s_systems.clear();
    Effect_ForgetTypes();
}

void Particles_Shutdown() {
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Particles_FreeShapeTextures();
    s_types.shrink_to_fit();
    s_systems.shrink_to_fit();
}

void Particles_ForgetTables() {
    Particles_Shutdown();
    // Swapping with an empty temporary releases the vector's storage, which clear alone does not
    // promise.
    std::vector<CParticleType*>().swap(s_types);
    std::vector<CParticleSystem*>().swap(s_systems);
    s_emitterCount = 0;
}

// ---- tables ----

int32_t ParticleType_TableLength() { return int32_t(s_types.size()); }
CParticleType* ParticleType_Get(int32_t id) { return Slot(s_types, id); }
int32_t ParticleSystem_TableLength() { return int32_t(s_systems.size()); }
CParticleSystem* ParticleSystem_Get(int32_t id) { return Slot(s_systems, id); }

int32_t ParticleType_CountLive() {
    int32_t n = 0;
    for (CParticleType* t : s_types) n += t != nullptr;
    return n;
}

int32_t ParticleSystem_CountLive() {
    int32_t n = 0;
    for (CParticleSystem* s : s_systems) n += s != nullptr;
    return n;
}

int32_t ParticleEmitter_CountLive() { return s_emitterCount; }

// ---- types ----

int32_t ParticleType_Create() {
    const int32_t id = LowestFreeSlot(s_types);
    auto* t = new CParticleType{};
    TypeDefaults(t);
    if (size_t(id) == s_types.size()) s_types.push_back(t);
    else s_types[size_t(id)] = t;
    return id;
}

// The slot is emptied and not erased, so other ids stay valid. Particles hold their type as an id,
// so a type created later in this slot is the one that id will name.
void ParticleType_Destroy(int32_t id) {
    CParticleType* t = Slot(s_types, id);
    if (!t) return;
    delete t;
    s_types[size_t(id)] = nullptr;
}

bool ParticleType_Exists(int32_t id) { return Slot(s_types, id) != nullptr; }

void ParticleType_Clear(int32_t id) {
    if (CParticleType* t = Slot(s_types, id)) TypeDefaults(t);
}

void ParticleType_DestroyAll() {
    for (CParticleType* t : s_types) delete t;
    s_types.clear();
    // The ids the effect presets remember no longer name their types once the table is empty.
    Effect_ForgetTypes();
}

// Declares t and returns from the enclosing function when the id names no type, so it fits only
// functions returning void and must come before any use of t.
#define WITH_TYPE(id)                    \
    CParticleType* t = Slot(s_types, id); \
    if (!t) return

// Setting a shape drops the sprite, while ParticleType_SetSprite leaves the shape as it was.
void ParticleType_SetShape(int32_t id, int32_t shape) {
    WITH_TYPE(id);
    t->shape = shape;
    t->sprite = -1;
}

void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random) {
    WITH_TYPE(id);
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomImage = random;
}

void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle) {
    WITH_TYPE(id);
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncrement = increment;
    t->sizeWiggle = wiggle;
}

void ParticleType_SetScale(int32_t id, float xScale, float yScale) {
    WITH_TYPE(id);
    t->xScale = xScale;
    t->yScale = yScale;
}

void ParticleType_SetLife(int32_t id, int32_t min, int32_t max) {
    WITH_TYPE(id);
    t->lifeMin = min;
    t->lifeMax = max;
}

// Takes the number before the type, as ParticleType_SetDeath does. The type id is stored
// unchecked, so it may name a type that does not exist yet.
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type) {
    WITH_TYPE(id);
    t->stepNumber = number;
    t->stepType = type;
}

void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type) {
    WITH_TYPE(id);
    t->deathNumber = number;
    t->deathType = type;
}

void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle) {
    WITH_TYPE(id);
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncrement = increment;
    t->speedWiggle = wiggle;
}

void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle) {
    WITH_TYPE(id);
    t->directionMin = min;
    t->directionMax = max;
    t->directionIncrement = increment;
    t->directionWiggle = wiggle;
}

void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle, bool relative) {
    WITH_TYPE(id);
    t->angleMin = min;
    t->angleMax = max;
    t->angleIncrement = increment;
    t->angleWiggle = wiggle;
    t->angleRelative = relative;
}

void ParticleType_SetGravity(int32_t id, float amount, float direction) {
    WITH_TYPE(id);
    t->gravityAmount = amount;
    t->gravityDirection = direction;
}

// All colour modes share colour[], so each setter writes the mode together with its values.
// Entries the new mode does not use keep their old contents.
void ParticleType_SetColour1(int32_t id, int32_t c1) {
    WITH_TYPE(id);
    t->colourMode = 0;
    t->colour[0] = c1;
}

void ParticleType_SetColour2(int32_t id, int32_t c1, int32_t c2) {
    WITH_TYPE(id);
    t->colourMode = 1;
    t->colour[0] = c1;
    t->colour[1] = c2;
}

void ParticleType_SetColour3(int32_t id, int32_t c1, int32_t c2, int32_t c3) {
    WITH_TYPE(id);
    t->colourMode = 2;
    t->colour[0] = c1;
    t->colour[1] = c2;
    t->colour[2] = c3;
}

void ParticleType_SetColourMix(int32_t id, int32_t c1, int32_t c2) {
    WITH_TYPE(id);
    t->colourMode = 5;
    t->colour[0] = c1;
    t->colour[1] = c2;
}

namespace {
// The values must come as min, max for each channel in turn, the order in which InitColour reads
// them.
void SetSixColourValues(CParticleType* t, int32_t mode, const int32_t (&v)[6]) {
    t->colourMode = mode;
    for (int i = 0; i < 6; ++i) t->colour[i] = v[i];
}
}  // namespace

void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax) {
    WITH_TYPE(id);
    SetSixColourValues(t, 3, {rmin, rmax, gmin, gmax, bmin, bmax});
}

void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax) {
    WITH_TYPE(id);
    SetSixColourValues(t, 4, {hmin, hmax, smin, smax, vmin, vmax});
}

void ParticleType_SetAlpha1(int32_t id, float a) {
    WITH_TYPE(id);
    t->alpha1 = t->alpha2 = t->alpha3 = a;
}

// The middle alpha is the midpoint, so two values give an even fade through the three-alpha form:
// 1 and 0 store 1, 0.5, 0.
void ParticleType_SetAlpha2(int32_t id, float a1, float a2) {
    WITH_TYPE(id);
    t->alpha1 = a1;
    t->alpha2 = (a1 + a2) * 0.5f;
    t->alpha3 = a2;
}

void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3) {
    WITH_TYPE(id);
    t->alpha1 = a1;
    t->alpha2 = a2;
    t->alpha3 = a3;
}

void ParticleType_SetBlend(int32_t id, bool additive) {
    WITH_TYPE(id);
    t->additive = additive;
}

#undef WITH_TYPE

// ---- systems ----

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
    const bool newer = s_host.newerFormat();
    // The element records the id the system is about to take.
    const int32_t id = LowestFreeSlot(s_systems);
    int32_t element = -1;
    float layerDepth = 0.0f;
    if (newer) {
        element = layerId == -1 ? s_host.placeAtDepth(0, id) : s_host.placeOnLayer(layerId, id, &layerDepth);
        // Giving up here, before anything is allocated, leaves the table untouched and the slot
        // free.
        if (element < 0) return -1;
    }
    auto* sys = new CParticleSystem{};
    sys->elementId = -1;
    if (size_t(id) == s_systems.size()) s_systems.push_back(sys);
    else s_systems[size_t(id)] = sys;
    // Finds the system by id, so the slot must be filled first. It also sets the depth to 0, so
    // the layer's depth can only be written after it.
    ParticleSystem_Clear(id, false);
    if (newer) {
        sys->elementId = element;
        sys->destroyAtRoomEnd = !persistent;
        if (layerId != -1) sys->depth = layerDepth;
    }
    return id;
}

void ParticleSystem_Destroy(int32_t id) {
    CParticleSystem* sys = Slot(s_systems, id);
    if (!sys) return;
    // Passing false keeps the clear from placing a fresh element for a system that is about to go.
    ParticleSystem_Clear(id, false);
    if (s_host.newerFormat()) {
        s_host.destroyElement(sys->elementId);
        sys->elementId = -1;
        sys->destroyAtRoomEnd = 0;
    }
    delete sys;
    s_systems[size_t(id)] = nullptr;
}

void ParticleSystem_DestroyAll() {
    for (size_t i = 0; i < s_systems.size(); ++i) ParticleSystem_Destroy(int32_t(i));
    s_systems.clear();
}

bool ParticleSystem_Exists(int32_t id) { return Slot(s_systems, id) != nullptr; }

// Keeps the system's id, its elementId unless relocated, and its destroyAtRoomEnd and presetOwned
// flags.
void ParticleSystem_Clear(int32_t id, bool relocate) {
    CParticleSystem* sys = Slot(s_systems, id);
    if (!sys) return;
    FreeParticles(sys);
    FreeEmitters(sys);
    sys->oldToNew = 1;
    sys->depth = 0.0f;
    sys->xOffset = sys->yOffset = 0.0f;
    sys->automaticUpdate = 1;
    sys->automaticDraw = 1;
    // Rooms without layers draw their systems by depth: there is no element to move.
    if (relocate && s_host.newerFormat() && !s_host.elementAtDepth(sys->elementId, 0)) {
        // Depth 0 matches the depth just reset above. The old element goes first so that the
        // system never has two.
        s_host.destroyElement(sys->elementId);
        sys->elementId = s_host.placeAtDepth(0, id);
    }
}

void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew) {
    if (CParticleSystem* sys = Slot(s_systems, id)) sys->oldToNew = oldToNew;
}

void ParticleSystem_SetPosition(int32_t id, float x, float y) {
    if (CParticleSystem* sys = Slot(s_systems, id)) {
        sys->xOffset = x;
        sys->yOffset = y;
    }
}

void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on) {
    if (CParticleSystem* sys = Slot(s_systems, id)) sys->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t id, bool on) {
    if (CParticleSystem* sys = Slot(s_systems, id)) sys->automaticDraw = on;
}

void ParticleSystem_SetDepth(int32_t id, float depth) {
    CParticleSystem* sys = Slot(s_systems, id);
    if (!sys) return;
    sys->depth = depth;
    // The element itself does not move here: the id is queued, and
    // ParticleSystem_UpdateLayerElement does the move.
    if (s_host.newerFormat()) s_host.queueDepthChange(id);
}

void ParticleSystem_UpdateLayerElement(int32_t id) {
    CParticleSystem* sys = Slot(s_systems, id);
    if (!sys) return;
    s_host.destroyElement(sys->elementId);
    // Layer depths are whole numbers, so the fraction is cut toward zero: 2.9 goes to depth 2 and
    // -2.9 to -2.
    sys->elementId = s_host.placeAtDepth(TruncDepth(sys->depth), id);
}

// Gives the memory back as well, but leaves the emitters, the depth and the other settings as they
// were.
void ParticleSystem_ClearParticles(int32_t id) {
    if (CParticleSystem* sys = Slot(s_systems, id)) FreeParticles(sys);
}

int32_t ParticleSystem_CountParticles(int32_t id) {
    CParticleSystem* sys = Slot(s_systems, id);
    return sys ? sys->count : 0;
}

void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t number) {
    CParticleSystem* sys = Slot(s_systems, id);
    if (CParticleType* t = CheckedType(sys, type)) particle_detail::Append(sys, type, *t, x, y, number);
}

void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type, int32_t colour,
                                          int32_t number) {
    CParticleSystem* sys = Slot(s_systems, id);
    // Checked before the number, so a missing system or type is reported even when no particles
    // are asked for.
    CParticleType* t = CheckedType(sys, type);
    if (!t || number < 1) return;
    const int32_t first = sys->count;
    const int32_t made = particle_detail::Append(sys, type, *t, x, y, number);
    // The type's own colour has already been worked out, draws included, so forcing a colour does
    // not alter the random sequence. When Append refuses, made is 0 and nothing is touched.
    for (int32_t i = first; i < first + made; ++i) sys->particles[i].colour = colour;
}

// ---- emitters ----

int32_t ParticleEmitter_Create(int32_t system) {
    CParticleSystem* sys = Slot(s_systems, system);
    if (!sys) return -1;
    int32_t id = 0;
    while (id < sys->emitterCount && sys->emitters[id].exists) ++id;
    if (id == sys->emitterCount) {
        // The array grows by one slot at a time, and only when no destroyed emitter's slot can be
        // reused.
        sys->emitters = static_cast<CParticleEmitter*>(
            MemRealloc(sys->emitters, uint64_t(id + 1) * sizeof(CParticleEmitter), __FILE__, __LINE__));
        sys->emitterCount = id + 1;
    }
    CParticleEmitter* e = &sys->emitters[id];
    // A reused slot still holds the old emitter's region and stream, and a new one may hold
    // anything, so both are wiped.
    std::memset(e, 0, sizeof *e);
    e->exists = 1;
    ClearEmitter(e);
    ++s_emitterCount;
    return id;
}

// The slot stays in the array with only its flag cleared, so the ids of later emitters do not
// change.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = EmitterOf(system, emitter)) {
        e->exists = 0;
        --s_emitterCount;
    }
}

// Drops the array itself, so the next emitter created in this system gets id 0 again.
void ParticleEmitter_DestroyAll(int32_t system) {
    if (CParticleSystem* sys = Slot(s_systems, system)) FreeEmitters(sys);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return EmitterOf(system, emitter) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = EmitterOf(system, emitter)) ClearEmitter(e);
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution) {
    CParticleEmitter* e = EmitterOf(system, emitter);
    if (!e) return;
    e->xMin = xMin;
    e->xMax = xMax;
    e->yMin = yMin;
    e->yMax = yMax;
    e->shape = shape;
    e->distribution = distribution;
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    const CParticleSystem* sys = Slot(s_systems, system);
    if (!sys) {
        g_DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    // Only an id out of range is reported; a destroyed emitter's slot is passed over quietly.
    if (emitter < 0 || emitter >= sys->emitterCount) {
        g_DebugConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    CParticleEmitter* e = EmitterOf(system, emitter);
    if (!e) return;
    // Only records the request; no particles are made by this call, and a number of 0 stops the
    // stream.
    e->type = type;
    e->streamNumber = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    CParticleSystem* sys = Slot(s_systems, system);
    const CParticleEmitter* e = EmitterOf(system, emitter);
    if (!sys || !e) return;
    if (number < 0) {
        // A number of -4 goes on only when a draw from 0 to 3 is 0, one time in four, and then
        // makes one particle. INT32_MIN has no positive int32 counterpart, so it is passed as it
        // stands.
        if (s_host.randomInt(number == INT32_MIN ? number : -number) != 0) return;
        number = 1;
    }
    // The capacity is raised once to the exact total instead of by hundreds: 30 live particles and
    // a burst of 200 need 230, so the single appends below do not grow the array again.
    const int64_t wanted = int64_t(sys->count) + number;
    if (wanted > kMaxParticles) return;
    // A missing type makes nothing: growing the array for it would only hold memory.
    if (int64_t(sys->capacity) < wanted && Slot(s_types, type)) GrowParticles(sys, int32_t(wanted));
    const CParticleEmitter region = *e;
    for (int32_t i = 0; i < number; ++i) {
        float x, y;
        // The position is drawn before the type is looked up, so a missing type still uses up
        // random numbers and is reported once for each particle asked for.
        PointInRegion(region, &x, &y);
        if (CParticleType* t = CheckedType(sys, type)) particle_detail::Append(sys, type, *t, x, y, 1);
    }
}
