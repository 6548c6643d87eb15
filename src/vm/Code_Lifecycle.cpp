// The game-preparation and shutdown steps of the function, variable and script tables. They sit
// in an object file of their own so that a program can link the tables without taking these
// entries.
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Script_Main.h"

bool Script_Prepare() { return Script_PrepareTables(); }
void Script_Free() { Script_FreeTables(); }
void FreeBuiltins() { CodeFunction_FreeTable(); }
void CodeVariable_Shutdown() {}
