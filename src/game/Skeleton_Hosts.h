// The skeletal layer (src/sequence/skeleton) lies above the sprites and below the graphics it
// draws with: the runner joins them. The sprite loaders reach the skeleton readers, the texture
// groups reach a skeletal sprite's atlas pages, and the atlas reaches the texture table and the
// PNG decoder, and skeleton drawing reaches the batch, the render states and the shaders, each
// through its host table.
#pragma once

void SkeletonHosts_Install();
