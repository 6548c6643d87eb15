// Start-up and shutdown: whole passes of the restart loop run in-process on small data files,
// the failure of each preparation step, the exit codes, the run globals and the splash fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/GameFile.h"
#include "game/GameMain.h"
#include "game/RunState.h"
#include "game/StartUp.h"
#include "game/VariableHosts.h"
#include "gamepack/Description.h"
#include "gfx/Font.h"
#include "runtime/RuntimeServices.h"
#include "vm/Script_Main.h"
#include "support/StdCapture.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Hosts.h"

namespace {

std::string ScratchDir() {
    char path[] = "/tmp/tarvex-startup-XXXXXX";
    const char* made = mkdtemp(path);
    return made ? made : "/tmp";
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string U32(uint32_t v) {
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

// A FORM holding the given chunks.
std::string Form(const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string body;
    for (const auto& [tag, bytes] : chunks) body += tag + U32(uint32_t(bytes.size())) + bytes;
    return "FORM" + U32(uint32_t(body.size())) + body;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A game with a header and an empty string table and nothing else, written into `dir`.
std::string EmptyGame(const std::string& dir) {
    std::string game = dir + "/game.win";
    WriteFile(game, Form({{"GEN8", std::string(176, '\0')}, {"STRG", U32(0)}}));
    return game;
}

// Runs one whole process entry on a game file, with the logs in `dir`.
int RunGame(const std::string& dir, const std::string& game, const std::string& extra = "") {
    std::string text = "tarvex -game \"" + game + "\" -headless -output \"" + dir + "/out.log\" -debugoutput \"" + dir +
                       "/debug.log\" " + extra;
    return WinMain(text.c_str());
}

bool Fails() { return false; }

}  // namespace

TEST(StartUpSequence, HeadlessPassRunsEveryStepInOrder) {
    std::string dir = ScratchDir();
    std::string game = EmptyGame(dir);
    StdCapture out;
    EXPECT_EQ(RunGame(dir, game), 0);
    out.Stop();
    std::string trace = ReadAll(dir + "/debug.log");
    const char* order[] = {"Create Error Form", "Ondrel Games Corvane v1.0(999)[r32908]", "CorvaneLoadGame: ",
                           "Get Resolution", "Get Header Information", "InitTXLFunctions", "HighScore..Game..",
                           "Ondrel..Fini", "Create Window", "Init Graphics", "GR_D3D_Init()", "IO Init",
                           "Process Messages", "Splash!", "Start Frame", "Part Create Textures",
                           "Debug Init Remote Interface", "VM Init", "Create Load Form", "Do The Work",
                           "LoadGameData()", "initialise everything!", "Process Chunk: GEN8   176  (0.00MB)",
                           "PrepareGame()", "Extension_Prepare() ", "Code_Constant_Prepare() ", "Script_Prepare() ",
                           "TimeLine_Prepare() ", "Object_Prepare() ", "Room_Prepare() ", "InitGraphics() ",
                           "Finished PrepareGame() ", "Run_Start"};
    size_t at = 0;
    for (const char* line : order) {
        size_t found = trace.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found + 1;
    }
    EXPECT_NE(ReadAll(dir + "/out.log").find("Entering main loop."), std::string::npos);
    // Headless: the run is left set, so no game end ran.
    EXPECT_EQ(g_Running, 1);
}

// Loading the game file fixes working_directory (once, traced), and start-up leaves the builtin
// variables reading the run's own state instead of the machine's fallback storage.
// A quit (SIGINT, SIGTERM, the window's close) that comes while the game still starts is kept
// until the game runs: the first room starts, then the game ends before its first frame instead
// of the request being dropped and the game running on.
TEST(StartUpSequence, AQuitDuringStartUpEndsTheGameBeforeItsFirstFrame) {
    std::string dir = ScratchDir();
    std::string game = EmptyGame(dir);
    StdCapture out;
    PostQuitToMainWindow();
    std::string text = "tarvex -game \"" + game + "\" -output \"" + dir + "/out.log\" -debugoutput \"" + dir +
                       "/debug.log\"";
    EXPECT_EQ(WinMain(text.c_str()), 0);
    out.Stop();
    EXPECT_NE(ReadAll(dir + "/out.log").find("Entering main loop."), std::string::npos);
    const std::string trace = ReadAll(dir + "/debug.log");
    EXPECT_NE(trace.find("Main loop ended after 0 frames."), std::string::npos) << trace;
    EXPECT_EQ(g_Running, 0);
}

TEST(StartUpSequence, LoadFixesTheWorkingDirectoryAndServesEveryBuiltinVariable) {
    std::string dir = ScratchDir();
    std::string game = EmptyGame(dir);
    WorkingDirectory_Reset();  // once per process: forget one an earlier test in this process fixed
    StdCapture out;
    EXPECT_EQ(RunGame(dir, game), 0);
    out.Stop();
    EXPECT_EQ(std::string(WorkingDirectory()), dir + "/");
    EXPECT_NE(ReadAll(dir + "/debug.log").find("####!!!!$$$$$$ pwd - " + dir + "/\n"), std::string::npos);
    // The next start-up's table: every variable has its family's accessors, reading the run's own
    // state.
    InitBuiltinVariables();
    ASSERT_EQ(BuiltinVariable_Count(), 213);
    for (int32_t id = 0; id < BuiltinVariable_Count(); ++id)
        EXPECT_FALSE(BuiltinVariable_IsPending(id)) << BuiltinVariableName(id);
    g_RunGlobals.score = 4321;
    RValue score{};
    BuiltinVariable_Get(FindBuiltinVariable("score"))->getter(nullptr, kBuiltinNoIndex, &score);
    EXPECT_EQ(score.val, 4321.0);
    g_RunGlobals.score = 0;
    FreeBuiltinVariables();
}

// Every path from native code into scripts (struct text, dispose, the unhandled-exception
// function) and into the game (an instance the collector frees) goes through a runtime service:
// one left on its default makes that path silently do nothing.
TEST(StartUpSequence, APassReplacesEveryRuntimeServiceAndTheGamesHosts) {
    RuntimeServices_SetDefaults();
    ASSERT_STREQ(RuntimeServices_FirstDefault(), "findVariableId");
    std::string dir = ScratchDir();
    std::string game = EmptyGame(dir);
    StdCapture out;
    EXPECT_EQ(RunGame(dir, game), 0);
    out.Stop();
    EXPECT_STREQ(RuntimeServices_FirstDefault(), nullptr);
    // And the hosts through which the machine asks the game, where the game has the answer.
    const std::pair<const char*, bool> hosts[] = {
        {"error: event name", g_ErrorHost.eventName != nullptr},
        {"error: object name", g_ErrorHost.objectName != nullptr},
        {"error: room name", g_ErrorHost.roomName != nullptr},
        {"error: clear input", g_ErrorHost.clearInput != nullptr},
        {"error: quit", g_ErrorHost.postQuit != nullptr},
        {"error: room change", g_ErrorHost.setRoomChangeRequest != nullptr},
        {"error: messages", g_ErrorHost.processMessages != nullptr},
        {"error: global object", g_ErrorHost.globalObject != nullptr},
        {"script preparation: room change", g_ScriptPrepareHost.roomChangeRequest != nullptr},
    };
    for (const auto& [host, installed] : hosts) EXPECT_TRUE(installed) << host;
}

TEST(StartUpSequence, EachPreparationFailureShowsItsTextAndEndsWithOne) {
    int count = 0;
    PrepareStep* steps = PrepareGame_Steps(&count);
    std::vector<std::string> failures;
    for (int i = 0; i < count; ++i)
        if (steps[i].failure) failures.emplace_back(steps[i].failure);
    EXPECT_EQ(failures, (std::vector<std::string>{"Failed to prepare extension packages.", "Failed to define the constants.",
                                                  "Failed to compile the scripts.",
                                                  "Failed to compile the actions in the time lines.",
                                                  "Failed to compile the actions in the objects.",
                                                  "Failed to prepare Sequences"}));
    for (int i = 0; i < count; ++i) {
        if (!steps[i].failure) continue;
        std::string dir = ScratchDir();
        std::string game = dir + "/game.win";
        WriteFile(game, Form({{"GEN8", std::string(176, '\0')}}));
        bool (*saved)() = steps[i].run;
        steps[i].run = Fails;
        StdCapture err(STDERR_FILENO);
        StdCapture out;
        int code = RunGame(dir, game);
        out.Stop();
        std::string shown = err.Stop();
        steps[i].run = saved;
        EXPECT_EQ(code, 1) << steps[i].failure;
        EXPECT_NE(shown.find(steps[i].failure), std::string::npos) << steps[i].failure;
        std::string trace = ReadAll(dir + "/debug.log");
        EXPECT_EQ(trace.find("Run_Start"), std::string::npos) << steps[i].failure;
        EXPECT_EQ(trace.find("Finished PrepareGame()"), std::string::npos) << steps[i].failure;
    }
}

TEST(StartUpSequence, GraphicsFailureStopsAfterInitGraphics) {
    std::string dir = ScratchDir();
    std::string game = dir + "/game.win";
    WriteFile(game, Form({{"GEN8", std::string(176, '\0')}}));
    StartUp_Hooks().initGraphics = Fails;
    StdCapture out;
    EXPECT_EQ(RunGame(dir, game), 1);
    out.Stop();
    std::string trace = ReadAll(dir + "/debug.log");
    EXPECT_NE(trace.find("Init Graphics"), std::string::npos);
    EXPECT_EQ(trace.find("IO Init"), std::string::npos);
    EXPECT_EQ(g_Running, 0);
}

TEST(StartUpSequence, MalformedContainerFailsTheLoad) {
    const std::string cases[] = {
        "FORM" + U32(100) + "GEN8" + U32(0),          // size word larger than the file
        "FORM" + U32(12) + "GEN8" + U32(50) + "abcd",  // chunk running past the end
        "not a data file at all",
    };
    for (const std::string& bytes : cases) {
        std::string dir = ScratchDir();
        std::string game = dir + "/game.win";
        WriteFile(game, bytes);
        StdCapture out;
        EXPECT_EQ(RunGame(dir, game), 1);
        out.Stop();
        std::string trace = ReadAll(dir + "/debug.log");
        EXPECT_NE(trace.find("Failed to load the game"), std::string::npos);
        EXPECT_EQ(trace.find("PrepareGame()"), std::string::npos);
    }
}

TEST(StartUpSequence, ExitHandsOverToASecondGameInTheSameProcess) {
    std::string dir = ScratchDir();
    std::string first = dir + "/first.win";
    std::string second = dir + "/second game.win";
    WriteFile(first, Form({{"GEN8", std::string(176, '\0')}}));
    WriteFile(second, Form({{"GEN8", std::string(176, '\0')}}));
    StdCapture out;
    EXPECT_EQ(RunGame(dir, first, "-exit \"" + second + "\""), 0);
    out.Stop();
    std::string trace = ReadAll(dir + "/debug.log");
    size_t a = trace.find("KQW Game launching. Game file: " + first);
    size_t b = trace.find("KQW Game launching. Game file: " + second);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_EQ(trace.find("KQW Game launching", b + 1), std::string::npos);  // two passes only
}

// The data file is mapped, not copied: the load patches the variable and function chains and
// the room records in the image, and the file is left exactly as it was. A second pass maps the
// same file again and so starts from unpatched bytes: its code runs as the first pass's did.
TEST(StartUpSequence, TheLoadPatchesTheImageButNeverTheFile) {
    const std::vector<uint8_t> packed = gamepack::BuildFromDescription(R"(header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_disc" size 8 8 collision precise frames 1
  mask "..####.." ".######." "########" "########" "########" "########" ".######." "..####.."
end
codes 17
  entry "create" create
end
variables 17
  globals 0
  instances 2
end
functions 17
end
objects 17
  object "obj_counter" sprite 0
  event create code 0
end
rooms 17
  room "rm_only"
  instance 0 0 0 100001
  instance 0 16 16 100002
end
strings
asm create
  push.v self.x
  pushi.e 1
  add.i.v
  pop.v.v self.count
  push.v self.count
  call.i show_debug_message 1
  popz.v
end
)",
                                                                       ".")
                                           .bytes;
    const std::string bytes(packed.begin(), packed.end());
    std::string dir = ScratchDir();
    std::string game = dir + "/game.win";
    WriteFile(game, bytes);
    StdCapture out;
    EXPECT_EQ(RunGame(dir, game, "-exit \"" + game + "\""), 0);
    out.Stop();
    EXPECT_EQ(ReadAll(game), bytes);
    const std::string log = ReadAll(dir + "/out.log");
    // Each pass: both instances show their x + 1.
    size_t at = 0;
    for (const char* line : {"\n1\n", "\n17\n", "\n1\n", "\n17\n"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing " << line << " in:\n" << log;
        ++at;
    }
}

TEST(StartUpSequence, MissingGameEndsWithOne) {
    std::string dir = ScratchDir();
    EXPECT_EXIT(
        {
            StdCapture out;
            RunGame(dir, dir + "/absent.win");
        },
        testing::ExitedWithCode(1), "Unable to find game!!: .*absent.win");
}

TEST(StartUpSequence, NoGameAtAllEndsWithOne) {
    // Without "-game" and without data.win beside the test executable, headless runs end at once,
    // asking for no game and saying nothing.
    EXPECT_EXIT(
        {
            StdCapture out;
            WinMain("tarvex -headless");
        },
        testing::ExitedWithCode(1), "^$");
}

TEST(RunGlobals, DefaultsAndRelease) {
    g_RunGlobals.score = 55;
    RunGlobalsInit();
    EXPECT_EQ(g_RunGlobals.score, 0);
    EXPECT_EQ(g_RunGlobals.lives, -1);
    EXPECT_EQ(g_RunGlobals.health, 100.0);
    EXPECT_EQ(g_RunGlobals.showScore, 1);
    EXPECT_EQ(g_RunGlobals.showLives, 0);
    EXPECT_EQ(g_RunGlobals.cursorSprite, -1);
    EXPECT_EQ(g_RunGlobals.automaticDrawing, 1);
    EXPECT_EQ(g_RunGlobals.appSurfaceId, 0xFEEEDEADu);
    ASSERT_NE(g_RunGlobals.captionScore, nullptr);
    EXPECT_STREQ(g_RunGlobals.captionScore->Text(), "Score: '");
    EXPECT_STREQ(g_RunGlobals.captionLives->Text(), "Lives: ");
    EXPECT_STREQ(g_RunGlobals.captionHealth->Text(), "Health: ");
    RunGlobalsFree();
    EXPECT_EQ(g_RunGlobals.captionScore, nullptr);
    EXPECT_EQ(g_RunGlobals.gameId, 0);
}

TEST(Splash, FitKeepsAspectAndCentres) {
    struct Case {
        float w, h, tw, th;
        SplashRect expected;
    };
    const Case cases[] = {
        {800, 400, 200, 200, {200, 0, 600, 400}},  // wider window: bars left and right
        {400, 800, 200, 200, {0, 200, 400, 600}},  // taller window: bars top and bottom
        {640, 480, 320, 240, {0, 0, 640, 480}},    // same ratio: the whole window
    };
    for (const Case& c : cases) {
        SplashRect r = Splash_Fit(c.w, c.h, c.tw, c.th);
        EXPECT_FLOAT_EQ(r.left, c.expected.left);
        EXPECT_FLOAT_EQ(r.top, c.expected.top);
        EXPECT_FLOAT_EQ(r.right, c.expected.right);
        EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(Splash, NoSplashWithoutFileOrFlag) {
    std::string dir = ScratchDir();
    std::string game = dir + "/game.win";
    WriteFile(game, Form({{"GEN8", std::string(176, '\0')}}));
    StdCapture out;
    EXPECT_EQ(RunGame(dir, game), 0);
    out.Stop();
    EXPECT_FALSE(SplashExists());
    WriteFile(dir + "/splash.png", "png");
    EXPECT_TRUE(SplashExists());  // the bundle area is still the game's directory
}

TEST(DataFile, WellFormedContainers) {
    EXPECT_TRUE(DataFile_IsWellFormed(reinterpret_cast<const uint8_t*>("FORM\0\0\0\0"), 8));
    std::string ok = Form({{"ABCD", "xy"}, {"EMPT", ""}});
    EXPECT_TRUE(DataFile_IsWellFormed(reinterpret_cast<const uint8_t*>(ok.data()), ok.size()));
    std::string shortHeader = "FORM" + U32(3) + "abc";
    EXPECT_FALSE(DataFile_IsWellFormed(reinterpret_cast<const uint8_t*>(shortHeader.data()), shortHeader.size()));
    EXPECT_FALSE(DataFile_IsWellFormed(nullptr, 0));
}

TEST(Scheduler, PeriodBookkeepingAndSleepMargin) {
    StdCapture out;
    EXPECT_EQ(GetSchedulerResolution(), -1);
    SetSchedulerResolution(0);
    EXPECT_EQ(GetSchedulerResolution(), -1);
    SetSchedulerResolution(3);
    EXPECT_EQ(GetSchedulerResolution(), 3);
    SetSchedulerResolution(2);
    EXPECT_EQ(GetSchedulerResolution(), 2);
    EndSchedulerResolution();
    EXPECT_EQ(GetSchedulerResolution(), -1);
    std::vector<std::string> lines = out.Lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"Setting scheduler resolution to 3", "Unsetting previous scheduler resolution of 3",
                                               "Setting scheduler resolution to 2",
                                               "Unsetting previous scheduler resolution of 2"}));
}

// The layer builtins are the last family registered, so they hold the highest builtin ids.
TEST(StartUpSequence, TheLayerBuiltinsAreRegisteredLast) {
    CodeFunction_FreeTable();
    StdCapture out;
    InitTXLFunctions();
    out.Stop();
    const int32_t count = BuiltinFunctionCount();
    int32_t first = -1;
    for (int32_t id = 0; id < count && first < 0; ++id)
        if (std::string(BuiltinFunctionName(id)) == "layer_get_id") first = id;
    ASSERT_GT(first, 0);
    // The graphics family hands its two tile-set queries to the layer registration, which puts
    // them before tileset_get_name.
    EXPECT_EQ(std::string(BuiltinFunctionName(count - 1)), "sequence_instance_exists");
    EXPECT_EQ(count - first, 183);
    int32_t texture = -1, tilesetName = -1;
    for (int32_t id = first; id < count; ++id) {
        if (std::string(BuiltinFunctionName(id)) == "tileset_get_texture") texture = id;
        if (std::string(BuiltinFunctionName(id)) == "tileset_get_name") tilesetName = id;
    }
    EXPECT_EQ(texture + 2, tilesetName);
    for (int32_t id = first; id < count; ++id) {
        const std::string name = BuiltinFunctionName(id);
        // The tile-set builtins of the resource family register among the layer builtins, and so
        // do the tile, tile-map and tile drawing builtins.
        EXPECT_TRUE(name.find("layer") != std::string::npos || name.find("tile") != std::string::npos ||
                    name == "sequence_instance_exists")
            << name;
    }
    EXPECT_EQ(std::string(BuiltinFunctionName(first - 1)).find("layer"), std::string::npos);
    CodeFunction_FreeTable();
}

// Families reach the builtin table only through the registrars: each runs in its group, the
// groups in their fixed order, a group's families in the order they were handed over, the last
// group after every announced one, on every start-up pass.
std::vector<std::string> s_registered;

TEST(StartUpSequence, RegistrarsRunByGroupInTheOrderHandedOver) {
    StartUp_AddRegistrar(kRegistrarGroupLast, [] { s_registered.push_back("last"); });
    StartUp_AddRegistrar("Misc..", [] { s_registered.push_back("misc"); });
    StartUp_AddRegistrar("Game..", [] { s_registered.push_back("game 1"); });
    StartUp_AddRegistrar("Game..", [] { s_registered.push_back("game 2"); });
    StartUp_AddRegistrar("No such group", [] { s_registered.push_back("never"); });
    CodeFunction_FreeTable();
    StdCapture out;
    InitTXLFunctions();
    InitTXLFunctions();
    out.Stop();
    EXPECT_EQ(s_registered, (std::vector<std::string>{"game 1", "game 2", "misc", "last", "game 1", "game 2", "misc", "last"}));
    CodeFunction_FreeTable();
}
