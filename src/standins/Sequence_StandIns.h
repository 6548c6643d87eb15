// The least sequence manager until the sequences module lands: a table of sequences that tests
// fill (each at its asset index; names come from the asset name table, Sequence_Find), a table
// of instances, and a record of the event calls in place of the sequences' event functions.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct CSequence;

// Puts a sequence (not owned) into the table at its index, replacing what was there.
void SequenceStandIn_Add(CSequence* sequence);
// Empties both tables and the event record, releasing the script objects and the instances.
void SequenceStandIn_Clear();

struct SequenceEventCall {
    int32_t instanceId;
    int32_t type;
    int32_t stepKind;
};
// The event calls that found a sequence, in order.
const std::vector<SequenceEventCall>& SequenceStandIn_EventCalls();
