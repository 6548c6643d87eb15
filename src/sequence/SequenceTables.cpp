/*
 * Keeps the live sequences, their instances and the animation curves in three growable arrays of
 * pointers, where an object's slot is the number scripts use for it. A create call takes a slot,
 * writes that number into the object, raises the count and then hands the object to the collector
 * when it is on. Lookups by number, name or address read the same arrays and must allow for empty
 * slots. Removing an object empties its slot for reuse, so an old number can later name a
 * different object. The argument helpers at the end turn a script value into a sequence or track
 * through these lookups.
 */
#include "sequence/SequenceTables.h"

#include <cstdlib>
#include <cstring>

#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "vm/Code_Convert.h"

SequenceManager g_SequenceManager;
AnimCurveManager g_AnimCurveManager;

namespace {

// The slot rule shared by the three tables: grow by doubling from 1 when full, take the lowest
// empty slot. -1 when no slot could be had.
template <class T>
int32_t TakeSlot(T**& array, int32_t& count, int32_t& capacity) {
    // Growth relies on the count matching the filled slots, and raising it is left to the caller.
    // With capacity 4 and slot 1 emptied, the count is 3, so nothing grows and slot 1 is handed
    // out again; with all 4 filled, capacity becomes 8 and slot 4 is taken.
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        auto* bigger = static_cast<T**>(std::realloc(array, size_t(grown) * sizeof(T*)));
        // A failed realloc leaves the old block valid, and array and capacity still describe it,
        // so the table stays usable.
        if (!bigger) return -1;
        // realloc leaves the added part uninitialised, and every scan takes a non-null entry for a
        // live object.
        for (int32_t i = capacity; i < grown; ++i) bigger[i] = nullptr;
        array = bigger;
        capacity = grown;
    }
    for (int32_t i = 0; i < capacity; ++i)
        if (!array[i]) return i;
    return -1;
}

// Lets a table's object go: the collector's when it is on, deleted now when it is off.
void Release(KQObjectBase* obj) {
    if (Sequence_CollectorDisabled()) delete obj;
    else GCContainer_Remove(obj);
}

// Lets go of an object a script destroyed: the slot is free at once, the object stays while a
// script may still hold it. The collector frees it once unreachable; with the collector off it
// stays, as every unreachable object then does.
void Retire(KQObjectBase* obj) {
    if (!Sequence_CollectorDisabled()) GCContainer_Remove(obj);
}

void Hold(KQObjectBase* obj) {
    if (!Sequence_CollectorDisabled()) {
        GCContainer_Create();
        GCContainer_Add(obj);
    }
}

}  // namespace

// ---- sequences ----

CSequence* SequenceManager::CreateSequence() {
    SequenceManager& m = g_SequenceManager;
    auto* sequence = new CSequence;
    const int32_t slot = TakeSlot(m.sequences, m.sequenceCount, m.sequenceCapacity);
    // Without a slot the collector has not yet been given the object, so it is deleted directly.
    if (slot < 0) {
        delete sequence;
        return nullptr;
    }
    m.sequences[slot] = sequence;
    sequence->sequenceIndex = slot;
    ++m.sequenceCount;
    Hold(sequence);
    return sequence;
}

CSequence* SequenceManager::GetSequence(int32_t index) {
    const SequenceManager& m = g_SequenceManager;
    // The bound is the capacity, not the count: removals leave holes, so a valid index can be at
    // or above the count.
    return index >= 0 && index < m.sequenceCapacity ? m.sequences[index] : nullptr;
}

// Case-sensitive; if names repeat, the lowest slot wins, and unnamed sequences are skipped.
CSequence* SequenceManager::FindSequence(const char* name) {
    const SequenceManager& m = g_SequenceManager;
    if (!name) return nullptr;
    for (int32_t i = 0; i < m.sequenceCapacity; ++i)
        if (m.sequences[i] && m.sequences[i]->name && std::strcmp(m.sequences[i]->name, name) == 0)
            return m.sequences[i];
    return nullptr;
}

// Compares addresses without reading through the pointer.
bool SequenceManager::ContainsSequence(const CSequence* sequence) {
    const SequenceManager& m = g_SequenceManager;
    if (!sequence) return false;
    for (int32_t i = 0; i < m.sequenceCapacity; ++i)
        if (m.sequences[i] == sequence) return true;
    return false;
}

void SequenceManager::RemoveSequence(CSequence* sequence) {
    SequenceManager& m = g_SequenceManager;
    if (!sequence) return;
    for (int32_t i = 0; i < m.sequenceCapacity; ++i)
        if (m.sequences[i] == sequence) {
            // Slot and count change together, or TakeSlot would misjudge when to grow. A sequence
            // not in the table is left alone.
            m.sequences[i] = nullptr;
            --m.sequenceCount;
            Retire(sequence);
            return;
        }
}

// ---- instances ----

CSequenceInstance* SequenceManager::NewInstance() {
    SequenceManager& m = g_SequenceManager;
    auto* instance = new CSequenceInstance;
    const int32_t slot = TakeSlot(m.instances, m.instanceCount, m.instanceCapacity);
    if (slot < 0) {
        delete instance;
        return nullptr;
    }
    m.instances[slot] = instance;
    instance->instanceId = slot;
    ++m.instanceCount;
    Hold(instance);
    return instance;
}

CSequenceInstance* SequenceManager::GetInstance(int32_t id) {
    const SequenceManager& m = g_SequenceManager;
    return id >= 0 && id < m.instanceCapacity ? m.instances[id] : nullptr;
}

// ---- curves ----

CAnimCurve* AnimCurveManager::CreateCurve() {
    AnimCurveManager& m = g_AnimCurveManager;
    auto* curve = new CAnimCurve;
    const int32_t slot = TakeSlot(m.curves, m.count, m.capacity);
    if (slot < 0) {
        delete curve;
        return nullptr;
    }
    m.curves[slot] = curve;
    curve->curveIndex = slot;
    ++m.count;
    Hold(curve);
    return curve;
}

CAnimCurve* AnimCurveManager::GetCurve(int32_t index) {
    const AnimCurveManager& m = g_AnimCurveManager;
    return index >= 0 && index < m.capacity ? m.curves[index] : nullptr;
}

bool AnimCurveManager::Contains(const CAnimCurve* curve) {
    const AnimCurveManager& m = g_AnimCurveManager;
    if (!curve) return false;
    for (int32_t i = 0; i < m.capacity; ++i)
        if (m.curves[i] == curve) return true;
    return false;
}

// Empties the slot but leaves the object itself to the caller; Remove also retires it. A second
// call with the same curve returns false, so it is not retired twice.
bool AnimCurveManager::TakeOut(CAnimCurve* curve) {
    AnimCurveManager& m = g_AnimCurveManager;
    if (!curve) return false;
    // Found by address alone: a track's embedded curve may already have gone in the same sweep
    // as the track, and then only the pointer, not the curve, is left to ask.
    int32_t at = -1;
    for (int32_t i = 0; i < m.capacity && at < 0; ++i)
        if (m.curves[i] == curve) at = i;
    if (at < 0) return false;
    m.curves[at] = nullptr;
    --m.count;
    return true;
}

void AnimCurveManager::Remove(CAnimCurve* curve) {
    if (TakeOut(curve)) Retire(curve);
}

int32_t AnimCurve_Find(const char* name) {
    const AnimCurveManager& m = g_AnimCurveManager;
    if (!name) return -1;
    for (int32_t i = 0; i < m.capacity; ++i)
        if (m.curves[i] && m.curves[i]->name && std::strcmp(m.curves[i]->name, name) == 0) return m.curves[i]->curveIndex;
    return -1;
}

bool AnimCurve_Exists(int32_t index) { return AnimCurveManager::GetCurve(index) != nullptr; }

// Null means either no such curve or a curve without a name. The string still belongs to the
// curve.
const char* AnimCurve_GetName(int32_t index) {
    const CAnimCurve* curve = AnimCurveManager::GetCurve(index);
    return curve ? curve->name : nullptr;
}

int32_t Sequence_Find(const char* name) {
    const CSequence* sequence = SequenceManager::FindSequence(name);
    return sequence ? sequence->sequenceIndex : -1;
}

bool Sequence_Exists(int32_t index) { return SequenceManager::GetSequence(index) != nullptr; }

const char* Sequence_GetName(int32_t index) {
    const CSequence* sequence = SequenceManager::GetSequence(index);
    return sequence ? sequence->name : nullptr;
}

// ---- shutdown ----

void Sequence_FreeAll() {
    SequenceManager& m = g_SequenceManager;
    for (int32_t i = 0; i < m.sequenceCapacity; ++i)
        if (CSequence* s = m.sequences[i]) {
            // Emptied before the release, so a lookup made while the object is being deleted no
            // longer finds it.
            m.sequences[i] = nullptr;
            Release(s);
        }
    for (int32_t i = 0; i < m.instanceCapacity; ++i)
        if (CSequenceInstance* inst = m.instances[i]) {
            m.instances[i] = nullptr;
            Release(inst);
        }
    std::free(m.sequences);
    std::free(m.instances);
    m = SequenceManager{};
    AnimCurveManager& c = g_AnimCurveManager;
    for (int32_t i = 0; i < c.capacity; ++i)
        if (CAnimCurve* curve = c.curves[i]) {
            c.curves[i] = nullptr;
            // Kept in step with the slots during the loop, so a TakeOut reached from a release
            // still counts correctly.
            --c.count;
            Release(curve);
        }
    std::free(c.curves);
    // Drops the pointer to the freed array along with its old capacity.
    c = AnimCurveManager{};
}

// ---- arguments ----

CSequence* SequenceFromArgument(const RValue* arg) {
    switch (RValue_Kind(arg)) {
        case VALUE_STRING: return SequenceManager::FindSequence(ArgAsString(arg, 0));
        case VALUE_OBJECT: {
            KQObjectBase* obj = arg->pObj;
            if (!obj || obj->m_objectKind != OBJECT_KIND_SEQUENCE) return nullptr;
            auto* sequence = static_cast<CSequence*>(obj);
            // A script can still hold a sequence after its removal; the table check turns such an
            // object into null.
            return SequenceManager::ContainsSequence(sequence) ? sequence : nullptr;
        }
        default: return SequenceManager::GetSequence(ArgAsInt32(arg, 0));
    }
}

CSequenceBaseTrack* TrackFromArgument(const RValue* arg) {
    // An object is accepted by its kind alone, with no table check as for sequences; other values
    // are looked up as track ids.
    if (RValue_Kind(arg) == VALUE_OBJECT) {
        KQObjectBase* obj = arg->pObj;
        return obj && obj->m_objectKind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<CSequenceBaseTrack*>(obj) : nullptr;
    }
    return TrackIdMap_Find(ArgAsInt32(arg, 0));
}
