// The player's JSON text, never json-c's own printer: doubles with 32 significant digits and ".0"
// when that text has no point, infinities and NaN as quoted words, '/' escaped, arrays and objects
// padded with spaces ("[ 1.0, 2.0 ]", "{ \"a\": 1.0 }", "[ ]", "{ }"). A missing node is null.
#include <json-c/json_object.h>
#include <json-c/linkhash.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "ds/Json_Convert.h"
#include "ds/Json_Text.h"
#include "platform/NativeStack.h"
#include "vm/VM_Errors.h"

// Works in runs: bytes that need no escape are only counted, then written in one piece when an
// escape or the end is reached. For "a/b" it puts a, then the escaped slash, then b. The length
// comes from `n`, so a zero byte inside the text is escaped like other control bytes; bytes from
// 0x80 up pass through unchanged.
void JsonPutString(JsonOut& out, const char* s, size_t n) {
    static const char kHex[] = "0123456789abcdef";
    out.Reserve(n + 2);
    out.Put('"');
    size_t run = 0;  // bytes copied as they are, written in one piece
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out.Put(s + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out.Put("\\\"", 2); break;
            case '\\': out.Put("\\\\", 2); break;
            case '/': out.Put("\\/", 2); break;
            case '\b': out.Put("\\b", 2); break;
            case '\t': out.Put("\\t", 2); break;
            case '\n': out.Put("\\n", 2); break;
            case '\r': out.Put("\\r", 2); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.Put(esc, 6);
            }
        }
    }
    // The tail after the last escape; its length is zero when the last byte was itself escaped.
    out.Put(s + run, n - run);
    out.Put('"');
}

// JSON has no number form for NaN or the infinities, so they leave early as quoted strings and
// never reach the digit conversion.
void JsonPutDouble(JsonOut& out, double d) {
    if (std::isnan(d)) return out.Put("\"nan\"", 5);
    if (std::isinf(d)) return d > 0 ? out.Put("\"infinity\"", 10) : out.Put("\"-infinity\"", 11);
    // The text of printf's "%.32g", made without the formatted-output machinery.
    char text[64];
    // Two bytes stay free for the ".0" below. With 32 digits the stored binary value shows
    // through: 0.1 becomes 0.10000000000000000555111512312578.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text - 2, d, std::chars_format::general, 32);
    size_t n = size_t(r.ptr - text);
    // A whole double such as 3 converts to "3" and becomes "3.0", which keeps it apart from an
    // integer node's text.
    if (!std::memchr(text, '.', n)) {
        text[n++] = '.';
        text[n++] = '0';
    }
    out.Put(text, n);
}

void JsonPutInt(JsonOut& out, long long v) {
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    out.Put(text, size_t(r.ptr - text));
}

// Calls itself once per nesting level, so the stack is checked on entry, before this node writes
// anything.
void JsonPutNode(JsonOut& out, json_object* node) {
    if (NativeStack_Low()) [[unlikely]] return RaiseRuntimeErrorText(kNativeStackOverflowText);
    switch (json_object_get_type(node)) {
        case json_type_null: out.Put("null", 4); return;
        case json_type_boolean: json_object_get_boolean(node) ? out.Put("true", 4) : out.Put("false", 5); return;
        case json_type_double: JsonPutDouble(out, json_object_get_double(node)); return;
        case json_type_int: {
            const int64_t v = json_object_get_int64(node);
            // json-c clamps larger unsigned values to INT64_MAX in the signed getter. The unsigned
            // getter is right for both cases: 9223372036854775808 prints in full.
            if (v == INT64_MAX) {  // or an unsigned value above it
                char text[24];
                const std::to_chars_result r = std::to_chars(text, text + sizeof text, json_object_get_uint64(node));
                out.Put(text, size_t(r.ptr - text));
            } else {
                JsonPutInt(out, v);
            }
            return;
        }
        case json_type_string:
            JsonPutString(out, json_object_get_string(node), size_t(json_object_get_string_len(node)));
            return;
        case json_type_array: {
            out.Put('[');
            const size_t n = json_object_array_length(node);
            for (size_t i = 0; i < n; ++i) {
                // The opening space belongs to the first element, so an empty array gets only the
                // closing " ]" and prints "[ ]".
                out.Put(i == 0 ? " " : ", ", i == 0 ? 1 : 2);
                JsonPutNode(out, json_object_array_get_idx(node, i));
            }
            out.Put(" ]", 2);
            return;
        }
        case json_type_object: {
            out.Put('{');
            bool first = true;
            // Walks the members in insertion order, so the text keeps the tree's order.
            json_object_object_foreach(node, key, value) {
                out.Put(first ? " " : ", ", first ? 1 : 2);
                first = false;
                JsonPutString(out, key, std::strlen(key));
                out.Put(": ", 2);
                JsonPutNode(out, value);
            }
            out.Put(" }", 2);
            return;
        }
    }
}

char* JsonPrint(json_object* tree, size_t* length) {
    JsonOut out;
    JsonPutNode(out, tree);
    return out.Take(length);
}
