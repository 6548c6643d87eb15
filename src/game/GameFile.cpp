#include "game/GameFile.h"


#include <cstdlib>
#include <cstring>
#include <string>

#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/GamePending.h"
#include "game/RunState.h"
#include "game/StartUp.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "services/FileAreas.h"
#include "platform/MessageBox.h"
#include "vm/Code_Main.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Errors.h"

namespace {

uint8_t* s_image = nullptr;
size_t s_imageSize = 0;
uint8_t* s_debugFile = nullptr;

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Calls fn(tag text, body, body size) for each chunk of a well-formed image.
template <typename Fn>
void ForEachChunk(const uint8_t* image, size_t size, Fn fn) {
    size_t pos = 8;
    while (pos + 8 <= size) {
        char tag[5];
        std::memcpy(tag, image + pos, 4);
        tag[4] = 0;
        uint32_t bodySize = ReadU32(image + pos + 4);
        fn(tag, image + pos + 8, bodySize);
        pos += 8 + size_t(bodySize);
    }
}

[[noreturn]] void UnableToFindGame(const std::string& path) {
    std::string text = "Unable to find game!!: " + path;
    ShowMessageBox(text.c_str());
    std::fflush(nullptr);
    VM_ExitProcess(1);
}

void LoadDebugInformation(const std::string& gamePath) {
    size_t dot = gamePath.rfind('.');
    size_t slash = gamePath.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
    std::string path = gamePath.substr(0, dot) + ".kqdebug";
    if (!BundleFileExists(path.c_str())) return;
    uint32_t size = 0;
    char* bytes = ReadBundleFile(path.c_str(), &size);
    if (!bytes) return;
    const uint8_t* image = reinterpret_cast<const uint8_t*>(bytes);
    if (size >= 8 && ReadU32(image + 4) == size - 8 && DataFile_IsWellFormed(image, size)) {
        ForEachChunk(image, size, [](const char* tag, const uint8_t*, uint32_t bodySize) {
            g_TraceConsole->Output("Process Chunk: %s   %d\n", tag, int(bodySize));
        });
        if (DebugFile_Set(image, size)) {
            s_debugFile = reinterpret_cast<uint8_t*>(bytes);
            return;
        }
    }
    MemFree(bytes);
}

}  // namespace

const uint8_t* GameImage() { return s_image; }
size_t GameImageSize() { return s_imageSize; }

bool DataFile_IsWellFormed(const uint8_t* image, size_t size) {
    if (!image || size < 8 || std::memcmp(image, "FORM", 4) != 0) return false;
    if (size_t(ReadU32(image + 4)) != size - 8) return false;
    size_t pos = 8;
    while (pos < size) {
        if (size - pos < 8) return false;
        uint64_t end = uint64_t(pos) + 8 + ReadU32(image + pos + 4);
        if (end > size) return false;
        pos = size_t(end);
    }
    return true;
}

void CorvaneLoadGame() {
    std::string& game = GamePath();
    g_TraceConsole->Output("CorvaneLoadGame: %s\n", game.c_str());
    // No file dialog on this platform: without a game there is nothing to ask for.
    if (game.empty()) UnableToFindGame(game);

    const std::string& directory = GetGameDirectory();
    // Every file the game touches from here on goes through the sandboxed areas.
    FileAreas_Reset();
    FileAreas_SetGameFile(game.c_str());
    FileAreas_SetWorkingDirectory();
    FileAreas_Install();
    bool inBundle = BundleFileExists(game.c_str());
    if (!inBundle) g_TraceConsole->Output("not in bundle\n");
    g_TraceConsole->Output("CorvaneLoadGame() - %s\n", game.c_str());

    g_TraceConsole->Output("KQW Game launching. Game file: %s\n", game.c_str());
    std::string ini = directory + "options.ini";
    g_TraceConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
    if (FileExists(ini.c_str())) {
        g_TraceConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
        Options_ReadIni(ini.c_str());
    }

    LoadDebugInformation(game);

    g_TraceConsole->Output("Reading File %s\n", game.c_str());
    uint32_t size = 0;
    char* bytes = inBundle ? ReadBundleFile(game.c_str(), &size) : ReadSaveFile(game.c_str(), &size);
    if (bytes) {
        g_TraceConsole->Output("Loaded File %s(%d)\n", game.c_str(), int(size));
    } else {
        g_ReleaseConsole->Output("FAILED to load File %s\n", game.c_str());
        UnableToFindGame(game);
    }
    s_image = reinterpret_cast<uint8_t*>(bytes);
    s_imageSize = size;
    if (size >= 4 && (std::memcmp(s_image, "FORM", 4) == 0 || std::memcmp(s_image, "MROF", 4) == 0))
        g_TraceConsole->Output("IFF wad found\n");
}

void Code_Load(const uint8_t* image, size_t size) {
    if (!DataFile_IsWellFormed(image, size)) return;
    ForEachChunk(image, size, [](const char* tag, const uint8_t*, uint32_t bodySize) {
        if (bodySize == 0) return;
        if (std::strcmp(tag, "STRG") == 0) {
            g_TraceConsole->Output("ID_STRG\n");
        } else if (std::strcmp(tag, "GEN7") == 0 || std::strcmp(tag, "GEN8") == 0 || std::strcmp(tag, "GENL") == 0) {
            g_TraceConsole->Output("Get Header Information\n");
            g_TraceConsole->Output("InitTXLFunctions\n");
            InitTXLFunctions();
        } else if (std::strcmp(tag, "CODE") == 0) {
            g_TraceConsole->Output("Code_Load()\n");
        } else if (std::strcmp(tag, "VARI") == 0) {
            g_TraceConsole->Output("VARI_Load()\n");
        }
    });
    Code_SetImage(image, size);
}

bool LoadGameData() {
    g_TraceConsole->Output("LoadGameData()\n");
    return ProcessChunks(s_image, s_imageSize);
}

bool ProcessChunks(const uint8_t* image, size_t size) {
    g_TraceConsole->Output("initialise everything!\n");
    Options_Reset();
    CommandLine_ReapplyAfterOptionsReset();
    if (!image) return false;
    if (!DataFile_IsWellFormed(image, size)) {
        g_ReleaseConsole->Output("The game file %s is not a well-formed FORM container\n", GamePath().c_str());
        return false;
    }
    ForEachChunk(image, size, [](const char* tag, const uint8_t*, uint32_t bodySize) {
        g_TraceConsole->Output("Process Chunk: %s   %d  (%4.2fMB)\n", tag, int(bodySize), double(bodySize) / 1048576.0);
    });
    return true;
}

void FreeGameData() {
    Code_ClearImage();
    DebugFile_Clear();
    if (s_image) MemFree(s_image);
    s_image = nullptr;
    s_imageSize = 0;
    if (s_debugFile) MemFree(s_debugFile);
    s_debugFile = nullptr;
}
