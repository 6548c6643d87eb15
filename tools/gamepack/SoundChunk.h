// Writers of the sound chunks and their description blocks: "SOND" (a count, one record offset
// per sound, 0 for a hole; 36-byte records {name, kind, 0, file name, 0, volume, 0, audio group,
// audio-file index}), "AUDO" (a count and entry offsets, 0 for none; each entry a byte length and
// the bytes of a WAVE or Ogg file) and "AGRP" (a count and group records {name}). Values are
// written as given, so tests can name audio files and groups that do not exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct SoundRecord {
    bool hole = false;
    std::string name;
    int32_t kind = 0;
    std::string fileName;
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audioFile = 0;
};

struct AudioEntry {
    bool none = false;  // offset 0
    std::vector<uint8_t> bytes;
};

void WriteSoundChunk(FormWriter& form, const std::vector<SoundRecord>& sounds);
void WriteAudioChunk(FormWriter& form, const std::vector<AudioEntry>& entries);
void WriteAudioGroupChunk(FormWriter& form, const std::vector<std::string>& names);

// An audio group file ("audiogroup%d.dat" beside the game): the "FORM" header and one "AUDO"
// chunk, so the chunk's tag lies at offset 8, its length at 12, its entry count at 16 and its
// entry offsets count from the start of the file. A description holding only an `audio` block
// packs the same file.
std::vector<uint8_t> WriteAudioGroupFile(const std::vector<AudioEntry>& entries);

// A RIFF WAVE file of integer PCM: `samples` holds the frames' samples interleaved (8-bit
// samples are written as their low byte).
std::vector<uint8_t> MakeWave(int32_t channels, int32_t bits, int32_t rate, const std::vector<int32_t>& samples);

// "sounds": `sound "NAME" [kind K] [file "F"] [volume V] [group G] [audio I]` and `hole`.
class SoundsBlock {
public:
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteSoundChunk(form, m_sounds); }

private:
    std::vector<SoundRecord> m_sounds;
};

// "audio": one entry a line: `wave CHANNELS BITS RATE FRAMES VALUE` (every sample VALUE),
// `hex ...`, `file PATH` or `none`.
class AudioBlock {
public:
    explicit AudioBlock(std::filesystem::path base) : m_base(std::move(base)) {}
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteAudioChunk(form, m_entries); }

private:
    std::filesystem::path m_base;
    std::vector<AudioEntry> m_entries;
};

// "audiogroups": `group "NAME"` lines.
class AudioGroupsBlock {
public:
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteAudioGroupChunk(form, m_names); }

private:
    std::vector<std::string> m_names;
};

}  // namespace gamepack
