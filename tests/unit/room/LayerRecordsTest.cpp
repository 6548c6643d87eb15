// Layer records of room definitions, written by the gamepack room writer and read through the
// ROOM loader: layer order and ids, element kinds and ids in file order, tile maps, effects.
#include <cstring>
#include <string>

#include "vm/DataReader.h"
#include "support/ChunkFinder.h"
#include "gamepack/RoomChunk.h"
#include "room/RoomFixture.h"
#include "room/Room_Registry.h"

namespace {

using gamepack::RoomLayerRecord;
using gamepack::RoomRecord;

// Each test describes layers as records, has them written to a file image and loads that image, so
// writer and loader are checked against each other. The image is a member and thus outlives the
// call to Load.
class LayerRecords : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        Layer_InitPools();
        // Layer ids are counted globally, so the last id and the floor are put back to 0.
        // Otherwise ids from earlier tests would decide what Layer_NextLayerId returns.
        g_LayerPools.lastLayerId = 0;
        Layer_SetIdFloor(0);
        // The element counter is not reset, only noted. Tests therefore address elements as
        // firstElementId + n, in the order in which the loader creates them.
        firstElementId = g_LayerPools.nextElementId;
    }
    // A file with one room holding the layers; returns the room definition.
    CRoom* Load(const std::vector<RoomLayerRecord>& layers) {
        RoomRecord r;
        r.name = "rm_layers";
        r.layerFormat = 2;
        r.layers = layers;
        gamepack::FormWriter form;
        gamepack::WriteRoomChunk(form, {r}, 16);
        // The string chunk is added after the rooms, and Finish then yields the complete image in
        // which the ROOM chunk is looked up.
        form.AddStringChunk();
        image = form.Finish();
        const ChunkView chunk = FindChunk(image, "ROOM");
        DataReader reader(image.data(), image.size(), chunk);
        EXPECT_TRUE(ROOM_Load(reader));
        // The file holds a single room, so its index is 0.
        return Room_Get(0);
    }
    // Fills only the fields needed by the tests in common; the caller adds what belongs to the
    // kind. As used here, type 1 is a background, 2 instances, 3 assets, 4 a tile map, 5 a layer
    // without elements and 6 an effect.
    static RoomLayerRecord Layer(const char* name, uint32_t id, uint32_t type, int32_t depth) {
        RoomLayerRecord l;
        l.name = name;
        l.id = id;
        l.type = type;
        l.depth = depth;
        return l;
    }
    static std::vector<std::string> Names(const CRoom* room) {
        std::vector<std::string> out;
        // A layer may have no name. It is listed as an empty string, since building a std::string
        // from a null pointer is undefined.
        for (CLayer* l = room->m_Layers.head; l; l = l->m_pNext) out.emplace_back(l->m_pName ? l->m_pName : "");
        return out;
    }
    static CLayerElementBase* Element(CRoom* room, int32_t id) {
        // The map returns a pointer to its stored value, or null for an unknown id, so it has to
        // be tested before it is dereferenced.
        CLayerElementBase** e = room->m_LayerElementLookup.FindValue(id);
        return e ? *e : nullptr;
    }
    std::vector<uint8_t> image;
    int32_t firstElementId = 0;
};

TEST_F(LayerRecords, EqualDepthsKeepFileOrderAndIdsRaiseTheFloor) {
    CRoom* room = Load({Layer("first", 3, 2, 100), Layer("second", 5, 2, 100), Layer("front", 40, 2, 50),
                        Layer("back", 7, 2, 200)});
    ASSERT_NE(room, nullptr);
    // The list ascends by depth: 50, 100, 100, 200. The two layers at 100 stay in file order, so
    // loading must insert a layer behind those of equal depth.
    EXPECT_EQ(Names(room), (std::vector<std::string>{"front", "first", "second", "back"}));
    EXPECT_EQ(Layer_FindById(room, 40)->m_depth, 50);
    // One side is a std::string, so the text is compared and not the addresses.
    EXPECT_EQ(Layer_FindById(room, 5)->m_pName, std::string("second"));
    EXPECT_EQ(room->m_LayerLookup.Count(), 4u);
    // The next layer made at run time goes above the highest stored id.
    EXPECT_EQ(Layer_NextLayerId(), 41);
}

TEST_F(LayerRecords, CommonPartIsRead) {
    RoomLayerRecord l = Layer("moving", 9, 5, -10);  // type 5: a layer without elements
    // The values are negative, fractional or false, so a field that is skipped, swapped or read as
    // the wrong type does not pass by chance.
    l.x = 1.5f;
    l.y = -2.0f;
    l.hspeed = 0.25f;
    l.vspeed = 4.0f;
    l.visible = false;
    CRoom* room = Load({l});
    CLayer* layer = Layer_FindById(room, 9);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, -10);
    EXPECT_EQ(layer->m_xoffset, 1.5f);
    EXPECT_EQ(layer->m_yoffset, -2.0f);
    EXPECT_EQ(layer->m_hspeed, 0.25f);
    EXPECT_EQ(layer->m_vspeed, 4.0f);
    EXPECT_FALSE(layer->m_visible);
    EXPECT_EQ(layer->m_elements.count, 0);
    EXPECT_FALSE(layer->m_dynamic);
}

TEST_F(LayerRecords, ElementIdsFollowFileOrder) {
    RoomLayerRecord inst = Layer("inst", 1, 2, 0);
    inst.instanceIds = {100007, 100008};
    RoomLayerRecord assets = Layer("assets", 2, 3, 10);
    gamepack::RoomTileRecordData t;
    t.x = 16;
    t.y = 32;
    t.backgroundIndex = 3;
    t.sourceLeft = 4;
    t.sourceTop = 5;
    t.width = 6;
    t.height = 7;
    t.xscale = 2.0f;
    t.colour = 0x80123456;
    // The same tile twice: the entries are not merged, and each gets an element and an id of its
    // own.
    assets.assetTiles = {t, t};
    gamepack::RoomAssetRecord s;
    s.name = "spr_tree";
    s.index = 4;
    s.x = -3;
    s.imageIndex = 2.5f;
    s.angle = 90.0f;
    s.colour = 0xFF00FF00;
    assets.assetSprites = {s};
    gamepack::RoomAssetRecord q;
    q.index = 6;
    q.imageSpeed = 0.5f;
    q.imageIndex = 12.0f;
    assets.assetSequences = {q};
    CRoom* room = Load({inst, assets});
    // Two instance elements from the first layer, then from the asset layer two tiles, one sprite
    // and one sequence. Within an asset layer the ids thus follow tiles, sprites, sequences,
    // whatever order the test filled them in.
    const int32_t kinds[] = {2, 2, 7, 7, 4, 8};
    for (int32_t i = 0; i < 6; ++i) {
        CLayerElementBase* e = Element(room, firstElementId + i);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->m_type, kinds[i]) << i;
        // Loading creates the elements but leaves them inactive.
        EXPECT_FALSE(e->m_bActive) << i;
    }
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(Element(room, firstElementId))->m_instanceID, 100007);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(Element(room, firstElementId + 1))->m_instanceID, 100008);
    auto* tile = static_cast<CLayerTileElement*>(Element(room, firstElementId + 2));
    EXPECT_EQ(tile->m_x, 16.0f);
    EXPECT_EQ(tile->m_y, 32.0f);
    EXPECT_EQ(tile->m_index, 3);
    EXPECT_EQ(tile->m_xo, 4);
    EXPECT_EQ(tile->m_yo, 5);
    EXPECT_EQ(tile->m_w, 6);
    EXPECT_EQ(tile->m_h, 7);
    EXPECT_EQ(tile->m_xscale, 2.0f);
    // The stored colour 0x80123456 is split into the blend 0x123456 and the alpha 0x80 / 0xFF =
    // 128 / 255.
    EXPECT_EQ(tile->m_blend, 0x123456u);
    EXPECT_FLOAT_EQ(tile->m_alpha, 128.0f / 255.0f);
    EXPECT_TRUE(tile->m_visible);
    auto* sprite = static_cast<CLayerSpriteElement*>(Element(room, firstElementId + 4));
    EXPECT_EQ(sprite->m_spriteIndex, 4);
    EXPECT_EQ(sprite->m_x, -3.0f);
    EXPECT_EQ(sprite->m_imageIndex, 2.5f);
    // The one stored image index sets both the current image and the sequence position of a sprite
    // element.
    EXPECT_EQ(sprite->m_sequencePosition, 2.5f);
    EXPECT_EQ(sprite->m_imageAngle, 90.0f);
    EXPECT_EQ(sprite->m_imageBlend, 0x00FF00u);
    EXPECT_EQ(sprite->m_imageAlpha, 1.0f);
    auto* seq = static_cast<CLayerSequenceElement*>(Element(room, firstElementId + 5));
    EXPECT_EQ(seq->m_sequenceIndex, 6);
    // Sequences use the same record type as sprites, but its fields land elsewhere: the image
    // speed becomes the speed scale and the image index the head position.
    EXPECT_EQ(seq->m_speedScale, 0.5f);
    EXPECT_EQ(seq->m_headPosition, 12.0f);
    // Only the two instance elements enter this lookup; the four asset elements do not.
    EXPECT_EQ(room->m_LayerInstanceElementLookup.Count(), 2u);
}

TEST_F(LayerRecords, BackgroundLayer) {
    RoomLayerRecord bg = Layer("sky", 4, 1, 1000);
    float speed = 0.5f;
    uint32_t speedBits;
    // The record is a list of integers, so the speed goes in as the bit pattern of the float.
    // Copying the bytes avoids both a numeric conversion, which would turn 0.5 into 0, and an
    // aliasing violation.
    std::memcpy(&speedBits, &speed, 4);
    // The values stand in file order. The tiling flags differ from each other, so swapping
    // horizontal and vertical would be noticed.
    bg.background = {1, 1, 12, 1, 0, 1, 0x40FF0000, 0, speedBits, 1};
    CRoom* room = Load({bg});
    auto* e = static_cast<CLayerBackgroundElement*>(Element(room, firstElementId));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->m_type, eLayerElement_Background);
    const LayerBackgroundData* d = e->m_pBackground;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->visible);
    EXPECT_TRUE(d->foreground);
    EXPECT_EQ(d->spriteIndex, 12);
    EXPECT_TRUE(d->htiled);
    EXPECT_FALSE(d->vtiled);
    EXPECT_TRUE(d->stretch);
    EXPECT_EQ(d->blend, 0xFF0000u);
    // The top byte of 0x40FF0000 is 0x40 = 64, and the remaining 24 bits are the blend checked
    // above.
    EXPECT_FLOAT_EQ(d->alpha, 64.0f / 255.0f);
    EXPECT_EQ(d->imageSpeed, 0.5f);
    EXPECT_EQ(d->speedType, 1);
    // The record has no scale, so both factors must come from the defaults of the background data.
    EXPECT_EQ(d->xscale, 1.0f);
    EXPECT_EQ(d->yscale, 1.0f);
}

TEST_F(LayerRecords, TileMapCells) {
    RoomLayerRecord map = Layer("ground", 6, 4, 0);
    map.tileSet = 2;
    map.mapWidth = 4;
    map.mapHeight = 3;
    // 4 x 3 = 12 cells, each with its own value, so a shift or a wrong order shows. The high bits
    // must survive as well: loading applies no mask to the cells.
    for (uint32_t i = 0; i < 12; ++i) map.cells.push_back(0x10000000u + i);
    CRoom* room = Load({map});
    auto* e = static_cast<CLayerTilemapElement*>(Element(room, firstElementId));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_backgroundIndex, 2);
    EXPECT_EQ(e->m_mapWidth, 4);
    EXPECT_EQ(e->m_mapHeight, 3);
    EXPECT_EQ(e->m_x, 0.0f);
    ASSERT_NE(e->m_pTiles, nullptr);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(e->m_pTiles[i], 0x10000000u + i);
}

TEST_F(LayerRecords, EffectDefinition) {
    RoomLayerRecord fx = Layer("fx", 8, 6, 0);
    fx.effectType = "_filter_tint";
    fx.effectProperties = {
        {1, "g_Colour", "#FF804020", true}, {0, "g_A", "1.5", true},   {0, "g_A", "2", true},
        {0, "g_Tex", "noise.png", true},    {1, "g_B", "FF0000", true}, {0, "g_None", "", false},
        {2, "g_Text", "hello", true},
    };
    CRoom* room = Load({fx});
    CLayer* layer = Layer_FindById(room, 8);
    ASSERT_NE(layer, nullptr);
    // An effect layer makes no elements; its definition hangs on the layer itself.
    EXPECT_EQ(layer->m_elements.count, 0);
    const LayerEffectInfo* info = layer->m_pInitialEffectInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->effectType, "_filter_tint");
    // Seven properties give four parameters: the two neighbouring g_A entries share one, and g_Tex
    // and g_None give none.
    ASSERT_EQ(info->paramCount, 4);
    const LayerEffectParam* p = info->params;
    EXPECT_STREQ(p[0].name, "g_Colour");
    EXPECT_EQ(p[0].type, 1);
    ASSERT_EQ(p[0].count, 4);
    const float* c = static_cast<const float*>(p[0].values);
    // A colour text gives four floats, taken from its last byte pair to its first: #FF804020 is
    // read as 0x20, 0x40, 0x80, 0xFF, each divided by 255.
    EXPECT_FLOAT_EQ(c[0], 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 255.0f / 255.0f);
    EXPECT_STREQ(p[1].name, "g_A");
    // Both g_A entries become values of one parameter, in file order: 1.5, then 2.
    ASSERT_EQ(p[1].count, 2);
    EXPECT_EQ(static_cast<const float*>(p[1].values)[0], 1.5f);
    EXPECT_EQ(static_cast<const float*>(p[1].values)[1], 2.0f);
    EXPECT_STREQ(p[2].name, "g_B");
    ASSERT_EQ(p[2].count, 4);
    // Without the leading # the text is not read as a colour, yet the parameter still has its four
    // values, all zero.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<const float*>(p[2].values)[i], 0.0f);
    EXPECT_STREQ(p[3].name, "g_Text");
    // The type in the loaded parameter is not always the stored one: the text property is written
    // as 2 and arrives as 4.
    EXPECT_EQ(p[3].type, 4);
    ASSERT_EQ(p[3].count, 1);
    // Values of a text parameter are an array of string pointers, not of floats, so the type must
    // be looked at before casting.
    EXPECT_STREQ(static_cast<char* const*>(p[3].values)[0], "hello");
}

TEST_F(LayerRecords, ANameRepeatedLaterNeverWritesPastTheCountedParameters) {
    RoomLayerRecord fx = Layer("fx", 8, 6, 0);
    fx.effectType = "_filter";
    fx.effectProperties = {{0, "g_A", "1", true}, {0, "g_B", "2", true}, {0, "g_A", "3", true}};
    CRoom* room = Load({fx});
    const LayerEffectInfo* info = Layer_FindById(room, 8)->m_pInitialEffectInfo;
    ASSERT_NE(info, nullptr);
    // Three properties but only two distinct names, so there is room for two parameters. If the
    // second g_A opened a new one, as a change of name does, it would be written to index 2, past
    // the end.
    ASSERT_EQ(info->paramCount, 2);
    EXPECT_STREQ(info->params[0].name, "g_A");
    EXPECT_STREQ(info->params[1].name, "g_B");
    // The late g_A value is not appended to g_B, the parameter that happened to be last.
    EXPECT_EQ(info->params[1].count, 1);
}

TEST_F(LayerRecords, ARecordPastTheImageIsADataFileError) {
    // An instance layer that claims far more ids than the file holds.
    RoomRecord r;
    // Load is not used here, because the image has to be altered between writing and reading.
    r.name = "rm";
    r.layerFormat = 2;
    RoomLayerRecord l = Layer("huge", 3, 5, 0);
    // Read as a little-endian count, these bytes are 0x0FFFFFFF, about 268 million ids.
    l.rawTail = {0xFF, 0xFF, 0xFF, 0x0F};
    l.type = 5;
    // Type 5 takes the raw tail as is; the type is patched to 2 after writing.
    r.layers = {l};
    gamepack::FormWriter form;
    gamepack::WriteRoomChunk(form, {r}, 16);
    form.AddStringChunk();
    image = form.Finish();
    // The type field of the only layer record: find the tail bytes and step back 36 - 8.
    size_t tailAt = 0;
    // The bound i + 4 keeps the four-byte comparison inside the image.
    for (size_t i = 0; i + 4 <= image.size(); ++i) {
        if (image[i] == 0xFF && image[i + 1] == 0xFF && image[i + 2] == 0xFF && image[i + 3] == 0x0F) tailAt = i;
    }
    // If the tail were not found, tailAt would still be 0 and the unsigned subtraction below would
    // wrap to a huge index. The assertion stops the test before that.
    ASSERT_GT(tailAt, 28u);
    // The type is at byte 8 of the 36 bytes before the tail, so it starts 28 bytes back. Its
    // lowest byte comes first, and changing 5 to 2 needs only that byte.
    image[tailAt - 28] = 2;
    const ChunkView chunk = FindChunk(image, "ROOM");
    DataReader reader(image.data(), image.size(), chunk);
    EXPECT_THROW(ROOM_Load(reader), DataFileError);
}

}  // namespace
