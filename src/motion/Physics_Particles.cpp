// The particle system of a physics world and the world's particle operations. The solver keeps
// the reference library's behaviour (flags, group lattice, pressure from summed pair weights,
// damping of approaching pairs, springs, elastic triangles, rigid groups, fixture contacts with
// impulses on bodies) on flat arrays: no allocation per particle or per step once the arrays and
// the contact lists have grown to their working size.
#include "motion/Physics_Particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ds/Buffer.h"
#include "motion/Physics_Internal.h"

namespace {

constexpr float kMinWeight = 1.0f;  // pressure starts above one neighbour's full weight
constexpr float kMaxWeight = 5.0f;
constexpr float kMaxForce = 0.5f;  // surface tension's bound, in critical velocities
constexpr int64_t kCellLimit = int64_t(1) << 30;

int64_t CellOf(float v) {
    // Rounds down rather than toward zero, so -0.25 lands in cell -1 and cells on both sides of
    // the origin have the same width.
    const float c = std::floor(v);
    // Not a number and far-away particles share the outermost cells.
    if (!(c > float(-kCellLimit))) return -kCellLimit;
    // The clamp also protects the keys: within ±2^30 a cell plus the 2^31 bias stays clear of both
    // ends of 32 bits, so FindPairs can add or subtract one column without a carry into the row.
    if (!(c < float(kCellLimit))) return kCellLimit;
    return int64_t(c);
}

// The row fills the high 32 bits and the column the low 32. The 2^31 bias makes unsigned order
// agree with signed order, so negative cells sort before positive ones. Going from cell (0,0) to
// (1,0) adds 1 to the key, and going to (0,1) adds 2^32; FindPairs and ForEachInBox step through
// neighbours by this arithmetic.
uint64_t KeyOfCell(int64_t cx, int64_t cy) {
    return (uint64_t(uint32_t(cy + (int64_t(1) << 31))) << 32) | uint64_t(uint32_t(cx + (int64_t(1) << 31)));
}

// Collects the fixtures a world query reports into the caller's vector. It holds a reference, so
// the vector must outlive the query, and it appends without clearing.
class QueryFixtures : public b2QueryCallback {
public:
    explicit QueryFixtures(std::vector<b2Fixture*>& out) : m_out(out) {}
    bool ReportFixture(b2Fixture* fixture) override {
        // Sensors detect overlap without a physical response, so particles neither press on them
        // nor stop at them.
        if (!fixture->IsSensor()) m_out.push_back(fixture);
        // Returning true makes the world continue the query; false would end it at the first
        // fixture.
        return true;
    }

private:
    std::vector<b2Fixture*>& m_out;
};

}  // namespace

// ---- distances to fixtures ----

void Particle_FixtureDistance(const b2Fixture* fixture, int32_t child, b2Vec2 p, float* distance,
                              b2Vec2* normal) {
    // Writes the signed distance from p to the fixture's outline and a world-space normal pointing
    // from the fixture toward p. Circles and polygons give a negative distance inside; edges and
    // chains have no inside and never go below zero. Only a chain reads `child`.
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const b2Shape* shape = fixture->GetShape();
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 d = p - b2Mul(xf, c->m_p);
            const float length = d.Length();
            *distance = length - c->m_radius;
            *normal = length > 0.0f ? (1.0f / length) * d : b2Vec2(0.0f, 1.0f);
            return;
        }
        case b2Shape::e_polygon: {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            // The point goes into the polygon's frame once, which is cheaper than moving every
            // vertex and normal out to the world. The chosen normal is rotated back at the end.
            const b2Vec2 local = b2MulT(xf, p);
            float maxSeparation = -b2_maxFloat;
            int32_t face = 0;
            for (int32_t i = 0; i < poly->m_count; ++i) {
                // The signed distance from the line through face i, positive on its outer side.
                // The largest value over all faces decides whether the point is inside a convex
                // polygon.
                const float s = b2Dot(poly->m_normals[i], local - poly->m_vertices[i]);
                if (s > maxSeparation) {
                    maxSeparation = s;
                    face = i;
                }
            }
            // Inside, the least negative separation belongs to the nearest face. In a box with
            // half size 1, the point (0.5, 0) gives -0.5 for the right face and -1 or less for the
            // others, so the distance is -0.5 and the normal points right.
            if (maxSeparation <= 0.0f) {
                *distance = maxSeparation;
                *normal = b2Mul(xf.q, poly->m_normals[face]);
                return;
            }
            // Outside: the nearest point of the outline.
            float best = b2_maxFloat;
            // The face separation is too small beyond a corner: for the same box, (2, 2) is 1 from
            // each face line but about 1.414 from the corner. So each side is measured as a
            // segment, and the nearest one wins.
            b2Vec2 bestD(0.0f, 1.0f);
            for (int32_t i = 0; i < poly->m_count; ++i) {
                const b2Vec2 v1 = poly->m_vertices[i];
                const b2Vec2 v2 = poly->m_vertices[i + 1 < poly->m_count ? i + 1 : 0];
                const b2Vec2 e = v2 - v1;
                const float ee = b2Dot(e, e);
                float t = ee > 0.0f ? b2Dot(local - v1, e) / ee : 0.0f;
                // Clamping keeps the nearest point on the side itself; t = 0 and t = 1 are its two
                // corners.
                t = b2Clamp(t, 0.0f, 1.0f);
                const b2Vec2 d = local - (v1 + t * e);
                const float dd = b2Dot(d, d);
                if (dd < best) {
                    best = dd;
                    bestD = d;
                }
            }
            // Squared lengths were enough for the comparison, so one root is taken for the winner.
            // A length of zero gives no direction, and the face found above supplies the normal
            // instead.
            const float length = std::sqrt(best);
            *distance = length;
            *normal = b2Mul(xf.q, length > 0.0f ? (1.0f / length) * bestD : poly->m_normals[face]);
            return;
        }
        case b2Shape::e_edge:
        case b2Shape::e_chain: {
            b2EdgeShape edge;
            if (shape->GetType() == b2Shape::e_chain)
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
            else
                edge = *static_cast<const b2EdgeShape*>(shape);
            const b2Vec2 v1 = b2Mul(xf, edge.m_vertex1);
            const b2Vec2 v2 = b2Mul(xf, edge.m_vertex2);
            b2Vec2 d = p - v1;
            const b2Vec2 s = v2 - v1;
            const float ds = b2Dot(d, s);
            // At or before the first end, d stays measured from v1. Past the second end it is
            // measured from v2, and in between the part along the edge is removed. A zero-length
            // edge gives ds = 0 and so never reaches the division by ss.
            if (ds > 0.0f) {
                const float ss = b2Dot(s, s);
                if (ds > ss)
                    d = p - v2;
                else
                    d -= (ds / ss) * s;
            }
            const float length = d.Length();
            *distance = length;
            *normal = length > 0.0f ? (1.0f / length) * d : b2Vec2(-s.y, s.x);
            return;
        }
        // The huge distance fails the caller's test against the particle diameter, so an unknown
        // shape makes no contact.
        default:
            *distance = b2_maxFloat;
            *normal = b2Vec2(0.0f, 1.0f);
            return;
    }
}

// ---- groups ----

void ParticleGroup::UpdateStatistics() const {
    const ParticleSystem* s = m_system;
    // The statistics are cached until the system's stamp changes. Any code that moves, adds or
    // reorders particles must therefore advance m_stamp, or the group getters keep returning the
    // old values.
    if (m_statsStamp == s->m_stamp) return;
    m_statsStamp = s->m_stamp;
    const float m = s->ParticleMass();
    const b2Vec2* pos = s->m_position.data();
    const b2Vec2* vel = s->m_velocity.data();
    m_mass = 0.0f;
    b2Vec2 centre(0.0f, 0.0f), velocity(0.0f, 0.0f);
    // The first pass finds the mean position and velocity. Every particle has the same mass, but m
    // is kept in the sums so that m_mass, and later m_inertia, come out in real units.
    for (int32_t i = m_first; i < m_last; ++i) {
        m_mass += m;
        centre += m * pos[i];
        velocity += m * vel[i];
    }
    // An empty group keeps zero mass, centre and velocity instead of dividing by zero.
    if (m_mass > 0.0f) {
        centre *= 1.0f / m_mass;
        velocity *= 1.0f / m_mass;
    }
    m_centre = centre;
    m_linearVelocity = velocity;
    m_inertia = 0.0f;
    m_angularVelocity = 0.0f;
    // The second pass needs the finished centre: inertia and angular momentum are taken relative
    // to it, so shared straight motion adds no spin. Two particles at (±1, 0) moving at (0, ±1)
    // give inertia 2m and momentum 2m, hence an angular velocity of 1.
    for (int32_t i = m_first; i < m_last; ++i) {
        const b2Vec2 p = pos[i] - centre;
        const b2Vec2 v = vel[i] - velocity;
        m_inertia += m * b2Dot(p, p);
        m_angularVelocity += m * b2Cross(p, v);
    }
    // The angular momentum becomes an angular velocity here. A single particle has no inertia
    // about its own centre, so its value stays 0.
    if (m_inertia > 0.0f) m_angularVelocity *= 1.0f / m_inertia;
}

// ---- the system ----

ParticleSystem::ParticleSystem(b2World* world) : m_world(world) {}

// The system owns its groups. They are deleted directly here, without the destroyed callback that
// DestroyGroup makes.
ParticleSystem::~ParticleSystem() {
    for (ParticleGroup* g : m_groups) delete g;
}

// The solver works with the diameter, which is the reach of a contact, and its inverse. The radius
// must be above zero. A changed diameter no longer matches m_proxyReach, so the next contact
// search rebuilds the sorted proxies in full.
void ParticleSystem::SetRadius(float radius) {
    m_diameter = 2.0f * radius;
    m_inverseDiameter = 1.0f / m_diameter;
}

// The callback runs at the start of DestroyGroup, while the group can still be read.
void ParticleSystem::SetGroupDestroyedCallback(void (*callback)(void*, ParticleGroup*), void* context) {
    m_groupDestroyed = callback;
    m_groupDestroyedContext = context;
}

// A limit of zero or less means no limit of its own, and one at or above kHardLimit falls back to
// kHardLimit.
int32_t ParticleSystem::RefuseAt() const {
    return m_maxCount > 0 && m_maxCount < kHardLimit ? m_maxCount : kHardLimit;
}

// All per-particle arrays grow together, which lets CreateParticle check the capacity of m_flags
// alone.
void ParticleSystem::Reserve(int32_t capacity) {
    m_flags.reserve(size_t(capacity));
    m_position.reserve(size_t(capacity));
    m_velocity.reserve(size_t(capacity));
    m_colour.reserve(size_t(capacity));
    m_category.reserve(size_t(capacity));
    m_group.reserve(size_t(capacity));
    m_depth.reserve(size_t(capacity));
}

// Appends the particle at the end, outside any group, and returns its index or kInvalidIndex when
// full. The index is a position in the arrays and not a lasting id: RemoveZombies and Permute
// renumber particles.
int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
    if (m_count >= RefuseAt()) return kInvalidIndex;
    // Capacity starts at 256 and doubles as particles are added, so a long run of creations seldom
    // reallocates.
    if (size_t(m_count) == m_flags.capacity()) Reserve(m_count ? 2 * m_count : 256);
    m_flags.push_back(def.flags);
    m_position.push_back(def.position);
    m_velocity.push_back(def.velocity);
    m_colour.push_back(def.colour);
    m_category.push_back(def.category);
    m_group.push_back(nullptr);
    m_depth.push_back(0.0f);
    ++m_stamp;
    // The sorted proxies no longer cover every particle, so SortProxies must rebuild them rather
    // than touch up the last order.
    m_proxiesWhole = false;
    return m_count++;
}

// Only marks the particle. It keeps its index and still counts until the next Solve with a
// positive time step removes it, so indices held during a script's loop stay valid. An index out
// of range is ignored.
void ParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= m_count) return;
    m_flags[size_t(index)] |= kParticleZombie;
}

// Tests each particle's centre and not its full disc. The result counts every particle inside,
// including those already marked earlier.
int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    int32_t marked = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if (shape.TestPoint(xf, m_position[size_t(i)])) {
            m_flags[size_t(i)] |= kParticleZombie;
            ++marked;
        }
    return marked;
}

// The group itself remains for now; RemoveZombies drops it once its range is empty, if it is set
// to be destroyed automatically.
void ParticleSystem::DestroyParticlesInGroup(ParticleGroup* group) {
    for (int32_t i = group->m_first; i < group->m_last; ++i) m_flags[size_t(i)] |= kParticleZombie;
}

// Fills the shape with a lattice of particles, then makes a group over the index range they took.
// Appending keeps a group's particles contiguous, which lets every other method walk m_first to
// m_last. If the system fills up, the group keeps what was made; without a shape it is empty.
ParticleGroup* ParticleSystem::CreateParticleGroup(const ParticleGroupDef& def) {
    const b2Transform xf(def.position, b2Rot(def.angle));
    const int32_t first = m_count;
    if (def.shape) {
        const float stride = Stride();
        b2Transform identity;
        // The lattice is laid out in the shape's own frame, and each accepted point is moved by xf
        // afterwards, so a turned group has a turned lattice.
        identity.SetIdentity();
        ParticleDef pd;
        pd.flags = def.flags;
        pd.colour = def.colour;
        pd.category = def.category;
        bool full = false;
        // A lattice far finer than the shape (a tiny radius) would take for ever, or not advance
        // at all once the stride is lost in the coordinates: the walk has a budget.
        int64_t visits = int64_t(kHardLimit) * 4;
        for (int32_t child = 0; child < def.shape->GetChildCount() && !full; ++child) {
            b2AABB box;
            def.shape->ComputeAABB(&box, identity, child);
            // Starting at a multiple of the stride ties the lattice to the shape's origin instead
            // of its box. With bounds -1 to 1 and a stride of 0.75, the coordinates are -1.5,
            // -0.75, 0 and 0.75; TestPoint discards those outside.
            for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y && !full;
                 y += stride)
                for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x;
                     x += stride) {
                    if (--visits < 0 || x + stride == x || y + stride == y) {
                        full = true;
                        break;
                    }
                    b2Vec2 p(x, y);
                    if (!def.shape->TestPoint(identity, p)) continue;
                    p = b2Mul(xf, p);
                    pd.position = p;
                    // Adds the spin to the straight velocity: a particle 1 unit right of the
                    // group's position with an angular velocity of 2 gets an extra (0, 2).
                    pd.velocity = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
                    if (CreateParticle(pd) == kInvalidIndex) {
                        // `full` ends the row and child loops too, as the break leaves only the
                        // innermost one.
                        full = true;
                        break;
                    }
                }
        }
    }
    auto* group = new ParticleGroup();
    group->m_system = this;
    group->m_first = first;
    group->m_last = m_count;
    group->m_groupFlags = def.groupFlags;
    group->m_strength = def.strength;
    group->m_category = def.category;
    group->m_destroyAutomatically = def.destroyAutomatically;
    group->m_transform = xf;
    m_groups.push_back(group);
    // This must come after the last CreateParticle, which sets each particle's group to null.
    for (int32_t i = first; i < m_count; ++i) m_group[size_t(i)] = group;
    // A split of -1 links all the new particles with each other, since there is no second group to
    // join to.
    MakePairsAndTriads(first, m_count, -1, def.strength);
    if (def.groupFlags & kParticleGroupSolid) ComputeDepth(group);
    return group;
}

// Depth is computed when the solid flag appears and not each step, so a group that was solid
// already keeps its depths. When the flag goes they are zeroed; otherwise SolveSolid would still
// add them as long as another group is solid.
void ParticleSystem::SetGroupFlags(ParticleGroup* group, uint32_t flags) {
    const bool wasSolid = (group->m_groupFlags & kParticleGroupSolid) != 0;
    group->m_groupFlags = flags;
    if ((flags & kParticleGroupSolid) && !wasSolid) ComputeDepth(group);
    if (!(flags & kParticleGroupSolid) && wasSolid)
        for (int32_t i = group->m_first; i < group->m_last; ++i) m_depth[size_t(i)] = 0.0f;
}

// The group's particles stay in the system, without a group. The group must be in m_groups, since
// the result of the find is erased unchecked.
void ParticleSystem::DestroyGroup(ParticleGroup* group) {
    if (m_groupDestroyed) m_groupDestroyed(m_groupDestroyedContext, group);
    for (int32_t i = group->m_first; i < group->m_last; ++i)
        if (m_group[size_t(i)] == group) m_group[size_t(i)] = nullptr;
    m_groups.erase(std::find(m_groups.begin(), m_groups.end(), group));
    delete group;
}

// Moves particle i to newIndex[i] in every array and renames the indices held by pairs, triads and
// groups. newIndex must use each of 0 to m_count - 1 once, and must keep each group's particles
// contiguous and in order, because only a group's first index is looked up.
void ParticleSystem::Permute(const std::vector<int32_t>& newIndex) {
    const size_t n = size_t(m_count);
    auto apply = [&](auto& array) {
        // The copy is needed because a permutation can write a slot before its old value has been
        // read.
        auto moved = array;
        for (size_t i = 0; i < n; ++i) moved[size_t(newIndex[i])] = array[i];
        array.swap(moved);
    };
    apply(m_flags);
    apply(m_position);
    apply(m_velocity);
    apply(m_colour);
    apply(m_category);
    apply(m_group);
    apply(m_depth);
    m_proxiesWhole = false;
    for (Pair& p : m_pairs) {
        p.a = newIndex[size_t(p.a)];
        p.b = newIndex[size_t(p.b)];
    }
    for (Triad& t : m_triads) {
        t.a = newIndex[size_t(t.a)];
        t.b = newIndex[size_t(t.b)];
        t.c = newIndex[size_t(t.c)];
    }
    for (ParticleGroup* g : m_groups) {
        const int32_t count = g->Count();
        // An empty group may start at m_count, which is past the end of newIndex.
        if (count == 0) continue;
        g->m_first = newIndex[size_t(g->m_first)];
        g->m_last = g->m_first + count;
    }
    ++m_stamp;
}

// Moves b's particles next to a's, links them across the seam and deletes b. With 10 particles, a
// at 2 to 4 and b at 5 to 7, the others 0, 1, 8, 9 become 0 to 3, a becomes 4 to 6 and b 7 to 9,
// so the split is 7. Null or identical groups are ignored.
void ParticleSystem::JoinParticleGroups(ParticleGroup* a, ParticleGroup* b) {
    if (!a || !b || a == b) return;
    // The others keep their order; a's particles, then b's, go to the end.
    std::vector<int32_t> newIndex(static_cast<size_t>(m_count));
    int32_t next = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if ((i < a->m_first || i >= a->m_last) && (i < b->m_first || i >= b->m_last))
            newIndex[size_t(i)] = next++;
    for (int32_t i = a->m_first; i < a->m_last; ++i) newIndex[size_t(i)] = next++;
    for (int32_t i = b->m_first; i < b->m_last; ++i) newIndex[size_t(i)] = next++;
    const int32_t countA = a->Count(), countB = b->Count();
    Permute(newIndex);
    // Permute leaves the range of an empty group alone, so both ranges are set again from the
    // counts.
    a->m_first = m_count - countA - countB;
    const int32_t split = m_count - countB;
    b->m_first = split;
    b->m_last = m_count;
    // Pairs and triads inside each group exist already and moved with Permute; only those crossing
    // the split are added, with the weaker group's strength.
    MakePairsAndTriads(a->m_first, m_count, split, std::min(a->m_strength, b->m_strength));
    for (int32_t i = split; i < m_count; ++i) m_group[size_t(i)] = a;
    a->m_last = m_count;
    a->m_groupFlags |= b->m_groupFlags;
    // The old depths treated the seam as an outer surface, so they are recomputed over the joined
    // range.
    if (a->m_groupFlags & kParticleGroupSolid) ComputeDepth(a);
    // b gives up its range first, so the callback and DestroyGroup see an empty group while the
    // particles already belong to a.
    b->m_first = b->m_last = 0;
    DestroyGroup(b);
}

// Closes the gaps left by marked particles and keeps the order of the rest, so group ranges stay
// contiguous. With particle 1 of 4 marked, `before` is 0, 1, 1, 2, 3, and a group over 1 to 2 (end
// 3) maps to start 1, end 2.
void ParticleSystem::RemoveZombies() {
    // before[i]: survivors below i; a group's range maps through it.
    std::vector<int32_t>& before = m_bucket;
    // The extra entry lets a range that ends at m_count be mapped like any other. The array is
    // shared scratch with FindPairs, so no contact search may run while it is in use.
    before.resize(size_t(m_count) + 1);
    int32_t n = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        before[size_t(i)] = n;
        if (m_flags[size_t(i)] & kParticleZombie) continue;
        // The target is never beyond the source, so copying forward in place overwrites nothing
        // that is still to be read.
        if (n != i) {
            const size_t from = size_t(i), to = size_t(n);
            m_flags[to] = m_flags[from];
            m_position[to] = m_position[from];
            m_velocity[to] = m_velocity[from];
            m_colour[to] = m_colour[from];
            m_category[to] = m_category[from];
            m_group[to] = m_group[from];
            m_depth[to] = m_depth[from];
        }
        ++n;
    }
    before[size_t(m_count)] = n;
    m_proxiesWhole = false;
    // Pairs and triads touching a removed particle go; the others follow their particles.
    auto survives = [&](int32_t i) { return before[size_t(i) + 1] != before[size_t(i)]; };
    size_t w = 0;
    for (const Pair& p : m_pairs)
        if (survives(p.a) && survives(p.b)) {
            Pair q = p;
            q.a = before[size_t(p.a)];
            q.b = before[size_t(p.b)];
            // Survivors are packed to the front of the same array; w never passes the entry being
            // read.
            m_pairs[w++] = q;
        }
    m_pairs.resize(w);
    w = 0;
    for (const Triad& t : m_triads)
        if (survives(t.a) && survives(t.b) && survives(t.c)) {
            Triad u = t;
            u.a = before[size_t(t.a)];
            u.b = before[size_t(t.b)];
            u.c = before[size_t(t.c)];
            m_triads[w++] = u;
        }
    m_triads.resize(w);
    const int32_t old = m_count;
    m_count = n;
    m_flags.resize(size_t(n));
    m_position.resize(size_t(n));
    m_velocity.resize(size_t(n));
    m_colour.resize(size_t(n));
    m_category.resize(size_t(n));
    m_group.resize(size_t(n));
    m_depth.resize(size_t(n));
    // Emptied groups are gathered first because DestroyGroup erases from m_groups, which would
    // break the loop over it.
    std::vector<ParticleGroup*> emptied;
    for (ParticleGroup* g : m_groups) {
        g->m_first = before[size_t(std::min(g->m_first, old))];
        g->m_last = before[size_t(std::min(g->m_last, old))];
        if (g->m_first == g->m_last && g->m_destroyAutomatically) emptied.push_back(g);
    }
    for (ParticleGroup* g : emptied) DestroyGroup(g);
    ++m_stamp;
}

// Joins all particle flags into one word and all group flags into another, so Solve can skip a
// whole pass when nothing uses it. Solve runs it again after a removal, as the removed particles
// may have been the last with some flag.
void ParticleSystem::RefreshFlags() {
    uint32_t all = 0;
    for (int32_t i = 0; i < m_count; ++i) all |= m_flags[size_t(i)];
    m_allFlags = all;
    uint32_t groups = 0;
    for (const ParticleGroup* g : m_groups) groups |= g->m_groupFlags;
    m_allGroupFlags = groups;
}

// ---- neighbours ----

void ParticleSystem::SortProxies(int32_t first, int32_t last, float reach) {
    // Sorts the range into a grid with cells as wide as the reach, so anything in reach of a
    // particle lies in its own cell or one of the eight around it.
    const float invCell = 1.0f / reach;
    const b2Vec2* pos = m_position.data();
    auto less = [](const Proxy& x, const Proxy& y) {
        // The index breaks ties, so no two proxies compare equal and both ways of sorting give the
        // same order.
        return x.key < y.key || (x.key == y.key && x.index < y.index);
    };
    const size_t n = size_t(last - first);
    // The last order can be reused only if it covers all particles with the same cell size and
    // nothing was added, removed or renumbered since. Otherwise its stored indices could name the
    // wrong particles.
    if (m_proxiesWhole && first == 0 && last == m_count && reach == m_proxyReach && m_proxies.size() == n) {
        // Particles move less than a cell per step: last step's order is nearly sorted. An
        // insertion sort finishes it unless too much moved.
        Proxy* p = m_proxies.data();
        for (size_t i = 0; i < n; ++i) {
            const b2Vec2 q = pos[p[i].index];
            p[i].key = KeyOfCell(CellOf(q.x * invCell), CellOf(q.y * invCell));
            p[i].x = q.x;
            p[i].y = q.y;
        }
        // Allows about eight shifts per particle. Past that the insertion sort heads toward
        // quadratic time, so the whole array goes to std::sort; each element is back in place by
        // then, so none is lost.
        size_t budget = 8 * n + 64;
        for (size_t i = 1; i < n; ++i) {
            const Proxy v = p[i];
            size_t j = i;
            while (j > 0 && less(v, p[j - 1])) {
                p[j] = p[j - 1];
                --j;
            }
            p[j] = v;
            const size_t moved = i - j;
            if (moved > budget) {
                std::sort(p, p + n, less);
                break;
            }
            budget -= moved;
        }
    } else {
        m_proxies.resize(n);
        for (int32_t i = first; i < last; ++i) {
            const b2Vec2 q = pos[i];
            m_proxies[size_t(i - first)] =
                Proxy{KeyOfCell(CellOf(q.x * invCell), CellOf(q.y * invCell)), i, q.x, q.y};
        }
        std::sort(m_proxies.begin(), m_proxies.end(), less);
    }
    m_proxiesWhole = first == 0 && last == m_count;
    m_proxyReach = reach;
}

// Lists every pair in the index range closer than `reach`, ordered by a, then b. It overwrites
// m_proxies, m_bucket and m_scratchContacts, so `out` must not be m_scratchContacts. Each pair
// appears once, because a cell is tested only against itself and the cells later in key order.
void ParticleSystem::FindPairs(int32_t first, int32_t last, float reach, std::vector<Contact>& out) {
    SortProxies(first, last, reach);
    const float reach2 = reach * reach;
    const float invReach = 1.0f / reach;
    const size_t n = m_proxies.size();
    const Proxy* proxies = m_proxies.data();
    const uint32_t* flags = m_flags.data();
    std::vector<Contact>& found = m_scratchContacts;
    found.clear();
    // Far more than any packing gives: particles piled on one point (a script creating them in
    // one place) must not make the list quadratic.
    const size_t cap = 64 * n + 64;
    auto test = [&](const Proxy& p, const Proxy& q) {
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float d2 = dx * dx + dy * dy;
        // Compares squared distances, so pairs out of reach cost no root. Once the cap is reached,
        // further pairs are dropped.
        if (d2 >= reach2 || found.size() >= cap) return;
        // Stored with a < b, the normal pointing from a to b; particles on the same point are
        // pushed apart along x in index order.
        const int32_t a = p.index < q.index ? p.index : q.index;
        const int32_t b = p.index < q.index ? q.index : p.index;
        b2Vec2 normal(1.0f, 0.0f);
        float d = 0.0f;
        if (d2 > 0.0f) {
            d = std::sqrt(d2);
            // The offset runs from p to q, so it is negated when q has the lower index and becomes
            // the contact's a.
            const float sign = p.index < q.index ? 1.0f / d : -1.0f / d;
            normal.Set(sign * dx, sign * dy);
        }
        // The weight falls from 1 at the same point to 0 at the reach: three quarters of the reach
        // apart gives 0.25. The flags of both particles are combined, so one flagged particle is
        // enough for most passes.
        found.push_back(Contact{a, b, 1.0f - d * invReach, normal, flags[a] | flags[b]});
    };
    // The proxies of one cell are a run; the cell right of it and the three below follow it in
    // key order, so one cursor walks the row below.
    size_t below = 0;
    // Runs come in rising key order, so the lower bound for the row below also rises and `below`
    // never has to move back.
    for (size_t run = 0; run < n;) {
        const uint64_t key = proxies[run].key;
        size_t end = run;
        while (end < n && proxies[end].key == key) ++end;
        for (size_t i = run; i < end; ++i)
            for (size_t j = i + 1; j < end; ++j) test(proxies[i], proxies[j]);
        // The cell to the right.
        for (size_t j = end; j < n && proxies[j].key == key + 1; ++j)
            for (size_t i = run; i < end; ++i) test(proxies[i], proxies[j]);
        // The row below: cells x-1 .. x+1.
        const uint64_t lo = key + (uint64_t(1) << 32) - 1, hi = key + (uint64_t(1) << 32) + 1;
        while (below < n && proxies[below].key < lo) ++below;
        // Walks with its own index from `below`, since the next run may need some of the same
        // cells again.
        for (size_t j = below; j < n && proxies[j].key <= hi; ++j)
            for (size_t i = run; i < end; ++i) test(proxies[i], proxies[j]);
        run = end;
    }
    // Ordered by a, then b: a counting pass over a, then each bucket (a few entries) sorted by b.
    std::vector<int32_t>& start = m_bucket;
    const size_t span = size_t(last - first);
    // Counts go one slot up, so that after summing start[i] is where bucket i begins. With two
    // contacts for a = 0 and one for a = 1, start is 0, 2, 3.
    start.assign(span + 1, 0);
    for (const Contact& c : found) ++start[size_t(c.a - first) + 1];
    for (size_t i = 0; i < span; ++i) start[i + 1] += start[i];
    out.resize(found.size());
    // Placing a contact advances its bucket's start, so afterwards start[i] is the end of bucket
    // i: 2, 3, 3 in the same example. The loop below relies on this.
    for (const Contact& c : found) out[size_t(start[size_t(c.a - first)]++)] = c;
    size_t from = 0;
    for (size_t i = 0; i < span; ++i) {
        const size_t to = size_t(start[i]);
        // An insertion sort by b within the bucket. MakePairsAndTriads searches these runs by
        // halving and would miss neighbours if they were unsorted.
        for (size_t k = from + 1; k < to; ++k) {
            const Contact c = out[k];
            size_t m = k;
            while (m > from && out[m - 1].b > c.b) {
                out[m] = out[m - 1];
                --m;
            }
            out[m] = c;
        }
        from = to;
    }
}

// Leaves m_proxies covering every particle in cells one diameter wide. ForEachInBox assumes
// exactly that, so this must run before UpdateBodyContacts and SolveCollision.
void ParticleSystem::UpdateContacts() { FindPairs(0, m_count, m_diameter, m_contacts); }

// Calls `visit` with the index of every particle inside the box, edges included. It reads the
// positions stored in the proxies, so it is right only until particles move or another search
// re-sorts them.
template <typename Visit>
void ParticleSystem::ForEachInBox(const b2AABB& box, Visit&& visit) const {
    // Proxies are sorted by row and then column, so the cells wanted in one row form a single run
    // that a binary search finds.
    const size_t n = m_proxies.size();
    if (n == 0) return;
    const Proxy* proxies = m_proxies.data();
    const int64_t x0 = CellOf(box.lowerBound.x * m_inverseDiameter),
                  x1 = CellOf(box.upperBound.x * m_inverseDiameter);
    const int64_t y0 = CellOf(box.lowerBound.y * m_inverseDiameter),
                  y1 = CellOf(box.upperBound.y * m_inverseDiameter);
    // Only the rows that hold particles.
    const int64_t firstRow = int64_t(proxies[0].key >> 32) - (int64_t(1) << 31);
    const int64_t lastRow = int64_t(proxies[n - 1].key >> 32) - (int64_t(1) << 31);
    // Without this limit, a huge fixture such as a long ground plane would step through a vast
    // number of empty rows.
    const int64_t r0 = std::max(y0, firstRow), r1 = std::min(y1, lastRow);
    for (int64_t row = r0; row <= r1; ++row) {
        const uint64_t lo = KeyOfCell(x0, row), hi = KeyOfCell(x1, row);
        const Proxy* p =
            std::lower_bound(proxies, proxies + n, lo, [](const Proxy& q, uint64_t k) { return q.key < k; });
        // The cells reach past the box at its edges, so the exact coordinates are checked as well.
        for (; p < proxies + n && p->key <= hi; ++p)
            if (p->x >= box.lowerBound.x && p->x <= box.upperBound.x && p->y >= box.lowerBound.y &&
                p->y <= box.upperBound.y)
                visit(p->index);
    }
}

namespace {

// The particles' bounds, widened by `margin`; false without particles.
bool BoundsOf(const b2Vec2* pos, int32_t count, float margin, b2AABB* box) {
    if (count == 0) return false;
    // The limits start reversed, so the first particle sets both corners.
    b2Vec2 lo(b2_maxFloat, b2_maxFloat), hi(-b2_maxFloat, -b2_maxFloat);
    for (int32_t i = 0; i < count; ++i) {
        lo = b2Min(lo, pos[i]);
        hi = b2Max(hi, pos[i]);
    }
    box->lowerBound = lo - b2Vec2(margin, margin);
    box->upperBound = hi + b2Vec2(margin, margin);
    // Bounds that are not finite also give false, and the caller then leaves the body contacts
    // empty instead of querying the world with them.
    return std::isfinite(box->lowerBound.x) && std::isfinite(box->lowerBound.y) &&
           std::isfinite(box->upperBound.x) && std::isfinite(box->upperBound.y);
}

// Scratch list for the fixtures near the particles, shared by UpdateBodyContacts and
// SolveCollision. Each clears it before use, and its storage is kept between steps.
thread_local std::vector<b2Fixture*> t_fixtures;

}  // namespace

// Finds each particle closer than one diameter to a fixture that is not a sensor, and stores what
// the force passes need. It asks the world once for the whole cloud, then looks up the particles
// near each fixture child.
void ParticleSystem::UpdateBodyContacts() {
    m_bodyContacts.clear();
    b2AABB all;
    if (!BoundsOf(m_position.data(), m_count, m_diameter, &all)) return;
    std::vector<b2Fixture*>& fixtures = t_fixtures;
    fixtures.clear();
    QueryFixtures query(fixtures);
    m_world->QueryAABB(&query, all);
    const float invMass = 1.0f / ParticleMass();
    for (b2Fixture* fixture : fixtures) {
        b2Body* body = fixture->GetBody();
        const b2Vec2 bp = body->GetWorldCenter();
        const float bm = body->GetMass();
        // Box2D gives inertia about the body's origin. The contact works with arms from the centre
        // of mass, so the parallel-axis part is taken away.
        const float bI = body->GetInertia() - bm * body->GetLocalCenter().LengthSquared();
        // A body without mass, such as a static one, gets an inverse of zero and acts as
        // immovable.
        const float invBm = bm > 0.0f ? 1.0f / bm : 0.0f;
        const float invBI = bI > 0.0f ? 1.0f / bI : 0.0f;
        const int32_t children = fixture->GetShape()->GetChildCount();
        for (int32_t child = 0; child < children; ++child) {
            b2AABB box = fixture->GetAABB(child);
            // The fixture's box grows by one diameter, because a particle outside it can still be
            // within contact distance.
            box.lowerBound -= b2Vec2(m_diameter, m_diameter);
            box.upperBound += b2Vec2(m_diameter, m_diameter);
            ForEachInBox(box, [&](int32_t a) {
                const b2Vec2 ap = m_position[size_t(a)];
                float d;
                b2Vec2 n;
                Particle_FixtureDistance(fixture, child, ap, &d, &n);
                // Written as a negated test so that a distance that is not a number is also
                // rejected.
                if (!(d < m_diameter)) return;
                // A wall particle counts as infinitely heavy here.
                const float invAm = (m_flags[size_t(a)] & kParticleWall) ? 0.0f : invMass;
                const b2Vec2 rp = ap - bp;
                const float rpn = b2Cross(rp, n);
                // The effective mass of particle and body along the normal. For a particle of mass
                // 1 and a body of mass 3 hit straight through its centre it is 1 / (1 + 1/3) =
                // 0.75. If neither can move, the mass is stored as 0 and the contact passes no
                // impulse.
                const float invM = invAm + invBm + invBI * rpn * rpn;
                // The weight exceeds 1 when the particle's centre is inside the shape, as the
                // distance is then negative. The normal is flipped to point from the particle into
                // the body, matching the a-to-b direction of particle contacts.
                m_bodyContacts.push_back(BodyContact{a, body, fixture, 1.0f - d * m_inverseDiameter, -n,
                                                     invM > 0.0f ? 1.0f / invM : 0.0f});
            });
        }
    }
    // Ordered by particle, then as found (fixtures in query order): a stable pass over the index.
    if (m_bodyContacts.size() > 1) {
        std::stable_sort(m_bodyContacts.begin(), m_bodyContacts.end(),
                         [](const BodyContact& x, const BodyContact& y) { return x.index < y.index; });
    }
}

// ---- groups' inner structure ----

void ParticleSystem::MakePairsAndTriads(int32_t first, int32_t last, int32_t split, float strength) {
    // Makes the lasting links of a group: pairs for springs, triads for elastic matter. It runs
    // when a group is made or joined, so changing flags later creates no links. The early return
    // spares the neighbour search for groups that need neither.
    uint32_t flags = 0;
    for (int32_t i = first; i < last; ++i) flags |= m_flags[size_t(i)];
    if (!(flags & (kParticleSpring | kParticleElastic)) || last - first < 2) return;
    // Pairs across the split only when joining (split >= 0).
    auto crosses = [split](int32_t a, int32_t b) { return split < 0 || (a < split && b >= split); };
    std::vector<Contact> near;
    if (flags & kParticleSpring) {
        FindPairs(first, last, m_diameter, near);
        for (const Contact& c : near)
            if ((c.flags & kParticleSpring) && crosses(c.a, c.b)) {
                // The present distance becomes the spring's rest length.
                const float distance = b2Distance(m_position[size_t(c.a)], m_position[size_t(c.b)]);
                m_pairs.push_back(Pair{c.a, c.b, c.flags, strength, distance});
            }
    }
    if (!(flags & kParticleElastic)) return;
    // Triangles of mutual neighbours within two lattice strides' diagonal reach: on the lattice,
    // every cell's four corners make four triangles.
    FindPairs(first, last, 1.5f * Stride(), near);
    const size_t span = size_t(last - first);
    // Bucket offsets are counted again, since FindPairs leaves its own advanced to the bucket
    // ends. On the lattice, the reach of 1.5 strides takes in the diagonal (about 1.414) but not
    // the next particle in line (2).
    std::vector<int32_t> start(span + 1, 0);
    for (const Contact& c : near) ++start[size_t(c.a - first) + 1];
    for (size_t i = 0; i < span; ++i) start[i + 1] += start[i];
    // `near` is ordered by a then b: the neighbours above each a are sorted.
    auto adjacent = [&](int32_t a, int32_t b) {
        const Contact* lo = near.data() + start[size_t(a - first)];
        const Contact* hi = near.data() + start[size_t(a - first) + 1];
        const Contact* it = std::lower_bound(lo, hi, b, [](const Contact& c, int32_t v) { return c.b < v; });
        return it != hi && it->b == b;
    };
    // Contacts have a < b, and c is taken from b's own list, so a < b < c and each triangle is
    // found once.
    for (const Contact& ab : near) {
        const int32_t a = ab.a, b = ab.b;
        for (int32_t k = start[size_t(b - first)]; k < start[size_t(b - first) + 1]; ++k) {
            const int32_t c = near[size_t(k)].b;
            if (!adjacent(a, c)) continue;
            // With the indices ordered, a below the split and c at or above it means that the
            // triangle spans both groups, wherever b lies.
            if (split >= 0 && !(a < split && c >= split)) continue;
            const uint32_t f = m_flags[size_t(a)] | m_flags[size_t(b)] | m_flags[size_t(c)];
            if (!(f & kParticleElastic)) continue;
            const b2Vec2 pa = m_position[size_t(a)], pb = m_position[size_t(b)], pc = m_position[size_t(c)];
            const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
            // The corners are stored as offsets from the centroid; SolveElastic uses them as the
            // shape to return to.
            m_triads.push_back(Triad{a, b, c, f, strength, pa - mid, pb - mid, pc - mid});
        }
    }
}

// Sets how far each particle of the group lies below its surface, in length units. SolveSolid uses
// it to push deeply overlapping groups apart harder.
void ParticleSystem::ComputeDepth(ParticleGroup* group) {
    const int32_t first = group->m_first, last = group->m_last;
    std::vector<Contact> near;
    FindPairs(first, last, m_diameter, near);
    std::vector<float> weight(size_t(last - first), 0.0f);
    for (const Contact& c : near) {
        weight[size_t(c.a - first)] += c.weight;
        weight[size_t(c.b - first)] += c.weight;
    }
    // Particles with few neighbours are on the surface; the depth of the others is the shortest
    // chain of neighbour gaps to it.
    for (int32_t i = first; i < last; ++i)
        m_depth[size_t(i)] = weight[size_t(i - first)] < 0.8f ? 0.0f : b2_maxFloat;
    // Relaxes distances over the contacts until a round changes nothing. In a row spaced at 0.75
    // of the diameter, the particles inward from the surface get 0.75, 1.5, 2.25 and so on. A
    // shortest chain has fewer links than there are particles, so that many rounds are enough.
    for (int32_t t = 0; t < last - first; ++t) {
        bool updated = false;
        for (const Contact& c : near) {
            // One minus the weight is the gap between the two particles as a fraction of the
            // diameter.
            const float r = 1.0f - c.weight;
            float& da = m_depth[size_t(c.a)];
            float& db = m_depth[size_t(c.b)];
            // Adding a gap to b2_maxFloat rounds back to b2_maxFloat, so a particle not reached
            // yet passes nothing on.
            const float a1 = db + r, b1 = da + r;
            if (da > a1) {
                da = a1;
                updated = true;
            }
            if (db > b1) {
                db = b1;
                updated = true;
            }
        }
        if (!updated) break;
    }
    for (int32_t i = first; i < last; ++i) {
        float& d = m_depth[size_t(i)];
        // Particles with no chain to a surface keep depth 0 instead of a huge value that would
        // blow up the ejection force.
        d = d < b2_maxFloat ? d * m_diameter : 0.0f;
    }
}

// ---- the forces ----

void ParticleSystem::SolveViscous() {
    // Pulls the velocities of touching particles, and of particles and bodies, toward each other.
    // Both loops update velocities in place, so each contact sees the result of the ones before
    // it.
    const float strength = m_viscousStrength;
    const float invMass = 1.0f / ParticleMass();
    for (const BodyContact& c : m_bodyContacts) {
        if (!(m_flags[size_t(c.index)] & kParticleViscous)) continue;
        const b2Vec2 p = m_position[size_t(c.index)];
        const b2Vec2 v = c.body->GetLinearVelocityFromWorldPoint(p) - m_velocity[size_t(c.index)];
        const b2Vec2 f = strength * c.mass * c.weight * v;
        m_velocity[size_t(c.index)] += invMass * f;
        // The body gets the opposite impulse at the particle's position, so momentum is kept and
        // an off-centre contact also turns the body.
        c.body->ApplyLinearImpulse(-f, p, true);
    }
    b2Vec2* vel = m_velocity.data();
    for (const Contact& c : m_contacts) {
        if (!(c.flags & kParticleViscous)) continue;
        // Particles all have the same mass, so f can be a velocity change directly and no mass is
        // needed.
        const b2Vec2 f = strength * c.weight * (vel[c.b] - vel[c.a]);
        vel[c.a] += f;
        vel[c.b] -= f;
    }
}

void ParticleSystem::SolvePowder(float dt) {
    const float strength = m_powderStrength * m_diameter / dt;
    const float invMass = 1.0f / ParticleMass();
    // Powder repels only when closer than kStride diameters, as a weight above 1 - kStride means a
    // gap below that. Grains at the lattice spacing or wider feel nothing.
    const float minWeight = 1.0f - kStride;
    for (const BodyContact& c : m_bodyContacts) {
        if (!(m_flags[size_t(c.index)] & kParticlePowder) || c.weight <= minWeight) continue;
        const b2Vec2 p = m_position[size_t(c.index)];
        const b2Vec2 f = strength * c.mass * (c.weight - minWeight) * c.normal;
        m_velocity[size_t(c.index)] -= invMass * f;
        c.body->ApplyLinearImpulse(f, p, true);
    }
    b2Vec2* vel = m_velocity.data();
    for (const Contact& c : m_contacts) {
        if (!(c.flags & kParticlePowder) || c.weight <= minWeight) continue;
        const b2Vec2 f = strength * (c.weight - minWeight) * c.normal;
        vel[c.a] -= f;
        vel[c.b] += f;
    }
}

// Surface tension. It reads the summed weights in m_weight, so it must run before SolvePressure
// overwrites them.
void ParticleSystem::SolveTensile(float dt) {
    b2Vec2* acc = m_accumulation.data();
    std::fill(m_accumulation.begin(), m_accumulation.end(), b2Vec2(0.0f, 0.0f));
    for (const Contact& c : m_contacts) {
        if (!(c.flags & kParticleTensile)) continue;
        // The factor is greatest at half weight and zero at weights 0 and 1. Summed over
        // neighbours, the normals cancel inside the liquid and leave a vector near its surface.
        const b2Vec2 wn = (1.0f - c.weight) * c.weight * c.normal;
        acc[c.a] -= wn;
        acc[c.b] += wn;
    }
    const float critical = m_diameter / dt;
    const float pressureStrength = m_tensionStrengthA * critical;
    const float normalStrength = m_tensionStrengthB * critical;
    const float maxVariation = kMaxForce * critical;
    const float* weight = m_weight.data();
    b2Vec2* vel = m_velocity.data();
    for (const Contact& c : m_contacts) {
        if (!(c.flags & kParticleTensile)) continue;
        const float h = weight[c.a] + weight[c.b];
        const b2Vec2 s = acc[c.b] - acc[c.a];
        // A positive value pushes the pair apart and a negative one pulls it together. Two
        // particles whose weights sum to 1.2 give -0.8 in the first term and so attract. The bound
        // limits only the push.
        const float fn =
            std::min(pressureStrength * (h - 2.0f) + normalStrength * b2Dot(s, c.normal), maxVariation) *
            c.weight;
        const b2Vec2 f = fn * c.normal;
        vel[c.a] -= f;
        vel[c.b] += f;
    }
}

void ParticleSystem::SolveSolid(float dt) {
    const float strength = m_ejectionStrength / dt;
    b2Vec2* vel = m_velocity.data();
    const float* depth = m_depth.data();
    ParticleGroup* const* group = m_group.data();
    for (const Contact& c : m_contacts) {
        // Only contacts between different groups count. Two particles without a group both hold
        // null and are skipped as well.
        if (group[c.a] == group[c.b]) continue;
        // Either particle's depth is enough, so a loose particle caught inside a solid group is
        // pushed out too.
        const float h = depth[c.a] + depth[c.b];
        const b2Vec2 f = strength * h * c.weight * c.normal;
        vel[c.a] -= f;
        vel[c.b] += f;
    }
}

void ParticleSystem::SolveColourMixing() {
    // The strength becomes 256ths, so mixing needs only integer arithmetic.
    const int32_t strength = int32_t(256.0f * m_colourMixingStrength);
    ParticleColour* colour = m_colour.data();
    for (const Contact& c : m_contacts) {
        // Unlike the other passes, this one needs the flag on both particles.
        if (!(m_flags[size_t(c.a)] & m_flags[size_t(c.b)] & kParticleColourMixing)) continue;
        ParticleColour& x = colour[c.a];
        ParticleColour& y = colour[c.b];
        auto mix = [strength](uint8_t& p, uint8_t& q) {
            // Both channels move by the same amount in opposite directions, so their sum is kept:
            // at a strength of 128, the values 0 and 200 give d = 100 and both become 100.
            const int32_t d = (strength * (int32_t(q) - int32_t(p))) >> 8;
            p = uint8_t(int32_t(p) + d);
            q = uint8_t(int32_t(q) - d);
        };
        mix(x.r, y.r);
        mix(x.g, y.g);
        mix(x.b, y.b);
        mix(x.a, y.a);
    }
}

void ParticleSystem::SolvePressure(float dt) {
    const float critical = m_diameter / dt;
    const float pressurePerWeight = m_pressureStrength * m_density * critical * critical;
    float* h = m_weight.data();  // the weights become pressures
    const uint32_t* flags = m_flags.data();
    for (int32_t i = 0; i < m_count; ++i) {
        const float w = h[i];
        // Powder builds no pressure of its own. For the rest, a summed weight of 3 gives 2 units
        // of pressurePerWeight, a weight of 1 or less gives none, and from 5 up it stays at 4
        // units so that dense piles do not explode.
        h[i] = (flags[i] & kParticlePowder)
                   ? 0.0f
                   : pressurePerWeight * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
    }
    const float velocityPerPressure = dt / (m_density * m_diameter);
    const float invMass = 1.0f / ParticleMass();
    b2Vec2* vel = m_velocity.data();
    for (const BodyContact& c : m_bodyContacts) {
        const b2Vec2 p = m_position[size_t(c.index)];
        // A fixture has no stored pressure, so the contact's own weight supplies its side.
        const float pressure = h[c.index] + pressurePerWeight * c.weight;
        const b2Vec2 f = velocityPerPressure * c.weight * c.mass * pressure * c.normal;
        vel[c.index] -= invMass * f;
        c.body->ApplyLinearImpulse(f, p, true);
    }
    for (const Contact& c : m_contacts) {
        const b2Vec2 f = velocityPerPressure * c.weight * (h[c.a] + h[c.b]) * c.normal;
        vel[c.a] -= f;
        vel[c.b] += f;
    }
}

void ParticleSystem::SolveDamping(float dt) {
    const float linear = m_damping;
    const float quadratic = dt / m_diameter;
    const float invMass = 1.0f / ParticleMass();
    b2Vec2* vel = m_velocity.data();
    for (const BodyContact& c : m_bodyContacts) {
        const b2Vec2 p = m_position[size_t(c.index)];
        const b2Vec2 v = c.body->GetLinearVelocityFromWorldPoint(p) - vel[c.index];
        const float vn = b2Dot(v, c.normal);
        // The relative speed along the normal is negative when the two approach. Separating
        // contacts are left alone, so damping never holds them together.
        if (vn >= 0.0f) continue;
        // Slow approach uses the linear share; fast approach uses a share that grows with speed up
        // to 0.5. A closing speed of a quarter of a diameter per step gives 0.25.
        const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        const b2Vec2 f = damping * c.mass * vn * c.normal;
        vel[c.index] += invMass * f;
        c.body->ApplyLinearImpulse(-f, p, true);
    }
    for (const Contact& c : m_contacts) {
        const b2Vec2 v = vel[c.b] - vel[c.a];
        const float vn = b2Dot(v, c.normal);
        if (vn >= 0.0f) continue;
        // For two particles the cap of 0.5 is exact: each takes half of the closing speed, which
        // removes the approach without turning it into a bounce.
        const float damping = std::max(linear * c.weight, std::min(-quadratic * vn, 0.5f));
        const b2Vec2 f = damping * vn * c.normal;
        vel[c.a] += f;
        vel[c.b] -= f;
    }
}

void ParticleSystem::SolveElastic(float dt) {
    const float elastic = m_elasticStrength / dt;
    const b2Vec2* pos = m_position.data();
    b2Vec2* vel = m_velocity.data();
    for (const Triad& t : m_triads) {
        if (!(t.flags & kParticleElastic)) continue;
        const b2Vec2 pa = pos[t.a], pb = pos[t.b], pc = pos[t.c];
        const b2Vec2 p = (1.0f / 3.0f) * (pa + pb + pc);
        // The rotation that best maps the triangle as made onto where it is now.
        float s = b2Cross(t.pa, pa) + b2Cross(t.pb, pb) + b2Cross(t.pc, pc);
        float c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        const float r2 = s * s + c * c;
        // A triangle collapsed to a point has no best rotation and is skipped instead of dividing
        // by zero.
        if (!(r2 > 0.0f)) continue;
        const float invR = 1.0f / std::sqrt(r2);
        b2Rot r;
        r.s = s * invR;
        r.c = c * invR;
        const float strength = elastic * t.strength;
        // Each corner is pushed toward its place in the rotated original shape. Turning or moving
        // the triangle as a whole creates no force, only a change of its shape.
        vel[t.a] += strength * (b2Mul(r, t.pa) - (pa - p));
        vel[t.b] += strength * (b2Mul(r, t.pb) - (pb - p));
        vel[t.c] += strength * (b2Mul(r, t.pc) - (pc - p));
    }
}

void ParticleSystem::SolveSpring(float dt) {
    const float spring = m_springStrength / dt;
    const b2Vec2* pos = m_position.data();
    b2Vec2* vel = m_velocity.data();
    for (const Pair& pr : m_pairs) {
        if (!(pr.flags & kParticleSpring)) continue;
        const b2Vec2 d = pos[pr.b] - pos[pr.a];
        const float r1 = d.Length();
        // Two particles on the same point give no direction for the spring.
        if (!(r1 > 0.0f)) continue;
        // Stretching makes the factor negative and pulls the two together; compression pushes them
        // apart. The division by r1 turns d into a unit direction.
        const b2Vec2 f = (spring * pr.strength * (pr.distance - r1) / r1) * d;
        vel[pr.a] -= f;
        vel[pr.b] += f;
    }
}

// Limits speed to one diameter per step. SolveCollision depends on this: it looks one diameter
// around each fixture, so a faster particle could pass through from outside that box.
void ParticleSystem::LimitVelocity(float dt) {
    const float critical = m_diameter / dt;
    const float critical2 = critical * critical;
    b2Vec2* vel = m_velocity.data();
    for (int32_t i = 0; i < m_count; ++i) {
        const float v2 = b2Dot(vel[i], vel[i]);
        if (v2 > critical2) vel[i] *= std::sqrt(critical2 / v2);
    }
}

void ParticleSystem::SolveCollision(float dt) {
    // A particle whose move this step would cross a fixture's surface stops just in front of it;
    // the body takes the momentum the particle lost.
    b2AABB all;
    const b2Vec2* pos = m_position.data();
    b2Vec2* vel = m_velocity.data();
    b2Vec2 lo(b2_maxFloat, b2_maxFloat), hi(-b2_maxFloat, -b2_maxFloat);
    for (int32_t i = 0; i < m_count; ++i) {
        // The bounds cover both ends of every move, so the query also finds fixtures that lie only
        // in the path.
        const b2Vec2 p2 = pos[i] + dt * vel[i];
        lo = b2Min(lo, b2Min(pos[i], p2));
        hi = b2Max(hi, b2Max(pos[i], p2));
    }
    all.lowerBound = lo;
    all.upperBound = hi;
    if (!(std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y))) return;
    std::vector<b2Fixture*>& fixtures = t_fixtures;
    fixtures.clear();
    QueryFixtures query(fixtures);
    m_world->QueryAABB(&query, all);
    const float mass = ParticleMass();
    const float invDt = 1.0f / dt;
    for (b2Fixture* fixture : fixtures) {
        b2Body* body = fixture->GetBody();
        const int32_t children = fixture->GetShape()->GetChildCount();
        for (int32_t child = 0; child < children; ++child) {
            b2AABB box = fixture->GetAABB(child);
            box.lowerBound -= b2Vec2(m_diameter, m_diameter);
            box.upperBound += b2Vec2(m_diameter, m_diameter);
            // The proxies from UpdateContacts still match, since positions change only at the end
            // of Solve.
            ForEachInBox(box, [&](int32_t a) {
                // The velocity is read afresh for each fixture, so a particle already stopped by
                // one is tested against the next with its shortened move.
                const b2Vec2 ap = pos[a], av = vel[a];
                b2RayCastInput input;
                input.p1 = ap;
                input.p2 = ap + dt * av;
                input.maxFraction = 1.0f;
                // A particle at rest gives a ray without length or direction.
                if (input.p1.x == input.p2.x && input.p1.y == input.p2.y) return;
                b2RayCastOutput output;
                if (!fixture->RayCast(&output, input, child)) return;
                // The hit point is moved out by b2_linearSlop, so the particle does not start its
                // next step on the surface itself.
                const b2Vec2 p = (1.0f - output.fraction) * input.p1 + output.fraction * input.p2 +
                                 b2_linearSlop * output.normal;
                // The velocity is chosen so that the position update in Solve lands exactly on p.
                const b2Vec2 v = invDt * (p - ap);
                vel[a] = v;
                body->ApplyLinearImpulse(mass * (av - v), p, true);
            });
        }
    }
}

void ParticleSystem::SolveRigid(float dt) {
    const float invDt = 1.0f / dt;
    const b2Vec2* pos = m_position.data();
    b2Vec2* vel = m_velocity.data();
    for (ParticleGroup* g : m_groups) {
        if (!(g->m_groupFlags & kParticleGroupRigid) || g->Count() == 0) continue;
        // The complement can never equal the current stamp, so this forces fresh statistics from
        // the velocities that the force passes have just changed.
        g->m_statsStamp = ~m_stamp;  // the velocities changed within this step
        g->UpdateStatistics();
        const b2Rot rotation(dt * g->m_angularVelocity);
        // Rotation about the group's centre plus its straight move, written as one transform: R·x
        // + (c + dt·v - R·c). Without the last term the group would swing around the world's
        // origin.
        const b2Transform step(g->m_centre + dt * g->m_linearVelocity - b2Mul(rotation, g->m_centre),
                               rotation);
        g->m_transform = b2Mul(step, g->m_transform);
        // Each particle's velocity carries it to where the step puts it.
        b2Transform velocity;
        // This transform is not a rotation: it is the step minus the identity, divided by dt.
        // Multiplying by a position gives (new - old) / dt, so the later position update moves
        // every particle as one rigid piece.
        velocity.p = invDt * step.p;
        velocity.q.s = invDt * step.q.s;
        velocity.q.c = invDt * (step.q.c - 1.0f);
        for (int32_t i = g->m_first; i < g->m_last; ++i) vel[i] = b2Mul(velocity, pos[i]);
    }
}

// Runs after every other pass so that nothing, including a rigid group's motion, can move a wall
// particle.
void ParticleSystem::SolveWall() {
    b2Vec2* vel = m_velocity.data();
    for (int32_t i = 0; i < m_count; ++i)
        if (m_flags[size_t(i)] & kParticleWall) vel[i].SetZero();
}

// Runs one step: remove marked particles, find contacts, sum weights, change velocities, limit and
// collide them, then move. The order matters: contacts hold indices, so removal comes first, and
// collision, rigid and wall passes have the last word on velocity. Positions stay fixed until the
// end, which keeps contacts and proxies valid throughout.
void ParticleSystem::Solve(float dt) {
    ++m_stamp;
    // Without a positive dt nothing happens, since several passes divide by it; marked particles
    // then also stay until a later step.
    if (m_count == 0 || !(dt > 0.0f)) return;
    RefreshFlags();
    if (m_allFlags & kParticleZombie) {
        RemoveZombies();
        RefreshFlags();
        if (m_count == 0) return;
    }
    UpdateContacts();
    UpdateBodyContacts();
    // Each particle's summed contact weights: how crowded it is.
    m_weight.assign(size_t(m_count), 0.0f);
    float* weight = m_weight.data();
    // Fixtures count toward crowding too, so a liquid layer resting on the ground builds pressure
    // against it.
    for (const BodyContact& c : m_bodyContacts) weight[c.index] += c.weight;
    for (const Contact& c : m_contacts) {
        weight[c.a] += c.weight;
        weight[c.b] += c.weight;
    }
    // Only sized here; SolveTensile zeroes the array itself before adding to it.
    m_accumulation.resize(size_t(m_count));

    if (m_allFlags & kParticleViscous) SolveViscous();
    if (m_allFlags & kParticlePowder) SolvePowder(dt);
    if (m_allFlags & kParticleTensile) SolveTensile(dt);
    if (m_allGroupFlags & kParticleGroupSolid) SolveSolid(dt);
    if (m_allFlags & kParticleColourMixing) SolveColourMixing();
    const b2Vec2 gravity = dt * m_gravityScale * m_world->GetGravity();
    // Gravity goes in before pressure and damping, so they can answer it within the same step.
    for (int32_t i = 0; i < m_count; ++i) m_velocity[size_t(i)] += gravity;
    SolvePressure(dt);
    SolveDamping(dt);
    if (m_allFlags & kParticleElastic) SolveElastic(dt);
    if (m_allFlags & kParticleSpring) SolveSpring(dt);
    LimitVelocity(dt);
    SolveCollision(dt);
    if (m_allGroupFlags & kParticleGroupRigid) SolveRigid(dt);
    if (m_allFlags & kParticleWall) SolveWall();
    b2Vec2* pos = m_position.data();
    const b2Vec2* vel = m_velocity.data();
    for (int32_t i = 0; i < m_count; ++i) pos[i] += dt * vel[i];
    // A second advance, since velocities and positions have changed since the first; group
    // statistics cached during the step are now out of date.
    ++m_stamp;
}

// ---- the world's particle operations ----

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kMaxGroupPoints = 8;

ParticleColour ColourOf(int32_t colour, float alpha) {
    // alpha × 255 truncated, kept to its low byte (out-of-range alphas wrap, as they always did).
    const float a = alpha * 255.0f;
    int64_t whole = 0;
    // An int64_t cannot hold values much above 9.2e18, and casting a larger one is undefined, so
    // those are first reduced modulo 256, which keeps the low byte. An alpha of 0.5 gives 127, 2.0
    // gives 510 and hence 254, and a value that is not finite gives 0.
    if (std::isfinite(a)) whole = std::fabs(a) < 9.0e18f ? int64_t(a) : int64_t(std::fmod(a, 256.0f));
    return ParticleColour{uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF),
                          uint8_t((colour >> 16) & 0xFF), uint8_t(whole & 0xFF)};
}

// Frees the script-side slot of a group that the system is about to delete, so its id stops
// resolving to a dead pointer. The slot is cleared only if it still holds this group, as it may
// have been given to another.
void GroupDestroyed(void* context, ParticleGroup* group) {
    auto* particles = static_cast<PhysicsParticles*>(context);
    if (group->m_slot >= 0 && size_t(group->m_slot) < particles->groups.size() &&
        particles->groups[size_t(group->m_slot)] == group)
        particles->groups[size_t(group->m_slot)] = nullptr;
    group->m_slot = -1;
}

bool AllFinite(std::initializer_list<float> values, const wchar_t* condition) {
    for (float v : values)
        if (!physics_check::Finite(v, condition)) return false;
    return true;
}

}  // namespace

// The system keeps this object's address for the callback, so the object must stay where it was
// built.
PhysicsParticles::PhysicsParticles(b2World* world) : system(world) {
    system.SetGroupDestroyedCallback(GroupDestroyed, this);
}

PhysicsParticles::~PhysicsParticles() { delete groupShape; }

namespace {

// Turns a script id into a group. Ids out of range and freed slots both give null, so callers need
// only one test.
ParticleGroup* GroupAt(const PhysicsParticles* p, int32_t index) {
    return index >= 0 && size_t(index) < p->groups.size() ? p->groups[size_t(index)] : nullptr;
}

}  // namespace

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float xv, float yv, int32_t colour,
                                      float alpha, int32_t category) {
    const float s = m_scale;
    // The scaled values are checked, so a finite input that overflows through m_scale is refused
    // as well.
    if (!AllFinite({x * s, y * s}, L"def.position.IsValid()") ||
        !AllFinite({xv * s, yv * s}, L"def.velocity.IsValid()"))
        return -1;
    ParticleDef def;
    def.flags = flags;
    def.position.Set(x * s, y * s);
    def.velocity.Set(xv * s, yv * s);
    def.colour = ColourOf(colour, alpha);
    def.category = category;
    return m_particles->system.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { m_particles->system.DestroyParticle(index); }

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    const float s = m_scale;
    if (!AllFinite({x * s, y * s, halfWidth * s, halfHeight * s}, L"shape.IsValid()")) return;
    b2PolygonShape box;
    // The box is built around the origin and placed by the transform below, with its size given as
    // half extents.
    box.SetAsBox(halfWidth * s, halfHeight * s);
    m_particles->system.DestroyParticlesInShape(box, b2Transform(b2Vec2(x * s, y * s), b2Rot(0.0f)));
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    const float s = m_scale;
    if (!AllFinite({x * s, y * s, radius * s}, L"shape.IsValid()")) return;
    b2CircleShape circle;
    circle.m_radius = radius * s;
    circle.m_p.Set(x * s, y * s);
    b2Transform identity;
    identity.SetIdentity();
    m_particles->system.DestroyParticlesInShape(circle, identity);
}

// Uses at most the first 8 points and reads two floats for each. A null or short array is not
// detected, so xy must hold what n promises.
void CPhysicsWorld::DeleteParticlesInPolygon(const float* xy, int32_t n) {
    const int32_t count = n < 0 ? 0 : std::min(n, kMaxGroupPoints);
    CPhysicsFixture::Point points[kMaxGroupPoints];
    b2Vec2 vertices[kMaxGroupPoints];
    for (int32_t i = 0; i < count; ++i) {
        points[i] = {xy[2 * i] * m_scale, xy[2 * i + 1] * m_scale};
        vertices[i].Set(points[i].x, points[i].y);
    }
    // The check must pass before the points reach Set; on failure no particle is marked.
    if (!physics_check::PolygonPoints(points, count)) return;
    b2PolygonShape polygon;
    polygon.Set(vertices, count);
    b2Transform identity;
    identity.SetIdentity();
    m_particles->system.DestroyParticlesInShape(polygon, identity);
}

// Category 0 selects every particle. The flags are replaced and not merged. New spring or elastic
// flags create no links, as those are made only when a group is created or joined.
void CPhysicsWorld::SetCategoryParticleFlags(int32_t category, uint32_t flags) {
    ParticleSystem& sys = m_particles->system;
    uint32_t* f = sys.Flags();
    const int32_t* c = sys.Categories();
    for (int32_t i = 0; i < sys.Count(); ++i)
        if (category == 0 || c[i] == category) f[i] = flags;
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
    ParticleSystem& sys = m_particles->system;
    if (index >= 0 && index < sys.Count()) sys.Flags()[index] = flags;
}

// Only stores the definition; the particles appear in EndParticleGroup, which also does the
// checking. Call it first, then set a shape, then end the group.
void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle,
                                       float xv, float yv, float angularVelocity, int32_t colour, float alpha,
                                       float strength, int32_t category) {
    ParticleGroupDef& d = m_particles->groupDef;
    const float s = m_scale;
    d.flags = flags;
    d.groupFlags = groupFlags;
    d.position.Set(x * s, y * s);
    // Degrees become radians with the sign turned, so 90 is stored as about -1.571.
    d.angle = -angle * kPi / 180.0f;
    d.linearVelocity.Set(xv * s, yv * s);
    d.angularVelocity = angularVelocity * kPi / 180.0f;
    d.colour = ColourOf(colour, alpha);
    d.strength = strength;
    d.destroyAutomatically = true;
    d.category = category;
}

// The new shape replaces and frees the previous one. m_particles owns it until another takes its
// place or it is destroyed itself.
void CPhysicsWorld::SetGroupCircle(float radius) {
    auto* circle = new b2CircleShape();
    circle->m_radius = std::fabs(radius * m_scale);
    delete m_particles->groupShape;
    m_particles->groupShape = circle;
}

void CPhysicsWorld::SetGroupBox(float halfWidth, float halfHeight) {
    // A zero size would make a flat box without area, so it is read as 1 unit before scaling.
    if (halfWidth == 0.0f) halfWidth = 1.0f;
    if (halfHeight == 0.0f) halfHeight = 1.0f;
    auto* box = new b2PolygonShape();
    box->SetAsBox(halfWidth * m_scale, halfHeight * m_scale);
    delete m_particles->groupShape;
    m_particles->groupShape = box;
}

void CPhysicsWorld::SetGroupPolygon() {
    auto* polygon = new b2PolygonShape();
    // Starts an empty outline for AddGroupPoint. It has no hull or normals until EndParticleGroup
    // rebuilds it.
    polygon->m_count = 0;
    delete m_particles->groupShape;
    m_particles->groupShape = polygon;
}

// Ignored without a polygon shape or once it has 8 points. A box is a polygon as well, so points
// added after SetGroupBox join its four corners.
void CPhysicsWorld::AddGroupPoint(float x, float y) {
    b2Shape* shape = m_particles->groupShape;
    if (!shape || shape->GetType() != b2Shape::e_polygon) return;
    auto* polygon = static_cast<b2PolygonShape*>(shape);
    if (polygon->m_count >= kMaxGroupPoints) return;
    polygon->m_vertices[polygon->m_count++].Set(x * m_scale, y * m_scale);
}

// Checks the stored definition and shape, creates the group and returns its slot, or -1 if a check
// fails. The shape is kept, so a later group can be made without setting it again.
int32_t CPhysicsWorld::EndParticleGroup() {
    PhysicsParticles& p = *m_particles;
    ParticleGroupDef& d = p.groupDef;
    if (!AllFinite({d.position.x, d.position.y, d.angle}, L"def.position.IsValid()") ||
        !AllFinite({d.linearVelocity.x, d.linearVelocity.y, d.angularVelocity},
                   L"def.linearVelocity.IsValid()"))
        return -1;
    if (p.groupShape) {
        if (p.groupShape->GetType() == b2Shape::e_polygon) {
            // Rebuilt from its own points: hull, normals and centroid.
            auto* polygon = static_cast<b2PolygonShape*>(p.groupShape);
            CPhysicsFixture::Point points[kMaxGroupPoints];
            b2Vec2 vertices[kMaxGroupPoints];
            const int32_t n = polygon->m_count;
            for (int32_t i = 0; i < n; ++i) {
                // The points are copied out first, because Set writes into the same vertex array
                // it would be reading from.
                vertices[i] = polygon->m_vertices[i];
                points[i] = {vertices[i].x, vertices[i].y};
            }
            if (!physics_check::PolygonPoints(points, n)) return -1;
            polygon->Set(vertices, n);
        } else {
            // The group setters make only circles and polygons, which is what makes this cast
            // valid.
            const auto* circle = static_cast<const b2CircleShape*>(p.groupShape);
            if (!physics_check::Finite(circle->m_radius, L"shape.IsValid()")) return -1;
        }
        b2AABB box;
        b2Transform identity;
        identity.SetIdentity();
        // The corners add position and size, so the check on the box also catches sums that
        // overflow although each part is finite.
        p.groupShape->ComputeAABB(&box, identity, 0);
        if (!AllFinite({box.lowerBound.x, box.lowerBound.y, box.upperBound.x, box.upperBound.y},
                       L"shape.IsValid()"))
            return -1;
    }
    d.shape = p.groupShape;
    ParticleGroup* group = p.system.CreateParticleGroup(d);
    // The definition only borrows the shape for the call, so it does not keep a pointer that a
    // later setter would leave dangling.
    d.shape = nullptr;
    int32_t slot = -1;
    // The first free slot is reused, so the id of a deleted group can later name a new one.
    for (size_t i = 0; i < p.groups.size(); ++i)
        if (!p.groups[i]) {
            slot = int32_t(i);
            break;
        }
    if (slot < 0) {
        const size_t n = p.groups.size();
        // Grows by about half, through 1, 3, 6 and 10 slots. The added slots are null, and the
        // first of them, at the old size n, is the one taken.
        p.groups.resize((n * 3 + 3) / 2, nullptr);
        slot = int32_t(n);
    }
    p.groups[size_t(slot)] = group;
    group->m_slot = slot;
    return slot;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) {
    ParticleGroup* ga = GroupAt(m_particles, a);
    ParticleGroup* gb = GroupAt(m_particles, b);
    if (!ga || !gb || ga == gb) return;
    m_particles->system.JoinParticleGroups(ga, gb);  // empties b's slot as b goes
}

// The id is freed at once, while the particles stay until the next step removes them and then the
// group. Clearing m_slot keeps the later GroupDestroyed call away from a slot that may have been
// reused by then.
void CPhysicsWorld::DeleteParticleGroup(int32_t index) {
    ParticleGroup* g = GroupAt(m_particles, index);
    if (!g) return;
    m_particles->system.DestroyParticlesInGroup(g);
    m_particles->groups[size_t(index)] = nullptr;
    g->m_slot = -1;
}

// Particles marked for removal still count until the next step.
int32_t CPhysicsWorld::GetGroupCount(int32_t index) const {
    const ParticleGroup* g = GroupAt(m_particles, index);
    return g ? g->Count() : 0;
}

uint32_t CPhysicsWorld::GetGroupFlags(int32_t index) const {
    const ParticleGroup* g = GroupAt(m_particles, index);
    return g ? g->GroupFlags() : 0;
}

void CPhysicsWorld::SetGroupFlags(int32_t index, uint32_t flags) {
    if (ParticleGroup* g = GroupAt(m_particles, index)) m_particles->system.SetGroupFlags(g, flags);
}

namespace {

// A group query: `read` of the slot's group, or 0 for an id without one.
template <typename Read>
float GroupValue(const PhysicsParticles* p, int32_t index, Read read) {
    const ParticleGroup* g = GroupAt(p, index);
    return g ? read(*g) : 0.0f;
}

}  // namespace

// Converted from radians to degrees; no sign is turned here.
float CPhysicsWorld::GetGroupAngle(int32_t index) const {
    return GroupValue(m_particles, index, [](const ParticleGroup& g) { return g.Angle() * 180.0f / kPi; });
}
float CPhysicsWorld::GetGroupAngularVelocity(int32_t index) const {
    return GroupValue(m_particles, index,
                      [](const ParticleGroup& g) { return g.AngularVelocity() * 180.0f / kPi; });
}
// Dividing by m_scale brings the solver's length back to the caller's units, as in the position
// and velocity queries below.
float CPhysicsWorld::GetGroupCentreX(int32_t index) const {
    return GroupValue(m_particles, index, [this](const ParticleGroup& g) { return g.Centre().x / m_scale; });
}
float CPhysicsWorld::GetGroupCentreY(int32_t index) const {
    return GroupValue(m_particles, index, [this](const ParticleGroup& g) { return g.Centre().y / m_scale; });
}
float CPhysicsWorld::GetGroupVelocityX(int32_t index) const {
    return GroupValue(m_particles, index,
                      [this](const ParticleGroup& g) { return g.LinearVelocity().x / m_scale; });
}
float CPhysicsWorld::GetGroupVelocityY(int32_t index) const {
    return GroupValue(m_particles, index,
                      [this](const ParticleGroup& g) { return g.LinearVelocity().y / m_scale; });
}
float CPhysicsWorld::GetGroupX(int32_t index) const {
    return GroupValue(m_particles, index,
                      [this](const ParticleGroup& g) { return g.Position().x / m_scale; });
}
float CPhysicsWorld::GetGroupY(int32_t index) const {
    return GroupValue(m_particles, index,
                      [this](const ParticleGroup& g) { return g.Position().y / m_scale; });
}
// Mass and inertia are returned in the solver's own units; m_scale is not applied.
float CPhysicsWorld::GetGroupMass(int32_t index) const {
    return GroupValue(m_particles, index, [](const ParticleGroup& g) { return g.Mass(); });
}
float CPhysicsWorld::GetGroupInertia(int32_t index) const {
    return GroupValue(m_particles, index, [](const ParticleGroup& g) { return g.Inertia(); });
}

// Writes the chosen fields of particles first to last - 1, one particle after another. The bits of
// `fields` are 1 flags, 2 position, 4 velocity, 8 colour and 16 category, always in that order, so
// all five give seven values per particle. An invalid range writes nothing.
void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t fields, int32_t first, int32_t last) {
    const ParticleSystem& sys = m_particles->system;
    const int32_t count = sys.Count();
    if (!buffer || first < 0 || first >= count || last < first || last > count) return;
    // Remembered so that the seek after the loop can return here, leaving the reader at the first
    // value written.
    const int32_t start = buffer->Position();
    const float invScale = 1.0f / m_scale;
    RValue v{};
    // One value is reused for every write. A double holds any 32-bit integer exactly, so flags and
    // colours pass through it unchanged.
    auto put = [&](int32_t type, double value) {
        v.val = value;
        buffer->Write(type, &v);
    };
    const uint32_t* flags = sys.Flags();
    const b2Vec2* pos = sys.Positions();
    const b2Vec2* vel = sys.Velocities();
    const ParticleColour* colour = sys.Colours();
    const int32_t* category = sys.Categories();
    for (int32_t i = first; i < last; ++i) {
        if (fields & 1) put(BUFFER_U32, double(flags[i]));
        if (fields & 2) {
            put(BUFFER_F32, double(pos[i].x * invScale));
            put(BUFFER_F32, double(pos[i].y * invScale));
        }
        if (fields & 4) {
            put(BUFFER_F32, double(vel[i].x * invScale));
            put(BUFFER_F32, double(vel[i].y * invScale));
        }
        if (fields & 8) {
            const ParticleColour c = colour[i];
            // Alpha goes to the top byte and red comes above green and blue, which is not the
            // layout ColourOf reads, where the lowest byte comes first.
            put(BUFFER_U32,
                double((uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b)));
        }
        if (fields & 16) put(BUFFER_S32, double(category[i]));
    }
    buffer->Seek(0, start);
}

// With no particles the start index 0 already equals the count, so nothing is written.
void CPhysicsWorld::WriteAllParticleData(IBuffer* buffer, uint32_t fields) {
    WriteParticleData(buffer, fields, 0, m_particles->system.Count());
}

void CPhysicsWorld::WriteGroupParticleData(IBuffer* buffer, uint32_t fields, int32_t group) {
    const ParticleGroup* g = GroupAt(m_particles, group);
    if (g) WriteParticleData(buffer, fields, g->First(), g->First() + g->Count());
}

// A negative or too large index fails the range test in WriteParticleData.
void CPhysicsWorld::WriteOneParticleData(IBuffer* buffer, uint32_t fields, int32_t index) {
    WriteParticleData(buffer, fields, index, index + 1);
}

int32_t CPhysicsWorld::GetParticleCount() const { return m_particles->system.Count(); }
int32_t CPhysicsWorld::GetParticleMaxCount() const { return m_particles->system.MaxCount(); }
// Zero or less lifts the limit, since RefuseAt then uses kHardLimit.
void CPhysicsWorld::SetParticleMaxCount(int32_t count) { m_particles->system.SetMaxCount(count); }
float CPhysicsWorld::GetParticleRadius() const { return m_particles->system.Radius() / m_scale; }

namespace {

// The solver divides by the radius and the density: a value that is not a positive number is
// refused through the check hook.
bool PositiveNumber(float v, const wchar_t* condition) {
    // The comparison is false for a value that is not a number and for zero; isfinite then rules
    // out infinity.
    if (v > 0.0f && std::isfinite(v)) return true;
    Physics_ReportFailedCheck(condition);
    return false;
}

}  // namespace

void CPhysicsWorld::SetParticleRadius(float radius) {
    // The scaled radius is tested, so one that shrinks to zero or overflows through m_scale is
    // refused and the old radius stays.
    if (PositiveNumber(radius * m_scale, L"radius > 0.0f")) m_particles->system.SetRadius(radius * m_scale);
}

float CPhysicsWorld::GetParticleDensity() const { return m_particles->system.Density(); }

void CPhysicsWorld::SetParticleDensity(float density) {
    // Density is passed on without m_scale; the pressure pass and the particle mass use it as
    // given.
    if (PositiveNumber(density, L"density > 0.0f")) m_particles->system.SetDensity(density);
}

float CPhysicsWorld::GetParticleDamping() const { return m_particles->system.Damping(); }

void CPhysicsWorld::SetParticleDamping(float damping) {
    if (physics_check::Finite(damping, L"b2IsValid(damping)")) m_particles->system.SetDamping(damping);
}

float CPhysicsWorld::GetParticleGravityScale() const { return m_particles->system.GravityScale(); }

void CPhysicsWorld::SetParticleGravityScale(float scale) {
    if (physics_check::Finite(scale, L"b2IsValid(gravityScale)")) m_particles->system.SetGravityScale(scale);
}
