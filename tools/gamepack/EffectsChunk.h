// Writer of the effect descriptions chunk ("FEDS") and its description block: a word the player
// does not read, the entry count, one offset per entry, and entries {name, description text}
// (string offsets; the text is the effect's JSON description).
#pragma once

#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct EffectRecord {
    std::string name;
    std::string description;
};

void WriteEffectsChunk(FormWriter& form, const std::vector<EffectRecord>& effects);

// The lines of one "effects" block (README); Finish writes the chunk.
class EffectsBlock {
public:
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteEffectsChunk(form, m_effects); }

private:
    std::vector<EffectRecord> m_effects;
};

}  // namespace gamepack
