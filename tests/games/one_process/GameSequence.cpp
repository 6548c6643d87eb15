// Runs several games one after another in this one process, as the player's own entry runs one:
// the builtin families and the debugger server handed to the runner, the game run to its end,
// then the whole process state put back with Process_ResetState before the next.
//
// usage: game_sequence <list file>
// The list holds one block per game: "game NAME", then the lines of that game's run.txt
// (tests/games/RunGameTest.cmake with PREPARE_ONLY): "cwd DIR", "env NAME=VALUE",
// "run-for SECONDS", "exit N", "arg TEXT". Each game ends with "game NAME exit CODE" on standard
// output; a game that ends the process itself leaves the lines after it missing.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "debug/server/DebugServer.h"
#include "game/GameMain.h"
#include "process/ProcessState.h"

namespace {

struct GameRun {
    std::string name;
    std::string cwd;
    std::vector<std::string> env;
    std::vector<std::string> args;
    unsigned runFor = 0;
};

bool ReadList(const char* path, std::vector<GameRun>& runs) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "game") {
            runs.push_back(GameRun{});
            runs.back().name = value;
        } else if (runs.empty() || line.empty()) {
            continue;
        } else if (key == "cwd") {
            runs.back().cwd = value;
        } else if (key == "env") {
            runs.back().env.push_back(value);
        } else if (key == "arg") {
            runs.back().args.push_back(value);
        } else if (key == "run-for") {
            runs.back().runFor = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        }
    }
    return true;
}

int RunGame(const GameRun& run) {
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) {
        std::perror(run.cwd.c_str());
        return -1;
    }
    for (const std::string& e : run.env) {
        size_t eq = e.find('=');
        if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    std::vector<char*> argv;
    std::string program = "tarvex";
    argv.push_back(program.data());
    std::vector<std::string> args = run.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A game run for a while is asked to quit as the harness's timeout asks it (SIGTERM).
    if (run.runFor) alarm(run.runFor);
    Builtins_Install();
    Debugger_Install();
    int code = Game_Main(static_cast<int>(argv.size() - 1), argv.data());
    alarm(0);
    for (const std::string& e : run.env) unsetenv(e.substr(0, e.find('=')).c_str());
    return code;
}

void OnAlarm(int) { std::raise(SIGTERM); }

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGALRM, OnAlarm);
    std::vector<GameRun> runs;
    if (argc != 2 || !ReadList(argv[1], runs)) {
        std::fprintf(stderr, "usage: game_sequence <list file>\n");
        return 2;
    }
    for (const GameRun& run : runs) {
        int code = RunGame(run);
        std::printf("game %s exit %d\n", run.name.c_str(), code);
        std::fflush(stdout);
        Process_ResetState();
    }
    return 0;
}
