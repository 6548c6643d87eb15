// Buffers as saved games and engine code use them: typed writes and reads at an aligned position
// in fixed, grow, wrap and fast buffers, seeking, resizing, half precision, the terminated texts,
// the record helpers, and the buffer table's handles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "support/BufferCopy.h"
#include "vm/VM_Errors.h"

namespace {

TEST(Buffer, AnEmptyGrowBufferGrowsByDoublingFromFour) {
    Buffer_Standard small;
    RValue seven = Num(7);
    ASSERT_EQ(small.Write(BUFFER_U8, &seven), kBufferDone);
    EXPECT_EQ(small.Size(), 4);
    EXPECT_EQ(small.UsedSize(), 1);
    EXPECT_EQ(small.Position(), 1);
    Buffer_Standard wide;
    ASSERT_EQ(wide.Write(BUFFER_U64, &seven), kBufferDone);
    EXPECT_EQ(wide.Size(), 8);
    // Seeking past the end of a 10-byte grow buffer and writing there: 160 bytes, the gap zero.
    Buffer_Standard ten(10, kBufferKindGrow, 1);
    ten.Seek(0, 100);
    ASSERT_EQ(ten.Write(BUFFER_U8, &seven), kBufferDone);
    EXPECT_EQ(ten.Size(), 160);
    EXPECT_EQ(ten.Data()[50], 0);
    EXPECT_EQ(ten.Data()[100], 7);
    Buffer_Standard fixed(10, kBufferKindFixed, 1);
    fixed.Seek(0, 100);
    EXPECT_EQ(fixed.Write(BUFFER_U8, &seven), kBufferNoRoom);
}

TEST(Buffer, TheAlignmentBelongsToTheBufferNotToTheType) {
    Buffer_Standard b(6, kBufferKindFixed, 4);
    EXPECT_EQ(b.Alignment(), 4);
    b.Seek(0, 3);
    RValue v = Num(0x0102);
    ASSERT_EQ(b.Write(BUFFER_U16, &v), kBufferDone);
    EXPECT_EQ(Bytes(b), (std::vector<int>{0, 0, 0, 0, 2, 1}));
    EXPECT_EQ(b.Position(), 6);
    EXPECT_EQ(b.Write(BUFFER_U8, &v), kBufferNoRoom);
    EXPECT_EQ(b.Position(), 8);  // aligned before the refusal
    EXPECT_EQ(Buffer_Standard(0, kBufferKindGrow, 5).Alignment(), 8);
    EXPECT_EQ(Buffer_Standard(0, kBufferKindGrow, 5000).Alignment(), 1024);
}

TEST(Buffer, AWrapBufferRunsOnFromByteZeroAndAlignsByTheDistanceTravelled) {
    Buffer_Standard b(6, kBufferKindWrap, 4);
    RValue first = Num(0x04030201), second = Num(0x08070605), third = Num(0x0C0B0A09);
    ASSERT_EQ(b.Write(BUFFER_U32, &first), kBufferDone);
    ASSERT_EQ(b.Write(BUFFER_U32, &second), kBufferDone);
    EXPECT_EQ(Bytes(b), (std::vector<int>{7, 8, 3, 4, 5, 6}));
    EXPECT_EQ(b.Position(), 2);
    EXPECT_EQ(b.WrapOffset(), 2);
    ASSERT_EQ(b.Write(BUFFER_U32, &third), kBufferDone);
    EXPECT_EQ(Bytes(b), (std::vector<int>{7, 8, 9, 10, 11, 12}));
    // A u16 across the end combines the last byte and byte 0.
    Buffer_Standard w(3, kBufferKindWrap, 1);
    RValue abc = Num(0);
    for (int v : {0x11, 0x22, 0x33}) {
        abc.val = v;
        w.Write(BUFFER_U8, &abc);
    }
    w.Seek(0, 2);
    RValue out{};
    ASSERT_EQ(w.Read(BUFFER_U16, &out), kBufferDone);
    EXPECT_EQ(out.v32, 0x1133);
    // A wrap buffer of size 0 refuses instead of looping.
    Buffer_Standard empty(0, kBufferKindWrap, 1);
    EXPECT_EQ(empty.Write(BUFFER_U8, &abc), kBufferNoRoom);
    EXPECT_EQ(empty.Read(BUFFER_U8, &out), kBufferBadType);
}

TEST(Buffer, ReadsGiveTheKindsOfTheirTypesAndFailPastTheEnd) {
    struct Case {
        int32_t type;
        double written;
        uint32_t kind;
        double read;
    };
    const Case cases[] = {
        {BUFFER_U8, 300, VALUE_INT32, 44},
        {BUFFER_S8, -2, VALUE_INT32, -2},
        {BUFFER_U16, 65535, VALUE_INT32, 65535},
        {BUFFER_S16, -3, VALUE_INT32, -3},
        {BUFFER_U32, 4294967295.0, VALUE_INT64, 4294967295.0},
        {BUFFER_S32, -5, VALUE_INT32, -5},
        {BUFFER_F32, 0.5, VALUE_REAL, 0.5},
        {BUFFER_F64, 0.1, VALUE_REAL, 0.1},
        {BUFFER_BOOL, 2, VALUE_INT32, 1},
        {BUFFER_U64, 1e12, VALUE_INT64, 1e12},
        {BUFFER_F16, 1.0 + std::ldexp(1.0, -10), VALUE_REAL, 1.0 + std::ldexp(1.0, -10)},
    };
    for (const Case& c : cases) {
        Buffer_Standard b;
        RValue v = Num(c.written);
        ASSERT_EQ(b.Write(c.type, &v), kBufferDone) << c.type;
        b.Seek(0, 0);
        RValue out{};
        ASSERT_EQ(b.Read(c.type, &out), kBufferDone) << c.type;
        EXPECT_EQ(RValue_Kind(&out), c.kind) << c.type;
        const double got = c.kind == VALUE_INT32   ? out.v32
                           : c.kind == VALUE_INT64 ? double(out.v64)
                                                   : out.val;
        EXPECT_EQ(got, c.read) << c.type;
    }
    // A stored byte 2 read as a bool stays 2.
    const uint8_t two = 2;
    BufferCopy raw(&two, 1);
    RValue out{};
    ASSERT_EQ(raw.Read(BUFFER_BOOL, &out), kBufferDone);
    EXPECT_EQ(out.v32, 2);
    // Past the end: -1 with the real -3; an unknown type: -1 with the real 0.
    ASSERT_EQ(raw.Read(BUFFER_U16, &out), kBufferBadType);
    EXPECT_EQ(out.val, -3.0);
    raw.Seek(0, 0);
    ASSERT_EQ(raw.Read(99, &out), kBufferBadType);
    EXPECT_EQ(out.val, 0.0);
}

TEST(Buffer, HalfPrecisionPatterns) {
    struct Case {
        double value;
        uint16_t half;
    };
    const Case cases[] = {
        {65504, 0x7BFF},
        {65520, 0x7C00},
        {70000, 0x7C00},
        {1 + std::ldexp(1.0, -11), 0x3C01},
        {NAN, 0x7E00},
        {-0.0, 0x8000},
        {std::ldexp(1.0, -25), 0x0000},
        {std::ldexp(1.0, -24), 0x0001},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    float f;
    const uint32_t bits = HalfToFloat(1);
    std::memcpy(&f, &bits, 4);
    EXPECT_EQ(f, std::ldexp(1.0f, -24));
}

TEST(Buffer, TextsAndTheMissingText) {
    Buffer_Standard b;
    ASSERT_EQ(b.WriteString(nullptr), kBufferDone);
    EXPECT_EQ(Bytes(b)[0], 0x04);
    EXPECT_EQ(Bytes(b)[1], 0);
    ASSERT_EQ(b.WriteString("abc"), kBufferDone);
    b.Seek(0, 0);
    char* first = b.ReadString();
    char* second = b.ReadString();
    EXPECT_STREQ(first, "\x04");
    EXPECT_STREQ(second, "abc");
    MemFree(first);
    MemFree(second);
    // "buffer_text" consumes the byte after it; a string without a zero runs to the end.
    const char letters[] = {'x', 'y', 'z'};
    BufferCopy open(letters, 3);
    RValue out{};
    ASSERT_EQ(open.Read(BUFFER_STRING, &out), kBufferDone);
    EXPECT_STREQ(out.pRefString->Text(), "xyz");
    EXPECT_EQ(open.Position(), 4);
    RValue_Free(&out);
    // The record reader counts a text that lost its terminator as a cut record.
    BufferCopy again(letters, 3);
    BufferRecordReader r(&again);
    EXPECT_EQ(r.String(), nullptr);
    EXPECT_FALSE(r.ok);
}

TEST(Buffer, SeekingAndResizing) {
    Buffer_Standard b(10, kBufferKindFixed, 1);
    EXPECT_EQ(b.Seek(0, -5), 0);
    EXPECT_EQ(b.Seek(2, 3), 7);
    EXPECT_EQ(b.Seek(1, -20), 0);
    EXPECT_EQ(b.Seek(2, 50), 0);
    EXPECT_EQ(b.Seek(7, 50), 0);  // an unknown base changes nothing
    RValue v = Num(9);
    b.Seek(0, 8);
    b.Write(BUFFER_U8, &v);
    EXPECT_EQ(b.Resize(8), 8);  // the position (9) was at or past the new size
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.Size(), 8);
    Buffer_Standard w(4, kBufferKindWrap, 1);
    EXPECT_EQ(w.Seek(1, -1), 3);
    EXPECT_EQ(w.Seek(1, 6), 1);
}

// A wrap buffer's relative seek folds the position back into the buffer one wrap at a time, each
// wrap forward adding the size to the wrap offset and each one back taking it away (modulo the
// alignment). The seek does it in one step; here the steps themselves are the reference.
TEST(Buffer, WrapSeeksFoldAnyOffsetAsWrappingOneRoundAtATimeWould) {
    const auto stepwise = [](int64_t p, int64_t w, int64_t size, int64_t a) {
        while (p < 0) w = (w + a - size % a) % a, p += size;
        while (p >= size) w = (w + size) % a, p -= size;
        return std::pair<int64_t, int64_t>(p, w);
    };
    for (int32_t size : {1, 6, 7, 1000}) {
        for (int32_t alignment : {1, 4, 8, 1024}) {
            for (int32_t start : {0, 3, size - 1, size + 5}) {
                const int64_t n = size;
                for (int64_t offset :
                     std::initializer_list<int64_t>{-1, 1, n, -n, 5 * n + 3, -7 * n - 2, 1000003, -999999}) {
                    Buffer_Standard w(size, kBufferKindWrap, alignment);
                    w.Seek(0, start);
                    const auto [p, wrap] = stepwise(int64_t(start) + offset, 0, size, alignment);
                    EXPECT_EQ(w.Seek(1, offset), p)
                        << size << " " << alignment << " " << start << " " << offset;
                    EXPECT_EQ(w.WrapOffset(), wrap)
                        << size << " " << alignment << " " << start << " " << offset;
                }
            }
        }
    }
    // An offset far past 32 bits lands where the rule's 183,251,937,963 wraps would leave it:
    // 2^40 + 5 from 0 in 6 bytes is position 3, and an odd number of wraps of 6 is 2 modulo 4.
    Buffer_Standard w(6, kBufferKindWrap, 4);
    EXPECT_EQ(w.Seek(1, (int64_t(1) << 40) + 5), 3);
    EXPECT_EQ(w.WrapOffset(), 2);
    EXPECT_EQ(w.Seek(1, -(int64_t(1) << 40)), 5);  // 2^40 = 6 x 183,251,937,962 + 4 back from 3
    EXPECT_EQ(w.WrapOffset(), 0);
}

TEST(Buffer, FastBuffersHandleSingleBytesOnly) {
    Buffer_Fast b(2, kBufferKindFast, 8);
    RValue v = Num(0x1FF);
    EXPECT_EQ(b.Write(BUFFER_U16, &v), kBufferFastOnlyU8);
    ASSERT_EQ(b.Write(BUFFER_U8, &v), kBufferDone);
    EXPECT_EQ(b.Position(), 1);  // never aligned
    b.Seek(0, 0);
    RValue out{};
    ASSERT_EQ(b.Read(BUFFER_U8, &out), kBufferDone);
    EXPECT_EQ(RValue_Kind(&out), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.val, 255.0);
}

TEST(Buffer, PeeksAndPokesUseTheOffsetAsItIsAndNeverWriteInPart) {
    Buffer_Standard b(6, kBufferKindFixed, 4);
    RValue v = Num(0x0A0B);
    b.Poke(1, BUFFER_U16, &v);  // unaligned, position untouched
    EXPECT_EQ(Bytes(b), (std::vector<int>{0, 0x0B, 0x0A, 0, 0, 0}));
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.UsedSize(), 3);
    RValue big = Num(0x01020304);
    b.Poke(4, BUFFER_U32, &big);  // would cross the end: nothing at all
    b.Poke(-1, BUFFER_U8, &v);
    EXPECT_EQ(Bytes(b), (std::vector<int>{0, 0x0B, 0x0A, 0, 0, 0}));
    RValue out{};
    out.kind = VALUE_UNDEFINED;
    b.Peek(5, BUFFER_U16, &out);  // out of range: untouched
    EXPECT_EQ(RValue_Kind(&out), uint32_t(VALUE_UNDEFINED));
    b.Peek(1, BUFFER_U16, &out);
    EXPECT_EQ(out.v32, 0x0A0B);
    b.Peek(6, BUFFER_STRING, &out);  // at the size: the empty string
    EXPECT_STREQ(out.pRefString->Text(), "");
    RValue_Free(&out);
    // A wrap buffer takes the offset modulo its size and runs on from byte 0.
    Buffer_Standard w(4, kBufferKindWrap, 1);
    w.Poke(7, BUFFER_U16, &v);
    EXPECT_EQ(Bytes(w), (std::vector<int>{0x0A, 0, 0, 0x0B}));
    w.Peek(3, BUFFER_U16, &out);
    EXPECT_EQ(out.v32, 0x0A0B);
    // Fast buffers: u8 only, the real 0 otherwise.
    Buffer_Fast f(2, kBufferKindFast, 1);
    f.Poke(1, BUFFER_U8, &v);
    f.Peek(1, BUFFER_U8, &out);
    EXPECT_EQ(out.val, 11.0);
    f.Peek(0, BUFFER_U16, &out);
    EXPECT_EQ(RValue_Kind(&out), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.val, 0.0);
    EXPECT_EQ(f.UsedSize(), 2);
}

TEST(Buffer, RawWritesAndReads) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    Buffer_Standard fixed(4, kBufferKindFixed, 4);
    fixed.Seek(0, 1);
    EXPECT_EQ(fixed.WriteArray(BUFFER_U8, bytes, 3), kBufferDone);  // no alignment
    EXPECT_EQ(fixed.WriteArray(BUFFER_U8, bytes, 1), kBufferNoRoom);
    EXPECT_EQ(fixed.WriteArray(BUFFER_U16, bytes, 1), kBufferFastOnlyU8);
    Buffer_Standard grow(4, kBufferKindGrow, 1);
    ASSERT_EQ(grow.WriteArray(BUFFER_U8, bytes, 5), kBufferDone);
    EXPECT_EQ(grow.Size(), 8);  // the larger of twice the size and the end
    Buffer_Standard wrap(4, kBufferKindWrap, 1);
    EXPECT_EQ(wrap.WriteArray(BUFFER_U8, bytes, 5), kBufferNoRoom);
    EXPECT_EQ(wrap.WriteBytes(bytes, 1, 5), 5);  // pieces around the end
    EXPECT_EQ(Bytes(wrap), (std::vector<int>{5, 2, 3, 4}));
    EXPECT_EQ(wrap.Position(), 1);
    uint8_t got[6] = {};
    wrap.Seek(0, 3);
    EXPECT_EQ(wrap.ReadBytes(got, 1, 6), 6);
    EXPECT_EQ(std::vector<int>(got, got + 6), (std::vector<int>{4, 5, 2, 3, 4, 5}));
    fixed.Seek(0, 2);
    EXPECT_EQ(fixed.ReadBytes(got, 2, 3), 2);     // cut to what is left
    EXPECT_EQ(fixed.WriteBytes(bytes, 1, 9), 0);  // at the end already
}

TEST(BufferTable, HandlesGrowFrom32AndFreedSlotsAreReused) {
    FreeAllBuffers();
    int32_t slots = 0;
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < 33; ++i) handles.push_back(CreateBuffer(4, kBufferKindGrow, 1));
    EXPECT_EQ(handles.front(), 0);
    EXPECT_EQ(CountBuffers(&slots), 33);
    EXPECT_EQ(slots, 64);
    DeleteBuffer(3);
    EXPECT_EQ(GetBuffer(3), nullptr);
    EXPECT_EQ(CreateBuffer(1, kBufferKindFixed, 1), 3);
    EXPECT_EQ(GetBuffer(-1), nullptr);
    EXPECT_EQ(GetBuffer(64), nullptr);
    EXPECT_EQ(GetBuffer(40), nullptr);
    FreeAllBuffers();
    EXPECT_EQ(CountBuffers(&slots), 0);
    EXPECT_EQ(slots, 64);  // the table keeps its slots
}

TEST(BufferTable, AnUnknownKindRaisesAndMakesNothing) {
    FreeAllBuffers();
    std::string message;
    try {
        CreateBuffer(16, 7, 1);
    } catch (const KQTXLException&) {
        message = "raised";
    }
    EXPECT_EQ(message, "raised");
    EXPECT_EQ(CountBuffers(nullptr), 0);
    ErrorSuppressionScope quiet;
    EXPECT_EQ(CreateBuffer(16, 7, 1), -1);
    EXPECT_EQ(CreateBuffer(16, kBufferKindGrow, 1), 0);  // the slot was freed again
    FreeAllBuffers();
}

}  // namespace
