// Joints between the bodies of two instances, known to scripts by ids from one process-wide table
// (from 1, never reused), and their numbered properties. Box2D 2.4 holds what the scripts' joint
// kinds describe in its own form: a rope is a distance joint with only a maximum length (its
// record keeps kind 10); a frequency and damping ratio become a stiffness and damping from the
// bodies' masses (the record keeps both for reads); a rigid distance joint holds its length as
// its minimum and maximum, a soft one leaves them wide. A record never outlives its joint: Box2D
// says goodbye to the joints it destroys with a body, and a gear goes before the joints it gears.
#include <cmath>
#include <map>
#include <vector>

#include "motion/Physics_Internal.h"

namespace {

constexpr float kPi = 3.1415927f;
// The widest a soft distance joint's limits go (Box2D 2.4.0's b2_huge): finite, so the limit
// terms of its solver stay numbers.
constexpr float kHuge = 100000.0f;

// Ordered by id: walks over the table never follow addresses.
std::map<int32_t, PhysicsJointRecord*> s_joints;
// The last id handed out. AddJointRecord raises it before use, so the first joint gets 1, and the
// -1 that the Create methods return on failure can never name a record.
int32_t s_lastId = 0;

// Each joint made by AddJointRecord carries its record's address as an integer in its user data. A
// joint whose user data is 0 gives null, so callers test the result.
PhysicsJointRecord* RecordOf(const b2Joint* joint) {
    return reinterpret_cast<PhysicsJointRecord*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

// Drops the record only and leaves the Box2D joint alone. The id is read for the erase before the
// delete, and afterwards every pointer to the record is dead, so callers first copy out what they
// still need.
void Forget(PhysicsJointRecord* record) {
    s_joints.erase(record->id);
    delete record;
}

// Tells whether a gear could be built on the joint, not whether one is: Box2D gears accept only
// revolute and prismatic joints. It spares other joints the search through the world's joint list.
bool Geared(const b2Joint* joint) {
    return joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint;
}

// The gears built on the joint are destroyed with their records (in the world's joint order).
void DeleteGearsOn(b2World* world, const b2Joint* geared) {
    // The gears are gathered first and destroyed afterwards, because DestroyJoint frees the joint
    // and the walk would then read its next pointer from freed memory.
    std::vector<b2Joint*> gears;
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() != e_gearJoint) continue;
        auto* gear = static_cast<b2GearJoint*>(j);
        if (gear->GetJoint1() == geared || gear->GetJoint2() == geared) gears.push_back(j);
    }
    for (b2Joint* gear : gears) {
        // The record is found through the joint's user data, so this has to come before
        // DestroyJoint. Box2D does not call SayGoodbye for a joint destroyed directly, so nothing
        // else would free the record.
        if (PhysicsJointRecord* record = RecordOf(gear)) Forget(record);
        world->DestroyJoint(gear);
    }
}

// Both objects and their bodies must be non-null; the Create methods call this only once
// CheckBodies and their other checks have passed, so a refused joint wakes nobody.
void Wake(const CPhysicsObject* a, const CPhysicsObject* b) {
    a->m_body->SetAwake(true);
    b->m_body->SetAwake(true);
}

void WakeBodies(b2Joint* joint) {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

// Box2D's spring from a frequency and damping ratio; none (rigid) for a frequency not above 0.
void Spring(bool angular, float frequency, float dampingRatio, const b2Body* a, const b2Body* b, float* stiffness,
            float* damping) {
    *stiffness = *damping = 0.0f;
    // With no frequency both results stay 0, whatever the damping ratio. Otherwise Box2D works
    // from the effective mass: two 2 kg bodies give 1 kg, so a linear spring of 1 Hz and ratio 0.5
    // gets a stiffness of about 39.5 and a damping of about 6.28. The angular form uses rotational
    // inertia instead.
    if (!(frequency > 0.0f)) return;
    if (angular) b2AngularStiffness(*stiffness, *damping, frequency, dampingRatio, a, b);
    else b2LinearStiffness(*stiffness, *damping, frequency, dampingRatio, a, b);
}

// A rigid distance joint holds its length as minimum and maximum; a soft one lets its spring act.
void HoldDistance(b2DistanceJoint* joint, bool rigid) {
    // The minimum is cleared first because Box2D keeps the maximum from going below it. Shortening
    // a rigid joint from 5 to 3 with the minimum still at 5 would leave the maximum at 5.
    joint->SetMinLength(0.0f);
    if (rigid) {
        joint->SetMaxLength(joint->GetLength());
        joint->SetMinLength(joint->GetLength());
    } else {
        joint->SetMaxLength(kHuge);
    }
}

// The shared gate of the Create methods. A missing object or body is refused silently, while
// bodies of another world or the same body twice are also reported. It stands first in each
// condition, so later steps can use both bodies without testing them again.
bool CheckBodies(const CPhysicsWorld* world, const CPhysicsObject* a, const CPhysicsObject* b) {
    if (!a || !b || !a->m_body || !b->m_body) return false;
    if (a->m_world != world || b->m_world != world) {
        Physics_ReportFailedCheck(L"bodyA->GetWorld() == this && bodyB->GetWorld() == this");
        return false;
    }
    if (a->m_body == b->m_body) {
        Physics_ReportFailedCheck(L"def->bodyA != def->bodyB");
        return false;
    }
    return true;
}

}  // namespace

// ---- the table ----

PhysicsJointRecord* PhysicsJoint_Find(int32_t id) {
    // Any id without a live record gives null, including -1 and the ids of deleted joints.
    const auto found = s_joints.find(id);
    return found == s_joints.end() ? nullptr : found->second;
}

PhysicsJointRecord* PhysicsJoint_FindByJoint(const b2Joint* joint) { return joint ? RecordOf(joint) : nullptr; }

// Counts the joints of all worlds together, since they share one table.
int32_t PhysicsJoint_Count() { return int32_t(s_joints.size()); }

void PhysicsJoint_RestartIds() {
    // Numbering starts over only when no record is left, so two live joints can never share an id.
    // After ids 1 to 7 have all been deleted the next joint is 1 again; with one of them alive it
    // is 8.
    if (s_joints.empty()) s_lastId = 0;
}

// Box2D calls this for joints it destroys along with a body, just before it frees them. Only the
// record may go here, since Box2D destroys the joint itself.
void PhysicsJointListener::SayGoodbye(b2Joint* joint) {
    if (PhysicsJointRecord* record = RecordOf(joint)) Forget(record);
}

// Must run before the body is destroyed. Box2D would take the body's revolute and prismatic joints
// with it, and a gear built on one of them would be left pointing at a freed joint.
void PhysicsJoint_BeforeBodyDestroyed(b2World* world, b2Body* body) {
    std::vector<const b2Joint*> geared;
    // The joints are listed before any gear is deleted, because a gear can have an edge in this
    // same list and deleting it would change the list under the walk. Gears are left out, so no
    // listed joint is freed by the loop below.
    for (const b2JointEdge* e = body->GetJointList(); e; e = e->next)
        if (Geared(e->joint)) geared.push_back(e->joint);
    for (const b2Joint* joint : geared) DeleteGearsOn(world, joint);
}

// Frees the records of one world without touching its joints, whose user data then points at freed
// memory. The world's joints must not be looked up through PhysicsJoint_FindByJoint afterwards.
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world) {
    for (auto it = s_joints.begin(); it != s_joints.end();) {
        if (it->second->world == world) {
            delete it->second;
            // Erasing makes the current iterator invalid, so the walk goes on from the one that
            // erase returns.
            it = s_joints.erase(it);
        } else {
            ++it;
        }
    }
}

// The last step of each Create method, which has checked the input by then. It ties the two sides
// together: the record points to the joint, the joint's user data to the record, and the table
// finds the record by id.
PhysicsJointRecord* CPhysicsWorld::AddJointRecord(const b2JointDef* def, int32_t kind) {
    auto* record = new PhysicsJointRecord{this, nullptr, ++s_lastId, kind};
    // Box2D creates no joint while the world is stepping, and the result is used at once on the
    // next line, so joints must be created outside the step and its contact callbacks.
    record->joint = m_world->CreateJoint(def);
    record->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record);
    s_joints.emplace(record->id, record);
    return record;
}

bool CPhysicsWorld::DeleteJoint(int32_t id) {
    PhysicsJointRecord* record = PhysicsJoint_Find(id);
    if (!record) return false;
    // The joint lives in the world that made it, which may not be this one.
    b2World* world = record->world->m_world;
    // World and joint are copied out before Forget frees the record that holds them.
    b2Joint* joint = record->joint;
    // Gears go first, while the joint they refer to still exists. A gear passed to this method is
    // not itself geared, so it skips the search.
    if (Geared(joint)) DeleteGearsOn(world, joint);
    Forget(record);
    world->DestroyJoint(joint);
    return true;
}

// ---- creation ----

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                           bool collide) {
    // Positions come in pixels and m_scale turns them into metres: at a scale of 0.1, x = 320
    // becomes 32. The checks look at the scaled values, so a product that overflowed is refused
    // too.
    const float v[] = {x1 * m_scale, y1 * m_scale, x2 * m_scale, y2 * m_scale};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 4, L"anchorA.IsValid() && anchorB.IsValid()") ||
        !physics_check::Lengths(v, 4)) return -1;
    Wake(a, b);
    b2DistanceJointDef d;
    // Both anchors are world points. Initialize turns them into body-local ones and takes the
    // distance between them as the joint's length, so anchors 100 pixels apart at a scale of 0.1
    // make a 10 metre joint. No stiffness is set, so the joint starts rigid.
    d.Initialize(a->m_body, b->m_body, b2Vec2(v[0], v[1]), b2Vec2(v[2], v[3]));
    d.collideConnected = collide;
    return AddJointRecord(&d, kJointDistance)->id;
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                       float maxLength, bool collide) {
    // These anchors are offsets from each body's origin, not world points as for the distance
    // joint. They are scaled to metres all the same, as is the maximum length.
    const float v[] = {x1 * m_scale, y1 * m_scale, x2 * m_scale, y2 * m_scale, maxLength * m_scale};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 5, L"localAnchorA.IsValid() && localAnchorB.IsValid() && b2IsValid(maxLength)") ||
        !physics_check::Lengths(v, 5))
        return -1;
    Wake(a, b);
    b2DistanceJointDef d;
    d.bodyA = a->m_body;
    d.bodyB = b->m_body;
    d.localAnchorA.Set(v[0], v[1]);
    d.localAnchorB.Set(v[2], v[3]);
    // With no stiffness and a minimum below the maximum, only the upper limit pulls: the bodies
    // move freely until they are maxLength apart. A limit of 200 pixels at a scale of 0.1 is 20
    // metres.
    d.minLength = 0.0f;
    d.maxLength = v[4];
    d.length = v[4];
    d.stiffness = 0.0f;
    d.damping = 0.0f;
    d.collideConnected = collide;
    return AddJointRecord(&d, kJointRope)->id;
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerAngle,
                                           float upperAngle, bool limit, float maxMotorTorque, float motorSpeed,
                                           bool motor, bool collide) {
    // Only the anchor is scaled. The angles go to Box2D as they come, in radians, whereas
    // properties 19 and 20 read and write the same limits in degrees.
    const float v[] = {x * m_scale, y * m_scale, lowerAngle, upperAngle, maxMotorTorque, motorSpeed};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 6, L"anchor.IsValid() && b2IsValid(lowerAngle) && b2IsValid(upperAngle) && b2IsValid(maxMotorTorque) && b2IsValid(motorSpeed)") ||
        !physics_check::Lengths(v, 2))
        return -1;
    Wake(a, b);
    b2RevoluteJointDef d;
    // Initialize also records the present angle between the bodies as the reference, so the
    // joint's angle is 0 at creation and both limits count from there.
    d.Initialize(a->m_body, b->m_body, b2Vec2(v[0], v[1]));
    d.lowerAngle = lowerAngle;
    d.upperAngle = upperAngle;
    d.enableLimit = limit;
    d.maxMotorTorque = maxMotorTorque;
    d.motorSpeed = motorSpeed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    return AddJointRecord(&d, kJointRevolute)->id;
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX,
                                            float axisY, float lower, float upper, bool limit, float maxMotorForce,
                                            float motorSpeed, bool motor, bool collide) {
    // The axis is a direction, so it is not scaled, while the two travel limits are distances and
    // become metres.
    const float v[] = {x * m_scale, y * m_scale, axisX, axisY, lower * m_scale, upper * m_scale, maxMotorForce, motorSpeed};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 8, L"anchor.IsValid() && axis.IsValid() && b2IsValid(lowerTranslation) && b2IsValid(upperTranslation) && b2IsValid(maxMotorForce) && b2IsValid(motorSpeed)") ||
        !physics_check::Lengths(v, 2))
        return -1;
    // Tested even when the limit is switched off. Equal limits pass; 50 and -50 at a scale of 0.1
    // become 5 and -5 and are refused, with neither body woken.
    if (!(v[4] <= v[5])) {
        Physics_ReportFailedCheck(L"m_lowerTranslation <= m_upperTranslation");
        return -1;
    }
    Wake(a, b);
    b2PrismaticJointDef d;
    d.Initialize(a->m_body, b->m_body, b2Vec2(v[0], v[1]), b2Vec2(axisX, axisY));
    d.lowerTranslation = v[4];
    d.upperTranslation = v[5];
    d.enableLimit = limit;
    d.maxMotorForce = maxMotorForce;
    d.motorSpeed = motorSpeed;
    d.enableMotor = motor;
    d.collideConnected = collide;
    return AddJointRecord(&d, kJointPrismatic)->id;
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundX1, float groundY1,
                                         float groundX2, float groundY2, float localX1, float localY1, float localX2,
                                         float localY2, float ratio, bool collide) {
    const float v[] = {groundX1 * m_scale, groundY1 * m_scale, groundX2 * m_scale, groundY2 * m_scale,
                       localX1,            localY1,            localX2,            localY2,
                       ratio};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 9, L"groundAnchorA.IsValid() && groundAnchorB.IsValid() && anchorA.IsValid() && anchorB.IsValid() && b2IsValid(ratio)") ||
        !physics_check::Lengths(v, 8))
        return -1;
    // Box2D keeps the first rope's length plus ratio times the second's constant, so the ratio
    // must be clearly above zero. With a ratio of 2, lengthening the second side by 1 metre
    // shortens the first by 2.
    if (!(ratio > b2_epsilon)) {
        Physics_ReportFailedCheck(L"ratio > b2_epsilon");
        return -1;
    }
    Wake(a, b);
    b2PulleyJointDef d;
    // The offsets from each body's origin are metres as given.
    d.Initialize(a->m_body, b->m_body, b2Vec2(v[0], v[1]), b2Vec2(v[2], v[3]),
                 a->m_body->GetWorldPoint(b2Vec2(localX1, localY1)), b->m_body->GetWorldPoint(b2Vec2(localX2, localY2)),
                 ratio);
    d.collideConnected = collide;
    return AddJointRecord(&d, kJointPulley)->id;
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, PhysicsJointRecord* joint1,
                                       PhysicsJointRecord* joint2, float ratio) {
    // A missing joint, or one of a kind that cannot be geared, is refused without a report. The
    // record's kind is what decides.
    if (!joint1 || !joint2) return -1;
    const auto gearable = [](const PhysicsJointRecord* r) {
        return r->kind == kJointRevolute || r->kind == kJointPrismatic;
    };
    if (!gearable(joint1) || !gearable(joint2)) return -1;
    if (!CheckBodies(this, a, b) || !physics_check::Finite(ratio, L"b2IsValid(ratio)")) return -1;
    // A joint id can belong to any world, since the table is shared, so the worlds of the two
    // joints are checked apart from those of the bodies.
    if (joint1->world != this || joint2->world != this) {
        Physics_ReportFailedCheck(L"joint1->GetWorld() == this && joint2->GetWorld() == this");
        return -1;
    }
    // Box2D drives the second body of each geared joint.
    if (joint1->joint->GetBodyB()->GetType() != b2_dynamicBody) {
        Physics_ReportFailedCheck(L"m_bodyA->m_type == b2_dynamicBody");
        return -1;
    }
    if (joint2->joint->GetBodyB()->GetType() != b2_dynamicBody) {
        Physics_ReportFailedCheck(L"m_bodyB->m_type == b2_dynamicBody");
        return -1;
    }
    Wake(a, b);
    b2GearJointDef d;
    d.bodyA = a->m_body;
    d.bodyB = b->m_body;
    // The gear keeps plain pointers to both joints. That is why DeleteJoint and
    // PhysicsJoint_BeforeBodyDestroyed remove gears before the joints under them.
    d.joint1 = joint1->joint;
    d.joint2 = joint2->joint;
    // Box2D holds the first joint's coordinate plus ratio times the second's constant: with two
    // revolute joints and a ratio of 2, one radian on the second turns the first by two radians
    // the other way.
    d.ratio = ratio;
    d.collideConnected = false;
    return AddJointRecord(&d, kJointGear)->id;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float angle,
                                       float frequency, float dampingRatio, bool collide) {
    // The angle comes in degrees and changes sign on its way to radians: 90 becomes about -1.571.
    const float v[] = {x * m_scale, y * m_scale, -angle * kPi / 180.0f, frequency, dampingRatio};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 5, L"anchor.IsValid() && b2IsValid(referenceAngle) && b2IsValid(frequencyHz) && b2IsValid(dampingRatio)") ||
        !physics_check::Lengths(v, 2))
        return -1;
    Wake(a, b);
    b2WeldJointDef d;
    d.Initialize(a->m_body, b->m_body, b2Vec2(v[0], v[1]));
    // Has to follow Initialize, which sets the reference angle from the bodies' present rotation
    // and would overwrite this one.
    d.referenceAngle = v[2];
    Spring(true, frequency, dampingRatio, a->m_body, b->m_body, &d.stiffness, &d.damping);
    d.collideConnected = collide;
    PhysicsJointRecord* record = AddJointRecord(&d, kJointWeld);
    // Box2D keeps only the resulting stiffness and damping. A later change of one setting through
    // SetValue needs the other as it was given, so both are stored here.
    record->frequency = frequency;
    record->dampingRatio = dampingRatio;
    return record->id;
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                        bool motor, float maxMotorTorque, float motorSpeed, float frequency,
                                        float dampingRatio, bool collide) {
    const float v[] = {x * m_scale, y * m_scale, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 8, L"anchor.IsValid() && axis.IsValid() && b2IsValid(maxMotorTorque) && b2IsValid(motorSpeed) && b2IsValid(frequencyHz) && b2IsValid(dampingRatio)") ||
        !physics_check::Lengths(v, 2))
        return -1;
    Wake(a, b);
    b2WheelJointDef d;
    // The axis is an unscaled world direction along which the wheel's spring works; the motor
    // turns the wheel about the anchor.
    d.Initialize(a->m_body, b->m_body, b2Vec2(v[0], v[1]), b2Vec2(axisX, axisY));
    d.enableMotor = motor;
    d.maxMotorTorque = maxMotorTorque;
    d.motorSpeed = motorSpeed;
    // A wheel's spring acts along a line, so it is computed from the masses, not from the inertia
    // as for a weld.
    Spring(false, frequency, dampingRatio, a->m_body, b->m_body, &d.stiffness, &d.damping);
    d.collideConnected = collide;
    PhysicsJointRecord* record = AddJointRecord(&d, kJointWheel);
    record->frequency = frequency;
    record->dampingRatio = dampingRatio;
    return record->id;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                           float maxTorque, bool collide) {
    const float v[] = {x * m_scale, y * m_scale, maxForce, maxTorque};
    if (!CheckBodies(this, a, b) || !physics_check::Finite(v, 4, L"anchor.IsValid() && b2IsValid(maxForce) && b2IsValid(maxTorque)") ||
        !physics_check::Lengths(v, 2))
        return -1;
    Wake(a, b);
    b2FrictionJointDef d;
    // The bodies share one anchor, and the joint brakes their relative sliding and turning with at
    // most the force and torque set below.
    d.Initialize(a->m_body, b->m_body, b2Vec2(v[0], v[1]));
    d.maxForce = maxForce;
    d.maxTorque = maxTorque;
    d.collideConnected = collide;
    return AddJointRecord(&d, kJointFriction)->id;
}

// ---- motor and properties ----

void PhysicsJointRecord::EnableMotor(bool on) {
    switch (kind) {
        case kJointRevolute: WakeBodies(joint), static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on); break;
        case kJointPrismatic: WakeBodies(joint), static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on); break;
        case kJointWheel: WakeBodies(joint), static_cast<b2WheelJoint*>(joint)->EnableMotor(on); break;
        default: break;
    }
}

// Reads a property by number, giving 0 for an unknown number or one the joint's kind does not
// have. Anchors, lengths and translations are divided by the scale to give pixels; forces, torques
// and speeds stay in Box2D's units.
float PhysicsJointRecord::GetValue(int32_t property) const {
    const float scale = world->m_scale;
    // The inverse time step Box2D's reaction and motor queries take, as the scripts have it.
    const float r = world->m_updateSpeed > 0 ? 1.0f / float(world->m_updateSpeed) : 0.0f;
    // Each cast only where the kind says the joint is of that class.
    const auto revolute = [this] { return static_cast<b2RevoluteJoint*>(joint); };
    const auto prismatic = [this] { return static_cast<b2PrismaticJoint*>(joint); };
    const auto wheel = [this] { return static_cast<b2WheelJoint*>(joint); };
    const auto distance = [this] { return static_cast<b2DistanceJoint*>(joint); };
    const auto pulley = [this] { return static_cast<b2PulleyJoint*>(joint); };
    const auto friction = [this] { return static_cast<b2FrictionJoint*>(joint); };
    switch (property) {
        case 0: return joint->GetAnchorA().x / scale;
        case 1: return joint->GetAnchorA().y / scale;
        case 2: return joint->GetAnchorB().x / scale;
        case 3: return joint->GetAnchorB().y / scale;
        case 4: return joint->GetReactionForce(r).x;
        case 5: return joint->GetReactionForce(r).y;
        case 6: return joint->GetReactionTorque(r);
        case 7:
            if (kind == kJointRevolute) return revolute()->GetMotorSpeed();
            if (kind == kJointPrismatic) return prismatic()->GetMotorSpeed();
            if (kind == kJointWheel) return wheel()->GetMotorSpeed();
            return 0.0f;
        case 8:
            // In radians, unlike the limits under 19 and 20.
            if (kind == kJointRevolute) return revolute()->GetJointAngle();
            if (kind == kJointWeld) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
            return 0.0f;
        case 9:
            if (kind == kJointRevolute) return revolute()->GetMotorTorque(r);
            if (kind == kJointWheel) return wheel()->GetMotorTorque(r);
            return 0.0f;
        case 10:
            if (kind == kJointRevolute) return revolute()->GetMaxMotorTorque();
            if (kind == kJointWheel) return wheel()->GetMaxMotorTorque();
            return 0.0f;
        case 11:
            if (kind == kJointPrismatic) return prismatic()->GetJointTranslation() / scale;
            if (kind == kJointWheel) return wheel()->GetJointTranslation() / scale;
            return 0.0f;
        case 12:
            if (kind == kJointPrismatic) return prismatic()->GetJointSpeed();
            if (kind == kJointWheel) return wheel()->GetJointAngularSpeed();
            return 0.0f;
        case 13: return kind == kJointPrismatic ? prismatic()->GetMotorForce(r) : 0.0f;
        case 14: return kind == kJointPrismatic ? prismatic()->GetMaxMotorForce() : 0.0f;
        case 15:
            // A rope is a distance joint to Box2D as well, but its kind differs, so it gives 0
            // here and its maximum length under 22.
            if (kind == kJointDistance) return distance()->GetLength() / scale;
            if (kind == kJointPulley) return pulley()->GetLengthA() / scale;
            return 0.0f;
        case 16: return kind == kJointPulley ? pulley()->GetLengthB() / scale : 0.0f;
        // Read from the record, because Box2D holds only the stiffness and damping worked out from
        // these two.
        case 17: return kind == kJointDistance || kind == kJointWeld ? dampingRatio : 0.0f;
        case 18: return kind == kJointDistance || kind == kJointWeld ? frequency : 0.0f;
        // Converted to degrees: a limit of about 1.571 radians reads as 90.
        case 19: return kind == kJointRevolute ? revolute()->GetLowerLimit() * 180.0f / kPi : 0.0f;
        case 20: return kind == kJointRevolute ? revolute()->GetUpperLimit() * 180.0f / kPi : 0.0f;
        case 21: return kind == kJointRevolute && revolute()->IsLimitEnabled() ? 1.0f : 0.0f;
        case 22: return kind == kJointRope ? distance()->GetMaxLength() / scale : 0.0f;
        case 23: return kind == kJointFriction ? friction()->GetMaxTorque() : 0.0f;
        case 24: return kind == kJointFriction ? friction()->GetMaxForce() : 0.0f;
        default: return 0.0f;
    }
}

namespace {

// Whether the joint's kind has the writable property.
bool Writable(int32_t kind, int32_t property) {
    // SetValue relies on this table for its casts. Its final else branches take whatever kind is
    // left, so property 7 treats anything not revolute or prismatic as a wheel; a kind added here
    // needs its own branch there.
    switch (property) {
        case 7: return kind == kJointRevolute || kind == kJointPrismatic || kind == kJointWheel;
        case 10: return kind == kJointRevolute || kind == kJointWheel;
        case 14: return kind == kJointPrismatic;
        case 15: return kind == kJointDistance;
        case 17:
        case 18: return kind == kJointDistance || kind == kJointWeld;
        case 19:
        case 20:
        case 21: return kind == kJointRevolute;
        case 22: return kind == kJointRope;
        case 23:
        case 24: return kind == kJointFriction;
        default: return false;
    }
}

}  // namespace

void PhysicsJointRecord::SetValue(int32_t property, float value) {
    // A property the kind cannot write is dropped silently, before the value is looked at.
    if (!Writable(kind, property)) return;
    if (property == 21) {
        // Handled ahead of the finite check, so NaN is not reported: it fails the comparison and
        // switches the limit off, as does exactly 0.5.
        static_cast<b2RevoluteJoint*>(joint)->EnableLimit(value > 0.5f);
        return;
    }
    // Box2D's own checks of a friction joint's limits take NaN with the sign.
    if (property == 23 || property == 24) {
        if (!(std::isfinite(value) && value >= 0.0f)) {
            Physics_ReportFailedCheck(property == 23 ? L"b2IsValid(torque) && torque >= 0.0f"
                                                     : L"b2IsValid(force) && force >= 0.0f");
            return;
        }
        if (property == 23) static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(value);
        else static_cast<b2FrictionJoint*>(joint)->SetMaxForce(value);
        return;
    }
    if (!physics_check::Finite(value, L"b2IsValid(value)")) return;
    const auto revolute = [this] { return static_cast<b2RevoluteJoint*>(joint); };
    const auto distance = [this] { return static_cast<b2DistanceJoint*>(joint); };
    switch (property) {
        case 7:
            // Woken first, so that a joint at rest responds to the new speed.
            WakeBodies(joint);
            if (kind == kJointRevolute) revolute()->SetMotorSpeed(value);
            else if (kind == kJointPrismatic) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
            else static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
            break;
        case 10:
            WakeBodies(joint);
            if (kind == kJointRevolute) revolute()->SetMaxMotorTorque(value);
            else static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
            break;
        case 14:
            WakeBodies(joint);
            static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
            break;
        case 15:
            // Stored as given, not converted from pixels.
            distance()->SetLength(value);
            // SetLength leaves the minimum and maximum alone, so a rigid joint would keep its old
            // length without this. The record's frequency tells which sort it is.
            HoldDistance(distance(), !(frequency > 0.0f));
            break;
        // Either setting changes both stiffness and damping, so the new value goes into the record
        // and the spring is computed again from the pair. A damping ratio set while the frequency
        // is 0 has no effect yet, but is kept and counts once a frequency is set.
        case 17:
        case 18: {
            (property == 17 ? dampingRatio : frequency) = value;
            float stiffness = 0.0f, damping = 0.0f;
            const bool angular = kind == kJointWeld;
            Spring(angular, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB(), &stiffness, &damping);
            if (angular) {
                static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
                static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
            } else {
                distance()->SetStiffness(stiffness);
                distance()->SetDamping(damping);
                // The limits must follow the spring: a frequency above 0 opens them so the spring
                // can act, and 0 closes them on the current length again.
                HoldDistance(distance(), !(frequency > 0.0f));
            }
            break;
        }
        case 19:
        case 20: {
            const float radians = value * kPi / 180.0f;
            // A second check, because a finite number of degrees can overflow in the conversion:
            // 2e38 times pi exceeds the float range.
            if (!physics_check::Finite(radians, L"b2IsValid(value)")) return;
            // Only one limit changes per call and the pair must stay in order each time. To go
            // from 0..45 to 90..120 degrees, the upper limit has to be set first; a lower limit of
            // 90 against 45 is refused.
            const float lower = property == 19 ? radians : revolute()->GetLowerLimit();
            const float upper = property == 20 ? radians : revolute()->GetUpperLimit();
            if (!(lower <= upper)) {
                Physics_ReportFailedCheck(L"lower <= upper");
                return;
            }
            revolute()->SetLimits(lower, upper);
            break;
        }
        case 22:
            // Stored as given, not converted from pixels.
            distance()->SetMaxLength(value);
            break;
        default: break;
    }
}
