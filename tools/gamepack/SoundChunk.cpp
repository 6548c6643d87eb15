/*
 * Writes the sound, audio and audio-group chunks and parses the description lines that fill them.
 * The three writers follow one scheme: make a label for each entry, write the offset list, then
 * bind each label where its entry begins, with holes and 'none' entries skipped. The blocks only
 * collect entries in line order, and that order is the index of an entry in its chunk. MakeWave
 * builds the bytes for the audio entries that are described by numbers instead of by a file.
 */
#include "gamepack/SoundChunk.h"

#include <fstream>
#include <iterator>

#include "gamepack/Error.h"

namespace gamepack {

void WriteSoundChunk(FormWriter& form, const std::vector<SoundRecord>& sounds) {
    ByteWriter& out = form.Out();
    form.BeginChunk("SOND");
    std::vector<ByteWriter::Label> records;
    for (const SoundRecord& s : sounds) records.push_back(s.hole ? ByteWriter::kNone : out.NewLabel("sound " + s.name));
    out.OffsetList(records);
    for (size_t i = 0; i < sounds.size(); ++i) {
        const SoundRecord& s = sounds[i];
        if (s.hole) continue;
        // Nine words follow, 36 bytes, so the records need no padding between them.
        out.Bind(records[i]);
        form.StringOffset(s.name);
        out.I32(s.kind);
        out.U32(0);
        form.StringOffset(s.fileName);
        out.U32(0);
        out.F32(s.volume);
        // A constant 1.0 for each sound; no field of SoundRecord changes it.
        out.F32(1.0f);
        out.I32(s.group);
        out.I32(s.audioFile);
    }
    form.EndChunk();
}

void WriteAudioChunk(FormWriter& form, const std::vector<AudioEntry>& entries) {
    ByteWriter& out = form.Out();
    form.BeginChunk("AUDO");
    std::vector<ByteWriter::Label> labels;
    for (const AudioEntry& e : entries) labels.push_back(e.none ? ByteWriter::kNone : out.NewLabel("audio entry"));
    out.OffsetList(labels);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].none) continue;
        // The bytes before may end anywhere: a 5-byte entry takes 9 bytes with its length word, so
        // 3 bytes of padding precede the next one. Aligning comes before Bind so that the offset
        // skips the padding, which the entry's length does not count either.
        out.AlignTo(4);
        out.Bind(labels[i]);
        out.U32(uint32_t(entries[i].bytes.size()));
        out.Append(entries[i].bytes);
    }
    form.EndChunk();
}

std::vector<uint8_t> WriteAudioGroupFile(const std::vector<AudioEntry>& entries) {
    FormWriter form;
    WriteAudioChunk(form, entries);
    return form.Finish();
}

// Groups have no holes, so every name gets a record, a single word with the offset of its string.
void WriteAudioGroupChunk(FormWriter& form, const std::vector<std::string>& names) {
    ByteWriter& out = form.Out();
    form.BeginChunk("AGRP");
    std::vector<ByteWriter::Label> records;
    for (const std::string& name : names) records.push_back(out.NewLabel("group " + name));
    out.OffsetList(records);
    for (size_t i = 0; i < names.size(); ++i) {
        out.Bind(records[i]);
        form.StringOffset(names[i]);
    }
    form.EndChunk();
}

// Expects 8 or 16 bits: any value but 8 writes two bytes a sample, while the sizes are computed
// from `bits`.
std::vector<uint8_t> MakeWave(int32_t channels, int32_t bits, int32_t rate, const std::vector<int32_t>& samples) {
    ByteWriter w;
    const uint32_t bytesPerSample = uint32_t(bits / 8);
    const uint32_t dataSize = uint32_t(samples.size()) * bytesPerSample;
    w.Tag("RIFF");
    // The RIFF size counts what follows its own 8 bytes: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data header. Eight 16-bit samples make 16 data bytes, a size of 52 and a file of
    // 60 bytes.
    w.U32(36 + dataSize);
    w.Tag("WAVE");
    w.Tag("fmt ");
    w.U32(16);
    // Format 1 is integer PCM.
    w.U16(1);
    w.U16(uint16_t(channels));
    w.U32(uint32_t(rate));
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    w.U32(uint32_t(rate) * uint32_t(channels) * bytesPerSample);
    w.U16(uint16_t(uint32_t(channels) * bytesPerSample));
    w.U16(uint16_t(bits));
    w.Tag("data");
    w.U32(dataSize);
    for (int32_t s : samples) {
        if (bits == 8) w.U8(uint8_t(s));
        else w.U16(uint16_t(s));
    }
    return w.Finish();
}

void SoundsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        SoundRecord hole;
        hole.hole = true;
        m_sounds.push_back(hole);
        return;
    }
    if (!IsWord(t[0], "sound")) Fail("unknown sounds item '" + t[0].text + "'");
    // Fields come in pairs after the name, so the count is even and t[i + 1] exists in the loop. A
    // repeated field overrides the earlier one.
    if (t.size() < 2 || !t[1].quoted || t.size() % 2 != 0) Fail("expected 'sound \"NAME\" [FIELD VALUE]...'");
    SoundRecord s;
    s.name = t[1].text;
    for (size_t i = 2; i < t.size(); i += 2) {
        const Token& k = t[i];
        const Token& v = t[i + 1];
        if (IsWord(k, "kind")) s.kind = ParseInt32(v);
        else if (IsWord(k, "file")) {
            if (!v.quoted) Fail("a file name is quoted");
            s.fileName = v.text;
        } else if (IsWord(k, "volume")) s.volume = float(ParseDouble(v));
        else if (IsWord(k, "group")) s.group = ParseInt32(v);
        else if (IsWord(k, "audio")) s.audioFile = ParseInt32(v);
        else Fail("unknown sound field '" + k.text + "'");
    }
    m_sounds.push_back(s);
}

// A known word with a wrong number of values falls through to the last branch, whose message lists
// all the forms.
void AudioBlock::Line(const std::vector<Token>& t) {
    AudioEntry e;
    if (IsWord(t[0], "none") && t.size() == 1) {
        e.none = true;
    } else if (IsWord(t[0], "wave") && t.size() == 6) {
        const int32_t channels = int32_t(ParseInt(t[1], 1, 2, "1 or 2 channels"));
        const int32_t bits = int32_t(ParseInt(t[2], 8, 16, "8 or 16 bits"));
        // ParseInt only bounds the range, so 9 to 15 still have to be refused.
        if (bits != 8 && bits != 16) Fail("a wave has 8 or 16 bits");
        const int32_t rate = int32_t(ParseInt(t[3], 1, 1000000, "a sample rate"));
        const int64_t frames = ParseInt(t[4], 0, 10000000, "a frame count");
        const int32_t value = int32_t(ParseInt(t[5], -32768, 65535, "a sample value"));
        // `frames` is 64-bit, and the limits above keep the product at 20000000 samples or fewer.
        e.bytes = MakeWave(channels, bits, rate, std::vector<int32_t>(size_t(frames * channels), value));
    } else if (IsWord(t[0], "hex")) {
        // Digits may be split over several tokens, but a pair cannot span two of them. A bare
        // 'hex' makes an entry of length 0, which still gets an offset, unlike 'none'.
        for (size_t i = 1; i < t.size(); ++i) {
            const std::string& text = t[i].text;
            if (t[i].quoted || text.size() % 2 != 0) Fail("hex bytes come in pairs of digits: '" + text + "'");
            for (size_t j = 0; j < text.size(); j += 2)
                e.bytes.push_back(uint8_t(ParseBits(Token{"0x" + text.substr(j, 2), false}, 8, "hexadecimal digits")));
        }
    } else if (IsWord(t[0], "file") && t.size() == 2) {
        // A relative path starts from the base folder; an absolute one replaces it. The content is
        // stored as read, with no check of its format.
        std::ifstream in(m_base / t[1].text, std::ios::binary);
        if (!in) Fail("cannot read file '" + (m_base / t[1].text).string() + "'");
        e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        Fail("expected 'wave CHANNELS BITS RATE FRAMES VALUE', 'hex ...', 'file PATH' or 'none'");
    }
    m_entries.push_back(std::move(e));
}

void AudioGroupsBlock::Line(const std::vector<Token>& t) {
    if (!IsWord(t[0], "group") || t.size() != 2 || !t[1].quoted) Fail("expected 'group \"NAME\"'");
    m_names.push_back(t[1].text);
}

}  // namespace gamepack
