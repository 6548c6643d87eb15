// The requests of a connected debugger and their replies: the commands that act at once (pause,
// resume, step, restart, quit), the reply path with its batches, and the status reply.
#include <malloc.h>

#include <cstring>

#include "debug/Debug.h"
#include "debug/Profiler.h"
#include "debug/server/DebugServer.h"
#include "debug/server/ReceivedCode.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "game/RunState.h"
#include "game/Run_Main.h"
#include "game/Run_Requests.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/PropertyMap.h"
#include "services/Socket.h"
#include "services/SocketServer.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exec.h"
#include "world/GameHeader.h"

namespace {

// Takes a request packet from its command word to its answer. ProcessDebugPacket carries out the
// direct commands itself and hands queries to Debug_ReplyToQuery, which keeps a copy of the
// request in the buffer table, writes the header and lets Debug_ReadCommand append the body, once
// or for each part of a batch. Debug_SendReply then fills in the size and passes the bytes on. A
// status reply also changes state: it resets the frame-rate figures and applies the request's
// profiler and idle-wait flags.
void (*s_replySink)(const uint8_t*, int32_t) = nullptr;
int32_t s_requestBuffer = -1;

// The request buffer of the reply path lives in the buffer table while its reply is written (the
// buffer queries must know it); it goes again on every way out.
struct RequestBuffer {
    RequestBuffer(const uint8_t* bytes, int32_t size) {
        auto* copy = static_cast<uint8_t*>(MemAlloc(size_t(size > 0 ? size : 1), MEM_SITE, false));
        if (!copy) return;
        if (size > 0) std::memcpy(copy, bytes, size_t(size));
        handle = CreateBufferFromData(copy, size, true, kBufferKindFixed, 1);
        // Only a failed creation leaves the copy to be freed here; otherwise it belongs to the
        // buffer and goes with the handle.
        if (handle < 0) MemFree(copy);
        s_requestBuffer = handle;
    }
    ~RequestBuffer() {
        // Cleared before the delete, so Debug_RequestBufferHandle() cannot name a buffer that is
        // already gone.
        s_requestBuffer = -1;
        if (handle >= 0) DeleteBuffer(handle);
    }
    RequestBuffer(const RequestBuffer&) = delete;
    RequestBuffer& operator=(const RequestBuffer&) = delete;
    int32_t handle = -1;
};

void Pause() {
    Profiler_Suspend(true);
    g_DebuggerPaused = 1;
    VMDebugStep.code = nullptr;
    VMDebugStep.line = -1;
}

void Step(int32_t mode) {
    VMStepRequest& step = VMDebugStep;
    if (VMContext* context = VMCurrentContext) {
        // The starting code, line and call depth are recorded before the pause flag is cleared,
        // while the context still stands where the game stopped. The line is looked up from the
        // current bytecode position.
        step.code = context->code;
        step.line = DebugInfo_GetLine(DebugInfo_FindEntry(VMContext_LineTable(context), context->currentPosition),
                                      VMContext_SourceText(context));
        step.depth = VM_ScriptCallDepth(context);
    } else {
        step.code = nullptr;
        step.line = -1;
        step.depth = 0;
    }
    g_DebuggerPaused = 0;
    step.kind = mode;
}

void Restart() {
    // Must come first: it takes the break words out and sets the suspended flag, so a
    // Breakpoints_Apply() before Breakpoints_ReapplyAfterRestart() does nothing.
    Breakpoints_SuspendForRestart();
    Command_GameRestart();
    if (g_DebuggerPaused) Debugger_SetPaused(false);
}

void WriteStatus(DebugReply& reply, DebugRequest& request) {
    DebuggerState& s = g_DebuggerState;
    const uint32_t echo = request.U32();
    const int32_t flags = request.S32();
    reply.U32(g_DebuggerPaused ? 1 : 0);
    reply.U32(echo);
    const bool newer = g_GameHeader.newerFormat;
    if (newer) {
        reply.U32(uint32_t(s.frameRates.size()));
        for (float rate : s.frameRates) reply.F32(rate);
        reply.S32(g_Pacing.fps);
        s.frameRates.clear();
    } else {
        // INT32_MIN means no frame was counted since the last status. A sum of 179 over 3 frames
        // gives 59, the fraction being cut off.
        const int32_t average = s.frameRateCount > 0 ? int32_t(s.frameRateSum / float(s.frameRateCount)) : INT32_MIN;
        reply.S32(average);
        s.frameRateSum = 0.0f;
        s.frameRateCount = 0;
    }
    uint64_t used = 0, pools = 0;
    Debug_GetHeapUsage(&used, &pools);
    reply.U32(uint32_t(used));
    reply.U64(pools);
    if (newer) {
        std::vector<DebugMessage> messages = Debug_TakeMessages();
        const size_t n = messages.size() < 0xFFFF ? messages.size() : 0xFFFF;
        reply.U16(uint16_t(n));
        for (size_t i = 0; i < n; ++i) {
            reply.U16(uint16_t(messages[i].kind));
            reply.String(messages[i].text.c_str());
        }
    }
    const std::string console = Debug_TakeCapturedConsole();
    reply.String(console.c_str());
    // Comes before the profiler block is written, so the block already follows this request. Bit 0
    // of the flags asks for profiling and bit 1 turns the idle wait off; a request cut short reads
    // as 0, which withdraws the profiling wish and keeps the wait.
    Profiler_Enable((flags & 1) != 0);
    g_IdleWait = (flags & 2) ? 0 : 1;
    std::vector<uint8_t> block;
    Profiler_WriteStatusBlock(block);
    reply.Bytes(block.data(), int32_t(block.size()));
}

}  // namespace

// ---- request reads ----

template <typename T>
T DebugRequest::Read() {
    // A value is read whole or not at all: with 3 bytes left, a U32 gives 0 and moves to the end,
    // so later reads give 0 too.
    if (m_size - m_at < int32_t(sizeof(T))) {
        m_at = m_size;
        return 0;
    }
    T v;
    std::memcpy(&v, m_bytes + m_at, sizeof(T));
    m_at += int32_t(sizeof(T));
    return v;
}

uint32_t DebugRequest::U32() { return Read<uint32_t>(); }
uint64_t DebugRequest::U64() { return Read<uint64_t>(); }

void DebugRequest::Skip(int64_t n) {
    if (n < 0) return;
    // Compared as 64 bits before narrowing, so a huge length stops at the end: at 16 of 20 bytes,
    // Skip(8) leaves the position at 20.
    m_at = n >= m_size - m_at ? m_size : m_at + int32_t(n);
}

// ---- reply writes ----

DebugReply::DebugReply(IBuffer* out) : m_out(out) {
    if (m_out) m_out->Seek(0, 0);
}

void DebugReply::Put(const void* bytes, int32_t n) {
    if (m_out && n > 0) m_out->WriteBytes(bytes, 1, n);
}

// The length counts the closing zero: "abc" is sent as 4 and then four bytes, an empty text as 1
// and a zero byte.
void DebugReply::String(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(uint32_t(n + 1));
    Put(text, int32_t(n));
    const uint8_t zero = 0;
    Put(&zero, 1);
}

int32_t DebugReply::Position() const { return m_out ? m_out->Position() : 0; }

// Leaves the write position where it is, so appending goes on undisturbed, and ignores an offset
// whose four bytes would reach past the used size.
void DebugReply::PatchU32(int32_t at, uint32_t v) {
    if (m_out && at >= 0 && at + 4 <= m_out->UsedSize()) std::memcpy(m_out->Data() + at, &v, 4);
}

void DebugReply::Header(int32_t command) {
    U32(kDebugTag);
    U32(0);
    U32(uint32_t(command));
}

// Call it last: the size is the write position, header included, and goes into the word at byte 4
// that was first written as zero.
const uint8_t* DebugReply::Finish(int32_t* size) {
    *size = Position();
    PatchU32(4, uint32_t(*size));
    return m_out ? m_out->Data() : nullptr;
}

void DebugServer_SetReplySink(void (*sink)(const uint8_t*, int32_t)) { s_replySink = sink; }
int32_t Debug_RequestBufferHandle() { return s_requestBuffer; }

void Debug_SendReply(kqSocket* socket, DebugReply& reply) {
    int32_t size = 0;
    const uint8_t* bytes = reply.Finish(&size);
    if (!bytes || size <= 0) return;
    if (s_replySink) s_replySink(bytes, size);
    else if (socket) socket->Send(bytes, size);
}

// ---- the heap figure ----

void Debug_GetHeapUsage(uint64_t* used, uint64_t* pools) {
    const struct mallinfo2 info = mallinfo2();
    const int64_t poolBytes = MemBucketTotal() + PropertyCellPool_FreeBytes();
    int64_t own = 0;
    // Memory held for the debugger's own connection is subtracted, so that being connected does
    // not inflate the game's figure.
    if (DebuggerServer* record = g_DebuggerState.current; record && record->server)
        own += record->server->m_receiveCapacity + kServerDebuggerBufferSize;
    // Worked in signed numbers: 10,000,000 in use less 300,000 own and 2,000,000 pooled gives
    // 7,700,000, and a negative result is reported as 0.
    int64_t inUse = int64_t(info.uordblks) - own - poolBytes;
    *used = uint64_t(inUse > 0 ? inUse : 0);
    *pools = uint64_t(poolBytes > 0 ? poolBytes : 0);
}

// ---- dispatch ----

void ProcessDebugPacket(kqSocket* socket, IBuffer* out, const uint8_t* request, int32_t size) {
    DebugRequest header(request, size);
    // The command word sits at byte 12; after it the reader stands at the arguments, where Step
    // and Debug_SetBreakpoints carry on. Queries get the whole request instead and start a reader
    // of their own.
    header.Skip(12);
    const int32_t command = header.S32();
    switch (command) {
        case kDebugStatus:
        case kDebugInstances:
        case kDebugStructs:
        case kDebugWatches:
        case kDebugCallStack:
        case kDebugArrays:
        case kDebugContainers:
        case kDebugSelectedInstance:
        case kDebugBuffers:
        case kDebugSetElement:
        case kDebugImages:
        case kDebugBatch:
            Debug_ReplyToQuery(command, socket, out, request, size);
            break;
        case kDebugGameData:
            SendGameData(socket, out);
            break;
        case kDebugPause:
            Pause();
            break;
        case kDebugResume:
            Debugger_SetPaused(false);
            break;
        case kDebugStep:
            Step(header.S32());
            break;
        case kDebugBreakpoints:
            Debug_SetBreakpoints(header);
            break;
        case kDebugRestart:
            Restart();
            break;
        case kDebugQuit:
            g_DebuggerState.quitRequested = true;
            g_ReleaseConsole->Output("Got Debugger quit command\n");
            break;
        case kDebugInformation:
            Debug_SendKQDebug(socket, out);
            break;
        default:
            g_ReleaseConsole->Output("ProcessDebugPacket called with unknown command %d\n", command);
            break;
    }
}

void Debug_ReplyToQuery(int32_t command, kqSocket* socket, IBuffer* out, const uint8_t* request, int32_t size) {
    // Declared first so that it outlives the writing and sending of the reply; the early return
    // removes it as well.
    RequestBuffer kept(request, size);
    DebugReply reply(out);
    if (!reply.Ok()) return;
    reply.Header(command);
    DebugRequest in(request, size);
    in.Skip(kDebugRequestHeaderSize);
    if (command == kDebugBatch) {
        // Every sub-request takes at least its command word.
        const int32_t count = in.SignedCount(4);
        reply.U32(uint32_t(count));
        for (int32_t i = 0; i < count; ++i) {
            // Sub-requests carry no length: each handler must read exactly its own arguments, or
            // the next command word is taken from the wrong place.
            const int32_t sub = in.S32();
            reply.U32(uint32_t(sub));
            Debug_ReadCommand(sub, reply, in);
        }
    } else {
        Debug_ReadCommand(command, reply, in);
    }
    Debug_SendReply(socket, reply);
}

void Debug_ReadCommand(int32_t command, DebugReply& reply, DebugRequest& request) {
    switch (command) {
        case kDebugStatus:
            WriteStatus(reply, request);
            break;
        case kDebugInstances:
            Debug_WriteInstances(reply, request);
            break;
        case kDebugStructs:
            Debug_WriteStructs(reply, request);
            break;
        case kDebugCallStack:
            Debug_WriteCallStack(reply, request);
            break;
        case kDebugArrays:
            Debug_WriteArrays(reply, request);
            break;
        case kDebugBuffers:
            Debug_WriteBuffers(reply, request);
            break;
        case kDebugContainers:
            Debug_WriteContainers(reply, request);
            break;
        case kDebugSetElement:
            Debug_SetContainerElement(reply, request);
            break;
        case kDebugSelectedInstance:
            reply.U32(uint32_t(g_DebuggerState.selectedInstance));
            break;
        case kDebugWatches:
            Debug_WriteWatches(reply, request);
            break;
        case kDebugImages:
            Debug_WriteImages(reply, request);
            break;
        // Reads and writes nothing, so in a batch only the echoed command word stands for it. A
        // batch inside a batch ends here too.
        default:
            g_DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", command);
            break;
    }
}
