// Test helpers for the data-file loaders: a byte builder whose positions are absolute offsets of
// the file (so records can point at strings and bytecode), and a console that records its lines
// while it stands in for one of the three console globals.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "support/LineConsole.h"

class ImageBuilder {
public:
    ImageBuilder() {
        Tag("FORM");
        U32(0);
    }
    uint32_t Pos() const { return uint32_t(bytes.size()); }
    void Tag(const char* t) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(t[i]));
    }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Zeros(size_t n) { bytes.resize(bytes.size() + n, 0); }
    void Patch32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    uint32_t Read32(uint32_t at) const {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
        return v;
    }

    // A chunk: Begin returns the body's offset; End patches the size.
    uint32_t Begin(const char* tag) {
        Tag(tag);
        U32(0);
        return Pos();
    }
    void End(uint32_t body) { Patch32(body - 4, Pos() - body); }
    void Chunk(const char* tag, const std::vector<uint8_t>& body) {
        uint32_t b = Begin(tag);
        for (uint8_t v : body) bytes.push_back(v);
        End(b);
    }

    // A STRG chunk holding the texts; Text(s) is then the offset of s's first character.
    void Strings(const std::vector<std::string>& texts) {
        uint32_t b = Begin("STRG");
        U32(uint32_t(texts.size()));
        uint32_t list = Pos();
        Zeros(4 * texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            Patch32(list + 4 * uint32_t(i), Pos());
            U32(uint32_t(texts[i].size()));
            m_text[texts[i]] = Pos();
            for (char c : texts[i]) bytes.push_back(uint8_t(c));
            U8(0);
        }
        End(b);
    }
    uint32_t Text(const std::string& s) const { return m_text.at(s); }

    // A general header of format v: zeros but the given fields.
    void Header(uint8_t version, uint32_t major = 2, uint32_t infoFlags = 0, uint32_t size = 200) {
        uint32_t b = Begin("GEN8");
        Zeros(size);
        bytes[b] = 1;
        bytes[b + 1] = version;
        Patch32(b + 44, major);
        if (size >= 72) Patch32(b + 68, infoFlags);
        End(b);
        headerBody = b;
    }

    std::vector<uint8_t> Finish() {
        Patch32(4, Pos() - 8);
        return bytes;
    }

    std::vector<uint8_t> bytes;
    uint32_t headerBody = 0;

private:
    std::map<std::string, uint32_t> m_text;
};

using RecordingConsole = LineConsole;
