/*
 * Turns plain function calls into POSIX socket calls and folds their failures into one numbering.
 * An address goes in through ToSockaddr and comes back through ntohl and ntohs, so callers deal in
 * host byte order alone. A failing system call leaves errno, which SocketNoteErrno translates with
 * SocketErrorFromErrno and stores in t_lastError, where SocketLastError and ReportSocketError find
 * it. The layer keeps no list of handles: whoever opens or accepts one has to close it. Its shared
 * state is the started flag, the resolver hook and the per-thread error code.
 */
#include "services/SocketLayer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Console.h"

namespace {

std::atomic<bool> s_started{false};
// A successful call does not reset this, so it means something only right after a call that
// reported failure, and only on the thread that made that call.
thread_local int32_t t_lastError = 0;
// Atomic because one thread may swap the hook while another resolves a name.
std::atomic<ResolverHook> s_resolver{nullptr};

struct ErrorText {
    int32_t code;
    const char* text;
};

// Holds fewer codes than SocketErrorFromErrno can produce: 10040 and 11001, for instance, have no
// row, so ReportSocketError stays silent for them.
const ErrorText kErrorTexts[] = {
    {10004, "Error (WSAEINTR): interrupted system call\n"},
    {10009, "Error (WSAEBADF): bad file number\n"},
    {10013, "Error (WSAEACCES): permission denied\n"},
    {10014, "Error (WSAEFAULT): bad address\n"},
    {10022, "Error (WSAEINVAL): invalid argument\n"},
    {10024, "Error (WSAEMFILE): too many open files\n"},
    {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {10037, "Error (WSAEALREADY): operation already in progress\n"},
    {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

sockaddr_in ToSockaddr(const SocketAddress& address) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address.ip);
    sa.sin_port = htons(address.port);
    return sa;
}

// Must wrap the system call directly: it reads errno on failure, and another library call in
// between could overwrite it.
int32_t Result(int rc) {
    if (rc == 0) return 0;
    SocketNoteErrno();
    return -1;
}

}  // namespace

int32_t SocketStartup() {
    s_started.store(true);
    return 0;
}

bool SocketStarted() { return s_started.load(); }

// Several errno values can share a code, so the mapping cannot be reversed: EACCES and EPERM both
// give 10013, EMFILE and ENFILE both give 10024.
int32_t SocketErrorFromErrno(int error) {
    switch (error) {
        case 0: return 0;
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES:
        case EPERM: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE:
        case ENFILE: return 10024;
        // EWOULDBLOCK has the same value as EAGAIN on Linux, so a case of its own would be a
        // duplicate label.
        case EAGAIN: return kWsaWouldBlock;
        case EINPROGRESS: return kWsaInProgress;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EDESTADDRREQ: return 10039;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case ENOPROTOOPT: return 10042;
        case EPROTONOSUPPORT: return 10043;
        case EOPNOTSUPP: return 10045;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOBUFS: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case EPIPE: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return kWsaConnRefused;
        case EHOSTUNREACH: return 10065;
        // An errno of 5 with no case above becomes 10005, so the system's number can still be read
        // from the code.
        default: return 10000 + error;  // outside the table: printed as a number where a text asks
    }
}

int32_t SocketLastError() { return t_lastError; }
void SocketSetLastError(int32_t code) { t_lastError = code; }

int32_t SocketNoteErrno() {
    t_lastError = SocketErrorFromErrno(errno);
    return t_lastError;
}

const char* SocketErrorText(int32_t code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    return nullptr;
}

// The code is left in place after printing, so a second call prints the same text again.
void ReportSocketError() {
    if (const char* text = SocketErrorText(t_lastError)) g_DebugConsole->Output("%s", text);
}

// ---- addresses ----

void FormatAddress(uint32_t ip, char* out) {
    std::snprintf(out, 16, "%d.%d.%d.%d", int(ip >> 24), int((ip >> 16) & 0xFF), int((ip >> 8) & 0xFF),
                  int(ip & 0xFF));
}

// Tries the cheapest source first: the fixed name, then a numeric address, then the hook or the
// system resolver. Only out->ip is written, and only on success; the port stays as the caller set
// it.
bool ResolveAddress(const char* text, SocketAddress* out) {
    if (!text || !out) return false;
    if (std::strcmp(text, "localhost") == 0) text = "127.0.0.1";
    in_addr numeric{};
    // inet_pton accepts just the full form of four decimal numbers, so a short form such as "10.1"
    // goes on to the resolver as a name.
    if (inet_pton(AF_INET, text, &numeric) == 1) {
        out->ip = ntohl(numeric.s_addr);
        return true;
    }
    // The pointer is loaded once, so the one tested is the one called even if the hook is replaced
    // meanwhile. With a hook set its answer is final: a refusal does not fall back to getaddrinfo.
    if (ResolverHook hook = s_resolver.load()) {
        uint32_t ip = 0;
        if (!hook(text, &ip)) {
            t_lastError = kWsaHostNotFound;
            return false;
        }
        out->ip = ip;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(text, nullptr, &hints, &found);
    if (rc != 0 || !found) {
        // getaddrinfo reports through its return value rather than errno, so the code is chosen
        // here instead of by SocketNoteErrno.
        t_lastError = rc == EAI_SERVICE ? 10108 : kWsaHostNotFound;
        if (found) freeaddrinfo(found);
        return false;
    }
    bool ok = false;
    // With no socket type in the hints the same address can be listed once per type; the first is
    // enough.
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            out->ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            ok = true;
            break;
        }
    }
    // The list belongs to this function, and the address has been copied out of it by now.
    freeaddrinfo(found);
    return ok;
}

std::string ResolveAddressText(const char* text) {
    SocketAddress address;
    if (!ResolveAddress(text, &address)) return {};
    char dotted[16];
    FormatAddress(address.ip, dotted);
    return dotted;
}

void Socket_SetResolverHook(ResolverHook hook) { s_resolver.store(hook); }

// ---- handles ----

SocketHandle SocketOpen(bool datagram) {
    // SOCK_CLOEXEC keeps the handle from leaking into a program started with exec.
    const int fd = ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (fd < 0) SocketNoteErrno();
    return fd < 0 ? kNoSocket : fd;
}

void SocketCloseHandle(SocketHandle handle) {
    if (handle != kNoSocket) ::close(handle);
}

int32_t SocketSetNonBlocking(SocketHandle handle, bool on) {
    // The present flags are read first so that only O_NONBLOCK changes and the others survive the
    // write.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return Result(-1);
    return Result(fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int32_t SocketSetNoDelay(SocketHandle handle, bool on) {
    const int value = on ? 1 : 0;
    return Result(setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value));
}

int32_t SocketSetLinger(SocketHandle handle, bool on, int32_t seconds) {
    // With `on` and 0 seconds, closing a TCP connection drops unsent data and resets it instead of
    // ending it in order.
    linger value{on ? 1 : 0, seconds};
    return Result(setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value));
}

int32_t SocketSetReuseAddress(SocketHandle handle, bool on) {
    const int value = on ? 1 : 0;
    return Result(setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value));
}

int32_t SocketSetBroadcast(SocketHandle handle, bool on) {
    const int value = on ? 1 : 0;
    return Result(setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof value));
}

int32_t SocketSetTimeout(SocketHandle handle, bool receive, int32_t milliseconds) {
    // A negative time counts as 0, and for these socket options 0 means no time limit, not an
    // immediate return.
    const int32_t ms = milliseconds < 0 ? 0 : milliseconds;
    // Splits into whole seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    timeval value{ms / 1000, (ms % 1000) * 1000};
    return Result(setsockopt(handle, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &value, sizeof value));
}

// Reading SO_ERROR also clears it, so a second call answers 0 unless a new error has come up. The
// pending error is only returned; t_lastError changes only when the query itself fails.
int32_t SocketPendingError(SocketHandle handle) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return SocketNoteErrno();
    return SocketErrorFromErrno(error);
}

int32_t SocketBytesAvailable(SocketHandle handle) {
    if (handle == kNoSocket) return 0;
    int count = 0;
    if (ioctl(handle, FIONREAD, &count) != 0) {
        SocketNoteErrno();
        return 0;
    }
    return count > 0 ? count : 0;
}

int32_t SocketLocalPort(SocketHandle handle) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // A failure here is told by -1 alone, without touching the last error.
    if (handle == kNoSocket || getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return -1;
    return ntohs(sa.sin_port);
}

int32_t SocketWait(SocketHandle handle, bool writable, int32_t milliseconds) {
    if (handle == kNoSocket) {
        // poll passes over negative descriptors, so without this test a missing handle would look
        // like one that is merely not ready.
        t_lastError = 10038;
        return -1;
    }
    pollfd p{handle, short(writable ? (POLLOUT | POLLIN) : POLLIN), 0};
    int rc;
    // A signal can interrupt the wait; it is started again rather than reported as a failure.
    do {
        rc = ::poll(&p, 1, milliseconds < 0 ? 0 : milliseconds);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        SocketNoteErrno();
        return -1;
    }
    // poll also reports hangups and errors without being asked, so 1 can mean a broken connection.
    // The next read or SocketPendingError tells which it is.
    return rc > 0 ? 1 : 0;
}

int32_t SocketBindAny(SocketHandle handle, int32_t port) { return SocketBindAddress(handle, INADDR_ANY, port); }

int32_t SocketBindAddress(SocketHandle handle, uint32_t ip, int32_t port) {
    const sockaddr_in sa = ToSockaddr({ip, uint16_t(port)});
    return Result(::bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

int32_t SocketListen(SocketHandle handle, int32_t backlog) { return Result(::listen(handle, backlog)); }

SocketHandle SocketAccept(SocketHandle handle) {
    // Non-blocking like the listening handle (as Winsock's accepted sockets inherit its mode).
    const int fd = ::accept4(handle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // When no connection is waiting on a non-blocking listening handle, this records
    // kWsaWouldBlock, which is no real fault.
    if (fd < 0) SocketNoteErrno();
    return fd < 0 ? kNoSocket : fd;
}

// When -1 comes with kWsaWouldBlock, the outcome is learned later: SocketWait for writing, then
// SocketPendingError, where 0 means connected.
int32_t SocketConnect(SocketHandle handle, const SocketAddress& address) {
    const sockaddr_in sa = ToSockaddr(address);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
    // A non-blocking connect under way is Winsock's would-block.
    t_lastError = errno == EINPROGRESS ? kWsaWouldBlock : SocketErrorFromErrno(errno);
    return -1;
}

// A stream may take fewer than n bytes, so the caller has to compare the answer with n and keep
// the rest.
int32_t SocketSend(SocketHandle handle, const void* data, int32_t n) {
    // MSG_NOSIGNAL: a peer that went away gives EPIPE here, never SIGPIPE to the process.
    const ssize_t sent = ::send(handle, data, size_t(n < 0 ? 0 : n), MSG_NOSIGNAL);
    if (sent < 0) SocketNoteErrno();
    return int32_t(sent);
}

int32_t SocketSendTo(SocketHandle handle, const SocketAddress& address, const void* data, int32_t n) {
    const sockaddr_in sa = ToSockaddr(address);
    // A length of 0 or less still sends a datagram, an empty one.
    const ssize_t sent = ::sendto(handle, data, size_t(n < 0 ? 0 : n), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent < 0) SocketNoteErrno();
    return int32_t(sent);
}

// On a stream, 0 for a positive n means that the peer has finished sending; no error is recorded
// for it.
int32_t SocketRecv(SocketHandle handle, void* buffer, int32_t n) {
    const ssize_t got = ::recv(handle, buffer, size_t(n < 0 ? 0 : n), 0);
    if (got < 0) SocketNoteErrno();
    return int32_t(got);
}

int32_t SocketRecvFrom(SocketHandle handle, void* buffer, int32_t n, SocketAddress* from, bool dontWait) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // MSG_DONTWAIT affects this one call, so a blocking handle keeps its mode.
    const ssize_t got = ::recvfrom(handle, buffer, size_t(n < 0 ? 0 : n), dontWait ? MSG_DONTWAIT : 0,
                                   reinterpret_cast<sockaddr*>(&sa), &length);
    if (got < 0) {
        SocketNoteErrno();
    } else if (from) {
        from->ip = ntohl(sa.sin_addr.s_addr);
        from->port = ntohs(sa.sin_port);
    }
    return int32_t(got);
}

bool SocketPeerAddress(SocketHandle handle, SocketAddress* out) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // Fails on a socket without a peer, such as a listening one, and then leaves `out` as it was.
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
        SocketNoteErrno();
        return false;
    }
    out->ip = ntohl(sa.sin_addr.s_addr);
    out->port = ntohs(sa.sin_port);
    return true;
}
