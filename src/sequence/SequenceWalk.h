// The walk shared by a sequence instance's creation walks: every track of a list in order, its
// keys of one kind, nested sequences through the keys of sequence tracks, a clip mask's mask and
// subject, then the children. Each object is pushed on the track-path stack while
// it is walked, so the stack names the path of the key in hand. A nested sequence already on the
// path is not entered again (a sequence can reach itself through its keys). The walk stops as soon
// as `goOn` answers false; the caller's SequenceWalkScope then restores the stack. Containers are
// read by index at every step: the key visitor may run script code that changes them.
#pragma once

#include "sequence/SequenceInstance.h"
#include "sequence/SequenceTables.h"

namespace seqwalk {

template <class Wants, class Visit, class GoOn>
bool TrackList(CSequenceBaseTrack* first, int32_t keyTrackType, Wants& wants, Visit& visit, GoOn& goOn);

// One track: its keys, a nested sequence's tracks, a clip mask's parts, then its children.
template <class Wants, class Visit, class GoOn>
bool TrackOne(CSequenceBaseTrack* track, int32_t keyTrackType, Wants& wants, Visit& visit, GoOn& goOn) {
    TrackPathStack_Push(track);
    if (track->type == keyTrackType || track->type == kTrackSequence) {
        IKeyframeStore* store = track->GetKeyframeStore();
        for (int32_t i = 0; store && i < store->count; ++i) {
            KeyframeBase* keyframe = store->keyframes[i];
            if (!keyframe) continue;
            TrackPathStack_Push(keyframe);
            for (size_t k = 0; k < keyframe->channels.size(); ++k) {
                CTrackKeyBase* key = keyframe->channels[k].second;
                if (track->type == kTrackSequence) {
                    auto* nested = dynamic_cast<CSequenceTrackKey*>(key);
                    if (!nested || nested->sequence == -1) continue;
                    TrackPathStack_Push(nested);
                    CSequence* sequence = SequenceManager::GetSequence(nested->sequence);
                    if (sequence && !TrackPathStack_Contains(sequence)) {
                        TrackPathStack_Push(sequence);
                        if (!TrackList(sequence->firstTrack, keyTrackType, wants, visit, goOn)) return false;
                        TrackPathStack_Pop();
                    }
                    TrackPathStack_Pop();
                } else if (key && wants(key)) {
                    TrackPathStack_Push(key);
                    visit(key);
                    if (!goOn()) return false;
                    TrackPathStack_Pop();
                }
            }
            TrackPathStack_Pop();
        }
    }
    // A clip mask's mask and subject come first, each by itself (whether among the children or given
    // through the properties alone), then the other children; a part already on the path (it holds
    // this clip mask) is not entered again.
    CSequenceBaseTrack* parts[2] = {nullptr, nullptr};
    if (track->type == kTrackClipMask) {
        const auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
        parts[0] = clip->maskTrack;
        parts[1] = clip->subjectTrack != clip->maskTrack ? clip->subjectTrack : nullptr;
        for (CSequenceBaseTrack* part : parts) {
            if (!part || TrackPathStack_Contains(part)) continue;
            if (!goOn()) return false;
            if (!TrackOne(part, keyTrackType, wants, visit, goOn)) return false;
        }
    }
    for (CSequenceBaseTrack* child = track->firstChild; child; child = child->nextTrack) {
        if (child == parts[0] || child == parts[1]) continue;
        if (!goOn()) return false;
        if (!TrackOne(child, keyTrackType, wants, visit, goOn)) return false;
    }
    TrackPathStack_Pop();
    return true;
}

// `visit(key)` for every key of a track of `keyTrackType` for which `wants(key)` holds, with the key
// on top of the stack. Returns false once `goOn()` has answered false.
template <class Wants, class Visit, class GoOn>
bool TrackList(CSequenceBaseTrack* first, int32_t keyTrackType, Wants& wants, Visit& visit, GoOn& goOn) {
    for (CSequenceBaseTrack* track = first; track; track = track->nextTrack) {
        if (!goOn()) return false;
        if (!TrackOne(track, keyTrackType, wants, visit, goOn)) return false;
    }
    return true;
}

}  // namespace seqwalk
