/*
 * Gathers fonts and their glyphs from text lines and writes them as the FONT chunk, with an
 * optional TPAG chunk after it. A glyph line adds to the font opened last, and the file version
 * decides the form of some record fields. Page entries are stored inside the FONT chunk, next to
 * the font that uses them; their labels are passed on so that TPAG can list the same entries
 * without a second copy.
 */
#include "gamepack/FontChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

std::vector<ByteWriter::Label> WriteFontChunk(FormWriter& form, const std::vector<FontRecord>& fonts,
                                              uint32_t version) {
    ByteWriter& out = form.Out();
    std::vector<ByteWriter::Label> pages;
    form.BeginChunk("FONT");
    std::vector<ByteWriter::Label> records;
    // A hole keeps its index in the offset list but has no record, so later fonts are not
    // renumbered.
    for (const FontRecord& f : fonts)
        records.push_back(f.hole ? ByteWriter::kNone : out.NewLabel("font " + f.name));
    out.OffsetList(records);
    for (size_t i = 0; i < fonts.size(); ++i) {
        const FontRecord& f = fonts[i];
        if (f.hole) continue;
        out.Bind(records[i]);
        form.StringOffset(f.name);
        form.StringOffset(f.face);
        // Before version 17 the size is an integer and loses its fraction: 12.5 is written as 12.
        if (version >= 17)
            out.F32(f.size);
        else
            out.I32(int32_t(f.size));
        out.U32(f.bold ? 1 : 0);
        out.U32(f.italic ? 1 : 0);
        // Three fields share one word: first in the low 16 bits, charset in the next 8, antialias
        // plus one in the top 8, where zero means not given. First 32, charset 1 and antialias 3
        // make 0x04010020.
        out.U32((f.first & 0xFFFF) | (f.charset & 0xFF) << 16 |
                (f.antialiasGiven ? (f.antialias + 1) & 0xFF : 0) << 24);
        out.I32(f.last);
        const ByteWriter::Label page = f.page ? out.NewLabel("font page " + f.name) : ByteWriter::kNone;
        if (f.page) pages.push_back(page);
        out.Offset(page);
        out.F32(f.xScale);
        out.F32(f.yScale);
        if (version >= 17) out.I32(f.ascender);
        std::vector<ByteWriter::Label> glyphs;
        for (size_t g = 0; g < f.glyphs.size(); ++g) glyphs.push_back(out.NewLabel("glyph"));
        out.OffsetList(glyphs);
        // The page label was already used for the offset above; binding it here places the entry
        // between the glyph offsets and the glyphs.
        if (f.page) {
            out.Bind(page);
            for (int32_t v : *f.page) out.U16(uint16_t(v));
        }
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphRecord& r = f.glyphs[g];
            out.Bind(glyphs[g]);
            // The cast keeps the low 16 bits, so a negative offset survives as two's complement:
            // -1 goes out as 0xFFFF.
            for (int32_t v :
                 {r.ch, r.x, r.y, r.width, r.height, r.shift, r.offset, int32_t(r.kerning.size())})
                out.U16(uint16_t(v));
            for (const auto& [other, amount] : r.kerning) {
                out.U16(uint16_t(other));
                out.U16(uint16_t(amount));
            }
        }
        // A page takes 22 bytes and a glyph 16 plus 4 for each kerning pair, so a font with a page
        // ends two bytes past a multiple of four; this realigns the next record.
        out.AlignTo(4);
    }
    form.EndChunk();
    return pages;
}

void FontsBlock::Finish(FormWriter& form) {
    const std::vector<ByteWriter::Label> pages = WriteFontChunk(form, m_fonts, m_version);
    // The FONT chunk has to come first, since writing it makes these labels. TPAG lists only fonts
    // with a page: with a paged font, a hole and another paged font, the last is font 2 but page
    // 1.
    if (!m_pages) return;
    form.BeginChunk("TPAG");
    form.Out().OffsetList(pages);
    form.EndChunk();
}

void FontsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        FontRecord hole;
        hole.hole = true;
        m_fonts.push_back(hole);
        return;
    }
    if (IsWord(t[0], "font")) {
        if (t.size() < 2 || !t[1].quoted) Fail("expected 'font \"NAME\" [FIELD VALUE...]...'");
        FontRecord font;
        font.name = t[1].text;
        font.face = t[1].text;
        // The loop has no step of its own; each field moves i past its keyword and values: 12
        // tokens for page, 3 for scale, 2 for the rest.
        for (size_t i = 2; i < t.size();) {
            const Token& k = t[i];
            auto need = [&](size_t n) {
                if (i + n >= t.size())
                    Fail("font field '" + k.text + "' needs " + std::to_string(n) + " values");
            };
            if (IsWord(k, "page")) {
                need(11);
                std::vector<int32_t> fields;
                for (size_t j = 1; j <= 11; ++j) fields.push_back(ParseInt32(t[i + j]));
                font.page = fields;
                i += 12;
                continue;
            }
            if (IsWord(k, "scale")) {
                need(2);
                font.xScale = float(ParseDouble(t[i + 1]));
                font.yScale = float(ParseDouble(t[i + 2]));
                i += 3;
                continue;
            }
            // Runs before the keyword is looked up, so an unknown word at the end of the line is
            // reported as lacking a value.
            need(1);
            const Token& v = t[i + 1];
            if (IsWord(k, "face"))
                font.face = v.text;
            else if (IsWord(k, "size"))
                font.size = float(ParseDouble(v));
            else if (IsWord(k, "bold"))
                font.bold = ParseBool(v);
            else if (IsWord(k, "italic"))
                font.italic = ParseBool(v);
            else if (IsWord(k, "first"))
                font.first = uint32_t(ParseInt32(v));
            else if (IsWord(k, "charset"))
                font.charset = uint32_t(ParseInt32(v));
            else if (IsWord(k, "aa")) {
                font.antialias = uint32_t(ParseInt32(v));
                font.antialiasGiven = true;
            } else if (IsWord(k, "last"))
                font.last = ParseInt32(v);
            else if (IsWord(k, "ascender"))
                font.ascender = ParseInt32(v);
            else
                Fail("unknown font field '" + k.text + "'");
            i += 2;
        }
        m_fonts.push_back(font);
        return;
    }
    if (IsWord(t[0], "glyph")) {
        if (m_fonts.empty() || m_fonts.back().hole) Fail("'glyph' outside a font");
        // Eight tokens make a glyph without kerning; beyond that, 'kern' must come ninth, with
        // whole pairs after it. Eleven tokens hold one pair, while twelve are refused.
        if (t.size() < 8 || (t.size() > 8 && (!IsWord(t[8], "kern") || (t.size() - 9) % 2 != 0)))
            Fail("expected 'glyph CHAR X Y W H SHIFT OFFSET [kern OTHER AMOUNT...]'");
        FontGlyphRecord g;
        g.ch = ParseInt32(t[1]);
        g.x = ParseInt32(t[2]);
        g.y = ParseInt32(t[3]);
        g.width = ParseInt32(t[4]);
        g.height = ParseInt32(t[5]);
        g.shift = ParseInt32(t[6]);
        g.offset = ParseInt32(t[7]);
        for (size_t i = 9; i + 1 < t.size(); i += 2)
            g.kerning.emplace_back(ParseInt32(t[i]), ParseInt32(t[i + 1]));
        m_fonts.back().glyphs.push_back(g);
        return;
    }
    Fail("unknown fonts item '" + t[0].text + "'");
}

}  // namespace gamepack
