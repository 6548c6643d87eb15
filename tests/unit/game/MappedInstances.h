// Frees what a test left in the instance-id map: every instance there leaves its object and its
// room links and is freed at once; the room's lists are emptied.
#pragma once

#include <vector>

#include "world/Event_Dispatch.h"
#include "world/Object_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Neighbours.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"
#include "runtime/Instance.h"

inline void FreeMappedInstances(CRoom& room) {
    std::vector<CInstance*> all;
    InstanceIdMap.ForEach([&](int32_t, CInstance* inst) { all.push_back(inst); });
    InstanceIdMap.Clear();
    for (CInstance* inst : all) {
        if (inst->m_pObject) Object_RemoveInstance(inst);
        Room_ForgetInstanceLinks(inst);
        inst->FreeNow(false);
    }
    room.active = RoomInstanceList{};
    room.inactive = RoomInstanceList{};
}
