// An event world for the instance commands: instance ids from 100,000, the deferred lists, the
// destruction count and the list-changed flags empty, an older-format game without info flags,
// and the debug console's lines caught in `console`. The room's mapped instances go at the end.
#pragma once

#include "EventWorld.h"
#include "game/MappedInstances.h"
#include "platform/Console.h"
#include "room/Room_Registry.h"
#include "support/LineConsole.h"
#include "world/DeferredLists.h"
#include "world/GameHeader.h"
#include "world/Instance_Records.h"
#include "world/Run_Command.h"

class CommandWorld : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        m_saved = g_DebugConsole;
        g_DebugConsole = &console;
        g_GameHeader.newerFormat = false;
        g_GameHeader.infoFlags = 0;
        Room_SetNextInstanceId(100000);
        g_InstancesMarkedForDestruction = 0;
        g_ActiveListChanged = g_InactiveListChanged = false;
        ClearDeferredLists();
    }
    void TearDown() override {
        ClearDeferredLists();
        FreeMappedInstances(m_room);
        g_DebugConsole = m_saved;
        g_InstancesMarkedForDestruction = 0;
        g_GameHeader.infoFlags = 0;
        EventWorld::TearDown();
    }
    static void ClearDeferredLists() {
        g_PendingActivation.Clear();
        g_ObjectChangeList.Clear();
        g_DepthChangeList.Clear();
    }

    LineConsole console;
    tagIConsole* m_saved = nullptr;
};
