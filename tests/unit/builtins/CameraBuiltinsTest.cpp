// The camera and view builtins: registration order, the -1 preset and count checks with their
// texts, optional arguments of camera_create_view, matrices as arrays, the default camera, and the
// view builtins' index rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/Builtins.h"
#include "gfx/CameraManager.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"

namespace {

// Calls the camera and view builtins by name and checks their results and error texts, along with
// the cameras held in the shared g_CameraManager. The fixture registers the builtins only when a
// scan of the table doesn't find camera_create, so the table can serve several tests, while the
// manager is emptied before and after each one. Real is for calls that must raise no error; tests
// that expect an error or a result that isn't a number use CallBuiltin directly.
bool Registered(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return true;
    return false;
}

class CameraBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Registered("camera_create")) Builtins_RegisterCamera();
        g_CameraManager.Shutdown();
    }
    void TearDown() override {
        g_CameraManager.Shutdown();
        // The default id is a global outside the manager, so it is put back to -1 for the next
        // test.
        g_DefaultCameraId = -1;
    }
    static double Real(const char* name, std::vector<RValue> args) {
        BuiltinOutcome out = CallBuiltin(name, std::move(args));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning double can't do.
        EXPECT_EQ(out.error, "") << name;
        return out.Real();
    }
};

TEST_F(CameraBuiltins, CountChecksRaiseTheirTextsAndMissingCamerasAnswerMinusOne) {
    struct Case {
        const char* name;
        int args;
        const char* error;
    } cases[] = {
        {"camera_create", 1, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", 3, "camera_create_view() - must have at least 4 arguments"},
        {"camera_destroy", 0, "camera_destroy() - wrong number of arguments"},
        {"camera_set_view_pos", 2, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_get_view_target", 2, "camera_get_view_target() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        // The arguments are all zero, as only their number matters here: 3 is one short of the 4
        // that camera_create_view needs.
        for (int i = 0; i < c.args; ++i) args.push_back(ArgReal(0));
        BuiltinOutcome out = CallBuiltin(c.name, args);
        EXPECT_EQ(out.error, c.error) << c.name;
        EXPECT_EQ(out.Real(), -1.0) << c.name;
    }
    // A camera id without a camera: -1 and no error, for getters and setters alike.
    EXPECT_EQ(Real("camera_get_view_x", {ArgReal(5)}), -1.0);
    EXPECT_EQ(Real("camera_set_view_pos", {ArgReal(5), ArgReal(1), ArgReal(2)}), -1.0);
}

TEST_F(CameraBuiltins, CreateViewFillsTheDefaultsAndBuildsTheCamera) {
    // With only position and size given, the rest takes its defaults: angle 0, target -1, speed -1
    // and border 0.
    const double id = Real("camera_create_view", {ArgReal(10), ArgReal(20), ArgReal(64), ArgReal(48)});
    ASSERT_GE(id, 0.0);
    EXPECT_EQ(Real("camera_get_view_angle", {ArgReal(id)}), 0.0);
    EXPECT_EQ(Real("camera_get_view_target", {ArgReal(id)}), -1.0);
    EXPECT_EQ(Real("camera_get_view_speed_x", {ArgReal(id)}), -1.0);
    EXPECT_EQ(Real("camera_get_view_border_y", {ArgReal(id)}), 0.0);
    // A new camera has its matrices built already, so nothing is left marked for a rebuild.
    EXPECT_FALSE(g_CameraManager.Get(int32_t(id))->IsDirty());
    // All ten arguments differ from their defaults after the size: angle 30, target 7, speeds 2
    // and 3, borders 4 and 5. Reading the y speed and the y border shows a swapped pair.
    const double full = Real("camera_create_view", {ArgReal(0), ArgReal(0), ArgReal(64), ArgReal(48), ArgReal(30),
                                                    ArgReal(7), ArgReal(2), ArgReal(3), ArgReal(4), ArgReal(5)});
    EXPECT_EQ(Real("camera_get_view_angle", {ArgReal(full)}), 30.0);
    EXPECT_EQ(Real("camera_get_view_target", {ArgReal(full)}), 7.0);
    EXPECT_EQ(Real("camera_get_view_speed_y", {ArgReal(full)}), 3.0);
    EXPECT_EQ(Real("camera_get_view_border_y", {ArgReal(full)}), 5.0);
}

TEST_F(CameraBuiltins, AProjectionReadBackAndSetAgainFlipsOnceMore) {
    const double id = Real("camera_create_view", {ArgReal(0), ArgReal(0), ArgReal(64), ArgReal(48)});
    BuiltinOutcome read = CallBuiltin("camera_get_proj_mat", {ArgReal(id)});
    ASSERT_EQ(read.result.kind, uint32_t(VALUE_ARRAY));
    // Element 5 is the y scale, 2 divided by the view height of 48, and the script reads it with a
    // minus sign.
    const double m5 = read.result.pRefArray->m_items[5].val;
    EXPECT_FLOAT_EQ(float(m5), -2.0f / 48.0f);
    BuiltinOutcome set = CallBuiltin("camera_set_proj_mat", {ArgReal(id), read.result});
    EXPECT_EQ(set.error, "");
    Matrix stored;
    // Read from the camera itself and not through the getter builtin, so this is the sign the
    // setter really stored.
    g_CameraManager.Get(int32_t(id))->GetProjMatrix(&stored);
    EXPECT_FLOAT_EQ(stored.m[5], -2.0f / 48.0f) << "the stored projection now has the negated column";
    BuiltinOutcome wrong = CallBuiltin("camera_set_view_mat", {ArgReal(id), ArgReal(3)});
    EXPECT_EQ(wrong.error, "camera_set_view_mat() - array invalid (has it been created properly?)");
}

TEST_F(CameraBuiltins, TheDefaultCameraAndTheActiveOne) {
    // SetUp emptied the manager, so this first camera gets id 0, which the check for 0.0 below
    // relies on.
    Room_CreateDefaultCamera();
    EXPECT_EQ(Real("camera_get_default", {}), double(g_DefaultCameraId));
    const double other = Real("camera_create", {});
    // The setter answers undefined even for an id it ignores, so the outcome's kind is checked
    // instead of a number.
    BuiltinOutcome none = CallBuiltin("camera_set_default", {ArgReal(99)});
    EXPECT_EQ(none.result.kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Real("camera_get_default", {}), 0.0) << "an id without a camera keeps the previous default";
    CallBuiltin("camera_set_default", {ArgReal(other)});
    EXPECT_EQ(Real("camera_get_default", {}), other);
    g_CameraManager.SetActive(int32_t(other));
    EXPECT_EQ(Real("camera_get_active", {}), other);
    // This camera is both the active and the default one, so destroying it must make both getters
    // answer -1.
    CallBuiltin("camera_destroy", {ArgReal(other)});
    EXPECT_EQ(Real("camera_get_active", {}), -1.0);
    EXPECT_EQ(Real("camera_get_default", {}), -1.0) << "the default camera no longer exists";
}

TEST_F(CameraBuiltins, RegistrationKeepsTheOrderOfTheTable) {
    int32_t first = -1, last = -1;
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        if (std::strcmp(BuiltinFunctionName(id), "camera_create") == 0) first = id;
        if (std::strcmp(BuiltinFunctionName(id), "view_set_surface_id") == 0) last = id;
    }
    // Ids are given in order of registration, so 47 names in a row put the last one 46 after the
    // first; a name added or dropped between them changes the difference.
    EXPECT_EQ(last - first, 46) << "47 names in one run";
}

}  // namespace
