// Running small assembled programs for the value and control instruction tests, and a hand-made
// stack for the handlers whose operands bytecode cannot build (array, pointer and unset values).
#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include "VmTestSupport.h"
#include "vm/VM_Exec.h"
#include "HandStack.h"

class ProgramTest : public VmTest {
protected:
    // Runs the program as code entry 0; the value on top at the end is the result (undefined
    // when none). The caller owns the result.
    RValue Run(const std::string& text, KQObjectBase* self = nullptr, KQObjectBase* other = nullptr) {
        Code_FreeTable();
        Code_ClearImage();
        LoadImage(BuildCodeFile(15, {{"main", text}}, {{"main", "main"}}));
        CCode* code = Code_Get(Code_Add(0, 0));
        RValue result = Value(VALUE_UNDEFINED);
        VMExecute(code, self, other, &result, nullptr, 0, nullptr, 0, nullptr);
        return result;
    }
    // The message the program raises ("" when none).
    std::string RunError(const std::string& text) {
        return RaisedMessage([&] {
            RValue r = Run(text);
            RValue_Free(&r);
        });
    }
    // The first line of a raised message (the report appends where it happened).
    static std::string FirstLine(const std::string& message) { return message.substr(0, message.find('\n')); }
};

inline std::string TextOf(const RValue& v) {
    return (v.kind & kKindMask) == VALUE_STRING && v.pRefString && v.pRefString->m_pText ? v.pRefString->m_pText
                                                                                           : "<not a string>";
}
