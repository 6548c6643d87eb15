/*
 * Appends printf-style text to a heap block that grows as needed. AppendFormatV first has Grow
 * make a modest amount of room, then formats into it; if the result does not fit, it enlarges the
 * block and formats again. When the result cannot be held, the terminator is put back at the old
 * length, so the earlier text survives.
 */
#include "platform/TextBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Capacities stay within a signed 32-bit count, as the callers hand lengths on as int.
constexpr uint64_t kMaxCapacity = 0x7FFFFFFF;

}  // namespace

bool TextBuilder::Grow(uint32_t n) {
    uint64_t wanted = uint64_t(length) + n;
    // At capacity 100 and length 90, 20 more bytes give 150; 200 more need 290, which 150 cannot
    // hold, so 435 is asked for.
    uint64_t newCapacity = capacity ? uint64_t(capacity) * 3 / 2 : uint64_t(n) * 3 / 2;
    if (newCapacity < wanted) newCapacity = wanted * 3 / 2;
    if (wanted >= kMaxCapacity) return false;
    newCapacity = std::min(newCapacity, kMaxCapacity);
    auto* grown = static_cast<char*>(std::realloc(text, size_t(newCapacity)));
    if (!grown) return false;
    // A first block is made a valid empty text before anything is formatted into it.
    if (!text) grown[length] = '\0';
    text = grown;
    capacity = uint32_t(newCapacity);
    return true;
}

char* TextBuilder::AppendFormatV(const char* format, va_list args) {
    if (!format) return text;
    const uint64_t formatLength = std::strlen(format);
    const uint64_t reserve = std::max<uint64_t>(formatLength, 16);
    if (uint64_t(capacity) - length < reserve + 1) {
        if (reserve >= kMaxCapacity || !Grow(uint32_t(reserve))) return text;
    }
    for (;;) {
        // vsnprintf uses up its va_list, and the arguments may be needed for a second pass.
        va_list copy;
        va_copy(copy, args);
        int needed = std::vsnprintf(text + length, capacity - length, format, copy);
        va_end(copy);
        if (needed < 0) {
            text[length] = '\0';
            return text;
        }
        // Strictly less, as needed leaves out the terminator.
        if (uint64_t(needed) < uint64_t(capacity) - length) {
            length += uint32_t(needed);
            return text;
        }
        // Apply the growth step as often as it takes to fit, then format once more, rather than
        // reformatting after every step.
        const uint64_t step = std::max<uint64_t>(formatLength, 32) * 3 / 2;
        // With an empty builder at capacity 24, a 2-character format and 100 characters to store,
        // one step reaches 108.
        uint64_t newCapacity = capacity;
        while (newCapacity - length <= uint64_t(needed) && newCapacity <= kMaxCapacity) {
            uint64_t d = newCapacity + step;
            uint64_t next = newCapacity ? newCapacity * 3 / 2 : d * 3 / 2;
            if (next < d + length) next = (d + length) * 3 / 2;
            newCapacity = next;
        }
        if (uint64_t(length) + uint64_t(needed) >= kMaxCapacity) {
            text[length] = '\0';
            return text;
        }
        newCapacity = std::min(newCapacity, kMaxCapacity);
        auto* grown = static_cast<char*>(std::realloc(text, size_t(newCapacity)));
        if (!grown) {
            text[length] = '\0';
            return text;
        }
        text = grown;
        capacity = uint32_t(newCapacity);
    }
}

char* TextBuilder::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* result = AppendFormatV(format, args);
    va_end(args);
    return result;
}

void TextBuilder::FreeCrt() {
    std::free(text);
    text = nullptr;
    capacity = 0;
    length = 0;
}
