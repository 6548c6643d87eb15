/*
 * Checks the room chunk from two sides. Some tests read words at fixed offsets in the built file,
 * following offsets from the chunk body to a room record and on to its lists. Others build one
 * room twice, from description text and from records filled in by hand, and compare the complete
 * files byte for byte. In those, a value the test leaves unset relies on the record's default
 * matching what the text produces. The rest feed in malformed lines and expect an Error.
 */
#include <gtest/gtest.h>

#include "FileReader.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"
#include "gamepack/RoomChunk.h"

namespace {

using namespace gamepack;

// Writes the rooms and then the string chunk, the same sequence as a description that ends with a
// strings line. The whole-file comparisons below depend on that match.
std::vector<uint8_t> Build(const std::vector<RoomRecord>& rooms, uint32_t version) {
    FormWriter form;
    WriteRoomChunk(form, rooms, version);
    form.AddStringChunk();
    return form.Finish();
}

TEST(RoomChunk, RecordLayoutListsAndHoles) {
    RoomRecord r;
    r.name = "rm_one";
    r.width = 320;
    r.flags = 5;
    r.layerFormat = 3;
    r.physics = true;
    r.gravityY = 9.8f;
    r.instances.resize(2);
    r.instances[1].id = 100007;
    RoomLayerRecord layer;
    layer.type = 2;
    layer.depth = -100;
    layer.instanceIds = {100007};
    r.layers = {layer};
    RoomRecord hole;
    hole.hole = true;
    // The hole goes first so that the real room sits at index 1: its offset is read from body + 8,
    // while the word at body + 4 must be zero.
    const std::vector<uint8_t> bytes = Build({hole, r}, 16);
    const auto chunks = WalkChunks(bytes);
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(chunks[0].tag, "ROOM");
    const uint32_t body = chunks[0].body;
    EXPECT_EQ(ReadU32(bytes, body), 2u);
    EXPECT_EQ(ReadU32(bytes, body + 4), 0u);
    const uint32_t rec = ReadU32(bytes, body + 8);
    EXPECT_EQ(ReadU32(bytes, rec + 8), 320u);
    // One word carries both values, flags in the low half and the layer format in the high half: 5
    // and 3 give 0x00030005.
    EXPECT_EQ(ReadU32(bytes, rec + 36), 5u | (3u << 16));
    EXPECT_EQ(ReadU32(bytes, rec + 56), 1u);
    float gy;
    const uint32_t gyBits = ReadU32(bytes, rec + 80);
    std::memcpy(&gy, &gyBits, 4);
    EXPECT_FLOAT_EQ(gy, 9.8f);
    // Lists are reached through an offset in the record and hold a count followed by one offset
    // per entry. The second instance is therefore found through instances + 8, with its id 12
    // bytes into its own record.
    const uint32_t instances = ReadU32(bytes, rec + 48);
    ASSERT_EQ(ReadU32(bytes, instances), 2u);
    EXPECT_EQ(ReadU32(bytes, ReadU32(bytes, instances + 8) + 12), 100007u);
    const uint32_t layers = ReadU32(bytes, rec + 88);
    ASSERT_EQ(ReadU32(bytes, layers), 1u);
    const uint32_t l = ReadU32(bytes, layers + 4);
    EXPECT_EQ(ReadU32(bytes, l + 8), 2u);
    EXPECT_EQ(int32_t(ReadU32(bytes, l + 12)), -100);
    // Instance ids are stored inside the layer record itself, a count at + 36 and the ids after
    // it, not behind another offset.
    EXPECT_EQ(ReadU32(bytes, l + 36), 1u);
    EXPECT_EQ(ReadU32(bytes, l + 40), 100007u);
    EXPECT_EQ(ReadU32(bytes, ReadU32(bytes, rec + 92)), 0u);  // an empty sequence list
}

TEST(RoomChunk, OlderFormatsHaveNoPhysicsBlock) {
    RoomRecord r;
    r.name = "rm";
    // Physics is switched on deliberately: format 5 must leave the block out even when the record
    // asks for it.
    r.physics = true;
    const std::vector<uint8_t> bytes = Build({r}, 5);
    const auto chunks = WalkChunks(bytes);
    const uint32_t rec = ReadU32(bytes, chunks[0].body + 4);
    // The background list follows the 56-byte record directly.
    EXPECT_EQ(ReadU32(bytes, rec + 40), rec + 56);
}

// The rooms block's instance layer line: name, id, depth and the instances it lists; it raises
// the room's layer format so that the list is written.
TEST(RoomChunk, RoomsBlockInstanceLayer) {
    // The room line gives no layer format and the layer line no type. The type 2 read below has to
    // come from the layer line, and the id list is present because that line raises the format.
    const std::vector<uint8_t> bytes = BuildFromDescription(
        "rooms 17\n  room \"rm\"\n  instance 0 0 0 100001\n  layer \"Instances\" 7 -5 100001\nend\nstrings\n", ".")
                                            .bytes;
    const auto chunks = WalkChunks(bytes);
    ASSERT_EQ(chunks[0].tag, "ROOM");
    const uint32_t rec = ReadU32(bytes, chunks[0].body + 4);
    const uint32_t layers = ReadU32(bytes, rec + 88);
    ASSERT_EQ(ReadU32(bytes, layers), 1u);
    const uint32_t l = ReadU32(bytes, layers + 4);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, l)), "Instances");
    EXPECT_EQ(ReadU32(bytes, l + 4), 7u);
    EXPECT_EQ(ReadU32(bytes, l + 8), 2u);
    EXPECT_EQ(int32_t(ReadU32(bytes, l + 12)), -5);
    EXPECT_EQ(ReadU32(bytes, l + 36), 1u);
    EXPECT_EQ(ReadU32(bytes, l + 40), 100001u);
    // The same kind of line with no room open has nothing to attach to and must be refused.
    EXPECT_THROW(BuildFromDescription("rooms 17\n  layer \"x\" 1 0\nend\nstrings\n", "."), Error);
}

}  // namespace

// The rooms block's layer line and layer format field write what the library writes for the same
// records.
TEST(RoomChunk, DescriptionLayersMatchTheLibrary) {
    const char* text =
        "rooms 17\n"
        "  room \"rm_a\" persistent true layerformat 2\n"
        "  instance 0 4 8 100001\n"
        "  layer \"things\" 5 -10 100001\n"
        "  layer \"empty\" 6 20\n"
        "end\nstrings\n";
    RoomRecord r;
    r.name = "rm_a";
    r.persistent = true;
    r.layerFormat = 2;
    r.instances.resize(1);
    r.instances[0].x = 4;
    r.instances[0].y = 8;
    r.instances[0].id = 100001;
    // The type isn't set on either layer, so the comparison also requires the record's default to
    // be the type a layer line writes.
    RoomLayerRecord things;
    things.name = "things";
    things.id = 5;
    things.depth = -10;
    things.instanceIds = {100001};
    // A layer without ids must still be written, with an empty list, and after the layer that
    // precedes it in the text.
    RoomLayerRecord empty;
    empty.name = "empty";
    empty.id = 6;
    empty.depth = 20;
    r.layers = {things, empty};
    EXPECT_EQ(BuildFromDescription(text, ".").bytes, Build({r}, 17));
}

// The room line's physics fields write the record's physics block as the library does.
TEST(RoomChunk, DescriptionPhysicsFieldsMatchTheLibrary) {
    const char* text =
        "rooms 17\n"
        "  room \"rm_p\" physics true gravityx 0.7 gravityy -10.9 pixelstometres 0.1\n"
        "end\nstrings\n";
    RoomRecord r;
    r.name = "rm_p";
    r.physics = true;
    // None of these decimals is exact in binary, so the bytes agree only if the text is converted
    // to the same float as the literal. The field spelled pixelstometres fills pixelsPerMetre.
    r.gravityX = 0.7f;
    r.gravityY = -10.9f;
    r.pixelsPerMetre = 0.1f;
    EXPECT_EQ(BuildFromDescription(text, ".").bytes, Build({r}, 17));
}

TEST(RoomChunk, DescriptionLayerErrors) {
    // Each text has one faulty layer line in an otherwise complete block, so the Error can be put
    // down to that line. The hole case shows that a hole closes the room before it.
    const char* bad[] = {
        "rooms 17\n  layer \"a\" 1 0\nend\nstrings\n",                    // before any room
        "rooms 17\n  hole\n  layer \"a\" 1 0\nend\nstrings\n",            // in a hole
        "rooms 17\n  room \"r\"\n  layer a 1 0\nend\nstrings\n",          // unquoted name
        "rooms 17\n  room \"r\"\n  layer \"a\" 1\nend\nstrings\n",        // no depth
        "rooms 17\n  room \"r\"\n  layer \"a\" 1 deep\nend\nstrings\n",   // not a number
    };
    for (const char* text : bad) EXPECT_THROW(BuildFromDescription(text, "."), Error) << text;
}

// The drawing lines of the rooms block (views, legacy slots and tiles, background and tile-map
// layers, colour and flags) write what the library writes for the same records.
TEST(RoomChunk, DescriptionDrawingLinesMatchTheLibrary) {
    const char* text =
        "rooms 17\n"
        "  room \"rm\" colour 255 showcolour false flags 1\n"
        "  view 1 0 0 640 480 0 0 320 240 32 32 -1 -1 0\n"
        "  background 1 0 2 5 6 1 0 0 0 1\n"
        "  tile 10 20 2 1 0 1 2 7 10000001\n"
        "  bglayer \"back\" 3 100 4 1 1 0 4294967295\n"
        "  tilelayer \"tiles\" 4 50 2 2 1 1 268435457\n"
        "end\nstrings\n";
    RoomRecord r;
    r.name = "rm";
    r.colour = 255;
    r.showColour = false;
    r.flags = 1;
    RoomViewRecord v;
    // The 14 numbers of a view line go into fields in the order written, and the 10 of a
    // background line do the same below.
    v.fields = {1, 0, 0, 640, 480, 0, 0, 320, 240, 32, 32, -1, -1, 0};
    r.views = {v};
    RoomBackgroundRecord b;
    b.fields = {1, 0, 2, 5, 6, 1, 0, 0, 0, 1};
    r.backgrounds = {b};
    // The tile line reads x, y, background, source left and top, width, height, depth and id. The
    // source top is 0 and stays at its default here.
    RoomTileRecordData t;
    t.x = 10;
    t.y = 20;
    t.backgroundIndex = 2;
    t.sourceLeft = 1;
    t.width = 1;
    t.height = 2;
    t.depth = 7;
    t.id = 10000001;
    r.tiles = {t};
    RoomLayerRecord back;
    back.name = "back";
    back.id = 3;
    back.depth = 100;
    back.type = 1;
    // After the id and depth, the line's five numbers fill entries 2 to 6; entries 0 and 1 keep
    // their defaults. The last number, 4294967295, doesn't fit a signed 32-bit value and must
    // arrive as 0xFFFFFFFF.
    back.background[2] = 4;
    back.background[3] = 1;
    back.background[4] = 1;
    back.background[5] = 0;
    back.background[6] = 0xFFFFFFFF;
    RoomLayerRecord tiles;
    tiles.name = "tiles";
    tiles.id = 4;
    tiles.depth = 50;
    tiles.type = 4;
    tiles.tileSet = 2;
    tiles.mapWidth = 2;
    tiles.mapHeight = 1;
    tiles.cells = {1, 268435457};
    r.layers = {back, tiles};
    // The text names no layer format, so the bglayer and tilelayer lines have to raise it to 2 for
    // the files to match.
    r.layerFormat = 2;
    EXPECT_EQ(BuildFromDescription(text, ".").bytes, Build({r}, 17));
    // A tile layer whose cells are not WIDTH x HEIGHT, and a short view line.
    EXPECT_THROW(BuildFromDescription("rooms 17\n  room \"r\"\n  tilelayer \"t\" 1 0 0 2 2 1\nend\nstrings\n", "."), Error);
    EXPECT_THROW(BuildFromDescription("rooms 17\n  room \"r\"\n  view 1 0 0\nend\nstrings\n", "."), Error);
}
