// Collision events: once per step (rooms without a physics world) the instances on the collision
// list are tested against the spatial index, the overlapping pairs with a collision event on
// either side are recorded, and only then are their events run, so events cannot add pairs to
// the pass that is running. A pair is recorded once: an instance already tested first in this
// pass is skipped as a partner. An overlap that persists re-queues its partner, so the events
// repeat every step while two instances overlap. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

struct CollisionPair {
    CInstance* a;
    CInstance* b;
};

// One collision pass (the frame step's collision stage).
void HandleCollision();
// Tests one recorded pair and runs its events and the solid rule.
void HandleCollisionPair(CInstance* a, CInstance* b);

// The pass number (rises by one at the end of every pass) and the pairs of the last pass.
int32_t Collision_PassNumber();
int32_t Collision_PairCount();
const CollisionPair* Collision_Pairs();
// The pass number an instance was last tested under as the first member; -1 never.
int32_t Collision_PassStamp(const CInstance* instance);
