// The registry's three parallel arrays and its name map. The map is keyed by views of the names
// held in g_SpriteNames, so a name leaves the map before its string is freed. Lookups compare the
// names themselves: two names never answer for each other.
#include "sprites/Sprite_Main.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/MemoryManager.h"

int32_t g_SpriteCount = 0;
CSprite** g_SpriteItems = nullptr;
char** g_SpriteNames = nullptr;

namespace {

std::unordered_map<std::string_view, int32_t> s_nameMap;

// Every frame's page entry of every sprite in the registry, rebuilt on the first question after
// any sprite changed its entries.
std::unordered_set<const void*> s_pageEntries;
bool s_pageEntriesStale = true;

char* CopyName(const char* text, size_t length) {
    char* copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void Resize(int32_t count) {
    if (count == g_SpriteCount) return;
    g_SpriteItems = MemReallocTyped(g_SpriteItems, size_t(count));
    g_SpriteNames = MemReallocTyped(g_SpriteNames, size_t(count));
    for (int32_t i = g_SpriteCount; i < count; ++i) {
        g_SpriteItems[i] = nullptr;
        g_SpriteNames[i] = nullptr;
    }
    g_SpriteCount = count;
}

void SetName(int32_t slot, const char* text, size_t length) {
    if (g_SpriteNames[slot]) {
        auto it = s_nameMap.find(g_SpriteNames[slot]);
        if (it != s_nameMap.end() && it->second == slot) s_nameMap.erase(it);
        MemFree(g_SpriteNames[slot]);
    }
    g_SpriteNames[slot] = CopyName(text, length);
}

void InsertName(int32_t slot) {
    // A name met again (a replace, or a duplicate name in the file) answers for its last slot.
    s_nameMap.erase(g_SpriteNames[slot]);
    s_nameMap.emplace(g_SpriteNames[slot], slot);
}

void Bind(int32_t slot) {
    s_pageEntriesStale = true;
    g_SpriteItems[slot]->index = slot;
    g_SpriteItems[slot]->name = g_SpriteNames[slot];
}

void ReleaseAll() {
    s_nameMap.clear();
    for (int32_t i = 0; i < g_SpriteCount; ++i) {
        delete g_SpriteItems[i];
        if (g_SpriteNames[i]) MemFree(g_SpriteNames[i]);
    }
    MemFree(g_SpriteItems);
    MemFree(g_SpriteNames);
    g_SpriteItems = nullptr;
    g_SpriteNames = nullptr;
    g_SpriteCount = 0;
}

// Appends a slot named "__newsprite<index>" holding `sprite`, with its name in the map.
int32_t Append(CSprite* sprite) {
    const int32_t slot = g_SpriteCount;
    Resize(slot + 1);
    char name[256];
    const int length = std::snprintf(name, sizeof name, "__newsprite%d", slot);
    SetName(slot, name, size_t(length));
    g_SpriteItems[slot] = sprite;
    InsertName(slot);
    Bind(slot);
    return slot;
}

}  // namespace

int32_t Sprite_Find(const char* name) {
    if (!name) return -1;
    auto it = s_nameMap.find(name);
    return it == s_nameMap.end() ? -1 : it->second;
}

const char* Sprite_GetName(int32_t index) {
    return Sprite_Exists(index) && g_SpriteNames[index] ? g_SpriteNames[index] : "<undefined>";
}

int32_t Sprite_Count() { return g_SpriteCount; }

int32_t Sprite_CountExisting() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_SpriteCount; ++i) n += g_SpriteItems[i] != nullptr;
    return n;
}

void Sprite_Init() {
    ReleaseAll();
    SkeletonLoad_Reset();
}

bool SPRT_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, bool newerFormat,
               std::string* error) {
    uint32_t count = 0;
    if (size < 4) {
        *error = "the sprite list has no count";
        return false;
    }
    std::memcpy(&count, body, 4);
    if (uint64_t(count) * 4 > size - 4) {
        *error = "the sprite list of " + std::to_string(count) + " entries does not fit its chunk";
        return false;
    }
    ReleaseAll();
    Resize(int32_t(count));
    SpriteLoadContext context;
    context.image = image;
    context.imageSize = imageSize;
    context.newerFormat = newerFormat;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        std::memcpy(&record, body + 4 + 4 * size_t(i), 4);
        if (record == 0) continue;
        uint32_t nameOffset = 0;
        const void* end = nullptr;
        if (uint64_t(record) + 4 <= imageSize) {
            std::memcpy(&nameOffset, image + record, 4);
            if (nameOffset != 0 && nameOffset < imageSize) end = std::memchr(image + nameOffset, 0, imageSize - nameOffset);
        }
        if (!end) {
            *error = "sprite " + std::to_string(i) + ": its record at offset " + std::to_string(record) +
                     " has no name inside the file";
            return false;
        }
        const char* name = reinterpret_cast<const char*>(image + nameOffset);
        CSprite* sprite = new CSprite;
        context.name = name;
        if (!sprite->LoadFromChunk(record, &context)) {
            delete sprite;
            *error = "sprite " + std::to_string(i) + " (\"" + std::string(name).substr(0, 64) + "\"): " + context.error;
            return false;
        }
        g_SpriteItems[i] = sprite;
        SetName(int32_t(i), name, size_t(static_cast<const char*>(end) - name));
        InsertName(int32_t(i));
        Bind(int32_t(i));
    }
    return true;
}

void Sprite_InitTextures() {
    // Without a graphics device no texture is made: every run-time frame keeps the id -1, and
    // sprites of the data file draw from their page entries.
    for (int32_t i = 0; i < g_SpriteCount; ++i) {
        CSprite* s = g_SpriteItems[i];
        if (s) s->frameTextures.assign(s->runtimeFrames.size(), -1);
    }
}

void Sprite_Free() { ReleaseAll(); }

int32_t Sprite_AddEmpty() { return Append(new CSprite); }

int32_t Sprite_AddCopy(const CSprite& source) {
    CSprite* sprite = new CSprite;
    sprite->CopyFrom(source);
    return Append(sprite);
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Get(index);
    if (!source) return -1;
    // Append first: it may move the arrays, never the sprites.
    const int32_t slot = Append(new CSprite);
    g_SpriteItems[slot]->CopyFrom(*source);
    Bind(slot);
    return slot;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= g_SpriteCount || !Sprite_Exists(source)) return false;
    if (destination == source) return true;
    if (!g_SpriteItems[destination]) g_SpriteItems[destination] = new CSprite;
    CSprite* target = g_SpriteItems[destination];
    const CSprite* from = g_SpriteItems[source];
    if (from->kind == SPRITE_BITMAP) target->CopyFrom(*from);
    if (!g_SpriteNames[destination]) {
        char name[256];
        const int length = std::snprintf(name, sizeof name, "__newsprite%d", destination);
        SetName(destination, name, size_t(length));
        InsertName(destination);
    }
    Bind(destination);
    return true;
}

bool Sprite_Delete(int32_t index) {
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) return false;
    delete sprite;
    g_SpriteItems[index] = nullptr;
    if (g_SpriteNames[index]) {
        auto it = s_nameMap.find(g_SpriteNames[index]);
        if (it != s_nameMap.end() && it->second == index) s_nameMap.erase(it);
        MemFree(g_SpriteNames[index]);
        g_SpriteNames[index] = nullptr;
    }
    return true;
}

void Sprite_PageEntriesChanged() { s_pageEntriesStale = true; }

bool Sprite_IsPageEntry(const void* pointer) {
    if (!pointer) return false;
    if (s_pageEntriesStale) {
        s_pageEntries.clear();
        for (int32_t i = 0; i < g_SpriteCount; ++i) {
            if (const CSprite* sprite = g_SpriteItems[i])
                for (const TexturePageEntry* entry : sprite->pageEntries)
                    if (entry) s_pageEntries.insert(entry);
        }
        s_pageEntriesStale = false;
    }
    return s_pageEntries.count(pointer) != 0;
}
