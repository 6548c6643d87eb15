// The instance queries over a full room: 10,000 instances with 16x16 box masks scattered over
// 4096x4096, a tenth of them solid walls. Per round: 1,000 rectangles (64x64), 1,000 lines (256 px),
// 1,000 place_meeting (the walls) and 1,000 instance_place (everything) probes, 100 instance_nearest.
// The reference is Box2D 2.4's b2DynamicTree over the same boxes answering the same rectangles
// (Query plus the exact box test) and lines (RayCast plus the exact segment test), in the same run;
// both sides collect every hit and the hit counts are printed to show they agree. Best of 5 rounds
// after a warm-up round.
#include <box2d/b2_dynamic_tree.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "ds/DS_List.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "sprites/Sprite_Main.h"
#include "world/InstanceTree.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Query.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"

namespace {

// Times the engine's instance queries and a Box2D tree on one pseudo-random scene. main builds the
// scene, makes one query on all instances so that the index and bounding boxes are ready, and only
// then copies the boxes into the tree. Each workload goes through NsPerQuery, which runs it once
// to count hits and then times further rounds. The workloads report through one shared hit
// counter, so they must run one after another. The exit code tells whether the rectangle and line
// counts of both sides agree.
constexpr int kInstances = 10000;
constexpr int kQueries = 1000;
constexpr int kNearest = 100;
constexpr int kRoom = 4096;
constexpr int kRuns = 5;

// The fixed seed gives the same sequence of numbers in each run. Adding, removing or moving a draw
// shifts every later one and so changes the scene.
XorShift32 s_rng{24680};
int Coordinate() { return int(s_rng.Next() % kRoom); }

struct Segment {
    int x1, y1, x2, y2;
};

struct Scene {
    std::vector<CInstance*> instances;
    std::vector<InstanceRect> rects;
    std::vector<Segment> lines;
    std::vector<std::pair<float, float>> places;
    CInstance* probe = nullptr;
};

// Every workload adds to this counter and none resets it; NsPerQuery zeroes it before the counted
// round.
int64_t s_hits = 0;
CDS_List s_list;

// ---- ours ----

void OurRectangles(const Scene& s) {
    for (const InstanceRect& r : s.rects) {
        // Emptied before each query, so that Size() below is the count of this query alone.
        s_list.Clear();
        Command_CollisionRectangle(nullptr, float(r.minX), float(r.minY), float(r.maxX), float(r.maxY), -3, false, false,
                                   &s_list);
        s_hits += s_list.Size();
    }
}

void OurLines(const Scene& s) {
    for (const Segment& l : s.lines) {
        s_list.Clear();
        Command_CollisionLine(nullptr, float(l.x1), float(l.y1), float(l.x2), float(l.y2), -3, false, false, &s_list);
        s_hits += s_list.Size();
    }
}

void OurPlaceMeeting(const Scene& s) {
    // Object 1 is the walls. A probe adds at most one hit, however many walls it touches.
    for (auto [x, y] : s.places) s_hits += Command_PlaceMeeting(s.probe, 1, x, y) ? 1 : 0;
}

void OurInstancePlace(const Scene& s) {
    for (auto [x, y] : s.places) s_hits += Command_InstancePlace(s.probe, x, y, -3, nullptr) ? 1 : 0;
}

void OurNearest(const Scene& s) {
    // Takes the first kNearest of the shared places, so kNearest must not exceed kQueries.
    for (int i = 0; i < kNearest; ++i) {
        const auto [x, y] = s.places[size_t(i)];
        s_hits += Command_InstanceNearest(x, y, -3) ? 1 : 0;
    }
}

// ---- Box2D's dynamic tree over the same boxes ----

struct Box {
    double left, top, right1, bottom1;  // the pixels left..right, top..bottom: [left, right + 1)
};

// Each proxy's user data is an index into boxes, so the order of boxes must not change once
// proxies exist.
struct B2Side {
    b2DynamicTree tree;
    std::vector<Box> boxes;
};

// The exact tests of the instance queries on a plain box mask.
bool RectMeetsBox(const Box& b, double x1, double y1, double x2, double y2) {
    // The box's far edge is exclusive and the query's is inclusive. For a box over pixels 100..115
    // (left 100, right1 116), a query starting at x 115 meets it and one starting at 116 does not,
    // while a query ending at exactly 100 still does.
    return !(x1 >= b.right1 || b.left > x2 || y1 >= b.bottom1 || b.top > y2);
}

// Rejects by bounds first, then cuts the segment to the box's x range and looks at where its two
// ends lie in y. Example: box [100, 116) on both axes, segment (84,90)-(132,114). The left cut
// gives y1 = 90 + 16*24/48 = 98, the right cut y2 = 98 + 16*16/32 = 106. The ends are not both
// above 100, so it is a hit.
bool LineMeetsBox(const Box& b, double x1, double y1, double x2, double y2) {
    if (std::fmin(x1, x2) >= b.right1 || b.left > std::fmax(x1, x2) || std::fmin(y1, y2) >= b.bottom1 ||
        b.top > std::fmax(y1, y2))
        return false;
    // Orders the ends left to right, which both cuts rely on; y is swapped along with x to keep
    // each end paired. A vertical segment that passed the bounds test has x1 within [left,
    // right1), so neither cut runs and x2 - x1 is never a zero divisor.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (b.left > x1) {
        y1 += (b.left - x1) * (y2 - y1) / (x2 - x1);
        x1 = b.left;
    }
    if (x2 > b.right1) {
        // y2 is worked out before x2 is overwritten, because the slope needs the old end. The left
        // cut keeps the same order for y1 and x1.
        y2 = y1 + (b.right1 - x1) * (y2 - y1) / (x2 - x1);
        x2 = b.right1;
    }
    // Within the box's x range the segment misses only if both ends are above the top or both are
    // at or below the exclusive bottom.
    return !((y1 < b.top && y2 < b.top) || (y1 >= b.bottom1 && y2 >= b.bottom1));
}

struct RectCollector {
    const B2Side* side;
    double x1, y1, x2, y2;
    std::vector<int32_t>* hits;
    // The tree stores boxes enlarged by a margin, so it also reports proxies that merely come
    // near. The exact test drops those, or the count would exceed the engine's.
    bool QueryCallback(int32_t proxy) {
        const Box& b = side->boxes[size_t(reinterpret_cast<intptr_t>(side->tree.GetUserData(proxy)))];
        if (RectMeetsBox(b, x1, y1, x2, y2)) hits->push_back(proxy);
        // Returning false would end the query at this proxy.
        return true;
    }
};

struct LineCollector {
    const B2Side* side;
    double x1, y1, x2, y2;
    std::vector<int32_t>* hits;
    // Box2D shortens the ray to a smaller positive fraction returned here, and stops on zero.
    // Handing back the current fraction keeps the full length, so farther boxes are still visited.
    float RayCastCallback(const b2RayCastInput& input, int32_t proxy) {
        const Box& b = side->boxes[size_t(reinterpret_cast<intptr_t>(side->tree.GetUserData(proxy)))];
        if (LineMeetsBox(b, x1, y1, x2, y2)) hits->push_back(proxy);
        return input.maxFraction;  // every hit, not the nearest
    }
};

std::vector<int32_t> s_b2hits;

void B2Rectangles(B2Side& side, const Scene& s) {
    for (const InstanceRect& r : s.rects) {
        // clear() keeps the vector's capacity, so storage grown in the warm-up round is reused in
        // the timed ones.
        s_b2hits.clear();
        RectCollector c{&side, double(r.minX), double(r.minY), double(r.maxX), double(r.maxY), &s_b2hits};
        b2AABB box;
        box.lowerBound.Set(float(r.minX), float(r.minY));
        box.upperBound.Set(float(r.maxX), float(r.maxY));
        side.tree.Query(&c, box);
        s_hits += int64_t(s_b2hits.size());
    }
}

void B2Lines(B2Side& side, const Scene& s) {
    for (const Segment& l : s.lines) {
        s_b2hits.clear();
        LineCollector c{&side, double(l.x1), double(l.y1), double(l.x2), double(l.y2), &s_b2hits};
        b2RayCastInput input;
        input.p1.Set(float(l.x1), float(l.y1));
        input.p2.Set(float(l.x2), float(l.y2));
        // A fraction of 1 ends the ray exactly at p2. RayCast needs p1 and p2 to differ, which the
        // 256 px segments ensure.
        input.maxFraction = 1.0f;
        side.tree.RayCast(&c, input);
        s_hits += int64_t(s_b2hits.size());
    }
}

template <typename Fn>
double NsPerQuery(Fn&& fn, int queries, int64_t* hits) {
    // The count is copied out before timing starts, since the timed rounds go on adding to s_hits.
    s_hits = 0;
    fn();
    *hits = s_hits;  // from the warm-up: every round answers the same
    // queries must match what fn runs in one call: a best round of 0.001 s over 1,000 queries
    // gives 1,000 ns each.
    return BestSeconds(fn, kRuns) * 1e9 / queries;
}

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    Object_Init();
    for (int i = 0; i < 3; ++i) Object_Add();  // 0 plain, 1 walls, 2 the probe
    CSprite sprite;
    sprite.width = sprite.height = 16;
    // The mask bounds are inclusive: 15 is the last pixel of a 16 pixel side.
    sprite.bboxRight = sprite.bboxBottom = 15;
    sprite.frameCount = 1;
    sprite.SetCollisionKind(SPRITE_COLLISION_BOX);
    const int32_t spriteIndex = Sprite_AddCopy(sprite);
    CRoom room;
    g_CurrentRoom = &room;

    Scene scene;
    auto add = [&](CInstance* inst, int32_t object) {
        inst->m_pObject = Object_Get(object);
        inst->m_spriteIndex = spriteIndex;
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        Object_AddInstance(inst->m_pObject, inst);
        Room_InsertSorted(&room, inst);  // every depth is 0: the tail
        InstanceTree_Insert(inst);
    };
    for (int i = 0; i < kInstances; ++i) {
        // Instances 0, 10, 20 and so on up to 9990 become walls, 1,000 in all.
        const int32_t object = i % 10 == 0 ? 1 : 0;
        auto* inst = new CInstance(float(Coordinate()), float(Coordinate()), 100000 + i, object, false);
        if (object == 1) inst->m_instFlags |= INSTFLAG_SOLID;
        add(inst, object);
        scene.instances.push_back(inst);
    }
    // Left out of scene.instances until teardown, so the loop that fills the Box2D tree does not
    // see it.
    scene.probe = new CInstance(0, 0, 100000 + kInstances, 2, false);
    add(scene.probe, 2);
    for (int q = 0; q < kQueries; ++q) {
        const int x = Coordinate(), y = Coordinate();
        scene.rects.push_back(InstanceRect{x, y, x + 64, y + 64});
        // An angle in tenths of a degree, turned into radians: a draw of 900 is 90 degrees and
        // gives an end offset of (0, 256).
        const double a = double(s_rng.Next() % 3600) / 10.0 * 3.14159265358979 / 180.0;
        const int lx = Coordinate(), ly = Coordinate();
        scene.lines.push_back(Segment{lx, ly, lx + int(std::lround(256.0 * std::cos(a))), ly + int(std::lround(256.0 * std::sin(a)))});
        scene.places.push_back({float(Coordinate()), float(Coordinate())});
    }
    // The first query on all instances puts every instance into the index, as in a game.
    Command_CollisionRectangle(nullptr, 0, 0, 1, 1, -3, false, false, nullptr);
    InstanceTree_Flush();

    B2Side b2;
    for (CInstance* inst : scene.instances) {
        // Inclusive pixel bounds become half-open ones: pixels 100..115 turn into 100 and 116.
        const Box box{double(inst->m_bboxLeft), double(inst->m_bboxTop), double(inst->m_bboxRight) + 1.0,
                      double(inst->m_bboxBottom) + 1.0};
        b2AABB aabb;
        aabb.lowerBound.Set(float(box.left), float(box.top));
        aabb.upperBound.Set(float(box.right1), float(box.bottom1));
        // The size before push_back is the index this box is about to get, so the proxy must be
        // created first.
        b2.tree.CreateProxy(aabb, reinterpret_cast<void*>(intptr_t(b2.boxes.size())));
        b2.boxes.push_back(box);
    }

    int64_t ourRectHits, ourLineHits, b2RectHits, b2LineHits, meetHits, placeHits, nearHits;
    const double ourRect = NsPerQuery([&] { OurRectangles(scene); }, kQueries, &ourRectHits);
    const double ourLine = NsPerQuery([&] { OurLines(scene); }, kQueries, &ourLineHits);
    const double meeting = NsPerQuery([&] { OurPlaceMeeting(scene); }, kQueries, &meetHits);
    const double place = NsPerQuery([&] { OurInstancePlace(scene); }, kQueries, &placeHits);
    const double nearest = NsPerQuery([&] { OurNearest(scene); }, kNearest, &nearHits);
    const double b2Rect = NsPerQuery([&] { B2Rectangles(b2, scene); }, kQueries, &b2RectHits);
    const double b2Line = NsPerQuery([&] { B2Lines(b2, scene); }, kQueries, &b2LineHits);

    std::printf("instances %d (a tenth solid), room %dx%d, best of %d rounds after a warm-up\n", kInstances, kRoom, kRoom,
                kRuns);
    std::printf("rectangle 64x64     %8.0f ns/query  (hits %lld)   b2DynamicTree %8.0f ns/query  (hits %lld)  ratio %.2f\n",
                ourRect, (long long)ourRectHits, b2Rect, (long long)b2RectHits, ourRect / b2Rect);
    std::printf("line 256 px         %8.0f ns/query  (hits %lld)   b2DynamicTree %8.0f ns/query  (hits %lld)  ratio %.2f\n",
                ourLine, (long long)ourLineHits, b2Line, (long long)b2LineHits, ourLine / b2Line);
    std::printf("place_meeting       %8.0f ns/query  (hits %lld)\n", meeting, (long long)meetHits);
    std::printf("instance_place      %8.0f ns/query  (hits %lld)\n", place, (long long)placeHits);
    std::printf("instance_nearest    %8.0f ns/query  (walks all %d)\n", nearest, kInstances);

    // Joins the list only now, so that one loop releases it together with the others.
    scene.instances.push_back(scene.probe);
    for (CInstance* inst : scene.instances) {
        // Each instance leaves the tree and its object's list before it is freed, so neither still
        // refers to it.
        InstanceTree_Remove(inst);
        Object_RemoveInstance(inst);
        inst->FreeNow(false);
    }
    InstanceTree_Discard();
    // room is local to main, so the global pointer must not outlive it.
    g_CurrentRoom = nullptr;
    Object_FreeAll();
    return (ourRectHits == b2RectHits && ourLineHits == b2LineHits) ? 0 : 1;
}
