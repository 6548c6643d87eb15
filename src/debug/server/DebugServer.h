// The debugger server: one process-wide listening port that a development tool connects to over
// the framed protocol, the ping that announces the game until it does, the per-frame service of
// the connection, the pause and the thread that keeps the connection served while a modal dialog
// holds the main thread, and the requests and their replies (DebugPackets.cpp, DebugGameData.cpp).
// Everything runs on the main thread except the keep-alive thread, which polls the server only
// while the main thread waits in a dialog and runs no game code.
//
// The wire: requests {0xBE11C0DE, 44, total size, command, parameters} (the size word is what the
// framed splitter cuts the stream by), replies {0xBE11C0DE, total size, command, body} sent raw.
// Every parameter read stays inside its request: a read past its end gives 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;
class IBuffer;
class kqServer;
class kqSocket;

inline constexpr uint32_t kDebugTag = 0xBE11C0DEu;
inline constexpr uint32_t kDebugRequestWord = 44;
inline constexpr int32_t kDebugRequestHeaderSize = 16;
inline constexpr uint32_t kDebugProtocolVersion = 15;
inline constexpr uint32_t kDebugNoCode = 0xFFFFFFFFu;
inline constexpr int32_t kDebugPortAttempts = 5;
inline constexpr int64_t kDebugPingPeriod = 500000;  // microseconds
inline constexpr int32_t kFrameRateHistory = 128;

// The commands of the request's fourth word.
enum DebugCommand : int32_t {
    kDebugStatus = 1,
    kDebugGameData = 2,
    kDebugPause = 3,
    kDebugResume = 4,
    kDebugStep = 6,
    kDebugInstances = 7,
    kDebugStructs = 8,
    kDebugBreakpoints = 9,
    kDebugWatches = 10,
    kDebugCallStack = 11,
    kDebugArrays = 12,
    kDebugContainers = 13,
    kDebugRestart = 14,
    kDebugSelectedInstance = 15,
    kDebugBuffers = 16,
    kDebugSetElement = 17,
    kDebugImages = 18,
    kDebugBatch = 19,
    kDebugQuit = 20,
    kDebugInformation = 21,
};

// The server record: the framed server and whether the network layer came up for it.
struct DebuggerServer {
    kqServer* server = nullptr;
    bool enabled = false;
};

// The server's state. "Waiting", "paused" and "frame pacing" are the game's own flags
// (g_WaitForDebugger, g_DebuggerPaused, g_IdleWait), which the main loop reads.
struct DebuggerState {
    DebuggerServer* current = nullptr;
    uint32_t port = 6502;
    bool connected = false;
    bool quitRequested = false;
    int64_t lastServiceTime = 0;
    std::string debugIp;  // empty: none configured
    uint32_t pingPort = 0;
    int32_t pingSocket = -1;
    bool pingActive = false;
    int64_t lastPingTime = 0;
    int32_t selectedInstance = -1;
    uint8_t pointerLastState = 0;
    std::vector<float> frameRates;  // newer-format games; capacity kFrameRateHistory
    float frameRateSum = 0.0f;      // other games
    int32_t frameRateCount = 0;
    uint32_t frameRateStamp = 0;  // the overlay's drawn-frame count at the last entry
    int64_t lastTickTime = 0;
    std::string pendingError;  // the last runtime error shown while connected, until sent
};
extern DebuggerState g_DebuggerState;

// Fills the hosts of the libraries below (Debug.h, the VM's debugger hooks, the error and
// script-preparation hosts, the network's debugger host). The program calls it before the game.
void Debugger_Install();

bool Debugger_Create(DebuggerServer* record);
void Debugger_DestroyRecord(DebuggerServer* record);
bool DbgServer(DebuggerServer* record);
void DebuggerDestroyIPSocket();
void Debugger_SetConnected(bool connected);
void Debugger_SetPaused(bool paused);
// Holds the main thread while paused; true when the debugger asked for a step.
bool Debugger_WaitWhilePaused();
// A runtime error while a debugger is connected: the text for the debugger, and the game held
// in place of the error dialog.
void Debugger_ShowError(const char* text);
void DebugServer_Tick();
void DebugServer_StartThread();
void DebugServer_StopThread();
// The pointer pick of a paused game: the first live instance of the room's active list under a
// newly pressed primary button.
void Debugger_PointerPick();
// Whether a peer address may talk to the server: loopback, or the "debugIP" host.
bool Debugger_PeerAllowed(const char* address);

// ---- requests and replies (DebugPackets.cpp) ----

// The parameters of one request, read little-endian; every read past the end gives 0 and counts
// nothing, so a short or lying request cannot read outside itself.
class DebugRequest {
public:
    DebugRequest(const uint8_t* bytes, int32_t size) : m_bytes(bytes), m_size(size > 0 ? size : 0) {}
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    // A count word followed by that many items of `each` bytes, cut to the items the request still
    // holds, so a forged count never reads past its end.
    uint32_t Count(int32_t each) {
        const uint32_t n = U32();
        const uint32_t most = uint32_t(Remaining() / each);
        return n > most ? most : n;
    }
    // The same for a signed count word: a negative count means none.
    int32_t SignedCount(int32_t each) {
        const int32_t n = S32();
        const int32_t most = Remaining() / each;
        return n < 0 ? 0 : (n > most ? most : n);
    }
    // Skips n bytes (at most to the end).
    void Skip(int64_t n);
    int32_t Position() const { return m_at; }
    int32_t Remaining() const { return m_size - m_at; }
    const uint8_t* Bytes() const { return m_bytes; }
    int32_t Size() const { return m_size; }

private:
    template <typename T>
    T Read();
    const uint8_t* m_bytes;
    int32_t m_size;
    int32_t m_at = 0;
};

// A reply built in the connection's output buffer (a grow buffer of alignment 1).
class DebugReply {
public:
    explicit DebugReply(IBuffer* out);
    void U16(uint16_t v) { Put(&v, 2); }
    void U32(uint32_t v) { Put(&v, 4); }
    void S32(int32_t v) { Put(&v, 4); }
    void U64(uint64_t v) { Put(&v, 8); }
    void F32(float v) { Put(&v, 4); }
    // u32 length with the terminator, the bytes, a 0 byte; a missing text is "<null>".
    void String(const char* text);
    void Bytes(const void* bytes, int32_t n) { Put(bytes, n); }
    int32_t Position() const;
    void PatchU32(int32_t at, uint32_t v);
    // {tag, size 0, command}; the size is patched by Finish.
    void Header(int32_t command);
    // The size word patched with everything written; the bytes and their count.
    const uint8_t* Finish(int32_t* size);
    bool Ok() const { return m_out != nullptr; }

private:
    void Put(const void* bytes, int32_t n);
    IBuffer* m_out;
};

void ProcessDebugPacket(kqSocket* socket, IBuffer* out, const uint8_t* request, int32_t size);
void Debug_ReplyToQuery(int32_t command, kqSocket* socket, IBuffer* out, const uint8_t* request, int32_t size);
void Debug_ReadCommand(int32_t command, DebugReply& reply, DebugRequest& request);
// Sends a finished reply on the socket (or to the test sink).
void Debug_SendReply(kqSocket* socket, DebugReply& reply);
// Tests and the fuzz target see every reply here instead of a socket (null: the socket).
void DebugServer_SetReplySink(void (*sink)(const uint8_t* bytes, int32_t size));
// The buffer-table handle of the request being answered on the reply path (-1 outside it).
int32_t Debug_RequestBufferHandle();

// ---- state queries (DebugQueries.cpp) ----
class KQObjectBase;
struct RValue;
// The object behind a handle a peer sent, when the object table still holds it live; else null.
KQObjectBase* Debug_LiveObject(uint64_t handle);
// One value: its whole kind word, then its payload as the kind asks.
void Debug_WriteValue(DebugReply& reply, const RValue* value);
void Debug_WriteInstances(DebugReply& reply, DebugRequest& request);
void Debug_WriteStructs(DebugReply& reply, DebugRequest& request);
void Debug_WriteCallStack(DebugReply& reply, DebugRequest& request);
void Debug_WriteArrays(DebugReply& reply, DebugRequest& request);
// Pages of lists, maps, stacks, queues, priority queues and grids, and the writing of one element.
void Debug_WriteContainers(DebugReply& reply, DebugRequest& request);
void Debug_SetContainerElement(DebugReply& reply, DebugRequest& request);
// A 1024-byte chunk of each buffer asked for; the buffer holding the request is not shown.
void Debug_WriteBuffers(DebugReply& reply, DebugRequest& request);
// Each texture or surface asked for, read back from the GPU whole; s32 -1 for one that cannot be.
void Debug_WriteImages(DebugReply& reply, DebugRequest& request);

// ---- breakpoints (Breakpoints.cpp) ----
inline constexpr int32_t kBreakpointCount = 256;
// Opcode 0xFF with no operand and sub-operation 0: the debugger break.
inline constexpr uint32_t kBreakWord = 0xFFFF0000u;
struct BreakpointState {
    bool received = false;   // a breakpoint list arrived (the start-up wait ends on it)
    bool suspended = false;  // set by the restart command until the main loop restarts the game
};
extern BreakpointState g_Breakpoints;
// All entries free, nothing patched, the instruction counter 0 (start-up).
void Breakpoints_InitTable();
// Every saved word back, then all entries free (the debugger's socket closed).
void Breakpoints_Reset();
// A new entry for an instruction start of the game's bytecode (other addresses are ignored); an
// address already in the table keeps its entry and condition; a full table drops the request.
void Breakpoint_Set(uint64_t address, const uint8_t* condition, uint32_t length);
void Breakpoint_Remove(uint64_t address);
void Breakpoints_RestoreCode();
// The break word at every entry's instruction, unless a restart suspended the breakpoints.
void Breakpoints_Apply();
void Breakpoints_ReapplyAfterRestart();
// The restart command's part: suspended, and every saved word back.
void Breakpoints_SuspendForRestart();
void Debug_SetBreakpoints(DebugRequest& request);
int32_t Breakpoints_UsedCount();
bool Breakpoints_Has(uint64_t address);
// The break words are in the bytecode now.
bool Breakpoints_Patched();
// The condition code of the entry whose instruction lies at `word` (empty: none); null when no
// entry covers it.
const std::vector<uint8_t>* Breakpoints_ConditionAt(const uint8_t* word);
// The break handler's side of the machine: the entries, their conditions, the words, the pause.
void Breakpoints_InstallHooks();

// ---- game data (DebugGameData.cpp) ----
// A code's address on the wire: (code index + 1) << 32; byte offsets add to it. Stable for the
// run and never a process address.
uint64_t Debug_CodeAddress(const CCode* code);
void SendGameData(kqSocket* socket, IBuffer* out);
void Debug_SendKQDebug(kqSocket* socket, IBuffer* out);

// Bytes in use in the C heap less the debugger's own buffers and the pools, and the pools.
void Debug_GetHeapUsage(uint64_t* used, uint64_t* pools);
