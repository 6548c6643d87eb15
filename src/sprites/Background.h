// Backgrounds and fonts, as their callers use them until those modules land (src/stand_ins.txt;
// the least code lives in src/standins/Neighbours.cpp).
#pragma once

void Background_InitTextures();
void Background_Free();
void Font_Free();
void Background_Init();
void Font_Init();
