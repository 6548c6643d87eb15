// The data file of the load benchmark, written by gamepack's library: code entries that touch
// instance variables, strings and a builtin (so the variable and function chains run through all
// of them), rooms full of instances, sprites with a precise collision mask per frame and a large
// string table. The first room holds the one instance whose step prints "first step" and ends
// the game, so a run of the player on the file measures the load up to the first step of the
// first room. The full size is about 200 MB; the test builds a tiny one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamepack/Assembler.h"
#include "gamepack/CodeChunk.h"
#include "gamepack/FormWriter.h"
#include "gamepack/HeaderChunks.h"
#include "gamepack/ObjectChunk.h"
#include "gamepack/RoomChunk.h"
#include "gamepack/SpriteChunk.h"

namespace bench {

struct LoadFixtureSize {
    int32_t codeEntries = 10000;
    int32_t rooms = 2000;
    int32_t instancesPerRoom = 25;
    int32_t objects = 200;
    int32_t sprites = 5000;
    int32_t spriteSide = 192;     // square sprites, one mask per frame
    int32_t spriteFrames = 8;
    int32_t extraStrings = 400000;  // the string table beyond what the code uses
};

inline const char* kFirstStepLine = "first step";

// A code entry's body: eight rounds of variable writes and reads, a string and a builtin call.
inline std::string FixtureCodeBody(int32_t entry) {
    std::string code;
    char line[256];
    for (int32_t r = 0; r < 8; ++r) {
        const int32_t a = (entry * 7 + r) % 2000, b = (entry * 13 + r * 3) % 2000;
        std::snprintf(line, sizeof line,
                      "  pushi.e %d\n  pop.v.i self.v%d\n  push.v self.v%d\n  pushi.e %d\n  add.i.v\n  pop.v.v self.v%d\n"
                      "  push.s \"code %d text %d\"\n  pop.v.s self.t%d\n  pushi.e -%d\n  conv.i.v\n  call.i abs 1\n  pop.v.v self.v%d\n",
                      r, a, a, r + 1, b, entry, r, r, r + 1, a);
        code += line;
    }
    return code;
}

inline std::vector<uint8_t> BuildLoadFixture(const LoadFixtureSize& n) {
    constexpr uint32_t kVersion = 17;
    gamepack::FormWriter form;
    gamepack::HeaderDescription header;
    header.version = uint8_t(kVersion);
    header.project = "load";
    header.lastInstanceId = 100000 + n.rooms * n.instancesPerRoom;
    for (int32_t r = 0; r < n.rooms; ++r) header.rooms.push_back(r);
    gamepack::WriteHeaderChunk(form, header);

    // Sprites: every frame's mask a disc whose radius changes with the frame and the sprite.
    std::vector<gamepack::SpriteRecord> sprites(size_t(n.sprites));
    const size_t rowBytes = (size_t(n.spriteSide) + 7) / 8;
    for (int32_t i = 0; i < n.sprites; ++i) {
        gamepack::SpriteRecord& s = sprites[size_t(i)];
        s.name = "spr_" + std::to_string(i);
        s.width = s.height = n.spriteSide;
        s.xOrigin = s.yOrigin = n.spriteSide / 2;
        s.bboxRight = s.bboxBottom = n.spriteSide - 1;
        s.collisionKind = 1;
        s.frames = n.spriteFrames;
        s.packedMasks.assign(rowBytes * size_t(n.spriteSide) * size_t(n.spriteFrames), 0);
        const int32_t c = n.spriteSide / 2;
        for (int32_t f = 0; f < n.spriteFrames; ++f) {
            const int32_t radius = c / 2 + (i + f) % (c / 2 + 1);
            uint8_t* mask = s.packedMasks.data() + size_t(f) * rowBytes * size_t(n.spriteSide);
            for (int32_t y = 0; y < n.spriteSide; ++y)
                for (int32_t x = 0; x < n.spriteSide; ++x)
                    if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius)
                        mask[size_t(y) * rowBytes + size_t(x) / 8] |= uint8_t(0x80u >> (x % 8));
        }
    }
    gamepack::WriteSpriteChunk(form, sprites, true);
    sprites.clear();

    // Objects: object 0 is the marker whose step ends the run; the others create and step
    // through generated entries.
    std::vector<gamepack::ObjectRecord> objects(size_t(n.objects));
    for (int32_t i = 0; i < n.objects; ++i) {
        gamepack::ObjectRecord& o = objects[size_t(i)];
        o.name = "obj_" + std::to_string(i);
        if (i == 0) {
            o.events.push_back({3, 0, 0});
        } else {
            o.events.push_back({0, 0, uint32_t(1 + i % (n.codeEntries - 1))});
            o.events.push_back({3, 0, uint32_t(1 + (i * 31) % (n.codeEntries - 1))});
        }
    }
    gamepack::WriteObjectChunk(form, objects, kVersion);

    std::vector<gamepack::RoomRecord> rooms(size_t(n.rooms));
    int32_t id = 100001;
    for (int32_t r = 0; r < n.rooms; ++r) {
        gamepack::RoomRecord& room = rooms[size_t(r)];
        room.name = "rm_" + std::to_string(r);
        for (int32_t k = 0; k < n.instancesPerRoom; ++k) {
            gamepack::RoomInstanceRecordData inst;
            inst.x = (k * 37) % 640;
            inst.y = (k * 53) % 480;
            // The first room's first instance is the marker; the rest are any object but it.
            inst.objectIndex = (r == 0 && k == 0) ? 0 : 1 + (r * 7 + k) % (n.objects - 1);
            inst.id = id++;
            room.instances.push_back(inst);
        }
    }
    gamepack::WriteRoomChunk(form, rooms, kVersion);
    rooms.clear();

    // Code: entry 0 is the marker's step, the rest generated bodies, one block each.
    std::map<std::string, gamepack::Assembly> code;
    std::map<std::string, std::vector<uint8_t>> blocks;
    std::vector<gamepack::CodeEntry> entries;
    for (int32_t e = 0; e < n.codeEntries; ++e) {
        const std::string name = "code_" + std::to_string(e);
        const std::string text = e == 0 ? std::string("  push.s \"") + kFirstStepLine +
                                              "\"\n  conv.s.v\n  call.i show_debug_message 1\n  popz.v\n"
                                              "  call.i game_end 0\n  popz.v\n"
                                        : FixtureCodeBody(e);
        gamepack::Assembly a = gamepack::Assemble(text, form.Strings());
        if (!a.Ok()) throw std::runtime_error(name + ": " + a.errors.front());
        blocks[name] = a.code;
        code.emplace(name, std::move(a));
        entries.push_back({name, name, 0, 0, 0, 0});
    }
    const auto placements = gamepack::WriteCodeChunk(form, entries, blocks, kVersion);
    blocks.clear();
    const auto variables = gamepack::CollectVariables(code, placements);
    gamepack::WriteVariChunk(form, variables, kVersion, {0, uint32_t(variables.size()), 0});
    gamepack::WriteFuncChunk(form, gamepack::CollectFunctions(code, placements), kVersion);
    code.clear();

    // The rest of the string table: texts of the lengths games hold (names, dialogue lines).
    std::string text;
    for (int32_t i = 0; i < n.extraStrings; ++i) {
        text = "string " + std::to_string(i) + ": ";
        text.append(size_t(8 + i % 80), char('a' + i % 26));
        form.Strings().Intern(text);
    }
    form.AddStringChunk();
    return form.Finish();
}

}  // namespace bench
