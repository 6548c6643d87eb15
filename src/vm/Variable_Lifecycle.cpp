// Start-up and shutdown of the builtin-variable registry and the global-declared table. These
// three entry points live alone in this file on purpose: while the game loop still carries its
// own placeholders of them, this object is simply not linked into the player, and nothing else
// in the machine calls them.
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Global.h"

void InitBuiltinVariables() {
    BuiltinVariable_InitTable();
    RegisterInstanceBuiltinVariables();
    RegisterGlobalBuiltinVariables();
    BuiltinVariable_InstallLookup();
}

void FreeBuiltinVariables() {
    BuiltinVariable_FreeTable();
    GlobalDeclaredTable_Resize(0);
}

void InitGlobalDeclaredTable() { GlobalDeclaredTable_Resize(kGlobalDeclaredInitialCount); }
