// gamepack: builds a game data file from a description file (see README.md).
//   gamepack <description> -o <output>
// Exit status 0 on success, 1 with the error on standard error otherwise, 2 for bad usage.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "gamepack/Description.h"
#include "gamepack/Error.h"

// Reads the whole description, builds everything in memory and only then opens the output, so an
// error in the description leaves an existing output file as it was.
int main(int argc, char** argv) {
    std::string input, output;
    // An unknown option, a second input or an `-o` without a value clears both names and ends the
    // loop, which leads to the usage message. A repeated `-o` overrides the earlier one.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (input.empty() && !arg.empty() && arg[0] != '-')
            input = arg;
        else
            input.clear(), output.clear(), i = argc;
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "usage: gamepack <description> -o <output>\n");
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gamepack: cannot read %s\n", input.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        std::filesystem::path base = std::filesystem::path(input).parent_path();
        gamepack::BuiltFile built = gamepack::BuildFromDescription(text, base);
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(built.bytes.data()), std::streamsize(built.bytes.size()));
        // Writes are buffered, so a full disk may show only at the flush. A failed open is caught
        // here too, as the stream stays in its failed state.
        if (!out.flush()) {
            std::fprintf(stderr, "gamepack: cannot write %s\n", output.c_str());
            return 1;
        }
        for (const auto& [name, bytes] : built.sideFiles) {
            // Side files go next to the output: with `-o out/game.bin`, a side file `a.dat`
            // becomes `out/a.dat`.
            const std::filesystem::path path = std::filesystem::path(output).parent_path() / name;
            std::ofstream side(path, std::ios::binary | std::ios::trunc);
            side.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!side.flush()) {
                std::fprintf(stderr, "gamepack: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
    } catch (const gamepack::Error& error) {
        std::fprintf(stderr, "%s: %s\n", input.c_str(), error.what());
        return 1;
    }
    return 0;
}
