// The header text of an HTTP response, as a server sends it: every name and value handed out lies
// inside the text, holds no line break, and the name holds no ": ".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "services/Http.h"

namespace {

struct Span {
    const char* begin;
    const char* end;
};

bool Inside(const Span& text, const char* p, size_t n) { return p >= text.begin && p + n <= text.end; }

void Check(void* context, const char* name, size_t nameLength, const char* value, size_t valueLength) {
    const Span& text = *static_cast<Span*>(context);
    if (!Inside(text, name, nameLength) || !Inside(text, value, valueLength)) std::abort();
    if (std::memchr(name, '\r', nameLength) || std::memchr(name, '\n', nameLength)) std::abort();
    if (std::memchr(value, '\r', valueLength) || std::memchr(value, '\n', valueLength)) std::abort();
    for (size_t i = 0; i + 1 < nameLength; ++i)
        if (name[i] == ':' && name[i + 1] == ' ') std::abort();
    if (value != name + nameLength + 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Span text{reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size};
    HttpParseHeaderLines(text.begin, size, Check, &text);
    return 0;
}
