// What a gamepad test may change and must give back: a scratch save area and bundle area (for
// "gamecontrollerdb.txt" and other mapping files) and the mapping database, whose rows added
// during the test are freed again. Made before the test's set-up, undone after its tear-down.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "io/GamepadMapping.h"
#include "platform/Files.h"

class GamepadScratch {
public:
    GamepadScratch() {
        char pattern[] = "/tmp/tarvex-pad-XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/save");
        std::filesystem::create_directories(root + "/bundle");
        FileArea_SetRoots((root + "/save").c_str(), (root + "/bundle").c_str());
        m_savedMappings = g_GamepadMappings;
    }
    ~GamepadScratch() {
        while (g_GamepadMappings && g_GamepadMappings != m_savedMappings) {
            GamepadMapping* next = g_GamepadMappings->next;
            delete g_GamepadMappings;
            g_GamepadMappings = next;
        }
        FileArea_SetRoots(nullptr, nullptr);
        std::filesystem::remove_all(root);
    }
    GamepadScratch(const GamepadScratch&) = delete;
    GamepadScratch& operator=(const GamepadScratch&) = delete;

    // A file of the save or bundle area ("save", "bundle"), as bytes.
    void Write(const std::string& area, const std::string& text, const std::string& name = "gamecontrollerdb.txt") const {
        std::ofstream(root + "/" + area + "/" + name, std::ios::binary) << text;
    }

    std::string root;

private:
    GamepadMapping* m_savedMappings = nullptr;
};
