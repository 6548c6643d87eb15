// What the game loop and the rooms call of the particles, and what they call of the particles'
// drawing and shape textures until those land (src/stand_ins.txt; their
// least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

#include "motion/Particle_Main.h"

void Particles_CreateShapeTextures();
// Drawing: one system; every automatically drawn system within 0.01 of a depth; the highest
// depth of the automatically drawn systems and the highest below a depth (-1e9: none).
void ParticleSystem_Draw(int32_t systemId);
void ParticleSystem_DrawAtDepth(float depth);
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepth(float depth);
