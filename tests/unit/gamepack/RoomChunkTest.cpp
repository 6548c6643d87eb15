#include <gtest/gtest.h>

#include "FileReader.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"
#include "gamepack/RoomChunk.h"

namespace {

using namespace gamepack;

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
    const std::vector<uint8_t> bytes = Build({hole, r}, 16);
    const auto chunks = WalkChunks(bytes);
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(chunks[0].tag, "ROOM");
    const uint32_t body = chunks[0].body;
    EXPECT_EQ(ReadU32(bytes, body), 2u);
    EXPECT_EQ(ReadU32(bytes, body + 4), 0u);
    const uint32_t rec = ReadU32(bytes, body + 8);
    EXPECT_EQ(ReadU32(bytes, rec + 8), 320u);
    EXPECT_EQ(ReadU32(bytes, rec + 36), 5u | (3u << 16));
    EXPECT_EQ(ReadU32(bytes, rec + 56), 1u);
    float gy;
    const uint32_t gyBits = ReadU32(bytes, rec + 80);
    std::memcpy(&gy, &gyBits, 4);
    EXPECT_FLOAT_EQ(gy, 9.8f);
    const uint32_t instances = ReadU32(bytes, rec + 48);
    ASSERT_EQ(ReadU32(bytes, instances), 2u);
    EXPECT_EQ(ReadU32(bytes, ReadU32(bytes, instances + 8) + 12), 100007u);
    const uint32_t layers = ReadU32(bytes, rec + 88);
    ASSERT_EQ(ReadU32(bytes, layers), 1u);
    const uint32_t l = ReadU32(bytes, layers + 4);
    EXPECT_EQ(ReadU32(bytes, l + 8), 2u);
    EXPECT_EQ(int32_t(ReadU32(bytes, l + 12)), -100);
    EXPECT_EQ(ReadU32(bytes, l + 36), 1u);
    EXPECT_EQ(ReadU32(bytes, l + 40), 100007u);
    EXPECT_EQ(ReadU32(bytes, ReadU32(bytes, rec + 92)), 0u);  // an empty sequence list
}

TEST(RoomChunk, OlderFormatsHaveNoPhysicsBlock) {
    RoomRecord r;
    r.name = "rm";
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
    RoomLayerRecord things;
    things.name = "things";
    things.id = 5;
    things.depth = -10;
    things.instanceIds = {100001};
    RoomLayerRecord empty;
    empty.name = "empty";
    empty.id = 6;
    empty.depth = 20;
    r.layers = {things, empty};
    EXPECT_EQ(BuildFromDescription(text, ".").bytes, Build({r}, 17));
}

TEST(RoomChunk, DescriptionLayerErrors) {
    const char* bad[] = {
        "rooms 17\n  layer \"a\" 1 0\nend\nstrings\n",                    // before any room
        "rooms 17\n  hole\n  layer \"a\" 1 0\nend\nstrings\n",            // in a hole
        "rooms 17\n  room \"r\"\n  layer a 1 0\nend\nstrings\n",          // unquoted name
        "rooms 17\n  room \"r\"\n  layer \"a\" 1\nend\nstrings\n",        // no depth
        "rooms 17\n  room \"r\"\n  layer \"a\" 1 deep\nend\nstrings\n",   // not a number
    };
    for (const char* text : bad) EXPECT_THROW(BuildFromDescription(text, "."), Error) << text;
}
