// Secure map data from a buffer. The identifier is fixed and, when the first byte is even, the
// right check value goes in front of the input, so the fuzzer reaches the base64 and JSON behind
// it; otherwise the input is the whole buffer. Every read stays inside the buffer and a refusal
// answers -1 without leaving a map behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builtins/Builtins.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_SecureMap.h"
#include "platform/MachineId.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Function.h"

namespace {

BuiltinHandler SecureLoadBuffer() {
    static BuiltinHandler handler = nullptr;
    if (handler) return handler;
    OS_SetMachineIdOverride("fuzz-machine");
    Builtins_RegisterDs();
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        if (std::strcmp(BuiltinFunctionName(id), "ds_map_secure_load_buffer") != 0) continue;
        BuiltinFunctionRecord* record = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
    }
    if (!handler) std::abort();
    return handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BuiltinHandler load = SecureLoadBuffer();
    std::vector<uint8_t> bytes;
    if (size > 0 && data[0] % 2 == 0) {
        char check[kSecureCheckLength + 1];
        SecureMap_CheckValue(check);
        bytes.assign(check, check + kSecureCheckLength);
        bytes.insert(bytes.end(), data + 1, data + size);
    } else {
        bytes.assign(data, data + size);
    }
    if (bytes.empty()) bytes.push_back(0);
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size(), MEM_SITE, false));
    std::memcpy(block, bytes.data(), bytes.size());
    // A fixed buffer made over exactly these bytes: nothing after them to read by mistake.
    const int32_t buffer = CreateBufferFromData(block, int32_t(bytes.size()), true, 0, 1);
    int32_t slots = 0;
    const int32_t live = DsMap_CountLive(&slots);
    RValue result{{0}, 0, VALUE_UNDEFINED};
    RValue arg{{0}, 0, VALUE_REAL};
    arg.val = buffer;
    load(result, nullptr, nullptr, 1, &arg);
    const int32_t map = int32_t(result.val);
    if (map < 0 && DsMap_CountLive(&slots) != live) std::abort();
    if (map >= 0) {
        DsLockScope lock;
        DsMap_DestroyHandle(map);
    }
    DeleteBuffer(buffer);
    return 0;
}
