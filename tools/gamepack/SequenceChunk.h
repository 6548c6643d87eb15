// Writer of the sequences chunk ("SEQN") and of sequence records wherever they stand (a sprite's
// embedded sequence too), with the description lines of both. The chunk is {a version word the
// player does not read, count, one record offset per sequence (0 for a hole)}. A record is
// {name, loop mode, speed, speed type, length, x origin, y origin (integers), volume, message
// keyframes, tracks, event functions, moment keyframes}, each list a count and its entries inline.
// A track is {model name, name, subType, traits, creation-only flag, tag count, resource count,
// child count, tags, resources (a "QVAnimCurve" resource is followed by its curve), children,
// then, for a model with keyframes, padding to a multiple of 4 from the file start, the
// interpolation of real and colour tracks, a keyframe count and the keyframes}. Track ids are
// counted in the order the player constructs tracks (a parent before its children, records in
// file order) across the whole file, so a link may name its target by label.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gamepack/AnimCurvesChunk.h"
#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

// An embedded curve record: {a word not read, channel count, channels as in "ACRV"}.
struct EmbeddedCurveRecord {
    uint32_t unread = 0;
    std::vector<CurveChannelRecord> channels;
};

// One channel entry; the fields used depend on the keyframe's kind.
struct SequenceChannelRecord {
    int32_t channel = 0;
    std::vector<std::optional<std::string>> messages;  // message keys (nullopt: offset 0)
    std::optional<std::string> text;                   // moment function or string value (nullopt: 0)
    uint32_t unread = 0;                               // moment keys: the word not read
    int32_t values[3] = {0, -1, 0};  // graphic, sequence, sprite frames, instance, bool: [0]; audio: all three
    float real = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    int32_t curveIndex = -1;
    std::optional<EmbeddedCurveRecord> curve;  // real and colour keys: flag 1 and the curve after the entry
};

struct SequenceKeyframeRecord {
    float frame = 0.0f, length = 1.0f;
    uint32_t stretch = 0, disabled = 0;
    std::vector<SequenceChannelRecord> channels;
};

struct SequenceTrackRecord {
    // The stored model text with its two leading characters ("QVRealTrack"); nullopt writes 0.
    std::optional<std::string> model;
    std::optional<std::string> name;
    int32_t subType = 0, traits = 0;
    uint32_t creationOnly = 0;
    struct Tag {
        uint32_t kind = 0;
        int32_t linkId = -1;    // kind 0
        std::string linkLabel;  // kind 0: the id of the track with this label, when given
    };
    std::vector<Tag> tags;
    struct Resource {
        std::optional<std::string> typeName;      // nullopt: offset 0
        std::optional<EmbeddedCurveRecord> curve;  // written after a "QVAnimCurve" type name
    };
    std::vector<Resource> resources;
    std::vector<SequenceTrackRecord> children;
    int32_t interpolation = 0;
    std::vector<SequenceKeyframeRecord> keyframes;
    std::string label;  // names the track for links
};

struct SequenceRecord {
    bool hole = false;  // a chunk entry whose offset is 0
    std::optional<std::string> name;
    int32_t loopMode = 0;
    float speed = 30.0f;
    int32_t speedType = 1;
    float length = 60.0f;
    int32_t xOrigin = 0, yOrigin = 0;
    float volume = 1.0f;
    std::vector<SequenceKeyframeRecord> messages;
    std::vector<SequenceTrackRecord> tracks;  // in record order (the player's list runs backwards)
    struct Event {
        int32_t kind = 0;
        std::optional<std::string> function;  // nullopt: offset 0
    };
    std::vector<Event> events;
    std::vector<SequenceKeyframeRecord> moments;
    uint32_t pad = 0;  // bytes written before the record (records off the 4-byte grid)
};

// The keyframe layout of a model text (its two leading characters skipped): the track type
// 1..14 of the player, or 0 for a text no track class has.
int32_t SequenceModelType(const std::string& model);

// Writes one record at the current position (after its padding) and returns its position.
uint32_t WriteSequenceRecord(FormWriter& form, const SequenceRecord& sequence);
void WriteSequenceChunk(FormWriter& form, const std::vector<SequenceRecord>& sequences, int32_t version = 1);

// The lines of a "sequences" block or a "spritesequence" block (README).
class SequencesBlock {
public:
    void Line(const std::vector<Token>& tokens);
    // Closes open tracks; the records read.
    std::vector<SequenceRecord>& Finish();

private:
    SequenceTrackRecord& OpenTrack();
    SequenceKeyframeRecord& LastKeyframe();
    EmbeddedCurveRecord& LastCurve();

    enum class Keys { None, Message, Moment, Track };
    std::vector<SequenceRecord> m_sequences;
    std::vector<SequenceTrackRecord*> m_open;  // the track stack of the last sequence
    Keys m_keys = Keys::None;
    EmbeddedCurveRecord* m_curve = nullptr;
};

}  // namespace gamepack
