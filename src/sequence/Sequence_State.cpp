// See Sequence_State.h.
#include "sequence/Sequence_State.h"

#include "sequence/Sequence.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceObjects.h"

// Frees the sequence objects before emptying the queues and resetting the counters, so whatever
// the freeing queues or counts is wiped too.
void Sequence_ResetState() {
    Sequence_FreeAll();
    g_SequenceMessageQueue.clear();
    g_MomentQueue.clear();
    g_SpriteMessageQueue.clear();
    g_NextTrackId = 0;
    g_SequenceChangeCounter = 1;
    Sequence_ForgetDataFileCount();
}
