// Fixture definitions and their process-wide table. A definition owns its points (metres); a
// polygon is built into a Box2D polygon only when finalised for binding, after the checks that
// keep b2PolygonShape::Set from aborting. Ids count from 1 and are never reused.
#include <unordered_map>

#include "motion/Physics_Internal.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

namespace {

constexpr int32_t kPolygonMaxPoints = b2_maxPolygonVertices;
// Compared with a cross product in square metres. Points in line give 0 and pass, as do rounding
// errors just below 0.
constexpr float kConcaveTolerance = -0.00001f;

// Owns its fixtures: each pointer is freed when its id is deleted or the table is emptied.
std::unordered_map<int32_t, CPhysicsFixture*> s_table;
int32_t s_lastId = 0;

// The old shape and points go; the new shape starts with `capacity` points of room.
void ResetShape(CPhysicsFixture* f, CPhysicsFixture::ShapeKind kind, int32_t capacity) {
    // Freeing first works for a fixture without a shape too, since deleting null does nothing. The
    // built polygon goes as well, so Finalise cannot hand on the old outline.
    delete[] f->points;
    f->points = capacity > 0 ? new CPhysicsFixture::Point[size_t(capacity)] : nullptr;
    f->pointCount = 0;
    f->pointCapacity = capacity;
    delete f->polygon;
    f->polygon = nullptr;
    f->polygonBuilt = false;
    f->shape = kind;
}

// Every edge Pi -> Pi+1 keeps every other point on its right (screen coordinates, y down): the
// points go round clockwise on screen.
bool Convex(const CPhysicsFixture::Point* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const CPhysicsFixture::Point& a = p[i];
        const CPhysicsFixture::Point& b = p[(i + 1) % n];
        for (int32_t j = 0; j < n; ++j) {
            if (j == i || j == (i + 1) % n) continue;
            // Positive when p[j] lies to the right of a -> b. For (0,0), (1,0), (1,1) the first
            // edge gives 1*1 - 1*0 = 1 and passes; for (0,0), (1,1), (1,0) it gives 0*1 - 1*1 =
            // -1, so the anti-clockwise order fails.
            const float cross = (p[j].y - a.y) * (b.x - a.x) - (p[j].x - a.x) * (b.y - a.y);
            if (cross <= kConcaveTolerance) return false;
        }
    }
    return true;
}

}  // namespace

CPhysicsFixture::CPhysicsFixture() = default;

CPhysicsFixture::~CPhysicsFixture() {
    delete[] points;
    delete polygon;
}

void CPhysicsFixture::SetCircleShape(float r) {
    ResetShape(this, kCircle, 0);
    radius = r;
}

void CPhysicsFixture::SetBoxShape(float hw, float hh) {
    ResetShape(this, kBox, 0);
    halfWidth = hw;
    halfHeight = hh;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    ResetShape(this, kEdge, 2);
    points[0] = {x1, y1};
    points[1] = {x2, y2};
    pointCount = 2;
}

// Room for the full limit is taken at once, so AddPoint never has to grow a polygon's array.
void CPhysicsFixture::SetPolygonShape() { ResetShape(this, kPolygon, kPolygonMaxPoints); }

void CPhysicsFixture::SetChainShape(bool loop) {
    ResetShape(this, kChain, 8);
    chainLoop = loop;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    switch (shape) {
        case kNoShape:
            RaiseRuntimeError("physics_fixture_add_point called without shape having been set");
            return false;
        case kPolygon:
            if (pointCount >= kPolygonMaxPoints) return false;
            points[pointCount++] = {x, y};
            // Makes the next Finalise build again from the longer list.
            polygonBuilt = false;
            // Two points leave no third to test. Leaving points off the end of a clockwise convex
            // outline keeps it convex, so a good outline passes at every step.
            if (pointCount >= 3 && !Convex(points, pointCount)) {
                RaiseRuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                return false;
            }
            return true;
        case kChain:
            if (pointCount == pointCapacity) {
                // Grows by half, rounded down: 8, 12, 18, 27. For a capacity of 0 or 1 that adds
                // nothing, so 8 is added instead.
                const int32_t grown = pointCapacity * 3 / 2 > pointCapacity ? pointCapacity * 3 / 2 : pointCapacity + 8;
                auto* more = new Point[size_t(grown)];
                for (int32_t i = 0; i < pointCount; ++i) more[i] = points[i];
                delete[] points;
                points = more;
                pointCapacity = grown;
            }
            points[pointCount++] = {x, y};
            return true;
        case kBox:
        case kCircle:
        case kEdge:
            return false;
    }
    return false;
}

bool CPhysicsFixture::Finalise(CInstance* instance) {
    // Only polygons need building; a built one is kept until a point is added or the shape is
    // reset.
    if (shape != kPolygon || polygonBuilt) return true;
    if (pointCount <= 2) {
        RaiseRuntimeError("Too few vertices in polygon shape fixture for %s",
                          Physics_Host().objectName(instance ? instance->m_objectIndex : -1));
        return false;
    }
    if (!physics_check::PolygonPoints(points, pointCount)) return false;
    // Large enough because AddPoint refuses points past the same limit.
    b2Vec2 vs[kPolygonMaxPoints];
    for (int32_t i = 0; i < pointCount; ++i) vs[i].Set(points[i].x, points[i].y);
    if (!polygon) polygon = new b2PolygonShape();
    // Set copies the vertices into the shape, so a local array will do. It works out the hull
    // itself and may store the points in another order.
    polygon->Set(vs, pointCount);
    polygonBuilt = true;
    return true;
}

CPhysicsFixture* PhysicsFixture_Create() {
    auto* f = new CPhysicsFixture();
    f->id = ++s_lastId;
    s_table[f->id] = f;
    return f;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    const auto it = s_table.find(id);
    return it == s_table.end() ? nullptr : it->second;
}

bool PhysicsFixture_Delete(int32_t id) {
    const auto it = s_table.find(id);
    if (it == s_table.end()) return false;
    delete it->second;
    s_table.erase(it);
    return true;
}

// Leaves the table alone, so it suits only a fixture the table does not hold; an entry for it
// would be left pointing at freed memory.
void PhysicsFixture_Delete(CPhysicsFixture* fixture) { delete fixture; }

void PhysicsFixture_DeleteAll() {
    for (auto& [id, f] : s_table) delete f;
    s_table.clear();
    // Numbering starts again at 1, so an id kept from before this call can come to name a new
    // fixture.
    s_lastId = 0;
}
