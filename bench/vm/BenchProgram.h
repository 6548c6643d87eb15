// The virtual-machine benchmark programs as data files: each bench/vm/NAME.gpa is a list of
// scripts in the gamepack assembler, turned here into a whole game data file (GEN8, CODE, VARI,
// FUNC, SCPT, STRG) exactly as the player reads one. The benchmark harness and the unit test that
// keeps the programs' results honest share this, so both run the same bytes.
// Program text: "script NAME [args N] [locals N] [constructor]" opens a script (script i is
// function id 100000 + i, the first is the entry); every other line up to the next "script" is
// its code; "alias NAME REAL" names a builtin the assembler cannot spell (e.g. "@@This@@");
// "object NAME" adds an object without events to the file's object table (object i is index i), for
// programs that make instances; "jsmode" makes a game of the JavaScript-style runtime (information flag 0x8000), whose scripts
// are functions declared inside them (each entry starts after an "exit.i" at the block's start,
// so running the scripts' top-level code at start does nothing).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamepack/Assembler.h"
#include "gamepack/CodeChunk.h"
#include "gamepack/FormWriter.h"
#include "gamepack/HeaderChunks.h"
#include "gamepack/ObjectChunk.h"

namespace bench {

struct BenchScript {
    std::string name;
    uint16_t arguments = 0;
    uint16_t locals = 0;
    bool constructor = false;
    std::string code;
};

struct BenchSource {
    std::vector<BenchScript> scripts;
    std::map<std::string, std::string> aliases;  // assembler name -> builtin name in the file
    std::vector<std::string> objects;            // object names, in index order
    bool jsMode = false;
};

struct BenchDataFile {
    std::vector<uint8_t> bytes;
    std::vector<std::string> functions;  // every function name the code calls, as the file names it
    std::vector<std::string> scripts;    // the file's own scripts, in function-id order
    size_t objects = 0;                  // objects in the file: its programs make instances

    // The called names that are neither a script of the file nor known to `isBuiltin`: a load of
    // the file would fail on them.
    template <typename IsBuiltin>
    std::vector<std::string> Unresolved(IsBuiltin isBuiltin) const {
        std::vector<std::string> missing;
        for (const std::string& f : functions)
            if (std::find(scripts.begin(), scripts.end(), f) == scripts.end() && !isBuiltin(f)) missing.push_back(f);
        return missing;
    }
};

inline const uint32_t kBenchBytecodeVersion = 17;

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline BenchSource ParseBenchSource(const std::string& text) {
    BenchSource source;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("line " + std::to_string(number) + ": " + why);
    };
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first.empty() || first[0] == '#') continue;
        if (first == "jsmode") {
            source.jsMode = true;
        } else if (first == "alias") {
            std::string name, real;
            if (!(words >> name >> real)) fail("expected 'alias NAME REAL'");
            source.aliases[name] = real;
        } else if (first == "object") {
            std::string name;
            if (!(words >> name)) fail("expected 'object NAME'");
            source.objects.push_back(name);
        } else if (first == "script") {
            BenchScript s;
            if (!(words >> s.name)) fail("a script needs a name");
            std::string field;
            while (words >> field) {
                int value = 0;
                if (field == "constructor") {
                    s.constructor = true;
                } else if ((field == "args" || field == "locals") && (words >> value) && value >= 0 && value < 8192) {
                    (field == "args" ? s.arguments : s.locals) = uint16_t(value);
                } else {
                    fail("unknown script field '" + field + "'");
                }
            }
            source.scripts.push_back(std::move(s));
        } else {
            if (source.scripts.empty()) fail("code before the first script");
            source.scripts.back().code += line + "\n";
        }
    }
    if (source.scripts.empty()) throw std::runtime_error("no scripts");
    return source;
}

inline BenchDataFile BuildBenchDataFile(const BenchSource& source) {
    gamepack::FormWriter form;
    gamepack::HeaderDescription header;
    header.version = uint8_t(kBenchBytecodeVersion);
    header.project = "bench";
    if (source.jsMode) header.infoFlags = 0x8000;
    gamepack::WriteHeaderChunk(form, header);

    BenchDataFile file;
    std::map<std::string, gamepack::Assembly> code;
    std::map<std::string, std::vector<uint8_t>> blocks;
    std::vector<gamepack::CodeEntry> entries;
    std::vector<gamepack::ScriptRecord> scripts;
    uint32_t maxLocals = 0;
    for (size_t i = 0; i < source.scripts.size(); ++i) {
        const BenchScript& s = source.scripts[i];
        const uint32_t start = source.jsMode ? 4 : 0;  // after the top-level "exit.i"
        gamepack::Assembly a = gamepack::Assemble(source.jsMode ? "exit.i\n" + s.code : s.code, form.Strings());
        if (!a.Ok()) throw std::runtime_error(s.name + ": " + a.errors.front());
        blocks[s.name] = a.code;
        code.emplace(s.name, std::move(a));
        entries.push_back({s.name, s.name, start, s.locals, s.arguments, 0});
        // The top bit of a script's code index marks a constructor.
        scripts.push_back({s.name, uint32_t(i) | (s.constructor ? 0x80000000u : 0u)});
        maxLocals = std::max<uint32_t>(maxLocals, s.locals);
        file.scripts.push_back(s.name);
    }
    // Scripts come before the code, as in a game's file: the function chunk resolves the names of
    // called scripts through the script table, so that table must be loaded first.
    gamepack::WriteScriptChunk(form, scripts);
    if (!source.objects.empty()) {
        std::vector<gamepack::ObjectRecord> objects;
        for (const std::string& name : source.objects) {
            gamepack::ObjectRecord o;
            o.name = name;
            objects.push_back(o);
        }
        gamepack::WriteObjectChunk(form, objects, kBenchBytecodeVersion);
        file.objects = objects.size();
    }
    const auto placements = gamepack::WriteCodeChunk(form, entries, blocks, kBenchBytecodeVersion);
    const auto variables = gamepack::CollectVariables(code, placements);
    auto functions = gamepack::CollectFunctions(code, placements);
    for (auto& f : functions) {
        auto alias = source.aliases.find(f.name);
        if (alias != source.aliases.end()) f.name = alias->second;
        file.functions.push_back(f.name);
    }
    gamepack::WriteVariChunk(form, variables, kBenchBytecodeVersion, {0, 8, maxLocals});
    gamepack::WriteFuncChunk(form, functions, kBenchBytecodeVersion);
    form.AddStringChunk();
    file.bytes = form.Finish();
    return file;
}

}  // namespace bench
