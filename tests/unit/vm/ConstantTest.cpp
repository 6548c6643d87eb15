/*
 * Checks the registry of named constants: which names are registered, which values they hold, and
 * how lookup, asset resolution and freeing behave. The registry is shared by the whole process, as
 * are the flag callbacks, the option list and the asset lookup that steer it. A test therefore
 * installs its hooks first, then registers, and only then looks names up. The fixture empties the
 * registry and removes the hooks afterwards, so that no test sees what another one left behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/MessageBox.h"
#include "runtime/RValue.h"
#include "support/StdCapture.h"
#include "vm/Code_Constant.h"

namespace {

bool FlagOn() { return true; }
bool FlagOff() { return false; }

struct Constants : ::testing::Test {
    // With this set, the complaint about a bad option name arrives on stderr, where the test can
    // capture and compare it.
    void SetUp() override { MessageBox_SetHeadless(true); }
    void TearDown() override {
        FreeConstants();
        Constants_SetFlagSources(nullptr, nullptr);
        Constants_SetOptionConstants(nullptr, 0);
        Constants_SetAssetLookup(nullptr);
    }
    // Additions made by the builtin list alone (RegisterOsConstants adds the rest).
    int32_t BuiltinOnlyCount() {
        // This call registers the OS names too, so the second pass counts those alone and
        // subtracts them. Each pass must end with FreeConstants, or its entries would be counted
        // again in the next one.
        RegisterBuiltinConstants();
        int32_t total = Constants_Count();
        FreeConstants();
        RegisterOsConstants();
        int32_t os = Constants_Count();
        FreeConstants();
        return total - os;
    }
    double Value(const char* name) {
        RValue* v = FindConstant(name);
        EXPECT_NE(v, nullptr) << name;
        // The fallback lets the test carry on after a missing name instead of dereferencing null;
        // the caller's own comparison then fails as well.
        return v ? v->val : -12345.0;
    }
};

}  // namespace

TEST_F(Constants, RegistrationCountsFollowTheTwoFlags) {
    struct Case {
        bool (*newer)();
        bool (*steam)();
        int32_t builtin;
    };
    // The flags act independently: the newer format adds 34 names (525 to 559), Steam takes away 2
    // (525 to 523), and both together give 525 + 34 - 2 = 557. Adding or removing a builtin name
    // changes these totals.
    const Case cases[] = {{FlagOff, FlagOff, 525}, {FlagOn, FlagOff, 559}, {FlagOff, FlagOn, 523}, {FlagOn, FlagOn, 557}};
    for (const Case& c : cases) {
        Constants_SetFlagSources(c.newer, c.steam);
        EXPECT_EQ(BuiltinOnlyCount(), c.builtin);
    }
}

TEST_F(Constants, KnownValuesAndCaseInsensitiveLookup) {
    RegisterBuiltinConstants();
    EXPECT_EQ(Value("VK_LEFT"), 37);
    EXPECT_EQ(Value("vk_left"), 37);
    // The stored value is pi rounded to single precision and widened again, so the closest double
    // must not compare equal.
    EXPECT_EQ(Value("pi"), 3.1415927410125732);
    EXPECT_NE(Value("pi"), 3.141592653589793);
    EXPECT_EQ(Value("os_windows"), 0);
    EXPECT_EQ(Value("os_win32"), 0);
    EXPECT_EQ(Value("mb_any"), -1);
    EXPECT_EQ(Value("cr_none"), -1);
    EXPECT_EQ(Value("cr_default"), 0);
    EXPECT_EQ(Value("local"), -7);
    EXPECT_EQ(Value("bm_inv_dest_colour"), 10);
    EXPECT_EQ(FindConstant("bm_inv_dest_color"), nullptr);  // the gap is real
    EXPECT_EQ(Value("gp_axis_orientation_w"), 32798);
    EXPECT_EQ(Value("ev_broadcast_message"), 76);
    EXPECT_EQ(Value("buffer_text"), 13);
    EXPECT_EQ(Value("device_tablet"), 2);
    EXPECT_EQ(Value("device_ios_ipad"), 2);
    EXPECT_EQ(Value("achievement_stat_event"), 1015);
    EXPECT_EQ(Value("os_llvm_winphone"), 65543);
    EXPECT_EQ(Value("asset_animationcurve"), 12);
    EXPECT_EQ(Value("ds_type_priority"), 6);
    EXPECT_EQ(FindConstant("no_such_constant"), nullptr);
    EXPECT_EQ(FindConstant(nullptr), nullptr);
}

TEST_F(Constants, ConditionalGroupsFollowTheNewerFormatFlag) {
    RegisterBuiltinConstants();  // first start: the flag is clear
    EXPECT_EQ(Value("ev_clean_up"), 12);
    EXPECT_EQ(FindConstant("ev_cleanup"), nullptr);
    EXPECT_EQ(FindConstant("tf_linear"), nullptr);
    EXPECT_EQ(FindConstant("kbv_type_email"), nullptr);
    EXPECT_EQ(Value("os_psp"), 2);
    EXPECT_EQ(Value("dll_stdcall"), 1);
    // Without this, names from the first registration such as os_psp would still be found, and the
    // null checks below would fail.
    FreeConstants();

    Constants_SetFlagSources(FlagOn, FlagOn);  // a restart after a newer-format Steam game
    RegisterBuiltinConstants();
    EXPECT_EQ(Value("ev_cleanup"), 12);
    EXPECT_EQ(Value("ev_global_gesture_rotate_end"), 76);
    EXPECT_EQ(Value("mip_markedonly"), 2);
    EXPECT_EQ(Value("kbv_type_email"), 3);
    EXPECT_EQ(FindConstant("os_psp"), nullptr);
    EXPECT_EQ(FindConstant("dll_cdecl"), nullptr);
}

TEST_F(Constants, ANameAddedTwiceIsFoundWithItsLatestValue) {
    RegisterBuiltinConstants();
    EXPECT_EQ(Value("ev_social"), 70);
    EXPECT_EQ(Value("audio_3d"), 2);
    int32_t seen = 0;
    // Adding a name does not replace an older entry: both stay in the list, and lookup picks the
    // later one. Each comparison counts as 0 or 1.
    for (int32_t i = 0; i < Constants_Count(); ++i) seen += std::strcmp(Constants_Name(i), "ev_social") == 0;
    EXPECT_EQ(seen, 2);
    AddRealConstant("ev_social", 999);
    EXPECT_EQ(Value("EV_SOCIAL"), 999);
}

TEST_F(Constants, ResolveConstantOrAssetPrefersAssetsAndMatchesExactly) {
    RegisterBuiltinConstants();
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNDEFINED;
    EXPECT_TRUE(ResolveConstantOrAsset("c_red", &out));
    EXPECT_EQ(out.val, 255);
    EXPECT_FALSE(ResolveConstantOrAsset("C_RED", &out));  // byte for byte, unlike FindConstant
    // A miss still writes the output: it becomes a real -1, replacing the 255 left by the call
    // that succeeded.
    EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(out.val, -1);
    EXPECT_FALSE(ResolveConstantOrAsset("spr_nothing", &out));
    EXPECT_EQ(out.val, -1);
    // The lookup answers -1 for a name that is no asset. For c_red it gives 7, which wins over the
    // constant's 255.
    Constants_SetAssetLookup([](const char* name) { return std::strcmp(name, "c_red") == 0 ? 7 : -1; });
    EXPECT_TRUE(ResolveConstantOrAsset("c_red", &out));
    EXPECT_EQ(out.val, 7);
}

TEST_F(Constants, OptionConstantsAreTrimmedZeroAndStopAtTheFirstBadName) {
    const OptionConstant good[] = {{"  SPEED\t", "42"}, {"_x1", "hello"}};
    Constants_SetOptionConstants(good, 2);
    EXPECT_TRUE(Code_Constant_Prepare());
    EXPECT_EQ(Value("SPEED"), 0);  // the value text is not used
    EXPECT_EQ(Value("_x1"), 0);

    const OptionConstant bad[] = {{"first", "1"}, {" 1abc ", "2"}, {"never", "3"}};
    Constants_SetOptionConstants(bad, 3);
    StdCapture capture(STDERR_FILENO);
    // The result is kept in a local so that the capture is stopped before anything is checked.
    bool ok = Code_Constant_Prepare();
    std::string shown = capture.Stop();
    EXPECT_FALSE(ok);
    // The two blanks after 1abc are intended: the leading blank of the name is gone by then, but
    // its trailing one is still in the message.
    EXPECT_NE(shown.find("Constant name 1abc  is not valid."), std::string::npos) << shown;
    EXPECT_NE(FindConstant("first"), nullptr);  // the entries before it stay
    EXPECT_EQ(FindConstant("never"), nullptr);
}

TEST_F(Constants, ExtensionConstantsUseTheIdentifierRule) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Surrounding blanks are dropped before the rule applies, so a text of blanks alone fails like
    // an empty one. A single underscore is enough for a name, but a leading digit is not.
    const Case cases[] = {{"ext_a", true}, {" Ext_B9 ", true}, {"", false}, {"   ", false},
                          {"9lives", false}, {"has space", false}, {"dash-ed", false}, {"_", true}};
    for (const Case& c : cases) {
        StdCapture capture(STDERR_FILENO);
        EXPECT_EQ(DefineExtensionConstant(c.text), c.ok) << "'" << c.text << "'";
    }
    EXPECT_EQ(Value("Ext_B9"), 0);
}

TEST_F(Constants, FreeConstantsReleasesStringValues) {
    RValue s;
    s.v64 = 0;
    s.flags = 0;
    s.kind = VALUE_UNDEFINED;
    RValue_SetString(&s, "text");
    AddConstant("named_text", &s);
    // One reference belongs to s and one to the registry's copy. FreeConstants must give back only
    // its own, which leaves s usable until RValue_Free.
    EXPECT_EQ(s.pRefString->RefCount(), 2);
    FreeConstants();
    EXPECT_EQ(s.pRefString->RefCount(), 1);
    EXPECT_EQ(Constants_Count(), 0);
    EXPECT_EQ(FindConstant("named_text"), nullptr);
    RValue_Free(&s);
}
