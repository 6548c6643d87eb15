// The physics world's liquid particles: 10,000 water particles settled in a static box, one
// frame (one sub-step at 60 Hz: the Box2D step and the particle step) at a time. No Debian
// package carries a particle layer over Box2D to compare with, so the figure is the record.
// A warm-up of 240 frames lets the water settle, then the best of 5 runs of `kFrames` frames.
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "BestOf.h"
#include "motion/Physics_Internal.h"
#include "motion/Physics_Particles.h"

namespace {

constexpr int kFrames = 60;
constexpr int kParticles = 10000;

void StaticBox(CPhysicsWorld* w, float x, float y, float hw, float hh) {
    b2BodyDef bd;
    bd.position.Set(x, y);
    b2Body* b = w->World()->CreateBody(&bd);
    b2PolygonShape s;
    s.SetAsBox(hw, hh);
    b->CreateFixture(&s, 0.0f);
}

// Scale 1: pixels are metres. Diameter 0.5 m; the box 40 m wide inside.
CPhysicsWorld* Scene() {
    auto* w = new CPhysicsWorld(1.0f, 60);
    StaticBox(w, 0, 1, 22, 1);
    StaticBox(w, -20.5f, -25, 0.5f, 25);
    StaticBox(w, 20.5f, -25, 0.5f, 25);
    w->SetParticleRadius(0.25f);
    for (int i = 0; i < kParticles; ++i)
        w->CreateParticle(kParticleWater, -19.5f + 0.375f * float(i % 104), -0.5f - 0.375f * float(i / 104),
                          0, 0, 0xFF8000, 1.0f, 0);
    return w;
}

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall-clock milliseconds per frame (best of 5), and the CPU milliseconds of the best run: on a
// shared machine the second is the steadier figure.
struct Figures {
    double wall, cpu;
};

Figures MsPerFrame(CPhysicsWorld* w) {
    for (int i = 0; i < 240; ++i) PhysicsWorldUpdate(w, 60, false);
    double cpu = 1e30;
    const double s = BestSeconds([&] {
        const double c0 = CpuSeconds();
        for (int i = 0; i < kFrames; ++i) PhysicsWorldUpdate(w, 60, false);
        cpu = std::min(cpu, CpuSeconds() - c0);
    });
    return {1000.0 * s / kFrames, 1000.0 * cpu / kFrames};
}

}  // namespace

int main() {
    CPhysicsWorld* water = Scene();
    const Figures withParticles = MsPerFrame(water);
    const int32_t pairs = int32_t(water->m_particles->system.Contacts().size());
    const int32_t touching = int32_t(water->m_particles->system.BodyContacts().size());
    delete water;
    std::printf("physics particles: %d water particles in a box, %d pairs, %d fixture contacts\n", kParticles,
                pairs, touching);
    std::printf("  %.3f ms per frame, %.3f ms of CPU\n", withParticles.wall, withParticles.cpu);
    return 0;
}
