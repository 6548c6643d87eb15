// A room with a physics world (scale 0.1 m per pixel) for the physics tests: objects taking part
// in physics, collision events between them, boxes and balls bound to instances, frames stepped
// at a rate, and the time step of every Box2D step recorded.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/EventWorld.h"
#include "motion/Physics_Internal.h"
#include "room/Room_Physics.h"

constexpr int32_t kCollision = 4;
constexpr float kScale = 0.1f;

class PhysicsScene : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        Room_InstallPhysicsHost();
        g_RuntimeServices.freePhysicsObject = PhysicsObject_Free;
        Physics_SetAssertHook();
        NewWorld(60);
        s_steps.clear();
        Physics_SetStepObserver([](float dt) { s_steps.push_back(dt); });
    }
    void TearDown() override {
        delete m_room.physicsWorld;
        m_room.physicsWorld = nullptr;
        PhysicsFixture_DeleteAll();
        Physics_SetStepObserver(nullptr);
        Physics_ResetHost();
        Physics_ResetAssertHook();
        EventWorld::TearDown();
    }
    void NewWorld(int32_t updateSpeed) {
        delete m_room.physicsWorld;
        world = new CPhysicsWorld(kScale, updateSpeed);
        m_room.physicsWorld = world;
    }
    // Objects taking part in physics; `Collide(a, b)` gives a a collision event with b.
    int32_t Obj() {
        const int32_t index = AddObject({});
        Object_Get(index)->m_usesPhysics = true;
        return index;
    }
    void Collide(int32_t a, int32_t b) {
        Object_Get(a)->AddOwnEvent(kCollision, b, nullptr);
        CreateColPairs();
    }
    // A ground object and a ball object with collision events for each other.
    std::pair<int32_t, int32_t> GroundAndBall() {
        const int32_t ground = Obj(), ball = Obj();
        Collide(ball, ground);
        Collide(ground, ball);
        return {ground, ball};
    }
    CInstance* Bind(int32_t object, float x, float y, CPhysicsFixture* f) {
        CInstance* inst = Make(object, x, y, true);
        EXPECT_GE(world->BindFixture(f, inst, 0.0f, 0.0f, false), 0);
        return inst;
    }
    // A box of half extents (pixels) and a ball of radius (pixels); density 0 makes them static.
    CInstance* Box(int32_t object, float x, float y, float hw, float hh, float density = 0.0f, bool sensor = false) {
        CPhysicsFixture* f = PhysicsFixture_Create();
        f->SetBoxShape(hw * kScale, hh * kScale);
        f->density = density;
        f->sensor = sensor;
        return Bind(object, x, y, f);
    }
    CInstance* Ball(int32_t object, float x, float y, float r, float density = 1.0f) {
        CPhysicsFixture* f = PhysicsFixture_Create();
        f->SetCircleShape(r * kScale);
        f->density = density;
        return Bind(object, x, y, f);
    }
    void Frames(int32_t n, int32_t rate = 60, bool anyPath = false) {
        for (int32_t i = 0; i < n; ++i) PhysicsWorldUpdate(world, rate, anyPath);
    }
    std::vector<EventRun> CollisionRuns() const {
        std::vector<EventRun> out;
        for (const EventRun& r : s_runs)
            if (r.type == kCollision) out.push_back(r);
        return out;
    }
    static b2Body* BodyOf(const CInstance* inst) {
        return inst->m_pPhysicsObject ? inst->m_pPhysicsObject->m_body : nullptr;
    }
    int32_t Bodies() const { return world->World()->GetBodyCount(); }
    // A wide static ground with two balls resting on it, ground and balls with events for each other.
    CInstance* TwoBallsOnAGround() {
        const auto [ground, ball] = GroundAndBall();
        CInstance* g = Box(ground, 200, 200, 200, 10);
        Ball(ball, 100, 180, 10);
        Ball(ball, 300, 180, 10);
        return g;
    }

    CPhysicsWorld* world = nullptr;
    static inline std::vector<float> s_steps;
};
