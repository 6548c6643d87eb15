/*
 * Collects effect name and description pairs from text lines and writes them, in line order, as a
 * FEDS chunk of offsets followed by the entries they point to.
 */
#include "gamepack/EffectsChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

void WriteEffectsChunk(FormWriter& form, const std::vector<EffectRecord>& effects) {
    ByteWriter& out = form.Out();
    form.BeginChunk("FEDS");
    out.U32(1);
    std::vector<ByteWriter::Label> entries;
    // Labels stand in for the entry positions, which are known only once the second loop binds
    // them.
    for (size_t i = 0; i < effects.size(); ++i) entries.push_back(out.NewLabel("effect entry"));
    out.OffsetList(entries);
    for (size_t i = 0; i < effects.size(); ++i) {
        out.Bind(entries[i]);
        form.StringOffset(effects[i].name);
        form.StringOffset(effects[i].description);
    }
    form.EndChunk();
}

void EffectsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "effect")) {
        if (t.size() != 3 || !t[1].quoted || !t[2].quoted) Fail("expected 'effect \"NAME\" \"DESCRIPTION\"'");
        m_effects.push_back({t[1].text, t[2].text});
        return;
    }
    Fail("unknown effects item '" + t[0].text + "'");
}

}  // namespace gamepack
