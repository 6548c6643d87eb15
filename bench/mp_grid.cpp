// Motion-planning route search: mp_grid_path corner to corner on a 1,000 x 1,000-cell grid, open
// and with 30 % of the cells blocked at seeded positions, with and without diagonals. The
// reference is the search a C++ developer would write for the job: a breadth-first search over a
// flat array of blocked flags with a plain queue of cell indexes and a distance array reset per
// search, the same neighbours (diagonals only past two free sides, as mp_grid has them) and the
// route traced back from the goal into a list of cells. Both routes must have the same number of
// cells. CPU time, both sides in turn for several rounds, the best of each.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchSetup.h"
#include "BestOf.h"
#include "motion/MotionGrid.h"
#include "motion/Path_Class.h"

namespace {

constexpr int32_t kCells = 1000;
constexpr int32_t kCellSize = 4;
constexpr int kRounds = 5;

// Column-major like the player's grid: cell (i, j) is element i * kCells + j.
struct FlatSide {
    std::vector<uint8_t> blocked;
    std::vector<int32_t> distance;
    std::vector<int32_t> queue;
    std::vector<int32_t> route;

    bool Open(int32_t i, int32_t j) const {
        return i >= 0 && i < kCells && j >= 0 && j < kCells && !blocked[size_t(i) * kCells + j] &&
               distance[size_t(i) * kCells + j] < 0;
    }

    // Cells on the route from (0, 0) to the far corner, 0 without one.
    int32_t Search(bool diagonal) {
        std::fill(distance.begin(), distance.end(), -1);
        queue.clear();
        route.clear();
        const int32_t goal = kCells * kCells - 1;
        distance[0] = 0;
        queue.push_back(0);
        bool found = false;
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t index = queue[head];
            if (index == goal) {
                found = true;
                break;
            }
            const int32_t i = index / kCells, j = index % kCells, d = distance[size_t(index)] + 1;
            const bool w = Open(i - 1, j), e = Open(i + 1, j), n = Open(i, j - 1), s = Open(i, j + 1);
            auto visit = [&](int32_t ci, int32_t cj) {
                distance[size_t(ci) * kCells + cj] = d;
                queue.push_back(ci * kCells + cj);
            };
            if (w) visit(i - 1, j);
            if (e) visit(i + 1, j);
            if (n) visit(i, j - 1);
            if (s) visit(i, j + 1);
            if (diagonal) {
                if (s && w && Open(i - 1, j + 1)) visit(i - 1, j + 1);
                if (n && w && Open(i - 1, j - 1)) visit(i - 1, j - 1);
                if (s && e && Open(i + 1, j + 1)) visit(i + 1, j + 1);
                if (n && e && Open(i + 1, j - 1)) visit(i + 1, j - 1);
            }
        }
        if (!found) return 0;
        static const int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        int32_t i = kCells - 1, j = kCells - 1;
        route.push_back(goal);
        while (i != 0 || j != 0) {
            const int32_t want = distance[size_t(i) * kCells + j] - 1;
            for (int k = 0; k < (diagonal ? 8 : 4); ++k) {
                const int32_t ni = i + kSteps[k][0], nj = j + kSteps[k][1];
                if (ni >= 0 && ni < kCells && nj >= 0 && nj < kCells && !blocked[size_t(ni) * kCells + nj] &&
                    distance[size_t(ni) * kCells + nj] == want) {
                    i = ni;
                    j = nj;
                    break;
                }
            }
            route.push_back(i * kCells + j);
        }
        std::reverse(route.begin(), route.end());
        return int32_t(route.size());
    }
};

}  // namespace

int main() {
    bench::SetUpPlayerMemory();
    std::printf("grid %d x %d cells, corner to corner; CPU time, best of %d rounds, each side in turn\n", kCells, kCells,
                kRounds);
    std::printf("peer (flat): a plain breadth-first search over a flat array; the route lengths must agree\n");
    std::printf("%-22s %10s %10s %10s %8s\n", "case", "cells", "ours ms", "flat ms", "ratio");
    FlatSide flat;
    flat.blocked.assign(std::size_t(kCells) * kCells, 0);
    flat.distance.resize(flat.blocked.size());

    int status = 0;
    for (int blockedPercent : {0, 30}) {
        int32_t id = MPGrid_Create(0, 0, kCells, kCells, kCellSize, kCellSize);
        // Seeds until both corners are joined without diagonals (a 30 % random blockage almost
        // always leaves them joined; a walled-in corner takes the next seed).
        for (uint32_t seed = 1;; ++seed) {
            XorShift32 rng{seed * 2654435761u};
            MPGrid_ClearAll(id);
            std::fill(flat.blocked.begin(), flat.blocked.end(), 0);
            for (int32_t i = 0; i < kCells; ++i) {
                for (int32_t j = 0; j < kCells; ++j) {
                    bool corner = (i == 0 && j == 0) || (i == kCells - 1 && j == kCells - 1);
                    if (corner || int(rng.Next() % 100) >= blockedPercent) continue;
                    MPGrid_AddCell(id, i, j);
                    flat.blocked[std::size_t(i) * kCells + j] = 1;
                }
            }
            if (flat.Search(false) != 0) break;
        }
        const int32_t half = kCellSize / 2, far = (kCells - 1) * kCellSize + half;
        for (bool diagonal : {false, true}) {
            CPath path;
            bool found = false;
            int32_t flatCells = 0;
            double ours = 1e30, theirs = 1e30;
            for (int round = 0; round <= kRounds; ++round) {  // round 0 warms both up
                double t0 = CpuSeconds();
                found = MPGrid_Path(id, &path, half, half, far, far, diagonal);
                const double o = CpuSeconds() - t0;
                t0 = CpuSeconds();
                flatCells = flat.Search(diagonal);
                const double f = CpuSeconds() - t0;
                if (round > 0) ours = std::min(ours, o), theirs = std::min(theirs, f);
            }
            // Our route holds the start and goal points besides the cells between them.
            const int32_t cells = found ? path.GetPointCount() : 0;
            char name[32];
            std::snprintf(name, sizeof name, "%d%% blocked%s", blockedPercent, diagonal ? ", diagonal" : "");
            std::printf("%-22s %10d %10.2f %10.2f %8.2f\n", name, cells, ours * 1000, theirs * 1000, ours / theirs);
            if (cells != flatCells) {
                std::printf("  route lengths differ: ours %d cells, flat search %d\n", cells, flatCells);
                status = 1;
            }
        }
        MPGrid_Destroy(id);
    }
    MPGrid_DestroyAll();
    return status;
}
