// A writer of compiled Direct3D 11 programs: a small assembler for the shader-model 4 token
// format, and the "DXBC" container around it (RDEF, ISGN, OSGN and SHDR chunks, with the
// container's checksum). The test games carry their shaders this way; the player translates
// them at load. Declarations are derived from the program's interface (constant buffers,
// samplers, inputs, outputs, the temporaries the code names), so a program's text is only its
// instructions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamepack {

struct DxbcSignatureElement {
    std::string semantic;  // "POSITION", "SV_Position", "SV_Target", ...
    uint32_t index = 0;
    uint32_t reg = 0;
    uint8_t mask = 0xF;
};

struct DxbcConstantBuffer {
    std::string name;
    uint32_t slot = 0;
    uint32_t size = 0;  // bytes
};

struct DxbcSampler {
    std::string name;
    uint32_t slot = 0;  // both the texture (t) and the sampler (s) register
};

struct DxbcProgram {
    bool pixel = false;
    std::vector<DxbcConstantBuffer> cbuffers;
    std::vector<DxbcSampler> samplers;
    std::vector<DxbcSignatureElement> inputs, outputs;
    std::vector<std::string> code;  // one instruction a line
};

// The whole container. Throws Error naming the faulty instruction ("instruction N: ...").
std::vector<uint8_t> AssembleDxbc(const DxbcProgram& program);

// The container checksum: MD5 with its own padding of the bytes after the checksum field.
void DxbcChecksum(const uint8_t* data, size_t size, uint32_t out[4]);

}  // namespace gamepack
