/*
 * Builds sequences from their binary records, either the numbered ones of the sequence chunk or a
 * single one embedded in a sprite, and later binds the functions they name. Both loaders go
 * through LoadSequence, which moves one cursor forward over the record; since the fields have no
 * index, the reads must keep the record's order exactly. Bad data raises a DataFileError that
 * names the sequence. Event and moment functions are bound in a separate pass over the sequence
 * table, which needs the `method` builtin to be registered by then.
 */
#include "sequence/SequenceLoad.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceTables.h"
#include "vm/Code_Function.h"
#include "vm/DataReader.h"

namespace {

// Written once the whole chunk has loaded, so a load that fails partway leaves the former value.
int32_t s_dataFileCount = 0;

// These are the smallest sizes an entry can have. Count uses them to refuse a list that can't fit
// before anything is reserved for it.
constexpr uint32_t kKeyframeHead = 20;  // frame, length, stretch, disabled, channel count
// Eight words: model name, name, subType, traits, creation flag, and the tag, resource and child
// counts.
constexpr uint32_t kTrackHead = 32;
constexpr uint32_t kCurveChannelHead = 16;  // name, type, iterations, point count
// Six floats: position, value, and the in and out handles with two each.
constexpr uint32_t kCurvePoint = 24;

// A cursor over the records of one chunk: every read lies inside the chunk's body, every string
// inside the file image; a failure names the sequence being read.
class RecordCursor {
public:
    // `at` counts from the start of the file, not of the chunk. The chunk is kept by reference and
    // must outlive the cursor.
    RecordCursor(const DataReader& chunk, uint64_t at, std::string label)
        : m_chunk(chunk), m_at(at), m_label(std::move(label)) {}

    uint64_t At() const { return m_at; }
    // Adds to the label, so later messages begin like: sequence 3 ("intro"). A null name leaves it
    // as it was.
    void Rename(const char* name) {
        if (name) m_label += " (\"" + std::string(name) + "\")";
    }

    // The position is tested first so that end - m_at can't go below 0, and the size is compared
    // with what is left, which avoids a sum that could overflow.
    void Need(uint64_t size, const char* what) const {
        const uint64_t start = m_chunk.BodyOffset();
        const uint64_t end = start + m_chunk.Size();
        if (m_at < start || m_at > end || size > end - m_at)
            Fail("%s at offset %llu (%llu bytes) lies outside the chunk", what, static_cast<unsigned long long>(m_at),
                 static_cast<unsigned long long>(size));
    }
    // The position moves only after the check, so a failing read reports where its word starts.
    uint32_t U32(const char* what) {
        Need(4, what);
        const uint32_t v = m_chunk.ImageU32(m_at);
        m_at += 4;
        return v;
    }
    int32_t I32(const char* what) { return int32_t(U32(what)); }
    float F32(const char* what) {
        // Copies the bits instead of converting the number, as the word already is a float's
        // pattern.
        const uint32_t bits = U32(what);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // A string field: its text (null for offset 0), which must end inside the file.
    const char* Text(const char* what) {
        // The offset counts from the start of the file, since strings may lie outside the chunk.
        const uint32_t offset = U32(what);
        if (offset != 0 && offset >= m_chunk.ImageSize()) Fail("%s: a string at offset %u lies outside the file", what, offset);
        // The reader's own error is replaced by one that carries the sequence's label and the
        // field's name.
        try {
            return m_chunk.String(offset);
        } catch (const DataFileError&) {
            Fail("%s: the string at offset %u does not end inside the file", what, offset);
        }
    }
    // A count word of a list whose entries take at least `entrySize` bytes each.
    int32_t Count(uint32_t entrySize, const char* what) {
        // The product is taken in 64 bits. A count of 10 with 16-byte entries needs 160 bytes left
        // after the count word; this is a lower bound, and the entries' own reads still check the
        // rest.
        const int32_t count = I32(what);
        if (count < 0) Fail("%s count %d is negative", what, count);
        const uint64_t end = uint64_t(m_chunk.BodyOffset()) + m_chunk.Size();
        if (uint64_t(count) * entrySize > end - m_at)
            Fail("%s count %d does not fit in the chunk (%llu bytes left)", what, count,
                 static_cast<unsigned long long>(end - m_at));
        return count;
    }
    // Up to the next multiple of 4 from the start of the file.
    void Align() { m_at = (m_at + 3) & ~uint64_t(3); }

    // The format attribute counts the hidden `this` as argument 1, hence 2 and 3. A text longer
    // than the buffer is cut off, and the chunk's Fail ends the call by throwing.
    [[noreturn]] void Fail(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        m_chunk.Fail("%s: %s", m_label.c_str(), text);
    }

private:
    const DataReader& m_chunk;
    uint64_t m_at;
    std::string m_label;
};

// The copy comes from malloc and so must be released with std::free. A null text stays null.
char* CopyText(const char* text) { return text ? strdup(text) : nullptr; }

// An object no holder took (a replaced channel entry, a refused keyframe's keys): the collector
// finds it unreachable; with the collector off nothing would, so it goes now.
void Drop(KQObjectBase* obj) {
    if (obj && Sequence_CollectorDisabled()) delete obj;
}

// One key per channel: when a record lists channel 0 twice, the later key takes the earlier one's
// place in the map and the earlier one is dropped.
void PutKey(KeyChannelMap& map, int32_t channel, CTrackKeyBase* key) {
    for (auto& entry : map)
        if (entry.first == channel) {
            Drop(entry.second);
            entry.second = key;
            return;
        }
    map.emplace_back(channel, key);
}

// An embedded curve record {a word not read, channel count, channels}: into the curve table
// (a track's own curves) or free-standing (a key's curve).
CAnimCurve* LoadEmbeddedCurve(RecordCursor& c, bool intoTable) {
    // A free-standing curve has no table entry, so its key is what must keep it reachable.
    // Reserving by the counts is bounded, as Count has checked them against the chunk.
    c.U32("a curve's unread word");
    const int32_t channels = c.Count(kCurveChannelHead, "curve channel");
    CAnimCurve* curve = intoTable ? AnimCurveManager::CreateCurve() : new CAnimCurve;
    if (!curve) c.Fail("the curve table cannot grow");
    curve->channels.reserve(size_t(channels));
    curve->SignalChange();
    for (int32_t i = 0; i < channels; ++i) {
        auto* channel = new CAnimCurveChannel;
        // The channel joins the curve before its fields are read, so a read that fails halfway
        // leaves no loose channel. The points below do the same.
        curve->AddChannel(channel);
        channel->name = CopyText(c.Text("a curve channel's name"));
        channel->curveType = c.I32("a curve channel's type");
        channel->iterations = c.I32("a curve channel's iterations");
        const int32_t points = c.Count(kCurvePoint, "curve point");
        channel->points.reserve(size_t(points));
        channel->SignalChange();
        for (int32_t p = 0; p < points; ++p) {
            auto* point = new CCurvePoint;
            channel->AddPoint(point);
            point->posx = c.F32("a curve point");
            point->value = c.F32("a curve point");
            point->handleInX = c.F32("a curve point");
            point->handleInY = c.F32("a curve point");
            point->handleOutX = c.F32("a curve point");
            point->handleOutY = c.F32("a curve point");
            point->SignalChange();
        }
    }
    return curve;
}

// The head of a keyframe record; the channel entries follow.
struct KeyframeHead {
    float frame, length;
    bool stretch, disabled;
    int32_t channels;
};
// `entrySize` is the least size of one channel entry and only serves to check the count. The flags
// are whole words, any value but 0 being true.
KeyframeHead ReadKeyframeHead(RecordCursor& c, uint32_t entrySize) {
    c.Need(kKeyframeHead, "a keyframe record");
    KeyframeHead h{};
    h.frame = c.F32("a keyframe's frame");
    h.length = c.F32("a keyframe's length");
    h.stretch = c.U32("a keyframe's stretch flag") != 0;
    h.disabled = c.U32("a keyframe's disabled flag") != 0;
    h.channels = c.Count(entrySize, "channel entry");
    return h;
}

// The map's keys belong to the store once it accepts them. On a refusal they are still ours, so
// they are dropped and the map emptied, and the keyframe there first stays.
template <class K>
void AddTo(CKeyFrameStore<K>* store, const KeyframeHead& h, float frame, float length, KeyChannelMap& map) {
    if (store->AddKeyframe(frame, length, h.stretch, h.disabled, map)) return;
    for (auto& entry : map) Drop(entry.second);  // a keyframe of that frame is there already
    map.clear();
}

// Message and moment keyframes of a sequence: a key just below the length is the length, and the
// length is 0 whatever the record says.
template <class K, class ReadEntry>
void ReadEventKeyframes(RecordCursor& c, CSequence* sequence, CKeyFrameStore<K>* store, uint32_t entrySize,
                        const char* what, ReadEntry readEntry) {
    // sequence->length must be set before this runs, because the frames are compared with it.
    const int32_t count = c.Count(kKeyframeHead, what);
    for (int32_t i = 0; i < count; ++i) {
        const KeyframeHead h = ReadKeyframeHead(c, entrySize);
        float frame = h.frame;
        // For a length of 60, a frame of 59.9999 becomes 60, while 59.9 stays. A frame at or
        // beyond the length isn't touched.
        if (sequence->length > frame && frame > sequence->length - 0.0002f) frame = sequence->length;
        KeyChannelMap map;
        for (int32_t e = 0; e < h.channels; ++e) {
            auto* key = new K;
            key->channel = c.I32("a channel entry's channel");
            readEntry(key);
            PutKey(map, key->channel, key);
        }
        AddTo(store, h, frame, 0.0f, map);
    }
}

// ---- track keyframes ----

// Channel entry sizes by track type (real and colour entries may be followed by a curve).
uint32_t EntrySize(int32_t type) {
    // Audio has a channel and three values, real and colour a channel, a value, a curve flag and a
    // curve index: four words each. The others have a channel and one value.
    switch (type) {
        case kTrackAudio:
        case kTrackReal:
        case kTrackColour: return 16;
        default: return 8;
    }
}

// The casts are unchecked: `type` must be the type whose key class the caller created. The channel
// word has been read already.
void ReadKeyValues(RecordCursor& c, CTrackKeyBase* key, int32_t type) {
    switch (type) {
        case kTrackGraphic: static_cast<CGraphicTrackKey*>(key)->spriteIndex = c.I32("a graphic key"); break;
        case kTrackAudio: {
            auto* k = static_cast<CAudioTrackKey*>(key);
            k->soundIndex = c.I32("an audio key");
            k->emitterIndex = c.I32("an audio key");
            k->playbackMode = c.I32("an audio key");
            break;
        }
        case kTrackReal:
        case kTrackColour: {
            auto* k = static_cast<CCurveTrackKey*>(key);
            if (type == kTrackReal) static_cast<CRealTrackKey*>(k)->value = c.F32("a real key");
            else static_cast<CColorTrackKey*>(k)->colour = c.U32("a colour key");
            // The index word is there even when the curve is embedded; the curve's record then
            // follows directly, which is why such an entry has no fixed size.
            k->curveIsEmbedded = c.U32("a key's curve flag") != 0;
            k->curveIndex = c.I32("a key's curve index");
            if (k->curveIsEmbedded) {
                k->curve = LoadEmbeddedCurve(c, false);
                // The key holds the only reference to this curve, so the collector is told of it
                // at once.
                GCWriteBarrier(k, k->curve);
            }
            break;
        }
        // Only the low byte counts: a word of 1 is true, 256 is false.
        case kTrackBool: static_cast<CBoolTrackKey*>(key)->value = (c.U32("a bool key") & 0xFF) != 0; break;
        case kTrackString: static_cast<CStringTrackKey*>(key)->value = CopyText(c.Text("a string key")); break;
        case kTrackSequence: static_cast<CSequenceTrackKey*>(key)->sequence = c.I32("a sequence key"); break;
        case kTrackSpriteFrames: static_cast<CSpriteFramesTrackKey*>(key)->imageIndex = c.I32("a sprite frames key"); break;
        case kTrackInstance: static_cast<CInstanceTrackKey*>(key)->objectIndex = c.I32("an instance key"); break;
        default: break;
    }
}

// The keyframe store record of a track of type `type` with key class K: padding, the
// interpolation of real and colour tracks, the keyframes. A linked track's keyframes go to the
// store at the end of its link chain, which must hold keys of its kind.
template <class K>
void LoadKeyframes(CSequenceBaseTrack* track, RecordCursor& c) {
    // Padding is counted from the start of the file: a cursor at 1001 moves to 1004, one at 1004
    // stays.
    c.Align();
    // The link comes from a tag, so the track's tags must be set before its keyframes are read.
    CSequenceBaseTrack* owner = track->GetLinkedTrack() ? track->LinkChainEnd() : track;
    // Both tests guard the cast below, which would otherwise treat the store's keys as another
    // class.
    if (owner->type != track->type || !owner->GetKeyframeStore())
        c.Fail("a track of type %d links to a track of type %d, whose keyframes are of another kind", track->type,
               owner->type);
    auto* store = static_cast<CKeyFrameStore<K>*>(owner->GetKeyframeStore());
    // Belongs to the track itself, even when its keyframes go into the store of a linked one.
    if (track->type == kTrackReal || track->type == kTrackColour)
        static_cast<CSequenceParameterTrack*>(track)->interpolation = c.I32("a track's interpolation");
    const int32_t count = c.Count(kKeyframeHead, "keyframe");
    for (int32_t i = 0; i < count; ++i) {
        const KeyframeHead h = ReadKeyframeHead(c, EntrySize(track->type));
        KeyChannelMap map;
        for (int32_t e = 0; e < h.channels; ++e) {
            auto* key = new K;
            key->channel = c.I32("a channel entry's channel");
            // The key is in the map before its values are read; with a repeated channel the values
            // read next go into the replacement.
            PutKey(map, key->channel, key);
            ReadKeyValues(c, key, track->type);
        }
        AddTo(store, h, h.frame, h.length, map);
    }
}

// The readers of each track type's keyframe store record.
void LoadGraphicKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CGraphicTrackKey>(t, c); }
// Like its neighbours, this only fixes the key class, which has to agree with the key class
// ReadKeyValues casts to for the same track type.
void ReadAudioKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CAudioTrackKey>(t, c); }
void LoadRealKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CRealTrackKey>(t, c); }
void LoadColourKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CColorTrackKey>(t, c); }
void LoadBoolKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CBoolTrackKey>(t, c); }
void LoadStringKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CStringTrackKey>(t, c); }
void LoadSequenceKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CSequenceTrackKey>(t, c); }
void LoadSpriteFramesKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CSpriteFramesTrackKey>(t, c); }
void LoadInstanceKeyframes(CSequenceBaseTrack* t, RecordCursor& c) { LoadKeyframes<CInstanceTrackKey>(t, c); }

// Must run for each track after its children, where the store record lies. Types without a case
// here consume nothing, not even the padding.
void LoadTrackKeyframes(CSequenceBaseTrack* track, RecordCursor& c) {
    switch (track->type) {
        case kTrackGraphic: LoadGraphicKeyframes(track, c); break;
        case kTrackAudio: ReadAudioKeyframes(track, c); break;
        case kTrackReal: LoadRealKeyframes(track, c); break;
        case kTrackColour: LoadColourKeyframes(track, c); break;
        case kTrackBool: LoadBoolKeyframes(track, c); break;
        case kTrackString: LoadStringKeyframes(track, c); break;
        case kTrackSequence: LoadSequenceKeyframes(track, c); break;
        case kTrackSpriteFrames: LoadSpriteFramesKeyframes(track, c); break;
        case kTrackInstance: LoadInstanceKeyframes(track, c); break;
        default: break;  // clip masks and groups end after their children
    }
}

// ---- tracks ----

struct ModelName {
    // The model name without its first two characters.
    const char* text;
    int32_t type;
};
// LoadTrack uses type 0 for "not found", so no entry may have a type of 0. The comparison is
// exact, including case.
constexpr ModelName kModels[] = {
    {"GraphicTrack", kTrackGraphic},       {"AudioTrack", kTrackAudio},
    {"RealTrack", kTrackReal},             {"ColourTrack", kTrackColour},
    {"BoolTrack", kTrackBool},             {"StringTrack", kTrackString},
    {"SequenceTrack", kTrackSequence},     {"ClipMaskTrack", kTrackClipMask},
    {"ClipMask_Mask", kTrackClipMaskMask}, {"ClipMask_Subject", kTrackClipMaskSubject},
    {"GroupTrack", kTrackGroup},           {"SpriteFramesTrack", kTrackSpriteFrames},
    {"InstanceTrack", kTrackInstance},
};

// Top-level tracks come in at depth 1 and each child level adds 1, which bounds the recursion
// whatever the data says. After the head come tags, resources, children and keyframes, in that
// order.
CSequenceBaseTrack* LoadTrack(RecordCursor& c, int32_t depth) {
    if (depth > kMaxTrackDepth) c.Fail("tracks nest deeper than %d levels", kMaxTrackDepth);
    c.Need(kTrackHead, "a track record");
    // The model's first two characters are not part of its name.
    const char* model = c.Text("a track's model name");
    if (!model) c.Fail("a track's model name is 0");
    int32_t type = 0;
    // The length test keeps model + 2 inside the string; a shorter name falls through to the
    // unknown-model failure.
    if (std::strlen(model) >= 2)
        for (const ModelName& m : kModels)
            if (std::strcmp(model + 2, m.text) == 0) type = m.type;
    if (type == 0) c.Fail("the track model \"%s\" is unknown", model);
    CSequenceBaseTrack* track = Sequence_NewTrack(type);
    Sequence_SetName(&track->name, c.Text("a track's name"));
    track->subType = c.I32("a track's subType");
    track->traits = c.I32("a track's traits");
    track->creationOnly = c.U32("a track's creation flag") != 0;
    const int32_t tags = c.I32("tag count");
    const int32_t resources = c.I32("resource count");
    const int32_t children = c.I32("child track count");
    // Only the sign is tested here because these entries vary in size. A count that is too large
    // still ends, since every entry reads at least one word and the chunk runs out.
    if (tags < 0 || resources < 0 || children < 0)
        c.Fail("a track's tag, resource or child count (%d, %d, %d) is negative", tags, resources, children);
    for (int32_t i = 0; i < tags; ++i) {
        const uint32_t kind = c.U32("a tag's kind");
        switch (kind) {
            // A link tag is the only kind with a second word, the track id.
            case 0: track->SetTag(new TagLink(c.I32("a link tag's track id"))); break;
            case 1: track->SetTag(new TagInvisible); break;
            case 2: track->SetTag(new TagDisable); break;
            default: break;  // one word, nothing kept
        }
    }
    for (int32_t i = 0; i < resources; ++i) {
        const char* typeName = c.Text("a resource's type name");
        // A track's own curves go into the curve table, unlike those embedded in keys.
        if (typeName && std::strcmp(typeName, "QVAnimCurve") == 0) track->AddEmbeddedCurve(LoadEmbeddedCurve(c, true));
    }
    for (int32_t i = 0; i < children; ++i) track->AddChild(LoadTrack(c, depth + 1));
    LoadTrackKeyframes(track, c);
    return track;
}

}  // namespace

// ---- sequences ----

void LoadSequence(CSequence* sequence, uint32_t record, const DataReader& chunk, const std::string& label) {
    // An offset of 0 means there is no record, and the sequence keeps the state it was created
    // with.
    if (!sequence || record == 0) return;
    RecordCursor c(chunk, record, label);
    // Eight words of fields and the count of message keyframes: 9 times 4 is 36 bytes.
    c.Need(36, "the sequence record");
    const char* name = c.Text("the sequence's name");
    c.Rename(name);
    Sequence_SetName(&sequence->name, name);
    sequence->loopmode = c.I32("the loop mode");
    sequence->playbackSpeed = c.F32("the playback speed");
    sequence->playbackSpeedType = c.I32("the playback speed type");
    sequence->length = c.F32("the length");
    sequence->xorigin = float(c.I32("the x origin"));
    sequence->yorigin = float(c.I32("the y origin"));
    sequence->volume = c.F32("the volume");

    // The 8 bytes are the channel and the number of texts; the texts follow as one string offset
    // each.
    ReadEventKeyframes(c, sequence, sequence->messageEventKeyframes, 8, "message keyframe", [&](CMessageEventKey* key) {
        const int32_t texts = c.Count(4, "message");
        // Zeroed, so texts not yet read are null if a read fails. At least one slot is asked for,
        // because calloc of 0 may return null.
        key->events = static_cast<char**>(std::calloc(size_t(texts > 0 ? texts : 1), sizeof(char*)));
        key->eventCount = texts;
        for (int32_t i = 0; i < texts; ++i) key->events[i] = CopyText(c.Text("a message"));
    });

    const int32_t tracks = c.Count(kTrackHead, "track");
    for (int32_t i = 0; i < tracks; ++i) sequence->AddTrack(LoadTrack(c, 1));

    const int32_t events = c.Count(8, "event function");
    for (int32_t i = 0; i < events; ++i) {
        const int32_t kind = c.I32("an event function's kind");
        const char* function = c.Text("an event function's name");
        if (!function || !*function) continue;  // an empty name, or none
        // Counts every named function, also one that isn't found or has kind -1; eventFunctions
        // receives only those with an id to bind.
        ++sequence->eventCount;
        int32_t id = -1;
        if (kind != -1 && FindFunctionByName(function, &id) && id >= 0) sequence->eventFunctions.emplace_back(kind, id);
    }

    // The 12 bytes are the channel, a word that is passed over and the function's name.
    ReadEventKeyframes(c, sequence, sequence->momentKeyframes, 12, "moment keyframe", [&](CMomentEventKey* key) {
        c.U32("a moment entry's unread word");
        // The name is kept as text until Sequence_PrepareEventFunctions looks it up and frees it.
        key->functionName = CopyText(c.Text("a moment's function name"));
    });
}

bool SEQN_Load(const DataReader& chunk) {
    const uint32_t count = chunk.Count(4, 4, "sequence");
    for (uint32_t i = 0; i < count; ++i) {
        // The list of record offsets starts 8 bytes into the body, so sequence 2 has its word at
        // 16. The offset found there counts from the start of the file.
        const uint32_t record = chunk.U32(8 + 4ull * i);
        CSequence* sequence = SequenceManager::CreateSequence();
        if (!sequence) chunk.Fail("sequence %u: the sequence table cannot grow", i);
        // Also called for an offset of 0: the empty sequence still takes its place, so the ones
        // after it keep their numbers.
        LoadSequence(sequence, record, chunk, "sequence " + std::to_string(i));
        sequence->sequenceIndex = int32_t(i);
        sequence->fromGameData = true;
    }
    s_dataFileCount = int32_t(count);
    return true;
}

int32_t Sequence_DataFileCount() { return s_dataFileCount; }
void Sequence_ForgetDataFileCount() { s_dataFileCount = 0; }

// Returns null on bad data, with the reason in `why` if given. The origins are written only on
// success.
CSequence* Sequence_LoadEmbedded(uint32_t offset, const uint8_t* image, size_t imageSize, uint32_t chunkOffset,
                                 uint32_t chunkSize, int32_t* xOrigin, int32_t* yOrigin, std::string* why) {
    // A hand-made view of the sprite chunk lets the same cursor and range checks serve here; the
    // tag is copied with its terminator.
    ChunkView view{};
    std::memcpy(view.tag, "SPRT", 5);
    view.bodyOffset = chunkOffset;
    view.size = chunkSize;
    const DataReader chunk(const_cast<uint8_t*>(image), imageSize, view);
    auto* sequence = new CSequence;
    // With the collector on, the new sequence is put in its container before loading, so it is
    // held while its parts are created. On success it stays there.
    if (!Sequence_CollectorDisabled()) {
        GCContainer_Create();
        GCContainer_Add(sequence);
    }
    try {
        // The record starts one word after the offset. Adding in 64 bits and clamping keeps
        // 0xFFFFFFFE from wrapping round to 2 and reading some other place.
        LoadSequence(sequence, uint32_t(std::min<uint64_t>(uint64_t(offset) + 4, UINT32_MAX)), chunk, "embedded sequence");
    } catch (const DataFileError& error) {
        // The sprite loader names the chunk itself.
        const std::string prefix = "chunk SPRT: ";
        if (why) *why = error.message.compare(0, prefix.size(), prefix) == 0 ? error.message.substr(prefix.size()) : error.message;
        // With the collector off, nothing else would free the half-built sequence; with it on,
        // taking it out of the container leaves it to the collector.
        if (Sequence_CollectorDisabled()) delete sequence;
        else GCContainer_Remove(sequence);
        return nullptr;
    }
    if (xOrigin) *xOrigin = int32_t(sequence->xorigin);
    if (yOrigin) *yOrigin = int32_t(sequence->yorigin);
    return sequence;
}

// ---- event functions ----

namespace {

// The position is the event kind stored in the data, 0 for create up to 6 for async system, so the
// order must not change.
const char* const kEventNames[] = {"event_create",     "event_destroy",  "event_clean_up",    "event_step",
                                   "event_step_begin", "event_step_end", "event_async_system"};

constexpr uint32_t kEventPropertyFlags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;

// The builtin `method` (found by its name among the builtins: a script of that name does not
// hide it), or null when none is registered.
BuiltinHandler MethodBuiltin() {
    // Searches from the highest id down, so among builtins of the same name the last one
    // registered is used.
    for (int32_t id = BuiltinFunctionCount() - 1; id >= 0; --id) {
        const char* name = BuiltinFunctionName(id);
        if (!name || std::strcmp(name, "method") != 0) continue;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t argumentCount = 0;
        GetBuiltinRecord(id, &record, &handler, &argumentCount);
        return handler;
    }
    return nullptr;
}

// `method` with no bound self and the function id: a method object, or false.
bool MethodOf(BuiltinHandler method, int32_t functionId, RValue* out) {
    // Without the builtin nothing can be bound, and the callers then simply skip the property.
    if (!method) return false;
    RValue args[2] = {};
    // An object value with a null pointer stands for "no self"; the function id is passed as a
    // real.
    args[0].kind = VALUE_OBJECT;
    args[0].pObj = nullptr;
    RValue_SetReal(&args[1], double(functionId));
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    method(result, nullptr, nullptr, 2, args);
    // Any other result is freed here. On success the value passes to the caller, who must free it
    // after storing it.
    if (RValue_Kind(&result) != VALUE_OBJECT || !result.pObj) {
        RValue_Free(&result);
        return false;
    }
    *out = result;
    return true;
}

}  // namespace

// Must run after the sequences are loaded, and skips empty table slots. A function that can't be
// bound is passed over without an error, and the result is true in every case.
bool Sequence_PrepareEventFunctions() {
    const BuiltinHandler method = MethodBuiltin();
    const SequenceManager& m = g_SequenceManager;
    for (int32_t slot = 0; slot < m.sequenceCapacity; ++slot) {
        CSequence* s = m.sequences[slot];
        if (!s) continue;
        for (const auto& [event, function] : s->eventFunctions) {
            // The kind comes straight from the data and is used as an index, so values outside 0
            // to 6 have to be stopped here.
            if (event < 0 || event >= int32_t(std::size(kEventNames))) continue;  // no property to bind
            RValue bound{};
            if (!MethodOf(method, function, &bound)) continue;
            s->AddValue(kEventNames[event], &bound, kEventPropertyFlags);
            RValue_Free(&bound);
        }
        IKeyframeStore* moments = s->momentKeyframes;
        if (!moments) continue;
        for (int32_t k = 0; k < moments->count; ++k) {
            KeyframeBase* keyframe = moments->keyframes[k];
            if (keyframe->channels.empty()) continue;
            auto* key = static_cast<CMomentEventKey*>(keyframe->channels.front().second);
            // A name is missing when the record had none or when an earlier run has dealt with
            // this key.
            if (!key || !key->functionName) continue;
            int32_t id = -1;
            if (FindFunctionByName(key->functionName, &id) && id >= 0) {
                // Set first as a fallback: if no method object can be made, the property stays -1,
                // which isn't a function and so isn't called.
                key->AddReal("event", -1.0, kEventPropertyFlags);
                RValue bound{};
                if (MethodOf(method, id, &bound)) {
                    key->AddValue("event", &bound, kEventPropertyFlags);
                    // The key now refers to the method object, and the collector is told before
                    // the local value is given up.
                    GCWriteBarrier(key, bound.pObj);
                    RValue_Free(&bound);
                }
            }
            // Freed whether or not a function was found, since the name has no further use.
            // Setting it to null makes a second run skip the key and prevents a double free.
            std::free(key->functionName);
            key->functionName = nullptr;
        }
    }
    return true;
}
