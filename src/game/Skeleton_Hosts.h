// The skeletal layer (src/skeleton) lies above the sprites, which own a skeletal sprite's data:
// the runner joins them. The sprite loaders reach the skeleton readers through the sprites' host
// table; the atlas reaches the texture table and the PNG decoder, and skeleton drawing the batch,
// the render states and the shaders, each through its host table.
#pragma once

void SkeletonHosts_Install();
