// Data-file load against plain reads: a synthetic file of about 200 MB (LoadFixture.h, written
// by gamepack's library) is loaded by the real player binary, timed from its process start to the
// first step of the first room (the marker instance prints a line there and ends the game); the
// references read the same file in the same run, each in a fresh process: a private read-only
// mapping of the file with one byte of every page read (the player maps the file the same way and
// touches at most every page, so this is the floor of a mapping loader), read() into one
// allocation (what a loader that copies the file pays), and `cat FILE > /dev/null`. The page
// cache is warm for all (one read before the timing). Best and median of N runs each, wall and CPU
// time (user and system, of the child), bandwidths, the ratios of the player's time to the
// mapping's, and the player's peak resident memory against the file size.
// Usage: bench_load [--reps N] [--file PATH] [--keep] [--player PATH] [--scale F]
//                   [--sprites N] [--rooms N] [--code N] [--strings N] (counts of the fixture)
// bench_load --check: a tiny fixture, the player runs it to the first step (no timing).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "LoadFixture.h"

namespace {

int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Run {
    double seconds = -1;  // < 0: failed
    double cpuSeconds = 0;
    long peakKb = 0;
    std::string why;
};

// The player on the file: seconds from its start to the marker line on its standard output.
Run RunPlayer(const std::string& player, const std::string& file, const std::string& work) {
    Run r;
    const std::string log = work + "/output.log";
    std::vector<std::string> args = {player, "-game", file, "-output", log};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + work + "/data-home"};
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("SDL_VIDEODRIVER=", 0) && v.rfind("SDL_AUDIODRIVER=", 0) && v.rfind("XDG_DATA_HOME=", 0)) env.push_back(v);
    }
    std::vector<char*> envp;
    for (const std::string& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        r.why = "no pipe";
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int64_t start = NowNs();
    const int failed = posix_spawn(&pid, player.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed) {
        close(fds[0]);
        r.why = "cannot start " + player;
        return r;
    }
    // Lines as they come: the time is taken when the marker's line arrives.
    std::string pending, seen;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
        pending.append(buffer, size_t(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (r.seconds < 0 && line == bench::kFirstStepLine) r.seconds = double(NowNs() - start) / 1e9;
            if (seen.size() < 2000) seen += line + "\n";
        }
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.peakKb = usage.ru_maxrss;
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (r.seconds < 0) r.why = "no first step (status " + std::to_string(status) + "); output began:\n" + seen;
    return r;
}

// `body` in a process of its own, timed from before the fork to its end; its report must begin
// with "ok".
Run TimedChild(const std::function<int(int)>& body) {
    Run r;
    const int64_t start = NowNs();
    const auto child = bench::RunInChild(body);
    r.seconds = double(NowNs() - start) / 1e9;
    r.peakKb = child.peakResidentKb;
    r.cpuSeconds = child.cpuSeconds;
    if (child.output.rfind("ok", 0) != 0) {
        r.seconds = -1;
        r.why = child.output;
    }
    return r;
}

// read() of the whole file into one fresh allocation.
Run RunRead(const std::string& file) {
    return TimedChild([&](int fd) {
        const int in = open(file.c_str(), O_RDONLY);
        struct stat st {};
        if (in < 0 || fstat(in, &st) != 0) return 1;
        auto* data = static_cast<char*>(std::malloc(size_t(st.st_size) + 1));
        size_t total = 0;
        ssize_t n;
        while (data && total < size_t(st.st_size) && (n = read(in, data + total, size_t(st.st_size) - total)) > 0)
            total += size_t(n);
        close(in);
        bench::Report(fd, total == size_t(st.st_size) ? "ok" : "short");
        return 0;
    });
}

// A private read-only mapping of the file with one byte of every page read.
Run RunMap(const std::string& file) {
    return TimedChild([&](int fd) {
        const int in = open(file.c_str(), O_RDONLY);
        struct stat st {};
        if (in < 0 || fstat(in, &st) != 0) return 1;
        const size_t size = size_t(st.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
        close(in);
        if (mapped == MAP_FAILED) return 1;
        const auto* bytes = static_cast<const volatile unsigned char*>(mapped);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        unsigned sum = 0;
        for (size_t at = 0; at < size; at += page) sum += bytes[at];
        munmap(mapped, size);
        bench::Report(fd, "ok " + std::to_string(sum));  // the sum reported, so the reads stay
        return 0;
    });
}

Run RunCat(const std::string& file) {
    Run r;
    const char* argv[] = {"cat", file.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int64_t start = NowNs();
    const int failed = posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 1;
    if (!failed) waitpid(pid, &status, 0);
    r.seconds = double(NowNs() - start) / 1e9;
    if (failed || status != 0) {
        r.seconds = -1;
        r.why = "cat failed";
    }
    return r;
}

struct Summary {
    double best = 0, median = 0, bestCpu = 0;
    long peakKb = 0;
    std::string why;
};

template <typename F>
Summary Repeat(int reps, F run) {
    std::vector<double> times, cpu;
    Summary s;
    for (int i = 0; i < reps; ++i) {
        const Run r = run();
        if (r.seconds < 0) {
            s.why = r.why;
            return s;
        }
        times.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        s.peakKb = std::max(s.peakKb, r.peakKb);
    }
    std::sort(times.begin(), times.end());
    s.best = times.front();
    s.median = times[times.size() / 2];
    s.bestCpu = *std::min_element(cpu.begin(), cpu.end());
    return s;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 5;
    bool keep = false, check = false;
    double scale = 1;
    std::string file, player = TARVEX_PLAYER;
    bench::LoadFixtureSize size;
    const bench::LoadFixtureSize tiny = {20, 4, 3, 5, 6, 16, 2, 50};
    std::vector<std::pair<int32_t*, int32_t>> counts;  // asked-for counts, applied after the scale
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--reps" && more) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--file" && more) file = argv[++i];
        else if (a == "--player" && more) player = argv[++i];
        else if (a == "--scale" && more) scale = std::atof(argv[++i]);
        else if (a == "--keep") keep = true;
        else if (a == "--sprites" && more) counts.push_back({&size.sprites, std::atoi(argv[++i])});
        else if (a == "--rooms" && more) counts.push_back({&size.rooms, std::atoi(argv[++i])});
        else if (a == "--code" && more) counts.push_back({&size.codeEntries, std::atoi(argv[++i])});
        else if (a == "--strings" && more) counts.push_back({&size.extraStrings, std::atoi(argv[++i])});
        else if (a == "--check") check = true;
        else {
            std::fprintf(stderr, "usage: bench_load [--reps N] [--file PATH] [--keep] [--player PATH] [--scale F] | --check\n");
            return 2;
        }
    }
    char workTemplate[] = "/tmp/tarvex_load_XXXXXX";
    const char* work = mkdtemp(workTemplate);
    if (!work) {
        std::fprintf(stderr, "bench_load: no work folder\n");
        return 1;
    }
    if (check) {
        size = tiny;
        reps = 1;
    } else if (scale != 1) {
        auto s = [scale](int32_t v) { return std::max<int32_t>(2, int32_t(std::lround(v * scale))); };
        size.codeEntries = s(size.codeEntries);
        size.rooms = s(size.rooms);
        size.sprites = s(size.sprites);
        size.extraStrings = s(size.extraStrings);
    }
    for (const auto& [field, value] : counts) *field = std::max<int32_t>(field == &size.sprites || field == &size.extraStrings ? 0 : 2, value);
    const bool made = file.empty();
    if (made) {
        file = std::string(work) + "/load.win";
        const int64_t start = NowNs();
        // Written by a child process: the generator's heap would otherwise stay in this process,
        // and the children started from it (the player, the plain read) would count it in their
        // peak resident memory until they exec or exit.
        const auto written = bench::RunInChild([&](int fd) {
            const bool ok = WriteFile(file, bench::BuildLoadFixture(size));
            bench::Report(fd, ok ? "ok" : "failed");
            return ok ? 0 : 1;
        });
        if (written.output != "ok") {
            std::fprintf(stderr, "bench_load: cannot write %s\n", file.c_str());
            return 1;
        }
        if (!check) std::printf("fixture written in %.1f s: %s\n", double(NowNs() - start) / 1e9, file.c_str());
    }
    struct stat st {};
    stat(file.c_str(), &st);
    const double mb = double(st.st_size) / (1024.0 * 1024.0);

    int status = 0;
    if (check) {
        const Run r = RunPlayer(player, file, work);
        std::printf("%s\n", r.seconds >= 0 ? "ok: the player reached the first step" : r.why.c_str());
        status = r.seconds >= 0 ? 0 : 1;
    } else {
        RunCat(file);  // the page cache warm for everyone
        std::printf("file: %.1f MB (%d code entries, %d rooms of %d instances, %d sprites of %d frames %dx%d with masks, "
                    "%d extra strings); best and median of %d runs\n",
                    mb, size.codeEntries, size.rooms, size.instancesPerRoom, size.sprites, size.spriteFrames,
                    size.spriteSide, size.spriteSide, size.extraStrings, reps);
        const Summary cat = Repeat(reps, [&] { return RunCat(file); });
        // The three sides in turn, so a slow spell of the machine falls on all of them.
        Summary plain, mapped, ours;
        {
            std::vector<Run> reads, maps, players;
            for (int i = 0; i < reps; ++i) {
                reads.push_back(RunRead(file));
                maps.push_back(RunMap(file));
                players.push_back(RunPlayer(player, file, work));
            }
            auto from = [](const std::vector<Run>& runs) {
                size_t k = 0;
                return Repeat(int(runs.size()), [&] { return runs[k++]; });
            };
            plain = from(reads);
            mapped = from(maps);
            ours = from(players);
        }
        // The player's own start-up (SDL, the OpenGL context on llvmpipe, the builtins) on a file
        // of almost nothing: what the load adds is measured against it.
        const std::string idleFile = std::string(work) + "/tiny.win";
        const auto idleWritten = bench::RunInChild([&](int fd) {
            bench::Report(fd, WriteFile(idleFile, bench::BuildLoadFixture(tiny)) ? "ok" : "failed");
            return 0;
        });
        Summary idle;
        if (idleWritten.output == "ok") idle = Repeat(reps, [&] { return RunPlayer(player, idleFile, work); });
        else idle.why = "cannot write the tiny file";
        std::printf("%-34s %10s %10s %10s %12s %10s\n", "run", "best ms", "median ms", "CPU ms", "best MB/s", "peak MB");
        auto row = [&](const char* name, const Summary& s, bool ofTheFile = true) {
            if (!s.why.empty()) {
                std::printf("%-34s failed: %s\n", name, s.why.c_str());
                status = 1;
                return;
            }
            char bandwidth[32] = "-", peak[32] = "-";
            if (ofTheFile) std::snprintf(bandwidth, sizeof bandwidth, "%.0f", mb / s.best);
            if (s.peakKb > 0) std::snprintf(peak, sizeof peak, "%.1f", double(s.peakKb) / 1024.0);
            char cpu[32] = "-";
            if (s.bestCpu > 0) std::snprintf(cpu, sizeof cpu, "%.1f", s.bestCpu * 1e3);
            std::printf("%-34s %10.1f %10.1f %10s %12s %10s\n", name, s.best * 1e3, s.median * 1e3, cpu, bandwidth, peak);
        };
        row("cat FILE > /dev/null", cat);
        row("mapping, every page read", mapped);
        row("read() into memory", plain);
        row("tarvex: start to first step", ours);
        row("tarvex on a tiny file (start-up)", idle, false);
        if (ours.why.empty() && mapped.why.empty() && idle.why.empty()) {
            std::printf("tarvex / mapping: wall %.2f, CPU %.2f; without the start-up: wall %.2f, CPU %.2f\n",
                        ours.best / mapped.best, ours.bestCpu / std::max(1e-9, mapped.bestCpu),
                        std::max(0.0, ours.best - idle.best) / mapped.best,
                        std::max(0.0, ours.bestCpu - idle.bestCpu) / std::max(1e-9, mapped.bestCpu));
        }
        if (ours.why.empty() && plain.why.empty() && idle.why.empty()) {
            std::printf("tarvex bandwidth / read() bandwidth: %.2f (goal >= 0.5); without the start-up: %.2f\n",
                        plain.best / ours.best, plain.best / std::max(1e-9, ours.best - idle.best));
            std::printf("peak memory / file size: %.2f (goal <= 1.3); above the start-up's peak: %.2f\n",
                        double(ours.peakKb) / 1024.0 / mb, double(ours.peakKb - idle.peakKb) / 1024.0 / mb);
        }
    }
    if (made && !keep) std::remove(file.c_str());
    else if (made) std::printf("kept %s\n", file.c_str());
    const std::string rm = std::string("rm -rf '") + work + "'";
    if (!(made && keep) && std::system(rm.c_str()) != 0) return 1;
    return status;
}
