// Collision categories and binding. Two instances' fixtures touch only when one object has a
// collision event with the other: each object with collision events owns one of the world's 32
// category bits (shared with a parent whose collision events are the same), and its mask holds
// the bits of the objects it has events with. Binding checks everything Box2D would abort on
// first, then makes the body (first fixture) or adds to it; the definition keeps its shape.
#include <cmath>
#include <vector>

#include "motion/Physics_Internal.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

namespace {

constexpr float kPi = 3.1415927f;

// Context handed through forEachPair's void pointer to lambdas that capture nothing.
// AssignCollisionCategory uses it twice: the first walk fills collected, the second only raises
// count and leaves collected null.
struct PairWalk {
    int32_t object;
    std::vector<int32_t>* collected;
    int32_t count;
};

// Turns (u, v) by a radians. With a = -pi/2, which an image angle of 90 degrees gives, (1, 0)
// becomes (0, -1) up to rounding. A zero vector comes back as exact zero, without going through
// the trigonometry.
b2Vec2 Rotate(float u, float v, float a) {
    if (u == 0.0f && v == 0.0f) return b2Vec2(0.0f, 0.0f);
    const float c = std::cos(a), s = std::sin(a);
    return b2Vec2(u * c - v * s, u * s + v * c);
}

// The Box2D shapes of a definition, translated by `shift` (metres): one, or one edge per chain
// segment.
struct BuiltShapes {
    b2CircleShape circle;
    b2PolygonShape polygon;
    std::vector<b2EdgeShape> edges;
    // Points into this object's own members, so a BuiltShapes must not be copied or moved once
    // Build has run. Build appends and never clears, so it runs once per object.
    std::vector<const b2Shape*> list;

    void Build(const CPhysicsFixture* f, b2Vec2 shift) {
        switch (f->shape) {
            case CPhysicsFixture::kCircle:
                circle.m_radius = f->radius;
                circle.m_p = shift;
                list.push_back(&circle);
                break;
            case CPhysicsFixture::kBox:
                polygon.SetAsBox(f->halfWidth, f->halfHeight, shift, 0.0f);
                list.push_back(&polygon);
                break;
            case CPhysicsFixture::kPolygon:
                // Works on a copy, so the definition can be bound again with another offset.
                // Moving a polygon leaves its normals as they are, but the centroid has to move
                // with the vertices.
                polygon = *f->polygon;
                for (int32_t i = 0; i < polygon.m_count; ++i) polygon.m_vertices[i] += shift;
                polygon.m_centroid += shift;
                list.push_back(&polygon);
                break;
            case CPhysicsFixture::kEdge:
            case CPhysicsFixture::kChain: {
                const int32_t n = f->pointCount;
                // A loop has one more edge than an open chain: 4 points give 4 edges, the last
                // from point 3 back to point 0, while the open chain gives 3. The modulo below
                // wraps only for that closing edge.
                const int32_t segments = f->shape == CPhysicsFixture::kChain && f->chainLoop ? n : n - 1;
                edges.resize(size_t(segments > 0 ? segments : 0));
                for (int32_t i = 0; i < segments; ++i) {
                    const CPhysicsFixture::Point& a = f->points[i];
                    const CPhysicsFixture::Point& b = f->points[(i + 1) % n];
                    edges[size_t(i)].SetTwoSided(b2Vec2(a.x, a.y) + shift, b2Vec2(b.x, b.y) + shift);
                }
                // Addresses are taken only after edges has its final size, as a later resize could
                // move the elements and leave the list dangling.
                for (const b2EdgeShape& e : edges) list.push_back(&e);
                break;
            }
            case CPhysicsFixture::kNoShape:
                break;
        }
    }
};

// The definition's own numbers, and the shape's checks (Finalise has checked a polygon's points).
bool CheckDefinition(const CPhysicsFixture* f) {
    using namespace physics_check;
    if (!Finite(f->density, L"b2IsValid(density)") || !Finite(f->friction, L"b2IsValid(friction)") ||
        !Finite(f->restitution, L"b2IsValid(restitution)"))
        return false;
    switch (f->shape) {
        // Finite must come before Lengths, since Lengths passes over values that are not finite
        // and would let a NaN through.
        case CPhysicsFixture::kCircle: return Finite(f->radius, L"b2IsValid(m_radius)") && Lengths(&f->radius, 1);
        case CPhysicsFixture::kBox:
            return Finite(f->halfWidth, L"b2IsValid(hx)") && Finite(f->halfHeight, L"b2IsValid(hy)") &&
                   Lengths(&f->halfWidth, 1) && Lengths(&f->halfHeight, 1);
        case CPhysicsFixture::kEdge:
            for (int32_t i = 0; i < 2; ++i)
                if (!Finite(f->points[i].x, L"v1.IsValid() && v2.IsValid()") ||
                    !Finite(f->points[i].y, L"v1.IsValid() && v2.IsValid()") || !Lengths(&f->points[i].x, 1) ||
                    !Lengths(&f->points[i].y, 1))
                    return false;
            return true;
        case CPhysicsFixture::kChain: return ChainPoints(f->points, f->pointCount, f->chainLoop);
        case CPhysicsFixture::kPolygon:
        case CPhysicsFixture::kNoShape: return true;
    }
    return true;
}

}  // namespace

// Returns an index into m_categories, or -1 when the object has no collision events, memory runs
// out or no slot is free. It gathers the partners, climbs to the owning parent, finds or takes
// that owner's slot, then links the masks.
int32_t CPhysicsWorld::AssignCollisionCategory(int32_t objectIndex) {
    const PhysicsHost& h = Physics_Host();
    std::vector<int32_t> collected;
    try {
        collected.reserve(size_t(h.pairCount()));
    } catch (const std::bad_alloc&) {
        RaiseRuntimeError("Unable to allocate collision set of size %d\n", h.pairCount());
        return -1;
    }
    PairWalk walk = {objectIndex, &collected, 0};
    h.forEachPair(&walk, [](void* context, int32_t a, int32_t b) {
        auto* w = static_cast<PairWalk*>(context);
        // The else keeps an object's event with itself from being collected twice; the second walk
        // counts such a pair once too, so the two totals compare fairly.
        if (a == w->object && b != -1) w->collected->push_back(b);
        else if (b == w->object && a != -1) w->collected->push_back(a);
    });
    if (collected.empty()) return -1;

    // A parent whose pairs are as many as the object's takes the category for its children.
    int32_t owner = objectIndex;
    // The step limit ends the climb even if the parent links form a circle.
    for (int32_t steps = 0, current = objectIndex; steps <= h.pairCount() + kCategoryCount; ++steps) {
        const int32_t parent = h.objectParent(current);
        if (parent < 0 || !h.objectExists(parent)) break;
        walk = {parent, nullptr, 0};
        h.forEachPair(&walk, [](void* context, int32_t a, int32_t b) {
            auto* w = static_cast<PairWalk*>(context);
            if ((a == w->object && b != -1) || (b == w->object && a != -1)) ++w->count;
        });
        // Each ancestor is compared with the count of the starting object. With 2 pairs on the
        // object, 2 on its parent and 5 on its grandparent, the parent becomes the owner.
        if (walk.count != int32_t(collected.size())) break;
        owner = parent;
        current = parent;
    }

    int32_t k = -1;
    // An owner's existing slot is looked for before a free one, marked by objectIndex -1, so its
    // bit stays the same across bindings.
    for (int32_t i = 0; i < kCategoryCount && k < 0; ++i)
        if (m_categories[i].objectIndex == owner) k = i;
    if (k < 0) {
        for (int32_t i = 0; i < kCategoryCount && k < 0; ++i)
            if (m_categories[i].objectIndex == -1) k = i;
        if (k < 0) {
            RaiseRuntimeError(
                "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                "overheads where possible.",
                h.objectName(owner));
            return -1;
        }
        // Slot 3 gets bit 8. The mask starts empty and is filled by the loop below.
        m_categories[k] = {owner, 1u << k, 0u};
    }
    for (const int32_t other : collected)
        for (CollisionCategory& c : m_categories)
            if (c.objectIndex == other && other != -1) {
                // Both sides are updated together. If object 5 holds slot 0 and object 7 then
                // takes slot 1, slot 0's mask gains 2 and slot 1's gains 1. A partner without a
                // slot is passed over here.
                c.maskBits |= m_categories[k].categoryBits;
                m_categories[k].maskBits |= c.categoryBits;
            }
    return k;
}

// Fixtures carry copies of their category's bits, and assigning a category can widen the masks of
// older slots. This copies the current bits back to fixtures already in the world.
void CPhysicsWorld::RefreshCollisionFilters() {
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext()) {
        const CInstance* inst = InstanceOf(body);
        const CPhysicsObject* po = inst ? inst->m_pPhysicsObject : nullptr;
        if (!po || po->m_body != body || po->m_category < 0) continue;
        const CollisionCategory& c = m_categories[po->m_category];
        for (const auto& [id, fixture] : po->m_fixtures) {
            if (fixture->categoryBits == c.categoryBits && fixture->maskBits == c.maskBits) continue;
            fixture->categoryBits = c.categoryBits;
            fixture->maskBits = c.maskBits;
            // Box2D keeps earlier filter decisions for existing contacts until told to redo them,
            // so each part is refiltered, after the record has its new bits.
            for (b2Fixture* part : fixture->parts) part->Refilter();
        }
    }
}

// Returns the fixture's id on the object, or -1 if refused. The offset is in the instance's units
// and is multiplied by m_scale to give metres.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* inst, float ox, float oy, bool objectShape) {
    using namespace physics_check;
    if (!fixture || !inst) return -1;
    const PhysicsHost& h = Physics_Host();
    if (!fixture->Finalise(inst)) return -1;
    if (fixture->shape == CPhysicsFixture::kNoShape) {
        RaiseRuntimeError("No fixture shape data present for %s\n", h.objectName(inst->m_objectIndex));
        return -1;
    }

    // Everything Box2D would abort on is refused before the world changes.
    const float a = -inst->m_imageAngle * kPi / 180.0f;
    if (!CheckDefinition(fixture) || !Finite(ox, L"b2IsValid(offset.x)") || !Finite(oy, L"b2IsValid(offset.y)") ||
        !Finite(a, L"b2IsValid(bd->angle)"))
        return -1;
    // Positive density wins over the kinematic flag.
    const b2BodyType t =
        fixture->density > 0.0f ? b2_dynamicBody : fixture->kinematic ? b2_kinematicBody : b2_staticBody;
    CPhysicsObject* po = inst->m_pPhysicsObject;
    b2Body* body = po ? po->m_body : nullptr;
    if (po && !body) return -1;
    const b2Vec2 scaled(ox * m_scale, oy * m_scale);
    // A first fixture with objectShape stays at the body's origin and the body moves instead. With
    // scale 0.1, x 100, ox 10 and no rotation, the body sits at 9 m; without objectShape it sits
    // at 10 m and the shape is shifted by 1 m.
    const b2Vec2 shift = po || !objectShape ? Rotate(scaled.x, scaled.y, a) : b2Vec2(0.0f, 0.0f);
    if (!Finite(shift.x, L"b2IsValid(offset.x)") || !Finite(shift.y, L"b2IsValid(offset.y)") || !Lengths(&shift.x, 2))
        return -1;
    BuiltShapes shapes;
    shapes.Build(fixture, shift);
    // Tested on the shifted copy, because moving the vertices rounds them again and can change the
    // area.
    if (fixture->density > 0.0f && (fixture->shape == CPhysicsFixture::kBox || fixture->shape == CPhysicsFixture::kPolygon) &&
        !PolygonArea(shapes.polygon))
        return -1;
    const bool hasFixtures = body && body->GetFixtureList();
    // A body that already has fixtures keeps its type whatever this density is; an empty one takes
    // the type of this definition.
    const b2BodyType bodyType = hasFixtures ? body->GetType() : t;
    b2Vec2 position(0.0f, 0.0f);
    if (!body) {
        const b2Vec2 offset = objectShape ? Rotate(ox, oy, a) : b2Vec2(0.0f, 0.0f);
        position.Set((inst->m_x - offset.x) * m_scale, (inst->m_y - offset.y) * m_scale);
        if (!Finite(position.x, L"bd->position.IsValid()") || !Finite(position.y, L"bd->position.IsValid()") ||
            !Lengths(&position.x, 2) ||
            !Finite(fixture->angularDamping, L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f") ||
            !Finite(fixture->linearDamping, L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f"))
            return -1;
        if (!(fixture->angularDamping >= 0.0f)) {
            Physics_ReportFailedCheck(L"b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f");
            return -1;
        }
        if (!(fixture->linearDamping >= 0.0f)) {
            Physics_ReportFailedCheck(L"b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
            return -1;
        }
    }
    // Existing fixtures and new shapes are summed together, because the body's inertia depends on
    // all of them.
    if (bodyType == b2_dynamicBody &&
        !Inertia(hasFixtures ? body : nullptr, shapes.list.data(), int32_t(shapes.list.size()), fixture->density,
                 body && body->IsFixedRotation()))
        return -1;

    // Left until the checks have passed, as it can take a slot and change other masks. A result of
    // -1 does not stop the binding: the fixture gets zero category and mask bits.
    const int32_t c = AssignCollisionCategory(inst->m_objectIndex);
    fixture->categoryBits = c >= 0 ? m_categories[c].categoryBits : 0u;
    fixture->maskBits = c >= 0 ? m_categories[c].maskBits : 0u;

    bool newBody = false;
    if (!body) {
        b2BodyDef bd;
        bd.type = t;
        bd.position = position;
        bd.angle = a;
        bd.linearDamping = fixture->linearDamping;
        bd.angularDamping = fixture->angularDamping;
        bd.allowSleep = true;
        bd.awake = fixture->awake;
        bd.userData.pointer = reinterpret_cast<uintptr_t>(inst);
        body = m_world->CreateBody(&bd);
        po = new CPhysicsObject(this, body, objectShape ? ox : 0.0f, objectShape ? oy : 0.0f, c);
        inst->m_pPhysicsObject = po;
        newBody = true;
    } else if (!hasFixtures) {
        // The type is set before the fixtures are created, so their mass is worked out for the
        // right kind of body.
        body->SetType(t);
    }

    // One record stands for the whole definition, and each Box2D part points back to it. An open
    // chain of 4 points makes 3 parts under one id.
    auto* record = new PhysicsBodyFixture{po, 0, fixture->categoryBits, fixture->maskBits, fixture->groupIndex, {}};
    b2FixtureDef fd;
    fd.friction = fixture->friction;
    fd.restitution = fixture->restitution;
    fd.density = fixture->density;
    fd.isSensor = fixture->sensor;
    fd.userData.pointer = reinterpret_cast<uintptr_t>(record);
    for (const b2Shape* shape : shapes.list) {
        fd.shape = shape;
        // CreateFixture clones the shape, so the local shapes may go when this method returns.
        record->parts.push_back(body->CreateFixture(&fd));
    }
    const int32_t id = po->AddFixture(record);
    // Runs after AddFixture because the refresh walks m_fixtures, and would miss a record not yet
    // added.
    if (newBody) RefreshCollisionFilters();
    return id;
}
