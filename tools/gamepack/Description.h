// Reads a description file (format in README.md) and builds the data file it describes. Two
// passes: every "asm" block is assembled first, so a chunk may place code (and the code may
// intern strings) wherever the blocks stand in the text; then the chunks are written in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gamepack/Assembler.h"

namespace gamepack {

struct BuiltFile {
    std::vector<uint8_t> bytes;
    // Where each placed code block landed (file offset of its first word, per placement), so that
    // chunk writers and tests can turn the blocks' relative operand positions into file offsets.
    std::map<std::string, std::vector<uint32_t>> codePlacements;
    std::map<std::string, Assembly> code;
    // Files written beside the data file ("kqs" lines): name, bytes.
    std::map<std::string, std::vector<uint8_t>> sideFiles;
};

// Relative "file" paths are taken from `baseDirectory`. Throws Error ("line N: ...") on bad input.
BuiltFile BuildFromDescription(std::string_view text, const std::filesystem::path& baseDirectory);

}  // namespace gamepack
