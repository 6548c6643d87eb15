// The command line: tokens, the parameter list, the switch table and the hand-over to the next
// game. Each test runs in its own process, so the process-wide settings start fresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/DebugOverlay.h"
#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/RunState.h"
#include "platform/Console.h"
#include "platform/Timing.h"
#include "services/Network.h"
#include "vm/VM_Errors.h"

namespace {

// Collects tokens until the reader reports none. The found flag ends the loop rather than an empty
// token, because an empty pair of quotes is a real token: "\"\" x" gives "" and then "x". With
// trailing spaces the last call finds nothing, so no extra empty entry is added.
std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> out;
    char token[kTokenBufferSize];
    bool found = false;
    const char* p = text;
    while (p && *p) {
        p = CommandLine_ReadToken(p, token, &found);
        if (!found) break;
        out.emplace_back(token);
    }
    return out;
}

// Copies the current parameter list, so a later parse cannot change what a test compares. The loop
// stays below ParameterCount() because ParameterString gives null past the end, and a std::string
// must not be built from null.
std::vector<std::string> Parameters() {
    std::vector<std::string> out;
    for (int i = 0; i < ParameterCount(); ++i) out.emplace_back(ParameterString(i));
    return out;
}

struct TokenCase {
    const char* text;
    std::vector<std::string> tokens;
};

}  // namespace

TEST(CommandLineTokens, TableOfTexts) {
    // Quotes switch quoting on and off inside a token and are dropped, so /my" "games/a.win stays
    // one token. Control bytes up to 0x1f separate tokens, but bytes above 0x7f must not: as
    // signed chars they are negative, and a plain signed comparison with the space would split the
    // accented text. The literals are broken after \x01 and \x1f because the following d or e
    // would be read as another hex digit.
    const TokenCase cases[] = {
        {"tarvex -game \"/my games/a.win\"", {"tarvex", "-game", "/my games/a.win"}},
        {"\"-ga\"me x", {"-game", "x"}},
        {"-game /my\" \"games/a.win", {"-game", "/my games/a.win"}},
        {"\"/a b\"c\" d\"", {"/a bc d"}},
        {"a\tb\nc\x01" "d\x1f" "e", {"a", "b", "c", "d", "e"}},
        {"   lead  trail   ", {"lead", "trail"}},
        {"\"\" x", {"", "x"}},
        {"caf\xc3\xa9 \xe2\x82\xac", {"caf\xc3\xa9", "\xe2\x82\xac"}},
        {"\"open quote runs to the end", {"open quote runs to the end"}},
        {"", {}},
        {"    ", {}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// An unmoved pointer is how a caller learns that the text is used up, for null as well as for an
// empty string. The count of zero relies on no parse having run before in this process.
TEST(CommandLineTokens, EndOfTextReturnsSamePosition) {
    const char* empty = "";
    EXPECT_EQ(NextCommandLineToken(empty), empty);
    EXPECT_EQ(NextCommandLineToken(nullptr), nullptr);
    EXPECT_EQ(ParameterCount(), 0);
}

TEST(CommandLineTokens, LongTokenIsCutAndItsRestSkipped) {
    std::string longToken(5000, 'x');
    std::string text = longToken + " next";
    std::vector<std::string> tokens = Tokens(text.c_str());
    ASSERT_EQ(tokens.size(), 2u);
    // Of the 5000 characters 4095 are kept, and the other 905 are consumed with them; left in
    // place, they would come back as a second token ahead of "next".
    EXPECT_EQ(tokens[0], std::string(4095, 'x'));
    EXPECT_EQ(tokens[1], "next");

    // The boundary case: 4095 characters fit exactly and come back whole.
    std::string exact(4095, 'y');
    EXPECT_EQ(Tokens(exact.c_str()), std::vector<std::string>{exact});
}

TEST(CommandLineParse, ProgramPathIsEntryZero) {
    ParseCommandLine("/usr/bin/tarvex -game \"/my games/a.win\" extra");
    // A switch and its value both stay in the list even though they have been acted on, and the
    // value is stored without its quotes.
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"/usr/bin/tarvex", "-game", "/my games/a.win", "extra"}));
    EXPECT_EQ(GamePath(), "/my games/a.win");
    // A new parse starts the list again.
    ParseCommandLine("p");
    EXPECT_EQ(Parameters(), std::vector<std::string>{"p"});
}

TEST(CommandLineParse, ParameterListStopsAtOneHundredButSwitchesStillApply) {
    std::string text = "tarvex";
    for (int i = 0; i < 150; ++i) text += " t" + std::to_string(i);
    text += " -game late.win -noaudio";
    ParseCommandLine(text.c_str());
    EXPECT_EQ(ParameterCount(), kMaxParameters);
    // Entry 0 is the program, so entry i holds t(i-1) and the last kept entry, 99, is t98. The
    // text has 154 tokens; those from t99 on, including the two switches, are left out of the list
    // but are still read.
    EXPECT_STREQ(ParameterString(99), "t98");
    EXPECT_EQ(ParameterString(100), nullptr);
    EXPECT_EQ(GamePath(), "late.win");
    EXPECT_TRUE(CommandLine().noAudio);
}

// Switches act from left to right, and -debug looks at the game path as it stands when its turn
// comes. The same two switches therefore give debug flags 2 in one order and 0 in the other. The
// path outlives a parse, so it is cleared before each case that must start without a game.
TEST(CommandLineParse, DebugActsOnlyWithoutAKnownGame) {
    GamePath().clear();
    ParseCommandLine("tarvex -debug -game a.win");
    EXPECT_TRUE(CommandLine().debugMode);
    EXPECT_EQ(CommandLine().debugFlags, 2u);

    GamePath().clear();
    ParseCommandLine("tarvex -game a.win -debug");
    EXPECT_FALSE(CommandLine().debugMode);
    EXPECT_EQ(CommandLine().debugFlags, 0u);

    // A data.win beside the executable is a known game from the start.
    GamePath() = "/opt/game/data.win";
    ParseCommandLine("tarvex -debug");
    EXPECT_FALSE(CommandLine().debugMode);
}

TEST(CommandLineParse, AudioDebugAddsItsBit) {
    GamePath().clear();
    ParseCommandLine("tarvex -debug -audiodebug");
    // Bit 0x2 comes from -debug and 0x10 from -audiodebug. The two parses that follow expect 0x10
    // and then 0, so the flags are built afresh by each parse instead of piling up.
    EXPECT_EQ(CommandLine().debugFlags, 0x12u);
    EXPECT_EQ(g_DebugOverlayFlags, 0x12u);  // the overlay draws the audio library's view
    ParseCommandLine("tarvex -audiodebug");
    EXPECT_EQ(g_DebugOverlayFlags, 0x10u);
    ParseCommandLine("tarvex");
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
}

TEST(CommandLineParse, NetworkDebugReachesTheSocketsAndOutlivesAPass) {
    ParseCommandLine("tarvex -networkdebug");
    EXPECT_TRUE(g_network_debug);
    // This text, without a program name, has the form PrepareNextGame leaves for the following
    // game. The socket flag has to survive such a pass and goes back to false with
    // CommandLine_Reset.
    ParseCommandLine("-game \"/next.win\"");
    EXPECT_TRUE(g_network_debug);
    CommandLine_Reset();
    EXPECT_FALSE(g_network_debug);
}

TEST(CommandLineParse, PerPassSettingsResetOthersSurvive) {
    ParseCommandLine("tarvex -minidump -noaudio -ext -inawindow -oldexec -record in.rec -trace -minidumpdir /d");
    // A reference to the one settings object, so the checks after the second parse read the new
    // values through it.
    const CommandLineSettings& cl = CommandLine();
    EXPECT_TRUE(cl.minidump && cl.noAudio && cl.ext && cl.inAWindow && cl.record && cl.trace);
    EXPECT_FALSE(cl.codeExecution);
    EXPECT_FALSE(g_CodeExecution);

    ParseCommandLine("-game \"/next.win\"");
    EXPECT_TRUE(cl.minidump);
    EXPECT_TRUE(cl.CrashDumpsOn());
    EXPECT_TRUE(cl.trace);
    EXPECT_EQ(cl.minidumpDir, "/d");
    // The file name stays while the record flag is cleared, so a name in inputFile does not by
    // itself mean that input is being recorded.
    EXPECT_EQ(cl.inputFile, "in.rec");
    EXPECT_FALSE(cl.noAudio);
    EXPECT_FALSE(cl.ext);
    EXPECT_FALSE(cl.inAWindow);
    EXPECT_FALSE(cl.record);
    EXPECT_TRUE(cl.codeExecution);
    EXPECT_TRUE(g_CodeExecution);
}

TEST(CommandLineParse, RecordAndPlaybackShareTheFileLaterWins) {
    // Both flags are set, but there is one inputFile, so b.rec overwrites a.rec.
    ParseCommandLine("t -record a.rec -playback b.rec");
    EXPECT_TRUE(CommandLine().record);
    EXPECT_TRUE(CommandLine().playback);
    EXPECT_EQ(CommandLine().inputFile, "b.rec");
}

TEST(CommandLineParse, ConsoleAndClockSwitches) {
    // The switch -profiledump takes two values, the file and then the frame count.
    ParseCommandLine("t -output out.log -debugoutput dbg.log -outputdebugstring -sleepmargin 4 -profiledump p.csv 30");
    EXPECT_TRUE(Console_Settings().output);
    EXPECT_EQ(Console_Settings().outputPath, "out.log");
    EXPECT_TRUE(Console_Settings().debugOutput);
    EXPECT_EQ(Console_Settings().debugOutputPath, "dbg.log");
    EXPECT_TRUE(Console_Settings().outputDebugString);
    EXPECT_EQ(Timing_GetSleepMargin(), 4);
    EXPECT_TRUE(CommandLine().sleepMarginSet);
    EXPECT_EQ(CommandLine().profileDumpFile, "p.csv");
    EXPECT_EQ(CommandLine().profileDumpFrames, 30);
}

TEST(CommandLineParse, SwitchesAreExactAndCaseSensitive) {
    ParseCommandLine("t -NOAUDIO -noaudiox --noaudio -Game x.win");
    EXPECT_FALSE(CommandLine().noAudio);
    // An unknown switch takes no value: -Game does not match, so x.win is just another parameter.
    EXPECT_TRUE(GamePath().empty());
}

TEST(CommandLineParse, EverySwitchIsAcceptedWithItsValues) {
    int checked = 0;
    for (const char* const* name = CommandLine_SwitchNames(); *name; ++name) {
        int values = CommandLine_SwitchValueCount(*name);
        ASSERT_GE(values, 0) << *name;
        std::string text = std::string("tarvex ") + *name;
        for (int i = 0; i < values; ++i) text += " /dev/null";  // switches that open files write nowhere
        text += " -game after.win";
        // The previous round left after.win here. Without clearing it, a switch that swallowed the
        // "-game" behind it would still pass.
        GamePath().clear();
        ParseCommandLine(text.c_str());
        // The switch took exactly its values: the "-game" behind it still applied.
        if (std::string(*name) != "-game") {
            EXPECT_EQ(GamePath(), "after.win") << *name;
        }
        // The program, the switch, its values, then "-game" and its value: for -profiledump with
        // two values that makes 6.
        EXPECT_EQ(ParameterCount(), 1 + 1 + values + 2) << *name;
        ++checked;
    }
    // Adding or removing a switch means changing this number too.
    EXPECT_EQ(checked, 35);
    EXPECT_EQ(CommandLine_SwitchValueCount("-nosuchswitch"), -1);
}

TEST(CommandLineParse, ValueMissingAtTheEndIsEmpty) {
    // A path set beforehand shows that the missing value is really stored as empty, not skipped.
    GamePath() = "old.win";
    ParseCommandLine("t -game");
    EXPECT_TRUE(GamePath().empty());
}

TEST(CommandLineParse, NoErrorsSurvivesTheOptionsReset) {
    ParseCommandLine("t -noerrors");
    EXPECT_FALSE(g_ShowErrors);
    g_ShowErrors = true;  // what the options reset does at load
    CommandLine_ReapplyAfterOptionsReset();
    EXPECT_FALSE(g_ShowErrors);
}

TEST(CommandLineParse, WithoutNoErrorsTheResetStands) {
    ParseCommandLine("t");
    // Set by hand so that a reapply which cleared the flag without -noerrors would be noticed.
    g_ShowErrors = true;
    CommandLine_ReapplyAfterOptionsReset();
    EXPECT_TRUE(g_ShowErrors);
}

TEST(CommandLineParse, HeadlessTurnsCrashDumpsOn) {
    ParseCommandLine("t -headless");
    EXPECT_TRUE(CommandLine().headless);
    // Crash dumps can be on without -minidump, so code that needs the answer should ask
    // CrashDumpsOn() and not read the minidump flag.
    EXPECT_TRUE(CommandLine().CrashDumpsOn());
}

// Arguments with a space or a tab, and empty ones, need quotes: unquoted, the first two would
// split and the empty one would vanish when the text is read back.
TEST(CommandLineArgv, QuotedWhereNeededAndTokensComeBackWhole) {
    const char* argv[] = {"/bin/tarvex", "-game", "/my games/a.win", "", "tab\there", "plain"};
    std::string text = CommandLine_FromArgv(6, argv);
    EXPECT_EQ(text, "/bin/tarvex -game \"/my games/a.win\" \"\" \"tab\there\" plain");
    EXPECT_EQ(Tokens(text.c_str()),
              (std::vector<std::string>{"/bin/tarvex", "-game", "/my games/a.win", "", "tab\there", "plain"}));
}

TEST(CommandLineArgv, FindGameSwitchSkipsValuesOfOtherSwitches) {
    // The first "-game" is the file name that -output takes, so a plain search for the word would
    // return "-game" as the path. When the switch is repeated, the last one wins.
    EXPECT_EQ(CommandLine_FindGameSwitch("t -output -game -game real.win"), "real.win");
    EXPECT_EQ(CommandLine_FindGameSwitch("t -game a.win -game \"b c.win\""), "b c.win");
    EXPECT_EQ(CommandLine_FindGameSwitch("t -noaudio"), "");
}

TEST(CommandLineRestart, ExitNamesTheNextGame) {
    Game_CommandLineText() = "t -exit \"/games/second game.win\" -noaudio";
    ParseCommandLine(Game_CommandLineText().c_str());
    g_Restart = 0;
    PrepareNextGame();
    EXPECT_EQ(g_Restart, 1);
    // The text is rebuilt with just the next game, so -noaudio is not carried over. The path is
    // quoted again because of its space.
    EXPECT_EQ(Game_CommandLineText(), "-game \"/games/second game.win\"");
    // Emptied so that the end of the second game does not ask for another restart.
    EXPECT_TRUE(CommandLine().exitGame.empty());

    GamePath().clear();
    ParseCommandLine(Game_CommandLineText().c_str());
    EXPECT_EQ(GamePath(), "/games/second game.win");
    EXPECT_STREQ(ParameterString(0), "-game");
    EXPECT_FALSE(CommandLine().noAudio);

    // The second game ends without "-exit": no further pass.
    g_Restart = 0;
    PrepareNextGame();
    EXPECT_EQ(g_Restart, 0);
}
