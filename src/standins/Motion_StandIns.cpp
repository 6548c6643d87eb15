// Least working bodies of the embedded sprite sequences declared in sequence/Skeleton.h.
#include "sequence/Skeleton.h"

#include <cmath>


float CSequenceSpriteFramesTrack_GetFrameAt(const SpriteSequenceStandIn* sequence, float frame) {
    if (!sequence) return 0.0f;
    // The first key whose half-open span holds the frame wins: key 2 with length 3 covers 2 up to,
    // but not including, 5.
    for (const SequenceSpriteKey& key : sequence->spriteFrames) {
        if (frame >= key.key && frame < key.key + key.length) return float(key.imageIndex);
    }
    // A frame outside every key gets the last key's image.
    return sequence->spriteFrames.empty() ? 0.0f : float(sequence->spriteFrames.back().imageIndex);
}

void SpriteSequence_UpdateHeadPosition(const SpriteSequenceStandIn* sequence, float* frame, float step, bool* finished) {
    *finished = false;
    const float length = sequence ? sequence->length : 0.0f;
    if (length <= 0.0f) return;
    switch (sequence->loopMode) {
        case 0:
            if (*frame >= length || *frame < 0.0f) {
                *frame = *frame < 0.0f ? 0.0f : length;
                *finished = true;
            }
            break;
        case 2:
            // Reflects about the end: with length 10, frame 12 becomes 8.
            if (*frame >= length) *frame = 2.0f * length - *frame;
            else if (*frame < 0.0f) *frame = -*frame;
            break;
        default:
            *frame = std::fmod(*frame, length);
            // fmod keeps the sign of the frame, so -3 with length 10 stays -3 until this makes it
            // 7.
            if (*frame < 0.0f) *frame += length;
            break;
    }
    (void)step;
}
