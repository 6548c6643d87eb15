// Writer of the animation curves chunk ("ACRV") and its description block: a version word, a
// count, one record offset per curve, and records {name, a word the player does not read, channel
// count, channels {name, type, iterations, point count, points of six floats posx, value, in
// handle x, y, out handle x, y}}. Curves take their chunk position as their index in the player,
// which is their table slot only while no sequence has put embedded curves in the table first:
// the chunk is refused after a "SEQN" chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct CurvePointRecord {
    float posx = 0, value = 0;
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

struct CurveChannelRecord {
    bool unnamed = false;  // name offset 0
    std::string name;
    int32_t type = 0;  // 0 linear, 1 Catmull-Rom, 2 Bezier
    int32_t iterations = 16;
    std::vector<CurvePointRecord> points;
};

struct AnimCurveRecord {
    bool unnamed = false;
    std::string name;
    std::vector<CurveChannelRecord> channels;
};

void WriteAnimCurvesChunk(FormWriter& form, const std::vector<AnimCurveRecord>& curves, int32_t version = 1);

// The channel and point lines of a curve, shared by the "animcurves" block and the curves embedded
// in "sequences": `WORD "NAME"|unnamed [type N] [iterations N]` (an unknown field is reported as an
// unknown `fieldKind` field) and `WORD POSX VALUE [IN_X IN_Y OUT_X OUT_Y]`.
CurveChannelRecord ParseCurveChannelLine(const std::vector<Token>& t, const std::string& word,
                                         const std::string& fieldKind);
CurvePointRecord ParseCurvePointLine(const std::vector<Token>& t, const std::string& word);

// The lines of one "animcurves" block (README); Finish writes the chunk.
class AnimCurvesBlock {
public:
    explicit AnimCurvesBlock(int32_t version) : m_version(version) {}
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteAnimCurvesChunk(form, m_curves, m_version); }

private:
    int32_t m_version;
    std::vector<AnimCurveRecord> m_curves;
};

}  // namespace gamepack
