// Writes a whole data file: "FORM", the 32-bit size of everything after it, then chunks
// {4-character tag, 32-bit body size, body}, little-endian. Chunk bodies are written straight into
// the file's one ByteWriter so that every position is already the absolute offset that records
// use; the size words are patched when a chunk ends. The file's string table lives here too, so
// any chunk can refer to a string whichever chunk ends up holding the table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gamepack/ByteWriter.h"
#include "gamepack/StringTable.h"

namespace gamepack {

class FormWriter {
public:
    FormWriter();

    ByteWriter& Out() { return m_out; }
    StringTable& Strings() { return m_strings; }

    void BeginChunk(std::string_view tag);
    void EndChunk();
    void AddChunk(std::string_view tag, const std::vector<uint8_t>& body);
    void AddStringChunk();  // "STRG" with every string interned so far
    // Whether a chunk of that tag has been begun (for writers whose chunk must come first).
    bool HasChunk(std::string_view tag) const;

    // Offset of a string's first character, for record fields.
    void StringOffset(std::string_view text) { m_strings.WriteTextOffset(m_out, text); }

    // The label of the texture page list's item `index`: the "TPAG" chunk binds it, and any
    // record (a sprite's frame) may point at it, in whichever order the chunks are written.
    ByteWriter::Label PageItemLabel(uint32_t index);

    // The header's last instance and tile ids, when the description leaves them to the tool:
    // Finish raises each word to the highest id a room places (a new instance takes the counter
    // plus one, so a counter below a placed id would hand that id out again).
    void FollowRoomIds(uint32_t lastInstanceAt, uint32_t lastTileAt);
    void NoteRoomInstanceId(int32_t id);
    void NoteRoomTileId(int32_t id);

    // Track ids as the player hands them out (one counter over the whole file, in the order
    // track records are read) and the ids of labelled tracks, for sequence records.
    int32_t& NextTrackId() { return m_nextTrackId; }
    std::map<std::string, int32_t>& TrackLabels() { return m_trackLabels; }

    std::vector<uint8_t> Finish();

private:
    int32_t m_nextTrackId = 0;
    std::map<std::string, int32_t> m_trackLabels;
    struct FollowedId {
        uint32_t at = 0;
        bool follow = false;
        bool seen = false;
        int32_t highest = 0;
    };
    FollowedId m_lastInstance, m_lastTile;
    std::vector<ByteWriter::Label> m_pageItems;
    ByteWriter m_out;
    StringTable m_strings;
    bool m_inChunk = false;
    uint32_t m_chunkSizeAt = 0;
    std::string m_chunkTag;
    std::vector<std::string> m_chunkTags;
};

}  // namespace gamepack
