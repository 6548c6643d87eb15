/*
 * Exercises the byte stream: typed records, hexadecimal text, growth, sub-streams, borrowed views,
 * compressed blocks and loading from files. One position serves both reading and writing, so tests
 * write, move back to the start and then read. Strings, sub-streams and compressed blocks carry a
 * four-byte length in front, and many cases damage that length to pin down where the position ends
 * up. Text handed out by a stream is released with MemFree, while streams handed out are held in
 * unique_ptr.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/Stream.h"

namespace {

// Covers only the bytes before the position, so callers choose the position first. A null result
// is shown as "<null>" to keep it apart from empty text.
std::string Hex(const CStream& s) {
    char* text = nullptr;
    s.ToHex(&text);
    std::string result = text ? text : "<null>";
    MemFree(text);
    return result;
}

// Takes the whole buffer whatever the position, including any zero-filled tail left by growth.
std::vector<uint8_t> Bytes(const CStream& s) {
    return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// A stream whose buffer holds exactly these bytes, positioned at 0 (as a loaded record).
std::unique_ptr<CStream> StreamOf(const std::vector<uint8_t>& bytes) {
    // Starting from size 0, a single write makes the buffer exactly as long as the data, with no
    // spare tail to disturb tests that read up to the end.
    auto s = std::make_unique<CStream>(0);
    s->Write(bytes.data(), int64_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

std::vector<uint8_t> Int32Bytes(int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// The noise comes from a fixed start value, so every run packs the same bytes. In each run of 97
// bytes, 80 follow a short pattern and 17 are noise.
std::vector<uint8_t> SampleData(size_t n) {
    std::vector<uint8_t> data(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Mostly repetitive with some noise, so the packed size is far from the input's.
        data[i] = (i % 97 < 80) ? uint8_t(i % 7) : uint8_t(x >> 24);
    }
    return data;
}

}  // namespace

TEST(Stream, ToHexIsUpperCaseHighNibbleFirst) {
    CStream s(0);
    const uint8_t bytes[] = {0x01, 0xAB};
    s.Write(bytes, 2);
    EXPECT_EQ(Hex(s), "01AB");
}

TEST(Stream, ToHexCoversOnlyTheBytesBeforeThePosition) {
    CStream s(0);
    EXPECT_EQ(Hex(s), "<null>");
    s.WriteInteger(0x11223344);
    s.WriteInteger(-1);
    s.SetPosition(3);
    // The integer is stored low byte first as 44 33 22 11, and position 3 leaves out the last of
    // them.
    EXPECT_EQ(Hex(s), "443322");
    s.SetPosition(0);
    EXPECT_EQ(Hex(s), "<null>");
    s.SetPosition(1000);  // beyond the size: only the buffer is turned into text
    EXPECT_EQ(Hex(s), "44332211FFFFFFFF");
}

TEST(Stream, FromHexDecodesTheLeadingRunOfPairs) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01AB", {0x01, 0xAB}},
        {"01ab", {0x01, 0xAB}},
        {"01G2", {0x01}},  // stops at the first pair that is not hexadecimal
        {"01A", {0x01}},   // a lone last character is ignored
        {"0G12", {}},      // a bad first pair leaves an empty stream
        {"x", {}},
        {"fF00eE", {0xFF, 0x00, 0xEE}},
    };
    for (const Case& c : cases) {
        CStream s(0);
        // Old content that must be gone afterwards, even when the first pair is bad and nothing is
        // decoded.
        s.WriteInteger(0x7777);
        s.FromHex(c.text);
        EXPECT_EQ(s.GetPosition(), 0) << c.text;
        EXPECT_EQ(Bytes(s), c.bytes) << c.text;
    }
}

// Empty or null text differs from text with a bad first pair: the old content and the position
// both stay.
TEST(Stream, FromHexOfEmptyTextChangesNothing) {
    CStream s(0);
    s.WriteInteger(5);
    s.FromHex("");
    s.FromHex(nullptr);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(Hex(s), "05000000");
}

TEST(Stream, HexRoundTrip) {
    CStream s(0);
    s.WriteString("grid");
    s.WriteReal(2.5);
    s.WriteInt64(-3);
    char* text = nullptr;
    s.ToHex(&text);
    // Decoding leaves the position at 0, so the records can be read back at once.
    CStream back(0);
    back.FromHex(text);
    MemFree(text);
    char* name = back.ReadStringCopy();
    EXPECT_STREQ(name, "grid");
    MemFree(name);
    EXPECT_EQ(back.ReadReal(), 2.5);
    EXPECT_EQ(back.ReadInt64(), -3);
    EXPECT_EQ(back.GetPosition(), back.GetSize());
}

TEST(Stream, GrowsByDoublingOrToWhatIsNeeded) {
    CStream s(0);
    EXPECT_EQ(s.Write("abcde", 5), 5);
    EXPECT_EQ(s.GetSize(), 5);
    // Needs 6 bytes where 5 exist, so the size doubles to 10 while the position moves only to 6.
    EXPECT_EQ(s.Write("f", 1), 1);
    EXPECT_EQ(s.GetSize(), 10);
    EXPECT_EQ(s.GetPosition(), 6);
    // The grown tail is zero-filled.
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 0, 0}));
    EXPECT_EQ(s.Write("0123456789012345678901234", 25), 25);  // doubling (20) is not enough
    // Position 6 plus 25 bytes is 31, more than twice the old size of 10, so the buffer grows to
    // exactly what is needed.
    EXPECT_EQ(s.GetSize(), 31);
}

TEST(Stream, InitialSizeIsZeroFilledAndWritesFitWithoutGrowth) {
    CStream s(8);
    EXPECT_EQ(s.GetSize(), 8);
    EXPECT_EQ(s.ReadInt64(), 0);
    s.SetPosition(0);
    s.WriteInt64(42);
    EXPECT_EQ(s.GetSize(), 8);
}

TEST(Stream, WriteRejectsNullAndEmptySources) {
    CStream s(0);
    EXPECT_EQ(s.Write(nullptr, 4), 0);
    EXPECT_EQ(s.Write("x", 0), 0);
    EXPECT_EQ(s.Write("x", -1), 0);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(Stream, WriteBeyondTheSizeZeroFillsTheGap) {
    CStream s(0);
    s.WriteInteger(1);
    s.SetPosition(10);
    s.WriteInteger(2);
    // Position 10 plus 4 bytes makes 14; doubling the old 4 would give only 8.
    EXPECT_EQ(s.GetSize(), 14);
    EXPECT_EQ(Hex(s), "0100000000000000000002000000");
}

TEST(Stream, RecordsRoundTrip) {
    CStream s(0);
    s.WriteInteger(-123456);
    // A value near the lower limit shows that the upper half of the 64 bits survives.
    s.WriteInt64(INT64_MIN + 7);
    s.WriteReal(-0.1);
    s.WriteBoolean(true);
    s.WriteBoolean(false);
    s.WriteString("h\xC3\xA9llo");
    s.WriteString(nullptr);
    s.WriteString("");
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), -123456);
    EXPECT_EQ(s.ReadInt64(), INT64_MIN + 7);
    EXPECT_EQ(s.ReadReal(), -0.1);
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
    char* text = nullptr;
    s.ReadString(&text);
    EXPECT_STREQ(text, "h\xC3\xA9llo");
    MemFree(text);
    s.ReadString(&text);
    EXPECT_EQ(text, nullptr);  // a null text reads back as null
    s.ReadString(&text);
    EXPECT_EQ(text, nullptr);  // and so does an empty one
    // The text takes a four-byte length and 6 bytes with no terminator stored, hence 10. The null
    // and the empty text take just their lengths, 4 bytes each, which is why they read back alike.
    EXPECT_EQ(s.GetPosition(), 4 + 8 + 8 + 4 + 4 + 10 + 4 + 4);
}

TEST(Stream, BooleanIsStoredAsInt32AndAnyNonZeroReadsTrue) {
    // The second value has its only set bit outside the lowest byte, so testing that byte alone
    // would wrongly read false.
    auto s = StreamOf({1, 0, 0, 0, 0, 2, 0, 0});
    EXPECT_TRUE(s->ReadBoolean());
    EXPECT_TRUE(s->ReadBoolean());
    EXPECT_FALSE(s->ReadBoolean());  // at the end
}

TEST(Stream, ValueReadsWithTooFewBytesLeftAnswerZeroAndStay) {
    for (int left = 0; left < 8; ++left) {
        // The filler is non-zero, so a value pieced together from the few remaining bytes would
        // not pass for 0.
        std::vector<uint8_t> bytes(size_t(4 + left), 0xEE);
        auto s = StreamOf(bytes);
        s->SetPosition(4);
        // With 4 to 7 bytes left a 32-bit read would succeed and move the position, so these two
        // checks apply only below 4.
        if (left < 4) {
            EXPECT_EQ(s->ReadInteger(), 0) << left;
            EXPECT_FALSE(s->ReadBoolean()) << left;
        }
        EXPECT_EQ(s->ReadInt64(), 0) << left;
        EXPECT_EQ(s->ReadReal(), 0.0) << left;
        EXPECT_EQ(s->GetPosition(), 4) << left;
    }
}

TEST(Stream, ReadsWithThePositionBeyondTheSizeAreClamped) {
    auto s = StreamOf({1, 2, 3, 4});
    s->SetPosition(100);
    uint8_t out[4] = {};
    EXPECT_EQ(s->Read(out, 4), 0);
    EXPECT_EQ(s->ReadInteger(), 0);
    // A junk pointer shows that ReadString overwrites its output without using or freeing the old
    // value.
    char* text = reinterpret_cast<char*>(1);
    s->ReadString(&text);
    EXPECT_EQ(text, nullptr);
    // A failed read does not pull the position back to the size.
    EXPECT_EQ(s->GetPosition(), 100);
}

TEST(Stream, ReadCopiesWhatIsLeft) {
    auto s = StreamOf({1, 2, 3, 4, 5});
    uint8_t out[8] = {};
    EXPECT_EQ(s->Read(out, 3), 3);
    // Asks for 8 with only 2 left; the return value tells how many bytes were filled.
    EXPECT_EQ(s->ReadData(out, 8), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(s->Read(out, 8), 0);
    EXPECT_EQ(s->Read(nullptr, 8), 0);
    EXPECT_EQ(s->GetPosition(), 5);
}

TEST(Stream, ReadStringWithADamagedLengthEndsTheStream) {
    // Four bytes follow the length, so 5 is the smallest positive value that is too long.
    for (int32_t length : {-1, INT32_MIN, 5, 1000, INT32_MAX}) {
        std::vector<uint8_t> bytes = Int32Bytes(length);
        bytes.insert(bytes.end(), {'a', 'b', 'c', 'd'});
        auto s = StreamOf(bytes);
        char* text = nullptr;
        s->ReadString(&text);
        EXPECT_EQ(text, nullptr) << length;
        // Moving to the end makes later reads answer 0 instead of taking the leftover text for
        // records.
        EXPECT_EQ(s->GetPosition(), s->GetSize()) << length;
        EXPECT_EQ(s->ReadInteger(), 0) << length;
    }
}

// The length equals exactly what is left, the largest that is accepted. The copy gains the
// terminator that the stored bytes lack.
TEST(Stream, ReadStringWithAWholeLengthReadsExactly) {
    std::vector<uint8_t> bytes = Int32Bytes(4);
    bytes.insert(bytes.end(), {'a', 'b', 'c', 'd'});
    auto s = StreamOf(bytes);
    char* text = s->ReadStringCopy();
    EXPECT_STREQ(text, "abcd");
    MemFree(text);
}

// An incomplete length leaves the position alone, unlike a complete but impossible one, which
// moves it to the end.
TEST(Stream, ReadStringWithATruncatedLengthPrefixGivesNullAndStays) {
    auto s = StreamOf({7, 0});
    EXPECT_EQ(s->ReadStringCopy(), nullptr);
    EXPECT_EQ(s->GetPosition(), 0);
}

// Origin 0 counts from the start, 1 from the position and 2 from the end: 3, then 3 + 2 = 5, then
// 10 - 1 = 9. From there -20 would give -11 and is held at 0.
TEST(Stream, SeekOrigins) {
    auto s = StreamOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(s->Seek(3, 0), 3);
    EXPECT_EQ(s->Seek(2, 1), 5);
    EXPECT_EQ(s->Seek(-1, 2), 9);
    EXPECT_EQ(s->Seek(-20, 1), 0);  // never before the start
    EXPECT_EQ(s->Seek(4, 7), 0);    // unknown origin: unchanged
    s->SetPosition(-5);
    EXPECT_EQ(s->GetPosition(), 0);
}

TEST(Stream, ReadSubStreamCopiesTheStoredPiece) {
    CStream parent(0);
    parent.WriteInteger(3);
    parent.Write("xyz", 3);
    parent.WriteInteger(77);
    parent.SetPosition(0);
    std::unique_ptr<CStream> sub(parent.ReadSubStream());
    EXPECT_EQ(sub->GetPosition(), 0);
    EXPECT_EQ(Bytes(*sub), (std::vector<uint8_t>{'x', 'y', 'z'}));
    EXPECT_FALSE(sub->IsBorrowed());
    // The parent continues straight after the piece, at 4 + 3 = 7.
    EXPECT_EQ(parent.ReadInteger(), 77);
}

// The zero length sits at offset 2, yet the copy starts at offset 0 and includes the length
// itself. The parent ends up at its end.
TEST(Stream, ReadSubStreamOfLengthZeroCopiesTheWholeParent) {
    auto parent = StreamOf({9, 9, 0, 0, 0, 0, 5, 6});
    parent->SetPosition(2);
    std::unique_ptr<CStream> sub(parent->ReadSubStream());
    EXPECT_EQ(Bytes(*sub), (std::vector<uint8_t>{9, 9, 0, 0, 0, 0, 5, 6}));
    EXPECT_EQ(sub->GetPosition(), 0);
    EXPECT_EQ(parent->GetPosition(), parent->GetSize());
}

TEST(Stream, ReadSubStreamTakesFewerBytesAtTheEndAndRefusesNegativeLengths) {
    std::vector<uint8_t> bytes = Int32Bytes(10);
    bytes.insert(bytes.end(), {1, 2});
    auto s = StreamOf(bytes);
    std::unique_ptr<CStream> sub(s->ReadSubStream());
    // The length says 10 but 2 bytes remain, so those 2 are taken.
    EXPECT_EQ(Bytes(*sub), (std::vector<uint8_t>{1, 2}));

    bytes = Int32Bytes(-4);
    bytes.insert(bytes.end(), {1, 2});
    s = StreamOf(bytes);
    sub.reset(s->ReadSubStream());
    // A negative length gives an empty stream rather than null, and the parent moves to its end so
    // nothing after the bad length is read.
    EXPECT_EQ(sub->GetSize(), 0);
    EXPECT_EQ(s->GetPosition(), s->GetSize());
}

TEST(Stream, BorrowedViewPointsIntoTheSourceAndNeverReachesPastIt) {
    auto source = StreamOf({1, 2, 3, 4, 5, 6});
    source->SetPosition(2);
    CStream view(0);
    view.ReadFromStream(source.get(), 3, true);
    EXPECT_TRUE(view.IsBorrowed());
    // The view shares the source's memory, so the source's buffer must stay in place for as long
    // as the view borrows it.
    EXPECT_EQ(view.GetBuffer(), source->GetBuffer() + 2);
    EXPECT_EQ(view.GetSize(), 3);
    EXPECT_EQ(view.GetPosition(), 3);
    EXPECT_EQ(source->GetPosition(), 5);

    CStream tail(0);
    tail.ReadFromStream(source.get(), 100, true);
    // The source stood at 5 of 6, so a request for 100 is cut to the 1 byte left.
    EXPECT_EQ(tail.GetSize(), 1);
    EXPECT_EQ(source->GetPosition(), 6);

    // Writing past the view's end makes it own a copy; the source stays as it was.
    view.Write("\xFF\xFF", 2);
    EXPECT_FALSE(view.IsBorrowed());
    // The view held 3 bytes and stood at its end; 2 more need 5, and doubling gives 6, which
    // leaves one zero at the tail.
    EXPECT_EQ(Bytes(view), (std::vector<uint8_t>{3, 4, 5, 0xFF, 0xFF, 0}));
    EXPECT_EQ(Bytes(*source), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(Stream, ReadFromStreamWithoutBorrowCopies) {
    auto source = StreamOf({1, 2, 3, 4});
    source->SetPosition(1);
    CStream copy(0);
    copy.ReadFromStream(source.get(), 2, false);
    EXPECT_FALSE(copy.IsBorrowed());
    EXPECT_EQ(Bytes(copy), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(source->GetPosition(), 3);
    copy.ReadFromStream(source.get(), 0, true);  // 0: the whole source, copied even when borrowing
    EXPECT_FALSE(copy.IsBorrowed());
    // The copy stood at 2, so the source's 4 bytes are added behind the 2 already there. The
    // source moves to its end.
    EXPECT_EQ(copy.GetSize(), 6);
    EXPECT_EQ(source->GetPosition(), 4);
}

TEST(Stream, SetBufferWrapsWithoutTakingOwnership) {
    uint8_t bytes[4] = {5, 0, 0, 0};
    {
        CStream s(16);
        s.SetBuffer(bytes, 4);
        EXPECT_EQ(s.GetPosition(), 0);
        EXPECT_EQ(s.ReadInteger(), 5);
        // The read left the position at 4, the end of the wrapped array, so these 4 bytes cannot
        // fit in it.
        s.WriteInteger(9);  // grows into an own copy
        EXPECT_NE(s.GetBuffer(), bytes);
    }  // the destructor frees the copy, never the wrapped array
    EXPECT_EQ(bytes[0], 5);
}

TEST(Stream, CompressedBlockRoundTrips) {
    for (size_t n : {size_t(0), size_t(1), size_t(16384), size_t(100000)}) {
        std::vector<uint8_t> data = SampleData(n);
        auto source = StreamOf(data);
        // Compression takes the whole source wherever it stands and leaves its position unchanged;
        // a start in the middle shows both.
        source->SetPosition(int64_t(n / 2));

        CStream s(0);
        s.WriteInteger(0x1234);
        s.WriteCompressedStream(source.get());
        s.WriteInteger(0x5678);
        EXPECT_EQ(source->GetPosition(), int64_t(n / 2)) << n;

        s.SetPosition(0);
        EXPECT_EQ(s.ReadInteger(), 0x1234);
        std::unique_ptr<CStream> out(ZDecompressStream(&s));
        // For n = 0 the result is an empty stream, since null is kept for failure.
        ASSERT_NE(out, nullptr) << n;
        EXPECT_EQ(out->GetPosition(), 0);
        EXPECT_EQ(Bytes(*out), data) << n;
        EXPECT_EQ(s.ReadInteger(), 0x5678) << n;  // the block's padding was stepped over whole
    }
}

TEST(Stream, DecompressIgnoresPaddingAfterTheZlibStream) {
    std::vector<uint8_t> data = SampleData(5000);
    uLongf packedLength = compressBound(uLong(data.size()));
    std::vector<uint8_t> packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, data.data(), uLong(data.size())), Z_OK);
    packed.resize(packedLength);
    // The zeros count towards the stored length. The reader has to step over the block by that
    // length; stopping where the zlib data ends would make the next integer 0 instead of -9.
    packed.insert(packed.end(), 300, 0);  // stored length well beyond the compressed data

    CStream s(0);
    s.WriteInteger(int32_t(packed.size()));
    s.Write(packed.data(), int64_t(packed.size()));
    s.WriteInteger(-9);
    s.SetPosition(0);
    std::unique_ptr<CStream> out(ZDecompressStream(&s));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), data);
    EXPECT_EQ(s.ReadInteger(), -9);
}

TEST(Stream, DecompressFailuresGiveNull) {
    std::vector<uint8_t> data = SampleData(40000);
    auto source = StreamOf(data);
    CStream good(0);
    good.WriteCompressedStream(source.get());
    std::vector<uint8_t> block = Bytes(good);

    // The zlib stream cut short: the input ends before the stream does.
    std::vector<uint8_t> cut = Int32Bytes(40);
    // Skips the block's own length and takes exactly the 40 bytes announced, so the length is
    // right and only the zlib data ends early.
    cut.insert(cut.end(), block.begin() + 4, block.begin() + 44);
    // Not zlib data at all.
    std::vector<uint8_t> garbage = Int32Bytes(8);
    garbage.insert(garbage.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    // A negative stored length.
    std::vector<uint8_t> negative = Int32Bytes(-8);
    // The packed data is complete here, so the sign of the length is the sole reason to fail.
    negative.insert(negative.end(), block.begin() + 4, block.end());
    // Nothing at all.
    std::vector<uint8_t> empty;

    for (const auto& bytes : {cut, garbage, negative, empty}) {
        auto s = StreamOf(bytes);
        EXPECT_EQ(ZDecompressStream(s.get()), nullptr) << bytes.size();
    }
}

TEST(Stream, LoadFromFileSkipsTheHeader) {
    char path[] = "/tmp/tarvex-stream-XXXXXX";
    // Writes the chosen name into path itself, which is why path is an array and not a literal.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "HEADbody", 8), 8);
    close(fd);

    CStream s(0);
    // Earlier content that the load replaces, and a position of 4 that it must keep.
    s.WriteInteger(1);
    s.LoadFromFile(path, 4);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'b', 'o', 'd', 'y'}));
    EXPECT_EQ(s.GetPosition(), 4);  // the position is left as it was

    struct Case {
        int64_t header;
        int64_t size;
    } cases[] = {{0, 8}, {7, 1}, {8, 0}, {9, 0}, {1000, 0}, {-1, 0}};
    // The file has 8 bytes: skipping 7 leaves 1, skipping 8 or more leaves none, and a negative
    // header loads nothing. With nothing loaded the buffer is null.
    for (const Case& c : cases) {
        CStream t(0);
        t.LoadFromFile(path, c.header);
        EXPECT_EQ(t.GetSize(), c.size) << c.header;
        if (c.size == 0) {
            EXPECT_EQ(t.GetBuffer(), nullptr) << c.header;
        }
    }
    // Removing the file first lets the same path serve as the missing one below, where a failed
    // load must still drop the earlier integer.
    unlink(path);

    CStream missing(0);
    missing.WriteInteger(3);
    missing.LoadFromFile(path, 0);
    EXPECT_EQ(missing.GetSize(), 0);
}

TEST(Stream, LoadFromFilePrefersTheSaveArea) {
    char saveRoot[] = "/tmp/tarvex-save-XXXXXX";
    char bundleRoot[] = "/tmp/tarvex-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(saveRoot), nullptr);
    ASSERT_NE(mkdtemp(bundleRoot), nullptr);
    // ASSERT_NE returns from the lambda alone, so a failed open does not stop the test itself.
    auto put = [](const std::string& path, const char* text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    // The two dashes are the header that the load skips. The file present under both roots has
    // different text in each, so the contents tell which root was read.
    put(std::string(saveRoot) + "/both.bin", "--saved");
    put(std::string(bundleRoot) + "/both.bin", "--bundled");
    put(std::string(bundleRoot) + "/bundle.bin", "--bundle only");
    FileArea_SetRoots(saveRoot, bundleRoot);

    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {{"both.bin", "saved"}, {"bundle.bin", "bundle only"}, {"neither.bin", ""}};
    for (const Case& c : cases) {
        CStream s(0);
        s.LoadFromFile(c.name, 2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), size_t(s.GetSize())), c.contents)
            << c.name;
    }
    for (const char* root : {saveRoot, bundleRoot}) {
        // Each root is tried for both names, though only three files were made; unlink just fails
        // for the absent one. The files must go first because rmdir removes only empty
        // directories.
        for (const char* name : {"/both.bin", "/bundle.bin"}) unlink((std::string(root) + name).c_str());
        rmdir(root);
    }
}
