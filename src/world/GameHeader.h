// The general header chunk ("GEN8"; "GEN7" and "GENL" are older families of the same layout):
// game identity, format version, window, information flags, room order and game speed. The
// first chunk pass reads what start-up needs before the window exists (and fills the start-up
// facts of RunState.h); the full walk reads the rest. Which fields exist, and where the room
// order lies, depends on the format version byte; every field is read through the checked
// reader, so a header too short for its version fails the load instead of reading past it.
#pragma once

#include <cstdint>
#include <string>

class DataReader;

// Information flags used by this system.
inline constexpr uint32_t kInfoFullScreen = 0x1;
inline constexpr uint32_t kInfoScriptObjects = 0x8000;

struct GeneralHeader {
    bool present = false;
    uint8_t debugDisabled = 1;
    uint8_t version = 0;
    int32_t formatFamily = 800;  // 700 for "GEN7" and "GENL"
    const char* configName = "Default";
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    int32_t gameId = 0;
    uint32_t keptWords[4] = {};
    const char* projectName = nullptr;
    uint32_t majorVersion = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    uint32_t infoFlags = 0;
    const char* displayName = nullptr;
    uint32_t kept104[2] = {};
    int64_t optionWord = -1;
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    uint32_t roomCount = 0;
    const uint8_t* roomOrder = nullptr;  // roomCount little-endian 32-bit room indices in the image
    bool hasGameSpeed = false;
    float gameSpeed = 0.0f;
};
extern GeneralHeader g_GeneralHeader;

// Facts of the loaded game's general header that start-up needs. The header loader fills them;
// until it does they hold these values (debugging disabled, no flags, no names).
struct GameHeaderFacts {
    uint8_t debugDisabled = 1;  // the header's first byte; 0 is a debug build
    uint32_t infoFlags = 0;
    bool newerFormat = false;
    int32_t windowWidth = 1024;
    int32_t windowHeight = 768;
    std::string gameName;
    std::string projectName;
};
extern GameHeaderFacts g_GameHeader;

// "-inawindow": true when the game must never start in full screen, whatever the header asks.
// The command line installs it; until then the header's flag stands.
extern bool (*g_HeaderInAWindow)();

// Where the room order's count and indices lie for a format version.
struct RoomOrderPosition {
    uint32_t countAt;
    uint32_t indicesAt;
};
RoomOrderPosition GEN8_RoomOrderPosition(uint32_t version);

// First pass: the header's identity, window and flags; sets the newer-format flag, the
// script-object runtime flag and the project name of the file areas. Throws DataFileError.
void GEN8_ReadFirstPass(const DataReader& chunk, bool olderFamily);
// Second pass: ids, room order and (format 14 and later, newer-format games) the game speed.
bool GEN8_Load(const DataReader& chunk);

// The room order as the rooms will read it: index i of the order, or -1 outside it.
int32_t GEN8_RoomOrderAt(uint32_t i);

void GEN8_Clear();
