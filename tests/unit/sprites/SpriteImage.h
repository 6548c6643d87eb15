// A data image built by hand for the sprite loader: little-endian words at absolute offsets,
// strings with their terminating zero, and the SPRT body {count, record offsets} at the end.
// A console that keeps every line, for the loader's messages.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "support/LineConsole.h"

class SpriteImage {
public:
    SpriteImage() { U32(0); }  // offset 0 never holds a record
    uint32_t Pos() const { return uint32_t(bytes.size()); }
    uint32_t U32(uint32_t v) {
        const uint32_t at = Pos();
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return at;
    }
    uint32_t I32(int32_t v) { return U32(uint32_t(v)); }
    uint32_t F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    uint32_t U16(uint16_t v) {
        const uint32_t at = Pos();
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return at;
    }
    uint32_t Bytes(std::initializer_list<uint8_t> list) {
        const uint32_t at = Pos();
        bytes.insert(bytes.end(), list);
        return at;
    }
    uint32_t String(const std::string& text) {
        U32(uint32_t(text.size()));
        const uint32_t at = Pos();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        while (bytes.size() % 4) bytes.push_back(0);
        return at;
    }
    // A texture page item: source, target, bounding size and texture.
    uint32_t PageItem(uint16_t w, uint16_t h, int16_t texture = 3) {
        const uint32_t at = Pos();
        for (uint16_t v : {uint16_t(1), uint16_t(2), w, h, uint16_t(4), uint16_t(5), w, h, w, h, uint16_t(texture)})
            U16(v);
        U16(0);
        return at;
    }
    // The fixed head up to offset 56 (frame count or -1 is the caller's next word). Returns the
    // record's offset.
    struct Head {
        std::string name = "spr";
        int32_t width = 32, height = 32;
        int32_t left = 0, right = 31, bottom = 31, top = 0;
        int32_t transparent = 1, smooth = 0, preload = 1, bboxMode = 0, collision = 1;
        int32_t xOrigin = 16, yOrigin = 16;
    };
    uint32_t RecordHead(const Head& h) {
        const uint32_t name = String(h.name);
        const uint32_t at = U32(name);
        for (int32_t v : {h.width, h.height, h.left, h.right, h.bottom, h.top, h.transparent, h.smooth, h.preload,
                          h.bboxMode, h.collision, h.xOrigin, h.yOrigin})
            I32(v);
        return at;
    }
    // Appends the SPRT body listing `records`; returns its offset.
    uint32_t Body(const std::vector<uint32_t>& records) {
        const uint32_t at = U32(uint32_t(records.size()));
        for (uint32_t r : records) U32(r);
        bodySize = Pos() - at;
        return at;
    }
    uint32_t bodySize = 0;
    std::vector<uint8_t> bytes;
};

