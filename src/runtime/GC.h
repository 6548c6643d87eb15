// The generational, incremental collector. Five generations (0 youngest); a collection of
// generation g marks from g's remembered set plus the roots the engine names, within a time budget
// per frame, then either runs the dispose methods of the dead (and ends there) or sweeps the slot
// window of generations 0..g, handing dead contents to the "GC Thread". Collections of g >= 2
// promote the young generations (their slots' generation bytes rise; objects stay where they are).
// Main thread only, between script executions.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

class KQObjectBase;
class RefDynamicArrayOfRValue;

// ---- the per-frame and explicit entry points ----

// -1: the automatic, incremental step; n >= 0: a complete collection of generations 0..n.
void GCStep(int32_t generations);
// One step of a collection; called by GCStep only. A generation above 4 is ignored.
void GCCollect(int32_t generation, int32_t stepCounter, bool complete);
// A complete collection of every generation, then the collector thread's results taken back.
// Nothing in headless mode.
void GCCollectAll();
// Shutdown: waits for the thread, takes its results back, resets the step state and clears every
// generation; then stops and joins the "GC Thread".
void GCShutdown();
// Between whole runs (tests): the collector as a fresh process has it. Shutdown, every object
// still in the table freed, the table, generations, step state and settings as new, no global
// object. Root enumerators and release hooks stay (modules register them once).
void GCResetState();
// Shutdown, before the final full collection: forgets the global objects so that they and
// everything hanging from them become unreachable.
void GCReleaseGlobals();

// ---- roots ----
// The engine names its roots (value stacks, the global object, engine-held instances) through
// enumerators that run at every step of a collection and call GCAddRoot for each object.
using GCRootEnumerator = void (*)(void* context);
void GCAddRootEnumerator(GCRootEnumerator fn, void* context);
void GCRemoveRootEnumerator(GCRootEnumerator fn, void* context);
// Inside an enumerator: adds the object to the collection's root list and queues it with force.
void GCAddRoot(KQObjectBase* obj);
// The object of a struct, array or accessor value, as GCAddRoot.
void GCAddRootValue(const RValue* value);

// The global object (remembered in generation 4 when the loader makes it); GCReleaseGlobals
// forgets it. The other global holders register a forget callback.
extern KQObjectBase* g_pGlobalObject;
void GCSetGlobalObject(KQObjectBase* global);
void GCAddReleaseGlobalsHook(void (*hook)());

// ---- settings (gc_* builtins, debug events, command line) ----
void GCSetAutomatic(bool on);        // gc_enable
bool GCIsAutomatic();                // gc_is_enabled
void GCRequestCollection();          // gc_collect: request, target 3
void GCSetTargetFrameTime(int64_t microseconds);  // negative values become 0
int64_t GCGetTargetFrameTime();
void GCSetMultithreaded(bool on);    // "MultithreadGCOn" / "MultithreadGCOff"
// "-headless": no automatic collection, GCCollectAll does nothing.
void GCSetHeadless(bool headless);
// The generation for new objects (4 while the data file loads).
void GCSetNewObjectGeneration(int32_t generation);

// The main thread's wait for its next frame (the time left of it given): the collector thread
// works meanwhile, owning every object until it answers (the main thread sleeps on the answer and
// touches nothing). It releases what is left of the last hand-over, joins the remembered sets
// that promotion handed over, goes on with the marking of a collection under way and, where no
// dispose method can run, ends the marking as a step would (the engine's roots named again) and
// sweeps, releasing the dead at once; their shells and cells come back before the wait returns. It
// stops a little before the wait's end; the steps count what it marked and swept against their
// pace (while the table has not grown by more than half its live count since the collection
// began, a step after such a wait, or after up to two late frames since one, marks and sweeps to
// its deadline only). A sweep done in the wait ends the collection there, as a step would (its
// promotion, statistics and next target), so that the next frame's objects stay young; the next
// step starts the next collection. With the time left the thread makes the pools' next pages resident
// (MemPrefaultPages). The microseconds of the wait left, to be slept (the whole wait when there is nothing to
// do, the thread is off or the wait is short).
int64_t GCMarkWhileIdle(int64_t microseconds);

// The frame rate the collector thread paces itself by: the game installs its frame timer's
// rate (FrameTimer_GetFPS); every step publishes it to the thread. Default 30 (no frame yet).
void GCSetFrameRateSource(double (*source)());

// Elements moved inside an array without passing the write barrier (insertion, deletion,
// sorting): the cards of the elements [from, to) of a large old array take the youngest generation
// any of its cards holds, so that a young object moved into a clean card is still found.
void GCNoteItemsMoved(RefDynamicArrayOfRValue* array, int32_t from, int32_t to);

// ---- marking helpers for the data-structure proxies ----
void GCMarkValueThisOnly(const RValue* value);
// Appends a struct or accessor value's object to a growable list.
struct GCObjectList {
    KQObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
void GCCollectObjectRef(const RValue* value, GCObjectList* list);

// ---- statistics (gc_get_stats) ----
struct GCStats {
    int32_t objectsTouched;
    int32_t objectsCollected;
    int64_t traversalTime;
    int32_t collectionTime;
    int32_t gcFrame;
    int32_t generationCollected;
    int32_t numGenerations;
    int32_t objectsInGeneration[5];
};
GCStats GCGetStats();

// The next-target rule after a finished collection of target t (exposed for the tests).
int32_t GCChooseNextTarget(int32_t t);

