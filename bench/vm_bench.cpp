// The script virtual machine against Lua 5.4: each program of bench/vm/ is built into a game data
// file, loaded through the player's own loader (first pass, chunk walk, script preparation, with
// the builtins a game gets) and run by the real interpreter's fast loop; the same program in Lua
// runs in lua5.4 in the same invocation. Both report the best CPU time of N runs after a warm-up,
// and both results are checked. Each of our programs runs in a child process of its own, so no
// program sees another's tables, heap or collector state.
// Usage: bench_vm [--reps N] [--lua PATH] [--scale F] [--size N] [--only NAME] [--dir BENCH_VM_DIR]
// bench_vm --check runs only our side at small sizes and checks each answer (the results test);
// the held-out programs' Lua twins are checked too where lua5.4 runs.
// bench_vm --held-out times only the held-out programs (the normal run times them after the suite).
// bench_vm --translation lists, per program, the scripts the register form takes whole and those the
// register loop would run. Our runs take the player's way (the register loop for translated scripts,
// unless TARVEX_VM_REGISTER_FORM=0); --register-form and --stack-code choose one whatever it is.
// TARVEX_BENCH_VERBOSE=1 keeps the player's console output of our runs.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchGame.h"
#include "BenchSetup.h"
#include "BestOf.h"
#include "builtins/Builtins.h"
#include "platform/Console.h"
#include "room/Room_Class.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Register.h"
#include "vm/VM_RegisterRun.h"

namespace {

// Which work a program's time measures. Plain: the interpreter's own (calls, locals, arithmetic,
// branches, arrays, struct members, methods, instances, maths functions). Builtin: a builtin family
// (texts, data structures, buffers, sorting, JSON, struct reflection, the random generator, colours)
// or the allocator does most of it natively, where Lua does it in Lua code or in its own library,
// so the ratio says more about that library than about the interpreter.
enum class Group { Plain, Builtin };

// What each program must return at its full size (the test checks smaller ones).
struct Program {
    const char* name;
    double size;
    const char* expected;  // our result as text; Lua's answer must be the same
    Group group;
};
const Program kPrograms[] = {
    {"fib", 30, "832040", Group::Plain},
    {"loop", 10000000, "429964", Group::Plain},
    {"string", 100000, "100000", Group::Builtin},
    {"array", 1000000, "499999500000", Group::Plain},
    {"struct", 1000000, "1000000", Group::Plain},
    {"method", 1000000, "999999", Group::Plain},
    {"sort", 100000, "2147491914", Group::Builtin},
    {"tak", 24, "9", Group::Plain},
    {"sieve", 2000000, "148933", Group::Plain},
    {"gsort", 100000, "2147491914", Group::Plain},
    {"nbody", 50000, "1200072968", Group::Plain},
    {"trees", 17, "262143", Group::Builtin},
    {"strfmt", 300000, "5851850", Group::Builtin},
    {"intmath", 3000000, "562500248500", Group::Plain},
    {"objmethods", 100000, "20800000", Group::Plain},
    {"list", 200000, "2399976", Group::Plain},
    {"life", 500, "30", Group::Plain},
    {"flood", 60, "181440", Group::Plain},
    {"particles", 1000, "197028839763", Group::Plain},
    {"parse", 1500, "152991000", Group::Builtin},
    {"fsm", 6000000, "481262947", Group::Plain},
    {"globals", 2000000, "200009033381", Group::Plain},
    {"selfstep", 1500000, "1500278", Group::Plain},
    {"mixmath", 1500000, "374998695700", Group::Plain},
    {"vars", 3000000, "82700303", Group::Plain},
    {"dsdata", 300000, "19946418", Group::Builtin},
    {"hud", 100000, "5430490", Group::Builtin},
    {"trycatch", 2000000, "12715272", Group::Plain},
    {"loops", 2000000, "20750000", Group::Plain},
    {"optargs", 500000, "17750000", Group::Plain},
    {"structlit", 600000, "148600010", Group::Plain},
    {"aos", 6000, "731665344", Group::Plain},
    {"withinst", 20000, "199944233", Group::Plain},
    {"bfs", 4000, "47680000", Group::Plain},
    {"inventory", 10000, "4690867", Group::Builtin},
    {"dialogue", 100000, "7340023", Group::Builtin},
    {"enemyai", 50000, "2516493", Group::Plain},
    {"jsontree", 1000, "103039000", Group::Builtin},
    {"tilemap", 20000, "15054184", Group::Plain},
    {"wordcount", 3000, "6558000", Group::Builtin},
    {"astar", 400, "39620", Group::Builtin},
    {"emitters", 15000, "40256999", Group::Plain},
    {"quest", 300000, "12211052.75", Group::Builtin},
    {"bag", 300000, "869462", Group::Builtin},
    {"heap", 20000, "597659190", Group::Plain},
    {"minivm", 25000, "135312500", Group::Plain},
    {"events", 1500000, "68977844", Group::Plain},
    {"wrap", 8000, "350391083", Group::Builtin},
    {"verlet", 20000, "6327929", Group::Plain},
    {"raycast", 8000, "47586767", Group::Plain},
    {"cmdparse", 300000, "1602005", Group::Builtin},
    {"savegame", 2500, "6795041", Group::Builtin},
    {"spatial", 1500, "55196", Group::Plain},
    {"bitboard", 60000, "31497660604", Group::Plain},
    {"tween", 50000, "230967168407", Group::Plain},
    {"combat", 10000, "65783658", Group::Builtin},
    {"colour", 8000, "206370504", Group::Builtin},
    {"anim", 20000, "255185320", Group::Plain},
    {"broadphase", 12000, "334442981", Group::Builtin},
    {"replay", 8000, "26957041", Group::Builtin},
    {"undo", 100000, "1109886", Group::Builtin},
    {"crafting", 100000, "311435862", Group::Builtin},
    {"behave", 20000, "51412628", Group::Plain},
    {"spells", 1000000, "21097841", Group::Plain},
    {"shapes", 20000, "51318120", Group::Plain},
    {"matrix", 2000, "19852972", Group::Plain},
    {"tokenize", 50000, "2059991922", Group::Builtin},
    {"bullets", 6000, "16171629", Group::Plain},
    {"steer", 20000, "5989839", Group::Plain},
    {"jsonparse", 2000, "77508000", Group::Builtin},
    {"spawner", 2000, "2518174", Group::Plain},
    {"scoreboard", 6000, "4416107", Group::Builtin},
    {"noise", 300, "80009675", Group::Plain},
    {"dungeon", 1000, "2039099", Group::Builtin},
    {"guards", 100000, "15934712", Group::Plain},
    {"volley", 2500, "2488952", Group::Plain},
    {"cave", 400, "401179", Group::Builtin},
    {"jsonsave", 3000, "19475779.5", Group::Builtin},
    {"vecphys", 8000, "184242472", Group::Plain},
    {"animsm", 100000, "10863675", Group::Plain},
    {"loot", 1500000, "129019936", Group::Builtin},
    {"errors", 150000, "191900000", Group::Plain},
    {"strsort", 100000, "13987044", Group::Plain},
    {"hanoi", 21, "16777166", Group::Plain},
    {"strcat", 600000, "6049122", Group::Builtin},
};

// The held-out programs: written apart from the interpreter's tuning, in the shapes a compiler of
// game scripts emits for typical game work (memoised recursion, a priority queue of structs, an
// expression evaluator, a ring buffer, combat over structs with methods, a save line, a bit-packed
// map, forces as bound methods, a state machine over arrays, region labelling). `--held-out` runs
// them alone; the normal run reports them after the suite, with means of their own, so that a
// change tuned to the suite's programs shows whether it carries over to code it was not made for.
const Program kHeldOut[] = {
    {"coins", 5000, "43051", Group::Plain},        {"jobqueue", 3000, "911064", Group::Plain},
    {"calc", 8000, "99572018", Group::Plain},      {"trail", 40000, "199266924", Group::Plain},
    {"skirmish", 80000, "5706572", Group::Plain},  {"saveline", 40000, "479707825", Group::Builtin},
    {"bitmap", 300, "321831377284", Group::Plain}, {"forces", 40000, "1314736", Group::Plain},
    {"hordes", 60000, "544431", Group::Plain},     {"regions", 1000, "83142378", Group::Plain},
};

// Small sizes for --check (the results test): each program's answer without timing or Lua.
struct Check {
    const char* name;
    double size;
    const char* expected;
};
const Check kChecks[] = {
    {"fib", 15, "610"},       {"fib", 1, "1"},          {"loop", 1000, "498640"}, {"loop", 400000, "737149"},
    {"string", 5, "5"},       {"string", 0, "0"},       {"array", 1000, "499500"}, {"array", 0, "0"},
    {"struct", 1000, "1000"}, {"method", 1000, "999"}, {"method", 2, "1"},  {"sort", 1000, "2146336258"},
    {"sort", 2, "282492056"},  {"tak", 18, "9"},          {"tak", 8, "8"},          {"sieve", 100, "25"},
    {"sieve", 2, "1"},        {"gsort", 100, "2146336258"}, {"gsort", 1, "33614"}, {"nbody", 100, "-8023954"},
    {"trees", 3, "15"},       {"trees", 0, "1"},        {"strfmt", 100, "1252"},  {"intmath", 1000, "618182.5"},
    {"objmethods", 10, "2080"},  {"list", 10, "96"},       {"list", 0, "0"},
    {"life", 3, "232"},           {"life", 20, "30"},       {"flood", 1, "3024"},
    {"flood", 2, "6048"},       {"particles", 5, "400208101"}, {"parse", 2, "203988"},   {"fsm", 1000, "79263"},
    {"globals", 1000, "3053397"}, {"selfstep", 1000, "1452"}, {"mixmath", 1000, "220383"}, {"mixmath", 1, "0"},
    {"vars", 1000, "27574"},    {"vars", 1, "53"},
    {"dsdata", 1000, "62261"},    {"dsdata", 10, "75"},     {"hud", 100, "5147"},     {"trycatch", 100, "708"},
    {"trycatch", 1, "105"},       {"loops", 100, "1037.5"}, {"loops", 0, "0"},        {"optargs", 100, "3550"},
    {"structlit", 100, "24103"},  {"aos", 10, "3200"},      {"aos", 1, "128"},        {"withinst", 10, "46665"},
    {"withinst", 0, "31597"},
    {"bfs", 2, "23840"},          {"bfs", 0, "0"},          {"inventory", 3, "1441"}, {"inventory", 1, "445"},
    {"dialogue", 30, "2194"},     {"dialogue", 1, "94"},    {"enemyai", 200, "504927"}, {"enemyai", 0, "81510"},
    {"jsontree", 2, "206078"},    {"jsontree", 0, "0"},
    {"tilemap", 50, "60022"},     {"tilemap", 0, "11344"},  {"wordcount", 3, "6558"}, {"wordcount", 1, "2186"},
    {"astar", 5, "503"},          {"astar", 1, "103"},      {"emitters", 30, "63452"}, {"emitters", 0, "56268"},
    {"quest", 100, "3921"},       {"quest", 1, "92"},       {"bag", 200, "2953"},     {"bag", 3, "52"},
    {"heap", 3, "89857"},         {"heap", 0, "0"},         {"minivm", 12, "60306"},  {"minivm", 1, "2870"},
    {"events", 300, "13598"},     {"events", 0, "0"},       {"wrap", 40, "1967258"},  {"wrap", 1, "96227"},
    {"verlet", 100, "5373706"},   {"verlet", 0, "5808000"},
    {"raycast", 2, "5047"},       {"raycast", 0, "0"},      {"cmdparse", 100, "301486"}, {"cmdparse", 3, "105017"},
    {"savegame", 3, "8108"},      {"savegame", 0, "0"},     {"spatial", 5, "114"},    {"spatial", 0, "0"},
    {"bitboard", 50, "37145643"}, {"bitboard", 1, "12276618"},
    {"tween", 30, "137937463"},   {"tween", 0, "0"},        {"combat", 3, "22674"},   {"combat", 1, "5251"},
    {"colour", 5, "154632"},      {"colour", 0, "29824"},   {"anim", 50, "640420"},   {"anim", 0, "1320"},
    {"broadphase", 20, "741501"}, {"broadphase", 0, "87560"},
    {"replay", 3, "10174"},       {"replay", 0, "0"},       {"undo", 30, "34911"},    {"undo", 1, "1210"},
    {"crafting", 50, "156170"},   {"crafting", 1, "3051"},  {"behave", 40, "88968"},  {"behave", 0, "36260"},
    {"spells", 200, "1449"},      {"spells", 1, "605"},
    {"shapes", 30, "33192"},          {"shapes", 1, "116"},       {"matrix", 3, "28255"},       {"matrix", 1, "9400"},
    {"tokenize", 40, "25415"},        {"tokenize", 1, "209"},     {"bullets", 200, "302051"},    {"bullets", 1, "8"},
    {"steer", 300, "86894"},          {"steer", 0, "4200"},
    {"jsonparse", 3, "116262"},       {"jsonparse", 0, "0"},      {"spawner", 300, "335974"},   {"spawner", 1, "4"},
    {"scoreboard", 12, "8802"},       {"scoreboard", 1, "722"},   {"noise", 2, "597171"},        {"noise", 0, "0"},
    {"dungeon", 5, "9646"},           {"dungeon", 1, "2119"},     {"guards", 500, "79061"},      {"guards", 0, "4788"},
    {"volley", 300, "272104"},        {"volley", 1, "3"},
    {"cave", 2, "2045"},              {"cave", 1, "1010"},        {"jsonsave", 5, "5251"},       {"jsonsave", 0, "0"},
    {"vecphys", 30, "27733"},         {"vecphys", 0, "19440"},    {"animsm", 200, "20837"},      {"animsm", 1, "128"},
    {"loot", 300, "31481"},           {"loot", 1, "1006"},        {"errors", 40, "50971"},       {"errors", 1, "1304"},
    {"strsort", 100, "3936"},         {"strsort", 1, "8"},        {"hanoi", 10, "8164"},         {"hanoi", 0, "0"},
    {"strcat", 100, "1002"},          {"strcat", 0, "0"},
};

// The held-out programs at small sizes; --check also runs their Lua twins where lua5.4 is here.
const Check kHeldOutChecks[] = {
    {"coins", 1, "58030"},
    {"coins", 3, "177685"},
    {"jobqueue", 1, "579385"},
    {"jobqueue", 3, "230096"},
    {"calc", 1, "4038"},
    {"calc", 3, "18006"},
    {"trail", 0, "0"},
    {"trail", 50, "91550"},
    {"skirmish", 0, "942"},
    {"skirmish", 40, "2373"},
    {"saveline", 1, "560050919"},
    {"saveline", 20, "124902897"},
    {"bitmap", 0, "364814532971"},
    {"bitmap", 2, "312429259301"},
    {"forces", 0, "1212000"},
    {"forces", 60, "1249647"},
    {"hordes", 0, "18160"},
    {"hordes", 300, "20951"},
    {"regions", 0, "0"},
    {"regions", 2, "182358"},
};

const char* GroupName(Group group) { return group == Group::Plain ? "plain" : "builtin"; }

// The program the second mean leaves out: its two sides grow a text each its own way (ours in
// place, Lua's through a buffer), so its ratio says more about that than about the machine.
constexpr const char* kMeanLeftOut = "string";

std::string NumberText(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// The result as the tables compare it: numbers in full, a string by its length (Lua's program
// answers the length) after checking every character is the piece.
std::string ResultText(const RValue& r) {
    switch (RValue_Kind(&r)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: return NumberText(RValueToReal(&r));
        case VALUE_STRING: {
            const char* text = r.pRefString ? r.pRefString->Text() : "";
            const size_t length = std::strlen(text);
            for (size_t i = 0; i < length; ++i)
                if (text[i] != 'x') return "string with a wrong piece at " + std::to_string(i);
            return std::to_string(length);
        }
        default: return std::string("a value of kind ") + KindName(&r);
    }
}

// ---- our side: one program in this (child) process ----

int RunOurs(const std::string& dir, const std::string& name, double size, int reps, int outFd) {
    auto report = [outFd](const std::string& line) {
        const std::string text = line + "\n";
        if (write(outFd, text.data(), text.size()) < 0) return;
    };
    try {
        const bench::BenchDataFile file =
            bench::BuildBenchDataFile(bench::ParseBenchSource(bench::ReadTextFile(dir + "/" + name + ".gpa")));
        const std::string failed = bench::LoadBenchGame(file, name);
        if (!failed.empty()) {
            report(failed);
            return failed.rfind("skip", 0) == 0 ? 0 : 1;
        }
        const int32_t entry = 0;
        auto* self = new CInstance(0, 0, 100001, 0, false);
        GCContainer_Add(self);  // no room holds it: the collections below must keep it
        std::string result;
        double best = 1e300;
        for (int run = 0; run <= reps; ++run) {  // run 0 is the warm-up
            RValue r{};
            r.kind = VALUE_UNDEFINED;
            // Script_Perform consumes its arguments (leaves them undefined): a fresh one per run.
            RValue argument{};
            RValue_SetReal(&argument, size);
            ScriptArguments args{1, &argument};
            const double start = CpuSeconds();
            Script_Perform(entry, self, self, 1, &r, &args);
            double seconds = CpuSeconds() - start;
            result = ResultText(r);
            RValue_Free(&r);
            // The run's garbage is collected within its time, as Lua's collector works inside
            // its run; otherwise every run would leave its arrays and structs to the next. The
            // instances it destroyed leave the room first, as at a frame's removal point.
            const double collectStart = CpuSeconds();
            if (g_CurrentRoom) Room_RemoveDeadInstances(g_CurrentRoom);
            GCCollectAll();
            seconds += CpuSeconds() - collectStart;
            if (run > 0 && seconds < best) best = seconds;
        }
        report("ok " + result + " " + NumberText(best));
        return 0;
    } catch (const KQTXLException& e) {
        report(bench::ScriptErrorReport(e));
    } catch (const std::exception& e) {
        report(std::string("error ") + e.what());
    }
    return 1;
}

// Forks a child for our program; its one report line comes back through a pipe.
std::string SpawnOurs(const std::string& dir, const Program& p, double size, int reps) {
    // The player's consoles chatter; the table is all this program prints.
    return bench::RunInChild([&](int fd) { return RunOurs(dir, p.name, size, reps, fd); }).output;
}

// --translation: how many of a program's scripts the register form takes whole, and for each
// of the others the first instruction that keeps it on the stack form.
std::string TranslationReport(const std::string& dir, const std::string& name) {
    return bench::RunInChild([&](int fd) {
               auto report = [fd](const std::string& line) {
                   if (write(fd, line.data(), line.size()) < 0) return;
               };
               try {
                   const bench::BenchDataFile file = bench::BuildBenchDataFile(
                       bench::ParseBenchSource(bench::ReadTextFile(dir + "/" + name + ".gpa")));
                   const std::string failed = bench::LoadBenchGame(file, name);
                   if (!failed.empty()) {
                       report(failed);
                       return 1;
                   }
                   int translated = 0, total = 0, running = 0;
                   std::string why;
                   for (int32_t i = 0; i < Script_Count(); ++i) {
                       CScript* script = Script_Get(i);
                       if (!script || !script->m_code) continue;
                       ++total;
                       const vmreg::Translation t = vmreg::TranslateScript(script);
                       if (t.ok) {
                           ++translated;
                           if (VMRegister_Runs(script->m_code)) {
                               ++running;
                               continue;
                           }
                           // Taken whole but not run: what the loop does not run yet.
                           const char* refusal = VMRegister_RunRefusal(t, script->m_code);
                           why += std::string(why.empty() ? "" : "; ") +
                                  (script->m_name ? script->m_name : "?") + ": not run, " +
                                  (refusal ? refusal : "?");
                           continue;
                       }
                       why += std::string(why.empty() ? "" : "; ") + (script->m_name ? script->m_name : "?") + ": " +
                              t.reason;
                   }
                   report(std::to_string(translated) + " " + std::to_string(total) + " " +
                          std::to_string(running) + " " + why);
                   return 0;
               } catch (const std::exception& e) {
                   report(std::string("error ") + e.what());
               }
               return 1;
           })
        .output;
}

// ---- Lua's side ----

std::string RunLua(const std::string& lua, const std::string& dir, const Program& p, double size, int reps) {
    const bench::ChildResult r =
        bench::SpawnProgram({lua, dir + "/run.lua", dir + "/" + p.name + ".lua", NumberText(size), std::to_string(reps)});
    if (r.output.rfind("error ", 0) == 0) return r.output;
    if (r.output.rfind("ok ", 0) != 0) return "error lua: " + r.output;
    return r.output;
}

// Whether the Lua interpreter can be started here at all (the results test runs on machines without
// the benchmarks' references).
bool LuaRuns(const std::string& lua) {
    const bench::ChildResult r = bench::SpawnProgram({lua, "-e", "print('ok')"});
    return r.output.rfind("ok", 0) == 0;
}

struct Parsed {
    std::string state;  // ok, skip, error
    std::string result;
    double seconds = 0;
    std::string why;
};

Parsed Parse(const std::string& line) {
    Parsed p;
    const size_t space = line.find(' ');
    p.state = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (p.state == "ok") {
        const size_t second = rest.find(' ');
        p.result = rest.substr(0, second);
        p.seconds = second == std::string::npos ? 0 : std::atof(rest.c_str() + second + 1);
    } else {
        p.why = rest;
    }
    return p;
}

}  // namespace

// --check: every program's answer at small sizes through the same loader and loop; no timing. The
// held-out programs' answers are also checked against their Lua twins' where lua5.4 runs here (a
// machine without it checks the expected texts alone, which both sides gave when they were written).
int RunChecks(const std::string& dir, const std::string& lua, bool heldOutOnly) {
    int failures = 0;
    auto checkOne = [&](const Check& c, bool withLua) {
        const Program p{c.name, c.size, c.expected, Group::Plain};
        const Parsed ours = Parse(SpawnOurs(dir, p, c.size, 0));
        std::string problem;
        // A program the timing run would skip (a builtin not registered) fails the check.
        if (ours.state == "skip")
            problem = "failed: " + ours.why;
        else if (ours.state != "ok")
            problem = ours.state + " " + ours.why;
        else if (ours.result != c.expected)
            problem = "result " + ours.result + ", expected " + c.expected;
        std::string luaNote;
        if (problem.empty() && withLua) {
            const Parsed theirs = Parse(RunLua(lua, dir, p, c.size, 0));
            if (theirs.state != "ok")
                luaNote = "  (lua not run: " + theirs.why + ")";
            else if (theirs.result != c.expected)
                problem = "lua's result " + theirs.result + ", expected " + c.expected;
            else
                luaNote = "  (lua agrees)";
        }
        std::printf("%-8s %10s  %s%s\n", c.name, NumberText(c.size).c_str(),
                    problem.empty() ? "ok" : problem.c_str(), luaNote.c_str());
        if (!problem.empty()) ++failures;
    };
    if (!heldOutOnly)
        for (const Check& c : kChecks) checkOne(c, false);
    const bool luaRuns = LuaRuns(lua);
    for (const Check& c : kHeldOutChecks) checkOne(c, luaRuns);
    return failures == 0 ? 0 : 1;
}

int RunTranslationReport(const std::string& dir, const std::string& only) {
    int translated = 0, total = 0, running = 0;
    std::vector<Program> all(std::begin(kPrograms), std::end(kPrograms));
    all.insert(all.end(), std::begin(kHeldOut), std::end(kHeldOut));
    for (const Program& p : all) {
        if (!only.empty() && only != p.name) continue;
        const std::string line = TranslationReport(dir, p.name);
        int t = 0, n = 0, r = 0, used = 0;
        if (std::sscanf(line.c_str(), "%d %d %d %n", &t, &n, &r, &used) < 3) {
            std::printf("%-10s %-7s %s\n", p.name, GroupName(p.group), line.c_str());
            continue;
        }
        translated += t;
        total += n;
        running += r;
        std::printf("%-10s %-7s %3d of %3d, %3d run  %s\n", p.name, GroupName(p.group), t, n, r,
                    line.c_str() + used);
    }
    std::printf("scripts taken whole by the register form: %d of %d; run on the register loop: %d\n",
                translated, total, running);
    return 0;
}

// What a timing run measures with, shared by the suite and the held-out set.
struct Measure {
    std::string dir, lua, only;
    int reps = 5;
    int rounds = 1;
    double scale = 1;
    double fixedSize = -1;  // --size: every program selected runs at this size
};

// Times one set of programs against Lua and prints its rows and means; the held-out set's means are
// its own, under their own heading. Answers the number of programs that failed.
template <size_t N>
int MeasureSet(const Measure& m, const Program (&programs)[N], bool heldOut) {
    bool any = false;
    for (const Program& p : programs) any = any || m.only.empty() || m.only == p.name;
    if (!any) return 0;
    if (heldOut) std::printf("held-out programs\n");
    std::printf("%-8s %10s %12s %12s %10s  %s\n", "program", "size", "ours (ms)", "lua (ms)", "ours/lua",
                "group");
    double logSum = 0, logSumBut = 0;
    int measured = 0, measuredBut = 0;
    double logSumGroup[2] = {0, 0};
    int measuredGroup[2] = {0, 0};
    double worstGroup[2] = {0, 0};
    int failures = 0;
    std::vector<std::string> notes;
    const std::string& only = m.only;
    const std::string& dir = m.dir;
    const std::string& lua = m.lua;
    const int reps = m.reps, rounds = m.rounds;
    const double scale = m.scale, fixedSize = m.fixedSize;
    const char* what = heldOut ? "held-out programs" : "programs";
    for (const Program& p : programs) {
        if (!only.empty() && only != p.name) continue;
        const double size = fixedSize >= 0 ? fixedSize
                            : scale == 1   ? p.size
                                           : std::max(1.0, std::floor(p.size * scale));
        // Rounds alternate the two sides, so that a slow spell of the machine (other processes,
        // the host) falls on both rather than on the one measured at that time.
        Parsed ours, theirs;
        for (int round = 0; round < rounds; ++round) {
            const Parsed o = Parse(SpawnOurs(dir, p, size, reps));
            const Parsed t = Parse(RunLua(lua, dir, p, size, reps));
            const bool first = round == 0;
            if (first || (o.state == "ok" && ours.state == "ok" && o.seconds < ours.seconds) ||
                o.state != "ok")
                ours = o;
            if (first || (t.state == "ok" && theirs.state == "ok" && t.seconds < theirs.seconds) ||
                t.state != "ok")
                theirs = t;
            if (ours.state != "ok" || theirs.state != "ok") break;
        }
        const std::string sizeText = NumberText(size);
        if (ours.state == "skip") {
            std::printf("%-8s %10s %12s %12.1f %10s\n", p.name, sizeText.c_str(), "-", theirs.seconds * 1e3,
                        "-");
            notes.push_back(std::string(p.name) + ": not run, " + ours.why);
            continue;
        }
        std::string problem;
        if (ours.state != "ok")
            problem = "ours: " + ours.why;
        else if (theirs.state != "ok")
            problem = theirs.why;
        else if (ours.result != theirs.result)
            problem = "results differ: ours " + ours.result + ", lua " + theirs.result;
        else if (scale == 1 && fixedSize < 0 && ours.result != p.expected)
            problem = "result " + ours.result + ", expected " + p.expected;
        if (!problem.empty()) {
            std::printf("%-8s %10s %12s %12s %10s\n", p.name, sizeText.c_str(), "FAIL", "", "");
            notes.push_back(std::string(p.name) + ": " + problem);
            ++failures;
            continue;
        }
        const double ratio = ours.seconds / theirs.seconds;
        logSum += std::log(ratio);
        ++measured;
        if (std::strcmp(p.name, kMeanLeftOut) != 0) {
            logSumBut += std::log(ratio);
            ++measuredBut;
        }
        const int g = int(p.group);
        logSumGroup[g] += std::log(ratio);
        ++measuredGroup[g];
        worstGroup[g] = std::max(worstGroup[g], ratio);
        std::printf("%-8s %10s %12.1f %12.1f %10.2f  %s\n", p.name, sizeText.c_str(), ours.seconds * 1e3,
                    theirs.seconds * 1e3, ratio, GroupName(p.group));
    }
    if (measured > 0)
        std::printf("geometric mean of ours/lua over %d %s: %.2f\n", measured,
                    measured == 1 ? (heldOut ? "held-out program" : "program") : what,
                    std::exp(logSum / measured));
    if (measuredBut > 0 && measuredBut < measured)
        std::printf("geometric mean without %s over %d: %.2f\n", kMeanLeftOut, measuredBut,
                    std::exp(logSumBut / measuredBut));
    for (const Group group : {Group::Plain, Group::Builtin}) {
        const int g = int(group);
        if (measuredGroup[g] > 0)
            std::printf("geometric mean of the %s group%s over %d: %.2f (highest %.2f)\n", GroupName(group),
                        heldOut ? " of the held-out programs" : "", measuredGroup[g],
                        std::exp(logSumGroup[g] / measuredGroup[g]), worstGroup[g]);
    }
    for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
    return failures;
}

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    Builtins_Install();
    int reps = 5;
    int rounds = 1;
    bool check = false, translation = false, heldOutOnly = false;
    double scale = 1;
    double fixedSize = -1;  // --size: every program selected runs at this size
    std::string lua = "lua5.4", only;
    std::string dir = TARVEX_BENCH_VM_DIR;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--reps" && more)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--lua" && more)
            lua = argv[++i];
        else if (a == "--scale" && more)
            scale = std::atof(argv[++i]);
        else if (a == "--size" && more)
            fixedSize = std::atof(argv[++i]);
        else if (a == "--only" && more)
            only = argv[++i];
        else if (a == "--rounds" && more)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--dir" && more)
            dir = argv[++i];
        else if (a == "--check")
            check = true;
        else if (a == "--held-out")
            heldOutOnly = true;
        else if (a == "--translation")
            translation = true;
        else if (a == "--register-form")
            VMRegisterFormEnabled = true;  // translated scripts on the register loop
        else if (a == "--stack-code")
            VMRegisterFormEnabled = false;  // every script on the stack code's loop
        else {
            std::fprintf(
                stderr,
                "usage: bench_vm [--reps N] [--rounds N] [--lua PATH] [--scale F] [--size N] [--only NAME] "
                "[--dir DIR] [--register-form | --stack-code] [--held-out] | --check [--held-out] | --translation [--only "
                "NAME]\n");
            return 2;
        }
    }
    if (check) return RunChecks(dir, lua, heldOutOnly);
    if (translation) {
        VMRegisterFormEnabled = true;  // the entries the loop would run, as their buffers are prepared
        return RunTranslationReport(dir, only);
    }
    if (rounds == 1)
        std::printf("VM against Lua 5.4: best of %d CPU times after a warm-up\n", reps);
    else
        std::printf("VM against Lua 5.4: best of %d CPU times, %d alternating rounds of a warm-up and %d\n",
                    reps * rounds, rounds, reps);
    const Measure measure{dir, lua, only, reps, rounds, scale, fixedSize};
    int failures = 0;
    if (!heldOutOnly) failures += MeasureSet(measure, kPrograms, false);
    if (!heldOutOnly && only.empty()) std::printf("\n");
    failures += MeasureSet(measure, kHeldOut, true);
    return failures == 0 ? 0 : 1;
}
