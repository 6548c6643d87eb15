// Every builtin of the install list called with a struct as self, inside a running game: a struct's
// constructor, method or with-block runs with the struct as self, and no builtin may take it for an
// instance. A test builtin, called from an instance's create event with a fresh struct, calls every
// other builtin once per plausible argument pattern, with the instance and then the struct as
// other, and keeps the text of each error raised. The run must end without a crash (the sanitizer
// build also checks every member access); the builtins that act on their caller must refuse with
// their error and change nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/GameMain.h"
#include "game/StartUp.h"
#include "gamepack/Description.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/JS_Runtime.h"
#include "runtime/PropertyMap.h"
#include "support/BuiltinCall.h"
#include "support/StdCapture.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

#ifdef TARVEX_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr const char* kSweepName = "test_struct_self_sweep";

// Left out of the sweep, each for its reason. Everything else is called.
const std::map<std::string, std::string> kSkipped = {
    {kSweepName, "the sweep itself"},
    {"game_end", "ends the game"},
    {"game_restart", "restarts the game: the start-up pass would run again inside the sweep"},
    {"game_load", "replaces the running game with a saved one"},
    {"game_load_buffer", "replaces the running game with a saved one"},
    {"game_change", "switches the player to another game"},
    {"object_delete", "deletes the sweeper's own object, whose create event is running the sweep: the event's code "
                      "would be freed under it"},
    {"url_open", "starts another program (the desktop's URL handler)"},
    {"url_open_ext", "starts another program (the desktop's URL handler)"},
    {"url_open_full", "starts another program (the desktop's URL handler)"},
    {"@@try_hook@@", "pushes a handler frame onto the running code's try stack, which the sweep's caller would then unwind into"},
    {"@@try_unhook@@", "pops the running code's own try frame"},
    {"@@finish_catch@@", "ends the running code's catch block"},
    {"@@finish_finally@@", "ends the running code's finally block"},
    {"@@throw@@", "throws through the running code's frames"},
};

// One call of a builtin whose result or error a test looks at.
struct Probe {
    const char* name;
    std::vector<double> args;
    const char* error;  // the text raised with a struct as self
};

// The builtins that act on their caller, each with plausible arguments: with a struct as self
// each raises its error and changes nothing.
const std::vector<Probe> kProbes = {
    {"motion_set", {90, 2}, "current self is not an instance"},
    {"motion_add", {0, 2}, "current self is not an instance"},
    {"instance_destroy", {}, "not an instance"},
    {"instance_destroy", {-1}, "not an instance"},
    {"instance_change", {1, 1}, "not an instance"},
    {"instance_copy", {1}, "current self is not an instance"},
    {"instance_deactivate_object", {-1}, "current self is not an instance"},
    {"instance_activate_object", {-1}, "current self is not an instance"},
    {"mp_grid_add_instances", {0, -1, 0}, "current self is not an instance"},
    {"distance_to_point", {1, 1}, "current self is not an instance"},
    {"distance_to_object", {1}, "current self is not an instance"},
    {"place_snapped", {16, 16}, "current self is not an instance"},
    {"move_wrap", {1, 1, 0}, "current self is not an instance"},
    {"move_random", {16, 16}, "current self is not an instance"},
    {"move_towards_point", {10, 10, 2}, "current self is not an instance"},
    {"mp_linear_step", {10, 10, 2, 0}, "current self is not an instance"},
    {"mp_potential_step", {10, 10, 2, 0}, "current self is not an instance"},
    {"path_start", {0, 1, 0, 0}, "current self is not an instance"},
    {"path_end", {}, "current self is not an instance"},
    {"place_meeting", {0, 0, 1}, "current self is not an instance"},
    {"physics_apply_torque", {1}, "current self is not an instance"},
};

struct SweepRecord {
    bool ran = false;
    int32_t calls = 0;
    int32_t total = 0, skipped = 0;  // the table's builtins, and those of them left out
    std::vector<std::string> called;  // each name once
    std::vector<std::pair<std::string, std::string>> probeErrors;  // (name, error text)
    std::vector<std::string> changed;  // what a probe changed
    int32_t instancesBefore = -1, instancesAfter = -1;
};
SweepRecord s_record;
bool s_sweepRegistered = false;  // only the sweep's own pass registers the test builtin

// Calls the handler and gives back the text of the error it raised ("" when none).
std::string CallCatching(BuiltinHandler handler, CInstance* self, CInstance* other, std::vector<RValue>& args) {
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    std::string error;
    try {
        handler(result, self, other, int(args.size()), args.data());
    } catch (const KQTXLException& e) {
        error = RaisedMessage(e);
    }
    if (g_VMUnwindState.pending) {
        g_VMUnwindState.pending = false;
        RValue_Free(&g_VMUnwindState.exception);
        g_VMUnwindState.exception.kind = VALUE_UNDEFINED;
        if (error.empty()) error = "<thrown>";
    }
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return error;
}

std::vector<RValue> Reals(const std::vector<double>& numbers) {
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&args[i], numbers[i]);
    return args;
}

int32_t MemberCount(KQObjectBase* obj) { return obj->m_propertyMap ? int32_t(obj->m_propertyMap->Count()) : 0; }

int32_t RoomInstanceCount() { return g_CurrentRoom ? g_CurrentRoom->active.count + g_CurrentRoom->inactive.count : -1; }

// What the caller's state is made of, for the probes' "nothing changed".
std::string InstanceState(const CInstance* inst) {
    char text[256];
    std::snprintf(text, sizeof text, "%d %d %g %g %g %g %g %g %u", inst->m_id, inst->m_objectIndex, inst->m_x, inst->m_y,
                  inst->m_speed, inst->m_direction, inst->m_hspeed, inst->m_vspeed, inst->m_instFlags);
    return text;
}

void F_Sweep(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    static bool running = false;
    if (running || argc < 1 || RValue_Kind(&args[0]) != VALUE_OBJECT) return;  // instances made by the sweep
    running = true;
    CInstance* instance = Instance_Of(self);
    KQObjectBase* structObject = args[0].pObj;
    CInstance* structSelf = JS_AsInstance(structObject);
    // Thrown script exceptions come back to the sweep as raised errors, never to the event's code.
    auto selectHandler = g_JSVMHooks.selectHandler;
    g_JSVMHooks.selectHandler = nullptr;

    // The probes first, while the room is as the game made it.
    s_record.instancesBefore = RoomInstanceCount();
    for (const Probe& probe : kProbes) {
        BuiltinHandler handler = FindBuiltinHandler(probe.name);
        if (!handler) {
            s_record.probeErrors.emplace_back(probe.name, "<not registered>");
            continue;
        }
        const int32_t members = MemberCount(structObject);
        const int32_t count = RoomInstanceCount();
        const std::string state = InstanceState(instance);
        std::vector<RValue> values = Reals(probe.args);
        s_record.probeErrors.emplace_back(probe.name, CallCatching(handler, structSelf, instance, values));
        if (MemberCount(structObject) != members) s_record.changed.push_back(std::string(probe.name) + ": struct members");
        if (RoomInstanceCount() != count) s_record.changed.push_back(std::string(probe.name) + ": room instances");
        if (InstanceState(instance) != state) s_record.changed.push_back(std::string(probe.name) + ": other instance");
    }
    s_record.instancesAfter = RoomInstanceCount();

    // Then every builtin: arguments all -1 (self as a target), all 0, all 1 (the first assets, a true
    // flag) and all the text "a", of the registered count (1 to 3 for any count), with the instance
    // and then the struct as other.
    const int32_t total = BuiltinFunctionCount();
    s_record.total = total;
    for (int32_t id = 0; id < total; ++id) {
        const std::string name = BuiltinFunctionName(id);
        if (kSkipped.count(name)) {
            ++s_record.skipped;
            continue;
        }
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t registered = 0;
        GetBuiltinRecord(id, &record, &handler, &registered);
        if (!handler) continue;
        s_record.called.push_back(name);
        for (CInstance* other : {instance, structSelf}) {
            for (int pattern = 0; pattern < 4; ++pattern) {
                const int32_t first = registered < 0 ? 1 : registered, last = registered < 0 ? 3 : registered;
                for (int32_t n = first; n <= last; ++n) {
                    std::vector<RValue> values = Reals(std::vector<double>(size_t(n), double(pattern - 1)));
                    if (pattern == 3)
                        for (RValue& v : values) RValue_SetString(&v, "a");
                    CallCatching(handler, structSelf, other, values);
                    ++s_record.calls;
                }
            }
        }
    }
    g_JSVMHooks.selectHandler = selectHandler;
    s_record.ran = true;
    running = false;
}

void RegisterSweep() {
    if (s_sweepRegistered) RegisterBuiltin(kSweepName, F_Sweep, 1, 0);
}

std::string ScratchDir() {
    char path[] = "/tmp/tarvex-struct-sweep-XXXXXX";
    const char* made = mkdtemp(path);
    return made ? made : "/tmp";
}

// The sweep's game: a solid wall and a sweeper (sprite 0, objects 0 and 1, path 0, room 0); the
// sweeper's create event makes a struct, hands it to the sweep and then ends the game.
constexpr const char* kGame = R"(header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "sweeper_create" sweeper_create
end
variables 17
  globals 0
  instances 1
end
functions 17
end
paths
  path "pth_line" closed false
  point 0 0
  point 300 0
end
objects 17
  object "obj_wall" sprite 0 solid true
  object "obj_sweeper" sprite 0
  event create code 0
end
rooms 17
  room "rm_sweep"
  instance 0 40 40 100001
  instance 1 100 100 100002
end
strings
asm sweeper_create
  call.i "@@NewObject@@" 0
  pop.v.v self.held
  push.v self.held
  call.i test_struct_self_sweep 1
  popz.v
  call.i game_end 0
  popz.v
end
)";

TEST(StructSelfSweep, NoBuiltinTakesAStructSelfForAnInstance) {
    const std::string dir = ScratchDir();
    // The save area and settings of the run stay in the scratch folder.
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    const std::vector<uint8_t> packed = gamepack::BuildFromDescription(kGame, ".").bytes;
    const std::string game = dir + "/game.win";
    {
        std::ofstream f(game, std::ios::binary);
        f.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    }
    static const bool added = (StartUp_AddRegistrar(kRegistrarGroupLast, RegisterSweep), true);
    (void)added;
    s_sweepRegistered = true;
    s_record = SweepRecord{};
    // Not headless: the game ends as a game does (game_end after the sweep), so everything the
    // sweep made is released by the game's end.
    const std::string command = "tarvex -game \"" + game + "\" -output \"" + dir + "/out.log\" -debugoutput \"" + dir +
                                "/debug.log\"";
    {
        StdCapture out;  // standard error stays: a sanitizer's report of the run must be seen
#ifdef TARVEX_SANITIZE
        // The run's memory errors are the sweep's business, its leaks not: a sound stream or play
        // queue the sweep makes is never freed by the shutdown, nor is a request (a dialog, a
        // grouped save or load) still waiting when the game ends, whose list the file family's
        // shutdown drops. Both are faults apart from the caller's.
        __lsan::ScopedDisabler leaksApart;
#endif
        WinMain(command.c_str());
    }
    s_sweepRegistered = false;
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    ASSERT_TRUE(s_record.ran);
    // Every builtin of the table but the skipped ones was called, each with at least eight argument sets.
    EXPECT_GT(s_record.total, 1000);
    EXPECT_EQ(int32_t(s_record.called.size()), s_record.total - s_record.skipped);
    EXPECT_GE(s_record.calls, 8 * int32_t(s_record.called.size()));
    ASSERT_EQ(s_record.probeErrors.size(), kProbes.size());
    for (size_t i = 0; i < kProbes.size(); ++i) {
        EXPECT_EQ(s_record.probeErrors[i].second, kProbes[i].error) << kProbes[i].name << " #" << i;
    }
    EXPECT_EQ(s_record.changed, std::vector<std::string>{});
    EXPECT_EQ(s_record.instancesAfter, s_record.instancesBefore);
    EXPECT_EQ(s_record.instancesBefore, 2);
}

}  // namespace
