// The path registry over files built by gamepack: the "PATH" chunk's records, damaged records
// refused through the data reader, and the slots that scripts add, copy, assign and delete.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vm/DataReader.h"
#include "gamepack/PathChunk.h"
#include "motion/PathWorld.h"
#include "support/ChunkFinder.h"

namespace {

using gamepack::PathRecord;

// The tests share one route: Build makes the bytes of a file, Load keeps them in image and hands
// the chunk to PATH_Load, and the PathTable functions then show what the table holds.
class PathRegistry : public PathWorld {
protected:

    // The path chunk has to be the first one written: DamagedRecordsFailTheLoad patches the file
    // at fixed offsets that count only the form header and one chunk header before it.
    static std::vector<uint8_t> Build(const std::vector<PathRecord>& records) {
        gamepack::FormWriter form;
        gamepack::WritePathChunk(form, records);
        form.AddStringChunk();
        return form.Finish();
    }
    // Hands the file's "PATH" chunk to the loader; the data reader's complaint, or "".
    std::string Load(std::vector<uint8_t> file) {
        // The bytes move into the fixture before the chunk is looked up, since the reader is given
        // a pointer into image and the member outlives this call.
        image = std::move(file);
        const ChunkView chunk = FindChunk(image, "PATH");
        try {
            // A DataFileError skips this check and its message becomes the result; a plain false
            // return fails the test here instead.
            EXPECT_TRUE(PATH_Load(DataReader(image.data(), image.size(), chunk)));
        } catch (const DataFileError& error) {
            return error.message;
        }
        return "";
    }
    // Kind, closure and precision stay at the defaults of PathRecord, so a test sets only the
    // fields it is about.
    static PathRecord Record(const char* name, std::vector<gamepack::PathPointRecord> points) {
        PathRecord r;
        r.name = name;
        r.points = std::move(points);
        return r;
    }
    // Three paths: a straight closed triangle, a smooth open one of precision 12, an unnamed one.
    void LoadThree() {
        PathRecord triangle = Record("pth_triangle", {{0, 0, 100}, {100, 0, 50}, {100, 100, 20}});
        PathRecord smooth = Record("pth_smooth", {{0, 0, 100}, {200, 0, 100}, {200, 200, 100}});
        smooth.kind = 1;
        smooth.closed = false;
        // Above the 8 at which SetPrecision stops, so a load that went through the setter would
        // show up as a changed value.
        smooth.precision = 12;
        PathRecord unnamed = Record("", {{5, 5, 100}});
        unnamed.unnamed = true;
        ASSERT_EQ(Load(Build({triangle, smooth, unnamed})), "");
    }
    std::vector<uint8_t> image;
};

TEST_F(PathRegistry, TheChunkFillsTheFirstSlots) {
    LoadThree();
    EXPECT_EQ(PathTable_Size(), 3);
    EXPECT_EQ(PathTable_Count(), 3);
    const CPath* triangle = PathTable_Get(0);
    ASSERT_NE(triangle, nullptr);
    // Legs of 100 and 100 plus the closing diagonal of 141.42136.
    EXPECT_NEAR(triangle->GetLength(), 341.42136f, 1e-3);
    EXPECT_EQ(triangle->GetPoint(1).speed, 50.0f);
    EXPECT_STREQ(PathTable_GetName(0), "pth_triangle");
    const CPath* smooth = PathTable_Get(1);
    EXPECT_EQ(smooth->GetKind(), 1);
    EXPECT_FALSE(smooth->GetClosed());
    EXPECT_EQ(smooth->GetPrecision(), 12);  // as stored: only the setter clamps
    // More computed points than the three control points shows that the curve was worked out
    // during the load.
    EXPECT_GT(smooth->GetComputedCount(), 3);
    EXPECT_STREQ(PathTable_GetName(2), "");  // a record without a name offset
    EXPECT_EQ(PathTable_FindByName("pth_smooth"), 1);
    EXPECT_EQ(PathTable_FindByName("PTH_SMOOTH"), -1);
    EXPECT_EQ(PathTable_FindByName(""), 2);
    EXPECT_EQ(PathTable_FindByName(nullptr), -1);
    // The nearest indices on either side of the valid range 0 to 2.
    for (int32_t index : {-1, 3}) {
        EXPECT_EQ(PathTable_Get(index), nullptr);
        EXPECT_FALSE(PathTable_Exists(index));
        EXPECT_STREQ(PathTable_GetName(index), "<undefined>");
    }

    // A second file replaces the first one's paths; a hole leaves its slot empty.
    PathRecord hole;
    hole.hole = true;
    ASSERT_EQ(Load(Build({hole, Record("pth_b", {{1, 1, 100}})})), "");
    // Size counts slots and Count only the occupied ones, so the hole makes them differ and pth_b
    // keeps index 1 instead of moving down to 0.
    EXPECT_EQ(PathTable_Size(), 2);
    EXPECT_EQ(PathTable_Count(), 1);
    EXPECT_FALSE(PathTable_Exists(0));
    EXPECT_EQ(PathTable_FindByName("pth_b"), 1);
    EXPECT_EQ(PathTable_FindByName("pth_triangle"), -1);
}

TEST_F(PathRegistry, DamagedRecordsFailTheLoad) {
    const std::vector<uint8_t> good = Build({Record("pth_a", {{0, 0, 100}, {10, 0, 100}})});
    // Offsets into the file: the body starts after "FORM", its size, "PATH" and the chunk size.
    const uint32_t body = 16;
    uint32_t record;
    // The word after the path count is the file offset of the first record; memcpy reads it
    // without needing an aligned address.
    std::memcpy(&record, &good[body + 4], 4);
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        const char* message;
    };
    // Each case overwrites one 32-bit word. The messages print offsets as unsigned decimals:
    // 0xFFFFFF00 is 4294967040 and 0x7FFFFFF0 is 2147483632.
    const Case cases[] = {
        {"count past the chunk", body, 1000, "chunk PATH: path count 1000 does not fit in the chunk"},
        {"record outside the file", body + 4, 0xFFFFFF00u, "chunk PATH: a path record at offset 4294967040"},
        {"name outside the file", record, 0x7FFFFFF0u, "chunk PATH: a string at offset 2147483632 lies outside"},
        {"points past the end", record + 16, 0x10000000u, "chunk PATH: the points of a path at offset"},
        {"negative point count", record + 16, 0xFFFFFFFFu, "chunk PATH: the points of a path at offset"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so exactly one word is damaged at a time.
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[c.at], &c.value, 4);
        const std::string message = Load(bad);
        // rfind with position 0 tests for a prefix, which leaves the rest of the message free to
        // vary.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
    }
}

TEST_F(PathRegistry, ScriptsAddAfterTheLastSlotAndNeverReuseOne) {
    LoadThree();
    EXPECT_EQ(PathTable_Add(), 3);
    // The generated name carries the slot's index.
    EXPECT_STREQ(PathTable_GetName(3), "__newpath3");
    EXPECT_EQ(PathTable_Get(3)->GetPointCount(), 0);
    EXPECT_TRUE(PathTable_Delete(1));
    EXPECT_FALSE(PathTable_Delete(1));
    EXPECT_FALSE(PathTable_Delete(9));
    EXPECT_STREQ(PathTable_GetName(1), "<undefined>");
    EXPECT_EQ(PathTable_FindByName("pth_smooth"), -1);
    // Slot 1 is empty by now, yet the new path goes to 4, so an old index held by a script does
    // not come to mean another path. Slots 0, 2, 3 and 4 are occupied: count 4, size 5.
    EXPECT_EQ(PathTable_Add(), 4);
    EXPECT_EQ(PathTable_Count(), 4);
    EXPECT_EQ(PathTable_Size(), 5);

    // Failed copies take no slot, which is why the next good one gets index 5.
    EXPECT_EQ(PathTable_Duplicate(1), -1);
    EXPECT_EQ(PathTable_Duplicate(-1), -1);
    const int32_t copy = PathTable_Duplicate(0);
    EXPECT_EQ(copy, 5);
    EXPECT_STREQ(PathTable_GetName(5), "__newpath5");
    EXPECT_EQ(PathTable_Get(5)->GetLength(), PathTable_Get(0)->GetLength());
    // Equal lengths but different addresses: the copy is an object of its own.
    EXPECT_NE(PathTable_Get(5), PathTable_Get(0));
}

TEST_F(PathRegistry, AssigningCopiesIntoAnySlotButItself) {
    LoadThree();
    PathTable_Delete(1);
    EXPECT_TRUE(PathTable_Assign(1, 0));  // an empty slot gets a new path without a name
    ASSERT_TRUE(PathTable_Exists(1));
    // An occupied slot without a name gives null, unlike an empty slot, whose name reads
    // "<undefined>".
    EXPECT_EQ(PathTable_GetName(1), nullptr);
    EXPECT_EQ(PathTable_Get(1)->GetPointCount(), 3);
    // A missing source and a target outside the table both give false; Assign does not grow the
    // table to reach slot 7.
    EXPECT_FALSE(PathTable_Assign(1, 7));
    EXPECT_FALSE(PathTable_Assign(7, 0));

    const float before = PathTable_Get(2)->GetLength();
    EXPECT_EQ(RaisedMessage([] { PathTable_Assign(2, 2); }), "ERROR: Can not assign a path to itself!");
    EXPECT_EQ(PathTable_Get(2)->GetLength(), before);
    EXPECT_EQ(PathTable_Get(2)->GetPointCount(), 1);
    {
        // Under suppression the same mistake raises nothing: the call returns false and leaves the
        // pending flag set for the caller to look at.
        ErrorSuppressionScope quiet;
        EXPECT_FALSE(PathTable_Assign(2, 2));
        EXPECT_TRUE(PendingErrorFlag);
    }
}

}  // namespace
