// Binds recording native functions to a sequence's event properties ("event_create" ...
// "event_broadcast_message"), so tests see which event functions ran, with what self and other,
// and (for broadcasts) what event_data held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ds/DS_Locked.h"
#include "runtime/Object.h"
#include "sequence/SequenceObjects.h"

struct SequenceEventCall {
    std::string name;
    KQObjectBase* self;
    KQObjectBase* other;
    int32_t eventData;
};

inline std::vector<SequenceEventCall>& RecordedSequenceEvents() {
    static std::vector<SequenceEventCall> calls;
    return calls;
}

// The names of the recorded calls, in order.
inline std::vector<std::string> RecordedSequenceEventNames() {
    std::vector<std::string> names;
    for (const SequenceEventCall& c : RecordedSequenceEvents()) names.push_back(c.name);
    return names;
}

inline constexpr const char* kSequenceEventNames[] = {
    "event_create", "event_destroy",    "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message"};

template <int N>
void RecordSequenceEvent(RValue&, CInstance* self, CInstance* other, int, RValue*) {
    RecordedSequenceEvents().push_back({kSequenceEventNames[N], reinterpret_cast<KQObjectBase*>(self),
                                        reinterpret_cast<KQObjectBase*>(other), g_EventData});
}

// Every event property of the sequence becomes a recorder (each bound to the sequence, as the
// game's preparation binds them, so that a call must unbind it).
inline void RecordSequenceEvents(CSequence* sequence) {
    using Handler = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    static constexpr Handler kHandlers[] = {RecordSequenceEvent<0>, RecordSequenceEvent<1>, RecordSequenceEvent<2>,
                                            RecordSequenceEvent<3>, RecordSequenceEvent<4>, RecordSequenceEvent<5>,
                                            RecordSequenceEvent<6>, RecordSequenceEvent<7>};
    for (int i = 0; i < 8; ++i) {
        CScriptRef* fn = NewNativeFunctionObject(kHandlers[i]);
        RValue_SetObject(&fn->m_boundSelf, sequence);
        RValue* cell = sequence->GetOrCreatePropertyByName(kSequenceEventNames[i]);
        RValue_Free(cell);
        RValue_SetObject(cell, fn);
        GCWriteBarrier(sequence, fn);
    }
}
