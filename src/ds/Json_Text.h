// The player's JSON text primitives, shared by the tree printer and the direct writer of values
// (internal to src/ds): a growable MemAlloc'd text, strings with the player's escapes, doubles
// with 32 significant digits, and whole trees.
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/MemoryManager.h"

struct json_object;

struct JsonOut {
    char* p = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    JsonOut() = default;
    JsonOut(const JsonOut&) = delete;
    JsonOut& operator=(const JsonOut&) = delete;
    ~JsonOut() { MemFree(p); }  // a text left unfinished by an error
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
    void Put(char c) {
        Reserve(1);
        p[length++] = c;
    }
    // The text with its terminator, handed to the caller (MemFree); the length in *n when given.
    char* Take(size_t* n) {
        Put('\0');
        if (n) *n = length - 1;
        char* t = p;
        p = nullptr;
        length = capacity = 0;
        return t;
    }
};

void JsonPutString(JsonOut& out, const char* s, size_t n);
void JsonPutDouble(JsonOut& out, double d);
void JsonPutInt(JsonOut& out, long long v);
// The text of a tree; a tree nested deeper than the stack carries raises "Stack overflow".
void JsonPutNode(JsonOut& out, json_object* node);
