// The buffer accesses the fast loop runs inline (buffer_read, buffer_write, buffer_peek and
// buffer_poke of the number types, buffer_tell, buffer_seek) against their handlers: each call runs
// in the fast loop and in the debug loop (a handler per instruction) over a buffer made afresh for
// each run, and both must leave the same result or error, position, used size and bytes, for every
// buffer kind, alignments, a wrap offset, accesses at and past the block's edges, every data type
// and the argument kinds the inline forms leave to the handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "ds/Buffer_Table.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Prepare.h"

namespace {

// A buffer as a call finds it: made with size 10, its bytes 0x90, 0x9D, 0xAA, ... (every one
// with its top bit set), used to 5, then sought to `seek` from the start and by `relative` from
// there (a wrap buffer's relative seek past its end leaves a wrap offset).
struct Start {
    int32_t kind;
    int32_t alignment;
    int32_t seek;
    int32_t relative;
};

const std::vector<Start> kStarts = {
    {kBufferKindFixed, 1, 0, 0},  {kBufferKindFixed, 1, 6, 0},  {kBufferKindFixed, 1, 8, 0},
    {kBufferKindFixed, 1, 9, 0},  {kBufferKindFixed, 1, 10, 0}, {kBufferKindFixed, 4, 1, 0},
    {kBufferKindFixed, 4, 7, 0},  {kBufferKindGrow, 1, 8, 0},   {kBufferKindGrow, 1, 10, 0},
    {kBufferKindGrow, 8, 1, 0},   {kBufferKindWrap, 1, 6, 0},   {kBufferKindWrap, 1, 8, 0},
    {kBufferKindWrap, 1, 9, 0},   {kBufferKindWrap, 4, 0, 13},  {kBufferKindWrap, 4, 5, 0},
    {kBufferKindFast, 1, 0, 0},   {kBufferKindFast, 1, 9, 0},   {kBufferKindFast, 1, 10, 0},
    {kBufferKindVertex, 2, 7, 0},
};

class BufferInlineTest : public BothLoopsTest {
protected:
    void SetUp() override {
        BothLoopsTest::SetUp();
        Builtins_RegisterBuffer();
        FreeAllBuffers();
    }
    void TearDown() override {
        FreeAllBuffers();
        BothLoopsTest::TearDown();
    }

    // Buffer 0 made as `start` says.
    static void Make(const Start& start) {
        FreeAllBuffers();
        ASSERT_EQ(CreateBuffer(10, start.kind, start.alignment), 0);
        IBuffer* b = GetBuffer(0);
        for (int32_t i = 0; i < 10; ++i) b->Data()[i] = uint8_t(0x90 + 13 * i);
        b->NoteUsedTo(5);
        b->Seek(0, start.seek);
        if (start.relative) b->Seek(1, start.relative);
    }
    // "main" run with `x` as argument0 over buffer 0 made afresh: the result (kind:text) or the
    // error, then the buffer's position, used size and bytes.
    std::string Run(const Start& start, const RValue& x) {
        Make(start);
        std::string text = MainOutcome(x, [](const RValue& result) {
            ValueText t;
            ValueToString(t, &result);
            return std::string(KindName(&result)) + ":" + t.CStr();
        });
        const IBuffer* b = GetBuffer(0);
        if (!b) return text + " (gone)";
        text += " @" + std::to_string(b->Position()) + " used " + std::to_string(b->UsedSize()) + " [";
        for (int32_t i = 0; i < b->Size(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", b->Data()[i]);
            text += hex;
        }
        return text + "]";
    }
    // The outcome of "main" over `start`, the same in both loops.
    std::string BothLoops(const Start& start, const RValue& x, const std::string& code) {
        return Agreed([&] { return Run(start, x); }, code + " over kind " + std::to_string(start.kind) + " at " +
                                                          std::to_string(start.seek));
    }
    // The case the fast loop runs for record `index` of "main".
    std::string CaseAt(int32_t index) {
        const CScript* main = Script_Get(Script_Find("main"));
        if (!main || !main->m_code || !main->m_code->m_buffer) return "";
        return VMFastCase_Name(uint32_t(VMPrepared_CaseAt(main->m_code->m_buffer, index)));
    }
};

const char* kTakeX = "push.v argument.argument0\npop.v.v local.x\n";

std::string Number(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }
std::string Int32(int v) { return "pushi.e " + std::to_string(v) + "\nconv.i.v\n"; }

// A call of `name` with x as argument0 and `pushes` as the later arguments (last first).
std::string Call(const std::string& pushes, const char* name, int count) {
    return std::string(kTakeX) + pushes + "pushl.v x\ncall.i " + name + " " + std::to_string(count) + "\nret.v\n";
}

TEST_F(BufferInlineTest, EveryAccessGivesTheHandlersResultErrorAndBufferState) {
    // Types 1 to 13 (the two texts among them) and two that name none.
    std::vector<int> types;
    for (int t = 0; t <= 14; ++t) types.push_back(t);
    std::vector<std::string> calls;
    // Written numbers (reals and int32s) each type reads its own way: a negative fraction, a
    // negative real past the int32s (an unsigned type's reader truncates it otherwise than the
    // signed ones'), a real past the int32s, fractions either side of a bool's half, and int32s
    // (a peek's s16 and u16 of the first two bytes).
    const auto peeked = [](int type) { return Int32(type) + Number(0) + "pushl.v x\ncall.i buffer_peek 3\n"; };
    const std::vector<std::string> numbers = {Number(-1234.75), Number(-5e9), Number(3e9 + 0.5), Number(0.5),
                                              Number(0.7),      peeked(4),    peeked(3)};
    for (int t : types) {
        calls.push_back(Call(Number(t), "buffer_read", 2));
        for (const std::string& v : numbers) calls.push_back(Call(v + Number(t), "buffer_write", 3));
    }
    // Other value kinds: an int32, an int64, a bool, a text (which the type's reader may refuse);
    // an int32 type.
    const std::vector<std::string> values = {Int32(-2), "push.l 5000000000\nconv.l.v\n", "pushi.e 1\nconv.i.b\n",
                                             "push.s \"7\"\nconv.s.v\n", "push.s \"x\"\nconv.s.v\n"};
    for (const std::string& v : values)
        for (int t : {1, 4, 5, 8, 10, 12}) calls.push_back(Call(v + Int32(t), "buffer_write", 3));
    // Types as int32s and as reals.
    for (int offset : {-1, 0, 3, 6, 8, 9, 10, 12}) {
        for (int t : {1, 2, 4, 6, 7, 9, 11, 12, 13, 0}) {
            for (const std::string& type : {Int32(t), Number(t)}) {
                calls.push_back(Call(type + Number(offset), "buffer_peek", 3));
                calls.push_back(Call(Number(300.5) + type + Number(offset), "buffer_poke", 4));
            }
        }
    }
    for (int t : types)
        for (const std::string& v : numbers) calls.push_back(Call(v + Number(t) + Number(2), "buffer_poke", 4));
    calls.push_back(Call(values[3] + Number(1) + Number(2), "buffer_poke", 4));
    // (and offsets past 32 bits, which a plain seek must refuse as the handler does, or fold)
    for (int base : {0, 1, 2, 3})
        for (double offset : {-3.0, 4.0, 12.0, 2147483641.0, 1099511627781.0, -1099511627776.0})
            calls.push_back(Call(Number(offset) + Number(base), "buffer_seek", 3));
    calls.push_back(Call("", "buffer_tell", 1));
    calls.push_back("push.v argument.argument0\ncall.i buffer_tell 1\nret.v\n");
    for (const std::string& code : calls) {
        ASSERT_TRUE(LoadMain(code, 1));
        for (const Start& start : kStarts) BothLoops(start, Real(0), code);
    }

    // Some outcomes spelt out: the little-endian decoding and kinds, a write's aligned position and
    // used size, a read past the end, the fast buffer's byte reads, a relative seek.
    struct Case {
        std::string code;
        Start start;
        const char* expected;
    };
    const std::string bytes = "[909daab7c4d1deebf805]";
    const std::vector<Case> cases = {
        {Call(Number(4), "buffer_read", 2), {kBufferKindFixed, 1, 6, 0}, "int32:-5154 @8 used 5 "},
        {Call(Number(5), "buffer_read", 2), {kBufferKindFixed, 4, 1, 0}, "int64:3957248452 @8 used 5 "},
        {Call(Number(2), "buffer_read", 2), {kBufferKindWrap, 1, 9, 0}, "int32:5 @0 used 5 "},
        {Call(Number(1), "buffer_read", 2),
         {kBufferKindFixed, 1, 10, 0},
         "error:Attempting to read from outside the buffer, returning 0 @10 used 5 "},
        {Call(Number(1), "buffer_read", 2), {kBufferKindFast, 1, 9, 0}, "number:5 @10 used 5 "},
        {Call(Number(-3) + Number(1), "buffer_seek", 3), {kBufferKindFixed, 1, 6, 0}, "number:3 @3 used 5 "},
        {Call(Number(1099511627776.0) + Number(0), "buffer_seek", 3),
         {kBufferKindFixed, 1, 6, 0},
         "error:buffer_seek: Illegal offset 1099511627776 @6 used 5 "},
        {Call(Number(1099511627781.0) + Number(1), "buffer_seek",
              3),  // 2^40 + 5 + 6 = 7 past a multiple of 10
         {kBufferKindWrap, 1, 6, 0},
         "number:7 @7 used 5 "},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LoadMain(c.code, 1));
        EXPECT_EQ(BothLoops(c.start, Real(0), c.code), c.expected + bytes) << c.code;
    }
    const std::string s16 = Call(Number(-2) + Number(4), "buffer_write", 3);
    ASSERT_TRUE(LoadMain(s16, 1));
    EXPECT_EQ(BothLoops({kBufferKindFixed, 4, 5, 0}, Real(0), s16), "number:0 @10 used 10 [909daab7c4d1deebfeff]");
    // No room for a u32 at 8: the code -2, the position aligned all the same.
    const std::string u32 = Call(Number(-2) + Number(5), "buffer_write", 3);
    ASSERT_TRUE(LoadMain(u32, 1));
    EXPECT_EQ(BothLoops({kBufferKindFixed, 4, 7, 0}, Real(0), u32), "number:-2 @8 used 5 " + bytes);
}

TEST_F(BufferInlineTest, AResizedBufferIsAccessedWithinItsNewSize) {
    // buffer_resize first, then a u32 read or write at the position: past the new end of a smaller
    // block, or where only a larger one has room.
    for (int size : {6, 3, 20}) {
        const std::string resize = std::string(kTakeX) + "push.i " + std::to_string(size) +
                                   "\nconv.i.v\npushl.v x\ncall.i buffer_resize 2\npopz.v\n";
        for (const std::string& access : {Number(5) + "pushl.v x\ncall.i buffer_read 2\n",
                                          Number(-7) + Number(5) + "pushl.v x\ncall.i buffer_write 3\n",
                                          Number(5) + Number(4) + "pushl.v x\ncall.i buffer_peek 3\n",
                                          Number(-7) + Number(5) + Number(4) + "pushl.v x\ncall.i buffer_poke 4\n"}) {
            const std::string code = resize + access + "ret.v\n";
            ASSERT_TRUE(LoadMain(code, 1));
            for (int32_t kind : {kBufferKindFixed, kBufferKindGrow, kBufferKindWrap})
                for (int32_t seek : {1, 4, 8}) BothLoops({kind, 1, seek, 0}, Real(0), code);
        }
    }
}

TEST_F(BufferInlineTest, AHandleThatIsNoLiveBufferNumberIsTheHandlers) {
    const std::vector<std::string> calls = {
        Call(Number(1), "buffer_read", 2),
        Call(Number(7) + Number(1), "buffer_write", 3),
        Call(Number(1) + Number(2), "buffer_peek", 3),
        Call(Number(7) + Number(1) + Number(2), "buffer_poke", 4),
        Call("", "buffer_tell", 1),
        Call(Number(2) + Number(0), "buffer_seek", 3),
    };
    RValue text = Text("0");
    const std::vector<RValue> handles = {Real(0.7), Value(VALUE_INT32, 0), Value(VALUE_INT64, 0),
                                         Value(VALUE_BOOL, 0), text, Value(VALUE_UNDEFINED), Real(3), Real(-1)};
    for (const std::string& code : calls) {
        ASSERT_TRUE(LoadMain(code, 1));
        for (const RValue& x : handles) BothLoops({kBufferKindFixed, 1, 2, 0}, x, code);
    }
    ASSERT_TRUE(LoadMain(calls[0], 1));
    EXPECT_EQ(BothLoops({kBufferKindFixed, 1, 2, 0}, Real(3), calls[0]),
              "error:Illegal Buffer Index 3 @2 used 5 [909daab7c4d1deebf805]");
    RValue_Free(&text);
}

TEST_F(BufferInlineTest, TheCallsRunAsInlineCases) {
    // The call record of each (after x's two records and two per later argument).
    const struct {
        std::string code;
        int32_t record;
        const char* name;
    } cases[] = {{Call(Number(1), "buffer_read", 2), 5, "CallInline"},
                 {Call(Number(7) + Number(1) + Number(2), "buffer_poke", 4), 9, "CallInline"},
                 {Call("", "buffer_tell", 1), 3, "CallInline"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(LoadMain(c.code, 1));
        BothLoops({kBufferKindFixed, 1, 0, 0}, Real(0), c.code);
        EXPECT_EQ(CaseAt(c.record), c.name) << c.code;
    }
}

TEST_F(BufferInlineTest, ATypeConstantAndAHandleInALocalGiveTheHandlersOutcome) {
    // "buffer_read(x, k)" and "buffer_write(x, k, v)" with the type an int32 constant and the
    // handle in a local (one case from the constant's push to the call): the read's value returned
    // or stored into a local (holding a text before, or an array, which the store replaces as its
    // own case does), the write's answer returned or dropped; every type, written numbers and
    // other values, every buffer start and handle kind, as the handlers leave them.
    const std::string keep = "pop.v.v local.v\npushl.v v\nret.v\n";
    const std::vector<std::string> befores = {"", "push.s \"old\"\nconv.s.v\npop.v.v local.v\n",
                                              "pushi.e 1\nconv.i.v\npushi.e 0\npop.v.v local.v[]\n"};
    const std::vector<std::string> values = {Number(-1234.75), Number(3e9 + 0.5), Number(0.7), Int32(-2),
                                             "push.l 5000000000\nconv.l.v\n", "pushi.e 1\nconv.i.b\n",
                                             "push.s \"7\"\nconv.s.v\n"};
    // each call's code and the record of the type's push (after the records before it)
    std::vector<std::pair<std::string, int32_t>> calls;
    const auto add = [&](const std::string& before, const std::string& call, const std::string& after) {
        const std::string head = std::string(kTakeX) + before;
        calls.push_back({head + call + after, int32_t(std::count(head.begin(), head.end(), '\n'))});
    };
    // types 0 to 14 (each number type's own access, the others' general one) and types outside
    // the accesses' table (the general one)
    std::vector<int> types = {-1, 16, 300};
    for (int t = 0; t <= 14; ++t) types.push_back(t);
    for (int t : types) {
        const std::string read = Int32(t) + "pushl.v x\ncall.i buffer_read 2\n";
        add("", read, "ret.v\n");
        for (const std::string& before : befores) add(before, read, keep);
        for (const std::string& v : values) {
            const std::string write = Int32(t) + "pushl.v x\ncall.i buffer_write 3\n";
            add(v, write, "ret.v\n");
            add(v, write, "popz.v\npushi.e 9\nconv.i.v\nret.v\n");
        }
    }
    RValue text = Text("0");
    const std::vector<RValue> handles = {Real(0), Real(0.7), Value(VALUE_INT32, 0), Value(VALUE_BOOL, 0), text,
                                         Value(VALUE_UNDEFINED), Real(3), Real(-1)};
    for (const auto& [code, typeRecord] : calls) {
        ASSERT_TRUE(LoadMain(code, 1));
        for (const Start& start : kStarts) BothLoops(start, Real(0), code);
        for (const RValue& x : handles) BothLoops({kBufferKindGrow, 1, 3, 0}, x, code);
        EXPECT_EQ(CaseAt(typeRecord + 3), "CallInline") << code;
    }
    RValue_Free(&text);

    // Some outcomes spelt out: an s16 read into a local that held a text, a u8 write dropped, an
    // s16 write's answer, the read past a fixed buffer's end (the handler's error).
    const struct {
        std::string code;
        Start start;
        const char* expected;
    } cases[] = {
        {std::string(kTakeX) + befores[1] + Int32(4) + "pushl.v x\ncall.i buffer_read 2\n" + keep,
         {kBufferKindFixed, 1, 6, 0},
         "int32:-5154 @8 used 5 [909daab7c4d1deebf805]"},
        {std::string(kTakeX) + Int32(300) + Int32(1) + "pushl.v x\ncall.i buffer_write 3\npopz.v\n" + Int32(9) + "ret.v\n",
         {kBufferKindGrow, 1, 9, 0},
         "number:9 @10 used 10 [909daab7c4d1deebf82c]"},
        {std::string(kTakeX) + Int32(-2) + Int32(4) + "pushl.v x\ncall.i buffer_write 3\nret.v\n",
         {kBufferKindFixed, 1, 1, 0},
         "number:0 @3 used 5 [90feffb7c4d1deebf805]"},
        {std::string(kTakeX) + Int32(1) + "pushl.v x\ncall.i buffer_read 2\nret.v\n",
         {kBufferKindFixed, 1, 10, 0},
         "error:Attempting to read from outside the buffer, returning 0 @10 used 5 [909daab7c4d1deebf805]"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(LoadMain(c.code, 1));
        EXPECT_EQ(BothLoops(c.start, Real(0), c.code), c.expected) << c.code;
    }
}

TEST_F(BufferInlineTest, TellComparedWithALocalAndBranchedOnIsTheHandlers) {
    // buffer_tell of a local compared with another local and branched on ("while (buffer_tell(b) <
    // len)": one case for the push, the call, the second push, the compare and the branch), for
    // each comparison, the handle's kinds and the other local's: equal to the position, within the
    // maths tolerance of it, above and below it, an int32, a bool, a text and unset. Both loops
    // agree; the answer is 1 where the branch falls through, 2 where it jumps.
    const std::vector<std::string> lens = {Number(2),
                                           "push.d 2.0000000001\nconv.d.v\n",
                                           Number(3),
                                           Number(-1),
                                           "pushi.e 2\nconv.i.v\n",
                                           "pushi.e 1\nconv.b.v\n",
                                           "push.s \"2\"\nconv.s.v\n",
                                           ""};
    RValue text = Text("0");
    const std::vector<RValue> handles = {Real(0), Value(VALUE_INT32, 0), Value(VALUE_INT64, 0), text,
                                         Value(VALUE_UNDEFINED), Real(3)};
    for (const char* compare : {"lt", "le", "eq", "ne", "ge", "gt"}) {
        for (const std::string& len : lens) {
            const std::string code = std::string(kTakeX) + len + (len.empty() ? "" : "pop.v.v local.len\n") +
                                     "pushl.v x\ncall.i buffer_tell 1\npushl.v len\nset.v.v " + compare +
                                     "\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 2\nconv.i.v\nret.v\n";
            ASSERT_TRUE(LoadMain(code, 1));
            for (const RValue& x : handles) BothLoops({kBufferKindFixed, 1, 2, 0}, x, code);
        }
    }
    // The position 2 against a real len: one case from the push of x.
    const struct {
        std::string len;
        const char* compare;
        const char* answer;
    } rows[] = {{Number(2), "lt", "number:2"},
                {Number(2), "le", "number:1"},
                {"push.d 2.0000000001\nconv.d.v\n", "eq", "number:1"},
                {Number(3), "lt", "number:1"},
                {Number(-1), "gt", "number:1"},
                {Number(-1), "ne", "number:1"}};
    for (const auto& row : rows) {
        const std::string code = std::string(kTakeX) + row.len + "pop.v.v local.len\npushl.v x\ncall.i buffer_tell 1\n" +
                                 "pushl.v len\nset.v.v " + row.compare +
                                 "\nbf no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 2\nconv.i.v\nret.v\n";
        ASSERT_TRUE(LoadMain(code, 1));
        EXPECT_EQ(BothLoops({kBufferKindFixed, 1, 2, 0}, Real(0), code).substr(0, 8), row.answer) << code;
        EXPECT_EQ(CaseAt(6), "CallInline") << code;
    }
    RValue_Free(&text);
}

TEST_F(BufferInlineTest, ARecordAndReplayLoopGivesTheHandlersSums) {
    // n frames written as an s16 and a u8 (a grow buffer grows, a wrap buffer runs over its end,
    // a fixed one stops taking them), sought to 0, then read back while buffer_tell is below the
    // length written: the sum of what was read times 1000 plus the position.
    const std::string code = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.i\n"
                             "write:\npushl.v i\npushl.v x\nset.v.v lt\nbf written\n"
                             "pushl.v i\npushi.e 37\nmul.i.v\npushi.e 300\nsub.i.v\npushi.e 4\nconv.i.v\n"
                             "pushi.e 0\nconv.i.v\ncall.i buffer_write 3\npopz.v\n"
                             "pushl.v i\npushi.e 1\nconv.i.v\npushi.e 0\nconv.i.v\ncall.i buffer_write 3\npopz.v\n"
                             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb write\n"
                             "written:\npushi.e 0\nconv.i.v\ncall.i buffer_tell 1\npop.v.v local.len\n"
                             "pushi.e 0\nconv.i.v\npushi.e 0\nconv.i.v\npushi.e 0\nconv.i.v\ncall.i buffer_seek 3\npopz.v\n"
                             "pushi.e 0\npop.v.i local.s\n"
                             "read:\npushi.e 0\nconv.i.v\ncall.i buffer_tell 1\npushl.v len\nset.v.v lt\nbf done\n"
                             "pushl.v s\npushi.e 4\nconv.i.v\npushi.e 0\nconv.i.v\ncall.i buffer_read 2\nadd.v.v\n"
                             "pushi.e 1\nconv.i.v\npushi.e 0\nconv.i.v\ncall.i buffer_read 2\nadd.v.v\npop.v.v local.s\n"
                             "b read\n"
                             "done:\npushl.v s\npush.i 1000\nmul.i.v\npushi.e 0\nconv.i.v\ncall.i buffer_tell 1\nadd.v.v\n"
                             "ret.v\n";
    ASSERT_TRUE(LoadMain(code, 1));
    for (const Start& start : {Start{kBufferKindGrow, 1, 0, 0}, Start{kBufferKindGrow, 2, 0, 0},
                               Start{kBufferKindWrap, 1, 0, 0}, Start{kBufferKindFixed, 2, 0, 0}})
        for (double n : {1.0, 3.0, 40.0}) BothLoops(start, Real(n), code);
    // 40 frames in a grow buffer: the s16 sum is 37 * 780 - 300 * 40, the u8 sum 780.
    EXPECT_EQ(BothLoops({kBufferKindGrow, 1, 0, 0}, Real(40), code).substr(0, 25), "number:17640120 @120 used");
}

TEST_F(BufferInlineTest, ValuesReadIntoLocalsAndTestedByTheirBitsGiveTheHandlersSums) {
    // n frames of a u8 of flags (i div 7) and an s16 written (the writes' results dropped), then
    // read back into locals (keys, aim) while buffer_tell is below the length: aim added when
    // keys & 1, taken away when keys & 2, 1000 added when keys | 8 is above 8, 1 when keys ^ 4 is 0.
    const std::string code = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.b\npushi.e 0\npop.v.i local.i\n"
                             "write:\npushl.v i\npushl.v x\nset.v.v lt\nbf written\n"
                             "pushl.v i\npushi.e 7\nrem.i.v\n"
                             "pushi.e 1\nconv.i.v\npushl.v b\ncall.i buffer_write 3\npopz.v\n"
                             "pushl.v i\npushi.e 37\nmul.i.v\npushi.e 300\nsub.i.v\n"
                             "pushi.e 4\nconv.i.v\npushl.v b\ncall.i buffer_write 3\npopz.v\n"
                             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb write\n"
                             "written:\npushl.v b\ncall.i buffer_tell 1\npop.v.v local.len\n"
                             "pushi.e 0\nconv.i.v\npushi.e 0\nconv.i.v\npushl.v b\ncall.i buffer_seek 3\npopz.v\n"
                             "pushi.e 0\npop.v.i local.s\n"
                             "read:\npushl.v b\ncall.i buffer_tell 1\npushl.v len\nset.v.v lt\nbf done\n"
                             "pushi.e 1\nconv.i.v\npushl.v b\ncall.i buffer_read 2\npop.v.v local.keys\n"
                             "pushi.e 4\nconv.i.v\npushl.v b\ncall.i buffer_read 2\npop.v.v local.aim\n"
                             "pushl.v keys\npushi.e 1\nand.i.v\nconv.v.b\nbf no_add\n"
                             "pushl.v s\npushl.v aim\nadd.v.v\npop.v.v local.s\n"
                             "no_add:\npushl.v keys\npushi.e 2\nand.i.v\nconv.v.b\nbf no_sub\n"
                             "pushl.v s\npushl.v aim\nsub.v.v\npop.v.v local.s\n"
                             "no_sub:\npushl.v keys\npushi.e 8\nor.i.v\npushi.e 8\nset.i.v gt\nbf no_big\n"
                             "pushl.v s\npush.i 1000\nadd.i.v\npop.v.v local.s\n"
                             "no_big:\npushl.v keys\npushi.e 4\nxor.i.v\nconv.v.b\nbt read\n"
                             "pushl.v s\npushi.e 1\nadd.i.v\npop.v.v local.s\nb read\n"
                             "done:\npushl.v s\nret.v\n";
    ASSERT_TRUE(LoadMain(code, 1));
    for (const Start& start : {Start{kBufferKindGrow, 1, 0, 0}, Start{kBufferKindWrap, 1, 0, 0},
                               Start{kBufferKindFixed, 2, 0, 0}})
        for (double n : {1.0, 3.0, 40.0}) BothLoops(start, Real(n), code);
    EXPECT_EQ(CaseAt(53), "CallInline");
    // 40 frames in a grow buffer: keys is i div 7, 33 frames with keys above 0, 7 with keys 4, the
    // aims of keys 1, 3 and 5 added and of 2 and 3 taken away.
    EXPECT_EQ(BothLoops({kBufferKindGrow, 1, 0, 0}, Real(40), code).substr(0, 12), "number:36539");
}

}  // namespace
