// Writer of the paths chunk ("PATH") and its description block: a count, one record offset per
// path (0 for a hole), and records {name, kind, closed, precision, point count, points of three
// floats x, y, speed}. Kind and precision are written as given, so tests can store values the
// player's own setters would never make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct PathPointRecord {
    float x = 0, y = 0, speed = 100;
};

struct PathRecord {
    bool hole = false;     // an entry whose offset is 0
    bool unnamed = false;  // name offset 0
    std::string name;
    int32_t kind = 0;  // 1 smooth
    bool closed = true;
    int32_t precision = 4;
    std::vector<PathPointRecord> points;
};

void WritePathChunk(FormWriter& form, const std::vector<PathRecord>& paths);

// The lines of one "paths" block (README); Finish writes the chunk.
class PathsBlock {
public:
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WritePathChunk(form, m_paths); }

private:
    std::vector<PathRecord> m_paths;
};

}  // namespace gamepack
