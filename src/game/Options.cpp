/*
 * Turns the options chunk and options.ini into g_Options and g_IniOptions, and pushes many values
 * on to the timing, drawing, file-area, debugger and script layers as soon as they are read.
 * Options_Reset has to run before OPTN_Load, which only overwrites what the chunk holds. Both
 * chunk layouts end in ApplyFlags and ReadConstants, and ApplyFlags needs the general header's
 * version to be known by then. ReadOptionsIni works on the command-line settings, which it can
 * switch on but not off.
 */
#include "game/Options.h"

#include <cstdlib>
#include <cstring>

#include "game/CommandLine.h"
#include "vm/DataReader.h"
#include "world/GameHeader.h"
#include "io/IO.h"
#include "motion/Particles.h"
#include "motion/Physics.h"
#include "debug/Debug.h"
#include "game/RunState.h"
#include "game/StartUp.h"
#include "gfx/GR_Draw.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "platform/FileAreas.h"
#include "services/IniFile.h"
#include "vm/Code_Constant.h"
#include "vm/VM_Errors.h"

GameOptions g_Options;
IniOptions g_IniOptions;

namespace {

void (*s_orientationsHook)(const int32_t orientations[4]) = nullptr;

// The constant table reads the option constants through these records, which point into
// g_Options.constants; rebuilt whenever that list changes.
std::vector<OptionConstant> s_constantRecords;

// The address is handed over again on each call because refilling the vector may move the records.
// An empty list publishes a count of 0.
void PublishConstants() {
    s_constantRecords.clear();
    for (const GameOptions::Constant& c : g_Options.constants)
        s_constantRecords.push_back(OptionConstant{c.name.c_str(), c.value.c_str()});
    Constants_SetOptionConstants(s_constantRecords.data(), int32_t(s_constantRecords.size()));
}

// Flags that keep the value an earlier pass of the restart loop gave them.
constexpr uint32_t kKeptFlags = (1u << kOptionAudioGroups) | (1u << kOptionFlag23) | (1u << kOptionSandboxOff);

// The flag has to be 0 to 31; Bit(4) is 16.
constexpr uint32_t Bit(int flag) { return 1u << flag; }

// The word-per-option layout: the offset of each flag's word.
struct FlagWord {
    int flag;
    uint32_t at;
};
// The offsets missing between the rows include 20, 32, 56, 84, 104 and 112, the plain options that
// OPTN_Load reads itself. Flags without a row, such as 7, 19 and 28, read as 0 in this layout.
constexpr FlagWord kFlagWords[] = {
    {0, 0},    {1, 4},    {2, 8},    {3, 12},   {4, 16},   {5, 24},   {6, 28},   {8, 52},
    {9, 60},   {10, 64},  {11, 68},  {12, 72},  {13, 76},  {14, 80},  {15, 88},  {16, 92},
    {17, 108}, {18, 116}, {20, 124}, {21, 128}, {22, 132}, {23, 136},
};

void ApplyFlags(uint32_t read) {
    // Flag 23 is only in the files of format 5 and later; older files leave it as it was.
    uint32_t taken = g_GeneralHeader.version >= 5 ? ~0u : ~Bit(kOptionFlag23);
    // Bits in "taken" come from the file and the rest stay. With version 4, flag 23 set earlier
    // and a read word of 0, flag 23 stays set and the others are cleared.
    g_Options.flags = (g_Options.flags & ~taken) | (read & taken);
    // Done after the merge, or the file's own bit would undo the command line's choice.
    if (CommandLine().inAWindow) g_Options.flags &= ~Bit(kOptionInAWindowCleared);
    FileAreas_SetSandboxOff(g_Options.Flag(kOptionSandboxOff));
    g_UnsetReadsGiveValue = g_Options.Flag(kOptionUndefinedReads);
}

// After the count come pairs of string offsets, name then value, 8 bytes each: record 2 has its
// name at countAt + 20 and its value at countAt + 24. The 8ull keeps the offset sum in 64 bits, so
// a large index cannot wrap it.
void ReadConstants(const DataReader& chunk, uint32_t countAt) {
    const uint32_t count = chunk.Count(countAt, 8, "constant");
    g_Options.constants.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = chunk.StringOrEmpty(chunk.U32(countAt + 4 + 8ull * i));
        const char* value = chunk.StringOrEmpty(chunk.U32(countAt + 8 + 8ull * i));
        // This name and the next configure the run and skip the push below, so scripts get no
        // constant for them.
        if (std::strcmp(name, "@@SleepMargin") == 0) {
            Timing_SetSleepMargin(std::atoi(value));
            continue;
        }
        if (std::strcmp(name, "@@DrawColour") == 0) {
            // Base 0 lets the prefix choose: "0x10" gives 16, "10" gives 10 and "010" gives 8.
            g_Options.drawColour = uint32_t(std::strtoul(value, nullptr, 0));
            g_Options.drawColourSet = true;
            GR_SetDefaultColour(g_Options.drawColour);
            continue;
        }
        // The two version numbers are copied out but stay in the list as ordinary constants.
        if (std::strcmp(name, "VersionMajor") == 0) g_Options.versionMajor = std::atoi(value);
        if (std::strcmp(name, "VersionMinor") == 0) g_Options.versionMinor = std::atoi(value);
        g_Options.constants.push_back({name, value});
    }
    // Only after the loop: a push_back that grows the list moves its strings, and pointers taken
    // earlier would dangle.
    PublishConstants();
}

// "True" is 1, "False" is 0, anything else a number; a missing key leaves 0.
int32_t OrientationValue(IniFile* ini, const char* key) {
    IniKey* k = IniFile_FindKey(ini, "DEFAULT", key);
    if (!k || !k->value) return 0;
    if (std::strcmp(k->value, "True") == 0) return 1;
    if (std::strcmp(k->value, "False") == 0) return 0;
    // Folded to 0 or 1, so "7" gives 1 and text without leading digits gives 0.
    return std::atoi(k->value) != 0 ? 1 : 0;
}

// Null stands both for a missing key and for a key without a value, so callers need one test.
const char* Value(IniFile* ini, const char* section, const char* key) {
    IniKey* k = IniFile_FindKey(ini, section, key);
    return k ? k->value : nullptr;
}

}  // namespace

void Options_Reset() {
    // Taken out before the assignment below wipes the whole struct.
    const uint32_t kept = g_Options.flags & kKeptFlags;
    const uint32_t keptString = g_Options.keptString;
    g_Options = GameOptions{};
    g_Options.flags = kept | Bit(4) | Bit(9) | Bit(10) | Bit(11) | Bit(12) | Bit(13) | Bit(14) | Bit(16) | Bit(18);
    g_Options.keptString = keptString;
    // The assignment has dropped the strings that the published records pointed at, so the now
    // empty list is published at once.
    PublishConstants();
    g_ShowErrors = true;
    g_UnsetReadsGiveValue = false;
}

bool OPTN_Load(const DataReader& chunk) {
    if (chunk.I32(0) < 0) {
        // Tested before anything is stored, so a refused chunk leaves the reset values in place.
        if (chunk.U32(4) != 2) return false;
        // The flags are stored as 64 bits, of which the low 32 are used.
        uint32_t read = uint32_t(chunk.U64(8));
        g_Options.optionA = chunk.I32(16);
        g_Options.windowColour = chunk.U32(20);
        g_Options.optionB = chunk.I32(36);
        g_Options.optionC = chunk.I32(40);
        g_Options.keptString = chunk.U32(52);
        g_Options.optionD = chunk.I32(56);
        ApplyFlags(read);
        ReadConstants(chunk, 60);
    } else {
        // Builds the same bit word as the other layout from one word per flag, where any non-zero
        // word sets the bit.
        uint32_t read = 0;
        for (const FlagWord& w : kFlagWords)
            if (chunk.U32(w.at) != 0) read |= Bit(w.flag);
        g_Options.optionA = chunk.I32(20);
        g_Options.windowColour = chunk.U32(32);
        g_Options.optionB = chunk.I32(56);
        g_Options.optionC = chunk.I32(84);
        g_Options.keptString = chunk.U32(104);
        g_Options.optionD = chunk.I32(112);
        ApplyFlags(read);
        ReadConstants(chunk, 140);
    }
    Window_SetColour(g_Options.windowColour);
    return true;
}

void ReadWindowsIniOptions(IniFile* ini) {
    const CommandLineSettings& cl = CommandLine();
    // The two methods no longer choose anything; they are read only as the switches allow.
    if (!cl.multiVB && !cl.noVB) (void)Value(ini, "Windows", "VertexBufferMethod");
    if (!cl.manualVSync) (void)Value(ini, "Windows", "AlternateSyncMethod");
    // A margin from the command line wins over the file's.
    if (!cl.sleepMarginSet) {
        if (const char* margin = Value(ini, "Windows", "SleepMargin")) {
            int value = std::atoi(margin);
            // Negative numbers and text that is no number both end as 0.
            Timing_SetSleepMargin(value < 1 ? 0 : value);
        }
    }
}

void Options_SetOrientationsHook(void (*setOrientations)(const int32_t orientations[4])) {
    s_orientationsHook = setOrientations;
}

void ReadOptionsIni(IniFile* ini) {
    if (!ini) return;
    ReadWindowsIniOptions(ini);
    static const char* const kOrientations[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                                 "OrientPortraitFlipped"};
    for (int i = 0; i < 4; ++i) g_IniOptions.orientation[i] = OrientationValue(ini, kOrientations[i]);
    if (s_orientationsHook) s_orientationsHook(g_IniOptions.orientation);

    CommandLineSettings& cl = CommandLine();
    // Debug and Trace can only switch on: "0" or a missing key leaves what the command line chose.
    if (const char* debug = Value(ini, "DEFAULT", "Debug")) {
        if (std::atoi(debug) != 0) {
            cl.debugMode = true;
            SetDebugFlags(2);
            Physics_SetAssertHook();
        }
    }
    if (const char* trace = Value(ini, "DEFAULT", "Trace")) {
        if (std::atoi(trace) != 0) {
            cl.trace = true;
            g_ScriptTrace = true;
        }
    }
    // Unlike the two above, this sets the value either way. It has to come before debugIP, which
    // can switch the new debugger on again.
    if (const char* newDebugger = Value(ini, "DEFAULT", "NewDebugger")) g_NewDebugger = std::atoi(newDebugger) != 0;
    if (const char* address = Value(ini, "DEFAULT", "debugIP")) {
        std::string text = address;
        // Splits at the last colon: "host:6502" gives host "host" and port 6502, and also turns
        // the new debugger on. Without a colon the whole text is the host and the port is 0.
        size_t colon = text.rfind(':');
        if (colon == std::string::npos) {
            g_IniOptions.debugHost = text;
            g_IniOptions.debugPort = 0;
        } else {
            g_IniOptions.debugHost = text.substr(0, colon);
            g_IniOptions.debugPort = std::atoi(text.c_str() + colon + 1);
            g_NewDebugger = true;
        }
        g_DebugConsole->Output("debugIP=%s Port=%d\n", g_IniOptions.debugHost.c_str(), g_IniOptions.debugPort);
    }
}
