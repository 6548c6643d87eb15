// A newer-format game with one current room, instances registered in the instance-id map, and
// the debug console recorded line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/RunState.h"
#include "platform/Console.h"
#include "support/LineConsole.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"
#include "runtime/Instance.h"

using RecordingConsole = LineConsole;

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
        g_GameHeader.newerFormat = true;
        room = std::make_unique<CRoom>();
        g_CurrentRoom = room.get();
    }
    void TearDown() override {
        // The room gives its layers back first: that reads instances through the id map.
        g_CurrentRoom = nullptr;
        room.reset();
        for (CInstance* inst : made) {
            InstanceIdMap.Remove(inst->m_id);
            inst->FreeNow(false);
        }
        g_DebugConsole = m_savedConsole;
    }

    CInstance* MakeInstance(float depth, int32_t id = 0) {
        if (id == 0) id = 100000 + int32_t(made.size());
        auto* inst = new CInstance(0.0f, 0.0f, id, 0, false);
        inst->m_depth = depth;
        InstanceIdMap.Add(id, inst);
        made.push_back(inst);
        return inst;
    }

    // The layers of the room in list order as (depth, dynamic) pairs.
    std::vector<std::pair<int32_t, bool>> LayerOrder() const {
        std::vector<std::pair<int32_t, bool>> out;
        for (CLayer* l = room->m_Layers.head; l; l = l->m_pNext) out.emplace_back(l->m_depth, l->m_dynamic);
        return out;
    }
    static std::vector<CLayerElementBase*> Elements(const CLayer* layer) {
        std::vector<CLayerElementBase*> out;
        for (CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) out.push_back(e);
        return out;
    }
    // Every list is whole: forward and backward walks agree with the count, every element names
    // its layer, every layer and element is in its map.
    void ExpectConsistent() const {
        int32_t layers = 0;
        CLayer* prev = nullptr;
        for (CLayer* l = room->m_Layers.head; l; prev = l, l = l->m_pNext, ++layers) {
            EXPECT_EQ(l->m_pPrev, prev);
            if (prev) {
                EXPECT_LE(prev->m_depth, l->m_depth);
            }
            EXPECT_EQ(Layer_FindById(room.get(), l->m_id), l);
            int32_t n = 0;
            CLayerElementBase* pe = nullptr;
            for (CLayerElementBase* e = l->m_elements.head; e; pe = e, e = e->m_pNext, ++n) {
                EXPECT_EQ(e->m_pPrev, pe);
                EXPECT_EQ(e->m_pLayer, l);
                CLayerElementBase** mapped = room->m_LayerElementLookup.FindValue(e->m_id);
                ASSERT_NE(mapped, nullptr);
                EXPECT_EQ(*mapped, e);
            }
            EXPECT_EQ(l->m_elements.tail, pe);
            EXPECT_EQ(l->m_elements.count, n);
        }
        EXPECT_EQ(room->m_Layers.tail, prev);
        EXPECT_EQ(room->m_Layers.count, layers);
        EXPECT_EQ(int32_t(room->m_LayerLookup.Count()), layers);
    }

    RecordingConsole console;
    std::unique_ptr<CRoom> room;
    std::vector<CInstance*> made;

private:
    tagIConsole* m_savedConsole = nullptr;
};
