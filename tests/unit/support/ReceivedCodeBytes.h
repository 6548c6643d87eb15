// Code as a debugger sends it, made from assembler text: the bytecode with its variable and
// function operands and string pushes left for the player's fix-ups, and its wire form.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/server/ReceivedCode.h"
#include "gamepack/Assembler.h"
#include "support/DebuggerClient.h"
#include "vm/VM_Opcodes.h"

namespace dbgtest {

// Received code for `source`: every variable and function operand and every string push is
// left to the fix-ups (variables as scope kind 1), offsets as a watch or a condition names them.
inline ReceivedCode Received(const std::string& source, ReceivedCodeUse use = ReceivedCodeUse::kWatch) {
    gamepack::StringTable strings;
    gamepack::Assembly a = gamepack::Assemble(source, strings);
    EXPECT_TRUE(a.Ok()) << (a.errors.empty() ? "" : a.errors[0]);
    ReceivedCode code;
    code.bytecode = a.code;
    for (const gamepack::VariableUse& v : a.variables) {
        ReceivedCode::Variable variable{v.name, {}};
        for (uint32_t at : v.operands) variable.uses.push_back({1, at - 4});
        code.variables.push_back(variable);
    }
    for (const gamepack::FunctionUse& f : a.functions) {
        ReceivedCode::Function function{f.name, {}};
        for (uint32_t at : f.operands) function.offsets.push_back(use == ReceivedCodeUse::kWatch ? at : at - 4);
        code.functions.push_back(function);
    }
    for (uint32_t i = 0; i < strings.Count(); ++i) code.strings.push_back(strings.At(i));
    for (uint32_t pc = 0; pc + 4 <= a.code.size();) {
        uint32_t word;
        std::memcpy(&word, &a.code[pc], 4);
        if (vm::WordOpcode(word) == 0xC0 && vm::WordType1(word) == 6) code.stringRefs.push_back(pc + 4);
        pc += 4 + ((word & 0x40000000u) ? vm::InterpreterOperandSize(vm::WordType1(word)) : 0);
    }
    return code;
}

// The wire form of received code (without a watch id).
inline Bytes Encode(const ReceivedCode& c) {
    Bytes b;
    auto text = [&](const std::string& s) {
        PutU32(b, uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    text("expr");
    PutU32(b, uint32_t(c.bytecode.size()));
    b.insert(b.end(), c.bytecode.begin(), c.bytecode.end());
    PutU32(b, uint32_t(c.variables.size()));
    for (const auto& v : c.variables) {
        text(v.name);
        PutU32(b, uint32_t(v.uses.size()));
        for (const auto& u : v.uses) {
            PutU32(b, u.scopeKind);
            PutU32(b, u.offset);
        }
    }
    PutU32(b, uint32_t(c.functions.size()));
    for (const auto& f : c.functions) {
        text(f.name);
        PutU32(b, uint32_t(f.offsets.size()));
        for (uint32_t o : f.offsets) PutU32(b, o);
    }
    PutU32(b, uint32_t(c.strings.size()));
    for (const auto& s : c.strings) text(s);
    PutU32(b, uint32_t(c.stringRefs.size()));
    for (uint32_t o : c.stringRefs) PutU32(b, o);
    return b;
}

// A watch request: each watch's id and code.
inline Bytes Watches(const std::vector<std::pair<uint32_t, ReceivedCode>>& watches) {
    Bytes p;
    PutU32(p, uint32_t(watches.size()));
    for (const auto& [id, code] : watches) {
        PutU32(p, id);
        const Bytes b = Encode(code);
        p.insert(p.end(), b.begin(), b.end());
    }
    return p;
}

}  // namespace dbgtest
