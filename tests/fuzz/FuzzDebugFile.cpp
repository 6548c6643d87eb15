// Debug-information files from outside (the ".kqdebug" file beside a game): any bytes registered
// as the file of a small game (four code entries) never crash and never read outside the file.
// Every lookup the player makes of them runs: each entry's line table and source text as its code
// entry takes them, the line and source line of every position of every table, and the instance
// names. The file lies alone in memory, so the sanitizers see any read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gamepack/Assembler.h"
#include "gamepack/CodeChunk.h"
#include "gamepack/FormWriter.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Main.h"
#include "vm/DebugInfo.h"

namespace {

constexpr uint32_t kEntries = 4;

const std::vector<uint8_t>& Image() {
    static const std::vector<uint8_t> image = [] {
        gamepack::FormWriter form;
        gamepack::Assembly a = gamepack::Assemble("pushi.e 1\npushi.e 2\npushi.e 3\npushi.e 4\nexit.i\n", form.Strings());
        if (!a.Ok()) std::abort();
        form.AddChunk("GEN8", {0, 15, 0, 0});
        std::vector<gamepack::CodeEntry> entries;
        for (uint32_t i = 0; i < kEntries; ++i) entries.push_back({"code" + std::to_string(i), "b"});
        gamepack::WriteCodeChunk(form, entries, {{"b", a.code}}, 15);
        form.AddStringChunk();
        return form.Finish();
    }();
    return image;
}

// Writes the seed corpus (a file as gamepack writes it: line tables, texts with "#line"
// directives, an entry without a table) into DIR: run once with TARVEX_WRITE_DEBUGFILE_CORPUS=DIR.
int WriteCorpus(const char* dir) {
    gamepack::CodeDebugInfo lines;
    lines.lines = {{4, 9}, {8, 10}, {12, 11}, {16, 18}};
    lines.source = "abcdefghi\xc3\xa9\nklm\nX#line other 40\nnext\n#line notme 5\nlast";
    gamepack::CodeDebugInfo none;
    none.hasLineTable = false;
    gamepack::CodeDebugInfo text;
    text.lines = {{0, 0}};
    text.source = "x = 1;\n";
    const std::vector<uint8_t> file = gamepack::BuildDebugInfoFile({lines, none, text});
    const std::string path = std::string(dir) + "/gamepack";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const char* dir = std::getenv("TARVEX_WRITE_DEBUGFILE_CORPUS")) std::exit(WriteCorpus(dir));
    if (size > 1 << 20) return 0;
    const std::vector<uint8_t>& image = Image();
    auto* file = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(file, data, size);
    if (Code_SetImage(image.data(), image.size()) && DebugFile_Set(file, size)) {
        for (uint32_t j = 0; j < 8; ++j) {
            if (const char* name = DebugFile_InstanceName(j)) (void)std::strlen(name);
        }
        for (uint32_t i = 0; i < kEntries; ++i) {
            CCode* code = Code_Get(Code_Add(int32_t(i), 0));
            if (!code || !code->m_lineTable) continue;
            const int32_t end = code->m_buffer ? code->m_buffer->m_size : 0;
            for (int32_t offset = -4; offset <= end + 4; offset += 4) {
                const LineTableEntry* entry = DebugInfo_FindEntry(code->m_lineTable, offset);
                char* fileName = nullptr;
                DebugInfo_GetLine(entry, code->m_sourceText, &fileName);
                if (fileName) MemFree(fileName);
                if (const char* line = DebugInfo_GetSourceLine(entry, code->m_sourceText)) (void)std::strlen(line);
            }
        }
    }
    Code_FreeTable();
    DebugFile_Clear();
    Code_ClearImage();
    std::free(file);
    return 0;
}
