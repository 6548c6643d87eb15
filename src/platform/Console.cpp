/*
 * Formats printf-style diagnostic text and passes it to the outputs that are switched on. Both
 * writing consoles and the enabled trace console end in WriteLine, which reads the shared settings
 * on every call. Captured text collects in one buffer under its own lock until
 * Debug_TakeCapturedConsole swaps it out.
 */
#include "platform/Console.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kLineBytes = 4096;
constexpr size_t kCaptureBytes = 32 * 1024;

void AppendToFile(const std::string& path, const char* text, size_t length) {
    // Creates the file if it is missing. If it cannot be opened, the text is dropped without a
    // report.
    FILE* f = std::fopen(path.c_str(), "a+");
    if (!f) return;
    std::fwrite(text, 1, length, f);
    std::fclose(f);
}

// Standard output of newer-format games: "\r\n" and "\n\r" pairs become one "\n".
void WriteNormalisedLineEnds(const char* text, size_t length) {
    // The text must be at most kLineBytes long; pairs only shrink it, so the output then fits.
    char out[kLineBytes];
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if ((c == '\r' && i + 1 < length && text[i + 1] == '\n') ||
            (c == '\n' && i + 1 < length && text[i + 1] == '\r')) {
            out[n++] = '\n';
            ++i;
        } else {
            out[n++] = c;
        }
    }
    std::fwrite(out, 1, n, stdout);
}

void WriteLine(bool debugFile, const char* format, va_list args) {
    if (!format) return;
    ConsoleSettings& s = Console_Settings();
    if (!s.newerFormat) {
        // Older-format games print straight through, without the length limit.
        va_list copy;
        // Printing uses up an argument list, so this pass works on a copy and leaves args for
        // vsnprintf below.
        va_copy(copy, args);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
    }
    char text[kLineBytes];
    int written = std::vsnprintf(text, sizeof text, format, args);
    if (written < 0) return;
    // Measures what was stored, since `written` is the untruncated length and can exceed the
    // buffer.
    size_t length = std::strlen(text);

    if (s.captureConsole) Debug_CaptureConsole(text);
    if (s.outputDebugString) std::fwrite(text, 1, length, stderr);
    if (debugFile) {
        if (s.debugOutput && !s.debugOutputPath.empty()) AppendToFile(s.debugOutputPath, text, length);
    } else {
        if (s.output && !s.outputPath.empty()) AppendToFile(s.outputPath, text, length);
    }
    if (s.newerFormat) WriteNormalisedLineEnds(text, length);
    std::fflush(stdout);
}

TTraceConsole s_traceConsole;
TConsole s_debugConsole(true);
TConsole s_releaseConsole(false);

std::mutex s_captureLock;
std::string* s_capture = nullptr;

}  // namespace

ConsoleSettings& Console_Settings() {
    // Built on first use, so a console called from another static initialiser finds it ready.
    static ConsoleSettings settings;
    return settings;
}

tagIConsole* g_TraceConsole = &s_traceConsole;
tagIConsole* g_DebugConsole = &s_debugConsole;
tagIConsole* g_ReleaseConsole = &s_releaseConsole;

void TConsole::OutputV(const char* format, va_list args) { WriteLine(m_debugFile, format, args); }

void TConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLine(m_debugFile, format, args);
    va_end(args);
}

void TTraceConsole::Output(const char* format, ...) {
    if (!Console_Settings().debugOutput) return;
    va_list args;
    va_start(args, format);
    WriteLine(true, format, args);
    va_end(args);
}

void Debug_CaptureConsole(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> guard(s_captureLock);
    if (!s_capture) {
        // Allocated at the first capture and kept from then on.
        s_capture = new std::string;
        s_capture->reserve(kCaptureBytes);
    }
    size_t length = std::strlen(text);
    // A text that would take the buffer past its last usable character is dropped whole.
    if (s_capture->size() + length > kCaptureBytes - 2) return;
    s_capture->append(text, length);
}

std::string Debug_TakeCapturedConsole() {
    std::lock_guard<std::mutex> guard(s_captureLock);
    if (!s_capture) return {};
    std::string out;
    // The swap hands over the text without copying it, but takes the reserved space along, so it
    // is reserved again.
    out.swap(*s_capture);
    s_capture->reserve(kCaptureBytes);
    return out;
}
