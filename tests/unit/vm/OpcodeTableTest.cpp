// The shared instruction-set header: the assembler, the decoder and the loader all read it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vm/VM_Opcodes.h"

TEST(OpcodeTable, NamesOfWords) {
    struct Case {
        uint32_t word;
        const char* name;
    };
    const Case cases[] = {
        {0x05000000, "popv"},   {0x4555FFFF, "pop"},    {0x99050001, "call"},     {0xD9020001, "call"},
        {0x840FFFFF, "push.i"}, {0xC105FFF9, "push.l"}, {0xFF0FFFFF, "chkindex"}, {0xFF0FFFF7, "restorearef"},
        {0xFF0FFFF6, "break"},  {0xFFFF0000, "break"},  {0x01000000, "unknown"},  {0xB6000000, "b"},
    };
    for (const Case& c : cases) EXPECT_STREQ(vm::InstructionName(c.word), c.name) << std::hex << c.word;
}

TEST(OpcodeTable, AssemblerNamesAreUniqueAndSlotsFollowTheLowBits) {
    std::set<std::string> names;
    for (const vm::OpcodeInfo& info : vm::kOpcodeTable)
        EXPECT_TRUE(names.insert(info.asmName).second) << info.asmName;
    EXPECT_EQ(vm::FindOpcode(0xD9)->opcode & vm::kOpSlotMask, vm::FindOpcode(0x99)->opcode & vm::kOpSlotMask);
    EXPECT_EQ(vm::FindOpcode(0x30), nullptr);
}

TEST(OpcodeTable, SizesAndFields) {
    const uint32_t operand[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t slot[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
    for (uint32_t type = 0; type < 16; ++type) {
        EXPECT_EQ(vm::OperandSize(type), operand[type]) << type;
        EXPECT_EQ(vm::StackSlotSize(type), slot[type]) << type;
    }
    EXPECT_EQ(vm::InterpreterOperandSize(7), 4u);
    EXPECT_EQ(vm::InstructionSize(0xC0000000), 12u);  // push.d
    EXPECT_EQ(vm::InstructionSize(0xC00F0005), 4u);   // push.e keeps its value in the word
    EXPECT_EQ(vm::InstructionSize(0x0C000000), 4u);
    EXPECT_EQ(vm::WordBranchOffset(0xB67FFFFF), -1);
    EXPECT_EQ(vm::WordBranchOffset(0xB6400000), -(1 << 22));
    EXPECT_EQ(vm::WordBranchOffset(0xB63FFFFF), (1 << 22) - 1);
    EXPECT_EQ(vm::WordSignedImmediate(0x840FFFFF), -1);
    EXPECT_EQ(vm::WordSignedImmediate(0x840F8000), -32768);
}

TEST(OpcodeTable, VariableChainDistanceWidthByFormat) {
    EXPECT_EQ(vm::VarChainDistance(0xA0000010, 15), 16);
    EXPECT_EQ(vm::VarChainDistance(0xAFFFFFFC, 15), -4);          // 28 bits from format 15
    EXPECT_EQ(vm::VarChainDistance(0xAFFFFFFC, 14), 0x0FFFFFFC);  // 29 bits before: still positive
    EXPECT_EQ(vm::VarChainDistance(0xBFFFFFFC, 14), -4);
}

TEST(OpcodeTable, OlderNumberingIsRewritten) {
    struct Case {
        uint32_t old;
        uint32_t renumbered;
    };
    const Case cases[] = {
        {0x13220000, 0x15220300},  // old comparison 19 becomes set with kind 3
        {0x11000000, 0x15000100}, {0x16000000, 0x15000600},
        {0x1F000000, 0x1F000000}, {0x41550000, 0x45550000},  // high opcode bits survive
        {0x03020000, 0x07020000}, {0xB7000004, 0xB6000004},  // old 23 is the branch b
    };
    for (const Case& c : cases) EXPECT_EQ(vm::RenumberOldWord(c.old), c.renumbered) << std::hex << c.old;
}

// ---- decoding a word ----

TEST(InstructionDecode, FieldsFromTable) {
    struct Case {
        uint32_t word;
        uint8_t slot;
        uint8_t type1, type2;
        int32_t immediate;
        uint32_t size;
        const char* handler;
        const char* name;
    };
    const Case cases[] = {
        {0x840FFFFF, 4, 15, 0, -1, 4, "DoPushImmediate", "push.i"},
        {0xC0000000, 0, 0, 0, 0, 12, "DoPush", "push"},        // push.d: 8-byte operand
        {0xC0060000, 0, 6, 0, 0, 8, "DoPush", "push"},         // push.s: string-table index
        {0x99050003, 25, 5, 0, 3, 4, "DoCall", "call"},        // call of a function value, 3 arguments
        {0xD9020002, 25, 2, 0, 2, 8, "DoCall", "call"},        // call of a function id
        {0x05550000, 5, 5, 5, 0, 4, "DoPop", "popv"},
        {0x4555FFFF, 5, 5, 5, -1, 8, "DoPop", "pop"},
        {0x9E050000, 30, 5, 0, 0, 4, "DoPopNull", "popz"},
        {0xFF0FFFFE, 31, 15, 0, -2, 4, "DoPopNull", "pushaf"},
        {0x07200000, 7, 0, 2, 0, 4, "DoConv", "conv"},          // double -> int32
        {0x01000000, 1, 0, 0, 0, 4, "DoPushLocal", "unknown"},  // no such opcode: still a slot
    };
    for (const Case& c : cases) {
        vm::DecodedInstruction d = vm::DecodeInstruction(c.word);
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(d.slot, c.slot);
        EXPECT_EQ(d.type1, c.type1);
        EXPECT_EQ(d.type2, c.type2);
        EXPECT_EQ(d.immediate, c.immediate);
        EXPECT_EQ(d.size, c.size);
        EXPECT_STREQ(vm::HandlerNameForSlot(d.slot), c.handler);
        EXPECT_STREQ(vm::InstructionName(c.word), c.name);
    }
    EXPECT_EQ(vm::DecodeInstruction(0x01000000).info, nullptr);
}

TEST(InstructionDecode, EverySlotHasAHandler) {
    const char* expected[32] = {
        "DoPush", "DoPushLocal", "DoPushGlobal", "DoPushBuiltin", "DoPushImmediate", "DoPop", "DoDup", "DoConv",
        "DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub", "DoAnd", "DoOr",
        "DoXor", "DoNeg", "DoNot", "DoShl", "DoShr", "DoSet", "DoBranch", "DoBranchTrue",
        "DoBranchFalse", "DoCall", "DoPushEnv", "DoPopEnv", "DoRet", "DoExit", "DoPopNull", "DoPopNull"};
    for (uint32_t slot = 0; slot < 32; ++slot) EXPECT_STREQ(vm::HandlerNameForSlot(slot), expected[slot]) << slot;
}

TEST(InstructionDecode, BranchTargetsAndImmediates) {
    EXPECT_EQ(vm::BranchTarget(40, 0xB67FFFFF), 36);  // -1 word: the word before the branch
    EXPECT_EQ(vm::BranchTarget(40, 0xB7000003), 52);
    EXPECT_EQ(vm::BranchTarget(0, 0xB8400000), -(int64_t(1) << 24));
    EXPECT_EQ(vm::DecodeInstruction(0xBA7FFFFE).branchBytes, -8);
    EXPECT_EQ(vm::DecodeInstruction(0x0C000000).branchBytes, 0);  // not a branch form
    EXPECT_EQ(vm::PushImmediateValue(0x840FFFFF), -1);
    EXPECT_EQ(vm::PushImmediateValue(0x840F7FFF), 32767);
    EXPECT_EQ(vm::DecodeInstruction(0x15220300).selector, 3u);  // set, kind "eq"
    EXPECT_TRUE(vm::ShiftIsUnsigned(0x14228000));
    EXPECT_FALSE(vm::ShiftIsUnsigned(0x14220000));
}

TEST(InstructionDecode, VariableReferences) {
    struct Case {
        uint32_t word, operand;
        int32_t id, instance;
        bool inImmediate, noIndex, pushPopsIndex, popPopsIndex;
    };
    const Case cases[] = {
        // global.score, no index
        {0xC005FFFB, 0xA00186A5, 100005, -5, true, true, false, false},
        // index and instance both from the stack (bits 29 and 31 clear): index first, then instance
        {0xC0050000, 0x000186A0, 100000, 0, false, false, true, true},
        // create-array flag with bit 31 set: push still pops an index, pop does not
        {0xC005FFFF, 0xB00186A1, 100001, -1, true, true, true, false},
        // bit 30: the immediate is an instance id
        {0xC0050007, 0xE00186A2, 100002, 100007, true, true, false, false},
    };
    for (const Case& c : cases) {
        vm::VariableRef r = vm::DecodeVariableRef(c.word, c.operand);
        SCOPED_TRACE(testing::Message() << std::hex << c.operand);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.instanceInImmediate, c.inImmediate);
        if (c.inImmediate) {
            EXPECT_EQ(r.instance, c.instance);
        }
        EXPECT_EQ(r.PopsInstance(), !c.inImmediate);
        EXPECT_EQ(r.noIndex, c.noIndex);
        EXPECT_EQ(r.PopsIndex(true), c.pushPopsIndex);
        EXPECT_EQ(r.PopsIndex(false), c.popPopsIndex);
    }
}

TEST(InstructionDecode, OldCodeBlockIsRenumberedWordByWord) {
    // old push.d (0xC0, unchanged slot 0) with an 8-byte operand whose bytes look like opcodes,
    // then an old comparison 19, then an old branch (23 -> 22).
    uint8_t code[] = {0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x13, 0x00, 0x00, 0x00, 0x13,
                      0x00, 0x00, 0x22, 0x13, 0x04, 0x00, 0x00, 0xB7};
    vm::RenumberOldCode(code, sizeof code);
    EXPECT_EQ(code[7], 0x13);  // operand bytes untouched
    EXPECT_EQ(code[11], 0x13);
    EXPECT_EQ(code[15], 0x15);
    EXPECT_EQ(code[13], 0x03);  // comparison kind 3 in bits 8-15
    EXPECT_EQ(code[19], 0xB6);
    uint8_t truncated[] = {0x00, 0x00, 0x00, 0xC0, 0x01, 0x02};  // operand past the end: no overrun
    vm::RenumberOldCode(truncated, sizeof truncated);
    EXPECT_EQ(truncated[4], 0x01);
}
