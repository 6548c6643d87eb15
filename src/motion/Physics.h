// The physics world of a room over Box2D: fixture definitions that scripts and objects describe,
// the bodies they bind to instances (an instance's CPhysicsObject), the 32 collision categories
// that follow the objects' collision events, and the per-step update that steps the world, writes
// bodies back to their instances and turns recorded contacts into collision events.
// Box2D aborts on a failed internal check, so every input is checked here before the library sees
// it, and no script runs while the library is inside a call. Main thread only. Lengths given to
// fixtures and bodies are metres; instances keep pixels (scale = metres per pixel).
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;
class b2World;
class b2Body;
class b2PolygonShape;
struct PhysicsContactStack;
struct ContactStackEntry;
struct PhysicsBodyFixture;
class CCorvaneContactListener;
class PhysicsContactFilter;
struct PhysicsParticles;
class IBuffer;

// ---- fixture definitions ----
// A shape and material that can be bound to any number of instances. The definition keeps its
// shape unshifted; binding translates a copy.
class CPhysicsFixture {
public:
    enum ShapeKind : int32_t { kNoShape = -1, kCircle, kBox, kEdge, kPolygon, kChain };
    struct Point {
        float x, y;
    };

    // A definition outside the table (the object settings' temporary one); id 0.
    CPhysicsFixture();
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Each replaces the shape whole, dropping the points collected for the old one.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // False when the shape takes no (more) points; raises for no shape and for a concave polygon
    // (that point is kept).
    bool AddPoint(float x, float y);
    // Builds the polygon of the collected points ("Too few vertices in polygon shape fixture for
    // %s" with two or fewer, naming the instance's object); false when it raised.
    bool Finalise(CInstance* instance);

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    int32_t pointCount = 0;
    int32_t pointCapacity = 0;
    Point* points = nullptr;  // owned; edges keep their 2 end points
    bool kinematic = false;
    bool chainLoop = false;
    int32_t id = 0;
    // The definition's material and filter (category and mask are 32 bits wide).
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    uint32_t categoryBits = 1;
    uint32_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;

    ShapeKind shape = kNoShape;
    float radius = 0.0f;                     // circle
    float halfWidth = 0.0f, halfHeight = 0.0f;  // box
    b2PolygonShape* polygon = nullptr;       // owned: the polygon built by Finalise
    bool polygonBuilt = false;               // the polygon matches the points
};

// A new definition with the next id (the first is 1; ids are never reused), in the table.
CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// False when no definition has the id; else it leaves the table and is deleted. Bodies made from
// it keep their fixtures.
bool PhysicsFixture_Delete(int32_t id);
// Deletes a definition made outside the table.
void PhysicsFixture_Delete(CPhysicsFixture* fixture);
// Deletes every definition (process exit) and starts the ids again at 1.
void PhysicsFixture_DeleteAll();

// ---- the world of a room ----
struct CollisionCategory {
    int32_t objectIndex = -1;  // -1: free
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
};

class CPhysicsWorld {
public:
    static constexpr int32_t kCategoryCount = 32;

    // Gravity (0, 10); iterations 10.
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // The source's scale, update speed, iterations and gravity; none of its bodies or categories.
    static CPhysicsWorld* CreateCopy(const CPhysicsWorld* source);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Metres per second squared; a non-zero gravity wakes every dynamic body. Raises for a
    // number that is not finite and keeps the old gravity.
    void SetGravity(float x, float y);
    void GetGravity(float* x, float* y) const;

    // The object's body destroyed in this world, with its contacts cleared from the stack.
    void DestroyBody(CPhysicsObject* object);
    // Every side of the recorded contacts (and of the one whose events run) holding the fixture
    // is cleared: no event and no query reaches it any more.
    void ClearContactFixture(const PhysicsBodyFixture* fixture);

    // The category of an object's instances, made on first use; -1 for an object without
    // collision events, or when all 32 are taken (a runtime error names the object).
    int32_t AssignCollisionCategory(int32_t objectIndex);
    // Adds the definition's shape to the instance's body, making the body on first use. (ox, oy):
    // pixels; with `objectShape` the body's origin is offset and the write-back adds it again,
    // else the shape itself is shifted. The per-instance fixture id, or -1 after a runtime error.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float ox, float oy, bool objectShape);
    // Every instance body's fixtures take their category's bits and mask again.
    void RefreshCollisionFilters();

    // Contact queries, valid while a collision event of the step runs (0 / false otherwise).
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;   // pixels
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;  // unit

    // ---- liquid particles and particle groups ----
    // Pixels, pixels per second and degrees in and out (metres, radians inside); colours are
    // 0xBBGGRR with an alpha of 0..1. A group id indexes the world's group table.
    // The new particle's index, or -1 at the maximum count.
    int32_t CreateParticle(uint32_t flags, float x, float y, float xv, float yv, int32_t colour, float alpha,
                           int32_t category);
    // Deletes take effect at the next step, which removes the particles and compacts the indices.
    void DeleteParticle(int32_t index);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlesInCircle(float x, float y, float radius);
    // The first min(n, 8) of n points (x, y pairs); fewer than 3 fail the polygon check.
    void DeleteParticlesInPolygon(const float* xy, int32_t n);
    // Category 0: every particle.
    void SetCategoryParticleFlags(int32_t category, uint32_t flags);
    void SetParticleFlags(int32_t index, uint32_t flags);
    // The group definition: each begin overwrites what it names; the shape stays until replaced.
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xv,
                            float yv, float angularVelocity, int32_t colour, float alpha, float strength,
                            int32_t category);
    void SetGroupCircle(float radius);
    void SetGroupBox(float halfWidth, float halfHeight);
    void SetGroupPolygon();
    void AddGroupPoint(float x, float y);
    // The new group's id (the first free slot; the table grows by half when full), or -1 when the
    // definition failed its checks.
    int32_t EndParticleGroup();
    void JoinParticleGroups(int32_t a, int32_t b);
    void DeleteParticleGroup(int32_t index);
    // Group queries: 0 for an id without a group.
    int32_t GetGroupCount(int32_t index) const;
    uint32_t GetGroupFlags(int32_t index) const;
    void SetGroupFlags(int32_t index, uint32_t flags);
    float GetGroupAngle(int32_t index) const;            // degrees
    float GetGroupAngularVelocity(int32_t index) const;  // degrees per second
    float GetGroupCentreX(int32_t index) const;
    float GetGroupCentreY(int32_t index) const;
    float GetGroupVelocityX(int32_t index) const;
    float GetGroupVelocityY(int32_t index) const;
    float GetGroupX(int32_t index) const;
    float GetGroupY(int32_t index) const;
    float GetGroupMass(int32_t index) const;
    float GetGroupInertia(int32_t index) const;
    // Fields (1 flags, 2 position, 4 velocity, 8 colour, 16 category) of particles first..last-1
    // written at the buffer's position, which is put back afterwards; a bad range writes nothing.
    void WriteParticleData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t last);
    void WriteAllParticleData(IBuffer* buffer, uint32_t fields);
    void WriteGroupParticleData(IBuffer* buffer, uint32_t fields, int32_t group);
    void WriteOneParticleData(IBuffer* buffer, uint32_t fields, int32_t index);
    // World-wide particle settings (the radius in pixels).
    int32_t GetParticleCount() const;
    int32_t GetParticleMaxCount() const;
    void SetParticleMaxCount(int32_t count);
    float GetParticleRadius() const;
    void SetParticleRadius(float radius);
    float GetParticleDensity() const;
    void SetParticleDensity(float density);
    float GetParticleDamping() const;
    void SetParticleDamping(float damping);
    float GetParticleGravityScale() const;
    void SetParticleGravityScale(float scale);

    float Scale() const { return m_scale; }
    b2World* World() const { return m_world; }

    PhysicsContactStack* m_contacts = nullptr;        // owned
    ContactStackEntry* m_currentContact = nullptr;   // the entry whose events run
    b2World* m_world = nullptr;                       // owned
    CCorvaneContactListener* m_listener = nullptr;    // owned
    PhysicsContactFilter* m_filter = nullptr;         // owned
    int32_t m_updateSpeed = 0;
    int32_t m_iterations = 10;
    float m_scale = 0.0f;
    bool m_paused = false;
    CollisionCategory m_categories[kCategoryCount];
    PhysicsParticles* m_particles = nullptr;  // owned; stepped after every library Step

private:
    void Init(float scale, int32_t updateSpeed, int32_t iterations, float gx, float gy);
};

// The per-step update: path motion (moving static and kinematic bodies with their instances),
// then unless paused the sub-steps, the write-back and the collision events.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t rate, bool anyPath);

// ---- the bodies of instances ----
// Frees the instance's physics object (destroying its body in its world) and clears the link.
void Physics_ReleaseInstanceBody(CInstance* instance);
// The record behind a runtime release (the instance is being freed).
void PhysicsObject_Free(CPhysicsObject* object);

// ---- failed checks ----
// Checks refuse what would make Box2D abort and report the condition through the hook: after
// Physics_SetAssertHook a runtime error "%ls %s" (the condition, an empty extra text), before it a
// debug-console line. Start-up installs the hook.
void Physics_SetAssertHook();
// Back to the console line (as before start-up installs the hook).
void Physics_ResetAssertHook();
void Physics_ReportFailedCheck(const wchar_t* condition);

// ---- what physics calls outside its library ----
// The current room and the game's instances, objects and events. Installed at start-up by the
// rooms; the defaults know no room, no objects and no pairs.
struct PhysicsHost {
    CPhysicsWorld* (*currentWorld)();     // the current room's world, or none
    CInstance* (*firstActive)();          // the current room's first active instance
    bool (*followPath)(CInstance* instance);  // one path step; true at the path's end
    void (*performEvent)(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
    void (*setImageAngle)(CInstance* instance, float degrees);
    void (*markDirty)(CInstance* instance);  // bounding box dirty, queued for the collision tree
    bool (*objectExists)(int32_t objectIndex);
    int32_t (*objectParent)(int32_t objectIndex);  // -1 for none
    const char* (*objectName)(int32_t objectIndex);
    // The collision pair set in its table order: calls `visit` with each pair until it returns.
    void (*forEachPair)(void* context, void (*visit)(void* context, int32_t a, int32_t b));
    int32_t (*pairCount)();
};
PhysicsHost& Physics_Host();
void Physics_ResetHost();

// The release of physics objects through the runtime, and the phy_ variables' world, body and
// contact readers.
void Physics_InstallServices();

// Test hook: called with the time step of every library Step (null: none).
void Physics_SetStepObserver(void (*observer)(float timeStep));
