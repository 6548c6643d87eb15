#include "world/Object_Main.h"
#include "game/HighScore.h"


void HighScore_SetDefaults() {}
void HighScore_Load() {}
void HighScore_Save() {}
void Object_ShutdownHook() {}
