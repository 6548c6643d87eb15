/*
 * Brings the runner up and takes it down again. InitialiseSubsystems installs the hosts, constants
 * and registered families; StartUp then loads the game image, opens the window and graphics, shows
 * the splash, loads the game data, runs the table of prepare steps and starts the run. Failures
 * along the way are passed on through g_StartUpFailed, and runtime errors are caught and reported
 * at the outer functions. Registrars and shutdown callbacks are collected in lists beforehand and
 * called in the order they were added. ShutdownSubsystems frees everything in an order set by
 * which data still points into which.
 */
#include "game/StartUp.h"

#include "game/IO_Hosts.h"
#include "world/Input_Events.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "game/Async_Events.h"
#include "game/CommandLine.h"
#include "game/DebugMessage.h"
#include "game/GameFile.h"
#include "game/GameMain.h"
#include "world/FrameTimer.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/TimeLine.h"
#include "world/Collision_Events.h"
#include "world/DeferredLists.h"
#include "game/Run_Room.h"
#include "game/Run_Main.h"
#include "game/Run_SaveGame.h"
#include "game/HighScore.h"
#include "world/Instance_Iter.h"
#include "gfx/CameraManager.h"
#include "gfx/Font.h"
#include "gfx/Shader.h"
#include "room/Room_LayerDraw.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Text.h"
#include "sprites/Background.h"
#include "io/IO.h"
#include "io/InputQuery.h"
#include "audio/Audio_Assets.h"
#include "sequence/Sequence.h"
#include "motion/Particles.h"
#include "motion/Physics.h"
#include "services/Network.h"
#include "services/Steam.h"
#include "game/Extension_Start.h"
#include "debug/Debug.h"
#include "runtime/GC.h"
#include "vm/Code_Constant.h"
#include "vm/Script_Main.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Global.h"
#include "room/Room_Layers.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "audio/Audio_Main.h"
#include "ds/Buffer_Table.h"
#include "game/RunState.h"
#include "game/Run_Requests.h"
#include "game/Skeleton_Hosts.h"
#include "world/Run_Command.h"
#include "game/VariableHosts.h"
#include "platform/Checksum.h"
#include "platform/Console.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/EmbeddedImages.h"
#include "platform/Files.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "motion/Path_Registry.h"
#include "room/Room_Registry.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Main.h"
#include "world/Object_Main.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"

// Set by StartDebuggerServer when the command line does not ask for debug mode; a value set
// earlier also counts when it does.
bool g_NewDebugger = false;

namespace {

// Only remembers the mode; the vertex writers and the grid checks change when SetReleaseMode is
// called.
bool s_releaseMode = true;

bool LoadGameDataStep() { return LoadGameData(); }

// StartUpSteps calls graphics set-up and data loading through this table, so either can be
// replaced by StartUp_Hooks and put back by StartUp_ResetHooks.
StartUpHooks s_hooks = {InitGraphicsStep, LoadGameDataStep};

// PrepareGame runs these from top to bottom. A null first entry prints no trace line; a null last
// entry means the step's result is ignored, while a text there makes a false result end the
// preparation.
PrepareStep s_prepareSteps[] = {
    {"Extension_Prepare() \n", [] { return PrepareExtensions() == 1; }, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n",
     [] {
         Room_Prepare();
         return true;
     },
     nullptr},
    {nullptr, Sequence_PrepareEventFunctions, "Failed to prepare Sequences"},
    {nullptr,
     [] {
         Audio_PrepareAssets();
         return true;
     },
     nullptr},
};

// The steps as the program starts, which StartUp_ResetHooks puts back.
struct PrepareStepTable {
    // An array cannot be returned by value, but a struct holding one can, which lets the
    // initialiser below build the copy in one go.
    PrepareStep steps[sizeof s_prepareSteps / sizeof s_prepareSteps[0]];
};
// Must stay below s_prepareSteps: globals of one source file are initialised from top to bottom,
// so the copy is taken from a filled table and before other code can change a step.
const PrepareStepTable s_defaultPrepareSteps = [] {
    PrepareStepTable table{};
    for (size_t i = 0; i < sizeof s_prepareSteps / sizeof s_prepareSteps[0]; ++i) table.steps[i] = s_prepareSteps[i];
    return table;
}();

// ---- splash state ----
D3DTexture* s_splashTexture = nullptr;
// Holds the file's bytes only while they belong to this code; once a texture has been made from
// them the texture owns them and this is null.
char* s_splashFile = nullptr;
// Tells DrawSplashFrame(-1) to leave the texture alone when it came from the embedded images.
bool s_splashBuiltin = false;
int s_splashFramesShown = 0;

// The batch's 24-byte format: texture coordinate first, then colour, then position.
struct SplashVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(SplashVertex) == 24, "the splash quad's vertices are 24 bytes");

// Makes the texture on first use and keeps it, so later frames return at once. Header bit 0x10000
// picks the embedded picture and the bundle is then not tried, even if creating the texture fails.
bool SplashTexture() {
    if (s_splashTexture) return true;
    if (g_GameHeader.infoFlags & 0x10000) {
        s_splashTexture = EmbeddedImages_CreateTexture(kBuiltinSplashImage);
        s_splashBuiltin = true;
        return s_splashTexture != nullptr;
    }
    uint32_t size = 0;
    s_splashFile = ReadBundleFile("splash.png", &size);
    if (!s_splashFile) return false;
    TextureInfo info{};
    s_splashTexture = GR_D3D_CreateTextureFromData(s_splashFile, size, &info, 0, 1);
    s_splashBuiltin = false;
    if (s_splashTexture) s_splashFile = nullptr;  // the texture owns the blob now
    return s_splashTexture != nullptr;
}

// Shows five frames, each opened and closed here, with interpolation switched on for the scaled
// picture and the earlier setting put back. The final call with -1 draws nothing and releases what
// the splash loaded.
void RunSplash() {
    bool interpolation = GR_GetInterpolation();
    GR_SetInterpolation(true);
    for (int i = 0; i < 5; ++i) {
        Start_Frame();
        GR_Draw_Clear(0xFF000000u);
        DrawSplashFrame(i);
        End_Frame(true);
        ProcessMessages();
        GR_D3D_FlushBatch();
    }
    GR_SetInterpolation(interpolation);
    DrawSplashFrame(-1);
}

// A nonzero debugDisabled in the header ends this at once. Without debug mode on the command line
// the server is started; with it, only when g_NewDebugger is already set or the game has the newer
// format.
void StartDebuggerServer() {
    if (g_GameHeader.debugDisabled != 0) return;
    bool start;
    if (!CommandLine().debugMode) {
        g_NewDebugger = true;
        start = true;
    } else {
        start = g_NewDebugger || g_GameHeader.newerFormat;
    }
    // An existing debugger is kept, so a second pass through start-up does not open another
    // server.
    if (!start || Debugger_Exists()) return;
    g_ReleaseConsole->Output("Start debug server2\n");
    if (DbgServer_Start()) {
        if (!g_GameHeader.newerFormat) Console_Settings().captureConsole = true;
        DebuggerCreateIPSocket();
        g_WaitForDebugger = true;
    } else {
        g_ReleaseConsole->Output("[DbgServer]Failed\n");
        // Takes down the debugger after a failed start; g_WaitForDebugger is not set on this path,
        // so start-up goes on without one.
        Debugger_Destroy();
    }
}

// The order carries the dependencies: the game image gives the code and the window size, the
// window gives graphics its handle, and graphics must exist before the splash and the particle
// textures. A graphics failure returns at once, whereas a failed load or preparation still reaches
// the skeleton error check at the end.
void StartUpSteps() {
    g_TraceConsole->Output("Create Error Form\n");
    ErrorDialog_Init();
    MemoryManager_Init();
    g_TraceConsole->Output(
        "\n***************************************\n*     Ondrel Games Corvane v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        1, 0, 999, 32908);
    RefString_InitLock();
    Thread_MarkMainThread();

    CorvaneLoadGame();

    g_TraceConsole->Output("Get Resolution\n");
    // Reads the image that CorvaneLoadGame has just loaded, so it cannot move above that call.
    Code_Load(GameImage(), GameImageSize());

    g_TraceConsole->Output("Create Window\n");
    CreateMainWindow(g_GameHeader.windowWidth, g_GameHeader.windowHeight);

    g_TraceConsole->Output("Init Graphics\n");
    if (!s_hooks.initGraphics()) {
        g_StartUpFailed = true;
        return;
    }

    g_TraceConsole->Output("IO Init\n");
    // The record and playback choice is handed over before IO_Init, so that it is already known
    // when input starts.
    IO_SetInputFile(CommandLine().record, CommandLine().playback, CommandLine().inputFile.c_str());
    IO_Init();
    InputEvents_Reset();
    // Sleeps and long script loops keep the window answering.
    Timing_SetMessagePump([] { ProcessMessages(); });

    g_TraceConsole->Output("Process Messages\n");
    ProcessMessages();

    g_TraceConsole->Output("Splash!\n");
    // A headless run skips the splash and with it the pauses between its frames.
    if (!CommandLine().headless && SplashExists()) RunSplash();

    g_TraceConsole->Output("Start Frame\n");
    // Opened only now because each splash frame starts and ends a frame of its own. No matching
    // End_Frame follows in this function.
    Start_Frame();

    g_TraceConsole->Output("Part Create Textures\n");
    Particles_CreateShapeTextures();

    g_TraceConsole->Output("Debug Init Remote Interface\n");
    Debug_Init();

    g_TraceConsole->Output("VM Init\n");
    Breakpoints_Init();

    StartDebuggerServer();

    g_TraceConsole->Output("Create Load Form\n");
    g_TraceConsole->Output("Do The Work\n");
    timeval now{};
    gettimeofday(&now, nullptr);
    // Mixing seconds with microseconds gives two starts within the same second different seeds as
    // a rule.
    std::srand(unsigned(now.tv_sec ^ now.tv_usec));
    Crc32_InitTable();

    // The run starts only when both the data load and PrepareGame succeed; either failure sets
    // g_StartUpFailed and leaves Run_Start uncalled.
    if (!s_hooks.loadGameData()) {
        g_DebugConsole->Output("Failed to load the game\n");
        g_StartUpFailed = true;
    } else {
        InitGlobalDeclaredTable();
        g_TraceConsole->Output("PrepareGame()\n");
        if (!PrepareGame()) {
            g_StartUpFailed = true;
        } else {
            g_TraceConsole->Output("Run_Start\n");
            Run_Start();
            Audio_PostSystemStatus();
        }
    }

    // Bad skeletons do not stop the load where they occur: they are counted, and one error raised
    // here gives the total and the last message.
    int32_t spineErrors = SkeletonLoad_ErrorCount();
    if (spineErrors > 0)
        RaiseRuntimeError(
            "Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
            spineErrors, SkeletonLoad_LastError());
}

}  // namespace

// ---- initialisation ----

void InitPlatform() {
    std::memset(g_PointerInputBlock, 0, sizeof g_PointerInputBlock);
    MemoryManager_Init();
}

void ShutdownGdiplus() {}

void InstallRuntimeServices() {
    // The object runtime names members, calls script functions and raises errors through the
    // virtual machine, so a struct member and a script variable of one name share one id.
    Code_InstallRuntimeServices();
    // Set after the virtual machine's own install call, so these two entries win over anything it
    // put there.
    g_RuntimeServices.releaseInstance = CInstance_ReleaseEngineSide;
    g_RuntimeServices.freePhysicsObject = PhysicsObject_Free;
    // The asset tables that "resource" names, in the order their names are added (a later kind
    // wins a shared name).
    g_JSResourceKinds[JS_RESOURCE_OBJECTS] = {Object_Count, Object_Exists, Object_GetName};
    g_JSResourceKinds[JS_RESOURCE_SPRITES] = {Sprite_Count, [](int32_t i) { return Sprite_Exists(i); }, Sprite_GetName};
    // Sound names are known also when the sound system is off.
    g_JSResourceKinds[JS_RESOURCE_SOUNDS] = {Audio_GetSoundCount, [](int32_t i) { return Audio_GetSoundName(i) != nullptr; },
                                             Audio_GetSoundName};
    // Each entry is a count, an existence test and a name lookup over one asset table; the index
    // passed to the last two is the asset's id in that table.
    g_JSResourceKinds[JS_RESOURCE_BACKGROUNDS] = {Background_Count, Background_Exists, Background_GetName};
    g_JSResourceKinds[JS_RESOURCE_PATHS] = {PathTable_Size, PathTable_Exists, PathTable_GetName};
    g_JSResourceKinds[JS_RESOURCE_FONTS] = {Font_Count, Font_Exists, Font_GetName};
    g_JSResourceKinds[JS_RESOURCE_TIMELINES] = {TimeLine_Count, TimeLine_Exists, TimeLine_GetName};
    g_JSResourceKinds[JS_RESOURCE_SCRIPTS] = {Script_Count, Script_Exists, Script_GetName};
    g_JSResourceKinds[JS_RESOURCE_ROOMS] = {Room_Count, Room_Exists, Room_GetName};
    g_JSResourceKinds[JS_RESOURCE_SHADERS] = {Shader_Count, Shader_Exists, Shader_GetName};
}

namespace {

// The families registered during subsystem initialisation (StartUp_AddSubsystemRegistrar).
std::vector<void (*)()> s_subsystemRegistrars;

}  // namespace

// Runs the families in the order they were added; one added twice is registered twice.
void StartUp_RunSubsystemRegistrars() {
    for (void (*registerFamily)() : s_subsystemRegistrars) registerFamily();
}

// Only stores the function. It has to be added before InitialiseSubsystems to take part in that
// pass, and it stays in the list for a later one.
void StartUp_AddSubsystemRegistrar(void (*registerFamily)()) { s_subsystemRegistrars.push_back(registerFamily); }

// Later steps lean on earlier ones: the runtime services and hosts go in before anything that may
// call through them, and the added families register after the built-in variables are set up. An
// error thrown by a step skips the remaining ones and is reported.
bool InitialiseSubsystems() {
    try {
        MemSetOutOfMemoryCallback(VM_OutOfMemoryCallback);
        InstallRuntimeServices();
        EmbeddedImages_SetTable(g_EmbeddedImageTable);
        Timing_Init();
        Crc32_InitTable();
        InitPlatform();
        InitTempDirectory();
        GR_InitCircleTable();
        GR_InstallSpriteTextureHost();
        GR_InstallBufferSurfaceHost();
        VertexBuffer_InstallBufferHost();
        // Some constants depend on the header flags; at the first start they are still clear,
        // after a restart they hold the previous game's values.
        Constants_SetFlagSources([] { return g_GameHeader.newerFormat; },
                                 StartUp_ExternalCallsLocked);
        // Follows the flag sources, because constants that depend on the header ask them for their
        // values.
        RegisterBuiltinConstants();
        ViewPorts_Init();
        Particles_Init();
        RunGlobalsInit();
        InitBuiltinVariables();
        VariableHosts_Install();
        // These host tables must be filled before StartUp loads data, since the sprite loaders
        // reach the skeleton readers through them.
        IOHosts_Install();
        SkeletonHosts_Install();
        InstanceIter_Install();
        PathTable_Init();
        HighscoreReset();
        DeferredLists_Clear();
        StartUp_RunSubsystemRegistrars();
        Room_InstallCameraHost();
        ProcessMessages();
    } catch (const KQTXLException& e) {
        UncaughtExceptionReport(&e.m_value);
    }
    return true;
}

namespace {

// Keeps the pointer to the group's name, not a copy, so the text must outlive the list; string
// literals do.
struct Registrar {
    const char* group;
    void (*registerFamily)();
};
std::vector<Registrar> s_registrars;
std::vector<void (*)()> s_familyShutdowns;
void (*s_platformShutdown)() = nullptr;

// Compares the text of the names, so equal names from different places match. A group that nobody
// registered for does nothing.
void RunGroup(const char* group) {
    for (const Registrar& r : s_registrars)
        if (std::strcmp(r.group, group) == 0) r.registerFamily();
}

}  // namespace

// Queues the family; it is called when InitTXLFunctions reaches its group. A name outside the
// known groups is stored but never run.
void StartUp_AddRegistrar(const char* group, void (*registerFamily)()) {
    s_registrars.push_back(Registrar{group, registerFamily});
}

// The functions run in the order added, after the code and variable shutdown and before the rooms
// and instances are freed, so they may still find those.
void StartUp_AddFamilyShutdown(void (*shutdown)()) { s_familyShutdowns.push_back(shutdown); }

// There is one slot: a second call replaces the first, and null means nothing is called.
void StartUp_SetPlatformShutdown(void (*shutdown)()) { s_platformShutdown = shutdown; }

// True for the steam command-line option or header bit 0x1000. It is worked out on each call, so
// the answer changes once a game's header has been loaded.
bool StartUp_ExternalCallsLocked() { return CommandLine().steam || (g_GameHeader.infoFlags & 0x1000) != 0; }

// Groups run in the order of kRegistrarGroups, with the last one kept outside that list so that it
// follows them and prints no name.
void InitTXLFunctions() {
    for (const char* group : kRegistrarGroups) {
        g_TraceConsole->Output("%s", group);
        RunGroup(group);
    }
    RunGroup(kRegistrarGroupLast);
    g_TraceConsole->Output("Fini\n");
}

// The one place that keeps the three in step: the remembered flag, the vertex writers and the
// grid's checked mode.
void SetReleaseMode(bool on) {
    s_releaseMode = on;
    SwapVertexWriters(on);
    DsGrid_SetCheckedMode(on);
}
bool GetReleaseMode() { return s_releaseMode; }

// The device has to be up before background and sprite textures can be made. A failed device start
// returns false before any of them is touched.
bool InitGraphicsStep() {
    g_TraceConsole->Output("GR_D3D_Init()\n");
    if (!GR_D3D_Init(MainWindow_Handle(), g_GameHeader.windowWidth, g_GameHeader.windowHeight, g_GameHeader.infoFlags))
        return false;
    g_TraceConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    g_TraceConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    GR_D3D_EndStartUp();
    return true;
}

// A runtime error thrown by a step abandons the steps after it and ends here in the uncaught-error
// report, not in the caller.
void StartUp() {
    try {
        StartUpSteps();
    } catch (const KQTXLException& e) {
        UncaughtExceptionReport(&e.m_value);
    }
}

// Hands out the live table, not a copy: a step changed through it is used by the next PrepareGame,
// until StartUp_ResetHooks restores it.
PrepareStep* PrepareGame_Steps(int* count) {
    *count = int(sizeof s_prepareSteps / sizeof s_prepareSteps[0]);
    return s_prepareSteps;
}

StartUpHooks& StartUp_Hooks() { return s_hooks; }

void StartUp_ResetHooks() {
    s_hooks = {InitGraphicsStep, LoadGameDataStep};
    for (size_t i = 0; i < sizeof s_prepareSteps / sizeof s_prepareSteps[0]; ++i)
        s_prepareSteps[i] = s_defaultPrepareSteps.steps[i];
}

// Audio and the run state are reset before the steps, which fill in what belongs to the new game.
// The first step that fails with a message shows it and stops the rest; the render state is pushed
// only after all have passed.
bool PrepareGame() {
    Audio_Init();
    Run_ResetState();
    for (const PrepareStep& step : s_prepareSteps) {
        if (step.trace) g_TraceConsole->Output("%s", step.trace);
        // The step is called first in the test, so it runs even when it has no failure text.
        if (!step.run() && step.failure) {
            ShowMessageBox(step.failure);
            return false;
        }
    }
    g_TraceConsole->Output("InitGraphics() \n");
    RenderStateManager::PushState();
    g_TraceConsole->Output("Finished PrepareGame() \n");
    return true;
}

// ---- splash ----

bool SplashExists() { return (g_GameHeader.infoFlags & 0x10000) != 0 || BundleFileExists("splash.png"); }

// Centres the picture at its own proportions, leaving bars at the sides or above and below. An 800
// by 400 window (2.0) and a square picture (1.0) give an inset of 800 * (1 - 0.5) / 2 = 200, so
// left is 200 and right is 600; top and bottom stay at 0 and 400.
SplashRect Splash_Fit(float width, float height, float textureWidth, float textureHeight) {
    SplashRect r{0, 0, width, height};
    // Covers the divisions below: a size of zero or less returns the whole window area.
    if (width <= 0 || height <= 0 || textureWidth <= 0 || textureHeight <= 0) return r;
    float window = width / height;
    float texture = textureWidth / textureHeight;
    if (window > texture) {
        float inset = width * (1.0f - texture / window) / 2.0f;
        r.left = inset;
        r.right = width - inset;
    } else if (window < texture) {
        float inset = height * (1.0f - window / texture) / 2.0f;
        r.top = inset;
        r.bottom = height - inset;
    }
    return r;
}

// Only the sign of the index matters: a negative one releases the splash, any other draws the same
// picture.
void DrawSplashFrame(int index) {
    if (index < 0) {
        if (s_splashFile) MemFree(s_splashFile);
        s_splashFile = nullptr;
        // An embedded picture's texture is kept, so SplashTexture finds it again on a later call.
        if (s_splashTexture && !s_splashBuiltin) {
            GR_D3D_FreeTexture(s_splashTexture);
            s_splashTexture = nullptr;
        }
        return;
    }
    if (!SplashTexture()) return;
    float w = float(Window_GetWidth());
    float h = float(Window_GetHeight());
    SplashRect r = Splash_Fit(w, h, float(s_splashTexture->width), float(s_splashTexture->height));
    Matrix projection;
    Matrix_SetOrtho(projection, w, -h, 1.0f, 32000.0f);
    GR_D3D_SetMatrix(1, projection);
    constexpr int kTriangleStrip = 5;
    // Four corners make two triangles as a strip, so they must come in the order top left, top
    // right, bottom left, bottom right. The size 24 has to equal sizeof(SplashVertex).
    auto* v = static_cast<SplashVertex*>(GR_D3D_AllocVertices(kTriangleStrip, s_splashTexture, 24, 4));
    // Without vertex memory the picture is left out, but the pause below still applies.
    if (v) {
        const uint32_t white = 0xFFFFFFFFu;  // alpha 1
        v[0] = {0.0f, 0.0f, white, r.left, r.top, 0.0f};
        v[1] = {1.0f, 0.0f, white, r.right, r.top, 0.0f};
        v[2] = {0.0f, 1.0f, white, r.left, r.bottom, 0.0f};
        v[3] = {1.0f, 1.0f, white, r.right, r.bottom, 0.0f};
    }
    // The first picture goes out without delay and each later one waits half a second, so the
    // first splash of five frames takes about 4 * 500 = 2000 ms.
    if (s_splashFramesShown > 0) SleepMilliseconds(500);
    ++s_splashFramesShown;
}

// ---- shutdown ----

void ShutdownIOAndDebugger() {
    // An error thrown while closing input and output is dropped here so that shutdown can go on,
    // though the profiler's dump is then skipped.
    try {
        IO_Shutdown();
        Profiler_DumpAtExit();
    } catch (const KQTXLException&) {
    }
}

// All steps share one try block, so an error thrown by one of them ends the sequence there and is
// swallowed. A new step belongs before whatever its data points into is freed.
void ShutdownSubsystems() {
    // The scripts are freed below, before the last collection: no dispose may run them.
    g_RuntimeGameRunning = false;
    try {
        Gesture_FreeAll();
        // The platform's part is optional, hence the null test.
        if (s_platformShutdown) s_platformShutdown();
        FreeAllSockets();
        Steam_Shutdown();
        Sequence_FreeAll();
        HighscoreSave();
        FreeConstants();
        FreeBuiltins();
        CodeMain_Shutdown();
        CodeVariable_Shutdown();
        for (void (*shutdown)() : s_familyShutdowns) shutdown();
        // Rooms go first, then the instances, including those carried between rooms, and only then
        // the objects they were made from.
        Room_FreeAll();
        CInstance_DeleteAll();
        Run_FreeCarriedInstances();
        EventLists_Free();
        Object_FreeAll();
        Particles_Shutdown();
        PhysicsFixture_DeleteAll();
        Sprite_ShutdownStub();
        Sprite_Free();
        Support_ShutdownNoOp();
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        // The shader records name the game data's texts: they go with it, whether or not the next
        // game run in this process has shaders of its own.
        Shader_FreeAll();
        GR_D3D_BackEndShutdown();
        Background_Free();
        g_CameraManager.Shutdown();
        GR_Texture_FreeAll();
        Script_Free();
        FreeBuiltinVariables();
        Font_Free();
        GR_Text_Shutdown();
        InputQuery_FreeAll();
        TimeLine_FreeAll();
        // The sound system's assets, voices and sources, before the game data their records
        // point into (the device itself stays open for a restart's next pass).
        Audio_Shutdown();
        FreeGameData();
        Profiler_Shutdown();
        GR_D3D_Shutdown();
        // The window outlives the graphics device, which was created on its handle.
        MainWindow_Destroy();
        GR_D3D_AfterShutdown();
        ShutdownGdiplus();
        FreeAllBuffers();
        // The globals and the data structures let go of their values before the final collection,
        // so that it can reclaim what only they were holding. The collector itself is shut down
        // last.
        GCReleaseGlobals();
        Ds_FreeAll();
        GCCollectAll();
        GCShutdown();
    } catch (const KQTXLException&) {
    }
}
