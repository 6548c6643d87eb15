// The builtin tables a run builds, id by id, for a newer-format game with the "GEN8" header chunk
// and an older-format one with "GEN7", against the tables saved in tests/fixtures: the function
// table (subsystem initialisation, then a start-up pass), name and argument count of each id; and
// the builtin-variable table (name, getter, setter, whether it can be set, its real forms, whether
// it still waits on its family). Compiled code, saved games and the debugger hold these ids, so a
// family moved or rewritten must leave every id where it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/StartUp.h"
#include "support/StdCapture.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"
#include "world/GameHeader.h"

namespace {

std::string TableText(bool newerFormat) {
    const bool saved = g_GameHeader.newerFormat;
    const int32_t savedFamily = g_GeneralHeader.formatFamily;
    g_GameHeader.newerFormat = newerFormat;
    g_GeneralHeader.formatFamily = newerFormat ? 800 : 700;
    CodeFunction_FreeTable();
    StdCapture out;
    // As a run builds it: the families of subsystem initialisation first, then the groups.
    StartUp_RunSubsystemRegistrars();
    InitTXLFunctions();
    out.Stop();
    std::ostringstream text;
    BuiltinFunctionRecord* record = nullptr;
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        BuiltinHandler handler = nullptr;
        int32_t count = -2;
        GetBuiltinRecord(id, &record, &handler, &count);
        text << id << ' ' << BuiltinFunctionName(id) << ' ' << count << (handler ? "" : " no-handler") << '\n';
    }
    CodeFunction_FreeTable();
    g_GameHeader.newerFormat = saved;
    g_GeneralHeader.formatFamily = savedFamily;
    return text.str();
}

std::string VariableTableText(bool newerFormat) {
    const bool saved = g_GameHeader.newerFormat;
    g_GameHeader.newerFormat = newerFormat;
    InitBuiltinVariables();
    std::ostringstream text;
    text << "instance " << BuiltinInstanceVariableCount << '\n';
    for (int32_t id = 0; id < BuiltinVariable_Count(); ++id) {
        const BuiltinVariableRecord* r = BuiltinVariable_Get(id);
        text << id << ' ' << r->name << (r->getter ? " get" : " no-get") << (r->setter ? " set" : " no-set")
             << (r->canSet ? " can-set" : " read-only") << (r->getReal ? " get-real" : "")
             << (r->setReal ? " set-real" : "") << (BuiltinVariable_IsPending(id) ? " pending" : "") << '\n';
    }
    g_GameHeader.newerFormat = saved;
    return text.str();
}

// A saved table: `folder` of tests/fixtures, `name` in it.
std::string Saved(const char* folder, const char* name) {
    std::ifstream f(std::string(TARVEX_FIXTURES) + "/" + folder + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// With TARVEX_WRITE_FIXTURES set, the built table replaces the saved one (after a family gains
// names on purpose); the test then compares the file it has just written.
void SaveIfAsked(const char* folder, const char* name, const std::string& text) {
    if (!std::getenv("TARVEX_WRITE_FIXTURES")) return;
    std::ofstream f(std::string(TARVEX_FIXTURES) + "/" + folder + "/" + name, std::ios::binary | std::ios::trunc);
    f << text;
}

// The first line where the two texts part, for the failure message.
std::string FirstDifference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = bool(std::getline(a, la)), hb = bool(std::getline(b, lb));
        if (!ha && !hb) return "none";
        if (la != lb || ha != hb)
            return "line " + std::to_string(line) + ": saved \"" + (ha ? la : "<end>") + "\", built \"" +
                   (hb ? lb : "<end>") + "\"";
    }
}

class BuiltinTable : public testing::TestWithParam<bool> {};

TEST_P(BuiltinTable, EveryIdNameAndCountAsSaved) {
    const char* file = GetParam() ? "newer.txt" : "older.txt";
    const std::string got = TableText(GetParam());
    SaveIfAsked("builtin_table", file, got);
    const std::string want = Saved("builtin_table", file);
    ASSERT_FALSE(want.empty()) << file;
    EXPECT_TRUE(got == want) << file << ": " << FirstDifference(want, got);
}

TEST_P(BuiltinTable, EveryVariableIdNameAndAccessorAsSaved) {
    const char* file = GetParam() ? "newer.txt" : "older.txt";
    const std::string got = VariableTableText(GetParam());
    SaveIfAsked("builtin_variables", file, got);
    const std::string want = Saved("builtin_variables", file);
    ASSERT_FALSE(want.empty()) << file;
    EXPECT_TRUE(got == want) << file << ": " << FirstDifference(want, got);
}

INSTANTIATE_TEST_SUITE_P(Formats, BuiltinTable, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& format) { return format.param ? "Newer" : "Older"; });

}  // namespace
