// The spatial index under load: N moving instances (16x16 boxes in a 4096x4096 room, half of them of
// an object with a collision event for the other half's object). Each frame moves every instance
// (the index's upkeep), runs 1,000 rectangle queries (the shape of place_meeting) and the collision
// stage, whose events are counted.
// The reference is Box2D 2.4's b2DynamicTree (libbox2d-dev), the broad phase a C++ developer would
// pick, doing the same frame over the same boxes: MoveProxy for every box, Query plus the exact box
// test for each rectangle, and for each box of the event half a Query plus the exact test against
// the other half (the pairs the collision events fire for). Both sides count their hits and pairs
// per frame; the counts must agree (the exit status says so). CPU time, both sides in turn for
// several rounds, the best round of each kept, at 10,000 and 50,000 instances.
#include <box2d/b2_dynamic_tree.h>

#include <ctime>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "sprites/Sprite_Main.h"
#include "world/Collision_Events.h"
#include "world/Event_Dispatch.h"
#include "world/InstanceTree.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

constexpr int kQueries = 1000;
constexpr int kRoom = 4096;
constexpr int kSize = 16;
constexpr int kFrames = 30;
constexpr int kWarmFrames = 10;
constexpr int kRounds = 5;

// One body's motion, shared by both sides: integral steps, wrapped at the room's edges.
struct Body {
    float x, y, vx, vy;
    void Step() {
        x += vx;
        y += vy;
        if (x < 0) x += kRoom;
        if (x >= kRoom) x -= kRoom;
        if (y < 0) y += kRoom;
        if (y >= kRoom) y -= kRoom;
    }
};

struct Counts {
    int64_t hits = 0, pairs = 0;
};

// ---- ours: instances in the room's index, the collision stage with a counting event runner ----

int64_t s_events = 0;
int64_t s_hits = 0;

struct Ours {
    std::vector<CInstance*> instances;
    std::vector<Body> bodies;

    void Frame(const std::vector<InstanceRect>& queries) {
        for (size_t i = 0; i < instances.size(); ++i) {
            CInstance* inst = instances[i];
            Body& b = bodies[i];
            b.Step();
            inst->m_xPrevious = inst->m_x;
            inst->m_yPrevious = inst->m_y;
            inst->SetPosition(b.x, b.y);
        }
        InstanceTree_Flush();
        for (const InstanceRect& r : queries)
            InstanceTree_Query(r, [](CInstance*, void*) { return ++s_hits, true; }, nullptr);
        HandleCollision();
    }
};

// ---- Box2D's dynamic tree: the same boxes, pixels left..left+15 inclusive ----

struct Reference {
    b2DynamicTree tree;
    std::vector<int32_t> proxies;
    std::vector<Body> bodies;
    std::vector<int32_t> box;  // left, top per body (the box is kSize square)
    int64_t hits = 0, pairs = 0;

    static b2AABB Aabb(float x, float y) {
        b2AABB a;
        a.lowerBound.Set(x, y);
        a.upperBound.Set(x + (kSize - 1), y + (kSize - 1));
        return a;
    }

    void Add(const Body& b) {
        proxies.push_back(tree.CreateProxy(Aabb(b.x, b.y), reinterpret_cast<void*>(intptr_t(bodies.size()))));
        bodies.push_back(b);
        box.push_back(int32_t(b.x));
        box.push_back(int32_t(b.y));
    }

    // The exact inclusive test the index's callers make.
    struct RectCollector {
        Reference* self;
        int32_t minX, minY, maxX, maxY;
        int32_t skipParity;  // -1: every box; else only boxes of the other half
        bool QueryCallback(int32_t proxy) {
            const intptr_t i = reinterpret_cast<intptr_t>(self->tree.GetUserData(proxy));
            if (skipParity >= 0 && (i & 1) == skipParity) return true;
            const int32_t l = self->box[size_t(2 * i)], t = self->box[size_t(2 * i + 1)];
            if (l + kSize - 1 >= minX && maxX >= l && t + kSize - 1 >= minY && maxY >= t) {
                if (skipParity >= 0)
                    ++self->pairs;
                else
                    ++self->hits;
            }
            return true;
        }
    };

    void Frame(const std::vector<InstanceRect>& queries) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            Body& b = bodies[i];
            const float ox = b.x, oy = b.y;
            b.Step();
            box[2 * i] = int32_t(b.x);
            box[2 * i + 1] = int32_t(b.y);
            tree.MoveProxy(proxies[i], Aabb(b.x, b.y), b2Vec2(b.x - ox, b.y - oy));
        }
        for (const InstanceRect& r : queries) {
            RectCollector c{this, r.minX, r.minY, r.maxX, r.maxY, -1};
            b2AABB a;
            a.lowerBound.Set(float(r.minX), float(r.minY));
            a.upperBound.Set(float(r.maxX), float(r.maxY));
            tree.Query(&c, a);
        }
        // The event half (even bodies, the object with the event) against the other half.
        for (size_t i = 0; i < bodies.size(); i += 2) {
            const int32_t l = box[2 * i], t = box[2 * i + 1];
            RectCollector c{this, l, t, l + kSize - 1, t + kSize - 1, 0};
            tree.Query(&c, Aabb(float(l), float(t)));
        }
    }
};

struct Result {
    double oursMs, refMs;
    bool agree;
};

Result Run(int instances, CSprite& sprite, int32_t spriteIndex) {
    (void)sprite;
    XorShift32 rng{12345};
    std::vector<Body> bodies;
    for (int i = 0; i < instances; ++i) {
        Body b{float(rng.Next() % kRoom), float(rng.Next() % kRoom), 0, 0};
        b.vx = float(int(rng.Next() % 7) - 3);
        b.vy = float(int(rng.Next() % 7) - 3);
        bodies.push_back(b);
    }
    std::vector<InstanceRect> queries;
    for (int q = 0; q < kQueries; ++q) {
        const int x = int(rng.Next() % kRoom), y = int(rng.Next() % kRoom);
        queries.push_back(InstanceRect{x, y, x + 31, y + 31});
    }

    Ours ours;
    ours.bodies = bodies;
    for (int i = 0; i < instances; ++i) {
        auto* inst = new CInstance(bodies[size_t(i)].x, bodies[size_t(i)].y, 100000 + i, i % 2, false);
        inst->m_pObject = Object_Get(i % 2);
        inst->m_spriteIndex = spriteIndex;
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        Object_AddInstance(inst->m_pObject, inst);
        InstanceTree_Insert(inst);
        ours.instances.push_back(inst);
    }
    Reference ref;
    for (const Body& b : bodies) ref.Add(b);

    // Frame by frame the two sides see the same boxes: their counts must agree every frame.
    bool agree = true;
    for (int f = 0; f < kWarmFrames; ++f) {
        s_hits = s_events = 0;
        ref.hits = ref.pairs = 0;
        ours.Frame(queries);
        ref.Frame(queries);
        if (s_hits != ref.hits || s_events != ref.pairs) {
            std::printf("frame %d: ours %lld hits %lld pairs, b2DynamicTree %lld hits %lld pairs\n", f,
                        (long long)s_hits, (long long)s_events, (long long)ref.hits, (long long)ref.pairs);
            agree = false;
        }
    }
    double bestOurs = 1e30, bestRef = 1e30;
    Counts oursCounts, refCounts;
    for (int round = 0; round < kRounds; ++round) {
        s_hits = s_events = 0;
        ref.hits = ref.pairs = 0;
        double t0 = CpuSeconds();
        for (int f = 0; f < kFrames; ++f) ours.Frame(queries);
        const double o = CpuSeconds() - t0;
        t0 = CpuSeconds();
        for (int f = 0; f < kFrames; ++f) ref.Frame(queries);
        const double r = CpuSeconds() - t0;
        if (o < bestOurs) bestOurs = o;
        if (r < bestRef) bestRef = r;
        oursCounts.hits += s_hits;
        oursCounts.pairs += s_events;
        refCounts.hits += ref.hits;
        refCounts.pairs += ref.pairs;
    }
    if (oursCounts.hits != refCounts.hits || oursCounts.pairs != refCounts.pairs) agree = false;
    std::printf("%6d instances: ours %8.3f ms/frame   b2DynamicTree %8.3f ms/frame   ratio %.2f   "
                "(hits %lld / %lld, pairs %lld / %lld)\n",
                instances, bestOurs * 1000 / kFrames, bestRef * 1000 / kFrames, bestOurs / bestRef,
                (long long)oursCounts.hits, (long long)refCounts.hits, (long long)oursCounts.pairs,
                (long long)refCounts.pairs);

    for (CInstance* inst : ours.instances) {
        InstanceTree_Remove(inst);
        Object_RemoveInstance(inst);
        inst->FreeNow(false);
    }
    InstanceTree_Discard();
    return Result{bestOurs, bestRef, agree};
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    Object_Init();
    Object_Add();
    Object_Add();
    Object_Get(0)->AddOwnEvent(4, 1, nullptr);
    CreateColPairs();
    CSprite sprite;
    sprite.width = sprite.height = kSize;
    sprite.bboxRight = sprite.bboxBottom = kSize - 1;
    sprite.frameCount = 1;
    sprite.SetCollisionKind(SPRITE_COLLISION_BOX);
    const int32_t spriteIndex = Sprite_AddCopy(sprite);
    CRoom room;
    g_CurrentRoom = &room;
    Event_SetCodeRunner([](CEvent*, CInstance*, CInstance*) { ++s_events; });

    std::printf("moving 16x16 boxes in %dx%d, %d rectangle queries (32x32) and the collision stage per frame;\n"
                "CPU time, best of %d rounds of %d frames each side in turn\n",
                kRoom, kRoom, kQueries, kRounds, kFrames);
    bool agree = true;
    for (int n : {10000, 50000}) agree = Run(n, sprite, spriteIndex).agree && agree;
    g_CurrentRoom = nullptr;
    Object_FreeAll();
    if (!agree) std::printf("the hit or pair counts differ\n");
    return agree ? 0 : 1;
}
