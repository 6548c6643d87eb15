// The configuration chunk writers through their description blocks: the header's fields for each
// format version, both options layouts, texture records and blobs, page items, languages and the
// code entries, plus the errors of bad blocks. Checked with the separate reader of FileReader.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuildError.h"
#include "FileReader.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"

namespace {

// No text in these tests names a file, so the base directory plays no part.
std::vector<uint8_t> Build(const std::string& text) { return gamepack::BuildFromDescription(text, ".").bytes; }

// Returns the first chunk with the tag. A missing one is recorded as a failure without stopping
// the test, and the caller goes on with an empty view whose body and size are 0.
ChunkView Find(const std::vector<uint8_t>& bytes, const std::string& tag) {
    for (const ChunkView& c : WalkChunks(bytes))
        if (c.tag == tag) return c;
    ADD_FAILURE() << "no chunk " << tag;
    return {};
}

}  // namespace

TEST(HeaderBlock, FieldsAndRoomOrderOfEachFormatVersion) {
    struct Case {
        int version;
        // Where the room list starts within the body; later versions put more fields before it, so
        // it moves from 44 to 128.
        uint32_t roomsAt;
        // The list takes 12 bytes, a count and two rooms, so up to version 13 the size is roomsAt
        // + 12, for example 100 + 12 = 112. From 14 on, 44 more bytes follow the list: 128 + 12 +
        // 44 = 184.
        uint32_t size;  // with two rooms
    };
    const Case cases[] = {{6, 44, 56},   {8, 100, 112},  {9, 100, 112},  {10, 104, 116}, {11, 112, 124},
                          {12, 120, 132}, {13, 124, 136}, {14, 128, 184}, {17, 128, 184}};
    for (const Case& c : cases) {
        // Older versions refuse the information flags, as the next test checks, so these lines are
        // added only from version 8 on.
        std::string info = c.version >= 8 ? "  info 0x8010\n  window 640 480\n" : "";
        std::vector<uint8_t> bytes = Build("header GEN8\n  version " + std::to_string(c.version) +
                                           "\n  project \"proj\"\n  display \"Shown\"\n  rooms 3 7\n  speed 50\n" +
                                           info + "  game_id 9\nend\nstrings\n");
        ChunkView h = Find(bytes, "GEN8");
        ASSERT_EQ(h.size, c.size) << c.version;
        EXPECT_EQ(bytes[h.body], 1);
        EXPECT_EQ(bytes[h.body + 1], c.version);
        EXPECT_EQ(TextAt(bytes, ReadU32(bytes, h.body + 40)), "proj");
        EXPECT_EQ(ReadU32(bytes, h.body + 20), 9u);
        EXPECT_EQ(ReadU32(bytes, h.body + c.roomsAt), 2u) << c.version;
        EXPECT_EQ(ReadU32(bytes, h.body + c.roomsAt + 4), 3u);
        EXPECT_EQ(ReadU32(bytes, h.body + c.roomsAt + 8), 7u);
        if (c.version >= 8) {
            EXPECT_EQ(ReadU32(bytes, h.body + 44), 2u);  // the major version
            EXPECT_EQ(ReadU32(bytes, h.body + 60), 640u);
            EXPECT_EQ(ReadU32(bytes, h.body + 68), 0x8010u);
        }
        // The display name takes the word at 100 from version 10 on, which is what pushes the room
        // list from 100 to 104.
        if (c.version >= 10) {
            EXPECT_EQ(TextAt(bytes, ReadU32(bytes, h.body + 100)), "Shown");
        }
        if (c.version >= 14) {
            float speed;
            // This part comes after the room list, so its place depends on the number of rooms.
            // With two rooms the list ends at 140, and the speed is the last word of the 184-byte
            // body, at 180. Its bits are copied into a float because it is stored as one.
            uint32_t bits = ReadU32(bytes, h.body + 172 + 8);
            std::memcpy(&speed, &bits, 4);
            EXPECT_EQ(speed, 50.0f);
            // The text never sets this word, so this is the default, in the last place before the
            // room list at 128.
            EXPECT_EQ(ReadU32(bytes, h.body + 124), 6502u);
        }
    }
}

TEST(HeaderBlock, SizeCutsTheBodyAndBadLinesAreErrors) {
    std::vector<uint8_t> bytes = Build("header GENL\n  size 40\nend\n");
    // A 40-byte body ends just before the project name at 40. No string is referred to, so the
    // text can do without a 'strings' line.
    EXPECT_EQ(Find(bytes, "GENL").size, 40u);
    EXPECT_EQ(BuildError("header GEN9\nend\n"), "line 1: a header chunk is GEN8, GEN7 or GENL, not 'GEN9'");
    EXPECT_EQ(BuildError("header GEN8\n  colour 3\nend\n"), "line 2: unknown header item 'colour'");
    // The line named is the one with 'end', not the one with 'info': the version and the flags are
    // compared once the block is complete.
    EXPECT_EQ(BuildError("header GEN8\n  version 7\n  info 1\nend\n"),
              "line 4: headers before format 8 have no information flags");
    EXPECT_EQ(BuildError("header GEN8\n"), "line 1: block without 'end'");
}

// A new instance takes the header's counter plus one, so a counter below an id the rooms place
// would hand that id out a second time: left to the tool, both counters follow the rooms.
TEST(HeaderBlock, InstanceAndTileCountersFollowTheRoomsUnlessGiven) {
    struct Case {
        const char* headerItems;
        const char* roomItems;
        uint32_t lastInstance, lastTile;
    };
    // With no rooms the counters take their defaults. Otherwise the highest placed id counts, so
    // 100007 wins although 100003 comes later, and ids below the default do not lower it. A
    // counter given in the text is kept as it is, even when a room holds a higher id.
    const Case cases[] = {
        {"", "", 100000u, 10000000u},
        {"", "  instance 0 0 0 100007\n  instance 0 0 0 100003\n  tile 0 0 0 0 0 8 8 0 10000012\n",
         100007u, 10000012u},
        {"", "  instance 0 0 0 5\n  tile 0 0 0 0 0 8 8 0 9\n", 100000u, 10000000u},
        {"  last_instance 200\n", "  instance 0 0 0 100007\n", 200u, 10000000u},
        {"  last_tile 300\n", "  tile 0 0 0 0 0 8 8 0 10000012\n", 100000u, 300u},
    };
    for (const Case& c : cases) {
        // The header stands before the rooms in the text, so its counters depend on a block that
        // comes later.
        std::vector<uint8_t> bytes = Build(std::string("header GEN8\n  version 15\n") + c.headerItems +
                                           "end\nrooms 17\n  room \"r\"\n" + c.roomItems + "end\nstrings\n");
        ChunkView h = Find(bytes, "GEN8");
        EXPECT_EQ(ReadU32(bytes, h.body + 12), c.lastInstance) << c.headerItems << c.roomItems;
        EXPECT_EQ(ReadU32(bytes, h.body + 16), c.lastTile) << c.headerItems << c.roomItems;
    }
}

TEST(OptionsBlock, WordPerOptionLayout) {
    std::vector<uint8_t> bytes = Build(
        "options words\n  flags 2 15 23\n  option_a 5\n  window_colour 0x123456\n  option_d 1\n"
        "  constant \"@@SleepMargin\" \"3\"\nend\nstrings\n");
    ChunkView o = Find(bytes, "OPTN");
    // The fixed part is 144 bytes, ending with the constant count at 140. The single constant adds
    // two string offsets, its name and its value.
    ASSERT_EQ(o.size, 144u + 8);
    // Flag words do not lie at four times the flag number: flags 2, 15 and 23 are found at 8, 88
    // and 136, with other options between them. Flag 0 was not given, so its word stays 0.
    EXPECT_EQ(ReadU32(bytes, o.body + 8), 1u);
    EXPECT_EQ(ReadU32(bytes, o.body + 88), 1u);
    EXPECT_EQ(ReadU32(bytes, o.body + 136), 1u);
    EXPECT_EQ(ReadU32(bytes, o.body + 0), 0u);
    EXPECT_EQ(ReadU32(bytes, o.body + 20), 5u);
    EXPECT_EQ(ReadU32(bytes, o.body + 32), 0x123456u);
    EXPECT_EQ(ReadU32(bytes, o.body + 112), 1u);
    EXPECT_EQ(ReadU32(bytes, o.body + 140), 1u);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, o.body + 144)), "@@SleepMargin");
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, o.body + 148)), "3");
    // Here every flag needs a word of its own, so flag 28 has nowhere to go, while the other
    // layout below stores it as a bit.
    EXPECT_EQ(BuildError("options words\n  flags 28\nend\n"),
              "line 2: flag 28 has no word in the word-per-option layout");
}

TEST(OptionsBlock, FlagWordLayout) {
    std::vector<uint8_t> bytes =
        Build("options flagword\n  layout_version 3\n  flags 2 28\n  option_b 4\n  kept_string \"k\"\nend\nstrings\n");
    ChunkView o = Find(bytes, "OPTN");
    ASSERT_EQ(o.size, 64u);
    // The first word is all ones in this layout, where the word-per-option layout above has a
    // flag.
    EXPECT_EQ(ReadU32(bytes, o.body + 0), 0xFFFFFFFFu);
    EXPECT_EQ(ReadU32(bytes, o.body + 4), 3u);
    // Flags are single bits here, so 2 and 28 together give 0x10000004.
    EXPECT_EQ(ReadU32(bytes, o.body + 8), (1u << 2) | (1u << 28));
    EXPECT_EQ(ReadU32(bytes, o.body + 12), 0u);
    // The text leaves this word out, and also those at 20 and 56, so the values 100, 0xFFFFFF and
    // 255 are defaults.
    EXPECT_EQ(ReadU32(bytes, o.body + 16), 100u);
    EXPECT_EQ(ReadU32(bytes, o.body + 20), 0xFFFFFFu);
    EXPECT_EQ(ReadU32(bytes, o.body + 36), 4u);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, o.body + 52)), "k");
    EXPECT_EQ(ReadU32(bytes, o.body + 56), 255u);
    // The body ends with this word at 60, the constant count, which is 0 as the block lists none.
    EXPECT_EQ(ReadU32(bytes, o.body + 60), 0u);
}

TEST(TexturesBlock, RecordsPointAtTheirBlobsInsideTheChunk) {
    for (bool newer : {false, true}) {
        std::vector<uint8_t> bytes = Build(std::string("textures ") + (newer ? "new" : "old") +
                                           "\n  texture 1 0x55 hex 89504E47\n  texture 0 0 none\n  texture 0 2 hex AABB\nend\n");
        ChunkView t = Find(bytes, "TXTR");
        ASSERT_EQ(ReadU32(bytes, t.body), 3u);
        // The newer record has one more word before the blob's offset, the one holding 0x55, so
        // that offset moves from 4 to 8.
        const uint32_t blobField = newer ? 8 : 4;
        uint32_t r0 = ReadU32(bytes, t.body + 4);
        EXPECT_EQ(ReadU32(bytes, r0), 1u);
        if (newer) {
            EXPECT_EQ(ReadU32(bytes, r0 + 4), 0x55u);
        }
        uint32_t blob0 = ReadU32(bytes, r0 + blobField);
        EXPECT_EQ(bytes[blob0], 0x89);
        EXPECT_EQ(bytes[blob0 + 3], 0x47);
        // A texture without a blob has offset 0 and takes no room among the blobs.
        EXPECT_EQ(ReadU32(bytes, ReadU32(bytes, t.body + 8) + blobField), 0u);
        uint32_t blob2 = ReadU32(bytes, ReadU32(bytes, t.body + 12) + blobField);
        // Blobs lie end to end without alignment: the first is 4 bytes long, so the third
        // texture's blob starts 4 bytes after it.
        EXPECT_EQ(blob2, blob0 + 4);
        // The last blob has 2 bytes and closes the chunk, so no padding follows it.
        EXPECT_EQ(blob2 + 2, t.body + t.size);
    }
}

TEST(PagesAndLanguages, Layouts) {
    std::vector<uint8_t> bytes = Build(
        "pages\n  page 1 2 3 4 5 6 7 8 9 10 11\n  page 0 0 0 0 0 0 0 0 0 0 0xFFFF\nend\n"
        "languages\n  entries \"k1\" \"k2\"\n  language \"en\" \"US\" \"a\" \"b\"\n  language \"en\" none \"c\" none\nend\n"
        "strings\n");
    ChunkView p = Find(bytes, "TPAG");
    ASSERT_EQ(ReadU32(bytes, p.body), 2u);
    uint32_t item0 = ReadU32(bytes, p.body + 4);
    EXPECT_EQ(bytes[item0], 1);
    // An item is eleven 16-bit values, 22 bytes, so the eleventh starts at 20.
    EXPECT_EQ(bytes[item0 + 20], 11);
    // Items are packed, which places the second one 22 bytes on, at no multiple of 4 from the
    // first.
    EXPECT_EQ(ReadU32(bytes, p.body + 8), item0 + 22);
    ChunkView l = Find(bytes, "LANG");
    EXPECT_EQ(ReadU32(bytes, l.body + 4), 2u);
    EXPECT_EQ(ReadU32(bytes, l.body + 8), 2u);
    // Three header words and two entry names fill the first 20 bytes. Each language then takes 16
    // bytes for name, region and two texts, so they start at 20 and 36.
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, l.body + 16)), "k2");
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, l.body + 20)), "en");
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, l.body + 24)), "US");
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, l.body + 32)), "b");
    // The word 'none' writes 0 where an offset would stand; the second language's region is at 36
    // + 4 and its second text at 36 + 12.
    EXPECT_EQ(ReadU32(bytes, l.body + 40), 0u);  // region none
    EXPECT_EQ(ReadU32(bytes, l.body + 48), 0u);
    EXPECT_EQ(l.size, 12u + 8 + 2 * 16);
    EXPECT_EQ(BuildError("languages\n  entries \"k\"\n  language \"en\" \"US\"\nend\nstrings\n"),
              "line 4: a language has 0 texts for 1 entries");
}

TEST(CodesBlock, EntriesOfBothLayoutsAndThePlacements) {
    // Both entries use the same asm block, which stands after the 'strings' line, so a name may be
    // used before its block appears.
    const char* text =
        "codes 15\n  entry \"main\" main\n  entry \"second\" main start 4 locals 2 args 1 flags 4\nend\nstrings\n"
        "asm main\n  push.e 1\n  popz.v\n  exit.i\nend\n";
    gamepack::BuiltFile built = gamepack::BuildFromDescription(text, ".");
    ChunkView c = Find(built.bytes, "CODE");
    ASSERT_EQ(ReadU32(built.bytes, c.body), 2u);
    // Two entries share one copy of the code, so the block is placed once.
    ASSERT_EQ(built.codePlacements["main"].size(), 1u);
    uint32_t second = ReadU32(built.bytes, c.body + 8);
    EXPECT_EQ(TextAt(built.bytes, ReadU32(built.bytes, second)), "second");
    EXPECT_EQ(ReadU32(built.bytes, second + 16), 4u);
    // The word at 12 is a signed distance from that word's own position to the code, which may lie
    // before the record, so the sum is done in 64 bits. It leads to the start of the block even
    // for this entry, whose own start of 4 is kept apart at 16.
    EXPECT_EQ(int64_t(second) + 12 + int32_t(ReadU32(built.bytes, second + 12)), built.codePlacements["main"][0]);
    EXPECT_EQ(BuildError("codes 14\n  entry \"m\" nowhere\nend\nstrings\n"), "line 3: no asm block named 'nowhere'");
}

TEST(ScriptsBlock, RecordsHolesAndTheConstructorBit) {
    std::vector<uint8_t> bytes =
        Build("scripts\n  script \"txl_Script_a\" code 3 constructor\n  empty\n  script \"txl_Script_b\" code 4\nend\n"
              "strings\n");
    ChunkView s = Find(bytes, "SCPT");
    ASSERT_EQ(ReadU32(bytes, s.body), 3u);
    // An empty entry keeps its slot, so the script after it is still the third.
    EXPECT_EQ(ReadU32(bytes, s.body + 8), 0u);  // the empty entry
    const uint32_t first = ReadU32(bytes, s.body + 4), third = ReadU32(bytes, s.body + 12);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, first)), "txl_Script_a");
    // The constructor mark is the top bit of the code number: 3 becomes 0x80000003, while the
    // plain script keeps 4.
    EXPECT_EQ(ReadU32(bytes, first + 4), 0x80000003u);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, third)), "txl_Script_b");
    EXPECT_EQ(ReadU32(bytes, third + 4), 4u);
    EXPECT_EQ(BuildError("scripts\n  script \"a\" code 1 maybe\nend\nstrings\n"),
              "line 2: expected 'script NAME code N [constructor]', 'script \"NAME\" N' or 'empty'");
}

TEST(ReferencesBlocks, VariablesAndFunctionsOfThePlacedCode) {
    const char* text =
        "codes 17\n  entry \"main\" main\nend\nvariables 17\n  globals 4\n  locals 2\nend\nfunctions 17\nend\n"
        "strings\nasm main\n  push.v self.x\n  call.i show_debug_message 1\n  popz.v\nend\n";
    gamepack::BuiltFile built = gamepack::BuildFromDescription(text, ".");
    ChunkView v = Find(built.bytes, "VARI");
    // Three header words and one 20-byte record, for the single variable x, make 32 bytes.
    EXPECT_EQ(v.size, 32u);
    EXPECT_EQ(ReadU32(built.bytes, v.body), 4u);
    EXPECT_EQ(ReadU32(built.bytes, v.body + 8), 2u);
    EXPECT_EQ(TextAt(built.bytes, ReadU32(built.bytes, v.body + 12)), "x");
    const uint32_t code = built.codePlacements["main"][0];
    // A variable's record ends with the file offset of the first instruction that uses it; push.v
    // opens the block, so that is the placement itself.
    EXPECT_EQ(ReadU32(built.bytes, v.body + 28), code);  // the first occurrence's instruction word
    ChunkView f = Find(built.bytes, "FUNC");
    EXPECT_EQ(ReadU32(built.bytes, f.body), 1u);
    EXPECT_EQ(TextAt(built.bytes, ReadU32(built.bytes, f.body + 4)), "show_debug_message");
    EXPECT_EQ(ReadU32(built.bytes, f.body + 8), 1u);
    // Functions differ from variables here, pointing at the operand instead of the instruction.
    // The push.v takes 8 bytes, so the call is at 8 and its operand at 12.
    EXPECT_EQ(ReadU32(built.bytes, f.body + 12), code + 12);  // the call's operand word
    // The same item is accepted in a variables block, so each block has its own set of items.
    EXPECT_EQ(BuildError("functions 17\n  globals 1\nend\n"), "line 2: unknown functions item 'globals'");
}
