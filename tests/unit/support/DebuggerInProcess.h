// Asks the debugger server's reply path in-process: the request goes through the same query path
// a connection's requests take, and the reply is caught instead of sent.
#pragma once

#include <cstdint>
#include <vector>

#include "debug/server/DebugServer.h"
#include "ds/Buffer.h"
#include "support/DebuggerClient.h"

namespace dbgtest {

inline std::vector<uint8_t>& CaughtReply() {
    static std::vector<uint8_t> reply;
    return reply;
}

inline std::vector<uint8_t> AskInProcess(uint32_t command, const Bytes& parameters) {
    const Bytes request = Request(command, parameters);
    DebugServer_SetReplySink([](const uint8_t* bytes, int32_t size) { CaughtReply().assign(bytes, bytes + size); });
    Buffer_Standard out(64, kBufferKindGrow, 1);
    CaughtReply().clear();
    Debug_ReplyToQuery(int32_t(command), nullptr, &out, request.data(), int32_t(request.size()));
    DebugServer_SetReplySink(nullptr);
    return CaughtReply();
}

}  // namespace dbgtest
