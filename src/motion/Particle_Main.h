// Particle types, particle systems and their emitters: three process-wide tables whose indexes are
// the script-visible ids (a null slot is free; creation takes the lowest free slot, else appends
// one), the creation of particles and the per-step update.
// A system keeps its live particles as one contiguous array of records in creation order (oldest
// first); dead ones leave by compaction, so drawing walks the array front to back or back to
// front and reads every field in place. The array is a window into a larger block: dead
// particles in front of the first survivor are left behind by moving the window's start, so a
// stream whose oldest particles die first moves no survivor; the window slides back to the
// block's start only when the block's end is reached. Nothing is allocated per particle: the
// block grows only when the window cannot be made to fit. Every draw of a random number goes
// through the host's generator in a fixed order per particle, so a seeded generator replays a
// scene exactly. Main thread only.
#pragma once

#include <cstdint>

// ---- records ----

struct CParticleType {
    int32_t sprite;
    uint8_t animate;
    uint8_t stretch;
    uint8_t randomImage;
    int32_t shape;
    float sizeMin, sizeMax, sizeIncrement, sizeWiggle;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncrement, speedWiggle;
    float directionMin, directionMax, directionIncrement, directionWiggle;
    float gravityAmount, gravityDirection;
    float angleMin, angleMax, angleIncrement, angleWiggle;
    uint8_t angleRelative;
    int32_t colourMode;  // 0 one, 1 two, 2 three colours, 3 RGB range, 4 HSV range, 5 mix
    int32_t colour[6];
    float alpha1, alpha2, alpha3;
    uint8_t additive;
    uint8_t presetOwned;  // made by the effect presets (a script's own type never is)
};

struct CParticle {
    uint8_t alive;
    uint8_t turnKnown;  // `sine` and `cosine` belong to `direction` (see below)
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xPrevious, yPrevious;
    float speed, direction, angle;
    int32_t colour;
    float alpha;
    float size;
    int32_t image;  // the starting frame
    int32_t phase;  // 0..99999: keeps the wiggles of particles apart
    // The sine and cosine of the direction in radians, as the update last worked them out; only
    // while `turnKnown` is set. A particle whose direction stays as it is moves on them without
    // new trigonometry. Creation clears the flag; anything else writing `direction` must too.
    float sine, cosine;
};
static_assert(sizeof(CParticle) == 72, "a particle is 72 bytes");

struct CParticleEmitter {
    uint8_t exists;
    int32_t streamNumber;  // 0: not streaming
    float xMin, xMax, yMin, yMax;
    int32_t distribution;  // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape;         // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t type;
};

struct CParticleSystem {
    int32_t capacity;      // by the creation rules (count + 100, or what a burst needs)
    CParticle* particles;  // the first `count` live, room for `capacity` (inside `block`)
    int32_t count;
    CParticle* block;      // the allocation: `allocated` records, `particles` at or after its start
    int32_t allocated;     // grown by a quarter at a time so growth stays linear
    int32_t emitterCount;  // length of the emitter array, existing or not
    CParticleEmitter* emitters;
    uint8_t oldToNew;
    float depth;
    float xOffset, yOffset;
    uint8_t automaticUpdate;
    uint8_t automaticDraw;
    int32_t elementId;  // its layer element in the current room; -1 none
    uint8_t destroyAtRoomEnd;
    uint8_t presetOwned;  // one of the effect presets' two systems
};

// ---- what the particles call outside their library ----
// The random generator (the game's own by default; tests record the draws), and the layer
// elements that newer-format games give each system: the rooms install those at start-up; until
// then the game counts as older-format and systems have no elements.
struct ParticleHost {
    double (*randomReal)(double x);
    int32_t (*randomInt)(int32_t n);
    bool (*newerFormat)();
    // A new element recording the system, on the current room's dynamic layer of that depth (made
    // when missing); its id, or -1.
    int32_t (*placeAtDepth)(int32_t depth, int32_t systemId);
    // A new element recording the system on the layer of that id in the layer builtins' target
    // room (on the current room's depth-0 dynamic layer when the target is another room); its id,
    // or -1 when there is no such layer or it takes no element. A found layer's depth goes to
    // `layerDepth`.
    int32_t (*placeOnLayer)(int32_t layerId, int32_t systemId, float* layerDepth);
    // Destroys the element of that id in the current room; nothing when there is none.
    void (*destroyElement)(int32_t elementId);
    // Whether the element of that id sits on a layer of that depth in the current room.
    bool (*elementAtDepth)(int32_t elementId, int32_t depth);
    // Notes the system for the next active-list update (each id once).
    void (*queueDepthChange)(int32_t systemId);
    // The effect presets' view of the run: the current room's size and speed (false without a
    // room), the game clock's rate and the frames counted in the last whole second.
    bool (*currentRoom)(int32_t* width, int32_t* height, int32_t* speed);
    double (*clockFPS)();
    int32_t (*measuredFPS)();
};
ParticleHost& Particle_Host();
void Particle_ResetHost();

// ---- start-up and shutdown ----
// Empties both tables.
void Particles_Init();
// Frees every system with its particles and emitters, and every type.
void Particles_Shutdown();
// Particles_Shutdown, then the tables themselves forgotten: ids start from 0 again.
void Particles_ForgetTables();

// ---- the tables, as drawing and the resource report read them ----
int32_t ParticleType_TableLength();
CParticleType* ParticleType_Get(int32_t id);  // none for a bad id or an empty slot
int32_t ParticleSystem_TableLength();
CParticleSystem* ParticleSystem_Get(int32_t id);
int32_t ParticleType_CountLive();
int32_t ParticleSystem_CountLive();
int32_t ParticleEmitter_CountLive();  // emitters in existence, over every system

// ---- types ----
// Every operation ignores an id out of range or naming an empty slot.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
// Every default but the additive flag and the last three colour values.
void ParticleType_Clear(int32_t id);
void ParticleType_DestroyAll();
void ParticleType_SetShape(int32_t id, int32_t shape);
void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t id, float xScale, float yScale);
void ParticleType_SetLife(int32_t id, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type);
void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetGravity(int32_t id, float amount, float direction);
void ParticleType_SetColour1(int32_t id, int32_t c1);
void ParticleType_SetColour2(int32_t id, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t id, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourMix(int32_t id, int32_t c1, int32_t c2);
void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetAlpha1(int32_t id, float a);
void ParticleType_SetAlpha2(int32_t id, float a1, float a2);
void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t id, bool additive);

// ---- systems ----
// Layer -1 or a layer id (newer-format games: the system's element goes there); -1 when the
// element cannot be placed.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t id);
// Frees particles and emitters and restores the defaults; with relocate (newer-format games) the
// element moves to the current room's depth-0 dynamic layer unless it already sits at depth 0.
void ParticleSystem_Clear(int32_t id, bool relocate);
void ParticleSystem_SetDrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t id, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t id, bool on);
// Writes the depth; newer-format games re-place the element at the next active-list update.
void ParticleSystem_SetDepth(int32_t id, float depth);
// Re-places the system's element on the dynamic layer at its depth (the queued depth changes).
void ParticleSystem_UpdateLayerElement(int32_t id);
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_CountParticles(int32_t id);
// `number` particles of the type at (x, y); a missing system or type is reported on the debug
// console. The colour form then overwrites each new particle's colour.
void ParticleSystem_CreateParticles(int32_t id, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t id, float x, float y, int32_t type, int32_t colour,
                                          int32_t number);

// ---- emitters (first argument the system) ----
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// `number` particles in the emitter's region now; a negative number -n makes one with chance 1/n.
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// ---- the per-step update ----
// Ages, kills (with death particles), spawns, moves and recolours the particles of one system,
// then lets its streaming emitters burst.
void ParticleSystem_Update(int32_t id);
// The game step's last stage before drawing: every system with automatic update, in table order.
void ParticleSystem_UpdateAll();

// ---- inside the library: shared by creation and the update ----
namespace particle_detail {
// Most particles one walk of the update may make: a death or step chain that never dies out
// otherwise never lets the walk end.
inline constexpr int64_t kSpawnBudget = 1000000;
// Appends `number` particles of the (existing) type at (x, y), growing the array by the creation
// rule; none when the count would pass 2^31 - 1. Returns how many were made.
int32_t Append(CParticleSystem* sys, int32_t typeId, const CParticleType& type, float x, float y, int64_t number);
// The end of the life stage's compaction: the window leaves the first `number` records behind
// and holds `count` live ones.
void DropFront(CParticleSystem* sys, int32_t number, int32_t count);
// The type table's slots (ParticleType_TableLength of them), for lookups per particle.
CParticleType* const* TypeTable();
}  // namespace particle_detail
