#include "game/GamePending.h"


void HandleKeyboard() {}
void HandleJoystick() {}
void HandleMouse() {}

void HighScore_SetDefaults() {}
void HighScore_Load() {}
void HighScore_Save() {}
void Object_ShutdownHook() {}
