/*
 * Fills g_GeneralHeader from the header chunk in two passes and hands parts of it on to the rest
 * of the runtime. GEN8_ReadFirstPass must run first: it replaces the whole record and sets
 * g_GameHeader, whose newerFormat the second pass relies on. GEN8_Load then updates the same
 * record in place, passes the next ids to the room code, locates the room order and may set the
 * game clock's rate. GEN8_RoomOrderAt reads that order directly from the chunk's bytes, so they
 * must outlive its use.
 */
#include "world/GameHeader.h"

#include "runtime/JS_Errors.h"

#include "vm/DataReader.h"
#include "world/FrameTimer.h"
#include "platform/Console.h"
#include "room/Room_Registry.h"
#include "runtime/RuntimeServices.h"
#include "platform/FileAreas.h"

GeneralHeader g_GeneralHeader;
GameHeaderFacts g_GameHeader;
// Called without a null check, so a replacement has to be a callable function.
bool (*g_HeaderInAWindow)() = [] { return false; };

namespace {

// Fields of the header by their offset in the body.
constexpr uint32_t kConfigName = 8;
constexpr uint32_t kLastInstanceId = 12;
constexpr uint32_t kLastTileId = 16;
constexpr uint32_t kGameId = 20;
constexpr uint32_t kKeptWords = 24;
constexpr uint32_t kProjectName = 40;
constexpr uint32_t kMajorVersion = 44;
constexpr uint32_t kWindowWidth = 60;
constexpr uint32_t kWindowHeight = 64;
constexpr uint32_t kInfoFlags = 68;
constexpr uint32_t kDisplayName = 100;
constexpr uint32_t kKept104 = 104;
constexpr uint32_t kOptionWord = 112;
constexpr uint32_t kSteamAppId = 120;
constexpr uint32_t kDebuggerPort = 124;
constexpr uint32_t kUnusedAfterRooms = 40;  // bytes between the room indices and the game speed

// Both passes read the raw flags again, so each must go through here or the full-screen bit would
// come back.
uint32_t EffectiveInfoFlags(uint32_t flags) {
    // "-inawindow": the game never starts in full screen, whatever the header asks.
    return g_HeaderInAWindow() ? flags & ~kInfoFullScreen : flags;
}

}  // namespace

// The room order moves back as versions add fields before it. Version 10 puts the display name at
// 100 and the count moves to 104; version 12 adds eight bytes at 112, and versions 13 and 14 add
// four each, which leads to 128.
RoomOrderPosition GEN8_RoomOrderPosition(uint32_t version) {
    if (version <= 7) return {44, 48};
    if (version <= 9) return {100, 104};
    if (version == 10) return {104, 108};
    if (version == 11) return {112, 116};
    if (version == 12) return {120, 124};
    if (version == 13) return {124, 128};
    return {128, 132};
}

void GEN8_ReadFirstPass(const DataReader& chunk, bool olderFamily) {
    // Built in a local and stored only after the last read, so a read that throws leaves the
    // previous header as it was.
    GeneralHeader h;
    h.present = true;
    h.formatFamily = olderFamily ? 700 : 800;
    h.debugDisabled = chunk.U8(0);
    h.version = chunk.U8(1);
    const uint32_t v = h.version;
    if (const char* config = chunk.String(chunk.U32(kConfigName))) h.configName = config;
    h.gameId = chunk.I32(kGameId);
    h.projectName = chunk.String(chunk.U32(kProjectName));
    // Up to format 7 the word at 44 is the room count: such files are never of the newer format.
    h.majorVersion = chunk.U32(kMajorVersion);
    bool newerFormat = v >= 8 && h.majorVersion > 1;
    if (v >= 8) {
        h.windowWidth = chunk.I32(kWindowWidth);
        h.windowHeight = chunk.I32(kWindowHeight);
        h.infoFlags = EffectiveInfoFlags(chunk.U32(kInfoFlags));
    } else if (chunk.HasBody(kInfoFlags, 4)) {
        // The save-area choice reads the flags for every version; older headers may stop short.
        h.infoFlags = EffectiveInfoFlags(chunk.U32(kInfoFlags));
    }
    if (v >= 10) h.displayName = chunk.String(chunk.U32(kDisplayName));
    if (v >= 12) h.optionWord = int64_t(chunk.U64(kOptionWord));
    if (v >= 13) h.steamAppId = chunk.U32(kSteamAppId);
    if (v >= 14) h.debuggerPort = chunk.U32(kDebuggerPort);
    g_GeneralHeader = h;

    GameHeaderFacts& facts = g_GameHeader;
    facts.debugDisabled = h.debugDisabled;
    facts.infoFlags = h.infoFlags;
    facts.newerFormat = newerFormat;
    // Below version 8 the facts keep the window size they already had.
    if (v >= 8) {
        facts.windowWidth = h.windowWidth;
        facts.windowHeight = h.windowHeight;
    }
    // A null name becomes an empty string, since a std::string must not be assigned from a null
    // pointer.
    facts.gameName = h.displayName ? h.displayName : "";
    facts.projectName = h.projectName ? h.projectName : "";
    Console_Settings().newerFormat = newerFormat;
    g_RuntimeJSMode = (h.infoFlags & kInfoScriptObjects) != 0;
    if (h.projectName && h.projectName[0]) FileAreas_SetProjectName(h.projectName);
}

bool GEN8_Load(const DataReader& chunk) {
    // Works on the record left by the first pass, so the names and other fields not read here
    // survive.
    GeneralHeader& h = g_GeneralHeader;
    const uint32_t v = chunk.U8(1);
    h.version = uint8_t(v);
    h.gameId = chunk.I32(kGameId);
    for (int i = 0; i < 4; ++i) h.keptWords[i] = chunk.U32(kKeptWords + 4 * i);
    h.lastInstanceId = chunk.I32(kLastInstanceId);
    h.lastTileId = chunk.I32(kLastTileId);
    Room_SetNextInstanceId(h.lastInstanceId);
    Room_SetNextTileId(h.lastTileId);
    if (v >= 8) {
        h.windowWidth = chunk.I32(kWindowWidth);
        h.windowHeight = chunk.I32(kWindowHeight);
        h.infoFlags = EffectiveInfoFlags(chunk.U32(kInfoFlags));
        g_GameHeader.infoFlags = h.infoFlags;
        g_GameHeader.windowWidth = h.windowWidth;
        g_GameHeader.windowHeight = h.windowHeight;
    }
    if (v >= 11) {
        h.kept104[0] = chunk.U32(kKept104);
        h.kept104[1] = chunk.U32(kKept104 + 4);
    }

    const RoomOrderPosition at = GEN8_RoomOrderPosition(v);
    h.roomCount = chunk.Count(at.countAt, 4, "room order");
    if (at.indicesAt != at.countAt + 4) chunk.Fail("room order layout");  // never: the table keeps them adjacent
    // Points into the chunk instead of copying. It is set before Room_LoadOrder, together with
    // roomCount, so that GEN8_RoomOrderAt can already answer.
    h.roomOrder = chunk.Body() + at.indicesAt;
    Room_LoadOrder(chunk);

    if (h.infoFlags & kInfoScriptObjects) JS_InitGlobals();  // after the VARI pass: member names have their ids

    h.hasGameSpeed = false;
    if (v >= 14 && g_GameHeader.newerFormat) {
        // The speed lies behind the variable-length room list: in version 14 with 3 rooms it is at
        // 132 + 12 + 40 = 184. The sum is made in 64 bits so that a large count cannot wrap to a
        // small offset.
        h.gameSpeed = chunk.F32(uint64_t(at.indicesAt) + 4ull * h.roomCount + kUnusedAfterRooms);
        h.hasGameSpeed = true;
        FrameTimer_SetRate(double(h.gameSpeed));
    }
    return true;
}

int32_t GEN8_RoomOrderAt(uint32_t i) {
    const GeneralHeader& h = g_GeneralHeader;
    if (!h.roomOrder || i >= h.roomCount) return -1;
    const uint8_t* p = h.roomOrder + 4 * size_t(i);
    // Built byte by byte, so neither the alignment of the data nor the machine's byte order
    // matters: 01 02 00 00 gives 513. The casts to unsigned keep the shift by 24 out of the sign
    // bit.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Also drops the room order pointer, after which GEN8_RoomOrderAt returns -1. The facts in
// g_GameHeader are not reset.
void GEN8_Clear() { g_GeneralHeader = GeneralHeader{}; }
