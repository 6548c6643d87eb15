// The buffer builtins called through the builtin table: their registration, results, error texts
// and the handle rules, with the vertex-buffer forms over a small graphics host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "ds/Buffer_Graphics.h"
#include "ds/Buffer_Table.h"
#include "platform/MemoryManager.h"
#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"
#include "support/BufferCopy.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// Makes a text argument. The string is allocated, so whoever ends up holding the value must free
// it.
RValue Str(const char* text) {
    RValue v{};
    RValue_SetString(&v, text);
    return v;
}

using Outcome = BuiltinOutcome;

// Registers the builtins on first use, with buffer_create standing for the whole set, so a test
// can run alone or in any order.
Outcome Call(const char* name, std::vector<RValue> args) {
    if (!BuiltinRegistered("buffer_create")) Builtins_RegisterBuffer();
    return CallBuiltin(name, std::move(args));
}

// Returns -999 for a result that is not a real, which keeps it apart from the -1 that failed
// builtins return. Booleans count as not real here, so the buffer_exists test reads its value
// directly.
double Real(const Outcome& o) { return RValue_Kind(&o.result) == VALUE_REAL ? o.result.val : -999; }

// Works on the global buffer table and the global graphics host. Emptying the table first makes
// handles predictable, with the first buffer of a test getting handle 0. TearDown also restores
// the host defaults, because some tests put their own functions in it.
class BufferBuiltins : public ::testing::Test {
protected:
    void SetUp() override { FreeAllBuffers(); }
    void TearDown() override {
        FreeAllBuffers();
        BufferGraphicsHost_SetDefaults();
    }
    // Passes a refusal on as the returned -1 without failing the test, so a caller with doubtful
    // arguments has to check the handle.
    int32_t Create(int32_t size, int32_t kind, int32_t alignment) {
        return int32_t(Real(Call("buffer_create", {Num(size), Num(kind), Num(alignment)})));
    }
};

TEST_F(BufferBuiltins, EveryBuiltinIsRegisteredOnceWithItsCount) {
    // The result is of no interest. The call makes sure that the builtins are registered before
    // the table is examined.
    Call("buffer_sizeof", {Num(1)});
    // Each number is the argument count a builtin is registered with, so a change to a builtin's
    // parameters needs a matching change here.
    ExpectRegisteredOnce({{"buffer_create", 3},
                          {"buffer_delete", 1},
                          {"buffer_write", 3},
                          {"buffer_read", 2},
                          {"buffer_poke", 4},
                          {"buffer_peek", 3},
                          {"buffer_seek", 3},
                          {"buffer_save", 2},
                          {"buffer_save_ext", 4},
                          {"buffer_load", 1},
                          {"buffer_load_ext", 3},
                          {"buffer_load_partial", 5},
                          {"buffer_copy", 5},
                          {"buffer_exists", 1},
                          {"buffer_get_type", 1},
                          {"buffer_get_alignment", 1},
                          {"buffer_fill", 5},
                          {"buffer_get_size", 1},
                          {"buffer_tell", 1},
                          {"buffer_resize", 2},
                          {"buffer_md5", 3},
                          {"buffer_sha1", 3},
                          {"buffer_crc32", 3},
                          {"buffer_base64_encode", 3},
                          {"buffer_base64_decode", 1},
                          {"buffer_base64_decode_ext", 3},
                          {"buffer_sizeof", 1},
                          {"buffer_get_address", 1},
                          {"buffer_get_surface", 3},
                          {"buffer_set_surface", 3},
                          {"buffer_set_used_size", 2},
                          {"buffer_create_from_vertex_buffer", 3},
                          {"buffer_create_from_vertex_buffer_ext", 5},
                          {"buffer_copy_from_vertex_buffer", 5},
                          {"buffer_compress", 3},
                          {"buffer_decompress", 1}});
}

TEST_F(BufferBuiltins, CreateRefusesBadSizesAlignmentsAndKinds) {
    struct Case {
        double size, kind, alignment;
        const char* error;
    };
    // Alignment 0 and 1025 mark both ends of the refused range. 4294967312 is 2^32 + 16, which cut
    // to 32 bits would pass as a harmless 16. 2147482624 is 2^31 - 1024 and is refused even with
    // alignment 1. -1e30 does not fit in 64 bits, so the message shows the lowest 64-bit value
    // instead.
    const Case cases[] = {
        {16, 1, 0, "buffer_create: Illegal alignment size 0"},
        {16, 1, 1025, "buffer_create: Illegal alignment size 1025"},
        {-1, 1, 1, "buffer_create: Illegal size -1"},
        // Sizes are read whole, never cut to their low 32 bits (which are 0 for 2^40 and 2^36);
        // the block, size plus alignment, must fit in 32 bits.
        {1099511627776.0, 1, 1, "buffer_create: Illegal size 1099511627776"},
        {68719476736.0, 0, 1, "buffer_create: Illegal size 68719476736"},
        {4294967296.0 + 16, 1, 1, "buffer_create: Illegal size 4294967312"},
        {2147482624.0, 1, 1, "buffer_create: Illegal size 2147482624"},
        {-1e30, 1, 1, "buffer_create: Illegal size -9223372036854775808"},
        {16, 7, 1,
         "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
         "buffer_vbuffer"},
    };
    for (const Case& c : cases) {
        const Outcome o = Call("buffer_create", {Num(c.size), Num(c.kind), Num(c.alignment)});
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(Real(o), -1.0);
    }
    // The refusals must leave nothing in the table, which is also why the next creation gets
    // handle 0.
    EXPECT_EQ(CountBuffers(nullptr), 0);
    // Alignment 3 is accepted but raised to 4, as the query below shows.
    EXPECT_EQ(Create(16, 1, 3), 0);
    EXPECT_EQ(Real(Call("buffer_get_alignment", {Num(0)})), 4.0);
    EXPECT_EQ(Real(Call("buffer_get_type", {Num(0)})), 1.0);
}

// The same overrun has two outcomes: a fixed buffer raises an error, while a fast buffer quietly
// returns 0.
TEST_F(BufferBuiltins, ReadingPastTheEndRaisesExceptOnAFastBuffer) {
    // One byte is too small for the two-byte read that follows, so the read runs over the end
    // although it starts inside.
    const int32_t fixed = Create(1, kBufferKindFixed, 1);
    Outcome o = Call("buffer_read", {Num(fixed), Num(BUFFER_U16)});
    EXPECT_EQ(o.error, "Attempting to read from outside the buffer, returning 0");
    const int32_t fast = Create(1, kBufferKindFast, 1);
    // Moves to position 1, the end of the one-byte buffer, so that the next read has no byte left.
    Call("buffer_seek", {Num(fast), Num(0), Num(1)});
    o = Call("buffer_read", {Num(fast), Num(BUFFER_U8)});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(Real(o), 0.0);
    // An invalid handle raises the index text with the handle.
    o = Call("buffer_write", {Num(40), Num(BUFFER_U8), Num(1)});
    EXPECT_EQ(o.error, "Illegal Buffer Index 40");
    EXPECT_EQ(Real(o), -1.0);
}

// Mixes a number and a string in one growing buffer and follows the position through writes, a
// seek back and reads.
TEST_F(BufferBuiltins, TypedWritesReadsAndSeeks) {
    const int32_t b = Create(0, kBufferKindGrow, 1);
    // One byte is written to a buffer of size 0, which grows to 4 and not just to 1.
    EXPECT_EQ(Real(Call("buffer_write", {Num(b), Num(BUFFER_U8), Num(200)})), 0.0);
    EXPECT_EQ(Real(Call("buffer_get_size", {Num(b)})), 4.0);
    // The string takes three bytes, "hi" and its terminating zero. Written at position 1, it
    // leaves the position at 4.
    Call("buffer_write", {Num(b), Num(BUFFER_STRING), Str("hi")});
    EXPECT_EQ(Real(Call("buffer_tell", {Num(b)})), 4.0);
    EXPECT_EQ(Real(Call("buffer_seek", {Num(b), Num(0), Num(1)})), 1.0);
    Outcome text = Call("buffer_read", {Num(b), Num(BUFFER_STRING)});
    EXPECT_STREQ(text.result.pRefString->Text(), "hi");
    // A string result belongs to the caller, so the test frees it after comparing the text.
    RValue_Free(&text.result);
    Outcome peek = Call("buffer_peek", {Num(b), Num(0), Num(BUFFER_U8)});
    // A U8 value comes back as a 32-bit integer, not a real, hence v32 instead of Real().
    EXPECT_EQ(peek.result.v32, 200);
    // Peeking past the end gives undefined, whereas buffer_read on a fixed buffer raises an error.
    peek = Call("buffer_peek", {Num(b), Num(99), Num(BUFFER_U8)});
    EXPECT_EQ(RValue_Kind(&peek.result), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Real(Call("buffer_sizeof", {Num(BUFFER_F64)})), 8.0);
    // Text has no fixed size, so its size is reported as 0.
    EXPECT_EQ(Real(Call("buffer_sizeof", {Num(BUFFER_TEXT)})), 0.0);
}

// Scripts can ask about a handle that may be stale or not a number at all. These queries answer
// no, or -1, and raise nothing.
TEST_F(BufferBuiltins, TheHandleQueriesNeverRaise) {
    const int32_t b = Create(4, kBufferKindWrap, 2);
    ASSERT_EQ(b, 0);
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    struct Case {
        RValue value;
        double exists;
    };
    // The only live handle is 0. The text "0" converts to it and counts as existing, while "zero"
    // does not convert and gives false instead of a conversion error.
    const Case cases[] = {{Num(0), 1},    {Str("0"), 1}, {Str("zero"), 0},
                          {undefined, 0}, {Num(1), 0},   {Num(-1), 0}};
    for (const Case& c : cases) {
        // The call is given a copy, so the case keeps its own value, which the loop below frees.
        RValue copy{};
        RValue_Copy(&copy, &c.value);
        const Outcome o = Call("buffer_exists", {copy});
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(RValue_Kind(&o.result), uint32_t(VALUE_BOOL));
        // Real() would return -999 for a boolean, so the number is read from the value itself.
        EXPECT_EQ(o.result.val, c.exists);
    }
    // The cases are const, so each value is copied plainly and freed through that copy. The
    // originals must not be used after this loop.
    for (const Case& c : cases) {
        RValue value = c.value;
        RValue_Free(&value);
    }
    EXPECT_EQ(Real(Call("buffer_get_type", {Num(5)})), -1.0);
    // Deleting a handle that does not exist passes without an error.
    EXPECT_EQ(Call("buffer_delete", {Num(5)}).error, "");
}

TEST_F(BufferBuiltins, DeleteAndResizeWaitForPendingUsersAndUsedSizeOnlyGrows) {
    const int32_t b = Create(16, kBufferKindFixed, 1);
    // Stands in for a pending asynchronous request, which holds a buffer in the same way until it
    // is delivered.
    GetBuffer(b)->AddRef();
    EXPECT_EQ(Call("buffer_delete", {Num(b)}).error, "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(GetBuffer(b), nullptr);
    // Its bytes are read or written where they lie: a resize would move them.
    EXPECT_EQ(Call("buffer_resize", {Num(b), Num(64)}).error, "Cannot resize buffer, it's in use by 1 others");
    EXPECT_EQ(GetBuffer(b)->Size(), 16);
    // With the count back at 0, the resize that was refused a moment ago goes through.
    GetBuffer(b)->Release();
    EXPECT_EQ(Call("buffer_resize", {Num(b), Num(64)}).error, "");
    EXPECT_EQ(GetBuffer(b)->Size(), 64);
    // The used size can be raised but not lowered: after 10, a request for 0 is accepted without
    // an error and leaves 10. A negative size does raise.
    Call("buffer_set_used_size", {Num(b), Num(10)});
    Call("buffer_set_used_size", {Num(b), Num(0)});
    EXPECT_EQ(GetBuffer(b)->UsedSize(), 10);
    EXPECT_EQ(Call("buffer_set_used_size", {Num(b), Num(-2)}).error,
              "Illegal size passed to buffer_set_used_size -2");
    Call("buffer_delete", {Num(b)});
    EXPECT_EQ(GetBuffer(b), nullptr);
}

// A refused resize must leave the buffer as it was, so the size is checked again after the errors.
// The upper limit is the one buffer_create applies.
TEST_F(BufferBuiltins, ResizeRefusesANegativeSize) {
    const int32_t b = Create(8, kBufferKindFixed, 1);
    EXPECT_EQ(Call("buffer_resize", {Num(b), Num(-4)}).error, "buffer_resize: Illegal size -4");
    EXPECT_EQ(GetBuffer(b)->Size(), 8);
    // Nor one past what a buffer can hold (2^40 would read as 0 and empty it).
    EXPECT_EQ(Call("buffer_resize", {Num(b), Num(1099511627776.0)}).error,
              "buffer_resize: Illegal size 1099511627776");
    EXPECT_EQ(Call("buffer_resize", {Num(b), Num(2147482624.0)}).error,
              "buffer_resize: Illegal size 2147482624");
    EXPECT_EQ(GetBuffer(b)->Size(), 8);
    // Shrinking below the current size is allowed.
    Call("buffer_resize", {Num(b), Num(3)});
    EXPECT_EQ(GetBuffer(b)->Size(), 3);
}

TEST_F(BufferBuiltins, SeeksThatWouldLandPast32BitsAreRefused) {
    // From position 5 of a 16-byte buffer of each kind: the target, or the error (the position
    // then stays 5). A wrap buffer folds any relative offset; the end base holds its offset to
    // the size; a negative target is 0.
    struct Case {
        int32_t kind;
        int32_t base;
        double offset;
        double position;
        const char* error;
    };
    const double kTwo40 = 1099511627776.0;
    // Base 0 counts from the start, 1 from the current position and 2 back from the end. From 5,
    // offset 2147483642 lands on 2147483647, the largest 32-bit position, and one more is refused.
    // For base 2 the offset is held to 0..16, so 2^40 gives 16 - 16 = 0 and -2^40 gives 16 - 0 =
    // 16. Positions beyond the 16 bytes are accepted.
    const Case cases[] = {
        {kBufferKindFixed, 0, kTwo40, 5, "buffer_seek: Illegal offset 1099511627776"},
        {kBufferKindGrow, 0, 2147483648.0, 5, "buffer_seek: Illegal offset 2147483648"},
        {kBufferKindWrap, 0, kTwo40, 5, "buffer_seek: Illegal offset 1099511627776"},
        {kBufferKindGrow, 0, 2147483647.0, 2147483647.0, ""},
        {kBufferKindFixed, 0, -kTwo40, 0, ""},
        {kBufferKindFixed, 1, 2147483642.0, 2147483647.0, ""},
        {kBufferKindFixed, 1, 2147483643.0, 5, "buffer_seek: Illegal offset 2147483643"},
        {kBufferKindFast, 1, kTwo40, 5, "buffer_seek: Illegal offset 1099511627776"},
        {kBufferKindFixed, 1, -kTwo40, 0, ""},
        {kBufferKindWrap, 1, kTwo40 + 5, 10, ""},  // 2^40 + 10 is 10 past a multiple of 16
        {kBufferKindWrap, 1, -kTwo40, 5, ""},      // 2^40 is a multiple of 16
        {kBufferKindFixed, 2, kTwo40, 0, ""},
        {kBufferKindFixed, 2, -kTwo40, 16, ""},
    };
    // Each case gets a fresh buffer placed at 5, so a refused seek can be recognised by the
    // position still being 5.
    for (const Case& c : cases) {
        FreeAllBuffers();
        const int32_t b = Create(16, c.kind, 1);
        Call("buffer_seek", {Num(b), Num(0), Num(5)});
        const Outcome o = Call("buffer_seek", {Num(b), Num(c.base), Num(c.offset)});
        EXPECT_EQ(o.error, c.error) << c.kind << " " << c.base << " " << c.offset;
        // An empty error text marks a case that should succeed. The builtin then returns the new
        // position; otherwise it returns -1.
        EXPECT_EQ(Real(o), *c.error ? -1.0 : c.position) << c.kind << " " << c.base << " " << c.offset;
        EXPECT_EQ(GetBuffer(b)->Position(), c.position) << c.kind << " " << c.base << " " << c.offset;
    }
}

// Source and destination have separate error texts, and copying a buffer onto itself is refused
// even when both handles are valid.
TEST_F(BufferBuiltins, CopyChecksBothHandles) {
    const int32_t a = Create(4, kBufferKindFixed, 1);
    const int32_t b = Create(4, kBufferKindFixed, 1);
    EXPECT_EQ(Call("buffer_copy", {Num(9), Num(0), Num(4), Num(b), Num(0)}).error,
              "Illegal Source Buffer Index 9");
    EXPECT_EQ(Call("buffer_copy", {Num(a), Num(0), Num(4), Num(9), Num(0)}).error,
              "Illegal Destination Buffer Index 9");
    EXPECT_EQ(Call("buffer_copy", {Num(a), Num(0), Num(4), Num(a), Num(0)}).error,
              "Source and Destination buffers can't be the same");
    // Marks one byte of the source, so the check on the destination shows that data really moved.
    Call("buffer_poke", {Num(a), Num(1), Num(BUFFER_U8), Num(77)});
    EXPECT_EQ(Real(Call("buffer_copy", {Num(a), Num(0), Num(4), Num(b), Num(0)})), 0.0);
    EXPECT_EQ(GetBuffer(b)->Data()[1], 77);
}

// A compressed copy takes over the kind and alignment of its source, and decompressing gives back
// the original bytes. Where the new buffer's position starts depends on its kind.
TEST_F(BufferBuiltins, CompressKeepsTheKindAndDecompressRestores) {
    const int32_t fast = Create(64, kBufferKindFast, 1);
    for (int i = 0; i < 64; ++i) Call("buffer_write", {Num(fast), Num(BUFFER_U8), Num(i % 3)});
    // Offset 0 with size -1 means the whole buffer.
    const int32_t packed = int32_t(Real(Call("buffer_compress", {Num(fast), Num(0), Num(-1)})));
    ASSERT_GE(packed, 0);
    IBuffer* p = GetBuffer(packed);
    EXPECT_EQ(p->Kind(), kBufferKindFast);
    EXPECT_EQ(p->Position(), p->Size());  // a fast copy ends at its end
    const int32_t unpacked = int32_t(Real(Call("buffer_decompress", {Num(packed)})));
    ASSERT_GE(unpacked, 0);
    IBuffer* u = GetBuffer(unpacked);
    // The original size of 64 is recovered from the compressed data, as buffer_decompress is given
    // nothing but the handle.
    ASSERT_EQ(u->Size(), 64);
    EXPECT_EQ(std::memcmp(u->Data(), GetBuffer(fast)->Data(), 64), 0);

    const int32_t fixed = Create(8, kBufferKindFixed, 4);
    // The arguments are offset, type, value and size, so this sets eight bytes to 5.
    Call("buffer_fill", {Num(fixed), Num(0), Num(BUFFER_U8), Num(5), Num(8)});
    const int32_t fixedPacked = int32_t(Real(Call("buffer_compress", {Num(fixed), Num(0), Num(-1)})));
    ASSERT_GE(fixedPacked, 0);
    EXPECT_EQ(GetBuffer(fixedPacked)->Kind(), kBufferKindFixed);
    EXPECT_EQ(GetBuffer(fixedPacked)->Alignment(), 4);
    // Unlike the fast copy above, a fixed one starts at position 0, ready to be read. Its used
    // size covers the whole of it.
    EXPECT_EQ(GetBuffer(fixedPacked)->Position(), 0);
    EXPECT_EQ(GetBuffer(fixedPacked)->UsedSize(), GetBuffer(fixedPacked)->Size());

    // This builtin has its own wording and leaves out the handle, unlike the "Illegal Buffer Index
    // 40" form used elsewhere.
    EXPECT_EQ(Call("buffer_compress", {Num(99), Num(0), Num(-1)}).error,
              "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(Real(Call("buffer_decompress", {Num(fixed)})), -1.0);  // not a zlib stream
}

TEST_F(BufferBuiltins, Base64DecodeMakesAGrowBuffer) {
    // "AQID" is the Base64 form of the bytes 1 2 3, which is why the size below is 3. Encoding
    // them again must return the same four characters.
    const int32_t b = int32_t(Real(Call("buffer_base64_decode", {Str("AQID")})));
    ASSERT_GE(b, 0);
    EXPECT_EQ(GetBuffer(b)->Kind(), kBufferKindGrow);
    EXPECT_EQ(GetBuffer(b)->Size(), 3);
    Outcome text = Call("buffer_base64_encode", {Num(b), Num(0), Num(-1)});
    EXPECT_STREQ(text.result.pRefString->Text(), "AQID");
    RValue_Free(&text.result);
    EXPECT_EQ(Real(Call("buffer_base64_decode", {Str("")})), -1.0);
    // The decode that returned -1 left nothing in the table, so the first buffer is the only one.
    EXPECT_EQ(CountBuffers(nullptr), 1);
}

// One vertex buffer (id 2) of three 4-byte vertices in format 0, a frozen one (id 3) and one
// whose format is gone (id 4).
const uint8_t kVertices[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// Replaces two functions of the global host, so tests get vertex buffers without real graphics.
// TearDown puts the defaults back.
void InstallVertices() {
    // Fills in the data pointer, the vertex count, the frozen flag and the format number.
    // Returning false means that the id does not exist.
    g_BufferGraphicsHost.vertexBuffer = [](int32_t id, BufferVertexSource* out) {
        if (id < 2 || id > 4) return false;
        *out = {kVertices, 3, id == 3, id == 4 ? 7 : 0};
        return true;
    };
    // Format 0 has 4 bytes per vertex, so three vertices fill the 12 bytes of kVertices. The -1
    // for other formats is how a format that is gone shows itself to the builtins.
    g_BufferGraphicsHost.vertexFormatSize = [](int32_t format) { return format == 0 ? 4 : -1; };
}

// Sizes and offsets into a vertex buffer are counted in whole vertices, so the byte counts
// expected here are multiples of 4.
TEST_F(BufferBuiltins, VertexBuffersCopyWholeVerticesAfterTheirChecks) {
    InstallVertices();
    Outcome o = Call("buffer_create_from_vertex_buffer", {Num(2), Num(kBufferKindFixed), Num(1)});
    ASSERT_EQ(o.error, "");
    IBuffer* whole = GetBuffer(int32_t(Real(o)));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->Size(), 12);
    EXPECT_EQ(whole->Data()[11], 12);
    // Starts at vertex 1 and asks for 9. Two vertices remain, so the buffer gets 2 * 4 = 8 bytes,
    // beginning with the 5 that opens vertex 1.
    o = Call("buffer_create_from_vertex_buffer_ext", {Num(2), Num(kBufferKindGrow), Num(1), Num(1), Num(9)});
    IBuffer* part = GetBuffer(int32_t(Real(o)));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Size(), 8);  // the count cut to the two vertices left
    EXPECT_EQ(part->Data()[0], 5);
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* error;
    };
    // Each row breaks one condition. Vertex buffer 4, whose format has no size, is reported as
    // empty by the plain form but as an invalid format by the "_ext" form. Start vertex 3 is the
    // first one past the end of three.
    const Case cases[] = {
        {"buffer_create_from_vertex_buffer",
         {9, 0, 1},
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer",
         {3, 0, 1},
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer",
         {2, 0, 0},
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer",
         {4, 0, 1},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer_ext",
         {2, 0, 1, 0, 0},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext",
         {2, 0, 1, 3, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext",
         {4, 0, 1, 0, 1},
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
        {"buffer_copy_from_vertex_buffer",
         {9, 0, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer",
         {2, 0, 1, 50, 0},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(Num(d));
        EXPECT_EQ(Call(c.name, args).error, c.error) << c.name;
    }
    // Into a wrap destination the copy runs on from byte 0.
    const int32_t ring = Create(6, kBufferKindWrap, 1);
    // Copies vertices 0 and 1, eight bytes, to offset 4 of a six-byte ring. Bytes 1 2 land at 4
    // and 5, then 3 4 5 6 fill 0 to 3, and finally 7 8 overwrite 1 2, which gives 3 4 5 6 7 8.
    Call("buffer_copy_from_vertex_buffer", {Num(2), Num(0), Num(2), Num(ring), Num(4)});
    // Widened to int so that a failed comparison prints numbers rather than characters.
    const std::vector<int> bytes(GetBuffer(ring)->Data(), GetBuffer(ring)->Data() + 6);
    EXPECT_EQ(bytes, (std::vector<int>{3, 4, 5, 6, 7, 8}));
    // Without graphics no vertex buffer and no surface exists.
    BufferGraphicsHost_SetDefaults();
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {Num(2), Num(0), Num(1)}).error,
              "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
    EXPECT_EQ(Call("buffer_get_surface", {Num(ring), Num(1), Num(0)}).error, "surface does not exist 1");
}

}  // namespace

namespace {

// Uses a made-up 2 by 2 surface with id 5. The offset says where in the buffer its pixels begin,
// and the bytes before it must stay as they were.
TEST_F(BufferBuiltins, SurfaceBuiltinsCheckTheSurfaceAndStartAtTheOffset) {
    g_BufferGraphicsHost.surfaceExists = [](int32_t id) { return id == 5; };
    g_BufferGraphicsHost.surfaceWidth = [](int32_t) { return 2; };
    g_BufferGraphicsHost.surfaceHeight = [](int32_t) { return 2; };
    // Returns a new block of 16 bytes, four for each of the 2 * 2 pixels, from the program's own
    // allocator. The fill value differs from the zeros in the new buffer, so copied bytes stand
    // out.
    g_BufferGraphicsHost.readSurface = [](int32_t) {
        auto* p = static_cast<uint8_t*>(MemAlloc(16, MEM_SITE, false));
        std::memset(p, 0xAB, 16);
        return p;
    };
    const int32_t b = Create(24, kBufferKindFixed, 1);
    EXPECT_EQ(Call("buffer_get_surface", {Num(b), Num(5), Num(4)}).error, "");
    // The position ends just behind the pixels: offset 4 plus 16 bytes is 20, within the 24 of the
    // buffer.
    EXPECT_EQ(Real(Call("buffer_tell", {Num(b)})), 20.0);
    // Byte 3 is the last before the offset and byte 4 the first of the pixels, so the pair pins
    // down where the copy starts.
    EXPECT_EQ(GetBuffer(b)->Data()[3], 0);
    EXPECT_EQ(GetBuffer(b)->Data()[4], 0xAB);
    // The surface and the buffer handle are checked separately: first a missing surface with a
    // valid buffer, then a missing buffer with a valid surface.
    EXPECT_EQ(Call("buffer_set_surface", {Num(b), Num(6), Num(0)}).error, "surface does not exist 6");
    EXPECT_EQ(Call("buffer_get_surface", {Num(77), Num(5), Num(0)}).error, "Illegal Buffer Index 77");
}

}  // namespace
