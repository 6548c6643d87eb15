// What the socket tests share: a console that keeps the debug texts, the Networking events taken
// off the request list as plain records, plain POSIX client sockets on 127.0.0.1, a python peer
// process with its stdout read line by line, and pumping Network_Update until something holds.
// Every wait is bounded; nothing here measures time.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Map.h"
#include "services/AsyncQueue.h"
#include "services/Framed.h"
#include "services/Network.h"
#include "services/Socket.h"
#include "services/SocketServer.h"
#include "support/LineConsole.h"

struct NetEvent {
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
    std::string payload;  // the data event's buffer
    int subtype = 0;
    int Int(const char* key) const {
        auto it = reals.find(key);
        return it == reals.end() ? -999 : int(it->second);
    }
    std::string Keys() const {
        std::string all;
        for (auto& [k, v] : reals) all += k + ",";
        for (auto& [k, v] : texts) all += k + ",";
        return all;
    }
};

inline std::string Bytes(std::initializer_list<uint32_t> words, const std::string& tail = {}) {
    std::string out;
    for (uint32_t w : words) {
        uint8_t b[4];
        Framed_WriteWord(b, w);
        out.append(reinterpret_cast<const char*>(b), 4);
    }
    return out + tail;
}
inline std::string Packet(const std::string& payload) {
    return Bytes({kPacketMarker, kPacketHeaderWord, uint32_t(payload.size())}, payload);
}
inline std::string Hello() {
    uint8_t b[kFramedHelloSize];
    Framed_WriteHello(b);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

// A plain TCP or UDP client on 127.0.0.1.
class PlainSocket {
public:
    explicit PlainSocket(bool datagram = false) { fd = ::socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0); }
    ~PlainSocket() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool Connect(int port) {
        sockaddr_in sa = Address(port);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    bool Write(const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool SendTo(int port, const std::string& bytes) {
        sockaddr_in sa = Address(port);
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) ==
               ssize_t(bytes.size());
    }
    int LocalPort() const {
        sockaddr_in sa{};
        socklen_t n = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &n);
        return ntohs(sa.sin_port);
    }
    bool Readable(int ms) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    // Whatever is there now (after waiting at most `ms` for something); "" at end of stream.
    std::string ReadSome(int ms, bool* closed = nullptr) {
        if (closed) *closed = false;
        if (!Readable(ms)) return {};
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0 && closed) *closed = true;
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
    static sockaddr_in Address(int port) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sa;
    }
    int fd = -1;
};

// A python peer from tests/peers, its stdout read as lines. Killed (by its own id) when done.
class PeerProcess {
public:
    // Debian's own python3, which has python3-websockets (a python earlier on PATH may not).
    PeerProcess(const char* script, const char* mode, const std::string& extra = {}) {
        int out[2];
        if (pipe(out) != 0) return;
        const std::string path = std::string(TARVEX_PEERS_DIR) + "/" + script;
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // The peer dies with the test, also when the test crashes and no destructor runs.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (extra.empty())
                execl("/usr/bin/python3", "python3", path.c_str(), TARVEX_HANDSHAKE_WORDS, mode, static_cast<char*>(nullptr));
            else
                execl("/usr/bin/python3", "python3", path.c_str(), TARVEX_HANDSHAKE_WORDS, mode, extra.c_str(),
                      static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(out[1]);
        fd = out[0];
    }
    ~PeerProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) ::close(fd);
    }
    // The next line (without its end), or "" when none came within `ms`. Waits in short slices
    // and pumps the network in between, so a peer talking to a server here is served.
    std::string Line(int ms = 10000, bool pump = false) {
        for (int waited = 0; waited <= ms; waited += 10) {
            const size_t end = buffered.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered.substr(0, end);
                buffered.erase(0, end + 1);
                return line;
            }
            if (pump) Network_Update();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) == 1) {
                char buf[1024];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) return {};
                buffered.append(buf, size_t(n));
            }
        }
        return {};
    }
    int Port() {
        const std::string line = Line();
        return line.rfind("port ", 0) == 0 ? std::atoi(line.c_str() + 5) : -1;
    }
    pid_t pid = -1;
    int fd = -1;
    std::string buffered;
};

class NetworkTest : public testing::Test {
protected:
    void SetUp() override {
        g_network_timeout = 10000;
        g_network_async_connect = false;
        g_network_debug = false;
    }
    void TearDown() override {
        FreeAllSockets();
        TakeEvents();
        g_network_timeout = 50000;
        g_network_async_connect = false;
        g_network_debug = false;
        Socket_SetResolverHook(nullptr);
    }
    // Every event on the request list, taken off and released.
    static std::vector<NetEvent> TakeEvents() {
        std::vector<NetEvent> events;
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
            AsyncRequest_Unlink(r);
            if (auto* record = static_cast<AsyncEventRecord*>(r->m_pUserData)) {
                NetEvent e;
                e.subtype = record->subtype;
                if (CDS_Map* m = g_DsMaps.Get(record->map)) {
                    m->ForEach([&](const CDS_Map::Entry& entry) {
                        const std::string key = entry.key.pRefString->Text();
                        if (RValue_Kind(&entry.value) == VALUE_STRING) e.texts[key] = entry.value.pRefString->Text();
                        else e.reals[key] = entry.value.val;
                    });
                }
                if (IBuffer* b = GetBuffer(record->buffer))
                    e.payload.assign(reinterpret_cast<const char*>(b->Data()), size_t(b->Size()));
                events.push_back(e);
            }
            if (r->m_pCleanup) r->m_pCleanup(r);
            delete r;
        }
        return events;
    }
    // Network_Update until `done` holds (at most about ten seconds, in 5 ms slices).
    static bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            Network_Update();
            if (done()) return true;
            ::poll(nullptr, 0, 5);
        }
        return false;
    }
    // Pumps until `count` events have come; all the events taken.
    std::vector<NetEvent> PumpEvents(size_t count) {
        PumpUntil([&] {
            for (NetEvent& e : TakeEvents()) events.push_back(e);
            return events.size() >= count;
        });
        std::vector<NetEvent> out;
        out.swap(events);
        return out;
    }
    static int ServerPort(int index) { return g_SocketTable[index].server->m_listen->m_port; }

    LineConsole console{&g_DebugConsole};
    std::vector<NetEvent> events;
};
