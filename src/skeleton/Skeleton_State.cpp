// Tracks, mixing and event queueing of the animation state.
#include "skeleton/Skeleton_State.h"

#include <algorithm>
#include <cmath>

#include "platform/MathUtil.h"

namespace skeleton {

bool AnimationStateData::SetMix(const char* from, const char* to, float seconds) {
    const Animation* a = data->FindAnimation(from);
    const Animation* b = data->FindAnimation(to);
    if (!a || !b) return false;
    SetMix(a, b, seconds);
    return true;
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float seconds) {
    // NaN, infinite and negative durations are stored as 0, which SetAnimation treats as no fade,
    // so setting 0 also switches off a pair's earlier mix.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    for (Mix& m : m_mixes) {
        // The pair is ordered: a mix from A to B says nothing about B to A. Overwriting in place
        // keeps one entry per ordered pair, so GetMix can stop at its first match.
        if (m.from == from && m.to == to) {
            m.duration = seconds;
            return;
        }
    }
    m_mixes.push_back({from, to, seconds});
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    for (const Mix& m : m_mixes) {
        if (m.from == from && m.to == to) return m.duration;
    }
    return 0;
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
    if (track < 0 || !animation) return nullptr;
    // Using track 3 on an empty state makes four slots with 0 to 2 left null, which is why Update
    // and Apply skip null entries.
    if (size_t(track) >= m_tracks.size()) m_tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    std::unique_ptr<TrackEntry>& slot = m_tracks[size_t(track)];
    if (slot) {
        entry->mixDuration = data->GetMix(slot->animation, animation);
        if (entry->mixDuration > 0) {
            // One level of mixing: the old entry's own fade is dropped.
            slot->mixingFrom.reset();
            // Must run before the move below, which empties the slot that still holds the old
            // animation.
            entry->unkeyed = Animation_Unkeyed(*slot->animation, *animation);
            entry->mixingFrom = std::move(slot);
        }
    }
    // Without a mix this destroys the old entry, so pointers to it from earlier calls die here.
    // The track owns the returned entry.
    slot = std::move(entry);
    return slot.get();
}

void AnimationState::ClearTrack(int32_t track) {
    if (track >= 0 && size_t(track) < m_tracks.size()) m_tracks[size_t(track)].reset();
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
    return track >= 0 && size_t(track) < m_tracks.size() ? m_tracks[size_t(track)].get() : nullptr;
}

void AnimationState::QueueEvents(const TrackEntry& entry, double from, double to, bool fromStart) {
    const Animation& a = *entry.animation;
    const Timeline* events = nullptr;
    for (const Timeline& t : a.timelines) {
        // With several event timelines, the last one is used.
        if (t.kind == TimelineKind::Event) events = &t;
    }
    if (!events || !(to > from || (fromStart && to >= from))) return;
    const double d = a.duration;
    // The span excludes its start and includes its end, so a key exactly where two updates meet
    // fires once. Only the first update includes its start, which lets a key at time 0 fire.
    auto passed = [&](double at) { return (at > from || (fromStart && at >= from)) && at <= to; };
    if (!entry.loop || d <= 0) {
        for (const EventKey& e : events->events) {
            if (passed(e.time))
                m_events.push_back({&e, &data->data->events[size_t(e.event)], entry.trackIndex});
        }
        return;
    }
    // Each pass of the loop between the two times, at most a bounded number of them.
    const double first = std::floor(from / d), last = std::floor(to / d);
    // Track time is never wrapped, so keys are shifted by whole passes instead. With d = 2 and a
    // step from 1.5 to 4.5, n runs 0 to 2, and a key at 0.5 is tested at 0.5, 2.5 and 4.5; the
    // last two are queued. After 64 passes the rest of a huge step queues nothing.
    for (double n = first; n <= last && n < first + 64; ++n) {
        for (const EventKey& e : events->events) {
            if (passed(n * d + e.time))
                m_events.push_back({&e, &data->data->events[size_t(e.event)], entry.trackIndex});
        }
    }
}

void AnimationState::Update(float delta) {
    if (!std::isfinite(delta)) return;
    for (auto& entry : m_tracks) {
        if (!entry) continue;
        const double before = entry->trackTime;
        entry->trackTime += delta;
        QueueEvents(*entry, before, entry->trackTime, !entry->started);
        entry->started = true;
        if (entry->mixingFrom) {
            // The outgoing animation keeps moving during the fade but queues no events, since
            // QueueEvents sees only the current entry.
            entry->mixingFrom->trackTime += delta;
            entry->mixTime += delta;
            if (entry->mixTime >= entry->mixDuration) {
                entry->mixingFrom.reset();
                entry->unkeyed.clear();
            }
        }
    }
}

void AnimationState::Apply(Skeleton* skeleton) const {
    // Bones restart from the setup pose on each call, so bone poses don't build up from one call
    // to the next.
    skeleton->SetBonesToSetupPose();
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        const TrackEntry* entry = m_tracks[i].get();
        if (!entry) continue;
        const TrackEntry* from = entry->mixingFrom.get();
        const float weight = from && entry->mixDuration > 0
                                 ? float(std::min(1.0, entry->mixTime / double(entry->mixDuration)))
                                 : 1.0f;
        const float time = float(entry->trackTime);
        if (i == 0) {
            if (from) {
                // The order matters: the old animation is laid down in full, the new one blends
                // over it, then what only the old one keys fades by the same weight. At 0.1 s of a
                // 0.4 s mix that weight is 0.25.
                Animation_Apply(*from->animation, skeleton, float(from->trackTime), from->loop, 1,
                                MixMode::Replace);
                Animation_Apply(*entry->animation, skeleton, time, entry->loop, weight, MixMode::Blend);
                Animation_FadeToSetup(*from->animation, entry->unkeyed, skeleton, weight);
            } else {
                Animation_Apply(*entry->animation, skeleton, time, entry->loop, 1, MixMode::Replace);
            }
        } else {
            if (from) {
                // Lower tracks have already posed the skeleton here, so the old animation is mixed
                // out over their result instead of replacing it.
                Animation_ApplyMixingOut(*from->animation, entry->unkeyed, skeleton, float(from->trackTime),
                                         from->loop, weight);
            }
            Animation_Apply(*entry->animation, skeleton, time, entry->loop, weight, MixMode::Blend);
        }
    }
}

std::vector<QueuedEvent> AnimationState::TakeEvents() {
    std::vector<QueuedEvent> out;
    // Swapping empties the queue before the caller walks the events, so any queued by a handler
    // wait for the next call.
    out.swap(m_events);
    return out;
}

double Skeleton_FrameAdvance(float storedFrame, int32_t* direction, float frame, float frames, float duration,
                             bool force) {
    if (!(frames > 0) || !std::isfinite(frame) || !std::isfinite(storedFrame)) return 0;
    float f = PositiveFmod(frame, frames), g = PositiveFmod(storedFrame, frames);
    if (!force && f == g) return 0;
    int32_t next = 0;
    // Only a change under half the animation sets a direction; a larger jump may be a wrap, so it
    // records 0. With 10 frames, going from 9 to 1 while moving forward makes f 11, an advance of
    // 2 frames.
    if (std::fabs(f - g) < frames * 0.5f) next = f > g ? 1 : (f < g ? -1 : 0);
    // Keep going the way the last change went: forward over the loop's end, back over its start.
    if (*direction >= 1 && g > f)
        f += frames;
    else if (*direction < 0 && f > g)
        g += frames;
    *direction = next;
    // Catches a wrap when no direction is known: from 9 to 0 of 10 frames, 9 >= 9 makes f 10, one
    // frame forward.
    if (g - f >= frames - 1) f += frames;
    return double(f - g) / double(frames) * double(duration);
}

}  // namespace skeleton
