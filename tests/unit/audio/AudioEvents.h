// The asynchronous events the sound system posts, taken off the request list in a test: subtype
// and map of each, oldest first, and a map's values by key.
#pragma once

#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_Map.h"
#include "runtime/RValue.h"
#include "services/AsyncQueue.h"

// The events waiting on the request list, oldest first, taken off the list: subtype and map,
// both freed (maps and requests) when the batch goes.
struct Event {
    int32_t subtype;
    int32_t map;
};
struct Events {
    std::vector<HTTP_REQ_CONTEXT*> requests;
    std::vector<Event> list;
    Events() = default;
    Events(Events&& other) noexcept : requests(std::move(other.requests)), list(std::move(other.list)) {}
    ~Events() {
        for (HTTP_REQ_CONTEXT* r : requests) {
            if (r->m_pCleanup) r->m_pCleanup(r);
            delete r;
        }
    }
    size_t size() const { return list.size(); }
    bool empty() const { return list.empty(); }
    const Event& operator[](size_t i) const { return list[i]; }
};
inline Events TakeEvents() {
    Events events;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) events.requests.push_back(r);
    for (HTTP_REQ_CONTEXT* r : events.requests) {
        int32_t map = -1;
        const int32_t subtype = AsyncEvent_Process(r, r->m_pUserData, &map);
        events.list.push_back({subtype, map});
        AsyncRequest_Unlink(r);
    }
    return events;
}

inline RValue* Find(int32_t map, const char* key) {
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return nullptr;
    RValue k{};
    RValue_SetString(&k, key);
    CDS_Map::Entry* e = m->Find(&k);
    RValue_Free(&k);
    return e ? &e->value : nullptr;
}

inline double MapReal(int32_t map, const char* key) {
    RValue* v = Find(map, key);
    return v ? v->val : -999;
}
