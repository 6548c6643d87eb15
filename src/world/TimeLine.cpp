/*
 * Stores timelines, lists of moments in order of time, and plays them for the current room's
 * active instances. TMLN_Load builds the table of slots, and the registry functions add, find and
 * delete timelines in it. In a frame, HandleTimelines picks the instances, StepInstance turns
 * position and speed into a range of moments, and PerformTimelineMoment runs each one's script or
 * event. A moment's code may edit or delete the very timeline it runs from, so running events are
 * tracked and freed late, and timelines are looked up again between moments.
 */
#include "world/TimeLine.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "vm/DataReader.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Names.h"
#include "room/Room_Layers.h"
#include "world/Object_Class.h"
#include "world/GameHeader.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"

namespace {

// A slot's position is the timeline's index. A deleted timeline leaves its slot behind with a null
// pointer, so the others keep their indices.
struct Slot {
    std::unique_ptr<CTimeLine> timeline;
    std::string name;
};
std::vector<Slot> s_slots;

TimelineScriptRunner s_scriptRunner = nullptr;

// Events whose code runs now, innermost last, and those of them already removed from their
// timeline: a removed event is freed when its run ends.
std::vector<CEvent*> s_runningEvents;
std::vector<CEvent*> s_orphanedEvents;

void FreeEventNow(CEvent* event) {
    delete event->code;
    delete event;
}

// For an entry on its way out of its timeline. An event that is running goes to the orphans, and
// its RunningEvent frees it later.
void ReleaseEntry(TimelineEntry entry) {
    CEvent* event = TimelineEntry_Event(entry);
    if (!event) return;
    if (std::find(s_runningEvents.begin(), s_runningEvents.end(), event) != s_runningEvents.end())
        s_orphanedEvents.push_back(event);
    else
        FreeEventNow(event);
}

// The low bit marks a script: script 5 becomes 11, and script 0 becomes 1, which keeps it apart
// from the empty entry 0. Event pointers have that bit clear through their alignment.
TimelineEntry ScriptEntry(int32_t script) { return (TimelineEntry(uint32_t(script)) << 1) | 1u; }

void RunScriptMoment(int32_t script, CInstance* self, CInstance* other) {
    if (s_scriptRunner) {
        s_scriptRunner(script, self, other);
        return;
    }
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
    Script_Perform(script, self, other, 0, &result, nullptr);
    RValue_Free(&result);
}

// Runs the event and frees it afterwards when a moment removed it meanwhile, however the run ends.
class RunningEvent {
public:
    explicit RunningEvent(CEvent* event) : m_event(event) { s_runningEvents.push_back(event); }
    ~RunningEvent() {
        s_runningEvents.pop_back();
        auto it = std::find(s_orphanedEvents.begin(), s_orphanedEvents.end(), m_event);
        // The same event can also be running further out, when its code leads back to the same
        // moment; the outermost run then frees it.
        if (it != s_orphanedEvents.end() &&
            std::find(s_runningEvents.begin(), s_runningEvents.end(), m_event) == s_runningEvents.end()) {
            s_orphanedEvents.erase(it);
            FreeEventNow(m_event);
        }
    }
    RunningEvent(const RunningEvent&) = delete;
    RunningEvent& operator=(const RunningEvent&) = delete;

private:
    CEvent* m_event;
};

// Restores the current event (type, subtype, object) however the moment ends.
class MomentScope {
public:
    MomentScope(int32_t time, int32_t timeline)
        : m_type(g_ErrorSite.eventType), m_subtype(g_ErrorSite.eventSubtype), m_object(g_ErrorSite.objectIndex),
          m_timeline(g_ErrorSite.timelineIndex) {
        // During the moment the subtype is its time, and the object field holds the timeline's
        // index.
        g_ErrorSite.eventType = EVENT_TIMELINE_MOMENT;
        g_ErrorSite.eventSubtype = time;
        g_ErrorSite.objectIndex = timeline;
        g_ErrorSite.timelineIndex = timeline;
    }
    ~MomentScope() {
        g_ErrorSite.eventType = m_type;
        g_ErrorSite.eventSubtype = m_subtype;
        g_ErrorSite.objectIndex = m_object;
        g_ErrorSite.timelineIndex = m_timeline;
    }
    MomentScope(const MomentScope&) = delete;
    MomentScope& operator=(const MomentScope&) = delete;

private:
    int32_t m_type, m_subtype, m_object, m_timeline;
};

// A {u32 count; u32 offset[count]} list in the image, checked to fit.
uint32_t ImageList(const DataReader& chunk, uint64_t at, const char* what) {
    const uint32_t count = chunk.ImageU32(at);
    // Widened before multiplying: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass the check.
    chunk.ImageBytes(at + 4, uint64_t(count) * 4, what);
    return count;
}

// The moment's code: the word at offset 32 of its first action; none for an empty action list.
CEvent* ReadMomentEvent(const DataReader& chunk, uint32_t actionsAt) {
    // Held until every read succeeded: a damaged list throws, and the event must not leak.
    auto event = std::make_unique<CEvent>();
    event->ownerObject = -1;
    // An event without code is still returned, so the moment keeps its place and time in the
    // timeline.
    if (actionsAt == 0) return event.release();
    if (ImageList(chunk, actionsAt, "a moment's action list") == 0) return event.release();
    const uint32_t actionAt = chunk.ImageU32(uint64_t(actionsAt) + 4);
    if (actionAt == 0) return event.release();
    const uint32_t codeIndex = chunk.ImageU32(uint64_t(actionAt) + 32);
    if (Code_HasCodeChunk()) event->code = new CCode(codeIndex, 0);
    return event.release();
}

}  // namespace

// ---- CTimeLine ----

CTimeLine::~CTimeLine() { Clear(); }

TimelineEntry CTimeLine::GetEvent(int32_t k) const { return k >= 0 && k < Size() ? m_entries[size_t(k)] : 0; }

int32_t CTimeLine::GetTime(int32_t k) const { return k >= 0 && k < Size() ? m_times[size_t(k)] : 0; }

int32_t CTimeLine::FindMoment(int32_t time) const {
    auto it = std::find(m_times.begin(), m_times.end(), time);
    return it == m_times.end() ? -1 : int32_t(it - m_times.begin());
}

// Relies on ascending times. For times 0, 10, 20: x = 10 gives 1, 10.5 gives 2, and 25 gives 3,
// the size, which serves as an end bound.
int32_t CTimeLine::FirstMomentAtOrAfter(double x) const {
    for (int32_t k = 0; k < Size(); ++k)
        if (double(m_times[size_t(k)]) >= x) return k;
    return Size();
}

// For times 0, 10, 20: x = 15 gives 1, and x = -5 gives -1, the bound that lets a descending run
// include index 0.
int32_t CTimeLine::LastMomentAtOrBefore(double x) const {
    for (int32_t k = Size() - 1; k >= 0; --k)
        if (double(m_times[size_t(k)]) <= x) return k;
    return -1;
}

// Neither sorts nor looks for duplicates, so the caller must append in ascending time.
void CTimeLine::AppendMoment(int32_t time, TimelineEntry entry) {
    m_times.push_back(time);
    m_entries.push_back(entry);
}

void CTimeLine::InsertMomentScript(int32_t time, int32_t script) {
    if (FindMoment(time) >= 0) return;
    // With times 0, 10, 20, time 15 goes in at 1 + 1 = 2 and time -5 at -1 + 1 = 0, which keeps
    // the order.
    const int32_t at = LastMomentAtOrBefore(double(time)) + 1;
    m_times.insert(m_times.begin() + at, time);
    m_entries.insert(m_entries.begin() + at, ScriptEntry(script));
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    const int32_t k = FindMoment(time);
    if (k < 0) return;
    ReleaseEntry(m_entries[size_t(k)]);
    m_entries[size_t(k)] = ScriptEntry(script);
}

void CTimeLine::DeleteMoment(int32_t time) {
    const int32_t k = FindMoment(time);
    if (k < 0) return;
    const TimelineEntry entry = m_entries[size_t(k)];
    m_times.erase(m_times.begin() + k);
    m_entries.erase(m_entries.begin() + k);
    ReleaseEntry(entry);
}

void CTimeLine::Clear() {
    std::vector<TimelineEntry> entries;
    // Swapped out first, so the timeline already reads as empty while its events are released.
    entries.swap(m_entries);
    m_times.clear();
    for (TimelineEntry entry : entries) ReleaseEntry(entry);
}

// ---- the registry ----

void TimeLine_Init() { TimeLine_FreeAll(); }

bool TMLN_Load(const DataReader& chunk) {
    const uint32_t count = chunk.Count(0, 4, "the timeline list");
    // Build the whole table first: a damaged record fails the load without leaving half of it.
    std::vector<Slot> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = chunk.U32(4 + uint64_t(i) * 4);
        // A zero offset leaves an empty slot, so later timelines keep their indices.
        if (at == 0) continue;
        chunk.ImageBytes(at, 8, "a timeline record");
        const char* name = chunk.StringOrEmpty(chunk.ImageU32(at));
        const uint32_t moments = chunk.ImageU32(uint64_t(at) + 4);
        chunk.ImageBytes(uint64_t(at) + 8, uint64_t(moments) * 8, "a timeline's moments");
        auto timeline = std::make_unique<CTimeLine>();
        for (uint32_t k = 0; k < moments; ++k) {
            const uint64_t momentAt = uint64_t(at) + 8 + uint64_t(k) * 8;
            const int32_t time = int32_t(chunk.ImageU32(momentAt));
            CEvent* event = ReadMomentEvent(chunk, chunk.ImageU32(momentAt + 4));
            timeline->AppendMoment(time, reinterpret_cast<TimelineEntry>(event));
        }
        slots[i].timeline = std::move(timeline);
        slots[i].name = name;
    }
    TimeLine_FreeAll();
    s_slots = std::move(slots);
    return true;
}

bool TimeLine_Prepare() { return true; }

int32_t TimeLine_AddNamed(const char* name) {
    const int32_t index = int32_t(s_slots.size());
    Slot slot;
    slot.timeline = std::make_unique<CTimeLine>();
    slot.name = name;
    s_slots.push_back(std::move(slot));
    return index;
}

int32_t TimeLine_Add() {
    char name[48];
    // Emptied slots count too, so the number equals the new index: with 3 slots the name is
    // "__newtimeline3" at index 3.
    std::snprintf(name, sizeof name, "__newtimeline%d", int32_t(s_slots.size()));
    return TimeLine_AddNamed(name);
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    // The slot is emptied before the timeline goes, so a lookup from a destructor sees it gone.
    std::unique_ptr<CTimeLine> gone = std::move(s_slots[size_t(index)].timeline);
    s_slots[size_t(index)].name.clear();
    gone.reset();
    return true;
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

CTimeLine* TimeLine_Get(int32_t index) {
    if (index < 0 || size_t(index) >= s_slots.size()) return nullptr;
    return s_slots[size_t(index)].timeline.get();
}

// The result points into the slot's string, so it must not be kept across changes to the table.
const char* TimeLine_GetName(int32_t index) {
    return TimeLine_Exists(index) ? s_slots[size_t(index)].name.c_str() : "<undefined>";
}

int32_t TimeLine_FindByName(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < s_slots.size(); ++i)
        if (s_slots[i].timeline && s_slots[i].name == name) return int32_t(i);
    return -1;
}

int32_t TimeLine_Count() { return int32_t(s_slots.size()); }

int32_t TimeLine_CountExisting() {
    return int32_t(std::count_if(s_slots.begin(), s_slots.end(), [](const Slot& s) { return s.timeline != nullptr; }));
}

void TimeLine_FreeAll() {
    std::vector<Slot> slots;
    slots.swap(s_slots);
    slots.clear();
}

void TimeLine_FreeTable() { TimeLine_FreeAll(); }

void TimeLine_SetScriptRunner(TimelineScriptRunner runner) { s_scriptRunner = runner; }

// ---- running ----

void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t k) {
    // Once a room change is requested, the remaining moments of the step are passed over.
    if (g_RoomChangeRequest != kRoomChangeNone) return;
    CTimeLine* line = TimeLine_Get(timeline);
    if (!line) return;
    const TimelineEntry entry = line->GetEvent(k);
    if (entry == 0) return;
    MomentScope scope(line->GetTime(k), timeline);
    if (TimelineEntry_IsScript(entry)) {
        RunScriptMoment(TimelineEntry_Script(entry), self, other);
        return;
    }
    CEvent* event = TimelineEntry_Event(entry);
    // Guards `event`: its own code may delete this moment, and the event must last until Event_Run
    // returns.
    RunningEvent running(event);
    Event_Run(event, self, other);
}

namespace {

// The moments of one instance's step, by index: ascending [from, to) or descending (to, from].
// The timeline is looked up again after every moment: a moment may delete it or its moments.
void RunMoments(CInstance* inst, int32_t index, int32_t from, int32_t to, bool ascending) {
    for (int32_t k = from; ascending ? k < to : k > to; k += ascending ? 1 : -1) {
        CTimeLine* line = TimeLine_Get(index);
        if (!line || k < 0 || k >= line->Size()) return;
        PerformTimelineMoment(inst, inst, index, k);
    }
}

void StepInstance(CInstance* inst) {
    PathTimelineState* state = inst->m_pPathTimeline;
    const int32_t index = state->timelineIndex;
    CTimeLine* line = TimeLine_Get(index);
    const float previous = state->timelinePrevPosition;
    const float x = state->timelinePosition;
    const float s = state->timelineSpeed;
    if (s == 0.0f) {
        // With speed 0, the moments passed by a position set from elsewhere run: previous 5 and
        // position 12 cover a moment at 10. An unmoved position gives an empty range.
        RunMoments(inst, index, line->FirstMomentAtOrAfter(previous), line->FirstMomentAtOrAfter(x), true);
    } else if (s > 0.0f) {
        // The range is [x, x + s): x = 8 and s = 4 run a moment at 10 and leave one at 12 for the
        // next step, which starts there.
        RunMoments(inst, index, line->FirstMomentAtOrAfter(x), line->FirstMomentAtOrAfter(double(x + s)), true);
    } else {
        // The range is (x + s, x]: x = 12 and s = -4 run moments at 12 and 10 and leave one at 8
        // for the next step.
        RunMoments(inst, index, line->LastMomentAtOrBefore(x), line->LastMomentAtOrBefore(double(x + s)), false);
    }
    // A moment that moved the position keeps it; one that ended the record cannot (it is the
    // instance's own and lives as long as the instance).
    if (state->timelinePosition == x) state->timelinePosition = x + s;
    state->timelinePrevPosition = x;
    if (!(inst->m_instFlags & INSTFLAG_TIMELINE_LOOPS)) return;
    // Looked up anew by the state's index: the moments may have deleted the timeline or switched
    // the instance to another.
    line = TimeLine_Get(state->timelineIndex);
    if (!line || line->Size() == 0) return;
    const float last = float(line->GetTime(line->Size() - 1));
    if (s >= 0.0f) {
        // A position equal to the last time stays, so at a positive speed that moment still runs
        // in the next step. The excess is dropped: with last 20, position 24 restarts at 0, not 4.
        if (state->timelinePosition > last) state->timelinePosition = 0.0f;
    } else if (state->timelinePosition < 0.0f) {
        state->timelinePosition = last;
    }
}

}  // namespace

void HandleTimelines() {
    // Instances whose creation step is above the number taken here sit this pass out. The counter
    // advances even without a room.
    const uint64_t pass = g_EventPassCounter++;
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    for (CInstance* inst = room->active.first; inst;) {
        // Read before the moments run, since their code may change this instance's links.
        CInstance* next = Room_InstanceLinks(inst)->next;
        const PathTimelineState* state = inst->m_pPathTimeline;
        const bool runs = inst->IsLive() && Instance_GetCreationStep(inst) <= pass &&
                          (inst->m_instFlags & INSTFLAG_TIMELINE_RUNNING) && state && state->timelineIndex >= 0;
        if (runs) {
            // StepInstance uses the timeline without a null check, so its existence is settled
            // here.
            CTimeLine* line = TimeLine_Get(state->timelineIndex);
            if (line && line->Size() > 0) StepInstance(inst);
        }
        inst = next;
    }
}
