/*
 * Collects the event calls made on sequences in one shared list, which can be read back in order
 * or emptied.
 */
#include "standins/Sequence_StandIns.h"

#include "sequence/Sequence.h"

namespace {

std::vector<SequenceEventCall>& Events() {
    static std::vector<SequenceEventCall> events;
    return events;
}

}  // namespace

void SequenceStandIn_Clear() { Events().clear(); }

const std::vector<SequenceEventCall>& SequenceStandIn_EventCalls() { return Events(); }

void SequenceManager::CallSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t stepKind) {
    if (!instance || !GetSequence(instance->sequenceIndex)) return;
    if (type != kSequenceEventCreate && type != kSequenceEventDestroy && type != kSequenceEventCleanUp &&
        type != kSequenceEventStep)
        return;
    // Only step events keep their step kind; the others record 0 whatever was passed.
    Events().push_back({instance->instanceId, type, type == kSequenceEventStep ? stepKind : 0});
}
