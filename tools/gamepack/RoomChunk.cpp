// The rooms chunk: records first, then each record's lists and list entries after it, so every
// offset is a label bound when its target is written.
#include "gamepack/RoomChunk.h"

#include <cstring>

namespace gamepack {

namespace {

// Copies the bits unchanged instead of converting the value: 1.0f gives 0x3F800000, not 1.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Aligns before binding, so that the offset leads to the count and not to the padding before it.
// An empty list still gets its count of zero.
void WriteList(ByteWriter& out, ByteWriter::Label at, const std::vector<ByteWriter::Label>& entries) {
    out.AlignTo(4);
    out.Bind(at);
    out.OffsetList(entries);
}

// Eleven words, 44 bytes; sprites and sequences of an assets layer share this layout.
void WriteAsset(FormWriter& form, const RoomAssetRecord& a) {
    ByteWriter& out = form.Out();
    form.StringOffset(a.name);
    out.I32(a.index);
    out.I32(a.x);
    out.I32(a.y);
    out.F32(a.xscale);
    out.F32(a.yscale);
    out.U32(a.colour);
    out.F32(a.imageSpeed);
    out.I32(a.speedType);
    out.F32(a.imageIndex);
    out.F32(a.angle);
}

// The three list offsets of an assets layer, then the lists and their records right after them.
void WriteAssetLists(FormWriter& form, const RoomLayerRecord& l) {
    ByteWriter& out = form.Out();
    const ByteWriter::Label lists[3] = {out.NewLabel("layer tiles"), out.NewLabel("layer sprites"),
                                        out.NewLabel("layer sequences")};
    // The three offsets close the layer's fixed part, so they must all be written before the first
    // list begins.
    for (ByteWriter::Label list : lists) out.Offset(list);
    // The labels of all entries are made first because the offset list stands before the records
    // it points to. Each label is then bound as its record is written.
    auto records = [&](ByteWriter::Label list, size_t n, auto&& writeOne) {
        std::vector<ByteWriter::Label> labels;
        for (size_t i = 0; i < n; ++i) labels.push_back(out.NewLabel("layer list entry"));
        WriteList(out, list, labels);
        for (size_t i = 0; i < n; ++i) {
            out.Bind(labels[i]);
            writeOne(i);
        }
    };
    records(lists[0], l.assetTiles.size(), [&](size_t i) {
        const RoomTileRecordData& d = l.assetTiles[i];
        // Nine integers and the three words after them make a 48-byte tile record, the same layout
        // as the room's own tiles in WriteRoom.
        for (int32_t v : {d.x, d.y, d.backgroundIndex, d.sourceLeft, d.sourceTop, d.width, d.height, d.depth, d.id})
            out.I32(v);
        out.F32(d.xscale);
        out.F32(d.yscale);
        out.U32(d.colour);
    });
    records(lists[1], l.assetSprites.size(), [&](size_t i) { WriteAsset(form, l.assetSprites[i]); });
    records(lists[2], l.assetSequences.size(), [&](size_t i) { WriteAsset(form, l.assetSequences[i]); });
}

// Name, id, type, depth, position, speeds and visibility are common to all layers; what follows
// depends on the type alone, or on rawTail where one is given.
void WriteLayer(FormWriter& form, const RoomLayerRecord& l) {
    ByteWriter& out = form.Out();
    form.StringOffset(l.name);
    out.U32(l.id);
    out.U32(l.type);
    out.I32(l.depth);
    out.F32(l.x);
    out.F32(l.y);
    out.F32(l.hspeed);
    out.F32(l.vspeed);
    out.U32(l.visible ? 1 : 0);
    if (l.type == 1) {
        for (uint32_t v : l.background) out.U32(v);
    } else if (l.type == 2) {
        out.U32(uint32_t(l.instanceIds.size()));
        // Instances are named by id, not by their index in the room's instance list.
        for (int32_t id : l.instanceIds) out.I32(id);
    } else if (!l.rawTail.empty() || (l.type != 3 && l.type != 4 && l.type != 6)) {
        // A raw tail replaces the structured fields of types 3, 4 and 6, and is all that a type
        // without a layout here gets. Types 1 and 2 were handled above and ignore it. List entries
        // are not aligned one by one, so the tail's length decides where the next layer's record
        // starts.
        out.Append(l.rawTail);
    } else if (l.type == 3) {
        WriteAssetLists(form, l);
    } else if (l.type == 4) {
        out.I32(l.tileSet);
        out.I32(l.mapWidth);
        out.I32(l.mapHeight);
        // The cells go out without a count; width and height are the only size stored, so a 4 by 3
        // map calls for 12 cells.
        for (uint32_t c : l.cells) out.U32(c);
    } else {
        form.StringOffset(l.effectType);
        out.U32(uint32_t(l.effectProperties.size()));
        for (const RoomEffectProperty& p : l.effectProperties) {
            out.I32(p.kind);
            form.StringOffset(p.name);
            // A property without a value still takes its word, as offset 0, so every property is
            // 12 bytes long.
            if (p.hasValue) form.StringOffset(p.value);
            else out.U32(0);
        }
    }
}

void WriteRoom(FormWriter& form, const RoomRecord& r, uint32_t version) {
    ByteWriter& out = form.Out();
    // The record holds offsets to lists that come after it, so their labels are needed before any
    // list has a place.
    const ByteWriter::Label bgList = out.NewLabel("room backgrounds");
    const ByteWriter::Label viewList = out.NewLabel("room views");
    const ByteWriter::Label instList = out.NewLabel("room instances");
    const ByteWriter::Label tileList = out.NewLabel("room tiles");
    const ByteWriter::Label layerList = out.NewLabel("room layers");
    const ByteWriter::Label seqList = out.NewLabel("room sequences");
    form.StringOffset(r.name);
    form.StringOffset(r.caption);
    out.I32(r.width);
    out.I32(r.height);
    out.I32(r.speed);
    out.U32(r.persistent ? 1 : 0);
    out.U32(r.colour);
    out.U32(r.showColour ? 1 : 0);
    out.I32(r.creationCode);
    // Two 16-bit halves share the word at offset 36: the flags first, the layer format at 38.
    out.U16(r.flags);
    out.U16(uint16_t(r.layerFormat));
    out.Offset(bgList);
    out.Offset(viewList);
    // An override is written as the offset itself, taken as given and bound to nothing. A negative
    // value means no override.
    if (r.instanceListOverride >= 0) out.U32(uint32_t(r.instanceListOverride));
    else out.Offset(instList);
    out.Offset(tileList);
    // The four list offsets end at 56. This block fills 56 to 88: 4 bytes for the switch, 16 zero
    // bytes and three floats of 4 bytes each.
    if (version >= 6) {
        out.U32(r.physics ? 1 : 0);
        out.Zeros(16);
        out.F32(r.gravityX);
        out.F32(r.gravityY);
        out.F32(r.pixelsPerMetre);
    } else if (r.layerFormat > 1) {
        out.Zeros(32);  // the list offsets stand at 88 whatever the format
    }
    // The layer list's offset lands at 88 and the sequence list's at 92. Formats 0 and 1 have
    // neither, so those labels stay unused.
    if (r.layerFormat > 1) out.Offset(layerList);
    if (r.layerFormat > 2) out.Offset(seqList);

    auto records = [&](ByteWriter::Label list, size_t n, auto&& writeOne) {
        std::vector<ByteWriter::Label> labels;
        for (size_t i = 0; i < n; ++i) labels.push_back(out.NewLabel("room list entry"));
        WriteList(out, list, labels);
        for (size_t i = 0; i < n; ++i) {
            out.Bind(labels[i]);
            writeOne(i);
        }
    };
    records(bgList, r.backgrounds.size(), [&](size_t i) {
        for (int32_t v : r.backgrounds[i].fields) out.I32(v);
    });
    records(viewList, r.views.size(), [&](size_t i) {
        for (int32_t v : r.views[i].fields) out.I32(v);
    });
    // The same test as where the offset was written: under an override the instance label was
    // never referred to, and the instances are left out of the chunk.
    if (r.instanceListOverride < 0) {
        // Twelve words, 48 bytes per instance.
        records(instList, r.instances.size(), [&](size_t i) {
            const RoomInstanceRecordData& d = r.instances[i];
            out.I32(d.x);
            out.I32(d.y);
            out.I32(d.objectIndex);
            out.I32(d.id);
            out.I32(d.creationCode);
            out.U32(FloatBits(d.xscale));
            out.U32(FloatBits(d.yscale));
            out.U32(FloatBits(d.imageSpeed));
            out.I32(d.imageIndex);
            out.U32(d.colour);
            out.U32(FloatBits(d.angle));
            out.I32(d.preCreateCode);
        });
    }
    records(tileList, r.tiles.size(), [&](size_t i) {
        const RoomTileRecordData& d = r.tiles[i];
        for (int32_t v : {d.x, d.y, d.backgroundIndex, d.sourceLeft, d.sourceTop, d.width, d.height, d.depth, d.id})
            out.I32(v);
        out.F32(d.xscale);
        out.F32(d.yscale);
        out.U32(d.colour);
    });
    // Each layer is written whole before the next is bound, so the lists of an assets layer lie
    // between its record and the next layer's.
    if (r.layerFormat > 1) records(layerList, r.layers.size(), [&](size_t i) { WriteLayer(form, r.layers[i]); });
    if (r.layerFormat > 2) {
        // The room's sequences: {count, sequence indices}.
        out.Bind(seqList);
        // The indices stand in the list itself, so unlike the other lists it needs no label per
        // entry.
        out.U32(uint32_t(r.sequences.size()));
        for (int32_t s : r.sequences) out.I32(s);
    }
}

}  // namespace

// Besides writing the rooms, this reports the instance and tile ids placed in them to the form, in
// the same pass.
void WriteRoomChunk(FormWriter& form, const std::vector<RoomRecord>& rooms, uint32_t formatVersion) {
    ByteWriter& out = form.Out();
    form.BeginChunk("ROOM");
    std::vector<ByteWriter::Label> labels;
    for (const RoomRecord& r : rooms) labels.push_back(r.hole ? ByteWriter::kNone : out.NewLabel("room record"));
    out.OffsetList(labels);
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i].hole) continue;
        // Under an override the instances are not written, so their ids are not reported either.
        if (rooms[i].instanceListOverride < 0) {
            for (const RoomInstanceRecordData& d : rooms[i].instances) form.NoteRoomInstanceId(d.id);
        }
        for (const RoomTileRecordData& d : rooms[i].tiles) form.NoteRoomTileId(d.id);
        // Tiles can also sit in assets layers, and their ids count along with those of the room's
        // own tile list.
        for (const auto& layer : rooms[i].layers) {
            for (const RoomTileRecordData& d : layer.assetTiles) form.NoteRoomTileId(d.id);
        }
        // Strings of odd length or raw layer tails may leave the position uneven, so it is aligned
        // before the record's label is bound.
        out.AlignTo(4);
        out.Bind(labels[i]);
        WriteRoom(form, rooms[i], formatVersion);
    }
    form.EndChunk();
}

}  // namespace gamepack
