// A game directory of a fuzz target's own: a fresh folder under /tmp in the game file's place,
// with the file areas pointed at it and the whole-file reads routed through them (as at start-up),
// removed when the target ends. Each input goes in as a bundle file the reader under test opens by
// name.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FileAreas.h"
#include "platform/Files.h"

struct FuzzGameFolder {
    std::filesystem::path dir;
    FuzzGameFolder(const char* tag, const char* project) {
        std::string pattern = std::string("/tmp/fuzz_") + tag + "XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        FileAreas_Reset();
        FileAreas_SetGameFile((dir / "game.win").c_str());
        FileAreas_SetProjectName(project);
        FileAreas_Install();
    }
    ~FuzzGameFolder() {
        FileArea_Install(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    FuzzGameFolder(const FuzzGameFolder&) = delete;
    FuzzGameFolder& operator=(const FuzzGameFolder&) = delete;

    // The input as the bundle file `name`, replacing the last one.
    void WriteInput(const char* name, const uint8_t* data, size_t size) const {
        FILE* f = std::fopen((dir / name).c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
};
