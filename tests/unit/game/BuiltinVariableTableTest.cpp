// The builtin-variable table a start-up builds, id by id (name, getter, setter, whether it can be
// set, its real forms, whether it still waits on its family), for a newer- and an older-format
// game, against the table saved in tests/fixtures/builtin_variables. Compiled code, saved games
// and the debugger hold these ids, so a family moved or rewritten must leave every id where it is.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vm/Variable_BuiltIn.h"
#include "world/GameHeader.h"

namespace {

std::string TableText(bool newerFormat) {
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

std::string Saved(const char* name) {
    std::ifstream f(std::string(TARVEX_BUILTIN_TABLES) + "/../builtin_variables/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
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

class BuiltinVariableTable : public testing::TestWithParam<bool> {};

TEST_P(BuiltinVariableTable, EveryIdNameAndAccessorAsSaved) {
    const char* file = GetParam() ? "newer.txt" : "older.txt";
    const std::string want = Saved(file);
    ASSERT_FALSE(want.empty()) << file;
    const std::string got = TableText(GetParam());
    EXPECT_TRUE(got == want) << file << ": " << FirstDifference(want, got);
}

INSTANTIATE_TEST_SUITE_P(Formats, BuiltinVariableTable, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Newer" : "Older"; });

}  // namespace
