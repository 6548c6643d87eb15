// The builtins' own rules: what the map forms return, the nested add and replace checks, the
// array forms, the list builtins' negative-index texts and marks, and the stack, queue and
// priority answers for empty containers.
#include "DsTestSupport.h"
#include "support/LineConsole.h"
#include "vm/VM_Slots.h"

namespace {

// Each test calls the builtins by name through the fixture's helpers and checks both the returned
// number and the raw kind. The kind matters because a map or list mark is kept in the same field,
// so a result that still carried its mark would not equal VALUE_REAL.
class Builtins : public DsTest {};

// The calls build on each other, so their order matters. The refused second add leaves 1 under
// "k", which the find confirms. set_post then hands back that 1 while storing 3. The first replace
// answers 0 because "r" is absent but still stores it, which is why the second answers 1.
TEST_F(Builtins, MapReturnRules) {
    const RValue m = Real(Num("ds_map_create", {}));
    EXPECT_EQ(Num("ds_map_add", {m, S("k"), Real(1)}), 1);
    EXPECT_EQ(Num("ds_map_add", {m, S("k"), Real(2)}), 0);
    EXPECT_EQ(Num("ds_map_find_value", {m, S("k")}), 1);
    EXPECT_EQ(Num("ds_map_set_post", {m, S("k"), Real(3)}), 1);  // the old value
    EXPECT_EQ(Num("ds_map_set_post", {m, S("n"), Real(4)}), 4);  // the new value
    EXPECT_EQ(Num("ds_map_replace", {m, S("r"), Real(5)}), 0);
    EXPECT_EQ(Num("ds_map_replace", {m, S("r"), Real(6)}), 1);
    EXPECT_EQ(Num("ds_map_set_pre", {m, S("p"), Real(7)}), 7);
}

// The handler is called directly with a result owned by the test, so that its content can still be
// read after the raise has cut the call short. No map has handle 50, yet the result already holds
// the 8 from the third argument.
TEST_F(Builtins, SetPreSetsItsResultBeforeTheHandleCheck) {
    RValue result = Value(VALUE_UNDEFINED);
    RValue args[3] = {Real(50), S("p"), Real(8)};
    const int32_t id = BuiltinIdOf("ds_map_set_pre");
    BuiltinFunctionRecord* record = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0;
    GetBuiltinRecord(id, &record, &handler, &count);
    EXPECT_EQ(RaisedMessage([&] { handler(result, nullptr, nullptr, 3, args); }), "Data structure with index does not exist.");
    EXPECT_EQ(result.val, 8);
}

// Add and replace differ in what they take. The int32 0 that add_list refuses is accepted by
// replace_list, and a map may be added to itself but not replaced by itself.
TEST_F(Builtins, NestedAddAndReplaceChecks) {
    const RValue m = Real(Num("ds_map_create", {}));
    const RValue l = Real(Num("ds_list_create", {}));
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_add_list", {m, S("a"), Int32(0)}); }), "Invalid list index for value");
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_add_list", {m, S("a"), S("0")}); }), "Invalid list index for value");
    // The kind is right here, a real, but there is no map 9, so the existence check raises.
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_add_map", {m, S("a"), Real(9)}); }), "Invalid map index for value");
    // The 0 means that "a" was still absent, so the three refused adds above stored nothing. The
    // value is stored by this call and carries the list mark, as the next two checks show.
    EXPECT_EQ(Num("ds_map_replace_list", {m, S("a"), Int32(0)}), 0);
    EXPECT_EQ(Call("ds_map_is_list", {m, S("a")}).kind, VALUE_BOOL);
    EXPECT_EQ(Num("ds_map_is_list", {m, S("a")}), 1);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_replace_map", {m, S("b"), m}); }), "Unable to use same map for replace");
    EXPECT_EQ(Num("ds_map_add_map", {m, S("self"), m}), 1);  // accepted
    const RValue found = Call("ds_map_find_value", {m, S("self")});
    EXPECT_EQ(found.kind, VALUE_REAL);  // the plain handle number
    EXPECT_EQ(Num("ds_map_is_map", {m, S("self")}), 1);
    EXPECT_EQ(Num("ds_map_is_list", {m, S("self")}), 0);
    // An absent key answers undefined rather than false, so a caller can tell "not a map" from "no
    // such key".
    EXPECT_EQ(Call("ds_map_is_map", {m, S("absent")}).kind, VALUE_UNDEFINED);
    (void)l;
}

// An array passed in is extended, not overwritten: three zeros plus the two keys make length 5,
// with "x" at index 3 and "y" at 4. With no array passed, the result starts at index 0, so the
// value 2 of "y" is at index 1. An empty map answers undefined instead of an empty array.
TEST_F(Builtins, KeysToArray) {
    const RValue m = Real(Num("ds_map_create", {Real(1)}));
    EXPECT_EQ(Call("ds_map_keys_to_array", {m}).kind, VALUE_UNDEFINED);
    Call("ds_map_add", {m, S("x"), Real(1)});
    Call("ds_map_add", {m, S("y"), Real(2)});
    // The value starts undefined and becomes an array through the stores in the loop.
    RValue a = Value(VALUE_UNDEFINED);
    for (int i = 0; i < 3; ++i) {
        const RValue zero = Real(0);
        SetValueAtIndex(&a, &zero, nullptr, i);
    }
    Keep(a);
    const RValue out = Call("ds_map_keys_to_array", {m, a});
    // These two checks are ASSERTs because the lines below read through pRefArray and index up to
    // 4, which is valid just for an array of five items.
    ASSERT_EQ(RValue_Kind(&out), VALUE_ARRAY);
    ASSERT_EQ(out.pRefArray->m_length, 5);
    EXPECT_EQ(TextOf(out.pRefArray->m_items[3]), "x");
    EXPECT_EQ(TextOf(out.pRefArray->m_items[4]), "y");
    const RValue values = Call("ds_map_values_to_array", {m});
    ASSERT_EQ(RValue_Kind(&values), VALUE_ARRAY);
    EXPECT_EQ(values.pRefArray->m_items[1].val, 2);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_keys_to_array", {m, Real(1)}); }), "expected array got number\n");
}

// Undefined marks the end of a walk: at once for an empty map, and after the last key otherwise.
TEST_F(Builtins, MapFindWalks) {
    const RValue m = Real(Num("ds_map_create", {}));
    EXPECT_EQ(Call("ds_map_find_first", {m}).kind, VALUE_UNDEFINED);
    Call("ds_map_add", {m, S("only"), Real(1)});
    EXPECT_EQ(TextOf(Call("ds_map_find_first", {m})), "only");
    EXPECT_EQ(Call("ds_map_find_next", {m, S("only")}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_copy", {m, Real(7)}); }), "Data structure with index does not exist.");
}

// A negative index is handled in two ways: ds_list_set prints a line and carries on, while
// set_post and set_pre raise. Adding no values raises the missing-handle text even though the list
// exists.
TEST_F(Builtins, ListIndexRulesAndMarks) {
    const RValue l = Real(Num("ds_list_create", {}));
    EXPECT_EQ(RaisedMessage([&] { Call("ds_list_add", {l}); }), "Data structure with index does not exist.");
    {
        // The console is captured for this block, and the message is read before the capture
        // object goes out of scope.
        LineConsole release(&g_ReleaseConsole);
        Call("ds_list_set", {l, Real(-1), Real(5)});
        EXPECT_EQ(release.text, "LIST 0 index is negative (-1)\n");
    }
    // The negative write stored nothing, so the list is still empty.
    EXPECT_EQ(Num("ds_list_size", {l}), 0);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_list_set_post", {l, Real(-1), Real(5)}); }), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(RaisedMessage([&] { Call("ds_list_set_pre", {l, Real(-2), Real(5)}); }), "DS_LIST index is negative (-2)\n");
    // Writing past the end grows the list up to the index: index 10 in an empty list gives 11
    // items.
    Call("ds_list_set", {l, Real(10), Real(1)});
    EXPECT_EQ(Num("ds_list_size", {l}), 11);
    Call("ds_list_clear", {l});
    Call("ds_list_add", {l, Real(4), Real(5), Real(6)});
    EXPECT_EQ(Num("ds_list_mark_as_map", {l, Real(99)}), -1);
    // Marking returns the item's value, 4, while the index 99 above, outside the three items, gave
    // -1.
    EXPECT_EQ(Num("ds_list_mark_as_map", {l, Real(0)}), 4);
    EXPECT_EQ(Call("ds_list_is_map", {l, Real(0)}).kind, VALUE_BOOL);
    EXPECT_EQ(Num("ds_list_is_map", {l, Real(0)}), 1);
    EXPECT_EQ(Num("ds_list_is_list", {l, Real(0)}), 0);
    // The item is marked as a map at this point, but the returned copy has the plain kind.
    EXPECT_EQ(Call("ds_list_find_value", {l, Real(0)}).kind, VALUE_REAL);
    EXPECT_EQ(Call("ds_list_find_value", {l, Real(-1)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_is_list", {l, Real(5)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Num("ds_list_set_post", {l, Real(1), Real(50)}), 5);
    // The old value handed back is the marked 4, and its kind comes without the mark.
    EXPECT_EQ(Call("ds_list_set_post", {l, Real(0), Real(8)}).kind, VALUE_REAL);  // the mark stays behind
    EXPECT_EQ(Num("ds_list_find_index", {l, Real(50)}), 1);
}

// Several values in one call are taken from left to right, so the stack pops 3 first and the queue
// gives 1 first. For an empty priority queue the delete calls answer the real 0, whereas the find
// calls answer undefined.
TEST_F(Builtins, StackQueueAndPriorityAnswers) {
    const RValue s = Real(Num("ds_stack_create", {}));
    const RValue q = Real(Num("ds_queue_create", {}));
    const RValue p = Real(Num("ds_priority_create", {}));
    EXPECT_EQ(Call("ds_stack_pop", {s}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_queue_head", {q}).kind, VALUE_UNDEFINED);
    Call("ds_stack_push", {s, Real(1), Real(2), Real(3)});
    EXPECT_EQ(Num("ds_stack_pop", {s}), 3);
    Call("ds_queue_enqueue", {q, Real(1), Real(2), Real(3)});
    EXPECT_EQ(Num("ds_queue_dequeue", {q}), 1);
    EXPECT_EQ(Num("ds_queue_tail", {q}), 3);
    // An empty message means nothing was raised: enqueueing no values is accepted and leaves the
    // size at 2, unlike the stack push below.
    EXPECT_EQ(RaisedMessage([&] { Call("ds_queue_enqueue", {q}); }), "");
    EXPECT_EQ(Num("ds_queue_size", {q}), 2);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_stack_push", {s}); }), "Data structure with index does not exist.");
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).kind, VALUE_REAL);
    EXPECT_EQ(Num("ds_priority_delete_max", {p}), 0);
    EXPECT_EQ(Call("ds_priority_find_min", {p}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_priority_find_priority", {p, S("none")}).kind, VALUE_UNDEFINED);
    const RValue s2 = Real(Num("ds_stack_create", {}));
    Call("ds_stack_copy", {s2, s});
    // Three values were pushed and one popped, so two are copied. The first argument is the
    // destination.
    EXPECT_EQ(Num("ds_stack_size", {s2}), 2);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_stack_copy", {Real(9), s}); }), "Data structure with index does not exist.");
}

}  // namespace
