// The player's command line: one UTF-8 text, cut into tokens at bytes 1-32 outside double
// quotes, each token matched exactly and case-sensitively against a fixed switch table. Every
// token also lands in the parameter list that scripts read (at most 100 entries; later tokens are
// still parsed). A token keeps at most 4,095 bytes; the rest of an over-long token is skipped, so
// it never turns into a token of its own. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kMaxParameters = 100;
inline constexpr size_t kTokenBufferSize = 4096;  // a token holds at most 4,095 bytes

// Switch settings. The first group is reset at every parse; the second keeps its values from an
// earlier pass of the restart loop.
struct CommandLineSettings {
    // -- reset at each parse --
    bool codeExecution = true;  // cleared by "-oldexec"
    uint32_t debugFlags = 0;    // 2 from "-debug", | 0x10 from "-audiodebug"
    bool debugMode = false;
    bool ext = false;        // external library calls return without calling
    bool record = false;     // input recording into inputFile
    bool playback = false;   // input playback from inputFile
    bool noAudio = false;
    bool inAWindow = false;  // information flag bit 0 read as 0

    // -- kept between passes --
    bool trace = false;
    bool vmTrace = false;
    bool noErrors = false;
    bool minidump = false;
    bool fullMinidump = false;
    bool outputDebugString = false;
    bool steam = false;
    bool networkDebug = false;
    bool headless = false;
    bool sleepMarginSet = false;
    bool multiVB = false;
    bool noVB = false;
    bool manualVSync = false;
    bool noDirectInput = false;
    std::string minidumpDir;
    std::string exitGame;  // the game "-exit" hands over to; empty when none
    std::string dir;
    std::string kqDebugPath;
    std::string inputFile;  // shared by "-record" and "-playback"
    std::string profileDumpFile;
    int32_t profileDumpFrames = 0;

    // Crash dumps: "-minidump", "-fullminidump" or "-headless".
    bool CrashDumpsOn() const { return minidump || fullMinidump || headless; }
};

CommandLineSettings& CommandLine();
// Sets the settings' debug flags and the debug overlay's flags word, which the switches and the
// "Debug" option choose together (2 the timing bars, 16 the audio library's view).
void SetDebugFlags(uint32_t flags);

// The game file's path; empty means none is known.
std::string& GamePath();

// ---- tokens and the parameter list ----
// Reads the token that starts at or after `text`; returns the position after it (the same
// position for null or at the end of the text). The token is left in CommandLine_Token() and
// appended to the parameter list while it has room.
const char* NextCommandLineToken(const char* text);
const char* CommandLine_Token();

// The tokenizer itself, without the parameter list: copies the token into `token`
// (kTokenBufferSize bytes) and reports whether one was found (trailing blanks give none).
const char* CommandLine_ReadToken(const char* text, char* token, bool* found);

int ParameterCount();
// Entry i, or null outside 0 .. count - 1.
const char* ParameterString(int index);
void Parameters_Clear();

// ---- the switch table ----
// Resets the per-pass defaults and the parameter list, then applies every switch of the text.
// A null text only resets.
void ParseCommandLine(const char* text);
// The settings, game path and parameters as a fresh process has them, and every value a switch
// sets elsewhere (console, timing, errors, trace, headless message boxes) back to its default.
void CommandLine_Reset();

// Number of values each switch takes (0, 1 or 2), or -1 for a text that is not a switch.
int CommandLine_SwitchValueCount(const char* name);
// The switch names in table order (null-terminated list).
const char* const* CommandLine_SwitchNames();

// After the load resets the options, the command line's own choices that the reset undid are
// applied again: "-noerrors" keeps error dialogs off for the whole run.
void CommandLine_ReapplyAfterOptionsReset();

// The value the last "-game" of a text names (empty when none), without applying anything.
std::string CommandLine_FindGameSwitch(const char* text);

// One command-line text from an argument vector: arguments holding bytes 1-32, and empty
// arguments, are put in double quotes so that the tokenizer gives them back whole.
std::string CommandLine_FromArgv(int argc, const char* const* argv);

// Every setting back to its process-start value (tests; the process itself starts so).
void CommandLine_ResetAll();
