/*
 * Turns the command line text into settings. CommandLine_ReadToken cuts one token at a time,
 * NextCommandLineToken also leaves it in the shared buffer s_token and records it as a parameter,
 * and ParseCommandLine looks it up in kSwitches, gathers the values the entry asks for and runs
 * its handler. Handlers may write state of other modules besides s_settings and s_gamePath, so a
 * new effect of that kind also needs undoing in CommandLine_Reset. A static initializer hands the
 * header loader a function that reads inAWindow.
 */
#include "game/CommandLine.h"
#include "world/GameHeader.h"

#include <cstdlib>
#include <cstring>

#include "motion/Particles.h"
#include "motion/Physics.h"
#include "debug/DebugOverlay.h"
#include "game/RunState.h"
#include "platform/Console.h"
#include "platform/MessageBox.h"
#include "platform/Timing.h"
#include "runtime/GC.h"
#include "services/Network.h"
#include "vm/VM_Errors.h"

namespace {

CommandLineSettings s_settings;
std::string s_gamePath;

char s_token[kTokenBufferSize];
std::string s_parameters[kMaxParameters];
int s_parameterCount = 0;

// Zero is not a blank, so a loop that skips blanks stops at the terminator by itself.
inline bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// How a switch takes effect; `values` holds as many texts as the table says.
using ApplyFn = void (*)(const char* const* values);

// valueCount may be at most 2, because ParseCommandLine has room for two values per switch.
struct SwitchEntry {
    const char* name;
    int valueCount;
    ApplyFn apply;
};

void NoEffect(const char* const*) {}

// Handlers run in the order of the text, not of this table, so where two set the same field the
// later switch stands.
const SwitchEntry kSwitches[] = {
    {"-debug", 0,
     [](const char* const*) {
         // Only a run without a known game file may ask for the debugger this way.
         if (!s_gamePath.empty()) return;
         // Reached only while s_gamePath is empty: "-debug -game a" turns debug mode on, "-game a
         // -debug" does not. ParseCommandLine does not clear the path, so one left from an earlier
         // pass blocks the switch too.
         s_settings.debugMode = true;
         SetDebugFlags(2);
         Physics_SetAssertHook();
     }},
    {"-trace", 0,
     [](const char* const*) {
         s_settings.trace = true;
         g_ScriptTrace = true;
     }},
    {"-vmtrace", 0, [](const char* const*) { s_settings.vmTrace = true; }},
    {"-ext", 0, [](const char* const*) { s_settings.ext = true; }},
    {"-noerrors", 0,
     [](const char* const*) {
         s_settings.noErrors = true;
         g_ShowErrors = false;
     }},
    {"-oldexec", 0,
     [](const char* const*) {
         s_settings.codeExecution = false;
         g_CodeExecution = false;
     }},
    {"-noaudio", 0, [](const char* const*) { s_settings.noAudio = true; }},
    {"-inawindow", 0, [](const char* const*) { s_settings.inAWindow = true; }},
    {"-minidump", 0, [](const char* const*) { s_settings.minidump = true; }},
    {"-fullminidump", 0, [](const char* const*) { s_settings.fullMinidump = true; }},
    {"-outputdebugstring", 0,
     [](const char* const*) {
         s_settings.outputDebugString = true;
         Console_Settings().outputDebugString = true;
     }},
    {"-minidumpdir", 1, [](const char* const* v) { s_settings.minidumpDir = v[0]; }},
    {"-game", 1, [](const char* const* v) { s_gamePath = v[0]; }},
    {"-exit", 1, [](const char* const* v) { s_settings.exitGame = v[0]; }},
    {"-dir", 1, [](const char* const* v) { s_settings.dir = v[0]; }},
    {"-kqdebugpath", 1, [](const char* const* v) { s_settings.kqDebugPath = v[0]; }},
    {"-record", 1,
     [](const char* const* v) {
         s_settings.record = true;
         s_settings.inputFile = v[0];
     }},
    {"-steam", 0, [](const char* const*) { s_settings.steam = true; }},
    {"-software", 0, NoEffect},
    {"-intel", 0, NoEffect},
    {"-audiodebug", 0, [](const char* const*) { SetDebugFlags(s_settings.debugFlags | kDebugOverlayAudio); }},
    {"-networkdebug", 0,
     [](const char* const*) {
         s_settings.networkDebug = true;
         g_network_debug = true;
     }},
    {"-vanillaGFX", 0, NoEffect},
    {"-playback", 1,
     [](const char* const* v) {
         s_settings.playback = true;
         s_settings.inputFile = v[0];
     }},
    {"-output", 1,
     [](const char* const* v) {
         Console_Settings().output = true;
         Console_Settings().outputPath = v[0];
     }},
    {"-debugoutput", 1,
     [](const char* const* v) {
         Console_Settings().debugOutput = true;
         Console_Settings().debugOutputPath = v[0];
     }},
    {"-headless", 0,
     [](const char* const*) {
         s_settings.headless = true;
         MessageBox_SetHeadless(true);
         GCSetHeadless(true);
     }},
    {"-profiledump", 2,
     [](const char* const* v) {
         s_settings.profileDumpFile = v[0];
         s_settings.profileDumpFrames = std::atoi(v[1]);
     }},
    {"-sleepmargin", 1,
     [](const char* const* v) {
         s_settings.sleepMarginSet = true;
         Timing_SetSleepMargin(std::atoi(v[0]));
     }},
    {"-multivb", 0, [](const char* const*) { s_settings.multiVB = true; }},
    {"-novb", 0, [](const char* const*) { s_settings.noVB = true; }},
    {"-compresstextures", 0, NoEffect},
    {"-manualvsync", 0, [](const char* const*) { s_settings.manualVSync = true; }},
    {"-nodirectinput", 0, [](const char* const*) { s_settings.noDirectInput = true; }},
    {"-runTest", 0, NoEffect},
};
constexpr size_t kSwitchCount = sizeof kSwitches / sizeof kSwitches[0];

const char* const* BuildSwitchNames() {
    static const char* names[kSwitchCount + 1];
    for (size_t i = 0; i < kSwitchCount; ++i) names[i] = kSwitches[i].name;
    names[kSwitchCount] = nullptr;
    return names;
}

// An empty token matches nothing, since no name in the table is empty; ParseCommandLine relies on
// this when only blanks were left.
const SwitchEntry* FindSwitch(const char* token) {
    for (const SwitchEntry& s : kSwitches)
        if (std::strcmp(s.name, token) == 0) return &s;
    return nullptr;
}

}  // namespace

CommandLineSettings& CommandLine() { return s_settings; }

// The word is replaced as a whole, so adding a bit means passing the old flags along, as
// "-audiodebug" does: after "-debug" it passes 2 | 16 = 18.
void SetDebugFlags(uint32_t flags) {
    s_settings.debugFlags = flags;
    g_DebugOverlayFlags = flags;
}
std::string& GamePath() { return s_gamePath; }

// Quotes only turn splitting at blanks off and on and are not copied, so they may stand inside a
// token: a"b c"d gives ab cd. An empty pair counts as a found token with empty text, and an
// unclosed quote runs to the end of the text. Both outputs are set before the null check, so they
// can be read after any call.
const char* CommandLine_ReadToken(const char* text, char* token, bool* found) {
    token[0] = 0;
    *found = false;
    if (!text || !*text) return text;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (IsBlank(*p)) ++p;
    if (!*p) return reinterpret_cast<const char*>(p);  // only blanks were left: no token
    *found = true;
    bool quoted = false;
    size_t n = 0;
    for (; *p; ++p) {
        unsigned char c = *p;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsBlank(c)) break;
        // Past the buffer the token's bytes are consumed but not kept.
        if (n < kTokenBufferSize - 1) token[n++] = char(c);
    }
    token[n] = 0;
    return reinterpret_cast<const char*>(p);
}

const char* NextCommandLineToken(const char* text) {
    bool found = false;
    const char* next = CommandLine_ReadToken(text, s_token, &found);
    // A token that finds the list full is still in s_token, so a switch past the hundredth token
    // is applied all the same.
    if (found && s_parameterCount < kMaxParameters) s_parameters[s_parameterCount++] = s_token;
    return next;
}

const char* CommandLine_Token() { return s_token; }

int ParameterCount() { return s_parameterCount; }

// The pointer belongs to the stored string and holds until Parameters_Clear or a new parse changes
// that entry.
const char* ParameterString(int index) {
    if (index < 0 || index >= s_parameterCount) return nullptr;
    return s_parameters[index].c_str();
}

void Parameters_Clear() {
    for (int i = 0; i < s_parameterCount; ++i) s_parameters[i].clear();
    s_parameterCount = 0;
}

void CommandLine_Reset() {
    s_settings = CommandLineSettings{};
    s_gamePath.clear();
    s_token[0] = 0;
    Parameters_Clear();
    // What the switches set outside the settings.
    g_CodeExecution = true;
    g_ScriptTrace = false;
    g_ShowErrors = true;
    Console_Settings() = ConsoleSettings{};
    g_network_debug = false;
    g_DebugOverlayFlags = 0;
    Timing_SetSleepMargin(kTimingDefaultSleepMarginMs);
    MessageBox_SetHeadless(false);
    GCSetHeadless(false);
}

// Only the settings named here go back to their defaults; others, such as noErrors or minidumpDir,
// keep what an earlier pass set.
void ParseCommandLine(const char* text) {
    MessageBox_SetHeadless(false);
    GCSetHeadless(false);
    s_settings.codeExecution = true;
    g_CodeExecution = true;
    SetDebugFlags(0);
    s_settings.debugMode = false;
    s_settings.ext = false;
    s_settings.record = false;
    s_settings.playback = false;
    s_settings.noAudio = false;
    s_settings.inAWindow = false;
    Parameters_Clear();
    if (!text) return;

    const char* p = text;
    while (*p) {
        p = NextCommandLineToken(p);
        const SwitchEntry* sw = FindSwitch(s_token);
        if (!sw) continue;
        // Values are kept apart from the token buffer, which the next read reuses.
        std::string values[2];
        // The next tokens become values without a look at the table: "-game -debug" makes -debug
        // the path and does not apply it, and "-profiledump out 60" yields out and 60. At the end
        // of the text a read leaves s_token empty, so a missing value is an empty string.
        for (int i = 0; i < sw->valueCount; ++i) {
            p = NextCommandLineToken(p);
            values[i] = s_token;
        }
        const char* texts[2] = {values[0].c_str(), values[1].c_str()};
        // texts points into values, which ends with this turn of the loop, so a handler has to
        // copy what it keeps.
        sw->apply(texts);
    }
}

int CommandLine_SwitchValueCount(const char* name) {
    const SwitchEntry* sw = name ? FindSwitch(name) : nullptr;
    return sw ? sw->valueCount : -1;
}

const char* const* CommandLine_SwitchNames() {
    static const char* const* names = BuildSwitchNames();
    return names;
}

void CommandLine_ReapplyAfterOptionsReset() {
    if (s_settings.noErrors) g_ShowErrors = false;
}

// Reads into a buffer of its own, so s_token and the parameter list stay as they were.
std::string CommandLine_FindGameSwitch(const char* text) {
    std::string game;
    char token[kTokenBufferSize];
    bool found = false;
    const char* p = text;
    while (p && *p) {
        p = CommandLine_ReadToken(p, token, &found);
        if (!found) break;
        const SwitchEntry* sw = FindSwitch(token);
        if (!sw) continue;
        // Values of other switches are stepped over just as in ParseCommandLine: in "-dir -game x"
        // the word -game is the directory, and no game is found.
        for (int i = 0; i < sw->valueCount; ++i) {
            p = CommandLine_ReadToken(p, token, &found);
            if (std::strcmp(sw->name, "-game") == 0) game = token;
        }
    }
    return game;
}

std::string CommandLine_FromArgv(int argc, const char* const* argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        if (i > 0) text += ' ';
        // Without quotes an empty argument would vanish, and a switch before it would take the
        // next argument as its value. A null argument is treated the same way.
        bool quote = *arg == 0;
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(arg); *c && !quote; ++c)
            quote = IsBlank(*c);
        if (quote) text += '"';
        text += arg;
        if (quote) text += '"';
    }
    return text;
}

// Narrower than CommandLine_Reset: script tracing, error display, the console, the sleep margin
// and the headless modes are not touched.
void CommandLine_ResetAll() {
    s_settings = CommandLineSettings{};
    g_network_debug = false;
    g_DebugOverlayFlags = 0;
    s_gamePath.clear();
    Parameters_Clear();
    s_token[0] = 0;
}

namespace {
// The header loader asks whether "-inawindow" was given.
const bool s_headerHook = (g_HeaderInAWindow = [] { return CommandLine().inAWindow; }, true);
}  // namespace
