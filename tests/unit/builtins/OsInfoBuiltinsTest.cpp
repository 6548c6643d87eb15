// The operating-system information builtins through the builtin table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "builtins/Function_Os.h"
#include "builtins/RegistrationCheck.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Map.h"
#include "game/IO_Hosts.h"
#include "game/RunState.h"
#include "platform/MachineId.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"

namespace {

// Checks the operating-system builtins through the function table: the info map, language and
// region, fixed answers, the application surface switches and the pause state. Each test gets a
// fresh temporary directory, which the info test fills with adapter and machine id files and then
// names as the place to read from. Because those paths, the environment and the run globals
// outlive a test, TearDown resets them. TextOf and MapValue unpack string results and map entries
// for the comparisons.
std::string TextOf(BuiltinOutcome o) {
    // The kind is tested first, since pRefString is only meaningful for a string. The text is
    // copied before RValue_Free gives up the reference.
    std::string text = RValue_Kind(&o.result) == VALUE_STRING && o.result.pRefString->Text()
                           ? o.result.pRefString->Text()
                           : "<not a string>";
    RValue_Free(&o.result);
    return text;
}

// Looks a key up through a temporary string value, which is freed again after the search. The
// result points into the map's own entry, so it is valid only as long as that entry; an absent key
// gives null.
const RValue* MapValue(CDS_Map* map, const char* key) {
    RValue k{};
    RValue_SetString(&k, key);
    CDS_Map::Entry* e = map->Find(&k);
    RValue_Free(&k);
    return e ? &e->value : nullptr;
}

class OsInfoBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CodeFunction_FreeTable();
        Builtins_RegisterOsInfo();
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/osinfoXXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override {
        CodeFunction_FreeTable();
        OS_SetMachineIdFiles(nullptr, nullptr);
        OsInfo_SetDrmRoot(nullptr);
        unsetenv("LANG");
        g_RunGlobals.appSurfaceEnabled = 1;
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string m_dir;
};

TEST_F(OsInfoBuiltinsTest, NamesAreRegisteredWithTheirCounts) {
    // A count of -1 accepts a varying number of arguments; os_is_network_connected is later called
    // with one and with none.
    ExpectRegisteredOnce({{"os_get_info", 0}, {"os_get_config", 0}, {"Ondrel_GetConfig", 0}, {"os_get_language", 0},
                          {"os_get_region", 0}, {"os_request_permission", 1}, {"os_check_permission", 1},
                          {"code_is_compiled", 0}, {"get_timer", 0}, {"Ondrel_GetTimer", 0},
                          {"Ondrel_GetPlatform", 0}, {"Ondrel_GetDevice", 0}, {"Ondrel_GetCPUDetails", 0},
                          {"Ondrel_GetSessionKey", 0}, {"os_is_paused", 0}, {"window_has_focus", 0}, {"os_is_network_connected", -1},
                          {"os_powersave_enable", 1}, {"os_lock_orientation", 1},
                          {"application_surface_draw_enable", 1}, {"application_surface_enable", 1},
                          {"application_surface_is_enabled", 0}, {"application_get_position", 0},
                          {"extension_stubfunc_real", 0}, {"extension_stubfunc_string", 0}});
}

TEST_F(OsInfoBuiltinsTest, InfoMapHoldsAdapterIdsAndAStableMachineId) {
    mkdir((m_dir + "/card0").c_str(), 0700);
    mkdir((m_dir + "/card0/device").c_str(), 0700);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the builtin reads it. The hex text must come back as a number: 0x10de is 4318.
    std::ofstream(m_dir + "/card0/device/vendor") << "0x10de\n";
    std::ofstream(m_dir + "/card0/device/device") << "0x1c82\n";
    OsInfo_SetDrmRoot(m_dir.c_str());
    std::ofstream(m_dir + "/machine-id") << "0123456789abcdef0123456789abcdef\n";
    // The second path does not exist, so the id has to come from the first file.
    OS_SetMachineIdFiles((m_dir + "/machine-id").c_str(), (m_dir + "/none").c_str());

    std::string udids[2];
    // Asks twice, with the same machine id file in place, to show that the derived id does not
    // change between calls.
    for (std::string& udid : udids) {
        BuiltinOutcome o = CallBuiltin("os_get_info", {});
        // The builtin returns a map handle as a real, which is turned back into an integer to find
        // the map.
        CDS_Map* map = g_DsMaps.Get(int32_t(o.Real()));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(MapValue(map, "is64bit")->val, 1.0);
        EXPECT_EQ(MapValue(map, "video_adapter_vendorid")->val, 0x10de);
        EXPECT_EQ(MapValue(map, "video_adapter_deviceid")->val, 0x1c82);
        EXPECT_EQ(MapValue(map, "video_adapter_subsysid")->val, 0.0);  // absent file
        for (const char* key : {"video_adapter_revision", "video_adapter_dedicatedvideomemory",
                                "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"}) {
            EXPECT_EQ(MapValue(map, key)->val, 0.0) << key;
        }
        EXPECT_EQ(RValue_Kind(MapValue(map, "video_adapter_description")), VALUE_STRING);
        for (const char* key : {"video_d3d11_device", "video_d3d11_context", "video_d3d11_swapchain"}) {
            EXPECT_EQ(RValue_Kind(MapValue(map, key)), VALUE_PTR) << key;
        }
        const RValue* id = MapValue(map, "udid");
        ASSERT_EQ(RValue_Kind(id), VALUE_STRING);
        udid = id->pRefString->Text();
    }
    EXPECT_EQ(udids[0], udids[1]);
    // 36 characters is the length of a UUID in text form: 32 hex digits and four dashes.
    EXPECT_EQ(udids[0].size(), 36u) << udids[0];
    EXPECT_EQ(udids[0].find("0123456789abcdef"), std::string::npos) << "never the raw id";

    // With neither file present the entry still exists and holds a fixed text.
    OS_SetMachineIdFiles((m_dir + "/none").c_str(), (m_dir + "/none").c_str());
    BuiltinOutcome o = CallBuiltin("os_get_info", {});
    EXPECT_STREQ(MapValue(g_DsMaps.Get(int32_t(o.Real())), "udid")->pRefString->Text(), "NOT SUPPORTED");
}

TEST_F(OsInfoBuiltinsTest, LanguageRegionAndFixedAnswers) {
    const char* all = std::getenv("LC_ALL");
    const std::string savedAll = all ? all : "";
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both must be gone for LANG to decide.
    // The old LC_ALL was copied first, as unsetenv may invalidate the pointer from getenv.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    // The language is the part before the underscore and the region the part after it, without the
    // encoding: "da" and "DK".
    setenv("LANG", "da_DK.UTF-8", 1);
    EXPECT_EQ(TextOf(CallBuiltin("os_get_language", {})), "da");
    EXPECT_EQ(TextOf(CallBuiltin("os_get_region", {})), "DK");
    // "C" names neither a language nor a region, which gives "--" for the first and an empty text
    // for the second.
    setenv("LANG", "C", 1);
    EXPECT_EQ(TextOf(CallBuiltin("os_get_language", {})), "--");
    EXPECT_EQ(TextOf(CallBuiltin("os_get_region", {})), "");
    if (all) setenv("LC_ALL", savedAll.c_str(), 1);
    EXPECT_EQ(TextOf(CallBuiltin("os_get_config", {})), "Default");
    EXPECT_EQ(TextOf(CallBuiltin("extension_stubfunc_string", {})), "");
    EXPECT_EQ(CallBuiltin("Ondrel_GetPlatform", {}).Real(), 6.0);
    EXPECT_EQ(CallBuiltin("Ondrel_GetDevice", {}).Real(), -1.0);
    EXPECT_EQ(CallBuiltin("os_lock_orientation", {ArgReal(1)}).Real(), 0.0);
    // The answer depends on the machine running the test, so only its independence from the
    // argument is checked.
    EXPECT_EQ(CallBuiltin("os_is_network_connected", {ArgReal(0)}).Real(),
              CallBuiltin("os_is_network_connected", {}).Real());
    const double t0 = CallBuiltin("get_timer", {}).Real();
    EXPECT_GE(CallBuiltin("get_timer", {}).Real(), t0);
}

TEST_F(OsInfoBuiltinsTest, SurfaceEnableIsStrictlyAboveHalfAndKeepsTheSize) {
    g_RunGlobals.appSurfaceWidth = 320;
    g_RunGlobals.appSurfaceHeight = 200;
    // Exactly 0.5 counts as off and 0.51 as on. After switching off, the 320 by 200 size is found
    // in the restore fields.
    CallBuiltin("application_surface_enable", {ArgReal(0.5)});
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled", {}).Real(), 0.0);
    EXPECT_EQ(g_RunGlobals.appSurfaceRestoreWidth, 320);
    EXPECT_EQ(g_RunGlobals.appSurfaceRestoreHeight, 200);
    CallBuiltin("application_surface_enable", {ArgReal(0.51)});
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled", {}).Real(), 1.0);
    CallBuiltin("application_surface_draw_enable", {ArgReal(0.5)});
    EXPECT_EQ(g_RunGlobals.appSurfaceDraw, 0);
    CallBuiltin("application_surface_draw_enable", {ArgReal(1)});
    EXPECT_EQ(g_RunGlobals.appSurfaceDraw, 1);
}

}  // namespace

// Losing the focus to another application pauses exactly the next step: the tick registers the
// pause (os_is_paused 1 for that step) and unregisters it a step later; a second request before
// the tick changes nothing.
TEST_F(OsInfoBuiltinsTest, APauseRequestPausesExactlyTheNextStep) {
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 0.0);
    RequestPauseEvent();
    RequestPauseEvent();
    // A request alone changes nothing visible; the state moves only in the tick.
    EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), 0.0);
    // The first tick starts the pause and the second ends it. The third would show 1 again if the
    // repeated request had been queued.
    const double expected[] = {1, 0, 0};
    for (double paused : expected) {
        PlatformFunctions_Tick();
        EXPECT_EQ(CallBuiltin("os_is_paused", {}).Real(), paused);
    }
    // Compares the whole text, so a second registration or a message from the third tick would
    // fail here.
    EXPECT_EQ(debug.text, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}
