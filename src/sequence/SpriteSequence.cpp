// What image animation, sprite elements and the sprite builtins ask of a sprite's embedded
// sequence: the sprite-frames track at the head of its track list and its keyframes.
#include <cmath>

#include "platform/MathUtil.h"
#include "sequence/SequenceObjects.h"
#include "sequence/Skeleton.h"

// Answers questions about an embedded sequence along one chain: the head track if it holds sprite
// frames, the keyframe store its links lead to, then a keyframe or its first key. A missing head
// or store falls through as null, false, frame 0 or image -1.
CSequenceSpriteFramesTrack* Sequence_HeadSpriteFrames(const CSequence* sequence) {
    CSequenceBaseTrack* head = sequence ? sequence->firstTrack : nullptr;
    return head && head->type == kTrackSpriteFrames ? static_cast<CSequenceSpriteFramesTrack*>(head) : nullptr;
}

IKeyframeStore* Sequence_SpriteFramesStore(const CSequence* sequence) {
    CSequenceSpriteFramesTrack* head = Sequence_HeadSpriteFrames(sequence);
    return head ? head->ResolveKeyframeStore() : nullptr;
}

bool Sequence_HasSpriteFrameKeys(const CSequence* sequence) {
    const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence);
    return store && store->GetNumKeyframes() > 0;
}

float Sequence_FrameForImage(const CSequence* sequence, float imageIndex) {
    const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence);
    const int32_t n = store ? store->GetNumKeyframes() : 0;
    if (n <= 0) return 0.0f;
    // With 4 keys, image 5.5 wraps to p = 1.5: key 1 is chosen, and the result is its frame plus
    // half its length.
    const float p = PositiveFmod(imageIndex, float(n));
    int32_t k = int32_t(std::trunc(p));
    // Keeps k a valid index even if rounding makes p equal to n.
    if (k >= n) k = n - 1;
    if (k < 0) k = 0;
    const KeyframeBase* key = store->keyframes[k];
    return key->frame + (p - std::trunc(p)) * key->length;
}

float Sequence_SpriteKeyAt(const CSequence* sequence, float frame) {
    const IKeyframeStore* store = Sequence_SpriteFramesStore(sequence);
    if (!store) return -1.0f;
    // A store was found, so sequence cannot be null here.
    const KeyframeBase* keyframe = store->KeyframeAt(store->FindKeyframeAt(frame, sequence->length));
    const CTrackKeyBase* key = keyframe ? keyframe->GetFirstKey() : nullptr;
    return key ? float(static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex) : -1.0f;
}
