// What the layer system needs from subsystems that are not built yet, under the names those
// subsystems give them: the process-wide instance-id map of the instances, the destruction of
// the instances an id selects, the sequence instances of sequence elements and the layers'
// collector proxies. Each is the least working code; when the real one lands, its entry here and
// in Room_Neighbours.cpp goes away and callers do not change. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Hash.h"

class CInstance;
struct CLayer;

// The instance-id map (512 buckets): the room inserts and removes instances, Instance_FindById
// reads it.
extern CHash<CInstance> InstanceIdMap;

// Destroys every instance the target selects (here: the instance of an instance id) that is
// neither dead nor deactivated. With events: destroy-begun mark, destroy (1) and clean-up (12)
// events with the instance as self and other, dead mark; a begun destruction is not repeated.
// Without: the clean-up event and the dead mark.
void InstanceDestroyMatching(CInstance* self, CInstance* other, int32_t target, bool withEvents);

// The sequence manager as sequence elements use it. A null member means no sequences: no
// sequence instance can be made, and releasing one does nothing.
struct LayerSequenceHost {
    // A new sequence instance with its sequence index, head position and speed scale set and its
    // create event run; its id, or -1 when none could be made.
    int32_t (*newInstance)(int32_t sequenceIndex, float headPosition, float speedScale);
    // Runs the clean-up event of the sequence instance of that id and destroys it; nothing for
    // an id without an instance.
    void (*destroyInstance)(int32_t sequenceInstanceId);
};
extern LayerSequenceHost g_LayerSequenceHost;

// The layer's collector proxy forgets the layer and leaves the collector's container.
void Layer_GCProxy_Detach(CLayer* layer);
