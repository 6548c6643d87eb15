// What the player tells a game about the system it runs on: the system type (Linux), the
// kernel's version number, the user's language and region from the locale environment, and
// whether the network is up. Main thread only.
#pragma once

#include <string>

// The system type a game sees: os_linux.
constexpr double kOsLinux = 6.0;
double OS_GetType();

// A kernel release ("6.1.0-28-amd64") as major * 65536 + minor; -1 when it has no major.minor.
double OS_VersionFromRelease(const char* release);
// The running kernel's version number (uname's release, or the override).
double OS_GetVersion();
// Tests: a release text used instead of uname's (null goes back to uname).
void OS_SetReleaseOverride(const char* release);

// The language code of LC_ALL, LC_MESSAGES or LANG (the first one set) as the language table
// names it, "--" for "C", "POSIX" or a language the table lacks.
std::string OS_LanguageCode();
// The territory of the same locale ("da_DK.UTF-8" gives "DK"); "" when it names none.
std::string OS_RegionCode();

// Some interface that is up and running, not loopback, and has an address.
bool OS_IsNetworkConnected();
