// The debug-message queue the debugger's status reply drains. It fills whether or not a debugger
// is connected, so it is bounded: past the limit new messages are dropped until the next fetch,
// and each text is cut to what the reply's fixed text area holds. Main thread only.
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "debug/Debug.h"

namespace {

constexpr size_t kFirstCapacity = 64;
constexpr size_t kTextArea = 512;  // the text plus its terminator

std::vector<DebugMessage> s_messages;

}  // namespace

void Debug_AddMessage(int kind, const char* format, ...) {
    if (s_messages.size() >= kDebugMessageLimit || !format) return;
    if (s_messages.capacity() == 0) s_messages.reserve(kFirstCapacity);
    char text[kTextArea];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s_messages.push_back({kind, text});
}

std::vector<DebugMessage> Debug_TakeMessages() {
    std::vector<DebugMessage> out;
    out.swap(s_messages);
    return out;
}

size_t Debug_MessageCount() { return s_messages.size(); }
