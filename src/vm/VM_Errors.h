// Script runtime errors: reported in one place, carried as one exception. RaiseRuntimeError and
// VMFatalError format a message; ReportRuntimeError adds where it happened (event, timeline, room
// creation code or shader), the script call stack with lines, and throws a KQTXLException whose
// value is a struct {message, longMessage, script, line, stacktrace}. Script try blocks catch it;
// whatever escapes reaches UncaughtExceptionReport, which runs the game's unhandled-exception
// function or shows the error, and ends the process. While errors are suppressed (the debugger's
// watch evaluation, probing builtins) nothing is thrown: only PendingErrorFlag is set.
// Invariant: a finished text is never used as a format. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/Console.h"
#include "runtime/RValue.h"

class KQObjectBase;
struct VMContext;

// The exception: one script value (the error struct, or any value a script throws).
class KQTXLException {
public:
    explicit KQTXLException(const RValue& value);
    KQTXLException(const KQTXLException& other);
    KQTXLException& operator=(const KQTXLException&) = delete;
    ~KQTXLException();

    RValue m_value;
};

// ---- process-wide error state ----
extern bool ErrorSuppression;
extern bool PendingErrorFlag;
extern bool ErrorOccurredFlag;
extern bool GameEndedByError;
extern RefString* ErrorLastString;  // error_last; null until an error is shown
extern bool g_ShowErrors;           // cleared by "-noerrors", set again when the chunks are processed
extern int g_ProgramExitCode;
// The game's option that a read of a variable holding no value (never set: an instance or struct
// member, a local, a global) gives kUnsetReadValue instead of raising "... not set before reading it.".
extern bool g_UnsetReadsGiveValue;
inline constexpr double kUnsetReadValue = 12345678.9;

// Suppresses errors for a scope and restores both flags afterwards (watch evaluation, probes).
class ErrorSuppressionScope {
public:
    ErrorSuppressionScope() : m_suppression(ErrorSuppression), m_pending(PendingErrorFlag) {
        ErrorSuppression = true;
        PendingErrorFlag = false;
    }
    ~ErrorSuppressionScope() {
        ErrorSuppression = m_suppression;
        PendingErrorFlag = m_pending;
    }
    ErrorSuppressionScope(const ErrorSuppressionScope&) = delete;
    ErrorSuppressionScope& operator=(const ErrorSuppressionScope&) = delete;

private:
    bool m_suppression;
    bool m_pending;
};

// ---- where an error happens: kept current by the game loop ----
inline constexpr int32_t kErrorEventRoomCreation = -2;
inline constexpr int32_t kErrorEventShader = -1;
inline constexpr int32_t kErrorEventTimeline = 100000;

struct VMErrorSite {
    int32_t eventType = 0;
    int32_t eventSubtype = 0;    // the moment for timelines
    int32_t objectIndex = -1;
    int32_t actionCounter = 0;   // the header shows this plus 1
    int32_t timelineIndex = -1;
    int32_t roomIndex = -1;
    int32_t shaderStage = 0;     // 0 vertex, 1 fragment
    const char* shaderName = nullptr;
};
extern VMErrorSite g_ErrorSite;

// What the error path needs from the layers above the machine. Null members do nothing (names
// read "<undefined>", no debugger, no global object).
struct VMErrorHost {
    const char* (*eventName)(int32_t type, int32_t subtype);
    const char* (*objectName)(int32_t objectIndex);
    bool (*objectExists)(int32_t objectIndex);
    const char* (*timelineName)(int32_t timelineIndex);
    const char* (*roomName)(int32_t roomIndex);
    void (*clearInput)();                 // IO_Clear
    void (*postQuit)();                   // WM_QUIT to the main window
    void (*setRoomChangeRequest)(int32_t request);
    void (*processMessages)();
    bool (*debuggerConnected)();
    void (*debuggerShowError)(const char* text);  // hands the text over and waits while paused
    KQObjectBase* (*globalObject)();
};
extern VMErrorHost g_ErrorHost;

// ---- raising ----
void RaiseRuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A finished message (a decoder's error text, the allocator's report): never read as a format.
void RaiseRuntimeErrorText(const char* text);
void VMFatalError(VMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void ReportRuntimeError(const char* message);
// The allocator's out-of-memory callback (installed at start-up by the game loop).
void VM_OutOfMemoryCallback(const char* message, bool flag);

// Builds the error struct in `out` (fresh value); the stack texts (MemAlloc'd) are taken over.
void CreateExceptionValue(RValue* out, const char* message, const char* longMessage, const char* script,
                          int32_t line, char** stackTexts, int32_t count);
// "name:line\n" per frame, innermost first; "allocated_outside_vm:-1" outside scripts. MemAlloc'd.
char* CallStackText();

// ---- uncaught ----
// The game's unhandled-exception function (exception_unhandled_handler); unset when none.
void VM_SetUnhandledExceptionHandler(const RValue* function);
// The error state of a fresh process: no flag raised, errors shown, exit code 0, no site, host,
// last error text or unhandled-exception handler (VM_ResetState).
void VMErrors_ResetState();
const RValue* VM_GetUnhandledExceptionHandler();
[[noreturn]] void UncaughtExceptionReport(const RValue* value);
// The text UncaughtExceptionReport shows for a value (MemAlloc'd).
char* UncaughtExceptionText(const RValue* value);

// Ends the process with the code, at once. The hook (tests, the game loop's shutdown) runs first;
// when it returns, the process exits.
using VMExitHook = void (*)(int code);
void VM_SetExitHook(VMExitHook hook);
[[noreturn]] void VM_ExitProcess(int code);

// ---- showing ----
void ShowRuntimeError(const char* text);
// True when the user chose Abort.
bool ShowErrorText(const char* text, bool showIgnore);

struct ErrorDialogRecord {
    char* text;  // MemAlloc'd; null after Clear
    bool showIgnore;
};
extern ErrorDialogRecord g_ErrorDialogRecord;

inline constexpr int kErrorDialogAbort = 3;
inline constexpr int kErrorDialogIgnore = 4;
inline constexpr int kErrorDialogCopy = 1063;
inline constexpr int kErrorDialogClear = 1064;

// debug_event("BreakOnError"): the error dialog first stops in a native debugger attached to the
// process (SIGTRAP, raised only when one traces it: untraced, the signal would end the process).
// Nothing turns it off.
extern bool g_BreakOnError;
// A native debugger traces the process (the TracerPid line of /proc/self/status is not 0).
bool NativeDebuggerAttached();
// 1 for Abort, 0 for Ignore.
int ShowErrorDialog(ErrorDialogRecord* record);
// One button press: the dialog's result, or -1 while it stays open (Copy, Clear).
int ErrorDialog_Command(ErrorDialogRecord* record, int button);
// Where Copy puts the text (SDL's clipboard unless replaced).
extern void (*g_pErrorDialogSetClipboard)(const char* text);
// The dialog's layout of an error text (MemAlloc'd).
char* ErrorDialog_LayoutText(const char* text);
void ErrorDialog_Init();

// Writes prefix, text and a line end to the release console whole: the console cuts a single
// call at 4095 bytes, so a long text goes in pieces.
void ReleaseConsole_WriteWhole(const char* prefix, const char* text);

void Ext_WriteOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A console that appends everything to one growing text.
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
    bool Ready() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Append(const char* text);
    const char* GetText() const { return m_text ? m_text : ""; }

private:
    size_t m_capacity = 102400;
    size_t m_length = 0;
    char* m_text = nullptr;
};
