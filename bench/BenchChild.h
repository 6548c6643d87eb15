// Child processes for the benchmarks that compare whole runs: each measured run lives in a process
// of its own (its heap, tables and collector state start fresh, and its peak resident memory is
// its own), reporting through a pipe; the parent reads the report and the child's resource usage.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ChildResult {
    std::string output;      // what the child wrote to the report pipe, trailing newlines cut
    long peakResidentKb = 0; // ru_maxrss of the child
    double cpuSeconds = 0;   // user and system CPU time of the child
    int status = 0;          // as waitpid reports it
};

inline std::string ReadAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    return out;
}

inline void Finish(ChildResult& r, pid_t pid) {
    rusage usage{};
    if (pid > 0) wait4(pid, &r.status, 0, &usage);
    r.peakResidentKb = usage.ru_maxrss;
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    while (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
}

// Runs body(reportFd) in a forked child whose standard output and error go to /dev/null (the
// player's consoles chatter) unless TARVEX_BENCH_VERBOSE is set; the child exits with its result.
inline ChildResult RunInChild(const std::function<int(int)>& body) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) {
        r.output = "error no pipe";
        return r;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = std::getenv("TARVEX_BENCH_VERBOSE") ? -1 : open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        _exit(body(fds[1]));
    }
    close(fds[1]);
    r.output = ReadAll(fds[0]);
    close(fds[0]);
    if (pid < 0) {
        r.output = "error fork failed";
        return r;
    }
    Finish(r, pid);
    if (r.output.empty()) r.output = "error the run crashed (status " + std::to_string(r.status) + ")";
    return r;
}

// Runs a program with these arguments; its standard output is the report.
inline ChildResult SpawnProgram(const std::vector<std::string>& args) {
    ChildResult r;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        r.output = "error no pipe";
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    r.output = ReadAll(fds[0]);
    close(fds[0]);
    if (failed) {
        r.output = "error cannot start " + args[0];
        return r;
    }
    Finish(r, pid);
    return r;
}

// Writes a report line to a pipe.
inline void Report(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) return;
}

}  // namespace bench
