// Motion-planning route search: mp_grid_path corner to corner on a 1,000 x 1,000-cell grid, open
// and with 30 % of the cells blocked at seeded positions, with and without diagonals. The
// reference is Boost.Graph's breadth_first_search over a grid_graph<2> filtered by the blocked
// cells, on the same grid without diagonals (the only neighbourhood grid_graph offers), measured
// in the same run. Both routes are checked to have the same number of cells. One warm-up, then
// the best of kRuns.
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/filtered_graph.hpp>
#include <boost/graph/grid_graph.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "BestOf.h"
#include "builtins/Motion_Grid.h"
#include "motion/Path_Class.h"

namespace {

constexpr int32_t kCells = 1000;
constexpr int32_t kCellSize = 4;
constexpr int kRuns = 5;

using Grid2 = boost::grid_graph<2>;
using Vertex = boost::graph_traits<Grid2>::vertex_descriptor;

struct FreeCell {
    const std::vector<uint8_t>* blocked = nullptr;
    const Grid2* graph = nullptr;
    bool operator()(const Vertex& v) const { return !(*blocked)[get(boost::vertex_index, *graph, v)]; }
};

// Column-major like the player's grid: cell (i, j) is element i * kCells + j. grid_graph's
// vertex index runs along dimension 0 first, so dimension 0 is j (rows) and dimension 1 is i.
struct BoostSide {
    Grid2 graph{boost::array<std::size_t, 2>{{std::size_t(kCells), std::size_t(kCells)}}};
    std::vector<uint8_t> blocked;
    std::vector<std::size_t> distance;

    // Cells on the route from (0, 0) to the far corner, 0 without one.
    int32_t Search() {
        FreeCell pred{&blocked, &graph};
        boost::filtered_graph<Grid2, boost::keep_all, FreeCell> view(graph, boost::keep_all(), pred);
        std::fill(distance.begin(), distance.end(), SIZE_MAX);
        auto index = get(boost::vertex_index, graph);
        auto dist = boost::make_iterator_property_map(distance.begin(), index);
        Vertex start = vertex(0, graph);
        boost::put(dist, start, 0);
        boost::breadth_first_search(
            view, start,
            boost::visitor(boost::make_bfs_visitor(boost::record_distances(dist, boost::on_tree_edge()))));
        std::size_t far = distance[std::size_t(kCells) * kCells - 1];
        return far == SIZE_MAX ? 0 : int32_t(far + 1);
    }
};

double BestMs(auto&& run) { return BestSeconds(run, kRuns) * 1000.0; }

}  // namespace

int main() {
    std::printf("grid %d x %d cells, corner to corner, best of %d\n", kCells, kCells, kRuns);
    std::printf("%-22s %10s %10s %10s %8s\n", "case", "cells", "ours ms", "boost ms", "ratio");
    BoostSide boost;
    boost.blocked.assign(std::size_t(kCells) * kCells, 0);
    boost.distance.resize(boost.blocked.size());

    int status = 0;
    for (int blockedPercent : {0, 30}) {
        int32_t id = MPGrid_Create(0, 0, kCells, kCells, kCellSize, kCellSize);
        // Seeds until both corners are joined without diagonals (a 30 % random blockage almost
        // always leaves them joined; a walled-in corner takes the next seed).
        for (uint32_t seed = 1;; ++seed) {
            XorShift32 rng{seed * 2654435761u};
            MPGrid_ClearAll(id);
            std::fill(boost.blocked.begin(), boost.blocked.end(), 0);
            for (int32_t i = 0; i < kCells; ++i) {
                for (int32_t j = 0; j < kCells; ++j) {
                    bool corner = (i == 0 && j == 0) || (i == kCells - 1 && j == kCells - 1);
                    if (corner || int(rng.Next() % 100) >= blockedPercent) continue;
                    MPGrid_AddCell(id, i, j);
                    boost.blocked[std::size_t(i) * kCells + j] = 1;
                }
            }
            if (boost.Search() != 0) break;
        }
        const int32_t half = kCellSize / 2, far = (kCells - 1) * kCellSize + half;
        for (bool diagonal : {false, true}) {
            CPath path;
            bool found = false;
            double ours = BestMs([&] { found = MPGrid_Path(id, &path, half, half, far, far, diagonal); });
            int32_t cells = found ? path.GetPointCount() : 0;
            char name[32];
            std::snprintf(name, sizeof name, "%d%% blocked%s", blockedPercent, diagonal ? ", diagonal" : "");
            if (diagonal) {
                std::printf("%-22s %10d %10.2f %10s %8s\n", name, cells, ours, "-", "-");
                continue;
            }
            int32_t boostCells = 0;
            double theirs = BestMs([&] { boostCells = boost.Search(); });
            std::printf("%-22s %10d %10.2f %10.2f %8.2f\n", name, cells, ours, theirs, ours / theirs);
            if (cells != boostCells) {
                std::printf("  route lengths differ: ours %d cells, Boost %d\n", cells, boostCells);
                status = 1;
            }
        }
        MPGrid_Destroy(id);
    }
    MPGrid_DestroyAll();
    return status;
}
