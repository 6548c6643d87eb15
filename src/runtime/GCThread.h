// The "GC Thread": releases the contents of the objects a sweep found dead, off the main thread.
// The sweep fills the hand-over list and publishes it by raising "requested"; the thread releases
// what touches no shared count, defers string and array releases and deletions into a record,
// keeps recyclable shells on its own per-kind lists and raises "done". The main thread touches
// none of that while done < requested; afterwards GCProcessFreeLists settles the record. The
// counters are atomic (release store after the data they cover, acquire load before reading it).
// The thread sleeps between its paced passes; a main thread that waits for it wakes it first.
// In the main thread's wait for its next frame the thread takes a request instead (the main thread
// sleeps on it and owns nothing meanwhile): the rest of a published list, then the collection's
// work (GCMarkWhileIdle).
#pragma once

#include <atomic>
#include <cstdint>

class KQObjectBase;
struct GCDeferredRelease;
struct Thread;

// Starts the thread once (further calls do nothing).
void GCStartThread();
// Waits for pending work, takes the results back, then stops and joins the thread.
void GCStopThread();
bool GCThreadRunning();

// True while a published hand-over has not been finished by the thread.
bool GCThreadWorkPending();
// Wakes the thread from its paced sleep when work is pending, without waiting: an incremental
// step that finds the last hand-over unfinished asks for it now rather than at the next pass.
void GCNudgeThread();
// Blocks (on a futex, without spinning) until the thread has finished every published hand-over,
// after waking the thread from its paced sleep when work is pending.
void GCWaitForThread();

// Main thread, in its wait for the next frame: has the thread release what is left of a published
// hand-over and then, when `collect` says so, mark or sweep (GCCollectOnThread) until the
// deadline, and sleeps until it has answered. A thread still busy in a paced pass when the
// deadline comes never starts: the request is taken back. True when the thread worked.
bool GCThread_WorkUntil(int64_t deadline, bool collect);

// A sleep that another thread can end early. A wake that comes while nobody sleeps ends the
// next sleep at once (unless cleared first).
class GCWakeableSleep {
public:
    // Sleeps up to `microseconds`; true when a wake (or the stop flag, when given and set) ended
    // it, false when the time ran out.
    bool Sleep(int64_t microseconds, const std::atomic<bool>* stopping = nullptr);
    void Wake();
    // Forgets a wake not yet taken.
    void Clear();

private:
    std::atomic<int32_t> m_word{0};  // 1: a wake is pending (the futex word)
};
// Main thread, when a collection has ended that promoted (and so passed the remembered sets'
// blocks between generations, and shrank or dropped the oversized ones): asks the thread to give
// the C heap's free pages back to the system in a later wait, once it has time left there.
void GCThread_AskTrim();
// The main thread's half, after done has reached requested: splices the shells onto the recycle
// lists, drops the deferred references, deletes the deferred objects, returns the cells.
void GCProcessFreeLists();

// The sweep's side of the hand-over list (main thread, only while no work is pending).
void GCHandOver_Add(KQObjectBase* obj);
int32_t GCHandOver_Count();
// The collector thread in the main thread's wait, with nothing published: releases what the sweep
// has put on the hand-over list so far as a published list is released, and empties the list.
void GCThread_ReleaseSwept();
// The collector thread in the main thread's wait, once it has released the published list: the
// list is emptied for the next sweep; the results stay for the main thread to take back.
void GCThread_RetireReleased();
// Main thread: takes the thread's results back (GCProcessFreeLists) unless it has work pending or
// a sweep is filling the hand-over list; true when it did.
bool GCThread_TakeBackResults();
// Publishes a non-empty list (requested + 1); with an empty one the working time reads 0.
void GCHandOver_Publish();

int32_t GCThread_Requested();
int32_t GCThread_Done();
// The thread's last working time in microseconds ("collection_time").
int32_t GCThread_WorkTime();
// The frame rate the thread reads (published by the main thread every step).
void GCThread_PublishFrameRate(double fps);

// Pacing of a pass: the deadline for a pass starting at `now` (not the first pass).
int64_t GCThread_PassDeadline(int64_t now, int64_t previousStart, bool workPending, double fps);
// The next sleep estimate given the time remaining before the deadline.
int64_t GCThread_NextSleep(int64_t estimate, int64_t remaining, bool firstSleep);

// Releases one handed-over object as the thread does (its shell to the thread's kind list).
void GCThread_ReleaseObject(KQObjectBase* obj, GCDeferredRelease* deferred);
// The thread's body; returns 0 when the stop flag is set.
int GCThreadMain(Thread* thread);
