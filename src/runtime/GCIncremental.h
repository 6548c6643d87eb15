// Collector internals shared by the marking and the arrays: the split marking of large arrays.
// Runtime library only.
#pragma once

#include <cstdint>

class KQObjectBase;

// Items of an array marked at a time: a large array is marked a chunk per entry, so that the
// step's clock checks come between chunks and one array of a million items cannot stall a frame.
inline constexpr int32_t kArrayMarkChunk = 2048;

// Queues the items [from, from + count) of a marked array (clamped to its length) for marking;
// the rest waits as a continuation (the array stays gray meanwhile).
void GCMarkArrayItems(KQObjectBase* array, int32_t from, int32_t count);
// The continuations: queued, taken in turn by the marking, dropped for an array that is freed
// (GCForgetGray) or when the gray queue is reset.
void GCQueueArrayItems(KQObjectBase* array, int32_t from);
bool GCTakeArrayItems(KQObjectBase** array, int32_t* from);
bool GCArrayItemsPending();
void GCForgetArrayItems(KQObjectBase* array);
void GCClearArrayItems();

// The collector thread's part of GCMarkWhileIdle: marks, or sweeps once the marking is done,
// until nothing is left of that phase (true) or the clock passes the deadline (microseconds,
// TimeMicroseconds).
bool GCCollectOnThread(int64_t deadline);
