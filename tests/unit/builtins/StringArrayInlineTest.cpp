// The string, array and kind builtins the fast loop runs inline (string_char_at, string_copy,
// string_delete, string_pos, string, ord, real, string_length, chr, array_length, array_push of
// one value, array_pop, is_string, is_array, is_real, is_undefined, is_struct, string_lower,
// string_upper, and the struct-as-dictionary builtins variable_struct_get / _exists / _set, their
// variable_instance_ twins and variable_struct_get_names) against their handlers:
// every program runs in the fast loop and in the debug loop (a handler per instruction) and both
// must give the same value of the same kind, or the same error; operands the inline case leaves to
// the handler (numbers as texts, texts as numbers, undefined, a push that grows the items, a
// builtin replaced after the code was prepared, a profiler counting builtin calls).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "BuiltinCallCounter.h"
#include "builtins/Builtins.h"
#include "builtins/Function_Misc.h"
#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "runtime/PropertyMap.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/ProgramFile.h"
#include "vm/Script_Main.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Prepare.h"
#include "vm/Variable_BuiltIn.h"

namespace {

void F_Twelve(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 12); }
void F_One(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }

const char* kTakeX = "push.v argument.argument0\npop.v.v local.x\n";

class StringArrayInlineTest : public BothLoopsTest {
protected:
    void SetUp() override {
        BothLoopsTest::SetUp();
        Builtins_RegisterString();
        Builtins_RegisterArray();
    }
    // "main"'s result with `x` as argument0 (kind:text) or "error:" and the raised message.
    std::string Outcome(const RValue& x) {
        return MainOutcome(x, [](const RValue& result) {
            ValueText t;
            ValueToString(t, &result);
            return std::string(KindName(&result)) + ":" + t.CStr();
        });
    }
    std::string BothLoops(const std::string& code, const RValue& x) {
        EXPECT_TRUE(LoadMain(code, 1));
        return Agreed([&] { return Outcome(x); }, code);
    }
    // Scripts 0, 1, ... loaded and prepared: a name, its code and its declared argument count each.
    struct ScriptSource {
        std::string name;
        std::string code;
        uint16_t arguments;
    };
    void LoadScripts(const std::vector<ScriptSource>& scripts) {
        ProgramSpec program;
        for (uint32_t i = 0; i < scripts.size(); ++i) {
            program.asmBlocks[scripts[i].name] = scripts[i].code;
            program.entries.push_back({scripts[i].name, scripts[i].name, 0, 4, scripts[i].arguments, 0});
            program.scripts.push_back({scripts[i].name, i});
        }
        Script_Free();
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
    }
    // The case the fast loop runs for record `index` of "main".
    std::string CaseAt(int32_t index) {
        const CScript* main = Script_Get(Script_Find("main"));
        if (!main || !main->m_code || !main->m_code->m_buffer) return "";
        return VMFastCase_Name(uint32_t(VMPrepared_CaseAt(main->m_code->m_buffer, index)));
    }
};

// `pushes` pushed before x (the call's later arguments, last first), then x as argument0.
std::string Call(const std::string& pushes, const char* name, int count) {
    return std::string(kTakeX) + pushes + "pushl.v x\ncall.i " + name + " " + std::to_string(count) + "\nret.v\n";
}
std::string Number(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }
// The records (lines) of a piece of code.
int32_t Count(const std::string& code) { return int32_t(std::count(code.begin(), code.end(), '\n')); }

TEST_F(StringArrayInlineTest, StringBuiltinsGiveTheHandlersResultsAndErrors) {
    const std::string longText = std::string(70, 'a') + "\xC3\xA9" + "bc" + std::string(20, 'z');
    const std::vector<RValue> texts = {Text(""), Text("a"), Text("h\xC3\xA9llo"), Text(longText.c_str()),
                                       Real(42.5), Value(VALUE_UNDEFINED)};
    const std::vector<std::string> positions = {Number(0), Number(1), Number(2.9), Number(5), Number(71),
                                                Number(72), Number(95), Number(200), Number(-3),
                                                "push.s \"2\"\nconv.s.v\n", "pushi.e 3\nconv.i.v\n"};
    for (const RValue& x : texts) {
        for (const std::string& p : positions) {
            BothLoops(Call(p, "string_char_at", 2), x);
            for (const std::string& n : {Number(0), Number(1), Number(3), Number(-1), Number(500)}) {
                BothLoops(Call(n + p, "string_copy", 3), x);
                BothLoops(Call(n + p, "string_delete", 3), x);
            }
        }
        for (const char* sub : {"", "a", "l", "\xC3\xA9", "bc", "zzz", "q"}) {
            const std::string pushSub = std::string("push.s \"") + sub + "\"\nconv.s.v\n";
            // string_pos(x, sub) and string_pos(sub, x): x as the text searched and as the one sought.
            BothLoops(std::string(kTakeX) + "pushl.v x\n" + pushSub + "call.i string_pos 2\nret.v\n", x);
            BothLoops(Call(pushSub, "string_pos", 2), x);
        }
        for (const char* name : {"ord", "string_length", "real", "string_lower", "string_upper", "string"})
            BothLoops(Call("", name, 1), x);
    }
    for (const RValue& v : texts) {
        RValue x = v;
        RValue_Free(&x);
    }
    struct Case {
        std::string code;
        RValue x;
        const char* expected;
    };
    const std::string longLower = "string:" + std::string(300, 'q');
    // A huge real's every digit, as printf writes them.
    std::string huge(400, '\0');
    huge.resize(size_t(std::snprintf(huge.data(), huge.size(), "string:%.2f", -1e300)));
    const std::vector<Case> cases = {
        {Call(Number(2), "string_char_at", 2), Text("h\xC3\xA9llo"), "string:\xC3\xA9"},
        {Call(Number(9), "string_char_at", 2), Text("abc"), "string:"},
        {Call(Number(3) + Number(2), "string_copy", 3), Text("h\xC3\xA9llo"), "string:\xC3\xA9ll"},
        {Call(Number(2) + Number(2), "string_delete", 3), Text("h\xC3\xA9llo"), "string:hlo"},
        {Call(Number(2) + Number(5), "string_delete", 3), Text("hello"), "string:hell"},
        {Call(Number(1) + Number(0), "string_delete", 3), Text("hello"), "string:hello"},
        {std::string(kTakeX) + "pushl.v x\npush.s \"l\"\nconv.s.v\ncall.i string_pos 2\nret.v\n", Text("h\xC3\xA9llo"),
         "number:3"},
        {Call("push.s \"ll\"\nconv.s.v\n", "string_pos", 2), Text("hello"), "number:0"},
        {Call("", "ord", 1), Text("\xC3\xA9"), "number:233"},
        {Call("", "string_length", 1), Text("h\xC3\xA9llo"), "number:5"},
        {Call("", "real", 1), Text(" 12.5"), "number:12.50"},
        {Call("", "real", 1), Text("x1"), "error:unable to convert string \"x1\" to number"},
        {Call("", "real", 1), Value(VALUE_UNDEFINED), "error:REAL argument is undefined"},
        {Call("", "string", 1), Real(42), "string:42"},
        {Call("", "string", 1), Real(-0.125), "string:-0.12"},
        {Call("", "string", 1), Real(2.675), "string:2.67"},
        {Call("", "string", 1), Real(-1e300), huge.c_str()},
        {Call("", "string", 1), Real(std::nan("")), "string:NaN"},
        {Call("", "string", 1), Real(-HUGE_VAL), "string:-inf"},
        {Call("", "string", 1), Real(9.2233720368547758e18), "string:9223372036854775808.00"},
        {Call("", "chr", 1), Real(65), "string:A"},
        {Call("", "chr", 1), Real(0), "string:"},
        {Call("", "chr", 1), Real(-191), "string:A"},
        {Call("", "chr", 1), Real(233), "string:\xC3\xA9"},
        {Call("", "chr", 1), Real(0x1F600), "string:\xF0\x9F\x98\x80"},
        {Call("", "chr", 1), Text("66"), "string:B"},
        {Call("", "string_lower", 1), Text("MiXeD [@] zZ"), "string:mixed [@] zz"},
        {Call("", "string_upper", 1), Text("MiXeD [`{] zZ"), "string:MIXED [`{] ZZ"},
        {Call("", "string_upper", 1), Text("q"), "string:Q"},
        {Call("", "string_lower", 1), Text(std::string(300, 'Q').c_str()), longLower.c_str()},  // to the handler
        {Call("", "string_upper", 1), Text("\xC3\xA9t\xC3\xA9"), "string:\xC3\x89T\xC3\x89"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BothLoops(c.code, c.x), c.expected) << c.code;
        RValue x = c.x;
        RValue_Free(&x);
    }
}

// A text read character by character from the front, then backwards, then again after a second
// text was read (the remembered position follows each), gives the characters the handler gives.
TEST_F(StringArrayInlineTest, ATextReadCharacterByCharacterInEitherDirectionGivesItsCharacters) {
    // r = r + string_char_at(x, p) for p = 1 .. len + 2, then for p = len + 2 down to 1
    // r = r + (string_copy(digits, p, 2) + string_char_at(x, p)): another text read in between.
    const std::string code = std::string(kTakeX) +
                             "push.s \"\"\nconv.s.v\npop.v.v local.r\n"
                             "pushl.v x\ncall.i string_length 1\npushi.e 2\nadd.i.v\npop.v.v local.n\n"
                             "pushi.e 1\npop.v.i local.p\n"
                             "up:\npushl.v p\npushl.v n\nset.v.v le\nbf down0\n"
                             "pushl.v r\npushl.v p\npushl.v x\ncall.i string_char_at 2\nadd.v.v\npop.v.v local.r\n"
                             "pushl.v p\npushi.e 1\nadd.i.v\npop.v.v local.p\nb up\n"
                             "down0:\npushl.v n\npop.v.v local.p\n"
                             "down:\npushl.v p\npushi.e 1\nset.i.v ge\nbf done\n"
                             "pushl.v r\npushi.e 2\nconv.i.v\npushl.v p\npush.s \"0123456789012345678901234567890123456789\"\n"
                             "conv.s.v\ncall.i string_copy 3\npushl.v p\npushl.v x\ncall.i string_char_at 2\nadd.v.v\n"
                             "add.v.v\npop.v.v local.r\n"
                             "pushl.v p\npushi.e 1\nsub.i.v\npop.v.v local.p\nb down\n"
                             "done:\npushl.v r\nret.v\n";
    std::string text;
    for (int i = 0; i < 60; ++i) text += i % 17 == 5 ? "\xE2\x82\xAC" : std::string(1, char('a' + i % 26));
    RValue x = Text(text.c_str());
    const std::string got = BothLoops(code, x);
    std::string expected = "string:" + text;
    std::vector<std::string> chars;
    for (size_t i = 0; i < text.size(); i += (uint8_t(text[i]) < 0x80 ? 1 : 3))
        chars.push_back(text.substr(i, uint8_t(text[i]) < 0x80 ? 1 : 3));
    const std::string digits = "0123456789012345678901234567890123456789";
    for (int p = int(chars.size()) + 2; p >= 1; --p) {
        expected += p <= int(digits.size()) ? digits.substr(size_t(p - 1), 2) : "";
        expected += (p <= int(chars.size()) ? chars[size_t(p - 1)] : "");
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(CaseAt(19), "CallInline");
    RValue_Free(&x);
}

TEST_F(StringArrayInlineTest, ArrayPushPopAndLengthGiveTheHandlersResultsAndErrors) {
    // x values pushed onto a new array (grown by the handler, stored inline while it has room),
    // with a text and the array's length between, then three popped and the length read: the
    // result is the third value popped (x - 1) plus the length left (3x - 3).
    const std::string fill = std::string(kTakeX) +
                             "pushi.e 0\nconv.i.v\ncall.i array_create 1\npop.v.v local.a\n"
                             "pushi.e 0\npop.v.i local.i\n"
                             "top:\npushl.v i\npushl.v x\nset.v.v lt\nbf popping\n"
                             "pushl.v i\npushl.v a\ncall.i array_push 2\npopz.v\n"
                             "push.s \"t\"\nconv.s.v\npushl.v a\ncall.i array_push 2\npopz.v\n"
                             "pushl.v a\ncall.i array_length 1\npushl.v a\ncall.i array_push 2\npopz.v\n"
                             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
                             "popping:\npushl.v a\ncall.i array_pop 1\npopz.v\npushl.v a\ncall.i array_pop 1\npopz.v\n"
                             "pushl.v a\ncall.i array_pop 1\npushl.v a\ncall.i array_length 1\nadd.v.v\nret.v\n";
    EXPECT_EQ(BothLoops(fill, Real(20)), "number:76");
    EXPECT_EQ(BothLoops(fill, Real(1)), "number:0");
    // The pop of an empty array is undefined; the length of a non-array undefined; a push onto
    // a non-array and a pop of one are the handler's errors.
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushi.e 0\nconv.i.v\ncall.i array_create 1\ncall.i array_pop 1\nret.v\n",
                        Real(0)),
              "undefined:undefined");
    EXPECT_EQ(BothLoops(Call("", "array_length", 1), Real(3)), "undefined:undefined");
    EXPECT_EQ(BothLoops(Call(Number(1), "array_push", 2), Real(3)), "error:array_push :: argument 0 is not an array");
    EXPECT_EQ(BothLoops(Call("", "array_pop", 1), Text("a")), "error:array_pop :: argument 0 is not an array");
}

// The kind tests on a value of every kind, a struct and an instance among them: the handler's
// answer (a real 1 or 0), the value released.
TEST_F(StringArrayInlineTest, KindTestsGiveTheHandlersAnswers) {
    Builtins_RegisterType();
    auto* record = new KQObjectBase(0, VALUE_UNSET);
    RValue structValue = Value(VALUE_OBJECT);
    structValue.pObj = record;
    RValue instanceValue = Value(VALUE_OBJECT);
    instanceValue.pObj = m_self;
    const std::string madeArray = std::string(kTakeX) + "pushi.e 3\nconv.i.v\ncall.i array_create 1\npop.v.v local.x\n";
    const struct {
        const char* name;
        const char* trueFor;  // the one value (by its label) the test holds for
    } tests[] = {{"is_string", "text"}, {"is_array", "array"}, {"is_real", "real"},
                 {"is_undefined", "undefined"}, {"is_struct", "struct"}};
    const struct {
        const char* label;
        RValue value;
    } values[] = {{"text", Text("1")},          {"real", Real(1)},          {"bool", Value(VALUE_BOOL, 0x3FF0000000000000)},
                  {"undefined", Value(VALUE_UNDEFINED)}, {"struct", structValue}, {"instance", instanceValue},
                  {"int64", Value(VALUE_INT64, 7)}};
    for (const auto& t : tests) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(t.name) + " of " + v.label);
            EXPECT_EQ(BothLoops(Call("", t.name, 1), v.value),
                      std::string(t.trueFor) == v.label ? "number:1" : "number:0");
        }
        const std::string ofArray = madeArray + "pushl.v x\ncall.i " + t.name + " 1\nret.v\n";
        EXPECT_EQ(BothLoops(ofArray, Real(0)), std::string(t.trueFor) == "array" ? "number:1" : "number:0") << t.name;
    }
    ASSERT_TRUE(LoadMain(Call("", "is_struct", 1), 1));
    UseLoop(false);
    EXPECT_EQ(Outcome(structValue), "number:1");
    EXPECT_EQ(CaseAt(3), "CallInline");
    for (const auto& v : values) {
        RValue x = v.value;
        if (RValue_Kind(&x) != VALUE_OBJECT) RValue_Free(&x);
    }
}

// A local read by string_length, ord, array_length or a kind test straight from its cell: the
// result added and stored, tested and branched on (either sense), compared in a loop, as the
// handlers give it; values the kernels give no real for (a number's length, an unset local) and a
// branch onto the call itself run as the two instructions; the local's text keeps its count.
TEST_F(StringArrayInlineTest, ALocalReadByAKernelGivesTheHandlersResults) {
    Builtins_RegisterType();
    // n = string_length(x) (+ 100 for a text, + 1000 + 10 per element for an array), then ord(x)
    // added where x is a text; the loop counts up to the array's length.
    const std::string code = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.n\n"
                             "pushl.v n\npushl.v x\ncall.i string_length 1\nadd.v.v\npop.v.v local.n\n"
                             "pushl.v x\ncall.i is_string 1\nconv.v.b\nbf notext\n"
                             "pushl.v n\npushi.e 100\nadd.i.v\npop.v.v local.n\n"
                             "pushl.v n\npushl.v x\ncall.i ord 1\nadd.v.v\npop.v.v local.n\n"
                             "notext:\npushl.v x\ncall.i is_array 1\nconv.v.b\nbt isarray\n"
                             "pushl.v n\nret.v\n"
                             "isarray:\npushi.e 0\npop.v.i local.i\n"
                             "top:\npushl.v i\npushl.v x\ncall.i array_length 1\nset.v.v lt\nbf out\n"
                             "pushl.v n\npushi.e 10\nadd.i.v\npop.v.v local.n\n"
                             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
                             "out:\npushl.v n\npushi.e 1000\nadd.i.v\nret.v\n";
    RValue text = Text("h\xC3\xA9llo");
    EXPECT_EQ(BothLoops(code, text), "number:209");  // 5 + 100 + 104
    EXPECT_EQ(text.pRefString->m_refCount.load(), 1);
    EXPECT_EQ(CaseAt(6), "CallInline");
    EXPECT_EQ(CaseAt(10), "CallInline");
    RValue_Free(&text);
    EXPECT_EQ(BothLoops(code, Real(3.5)), "number:4");  // the handler's length of a number's text
    EXPECT_EQ(BothLoops(code, Value(VALUE_UNDEFINED)),
              "error:string_length argument 1 incorrect type (undefined) expecting a String (KQWS)");
    RValue array = Value(VALUE_UNDEFINED);
    NewArrayValue(&array, 3);
    const std::string ofArray = std::string(kTakeX) + "pushi.e 0\npop.v.i local.n\n" +
                                code.substr(code.find("notext:"));
    EXPECT_EQ(BothLoops(ofArray, array), "number:1030");
    EXPECT_EQ(array.pRefArray->m_refCount, 1);
    RValue_Free(&array);
    // An unset local, and a branch onto the call with its argument pushed before.
    EXPECT_EQ(BothLoops("pushl.v y\ncall.i string_length 1\nret.v\n", Real(0)).rfind("error:", 0), 0u);
    text = Text("abc");
    EXPECT_EQ(BothLoops(std::string(kTakeX) + "pushl.v x\nb at\npushl.v x\nat:\ncall.i string_length 1\nret.v\n", text),
              "number:3");
    RValue_Free(&text);
}

// A length compared with the value below it and branched on (either sense), for each comparison
// kind, the length never pushed: numbers below (equal within the tolerance), and a NaN, a text,
// undefined or a bool, which the general compare takes; the value pushed before (an argument's)
// or a local read where it lies (a loop's test, "i < string_length(s)"); then a loop counting up
// to an array's length 5,000 times (the message pump's branches among them).
TEST_F(StringArrayInlineTest, AValueComparedWithALengthBranchesAsTheHandlersDo) {
    const std::vector<RValue> below = {Real(2),   Real(3), Real(3 + 1e-15), Real(4), Real(std::nan("")),
                                       Text("a"), Value(VALUE_UNDEFINED), Value(VALUE_BOOL)};
    for (const auto& [left, at, expected] : {std::tuple{"push.v argument.argument0\n", 7, "CallInline"},
                                             std::tuple{"pushl.v x\n", 7, "CallInline"}}) {
        int32_t trueAnswers = 0;
        for (const char* kind : {"lt", "le", "eq", "ne", "ge", "gt"}) {
            for (const char* branch : {"bf", "bt"}) {
                const std::string code = std::string(kTakeX) + "push.s \"abc\"\nconv.s.v\npop.v.v local.s\n" +
                                         left + "pushl.v s\ncall.i string_length 1\nset.v.v " + kind + "\n" +
                                         branch +
                                         " no\npushi.e 1\nconv.i.v\nret.v\nno:\npushi.e 0\nconv.i.v\nret.v\n";
                for (const RValue& x : below) {
                    SCOPED_TRACE(code);
                    trueAnswers += BothLoops(code, x) == "number:1";
                }
            }
        }
        EXPECT_EQ(CaseAt(at), expected);
        EXPECT_GT(trueAnswers, 0);
    }
    EXPECT_EQ(BothLoops(std::string(kTakeX) +
                            "pushi.e 0\nconv.i.v\npush.i 4999\npop.v.v local.a[]\npushi.e 0\npop.v.i local.k\n"
                            "top:\npushl.v k\npushl.v a\ncall.i array_length 1\nset.v.v lt\nbf out\npushl.v k\n"
                            "pushi.e 1\nadd.i.v\npop.v.v local.k\nb top\nout:\npushl.v k\nret.v\n",
                        Real(0)),
              "number:5000");
    for (RValue x : below) RValue_Free(&x);
}

// A loop counting up to array_length of its argument: arrays (empty, two elements) and values of
// other kinds (a number, a text, undefined), as the handler answers them.
TEST_F(StringArrayInlineTest, ALoopUpToAnArrayLengthCountsAsTheHandlerDoes) {
    const std::string code = std::string(kTakeX) +
                             "pushi.e 0\npop.v.i local.k\n"
                             "top:\npushl.v k\npushl.v x\ncall.i array_length 1\nset.v.v lt\nbf out\npushl.v k\n"
                             "pushi.e 1\nadd.i.v\npop.v.v local.k\nb top\nout:\npushl.v k\nret.v\n";
    RValue empty = Value(VALUE_UNDEFINED), two = Value(VALUE_UNDEFINED);
    NewArrayValue(&empty, 0);
    NewArrayValue(&two, 2);
    RValue text = Text("abc");
    const struct {
        RValue x;
        const char* expected;
    } cases[] = {{empty, "number:0"},
                 {two, "number:2"},
                 {Real(5), "number:0"},
                 {text, "number:0"},
                 {Value(VALUE_UNDEFINED), "number:0"}};
    for (const auto& c : cases) EXPECT_EQ(BothLoops(code, c.x), c.expected);
    EXPECT_EQ(CaseAt(6), "CallInline");
    EXPECT_EQ(two.pRefArray->m_refCount, 1);
    EXPECT_EQ(text.pRefString->m_refCount.load(), 1);
    for (RValue* v : {&empty, &two, &text}) RValue_Free(v);
}

// array_sort with a script comparator named by its index: the order it gives (its copies of the
// pair assigned to, which the array never sees), the error it raises, and an index of no function.
TEST_F(StringArrayInlineTest, ASortByAScriptComparatorGivesItsOrderAndItsErrors) {
    const std::string main = std::string(kTakeX) +
                             "pushi.e 0\nconv.i.v\ncall.i array_create 1\npop.v.v local.a\n"
                             "pushi.e 0\npop.v.i local.i\n"
                             "fill:\npushl.v i\npushi.e 9\nset.i.v lt\nbf sort\n"
                             "pushl.v i\npushi.e 7\nmul.i.v\npushi.e 5\nmod.i.v\npushl.v a\ncall.i array_push 2\npopz.v\n"
                             "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\nb fill\n"
                             "sort:\npushl.v x\npushl.v a\ncall.i array_sort 2\npopz.v\npushl.v a\nret.v\n";
    // b - a (descending), argument0 then overwritten; the other one divides by zero.
    const std::string cmp = "push.v argument.argument1\npush.v argument.argument0\nsub.v.v\n"
                            "pushi.e 99\npop.v.i argument.argument0\nret.v\n";
    const std::string bad = "push.v argument.argument0\npushi.e 0\nrem.i.v\nret.v\n";
    // Answers of other kinds: a real (b - a) * 1.5, a boolean a < b, none at all.
    const std::string real = "push.v argument.argument1\npush.v argument.argument0\nsub.v.v\npush.d 1.5\nmul.d.v\nret.v\n";
    const std::string less = "push.v argument.argument0\npush.v argument.argument1\nset.v.v lt\nconv.b.v\nret.v\n";
    LoadScripts({{"main", main, 1}, {"cmp", cmp, 2}, {"bad", bad, 2}, {"real", real, 2}, {"less", less, 2},
                 {"none", "exit.i\n", 2}});
    const struct {
        double comparator;
        const char* expected;
    } cases[] = {
        {100001, "array:[ 4,4,3,2,2,1,1,0,0 ]"},
        {100003, "array:[ 4,4,3,2,2,1,1,0,0 ]"},
        {100004, "array:[ 0,2,4,1,3,0,2,4,1 ]"},  // never below 0: no record moves ahead
        {100005, "error:I32 argument is undefined"},
        {100002, "error:DoRem :: Divide by zero"},
        {100009, "error:attempting to call invalid function with script index 100009"},
    };
    for (const auto& c : cases) {
        const std::string outcome = Agreed([&] { return Outcome(Real(c.comparator)); }, main);
        EXPECT_EQ(outcome.rfind(c.expected, 0), 0u) << outcome;
    }
}

// script_execute(x, 3, 5) with x a script's index entered as a call of that script: its result
// (arguments, a declared third one padded, locals, a recursion through
// script_execute, an error inside), a builtin's id, an index of nothing and a text.
TEST_F(StringArrayInlineTest, AScriptRunByItsIndexGivesWhatTheBuiltinGives) {
    Builtins_RegisterResource();
    const std::string main = std::string(kTakeX) +
                             "pushi.e 5\nconv.i.v\npushi.e 3\nconv.i.v\npushl.v x\ncall.i script_execute 3\nret.v\n";
    const std::vector<std::pair<std::string, uint16_t>> scripts = {
        {main, 1},
        // 1: a - b
        {"push.v argument.argument0\npush.v argument.argument1\nsub.v.v\nret.v\n", 2},
        // 2: the third argument (three declared, two passed)
        {"push.v argument.argument2\nret.v\n", 3},
        // 3: locals: t = a * 10 + b, then t + t
        {"push.v argument.argument0\npushi.e 10\nmul.i.v\npush.v argument.argument1\nadd.v.v\npop.v.v local.t\n"
         "pushl.v t\npushl.v t\nadd.v.v\nret.v\n",
         2},
        // 4: b rounds of script_execute(4, a, b - 1) + a, 0 at the end
        {"push.v argument.argument1\npushi.e 0\nset.i.v le\nbf more\npushi.e 0\nconv.i.v\nret.v\nmore:\n"
         "push.v argument.argument1\npushi.e 1\nsub.i.v\npush.v argument.argument0\npush.i 100004\nconv.i.v\n"
         "call.i script_execute 3\npush.v argument.argument0\nadd.v.v\nret.v\n",
         2},
        // 5: an error
        {"push.v argument.argument0\npushi.e 0\nrem.i.v\nret.v\n", 2},
    };
    std::vector<ScriptSource> sources;
    for (uint32_t i = 0; i < scripts.size(); ++i)
        sources.push_back({i == 0 ? "main" : "s" + std::to_string(i), scripts[i].first, scripts[i].second});
    LoadScripts(sources);
    const struct {
        RValue x;
        const char* expected;
    } cases[] = {
        {Real(100001), "number:-2"},
        {Real(100002), "undefined:undefined"},
        {Real(100003), "number:70"},
        {Real(100004), "number:15"},
        {Real(100005), "error:DoRem :: Divide by zero"},
        {Real(100009), "error:Trying to execute non-existing script."},
        {Text("100001"), "number:-2"},
    };
    for (const auto& c : cases) {
        const std::string outcome = Agreed([&] { return Outcome(c.x); }, main);
        EXPECT_EQ(outcome.rfind(c.expected, 0), 0u) << outcome;
        RValue x = c.x;
        RValue_Free(&x);
    }
    EXPECT_EQ(CaseAt(7), "CallScriptExecute");
}

// An array passed in is pushed onto and popped in place (no copy), as the handler does it.
TEST_F(StringArrayInlineTest, AnArrayPassedInIsChangedInPlace) {
    const std::string code = std::string(kTakeX) + "pushi.e 7\nconv.i.v\npushl.v x\ncall.i array_push 2\npopz.v\n"
                                                   "pushl.v x\ncall.i array_pop 1\npopz.v\n"
                                                   "pushi.e 9\nconv.i.v\npushl.v x\ncall.i array_push 2\npopz.v\n"
                                                   "pushl.v x\ncall.i array_length 1\nret.v\n";
    bool owned[2] = {false, false};
    for (bool debug : {false, true}) {
        ASSERT_TRUE(LoadMain(code, 1));
        RValue a = Value(VALUE_UNDEFINED);
        NewArrayValue(&a, 4);
        a.pRefArray->SetLength(2);
        UseLoop(debug);
        EXPECT_EQ(Outcome(a), "number:3") << debug;
        ASSERT_EQ(a.pRefArray->m_length, 3) << debug;
        owned[debug] = a.pRefArray->m_owner != 0;
        ValueText t;
        ValueToString(t, &a.pRefArray->m_items[2]);
        EXPECT_STREQ(t.CStr(), "9");
        RValue_Free(&a);
    }
    EXPECT_EQ(owned[0], owned[1]) << "the owner stamp the pushes and pops leave";
    UseLoop(false);
}

// A builtin replaced after its callers were prepared runs its new handler in both loops, and a
// profiler that counts builtin calls sees every call.
TEST_F(StringArrayInlineTest, AReplacedBuiltinOrAProfilerTakesTheCall) {
    RValue x = Text("abc");
    const std::string code = std::string(kTakeX) + "pushl.v x\ncall.i ord 1\nret.v\n";
    ASSERT_TRUE(LoadMain(code, 1));
    UseLoop(false);
    EXPECT_EQ(Outcome(x), "number:97");
    EXPECT_EQ(CaseAt(3), "CallInline");
    ReplaceBuiltin("ord", F_Twelve);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        EXPECT_EQ(Outcome(x), "number:12") << debug;
    }
    ASSERT_TRUE(LoadMain(std::string(kTakeX) + "pushl.v x\ncall.i string_length 1\npopz.v\n"
                                               "pushl.v x\ncall.i string_length 1\nret.v\n",
                         1));
    for (bool debug : {false, true}) {
        UseLoop(debug);
        {
            const BuiltinCallCounter counting;
            EXPECT_EQ(Outcome(x), "number:3");
            EXPECT_EQ(BuiltinCallCounter::calls, 2) << debug;
        }
    }
    // A loop's length test read from the local (the call never pushed) likewise.
    ASSERT_TRUE(LoadMain(std::string(kTakeX) + "pushi.e 2\nconv.i.v\npushl.v x\ncall.i string_length 1\nset.v.v lt\n"
                                               "bf short\npush.d 1\nconv.d.v\nret.v\nshort:\npush.d 0\nconv.d.v\nret.v\n",
                         1));
    UseLoop(false);
    EXPECT_EQ(Outcome(x), "number:1");
    EXPECT_EQ(CaseAt(5), "CallInline");
    ReplaceBuiltin("string_length", F_One);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        EXPECT_EQ(Outcome(x), "number:0") << debug;
    }
    // The same test with the count in a local ("i < string_length(x)"), read where it lies: the
    // builtin given back first, then replaced again.
    ReplaceBuiltin("string_length", g_VMInlineBuiltins[vmbuiltin::kStringLength]);
    ASSERT_TRUE(LoadMain(std::string(kTakeX) +
                             "pushi.e 2\npop.v.i local.i\npushl.v i\npushl.v x\n"
                             "call.i string_length 1\nset.v.v lt\nbf short\npush.d 1\nconv.d.v\n"
                             "ret.v\nshort:\npush.d 0\nconv.d.v\nret.v\n",
                         1));
    UseLoop(false);
    EXPECT_EQ(Outcome(x), "number:1");
    EXPECT_EQ(CaseAt(6), "CallInline");
    ReplaceBuiltin("string_length", F_One);
    for (bool debug : {false, true}) {
        UseLoop(debug);
        EXPECT_EQ(Outcome(x), "number:0") << debug;
        {
            const BuiltinCallCounter counting;
            EXPECT_EQ(Outcome(x), "number:0") << debug;
            EXPECT_EQ(BuiltinCallCounter::calls, 1) << debug;
        }
    }
    UseLoop(false);
    RValue_Free(&x);
}

// The member reads of a struct's members (a number, a text, an array, a struct, one inherited, a
// property object read through its getter, a name an instance builtin has, a missing one), of an
// instance, of the global object, of an instance given by number and of no target, by a text or
// a number as the name: the handler's value, or its error, in both loops; the read of a struct's
// plain member and of its names list runs inline.
bool TwentyOne(void*, int32_t, RValue* out) {
    RValue_SetReal(out, 21);
    return true;
}

// The targets by label, made after the program's load (its variable table names the members).
RValue MemberTarget(const std::string& label, CInstance* self) {
    RValue v = Value(VALUE_OBJECT);
    if (label == "struct" || label == "inner") {
        auto* inner = new KQObjectBase(0, VALUE_UNSET);
        inner->AddReal("deep", 9, 0);
        v.pObj = inner;
        if (label == "inner") return v;
        auto* proto = new KQObjectBase(0, VALUE_UNSET);
        proto->AddReal("inherited", 4, 0);
        auto* record = new KQObjectBase(0, VALUE_UNSET);
        record->SetPrototype(proto);
        record->AddReal("a", 1.5, 0);
        record->AddString("t", "text", 0);
        record->AddReal("x", 7, 0);
        // Where a script's self.x = 7 puts it while x is an instance builtin's name.
        if (const int32_t builtinX = FindBuiltinVariable("x"); builtinX >= 0)
            RValue_SetReal(record->GetPropertyRef(builtinX), 7);
        record->AddObject("inner", inner, 0);
        record->AddObject("acc", NewPropertyObject(nullptr, TwentyOne, nullptr), 0);
        RValue items = Value(VALUE_UNDEFINED);
        NewArrayValue(&items, 2);
        RValue_SetReal(&items.pRefArray->m_items[0], 3);
        RValue_SetString(&items.pRefArray->m_items[1], "e");
        record->AddValue("list", &items, 0);
        RValue_Free(&items);
        v.pObj = record;
    } else if (label == "instance") {
        v.pObj = self;
    } else if (label == "text") {
        RValue_SetString(&v, "a");
    } else {
        v = label == "undefined" ? Value(VALUE_UNDEFINED)
                                 : Value(VALUE_REAL, 0);
        v.val = label == "global" ? -5 : label == "self by number" ? 100005 : -4;
        if (label == "undefined") v.v64 = 0;
    }
    return v;
}

TEST_F(StringArrayInlineTest, MemberReadsGiveTheHandlersValues) {
    Builtins_RegisterVariable();
    const auto run = [&](const std::string& code, const std::string& label) {
        EXPECT_TRUE(LoadMain(code, 1));
        RValue target = MemberTarget(label, m_self);
        const std::string outcome = Agreed([&] { return Outcome(target); }, code + " on " + label);
        if (RValue_Kind(&target) != VALUE_OBJECT) RValue_Free(&target);
        return outcome;
    };
    const auto named = [](const char* name) { return std::string("push.s \"") + name + "\"\nconv.s.v\n"; };
    const char* targets[] = {"struct", "instance", "global", "self by number", "no instance", "undefined", "text"};
    const char* names[] = {"a", "t", "x", "inner", "acc", "list", "inherited", "missing", "deep", ""};
    for (const char* target : targets) {
        for (const char* name : names) {
            run(Call(named(name), "variable_struct_get", 2), target);
            run(Call(named(name), "variable_instance_get", 2), target);
        }
        run(Call(Number(3), "variable_struct_get", 2), target);
        run(Call("", "variable_struct_get_names", 1), target);
        run(Call("", "variable_instance_get_names", 1), target);
    }
    EXPECT_EQ(run(Call(named("a"), "variable_struct_get", 2), "struct"), "number:1.50");
    EXPECT_EQ(CaseAt(5), "CallInline");
    EXPECT_EQ(run(Call(named("acc"), "variable_struct_get", 2), "struct"), "number:21");
    EXPECT_EQ(run(Call(named("inherited"), "variable_struct_get", 2), "struct"), "number:4");
    EXPECT_EQ(run(Call(named("x"), "variable_struct_get", 2), "struct"), "number:7");
    EXPECT_EQ(run(Call(named("y"), "variable_struct_get", 2), "struct"), "undefined:undefined");
    EXPECT_EQ(run(Call(named("list"), "variable_struct_get", 2), "struct"), "array:[ 3,\"e\" ]");
    EXPECT_EQ(run(Call("", "variable_struct_get_names", 1), "inner"), "array:[ \"deep\" ]");
    EXPECT_EQ(CaseAt(3), "CallInline");
    // A names list's length and its first name's value, then a second list of the same struct.
    const std::string walk = std::string(kTakeX) +
                             "pushl.v x\ncall.i variable_struct_get_names 1\npop.v.v local.n\n"
                             "pushl.v n\ncall.i array_length 1\n"
                             "pushi.e 0\npush.v local.n[]\npushl.v x\ncall.i variable_struct_get 2\nadd.v.v\n"
                             "pushl.v x\ncall.i variable_struct_get_names 1\npopz.v\nret.v\n";
    EXPECT_EQ(run(walk, "inner"), "number:10");
}


// The member tests and stores of a struct used as a dictionary (variable_struct_exists and
// variable_struct_set, and their variable_instance_ twins) over the member reads' targets and
// names, by a text or a number as the name, a store of a number, a text, an array and undefined:
// the handler's answer or error and the target as the handler leaves it (its own members, the
// prototype's, the stored member), in both loops, each on a target of its own; a struct's test
// and store run inline.
TEST_F(StringArrayInlineTest, MemberTestsAndStoresGiveTheHandlersResults) {
    Builtins_RegisterVariable();
    const auto named = [](const char* name) { return std::string("push.s \"") + name + "\"\nconv.s.v\n"; };
    // The target's own member of that name, the prototype's and the number of own members.
    const auto describe = [&](const RValue& target, const char* name) {
        if (RValue_Kind(&target) != VALUE_OBJECT) return std::string();
        const PropertyMap* map = target.pObj->m_propertyMap;
        std::string text = std::string(" ") + name + "=" + MemberText(target, name) + " of " +
                           std::to_string(map ? map->Count() : 0);
        if (KQObjectBase* proto = target.pObj->m_prototype) {
            RValue p = Value(VALUE_OBJECT);
            p.pObj = proto;
            text += " proto " + MemberText(p, name);
        }
        return text;
    };
    const auto run = [&](const std::string& code, const std::string& label, const char* name) {
        EXPECT_TRUE(LoadMain(code, 1));
        return Agreed(
            [&] {
                RValue target = MemberTarget(label, m_self);
                std::string outcome = Outcome(target);
                outcome += describe(target, name);
                if (RValue_Kind(&target) != VALUE_OBJECT) RValue_Free(&target);
                return outcome;
            },
            code + " on " + label);
    };
    const auto store = [&](const std::string& value, const std::string& name, const char* builtin) {
        return std::string(kTakeX) + value + name + "pushl.v x\ncall.i " + builtin + " 3\nret.v\n";
    };
    const char* targets[] = {"struct", "instance", "global", "self by number", "no instance", "undefined", "text"};
    const char* names[] = {"a", "t", "x", "inner", "acc", "list", "inherited", "missing", "deep", "", "never_named"};
    const std::string values[] = {Number(2.5), named("v"), "pushi.e 1\nconv.i.v\ncall.i array_create 1\n",
                                  "pushb.v undefined\n"};
    for (const char* target : targets) {
        for (const char* name : names) {
            run(Call(named(name), "variable_struct_exists", 2), target, name);
            run(Call(named(name), "variable_instance_exists", 2), target, name);
            for (const std::string& value : values) {
                run(store(value, named(name), "variable_struct_set"), target, name);
                run(store(value, named(name), "variable_instance_set"), target, name);
            }
        }
        run(Call(Number(3), "variable_struct_exists", 2), target, "3");
        run(store(Number(1), Number(3), "variable_struct_set"), target, "3");
    }
    EXPECT_EQ(run(Call(named("a"), "variable_struct_exists", 2), "struct", "a").substr(0, 7), "bool:1 ");
    EXPECT_EQ(CaseAt(5), "CallInline");
    EXPECT_EQ(run(Call(named("inherited"), "variable_struct_exists", 2), "struct", "").substr(0, 7), "bool:1 ");
    EXPECT_EQ(run(Call(named("acc"), "variable_struct_exists", 2), "struct", "").substr(0, 7), "bool:1 ");
    EXPECT_EQ(run(Call(named("deep"), "variable_struct_exists", 2), "struct", "").substr(0, 7), "bool:0 ");
    EXPECT_EQ(run(Call(named("never_named"), "variable_struct_exists", 2), "struct", "").substr(0, 7), "bool:0 ");
    const std::string stored = run(store(Number(2.5), named("a"), "variable_struct_set"), "struct", "a");
    EXPECT_NE(stored.find(" a=2.5"), std::string::npos) << stored;
    EXPECT_EQ(CaseAt(7), "CallInline");
    // A store over an inherited member makes the struct's own, the prototype's left as it was.
    const std::string shadowed = run(store(Number(8), named("inherited"), "variable_struct_set"), "struct", "inherited");
    EXPECT_NE(shadowed.find(" inherited=8 of "), std::string::npos) << shadowed;
    EXPECT_EQ(shadowed.substr(shadowed.size() - 8), " proto 4") << shadowed;
    const std::string made = run(store(named("v"), named("never_named"), "variable_struct_set"), "struct", "never_named");
    EXPECT_NE(made.find(" never_named=v"), std::string::npos) << made;
}


// Structs of different layouts for member b, made under the loaded program's names: b alone; b
// among others at slot `at`; slot `at` holding another member and no b; the second layout with b
// removed as variable_struct_remove removes it (its slot emptied).
struct Layouts {
    KQObjectBase* first;
    KQObjectBase* second;
    KQObjectBase* other;
    KQObjectBase* removed;
    int32_t b;
    int32_t at;
};

int32_t SlotOf(const KQObjectBase* obj, int32_t id) {
    const PropertyMap* map = obj->m_propertyMap;
    for (uint32_t i = 0; i < map->SlotCount(); ++i)
        if (map->SlotAt(i).hash != 0 && map->SlotAt(i).key == id) return int32_t(i);
    return -1;
}

bool MakeLayouts(Layouts& l) {
    l.first = new KQObjectBase(0, VALUE_UNSET);
    l.first->AddReal("b", 1, 0);
    l.b = FindObjectSlotByName(nullptr, "b");
    if (l.b < 0) return false;
    l.second = new KQObjectBase(0, VALUE_UNSET);
    for (const char* name : {"c", "d", "e", "f", "g"}) l.second->AddReal(name, 0, 0);
    l.second->AddReal("b", 2, 0);
    l.at = SlotOf(l.second, l.b);
    if (l.at < 0) return false;
    l.other = new KQObjectBase(0, VALUE_UNSET);
    for (int k = 0; k < 40 && (l.other->m_propertyMap == nullptr || uint32_t(l.at) >= l.other->m_propertyMap->SlotCount() ||
                               l.other->m_propertyMap->SlotAt(uint32_t(l.at)).hash == 0);
         ++k)
        l.other->AddReal(("m" + std::to_string(k)).c_str(), 5, 0);
    if (l.other->m_propertyMap->SlotAt(uint32_t(l.at)).hash == 0) return false;
    l.removed = new KQObjectBase(0, VALUE_UNSET);
    for (const char* name : {"c", "d", "e", "f", "g"}) l.removed->AddReal(name, 0, 0);
    l.removed->AddReal("b", 3, 0);
    if (SlotOf(l.removed, l.b) != l.at) return false;
    RValue* cell = *l.removed->m_propertyMap->FindValue(l.b);
    l.removed->m_propertyMap->Delete(l.b);
    FreePropertyCell(cell);
    return true;
}

struct Visit {
    KQObjectBase* target;
    const char* expected;
};

// One name read from structs of different layouts in turn: where the member lies in another slot,
// where that slot holds another member, where the member was removed (its slot emptied); the read
// remembers where it found a name last, and each answer is still the struct's own.
TEST_F(StringArrayInlineTest, AMemberReadOverStructsOfOtherLayoutsFindsEachOnesMember) {
    Builtins_RegisterVariable();
    const std::string code = Call("push.s \"b\"\nconv.s.v\n", "variable_struct_get", 2);
    ASSERT_TRUE(LoadMain(code, 1));
    Layouts l;
    ASSERT_TRUE(MakeLayouts(l));
    const Visit reads[] = {{l.first, "number:1"}, {l.second, "number:2"}, {l.other, "undefined:undefined"},
                           {l.second, "number:2"}, {l.removed, "undefined:undefined"}, {l.first, "number:1"},
                           {l.removed, "undefined:undefined"}, {l.second, "number:2"}};
    for (const Visit& r : reads) {
        RValue x = Value(VALUE_OBJECT);
        x.pObj = r.target;
        EXPECT_EQ(Agreed([&] { return Outcome(x); }, code), r.expected);
    }
    EXPECT_EQ(CaseAt(5), "CallInline");
}

// The test, then the store and the read after it, of one name over the same layouts: the test
// answers for each struct's own member, the store makes b where it is missing (a new member for
// the removed one's and the other's) and changes it in place where it is held.
TEST_F(StringArrayInlineTest, AMemberTestAndStoreOverStructsOfOtherLayoutsTakeEachOnesMember) {
    Builtins_RegisterVariable();
    const std::string code = std::string(kTakeX) +
                             "push.s \"b\"\nconv.s.v\npushl.v x\ncall.i variable_struct_exists 2\npop.v.v local.e\n"
                             "push.d 9.5\nconv.d.v\npush.s \"b\"\nconv.s.v\npushl.v x\ncall.i variable_struct_set 3\n"
                             "popz.v\npush.s \"b\"\nconv.s.v\npushl.v x\ncall.i variable_struct_get 2\npushl.v e\n"
                             "conv.v.b\nbf absent\npush.d 100\nconv.d.v\nadd.v.v\nabsent:\nret.v\n";
    ASSERT_TRUE(LoadMain(code, 1));
    // Each visit sees what the one before it left (the first visit of a struct stores b, the next
    // finds it): each loop on layouts of its own.
    const std::string outcomes = Agreed(
        [&] {
            Layouts l;
            if (!MakeLayouts(l)) return std::string("no layouts");
            std::string text;
            for (KQObjectBase* target : {l.first, l.other, l.second, l.removed, l.removed, l.other}) {
                RValue x = Value(VALUE_OBJECT);
                x.pObj = target;
                text += Outcome(x) + " ";
            }
            return text + std::to_string(SlotOf(l.second, l.b) == l.at);
        },
        code);
    EXPECT_EQ(outcomes, "number:109.50 number:9.50 number:109.50 number:9.50 number:109.50 number:109.50 1");
    EXPECT_EQ(CaseAt(5), "CallInline");
    EXPECT_EQ(CaseAt(12), "CallInline");
}

// A member holding an array or a struct read by name: the copy counts the array (given back as
// the local holding it goes) and stamps its owner as the handler's copy does, in both loops; a
// "Property" object's getter runs (see MemberReadsGiveTheHandlersValues).
TEST_F(StringArrayInlineTest, AnArrayOrStructMemberReadByNameIsCountedAndClaimedAsTheHandlerDoes) {
    Builtins_RegisterVariable();
    const std::string code = std::string(kTakeX) +
                             "push.s \"list\"\nconv.s.v\npushl.v x\ncall.i variable_struct_get 2\npop.v.v local.l\n"
                             "push.s \"inner\"\nconv.s.v\npushl.v x\ncall.i variable_struct_get 2\npop.v.v local.s\n"
                             "pushl.v l\ncall.i array_length 1\npushl.v s\npush.v stacktop.deep\nadd.v.v\nret.v\n";
    ASSERT_TRUE(LoadMain(code, 1));
    bool owned[2] = {false, false};
    for (bool debug : {false, true}) {
        auto* inner = new KQObjectBase(0, VALUE_UNSET);
        inner->AddReal("deep", 9, 0);
        auto* record = new KQObjectBase(0, VALUE_UNSET);
        record->AddObject("inner", inner, 0);
        RValue items = Value(VALUE_UNDEFINED);
        NewArrayValue(&items, 3);
        items.pRefArray->m_owner = 0;
        record->AddValue("list", &items, 0);
        RefDynamicArrayOfRValue* list = items.pRefArray;
        RValue_Free(&items);
        ASSERT_EQ(list->m_refCount, 1);
        list->m_owner = 0;
        RValue x = Value(VALUE_OBJECT);
        x.pObj = record;
        UseLoop(debug);
        EXPECT_EQ(Outcome(x), "number:12") << debug;
        EXPECT_EQ(list->m_refCount, 1) << debug;
        owned[debug] = list->m_owner != 0;
    }
    UseLoop(false);
    EXPECT_EQ(owned[0], owned[1]) << "the owner stamp the read leaves";
    EXPECT_EQ(CaseAt(5), "CallInline");
}

// A name that is a counted text (read from a member, so held there too): the test, the store and
// the read each take the member and give back the reference its push took, once.
TEST_F(StringArrayInlineTest, ACountedNameIsGivenBackOnceByEachMemberRun) {
    Builtins_RegisterVariable();
    const std::string name = "pushl.v x\npush.v stacktop.key\n";
    const std::string code = std::string(kTakeX) + name +
                             "pushl.v x\ncall.i variable_struct_exists 2\npop.v.v local.e\n"
                             "push.d 2.5\nconv.d.v\n" + name + "pushl.v x\ncall.i variable_struct_set 3\npopz.v\n" +
                             name + "pushl.v x\ncall.i variable_struct_get 2\npushl.v e\nadd.v.v\nret.v\n";
    ASSERT_TRUE(LoadMain(code, 1));
    auto* record = new KQObjectBase(0, VALUE_UNSET);
    record->AddString("key", "apple", 0);
    record->AddReal("apple", 1.5, 0);
    RValue x = Value(VALUE_OBJECT);
    x.pObj = record;
    const RValue* key = record->FindProperty(VariableIdMake("key"));
    ASSERT_TRUE(key && RValue_Kind(key) == VALUE_STRING);
    // The first run's name lookups may keep the record (a count each); each run after it leaves
    // the count as it found it.
    EXPECT_EQ(Agreed([&] { return Outcome(x); }, code), "number:3.50");
    const int32_t kept = key->pRefString->m_refCount.load();
    EXPECT_EQ(Agreed([&] { return Outcome(x); }, code), "number:3.50");
    EXPECT_EQ(key->pRefString->m_refCount.load(), kept);
    EXPECT_EQ(CaseAt(5), "CallInline");
    EXPECT_EQ(CaseAt(12), "CallInline");
    EXPECT_EQ(CaseAt(17), "CallInline");
    EXPECT_EQ(CaseAt(4), "PushLocal");
}

// Each access made twice by one site, the second finding the member where the first left its
// place known: a cell made but never written is no member either time, a text read twice is
// counted twice (and given back as the local holding it lets go), a number stored over a text
// lets go of the text, then a number over that number.
TEST_F(StringArrayInlineTest, AMemberAccessedAgainAtItsKnownPlaceAnswersAsTheFirstTime) {
    Builtins_RegisterVariable();
    const auto named = [](const char* name) { return std::string("push.s \"") + name + "\"\nconv.s.v\n"; };
    const std::string code =
        std::string(kTakeX) + "pushi.e 0\npop.v.i local.e\npushi.e 0\npop.v.i local.i\nagain:\n" +
        "pushl.v e\n" + named("u") +
        "pushl.v x\ncall.i variable_struct_exists 2\nadd.v.v\npop.v.v local.e\n" + named("t") +
        "pushl.v x\ncall.i variable_struct_get 2\npop.v.v local.t\n" + named("w") +
        "pushl.v x\ncall.i variable_struct_exists 2\npopz.v\npushl.v i\n" + named("w") +
        "pushl.v x\ncall.i variable_struct_set 3\npopz.v\n"
        "pushl.v i\npushi.e 1\nadd.i.v\npop.v.v local.i\npushl.v i\npushi.e 2\nset.i.v lt\nbt again\n"
        "pushl.v t\ncall.i string_length 1\npushl.v e\nadd.v.v\nret.v\n";
    ASSERT_TRUE(LoadMain(code, 1));
    for (bool debug : {false, true}) {
        auto* record = new KQObjectBase(0, VALUE_UNSET);
        record->AddString("t", "te", 0);
        record->AddString("w", "gone", 0);
        ASSERT_TRUE(record->GetPropertyRef(VariableIdMake("u")));
        RefString* t = record->FindProperty(VariableIdMake("t"))->pRefString;
        RefString* w = record->FindProperty(VariableIdMake("w"))->pRefString;
        RefString_AddRef(w);
        const int32_t count = t->m_refCount.load();
        RValue x = Value(VALUE_OBJECT);
        x.pObj = record;
        UseLoop(debug);
        EXPECT_EQ(Outcome(x), "number:2") << debug;
        EXPECT_EQ(t->m_refCount.load(), count) << debug;
        EXPECT_EQ(w->m_refCount.load(), 1) << debug << ": the stored number let go of the text";
        EXPECT_EQ(MemberText(x, "w"), "1") << debug;
        RefString_Release(w);
    }
    UseLoop(false);
    EXPECT_EQ(CaseAt(9), "PushLocal");  // the struct's push, as the member access takes it where it lies
}

// variable_struct_exists, _set and _get of a struct in a local (read where it lies, never pushed)
// with what follows them in compiled code: a test branched on as it is and negated, a store's
// result and a read dropped, a read stored into a local; the name a constant pushed, a local's or
// an element's at a constant index (read where they lie: no count taken or given back). Over every
// target and name of the member tests (an instance, the global object, numbers, a missing member,
// a number as the name, a "Property" object): the calls' results, errors and the member left
// behind agree in both loops. (Only a member found is stored over: the instance target outlives
// the first loop's run.)
TEST_F(StringArrayInlineTest, AMemberAccessOfALocalStructBranchesDropsAndStoresAsTheCallsDo) {
    Builtins_RegisterVariable();
    struct Form {
        std::string setUp;  // given the name's push, keeps it where `name` reads it
        std::string name;
        int32_t first;      // the record of the first call's run
        const char* expected;
    };
    const auto forms = [](const std::string& push) {
        return std::vector<Form>{
            {"", push, 4, "PushLocal"},
            {push + "pop.v.v local.k\n", "pushl.v k\n", 2 + Count(push) + 1, "PushLocal"},
            {push + "pushi.e 0\npop.v.v local.p[]\n", "pushi.e 0\npush.v local.p[]\n", 2 + Count(push) + 4,
             "PushLocal"},
        };
    };
    const auto program = [](const Form& f) {
        const std::string& name = f.name;
        return std::string(kTakeX) + f.setUp + name +
               "pushl.v x\ncall.i variable_struct_exists 2\nconv.v.b\nbf absent\n"
               "push.d 10\nconv.d.v\npop.v.v local.r\nb tested\n"
               "absent:\npush.d 20\nconv.d.v\npop.v.v local.r\n"
               "tested:\n" + name + "pushl.v x\ncall.i variable_struct_exists 2\nconv.v.b\nnot.b.b\nbt gone\n"
               "push.d 2.5\nconv.d.v\n" + name + "pushl.v x\ncall.i variable_struct_set 3\npopz.v\n"
               "gone:\n" + name + "pushl.v x\ncall.i variable_struct_get 2\npopz.v\n" +
               name + "pushl.v x\ncall.i variable_struct_get 2\npop.v.v local.g\n"
               "pushl.v r\npushl.v g\nadd.v.v\nret.v\n";
    };
    const auto run = [&](const std::string& code, const std::string& label, const char* member) {
        EXPECT_TRUE(LoadMain(code, 1));
        return Agreed(
            [&] {
                RValue target = MemberTarget(label, m_self);
                std::string outcome = Outcome(target);
                if (RValue_Kind(&target) == VALUE_OBJECT) outcome += std::string(" ") + MemberText(target, member);
                else RValue_Free(&target);
                return outcome;
            },
            code + " on " + label);
    };
    const auto named = [](const char* name) { return std::string("push.s \"") + name + "\"\nconv.s.v\n"; };
    const char* targets[] = {"struct", "instance", "global", "self by number", "no instance", "undefined", "text"};
    const char* names[] = {"a", "t", "x", "inner", "acc", "list", "inherited", "missing", "deep", "", "never_named"};
    for (const char* target : targets) {
        for (const char* name : names) {
            for (const Form& f : forms(named(name))) run(program(f), target, name);
        }
        for (const Form& f : forms(Number(3))) run(program(f), target, "3");
    }
    for (size_t i = 0; i < forms("").size(); ++i) {
        const Form a = forms(named("a"))[i];
        SCOPED_TRACE(a.expected);
        // Present: 10 and the member stored over (2.5), read back; inherited: the struct's own made.
        EXPECT_EQ(run(program(a), "struct", "a"), "number:12.50 2.50");
        EXPECT_EQ(CaseAt(a.first), a.expected);
        EXPECT_EQ(run(program(forms(named("inherited"))[i]), "struct", "inherited"), "number:12.50 2.50");
        EXPECT_EQ(run(program(forms(named("never_named"))[i]), "struct", "never_named").substr(0, 6), "error:");
    }
}

TEST_F(StringArrayInlineTest, AJoinOrRepeatPastTheLongestStringIsRefusedNotMadeEmpty) {
    // s + s, and 2 * s, of a text of 2^30 characters would be 2^31, one past the longest string:
    // the allocator's error for its bytes, in both loops, never the empty string. The record here
    // says 2^30 over a text of one character: both are refused on the lengths alone, before a byte
    // of either side is read (what is tested is the refusal, not a gigabyte of memory, which a
    // running game would need for them).
    MemSetOutOfMemoryCallback(VM_OutOfMemoryCallback);
    char* text = static_cast<char*>(MemAlloc(2, MEM_SITE, false));
    text[0] = 'x';
    text[1] = 0;
    RValue big = Value(VALUE_UNDEFINED);
    big.pRefString = RefString_Adopt(text, int32_t(1) << 30);
    big.kind = VALUE_STRING;
    const std::string refused = "error:Memory allocation failed: Attempting to allocate 2147483649 bytes\n";
    for (const std::string& code :
         {std::string("push.v argument.argument0\npush.v argument.argument0\nadd.v.v\nret.v\n"),
          std::string(kTakeX) + "pushl.v x\npushl.v x\nadd.v.v\nret.v\n",
          std::string("push.d 2\npush.v argument.argument0\nmul.v.d\nret.v\n")})
        EXPECT_EQ(BothLoops(code, big), refused) << code;
    RValue_Free(&big);
    MemSetOutOfMemoryCallback(nullptr);
}

}  // namespace
