// The physics world's view of the rooms: the current room's world and active instances, the
// objects, their collision pairs and events. Installed once at start-up.
#pragma once

void Room_InstallPhysicsHost();
