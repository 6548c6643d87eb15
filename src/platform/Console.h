// Console objects: every diagnostic line of the player goes through one of three global
// consoles. A writing console formats each call into at most 4095 bytes (on the caller's stack,
// so worker threads may write too) and sends it to standard output, the debugger's console
// capture, standard error with "-outputdebugstring", and appends it to its log file, which is
// opened and closed per call. Consoles take no lock.
#pragma once

#include <cstdarg>
#include <string>

class tagIConsole {
public:
    virtual ~tagIConsole() = default;
    virtual bool Ready() = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class DummyConsole : public tagIConsole {
public:
    bool Ready() override { return true; }
    void Output(const char*, ...) override {}
};

class TConsole : public tagIConsole {
public:
    explicit constexpr TConsole(bool debugFile) : m_debugFile(debugFile) {}
    bool Ready() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

private:
    bool m_debugFile;
};

// The trace console discards until "-debugoutput" switches it to the debug console's writing.
class TTraceConsole : public tagIConsole {
public:
    bool Ready() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// Output settings, set by the command-line parser and at start-up.
struct ConsoleSettings {
    bool output = false;            // "-output"
    std::string outputPath;
    bool debugOutput = false;       // "-debugoutput"
    std::string debugOutputPath;
    bool outputDebugString = false; // "-outputdebugstring": lines also go to standard error
    bool captureConsole = false;    // the debugger captures console text (older-format games)
    bool newerFormat = false;       // the loaded game is of the newer format
};
ConsoleSettings& Console_Settings();

extern tagIConsole* g_TraceConsole;
extern tagIConsole* g_DebugConsole;
extern tagIConsole* g_ReleaseConsole;

// Debugger console capture: a 32 KB buffer the debugger fetches with its status replies.
void Debug_CaptureConsole(const char* text);
// Takes the captured text and empties the buffer.
std::string Debug_TakeCapturedConsole();
