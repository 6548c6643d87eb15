// Vector sprite data: the model the reader builds from SPRT payloads and ".kqs" bytes (written by
// gamepack's VectorSprite), the textures it makes for gradients and bitmaps (recorded through the
// sprite texture host), the sprite settings it derives, and damaged data, which is refused with a
// reason at every cut and never read past.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gamepack/VectorSprite.h"
#include "sprites/ImageFiles.h"
#include "sprites/SpriteImage.h"
#include "sprites/Sprite_Main.h"
#include "sprites/Sprite_Vector.h"

namespace {

using gamepack::VectorFill;
using gamepack::VectorItem;
using gamepack::VectorMesh;
using gamepack::VectorSprite;

// One texture as the sprite code asked for it: width x height pixels of 4 bytes each, red first.
struct MadeTexture {
    int32_t width, height;
    std::vector<uint8_t> pixels;
};
// These are globals because the host callbacks are plain functions that carry no context. A
// texture's id less 100 is its index in s_made.
std::vector<MadeTexture> s_made;
std::vector<int32_t> s_freed;

// The pixels are copied, so the tests can look at them after the load has returned. The size is
// taken after the push: the first texture gets 1 + 99 = 100, the second 101.
int32_t RecordRGBA(int32_t w, int32_t h, const uint8_t* pixels) {
    s_made.push_back({w, h, std::vector<uint8_t>(pixels, pixels + size_t(w) * size_t(h) * 4)});
    return int32_t(s_made.size()) + 99;  // ids from 100
}
void RecordFree(int32_t id) { s_freed.push_back(id); }

// A shape of one subshape with `fills` and a square mesh (twips 0..400) filled with fill 0.
VectorItem Square(int32_t id, std::vector<VectorFill> fills) {
    VectorItem shape;
    // Type 1 is read back as SWF_ITEM_SHAPE, which is what makes the cast in ShapeAt valid.
    shape.type = 1;
    shape.id = id;
    gamepack::VectorSubshape sub;
    sub.fills = std::move(fills);
    VectorMesh mesh;
    mesh.fill = 0;
    // Four x, y pairs, so vertices 0 to 3; the two triangles below share the diagonal from vertex
    // 0 to vertex 2.
    mesh.vertices = {0, 0, 400, 0, 400, 400, 0, 400};
    mesh.triangles = {0, 1, 2, 0, 2, 3};
    // Edges are pairs of indices into the fringe vectors, so this is one edge. The fringe itself
    // is x, y pairs, here four, one for each vertex; more vectors than vertices are refused.
    mesh.fillEdges = {0, 1};
    mesh.fillFringe = {0, -1, 0, -1, 0, 1, 0, 1};
    sub.meshes.push_back(mesh);
    shape.subshapes.push_back(sub);
    return shape;
}

VectorFill Solid(uint32_t colour) {
    VectorFill f;
    f.colour = colour;
    return f;
}

// Each stop is a ratio from 0 to 255 and a colour with red in the lowest byte: 0xFF0000FF is
// opaque red. Kind 0 becomes a 256 x 1 texture and kind 1 a 64 x 64 one.
VectorFill Gradient(int32_t kind, std::vector<std::pair<int32_t, uint32_t>> stops) {
    VectorFill f;
    f.type = 2;
    f.kind = kind;
    f.stops = std::move(stops);
    return f;
}

// One frame showing item 0; timeline bounds in twips.
VectorSprite OneFrame(std::vector<VectorItem> items) {
    VectorSprite s;
    s.items = std::move(items);
    // The order is left, right, top, bottom, at 20 twips to a pixel. 650 and 330 are not whole
    // pixels (32.5 and 16.5), so the size derived from them also shows the rounding down.
    s.bounds[0] = 20;
    s.bounds[1] = 650;
    s.bounds[2] = 40;
    s.bounds[3] = 330;
    gamepack::VectorFrame frame;
    frame.objects.push_back({});
    s.frames.push_back(frame);
    return s;
}

// Precondition: item k is a shape. The cast checks nothing, and any other kind of item would be
// read with the wrong layout.
const SwfShape& ShapeAt(const CSprite& s, int32_t k) { return *reinterpret_cast<const SwfShape*>(s.swfItems[k]); }

class VectorSprites : public ::testing::Test {
protected:
    void SetUp() override {
        // The host is global, so it is kept here and put back in TearDown; otherwise later tests
        // would go on calling the recorders.
        saved = g_SpriteTextureHost;
        g_SpriteTextureHost.createRGBA = RecordRGBA;
        g_SpriteTextureHost.free = RecordFree;
        // Ids follow from the length of s_made, so clearing it makes each test's first texture 100
        // again.
        s_made.clear();
        s_freed.clear();
    }
    void TearDown() override {
        g_SpriteTextureHost = saved;
        Sprite_Init();
    }
    // The 3 and 4 are the origin handed to the loader, which the size and box test looks for
    // again. The reason is copied out on success too, when a caller asks for it.
    bool Load(CSprite& sprite, const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
        std::string error;
        const bool ok = sprite.LoadVectorData(bytes.data(), bytes.size(), 3, 4, &error);
        if (why) *why = error;
        return ok;
    }
    SpriteTextureHost saved{};
};

TEST_F(VectorSprites, PlainHeadWordIsVersionFourWithoutFringeCountsOrGradientPages) {
    VectorSprite data = OneFrame({Square(7, {Gradient(0, {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}})})});
    // Square supplies one fill edge and four fringe vectors, but version 4 has no place for them,
    // so the writer drops them and the reader must not look for their counts.
    data.version = 4;
    const std::vector<uint8_t> bytes = data.Bytes();
    uint32_t head = 0;
    std::memcpy(&head, bytes.data(), 4);
    EXPECT_EQ(head, 0u);
    CSprite sprite;
    std::string why;
    ASSERT_TRUE(Load(sprite, bytes, &why)) << why;
    const SwfMesh& mesh = ShapeAt(sprite, 0).subshapes[0].meshes[0];
    EXPECT_EQ(mesh.vertexCount, 4);
    EXPECT_EQ(mesh.triangleCount, 2);
    EXPECT_EQ(mesh.fillEdgeCount, 0);  // not written below version 5
    EXPECT_EQ(mesh.fillFringeCount, 0);
    EXPECT_EQ(ShapeAt(sprite, 0).subshapes[0].fills[0].pageIndex, -1);
    // Two records also show that the reader stayed in step: taking a page word that is not there
    // would shift the count and all that follows.
    EXPECT_EQ(ShapeAt(sprite, 0).subshapes[0].fills[0].recordCount, 2);
    // The same data at version 8 keeps the fringe and the page word.
    data.version = 8;
    CSprite eight;
    ASSERT_TRUE(Load(eight, data.Bytes(), &why)) << why;
    // The counts are of edges and vectors, not of numbers: 2 indices make 1 edge and 8 coordinates
    // make 4 vectors.
    EXPECT_EQ(ShapeAt(eight, 0).subshapes[0].meshes[0].fillEdgeCount, 1);
    EXPECT_EQ(ShapeAt(eight, 0).subshapes[0].meshes[0].fillFringeCount, 4);
}

TEST_F(VectorSprites, GradientTexturesHoldTheirRecordsColours) {
    const VectorSprite data = OneFrame({Square(1, {Gradient(0, {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}}),
                                                   Gradient(1, {{0, 0xFF00FF00u}, {255, 0x80FF0000u}})})});
    CSprite sprite;
    std::string why;
    ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << why;
    ASSERT_EQ(s_made.size(), 2u);
    // Rows follow each other without padding, so texel x, y starts at byte (y x width + x) x 4.
    auto texel = [](const MadeTexture& t, int x, int y) {
        const uint8_t* p = &t.pixels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    const MadeTexture& linear = s_made[0];
    EXPECT_EQ(linear.width, 256);
    EXPECT_EQ(linear.height, 1);
    EXPECT_EQ(texel(linear, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(texel(linear, 255, 0), (std::vector<int>{0, 0, 255, 255}));
    // Position 128 between ratios 0 and 255 gives t = 128 x 256 / 255, floored to 128. Each end
    // then adds floor(255 x 128 / 256) = 127, so red and blue are 127 and alpha is 127 + 127 =
    // 254.
    EXPECT_EQ(texel(linear, 128, 0), (std::vector<int>{127, 0, 127, 254}));
    const MadeTexture& radial = s_made[1];
    EXPECT_EQ(radial.width, 64);
    EXPECT_EQ(radial.height, 64);
    // The centre takes the first record's green. The corners lie farther out than the edge
    // midpoints and hold the last record's colour, 0x80FF0000, which is blue with alpha 128.
    EXPECT_EQ(texel(radial, 31, 31), (std::vector<int>{0, 255, 0, 255}));
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(texel(radial, x, y), (std::vector<int>{0, 0, 255, 128})) << x << "," << y;
    // Textures are made in the order of the fills, and freeing the data hands back the same ids
    // once each.
    EXPECT_EQ(ShapeAt(sprite, 0).subshapes[0].fills[0].texture, 100);
    EXPECT_EQ(ShapeAt(sprite, 0).subshapes[0].fills[1].texture, 101);
    sprite.FreeVectorData();
    EXPECT_EQ(s_freed, (std::vector<int32_t>{100, 101}));
}

TEST_F(VectorSprites, GradientColourLookup) {
    // Two records share ratio 20 on purpose. Position 20 must stop at the first of them, since
    // blending between the two would divide by a ratio span of zero.
    SwfGradientRecord records[3] = {{10, 0xFF000000u}, {20, 0xFF0000FFu}, {20, 0xFF00FF00u}};
    SwfFillStyle g{};
    g.type = SWF_FILL_GRADIENT;
    g.records = records;
    g.recordCount = 3;
    const struct {
        int32_t position;
        uint32_t colour;
    } cases[] = {
        {-40, 0xFF000000u},  // clamped to 0, below the first ratio
        {10, 0xFF000000u},   // t = 0 from record 0 to 1
        {15, 0xFE00007Fu},   // t = 128: floor(255 x 128 / 256) per end, so alpha 127 + 127
        {20, 0xFF0000FFu},   // the first record whose ratio is at least the position
        {300, 0xFF00FF00u},  // clamped to 255, past every ratio: the last colour
    };
    for (const auto& c : cases) EXPECT_EQ(SwfGradient_ColourAt(&g, c.position), c.colour) << c.position;
    // With no records, or no fill style at all, the lookup returns transparent black instead of
    // reading a record.
    g.recordCount = 0;
    EXPECT_EQ(SwfGradient_ColourAt(&g, 5), 0u);
    EXPECT_EQ(SwfGradient_ColourAt(nullptr, 5), 0u);
}

TEST_F(VectorSprites, BitmapFillsFindOnlyEarlierBitmaps) {
    VectorItem early;
    early.type = 2;
    early.id = 5;
    early.page = -1;
    VectorItem late = early;
    late.id = 6;
    VectorFill toEarly, toLate, toShape;
    toEarly.type = toLate.type = toShape.type = 3;
    toEarly.bitmapId = 5;
    toLate.bitmapId = 6;
    toShape.bitmapId = 9;
    // The order of the list is the point: while the shape at index 1 is read, just item 0 has been
    // built. Ids 6 and 9 exist in the data, but belong to a later bitmap and to the shape itself.
    VectorSprite data = OneFrame({early, Square(9, {toEarly, toLate, toShape}), late});
    CSprite sprite;
    std::string why;
    ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << why;
    const SwfSubshape& sub = ShapeAt(sprite, 1).subshapes[0];
    EXPECT_EQ(sub.fills[0].bitmapItem, 0);
    EXPECT_EQ(sub.fills[1].bitmapItem, -1);  // defined after the shape
    EXPECT_EQ(sub.fills[2].bitmapItem, -1);  // the shape itself is no earlier bitmap
}

TEST_F(VectorSprites, OtherItemTypesAreZeroedRecords) {
    VectorItem other;
    other.type = 7;
    other.id = 12;
    VectorSprite data = OneFrame({other, Square(3, {Solid(0xFF0000FFu)})});
    CSprite sprite;
    std::string why;
    ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << why;
    ASSERT_EQ(sprite.swfItemCount, 2);
    // The unknown item keeps its slot, though not its type or its id 12. Dropping it would move
    // the shape to index 0 and break the display objects, which name items by index.
    EXPECT_EQ(sprite.swfItems[0]->type, 0);
    EXPECT_EQ(sprite.swfItems[0]->id, 0);
    EXPECT_EQ(sprite.swfItems[1]->type, SWF_ITEM_SHAPE);
}

TEST_F(VectorSprites, FileWithoutMasksTakesTheTimelineAsSizeAndBox) {
    const VectorSprite data = OneFrame({Square(1, {Solid(0xFF0000FFu)})});
    CSprite sprite;
    // Both settings start out different from the result, so the checks below prove that the load
    // overrides them when the data has no masks.
    sprite.precise = true;
    sprite.bboxMode = SPRITE_BBOX_MANUAL;
    std::string why;
    ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << why;
    EXPECT_EQ(sprite.kind, SPRITE_VECTOR);
    EXPECT_EQ(sprite.width, 32);   // 650 twips
    EXPECT_EQ(sprite.height, 16);  // 330 twips
    // Left is 20 / 20 = 1 and top 40 / 20 = 2. Right and bottom equal the width and height here,
    // not one less.
    EXPECT_EQ((std::vector<int32_t>{sprite.bboxLeft, sprite.bboxTop, sprite.bboxRight, sprite.bboxBottom}),
              (std::vector<int32_t>{1, 2, 32, 16}));
    EXPECT_EQ(sprite.bboxMode, SPRITE_BBOX_AUTOMATIC);
    EXPECT_FALSE(sprite.precise);
    EXPECT_FALSE(sprite.masksPresent);
    EXPECT_EQ(sprite.xOrigin, 3);
    EXPECT_EQ(sprite.yOrigin, 4);
    EXPECT_EQ(sprite.frameCount, 1);
    EXPECT_EQ(sprite.boundingRadius, 31);  // origin (3, 4) to the corner (32, 16): sqrt(985)
}

TEST_F(VectorSprites, MasksDecodeTheirRuns) {
    VectorSprite data = OneFrame({Square(1, {Solid(0xFF0000FFu)})});
    data.maskWidth = 5;
    data.maskHeight = 2;
    // The top bit of a run byte is the mask value and the low seven bits are the length less one.
    // 0x83 is 4 ones and 0x05 is 6 zeros, together the 5 x 2 = 10 bytes of a mask; 0x89 is 10
    // ones.
    data.maskRuns = {{0x83, 0x05}, {0x89}};
    CSprite sprite;
    std::string why;
    ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << why;
    EXPECT_TRUE(sprite.precise);
    ASSERT_TRUE(sprite.masksPresent);
    ASSERT_EQ(sprite.maskCount, 2);
    EXPECT_EQ(sprite.masks[0], (std::vector<uint8_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sprite.masks[1], std::vector<uint8_t>(10, 1));
    // With masks present the size comes from them, 5 x 2, and not from the timeline, which would
    // give 32 x 16.
    EXPECT_EQ(sprite.width, 5);
    EXPECT_EQ(sprite.height, 2);
    // A sprite of the data file without precise collisions keeps no masks (but reads them).
    CSprite record;
    // The flag is set before the load to mark a sprite that came from a data file record; there
    // the record's own precise setting decides whether the masks are kept.
    record.vectorFlag = true;
    record.precise = false;
    ASSERT_TRUE(Load(record, data.Bytes(), &why)) << why;
    EXPECT_FALSE(record.masksPresent);
    EXPECT_EQ(record.width, 5);
    EXPECT_EQ(gamepack::EncodeMaskRuns({1, 1, 1, 1, 0, 0, 0, 0, 0, 0}), (std::vector<uint8_t>{0x83, 0x05}));
}

std::vector<uint8_t> Rgb(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> samples;
    for (int k = 0; k < w * h; ++k) samples.insert(samples.end(), {r, g, b});
    return samples;
}

TEST_F(VectorSprites, EveryBitmapFormatReadsBackAsItsTexture) {
    const imagefiles::Bytes jpeg = imagefiles::EncodeJpeg(8, 8, 3, Rgb(8, 8, 255, 0, 0));
    // Format 0: the tables stand apart; splitting a whole JPEG after its first marker segment
    // and joining the halves again is what the reader does.
    const size_t cut = 2;
    // The first two bytes of a JPEG are its start marker, so the tables hold that alone and the
    // rest cannot be decoded until the two are joined.
    const std::vector<uint8_t> tables(jpeg.begin(), jpeg.begin() + cut), rest(jpeg.begin() + cut, jpeg.end());
    std::vector<uint8_t> alphaPlane(64, 0x40);
    // compressBound gives the worst case for the buffer, and compress then writes the true length
    // back into packedSize. Without the resize the alpha data would carry unused bytes at its end.
    uLongf packedSize = compressBound(64);
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, alphaPlane.data(), 64), Z_OK);
    packed.resize(packedSize);
    imagefiles::Bytes rgba;
    for (int k = 0; k < 4; ++k) rgba.insert(rgba.end(), {0, 0, 255, 200});
    const imagefiles::Bytes png = imagefiles::RgbaPng(2, 2, rgba);
    imagefiles::GifLayout gifLayout;
    gifLayout.width = gifLayout.height = 2;
    gifLayout.globalColours = {{0, 255, 0}, {0, 0, 0}};
    gifLayout.frames.push_back({0, 0, 2, 2, {}, -1, false, {0, 0, 0, 0}, 0});
    const imagefiles::Bytes gif = imagefiles::EncodeGif(gifLayout);
    // Palette rows of 3 indices padded to 4; entries p0 p1 p2 p3 give red p2, green p1, blue p0.
    const std::vector<uint8_t> indices = {1, 0, 9, 0, 0, 1, 1, 0};
    // Two entries of 4 bytes. Pixel 0 has index 1, the entry 50 60 70 80, and so becomes red 70,
    // green 60, blue 50, alpha 80. Index 9 in the first row has no entry.
    const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80};
    // Two pixels of 4 bytes with blue first: 1 2 3 4 must come out as red 3, green 2, blue 1,
    // alpha 4.
    const std::vector<uint8_t> direct = {1, 2, 3, 4, 5, 6, 7, 8};

    struct Case {
        int32_t format, width, height;
        std::vector<uint8_t> image, alpha, palette;
        bool withTables;
        int32_t madeWidth, madeHeight;
        std::vector<uint8_t> firstPixel;  // RGBA of the texture's pixel 0 (JPEG: within 3)
    };
    const std::vector<Case> cases = {
        {0, 8, 8, rest, {}, {}, true, 8, 8, {255, 0, 0, 255}},
        {1, 8, 8, jpeg, {}, {}, false, 8, 8, {255, 0, 0, 255}},
        {2, 8, 8, jpeg, packed, {}, false, 8, 8, {255, 0, 0, 0x40}},
        {3, 2, 2, png, {}, {}, false, 2, 2, {0, 0, 255, 200}},
        {4, 2, 2, gif, {}, {}, false, 2, 2, {0, 255, 0, 255}},
        {5, 3, 2, indices, {}, palette, false, 3, 2, {70, 60, 50, 80}},
        {8, 3, 2, indices, {}, palette, false, 3, 2, {70, 60, 50, 80}},
        {6, 2, 1, direct, {}, {}, false, 2, 1, {3, 2, 1, 4}},
        {7, 2, 1, direct, {}, {}, false, 2, 1, {3, 2, 1, 4}},
        {9, 2, 1, direct, {}, {}, false, 2, 1, {3, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        // Clearing the record each time lets every format expect the id 100 and exactly one
        // texture.
        s_made.clear();
        VectorSprite data = OneFrame({});
        data.version = 7;
        if (c.withTables) data.tables = tables;
        VectorItem bitmap;
        bitmap.type = 2;
        bitmap.id = 1;
        bitmap.format = c.format;
        bitmap.width = c.width;
        bitmap.height = c.height;
        bitmap.image = c.image;
        bitmap.alpha = c.alpha;
        bitmap.palette = c.palette;
        VectorFill fill;
        fill.type = 3;
        fill.bitmapId = 1;
        // The bitmap must stand before the shape, or the fill would not find it.
        data.items = {bitmap, Square(2, {fill})};
        // Item 0 is the bitmap here, so the display object is pointed at the shape, item 1.
        data.frames[0].objects[0].item = 1;
        CSprite sprite;
        std::string why;
        ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << c.format << ": " << why;
        // This has to be an ASSERT, because s_made[0] is read further down.
        ASSERT_EQ(s_made.size(), 1u) << "format " << c.format;
        const SwfBitmap& made = *reinterpret_cast<const SwfBitmap*>(sprite.swfItems[0]);
        EXPECT_EQ(made.texture, 100) << c.format;
        EXPECT_EQ(made.width, c.madeWidth) << c.format;
        EXPECT_EQ(made.height, c.madeHeight) << c.format;
        EXPECT_EQ(ShapeAt(sprite, 1).subshapes[0].fills[0].bitmapItem, 0) << c.format;
        // The tolerance of 3 is there for JPEG, which is lossy; the other formats pass through the
        // same check.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(s_made[0].pixels[size_t(k)], c.firstPixel[size_t(k)], 3) << "format " << c.format << " channel " << k;
        if (c.format == 5) {
            // An index past the palette is transparent black.
            const uint8_t* third = &s_made[0].pixels[8];
            EXPECT_EQ((std::vector<int>{third[0], third[1], third[2], third[3]}), (std::vector<int>{0, 0, 0, 0}));
        }
    }
    // Formats above 9 and data that do not decode make no texture, and the sprite still loads.
    for (const Case& c : {Case{10, 2, 1, direct, {}, {}, false, 0, 0, {}}, Case{1, 8, 8, {1, 2, 3}, {}, {}, false, 0, 0, {}},
                          Case{6, 4, 4, direct, {}, {}, false, 0, 0, {}}}) {
        // The three cases are a format above 9, a JPEG of 3 bytes, and 4 x 4 pixels that need 64
        // bytes where 8 are given.
        s_made.clear();
        VectorSprite data = OneFrame({});
        data.version = 7;
        VectorItem bitmap;
        bitmap.type = 2;
        bitmap.format = c.format;
        bitmap.width = c.width;
        bitmap.height = c.height;
        bitmap.image = c.image;
        data.items = {bitmap};
        // The bitmap is the sole item and there is no shape to draw, so the object shows nothing.
        data.frames[0].objects[0].showsItem = false;
        CSprite sprite;
        std::string why;
        ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << why;
        EXPECT_TRUE(s_made.empty()) << c.format;
        EXPECT_EQ(reinterpret_cast<const SwfBitmap*>(sprite.swfItems[0])->texture, -1);
    }
}

// Damage the reader must refuse, each with its reason.
TEST_F(VectorSprites, DamagedDataIsRefusedWithItsReason) {
    // Each case damages a fresh valid sprite in one way and gives a fragment of the expected
    // reason. An empty reason marks the case that must load.
    struct Case {
        const char* what;
        std::function<void(VectorSprite&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"triangle index", [](VectorSprite& s) { s.items[0].subshapes[0].meshes[0].triangles[4] = 4; },
         "a triangle names 4 of 4 vertices"},
        {"index kept as 16 bits", [](VectorSprite& s) { s.items[0].subshapes[0].meshes[0].triangles[0] = 0x10002; },
         ""},
        {"edge past the fringe vectors",
         [](VectorSprite& s) {
             // Four numbers are two fringe vectors, 0 and 1, so the edge's second index, 2, is the
             // first one outside.
             auto& m = s.items[0].subshapes[0].meshes[0];
             m.fillFringe.resize(4);
             m.fillEdges = {0, 2};
         },
         "a fill edge names 2 of 2"},
        {"more fringe vectors than vertices",
         [](VectorSprite& s) { s.items[0].subshapes[0].meshes[0].fillFringe.resize(10); },
         "5 fill fringe vectors for 4 vertices"},
        {"line triangle without line vertices",
         [](VectorSprite& s) {
             // The mesh gets a valid line style, so the load passes that check and fails on the
             // triangle, which names vertex 0 of an empty list.
             auto& m = s.items[0].subshapes[0].meshes[0];
             m.line = 0;
             m.lineTriangles = {0, 0, 0};
             s.items[0].subshapes[0].lines = {0xFF000000u};
         },
         "a line triangle names 0 of 0"},
        {"fill style index", [](VectorSprite& s) { s.items[0].subshapes[0].meshes[0].fill = 1; },
         "fill style 1 of 1"},
        {"line style index", [](VectorSprite& s) { s.items[0].subshapes[0].meshes[0].line = 0; },
         "line style 0 of 0"},
        {"display object item", [](VectorSprite& s) { s.frames[0].objects[0].item = 1; }, "names item 1 of 1"},
        {"gradient page", [](VectorSprite& s) { s.items[0].subshapes[0].fills[0] = Gradient(0, {}); s.items[0].subshapes[0].fills[0].page = 0; },
         "texture page 0 of 0"},
        {"bitmap page",
         [](VectorSprite& s) {
             VectorItem b;
             b.type = 2;
             b.page = 3;
             s.items.push_back(b);
         },
         "texture page 3 of 0"},
        {"mask past its bytes",
         [](VectorSprite& s) {
             // A 2 x 2 mask has 4 bytes, and the run 0x84 is 5 ones, one too many. The next case
             // has 0x82, 3 ones, and leaves one byte unset.
             s.maskWidth = s.maskHeight = 2;
             s.maskRuns = {{0x84}};
         },
         "mask 0 runs past"},
        {"mask short of its bytes",
         [](VectorSprite& s) {
             s.maskWidth = s.maskHeight = 2;
             s.maskRuns = {{0x82}};
         },
         "mask 0 covers 3 of its 4"},
        {"impossible mask size",
         [](VectorSprite& s) {
             // 70000 is turned down for its size alone, while a side of 65535 gets as far as the
             // check of its runs in the test after this one.
             s.maskWidth = 70000;
             s.maskHeight = 1;
             s.maskRuns = {{0x00}};
         },
         "mask size 70000x1"},
    };
    for (const Case& c : cases) {
        VectorSprite data = OneFrame({Square(1, {Solid(0xFF0000FFu)})});
        c.damage(data);
        CSprite sprite;
        std::string why;
        if (!*c.reason) {
            // Indices are kept as 16-bit values: 0x10002 is vertex 2.
            ASSERT_TRUE(Load(sprite, data.Bytes(), &why)) << why;
            EXPECT_EQ(ShapeAt(sprite, 0).subshapes[0].meshes[0].triangles[0], 2);
            continue;
        }
        EXPECT_FALSE(Load(sprite, data.Bytes(), &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        // A refused load leaves no half-built model behind: both pointers are null again while the
        // sprite is still alive.
        EXPECT_EQ(sprite.swfItems, nullptr) << c.what;
        EXPECT_EQ(sprite.swfTimeline, nullptr) << c.what;
    }
    CSprite none;
    std::string why;
    EXPECT_FALSE(none.LoadVectorData(nullptr, 0, 0, 0, &why));
}

// A mask whose runs cannot fill it is refused before its bytes are taken: one byte of runs may not
// claim a 65535 x 65535 mask (4 GB). The load runs in a child limited to 2 GB of address space.
TEST_F(VectorSprites, MaskLargerThanItsRunsIsRefusedBeforeItsBytesAreTaken) {
#if defined(TARVEX_SANITIZE) || defined(TARVEX_TSAN)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
    VectorSprite data = OneFrame({Square(1, {Solid(0xFF0000FFu)})});
    data.maskWidth = data.maskHeight = 65535;
    // A single run of one zero covers 1 byte of 65535 x 65535 = 4294836225, the numbers in the
    // expected reason.
    data.maskRuns = {{0x00}};
    const std::vector<uint8_t> bytes = data.Bytes();
    // EXPECT_EXIT runs this in a child process, so the memory limit does not stay on the test
    // program.
    auto run = [&] {
        // The cast comes before the shift because 2 << 30 does not fit a 32-bit int. The two
        // values are the soft and the hard limit.
        const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};
        setrlimit(RLIMIT_AS, &limit);
        CSprite sprite;
        std::string why;
        const bool loaded = Load(sprite, bytes, &why);
        // Code 0 needs the refusal and this very reason. Taking the 4 GB first would fail under
        // the limit and never get here with it.
        std::exit(!loaded && why.find("mask 0 covers 1 of its 4294836225 bytes") != std::string::npos ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
#endif
}

// Every cut of valid data is refused without reading past it (the sanitizer builds see any
// stray read), and whatever was built before the cut is freed, textures too.
TEST_F(VectorSprites, EveryCutIsRefused) {
    // The data has something in each part, so cuts fall inside solid and gradient fills, lines, a
    // line mesh, a bitmap and a mask.
    VectorSprite data = OneFrame({Square(1, {Solid(0xFF0000FFu), Gradient(1, {{0, 0xFF0000FFu}})})});
    VectorItem bitmap;
    bitmap.type = 2;
    bitmap.id = 4;
    bitmap.format = 6;
    bitmap.width = 1;
    bitmap.height = 1;
    bitmap.image = {1, 2, 3, 4};
    data.version = 7;
    data.items.push_back(bitmap);
    data.items[0].subshapes[0].lines = {0xFF00FF00u};
    data.items[0].subshapes[0].meshes[0].line = 0;
    data.items[0].subshapes[0].meshes[0].lineVertices = {0, 0, 1, 1, 2, 2};
    data.items[0].subshapes[0].meshes[0].lineTriangles = {0, 1, 2};
    data.maskWidth = 3;
    data.maskHeight = 1;
    data.maskRuns = {{0x82}};
    const std::vector<uint8_t> bytes = data.Bytes();
    // n stops one short of the full size; the whole data is loaded after the loop to show that the
    // cuts alone cause the refusals.
    for (size_t n = 0; n < bytes.size(); ++n) {
        s_made.clear();
        s_freed.clear();
        // Each cut is copied into a vector of its own size. Passing the full buffer with a smaller
        // length would let a read past the cut land on valid memory unseen.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        CSprite sprite;
        std::string why;
        EXPECT_FALSE(sprite.LoadVectorData(cut.data(), cut.size(), 0, 0, &why)) << n;
        EXPECT_FALSE(why.empty()) << n;
        // The sprite is still in scope, so the failed load itself must have freed the textures,
        // not the destructor.
        EXPECT_EQ(s_made.size(), s_freed.size()) << n;
    }
    CSprite whole;
    EXPECT_TRUE(Load(whole, bytes));
}

// A SPRT record of the vector kind: the payload version, its texture pages, then the data.
TEST_F(VectorSprites, RecordsOfTheVectorKindLoadTheirData) {
    SpriteImage img;
    const uint32_t item = img.PageItem(16, 16, 2);
    SpriteImage::Head h;
    h.xOrigin = 5;
    h.yOrigin = 6;
    h.collision = 0;  // not precise: the record's box and origin stay
    h.left = 1;
    h.right = 9;
    const uint32_t rec = img.RecordHead(h);
    // Words are appended straight after the head, so the order of these calls is the layout of the
    // record.
    for (int32_t v : {-1, 1, 1}) img.I32(v);
    img.F32(15.0f);
    img.I32(0);
    img.I32(8);  // payload version
    img.I32(2);  // two texture pages
    img.U32(item);
    // A zero offset fills a page slot without an item and is read back as a null entry.
    img.U32(0);
    VectorSprite data = OneFrame({Square(1, {Solid(0xFF0000FFu)})});
    data.items[0].subshapes[0].fills[0] = Gradient(0, {{0, 0xFF0000FFu}});
    // The index is checked against the record's two pages, so 1 is accepted although that slot is
    // empty.
    data.items[0].subshapes[0].fills[0].page = 1;
    for (uint8_t b : data.Bytes()) img.bytes.push_back(b);
    // Body adds to the image, so it must run before bytes.data() and bytes.size() are taken for
    // the load. It returns where the chunk's payload starts.
    const uint32_t body = img.Body({rec});
    std::string error;
    ASSERT_TRUE(SPRT_Load(img.bytes.data() + body, img.bodySize, img.bytes.data(), img.bytes.size(), true, &error))
        << error;
    const CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->kind, SPRITE_VECTOR);
    EXPECT_TRUE(s->vectorFlag);
    ASSERT_EQ(s->pageEntries.size(), 2u);
    EXPECT_EQ(TexturePageEntry::Read(s->pageEntries[0]).sourceWidth, 16);
    EXPECT_EQ(s->pageEntries[1], nullptr);
    EXPECT_EQ(s->xOrigin, 5);
    EXPECT_EQ(s->bboxLeft, 1);
    // The timeline in the vector data would give a right edge of 32; 9 shows that the record's own
    // box was kept.
    EXPECT_EQ(s->bboxRight, 9);
    EXPECT_EQ(s->frameCount, 1);
    EXPECT_EQ(s->playbackSpeed, 15.0f);

    // A page index past the record's pages refuses the record.
    SpriteImage bad;
    const uint32_t badRec = bad.RecordHead({});
    // The last word is the page count, now 0, so the same data's page index 1 has nothing to name.
    for (int32_t v : {-1, 1, 1, 0, 0, 8, 0}) bad.I32(v);
    for (uint8_t b : data.Bytes()) bad.bytes.push_back(b);
    const uint32_t badBody = bad.Body({badRec});
    // The first load's sprite is dropped before the registry is filled again from a different
    // image.
    Sprite_Init();
    EXPECT_FALSE(SPRT_Load(bad.bytes.data() + badBody, bad.bodySize, bad.bytes.data(), bad.bytes.size(), true, &error));
    EXPECT_NE(error.find("its vector data: a gradient names texture page 1 of 0"), std::string::npos) << error;
}

}  // namespace
