/*
 * Reads the lines of a paths block into records, each point going to the path added last, and
 * writes them as the PATH chunk, with offsets that are labels bound when their record is reached.
 */
#include "gamepack/PathChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

void WritePathChunk(FormWriter& form, const std::vector<PathRecord>& paths) {
    ByteWriter& out = form.Out();
    form.BeginChunk("PATH");
    std::vector<ByteWriter::Label> records;
    // A hole takes a place in the list, so the paths after it keep their index.
    for (const PathRecord& p : paths) records.push_back(p.hole ? ByteWriter::kNone : out.NewLabel("path " + p.name));
    out.OffsetList(records);
    for (size_t i = 0; i < paths.size(); ++i) {
        const PathRecord& p = paths[i];
        if (p.hole) continue;
        out.Bind(records[i]);
        if (p.unnamed) out.U32(0);
        else form.StringOffset(p.name);
        out.I32(p.kind);
        out.U32(p.closed ? 1 : 0);
        out.I32(p.precision);
        // Points follow the count inline, 12 bytes each, so a path with two points takes 20 + 24 =
        // 44 bytes.
        out.U32(uint32_t(p.points.size()));
        for (const PathPointRecord& point : p.points) {
            out.F32(point.x);
            out.F32(point.y);
            out.F32(point.speed);
        }
    }
    form.EndChunk();
}

void PathsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        PathRecord hole;
        hole.hole = true;
        m_paths.push_back(hole);
        return;
    }
    if (IsWord(t[0], "path")) {
        // The word 'path' and the name make two tokens and each field adds two, so an even count
        // guarantees that t[i + 1] exists in the loop below.
        if (t.size() < 2 || !(t[1].quoted || IsWord(t[1], "unnamed")) || t.size() % 2 != 0)
            Fail("expected 'path \"NAME\"|unnamed [FIELD VALUE]...'");
        PathRecord path;
        path.unnamed = !t[1].quoted;
        path.name = t[1].quoted ? t[1].text : "";
        for (size_t i = 2; i < t.size(); i += 2) {
            const Token& k = t[i];
            const Token& v = t[i + 1];
            if (IsWord(k, "kind")) path.kind = ParseInt32(v);
            else if (IsWord(k, "closed")) path.closed = ParseBool(v);
            else if (IsWord(k, "precision")) path.precision = ParseInt32(v);
            else Fail("unknown path field '" + k.text + "'");
        }
        m_paths.push_back(path);
        return;
    }
    if (IsWord(t[0], "point")) {
        // A hole has no record to hold points, so a point line right after one is refused.
        if (m_paths.empty() || m_paths.back().hole) Fail("'point' outside a path");
        if (t.size() != 3 && t.size() != 4) Fail("expected 'point X Y [SPEED]'");
        PathPointRecord point;
        point.x = float(ParseDouble(t[1]));
        point.y = float(ParseDouble(t[2]));
        // Without a fourth token the speed keeps its default of 100.
        if (t.size() == 4) point.speed = float(ParseDouble(t[3]));
        m_paths.back().points.push_back(point);
        return;
    }
    Fail("unknown paths item '" + t[0].text + "'");
}

}  // namespace gamepack
