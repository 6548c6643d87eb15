// What the game loop and the rooms call of the particles, and of the physics world until it
// lands (src/stand_ins.txt; its least code lives in src/standins/Neighbours.cpp, with the
// particles' shape textures, which come with their drawing).
#pragma once

#include <cstdint>

#include "motion/Particle_Main.h"

void Particles_CreateShapeTextures();
void Physics_SetAssertHook();
void PhysicsWorldUpdate(void* world, int32_t rate, bool anyPath);
