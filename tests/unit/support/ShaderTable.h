// Fills the shader table from a "SHDR" chunk that gamepack writes, as a loaded game has it, and
// the small programs the shader tests share. The data file stays alive (records point into it)
// until the next fill.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChunkFinder.h"
#include "gamepack/ShaderChunk.h"
#include "gfx/Shader.h"

inline bool LoadShaderRecords(const std::vector<gamepack::ShaderRecord>& records, std::string* why = nullptr) {
    static std::vector<uint8_t> s_image;
    gamepack::FormWriter form;
    gamepack::WriteShaderChunk(form, records);
    form.AddStringChunk();
    s_image = form.Finish();
    const ChunkView chunk = FindChunk(s_image, "SHDR");
    std::string error;
    const bool ok = SHDR_Load(s_image.data() + chunk.bodyOffset, chunk.size, s_image.data(), s_image.size(), &error);
    if (why) *why = error;
    return ok;
}

// A record whose vertex entry holds a compile error text (no blob): named, usable by no one.
inline gamepack::ShaderRecord FailedShader(const std::string& name, const std::string& text = "error X3000") {
    gamepack::ShaderRecord s;
    s.name = name;
    s.vertex.present = true;
    s.vertex.errorText = text;
    return s;
}

// The tint pair: the vertex program places POSITION with the fifth matrix of qv_Matrices (row
// vectors: p' = p x M, four registers a matrix) and passes COLOR and TEXCOORD; the pixel program
// samples qv_BaseTexture, multiplies by the colour and by the uniform `tint`. A shader of type 1
// receives its matrices transposed, so its program takes dot products with the registers; any
// other type multiplies the rows.
inline gamepack::ShaderProgramRecord TintVertexProgram(bool transposed) {
    gamepack::ShaderProgramRecord p;
    p.present = true;
    p.program.cbuffers = {{"$Globals", 0, 320}};
    p.uniforms = {{"qv_Matrices", 0, 0, 320, 5, 4, 4, 5}};
    p.attributes = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    p.program.inputs = {{"POSITION", 0, 0, 0x7}, {"COLOR", 0, 1, 0xF}, {"TEXCOORD", 0, 2, 0x3}};
    p.program.outputs = {{"SV_Position", 0, 0, 0xF}, {"COLOR", 0, 1, 0xF}, {"TEXCOORD", 0, 2, 0x3}};
    if (transposed)
        p.program.code = {"mov r0.xyz, v0.xyz",    "mov r0.w, l(1.0)",      "dp4 o0.x, r0, cb0[16]",
                          "dp4 o0.y, r0, cb0[17]", "dp4 o0.z, r0, cb0[18]", "dp4 o0.w, r0, cb0[19]"};
    else
        p.program.code = {"mov r0.xyz, v0.xyz", "mov r0.w, l(1.0)", "mul r1, r0.xxxx, cb0[16]",
                          "mad r1, r0.yyyy, cb0[17], r1", "mad r1, r0.zzzz, cb0[18], r1", "mad o0, r0.wwww, cb0[19], r1"};
    p.program.code.insert(p.program.code.end(), {"mov o1, v1", "mov o2.xy, v2.xyxx", "ret"});
    return p;
}

inline gamepack::ShaderProgramRecord TintPixelProgram() {
    gamepack::ShaderProgramRecord p;
    p.present = true;
    p.program.pixel = true;
    p.program.cbuffers = {{"$Globals", 0, 16}};
    p.uniforms = {{"tint", 0, 0, 16, 3, 4, 1, 0}};
    p.program.samplers = {{"qv_BaseTexture", 0}};
    p.program.inputs = {{"SV_Position", 0, 0, 0xF}, {"COLOR", 0, 1, 0xF}, {"TEXCOORD", 0, 2, 0x3}};
    p.program.outputs = {{"SV_Target", 0, 0, 0xF}};
    p.program.code = {"sample r0, v2.xyxx, t0, s0", "mul r0, r0, v1", "mul o0, r0, cb0[0]", "ret"};
    return p;
}

inline gamepack::ShaderRecord TintShader(const std::string& name, uint32_t type = 2) {
    gamepack::ShaderRecord s;
    s.name = name;
    s.type = type;
    s.attributeNames = {"in_Position", "in_Colour", "in_TextureCoord"};
    s.vertex = TintVertexProgram(type == 1);
    s.pixel = TintPixelProgram();
    return s;
}
