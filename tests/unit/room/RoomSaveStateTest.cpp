// A live room's record in saved games: the settings, slots and tiles, the layers with the four
// saved element kinds, the instance lists; read back into a fresh room. Also what a physics room
// and damaged records do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "motion/Physics.h"
#include "RoomFixture.h"
#include "support/RecordFields.h"
#include "world/Instance_SaveState.h"
#include "room/Room_LayerScripts.h"
#include "room/Room_SaveState.h"
#include "runtime/Object.h"
#include "vm/Code_Convert.h"
#include "support/BufferCopy.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/VM_Errors.h"

namespace {

// Reads four bytes in the machine's byte order. The copy is needed because strings in the record
// can leave later words unaligned. There is no range check: offset + 4 must lie within the
// buffer's data.
int32_t WordAt(const IBuffer& b, int32_t offset) {
    int32_t w = 0;
    std::memcpy(&w, b.Data() + offset, 4);
    return w;
}

// A script, effect or shader value as the layer record holds it: its number, -1 for anything else.
double RecordNumber(const RValue& v) {
    // Reals and 32-bit integers that hold the same number give the same result. This lets a value
    // saved as undefined match the integer -1 it is read back as.
    const uint32_t kind = RValue_Kind(&v);
    return kind == VALUE_REAL ? v.val : kind == VALUE_INT32 ? double(v.v32) : -1.0;
}

// The elements of one kind, in list order.
template <class T>
std::vector<const T*> ElementsOf(const CLayer& layer, int32_t type) {
    // The pointers refer to elements owned by the layer, so they hold as long as the layer does.
    // The type tag picks the elements, and T must be the class that belongs to that tag, since the
    // cast is not checked.
    std::vector<const T*> found;
    for (const CLayerElementBase* e = layer.m_elements.head; e; e = e->m_pNext)
        if (e->m_type == type) found.push_back(static_cast<const T*>(e));
    return found;
}

// A restored layer element is linked in front of those restored before it, so a layer read back
// holds each kind's elements in the reverse of the saved order.
template <class T>
std::vector<const T*> Restored(const CLayer& layer, int32_t type) {
    // Sprites saved as A, B are found as B, A in the restored layer; turning the list round puts
    // each element opposite its original again.
    std::vector<const T*> found = ElementsOf<T>(layer, type);
    std::reverse(found.begin(), found.end());
    return found;
}

// Pointers to the n items of an array, for ExpectSameFields.
template <class T>
std::vector<const T*> Items(const T* items, int32_t n) {
    std::vector<const T*> all;
    // A null array gives an empty list whatever n is, so a room without tiles can be compared too.
    for (int32_t i = 0; items && i < n; ++i) all.push_back(&items[i]);
    return all;
}

// The one comparison of a saved room record and the one read back: the settings, every field of
// the eight background and view slots (view rectangles are saved as integers) and of the tiles.
void ExpectSameRoomRecord(const CRoom& saved, const CRoom& loaded) {
    using R = CRoom;
    // Each field is turned into a double, which holds 32-bit integers, floats and flags exactly,
    // so one comparison serves all the types without hiding a difference.
    ExpectSameFields<R>({&saved}, {&loaded},
                        {{"width", [](const R& r) { return double(r.width); }},
                         {"height", [](const R& r) { return double(r.height); }},
                         {"speed", [](const R& r) { return double(r.speed); }},
                         {"persistent", [](const R& r) { return double(r.persistent); }},
                         {"colour", [](const R& r) { return double(r.colour); }},
                         {"show colour", [](const R& r) { return double(r.showColour); }},
                         {"views enabled", [](const R& r) { return double(r.viewsEnabled); }},
                         {"tile count", [](const R& r) { return double(r.tileCount); }}},
                        "room");
    // Two null strings count as equal here, but null and empty text do not. A room saved with a
    // null caption would fail, since such a caption comes back as a one-character text; callers
    // therefore set the caption.
    EXPECT_STREQ(loaded.caption, saved.caption);
    EXPECT_STREQ(loaded.codeText, saved.codeText);
    using B = RoomBackground;
    // The eight slots are compared whether or not they are visible, so a slot that is switched off
    // must keep its values as well.
    ExpectSameFields<B>(Items(saved.backgrounds, kRoomSlots), Items(loaded.backgrounds, kRoomSlots),
                        {{"visible", [](const B& b) { return double(b.visible); }},
                         {"foreground", [](const B& b) { return double(b.foreground); }},
                         {"index", [](const B& b) { return double(b.index); }},
                         {"x", [](const B& b) { return double(b.x); }},
                         {"y", [](const B& b) { return double(b.y); }},
                         {"htiled", [](const B& b) { return double(b.htiled); }},
                         {"vtiled", [](const B& b) { return double(b.vtiled); }},
                         {"hspeed", [](const B& b) { return double(b.hspeed); }},
                         {"vspeed", [](const B& b) { return double(b.vspeed); }},
                         {"xscale", [](const B& b) { return double(b.xscale); }},
                         {"yscale", [](const B& b) { return double(b.yscale); }},
                         {"blend", [](const B& b) { return double(b.blend); }},
                         {"alpha", [](const B& b) { return double(b.alpha); }}},
                        "background slot");
    using V = RoomView;
    // The rectangle is cut towards zero on both sides, as saving does: 10.75 becomes 10 and -20.5
    // becomes -20, not -21. The port, angle, borders and speeds are compared as they are.
    ExpectSameFields<V>(Items(saved.views, kRoomSlots), Items(loaded.views, kRoomSlots),
                        {{"enabled", [](const V& v) { return double(v.enabled); }},
                         {"view x", [](const V& v) { return std::trunc(double(v.viewX)); }},
                         {"view y", [](const V& v) { return std::trunc(double(v.viewY)); }},
                         {"view w", [](const V& v) { return std::trunc(double(v.viewW)); }},
                         {"view h", [](const V& v) { return std::trunc(double(v.viewH)); }},
                         {"port x", [](const V& v) { return double(v.portX); }},
                         {"port y", [](const V& v) { return double(v.portY); }},
                         {"port w", [](const V& v) { return double(v.portW); }},
                         {"port h", [](const V& v) { return double(v.portH); }},
                         {"angle", [](const V& v) { return double(v.angle); }},
                         {"hborder", [](const V& v) { return double(v.hborder); }},
                         {"vborder", [](const V& v) { return double(v.vborder); }},
                         {"hspeed", [](const V& v) { return double(v.hspeed); }},
                         {"vspeed", [](const V& v) { return double(v.vspeed); }},
                         {"follow", [](const V& v) { return double(v.follow); }},
                         {"surface", [](const V& v) { return double(v.surfaceId); }},
                         {"camera", [](const V& v) { return double(v.cameraId); }}},
                        "view slot");
    using T = RoomTile;
    // Each list is built with its own room's tile count, so a lost or extra tile shows up as lists
    // of different length.
    ExpectSameFields<T>(Items(saved.tiles, saved.tileCount), Items(loaded.tiles, loaded.tileCount),
                        {{"x", [](const T& t) { return double(t.x); }},
                         {"y", [](const T& t) { return double(t.y); }},
                         {"background", [](const T& t) { return double(t.backgroundIndex); }},
                         {"source left", [](const T& t) { return double(t.sourceLeft); }},
                         {"source top", [](const T& t) { return double(t.sourceTop); }},
                         {"width", [](const T& t) { return double(t.width); }},
                         {"height", [](const T& t) { return double(t.height); }},
                         {"depth", [](const T& t) { return double(t.depth); }},
                         {"id", [](const T& t) { return double(t.id); }},
                         {"xscale", [](const T& t) { return double(t.xscale); }},
                         {"yscale", [](const T& t) { return double(t.yscale); }},
                         {"blend", [](const T& t) { return double(t.blend); }},
                         {"alpha", [](const T& t) { return double(t.alpha); }},
                         {"visible", [](const T& t) { return double(t.visible); }}},
                        "tile");
}

// The one comparison of a saved layer and the one read back: every field the layer record
// carries, and every saved field of its background, tile map, sprite and tile elements.
void ExpectSameLayer(const CLayer& saved, const CLayer& loaded) {
    using L = CLayer;
    // The two scripts and the effect are script values and may hold something other than a number,
    // so they go through RecordNumber; the shader is a plain number. A field added to the layer
    // record needs an entry here to be covered.
    const std::vector<std::pair<const char*, double (*)(const L&)>> layerFields = {
        {"id", [](const L& l) { return double(l.m_id); }},
        {"depth", [](const L& l) { return double(l.m_depth); }},
        {"x offset", [](const L& l) { return double(l.m_xoffset); }},
        {"y offset", [](const L& l) { return double(l.m_yoffset); }},
        {"hspeed", [](const L& l) { return double(l.m_hspeed); }},
        {"vspeed", [](const L& l) { return double(l.m_vspeed); }},
        {"visible", [](const L& l) { return double(l.m_visible); }},
        {"dynamic", [](const L& l) { return double(l.m_dynamic); }},
        {"begin script", [](const L& l) { return RecordNumber(l.m_beginScript); }},
        {"end script", [](const L& l) { return RecordNumber(l.m_endScript); }},
        {"effect", [](const L& l) { return RecordNumber(l.m_effect); }},
        {"shader", [](const L& l) { return double(l.m_shaderID); }},
    };
    ExpectSameFields<L>({&saved}, {&loaded}, layerFields, "layer");
    EXPECT_STREQ(loaded.m_pName, saved.m_pName);

    using B = CLayerBackgroundElement;
    // The saved side is in list order and the restored side is turned back by Restored. The
    // getters follow m_pBackground without a test, so a background element compared here must have
    // its data set.
    ExpectSameFields<B>(ElementsOf<B>(saved, eLayerElement_Background),
                        Restored<B>(loaded, eLayerElement_Background),
                        {{"visible", [](const B& e) { return double(e.m_pBackground->visible); }},
                         {"foreground", [](const B& e) { return double(e.m_pBackground->foreground); }},
                         {"sprite", [](const B& e) { return double(e.m_pBackground->spriteIndex); }},
                         {"htiled", [](const B& e) { return double(e.m_pBackground->htiled); }},
                         {"vtiled", [](const B& e) { return double(e.m_pBackground->vtiled); }},
                         {"xscale", [](const B& e) { return double(e.m_pBackground->xscale); }},
                         {"yscale", [](const B& e) { return double(e.m_pBackground->yscale); }},
                         {"stretch", [](const B& e) { return double(e.m_pBackground->stretch); }},
                         {"blend", [](const B& e) { return double(e.m_pBackground->blend); }},
                         {"alpha", [](const B& e) { return double(e.m_pBackground->alpha); }},
                         {"image index", [](const B& e) { return double(e.m_pBackground->imageIndex); }},
                         {"image speed", [](const B& e) { return double(e.m_pBackground->imageSpeed); }},
                         {"speed type", [](const B& e) { return double(e.m_pBackground->speedType); }}},
                        "background");
    using M = CLayerTilemapElement;
    // Both lists are kept because they are used twice: first for the fields, then for the names
    // and cells, which the field comparison cannot express.
    const auto savedMaps = ElementsOf<M>(saved, eLayerElement_Tilemap);
    const auto loadedMaps = Restored<M>(loaded, eLayerElement_Tilemap);
    ExpectSameFields<M>(savedMaps, loadedMaps,
                        {{"tile set", [](const M& e) { return double(e.m_backgroundIndex); }},
                         {"x", [](const M& e) { return double(e.m_x); }},
                         {"y", [](const M& e) { return double(e.m_y); }},
                         {"width", [](const M& e) { return double(e.m_mapWidth); }},
                         {"height", [](const M& e) { return double(e.m_mapHeight); }},
                         {"frame", [](const M& e) { return double(e.m_animationFrame); }},
                         {"mask", [](const M& e) { return double(e.m_tileMask); }}},
                        "tile map");
    // The loop ends with the shorter list, so differing counts do not make it read past the end of
    // either.
    for (size_t i = 0; i < savedMaps.size() && i < loadedMaps.size(); ++i) {
        EXPECT_STREQ(loadedMaps[i]->m_pName, savedMaps[i]->m_pName) << "tile map " << i;
        // The factors are widened before multiplying, so the product is not formed in 32 bits.
        const size_t cells = size_t(savedMaps[i]->m_mapWidth) * size_t(savedMaps[i]->m_mapHeight);
        // The cells are copied into vectors because comparing the two pointers would compare
        // addresses; the vectors compare contents and print both sides when they differ.
        EXPECT_EQ(std::vector<uint32_t>(loadedMaps[i]->m_pTiles, loadedMaps[i]->m_pTiles + cells),
                  std::vector<uint32_t>(savedMaps[i]->m_pTiles, savedMaps[i]->m_pTiles + cells))
            << "tile map " << i << " cells";
    }
    using S = CLayerSpriteElement;
    // The image index is left out on purpose: it is not in the record, and a restored sprite
    // starts at 0.
    ExpectSameFields<S>(ElementsOf<S>(saved, eLayerElement_Sprite), Restored<S>(loaded, eLayerElement_Sprite),
                        {{"sprite", [](const S& e) { return double(e.m_spriteIndex); }},
                         {"image speed", [](const S& e) { return double(e.m_imageSpeed); }},
                         {"speed type", [](const S& e) { return double(e.m_playbackSpeedType); }},
                         {"xscale", [](const S& e) { return double(e.m_imageScaleX); }},
                         {"yscale", [](const S& e) { return double(e.m_imageScaleY); }},
                         {"angle", [](const S& e) { return double(e.m_imageAngle); }},
                         {"blend", [](const S& e) { return double(e.m_imageBlend); }},
                         {"alpha", [](const S& e) { return double(e.m_imageAlpha); }},
                         {"x", [](const S& e) { return double(e.m_x); }},
                         {"y", [](const S& e) { return double(e.m_y); }}},
                        "sprite");
    using T = CLayerTileElement;
    // Tile elements belong to a layer and are separate from the room's own tile array, which
    // ExpectSameRoomRecord compares.
    ExpectSameFields<T>(ElementsOf<T>(saved, eLayerElement_Tile), Restored<T>(loaded, eLayerElement_Tile),
                        {{"visible", [](const T& e) { return double(e.m_visible); }},
                         {"index", [](const T& e) { return double(e.m_index); }},
                         {"x", [](const T& e) { return double(e.m_x); }},
                         {"y", [](const T& e) { return double(e.m_y); }},
                         {"w", [](const T& e) { return double(e.m_w); }},
                         {"h", [](const T& e) { return double(e.m_h); }},
                         {"xscale", [](const T& e) { return double(e.m_xscale); }},
                         {"yscale", [](const T& e) { return double(e.m_yscale); }},
                         {"extra", [](const T& e) { return double(e.m_extra); }},
                         {"blend", [](const T& e) { return double(e.m_blend); }},
                         {"alpha", [](const T& e) { return double(e.m_alpha); }},
                         {"xo", [](const T& e) { return double(e.m_xo); }},
                         {"yo", [](const T& e) { return double(e.m_yo); }}},
                        "tile");
}

// Restored rooms are collected in their own list, because the instances in them were made by the
// load and have not been given to Keep. TearDown hands over both the instances and the rooms.
class RoomSaveStateTest : public RoomTest {
protected:
    // The handover has to come before the base TearDown, which would otherwise run without knowing
    // of these rooms and instances. Active and inactive instances sit in separate lists, so both
    // are walked.
    void TearDown() override {
        for (CRoom* r : loaded) {
            for (CInstance* i = r->active.first; i; i = Room_InstanceLinks(i)->next) Keep(i);
            for (CInstance* i = r->inactive.first; i; i = Room_InstanceLinks(i)->next) Keep(i);
            rooms.push_back(r);
        }
        RoomTest::TearDown();
    }
    // A fresh room filled from the buffer's start.
    CRoom* LoadBack(IBuffer& buffer, bool expectOk = true) {
        // The room enters the list before anything is read into it, so it has an owner even when
        // the load fails halfway.
        loaded.push_back(new CRoom());
        // Saving leaves the position behind the last byte written, so the buffer has to be rewound
        // before reading.
        buffer.Seek(0, 0);
        // A mismatch is recorded without ending the test, and the room is returned either way:
        // tests of cut records go on to inspect what a failed load left in it.
        EXPECT_EQ(Room_LoadState(loaded.back(), &buffer, false), expectOk);
        return loaded.back();
    }
    std::vector<CRoom*> loaded;
};

// The room has no caption. That is written as the byte 4 and a closing zero, and it comes back as
// a text holding that one byte, not as null.
TEST_F(RoomSaveStateTest, SettingsSlotsAndAMissingCaptionComeBack) {
    CRoom* room = NewRoom();
    room->width = 800;
    room->speed = 45;
    room->persistent = true;
    room->colour = 0x123456;
    room->backgrounds[2].visible = true;
    room->backgrounds[2].index = 5;
    room->backgrounds[2].alpha = 0.25f;
    room->viewsEnabled = true;
    room->views[1].enabled = true;
    room->views[1].viewX = 10.75f;
    room->views[1].viewW = 320.9f;
    room->views[1].angle = 12.5f;
    room->views[1].cameraId = 3;
    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    // The explicit length of 2 takes in the literal's closing zero, so both bytes of the missing
    // caption are compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), 2), std::string("\x04", 2));

    CRoom* back = LoadBack(buffer);
    ASSERT_NE(back->caption, nullptr);
    EXPECT_STREQ(back->caption, "\x04");
    EXPECT_EQ(back->width, 800);
    EXPECT_EQ(back->speed, 45);
    EXPECT_TRUE(back->persistent);
    EXPECT_EQ(back->colour, 0x123456u);
    EXPECT_TRUE(back->backgrounds[2].visible);
    EXPECT_EQ(back->backgrounds[2].index, 5);
    EXPECT_EQ(back->backgrounds[2].alpha, 0.25f);
    EXPECT_TRUE(back->viewsEnabled);
    EXPECT_TRUE(back->views[1].enabled);
    EXPECT_EQ(back->views[1].viewX, 10.0f);  // written as the integer 10
    EXPECT_EQ(back->views[1].viewW, 320.0f);
    EXPECT_EQ(back->views[1].angle, 12.5f);
    EXPECT_EQ(back->views[1].cameraId, 3);
    // The read has to use up the whole record; a reader that skipped or added a field would stop
    // elsewhere, even if the values checked above were right.
    EXPECT_EQ(buffer.Position(), buffer.UsedSize());
}

TEST_F(RoomSaveStateTest, EveryFieldOfTheSettingsSlotsAndTilesComesBack) {
    // Every field differs from its default and from its neighbours; slot k differs from slot k+1.
    CRoom* room = NewRoom();
    room->caption = DuplicateString("Cave");
    room->codeText = DuplicateString("room code");
    room->width = 800;
    room->height = 608;
    room->speed = 45;
    room->persistent = true;
    room->colour = 0x123456;
    room->showColour = false;
    room->viewsEnabled = true;
    for (int32_t k = 0; k < kRoomSlots; ++k) {
        const float f = float(k);
        // The values are positional and follow the order of the members. The four flags run in
        // different patterns over k, so two flags swapped in the record would differ in some slot.
        // Alpha falls from 0.5 to 0.15 and stays positive.
        room->backgrounds[k] = RoomBackground{
            k % 2 == 0, k % 3 == 0, 5 + k,    1.5f + f, -2.5f - f,    k % 2 == 1,      k % 3 != 0,
            0.25f + f,  -0.75f - f, 2.0f + f, 3.0f + f, 0x102030 + k, 0.5f - 0.05f * f};
        // The rectangle values have fractions on purpose: in slot 0, 10.75, -20.5, 320.9 and 240.2
        // come back as 10, -20, 320 and 240, which the comparison allows for. The angle's fraction
        // has to survive.
        room->views[k] = RoomView{k % 2 == 1, 10.75f + f, -20.5f - f, 320.9f + f, 240.2f + f, 1 + k,
                                  2 + k,      300 + k,    200 + k,    12.5f + f,  40 + k,     41 + k,
                                  3 + k,      4 + k,      100001 + k, 7 + k,      k};
    }
    // The tile array is filled by hand, so its capacity and count must be set along with it; the
    // save goes by the count.
    room->tiles = MemAllocTyped<RoomTile>(2);
    room->tileCapacity = 2;
    room->tileCount = 2;
    for (int32_t k = 0; k < 2; ++k)
        room->tiles[k] = RoomTile{16.5f + float(k),  -8.25f, 3 + k, 4 + k, 5 + k,        16 + k, 24 + k,
                                  100.5f + float(k), 40 + k, 2.0f,  -1.0f, 0x00FF00 + k, 0.5f,   k == 0};
    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    CRoom* back = LoadBack(buffer);
    EXPECT_EQ(buffer.Position(), buffer.UsedSize());
    ExpectSameRoomRecord(*room, *back);
}

// Reading tiles back must not hand out new ids: 40 and 41 stay as saved, and the global tile
// counter has the same value after the load as before the save.
TEST_F(RoomSaveStateTest, TilesKeepTheirIdsAndTheCounterStays) {
    CRoom* room = NewRoom();
    room->tiles = MemAllocTyped<RoomTile>(2);
    room->tileCapacity = 2;
    room->tileCount = 2;
    // The array is raw memory, so each tile first gets a full set of default values and then the
    // fields under test.
    room->tiles[0] = RoomTile{};
    room->tiles[0].id = 40;
    room->tiles[0].x = 16.5f;
    room->tiles[1] = RoomTile{};
    room->tiles[1].id = 41;
    room->tiles[1].visible = false;
    const int32_t counter = g_RoomTileIdCounter;
    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    CRoom* back = LoadBack(buffer);
    ASSERT_EQ(back->tileCount, 2);
    EXPECT_EQ(back->tiles[0].id, 40);
    EXPECT_EQ(back->tiles[0].x, 16.5f);
    EXPECT_FALSE(back->tiles[1].visible);
    // With two tiles read, the last one sits at index 1; the load has to set this field, since a
    // fresh room has no tiles.
    EXPECT_EQ(back->lastTileIndex, 1);
    EXPECT_EQ(g_RoomTileIdCounter, counter);
}

TEST_F(RoomSaveStateTest, ActiveAndInactiveInstancesAreCountedAndReadIntoTheirLists) {
    CRoom* room = NewRoom();
    g_CurrentRoom = room;
    Keep(Room_CreateInstance(room, 1.0f, 2.0f, 0));
    Keep(Room_CreateInstance(room, 3.0f, 4.0f, 0));
    CInstance* off = Keep(new CInstance(5.0f, 6.0f, 100009, 0, false));
    // The instance is made directly and appended to the inactive list by hand, so its deactivated
    // flag has to be set by hand as well.
    off->m_instFlags |= INSTFLAG_DEACTIVATED;
    Room_AppendInactive(room, off);
    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    // The instance part: 2, two records, 1, one record.
    int32_t record[3];
    // Instance records vary in length, so each instance is saved alone into an empty buffer, and
    // the position afterwards is its length. Indices 0 and 1 are the active ones in list order, 2
    // the inactive one.
    for (int32_t i = 0; i < 3; ++i) {
        IBuffer one;
        ASSERT_TRUE(CInstance_SaveState(i < 2 ? Active(room)[size_t(i)] : off, &one));
        record[i] = one.Position();
    }
    const int32_t end = buffer.Position();
    // The counts are found backwards from the end. If each record took 100 bytes, the active count
    // would lie at end - 308 and the inactive count at end - 104: a count of 4 bytes stands in
    // front of its records.
    EXPECT_EQ(WordAt(buffer, end - record[2] - 4 - record[1] - record[0] - 4), 2);
    EXPECT_EQ(WordAt(buffer, end - record[2] - 4), 1);

    // The saved room stops being the current one before the load, so the instances must reach the
    // lists of the room passed in without help from g_CurrentRoom.
    g_CurrentRoom = nullptr;
    CRoom* back = LoadBack(buffer);
    const std::vector<CInstance*> active = Active(back);
    const std::vector<CInstance*> inactive = Inactive(back);
    ASSERT_EQ(active.size(), 2u);
    ASSERT_EQ(inactive.size(), 1u);
    EXPECT_EQ(active[0]->m_x, 1.0f);
    EXPECT_EQ(active[1]->m_y, 4.0f);
    EXPECT_EQ(inactive[0]->m_id, 100009);
    // The list an instance was read from decides this flag: the one from the second list carries
    // it, those from the first do not.
    EXPECT_TRUE(inactive[0]->m_instFlags & kInstFlagInInactiveList);
    EXPECT_FALSE(active[0]->m_instFlags & kInstFlagInInactiveList);
}

// The error is raised before the first byte is written, which the empty buffer shows. That also
// lets the second attempt use the same buffer.
TEST_F(RoomSaveStateTest, ARoomWithAPhysicsWorldCannotBeSaved) {
    CRoom* room = NewRoom();
    room->physicsWorld = new CPhysicsWorld(32.0f, 60);
    IBuffer buffer;
    std::string message;
    try {
        Room_SaveState(room, &buffer);
    } catch (const KQTXLException&) {
        message = "raised";
    }
    EXPECT_EQ(message, "raised");
    EXPECT_EQ(buffer.UsedSize(), 0);
    // With errors suppressed the record is still written.
    ErrorSuppressionScope quiet;
    EXPECT_TRUE(Room_SaveState(room, &buffer));
    EXPECT_GT(buffer.UsedSize(), 0);
}

// The record is cut at many lengths, and the load must report failure at each of them without
// making the instances it had already read known by id.
TEST_F(RoomSaveStateTest, ACutRoomRecordFailsAndTheFreshRoomCanBeFreed) {
    CRoom* room = NewRoom();
    g_CurrentRoom = room;
    Keep(Room_CreateInstance(room, 1.0f, 2.0f, 0));
    IBuffer full;
    ASSERT_TRUE(Room_SaveState(room, &full));
    g_CurrentRoom = nullptr;
    // A step of 11 shifts the cut within a four-byte word: 0, 11, 22 and 33 leave remainders 0, 3,
    // 2 and 1. The full length is excluded, since an uncut record would load.
    for (int32_t cut = 0; cut < full.Position(); cut += 11) {
        BufferCopy buffer(full.Data(), cut);
        // The saved instance has the same id and still exists, so a lookup may well find that one.
        // The check below therefore compares with the instance just read and does not expect null.
        CRoom* back = LoadBack(buffer, false);
        // What was read stays inside the fresh room, which its maker frees.
        for (CInstance* i = back->active.first; i; i = Room_InstanceLinks(i)->next)
            EXPECT_NE(Instance_FindById(i->m_id), i) << cut;
    }
}

// A damaged save may repeat an instance id within a room: the record is refused (the second
// instance could not be found by id), whichever lists the two sit in.
TEST_F(RoomSaveStateTest, ARoomRecordRepeatingAnInstanceIdFails) {
    // The first round puts both instances in the active list, the second puts one in each list, so
    // the check for repeats has to reach across the lists.
    for (const bool secondInactive : {false, true}) {
        SCOPED_TRACE(secondInactive);
        CRoom* room = NewRoom();
        // Both instances are constructed directly because that allows the same id to be given
        // twice.
        CInstance* first = Keep(new CInstance(1.0f, 2.0f, 100020, 0, false));
        CInstance* second = Keep(new CInstance(3.0f, 4.0f, 100020, 0, false));
        Room_InsertSorted(room, first);
        if (secondInactive) {
            second->m_instFlags |= INSTFLAG_DEACTIVATED;
            Room_AppendInactive(room, second);
        } else {
            Room_InsertSorted(room, second);
        }
        IBuffer buffer;
        ASSERT_TRUE(Room_SaveState(room, &buffer));
        LoadBack(buffer, false);
        // The room is cleared before the next round makes another pair with the same id.
        Room_Clear(room);
    }
}

// ---- layers (newer-format games) ----

class LayerSaveStateTest : public RoomSaveStateTest {
protected:
    // The switch is set after the base SetUp, so nothing done there can undo it. The tests below
    // depend on it for layers to be part of a room's record.
    void SetUp() override {
        RoomSaveStateTest::SetUp();
        g_GameHeader.newerFormat = true;
    }
};

TEST_F(LayerSaveStateTest, EveryFieldOfALayerAndItsSavedElementsComesBack) {
    // Every field differs from its default and from its neighbours.
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 100, "Everything");
    layer->m_xoffset = 3.5f;
    layer->m_yoffset = -4.25f;
    layer->m_hspeed = 0.75f;
    layer->m_vspeed = -1.0f;
    layer->m_visible = false;
    layer->m_dynamic = true;
    RValue_SetReal(&layer->m_beginScript, 6.0);
    RValue_SetReal(&layer->m_endScript, 8.0);
    RValue_SetReal(&layer->m_effect, 5.0);
    layer->m_shaderID = 4;
    auto* bg = Layer_NewBackgroundElement();
    // The values are positional, in the same order as the getters for backgrounds in
    // ExpectSameLayer: from visible, foreground and sprite 9 to image index 1.0, image speed 0.25
    // and speed type 1.
    bg->m_pBackground = new LayerBackgroundData{true, true, 9, true, true, 2.0f, 3.0f, true, 0x123456u, 0.5f,
                                                1.0f, 0.25f, 1};
    Layer_AddElement(room, layer, bg, false);
    auto* map = Layer_NewTilemapElement();
    map->m_backgroundIndex = 2;
    map->m_pName = "map";
    map->m_x = 16.0f;
    map->m_y = -32.0f;
    map->m_mapWidth = 3;
    map->m_mapHeight = 2;
    map->m_animationFrame = 1.5f;
    // The array must hold width times height cells, here 3 * 2 = 6, because saving takes the count
    // from those two fields. The cells get the values 10 to 15.
    map->m_pTiles = MemAllocTyped<uint32_t>(6);
    for (uint32_t i = 0; i < 6; ++i) map->m_pTiles[i] = 10 + i;
    map->m_tileMask = 0xFFFF;
    Layer_AddElement(room, layer, map, false);
    // Two elements of one kind are needed to show the order: with a single sprite, turning the
    // restored list round would change nothing. Their sprite index, image speed and y differ, so
    // swapped sprites do not match.
    for (int32_t k = 0; k < 2; ++k) {
        auto* sprite = Layer_NewSpriteElement();
        sprite->m_spriteIndex = 7 + k;
        sprite->m_imageSpeed = 0.5f + float(k);
        sprite->m_playbackSpeedType = 1;
        sprite->m_imageScaleX = -1.5f;
        sprite->m_imageScaleY = 2.5f;
        sprite->m_imageAngle = 90.0f;
        sprite->m_imageBlend = 0x80FF0000u;
        sprite->m_imageAlpha = 0.25f;
        sprite->m_x = 11.0f;
        sprite->m_y = 12.0f + float(k);
        Layer_AddElement(room, layer, sprite, false);
    }
    auto* tile = Layer_NewTileElement();
    tile->m_visible = true;
    tile->m_index = 11;
    tile->m_x = 5.0f;
    tile->m_y = 6.0f;
    tile->m_w = 16;
    tile->m_h = 24;
    tile->m_xscale = 2.0f;
    tile->m_yscale = 3.0f;
    tile->m_extra = 0.5f;
    tile->m_blend = 0x00ABCDEFu;
    tile->m_alpha = 0.75f;
    tile->m_xo = 4;
    tile->m_yo = 8;
    Layer_AddElement(room, layer, tile, false);

    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    CRoom* back = LoadBack(buffer);
    // A layer keeps its id through saving, unlike its elements, so it can be looked up by the old
    // one.
    const CLayer* l = Layer_FindById(back, layer->m_id);
    ASSERT_NE(l, nullptr);
    ExpectSameLayer(*layer, *l);
}

TEST_F(LayerSaveStateTest, LayersAndTheirSavedElementsComeBackWithNewIds) {
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 100, "Tiles");
    layer->m_xoffset = 3.5f;
    layer->m_vspeed = -1.0f;
    layer->m_shaderID = 4;
    // An undefined effect has no number to write, so the record holds -1 for it; the checks below
    // show that it comes back as an integer and not as undefined.
    RValue_SetUndefined(&layer->m_effect);
    RValue_SetReal(&layer->m_beginScript, 6.0);
    auto* map = Layer_NewTilemapElement();
    map->m_backgroundIndex = 2;
    map->m_mapWidth = 3;
    map->m_mapHeight = 2;
    map->m_pTiles = MemAllocTyped<uint32_t>(6);
    for (uint32_t i = 0; i < 6; ++i) map->m_pTiles[i] = 10 + i;
    map->m_tileMask = 0xFFFF;
    Layer_AddElement(room, layer, map, false);
    auto* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = 7;
    // This value is set to show that it is lost: the record does not carry the image index, and
    // the restored sprite shows 0.
    sprite->m_imageIndex = 3.0f;
    sprite->m_imageBlend = 0x80FF0000u;
    Layer_AddElement(room, layer, sprite, false);
    auto* bg = Layer_NewBackgroundElement();
    bg->m_pBackground = new LayerBackgroundData();
    bg->m_pBackground->spriteIndex = 9;
    bg->m_pBackground->stretch = true;
    Layer_AddElement(room, layer, bg, false);
    auto* tile = Layer_NewTileElement();
    tile->m_index = 11;
    tile->m_extra = 0.5f;
    Layer_AddElement(room, layer, tile, false);
    // Created second but with the lower depth, this layer must come first in the restored list:
    // -50 stands before 100.
    CLayer* deep = Layer_Create(room, -50, "Top");
    // Remembered before the load, so that the restored elements can be checked against it.
    const int32_t oldSpriteId = sprite->m_id;

    IBuffer buffer;
    ASSERT_TRUE(Room_SaveState(room, &buffer));
    CRoom* back = LoadBack(buffer);
    ASSERT_EQ(back->m_Layers.count, 2);
    CLayer* first = back->m_Layers.head;
    EXPECT_EQ(first->m_id, deep->m_id);
    CLayer* l = Layer_FindById(back, layer->m_id);
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->m_pName, "Tiles");
    EXPECT_EQ(l->m_depth, 100);
    EXPECT_EQ(l->m_xoffset, 3.5f);
    EXPECT_EQ(l->m_vspeed, -1.0f);
    EXPECT_EQ(l->m_shaderID, 4);
    EXPECT_EQ(RValue_Kind(&l->m_effect), uint32_t(VALUE_INT32));  // undefined comes back as -1
    EXPECT_EQ(l->m_effect.v32, -1);
    EXPECT_EQ(l->m_beginScript.val, 6.0);

    std::vector<CLayerElementBase*> elements;
    for (CLayerElementBase* e = l->m_elements.head; e; e = e->m_pNext) elements.push_back(e);
    ASSERT_EQ(elements.size(), 4u);
    int32_t found = 0;
    for (CLayerElementBase* e : elements) {
        EXPECT_NE(e->m_id, oldSpriteId);
        // The new id must lead to this very element in the restored room, which shows that the
        // lookup was kept up along with the list.
        EXPECT_EQ(Layer_FindElement(back, e->m_id), e);
        if (e->m_type == eLayerElement_Tilemap) {
            auto* t = static_cast<CLayerTilemapElement*>(e);
            EXPECT_EQ(t->m_mapWidth * t->m_mapHeight, 6);
            EXPECT_EQ(t->m_pTiles[5], 15u);
            EXPECT_EQ(t->m_tileMask, 0xFFFFu);
            ++found;
        } else if (e->m_type == eLayerElement_Sprite) {
            auto* s = static_cast<CLayerSpriteElement*>(e);
            EXPECT_EQ(s->m_spriteIndex, 7);
            EXPECT_EQ(s->m_imageIndex, 0.0f);
            EXPECT_EQ(s->m_imageBlend, 0x80FF0000u);
            // The sprite's record has no name, so the pointer stays null. Names that are in a
            // record behave differently: a missing one is written as the byte 4.
            EXPECT_EQ(s->m_pName, nullptr);
            ++found;
        } else if (e->m_type == eLayerElement_Background) {
            auto* b = static_cast<CLayerBackgroundElement*>(e);
            ASSERT_NE(b->m_pBackground, nullptr);
            EXPECT_EQ(b->m_pBackground->spriteIndex, 9);
            EXPECT_TRUE(b->m_pBackground->stretch);
            ++found;
        } else if (e->m_type == eLayerElement_Tile) {
            auto* t = static_cast<CLayerTileElement*>(e);
            EXPECT_EQ(t->m_index, 11);
            EXPECT_EQ(t->m_extra, 0.5f);
            ++found;
        }
    }
    // The list holds four elements, so an element of some other kind would leave the count short.
    EXPECT_EQ(found, 4);
}

// Pins down the byte layout of a tile map inside a layer record, so a change of order or size
// fails here even when writer and reader still agree with each other.
TEST_F(LayerSaveStateTest, ATileMapWritesItsCellsBetweenTheFrameAndTheMask) {
    for (const auto& [w, h] : {std::pair{3, 2}, std::pair{10, 10}}) {
        CRoom* room = NewRoom();
        CLayer* layer = Layer_Create(room, 0, nullptr);
        auto* map = Layer_NewTilemapElement();
        map->m_mapWidth = w;
        map->m_mapHeight = h;
        map->m_pTiles = MemAllocTyped<uint32_t>(size_t(w * h));
        // The cells count from 1, so the first one holds 1 and the last one holds w * h, which
        // makes both ends of the run easy to recognise.
        for (int32_t i = 0; i < w * h; ++i) map->m_pTiles[i] = uint32_t(i + 1);
        map->m_tileMask = 0xABCD;
        Layer_AddElement(room, layer, map, false);
        IBuffer buffer;
        ASSERT_TRUE(Layer_SaveState(layer, &buffer));
        // id, name (0x04 and its zero), depth, 4 floats, 6 numbers, 0 backgrounds, 1 tile map:
        const int32_t mapAt = 4 + 2 + 4 + 16 + 24 + 4 + 4;
        // tile set, name (0x04, 0), x, y, width, height, frame
        const int32_t cellsAt = mapAt + 4 + 2 + 4 * 5;
        // mapAt is 58 and cellsAt 84, which puts the width at 72. For 3 by 2 cells the last one
        // lies at 84 + 20 = 104 and the mask at 108; for 10 by 10 they lie at 480 and 484.
        EXPECT_EQ(WordAt(buffer, mapAt + 4 + 2 + 8), w);
        EXPECT_EQ(WordAt(buffer, cellsAt), 1);
        EXPECT_EQ(WordAt(buffer, cellsAt + 4 * (w * h - 1)), w * h);
        EXPECT_EQ(WordAt(buffer, cellsAt + 4 * w * h), 0xABCD);
    }
}

TEST_F(LayerSaveStateTest, AMethodScriptIsWrittenAsMinusOne) {
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 0, "L");
    auto* method = new KQObjectBase(0, VALUE_UNSET);  // outside the collector: deleted here
    // The old value is released before the members are overwritten by hand, since writing over
    // them does not release anything.
    RValue_Free(&layer->m_endScript);
    layer->m_endScript.pObj = method;
    layer->m_endScript.flags = 0;
    layer->m_endScript.kind = VALUE_OBJECT;
    IBuffer buffer;
    ASSERT_TRUE(Layer_SaveState(layer, &buffer));
    // The layer must let go of the object before it is deleted; otherwise the room would still
    // hold a pointer to freed memory when it is cleaned up.
    layer->m_endScript.kind = VALUE_REAL;
    layer->m_endScript.val = -1.0;
    delete method;
    // The offset is 38: id 4, name "L" with its zero 2, depth 4, four floats 16, then three of the
    // six numbers at 4 bytes each. The end script is the fourth.
    EXPECT_EQ(WordAt(buffer, 4 + 2 + 4 + 16 + 4 + 4 + 4), -1);  // after the begin script
    CRoom* back = NewRoom();
    buffer.Seek(0, 0);
    // Layer_SaveState wrote a single layer without any room data around it, so the matching reader
    // is called directly and not Room_LoadState.
    ASSERT_TRUE(Layer_ReadSavedLayer(back, &buffer));
    EXPECT_EQ(back->m_Layers.head->m_endScript.val, -1.0);
}

TEST_F(LayerSaveStateTest, ARestoredScriptMakesTheLayerScriptInstance) {
    struct Case {
        double begin, end;
        bool instance;
    };
    // Script 0 counts as a script and -1 means none, so the test for one must not treat 0 as
    // empty. Either script alone is enough to need the instance; without both, none is made.
    const Case cases[] = {{0, -1, true}, {-1, 3, true}, {-1, -1, false}};
    for (const Case& c : cases) {
        Layer_ReleaseScriptInstance(false);
        CRoom* room = NewRoom();
        CLayer* layer = Layer_Create(room, 0, "L");
        RValue_SetReal(&layer->m_beginScript, c.begin);
        RValue_SetReal(&layer->m_endScript, c.end);
        IBuffer buffer;
        ASSERT_TRUE(Layer_SaveState(layer, &buffer));
        // Released again after saving, so an instance found after the read can only have been made
        // by the read and not by the steps before it.
        Layer_ReleaseScriptInstance(false);
        buffer.Seek(0, 0);
        CRoom* back = NewRoom();
        ASSERT_TRUE(Layer_ReadSavedLayer(back, &buffer));
        EXPECT_EQ(Layer_GetScriptInstance() != nullptr, c.instance) << c.begin << " " << c.end;
        EXPECT_EQ(back->m_Layers.head->m_beginScript.val, c.begin);
    }
    // The script instance is shared state outside the rooms, so it is released here and does not
    // carry over into the next test.
    Layer_ReleaseScriptInstance(false);
}

// A layer joins the room once its record has been read to the end, so a failed read leaves the
// layer list empty. The sprite lengthens the record past the layer's own settings, so some cuts
// fall behind them.
TEST_F(LayerSaveStateTest, ACutLayerRecordAddsNoLayer) {
    CRoom* room = NewRoom();
    CLayer* layer = Layer_Create(room, 0, "L");
    auto* sprite = Layer_NewSpriteElement();
    Layer_AddElement(room, layer, sprite, false);
    IBuffer full;
    ASSERT_TRUE(Layer_SaveState(layer, &full));
    // Cuts three bytes apart fall both between and inside the four-byte fields; the full length is
    // left out because that record is complete.
    for (int32_t cut = 0; cut < full.Position(); cut += 3) {
        BufferCopy buffer(full.Data(), cut);
        // Each cut gets a fresh room, so the count of 0 speaks for this read alone.
        CRoom* back = NewRoom();
        EXPECT_FALSE(Layer_ReadSavedLayer(back, &buffer)) << cut;
        EXPECT_EQ(back->m_Layers.count, 0) << cut;
    }
}

}  // namespace
