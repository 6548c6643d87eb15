// The path builtins called through the builtin table over the real path registry: registration,
// the answers for a missing path, the error texts, the setters' clamps, and path_start/path_end
// driving an instance's path following.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "motion/PathWorld.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"

namespace {

// Thirty-four names with their argument counts. The registration test takes the list as a whole,
// so a builtin added to the family needs a row here. It covers both registration functions called
// in Handler below.
const std::vector<std::pair<const char*, int32_t>> kPathBuiltins = {
    {"path_exists", 1},        {"path_get_name", 1},        {"path_get_length", 1},      {"path_get_kind", 1},
    {"path_get_closed", 1},    {"path_get_precision", 1},   {"path_get_number", 1},      {"path_get_point_x", 2},
    {"path_get_point_y", 2},   {"path_get_point_speed", 2}, {"path_get_x", 2},           {"path_get_y", 2},
    {"path_get_speed", 2},     {"path_add", 0},             {"path_duplicate", 1},       {"path_assign", 2},
    {"path_append", 2},        {"path_delete", 1},          {"path_add_point", 4},       {"path_insert_point", 5},
    {"path_change_point", 5},  {"path_delete_point", 2},    {"path_clear_points", 1},    {"path_reverse", 1},
    {"path_mirror", 1},        {"path_flip", 1},            {"path_rotate", 2},          {"path_rescale", 3},
    {"path_shift", 3},         {"path_set_kind", 2},        {"path_set_closed", 2},      {"path_set_precision", 2},
    {"path_start", 4},         {"path_end", 0},
};

// Registers on first use. When path_exists is known but the asked name is not, the family is
// already in the table and the name is really missing, so the answer is null. Registering again
// would append every name a second time and spoil the registered-once test.
BuiltinHandler Handler(const char* name) {
    if (BuiltinHandler handler = FindBuiltinHandler(name)) return handler;
    if (FindBuiltinHandler("path_exists")) return nullptr;
    Builtins_RegisterPath();
    Builtins_RegisterPathFollowing();
    return FindBuiltinHandler(name);
}

class PathBuiltins : public PathWorld {
protected:
    static RValue Call(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        return CallWithReals(name, Handler(name), numbers, self);
    }
    // The kind check does not stop the test, so a builtin that answers with another kind is
    // reported under its name and the value is still returned to the caller.
    static double Real(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        RValue r = Call(name, std::move(numbers), self);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << name;
        return r.val;
    }
    static std::string Text(const char* name, std::vector<double> numbers) {
        RValue r = Call(name, std::move(numbers));
        // Copies the text out before the result is released on the next line, since the string
        // belongs to the result.
        std::string text = RValue_Kind(&r) == VALUE_STRING && r.pRefString ? r.pRefString->Text() : "<not a string>";
        RValue_Free(&r);
        return text;
    }
    // A new path through the points, built by the builtins; its index.
    static int32_t NewPath(std::vector<std::vector<double>> points) {
        const int32_t path = int32_t(Real("path_add", {}));
        // Each point is x, y and speed, passed on after the path's index, which fills the four
        // arguments of path_add_point.
        for (const std::vector<double>& p : points) Call("path_add_point", {double(path), p[0], p[1], p[2]});
        return path;
    }
};

TEST_F(PathBuiltins, EveryNameIsRegisteredOnceWithItsCount) {
    // Called for its side effect: when this test runs alone or first, nothing has registered the
    // family yet.
    Handler("path_exists");
    ExpectRegisteredOnce(kPathBuiltins);
}

TEST_F(PathBuiltins, AMissingPathGivesTheDefaults) {
    // Gives the first of three kinds of missing path: an index whose path was deleted. The loop
    // below adds a negative index and one far past the end of the table, and all three must give
    // the same defaults.
    const int32_t deleted = NewPath({{0, 0, 100}});
    Call("path_delete", {double(deleted)});
    struct Case {
        const char* name;
        std::vector<double> extra;
        double expected;
    };
    const Case cases[] = {
        {"path_exists", {}, 0},         {"path_get_length", {}, -1},      {"path_get_kind", {}, -1},
        {"path_get_closed", {}, 0},     {"path_get_precision", {}, -1},   {"path_get_number", {}, -1},
        {"path_get_point_x", {0}, -1},  {"path_get_point_y", {0}, -1},    {"path_get_point_speed", {0}, -1},
        {"path_get_x", {0.5}, -1},      {"path_get_y", {0.5}, -1},        {"path_get_speed", {0.5}, -1},
    };
    for (double missing : {double(deleted), -1.0, 99.0}) {
        for (const Case& c : cases) {
            std::vector<double> args = {missing};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            EXPECT_EQ(Real(c.name, args), c.expected) << c.name << " of " << missing;
        }
        EXPECT_EQ(Text("path_get_name", {missing}), "<undefined>");
    }
    // The changes pass over a missing path silently.
    for (const char* name : {"path_add_point", "path_insert_point", "path_change_point", "path_delete_point",
                             "path_clear_points", "path_reverse", "path_mirror", "path_flip", "path_rotate",
                             "path_rescale", "path_shift", "path_set_kind", "path_set_closed",
                             "path_set_precision"}) {
        // Five numbers are enough for the longest of these, path_insert_point and
        // path_change_point; the shorter ones are simply given more than they take.
        EXPECT_EQ(RaisedMessage([&] { Call(name, {99, 1, 2, 3, 4}); }), "") << name;
    }
    // One path was made and deleted, and the size is still 1: a deleted path keeps its slot, so
    // the indices of other paths do not move.
    EXPECT_EQ(PathTable_Size(), 1);
}

TEST_F(PathBuiltins, QueriesReadThePath) {
    const int32_t path = NewPath({{0, 0, 100}, {100, 0, 50}, {100, 100, 20}});
    EXPECT_EQ(Text("path_get_name", {double(path)}), "__newpath0");
    EXPECT_EQ(Real("path_exists", {double(path)}), 1);
    // New paths are closed, so the way back to the start counts: 100 + 100 + 141.42 = 341.42.
    EXPECT_NEAR(Real("path_get_length", {double(path)}), 341.42136, 1e-3);
    EXPECT_EQ(Real("path_get_closed", {double(path)}), 1);
    EXPECT_EQ(Real("path_get_number", {double(path)}), 3);
    EXPECT_EQ(Real("path_get_point_x", {double(path), 1}), 100);
    EXPECT_EQ(Real("path_get_point_speed", {double(path), 2}), 20);
    EXPECT_EQ(Real("path_get_point_speed", {double(path), 3}), 1);  // index = count
    EXPECT_EQ(Real("path_get_point_x", {double(path), -1}), 0);
    EXPECT_EQ(Real("path_get_x", {double(path), 0.5}), 100);
    // Half of 341.42 is 170.71. The first 100 are spent on the top side, which leaves 70.71 down
    // the second side, where x is 100.
    EXPECT_NEAR(Real("path_get_y", {double(path), 0.5}), 70.710678, 1e-3);
    // A quarter of the length is 85.36, still on the first side. The speed runs there from 100 to
    // 50, so it is 100 - 50 x 0.8536 = 57.32.
    EXPECT_NEAR(Real("path_get_speed", {double(path), 0.25}), 57.322330, 1e-3);
}

TEST_F(PathBuiltins, SettersClampAndPointsEditByIndex) {
    const int32_t path = NewPath({{0, 0, 100}, {10, 0, 100}});
    struct Case {
        const char* name;
        double value;
        const char* getter;
        double stored;
    };
    // Precision is held to 0 to 8, while a kind other than 1 becomes 0. The rows share one path
    // and run in order, so each getter reads what the row's own setter has just stored.
    const Case cases[] = {
        {"path_set_precision", 12, "path_get_precision", 8}, {"path_set_precision", -3, "path_get_precision", 0},
        {"path_set_precision", 5, "path_get_precision", 5},  {"path_set_kind", 1, "path_get_kind", 1},
        {"path_set_kind", 5, "path_get_kind", 0},            {"path_set_kind", -1, "path_get_kind", 0},
        {"path_set_closed", 0, "path_get_closed", 0},        {"path_set_closed", 1, "path_get_closed", 1},
    };
    for (const Case& c : cases) {
        Call(c.name, {double(path), c.value});
        EXPECT_EQ(Real(c.getter, {double(path)}), c.stored) << c.name << " " << c.value;
    }
    // The last row of the table closed the path. It is opened again because the length check below
    // counts a single segment; a closed path would add the way back and give 40.
    Call("path_set_closed", {double(path), 0});
    Call("path_insert_point", {double(path), 2, 20, 0, 100});   // at the count: appends
    Call("path_insert_point", {double(path), 4, 99, 99, 100});  // beyond: nothing
    EXPECT_EQ(Real("path_get_number", {double(path)}), 3);
    EXPECT_EQ(Real("path_get_point_x", {double(path), 2}), 20);
    Call("path_change_point", {double(path), 2, 30, 0, 50});
    // The points were 0, 10 and 30 along x. Without the first one, 10 and 30 remain, a length of
    // 20.
    Call("path_delete_point", {double(path), 0});
    EXPECT_EQ(Real("path_get_length", {double(path)}), 20);
    Call("path_shift", {double(path), 5, 5});
    // The shift put the points at x 15 and 35. Scaling by 2 works about the centre, 25, so they
    // land on 5 and 45 and not on 30 and 70.
    Call("path_rescale", {double(path), 2, 1});
    EXPECT_EQ(Real("path_get_point_x", {double(path), 0}), 5);
    EXPECT_EQ(Real("path_get_point_x", {double(path), 1}), 45);
    Call("path_rotate", {double(path), 180});
    // Half a turn about the centre swaps the two x values, and reversing the order swaps them
    // back, so the first point is at 5 again. Either step alone would give 45.
    Call("path_reverse", {double(path)});
    EXPECT_NEAR(Real("path_get_point_x", {double(path), 0}), 5, 1e-4);
    Call("path_mirror", {double(path)});
    // Both points lie at the same height, so the flip leaves x alone and the move from 5 to 45
    // comes from the mirror.
    Call("path_flip", {double(path)});
    EXPECT_NEAR(Real("path_get_point_x", {double(path), 0}), 45, 1e-4);
    Call("path_clear_points", {double(path)});
    EXPECT_EQ(Real("path_get_number", {double(path)}), 0);
    EXPECT_EQ(Real("path_get_closed", {double(path)}), 0);
}

TEST_F(PathBuiltins, RegistryBuiltinsAndTheirErrors) {
    const int32_t a = NewPath({{0, 0, 100}, {10, 0, 100}});
    const int32_t b = NewPath({{10, 10, 100}});
    EXPECT_EQ(Real("path_duplicate", {double(a)}), 2);
    // The copy is named after its own index, 2, and does not take over the name of the path it was
    // copied from.
    EXPECT_EQ(Text("path_get_name", {2}), "__newpath2");
    Call("path_append", {double(a), double(b)});
    EXPECT_EQ(Real("path_get_number", {double(a)}), 3);
    Call("path_assign", {double(b), double(a)});
    EXPECT_EQ(Real("path_get_number", {double(b)}), 3);
    EXPECT_EQ(Real("path_delete", {2}), 1);

    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // Index 2 was deleted just above and 7 and 9 were never made. The append row with both paths
    // missing fixes the order of the checks: the target is reported before the source.
    const Case cases[] = {
        {"path_duplicate", {2}, "Trying to duplicate non-existing path."},
        {"path_assign", {double(a), 2}, "Error assigning a path."},
        {"path_assign", {7, double(a)}, "Error assigning a path."},
        {"path_assign", {double(a), double(a)}, "ERROR: Can not assign a path to itself!"},
        {"path_append", {2, double(a)}, "Appending to non-existing path."},
        {"path_append", {double(a), 2}, "Appending a non-existing path."},
        {"path_append", {2, 9}, "Appending to non-existing path."},
        {"path_delete", {2}, "Trying to delete non-existing path."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaisedMessage([&] { Call(c.name, c.args); }), c.message) << c.name;
    }
    EXPECT_EQ(Real("path_get_number", {double(a)}), 3);
    EXPECT_EQ(PathTable_Size(), 3);

    // As inside a try block: the result is 0, which may name an existing path.
    ErrorSuppressionScope inTry;
    EXPECT_EQ(Real("path_duplicate", {2}), 0);
    EXPECT_EQ(Real("path_delete", {2}), 0);
    // The failed duplicate added no slot. That matters because its result of 0 could be mistaken
    // for the index of the first path.
    EXPECT_EQ(PathTable_Size(), 3);
}

TEST_F(PathBuiltins, PathStartAndEndDriveTheInstance) {
    const int32_t path = NewPath({{0, 0, 100}, {100, 0, 100}});
    Call("path_set_closed", {double(path), 0});
    auto inst = std::make_unique<CInstance>(50.0f, 60.0f, 100001, 0, false);
    Call("path_start", {double(path), 4, 1, 1}, inst.get());  // absolute: onto the path's start
    ASSERT_NE(inst->m_pPathTimeline, nullptr);
    EXPECT_EQ(inst->m_pPathTimeline->pathIndex, path);
    EXPECT_EQ(inst->m_pPathTimeline->pathSpeed, 4.0f);
    EXPECT_EQ(inst->m_pPathTimeline->pathEndAction, 1);
    EXPECT_EQ(inst->m_pPathTimeline->pathScale, 1.0f);
    EXPECT_EQ(inst->m_x, 0.0f);
    EXPECT_EQ(inst->m_y, 0.0f);
    // One step at speed 4 along the level 100-pixel segment moves the instance from x 0 to x 4.
    inst->FollowPath();
    EXPECT_FLOAT_EQ(inst->m_x, 4.0f);

    Call("path_end", {}, inst.get());
    // Ending clears the index but keeps the timeline object, and the instance stays where the path
    // had brought it.
    EXPECT_EQ(inst->m_pPathTimeline->pathIndex, -1);
    EXPECT_EQ(inst->m_x, 4.0f);

    auto relative = std::make_unique<CInstance>(50.0f, 60.0f, 100002, 0, false);
    Call("path_start", {double(path), 4, 0, 0}, relative.get());
    EXPECT_EQ(relative->m_x, 50.0f);
    // Started relative, the instance does not move; its own position becomes the origin that the
    // path is followed from.
    EXPECT_EQ(relative->m_pPathTimeline->pathXOrigin, 50.0f);
    // Starting a missing path does not leave the earlier one running: the index set by the call
    // before drops to -1.
    Call("path_start", {99, 4, 0, 0}, relative.get());
    EXPECT_EQ(relative->m_pPathTimeline->pathIndex, -1);
    // No caller that is an instance (none here, a struct's method in a game): the error, nothing moved.
    EXPECT_THROW(Call("path_start", {double(path), 4, 0, 0}, nullptr), KQTXLException);
    EXPECT_EQ(relative->m_pPathTimeline->pathIndex, -1);
}

}  // namespace
