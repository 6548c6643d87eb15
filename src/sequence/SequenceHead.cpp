// Head movement under the loop modes, and the keyframe queries every playing track, moment,
// message and nested sequence relies on: the keyframe at a position, the keyframes met on a
// straight stretch, and those met in one step of a looping or bouncing head. Keyframes are sorted
// by frame, so the searches bisect.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/MathUtil.h"
#include "sequence/SequenceInstance.h"

namespace {

// The bounce count's parity: the quotient truncated to 32 bits, 0 when it has no such value (a
// length of 0 or less, a non-finite head, a quotient beyond the 32-bit range).
bool OddBounce(float head, float length) {
    if (!(length > 0.0f)) return false;
    const float q = head / length;
    if (!std::isfinite(q) || !(std::fabs(q) < 2147483648.0f)) return false;
    return (int32_t(q) & 1) != 0;
}

}  // namespace

void UpdateHeadPosition(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped) {
    if (!sequence || sequence->loopmode < 0 || sequence->loopmode > 2) return;
    *finished = false;
    const float length = sequence->length;
    switch (sequence->loopmode) {
        case 0:
            if (*head <= 0.0f) {
                *head = 0.0f;
                if (*direction < 0.0f) *finished = *wrapped = true;
            } else if (*head >= length) {
                *head = length;
                if (*direction > 0.0f) *finished = *wrapped = true;
            }
            break;
        case 1:
            if (*head < 0.0f || *head >= length) {
                *wrapped = true;
                *head = PositiveFmod(*head, length);
            }
            break;
        case 2:
            if (*head < 0.0f || *head >= length) {
                if (*head < 0.0f) *head = -*head;
                const bool odd = OddBounce(*head, length);
                const float r = PositiveFmod(*head, length);
                if (odd) {
                    *head = length - r;
                    *direction = -1.0f;
                } else {
                    *head = r;
                    *direction = 1.0f;
                }
                *wrapped = true;
            }
            break;
        default: break;
    }
}

// ---- keyframe queries ----

namespace {

// The end of keyframe i as FindKeyframeAt sees it: a stretched keyframe runs to the next one's
// frame, the last stretched one without end.
float ExtentEnd(const IKeyframeStore& store, int32_t i) {
    const KeyframeBase* k = store.keyframes[i];
    if (!k->stretch) return k->frame + k->length;
    return i + 1 < store.count ? store.keyframes[i + 1]->frame : FLT_MAX;
}

bool InExtent(const IKeyframeStore& store, int32_t i, float a) {
    return store.keyframes[i]->frame <= a && a < ExtentEnd(store, i);
}

// The end of keyframe i on a stretch: its own length, a stretched last keyframe never ending.
float StretchEnd(const IKeyframeStore& store, int32_t i) {
    const KeyframeBase* k = store.keyframes[i];
    if (k->stretch && i == store.count - 1) return FLT_MAX;
    return k->frame + k->length;
}

// The last keyframe whose frame is <= x (or < x), -1 when none.
int32_t LastStartingBy(const IKeyframeStore& store, float x, bool inclusive) {
    int32_t lo = 0, hi = store.count;  // answer in [lo - 1, hi - 1]
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const float f = store.keyframes[mid]->frame;
        if (inclusive ? f <= x : f < x) lo = mid + 1;
        else hi = mid;
    }
    return lo - 1;
}

}  // namespace

int32_t IKeyframeStore::FindKeyframeAt(float position, float endValue) const {
    const int32_t n = count;
    if (n == 0) return -1;
    int32_t lo = 0, hi = n, mid = n >> 1;
    while (n > 1 && mid != lo) {
        if (InExtent(*this, mid, position)) return mid;
        if (keyframes[mid]->frame <= position) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    if (InExtent(*this, mid, position)) return mid;
    // A head standing exactly at the end still shows the last keyframe when it ends there.
    if (mid == n - 1 && position == endValue && ExtentEnd(*this, mid) == endValue) return mid;
    return -1;
}

bool IKeyframeStore::FindKeyframesBetween(float from, float to, int32_t* start, int32_t* end, float direction,
                                          bool inclusive, float endValue) const {
    if (count == 0) return false;
    const float lo = std::min(from, to);
    const float hi = std::max(from, to);
    bool loInclusive, hiInclusive;
    if (direction > 0.0f) {
        loInclusive = true;
        hiInclusive = inclusive && hi == endValue;
    } else {
        hiInclusive = true;
        loInclusive = inclusive && lo == 0.0f;
    }
    const float firstFrame = keyframes[0]->frame;
    if (firstFrame > hi || (!hiInclusive && firstFrame == hi)) return false;
    const KeyframeBase* lastKey = keyframes[count - 1];
    if (!lastKey->stretch) {
        const float lastEnd = lastKey->frame + lastKey->length;
        if (lastEnd < lo || (!loInclusive && lastEnd == lo)) return false;
    }
    int32_t first = std::max(LastStartingBy(*this, lo, true), 0);
    const float firstEnd = StretchEnd(*this, first);
    if (firstEnd < lo || (!loInclusive && firstEnd == lo)) ++first;
    const int32_t last = LastStartingBy(*this, hi, hiInclusive);
    if (last < first) return false;
    if (from <= to) {
        *start = first;
        *end = last;
    } else {
        *start = last;
        *end = first;
    }
    return true;
}

bool IKeyframeStore::FindKeyframesInRange(int32_t loopMode, float inverseStep, float length, float from, float to,
                                          float direction, int32_t starts[2], int32_t ends[2], bool inclusive,
                                          bool wrapped) const {
    starts[0] = starts[1] = ends[0] = ends[1] = -1;
    bool found = false;
    auto stretch = [&](int32_t pair, float a, float b, float dir, bool incl, float endValue) {
        if (FindKeyframesBetween(a, b, &starts[pair], &ends[pair], dir, incl, endValue)) found = true;
        else starts[pair] = ends[pair] = -1;
    };
    switch (loopMode) {
        case 0: stretch(0, from, to, direction, inclusive, length); break;
        case 1:
            if (direction > 0.0f) {
                if (!wrapped && from <= to) {
                    stretch(0, from, to, direction, inclusive, length);
                } else {
                    if (!(inclusive && from == length)) stretch(0, from, length, direction, inclusive, length);
                    stretch(1, 0.0f, to, direction, inclusive, length);
                }
            } else {
                if (!wrapped && to <= from) {
                    stretch(0, from, to, direction, inclusive, length);
                } else {
                    if (!(inclusive && from == 0.0f)) stretch(0, from, 0.0f, direction, inclusive, length);
                    stretch(1, length, to, direction, inclusive, length);
                }
            }
            break;
        case 2: {
            const float step = inverseStep > 0.0f ? 1.0f / inverseStep : 0.0f;
            const float least = 0.99f * step;
            if (direction > 0.0f) {
                if (!wrapped && from <= to && to - from >= least) {
                    stretch(0, from, to, direction, false, -1.0f);
                } else {
                    // Bounced at the start: down to 0 the other way, then up.
                    if (!(inclusive && from <= 0.0f)) stretch(0, from, 0.0f, -direction, false, -1.0f);
                    stretch(1, 0.0f, to, direction, inclusive, length);
                }
            } else {
                if (!wrapped && to <= from && from - to >= least) {
                    stretch(0, from, to, direction, false, -1.0f);
                } else {
                    // Bounced at the end: up to the length the other way, then down.
                    if (!(inclusive && from >= length)) stretch(0, from, length, -direction, false, -1.0f);
                    stretch(1, length, to, direction, inclusive, length);
                }
            }
            break;
        }
        default: return false;
    }
    return found;
}

bool SequenceTrack_FindKeysInRange(float to, float from, float direction, float scale, CSequenceBaseTrack* track,
                                   const CSequence* sequence, int32_t starts[2], int32_t ends[2]) {
    starts[0] = starts[1] = ends[0] = ends[1] = -1;
    if (!track || !sequence) return false;
    float x = scale * sequence->playbackSpeed;
    if (x < 0.0f) {
        x = -x;
        direction = -direction;
    }
    const IKeyframeStore* store = track->ResolveKeyframeStore();
    if (!store) return false;
    return store->FindKeyframesInRange(sequence->loopmode, x, sequence->length, from, to, direction, starts, ends,
                                       false, false);
}
