/*
 * Writes the SEQN chunk from sequence records and, in its second half, builds those records from
 * description lines. The writer numbers all tracks of a sequence before writing it, keeping ids
 * and labels in the form, so that a tag can name a track that comes later in the same sequence.
 * The parser is a small state machine: a stack of open tracks, the kind of keyframe last added and
 * the curve being filled decide where the next line goes. The stack and the curve are pointers
 * into the stored records, so they're dropped or replaced whenever a line could move what they
 * point at. Both halves choose a channel's layout by the type number SequenceModelType gives the
 * track's model.
 */
#include "gamepack/SequenceChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

namespace {

// The index is the type number used by the switches below, so entries can't be reordered or
// removed; the null entries at 0 and 12 hold numbers without a model. Names stand without their
// two-letter prefix.
constexpr const char* kModels[] = {nullptr,          "GraphicTrack",  "AudioTrack",    "RealTrack",
                                   "ColourTrack",    "BoolTrack",     "StringTrack",   "SequenceTrack",
                                   "ClipMaskTrack",  "ClipMask_Mask", "ClipMask_Subject", "GroupTrack",
                                   nullptr,          "SpriteFramesTrack", "InstanceTrack"};

// No text and empty text differ: nullopt is written as offset 0, while an empty string still goes
// through StringOffset.
void Text(FormWriter& form, const std::optional<std::string>& text) {
    if (text) form.StringOffset(*text);
    else form.Out().U32(0);
}

void WriteCurve(FormWriter& form, const EmbeddedCurveRecord& curve) {
    ByteWriter& out = form.Out();
    out.U32(curve.unread);
    out.U32(uint32_t(curve.channels.size()));
    for (const CurveChannelRecord& ch : curve.channels) {
        // The flag, not an empty name, decides on offset 0, so a channel may have an empty name
        // that is still written as a string.
        if (ch.unnamed) out.U32(0);
        else form.StringOffset(ch.name);
        out.I32(ch.type);
        out.I32(ch.iterations);
        out.U32(uint32_t(ch.points.size()));
        for (const CurvePointRecord& p : ch.points)
            for (float f : {p.posx, p.value, p.inX, p.inY, p.outX, p.outY}) out.F32(f);
    }
}

// The keyframe kinds beside the track types: message and moment keys of the sequence itself.
constexpr int32_t kMessageKeys = -1;
// Negative, so that neither constant can collide with a track type, which is 0 to 14.
constexpr int32_t kMomentKeys = -2;

// Writes a counted keyframe list. The head of each keyframe and the channel number are the same
// everywhere; kind, a track type or one of the two constants above, selects only what follows the
// channel number. It must match the kind the channels were filled for, since the other members are
// ignored.
void WriteKeyframes(FormWriter& form, const std::vector<SequenceKeyframeRecord>& keyframes, int32_t kind) {
    ByteWriter& out = form.Out();
    out.U32(uint32_t(keyframes.size()));
    for (const SequenceKeyframeRecord& k : keyframes) {
        out.F32(k.frame);
        out.F32(k.length);
        out.U32(k.stretch);
        out.U32(k.disabled);
        out.U32(uint32_t(k.channels.size()));
        for (const SequenceChannelRecord& c : k.channels) {
            out.I32(c.channel);
            switch (kind) {
                case kMessageKeys:
                    out.U32(uint32_t(c.messages.size()));
                    for (const auto& m : c.messages) Text(form, m);
                    break;
                case kMomentKeys:
                    out.U32(c.unread);
                    Text(form, c.text);
                    break;
                case 2:  // audio
                    for (int32_t v : c.values) out.I32(v);
                    break;
                case 3:  // real
                case 4:  // colour
                    // Real and colour channels differ only in this value. The flag, the curve
                    // index and the optional curve follow in both, and the index is written even
                    // when a curve is embedded.
                    if (kind == 3) out.F32(c.real);
                    else out.U32(c.colour);
                    out.U32(c.curve ? 1 : 0);
                    out.I32(c.curveIndex);
                    if (c.curve) WriteCurve(form, *c.curve);
                    break;
                case 6:  // string
                    Text(form, c.text);
                    break;
                // Types 0 and 8 to 11 never get here, because WriteTrack returns before writing
                // keyframes for them.
                default:  // graphic, bool, sequence, sprite frames, instance
                    out.I32(c.values[0]);
                    break;
            }
        }
    }
}

// Ids in construction order: the track, then its children in record order.
void NumberTracks(FormWriter& form, const std::vector<SequenceTrackRecord>& tracks) {
    for (const SequenceTrackRecord& t : tracks) {
        // The counter belongs to the form, so numbering continues from one sequence to the next.
        // If it stands at n, a track A with children B and C followed by a track D gets n, with n
        // + 1, n + 2 and n + 3 for the others.
        const int32_t id = form.NextTrackId()++;
        if (!t.label.empty()) {
            // Labels share one map in the form, so a label must be unique across sequences, not
            // just within its own. An empty label means the track has none.
            if (form.TrackLabels().count(t.label)) Fail("track label \"" + t.label + "\" is used twice");
            form.TrackLabels()[t.label] = id;
        }
        NumberTracks(form, t.children);
    }
}

// Writes one track with its whole subtree. The three counts come first, then tags, resources and
// children, and only after the last child the track's own keyframes. NumberTracks must have run
// over the sequence before, or labels can't be resolved.
void WriteTrack(FormWriter& form, const SequenceTrackRecord& t) {
    ByteWriter& out = form.Out();
    Text(form, t.model);
    Text(form, t.name);
    out.I32(t.subType);
    out.I32(t.traits);
    out.U32(t.creationOnly);
    out.U32(uint32_t(t.tags.size()));
    out.U32(uint32_t(t.resources.size()));
    out.U32(uint32_t(t.children.size()));
    for (const SequenceTrackRecord::Tag& tag : t.tags) {
        out.U32(tag.kind);
        // Only kind 0 carries a linked track id; for any other kind the kind word is the whole
        // tag.
        if (tag.kind != 0) continue;
        if (tag.linkLabel.empty()) {
            out.I32(tag.linkId);
            continue;
        }
        // Finds labels of this sequence, even of tracks not yet written, and of sequences before
        // it. A label first used in a later sequence isn't numbered yet and fails.
        auto found = form.TrackLabels().find(tag.linkLabel);
        if (found == form.TrackLabels().end()) Fail("no track labelled \"" + tag.linkLabel + "\"");
        out.I32(found->second);
    }
    for (const SequenceTrackRecord::Resource& r : t.resources) {
        Text(form, r.typeName);
        // This type name is followed by a curve body, so one is written even when the record has
        // none: a resource given as quoted text gets a default curve.
        if (r.typeName && *r.typeName == "QVAnimCurve") WriteCurve(form, r.curve ? *r.curve : EmbeddedCurveRecord{});
    }
    for (const SequenceTrackRecord& child : t.children) WriteTrack(form, child);
    const int32_t type = t.model ? SequenceModelType(*t.model) : 0;
    // Tracks without a known model and types 8 to 11 end after their children, with neither
    // alignment nor a keyframe count. Any keyframes stored on them aren't written.
    if (type == 0 || (type >= 8 && type <= 11)) return;
    // The sequence's pad of 0 to 3 bytes can leave the position off a multiple of four, so the
    // keyframe part is aligned again here.
    out.AlignTo(4);
    if (type == 3 || type == 4) out.I32(t.interpolation);
    WriteKeyframes(form, t.keyframes, type);
}

}  // namespace

// Looks up the name after its first two characters: "QVRealTrack" becomes "RealTrack" and gives 3.
// Returns 0 for an unknown name. The length test is needed because substr(2) throws on a shorter
// string.
int32_t SequenceModelType(const std::string& model) {
    if (model.size() < 2) return 0;
    const std::string rest = model.substr(2);
    for (int32_t type = 1; type < int32_t(std::size(kModels)); ++type)
        if (kModels[type] && rest == kModels[type]) return type;
    return 0;
}

// Writes one record and returns where it starts, which is after the padding. The caller needs this
// value for the offset, as the position before the call may be up to three bytes lower.
uint32_t WriteSequenceRecord(FormWriter& form, const SequenceRecord& s) {
    ByteWriter& out = form.Out();
    // Has to come before any WriteTrack call, because tags look up the ids assigned here.
    NumberTracks(form, s.tracks);
    out.Zeros(s.pad);
    const uint32_t at = out.Position();
    Text(form, s.name);
    out.I32(s.loopMode);
    out.F32(s.speed);
    out.I32(s.speedType);
    out.F32(s.length);
    out.I32(s.xOrigin);
    out.I32(s.yOrigin);
    out.F32(s.volume);
    WriteKeyframes(form, s.messages, kMessageKeys);
    out.U32(uint32_t(s.tracks.size()));
    for (const SequenceTrackRecord& t : s.tracks) WriteTrack(form, t);
    out.U32(uint32_t(s.events.size()));
    for (const SequenceRecord::Event& e : s.events) {
        out.I32(e.kind);
        Text(form, e.function);
    }
    // Moments come last, after tracks and events, although they share the keyframe layout with the
    // messages written before the tracks.
    WriteKeyframes(form, s.moments, kMomentKeys);
    return at;
}

void WriteSequenceChunk(FormWriter& form, const std::vector<SequenceRecord>& sequences, int32_t version) {
    ByteWriter& out = form.Out();
    form.BeginChunk("SEQN");
    out.I32(version);
    std::vector<ByteWriter::Label> records;
    // One label per sequence, holes included, keeps records[i] in step with sequences[i] and
    // preserves the index of every sequence after a hole.
    for (const SequenceRecord& s : sequences)
        records.push_back(s.hole ? ByteWriter::kNone : out.NewLabel("sequence " + s.name.value_or("")));
    // The list goes out before the records, whose positions aren't known yet; its labels are bound
    // one by one in the loop below.
    out.OffsetList(records);
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (sequences[i].hole) continue;
        // The record's own padding comes before the position its offset names.
        const uint32_t at = WriteSequenceRecord(form, sequences[i]);
        out.BindAt(records[i], at);
    }
    form.EndChunk();
}

// ---- the description lines ----

namespace {

// "TEXT" or null (offset 0).
std::optional<std::string> TextOrNull(const Token& t, const char* what) {
    // Testing for quotes first makes "null" in quotes an ordinary text; only the bare word means
    // no text.
    if (t.quoted) return t.text;
    if (IsWord(t, "null")) return std::nullopt;
    Fail(std::string("expected a quoted ") + what + " or null, found '" + t.text + "'");
}

// FRAME [length F] [stretch N] [disabled N]
SequenceKeyframeRecord ParseKeyframe(const std::vector<Token>& t) {
    // Shared by message, moment and keyframe lines, hence t[0] in the error. The word, the frame
    // and the pairs give an even count: 'keyframe 0 length 10' has 4.
    if (t.size() < 2 || t.size() % 2 != 0) Fail("expected '" + t[0].text + " FRAME [length F] [stretch N] [disabled N]'");
    SequenceKeyframeRecord k;
    k.frame = float(ParseDouble(t[1]));
    for (size_t i = 2; i < t.size(); i += 2) {
        if (IsWord(t[i], "length")) k.length = float(ParseDouble(t[i + 1]));
        else if (IsWord(t[i], "stretch")) k.stretch = uint32_t(ParseInt(t[i + 1], 0, 0xFFFFFFFFll, "a flag"));
        else if (IsWord(t[i], "disabled")) k.disabled = uint32_t(ParseInt(t[i + 1], 0, 0xFFFFFFFFll, "a flag"));
        else Fail("unknown keyframe field '" + t[i].text + "'");
    }
    return k;
}

}  // namespace

// Returns the innermost open track, the one that track items apply to.
SequenceTrackRecord& SequencesBlock::OpenTrack() {
    if (m_open.empty()) Fail("'" + std::string("track item") + "' outside a track");
    return *m_open.back();
}

// Finds the keyframe a channel line belongs to: m_keys names the list that got the last keyframe,
// and its last element is the target. With Keys::None no list is chosen and the line fails. Line
// has already made sure that a sequence exists, which back() depends on.
SequenceKeyframeRecord& SequencesBlock::LastKeyframe() {
    SequenceRecord& s = m_sequences.back();
    std::vector<SequenceKeyframeRecord>* list = nullptr;
    if (m_keys == Keys::Message) list = &s.messages;
    else if (m_keys == Keys::Moment) list = &s.moments;
    else if (m_keys == Keys::Track && !m_open.empty()) list = &m_open.back()->keyframes;
    if (!list || list->empty()) Fail("'channel' outside a keyframe");
    return list->back();
}

// The pointer is set by a curve resource or an embedded channel curve and cleared by lines that
// start something else, so curve lines must follow their owner directly enough.
EmbeddedCurveRecord& SequencesBlock::LastCurve() {
    if (!m_curve) Fail("a curve line outside a curve (after 'resource curve' or a channel's 'embedded')");
    return *m_curve;
}

// Handles one line and updates the three pieces of state, m_open, m_keys and m_curve. Needs at
// least one token. A line that appends to a list must first drop or afterwards reset the pointers
// into that list, since growing a vector moves its elements.
void SequencesBlock::Line(const std::vector<Token>& t) {
    const std::string& item = t[0].text;
    if (IsWord(t[0], "sequence") || IsWord(t[0], "hole")) {
        // Adding a sequence can move the stored ones, so nothing may stay open across it. Tracks
        // without an 'endtrack' are closed here without an error.
        m_open.clear();
        m_keys = Keys::None;
        m_curve = nullptr;
        SequenceRecord s;
        if (IsWord(t[0], "hole")) {
            if (t.size() != 1) Fail("'hole' takes nothing");
            s.hole = true;
            m_sequences.push_back(s);
            return;
        }
        if (t.size() < 2 || (!t[1].quoted && !IsWord(t[1], "unnamed")))
            Fail("expected 'sequence \"NAME\"|unnamed [FIELD VALUE]...'");
        if (t[1].quoted) s.name = t[1].text;
        // The step is inside the loop because origin takes three tokens and other fields two: in
        // 'sequence "S" length 60 origin 10 20' i goes 2, 4, 7.
        for (size_t i = 2; i < t.size();) {
            const Token& k = t[i];
            if (i + 1 >= t.size()) Fail("'" + k.text + "' takes a value");
            if (IsWord(k, "origin")) {
                if (i + 2 >= t.size()) Fail("'origin' takes X and Y");
                s.xOrigin = ParseInt32(t[i + 1]);
                s.yOrigin = ParseInt32(t[i + 2]);
                i += 3;
                continue;
            }
            const Token& v = t[i + 1];
            if (IsWord(k, "length")) s.length = float(ParseDouble(v));
            else if (IsWord(k, "loop")) s.loopMode = ParseInt32(v);
            else if (IsWord(k, "speed")) s.speed = float(ParseDouble(v));
            else if (IsWord(k, "speedtype")) s.speedType = ParseInt32(v);
            else if (IsWord(k, "volume")) s.volume = float(ParseDouble(v));
            else if (IsWord(k, "pad")) s.pad = uint32_t(ParseInt(v, 0, 3, "a padding of 0 to 3 bytes"));
            else Fail("unknown sequence field '" + k.text + "'");
            i += 2;
        }
        m_sequences.push_back(s);
        return;
    }
    // All items below need a real sequence; a hole is stored in the same list but takes no
    // content.
    if (m_sequences.empty() || m_sequences.back().hole) Fail("'" + item + "' outside a sequence");
    SequenceRecord& s = m_sequences.back();
    if (IsWord(t[0], "message") || IsWord(t[0], "moment")) {
        // These keyframes belong to the sequence itself, so open tracks are closed and a track
        // line after them starts at the top level again.
        m_open.clear();
        m_curve = nullptr;
        const bool message = IsWord(t[0], "message");
        (message ? s.messages : s.moments).push_back(ParseKeyframe(t));
        m_keys = message ? Keys::Message : Keys::Moment;
        return;
    }
    if (IsWord(t[0], "event")) {
        if (t.size() != 3) Fail("expected 'event KIND \"FUNCTION\"|null'");
        // Goes to the sequence even inside a track, and leaves the open track, keyframe and curve
        // as they are.
        s.events.push_back(SequenceRecord::Event{ParseInt32(t[1]), TextOrNull(t[2], "function name")});
        return;
    }
    if (IsWord(t[0], "track")) {
        // track MODEL|"RAW MODEL"|null "NAME"|unnamed [subtype N] [traits N] [creation N] [label "L"]
        if (t.size() < 3 || t.size() % 2 != 1) Fail("expected 'track MODEL \"NAME\"|unnamed [FIELD VALUE]...'");
        SequenceTrackRecord track;
        if (t[1].quoted) track.model = t[1].text;
        else if (!IsWord(t[1], "null")) track.model = "QV" + t[1].text;
        // A bare word such as RealTrack gets the prefix and must be a known model. Quoted text is
        // kept unchecked, which allows unknown models; those have type 0 and can't take channels.
        if (track.model && !t[1].quoted && SequenceModelType(*track.model) == 0)
            Fail("unknown track model '" + t[1].text + "' (a quoted text is written as it stands)");
        if (t[2].quoted) track.name = t[2].text;
        else if (!IsWord(t[2], "unnamed")) Fail("a track name is a quoted text or unnamed");
        for (size_t i = 3; i < t.size(); i += 2) {
            const Token& v = t[i + 1];
            if (IsWord(t[i], "subtype")) track.subType = ParseInt32(v);
            else if (IsWord(t[i], "traits")) track.traits = ParseInt32(v);
            else if (IsWord(t[i], "creation")) track.creationOnly = uint32_t(ParseInt(v, 0, 0xFFFFFFFFll, "a flag"));
            else if (IsWord(t[i], "label") && v.quoted) track.label = v.text;
            else Fail("unknown track field '" + t[i].text + "'");
        }
        m_curve = nullptr;
        m_keys = Keys::None;
        std::vector<SequenceTrackRecord>& list = m_open.empty() ? s.tracks : m_open.back()->children;
        list.push_back(std::move(track));
        // The address is taken after the push, when the element is in its final place. Pointers to
        // the outer tracks stay valid, because a list can only grow again once the track open in
        // it has been closed.
        m_open.push_back(&list.back());
        return;
    }
    if (IsWord(t[0], "endtrack")) {
        if (t.size() != 1 || m_open.empty()) Fail("'endtrack' without an open track");
        m_open.pop_back();
        m_curve = nullptr;
        // The parent is open again, but its earlier keyframe isn't: a channel line now needs a new
        // 'keyframe' first.
        m_keys = Keys::None;
        return;
    }
    if (IsWord(t[0], "tag")) {
        // tag KIND [ID|"LABEL"] (an id or label for kind 0 only)
        SequenceTrackRecord& track = OpenTrack();
        if (t.size() < 2 || t.size() > 3) Fail("expected 'tag KIND [LINKED_ID|\"LABEL\"]'");
        SequenceTrackRecord::Tag tag;
        tag.kind = uint32_t(ParseInt(t[1], 0, 0xFFFFFFFFll, "a tag kind"));
        // Both sides must agree: 'tag 0 "arm"' and 'tag 1' pass, 'tag 0' and 'tag 1 5' fail.
        if ((tag.kind == 0) != (t.size() == 3)) Fail("a tag of kind 0 names its linked track; other kinds nothing");
        if (t.size() == 3) {
            if (t[2].quoted) tag.linkLabel = t[2].text;
            else tag.linkId = ParseInt32(t[2]);
        }
        track.tags.push_back(tag);
        return;
    }
    if (IsWord(t[0], "resource")) {
        // resource curve | "TYPE" | null
        SequenceTrackRecord& track = OpenTrack();
        if (t.size() != 2) Fail("expected 'resource curve|\"TYPE\"|null'");
        SequenceTrackRecord::Resource r;
        if (IsWord(t[1], "curve")) {
            r.typeName = "QVAnimCurve";
            r.curve = EmbeddedCurveRecord{};
        } else {
            r.typeName = TextOrNull(t[1], "type name");
        }
        track.resources.push_back(r);
        // Points at the stored copy, not the local r, which is gone after the return. Only
        // 'resource curve' opens a curve for the lines that follow; a quoted type name or null
        // closes the previous one.
        m_curve = track.resources.back().curve ? &*track.resources.back().curve : nullptr;
        return;
    }
    if (IsWord(t[0], "interpolation")) {
        if (t.size() != 2) Fail("expected 'interpolation N'");
        // Accepted on any track, but WriteTrack writes it only for real and colour tracks.
        OpenTrack().interpolation = ParseInt32(t[1]);
        return;
    }
    if (IsWord(t[0], "keyframe")) {
        SequenceTrackRecord& track = OpenTrack();
        track.keyframes.push_back(ParseKeyframe(t));
        m_keys = Keys::Track;
        m_curve = nullptr;
        return;
    }
    if (IsWord(t[0], "channel")) {
        SequenceKeyframeRecord& k = LastKeyframe();
        if (t.size() < 2) Fail("expected 'channel C VALUE...'");
        SequenceChannelRecord c;
        c.channel = ParseInt32(t[1]);
        // Adding a channel can move the earlier ones together with their embedded curves, so the
        // old pointer is dropped before the push.
        m_curve = nullptr;
        if (m_keys == Keys::Message) {
            // channel C "TEXT"|null...
            for (size_t i = 2; i < t.size(); ++i) c.messages.push_back(TextOrNull(t[i], "message"));
            k.channels.push_back(c);
            return;
        }
        if (m_keys == Keys::Moment) {
            // channel C "FUNCTION"|null [word N]
            if (t.size() != 3 && t.size() != 5) Fail("expected 'channel C \"FUNCTION\"|null [word N]'");
            c.text = TextOrNull(t[2], "function name");
            if (t.size() == 5) {
                if (!IsWord(t[3], "word")) Fail("expected 'word N'");
                c.unread = uint32_t(ParseInt(t[4], 0, 0xFFFFFFFFll, "a word"));
            }
            k.channels.push_back(c);
            return;
        }
        // LastKeyframe has passed and the message and moment cases have returned, so a track is
        // open here.
        const SequenceTrackRecord& track = OpenTrack();
        const int32_t type = track.model ? SequenceModelType(*track.model) : 0;
        switch (type) {
            case 2:  // channel C SOUND EMITTER MODE
                if (t.size() != 5) Fail("an audio channel is 'channel C SOUND EMITTER MODE'");
                for (int v = 0; v < 3; ++v) c.values[v] = ParseInt32(t[2 + size_t(v)]);
                break;
            case 3:
            case 4: {
                // channel C VALUE [curve INDEX] [embedded]
                if (t.size() < 3) Fail("expected 'channel C VALUE [curve INDEX] [embedded]'");
                if (type == 3) c.real = float(ParseDouble(t[2]));
                else c.colour = uint32_t(ParseInt(t[2], 0, 0xFFFFFFFFll, "a colour"));
                // '++i' takes the index along with its word: in 'channel 0 1.5 curve 2 embedded' i
                // is 3 for curve, then 5 for embedded. A final 'curve' without an index is
                // reported as unknown.
                for (size_t i = 3; i < t.size(); ++i) {
                    if (IsWord(t[i], "curve") && i + 1 < t.size()) c.curveIndex = ParseInt32(t[++i]);
                    else if (IsWord(t[i], "embedded")) c.curve = EmbeddedCurveRecord{};
                    else Fail("unknown channel field '" + t[i].text + "'");
                }
                break;
            }
            case 6:  // channel C "TEXT"|null
                if (t.size() != 3) Fail("a string channel is 'channel C \"TEXT\"|null'");
                c.text = TextOrNull(t[2], "text");
                break;
            case 1: case 5: case 7: case 13: case 14:  // channel C VALUE
                if (t.size() != 3) Fail("expected 'channel C VALUE'");
                c.values[0] = ParseInt32(t[2]);
                break;
            // Reached by type 0 and types 8 to 11, the same ones for which WriteTrack leaves the
            // keyframes out.
            default:
                Fail("this track has no keyframes");
        }
        k.channels.push_back(c);
        // As with resources, the pointer has to lead to the channel inside the keyframe, not to
        // the local c.
        if (k.channels.back().curve) m_curve = &*k.channels.back().curve;
        return;
    }
    if (IsWord(t[0], "cchannel")) {
        // cchannel "NAME"|unnamed [type N] [iterations N]
        EmbeddedCurveRecord& curve = LastCurve();
        // Growing the channel list is harmless to m_curve, which points at the curve that owns the
        // list, so channel and point lines can alternate freely.
        curve.channels.push_back(ParseCurveChannelLine(t, "cchannel", "curve channel"));
        return;
    }
    if (IsWord(t[0], "cpoint")) {
        EmbeddedCurveRecord& curve = LastCurve();
        if (curve.channels.empty()) Fail("'cpoint' outside a curve channel");
        curve.channels.back().points.push_back(ParseCurvePointLine(t, "cpoint"));
        return;
    }
    Fail("unknown sequences item '" + item + "'");
}

// Returns the block's own list by reference, so it lives no longer than the block. The pointers
// into it are cleared because the caller may change the list.
std::vector<SequenceRecord>& SequencesBlock::Finish() {
    m_open.clear();
    m_curve = nullptr;
    return m_sequences;
}

}  // namespace gamepack
