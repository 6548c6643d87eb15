// Writer of the shaders chunk ("SHDR") and its description block: a count, one record offset per
// shader (0 for a hole), records {name, type (bit 31: an extended tail follows), six references
// (0), vertex program, pixel program, attribute count, attribute names, [tail version, four
// {offset, size} pairs, two more pairs]}. A program is a ShaderBlob (a header of counts and
// offsets, its constant-buffer, uniform, sampler and attribute records, their names, then the
// compiled program) or, alone, a compile error text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamepack/Dxbc.h"
#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct ShaderBlobUniformRecord {
    std::string name;
    uint32_t buffer = 0, offset = 0, size = 0, type = 3, columns = 4, rows = 1, elements = 0;
};

struct ShaderProgramRecord {
    bool present = false;
    std::optional<std::string> errorText;  // a compile error instead of a blob
    DxbcProgram program;                   // assembled unless `bytecode` is given
    std::optional<std::vector<uint8_t>> bytecode;
    std::vector<ShaderBlobUniformRecord> uniforms;
    std::vector<std::pair<std::string, uint32_t>> attributes;  // semantic, index
};

struct ShaderRecord {
    bool hole = false;
    std::optional<std::string> name;  // none: name offset 0
    uint32_t type = 1;
    int32_t tailVersion = -1;  // -1: no extended tail
    std::vector<std::string> attributeNames;
    ShaderProgramRecord vertex, pixel;
};

// The blob of one program (its compiled program assembled here).
std::vector<uint8_t> BuildShaderBlob(const ShaderProgramRecord& program);
void WriteShaderChunk(FormWriter& form, const std::vector<ShaderRecord>& shaders);

// The lines of one "shaders" block (README); Finish writes the chunk.
class ShadersBlock {
public:
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteShaderChunk(form, m_shaders); }

private:
    std::vector<ShaderRecord> m_shaders;
};

}  // namespace gamepack
