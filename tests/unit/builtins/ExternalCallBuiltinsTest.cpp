// The external-call builtins over a real native library (tests/fixtures/extension) placed beside
// a game in a temporary directory: every call signature through external_call, the definition
// rules and their errors, freeing, where libraries are looked for and where never, and
// extension_get_string over the game's "options.ini".
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../services/FileAreasFixture.h"
#include "builtins/Function_Misc.h"
#include "game/CommandLine.h"
#include "game/GameFile.h"
#include "platform/Files.h"
#include "services/ExternalCalls.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"

namespace {

// The bytes go across through the stream buffer, in binary so that nothing is translated. Failures
// are not reported here: an unreadable source leaves an empty target, which shows up later as a
// definition that fails.
void CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

// Keeps one definition helper and one error helper for the tests, so that a test states only the
// symbol, the kinds and the expected answer.
class ExternalCallBuiltinsTest : public FileAreasTest {
protected:
    // The base class runs first because the library is copied into its game directory. The
    // function table is emptied before registering, so the tests see the misc family alone and no
    // names left by another test.
    void SetUp() override {
        FileAreasTest::SetUp();
        FileAreas_Install();
        // The scripts ask for "extsig.dll" while the file is called "libextsig_x64.so". The
        // definitions below therefore also prove that the Windows name is turned into the
        // platform's own before the search.
        CopyFile(TARVEX_EXTENSION_LIB, game + "/libextsig_x64.so");
        CodeFunction_FreeTable();
        Builtins_RegisterMisc();
    }
    // Undoes SetUp with the base class last. The libraries, the function table and the installed
    // file area are global to the process and would otherwise carry over into the next test.
    void TearDown() override {
        DLL_FreeAll();
        CodeFunction_FreeTable();
        FileArea_Install(nullptr);
        FileAreasTest::TearDown();
    }

    static BuiltinOutcome Call(const char* name, std::vector<RValue> args) { return CallBuiltin(name, std::move(args)); }
    // external_define("extsig.dll", name, 0, result, n, kinds...); the id, or -2 with the error.
    static double Define(const char* name, int resultType, const std::vector<int>& kinds, std::string* error = nullptr,
                         const char* library = "extsig.dll") {
        // The argument count is taken from the kinds that follow it, so it is right by
        // construction. Tests that need a wrong count have to build the argument list by hand.
        std::vector<RValue> args = {ArgText(library), ArgText(name), ArgReal(0), ArgReal(resultType),
                                    ArgReal(double(kinds.size()))};
        for (int k : kinds) args.push_back(ArgReal(k));
        BuiltinOutcome o = Call("external_define", std::move(args));
        if (error) *error = o.error;
        // The id has to be read before the result is freed.
        const double id = o.Real();
        RValue_Free(&o.result);
        return id;
    }
    static std::string Error(const char* name, std::vector<RValue> args) {
        BuiltinOutcome o = Call(name, std::move(args));
        RValue_Free(&o.result);
        return o.error;
    }
};

// What the library answers for the arguments (see the library's own comment).
struct Expected {
    // Arguments are weighted by their position, counted from 1, so two swapped slots give a
    // different sum. The reals 1.25 and 3.25 give 1 * 1.25 + 2 * 3.25 = 7.75, the other way round
    // 5.75.
    double sum = 0;
    std::string text;
    int index = 0;
    void Real(double v) {
        sum += (index + 1) * v;
        char piece[64];
        std::snprintf(piece, sizeof piece, "r%g;", v);
        text += piece;
        ++index;
    }
    // A text counts as the sum of its bytes: "bc" in the second slot adds 2 * (98 + 99) = 394. The
    // cast keeps bytes above 127 positive where char is signed.
    void Text(const char* s) {
        double v = 0;
        for (const char* p = s; *p; ++p) v += static_cast<unsigned char>(*p);
        sum += (index + 1) * v;
        text += "s" + std::string(s) + ";";
        ++index;
    }
};

}  // namespace

TEST_F(ExternalCallBuiltinsTest, EverySignatureCarriesEveryArgumentSlot) {
    const char* const texts[] = {"a", "bc", "def", "ghij"};
    struct Signature {
        std::string symbol;
        std::vector<int> kinds;  // 0 real, 1 text, argument 0 first
        int result;              // 0 real, 1 text
    };
    std::vector<Signature> signatures;
    // Bit i of the mask is the kind of argument i, so up to four arguments give 1 + 2 + 4 + 8 + 16
    // = 31 combinations, and 62 with both result types.
    for (int n = 0; n <= 4; ++n) {
        for (int mask = 0; mask < (1 << n); ++mask) {
            for (int result = 0; result < 2; ++result) {
                Signature s;
                std::string code;
                // The symbol spells the last argument first and the result at the end, with 1 for
                // real and 2 for text. For n = 2, mask = 1 and a real result the kinds are {text,
                // real} and the name is "sig_121".
                for (int i = n - 1; i >= 0; --i) code += (mask >> i) & 1 ? '2' : '1';
                code += result ? '2' : '1';
                s.symbol = "sig_" + code;
                for (int i = 0; i < n; ++i) s.kinds.push_back((mask >> i) & 1);
                s.result = result;
                signatures.push_back(s);
            }
        }
    }
    // Above four arguments texts are refused, so one all-real signature per count and result type
    // is left: 12 counts times 2 gives 24. "sig_reals5_2" takes five reals and answers a text.
    for (int n = 5; n <= 16; ++n) {
        for (int result = 0; result < 2; ++result)
            signatures.push_back({"sig_reals" + std::to_string(n) + "_" + std::to_string(result + 1),
                                  std::vector<int>(size_t(n), 0), result});
    }
    // Guards the generator itself: a loop that built too few signatures would otherwise let the
    // test pass with less covered.
    ASSERT_EQ(signatures.size(), 62u + 24u);

    for (const Signature& s : signatures) {
        std::string error;
        const double id = Define(s.symbol.c_str(), s.result, s.kinds, &error);
        ASSERT_EQ(error, "") << s.symbol;
        ASSERT_GE(id, 0) << s.symbol;
        std::vector<RValue> args = {ArgReal(id)};
        Expected expected;
        for (size_t i = 0; i < s.kinds.size(); ++i) {
            if (s.kinds[i]) {
                args.push_back(ArgText(texts[i]));
                expected.Text(texts[i]);
            } else {
                // Each slot gets its own value, 1.25, 3.25, 5.25 and so on. They are exact in
                // binary, and so are their weighted sums, so rounding cannot hide or cause a
                // difference.
                const double v = 1.25 + 2.0 * double(i);
                args.push_back(ArgReal(v));
                expected.Real(v);
            }
        }
        BuiltinOutcome o = Call("external_call", std::move(args));
        if (s.result) {
            EXPECT_EQ(TakeText(o), expected.text) << s.symbol;
        } else {
            EXPECT_DOUBLE_EQ(o.Real(), expected.sum) << s.symbol;
            RValue_Free(&o.result);
        }
    }
}

TEST_F(ExternalCallBuiltinsTest, ADefinitionAgainReusesItsIndexWithTheNewSignature) {
    // The symbol takes one real and answers a real. The second definition names the same library
    // and symbol but declares two arguments, and the index stays the same.
    const double first = Define("sig_11", 0, {0});
    EXPECT_EQ(Define("sig_11", 0, {0, 0}), first);
    // The one-argument call no longer matches the count; the library takes the extra argument in
    // its stride.
    BuiltinOutcome one = Call("external_call", {ArgReal(first), ArgReal(3)});
    // The count is checked against the newest definition, so the call answers 0 and not the 3 that
    // the library would give.
    EXPECT_EQ(one.Real(), 0);
    BuiltinOutcome two = Call("external_call", {ArgReal(first), ArgReal(3), ArgReal(9)});
    // The symbol has a single parameter, so the 9 does not enter the sum: 1 * 3 = 3.
    EXPECT_EQ(two.Real(), 3);
}

TEST_F(ExternalCallBuiltinsTest, ValuesOfTheOtherKindArriveEmpty) {
    // A text where a real is defined arrives as 0.0, a number where a text is defined as null.
    const double reals = Define("sig_111", 0, {0, 0});
    // The sum is 1 * 0 + 2 * 2 = 4: the text adds nothing, yet it still holds its slot, so the 2
    // keeps the weight of the second position.
    BuiltinOutcome o = Call("external_call", {ArgReal(reals), ArgText("abc"), ArgReal(2)});
    EXPECT_EQ(o.Real(), 4);
    const double text = Define("sig_22", 1, {1});
    BuiltinOutcome t = Call("external_call", {ArgReal(text), ArgReal(5)});
    EXPECT_EQ(TakeText(t), "s-;");
    // A null text result is a string without text.
    const double none = Define("null_text", 1, {0});
    BuiltinOutcome n = Call("external_call", {ArgReal(none), ArgReal(1)});
    // The kind is still a string, but the text pointer inside is null, so a reader of such a
    // result must check the pointer and not just the kind.
    EXPECT_EQ(RValue_Kind(&n.result), uint32_t(VALUE_STRING));
    EXPECT_EQ(n.result.pRefString->Text(), nullptr);
    RValue_Free(&n.result);
}

TEST_F(ExternalCallBuiltinsTest, TheNativeFormGetsTheScriptValuesAsTheyAre) {
    // The function is defined with no arguments and still receives both, unlike the typed form,
    // where a differing count answers 0. The answer is 100 per argument plus the kinds, which
    // shows that the text arrived as a string value and was not converted.
    const double id = Define("native_count", 0, {});
    BuiltinOutcome o = Call("external_call", {ArgReal(id), ArgText("a"), ArgReal(2)});
    EXPECT_EQ(o.Real(), 2 * 100 + VALUE_STRING + VALUE_REAL);
}

TEST_F(ExternalCallBuiltinsTest, FreedLibrariesAndUnknownIdsAnswerZero) {
    const double id = Define("sig_11", 0, {0});
    EXPECT_EQ(Call("external_call", {ArgReal(id), ArgReal(7)}).Real(), 7);
    // A negative id answers -1, whereas an id equal to the number of definitions, the first one
    // past the end, answers 0.
    EXPECT_EQ(Call("external_call", {ArgReal(-1)}).Real(), -1);
    EXPECT_EQ(Call("external_call", {ArgReal(DLL_Count())}).Real(), 0);
    EXPECT_EQ(Error("external_free", {ArgText("extsig.dll")}), "");
    // Freeing the library does not give the id to anyone else: calls with it answer 0 until the
    // same function is defined again, and then the same id works.
    EXPECT_EQ(Call("external_call", {ArgReal(id), ArgReal(7)}).Real(), 0);
    // Defined again, the function takes the library loaded anew.
    EXPECT_EQ(Define("sig_11", 0, {0}), id);
    EXPECT_EQ(Call("external_call", {ArgReal(id), ArgReal(7)}).Real(), 7);
}

TEST_F(ExternalCallBuiltinsTest, DefinitionErrors) {
    struct Case {
        std::vector<RValue> args;
        const char* error;
    };
    // Builds raw argument lists for external_define. The numbers are, in order, the third
    // argument, the result type, the count and then the kinds, so a case can state a count that
    // does not fit.
    auto reals = [](std::vector<double> v) {
        std::vector<RValue> out = {ArgText("extsig.dll"), ArgText("sig_1")};
        for (double d : v) out.push_back(ArgReal(d));
        return out;
    };
    std::vector<Case> cases;
    // A count of 2 needs 5 + 2 = 7 arguments.
    cases.push_back({reals({0, 0, 2, 0}), "Wrong number of arguments to external_define()"});  // n = 2, 6 args
    cases.push_back({{ArgText("extsig.dll")}, "Wrong number of arguments to external_define()"});
    std::vector<double> seventeen = {0, 0, 17};
    // All seventeen kinds are supplied, so the list agrees with its count and the limit of 16 is
    // what fails.
    seventeen.resize(3 + 17, 0);
    cases.push_back({reals(seventeen), "DLL functions can have at most 16 arguments"});
    cases.push_back({reals({0, 0, 5, 0, 0, 1, 0, 0}), "DLL functions with more than 4 arguments cannot have string arguments"});
    // Kind 2 is refused here just like kind 1, although it passes as a real with up to four
    // arguments.
    cases.push_back({reals({0, 0, 5, 0, 0, 2, 0, 0}), "DLL functions with more than 4 arguments cannot have string arguments"});
    for (Case& c : cases) EXPECT_EQ(Error("external_define", std::move(c.args)), c.error);

    // Four texts are allowed, and code 2 counts as real up to four arguments.
    EXPECT_GE(Define("sig_22221", 0, {1, 1, 1, 1}), 0);
    EXPECT_GE(Define("sig_111", 0, {2, 2}), 0);

    // Captures the release console from here on, because a library that cannot be loaded is
    // reported there as well as through the script error.
    LineConsole release(&g_ReleaseConsole);
    std::string error;
    EXPECT_EQ(Define("sig_1", 0, {}, &error, "missing.dll"), -1);
    EXPECT_EQ(error, "Error defining an external function.");
    // Has to be an assertion that ends the test, since the next lines index into the captured
    // output.
    ASSERT_GE(release.lines.size(), 2u);
    EXPECT_EQ(release.lines[0], "LoadLibraryW missing.dll failed with error code 0\n");
    EXPECT_NE(release.lines[1].find("missing"), std::string::npos) << release.lines[1];
    // A missing symbol raises the same script error as a missing library, so the message alone
    // does not tell the two apart.
    EXPECT_EQ(Define("no_such_symbol", 0, {}, &error), -1);
    EXPECT_EQ(error, "Error defining an external function.");
}

// Goes to DLL_Define directly, because external_define answers the same two cases with script
// errors of its own. Here a refusal is -1 and a line on the debug console.
TEST_F(ExternalCallBuiltinsTest, TheDefinitionLayerRefusesWhatNoThunkCalls) {
    LineConsole debug(&g_DebugConsole);
    const int32_t none[17] = {};
    EXPECT_EQ(DLL_Define("extsig.dll", "f", 0, 17, none, false), -1);
    // One text among five parameters is enough for the refusal, wherever it stands; here it is the
    // fourth.
    const int32_t text[5] = {0, 0, 0, 1, 0};
    EXPECT_EQ(DLL_Define("extsig.dll", "g", 0, 5, text, false), -1);
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_EQ(debug.lines[0], "ERROR :: DLL_Define :: function f has too many parameters (limit 16) - has 17\n");
    EXPECT_EQ(debug.lines[1], "ERROR :: DLL_Define :: function g has more than 4 parameters and they are not all numbers\n");
}

TEST_F(ExternalCallBuiltinsTest, LibrariesNeverLoadFromTheSaveArea) {
    mkdir(saveRoot.c_str(), 0777);
    // The library is placed under both the translated and the plain name, so a search of the save
    // area would find it whichever way the name was formed.
    CopyFile(TARVEX_EXTENSION_LIB, saveRoot + "libsaved_x64.so");
    CopyFile(TARVEX_EXTENSION_LIB, saveRoot + "saved.so");
    // Shows that the save area does see the file. The failures below then come from where
    // libraries are looked for and not from a missing copy.
    ASSERT_TRUE(SaveFileExists("saved.so"));
    LineConsole release(&g_ReleaseConsole);
    for (const char* name : {"saved.dll", "saved.so"}) EXPECT_EQ(Define("sig_1", 0, {}, nullptr, name), -1) << name;
    // A path outside the bundle area fails the same way.
    EXPECT_EQ(Define("sig_1", 0, {}, nullptr, (saveRoot + "saved.so").c_str()), -1);
    // The bundle's own file by its full name loads.
    EXPECT_GE(Define("sig_1", 0, {}, nullptr, (game + "/libextsig_x64.so").c_str()), 0);
}

TEST_F(ExternalCallBuiltinsTest, ExtensionOptionsComeFromTheGamesOptionsFile) {
    Put(game + "/options.ini", "[MyExt]\nkey=value\n");
    // The options are read when this is called, so the file has to be written first. The section
    // name is the extension's name.
    LoadOptionsIni((game + "/options.ini").c_str());
    BuiltinOutcome found = Call("extension_get_string", {ArgText("MyExt"), ArgText("key")});
    EXPECT_EQ(TakeText(found), "value");
    BuiltinOutcome missing = Call("extension_get_string", {ArgText("MyExt"), ArgText("other")});
    EXPECT_EQ(TakeText(missing), "<none>");
    EXPECT_EQ(Error("extension_get_string", {ArgText("Nope"), ArgText("key")}),
              "extension_get_string() - Extension not found, extension name not listed with options");
    EXPECT_EQ(Error("extension_get_string", {ArgText("MyExt"), ArgText("key"), ArgText("x")}),
              "extension_get_string() - should be passed two parameters");
}

TEST_F(ExternalCallBuiltinsTest, TheExternalCallLockKeepsTheThreeOut) {
    CodeFunction_FreeTable();
    // The flag is read while the family registers, so the table is emptied and filled again with
    // it set. It is put back at once, before anything is checked, so that later tests do not
    // inherit it.
    CommandLine().steam = true;
    Builtins_RegisterMisc();
    CommandLine().steam = false;
    // Searching backwards from position 0 can match only at the start, so the result is 0 exactly
    // when the name begins with "external_".
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        EXPECT_NE(std::string(BuiltinFunctionName(id)).rfind("external_", 0), 0u) << BuiltinFunctionName(id);
    bool hasOption = false;
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        hasOption |= std::string(BuiltinFunctionName(id)) == "extension_get_string";
    EXPECT_TRUE(hasOption);
}
