/*
 * Turns the curve, channel and point lines of a description into records and writes them as one
 * chunk. AnimCurvesBlock::Line adds each item to the last curve or the last channel, so the order
 * of the lines alone decides the nesting. WriteAnimCurvesChunk then lays out the offset table and
 * the records behind it.
 */
#include "gamepack/AnimCurvesChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

void WriteAnimCurvesChunk(FormWriter& form, const std::vector<AnimCurveRecord>& curves, int32_t version) {
    if (form.HasChunk("SEQN")) throw Error("the ACRV chunk must come before SEQN");
    ByteWriter& out = form.Out();
    form.BeginChunk("ACRV");
    out.I32(version);
    std::vector<ByteWriter::Label> records;
    // The table is written before the records, when their positions are not yet known, so it
    // refers to labels that the loop below binds one by one.
    for (const AnimCurveRecord& c : curves) records.push_back(out.NewLabel("curve " + c.name));
    out.OffsetList(records);
    auto name = [&](bool unnamed, const std::string& text) {
        if (unnamed) out.U32(0);
        else form.StringOffset(text);
    };
    for (size_t i = 0; i < curves.size(); ++i) {
        const AnimCurveRecord& c = curves[i];
        out.Bind(records[i]);
        name(c.unnamed, c.name);
        out.U32(0);
        out.U32(uint32_t(c.channels.size()));
        for (const CurveChannelRecord& ch : c.channels) {
            name(ch.unnamed, ch.name);
            out.I32(ch.type);
            out.I32(ch.iterations);
            out.U32(uint32_t(ch.points.size()));
            for (const CurvePointRecord& p : ch.points)
                for (float f : {p.posx, p.value, p.inX, p.inY, p.outX, p.outY}) out.F32(f);
        }
    }
    form.EndChunk();
}

CurveChannelRecord ParseCurveChannelLine(const std::vector<Token>& t, const std::string& word,
                                         const std::string& fieldKind) {
    // The word and the name make two tokens and each field adds two more, so a good line has an
    // even count: 'channel "x" type 2' has 4. The parity check also keeps t[i + 1] below in range.
    if (t.size() < 2 || !(t[1].quoted || IsWord(t[1], "unnamed")) || t.size() % 2 != 0)
        Fail("expected '" + word + " \"NAME\"|unnamed [type N] [iterations N]'");
    CurveChannelRecord channel;
    channel.unnamed = !t[1].quoted;
    channel.name = t[1].quoted ? t[1].text : "";
    for (size_t i = 2; i < t.size(); i += 2) {
        if (IsWord(t[i], "type")) channel.type = ParseInt32(t[i + 1]);
        else if (IsWord(t[i], "iterations")) channel.iterations = ParseInt32(t[i + 1]);
        else Fail("unknown " + fieldKind + " field '" + t[i].text + "'");
    }
    return channel;
}

CurvePointRecord ParseCurvePointLine(const std::vector<Token>& t, const std::string& word) {
    if (t.size() != 3 && t.size() != 7) Fail("expected '" + word + " POSX VALUE [IN_X IN_Y OUT_X OUT_Y]'");
    float f[6] = {};
    // Token 1 goes to slot 0. A line of three tokens fills only the position and the value and
    // leaves the four handle numbers at 0.
    for (size_t i = 1; i < t.size(); ++i) f[i - 1] = float(ParseDouble(t[i]));
    return CurvePointRecord{f[0], f[1], f[2], f[3], f[4], f[5]};
}

void AnimCurvesBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "curve")) {
        if (t.size() != 2 || !(t[1].quoted || IsWord(t[1], "unnamed"))) Fail("expected 'curve \"NAME\"|unnamed'");
        AnimCurveRecord curve;
        curve.unnamed = !t[1].quoted;
        curve.name = t[1].quoted ? t[1].text : "";
        m_curves.push_back(curve);
        return;
    }
    if (IsWord(t[0], "channel")) {
        // Checked first because back() on an empty vector is undefined.
        if (m_curves.empty()) Fail("'channel' outside a curve");
        m_curves.back().channels.push_back(ParseCurveChannelLine(t, "channel", "channel"));
        return;
    }
    if (IsWord(t[0], "point")) {
        if (m_curves.empty() || m_curves.back().channels.empty()) Fail("'point' outside a channel");
        m_curves.back().channels.back().points.push_back(ParseCurvePointLine(t, "point"));
        return;
    }
    Fail("unknown animcurves item '" + t[0].text + "'");
}

}  // namespace gamepack
