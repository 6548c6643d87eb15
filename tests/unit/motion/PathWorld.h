// The fixture of the path tests that raise script errors: the event world's runtime (so raised
// errors carry their message) over an empty path registry, emptied again afterwards.
#pragma once

#include "game/EventWorld.h"
#include "motion/Path_Registry.h"

class PathWorld : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        PathTable_Init();
    }
    void TearDown() override {
        PathTable_Free();
        EventWorld::TearDown();
    }
};
