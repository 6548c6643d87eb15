// The game's option values: the options chunk ("OPTN", two layouts told apart by the sign of its
// first word) and "options.ini" beside the game. The chunk walk resets the values first; the
// audio-group, sandbox-off and flag-23 bits and the kept string survive the reset, keeping what an
// earlier pass of the restart loop read. Named constants of the chunk are kept in order for the
// constant definitions, except the two that configure the run itself. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataReader;
struct IniFile;

// Option flag numbers used by this system.
enum OptionFlag : int {
    kOptionInAWindowCleared = 0,
    kOptionAudioGroups = 2,
    kOptionShowCursor = 4,
    kOptionAltEnter = 9,
    kOptionFreezeInactive = 15,
    kOptionErrorReport = 21,
    kOptionUndefinedReads = 22,
    kOptionFlag23 = 23,
    kOptionSandboxOff = 28,
};

struct GameOptions {
    uint32_t flags = 0;  // bit n = flag n
    int32_t optionA = 100;
    int32_t optionB = 0;
    int32_t optionC = 0;
    int32_t optionD = 255;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t keptString = 0;  // string offset, kept, not used
    struct Constant {
        std::string name;
        std::string value;
    };
    std::vector<Constant> constants;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    bool drawColourSet = false;
    uint32_t drawColour = 0;

    bool Flag(int flag) const { return (flags >> flag) & 1u; }
};
extern GameOptions g_Options;

void Options_Reset();
// False for the flag-word layout with a layout version other than 2 (the chunk is then ignored).
// Throws DataFileError.
bool OPTN_Load(const DataReader& chunk);

// ---- options.ini ----
struct IniOptions {
    int32_t orientation[4] = {};  // landscape, landscape flipped, portrait, portrait flipped
    std::string debugHost;
    int32_t debugPort = 0;
};
extern IniOptions g_IniOptions;

void ReadOptionsIni(IniFile* ini);
// What ReadOptionsIni hands the four orientations to (the display builtins); none until it is set.
void Options_SetOrientationsHook(void (*setOrientations)(const int32_t orientations[4]));
void ReadWindowsIniOptions(IniFile* ini);
