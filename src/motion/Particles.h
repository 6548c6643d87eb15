// What the game loop, the data-file walk and the rooms call of the particles: the particle
// records and their update (Particle_Main.h), the shape textures and images, the drawing of a
// system and the depth queries of rooms without layers.
#pragma once

#include <cstdint>

#include "motion/Particle_Main.h"

struct D3DTexture;

// The start-up step "Part Create Textures": the shape textures from built-in images 1 to 14
// (whatever the table held before is freed first). Shutdown frees them.
void Particles_CreateShapeTextures();
void Particles_FreeShapeTextures();
D3DTexture* Particles_ShapeTexture(int32_t shape);  // null outside 0..13 or before start-up
// Right after the "EMBI" chunk is read: every shape whose name an embedded image contains is
// drawn from that image instead of its built-in texture.
void Particles_BindShapeSprites();

// Drawing: one system when it is drawn automatically (the layer walk); one system whatever its
// flag (part_system_drawit); every automatically drawn system within 0.01 of a depth; the
// highest depth of the automatically drawn systems and the highest below a depth (-1e9: none).
void ParticleSystem_Draw(int32_t systemId);
void ParticleSystem_DrawIt(int32_t systemId);
void ParticleSystem_DrawAtDepth(float depth);
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepth(float depth);

namespace particle_detail {
// The frame a sprite particle shows before the sprite wraps it: its starting frame, plus its age
// when animated, or its share of the frame count over its life when stretched (64 bits: skeletal
// sprites report 2147483647 frames). The life is at least 1.
int64_t SpriteFrame(const CParticleType& type, const CParticle& particle, int32_t frameCount);
}  // namespace particle_detail

