/*
 * Parses the text lines that describe backgrounds and writes the collected records as the "BGND"
 * chunk. Line adds to a list in source order, and a 'frames' line extends the latest background,
 * so it must come after that background's own line. Finish hands the list to WriteBackgroundChunk,
 * which writes a list of offsets first and binds each label when it reaches the record. A hole
 * keeps its place in the list, so the entries after it do not shift.
 */
#include "gamepack/BackgroundChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

void WriteBackgroundChunk(FormWriter& form, const std::vector<BackgroundRecord>& backgrounds, bool newerFormat) {
    ByteWriter& out = form.Out();
    form.BeginChunk("BGND");
    std::vector<ByteWriter::Label> records;
    for (const BackgroundRecord& b : backgrounds)
        records.push_back(b.hole ? ByteWriter::kNone : out.NewLabel("background " + b.name));
    out.OffsetList(records);
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        const BackgroundRecord& b = backgrounds[i];
        if (b.hole) continue;
        // Negative counts are treated as 0, so such a background must have an empty table. With 3
        // tiles of 2 frames each, exactly 6 entries are required, in both formats.
        if (b.frames.size() != size_t(b.tileCount > 0 ? b.tileCount : 0) * size_t(b.framesPerTile > 0 ? b.framesPerTile : 0))
            Fail("background \"" + b.name + "\": the frame table holds " + std::to_string(b.frames.size()) +
                 " entries, not tiles x frames per tile");
        out.Bind(records[i]);
        form.StringOffset(b.name);
        out.U32(b.transparent);
        out.U32(b.smooth);
        out.U32(b.preload);
        // A label for an own item is made only when no shared index is given: pageIndex wins over
        // pageItem. With neither, the field is written as offset 0.
        const ByteWriter::Label page =
            b.pageItem && b.pageIndex < 0 ? out.NewLabel("page item of " + b.name) : ByteWriter::kNone;
        if (b.pageIndex >= 0) out.Offset(form.PageItemLabel(uint32_t(b.pageIndex)));
        else out.Offset(page);
        if (newerFormat) {
            out.I32(b.tileVersion);
            for (int32_t v : {b.tileWidth, b.tileHeight, b.borderX, b.borderY, b.columns, b.framesPerTile, b.tileCount})
                out.I32(v);
            out.U32(0);
            out.U64(uint64_t(b.frameTime));
            for (uint32_t f : b.frames) out.U32(f);
        }
        // The item goes after the whole record, because the tile fields must directly follow the
        // page offset. Its 11 fields take 22 bytes, which the second alignment pads to 24.
        if (page != ByteWriter::kNone) {
            out.AlignTo(4);
            out.Bind(page);
            for (uint16_t v : b.page) out.U16(v);
            out.AlignTo(4);
        }
    }
    form.EndChunk();
}

void BackgroundsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        BackgroundRecord hole;
        hole.hole = true;
        m_backgrounds.push_back(hole);
        return;
    }
    if (IsWord(t[0], "frames")) {
        if (m_backgrounds.empty() || m_backgrounds.back().hole) Fail("'frames' outside a background");
        // Cells are appended, so a long table may span several 'frames' lines. Its total is
        // checked only when the chunk is written.
        for (size_t i = 1; i < t.size(); ++i) m_backgrounds.back().frames.push_back(uint32_t(ParseInt(t[i], 0, 0xFFFFFFFFll, "a cell")));
        return;
    }
    if (!IsWord(t[0], "background")) Fail("unknown backgrounds item '" + t[0].text + "'");
    if (t.size() < 2 || !t[1].quoted) Fail("expected 'background \"NAME\" [FIELD VALUE...]...'");
    BackgroundRecord b;
    b.name = t[1].text;
    size_t i = 2;
    // Here n counts the keyword as well as its values, and must be checked before t[i + 1] onwards
    // is read. A 'page' at index 2 needs 12 tokens, so the line must have at least 14.
    auto need = [&](size_t n) {
        if (i + n > t.size()) Fail("'" + t[i].text + "' takes " + std::to_string(n - 1) + " values");
    };
    while (i < t.size()) {
        const Token& k = t[i];
        if (IsWord(k, "page")) {
            need(12);
            for (int f = 0; f < 11; ++f) b.page[f] = uint16_t(ParseInt(t[i + 1 + size_t(f)], 0, 65535, "a page item field"));
            i += 12;
        } else if (IsWord(k, "tiles")) {
            // tiles W H BORDERX BORDERY COLUMNS FRAMESPERTILE COUNT
            need(8);
            int32_t* fields[7] = {&b.tileWidth, &b.tileHeight, &b.borderX, &b.borderY, &b.columns, &b.framesPerTile, &b.tileCount};
            for (int f = 0; f < 7; ++f) *fields[f] = ParseInt32(t[i + 1 + size_t(f)]);
            i += 8;
        } else {
            need(2);
            const Token& v = t[i + 1];
            if (IsWord(k, "transparent")) b.transparent = ParseBool(v);
            else if (IsWord(k, "smooth")) b.smooth = ParseBool(v);
            else if (IsWord(k, "preload")) b.preload = ParseBool(v);
            else if (IsWord(k, "pageitem")) b.pageItem = ParseBool(v);
            else if (IsWord(k, "pageindex")) b.pageIndex = int32_t(ParseInt(v, 0, 0xFFFFFF, "a page item index"));
            else if (IsWord(k, "tileversion")) b.tileVersion = ParseInt32(v);
            else if (IsWord(k, "frametime")) b.frameTime = int64_t(ParseDouble(v));
            else Fail("unknown background field '" + k.text + "'");
            i += 2;
        }
    }
    // Stored only once the whole line is parsed. A field given twice keeps its last value.
    m_backgrounds.push_back(b);
}

void BackgroundsBlock::Finish(FormWriter& form) { WriteBackgroundChunk(form, m_backgrounds, m_newer); }

}  // namespace gamepack
