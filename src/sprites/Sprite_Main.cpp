// The registry's three parallel arrays and its name map. The map is keyed by views of the names
// held in g_SpriteNames, so a name leaves the map before its string is freed. Lookups compare the
// names themselves: two names never answer for each other.
#include "sprites/Sprite_Main.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MappedFile.h"
#include "platform/MemoryManager.h"
#include "services/Http.h"
#include "vm/VM_Errors.h"

// Keeps the table behind every sprite index and fills it from a data file, image files, downloads
// and copies. A slot first gets its own copy of a name; the map and, through Bind, the sprite then
// borrow that string, so it must exist before either uses it. A download splits the work in two:
// the slot is handed out at once, and Sprite_AsyncLoadProcess fills it later through the index
// kept in its request. Page entry pointers are gathered from the sprites into a set of their own,
// when somebody asks.
int32_t g_SpriteCount = 0;
SpriteRegistryHost g_SpriteRegistryHost = {[](int32_t) {}};
CSprite** g_SpriteItems = nullptr;
char** g_SpriteNames = nullptr;

namespace {

std::unordered_map<std::string_view, int32_t> s_nameMap;

// Every frame's page entry of every sprite in the registry, rebuilt on the first question after
// any sprite changed its entries.
std::unordered_set<const void*> s_pageEntries;
bool s_pageEntriesStale = true;

// The text needs no terminator, since its length is passed in; the copy gets one in the extra
// byte. The slot that receives the copy owns it and releases it with MemFree.
char* CopyName(const char* text, size_t length) {
    char* copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Growing clears the new slots. Shrinking frees nothing, so the caller must already have released
// what lies beyond `count`. Either way the arrays may move, while the sprites and name strings
// they point to stay where they are.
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

// The new string is not entered in the map; InsertName does that. A sprite already in the slot
// needs Bind again, as its name field still points to the freed string.
void SetName(int32_t slot, const char* text, size_t length) {
    if (g_SpriteNames[slot]) {
        auto it = s_nameMap.find(g_SpriteNames[slot]);
        // With duplicate names the entry may belong to another slot and must then stay. If slots 2
        // and 5 share a name, the entry says 5, and renaming slot 2 leaves it alone.
        if (it != s_nameMap.end() && it->second == slot) s_nameMap.erase(it);
        MemFree(g_SpriteNames[slot]);
    }
    g_SpriteNames[slot] = CopyName(text, length);
}

void InsertName(int32_t slot) {
    // A name met again (a replace, or a duplicate name in the file) answers for its last slot.
    s_nameMap.erase(g_SpriteNames[slot]);
    // emplace leaves an existing entry as it is, key included. Without the erase above, the key
    // would go on viewing the older slot's string and dangle once that string is freed.
    s_nameMap.emplace(g_SpriteNames[slot], slot);
}

// Needs the slot's sprite and name in place. The page entries are marked stale here because a
// sprite bound to a slot may bring entries with it.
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

// Appends a slot named "__newsprite<index>" holding `sprite`; its name is not in the map yet.
int32_t AppendSlot(CSprite* sprite) {
    // The old count is the new index: with 3 slots the sprite goes into slot 3 as "__newsprite3"
    // and the count becomes 4.
    const int32_t slot = g_SpriteCount;
    Resize(slot + 1);
    char name[256];
    const int length = std::snprintf(name, sizeof name, "__newsprite%d", slot);
    SetName(slot, name, size_t(length));
    g_SpriteItems[slot] = sprite;
    Bind(slot);
    return slot;
}

int32_t Append(CSprite* sprite) {
    const int32_t slot = AppendSlot(sprite);
    InsertName(slot);
    return slot;
}

// Takes back the last slot of a failed add: the sprite, its name and the slot itself.
void GiveBack(int32_t slot) {
    // Fits the last slot alone, since Resize cuts the arrays at `slot`, and a name that InsertName
    // has not seen, since the map is not touched. The next add receives the same index.
    delete g_SpriteItems[slot];
    g_SpriteItems[slot] = nullptr;
    MemFree(g_SpriteNames[slot]);
    g_SpriteNames[slot] = nullptr;
    Resize(slot);
}

// A slot emptied by a delete that receives a sprite again gets a name again.
void EnsureName(int32_t slot) {
    if (g_SpriteNames[slot]) return;
    char name[256];
    const int length = std::snprintf(name, sizeof name, "__newsprite%d", slot);
    SetName(slot, name, size_t(length));
}

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool InEitherArea(const char* name) { return SaveFileExists(name) || BundleFileExists(name); }

// Packs the choices into one word that Sprite_AsyncLoadProcess takes apart again: precise and
// smooth give 1 | 4 = 5.
int32_t LoadFlags(bool precise, bool removeBackground, bool smooth, bool preload) {
    return (precise ? kSpriteLoadPrecise : 0) | (removeBackground ? kSpriteLoadRemoveBackground : 0) |
           (smooth ? kSpriteLoadSmooth : 0) | (preload ? kSpriteLoadPreload : 0);
}

void StartDownload(const char* url, SpriteLoadRequest* request) {
    // The client's failures are printed once a script-visible download has been asked for.
    g_HttpUsed = true;
    // The caller gives up the request here: it travels as user data, is read by
    // Sprite_AsyncLoadProcess and deleted by Sprite_AsyncLoadCleanup.
    HttpGet(url, 0, Sprite_AsyncLoadProcess, Sprite_AsyncLoadCleanup, request);
}

}  // namespace

int32_t Sprite_Find(const char* name) {
    // The map is keyed by string_view, which may not be built from a null pointer.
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

// The list is checked before ReleaseAll, so a bad list leaves the old registry as it was. A bad
// record is met later: the sprites read before it stay in their slots and the remaining slots stay
// empty.
bool SPRT_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, bool newerFormat,
               std::string* error) {
    uint32_t count = 0;
    if (size < 4) {
        *error = "the sprite list has no count";
        return false;
    }
    std::memcpy(&count, body, 4);
    // Widened to 64 bits, since 0x40000000 * 4 would wrap to 0 in 32. A size of 12 leaves 8 bytes
    // for offsets, so a count of 3 is refused. The same bound keeps the count within int32_t for
    // Resize.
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
    context.chunkOffset = uint32_t(body - image);
    context.chunkSize = size;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        std::memcpy(&record, body + 4 + 4 * size_t(i), 4);
        // A zero offset leaves its slot empty instead of closing the gap, so later sprites keep
        // the indices the data file gives them.
        if (record == 0) continue;
        // The record's head (84 bytes at most) and its frame count, without the masks after it.
        if (record < imageSize) OwnMappedPages(image + record, std::min<size_t>(88, imageSize - record));
        uint32_t nameOffset = 0;
        const void* end = nullptr;
        if (uint64_t(record) + 4 <= imageSize) {
            std::memcpy(&nameOffset, image + record, 4);
            // The terminator must lie inside the image; this bounds the name's length and lets it
            // be used as a C string below.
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
            // Not in the table yet, so ReleaseAll would never reach it.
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
    for (int32_t i = 0; i < g_SpriteCount; ++i) {
        if (CSprite* s = g_SpriteItems[i]) {
            s->CreateFrameTextures();
            s->BuildOwnedPageEntries();
        }
    }
}

void Sprite_Free() {
    for (int32_t i = 0; i < g_SpriteCount; ++i)
        if (g_SpriteItems[i]) g_SpriteItems[i]->FreeFrameTextures();
    ReleaseAll();
}

int32_t Sprite_AddEmpty() { return Append(new CSprite); }

int32_t Sprite_AddCopy(const CSprite& source) {
    CSprite* sprite = new CSprite;
    sprite->CopyFrom(source, true);
    // Filled before Append, so Bind writes the new slot's index and name last, over anything the
    // copy carried.
    return Append(sprite);
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Get(index);
    if (!source) return -1;
    // Append first: it may move the arrays, never the sprites.
    const int32_t slot = Append(new CSprite);
    CSprite* copy = g_SpriteItems[slot];
    copy->CopyFrom(*source);
    // A copy of a data-file sprite gets frames of its own, read back from the texture pages, so
    // it can be changed like any run-time sprite.
    if (copy->runtimeFrames.empty() && copy->ReadFramesFromTextures()) {
        // Saved by value, because the entries are dropped or rebuilt below and their scale is
        // needed afterwards. A null entry is saved as zeroes to keep the positions in step.
        std::vector<TexturePageEntry> saved;
        if (!copy->pageEntries.empty() && copy->frameCount >= 1)
            for (const TexturePageEntry* e : copy->pageEntries) saved.push_back(e ? TexturePageEntry::Read(e) : TexturePageEntry{});
        if (!copy->ownsEntries) copy->pageEntries.clear();
        copy->CreateFrameTextures();
        copy->BuildOwnedPageEntries();
        // A page that held a frame scaled down draws the copy at the frame's full size again.
        for (size_t i = 0; i < copy->pageEntries.size() && i < saved.size(); ++i) {
            TexturePageEntry& e = *copy->pageEntries[i];
            // A frame kept 32 wide on its page but drawn 64 wide gives 64 / 32 = 2, so the new
            // entry's target size is doubled. The quotient is cut to a whole number, 100 / 64
            // giving 1, and a source width of 0 counts as 1 instead of dividing by zero.
            int32_t f = saved[i].sourceWidth ? int32_t(float(saved[i].targetWidth) / float(saved[i].sourceWidth)) : 1;
            if (f < 1) f = 1;
            e.targetWidth = uint16_t(e.targetWidth * f);
            e.targetHeight = uint16_t(e.targetHeight * f);
            e.boundingWidth = e.targetWidth;
            e.boundingHeight = e.targetHeight;
        }
        // Its masks come from its own frames now, not from the record it no longer shares (a
        // sprite that builds none keeps the record's).
        copy->BuildAlphaMasks();
        if (copy->masksPresent) {
            copy->packedMasks = nullptr;
            copy->packedMaskCount = 0;
        }
    }
    // Append bound the slot before the copy. Binding again sets this slot's index and name after
    // CopyFrom and marks the changed page entries as stale.
    Bind(slot);
    return slot;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= g_SpriteCount || !Sprite_Exists(source)) return false;
    if (destination == source) return true;
    if (!g_SpriteItems[destination]) g_SpriteItems[destination] = new CSprite;
    g_SpriteItems[destination]->CopyFrom(*g_SpriteItems[source]);
    // A slot that still has a name keeps it. One emptied by Sprite_Delete lost its string and map
    // entry, and gets both anew.
    if (!g_SpriteNames[destination]) {
        EnsureName(destination);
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

// The pointer is compared and never followed, so any value may be asked about. A change mark costs
// one walk over the registry at the next question; the questions after it cost a hash lookup.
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

// ---- sprites from files and URLs ----

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin) {
    if (!name) return -1;
    // AppendSlot leaves the name out of the map, so the failures below can use GiveBack, which
    // does not touch the map. InsertName follows where the add succeeds.
    const int32_t slot = AppendSlot(new CSprite);
    if (IsUrl(name)) {
        StartDownload(name, new SpriteLoadRequest{slot, frames, xOrigin, yOrigin,
                                                  LoadFlags(precise, removeBackground, smooth, preload)});
        InsertName(slot);
        return slot;
    }
    if (!InEitherArea(name)) {
        GiveBack(slot);
        return -1;
    }
    CSprite* sprite = g_SpriteItems[slot];
    bool loaded = false;
    try {
        const char* dot = std::strrchr(name, '.');
        if (dot && strcasecmp(dot, ".kqs") == 0)
            loaded = sprite->LoadVectorFile(name, xOrigin, yOrigin);
        else
            loaded = sprite->LoadFromFile(name, frames, precise, removeBackground, smooth, xOrigin, yOrigin,
                                          !removeBackground);
    } catch (...) {
        // A decoder's script error leaves no half-made slot behind.
        GiveBack(slot);
        throw;
    }
    if (!loaded) {
        GiveBack(slot);
        return -1;
    }
    Bind(slot);
    InsertName(slot);
    return slot;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin) {
    if (index < 0 || index >= g_SpriteCount || !name) return false;
    if (IsUrl(name)) {
        // An empty slot needs a blank sprite, because Sprite_AsyncLoadProcess drops data that has
        // no sprite to fill. A sprite already there stays in use until the download arrives.
        if (!g_SpriteItems[index]) g_SpriteItems[index] = new CSprite;
        EnsureName(index);
        InsertName(index);
        Bind(index);
        StartDownload(name, new SpriteLoadRequest{index, frames, xOrigin, yOrigin,
                                                  LoadFlags(precise, removeBackground, smooth, preload)});
        return false;
    }
    // Tested before the slot is touched, so a missing file changes nothing.
    if (!InEitherArea(name)) return false;
    if (!g_SpriteItems[index]) g_SpriteItems[index] = new CSprite;
    EnsureName(index);
    const bool loaded = g_SpriteItems[index]->LoadFromFile(name, frames, precise, removeBackground, smooth, xOrigin,
                                                           yOrigin, !removeBackground);
    InsertName(index);
    Bind(index);
    g_SpriteRegistryHost.refreshSpriteBounds(index);
    return loaded;
}

SpriteLoadRequest* Sprite_AddForAsyncLoad(int32_t* index, int32_t xOrigin, int32_t yOrigin, int32_t frames,
                                          int32_t flags) {
    const int32_t slot = Sprite_AddEmpty();
    if (index) *index = slot;
    // The struct takes the frame count before the origins, unlike the parameters. The caller holds
    // the request until it hands it on as an HTTP request's user data.
    return new SpriteLoadRequest{slot, frames, xOrigin, yOrigin, flags};
}

int32_t Sprite_AsyncLoadProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut) {
    const auto* load = static_cast<const SpriteLoadRequest*>(userData);
    const char* url = request->m_pURL ? request->m_pURL : "";
    const int32_t status = request->m_status.load(std::memory_order_acquire);
    const int32_t received = request->m_received.load(std::memory_order_acquire);
    const int32_t index = load ? load->index : -1;
    // Made before any test, so a failed download has its map too. "status" tells whether bytes
    // arrived, not whether the answer was good: a 404 with a body gives status 0 and http_status
    // 404.
    const int32_t map = DsMap_CreateFromList(4, "filename", 0.0, url, "id", double(index), nullptr, "http_status",
                                             double(status), nullptr, "status", received > 0 ? 0.0 : -1.0, nullptr);
    if (mapOut) *mapOut = map;
    CSprite* sprite = Sprite_Get(index);
    // The sprite may have been deleted while the download ran; its slot is then empty and the data
    // is dropped.
    if (status != 200 || received <= 0 || !sprite || !request->m_pBuffer) return kAsyncSubtypeImageLoaded;
    // Bounded by the buffer as well: 5000 received with a buffer of 4096 gives 4096, and a
    // negative buffer size gives 0, which matches no signature.
    const size_t size = size_t(std::min(received, std::max(request->m_bufferSize, 0)));
    const uint8_t* b = request->m_pBuffer;
    // A download is decoded only when its first bytes name a decoder.
    const bool known = (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) ||
                       (size >= 4 && (std::memcmp(b, "GIF8", 4) == 0 || std::memcmp(b, "\x89PNG", 4) == 0));
    bool decoded = false;
    try {
        decoded = known && sprite->LoadFromEncoded(b, size, load->frameCount, (load->flags & kSpriteLoadPrecise) != 0,
                                                   (load->flags & kSpriteLoadRemoveBackground) != 0,
                                                   (load->flags & kSpriteLoadSmooth) != 0, load->xOrigin,
                                                   load->yOrigin, (load->flags & kSpriteLoadRemoveBackground) == 0);
    } catch (const KQTXLException&) {
        // No script is running in the asynchronous stage: a decoder's error is a failed decode.
        decoded = false;
    }
    if (!decoded) g_DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
    Bind(index);
    g_SpriteRegistryHost.refreshSpriteBounds(index);
    return kAsyncSubtypeImageLoaded;
}

void Sprite_AsyncLoadCleanup(HTTP_REQ_CONTEXT* request) {
    if (!request) return;
    delete static_cast<SpriteLoadRequest*>(request->m_pUserData);
    // Cleared so that a second call deletes a null pointer, which does nothing.
    request->m_pUserData = nullptr;
}
