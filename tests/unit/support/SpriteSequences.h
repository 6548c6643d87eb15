// Embedded sprite sequences built in code for tests of the code that reads them: a sequence (kept
// by the collector's container until Release) whose track list's head is a sprite-frames track
// with the given keys, and message keyframes.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/Object.h"
#include "sequence/SequenceObjects.h"

namespace testseq {

struct FrameKey {
    float frame;
    float length;
    int32_t imageIndex;
    bool hasChannel = true;  // false: a keyframe without a channel entry
};
struct MessageKey {
    float frame;
    std::vector<std::vector<std::string>> channels;  // the messages of channels 0, 1, ...
};

inline void Release(CSequence* sequence) {
    if (sequence) GCContainer_Remove(sequence);
}

// A sequence whose head track is a sprite-frames track holding `keys` (no track when `frames`
// is false: then the head is a group track).
inline CSequence* MakeSpriteSequence(const std::vector<FrameKey>& keys, float length = 10.0f, int32_t loopMode = 1,
                                     bool frames = true) {
    GCContainer_Create();
    auto* sequence = new CSequence;
    GCContainer_Add(sequence);
    sequence->length = length;
    sequence->loopmode = loopMode;
    if (!frames) {
        sequence->AddTrack(new CSequenceGroupTrack);
        return sequence;
    }
    auto* track = new CSequenceSpriteFramesTrack;
    sequence->AddTrack(track);
    for (const FrameKey& k : keys) {
        KeyChannelMap map;
        if (k.hasChannel) {
            auto* key = new CSpriteFramesTrackKey;
            key->channel = 0;
            key->imageIndex = k.imageIndex;
            map.emplace_back(0, key);
        }
        track->keyframeStore->AddKeyframe(k.frame, k.length, false, false, map);
    }
    return sequence;
}

inline void AddMessages(CSequence* sequence, const std::vector<MessageKey>& keys) {
    for (const MessageKey& k : keys) {
        KeyChannelMap map;
        for (size_t c = 0; c < k.channels.size(); ++c) {
            auto* key = new CMessageEventKey;
            key->channel = int32_t(c);
            key->eventCount = int32_t(k.channels[c].size());
            key->events = static_cast<char**>(calloc(k.channels[c].size() + 1, sizeof(char*)));
            for (size_t i = 0; i < k.channels[c].size(); ++i) key->events[i] = strdup(k.channels[c][i].c_str());
            map.emplace_back(int32_t(c), key);
        }
        sequence->messageEventKeyframes->AddKeyframe(k.frame, 0.0f, false, false, map);
    }
}

}  // namespace testseq
