// The spatial index under load: 10,000 moving instances (16x16 boxes in a 4096x4096 room, half of
// them of an object with a collision event for the other half's object). Each frame moves every
// instance, runs 1,000 rectangle queries (the shape of place_meeting) and one collision pass.
// The reference is the same frame's work done by brute force over every box (the per-pair test
// the index spares), measured in the same run. Best of 5 runs of 60 frames after 20 warm-up frames.
#include <cstdio>
#include <cstdint>
#include <vector>

#include "BestOf.h"
#include "world/Collision_Events.h"
#include "world/Event_Dispatch.h"
#include "world/InstanceTree.h"
#include "sequence/Skeleton.h"
#include "room/Room_Class.h"
#include "sprites/Sprite_Main.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kQueries = 1000;
constexpr int kRoom = 4096;
constexpr int kFrames = 60;
constexpr int kRuns = 5;

XorShift32 s_rng{12345};
uint32_t Next() { return s_rng.Next(); }

int64_t s_events = 0;
int64_t s_hits = 0;

struct Scene {
    std::vector<CInstance*> instances;
    std::vector<InstanceRect> queries;
};

void Move(Scene& s) {
    for (CInstance* inst : s.instances) {
        float x = inst->m_x + inst->m_hspeed, y = inst->m_y + inst->m_vspeed;
        if (x < 0) x += kRoom;
        if (x >= kRoom) x -= kRoom;
        if (y < 0) y += kRoom;
        if (y >= kRoom) y -= kRoom;
        inst->m_xPrevious = inst->m_x;
        inst->m_yPrevious = inst->m_y;
        inst->SetPosition(x, y);
    }
}

void Queries(Scene& s) {
    for (const InstanceRect& r : s.queries) {
        InstanceTree_Query(r, [](CInstance*, void*) { return ++s_hits, true; }, nullptr);
    }
}

// The reference: every query and every collision candidate tested against every box.
void BruteForce(Scene& s) {
    for (const InstanceRect& r : s.queries) {
        for (CInstance* inst : s.instances) {
            if (inst->m_bboxRight >= r.minX && r.maxX >= inst->m_bboxLeft && inst->m_bboxBottom >= r.minY &&
                r.maxY >= inst->m_bboxTop)
                ++s_hits;
        }
    }
    const size_t n = s.instances.size();
    for (size_t i = 0; i < n; i += 2) {  // the half with collision events against everything
        const CInstance* a = s.instances[i];
        for (size_t j = 0; j < n; ++j) {
            const CInstance* b = s.instances[j];
            if (a != b && a->m_bboxRight >= b->m_bboxLeft && b->m_bboxRight >= a->m_bboxLeft &&
                a->m_bboxBottom >= b->m_bboxTop && b->m_bboxBottom >= a->m_bboxTop)
                ++s_events;
        }
    }
}

double Seconds(int64_t micros) { return double(micros) / 1e6; }

}  // namespace

int main() {
    Timing_Init();
    Object_Init();
    Object_Add();
    Object_Add();
    Object_Get(0)->AddOwnEvent(4, 1, nullptr);
    CreateColPairs();
    CSprite sprite;
    sprite.width = sprite.height = 16;
    sprite.bboxRight = sprite.bboxBottom = 15;
    sprite.frameCount = 1;
    sprite.SetCollisionKind(SPRITE_COLLISION_BOX);
    const int32_t spriteIndex = Sprite_AddCopy(sprite);
    CRoom room;
    g_CurrentRoom = &room;
    Event_SetCodeRunner([](CEvent*, CInstance*, CInstance*) { ++s_events; });

    Scene scene;
    for (int i = 0; i < kInstances; ++i) {
        auto* inst = new CInstance(float(Next() % kRoom), float(Next() % kRoom), 100000 + i, i % 2, false);
        inst->m_pObject = Object_Get(i % 2);
        inst->m_spriteIndex = spriteIndex;
        inst->m_hspeed = float(int(Next() % 7) - 3);
        inst->m_vspeed = float(int(Next() % 7) - 3);
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        Object_AddInstance(inst->m_pObject, inst);
        InstanceTree_Insert(inst);
        scene.instances.push_back(inst);
    }
    for (int q = 0; q < kQueries; ++q) {
        const int x = int(Next() % kRoom), y = int(Next() % kRoom);
        scene.queries.push_back(InstanceRect{x, y, x + 31, y + 31});
    }

    for (int f = 0; f < 20; ++f) {
        Move(scene);
        Queries(scene);
        HandleCollision();
    }
    int64_t bestMove = INT64_MAX, bestQuery = INT64_MAX, bestPass = INT64_MAX;
    for (int run = 0; run < kRuns; ++run) {
        int64_t move = 0, query = 0, pass = 0;
        for (int f = 0; f < kFrames; ++f) {
            int64_t t0 = TimeMicroseconds();
            Move(scene);
            InstanceTree_Flush();
            int64_t t1 = TimeMicroseconds();
            Queries(scene);
            int64_t t2 = TimeMicroseconds();
            HandleCollision();
            int64_t t3 = TimeMicroseconds();
            move += t1 - t0;
            query += t2 - t1;
            pass += t3 - t2;
        }
        if (move < bestMove) bestMove = move;
        if (query < bestQuery) bestQuery = query;
        if (pass < bestPass) bestPass = pass;
    }
    int64_t bestRef = INT64_MAX;
    for (int run = 0; run < 3; ++run) {
        const int64_t t0 = TimeMicroseconds();
        BruteForce(scene);
        const int64_t t = TimeMicroseconds() - t0;
        if (t < bestRef) bestRef = t;
    }

    const double perFrameMove = Seconds(bestMove) * 1000 / kFrames;
    const double perFrameQuery = Seconds(bestQuery) * 1000 / kFrames;
    const double perFramePass = Seconds(bestPass) * 1000 / kFrames;
    const double perFrame = perFrameQuery + perFramePass;
    const double reference = Seconds(bestRef) * 1000;
    std::printf("instances %d, queries per frame %d, frames %d, best of %d\n", kInstances, kQueries, kFrames, kRuns);
    std::printf("moves + flush      %8.3f ms/frame\n", perFrameMove);
    std::printf("queries            %8.3f ms/frame (%.0f ns per query)\n", perFrameQuery,
                perFrameQuery * 1e6 / kQueries);
    std::printf("collision stage    %8.3f ms/frame (last pass: %d pairs)\n", perFramePass, Collision_PairCount());
    std::printf("brute force        %8.3f ms/frame (reference: the same queries and candidates)\n", reference);
    std::printf("ratio (queries + collision stage) / reference: %.4f\n", perFrame / reference);
    std::printf("(events %lld, hits %lld)\n", (long long)s_events, (long long)s_hits);

    for (CInstance* inst : scene.instances) {
        InstanceTree_Remove(inst);
        Object_RemoveInstance(inst);
        inst->FreeNow(false);
    }
    InstanceTree_Discard();
    g_CurrentRoom = nullptr;
    Object_FreeAll();
    return 0;
}
