#include "game/GameFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/Audio_Group.h"
#include "audio/Audio_Main.h"
#include "game/CommandLine.h"
#include "game/GameMain.h"
#include "game/Language.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "game/Run_Main.h"
#include "game/Run_Room.h"
#include "game/Run_SaveGame.h"
#include "game/StartUp.h"
#include "game/Textures.h"
#include "gfx/CameraManager.h"
#include "gfx/Effects.h"
#include "gfx/Font.h"
#include "gfx/GR_Texture.h"
#include "gfx/Shader.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "io/IO.h"
#include "io/InputQuery.h"
#include "motion/Particles.h"
#include "motion/Path_Registry.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MappedFile.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "room/Room_Load.h"
#include "runtime/GC.h"
#include "runtime/GCThread.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/Object.h"
#include "sequence/AnimCurves.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceLoad.h"
#include "services/Extension_Main.h"
#include "services/IniFile.h"
#include "skeleton/Skeleton_Sprite.h"
#include "sprites/Background.h"
#include "sprites/Sprite_Main.h"
#include "vm/CodeChunks.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/DataReader.h"
#include "vm/DebugInfo.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_Hosts.h"
#include "world/Collision_Events.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"
#include "world/Object_Main.h"
#include "world/Run_Command.h"
#include "world/TagManager.h"
#include "world/TimeLine.h"

namespace {

uint8_t* s_debugFile = nullptr;
IniFile s_optionsIni{};
bool s_optionsIniOpen = false;
bool s_firstPassFailed = false;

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
        for (const ChunkView& c : chunks)
            g_TraceConsole->Output("Process Chunk: %s   %d\n", c.tag, int(c.size));
        if (DebugFile_Set(image, size)) {
            s_debugFile = reinterpret_cast<uint8_t*>(bytes);
            return;
        }
    }
    MemFree(bytes);
}

bool NewerFormatSource() { return g_GameHeader.newerFormat; }
bool SteamSource() { return (g_GameHeader.infoFlags & 0x1000) != 0 || CommandLine().steam; }

// The global script object of the run and the collector's container of engine-owned objects.
void CreateGlobalObject() {
    if (g_pGlobalObject) return;
    const int32_t slots =
        std::max(std::max(g_VariableHeader.globalCount, g_VariableHeader.instanceSlotCount), 0);
    KQObjectBase* global = NewScriptObject(slots, VALUE_UNSET, OBJECT_KIND_PLAIN, true);
    GCSetGlobalObject(global);
    GCObjectContainer* container = g_pGCObjectContainer ? g_pGCObjectContainer : GCContainer_Create();
    global->AddObject("ObjectContainer", container, 0);
}

uint32_t FormatVersion() { return g_GeneralHeader.version; }

void LoadGeneralHeader(const DataReader& chunk) {
    if (std::memcmp(chunk.Tag(), "GEN8", 4) != 0) g_GeneralHeader.formatFamily = 700;  // "GEN7", "GENL"
    GEN8_Load(chunk);
    g_RunGlobals.gameId = g_GeneralHeader.gameId;
}

// Read in the first pass, or nothing to read.
void Nothing(const DataReader&) {}

// The loader of every chunk tag the player knows, in one place: the full walk hands each chunk
// to the loader of its tag. Each loader reads through the bounds-checked reader and checks what
// it reads before it keeps or patches anything.
struct ChunkLoader {
    char tag[5];
    void (*load)(const DataReader& chunk);
};
const ChunkLoader kChunkLoaders[] = {
    {"GEN7", LoadGeneralHeader},
    {"GENL", LoadGeneralHeader},
    {"GEN8", LoadGeneralHeader},
    {"GLOB", [](const DataReader& chunk) { GLOB_Load(chunk); }},
    {"SCPT", [](const DataReader& chunk) { SCPT_Load(chunk); }},
    {"QVEN", [](const DataReader& chunk) { g_GameEndScripts = CodeIdList_Keep(chunk); }},
    {"FUNC", [](const DataReader& chunk) { FUNC_Load(chunk, FormatVersion()); }},
    {"CODE", [](const DataReader& chunk) { CODE_RewriteOldBytecode(chunk, FormatVersion()); }},
    {"NINE", [](const DataReader&) { g_DebugConsole->Output("Nine-slice resource type not handled yet\n"); }},
    {"TPAG", TPAG_Keep},
    {"LANG", LANG_Load},
    {"OPTN", [](const DataReader& chunk) { OPTN_Load(chunk); }},
    {"TXTR", [](const DataReader& chunk) { TXTR_Load(chunk, g_GameHeader.newerFormat); }},
    {"STRG", Nothing},
    {"VARI", Nothing},
    {"DAFL", Nothing},
    {"HELP", Nothing},
    {"RASP", Nothing},
    {"PSPS", Nothing},
    {"STAT", Nothing},
    {"AGRP",
     [](const DataReader& chunk) {
         std::string why;
         if (g_Options.Flag(kOptionAudioGroups) &&
             !AudioGroup_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(), &why))
             chunk.Fail("%s", why.c_str());
     }},
    {"SOND",
     [](const DataReader& chunk) {
         std::string why;
         if (!Audio_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(), &why))
             chunk.Fail("%s", why.c_str());
     }},
    {"AUDO",
     [](const DataReader& chunk) {
         Audio_WAVs(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(), 0);
     }},
    {"SPRT",
     [](const DataReader& chunk) {
         std::string why;
         if (!SPRT_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize(),
                        g_GameHeader.newerFormat, &why))
             chunk.Fail("%s", why.c_str());
     }},
    {"FONT",
     [](const DataReader& chunk) {
         std::string why;
         if (!FONT_Load(chunk.Body(), uint32_t(chunk.Size()), chunk.Image(), chunk.ImageSize(),
                        g_GeneralHeader.version, &why))
             chunk.Fail("%s", why.c_str());
     }},
    {"BGND",
     [](const DataReader& chunk) {
         std::string why;
         if (!BGND_Load(chunk.Body(), uint32_t(chunk.Size()), chunk.Image(), chunk.ImageSize(),
                        g_GameHeader.newerFormat, &why))
             chunk.Fail("%s", why.c_str());
     }},
    {"OBJT", [](const DataReader& chunk) { OBJT_Load(chunk); }},
    {"ROOM", [](const DataReader& chunk) { ROOM_Load(chunk); }},
    {"PATH", [](const DataReader& chunk) { PATH_Load(chunk); }},
    {"TMLN", [](const DataReader& chunk) { TMLN_Load(chunk); }},
    // An unknown version is reported and leaves no tags; the game runs on.
    {"TAGS", [](const DataReader& chunk) { TAGS_Load(chunk); }},
    // A newer version than this player knows: the game runs without texture groups.
    {"TGIN",
     [](const DataReader& chunk) {
         TGIN_Load(chunk.Body(), uint32_t(chunk.Size()), chunk.Image(), chunk.ImageSize());
         SkeletonSprite_AddTextureGroupPages();
     }},
    {"EMBI",
     [](const DataReader& chunk) {
         EMBI_Load(chunk.Body(), uint32_t(chunk.Size()), chunk.Image(), chunk.ImageSize());
         Particles_BindShapeSprites();
     }},
    {"EXTN", [](const DataReader& chunk) { LoadExtensionChunk(chunk); }},
    {"SHDR",
     [](const DataReader& chunk) {
         std::string why;
         if (!SHDR_Load(chunk.Body(), uint32_t(chunk.Size()), chunk.Image(), chunk.ImageSize(), &why))
             chunk.Fail("%s", why.c_str());
     }},
    {"SEQN", [](const DataReader& chunk) { SEQN_Load(chunk); }},
    {"FEDS", [](const DataReader& chunk) { EffectsManager::LoadChunk(chunk); }},
    {"ACRV", [](const DataReader& chunk) { ACRV_Load(chunk); }},
};

// One chunk of the full walk. Returns false for an unknown tag.
bool DispatchChunk(const DataReader& chunk) {
    for (const ChunkLoader& loader : kChunkLoaders) {
        if (std::memcmp(chunk.Tag(), loader.tag, 4) != 0) continue;
        loader.load(chunk);
        return true;
    }
    g_DebugConsole->Output("unknown Chunk %s:%d\n", chunk.Tag(), int(chunk.Size()));
    return false;
}

}  // namespace

namespace {
// Texture records never free a blob that lies in the data file.
const bool s_blobHook = (g_TextureBlobInDataFile = DataFile_Contains, true);
// Sprites read their embedded sequences through the sequence library.
const bool s_spriteSequenceHook = (g_SpriteSequenceHost.load = Sequence_LoadEmbedded, true);
}  // namespace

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

bool OpenGameFileDialog(std::string* path) {
    return ShowOpenFileDialog("All Files (*.*)|*.*", "", nullptr, nullptr, path);
}

void CorvaneLoadGame() {
    std::string& game = GamePath();
    g_TraceConsole->Output("CorvaneLoadGame: %s\n", game.c_str());
    if (game.empty()) {
        // Nothing beside the player and nothing named: the player picks the game, unless the run
        // is headless. Without a choice (cancelled, or no dialog can show) the process ends.
        std::string chosen;
        if (CommandLine().headless || !OpenGameFileDialog(&chosen)) {
            std::fflush(nullptr);
            VM_ExitProcess(1);
        }
        game = chosen;
    }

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
    // Mapped, not copied: the loaders keep pointers into the image and patch some of it, and what
    // they never read (collision masks, sound and texture blobs until used) stays in the file.
    char path[PATH_MAX];
    if (inBundle)
        ResolveBundlePath(path, sizeof path, game.c_str());
    else
        ResolveSavePath(path, sizeof path, game.c_str());
    char* bytes = MapWholeFile(path, &size);
    if (bytes) {
        g_TraceConsole->Output("Loaded File %s(%d)\n", game.c_str(), int(size));
    } else {
        g_ReleaseConsole->Output("FAILED to load File %s\n", game.c_str());
        UnableToFindGame(game);
    }
    DataImage_Set(reinterpret_cast<uint8_t*>(bytes), size);
    if (size >= 4 && (std::memcmp(bytes, "FORM", 4) == 0 || std::memcmp(bytes, "MROF", 4) == 0))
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
    return ProcessChunks(GameImage(), GameImageSize());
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
    EffectsManager::Clear();
    Particles_BindShapeSprites();  // the bound images lay in the data file
    // A game without tags still has the (empty) tables, so the tag builtins work on it.
    TagManager::Reset();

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
        g_ReleaseConsole->Output("The game file %s is not a well-formed FORM container: %s\n",
                                 GamePath().c_str(), why.c_str());
        GCSetNewObjectGeneration(0);
        return false;
    }
    bool ok = !s_firstPassFailed;
    for (const ChunkView& c : chunks) {
        g_TraceConsole->Output("Process Chunk: %s   %d  (%4.2fMB)\n", c.tag, int(c.size),
                               double(c.size) / 1048576.0);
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

void FreeGameData() {
    PathTable_FreeAll();
    // The file's curves (and anything else in the sequence tables) go with it; at shutdown the
    // tables are already empty.
    Sequence_FreeAll();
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
    EffectsManager::Clear();
    Particles_BindShapeSprites();  // the bound images lay in the data file
    GEN8_Clear();
    // The data file's tag names live in the image.
    TagManager::Reset();
    // The extension packages are the file's too, whether or not its load went through.
    Extension_FreeAll();
    UnmapWholeFile(reinterpret_cast<char*>(GameImage()), uint32_t(GameImageSize()));
    DataImage_Set(nullptr, 0);
    if (s_debugFile) MemFree(s_debugFile);
    s_debugFile = nullptr;
    if (s_optionsIniOpen) IniFile_Free(&s_optionsIni);
    s_optionsIniOpen = false;
}
