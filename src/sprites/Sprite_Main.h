// The sprite registry: the one table through which the system reaches a sprite; a sprite index is
// a slot of it. Slots are filled from the SPRT chunk, appended by run-time operations and never
// reused: deleting a sprite leaves an empty slot. Every sprite in a slot has its index and name
// fields set to that slot; the name map's keys are the slots' own name strings. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sprites/Sprite_Class.h"

extern int32_t g_SpriteCount;
extern CSprite** g_SpriteItems;
extern char** g_SpriteNames;

// Null when the index is out of range or the slot is empty.
inline CSprite* Sprite_Get(int32_t index) {
    return index >= 0 && index < g_SpriteCount ? g_SpriteItems[index] : nullptr;
}
inline bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }
// The index stored under the name, or -1.
int32_t Sprite_Find(const char* name);
// The slot's name, "<undefined>" for an empty slot or an index out of range.
const char* Sprite_GetName(int32_t index);
int32_t Sprite_Count();
int32_t Sprite_CountExisting();

// Empties the registry and the name map (before a data file is loaded).
void Sprite_Init();
// Fills the registry from the SPRT chunk body ({count, record offsets}, offsets from the image
// start). False, with the reason, when the list or a record does not fit the image.
bool SPRT_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, bool newerFormat,
               std::string* error);
// Re-creates the frame textures of run-time frames (start-up, after a device reset).
void Sprite_InitTextures();
// Frees every sprite and name (shutdown).
void Sprite_Free();

// ---- run-time sprites ----
// A new slot "__newsprite<index>" holding an empty sprite.
int32_t Sprite_AddEmpty();
// A new slot "__newsprite<index>" holding a copy of `source` (sprites built in code).
int32_t Sprite_AddCopy(const CSprite& source);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
bool Sprite_Delete(int32_t index);

// ---- page entries as texture values ----
// Whether a pointer is a frame's page entry of some sprite in the registry (a script's texture
// value is followed only then). Constant time between changes.
bool Sprite_IsPageEntry(const void* pointer);
// A sprite's page entries changed (loaded, copied, cleared, frames replaced): the next question
// rebuilds the set. Every code that changes a sprite's pageEntries calls it.
void Sprite_PageEntriesChanged();
