/*
 * Collects the message and moment keyframes that a moving head meets, and calls the event
 * functions of sequences. The queue functions work out the step per frame, let the keyframe store
 * find the index ranges crossed between two head positions, and append one entry per keyframe.
 * Sequence_RunMoments later calls the function held by each queued moment. Keyframes and instances
 * wait in the queues as plain pointers, so the queues are registered as roots with the garbage
 * collector. Event functions and moments go through CallUnbound, with the sequence instance as
 * self.
 */
#include "sequence/SequenceEvents.h"

#include <cmath>

#include "runtime/GC.h"
#include "runtime/JS_Call.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sequence/SequenceTables.h"

std::vector<SequenceQueueEntry> g_SequenceMessageQueue;
std::vector<SequenceQueueEntry> g_MomentQueue;
std::vector<SequenceQueueEntry> g_SpriteMessageQueue;

namespace {

// Keeps queued objects alive between queueing and use, when a queue may hold the last pointer to
// them.
void MarkQueues(void*) {
    for (const auto* queue : {&g_SequenceMessageQueue, &g_MomentQueue, &g_SpriteMessageQueue})
        for (const SequenceQueueEntry& e : *queue) {
            if (e.keyframe) GCAddRoot(e.keyframe);
            if (e.instance) GCAddRoot(e.instance);
        }
}

void Append(std::vector<SequenceQueueEntry>& queue, KeyframeBase* keyframe, int32_t id, CSequenceInstance* instance) {
    // The enumerator is registered once, on the first append to any queue; it covers all three.
    static bool s_rootsAdded = false;
    if (!s_rootsAdded) {
        s_rootsAdded = true;
        GCAddRootEnumerator(MarkQueues, nullptr);
    }
    if (queue.size() == queue.capacity()) queue.reserve(queue.empty() ? 1 : queue.size() * 2);
    queue.push_back({keyframe, id, instance});
}

// Appends the keyframes of the store met from `from` to `to`: pair 0, then pair 1, each from its
// start to its end.
void QueueMet(std::vector<SequenceQueueEntry>& queue, const IKeyframeStore* store, const CSequence* sequence,
              float step, float direction, float from, float to, bool wrapped, int32_t id,
              CSequenceInstance* instance) {
    // Turns a negative step into a positive one with the direction reversed: step -0.5 with
    // direction 1 becomes 0.5 with direction -1.
    if (step < 0.0f) {
        step = -step;
        direction = -direction;
    }
    int32_t starts[2], ends[2];
    const float inverse = step != 0.0f ? 1.0f / step : 0.0f;
    if (!store->FindKeyframesInRange(sequence->loopmode, inverse, sequence->length, from, to, direction, starts,
                                     ends, true, wrapped))
        return;
    for (int32_t pair = 0; pair < 2; ++pair) {
        // A negative index marks a pair that is not in use.
        if (starts[pair] < 0 || ends[pair] < 0) continue;
        // Both ends belong to the range and it may run backwards: 5 to 3 visits 5, 4, 3. Hence the
        // exit test sits after the append, which also handles a range of one.
        const int32_t by = starts[pair] <= ends[pair] ? 1 : -1;
        for (int32_t i = starts[pair];; i += by) {
            if (KeyframeBase* keyframe = store->KeyframeAt(i)) Append(queue, keyframe, id, instance);
            if (i == ends[pair]) break;
        }
    }
}

// instance supplies the head positions, while tag is what the entry stores. Messages carry an
// element id and a null tag; moments carry -1 and the instance, which becomes self when they run.
void QueueInstance(std::vector<SequenceQueueEntry>& queue, const IKeyframeStore* store, CSequenceInstance* instance,
                   const CSequence* sequence, int32_t id, double fps, CSequenceInstance* tag) {
    if (!instance || !sequence || !store || store->GetNumKeyframes() == 0) return;
    QueueMet(queue, store, sequence, StepPerFrame(sequence, fps, instance->speedScale),
             instance->headDirection, instance->lastHeadPosition, instance->headPosition,
             instance->wrappedThisStep, id, tag);
}

void CallUnbound(KQObjectBase* self, RValue* function) {
    if (!RValue_IsFunctionObject(function)) return;
    auto* fn = static_cast<CScriptRef*>(function->pObj);
    // Clears the bound self on the function object itself, which the property shares, so that the
    // self passed below is the one that counts.
    RValue_FreeAndUndefine(&fn->m_boundSelf);
    RValue result = RValue_Undefined();
    JS_CallMethodValue(self, &result, function, 0, nullptr);
    RValue_Free(&result);
}

}  // namespace

// Speed type 0 is in frames per second and is divided by fps; other types are already per game
// frame. A speed of 30 at 60 fps gives 0.5, and a factor of 2 makes that 1. A factor of 0 counts
// as no factor and does not stop the head.
float StepPerFrame(const CSequence* sequence, double fps, float factor) {
    float step = sequence->playbackSpeed;
    if (sequence->playbackSpeedType == 0) step = fps != 0.0 ? float(step / fps) : 0.0f;
    return factor != 0.0f ? step * factor : step;
}

// Step events have names in both modes. The system and broadcast events are known only when
// dispatch is true, and create, destroy and clean up only when it is false; other combinations
// give null, which Sequence_CallEventFunction ignores.
const char* SequenceEventName(int32_t type, int32_t subtype, bool dispatch) {
    if (type == 3) {
        switch (subtype) {
            case 0: return "event_step";
            case 1: return "event_step_begin";
            case 2: return "event_step_end";
            default: return nullptr;
        }
    }
    if (dispatch) {
        if (type == 7 && subtype == 75) return "event_async_system";
        if (type == 7 && subtype == 76) return "event_broadcast_message";
        return nullptr;
    }
    switch (type) {
        case 0: return "event_create";
        case 1: return "event_destroy";
        case 12: return "event_clean_up";
        default: return nullptr;
    }
}

void Sequence_CallEventFunction(CSequenceInstance* instance, const char* name) {
    if (!instance || !name) return;
    CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    if (!sequence) return;
    RValue* value = sequence->GetPropertyRefByName(name);
    if (!value || !RValue_IsFunctionObject(value)) return;
    // The call may replace the property: call through a copy that holds the function.
    RValue function = RValue_Undefined();
    RValue_SetObject(&function, value->pObj);
    CallUnbound(instance, &function);
    RValue_Free(&function);
}

void SequenceManager::CallSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t stepKind) {
    Sequence_CallEventFunction(instance, SequenceEventName(type, stepKind, false));
}

void Sequence_QueueMessages(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps) {
    QueueInstance(g_SequenceMessageQueue, sequence ? sequence->messageEventKeyframes : nullptr, instance, sequence,
                  elementId, fps, nullptr);
}

void Sequence_QueueMoments(CSequenceInstance* instance, CSequence* sequence, int32_t, double fps) {
    QueueInstance(g_MomentQueue, sequence ? sequence->momentKeyframes : nullptr, instance, sequence, -1, fps,
                  instance);
}

void Sprite_QueueSequenceMessages(const CSequence* sequence, int32_t id, double fps, float speedFactor,
                                  float direction, float from, float to) {
    if (!sequence || !sequence->messageEventKeyframes || sequence->messageEventKeyframes->GetNumKeyframes() == 0)
        return;
    QueueMet(g_SpriteMessageQueue, sequence->messageEventKeyframes, sequence,
             StepPerFrame(sequence, fps, speedFactor), direction, from, to, false, id, nullptr);
}

void Sprite_QueueAnimationMessages(const CSequence* sequence, int32_t id, double fps, float speed, float direction,
                                   float from, float to, bool jump) {
    // Zero speed has to be turned away here, since StepPerFrame would take it as no factor. Only
    // the size of the speed is passed on; the way the head moves comes from direction.
    if (jump || speed == 0.0f || !sequence || sequence->playbackSpeed == 0.0f) return;
    Sprite_QueueSequenceMessages(sequence, id, fps, std::fabs(speed), direction, from, to);
}

void Sequence_RunMoments() {
    // By index: a moment may run the collector or queue nothing new; the entries stay roots.
    for (size_t i = 0; i < g_MomentQueue.size(); ++i) {
        // A copy, because a moment that queues another may make the vector move its entries.
        const SequenceQueueEntry entry = g_MomentQueue[i];
        CTrackKeyBase* key = entry.keyframe ? entry.keyframe->GetFirstKey() : nullptr;
        if (!key || !entry.instance) continue;
        RValue* value = key->GetPropertyRefByName("event");
        // A moment whose "event" is not a function is passed over.
        if (!value || !RValue_IsFunctionObject(value)) continue;
        RValue function = RValue_Undefined();
        RValue_SetObject(&function, value->pObj);
        CallUnbound(entry.instance, &function);
        RValue_Free(&function);
    }
}
