// The least sequence events until the sequences' event functions land: CallSequenceEvent records
// each call that found a sequence in place of running the sequence's event function. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

// Empties the event record.
void SequenceStandIn_Clear();

struct SequenceEventCall {
    int32_t instanceId;
    int32_t type;
    int32_t stepKind;
};
// The event calls that found a sequence, in order.
const std::vector<SequenceEventCall>& SequenceStandIn_EventCalls();
