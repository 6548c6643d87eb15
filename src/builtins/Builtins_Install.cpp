// The one list of the player's builtin families and the group each registers in. The runner
// walks the groups in their fixed order at every start-up pass; within a group the families
// register in the order listed here, so the builtin table's indices stay as the game expects.
#include "builtins/Builtins.h"

#include "builtins/Function_File.h"
#include "builtins/Function_Graphics.h"
#include "builtins/Function_Layer.h"
#include "builtins/Function_Misc.h"
#include "builtins/Function_Network.h"
#include "builtins/Function_Steam.h"
#include "builtins/Motion_Planners.h"
#include "builtins/PlatformFunctions.h"
#include "game/HighScore.h"
#include "game/Options.h"
#include "game/StartUp.h"
#include "motion/Motion_State.h"

namespace {

// The start-up step announced as "Action..": nothing to register.
void RegisterNoActions() {}

struct Family {
    const char* group;
    void (*registerFamily)();
};

const Family kFamilies[] = {
    {"HighScore..", HighscoreLoad},
    {"Game..", Builtins_RegisterInstance},
    {"Game..", Builtins_RegisterRoomGame},
    {"Game..", Builtins_RegisterCollision},
    {"Game..", Builtins_RegisterPosition},
    {"Game..", Builtins_RegisterMotion},
    {"Game..", Builtins_RegisterPathFollowing},
    {"Game..", Builtins_RegisterMotionPlanning},
    {"Game..", Builtins_RegisterGameRequests},
    {"Graphic..", Builtins_RegisterGraphics},
    {"Graphic..", Builtins_RegisterSurface},
    {"Graphic..", Builtins_RegisterWindow},
    {"Graphic..", Builtins_RegisterSkeleton},
    {"Graphic..", Builtins_RegisterText},
    {"Graphic..", Builtins_RegisterSpriteInfo},
    {"Graphic..", Builtins_RegisterFontInfo},
    {"File..", Builtins_RegisterFile},
    {"3D..", Builtins_RegisterMatrix},
    {"3D..", Builtins_RegisterGpu},
    {"3D..", Builtins_RegisterLighting},
    {"Resource..", Builtins_RegisterAsset},
    {"Resource..", Builtins_RegisterPath},
    {"Resource..", Builtins_RegisterResource},
    {"Resource..", Builtins_RegisterSequence},
    {"Resource..", Builtins_RegisterAnimCurve},
    {"Resource..", Builtins_RegisterSprite},
    {"Resource..", Builtins_RegisterFont},
    {"Resource..", Builtins_RegisterFx},
    {"Resource..", Builtins_RegisterTextureGroup},
    {"Interaction..", Builtins_RegisterInteraction},
    {"Particle..", Builtins_RegisterParticle},
    {"Math..", Builtins_RegisterMathGroup},
    {"Action..", RegisterNoActions},
    {"DS..", Builtins_RegisterDs},
    {"Misc..", Builtins_RegisterMisc},
    {"Misc..", Builtins_RegisterTxl},
    {"Sound..", Builtins_RegisterAudio},
    {"Physics..", Builtins_RegisterPhysics},
    {"Gamepad..", Builtins_RegisterGamepad},
    {"Buffers..", Builtins_RegisterBuffer},
    {"Buffers..", Builtins_RegisterBufferAsync},
    {"Buffers..", Builtins_RegisterVertex},
    {"Networking..", Builtins_RegisterNetwork},
    {"Shaders..", Builtins_RegisterShader},
    {"Shaders..", Builtins_RegisterVertexFormat},
    {"Shaders..", InitSteamFunctions},
    {"Shaders..", Builtins_RegisterPush},
    // The platform registration (purchases, the platform builtins, the other platforms' stubs, the
    // runtime's internal builtins), then the Windows store.
    {"Ondrel..", InitPlatformFunctions},
    {"Ondrel..", Builtins_RegisterWinStore},
    // The layer functions come after every group.
    {kRegistrarGroupLast, Builtins_RegisterLayer},
};

// The builtin-variable families. Their ids are the machine's fixed order, whatever the order here.
void (*const kVariableFamilies[])() = {
    Builtins_RegisterPhysicsVariables,
    Builtins_RegisterGameStateVariables,
    Builtins_RegisterInputVariables,
    Builtins_RegisterRoomVariables,
};

}  // namespace

void Builtins_RegisterVariables() {
    for (void (*registerFamily)() : kVariableFamilies) registerFamily();
}

void Builtins_Install() {
    // Once a process: the runner keeps what is handed to it for every game it runs.
    static bool installed = false;
    if (installed) return;
    installed = true;
    Builtins_RegisterVariables();
    Builtins_InstallAssetLookup();
    Builtins_InstallTilesetTextures();
    // The cameras register during subsystem initialisation, ahead of every group.
    StartUp_AddSubsystemRegistrar(Builtins_RegisterCamera);
    for (const Family& f : kFamilies) StartUp_AddRegistrar(f.group, f.registerFamily);
    StartUp_AddFamilyShutdown(Motion_ResetState);
    StartUp_AddFamilyShutdown(FileFunctions_Shutdown);
    // What the runner asks of the platform and display families: their shutdown, and the
    // orientations options.ini allows.
    StartUp_SetPlatformShutdown(PlatformFunctions_Shutdown);
    Options_SetOrientationsHook(Display_SetOrientations);
}
