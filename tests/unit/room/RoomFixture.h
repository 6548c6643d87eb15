// A room test: an older-format game (no layers unless a test asks), a fresh definition registry,
// the collision-index and destruction stand-ins reset, and every instance the test made freed at
// the end (instances are the collector's; here no collector runs).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world/GameHeader.h"
#include "game/RunState.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Load.h"
#include "room/Room_Neighbours.h"
#include "sprites/Background.h"
#include "world/Instance_Records.h"
#include "world/InstanceTree.h"
#include "world/Run_Command.h"
#include "runtime/Instance.h"

class RoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_GameHeader.newerFormat = false;
        g_GeneralHeader.version = 16;
        InstanceTree_Discard();
        g_InstancesMarkedForDestruction = 0;
        CarriedInstances_Clear();
        Background_Free();
        Room_Init();
        Room_SetNextInstanceId(100000);
    }
    void TearDown() override {
        g_CurrentRoom = nullptr;
        InstanceTree_Discard();
        for (CRoom* r : rooms) {
            Room_Clear(r);
            delete r;
        }
        Room_FreeAll();
        for (CInstance* inst : Owned()) {
            InstanceIdMap.Remove(inst->m_id);
            inst->FreeNow(false);
        }
        CarriedInstances_Clear();
        Background_Free();
        g_GameHeader.newerFormat = false;
    }

    CRoom* NewRoom() {
        rooms.push_back(Room_New());
        return rooms.back();
    }
    // Instances made through the room are remembered here to be freed.
    CInstance* Keep(CInstance* inst) {
        made.push_back(inst);
        return inst;
    }
    std::vector<CInstance*>& Owned() { return made; }

    static std::vector<CInstance*> Active(const CRoom* room) { return Walk(room->active); }
    static std::vector<CInstance*> Inactive(const CRoom* room) { return Walk(room->inactive); }
    static std::vector<CInstance*> Walk(const RoomInstanceList& list) {
        std::vector<CInstance*> out;
        CInstance* prev = nullptr;
        for (CInstance* i = list.first; i; i = Room_InstanceLinks(i)->next) {
            EXPECT_EQ(Room_InstanceLinks(i)->prev, prev);
            out.push_back(i);
            prev = i;
        }
        EXPECT_EQ(list.last, prev);
        EXPECT_EQ(int32_t(out.size()), list.count);
        return out;
    }

    std::vector<CRoom*> rooms;
    std::vector<CInstance*> made;
};
