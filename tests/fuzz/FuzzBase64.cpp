// Base64 text from outside: decoding never writes past its capacity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int64_t length = Base64DecodedLength(text.c_str());
    std::vector<uint8_t> out(size_t(length) + 1);
    int64_t got = Base64Decode(text.c_str(), length + 1, out.data(), true);
    if (got > length) __builtin_trap();
    // A capacity smaller than needed is honoured too.
    std::vector<uint8_t> small(3);
    Base64Decode(text.c_str(), 3, small.data(), false);
    return 0;
}
