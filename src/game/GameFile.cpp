#include "game/GameFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include <vector>

#include "game/CodeChunks.h"
#include "game/CommandLine.h"
#include "game/DataReader.h"
#include "game/GameHeader.h"
#include "game/GameMain.h"
#include "game/Object_Main.h"
#include "game/GamePending.h"
#include "game/Language.h"
#include "game/Neighbours.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "game/StartUp.h"
#include "game/Textures.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "room/Room_Load.h"
#include "runtime/GC.h"
#include "runtime/GCThread.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/Object.h"
#include "services/FileAreas.h"
#include "services/IniFile.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/DebugInfo.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_Hosts.h"

namespace {

uint8_t* s_image = nullptr;
size_t s_imageSize = 0;
uint8_t* s_debugFile = nullptr;
IniFile s_optionsIni{};
bool s_optionsIniOpen = false;
bool s_firstPassFailed = false;

struct KeptChunk {
    char tag[5];
    const uint8_t* body;
    uint32_t size;
};
std::vector<KeptChunk> s_keptChunks;

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool TagIs(const ChunkView& c, const char* tag) { return std::memcmp(c.tag, tag, 4) == 0; }

// The chunks of a well-formed image, in file order; false (with the reason) for anything else.
bool SplitChunks(const uint8_t* image, size_t size, std::vector<ChunkView>* chunks, std::string* why) {
    if (!image || size < 8 || std::memcmp(image, "FORM", 4) != 0) {
        *why = "it is not a FORM container";
        return false;
    }
    if (size_t(ReadU32(image + 4)) != size - 8) {
        *why = "its FORM size word is not the file length minus 8";
        return false;
    }
    size_t pos = 8;
    while (pos < size) {
        ChunkView c{};
        if (size - pos < 8) {
            *why = "it ends inside a chunk header";
            return false;
        }
        std::memcpy(c.tag, image + pos, 4);
        for (int i = 0; i < 4; ++i)
            if (uint8_t(c.tag[i]) < 32 || uint8_t(c.tag[i]) > 126) c.tag[i] = '?';
        c.size = ReadU32(image + pos + 4);
        if (uint64_t(c.size) > size - pos - 8) {
            *why = std::string("chunk ") + c.tag + " runs past the end of the file";
            return false;
        }
        c.bodyOffset = uint32_t(pos + 8);
        if (chunks) chunks->push_back(c);
        pos += 8 + size_t(c.size);
    }
    return true;
}

void ReportBadData(const DataFileError& error) {
    g_ReleaseConsole->Output("Corrupt game data, %s\n", error.message.c_str());
}

[[noreturn]] void UnableToFindGame(const std::string& path) {
    std::string text = "Unable to find game!!: " + path;
    ShowMessageBox(text.c_str());
    std::fflush(nullptr);
    VM_ExitProcess(1);
}

void LoadDebugInformation(const std::string& gamePath) {
    std::string path = DebugFileNameFor(gamePath);
    if (path.empty() || !BundleFileExists(path.c_str())) return;
    uint32_t size = 0;
    char* bytes = ReadBundleFile(path.c_str(), &size);
    if (!bytes) return;
    const uint8_t* image = reinterpret_cast<const uint8_t*>(bytes);
    std::vector<ChunkView> chunks;
    std::string why;
    if (SplitChunks(image, size, &chunks, &why)) {
        for (const ChunkView& c : chunks) g_TraceConsole->Output("Process Chunk: %s   %d\n", c.tag, int(c.size));
        if (DebugFile_Set(image, size)) {
            s_debugFile = reinterpret_cast<uint8_t*>(bytes);
            return;
        }
    }
    MemFree(bytes);
}

bool NewerFormatSource() { return g_GameHeader.newerFormat; }
bool SteamSource() { return (g_GameHeader.infoFlags & 0x1000) != 0 || CommandLine().steam; }

// A chunk whose loader comes with a later subsystem: kept whole, and said so.
void KeepChunk(const DataReader& chunk) {
    KeptChunk k{};
    std::memcpy(k.tag, chunk.Tag(), 5);
    k.body = chunk.Body();
    k.size = chunk.Size();
    s_keptChunks.push_back(k);
    g_DebugConsole->Output("Chunk %s not used yet: %u bytes kept\n", chunk.Tag(), chunk.Size());
}

// The global script object of the run and the collector's container of engine-owned objects.
void CreateGlobalObject() {
    if (g_pGlobalObject) return;
    const int32_t slots = std::max(std::max(g_VariableHeader.globalCount, g_VariableHeader.instanceSlotCount), 0);
    KQObjectBase* global = NewScriptObject(slots, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    GCSetGlobalObject(global);
    GCObjectContainer* container = g_pGCObjectContainer ? g_pGCObjectContainer : GCContainer_Create();
    global->AddObject("ObjectContainer", container, 0);
}

// One chunk of the full walk. Returns false for an unknown tag.
bool DispatchChunk(const DataReader& chunk) {
    const char* tag = chunk.Tag();
    auto is = [tag](const char* t) { return std::memcmp(tag, t, 4) == 0; };
    const uint32_t version = g_GeneralHeader.version;
    if (is("GEN7") || is("GENL")) {
        g_GeneralHeader.formatFamily = 700;
        GEN8_Load(chunk);
    } else if (is("GEN8")) {
        GEN8_Load(chunk);
    } else if (is("GLOB")) {
        g_GlobalScripts = CodeIdList_Keep(chunk);
        GLOB_Load(chunk.Body(), chunk.Size());
    } else if (is("SCPT")) {
        SCPT_Check(chunk);
        Script_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize());
    } else if (is("QVEN")) {
        g_GameEndScripts = CodeIdList_Keep(chunk);
    } else if (is("FUNC")) {
        FUNC_Check(chunk, version);
        FUNC_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize());
    } else if (is("CODE")) {
        CODE_RewriteOldBytecode(chunk, version);
    } else if (is("NINE")) {
        g_DebugConsole->Output("Nine-slice resource type not handled yet\n");
    } else if (is("TPAG")) {
        TPAG_Keep(chunk);
    } else if (is("LANG")) {
        LANG_Load(chunk);
    } else if (is("OPTN")) {
        OPTN_Load(chunk);
    } else if (is("TXTR")) {
        TXTR_Load(chunk, g_GameHeader.newerFormat);
    } else if (is("STRG") || is("VARI") || is("DAFL") || is("HELP") || is("RASP") || is("PSPS") || is("STAT")) {
        // Read in the first pass, or nothing to read.
    } else if (is("AGRP")) {
        std::string why;
        if (g_Options.Flag(kOptionAudioGroups) &&
            !AudioGroup_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(), &why))
            chunk.Fail("%s", why.c_str());
    } else if (is("SOND")) {
        std::string why;
        if (!Audio_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(), &why))
            chunk.Fail("%s", why.c_str());
    } else if (is("AUDO")) {
        Audio_WAVs(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(), 0);
    } else if (is("SPRT")) {
        std::string why;
        if (!SPRT_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(), g_GameHeader.newerFormat, &why))
            chunk.Fail("%s", why.c_str());
    } else if (is("OBJT")) {
        OBJT_Load(chunk);
    } else if (is("ROOM")) {
        ROOM_Load(chunk);
    } else if (is("PATH")) {
        PATH_Load(chunk);
    } else if (is("TMLN")) {
        TMLN_Load(chunk);
    } else if (is("TGIN")) {
        // A newer version than this player knows: the game runs without texture groups.
        TGIN_Load(chunk.Body(), uint32_t(chunk.Size()), chunk.Image(), chunk.ImageSize());
    } else if (is("EMBI")) {
        EMBI_Load(chunk.Body(), uint32_t(chunk.Size()), chunk.Image(), chunk.ImageSize());
    } else if (is("BGND") ||
               is("SEQN") || is("EXTN") || is("SHDR") || is("FEDS") || is("TAGS") ||
               is("FONT") || is("ACRV")) {
        KeepChunk(chunk);
    } else {
        g_DebugConsole->Output("unknown Chunk %s:%d\n", tag, int(chunk.Size()));
        return false;
    }
    return true;
}

}  // namespace

uint8_t* GameImage() { return s_image; }
size_t GameImageSize() { return s_imageSize; }

namespace {
// Texture records never free a blob that lies in the data file.
const bool s_blobHook = (g_TextureBlobInDataFile = DataFile_Contains, true);
}  // namespace

bool DataFile_Contains(const void* pointer) {
    auto* p = static_cast<const uint8_t*>(pointer);
    return s_image && p >= s_image && p < s_image + s_imageSize;
}

bool DataFile_IsWellFormed(const uint8_t* image, size_t size) {
    std::string why;
    return SplitChunks(image, size, nullptr, &why);
}

std::string DebugFileNameFor(const std::string& gamePath) {
    size_t dot = gamePath.rfind('.');
    size_t separator = gamePath.find_last_of("/\\");
    // A '.' of a directory name is not the file's extension.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
    return gamePath.substr(0, dot) + ".kqdebug";
}

std::string OptionsIniPathFor(const std::string& gamePath) {
    size_t cut = gamePath.rfind('/');
    if (cut == std::string::npos) cut = gamePath.rfind('\\');
    if (cut == std::string::npos) return {};
    return gamePath.substr(0, cut) + "/options.ini";
}

void LoadOptionsIni(const char* path) {
    if (s_optionsIniOpen) IniFile_Free(&s_optionsIni);
    IniFile_Init(&s_optionsIni);
    s_optionsIniOpen = true;
    // The file beside the game, exactly: the areas' lookup could prefer another of that name.
    uint32_t size = 0;
    char* text = ReadWholeFile(path, &size);
    if (text) {
        IniFile_ParseString(&s_optionsIni, text);
        MemFree(text);
    }
    LoadVirtualButtons(&s_optionsIni);
    ReadOptionsIni(&s_optionsIni);
}

IniFile* GameFile_OptionsIni() { return s_optionsIniOpen ? &s_optionsIni : nullptr; }

void CorvaneLoadGame() {
    std::string& game = GamePath();
    g_TraceConsole->Output("CorvaneLoadGame: %s\n", game.c_str());
    // No file dialog on this platform: without a game there is nothing to ask for.
    if (game.empty()) UnableToFindGame(game);

    // Every file the game touches from here on goes through the sandboxed areas.
    FileAreas_Reset();
    FileAreas_SetGameFile(game.c_str());
    FileAreas_SetWorkingDirectory();
    SetWorkingDirectory(game.c_str());  // working_directory: fixed once per process
    FileAreas_Install();
    bool inBundle = BundleFileExists(game.c_str());
    if (!inBundle) g_TraceConsole->Output("not in bundle\n");
    g_TraceConsole->Output("CorvaneLoadGame() - %s\n", game.c_str());

    g_TraceConsole->Output("KQW Game launching. Game file: %s\n", game.c_str());
    std::string ini = OptionsIniPathFor(game);
    if (!ini.empty()) {
        g_TraceConsole->Output("Checking if INIFile exists at %s\n", ini.c_str());
        if (FileExists(ini.c_str())) {
            g_TraceConsole->Output("INIFile %s Exists, loading....\n", ini.c_str());
            LoadOptionsIni(ini.c_str());
        }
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

void Code_Load(uint8_t* image, size_t size) {
    s_firstPassFailed = false;
    std::vector<ChunkView> chunks;
    std::string why;
    if (!SplitChunks(image, size, &chunks, &why)) return;
    Code_SetImage(image, size);
    Constants_SetFlagSources(NewerFormatSource, SteamSource);
    const uint32_t version = Code_BytecodeVersion();

    // The variable records are checked against the bytecode, wherever CODE stands in the file.
    for (const ChunkView& c : chunks) {
        if (c.size == 0 || !TagIs(c, "CODE")) continue;
        try {
            CODE_Keep(DataReader(image, size, c), version);
        } catch (const DataFileError& error) {
            ReportBadData(error);
            s_firstPassFailed = true;
        }
    }
    for (const ChunkView& c : chunks) {
        if (c.size == 0) continue;
        DataReader chunk(image, size, c);
        try {
            if (TagIs(c, "STRG")) {
                g_TraceConsole->Output("ID_STRG\n");
                STRG_Keep(chunk);
            } else if (TagIs(c, "GEN7") || TagIs(c, "GEN8") || TagIs(c, "GENL")) {
                g_TraceConsole->Output("Get Header Information\n");
                GEN8_ReadFirstPass(chunk, !TagIs(c, "GEN8"));
                g_TraceConsole->Output("InitTXLFunctions\n");
                InitTXLFunctions();
            } else if (TagIs(c, "CODE")) {
                g_TraceConsole->Output("Code_Load()\n");
            } else if (TagIs(c, "VARI")) {
                g_TraceConsole->Output("VARI_Load()\n");
                if (s_firstPassFailed && !CodeTable_Present()) continue;  // the bytecode was refused
                VARI_Check(chunk, version);
                VARI_Load(chunk.Body(), chunk.Size(), image, size);
            }
        } catch (const DataFileError& error) {
            ReportBadData(error);
            s_firstPassFailed = true;
        }
    }
}

bool Code_LoadFailed() { return s_firstPassFailed; }

bool LoadGameData() {
    g_TraceConsole->Output("LoadGameData()\n");
    return ProcessChunks(s_image, s_imageSize);
}

bool ProcessChunks(uint8_t* image, size_t size) {
    g_TraceConsole->Output("initialise everything!\n");
    Sprite_Init();
    Background_Init();
    PathTable_Init();
    Script_Init();
    Font_Init();
    TimeLine_Init();
    Object_Init();
    Room_Init();
    Options_Reset();
    CommandLine_ReapplyAfterOptionsReset();
    if (g_GameHeader.newerFormat) {
        CCameraManager_FreeAll();
        Room_CreateDefaultCamera();
    }
    Language_Clear();
    TPAG_Clear();
    TGIN_Free();
    EMBI_Free();
    s_keptChunks.clear();

    // Released contents of unreachable objects go to the collector's own thread from here on.
    GCStartThread();
    GCSetNewObjectGeneration(4);
    CreateGlobalObject();

    if (!image) {
        GCSetNewObjectGeneration(0);
        return false;
    }
    std::vector<ChunkView> chunks;
    std::string why;
    if (!SplitChunks(image, size, &chunks, &why)) {
        // Nothing of such a file can be trusted: the load fails rather than starting an empty game.
        g_ReleaseConsole->Output("The game file %s is not a well-formed FORM container: %s\n", GamePath().c_str(),
                                 why.c_str());
        GCSetNewObjectGeneration(0);
        return false;
    }
    bool ok = !s_firstPassFailed;
    for (const ChunkView& c : chunks) {
        g_TraceConsole->Output("Process Chunk: %s   %d  (%4.2fMB)\n", c.tag, int(c.size), double(c.size) / 1048576.0);
        if (c.size == 0) continue;
        MemPushTag(c.tag);
        try {
            if (!DispatchChunk(DataReader(image, size, c))) ok = false;
        } catch (const DataFileError& error) {
            ReportBadData(error);
            ok = false;
        }
        MemPopTag();
    }
    if (g_GameHeader.infoFlags & kInfoScriptObjects) JS_CreateResourceObject();
    GCSetNewObjectGeneration(0);
    return ok;
}

const uint8_t* GameFile_KeptChunk(const char* tag, uint32_t* size) {
    for (auto it = s_keptChunks.rbegin(); it != s_keptChunks.rend(); ++it) {
        if (std::memcmp(it->tag, tag, 4) == 0) {
            if (size) *size = it->size;
            return it->body;
        }
    }
    return nullptr;
}

int32_t GameFile_KeptChunkCount() { return int32_t(s_keptChunks.size()); }

void FreeGameData() {
    PathTable_FreeAll();
    TimeLine_FreeAll();
    // The code table's entries point into the image: they go with it.
    Code_FreeTable();
    Code_ClearImage();
    DebugFile_Clear();
    CodeChunks_Clear();
    Language_Clear();
    TPAG_Clear();
    TGIN_Free();
    EMBI_Free();
    GEN8_Clear();
    s_keptChunks.clear();
    if (s_image) MemFree(s_image);
    s_image = nullptr;
    s_imageSize = 0;
    if (s_debugFile) MemFree(s_debugFile);
    s_debugFile = nullptr;
    if (s_optionsIniOpen) IniFile_Free(&s_optionsIni);
    s_optionsIniOpen = false;
}
