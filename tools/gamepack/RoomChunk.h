// Writer of the rooms chunk ("ROOM"): a count and one record offset per room (0 for a hole), each
// record with its background, view, instance and tile lists, the physics settings (written for
// format 6 and later, where the record has room for them), and, by its layer format version, the
// layer list (above 1) and the sequence list (above 2). Layer records are written with their
// common part and their type's fields (assets with their three lists, tile maps, effects), or
// the bytes given for any other type.
// Lists may be longer than the player's eight slots: the writer writes what it is given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"

namespace gamepack {

struct RoomBackgroundRecord {
    // visible, foreground, background index, x, y, tile h, tile v, hspeed, vspeed, stretch
    std::array<int32_t, 10> fields{0, 0, -1, 0, 0, 1, 1, 0, 0, 0};
};
struct RoomViewRecord {
    // enabled, view x, y, w, h, port x, y, w, h, border h, v, speed h, v, follow
    std::array<int32_t, 14> fields{0, 0, 0, 640, 480, 0, 0, 640, 480, 32, 32, -1, -1, -1};
};
struct RoomInstanceRecordData {
    int32_t x = 0, y = 0, objectIndex = 0, id = 0, creationCode = -1;
    float xscale = 1.0f, yscale = 1.0f, imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0.0f;
    int32_t preCreateCode = -1;
};
struct RoomTileRecordData {
    int32_t x = 0, y = 0, backgroundIndex = 0, sourceLeft = 0, sourceTop = 0, width = 0, height = 0, depth = 0, id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};
// A sprite or sequence record of an assets layer; for sequences the index is the sequence,
// imageSpeed the speed scale and imageIndex the head position.
struct RoomAssetRecord {
    std::string name;
    int32_t index = 0, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float imageIndex = 0.0f, angle = 0.0f;
};
// A property of an effect layer: kind 0 real, 1 colour, 2 text; the value is always text
// (hasValue false writes offset 0).
struct RoomEffectProperty {
    int32_t kind = 0;
    std::string name;
    std::string value;
    bool hasValue = true;
};
struct RoomLayerRecord {
    std::string name;
    uint32_t id = 0;
    uint32_t type = 2;  // 1 background, 2 instances, 3 assets, 4 tile map, 6 effect
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    // type 1: visible, foreground, sprite, htiled, vtiled, stretch, colour, image index (float
    // bits), image speed (float bits), speed type
    std::array<uint32_t, 10> background{1, 0, 0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0};
    std::vector<int32_t> instanceIds;  // type 2
    // type 3: the legacy tile, sprite and sequence lists
    std::vector<RoomTileRecordData> assetTiles;
    std::vector<RoomAssetRecord> assetSprites;
    std::vector<RoomAssetRecord> assetSequences;
    // type 4: tile set, size in cells and the cells row after row
    int32_t tileSet = -1, mapWidth = 0, mapHeight = 0;
    std::vector<uint32_t> cells;
    // type 6: effect type name and properties
    std::string effectType;
    std::vector<RoomEffectProperty> effectProperties;
    // When not empty, written after the common part instead of the type's fields (types 3 to 6)
    std::vector<uint8_t> rawTail;
};
struct RoomRecord {
    bool hole = false;
    std::string name;
    std::string caption;
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint16_t flags = 0;
    int16_t layerFormat = 0;
    std::vector<RoomBackgroundRecord> backgrounds;
    std::vector<RoomViewRecord> views;
    std::vector<RoomInstanceRecordData> instances;
    std::vector<RoomTileRecordData> tiles;
    bool physics = false;
    float gravityX = 0.0f, gravityY = 10.0f, pixelsPerMetre = 32.0f;
    std::vector<RoomLayerRecord> layers;
    std::vector<int32_t> sequences;  // the sequence indices the room lists
    // Test aids: a list offset replaced by this value (for records pointing outside the file).
    int64_t instanceListOverride = -1;
};

void WriteRoomChunk(FormWriter& form, const std::vector<RoomRecord>& rooms, uint32_t formatVersion);

}  // namespace gamepack
