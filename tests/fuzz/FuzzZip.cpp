// Zip archives from outside (zip_unzip over a file the game downloaded or shipped): any bytes
// either fail to open or extract, entry by entry, into the destination folder of the save area;
// nothing is read beyond an entry and no entry lands outside the folder. The game lives in a
// temporary directory of its own; each input is the save-area file "in.zip" and its extracted
// folder is removed after it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/Run_Requests.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"

namespace {

namespace fs = std::filesystem;

struct Areas {
    fs::path root, save;
    Areas() {
        char pattern[] = "/tmp/fuzz_zipXXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "game");
        fs::create_directories(root / "data");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        FileAreas_Reset();
        FileAreas_SetGameFile((root / "game" / "data.win").c_str());
        FileAreas_SetProjectName("Proj");
        FileAreas_SaveRoot();
        save = root / "data" / "Proj";
        fs::create_directories(save);
    }
    ~Areas() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// What the extraction may leave: the archive and the folder in the save area, nothing else
// anywhere in the game's directory.
void CheckNothingEscaped(const Areas& areas) {
    for (const fs::directory_entry& e : fs::directory_iterator(areas.root))
        if (e.path().filename() != "game" && e.path().filename() != "data") std::abort();
    for (const fs::directory_entry& e : fs::directory_iterator(areas.root / "data"))
        if (e.path().filename() != "Proj") std::abort();
    for (const fs::directory_entry& e : fs::directory_iterator(areas.save))
        if (e.path().filename() != "in.zip" && e.path().filename() != "out") std::abort();
    if (!fs::is_empty(areas.root / "game")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    static Areas areas;
    const fs::path archive = areas.save / "in.zip";
    FILE* f = std::fopen(archive.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    char names[4][64];
    // The underflow line goes to standard output.
    Command_ZipUnzip("in.zip", "out", 4, 64, &names[0][0]);
    CheckNothingEscaped(areas);
    std::error_code ignored;
    fs::remove_all(areas.save / "out", ignored);
    fs::remove(archive, ignored);
    return 0;
}
