// The player's JSON text, never json-c's own printer: doubles with 32 significant digits and ".0"
// when that text has no point, infinities and NaN as quoted words, '/' escaped, arrays and objects
// padded with spaces ("[ 1.0, 2.0 ]", "{ \"a\": 1.0 }", "[ ]", "{ }"). A missing node is null.
#include <json-c/json_object.h>
#include <json-c/linkhash.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ds/Json_Convert.h"
#include "platform/MemoryManager.h"

namespace {

// Trees come from the player's own conversions and are shallow; this only keeps a damaged one
// from reaching the end of the stack.
constexpr int kPrintDepth = 4 * kJsonWriteDepth;

struct Out {
    char* p = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    void Reserve(size_t more) {
        if (length + more <= capacity) return;
        size_t c = capacity ? capacity * 2 : 256;
        while (c < length + more) c *= 2;
        p = static_cast<char*>(MemRealloc(p, c, MEM_SITE));
        capacity = c;
    }
    void Put(const char* s, size_t n) {
        Reserve(n);
        std::memcpy(p + length, s, n);
        length += n;
    }
    void Put(const char* s) { Put(s, std::strlen(s)); }
    void Put(char c) {
        Reserve(1);
        p[length++] = c;
    }
};

void PutString(Out& out, const char* s, size_t n) {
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
    out.Put(s + run, n - run);
    out.Put('"');
}

void PutDouble(Out& out, double d) {
    if (std::isnan(d)) return out.Put("\"nan\"", 5);
    if (std::isinf(d)) return d > 0 ? out.Put("\"infinity\"", 10) : out.Put("\"-infinity\"", 11);
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.32g", d);
    if (n < 0 || n >= int(sizeof text) - 2) n = int(std::strlen(text));
    if (!std::memchr(text, '.', size_t(n))) {
        text[n++] = '.';
        text[n++] = '0';
    }
    out.Put(text, size_t(n));
}

void PutNode(Out& out, json_object* node, int depth) {
    if (depth > kPrintDepth) return out.Put("null", 4);
    switch (json_object_get_type(node)) {
        case json_type_null: out.Put("null", 4); return;
        case json_type_boolean: json_object_get_boolean(node) ? out.Put("true", 4) : out.Put("false", 5); return;
        case json_type_double: PutDouble(out, json_object_get_double(node)); return;
        case json_type_int: {
            char text[32];
            const int64_t v = json_object_get_int64(node);
            const int n = v == INT64_MAX
                              ? std::snprintf(text, sizeof text, "%" PRIu64, json_object_get_uint64(node))
                              : std::snprintf(text, sizeof text, "%" PRId64, v);
            out.Put(text, size_t(n));
            return;
        }
        case json_type_string:
            PutString(out, json_object_get_string(node), size_t(json_object_get_string_len(node)));
            return;
        case json_type_array: {
            out.Put('[');
            const size_t n = json_object_array_length(node);
            for (size_t i = 0; i < n; ++i) {
                out.Put(i == 0 ? " " : ", ", i == 0 ? 1 : 2);
                PutNode(out, json_object_array_get_idx(node, i), depth + 1);
            }
            out.Put(" ]", 2);
            return;
        }
        case json_type_object: {
            out.Put('{');
            bool first = true;
            json_object_object_foreach(node, key, value) {
                out.Put(first ? " " : ", ", first ? 1 : 2);
                first = false;
                PutString(out, key, std::strlen(key));
                out.Put(": ", 2);
                PutNode(out, value, depth + 1);
            }
            out.Put(" }", 2);
            return;
        }
    }
}

}  // namespace

char* JsonPrint(json_object* tree, size_t* length) {
    Out out;
    PutNode(out, tree, 0);
    out.Put('\0');
    if (length) *length = out.length - 1;
    return out.p;
}
