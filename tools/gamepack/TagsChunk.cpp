/*
 * Gathers tag lines into a TagsRecord and writes it out as one chunk. Tags met on asset lines also
 * join the name list, so a tag need not be declared first. The record offsets come before the
 * records themselves, so labels stand for the positions until each record is bound.
 */
#include "gamepack/TagsChunk.h"

#include <algorithm>

#include "gamepack/Error.h"

namespace gamepack {

namespace {

const char* const kAssetTypes[] = {"object", "sprite", "sound",    "room",   "background", "path",          "script",
                                   "font",   "timeline", "tiles", "shader", "sequence",   "animationcurve"};

// The position in the table is the type number, so its order is part of the format. A plain number
// up to 255 is taken as well, since the type has one byte in the key.
uint32_t AssetType(const Token& t) {
    for (size_t i = 0; i < std::size(kAssetTypes); ++i)
        if (IsWord(t, kAssetTypes[i])) return uint32_t(i);
    return uint32_t(ParseInt(t, 0, 255, "an asset type"));
}

}  // namespace

void WriteTagsChunk(FormWriter& form, const TagsRecord& tags) {
    ByteWriter& out = form.Out();
    form.BeginChunk("TAGS");
    out.I32(tags.version);
    out.U32(uint32_t(tags.names.size()));
    for (const std::string& name : tags.names) form.StringOffset(name);
    std::vector<ByteWriter::Label> records;
    for (size_t i = 0; i < tags.assets.size(); ++i) records.push_back(out.NewLabel("tagged asset"));
    out.OffsetList(records);
    for (size_t i = 0; i < tags.assets.size(); ++i) {
        out.Bind(records[i]);
        out.U32(tags.assets[i].key);
        out.U32(uint32_t(tags.assets[i].tags.size()));
        for (const std::string& tag : tags.assets[i].tags) form.StringOffset(tag);
    }
    form.EndChunk();
}

void TagsBlock::AddName(const std::string& name) {
    // A linear search keeps the names distinct and in order of first use.
    if (std::find(m_tags.names.begin(), m_tags.names.end(), name) == m_tags.names.end()) m_tags.names.push_back(name);
}

// Expects at least one token, since the first is read unchecked.
void TagsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "name")) {
        if (t.size() != 2 || !t[1].quoted) Fail("expected 'name \"TAG\"'");
        AddName(t[1].text);
        return;
    }
    if (IsWord(t[0], "asset")) {
        if (t.size() < 3) Fail("expected 'asset TYPE INDEX \"TAG\"...'");
        TaggedAsset asset;
        const uint32_t index = uint32_t(ParseInt(t[2], 0, 0xFFFFFF, "an asset index"));
        // The index limit of 0xFFFFFF keeps it out of the type's byte: 'asset sprite 5' gives 1 <<
        // 24 | 5, which is 0x01000005.
        asset.key = AssetType(t[1]) << 24 | index;
        for (size_t i = 3; i < t.size(); ++i) {
            if (!t[i].quoted) Fail("a tag is a quoted text");
            asset.tags.push_back(t[i].text);
            AddName(t[i].text);
        }
        m_tags.assets.push_back(asset);
        return;
    }
    Fail("unknown tags item '" + t[0].text + "'");
}

}  // namespace gamepack
