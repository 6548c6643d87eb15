// The sprite registry: the one table through which the system reaches a sprite; a sprite index is
// a slot of it. Slots are filled from the SPRT chunk, appended by run-time operations and never
// reused: deleting a sprite leaves an empty slot. Every sprite in a slot has its index and name
// fields set to that slot; the name map's keys are the slots' own name strings. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sprites/Sprite_Class.h"

class HTTP_REQ_CONTEXT;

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
// Re-creates the frame textures and owned page entries of run-time frames (start-up, after a
// device reset).
void Sprite_InitTextures();
// Frees every frame texture, sprite and name (shutdown).
void Sprite_Free();

// ---- run-time sprites ----
// A name beginning "http://" or "https://" (case-sensitive) is a URL: the sprite's slot is
// reserved at once and filled when the download arrives, in the asynchronous stage, which then
// raises the "Image Loaded" event (60) with the map {"filename", "id", "http_status", "status"}.
// A file name is looked for in the save area, then in the bundle area.
inline constexpr int32_t kAsyncSubtypeImageLoaded = 60;

// The user data of an asynchronous sprite load.
struct SpriteLoadRequest {
    int32_t index;
    int32_t frameCount;
    int32_t xOrigin;
    int32_t yOrigin;
    int32_t flags;  // kSpriteLoad* bits
};
static_assert(sizeof(SpriteLoadRequest) == 20, "a 20-byte request");
enum SpriteLoadFlags : int32_t {
    kSpriteLoadPrecise = 1,
    kSpriteLoadRemoveBackground = 2,
    kSpriteLoadSmooth = 4,
    kSpriteLoadPreload = 8,  // carried, never read
};

// The new sprite's index "__newsprite<index>", or -1 (no slot taken) when the file is in neither
// area or does not load. ".kqs" files (any case) are vector sprite files.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin);
// True when a file was loaded into the slot; false for a URL (the download follows), an index out
// of range, a file in neither area and a failed load.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin);
// For extensions: a new empty sprite (its index through `index`) and the request an extension's
// own HTTP request carries to Sprite_AsyncLoadProcess and Sprite_AsyncLoadCleanup.
SpriteLoadRequest* Sprite_AddForAsyncLoad(int32_t* index, int32_t xOrigin, int32_t yOrigin, int32_t frames,
                                          int32_t flags);
// The finished download: the event's map through `mapOut`, the sprite filled when the answer is
// a 200 with an image; always answers 60.
int32_t Sprite_AsyncLoadProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut);
void Sprite_AsyncLoadCleanup(HTTP_REQ_CONTEXT* request);

// What the registry calls above it: the instances showing a sprite recompute their boxes. The
// builtins install it; until then nothing happens.
struct SpriteRegistryHost {
    void (*refreshSpriteBounds)(int32_t index);
};
extern SpriteRegistryHost g_SpriteRegistryHost;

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
