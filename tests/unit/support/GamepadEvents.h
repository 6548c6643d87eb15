// The gamepad connection events waiting on the asynchronous request list, read back from their
// maps in delivery order. Taking them empties the list (every request is cleaned up and removed).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "services/AsyncQueue.h"

struct PostedPadEvent {
    int32_t subtype;
    std::string eventType;
    double padIndex;
    // Compares every field, padIndex included, so a test can check a whole vector of events
    // against the expected one.
    bool operator==(const PostedPadEvent&) const = default;
};

// Lets gtest print an event in a failed comparison by its fields.
inline std::ostream& operator<<(std::ostream& out, const PostedPadEvent& e) {
    return out << "{" << e.subtype << ", " << e.eventType << ", " << e.padIndex << "}";
}

// A value that is not a string comes back as std::to_string writes it, so pad 2 reads "2.000000",
// which TakePadEvents turns back into a number.
inline std::string PadEventText(CDS_Map* map, const char* key) {
    RValue k{{0}, 0, VALUE_UNDEFINED};
    RValue_SetString(&k, key);
    CDS_Map::Entry* e = map->Find(&k);
    RValue_Free(&k);
    if (!e) return "<missing>";
    return RValue_Kind(&e->value) == VALUE_STRING ? e->value.pRefString->Text() : std::to_string(e->value.val);
}

inline std::vector<PostedPadEvent> TakePadEvents() {
    std::vector<HTTP_REQ_CONTEXT*> records;
    // The records are collected first because the loop below removes them, and a removed record's
    // m_pNext can no longer be followed.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) records.push_back(r);
    std::vector<PostedPadEvent> out;
    for (HTTP_REQ_CONTEXT* r : records) {
        if (r->m_pProcess == AsyncEvent_Process) {
            const auto* event = static_cast<const AsyncEventRecord*>(r->m_pUserData);
            CDS_Map* map = DsMap_Get(event->map);
            EXPECT_NE(map, nullptr);
            if (map)
                out.push_back({event->subtype, PadEventText(map, "event_type"), std::stod(PadEventText(map, "pad_index"))});
        }
        // Runs after the map has been read, and also for requests of other kinds.
        if (r->m_pCleanup) r->m_pCleanup(r);
        AsyncRequest_Remove(r);
    }
    return out;
}
