#include "gamepack/RoomsBlock.h"

#include <string>

namespace gamepack {

namespace {

}  // namespace

void RoomsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        RoomRecord hole;
        hole.hole = true;
        m_rooms.push_back(hole);
        return;
    }
    if (IsWord(t[0], "room")) {
        if (t.size() < 2 || !t[1].quoted || t.size() % 2 != 0) Fail("expected 'room \"NAME\" [FIELD VALUE]...'");
        RoomRecord room;
        room.name = t[1].text;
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
            else Fail("unknown room field '" + k.text + "'");
        }
        m_rooms.push_back(room);
        return;
    }
    if (IsWord(t[0], "instance")) {
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'instance' outside a room");
        if (t.size() < 5 || t.size() % 2 != 1) Fail("expected 'instance OBJECT X Y ID [FIELD VALUE]...'");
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
    if (IsWord(t[0], "layer")) {
        // An instance layer: layer "NAME" ID DEPTH [INSTANCE_ID]...
        if (m_rooms.empty() || m_rooms.back().hole) Fail("'layer' outside a room");
        if (t.size() < 4 || !t[1].quoted) Fail("expected 'layer \"NAME\" ID DEPTH [INSTANCE_ID]...'");
        RoomLayerRecord layer;
        layer.name = t[1].text;
        layer.id = uint32_t(ParseInt32(t[2]));
        layer.depth = ParseInt32(t[3]);
        for (size_t i = 4; i < t.size(); ++i) layer.instanceIds.push_back(ParseInt32(t[i]));
        RoomRecord& room = m_rooms.back();
        if (room.layerFormat < 2) room.layerFormat = 2;
        room.layers.push_back(layer);
        return;
    }
    Fail("unknown rooms item '" + t[0].text + "'");
}

void RoomsBlock::Finish(FormWriter& form) { WriteRoomChunk(form, m_rooms, m_version); }

}  // namespace gamepack
