// Records every event the dispatcher is asked to run (before its filters), through the dispatch
// observer, so tests can check which events ran, on whom and in what order.
#pragma once

#include <cstdint>
#include <vector>

#include "world/Event_Dispatch.h"

class CInstance;

struct PerformEventCall {
    CInstance* self;
    CInstance* other;
    int32_t objectIndex;
    int32_t type;
    int32_t subtype;
};

inline std::vector<PerformEventCall>& RecordedEventCalls() {
    static std::vector<PerformEventCall> calls;
    return calls;
}

// Empties the record and starts recording.
inline void RecordEventCalls() {
    RecordedEventCalls().clear();
    Event_SetDispatchObserver([](CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
        RecordedEventCalls().push_back({self, other, objectIndex, type, subtype});
    });
}
