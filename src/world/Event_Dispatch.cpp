// PerformEvent and its forms, the per-event object lists and the with-block host. The nesting
// depth and the current event are restored by a scope guard, so a script exception that leaves
// an event (and is caught by a script try block further out) leaves both as they were; without
// that every caught error would leak one level and the current event would keep naming the
// failed one.
#include "world/Event_Dispatch.h"


#include "world/Event_Names.h"
#include "world/Instance_Iter.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "room/Room_Layers.h"
#include "room/Room_Class.h"
#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Frames.h"

int32_t g_EventNestingDepth = 0;
bool g_ArgumentRelative = false;

namespace {

EventObjectList s_lists[kEventListTypes][kEventListSubtypes];
const EventObjectList kEmptyList{};

EventCodeRunner s_runner = nullptr;
EventDispatchObserver s_observer = nullptr;

[[gnu::always_inline]] inline void RunWithMachine(CEvent* event, CInstance* self, CInstance* other) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    Code_ExecuteChecked(self, other, event->code, &result, 0);
    RValue_Free(&result);
}

void Append(EventObjectList& list, int32_t objectIndex) {
    if (list.count == list.capacity) {
        const int32_t grown = list.capacity + 5;
        list.items = MemReallocTyped<int32_t>(list.items, size_t(grown));
        list.capacity = grown;
    }
    list.items[list.count++] = objectIndex;
}

void ClearCounts(int32_t type) {
    for (EventObjectList& list : s_lists[type]) list.count = 0;
}

void FillSubtype(int32_t type, int32_t subtype) {
    EventObjectList& list = s_lists[type][subtype];
    list.count = 0;
    const int32_t count = Object_Count();
    for (int32_t i = 0; i < count; ++i) {
        CObject* object = Object_Get(i);
        if (object && object->HasEvent(type, subtype)) Append(list, i);
    }
}

// Restores the nesting depth and the current event when the event ends, however it ends.
class EventScope {
public:
    EventScope() : m_type(g_ErrorSite.eventType), m_subtype(g_ErrorSite.eventSubtype), m_object(g_ErrorSite.objectIndex) {
        ++g_EventNestingDepth;
    }
    ~EventScope() {
        g_ErrorSite.eventType = m_type;
        g_ErrorSite.eventSubtype = m_subtype;
        g_ErrorSite.objectIndex = m_object;
        --g_EventNestingDepth;
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    int32_t m_type, m_subtype, m_object;
};

// Restores argument_relative however the code ends.
class ArgumentRelativeScope {
public:
    ArgumentRelativeScope() : m_saved(g_ArgumentRelative) { g_ArgumentRelative = false; }
    ~ArgumentRelativeScope() { g_ArgumentRelative = m_saved; }
    ArgumentRelativeScope(const ArgumentRelativeScope&) = delete;
    ArgumentRelativeScope& operator=(const ArgumentRelativeScope&) = delete;

private:
    bool m_saved;
};

bool AllowedWhileRoomChanges(int32_t type) {
    return type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER ||
           type == EVENT_PRE_CREATE;
}

// Runs the event's code with argument_relative false, restored afterwards.
[[gnu::always_inline]] inline void RunEvent(CEvent* event, CInstance* self, CInstance* other) {
    ArgumentRelativeScope relative;
    if (s_runner) s_runner(event, self, other);
    else RunWithMachine(event, self, other);
}

// The nesting guard and the run of an event found. `run` runs the code (RunEvent, or a pass's
// kept machine set-up).
template <class RunCode>
[[gnu::always_inline]] inline void DispatchFound(CEvent* event, int32_t type, int32_t subtype, RunCode&& run) {
    EventScope scope;
    if (g_EventNestingDepth > kEventNestingLimit) {
        RaiseRuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;  // inside a script try block the error only marks itself pending: the event is skipped
    }
    g_ErrorSite.objectIndex = event->ownerObject;
    g_ErrorSite.eventType = type;
    g_ErrorSite.eventSubtype = subtype;
    run(event);
}

// Steps 3 to 6: the lookup, the nesting guard and the run. Inline in each entry: an event run on
// every instance of a pass goes through one call frame fewer per step.
[[gnu::always_inline]] inline void Dispatch(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    CObject* object = Object_Get(objectIndex);
    if (!object) return;
    CEvent* event = object->GetEvent(type, subtype);
    if (!event) return;
    DispatchFound(event, type, subtype, [self, other](CEvent* found) { RunEvent(found, self, other); });
}

// ---- with-block host ----

// The machine walks m_pNextActive; the room keeps its order in its own links, so they are copied
// over before every walk.
CInstance* WithActiveHead() { return Room_ActiveHeadLinked(g_CurrentRoom); }

// The machine's with-block has its host from the moment the game library is in the program.
const bool s_withHostInstalled = (Event_InstallWithHost(), true);

}  // namespace

int32_t Event_CurrentType() { return g_ErrorSite.eventType; }
int32_t Event_CurrentSubtype() { return g_ErrorSite.eventSubtype; }
int32_t Event_CurrentObject() { return g_ErrorSite.objectIndex; }

void Event_SetCodeRunner(EventCodeRunner runner) { s_runner = runner; }
void Event_SetDispatchObserver(EventDispatchObserver observer) { s_observer = observer; }

void Event_Run(CEvent* event, CInstance* self, CInstance* other) { RunEvent(event, self, other); }

namespace {
// Steps 1 and 2: no event without a room; while a room change is pending only the kinds that
// serve it, and those only on persistent instances or in a persistent room.
[[gnu::always_inline]] inline bool PassesFilters(const CInstance* self, int32_t type) {
    CRoom* room = g_CurrentRoom;
    if (!room) return false;
    if (type == EVENT_CLEANUP) return !PendingErrorFlag;
    if (g_RoomChangeRequest == kRoomChangeNone) return true;
    if (!AllowedWhileRoomChanges(type)) return false;
    const bool persistentSelf = self && (self->m_instFlags & INSTFLAG_PERSISTENT);
    return persistentSelf || room->persistent;
}

[[gnu::always_inline]] inline void PerformEventInline(CInstance* self, CInstance* other, int32_t objectIndex,
                                                      int32_t type, int32_t subtype) {
    if (s_observer) s_observer(self, other, objectIndex, type, subtype);
    if (PassesFilters(self, type)) Dispatch(self, other, objectIndex, type, subtype);
}

// One event of one object performed on instance after instance of a pass: for each, what
// PerformEventSafe(instance, instance, type, subtype) does inside the pass's handler barrier. The
// event is looked up once and again only after some event table changed; the machine's set-up is
// kept between the runs. An instance no longer of the object (changed by an earlier event of the
// pass), or a dispatch observer or code runner in place, goes through PerformEventSafe itself.
class ObjectEventRuns {
public:
    ObjectEventRuns(int32_t objectIndex, int32_t type, int32_t subtype)
        : m_objectIndex(objectIndex), m_type(type), m_subtype(subtype) {}

    [[gnu::always_inline]] void Perform(CInstance* self) {
        if (s_observer || s_runner || self->m_objectIndex != m_objectIndex) [[unlikely]] {
            PerformEventSafe(self, self, m_type, m_subtype);
            return;
        }
        if (!PassesFilters(self, m_type)) return;
        if (m_changes != g_EventTableChanges || !m_looked) [[unlikely]] LookUp();
        if (!m_event) return;
        DispatchFound(m_event, m_type, m_subtype, [this, self](CEvent* event) {
            ArgumentRelativeScope relative;
            m_machine.Run(event->code, self, self);
        });
    }

private:
    void LookUp() {
        CObject* object = Object_Get(m_objectIndex);
        m_event = object ? object->GetEvent(m_type, m_subtype) : nullptr;
        m_changes = g_EventTableChanges;
        m_looked = true;
    }

    int32_t m_objectIndex, m_type, m_subtype;
    CEvent* m_event = nullptr;
    uint64_t m_changes = 0;
    bool m_looked = false;
    VMRepeatedRuns m_machine;
};
}  // namespace

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    PerformEventInline(self, other, objectIndex, type, subtype);
}

void PerformEventUnchecked(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
    if (s_observer) s_observer(self, other, objectIndex, type, subtype);
    Dispatch(self, other, objectIndex, type, subtype);
}

bool PerformEventSafe(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
    if (!self) return false;
    if (!s_observer) [[likely]] {
        // Most instances made or destroyed have no event of the kind: the barrier is set up only
        // for one that runs. Nothing before the run can raise.
        if (!PassesFilters(self, type)) return true;
        CObject* object = Object_Get(self->m_objectIndex);
        CEvent* event = object ? object->GetEvent(type, subtype) : nullptr;
        if (!event) return true;
        try {
            VMHandlerBarrierScope barrier;
            DispatchFound(event, type, subtype,
                          [self, other](CEvent* found) { RunEvent(found, self, other); });
        } catch (const KQTXLException& e) {
            UncaughtExceptionReport(&e.m_value);
        }
        return true;
    }
    try {
        // The event's errors are reported here, never caught by a try block of the caller.
        VMHandlerBarrierScope barrier;
        PerformEventInline(self, other, self->m_objectIndex, type, subtype);
    } catch (const KQTXLException& e) {
        UncaughtExceptionReport(&e.m_value);
    }
    return true;
}

void PerformEventAll(int32_t type, int32_t subtype) {
    if (g_RoomChangeRequest != kRoomChangeNone) return;
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    for (CInstance* inst = room->active.first; inst;) {
        CInstance* next = Room_InstanceLinks(inst)->next;
        if (inst->IsLive()) PerformEvent(inst, inst, inst->m_objectIndex, type, subtype);
        inst = next;
    }
}

// ---- per-event object lists ----

void Object_BuildEventList(int32_t type, int32_t bound) {
    if (type < 0 || type >= kEventListTypes) return;
    ClearCounts(type);
    if (bound >= kEventListSubtypes) bound = kEventListSubtypes - 1;
    for (int32_t subtype = 0; subtype <= bound; ++subtype) FillSubtype(type, subtype);
}

void Object_BuildEventLists() {
    for (int32_t type : {EVENT_CREATE, EVENT_DESTROY, EVENT_PRE_CREATE}) {
        ClearCounts(type);
        FillSubtype(type, 0);
    }
    Object_BuildEventList(EVENT_ALARM, 12);
    Object_BuildEventList(EVENT_STEP, 16);
    ClearCounts(EVENT_COLLISION);
    Object_BuildEventList(EVENT_KEYBOARD, 128);
    Object_BuildEventList(EVENT_MOUSE, 128);
    Object_BuildEventList(EVENT_OTHER, 128);
    Object_BuildEventList(EVENT_DRAW, 77);
    Object_BuildEventList(EVENT_KEYPRESS, 128);
    Object_BuildEventList(EVENT_KEYRELEASE, 128);
    Object_BuildEventList(EVENT_GESTURE, 128);
    CreateColPairs();
}

void Object_FreeEventLists() {
    for (auto& type : s_lists) {
        for (EventObjectList& list : type) {
            if (list.items) MemFree(list.items);
            list = EventObjectList{};
        }
    }
    ColPairs_Clear();
}

void EventLists_Free() { Object_FreeEventLists(); }

const EventObjectList& EventList_Get(int32_t type, int32_t subtype) {
    if (type < 0 || type >= kEventListTypes || subtype < 0 || subtype >= kEventListSubtypes) return kEmptyList;
    return s_lists[type][subtype];
}

namespace {
// The walk of one pass: `perObject(index)` makes the visitor of each listed object's own instances.
template <class PerObject>
[[gnu::always_inline]] inline void WalkPass(uint64_t pass, int32_t type, int32_t subtype, PerObject&& perObject) {
    const InstanceList::WalkGuard walking;
    const EventObjectList& list = EventList_Get(type, subtype);
    for (int32_t i = 0; i < list.count; ++i) {
        const int32_t objectIndex = list.items[i];
        CObject* object = Object_Get(objectIndex);
        if (!object) continue;
        auto visit = perObject(objectIndex);
        // By index: what the events list or unlist meanwhile moves no entry (a removal leaves a
        // hole until the removal point). The next listed entry is found before the visit: once
        // the entry last at its visit is visited, what its events append is not met.
        const InstanceList& own = object->m_instances;
        for (int32_t at = own.NextListed(0); at < own.End();) {
            CInstance* inst = own.At(at);
            const int32_t next = own.NextListed(at + 1);
            const bool last = next >= own.End();
            if (inst->IsLive() && Instance_GetCreationStep(inst) <= pass) visit(inst);
            if (last) break;
            at = next;
        }
    }
}
}  // namespace

void EventPass_Walk(uint64_t pass, int32_t type, int32_t subtype, EventPassVisitor visit, void* user) {
    WalkPass(pass, type, subtype, [visit, user](int32_t) {
        return [visit, user](CInstance* inst) { visit(inst, user); };
    });
}

void EventPass_Perform(int32_t type, int32_t subtype) {
    const uint64_t pass = g_EventPassCounter++;
    try {
        // The event's errors are reported here, never caught by a try block of the caller.
        VMHandlerBarrierScope barrier;
        WalkPass(pass, type, subtype, [type, subtype](int32_t objectIndex) {
            return [runs = ObjectEventRuns(objectIndex, type, subtype)](CInstance* inst) mutable { runs.Perform(inst); };
        });
    } catch (const KQTXLException& e) {
        UncaughtExceptionReport(&e.m_value);
    }
}

// ---- with-block host ----

void Event_InstallWithHost() {
    (void)s_withHostInstalled;
    g_WithHost.activeInstances = WithActiveHead;
    g_WithHost.findById = Instance_FindById;
    InstanceIter_Install();  // the with-block walks object targets with the game's iteration
}
