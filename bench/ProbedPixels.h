// Probed pixels of a drawing benchmark and its LÖVE 11 twin, and their comparison: a few pixels
// of the last frame read back on both sides must agree within a small tolerance. No OpenGL here:
// bench_draw reads both sides' pixels from the programs' output.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace drawpeer {

struct Probe {
    int x, y;
};

struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

// "x:y,x:y,...", as the twins read their probes.
inline std::string ProbeText(const std::vector<Probe>& probes) {
    std::string text;
    for (const Probe& p : probes)
        text += (text.empty() ? "" : ",") + std::to_string(p.x) + ":" + std::to_string(p.y);
    return text;
}

// Compares the probed pixels' colours; prints each mismatch. True when every colour channel is
// within tolerance. Alpha is left out: the player blends alpha with the colour's factors (as the
// device does without a separate alpha blend), LÖVE with its own, and the screen's alpha is never
// shown.
inline bool SamePixels(const char* what, const std::vector<Probe>& probes, const std::vector<Pixel>& ours,
                       const std::vector<Pixel>& peer, int tolerance) {
    bool same = ours.size() == peer.size() && ours.size() == probes.size();
    if (!same)
        std::printf("  %s: %zu probes, ours read %zu pixels, LÖVE %zu\n", what, probes.size(), ours.size(),
                    peer.size());
    for (size_t i = 0; i < ours.size() && i < peer.size() && i < probes.size(); ++i) {
        const Pixel& a = ours[i];
        const Pixel& b = peer[i];
        const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        if (d > tolerance) {
            std::printf("  %s: pixel (%d, %d) ours %d,%d,%d,%d, LÖVE's %d,%d,%d,%d\n", what, probes[i].x,
                        probes[i].y, a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a);
            same = false;
        }
    }
    return same;
}

}  // namespace drawpeer
