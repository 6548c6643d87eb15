// A loaded game for the sequence tests: the collector's set-up of the runtime tests, empty
// sequence tables, and a keep list for objects that no table holds. Tear-down empties the tables
// and collects everything.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../runtime/GCTestSupport.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceTables.h"

namespace seqtest {

struct SequenceTables : gctest::LoadedGame {
    std::vector<KQObjectBase*> kept;

    void SetUp() override {
        LoadedGame::SetUp();
        Sequence_FreeAll();
    }
    void TearDown() override {
        Sequence_FreeAll();
        for (KQObjectBase* obj : kept) GCContainer_Remove(obj);
        kept.clear();
        GCCollectAll();
        LoadedGame::TearDown();
    }
    template <class T>
    T* Keep(T* obj) {
        GCContainer_Add(obj);
        kept.push_back(obj);
        return obj;
    }
    void Unkeep(KQObjectBase* obj) {
        GCContainer_Remove(obj);
        std::erase(kept, obj);
    }
};

// Whether the object is still in the collector's table at the slot it had (its memory is not
// read: a freed object's slot no longer names it).
struct Watch {
    explicit Watch(KQObjectBase* o) : obj(o), slot(o->m_tableSlot) {}
    bool Alive() const { return slot >= 0 && slot < g_ObjectTable.capacity && g_ObjectTable.objects[slot] == obj; }
    KQObjectBase* obj;
    int32_t slot;
};

}  // namespace seqtest
