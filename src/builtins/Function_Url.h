// The URL, digest and base64 builtins. A URL is opened by handing it to xdg-open as the one
// argument of the program (never through a shell); digests are lower-case hexadecimal.
#pragma once

#include <string>

// Registers url_open and its kin, the MD5/SHA-1 digests and base64 (with their Ondrel_ names).
void Builtins_RegisterUrlHash();
// The same in the platform registration's two groups: URLs, then digests and base64.
void Builtins_RegisterUrls();
void Builtins_RegisterEncodings();

// Starts the system's URL opener on the URL after folding backslashes to slashes and collapsing
// repeated slashes (the two after a scheme's colon stay). 0 when started; otherwise the reason
// goes to the debug console, "Could not launch openUrl" is raised, and 1 is the result when the
// raise returns (errors suppressed).
double OpenURL(const char* url);

// The URL form OpenURL hands over (exposed for tests).
std::string Url_Normalise(const char* url);
// "file://" + the absolute path, percent-encoded outside the unreserved characters and '/'.
std::string Url_FromPath(const char* absolutePath);
