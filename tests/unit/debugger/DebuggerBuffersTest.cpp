// Buffer and array queries answered in-process: the 1024-byte chunk a buffer shows, the buffer
// holding the request itself, and handles that name no array.
#include <gtest/gtest.h>

#include <vector>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "support/DebuggerInProcess.h"

namespace {

std::vector<uint8_t> Ask(uint32_t command, const dbgtest::Bytes& parameters) { return dbgtest::AskInProcess(command, parameters); }

}  // namespace

TEST(DebuggerBuffers, AChunkPastTheEndShowsTheLastWholeKilobyte) {
    const int32_t id = CreateBuffer(3000, kBufferKindGrow, 4);
    ASSERT_GE(id, 0);
    IBuffer* buffer = GetBuffer(id);
    // Because 7 is odd, the bytes run through all 256 values before they repeat, so a chunk copied
    // from a start a few bytes off fails the comparison below.
    for (int32_t i = 0; i < 3000; ++i) buffer->Data()[i] = uint8_t(i * 7);
    buffer->Seek(0, 17);
    const int32_t requestHandle = id + 1;  // the lowest free slot when the request arrives

    struct Case {
        int32_t buffer;
        uint32_t chunk;
        uint32_t offset, length;  // 0xFFFFFFFF: answered as missing
    };
    // Chunk 2 starts at 2 * 1024 = 2048 and has 3000 - 2048 = 952 bytes. Chunk 5 would start at
    // 5120, past the end, and must answer exactly as chunk 2 does.
    const Case cases[] = {
        {id, 0, 0, 1024}, {id, 2, 2048, 952}, {id, 5, 2048, 952}, {requestHandle, 0, 0xFFFFFFFFu, 0},
        {99, 0, 0xFFFFFFFFu, 0}, {-1, 0, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) {
        dbgtest::Bytes p;
        dbgtest::PutU32(p, 1);
        dbgtest::PutU32(p, uint32_t(c.buffer));
        dbgtest::PutU32(p, c.chunk);
        const std::vector<uint8_t> r = Ask(16, p);
        ASSERT_GE(r.size(), 24u) << c.buffer << " " << c.chunk;
        EXPECT_EQ(dbgtest::GetU32(r, 12), 1u);
        EXPECT_EQ(dbgtest::GetU32(r, 16), uint32_t(c.buffer));
        // A missing buffer's answer ends at the all-ones size word: 12 header bytes, then count,
        // handle and size. Going on would read past those 24 bytes.
        if (c.offset == 0xFFFFFFFFu) {
            EXPECT_EQ(dbgtest::GetU32(r, 20), 0xFFFFFFFFu) << c.buffer;
            EXPECT_EQ(r.size(), 24u);
            continue;
        }
        EXPECT_EQ(dbgtest::GetU32(r, 20), 3000u);
        EXPECT_EQ(dbgtest::GetU32(r, 24), uint32_t(kBufferKindGrow));
        EXPECT_EQ(dbgtest::GetU32(r, 28), 4u);
        EXPECT_EQ(dbgtest::GetU32(r, 32), 17u);
        EXPECT_EQ(dbgtest::GetU32(r, 36), c.offset) << c.chunk;
        EXPECT_EQ(dbgtest::GetU32(r, 40), c.length) << c.chunk;
        // The bytes start at 44: the 12-byte header and eight words, the last being the length.
        // This must hold before the next check builds iterators from it.
        ASSERT_EQ(r.size(), 44u + c.length);
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 44, r.end()),
                  std::vector<uint8_t>(buffer->Data() + c.offset, buffer->Data() + c.offset + c.length));
    }
    DeleteBuffer(id);
}

TEST(DebuggerBuffers, ArrayHandlesThatNameNoLiveArrayAreAnsweredEmpty) {
    dbgtest::Bytes p;
    dbgtest::PutU32(p, 2);
    dbgtest::PutU64(p, 0);
    dbgtest::PutU32(p, 0);
    // This handle is nonzero, so a test for zero alone would not answer it as empty. Each answer
    // is five words, all zero.
    dbgtest::PutU64(p, 0x7F0000001000ull);
    dbgtest::PutU32(p, 0);
    const std::vector<uint8_t> r = Ask(12, p);
    ASSERT_EQ(r.size(), 16u + 2 * 20u);
    EXPECT_EQ(dbgtest::GetU32(r, 12), 2u);
    for (size_t at = 16; at < r.size(); at += 4) EXPECT_EQ(dbgtest::GetU32(r, at), 0u) << at;
}
