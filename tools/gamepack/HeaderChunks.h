// Writers of the chunks that configure a game: the general header ("GEN8", "GEN7", "GENL"; the
// layout of every format version), the options ("OPTN", both layouts), the texture chunk
// ("TXTR") with the texture-page list it rebinds ("TPAG"), and the languages ("LANG"). Each is
// described as a block of keyword lines in a description file (README.md); a block is read
// whole before a byte is written, so a bad line never leaves half a chunk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamepack/Description.h"
#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

// ---- the structures, for tests and other writers ----

struct HeaderDescription {
    std::string tag = "GEN8";
    uint8_t debugDisabled = 1;
    uint8_t version = 15;
    std::optional<std::string> config;
    int32_t lastInstanceId = 100000;
    int32_t lastTileId = 10000000;
    // Left to the tool: the file's rooms raise these to the highest instance and tile ids placed.
    bool idsFollowRooms = false;
    int32_t gameId = 0;
    uint32_t keptWords[4] = {};
    std::optional<std::string> project;
    uint32_t majorVersion = 2;
    int32_t windowWidth = 1024;
    int32_t windowHeight = 768;
    uint32_t infoFlags = 0;
    std::optional<std::string> display;
    uint64_t optionWord = ~0ull;
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> rooms;
    float gameSpeed = 60.0f;
    std::optional<uint32_t> bodySize;  // cut or pad the body (for short or long headers)
};
// Where the room order's count lies for a format version (the indices follow it).
uint32_t HeaderRoomCountOffset(uint32_t version);
void WriteHeaderChunk(FormWriter& form, const HeaderDescription& header);

struct OptionsDescription {
    bool flagWordLayout = false;
    uint32_t layoutVersion = 2;  // flag-word layout only
    uint32_t flags = 0;          // bit n = flag n
    int32_t optionA = 100, optionB = 0, optionC = 0, optionD = 255;
    uint32_t windowColour = 0xFFFFFF;
    std::optional<std::string> keptString;
    std::vector<std::pair<std::string, std::string>> constants;
};
// The word-per-option layout's offset of a flag, or -1 when the flag has no word there.
int32_t OptionFlagWordOffset(int flag);
void WriteOptionsChunk(FormWriter& form, const OptionsDescription& options);

struct TextureDescription {
    uint32_t flags = 0;
    uint32_t value = 0;  // newer layout only
    std::optional<std::vector<uint8_t>> blob;  // none: blob offset 0
};
void WriteTextureChunk(FormWriter& form, const std::vector<TextureDescription>& textures, bool newerLayout);

struct PageItem {
    uint16_t fields[11] = {};  // the eleventh is the texture (a TXTR record index in the file)
};
void WritePageChunk(FormWriter& form, const std::vector<PageItem>& items);

// A texture group ("TGIN", version 1): its name and five lists (texture pages, sprites,
// skeleton sprites, fonts, tile sets); an empty list is written as offset 0.
struct TextureGroupDescription {
    std::string name;
    std::vector<uint32_t> lists[5];
};
void WriteTextureGroupChunk(FormWriter& form, const std::vector<TextureGroupDescription>& groups,
                            uint32_t version);

// An embedded image ("EMBI", version 1): its name and its own texture page item.
struct EmbeddedImageDescription {
    std::string name;
    PageItem page;
};
void WriteEmbeddedImageChunk(FormWriter& form, const std::vector<EmbeddedImageDescription>& images,
                             uint32_t version);

struct LanguageDescription {
    std::optional<std::string> name;
    std::optional<std::string> region;
    std::vector<std::optional<std::string>> texts;
};
void WriteLanguageChunk(FormWriter& form, const std::vector<std::optional<std::string>>& entries,
                        const std::vector<LanguageDescription>& languages);

// ---- description blocks ----

class BlockChunk {
public:
    virtual ~BlockChunk() = default;
    virtual void Item(const std::vector<Token>& line) = 0;
    // `built` holds the assembled blocks; a block that places code records where it went.
    virtual void Write(FormWriter& form, BuiltFile& built) = 0;
};
// The block that the line opens ("header TAG", "options LAYOUT", "textures LAYOUT", "pages",
// "groups VERSION", "embedded VERSION", "languages", "codes VERSION", "scripts"), or null when
// the line opens none. Throws Error for a bad opening line.
std::unique_ptr<BlockChunk> OpenBlockChunk(const std::vector<Token>& opening, const std::filesystem::path& base);

}  // namespace gamepack
