// The skeletal layer (src/skeleton) lies above the sprites, which own a skeletal sprite's data,
// and below the world: the runner joins them. The sprite loaders reach the skeleton readers, and
// a skeletal sprite's sprite drawing reaches skeleton drawing, through the sprites' host table;
// a skeleton instance reaches the room, the game clock and event dispatch through its own.
#pragma once

void SkeletonHosts_Install();
