/*
 * Turns the text of a description into the bytes of a data file and its by-products. The
 * constructor cuts the text into raw lines; Run then lifts out and assembles the asm blocks,
 * tokenizes the remaining lines and walks them with the cursor m_at. TopLevel picks a reader for
 * the directive under the cursor, the reader takes the lines up to "end", and the result goes into
 * the shared FormWriter, so chunks follow the order of the directives. Block readers move the same
 * cursor, which is how an error gets the number of the line it arose on. Vectors and sprite
 * sequences have to stand above the lines that refer to them, whereas asm blocks may stand
 * anywhere.
 */
#include "gamepack/Description.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "gamepack/Error.h"
#include "gamepack/FormWriter.h"
#include "gamepack/HeaderChunks.h"
#include "gamepack/ObjectChunk.h"
#include "gamepack/FontChunk.h"
#include "gamepack/PathChunk.h"
#include "gamepack/RoomsBlock.h"
#include "gamepack/ShaderChunk.h"
#include "gamepack/SoundChunk.h"
#include "gamepack/BackgroundChunk.h"
#include "gamepack/SequenceChunk.h"
#include "gamepack/SpriteChunk.h"
#include "gamepack/Text.h"
#include "gamepack/TagsChunk.h"
#include "gamepack/AnimCurvesChunk.h"
#include "gamepack/EffectsChunk.h"
#include "gamepack/ExtensionChunk.h"
#include "gamepack/TimelineChunk.h"
#include "gamepack/VectorSprite.h"

namespace gamepack {
namespace {

// A line outside the asm blocks that has at least one token, which is why readers use tokens[0]
// without a check.
struct SourceLine {
    // Counted from 1 in the original text, so dropped blank lines and asm blocks do not shift the
    // numbers in messages.
    int number;
    std::vector<Token> tokens;
};

// Reads the whole file as raw bytes; binary mode keeps line ends untranslated. An empty file gives
// an empty vector, a file that cannot be opened is an Error.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read file '" + path.string() + "'");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the tokens from index `first` on, each of which must hold whole bytes: "0A1B" writes 0x0A,
// then 0x1B, while "0A1 B" fails at its first token. With no tokens left it writes nothing, so
// 'chunk TAG hex' alone gives an empty chunk.
void AppendHex(ByteWriter& out, const std::vector<Token>& tokens, size_t first) {
    for (size_t i = first; i < tokens.size(); ++i) {
        const std::string& text = tokens[i].text;
        if (tokens[i].quoted || text.size() % 2 != 0)
            Fail("hex bytes come in pairs of digits: '" + text + "'");
        for (size_t j = 0; j < text.size(); j += 2) {
            // The 0x prefix makes the pair a number token, so ParseBits does both the digit check
            // and the conversion.
            Token pair{"0x" + text.substr(j, 2), false};
            out.U8(uint8_t(ParseBits(pair, 8, "hexadecimal digits")));
        }
    }
}

// Checks the length in bytes and that the tag is unquoted, but not which characters it uses.
void CheckTag(const Token& tag) {
    if (tag.quoted || tag.text.size() != 4) Fail("a chunk tag has four characters: '" + tag.text + "'");
}

// Serves one build: lines go from m_raw to m_lines, and from there into m_form and m_built. Run
// moves the result out, so an object can be run once.
class DescriptionBuild {
public:
    // The text is copied into m_raw here, so the view need not outlive the constructor. No syntax
    // is checked until Run.
    DescriptionBuild(std::string_view text, std::filesystem::path base) : m_base(std::move(base)) {
        SplitLines(text);
    }

    // AssembleBlocks stays outside the loop's try because it puts line numbers into its own
    // messages; inside, they would be prefixed a second time.
    BuiltFile Run() {
        AssembleBlocks();
        for (m_at = 0; m_at < m_lines.size(); ++m_at) {
            const SourceLine& line = m_lines[m_at];
            try {
                TopLevel(line);
            } catch (const Error& error) {
                // Uses m_at and not `line`, which still refers to the opening line: a failure in
                // the third line of a block has to name that third line.
                throw Error("line " + std::to_string(m_lines[m_at].number) + ": " + error.what());
            }
        }
        // Finish concerns the form as a whole, so its errors carry no line number. The hint is
        // added when the string chunk has not been written.
        try {
            m_built.bytes = m_form.Finish();
        } catch (const Error& error) {
            throw Error(std::string(error.what()) +
                        (m_form.Strings().Written() ? "" : " (no 'strings' line?)"));
        }
        // A member is not moved implicitly on return; without the move, all bytes and assemblies
        // would be copied.
        return std::move(m_built);
    }

private:
    // Splits at '\n' and leaves a '\r' on the line. The <= gives the text after the last newline
    // its own line even when it is empty: "a\n" yields "a" and "", and an empty text yields one
    // empty line.
    void SplitLines(std::string_view text) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            m_raw.push_back(std::string(text.substr(start, end - start)));
            start = end + 1;
        }
    }

    // Assembler lines keep their own comment character, so asm blocks are cut out of the raw
    // text before the description's tokenizer sees them.
    void AssembleBlocks() {
        // Sorts the raw lines into assembled blocks and m_lines. Chunks are written later, so a
        // 'code' item can find a block that stands below it.
        for (size_t i = 0; i < m_raw.size(); ++i) {
            int number = int(i) + 1;
            std::vector<Token> tokens;
            try {
                tokens = Tokenize(m_raw[i], '#');
            } catch (const Error& error) {
                throw Error("line " + std::to_string(number) + ": " + error.what());
            }
            if (tokens.empty()) continue;
            if (IsWord(tokens[0], "asm")) {
                if (tokens.size() != 2 || tokens[1].quoted || !IsIdentifier(tokens[1].text))
                    throw Error("line " + std::to_string(number) + ": expected 'asm NAME'");
                std::string source;
                // The body is collected untokenized up to the first line that is just "end" once
                // blanks are trimmed. An "end" with anything after it does not close an asm block.
                size_t j = i + 1;
                while (j < m_raw.size() && Trim(m_raw[j]) != "end") source += m_raw[j++] + "\n";
                if (j == m_raw.size())
                    throw Error("line " + std::to_string(number) + ": asm block without 'end'");
                // Checked here because emplace would silently keep the first block of that name.
                if (m_built.code.count(tokens[1].text))
                    throw Error("line " + std::to_string(number) + ": asm block '" + tokens[1].text +
                                "' defined twice");
                Assembly assembly = Assemble(source, m_form.Strings(), number + 1);
                if (!assembly.Ok()) {
                    // All of the block's errors are reported at once, one per row, and get no
                    // further line prefix here.
                    std::string all;
                    for (const std::string& error : assembly.errors) all += (all.empty() ? "" : "\n") + error;
                    throw Error(all);
                }
                m_built.code.emplace(tokens[1].text, std::move(assembly));
                // Leaves i on the "end" line; the loop's increment then steps past it.
                i = j;
                continue;
            }
            m_lines.push_back(SourceLine{number, std::move(tokens)});
        }
    }

    // Strips blanks at both ends, and at the back also the '\r' that SplitLines leaves in files
    // with CRLF line ends.
    static std::string_view Trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
        return s;
    }

    // Handles the directive on `line`. Most branches share one pattern: check the opening line,
    // feed a block object through LinesUntilEnd, then let Finish write the chunk. The cursor then
    // stands on "end", so an error from Finish names that line.
    void TopLevel(const SourceLine& line) {
        const std::vector<Token>& t = line.tokens;
        if (IsWord(t[0], "strings")) {
            if (t.size() != 1) Fail("'strings' takes nothing");
            m_form.AddStringChunk();
        } else if (IsWord(t[0], "chunk")) {
            if (t.size() < 2) Fail("expected 'chunk TAG'");
            CheckTag(t[1]);
            // The chunk is opened before the rest of the line is checked. An error after this
            // leaves it half written, which does no harm because the exception ends the build and
            // no bytes are returned.
            m_form.BeginChunk(t[1].text);
            if (t.size() == 2) {
                ChunkBlock();
            } else if (IsWord(t[2], "hex")) {
                AppendHex(m_form.Out(), t, 3);
            } else if (IsWord(t[2], "file") && t.size() == 4) {
                // With operator/ an absolute path replaces m_base instead of being appended to it.
                m_form.Out().Append(ReadFile(m_base / t[3].text));
            } else {
                Fail("expected 'chunk TAG', 'chunk TAG hex ...' or 'chunk TAG file PATH'");
            }
            m_form.EndChunk();
        } else if (std::unique_ptr<BlockChunk> block = OpenBlockChunk(t, m_base)) {
            // A null reader would have sent the line on to the branches below.
            KeywordBlock(*block);
        } else if (IsWord(t[0], "objects")) {
            if (t.size() != 2) Fail("expected 'objects FORMAT_VERSION'");
            ObjectsBlock objects(uint32_t(ParseInt(t[1], 0, 255, "a format version")));
            LinesUntilEnd("objects", [&](const std::vector<Token>& item) { objects.Line(item); });
            objects.Finish(m_form);
        } else if (IsWord(t[0], "backgrounds")) {
            if (t.size() != 2 || !(IsWord(t[1], "newer") || IsWord(t[1], "older")))
                Fail("expected 'backgrounds newer' or 'backgrounds older'");
            BackgroundsBlock backgrounds(IsWord(t[1], "newer"));
            LinesUntilEnd("backgrounds", [&](const std::vector<Token>& item) { backgrounds.Line(item); });
            backgrounds.Finish(m_form);
        } else if (IsWord(t[0], "sprites")) {
            if (t.size() != 2 || !(IsWord(t[1], "newer") || IsWord(t[1], "older")))
                Fail("expected 'sprites newer' or 'sprites older'");
            // The block gets pointers to both maps and is finished within this branch, so it sees
            // the vectors and sprite sequences described above it and none from below.
            SpritesBlock sprites(IsWord(t[1], "newer"), m_base, &m_vectors);
            sprites.SetSequences(&m_embedded);
            LinesUntilEnd("sprites", [&](const std::vector<Token>& item) { sprites.Line(item); });
            sprites.Finish(m_form);
        } else if (IsWord(t[0], "vector")) {
            if (t.size() != 2 || !t[1].quoted) Fail("expected 'vector \"NAME\"'");
            if (m_vectors.count(t[1].text)) Fail("vector \"" + t[1].text + "\" is described twice");
            // Fills the map entry in place. Entries of a std::map keep their address when others
            // are added. Nothing goes into the form here; 'sprites' and 'kqs' pick the vector up
            // later.
            VectorBlock vector(&m_vectors[t[1].text], m_base);
            LinesUntilEnd("vector", [&](const std::vector<Token>& item) { vector.Line(item); });
        } else if (IsWord(t[0], "kqs")) {
            if (t.size() != 3 || !t[1].quoted || !t[2].quoted) Fail("expected 'kqs \"FILE\" \"VECTOR\"'");
            auto found = m_vectors.find(t[2].text);
            if (found == m_vectors.end()) Fail("no vector \"" + t[2].text + "\" above this line");
            // Takes the vector's bytes for a file beside the data file. A second 'kqs' line with
            // the same file name replaces the first.
            m_built.sideFiles[t[1].text] = found->second.Bytes();
        } else if (IsWord(t[0], "fonts")) {
            if (t.size() < 2 || t.size() > 3 || (t.size() == 3 && !IsWord(t[2], "pages")))
                Fail("expected 'fonts FORMAT_VERSION [pages]'");
            FontsBlock fonts(uint32_t(ParseInt(t[1], 0, 255, "a format version")), t.size() == 3);
            LinesUntilEnd("fonts", [&](const std::vector<Token>& item) { fonts.Line(item); });
            fonts.Finish(m_form);
        } else if (IsWord(t[0], "shaders")) {
            if (t.size() != 1) Fail("'shaders' takes nothing");
            ShadersBlock shaders;
            LinesUntilEnd("shaders", [&](const std::vector<Token>& item) { shaders.Line(item); });
            shaders.Finish(m_form);
        } else if (IsWord(t[0], "paths")) {
            if (t.size() != 1) Fail("'paths' takes nothing");
            PathsBlock paths;
            LinesUntilEnd("paths", [&](const std::vector<Token>& item) { paths.Line(item); });
            paths.Finish(m_form);
        } else if (IsWord(t[0], "timelines")) {
            if (t.size() != 1) Fail("'timelines' takes nothing");
            TimelinesBlock timelines;
            LinesUntilEnd("timelines", [&](const std::vector<Token>& item) { timelines.Line(item); });
            timelines.Finish(m_form);
        } else if (IsWord(t[0], "sounds")) {
            if (t.size() != 1) Fail("'sounds' takes nothing");
            SoundsBlock sounds;
            LinesUntilEnd("sounds", [&](const std::vector<Token>& item) { sounds.Line(item); });
            sounds.Finish(m_form);
        } else if (IsWord(t[0], "audio")) {
            if (t.size() != 1) Fail("'audio' takes nothing");
            AudioBlock audio(m_base);
            LinesUntilEnd("audio", [&](const std::vector<Token>& item) { audio.Line(item); });
            audio.Finish(m_form);
        } else if (IsWord(t[0], "audiogroups")) {
            if (t.size() != 1) Fail("'audiogroups' takes nothing");
            AudioGroupsBlock groups;
            LinesUntilEnd("audiogroups", [&](const std::vector<Token>& item) { groups.Line(item); });
            groups.Finish(m_form);
        } else if (IsWord(t[0], "tags")) {
            if (t.size() > 2) Fail("expected 'tags [VERSION]'");
            // Without a version on the line, 1 is used; 'animcurves' and 'sequences' do the same.
            TagsBlock tags(t.size() == 2 ? ParseInt32(t[1]) : 1);
            LinesUntilEnd("tags", [&](const std::vector<Token>& item) { tags.Line(item); });
            tags.Finish(m_form);
        } else if (IsWord(t[0], "animcurves")) {
            if (t.size() > 2) Fail("expected 'animcurves [VERSION]'");
            AnimCurvesBlock curves(t.size() == 2 ? ParseInt32(t[1]) : 1);
            LinesUntilEnd("animcurves", [&](const std::vector<Token>& item) { curves.Line(item); });
            curves.Finish(m_form);
        } else if (IsWord(t[0], "sequences")) {
            if (t.size() > 2) Fail("expected 'sequences [VERSION]'");
            SequencesBlock sequences;
            LinesUntilEnd("sequences", [&](const std::vector<Token>& item) { sequences.Line(item); });
            // Finish hands back the records here and does not write them, because the same reader
            // also serves 'spritesequence', which keeps its record for a later 'sprites' block.
            WriteSequenceChunk(m_form, sequences.Finish(), t.size() == 2 ? ParseInt32(t[1]) : 1);
        } else if (IsWord(t[0], "spritesequence")) {
            if (t.size() != 2 || !t[1].quoted) Fail("expected 'spritesequence \"NAME\"'");
            if (m_embedded.count(t[1].text)) Fail("sprite sequence \"" + t[1].text + "\" is described twice");
            SequencesBlock sequences;
            LinesUntilEnd("spritesequence", [&](const std::vector<Token>& item) { sequences.Line(item); });
            // A reference into the local `sequences`, so the record has to be copied into
            // m_embedded before this branch ends.
            std::vector<SequenceRecord>& read = sequences.Finish();
            if (read.size() != 1 || read[0].hole) Fail("a 'spritesequence' block holds one sequence");
            m_embedded[t[1].text] = read[0];
        } else if (IsWord(t[0], "effects")) {
            if (t.size() != 1) Fail("'effects' takes nothing");
            EffectsBlock effects;
            LinesUntilEnd("effects", [&](const std::vector<Token>& item) { effects.Line(item); });
            effects.Finish(m_form);
        } else if (IsWord(t[0], "extensions")) {
            if (t.size() != 1) Fail("'extensions' takes nothing");
            ExtensionsBlock extensions;
            LinesUntilEnd("extensions", [&](const std::vector<Token>& item) { extensions.Line(item); });
            extensions.Finish(m_form);
        } else if (IsWord(t[0], "rooms")) {
            if (t.size() != 2) Fail("expected 'rooms FORMAT_VERSION'");
            RoomsBlock rooms(uint32_t(ParseInt(t[1], 0, 255, "a format version")));
            LinesUntilEnd("rooms", [&](const std::vector<Token>& item) { rooms.Line(item); });
            rooms.Finish(m_form);
        } else {
            Fail("unknown directive '" + t[0].text + "'");
        }
    }

    // Calls `line` for each line up to "end" (errors name that line); m_at ends on the "end".
    template <typename Fn>
    void LinesUntilEnd(const char* what, Fn&& line) {
        // Remembered for a missing "end": the loop then leaves m_at one past the last line, where
        // the handler in Run would index out of range. Putting it back also makes the message name
        // the opening line.
        const size_t opened = m_at;
        for (++m_at; m_at < m_lines.size(); ++m_at) {
            const std::vector<Token>& t = m_lines[m_at].tokens;
            // An "end" with more words on its line is passed to the reader like any other line.
            if (IsWord(t[0], "end") && t.size() == 1) return;
            line(t);
        }
        m_at = opened;
        Fail(std::string("'") + what + "' without 'end'");
    }

    // A header, options, textures, pages, languages or codes block: its lines up to "end", then
    // the chunk.
    void KeywordBlock(BlockChunk& block) {
        // Like LinesUntilEnd, but for readers behind the BlockChunk interface, and it writes the
        // chunk itself. Write also receives m_built, which holds the assembled blocks and the
        // placements recorded so far.
        size_t opened = m_at;
        for (++m_at; m_at < m_lines.size(); ++m_at) {
            const std::vector<Token>& item = m_lines[m_at].tokens;
            if (IsWord(item[0], "end") && item.size() == 1) {
                block.Write(m_form, m_built);
                return;
            }
            block.Item(item);
        }
        m_at = opened;
        Fail("block without 'end'");
    }

    // Items up to "end"; errors name the item's own line.
    void ChunkBlock() {
        // Writes the items straight into the open chunk; the caller opens it before and closes it
        // after.
        size_t opened = m_at;
        for (++m_at; m_at < m_lines.size(); ++m_at) {
            const std::vector<Token>& t = m_lines[m_at].tokens;
            if (IsWord(t[0], "end") && t.size() == 1) return;
            Item(t);
        }
        m_at = opened;
        Fail("chunk without 'end'");
    }

    // Writes one item line at the current end of the open chunk, so items are laid out in text
    // order.
    void Item(const std::vector<Token>& t) {
        ByteWriter& out = m_form.Out();
        const std::string& kind = t[0].text;
        // Applies `write` to each value after the keyword, so 'u8 1 2 3' writes three bytes; a
        // keyword with no value is an Error.
        auto each = [&](auto write) {
            if (t.size() < 2) Fail("'" + kind + "' needs at least one value");
            for (size_t i = 1; i < t.size(); ++i) write(t[i]);
        };
        if (IsWord(t[0], "hex")) {
            AppendHex(out, t, 1);
        } else if (IsWord(t[0], "file") && t.size() == 2) {
            out.Append(ReadFile(m_base / t[1].text));
        } else if (IsWord(t[0], "u8")) {
            each([&](const Token& v) { out.U8(uint8_t(ParseInt(v, 0, 0xFF, "a u8"))); });
        } else if (IsWord(t[0], "u16")) {
            each([&](const Token& v) { out.U16(uint16_t(ParseInt(v, 0, 0xFFFF, "a u16"))); });
        } else if (IsWord(t[0], "u32")) {
            each([&](const Token& v) { out.U32(uint32_t(ParseInt(v, 0, UINT32_MAX, "a u32"))); });
        } else if (IsWord(t[0], "i32")) {
            each([&](const Token& v) { out.I32(int32_t(ParseInt(v, INT32_MIN, INT32_MAX, "an i32"))); });
        } else if (IsWord(t[0], "u64")) {
            // Read by bit width, where the narrower integers are read by range.
            each([&](const Token& v) { out.U64(ParseBits(v, 64, "a u64")); });
        } else if (IsWord(t[0], "f32")) {
            each([&](const Token& v) { out.F32(float(ParseDouble(v))); });
        } else if (IsWord(t[0], "f64")) {
            each([&](const Token& v) { out.F64(ParseDouble(v)); });
        } else if (IsWord(t[0], "string")) {
            each([&](const Token& v) {
                if (!v.quoted) Fail("expected a quoted string, found '" + v.text + "'");
                // Puts the string's reference into the chunk itself, so nothing goes through `out`
                // here.
                m_form.StringOffset(v.text);
            });
        } else if (IsWord(t[0], "align") && t.size() == 2) {
            out.AlignTo(uint32_t(ParseInt(t[1], 1, 4096, "an alignment")));
        } else if (IsWord(t[0], "code") && t.size() == 2) {
            auto it = m_built.code.find(t[1].text);
            if (it == m_built.code.end()) Fail("no asm block named '" + t[1].text + "'");
            // The position has to be taken before Append moves it, since it stands for the block's
            // first word. Placing a block twice adds two positions and two copies of its code.
            m_built.codePlacements[t[1].text].push_back(out.Position());
            out.Append(it->second.code);
        } else {
            Fail("unknown chunk item '" + kind + "'");
        }
    }

    std::filesystem::path m_base;
    // The text as it came, kept because asm bodies must not pass through the description's
    // tokenizer.
    std::vector<std::string> m_raw;
    std::vector<SourceLine> m_lines;
    // Index into m_lines, not a line number of the text. Run and the block readers share it.
    size_t m_at = 0;
    // Already in use before the first chunk: assembling the code adds strings to its table.
    FormWriter m_form;
    BuiltFile m_built;
    std::map<std::string, VectorSprite> m_vectors;  // the "vector" blocks read so far
    std::map<std::string, SequenceRecord> m_embedded;  // the "spritesequence" blocks read so far
};

}  // namespace

// The builder is a temporary, as Run leaves it emptied.
BuiltFile BuildFromDescription(std::string_view text, const std::filesystem::path& baseDirectory) {
    return DescriptionBuild(text, baseDirectory).Run();
}

}  // namespace gamepack
