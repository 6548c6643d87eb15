// Cameras, views and room drawing, as their callers use them until those modules land
// (src/stand_ins.txt; the least code lives in src/standins/Neighbours.cpp).
#pragma once

struct CRoom;

void Room_CreateDefaultCamera();
void Room_ScrollViews(CRoom* room);
void DrawRoom();
void InitCameraFunctions();
void CCameraManager_FreeAll();
void Effects_StepLayerEffects();
