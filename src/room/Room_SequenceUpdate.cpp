// The sequences' frame update: once per frame every sequence instance played by a sequence element
// of the current room moves its head, is evaluated into its node tree and collects the messages and
// moments its head met; then the messages are raised and the moments run. An instance's first
// update makes its instances and emitters, whose create events may change anything: the element
// and its instance are looked up again afterwards. The track-path stack is left as found however
// the pass ends (a create event or a moment may throw). Main thread only.
#include "room/Room_SequenceUpdate.h"

#include "platform/Matrix.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceEvents.h"
#include "world/FrameTimer.h"

namespace {

// The sequence element of that id in the room, or null.
CLayerSequenceElement* SequenceElement(CRoom* room, int32_t id) {
    CLayerElementBase* element = Layer_FindElement(room, id);
    if (!element || element->m_type != eLayerElement_Sequence) return nullptr;
    return static_cast<CLayerSequenceElement*>(element);
}

// The first update of an instance makes what its tracks name. False when the create events took
// the element or its instance away (the instance must not be touched then).
bool CreateTracks(CRoom* room, int32_t id, CLayerSequenceElement* element, CSequenceInstance* instance) {
    const int32_t layerId = element->m_pLayer ? element->m_pLayer->m_id : -1;
    auto stillPlayed = [&] {
        CLayerSequenceElement* again = SequenceElement(room, id);
        // Compared before the instance is read: a destroyed instance may already be gone.
        return again == element && SequenceManager::GetInstance(again->m_instanceIndex) == instance &&
               instance->InTable();
    };
    if (CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex)) {
        TrackPathStack_Push(sequence);
        instance->CreateTrackInstances(sequence->firstTrack, -1, -1, layerId);
        if (!stillPlayed()) return false;
        instance->CreateAudioEmitters(sequence->firstTrack);
        TrackPathStack_Pop();
    }
    instance->tracksCreated = true;
    return true;
}

void UpdateElement(CRoom* room, int32_t id, double fps) {
    CLayerSequenceElement* element = SequenceElement(room, id);
    if (!element) return;
    CSequenceInstance* instance = SequenceManager::GetInstance(element->m_instanceIndex);
    if (!instance) return;
    if (element->m_dirtyFlags == 0 && (instance->finished || (instance->paused && instance->tracksCreated)))
        return;
    // Keeps the instance alive and the path stack as it is, however this element's update ends.
    SequenceWalkScope scope(instance);
    instance->wrappedThisStep = false;
    if (!instance->tracksCreated && !CreateTracks(room, id, element, instance)) return;

    CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    if (!sequence) return;
    TrackPathStack_Push(sequence);
    const bool playing = !instance->paused && !instance->finished;
    instance->lastHeadPosition = instance->headPosition;
    if (playing)
        instance->headPosition +=
            instance->speedScale * instance->headDirection * StepPerFrame(sequence, fps, 1.0f);
    bool finishedNow = false, wrapped = false;
    UpdateHeadPosition(sequence, &instance->headPosition, &instance->headDirection, &finishedNow, &wrapped);
    instance->wrappedThisStep = wrapped;

    SequenceElementState state;
    state.id = id;
    state.changedFlags = element->m_dirtyFlags;
    state.blend = element->m_blend;
    state.alpha = element->m_alpha;
    state.layerX = element->m_pLayer ? element->m_pLayer->m_xoffset : 0.0f;
    state.layerY = element->m_pLayer ? element->m_pLayer->m_yoffset : 0.0f;
    state.fps = fps;
    float root[16];
    SequenceElement_Transform(element, sequence, root);
    EvaluateTracks(state, sequence, instance, &instance->activeTracks, instance, root, nullptr,
                   sequence->firstTrack, instance->headPosition, instance->lastHeadPosition,
                   instance->headDirection, false);

    if (playing) {
        Sequence_QueueMessages(instance, sequence, id, fps);
        Sequence_QueueMoments(instance, sequence, id, fps);
    }
    if (finishedNow) {
        instance->SetInstancesInSequence(false);
        instance->StopAudio();
    }
    instance->finished = finishedNow;
    element->m_dirtyFlags = 0;
}

}  // namespace

void SequenceElement_Transform(const CLayerSequenceElement* element, const CSequence* sequence,
                               float out[16]) {
    Matrix_SetIdentity(*reinterpret_cast<Matrix*>(out));
    const float layerX = element->m_pLayer ? element->m_pLayer->m_xoffset : 0.0f;
    const float layerY = element->m_pLayer ? element->m_pLayer->m_yoffset : 0.0f;
    if (sequence->xorigin == 0.0f && sequence->yorigin == 0.0f && element->m_x == 0.0f &&
        element->m_y == 0.0f && element->m_angle == 0.0f && element->m_scaleX == 1.0f &&
        element->m_scaleY == 1.0f && layerX == 0.0f && layerY == 0.0f)
        return;
    BuildTrackTransform(out, element->m_x + layerX, element->m_y + layerY, element->m_scaleX,
                        element->m_scaleY, element->m_angle, sequence->xorigin, sequence->yorigin);
}

void SequenceManagerUpdate() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    g_SequenceMessageQueue.clear();
    g_MomentQueue.clear();
    const double fps = FrameTimer_GetFPS();
    // The count is read on every round: elements added during the pass are updated in it.
    for (int32_t i = 0; i < room->m_SequenceElements.count; ++i)
        UpdateElement(room, room->m_SequenceElements.items[i], fps);
    RaiseSequenceMessages();
    Sequence_RunMoments();
}
