// A loaded-game set-up for the collector tests: the global object and the object container made
// in generation 4 as the loader makes them, the global object remembered there, new objects in
// generation 0 afterwards; and a dispose-call recorder standing in for the script call machinery.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/GCThread.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"

namespace gctest {

inline std::vector<KQObjectBase*>& DisposeCalls() {
    static std::vector<KQObjectBase*> calls;
    return calls;
}

inline int RecordingCall(RValue* result, KQObjectBase* self, const RValue*, int, RValue*) {
    DisposeCalls().push_back(self);
    if (result) RValue_SetUndefined(result);
    return 0;
}

inline void NoOpHandler(RValue&, CInstance*, CInstance*, int, RValue*) {}

inline KQObjectBase* NewPlain() { return NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false); }

inline bool InTable(KQObjectBase* obj) {
    int32_t s = obj->m_tableSlot;
    return s >= 0 && s < g_ObjectTable.capacity && g_ObjectTable.objects[s] == obj;
}

// The same for an object that may have been freed (an Array object and its store are deleted, not
// recycled): reads nothing of `obj`, only the table.
inline bool HeldByTable(const KQObjectBase* obj) {
    for (int32_t s = 0; s < g_ObjectTable.capacity; ++s)
        if (g_ObjectTable.objects[s] == obj) return true;
    return false;
}

inline bool Remembered(int32_t generation, KQObjectBase* obj) {
    return g_GC.generations[generation].Contains(obj);
}

// Stores the object into the element as the machine's element store does: the array is the
// owner of the copy, with the element named.
inline void StoreElement(RefDynamicArrayOfRValue* array, int32_t index, KQObjectBase* obj) {
    RValue v{};
    v.pObj = obj;
    v.kind = VALUE_OBJECT;
    GCItemOwnerScope owner(array, index);
    RValue_Copy(&array->m_items[index], &v);
}

// The random-graph tests' mirror of a graph: each object's outgoing edges (null = none).
using EdgeMap = std::unordered_map<KQObjectBase*, std::vector<KQObjectBase*>>;

// What the root lists reach through the mirror's edges.
inline std::unordered_set<KQObjectBase*> ReachableIn(
    const EdgeMap& edges, std::initializer_list<const std::vector<KQObjectBase*>*> roots) {
    std::unordered_set<KQObjectBase*> seen;
    std::vector<KQObjectBase*> work;
    for (const auto* list : roots)
        for (auto* r : *list)
            if (r) work.push_back(r);
    while (!work.empty()) {
        KQObjectBase* o = work.back();
        work.pop_back();
        if (!seen.insert(o).second) continue;
        for (KQObjectBase* e : edges.at(o))
            if (e) work.push_back(e);
    }
    return seen;
}

// Takes out of the mirror (its edges and the objects' ids) what `reachable` leaves out.
inline void ForgetUnreachable(EdgeMap& edges, std::unordered_map<KQObjectBase*, double>& ids,
                              const std::unordered_set<KQObjectBase*>& reachable) {
    for (auto it = edges.begin(); it != edges.end();) {
        if (reachable.count(it->first)) {
            ++it;
        } else {
            ids.erase(it->first);
            it = edges.erase(it);
        }
    }
}

// The random-graph tests' model: the mirror, each object's id, and the two kinds of root slot
// (members of the global object, objects the engine gives at each marking).
struct GraphModel {
    static constexpr int kRootSlots = 8;
    EdgeMap edges;
    std::unordered_map<KQObjectBase*, double> ids;
    std::vector<KQObjectBase*> globalRoots = std::vector<KQObjectBase*>(kRootSlots, nullptr);
    std::vector<KQObjectBase*> engineRoots = std::vector<KQObjectBase*>(kRootSlots, nullptr);
};

// A root enumerator (GCAddRootEnumerator) whose context is a GraphModel: its engine roots.
inline void EnumerateModelEngineRoots(void* model) {
    for (KQObjectBase* o : static_cast<const GraphModel*>(model)->engineRoots) GCAddRoot(o);
}

// The member names of a graph's edges and of the global object's roots.
inline std::string EdgeName(int i) { return "e" + std::to_string(i); }
inline std::string RootName(int i) { return "r" + std::to_string(i); }

struct LoadedGame : ::testing::Test {
    KQObjectBase* global = nullptr;

    void SetUp() override {
        DisposeCalls().clear();
        g_RuntimeServices.callFunction = RecordingCall;
        g_RuntimeGameRunning = true;  // disposes run only in a running game
        for (int32_t i = 0; i < kGCGenerations; ++i) g_GC.generations[i].index = i;
        GCSetNewObjectGeneration(4);
        global = NewPlain();
        GCObjectContainer* container = GCContainer_Create();
        global->AddObject("ObjectContainer", container, 0);
        GCSetGlobalObject(global);
        GCSetNewObjectGeneration(0);
    }
    void TearDown() override {
        GCStopThread();
        g_RuntimeGameRunning = false;
        RuntimeServices_SetDefaults();
    }
};

}  // namespace gctest
