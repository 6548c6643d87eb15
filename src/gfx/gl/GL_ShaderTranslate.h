// Compiled Direct3D 11 programs (a "DXBC" container holding shader-model 4/5 tokens) turned into
// GLSL 330 for the GL back end: vkd3d-shader makes SPIR-V of the tokens, SPIRV-Cross makes GLSL of
// that. What the back end relies on, whatever the program:
// - a constant buffer stays a raw array of vec4 registers in a std140 block, so byte offsets of
//   the blob's uniform table are offsets into the block; its block is named by stage and register
//   (BlockName);
// - texture register i sampled with sampler register j is one sampler uniform (SamplerName) bound
//   to texture unit i;
// - vertex input register k is attribute location k;
// - a vertex output and a pixel input meet by semantic name and index, not by register.
// No GL calls here: the text is compiled by the caller. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DxbcSignatureEntry {
    std::string semantic;
    uint32_t index;
    uint32_t systemValue;
    uint32_t componentType;  // 1 uint, 2 sint, 3 float
    uint32_t reg;
    uint8_t mask;
};

struct GLTranslatedProgram {
    bool pixel = false;
    std::string source;  // GLSL 330
    std::string error;   // why there is no source
    std::vector<DxbcSignatureEntry> inputs, outputs;
    std::vector<uint32_t> constantBuffers;  // registers of the blocks the source declares
    struct Sampler {
        std::string name;
        uint32_t unit;
    };
    std::vector<Sampler> samplers;
};

// The input and output signatures of a container; false when it is not a well-formed container.
bool Dxbc_ReadSignatures(const uint8_t* data, size_t size, std::vector<DxbcSignatureEntry>* inputs,
                         std::vector<DxbcSignatureEntry>* outputs);

// False with `out->error` set when the container cannot be read or translated, or when its
// program is not of the stage asked for.
bool GL_TranslateProgram(const uint8_t* data, size_t size, bool pixel, GLTranslatedProgram* out);
// Whether this process has opened the translators' shared libraries (the first GL_TranslateProgram
// does; they stay open once opened).
bool GL_TranslatorsOpened();

std::string GL_ShaderBlockName(bool pixel, uint32_t reg);
