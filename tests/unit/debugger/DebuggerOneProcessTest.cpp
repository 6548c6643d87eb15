// The debugger server across games run one after another in one process (the sequence program of
// the game tests: each game started as the player starts it, run to its end, then the process
// reset): a debugger attaches to each game in turn, and what one session left behind (its
// breakpoints, its connection, its listening socket, the start-up wait) must not reach the next.
#include <gtest/gtest.h>

#include <string>

#include "support/DebuggerClient.h"

using namespace dbgtest;

namespace {

// obj_ticker prints its step count and ends the game at its third step.
const char kGame[] = DEBUGGED_GAME_HEADER R"(
codes 17
  entry "txl_Object_obj_ticker_Step_0" tick
  entry "txl_RoomCC_rm_main_0" inst
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_ticker"
  event step code 0
end
rooms 17
  room "rm_main" width 64 height 48 speed 60
  instance 0 0 0 100001 code 1
end
strings
asm tick
  push.v self.n
  pushi.e 1
  add.i.v
  pop.v.v self.n
  push.v self.n
  call.i show_debug_message 1
  popz.v
  push.v self.n
  pushi.e 3
  set.i.v lt
  bt going
  call.i game_end 0
  popz.v
going:
end
asm inst
  pushi.e 0
  pop.v.i self.n
end
)";

constexpr uint64_t kTick = uint64_t(1) << 32;  // code entry 0, offset 0

Bytes BreakAtTick() {
    Bytes p;
    PutU32(p, 1);
    PutU64(p, kTick);
    PutU32(p, 1);  // enabled
    PutU32(p, 0);  // no condition
    return Request(9, p);
}

// The sequence program on a list of games, each a run of the one packed game with its own output
// log; stopped (and reaped) on destruction.
class Sequence {
public:
    Sequence(const std::string& name, int games, uint16_t port) : m_work(WorkFolder(name)) {
        std::filesystem::remove_all(m_work);
        std::filesystem::create_directories(m_work);
        packed = PackGame(m_work, kGame, port);
        std::ofstream list(m_work / "list.txt");
        for (int i = 0; i < games; ++i) {
            list << "game g" << i << "\ncwd " << m_work.string()
                 << "\nenv XDG_DATA_HOME=" << (m_work / "data-home").string() << "\narg -game\narg "
                 << (m_work / "game.win").string() << "\narg -output\narg " << Log(i).string() << "\n";
        }
        list.close();
        if (!packed) return;
        std::string program = TARVEX_SEQUENCE;
        std::string listPath = (m_work / "list.txt").string();
        char* argv[] = {program.data(), listPath.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (m_work / "stdout.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, TARVEX_SEQUENCE, &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Sequence() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (!std::getenv("TARVEX_KEEP_WORK")) {
            std::error_code ignored;
            std::filesystem::remove_all(m_work, ignored);
        }
    }
    std::filesystem::path Log(int game) const { return m_work / ("output" + std::to_string(game) + ".log"); }
    std::string Read(const std::filesystem::path& path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Output(int game) const { return Read(Log(game)); }
    std::filesystem::path StdoutPath() const { return m_work / "stdout.txt"; }
    std::string Stdout() const { return Read(StdoutPath()); }
    // Whether `text` shows in `file` within `ms`.
    bool WaitFor(const std::filesystem::path& file, const std::string& text, int ms = 20000) const {
        for (int waited = 0; waited < ms; waited += 20) {
            if (Read(file).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The port game `game` reports its server on ("[DbgServer]PORT"), 0 when it reports none.
    uint16_t ServerPort(int game) const {
        if (!WaitFor(Log(game), "[DbgServer]")) return 0;
        const std::string out = Output(game);
        return uint16_t(std::atoi(out.c_str() + out.find("[DbgServer]") + 11));
    }
    // The sequence's exit status once it ends within `ms`, -1 when it does not.
    int Wait(int ms = 20000) {
        for (int waited = 0; waited < ms && m_pid > 0; waited += 20) {
            if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
                m_pid = -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_pid > 0 ? -1 : m_status;
    }
    bool packed = false;

private:
    std::filesystem::path m_work;
    pid_t m_pid = -1;
    int m_status = -1;
};

bool Paused(Client& c) {
    if (!c.Send(Status(0))) return false;
    return GetU32(c.Reply(), 12) == 1;
}
bool PausedWithin(Client& c, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (Paused(c)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// Game 0 is debugged with a breakpoint in its step, held there at each of its three steps and
// left with the breakpoint still set when it ends itself; game 1 gets a debugger that sets none
// and must run straight through; game 2 is debugged as game 0 was and must stop exactly as it did.
// Each game's end closes its connection and its listening socket.
TEST(DebuggerOneProcess, EachGameGetsAFreshServerAndNoBreakpointOfTheGameBefore) {
    Sequence s("one-process", 3, FreePortRun(3));
    ASSERT_TRUE(s.packed);
    uint16_t ports[3] = {};

    const auto ends = [&](int game, Client& c) {
        ASSERT_TRUE(s.WaitFor(s.StdoutPath(), "game g" + std::to_string(game) + " exit 0")) << s.Stdout();
        EXPECT_TRUE(c.ClosedWithin(5000)) << "game " << game << " left its debugger connected";
    };
    const auto debugWithBreakpoint = [&](int game) {
        ports[game] = s.ServerPort(game);
        ASSERT_NE(ports[game], 0) << s.Stdout();
        Client c;
        ASSERT_TRUE(c.Connect(ports[game]));
        ASSERT_TRUE(c.Handshake());
        ASSERT_TRUE(c.Send(BreakAtTick()));
        for (int step = 1; step <= 3; ++step) {
            ASSERT_TRUE(PausedWithin(c)) << "game " << game << " step " << step;
            // Held before the step's first instruction: it has printed the steps before only.
            EXPECT_EQ(s.Output(game).find("\n" + std::to_string(step) + "\n"), std::string::npos);
            ASSERT_TRUE(c.Send(Request(4)));  // resume
        }
        ends(game, c);
    };

    debugWithBreakpoint(0);
    {
        ports[1] = s.ServerPort(1);
        ASSERT_NE(ports[1], 0) << s.Stdout();
        Client c;
        ASSERT_TRUE(c.Attach(ports[1]));
        ends(1, c);
        EXPECT_NE(s.Output(1).find("\n1\n2\n3\n"), std::string::npos) << s.Output(1);
    }
    debugWithBreakpoint(2);
    EXPECT_EQ(s.Wait(), 0) << s.Stdout();
    // No server listens where an ended game's did.
    for (int game = 0; game < 2; ++game) {
        if (ports[game] == ports[2]) continue;
        Client late;
        EXPECT_FALSE(late.Connect(ports[game], 200)) << "game " << game << "'s port still listens";
    }
    // Games 0 and 2 log the same lines, but for the port each server took and the lines that
    // measure the run itself (times, the memory the allocator holds).
    const auto comparable = [&](const std::string& log) {
        std::istringstream in(log);
        std::string out;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Collision Event time", 0) == 0 || line.rfind("CreateColPairs took", 0) == 0 ||
                line.rfind("Total memory used", 0) == 0)
                continue;
            for (uint16_t port : ports)
                for (size_t at; port && (at = line.find(std::to_string(port))) != std::string::npos;)
                    line.replace(at, std::to_string(port).size(), "PORT");
            out += line + "\n";
        }
        return out;
    };
    EXPECT_EQ(comparable(s.Output(0)), comparable(s.Output(2)));
}
