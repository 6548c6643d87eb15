// TextBuilder: a growable text with printf-style appending, for texts of unknown length such as
// the processor description and the virtual machine's formatted output. This variant keeps its
// text on the C library heap (malloc/free), so it may be used where the memory manager must not
// be entered. Invariant: once anything is appended the text is terminated after `length`, and
// `length` < `capacity`. The owner releases the text with FreeCrt; the record is plain data.
#pragma once

#include <cstdarg>
#include <cstdint>

struct TextBuilder {
    char* text = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;

    // Appends the formatted text and answers the whole text. A format that cannot be expanded,
    // or a result beyond 2 GB, leaves the text as it was.
    char* AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    char* AppendFormatV(const char* format, va_list args);
    // Makes room for n more bytes, growing by half again; false when the heap refused.
    bool Grow(uint32_t n);
    // Frees the text; the builder is empty afterwards and may be used again.
    void FreeCrt();
};
