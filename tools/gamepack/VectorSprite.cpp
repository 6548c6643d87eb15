/*
 * Turns the lines of a text description into a vector sprite model, and that model into its binary
 * form. VectorBlock::Line takes one line at a time and stores it in the sprite it was given; a
 * line for a nested part goes into the newest parent, so the order of lines decides the structure.
 * VectorSprite::Bytes then walks the finished model and writes 32-bit words, with byte blocks
 * padded to match. The data version steers only the writing, so its line may stand anywhere in the
 * block.
 */
#include "gamepack/VectorSprite.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <zlib.h>

#include "gamepack/ByteWriter.h"

namespace gamepack {

namespace {

void Words(ByteWriter& out, const std::vector<uint32_t>& words) {
    for (uint32_t w : words) out.U32(w);
}

void Floats(ByteWriter& out, const std::vector<float>& values) {
    for (float v : values) out.F32(v);
}

// Zeros fill the block up to a multiple of 4: 10 bytes get 2 more, 8 get none. The sizes written
// ahead of a block are the unpadded ones, so a reader has to round up to find the next word.
void Padded(ByteWriter& out, const std::vector<uint8_t>& bytes) {
    out.Append(bytes);
    for (size_t k = bytes.size(); k % 4 != 0; ++k) out.U8(0);
}

// The mesh header counts groups, not numbers: 8 floats of x and y are 4 pairs, and 6 indices are 2
// triples.
int32_t Pairs(size_t values) { return int32_t(values / 2); }
int32_t Triples(size_t values) { return int32_t(values / 3); }

// Joins the tokens from `first` to the end into one run of bytes, so "0a1b" gives 0x0A, 0x1B.
// Digits do not pair up across a space, so a token must hold whole bytes. With no tokens left the
// result is empty.
std::vector<uint8_t> HexBytes(const std::vector<Token>& t, size_t first) {
    std::vector<uint8_t> bytes;
    for (size_t i = first; i < t.size(); ++i) {
        const std::string& text = t[i].text;
        if (t[i].quoted || text.size() % 2 != 0) Fail("hex bytes come in pairs of digits: '" + text + "'");
        for (size_t j = 0; j < text.size(); j += 2)
            bytes.push_back(uint8_t(ParseBits(Token{"0x" + text.substr(j, 2), false}, 8, "hexadecimal digits")));
    }
    return bytes;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    // compressBound gives the worst-case size, so the buffer is large enough; compress then sets
    // `size` to the bytes really used, and the resize drops the rest.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    if (compress(out.data(), &size, raw.data(), uLong(raw.size())) != Z_OK) Fail("zlib refused the alpha bytes");
    out.resize(size);
    return out;
}

}  // namespace

// Each pass takes the longest run that starts at k and jumps past it. 130 set pixels become 0xFF
// (128 of them) and 0x81 (the other 2); 3 clear pixels become 0x02. An empty mask gives no bytes.
std::vector<uint8_t> EncodeMaskRuns(const std::vector<uint8_t>& bits) {
    std::vector<uint8_t> runs;
    for (size_t k = 0; k < bits.size();) {
        // Any nonzero byte counts as 1, here and in the comparison below, so the bytes 1 and 5
        // fall into the same run.
        const uint8_t value = bits[k] ? 1 : 0;
        size_t n = 1;
        while (n < 128 && k + n < bits.size() && (bits[k + n] ? 1 : 0) == value) ++n;
        // Storing the length less one lets 1 to 128 fit in the low 7 bits, with bit 7 left for the
        // value. A longer run would spill into that bit, hence the limit in the loop.
        runs.push_back(uint8_t(value << 7 | (n - 1)));
        k += n;
    }
    return runs;
}

// The order is fixed: head, tables, items, timeline header, frames, mask runs. Nothing in the
// output names a field, so one added or moved here shifts all that follows it for a reader.
std::vector<uint8_t> VectorSprite::Bytes() const {
    ByteWriter out;
    // The top bit of the head word tells that a version word follows. With 10 table bytes, version
    // 8 writes 0x8000000A and then 8, while version 4 writes just 10.
    if (version == 4) {
        out.U32(uint32_t(tables.size()));
    } else {
        out.U32(0x80000000u | uint32_t(tables.size()));
        out.I32(version);
    }
    Padded(out, tables);
    out.I32(int32_t(items.size()));
    for (const VectorItem& item : items) {
        out.I32(item.type);
        out.I32(item.id);
        if (item.type == 1) {
            for (float b : item.bounds) out.F32(b);
            out.I32(int32_t(item.subshapes.size()));
            for (const VectorSubshape& sub : item.subshapes) {
                out.I32(int32_t(sub.fills.size()));
                out.I32(int32_t(sub.lines.size()));
                out.I32(int32_t(sub.meshes.size()));
                // The type word decides what follows it. A type outside 1 to 3 has no body, so
                // `fill other 0` takes up a single word.
                for (const VectorFill& f : sub.fills) {
                    out.I32(f.type);
                    if (f.type == 1) {
                        out.U32(f.colour);
                    } else if (f.type == 2) {
                        out.I32(f.kind);
                        if (version >= 8) out.I32(f.page);
                        for (float m : f.matrix) out.F32(m);
                        out.I32(int32_t(f.stops.size()));
                        for (const auto& [ratio, colour] : f.stops) {
                            out.I32(ratio);
                            out.U32(colour);
                        }
                    } else if (f.type == 3) {
                        out.I32(f.kind);
                        out.I32(f.bitmapId);
                        for (float m : f.matrix) out.F32(m);
                    }
                }
                Words(out, sub.lines);
                for (const VectorMesh& m : sub.meshes) {
                    out.I32(m.unused);
                    out.I32(m.fill);
                    out.I32(m.line);
                    // All counts of a mesh come first, then the lists in the same order. The
                    // version tests for edges and fringes stand in both halves and must agree, or
                    // a count would be written without its list.
                    out.I32(Pairs(m.vertices.size()));
                    out.I32(Pairs(m.extra.size()));
                    out.I32(Triples(m.triangles.size()));
                    out.I32(Pairs(m.lineVertices.size()));
                    out.I32(Triples(m.lineTriangles.size()));
                    if (version >= 5) {
                        out.I32(Pairs(m.fillEdges.size()));
                        out.I32(Pairs(m.fillFringe.size()));
                    }
                    if (version >= 6) {
                        out.I32(Pairs(m.lineEdges.size()));
                        out.I32(Pairs(m.lineFringe.size()));
                    }
                    Floats(out, m.vertices);
                    Words(out, m.extra);
                    Words(out, m.triangles);
                    Floats(out, m.lineVertices);
                    Words(out, m.lineTriangles);
                    if (version >= 5) {
                        Words(out, m.fillEdges);
                        Floats(out, m.fillFringe);
                    }
                    if (version >= 6) {
                        Words(out, m.lineEdges);
                        Floats(out, m.lineFringe);
                    }
                }
            }
        } else if (item.type == 2) {
            out.I32(item.format);
            out.I32(item.width);
            out.I32(item.height);
            // From version 8 on only the page index is written, and image, alpha or palette bytes
            // held by the model are left out.
            if (version >= 8) {
                out.I32(item.page);
            } else {
                out.U32(uint32_t(item.image.size()));
                out.U32(uint32_t(item.alpha.size()));
                out.U32(uint32_t(item.palette.size()));
                // The three blocks are padded once, as a whole: 5, 3 and 2 bytes make 10, then 2
                // zeros. Padding each one would move the alpha and palette away from where the
                // sizes above put them.
                std::vector<uint8_t> blocks = item.image;
                blocks.insert(blocks.end(), item.alpha.begin(), item.alpha.end());
                blocks.insert(blocks.end(), item.palette.begin(), item.palette.end());
                Padded(out, blocks);
            }
        }
    }
    out.I32(kept);
    out.I32(int32_t(frames.size()));
    for (float b : bounds) out.F32(b);
    // The number of masks and their shared size stand here, but the run bytes come only after the
    // last frame.
    out.I32(int32_t(maskRuns.size()));
    out.I32(maskWidth);
    out.I32(maskHeight);
    for (const VectorFrame& frame : frames) {
        out.I32(int32_t(frame.objects.size()));
        for (float b : frame.bounds) out.F32(b);
        for (const VectorObject& o : frame.objects) {
            // An object always takes 25 words, even when it shows no item: 4 integers, 4
            // multipliers, 4 additions, 4 bounds and 9 matrix numbers.
            out.I32(o.showsItem ? 1 : 0);
            out.I32(o.item);
            out.I32(o.depth);
            out.I32(o.clipDepth);
            // Blue, green, red, alpha.
            for (int k : {2, 1, 0, 3}) out.I32(o.multipliers[k]);
            for (int k : {2, 1, 0, 3}) out.I32(o.additions[k]);
            for (float b : o.bounds) out.F32(b);
            for (float m : o.matrix) out.F32(m);
            // The model keeps 6 matrix numbers; this fixed last row completes the 3 by 3 form.
            for (float m : {0.0f, 0.0f, 1.0f}) out.F32(m);
        }
    }
    for (const std::vector<uint8_t>& runs : maskRuns) {
        out.U32(uint32_t(runs.size()));
        Padded(out, runs);
    }
    return out.Bytes();
}

// ---- the description block ----

VectorItem& VectorBlock::Shape() {
    // Only the newest item counts, so a later `bitmap` or `item` line closes the shape for good.
    // The reference holds until another item is added, since growth may move the list.
    if (m_sprite->items.empty() || m_sprite->items.back().type != 1) Fail("this line belongs to a 'shape'");
    return m_sprite->items.back();
}

VectorSubshape& VectorBlock::Subshape() {
    VectorItem& shape = Shape();
    if (shape.subshapes.empty()) Fail("this line belongs to a 'subshape'");
    return shape.subshapes.back();
}

// A new `subshape` starts without meshes, so a line such as `vertices` needs a fresh `mesh` line
// after it.
VectorMesh& VectorBlock::Mesh() {
    VectorSubshape& sub = Subshape();
    if (sub.meshes.empty()) Fail("this line belongs to a 'mesh'");
    return sub.meshes.back();
}

VectorItem& VectorBlock::Bitmap() {
    if (m_sprite->items.empty() || m_sprite->items.back().type != 2) Fail("this line belongs to a 'bitmap'");
    return m_sprite->items.back();
}

// Needs at least one token, the keyword. Shapes, fills, bitmaps, frames and objects are parsed
// into a local value and added last, so a line that fails leaves no half-filled part in the model.
void VectorBlock::Line(const std::vector<Token>& t) {
    auto floats = [&](size_t first) {
        std::vector<float> v;
        for (size_t i = first; i < t.size(); ++i) v.push_back(float(ParseDouble(t[i])));
        return v;
    };
    auto words = [&](size_t first) {
        std::vector<uint32_t> v;
        for (size_t i = first; i < t.size(); ++i) v.push_back(uint32_t(ParseBits(t[i], 32, "an index")));
        return v;
    };
    // `out` must have room for n floats: 9 for a fill, 6 for an object. Callers then step over the
    // keyword too, 10 or 7 tokens.
    auto matrix = [&](size_t at, float* out, size_t n) {
        if (at + n > t.size()) Fail("'matrix' takes " + std::to_string(n) + " numbers");
        for (size_t k = 0; k < n; ++k) out[k] = float(ParseDouble(t[at + k]));
    };
    const Token& k = t[0];
    VectorSprite& s = *m_sprite;
    if (IsWord(k, "version")) {
        if (t.size() != 2) Fail("expected 'version N'");
        s.version = ParseInt32(t[1]);
    } else if (IsWord(k, "tables")) {
        s.tables = HexBytes(t, 1);
    } else if (IsWord(k, "shape")) {
        if (t.size() != 2 && t.size() != 6) Fail("expected 'shape ID [MINX MAXX MINY MAXY]'");
        VectorItem item;
        item.type = 1;
        item.id = ParseInt32(t[1]);
        // Without the four numbers the bounds stay at zero.
        for (size_t b = 0; t.size() == 6 && b < 4; ++b) item.bounds[b] = float(ParseDouble(t[2 + b]));
        s.items.push_back(item);
    } else if (IsWord(k, "subshape")) {
        Shape().subshapes.emplace_back();
    } else if (IsWord(k, "fill")) {
        if (t.size() < 2) Fail("expected 'fill solid|gradient|bitmap|other ...'");
        // A new fill already has type 1, solid, so only the other branches set the type.
        VectorFill f;
        size_t i = 2;
        if (IsWord(t[1], "solid")) {
            if (t.size() != 3) Fail("expected 'fill solid COLOUR'");
            f.colour = uint32_t(ParseBits(t[2], 32, "a colour"));
            i = 3;
        } else if (IsWord(t[1], "gradient")) {
            f.type = 2;
            if (t.size() < 3) Fail("expected 'fill gradient linear|radial ...'");
            f.kind = IsWord(t[2], "linear") ? 0 : IsWord(t[2], "radial") ? 1 : ParseInt32(t[2]);
            i = 3;
        } else if (IsWord(t[1], "bitmap")) {
            f.type = 3;
            if (t.size() < 4) Fail("expected 'fill bitmap KIND BITMAP_ID ...'");
            f.kind = ParseInt32(t[2]);
            f.bitmapId = ParseInt32(t[3]);
            i = 4;
        } else if (IsWord(t[1], "other")) {
            if (t.size() != 3) Fail("expected 'fill other TYPE'");
            f.type = ParseInt32(t[2]);
            i = 3;
        } else {
            Fail("a fill is 'solid', 'gradient', 'bitmap' or 'other'");
        }
        // Fields may come in any order. `solid` and `other` lines have exactly 3 tokens, so the
        // loop does not run for them. A `page` or `stop` without its values ends in the unknown
        // field error.
        while (i < t.size()) {
            if (IsWord(t[i], "matrix")) {
                matrix(i + 1, f.matrix, 9);
                i += 10;
            } else if (IsWord(t[i], "page") && i + 1 < t.size()) {
                f.page = ParseInt32(t[i + 1]);
                i += 2;
            } else if (IsWord(t[i], "stop") && i + 2 < t.size()) {
                f.stops.emplace_back(ParseInt32(t[i + 1]), uint32_t(ParseBits(t[i + 2], 32, "a colour")));
                i += 3;
            } else {
                Fail("unknown fill field '" + t[i].text + "'");
            }
        }
        Subshape().fills.push_back(f);
    } else if (IsWord(k, "line")) {
        if (t.size() != 2) Fail("expected 'line COLOUR'");
        Subshape().lines.push_back(uint32_t(ParseBits(t[1], 32, "a colour")));
    } else if (IsWord(k, "mesh")) {
        if (t.size() != 3) Fail("expected 'mesh FILL_STYLE LINE_STYLE' (-1 for none)");
        VectorMesh m;
        m.fill = ParseInt32(t[1]);
        m.line = ParseInt32(t[2]);
        Subshape().meshes.push_back(m);
    } else if (IsWord(k, "vertices")) {
        // This and the other mesh list lines replace the whole list, so a second `vertices` line
        // does not add to the first.
        Mesh().vertices = floats(1);
    } else if (IsWord(k, "triangles")) {
        Mesh().triangles = words(1);
    } else if (IsWord(k, "edges")) {
        Mesh().fillEdges = words(1);
    } else if (IsWord(k, "fringe")) {
        Mesh().fillFringe = floats(1);
    } else if (IsWord(k, "linevertices")) {
        Mesh().lineVertices = floats(1);
    } else if (IsWord(k, "linetriangles")) {
        Mesh().lineTriangles = words(1);
    } else if (IsWord(k, "lineedges")) {
        Mesh().lineEdges = words(1);
    } else if (IsWord(k, "linefringe")) {
        Mesh().lineFringe = floats(1);
    } else if (IsWord(k, "bitmap")) {
        if (t.size() != 5 && t.size() != 7) Fail("expected 'bitmap ID FORMAT WIDTH HEIGHT [page N]'");
        VectorItem item;
        item.type = 2;
        item.id = ParseInt32(t[1]);
        item.format = ParseInt32(t[2]);
        item.width = ParseInt32(t[3]);
        item.height = ParseInt32(t[4]);
        if (t.size() == 7) {
            if (!IsWord(t[5], "page")) Fail("expected 'page N'");
            item.page = ParseInt32(t[6]);
        }
        s.items.push_back(item);
    } else if (IsWord(k, "image")) {
        if (t.size() == 3 && IsWord(t[1], "file")) {
            // The path is taken relative to m_base; an absolute one stands alone, because the path
            // operator / then drops its left side.
            std::ifstream in(m_base / t[2].text, std::ios::binary);
            if (!in) Fail("cannot read file '" + (m_base / t[2].text).string() + "'");
            Bitmap().image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            Bitmap().image = HexBytes(t, 1);
        }
    } else if (IsWord(k, "alpha")) {
        // "alpha zlib HEX": the bytes are compressed as written.
        if (t.size() >= 2 && IsWord(t[1], "zlib"))
            Bitmap().alpha = Deflate(HexBytes(t, 2));
        else
            Bitmap().alpha = HexBytes(t, 1);
    } else if (IsWord(k, "palette")) {
        Bitmap().palette = HexBytes(t, 1);
    } else if (IsWord(k, "item")) {
        if (t.size() != 3) Fail("expected 'item TYPE ID'");
        VectorItem item;
        item.type = ParseInt32(t[1]);
        item.id = ParseInt32(t[2]);
        // Bytes() writes a body for types 1 and 2, which this line has no fields for.
        if (item.type == 1 || item.type == 2) Fail("'item' is for types other than 1 (shape) and 2 (bitmap)");
        s.items.push_back(item);
    } else if (IsWord(k, "timeline")) {
        if (t.size() != 5) Fail("expected 'timeline MINX MAXX MINY MAXY' (twips)");
        for (size_t b = 0; b < 4; ++b) s.bounds[b] = float(ParseDouble(t[1 + b]));
    } else if (IsWord(k, "frame")) {
        VectorFrame frame;
        if (t.size() == 5)
            for (size_t b = 0; b < 4; ++b) frame.bounds[b] = float(ParseDouble(t[1 + b]));
        else if (t.size() != 1)
            Fail("expected 'frame [MINX MAXX MINY MAXY]'");
        s.frames.push_back(frame);
    } else if (IsWord(k, "object") || IsWord(k, "empty")) {
        if (s.frames.empty()) Fail("an object belongs to a 'frame'");
        if (t.size() < 3) Fail("expected 'object ITEM DEPTH [clip C] [matrix 6 numbers] [mult R G B A] [add R G B A]'");
        VectorObject o;
        o.showsItem = IsWord(k, "object");
        o.item = ParseInt32(t[1]);
        o.depth = ParseInt32(t[2]);
        size_t i = 3;
        while (i < t.size()) {
            if (IsWord(t[i], "clip") && i + 1 < t.size()) {
                o.clipDepth = ParseInt32(t[i + 1]);
                i += 2;
            } else if (IsWord(t[i], "matrix")) {
                matrix(i + 1, o.matrix, 6);
                i += 7;
            } else if ((IsWord(t[i], "mult") || IsWord(t[i], "add")) && i + 4 < t.size()) {
                // The values are kept in the order red, green, blue, alpha; Bytes() reorders them
                // when writing.
                int32_t* into = IsWord(t[i], "mult") ? o.multipliers : o.additions;
                for (size_t c = 0; c < 4; ++c) into[c] = ParseInt32(t[i + 1 + c]);
                i += 5;
            } else {
                Fail("unknown object field '" + t[i].text + "'");
            }
        }
        s.frames.back().objects.push_back(o);
    } else if (IsWord(k, "masksize")) {
        if (t.size() != 3) Fail("expected 'masksize WIDTH HEIGHT'");
        s.maskWidth = ParseInt32(t[1]);
        s.maskHeight = ParseInt32(t[2]);
    } else if (IsWord(k, "mask")) {
        // Quoted rows of '.' and '#', the whole mask.
        std::vector<uint8_t> bits;
        for (size_t i = 1; i < t.size(); ++i) {
            if (!t[i].quoted || t[i].text.find_first_not_of(".#") != std::string::npos)
                Fail("a mask row is a quoted text of '.' and '#'");
            for (char c : t[i].text) bits.push_back(c == '#' ? 1 : 0);
        }
        // `masksize` has to come before `mask`, as its numbers are compared here. The rows "..#"
        // and "##." are joined into 6 pixels and fit `masksize 3 2`.
        if (bits.size() != size_t(s.maskWidth) * size_t(s.maskHeight))
            Fail("the mask has " + std::to_string(bits.size()) + " pixels, not masksize's " +
                 std::to_string(s.maskWidth) + " x " + std::to_string(s.maskHeight));
        s.maskRuns.push_back(EncodeMaskRuns(bits));
    } else if (IsWord(k, "maskruns")) {
        // Run bytes are stored as given, without a comparison with `masksize`.
        s.maskRuns.push_back(HexBytes(t, 1));
    } else {
        Fail("unknown vector line '" + k.text + "'");
    }
}

}  // namespace gamepack
