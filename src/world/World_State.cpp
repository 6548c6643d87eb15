// See World_State.h.
#include "world/World_State.h"

#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"

void World_ResetState() {
    Layer_ReleaseScriptInstance(false);
    Layer_ResetPools();
}
