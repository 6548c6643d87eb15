/*
 * Turns blocks of a text description into chunks of the data file. OpenBlockChunk picks a block
 * object from the block's opening line, Item parses the lines inside it into a description, and
 * Write passes that description to the function that lays out the chunk. Those functions can also
 * be called with a description built in code, so they repeat some checks. The codes block records
 * in the shared BuiltFile where its code landed, and the variables and functions blocks read those
 * placements, so codes have to be written before them.
 */
#include "gamepack/HeaderChunks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gamepack/CodeChunk.h"
#include "gamepack/Error.h"

namespace gamepack {
namespace {

// A body of fixed size whose fields are patched by offset; string fields become offsets when
// the body is written into the form.
class FieldBody {
public:
    // The body starts as zeros, so a field that is never set goes out as 0.
    explicit FieldBody(uint32_t size) : m_bytes(size, 0) {}
    // The number setters copy a value as it lies in memory, so the host's byte order becomes the
    // file's; the little-endian file format relies on a little-endian host.
    void U8(uint32_t at, uint8_t v) { Put(at, &v, 1); }
    void U32(uint32_t at, uint32_t v) { Put(at, &v, 4); }
    void U64(uint32_t at, uint64_t v) { Put(at, &v, 8); }
    void F32(uint32_t at, float v) { Put(at, &v, 4); }
    // Puts four zero bytes in place and remembers the text, because the string's offset can only
    // be written through the form. Without a text the zeros stay. Write copies the gaps between
    // text fields, so two of them must not overlap.
    void Text(uint32_t at, const std::optional<std::string>& text) {
        Put(at, "\0\0\0\0", 4);
        if (text) m_strings.push_back({at, *text});
    }
    // Cuts the body or pads it with zeros. Remembered texts are not touched here; Write leaves out
    // those that no longer fit.
    void Resize(uint32_t size) { m_bytes.resize(size, 0); }
    uint32_t Size() const { return uint32_t(m_bytes.size()); }

    void Write(FormWriter& form) const {
        ByteWriter& out = form.Out();
        uint32_t done = 0;
        std::vector<std::pair<uint32_t, std::string>> strings = m_strings;
        // The copy below moves forward through the body, while texts may have been set in any
        // order; unsorted positions would make the gap length at - done wrap around.
        std::sort(strings.begin(), strings.end());
        for (const auto& [at, text] : strings) {
            // In a body cut to 42 bytes, a text at 40 would need bytes 40 to 43, so it is skipped
            // and its two remaining zero bytes go out with the tail.
            if (at + 4 > m_bytes.size()) continue;  // cut off by a shorter body
            out.Append(m_bytes.data() + done, at - done);
            form.StringOffset(text);
            // Skips the four placeholder bytes, whose place the string offset has just taken.
            done = at + 4;
        }
        out.Append(m_bytes.data() + done, m_bytes.size() - done);
    }

private:
    void Put(uint32_t at, const void* v, size_t n) {
        // A field that ends past the body makes it grow, so the size given at construction is a
        // minimum. The options chunk relies on this for its constants, whose fields lie beyond its
        // starting size.
        if (at + n > m_bytes.size()) m_bytes.resize(at + n, 0);
        std::memcpy(m_bytes.data() + at, v, n);
    }
    std::vector<uint8_t> m_bytes;
    std::vector<std::pair<uint32_t, std::string>> m_strings;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends in text files.
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read file '" + path.string() + "'");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the tokens from `first` on as one run of bytes; a token may hold several, so `0aff 01`
// gives three bytes. With no tokens left the result is empty, which for a texture still counts as
// having data.
std::vector<uint8_t> HexBytes(const std::vector<Token>& t, size_t first) {
    std::vector<uint8_t> bytes;
    for (size_t i = first; i < t.size(); ++i) {
        if (t[i].quoted || t[i].text.size() % 2 != 0)
            Fail("hex bytes come in pairs of digits: '" + t[i].text + "'");
        // Each pair of digits gets a `0x` prefix and becomes a token of its own, so the ordinary
        // number parser reads it as hexadecimal.
        for (size_t j = 0; j < t[i].text.size(); j += 2)
            bytes.push_back(
                uint8_t(ParseBits(Token{"0x" + t[i].text.substr(j, 2), false}, 8, "hexadecimal digits")));
    }
    return bytes;
}

// A quoted text, or the word `none` for the offset 0.
std::optional<std::string> TextOrNone(const Token& t) {
    // The bare word is tested before the quotes, so that a missing text and a string that happens
    // to spell `none` can be told apart.
    if (IsWord(t, "none")) return std::nullopt;
    if (!t.quoted) Fail("expected a quoted string or 'none', found '" + t.text + "'");
    return t.text;
}

// Counts the values after the keyword, hence n + 1 tokens. The line must have at least its
// keyword, which the message quotes.
void Arity(const std::vector<Token>& t, size_t n) {
    if (t.size() != n + 1)
        Fail("'" + t[0].text + "' takes " + std::to_string(n) + " value" + (n == 1 ? "" : "s"));
}

// The 32 bits are kept and reread as signed, so 0xFFFFFFFF becomes -1.
int32_t I32(const Token& t) { return int32_t(ParseBits(t, 32, "a 32-bit value")); }
uint32_t U32(const Token& t) { return uint32_t(ParseBits(t, 32, "a 32-bit value")); }

// ---- blocks ----

class HeaderBlock : public BlockChunk {
public:
    explicit HeaderBlock(std::string tag) {
        m_h.tag = std::move(tag);
        // Both id counters follow the rooms until the description gives one of them. Either
        // `last_instance` or `last_tile` ends this for both, so a description that gives just one
        // leaves the other at its default.
        m_h.idsFollowRooms = true;
    }
    void Item(const std::vector<Token>& t) override {
        const Token& k = t[0];
        if (IsWord(k, "debug")) {
            Arity(t, 0);
            // The stored byte has the inverse sense of the keyword: `debug` clears it, while
            // `debug_byte` sets an exact value.
            m_h.debugDisabled = 0;
        } else if (IsWord(k, "debug_byte")) {
            Arity(t, 1);
            m_h.debugDisabled = uint8_t(ParseInt(t[1], 0, 255, "a byte"));
        } else if (IsWord(k, "version")) {
            Arity(t, 1);
            m_h.version = uint8_t(ParseInt(t[1], 0, 255, "a format version"));
        } else if (IsWord(k, "config")) {
            Arity(t, 1);
            m_h.config = TextOrNone(t[1]);
        } else if (IsWord(k, "last_instance")) {
            Arity(t, 1);
            m_h.lastInstanceId = I32(t[1]);
            m_h.idsFollowRooms = false;
        } else if (IsWord(k, "last_tile")) {
            Arity(t, 1);
            m_h.lastTileId = I32(t[1]);
            m_h.idsFollowRooms = false;
        } else if (IsWord(k, "game_id")) {
            Arity(t, 1);
            m_h.gameId = I32(t[1]);
        } else if (IsWord(k, "kept")) {
            Arity(t, 4);
            for (int i = 0; i < 4; ++i) m_h.keptWords[i] = U32(t[1 + i]);
        } else if (IsWord(k, "project")) {
            Arity(t, 1);
            m_h.project = TextOrNone(t[1]);
        } else if (IsWord(k, "major")) {
            Arity(t, 1);
            m_h.majorVersion = U32(t[1]);
        } else if (IsWord(k, "window")) {
            Arity(t, 2);
            m_h.windowWidth = I32(t[1]);
            m_h.windowHeight = I32(t[2]);
        } else if (IsWord(k, "info")) {
            Arity(t, 1);
            m_h.infoFlags = U32(t[1]);
        } else if (IsWord(k, "display")) {
            Arity(t, 1);
            m_h.display = TextOrNone(t[1]);
        } else if (IsWord(k, "option_word")) {
            Arity(t, 1);
            m_h.optionWord = ParseBits(t[1], 64, "a 64-bit value");
        } else if (IsWord(k, "steam")) {
            Arity(t, 1);
            m_h.steamAppId = U32(t[1]);
        } else if (IsWord(k, "port")) {
            Arity(t, 1);
            m_h.debuggerPort = U32(t[1]);
        } else if (IsWord(k, "rooms")) {
            // Rooms are appended, so several `rooms` lines make one list, and the order of the
            // numbers is the room order in the file.
            for (size_t i = 1; i < t.size(); ++i) m_h.rooms.push_back(I32(t[i]));
        } else if (IsWord(k, "speed")) {
            Arity(t, 1);
            m_h.gameSpeed = float(ParseDouble(t[1]));
        } else if (IsWord(k, "size")) {
            Arity(t, 1);
            // Overrides the length worked out from the version and the room count;
            // WriteHeaderChunk then cuts the finished body or pads it with zeros to this size.
            m_h.bodySize = uint32_t(ParseInt(t[1], 0, 1 << 20, "a body size"));
        } else {
            Fail("unknown header item '" + k.text + "'");
        }
    }
    void Write(FormWriter& form, BuiltFile&) override { WriteHeaderChunk(form, m_h); }

private:
    HeaderDescription m_h;
};

class OptionsBlock : public BlockChunk {
public:
    // The layout is fixed before the first item arrives, since Item refuses items that the chosen
    // layout cannot hold.
    explicit OptionsBlock(bool flagWord) { m_o.flagWordLayout = flagWord; }
    void Item(const std::vector<Token>& t) override {
        const Token& k = t[0];
        if (IsWord(k, "layout_version")) {
            Arity(t, 1);
            if (!m_o.flagWordLayout) Fail("only the flag-word layout has a layout version");
            m_o.layoutVersion = U32(t[1]);
        } else if (IsWord(k, "flags")) {
            for (size_t i = 1; i < t.size(); ++i) {
                // Numbers stop at 31 because a flag becomes a bit of a 32-bit shift: `flags 0 3`
                // gives 1 | 8 = 9. Repeating a flag changes nothing.
                int flag = int(ParseInt(t[i], 0, 31, "a flag number"));
                // Flags 7, 19 and 24 to 31 have no word of their own. Checking here reports the
                // problem at the item itself, before WriteOptionsChunk makes the same check.
                if (!m_o.flagWordLayout && OptionFlagWordOffset(flag) < 0)
                    Fail("flag " + std::to_string(flag) + " has no word in the word-per-option layout");
                m_o.flags |= 1u << flag;
            }
        } else if (IsWord(k, "option_a") || IsWord(k, "option_b") || IsWord(k, "option_c") ||
                   IsWord(k, "option_d")) {
            Arity(t, 1);
            // The letter at index 7 of the keyword picks the target: `option_c` gives 'c' - 'a' =
            // 2, the third pointer. The test above admits a to d alone, which keeps the index
            // within the four.
            int32_t* target[] = {&m_o.optionA, &m_o.optionB, &m_o.optionC, &m_o.optionD};
            *target[k.text[7] - 'a'] = I32(t[1]);
        } else if (IsWord(k, "window_colour")) {
            Arity(t, 1);
            m_o.windowColour = U32(t[1]);
        } else if (IsWord(k, "kept_string")) {
            Arity(t, 1);
            m_o.keptString = TextOrNone(t[1]);
        } else if (IsWord(k, "constant")) {
            Arity(t, 2);
            if (!t[1].quoted || !t[2].quoted) Fail("'constant' takes a quoted name and a quoted value");
            m_o.constants.push_back({t[1].text, t[2].text});
        } else {
            Fail("unknown options item '" + k.text + "'");
        }
    }
    void Write(FormWriter& form, BuiltFile&) override { WriteOptionsChunk(form, m_o); }

private:
    OptionsDescription m_o;
};

class TexturesBlock : public BlockChunk {
public:
    TexturesBlock(bool newer, std::filesystem::path base) : m_newer(newer), m_base(std::move(base)) {}
    void Item(const std::vector<Token>& t) override {
        if (!IsWord(t[0], "texture") || t.size() < 4)
            Fail("expected 'texture FLAGS VALUE (file PATH | hex ... | raw W H FORMAT TEXEL... | none)'");
        TextureDescription d;
        d.flags = U32(t[1]);
        d.value = U32(t[2]);
        // Nothing to do: the blob stays unset, and WriteTextureChunk then writes a record without
        // data.
        if (IsWord(t[3], "none") && t.size() == 4) {
        } else if (IsWord(t[3], "file") && t.size() == 5) {
            // Relative paths are taken from the base folder given to OpenBlockChunk; an absolute
            // path replaces the base.
            d.blob = ReadBytes(m_base / t[4].text);
        } else if (IsWord(t[3], "hex")) {
            d.blob = HexBytes(t, 4);
        } else if (IsWord(t[3], "raw") && t.size() >= 7) {
            // A "RAW " blob: width, height, format, then the texels (16-bit for format 1).
            uint32_t w = U32(t[4]), h = U32(t[5]), format = U32(t[6]);
            // Seven tokens come before the texels, so a 2 x 2 texture needs 11 in all. The product
            // is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and accept a
            // texture with no texels.
            if (t.size() - 7 != uint64_t(w) * h) Fail("a raw texture lists width x height texels");
            std::vector<uint8_t> blob = {'R', 'A', 'W', ' '};
            // Appends the low bytes first whatever the host: put(0x1234, 2) adds 0x34 and then
            // 0x12.
            auto put = [&](uint32_t v, int bytes) {
                for (int i = 0; i < bytes; ++i) blob.push_back(uint8_t(v >> (8 * i)));
            };
            put(w, 4);
            put(h, 4);
            put(format, 4);
            // Format 1 stores two bytes per texel and refuses values over 16 bits; other formats
            // store four bytes, so the blob's length depends on the format word.
            for (size_t i = 7; i < t.size(); ++i)
                put(format == 1 ? uint32_t(ParseBits(t[i], 16, "a 16-bit texel")) : U32(t[i]),
                    format == 1 ? 2 : 4);
            d.blob = std::move(blob);
        } else {
            Fail(
                "expected 'file PATH', 'hex ...', 'raw W H FORMAT TEXEL...' or 'none' after the texture's "
                "value");
        }
        m_textures.push_back(std::move(d));
    }
    void Write(FormWriter& form, BuiltFile&) override { WriteTextureChunk(form, m_textures, m_newer); }

private:
    bool m_newer;
    std::filesystem::path m_base;
    std::vector<TextureDescription> m_textures;
};

class PagesBlock : public BlockChunk {
public:
    void Item(const std::vector<Token>& t) override {
        if (!IsWord(t[0], "page") || t.size() != 12) Fail("expected 'page' and eleven 16-bit values");
        PageItem item;
        // Twelve tokens are the keyword and eleven fields. An item's index is its place among the
        // `page` lines, and that is the index other records use to ask the form for its label.
        for (int i = 0; i < 11; ++i) item.fields[i] = uint16_t(ParseBits(t[1 + i], 16, "a 16-bit value"));
        m_items.push_back(item);
    }
    void Write(FormWriter& form, BuiltFile&) override { WritePageChunk(form, m_items); }

private:
    std::vector<PageItem> m_items;
};

// `group NAME [pages N...] [sprites N...] [skeletons N...] [fonts N...] [tilesets N...]`
class GroupsBlock : public BlockChunk {
public:
    explicit GroupsBlock(uint32_t version) : m_version(version) {}
    void Item(const std::vector<Token>& t) override {
        if (!IsWord(t[0], "group") || t.size() < 2) Fail("expected 'group NAME' and its lists");
        TextureGroupDescription g;
        g.name = t[1].text;
        // The order here is the order of the five offsets in a group record, because
        // WriteTextureGroupChunk walks the lists by the same index. Reordering the names would
        // file the numbers under other lists.
        static const char* const kLists[5] = {"pages", "sprites", "skeletons", "fonts", "tilesets"};
        // The list that numbers currently go to, or -1 before the first list name. `group A pages
        // 0 1 sprites 4` fills list 0 with 0 and 1 and list 1 with 4. Naming a list again carries
        // on where it stopped.
        int list = -1;
        for (size_t i = 2; i < t.size(); ++i) {
            int named = -1;
            for (int k = 0; k < 5; ++k)
                if (IsWord(t[i], kLists[k])) named = k;
            if (named >= 0)
                list = named;
            else if (list < 0)
                Fail("a group's numbers follow 'pages', 'sprites', 'skeletons', 'fonts' or 'tilesets'");
            else
                g.lists[list].push_back(U32(t[i]));
        }
        m_groups.push_back(std::move(g));
    }
    void Write(FormWriter& form, BuiltFile&) override { WriteTextureGroupChunk(form, m_groups, m_version); }

private:
    uint32_t m_version;
    std::vector<TextureGroupDescription> m_groups;
};

// `image NAME` and the eleven 16-bit fields of its texture page item.
class EmbeddedBlock : public BlockChunk {
public:
    explicit EmbeddedBlock(uint32_t version) : m_version(version) {}
    void Item(const std::vector<Token>& t) override {
        // Thirteen tokens are the keyword, the name and eleven fields, so the fields start at
        // token 2, one later than on a `page` line.
        if (!IsWord(t[0], "image") || t.size() != 13) Fail("expected 'image NAME' and eleven 16-bit values");
        EmbeddedImageDescription e;
        e.name = t[1].text;
        for (int i = 0; i < 11; ++i) e.page.fields[i] = uint16_t(ParseBits(t[2 + i], 16, "a 16-bit value"));
        m_images.push_back(std::move(e));
    }
    void Write(FormWriter& form, BuiltFile&) override { WriteEmbeddedImageChunk(form, m_images, m_version); }

private:
    uint32_t m_version;
    std::vector<EmbeddedImageDescription> m_images;
};

class LanguagesBlock : public BlockChunk {
public:
    // `entries` and `language` lines may come in any order, since the number of texts is compared
    // with the number of entries when the chunk is written.
    void Item(const std::vector<Token>& t) override {
        if (IsWord(t[0], "entries")) {
            for (size_t i = 1; i < t.size(); ++i) m_entries.push_back(TextOrNone(t[i]));
        } else if (IsWord(t[0], "language")) {
            if (t.size() < 3) Fail("'language' takes a name, a region and the texts");
            LanguageDescription l;
            l.name = TextOrNone(t[1]);
            l.region = TextOrNone(t[2]);
            for (size_t i = 3; i < t.size(); ++i) l.texts.push_back(TextOrNone(t[i]));
            m_languages.push_back(std::move(l));
        } else {
            Fail("unknown languages item '" + t[0].text + "'");
        }
    }
    void Write(FormWriter& form, BuiltFile&) override { WriteLanguageChunk(form, m_entries, m_languages); }

private:
    std::vector<std::optional<std::string>> m_entries;
    std::vector<LanguageDescription> m_languages;
};

// The code entries: `entry NAME BLOCK [start N] [locals N] [args N] [flags N]` per line.
class CodesBlock : public BlockChunk {
public:
    explicit CodesBlock(uint32_t version) : m_version(version) {}
    void Item(const std::vector<Token>& t) override {
        // The size is tested before 3 is subtracted, because the unsigned difference would wrap on
        // a shorter line. What follows the block name must be keyword and value pairs, so an even
        // count lets the loop below read token i + 1.
        if (!IsWord(t[0], "entry") || t.size() < 3 || t[2].quoted || (t.size() - 3) % 2 != 0)
            Fail("expected 'entry NAME BLOCK [start N] [locals N] [args N] [flags N]'");
        CodeEntry e;
        // With `none` the entry's name is left at its default.
        if (auto name = TextOrNone(t[1])) e.name = *name;
        e.block = t[2].text;
        for (size_t i = 3; i < t.size(); i += 2) {
            if (IsWord(t[i], "start"))
                e.startOffset = uint32_t(ParseInt(t[i + 1], 0, UINT32_MAX, "a start offset"));
            else if (IsWord(t[i], "locals"))
                e.locals = uint16_t(ParseInt(t[i + 1], 0, 0xFFFF, "a locals count"));
            else if (IsWord(t[i], "args"))
                e.arguments = uint16_t(ParseInt(t[i + 1], 0, 0x1FFF, "an argument count"));
            else if (IsWord(t[i], "flags"))
                e.flags = uint8_t(ParseInt(t[i + 1], 0, 7, "entry flags"));
            else
                Fail("unknown entry field '" + t[i].text + "'");
        }
        m_entries.push_back(std::move(e));
    }
    void Write(FormWriter& form, BuiltFile& built) override {
        std::map<std::string, std::vector<uint8_t>> blocks;
        for (const CodeEntry& e : m_entries) {
            // A missing block fails here, before the chunk is begun. Entries that name the same
            // block share one map key, so its code is handed over once.
            auto it = built.code.find(e.block);
            if (it == built.code.end()) Fail("no asm block named '" + e.block + "'");
            blocks[e.block] = it->second.code;
        }
        // Placements are appended to those already recorded, so a further codes block adds to the
        // list instead of replacing it.
        for (const auto& [block, at] : WriteCodeChunk(form, m_entries, blocks, m_version))
            built.codePlacements[block].insert(built.codePlacements[block].end(), at.begin(), at.end());
    }

private:
    uint32_t m_version;
    std::vector<CodeEntry> m_entries;
};

// The script resources ("SCPT"), one per line: `script NAME code N [constructor]` (script i is
// function id 100000 + i; a constructor's code index carries bit 31), `script "NAME" N`, or
// `empty` for an entry with offset 0.
class ScriptsBlock : public BlockChunk {
public:
    // Each line adds one record, `empty` included, so a script's number is its place among the
    // lines and an empty entry still takes one.
    void Item(const std::vector<Token>& t) override {
        ScriptRecord record;
        if (IsWord(t[0], "empty") && t.size() == 1) {
            record.empty = true;
        } else if (IsWord(t[0], "script") && t.size() == 3 && t[1].quoted) {
            record.name = t[1].text;
            // The quoted form takes the whole 32-bit word as given, including bit 31.
            record.codeIndex = U32(t[2]);
        } else if (IsWord(t[0], "script") && (t.size() == 4 || t.size() == 5) && IsWord(t[2], "code") &&
                   (t.size() == 4 || IsWord(t[4], "constructor"))) {
            record.name = t[1].text;
            record.codeIndex = uint32_t(ParseInt(t[3], 0, 0x7FFFFFFF, "a code index"));
            // The index was limited to 31 bits above, so bit 31 is free for the mark: code 5 as a
            // constructor is stored as 0x80000005.
            if (t.size() == 5) record.codeIndex |= 0x80000000u;
        } else {
            Fail("expected 'script NAME code N [constructor]', 'script \"NAME\" N' or 'empty'");
        }
        m_scripts.push_back(std::move(record));
    }
    void Write(FormWriter& form, BuiltFile&) override { WriteScriptChunk(form, m_scripts); }

private:
    std::vector<ScriptRecord> m_scripts;
};

// "VARI" and "FUNC" of every placed code block, their chains linked through the code already
// written: `variables VERSION` takes `globals N`, `instances N`, `locals N`; both take `reversed`
// (chains that walk backwards).
class ReferencesBlock : public BlockChunk {
public:
    ReferencesBlock(bool variables, uint32_t version) : m_variables(variables), m_version(version) {}
    // Both kinds of block share this parser; the three counts are accepted for variables alone,
    // and in a functions block they end in the error.
    void Item(const std::vector<Token>& t) override {
        if (IsWord(t[0], "reversed") && t.size() == 1) {
            m_order = ChainOrder::Reversed;
        } else if (m_variables && t.size() == 2 && IsWord(t[0], "globals")) {
            m_header.globalCount = U32(t[1]);
        } else if (m_variables && t.size() == 2 && IsWord(t[0], "instances")) {
            m_header.instanceSlotCount = U32(t[1]);
        } else if (m_variables && t.size() == 2 && IsWord(t[0], "locals")) {
            m_header.maxLocalCount = U32(t[1]);
        } else {
            Fail("unknown " + std::string(m_variables ? "variables" : "functions") + " item '" + t[0].text +
                 "'");
        }
    }
    void Write(FormWriter& form, BuiltFile& built) override {
        if (m_variables) {
            // The size in the test below is 12 bytes without records and 32 with one, so it is an
            // empty list that gets the extra record.
            std::vector<VariableRecord> records = CollectVariables(built.code, built.codePlacements);
            // A newer-format chunk is at least 32 bytes: an ending record pads a short one.
            if (m_version >= 15 && 12 + 20 * records.size() < 32) records.push_back(VariableRecord{});
            WriteVariChunk(form, records, m_version, m_header, m_order);
        } else {
            WriteFuncChunk(form, CollectFunctions(built.code, built.codePlacements), m_version, m_order);
        }
    }

private:
    bool m_variables;
    uint32_t m_version;
    ChainOrder m_order = ChainOrder::CodeOrder;
    VariableHeaderValues m_header;
};

}  // namespace

// The room count moves back as versions put fields before it: the text at 100 from version 10
// moves it to 104, the 8-byte word at 112 from version 12 to 120, and the words at 120 and 124
// from versions 13 and 14 to 124 and 128. A new field in WriteHeaderChunk needs a matching step
// here, or the two would overlap.
uint32_t HeaderRoomCountOffset(uint32_t version) {
    if (version <= 7) return 44;
    if (version <= 9) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

void WriteHeaderChunk(FormWriter& form, const HeaderDescription& h) {
    if (h.tag != "GEN8" && h.tag != "GEN7" && h.tag != "GENL") Fail("a header chunk is GEN8, GEN7 or GENL");
    const uint32_t v = h.version;
    const uint32_t roomsAt = HeaderRoomCountOffset(v);
    const uint32_t n = uint32_t(h.rooms.size());
    // From version 14 the game speed ends the body, after the rooms. With 3 rooms the count is at
    // 128, the ids at 132 to 143, the speed at 184 and the size is 188. Version 13 with 3 rooms
    // ends with its last id, at 124 + 4 + 12 = 140.
    FieldBody body(v >= 14 ? 176 + 4 * n : roomsAt + 4 + 4 * n);
    body.U8(0, h.debugDisabled);
    body.U8(1, uint8_t(v));
    body.Text(8, h.config);
    body.U32(12, uint32_t(h.lastInstanceId));
    body.U32(16, uint32_t(h.lastTileId));
    body.U32(20, uint32_t(h.gameId));
    for (int i = 0; i < 4; ++i) body.U32(24 + 4 * i, h.keptWords[i]);
    body.Text(40, h.project);
    // Before version 8 the room count and ids start at 44, where these fields would collide with
    // them.
    if (v >= 8) {
        body.U32(44, h.majorVersion);
        body.U32(60, uint32_t(h.windowWidth));
        body.U32(64, uint32_t(h.windowHeight));
        body.U32(68, h.infoFlags);
    } else if (h.infoFlags != 0) {
        // Flags that have no place in the file are refused rather than dropped without notice.
        Fail("headers before format 8 have no information flags");
    }
    // These version tests mirror the steps of HeaderRoomCountOffset. In version 9 the word at 100
    // is still the room count, so the text may appear from version 10 on.
    if (v >= 10) body.Text(100, h.display);
    if (v >= 12) body.U64(112, h.optionWord);
    if (v >= 13) body.U32(120, h.steamAppId);
    if (v >= 14) body.U32(124, h.debuggerPort);
    // The room order comes last among the fields of the version (before 8 its count is the word
    // at 44, which later versions use for the major version).
    body.U32(roomsAt, n);
    for (uint32_t i = 0; i < n; ++i) body.U32(roomsAt + 4 + 4 * i, uint32_t(h.rooms[i]));
    // The speed shifts by four bytes per room, as the ids lie before it.
    if (v >= 14) body.F32(172 + 4 * n, h.gameSpeed);
    // Resizing comes after all fields are set, since a later setter past the end would make the
    // body grow again.
    if (h.bodySize) body.Resize(*h.bodySize);
    form.BeginChunk(h.tag);
    // Taken after the tag and size word, so it is the file position of body byte 0. For the first
    // chunk that is 8 + 8 = 16, which puts the two id words at 28 and 32.
    const uint32_t bodyAt = form.Out().Position();
    body.Write(form);
    form.EndChunk();
    // Passes absolute positions, as the form patches these words in Finish, once the rooms have
    // reported their ids.
    if (h.idsFollowRooms) form.FollowRoomIds(bodyAt + 12, bodyAt + 16);
}

// Answers -1 for a flag without a word and for numbers outside 0 to 31, so callers must test
// before using it as an offset. The table steps over words that hold other values: flag 4 is at 16
// and flag 5 at 24, because WriteOptionsChunk keeps option A at 20.
int32_t OptionFlagWordOffset(int flag) {
    static const int32_t kOffsets[32] = {0,   4,   8,  12, 16, 24, 28,  -1,  52, 60,  64,
                                         68,  72,  76, 80, 88, 92, 108, 116, -1, 124, 128,
                                         132, 136, -1, -1, -1, -1, -1,  -1,  -1, -1};
    return flag >= 0 && flag < 32 ? kOffsets[flag] : -1;
}

void WriteOptionsChunk(FormWriter& form, const OptionsDescription& o) {
    // Position of the constant count, the last word of the fixed part; the constants follow it
    // directly.
    const uint32_t constantsAt = o.flagWordLayout ? 60 : 140;
    FieldBody body(constantsAt + 4);
    if (o.flagWordLayout) {
        // The other layout has flag 0 here, which is 0 or 1, so a first word of all ones sets this
        // layout apart from it.
        body.U32(0, 0xFFFFFFFFu);
        body.U32(4, o.layoutVersion);
        // The flags take 8 bytes, 8 to 15, so the next field starts at 16.
        body.U64(8, o.flags);
        body.U32(16, uint32_t(o.optionA));
        body.U32(20, o.windowColour);
        body.U32(36, uint32_t(o.optionB));
        body.U32(40, uint32_t(o.optionC));
        body.Text(52, o.keptString);
        body.U32(56, uint32_t(o.optionD));
    } else {
        for (int flag = 0; flag < 32; ++flag) {
            const int32_t at = OptionFlagWordOffset(flag);
            if ((o.flags >> flag) & 1u) {
                // Descriptions built in code do not pass through OptionsBlock, so the flag is
                // tested again. Cast to unsigned, -1 would be the offset 4294967295.
                if (at < 0)
                    Fail("flag " + std::to_string(flag) + " has no word in the word-per-option layout");
                body.U32(uint32_t(at), 1);
            }
        }
        body.U32(20, uint32_t(o.optionA));
        body.U32(32, o.windowColour);
        body.U32(56, uint32_t(o.optionB));
        body.U32(84, uint32_t(o.optionC));
        body.Text(104, o.keptString);
        body.U32(112, uint32_t(o.optionD));
    }
    body.U32(constantsAt, uint32_t(o.constants.size()));
    for (size_t i = 0; i < o.constants.size(); ++i) {
        // A constant is two string offsets, 8 bytes. In the flag-word layout constant 1 has its
        // name at 60 + 4 + 8 = 72 and its value at 76; the body grows as they are set.
        body.Text(constantsAt + 4 + 8 * uint32_t(i), o.constants[i].first);
        body.Text(constantsAt + 8 + 8 * uint32_t(i), o.constants[i].second);
    }
    form.BeginChunk("OPTN");
    body.Write(form);
    form.EndChunk();
}

// Lays out the offset list, then the records, then the blobs. Since the list and the records point
// forward, their labels are made first and bound when the target is reached.
void WriteTextureChunk(FormWriter& form, const std::vector<TextureDescription>& textures, bool newerLayout) {
    ByteWriter& out = form.Out();
    form.BeginChunk("TXTR");
    std::vector<ByteWriter::Label> records, blobs;
    for (size_t i = 0; i < textures.size(); ++i) {
        records.push_back(out.NewLabel("texture record " + std::to_string(i)));
        // A texture without data gets no label, because the last loop skips it and would leave the
        // label unbound.
        blobs.push_back(textures[i].blob ? out.NewLabel("texture blob " + std::to_string(i))
                                         : ByteWriter::kNone);
    }
    out.OffsetList(records);
    for (size_t i = 0; i < textures.size(); ++i) {
        out.Bind(records[i]);
        out.U32(textures[i].flags);
        // The older record has no room for the value, so there it is left out even when the
        // description gives one.
        if (newerLayout) out.U32(textures[i].value);
        out.Offset(blobs[i]);
    }
    // Blobs wait for a second pass so that the records stay together behind the list.
    for (size_t i = 0; i < textures.size(); ++i) {
        if (!textures[i].blob) continue;
        out.Bind(blobs[i]);
        out.Append(*textures[i].blob);
    }
    form.EndChunk();
}

void WritePageChunk(FormWriter& form, const std::vector<PageItem>& items) {
    ByteWriter& out = form.Out();
    form.BeginChunk("TPAG");
    std::vector<ByteWriter::Label> labels;
    // The labels come from the form instead of being made here, because other records may already
    // point at these items; new labels would leave those pointers unbound.
    for (size_t i = 0; i < items.size(); ++i) labels.push_back(form.PageItemLabel(uint32_t(i)));
    out.OffsetList(labels);
    for (size_t i = 0; i < items.size(); ++i) {
        out.Bind(labels[i]);
        // Eleven 16-bit fields without padding make 22 bytes per item.
        for (uint16_t field : items[i].fields) out.U16(field);
    }
    form.EndChunk();
}

void WriteTextureGroupChunk(FormWriter& form, const std::vector<TextureGroupDescription>& groups,
                            uint32_t version) {
    ByteWriter& out = form.Out();
    form.BeginChunk("TGIN");
    out.U32(version);
    std::vector<ByteWriter::Label> records;
    for (size_t i = 0; i < groups.size(); ++i)
        records.push_back(out.NewLabel("texture group " + std::to_string(i)));
    out.OffsetList(records);
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupDescription& g = groups[i];
        ByteWriter::Label lists[5];
        // Labels are made for filled lists alone. This test and the one that skips empty lists
        // below must agree, or a label would be used and never bound.
        for (int k = 0; k < 5; ++k)
            lists[k] = g.lists[k].empty() ? ByteWriter::kNone : out.NewLabel("group list");
        out.Bind(records[i]);
        form.StringOffset(g.name);
        // The five offsets directly follow the name, in list order, with empty lists keeping their
        // place so that a reader can tell the lists apart by position.
        for (ByteWriter::Label l : lists) out.Offset(l);
        // A group's lists come right after its own record, before the next group's, each as a
        // count and then its numbers.
        for (int k = 0; k < 5; ++k) {
            if (g.lists[k].empty()) continue;
            out.Bind(lists[k]);
            out.U32(uint32_t(g.lists[k].size()));
            for (uint32_t v : g.lists[k]) out.U32(v);
        }
    }
    form.EndChunk();
}

// The records stand directly behind the count, without an offset list, and each holds a name
// offset and a page offset. The page items follow once the last record is written, so the records
// keep an even spacing.
void WriteEmbeddedImageChunk(FormWriter& form, const std::vector<EmbeddedImageDescription>& images,
                             uint32_t version) {
    ByteWriter& out = form.Out();
    form.BeginChunk("EMBI");
    out.U32(version);
    out.U32(uint32_t(images.size()));
    std::vector<ByteWriter::Label> pages;
    for (const EmbeddedImageDescription& e : images) {
        // Kept in image order, because the second loop pairs label i with image i.
        pages.push_back(out.NewLabel("embedded image page"));
        form.StringOffset(e.name);
        out.Offset(pages.back());
    }
    for (size_t i = 0; i < images.size(); ++i) {
        out.Bind(pages[i]);
        for (uint16_t field : images[i].page.fields) out.U16(field);
    }
    form.EndChunk();
}

void WriteLanguageChunk(FormWriter& form, const std::vector<std::optional<std::string>>& entries,
                        const std::vector<LanguageDescription>& languages) {
    // A language record carries no count of its own; the chunk's entry count sets its length. With
    // 3 entries it is 2 + 3 words, 20 bytes, and a language with fewer texts would shift those
    // after it. The check runs before the chunk is begun.
    for (const LanguageDescription& l : languages)
        if (l.texts.size() != entries.size())
            Fail("a language has " + std::to_string(l.texts.size()) + " texts for " +
                 std::to_string(entries.size()) + " entries");
    ByteWriter& out = form.Out();
    // A missing text still takes its four bytes, as 0, so the texts after it keep their positions.
    auto text = [&](const std::optional<std::string>& t) {
        if (t)
            form.StringOffset(*t);
        else
            out.U32(0);
    };
    form.BeginChunk("LANG");
    out.U32(0);
    out.U32(uint32_t(languages.size()));
    out.U32(uint32_t(entries.size()));
    for (const auto& e : entries) text(e);
    for (const LanguageDescription& l : languages) {
        text(l.name);
        text(l.region);
        for (const auto& t : l.texts) text(t);
    }
    form.EndChunk();
}

// Null means that the line is empty or its first word opens none of these blocks; a known word
// with wrong arguments fails instead. `base` is used for texture files alone.
std::unique_ptr<BlockChunk> OpenBlockChunk(const std::vector<Token>& t, const std::filesystem::path& base) {
    if (t.empty()) return nullptr;
    // Accepts exactly one layout word and answers true for the second of the two, so `flagword`
    // and `new` select the later constructor choice.
    auto layout = [&](const char* a, const char* b) {
        if (t.size() != 2 || (!IsWord(t[1], a) && !IsWord(t[1], b)))
            Fail("expected '" + t[0].text + " " + a + "' or '" + t[0].text + " " + b + "'");
        return IsWord(t[1], b);
    };
    if (IsWord(t[0], "header")) {
        // The count is tested first, so that token 1 exists when it is looked at here and below.
        if (t.size() != 2 || t[1].quoted) Fail("expected 'header GEN8', 'header GEN7' or 'header GENL'");
        if (t[1].text != "GEN8" && t[1].text != "GEN7" && t[1].text != "GENL")
            Fail("a header chunk is GEN8, GEN7 or GENL, not '" + t[1].text + "'");
        return std::make_unique<HeaderBlock>(t[1].text);
    }
    if (IsWord(t[0], "options")) return std::make_unique<OptionsBlock>(layout("words", "flagword"));
    if (IsWord(t[0], "textures")) return std::make_unique<TexturesBlock>(layout("old", "new"), base);
    if (IsWord(t[0], "groups") || IsWord(t[0], "embedded")) {
        if (t.size() != 2) Fail("'" + t[0].text + "' takes the chunk's version");
        // This version is written into the chunk as a 32-bit word, so the full range is accepted,
        // unlike the format versions further down, which stop at 255.
        uint32_t version = U32(t[1]);
        if (IsWord(t[0], "groups")) return std::make_unique<GroupsBlock>(version);
        return std::make_unique<EmbeddedBlock>(version);
    }
    if (IsWord(t[0], "pages")) {
        if (t.size() != 1) Fail("'pages' takes nothing");
        return std::make_unique<PagesBlock>();
    }
    if (IsWord(t[0], "codes")) {
        if (t.size() != 2) Fail("expected 'codes VERSION'");
        return std::make_unique<CodesBlock>(uint32_t(ParseInt(t[1], 0, 255, "a format version")));
    }
    if (IsWord(t[0], "variables") || IsWord(t[0], "functions")) {
        if (t.size() != 2) Fail("expected '" + t[0].text + " VERSION'");
        // One class serves both words; the first argument tells it which chunk to write and which
        // items to accept.
        return std::make_unique<ReferencesBlock>(IsWord(t[0], "variables"),
                                                 uint32_t(ParseInt(t[1], 0, 255, "a format version")));
    }
    if (IsWord(t[0], "scripts")) {
        if (t.size() != 1) Fail("'scripts' takes nothing");
        return std::make_unique<ScriptsBlock>();
    }
    if (IsWord(t[0], "languages")) {
        if (t.size() != 1) Fail("'languages' takes nothing");
        return std::make_unique<LanguagesBlock>();
    }
    return nullptr;
}

}  // namespace gamepack
