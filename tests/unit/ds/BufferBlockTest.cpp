// The whole-block operations of buffers: files in the save area, base64, the hashes, copies,
// fill, surfaces through a small graphics host, and compression round trips (compressed bytes are
// never compared: they depend on the zlib version).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ds/Buffer.h"
#include "ds/Buffer_Graphics.h"
#include "platform/Checksum.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "platform/FileAreas.h"
#include "support/BufferCopy.h"
#include "support/LineConsole.h"

namespace {

// These tests run the block operations on fixed, growing and wrapping buffers and compare the
// resulting bytes, used size and position. The file tests share the BufferFiles fixture, which
// points the save area at a temporary directory; the others stay in memory. Text results come back
// through an RValue and are read with this helper, which gives a marker text for any other kind.
// The surface test replaces the hooks in g_BufferGraphicsHost and must put the defaults back,
// since they are global.
std::string Text(const RValue& v) {
    return RValue_Kind(&v) == VALUE_STRING ? v.pRefString->Text() : "<not a string>";
}

// Gives each test an empty save area. The process id in the directory name keeps test processes
// running at the same time apart.
class BufferFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir =
            std::filesystem::temp_directory_path() / ("tarvex_buffer_block_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "P");
        // The variable is set before the file areas are reset and installed, so that they resolve
        // to m_dir, where FileBytes and WriteFile look under the project name P.
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        FileAreas_Reset();
        FileAreas_SetProjectName("P");
        FileAreas_Install();
    }
    void TearDown() override {
        FileArea_Install(nullptr);
        FileAreas_Reset();
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(m_dir);
    }
    // Reads raw chars into ints, so expected values should stay below 128, where the sign of char
    // does not matter. A file that cannot be opened gives an empty list.
    std::vector<int> FileBytes(const char* name) {
        std::ifstream in(m_dir / "P" / name, std::ios::binary);
        return std::vector<int>(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a test calls Load.
    void WriteFile(const char* name, const std::string& bytes) {
        std::ofstream(m_dir / "P" / name, std::ios::binary) << bytes;
    }
    std::filesystem::path m_dir;
};

TEST_F(BufferFiles, SaveWritesARangeOfTheUsedPart) {
    struct Case {
        int32_t offset, count;
        std::vector<int> expected;
    };
    // A count of -1 runs to the end of the used part. Out-of-range requests are clamped: offset 10
    // falls back to the last used byte, 3, while offset -4 with count 99 becomes all three bytes.
    const Case cases[] = {{1, -1, {2, 3}}, {10, -1, {3}}, {0, 2, {1, 2}}, {-4, 99, {1, 2, 3}}};
    const uint8_t bytes[] = {1, 2, 3};
    BufferCopy b(bytes, 3);
    b.Resize(8);  // the bytes past the used part are never saved
    for (const Case& c : cases) {
        ASSERT_TRUE(b.Save("part.bin", c.offset, c.count));
        EXPECT_EQ(FileBytes("part.bin"), c.expected) << c.offset << "," << c.count;
    }
    // With nothing used, Save still succeeds and writes an empty file, although the buffer's size
    // is 4.
    Buffer_Standard empty(4, kBufferKindFixed, 1);
    ASSERT_TRUE(empty.Save("empty.bin", 0, -1));
    EXPECT_TRUE(FileBytes("empty.bin").empty());
}

TEST_F(BufferFiles, LoadTakesWhatFitsOrGrows) {
    WriteFile("ten.bin", "0123456789");
    // Only 4 - 2 = 2 bytes fit after the destination offset. The load is cut to them and still
    // counts as a success.
    Buffer_Standard fixed(4, kBufferKindFixed, 1);
    ASSERT_TRUE(fixed.Load("ten.bin", 0, -1, 2));
    EXPECT_EQ(Bytes(fixed), (std::vector<int>{0, 0, '0', '1'}));
    // The growing buffer takes all ten bytes from offset 2, hence 2 + 10 = 12.
    Buffer_Standard grow;
    ASSERT_TRUE(grow.Load("ten.bin", 0, -1, 2));
    EXPECT_EQ(grow.Size(), 12);
    EXPECT_EQ(grow.UsedSize(), 12);
    Buffer_Standard wrap(4, kBufferKindWrap, 1);
    ASSERT_TRUE(wrap.Load("ten.bin", 7, -1, 3));  // "789" stored from byte 3 around the end
    // '7' lands in byte 3, then '8' and '9' go to bytes 0 and 1. Byte 2 is not touched.
    EXPECT_EQ(Bytes(wrap), (std::vector<int>{'8', '9', 0, '7'}));
    EXPECT_EQ(wrap.Position(), 0);
    EXPECT_FALSE(grow.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(grow.Load("https://example.invalid/x", 0, -1, 0));
    WriteFile("zero.bin", "");
    // An empty file loads successfully, unlike a missing one.
    EXPECT_TRUE(fixed.Load("zero.bin", 0, -1, 0));
}

TEST(BufferBlock, Base64BothWays) {
    const char hello[] = "hello";
    BufferCopy b(hello, 5);
    RValue out{};
    b.Base64Encode(&out, 0, -1);
    EXPECT_EQ(Text(out), "aGVsbG8=");
    // The size is 8 but nothing is used, so the encoded range is empty and the result is an empty
    // text.
    Buffer_Standard empty(8, kBufferKindGrow, 1);
    empty.Base64Encode(&out, 0, -1);
    EXPECT_EQ(Text(out), "");
    RValue_Free(&out);
    Buffer_Standard grow;
    // Decoding to offset 2 grows the buffer to 2 + 5 bytes and leaves zeros in front.
    EXPECT_TRUE(grow.Base64Decode("aGVsbG8=", 2, -1));
    EXPECT_EQ(Bytes(grow), (std::vector<int>{0, 0, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_FALSE(grow.Base64Decode("", 0, -1));
    EXPECT_FALSE(grow.Base64Decode(nullptr, 0, -1));
}

TEST(BufferBlock, HashesOfRangesOfTheWholeBuffer) {
    BufferCopy abc("abc", 3);
    RValue out{};
    abc.CRC32(&out, 0, -1);
    // This is the bitwise complement of the usual CRC-32 of "abc", 891568578: the final inversion
    // is not applied. A library routine that applies it would give a different number here.
    EXPECT_EQ(out.val, 3403398717.0);
    abc.MD5(&out, 0, -1);
    EXPECT_EQ(Text(out), "900150983cd24fb0d6963f7d28e17f72");
    abc.SHA1(&out, 0, -1);
    EXPECT_EQ(Text(out), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A wrap buffer of size 4 from offset 2 with count 4 hashes bytes 2, 3, 0, 1.
    Buffer_Standard wrap(4, kBufferKindWrap, 1);
    const uint8_t cdab[] = {'c', 'd', 'a', 'b'};
    // Stored from byte 0 as c, d, a, b, so reading four bytes from offset 2 gives "abcd".
    wrap.WriteBytes(cdab, 1, 4);
    wrap.MD5(&out, 2, 4);
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, "abcd", 4);
    MD5Final(&context);
    char hex[33];
    // Each call writes two digits and a closing zero that the next pair overwrites. The last zero
    // lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", context.digest[i]);
    EXPECT_EQ(Text(out), hex);
    // A buffer of size 0 leaves the out value as it was.
    Buffer_Standard none;
    // The 7 is a marker: if CRC32 stored anything, the check below would see it.
    RValue_SetReal(&out, 7);
    none.CRC32(&out, 0, -1);
    EXPECT_EQ(out.val, 7.0);
    RValue_Free(&out);
}

TEST(BufferBlock, CopyWrapsTheSourceAndTheDestination) {
    Buffer_Standard wrap(4, kBufferKindWrap, 1);
    const uint8_t bytes[] = {10, 11, 12, 13};
    wrap.WriteBytes(bytes, 1, 4);
    Buffer_Standard fixed(4, kBufferKindFixed, 1);
    // Reads byte 3, then wraps to bytes 0 and 1, giving 13, 10, 11. The destination's used size
    // becomes 3 while its position stays at 0.
    wrap.Copy(3, 3, &fixed, 0);
    EXPECT_EQ(Bytes(fixed), (std::vector<int>{13, 10, 11, 0}));
    EXPECT_EQ(fixed.UsedSize(), 3);
    EXPECT_EQ(fixed.Position(), 0);
    Buffer_Standard grow;
    wrap.Copy(0, -1, &grow, 2);
    EXPECT_EQ(Bytes(grow), (std::vector<int>{0, 0, 10, 11, 12, 13}));
    Buffer_Standard ring(3, kBufferKindWrap, 1);
    // Here the destination wraps: 13 goes to byte 2, then 10 and 11 to bytes 0 and 1.
    fixed.Copy(0, 3, &ring, 2);
    EXPECT_EQ(Bytes(ring), (std::vector<int>{10, 11, 13}));
    uint8_t plain[3] = {};
    // Both sides wrap in one call: 12 and 13 go to plain[1] and plain[2], then source byte 10 goes
    // to plain[0].
    EXPECT_EQ(CopyWrapped(plain, 3, bytes, 4, 2, 3, 1, true, true), 1);
    EXPECT_EQ(std::vector<int>(plain, plain + 3), (std::vector<int>{10, 12, 13}));
    EXPECT_EQ(CopyToBuffer(&fixed, bytes, 0, 0, 1, 0, false, false, false), -1);
    // Within one growing buffer the source is read before the growth frees it.
    grow.Copy(2, 4, &grow, 6);
    // Bytes 2 to 5 are appended at 6, taking the buffer from 6 to 10 bytes.
    EXPECT_EQ(Bytes(grow), (std::vector<int>{0, 0, 10, 11, 12, 13, 10, 11, 12, 13}));
}

TEST(BufferBlock, FillStoresAlignedValuesAndZeroesTheGaps) {
    struct Case {
        int32_t size, alignment, offset, count, type;
        double value;
        std::vector<int> expected;
        int32_t used;
    };
    // In the first case, offset 1 with alignment 4 puts values at 4 and 8, low byte first. The
    // gaps at 1 to 3 and 6 to 7 become zero, and byte 0, before the range, keeps its 9. In the
    // second, a 4-byte value fits once in six bytes and the last two are zeroed.
    const Case cases[] = {
        {10, 4, 1, 9, BUFFER_U16, 0x0102, {9, 0, 0, 0, 2, 1, 0, 0, 2, 1}, 10},
        {6, 1, 0, 6, BUFFER_U32, 0x01020304, {4, 3, 2, 1, 0, 0}, 6},
        {4, 1, 0, -1, BUFFER_U8, 7, {7, 7, 7, 7}, 4},
        {4, 1, 4, -1, BUFFER_U8, 7, {9, 9, 9, 9}, 0},  // offset at the end: nothing
        {4, 2, 3, 4, -1, 0, {9, 9, 9, 9}, 0},          // unknown type: nothing
    };
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, kBufferKindFixed, c.alignment);
        // The 9s tell a byte that was never touched from one that Fill set to zero.
        std::memset(b.Data(), 9, size_t(c.size));
        RValue v = Num(c.value);
        b.Fill(c.offset, c.count, c.type, &v, 0, true);
        EXPECT_EQ(Bytes(b), c.expected) << c.offset << "," << c.type;
        EXPECT_EQ(b.UsedSize(), c.used) << c.offset << "," << c.type;
    }
    // A wrap buffer runs on from byte 0; a signed -1 fills a u16 as 0xFFFF.
    Buffer_Standard wrap(4, kBufferKindWrap, 2);
    RValue minus = Num(-1);
    wrap.Fill(2, 4, BUFFER_U16, &minus, 0, true);
    EXPECT_EQ(Bytes(wrap), (std::vector<int>{255, 255, 255, 255}));
    // With a stride a value starts every stride bytes; one that does not fit leaves a gap.
    Buffer_Standard strided(7, kBufferKindFixed, 1);
    std::memset(strided.Data(), 9, 7);
    RValue pair = Num(0x0102);
    // Values start at 0 and 3, with bytes 2 and 5 zeroed between them. At 6 only one byte is left,
    // so it is zeroed as well.
    strided.Fill(0, -1, BUFFER_U16, &pair, 3, true);
    EXPECT_EQ(Bytes(strided), (std::vector<int>{2, 1, 0, 2, 1, 0, 0}));
    // The empty text never advances: its range is one gap.
    Buffer_Standard text(3, kBufferKindFixed, 1);
    std::memset(text.Data(), 9, 3);
    RValue empty{};
    RValue_SetString(&empty, "");
    text.Fill(0, -1, BUFFER_TEXT, &empty, 0, true);
    EXPECT_EQ(Bytes(text), (std::vector<int>{0, 0, 0}));
    RValue_Free(&empty);
}

// A 4 by 2 surface whose pixel bytes count up from 1, and what was uploaded into it.
std::vector<uint8_t> s_uploaded;
// The lambdas capture nothing, so uploaded pixels go to s_uploaded. One image is 4 x 2 x 4 = 32
// bytes. The block readSurface allocates is handed over to its caller; the tests do not free it.
void InstallSurface() {
    g_BufferGraphicsHost.surfaceExists = [](int32_t id) { return id == 5; };
    g_BufferGraphicsHost.surfaceWidth = [](int32_t) { return 4; };
    g_BufferGraphicsHost.surfaceHeight = [](int32_t) { return 2; };
    g_BufferGraphicsHost.readSurface = [](int32_t) {
        auto* p = static_cast<uint8_t*>(MemAlloc(32, MEM_SITE, false));
        for (int i = 0; i < 32; ++i) p[i] = uint8_t(i + 1);
        return p;
    };
    g_BufferGraphicsHost.writeSurface = [](int32_t, const uint8_t* pixels) {
        s_uploaded.assign(pixels, pixels + 32);
    };
}

TEST(BufferBlock, SurfacesGoInRowsAndComeBackWhole) {
    InstallSurface();
    Buffer_Standard roomy(40, kBufferKindFixed, 1);
    roomy.GetSurface(5);
    EXPECT_EQ(roomy.Position(), 32);
    EXPECT_EQ(roomy.Data()[31], 32);
    // A row is 4 x 4 = 16 bytes. The second would end at 32, past the size of 20, so it is left
    // out whole instead of being cut.
    Buffer_Standard tight(20, kBufferKindFixed, 1);
    tight.GetSurface(5);
    EXPECT_EQ(tight.Position(), 16);  // the first row only
    EXPECT_EQ(tight.Data()[16], 0);
    tight.GetSurface(6);  // no such surface
    EXPECT_EQ(tight.Position(), 16);
    // Cleared so that an empty vector below proves the refused call uploaded nothing, not even the
    // part that was in range.
    s_uploaded.clear();
    roomy.SetSurface(5, 9);  // 9 + 32 passes the size
    EXPECT_TRUE(s_uploaded.empty());
    roomy.SetSurface(5, 0);
    EXPECT_EQ(s_uploaded.size(), 32u);
    EXPECT_EQ(s_uploaded[31], 32);
    // Without this the fake surface would stay in place for tests that run later in the same
    // process.
    BufferGraphicsHost_SetDefaults();
}

TEST(BufferBlock, CompressionRoundTripsAndGarbageIsRefused) {
    std::string text;
    // The text repeats heavily, 200 pieces of 16 bytes, so the stream is sure to be shorter than
    // its input.
    for (int i = 0; i < 200; ++i) text += "tarvex buffers " + std::to_string(i % 7);
    BufferCopy b(text.data(), int32_t(text.size()));
    int32_t length = 0;
    uint8_t* packed = b.Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(length, int32_t(text.size()));
    BufferCopy stream(packed, length);
    // The caller owns the block from Compress and releases it with MemFree. The stream buffer is
    // used after this, so it has to hold its own copy of the bytes.
    MemFree(packed);
    int32_t unpackedLength = 0;
    uint8_t* unpacked = stream.Decompress(&unpackedLength);
    ASSERT_NE(unpacked, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked), size_t(unpackedLength)), text);
    MemFree(unpacked);
    // A few incompressible bytes still compress (the stream is longer than its input).
    const uint8_t noise[] = {0x9f, 0x13, 0xe2};
    BufferCopy small(noise, 3);
    packed = small.Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    MemFree(packed);
    Buffer_Standard empty(8, kBufferKindFixed, 1);
    // Only the used part is compressed. With none used the result is null, even though the size is
    // 8.
    EXPECT_EQ(empty.Compress(0, -1, &length), nullptr);

    // Collects what is written to g_DebugConsole, so the failure message can be checked.
    LineConsole console(&g_DebugConsole);
    BufferCopy garbage("not a zlib stream", 17);
    EXPECT_EQ(garbage.Decompress(&length), nullptr);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(console.lines.size(), 1u);
    // Searching backwards from position 0 tests for a prefix. The -3 is zlib's data error; what
    // follows it is not compared.
    EXPECT_EQ(console.lines[0].rfind("inflate failed with error:-3 ", 0), 0u) << console.lines[0];
    EXPECT_EQ(console.lines[0].back(), '\n');
}

}  // namespace
