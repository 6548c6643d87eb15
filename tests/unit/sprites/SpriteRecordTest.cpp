// The SPRT chunk and its records: both layouts in both game formats, the registry the chunk
// fills, and damaged chunks, which fail with a reason and never read outside the image.
#include <gtest/gtest.h>

#include <random>

#include "sprites/SpriteImage.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"

namespace {

// Builds SPRT images word by word with SpriteImage, loads them through SPRT_Load and checks what
// ends up in the sprite registry. A test writes its page items and records first and keeps their
// offsets; Load then appends the chunk body that lists them and passes body and image to the
// loader. The registry is global state shared by the tests, so TearDown empties it with
// Sprite_Init, also after a failed ASSERT. The flag `newer` selects the game format, and the same
// record words can mean different things under it. The last two tests feed in damaged images,
// first with an expected reason for each, then in bulk.
class SpriteRecord : public ::testing::Test {
protected:
    void TearDown() override { Sprite_Init(); }
    // Body() appends to the image, so everything the records refer to has to be written before
    // this call. `why` receives the loader's message and may be left null.
    bool Load(SpriteImage& image, const std::vector<uint32_t>& records, bool newer, std::string* why = nullptr) {
        const uint32_t body = image.Body(records);
        std::string error;
        // The data pointers are taken only after Body() has grown the vector, because growing can
        // move its bytes.
        const bool ok = SPRT_Load(image.bytes.data() + body, image.bodySize, image.bytes.data(), image.bytes.size(),
                                  newer, &error);
        if (why) *why = error;
        return ok;
    }
};

TEST_F(SpriteRecord, ClassicLayoutReadsTheHeadFramesAndPackedMasks) {
    SpriteImage img;
    // Different texture numbers, 7 and 8, let the GetFrameTexture checks below tell which frame
    // was picked.
    const uint32_t item0 = img.PageItem(32, 32, 7), item1 = img.PageItem(32, 32, 8);
    SpriteImage::Head h;
    h.name = "spr_hero";
    // The record stores the box as left, right, bottom, top. Four different values make a swapped
    // pair show up in the box check.
    h.left = 2;
    h.right = 29;
    h.bottom = 30;
    h.top = 1;
    // A flag word counts as true when it is not zero, not only when it is 1.
    h.smooth = 5;
    h.preload = 0;
    h.bboxMode = 2;
    const uint32_t rec = img.RecordHead(h);
    img.I32(2);  // frames
    img.U32(item0);
    img.U32(item1);
    img.I32(1);  // one mask for both frames
    // A row of 32 pixels packs into 4 bytes: 0x80 sets column 0 and the final 0x01 sets column 31.
    // 32 such rows make a mask of 128 bytes.
    for (int row = 0; row < 32; ++row) img.Bytes({0x80, 0, 0, 0x01});
    ASSERT_TRUE(Load(img, {rec}, false));
    CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 32);
    EXPECT_EQ(s->height, 32);
    EXPECT_EQ((std::vector<int32_t>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::vector<int32_t>{2, 1, 29, 30}));
    EXPECT_TRUE(s->transparent);
    EXPECT_TRUE(s->smooth);
    EXPECT_FALSE(s->preload);
    EXPECT_EQ(s->bboxMode, 2);
    EXPECT_TRUE(s->precise);
    EXPECT_FALSE(s->rotatedRectangle);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->kind, SPRITE_BITMAP);
    // With the origin at (16, 16) in a 32 x 32 frame the corners lie 16 away on both axes: 16² +
    // 16² = 512, whose root 22.6 rounds up to 23.
    EXPECT_EQ(s->boundingRadius, 23);  // ceil(sqrt(512))
    EXPECT_FALSE(s->separateMasks);    // one mask for two frames
    EXPECT_EQ(s->packedMaskCount, 1);
    EXPECT_FALSE(s->masksPresent);  // unpacked on first use
    EXPECT_EQ(s->GetFrameTexture(1), 8);
    EXPECT_EQ(s->GetFrameTexture(-1), 8);  // wraps to the last frame
    // PageItem writes a target x of 4 and a target width equal to the frame's, hence 4 + 32.
    EXPECT_EQ(s->GetFrameBBox(0).right, 4 + 32);
    EXPECT_FLOAT_EQ(s->playbackSpeed, 30.0f);  // classic records carry no speed
    s->UnpackMasks();
    ASSERT_TRUE(s->masksPresent);
    EXPECT_EQ(s->masks[0][0], 1);
    EXPECT_EQ(s->masks[0][1], 0);
    EXPECT_EQ(s->masks[0][31], 1);
    EXPECT_EQ(s->masks[0][32 * 5 + 31], 1);
    EXPECT_EQ(Sprite_Find("spr_hero"), 0);
    EXPECT_STREQ(s->name, "spr_hero");
    EXPECT_EQ(s->index, 0);
}

TEST_F(SpriteRecord, CollisionKindWordAndRadius) {
    // The word picks one kind and is not a set of bits: 7 contains the bits of 1 and 2 and still
    // yields neither flag.
    const struct {
        int32_t collision;
        bool precise, rotated;
    } kinds[] = {{0, false, false}, {1, true, false}, {2, false, true}, {7, false, false}};
    for (const auto& k : kinds) {
        SpriteImage img;
        SpriteImage::Head h;
        h.width = h.height = 10;
        h.xOrigin = h.yOrigin = 0;
        h.collision = k.collision;
        const uint32_t rec = img.RecordHead(h);
        img.I32(0);  // no frames
        img.I32(0);  // no masks
        // There is no Sprite_Init between rounds, so reading slot 0 afterwards relies on each load
        // replacing the registry's earlier content.
        ASSERT_TRUE(Load(img, {rec}, false));
        EXPECT_EQ(Sprite_Get(0)->precise, k.precise) << k.collision;
        EXPECT_EQ(Sprite_Get(0)->rotatedRectangle, k.rotated) << k.collision;
        EXPECT_EQ(Sprite_Get(0)->boundingRadius, 15);  // ceil(sqrt(200))
    }
}

TEST_F(SpriteRecord, RadiusOfAnOriginFarOutsideTheFrame) {
    // A damaged file's origin: the farthest corner lies up to 2^32 away on each axis, its square
    // past what an int64 holds; the radius is then the largest int32.
    const struct {
        // For -1000 the far corner is 1010 away on each axis, and the root of 2 * 1010² is 1428.4,
        // so 1429. For INT32_MIN the distance is 2^31 + 10 and the sum of squares passes 2^63. For
        // INT32_MAX the sum just fits an int64, but its root of about 3.04e9 is still beyond
        // int32.
        int32_t origin;
        int32_t radius;
    } cases[] = {{0, 15}, {-1000, 1429}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}};
    for (const auto& c : cases) {
        SpriteImage img;
        SpriteImage::Head h;
        h.width = h.height = 10;
        h.xOrigin = h.yOrigin = c.origin;
        const uint32_t rec = img.RecordHead(h);
        img.I32(0);  // no frames
        img.I32(0);  // no masks
        ASSERT_TRUE(Load(img, {rec}, false)) << c.origin;
        EXPECT_EQ(Sprite_Get(0)->boundingRadius, c.radius) << c.origin;
    }
}

TEST_F(SpriteRecord, ClassicRecordWithoutFramesInANewerGameTakesTheCountFromItsList) {
    SpriteImage img;
    const uint32_t item = img.PageItem(32, 32);
    const uint32_t rec = img.RecordHead({});
    // In the newer format a zero here is followed by a list with its own count. In the older
    // format, as in the tests above, the mask count comes next instead.
    img.I32(0);
    img.I32(3);  // the frame count of the list
    img.U32(item);
    img.U32(0);  // a frame without an item
    img.U32(item);
    img.I32(3);  // one mask per frame
    // One 32 x 32 mask takes 128 bytes, which is 32 words, so three masks take 96.
    for (int k = 0; k < 3 * 32; ++k) img.U32(0);
    ASSERT_TRUE(Load(img, {rec}, true));
    CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->frameCount, 3);
    // An offset of 0 keeps its place in the list as a null entry, so the frames after it do not
    // shift down.
    EXPECT_EQ(s->pageEntries[1], nullptr);
    EXPECT_NE(s->pageEntries[2], nullptr);
    EXPECT_TRUE(s->separateMasks);
}

TEST_F(SpriteRecord, PageEntriesOfRegisteredSpritesAreKnownUntilTheSpriteGoes) {
    SpriteImage img;
    const uint32_t item = img.PageItem(8, 8);
    const uint32_t rec = img.RecordHead({});
    img.I32(1);
    img.U32(item);
    img.I32(0);
    ASSERT_TRUE(Load(img, {rec}, false));
    const TexturePageEntry* entry = Sprite_Get(0)->pageEntries[0];
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(Sprite_IsPageEntry(entry));
    EXPECT_FALSE(Sprite_IsPageEntry(reinterpret_cast<const uint8_t*>(entry) + 2));  // inside it, not it
    EXPECT_FALSE(Sprite_IsPageEntry(nullptr));
    // An entry stays known as long as at least one registered sprite refers to it. The duplicate
    // points to the same entry, so deleting the original alone must not make it unknown.
    const int32_t copy = Sprite_Duplicate(0);
    ASSERT_TRUE(Sprite_Delete(0));
    EXPECT_TRUE(Sprite_IsPageEntry(entry)) << "the copy shares the data file's entry";
    ASSERT_TRUE(Sprite_Delete(copy));
    EXPECT_FALSE(Sprite_IsPageEntry(entry));
}

TEST_F(SpriteRecord, ExtendedLayoutOfAnOlderGameReadsNoSpeedAndKeepsNoFrames) {
    SpriteImage img;
    const uint32_t rec = img.RecordHead({});
    img.I32(-1);
    img.I32(3);  // layout version
    img.I32(0);  // bitmap
    // Version 3 does not bring the speed, sequence and nine-slice words here: the older game
    // format reads the mask count straight after the kind. The next test writes the same version
    // with those words for a newer game.
    img.I32(1);  // offset 68: the mask count
    for (int row = 0; row < 32; ++row) img.U32(0xFFFFFFFF);
    ASSERT_TRUE(Load(img, {rec}, false));
    CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->frameCount, 0);
    EXPECT_EQ(s->packedMaskCount, 1);
    EXPECT_FLOAT_EQ(s->playbackSpeed, 30.0f);
    EXPECT_EQ(s->nineSlice, nullptr);
}

TEST_F(SpriteRecord, ExtendedLayoutOfANewerGameReadsSpeedAndNineSlice) {
    SpriteImage img;
    const uint32_t nine = img.Pos();
    // Ten words: the four margins 3, 4, 5, 6, then the enabled flag 1, then five tile modes 0, 1,
    // 0, 1, 2. The block stands outside the record, which points to it by absolute offset.
    for (int32_t v : {3, 4, 5, 6, 1, 0, 1, 0, 1, 2}) img.I32(v);
    const uint32_t item = img.PageItem(32, 32);
    const uint32_t rec = img.RecordHead({});
    img.I32(-1);
    img.I32(3);
    img.I32(0);
    img.F32(12.5f);
    // The speed type, one word after the speed itself; 1 means per frame.
    img.I32(1);
    img.U32(0);     // no sequence
    img.U32(nine);  // nine-slice
    img.I32(1);     // frames
    img.U32(item);
    img.I32(0);  // no masks
    ASSERT_TRUE(Load(img, {rec}, true));
    CSprite* s = Sprite_Get(0);
    EXPECT_FLOAT_EQ(s->playbackSpeed, 12.5f);
    EXPECT_EQ(s->speedType, SPRITE_SPEED_PER_FRAME);
    EXPECT_EQ(s->frameCount, 1);
    ASSERT_NE(s->nineSlice, nullptr);
    EXPECT_TRUE(s->NineSliceEnabled());
    EXPECT_EQ(s->nineSlice->left, 3);
    EXPECT_EQ(s->nineSlice->bottom, 6);
    EXPECT_EQ(s->nineSlice->tileModes[4], 2);
}

TEST_F(SpriteRecord, ZeroOffsetsLeaveEmptySlotsAndTheRegistryAnswersForThem) {
    SpriteImage img;
    SpriteImage::Head a, b;
    a.name = "spr_a";
    b.name = "spr_b";
    const uint32_t ra = img.RecordHead(a);
    img.I32(0);
    img.I32(0);
    const uint32_t rb = img.RecordHead(b);
    img.I32(0);
    img.I32(0);
    // The 0 between the two offsets still takes up index 1, so spr_b keeps index 2. Count includes
    // the empty slot and CountExisting does not.
    ASSERT_TRUE(Load(img, {ra, 0, rb}, false));
    EXPECT_EQ(Sprite_Count(), 3);
    EXPECT_EQ(Sprite_CountExisting(), 2);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_EQ(Sprite_Get(1), nullptr);
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_b"), 2);
    EXPECT_EQ(Sprite_Find("spr_c"), -1);
    EXPECT_EQ(Sprite_Get(2)->index, 2);
    Sprite_Init();
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(Sprite_Find("spr_a"), -1);
}

TEST_F(SpriteRecord, ASkeletalRecordWithoutASkeletonSaysSoOnTheReleaseConsole) {
    SpriteImage img;
    SpriteImage::Head h;
    h.name = "spr_bones";
    const uint32_t rec = img.RecordHead(h);
    img.I32(-1);
    img.I32(1);
    img.I32(2);  // skeletal
    img.F32(30.0f);
    // Layout version 1 has no sequence or nine-slice offset, so the skeleton data starts right
    // after the speed type.
    img.I32(0);
    img.U32(2);  // skeleton data version 2
    img.U32(0);
    img.U32(4);  // JSON length
    img.U32(4);  // atlas length
    img.U32(1);  // one texture
    // Four bytes of JSON followed by four bytes of atlas, matching the two lengths above. The
    // texture follows as width, height, byte size and its bytes.
    img.Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    img.U32(2);
    img.U32(2);
    img.U32(4);
    img.U32(0xAABBCCDD);
    // The console has to be in place before the load, since the message is printed during it.
    LineConsole release(&g_ReleaseConsole);
    // A missing skeleton is reported but does not fail the load: the sprite is registered with the
    // largest int32 as its frame count.
    ASSERT_TRUE(Load(img, {rec}, true));
    CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->kind, SPRITE_SKELETAL);
    EXPECT_EQ(s->frameCount, 2147483647);
    EXPECT_EQ(SkeletonLoad_ErrorCount(), 1);
    const std::string bang(77, '!');
    // The console gets the message between two rows of 77 exclamation marks above and two below,
    // while LastError keeps the message line alone.
    EXPECT_EQ(release.text, bang + "\n" + bang + "\n" + "Spine Error Detected: spr_bones - skeletal animation is not available\n" +
                                bang + "\n" + bang + "\n");
    EXPECT_STREQ(SkeletonLoad_LastError(), "Spine Error Detected: spr_bones - skeletal animation is not available\n");
}

// Every way a chunk can be damaged: the load fails with the reason and the registry stays usable.
TEST_F(SpriteRecord, DamagedRecordsFailWithTheirReason) {
    struct Case {
        const char* what;
        std::function<uint32_t(SpriteImage&)> build;  // returns the record offset
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"head past the end",
         [](SpriteImage& i) {
             // The name is written first and is valid, so the head itself has to fail: with the
             // two words Load appends, 16 bytes follow the record's offset where the head needs
             // 56.
             const uint32_t r = i.U32(i.String("s"));
             i.I32(5);
             return r;
         },
         "the record head"},
        {"name outside", [](SpriteImage& i) { return i.U32(0x7FFFFFF0); }, "has no name"},
        {"negative frames",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             // Only -1 announces the extended layout; other negative counts are errors.
             i.I32(-5);
             return r;
         },
         "frame count -5"},
        {"frame list past end",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             i.I32(1000);
             return r;
         },
         "the frame list"},
        {"page item outside",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             i.I32(1);
             i.U32(0xFFFFFF00);
             i.I32(0);
             return r;
         },
         "a texture page item"},
        {"masks past end",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             i.I32(2);
             i.U32(0);
             i.U32(0);
             // Two 32 x 32 masks need 256 bytes, but only one word and the chunk body follow.
             i.I32(2);
             i.U32(0);
             return r;
         },
         "the collision masks"},
        {"negative masks",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             i.I32(1);
             i.U32(0);
             i.I32(-1);
             return r;
         },
         "mask count -1"},
        {"more masks than frames",
         [](SpriteImage& i) {
             SpriteImage::Head h;
             // A height of 0 makes each mask 0 bytes long, so the check against the image's end
             // cannot stop a huge count. Only the comparison with the frame count can.
             h.height = 0;
             const uint32_t r = i.RecordHead(h);
             i.I32(1);
             i.U32(0);
             i.I32(0x7FFFFFFF);
             return r;
         },
         "masks for 1 frames"},
        {"impossible size",
         [](SpriteImage& i) {
             SpriteImage::Head h;
             h.width = -3;
             const uint32_t r = i.RecordHead(h);
             i.I32(0);
             i.I32(0);
             return r;
         },
         "frame size"},
        {"vector data cut short",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             for (int32_t v : {-1, 1, 1, 0, 0, 0}) i.I32(v);
             return r;
         },
         "its vector data"},
        {"unknown kind",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             for (int32_t v : {-1, 1, 9, 0, 0, 0}) i.I32(v);
             return r;
         },
         "kind 9"},
        {"embedded sequence",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             // Version 2 adds the sequence offset after the speed type. Here it is 64, and a
             // sequence embedded in a sprite is refused.
             for (int32_t v : {-1, 2, 0, 0, 0, 64, 0, 0}) i.I32(v);
             return r;
         },
         "embedded sequence"},
        {"nine-slice outside",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             // Version 3 adds the nine-slice offset after the sequence offset, which is 0 here so
             // that the loader gets as far as the bad one.
             for (int32_t v : {-1, 3, 0, 0, 0, 0, 0x7FFFFF00, 0, 0}) i.I32(v);
             return r;
         },
         "nine-slice"},
        {"skeleton texture past end",
         [](SpriteImage& i) {
             const uint32_t r = i.RecordHead({});
             // Both skeleton texts have length 0, so the single texture comes next: 2 x 2 with a
             // claimed 4000 bytes, of which only the chunk body is there.
             for (int32_t v : {-1, 1, 2, 0, 0, 2, 0, 0, 0, 1, 2, 2, 4000}) i.I32(v);
             return r;
         },
         "a skeleton texture"},
    };
    for (const Case& c : cases) {
        SpriteImage img;
        const uint32_t rec = c.build(img);
        std::string why;
        // All cases load as a newer game, so the extended records above carry the speed words.
        EXPECT_FALSE(Load(img, {rec}, true, &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        Sprite_Init();
        // After a failed load and a reset, the first new sprite must get index 0 again.
        EXPECT_EQ(Sprite_AddEmpty(), 0);
        Sprite_Init();
    }
    // A list longer than its chunk.
    SpriteImage img;
    // The count promises 1000 offsets while the chunk is 4 bytes long, just the count. The second
    // call passes 2 bytes, too few even for the count.
    const uint32_t body = img.U32(1000);
    std::string why;
    EXPECT_FALSE(SPRT_Load(img.bytes.data() + body, 4, img.bytes.data(), img.bytes.size(), true, &why));
    EXPECT_NE(why.find("does not fit its chunk"), std::string::npos) << why;
    EXPECT_FALSE(SPRT_Load(img.bytes.data() + body, 2, img.bytes.data(), img.bytes.size(), true, &why));
}

// Fuzz-style: every cut of a valid image and many single-byte changes load or fail cleanly (the
// sanitizer builds catch any read outside the image).
TEST_F(SpriteRecord, CutAndGarbledImagesNeverReadOutside) {
    SpriteImage img;
    const uint32_t item = img.PageItem(8, 8);
    SpriteImage::Head h;
    h.width = h.height = 8;
    const uint32_t r1 = img.RecordHead(h);
    img.I32(1);
    img.U32(item);
    img.I32(1);
    // Eight pixels fit one byte per row, so these are the 8 rows of one mask, a hollow square.
    img.Bytes({0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF});
    const uint32_t r2 = img.RecordHead(h);
    // Version 3, bitmap, speed 0 and type 0, no sequence, no nine-slice, one frame. With the
    // classic record above, both layouts are in the image.
    for (int32_t v : {-1, 3, 0, 0, 0, 0, 0, 1}) img.I32(v);
    img.U32(item);
    img.I32(0);
    const uint32_t body = img.Body({r1, 0, r2});
    const std::vector<uint8_t> whole = img.bytes;
    std::string why;
    // The untouched image has to load first, otherwise failures of the altered ones would say
    // nothing.
    ASSERT_TRUE(SPRT_Load(whole.data() + body, img.bodySize, whole.data(), whole.size(), true, &why)) << why;
    // Counts down from one byte less than the whole image to 0; the decrement happens in the
    // condition, so the unsigned value is not tested after wrapping.
    for (size_t cut = body + img.bodySize; cut-- > 0;) {
        // The image ends early; the body still lies inside it wherever it can.
        std::vector<uint8_t> shorter(whole.begin(), whole.begin() + long(std::max<size_t>(cut, body + img.bodySize)));
        std::vector<uint8_t> copy = shorter;
        const size_t imageSize = cut;
        // The buffer keeps its full length so that the body pointer stays valid, and only the
        // image size passed in shrinks. The result is ignored because both outcomes are allowed.
        SPRT_Load(copy.data() + body, img.bodySize, copy.data(), std::min(imageSize, copy.size()), true, &why);
        Sprite_Init();
    }
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> copy = whole;
        const int changes = 1 + int(random() % 4);
        for (int k = 0; k < changes; ++k) copy[random() % copy.size()] = uint8_t(random());
        // Even rounds load as a newer game, odd ones as an older game.
        const bool ok = SPRT_Load(copy.data() + body, img.bodySize, copy.data(), copy.size(), round % 2 == 0, &why);
        // Changed bytes can still form a loadable image with odd values. Its sprites are then
        // unpacked and queried, since an accepted record must also hold up in use. After a failed
        // load the loop is skipped.
        for (int32_t i = 0; ok && i < Sprite_Count(); ++i) {
            if (CSprite* s = Sprite_Get(i)) {
                s->UnpackMasks();
                (void)s->PreciseCollisionPoint(0, {0, 0, 7, 7}, 0, 0, 1, 1, 0, 3, 3);
                (void)s->GetFrameTexture(round);
                (void)s->GetFrameBBox(0);
            }
        }
        // The registry is emptied while `copy` still exists, so no sprite outlives the image it
        // was loaded from.
        Sprite_Init();
    }
}

}  // namespace
