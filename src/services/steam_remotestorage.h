// Cloud files and screenshots on the Steam client. Cloud names are Steam's own and pass through;
// local files (the source of steam_file_write_file, the screenshot handed to Steam's library) are
// found in the save area first, then in the bundle area. A share's outcome shows only in the
// debug console. The screenshot key is hooked from the start to the shutdown, and each press
// (several count as one until asked) is kept for the game to ask about.
// Main thread only. Every operation expects Steam initialised and the interface it calls present
// (the builtins check both).
// Invariants: share handlers waiting for their result are owned by this module and freed by the
// shutdown; the screenshot holder exists from Steam_Screenshots_Init to Steam_Screenshots_Shutdown.
#pragma once

#include <cstdint>
#include <string>

// ---- feature stops and start (handed to the binding; cloud files need no start) ----
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();

// ---- cloud files ----
// Forgets the cloud copy, writes at most the data's own length (a negative size writes nothing)
// and syncs the file to every platform; whether Steam took the write.
bool Steam_FileWrite(const char* name, const char* data, int32_t size);
// The same with a local file's whole contents; false (and logged) when it is in neither area or
// does not open.
bool Steam_FileWriteFile(const char* name, const char* local);
// The file's text up to its first zero byte; empty when missing, empty or short.
std::string Steam_FileRead(const char* name);
// Asks Steam to share the file; whether the request went out.
bool Steam_FileShare(const char* name);

// ---- screenshots ----
// Whether the key was pressed since the last question (the press is then used up).
bool Steam_IsScreenshotRequested();
// Hands the local file to Steam's library; Steam's handle, or -1 when the file is in neither area.
int64_t Steam_SendScreenshot(const char* file, int32_t width, int32_t height);
