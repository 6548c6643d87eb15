// Sprites per frame at 60 frames per second: N moving 32 x 32 sprites cut from one texture page,
// alpha-blended, in a 640 x 480 window, both sides headless under SDL's offscreen driver on the
// same OpenGL driver (llvmpipe on the build machines), in one run:
// - ours: draw/draw.gp packed by gamepack and run by the player (instances with speeds, turned
//   back at the edges by their step event, drawn by the room's default drawing);
// - LÖVE 11 (Debian `love`): draw/love/, the same scene through one SpriteBatch refilled every
//   frame, its sprites moved by a Lua loop, drawn into a canvas that is drawn onto the screen and
//   read back by one pixel, so that llvmpipe finishes every frame (the player's copy to the
//   window does that for ours).
// Both sides draw the same picture: the sprites' places and speeds come from one integer generator
// written the same way on both sides, in whole pixels, drawn in the same order. At the end of each
// run both read back the pixels at kProbes of the picture after the same number of moves; for
// every count both sides ran, the pixels must agree within 2 per colour channel, or the program
// prints each differing pixel with both values and exits 1.
// Each trial runs one side with N sprites unpaced for `--frames` frames, takes the mean time
// between frames after the first tenth, and keeps the lowest mean of `--runs` runs (the machine is
// shared: the lowest is the one the other processes disturbed least). The largest N whose time
// stays within 1/60 s is found by doubling from 1,000 and then halving the gap to 3 %. Prints both counts,
// ours/LÖVE and draw calls per frame. Options: --frames N (90), --runs N (2), --count N (one trial per side
// at N, no search), --only ours|love,
// --love PATH, --player PATH (another build of the player, to compare two builds).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ProbedPixels.h"

extern char** environ;

namespace {

constexpr double kFrameBudgetUs = 1e6 / 60.0;
constexpr int kTolerance = 2;  // per colour channel, as the other drawing benchmarks allow

// Spread over the window, its edges included; with a thousand sprites or more most fall where
// several overlap, so the drawing order and the blending show.
const std::vector<drawpeer::Probe> kProbes{{40, 30},   {600, 450}, {320, 240}, {123, 357},
                                           {517, 101}, {250, 420}, {410, 180}, {17, 470}};

struct Trial {
    bool ok = false;
    double meanUs = 0;
    double drawCalls = -1;                // per frame; -1 when the side did not say
    std::vector<drawpeer::Pixel> pixels;  // at kProbes, after the last frame
};

std::string g_work;
std::string g_love = "love";
std::string g_player = TARVEX_PLAYER;
int g_frames = 90;
int g_runs = 2;

// Runs argv with `extra` added to the environment, standard output into `out`; the exit status.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& extra, const std::string& out) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& x : extra) env.push_back(x);
    std::vector<char*> a, v;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) v.push_back(const_cast<char*>(s.c_str()));
    v.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, a[0], &files, nullptr, a.data(), v.data()) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&files);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The mean of the "frame N" lines after the first tenth. Not the median: a driver that queues
// frames (llvmpipe does, for LÖVE as for us) returns from most presents at once and makes a later
// one wait for all the queued work, so only the mean is the time a frame takes.
bool MeanFrame(const std::vector<std::string>& lines, double* mean) {
    std::vector<double> us;
    for (const std::string& l : lines) {
        double t = 0;
        if (std::sscanf(l.c_str(), "frame %lf", &t) == 1) us.push_back(t);
    }
    if (us.size() < 10) return false;
    double sum = 0;
    for (size_t i = us.size() / 10; i < us.size(); ++i) sum += us[i];
    *mean = sum / double(us.size() - us.size() / 10);
    return true;
}

Trial Ours(int n) {
    Trial t;
    const std::string out = g_work + "/ours.log", debug = g_work + "/ours_debug.log";
    std::remove(out.c_str());
    std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen",
                                 "SDL_AUDIODRIVER=dummy",
                                 "XDG_DATA_HOME=" + g_work,
                                 "TARVEX_BENCH_SPRITES=" + std::to_string(n),
                                 "TARVEX_BENCH_FRAMES=" + std::to_string(g_frames),
                                 "TARVEX_BENCH_PROBES=" + std::to_string(kProbes.size())};
    for (size_t i = 0; i < kProbes.size(); ++i) {
        env.push_back("TARVEX_BENCH_PROBE_X" + std::to_string(i) + "=" + std::to_string(kProbes[i].x));
        env.push_back("TARVEX_BENCH_PROBE_Y" + std::to_string(i) + "=" + std::to_string(kProbes[i].y));
    }
    Run({g_player, "-game", g_work + "/data.win", "-output", out, "-debugoutput", debug}, env,
        g_work + "/ours_stdout.log");
    const std::vector<std::string> lines = Lines(out);
    t.ok = MeanFrame(lines, &t.meanUs);
    // "pixel X Y ABGR": the game's colour value, alpha in the top byte, red in the lowest.
    for (const std::string& l : lines) {
        int x = 0, y = 0;
        double abgr = 0;
        if (std::sscanf(l.c_str(), "pixel %d %d %lf", &x, &y, &abgr) != 3) continue;
        const auto c = static_cast<uint32_t>(abgr);
        t.pixels.push_back({int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24)});
    }
    long long calls = -1, frames = 0;
    for (const std::string& l : Lines(debug)) {
        std::sscanf(l.c_str(), "Main loop ended after %lld frames.", &frames);
        std::sscanf(l.c_str(), "Draw calls made: %lld", &calls);
    }
    if (calls >= 0 && frames > 0) t.drawCalls = double(calls) / double(frames);
    return t;
}

Trial Love(int n) {
    Trial t;
    const std::string out = g_work + "/love.log";
    Run({g_love, TARVEX_BENCH_DRAW_DIR "/love", TARVEX_BENCH_DRAW_DIR "/ball.png", std::to_string(n),
         std::to_string(g_frames), drawpeer::ProbeText(kProbes)},
        {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null"}, out);
    const std::vector<std::string> lines = Lines(out);
    t.ok = MeanFrame(lines, &t.meanUs);
    for (const std::string& l : lines) {
        std::sscanf(l.c_str(), "drawcalls %lf", &t.drawCalls);
        if (l.rfind("pixels ", 0) != 0) continue;
        std::istringstream words(l.substr(7));
        for (std::string w; words >> w;) {
            drawpeer::Pixel p;
            if (std::sscanf(w.c_str(), "%d,%d,%d,%d", &p.r, &p.g, &p.b, &p.a) == 4) t.pixels.push_back(p);
        }
    }
    return t;
}

struct Result {
    int count = 0;
    Trial at;
};

// The largest count whose mean frame fits the budget (0 when even 250 does not or the side
// cannot run).
Result Search(const char* name, const std::function<Trial(int)>& once) {
    auto trial = [&](int n) {
        Trial best;
        for (int r = 0; r < g_runs; ++r) {
            const Trial t = once(n);
            if (t.ok && (!best.ok || t.meanUs < best.meanUs)) best = t;
        }
        return best;
    };
    auto fits = [&](int n, Trial* t) {
        *t = trial(n);
        std::printf("  %-4s %7d sprites: %s%9.0f us per frame\n", name, n, t->ok ? "" : "(failed) ",
                    t->meanUs);
        std::fflush(stdout);
        return t->ok && t->meanUs <= kFrameBudgetUs;
    };
    Result r;
    Trial t;
    int lo = 0, hi = 0;
    int n = 1000;
    if (fits(n, &t)) {
        r = {n, t};
        for (lo = n; hi == 0 && lo < 4000000;) {
            if (fits(lo * 2, &t)) {
                lo *= 2;
                r = {lo, t};
            } else {
                hi = lo * 2;
            }
        }
    } else {
        if (!t.ok) return r;
        hi = n;
        for (lo = n / 2; lo >= 250 && !fits(lo, &t); lo /= 2) hi = lo;
        if (lo < 250) return r;
        r = {lo, t};
    }
    while (hi > 0 && hi - lo > std::max(lo / 32, 25)) {
        const int mid = lo + (hi - lo) / 2;
        if (fits(mid, &t)) {
            lo = mid;
            r = {mid, t};
        } else {
            hi = mid;
        }
    }
    return r;
}

void Report(const char* name, const Result& r) {
    if (r.count == 0) {
        std::printf("%-5s did not run or missed 60 fps at 250 sprites\n", name);
        return;
    }
    std::printf("%-5s %7d sprites at 60 fps (mean frame %.2f ms), ", name, r.count, r.at.meanUs / 1000.0);
    if (r.at.drawCalls >= 0)
        std::printf("%.1f draw calls per frame\n", r.at.drawCalls);
    else
        std::printf("draw calls not reported\n");
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--frames")
            g_frames = std::max(20, std::atoi(argv[i + 1]));
        else if (k == "--runs")
            g_runs = std::max(1, std::atoi(argv[i + 1]));
        else if (k == "--count")
            count = std::atoi(argv[i + 1]);
        else if (k == "--only")
            only = argv[i + 1];
        else if (k == "--love")
            g_love = argv[i + 1];
        else if (k == "--player")
            g_player = argv[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: bench_draw [--frames N] [--runs N] [--count N] [--only ours|love] [--love "
                         "PATH] [--player PATH]\n");
            return 2;
        }
    }
    char dir[] = "/tmp/tarvex_bench_drawXXXXXX";
    if (!mkdtemp(dir)) return 1;
    g_work = dir;
    if (Run({TARVEX_GAMEPACK, TARVEX_BENCH_DRAW_DIR "/draw.gp", "-o", g_work + "/data.win"}, {},
            "/dev/null") != 0) {
        std::fprintf(stderr, "gamepack could not pack %s/draw.gp\n", TARVEX_BENCH_DRAW_DIR);
        return 1;
    }
    std::printf(
        "draw: 32 x 32 alpha-blended sprites from one texture page, 640 x 480, offscreen; mean of %d "
        "frames\n",
        g_frames - g_frames / 10 - 1);
    const bool ours = only.empty() || only == "ours", love = only.empty() || only == "love";
    // The pixels each side read back after its first run at a count, by count.
    std::map<int, std::vector<drawpeer::Pixel>> oursPixels, lovePixels;
    auto record = [](std::map<int, std::vector<drawpeer::Pixel>>& seen, int n, const Trial& t) {
        if (t.ok && !seen.count(n)) seen[n] = t.pixels;
        return t;
    };
    auto oursRecorded = [&](int n) { return record(oursPixels, n, Ours(n)); };
    auto loveRecorded = [&](int n) { return record(lovePixels, n, Love(n)); };
    int status = 0;
    if (count > 0) {
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? !ours : !love) continue;
            const Trial t = side == 0 ? oursRecorded(count) : loveRecorded(count);
            std::printf("%-5s %7d sprites: %s%.2f ms per frame, %.1f draw calls per frame\n",
                        side == 0 ? "ours" : "love", count, t.ok ? "" : "(failed) ", t.meanUs / 1000.0,
                        t.drawCalls);
        }
    } else {
        Result o, l;
        if (ours) o = Search("ours", oursRecorded);
        if (love) l = Search("love", loveRecorded);
        if (ours) Report("ours", o);
        if (love) Report("love", l);
        if (ours && love && l.count > 0) std::printf("ours/love  %.2f\n", double(o.count) / double(l.count));
        if (love && l.count == 0)
            std::printf("love: Debian package love, started as `%s` with SDL_VIDEODRIVER=offscreen\n",
                        g_love.c_str());
    }
    // Every count both sides ran: the same picture, probe by probe.
    int compared = 0;
    for (const auto& [n, pixels] : oursPixels) {
        const auto peer = lovePixels.find(n);
        if (peer == lovePixels.end()) continue;
        ++compared;
        const std::string what = std::to_string(n) + " sprites";
        if (!drawpeer::SamePixels(what.c_str(), kProbes, pixels, peer->second, kTolerance)) status = 1;
    }
    if (compared > 0)
        std::printf("pixels: %zu probes at %d count%s both sides ran: %s\n", kProbes.size(), compared,
                    compared == 1 ? "" : "s", status == 0 ? "agree" : "DIFFER");
    return status;
}
