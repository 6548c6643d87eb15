// Backgrounds and fonts, as their callers use them until those modules land (src/stand_ins.txt;
// the least code lives in src/standins/Neighbours.cpp).
#pragma once

void Background_InitTextures();
void Background_Free();
void Font_Free();
void Background_Init();
void Font_Init();

#include <cstdint>

// Backgrounds (tile sets in newer-format games) and fonts by name: the index of the first whose
// name equals the text exactly, or -1; by index: whether it exists, its name ("<undefined>" when
// none).
int32_t Background_Find(const char* name);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Font_Find(const char* name);
bool Font_Exists(int32_t index);
const char* Font_GetName(int32_t index);
