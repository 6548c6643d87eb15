/*
 * Runs a dialog program as a child process and collects its standard output and exit status.
 * Zenity_Start opens the pipe and spawns the child, Zenity_Poll then drains and reaps it, and
 * Zenity_Wait repeats that poll until the end. The ZenityChild record carries all state between
 * calls, and its finished flag makes later polls and kills do nothing.
 */
#include "platform/Zenity.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace {

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    size_t start = 0;
    // The test includes the end of the string, so an empty entry, even after a trailing colon, is
    // searched as the current directory, as is an empty PATH.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string full = end > start ? dirs.substr(start, end - start) : std::string(".");
        full += '/';
        full += program;
        struct stat st {};
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Reads until the pipe is empty or closed. This relies on the non-blocking mode set in
// Zenity_Start; otherwise the read after the last data would stall the caller.
void Drain(ZenityChild& child) {
    if (child.fd < 0) return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(child.fd, chunk, sizeof chunk);
        if (n > 0) {
            child.output.append(chunk, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {  // every writer has gone
            close(child.fd);
            child.fd = -1;
        }
        return;
    }
}

// The last output can arrive between the previous drain and the exit, so the pipe is read once
// more. It is then closed even if another process still holds the write end.
void Reaped(ZenityChild& child, int status) {
    child.pid = -1;
    Drain(child);
    if (child.fd >= 0) {
        close(child.fd);
        child.fd = -1;
    }
    child.finished = true;
    child.confirmed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool Zenity_Available() { return HasDisplay() && OnPath("zenity"); }

bool Zenity_Start(ZenityChild& child, const std::vector<std::string>& args) {
    // The old pid and descriptor are overwritten without being released, so a record whose child
    // still runs must be waited for or killed first.
    child = ZenityChild{};
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made on its standard output
    // does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        child.finished = true;
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>("zenity"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read end would never report that every writer
    // has gone.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        child.finished = true;
        return false;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.fd = fds[0];
    return true;
}

bool Zenity_Poll(ZenityChild& child) {
    if (child.finished) return true;
    if (child.pid < 0) {
        child.finished = true;
        return true;
    }
    Drain(child);  // a child must never block on a full pipe
    int status = 0;
    const pid_t r = waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) {
        Reaped(child, status);
    } else if (r < 0 && errno != EINTR) {
        child.pid = -1;
        // This is the wait status of a normal exit with code 1, so Reaped leaves confirmed false.
        Reaped(child, 1 << 8);  // lost: cancelled
    }
    return child.finished;
}

void Zenity_Wait(ZenityChild& child, void (*pump)()) {
    while (!Zenity_Poll(child)) {
        if (pump) pump();
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void Zenity_Kill(ZenityChild& child) {
    if (child.finished) return;
    if (child.pid > 0) {
        // The child has not been reaped yet, so its pid cannot have passed to another process. The
        // blocking wait that follows leaves no zombie.
        kill(child.pid, SIGKILL);
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    child.pid = -1;
    if (child.fd >= 0) close(child.fd);
    child.fd = -1;
    child.finished = true;
    child.confirmed = false;
    child.output.clear();
}

std::string Zenity_Answer(const ZenityChild& child) {
    std::string answer = child.output;
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

// One pass over the input, so the ampersands that the escapes add are not escaped again.
std::string Zenity_EscapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}
