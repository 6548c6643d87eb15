// The objects chunk writer and its description block: record layouts per format version, event
// lists with the code index at offset 32 of the first action, holes, parents and collision
// partners named in the description, and description errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamepack/Description.h"
#include "gamepack/Error.h"
#include "FileReader.h"

namespace {

using gamepack::BuildFromDescription;

const ChunkView& Find(const std::vector<ChunkView>& chunks, const char* tag) {
    for (const ChunkView& c : chunks)
        if (c.tag == tag) return c;
    throw std::runtime_error(std::string("no chunk ") + tag);
}

std::string NameAt(const std::vector<uint8_t>& bytes, uint32_t at) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at));
}

const char* kDescription = R"(
objects VERSION
  object "obj_parent" sprite 4 depth -10 solid true
  event create code 0
  event step end code 1
  event collision "obj_child" code 2
  hole
  object "obj_child" parent "obj_parent" visible false friction 0.5 point 1 2 point 3 4
  event alarm 3 code 5
end
strings
)";

std::vector<uint8_t> Build(uint32_t version) {
    std::string text = kDescription;
    text.replace(text.find("VERSION"), 7, std::to_string(version));
    return BuildFromDescription(text, ".").bytes;
}

// The first event record of type `type` of the object record whose events start at `lists`.
uint32_t EventRecord(const std::vector<uint8_t>& b, uint32_t lists, uint32_t type) {
    const uint32_t list = ReadU32(b, lists + 4 + 4 * type);
    return list ? ReadU32(b, list + 4) : 0;
}

TEST(ObjectChunk, RecordLayoutsOfEachFormat) {
    struct Case {
        uint32_t version;
        uint32_t eventsAtChild;  // from the child record's start
    };
    for (const Case c : {Case{5, 32}, Case{8, 68 + 16}, Case{9, 80 + 16}}) {
        SCOPED_TRACE(c.version);
        const std::vector<uint8_t> b = Build(c.version);
        const std::vector<ChunkView> chunks = WalkChunks(b);
        const ChunkView& objt = Find(chunks, "OBJT");
        ASSERT_EQ(ReadU32(b, objt.body), 3u);
        const uint32_t parent = ReadU32(b, objt.body + 4);
        EXPECT_EQ(ReadU32(b, objt.body + 8), 0u);  // the hole
        const uint32_t child = ReadU32(b, objt.body + 12);
        EXPECT_EQ(NameAt(b, ReadU32(b, parent)), "obj_parent");
        EXPECT_EQ(ReadU32(b, parent + 4), 4u);
        EXPECT_EQ(ReadU32(b, parent + 12), 1u);              // solid
        EXPECT_EQ(int32_t(ReadU32(b, parent + 16)), -10);    // depth
        EXPECT_EQ(ReadU32(b, child + 8), 0u);                // not visible
        EXPECT_EQ(ReadU32(b, child + 24), 0u);               // parent by name
        if (c.version >= 6) {
            EXPECT_EQ(ReadU32(b, child + 64), 2u);
            const uint32_t points = c.version >= 9 ? 80 : 68;
            EXPECT_EQ(ReadF32(b, child + points + 12), 4.0f);
            if (c.version >= 9) {
                EXPECT_EQ(ReadF32(b, child + 68), 0.5f);
            }
        }
        const uint32_t lists = child + c.eventsAtChild;
        const uint32_t alarm = EventRecord(b, lists, 2);
        ASSERT_NE(alarm, 0u);
        EXPECT_EQ(ReadU32(b, alarm), 3u);
        EXPECT_EQ(ReadU32(b, alarm + 4), 1u);  // one action
        EXPECT_EQ(ReadU32(b, ReadU32(b, alarm + 8) + 32), 5u);
    }
}

TEST(ObjectChunk, StepKindsAndCollisionPartnersByName) {
    const std::vector<uint8_t> b = Build(9);
    const std::vector<ChunkView> chunks = WalkChunks(b);
    const ChunkView& objt = Find(chunks, "OBJT");
    const uint32_t parent = ReadU32(b, objt.body + 4);
    const uint32_t lists = parent + 80;
    EXPECT_EQ(ReadU32(b, EventRecord(b, lists, 3)), 2u);  // step end
    EXPECT_EQ(ReadU32(b, EventRecord(b, lists, 4)), 2u);  // collision with object 2
    EXPECT_EQ(ReadU32(b, ReadU32(b, EventRecord(b, lists, 4) + 8) + 32), 2u);
    EXPECT_EQ(ReadU32(b, ReadU32(b, lists + 4 + 4 * 1)), 0u);  // an empty destroy list
}

TEST(ObjectChunk, DescriptionErrors) {
    const char* bad[] = {
        "objects 9\n  event create code 0\nend\nstrings\n",
        "objects 9\n  object \"a\" parent \"nobody\"\nend\nstrings\n",
        "objects 9\n  object \"a\" colour 3\nend\nstrings\n",
        "objects 9\n  object \"a\"\n  event create 1 2\nend\nstrings\n",
        "objects 9\n  object \"a\"\n",
    };
    for (const char* text : bad) EXPECT_THROW(BuildFromDescription(text, "."), gamepack::Error) << text;
}

}  // namespace
