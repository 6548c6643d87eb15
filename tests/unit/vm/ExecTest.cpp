// The execution entry, the loops, the stack and variable instructions and the value slots, driven
// by bytecode assembled with gamepack. Variable operands are patched with ids the way the loader's
// variable pass would (names through the shared name service; "argumentN" as builtin ids).
#include <cstring>
#include <string>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/VmTestSupport.h"

namespace {

// Maps a name in the assembly to the id patched into its operand. The bare "argument" gets the
// count plus 1 and numbered ones start at plus 2, so "argument1" becomes the count plus 3.
// Whatever follows "argument" must begin with a number, because std::stoi throws otherwise.
int32_t IdOf(const std::string& name) {
    if (name == "argument") return BuiltinInstanceVariableCount + 1;
    if (name.rfind("argument", 0) == 0 && name.size() > 8)
        return BuiltinInstanceVariableCount + 2 + std::stoi(name.substr(8));
    return VariableIdMake(name.c_str());
}

int32_t Id(const char* name) { return IdOf(name); }

// Each test assembles a short program, loads it as an image and runs it with m_self and m_other as
// the two instances. Results are read from the returned value or from the instances' variables.
class ExecTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        // The machine's modes are globals, so they are set again for every test. A test that
        // changes one cannot affect the next even if it stops early.
        VMLocalsSlotCount = 8;
        g_RuntimeJSMode = false;
        BadReferencesIgnored = false;
        VMLoopEnabled = true;
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        ObjectRegistry_SetName(3, "obj_player");
        // Object 7 has a name but gets no instance, which is what the "Unable to find any
        // instance" case needs.
        ObjectRegistry_SetName(7, "obj_missing");
        MakeScriptGlobals();
        m_self = new CInstance(0, 0, 100005, 3, false);
        m_other = new CInstance(0, 0, 100006, 3, false);
        // The order matters: m_self is added first, and reading all.x is expected to give the
        // first instance's value.
        InstanceRegistry_Add(m_self);
        InstanceRegistry_Add(m_other);
    }
    void TearDown() override {
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        FreeScriptGlobals();
        VmTest::TearDown();
    }

    // Assembles `text` as entry "main" (and optionally more entries over the same block).
    void Load(const std::string& text, uint16_t arguments = 0, std::vector<gamepack::CodeEntry> extra = {}) {
        // One FormWriter serves the whole load, because the assembler puts the program's strings
        // into the same string table that is written to the image later.
        gamepack::FormWriter form;
        gamepack::Assembly a = gamepack::Assemble(text, form.Strings());
        // An ASSERT only leaves the function it stands in, and that function must return void.
        // This is why Load hands its code over through m_code instead of returning it.
        ASSERT_TRUE(a.Ok()) << (a.errors.empty() ? "" : a.errors[0]);
        for (const gamepack::VariableUse& use : a.variables) {
            const uint32_t id = uint32_t(IdOf(use.name));
            for (uint32_t at : use.operands) {
                uint32_t w;
                std::memcpy(&w, &a.code[at], 4);
                // Only the id bits are replaced. The flag bits say how the variable is reached,
                // for example through an array index or the stack top, and must survive the patch.
                // Function operands are not patched here.
                w = (w & vm::kVarFlagsMask) | (id & vm::kVarIdMask);
                std::memcpy(&a.code[at], &w, 4);
            }
        }
        form.AddChunk("GEN8", {0, 15, 0, 0});
        std::vector<gamepack::CodeEntry> entries{{"main", "b", 0, 8, arguments, 0}};
        for (auto& e : extra) entries.push_back(e);
        gamepack::WriteCodeChunk(form, entries, {{"b", a.code}}, 15);
        // The string chunk comes after the assembly and the code chunk, when the texts and names
        // they use have been handed to the form.
        form.AddStringChunk();
        Code_FreeTable();  // entries of a previous image point into it
        LoadImage(form.Finish());
        m_code = Code_Get(Code_Add(0, 0));
        ASSERT_NE(m_code, nullptr);
    }

    // The arguments are taken by value, so what a script assigns to them is lost to the caller. A
    // test that wants to see such assignments calls Load and RunLoaded itself.
    RValue Run(const std::string& text, std::vector<RValue> args = {}) {
        Load(text);
        return RunLoaded(args);
    }
    RValue RunLoaded(std::vector<RValue>& args) {
        // The result starts as undefined, so a program that leaves nothing on its stack is seen as
        // undefined.
        RValue result = Value(VALUE_UNDEFINED);
        EXPECT_TRUE(Code_ExecuteWithArguments(m_self, m_other, m_code, &result, int32_t(args.size()),
                                              args.empty() ? nullptr : args.data()));
        return result;
    }
    std::string RunError(const std::string& text) {
        return RaisedMessage([&] { Run(text); });
    }

    // Asking for a variable that was never stored still gives a cell, holding the unset value. Set
    // and the checks for untouched variables depend on this.
    RValue* Cell(KQObjectBase* obj, const char* name) { return obj->GetPropertyRef(Id(name)); }
    // The cell takes v's reference over (a text made for it is held by the cell alone).
    void Set(KQObjectBase* obj, const char* name, RValue v) {
        RValue* cell = Cell(obj, name);
        RValue_Free(cell);
        // A bytewise copy moves the value without counting another reference. The caller must not
        // free v afterwards, or the cell would be left with a released string, array or object.
        std::memcpy(static_cast<void*>(cell), &v, sizeof v);
    }

    CInstance* m_self = nullptr;
    CInstance* m_other = nullptr;
    CCode* m_code = nullptr;
};

// Gives kind and text together, as in "number:41" or "string:t", so one comparison catches a wrong
// type as well as a wrong value.
std::string Text(const RValue& v) {
    ValueText t;
    ValueToString(t, &v);
    return std::string(KindName(&v)) + ":" + t.CStr();
}

}  // namespace

// ---- constants: each data type pushed and stored through pop ----

TEST_F(ExecTest, PushOfEveryConstantTypeStoresItsValue) {
    struct Case {
        const char* code;
        uint32_t kind;
        const char* text;
    };
    // Some rows are about conversion: the 16-bit operand 0x8000 is sign-extended to -32768, and
    // the int64 stays one or becomes a number depending on the layout of the pop. Numbers with a
    // fraction are shown with two decimals, so 3.5 reads "3.50".
    const Case cases[] = {
        {"push.d 3.5\npop.v.d self.x", VALUE_REAL, "3.50"},
        {"push.i -7\npop.v.i self.x", VALUE_REAL, "-7"},
        {"push.l -2\npop.v.l self.x", VALUE_INT64, "-2"},      // type1 = 5 layout keeps int64
        {"push.l -2\npop.i.l self.x", VALUE_REAL, "-2"},       // type1 = 2 layout makes a number
        {"push.b 1\npop.v.b self.x", VALUE_BOOL, "1"},
        {"push.s \"hi\"\npop.v.s self.x", VALUE_STRING, "hi"},
        {"push.e 9\npop.v.i self.x", VALUE_REAL, "9"},
        {"pushi.e 0x8000\npop.v.i self.x", VALUE_REAL, "-32768"},
        {"pushi.e 12\npop.v.i self.x", VALUE_REAL, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Run(c.code);
        RValue* x = Cell(m_self, "x");
        EXPECT_EQ(RValue_Kind(x), c.kind);
        ValueText t;
        ValueToString(t, x);
        EXPECT_STREQ(t.CStr(), c.text);
        // The variable is cleared so that the next row cannot pass on a value left by this one.
        RValue_SetUndefined(x);
    }
}

TEST_F(ExecTest, CodeExecuteReturnsTheTopOfStack) {
    Set(m_self, "x", Real(41));
    // The program has no return instruction. Reaching the end of the code with a value still on
    // the stack makes that value the result.
    RValue r = Run("push.v self.x\n");
    EXPECT_EQ(Text(r), "number:41");
    // An empty stack leaves the result as it was.
    RValue kept = Real(5);
    Load("pushi.e 1\npopz.i\n");
    // Called directly because RunLoaded would start with an undefined result, and the point here
    // is that the earlier 5 is still there.
    Code_Execute(m_self, m_other, m_code, &kept, 0);
    EXPECT_EQ(Text(kept), "number:5");
}

// With the loop switched off the call still reports success, which RunLoaded checks, but neither
// the result nor the variable is touched.
TEST_F(ExecTest, OldExecRunsNothing) {
    VMLoopEnabled = false;
    RValue r = Run("push.s \"x\"\npop.v.s self.x\n");
    VMLoopEnabled = true;
    EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(RValue_Kind(Cell(m_self, "x")), uint32_t(VALUE_UNSET));
}

// ---- variables by instance kind ----

TEST_F(ExecTest, PushOfEveryInstanceKind) {
    // This is the one instance of object 4, so 4.x and 100009.x must both find it. The variable
    // num holds the same 4 for the case that takes its target from the stack.
    CInstance* third = new CInstance(0, 0, 100009, 4, false);
    InstanceRegistry_Add(third);
    KQObjectBase* st = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(st);
    Set(st, "x", Real(31));
    RValue structValue = Value(VALUE_OBJECT);
    structValue.pObj = st;
    Set(m_self, "x", Real(1));
    Set(m_self, "st", structValue);
    Set(m_self, "num", Real(4));
    Set(m_other, "x", Real(2));
    Set(m_global, "g", Real(3));
    Set(third, "x", Real(9));
    RValue arr = Value(VALUE_ARRAY);
    arr.pRefArray = NewArrayObject();
    Array_Grow(arr.pRefArray, 3);
    // Only element 1 is given a value, and k holds 1, so 77 shows that key and container were not
    // mixed up.
    arr.pRefArray->m_items[1] = Real(77);
    Set(m_self, "arr", arr);
    Set(m_self, "k", Real(1));

    struct Case {
        const char* code;
        const char* expected;
    };
    // For an element store the value is pushed first and the index last. Storing 5 at index 2 of a
    // new local array therefore grows it to three elements, and element 0 reads as number 0. A row
    // may leave other values on the stack, since only the top one becomes the result.
    const Case cases[] = {
        {"push.v self.x", "number:1"},
        {"push.v other.x", "number:2"},
        {"push.v global.g", "number:3"},
        {"push.v 4.x", "number:9"},        // object index
        {"push.v 100009.x", "number:9"},   // instance id
        {"push.v all.x", "number:1"},      // the first instance
        {"pushi.e 6\npop.v.i local.l\npush.v local.l", "number:6"},
        {"pushi.e 8\npop.v.i static.s\npush.v static.s", "number:8"},
        {"push.v argument.argument1", "number:20"},
        {"pushi.e 0\npush.v argument.argument[]", "number:10"},
        {"push.v argument.argument3", "undefined:undefined"},  // beyond the two passed
        {"push.v self.st\npush.v stacktop.x", "number:31"},     // -9 on a struct
        {"push.v self.num\npush.v stacktop.x", "number:9"},     // -9 on an object index
        {"push.v self.k\npush.v self.arr\npush.v -10.x", "number:77"},  // container, then key
        {"pushi.e 1\npush.v self.arr[]", "number:77"},
        {"push.v self.x\npush.v self.x\npop.v.v self.y\npush.v self.y", "number:1"},
        // local array elements: a stored one, a grown zero, a string
        {"pushi.e 5\npushi.e 2\npop.v.i local.a[]\npushi.e 2\npush.v local.a[]", "number:5"},
        {"pushi.e 5\npushi.e 2\npop.v.i local.a[]\npushi.e 0\npush.v local.a[]", "number:0"},
        {"push.s \"t\"\npushi.e 0\npop.v.s local.a[]\npushi.e 0\npush.v local.a[]", "string:t"},
        // local stores of a number over a string and over an array
        {"push.s \"t\"\npop.v.s local.l\npushi.e 4\npop.v.i local.l\npushl.v l", "number:4"},
        {"push.v self.arr\npop.v.v local.l\npushi.e 3\npop.v.i local.l\npushl.v l", "number:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The arguments are made anew for each row, so a row cannot see what an earlier program
        // did to them. Argument 0 is 10 and argument 1 is 20.
        std::vector<RValue> args{Real(10), Real(20)};
        Load(c.code);
        RValue r = RunLoaded(args);
        EXPECT_EQ(Text(r), c.expected);
        RValue_Free(&r);
    }
}

TEST_F(ExecTest, UnsetAndMissingReadsRaiseTheirTexts) {
    // Ids are given out at run time by the name service and appear in the messages, so the
    // expected texts are put together from the actual id.
    const int32_t x = Id("x");
    struct Case {
        const char* code;
        std::string message;
    };
    const Case cases[] = {
        {"push.v self.x", "Variable obj_player.x(" + std::to_string(x) + ", -2147483648) not set before reading it."},
        {"push.v -14.x", "Variable <unknown_object>.x(" + std::to_string(x) + ", -2147483648) not set before reading it."},
        {"push.v 7.x", "Unable to find any instance for object index '7' name 'obj_missing'"},
        {"pushl.v x", "local variable x(" + std::to_string(x) + ") not set before reading it."},
        {"pushg.v x", "global variable name 'x' index (" + std::to_string(x) + ") not set before reading it."},
        {"pushb.v 5000", ""},  // replaced below
        {"pushi.e 5\npop.v.i all.x", "Pop :: Execution Error - Variable references invalid object (-3).x"},
        {"pushi.e 5\npop.v.i -14.x", "Pop :: Execution Error - Variable references invalid object (-14).x"},
        {"popz.v", ""},  // replaced below
    };
    for (const Case& c : cases) {
        // Rows with an empty text are skipped. The built-in id error and the stack underflow they
        // stand for are checked in tests of their own, where the needed state can be set up.
        if (c.message.empty()) continue;
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RunError(c.code), c.message);
    }
}

TEST_F(ExecTest, OutOfRangeIndexAndBuiltinIdErrors) {
    RValue arr = Value(VALUE_ARRAY);
    arr.pRefArray = NewArrayObject();
    Array_Grow(arr.pRefArray, 3);
    Set(m_self, "arr", arr);
    const int32_t id = Id("arr");
    // The message gives the index 5, the length 3 and the variable as -1.arr, where -1 is the
    // running instance.
    EXPECT_EQ(RunError("pushi.e 5\npush.v self.arr[]"),
              "Push :: Execution Error - Variable Index [5] out of range [3] - -1.arr(" + std::to_string(id) + ",5)");
    // push.b of an id beyond the registry.
    gamepack::FormWriter form;
    // With the registry emptied the maximum is 0, so the id the operand carries is out of range
    // whatever it is.
    BuiltinVariable_Clear();
    Load("pushb.v y\n");
    uint32_t w;
    // The operand is the second word of the instruction, at byte 4. Reading the id back from the
    // loaded code keeps the expected text in step with what Load patched in.
    std::memcpy(&w, m_code->m_buffer->m_code + 4, 4);
    const int32_t yid = int32_t(w & vm::kVarIdMask);
    std::vector<RValue> none;
    EXPECT_EQ(RaisedMessage([&] { RunLoaded(none); }),
              "DoPushBuiltin :: variable index is out of range " + std::to_string(yid) + " max is 0");
}

// push.b of an instance variable reads the running instance; without one it gives undefined
// rather than reading through a null instance.
TEST_F(ExecTest, PushBuiltinOfAnInstanceVariable) {
    InitBuiltinVariables();
    m_self->m_x = 12.0f;
    EXPECT_EQ(Text(Run("pushb.v x\nret.v\n")), "number:12");
    CInstance* saved = m_self;
    // A plain script object is passed as self. It can hold variables but is no instance, so there
    // is no built-in field behind x to read.
    m_self = JS_AsInstance(NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
    EXPECT_EQ(Text(Run("pushb.v x\nret.v\n")), "undefined:undefined");
    m_self = saved;
    FreeBuiltinVariables();
}

TEST_F(ExecTest, JavaScriptModeKeepsUnsetAndPopzRejectsIt) {
    // In this mode the push of an unset variable does not raise, as it does in the normal mode.
    // The value travels on and the instruction that consumes it, popz or a store, reports the
    // error.
    g_RuntimeJSMode = true;
    // Reference errors travel as script exceptions; uncaught, their report names the text.
    EXPECT_NE(RunError("push.v self.x\npopz.v").find("DoPopNull : Could not find variable"), std::string::npos);
    EXPECT_NE(RunError("push.v -14.x\npop.v.v self.y").find("Attempting to set variable y to an invalid value"),
              std::string::npos);
}

TEST_F(ExecTest, StackTopOnUndefinedHonoursBadReferenceSetting) {
    Set(m_self, "u", Value(VALUE_UNDEFINED));
    const int32_t x = Id("x");
    // The default setting raises an error. With bad references ignored, the same program gives
    // undefined as the variable's value and runs on.
    EXPECT_NE(RunError("push.v self.u\npush.v stacktop.x")
                  .find("Variable <unknown_object>.x(" + std::to_string(x) + ", -2147483648) cannot be resolved."),
              std::string::npos);
    BadReferencesIgnored = true;
    RValue r = Run("push.v self.u\npush.v stacktop.x\n");
    BadReferencesIgnored = false;
    EXPECT_EQ(Text(r), "undefined:undefined");
}

TEST_F(ExecTest, PopThroughStackTopAndContainer) {
    KQObjectBase* st = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(st);
    RValue sv = Value(VALUE_OBJECT);
    sv.pObj = st;
    Set(m_self, "st", sv);
    Set(m_self, "key", Str("name"));
    Set(m_self, "twelve", Real(12));
    Set(m_self, "four", Real(4));
    // type1 = 2 layout: the value on top, the reference parts below it.
    Run("push.v self.st\npush.v self.twelve\npop.i.v stacktop.x\n");
    EXPECT_EQ(Text(*Cell(st, "x")), "number:12");
    // Key, container and value are pushed in this order. The property written is the one named by
    // the key, "name", and the name q in the instruction plays no part.
    Run("push.v self.key\npush.v self.st\npush.v self.four\npop.i.v -10.q\n");
    EXPECT_EQ(Text(*st->GetPropertyRefByName("name")), "number:4");
}

// A ptr value reaches a variable only when it points at a live object (ptr(struct)); a ptr to
// other memory (a buffer's bytes, pointer_invalid, an array element's cell) is refused with an
// error instead of being read or written as an object.
TEST_F(ExecTest, StackTopPointerMustBeALiveObject) {
    KQObjectBase* st = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(st);
    Set(st, "x", Real(31));
    RValue pointsAtStruct = Value(VALUE_PTR);
    // The pointer does not add a reference. The test relies on st itself being the object that the
    // machine recognises as live.
    pointsAtStruct.ptr = st;
    Set(m_self, "p", pointsAtStruct);
    EXPECT_EQ(Text(Run("push.v self.p\npush.v stacktop.x\nret.v\n")), "number:31");
    Set(m_self, "five", Real(5));
    Run("push.v self.p\npush.v self.five\npop.i.v stacktop.y\n");
    EXPECT_EQ(Text(*Cell(st, "y")), "number:5");

    // Readable memory with contents that are not zero, so a machine that treated it as an object
    // would get past a null check and be caught by the missing error.
    static double notAnObject[4] = {1, 2, 3, 4};
    RValue raw = Value(VALUE_PTR);
    raw.ptr = notAnObject;
    RValue invalid = Value(VALUE_PTR);
    // All bits set: an address that cannot be read, which has to be refused before anything is
    // loaded through it.
    invalid.v64 = -1;
    RValue arr = Value(VALUE_ARRAY);
    arr.pRefArray = NewArrayObject();
    Array_Grow(arr.pRefArray, 2);
    RValue cell = Value(VALUE_PTR);
    cell.ptr = &arr.pRefArray->m_items[0];  // a plain ptr value, not one the machine made
    Set(m_self, "arr", arr);
    // Every pointer is tried on three ways in: a read through the stack top, a write through it,
    // and a read with the pointer as container and 5 as key.
    for (const RValue& target : {raw, invalid, cell}) {
        Set(m_self, "q", target);
        EXPECT_NE(RunError("push.v self.q\npush.v stacktop.x").find("Unable to get object for index"),
                  std::string::npos);
        EXPECT_NE(RunError("push.v self.q\npush.v self.five\npop.i.v stacktop.x").find("Unable to get object for index"),
                  std::string::npos);
        EXPECT_NE(RunError("push.v self.five\npush.v self.q\npush.v -10.x").find("Unable to get object for index"),
                  std::string::npos);
    }
    // The first number is unchanged, so the refused writes did not reach the memory.
    EXPECT_EQ(notAnObject[0], 1.0);
}

// ---- dup, swap, popz ----

TEST_F(ExecTest, DupCopiesAndExchanges) {
    Run("push.d 2.5\ndup.d 0\npop.v.d self.a\npop.v.d self.b\n");
    EXPECT_EQ(Text(*Cell(m_self, "a")), "number:2.50");
    EXPECT_EQ(Text(*Cell(m_self, "b")), "number:2.50");
    Set(m_self, "p", Real(1));
    Set(m_self, "q", Real(2));
    // Before the exchange 2 is on top and 1 below it. Afterwards the first pop must deliver 1 and
    // the second 2.
    Run("push.v self.p\npush.v self.q\ndup.v swap 1 1\npop.v.v self.top\npop.v.v self.below\n");
    EXPECT_EQ(Text(*Cell(m_self, "top")), "number:1");
    EXPECT_EQ(Text(*Cell(m_self, "below")), "number:2");
    // Two int32 slots duplicated at once keep their order.
    Run("pushi.e 1\npushi.e 2\ndup.i 1\npop.v.i self.a\npop.v.i self.b\npop.v.i self.c\npop.v.i self.d\n");
    EXPECT_EQ(Text(*Cell(m_self, "a")), "number:2");
    EXPECT_EQ(Text(*Cell(m_self, "b")), "number:1");
    EXPECT_EQ(Text(*Cell(m_self, "c")), "number:2");
    // A duplicated string is a new record, not a shared reference.
    Run("push.s \"st\"\ndup.s 0\npop.v.s self.a\npop.v.s self.b\n");
    EXPECT_NE(Cell(m_self, "a")->pRefString, Cell(m_self, "b")->pRefString);
    // A count of 1 shows that each variable alone owns its text and that the stack kept no
    // reference.
    EXPECT_EQ(Cell(m_self, "a")->pRefString->RefCount(), 1);
    EXPECT_EQ(RunError("push.d 1\npush.d 2\ndup.d swap 1 1"), "Argument type 0 currently unhandled by DoDup swap mode");
}

TEST_F(ExecTest, PopSwapFormExchangesTopSlots) {
    // The swap form stores nothing. It reverses the two top slots, so the first pop gets 1
    // although 2 was pushed last.
    Run("pushi.e 1\npushi.e 2\npop.e.i 1 0\npop.v.i self.a\npop.v.i self.b\n");
    EXPECT_EQ(Text(*Cell(m_self, "a")), "number:1");
    EXPECT_EQ(Text(*Cell(m_self, "b")), "number:2");
    // pop with type1 = float: the word 0x45 2 1 FFFF and a reference without index or popped instance.
    EXPECT_EQ(RunError("pushi.e 1\n.word 0x4521FFFF 0xA0000000"), "Pop :: Execution Error - Instruction malformed");
    EXPECT_EQ(RunError("push.f 1.5\npop.v.f self.x"), "Pop :: Execution Engine");
}

TEST_F(ExecTest, PopzReleasesAString) {
    Set(m_self, "s", Str("kept"));
    RefString* s = Cell(m_self, "s")->pRefString;
    // The count is compared with its earlier value, not with a fixed number, so the test does not
    // depend on who else holds the string.
    const int32_t before = s->RefCount();
    Run("push.v self.s\npopz.v\npush.s \"t\"\npopz.s\n");
    EXPECT_EQ(s->RefCount(), before);  // the copy's reference was given back
}

// add of two strings, typed or values, in either order: the texts joined; a string a variable
// holds is read, never grown, and keeps its count; the result of one add grows in place in the next.
TEST_F(ExecTest, AddingStringsJoinsTheTextsAndLeavesHeldOnesAsTheyWere) {
    // The text holds a two-byte UTF-8 character, so a join that mixed up byte and character counts
    // would show in the result.
    Set(m_self, "h", Str("h\xC3\xA9"));
    Set(m_self, "e", Str(""));
    RefString* held = Cell(m_self, "h")->pRefString;
    const int32_t count = held->RefCount();
    struct Case {
        const char* code;
        const char* expected;
    };
    // The first type in the instruction belongs to the top of the stack, so add.s.v joins a
    // constant on top to a value below it. In the last expected text the literal is split after
    // \xA9, because a hex escape would otherwise take in the digits 12 that follow.
    const Case cases[] = {
        {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\npop.v.s self.r\n", "string:abcd"},
        {"push.v self.h\npush.s \"!\"\nadd.s.v\npop.v.v self.r\n", "string:h\xC3\xA9!"},
        {"push.s \"<\"\npush.v self.h\nadd.v.s\npop.v.v self.r\n", "string:<h\xC3\xA9"},
        {"push.v self.h\npush.v self.h\nadd.v.v\npop.v.v self.r\n", "string:h\xC3\xA9h\xC3\xA9"},
        {"push.v self.e\npush.v self.e\nadd.v.v\npop.v.v self.r\n", "string:"},
        {"push.v self.h\npush.s \"1\"\nadd.s.v\npush.s \"2\"\nadd.s.v\npush.v self.e\nadd.v.v\npush.v self.h\n"
         "add.v.v\npop.v.v self.r\n",
         "string:h\xC3\xA9" "12h\xC3\xA9"},
    };
    for (const Case& c : cases) {
        Run(c.code);
        EXPECT_EQ(Text(*Cell(m_self, "r")), c.expected) << c.code;
        // These two checks find an add that grew the variable's string in place or kept a
        // reference to it: text and count must be the same after each program.
        EXPECT_EQ(Text(*Cell(m_self, "h")), "string:h\xC3\xA9") << c.code;
        EXPECT_EQ(held->RefCount(), count) << c.code;
    }
}

// A constant's record is one per image entry, shared by every push of it. Pushing, storing and
// releasing it many times leaves it whole, and values holding it outlive the image.
TEST_F(ExecTest, AStringConstantPushedAndReleasedOftenStaysWhole) {
    std::string code = "push.s \"constant text\"\npop.v.s self.a\n";
    // Each round pushes the constant twice, once directly and once through the variable, and
    // releases both. A single reference lost per round would bring the count to zero long before
    // 300.
    for (int i = 0; i < 300; ++i) code += "push.s \"constant text\"\npopz.s\npush.v self.a\npopz.v\n";
    // The last store puts the constant into a variable that already holds the same record, so
    // releasing the old value must not destroy the new one.
    code += "push.s \"constant text\"\npop.v.s self.b\npush.s \"constant text\"\npop.v.s self.a\n";
    // The second run loads a new image while the variables still hold the record of the first one.
    for (int run = 0; run < 2; ++run) {
        Run(code);
        RefString* a = Cell(m_self, "a")->pRefString;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, Cell(m_self, "b")->pRefString);
        // Growing in place is refused for a shared record, so the joins below have to build their
        // results in new ones.
        EXPECT_FALSE(RefString_AppendInPlace(a, "!", 1));  // never changed where others see it
        Run("push.s \"constant text\"\npush.s \"!\"\nadd.s.s\npop.v.s self.c\n"
            "push.v self.a\npush.s \"?\"\nadd.s.v\npop.v.v self.d\n");
        EXPECT_EQ(Text(*Cell(m_self, "c")), "string:constant text!");
        EXPECT_EQ(Text(*Cell(m_self, "d")), "string:constant text?");
        EXPECT_EQ(Text(*Cell(m_self, "a")), "string:constant text");
    }
    // The code table goes first because its entries point into the image.
    Code_FreeTable();
    Code_ClearImage();
    EXPECT_EQ(Text(*Cell(m_self, "a")), "string:constant text");
    // The variables are released one after the other, and the text is read through b in between to
    // show that a's release gave back just one reference.
    RValue_SetUndefined(Cell(m_self, "a"));
    EXPECT_EQ(Text(*Cell(m_self, "b")), "string:constant text");
    RValue_SetUndefined(Cell(m_self, "b"));
}

TEST_F(ExecTest, UnderflowEndsTheRunWithAnError) {
    // Nothing is pushed before the pops, so the machine has to notice the empty stack instead of
    // reading beyond its start.
    EXPECT_NE(RunError("popz.v\npopz.v").find("Value stack underflow"), std::string::npos);
}

// ---- arrays through instructions ----

TEST_F(ExecTest, ArrayWritesGrowAndCopyOnWriteByOwner) {
    Run("pushi.e 7\npushi.e 10\npop.v.i self.arr[]\n");
    RValue* arr = Cell(m_self, "arr");
    ASSERT_EQ(RValue_Kind(arr), uint32_t(VALUE_ARRAY));
    // Writing index 10 makes the length 11, and the elements that were never written read as 0.
    EXPECT_EQ(arr->pRefArray->m_length, 11);
    EXPECT_EQ(Text(arr->pRefArray->m_items[0]), "number:0");
    EXPECT_EQ(Text(arr->pRefArray->m_items[10]), "number:7");
    // The array remembers the instance that wrote it by address. A later write by another owner is
    // what causes the copy.
    EXPECT_EQ(arr->pRefArray->m_owner, int64_t(reinterpret_cast<intptr_t>(m_self)));
    // The other instance shares it, then writes an element: it gets its own copy.
    RValue_Copy(Cell(m_other, "arr"), arr);
    // Run uses m_self as the running instance, so swapping the pointers lets the other instance
    // execute the write. They are swapped back before the cells are read.
    std::swap(m_self, m_other);
    Run("pushi.e 5\npushi.e 0\npop.v.i self.arr[]\n");
    std::swap(m_self, m_other);
    RValue* mine = Cell(m_self, "arr");
    RValue* theirs = Cell(m_other, "arr");
    // The writer got its own array with 5 in element 0, while the first instance still sees 0 in
    // the one it had.
    EXPECT_NE(mine->pRefArray, theirs->pRefArray);
    EXPECT_EQ(Text(mine->pRefArray->m_items[0]), "number:0");
    EXPECT_EQ(Text(theirs->pRefArray->m_items[0]), "number:5");
}

// ---- value slots directly ----

namespace {
int g_getterIndex = 0;
double g_stored = 0;
// The accessors leave the index and value they were given in globals, so a test can see both that
// they ran and what was passed to them.
bool TestGetter(void*, int32_t index, RValue* out) {
    g_getterIndex = index;
    *out = Real(99);
    return true;
}
bool TestSetter(void*, int32_t index, const RValue* value) {
    g_getterIndex = index;
    g_stored = value->val;
    return true;
}
}  // namespace

TEST_F(ExecTest, SlotReadsSetTheIndexErrorRecord) {
    RValue slot = Value(VALUE_ARRAY);
    slot.pRefArray = NewArrayObject();
    Array_Grow(slot.pRefArray, 3);
    RValue out = Value(VALUE_UNSET);
    for (int32_t index : {3, 5, -1}) {  // the length itself is already past the end
        SCOPED_TRACE(index);
        // The record keeps its contents between calls, so without clearing it an error from the
        // previous index could satisfy the checks.
        VMIndexError_Clear();
        // An index outside the array does not raise here. The call returns false, fills the record
        // and puts number 0 into the output, and it is left to the caller to turn this into a
        // message.
        EXPECT_FALSE(GetValueAtIndex(&out, &slot, nullptr, index, false, false));
        EXPECT_TRUE(VMIndexError.error);
        EXPECT_EQ(VMIndexError.index, index);
        EXPECT_EQ(VMIndexError.length, 3);
        EXPECT_EQ(Text(out), "number:0");
    }
    RValue plain = Real(1);
    // A value that is no array raises at once, unlike a bad index, which is only recorded.
    EXPECT_EQ(RaisedMessage([&] { GetValueAtIndex(&out, &plain, nullptr, 0, false, false); }),
              "trying to index a variable which is not an array");
    // The flag marks the array as immutable, and a write is refused even though index 0 exists.
    slot.pRefArray->m_arrayFlags = 1;
    RValue v = Real(2);
    EXPECT_EQ(RaisedMessage([&] { SetValueAtIndex(&slot, &v, nullptr, 0); }), "Unable to write to immutable array");
    RValue unset = Value(VALUE_UNSET);
    EXPECT_EQ(RaisedMessage([&] { ArrayElementPtr(&unset, 0); }), "ARRAY argument is unset");
}

TEST_F(ExecTest, SlotWriteModeMakesNestedArrays) {
    RValue slot = Value(VALUE_UNDEFINED);
    RValue out = Value(VALUE_UNSET);
    // In write mode the undefined slot turns into an array long enough for index 2, so its length
    // is 3. The element becomes an array as well, and the output is a pointer to that element,
    // ready for the next index.
    ASSERT_TRUE(GetValueAtIndex(&out, &slot, nullptr, 2, true, true));
    ASSERT_EQ(RValue_Kind(&slot), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(slot.pRefArray->m_length, 3);
    ASSERT_EQ(RValue_Kind(&out), uint32_t(VALUE_PTR));
    EXPECT_EQ(out.ptr, &slot.pRefArray->m_items[2]);
    EXPECT_EQ(RValue_Kind(&slot.pRefArray->m_items[2]), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(CurrentArrayReference, slot.pRefArray);
    // a[i] = a[j] across a growth of the element block.
    RValue* first = &slot.pRefArray->m_items[0];
    *first = Real(4);
    // The source points into the element block that this write has to enlarge from 3 to 41
    // elements. The value must be fetched before the block can move, or the 4 would be read from
    // freed memory.
    SetValueAtIndex(&slot, first, nullptr, 40);
    EXPECT_EQ(Text(slot.pRefArray->m_items[40]), "number:4");
}

TEST_F(ExecTest, PropertyObjectsStandInForTheValue) {
    KQObjectBase* prop = NewPropertyObject(nullptr, TestGetter, TestSetter);
    RValue slot = Value(VALUE_OBJECT);
    slot.pObj = prop;
    RValue out = Value(VALUE_UNSET);
    // The property was made without a store of its own, so the accessing object passed here,
    // m_self, takes that place. With null in both places the call raises, as checked below.
    ASSERT_TRUE(GetValueAtIndex(&out, &slot, m_self, kArrayNoIndex, false, false));
    EXPECT_EQ(Text(out), "number:99");
    EXPECT_EQ(g_getterIndex, kArrayNoIndex);
    RValue v = Real(8);
    // The write goes to the setter along with its index, and the property object stays in the
    // slot.
    SetValueAtIndex(&slot, &v, m_self, 3);
    EXPECT_EQ(g_stored, 8);
    EXPECT_EQ(g_getterIndex, 3);
    EXPECT_EQ(slot.pObj, prop);  // never overwritten
    // No store and no accessing object.
    EXPECT_EQ(RaisedMessage([&] { GetValueAtIndex(&out, &slot, nullptr, kArrayNoIndex, false, false); }),
              "Dynamically bound property called with NULL self");
    // This one has a store but no accessors, so the errors that follow are about the missing
    // getter and setter, not about a missing object.
    KQObjectBase* noGetter = NewPropertyObject(m_self, nullptr, nullptr);
    slot.pObj = noGetter;
    EXPECT_EQ(RaisedMessage([&] { GetValueAtIndex(&out, &slot, m_self, 0, false, false); }), "Unable to get property");
    EXPECT_EQ(RaisedMessage([&] { SetValueAtIndex(&slot, &v, m_self, kArrayNoIndex); }), "Unable to set property");
}

// ---- prepared handler arrays and the stack pool ----

TEST_F(ExecTest, TwoEntriesOfOneBlockShareOnePreparedArray) {
    const int32_t before = VMPrepared_Count();
    // The second entry starts at byte 12 of the shared block: pushi.e takes 4 bytes and the pop
    // with its operand 8. It therefore runs just the last two instructions.
    Load("pushi.e 1\npop.v.i self.a\npushi.e 2\npop.v.i self.b\n", 0, {{"second", "b", 12, 8, 0, 0}});
    CCode* second = Code_Get(Code_Add(1, 0));
    ASSERT_NE(second, nullptr);
    std::vector<RValue> none;
    RunLoaded(none);
    RValue r = Value(VALUE_UNDEFINED);
    Code_Execute(m_self, m_other, second, &r, 0);
    EXPECT_EQ(m_code->m_buffer->m_preparedHandlers, second->m_buffer->m_preparedHandlers);
    EXPECT_EQ(m_code->m_buffer->m_offsetMap, second->m_buffer->m_offsetMap);
    // Both entries have run and the count went up by one, so the second run used the array the
    // first had prepared.
    EXPECT_EQ(VMPrepared_Count(), before + 1);
    auto* handlers = static_cast<VMHandler*>(m_code->m_buffer->m_preparedHandlers);
    EXPECT_EQ(m_code->m_buffer->m_instructionCount, 4);
    // A null handler follows the four instructions and marks the end of the array.
    EXPECT_EQ(handlers[4], nullptr);
    // The map is indexed by 32-bit word and gives the instruction number. The words are push 0,
    // pop 1, operand 2, push 3, pop 4, operand 5, so word 3 leads to instruction 2 and word 6 is
    // the end.
    EXPECT_EQ(m_code->m_buffer->m_offsetMap[1], 1);
    EXPECT_EQ(m_code->m_buffer->m_offsetMap[2], -1);  // the operand word of the first pop
    EXPECT_EQ(m_code->m_buffer->m_offsetMap[3], 2);
    EXPECT_EQ(m_code->m_buffer->m_offsetMap[6], 4);   // the end of code: the terminal entry
    // The first buffer to let go leaves the other its form; the last one frees it.
    m_code->m_buffer->ReleasePrepared();
    // Running the second entry after the first has let go would fail if the shared array had been
    // freed too early.
    Code_Execute(m_self, m_other, second, &r, 0);
    EXPECT_EQ(Text(*Cell(m_self, "b")), "number:2");
    second->m_buffer->ReleasePrepared();
    EXPECT_EQ(VMPrepared_Count(), before);
}

TEST_F(ExecTest, LocalStoresAndIntConversionTakeTheFastHandlers) {
    Load("pushi.e 3\nconv.i.v\npop.v.v local.l\npush.v local.l\n");
    std::vector<RValue> none;
    RValue r = RunLoaded(none);
    EXPECT_EQ(Text(r), "number:3");
    auto* handlers = static_cast<VMHandler*>(m_code->m_buffer->m_preparedHandlers);
    // The handlers are checked by address because the fast and the general ones give the same
    // result, so the returned 3 cannot tell them apart.
    EXPECT_EQ(handlers[1], &DoConvIntToVarFast);
    EXPECT_EQ(handlers[2], &DoPopLocalFast);
    // The push of the local variable keeps its handler from the general table.
    EXPECT_EQ(handlers[3], VMHandlerTable[0]);
}

TEST_F(ExecTest, StackBlocksComeFromPagesOf31) {
    // A run is needed first, so that the pool has at least one page. After it no block may remain
    // in use.
    Run("pushi.e 1\npopz.i\n");
    EXPECT_GE(VMStackPool_PageCount(), 1u);
    EXPECT_EQ(VMStackPool_UsedCount(), 0u);
    EXPECT_EQ(VMStackPool_FreeCount(), 31u * VMStackPool_PageCount());
    uint8_t* a = VMStackPool_Alloc();
    // The block starts on a 32768-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 32768, 0u);
    EXPECT_EQ(VMStackPool_UsedCount(), 1u);
    VMStackPool_Free(a);
    EXPECT_EQ(VMStackPool_UsedCount(), 0u);
}

TEST_F(ExecTest, LongPushRunsGrowTheStack) {
    std::string code;
    // These are int32 slots, so 9000 of them need 36000 bytes, more than the 32768 that blocks are
    // aligned to. The double stored and read back afterwards shows that pushes and pops still work
    // on the larger stack.
    for (int i = 0; i < 9000; ++i) code += "pushi.e 1\n";
    code += "push.d 6.5\npop.v.d self.x\npush.v self.x\n";
    RValue r = Run(code);
    EXPECT_EQ(Text(r), "number:6.50");
    EXPECT_EQ(VMStackPool_UsedCount(), 0u);  // the grown block was freed, the pooled one returned
}

TEST_F(ExecTest, ArgumentsAssignedByTheScriptReachTheCaller) {
    std::vector<RValue> args{Real(1)};
    // The entry declares two arguments but the caller passes one. Assigning argument1 must
    // therefore work without writing past the caller's single value, while the 5 for argument0 is
    // copied back to it.
    Load("pushi.e 5\npop.v.i argument.argument0\npushi.e 6\npop.v.i argument.argument1\n", 2);
    RunLoaded(args);
    EXPECT_EQ(Text(args[0]), "number:5");
    EXPECT_EQ(VMCurrentContext, nullptr);
}

TEST_F(ExecTest, ContextChainIsRestoredWhenARunThrows) {
    // The variable was never set, so the run is left by an exception. The context and the stack
    // block still have to be given back on that path, or the next run would start below a dead
    // context.
    EXPECT_FALSE(RunError("push.v self.nothing").empty());
    EXPECT_EQ(VMCurrentContext, nullptr);
    EXPECT_EQ(VMStackPool_UsedCount(), 0u);
}

TEST_F(ExecTest, CallOfAnUnpatchedBuiltinIdSaysSo) {
    // Load patches variable operands but no function operands, so the call keeps id 0, which the
    // message must name.
    EXPECT_EQ(RunError("call.i f 0"), "DoCall :: no builtin function with id 0");
}

TEST_F(ExecTest, BranchesFollowTheProgramCounterConvention) {
    Set(m_self, "x", Real(0));
    // The branch passes over the store to x, which keeps the 0 set before, while the code at the
    // label runs and sets y.
    RValue r = Run("b skip\npushi.e 1\npop.v.i self.x\nskip:\npushi.e 2\npop.v.i self.y\npush.v self.x\n");
    EXPECT_EQ(Text(r), "number:0");
    EXPECT_EQ(Text(*Cell(m_self, "y")), "number:2");
    // The raw word is a branch whose target lies inside the 8-byte constant of push.d. No
    // instruction starts there, so the jump must be refused instead of running data as code.
    EXPECT_NE(RunError(".word 0xB6000002\npush.d 1\n").find("does not reach an instruction"), std::string::npos);
}
