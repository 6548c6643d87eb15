// Random object graphs under the incremental collector with the collector thread on: every object
// reachable from the roots must survive every step, and every unreachable one must be released.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "GCTestSupport.h"

using namespace gctest;

namespace {

constexpr int kEdges = 3;
constexpr int kRootSlots = GraphModel::kRootSlots;

struct Model : GraphModel {
    std::unordered_set<KQObjectBase*> Reachable() const {
        return ReachableIn(edges, {&globalRoots, &engineRoots});
    }
};

struct Stress : LoadedGame {};

}  // namespace

TEST_F(Stress, RandomGraphsKeepTheReachableAndReleaseTheRest) {
    Model model;
    GCAddRootEnumerator(EnumerateModelEngineRoots, &model);
    GCStartThread();
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };

    GCStep(0);
    const int32_t baseline = g_ObjectTable.liveCount;  // global object, container
    int64_t created = 0;
    double nextId = 1;
    std::vector<KQObjectBase*> live;  // reachable at the last check
    int unfinished = 0;

    RValue text;
    text.v64 = 0;
    text.flags = 0;
    text.kind = VALUE_UNDEFINED;
    RValue_SetString(&text, "payload");

    for (int step = 0; step < 300; ++step) {
        // Build: new objects, linked from reachable ones or from the roots.
        for (int i = 0; i < 20; ++i) {
            KQObjectBase* o = NewPlain();
            ++created;
            model.edges[o] = std::vector<KQObjectBase*>(kEdges, nullptr);
            model.ids[o] = nextId;
            o->AddReal("id", nextId++, 0);
            if (pick(4) == 0) o->AddValue("s", &text, 0);
            int where = pick(10);
            if (where < 2 || live.empty()) {
                int r = pick(kRootSlots);
                if (where == 0) {
                    model.engineRoots[size_t(r)] = o;
                } else {
                    model.globalRoots[size_t(r)] = o;
                    global->AddObject(RootName(r).c_str(), o, 0);
                }
            } else if (where < 8) {
                KQObjectBase* from = live[size_t(pick(int(live.size())))];
                int e = pick(kEdges);
                model.edges[from][size_t(e)] = o;
                from->AddObject(EdgeName(e).c_str(), o, 0);
            }
            live.push_back(o);  // candidates for links until the next check
        }
        // Link and unlink among the reachable objects.
        for (int i = 0; i < 15 && !live.empty(); ++i) {
            KQObjectBase* from = live[size_t(pick(int(live.size())))];
            int e = pick(kEdges);
            if (pick(3) == 0) {
                model.edges[from][size_t(e)] = nullptr;
                from->AddReal(EdgeName(e).c_str(), 0, 0);
            } else {
                KQObjectBase* to = live[size_t(pick(int(live.size())))];
                model.edges[from][size_t(e)] = to;
                from->AddObject(EdgeName(e).c_str(), to, 0);
            }
        }
        if (pick(5) == 0) {
            int r = pick(kRootSlots);
            model.globalRoots[size_t(r)] = nullptr;
            global->AddReal(RootName(r).c_str(), 0, 0);
        }
        if (pick(5) == 0) model.engineRoots[size_t(pick(kRootSlots))] = nullptr;

        // Collect: mostly the automatic incremental step, sometimes an explicit one.
        // A zero budget now and then leaves marking unfinished across frames.
        GCSetTargetFrameTime(pick(3) == 0 ? 0 : 100);
        int kind = pick(20);
        if (kind == 0) GCStep(pick(5));
        else if (kind == 1) GCRequestCollection();
        else GCStep(-1);
        unfinished += g_GC.collecting;

        // Check: everything reachable is alive and intact; the unreachable leave the model.
        std::unordered_set<KQObjectBase*> reachable = model.Reachable();
        for (KQObjectBase* o : reachable) {
            ASSERT_TRUE(InTable(o)) << "step " << step;
            RValue* id = o->GetPropertyRefByName("id");
            ASSERT_NE(id, nullptr);
            ASSERT_EQ(id->val, model.ids[o]) << "step " << step;
        }
        ForgetUnreachable(model.edges, model.ids, reachable);
        live.assign(reachable.begin(), reachable.end());
    }

    // Eventually released: after a full collection only the reachable ones remain.
    GCCollectAll();
    std::unordered_set<KQObjectBase*> reachable = model.Reachable();
    for (KQObjectBase* o : reachable) EXPECT_TRUE(InTable(o));
    EXPECT_EQ(g_ObjectTable.liveCount, baseline + int32_t(reachable.size()));
    int64_t released = created - int64_t(reachable.size());
    EXPECT_GT(released, 1000);
    EXPECT_GT(unfinished, 10);                 // incremental collections did span frames
    EXPECT_GT(GCThread_Requested(), 10);       // and the thread did release contents
    EXPECT_EQ(text.pRefString->RefCount(), 1 + [&] {
        int32_t n = 0;
        for (KQObjectBase* o : reachable) n += o->GetPropertyRefByName("s") && RValue_Kind(o->GetPropertyRefByName("s")) == VALUE_STRING;
        return n;
    }());
    RecordProperty("released", std::to_string(released));
    GCRemoveRootEnumerator(EnumerateModelEngineRoots, &model);
    RValue_Free(&text);
}
