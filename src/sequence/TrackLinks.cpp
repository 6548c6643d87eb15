// Track tags (disable, invisible, link), the walk of a link chain to the track whose keyframes a
// linked track uses, a keyframe's first key and the image of a sprite-frames track at a time.
// A link chain is walked to its end; one that comes back to a track it already passed ends at
// the track before the repeat, so a cycle made by scripts or data never hangs a walk.
#include <cfloat>
#include <vector>

#include "sequence/ParameterTracks.h"
#include "sequence/SequenceObjects.h"

void CSequenceBaseTrack::RemoveTag(int32_t kind) {
    if (!tags) return;
    for (auto it = tags->begin(); it != tags->end(); ++it)
        if ((*it)->tagKind == kind) {
            delete *it;
            tags->erase(it);
            return;
        }
}

void CSequenceBaseTrack::SetEnabled(bool enabled) {
    if (IsEnabled() == enabled) return;
    if (enabled) RemoveTag(2);
    else SetTag(new TagDisable);
}

void CSequenceBaseTrack::SetVisible(bool visible) {
    if (IsVisible() == visible) return;
    if (visible) RemoveTag(1);
    else SetTag(new TagInvisible);
}

CSequenceBaseTrack* CSequenceBaseTrack::LinkChainEnd() {
    CSequenceBaseTrack* end = this;
    CSequenceBaseTrack* next = GetLinkedTrack();
    if (!next) return end;
    // Chains are short: the tracks passed sit on the stack until a chain outgrows it.
    constexpr int kInline = 8;
    CSequenceBaseTrack* inlinePassed[kInline] = {this};
    std::vector<CSequenceBaseTrack*> morePassed;
    int passed = 1;
    auto seen = [&](const CSequenceBaseTrack* t) {
        for (int i = 0; i < passed && i < kInline; ++i)
            if (inlinePassed[i] == t) return true;
        for (const CSequenceBaseTrack* m : morePassed)
            if (m == t) return true;
        return false;
    };
    while (next && !seen(next)) {
        end = next;
        if (passed < kInline) inlinePassed[passed] = next;
        else morePassed.push_back(next);
        ++passed;
        next = next->GetLinkedTrack();
    }
    return end;
}

IKeyframeStore* CSequenceBaseTrack::ResolveKeyframeStore() { return LinkChainEnd()->GetKeyframeStore(); }

int32_t CSequenceBaseTrack::GetNumKeyframes() {
    IKeyframeStore* store = ResolveKeyframeStore();
    return store ? store->GetNumKeyframes() : 0;
}

bool GetLinkedValue(CSequenceBaseTrack* track, int32_t channel, float time, float length, void* out) {
    if (!track) return false;
    CSequenceBaseTrack* end = track->LinkChainEnd();
    if (end->type != kTrackReal && end->type != kTrackColour) return false;
    return static_cast<CSequenceParameterTrack*>(end)->GetValue(channel, time, length, out);
}

CTrackKeyBase* KeyframeBase::GetFirstKey() const {
    const std::pair<int32_t, CTrackKeyBase*>* first = nullptr;
    for (const auto& entry : channels)
        if (entry.second && (!first || entry.first < first->first)) first = &entry;
    return first ? first->second : nullptr;
}

namespace {

// Whether keyframe i of the store covers t: [frame, frame + span), a stretched keyframe lasting
// to the next one's frame (the last one without end).
bool Covers(const IKeyframeStore* store, int32_t i, float t) {
    const KeyframeBase* k = store->keyframes[i];
    float span = k->length;
    if (k->stretch) span = i + 1 < store->count ? store->keyframes[i + 1]->frame - k->frame : FLT_MAX;
    return t >= k->frame && t < k->frame + span;
}

bool ImageOf(const KeyframeBase* keyframe, float* image) {
    const CTrackKeyBase* key = keyframe->GetFirstKey();
    if (!key) return false;
    *image = float(static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex);
    return true;
}

}  // namespace

float CSequenceSpriteFramesTrack::GetFrameAt(float t) {
    const IKeyframeStore* store = keyframeStore;
    const int32_t n = store ? store->count : 0;
    if (n == 0) return -1.0f;
    int32_t lo = 0, hi = n, mid = n >> 1;
    bool found = false;
    while (lo != mid) {
        if (Covers(store, mid, t)) {
            found = true;
            break;
        }
        if (t < store->keyframes[mid]->frame) hi = mid;
        else lo = mid;
        mid = (lo + hi) >> 1;
    }
    if (!found && !Covers(store, mid, t)) return -1.0f;
    const KeyframeBase* r = store->keyframes[mid];
    const KeyframeBase* q = mid < n - 1 ? store->keyframes[mid + 1] : nullptr;
    float fr = 0.0f, fq = 0.0f;
    const bool rKey = ImageOf(r, &fr);
    const bool qKey = q && ImageOf(q, &fq);
    if (rKey && qKey) return fr + (t - r->frame) / (q->frame - r->frame) * (fq - fr);
    if (rKey) {
        float end = r->frame + r->length;
        if (end == r->frame) end += 1.0f;
        return fr + (t - r->frame) / (end - r->frame);
    }
    if (qKey) return fq;
    return -1.0f;
}
