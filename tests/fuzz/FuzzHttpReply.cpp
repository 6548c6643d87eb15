// HTTP replies from outside through the client's whole road: a server of this program on the
// loopback interface answers each request with the input's bytes (written in the pieces the
// input's second byte picks) and closes, and the client's worker takes them in through its header
// and body callbacks (interim and redirect responses, the blank line, Content-Length, bodies with
// and without one, the limits) into the record's buffer or a download's file. The received count
// may never pass what was sent, the buffer, or the limit; a written file holds exactly the count.
// Replies naming another place to go are passed over: the client must not leave the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Console.h"
#include "services/AsyncQueue.h"
#include "services/Http.h"

namespace {

constexpr int64_t kMemoryLimit = 3000;
constexpr int64_t kFileLimit = 2000;

std::mutex s_replyLock;
std::string s_reply;
uint32_t s_cuts = 1;

// Serves every connection in turn: reads the request's head, writes the reply in pieces, closes.
void Serve(int listener) {
    for (;;) {
        const int conn = ::accept(listener, nullptr, nullptr);
        if (conn < 0) continue;
        // The whole request (its head and the body its Content-Length names) is read, so that
        // closing sends no reset over the reply.
        std::string request;
        char buf[2048];
        size_t whole = std::string::npos;
        while (request.size() < 65536 && (whole == std::string::npos || request.size() < whole)) {
            pollfd p{conn, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1) break;
            const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, size_t(n));
            const size_t head = request.find("\r\n\r\n");
            if (head == std::string::npos) continue;
            size_t body = 0;
            for (size_t at = 0; at + 15 < head; ++at)
                if (strncasecmp(request.data() + at, "Content-Length:", 15) == 0)
                    body = size_t(std::strtoul(request.c_str() + at + 15, nullptr, 10));
            whole = head + 4 + body;
        }
        std::string reply;
        uint32_t cuts;
        {
            std::lock_guard<std::mutex> lock(s_replyLock);
            reply = s_reply;
            cuts = s_cuts;
        }
        for (size_t at = 0; at < reply.size();) {
            cuts = cuts * 1103515245u + 12345u;
            size_t piece = 1 + (cuts >> 16) % 512;
            if (piece > reply.size() - at) piece = reply.size() - at;
            if (::send(conn, reply.data() + at, piece, MSG_NOSIGNAL) <= 0) break;
            at += piece;
        }
        ::shutdown(conn, SHUT_WR);
        ::close(conn);
    }
}

int StartServer() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listener, 16) != 0)
        std::abort();
    socklen_t n = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &n);
    std::thread(Serve, listener).detach();
    return ntohs(sa.sin_port);
}

bool NamesAnotherPlace(const std::string& reply) {
    for (size_t at = 0; at + 9 <= reply.size(); ++at)
        if (strncasecmp(reply.data() + at, "location:", 9) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    static const int port = StartServer();
    static const std::string folder = [] {
        char name[] = "/tmp/tarvex-fuzz-http-XXXXXX";
        if (!::mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    const int mode = data[0] % 4;
    const std::string reply(reinterpret_cast<const char*>(data + 2), size - 2);
    if (NamesAnotherPlace(reply)) return 0;
    {
        std::lock_guard<std::mutex> lock(s_replyLock);
        s_reply = reply;
        s_cuts = data[1] * 2654435761u + 1;
    }
    Http_SetLimits(10000, kMemoryLimit, kFileLimit);

    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/r";
    const std::string file = folder + "/reply.bin";
    ::unlink(file.c_str());
    if (mode == 0)
        HttpGet(url.c_str(), 0, nullptr, nullptr, nullptr);
    else if (mode == 1)
        HttpGetFile(url.c_str(), file.c_str(), nullptr, nullptr, nullptr);
    else if (mode == 2)
        HttpPost(url.c_str(), "a=1", nullptr, nullptr, nullptr);
    else
        HttpRequest(url.c_str(), "HEAD", "X-Test: 1\r\n", nullptr, nullptr, nullptr, nullptr, -1);

    HTTP_REQ_CONTEXT* record = nullptr;
    for (int i = 0; i < 20000 && !record; ++i) {
        HttpPoll();
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
            if (r->m_state.load() == kHttpStateFinished) record = r;
        if (!record) ::poll(nullptr, 0, 1);
    }
    if (!record) std::abort();  // a request that never ends
    auto* full = static_cast<HTTP_REQ_CONTEXT_WIN32*>(record);
    const int64_t received = record->m_received.load();
    const int64_t limit = mode == 1 ? kFileLimit : kMemoryLimit;
    if (received < 0 || received > int64_t(reply.size()) || received > limit) std::abort();
    if (mode != 1 && received > record->m_bufferSize) std::abort();
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists != full->m_fileWritten) std::abort();
    if (exists && st.st_size != received) std::abort();
    AsyncRequest_Remove(record);
    return 0;
}
