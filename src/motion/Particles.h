// Particles and physics, as their callers use them until those modules land (src/stand_ins.txt;
// the least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

void Particles_Init();
void Particles_CreateShapeTextures();
void Particles_Shutdown();
void ParticleSystem_UpdateAll();
void ParticleSystem_UpdateLayerElement(int32_t systemId);
void Physics_SetAssertHook();
void PhysicsWorldUpdate(void* world, int32_t rate, bool anyPath);
