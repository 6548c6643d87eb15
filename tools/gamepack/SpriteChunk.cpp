/*
 * Turns the lines of a sprites description into the "SPRT" chunk. SpritesBlock::Line builds one
 * record from each 'sprite' line, and later 'mask' and 'skeleton' lines add to the last record;
 * files are read while parsing. WriteSpriteChunk writes the offset list, then for each sprite its
 * fixed words, its data, and last the nine-slice words and embedded sequence that the fixed words
 * refer to. The data is a skeleton block, a vector shape, or a frame list with masks. Which words
 * appear depends on the sprite's layout, its layout version and whether the game is of the newer
 * format.
 */
#include "gamepack/SpriteChunk.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "gamepack/Error.h"
#include "skeleton/Skeleton_Scramble.h"

namespace gamepack {

namespace {

// The packed masks: per mask, height rows of ceil(width / 8) bytes, leftmost pixel in the top bit.
void WriteMasks(ByteWriter& out, const SpriteRecord& s) {
    // Width 10 gives 2 bytes a row, and a '#' at x = 9 sets 0x40 in the second byte. Rows must
    // already be checked against the width, since a longer one would write past `bytes`.
    const size_t rowBytes = (size_t(s.width) + 7) / 8;
    for (const std::string& row : s.maskRows) {
        std::vector<uint8_t> bytes(rowBytes, 0);
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') bytes[x / 8] |= uint8_t(0x80u >> (x % 8));
        out.Append(bytes);
    }
    // Masks given as bytes follow those given as text rows, and the mask count adds both in the
    // same way.
    out.Append(s.packedMasks);
}

// Bytes of one mask: 10 by 8 pixels take 2 * 8 = 16. A height of 0 or less gives 0, which the
// check in WriteSpriteChunk uses to refuse packed bytes for such a sprite.
size_t PackedMaskBytes(const SpriteRecord& s) {
    return s.height > 0 ? (size_t(s.width) + 7) / 8 * size_t(s.height) : 0;
}

void WriteSkeletonBlock(ByteWriter& out, const SkeletonDescription& k) {
    // Copies, because the scrambling works in place and the record is const. Only the JSON and the
    // atlas are scrambled; the page images go out as they were read.
    std::vector<uint8_t> json = k.json, atlas = k.atlas;
    Skeleton_Scramble(json.data(), json.size());
    Skeleton_Scramble(atlas.data(), atlas.size());
    out.U32(k.version);
    out.U32(0);
    out.U32(uint32_t(json.size()));
    out.U32(uint32_t(atlas.size()));
    // Up to version 1 the single page's length, width and height stand in the header, before the
    // texts. Later versions store a page count there, and each page brings its own width, height
    // and length just before its bytes, so the length moves from first to last.
    if (k.version <= 1) {
        if (k.pages.size() != 1) Fail("a skeleton block of version 0 or 1 holds exactly one page image");
        out.U32(uint32_t(k.pages[0].bytes.size()));
        out.U32(k.pages[0].width);
        out.U32(k.pages[0].height);
        out.Append(json);
        out.Append(atlas);
        out.Append(k.pages[0].bytes);
    } else {
        out.U32(uint32_t(k.pages.size()));
        out.Append(json);
        out.Append(atlas);
        for (const SkeletonDescription::Page& page : k.pages) {
            out.U32(page.width);
            out.U32(page.height);
            out.U32(uint32_t(page.bytes.size()));
            out.Append(page.bytes);
        }
    }
    // Nothing inside the block is aligned, so a page's words may start at any byte; only the end
    // is padded, for what follows the block.
    out.AlignTo(4);
}

std::vector<uint8_t> ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read file '" + path.string() + "'");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pixel size from a PNG file's header.
void PngSize(const std::vector<uint8_t>& png, const std::string& name, uint32_t* width, uint32_t* height) {
    static const uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes cover the 8-byte signature, the length and tag of the first chunk (4 each), and the
    // width and height (4 each).
    if (png.size() < 24 || !std::equal(kMagic, kMagic + 8, png.begin()))
        Fail("the page image '" + name + "' is not a PNG file");
    // PNG stores its integers with the high byte first: 00 00 01 00 is 256.
    auto be = [&](size_t at) {
        return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
               png[at + 3];
    };
    *width = be(16);
    *height = be(20);
}

// A vector sprite's data: its version, the texture pages of version 8 and later, the bytes.
void WriteVectorData(FormWriter& form, ByteWriter& out, const SpriteRecord& s) {
    // The caller must have checked that s.vector is set.
    const int32_t version = s.vector->version;
    out.I32(version);
    // Up to version 7 no page list is written, even if the record has pages. From 8 on, a negative
    // page stands for an empty reference.
    if (version > 7) {
        out.I32(int32_t(s.vectorPages.size()));
        for (int32_t page : s.vectorPages)
            out.Offset(page < 0 ? ByteWriter::kNone : form.PageItemLabel(uint32_t(page)));
    }
    out.Append(s.vector->Bytes());
    out.AlignTo(4);
}

}  // namespace

void WriteSpriteChunk(FormWriter& form, const std::vector<SpriteRecord>& sprites, bool newerFormat) {
    ByteWriter& out = form.Out();
    form.BeginChunk("SPRT");
    std::vector<ByteWriter::Label> records;
    for (const SpriteRecord& s : sprites)
        records.push_back(s.hole ? ByteWriter::kNone : out.NewLabel("sprite " + s.name));
    out.OffsetList(records);
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteRecord& s = sprites[i];
        if (s.hole) continue;
        // All checks of a sprite run before its record is begun. The height test comes first and
        // so keeps the remainder from dividing by 0. With height 8, 16 rows are two masks and 12
        // rows are refused.
        if (!s.maskRows.empty() && (s.height <= 0 || s.maskRows.size() % size_t(s.height) != 0))
            Fail("sprite \"" + s.name + "\": " + std::to_string(s.maskRows.size()) +
                 " mask rows are not whole masks of " + std::to_string(s.height) + " rows");
        // WriteMasks relies on this: it sizes its row buffer from the width and takes any
        // character but '#' as a clear pixel.
        for (const std::string& row : s.maskRows) {
            if (row.size() != size_t(s.width))
                Fail("sprite \"" + s.name + "\": the mask row \"" + row + "\" is not " +
                     std::to_string(s.width) + " pixels wide");
            if (row.find_first_not_of(".#") != std::string::npos)
                Fail("sprite \"" + s.name + "\": a mask row holds '.' and '#' only");
        }
        // Packed bytes have to fill whole masks too: for 10 by 8 pixels 32 bytes are two masks,
        // and 20 bytes fail.
        if (!s.packedMasks.empty() &&
            (PackedMaskBytes(s) == 0 || s.packedMasks.size() % PackedMaskBytes(s) != 0))
            Fail("sprite \"" + s.name + "\": " + std::to_string(s.packedMasks.size()) +
                 " packed mask bytes are not whole masks of " + std::to_string(PackedMaskBytes(s)) +
                 " bytes");
        out.Bind(records[i]);
        form.StringOffset(s.name);
        // The box goes out as left, right, bottom, top, while a 'bbox' line gives left, top,
        // right, bottom.
        for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop}) out.I32(v);
        out.U32(s.transparent);
        out.U32(s.smooth);
        out.U32(s.preload);
        out.I32(s.bboxMode);
        out.I32(s.collisionKind);
        out.I32(s.xOrigin);
        out.I32(s.yOrigin);
        // Both stay empty unless the layout below writes an offset for them; tail() writes only
        // the parts whose label was made.
        ByteWriter::Label nineSlice = ByteWriter::kNone;
        ByteWriter::Label sequence = ByteWriter::kNone;
        // After the sprite's data: its nine-slice words and its embedded sequence.
        auto tail = [&] {
            if (nineSlice != ByteWriter::kNone) {
                out.Bind(nineSlice);
                const NineSliceDescription& n = *s.nineSlice;
                for (int32_t v : {n.left, n.top, n.right, n.bottom, int32_t(n.enabled)}) out.I32(v);
                for (int32_t mode : n.tileModes) out.I32(mode);
            }
            if (sequence != ByteWriter::kNone) {
                out.Bind(sequence);
                out.U32(0);  // the word before the record, not read
                WriteSequenceRecord(form, *s.sequence);
            }
        };
        // Whether the frame count is written again, or for the first time, directly before the
        // frame list.
        bool countWord = false;
        if (!s.extended) {
            // In the classic layout this word is normally the count itself, and the list follows
            // at once. With countInList it is 0, and in the newer format the count then stands
            // before the list: 3 frames give 0, 3 and the offsets instead of 3 and the offsets.
            out.I32(s.countInList ? 0 : s.frames);
            countWord = newerFormat && s.countInList;
        } else {
            // -1 stands where the classic layout has its frame count. 'frames' accepts 0 to 4096,
            // so the two layouts cannot be confused.
            out.I32(-1);
            out.I32(s.layoutVersion);
            out.I32(s.skeleton ? 2 : s.vector ? 1 : 0);  // skeletal, vector or bitmap
            if (newerFormat) {
                out.F32(s.speed);
                out.I32(s.speedType);
                // The version alone decides whether these two words exist; a sprite without a
                // sequence or nine-slice settings still gets its word, with an empty reference.
                // Leaving it out would shift all that follows.
                if (s.layoutVersion >= 2) {
                    // The sequence record begins 4 bytes after the offset stored here.
                    if (s.sequence) sequence = out.NewLabel("sequence of " + s.name);
                    out.Offset(sequence);
                }
                if (s.layoutVersion >= 3) {
                    if (s.nineSlice) nineSlice = out.NewLabel("nine-slice of " + s.name);
                    out.Offset(nineSlice);
                }
                countWord = true;
            }
        }
        // The skeleton is tested first, as in the kind word above, so word and data agree when
        // both are set. These sprites have no frame list or masks, but tail() must still run, or
        // the offsets already written would have no target.
        if (s.skeleton || s.vector) {
            if (s.skeleton)
                WriteSkeletonBlock(out, *s.skeleton);
            else
                WriteVectorData(form, out, s);
            tail();
            continue;
        }
        if (countWord) out.I32(s.frames);
        // An older game reads no frame list in the extended layout: the mask count follows the kind.
        const int32_t listed = s.extended && !newerFormat ? 0 : s.frames;
        std::vector<ByteWriter::Label> items;
        for (int32_t f = 0; f < listed; ++f) {
            // `pages` must hold an index for each frame; SpritesBlock checks that after reading
            // the line. `items` stays empty in this case, so no page items are written below.
            if (!s.pages.empty()) {
                out.Offset(form.PageItemLabel(s.pages[size_t(f)]));
                continue;
            }
            // Each frame gets a page item of its own, or an empty reference when none are wanted.
            items.push_back(s.pageItems ? out.NewLabel("page item") : ByteWriter::kNone);
            out.Offset(items.back());
        }
        const int32_t maskCount =
            s.height > 0
                ? int32_t(s.maskRows.size() / size_t(s.height) + s.packedMasks.size() / PackedMaskBytes(s))
                : 0;
        out.I32(maskCount);
        WriteMasks(out, s);
        // Mask bytes can end anywhere; the page items and the tail start on a multiple of 4.
        out.AlignTo(4);
        for (ByteWriter::Label item : items) {
            if (item == ByteWriter::kNone) continue;
            out.Bind(item);
            const uint16_t w = uint16_t(s.width), h = uint16_t(s.height);
            // Eleven 16-bit words, 22 bytes, which the padding brings to 24. Every frame's item is
            // alike, and the sizes keep only their low 16 bits.
            for (uint16_t v :
                 {uint16_t(0), uint16_t(0), w, h, uint16_t(0), uint16_t(0), w, h, w, h, uint16_t(0)})
                out.U16(v);
            out.AlignTo(4);
        }
        tail();
    }
    form.EndChunk();
}

void SpritesBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        SpriteRecord hole;
        hole.hole = true;
        m_sprites.push_back(hole);
        return;
    }
    // Rows from several lines add up on the last sprite. Their width, number and characters are
    // checked when the chunk is written.
    if (IsWord(t[0], "mask")) {
        if (m_sprites.empty() || m_sprites.back().hole) Fail("'mask' outside a sprite");
        if (t.size() < 2) Fail("expected 'mask \"ROW\"...'");
        for (size_t i = 1; i < t.size(); ++i) {
            if (!t[i].quoted) Fail("a mask row is a quoted text of '.' and '#'");
            m_sprites.back().maskRows.push_back(t[i].text);
        }
        return;
    }
    if (IsWord(t[0], "skeleton")) {
        // skeleton VERSION "JSON" "ATLAS" ["PAGE.png"...]
        if (m_sprites.empty() || m_sprites.back().hole) Fail("'skeleton' outside a sprite");
        if (t.size() < 4 || !t[2].quoted || !t[3].quoted)
            Fail("expected 'skeleton VERSION \"JSON FILE\" \"ATLAS FILE\" [\"PAGE FILE\"...]'");
        SpriteRecord& s = m_sprites.back();
        // The layout has to be on the 'sprite' line, since later lines cannot change it. In the
        // classic layout there is no kind word to announce a skeleton.
        if (!s.extended) Fail("a skeletal sprite needs 'layout extended'");
        SkeletonDescription k;
        k.version = uint32_t(ParseInt(t[1], 0, 0x7FFFFFFF, "a skeleton layout version"));
        k.json = ReadWhole(m_base / t[2].text);
        k.atlas = ReadWhole(m_base / t[3].text);
        // Pages are optional here; WriteSkeletonBlock demands exactly one for versions 0 and 1.
        // The sizes come from the images themselves, not from the description.
        for (size_t i = 4; i < t.size(); ++i) {
            if (!t[i].quoted) Fail("a page image is a quoted file name");
            SkeletonDescription::Page page;
            page.bytes = ReadWhole(m_base / t[i].text);
            PngSize(page.bytes, t[i].text, &page.width, &page.height);
            k.pages.push_back(std::move(page));
        }
        s.skeleton = std::move(k);
        return;
    }
    if (!IsWord(t[0], "sprite")) Fail("unknown sprites item '" + t[0].text + "'");
    if (t.size() < 2 || !t[1].quoted) Fail("expected 'sprite \"NAME\" [FIELD VALUE...]...'");
    SpriteRecord s;
    s.name = t[1].text;
    bool bboxGiven = false;
    size_t i = 2;
    // n counts the field name as well: 'size 16 8' needs 3 tokens from i on. It must run before
    // t[i + 1] and later tokens are read.
    auto need = [&](size_t n) {
        if (i + n > t.size()) Fail("'" + t[i].text + "' takes " + std::to_string(n) + " values");
    };
    while (i < t.size()) {
        const Token& k = t[i];
        if (IsWord(k, "size")) {
            need(3);
            s.width = ParseInt32(t[i + 1]);
            s.height = ParseInt32(t[i + 2]);
            i += 3;
        } else if (IsWord(k, "origin")) {
            need(3);
            s.xOrigin = ParseInt32(t[i + 1]);
            s.yOrigin = ParseInt32(t[i + 2]);
            i += 3;
        } else if (IsWord(k, "bbox")) {
            need(5);
            s.bboxLeft = ParseInt32(t[i + 1]);
            s.bboxTop = ParseInt32(t[i + 2]);
            s.bboxRight = ParseInt32(t[i + 3]);
            s.bboxBottom = ParseInt32(t[i + 4]);
            bboxGiven = true;
            i += 5;
        } else if (IsWord(k, "nineslice")) {
            need(6);
            // Replaces the whole description, so a second 'nineslice' also drops tile modes set
            // before it.
            s.nineSlice =
                NineSliceDescription{ParseInt32(t[i + 1]), ParseInt32(t[i + 2]), ParseInt32(t[i + 3]),
                                     ParseInt32(t[i + 4]), ParseBool(t[i + 5])};
            i += 6;
        } else if (IsWord(k, "tilemodes")) {
            need(6);
            if (!s.nineSlice) Fail("'tilemodes' follows 'nineslice'");
            for (int m = 0; m < 5; ++m) s.nineSlice->tileModes[m] = ParseInt32(t[i + 1 + size_t(m)]);
            i += 6;
        } else if (IsWord(k, "vector")) {
            need(2);
            if (!t[i + 1].quoted) Fail("expected 'vector \"NAME\"'");
            // Without a map `found` is an empty iterator; the test below checks the pointer first,
            // so that iterator is never compared or read.
            auto found = m_vectors ? m_vectors->find(t[i + 1].text)
                                   : std::map<std::string, VectorSprite>::const_iterator{};
            if (!m_vectors || found == m_vectors->end())
                Fail("no vector \"" + t[i + 1].text + "\" above the sprites");
            s.vector = found->second;
            // Vector data is announced by a word of the extended layout, so the field switches to
            // it without a 'layout' field.
            s.extended = true;
            i += 2;
        } else if (IsWord(k, "sequence")) {
            // An embedded sequence: a "spritesequence" block above the sprites.
            need(2);
            if (!t[i + 1].quoted) Fail("expected 'sequence \"NAME\"'");
            auto found = m_sequences ? m_sequences->find(t[i + 1].text)
                                     : std::map<std::string, SequenceRecord>::const_iterator{};
            if (!m_sequences || found == m_sequences->end())
                Fail("no spritesequence \"" + t[i + 1].text + "\" above the sprites");
            s.sequence = found->second;
            i += 2;
        } else if (IsWord(k, "vectorpages")) {
            // Takes numbers up to the first token that does not look like one, which is then read
            // as the next field. A minus sign is allowed because a negative page means no page;
            // the list may be empty.
            ++i;
            while (i < t.size() && !t[i].quoted && !t[i].text.empty() &&
                   (std::isdigit(uint8_t(t[i].text[0])) || t[i].text[0] == '-'))
                s.vectorPages.push_back(ParseInt32(t[i++]));
        } else if (IsWord(k, "pages")) {
            // Item indices up to the next field name.
            ++i;
            // As above but without negative values. The cast to uint8_t is needed because isdigit
            // is undefined for negative characters.
            while (i < t.size() && !t[i].quoted && !t[i].text.empty() && std::isdigit(uint8_t(t[i].text[0])))
                s.pages.push_back(uint32_t(ParseInt(t[i++], 0, 0xFFFFFF, "a page item index")));
            if (s.pages.empty()) Fail("'pages' takes the page item index of each frame");
        } else {
            need(2);
            const Token& v = t[i + 1];
            if (IsWord(k, "collision")) {
                // The three words are short forms of 0, 1 and 2; any other value must be a number
                // and is stored as given.
                if (IsWord(v, "box"))
                    s.collisionKind = 0;
                else if (IsWord(v, "precise"))
                    s.collisionKind = 1;
                else if (IsWord(v, "rotated"))
                    s.collisionKind = 2;
                else
                    s.collisionKind = ParseInt32(v);
            } else if (IsWord(k, "layout")) {
                if (IsWord(v, "classic"))
                    s.extended = false;
                else if (IsWord(v, "extended"))
                    s.extended = true;
                else
                    Fail("a layout is 'classic' or 'extended'");
            } else if (IsWord(k, "frames")) {
                s.frames = int32_t(ParseInt(v, 0, 4096, "a frame count"));
            } else if (IsWord(k, "bboxmode")) {
                s.bboxMode = ParseInt32(v);
            } else if (IsWord(k, "version")) {
                s.layoutVersion = ParseInt32(v);
            } else if (IsWord(k, "speed")) {
                s.speed = float(ParseDouble(v));
            } else if (IsWord(k, "speedtype")) {
                s.speedType = ParseInt32(v);
            } else if (IsWord(k, "transparent")) {
                s.transparent = ParseBool(v);
            } else if (IsWord(k, "smooth")) {
                s.smooth = ParseBool(v);
            } else if (IsWord(k, "preload")) {
                s.preload = ParseBool(v);
            } else if (IsWord(k, "countinlist")) {
                s.countInList = ParseBool(v);
            } else if (IsWord(k, "pageitems")) {
                s.pageItems = ParseBool(v);
            } else {
                Fail("unknown sprite field '" + k.text + "'");
            }
            i += 2;
        }
    }
    // Done after the loop because 'size' may come anywhere on the line. The edges are inclusive:
    // 16 by 8 pixels give right 15 and bottom 7.
    if (!bboxGiven) {
        s.bboxRight = s.width - 1;
        s.bboxBottom = s.height - 1;
    }
    // This also waits for the end of the line, since 'frames' may follow 'pages'. The writer
    // indexes `pages` by frame and depends on the two being equal.
    if (!s.pages.empty() && s.pages.size() != size_t(s.frames))
        Fail("'pages' gives " + std::to_string(s.pages.size()) + " items for " + std::to_string(s.frames) +
             " frames");
    // Only under these three conditions does the writer store an offset to the sequence; otherwise
    // it would be dropped without a word.
    if (s.sequence && !(m_newer && s.extended && s.layoutVersion >= 2))
        Fail("an embedded sequence needs a newer game, 'layout extended' and 'version 2' or later");
    if (s.nineSlice && !(s.extended && s.layoutVersion >= 3))
        Fail("nine-slice settings need 'layout extended' and 'version 3'");
    m_sprites.push_back(s);
}

void SpritesBlock::Finish(FormWriter& form) { WriteSpriteChunk(form, m_sprites, m_newer); }

}  // namespace gamepack
