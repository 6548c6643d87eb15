// Writer of the timelines chunk ("TMLN") and its description block: a count, one record offset
// per timeline (0 for a hole), and records {name, moment count, moments {time, offset of the
// action list}}. A moment's action list holds one action whose word at offset 32 is its code
// entry index, or no action at all (`empty`). Times are written as given, in line order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct TimelineMomentRecord {
    int32_t time = 0;
    bool empty = false;  // an action list with no action
    uint32_t codeIndex = 0;
};

struct TimelineRecord {
    bool hole = false;  // an entry whose offset is 0
    std::string name;
    std::vector<TimelineMomentRecord> moments;
};

void WriteTimelineChunk(FormWriter& form, const std::vector<TimelineRecord>& timelines);

// The lines of one "timelines" block (README); Finish writes the chunk.
class TimelinesBlock {
public:
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteTimelineChunk(form, m_timelines); }

private:
    std::vector<TimelineRecord> m_timelines;
};

}  // namespace gamepack
