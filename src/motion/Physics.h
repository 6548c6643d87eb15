// The physics world of a room over Box2D: fixture definitions that scripts and objects describe,
// the bodies they bind to instances (an instance's CPhysicsObject), the 32 collision categories
// that follow the objects' collision events, and the per-step update that steps the world, writes
// bodies back to their instances and turns recorded contacts into collision events.
// Box2D aborts on a failed internal check, so every input is checked here before the library sees
// it, and no script runs while the library is inside a call. Main thread only. Lengths given to
// fixtures and bodies are metres; instances keep pixels (scale = metres per pixel).
#pragma once

#include <cstdint>
#include <unordered_map>

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;
class b2World;
class b2Body;
class b2Joint;
struct b2JointDef;
class b2PolygonShape;
struct PhysicsContactStack;
struct ContactStackEntry;
struct PhysicsBodyFixture;
class CCorvaneContactListener;
class PhysicsContactFilter;
class PhysicsJointListener;
struct PhysicsJointRecord;
struct PhysicsParticles;
class IBuffer;
class CPhysicsDebugRender;
class CSprite;
struct D3DTexture;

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

    // Joints between the bodies of two physics objects. Positions are pixels (converted with the
    // scale here), angles radians, lengths as each says. Each wakes both bodies first and answers
    // the new joint's id, or -1 after a refused input (reported through the check hook; nothing is
    // created) and for a gear over joints that are not revolute or prismatic.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                bool collide);
    // (x1, y1) and (x2, y2) are the local anchors (pixels) in each body's own frame.
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerAngle,
                                float upperAngle, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                bool collide);
    // The axis is a direction (unscaled); the limits are pixels.
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                 bool motor, bool collide);
    // The ground anchors are pixels; the local offsets from each body's origin are metres.
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundX1, float groundY1, float groundX2,
                              float groundY2, float localX1, float localY1, float localX2, float localY2, float ratio,
                              bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, PhysicsJointRecord* joint1,
                            PhysicsJointRecord* joint2, float ratio);
    // `angle`: degrees, the reference angle becomes its negation in radians.
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float angle, float frequency,
                            float dampingRatio, bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool motor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                             bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collide);
    // False when no record has the id; else the joint (and the gears built on it) go with it.
    bool DeleteJoint(int32_t id);
    // Box2D makes the joint (its definition checked by the caller); a record with the next id
    // holds it.
    PhysicsJointRecord* AddJointRecord(const b2JointDef* def, int32_t kind);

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

    // ---- drawing (during a draw event; metres become pixels by dividing by the scale) ----
    // The library's debug view: script bits 1 shapes, 2 joints, 4 centres of mass, 8 bounding
    // boxes; any other bit draws nothing. The renderer's flags are 0 again afterwards.
    void DrawDebug(uint32_t scriptFlags);
    // The particles whose flags are 0 or share a bit with the mask, and whose category is the
    // given one (0: any), as quads of the sprite's frame (the sub-image wrapped into its frames),
    // each in its own colour. Nothing for a sprite without frames or whose frame has no texture.
    void DrawParticles(uint32_t typeMask, int32_t category, const CSprite* sprite, int32_t subImage);
    // The same scaled, turned by `angle` radians, all in one colour (0xBBGGRR) and alpha (0..1).
    void DrawParticlesExt(uint32_t typeMask, int32_t category, const CSprite* sprite, int32_t subImage,
                          float xScale, float yScale, float angle, int32_t colour, float alpha);

    float Scale() const { return m_scale; }
    b2World* World() const { return m_world; }

    PhysicsContactStack* m_contacts = nullptr;        // owned
    ContactStackEntry* m_currentContact = nullptr;   // the entry whose events run
    b2World* m_world = nullptr;                       // owned
    CCorvaneContactListener* m_listener = nullptr;    // owned
    PhysicsContactFilter* m_filter = nullptr;         // owned
    PhysicsJointListener* m_jointListener = nullptr;  // owned: drops the records of joints Box2D destroys
    int32_t m_updateSpeed = 0;
    int32_t m_iterations = 10;
    float m_scale = 0.0f;
    bool m_paused = false;
    CollisionCategory m_categories[kCategoryCount];
    PhysicsParticles* m_particles = nullptr;  // owned; stepped after every library Step
    CPhysicsDebugRender* m_debugRender = nullptr;  // owned; the library's debug drawer

private:
    void Init(float scale, int32_t updateSpeed, int32_t iterations, float gx, float gy);
};

// The per-step update: path motion (moving static and kinematic bodies with their instances),
// then unless paused the sub-steps, the write-back and the collision events.
void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t rate, bool anyPath);

// ---- the bodies of instances ----
// An instance's body and the script fixtures added to it under per-instance ids (from 0, never
// reused while the object lives). The body's user data is the instance, whose physics object link
// points back here. Lengths are metres, angles radians, unless a name says otherwise; every input
// Box2D would abort on (or carry as a NaN into the world) is refused through the check hook and
// changes nothing.
class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t category);
    // Frees the fixture records; the body goes through PhysicsObject_Free.
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // The next id for a script fixture; the record is kept when its parts belong to the body.
    int32_t AddFixture(PhysicsBodyFixture* fixture);
    // False for an id not in the table; else its recorded contacts are cleared and it leaves the
    // body (whose mass is recomputed).
    bool RemoveFixture(int32_t id);
    // 0 for an id not in the table.
    float GetFixtureDensity(int32_t id) const;
    float GetFixtureFriction(int32_t id) const;
    float GetFixtureRestitution(int32_t id) const;
    // A missing id does nothing; a new density recomputes the body's mass.
    void SetFixtureDensity(int32_t id, float value);
    void SetFixtureFriction(int32_t id, float value);
    void SetFixtureRestitution(int32_t id, float value);

    // Act on dynamic bodies only (waking them); a world point, or a point and vector in the body's
    // frame for the local forms.
    void ApplyForce(float x, float y, float fx, float fy);
    void ApplyImpulse(float x, float y, float ix, float iy);
    void ApplyLocalForce(float lx, float ly, float fx, float fy);
    void ApplyLocalImpulse(float lx, float ly, float ix, float iy);
    void ApplyAngularImpulse(float impulse);
    void ApplyTorque(float torque);
    // Box2D's SetMassData: the inertia is about the body's origin, and must stay above
    // mass x |centre|^2.
    void SetMassProperties(float mass, float cx, float cy, float inertia);

    // Moves the body's origin, keeping its angle, and wakes it.
    void SetPosition(float x, float y);
    // Degrees, no sign change; keeps the origin and wakes the body.
    void SetRotation(float degrees);
    // A static body given a speed turns kinematic first.
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void SetAngularDamping(float value);
    void SetLinearDamping(float value);
    void SetBullet(bool on);
    void SetFixedRotation(bool on);
    void SetActive(bool on);

    // The outline of the body's circles and polygons (edges and chains draw nothing) and marks for
    // its revolute, prismatic, distance and pulley joints, in the current draw colour; metres
    // times `pixelsPerMetre`.
    void DrawDebug(float pixelsPerMetre) const;

    b2Body* m_body;
    float m_offsetX, m_offsetY;       // pixels
    float m_previousX, m_previousY;   // metres
    int32_t m_category;
    int32_t m_nextFixtureId = 0;
    std::unordered_map<int32_t, PhysicsBodyFixture*> m_fixtures;
    CPhysicsWorld* m_world;  // the world holding the body

private:
    PhysicsBodyFixture* Fixture(int32_t id) const;
    // The body of a dynamic object, woken; null for any other (or a refused input).
    b2Body* Dynamic() const;
};

// Whether the self instance's fixtures, placed at (x, y) metres turned by `angle` radians,
// overlap any fixture of the other's body where it is; false when either has no physics object.
bool Physics_TestOverlap(CPhysicsWorld* world, CInstance* self, CInstance* other, float x, float y, float angle);

// Frees the instance's physics object (destroying its body in its world) and clears the link.
void Physics_ReleaseInstanceBody(CInstance* instance);
// The record behind a runtime release (the instance is being freed).
void PhysicsObject_Free(CPhysicsObject* object);

// ---- joints ----
// A joint's script record: ids from 1, never reused, in one process-wide table. A record lives as
// long as its joint: deleting the joint, destroying either body (or a joint a gear is built on)
// or freeing the world deletes it.
enum PhysicsJointKind : int32_t {
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointPulley = 4,
    kJointGear = 6,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,  // a distance joint holding only a maximum length
};

struct PhysicsJointRecord {
    CPhysicsWorld* world;
    b2Joint* joint;
    int32_t id;
    int32_t kind;
    // What the script gave for a distance, weld or wheel joint's spring (Box2D keeps stiffness).
    float frequency = 0.0f;
    float dampingRatio = 0.0f;

    // Revolute, prismatic and wheel joints: both bodies woken, the motor switched.
    void EnableMotor(bool on);
    // Properties 0 to 24 of the joint's kind; 0 for any other, and a write to one changes nothing.
    float GetValue(int32_t property) const;
    void SetValue(int32_t property, float value);
};

PhysicsJointRecord* PhysicsJoint_Find(int32_t id);
PhysicsJointRecord* PhysicsJoint_FindByJoint(const b2Joint* joint);
int32_t PhysicsJoint_Count();
// With no joint left in any world, the next joint is numbered 1 again (as in a fresh process).
void PhysicsJoint_RestartIds();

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

// The release of physics objects through the runtime.
void Physics_InstallServices();

// Test hook: called with the time step of every library Step (null: none).
void Physics_SetStepObserver(void (*observer)(float timeStep));

// Benchmark hook: called as each stage of PhysicsWorldUpdate starts, and once more when it ends
// (null: none). The library's steps include the contact listener's recording.
enum PhysicsUpdatePhase : int32_t {
    kPhysicsPhaseSteps,      // the pre-step pass and the library's sub-steps
    kPhysicsPhaseWriteBack,  // bodies to instances
    kPhysicsPhaseEvents,     // the contact stack drained into collision events
    kPhysicsPhaseDone,
};
void Physics_SetPhaseObserver(void (*observer)(PhysicsUpdatePhase phase));

// What physics drawing calls of the graphics layer (the draw colour, lines, triangles, ellipses and
// batch vertices); the defaults are the graphics layer's own, tests swap entries to see what is
// drawn.
struct PhysicsDrawOps {
    void (*setColour)(uint32_t colour);
    void (*line)(float x1, float y1, float x2, float y2);
    void (*triangle)(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
    void (*ellipse)(float x1, float y1, float x2, float y2, bool outline);
    void* (*allocVertices)(int kind, D3DTexture* texture, int formatId, int count);
};
PhysicsDrawOps& Physics_DrawOps();
void Physics_ResetDrawOps();
