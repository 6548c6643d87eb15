/*
 * Builds a list of timelines from description lines and writes it as one chunk. A moment line
 * belongs to the timeline opened last, so the order of lines carries the structure. In the chunk,
 * labels link three levels: the list of timelines, each timeline's table of moments, and the
 * action list of each moment.
 */
#include "gamepack/TimelineChunk.h"

#include "gamepack/Error.h"
#include "gamepack/ObjectChunk.h"

namespace gamepack {

void WriteTimelineChunk(FormWriter& form, const std::vector<TimelineRecord>& timelines) {
    ByteWriter& out = form.Out();
    form.BeginChunk("TMLN");
    std::vector<ByteWriter::Label> records;
    // A hole keeps its place in the list, so the timelines after it keep their indices; it has no
    // label and nothing is bound for it below.
    for (const TimelineRecord& t : timelines)
        records.push_back(t.hole ? ByteWriter::kNone : out.NewLabel("timeline " + t.name));
    out.OffsetList(records);
    for (size_t i = 0; i < timelines.size(); ++i) {
        const TimelineRecord& t = timelines[i];
        if (t.hole) continue;
        out.Bind(records[i]);
        form.StringOffset(t.name);
        out.U32(uint32_t(t.moments.size()));
        // Two passes: the pairs of time and offset stand together first, and the action lists they
        // point at follow in the same order.
        std::vector<ByteWriter::Label> lists;
        for (const TimelineMomentRecord& m : t.moments) {
            lists.push_back(out.NewLabel("moment"));
            out.I32(m.time);
            out.Offset(lists.back());
        }
        for (size_t k = 0; k < t.moments.size(); ++k) {
            out.Bind(lists[k]);
            // An empty moment still gets a list of its own, with no entries, so its offset has a
            // target.
            if (t.moments[k].empty) {
                out.OffsetList({});
                continue;
            }
            WriteSingleActionList(out, t.moments[k].codeIndex);
        }
    }
    form.EndChunk();
}

// Expects at least one token, since the first is read unchecked.
void TimelinesBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        TimelineRecord hole;
        hole.hole = true;
        m_timelines.push_back(hole);
        return;
    }
    if (IsWord(t[0], "timeline")) {
        if (t.size() != 2 || !t[1].quoted) Fail("expected 'timeline \"NAME\"'");
        TimelineRecord timeline;
        timeline.name = t[1].text;
        m_timelines.push_back(timeline);
        return;
    }
    if (IsWord(t[0], "moment")) {
        if (m_timelines.empty() || m_timelines.back().hole) Fail("'moment' outside a timeline");
        TimelineMomentRecord moment;
        if (t.size() == 3 && IsWord(t[2], "empty")) {
            moment.empty = true;
        } else if (t.size() == 4 && IsWord(t[2], "code")) {
            // Parsed as signed and then converted, so -1 is stored as 0xFFFFFFFF.
            moment.codeIndex = uint32_t(ParseInt32(t[3]));
        } else {
            Fail("expected 'moment TIME code INDEX' or 'moment TIME empty'");
        }
        // The time is read once the form of the line is known to be right, so a malformed line is
        // reported by its expected form first.
        moment.time = ParseInt32(t[1]);
        m_timelines.back().moments.push_back(moment);
        return;
    }
    Fail("unknown timelines item '" + t[0].text + "'");
}

}  // namespace gamepack
