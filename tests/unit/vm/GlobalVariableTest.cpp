// Global variables: the declared table, cell flags, method values for builtin names, the
// global-scope chain, the saved-game value encoding and the globals section of saved games with
// its all-or-nothing load.
#include <cstring>

#include "runtime/Object.h"
#include "support/BufferCopy.h"
#include "ds/Buffer.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_SaveValue.h"
#include "vm/VM_Slots.h"
#include "vm/VariableTestSupport.h"

namespace {

// Stands in as a builtin's native function. The method test compares only its address, so the
// value it would return plays no part.
void Probe(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }

class GlobalVariableTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        // The load tests rely on the 3 here: their sections start with a count of 3, and raising
        // globalCount to 4 makes a load of such a section fail.
        g_VariableHeader = {3, 2, 0};
    }
    void TearDown() override {
        g_VariableHeader = {0, 0, 0};
        CodeFunction_FreeTable();
        VariableTest::TearDown();
    }
    static RValue* GlobalCell(int32_t id) { return g_pGlobalObject->GetPropertyRef(id); }
    // The result starts as unset and the return code is ignored, so a global that does not exist
    // reads as "unset" instead of failing the test. The value read is released once its text is
    // taken.
    static std::string Global(int32_t id) {
        RValue r = Unset();
        GetGlobalVariable(id, kBuiltinNoIndex, &r, false, false);
        std::string text = VarText(r);
        RValue_Free(&r);
        return text;
    }
    // The array takes the items' references over (a text made for it is held only by it).
    static RValue ArrayOf(std::initializer_list<RValue> items) {
        RValue a = Value(VALUE_ARRAY);
        a.pRefArray = NewArrayObject();
        Array_Grow(a.pRefArray, int32_t(items.size()));
        int32_t i = 0;
        // The items are moved in as raw bytes with no reference count change, so the caller must
        // not free an item after passing it in. Copying with RValue_Copy here would leave one
        // reference too many on each text or nested array.
        for (const RValue& item : items)
            std::memcpy(static_cast<void*>(&a.pRefArray->m_items[i++]), &item, sizeof item);
        return a;
    }
    // Globals 100000..100002 and a declared table of three entries.
    void FillGlobals() {
        RValue a = Real(1.5);
        RValue b = Str("two");
        RValue c = ArrayOf({Real(3), Str("four")});
        SetGlobalVariable(100000, kBuiltinNoIndex, &a);
        SetGlobalVariable(100001, kBuiltinNoIndex, &b);
        SetGlobalVariable(100002, kBuiltinNoIndex, &c);
        // Shrinks the table to three entries so that it fits in a snapshot. With only entry 1 set,
        // the table part reads "3:010".
        GlobalDeclaredTable_Resize(3);
        GlobalDeclaredTable.entries[1] = 1;
        RValue_Free(&b);  // the global holds its own reference
    }
    // Flattens the three globals and the whole declared table into one string, so a single
    // comparison shows whether anything changed. Entries are printed as one digit each, which
    // works because they are 0 or 1.
    std::string Snapshot() {
        std::string s;
        for (int32_t id = 100000; id < 100003; ++id) s += Global(id) + "|";
        s += std::to_string(GlobalDeclaredTable.count) + ":";
        for (int32_t i = 0; i < GlobalDeclaredTable.count; ++i) s += char('0' + GlobalDeclaredTable.entries[i]);
        return s;
    }
    // Writes one 32-bit word. The tests use it to build save data by hand, including data the
    // writer would never produce.
    static void PutS32(IBuffer& buffer, int32_t n) {
        RValue v = Value(VALUE_INT32);
        v.v32 = n;
        buffer.Write(BUFFER_S32, &v);
    }
};

TEST_F(GlobalVariableTest, DeclaredTableCoversTenThousandIdsFrom100000) {
    EXPECT_EQ(GlobalDeclaredTable.count, 10000);
    SetGlobalDeclared(100000, true);
    SetGlobalDeclared(109999, true);
    SetGlobalDeclared(110000, true);  // outside: ignored
    for (auto [id, declared] : {std::pair{99999, false}, {100000, true}, {109999, true}, {110000, false}, {-5, false}})
        EXPECT_EQ(IsGlobalDeclared(id), declared) << id;
    // With no entries left, even an id declared a moment ago reads as undeclared, so the lookup
    // has to check the current count before it indexes the table.
    GlobalDeclaredTable_Resize(0);
    EXPECT_FALSE(IsGlobalDeclared(100000));
}

TEST_F(GlobalVariableTest, NewCellsGetFlags7AndOverwrittenCellsKeepTheirs) {
    RValue v = Real(1);
    SetGlobalVariable(100000, kBuiltinNoIndex, &v);
    EXPECT_EQ(GlobalCell(100000)->flags, 7u);
    // Any value other than the default 7 would do: it shows that the second write replaces the
    // value and leaves the flags alone.
    GlobalCell(100000)->flags = 1;
    v = Real(2);
    SetGlobalVariable(100000, kBuiltinNoIndex, &v);
    EXPECT_EQ(GlobalCell(100000)->flags, 1u);
    EXPECT_EQ(Global(100000), "number:2");
    // An element write makes the array and the new cell's flags are 7 too.
    SetGlobalVariable(100001, 2, &v);
    ASSERT_EQ(RValue_Kind(GlobalCell(100001)), uint32_t(VALUE_ARRAY));
    // Writing index 2 to a global that did not exist grows the new array to 2 + 1 = 3 elements.
    EXPECT_EQ(GlobalCell(100001)->pRefArray->m_length, 3);
    EXPECT_EQ(GlobalCell(100001)->flags, 7u);
}

TEST_F(GlobalVariableTest, GlobalObjectWithoutSlotsHoldsNoGlobals) {
    g_pGlobalObject->m_slotCount = 0;
    RValue v = Real(1);
    SetGlobalVariable(100000, kBuiltinNoIndex, &v);
    RValue r = Unset();
    EXPECT_FALSE(GetGlobalVariable(100000, kBuiltinNoIndex, &r, false, false));
    // The count is put back before reading, so "unset" here proves that the earlier write was
    // dropped and not merely hidden by the zero count.
    g_pGlobalObject->m_slotCount = 4;
    EXPECT_EQ(Global(100000), "unset");
}

TEST_F(GlobalVariableTest, UnsetGlobalNamedLikeABuiltinFunctionIsAMethod) {
    RegisterBuiltin("probe_function", Probe, 0, 0);
    const int32_t id = Id("probe_function");
    RValue r = Unset();
    EXPECT_TRUE(GetGlobalVariable(id, kBuiltinNoIndex, &r, false, false));
    // Nothing was stored under this id, so the read itself makes the function value from the
    // registered name and reports success.
    ASSERT_TRUE(RValue_IsFunctionObject(&r));
    EXPECT_EQ(static_cast<CScriptRef*>(r.pObj)->m_nativeFunction, &Probe);
    // A set global of that name is itself; other unset names stay unset.
    RValue v = Real(4);
    SetGlobalVariable(id, kBuiltinNoIndex, &v);
    EXPECT_EQ(Global(id), "number:4");
    EXPECT_EQ(Global(Id("nothing_here")), "unset");
}

TEST_F(GlobalVariableTest, WriteModeTurnsTheCellIntoAnArray) {
    RValue v = Real(4);
    SetGlobalVariable(100000, kBuiltinNoIndex, &v);
    RValue r = Unset();
    // Asking for element 1 with both flags set replaces the real 4 in the cell with an array long
    // enough for that index, 1 + 1 = 2 elements. The same read without the flags is what the other
    // tests use.
    EXPECT_TRUE(GetGlobalVariable(100000, 1, &r, true, true));
    ASSERT_EQ(RValue_Kind(GlobalCell(100000)), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(GlobalCell(100000)->pRefArray->m_length, 2);
}

TEST_F(GlobalVariableTest, ScopeChainReadsAssignsAndDeletes) {
    KQObjectBase* outer = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* ignored = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);  // slot count 0
    // Builds the chain global object, then ignored, then outer. The middle object has a slot count
    // of 0, so lookups must pass over it and go on to outer, even though a cell is planted in it
    // below.
    g_pGlobalObject->SetOuterScope(ignored);
    ignored->SetOuterScope(outer);
    RValue five = Real(5);
    RValue_Copy(ignored->GetPropertyRef(100001), &five);
    RValue_Copy(outer->GetPropertyRef(100001), &five);
    outer->FindProperty(100001)->flags = 4;  // not configurable

    RValue r = Unset();
    EXPECT_TRUE(ScopeChain_GetVariable(100001, kBuiltinNoIndex, &r));
    EXPECT_EQ(VarText(r), "number:5");
    EXPECT_FALSE(ScopeChain_GetVariable(100002, kBuiltinNoIndex, &r));
    EXPECT_EQ(VarText(r), "unset");

    // Assigning goes to the first scope holding the variable, keeping its flags...
    RValue six = Real(6);
    ScopeChain_SetVariable(100001, kBuiltinNoIndex, &six);
    // Both objects were given 5, so the read above cannot tell them apart. Finding 6 in outer
    // shows that the empty middle scope was skipped.
    EXPECT_EQ(VarText(*outer->FindProperty(100001)), "number:6");
    EXPECT_EQ(outer->FindProperty(100001)->flags, 4u);
    // ...or, when none holds it, to the global-scope object with flags 7.
    ScopeChain_SetVariable(100002, kBuiltinNoIndex, &six);
    EXPECT_EQ(GlobalCell(100002)->flags, 7u);
    EXPECT_EQ(outer->FindProperty(100002), nullptr);

    // Outer's cell has flags 4, so the delete is refused and the value 6 stays. The variable in
    // the global object has flags 7 and can be deleted, after which it reads as unset.
    EXPECT_FALSE(ScopeChain_DeleteVariable(100001, kBuiltinNoIndex));
    EXPECT_EQ(VarText(*outer->FindProperty(100001)), "number:6");
    EXPECT_TRUE(ScopeChain_DeleteVariable(100002, kBuiltinNoIndex));
    EXPECT_EQ(VarText(*GlobalCell(100002)), "unset");
    EXPECT_TRUE(ScopeChain_DeleteVariable(100003, kBuiltinNoIndex));  // held nowhere
    // Takes the two local scopes off the global object, so that later lookups do not walk into
    // them.
    g_pGlobalObject->SetOuterScope(nullptr);
}

TEST_F(GlobalVariableTest, ValuesRoundTripThroughTheSaveEncoding) {
    RValue i32 = Value(VALUE_INT32);
    i32.v32 = -7;
    // A value above 32 bits, so an encoding that narrowed it would be caught.
    RValue i64 = Value(VALUE_INT64, int64_t(1) << 40);
    RValue ptr = Value(VALUE_PTR, 0x1234);
    RValue boolean = Value(VALUE_BOOL);
    boolean.val = 1;
    RValue nested = ArrayOf({Real(1), ArrayOf({Str("deep")})});
    RValue values[] = {Real(2.25), Str("text"), i32, i64, ptr, boolean, nested, Value(VALUE_UNDEFINED),
                             Value(VALUE_UNSET)};
    IBuffer buffer;
    for (const RValue& v : values) ASSERT_TRUE(WriteValueToBuffer(&v, &buffer));
    buffer.Seek(0, 0);
    for (const RValue& v : values) {
        RValue back = Unset();
        ASSERT_TRUE(ReadValueFromBuffer(&back, &buffer));
        EXPECT_EQ(back.kind, v.kind);
        EXPECT_EQ(VarText(back), VarText(v));
        // For these two kinds the raw 64 bits are compared as well, so the check does not depend
        // on how VarText prints them.
        if (RValue_Kind(&v) == VALUE_PTR || RValue_Kind(&v) == VALUE_INT64) {
            EXPECT_EQ(back.v64, v.v64);
        }
        RValue_Free(&back);
    }
    // Reading used up exactly what writing produced. A reader that took too few or too many bytes
    // for one kind would also have upset the values after it.
    EXPECT_EQ(buffer.Remaining(), 0);
    RValue_Free(&values[1]);
}

TEST_F(GlobalVariableTest, MalformedSaveValuesAreRefused) {
    struct Case {
        const char* what;
        std::vector<int32_t> words;
    };
    // Each case lists the 32-bit words put in the buffer: the kind first, then for an array its
    // length. The first array claims a million elements and supplies none; the cut real has its
    // kind but no number.
    const Case cases[] = {
        {"array longer than the data", {VALUE_ARRAY, 1000000}},
        {"negative array length", {VALUE_ARRAY, -1}},
        {"cut real", {VALUE_REAL}},
        {"nothing at all", {}},
    };
    for (const Case& c : cases) {
        IBuffer buffer;
        for (int32_t w : c.words) PutS32(buffer, w);
        buffer.Seek(0, 0);
        // Starts as a real, so finding undefined afterwards shows that a failed read resets its
        // target.
        RValue back = Real(1);
        EXPECT_FALSE(ReadValueFromBuffer(&back, &buffer)) << c.what;
        EXPECT_EQ(RValue_Kind(&back), uint32_t(VALUE_UNDEFINED)) << c.what;
    }
    // A self-containing array is not written forever, nor cut at the nesting bound: the write
    // fails with the runtime error there.
    RValue loop = ArrayOf({Real(0)});
    // Element 0 now refers to the array that holds it, so following the elements never ends.
    RValue_Copy(&loop.pRefArray->m_items[0], &loop);
    IBuffer buffer;
    {
        // With errors suppressed, the failure shows up as a false result and the pending flag, and
        // the test can go on.
        ErrorSuppressionScope quiet;
        EXPECT_FALSE(WriteValueToBuffer(&loop, &buffer));
        EXPECT_TRUE(PendingErrorFlag);
    }
}

TEST_F(GlobalVariableTest, GlobalsSectionRoundTrips) {
    FillGlobals();
    const std::string saved = Snapshot();
    EXPECT_EQ(saved, "number:1.50|string:two|array:[ 3,\"four\" ]|3:010");
    IBuffer buffer;
    ASSERT_TRUE(SaveGlobalVariables(&buffer));
    RValue other = Real(-1);
    // Changes the values, one cell's flags and the table before loading, so that a load which did
    // nothing could not pass.
    for (int32_t id = 100000; id < 100003; ++id) SetGlobalVariable(id, kBuiltinNoIndex, &other);
    GlobalCell(100001)->flags = 1;
    InitGlobalDeclaredTable();
    buffer.Seek(0, 0);
    ASSERT_TRUE(LoadGlobalVariables(&buffer));
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(GlobalCell(100001)->flags, 1u);  // the cell keeps its flags
    EXPECT_EQ(buffer.Remaining(), 0);
}

TEST_F(GlobalVariableTest, SaveOfAnotherGameChangesNothing) {
    FillGlobals();
    IBuffer buffer;
    ASSERT_TRUE(SaveGlobalVariables(&buffer));
    RValue other = Real(-1);
    for (int32_t id = 100000; id < 100003; ++id) SetGlobalVariable(id, kBuiltinNoIndex, &other);
    const std::string before = Snapshot();
    // The section was saved with three globals, so the count no longer matches and the load must
    // stop before it stores anything.
    g_VariableHeader.globalCount = 4;
    buffer.Seek(0, 0);
    EXPECT_EQ(RaisedMessage([&] { LoadGlobalVariables(&buffer); }), "Save game format has changed");
    EXPECT_EQ(Snapshot(), before);
    // The same load again with errors suppressed: it must return false and still leave the globals
    // as they were.
    ErrorSuppressionScope quiet;
    buffer.Seek(0, 0);
    EXPECT_FALSE(LoadGlobalVariables(&buffer));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GlobalVariableTest, DeclaredTableOfCountZeroIsFreed) {
    IBuffer buffer;
    // A section is the global count, that many values, the table count, then one word per table
    // entry. Here the table count is 0, so nothing follows it.
    PutS32(buffer, 3);
    const RValue none = Unset();
    for (int i = 0; i < 3; ++i) WriteValueToBuffer(&none, &buffer);
    PutS32(buffer, 0);
    buffer.Seek(0, 0);
    ASSERT_TRUE(LoadGlobalVariables(&buffer));
    EXPECT_EQ(GlobalDeclaredTable.count, 0);
    EXPECT_EQ(GlobalDeclaredTable.entries, nullptr);
    // Non-zero entries are stored as 1.
    IBuffer second;
    PutS32(second, 3);
    for (int i = 0; i < 3; ++i) WriteValueToBuffer(&none, &second);
    PutS32(second, 2);
    PutS32(second, 0);
    PutS32(second, 5);
    second.Seek(0, 0);
    ASSERT_TRUE(LoadGlobalVariables(&second));
    // The entries 0 and 5 come back as 0 and 1, hence "2:01".
    EXPECT_EQ(Snapshot(), "unset|unset|unset|2:01");
}

TEST_F(GlobalVariableTest, CorruptOrCutSectionsRestoreNothing) {
    FillGlobals();
    const std::string before = Snapshot();
    IBuffer good;
    ASSERT_TRUE(SaveGlobalVariables(&good));
    // The section ends with the table count and its three entries, four words of 4 bytes, so the
    // count sits 16 bytes before the end.
    const int32_t tableCountAt = good.UsedSize() - 4 * (3 + 1);
    struct Case {
        const char* what;
        int32_t cutTo;       // bytes kept (-1: all)
        int32_t tableCount;  // replaces the table count unless 3
    };
    const Case cases[] = {
        {"negative table count", -1, -1},
        {"table count beyond the bytes", -1, 0x7FFFFFFF},
        {"table cut short", good.UsedSize() - 2, 3},
        {"values cut short", 10, 3},
        {"count cut short", 2, 3},
    };
    RValue changed = Real(99);
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(good.Data(), good.Data() + good.UsedSize());
        if (c.tableCount != 3) std::memcpy(&bytes[size_t(tableCountAt)], &c.tableCount, 4);
        // Keeping 2 bytes splits the global count, 10 bytes ends inside the first value, and
        // dropping the last 2 bytes splits the final table entry.
        if (c.cutTo >= 0) bytes.resize(size_t(c.cutTo));
        // Change the globals so that a partial restore would show.
        SetGlobalVariable(100000, kBuiltinNoIndex, &changed);
        // Global 100000 is now 99 while the section holds 1.5, so even one value restored from it
        // would alter the snapshot.
        const std::string current = Snapshot();
        BufferCopy buffer(bytes.data(), int32_t(bytes.size()));
        EXPECT_FALSE(LoadGlobalVariables(&buffer)) << c.what;
        EXPECT_EQ(Snapshot(), current) << c.what;
    }
    // The undamaged bytes still load and bring back 1.5, so the refusals above come from the
    // damage alone.
    BufferCopy buffer(good.Data(), good.UsedSize());
    ASSERT_TRUE(LoadGlobalVariables(&buffer));
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
