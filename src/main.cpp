// Program entry of the player: everything it does lives in the game loop's entry.
#include "game/GameMain.h"

int main(int argc, char** argv) { return Game_Main(argc, argv); }
