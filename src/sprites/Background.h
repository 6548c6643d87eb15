// Backgrounds, as their callers use them until that module lands (src/stand_ins.txt; the least
// code lives in src/standins/). Fonts live in gfx/Font.h.
#pragma once

void Background_InitTextures();
void Background_Free();
void Background_Init();

#include <cstdint>

// Backgrounds (tile sets in newer-format games) by name: the index of the first whose name
// equals the text exactly, or -1; by index: whether it exists, its name ("<undefined>" when
// none).
int32_t Background_Find(const char* name);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);
