/*
 * Parses the lines of a rooms description into room records and hands them to the ROOM chunk
 * writer at the end. Line picks its branch by the first token, and the order of lines carries the
 * structure: a room or a hole appends a record, and the other items attach to the last one, which
 * must be a real room. Sequence elements go one level deeper, into the last layer of that room.
 * Records are built in a local, then appended, so a line that fails while building one adds no
 * half-filled record. Finish is the single place where anything is written.
 */
#include "gamepack/RoomsBlock.h"

#include <string>

namespace gamepack {

namespace {

}  // namespace

// Needs at least one token, since t[0] is read unchecked. Each branch ends in a return, so the
// failure at the bottom is reached only by an unknown first word. The branches rely on Fail
// throwing: none of them has a return of its own after a failed check.
void RoomsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        RoomRecord hole;
        hole.hole = true;
        m_rooms.push_back(hole);
        return;
    }
    if (IsWord(t[0], "room")) {
        // The word, the name and the field pairs add up to an even count: 'room "A" width 320' has
        // 4 tokens. The check also guarantees that t[i + 1] exists in the loop below.
        if (t.size() < 2 || !t[1].quoted || t.size() % 2 != 0) Fail("expected 'room \"NAME\" [FIELD VALUE]...'");
        RoomRecord room;
        room.name = t[1].text;
        // Fields may come in any order, a repeated one keeps its last value and an omitted one the
        // record's default. A caption that isn't quoted matches no case and ends as an unknown
        // field.
        for (size_t i = 2; i < t.size(); i += 2) {
            const Token& k = t[i];
            const Token& v = t[i + 1];
            if (IsWord(k, "persistent")) room.persistent = ParseBool(v);
            else if (IsWord(k, "speed")) room.speed = ParseInt32(v);
            else if (IsWord(k, "width")) room.width = ParseInt32(v);
            else if (IsWord(k, "height")) room.height = ParseInt32(v);
            else if (IsWord(k, "code")) room.creationCode = ParseInt32(v);
            else if (IsWord(k, "caption") && v.quoted) room.caption = v.text;
            else if (IsWord(k, "layerformat")) room.layerFormat = int16_t(ParseInt32(v));
            else if (IsWord(k, "colour")) room.colour = uint32_t(ParseInt(v, 0, 0xFFFFFFFFll, "a colour"));
            else if (IsWord(k, "showcolour")) room.showColour = ParseBool(v);
            else if (IsWord(k, "flags")) room.flags = uint16_t(ParseInt(v, 0, 0xFFFF, "room flags"));
            else if (IsWord(k, "physics")) room.physics = ParseBool(v);
            else if (IsWord(k, "gravityx")) room.gravityX = float(ParseDouble(v));
            else if (IsWord(k, "gravityy")) room.gravityY = float(ParseDouble(v));
            else if (IsWord(k, "pixelstometres")) room.pixelsPerMetre = float(ParseDouble(v));
            else Fail("unknown room field '" + k.text + "'");
        }
        m_rooms.push_back(room);
        return;
    }
    if (IsWord(t[0], "sequences")) {
        // A hole is an entry in m_rooms too, so the last record must be tested for it as well; the
        // empty test comes first because back() needs an element.
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'sequences' outside a room");
        // Several lines add up in one list. Layer lines raise layerFormat by themselves, this one
        // doesn't: the room needs 'layerformat 3' or more for the writer to include the list.
        for (size_t i = 1; i < t.size(); ++i) m_rooms.back().sequences.push_back(ParseInt32(t[i]));
        return;
    }
    if (IsWord(t[0], "instance")) {
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'instance' outside a room");
        // Five fixed tokens plus pairs make an odd count: 'instance 3 10 20 100001 code 7' has 7.
        if (t.size() < 5 || t.size() % 2 != 1) Fail("expected 'instance OBJECT X Y ID [FIELD VALUE]...'");
        // Scale, image speed, image index, colour and angle have no keyword here and keep the
        // record's defaults.
        RoomInstanceRecordData inst;
        inst.objectIndex = ParseInt32(t[1]);
        inst.x = ParseInt32(t[2]);
        inst.y = ParseInt32(t[3]);
        inst.id = ParseInt32(t[4]);
        for (size_t i = 5; i < t.size(); i += 2) {
            if (IsWord(t[i], "code")) inst.creationCode = ParseInt32(t[i + 1]);
            else if (IsWord(t[i], "precreate")) inst.preCreateCode = ParseInt32(t[i + 1]);
            else Fail("unknown instance field '" + t[i].text + "'");
        }
        m_rooms.back().instances.push_back(inst);
        return;
    }
    if (IsWord(t[0], "view") || IsWord(t[0], "background") || IsWord(t[0], "tile")) {
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'" + t[0].text + "' outside a room");
        RoomRecord& room = m_rooms.back();
        if (IsWord(t[0], "view")) {
            // view ENABLED X Y W H PORTX PORTY PORTW PORTH HBORDER VBORDER HSPEED VSPEED FOLLOW
            if (t.size() != 15) Fail("expected 'view' and 14 values");
            RoomViewRecord v;
            // t[0] is the item word, so field i comes from token i + 1; FOLLOW, the last value,
            // goes from t[14] to fields[13].
            for (size_t i = 0; i < 14; ++i) v.fields[i] = ParseInt32(t[i + 1]);
            room.views.push_back(v);
        } else if (IsWord(t[0], "background")) {
            // background VISIBLE FOREGROUND INDEX X Y HTILED VTILED HSPEED VSPEED STRETCH
            if (t.size() != 11) Fail("expected 'background' and 10 values");
            RoomBackgroundRecord b;
            for (size_t i = 0; i < 10; ++i) b.fields[i] = ParseInt32(t[i + 1]);
            room.backgrounds.push_back(b);
        } else {
            // tile X Y BACKGROUND LEFT TOP W H DEPTH ID [XSCALE YSCALE COLOUR]
            if (t.size() != 10 && t.size() != 13) Fail("expected 'tile' and 9 or 12 values");
            RoomTileRecordData d;
            // The pointers stand in the order of the line's values, which lets one loop fill all
            // nine. Reordering them would silently swap fields.
            int32_t* fields[9] = {&d.x, &d.y, &d.backgroundIndex, &d.sourceLeft, &d.sourceTop, &d.width, &d.height, &d.depth, &d.id};
            for (size_t i = 0; i < 9; ++i) *fields[i] = ParseInt32(t[i + 1]);
            // The scales and the colour come all three or not at all; a line of 10 tokens leaves
            // them at 1, 1 and 0xFFFFFFFF.
            if (t.size() == 13) {
                d.xscale = float(ParseDouble(t[10]));
                d.yscale = float(ParseDouble(t[11]));
                d.colour = uint32_t(ParseInt(t[12], 0, 0xFFFFFFFFll, "a colour"));
            }
            room.tiles.push_back(d);
        }
        return;
    }
    if (IsWord(t[0], "bglayer") || IsWord(t[0], "tilelayer")) {
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'" + t[0].text + "' outside a room");
        // Checks only the four tokens both layer kinds share; each kind tests its full length
        // before it reads further.
        if (t.size() < 4 || !t[1].quoted) Fail("expected '" + t[0].text + " \"NAME\" ID DEPTH ...'");
        RoomLayerRecord layer;
        layer.name = t[1].text;
        // Parsed as signed and then cast, so an id written as -1 is stored as 0xFFFFFFFF.
        layer.id = uint32_t(ParseInt32(t[2]));
        layer.depth = ParseInt32(t[3]);
        if (IsWord(t[0], "bglayer")) {
            // bglayer "NAME" ID DEPTH SPRITE HTILED VTILED STRETCH COLOUR (alpha in the top byte)
            if (t.size() != 9) Fail("expected 'bglayer \"NAME\" ID DEPTH SPRITE HTILED VTILED STRETCH COLOUR'");
            layer.type = 1;
            // Slots 2 to 6 come from the line. Slots 0 and 1 keep visible 1 and foreground 0, and
            // slots 7 to 9, the image index, speed and speed type, stay 0.
            layer.background[2] = uint32_t(ParseInt32(t[4]));
            layer.background[3] = uint32_t(ParseInt32(t[5]));
            layer.background[4] = uint32_t(ParseInt32(t[6]));
            layer.background[5] = uint32_t(ParseInt32(t[7]));
            layer.background[6] = uint32_t(ParseInt(t[8], 0, 0xFFFFFFFFll, "a colour"));
        } else {
            // tilelayer "NAME" ID DEPTH TILESET WIDTH HEIGHT CELL...
            if (t.size() < 7) Fail("expected 'tilelayer \"NAME\" ID DEPTH TILESET WIDTH HEIGHT CELL...'");
            layer.type = 4;
            layer.tileSet = ParseInt32(t[4]);
            layer.mapWidth = ParseInt32(t[5]);
            layer.mapHeight = ParseInt32(t[6]);
            for (size_t i = 7; i < t.size(); ++i) layer.cells.push_back(uint32_t(ParseInt(t[i], 0, 0xFFFFFFFFll, "a cell")));
            // A 4 x 3 map needs exactly 12 cells, so 19 tokens in all. A height of zero or below
            // counts as no rows; converted directly, a negative one would become a huge size_t.
            if (layer.cells.size() != size_t(layer.mapWidth) * size_t(layer.mapHeight > 0 ? layer.mapHeight : 0))
                Fail("a tile layer's cells are WIDTH x HEIGHT values");
        }
        RoomRecord& room = m_rooms.back();
        // The writer includes the layer list only for formats above 1, so the first layer raises
        // the room to 2. A higher format given on the room line stays.
        if (room.layerFormat < 2) room.layerFormat = 2;
        room.layers.push_back(layer);
        return;
    }
    if (IsWord(t[0], "seqlayer")) {
        // An assets layer for sequence elements: seqlayer "NAME" ID DEPTH
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'seqlayer' outside a room");
        if (t.size() != 4 || !t[1].quoted) Fail("expected 'seqlayer \"NAME\" ID DEPTH'");
        RoomLayerRecord layer;
        layer.name = t[1].text;
        layer.id = uint32_t(ParseInt32(t[2]));
        layer.depth = ParseInt32(t[3]);
        // Only the sequence list of this assets layer can be filled from the description; no line
        // here adds legacy tiles or sprites to it.
        layer.type = 3;
        RoomRecord& room = m_rooms.back();
        if (room.layerFormat < 2) room.layerFormat = 2;
        room.layers.push_back(layer);
        return;
    }
    // The layer must be the last one of the room: any other layer line in between ends the
    // seqlayer, and later elements need a new one.
    if (IsWord(t[0], "seqelement")) {
        // seqelement "NAME" SEQUENCE X Y [FIELD VALUE]... on the last seqlayer
        if (m_rooms.empty() || m_rooms.back().hole || m_rooms.back().layers.empty() ||
            m_rooms.back().layers.back().type != 3)
            Fail("'seqelement' outside a seqlayer");
        if (t.size() < 5 || !t[1].quoted || t.size() % 2 != 1)
            Fail("expected 'seqelement \"NAME\" SEQUENCE X Y [FIELD VALUE]...'");
        RoomAssetRecord e;
        e.name = t[1].text;
        e.index = ParseInt32(t[2]);
        e.x = ParseInt32(t[3]);
        e.y = ParseInt32(t[4]);
        for (size_t i = 5; i < t.size(); i += 2) {
            const Token& v = t[i + 1];
            if (IsWord(t[i], "speed")) e.imageSpeed = float(ParseDouble(v));
            else if (IsWord(t[i], "head")) e.imageIndex = float(ParseDouble(v));
            else if (IsWord(t[i], "xscale")) e.xscale = float(ParseDouble(v));
            else if (IsWord(t[i], "yscale")) e.yscale = float(ParseDouble(v));
            else if (IsWord(t[i], "angle")) e.angle = float(ParseDouble(v));
            else if (IsWord(t[i], "colour")) e.colour = uint32_t(ParseInt(v, 0, 0xFFFFFFFFll, "a colour"));
            else Fail("unknown seqelement field '" + t[i].text + "'");
        }
        m_rooms.back().layers.back().assetSequences.push_back(e);
        return;
    }
    if (IsWord(t[0], "layer")) {
        // An instance layer: layer "NAME" ID DEPTH [INSTANCE_ID]...
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'layer' outside a room");
        if (t.size() < 4 || !t[1].quoted) Fail("expected 'layer \"NAME\" ID DEPTH [INSTANCE_ID]...'");
        // The type is left at the record's default of 2, which marks an instance layer.
        RoomLayerRecord layer;
        layer.name = t[1].text;
        layer.id = uint32_t(ParseInt32(t[2]));
        layer.depth = ParseInt32(t[3]);
        // The ids are stored as given and aren't compared with the room's 'instance' lines, so the
        // layer may come before them.
        for (size_t i = 4; i < t.size(); ++i) layer.instanceIds.push_back(ParseInt32(t[i]));
        RoomRecord& room = m_rooms.back();
        if (room.layerFormat < 2) room.layerFormat = 2;
        room.layers.push_back(layer);
        return;
    }
    Fail("unknown rooms item '" + t[0].text + "'");
}

// The format version is passed on because the writer decides by it whether physics settings belong
// in the records.
void RoomsBlock::Finish(FormWriter& form) { WriteRoomChunk(form, m_rooms, m_version); }

}  // namespace gamepack
