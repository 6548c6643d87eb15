#include "world/Object_Main.h"


void Object_ShutdownHook() {}
