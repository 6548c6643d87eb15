// Animation state: tracks of looping or one-shot animations over a skeleton, advanced by
// seconds and applied in track order. A new animation on a track whose pair (old, new) has a mix
// duration fades in: its weight rises linearly from 0 to 1 over the duration while the old one
// is applied under it (rotations mixed the short way; what only the old one keys fades to the
// setup pose). Track 0 is applied over the setup pose; higher tracks change only what they key.
// Events keyed in the time an update passes are queued, not delivered: the caller takes them
// after applying, so a handler may change animations safely. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "skeleton/Skeleton_Pose.h"

namespace skeleton {

class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData* skeletonData) : data(skeletonData) {}
    struct Mix {
        const Animation* from;
        const Animation* to;
        float duration;
    };
    // False (nothing set) when either name is not an animation.
    bool SetMix(const char* from, const char* to, float seconds);
    void SetMix(const Animation* from, const Animation* to, float seconds);
    float GetMix(const Animation* from, const Animation* to) const;
    const std::vector<Mix>& Mixes() const { return m_mixes; }

    const SkeletonData* data;

private:
    std::vector<Mix> m_mixes;
};

struct TrackEntry {
    const Animation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = true;
    double trackTime = 0;
    double mixTime = 0;
    float mixDuration = 0;
    bool started = false;  // events at the very start fire on the first update
    std::unique_ptr<TrackEntry> mixingFrom;
    // The timelines of mixingFrom's animation that this one does not key (they fade to setup).
    std::vector<int32_t> unkeyed;
};

struct QueuedEvent {
    const EventKey* key;
    const EventData* data;
    int32_t track;
};

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData* stateData) : data(stateData) {}

    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    void ClearTrack(int32_t track);
    TrackEntry* GetCurrent(int32_t track) const;
    int32_t TrackCount() const { return int32_t(m_tracks.size()); }
    // Advances every track; a delta that is not finite changes nothing.
    void Update(float delta);
    void Apply(Skeleton* skeleton) const;
    // The events queued since the last call, in the order they were passed.
    std::vector<QueuedEvent> TakeEvents();

    const AnimationStateData* data;

private:
    void QueueEvents(const TrackEntry& entry, double from, double to, bool fromStart);
    std::vector<std::unique_ptr<TrackEntry>> m_tracks;
    std::vector<QueuedEvent> m_events;
};

// The pose step's frame rule: a skeleton instance posed at `frame` after `storedFrame` (both
// wrapped into an animation of `frames` frames lasting `duration` seconds) advances its state by
// the returned seconds, moving forward across the loop's end rather than back (and back across
// its start when going backwards). `direction` holds the direction of the last change (+1, -1, 0)
// and is updated. 0 when the frames are equal and the step is not forced, or `frames` is not
// positive.
double Skeleton_FrameAdvance(float storedFrame, int32_t* direction, float frame, float frames, float duration,
                             bool force);

}  // namespace skeleton
