// Where sequence events meet the room: the event functions dispatched to the playing sequence
// instances of the current room's sequence elements, and the queued sequence and sprite messages
// raised as broadcast messages to those sequences and to the instances. Main thread only.
#include "sequence/Sequence.h"

#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"

namespace {

// The sequence instance of the room's i-th sequence element, or null.
CSequenceInstance* ElementInstance(CRoom* room, int32_t i) {
    if (i >= room->m_SequenceElements.count) return nullptr;
    CLayerElementBase* element = Layer_FindElement(room, room->m_SequenceElements.items[i]);
    if (!element || element->m_type != eLayerElement_Sequence) return nullptr;
    return SequenceManager::GetInstance(static_cast<CLayerSequenceElement*>(element)->m_instanceIndex);
}

void RaiseMessages(std::vector<SequenceQueueEntry>& queue, const char* eventType) {
    // By index, each entry copied: a handler may queue more or run the collector (the queue keeps
    // its keyframes alive).
    for (size_t i = 0; i < queue.size(); ++i) {
        const SequenceQueueEntry entry = queue[i];
        auto* key = dynamic_cast<CMessageEventKey*>(entry.keyframe ? entry.keyframe->GetFirstKey() : nullptr);
        if (!key) continue;
        for (int32_t s = 0; s < key->eventCount; ++s) {
            const char* message = key->events && key->events[s] ? key->events[s] : "";
            // The map goes, and event_data is -1 again, however the handlers leave.
            struct EventData {
                int32_t map;
                ~EventData() {
                    {
                        DsLockScope lock;
                        DsMap_DestroyHandle(map);
                    }
                    g_EventData = -1;
                }
            } data{DsMap_CreateFromList(3, "event_type", 0.0, eventType, "element_id", double(entry.id),
                                        static_cast<const char*>(nullptr), "message", 0.0, message)};
            g_EventData = data.map;
            SequenceDispatchEvent(EVENT_OTHER, OTHER_BROADCAST);
            EventPass_Perform(EVENT_OTHER, OTHER_BROADCAST);
        }
    }
}

}  // namespace

void SequenceDispatchEvent(int32_t type, int32_t subtype) {
    const char* name = SequenceEventName(type, subtype, true);
    CRoom* room = g_CurrentRoom;
    if (!name || !room) return;
    // By index: an event function may add or remove elements.
    for (int32_t i = 0; i < room->m_SequenceElements.count; ++i) {
        CSequenceInstance* inst = ElementInstance(room, i);
        if (!inst || inst->paused || inst->finished) continue;
        Sequence_CallEventFunction(inst, name);
    }
}

void RaiseSequenceMessages() { RaiseMessages(g_SequenceMessageQueue, "sequence event"); }

void RaiseSpriteMessages() { RaiseMessages(g_SpriteMessageQueue, "sprite event"); }

void SpriteMessages_Clear() { g_SpriteMessageQueue.clear(); }
