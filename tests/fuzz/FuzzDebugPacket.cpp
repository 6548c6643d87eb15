// Debugger requests from outside: any bytes handed to the request dispatch of a small game (two
// objects, a timeline). Nothing may crash or read outside the request, and every reply is whole:
// it starts with the tag and its size word counts exactly the bytes sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "platform/Console.h"
#include "world/Object_Main.h"
#include "world/TimeLine.h"

namespace {

void CheckReply(const uint8_t* bytes, int32_t size) {
    uint32_t tag = 0, counted = 0;
    if (size < 12) std::abort();
    std::memcpy(&tag, bytes, 4);
    std::memcpy(&counted, bytes + 4, 4);
    if (tag != kDebugTag || counted != uint32_t(size)) std::abort();
}

void SetUpGame() {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    g_ReleaseConsole = &quiet;
    Object_Init();
    Object_Add();
    Object_Add();
    TimeLine_Init();
    TimeLine_AddNamed("tl_fuzz");
    Breakpoints_InitTable();
    DebugServer_SetReplySink(CheckReply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (SetUpGame(), true);
    (void)ready;
    if (size > 1 << 20) return 0;
    // The request lies alone in memory, so a read past its end is seen by the sanitizers.
    auto* request = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(request, data, size);
    Buffer_Standard out(1024, kBufferKindGrow, 1);
    ProcessDebugPacket(nullptr, &out, request, int32_t(size));
    std::free(request);
    return 0;
}
