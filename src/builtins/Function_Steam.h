// The Steam builtins' registration ("Shaders.." group, after the vertex formats): the Steam
// client's start attempt runs first.
#pragma once

void InitSteamFunctions();
