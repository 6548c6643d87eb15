/*
 * Plays the ready-made effects by emitting particles of preset types into two systems, one below
 * and one above. Effect_Create makes sure that the systems and types exist, reduces the size to an
 * index from 0 to 2 and calls the recipe for the kind. The recipe sets up its type anew and emits
 * at once. Speeds and growth are multiplied by the frame scale and lifetimes divided by it, so an
 * effect looks alike at higher frame rates. Types and systems carry a presetOwned mark, which
 * tells them from others that have come to use the same id.
 */
#include "motion/Particle_Effects.h"

#include <climits>
#include <cmath>

#include "motion/Particle_Main.h"

namespace {

int32_t s_systems[2] = {-1, -1};  // below, above
int32_t s_types[kEffectTypeCount];
// Needed because s_types starts as zeros, and 0 is a real type id.
bool s_typesMade = false;

// First preset type of each kind (the explosion has a main and a core type per size).
enum : int32_t {
    // Explosions use index 2 * size for the main type and the next one for the core, 0 to 5 in
    // all. The kinds after them add the size to their first index, so the large flare is 29. Rain
    // and snow have one type each.
    kExplosion = 0,
    kRing = 6,
    kEllipse = 9,
    kFirework = 12,
    kSmoke = 15,
    kSmokeUp = 18,
    kStar = 21,
    kSpark = 24,
    kFlare = 27,
    kCloud = 30,
    kRain = 33,
    kSnow = 34,
};

// A preset type whose slot still holds the presets' record; otherwise a new one in its place.
int32_t PresetType(int32_t index) {
    const CParticleType* t = ParticleType_Get(s_types[index]);
    // The id alone proves nothing: the type may have been destroyed and its slot given to another.
    // Without the mark, a recipe would overwrite that other type's settings.
    if (!t || !t->presetOwned) {
        s_types[index] = ParticleType_Create();
        ParticleType_Get(s_types[index])->presetOwned = 1;
    }
    return s_types[index];
}

bool OwnedSystem(int32_t id) {
    const CParticleSystem* sys = ParticleSystem_Get(id);
    return sys && sys->presetOwned;
}

void EnsureSystem(int32_t which, float newerDepth, float olderDepth) {
    // A system that is still ours is left alone. The depth is therefore set only on creation, and
    // a later change to it survives.
    if (OwnedSystem(s_systems[which])) return;
    s_systems[which] = ParticleSystem_Create(-1, true);
    if (CParticleSystem* sys = ParticleSystem_Get(s_systems[which])) {
        sys->presetOwned = 1;
        ParticleSystem_SetDepth(s_systems[which], Particle_Host().newerFormat() ? newerDepth : olderDepth);
    }
}

// round(v / e), ties to even (the default rounding mode).
int32_t Life(double v, double e) {
    // The lifetime grows as the frame scale shrinks: 10 steps at scale 0.5 become 20.
    const double r = std::nearbyint(v / e);
    // Written as a negation so that NaN lands here too and never reaches the integer conversion,
    // which would be undefined for it.
    if (!(r > -2147483648.0)) return INT32_MIN;
    return r < 2147483647.0 ? int32_t(r) : INT32_MAX;
}

void SetLife(int32_t type, double min, double max, double e) {
    ParticleType_SetLife(type, Life(min, e), Life(max, e));
}

void Emit(int32_t sys, float x, float y, int32_t type, int32_t colour, int32_t number) {
    ParticleSystem_CreateParticlesColour(sys, x, y, type, colour, number);
}

// ---- the recipes; s is 0 small, 1 medium, 2 large ----

void Explosion(int32_t sys, int s, float x, float y, int32_t colour, double e) {
    // Twenty particles in the given colour fly out in all directions, while a single core particle
    // of colour 0 stays in place and grows twice as fast. The two need separate types because they
    // differ in speed, growth and alpha.
    static const double kSize[3] = {0.1, 0.3, 0.4}, kGrow[3] = {0.05, 0.1, 0.2},
                        kCoreGrow[3] = {0.1, 0.2, 0.4};
    static const double kSpeed[3] = {2, 4, 7}, kSlow[3] = {0.1, 0.18, 0.2};
    static const double kLife[3][2] = {{10, 15}, {12, 17}, {15, 20}}, kCoreLife[3] = {15, 17, 20};
    const int32_t main = PresetType(kExplosion + 2 * s);
    ParticleType_SetShape(main, 10);
    ParticleType_SetSize(main, float(kSize[s]), float(kSize[s]), float(kGrow[s] * e), 0);
    ParticleType_SetOrientation(main, 0, 360, 0, 0, false);
    ParticleType_SetDirection(main, 0, 360, 0, 0);
    ParticleType_SetSpeed(main, float(kSpeed[s] * e), float(kSpeed[s] * e), float(-kSlow[s] * e), 0);
    ParticleType_SetAlpha2(main, 0.6f, 0);
    SetLife(main, kLife[s][0], kLife[s][1], e);
    Emit(sys, x, y, main, colour, 20);

    const int32_t core = PresetType(kExplosion + 2 * s + 1);
    ParticleType_SetShape(core, 10);
    ParticleType_SetSize(core, float(kSize[s]), float(kSize[s]), float(kCoreGrow[s] * e), 0);
    ParticleType_SetOrientation(core, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(core, 0.8f, 0);
    SetLife(core, kCoreLife[s], kCoreLife[s], e);
    Emit(sys, x, y, core, 0, 1);
}

// The ring and the ellipse: a growing ring, the ellipse flattened to half height.
void Ring(int32_t sys, int s, float x, float y, int32_t colour, double e, bool ellipse) {
    static const double kRingGrow[3] = {0.15, 0.25, 0.4}, kEllipseGrow[3] = {0.2, 0.35, 0.6};
    static const double kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int32_t t = PresetType((ellipse ? kEllipse : kRing) + s);
    ParticleType_SetShape(t, 6);
    ParticleType_SetAlpha2(t, 1, 0);
    // Starts at size 0 and only grows, so the ring opens out from the point.
    ParticleType_SetSize(t, 0, 0, float((ellipse ? kEllipseGrow : kRingGrow)[s] * e), 0);
    if (ellipse) ParticleType_SetScale(t, 1, 0.5f);
    SetLife(t, kLife[s][0], kLife[s][1], e);
    Emit(sys, x, y, t, colour, 1);
}

void Firework(int32_t sys, int s, float x, float y, int32_t colour, double e) {
    static const double kSpeed[3] = {3, 6, 8}, kGravity[3] = {0.1, 0.15, 0.17};
    static const double kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static const int32_t kCount[3] = {75, 150, 250};
    // One type serves every size; the kind's other two are made and never set.
    const int32_t t = PresetType(kFirework + 1);
    ParticleType_SetShape(t, 8);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(t, float(0.5 * e), float(kSpeed[s] * e), 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_SetAlpha2(t, 1, 0.4f);
    SetLife(t, kLife[s][0], kLife[s][1], e);
    // Direction 270 is downward, so the sparks fly out evenly and then sink.
    ParticleType_SetGravity(t, float(kGravity[s] * e), 270);
    Emit(sys, x, y, t, colour, kCount[s]);
}

void Smoke(int32_t sys, int s, float x, float y, int32_t colour, double e, bool rising) {
    static const double kSize[3][2] = {{0.2, 0.4}, {0.4, 0.7}, {0.4, 1}}, kLife[3] = {25, 30, 50};
    static const double kRise[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    // Each offset is half its spread, which scatters the puffs over a square roughly centred on
    // the point.
    static const int32_t kCount[3] = {6, 11, 16}, kOffset[3] = {5, 15, 30}, kSpread[3] = {10, 30, 60};
    const int32_t t = PresetType((rising ? kSmokeUp : kSmoke) + s);
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, float(kSize[s][0]), float(kSize[s][1]), float(-0.01 * e), 0);
    ParticleType_SetAlpha2(t, 0.4f, 0);
    SetLife(t, kLife[s], kLife[s], e);
    if (rising) {
        ParticleType_SetSpeed(t, float(kRise[s][0] * e), float(kRise[s][1] * e), 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    ParticleHost& h = Particle_Host();
    for (int32_t i = 0; i < kCount[s]; ++i) {
        // The y offset is drawn first.
        const int32_t dy = h.randomInt(kSpread[s]);
        // The two draws have their own statements because the order in which C++ evaluates
        // function arguments isn't fixed, and the same random sequence would then place puffs
        // differently.
        const int32_t dx = h.randomInt(kSpread[s]);
        Emit(sys, x - float(kOffset[s]) + float(dx), y - float(kOffset[s]) + float(dy), t, colour, 1);
    }
}

// Star, spark and flare: one shrinking, turned shape.
void Glint(int32_t sys, int s, float x, float y, int32_t colour, double e, int32_t first, int32_t shape) {
    // The small star's maximum lies below its minimum, so its size is always 0.4.
    static const double kSize[3][2] = {{0.4, 0.3}, {0.75, 0.75}, {1.2, 1.2}}, kShrink[3] = {0.02, 0.03, 0.04};
    static const double kLife[3] = {20, 25, 30};
    const int32_t t = PresetType(first + s);
    ParticleType_SetShape(t, shape);
    // Shrinking and lifetime are matched so that the shape vanishes as it dies: the medium one
    // loses 0.03 for 25 steps from 0.75, which is 0. At scale 0.5 it loses 0.015 for 50 steps,
    // with the same end.
    ParticleType_SetSize(t, float(kSize[s][0]), float(kSize[s][1]), float(-kShrink[s] * e), 0);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    SetLife(t, kLife[s], kLife[s], e);
    Emit(sys, x, y, t, colour, 1);
}

void Cloud(int32_t sys, int s, float x, float y, int32_t colour, double e) {
    static const float kSize[3] = {2, 4, 8};
    const int32_t t = PresetType(kCloud + s);
    ParticleType_SetShape(t, 10);
    ParticleType_SetSize(t, kSize[s], kSize[s], 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Fades in from nothing to 0.3 and out again, so the cloud neither pops up nor cuts off.
    ParticleType_SetAlpha3(t, 0, 0.3f, 0);
    SetLife(t, 100, 100, e);
    Emit(sys, x, y, t, colour, 1);
}

// Rain and snow fall over the whole current room from just above its top edge.
void Weather(int32_t sys, int s, int32_t colour, double e, bool snow) {
    int32_t width = 0, height = 0, speed = 0;
    ParticleHost& h = Particle_Host();
    if (!h.currentRoom(&width, &height, &speed)) return;
    static const int32_t kRainCount[3] = {2, 5, 9}, kSnowCount[3] = {1, 3, 7};
    const int32_t t = PresetType(snow ? kSnow : kRain);
    if (snow) {
        ParticleType_SetShape(t, 13);
        ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
        ParticleType_SetAlpha1(t, 0.6f);
        ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
        ParticleType_SetSpeed(t, float(2.5 * e), float(3 * e), 0, 0);
        ParticleType_SetDirection(t, 240, 300, 0, 20);
        // Lifetime follows the room's height so that flakes can reach the bottom. A height of 600
        // gives 300 steps at scale 1, and at speed 2.5 to 3 a flake covers 750 to 900. The scale
        // cancels out between speed and lifetime.
        const int32_t life = Life(0.5 * height, e);
        ParticleType_SetLife(t, life, life);
    } else {
        ParticleType_SetShape(t, 3);
        ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
        ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(t, float(7 * e), float(7 * e), 0, 0);
        ParticleType_SetDirection(t, 260, 260, 0, 0);
        ParticleType_SetAlpha1(t, 0.4f);
        // The same reckoning for rain: 600 high gives 120 steps at speed 7, a fall of 840.
        const int32_t life = Life(height * 0.2, e);
        ParticleType_SetLife(t, life, life);
    }
    const int32_t count = (snow ? kSnowCount : kRainCount)[s];
    for (int32_t i = 0; i < count; ++i) {
        const double u = h.randomReal(1.0);
        const double v = h.randomReal(20.0);
        // The strip is a fifth wider than the room. In a room 1000 wide, rain starts between 0 and
        // 1200, which feeds the right side because it slants left; snow drifts both ways and
        // starts between -60 and 1140.
        const double px = double(width) * u * 1.2 - (snow ? 60.0 : 0.0);
        // Starting heights lie between 30 and 10 above the room's top edge, so particles enter
        // from out of sight.
        Emit(sys, float(px), float(v - 30.0), t, colour, 1);
    }
}

// By kind: ef_explosion .. ef_snow.
using Recipe = void (*)(int32_t sys, int s, float x, float y, int32_t colour, double e);
// Effect_Create indexes this by kind, so the order is part of the meaning. The weather entries
// drop the position, as they cover the whole room.
const Recipe kRecipes[kEffectKinds] = {
    Explosion,
    [](int32_t sys, int s, float x, float y, int32_t c, double e) { Ring(sys, s, x, y, c, e, false); },
    [](int32_t sys, int s, float x, float y, int32_t c, double e) { Ring(sys, s, x, y, c, e, true); },
    Firework,
    [](int32_t sys, int s, float x, float y, int32_t c, double e) { Smoke(sys, s, x, y, c, e, false); },
    [](int32_t sys, int s, float x, float y, int32_t c, double e) { Smoke(sys, s, x, y, c, e, true); },
    [](int32_t sys, int s, float x, float y, int32_t c, double e) { Glint(sys, s, x, y, c, e, kStar, 4); },
    [](int32_t sys, int s, float x, float y, int32_t c, double e) { Glint(sys, s, x, y, c, e, kSpark, 9); },
    [](int32_t sys, int s, float x, float y, int32_t c, double e) { Glint(sys, s, x, y, c, e, kFlare, 8); },
    Cloud,
    [](int32_t sys, int s, float, float, int32_t c, double e) { Weather(sys, s, c, e, false); },
    [](int32_t sys, int s, float, float, int32_t c, double e) { Weather(sys, s, c, e, true); },
};

}  // namespace

// The factor that adapts recipes written for 30 frames a second; it is 1 or less. It stays 1
// without a room in the older format, or when the target or the measured rate is not above 30.
double Effect_FrameScale() {
    ParticleHost& h = Particle_Host();
    double target;
    if (h.newerFormat()) {
        target = std::trunc(h.clockFPS());
    } else {
        int32_t width, height, speed;
        if (!h.currentRoom(&width, &height, &speed)) return 1.0;
        target = speed;
    }
    const double measured = h.measuredFPS();
    if (!(target > 30.0 && measured > 30.0)) return 1.0;
    // Close to the target, the steady target rate is used, so small fluctuations don't alter the
    // effects. With target 60, a measured 58 gives 30 / 60 = 0.5, but a measured 40 is a ratio of
    // 1.5 and gives 30 / 40 = 0.75.
    return target / measured < 1.2 ? 30.0 / target : 30.0 / measured;
}

// Systems are checked on every call, since one may have been destroyed. Types are made in one go
// the first time; after that PresetType replaces lost ones singly.
void Effect_EnsureResources() {
    EnsureSystem(0, 50.0f, 100000.0f);
    EnsureSystem(1, -15000.0f, -100000.0f);
    if (s_typesMade) return;
    for (int32_t i = 0; i < kEffectTypeCount; ++i) {
        s_types[i] = ParticleType_Create();
        ParticleType_Get(s_types[i])->presetOwned = 1;
    }
    s_typesMade = true;
}

void Effect_Create(bool above, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    // Must come before the recipe, which reads the type ids. It also runs for an unknown kind, so
    // even such a call creates the systems and types.
    Effect_EnsureResources();
    if (kind < 0 || kind >= kEffectKinds) return;
    // Anything other than 0 or 2 counts as medium, so a size of 7 can't run past the three-entry
    // tables.
    const int s = size == 0 ? 0 : size == 2 ? 2 : 1;
    kRecipes[kind](s_systems[above ? 1 : 0], s, x, y, colour, Effect_FrameScale());
}

// Removes the particles but keeps the systems and types for the next effect. A system that is no
// longer ours is not touched.
void Effect_Clear() {
    for (int32_t sys : s_systems)
        if (OwnedSystem(sys)) ParticleSystem_ClearParticles(sys);
}

// Only forgets the ids and destroys nothing; the next Effect_Create makes a full new set.
void Effect_ForgetTypes() {
    s_typesMade = false;
    for (int32_t& t : s_types) t = -1;
}

void Effect_ForgetSystems() { s_systems[0] = s_systems[1] = -1; }

// Reports without creating: -1 until an effect has made the system, and again once it is gone.
int32_t Effect_System(bool above) {
    return OwnedSystem(s_systems[above ? 1 : 0]) ? s_systems[above ? 1 : 0] : -1;
}

int32_t Effect_TypeId(int32_t index) {
    return s_typesMade && index >= 0 && index < kEffectTypeCount ? s_types[index] : -1;
}
