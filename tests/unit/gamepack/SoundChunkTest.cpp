// The "sounds", "audio" and "audiogroups" description blocks and the "SOND", "AUDO" and "AGRP"
// chunks they write: record layout, holes, entries with offset 0, generated WAVE files, errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuildError.h"
#include "FileReader.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"
#include "gamepack/SoundChunk.h"

namespace {

TEST(SoundChunk, BlocksWriteRecordsEntriesAndGroups) {
    // The hole sits between two sounds to show that it keeps its place in the offset table, and
    // the second sound gives no fields, so its record shows the defaults.
    const std::string text =
        "sounds\n"
        "  sound \"snd_a\" kind 102 file \"a.ogg\" volume 0.5 group 1 audio 2\n"
        "  hole\n"
        "  sound \"snd_b\"\n"
        "end\n"
        "audio\n"
        "  wave 2 16 22050 3 -2\n"
        "  none\n"
        "  hex 4f676753\n"
        "end\n"
        "audiogroups\n"
        "  group \"audiogroup_default\"\n"
        "  group \"music\"\n"
        "end\n"
        "strings\n";
    const std::vector<uint8_t> bytes = gamepack::BuildFromDescription(text, ".").bytes;
    const auto chunks = WalkChunks(bytes);
    // One chunk for each of the three blocks and one for the strings, in the order of the text.
    ASSERT_EQ(chunks.size(), 4u);
    ASSERT_EQ(chunks[0].tag, "SOND");
    uint32_t body = chunks[0].body;
    ASSERT_EQ(ReadU32(bytes, body), 3u);
    // The body is a count followed by one offset per item, so item i is at body + 4 + 4 * i. The
    // hole is item 1 and has offset 0 instead of a record.
    EXPECT_EQ(ReadU32(bytes, body + 8), 0u);
    const uint32_t a = ReadU32(bytes, body + 4);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, a)), "snd_a");
    EXPECT_EQ(ReadU32(bytes, a + 4), 102u);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, a + 12)), "a.ogg");
    float volume;
    // The volume is stored as a float, so its bits are copied into one rather than converted as an
    // integer.
    const uint32_t bits = ReadU32(bytes, a + 20);
    std::memcpy(&volume, &bits, 4);
    EXPECT_EQ(volume, 0.5f);
    EXPECT_EQ(ReadU32(bytes, a + 28), 1u);
    EXPECT_EQ(ReadU32(bytes, a + 32), 2u);
    const uint32_t b = ReadU32(bytes, body + 12);
    EXPECT_EQ(ReadU32(bytes, b + 4), 0u);    // kind 0 by default
    EXPECT_EQ(ReadU32(bytes, b + 32), 0u);   // audio file 0

    ASSERT_EQ(chunks[1].tag, "AUDO");
    body = chunks[1].body;
    ASSERT_EQ(ReadU32(bytes, body), 3u);
    EXPECT_EQ(ReadU32(bytes, body + 8), 0u);
    const uint32_t wave = ReadU32(bytes, body + 4);
    // An entry is a length word and then the file's bytes, so offsets inside the WAVE file count
    // from wave + 4. The 12 bytes are 3 frames x 2 channels x 2 bytes.
    ASSERT_EQ(ReadU32(bytes, wave), 44u + 12u);  // header and 3 stereo 16-bit frames
    EXPECT_EQ(std::string(bytes.begin() + wave + 4, bytes.begin() + wave + 8), "RIFF");
    // In a WAVE file with the plain 44-byte header the sample rate is at 24, the data length at 40
    // and the first sample at 44.
    EXPECT_EQ(ReadU32(bytes, wave + 4 + 24), 22050u);
    EXPECT_EQ(ReadU32(bytes, wave + 4 + 40), 12u);
    // The value -2 is 0xFFFE in 16 bits, and one word covers the left and right samples of the
    // first frame.
    EXPECT_EQ(ReadU32(bytes, wave + 4 + 44), 0xFFFEFFFEu);
    const uint32_t ogg = ReadU32(bytes, body + 12);
    EXPECT_EQ(ReadU32(bytes, ogg), 4u);
    EXPECT_EQ(std::string(bytes.begin() + ogg + 4, bytes.begin() + ogg + 8), "OggS");

    ASSERT_EQ(chunks[2].tag, "AGRP");
    body = chunks[2].body;
    ASSERT_EQ(ReadU32(bytes, body), 2u);
    // Two steps lead to the name: the table's second slot gives the record, and the record's first
    // word gives the text.
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, ReadU32(bytes, body + 8))), "music");
}

TEST(SoundChunk, BlockErrorsNameTheLine) {
    // Lines count from 1, with the block's opening line as the first. A block that is never closed
    // is reported at its opening line, not where the text ends.
    const BuildErrorCase cases[] = {
        {"sounds\n  sound snd\nend\n", "line 2: expected 'sound \"NAME\" [FIELD VALUE]...'"},
        {"sounds\n  sound \"s\" pitch 2\nend\n", "line 2: unknown sound field 'pitch'"},
        {"sounds\n  sound \"s\" file f\nend\n", "line 2: a file name is quoted"},
        {"sounds\n  tone\nend\n", "line 2: unknown sounds item 'tone'"},
        {"audio\n  wave 3 16 1 1 1\nend\n", "line 2: 1 or 2 channels out of range: 3"},
        {"audio\n  wave 1 12 1 1 1\nend\n", "line 2: a wave has 8 or 16 bits"},
        {"audio\n  mp3\nend\n", "line 2: expected 'wave CHANNELS BITS RATE FRAMES VALUE'"},
        {"audiogroups\n  group g\nend\n", "line 2: expected 'group \"NAME\"'"},
        {"audio\n  none\n", "line 1: 'audio' without 'end'"},
    };
    ExpectBuildErrors(cases);
}

// The group file the player reads: tag at 8, chunk length at 12, entry count at 16, entry
// offsets from the start of the file, each entry {length, bytes}; the description form is the same.
TEST(SoundChunk, AnAudioGroupFileIsTheHeaderAndOneAudioChunk) {
    // An entry marked this way has no bytes and gets offset 0, but it still counts, so the entry
    // after it keeps index 1.
    gamepack::AudioEntry none;
    none.none = true;
    const std::vector<uint8_t> bytes = gamepack::WriteAudioGroupFile({none, {false, {1, 2, 3}}});
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FORM");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "AUDO");
    // The chunk length leaves out the 16 bytes before the body: the file's tag and length, then
    // the chunk's own tag and length.
    EXPECT_EQ(ReadU32(bytes, 12), bytes.size() - 16);
    EXPECT_EQ(ReadU32(bytes, 16), 2u);
    EXPECT_EQ(ReadU32(bytes, 20), 0u);
    // The offset is used as it stands, without adding the chunk's position, because it counts from
    // the start of the file.
    const uint32_t entry = ReadU32(bytes, 24);
    EXPECT_EQ(ReadU32(bytes, entry), 3u);
    EXPECT_EQ(bytes[entry + 4], 1);
    // The description has no "strings" line, so the audio chunk is the only one built. Comparing
    // whole files ties both ways of writing a group file together: a change to the header, table
    // or padding in just one of them fails here.
    EXPECT_EQ(bytes, gamepack::BuildFromDescription("audio\n  none\n  hex 010203\nend\n", ".").bytes);
}

}  // namespace
