// The builtins' own rules: what the map forms return, the nested add and replace checks, the
// array forms, the list builtins' negative-index texts and marks, and the stack, queue and
// priority answers for empty containers, the precision builtin's rule, and ds_map_read of
// another kind's text.
#include <limits>

#include "builtins/DsBuiltinTestSupport.h"
#include "support/LineConsole.h"
#include "vm/VM_Slots.h"

namespace {

// Adds nothing to its base but a suite name of its own. Num hands back only the val field of a
// result, so wherever the kind matters (a real, a bool or undefined) the tests use Call and look
// at kind as well.
class DsBuiltins : public DsBuiltinTest {};

TEST_F(DsBuiltins, MapReturnRules) {
    const RValue m = Real(Num("ds_map_create", {}));
    EXPECT_EQ(Num("ds_map_add", {m, S("k"), Real(1)}), 1);
    // The second add under "k" is refused with 0 and must leave the stored 1 alone, which the find
    // after it shows.
    EXPECT_EQ(Num("ds_map_add", {m, S("k"), Real(2)}), 0);
    EXPECT_EQ(Num("ds_map_find_value", {m, S("k")}), 1);
    EXPECT_EQ(Num("ds_map_set_post", {m, S("k"), Real(3)}), 1);  // the old value
    EXPECT_EQ(Num("ds_map_set_post", {m, S("n"), Real(4)}), 4);  // the new value
    EXPECT_EQ(Num("ds_map_replace", {m, S("r"), Real(5)}), 0);
    // The same call answers 1 now because the first replace, though it answered 0 for the absent
    // key, did store "r".
    EXPECT_EQ(Num("ds_map_replace", {m, S("r"), Real(6)}), 1);
    EXPECT_EQ(Num("ds_map_set_pre", {m, S("p"), Real(7)}), 7);
}

// Runs the handler directly instead of through Call, because Call frees its result when the
// handler throws and the value written before the throw would be lost.
TEST_F(DsBuiltins, SetPreSetsItsResultBeforeTheHandleCheck) {
    RValue result = Value(VALUE_UNDEFINED);
    RValue args[3] = {Real(50), S("p"), Real(8)};
    const int32_t id = BuiltinIdOf("ds_map_set_pre");
    BuiltinFunctionRecord* record = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t count = 0;
    GetBuiltinRecord(id, &record, &handler, &count);
    EXPECT_EQ(RaisedMessage([&] { handler(result, nullptr, nullptr, 3, args); }), "Data structure with index does not exist.");
    // Handle 50 names no map, so nothing was stored, yet the result already holds the value
    // argument 8 when the error leaves the handler.
    EXPECT_EQ(result.val, 8);
}

TEST_F(DsBuiltins, NestedAddAndReplaceChecks) {
    const RValue m = Real(Num("ds_map_create", {}));
    // Makes list 0 live, so the two refusals that follow come from the kind of the value (an
    // int32, a text) and not from a missing list.
    const RValue l = Real(Num("ds_list_create", {}));
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_add_list", {m, S("a"), Int32(0)}); }), "Invalid list index for value");
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_add_list", {m, S("a"), S("0")}); }), "Invalid list index for value");
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_add_map", {m, S("a"), Real(9)}); }), "Invalid map index for value");
    // The replace takes the same Int32(0) that the add refused. Its answer 0 says that "a" was
    // absent, so the adds that raised had stored nothing.
    EXPECT_EQ(Num("ds_map_replace_list", {m, S("a"), Int32(0)}), 0);
    EXPECT_EQ(Call("ds_map_is_list", {m, S("a")}).kind, VALUE_BOOL);
    EXPECT_EQ(Num("ds_map_is_list", {m, S("a")}), 1);
    // A replace refuses the map's own handle, while the add on the next line takes it.
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_replace_map", {m, S("b"), m}); }), "Unable to use same map for replace");
    EXPECT_EQ(Num("ds_map_add_map", {m, S("self"), m}), 1);  // accepted
    const RValue found = Call("ds_map_find_value", {m, S("self")});
    EXPECT_EQ(found.kind, VALUE_REAL);  // the plain handle number
    EXPECT_EQ(Num("ds_map_is_map", {m, S("self")}), 1);
    EXPECT_EQ(Num("ds_map_is_list", {m, S("self")}), 0);
    // An absent key gives undefined rather than false, so a caller can tell "no such key" from
    // "not a map".
    EXPECT_EQ(Call("ds_map_is_map", {m, S("absent")}).kind, VALUE_UNDEFINED);
    (void)l;
}

TEST_F(DsBuiltins, KeysToArray) {
    const RValue m = Real(Num("ds_map_create", {Real(1)}));
    // With no entries and no array passed in, the answer is undefined, not an empty array.
    EXPECT_EQ(Call("ds_map_keys_to_array", {m}).kind, VALUE_UNDEFINED);
    Call("ds_map_add", {m, S("x"), Real(1)});
    Call("ds_map_add", {m, S("y"), Real(2)});
    RValue a = Value(VALUE_UNDEFINED);
    // Fills the array with three zeros, so that appended keys can be told from overwritten items.
    for (int i = 0; i < 3; ++i) {
        const RValue zero = Real(0);
        SetValueAtIndex(&a, &zero, nullptr, i);
    }
    Keep(a);
    const RValue out = Call("ds_map_keys_to_array", {m, a});
    ASSERT_EQ(RValue_Kind(&out), VALUE_ARRAY);
    // The keys go after the items already there: 3 zeros and 2 keys make 5, with "x" at 3 and "y"
    // at 4. The length is asserted first because the next lines index up to 4.
    ASSERT_EQ(out.pRefArray->m_length, 5);
    EXPECT_EQ(TextOf(out.pRefArray->m_items[3]), "x");
    EXPECT_EQ(TextOf(out.pRefArray->m_items[4]), "y");
    const RValue values = Call("ds_map_values_to_array", {m});
    ASSERT_EQ(RValue_Kind(&values), VALUE_ARRAY);
    // Without an array argument a new one is started at index 0, in the same order as the keys:
    // "y" was second, so its value 2 is at index 1.
    EXPECT_EQ(values.pRefArray->m_items[1].val, 2);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_keys_to_array", {m, Real(1)}); }), "expected array got number\n");
}

TEST_F(DsBuiltins, MapFindWalks) {
    const RValue m = Real(Num("ds_map_create", {}));
    EXPECT_EQ(Call("ds_map_find_first", {m}).kind, VALUE_UNDEFINED);
    Call("ds_map_add", {m, S("only"), Real(1)});
    EXPECT_EQ(TextOf(Call("ds_map_find_first", {m})), "only");
    // The step from the last key ends the walk with undefined, the same answer that an empty map
    // gives for its first key.
    EXPECT_EQ(Call("ds_map_find_next", {m, S("only")}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_copy", {m, Real(7)}); }), "Data structure with index does not exist.");
}

TEST_F(DsBuiltins, ListIndexRulesAndMarks) {
    const RValue l = Real(Num("ds_list_create", {}));
    // The handle is live here; an add without a value raises the same text as an unknown handle.
    EXPECT_EQ(RaisedMessage([&] { Call("ds_list_add", {l}); }), "Data structure with index does not exist.");
    {
        LineConsole release(&g_ReleaseConsole);
        // The plain set only reports a negative index on the release console and returns, whereas
        // ds_list_set_post and ds_list_set_pre further down raise an error for it.
        Call("ds_list_set", {l, Real(-1), Real(5)});
        // (read whole: the low 32 bits of -1e12 would be the index 727379968)
        Call("ds_list_set", {l, Real(-1e12), Real(5)});
        EXPECT_EQ(release.text, "LIST 0 index is negative (-1)\nLIST 0 index is negative (-1000000000000)\n");
    }
    EXPECT_EQ(Num("ds_list_size", {l}), 0);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_list_set_post", {l, Real(-1), Real(5)}); }), "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(RaisedMessage([&] { Call("ds_list_set_pre", {l, Real(-2), Real(5)}); }), "DS_LIST index is negative (-2)\n");
    Call("ds_list_set", {l, Real(10), Real(1)});
    // A store past the end grows the list up to the index: index 10 in an empty list gives 10 + 1
    // = 11 elements.
    EXPECT_EQ(Num("ds_list_size", {l}), 11);
    Call("ds_list_clear", {l});
    Call("ds_list_add", {l, Real(4), Real(5), Real(6)});
    EXPECT_EQ(Num("ds_list_mark_as_map", {l, Real(99)}), -1);
    // Marking answers the element's own value, 4, or -1 when the index is outside the list as with
    // 99. No map 4 was made in this test: the mark is set without one.
    EXPECT_EQ(Num("ds_list_mark_as_map", {l, Real(0)}), 4);
    EXPECT_EQ(Call("ds_list_is_map", {l, Real(0)}).kind, VALUE_BOOL);
    EXPECT_EQ(Num("ds_list_is_map", {l, Real(0)}), 1);
    EXPECT_EQ(Num("ds_list_is_list", {l, Real(0)}), 0);
    // The mark stays hidden from readers: a marked element comes back as an ordinary real.
    EXPECT_EQ(Call("ds_list_find_value", {l, Real(0)}).kind, VALUE_REAL);
    // Reading at a negative index is quiet and gives undefined, unlike the stores above.
    EXPECT_EQ(Call("ds_list_find_value", {l, Real(-1)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_list_is_list", {l, Real(5)}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Num("ds_list_set_post", {l, Real(1), Real(50)}), 5);
    EXPECT_EQ(Call("ds_list_set_post", {l, Real(0), Real(8)}).kind, VALUE_REAL);  // the mark stays behind
    EXPECT_EQ(Num("ds_list_find_index", {l, Real(50)}), 1);
}

// Handles, indices and cells in every form a script passes them: a real truncated toward zero,
// the other number kinds, NaN read as 0 and a real past int32 wrapping to its low bits (both as
// the general number reading makes them), the ends of the list and of a grid.
TEST_F(DsBuiltins, IntegerArgumentForms) {
    const RValue l = Real(Num("ds_list_create", {}));
    Call("ds_list_add", {l, Real(10), Real(20), Real(30)});
    struct Case {
        const char* what;
        RValue index;
        double expected;  // -1: undefined
    };
    // Two rows need working out. -0.5 truncates to 0 and so finds the first element, and
    // 4294967297 is 2^32 + 1, whose low 32 bits are 1, so it finds 20.
    const Case cases[] = {
        {"real with a fraction", Real(1.9), 20},
        {"negative fraction", Real(-0.5), 10},
        {"int32", Int32(2), 30},
        {"int64", Int64(1), 20},
        {"bool", Bool(true), 20},
        {"NaN", Real(std::numeric_limits<double>::quiet_NaN()), 10},
        {"past int32", Real(4294967297.0), 20},
        {"before the start", Real(-1), -1},
        {"past the end", Real(3), -1},
    };
    for (const Case& c : cases) {
        const RValue v = Call("ds_list_find_value", {l, c.index});
        // The elements are 10, 20 and 30, so a negative expectation can't be mistaken for a real
        // one.
        if (c.expected < 0) {
            EXPECT_EQ(v.kind, VALUE_UNDEFINED) << c.what;
        } else {
            EXPECT_EQ(v.kind, VALUE_REAL) << c.what;
            EXPECT_EQ(v.val, c.expected) << c.what;
        }
    }
    EXPECT_EQ(Num("ds_list_size", {Real(l.val + 0.75)}), 3);  // the handle truncated

    const RValue g = Real(Num("ds_grid_create", {Real(3), Real(2)}));
    Call("ds_grid_set", {g, Real(2.5), Int64(1), Real(7)});
    // Both calls reach the cell (2, 1) by different forms: 2.5 and Int32(2) give the column,
    // Int64(1) and 1.99 the row.
    EXPECT_EQ(Num("ds_grid_get", {g, Int32(2), Real(1.99)}), 7);
    LineConsole release(&g_ReleaseConsole);
    // 1e19 is beyond even int64 (about 9.2e18). The line prints it as 0, yet the read counts as
    // out of bounds and does not return the existing cell [0,0].
    EXPECT_EQ(Call("ds_grid_get", {g, Real(1e19), Real(0)}).kind, VALUE_UNDEFINED);
    // Row 2 is the first one outside, since a height of 2 allows rows 0 and 1.
    EXPECT_EQ(Call("ds_grid_get", {g, Real(0), Real(2)}).kind, VALUE_UNDEFINED);
    const std::string h = std::to_string(int32_t(g.val));
    EXPECT_EQ(release.text, "Grid " + h + ", index out of bounds reading [0,0] - size is [3,2]\n" + "Grid " + h +
                                ", index out of bounds reading [0,2] - size is [3,2]\n");
}

TEST_F(DsBuiltins, StackQueueAndPriorityAnswers) {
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
    // An empty message means that nothing was raised: enqueueing no values is accepted and leaves
    // the 2 remaining elements, while the same call on a stack raises an error.
    EXPECT_EQ(RaisedMessage([&] { Call("ds_queue_enqueue", {q}); }), "");
    EXPECT_EQ(Num("ds_queue_size", {q}), 2);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_stack_push", {s}); }), "Data structure with index does not exist.");
    // On an empty priority queue the deletes answer the real 0 but the finds answer undefined, so
    // the two groups can't share one empty-container rule.
    EXPECT_EQ(Call("ds_priority_delete_min", {p}).kind, VALUE_REAL);
    EXPECT_EQ(Num("ds_priority_delete_max", {p}), 0);
    EXPECT_EQ(Call("ds_priority_find_min", {p}).kind, VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_priority_find_priority", {p, S("none")}).kind, VALUE_UNDEFINED);
    const RValue s2 = Real(Num("ds_stack_create", {}));
    Call("ds_stack_copy", {s2, s});
    // Three values were pushed and one popped, so the copy holds 2.
    EXPECT_EQ(Num("ds_stack_size", {s2}), 2);
    EXPECT_EQ(RaisedMessage([&] { Call("ds_stack_copy", {Real(9), s}); }), "Data structure with index does not exist.");
}

TEST_F(DsBuiltins, PrecisionBuiltinStoresTheMagnitude) {
    Call("ds_set_precision", {Real(-0.5)});
    EXPECT_EQ(g_DsPrecision, 0.5);
    // A precision of 0 makes the comparison exact: 0.1 + 0.2 is slightly more than 0.3 as a
    // double, so the two must now differ.
    Call("ds_set_precision", {Real(0)});
    const RValue a = Real(0.1 + 0.2), b = Real(0.3);
    EXPECT_NE(DsCompare(&a, &b), 0);
}

TEST_F(DsBuiltins, MapReadOfATextOfAnotherKindEmptiesTheMap) {
    const RValue m = Real(Num("ds_map_create", {}));
    // Gives the map an entry to lose; on an empty map the size check at the end would prove
    // nothing.
    Call("ds_map_add", {m, S("x"), Real(1)});
    Call("ds_map_read", {m, S("E703000000000000")});  // the id 999, then 0
    EXPECT_EQ(Num("ds_map_size", {m}), 0);
}

}  // namespace
