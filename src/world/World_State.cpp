// See World_State.h.
#include "world/World_State.h"

#include "room/Room_LayerScripts.h"
#include "room/Room_Layers.h"
#include "room/Room_Registry.h"
#include "world/Event_Dispatch.h"
#include "world/Input_Events.h"

void World_ResetState() {
    Layer_ReleaseScriptInstance(false);
    Layer_ResetPools();
    InputEvents_Reset();
    g_EventNestingDepth = 0;
    g_ArgumentRelative = false;
    // Ids handed out after this can repeat earlier ones, so no instance or tile from the last game
    // may still be alive.
    Room_SetNextInstanceId(0);
    Room_SetNextTileId(0);
}
