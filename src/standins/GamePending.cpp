/*
 * Empty bodies: calling these input handlers or the shutdown hook changes nothing.
 */
#include "world/Event_Stages.h"
#include "world/Object_Main.h"


void HandleKeyboard() {}
void HandleJoystick() {}
void HandleMouse() {}

void Object_ShutdownHook() {}
