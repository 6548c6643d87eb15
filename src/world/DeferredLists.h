// The deferred instance lists of a game step. Events that activate, deactivate, change the object
// of, or re-depth an instance (and particle systems whose depth changes) only note it here; the
// frame step works the lists off after a stage, so the room's lists never change under a stage's
// walk. Invariants: an instance is in each list at most once per entry made by its owner (the
// owners check their own pending flags); every list is empty after UpdateActiveLists. Main
// thread only, no lock (the frame lock covers the step).
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"

class CInstance;

// A growable array of pointers (or ids) that keeps its block between steps.
template <class T>
struct DeferredList {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Add(T item);
    // Removes every entry equal to `item`, keeping the order of the rest.
    void Remove(T item);
    void Clear() { count = 0; }
    void Free();
};

extern DeferredList<CInstance*> g_PendingActivation;  // CInstance::Activate / Deactivate
extern bool g_ActivationPending;
extern DeferredList<CInstance*> g_ObjectChangeList;   // CInstance::ChangeObject
extern DeferredList<CInstance*> g_DepthChangeList;    // depth setter, ChangeObject, layer_depth
extern DeferredList<int32_t> g_ParticleDepthList;     // particle system ids

// Flag 18 of the instance flags word: an object change waits on the object-change list.
inline constexpr uint32_t kInstFlagObjectChangePending = 0x40000;

// Works off the non-empty lists in the fixed order: activation, object change, depth, particles.
void UpdateActiveLists();
// Forgets an instance that is destroyed or leaves its room.
void Run_ForgetInstance(CInstance* inst);
// The room's activation step, and the pending flag cleared (room end).
void Run_ApplyPendingActivation();
// Empties the depth-change and object-change lists (start-up).
void Run_ClearDeferredLists();
// Frees the lists' blocks (shutdown).
void DeferredLists_Free();

// ---- depth re-filing of older-format games ----
// The room's active list is doubly linked in ascending sorted depth. `A` supplies the links:
//   static T*& Next(T*), static T*& Prev(T*), static float Depth(T*), static float& Sorted(T*),
//   static bool Deactivated(T*).
// Every listed instance that is not deactivated is unlinked, then each is linked in again after
// the last instance (walking back from the end) whose sorted depth is not greater than its depth,
// so it follows instances of equal depth; with none it becomes the first.
template <class T, class A>
void RefileByDepth(T*& first, T*& last, int32_t& count, T* const* items, int32_t n, DeferredList<T*>& scratch) {
    scratch.Clear();
    for (int32_t i = 0; i < n; ++i) {
        T* it = items[i];
        if (A::Deactivated(it)) continue;
        T* prev = A::Prev(it);
        T* next = A::Next(it);
        // Only an instance that is in the list is taken out: a repeated entry (or one that never
        // joined) must not unlink again, which would cut the list at its head.
        if (!prev && first != it) continue;
        if (prev) A::Next(prev) = next; else first = next;
        if (next) A::Prev(next) = prev; else last = prev;
        A::Next(it) = nullptr;
        A::Prev(it) = nullptr;
        --count;
        scratch.Add(it);
    }
    for (int32_t i = 0; i < scratch.count; ++i) {
        T* it = scratch.items[i];
        float depth = A::Depth(it);
        T* after = last;
        while (after && A::Sorted(after) > depth) after = A::Prev(after);
        if (after) {
            T* next = A::Next(after);
            A::Prev(it) = after;
            A::Next(it) = next;
            A::Next(after) = it;
            if (next) A::Prev(next) = it; else last = it;
        } else {
            A::Prev(it) = nullptr;
            A::Next(it) = first;
            if (first) A::Prev(first) = it; else last = it;
            first = it;
        }
        A::Sorted(it) = depth;
        ++count;
    }
    scratch.Clear();
}

// ---- the list operations ----

template <class T>
void DeferredList<T>::Add(T item) {
    if (count == capacity) {
        int32_t grown = capacity < 16 ? 16 : capacity * 2;
        items = MemReallocTyped<T>(items, size_t(grown));
        capacity = grown;
    }
    items[count++] = item;
}

template <class T>
void DeferredList<T>::Remove(T item) {
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != item) items[kept++] = items[i];
    count = kept;
}

template <class T>
void DeferredList<T>::Free() {
    if (items) MemFree(items);
    items = nullptr;
    count = capacity = 0;
}

// What UpdateActiveLists does to one entry; the defaults are the rooms', the instances' and the
// particles' own operations, and tests swap them to record the order.
struct DeferredListHooks {
    void (*applyActivation)();
    void (*unlinkFromRoom)(CInstance* inst);
    void (*layerUpdateInstanceDepth)(CInstance* inst);
    void (*particleDepth)(int32_t systemId);
};
DeferredListHooks& DeferredLists_Hooks();
void DeferredLists_ResetHooks();

// Empties every deferred list (start-up).
void DeferredLists_Clear();
