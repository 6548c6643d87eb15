#include "world/Event_Stages.h"
#include "world/Object_Main.h"
#include "game/HighScore.h"


void HandleKeyboard() {}
void HandleJoystick() {}
void HandleMouse() {}

void HighScore_SetDefaults() {}
void HighScore_Load() {}
void HighScore_Save() {}
void Object_ShutdownHook() {}
