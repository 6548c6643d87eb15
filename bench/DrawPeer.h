// The drawing benchmarks against their LÖVE 11 twins (draw_peers_love/): both sides draw the same
// quads into a 640 x 480 target cleared to opaque black each frame and read one pixel back per
// frame (which makes llvmpipe finish the frame on both), timed in the whole process's CPU time
// (llvmpipe's threads included; LP_NUM_THREADS, inherited by the twin, must be the same on both
// sides). Rounds alternate the two sides; each round keeps each side's best of a few runs, and
// the ratio ours / LÖVE is reported as the min and the median over the rounds. After the runs,
// a few pixels of the last frame are read back on both sides and must agree within a small
// tolerance, or the benchmark fails.
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BestOf.h"
#include "ProbedPixels.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GL_Internal.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "gfx/gl/GR_D3D_Matrix.h"

#ifndef TARVEX_BENCH_DRAW_PEERS_DIR
#error "TARVEX_BENCH_DRAW_PEERS_DIR names draw_peers_love/"
#endif

namespace drawpeer {

// The drawing benchmarks' options: --rounds N (alternating rounds, 5), --ours (no twin), and
// --profile [ANGLE] FRAMES (only our side's frames, for callgrind; ANGLE where the program turns).
struct Options {
    int rounds = 5;
    bool peer = true;
    int profileFrames = -1;
    float profileAngle = 0;
};

inline Options ReadOptions(int argc, char** argv, bool profileTakesAngle = false) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--ours") == 0) {
            o.peer = false;
        } else if (std::strcmp(argv[i], "--profile") == 0 && i + (profileTakesAngle ? 2 : 1) < argc) {
            if (profileTakesAngle) o.profileAngle = float(std::atof(argv[++i]));
            o.profileFrames = std::max(0, std::atoi(argv[++i]));
        }
    }
    return o;
}

// The colour, depth and stencil clear a frame of the player starts with, to opaque black.
inline void ClearFrame() { GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7); }

// Pixels of the screen target, rows top first.
inline std::vector<Pixel> ReadScreen(const std::vector<Probe>& probes) {
    std::vector<Pixel> out;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GL_ScreenReadFramebuffer());
    for (const Probe& p : probes) {
        uint8_t rgba[4] = {};
        glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        out.push_back(Pixel{rgba[0], rgba[1], rgba[2], rgba[3]});
    }
    return out;
}

// `frames` frames of `draw`, each cleared first, flushed and ended, one pixel read back.
inline void OursFrames(int frames, const std::function<void()>& draw) {
    const std::vector<Probe> one{{0, 0}};
    for (int f = 0; f < frames; ++f) {
        GR_D3D_BeginScene();
        ClearFrame();
        draw();
        GR_D3D_FlushBatch();
        GR_D3D_EndScene();
        ReadScreen(one);
    }
}

// CPU milliseconds per frame of OursFrames, the best of `runs` runs after a warm-up run.
inline double OursMsPerFrame(int frames, int runs, const std::function<void()>& draw) {
    return BestCpuSeconds([&] { OursFrames(frames, draw); }, runs) * 1000 / frames;
}

struct PeerRun {
    bool ok = false;
    double msPerFrame = 0;
    std::vector<Pixel> pixels;
    std::string message;
};

inline bool LoveInstalled() { return std::system("command -v love > /dev/null 2>&1") == 0; }

// One run of the twin: `love draw_peers_love SCENE FRAMES RUNS PROBES ARGS...`.
inline PeerRun RunPeer(const std::string& scene, int frames, int runs, const std::vector<Probe>& probes,
                       const std::vector<std::string>& args) {
    std::vector<std::string> argv{
        "love",           TARVEX_BENCH_DRAW_PEERS_DIR, scene, std::to_string(frames), std::to_string(runs),
        ProbeText(probes)};
    argv.insert(argv.end(), args.begin(), args.end());
    const bench::ChildResult child = bench::SpawnProgram(argv);
    PeerRun r;
    std::istringstream lines(child.output);
    std::string line;
    bool timed = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "cpu_ms_per_frame") {
            timed = bool(words >> r.msPerFrame);
        } else if (key == "pixels") {
            std::string p;
            while (words >> p) {
                Pixel px;
                if (std::sscanf(p.c_str(), "%d,%d,%d,%d", &px.r, &px.g, &px.b, &px.a) == 4)
                    r.pixels.push_back(px);
            }
        } else if (key == "error") {
            r.message = line;
        }
    }
    r.ok = timed && r.pixels.size() == probes.size() && WIFEXITED(child.status) &&
           WEXITSTATUS(child.status) == 0;
    if (!r.ok && r.message.empty())
        r.message = "LÖVE's run gave no figures (exit status " + std::to_string(child.status) + ")";
    return r;
}

struct Comparison {
    std::vector<double> ours, peer;  // ms per frame, one per round
    bool pixelsAgree = true;
    bool peerRan = true;
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Rounds of ours then LÖVE's; the pixels of ours are read after the first round's runs.
inline Comparison Compare(const char* what, int rounds, int frames, int runs,
                          const std::vector<Probe>& probes, const std::function<void()>& draw,
                          const std::string& scene, const std::vector<std::string>& args, int tolerance = 2) {
    Comparison c;
    std::vector<Pixel> oursPixels;
    for (int r = 0; r < rounds; ++r) {
        c.ours.push_back(OursMsPerFrame(frames, runs, draw));
        if (r == 0) oursPixels = ReadScreen(probes);
        const PeerRun peer = RunPeer(scene, frames, runs, probes, args);
        if (!peer.ok) {
            std::printf("  %s: %s\n", what, peer.message.c_str());
            c.peerRan = false;
            c.pixelsAgree = false;
            return c;
        }
        c.peer.push_back(peer.msPerFrame);
        if (r == 0) c.pixelsAgree = SamePixels(what, probes, oursPixels, peer.pixels, tolerance);
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < c.ours.size(); ++i) ratios.push_back(c.ours[i] / c.peer[i]);
    std::printf(
        "  %-34s ours %7.2f ms (median %7.2f), LÖVE %7.2f ms (median %7.2f) CPU per frame; ours/LÖVE min "
        "%.2f median %.2f; %zu pixels %s\n",
        what, *std::min_element(c.ours.begin(), c.ours.end()), Median(c.ours),
        *std::min_element(c.peer.begin(), c.peer.end()), Median(c.peer),
        *std::min_element(ratios.begin(), ratios.end()), Median(ratios), probes.size(),
        c.pixelsAgree ? "agree" : "DIFFER");
    return c;
}

// Writes a texture for the twin: "W H", a newline, then the RGBA rows top first.
inline bool WriteTexture(const std::string& path, int w, int h, const uint8_t* rgba) {
    std::ofstream out(path, std::ios::binary);
    out << w << ' ' << h << '\n';
    out.write(reinterpret_cast<const char*>(rgba), std::streamsize(size_t(w) * size_t(h) * 4));
    return bool(out);
}

}  // namespace drawpeer
