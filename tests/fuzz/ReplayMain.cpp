// Runs a fuzz target without libFuzzer: over every file of the corpus folders (or single files)
// given, then over a fixed number of pseudo-random mutations of them, so every build checks that
// the parsers reject damaged input cleanly. With -DTARVEX_FUZZ=ON (clang) the same targets build as real
// libFuzzer programs instead.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool LoadFile(const std::string& path, std::vector<std::vector<uint8_t>>* inputs) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    inputs->push_back(std::move(bytes));
    return true;
}

// A folder's files, or one file (a finding replayed alone, as libFuzzer takes it); false when
// the path is neither.
bool LoadCorpus(const char* path, std::vector<std::vector<uint8_t>>* inputs) {
    DIR* d = opendir(path);
    if (!d) return LoadFile(path, inputs);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        LoadFile(std::string(path) + "/" + e->d_name, inputs);
    }
    closedir(d);
    return true;
}

uint32_t g_state = 0x12345678;
uint32_t Next() {
    g_state ^= g_state << 13;
    g_state ^= g_state >> 17;
    g_state ^= g_state << 5;
    return g_state;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i)
        if (!LoadCorpus(argv[i], &corpus)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
    corpus.push_back({});
    for (const auto& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> input = corpus[Next() % corpus.size()];
        int edits = 1 + int(Next() % 8);
        for (int e = 0; e < edits; ++e) {
            uint32_t r = Next();
            switch (r % 4) {
                case 0: input.push_back(uint8_t(Next())); break;
                case 1: if (!input.empty()) input[Next() % input.size()] = uint8_t(Next()); break;
                case 2: if (!input.empty()) input.erase(input.begin() + long(Next() % input.size())); break;
                default: if (!input.empty()) input.resize(Next() % (input.size() + 1)); break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("replayed %zu inputs and 3000 mutations\n", corpus.size());
    return 0;
}
