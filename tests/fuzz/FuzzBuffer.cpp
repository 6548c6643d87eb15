// Buffer files from outside: a file loaded as buffer_load loads it, then copied into a buffer of
// a kind and alignment the input chooses and read through every typed read, peeks, relative
// seeks, the hashes, base64 and the inflater. Nothing may read or write outside the buffer.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ds/Buffer.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/FileAreas.h"
#include "vm/VM_Errors.h"

namespace {

std::string s_dir;

void RemoveSaveArea() {
    unlink((s_dir + "/fuzz/input.bin").c_str());
    rmdir((s_dir + "/fuzz").c_str());
    rmdir(s_dir.c_str());
}

const char* SaveArea() {
    std::string& dir = s_dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/tarvex_fuzz_buffer_XXXXXX";
        if (!mkdtemp(pattern)) __builtin_trap();
        dir = pattern;
        std::atexit(RemoveSaveArea);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        FileAreas_Reset();
        FileAreas_SetProjectName("fuzz");
        FileAreas_Install();
    }
    return dir.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SaveArea();
    ErrorSuppressionScope quiet;
    if (!WriteSaveFile("input.bin", data, size)) return 0;
    Buffer_Standard loaded;
    if (!loaded.Load("input.bin", 0, -1, 0)) return 0;
    if (loaded.UsedSize() != int32_t(size)) __builtin_trap();
    const int32_t kind = size > 0 ? data[0] % 5 : 0;
    const int32_t alignment = 1 << (size > 1 ? data[1] % 11 : 0);
    IBuffer* b = NewBuffer(loaded.Size(), kind, alignment);
    loaded.Copy(0, -1, b, 0);
    RValue out{};
    for (size_t i = 2; i < size && i < 4096; ++i) {
        const int32_t type = data[i] % 15;  // 0 and 14 are unknown types
        if (data[i] & 0x80) {
            b->Peek(int32_t(data[i - 1]) - 8, type, &out);
            b->Seek(1, int32_t(int8_t(data[i - 2])));
        } else if (b->Read(type, &out) != kBufferDone && b->Kind() != kBufferKindWrap) {
            b->Seek(0, data[i - 1] % (b->Size() + 1));
        }
        if (b->Position() < 0) __builtin_trap();
    }
    b->MD5(&out, size > 2 ? data[2] : 0, -1);
    b->CRC32(&out, -5, int32_t(size) * 2);
    b->Base64Encode(&out, 1, -1);
    int32_t length = 0;
    uint8_t* inflated = b->Decompress(&length);
    if (inflated && length < 0) __builtin_trap();
    MemFree(inflated);
    RValue_Free(&out);
    delete b;
    return 0;
}
