// Number-to-text: the shortest round-trip digits come from std::to_chars in scientific form and
// are laid out by NumberLayout, which stays in plain notation up to decpt = n + 20 (so the number
// of significant digits moves the switch for large values) and down to decpt = -5. The exponent
// always carries its sign and no padding.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/JS_Convert.h"

char* NumberLayout(char* buf, const char* digits, const char* digitsEnd, int decpt, bool negative, int size) {
    const int n = int(digitsEnd - digits);
    if (!buf || n < 1 || size < n + 6) return nullptr;
    char* p = buf;
    char* const end = buf + size;  // one past the last writable byte
    if (negative) *p++ = '-';
    if (decpt < -5 || decpt > n + 20) {
        *p++ = digits[0];
        if (n > 1) {
            if (end - p < n) return nullptr;
            *p++ = '.';
            std::memcpy(p, digits + 1, size_t(n - 1));
            p += n - 1;
        }
        int e = decpt - 1;
        char expText[16];
        int el = 0;
        unsigned mag = e < 0 ? unsigned(-(long long)e) : unsigned(e);
        do {
            expText[el++] = char('0' + mag % 10);
            mag /= 10;
        } while (mag);
        if (end - p < el + 2) return nullptr;
        *p++ = 'e';
        *p++ = e < 0 ? '-' : '+';
        while (el) *p++ = expText[--el];
        *p = 0;
        return p;
    }
    if (decpt > 0) {
        for (int i = 0; i < n; ++i) {
            if (i == decpt) *p++ = '.';
            *p++ = digits[i];
        }
        if (decpt > n) {
            int zeros = decpt - n;
            if (end - p < zeros + 1) return nullptr;
            std::memset(p, '0', size_t(zeros));
            p += zeros;
        }
        *p = 0;
        return p;
    }
    int zeros = -decpt;
    if (end - p < 2 + zeros + n + 1) return nullptr;
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', size_t(zeros));
    p += zeros;
    std::memcpy(p, digits, size_t(n));
    p += n;
    *p = 0;
    return p;
}

char* JS_FormatNumber(char* buf, double value, int ndigits, int size) {
    if (!buf || ndigits < 0 || size < ndigits + 10 || !std::isfinite(value) || value == 0.0) return nullptr;
    // Scientific output "d[.ddd]e[+-]x": the digits without the point, decpt = exponent + 1.
    char sci[64];
    std::to_chars_result r = ndigits > 0
        ? std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, ndigits - 1)
        : std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific);
    if (r.ec != std::errc()) return nullptr;
    *r.ptr = 0;
    char digits[40];
    int n = 0;
    const char* s = sci;
    for (; *s && *s != 'e'; ++s) {
        if (*s != '.' && n < int(sizeof digits)) digits[n++] = *s;
    }
    if (*s != 'e') return nullptr;
    int exponent = std::atoi(s + 1);
    while (n > 1 && digits[n - 1] == '0') --n;  // fixed-precision requests may pad with zeros
    return NumberLayout(buf, digits, digits + n, exponent + 1, std::signbit(value), size);
}

void JS_NumberToText(double value, char out[256]) {
    if (std::isnan(value)) {
        std::strcpy(out, "NaN");
    } else if (std::isinf(value)) {
        std::strcpy(out, value > 0 ? "Infinity" : "-Infinity");
    } else if (value == 0.0) {
        std::strcpy(out, "0");
    } else if (!JS_FormatNumber(out, value, 0, 256)) {
        std::strcpy(out, "NaN");  // cannot happen with 256 bytes; never leave the text unset
    }
}
