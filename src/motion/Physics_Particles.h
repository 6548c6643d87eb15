// The liquid particles of a physics world: one system per world, stepped right after each Box2D
// Step with the same time step. Particles live in contiguous arrays indexed 0..count-1; a group
// owns one contiguous range of them. Each step finds neighbour pairs on a grid of cells one
// diameter wide, pushes apart by pressure from the summed pair weights, damps approaching pairs,
// and meets fixtures through QueryAABB (the body takes the opposite impulse).
// Invariants: a deleted particle is only marked zombie; the next step removes every zombie and
// compacts the arrays in order, so indices change only there (and when two groups join). Pairs
// and contacts are ordered by particle index, never by address, so a step is a pure function of
// the arrays and the bodies. Only the physics modules (and their tests) include this header.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// The particle flag bits scripts pass through unchanged.
inline constexpr uint32_t kParticleWater = 0;
inline constexpr uint32_t kParticleZombie = 1u << 1;   // removed at the next step
inline constexpr uint32_t kParticleWall = 1u << 2;     // never moves
inline constexpr uint32_t kParticleSpring = 1u << 3;   // keeps its distance to group neighbours
inline constexpr uint32_t kParticleElastic = 1u << 4;  // keeps its group's triangles' shape
inline constexpr uint32_t kParticleViscous = 1u << 5;
inline constexpr uint32_t kParticlePowder = 1u << 6;
inline constexpr uint32_t kParticleTensile = 1u << 7;  // surface tension
inline constexpr uint32_t kParticleColourMixing = 1u << 8;

// Group flags.
inline constexpr uint32_t kParticleGroupSolid = 1u << 0;  // other particles are pushed out of it
inline constexpr uint32_t kParticleGroupRigid = 1u << 1;  // moves as one rigid body

struct ParticleColour {
    uint8_t r, g, b, a;
};

struct ParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    ParticleColour colour{0, 0, 0, 0};
    int32_t category = 0;
};

struct ParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    ParticleColour colour{0, 0, 0, 0};
    float strength = 1.0f;
    const b2Shape* shape = nullptr;  // none: an empty group
    bool destroyAutomatically = true;
    int32_t category = 0;
};

class ParticleSystem;

class ParticleGroup {
public:
    int32_t First() const { return m_first; }
    int32_t Count() const { return m_last - m_first; }
    uint32_t GroupFlags() const { return m_groupFlags; }
    int32_t Category() const { return m_category; }
    // The group's transform: as made, then moved with the group while it is rigid.
    b2Vec2 Position() const { return m_transform.p; }
    float Angle() const { return m_transform.q.GetAngle(); }
    // Sums over its particles, taken once per step when asked.
    float Mass() const { return UpdateStatistics(), m_mass; }
    float Inertia() const { return UpdateStatistics(), m_inertia; }
    b2Vec2 Centre() const { return UpdateStatistics(), m_centre; }
    b2Vec2 LinearVelocity() const { return UpdateStatistics(), m_linearVelocity; }
    float AngularVelocity() const { return UpdateStatistics(), m_angularVelocity; }

    // The group table slot that names this group (-1: none); emptied when the group goes.
    int32_t m_slot = -1;

private:
    friend class ParticleSystem;
    void UpdateStatistics() const;

    ParticleSystem* m_system = nullptr;
    int32_t m_first = 0;
    int32_t m_last = 0;
    uint32_t m_groupFlags = 0;
    float m_strength = 1.0f;
    int32_t m_category = 0;
    bool m_destroyAutomatically = true;
    b2Transform m_transform;
    mutable uint32_t m_statsStamp = ~0u;
    mutable float m_mass = 0.0f, m_inertia = 0.0f, m_angularVelocity = 0.0f;
    mutable b2Vec2 m_centre{0.0f, 0.0f}, m_linearVelocity{0.0f, 0.0f};
};

class ParticleSystem {
public:
    static constexpr int32_t kInvalidIndex = -1;

    explicit ParticleSystem(b2World* world);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // The new particle's index, or -1 at the maximum count.
    int32_t CreateParticle(const ParticleDef& def);
    // Marks it zombie; indices outside 0..count-1 are ignored.
    void DestroyParticle(int32_t index);
    // Marks every particle inside the shape (placed by `xf`); the number marked.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    // The lattice of the definition's shape filled with particles (fewer at the maximum count).
    ParticleGroup* CreateParticleGroup(const ParticleGroupDef& def);
    // b's particles join a (the arrays are reordered so they follow a's); b is destroyed.
    void JoinParticleGroups(ParticleGroup* a, ParticleGroup* b);
    void DestroyParticlesInGroup(ParticleGroup* group);
    void SetGroupFlags(ParticleGroup* group, uint32_t flags);
    // Called with each group the system destroys just before it is freed: a group joined into
    // another, and every empty group with destroy-automatically set when a step removes zombies
    // (so one made empty, without a shape, lasts until particles are next removed).
    void SetGroupDestroyedCallback(void (*callback)(void* context, ParticleGroup* group), void* context);

    // One step of `dt` seconds: zombies removed, then the forces, the fixtures and the moves.
    void Solve(float dt);

    int32_t Count() const { return m_count; }
    int32_t MaxCount() const { return m_maxCount; }
    // 0 or less: no limit. A limit below the count refuses new particles until the count drops.
    void SetMaxCount(int32_t count) { m_maxCount = count; }
    float Radius() const { return 0.5f * m_diameter; }
    void SetRadius(float radius);  // > 0 and finite: the caller checks
    float Density() const { return m_density; }
    void SetDensity(float density) { m_density = density; }  // > 0 and finite: the caller checks
    float Damping() const { return m_damping; }
    void SetDamping(float damping) { m_damping = damping; }
    float GravityScale() const { return m_gravityScale; }
    void SetGravityScale(float scale) { m_gravityScale = scale; }
    // The lattice step of groups and the mass of one particle.
    float Stride() const { return kStride * m_diameter; }
    float ParticleMass() const { return m_density * Stride() * Stride(); }
    const std::vector<ParticleGroup*>& Groups() const { return m_groups; }

    // The particle arrays (count entries each).
    const uint32_t* Flags() const { return m_flags.data(); }
    uint32_t* Flags() { return m_flags.data(); }
    const b2Vec2* Positions() const { return m_position.data(); }
    const b2Vec2* Velocities() const { return m_velocity.data(); }
    const ParticleColour* Colours() const { return m_colour.data(); }
    const int32_t* Categories() const { return m_category.data(); }
    ParticleGroup* const* GroupOf() const { return m_group.data(); }

    // Particle pairs found by the last step (a < b, ordered by a then b) and particle-fixture
    // contacts (ordered by particle index, then fixture in query order). Read by tests and the benchmark.
    struct Contact {
        int32_t a, b;
        float weight;   // 1 - distance / diameter
        b2Vec2 normal;  // from a to b
        uint32_t flags;
    };
    struct BodyContact {
        int32_t index;
        b2Body* body;
        b2Fixture* fixture;
        float weight;
        b2Vec2 normal;  // from the particle into the fixture
        float mass;     // the pair's effective mass along the normal
    };
    const std::vector<Contact>& Contacts() const { return m_contacts; }
    const std::vector<BodyContact>& BodyContacts() const { return m_bodyContacts; }

    // The lattice step of groups, in diameters.
    static constexpr float kStride = 0.75f;
    // Beyond any maximum count: what the arrays may hold at most.
    static constexpr int32_t kHardLimit = 1 << 22;

private:
    friend class ParticleGroup;
    struct Pair {
        int32_t a, b;
        uint32_t flags;
        float strength;
        float distance;
    };
    struct Triad {
        int32_t a, b, c;
        uint32_t flags;
        float strength;
        b2Vec2 pa, pb, pc;  // offsets from the triangle's centre when made
    };
    // A particle in cell order, with a copy of its position so neighbour tests read memory in order.
    struct Proxy {
        uint64_t key;
        int32_t index;
        float x, y;
    };

    void Reserve(int32_t capacity);
    void RemoveZombies();
    void DestroyGroup(ParticleGroup* group);
    // Reorders the arrays: newIndex[old] = new; the arrays, pairs, triads and group ranges follow.
    void Permute(const std::vector<int32_t>& newIndex);
    void RefreshFlags();
    int32_t RefuseAt() const;

    void SortProxies(int32_t first, int32_t last, float reach);
    // Every pair of particles of [first, last) closer than `reach` (a < b, ordered by a then b).
    // Leaves the proxies sorted on cells of `reach`.
    void FindPairs(int32_t first, int32_t last, float reach, std::vector<Contact>& out);
    void UpdateContacts();
    void UpdateBodyContacts();
    template <typename Visit>
    void ForEachInBox(const b2AABB& box, Visit&& visit) const;

    // Springs between neighbours and elastic triangles of [first, last); with split >= 0 (a join)
    // only those reaching across it.
    void MakePairsAndTriads(int32_t first, int32_t last, int32_t split, float strength);
    void ComputeDepth(ParticleGroup* group);

    void SolveViscous();
    void SolvePowder(float dt);
    void SolveTensile(float dt);
    void SolveSolid(float dt);
    void SolveColourMixing();
    void SolvePressure(float dt);
    void SolveDamping(float dt);
    void SolveElastic(float dt);
    void SolveSpring(float dt);
    void LimitVelocity(float dt);
    void SolveCollision(float dt);
    void SolveRigid(float dt);
    void SolveWall();

    b2World* m_world;
    float m_diameter = 1.0f;
    float m_inverseDiameter = 1.0f;
    float m_density = 1.0f;
    float m_gravityScale = 1.0f;
    float m_damping = 1.0f;
    int32_t m_maxCount = 0;
    // Strengths of the forces (the reference library's defaults).
    float m_pressureStrength = 0.05f;
    float m_elasticStrength = 0.25f;
    float m_springStrength = 0.25f;
    float m_viscousStrength = 0.25f;
    float m_tensionStrengthA = 0.1f;
    float m_tensionStrengthB = 0.2f;
    float m_powderStrength = 0.5f;
    float m_ejectionStrength = 0.5f;
    float m_colourMixingStrength = 0.5f;

    int32_t m_count = 0;
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position;
    std::vector<b2Vec2> m_velocity;
    std::vector<ParticleColour> m_colour;
    std::vector<int32_t> m_category;
    std::vector<ParticleGroup*> m_group;
    std::vector<float> m_depth;  // solid groups: distance inside the group's surface
    // Per-step scratch, count entries each.
    std::vector<float> m_weight;  // summed contact weights, then the pressure
    std::vector<b2Vec2> m_accumulation;

    uint32_t m_allFlags = 0;
    uint32_t m_allGroupFlags = 0;
    uint32_t m_stamp = 0;  // advanced by every step and reorder: group statistics go stale

    std::vector<Proxy> m_proxies;
    // The proxies hold every particle in last step's order: the next sort starts nearly done.
    bool m_proxiesWhole = false;
    float m_proxyReach = 0.0f;
    std::vector<Contact> m_contacts;
    std::vector<Contact> m_scratchContacts;
    std::vector<int32_t> m_bucket;
    std::vector<BodyContact> m_bodyContacts;
    std::vector<Pair> m_pairs;
    std::vector<Triad> m_triads;
    std::vector<ParticleGroup*> m_groups;  // in creation order

    void (*m_groupDestroyed)(void*, ParticleGroup*) = nullptr;
    void* m_groupDestroyedContext = nullptr;
};

// Signed distance from a point to a fixture's child shape (negative inside a circle or polygon)
// and the unit normal pointing out of the shape toward the point.
void Particle_FixtureDistance(const b2Fixture* fixture, int32_t child, b2Vec2 p, float* distance,
                              b2Vec2* normal);

// What a world keeps of its particles: the system, the group definition scripts describe between
// begin and end (it persists from group to group, its shape until replaced) and the group table
// (a script's group id indexes it; empty slots are null).
struct PhysicsParticles {
    explicit PhysicsParticles(b2World* world);
    ~PhysicsParticles();
    PhysicsParticles(const PhysicsParticles&) = delete;
    PhysicsParticles& operator=(const PhysicsParticles&) = delete;

    ParticleSystem system;
    ParticleGroupDef groupDef;
    b2Shape* groupShape = nullptr;  // owned: a circle or a polygon
    std::vector<ParticleGroup*> groups;
};
