// Program entry of the player: the builtin families are handed to the runner, then everything
// else lives in the game loop's entry.
#include "builtins/Builtins.h"
#include "game/GameMain.h"

int main(int argc, char** argv) {
    Builtins_Install();
    return Game_Main(argc, argv);
}
