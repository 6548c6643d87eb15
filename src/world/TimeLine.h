// Timelines: the registry filled by the "TMLN" chunk and timeline_add, the moments of each
// timeline, and the frame step's timeline stage. A moment is either a compiled event of the data
// file or a script (added at run time); it runs as event type 100000 with its time as subtype.
// Deleting a timeline leaves its slot empty, so the timelines after it keep the indexes that
// instances name them by. A moment's event removed while it runs (timeline_moment_clear,
// timeline_clear, timeline_delete from inside the moment) is freed only when its run ends.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class DataReader;
struct CEvent;

// A moment's entry: a CEvent pointer, or a script index stored as index * 2 + 1.
using TimelineEntry = uintptr_t;
inline bool TimelineEntry_IsScript(TimelineEntry entry) { return (entry & 1u) != 0; }
inline int32_t TimelineEntry_Script(TimelineEntry entry) { return int32_t(entry >> 1); }
inline CEvent* TimelineEntry_Event(TimelineEntry entry) {
    return TimelineEntry_IsScript(entry) ? nullptr : reinterpret_cast<CEvent*>(entry);
}

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t Size() const { return int32_t(m_times.size()); }
    // Entry k, 0 (none) outside the moments.
    TimelineEntry GetEvent(int32_t k) const;
    // Time k, 0 outside the moments.
    int32_t GetTime(int32_t k) const;
    int32_t FindMoment(int32_t time) const;
    // The first index whose time is at least x (the count when x is past the last time).
    int32_t FirstMomentAtOrAfter(double x) const;
    // The last index whose time is at most x; -1 when none.
    int32_t LastMomentAtOrBefore(double x) const;
    // Appends a moment (the loader: record order).
    void AppendMoment(int32_t time, TimelineEntry entry);
    // A script moment after the last moment whose time is at most `time`; nothing when a moment
    // has that time.
    void InsertMomentScript(int32_t time, int32_t script);
    void SetMomentScript(int32_t time, int32_t script);
    void DeleteMoment(int32_t time);
    void Clear();

private:
    std::vector<TimelineEntry> m_entries;
    std::vector<int32_t> m_times;
};

// ---- the registry ----
void TimeLine_Init();
// Throws DataFileError (through the reader) for a record that does not fit.
bool TMLN_Load(const DataReader& chunk);
bool TimeLine_Prepare();
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
// "<undefined>" for a missing timeline.
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_FindByName(const char* name);
int32_t TimeLine_Count();
int32_t TimeLine_CountExisting();
void TimeLine_FreeAll();
void TimeLine_FreeTable();
// Adds a timeline under a given name (tests and tools build registries with it).
int32_t TimeLine_AddNamed(const char* name);

// ---- running ----
// Runs moment k of the timeline on self (no room change pending, timeline and entry present).
void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t k);
// The frame step's timeline stage over the current room's active list.
void HandleTimelines();

// How a script moment runs: Script_Perform unless replaced (tests record the calls).
using TimelineScriptRunner = void (*)(int32_t script, CInstance* self, CInstance* other);
void TimeLine_SetScriptRunner(TimelineScriptRunner runner);  // null: the machine
