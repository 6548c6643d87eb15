// Run-time sprites: frames cut from images, merged, copied and read back from texture pages, and
// the registry's adds, replaces, duplicates, deletes and asynchronous loads. Textures go to a fake
// table that keeps each texture's pixels, so read-back and the freeing of textures are seen.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "ImageFiles.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "services/AsyncQueue.h"
#include "services/Http.h"
#include "sprites/CBitmap32.h"
#include "sprites/Sprite_Main.h"
#include "sprites/TBitmap.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/VM_Errors.h"

namespace {

// Sprites are built from images, page entries and finished downloads, and their effects are
// checked in the sprite fields and in a fake texture table. The fixture puts the Fake functions
// into g_SpriteTextureHost, so a texture that a sprite makes, reads or frees passes through
// s_textures. Each test starts with an emptied sprite registry and a fresh temporary folder
// holding a save and a bundle area. At the end the registry is freed while the fake host is still
// in place, and the table must then be empty. A test that puts a page texture into the table by
// hand therefore has to erase it itself.
struct FakeTexture {
    int32_t width, height;
    std::vector<uint32_t> pixels;
};
std::map<int32_t, FakeTexture> s_textures;
// Starts well above the ids 1 and 7 that tests use for page textures, and is not reset between
// tests. An id is thus not handed out twice, and a changed id proves that a new texture was made.
int32_t s_nextTexture = 100;

// Keeps a copy of the pixels under a new id, so a later change to the frame shows in the table
// only if the texture is made again. A null or invalid frame gives -1 and uses up no id.
int32_t FakeCreate(const CBitmap32* frame) {
    if (!frame || !frame->IsValid()) return -1;
    const uint32_t* p = frame->GetPixels();
    s_textures[s_nextTexture] = {frame->GetWidth(), frame->GetHeight(),
                                 std::vector<uint32_t>(p, p + size_t(frame->GetWidth()) * frame->GetHeight())};
    return s_nextTexture++;
}
void FakeFree(int32_t id) { s_textures.erase(id); }
void FakePreload(int32_t) {}
// Copies a w x h rectangle out of the stored texture, row by row. An unknown id or an empty size
// gives null, and pixels past the right or bottom edge are skipped. Negative x or y is not
// checked, so callers must pass offsets of 0 or more. The block is handed over to the caller.
uint8_t* FakeRead(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto it = s_textures.find(id);
    if (it == s_textures.end() || w <= 0 || h <= 0) return nullptr;
    auto* out = static_cast<uint32_t*>(MemAlloc(uint64_t(w) * h * 4, MEM_SITE, true));
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            if (x + c < it->second.width && y + r < it->second.height)
                out[r * w + c] = it->second.pixels[size_t(y + r) * it->second.width + size_t(x + c)];
    return reinterpret_cast<uint8_t*>(out);
}

// A w x h image whose pixel (x, y) has red x, green y, opaque.
std::vector<uint32_t> Ramp(int32_t w, int32_t h) {
    // The red byte tells which source column a pixel came from: (33, 0) is 0xFF000021. This holds
    // for x up to 255, beyond which x would spill into green.
    std::vector<uint32_t> p(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p[size_t(y) * w + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    return p;
}
const uint8_t* Bytes(const std::vector<uint32_t>& p) { return reinterpret_cast<const uint8_t*>(p.data()); }

// The colour is given with red in the highest byte, the reverse of the words in Ramp: 0x0000FFFF
// writes the bytes 00 00 FF FF, an opaque blue. 0xFF0000FF reads the same both ways, so tests can
// compare it directly with a little-endian pixel word.
imagefiles::Bytes Png(int32_t w, int32_t h, uint32_t rgba) {
    imagefiles::PngLayout layout;
    layout.width = w;
    layout.height = h;
    layout.colourType = PNG_COLOR_TYPE_RGBA;
    for (int32_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 4; ++k) layout.rows.push_back(uint8_t(rgba >> (24 - 8 * k)));
    return imagefiles::EncodePng(layout);
}

// Gives the message of a KQTXLException thrown by the call, or an empty string if nothing was
// thrown. Other exception types pass through and fail the test.
std::string Raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const KQTXLException& e) {
        return RaisedMessage(e);
    }
    return "";
}

// The event map's entries as text ("404", "http://...").
std::map<std::string, std::string> MapText(int32_t handle) {
    std::map<std::string, std::string> out;
    CDS_Map* map = DsMap_Get(handle);
    // An unknown handle gives an empty map, so the caller's comparison fails instead of the test
    // crashing.
    if (!map) return out;
    map->ForEach([&](const CDS_Map::Entry& e) {
        ValueText key, value;
        ValueToString(key, &e.key);
        ValueToString(value, &e.value);
        out[key.CStr()] = value.CStr();
    });
    return out;
}

// Holds the texture host that was in place before the test, the temporary folder, and a console
// that collects debug output in debug.text for the whole test.
class RuntimeSprites : public ::testing::Test {
protected:
    void SetUp() override {
        // Empties the registry while the former host is still in place. Tests rely on this: the
        // first sprite they add must get index 0.
        Sprite_Free();
        savedHost = g_SpriteTextureHost;
        g_SpriteTextureHost = {FakeCreate, FakeFree, FakePreload, FakeRead,
                               [](int32_t, int32_t, const uint8_t*) { return int32_t(-1); }};
        s_textures.clear();
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/tarvex-rtsprite-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "save");
        std::filesystem::create_directories(root / "bundle");
        FileArea_SetRoots((root / "save").c_str(), (root / "bundle").c_str());
    }
    void TearDown() override {
        // Must run before the host is restored, so that the textures of registered sprites are
        // freed through FakeFree and leave the table. Sprites local to a test body are already
        // destroyed by now.
        Sprite_Free();
        EXPECT_TRUE(s_textures.empty()) << "textures outlived their sprites";
        g_SpriteTextureHost = savedHost;
        FileArea_SetRoots(nullptr, nullptr);
        // With an error code the removal does not throw, so a cleanup problem cannot fail a test
        // that passed.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void Write(const char* area, const char* name, const imagefiles::Bytes& bytes) {
        std::ofstream(root / area / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A sprite as the data file gives it: one 4 x 4 frame on a page entry it does not own.
    static void DataSprite(CSprite* s, TexturePageEntry* entry) {
        // The box edges are inclusive, so a 4 pixel side ends at 3. Only the pointer to the entry
        // is stored; the entry must stay alive as long as the sprite uses it.
        s->width = s->height = 4;
        s->frameCount = 1;
        s->bboxRight = s->bboxBottom = 3;
        s->pageEntries.push_back(entry);
    }

    SpriteTextureHost savedHost{};
    std::filesystem::path root;
    LineConsole debug{&g_DebugConsole};
};

TEST_F(RuntimeSprites, StripsAreCutSideBySideIntoTexturedFrames) {
    // The frame width is the image width divided by the frame count, rounded down. 100 / 3 gives
    // 33, so the frames start at 0, 33 and 66 and the last column, 99, belongs to none. A count of
    // 0 is treated as one frame.
    const struct {
        int32_t w, h, frames;
        int32_t frameWidth, count;
        std::vector<int32_t> lefts;
    } cases[] = {
        {96, 32, 3, 32, 3, {0, 32, 64}},
        {96, 32, 0, 96, 1, {0}},
        {100, 20, 3, 33, 3, {0, 33, 66}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "/" + std::to_string(c.frames));
        CSprite s;
        const auto image = Ramp(c.w, c.h);
        ASSERT_TRUE(s.LoadFromImageData(Bytes(image), c.w, c.h, c.frames, false, false, false, 1, 2, true));
        EXPECT_EQ(s.frameCount, c.count);
        EXPECT_EQ(s.width, c.frameWidth);
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.xOrigin, 1);
        EXPECT_EQ(s.yOrigin, 2);
        ASSERT_EQ(s.runtimeFrames.size(), size_t(c.count));
        ASSERT_TRUE(s.ownsEntries);
        for (int32_t i = 0; i < c.count; ++i) {
            const CBitmap32* f = s.runtimeFrames[size_t(i)];
            EXPECT_EQ(f->GetWidth(), c.frameWidth);
            // Ramp puts x into the red byte, so the first pixel of a frame shows the column where
            // its cut began.
            EXPECT_EQ(f->GetPixels()[0] & 0xFF, uint32_t(c.lefts[size_t(i)])) << "frame " << i;
            // Each frame draws from its own entry over its own texture.
            const TexturePageEntry e = TexturePageEntry::Read(s.pageEntries[size_t(i)]);
            EXPECT_EQ(e.texture, s.frameTextures[size_t(i)]);
            EXPECT_EQ(e.sourceWidth, c.frameWidth);
            EXPECT_EQ(e.boundingHeight, c.h);
            EXPECT_EQ(s_textures.count(e.texture), 1u);
        }
    }
}

TEST_F(RuntimeSprites, AStripWithoutAnImageFailsTheLoad) {
    CSprite s;
    // A null image must leave nothing half made: no frames and no textures, only the one debug
    // line.
    EXPECT_FALSE(s.LoadFromImageData(nullptr, 0, 0, 3, false, false, false, 0, 0, true));
    EXPECT_EQ(debug.text, "CSprite::LoadStrip :: Unable to load sprite data\n");
    EXPECT_TRUE(s.runtimeFrames.empty());
    EXPECT_TRUE(s_textures.empty());
}

TEST_F(RuntimeSprites, MergeRescalesTheAddedFramesAndRefusesSpritesWithoutFrames) {
    CSprite big, small;
    const auto a = Ramp(20, 20), b = Ramp(10, 10);
    ASSERT_TRUE(big.LoadFromImageData(Bytes(a), 20, 20, 1, false, false, false, 0, 0, true));
    ASSERT_TRUE(small.LoadFromImageData(Bytes(b), 10, 10, 1, false, false, false, 0, 0, true));
    big.Merge(small);
    ASSERT_EQ(big.frameCount, 2);
    ASSERT_EQ(big.runtimeFrames.size(), 2u);
    EXPECT_EQ(big.runtimeFrames[1]->GetWidth(), 20);
    EXPECT_EQ(big.runtimeFrames[1]->GetHeight(), 20);
    // Column 19 of 20 maps to 19 * 10 / 20 = 9.5 in the 10 pixel source, which is rounded down to
    // 9.
    EXPECT_EQ(big.runtimeFrames[1]->GetPixels()[19] & 0xFF, 9u);  // nearest neighbour of x 9.5
    EXPECT_EQ(s_textures.size(), 3u);  // the old textures went, two for big and one for small

    // The numbers are the source rectangle, the target rectangle, the bounding size and last the
    // texture id. A sprite over such an entry has no runtime frames, which is what Merge refuses.
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1};
    CSprite fromFile;
    DataSprite(&fromFile, &entry);
    EXPECT_EQ(Raised([&] { fromFile.Merge(small); }),
              "sprite_merge() requires the destination sprite to have been duplicated");
    EXPECT_EQ(Raised([&] { big.Merge(fromFile); }), "sprite_merge() requires the source sprite to have been duplicated");
    // The refused merge must not have changed the frame count.
    EXPECT_EQ(big.frameCount, 2);
}

TEST_F(RuntimeSprites, ACopyOfADataFileSpriteSharesItsEntriesAndMakesNoTextures) {
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1};
    CSprite source, copy;
    DataSprite(&source, &entry);
    copy.CopyFrom(source);
    ASSERT_EQ(copy.pageEntries.size(), 1u);
    // The pointer itself is shared, not a copy of the entry, so the copy must not claim ownership
    // of it.
    EXPECT_EQ(copy.pageEntries[0], &entry);
    EXPECT_FALSE(copy.ownsEntries);
    EXPECT_TRUE(s_textures.empty());
    EXPECT_EQ(copy.frameCount, 1);
}

TEST_F(RuntimeSprites, ADuplicateReadsItsFramesBackAndCollidesPrecisely) {
    // Page texture 7: only pixel (1, 1) of the 4 x 4 frame is solid.
    s_textures[7] = {4, 4, std::vector<uint32_t>(16, 0)};
    // Index 5 is row 1, column 1 of a frame 4 wide: 1 * 4 + 1. The other pixels stay 0 and so have
    // alpha 0.
    s_textures[7].pixels[5] = 0xFF0000FFu;
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 7};
    CSprite source;
    DataSprite(&source, &entry);
    const int32_t index = Sprite_AddCopy(source);
    const int32_t copy = Sprite_Duplicate(index);
    ASSERT_EQ(copy, index + 1);
    EXPECT_STREQ(Sprite_GetName(copy), ("__newsprite" + std::to_string(copy)).c_str());
    const CSprite* d = Sprite_Get(copy);
    ASSERT_EQ(d->runtimeFrames.size(), 1u);
    EXPECT_TRUE(d->ownsEntries);
    // A duplicate owns its frames and draws from a new entry, unlike CopyFrom, which keeps the
    // source's.
    EXPECT_NE(d->pageEntries[0], &entry);
    const SpriteBox box{0, 0, 3, 3};
    // The sprite sits at (0, 0), unscaled and unrotated, so the tested point is also the pixel
    // position in the frame. (1, 1) hits the solid pixel; (2, 2) lies inside the box but on a
    // clear one.
    EXPECT_TRUE(d->PreciseCollisionPoint(0, box, 0, 0, 1.0f, 1.0f, 0.0f, 1, 1));
    EXPECT_FALSE(d->PreciseCollisionPoint(0, box, 0, 0, 1.0f, 1.0f, 0.0f, 2, 2));
    // This page texture was put in by hand and no sprite owns it, so it would trip the empty table
    // check in TearDown.
    s_textures.erase(7);
}

TEST_F(RuntimeSprites, ReadBackUndoesAScaledPageAndSurvivesANarrowTarget) {
    s_textures[7] = {4, 4, std::vector<uint32_t>(16, 0xFF00FF00u)};
    // frameSize is the width of the pixels read back, drawnSize the size at which they are drawn.
    // The first case keeps 2 x 2 pixels and leaves the enlargement to the new entry's target size.
    const struct {
        const char* name;
        TexturePageEntry entry;
        int32_t frameSize, drawnSize;
    } cases[] = {
        // The page holds a 4 x 4 frame at half size: a 2 x 2 frame read, drawn 4 x 4 again.
        {"scaled down", {0, 0, 2, 2, 0, 0, 4, 4, 4, 4, 7}, 2, 4},
        // A target narrower than its source would scale by 0.
        {"narrow target", {0, 0, 4, 4, 0, 0, 2, 2, 4, 4, 7}, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sprite needs a pointer to a changeable entry, while the case table is const.
        TexturePageEntry entry = c.entry;
        CSprite source;
        DataSprite(&source, &entry);
        const int32_t copy = Sprite_Duplicate(Sprite_AddCopy(source));
        const CSprite* d = Sprite_Get(copy);
        ASSERT_EQ(d->runtimeFrames.size(), 1u);
        EXPECT_EQ(d->runtimeFrames[0]->GetWidth(), c.frameSize);
        EXPECT_EQ(d->runtimeFrames[0]->GetPixels()[0], 0xFF00FF00u);
        const TexturePageEntry e = TexturePageEntry::Read(d->pageEntries[0]);
        EXPECT_EQ(e.targetWidth, c.drawnSize);
        EXPECT_EQ(e.boundingHeight, c.drawnSize);
    }
    s_textures.erase(7);
}

TEST_F(RuntimeSprites, AddsTakeTheNextSlotAndAFailedAddGivesItBack) {
    // Five slots are taken first, so a correct index cannot be mistaken for a default 0.
    for (int i = 0; i < 5; ++i) Sprite_AddEmpty();
    Write("bundle", "strip.png", Png(8, 4, 0xFF0000FFu));
    // A failed decode and missing files take nothing.
    Write("bundle", "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    for (const char* name : {"missing.png", "broken.png", "HTTP://strip.png", "Https://x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Sprite_Add(name, 2, false, false, false, false, 0, 0), -1);
        EXPECT_EQ(Sprite_Count(), 5);
    }
    EXPECT_TRUE(s_textures.empty());
    // The 8 x 4 image is cut into two frames of width 4, each with a texture of its own.
    EXPECT_EQ(Sprite_Add("strip.png", 2, false, false, false, false, 3, 1), 5);
    EXPECT_STREQ(Sprite_GetName(5), "__newsprite5");
    EXPECT_EQ(Sprite_Find("__newsprite5"), 5);
    EXPECT_EQ(Sprite_Get(5)->frameCount, 2);
    EXPECT_EQ(Sprite_Get(5)->width, 4);
    EXPECT_EQ(Sprite_Get(5)->index, 5);
    EXPECT_EQ(s_textures.size(), 2u);

    ASSERT_TRUE(Sprite_Delete(5));
    EXPECT_TRUE(s_textures.empty());
    EXPECT_FALSE(Sprite_Exists(5));
    EXPECT_STREQ(Sprite_GetName(5), "<undefined>");
    EXPECT_EQ(Sprite_Find("__newsprite5"), -1);
    EXPECT_FALSE(Sprite_Delete(5));
    // The deleted slot 5 stays empty: an add moves on to 6, so an old index does not come to mean
    // a new sprite.
    EXPECT_EQ(Sprite_Add("strip.png", 1, false, false, false, false, 0, 0), 6);
}

TEST_F(RuntimeSprites, AFileInBothAreasLoadsFromTheSaveArea) {
    // The bundle's image is opaque green and the save area's opaque red, so the first pixel tells
    // which file was loaded.
    Write("bundle", "both.png", Png(2, 2, 0x00FF00FFu));
    Write("save", "both.png", Png(2, 2, 0xFF0000FFu));
    const int32_t index = Sprite_Add("both.png", 1, false, false, false, false, 0, 0);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Sprite_Get(index)->runtimeFrames[0]->GetPixels()[0], 0xFF0000FFu);  // bytes red first
}

TEST_F(RuntimeSprites, ReplaceLoadsIntoTheSlotKeepingItsName) {
    Write("bundle", "red.png", Png(6, 2, 0xFF0000FFu));
    const int32_t a = Sprite_AddEmpty(), b = Sprite_AddEmpty();
    EXPECT_TRUE(Sprite_Replace(a, "red.png", 3, true, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Get(a)->frameCount, 3);
    EXPECT_EQ(Sprite_Find("__newsprite0"), a);
    // A failed replace keeps the sprite that was there, with its three frames.
    EXPECT_FALSE(Sprite_Replace(a, "missing.png", 1, true, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Get(a)->frameCount, 3);
    // Only slots 0 and 1 exist. Replace refuses an index past the end instead of growing the
    // registry.
    EXPECT_FALSE(Sprite_Replace(2, "red.png", 1, true, false, false, true, 0, 0));
    // A deleted slot is filled again and named again.
    Sprite_Delete(b);
    EXPECT_TRUE(Sprite_Replace(b, "red.png", 1, true, false, false, true, 0, 0));
    EXPECT_EQ(Sprite_Find("__newsprite1"), b);
    EXPECT_EQ(Sprite_Get(b)->index, b);
}

TEST_F(RuntimeSprites, AURLReservesTheSlotAtOnce) {
    const char* url = "http://127.0.0.1:9/never.png";
    const int32_t index = Sprite_Add(url, 1, false, false, false, false, 0, 0);
    ASSERT_EQ(index, 0);
    // The slot has a name and an index already, but no frames until the download is handled.
    EXPECT_EQ(Sprite_Get(index)->frameCount, 0);
    EXPECT_EQ(Sprite_Find("__newsprite0"), 0);
    // The request carries the slot; it is taken off the list here, undelivered.
    HTTP_REQ_CONTEXT* request = nullptr;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
        if (r->m_pURL && std::string(r->m_pURL) == url) request = r;
    ASSERT_NE(request, nullptr);
    const auto* load = static_cast<const SpriteLoadRequest*>(request->m_pUserData);
    EXPECT_EQ(load->index, index);
    EXPECT_EQ(request->m_pProcess, Sprite_AsyncLoadProcess);
    // The download runs on a worker of the HTTP client (nothing listens there): the record is
    // taken only once the worker has ended with it.
    for (int i = 0; i < 2000 && request->m_state.load() != kHttpStateFinished; ++i) {
        HttpPoll();
        ::poll(nullptr, 0, 5);
    }
    ASSERT_EQ(request->m_state.load(), kHttpStateFinished);
    // The record has to leave the request list before it is deleted, or the list would keep a
    // dangling pointer. Cleanup comes in between because it needs the record to reach the load
    // data.
    ASSERT_TRUE(AsyncRequest_Unlink(request));
    Sprite_AsyncLoadCleanup(request);
    delete request;
}

TEST_F(RuntimeSprites, AFinishedDownloadFillsTheSpriteAndDescribesItsOutcome) {
    const imagefiles::Bytes png = Png(4, 2, 0x0000FFFFu);
    const imagefiles::Bytes junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // The "status" entry tells only whether bytes arrived: 0 for a 404 with a body and for bytes
    // that do not decode, -1 for none. The HTTP code is reported separately, and only a good code
    // with a decodable image gives frames.
    const struct {
        const char* name;
        int32_t status;
        const imagefiles::Bytes* body;
        const char* statusText;
        int32_t frames;
        const char* debugText;
    } cases[] = {
        {"image", 200, &png, "0", 2, ""},
        {"not found with a body", 404, &png, "0", 0, ""},
        {"no bytes", 200, nullptr, "-1", 0, ""},
        {"undecodable", 200, &junk, "0", 0, "Failed to decode data in Sprite_Add http://host/x.png\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug.text.clear();
        int32_t index = -1;
        // Reserves the slot and returns the load data that the request carries. The 2 is the frame
        // count, so the 4 x 2 image becomes two frames.
        SpriteLoadRequest* load = Sprite_AddForAsyncLoad(&index, 1, 1, 2, 0);
        ASSERT_EQ(load->index, index);
        const int32_t size = c.body ? int32_t(c.body->size()) : 0;
        // The record is filled by hand as if a download had ended: the body goes straight into its
        // buffer, and m_received gives its length.
        auto* request = new HTTP_REQ_CONTEXT("http://host/x.png", 0x20000, nullptr, nullptr, load, false);
        if (c.body) std::memcpy(request->m_pBuffer, c.body->data(), c.body->size());
        request->m_status = c.status;
        request->m_received = size;
        int32_t map = -1;
        // The result is 60 for success and failure alike; the outcome is told by the map.
        EXPECT_EQ(Sprite_AsyncLoadProcess(request, load, &map), 60);
        const auto entries = MapText(map);
        // The whole map is compared, so an extra or missing key fails as well.
        EXPECT_EQ(entries, (std::map<std::string, std::string>{{"filename", "http://host/x.png"},
                                                              {"id", std::to_string(index)},
                                                              {"http_status", std::to_string(c.status)},
                                                              {"status", c.statusText}}));
        EXPECT_EQ(Sprite_Get(index)->frameCount, c.frames);
        EXPECT_EQ(debug.text, c.debugText);
        DsMap_DestroyHandle(map);
        AsyncRequest_Unlink(request);
        Sprite_AsyncLoadCleanup(request);
        EXPECT_EQ(request->m_pUserData, nullptr);
        delete request;
    }
}

TEST_F(RuntimeSprites, ADownloadForADeletedSlotChangesNothing) {
    int32_t index = -1;
    SpriteLoadRequest* load = Sprite_AddForAsyncLoad(&index, 0, 0, 1, 0);
    // Deleted between request and answer. The image itself is valid, so only the missing slot can
    // keep it from being loaded; the map is still made and must be destroyed.
    Sprite_Delete(index);
    const imagefiles::Bytes png = Png(2, 2, 0xFFFFFFFFu);
    auto* request = new HTTP_REQ_CONTEXT("http://host/y.png", 0x20000, nullptr, nullptr, load, false);
    std::memcpy(request->m_pBuffer, png.data(), png.size());
    request->m_received = int32_t(png.size());
    int32_t map = -1;
    EXPECT_EQ(Sprite_AsyncLoadProcess(request, load, &map), 60);
    EXPECT_FALSE(Sprite_Exists(index));
    DsMap_DestroyHandle(map);
    AsyncRequest_Unlink(request);
    Sprite_AsyncLoadCleanup(request);
    delete request;
}

// A w x h 32-bit bitmap filled with one word.
TBitmap* Filled(int32_t w, int32_t h, uint32_t word) {
    // The caller owns the bitmap and deletes it. Rows are fetched one at a time through
    // GetScanline, so the code does not depend on the order or padding of rows in memory.
    TBitmap* b = TBitmap::Create();
    b->SetFormat(BITMAP_32BIT);
    b->SetWidth(w);
    b->SetHeight(h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        b->GetScanline(y, &row, &stride);
        for (int32_t x = 0; x < w; ++x) std::memcpy(row + 4 * x, &word, 4);
    }
    return b;
}

TEST_F(RuntimeSprites, ASpriteFromABitmapKeepsItsSlotAndTheChosenAlpha) {
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Get(index);
    TBitmap* image = Filled(3, 2, 0x80336699u);
    const struct {
        bool keepAlpha;
        uint32_t pixel;
    } cases[] = {{true, 0x80336699u}, {false, 0xFF336699u}};
    // Both cases run on the same sprite. The second call has to replace the first frame, not add
    // to it, while the slot's index and name stay.
    for (const auto& c : cases) {
        s->CreateFromBitmap(image, true, false, false, false, 1, 2, c.keepAlpha);
        EXPECT_EQ(s->index, index);
        EXPECT_STREQ(s->name, Sprite_GetName(index));
        EXPECT_EQ(s->frameCount, 1);
        EXPECT_EQ(s->width, 3);
        EXPECT_EQ(s->yOrigin, 2);
        ASSERT_EQ(s->runtimeFrames.size(), 1u);
        // Index 5 is the last pixel of the 3 x 2 frame. Without keepAlpha the 0x80 alpha becomes
        // 0xFF and the colour bytes stay.
        EXPECT_EQ(s->runtimeFrames[0]->GetPixels()[5], c.pixel);
        EXPECT_EQ(s_textures.size(), 1u);  // the earlier frame's texture is gone
    }
    // A frame taken from a smaller image is stretched to the sprite's size.
    TBitmap* small = Filled(1, 1, 0xFF00FF00u);
    s->AddFromBitmap(small, false, false, true);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->runtimeFrames[1]->GetWidth(), 3);
    EXPECT_EQ(s->runtimeFrames[1]->GetPixels()[5], 0xFF00FF00u);
    EXPECT_EQ(s_textures.size(), 2u);
    // The returned bitmap belongs to the caller, which deletes it below. An index past the last
    // frame gives null.
    TBitmap* frame = s->GetFrameBitmap(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 3);
    EXPECT_EQ(s->GetFrameBitmap(2), nullptr);
    delete frame;
    delete small;
    delete image;
}

TEST_F(RuntimeSprites, AlphaFromAnotherSpriteIsTheMeanOfItsColours) {
    CSprite target, mask;
    // The word 0xFF603000 has blue 0x60, green 0x30 and red 0, so the mean is 0x90 / 3 = 0x30. The
    // mask's own alpha of 0xFF plays no part.
    const std::vector<uint32_t> white(4, 0xFFFFFFFFu), grey(4, 0xFF603000u);
    ASSERT_TRUE(target.LoadFromImageData(Bytes(white), 4, 1, 2, false, false, false, 0, 0, true));
    ASSERT_TRUE(mask.LoadFromImageData(Bytes(grey), 2, 1, 1, false, false, false, 0, 0, true));
    // The mask has one frame and the target two, so that one frame supplies the alpha for both.
    target.SetAlphaFromSprite(mask);
    for (const CBitmap32* f : target.runtimeFrames) EXPECT_EQ(f->GetPixels()[0], 0x30FFFFFFu);  // (0x60+0x30)/3
    const TexturePageEntry e = TexturePageEntry::Read(target.pageEntries[1]);
    // The table holds copies, so the new alpha appears here only because the frame's texture was
    // made again.
    EXPECT_EQ(s_textures.at(e.texture).pixels[0], 0x30FFFFFFu);

    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 1};
    CSprite fromFile;
    DataSprite(&fromFile, &entry);
    EXPECT_EQ(Raised([&] { fromFile.SetAlphaFromSprite(mask); }),
              "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
    EXPECT_EQ(Raised([&] { target.SetAlphaFromSprite(fromFile); }),
              "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
}

TEST_F(RuntimeSprites, InitTexturesRemakesEveryFramesTextureAndEntry) {
    Write("bundle", "two.png", Png(4, 2, 0xFF0000FFu));
    const int32_t index = Sprite_Add("two.png", 2, false, false, false, false, 0, 0);
    ASSERT_EQ(index, 0);
    const int32_t before = Sprite_Get(index)->frameTextures[1];
    Sprite_InitTextures();
    const CSprite* s = Sprite_Get(index);
    // Ids are not reused, so a different one means a new texture. The entry must follow it, and a
    // count of two shows that the old textures were freed.
    EXPECT_NE(s->frameTextures[1], before);
    EXPECT_EQ(TexturePageEntry::Read(s->pageEntries[1]).texture, s->frameTextures[1]);
    EXPECT_EQ(s_textures.size(), 2u);
}

TEST_F(RuntimeSprites, VectorAndSkeletonNamesAreTriedFirstByTheirExtension) {
    // Both files hold a valid PNG, so any difference in outcome comes from the extension, which is
    // matched in capitals too.
    const imagefiles::Bytes png = Png(2, 2, 0xFF0000FFu);
    Write("bundle", "shape.KQS", png);
    Write("bundle", "rig.JSON", png);
    // A vector sprite file is read as vector data, never as an image, by sprite_add only.
    EXPECT_EQ(Sprite_Add("shape.KQS", 1, false, false, false, false, 0, 0), -1);
    EXPECT_NE(debug.text.find("Vector sprite file shape.KQS cannot be read: "), std::string::npos);
    const int32_t index = Sprite_AddEmpty();
    EXPECT_TRUE(Sprite_Replace(index, "shape.KQS", 1, true, false, false, true, 0, 0));
    // A skeleton description that gives no skeleton is tried as an image.
    const int32_t rig = Sprite_Add("rig.JSON", 1, false, false, false, false, 0, 0);
    // Index 1 also shows that the failed vector add took no slot: the empty sprite got 0.
    ASSERT_EQ(rig, 1);
    EXPECT_EQ(Sprite_Get(rig)->kind, SPRITE_BITMAP);
    EXPECT_EQ(Sprite_Get(rig)->width, 2);
}

}  // namespace
