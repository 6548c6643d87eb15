// Extension start-up and the init and final functions. PrepareExtensions is the
// "Extension_Prepare" step of the game's preparation: it fills the interface table that every
// library's initialisation export receives and hands it to the extension layer, which defines the
// functions and calls the exports. The walks run every file's init function when the game starts
// and its final function when it ends: a script "txl_Script_<name>" when the game has one, else
// the package's library function of that name. Main thread only.
#pragma once

struct KQCorvaneInterface;

// Always 1: a definition that fails only leaves its function uncallable.
int PrepareExtensions();
// The table in slot order, as the exports receive it.
void Extension_FillInterface(KQCorvaneInterface* table);
// False (after raising the error) when an init or final function is neither a script nor a
// function of its package.
bool CallExtensionInitFunctions();
bool CallExtensionFinalFunctions();
