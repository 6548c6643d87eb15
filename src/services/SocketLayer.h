// The thin layer between the socket objects and the system's sockets (POSIX, IPv4 only): handle
// options, readiness waits, name resolution to IPv4 and the error texts games have always seen.
// System errors are kept as the classic Winsock codes (10035 would-block, 10061 refused, ...), so
// every text and every printed code reads the same on each platform. The last error is per
// thread: each failing call here records it, and ReportSocketError prints it.
#pragma once

#include <cstdint>
#include <string>

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// Winsock codes used by name in the code (the rest only reach ReportSocketError's table).
inline constexpr int32_t kWsaWouldBlock = 10035;
inline constexpr int32_t kWsaInProgress = 10036;
inline constexpr int32_t kWsaConnRefused = 10061;
inline constexpr int32_t kWsaHostNotFound = 11001;

// Nothing to start on this platform; answers 0 and records that the layer was asked once.
int32_t SocketStartup();
bool SocketStarted();

// The Winsock code of a system errno value.
int32_t SocketErrorFromErrno(int error);
int32_t SocketLastError();
void SocketSetLastError(int32_t code);
// Records the code of the current errno and answers it.
int32_t SocketNoteErrno();
// The text printed for a code, or null for codes without one.
const char* SocketErrorText(int32_t code);
// Prints the text of the last error to the debug console (nothing for codes without a text).
void ReportSocketError();

// ---- addresses ----
// IPv4 address and port in host byte order.
struct SocketAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};
// The dotted quad of an address ("%d.%d.%d.%d"); `out` holds at least 16 bytes.
void FormatAddress(uint32_t ip, char* out);
// "localhost" is 127.0.0.1 and dotted numbers are taken as they are, without asking the
// resolver; other names go to the resolver (the first IPv4 answer). False when nothing resolves.
bool ResolveAddress(const char* text, SocketAddress* out);
// ResolveAddress as a new dotted-quad text; empty when the name does not resolve.
std::string ResolveAddressText(const char* text);
// Replaces the system resolver (tests: no DNS). Null restores it. The hook answers the address
// in host byte order.
using ResolverHook = bool (*)(const char* name, uint32_t* ip);
void Socket_SetResolverHook(ResolverHook hook);

// ---- handles ----
SocketHandle SocketOpen(bool datagram);
void SocketCloseHandle(SocketHandle handle);
// Each answers 0 or -1 (the error recorded).
int32_t SocketSetNonBlocking(SocketHandle handle, bool on);
int32_t SocketSetNoDelay(SocketHandle handle, bool on);
int32_t SocketSetLinger(SocketHandle handle, bool on, int32_t seconds);
int32_t SocketSetReuseAddress(SocketHandle handle, bool on);
int32_t SocketSetBroadcast(SocketHandle handle, bool on);
int32_t SocketSetTimeout(SocketHandle handle, bool receive, int32_t milliseconds);
// The error pending on a handle (SO_ERROR) as a Winsock code; 0 when none.
int32_t SocketPendingError(SocketHandle handle);
// Bytes waiting to be read; 0 when unknown. On a datagram handle: the size of the next datagram.
int32_t SocketBytesAvailable(SocketHandle handle);
// The port a handle is bound to locally, or -1.
int32_t SocketLocalPort(SocketHandle handle);
// Waits at most `milliseconds` (0: just asks) for the handle to be readable (`writable` false)
// or writable or readable (`writable` true). 1 ready, 0 not yet, -1 failed (error recorded).
int32_t SocketWait(SocketHandle handle, bool writable, int32_t milliseconds);

// Bound to all local addresses on the port. 0 or -1.
int32_t SocketBindAny(SocketHandle handle, int32_t port);
// Bound to one local address (host byte order; 0 is every address).
int32_t SocketBindAddress(SocketHandle handle, uint32_t ip, int32_t port);
int32_t SocketListen(SocketHandle handle, int32_t backlog);
// A new non-blocking handle, or kNoSocket.
SocketHandle SocketAccept(SocketHandle handle);
// 0 connected; -1 with the error recorded (kWsaWouldBlock while a non-blocking connect runs).
int32_t SocketConnect(SocketHandle handle, const SocketAddress& address);
// As the system answers: bytes, or -1 with the error recorded. Sends never raise SIGPIPE.
int32_t SocketSend(SocketHandle handle, const void* data, int32_t n);
int32_t SocketSendTo(SocketHandle handle, const SocketAddress& address, const void* data, int32_t n);
int32_t SocketRecv(SocketHandle handle, void* buffer, int32_t n);
int32_t SocketRecvFrom(SocketHandle handle, void* buffer, int32_t n, SocketAddress* from, bool dontWait);
bool SocketPeerAddress(SocketHandle handle, SocketAddress* out);
