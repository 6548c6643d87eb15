/*
 * Builds a chunked data file front to back in one byte writer and goes back to fill in words known
 * only later. Chunks open and close one at a time, because there is a single open flag and a
 * single saved size position. Room writers report the ids they place, and Finish compares the
 * highest with the header words before it hands over the bytes.
 */
#include "gamepack/FormWriter.h"

#include <string>

#include "gamepack/Error.h"

namespace gamepack {

FormWriter::FormWriter() {
    m_out.Tag("FORM");
    m_out.U32(0);  // patched by Finish
}

void FormWriter::BeginChunk(std::string_view tag) {
    if (m_inChunk) throw Error("chunk " + std::string(tag) + " begun inside chunk " + m_chunkTag);
    m_out.Tag(tag);
    m_chunkTag = tag;
    m_chunkTags.emplace_back(tag);
    m_chunkSizeAt = m_out.Position();
    m_out.U32(0);
    m_inChunk = true;
}

void FormWriter::EndChunk() {
    if (!m_inChunk) throw Error("chunk ended that was never begun");
    // The size leaves out its own four bytes: a size word at 100 and an end at 124 give 20.
    m_out.PatchU32(m_chunkSizeAt, m_out.Position() - m_chunkSizeAt - 4);
    m_inChunk = false;
}

void FormWriter::AddChunk(std::string_view tag, const std::vector<uint8_t>& body) {
    BeginChunk(tag);
    m_out.Append(body);
    EndChunk();
}

bool FormWriter::HasChunk(std::string_view tag) const {
    for (const std::string& t : m_chunkTags)
        if (t == tag) return true;
    return false;
}

void FormWriter::AddStringChunk() {
    BeginChunk("STRG");
    m_strings.WriteBody(m_out);
    EndChunk();
}

ByteWriter::Label FormWriter::PageItemLabel(uint32_t index) {
    // Asking for item 3 first also makes labels 0 to 2, so an index has one label whoever asks
    // first.
    while (m_pageItems.size() <= index)
        m_pageItems.push_back(m_out.NewLabel("page item " + std::to_string(m_pageItems.size())));
    return m_pageItems[index];
}

void FormWriter::FollowRoomIds(uint32_t lastInstanceAt, uint32_t lastTileAt) {
    m_lastInstance.at = lastInstanceAt;
    m_lastInstance.follow = true;
    m_lastTile.at = lastTileAt;
    m_lastTile.follow = true;
}

namespace {
void Note(int32_t id, bool& seen, int32_t& highest) {
    // The first id is taken whatever its value, so the initial 0 cannot hide ids that are all
    // negative.
    if (!seen || id > highest) highest = id;
    seen = true;
}
}  // namespace

void FormWriter::NoteRoomInstanceId(int32_t id) { Note(id, m_lastInstance.seen, m_lastInstance.highest); }
void FormWriter::NoteRoomTileId(int32_t id) { Note(id, m_lastTile.seen, m_lastTile.highest); }

std::vector<uint8_t> FormWriter::Finish() {
    if (m_inChunk) throw Error("chunk " + m_chunkTag + " was never ended");
    for (const FollowedId* f : {&m_lastInstance, &m_lastTile}) {
        if (!f->follow || !f->seen) continue;
        const int32_t written = int32_t(m_out.U32At(f->at));
        // The word is raised, never lowered: 100 with a highest id of 250 becomes 250, with 40 it
        // stays 100.
        if (f->highest > written) m_out.PatchU32(f->at, uint32_t(f->highest));
    }
    m_out.PatchU32(4, m_out.Position() - 8);
    return m_out.Finish();
}

}  // namespace gamepack
