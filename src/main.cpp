// Program entry of the player: the builtin families and the debugger server are handed to the
// runner, then everything else lives in the game loop's entry.
#include "builtins/Builtins.h"
#include "debug/server/DebugServer.h"
#include "game/GameMain.h"

int main(int argc, char** argv) {
    Builtins_Install();
    Debugger_Install();
    return Game_Main(argc, argv);
}
