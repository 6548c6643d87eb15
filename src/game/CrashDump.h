// Crash handling for runs with "-minidump", "-fullminidump" or "-headless": a handler for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, running on its own stack, prints the headless
// exception report, writes a text crash report (signal, address, backtrace, the last script call
// stack; a full dump adds the memory map) to "<dir>/<new UUID>.dmp" and ends the process with
// exit code 1. Everything the handler needs is prepared at install time; the handler itself uses
// only async-signal-safe calls (open, read, write, mkdir, close, _exit, backtrace_symbols_fd).
#pragma once

#include <cstddef>

// Installs (or re-installs with new settings) the handler. `directory` is the "-minidumpdir"
// value; empty means the save-area root, and without one the working directory.
void CrashDump_Install(bool fullDump, const char* directory);
bool CrashDump_Installed();
// The save-area root, used when no "-minidumpdir" was given.
void CrashDump_SetDefaultDirectory(const char* directory);

// The script call stack and the running code entry's name, kept current by the virtual machine
// as plain text (lines separated by '\n') so that the handler can print them without allocating.
void CrashDump_SetScriptStack(const char* text);
void CrashDump_SetFailingFunction(const char* name);

// The dump file's path for a directory and a UUID text: one separator between them, none added
// when the directory already ends in '/' or '\'. Writes at most `capacity` bytes (terminated);
// returns false when it does not fit.
bool CrashDump_FilePath(char* out, size_t capacity, const char* directory, const char* uuid);

// A new random (version 4) UUID as 36 lower-case characters plus the terminator, from
// /dev/urandom; async-signal-safe.
void CrashDump_NewUuid(char out[37]);
