/*
 * Catches five fatal signals, writes a text report with the signal, the native backtrace and the
 * script stack, and ends the process. Code running at that point should not allocate, so
 * CrashDump_Install and the setters copy what it needs into fixed static buffers beforehand.
 * UnhandledExceptionHandler then prints to standard output and has CreateMiniDump write the file.
 * The script stack and failing function in the report are those last handed in.
 */
#include "game/CrashDump.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/Console.h"

namespace {

constexpr size_t kPathBytes = 4096;
constexpr size_t kStackTextBytes = 16384;
// The handler can run on this stack. CreateMiniDump's path takes 4,096 bytes, and
// CreateDirectoryTreeSafe or CopyMemoryMap another 4,096 on top, so weigh large new locals against
// this size.
constexpr size_t kAltStackBytes = 64 * 1024;

bool s_installed = false;
bool s_fullDump = false;
char s_directory[kPathBytes];         // "-minidumpdir"
char s_defaultDirectory[kPathBytes];  // the save-area root
char s_debugOutputPath[kPathBytes];   // where the debug console's lines go
char s_scriptStack[kStackTextBytes];
char s_failingFunction[1024];
alignas(16) unsigned char s_altStack[kAltStackBytes];

// SIGABRT also brings in abort(), and with it uncaught C++ exceptions by way of the default
// std::terminate.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// ---- async-signal-safe output ----

size_t SafeLength(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// write may take only part of the text, so the loop sends the rest. An interrupted call is
// repeated; any other error silently drops the remainder.
void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += n;
        length -= size_t(n);
    }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, SafeLength(text)); }

// out needs digits + 1 bytes, and higher digits of value are dropped. Signal 11 with 8 digits
// gives 0000000b.
void FormatHex(char* out, uint64_t value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kDigits[value & 15];
        value >>= 4;
    }
    out[digits] = 0;
}

void FormatDecimal(char* out, int64_t value) {
    char tmp[24];
    int n = 0;
    bool negative = value < 0;
    // Negating the smallest int64_t would overflow, so 1 is added before the negation and again
    // afterwards as unsigned: -5 becomes 4, then 5.
    uint64_t v = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    int o = 0;
    if (negative) out[o++] = '-';
    while (n) out[o++] = tmp[--n];
    out[o] = 0;
}

// A line for the debug console: standard output and the "-debugoutput" file.
void DebugLine(const char* a, const char* b = "", const char* c = "") {
    WriteText(1, a);
    WriteText(1, b);
    WriteText(1, c);
    if (s_debugOutputPath[0]) {
        int fd = open(s_debugOutputPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            WriteText(fd, a);
            WriteText(fd, b);
            WriteText(fd, c);
            close(fd);
        }
    }
}

void CreateDirectoryTreeSafe(const char* path) {
    char partial[kPathBytes];
    size_t n = SafeLength(path);
    if (n >= kPathBytes) return;
    // Runs up to and including the terminator so that the last part is created too: /a/b leads to
    // mkdir of /a, then /a/b. The test i > 0 skips the root. Results are ignored, since a
    // directory that already exists fails as well.
    for (size_t i = 0; i <= n; ++i) {
        char c = path[i];
        if ((c == '/' || c == '\\' || c == 0) && i > 0) {
            partial[i] = 0;
            mkdir(partial, 0755);
        }
        partial[i] = c == '\\' ? '/' : c;
    }
}

// A signal added to kSignals needs a case here, or the report calls it just "signal".
const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void CopyMemoryMap(int out) {
    int in = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        WriteAll(out, buffer, size_t(n));
    }
    close(in);
}

// The crash report in place of a minidump.
void CreateMiniDump(int sig, const siginfo_t* info, void** frames, int frameCount) {
    char uuid[37];
    CrashDump_NewUuid(uuid);
    DebugLine("CreateMiniDump called...\n");
    DebugLine("minidump - ", uuid, "\n");

    const char* directory = s_directory[0] ? s_directory : s_defaultDirectory;
    char path[kPathBytes];
    if (!CrashDump_FilePath(path, sizeof path, directory, uuid)) return;
    if (directory[0]) CreateDirectoryTreeSafe(directory);
    // O_EXCL refuses a name that already exists, so a report does not overwrite another one.
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        char code[24];
        // errno is read before the writes below can change it.
        FormatDecimal(code, errno);
        WriteText(1, "CreateFile ");
        WriteText(1, path);
        WriteText(1, " failed. Error: ");
        WriteText(1, code);
        WriteText(1, " \n");
        return;
    }
    char number[24];
    char hex[17];
    WriteText(fd, "Crash report\nsignal: ");
    FormatDecimal(number, sig);
    WriteText(fd, number);
    WriteText(fd, " (");
    WriteText(fd, SignalName(sig));
    WriteText(fd, ")\ncode: ");
    FormatDecimal(number, info ? info->si_code : 0);
    WriteText(fd, number);
    WriteText(fd, "\naddress: 0x");
    FormatHex(hex, info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0, 16);
    WriteText(fd, hex);
    WriteText(fd, "\ndump: ");
    WriteText(fd, s_fullDump ? "full" : "normal");
    WriteText(fd, "\n\nbacktrace:\n");
    // Writes straight to the descriptor; backtrace_symbols would call malloc, which can deadlock
    // when the crash came inside the allocator.
    backtrace_symbols_fd(frames, frameCount, fd);
    WriteText(fd, "\nscript call stack:\n");
    WriteText(fd, s_scriptStack);
    if (s_failingFunction[0]) {
        WriteText(fd, "\nfailing function: ");
        WriteText(fd, s_failingFunction);
    }
    WriteText(fd, "\n");
    if (s_fullDump) {
        WriteText(fd, "\nmemory map:\n");
        CopyMemoryMap(fd);
    }
    WriteText(1, "Minidump created.\n");
    WriteText(1, "Minidump filepath is ");
    WriteText(1, path);
    WriteText(1, ".\n");
    close(fd);
}

void UnhandledExceptionHandler(int sig, siginfo_t* info, void*) {
    void* frames[64];
    int frameCount = backtrace(frames, 64);
    WriteText(1, "\n");
    WriteText(1, "Exception detected during headless!\n");
    WriteText(1, "TXL stack frame is!\n");
    if (s_scriptStack[0]) {
        WriteText(1, s_scriptStack);
        WriteText(1, "\n");
    }
    if (s_failingFunction[0]) {
        WriteText(1, "Failing function is\n");
        WriteText(1, s_failingFunction);
    }
    CreateMiniDump(sig, info, frames, frameCount);
    char code[9];
    char address[17];
    FormatHex(code, uint32_t(sig), 8);
    FormatHex(address, info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0, 16);
    WriteText(1, "Exception happened code=");
    WriteText(1, code);
    WriteText(1, " address=0x");
    WriteText(1, address);
    WriteText(1, "\n");
    // _exit skips atexit handlers, static destructors and stdio flushing, which could fault or
    // hang in a damaged process. The parent sees exit status 1, not a death by signal.
    _exit(1);
}

// Keeps at most capacity - 1 bytes and adds the terminator; null gives an empty text. capacity
// must not be 0, or the subtraction wraps.
void CopyBounded(char* out, size_t capacity, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n >= capacity) n = capacity - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

// May be called again: dump mode, directory and debug output path are refreshed each time, while
// the signals are set up once. The debug path is a snapshot, so a later change in the console
// settings needs another call.
void CrashDump_Install(bool fullDump, const char* directory) {
    s_fullDump = fullDump;
    CopyBounded(s_directory, sizeof s_directory, directory);
    const ConsoleSettings& console = Console_Settings();
    CopyBounded(s_debugOutputPath, sizeof s_debugOutputPath,
                console.debugOutput ? console.debugOutputPath.c_str() : "");
    if (s_installed) return;

    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* warm[2];
    backtrace(warm, 2);

    // After a stack overflow the normal stack has no room for a handler. sigaltstack covers the
    // calling thread only.
    stack_t alt{};
    alt.ss_sp = s_altStack;
    alt.ss_size = sizeof s_altStack;
    sigaltstack(&alt, nullptr);

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = UnhandledExceptionHandler;
    // SA_RESETHAND restores the default action on entry, so the same signal raised again by the
    // handler ends the process instead of looping.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
    s_installed = true;
}

bool CrashDump_Installed() { return s_installed; }

// Used only while the directory given to CrashDump_Install is empty, so it may come before or
// after that call.
void CrashDump_SetDefaultDirectory(const char* directory) {
    CopyBounded(s_defaultDirectory, sizeof s_defaultDirectory, directory);
}

void CrashDump_SetScriptStack(const char* text) { CopyBounded(s_scriptStack, sizeof s_scriptStack, text); }

void CrashDump_SetFailingFunction(const char* name) {
    CopyBounded(s_failingFunction, sizeof s_failingFunction, name);
}

bool CrashDump_FilePath(char* out, size_t capacity, const char* directory, const char* uuid) {
    size_t d = SafeLength(directory);
    size_t u = SafeLength(uuid);
    // Without any directory the report goes to the working directory.
    bool separator = d > 0 && directory[d - 1] != '/' && directory[d - 1] != '\\';
    // The 4 is for ".dmp": /tmp with a 36-character uuid gives 4 + 1 + 36 + 4 = 45 and needs a
    // capacity of 46. On failure out is left untouched.
    size_t total = d + (separator ? 1 : 0) + u + 4;
    if (total + 1 > capacity) return false;
    size_t o = 0;
    for (size_t i = 0; i < d; ++i) out[o++] = directory[i];
    if (separator) out[o++] = '/';
    for (size_t i = 0; i < u; ++i) out[o++] = uuid[i];
    std::memcpy(out + o, ".dmp", 4);
    out[o + 4] = 0;
    return true;
}

// Bytes that cannot be read stay 0, and the text is still well formed.
void CrashDump_NewUuid(char out[37]) {
    unsigned char bytes[16] = {};
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        size_t got = 0;
        while (got < sizeof bytes) {
            ssize_t n = read(fd, bytes + got, sizeof bytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        close(fd);
    }
    // Sets the version 4 and variant bits of a random UUID: 0xAB in byte 6 becomes 0x4B, 0xFF in
    // byte 8 becomes 0xBF.
    bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    static const char kDigits[] = "0123456789abcdef";
    int o = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 36 characters plus
        // the terminator.
        if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = '-';
        out[o++] = kDigits[bytes[i] >> 4];
        out[o++] = kDigits[bytes[i] & 15];
    }
    out[o] = 0;
}
