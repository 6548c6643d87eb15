// A small debugger client for tests: it packs a game description with gamepack, runs the real
// player on it (frame loop running, offscreen) and talks to the player's debugger server over
// loopback: the framed handshake, requests {0xBE11C0DE, 44, size, command, parameters} and raw
// replies {0xBE11C0DE, size, command, body}. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "services/Framed.h"

extern char** environ;

// The header every debugged test game opens with: a 64 x 48 window, debugging on at the port the
// Player puts in place of "@PORT@". A game's text follows it: DEBUGGED_GAME_HEADER R"(codes ...)".
#define DEBUGGED_GAME_HEADER \
    "\nheader GEN8\n  version 17\n  major 2\n  debug\n  port @PORT@\n  window 64 48\n  rooms 0\nend"

// The step code of a ticker object, to place after a game's "strings" line: code "tick" counts
// the instance's steps in self.n and prints each count.
#define TICKER_STEP_ASM                                                                        \
    "\nasm tick\n  push.v self.n\n  pushi.e 1\n  add.i.v\n  pop.v.v self.n\n  push.v self.n\n" \
    "  call.i show_debug_message 1\n  popz.v\nend"

namespace dbgtest {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void PutU64(Bytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }
inline uint32_t GetU32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A request: tag, 44, total size, command, parameters.
inline Bytes Request(uint32_t command, const Bytes& parameters = {}) {
    Bytes b;
    PutU32(b, 0xBE11C0DEu);
    PutU32(b, 44);
    PutU32(b, uint32_t(16 + parameters.size()));
    PutU32(b, command);
    b.insert(b.end(), parameters.begin(), parameters.end());
    return b;
}
inline Bytes Status(uint32_t echo, uint32_t flags = 0) {
    Bytes p;
    PutU32(p, echo);
    PutU32(p, flags);
    return Request(1, p);
}
// The empty breakpoint list that ends the player's start-up wait.
inline Bytes NoBreakpoints() {
    Bytes p;
    PutU32(p, 0);
    return Request(9, p);
}

// A loopback port that listens for as long as the object lives (taken by the test).
struct HeldPort {
    explicit HeldPort(uint16_t wanted = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(wanted);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~HeldPort() {
        if (fd >= 0) ::close(fd);
    }
    void Release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    int fd = -1;
    uint16_t port = 0;
};

// A port with the next `count` ports free as well (checked by binding them).
inline uint16_t FreePortRun(int count) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        HeldPort first;
        bool ok = first.fd >= 0 && first.port + count < 65535;
        for (int i = 1; ok && i < count; ++i) ok = HeldPort(uint16_t(first.port + i)).fd >= 0;
        if (ok) return first.port;
    }
    return 0;
}

// A UDP socket on a free loopback port that collects datagrams.
struct UdpPeer {
    UdpPeer() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~UdpPeer() { ::close(fd); }
    // Datagrams that arrive within `ms`, each with its arrival time in milliseconds from the call.
    std::vector<std::pair<int64_t, Bytes>> Collect(int ms) {
        std::vector<std::pair<int64_t, Bytes>> got;
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            if (spent >= ms) return got;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - spent)) <= 0) continue;
            uint8_t buffer[2048];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n >= 0) got.push_back({spent, Bytes(buffer, buffer + n)});
        }
    }
    int fd = -1;
    uint16_t port = 0;
};

// What a run gets besides its game: arguments, environment entries, and files written into its
// folder first (a name under "bin/" is made executable: a fake helper program).
struct RunSetup {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<std::pair<std::string, std::string>> files;
};

// Packs `description` ("@PORT@" in it becomes `port`) into `work`/game.win; whether it packed.
inline bool PackGame(const std::filesystem::path& work, std::string description, uint16_t port) {
    for (size_t at; (at = description.find("@PORT@")) != std::string::npos;)
        description.replace(at, 6, std::to_string(port));
    std::ofstream(work / "game.gp") << description;
    const std::string pack = std::string(TARVEX_GAMEPACK) + " " + (work / "game.gp").string() + " -o " +
                             (work / "game.win").string();
    return std::system(pack.c_str()) == 0;
}

// The player on a packed game, in a work folder of its own; stopped (and reaped) on destruction.
inline std::filesystem::path WorkFolder(const std::string& name) {
    return std::filesystem::path(TARVEX_DEBUGGER_WORK) / (name + "-" + std::to_string(::getpid()));
}

class Player {
public:
    // `description` is a gamepack description; "@PORT@" in it becomes `port`.
    // Its folder is named after the test and this process: the same test may run in two processes
    // at once (alone, and in the whole executable's run).
    Player(const std::string& name, std::string description, uint16_t port, const RunSetup& setup = {})
        : m_work(WorkFolder(name)) {
        std::filesystem::remove_all(m_work);
        std::filesystem::create_directories(m_work);
        for (const auto& [file, content] : setup.files) {
            const std::filesystem::path path = m_work / file;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << content;
            if (file.rfind("bin/", 0) == 0)
                std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        const std::vector<std::string>& extraArgs = setup.args;
        const std::vector<std::string>& extraEnv = setup.env;
        packed = PackGame(m_work, description, port);
        if (!packed) return;
        std::vector<std::string> args = {TARVEX_PLAYER,
                                         "-game",
                                         (m_work / "game.win").string(),
                                         "-output",
                                         (m_work / "output.log").string(),
                                         "-debugoutput",
                                         (m_work / "debug.log").string()};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                        "XDG_DATA_HOME=" + (m_work / "data-home").string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // The caller's environment, less what is set above.
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string key = entry.substr(0, entry.find('=') + 1);
            bool set = false;
            for (const std::string& mine : env) set = set || mine.rfind(key, 0) == 0;
            if (!set) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (m_work / "stdout.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, m_work.c_str());
        if (posix_spawn(&m_pid, TARVEX_PLAYER, &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // The folder goes with the run unless TARVEX_KEEP_WORK is set (to look at a failed run).
    ~Player() {
        Stop();
        if (!std::getenv("TARVEX_KEEP_WORK")) {
            std::error_code ignored;
            std::filesystem::remove_all(m_work, ignored);
        }
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // SIGTERM, then SIGKILL when the player has not ended within two seconds. The exit status.
    int Stop() {
        if (m_pid <= 0) return m_status;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = -1;
                return m_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
        m_pid = -1;
        return m_status;
    }
    std::string Output() const { return Read("output.log"); }
    std::string DebugOutput() const { return Read("debug.log"); }
    std::string Read(const char* name) const {
        std::ifstream in(m_work / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Whether the output log gets a line holding `text` within `ms`.
    bool WaitForOutput(const std::string& text, int ms = 10000) const {
        for (int waited = 0; waited < ms; waited += 20) {
            if (Output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    const std::filesystem::path& Work() const { return m_work; }
    bool packed = false;

private:
    std::filesystem::path m_work;
    pid_t m_pid = -1;
    int m_status = -1;
};

// One connection to a debugger server.
class Client {
public:
    ~Client() { Close(); }
    // Connects to the loopback port, retrying until `ms` have passed.
    bool Connect(uint16_t port, int ms = 10000) {
        for (int waited = 0; waited < ms; waited += 20) {
            m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
            ::close(m_fd);
            m_fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool Send(const Bytes& b) {
        return m_fd >= 0 && ::send(m_fd, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
    }
    // Exactly n bytes within `ms`, or what arrived until then.
    Bytes Receive(size_t n, int ms = 5000) {
        Bytes got;
        const auto start = std::chrono::steady_clock::now();
        while (got.size() < n) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            if (spent >= ms) break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - spent)) <= 0) continue;
            uint8_t buffer[65536];
            const size_t want = n - got.size() < sizeof buffer ? n - got.size() : sizeof buffer;
            const ssize_t r = ::recv(m_fd, buffer, want, 0);
            if (r <= 0) break;
            got.insert(got.end(), buffer, buffer + r);
        }
        return got;
    }
    // Whether the peer closed (or reset) the connection within `ms`.
    bool ClosedWithin(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        uint8_t b;
        return ::recv(m_fd, &b, 1, MSG_PEEK) <= 0;
    }
    // The greeting, the hello and the confirm; false when any differs from the protocol.
    bool Handshake() {
        const Bytes greeting = Receive(kFramedGreetingSize);
        if (greeting != Bytes(kFramedGreeting, kFramedGreeting + kFramedGreetingSize)) return false;
        uint8_t hello[kFramedHelloSize];
        Framed_WriteHello(hello);
        if (!Send(Bytes(hello, hello + kFramedHelloSize))) return false;
        const Bytes confirm = Receive(kFramedConfirmSize);
        return Framed_ConfirmValid(confirm.data(), int32_t(confirm.size()));
    }
    // One reply: its whole bytes (header included), empty when none came within `ms`.
    Bytes Reply(int ms = 5000) {
        Bytes head = Receive(8, ms);
        if (head.size() < 8 || GetU32(head, 0) != 0xBE11C0DEu) return {};
        const uint32_t size = GetU32(head, 4);
        if (size < 8) return {};
        Bytes rest = Receive(size - 8, ms);
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    }
    // Connects, shakes hands and ends the player's start-up wait.
    bool Attach(uint16_t port) { return Connect(port) && Handshake() && Send(NoBreakpoints()); }
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A player on a free port with a client ready to attach to it.
struct PlayerSession {
    PlayerSession(const char* name, const std::string& game, const RunSetup& setup = {})
        : port(FreePortRun(1)), player(name, game, port, setup) {}
    // The port the player reports ("[DbgServer]PORT"): another process may have taken the chosen
    // one in the meantime, and the player then moves on to the next.
    bool Attach() {
        if (!player.packed) return false;
        if (player.WaitForOutput("[DbgServer]")) {
            const std::string out = player.Output();
            const size_t at = out.find("[DbgServer]") + 11;
            const int reported = std::atoi(out.c_str() + at);
            if (reported > 0 && reported < 65536) port = uint16_t(reported);
        }
        return client.Attach(port);
    }
    Bytes Ask(const Bytes& request) { return client.Send(request) ? client.Reply() : Bytes{}; }
    uint16_t port;
    Player player;
    Client client;
};

}  // namespace dbgtest
