// The system's own dialogs, shown by a zenity child process. The child gets an argument vector
// (never a shell line: a text with quotes, spaces or dashes stays one argument) and writes its
// answer to a pipe that the player reads without blocking. Only with a display and zenity on
// PATH can a dialog be shown at all; without them callers answer at once as if cancelled.
// Main thread only.
#pragma once

#include <string>
#include <vector>

struct ZenityChild {
    int pid = -1;        // -1 when nothing runs
    int fd = -1;         // the read end of the answer pipe
    std::string output;  // what the child wrote so far
    bool finished = false;
    bool confirmed = false;  // exit status 0: OK or Yes
};

// A display (DISPLAY or WAYLAND_DISPLAY not empty) and an executable "zenity" on PATH.
bool Zenity_Available();

// Starts "zenity" with the arguments (each one element of the vector, "--name=value"). False
// when the child could not be started; the child then counts as finished and not confirmed.
bool Zenity_Start(ZenityChild& child, const std::vector<std::string>& args);

// Reads what the child wrote and reaps it without waiting; true once it has finished. A child
// that was killed or failed counts as not confirmed.
bool Zenity_Poll(ZenityChild& child);

// Waits for the child, calling the pump (may be null) between short sleeps.
void Zenity_Wait(ZenityChild& child, void (*pump)());

// Ends a running child (shut-down with a dialog open) and reaps it; it counts as cancelled.
void Zenity_Kill(ZenityChild& child);

// The answer of a finished child: its output less one final line feed.
std::string Zenity_Answer(const ZenityChild& child);

// The text as zenity's markup shows it as typed: '&', '<' and '>' escaped.
std::string Zenity_EscapeMarkup(const std::string& text);
