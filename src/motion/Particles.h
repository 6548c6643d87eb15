// Particles and physics, as their callers use them until those modules land (src/stand_ins.txt;
// the least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

void Particles_Init();
void Particles_CreateShapeTextures();
void Particles_Shutdown();
void ParticleSystem_UpdateAll();
void ParticleSystem_UpdateLayerElement(int32_t systemId);
// Drawing: one system; every automatically drawn system within 0.01 of a depth; the highest
// depth of the automatically drawn systems and the highest below a depth (-1e9: none).
void ParticleSystem_Draw(int32_t systemId);
void ParticleSystem_DrawAtDepth(float depth);
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepth(float depth);
void Physics_SetAssertHook();
void PhysicsWorldUpdate(void* world, int32_t rate, bool anyPath);
