// The program entry and the restart loop. One pass chooses the game file, parses the command
// line, installs crash handling, runs start-up, drives the frame loop, and shuts everything down;
// when the game named a successor with "-exit", the next pass runs it in the same process with
// the command line -game "<path>". Also owns the message pump, the scheduler-resolution
// bookkeeping, the executable, game-directory and save-area paths and the one-time '@' file
// relocation. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The entry with the UTF-8 command line; returns the process exit code.
int WinMain(const char* commandLine);
// main(argc, argv): rebuilds the command line text from the argument vector and runs WinMain.
int Game_Main(int argc, char** argv);

// The command line the next pass parses.
std::string& Game_CommandLineText();

// Drains the message queue on the main thread (elsewhere returns at once). A quit request
// (SIGINT or SIGTERM, this platform's WM_QUIT) clears the running flag and sets the quit flag.
int ProcessMessages();
void PostQuitToMainWindow();

// Timer resolution: bookkeeping of the period and the sleep margin (the clock needs no setting).
void SetSchedulerResolution(int32_t periodMs);
int32_t GetSchedulerResolution();
// Ends a period that is set (process exit).
void EndSchedulerResolution();

// Executable path from /proc/self/exe, computed once.
const std::string& GetExecutablePath();
// The executable's directory with a trailing '/'.
std::string GetExecutableDirectory();
// The game path up to its last '/' (or '\'), with that separator; "./" for a path without one.
const std::string& GetGameDirectory();
// The save-area root: "<data folder>/<project name>/", empty while the project name is empty.
const std::string& GetSavePrePend();
// Forgets the per-game cached paths (the run-globals release).
void Game_ForgetPaths();

// After a pass: when "-exit" named a game, the next command line runs it.
void PrepareNextGame();

// "Error type %d at %s line %d in %s" to standard output, then exit code 1.
[[noreturn]] void RuntimeCheckErrorCallback(int errorType, const char* file, int line, const char* module);

// ---- '@' relocation ----
// Moves every plain, writable, visible file of `directory` whose name holds '@' to the path the
// name spells with '@' as separator, creating the directories. Names with an empty, "." or ".."
// segment, names of 2,048 bytes or more, and targets that already exist are left alone.
// Returns the number of files moved.
int RelocateAtFiles(const char* directory);
// The relocation runs only when the working directory is the game's or the executable's
// directory (compared as real paths).
bool AtRelocationAllowed(const char* workingDirectory, const char* gameDirectory, const char* executableDirectory);
