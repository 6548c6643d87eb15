// Compiled shaders from the data file. The first byte picks the reader. Even: a program's
// container (the header's counts and offsets, the constant buffer, uniform, sampler and attribute
// lists with their names, and the bytecode), taken whole or refused: a taken one has every name,
// sizes in range and the bytecode it names, and the signatures of that bytecode are read as the
// back end reads them. Odd: the bytecode itself as the back end translates it for its stage (bit
// 1: the pixel stage), which refuses what it cannot translate with a reason. Nothing is read past
// the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/gl/GL_ShaderTranslate.h"
#include "gfx/gl/GR_D3D_Shader.h"

namespace {

void Container(const uint8_t* blob, size_t size) {
    ShaderBlobInfo info;
    if (!ShaderBlob_Parse(blob, size, &info)) {
        if (info.buffers || info.uniforms || info.samplers || info.attributes || info.bytecode)
            std::abort();  // a refused container kept something
        return;
    }
    for (int32_t i = 0; i < info.bufferCount; ++i)
        if (!info.buffers[i].name || info.buffers[i].size < 0 || info.buffers[i].size > 0x10000) std::abort();
    for (int32_t i = 0; i < info.uniformCount; ++i)
        if (!info.uniforms[i].name) std::abort();
    for (int32_t i = 0; i < info.samplerCount; ++i)
        if (!info.samplers[i].name) std::abort();
    for (int32_t i = 0; i < info.attributeCount; ++i)
        if (!info.attributes[i].name) std::abort();
    if (info.bytecodeSize < 0 || size_t(info.bytecodeSize) > size || !info.bytecode) std::abort();
    std::vector<DxbcSignatureEntry> inputs, outputs;
    Dxbc_ReadSignatures(info.bytecode, size_t(info.bytecodeSize), &inputs, &outputs);
    ShaderBlob_Free(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    // An exact-size copy, so a read past the bytes shows under the sanitizers.
    auto* bytes = static_cast<uint8_t*>(std::malloc(size > 1 ? size - 1 : 1));
    if (size > 1) std::memcpy(bytes, data + 1, size - 1);
    if (mode & 1) {
        GLTranslatedProgram program;
        if (!GL_TranslateProgram(bytes, size - 1, mode & 2, &program) && program.error.empty()) std::abort();
    } else {
        Container(bytes, size - 1);
    }
    std::free(bytes);
    return 0;
}
