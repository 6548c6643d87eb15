// The "sequences" and "spritesequence" description blocks: the SEQN chunk's record layout where the
// player's reading depends on it (a record off the 4-byte grid, the keyframe padding counted from
// the file start, link ids counted over the whole file), and the blocks' errors. What the records
// mean is shown by the player's loader tests, which read files built from these blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuildError.h"
#include "FileReader.h"
#include "gamepack/Description.h"

namespace {

TEST(SequenceChunk, RecordOffTheGridPadsItsKeyframesFromTheFileStart) {
    const std::string text =
        "sequences 7\n"
        "  hole\n"
        "  sequence \"s\" length 30 pad 1\n"
        "  track RealTrack \"x\" subtype 14\n"
        "    interpolation 1\n"
        "    keyframe 2 length 3\n"
        "      channel 4 0.5\n"
        "  endtrack\n"
        "end\n"
        "strings\n";
    const std::vector<uint8_t> bytes = gamepack::BuildFromDescription(text, ".").bytes;
    const auto chunks = WalkChunks(bytes);
    ASSERT_EQ(chunks[0].tag, "SEQN");
    const uint32_t body = chunks[0].body;
    EXPECT_EQ(ReadU32(bytes, body), 7u);
    ASSERT_EQ(ReadU32(bytes, body + 4), 2u);
    EXPECT_EQ(ReadU32(bytes, body + 8), 0u);  // the hole
    const uint32_t record = ReadU32(bytes, body + 12);
    EXPECT_EQ(record, body + 16 + 1);  // after one byte of padding
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, record)), "s");
    EXPECT_EQ(ReadF32(bytes, record + 16), 30.0f);
    EXPECT_EQ(ReadU32(bytes, record + 32), 0u);  // no messages
    ASSERT_EQ(ReadU32(bytes, record + 36), 1u);  // one track
    const uint32_t track = record + 40;
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, track)), "QVRealTrack");
    EXPECT_EQ(ReadU32(bytes, track + 8), 14u);
    const uint32_t data = (track + 32 + 3) & ~3u;  // three bytes of padding
    EXPECT_EQ(data % 4, 0u);
    EXPECT_EQ(ReadU32(bytes, data), 1u);      // interpolation
    EXPECT_EQ(ReadU32(bytes, data + 4), 1u);  // one keyframe
    EXPECT_EQ(ReadF32(bytes, data + 8), 2.0f);
    EXPECT_EQ(ReadF32(bytes, data + 12), 3.0f);
    EXPECT_EQ(ReadU32(bytes, data + 24), 1u);  // one channel
    EXPECT_EQ(ReadU32(bytes, data + 28), 4u);
    EXPECT_EQ(ReadF32(bytes, data + 32), 0.5f);
    EXPECT_EQ(ReadU32(bytes, data + 36), 0u);           // no embedded curve
    EXPECT_EQ(ReadU32(bytes, data + 40), 0xFFFFFFFFu);  // curve index -1
    EXPECT_EQ(ReadU32(bytes, data + 44), 0u);           // no events
    EXPECT_EQ(ReadU32(bytes, data + 48), 0u);           // no moments
}

TEST(SequenceChunk, LinkLabelsNameIdsInConstructionOrderOverTheFile) {
    // An embedded sequence's two tracks take ids 0 and 1 (the sprites come first), the chunk's
    // group 2 and its child 3; the last track links to the child and to the embedded child.
    const std::string text =
        "header GEN8\n  major 2\nend\n"
        "spritesequence \"e\"\n"
        "  sequence \"e\"\n"
        "  track GroupTrack \"g0\"\n"
        "    track GroupTrack \"g1\" label \"inner\"\n"
        "    endtrack\n"
        "  endtrack\n"
        "end\n"
        "sprites newer\n"
        "  sprite \"spr\" layout extended version 2 sequence \"e\"\n"
        "end\n"
        "sequences\n"
        "  sequence \"s\"\n"
        "  track GroupTrack \"a\"\n"
        "    track GroupTrack \"b\" label \"b\"\n"
        "    endtrack\n"
        "  endtrack\n"
        "  track GroupTrack \"c\"\n"
        "    tag 0 \"b\"\n"
        "    tag 0 \"inner\"\n"
        "  endtrack\n"
        "end\n"
        "strings\n";
    const std::vector<uint8_t> bytes = gamepack::BuildFromDescription(text, ".").bytes;
    const auto chunks = WalkChunks(bytes);
    ASSERT_EQ(chunks[2].tag, "SEQN");
    const uint32_t record = ReadU32(bytes, chunks[2].body + 8);
    uint32_t at = record + 36;
    ASSERT_EQ(ReadU32(bytes, at), 2u);
    at += 4 + 32 + 32;  // track "a" and its child
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, at + 4)), "c");
    ASSERT_EQ(ReadU32(bytes, at + 20), 2u);  // two tags
    EXPECT_EQ(ReadU32(bytes, at + 32), 0u);
    EXPECT_EQ(ReadU32(bytes, at + 36), 3u);
    EXPECT_EQ(ReadU32(bytes, at + 40), 0u);
    EXPECT_EQ(ReadU32(bytes, at + 44), 1u);
    // The sprite's sequence offset names the word before the embedded record.
    const uint32_t sprite = ReadU32(bytes, chunks[1].body + 4);
    const uint32_t offset = ReadU32(bytes, sprite + 76);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, offset + 4)), "e");
}

TEST(SequenceChunk, BlockErrorsNameTheLine) {
    const BuildErrorCase cases[] = {
        {"sequences\n  track GroupTrack \"g\"\nend\n", "line 2: 'track' outside a sequence"},
        {"sequences\n  sequence s\nend\n", "line 2: expected 'sequence \"NAME\"|unnamed"},
        {"sequences\n  sequence \"s\" speedy 3\nend\n", "line 2: unknown sequence field 'speedy'"},
        {"sequences\n  sequence \"s\"\n  track Wheel \"w\"\nend\n", "line 3: unknown track model 'Wheel'"},
        {"sequences\n  sequence \"s\"\n  endtrack\nend\n", "line 3: 'endtrack' without an open track"},
        {"sequences\n  sequence \"s\"\n  channel 0 1\nend\n", "line 3: 'channel' outside a keyframe"},
        {"sequences\n  sequence \"s\"\n  track GroupTrack \"g\"\n  tag 0\nend\n",
         "line 4: a tag of kind 0 names its linked track"},
        {"sequences\n  sequence \"s\"\n  track GroupTrack \"g\"\n  keyframe 0\n  channel 0 1\nend\n",
         "line 5: this track has no keyframes"},
        {"sequences\n  sequence \"s\"\n  track AudioTrack \"a\"\n  keyframe 0\n  channel 0 1\nend\n",
         "line 5: an audio channel is 'channel C SOUND EMITTER MODE'"},
        {"sequences\n  sequence \"s\"\n  cpoint 0 1\nend\n", "line 3: a curve line outside a curve"},
        {"sequences\n  sequence \"s\"\n  track GroupTrack \"g\"\n  tag 0 \"nowhere\"\nend\nstrings\n",
         "no track labelled \"nowhere\""},
        {"sequences\n  sequence \"s\"\n  track GroupTrack \"g\" label \"l\"\n  endtrack\n"
         "  track GroupTrack \"h\" label \"l\"\nend\n",
         "track label \"l\" is used twice"},
        {"spritesequence \"e\"\n  hole\nend\n", "a 'spritesequence' block holds one sequence"},
        {"sprites newer\n  sprite \"s\" sequence \"none\"\nend\n",
         "no spritesequence \"none\" above the sprites"},
        {"spritesequence \"e\"\n  sequence \"e\"\nend\nsprites older\n  sprite \"s\" layout extended version "
         "2 sequence \"e\"\nend\n",
         "an embedded sequence needs a newer game"},
        {"rooms 17\n  seqelement \"e\" 0 0 0\nend\n", "line 2: 'seqelement' outside a seqlayer"},
    };
    ExpectBuildErrors(cases);
}

}  // namespace
