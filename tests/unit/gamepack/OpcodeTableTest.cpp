// The shared instruction-set header: the assembler, the decoder and the loader all read it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vm/VM_Opcodes.h"

TEST(OpcodeTable, NamesOfWords) {
    // Each row pairs an instruction word with the name expected for it. For words with 0xFF in the
    // top byte the low 16 bits choose the name: 0xFFFF (-1) gives chkindex and 0xFFF7 (-9)
    // restorearef, while 0xFFF6 (-10) and 0 fall back to break.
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
    // 0x99 and 0xD9 differ in bit 6 alone, so both call forms must land in the same slot once the
    // mask is applied.
    EXPECT_EQ(vm::FindOpcode(0xD9)->opcode & vm::kOpSlotMask, vm::FindOpcode(0x99)->opcode & vm::kOpSlotMask);
    EXPECT_EQ(vm::FindOpcode(0x30), nullptr);
}

TEST(OpcodeTable, SizesAndFields) {
    // Indexed by type code. The two sizes differ for types 5, 6, 7 and 15: type 5 takes 4 bytes in
    // the code but 16 on the stack.
    const uint32_t operand[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t slot[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
    for (uint32_t type = 0; type < 16; ++type) {
        EXPECT_EQ(vm::OperandSize(type), operand[type]) << type;
        EXPECT_EQ(vm::StackSlotSize(type), slot[type]) << type;
    }
    EXPECT_EQ(vm::InterpreterOperandSize(7), 4u);
    // The type sits in bits 16 to 19, and its operand size is added to the 4-byte word: type 0
    // gives 4 + 8. 0x0C000000 also has type 0 but stays at 4, so the opcode matters too.
    EXPECT_EQ(vm::InstructionSize(0xC0000000), 12u);  // push.d
    EXPECT_EQ(vm::InstructionSize(0xC00F0005), 4u);   // push.e keeps its value in the word
    EXPECT_EQ(vm::InstructionSize(0x0C000000), 4u);
    // The offset is the low 23 bits, sign-extended from bit 22, which gives the range -4194304 to
    // 4194303 checked here.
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
    // Old opcodes 0x11 to 0x16 become 0x15 with the kind, old minus 0x10, in bits 8 to 15, so 0x16
    // yields 0x0600.
    const Case cases[] = {
        {0x13220000, 0x15220300},  // old comparison 19 becomes set with kind 3
        {0x11000000, 0x15000100}, {0x16000000, 0x15000600},
        {0x1F000000, 0x1F000000}, {0x41550000, 0x45550000},  // high opcode bits survive
        {0x03020000, 0x07020000}, {0xB7000004, 0xB6000004},  // old 23 is the branch b
    };
    for (const Case& c : cases) EXPECT_EQ(vm::RenumberOldWord(c.old), c.renumbered) << std::hex << c.old;
}
