// The vertex buffer builtins through the builtin table, without a device: sizes and ids, buffers
// made from binary buffers, the checked writers' placement, warnings and errors, the fast writers
// of txl_release_mode, and the checks of vertex_submit and vertex_freeze.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Graphics.h"
#include "ds/Buffer_Table.h"
#include "gfx/Shader.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"
#include "platform/Console.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"

namespace {

// Fixture for tests that share process-wide state: the function table, the choice of writers, the
// vertex formats and the vertex buffers. Each test starts with the checked writers and two fresh
// formats, and leaves no format or vertex buffer behind.
class VertexBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown does not empty the function table, so the names are still there for the next
        // test; these guards keep them from being registered a second time.
        if (!BuiltinRegistered("vertex_create_buffer")) Builtins_RegisterVertex();
        if (!BuiltinRegistered("buffer_create")) Builtins_RegisterBuffer();
        // True selects the checked writers, false the fast ones. TearDown sets it again so that a
        // test which switched to the fast writers cannot affect the next.
        SwapVertexWriters(true);
        // The two formats differ in the position: f20 takes vertex_position with two floats, f24
        // takes vertex_position_3d with three. Their strides are 8 + 4 + 8 = 20 and 12 + 4 + 8 =
        // 24 bytes.
        f20 = Format({{kVertexTypeFloat2, kUsagePosition}, {kVertexTypeColour, kUsageColour}, {kVertexTypeFloat2, kUsageTexcoord}});
        f24 = Format({{kVertexTypeFloat3, kUsagePosition}, {kVertexTypeColour, kUsageColour}, {kVertexTypeFloat2, kUsageTexcoord}});
    }
    void TearDown() override {
        SwapVertexWriters(true);
        // Buffers refer to their formats by id, so they go before the formats do.
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
    }
    // Builds a format from (type, usage) pairs and returns its id. The order of the pairs is the
    // order of the elements in a vertex, so it fixes their byte offsets. An empty list is allowed
    // and gives a format of stride 0.
    static int32_t Format(std::vector<std::pair<int32_t, int32_t>> elements) {
        EXPECT_TRUE(VertexFormat_Begin());
        for (auto [type, usage] : elements) VertexFormat_Add(type, usage);
        return VertexFormat_End();
    }
    // Passes every argument as a real, ids and colours included, and hands back the outcome with
    // both the error text and the result, so that a refused call can be examined.
    static BuiltinOutcome Call(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(ArgReal(d));
        return CallBuiltin(name, std::move(args));
    }
    static std::string Error(const char* name, std::vector<double> numbers) { return Call(name, std::move(numbers)).error; }
    // For calls that must succeed: an unexpected error is reported under the builtin's name, and
    // the test goes on with whatever result there is.
    static double Real(const char* name, std::vector<double> numbers) {
        BuiltinOutcome o = Call(name, std::move(numbers));
        EXPECT_EQ(o.error, "") << name;
        return o.Real();
    }
    // The offset counts bytes, not floats, and is not checked, so offset + 4 must lie within the
    // buffer. The copy avoids reading a float through a byte pointer.
    static float FloatAt(const VertexBuffer* vb, uint32_t offset) {
        float f;
        std::memcpy(&f, vb->data + offset, 4);
        return f;
    }
    static uint32_t WordAt(const VertexBuffer* vb, uint32_t offset) {
        uint32_t w;
        std::memcpy(&w, vb->data + offset, 4);
        return w;
    }
    // Format ids, set anew by SetUp for each test.
    int32_t f20 = -1, f24 = -1;
};

}  // namespace

TEST_F(VertexBuiltins, EveryNameIsRegisteredOnceWithItsCount) {
    // The counts include the buffer id: vertex_position takes id, x and y, which makes 3. Both
    // spellings of the colour writer are registered and take the same count.
    ExpectRegisteredOnce({{"vertex_create_buffer", 0},        {"vertex_create_buffer_ext", 1},
                          {"vertex_delete_buffer", 1},        {"vertex_begin", 2},
                          {"vertex_end", 1},                  {"vertex_position", 3},
                          {"vertex_position_3d", 4},          {"vertex_colour", 3},
                          {"vertex_color", 3},                {"vertex_argb", 2},
                          {"vertex_texcoord", 3},             {"vertex_normal", 4},
                          {"vertex_float1", 2},               {"vertex_float2", 3},
                          {"vertex_float3", 4},               {"vertex_float4", 5},
                          {"vertex_ubyte4", 5},               {"vertex_submit", 3},
                          {"vertex_freeze", 1},               {"vertex_get_number", 1},
                          {"vertex_get_buffer_size", 1},      {"vertex_create_buffer_from_buffer", 2},
                          {"vertex_create_buffer_from_buffer_ext", 4}});
}

TEST_F(VertexBuiltins, SizesIdsAndDeletion) {
    struct Case {
        double asked, capacity;
    };
    // 256 bytes is the least capacity: 0 and 255 are raised to it. A larger size is kept exactly,
    // so 100000 is not rounded up to a power of two.
    for (const Case c : {Case{0, 256}, {255, 256}, {256, 256}, {100000, 100000}}) {
        const double id = Real("vertex_create_buffer_ext", {c.asked});
        EXPECT_EQ(Real("vertex_get_buffer_size", {id}), c.capacity) << c.asked;
    }
    // A size past what a buffer holds is refused, not cut to its low 32 bits (0 for 2^40, and
    // 4 GB less one for -1 read as unsigned); no buffer is made.
    for (double asked : {1099511627776.0, -1.0, 2147483648.0}) {
        BuiltinOutcome refused = Call("vertex_create_buffer_ext", {asked});
        // The message prints the size as a 64-bit integer, so 2147483648, one more than a signed
        // 32-bit integer holds, appears in full and not as a negative number.
        EXPECT_EQ(refused.error, "vertex_create_buffer_ext: Illegal size " + std::to_string(int64_t(asked)));
        EXPECT_EQ(refused.Real(), -1);
    }
    EXPECT_EQ(Real("vertex_get_buffer_size", {Real("vertex_create_buffer", {})}), 32768);
    // A successful deletion returns -1. The freed id 1 is then handed out again by the next
    // creation, so an id kept after deletion can come to name a different buffer.
    EXPECT_EQ(Real("vertex_delete_buffer", {1}), -1);
    EXPECT_EQ(Real("vertex_create_buffer", {}), 1);
    EXPECT_EQ(Error("vertex_delete_buffer", {40}), "vertex_delete_buffer: Invalid vertex buffer specified");
    EXPECT_EQ(Error("vertex_delete_buffer", {-1}), "vertex_delete_buffer: Invalid vertex buffer specified");
    EXPECT_EQ(Error("vertex_create_buffer", {1}), "vertex_create_buffer: Illegal argument count");
    // These two getters give a usable result as well as an error, and the results differ: -1 for
    // the size, 0 for the number of vertices.
    BuiltinOutcome size = Call("vertex_get_buffer_size", {40});
    EXPECT_EQ(size.error, "Vertex Buffer index is out of range");
    EXPECT_EQ(size.Real(), -1);
    BuiltinOutcome number = Call("vertex_get_number", {40});
    EXPECT_EQ(number.error, "vertex_get_number: specified vertex buffer doesn't exists");
    EXPECT_EQ(number.Real(), 0);
}

TEST_F(VertexBuiltins, FromABinaryBufferTheBytesAsTheyAre) {
    // 100 used bytes of the 24-byte format: 4 vertices, write offset 100, capacity 256.
    const int32_t bytes = CreateBuffer(100, kBufferKindFixed, 1);
    IBuffer* b = GetBuffer(bytes);
    // Byte i holds the value i, so a byte found in a vertex buffer tells which source offset it
    // was copied from.
    for (int i = 0; i < 100; ++i) {
        RValue v = ArgReal(i);
        b->Poke(i, 1, &v);
    }
    const double id = Real("vertex_create_buffer_from_buffer", {double(bytes), double(f24)});
    const VertexBuffer* vb = VertexBuffer_Get(int32_t(id));
    ASSERT_NE(vb, nullptr);
    // 100 / 24 gives 4 whole vertices and 4 bytes over. The spare bytes are copied too, which is
    // why the write offset is 100 and not 96.
    EXPECT_EQ(vb->vertexCount, 4);
    EXPECT_EQ(vb->writeOffset, 100u);
    EXPECT_EQ(vb->capacity, 256u);
    // The buffer is in the state vertex_end leaves: its contents have a format, and -1 says that
    // no writing is in progress.
    EXPECT_EQ(vb->contentsFormat, f24);
    EXPECT_EQ(vb->writingFormat, -1);
    EXPECT_EQ(vb->data[99], 99);
    EXPECT_EQ(vb->data[100], 0);

    // The _ext form from offset 90 for 2 vertices of 8 bytes: a wrap buffer wraps round its end,
    // a fixed one stops there and leaves zeros.
    const int32_t f8 = Format({{kVertexTypeFloat2, kUsagePosition}});
    const int32_t wrap = CreateBuffer(100, kBufferKindWrap, 1);
    std::memcpy(GetBuffer(wrap)->Data(), b->Data(), 100);
    // The 16 bytes asked for run from offset 90 to 105, but the source ends at 99. Bytes 0 to 9
    // are therefore 90 to 99 for both kinds; the wrap buffer goes on with source bytes 0 to 5, the
    // fixed one with zeros. Byte 10 is 0 either way, so byte 15 is what tells them apart.
    struct Case {
        int32_t buffer;
        uint8_t byte10, byte15;
    };
    for (const Case c : {Case{wrap, 0, 5}, Case{bytes, 0, 0}}) {
        const VertexBuffer* e = VertexBuffer_Get(
            int32_t(Real("vertex_create_buffer_from_buffer_ext", {double(c.buffer), double(f8), 90, 2})));
        ASSERT_NE(e, nullptr);
        // The capacity is exactly 2 * 8 here; the 256-byte minimum of the other creating builtins
        // does not apply to this form.
        EXPECT_EQ(e->capacity, 16u);
        EXPECT_EQ(e->writeOffset, 16u);
        EXPECT_EQ(e->vertexCount, 2);
        EXPECT_EQ(e->data[0], 90);
        EXPECT_EQ(e->data[9], 99);
        EXPECT_EQ(e->data[10], c.byte10);
        EXPECT_EQ(e->data[15], c.byte15);
    }
    // A wrap-kind offset beyond the size is taken modulo it.
    EXPECT_EQ(VertexBuffer_Get(int32_t(Real("vertex_create_buffer_from_buffer_ext", {double(wrap), double(f8), 290, 1})))->data[0], 90);

    const std::string refused = "vertex_create_buffer_from_buffer_ext: could not create vertex buffer";
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {double(bytes), double(f8), 0, -1}), refused);
    // 300000000 vertices of 8 bytes are 2400000000 bytes, more than a signed 32-bit size can hold.
    // The product must be checked, since the count alone would fit.
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {double(bytes), double(f8), 0, 300000000}), refused);
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer", {99, double(f24)}),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    EXPECT_EQ(Error("vertex_create_buffer_from_buffer_ext", {double(bytes), 12345, 0, 1}),
              "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
    // A format of no elements has stride 0: no vertices.
    const int32_t empty = Format({});
    EXPECT_EQ(VertexBuffer_Get(int32_t(Real("vertex_create_buffer_from_buffer", {double(bytes), double(empty)})))->vertexCount, 0);
    EXPECT_EQ(VertexBuffer_Get(int32_t(Real("vertex_create_buffer_from_buffer_ext", {double(bytes), double(empty), 0, 7})))->vertexCount, 0);
    // TearDown frees only vertex buffers and formats, so the binary buffers are released here.
    FreeAllBuffers();
}

TEST_F(VertexBuiltins, CheckedWritersPlaceEachValueAtItsElement) {
    // Collects what goes to the release console, where the out-of-order warning is written.
    LineConsole release{&g_ReleaseConsole};
    const double id = Real("vertex_create_buffer", {});
    VertexBuffer* vb = VertexBuffer_Get(int32_t(id));
    Call("vertex_begin", {id, double(f20)});
    // The colour comes first although the format declares it second. The checked writer still puts
    // it at its declared offset 8, warns, and succeeds with 0.
    EXPECT_EQ(Real("vertex_colour", {id, 255, 0.5}), 0);
    EXPECT_EQ(Real("vertex_position", {id, 1.5, 2.5}), 0);
    // Two of the three elements are written. The vertex is counted, and the write offset moved on
    // by the stride, only once the last missing element arrives.
    EXPECT_EQ(vb->vertexCount, 0);
    EXPECT_EQ(Real("vertex_texcoord", {id, 0.25, 0.75}), 0);
    EXPECT_EQ(vb->vertexCount, 1);
    EXPECT_EQ(vb->writeOffset, 20u);
    EXPECT_EQ(FloatAt(vb, 0), 1.5f);
    EXPECT_EQ(FloatAt(vb, 4), 2.5f);
    // Alpha 0.5 gives 127.5, cut to 0x7F in the top byte; the colour 255 fills the lowest byte.
    EXPECT_EQ(WordAt(vb, 8), 0x7F0000FFu);
    EXPECT_EQ(FloatAt(vb, 12), 0.25f);
    EXPECT_EQ(FloatAt(vb, 16), 0.75f);
    // The text is compared whole, so it also shows that the position and texcoord calls added no
    // warning of their own.
    EXPECT_EQ(release.text,
              "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in same order as "
              "format declaration\n");

    // Colour values: alpha times 255 truncated and clamped; argb unchanged; ubyte4 low bytes.
    const int32_t fc = Format({{kVertexTypeColour, kUsageColour}, {kVertexTypeUByte4, kUsageTexcoord}});
    // Writing begins again without a vertex_end for the f20 vertex. This is accepted and restarts
    // the count, so the check at the end finds 3 vertices and not 4.
    Call("vertex_begin", {id, double(fc)});
    struct Colour {
        const char* name;
        std::vector<double> args;
        uint32_t stored;
    };
    // Alpha 2.0 would be 510 and is clamped to 255, and -1.0 is clamped to 0. The top byte of the
    // colour argument gives way to the alpha. 0x80FFFFFF is above the signed 32-bit range, so the
    // conversion from a real must keep its top bit.
    for (const Colour& c : {Colour{"vertex_colour", {id, 0x123456, 2.0}, 0xFF123456u},
                            Colour{"vertex_color", {id, 0xFF123456, -1.0}, 0x00123456u},
                            Colour{"vertex_argb", {id, 0x80FFFFFF}, 0x80FFFFFFu}}) {
        // Taken before the colour is written, because the write offset stays at the start of the
        // vertex until vertex_ubyte4 completes it.
        const uint32_t at = vb->writeOffset;
        Call(c.name, c.args);
        // 258 is 0x102, of which only the low byte 2 is stored.
        Call("vertex_ubyte4", {id, 1, 258, 3, 4});
        EXPECT_EQ(WordAt(vb, at), c.stored) << c.name;
        EXPECT_EQ(WordAt(vb, at + 4), 0x04030201u) << c.name;
    }
    Call("vertex_end", {id});
    EXPECT_EQ(vb->contentsFormat, fc);
    EXPECT_EQ(vb->vertexCount, 3);
}

TEST_F(VertexBuiltins, CheckedWritersRefuseWhatTheStateForbids) {
    const double id = Real("vertex_create_buffer", {});
    VertexBuffer* vb = VertexBuffer_Get(int32_t(id));
    EXPECT_EQ(Error("vertex_position", {id, 0, 0}), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    EXPECT_EQ(Error("vertex_position", {id, 0}), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(Error("vertex_position", {77, 0, 0}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_begin", {77, double(f20)}), "Illegal vertex buffer specified");
    EXPECT_EQ(Error("vertex_begin", {id, 12345}), "Illegal vertex format specified");
    Call("vertex_begin", {id, double(f20)});
    Call("vertex_position", {id, 1, 1});
    // The colour and texcoord of this vertex are still missing, so a second position cannot mean
    // the start of the next vertex.
    EXPECT_EQ(Error("vertex_position", {id, 2, 2}),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(Error("vertex_normal", {id, 0, 0, 1}), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(Error("vertex_end", {id}), "Must finish writing vertex before end.");
    // A refused vertex_end leaves the buffer in writing mode, so the missing elements can still be
    // supplied and the end repeated, as happens below.
    EXPECT_EQ(vb->writingFormat, f20);
    EXPECT_EQ(Error("vertex_freeze", {id}), "vertex_freeze: must end the vertex builder first");
    EXPECT_EQ(FloatAt(vb, 0), 1.0f);  // the refused second position stored nothing
    Call("vertex_colour", {id, 0, 1});
    Call("vertex_texcoord", {id, 0, 0});
    EXPECT_EQ(Error("vertex_end", {id}), "");
    EXPECT_EQ(Error("vertex_end", {77}), "Illegal vertex buffer specified.");
    // A format deleted while a buffer is written with it.
    Call("vertex_begin", {id, double(f24)});
    // The writer notices that the format is gone at the next write, so a successful vertex_begin
    // does not guarantee that the format stays usable.
    VertexFormat_Delete(uint32_t(f24));
    EXPECT_EQ(Error("vertex_position_3d", {id, 0, 0, 0}), "VERTEX BUILDER: vertex format invalid\n\n");
}

TEST_F(VertexBuiltins, FastWritersStoreInCallOrderAndCountByElements) {
    // Asking for 0 gives the smallest capacity, 256 bytes, so the 200 writes further down force
    // the buffer to grow.
    const double id = Real("vertex_create_buffer_ext", {0});
    VertexBuffer* vb = VertexBuffer_Get(int32_t(id));
    Call("vertex_begin", {id, double(f20)});
    SwapVertexWriters(false);
    BuiltinOutcome colour = Call("vertex_colour", {id, 255, 1});
    // The fast writers set no result, whereas the checked ones return 0.
    EXPECT_EQ(RValue_Kind(&colour.result), VALUE_UNDEFINED);
    Call("vertex_position", {id, 3, 4});
    EXPECT_EQ(vb->vertexCount, 0);
    Call("vertex_texcoord", {id, 5, 6});
    EXPECT_EQ(vb->vertexCount, 1);
    // Nothing is moved to its declared place: the colour lands at 0, the position at 4 and the
    // texcoord at 12. The layout matches the format only if the caller keeps to the declared
    // order.
    EXPECT_EQ(WordAt(vb, 0), 0xFF0000FFu);
    EXPECT_EQ(FloatAt(vb, 4), 3.0f);
    EXPECT_EQ(FloatAt(vb, 12), 5.0f);
    EXPECT_EQ(vb->writeOffset, 20u);
    // The fast writers leave the record of written elements alone, which is why they cannot detect
    // a repeated or missing one.
    EXPECT_EQ(vb->writtenMask, 0u);
    // A second position in a vertex is no error; values wider than the stride still fit.
    for (int i = 0; i < 200; ++i) Call("vertex_float4", {id, 1, 2, 3, double(i)});
    // 20 + 3200 = 3220 bytes. The pointer vb stays usable through the growth, but the bytes must
    // be reached through vb->data again each time.
    EXPECT_EQ(vb->writeOffset, 20u + 200 * 16);
    EXPECT_LE(vb->writeOffset, vb->capacity);
    EXPECT_EQ(FloatAt(vb, 20 + 199 * 16 + 12), 199.0f);
    // Every third call counts as a vertex, whatever its size: 200 / 3 gives 66, plus the first
    // one. Dividing the 3220 bytes by the stride of 20 would give 161.
    EXPECT_EQ(vb->vertexCount, 1 + 200 / 3);
    // A bad id, an unbegun or frozen buffer: skipped without an error.
    EXPECT_EQ(Error("vertex_position", {99, 0, 0}), "");
    const double idle = Real("vertex_create_buffer", {});
    EXPECT_EQ(Error("vertex_position", {idle, 0, 0}), "");
    EXPECT_EQ(VertexBuffer_Get(int32_t(idle))->writeOffset, 0u);
    EXPECT_EQ(Error("vertex_freeze", {id}), "");  // still writing: skipped
    EXPECT_FALSE(vb->frozen);
    EXPECT_EQ(Error("vertex_submit", {99, 4, -1}), "");
    EXPECT_EQ(Error("vertex_submit", {id, 9, -1}), "");
    SwapVertexWriters(true);
    EXPECT_EQ(Error("vertex_position", {99, 0, 0}), "VERTEX BUILDER: Illegal vertex buffer specified.");
}

TEST_F(VertexBuiltins, SubmitAndFreezeChecks) {
    const double id = Real("vertex_create_buffer", {});
    // A buffer that was never begun is refused with the same message as one whose vertex_end is
    // still to come.
    EXPECT_EQ(Error("vertex_submit", {id, 4, -1}), "vertex_submit: Must finish with vertex_end() before submitting.");
    EXPECT_EQ(Error("vertex_submit", {99, 4, -1}), "vertex_submit: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_submit", {id, 4}), "vertex_submit: Illegal argument count");
    Call("vertex_begin", {id, double(f24)});
    Call("vertex_position_3d", {id, 0, 0, 0});
    Call("vertex_colour", {id, 255, 1});
    Call("vertex_texcoord", {id, 0, 0});
    Call("vertex_end", {id});
    for (double kind : {0.0, 7.0}) EXPECT_EQ(Error("vertex_submit", {id, kind, -1}), "vertex_submit: Primitive type error.");
    // With no device nothing is drawn; an empty error means only that the checks were passed.
    EXPECT_EQ(Error("vertex_submit", {id, 6, -1}), "");
    EXPECT_EQ(Error("vertex_submit", {id, 4, 424242}), "");  // a number that names no texture: none

    // Position alone: refused without a shader.
    const int32_t positions = Format({{kVertexTypeFloat3, kUsagePosition}});
    const double p = Real("vertex_create_buffer", {});
    Call("vertex_begin", {p, double(positions)});
    Call("vertex_position_3d", {p, 0, 0, 0});
    Call("vertex_end", {p});
    EXPECT_EQ(Error("vertex_submit", {p, 4, -1}),
              "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position "
              "and colour)");
    // An empty shader is enough, since the check asks only whether one is current. The pointer
    // must be cleared before the test ends because the shader is a local variable.
    Shader shader{};
    g_CurrentShader = &shader;
    EXPECT_EQ(Error("vertex_submit", {p, 4, -1}), "");
    g_CurrentShader = nullptr;
    VertexFormat_Delete(uint32_t(positions));
    // No shader is current at this point either, so the message shows that the format is looked up
    // before the position-and-colour rule is applied.
    EXPECT_EQ(Error("vertex_submit", {p, 4, -1}), "vertex_submit: vertex format invalid");

    // Success is reported as -1. Freezing gives up the readable bytes but keeps the number of
    // vertices.
    EXPECT_EQ(Real("vertex_freeze", {id}), -1);
    const VertexBuffer* vb = VertexBuffer_Get(int32_t(id));
    EXPECT_TRUE(vb->frozen);
    EXPECT_EQ(vb->data, nullptr);
    EXPECT_EQ(Real("vertex_get_number", {id}), 1);
    // Kind 6 was accepted for this buffer before it was frozen; a frozen one refuses it and still
    // takes 5.
    EXPECT_EQ(Error("vertex_submit", {id, 6, -1}), "vertex_submit: Primitive type error.");
    EXPECT_EQ(Error("vertex_submit", {id, 5, -1}), "");
    // Freezing cannot be undone: to freeze, begin, the writers and end, a frozen buffer is as
    // illegal as an id that does not exist.
    EXPECT_EQ(Error("vertex_freeze", {id}), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_begin", {id, double(f24)}), "Illegal vertex buffer specified");
    EXPECT_EQ(Error("vertex_position_3d", {id, 0, 0, 0}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_end", {id}), "Illegal vertex buffer specified.");
    EXPECT_EQ(Error("vertex_freeze", {id, 1}), "vertex_freeze: Illegal argument count");
}

TEST_F(VertexBuiltins, TheBufferExchangesReadVertexBuffers) {
    // Connects the buffer builtins to the vertex buffers. The connection is global, so the
    // defaults are put back at the end of the test.
    VertexBuffer_InstallBufferHost();
    const double id = Real("vertex_create_buffer", {});
    Call("vertex_begin", {id, double(f20)});
    for (int i = 0; i < 3; ++i) {
        Call("vertex_position", {id, double(i), 0});
        Call("vertex_colour", {id, 255, 1});
        Call("vertex_texcoord", {id, 0, 0});
    }
    Call("vertex_end", {id});
    const int32_t whole = int32_t(Real("buffer_create_from_vertex_buffer", {id, 0, 1}));
    EXPECT_EQ(GetBuffer(whole)->Size(), 60);
    // Five vertices are asked for from vertex 1, but only two remain, so the result is cut to 2 *
    // 20 bytes. Its first float is the x of vertex 1.
    const int32_t part = int32_t(Real("buffer_create_from_vertex_buffer_ext", {id, 0, 1, 1, 5}));
    EXPECT_EQ(GetBuffer(part)->Size(), 40);
    float x;
    std::memcpy(&x, GetBuffer(part)->Data(), 4);
    EXPECT_EQ(x, 1.0f);
    const int32_t grow = CreateBuffer(1, kBufferKindGrow, 1);
    // Copies vertex 2 to byte 4 of a one-byte buffer, which has to grow to 24 bytes. Data() is
    // called after the copy, since growing may move the bytes.
    Call("buffer_copy_from_vertex_buffer", {id, 2, 1, double(grow), 4});
    std::memcpy(&x, GetBuffer(grow)->Data() + 4, 4);
    EXPECT_EQ(x, 2.0f);
    Call("vertex_freeze", {id});
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {id, 0, 1}).error,
              "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    BufferGraphicsHost_SetDefaults();
    FreeAllBuffers();
}
