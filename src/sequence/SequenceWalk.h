// The walk shared by a sequence instance's creation walks: every track of a list in order, its
// keys of one kind, clip masks through their mask and subject lists, nested sequences through the
// keys of sequence tracks, then the children. Each object is pushed on the track-path stack while
// it is walked, so the stack names the path of the key in hand. A nested sequence already on the
// path is not entered again (a sequence can reach itself through its keys). The walk stops as soon
// as `goOn` answers false; the caller's SequenceWalkScope then restores the stack. Containers are
// read by index at every step: the key visitor may run script code that changes them.
#pragma once

#include "sequence/SequenceInstance.h"
#include "sequence/SequenceTables.h"

namespace seqwalk {

// `visit(key)` for every key of a track of `keyTrackType` for which `wants(key)` holds, with the key
// on top of the stack. Returns false once `goOn()` has answered false.
template <class Wants, class Visit, class GoOn>
bool TrackList(CSequenceBaseTrack* first, int32_t keyTrackType, Wants& wants, Visit& visit, GoOn& goOn) {
    for (CSequenceBaseTrack* track = first; track; track = track->nextTrack) {
        if (!goOn()) return false;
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
        } else if (track->type == kTrackClipMask) {
            auto* clip = static_cast<CSequenceClipMaskTrack*>(track);
            if (!TrackList(clip->maskTrack, keyTrackType, wants, visit, goOn)) return false;
            if (!TrackList(clip->subjectTrack, keyTrackType, wants, visit, goOn)) return false;
        }
        if (!TrackList(track->firstChild, keyTrackType, wants, visit, goOn)) return false;
        TrackPathStack_Pop();
    }
    return true;
}

}  // namespace seqwalk
