// The high-score table: its defaults, loaded at start-up in the "HighScore.." group and saved at
// shutdown. Stand-ins until the table lands (src/stand_ins.txt).
#pragma once

void HighScore_SetDefaults();
void HighScore_Load();
void HighScore_Save();
