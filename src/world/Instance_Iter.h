// Iteration over the instances a script target names (self, other, all, an object with its
// descendants, an instance id), as the virtual machine's variable access, with-less targets and
// runtime builtins see it. Installed into the virtual machine at start-up.
#pragma once

#include <cstdint>

class CInstance;
struct InstanceIterator;

void InstanceIter_GameBegin(InstanceIterator* iterator, int32_t target, CInstance* self, CInstance* other,
                            bool includeDeactivated);
// The current instance, then steps past it; null at the end.
CInstance* InstanceIter_GameNext(InstanceIterator* iterator);
// Up to `room` instances of the object's own list at once, as many GameNext calls would hand them
// back; 0 outside that list (GameNext goes on from there).
int32_t InstanceIter_GameTake(InstanceIterator* iterator, CInstance** out, int32_t room);
void InstanceIter_Install();
